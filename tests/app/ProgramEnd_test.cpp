// The end of a run: closing the main window keeps the window's layout when the option asks for it;
// an unattended update ends once, however many of its ends arrive; the program's exit ends windows
// and document first, the downloads and the logging last.

#include "Portfolios.h"
#include "ProgramWindow.h"
#include "app/MainFrm.h"
#include "app/Resource.h"
#include "dialogs/DlgConn.h"
#include "log/Log.h"
#include "platform/Settings.h"
#include "retrieval/DownloadManager.h"
#include "retrieval/UpdateOrchestration.h"
#include "retrieval/download.h"
#include "support/Bounded.h"
#include "support/FakeMessageBoxes.h"
#include "support/FakePortfolioHost.h"
#include "support/FakeServices.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestEnv.h"
#include "views/wpapierlview.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QSplitter>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace {

using ProgramEndTest = apptest::ProgramWindowTest;

// What the user arranged -- place and size, the list's height, a column's width -- is there at the
// next start when "save window settings" is on, and the stored layout stays as it was when it is off.
TEST_F(ProgramEndTest, ClosingTheWindowKeepsItsLayoutWhenTheOptionSaysSo) {
    for (const bool autosave : {true, false}) {
        SCOPED_TRACE(autosave ? "saved" : "not saved");
        services->settings->writeInt("GeneralOptions", "AutosaveWindows", autosave ? 1 : 0);
        services->settings->writeString("MainWindow", "Dimensions", "1,2,3,4");
        services->settings->writeInt("ListView", "Dimensions", 99);
        services->settings->writeString("ListView", "ColumnsXWidth", "");
        start();
        frame->showNormal();
        frame->setGeometry(130, 150, 1000, 640);
        frame->splitter()->setSizes({200, 400});
        list->GetHeaderCtrl().resizeSection(1, 177);
        QApplication::processEvents();
        const QRect placed = frame->geometry(); // the inside, as the next start gives it back
        const int listHeight = frame->splitter()->sizes().first();
        ASSERT_NE(listHeight, 99);

        frame->close();
        EXPECT_FALSE(frame->isVisible());
        const std::string dimensions = services->settings->readString("MainWindow", "Dimensions");
        const std::string widths = services->settings->readString("ListView", "ColumnsXWidth");
        if (autosave) {
            EXPECT_EQ(dimensions, std::to_string(placed.left()) + "," + std::to_string(placed.top()) + "," +
                                      std::to_string(placed.left() + placed.width()) + "," +
                                      std::to_string(placed.top() + placed.height()));
            EXPECT_EQ(services->settings->readInt("ListView", "Dimensions", 0), listHeight);
            EXPECT_NE(("," + widths + ",").find(",177,"), std::string::npos) << widths;
        } else {
            EXPECT_EQ(dimensions, "1,2,3,4");
            EXPECT_EQ(services->settings->readInt("ListView", "Dimensions", 0), 99);
            EXPECT_EQ(widths, "");
        }
        app.reset();
    }
}

// What the frame of an unattended update tells the program.
struct RecordingRun : RunFailureSink, TrayIconHost, GuiRegistry {
    void reportRunFailure(RunExitCode code, const std::string& reason) override {
        failures.push_back(std::to_string(code) + " " + reason);
    }
    std::string lastErrorNotice() const override { return {}; }
    void ModifyTrayIcon(const std::string&, unsigned) override {}
    std::string trayTip() const override { return {}; }
    bool trayIconShown() const override { return trayShown; }
    void registerGui(const GuiParts&) override {}
    void unregisterGui() override {}
    std::vector<std::string> failures;
    bool trayShown = false;
};

// A program host that runs out of memory when the document next asks for the options (as taking
// in a quotation does, before it changes anything).
struct ShortOfMemoryHost : testsupport::FakePortfolioHost {
    ProgramOptions programOptions() const override {
        if (std::exchange(failNext, false))
            throw std::bad_alloc();
        return FakePortfolioHost::programOptions();
    }
    mutable bool failNext = false;
};

// The frame of an unattended update (the Downloads window option on) over the portfolio `file`
// of the items "A" and "B", created as the program creates it.
struct UnattendedFrame {
    UnattendedFrame(const std::filesystem::path& file, testsupport::FakeServices& services,
                    testsupport::FakePortfolioHost& host, bool trayShown)
        : doc(&host) {
        EXPECT_TRUE(doc.OnOpenDocument(file));
        doc.SetPathName(file);
        run.trayShown = trayShown;
        MainFrameContext context;
        context.options = [] {
            MainFrameOptions options;
            options.updateMode = true;
            return options;
        };
        context.services = services.bundle();
        context.runFailures = &run;
        context.tray = &run;
        context.gui = &run;
        frame = std::make_unique<CMainFrame>(std::move(context));
        CreateContext create{&doc, nullptr, [] { return std::make_unique<CWPapierLView>(); }, nullptr};
        EXPECT_TRUE(frame->LoadFrame(create));
        // As the program's start does, but for the showing of the frame.
        frame->InitialUpdateFrame(&doc, false);
        if (frame->m_pWPapierLView)
            frame->m_pWPapierLView->OnInitialUpdate();
        for (ItemPos pos = doc.GetHeadPosition(); pos != kNoItemPos;) {
            const ItemPos here = pos;
            positions[doc.GetNextItem(pos)->m_strName] = here;
        }
    }
    ~UnattendedFrame() { frame.reset(); }

    void report(const std::string& item, int status, double close = 0.0, std::uint32_t job = 0) {
        frame->OnDownloadStatus(record(item, status, close, job), 0);
    }
    std::unique_ptr<DownloadStatus> record(const std::string& item, int status, double close = 0.0,
                                           std::uint32_t job = 0) const {
        auto record = std::make_unique<DownloadStatus>();
        record->m_dwThreadId = job;
        record->m_posItem = positions.at(item);
        record->m_nStatus = status;
        record->m_szName = item;
        if (status == DOWNLOAD_FINISHED)
            record->m_pKurs = std::make_unique<CKurs>(OleDate(2024, 5, 17, 18, 0, 0), close);
        return record;
    }

    CWPapierDoc doc;
    RecordingRun run;
    std::unique_ptr<CMainFrame> frame;
    std::map<std::string, ItemPos> positions;
};

// The time limit's grace ends the run and saves what arrived; a download that reports its end only
// afterwards finds the portfolio closed and must neither save it again nor turn the run into a
// failure.
using UnattendedEndTest = testsupport::TempDirTest;

TEST_F(UnattendedEndTest, AReportAfterTheEndSavesNothingMore) {
    const auto file = path("P.cvr");
    {
        std::vector<std::unique_ptr<CWPapier>> items;
        items.push_back(apptest::quotedItem("Slow", "SLW", "file:///nowhere"));
        ASSERT_TRUE(apptest::writePortfolio(file, std::move(items)));
    }
    testsupport::FakeServices services(path("settings.conf"));
    testsupport::FakePortfolioHost host;
    CWPapierDoc doc(&host);
    ASSERT_TRUE(doc.OnOpenDocument(file));
    doc.SetPathName(file);
    RecordingRun run;
    MainFrameContext context;
    context.options = [] {
        MainFrameOptions options;
        options.updateMode = true;
        options.downloadStatus = false;
        return options;
    };
    context.services = services.bundle();
    context.runFailures = &run;
    context.tray = &run;
    context.gui = &run;
    CMainFrame frame(std::move(context));
    CreateContext create{&doc, nullptr, [] { return std::make_unique<CWPapierLView>(); }, nullptr};
    ASSERT_TRUE(frame.LoadFrame(create));
    frame.InitialUpdateFrame(&doc, false);

    const ItemPos item = doc.GetHeadPosition();
    const auto report = [&](int status) {
        auto record = std::make_unique<DownloadStatus>();
        record->m_posItem = item;
        record->m_nStatus = status;
        record->m_szName = "Slow";
        frame.OnDownloadStatus(std::move(record), 0);
    };
    report(DOWNLOAD_INITIALIZED);
    doc.SetModifiedFlag(true);
    frame.finishUnattendedUpdate(true); // as the grace after the time limit does
    EXPECT_EQ(doc.GetItemCount(), 0);   // closed
    const std::string saved = testsupport::readFile(file);
    ASSERT_FALSE(saved.empty());

    report(DOWNLOAD_ABORTED); // the last download's end, late
    EXPECT_EQ(testsupport::readFile(file), saved);
    EXPECT_TRUE(run.failures.empty()) << run.failures.front();
    apptest::OpenedPortfolio back(file);
    ASSERT_TRUE(back.ok);
    EXPECT_NE(back.item("Slow"), nullptr);
}

void writeItemsAAndB(const std::filesystem::path& file) {
    std::vector<std::unique_ptr<CWPapier>> items;
    for (const char* name : {"A", "B"})
        items.push_back(apptest::quotedItem(name, name, "file:///nowhere"));
    ASSERT_TRUE(apptest::writePortfolio(file, std::move(items)));
}

// The unattended update never shows the main window, and its Downloads window only from the
// notification icon: no tool bar, chart, list rows or progress pane are made for it, and the
// Downloads window gets its rows only when there is an icon to open it from. What the reports
// bring reaches the saved portfolio all the same.
TEST_F(UnattendedEndTest, NothingIsBuiltForWindowsTheUpdateNeverShows) {
    for (const bool trayShown : {false, true}) {
        SCOPED_TRACE(trayShown ? "with a notification icon" : "without a notification icon");
        const auto file = path("P.cvr");
        writeItemsAAndB(file);
        testsupport::FakeServices services(path("settings.conf"));
        testsupport::FakePortfolioHost host;
        UnattendedFrame u(file, services, host, trayShown);
        CMainFrame& frame = *u.frame;
        const auto windowRows = [&] { return apptest::downloadsRows(*frame.m_dlgConn); };

        u.report("A", DOWNLOAD_INITIALIZED);
        u.report("B", DOWNLOAD_INITIALIZED);
        u.report("B", DOWNLOAD_CONNECTING);
        EXPECT_EQ(windowRows(), trayShown ? 2 : 0);
        u.report("A", DOWNLOAD_FINISHED, 12.5);
        QApplication::processEvents(); // the views' refresh
        EXPECT_EQ(frame.toolBar(), nullptr);
        EXPECT_EQ(frame.graphView(), nullptr);
        EXPECT_EQ(frame.progressBar(), nullptr);
        ASSERT_NE(frame.m_pWPapierLView, nullptr);
        EXPECT_EQ(frame.m_pWPapierLView->model().rowCount(), 0);
        EXPECT_EQ(windowRows(), trayShown ? 1 : 0);
        EXPECT_FALSE(frame.m_dlgConn->isVisible());
        EXPECT_EQ(frame.m_nActiveDownloads, 1);

        u.report("B", DOWNLOAD_NOT_FOUND); // the last report: the portfolio is saved and closed
        EXPECT_TRUE(u.run.failures.empty()) << u.run.failures.front();
        apptest::OpenedPortfolio saved(file);
        ASSERT_TRUE(saved.ok);
        ASSERT_EQ(saved.item("A")->GetQuotationCount(), 1);
        EXPECT_DOUBLE_EQ(saved.item("A")->GetQuotationAt(0)->m_dClose, 12.5);
        EXPECT_EQ(saved.item("B")->GetQuotationCount(), 0);
    }
}

// A result that cannot be taken in for want of memory is lost, but its item's download ends, the
// update still ends when the last report is in, what did arrive is saved, and the run fails with
// the code of a memory shortage.
TEST_F(UnattendedEndTest, AResultThatCannotBeTakenInForWantOfMemoryFailsTheUpdateWhichStillEnds) {
    const auto file = path("P.cvr");
    writeItemsAAndB(file);
    testsupport::FakeServices services(path("settings.conf"));
    ShortOfMemoryHost host;
    UnattendedFrame u(file, services, host, false);
    u.report("A", DOWNLOAD_INITIALIZED);
    u.report("B", DOWNLOAD_INITIALIZED);
    u.doc.SetDownloadInProgress(u.positions.at("A"));
    host.failNext = true;
    EXPECT_NO_THROW(u.report("A", DOWNLOAD_FINISHED, 1.0));
    EXPECT_FALSE(u.doc.IsDownloadInProgress(u.positions.at("A")));
    EXPECT_EQ(u.frame->m_nActiveDownloads, 1);
    ASSERT_EQ(u.run.failures.size(), 1u);
    EXPECT_EQ(u.run.failures[0].rfind("1 not enough memory", 0), 0u) << u.run.failures[0];

    u.report("B", DOWNLOAD_FINISHED, 2.0);
    EXPECT_EQ(u.run.failures.size(), 1u);
    apptest::OpenedPortfolio saved(file);
    ASSERT_TRUE(saved.ok);
    EXPECT_EQ(saved.item("A")->GetQuotationCount(), 0);
    EXPECT_EQ(saved.item("B")->GetQuotationCount(), 1);
}

// An update that cannot even be started for want of memory (its jobs cannot be built) fails with
// the code of a memory shortage and its line, not as an update with nothing to do.
TEST_F(UnattendedEndTest, AnUpdateThatCannotStartForWantOfMemoryFails) {
    const auto file = path("P.cvr");
    writeItemsAAndB(file);
    testsupport::FakeServices services(path("settings.conf"));
    ShortOfMemoryHost host;
    UnattendedFrame u(file, services, host, false);
    host.failNext = true;
    u.frame->SendCommand(ID_UPDATE_ALL);
    EXPECT_EQ(u.frame->lastUpdateScheduled(), 0);
    EXPECT_EQ(u.run.failures, std::vector<std::string>{"1 not enough memory to start the update"});
}

// The document's downloads go to `manager` while this lives.
struct RoutedTo {
    explicit RoutedTo(DownloadManager& manager) : routing(GetDownloadRouting()) {
        routing.manager = &manager;
        SetDownloadRouting(routing);
    }
    ~RoutedTo() { SetDownloadRouting({routing.mainWindow, nullptr}); }
    DownloadRouting routing;
};

// The rest of a download job whose final reports can never be posted: memory does not come back
// (each try fails as a post fails for want of memory).
class NeverPosted final : public DownloadContinuation {
public:
    explicit NeverPosted(std::unique_ptr<DownloadJob> job) : m_job(std::move(job)) {}
    ~NeverPosted() override { m_job->FreeItems(); }
    DownloadWait resume() override { return {{}, true}; }
    int fail(std::string_view) override { return 0; }
    DownloadJob* owedJob() override { return m_job.get(); }

private:
    std::unique_ptr<DownloadJob> m_job;
};

int neverPosting(std::unique_ptr<DownloadJob> job) {
    parkDownloadWork(std::make_unique<NeverPosted>(std::move(job)), DownloadWait{{}, true});
    return 0;
}

// A job that ends with its final report lost (memory ran out where it could not even be owed).
int losingTheReport(std::unique_ptr<DownloadJob> job) {
    job->m_Items.clear();
    return 0;
}

// A download whose final report cannot be posted for want of memory, and never can, or whose
// report was lost: the frame takes it over or, once no job is left, counts it as lost; the update
// ends (the portfolio saved with what did arrive), and the run fails with the code of a memory
// shortage and its line.
TEST_F(UnattendedEndTest, AReportThatCanNeverBePostedIsTakenOverAndTheUpdateEndsWithItsOwnCode) {
    for (const DownloadManager::Procedure procedure : {&neverPosting, &losingTheReport}) {
        SCOPED_TRACE(procedure == &neverPosting ? "owed for ever" : "lost");
        const auto file = path("P.cvr");
        writeItemsAAndB(file);
        testsupport::FakeServices services(path("settings.conf"));
        testsupport::FakePortfolioHost host;
        UnattendedFrame u(file, services, host, true);
        DownloadManager manager;
        const RoutedTo routed(manager);
        u.report("A", DOWNLOAD_INITIALIZED);
        auto job = std::make_unique<DownloadJob>();
        job->m_szURL = "http://127.0.0.1:1/B";
        job->m_hWnd = routed.routing.mainWindow;
        auto item = std::make_unique<ExtractionItem>();
        item->m_posItem = u.positions.at("B");
        item->m_szName = "B";
        job->AddItem(std::move(item));
        const std::uint32_t id = manager.startWorker(std::move(job), procedure);
        ASSERT_NE(id, 0u);
        u.report("B", DOWNLOAD_INITIALIZED, 0.0, id); // as the start of an update posts it
        u.report("A", DOWNLOAD_FINISHED, 12.5);

        ASSERT_TRUE(testsupport::becomesTrue([&] {
            QApplication::processEvents();
            return u.frame->m_nActiveDownloads == 0;
        })) << "the update did not end";
        EXPECT_EQ(manager.workersAlive(), 0);
        EXPECT_EQ(u.frame->batchCounts().failed, 1);
        EXPECT_EQ(apptest::downloadsRows(*u.frame->m_dlgConn), 1) << "the failed item's row";
        EXPECT_EQ(u.run.failures, std::vector<std::string>{
                                      "1 1 item got no quotation: memory ran out before their downloads could report"});
        apptest::OpenedPortfolio saved(file);
        ASSERT_TRUE(saved.ok);
        EXPECT_EQ(saved.item("A")->GetQuotationCount(), 1);
        EXPECT_EQ(saved.item("B")->GetQuotationCount(), 0);
    }
}

// The update ends when every item that started has its final report, not when as many final
// reports as starts came: an item whose start nobody heard of (its job ran on without it) ends
// nothing, a second final report of an item neither, and the run ends with the last item started.
TEST_F(UnattendedEndTest, TheUpdateEndsWithTheLastItemThatStartedNotWithACountOfReports) {
    const auto file = path("P.cvr");
    {
        std::vector<std::unique_ptr<CWPapier>> items;
        for (const char* name : {"A", "B", "C"})
            items.push_back(apptest::quotedItem(name, name, "file:///nowhere"));
        ASSERT_TRUE(apptest::writePortfolio(file, std::move(items)));
    }
    testsupport::FakeServices services(path("settings.conf"));
    testsupport::FakePortfolioHost host;
    UnattendedFrame u(file, services, host, true);
    // Job 7 serves A and B, but B's start could not be posted; job 8 serves C.
    u.report("A", DOWNLOAD_INITIALIZED, 0.0, 7);
    u.report("C", DOWNLOAD_INITIALIZED, 0.0, 8);
    EXPECT_EQ(u.frame->m_nActiveDownloads, 2);
    u.report("A", DOWNLOAD_FINISHED, 1.5, 7);
    u.report("B", DOWNLOAD_FINISHED, 2.5, 7); // an item nobody heard of
    u.report("A", DOWNLOAD_ERROR, 0.0, 7);    // A again
    EXPECT_EQ(u.frame->m_nActiveDownloads, 1);
    EXPECT_EQ(u.frame->m_nDownloadsStarted, 2);
    EXPECT_EQ(u.frame->progressText(), "Update: 1/2");
    EXPECT_GT(u.doc.GetItemCount(), 0) << "the run ended while C still downloads";
    EXPECT_EQ(apptest::downloadsRows(*u.frame->m_dlgConn), 1) << "C's row alone";

    u.report("C", DOWNLOAD_FINISHED, 3.5, 8);
    EXPECT_EQ(u.frame->m_nActiveDownloads, 0);
    EXPECT_EQ(u.frame->batchCounts().found, 2);
    EXPECT_EQ(u.frame->batchCounts().failed, 0);
    EXPECT_TRUE(u.run.failures.empty()) << u.run.failures.front();
    apptest::OpenedPortfolio saved(file);
    ASSERT_TRUE(saved.ok);
    EXPECT_EQ(saved.item("C")->GetQuotationCount(), 1);
}

int postsItsEndAndEnds(std::unique_ptr<DownloadJob> job) {
    for (const auto& item : job->m_Items) {
        auto record = std::make_unique<DownloadStatus>();
        record->m_dwThreadId = currentDownloadWorkerId();
        record->m_nStatus = DOWNLOAD_FINISHED;
        record->m_szName = item->m_szName;
        record->m_posItem = item->m_posItem;
        record->m_pKurs = std::make_unique<CKurs>(OleDate(2024, 5, 17, 18, 0, 0), 4.25);
        MessageTarget::instance().post(job->m_hWnd, WMU_DOWNLOAD_STATUS, std::move(record));
    }
    return 0;
}

// A job that has posted its item's final report and ended, the report still queued for the frame:
// the frame's look for reports that will not come finds no job left, but it settles nothing while
// reports are queued. Once the report is in, the item has its quotation and the run ends well;
// an item taken for lost before its report was in would fail the run and end it without it.
TEST_F(UnattendedEndTest, ReportsStillQueuedAreNeverTakenForLost) {
    const auto file = path("P.cvr");
    writeItemsAAndB(file);
    testsupport::FakeServices services(path("settings.conf"));
    testsupport::FakePortfolioHost host;
    UnattendedFrame u(file, services, host, false);
    DownloadManager manager;
    const RoutedTo routed(manager);
    auto job = std::make_unique<DownloadJob>();
    job->m_szURL = "http://127.0.0.1:1/B";
    job->m_hWnd = routed.routing.mainWindow;
    auto item = std::make_unique<ExtractionItem>();
    item->m_posItem = u.positions.at("B");
    item->m_szName = "B";
    job->AddItem(std::move(item));
    const std::uint32_t id = manager.startWorker(std::move(job), &postsItsEndAndEnds);
    ASSERT_NE(id, 0u);
    u.report("B", DOWNLOAD_INITIALIZED, 0.0, id);
    ASSERT_TRUE(manager.waitForWorkers(testsupport::kWaitLimit));
    ASSERT_FALSE(MessageTarget::instance().drained(u.frame->messageTargetId())) << "B's report is not queued";

    u.frame->checkUnreportedDownloads();
    EXPECT_EQ(u.frame->m_nActiveDownloads, 1) << "B was taken for lost while its report was queued";
    ASSERT_TRUE(testsupport::becomesTrue([&] {
        QApplication::processEvents();
        return u.frame->m_nActiveDownloads == 0;
    })) << "the update did not end";
    EXPECT_TRUE(u.run.failures.empty()) << u.run.failures.front();
    EXPECT_EQ(u.frame->batchCounts().found, 1);
    apptest::OpenedPortfolio saved(file);
    ASSERT_TRUE(saved.ok);
    EXPECT_EQ(saved.item("B")->GetQuotationCount(), 1);
}

// Notes, when the logging ends, whether the program's windows and document are gone by then and
// which line was the last.
class EndWatcher : public CLogAppender {
public:
    EndWatcher(const CWPapierApp& app, std::vector<std::string>& events)
        : CLogAppender(0, "%l"), m_app(app), m_events(events) {}
    ~EndWatcher() override {
        m_events.push_back(std::string("logging ended, document ") + (m_app.document() ? "open" : "gone") +
                           ", last line '" + m_last + "'");
    }
    bool Append(int, std::string_view, std::string_view message) override {
        m_last = message;
        return true;
    }

private:
    const CWPapierApp& m_app;
    std::vector<std::string>& m_events;
    std::string m_last;
};

// The program open on a portfolio with a download that hangs, ended by its exit. Runs in a process
// of its own (the exit stops the program's downloads for good, which no later test of this process
// could live with): writes what happened, in order, to the standard error stream, removes the
// process's folder and ends the process.
[[noreturn]] void exitWithAHangingDownload() {
    const char* home = std::getenv("HOME");
    if (!home)
        std::_Exit(2);
    const std::filesystem::path root = std::filesystem::path(home).parent_path();
    const std::filesystem::path file = root / "P.cvr";
    std::vector<std::string> events;
    {
        testsupport::LoopbackHttpServer server;
        server.reply("/slow", testsupport::HttpReply::silence());
        std::vector<std::unique_ptr<CWPapier>> items;
        items.push_back(apptest::quotedItem("Slow", "SLW", server.url("/slow")));
        if (!apptest::writePortfolio(file, std::move(items)))
            std::_Exit(3);
        settingsStore().writeInt("GeneralOptions", "CheckUpToDate", 0);
        apptest::placeMimePackageUnderThreadSanitizer(
            paths::fromQString(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)));
        auto app = std::make_unique<CWPapierApp>();
        app->setMessageBoxes(std::make_shared<testsupport::FakeMessageBoxes>());
        app->setArguments({file.string()});
        if (!app->InitInstance() || !app->mainFrame()->SendCommand(ID_UPDATE_ALL) ||
            !QTest::qWaitFor([&] { return server.requestCount() > 0; }, 10000))
            std::_Exit(4);
        QObject::connect(app->mainFrame(), &QObject::destroyed, [&] { events.push_back("window gone"); });
        Log::Instance()->AddAppender(std::make_unique<EndWatcher>(*app, events));
        const int code = app->ExitInstance();
        events.push_back("exit code " + std::to_string(code));
        events.push_back("workers alive " + std::to_string(DownloadManager::instance().workersAlive()));
        const bool listed = settingsStore().readString("Recent File List", "File1") == file.string();
        events.push_back(std::string("portfolio ") + (listed ? "in" : "not in") + " the recent files");
        server.stop();
    }
    for (const std::string& event : events)
        std::fprintf(stderr, "%s;", event.c_str());
    std::fflush(stderr);
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
    std::_Exit(0);
}

TEST(ProgramExit, WindowsAndDocumentGoFirstThenTheDownloadsAndTheLoggingLast) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(exitWithAHangingDownload(), ::testing::ExitedWithCode(0),
                "window gone;"
                "logging ended, document gone, last line 'Shutting down application and logging\\.\\.\\.';"
                "exit code 0;"
                "workers alive 0;"
                "portfolio in the recent files;");
}

} // namespace
