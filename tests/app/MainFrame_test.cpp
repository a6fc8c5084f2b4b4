#include "Portfolios.h"
#include "ProgramWindow.h"
#include "app/MainFrm.h"
#include "app/Resource.h"
#include "app/WPapier.h"
#include "controls/MMStatusBar.h"
#include "controls/TextProgressCtrl.h"
#include "controls/WinGdi.h"
#include "dialogs/DialogIds.h"
#include "dialogs/DlgConn.h"
#include "framework/ResourceIds.h"
#include "log/Log.h"
#include "platform/Clock.h"
#include "platform/Settings.h"
#include "retrieval/DownloadManager.h"
#include "retrieval/download.h"
#include "support/Bounded.h"
#include "support/FakeMessageBoxes.h"
#include "support/HeldJob.h"
#include "support/LogCapture.h"
#include "support/Renderings.h"
#include "support/TestEnv.h"
#include "views/wpapierlview.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <climits>
#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

TEST(UpdateTimerTest, PeriodStaysWithinTheOptionsRangeWithoutOverflow) {
    EXPECT_EQ(CMainFrame::updateTimerPeriodMs(60), 3'600'000u);
    EXPECT_EQ(CMainFrame::updateTimerPeriodMs(5), 300'000u);
    EXPECT_EQ(CMainFrame::updateTimerPeriodMs(500), 30'000'000u);
    EXPECT_EQ(CMainFrame::updateTimerPeriodMs(4), 300'000u);
    EXPECT_EQ(CMainFrame::updateTimerPeriodMs(501), 30'000'000u);
    EXPECT_EQ(CMainFrame::updateTimerPeriodMs(40'000), 30'000'000u); // 40000 x 60000 overflows an int
    EXPECT_EQ(CMainFrame::updateTimerPeriodMs(INT_MAX), 30'000'000u);
    EXPECT_EQ(CMainFrame::updateTimerPeriodMs(-1), 300'000u);
}

TEST(UpdateTimerTest, TimedUpdatesOnlyInsideTheDailyWindow) {
    const auto at = [](int h, int m, int s, double fraction = 0.0) {
        OleDate d(2024, 5, 17, h, m, s);
        d.m_dt += fraction / 86400.0;
        return d;
    };
    struct Case {
        OleDate now;
        int h1, m1, h2, m2;
        bool inside;
    };
    const std::vector<Case> cases = {
        {at(9, 29, 59, 0.7), 9, 30, 18, 30, true}, // within half a second of the start
        {at(9, 29, 59, 0.0), 9, 30, 18, 30, false},
        {at(12, 0, 0), 9, 30, 18, 30, true},
        {at(18, 30, 0, 0.4), 9, 30, 18, 30, true},
        {at(18, 30, 1), 9, 30, 18, 30, false},
        // A window whose end lies before its start spans midnight.
        {at(23, 40, 0), 22, 0, 2, 0, true},
        {at(0, 25, 0), 22, 0, 2, 0, true},
        {at(12, 0, 0), 22, 0, 2, 0, false},
        {at(21, 59, 59), 22, 0, 2, 0, false},
        {at(2, 0, 0, 0.4), 22, 0, 2, 0, true},
        {at(2, 0, 1), 22, 0, 2, 0, false},
        {at(12, 0, 0), 18, 30, 9, 30, false},
        {at(9, 29, 0), 18, 30, 9, 30, true},
        // A window whose start equals its end holds for that moment only, not all day.
        {at(12, 0, 0), 12, 0, 12, 0, true},
        {at(12, 0, 1), 12, 0, 12, 0, false},
        {at(11, 59, 59), 12, 0, 12, 0, false},
        {at(0, 0, 0), 12, 0, 12, 0, false},
        {at(23, 59, 59), 12, 0, 12, 0, false},
        {at(12, 0, 0), 25, 0, 18, 30, false}, // a start that is no time of day
        {at(12, 0, 0), 9, 30, 18, 61, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.now.Format("%H:%M:%S") + " " + std::to_string(c.h1) + ":" + std::to_string(c.m1) + "-" +
                     std::to_string(c.h2) + ":" + std::to_string(c.m2));
        EXPECT_EQ(CMainFrame::isInUpdateWindow(c.now, c.h1, c.m1, c.h2, c.m2), c.inside);
    }
}

// The program started on a portfolio "P.cvr" of three items, in the normal mode on the offscreen
// platform, with message boxes the test answers. Reports are handed to the frame as the workers'
// messages would bring them.
class MainFrameTest : public testsupport::TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        file = path("P.cvr");
        std::vector<std::unique_ptr<CWPapier>> items;
        for (const char* symbol : {"AAA", "BBB", "CCC"})
            items.push_back(apptest::quotedItem(std::string("Item ") + symbol, symbol, "file:///nowhere"));
        ASSERT_TRUE(apptest::writePortfolio(file, std::move(items)));
        // The release question has tests of its own.
        settingsStore().writeInt("GeneralOptions", "CheckUpToDate", 0);
        apptest::placeMimePackageUnderThreadSanitizer(
            paths::fromQString(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)));
    }
    void TearDown() override {
        app.reset();
        Log::Destroy();
        TempDirTest::TearDown();
    }

    void start() {
        app = std::make_unique<CWPapierApp>();
        app->setMessageBoxes(boxes);
        app->setArguments({file.string()});
        ASSERT_TRUE(app->InitInstance());
        frame = app->mainFrame();
        ASSERT_NE(frame, nullptr);
        doc = app->document();
        positions.clear();
        for (ItemPos pos = doc->GetHeadPosition(); pos != kNoItemPos;) {
            const ItemPos here = pos;
            CWPapier* item = doc->GetNextItem(pos);
            if (item->m_bDownloadEnabled)
                positions.push_back(here);
        }
        ASSERT_EQ(positions.size(), 3u);
    }

    std::unique_ptr<DownloadStatus> report(ItemPos pos, int status, int jobId = 0) const {
        auto r = std::make_unique<DownloadStatus>();
        r->m_nJobId = jobId;
        r->m_posItem = pos;
        r->m_nStatus = status;
        r->m_szName = doc->GetItemName(pos);
        return r;
    }
    std::unique_ptr<DownloadStatus> found(ItemPos pos, double close, int jobId = 0) const {
        auto r = report(pos, DOWNLOAD_FINISHED, jobId);
        r->m_pKurs = std::make_unique<CKurs>(OleDate(2024, 5, 17, 18, 0, 0), close);
        return r;
    }
    // The start of every item: each with its own first report, or all in one record as an
    // update's start posts them (`oneRecord`).
    void startAll(bool oneRecord = false) {
        auto starts = std::make_unique<DownloadStarts>();
        for (const ItemPos pos : positions) {
            doc->SetDownloadInProgress(pos);
            if (oneRecord)
                starts->m_Items.push_back({7, pos, doc->GetItemName(pos)});
            else
                frame->OnDownloadStatus(report(pos, DOWNLOAD_INITIALIZED), 0);
        }
        if (oneRecord)
            frame->OnDownloadsStarted(std::move(starts));
    }
    int jobOfOneRecord(bool oneRecord) const { return oneRecord ? 7 : 0; }

    std::filesystem::path file;
    std::shared_ptr<testsupport::FakeMessageBoxes> boxes = std::make_shared<testsupport::FakeMessageBoxes>();
    std::unique_ptr<CWPapierApp> app;
    CMainFrame* frame = nullptr;
    CWPapierDoc* doc = nullptr;
    std::vector<ItemPos> positions;
};

TEST_F(MainFrameTest, ReportsAreCountedAndShownInTheTipTheProgressAndTheDownloadsWindow) {
    for (const bool oneRecord : {false, true}) {
        SCOPED_TRACE(oneRecord ? "started in one record" : "each item started with its own report");
        start();
        startAll(oneRecord);
        EXPECT_EQ(frame->m_nDownloadsStarted, 3);
        EXPECT_EQ(frame->m_nActiveDownloads, 3);
        EXPECT_EQ(frame->progressText(), "Update: 0/3");
        EXPECT_EQ(app->m_TrayIconData.tip, "P.cvr (3 Downloads)");
        EXPECT_TRUE(frame->m_dlgConn->isVisible());
        EXPECT_EQ(frame->m_dlgConn->windowTitle(), "[P.cvr] - Downloads");
        EXPECT_TRUE(frame->m_dlgConn->abortButton()->isEnabled());
        EXPECT_EQ(apptest::downloadsRows(*frame->m_dlgConn), 3);

        const std::vector<std::string> tips = {"P.cvr (2 Downloads)", "P.cvr (1 Download)", "P.cvr (Finished)"};
        const std::vector<std::string> progress = {"Update: 1/3", "Update: 2/3", ""};
        for (std::size_t i = 0; i < positions.size(); ++i) {
            auto end = i == 1 ? report(positions[i], DOWNLOAD_NOT_FOUND) : found(positions[i], 10.0 + i);
            end->m_dwThreadId = static_cast<std::uint32_t>(jobOfOneRecord(oneRecord));
            frame->OnDownloadStatus(std::move(end), 0);
            EXPECT_EQ(app->m_TrayIconData.tip, tips[i]);
            EXPECT_EQ(frame->progressText(), progress[i]);
        }
        EXPECT_EQ(frame->m_nDownloadsStarted, 0);
        EXPECT_EQ(frame->m_nActiveDownloads, 0);
        EXPECT_EQ(frame->progressBar()->GetPos(), 0);
        EXPECT_FALSE(frame->m_dlgConn->abortButton()->isEnabled());
        // The failed row stays, so the window stays open.
        EXPECT_EQ(apptest::downloadsRows(*frame->m_dlgConn), 1);
        EXPECT_EQ(frame->batchCounts().found, 2);
        EXPECT_EQ(frame->batchCounts().notFound, 1);

        // The quotations reached the items; every download flag is down.
        EXPECT_EQ(doc->GetItem(positions[0])->GetQuotationCount(), 1);
        EXPECT_EQ(doc->GetItem(positions[1])->GetQuotationCount(), 0);
        EXPECT_EQ(doc->GetItem(positions[2])->GetQuotationCount(), 1);
        for (const ItemPos pos : positions)
            EXPECT_FALSE(doc->IsDownloadInProgress(pos));
        EXPECT_FALSE(app->quitRequested()); // only the update mode ends with its update
        app.reset();
    }
}

using apptest::shownPixels;

// A held job stands for a job of the running update. While no job is alive, the frame ends the
// items still open as downloads that could not report: reports handed to it by the test while it
// waits for the screen need one alive, as the update's own jobs are. This opens its gate and
// waits for it as the scope ends, however it ends.
using testsupport::heldJob;
using testsupport::heldJobGate;
struct HeldJobRelease {
    ~HeldJobRelease() {
        heldJobGate().open();
        EXPECT_TRUE(DownloadManager::instance().waitForWorkers(testsupport::kWaitLimit)) << "the held job did not end";
    }
};

// The colours of an image.
std::set<QRgb> coloursOf(const QImage& image) {
    std::set<QRgb> colours;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            colours.insert(image.pixel(x, y));
    return colours;
}

TEST_F(MainFrameTest, TheProgressPaneShowsItsEmptyStateAfterEveryBatch) {
    start();
    const QRgb background = toQColor(GetSysColor(COLOR_MENU)).rgb();
    const auto lastReport = [this](int i) {
        return i == 2 ? report(positions[i], DOWNLOAD_ABORTED) : found(positions[i], 10.0 + i);
    };
    // Twice: a batch ending normally, then one whose last download was aborted.
    for (int batch = 0; batch < 2; ++batch) {
        SCOPED_TRACE(batch);
        heldJobGate().close();
        const HeldJobRelease release;
        ASSERT_NE(DownloadManager::instance().startWorker(std::make_unique<DownloadJob>(), &heldJob), 0u);
        startAll();
        for (int i = 0; i < 2; ++i)
            frame->OnDownloadStatus(found(positions[i], 10.0 + i), 0);
        // The pane follows the reports a few times a second at most.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return frame->progressBar() && frame->progressBar()->GetWindowText() == "Update: 2/3"; }, 5000));
        // Drawn once the paint the text asked for has run (later on a loaded machine).
        CTextProgressCtrl* progress = frame->progressBar();
        QImage running;
        static_cast<void>(QTest::qWaitFor( // checked below, with the pixels in the failure
            [&] {
                running = shownPixels(*progress);
                return coloursOf(running).size() > 2;
            },
            5000));
        testsupport::saveRendering(running, "running-" + std::to_string(batch));
        EXPECT_GT(coloursOf(running).size(), 2u); // "Update: 2/3" over a bar two thirds long
        frame->OnDownloadStatus(lastReport(2), 0);
        QApplication::processEvents();
        ASSERT_EQ(frame->progressText(), "");
        const QImage ended = shownPixels(*progress);
        testsupport::saveRendering(ended, "ended-" + std::to_string(batch));
        EXPECT_EQ(coloursOf(ended), std::set<QRgb>{background}) << "the bar or the text of the batch stayed";
    }
}

TEST_F(MainFrameTest, TheDownloadsWindowIsNamedAfterThePortfolio) {
    start();
    const auto other = path("Other.cvr");
    ASSERT_TRUE(apptest::writePortfolio(other, {}));
    ASSERT_NE(app->OpenDocumentFile(other), nullptr);
    EXPECT_EQ(frame->m_dlgConn->windowTitle(), "[Other.cvr] - Downloads");

    // Shown, it follows a new portfolio and a save under another name, as the frame's title does.
    frame->OnConnectionStatus();
    ASSERT_TRUE(frame->m_dlgConn->isVisible());
    app->OnFileNew();
    ASSERT_EQ(doc->GetTitle(), Document::kUntitled);
    EXPECT_EQ(frame->m_dlgConn->windowTitle().toStdString(), "[Untitled] - Downloads");
    auto files = std::make_shared<testsupport::FakeFileDialogs>();
    app->setFileDialogs(files);
    files->choose({path("Renamed.cvr")});
    ASSERT_TRUE(frame->SendCommand(ID_FILE_SAVE_AS));
    ASSERT_EQ(doc->GetTitle(), "Renamed.cvr");
    EXPECT_EQ(frame->m_dlgConn->windowTitle().toStdString(), "[Renamed.cvr] - Downloads");
}

// The selection's share of the total in pane 0 follows an update while pane 0 shows it; another
// text there stays, and the selection's new text comes back with the next empty status text.
TEST_F(MainFrameTest, TheSelectionsShareFollowsAnUpdateWhileItIsShown) {
    start();
    frame->show(); // a list never shown follows no change
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
    const OleDate bought(2024, 5, 1, 12, 0, 0);
    for (const ItemPos pos : {positions[0], positions[1]}) {
        doc->AddTransaction(pos, CTransaction(CTransaction::kBuy, bought, 10, 10.0, 0.0, 0, false, bought, ""));
        doc->AddQuotationToItem(pos, CKurs(OleDate(2024, 5, 16, 18, 0, 0), 10.0), false, true);
    }
    frame->m_pWPapierLView->SelectItem(positions[0]);
    QApplication::processEvents();
    const auto pane0 = [&] { return frame->statusBarPanes()->GetPaneText(0).toStdString(); };
    ASSERT_EQ(pane0(), "Current selection's investment volume: 100.00 (50.00% of total investment)");

    startAll();
    frame->OnDownloadStatus(found(positions[0], 10.0), 0);
    frame->OnDownloadStatus(found(positions[1], 30.0), 0);
    frame->OnDownloadStatus(found(positions[2], 7.0), 0);
    QApplication::processEvents();
    EXPECT_EQ(pane0(), "Current selection's investment volume: 100.00 (25.00% of total investment)");

    frame->SetStatusText("a point of the chart");
    doc->AddQuotationToItem(positions[1], CKurs(OleDate(2024, 5, 18, 18, 0, 0), 50.0), false, true);
    QApplication::processEvents();
    EXPECT_EQ(pane0(), "a point of the chart");
    frame->SetStatusText("");
    EXPECT_EQ(pane0(), "Current selection's investment volume: 100.00 (16.67% of total investment)");
}

TEST_F(MainFrameTest, TestReportsAreOnlyShown) {
    start();
    frame->OnDownloadStatus(report(positions[0], DOWNLOAD_INITIALIZED, 1), 0);
    frame->OnDownloadStatus(found(positions[0], 42.0, 1), 0);
    EXPECT_EQ(frame->m_nDownloadsStarted, 0);
    EXPECT_EQ(frame->m_nActiveDownloads, 0);
    EXPECT_FALSE(frame->m_dlgConn->isVisible());
    EXPECT_EQ(apptest::downloadsRows(*frame->m_dlgConn), 0);
    EXPECT_TRUE(app->m_TrayIconData.tip.empty());
    EXPECT_EQ(doc->GetItem(positions[0])->GetQuotationCount(), 0);
    ASSERT_EQ(boxes->texts().size(), 1u);
    EXPECT_EQ(boxes->texts()[0].rfind("Quotation for 'Item AAA':\nValue: 42.0000\n", 0), 0u);
}

TEST_F(MainFrameTest, WithTheOptionThePortfolioIsSavedAfterEachUpdate) {
    settingsStore().writeInt("GeneralOptions", "AutoSaveAfterAutoUpdate", 1);
    start();
    testsupport::LogCapture log;
    startAll();
    for (const ItemPos pos : positions)
        frame->OnDownloadStatus(found(pos, 5.0), 0);
    EXPECT_TRUE(log.contains(LOG_LEVEL_INFO, "Auto-saving portfolio after auto-update..."));
    EXPECT_FALSE(doc->IsModified());
    apptest::OpenedPortfolio saved(file);
    ASSERT_TRUE(saved.ok);
    EXPECT_EQ(saved.item("Item BBB")->GetQuotationCount(), 1);
}

// A box shown while the frame handles one report runs an event loop that brings the later reports:
// they wait until the handler is done, so the end of the update is seen, logged and saved once.
TEST_F(MainFrameTest, ReportsArrivingWhileABoxShowsAreHandledAfterItOnce) {
    settingsStore().writeInt("GeneralOptions", "AutoSaveAfterAutoUpdate", 1);
    start();
    boxes->runEventsWhileShown();
    // The first item converts by the third, which has no quotation: its result shows a box.
    CWPapier* first = doc->GetItem(positions[0]);
    first->m_bConvertCurrency = true;
    first->m_pCurrencyItem = doc->GetItem(positions[2]);
    startAll();
    testsupport::LogCapture log;
    for (const ItemPos pos : positions)
        MessageTarget::instance().post(frame->messageTargetId(), WMU_DOWNLOAD_STATUS, found(pos, 5.0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame->m_nActiveDownloads == 0; }, 5000));
    QTest::qWait(20);

    int finished = 0, saves = 0;
    for (const auto& line : log.lines()) {
        finished += line.message.rfind("Update finished:", 0) == 0;
        saves += line.message == "Auto-saving portfolio after auto-update...";
    }
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(saves, 1);
    ASSERT_EQ(boxes->texts().size(), 1u);
    EXPECT_EQ(boxes->texts()[0].rfind("Could not update quotation for 'Item AAA'.", 0), 0u);
    EXPECT_EQ(frame->batchCounts().found, 3);
}

TEST_F(MainFrameTest, WithoutTheOptionTheDownloadsWindowNeverOpensByItself) {
    settingsStore().writeInt("GeneralOptions", "DownloadStatus", 0);
    start();
    startAll();
    EXPECT_FALSE(frame->m_dlgConn->isVisible());
    frame->OnConnectionStatus();
    EXPECT_TRUE(frame->m_dlgConn->isVisible());
    frame->OnConnectionStatus();
    EXPECT_FALSE(frame->m_dlgConn->isVisible());
}

TEST(TrayIconTest, TheTipIsCutTo127Characters) {
    CWPapierApp app;
    app.ModifyTrayIcon(std::string(200, 'x'));
    EXPECT_EQ(app.m_TrayIconData.tip, std::string(127, 'x'));
    std::string umlauts;
    for (int i = 0; i < 200; ++i)
        umlauts += "\xC3\xA4"; // a character of two bytes is never split
    app.ModifyTrayIcon(umlauts, IDI_TRAY_ABORT);
    EXPECT_EQ(app.m_TrayIconData.tip, umlauts.substr(0, 254));
    EXPECT_EQ(app.m_TrayIconData.iconId, IDI_TRAY_ABORT);
}

// The Downloads window's "Abort Downloads" and the toolbar's Abort agree in every state: nothing
// running (the window opened by View > Connection status), downloads running, an abort pending,
// and the batch ended.
TEST_F(MainFrameTest, TheDownloadsWindowsAbortAgreesWithTheToolbars) {
    start();
    QAction* toolbarAbort = frame->commandAction(ID_ABORT_DOWNLOADS);
    QPushButton* windowAbort = frame->m_dlgConn->abortButton();
    const auto expectBoth = [&](bool enabled, const char* state) {
        SCOPED_TRACE(state);
        frame->UpdateCommandUI();
        EXPECT_EQ(toolbarAbort->isEnabled(), enabled);
        EXPECT_EQ(windowAbort->isEnabled(), enabled);
    };
    frame->commandAction(ID_CONNECTION_STATUS)->trigger();
    ASSERT_TRUE(frame->m_dlgConn->isVisible());
    EXPECT_FALSE(windowAbort->isEnabled()); // before any idle update
    expectBoth(false, "idle");
    startAll();
    expectBoth(true, "running");
    toolbarAbort->trigger();
    expectBoth(false, "aborting");
    for (const ItemPos pos : positions) {
        doc->ResetDownloadFlagAt(pos);
        frame->OnDownloadStatus(report(pos, DOWNLOAD_ABORTED), 0);
    }
    expectBoth(false, "ended");
    EXPECT_EQ(g_bAbortDownloads.load(), 0);
}

TEST_F(MainFrameTest, AbortWithoutActiveDownloadsChangesNothing) {
    start();
    frame->OnAbortDownloads();
    EXPECT_EQ(g_bAbortDownloads.load(), 0);
    EXPECT_EQ(app->m_TrayIconData.iconId, 0u);
}

TEST_F(MainFrameTest, UpdateTimerFollowsTheOptionAndEveryUpdateOfAllItems) {
    settingsStore().writeInt("GeneralOptions", "Autoupdate", 1);
    settingsStore().writeInt("GeneralOptions", "UpdateIntervall", 40'000);
    start();
    EXPECT_EQ(frame->timerInterval(ID_TIMER_UPDATE), 30'000'000u);
    frame->SetUpdateTimer(0);
    EXPECT_FALSE(frame->timerInterval(ID_TIMER_UPDATE));
    frame->SetUpdateTimer(15);
    EXPECT_EQ(frame->timerInterval(ID_TIMER_UPDATE), 900'000u);
    // An update that schedules nothing still restarts the timer.
    for (const ItemPos pos : positions)
        doc->GetItem(pos)->m_bDownloadEnabled = 0;
    frame->OnUpdateAll();
    EXPECT_EQ(frame->lastUpdateScheduled(), 0);
    EXPECT_EQ(frame->timerInterval(ID_TIMER_UPDATE), 30'000'000u);
}

TEST_F(MainFrameTest, TimedUpdatesInAWindowAcrossMidnightRunAtNightOnly) {
    settingsStore().writeInt("GeneralOptions", "Autoupdate", 1);
    settingsStore().writeInt("GeneralOptions", "UpdateIntervall", 5);
    settingsStore().writeInt("GeneralOptions", "Autoupdate_Time", 1);
    settingsStore().writeInt("GeneralOptions", "Hour1", 22);
    settingsStore().writeInt("GeneralOptions", "Minute1", 0);
    settingsStore().writeInt("GeneralOptions", "Hour2", 2);
    settingsStore().writeInt("GeneralOptions", "Minute2", 0);
    struct Case {
        int hour, minute;
        bool updates;
    };
    for (const Case& c : {Case{23, 40, true}, Case{0, 25, true}, Case{12, 0, false}}) {
        SCOPED_TRACE(std::to_string(c.hour) + ":" + std::to_string(c.minute));
        std::tm local{};
        local.tm_year = 2024 - 1900;
        local.tm_mon = 4;
        local.tm_mday = 17;
        local.tm_hour = c.hour;
        local.tm_min = c.minute;
        local.tm_isdst = -1;
        FixedClock clock(std::chrono::system_clock::from_time_t(std::mktime(&local)));
        const ScopedClock fixed(clock);
        start();
        frame->OnTimer(ID_TIMER_UPDATE);
        EXPECT_EQ(frame->lastUpdateScheduled() > 0, c.updates);
        frame->OnAbortDownloads();
        ASSERT_TRUE(QTest::qWaitFor([&] { return frame->m_nActiveDownloads == 0; },
                                    static_cast<int>(testsupport::kWaitLimit.count())));
        // The workers read this row's clock as they start: it goes only after the last of them.
        ASSERT_TRUE(DownloadManager::instance().waitForWorkers(testsupport::kWaitLimit));
        app.reset();
        Log::Destroy();
    }
}

TEST(ReleaseQuestionTest, AskedWhenMoreThanFiftyWholeDaysHavePassed) {
    const OleDate now(2024, 5, 17, 12, 0, 0);
    const auto before = [&now](int days, int hours) { return now - OleDateSpan(days, hours, 0, 0); };
    EXPECT_FALSE(CWPapierApp::isReleaseCheckDue(before(50, 23), now, true));
    EXPECT_TRUE(CWPapierApp::isReleaseCheckDue(before(51, 0), now, true));
    EXPECT_TRUE(CWPapierApp::isReleaseCheckDue(OleDate(1975, 1, 23, 0, 0, 0), now, true));
    EXPECT_FALSE(CWPapierApp::isReleaseCheckDue(OleDate(1975, 1, 23, 0, 0, 0), now, false));
    OleDate invalid;
    invalid.SetStatus(OleDate::invalid);
    EXPECT_TRUE(CWPapierApp::isReleaseCheckDue(invalid, now, true));
}

TEST_F(MainFrameTest, ReleaseQuestionAnsweredNoStoresTodayAsTheLastCheck) {
    settingsStore().writeInt("GeneralOptions", "CheckUpToDate", 1); // and no last check: 1975
    boxes->answer({IDNO});
    start();
    ASSERT_EQ(boxes->texts().size(), 1u);
    EXPECT_EQ(boxes->texts()[0], "Do you want to check if a new version of\nCorvana is available?");
    const auto stored = settingsStore().readBinary("GeneralOptions", "LastUpToDateCheck");
    ASSERT_TRUE(stored);
    const auto st = systemTimeFromBytes(*stored);
    ASSERT_TRUE(st);
    EXPECT_LT(std::abs((OleDate(*st) - OleDate::GetCurrentTime()).m_span), 1.0);
}

TEST_F(MainFrameTest, ReleaseQuestionAnsweredYesRunsTheCheck) {
    settingsStore().writeInt("GeneralOptions", "CheckUpToDate", 1);
    boxes->answer({IDYES});
    app = std::make_unique<CWPapierApp>();
    int checks = 0;
    app->CheckForNewVersion = [&checks] { ++checks; };
    app->setMessageBoxes(boxes);
    app->setArguments({file.string()});
    ASSERT_TRUE(app->InitInstance());
    EXPECT_EQ(checks, 1);
    EXPECT_FALSE(settingsStore().readBinary("GeneralOptions", "LastUpToDateCheck"));
}

} // namespace
