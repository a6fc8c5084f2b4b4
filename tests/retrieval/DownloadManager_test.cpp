// The download manager's starter and workers: jobs of one set of slots get threads only as far as
// the slots can serve them, threads are reused, and an abort ends the queued jobs without a thread
// each.
#include "DownloadFixture.h"
#include "support/Bounded.h"
#include "support/HeldJob.h"

#include <condition_variable>
#include <mutex>
#include <thread>

using namespace downloadtest;
using testsupport::heldJob;
using testsupport::heldJobGate;
using testsupport::HttpReply;
using testsupport::LoopbackHttpServer;

namespace {

const auto kBound = testsupport::kWaitLimit;

// Lets the answers that reach it through one at a time, as the test allows them (each waits at
// most for the bound, so a failing test never hangs the server).
class Turnstile {
public:
    void allow(int count) {
        {
            std::lock_guard lock(m_mutex);
            m_permits += count;
        }
        m_changed.notify_all();
    }
    void pass() {
        std::unique_lock lock(m_mutex);
        if (m_changed.wait_for(lock, kBound, [this] { return m_permits > 0; }))
            --m_permits;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_permits = 0;
};

class DownloadManagerTest : public DownloadTest {
protected:
    void SetUp() override {
        DownloadTest::SetUp();
        m_server.replyWith([this](const testsupport::RecordedRequest&) {
            m_gate.pass();
            return HttpReply::page("<html><body><p>V: 1,50</p></body></html>");
        });
    }
    void TearDown() override {
        m_gate.open();
        m_turnstile.allow(1000);
        heldJobGate().open();
        DownloadTest::TearDown();
        m_server.stop();
    }

    // `count` update jobs of one item each, on `slots`, each on a page of its own.
    std::vector<std::unique_ptr<DownloadJob>> jobs(int count, const std::shared_ptr<CountingSemaphore>& slots) {
        std::vector<std::unique_ptr<DownloadJob>> made;
        for (int i = 0; i < count; ++i) {
            auto job = makeJob(m_server.url("/p" + std::to_string(m_nextPage)));
            job->m_pSemaphore = slots;
            job->AddItem(anchorItem(static_cast<ItemPos>(++m_nextPage), "item", "V:"));
            made.push_back(std::move(job));
        }
        return made;
    }

    // An update job of one item on a page of its own, on `slots`: the item waits for `waitFor`
    // (when given) before it is extracted, as an item converting by an exchange-rate item does,
    // and signals `signal` (when given) once it has its result, as that rate item does.
    std::unique_ptr<DownloadJob> linkedJob(const std::shared_ptr<CountingSemaphore>& slots,
                                           const DownloadEventHandle& waitFor, const DownloadEventHandle& signal) {
        auto made = jobs(1, slots);
        ExtractionItem& item = *made.front()->m_Items.front();
        if (waitFor)
            item.SetWaitEvent(waitFor);
        if (signal)
            item.AddSignalEvent(signal);
        return std::move(made.front());
    }

    // Waits until the server holds `count` requests.
    void awaitRequests(std::size_t count) {
        testsupport::becomesTrue([&] { return m_server.requestCount() >= count; });
        ASSERT_EQ(m_server.requestCount(), count) << "the held requests did not arrive";
    }

    // Waits until `count` workers wait for a slot.
    static void awaitSlotWaiters(const CountingSemaphore& slots, int count) {
        testsupport::becomesTrue([&] { return slots.waiting() >= count; });
        ASSERT_EQ(slots.waiting(), count) << "the workers did not queue for the slots";
    }

    // The most threads seen while the manager works until its workers end; fails by name when
    // they do not end within the bound.
    int watchThreadsUntilIdle(const char* what) {
        int most = 0;
        const auto deadline = std::chrono::steady_clock::now() + kBound;
        while (m_manager.workersAlive() > 0 && std::chrono::steady_clock::now() < deadline) {
            most = std::max(most, m_manager.threadsRunning());
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        EXPECT_EQ(m_manager.workersAlive(), 0) << what << ": the workers did not end";
        return std::max(most, m_manager.threadsRunning());
    }

    // How many items got `status` as their final report.
    static int finals(const std::vector<Report>& reports, int status) {
        int count = 0;
        for (const auto& r : reports)
            if (r.status && r.status->m_posItem != 0 && isFinalDownloadStatus(r.status->m_nStatus))
                count += r.status->m_nStatus == status ? 1 : 0;
        return count;
    }

    Gate m_gate;
    Turnstile m_turnstile; // both outlive the server's threads, which the tear-down ends
    LoopbackHttpServer m_server;
    ItemPos m_nextPage = 0;
};

// 40 jobs on 2 slots whose server holds its answers: only twice the slots get a thread (2 hold a
// slot, 2 wait for one); the rest wait in the starter's queue. When the server answers, they all
// finish with a bounded number of threads, and a second round runs on the first round's threads.
TEST_F(DownloadManagerTest, JobsGetThreadsOnlyAsFarAsTheirSlotsServeThemAndThreadsAreReused) {
    const auto slots = std::make_shared<CountingSemaphore>(2);
    int threadsOfFirstRound = 0;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round + 1));
        m_gate.close();
        const std::size_t requestsBefore = m_server.requestCount();
        m_manager.startQuotationDownloads(jobs(40, slots));
        awaitRequests(requestsBefore + 2);
        awaitSlotWaiters(*slots, 2);
        // Held: whatever the starter might still hand out, it would do so now.
        int most = 0;
        for (int i = 0; i < 50; ++i) {
            most = std::max(most, m_manager.threadsRunning());
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_LE(most, 2 * 2 + (round == 0 ? 0 : threadsOfFirstRound));
        EXPECT_EQ(slots->waiting(), 2);
        EXPECT_EQ(m_manager.workersAlive(), 40);
        if (round == 0)
            EXPECT_EQ(m_manager.threadsMade(), 4);
        else
            EXPECT_EQ(m_manager.threadsMade(), threadsOfFirstRound) << "a held job got a new thread";

        m_gate.open();
        EXPECT_LE(watchThreadsUntilIdle("all jobs"), 2 * 2 + 64);
        const auto reports = collect();
        EXPECT_EQ(finals(reports, DOWNLOAD_FINISHED), 40);
        if (round == 0)
            threadsOfFirstRound = m_manager.threadsMade();
    }
    EXPECT_LE(threadsOfFirstRound, 2 * 2 + 64);
}

// More workers busy at once than the idle ones kept: once their jobs end, 64 threads stay for
// later jobs and the rest end; the next round takes those 64 and makes only the threads missing.
TEST_F(DownloadManagerTest, OnlyTheIdleWorkersKeptOutliveTheirJobs) {
    constexpr int kJobs = 80;
    constexpr int kKept = 64;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round + 1));
        heldJobGate().close();
        for (int i = 0; i < kJobs; ++i)
            ASSERT_NE(m_manager.startWorker(std::make_unique<DownloadJob>(), &heldJob), 0u);
        EXPECT_EQ(m_manager.threadsRunning(), kJobs);
        EXPECT_EQ(m_manager.threadsMade(), round == 0 ? kJobs : kJobs + (kJobs - kKept));
        heldJobGate().open();
        ASSERT_TRUE(m_manager.waitForWorkers(kBound)) << "the held jobs did not end";
        testsupport::becomesTrue([&] { return m_manager.threadsRunning() <= kKept; });
        EXPECT_EQ(m_manager.threadsRunning(), kKept) << "idle workers kept beyond the bound";
    }
}

// An abort ends the jobs still queued at once with their abort report, without a thread each;
// the jobs running see it too, and nothing is left alive.
TEST_F(DownloadManagerTest, AnAbortEndsTheQueuedJobsWithoutAThreadEach) {
    const auto slots = std::make_shared<CountingSemaphore>(2);
    DownloadActivity::instance().addSlots(slots); // as the document's slots: the abort wakes their waiters
    m_manager.startQuotationDownloads(jobs(40, slots));
    awaitRequests(2);
    awaitSlotWaiters(*slots, 2);

    m_manager.abortAll();
    EXPECT_LE(watchThreadsUntilIdle("after the abort"), 4);
    EXPECT_EQ(m_manager.threadsMade(), 4);
    const auto reports = collect();
    EXPECT_EQ(finals(reports, DOWNLOAD_ABORTED), 40);
    EXPECT_EQ(m_server.requestCount(), 2u);
    EXPECT_EQ(g_bAbortDownloads.load(), 0) << "nothing runs any more";
}

// One slot, the server holding its answers: the job of the exchange-rate item, listed after the
// items converting by it, is among the first two handed out, so its page is one of the first two
// asked for (the third job gets a thread only once one of those has its page).
TEST_F(DownloadManagerTest, TheJobOfAnExchangeRateItemStartsBeforeTheItemsWaitingForIt) {
    const auto slots = std::make_shared<CountingSemaphore>(1);
    auto rateResult = CreateManualResetEvent();
    std::vector<std::unique_ptr<DownloadJob>> update;
    for (int i = 0; i < 4; ++i)
        update.push_back(linkedJob(slots, rateResult, nullptr));
    update.push_back(linkedJob(slots, nullptr, rateResult));
    const std::string ratePage = "/p4";
    rateResult.reset();

    m_manager.startQuotationDownloads(std::move(update));
    awaitRequests(1);
    awaitSlotWaiters(*slots, 1);
    m_gate.open();
    ASSERT_TRUE(m_manager.waitForWorkers(kBound)) << "the update hangs";
    const auto targets = m_server.targets();
    ASSERT_GE(targets.size(), 2u);
    EXPECT_TRUE(targets[0] == ratePage || targets[1] == ratePage) << targets[0] << ", " << targets[1];
    EXPECT_EQ(finals(collect(), DOWNLOAD_FINISHED), 5);
}

// One slot and a chain of exchange-rate items, each listed before the one it waits for (B waits
// for C, C for D; A converts by B): B and C are handed out, D is held back while they want the
// slot. Once their pages are in they only wait, so they no longer count: the starter, woken by
// that, hands out D, and the whole chain finishes. A job counted until it ends, or a starter not
// woken when a job leaves its slot, hangs the update.
TEST_F(DownloadManagerTest, JobsWaitingForAnotherJobsResultNoLongerHoldItBack) {
    const auto slots = std::make_shared<CountingSemaphore>(1);
    auto resultOfB = CreateManualResetEvent();
    auto resultOfC = CreateManualResetEvent();
    auto resultOfD = CreateManualResetEvent();
    std::vector<std::unique_ptr<DownloadJob>> update;
    update.push_back(linkedJob(slots, resultOfB, nullptr));   // A
    update.push_back(linkedJob(slots, resultOfC, resultOfB)); // B
    update.push_back(linkedJob(slots, resultOfD, resultOfC)); // C
    update.push_back(linkedJob(slots, nullptr, resultOfD));   // D
    for (auto* event : {&resultOfB, &resultOfC, &resultOfD})
        event->reset();

    m_manager.startQuotationDownloads(std::move(update));
    awaitRequests(1);
    awaitSlotWaiters(*slots, 1);
    EXPECT_EQ(m_manager.threadsMade(), 2) << "D was not held back";
    m_gate.open();
    ASSERT_TRUE(m_manager.waitForWorkers(kBound))
        << "the chain hangs: " << m_manager.workersAlive() << " jobs still alive";
    EXPECT_EQ(finals(collect(), DOWNLOAD_FINISHED), 4);
    EXPECT_EQ(slots->available(), 1);
}

// One slot (two jobs with a thread at a time): W has its page and waits for the rate item's result
// without a thread while five jobs of a later update queue behind the two that hold the slot's
// places. Once the rate is in, W is ready, and the next place that frees goes to W, before any job
// not yet started: its result comes while the other pages are still held. A starter that hands out
// the queued jobs first keeps W waiting until they have all run.
TEST_F(DownloadManagerTest, AJobThatBecameReadyGoesOnBeforeTheJobsNotYetStarted) {
    Gate& rateGate = m_gate;
    Turnstile& queued = m_turnstile;
    m_server.replyWith([&rateGate, &queued](const testsupport::RecordedRequest& request) {
        if (request.path == "/rate")
            rateGate.pass();
        else if (request.path.starts_with("/q"))
            queued.pass();
        return HttpReply::page("<html><body><p>V: 1,50</p></body></html>");
    });
    const auto slots = std::make_shared<CountingSemaphore>(1);
    auto rateResult = CreateManualResetEvent();
    std::vector<std::unique_ptr<DownloadJob>> first;
    first.push_back(linkedJob(slots, rateResult, nullptr)); // W
    const ItemPos w = first.back()->m_Items.front()->m_posItem;
    auto rate = makeJob(m_server.url("/rate")); // no slot: it holds none of W's places
    rate->AddItem(anchorItem(100, "rate", "V:"));
    rate->m_Items.front()->AddSignalEvent(rateResult);
    first.push_back(std::move(rate));
    rateResult.reset();
    m_manager.startQuotationDownloads(std::move(first));

    std::vector<Report> reports;
    const auto gather = [&] {
        for (auto& r : collect())
            reports.push_back(std::move(r));
    };
    ASSERT_TRUE(testsupport::becomesTrue([&] {
        gather();
        const std::vector<int> got = statuses(reports, w);
        return m_manager.jobsWaiting() == 1 && std::find(got.begin(), got.end(), DOWNLOAD_AWAITING) != got.end();
    })) << "W did not come to wait";

    std::vector<std::unique_ptr<DownloadJob>> later;
    for (int i = 0; i < 5; ++i) {
        auto job = makeJob(m_server.url("/q" + std::to_string(i)));
        job->m_pSemaphore = slots;
        job->AddItem(anchorItem(static_cast<ItemPos>(200 + i), "queued", "V:"));
        later.push_back(std::move(job));
    }
    m_manager.startQuotationDownloads(std::move(later));
    awaitRequests(3); // W's page, the rate's (held), the first queued job's (held)
    awaitSlotWaiters(*slots, 1);

    rateGate.open();
    ASSERT_TRUE(testsupport::becomesTrue([&] { return m_manager.jobsWaiting() == 0; })) << "W is still waiting";
    queued.allow(1); // the first queued job ends: a place frees
    const bool wEnded = testsupport::becomesTrue(
        [&] {
            gather();
            return finalFor(reports, w) != nullptr;
        },
        testsupport::sanitizerScaled(std::chrono::milliseconds(4000)));
    EXPECT_TRUE(wEnded) << "W went on only after the jobs not yet started";
    queued.allow(100);
    ASSERT_TRUE(m_manager.waitForWorkers(kBound)) << "the updates hang";
    gather();
    ASSERT_NE(finalFor(reports, w), nullptr);
    EXPECT_EQ(finalFor(reports, w)->m_nStatus, DOWNLOAD_FINISHED);
    EXPECT_EQ(finals(reports, DOWNLOAD_FINISHED), 7);
}

} // namespace
