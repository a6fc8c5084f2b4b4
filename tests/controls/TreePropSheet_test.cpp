/*
 * Tests the options sheet built on CTreePropSheetEx through the TestSheet and SheetTest helpers:
 * Ctrl+Tab and Ctrl+PageUp/PageDown page cycling, editing shortcuts inside page fields, the fixed
 * size, Tab order, enabling and disabling pages, right-click modes and tab icons. Most tests get a
 * sheet from shownSheet, which hands the first N captions and the tabbedOptions shape to the
 * fixture's shown helper. The shape is given as a function run on the sheet, not set on the shown
 * sheet, because once the window exists the mode, resizing and tree-width setters return false and
 * change nothing.
 */
#include "SheetTestKit.h"
#include "controls/TreePropSheetTreeCtrl.h"
#include "support/Renderings.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFormLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QSizeGrip>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using TreePropSheet::CTreePropSheetEx;

namespace {

using sheettest::menuAfterRightClick;
using sheettest::TestSheet;

// firstCaptions takes a prefix of this list, so no test may ask for more than three pages.
const std::vector<QString> kCaptions = {"General", "Connection", "Advanced"};

// The options sheet's shape: tabs, not resizable.
void tabbedOptions(TestSheet& sheet) {
    // A false first flag gives tabs rather than the page tree; tree mode elsewhere passes true,
    // true, false.
    sheet.SetTreeViewMode(false, false, false);
    sheet.SetIsResizable(false);
}

// Precondition: pages is at most three, or the end iterator runs past kCaptions; firstCaptions(2)
// gives General and Connection.
std::vector<QString> firstCaptions(int pages) {
    return std::vector<QString>(kCaptions.begin(), kCaptions.begin() + pages);
}

// The square is one solid colour, so the tab test can read any pixel of the scaled-down icon and
// expect that colour.
QIcon squareIcon(QColor colour) {
    QPixmap pixmap(32, 32);
    pixmap.fill(colour);
    return QIcon(pixmap);
}

class TreePropSheetTest : public sheettest::SheetTest {
protected:
    std::unique_ptr<TestSheet> shownSheet(int pages) { return shown(firstCaptions(pages), tabbedOptions); }
};

// Starting on the last page, the steps trace the wrap: Ctrl+Tab goes 2 to 0, Ctrl+Shift+Backtab
// goes 0 back to 2, PageDown 2 to 0 to 1, PageUp 1 to 0 to 2, and Shift+PageDown 2 to 1; every
// step after that must leave page 1 active.
TEST_F(TreePropSheetTest, CtrlTabAndCtrlPageKeysCycleThroughThePagesWrappingRound) {
    auto sheet = shownSheet(3);
    ASSERT_TRUE(sheet->SetActivePage(2));
    struct Step {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int page;
    };
    const Step steps[] = {
        {Qt::Key_Tab, Qt::ControlModifier, 0},
        {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, 2},
        {Qt::Key_PageDown, Qt::ControlModifier, 0},
        {Qt::Key_PageDown, Qt::ControlModifier, 1},
        {Qt::Key_PageUp, Qt::ControlModifier, 0},
        {Qt::Key_PageUp, Qt::ControlModifier, 2},
        // Shift turns Ctrl+PageDown back, as in every sheet.
        {Qt::Key_PageDown, Qt::ControlModifier | Qt::ShiftModifier, 1},
        // With Alt or Meta besides Ctrl the keys are not the sheet's (a window manager's, say).
        {Qt::Key_Tab, Qt::ControlModifier | Qt::AltModifier, 1},
        {Qt::Key_Tab, Qt::ControlModifier | Qt::MetaModifier, 1},
        {Qt::Key_PageDown, Qt::ControlModifier | Qt::AltModifier, 1},
        {Qt::Key_PageUp, Qt::ControlModifier | Qt::MetaModifier, 1},
        {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier, 1},
    };
    for (const Step& step : steps) {
        // Keys go to the active page's field, so the sheet must catch them while a child control
        // has focus.
        QWidget* focus = sheet->page(sheet->GetActiveIndex()).field();
        QTest::keyClick(focus, step.key, step.modifiers);
        EXPECT_EQ(sheet->GetActiveIndex(), step.page);
        // Both the sheet's index and the tab control's own index are checked, so the shown tab has
        // to follow the active page.
        EXPECT_EQ(sheet->GetTabControl()->currentIndex(), step.page);
    }
    // A page that refuses to be left keeps the keys from moving on.
    sheet->page(2).refuseLeave = true;
    QTest::keyClick(sheet->page(2).field(), Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(sheet->GetActiveIndex(), 2);
}

// Each shortcut must reach the line edit, and the check at the end of the loop proves the sheet
// did not take the key to switch pages.
TEST_F(TreePropSheetTest, EditingKeysStillWorkInThePagesFields) {
    auto sheet = shownSheet(2);
    QLineEdit* field = sheet->page(0).field();
    field->setFocus();
    struct Case {
        const char* what;
        Qt::Key key;
        std::function<void()> before;
        std::function<void()> check;
    };
    // The system clipboard is shared, so Ctrl+C clears it first and Ctrl+V fills it first, and a
    // result left over from an earlier case cannot pass the check.
    QClipboard* clipboard = QGuiApplication::clipboard();
    const Case cases[] = {
        {"Ctrl+A", Qt::Key_A, [&] { field->setText("Northwind"); },
         [&] { EXPECT_EQ(field->selectedText(), "Northwind"); }},
        {"Ctrl+C", Qt::Key_C,
         [&] {
             field->setText("Northwind");
             field->selectAll();
             clipboard->clear();
         },
         [&] { EXPECT_EQ(clipboard->text(), "Northwind"); }},
        {"Ctrl+X", Qt::Key_X,
         [&] {
             field->setText("Contoso");
             field->selectAll();
         },
         [&] {
             EXPECT_EQ(clipboard->text(), "Contoso");
             EXPECT_EQ(field->text(), "");
         }},
        {"Ctrl+V", Qt::Key_V,
         [&] {
             field->clear();
             clipboard->setText("Fabrikam");
         },
         [&] { EXPECT_EQ(field->text(), "Fabrikam"); }},
        {"Ctrl+Z", Qt::Key_Z,
         [&] {
             // setText resets the line edit's undo history, so Ctrl+Z only takes back the typed X
             // and leaves "first".
             field->setText("first");
             QTest::keyClick(field, Qt::Key_X);
         },
         [&] { EXPECT_EQ(field->text(), "first"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.before();
        QTest::keyClick(field, c.key, Qt::ControlModifier);
        c.check();
        EXPECT_EQ(sheet->GetActiveIndex(), 0);
    }
}

// Which named controls exist and the fixed size are checked on a shown sheet, since the shape is
// final only once the window exists.
TEST_F(TreePropSheetTest, TheOptionsSheetHasNoHelpButtonAndKeepsItsSize) {
    auto sheet = shownSheet(3);
    EXPECT_EQ(sheet->findChild<QWidget*>("idc_9"), nullptr);
    ASSERT_NE(sheet->findChild<QWidget*>("idc_1"), nullptr);
    ASSERT_NE(sheet->findChild<QWidget*>("idc_12321"), nullptr);
    EXPECT_FALSE(sheet->IsResizable());
    // Equal minimum and maximum sizes pin the window, which is why the larger resize just below
    // leaves the size unchanged.
    EXPECT_EQ(sheet->minimumSize(), sheet->maximumSize());
    EXPECT_EQ(sheet->findChild<QSizeGrip*>(), nullptr);
    const QSize size = sheet->size();
    sheet->resize(size + QSize(100, 50));
    EXPECT_EQ(sheet->size(), size);

    // F1 belongs to the active page.
    QTest::keyClick(sheet->page(0).field(), Qt::Key_F1);
    // The page counts its own help requests, so F1 must be passed to the active page and not
    // handled by the sheet.
    EXPECT_EQ(sheet->page(0).helpRequests, 1);

    // Mode, resizing and tree width are fixed once the window exists.
    EXPECT_FALSE(sheet->SetTreeViewMode(true, true, true));
    EXPECT_FALSE(sheet->IsTreeViewMode());
    EXPECT_FALSE(sheet->SetIsResizable(true));
    EXPECT_FALSE(sheet->SetTreePaneWidth(200));
    // This sheet is never shaped, so it shows whether tree width can be set before and after show;
    // a negative width is refused either way.
    CTreePropSheetEx resizable(1, "Resizable", fakes->bundle());
    EXPECT_TRUE(resizable.SetTreePaneWidth(180));
    EXPECT_FALSE(resizable.SetTreePaneWidth(-1));
    resizable.show();
    // Unlike the shaped sheet above, which refuses 200 after show, this sheet accepts the width
    // after it is shown.
    EXPECT_TRUE(resizable.SetTreePaneWidth(200)); // a resizable sheet still takes the width
    EXPECT_EQ(resizable.GetTreePaneWidth(), 200);
}

// Tab goes from the page list to the active page's controls, then to OK and Cancel (Apply, while
// disabled, is passed over) and round to the page list; Shift+Tab the other way. So also on a page
// built on its first activation, and in tree mode from the page tree.
TEST_F(TreePropSheetTest, TabGoesFromThePageListToThePageThenToTheButtons) {
    // The tree-mode shape, run once per loop pass in place of tabbedOptions.
    const auto treeMode = [](TestSheet& sheet) {
        sheet.SetTreeViewMode(true, true, false);
        sheet.SetIsResizable(false);
    };
    for (const bool tree : {false, true}) {
        SCOPED_TRACE(tree ? "tree mode" : "tabs");
        // Wrapping the lambda in std::function gives both branches of the conditional a single
        // type.
        auto sheet = shown(kCaptions, tree ? std::function<void(TestSheet&)>(treeMode) : tabbedOptions);
        // In tabs the tab bar takes focus as the page list, in tree mode the tree control does.
        QWidget* list = tree ? static_cast<QWidget*>(sheet->GetPageTreeControl()) : sheet->GetTabControl()->tabBar();
        QWidget* ok = sheet->findChild<QWidget*>("idc_1");
        QWidget* cancel = sheet->findChild<QWidget*>("idc_2");
        ASSERT_TRUE(list && ok && cancel);
        for (const int page : {0, 2}) {
            SCOPED_TRACE(page);
            ASSERT_TRUE(sheet->SetActivePage(page));
            // The ring starts and ends on the page list, so the last forward step checks the wrap
            // from Cancel back to the list.
            const std::vector<QWidget*> ring = {list, sheet->page(page).field(), ok, cancel, list};
            list->setFocus();
            for (std::size_t i = 1; i < ring.size(); ++i) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                EXPECT_EQ(QApplication::focusWidget(), ring[i]) << "Tab " << i;
            }
            // The loop starts at i = 4 and tests before each decrement, so from the list it
            // expects Cancel, OK, the field and the list again, that is ring[3] down to ring[0].
            for (std::size_t i = ring.size() - 1; i-- > 0;) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
                EXPECT_EQ(QApplication::focusWidget(), ring[i]) << "Shift+Tab to " << i;
            }
        }
    }
}

// Disabling the active page moves on to the next enabled page; when no other page is enabled, the
// call still returns true but the page stays enabled and shown.
TEST_F(TreePropSheetTest, DisablingTheActivePageShowsTheNextEnabledPage) {
    auto two = shownSheet(2);
    sheettest::FieldPage& first = two->page(0);
    EXPECT_TRUE(two->EnablePage(&first, false));
    EXPECT_EQ(two->GetActiveIndex(), 1);
    EXPECT_FALSE(first.isEnabled());
    EXPECT_FALSE(two->IsPageEnabled(&first));
    // The only other page is disabled: the active page stays enabled and shown.
    EXPECT_TRUE(two->EnablePage(&two->page(1), false));
    EXPECT_EQ(two->GetActiveIndex(), 1);
    EXPECT_TRUE(two->IsPageEnabled(&two->page(1)));
    EXPECT_TRUE(two->EnablePage(&first, true));
    EXPECT_TRUE(first.isEnabled());

    auto one = shownSheet(1);
    EXPECT_TRUE(one->EnablePage(&one->page(0), false));
    EXPECT_EQ(one->GetActiveIndex(), 0);
    EXPECT_TRUE(one->page(0).isEnabled());

    // Only the sheet's own pages, and no entry outlives its page.
    EXPECT_FALSE(one->EnablePage(&two->page(0), false));
    EXPECT_EQ(one->enabledEntries(), 1u);
    auto three = shownSheet(3);
    three->EnablePage(&three->page(1), false);
    three->EnablePage(&three->page(2), false);
    EXPECT_EQ(three->enabledEntries(), 2u);
    // Both RemovePage and the fixture's dropPage must drop the page's entry, so two entries become
    // none and one page is left.
    three->RemovePage(&three->page(1));
    three->dropPage(2);
    EXPECT_EQ(three->enabledEntries(), 0u);
    EXPECT_EQ(three->GetPageCount(), 1);
}

TEST_F(TreePropSheetTest, ARightClickOnTheSheetOpensNoMenuButControlsKeepTheirs) {
    auto sheet = shownSheet(2);
    sheet->setWhatsThis("Program options"); // what the dialog's own menu would offer
    // A point just inside the sheet's bottom-left corner, clicked to test the sheet's own
    // right-click handling.
    const QPoint corner(5, sheet->height() - 5);
    EXPECT_FALSE(menuAfterRightClick(sheet.get(), corner)); // mode 1, the default
    EXPECT_TRUE(menuAfterRightClick(sheet->page(0).field(), QPoint(5, 5)));
    sheet->SetRightClickMode(2);
    EXPECT_FALSE(menuAfterRightClick(sheet.get(), corner));
    sheet->SetRightClickMode(0);
    EXPECT_TRUE(menuAfterRightClick(sheet.get(), corner)); // the dialog's own handling
}

// A page that never sets an icon only leaves its own tab bare, but a page given a null QIcon makes
// the sheet drop every tab's icon.
TEST_F(TreePropSheetTest, TabsShowEveryPageIconOrNone) {
    {
        TestSheet sheet(fakes->bundle(), firstCaptions(3), tabbedOptions);
        sheet.page(0).SetIcon(squareIcon(Qt::darkGreen));
        sheet.page(1).SetIcon(squareIcon(Qt::darkBlue));
        sheet.show();
        QTabWidget* tabs = sheet.GetTabControl();
        EXPECT_EQ(tabs->iconSize(), QSize(16, 16));
        // The 32-pixel square is drawn at 16 by 16, and its centre pixel (8, 8) must keep the
        // page's colour.
        EXPECT_EQ(tabs->tabIcon(0).pixmap(16, 16).toImage().pixelColor(8, 8), QColor(Qt::darkGreen));
        EXPECT_FALSE(tabs->tabIcon(1).isNull());
        EXPECT_TRUE(tabs->tabIcon(2).isNull()); // a page without icon
        testsupport::saveRendering(sheet, "with-icons");
    }
    TestSheet sheet(fakes->bundle(), firstCaptions(2), tabbedOptions);
    sheet.page(0).SetIcon(squareIcon(Qt::darkGreen));
    sheet.page(1).SetIcon(QIcon()); // an icon that cannot be used
    sheet.show();
    EXPECT_TRUE(sheet.GetTabControl()->tabIcon(0).isNull());
    EXPECT_TRUE(sheet.GetTabControl()->tabIcon(1).isNull());
}

} // namespace
