/*
 * Tests CDlgConn, the window listing running downloads: OnDownloadStatus takes DownloadStatus
 * reports keyed by item position, and the rows reach the list model only when flush runs or the
 * event loop takes a turn. The fixture builds FakeServices over a settings file in a temporary
 * folder and hands each window the services bundle and a function that returns the fixture's
 * options at each call. So a test may change options before or after makeWindow and the window
 * still sees the change. The tests also cover column widths kept in the settings, opening the
 * searched text after a failed extraction, the buttons, and placing the window beside a dialog.
 */
#include "dialogs/DlgConn.h"
#include "platform/Settings.h"
#include "retrieval/download.h"
#include "support/FakeServices.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// Every report carries thread id 4711, which the list shows as the Download ID; pos chooses the
// row a report belongs to.
std::unique_ptr<DownloadStatus> report(ItemPos pos, int status, std::string name = "Acme") {
    auto r = std::make_unique<DownloadStatus>();
    r->m_dwThreadId = 4711;
    r->m_posItem = pos;
    r->m_nStatus = status;
    r->m_szName = std::move(name);
    return r;
}

class DlgConnTest : public testsupport::TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        // The settings live in the test's temporary folder, and the shared store lets a test seed
        // Columns before the window reads it and read back what it saves.
        services = std::make_unique<testsupport::FakeServices>(dir() / "settings.conf");
        store = services->settings;
    }
    std::unique_ptr<CDlgConn> makeWindow() {
        auto window = std::make_unique<CDlgConn>(nullptr, services->bundle());
        // The lambda captures this, so it returns the options as they are when the window asks,
        // not as they were here.
        window->setOptionsSource([this] { return options; });
        return window;
    }
    // The files the window had the desktop open.
    std::vector<std::string> opened() const { return services->shell->opened(); }
    // The rows as the list shows them once the reports are shown.
    static int rows(CDlgConn& w) {
        // Reports are held until flush, so rows, text and image each flush before reading the
        // model.
        w.flush();
        return w.list()->model()->rowCount();
    }
    static std::string text(CDlgConn& w, int row, int column) {
        w.flush();
        const QAbstractItemModel& model = *w.list()->model();
        return model.data(model.index(row, column)).toString().toStdString();
    }
    static int image(CDlgConn& w, int row) {
        w.flush();
        const QAbstractItemModel& model = *w.list()->model();
        // The row's icon index is read from role Qt::UserRole + 1 of column 0.
        return model.data(model.index(row, 0), Qt::UserRole + 1).toInt();
    }

    std::unique_ptr<testsupport::FakeServices> services;
    std::shared_ptr<SettingsStore> store;
    CDlgConn::Options options;
};

TEST_F(DlgConnTest, ControlsCarryTheirIdsAndTheWindowStartsHidden) {
    auto w = makeWindow();
    EXPECT_EQ(w->objectName(), "dlg_140");
    EXPECT_NE(w->findChild<QTableView*>("idc_1020"), nullptr);
    EXPECT_NE(w->findChild<QPushButton*>("idc_1078"), nullptr);
    EXPECT_NE(w->findChild<QPushButton*>("idc_1021"), nullptr);
    EXPECT_FALSE(w->isVisible());
    const QAbstractItemModel& model = *w->list()->model();
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), "Download ID");
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), "Item");
    EXPECT_EQ(model.headerData(2, Qt::Horizontal).toString(), "Status");
}

TEST_F(DlgConnTest, EachStatusSetsItsTextAndIcon) {
    struct Case {
        int status;
        int detail;
        int kbDone, kbTotal;
        std::string url, preview;
        std::string text;
        int image;
    };
    // Progress shows only KB done while the total is 0, and "12 KB / 40 KB" once it is known; a
    // preview is added in parentheses, and a file-not-found error shows the case's URL as
    // "/quotes.example/p/acme".
    const std::vector<Case> cases = {
        {DOWNLOAD_CONNECTING, 0, 0, 0, "", "", "Connecting...", CDlgConn::ImageConnecting},
        {DOWNLOAD_CONNECTED, 0, 0, 0, "", "", "Connected", CDlgConn::ImageConnecting},
        {DOWNLOAD_PROGRESS, 0, 12, 0, "", "", "Download 12 KB", CDlgConn::ImageReceiving},
        {DOWNLOAD_PROGRESS, 0, 12, 40, "", "", "Download 12 KB / 40 KB", CDlgConn::ImageReceiving},
        {DOWNLOAD_AWAITING, 0, 0, 0, "", "", "Awaiting dependencies...", CDlgConn::ImageWorking},
        {DOWNLOAD_EXTRACTING, 0, 0, 0, "", "", "Extracting quotation...", CDlgConn::ImageWorking},
        {DOWNLOAD_CONVERTING, 0, 0, 0, "", "", "Converting file...", CDlgConn::ImageWorking},
        {DOWNLOAD_NOT_FOUND, 0, 0, 0, "", "", "Error: Quotation not found!!", CDlgConn::ImageFailed},
        {DOWNLOAD_NOT_FOUND, 0, 0, 0, "", "Price: n/a", "Error: Quotation not found!! (Price: n/a)",
         CDlgConn::ImageFailed},
        {DOWNLOAD_INVALID_VALUE, 0, 0, 0, "", "", "Error: Invalid value!", CDlgConn::ImageFailed},
        {DOWNLOAD_TEXT_NOT_FOUND, 0, 0, 0, "", "", "Error: Text not found!", CDlgConn::ImageFailed},
        {DOWNLOAD_ERROR, DOWNLOAD_DETAIL_TIMEOUT, 0, 0, "", "", "Error: Timeout!", CDlgConn::ImageFailed},
        {DOWNLOAD_ERROR, DOWNLOAD_DETAIL_FILE_NOT_FOUND, 0, 0, "https://quotes.example/p/acme", "",
         "Error: File not found: /quotes.example/p/acme", CDlgConn::ImageFailed},
        {DOWNLOAD_ABORTED, 0, 0, 0, "", "", "Download aborted!", CDlgConn::ImageFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Each case gets a new window and first creates the row with an INITIALIZED report,
        // because later codes only update an existing row.
        auto w = makeWindow();
        w->OnDownloadStatus(report(7, DOWNLOAD_INITIALIZED));
        ASSERT_EQ(rows(*w), 1);
        EXPECT_EQ(text(*w, 0, 0), "4711");
        EXPECT_EQ(text(*w, 0, 1), "Acme");
        EXPECT_EQ(text(*w, 0, 2), "Initialized");
        EXPECT_EQ(image(*w, 0), CDlgConn::ImageInitialized);

        auto r = report(7, c.status);
        r->m_nDetail = c.detail;
        r->m_nKBDone = c.kbDone;
        r->m_nKBTotal = c.kbTotal;
        r->m_szURL = c.url;
        r->m_szPreview = c.preview;
        w->OnDownloadStatus(std::move(r));
        ASSERT_EQ(rows(*w), 1);
        EXPECT_EQ(text(*w, 0, 2), c.text);
        EXPECT_EQ(image(*w, 0), c.image);
    }
}

TEST_F(DlgConnTest, FinishedRowGoesAndTheEmptyWindowHidesOnlyWithTheOption) {
    for (const bool downloadStatus : {true, false}) {
        SCOPED_TRACE(downloadStatus);
        options.downloadStatus = downloadStatus;
        auto w = makeWindow();
        w->show();
        w->OnDownloadStatus(report(1, DOWNLOAD_INITIALIZED, "A"));
        w->OnDownloadStatus(report(2, DOWNLOAD_INITIALIZED, "B"));
        w->OnDownloadStatus(report(1, DOWNLOAD_FINISHED, "A"));
        ASSERT_EQ(rows(*w), 1);
        EXPECT_EQ(text(*w, 0, 1), "B");
        EXPECT_TRUE(w->isVisible());
        w->OnDownloadStatus(report(2, DOWNLOAD_FINISHED, "B"));
        EXPECT_EQ(rows(*w), 0);
        // The empty window hides only when the downloadStatus option is set; without it the window
        // stays visible with no rows.
        EXPECT_EQ(w->isVisible(), !downloadStatus);
    }
}

TEST_F(DlgConnTest, ANewDownloadReplacesTheFailedRowAtTheEnd) {
    auto w = makeWindow();
    w->OnDownloadStatus(report(1, DOWNLOAD_INITIALIZED, "A"));
    w->OnDownloadStatus(report(2, DOWNLOAD_INITIALIZED, "B"));
    // The aborted row for position 1 stays until a new INITIALIZED report for the same position
    // removes it and appends a fresh row after B, carrying the new thread id 99.
    w->OnDownloadStatus(report(1, DOWNLOAD_ABORTED, "A"));
    auto again = report(1, DOWNLOAD_INITIALIZED, "A");
    again->m_dwThreadId = 99;
    w->OnDownloadStatus(std::move(again));
    ASSERT_EQ(rows(*w), 2);
    EXPECT_EQ(text(*w, 0, 1), "B");
    EXPECT_EQ(text(*w, 1, 1), "A");
    EXPECT_EQ(text(*w, 1, 0), "99");
    EXPECT_EQ(text(*w, 1, 2), "Initialized");
}

TEST_F(DlgConnTest, ReportsWithoutARowChangeNothingAndClearListEmptiesIt) {
    auto w = makeWindow();
    w->OnDownloadStatus(report(1, DOWNLOAD_INITIALIZED, "A"));
    // Position 5 never had an INITIALIZED report, so CONNECTING and ABORTED find no row; the
    // unknown code 42 and the null report are ignored too.
    w->OnDownloadStatus(report(5, DOWNLOAD_CONNECTING, "X"));
    w->OnDownloadStatus(report(5, DOWNLOAD_ABORTED, "X"));
    w->OnDownloadStatus(report(1, 42, "A")); // unknown code
    w->OnDownloadStatus(nullptr);
    ASSERT_EQ(rows(*w), 1);
    EXPECT_EQ(text(*w, 0, 2), "Initialized");
    w->setWindowTitle("[p.cvr] - Downloads");
    // ClearList empties the rows but keeps the title set just before.
    w->ClearList();
    EXPECT_EQ(rows(*w), 0);
    EXPECT_EQ(w->windowTitle(), "[p.cvr] - Downloads");
    // The cleared rows are gone for the reports too: a late report finds none, a new download
    // gets a row of its own.
    w->OnDownloadStatus(report(1, DOWNLOAD_ABORTED, "A"));
    w->OnDownloadStatus(report(1, DOWNLOAD_FINISHED, "A"));
    EXPECT_EQ(rows(*w), 0);
    w->OnDownloadStatus(report(1, DOWNLOAD_INITIALIZED, "A"));
    w->OnDownloadStatus(report(1, DOWNLOAD_CONNECTING, "A"));
    ASSERT_EQ(rows(*w), 1);
    EXPECT_EQ(text(*w, 0, 2), "Connecting...");
}

// The reports of a turn are shown in one step: the rows of a thousand new downloads come in one
// insertion, rows that went in one removal per run of neighbours, and only the rows whose texts
// changed are told as changed (a view repaints no more than those); nothing before the step.
TEST_F(DlgConnTest, TheReportsOfATurnAreShownInOneStep) {
    auto w = makeWindow();
    const QAbstractItemModel& model = *w->list()->model();
    std::vector<std::pair<int, int>> inserted, removed, changed;
    QObject::connect(&model, &QAbstractItemModel::rowsInserted,
                     [&](const QModelIndex&, int first, int last) { inserted.emplace_back(first, last); });
    QObject::connect(&model, &QAbstractItemModel::rowsRemoved,
                     [&](const QModelIndex&, int first, int last) { removed.emplace_back(first, last); });
    QObject::connect(&model, &QAbstractItemModel::dataChanged, [&](const QModelIndex& from, const QModelIndex& to) {
        changed.emplace_back(from.row(), to.row());
    });
    for (ItemPos pos = 1; pos <= 1000; ++pos)
        w->OnDownloadStatus(report(pos, DOWNLOAD_INITIALIZED, "Item " + std::to_string(pos)));
    // Nothing reaches the model before flush, however many reports are waiting.
    EXPECT_EQ(model.rowCount(), 0);
    w->flush();
    EXPECT_EQ(inserted, (std::vector<std::pair<int, int>>{{0, 999}}));
    EXPECT_TRUE(changed.empty());

    for (ItemPos pos = 11; pos <= 20; ++pos)
        w->OnDownloadStatus(report(pos, DOWNLOAD_CONNECTING));
    w->OnDownloadStatus(report(501, DOWNLOAD_EXTRACTING));
    for (ItemPos pos = 101; pos <= 200; ++pos)
        w->OnDownloadStatus(report(pos, DOWNLOAD_FINISHED));
    w->OnDownloadStatus(report(300, DOWNLOAD_FINISHED));
    EXPECT_TRUE(removed.empty());
    w->flush();
    EXPECT_EQ(removed, (std::vector<std::pair<int, int>>{{299, 299}, {100, 199}}));
    EXPECT_EQ(changed, (std::vector<std::pair<int, int>>{{10, 19}, {399, 399}}));
    ASSERT_EQ(rows(*w), 899);
    EXPECT_EQ(text(*w, 399, 1), "Item 501");
    EXPECT_EQ(text(*w, 399, 2), "Extracting quotation...");
    EXPECT_EQ(text(*w, 10, 2), "Connecting...");
    EXPECT_EQ(text(*w, 100, 1), "Item 201");
}

// Left to the event loop, thousands of new rows are shown a few thousand a turn.
TEST_F(DlgConnTest, ThousandsOfNewRowsAreShownAFewThousandATurn) {
    auto w = makeWindow();
    const QAbstractItemModel& model = *w->list()->model();
    std::vector<int> inserted;
    QObject::connect(&model, &QAbstractItemModel::rowsInserted,
                     [&](const QModelIndex&, int first, int last) { inserted.push_back(last - first + 1); });
    for (ItemPos pos = 1; pos <= 5000; ++pos)
        w->OnDownloadStatus(report(pos, DOWNLOAD_INITIALIZED, "Item " + std::to_string(pos)));
    // Up to ten seconds are allowed for the event loop to show all 5000 rows; at least three
    // insertions must occur, none larger than kRowsPerTurn.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.rowCount() == 5000; }, 10000));
    EXPECT_GE(inserted.size(), 3u);
    for (const int rows : inserted)
        EXPECT_LE(static_cast<std::size_t>(rows), CDlgConn::kRowsPerTurn);
}

TEST_F(DlgConnTest, ColumnWidthsComeFromTheSettingsAndAreSavedBack) {
    // Widths are kept as one comma-separated string under ConnectionDialog/Columns and read when
    // the window is built.
    store->writeString("ConnectionDialog", "Columns", "50,60,70");
    auto w = makeWindow();
    EXPECT_EQ(w->list()->columnWidth(0), 50);
    EXPECT_EQ(w->list()->columnWidth(1), 60);
    EXPECT_EQ(w->list()->columnWidth(2), 70);
    w->list()->setColumnWidth(1, 200);
    EXPECT_TRUE(w->SaveColumnWidths());
    EXPECT_EQ(store->readString("ConnectionDialog", "Columns"), "50,200,70");

    // parseColumnWidths keeps the default for any missing or unreadable entry and ignores entries
    // past the third, so "90,x,10" gives 90, 134, 10.
    const std::vector<int> defaults = {84, 134, 148};
    EXPECT_EQ(CDlgConn::parseColumnWidths(""), defaults);
    EXPECT_EQ(CDlgConn::parseColumnWidths("90"), (std::vector<int>{90, 134, 148}));
    EXPECT_EQ(CDlgConn::parseColumnWidths("90,x,10"), (std::vector<int>{90, 134, 10}));
    EXPECT_EQ(CDlgConn::parseColumnWidths("1,2,3,4"), (std::vector<int>{1, 2, 3}));
}

TEST_F(DlgConnTest, FailedExtractionShowsTheSearchedTextOnlyWhenAskedAndNotInTheUpdateMode) {
    struct Case {
        bool showFileOnError;
        bool updateMode;
        bool shown;
    };
    // Only showFileOnError without update mode opens the file; each case is named by its two
    // flags, such as "10".
    for (const Case c : {Case{true, false, true}, Case{false, false, false}, Case{true, true, false}}) {
        SCOPED_TRACE(std::to_string(c.showFileOnError) + std::to_string(c.updateMode));
        // The fake shell keeps the opened files for the whole test, so each case counts only what
        // it adds.
        const std::size_t before = opened().size();
        options.showFileOnError = c.showFileOnError;
        options.updateMode = c.updateMode;
        const auto file = path("page.txt");
        testsupport::writeFile(file, "Price: n/a");
        auto w = makeWindow();
        w->OnDownloadStatus(report(1, DOWNLOAD_INITIALIZED));
        auto r = report(1, DOWNLOAD_TEXT_NOT_FOUND);
        r->m_szTextFile = file.string();
        w->OnDownloadStatus(std::move(r));
        std::filesystem::path renamed = file;
        renamed += ".TXT";
        if (c.shown) {
            ASSERT_EQ(opened().size(), before + 1);
            EXPECT_EQ(opened().back(), "file://" + renamed.string());
            EXPECT_TRUE(std::filesystem::exists(renamed));
            EXPECT_FALSE(std::filesystem::exists(file));
        } else {
            EXPECT_EQ(opened().size(), before);
            EXPECT_TRUE(std::filesystem::exists(file));
        }
        // Both names are removed so the next case writes a fresh page.txt.
        std::filesystem::remove(file);
        std::filesystem::remove(renamed);
    }
}

// The searched text that the desktop cannot open (no program for it, or it fails once handed the
// file) is told in a box naming the file, and logged; the file stays under its new name.
TEST_F(DlgConnTest, ASearchedTextThatCannotBeOpenedIsTold) {
    options.showFileOnError = true;
    for (const bool failsLater : {false, true}) {
        SCOPED_TRACE(failsLater ? "the desktop's program fails later" : "the desktop refuses it");
        // With succeed false the shell refuses at once; with true it takes the request and
        // failTakenRequests fails it afterwards. Either way exactly one box must name the renamed
        // file.
        services->shell->succeed = failsLater;
        const std::size_t before = services->boxes->texts().size();
        const auto file = path("page.txt");
        testsupport::writeFile(file, "Price: n/a");
        auto w = makeWindow();
        w->OnDownloadStatus(report(1, DOWNLOAD_INITIALIZED));
        // A not-found quotation with a text file also leads to the file being opened.
        auto r = report(1, DOWNLOAD_NOT_FOUND);
        r->m_szTextFile = file.string();
        w->OnDownloadStatus(std::move(r));
        if (failsLater)
            services->shell->failTakenRequests();
        std::filesystem::path renamed = file;
        renamed += ".TXT";
        const std::vector<std::string> texts = services->boxes->texts();
        ASSERT_EQ(texts.size(), before + 1);
        EXPECT_EQ(texts.back(), "Could not open the file '" + renamed.string() + "'.");
        EXPECT_TRUE(std::filesystem::exists(renamed));
        std::filesystem::remove(renamed);
    }
}

TEST_F(DlgConnTest, ButtonsHideTheWindowAndAskForTheAbort) {
    auto w = makeWindow();
    int aborts = 0;
    w->setAbortHandler([&] { ++aborts; });
    w->show();
    auto* abort = w->findChild<QPushButton*>("idc_1078");
    // The abort button starts disabled, so a click on it must not reach the handler.
    EXPECT_FALSE(abort->isEnabled()); // nothing runs yet
    QTest::mouseClick(abort, Qt::LeftButton);
    EXPECT_EQ(aborts, 0);
    abort->setEnabled(true); // as the frame does while downloads run
    QTest::mouseClick(abort, Qt::LeftButton);
    EXPECT_EQ(aborts, 1);
    // The button named idc_1021 hides the window.
    QTest::mouseClick(w->findChild<QPushButton*>("idc_1021"), Qt::LeftButton);
    EXPECT_FALSE(w->isVisible());
}

// Beside a dialog it must not cover: right of it, else left, else below, else above, always
// inside the screen's area; nowhere when no side has room.
TEST(DlgConnPlacement, BesideTheDialogWhereTheScreenHasRoom) {
    // Every case keeps an 8-pixel gap: right gives 100 + 600 + 8 = 708, left 600 - 8 - 400 = 192,
    // below 50 + 400 + 8 = 458 and above 350 - 8 - 220 = 122.
    const QRect area(0, 0, 1280, 800);
    const QSize size(400, 220);
    struct Case {
        const char* where;
        QRect avoid;
        std::optional<QPoint> placed;
    };
    const Case cases[] = {
        {"right", QRect(100, 100, 600, 400), QPoint(708, 100)},
        {"left", QRect(600, 100, 600, 400), QPoint(192, 100)},
        {"below", QRect(100, 50, 1100, 400), QPoint(100, 458)},
        {"above", QRect(100, 350, 1100, 400), QPoint(100, 122)},
        {"right, moved up onto the screen", QRect(100, 700, 600, 90), QPoint(708, 580)},
        {"nowhere", QRect(50, 50, 1180, 700), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        const auto placed = CDlgConn::placeBeside(size, c.avoid, area);
        EXPECT_EQ(placed, c.placed);
        if (placed) {
            EXPECT_TRUE(area.contains(QRect(*placed, size)));
            EXPECT_FALSE(QRect(*placed, size).intersects(c.avoid));
        }
    }
}

} // namespace
