// A job whose worker cannot start (the system refuses its thread, as it does when memory or
// threads run short) ends at once: its items get the error report "Could not start the download
// thread!" and their events are set, so items of other jobs waiting for them go on and every
// update ends. The manager's threads come from a starter the test gives, which refuses them. And
// when memory is so short that even a job's final reports cannot be posted, they are owed and
// posted once memory is back: no item is left without its end.
#include "DownloadFixture.h"

#include "support/RecordingReceiver.h"

#include <cerrno>
#include <climits>
#include <map>
#include <new>
#include <system_error>

using namespace downloadtest;
using testsupport::HttpReply;
using testsupport::LoopbackHttpServer;

namespace {

// Which threads the manager may have: worker threads while `workersLeft` is above 0, the starter
// while `starterAllowed`; a refusal is the system's (EAGAIN), or with `noMemory` a failed
// allocation.
struct ThreadPolicy {
    std::atomic<int> workersLeft{INT_MAX};
    std::atomic<bool> starterAllowed{true};
    bool noMemory = false;
};

DownloadManager::ThreadStarter refusing(const std::shared_ptr<ThreadPolicy>& policy) {
    return [policy](std::size_t stack, std::function<void()> body, const std::string& name) {
        const bool allowed = name == "cvr-starter" ? policy->starterAllowed.load() : policy->workersLeft-- > 0;
        if (!allowed && policy->noMemory)
            throw std::bad_alloc();
        if (!allowed)
            throw std::system_error(EAGAIN, std::generic_category(), "thread refused by the test");
        return SizedThread(stack, std::move(body), name);
    };
}

class ThreadRefusalTest : public DownloadTest {
protected:
    void SetUp() override {
        DownloadTest::SetUp();
        m_server.replyWith([this](const testsupport::RecordedRequest& request) {
            if (request.path == "/held")
                m_gate.pass();
            return HttpReply::page("<html><body><p>Kurs: 1,50</p></body></html>");
        });
    }
    void TearDown() override {
        m_gate.open();
        DownloadTest::TearDown();
        m_server.stop();
    }

    // An update job of one item on `path`.
    std::unique_ptr<DownloadJob> job(ItemPos pos, const std::string& path) {
        auto made = makeJob(m_server.url(path));
        made->m_pSemaphore = m_slots;
        made->AddItem(anchorItem(pos, "item " + std::to_string(pos), "Kurs:"));
        return made;
    }

    static void expectNoThread(const std::vector<Report>& reports, ItemPos pos) {
        const DownloadStatus* done = finalFor(reports, pos);
        ASSERT_NE(done, nullptr) << "item " << pos << " got no final report";
        EXPECT_EQ(done->m_nStatus, DOWNLOAD_ERROR) << "item " << pos;
        EXPECT_EQ(done->m_nDetail, DOWNLOAD_DETAIL_MESSAGE) << "item " << pos;
        EXPECT_EQ(DownloadStatusText(*done), "Could not start the download thread!") << "item " << pos;
    }

    Gate m_gate;
    LoopbackHttpServer m_server;
    std::shared_ptr<CountingSemaphore> m_slots = std::make_shared<CountingSemaphore>(2);
};

// An update whose workers, or whose starter, get no thread: every item is announced and ends with
// the error at once, the rate item's event is set (the item waiting for it ends too), and nothing
// stays alive or counted: the next update, with threads to be had, runs in full (one slot, so
// jobs counted against it by the failed starts would hold it back for good), and a shut-down ends
// at once.
TEST_F(ThreadRefusalTest, AnUpdateWithoutThreadsEndsAtOnceWithTheError) {
    m_slots = std::make_shared<CountingSemaphore>(1);
    struct Case {
        const char* name;
        int workers;
        bool starter;
        bool noMemory;
    };
    for (const Case c : {Case{"no worker thread", 0, true, false}, Case{"no starter thread", INT_MAX, false, false},
                         Case{"no memory for a worker", 0, true, true}}) {
        SCOPED_TRACE(c.name);
        auto policy = std::make_shared<ThreadPolicy>();
        policy->workersLeft = c.workers;
        policy->starterAllowed = c.starter;
        policy->noMemory = c.noMemory;
        DownloadManager manager(refusing(policy));
        const std::size_t requestsBefore = m_server.requestCount();
        auto event = CreateManualResetEvent();
        std::vector<std::unique_ptr<DownloadJob>> update;
        update.push_back(job(1, "/waits"));
        update.back()->m_Items.front()->SetWaitEvent(event);
        update.push_back(job(2, "/plain"));
        update.push_back(job(3, "/rate"));
        update.back()->m_Items.front()->AddSignalEvent(event);
        const auto events = event;
        event.reset();

        manager.startQuotationDownloads(std::move(update));
        ASSERT_TRUE(manager.waitForWorkers(testsupport::kWaitLimit)) << "the update did not end";
        const auto reports = collect();
        for (ItemPos pos = 1; pos <= 3; ++pos) {
            EXPECT_EQ(statuses(reports, pos), (std::vector<int>{DOWNLOAD_INITIALIZED, DOWNLOAD_ERROR}));
            expectNoThread(reports, pos);
        }
        EXPECT_TRUE(events->isSet()) << "the rate item's event was not set";
        EXPECT_EQ(manager.itemsNotRun(), 3);
        EXPECT_EQ(manager.threadsMade(), 0);
        EXPECT_EQ(m_server.requestCount(), requestsBefore);
        EXPECT_EQ(m_slots->available(), 1);

        policy->workersLeft = INT_MAX;
        policy->starterAllowed = true;
        std::vector<std::unique_ptr<DownloadJob>> next;
        for (ItemPos pos = 4; pos <= 6; ++pos)
            next.push_back(job(pos, "/plain"));
        manager.startQuotationDownloads(std::move(next));
        ASSERT_TRUE(manager.waitForWorkers(testsupport::kWaitLimit)) << "the next update hangs";
        const auto nextReports = collect();
        for (ItemPos pos = 4; pos <= 6; ++pos)
            EXPECT_EQ(finalFor(nextReports, pos)->m_nStatus, DOWNLOAD_FINISHED) << "item " << pos;
        EXPECT_TRUE(manager.shutdown(testsupport::kWaitLimit)) << "a job is still counted";
    }
    EXPECT_EQ(g_bAbortDownloads.load(), 0);
}

// Jobs started one by one: a job refused its thread while an item of another job waits for its
// item sets the event, and that item goes on and gets its quotation; a job whose items wait when
// no thread can resume them (no starter) ends with the error instead of waiting for ever.
TEST_F(ThreadRefusalTest, JobsRefusedMidwayEndAndReleaseTheItemsWaitingForThem) {
    {
        SCOPED_TRACE("the rate item's job refused while the waiting job downloads");
        auto policy = std::make_shared<ThreadPolicy>();
        policy->workersLeft = 1;
        DownloadManager manager(refusing(policy));
        auto event = CreateManualResetEvent();
        auto waiting = job(1, "/held");
        waiting->m_Items.front()->SetWaitEvent(event);
        auto rate = job(2, "/rate");
        rate->m_Items.front()->AddSignalEvent(event);
        event.reset();
        m_gate.close();
        ASSERT_NE(manager.startQuotationDownload(std::move(waiting)), 0u);
        ASSERT_TRUE(testsupport::becomesTrue([&] { return m_server.requestCount() == 1; }));
        EXPECT_EQ(manager.startQuotationDownload(std::move(rate)), 0u);
        m_gate.open();
        ASSERT_TRUE(manager.waitForWorkers(testsupport::kWaitLimit)) << "the waiting item still waits";
        const auto reports = collect();
        expectNoThread(reports, 2);
        EXPECT_EQ(statuses(reports, 1), (std::vector<int>{1, 2, 3, 4, 5, 7, 6, 8}));
        EXPECT_EQ(manager.itemsNotRun(), 1);
    }
    {
        SCOPED_TRACE("a job whose item waits, with no starter to go on with it");
        auto policy = std::make_shared<ThreadPolicy>();
        policy->starterAllowed = false;
        DownloadManager manager(refusing(policy));
        auto event = CreateManualResetEvent();
        auto waiting = job(1, "/waits");
        waiting->m_Items.front()->SetWaitEvent(event);
        auto rate = job(2, "/held");
        rate->m_Items.front()->AddSignalEvent(event);
        event.reset();
        m_gate.close();
        ASSERT_NE(manager.startQuotationDownload(std::move(rate)), 0u);
        ASSERT_NE(manager.startQuotationDownload(std::move(waiting)), 0u);
        std::vector<Report> reports;
        ASSERT_TRUE(testsupport::becomesTrue([&] {
            for (auto& r : collect())
                reports.push_back(std::move(r));
            return finalFor(reports, 1) != nullptr;
        })) << "the waiting item neither went on nor ended";
        expectNoThread(reports, 1);
        EXPECT_EQ(statuses(reports, 1), (std::vector<int>{1, 2, 3, 4, 5, 12}));
        m_gate.open();
        ASSERT_TRUE(manager.waitForWorkers(testsupport::kWaitLimit));
        for (auto& r : collect())
            reports.push_back(std::move(r));
        EXPECT_EQ(finalFor(reports, 2)->m_nStatus, DOWNLOAD_FINISHED);
        EXPECT_EQ(manager.itemsNotRun(), 1);
    }
    EXPECT_TRUE(tmpFiles().empty());
}

// A queue that refuses what is posted to it while `refusing` is set (but for the first `acceptFirst`
// posts), as a post refuses when no memory can be had for the message; else it queues as `inner`
// does.
class RefusingQueue final : public MessageQueue {
public:
    explicit RefusingQueue(std::shared_ptr<ManualMessageQueue> inner) : m_inner(std::move(inner)) {}
    void enqueue(Delivery delivery) override {
        if (refusing && ++m_posts > acceptFirst) {
            ++refused;
            throw std::bad_alloc();
        }
        m_inner->enqueue(std::move(delivery));
    }
    bool drained() const override { return m_inner->drained(); }
    std::atomic<bool> refusing{false};
    std::atomic<int> refused{0};
    int acceptFirst = 0;

private:
    std::shared_ptr<ManualMessageQueue> m_inner;
    std::atomic<int> m_posts{0};
};

// Two jobs whose pages come in while no message can be posted (each report fails for want of
// memory): their final reports are owed, not lost, and go out once posting works again; each item
// gets exactly one, the update ends, and nothing is left alive.
TEST_F(ThreadRefusalTest, FinalReportsThatCannotBePostedAreOwedUntilTheyGoOut) {
    auto inner = std::make_shared<ManualMessageQueue>();
    auto queue = std::make_shared<RefusingQueue>(inner);
    testsupport::RecordingReceiver receiver;
    ReceiverRegistration registration(MessageTarget::instance(), receiver, queue);
    std::vector<std::unique_ptr<DownloadJob>> update;
    for (ItemPos pos : {1u, 2u}) {
        update.push_back(job(pos, "/held"));
        update.back()->m_hWnd = registration.id();
        update.back()->AddItem(anchorItem(pos + 10, "partner", "Kurs:"));
    }
    m_gate.close();
    m_manager.startQuotationDownloads(std::move(update));
    ASSERT_TRUE(testsupport::becomesTrue([&] { return m_server.requestCount() == 2; }));
    queue->refusing = true;
    m_gate.open();
    // The workers fail at their first report, their ends cannot be posted either, and are tried
    // again (two refusals a job, then one a try).
    ASSERT_TRUE(testsupport::becomesTrue([&] { return queue->refused >= 6; }));
    queue->refusing = false;
    ASSERT_TRUE(m_manager.waitForWorkers(testsupport::kWaitLimit)) << "the owed reports never went out";
    inner->drain();
    const std::vector<Report> reports = reportsOf(receiver.take());
    for (ItemPos pos : {1u, 2u, 11u, 12u}) {
        const DownloadStatus* done = finalFor(reports, pos);
        ASSERT_NE(done, nullptr) << "item " << pos << " has no end";
        EXPECT_EQ(done->m_nStatus, DOWNLOAD_ERROR) << "item " << pos;
        EXPECT_EQ(done->m_nDetail, DOWNLOAD_DETAIL_MESSAGE) << "item " << pos;
        EXPECT_EQ(done->m_szMessage, std::bad_alloc().what()) << "item " << pos;
    }
    EXPECT_TRUE(tmpFiles().empty());
}

// Reports that stay refused (memory does not come back): after DownloadManager::kOwedLimit their
// receiver takes them over, each item exactly once, with its job, name and URL, and the jobs end;
// the items' events are set, so an item of another receiver's job that waits for one of them goes
// on. Reports owed for less than that are not taken however often the receiver asks; nothing is
// posted for the items taken over when posting works again, and owed reports of another receiver
// are not taken.
TEST_F(ThreadRefusalTest, FinalReportsThatStayRefusedAreTakenOverByTheirReceiverAndTheJobsEnd) {
    auto inner = std::make_shared<ManualMessageQueue>();
    auto queue = std::make_shared<RefusingQueue>(inner);
    testsupport::RecordingReceiver refused;
    ReceiverRegistration registration(MessageTarget::instance(), refused, queue);
    auto event = CreateManualResetEvent();
    std::vector<std::unique_ptr<DownloadJob>> update;
    for (ItemPos pos : {1u, 2u}) {
        update.push_back(job(pos, "/held"));
        update.back()->m_hWnd = registration.id();
        update.back()->AddItem(anchorItem(pos + 10, "partner", "Kurs:"));
    }
    update.front()->m_Items.front()->AddSignalEvent(event);
    auto waiting = job(3, "/plain"); // the fixture's receiver
    waiting->m_pSemaphore.reset();   // no slot: the held jobs hold both
    waiting->m_Items.front()->SetWaitEvent(event);
    event.reset();
    m_gate.close();
    const std::vector<std::uint32_t> ids = m_manager.startQuotationDownloads(std::move(update));
    ASSERT_NE(m_manager.startQuotationDownload(std::move(waiting)), 0u);
    ASSERT_TRUE(testsupport::becomesTrue([&] { return m_server.requestCount() == 3; }));
    // No report can be owed from before this moment.
    const auto refusedFrom = std::chrono::steady_clock::now();
    queue->refusing = true;
    m_gate.open();

    std::map<ItemPos, std::uint32_t> lost; // item -> job id
    int lostTwice = 0;
    int wrongRecords = 0;
    const auto takeOver = [&](ReceiverId id) {
        return m_manager.takeOverOwedReports(id, WMU_DOWNLOAD_STATUS, [&](const DownloadManager::OwedReport& r) {
            lostTwice += lost.count(r.item) ? 1 : 0;
            lost[r.item] = r.job;
            wrongRecords += r.kind == 0 && r.name == (r.item < 10 ? "item " + std::to_string(r.item) : "partner") &&
                                    r.url == m_server.url("/held")
                                ? 0
                                : 1;
            // Memory is back the moment the last item is taken: nothing may post for them now.
            if (lost.size() == 4)
                queue->refusing = false;
        });
    };
    ASSERT_TRUE(testsupport::becomesTrue([&] {
        EXPECT_EQ(takeOver(receiver()), 0) << "another receiver's reports were taken";
        const int taken = takeOver(registration.id());
        // Owed since the refusals began at the earliest: taken this early, they were owed too briefly.
        if (taken > 0) {
            EXPECT_GE(std::chrono::steady_clock::now() - refusedFrom, DownloadManager::kOwedLimit)
                << "reports were taken over before they had been owed for " << DownloadManager::kOwedLimit.count()
                << " s";
        }
        return lost.size() == 4;
    })) << "the refused reports were never taken over: "
        << lost.size() << " items, " << m_manager.workersAlive() << " jobs alive, " << queue->refused << " refused";
    EXPECT_EQ(lostTwice, 0);
    EXPECT_EQ(wrongRecords, 0) << "an item was taken over with another job's name or URL";
    EXPECT_EQ(lost, (std::map<ItemPos, std::uint32_t>{{1, ids[0]}, {11, ids[0]}, {2, ids[1]}, {12, ids[1]}}));
    ASSERT_TRUE(m_manager.waitForWorkers(testsupport::kWaitLimit)) << "the jobs did not end";
    EXPECT_EQ(finalFor(collect(), 3)->m_nStatus, DOWNLOAD_FINISHED) << "the item waiting for a taken item";

    ASSERT_TRUE(m_manager.shutdown(testsupport::kWaitLimit));
    inner->drain();
    for (const Report& report : reportsOf(refused.take())) {
        ASSERT_NE(report.status, nullptr);
        EXPECT_FALSE(isFinalDownloadStatus(report.status->m_nStatus))
            << "a report after the take-over, item " << report.status->m_posItem;
    }
    EXPECT_TRUE(tmpFiles().empty());
}

// An update whose jobs get no thread: each item counts once -- among the items not run when its
// final report goes out, else (the report refused for want of memory, and refused still when its
// receiver takes it over) as the receiver's -- so that the two add up to the items of the update.
TEST_F(ThreadRefusalTest, AnItemNotRunCountsOnceWhetherItsFinalReportGoesOutOrIsTakenOver) {
    struct Case {
        const char* name;
        bool finalReportsRefused;
        int notRun;
        int takenOver;
    };
    for (const Case& c : {Case{"final reports posted", false, 3, 0}, Case{"final reports refused", true, 0, 3}}) {
        SCOPED_TRACE(c.name);
        auto policy = std::make_shared<ThreadPolicy>();
        policy->workersLeft = 0;
        DownloadManager manager(refusing(policy));
        auto inner = std::make_shared<ManualMessageQueue>();
        auto queue = std::make_shared<RefusingQueue>(inner);
        queue->acceptFirst = 1; // the record of the update's starts
        queue->refusing = c.finalReportsRefused;
        testsupport::RecordingReceiver receiver;
        ReceiverRegistration registration(MessageTarget::instance(), receiver, queue);
        std::vector<std::unique_ptr<DownloadJob>> update;
        for (ItemPos pos : {1u, 2u}) {
            update.push_back(job(pos, "/plain"));
            update.back()->m_hWnd = registration.id();
        }
        update.front()->AddItem(anchorItem(3, "partner", "Kurs:"));
        manager.startQuotationDownloads(std::move(update));

        int takenOver = 0;
        ASSERT_TRUE(testsupport::becomesTrue([&] {
            takenOver += manager.takeOverOwedReports(registration.id(), WMU_DOWNLOAD_STATUS, [](const auto&) {});
            return manager.workersAlive() == 0;
        })) << "the jobs did not end";
        EXPECT_EQ(manager.itemsNotRun(), c.notRun);
        EXPECT_EQ(takenOver, c.takenOver);
        inner->drain();
        int finals = 0;
        for (const Report& report : reportsOf(receiver.take()))
            finals += report.status && isFinalDownloadStatus(report.status->m_nStatus) ? 1 : 0;
        EXPECT_EQ(finals, c.notRun) << "the items counted as not run are not those whose reports went out";
    }
}

// An update whose start reports cannot be posted, with no thread to be had for its workers: nobody
// heard of its items, so none of them runs or gets a report; each counts once among the items not
// run, and the caller is told of each.
TEST_F(ThreadRefusalTest, ItemsWhoseStartWasNotReportedCountOnceAndGetNoReport) {
    auto policy = std::make_shared<ThreadPolicy>();
    policy->workersLeft = 0;
    DownloadManager manager(refusing(policy));
    auto inner = std::make_shared<ManualMessageQueue>();
    auto queue = std::make_shared<RefusingQueue>(inner);
    testsupport::RecordingReceiver refused;
    ReceiverRegistration registration(MessageTarget::instance(), refused, queue);
    std::vector<std::unique_ptr<DownloadJob>> update;
    for (ItemPos pos : {1u, 2u}) {
        update.push_back(job(pos, "/plain"));
        update.back()->m_hWnd = registration.id();
    }
    std::vector<ItemPos> unannounced;
    queue->refusing = true;
    manager.startQuotationDownloads(std::move(update), [&](ItemPos pos) { unannounced.push_back(pos); });
    queue->refusing = false;
    ASSERT_TRUE(manager.waitForWorkers(testsupport::kWaitLimit)) << "the update did not end";
    EXPECT_EQ(manager.itemsNotRun(), 2);
    EXPECT_EQ(unannounced, (std::vector<ItemPos>{1, 2}));
    inner->drain();
    EXPECT_EQ(refused.count(), 0u) << "an item nobody heard of was reported";
}

} // namespace
