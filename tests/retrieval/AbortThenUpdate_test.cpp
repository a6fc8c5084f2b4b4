// An abort belongs to the downloads started before it. "Update all" right after "Abort" runs in
// full while aborted workers still wind down: no job of the new update is refused or aborted, and
// its results are taken in.
#include "UpdateFixture.h"
#include "support/HeldJob.h"

#include <atomic>

using namespace downloadtest;
using testsupport::heldJob;
using testsupport::heldJobGate;
using testsupport::HttpReply;
using testsupport::LoopbackHttpServer;

namespace {

class AbortThenUpdateTest : public UpdateTest {
protected:
    void TearDown() override {
        heldJobGate().open();
        UpdateTest::TearDown();
    }

    // Collects reports until every item of `items` has a final report among them; false when
    // they did not come within the bound.
    bool collectFinals(std::vector<Report>& reports, const std::vector<CWPapier*>& items) {
        return testsupport::becomesTrue([&] {
            for (auto& r : collect())
                reports.push_back(std::move(r));
            return std::all_of(items.begin(), items.end(),
                               [&](const CWPapier* item) { return finalFor(reports, pos(item)) != nullptr; });
        });
    }
};

// Ten pairs of "Abort" and "Update all" in a row, a worker of an earlier download alive all along,
// pages that answer, stall or fail: every item idle at the second "Update all" of a pair gets its
// download from it (answered pages their new value, missing pages their error again), none is
// refused or aborted, and after each pair's second start the abort is no longer pending.
TEST_F(AbortThenUpdateTest, UpdateAllRightAfterAnAbortRunsInFull) {
    LoopbackHttpServer server;
    std::atomic<int> value{0};
    server.replyWith([&value](const testsupport::RecordedRequest& request) {
        if (request.path.starts_with("/stall")) {
            HttpReply stalled = HttpReply::page(page("V: 9,00"));
            stalled.delay = testsupport::sanitizerScaled(std::chrono::milliseconds(3000));
            return stalled;
        }
        if (request.path.starts_with("/gone"))
            return HttpReply::error(404);
        return HttpReply::page(page("V: " + std::to_string(value.load()) + ",00"));
    });
    std::vector<CWPapier*> answering, failing, stalling;
    for (int i = 0; i < 12; ++i)
        answering.push_back(addItem("answers " + std::to_string(i), server.url("/ok" + std::to_string(i)), "V:"));
    for (int i = 0; i < 3; ++i)
        failing.push_back(addItem("fails " + std::to_string(i), server.url("/gone" + std::to_string(i)), "V:"));
    for (int i = 0; i < 3; ++i)
        stalling.push_back(
            addItem("stalls " + std::to_string(i), server.url("/stall" + std::to_string(i)), "V:", "", 600));
    std::vector<CWPapier*> idle = answering;
    idle.insert(idle.end(), failing.begin(), failing.end());

    // A straggler: a worker of an earlier download that the abort does not reach (as one blocked in
    // a system call is not reached); it keeps running until the test lets it go.
    heldJobGate().close();
    ASSERT_NE(m_manager.startWorker(makeJob("file:///hung/mount/page.html"), &heldJob), 0u);
    for (int round = 1; round <= 10; ++round) {
        SCOPED_TRACE("pair " + std::to_string(round));
        // The first update: the answering and failing pages come in and are taken in; the
        // stalling ones are still on their way when the abort comes.
        value = 2 * round - 1;
        ASSERT_EQ(UpdateAllItems(*doc), static_cast<int>(idle.size() + stalling.size()));
        std::vector<Report> first;
        ASSERT_TRUE(collectFinals(first, idle)) << "the first update did not bring the idle items' reports";
        takeIn(first);
        doc->AbortDownloads();
        EXPECT_EQ(g_bAbortDownloads.load(), 1);

        // At once the second: the stalled items are still downloading and left out.
        value = 2 * round;
        EXPECT_EQ(UpdateAllItems(*doc), static_cast<int>(idle.size()));
        EXPECT_EQ(g_bAbortDownloads.load(), 0) << "the abort of the downloads before still counts";
        std::vector<Report> second;
        std::vector<CWPapier*> all = idle;
        all.insert(all.end(), stalling.begin(), stalling.end());
        ASSERT_TRUE(collectFinals(second, all)) << "the second update did not end";
        for (const CWPapier* item : stalling)
            EXPECT_EQ(finalFor(second, pos(item))->m_nStatus, DOWNLOAD_ABORTED) << item->m_strName;
        for (const CWPapier* item : failing) {
            const DownloadStatus* done = finalFor(second, pos(item));
            EXPECT_EQ(done->m_nStatus, DOWNLOAD_ERROR) << item->m_strName;
            EXPECT_EQ(done->m_nDetail, DOWNLOAD_DETAIL_FILE_NOT_FOUND) << item->m_strName;
        }
        for (const CWPapier* item : answering)
            EXPECT_EQ(finalFor(second, pos(item))->m_nStatus, DOWNLOAD_FINISHED) << item->m_strName;
        const auto taken = takeIn(second);
        EXPECT_EQ(taken, std::vector<int>(answering.size(), 1));
        for (const CWPapier* item : answering) {
            const auto stored = quotations(item);
            ASSERT_FALSE(stored.empty()) << item->m_strName;
            EXPECT_EQ(stored.back().m_dClose, 2.0 * round) << item->m_strName << " kept the first update's value";
        }
        for (const CWPapier* item : all)
            EXPECT_FALSE(doc->IsDownloadInProgress(pos(item))) << item->m_strName;
    }
    // The aborted jobs have posted their last reports, but a job counts as alive until its thread
    // has left it.
    EXPECT_TRUE(testsupport::becomesTrue([&] { return m_manager.workersAlive() == 1; }))
        << "only the straggler: " << m_manager.workersAlive() << " jobs alive";
    heldJobGate().open();
    EXPECT_TRUE(m_manager.waitForWorkers(testsupport::kWaitLimit));
    EXPECT_EQ(g_bAbortDownloads.load(), 0);
}

} // namespace
