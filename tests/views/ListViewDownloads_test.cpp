/*
 * Tests the list view's rows and its handling of download reports on a portfolio with a
 * dollar-quoted security and its exchange-rate item. The fixture builds the document with these
 * two items, attaches a view with fake services, and runs the initial update and one flush, so
 * every test starts with two rows. The tests cover how a changed item reaches its row only at the
 * next flush, and how a refresh of thousands of rows is spread over turns. They also cover how
 * final and non-final reports touch the document, the boxes shown for test downloads, and where
 * exported quotations are written.
 */
#include "portfolio/WPapierDoc.h"
#include "retrieval/download.h"
#include "support/FakePortfolioHost.h"
#include "support/FakeServices.h"
#include "support/TestEnv.h"
#include "views/wpapierlview.h"

#include <gtest/gtest.h>

#include <QAbstractItemModel>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

// A portfolio of a security quoted in dollars, converting by its exchange-rate item, shown in the
// list view, whose message boxes and file dialogs the test answers.
class ListViewTest : public testsupport::TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        services = std::make_unique<testsupport::FakeServices>(path("settings.conf"));
        // The shared pointers let the tests read the texts of the boxes the view showed and the
        // file dialogs it asked for, and queue their answers.
        boxes = services->boxes;
        dialogs = services->files;
        doc = std::make_unique<CWPapierDoc>(&host);
        auto rateItem = std::make_unique<CWPapier>();
        rateItem->m_strName = "USD/EUR";
        rateItem->m_strSymbol = "USDEUR";
        // Raw pointers are taken before ownership moves into the document, so the tests can change
        // the items directly while the document holds them.
        rate = rateItem.get();
        ratePos = doc->AddItem(std::move(rateItem));
        auto stockItem = std::make_unique<CWPapier>();
        stockItem->m_strName = "Northwind";
        stockItem->m_strSymbol = "NWC";
        stock = stockItem.get();
        stockPos = doc->AddItem(std::move(stockItem));
        view = std::make_unique<CWPapierLView>();
        view->setServices(services->bundle());
        view->attachDocument(doc.get());
        // The rows only appear at the flush; without it the first test would not find two rows.
        view->OnInitialUpdate();
        view->flush();
    }
    void TearDown() override {
        // The view goes first, then the document it was attached to, then the services whose
        // bundle the view was given: the reverse of the order SetUp made them in.
        view.reset();
        doc.reset();
        services.reset();
        TempDirTest::TearDown();
    }

    // The name, URL, message and preview filled in here are what the failure boxes quote, for
    // example "Download error:\nItem: Northwind\nURL: ...\nconnection reset". A job id of 1 makes
    // the report a test result.
    static std::unique_ptr<DownloadStatus> finalReport(ItemPos pos, int status, int jobId = 0) {
        auto r = std::make_unique<DownloadStatus>();
        r->m_nJobId = jobId;
        r->m_posItem = pos;
        r->m_nStatus = status;
        r->m_szName = "Northwind";
        r->m_szURL = "http://quotes.example/nwc";
        r->m_szMessage = "connection reset";
        r->m_szPreview = "Price: n/a";
        return r;
    }
    // The date, 17 May 2024 18:00, is what the boxes show as "05/17/24 18:00:00".
    static std::unique_ptr<CKurs> quotation(double close) {
        return std::make_unique<CKurs>(OleDate(2024, 5, 17, 18, 0, 0), close);
    }

    testsupport::FakePortfolioHost host;
    std::unique_ptr<testsupport::FakeServices> services;
    std::shared_ptr<testsupport::FakeMessageBoxes> boxes;
    std::shared_ptr<testsupport::FakeFileDialogs> dialogs;
    std::unique_ptr<CWPapierDoc> doc;
    std::unique_ptr<CWPapierLView> view;
    CWPapier* rate = nullptr;
    CWPapier* stock = nullptr;
    ItemPos ratePos = 0;
    ItemPos stockPos = 0;
};

TEST_F(ListViewTest, RowsShowTheItemsAndFollowAChangedItem) {
    ASSERT_EQ(view->model().rowCount(), 2);
    EXPECT_EQ(view->cellText(stockPos, LIST_COLUMN_NAME), "Northwind");
    EXPECT_TRUE(view->cellText(stockPos, LIST_COLUMN_CLOSE).isEmpty());
    stock->AddQuotation(CKurs(OleDate(2024, 5, 17, 18, 0, 0), 50.5), false);
    // OnUpdate only marks the row; the close price is drawn at the next flush.
    view->OnUpdate(nullptr, stockPos);
    EXPECT_TRUE(view->cellText(stockPos, LIST_COLUMN_CLOSE).isEmpty()); // shown at the flush
    view->flush();
    EXPECT_EQ(view->cellText(stockPos, LIST_COLUMN_CLOSE), "50.50");
}

// An update names thousands of rows at once (every item it starts): no turn refreshes more than
// kRowsPerTurn of the rows that stand, the rows shown come first, and the others follow in the
// next turns until every row shows its item.
TEST_F(ListViewTest, ThousandsOfRowsNamedAtOnceAreRefreshedOverTurnsTheShownRowsFirst) {
    // Showing the view at 300 pixels high decides which rows count as shown and are refreshed
    // first.
    view->resize(800, 300);
    view->show();
    std::vector<ItemPos> items;
    for (int i = 0; i < 3000; ++i) {
        auto item = std::make_unique<CWPapier>();
        item->m_strName = "Item " + std::to_string(10000 + i);
        items.push_back(doc->AddItem(std::move(item)));
    }
    view->flush();
    ASSERT_EQ(view->model().rowCount(), 3002);
    for (const ItemPos pos : items) {
        doc->GetItem(pos)->AddQuotation(CKurs(OleDate(2024, 5, 17, 18, 0, 0), 7.25), false);
        view->OnUpdate(nullptr, pos);
    }
    std::size_t changedRows = 0;
    // Connected after the OnUpdate calls, so only the flushes below are counted, each changed
    // range adding its row count.
    QObject::connect(&view->model(), &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex& from, const QModelIndex& to) { changedRows += to.row() - from.row() + 1; });
    const auto shown = [&](ItemPos pos) { return !view->cellText(pos, LIST_COLUMN_CLOSE).isEmpty(); };

    view->flush();
    EXPECT_GT(changedRows, 0u);
    EXPECT_LE(changedRows, CWPapierLView::kRowsPerTurn);
    EXPECT_TRUE(view->flushPending());
    // The rate and stock items got no quotation, so their close stays empty; when row 0 holds one
    // of them, row 2 is checked instead.
    const ItemPos top = view->model().itemAt(0) == ratePos || view->model().itemAt(0) == stockPos
                            ? view->model().itemAt(2)
                            : view->model().itemAt(0);
    EXPECT_TRUE(shown(top)) << "the rows shown come first";
    // Capped at ten turns so a refresh that never ends fails the test instead of looping.
    for (int turn = 0; turn < 10 && view->flushPending(); ++turn) {
        changedRows = 0;
        view->flush();
        EXPECT_LE(changedRows, CWPapierLView::kRowsPerTurn);
    }
    EXPECT_FALSE(view->flushPending());
    EXPECT_EQ(std::count_if(items.begin(), items.end(), shown), 3000);
}

TEST_F(ListViewTest, AFoundQuotationGoesToTheItemAndEndsItsDownload) {
    // The item is marked as downloading so the report can be seen ending it.
    doc->SetDownloadInProgress(stockPos);
    auto r = finalReport(stockPos, DOWNLOAD_FINISHED);
    r->m_pKurs = quotation(50.5);
    view->OnDownloadStatus(std::move(r));
    EXPECT_FALSE(doc->IsDownloadInProgress(stockPos));
    ASSERT_EQ(stock->GetQuotationCount(), 1);
    EXPECT_DOUBLE_EQ(stock->GetQuotationAt(0)->m_dClose, 50.5);
    view->flush();
    EXPECT_EQ(view->cellText(stockPos, LIST_COLUMN_CLOSE), "50.50");
    EXPECT_TRUE(boxes->texts().empty());
}

TEST_F(ListViewTest, FailedDownloadsOnlyEndTheItemsDownload) {
    // Each failing status must clear the flag, add no quotation and show no box.
    for (const int status :
         {DOWNLOAD_NOT_FOUND, DOWNLOAD_INVALID_VALUE, DOWNLOAD_TEXT_NOT_FOUND, DOWNLOAD_ERROR, DOWNLOAD_ABORTED}) {
        SCOPED_TRACE(status);
        doc->SetDownloadInProgress(stockPos);
        view->OnDownloadStatus(finalReport(stockPos, status));
        EXPECT_FALSE(doc->IsDownloadInProgress(stockPos));
    }
    EXPECT_EQ(stock->GetQuotationCount(), 0);
    EXPECT_TRUE(boxes->texts().empty());
}

TEST_F(ListViewTest, ReportsThatAreNotFinalChangeNothing) {
    doc->SetDownloadInProgress(stockPos);
    // None of these reports is final, and a null report is ignored as well, so the flag stays set
    // and nothing is added.
    for (const int status : {int(DOWNLOAD_INITIALIZED), int(DOWNLOAD_AWAITING), 14}) {
        auto r = finalReport(stockPos, status);
        r->m_pKurs = quotation(1.0);
        view->OnDownloadStatus(std::move(r));
    }
    view->OnDownloadStatus(nullptr);
    EXPECT_TRUE(doc->IsDownloadInProgress(stockPos));
    EXPECT_EQ(stock->GetQuotationCount(), 0);
}

TEST_F(ListViewTest, TestResultsAreShownAndNeverChangeTheDocument) {
    stock->m_bConvertCurrency = true;
    stock->m_pCurrencyItem = rate;
    doc->SetDownloadInProgress(stockPos);

    // Without an exchange-rate quotation the factor is 0.
    auto r = finalReport(stockPos, DOWNLOAD_FINISHED, 1);
    r->m_pKurs = quotation(50.0);
    view->OnDownloadStatus(std::move(r));
    // With the rate now quoted at 0.92, the next box shows 50 x 0.92 = 46.0000.
    rate->AddQuotation(CKurs(OleDate(2024, 5, 16, 18, 0, 0), 0.92), false);
    r = finalReport(stockPos, DOWNLOAD_FINISHED, 1);
    r->m_pKurs = quotation(50.0);
    view->OnDownloadStatus(std::move(r));
    view->OnDownloadStatus(finalReport(stockPos, DOWNLOAD_NOT_FOUND, 1));
    view->OnDownloadStatus(finalReport(stockPos, DOWNLOAD_ERROR, 1));
    // Without conversion, the box shows the plain value and no currency factor.
    stock->m_bConvertCurrency = false;
    r = finalReport(stockPos, DOWNLOAD_FINISHED, 1);
    r->m_pKurs = quotation(50.0);
    view->OnDownloadStatus(std::move(r));

    const std::string when = "05/17/24 18:00:00"; // the user's short date and time (the C locale's)
    const auto texts = boxes->texts();
    ASSERT_EQ(texts.size(), 5u);
    EXPECT_EQ(texts[0], "Quotation for 'Northwind':\nValue: 50.0000 x (Currency: 0.0000) = 0.0000\nDate/Time: " + when);
    EXPECT_EQ(texts[1],
              "Quotation for 'Northwind':\nValue: 50.0000 x (Currency: 0.9200) = 46.0000\nDate/Time: " + when);
    EXPECT_EQ(texts[2], "Quotation for 'Northwind' not found!\nPrice: n/a");
    EXPECT_EQ(texts[3], "Download error:\nItem: Northwind\nURL: http://quotes.example/nwc\nconnection reset");
    EXPECT_EQ(texts[4], "Quotation for 'Northwind':\nValue: 50.0000\nDate/Time: " + when);
    // Reports with job id 1 are only shown: the download stays in progress and the item gets no
    // quotation.
    EXPECT_TRUE(doc->IsDownloadInProgress(stockPos));
    EXPECT_EQ(stock->GetQuotationCount(), 0);
}

TEST_F(ListViewTest, ExportModeWritesBesideThePortfolioWithoutAsking) {
    // In export mode the file is named after the portfolio with the csv extension and written
    // without a dialog.
    host.options.m_bExportMode = true;
    stock->AddQuotation(CKurs(OleDate(2024, 5, 17, 18, 0, 0), 50.5), false);
    doc->SetPathName(path("mine.cvr"));
    EXPECT_TRUE(view->ExportQuotations());
    EXPECT_TRUE(dialogs->asked().empty());
    const std::string csv = testsupport::readFile(path("mine.csv"));
    EXPECT_NE(csv.find("#Symbol; Date; Time; Close; Open; Low; High; Volume"), std::string::npos);
    // The close of 50.5 is written with four decimals, after the symbol, the ISO date and the
    // time.
    EXPECT_NE(csv.find("NWC; 2024-05-17; 18:00; 50.5000"), std::string::npos);
}

TEST_F(ListViewTest, OutsideTheExportModeTheUserChoosesTheFile) {
    doc->SetPathName(path("mine.cvr"));
    // No file is queued in the fake dialog, so it cancels: nothing is written and the call returns
    // false.
    EXPECT_FALSE(view->ExportQuotations()); // cancelled
    ASSERT_EQ(dialogs->asked().size(), 1u);
    EXPECT_TRUE(dialogs->asked()[0].save);
    EXPECT_EQ(dialogs->asked()[0].request.initial, path("mine.csv"));
    EXPECT_EQ(dialogs->asked()[0].request.defaultExtension, "csv");
    EXPECT_FALSE(std::filesystem::exists(path("mine.csv")));

    // Once a file is queued, the same call writes there instead of the proposed name.
    dialogs->choose({path("chosen.csv")});
    EXPECT_TRUE(view->ExportQuotations());
    EXPECT_TRUE(std::filesystem::exists(path("chosen.csv")));
}

} // namespace
