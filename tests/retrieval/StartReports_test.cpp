// Each item of an update has one start report and then one final report, in that order: an item
// whose start cannot be posted (no memory for the message) leaves its job at once and gets no
// report at all, its events set, so that items waiting for it go on. A job started alone posts
// its items' starts one by one: the other items of the job run as ever. An update posts the starts
// of all its items in one record before any worker runs: when that cannot be posted, nobody heard
// of any of them, none runs, and the caller learns of each to clear its mark.
#include "DownloadFixture.h"

#include "support/RecordingReceiver.h"

#include <new>

using namespace downloadtest;
using testsupport::HttpReply;
using testsupport::LoopbackHttpServer;

namespace {

// A queue that refuses the `refuseAt`-th message posted to it (counting from 1), as a post refuses
// when no memory can be had for it; every other one it queues as `inner` does.
class RefusingOneQueue final : public MessageQueue {
public:
    RefusingOneQueue(std::shared_ptr<ManualMessageQueue> inner, int refuseAt)
        : m_inner(std::move(inner)), m_refuseAt(refuseAt) {}
    void enqueue(Delivery delivery) override {
        if (++m_posted == m_refuseAt)
            throw std::bad_alloc();
        m_inner->enqueue(std::move(delivery));
    }
    bool drained() const override { return m_inner->drained(); }

private:
    std::shared_ptr<ManualMessageQueue> m_inner;
    const int m_refuseAt;
    std::atomic<int> m_posted{0};
};

class StartReportsTest : public DownloadTest {
protected:
    void SetUp() override {
        DownloadTest::SetUp();
        m_server.reply("/page", HttpReply::page("<html><body><p>Kurs: 1,50</p></body></html>"));
    }
    void TearDown() override {
        DownloadTest::TearDown();
        m_server.stop();
    }

    LoopbackHttpServer m_server;
};

TEST_F(StartReportsTest, AnItemWhoseStartCannotBePostedGetsNoReportAndLeavesItsJob) {
    for (const bool update : {false, true}) {
        SCOPED_TRACE(update ? "an update's start" : "a job started alone");
        auto inner = std::make_shared<ManualMessageQueue>();
        testsupport::RecordingReceiver receiver;
        // Alone, the second post is the start of Y, the job's second item; in an update the first
        // post is the start of every item.
        ReceiverRegistration registration(MessageTarget::instance(), receiver,
                                          std::make_shared<RefusingOneQueue>(inner, update ? 1 : 2));
        auto rateOfZ = CreateManualResetEvent();
        auto job = makeJob(m_server.url("/page"));
        job->m_hWnd = registration.id();
        job->AddItem(anchorItem(1, "X", "Kurs:"));
        job->AddItem(anchorItem(2, "Y", "Kurs:"));
        job->m_Items.back()->AddSignalEvent(rateOfZ);
        std::vector<ItemPos> unannounced;
        if (update) {
            // Z, in a job of its own, waits for Y's result.
            auto waiting = makeJob(m_server.url("/page"));
            waiting->m_hWnd = registration.id();
            waiting->AddItem(anchorItem(3, "Z", "Kurs:"));
            waiting->m_Items.front()->SetWaitEvent(rateOfZ);
            std::vector<std::unique_ptr<DownloadJob>> jobs;
            jobs.push_back(std::move(job));
            jobs.push_back(std::move(waiting));
            const auto ids =
                m_manager.startQuotationDownloads(std::move(jobs), [&](ItemPos pos) { unannounced.push_back(pos); });
            EXPECT_EQ(ids, (std::vector<std::uint32_t>{0, 0})) << "a job nobody heard of runs";
        } else {
            EXPECT_NE(m_manager.startQuotationDownload(std::move(job)), 0u);
        }
        ASSERT_TRUE(m_manager.waitForWorkers(testsupport::kWaitLimit)) << "the downloads did not end";
        inner->drain();
        const std::vector<Report> reports = reportsOf(receiver.take());

        EXPECT_TRUE(statuses(reports, 2).empty()) << "Y was reported although nobody heard of its start";
        EXPECT_TRUE(rateOfZ->isSet()) << "Y left without setting its events";
        if (update) {
            EXPECT_TRUE(reports.empty()) << "an item nobody heard of was reported";
            EXPECT_EQ(unannounced, (std::vector<ItemPos>{1, 2, 3}));
            EXPECT_EQ(m_manager.itemsNotRun(), 1 + 3);
        } else {
            const std::vector<int> x = statuses(reports, 1);
            ASSERT_FALSE(x.empty());
            EXPECT_EQ(x.front(), DOWNLOAD_INITIALIZED);
            EXPECT_EQ(std::count(x.begin(), x.end(), DOWNLOAD_INITIALIZED), 1);
            EXPECT_EQ(std::count_if(x.begin(), x.end(), isFinalDownloadStatus), 1);
            EXPECT_EQ(x.back(), DOWNLOAD_FINISHED);
            EXPECT_EQ(m_manager.itemsNotRun(), 1) << "Y counts among the items not run";
        }
    }
    EXPECT_TRUE(tmpFiles().empty());
}

} // namespace
