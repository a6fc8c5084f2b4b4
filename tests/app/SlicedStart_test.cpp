// A large update starts its jobs in slices, over turns of the event loop: the main window, a real
// portfolio and real downloads (local pages and a loopback server), one job started a turn. What
// the update does is what the update started at once does: every item's value, the order in which
// the jobs start, the items that share a page, the exchange-rate links, one start and one final
// report per item; and the update ends only after its last slice and its last report, an abort
// reaches the jobs still to start, and an item deleted between two turns is left out.

#include "Portfolios.h"
#include "app/MainFrm.h"
#include "app/Resource.h"
#include "platform/Settings.h"
#include "portfolio/WPapierDoc.h"
#include "retrieval/DownloadManager.h"
#include "retrieval/UpdateOrchestration.h"
#include "retrieval/download.h"
#include "support/Bounded.h"
// Allocations that fail on demand, for the whole program; not under ThreadSanitizer, where the
// toolkit's own threads (not built with it) would allocate and free through them unseen by it.
#ifdef CORVANA_SANITIZER_THREAD
namespace testsupport {
inline thread_local int t_failIn = -1; // none fails
} // namespace testsupport
#else
#include "support/FailingAllocations.h"
#endif
#include "support/FakePortfolioHost.h"
#include "support/FakeServices.h"
#include "support/LogCapture.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestEnv.h"
#include "views/wpapierlview.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMetaMethod>
#include <QTimer>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct QuietRun : RunFailureSink, TrayIconHost, GuiRegistry {
    void reportRunFailure(RunExitCode code, const std::string& reason) override {
        failures.push_back(std::to_string(code) + " " + reason);
    }
    std::string lastErrorNotice() const override { return {}; }
    void ModifyTrayIcon(const std::string&, unsigned) override {}
    std::string trayTip() const override { return {}; }
    void registerGui(const GuiParts&) override {}
    void unregisterGui() override {}
    std::vector<std::string> failures;
};

// The downloads run on a manager of the test's own while it lives: the items its failed starts
// count as not run stay out of the program's manager.
struct OwnManager {
    DownloadManager manager;
    OwnManager() {
        DownloadRouting routing = GetDownloadRouting();
        routing.manager = &manager;
        SetDownloadRouting(routing);
    }
    ~OwnManager() {
        DownloadRouting routing = GetDownloadRouting();
        routing.manager = nullptr;
        SetDownloadRouting(routing);
    }
};

class SlicedStartTest : public testsupport::TempDirTest {
protected:
    // The portfolio `items` saved and opened by a main window (in the unattended update with
    // `updateMode`) whose updates start one job a turn.
    void open(std::vector<std::unique_ptr<CWPapier>> items, bool updateMode = false, int downloadSlots = 5) {
        file = path("P.cvr");
        ASSERT_TRUE(apptest::writePortfolio(file, std::move(items)));
        services = std::make_unique<testsupport::FakeServices>(path("settings.conf"));
        host.options.NumberDownloads = downloadSlots;
        doc = std::make_unique<CWPapierDoc>(&host);
        ASSERT_TRUE(doc->OnOpenDocument(file));
        doc->SetPathName(file);
        MainFrameContext context;
        context.options = [updateMode] {
            MainFrameOptions options;
            options.updateMode = updateMode;
            options.downloadStatus = false;
            return options;
        };
        context.services = services->bundle();
        context.runFailures = &run;
        context.tray = &run;
        context.gui = &run;
        frame = std::make_unique<CMainFrame>(std::move(context));
        CreateContext create{doc.get(), nullptr, [] { return std::make_unique<CWPapierLView>(); }, nullptr};
        ASSERT_TRUE(frame->LoadFrame(create));
        frame->InitialUpdateFrame(doc.get(), false);
        frame->setStartSlice(std::chrono::steady_clock::duration::zero());
        for (ItemPos pos = doc->GetHeadPosition(); pos != kNoItemPos;) {
            const ItemPos here = pos;
            positions[doc->GetNextItem(pos)->m_strName] = here;
        }
    }
    void TearDown() override {
        frame.reset();
        DownloadManager::instance().waitForWorkers(testsupport::kWaitLimit);
        doc.reset();
        TempDirTest::TearDown();
    }

    // A local page of its own for each of `count` items "L0", "L1", ... whose close is 10 + i.
    std::vector<std::unique_ptr<CWPapier>> localItems(int count) {
        std::vector<std::unique_ptr<CWPapier>> items;
        for (int i = 0; i < count; ++i) {
            const std::string name = "L" + std::to_string(i);
            const fs::path page = path(name + ".html");
            testsupport::writeFile(page, apptest::quotePage(name, std::to_string(10 + i) + ".5"));
            items.push_back(apptest::quotedItem(name, name, "file://" + page.string()));
        }
        return items;
    }

    // Runs the event loop until `done` holds.
    bool runUntil(const std::function<bool()>& done) {
        return testsupport::becomesTrue([&] {
            QApplication::processEvents();
            return done();
        });
    }
    // The reports the workers posted are taken in, but no turn of the start is taken.
    bool takeReportsUntil(const std::function<bool()>& done) {
        return testsupport::becomesTrue([&] {
            QCoreApplication::sendPostedEvents();
            return done();
        });
    }

    // The items marked as downloading, by name.
    std::vector<std::string> marked() const {
        std::vector<std::string> names;
        for (const auto& [name, pos] : positions)
            if (doc->IsDownloadInProgress(pos))
                names.push_back(name);
        return names;
    }

    double lastClose(const std::string& name) const {
        CKurs last;
        const CWPapier* item = doc->GetItem(positions.at(name));
        return item && item->GetLastQuotation(last) ? last.m_dClose : -1.0;
    }
    int total() const {
        const auto& b = frame->batchCounts();
        return b.found + b.notFound + b.failed + b.aborted;
    }

    fs::path file;
    std::unique_ptr<testsupport::FakeServices> services;
    testsupport::FakePortfolioHost host;
    std::unique_ptr<CWPapierDoc> doc;
    QuietRun run;
    std::unique_ptr<CMainFrame> frame;
    std::map<std::string, ItemPos> positions;
};

// The unattended update ends only after its last slice: the first job's item reports (and is
// taken in) before the second job starts, and the run goes on; it ends once with every item's
// quotation saved.
TEST_F(SlicedStartTest, TheUnattendedUpdateEndsAfterItsLastSliceAndItsLastReport) {
    constexpr int kItems = 6;
    open(localItems(kItems), true);
    frame->OnUpdateAll();
    EXPECT_EQ(frame->lastUpdateScheduled(), kItems);
    ASSERT_TRUE(frame->updateStarting());
    ASSERT_TRUE(takeReportsUntil([&] { return lastClose("L0") == 10.5; })) << "the first job did not report";
    EXPECT_EQ(frame->m_nActiveDownloads, 0);
    EXPECT_GT(doc->GetItemCount(), 0) << "the run ended before its last jobs started";
    EXPECT_TRUE(frame->downloadsRunning());

    ASSERT_TRUE(runUntil([&] { return doc->GetItemCount() == 0; })) << "the run did not end";
    EXPECT_TRUE(run.failures.empty()) << run.failures.front();
    EXPECT_EQ(frame->batchCounts().found, kItems);
    EXPECT_EQ(total(), kItems);
    apptest::OpenedPortfolio saved(file);
    ASSERT_TRUE(saved.ok);
    for (int i = 0; i < kItems; ++i) {
        const CWPapier* item = saved.item("L" + std::to_string(i));
        ASSERT_NE(item, nullptr);
        ASSERT_EQ(item->GetQuotationCount(), 1) << i;
        EXPECT_DOUBLE_EQ(item->GetQuotationAt(0)->m_dClose, 10.5 + i);
    }
}

// An item deleted between two turns of the start gets no report and no row; the others are
// updated, and the update ends with the last of them.
TEST_F(SlicedStartTest, AnItemDeletedBetweenTurnsIsLeftOut) {
    open(localItems(5));
    frame->OnUpdateAll();
    ASSERT_TRUE(frame->updateStarting());
    ASSERT_TRUE(doc->DeleteItem(positions.at("L3")));
    ASSERT_TRUE(runUntil([&] { return !frame->downloadsRunning(); })) << "the update did not end";
    EXPECT_EQ(total(), 4) << "one start and one end per item left";
    EXPECT_EQ(frame->batchCounts().found, 4);
    for (const char* name : {"L0", "L1", "L2", "L4"})
        EXPECT_GT(lastClose(name), 10.0) << name;
    for (const auto& [name, pos] : positions) {
        if (name != "L3") {
            EXPECT_FALSE(doc->IsDownloadInProgress(pos)) << name;
        }
    }
    EXPECT_EQ(g_bAbortDownloads.load(), 0);
}

// Items far apart in the list whose pages are one share one request; an item converting by an
// exchange-rate item at the end of the list waits for that item's result (the rate's page answers
// late) and is converted by it; the rate item's job starts first, with the first slice, then the
// jobs in list order, as in the update started at once (one download slot: the rate's page or the
// first item's is asked for first).
TEST_F(SlicedStartTest, SharedPagesRateLinksAndTheOrderOfStartsAreThoseOfTheWholeUpdate) {
    testsupport::LoopbackHttpServer server;
    std::mutex mutex;
    std::vector<std::string> order;
    server.replyWith([&](const testsupport::RecordedRequest& request) {
        const std::string symbol = request.path.substr(request.path.rfind('/') + 1);
        {
            const std::lock_guard lock(mutex);
            order.push_back(symbol);
        }
        auto reply = testsupport::HttpReply::page(
            "<td>A</td><td>20.00</td><td>S</td><td>4.00</td><td>B</td><td>30.00</td><td>R</td><td>0.50</td>");
        if (symbol == "R")
            reply.delay = std::chrono::milliseconds(300);
        return reply;
    });
    for (const bool sliced : {true, false}) {
        SCOPED_TRACE(sliced ? "one job a turn" : "at once");
        {
            const std::lock_guard lock(mutex);
            order.clear();
        }
        std::vector<std::unique_ptr<CWPapier>> items;
        auto rate = apptest::quotedItem("R", "R", server.url("/q/R"));
        items.push_back(apptest::quotedItem("A", "A", server.url("/q/A")));
        items.back()->m_bConvertCurrency = true;
        items.back()->m_pCurrencyItem = rate.get();
        items.push_back(apptest::quotedItem("S", "S", server.url("/q/shared")));
        items.push_back(apptest::quotedItem("B", "B", server.url("/q/B")));
        items.push_back(apptest::quotedItem("T", "S", server.url("/q/shared"))); // the page of S
        items.push_back(std::move(rate));
        open(std::move(items), false, 1);
        if (!sliced)
            frame->setStartSlice(std::chrono::steady_clock::duration::max());
        frame->OnUpdateAll();
        EXPECT_EQ(frame->updateStarting(), sliced);
        // R's job starts with the first slice, listed last as it is: A, first in the list and
        // waiting for R, gets its quotation before any later slice has started.
        ASSERT_TRUE(takeReportsUntil([&] { return lastClose("A") == 10.0; })) << "A's rate item did not start";
        EXPECT_EQ(frame->updateStarting(), sliced) << "a later slice started";
        ASSERT_TRUE(runUntil([&] { return !frame->downloadsRunning(); })) << "the update did not end";
        EXPECT_EQ(frame->batchCounts().found, 5);
        EXPECT_DOUBLE_EQ(lastClose("A"), 10.0) << "A converted by R's new close";
        EXPECT_DOUBLE_EQ(lastClose("S"), 4.0);
        EXPECT_DOUBLE_EQ(lastClose("T"), 4.0);
        EXPECT_DOUBLE_EQ(lastClose("R"), 0.5);
        // R's job is handed out first and A's next, and no other job before one of them has had
        // the one slot; the workers handed out then race for it, so the rest comes in any order.
        // S and T share one request of their page.
        const std::lock_guard lock(mutex);
        ASSERT_EQ(order.size(), 4u);
        EXPECT_TRUE(order[0] == "R" || order[0] == "A") << order[0];
        std::vector<std::string> fetched = order;
        std::sort(fetched.begin(), fetched.end());
        EXPECT_EQ(fetched, (std::vector<std::string>{"A", "B", "R", "shared"}));
        frame.reset();
        doc.reset();
    }
    server.stop();
}

// An allocation that fails at any step of the first turn of "Update all" (each allocation of the
// turn fails in turn, until the turn runs through): the jobs that did not start are given up, their
// items no longer marked as downloading, and nothing holds the update open -- it ends with the jobs
// that started, if any. Its outcome counts every item of the update once: the items of a turn whose
// start could not be announced (no memory for the record) and those of the jobs given up among its
// download errors, with those that reported. The next update then starts every item and brings
// every quotation. The turn starts the job of an exchange-rate item listed last, one of an item
// waiting for it, and one of two items sharing a page.
TEST_F(SlicedStartTest, AnAllocationThatFailsInTheFirstTurnLeavesNoItemMarkedAndTheUpdateNotOpen) {
    if (testsupport::kThreadSanitized) {
        GTEST_SKIP() << "allocations do not fail on demand under ThreadSanitizer";
    }
    const OwnManager own;
    std::vector<std::unique_ptr<CWPapier>> items = localItems(3);
    const fs::path shared = path("shared.html");
    testsupport::writeFile(shared, apptest::quotePage("S", "4.00"));
    items.insert(items.begin() + 1, apptest::quotedItem("S", "S", "file://" + shared.string()));
    items.push_back(apptest::quotedItem("T", "S", "file://" + shared.string()));
    const fs::path ratePage = path("R.html");
    testsupport::writeFile(ratePage, apptest::quotePage("R", "0.50"));
    auto rate = apptest::quotedItem("R", "R", "file://" + ratePage.string());
    items.front()->m_bConvertCurrency = true; // L0 converts by R
    items.front()->m_pCurrencyItem = rate.get();
    items.push_back(std::move(rate));
    const int count = static_cast<int>(items.size());
    open(std::move(items));

    testsupport::LogCapture log;
    int failures = 0;
    int unannounced = 0;
    int givenUpPartWay = 0;
    for (int n = 0;; ++n) {
        SCOPED_TRACE(testing::Message() << "allocation " << n << " of the first turn fails");
        log.clear();
        testsupport::t_failIn = n;
        frame->OnUpdateAll();
        const bool failed = testsupport::t_failIn < 0;
        testsupport::t_failIn = -1;
        ASSERT_TRUE(runUntil([&] { return !frame->downloadsRunning(); })) << "the update stays open";
        ASSERT_EQ(marked(), std::vector<std::string>{}) << "items stay marked as downloading";
        const bool givenUp = log.contains(LOG_LEVEL_ERROR, "Not enough memory to start the update");
        // A start given up before it started anything logs no outcome; any other covers every item.
        if (!givenUp || frame->lastUpdateScheduled() > 0) {
            unannounced += !givenUp && frame->lastUpdateScheduled() < count;
            givenUpPartWay += givenUp;
            EXPECT_EQ(total(), count) << "items of the update left out of its outcome";
            const auto lines = log.messages();
            EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
                return line.rfind("Update finished: ", 0) == 0 &&
                       line.find(" of " + std::to_string(count) + " quotations found") != std::string::npos;
            })) << "the outcome line does not cover every item";
        }
        if (!failed)
            break;
        ++failures;
    }
    EXPECT_GT(failures, 0);
    EXPECT_GT(unannounced, 0) << "no start failed to be announced";
    EXPECT_GT(givenUpPartWay, 0) << "no start was given up after its first jobs had started";

    frame->OnUpdateAll();
    EXPECT_EQ(frame->lastUpdateScheduled(), count);
    ASSERT_TRUE(runUntil([&] { return !frame->downloadsRunning(); })) << "the next update did not end";
    EXPECT_EQ(frame->batchCounts().found, count);
    EXPECT_DOUBLE_EQ(lastClose("L0"), 5.25) << "L0 converted by R's close";
    EXPECT_DOUBLE_EQ(lastClose("T"), 4.0);
}

// An allocation that fails at any step of a later turn of the start (each allocation of the turn
// fails in turn, until the turn runs through): the items of that turn whose start could not be
// announced, and those of the jobs given up when the turn failed ("Not enough memory to start the
// rest of the update"), count among the download errors of the update's outcome, which covers
// every item once; no item stays marked and the update ends.
TEST_F(SlicedStartTest, AnAllocationThatFailsInALaterTurnLeavesNoItemOutOfTheOutcome) {
    if (testsupport::kThreadSanitized) {
        GTEST_SKIP() << "allocations do not fail on demand under ThreadSanitizer";
    }
    const OwnManager own;
    constexpr int kItems = 4;
    open(localItems(kItems));
    // The next turn is taken at once, as its timer would take it.
    auto* nextTurn = frame->findChild<QTimer*>(QStringLiteral("updateStartTurn"));
    ASSERT_NE(nextTurn, nullptr);
    const QMetaMethod takeTurn = QMetaMethod::fromSignal(&QTimer::timeout);

    testsupport::LogCapture log;
    int failures = 0;
    int unannounced = 0;
    int givenUp = 0;
    for (int n = 0;; ++n) {
        SCOPED_TRACE(testing::Message() << "allocation " << n << " of the second turn fails");
        log.clear();
        frame->OnUpdateAll(); // the first turn starts the first job
        ASSERT_TRUE(frame->updateStarting());
        testsupport::t_failIn = n;
        // Nothing of the turn's failure leaves it (the timer of the next turn included).
        bool taken = false;
        EXPECT_NO_THROW(taken = takeTurn.invoke(nextTurn, Qt::DirectConnection));
        const bool failed = testsupport::t_failIn < 0;
        testsupport::t_failIn = -1;
        ASSERT_TRUE(taken);
        ASSERT_TRUE(runUntil([&] { return !frame->downloadsRunning(); })) << "the update stays open";
        ASSERT_EQ(marked(), std::vector<std::string>{}) << "items stay marked as downloading";
        const bool restGivenUp = log.contains(LOG_LEVEL_ERROR, "Not enough memory to start the rest of the update");
        givenUp += restGivenUp;
        unannounced += !restGivenUp && frame->batchCounts().found < kItems;
        EXPECT_EQ(total(), kItems) << "items of the update left out of its outcome";
        EXPECT_EQ(frame->batchCounts().failed, kItems - frame->batchCounts().found);
        const auto lines = log.messages();
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.rfind("Update finished: ", 0) == 0 &&
                   line.find(" of " + std::to_string(kItems) + " quotations found") != std::string::npos;
        })) << "the outcome line does not cover every item";
        if (!failed)
            break;
        ++failures;
    }
    EXPECT_GT(failures, 0);
    EXPECT_GT(unannounced, 0) << "no start of a later turn failed to be announced";
    EXPECT_GT(givenUp, 0) << "no later turn was given up";
}

// An update started in one turn whose allocations fail, each in turn: where no item could be
// announced nothing reports and no outcome is logged, and where some were, the outcome covers its
// items; either way the next update's outcome line counts that update's items alone, nothing carried
// over from the one before.
TEST_F(SlicedStartTest, NoItemOfAnUpdateIsCarriedIntoTheNextUpdatesOutcome) {
    if (testsupport::kThreadSanitized) {
        GTEST_SKIP() << "allocations do not fail on demand under ThreadSanitizer";
    }
    const OwnManager own;
    constexpr int kItems = 3;
    open(localItems(kItems));
    frame->setStartSlice(std::chrono::steady_clock::duration::max());
    const std::string clean = "Update finished: 3 of 3 quotations found, 0 not found, 0 download errors, 0 aborted";

    testsupport::LogCapture log;
    int failures = 0;
    int noneAnnounced = 0;
    for (int n = 0;; ++n) {
        SCOPED_TRACE(testing::Message() << "allocation " << n << " of the update's start fails");
        testsupport::t_failIn = n;
        frame->OnUpdateAll();
        const bool failed = testsupport::t_failIn < 0;
        testsupport::t_failIn = -1;
        ASSERT_TRUE(runUntil([&] { return !frame->downloadsRunning(); })) << "the update stays open";
        noneAnnounced += frame->lastUpdateScheduled() == 0 &&
                         !log.contains(LOG_LEVEL_ERROR, "Not enough memory to start the update");
        log.clear();
        frame->OnUpdateAll();
        ASSERT_TRUE(runUntil([&] { return !frame->downloadsRunning(); })) << "the next update did not end";
        EXPECT_TRUE(log.contains(LOG_LEVEL_INFO, clean)) << "the next update's outcome is not its own";
        log.clear();
        if (!failed)
            break;
        ++failures;
    }
    EXPECT_GT(failures, 0);
    EXPECT_GT(noneAnnounced, 0) << "no start failed to announce all its items";
}

// "Abort" while the update still starts its jobs: the jobs still to start end at once as aborted
// ones (every item gets its start and its abort), none brings a quotation, and "Update all" right
// after the abort leaves them out while they end; once they have, the next update runs in full.
TEST_F(SlicedStartTest, AnAbortReachesTheJobsStillToStartAndTheNextUpdateRunsInFull) {
    testsupport::LoopbackHttpServer server;
    server.replyWith([](const testsupport::RecordedRequest& request) {
        const std::string symbol = request.path.substr(request.path.rfind('/') + 1);
        auto reply = testsupport::HttpReply::page(apptest::quotePage(symbol, "7.25"));
        reply.delay = std::chrono::milliseconds(200);
        return reply;
    });
    std::vector<std::unique_ptr<CWPapier>> items;
    for (int i = 0; i < 6; ++i)
        items.push_back(apptest::quotedItem("W" + std::to_string(i), "W" + std::to_string(i),
                                            server.url("/q/W" + std::to_string(i))));
    open(std::move(items));
    frame->OnUpdateAll();
    ASSERT_TRUE(frame->updateStarting());
    EXPECT_TRUE(frame->canAbortDownloads());
    frame->OnAbortDownloads();
    frame->OnUpdateAll();
    EXPECT_EQ(frame->lastUpdateScheduled(), 0) << "the aborted items still download";
    ASSERT_TRUE(runUntil([&] { return !frame->downloadsRunning(); })) << "the aborted update did not end";
    EXPECT_EQ(frame->batchCounts().aborted, 6);
    EXPECT_EQ(total(), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_LT(lastClose("W" + std::to_string(i)), 0.0) << i;
    ASSERT_TRUE(testsupport::becomesTrue([] { return g_bAbortDownloads.load() == 0; }));

    frame->OnUpdateAll();
    EXPECT_EQ(frame->lastUpdateScheduled(), 6);
    ASSERT_TRUE(runUntil([&] { return !frame->downloadsRunning(); })) << "the next update did not end";
    EXPECT_EQ(frame->batchCounts().found, 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_DOUBLE_EQ(lastClose("W" + std::to_string(i)), 7.25) << i;
    server.stop();
}

} // namespace
