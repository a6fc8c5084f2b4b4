/*
 * Turns a property sheet's tab row into a page tree beside a framed page area, and adds a
 * resizable variant with a splitter between tree and frame. Setup setters work only before the
 * window exists. OnInitDialog then hides the tab widget, moves the other controls aside and
 * creates the frame and tree. RefillPageTree mirrors the pages as m_pageTree items whose indices
 * match positions in m_treeItems. Selection runs through the treeSelChanging callback and the
 * currentItemChanged signal, and m_nTreeUpdateLock mutes both while the code moves the selection
 * itself. An application-wide event filter handles page cycling, tree arrows, F1 and keeping the
 * page on the frame.
 */
#include "controls/TreePropSheet.h"

#include "controls/PropPageFrame.h"
#include "controls/ResizableSheetHook.h"
#include "controls/TreePropSheetSplitter.h"
#include "controls/TreePropSheetTreeCtrl.h"
#include "controls/WinGdi.h"
#include "framework/PropertyPage.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QTabBar>
#include <QTabWidget>

#include <algorithm>
#include <vector>

namespace TreePropSheet {

namespace {

// Control ids for the frame, tree, caption probe and splitter; the tree's and probe's ids appear
// only in their object names, formatted as "idc_<id>".
constexpr unsigned kPageFrameId = 0xFFFF;
constexpr unsigned kPageTreeId = 32494;
constexpr unsigned kCaptionProbeId = 4660;
constexpr unsigned kSplitterId = 0xE900;
constexpr int kItemIndexRole = Qt::UserRole + 1; // the item's place in the page tree

} // namespace

CTreePropSheetBase::CTreePropSheetBase(unsigned resourceId, const QString& caption, Services services, QWidget* parent,
                                       int selectPage)
    : PropertySheet(resourceId, caption, std::move(services), parent, selectPage) {}

// The filter is application-wide, so it must be removed or events would keep reaching a destroyed
// sheet; the tree's callback captures this, so it is cleared as well.
CTreePropSheetBase::~CTreePropSheetBase() {
    qApp->removeEventFilter(this);
    if (m_pTree) {
        m_pTree->disconnect(this);
        m_pTree->setSelChanging(nullptr);
    }
}

// Like the other setters here, this succeeds only before the window exists; afterwards it returns
// false and leaves the value as it was.
bool CTreePropSheetBase::SetJumpOverEmptyItems(bool jump) {
    if (windowCreated())
        return false;
    m_bJumpOverEmptyItems = jump;
    return true;
}

bool CTreePropSheetBase::SetExpandAllItems(bool expand) {
    if (windowCreated())
        return false;
    m_bExpandAllItems = expand;
    return true;
}

// A printf-like substitution: each %s becomes text and %% becomes %, while any other character,
// including a lone trailing % or "%d", is copied as is. Example: "No page for %s (100%%)" with
// "Colors" gives "No page for Colors (100%)".
QString CTreePropSheetBase::BuildNoPageMessage(const QString& format, const QString& text) const {
    QString out;
    out.reserve(format.size() + text.size());
    for (qsizetype i = 0; i < format.size(); ++i) {
        if (format[i] == QLatin1Char('%') && i + 1 < format.size()) {
            if (format[i + 1] == QLatin1Char('s')) {
                out += text;
                ++i;
                continue;
            }
            if (format[i + 1] == QLatin1Char('%')) {
                out += QLatin1Char('%');
                ++i;
                continue;
            }
        }
        out += format[i];
    }
    return out;
}

bool CTreePropSheetBase::SetTreeViewMode(bool treeMode, bool pageCaption, bool treeImages) {
    if (windowCreated())
        return false;
    m_bUseTree = treeMode;
    // Caption and image flags are taken only when tree mode is switched on; turning it off keeps
    // their earlier values.
    if (treeMode) {
        m_bFrameCaption = pageCaption;
        m_bTreeIcons = treeImages;
    }
    return true;
}

bool CTreePropSheetBase::SetTreePaneWidth(int width) {
    if (windowCreated())
        return false;
    m_nTreePaneWidth = width;
    return true;
}

bool CTreePropSheetBase::OnInitDialog() {
    const bool result = PropertySheet::OnInitDialog();
    // Tab icons go in first so RefillPageTree can copy them into the tree; wizards and sheets
    // without a tab widget never get tree mode.
    if (!IsWizard() && GetTabControl())
        installTabIcons();
    if (m_bUseTree && !IsWizard() && GetTabControl())
        buildTreeMode();
    // The keys of page cycling and help reach the sheet before any of its controls.
    qApp->installEventFilter(this);
    return result;
}

// --- tree mode ---

std::unique_ptr<CTreePropSheetTreeCtrl> CTreePropSheetBase::MakeTreeControl() {
    return std::make_unique<CTreePropSheetTreeCtrl>();
}

std::unique_ptr<CPropPageFrame> CTreePropSheetBase::MakePageFrame() {
    return std::make_unique<CPropPageFrameEx>();
}

void CTreePropSheetBase::buildTreeMode() {
    QTabWidget* tab = GetTabControl();
    const QRect tabRect = tab->geometry();
    // pageRect is used as the page's place inside tabRect; their differences become the frame
    // margins below.
    const QRect pageRect = AdjustTabRect(false, tabRect);
    tab->hide();
    tab->setEnabled(false);

    // The caption bar is as high as a tab.
    int captionHeight = 0;
    {
        // A throwaway one-tab bar measures the tab height and is destroyed at the end of this
        // block.
        QTabBar probe(this);
        probe.setObjectName(QStringLiteral("idc_%1").arg(kCaptionProbeId));
        probe.addTab(QString());
        captionHeight = probe.tabRect(0).height();
    }
    // Without captions the frame takes the tab row's place: everything below moves up by it.
    const int up = m_bFrameCaption ? 0 : captionHeight;
    const int right = m_nTreePaneWidth;
    // Every direct child except the pages moves right by the tree pane's width and up by the
    // caption height when captions are off; pages are skipped because placeActivePage positions
    // them from the frame.
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        bool isPage = false;
        for (int i = 0; i < GetPageCount() && !isPage; ++i)
            isPage = GetPage(i) == child;
        if (!isPage) // the pages follow the frame
            child->move(child->pos() + QPoint(right, -up));
    }

    QRect frameRect = tabRect.translated(right, 0);
    // The frame keeps the tab widget's rectangle, shifted right and shortened by the removed tab
    // row, never below zero height.
    frameRect.setHeight(std::max(0, tabRect.height() - up));
    m_ownedFrame = MakePageFrame();
    m_pPageArea = m_ownedFrame.get();
    m_pPageArea->CreateFrameWnd(frameRect, this, kPageFrameId);
    m_pPageArea->SetCaptionBarHeight(captionHeight);
    m_pPageArea->SetCaptionVisible(m_bFrameCaption);
    // The page lies in the frame as it lay in the tab widget, below the caption when there is one.
    const int top = pageRect.top() - tabRect.top();
    // Example: tab top 10 and page top 40 give top 30. With a 22-pixel caption the top margin is
    // max(30, 23) = 30; without captions up is 22 and the margin is max(0, 8) = 8.
    m_frameMargins = QMargins(pageRect.left() - tabRect.left(),
                              m_bFrameCaption ? std::max(top, captionHeight + 1) : std::max(0, top - up),
                              tabRect.right() - pageRect.right(), tabRect.bottom() - pageRect.bottom());
    // The window widens by the tree pane and shrinks by the tab row that went away.
    fitWindow(size() + QSize(right, -up));

    m_ownedTree = MakeTreeControl();
    m_pTree = m_ownedTree.get();
    m_pTree->setParent(this);
    m_pTree->setObjectName(QStringLiteral("idc_%1").arg(kPageTreeId));
    m_pTree->setWindowTitle(QStringLiteral("PageTree"));
    // The tree takes the tab widget's old top-left corner, is narrower than the pane by the gap to
    // the frame (clamped at 0) and is as tall as the frame.
    m_pTree->setGeometry(tabRect.left(), tabRect.top(), std::max(0, m_nTreePaneWidth - m_nTreeFrameGap),
                         frameRect.height());
    m_rcTreeAtCreation = m_pTree->geometry();
    if (m_bTreeIcons)
        m_pTree->setIconSize(QSize(16, 16));
    // The callback's result decides whether the tree may take the item, and currentItemChanged
    // then refreshes the frame for the item taken.
    m_pTree->setSelChanging([this](QTreeWidgetItem* item) { return treeSelChanging(item); });
    connect(m_pTree, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current, QTreeWidgetItem*) { treeSelChanged(current); });
    m_pTree->show();
    // Tab goes from the tree to the page's controls, then to the buttons.
    orderTabChain();

    // Repaints stay off while the tree is rebuilt and expanded, so it is drawn once at the end.
    m_pTree->setUpdatesEnabled(false);
    RefillPageTree();
    if (m_bExpandAllItems)
        m_pTree->expandAll();
    m_pTree->setUpdatesEnabled(true);
    placeActivePage();
    // The frame was made after the page: the page goes back on top of it.
    if (PropertyPage* page = GetActivePage())
        page->raise();
}

// In tree mode the tree stands where the list of pages would otherwise be.
QWidget* CTreePropSheetBase::pageListWidget() const {
    return m_pTree ? static_cast<QWidget*>(m_pTree) : PropertySheet::pageListWidget();
}

// The page area is the frame minus m_frameMargins, clamped to a non-negative size. Example: a
// 200x100 frame with margins 4,30,4,4 gives 192x66, offset by (4,30).
QRect CTreePropSheetBase::pageArea() const {
    if (!m_pPageArea)
        return PropertySheet::pageArea();
    const QRect frame = m_pPageArea->GetFrameWnd()->geometry();
    const QRect inner = frame.marginsRemoved(m_frameMargins);
    return QRect(inner.topLeft(), QSize(std::max(0, inner.width()), std::max(0, inner.height())));
}

// The stored index counts only if m_treeItems still holds this very item there, so items without
// the index or left from an earlier fill give kNone.
int CTreePropSheetBase::treeIndexOf(const QTreeWidgetItem* item) const {
    if (!item)
        return PageTree::kNone;
    bool ok = false;
    const int index = item->data(0, kItemIndexRole).toInt(&ok);
    return ok && index >= 0 && index < static_cast<int>(m_treeItems.size()) &&
                   m_treeItems[static_cast<std::size_t>(index)] == item
               ? index
               : PageTree::kNone;
}

QTreeWidgetItem* CTreePropSheetBase::treeItemOfPage(int page) const {
    const int item = m_pageTree.itemOfPage(page);
    // Gives nullptr when m_pageTree has no item for the page, for example when no page is active.
    return item == PageTree::kNone ? nullptr : m_treeItems[static_cast<std::size_t>(item)];
}

bool CTreePropSheetBase::itemQualifies(int treeItem) const {
    const int page = m_pageTree.page(treeItem);
    // An item has a page only if its page index is set and GetPage returns a page; the enabled
    // flag is checked only then, and ItemQualifies applies the two sheet rules to both facts.
    const bool hasPage = page != PageTree::kNone && GetPage(page);
    return ItemQualifies(hasPage, hasPage && IsPageEnabled(GetPage(page)),
                         QualifyingRules{m_bBlockDisabledPages, m_bJumpOverEmptyItems});
}

void CTreePropSheetBase::RefillPageTree() {
    if (!m_pTree)
        return;
    // The lock keeps the clearing and rebuilding from switching pages through the selection hooks;
    // the active item is selected only after the lock drops.
    ++m_nTreeUpdateLock;
    m_pTree->DeleteAllItems();
    m_pageTree.clear();
    m_treeItems.clear();

    // The tree's icons: the tabs' icons (all or none), then the fallback icons.
    QTabWidget* tab = GetTabControl();
    // tabImage maps each page to its icon's index in m_TreeIcons, or -1. Example: with icons on
    // pages 0 and 2 of three, tabImage is {0,-1,1}; two fallback icons then sit at 2 (noPageImage)
    // and 3 (noTabImage).
    std::vector<int> tabImage(static_cast<std::size_t>(GetPageCount()), -1);
    int noPageImage = -1;
    int noTabImage = -1;
    if (m_bTreeIcons) {
        m_TreeIcons.clear();
        for (int i = 0; tab && i < GetPageCount() && i < tab->count(); ++i)
            if (!tab->tabIcon(i).isNull()) {
                tabImage[static_cast<std::size_t>(i)] = static_cast<int>(m_TreeIcons.size());
                m_TreeIcons.push_back(tab->tabIcon(i));
            }
        if (m_FallbackIcons.size() >= 2) {
            m_TreeIcons.push_back(m_FallbackIcons[0]);
            m_TreeIcons.push_back(m_FallbackIcons[1]);
            noPageImage = static_cast<int>(m_TreeIcons.size()) - 2;
            noTabImage = static_cast<int>(m_TreeIcons.size()) - 1;
        }
    }
    // A negative index gives a null icon, so without two fallback icons the items without a tab
    // icon get none.
    const auto iconAt = [this](int image) { return image >= 0 ? m_TreeIcons[image] : QIcon(); };

    for (int i = 0; i < GetPageCount(); ++i) {
        // The tab's text takes precedence and the page caption is used only when the tab widget
        // has no tab for the page. InsertPath may add several items, and the loop gives each new
        // one a widget item. Each item's parent is looked up in m_treeItems, so it must already
        // have one.
        const QString text = tab && i < tab->count() ? tab->tabText(i) : GetPage(i)->GetCaption();
        const int before = m_pageTree.count();
        const int item = m_pageTree.InsertPath(text, i);
        for (int k = before; k < m_pageTree.count(); ++k) {
            const int parent = m_pageTree.parent(k);
            auto* widgetItem = parent == PageTree::kNone
                                   ? new QTreeWidgetItem(m_pTree)
                                   : new QTreeWidgetItem(m_treeItems[static_cast<std::size_t>(parent)]);
            widgetItem->setText(0, m_pageTree.text(k));
            // -1 in UserRole marks an item without a page; UpdateItemTextColour reads this role,
            // and the page's own item is overwritten below.
            widgetItem->setData(0, Qt::UserRole, -1);
            widgetItem->setData(0, kItemIndexRole, k);
            if (m_bTreeIcons)
                widgetItem->setIcon(0, iconAt(noPageImage));
            m_treeItems.push_back(widgetItem);
        }
        QTreeWidgetItem* pageItem = m_treeItems[static_cast<std::size_t>(item)];
        pageItem->setData(0, Qt::UserRole, i);
        if (m_bTreeIcons) {
            const int image = tabImage[static_cast<std::size_t>(i)];
            pageItem->setIcon(0, iconAt(image >= 0 ? image : noTabImage));
        }
        // Disabled pages are greyed when they are inserted, so a refill keeps the enabled state
        // shown.
        if (!IsPageEnabled(GetPage(i)))
            m_pTree->EnableTreeItem(pageItem, GetSysColor(COLOR_GRAYTEXT));
    }
    --m_nTreeUpdateLock;
    selectActiveTreeItem();
}

void CTreePropSheetBase::expandTo(QTreeWidgetItem* item) {
    for (QTreeWidgetItem* p = item ? item->parent() : nullptr; p; p = p->parent())
        p->setExpanded(true);
}

void CTreePropSheetBase::selectActiveTreeItem() {
    if (!m_pTree)
        return;
    QTreeWidgetItem* item = treeItemOfPage(GetActiveIndex());
    // The lock keeps this programmatic selection from activating pages. The frame is refreshed
    // directly because treeSelChanged is muted by the same lock.
    ++m_nTreeUpdateLock;
    expandTo(item);
    m_pTree->setCurrentItem(item);
    --m_nTreeUpdateLock;
    updateFrame(m_pTree->currentItem());
}

void CTreePropSheetBase::UpdateItemTextColour(QTreeWidgetItem* item) {
    if (!m_pTree || !item)
        return;
    // Items without a page, or whose page index no longer resolves, keep their colour.
    const int page = item->data(0, Qt::UserRole).toInt();
    if (page < 0 || !GetPage(page))
        return;
    m_pTree->EnableTreeItem(item, IsPageEnabled(GetPage(page)) ? m_pTree->GetTextColor()
                                                               : GetSysColor(COLOR_GRAYTEXT));
}

// Used when the active page was hidden by selecting an item without a page. Choosing its item
// again asks OnSetActive before placing and showing it, and returns false if the page refuses.
bool CTreePropSheetBase::reshowActivePage() {
    PropertyPage* page = GetActivePage();
    if (!page)
        return false;
    if (page->isVisibleTo(this))
        return true;
    if (!page->OnSetActive())
        return false;
    placeActivePage();
    page->raise();
    page->show();
    return true;
}

// Returns true to let the tree take the item. Qualifying page items activate their page under the
// lock, so OnPageActivated does not reselect. Other page items, and empty items when jumping is
// on, redirect to the first qualifying item below and refuse. The nested setCurrentItem comes back
// through this callback for the target.
bool CTreePropSheetBase::treeSelChanging(QTreeWidgetItem* item) {
    if (m_nTreeUpdateLock)
        return true;
    const int index = treeIndexOf(item);
    if (index == PageTree::kNone)
        return true;
    const int page = m_pageTree.page(index);
    if (page != PageTree::kNone && itemQualifies(index)) {
        ++m_nTreeUpdateLock;
        const bool shown = page == GetActiveIndex() ? reshowActivePage() : SetActivePage(page);
        --m_nTreeUpdateLock;
        return shown;
    }
    if (page != PageTree::kNone || m_bJumpOverEmptyItems) {
        // Not this item: the first one below it that may be selected.
        const int target =
            m_pageTree.firstQualifyingBelow(index, [this](int candidate) { return itemQualifies(candidate); });
        if (target != PageTree::kNone) {
            QTreeWidgetItem* targetItem = m_treeItems[static_cast<std::size_t>(target)];
            expandTo(targetItem);
            m_pTree->setCurrentItem(targetItem);
        }
        return false;
    }
    // An item without page: the page lets go and makes room for the frame's message.
    if (PropertyPage* active = GetActivePage(); active && active->isVisibleTo(this)) {
        if (!active->OnKillActive())
            return false;
        active->hide();
    }
    return true;
}

void CTreePropSheetBase::treeSelChanged(QTreeWidgetItem* item) {
    // Selections made under the lock are followed by an explicit updateFrame from their caller
    // instead.
    if (m_nTreeUpdateLock)
        return;
    updateFrame(item);
}

void CTreePropSheetBase::updateFrame(QTreeWidgetItem* item) {
    if (!m_pPageArea || !item)
        return;
    PropertyPage* active = GetActivePage();
    const bool pageShown = active && active->isVisibleTo(this);
    // The message is set only when no page is visible, naming the selected item through
    // m_strNoPageMessage.
    if (!pageShown)
        m_pPageArea->SetMessageText(BuildNoPageMessage(m_strNoPageMessage, item->text(0)));
    if (m_pPageArea->GetCaptionVisible()) {
        QIcon icon;
        // With tree icons the caption uses the item's icon; otherwise it shows the active tab's
        // icon, but only while a page is visible.
        if (m_bTreeIcons)
            icon = item->icon(0);
        else if (pageShown && GetTabControl())
            icon = GetTabControl()->tabIcon(GetActiveIndex());
        m_pPageArea->SetCaptionContent(item->text(0), icon);
    }
}

void CTreePropSheetBase::OnPageActivated(int index) {
    PropertySheet::OnPageActivated(index);
    // Activations started from the tree hold the lock, so only activations from elsewhere move the
    // tree's selection.
    if (m_pTree && !m_nTreeUpdateLock)
        selectActiveTreeItem();
}

void CTreePropSheetBase::OnPageAdded(PropertyPage* page) {
    PropertySheet::OnPageAdded(page);
    if (m_pTree) {
        m_pTree->setUpdatesEnabled(false);
        RefillPageTree();
        m_pTree->setUpdatesEnabled(true);
    }
}

void CTreePropSheetBase::showAdjacentPage(bool forward) {
    if (!m_pTree) {
        // Without a tree, NextPageIndex wraps around the tab order.
        SetActivePage(NextPageIndex(GetActiveIndex(), forward));
        return;
    }
    // An item without page would only pass the selection on to the first item below it (which
    // takes an Up right back down): the walk goes to items with a page.
    const int from = treeIndexOf(m_pTree->currentItem());
    const int target = m_pageTree.findQualifying(from, forward, [this](int candidate) {
        return m_pageTree.page(candidate) != PageTree::kNone && itemQualifies(candidate);
    });
    // Nothing moves when no other page item lies that way; otherwise setting the current item goes
    // through treeSelChanging, which activates the page.
    if (target == PageTree::kNone || target == from)
        return;
    QTreeWidgetItem* item = m_treeItems[static_cast<std::size_t>(target)];
    expandTo(item);
    m_pTree->setCurrentItem(item);
}

// Reached only when items without pages are jumped over. Up and Down step between page items. Left
// collapses an expanded item, else selects the nearest ancestor with a page. Right expands a
// collapsed item, else descends through first children to the first one with a page. Every arrow
// key is consumed, even when nothing moves.
bool CTreePropSheetBase::treeArrowKey(int key) {
    QTreeWidgetItem* current = m_pTree->currentItem();
    const int index = treeIndexOf(current);
    const auto select = [this](int item) {
        QTreeWidgetItem* target = m_treeItems[static_cast<std::size_t>(item)];
        expandTo(target);
        m_pTree->setCurrentItem(target);
    };
    switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down:
        showAdjacentPage(key == Qt::Key_Down);
        return true;
    case Qt::Key_Left:
        if (current && current->childCount() > 0 && current->isExpanded()) {
            current->setExpanded(false);
            return true;
        }
        for (int p = index == PageTree::kNone ? PageTree::kNone : m_pageTree.parent(index); p != PageTree::kNone;
             p = m_pageTree.parent(p))
            if (m_pageTree.page(p) != PageTree::kNone) {
                select(p);
                break;
            }
        return true;
    case Qt::Key_Right:
        if (current && current->childCount() > 0 && !current->isExpanded()) {
            current->setExpanded(true);
            return true;
        }
        // The walk follows only first children, so a page on a later sibling is never reached this
        // way.
        for (int c = index; c != PageTree::kNone && !m_pageTree.children(c).empty();) {
            c = m_pageTree.children(c).front();
            if (m_pageTree.page(c) != PageTree::kNone) {
                select(c);
                break;
            }
        }
        return true;
    default:
        return false;
    }
}

void CTreePropSheetBase::installTabIcons() {
    constexpr int kIcon = 16;
    std::vector<QPixmap> icons(static_cast<std::size_t>(GetPageCount()));
    // Pages without HasIcon get an empty slot. Each usable icon is forced to 16x16 without keeping
    // its aspect ratio.
    for (int i = 0; i < GetPageCount(); ++i) {
        const PropertyPage* page = GetPage(i);
        if (!page->HasIcon())
            continue;
        QPixmap pixmap = page->GetIcon().pixmap(kIcon, kIcon);
        if (pixmap.isNull())
            return; // one icon that cannot be used: the tabs keep what they have
        if (pixmap.size() != QSize(kIcon, kIcon))
            pixmap = pixmap.scaled(kIcon, kIcon, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        icons[static_cast<std::size_t>(i)] = pixmap;
    }
    // Icons are set only after every page has been checked, so the tabs change all at once or not
    // at all.
    QTabWidget* tab = GetTabControl();
    tab->setIconSize(QSize(kIcon, kIcon));
    for (int i = 0; i < GetPageCount(); ++i)
        tab->setTabIcon(i, icons[static_cast<std::size_t>(i)].isNull() ? QIcon()
                                                                       : QIcon(icons[static_cast<std::size_t>(i)]));
    arrangeWindow(); // the tabs grew by their icons
}

int CTreePropSheetBase::NextPageIndex(int index, bool forward) const {
    // In tree mode the next page follows tree order, skipping items without a page or with the
    // same page. When none is found the index itself comes back, or -1 for a negative index.
    if (m_pTree) {
        // The tree's order: the next item with a page of its own.
        const int item = m_pageTree.findQualifying(m_pageTree.itemOfPage(index), forward, [this, index](int candidate) {
            const int page = m_pageTree.page(candidate);
            return page != PageTree::kNone && page != index;
        });
        return item == PageTree::kNone ? (index >= 0 ? index : -1) : m_pageTree.page(item);
    }
    const int count = GetPageCount();
    if (count == 0)
        return -1;
    if (index < 0 || index >= count)
        return forward ? 0 : count - 1;
    // Tab order wraps. Example with 4 pages: 3 forward gives 0, 0 backward gives (0+3)%4 = 3, and
    // -1 forward gives 0.
    return (index + (forward ? 1 : count - 1)) % count;
}

bool CTreePropSheetBase::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    // The filter sees the whole application, so only widgets inside this sheet's window are
    // handled here. ShortcutOverride is accepted too, so no shortcut takes the key first.
    if ((type == QEvent::KeyPress || type == QEvent::ShortcutOverride) && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == this) {
        const auto& key = *static_cast<QKeyEvent*>(event);
        // A non-zero step means a page-cycling key, its sign giving the direction; the page
        // changes on KeyPress only.
        if (const int step = pageStep(key)) {
            // Taken before any shortcut or control sees it.
            if (type == QEvent::KeyPress)
                showAdjacentPage(step > 0);
            event->accept();
            return true;
        }
        // Keypad arrows count as plain arrows because the keypad modifier is masked out; any other
        // modifier leaves the key to the tree.
        if (type == QEvent::KeyPress && m_pTree && watched == m_pTree && m_bJumpOverEmptyItems &&
            (key.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && treeArrowKey(key.key()))
            return true;
        // F1 goes to the active page's OnHelpInfo; without an active page it passes on.
        if (type == QEvent::KeyPress && key.key() == Qt::Key_F1 &&
            (key.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            if (PropertyPage* page = GetActivePage()) {
                page->OnHelpInfo();
                return true;
            }
        }
    }
    // The active page follows the frame.
    if (m_pPageArea && watched == m_pPageArea->GetFrameWnd() && (type == QEvent::Move || type == QEvent::Resize))
        placeActivePage();
    return PropertySheet::eventFilter(watched, event);
}

bool CTreePropSheetBase::IsPageEnabled(const PropertyPage* page) const {
    const auto it = m_PageEnabledMap.find(page);
    // Pages absent from the map count as enabled.
    return it == m_PageEnabledMap.end() || it->second;
}

bool CTreePropSheetBase::EnablePage(PropertyPage* page, bool enable) {
    const int index = GetPageIndex(page);
    if (index < 0)
        return false;
    // Marking the page as known and enabled first lets IsPageEnabled and the search below treat it
    // as before.
    m_PageEnabledMap.try_emplace(page, true);
    if (!enable && index == GetActiveIndex()) {
        // To the next enabled page that lets itself be shown, once round.
        int next = index;
        // At most count-1 steps, each needing an enabled page that SetActivePage accepts. Example:
        // disabling active page 1 of 3 tries page 2, then page 0.
        for (int tries = 1; tries < GetPageCount(); ++tries) {
            next = NextPageIndex(next, true);
            if (next != index && IsPageEnabled(GetPage(next)) && SetActivePage(next))
                break;
        }
        if (GetActiveIndex() == index)
            return true; // no other page can be shown: nothing changes
    }
    // After the active page has moved, or when it was not active, the flag and the widget's
    // enabled state change together; every item is recoloured.
    m_PageEnabledMap[page] = enable;
    page->setEnabled(enable);
    if (m_pTree) {
        for (QTreeWidgetItem* item : m_treeItems)
            UpdateItemTextColour(item);
        m_pTree->viewport()->update();
    }
    return true;
}

void CTreePropSheetBase::OnPageRemoved(PropertyPage* page) {
    // The map entry goes first so it never outlives the page; the tree is then rebuilt without it.
    m_PageEnabledMap.erase(page);
    PropertySheet::OnPageRemoved(page);
    if (m_pTree) {
        m_pTree->setUpdatesEnabled(false);
        RefillPageTree();
        m_pTree->setUpdatesEnabled(true);
    }
}

// --- the extended sheet ---

CTreePropSheetEx::CTreePropSheetEx(unsigned resourceId, const QString& caption, Services services, QWidget* parent,
                                   int selectPage)
    : CTreePropSheetBase(resourceId, caption, std::move(services), parent, selectPage) {
    // F1 is handled by this class's event filter through the active page's OnHelpInfo.
    m_psh.dwFlags &= ~PSH_HASHELP;
}

CTreePropSheetEx::~CTreePropSheetEx() {
    // The hook lets go of the window before the splitter it lays out goes.
    m_pSizingHook.reset();
    m_pSplitterBar.reset();
}

bool CTreePropSheetEx::SetMinTrackSize(const QSize& size) {
    if (windowCreated())
        return false;
    m_MinTrack = size;
    return true;
}

bool CTreePropSheetEx::SetMaxTrackSize(const QSize& size) {
    if (windowCreated())
        return false;
    m_MaxTrack = size;
    return true;
}

bool CTreePropSheetEx::SetSplitterOptions(bool draggable, bool treeFollowsSize, bool liveDrag) {
    if (windowCreated())
        return false;
    m_bSplitterDraggable = draggable;
    m_bTreeFollowsSize = treeFollowsSize;
    m_bLiveDrag = liveDrag;
    return true;
}

// With a sizing frame, earlier minimum and maximum sizes are dropped so the resize is not clamped;
// the hook sets the real limits in OnInitDialog.
void CTreePropSheetEx::fitWindow(const QSize& size) {
    if (!m_bSizable) {
        CTreePropSheetBase::fitWindow(size);
        return;
    }
    // A sizing frame: the size is where the sheet starts, the hook sets its limits.
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    resize(size);
}

std::unique_ptr<CTreePropSheetSplitter> CTreePropSheetEx::MakeSplitterBar() {
    // Pane minimums in order: tree, then frame; the bar is m_nBarWidth wide.
    const int minimums[] = {m_nTreeMinWidth, m_nFrameMinWidth};
    return std::make_unique<CTreePropSheetSplitter>(2, 1, minimums, m_nBarWidth);
}

std::unique_ptr<CTreePropSheetResizableLibHook> CTreePropSheetEx::MakeSizingHook() {
    return std::make_unique<CTreePropSheetResizableLibHook>(this);
}

bool CTreePropSheetEx::OnInitDialog() {
    // The base result is not used; this always reports true.
    CTreePropSheetBase::OnInitDialog();
    // The splitter is made only when tree mode actually built a tree and frame, which excludes
    // wizards and sheets without tabs.
    if (IsTreeViewMode() && m_bSizable && GetPageTreeControl() && GetFrameControl()) {
        // Tree and frame become the splitter's panes, the tree keeping its width unless it follows
        // the sheet's size.
        QWidget* tree = GetPageTreeControl();
        QWidget* frame = GetFrameControl()->GetFrameWnd();
        m_pSplitterBar = MakeSplitterBar();
        // The bar spans the union of tree and frame, which starts with the tree's current width
        // and the frame's width as pane sizes.
        m_pSplitterBar->CreateBar(this, tree->geometry().united(frame->geometry()), kSplitterId);
        const int sizes[] = {tree->width(), frame->width()};
        m_pSplitterBar->SetPaneSizes(sizes);
        m_pSplitterBar->SetPaneWindow(0, tree);
        m_pSplitterBar->SetPaneWindow(1, frame);
        // A 1 freezes a pane's width when the sheet resizes; the frame always takes the change and
        // the tree does only if it follows the size.
        const std::uint8_t frozen[] = {static_cast<std::uint8_t>(m_bTreeFollowsSize ? 0 : 1), 0};
        m_pSplitterBar->SetFrozenPanes(frozen);
        m_pSplitterBar->SetFollowMouse(m_bLiveDrag);
        m_pSplitterBar->SetDraggable(m_bSplitterDraggable);
    }
    if (m_bSizable) {
        m_pSizingHook = MakeSizingHook();
        m_pSizingHook->AttachToSheet();
        // The sheet's own limits replace the size at creation.
        const QSize unset(-1, -1);
        // (-1,-1) means unset. The minimum width never goes below both pane minimums plus the bar.
        // Example: panes 100 and 150 with a 4-pixel bar give 254, so a 200-wide minimum becomes
        // 254.
        if (m_MinTrack != unset)
            m_pSizingHook->SetMinTrackSize(
                QSize(std::max(m_MinTrack.width(), m_nTreeMinWidth + m_nFrameMinWidth + m_nBarWidth),
                      m_MinTrack.height()));
        // Each maximum dimension is raised to at least the requested minimum; with no minimum set,
        // max against -1 leaves the maximum as given.
        if (m_MaxTrack != unset)
            m_pSizingHook->SetMaxTrackSize(QSize(std::max(m_MaxTrack.width(), m_MinTrack.width()),
                                                 std::max(m_MaxTrack.height(), m_MinTrack.height())));
        m_pSizingHook->ApplyMinMaxInfo(*this);
    }
    return true;
}

bool CTreePropSheetEx::SetIsResizable(bool sizable) {
    if (windowCreated())
        return false;
    m_bSizable = sizable;
    return true;
}

// Negative widths are refused. After creation only a sizable sheet accepts a width, storing it
// directly; the base refuses after creation.
bool CTreePropSheetEx::SetTreePaneWidth(int width) {
    if (width < 0)
        return false;
    if (windowCreated() && m_bSizable) {
        m_nTreePaneWidth = width;
        return true;
    }
    return CTreePropSheetBase::SetTreePaneWidth(width);
}

void CTreePropSheetEx::contextMenuEvent(QContextMenuEvent* event) {
    // Mode 0 always passes the event on, and any mode besides 0 and 1 never does; a withheld
    // menu's event is still accepted.
    bool menu = m_nRightClickMode == 0;
    // Mode 1: not over the page tree or the page frame; a tabbed sheet has no frame and opens none.
    if (m_nRightClickMode == 1 && m_pPageArea) {
        const QPoint at = event->pos();
        menu = !m_pPageArea->GetFrameWnd()->geometry().contains(at) && !(m_pTree && m_pTree->geometry().contains(at));
    }
    if (menu) {
        CTreePropSheetBase::contextMenuEvent(event);
        return;
    }
    event->accept();
}

} // namespace TreePropSheet
