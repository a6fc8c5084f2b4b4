// Rows whose texts read another item's values: a user-defined value whose x or y is another item
// follows that item's new quotation (its text and its sort key), whatever the value read; and the
// investment history's row follows its newest value when the status bar's total replaces it. The
// order is then the one a full sort by the document's pairwise comparison gives.

#include "retrieval/download.h"
#include "support/FakeServices.h"
#include "views/ListViewDocFixture.h"
#include "views/wpapierlview.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using testsupport::ListViewDocTest;

class ListViewReadersTest : public ListViewDocTest {
protected:
    void TearDown() override {
        view.reset();
        services.reset();
        ListViewDocTest::TearDown();
    }
    void show(int sortColumn) {
        services = std::make_unique<testsupport::FakeServices>(path("settings.conf"));
        view = testsupport::showListView(*doc, *services, host.listView, sortColumn, false);
    }
    // The events of the refresh run, and those they caused.
    void settle() {
        for (int round = 0; round < 5; ++round)
            QApplication::processEvents();
    }
    // The text of the item's row in `column` as a row made anew shows it.
    std::string freshText(ItemPos pos, int column) const {
        return buildListRow(*doc->GetItem(pos), listRowContext(view->options(), now))
            .texts[static_cast<std::size_t>(column)];
    }
    std::vector<ItemPos> fullSort() const {
        return testsupport::pairwiseOrder(*doc, view->model().items(), view->m_nSortColumn, view->m_bSortReverse);
    }
    void formula(ItemPos pos, const char* text, ItemPos x, int kindX, ItemPos y, int kindY) {
        CWPapier& it = item(pos);
        it.m_strFormula = text;
        it.m_pFormulaItemX = &item(x);
        it.m_nFormulaValueX = kindX;
        it.m_pFormulaItemY = &item(y);
        it.m_nFormulaValueY = kindY;
    }

    std::unique_ptr<testsupport::FakeServices> services;
    std::unique_ptr<CWPapierLView> view;
};

// A new quotation of Alpha (a download result) changes the value of every item that reads it,
// by each kind of value, as x or as y; the rows read it, and column 12 sorts by the new values.
TEST_F(ListViewReadersTest, RowsReadingAnItemFollowItsNewQuotation) {
    const OleDate yearStart(2024, 1, 2, 12, 0, 0);
    const OleDate monday(2024, 5, 13, 18, 0, 0);
    const struct {
        const char* formula;
        int kindX;
        int kindY;
        bool readsY; // Alpha is y (x is the item itself); else Alpha is x
        const char* what;
    } cases[] = {
        {"x/4", 0, 0, false, "x: the newest close"},
        {"x/10", 1, 0, false, "x: the investment volume"},
        {"x/100", 3, 0, false, "x: the change of the year"},
        {"y/4", 0, 0, true, "y: the newest close"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        doc->OnNewDocument();
        const ItemPos alpha = addItem("Alpha", {{yearStart, 60.0}, {monday, 229.4}});
        buy(alpha, 2.0, 50.0);
        const ItemPos beta = addItem("Beta", {{monday, 1.0}});
        const ItemPos zeta = addItem("Zeta", {{monday, 26.06}});
        formula(zeta, "x", zeta, 0, zeta, 0);
        formula(beta, c.formula, c.readsY ? beta : alpha, c.kindX, c.readsY ? alpha : beta, c.kindY);
        show(LIST_COLUMN_USER_VALUE);
        ASSERT_LT(view->rowOf(zeta), view->rowOf(beta)) << "Beta's value starts above Zeta's";

        doc->SetDownloadInProgress(alpha);
        auto result = std::make_unique<DownloadStatus>();
        result->m_posItem = alpha;
        result->m_nStatus = DOWNLOAD_FINISHED;
        result->m_pKurs = std::make_unique<CKurs>(OleDate(2024, 5, 15, 9, 30, 0), 71.835);
        view->OnDownloadStatus(std::move(result));
        settle();

        EXPECT_EQ(view->cellText(beta, LIST_COLUMN_USER_VALUE).toStdString(), freshText(beta, LIST_COLUMN_USER_VALUE));
        EXPECT_EQ(view->model().items(), fullSort());
        view->OnColumnClick(LIST_COLUMN_NAME);
        view->OnColumnClick(LIST_COLUMN_USER_VALUE);
        EXPECT_EQ(view->model().items(), fullSort());
        EXPECT_LT(view->rowOf(beta), view->rowOf(zeta)) << "Beta's value is now below Zeta's";
        view.reset();
    }
}

// A row follows the item its formula reads now: after Beta's x moved from Alpha to Zeta, a
// quotation of Zeta refreshes Beta's row, and one of Alpha no longer needs to.
TEST_F(ListViewReadersTest, RowsFollowTheItemTheyReadNow) {
    const OleDate monday(2024, 5, 13, 18, 0, 0);
    const ItemPos alpha = addItem("Alpha", {{monday, 40.0}});
    const ItemPos zeta = addItem("Zeta", {{monday, 8.0}});
    const ItemPos beta = addItem("Beta", {{monday, 1.0}});
    formula(beta, "x/4", alpha, 0, beta, 0);
    show(LIST_COLUMN_USER_VALUE);
    EXPECT_EQ(view->cellText(beta, LIST_COLUMN_USER_VALUE).toStdString(), "10.00");

    ItemProperties p;
    p.m_strName = "Beta";
    p.m_strFormula = "x/4";
    p.m_pFormulaItemX = &item(zeta);
    p.m_pFormulaItemY = &item(beta);
    ASSERT_TRUE(doc->SetItemProperties(beta, p));
    settle();
    EXPECT_EQ(view->cellText(beta, LIST_COLUMN_USER_VALUE).toStdString(), "2.00");

    doc->AddQuotationToItem(zeta, CKurs(OleDate(2024, 5, 15, 9, 0, 0), 20.0), false, true);
    settle();
    EXPECT_EQ(view->cellText(beta, LIST_COLUMN_USER_VALUE).toStdString(), "5.00");
    doc->AddQuotationToItem(alpha, CKurs(OleDate(2024, 5, 15, 9, 0, 0), 100.0), false, true);
    settle();
    EXPECT_EQ(view->cellText(beta, LIST_COLUMN_USER_VALUE).toStdString(), "5.00");
    EXPECT_EQ(view->model().items(), fullSort());
}

// Pasted copies of held items raise the total; the status bar's refresh replaces the history's
// newest value with it (within five minutes of it). The history's row, and a row reading the
// history's value, then show the new value and sort by it.
TEST_F(ListViewReadersTest, TheHistoryRowFollowsItsNewestValueReplacedByTheTotal) {
    const OleDate monday(2024, 5, 13, 18, 0, 0);
    const OleDate tuesday(2024, 5, 14, 18, 0, 0);
    const ItemPos alpha = addItem("Alpha", {{monday, 20.0}, {tuesday, 22.0}});
    const ItemPos reader = addItem("Reader", {{tuesday, 1.0}});
    doc->AddTransaction(alpha, CTransaction(CTransaction::kBuy, monday, 10.0, 20.0, 0.0, 0, false, monday, ""));
    formula(reader, "x", historyPos, 0, reader, 0);
    for (const int column : {LIST_COLUMN_LAST_DAY, LIST_COLUMN_LAST, LIST_COLUMN_USER_VALUE}) {
        SCOPED_TRACE(column);
        show(column);
        CKurs before;
        ASSERT_TRUE(item(historyPos).GetLastQuotation(before));

        view->SelectItem(alpha);
        view->OnEditCopy();
        view->OnEditPaste();
        settle();

        CKurs after;
        ASSERT_TRUE(item(historyPos).GetLastQuotation(after));
        ASSERT_NE(after.m_dClose, before.m_dClose);
        ASSERT_EQ(after.m_dtDate.m_dt, before.m_dtDate.m_dt) << "the newest value replaced";
        for (const ItemPos pos : {historyPos, reader})
            for (const int shown : {LIST_COLUMN_CLOSE, LIST_COLUMN_LAST_DAY, LIST_COLUMN_LAST, LIST_COLUMN_USER_VALUE})
                EXPECT_EQ(view->cellText(pos, shown).toStdString(), freshText(pos, shown))
                    << item(pos).m_strName << ", column " << shown;
        EXPECT_EQ(view->model().items(), fullSort());
        view.reset();
    }
}

} // namespace
