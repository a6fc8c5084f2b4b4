// The list view as a widget: its columns from the stored settings, rows and icons in the model,
// the painted colours, sorting by header clicks, the selection's texts and the chart's hint, its
// commands, and one sort for a burst of results.

#include "framework/ItemTableModel.h"
#include "log/Log.h"
#include "platform/Settings.h"
#include "support/FakeServices.h"
#include "support/LogCapture.h"
#include "support/Renderings.h"
#include "views/ListViewDocFixture.h"
#include "views/wpapierlview.h"

#include <gtest/gtest.h>

#include <functional>

#include <QApplication>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QDialog>
#include <QHeaderView>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using testsupport::ListViewDocTest;

// Counts the notices the view sends the other views (the chart follows the selection so).
struct NoticeCounter : DocumentObserver {
    // Counts a notice only when it comes from the watched view with hint 0; notices with any other
    // sender or a non-zero hint, such as an item's number, are ignored.
    void OnUpdate(DocumentObserver* sender, std::int64_t hint) override {
        if (sender == watched && hint == 0)
            ++count;
    }
    // Set by show() to the view under test, so the count refers to that view's own notices.
    DocumentObserver* watched = nullptr;
    int count = 0;
};

// Each test writes its settings first, then calls show() to build the view, which reads those
// settings during its initial update. TearDown detaches the counter before destroying the view,
// and destroys the view before the services it was given.
class ListViewWidgetTest : public ListViewDocTest {
protected:
    void SetUp() override {
        ListViewDocTest::SetUp();
        // The settings file lives in the fixture's directory, so each test starts from its own
        // file.
        services = std::make_unique<testsupport::FakeServices>(path("settings.conf"));
    }
    void TearDown() override {
        // The counter is only registered once show() has run, so it is only removed in that case.
        if (view && doc)
            doc->RemoveView(counter);
        view.reset();
        services.reset();
        ListViewDocTest::TearDown();
    }
    // Services and document are attached before OnInitialUpdate, and the callbacks are set before
    // it, so the first texts are captured. The counter is added last, after the flush, so notices
    // sent while the view is set up are not counted.
    void show() {
        view = std::make_unique<CWPapierLView>();
        view->setServices(services->bundle());
        view->attachDocument(doc.get());
        view->onSelectionSumText = [this](const std::string& text) { selectionTexts.push_back(text); };
        view->onInvestmentSumText = [this](const std::string& text) { totalTexts.push_back(text); };
        // A fixed size gives every run the same geometry for clicks and pixel checks.
        view->resize(1250, 260);
        view->show();
        view->OnInitialUpdate();
        view->flush();
        counter.watched = view.get();
        doc->AddView(counter);
    }
    ListViewExHeader& header() { return view->GetHeaderCtrl(); }
    // Item names in the model's current row order, which is the order sorting changes.
    std::vector<std::string> names() {
        std::vector<std::string> out;
        for (const ItemPos pos : view->model().items())
            out.push_back(item(pos).m_strName);
        return out;
    }
    // Clicks the middle of the column's section in viewport coordinates, so the right section is
    // hit even after columns are moved or resized.
    void clickHeader(int column) {
        const int x = header().sectionViewportPosition(column) + header().sectionSize(column) / 2;
        // Apart enough not to make a double click.
        QTest::mouseClick(header().viewport(), Qt::LeftButton, {}, QPoint(x, header().height() / 2),
                          QApplication::doubleClickInterval() + 50);
    }
    // Clicks the centre of the item's cell in column 0; modifiers allow Shift or Ctrl clicks.
    void clickRow(ItemPos pos, Qt::KeyboardModifiers modifiers = {}) {
        const QRect r = view->GetListCtrl().visualRect(view->model().index(view->rowOf(pos), 0));
        QTest::mouseClick(view->GetListCtrl().viewport(), Qt::LeftButton, modifiers, r.center(),
                          QApplication::doubleClickInterval() + 50);
        QCoreApplication::processEvents(); // the selection check runs once the click is through
    }
    // Asks the view's update handler for the command's check and enabled marks without running the
    // command.
    CmdUI state(CommandId id) {
        CmdUI ui(id);
        view->runUpdateHandler(ui);
        return ui;
    }

    std::unique_ptr<testsupport::FakeServices> services;
    std::unique_ptr<CWPapierLView> view;
    NoticeCounter counter;
    std::vector<std::string> selectionTexts;
    std::vector<std::string> totalTexts;
};

TEST_F(ListViewWidgetTest, ColumnsFollowTheStoredWidthsAndOrder) {
    struct Case {
        const char* widths;
        const char* order;
        std::vector<int> expectedWidths; // 0: hidden
        int firstVisual;
    };
    // The standard widths per column, used where the stored widths give none.
    const std::vector<int> standard{254, 75, 121, 83, 67, 70, 50, 129, 143, 113, 78, 75, 75};
    // Case 2 gives only five widths, so columns 5 to 12 keep their standard widths, and its order
    // puts column 12 first. Case 3 hides the column stored as "abc" and the ones stored as 0, and
    // its order "0,0,0" leaves column 0 first.
    const Case cases[] = {
        {"", "", standard, 0},
        {"10,20,30,40,50", "12,0,1,2,3,4,5,6,7,8,9,10,11", {10, 20, 30, 40, 50, 70, 50, 129, 143, 113, 78, 75, 75}, 12},
        {"abc,0,130,87,75,82,127,0,153,71,94,100,75",
         "0,0,0",
         {0, 0, 130, 87, 75, 82, 127, 0, 153, 71, 94, 100, 75},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.widths);
        // Written before show() so the new view reads them.
        services->settings->writeString(kListViewSection, "ColumnsXWidth", c.widths);
        services->settings->writeString(kListViewSection, "ColumnsXOrder", c.order);
        show();
        ASSERT_EQ(view->model().columnCount(), kListColumnCount);
        for (int column = 0; column < kListColumnCount; ++column) {
            SCOPED_TRACE(column);
            const int width = c.expectedWidths[static_cast<std::size_t>(column)];
            // An expected width of 0 means hidden; the size of a hidden section is not checked.
            EXPECT_EQ(header().isSectionHidden(column), width == 0);
            if (width > 0) {
                EXPECT_EQ(header().sectionSize(column), width);
            }
        }
        // logicalIndex(0) is the column shown first, which the stored order decides.
        EXPECT_EQ(header().logicalIndex(0), c.firstVisual);
        // Each case tears down its view in the same order as TearDown, so the next show() builds a
        // fresh view from the next settings.
        doc->RemoveView(counter);
        view.reset();
    }
}

TEST_F(ListViewWidgetTest, CaptionsAndAlignmentOfTheHeader) {
    show();
    const char* captions[] = {"Item",       "Category",      "Last Update",       "Last/Close",    "Low",
                              "High",       "+- Last Day",   "+- Last",           "+- Time Frame", "# Units Invested",
                              "Investment", "+- Investment", "User-defined Value"};
    for (int column = 0; column < kListColumnCount; ++column) {
        EXPECT_EQ(view->model().headerData(column, Qt::Horizontal).toString(), captions[column]);
        const int alignment = view->model().headerData(column, Qt::Horizontal, Qt::TextAlignmentRole).toInt();
        // Only columns 11 and 12 carry right alignment in the header.
        EXPECT_EQ((alignment & Qt::AlignRight) != 0, column >= 11) << column;
    }
}

TEST_F(ListViewWidgetTest, ShowHideAndTimeFrameCommandsAndTheirMarks) {
    show();
    // "+- Last" is hidden at first; showing it again uses its standard width.
    EXPECT_EQ(state(ID_COLUMN_LAST).check(), 0);
    // Showing the hidden column gives it the width 129, the standard width of column 7.
    view->runCommand(ID_COLUMN_LAST);
    EXPECT_FALSE(header().isSectionHidden(LIST_COLUMN_LAST));
    EXPECT_EQ(header().sectionSize(LIST_COLUMN_LAST), 129);
    EXPECT_EQ(state(ID_COLUMN_LAST).check(), 1);
    // Running the command twice hides the column and shows it again, back at its standard width of
    // 75.
    view->runCommand(ID_COLUMN_USER_VALUE);
    view->runCommand(ID_COLUMN_USER_VALUE);
    EXPECT_EQ(header().sectionSize(LIST_COLUMN_USER_VALUE), 75);

    // "2 Years" twice: the second hides column 8; "1 Year" shows it again at its standard width.
    const unsigned twoYears = 32920, oneYear = 32919;
    // The first choice of a time frame sets its days and checks its command.
    view->runCommand(twoYears);
    EXPECT_EQ(view->options().m_nTimeFrameDays, 730);
    EXPECT_EQ(state(twoYears).check(), 1);
    // Choosing the checked time frame again hides the time-frame column and clears the check.
    view->runCommand(twoYears);
    EXPECT_TRUE(header().isSectionHidden(LIST_COLUMN_TIME_FRAME));
    EXPECT_EQ(state(twoYears).check(), 0);
    // Another time frame shows the column again at its standard width of 143 and sets 365 days.
    view->runCommand(oneYear);
    EXPECT_FALSE(header().isSectionHidden(LIST_COLUMN_TIME_FRAME));
    EXPECT_EQ(header().sectionSize(LIST_COLUMN_TIME_FRAME), 143);
    EXPECT_EQ(view->options().m_nTimeFrameDays, 365);
    // The rebuild is only queued here; it would run at the next flush.
    EXPECT_TRUE(view->flushPending()); // the rows are rebuilt for the new time frame

    // Saved as the header shows them, with the user's drag.
    header().moveSection(header().visualIndex(LIST_COLUMN_HIGH), 0);
    // Widths are saved in logical column order with 0 for hidden columns, so column 1 is 0 while
    // columns 7 and 8 are now 129 and 143. The order lists the logical columns by visual position:
    // column 5, dragged to the front, comes first and the rest keep their relative order.
    view->SaveSettings();
    EXPECT_EQ(services->settings->readString(kListViewSection, "ColumnsXWidth"),
              "245,0,130,87,75,82,127,129,143,71,94,100,75");
    EXPECT_EQ(services->settings->readString(kListViewSection, "ColumnsXOrder"), "5,0,1,2,3,4,6,7,8,9,10,11,12");
    EXPECT_EQ(services->settings->readInt(kListViewSection, "TimeFrameDays", 0), 365);
}

TEST_F(ListViewWidgetTest, RowsShowEveryItemWithItsIcon) {
    const ItemPos risen =
        addItem("Risen", {{OleDate(2024, 5, 14, 18, 0, 0), 10.0}, {OleDate(2024, 5, 15, 9, 0, 0), 11.0}});
    const ItemPos fallen =
        addItem("Fallen", {{OleDate(2024, 5, 14, 18, 0, 0), 10.0}, {OleDate(2024, 5, 15, 9, 0, 0), 9.0}});
    const ItemPos bare = addItem("Bare", {});
    show();
    // Every item has a row, including the cash account and the history.
    ASSERT_EQ(view->model().rowCount(), doc->GetItemCount());
    struct Case {
        ItemPos pos;
        const char* close;
        int icon;
    };
    // Risen and fallen are decided by the last close against the one before (11 vs 10, 9 vs 10).
    // An item without quotations shows no close and the unchanged icon; the cash account shows no
    // close and its own icon.
    for (const Case& c : {Case{risen, "11.00", ICON_RISEN}, Case{fallen, "9.00", ICON_FALLEN},
                          Case{bare, "", ICON_UNCHANGED}, Case{cashPos, "", ICON_CASH_ACCOUNT}}) {
        SCOPED_TRACE(item(c.pos).m_strName);
        EXPECT_EQ(view->cellText(c.pos, LIST_COLUMN_NAME).toStdString(), item(c.pos).m_strName);
        EXPECT_EQ(view->cellText(c.pos, LIST_COLUMN_CLOSE).toStdString(), c.close);
        EXPECT_EQ(view->rowIcon(c.pos), c.icon);
    }
    EXPECT_EQ(view->cellText(risen, LIST_COLUMN_LAST_UPDATE), "09:00"); // today: the time alone
    // A quotation arriving for one item refreshes its row at the flush.
    item(bare).AddQuotation(CKurs(OleDate(2024, 5, 15, 9, 30, 0), 5.25), false);
    // The row is refreshed with the item as the hint, but only once flush() runs.
    doc->UpdateAllViews(nullptr, bare);
    view->flush();
    EXPECT_EQ(view->cellText(bare, LIST_COLUMN_CLOSE), "5.25");
}

// Pixels in `rect` of `image` whose colour is near `colour` (text is drawn with smoothed edges).
int pixelsOf(const QImage& image, const QRect& rect, QRgb colour) {
    // A pixel counts when the sum of its red, green and blue differences is at most 40. For
    // example, (10,125,5) against green (0,120,0) gives 10+5+5 = 20, so it counts. The tolerance
    // admits the smoothed edges of text.
    int count = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (std::abs(qRed(p) - qRed(colour)) + std::abs(qGreen(p) - qGreen(colour)) +
                    std::abs(qBlue(p) - qBlue(colour)) <=
                40)
                ++count;
        }
    return count;
}

// Dark pixels (text) in `rect`.
int inkOf(const QImage& image, const QRect& rect) {
    // Any pixel whose grey value is below 100 counts as ink.
    int count = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            if (qGray(image.pixel(x, y)) < 100)
                ++count;
    return count;
}

TEST_F(ListViewWidgetTest, StatusColoursBoldHistoryAndGreySpecialRowsArePainted) {
    const ItemPos risen =
        addItem("Risen", {{OleDate(2024, 5, 14, 18, 0, 0), 10.0}, {OleDate(2024, 5, 15, 9, 0, 0), 11.0}});
    const ItemPos fallen =
        addItem("Fallen", {{OleDate(2024, 5, 14, 18, 0, 0), 10.0}, {OleDate(2024, 5, 15, 9, 0, 0), 9.0}});
    // An ordinary item of the history's name, to compare the bold name with.
    const ItemPos twin = addItem(item(historyPos).m_strName, {});
    // Same name and colour as the history, so only the font weight can differ between the two name
    // cells.
    item(twin).m_crColor = item(historyPos).m_crColor;
    show();
    view->DeselectAll(); // a selected row shows its text in the highlight's colours
    // Lets the pending paint events run before the viewport is grabbed.
    QTest::qWait(20);
    // RGB32 makes pixel() return plain RGB values for the colour checks.
    const QImage image = view->GetListCtrl().viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // Saved for inspection only; nothing below is checked against it.
    testsupport::saveRendering(view->grab(), "colours");
    // Each cell is clipped to the image, so the pixel loops never read outside it.
    const auto cell = [&](ItemPos pos, int column) {
        return view->GetListCtrl().visualRect(view->model().index(view->rowOf(pos), column)).intersected(image.rect());
    };
    const QRgb green = qRgb(0, 120, 0), red = qRgb(180, 0, 0), grey = qRgb(220, 220, 220);
    EXPECT_GT(pixelsOf(image, cell(risen, LIST_COLUMN_CLOSE), green), 5);
    // Not a single red pixel is allowed in a risen close.
    EXPECT_EQ(pixelsOf(image, cell(risen, LIST_COLUMN_CLOSE), red), 0);
    EXPECT_GT(pixelsOf(image, cell(fallen, LIST_COLUMN_LAST_DAY), red), 5);
    EXPECT_GT(pixelsOf(image, cell(fallen, LIST_COLUMN_CLOSE), red), 5);
    // The history and the cash account lie on grey, an ordinary row does not.
    for (const ItemPos pos : {historyPos, cashPos})
        EXPECT_GT(pixelsOf(image, cell(pos, LIST_COLUMN_HIGH), grey), cell(pos, LIST_COLUMN_HIGH).width() * 5);
    // An ordinary row's background must contain no pixel near the grey.
    EXPECT_EQ(pixelsOf(image, cell(risen, LIST_COLUMN_HIGH), grey), 0);
    // The history's name is bold: more ink than the same name in an ordinary row.
    EXPECT_GT(inkOf(image, cell(historyPos, LIST_COLUMN_NAME)), inkOf(image, cell(twin, LIST_COLUMN_NAME)) * 11 / 10);
}

// Only the single-letter names, A, B and C, are compared, which leaves out the cash account and
// the history. Their closes are 2, 3 and 1 and their lows 2, 0.5 and 1.
TEST_F(ListViewWidgetTest, HeaderClicksSortAscendingThenFlip) {
    // Column 4 sorts by the lowest close of the history.
    addItem("B", {{OleDate(2024, 5, 14, 9, 0, 0), 0.5}, {OleDate(2024, 5, 15, 9, 0, 0), 3.0}});
    addItem("C", {{OleDate(2024, 5, 15, 9, 0, 0), 1.0}});
    addItem("A", {{OleDate(2024, 5, 15, 9, 0, 0), 2.0}});
    // Starts sorted by name, ascending, so the first order is A, B, C.
    services->settings->writeInt(kListViewSection, "SortColumn", 0);
    services->settings->writeInt(kListViewSection, "SortReverse", 0);
    show();
    const auto securities = [&] {
        std::vector<std::string> out;
        for (const std::string& name : names())
            if (name.size() == 1)
                out.push_back(name);
        return out;
    };
    EXPECT_EQ(securities(), (std::vector<std::string>{"A", "B", "C"}));
    // A new column sorts ascending: C (1.0), A (2.0), B (3.0).
    clickHeader(LIST_COLUMN_CLOSE);
    EXPECT_EQ(securities(), (std::vector<std::string>{"C", "A", "B"}));
    EXPECT_FALSE(view->m_bSortReverse);
    // Clicking the sorted column again reverses the order.
    clickHeader(LIST_COLUMN_CLOSE);
    EXPECT_TRUE(view->m_bSortReverse);
    EXPECT_EQ(securities(), (std::vector<std::string>{"B", "A", "C"}));
    // A third click on the same column restores the ascending order.
    clickHeader(LIST_COLUMN_CLOSE);
    EXPECT_EQ(securities(), (std::vector<std::string>{"C", "A", "B"}));
    // By low: B (0.5), C (1.0), A (2.0), ascending again because the column changed.
    clickHeader(LIST_COLUMN_LOW);
    EXPECT_EQ(securities(), (std::vector<std::string>{"B", "C", "A"}));
    EXPECT_EQ(view->m_nSortColumn, LIST_COLUMN_LOW);
    EXPECT_FALSE(view->m_bSortReverse);
    EXPECT_EQ(header().sortSection(), LIST_COLUMN_LOW);
}

TEST_F(ListViewWidgetTest, SelectionTextsAndTheChartFollowOnlyRealChanges) {
    const ItemPos held = addItem("Held", {{OleDate(2024, 5, 15, 9, 0, 0), 20.0}});
    // 10 units bought and a close of 20 give the selection value of 200 = 10 × 20.
    buy(held, 10, 15.0);
    const ItemPos plain = addItem("Plain", {{OleDate(2024, 5, 15, 9, 0, 0), 5.0}});
    show();
    // Drops the text and the notices left over from the initial update.
    selectionTexts.clear();
    counter.count = 0;

    clickRow(held);
    ASSERT_EQ(view->selection().m_SelectedItems, std::vector<ItemPos>{held});
    ASSERT_EQ(selectionTexts.size(), 1u);
    // rfind with position 0 only matches at the start, so this checks that the text begins with
    // the given part.
    EXPECT_EQ(selectionTexts.back().rfind("Current selection's investment volume: 200.00", 0), 0u);
    EXPECT_EQ(counter.count, 1);

    // The focused, selected row clicked again: nothing changes, nothing is told.
    clickRow(held);
    EXPECT_EQ(selectionTexts.size(), 1u);
    EXPECT_EQ(counter.count, 1);

    // An item without units reads "Ready". Deselecting gives an empty text. The three notices come
    // from held, plain and the deselection.
    clickRow(plain);
    EXPECT_EQ(selectionTexts.back(), "Ready");
    view->DeselectAll();
    EXPECT_EQ(selectionTexts.back(), "");
    EXPECT_TRUE(view->IsSelectionEmpty());
    EXPECT_EQ(counter.count, 3);

    // Several selected with the cash account: the chart gets the securities alone.
    view->SelectAllItems(true);
    // The chart's items exclude the cash account, even though the selection holds every item.
    const std::vector<ItemPos> chart = view->GetChartItemsCopy();
    EXPECT_EQ(std::count(chart.begin(), chart.end(), cashPos), 0);
    EXPECT_EQ(view->selection().m_SelectedItems.size(), static_cast<std::size_t>(doc->GetItemCount()));
}

// The selection's text tells the selection's value now and its share of the total now: a new
// quotation or transaction under a selection that stays makes it anew, once, and only when it reads
// differently.
TEST_F(ListViewWidgetTest, TheSelectionTextFollowsTheValuesAndTheTotalUnderIt) {
    // Held and Other each hold 10 units at 20, or 200 apiece. That makes 400 in total, and held's
    // share 50%.
    const OleDate may15(2024, 5, 15, 9, 0, 0);
    const ItemPos held = addItem("Held", {{OleDate(2024, 5, 14, 9, 0, 0), 20.0}});
    const ItemPos other = addItem("Other", {{OleDate(2024, 5, 14, 9, 0, 0), 20.0}});
    const ItemPos plain = addItem("Plain", {{OleDate(2024, 5, 14, 9, 0, 0), 5.0}});
    doc->AddTransaction(held, CTransaction(CTransaction::kBuy, OleDate(2024, 5, 1, 12, 0, 0), 10, 15.0, 0.0, 0, false,
                                           OleDate(2024, 5, 1, 12, 0, 0), ""));
    doc->AddTransaction(other, CTransaction(CTransaction::kBuy, OleDate(2024, 5, 1, 12, 0, 0), 10, 15.0, 0.0, 0, false,
                                            OleDate(2024, 5, 1, 12, 0, 0), ""));
    std::vector<std::string> refreshed;
    show();
    // Set after show(), so it only records texts made anew, apart from the selectionTexts that
    // selection changes produce.
    view->onSelectionSumRefreshed = [&](const std::string& text) { refreshed.push_back(text); };
    clickRow(held);
    ASSERT_EQ(selectionTexts.back(), "Current selection's investment volume: 200.00 (50.00% of total investment)");
    const std::size_t selectionChanges = selectionTexts.size();

    struct Step {
        const char* what;
        std::function<void()> change;
        const char* text; // nullptr: the text reads as before and is not made anew
    };
    // Other at 60 gives 600 of 800, so 200 is 25%. Held at 40 gives 400 of 1000, or 40%. Ten more
    // units make 20 × 40 = 800 of 1400, or 57.14%. Plain holds no units, so neither value changes.
    const Step steps[] = {
        {"the total grows by another item's close",
         [&] { doc->AddQuotationToItem(other, CKurs(may15, 60.0), false, true); },
         "Current selection's investment volume: 200.00 (25.00% of total investment)"},
        {"the selected item's close", [&] { doc->AddQuotationToItem(held, CKurs(may15, 40.0), false, true); },
         "Current selection's investment volume: 400.00 (40.00% of total investment)"},
        {"a new transaction of the selected item",
         [&] {
             doc->AddTransaction(held, CTransaction(CTransaction::kBuy, OleDate(2024, 5, 15, 8, 0, 0), 10, 40.0, 0.0, 0,
                                                    false, OleDate(2024, 5, 15, 8, 0, 0), ""));
         },
         "Current selection's investment volume: 800.00 (57.14% of total investment)"},
        {"an item without units changes neither",
         [&] { doc->AddQuotationToItem(plain, CKurs(may15, 6.0), false, true); }, nullptr},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const std::size_t before = refreshed.size();
        step.change();
        // Any new text appears only once the view has flushed.
        view->flush();
        if (!step.text) {
            EXPECT_EQ(refreshed.size(), before);
            continue;
        }
        // Exactly one new text per change that alters the text.
        ASSERT_EQ(refreshed.size(), before + 1);
        EXPECT_EQ(refreshed.back(), step.text);
    }
    EXPECT_EQ(selectionTexts.size(), selectionChanges); // the selection itself never changed

    // Without a selection there is no text to make anew.
    view->DeselectAll();
    EXPECT_EQ(selectionTexts.back(), "");
    const std::size_t before = refreshed.size();
    // With nothing selected, a new quotation under the former selection makes no new text.
    doc->AddQuotationToItem(held, CKurs(OleDate(2024, 5, 15, 9, 30, 0), 50.0), false, true);
    view->flush();
    EXPECT_EQ(refreshed.size(), before);
}

TEST_F(ListViewWidgetTest, UpdateCommandsWithoutSelectionSayWhy) {
    show();
    view->DeselectAll();
    EXPECT_FALSE(state(ID_UPDATE_QUOTATION).enabled());
    // Each command, run without a selection, shows one message box; they appear in this order.
    view->OnUpdateQuotation();
    view->OnUpdateQuotationOn();
    EXPECT_EQ(services->boxes->texts(), (std::vector<std::string>{"No items!", "No items selected!"}));
    // Neither command went on to open a dialog.
    EXPECT_TRUE(services->modal->ran().empty());
    // Refresh needs no selection.
    EXPECT_TRUE(state(ID_REFRESH).enabled());
}

TEST_F(ListViewWidgetTest, UpdateForDateIsPresetToTheLastWorkingDayEvening) {
    const ItemPos stock = addItem("Stock", {{OleDate(2024, 5, 15, 9, 0, 0), 20.0}});
    show();
    view->SelectItem(stock);
    ASSERT_TRUE(state(ID_UPDATE_QUOTATION_ON).enabled());
    struct Case {
        OleDate now;
        QDate preset;
    };
    // The preset is the working day before now; from Saturday, Sunday or Monday it goes back to
    // Friday.
    const Case cases[] = {
        {OleDate(2024, 5, 20, 10, 0, 0), QDate(2024, 5, 17)}, // Monday: Friday
        {OleDate(2024, 5, 18, 10, 0, 0), QDate(2024, 5, 17)}, // Saturday: Friday
        {OleDate(2024, 5, 19, 10, 0, 0), QDate(2024, 5, 17)}, // Sunday: Friday
        {OleDate(2024, 5, 15, 10, 0, 0), QDate(2024, 5, 14)}, // Wednesday: Tuesday
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.now.Format("%A"));
        // The fake clock decides what "now" is for the preset.
        clock.set(testsupport::timePointOf(c.now));
        QDate date;
        QTime time;
        // Reads the dialog's preset date and time, then rejects it, so nothing is updated.
        services->modal->on("dlg_3212", [&](QDialog& dialog) {
            date = dialog.findChild<QDateEdit*>("idc_1012")->date();
            time = dialog.findChild<QDateTimeEdit*>("idc_1184")->time();
            dialog.reject();
        });
        view->runCommand(ID_UPDATE_QUOTATION_ON);
        EXPECT_EQ(date, c.preset);
        EXPECT_EQ(time, QTime(20, 0, 0));
    }
    // Every registered dialog step was used, so the dialog opened for each case.
    EXPECT_EQ(services->modal->unusedSteps(), 0u);
}

TEST_F(ListViewWidgetTest, ABurstOfResultsIsSortedAndTotalledOnce) {
    std::vector<ItemPos> items;
    for (int i = 0; i < 20; ++i)
        items.push_back(addItem("Item " + std::to_string(i), {{OleDate(2024, 5, 14, 9, 0, 0), 1.0 + i}}));
    // Sorting by last update makes every new quotation a possible change of order.
    services->settings->writeInt(kListViewSection, "SortColumn", LIST_COLUMN_LAST_UPDATE);
    show();
    totalTexts.clear();
    // Started after show(), so only the burst's log lines are captured.
    testsupport::LogCapture log;
    for (std::size_t i = 0; i < items.size(); ++i) {
        // Each item's quotation is one minute later than the last, so the final item is the
        // newest.
        item(items[i]).AddQuotation(CKurs(OleDate(2024, 5, 15, 9, static_cast<int>(i), 0), 2.0), false);
        doc->UpdateAllViews(nullptr, items[i]);
    }
    // The queued work runs here, once, for all twenty notices.
    QCoreApplication::processEvents();
    const auto messages = log.messages();
    EXPECT_EQ(std::count(messages.begin(), messages.end(), "Sorting ListView items..."), 1);
    EXPECT_EQ(totalTexts.size(), 1u);
    // Sorted by the time of the last update, newest first.
    EXPECT_EQ(view->model().itemAt(0), items.back());
}

TEST_F(ListViewWidgetTest, ShiftF10OpensTheMenuAtTheListsCorner) {
    show();
    // A menu that opens is closed again, whatever window is active.
    QTimer closer;
    // Closes any open popup every 20 ms, so a menu that is opened gives control back to the test.
    QObject::connect(&closer, &QTimer::timeout, [] {
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
    });
    closer.start(20);
    view->GetListCtrl().setFocus();
    // Shift+F10 places the menu at point (5,5) of the list, which lies in the header, so the
    // column menu opens.
    QTest::keyClick(&view->GetListCtrl(), Qt::Key_F10, Qt::ShiftModifier);
    EXPECT_EQ(view->lastContextMenu(), IDR_COLUMN_MENU); // the corner lies in the header
    EXPECT_EQ(view->lastContextMenuPoint(), view->GetListCtrl().mapToGlobal(QPoint(5, 5)));
    // Below the header: the item menu.
    const QRect row = view->GetListCtrl().visualRect(view->model().index(0, 0));
    // A point inside the first row is below the header, so the item menu opens.
    view->OnContextMenu(view->GetListCtrl().viewport()->mapToGlobal(row.center()));
    EXPECT_EQ(view->lastContextMenu(), IDR_ITEM_MENU);
}

} // namespace
