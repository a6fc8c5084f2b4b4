/*
 * Keeps the portfolio list's rows in m_rowData (texts, icon, colours, sort keys and the items a
 * row's formula reads), which the Model reads whenever the list asks for a cell. Refreshes arrive
 * through OnRefresh, which caps how many existing rows one event-loop turn handles, and
 * refreshRows, which under the document's list lock rebuilds every row or only the named rows and
 * their readers. It then merges new rows into place or sorts the whole list. keyOrderOf records
 * whether the key comparison is a strict weak order, which decides whether a later merge may be
 * used. The m_nRefreshing counter keeps the view's own selection changes from queuing selection
 * checks. Selection checks end in OnSelectionChanged, which updates the selection sum and redraws
 * the other views; the file also holds the commands, context menu, download results and export.
 */
#include "views/wpapierlview.h"

#include "controls/Artwork.h"
#include "controls/BCMenu.h"
#include "dialogs/DlgUpdateQuotationOn.h"
#include "framework/FileDialogs.h"
#include "framework/FrameWnd.h"
#include "framework/ItemTableModel.h"
#include "framework/MessageBoxes.h"
#include "framework/StringTable.h"
#include "log/NumberFormat.h"
#include "platform/Settings.h"
#include "platform/TextCodec.h"
#include "portfolio/WPapierDoc.h"
#include "retrieval/DownloadIntake.h"
#include "retrieval/ServerConfigStore.h"
#include "retrieval/UpdateOrchestration.h"
#include "retrieval/download.h"
#include "views/wpapierlviewItems.h"
#include "views/wpapierlviewLog.h"
#include "views/wpapierlviewSort.h"
#include "views/wpapierlviewUpdate.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QThread>

#include <algorithm>
#include <cassert>
#include <new>
#include <string>
#include <unordered_set>

namespace {

// The toolbar resources whose button images OnContextMenu loads into the context menus.
constexpr unsigned kMenuToolbars[] = {132, 129};
// The mask colour handed to the image list together with the row bitmap in OnInitialUpdate.
constexpr COLORREF kRowImageMask = RGB(0, 255, 0);

// Also true when no application object exists. It is used only inside assert, hence maybe_unused
// for builds where asserts compile away.
[[maybe_unused]] bool onGuiThread() {
    return !QCoreApplication::instance() || QThread::currentThread() == QCoreApplication::instance()->thread();
}

} // namespace

// The rows as the list shows them: texts and icons from the view's kept row data.
class CWPapierLView::Model final : public ItemTableModel {
public:
    // The model has kListColumnCount columns and reads m_view's row data on every call, so it
    // relies on the view outliving it.
    explicit Model(CWPapierLView& view) : ItemTableModel(kListColumnCount, &view), m_view(view) {}

    // Captions come from the string table by the column's spec, and alignment comes from its
    // rightAlignedHeader flag. Vertical headers, out-of-range sections and other roles give an
    // empty QVariant.
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || section < 0 || section >= kListColumnCount)
            return {};
        const ListColumnSpec& column = kListColumns[static_cast<std::size_t>(section)];
        if (role == Qt::DisplayRole)
            return QString::fromStdString(LoadString(column.caption));
        if (role == Qt::TextAlignmentRole)
            return static_cast<int>((column.rightAlignedHeader ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
        return {};
    }

protected:
    // An item with no kept row data yields no texts. Otherwise each kept text of the row becomes
    // one column's string, in column order.
    std::vector<QString> rowTexts(ItemPos pos) const override {
        std::vector<QString> texts;
        const auto it = m_view.m_rowData.find(pos);
        if (it == m_view.m_rowData.end())
            return texts;
        texts.reserve(kListColumnCount);
        for (const std::string& text : it->second.row.texts)
            texts.push_back(QString::fromStdString(text));
        return texts;
    }
    // Only the icon of column 0 is answered here, from the kept row's icon; every other cell and
    // role gives an empty QVariant here.
    QVariant cellData(int row, int column, int role) const override {
        if (column != 0 || role != CListViewEx::ImageRole)
            return {};
        const auto it = m_view.m_rowData.find(itemAt(row));
        return it == m_view.m_rowData.end() ? QVariant() : QVariant(it->second.row.icon);
    }

private:
    CWPapierLView& m_view;
};

// Sets up the model, extended row selection and a movable, clickable header. Header resizes and
// moves write back into m_options, and header clicks sort by that column.
CWPapierLView::CWPapierLView(QWidget* parent) : CListViewEx(parent) {
    m_model = new Model(*this);
    ListViewExCtrl& list = GetListCtrl();
    list.setModel(m_model);
    list.setSelectionMode(QAbstractItemView::ExtendedSelection);
    list.setSelectionBehavior(QAbstractItemView::SelectRows);
    SetShowSelectionAlways(true);

    QHeaderView& header = GetHeaderCtrl();
    header.setSectionsMovable(true);
    header.setSectionsClickable(true);
    header.setStretchLastSection(false);
    header.setMinimumSectionSize(0);
    connect(&header, &QHeaderView::sectionResized, this,
            [this](int logical, int, int newSize) { headerSectionResized(logical, newSize); });
    connect(&header, &QHeaderView::sectionMoved, this, [this] { headerSectionMoved(); });
    connect(&header, &QHeaderView::sectionClicked, this, [this](int logical) { OnColumnClick(logical); });

    // The selection check follows the user's changes, once for the signals of one change (the
    // current row and the selection change apart); the rebuild's own changes are no news.
    const auto check = [this] {
        // The flag lets only the first signal of a change queue a check. It is cleared before
        // OnSelectionChanged runs, so a change made during that call can queue the next one.
        if (m_nRefreshing != 0 || m_model->reconciling() || m_bSelectionCheckQueued)
            return;
        m_bSelectionCheckQueued = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_bSelectionCheckQueued = false;
                OnSelectionChanged();
            },
            Qt::QueuedConnection);
    };
    connect(list.selectionModel(), &QItemSelectionModel::selectionChanged, this, check);
    connect(list.selectionModel(), &QItemSelectionModel::currentChanged, this, check);

    // The list, its viewport and the header all pass their events through eventFilter, which
    // handles the context-menu keys, Return, double clicks and mouse moves.
    list.installEventFilter(this);
    list.viewport()->installEventFilter(this);
    // Moves without a button count too: the chart's point cursor goes as the mouse enters the rows.
    list.viewport()->setMouseTracking(true);
    header.installEventFilter(this);
    setUpColumns();
    addCommands();
}

CWPapierLView::~CWPapierLView() = default;

// Null when the view has no document or its document is not a CWPapierDoc.
CWPapierDoc* CWPapierLView::GetDocument() const {
    return dynamic_cast<CWPapierDoc*>(View::GetDocument());
}

ItemTableModel& CWPapierLView::model() const {
    return *m_model;
}

// ---------------------------------------------------------------- columns and settings

void CWPapierLView::setUpColumns() {
    applyHeader();
}

// Makes the header match m_options: a width of 0 or less hides the column. m_bApplyingHeader keeps
// the header's own resize and move signals from writing half-applied states back into m_options.
void CWPapierLView::applyHeader() {
    QHeaderView& header = GetHeaderCtrl();
    m_bApplyingHeader = true;
    for (int column = 0; column < kListColumnCount; ++column) {
        const int width = m_options.m_nColumnWidth[static_cast<std::size_t>(column)];
        if (width <= 0) {
            header.setSectionHidden(column, true);
        } else {
            header.setSectionHidden(column, false);
            header.resizeSection(column, width);
        }
    }
    // Slots are filled left to right, so each move only shifts columns that have not been placed
    // yet. A logical index the header does not know gives -1 and is skipped.
    for (int visual = 0; visual < kListColumnCount; ++visual) {
        const int from = header.visualIndex(m_options.m_nColumnOrder[static_cast<std::size_t>(visual)]);
        if (from != visual && from >= 0)
            header.moveSection(from, visual);
    }
    m_bApplyingHeader = false;
}

// A hidden column is stored with width 0 so that applyHeader hides it again. Negative sizes are
// clamped to 0.
void CWPapierLView::headerSectionResized(int logical, int newSize) {
    if (m_bApplyingHeader || logical < 0 || logical >= kListColumnCount)
        return;
    m_options.m_nColumnWidth[static_cast<std::size_t>(logical)] =
        GetHeaderCtrl().isSectionHidden(logical) ? 0 : std::max(newSize, 0);
}

// Any move rewrites the whole order: slot by slot, the logical column that now stands in it.
void CWPapierLView::headerSectionMoved() {
    if (m_bApplyingHeader)
        return;
    for (int visual = 0; visual < kListColumnCount; ++visual)
        m_options.m_nColumnOrder[static_cast<std::size_t>(visual)] = GetHeaderCtrl().logicalIndex(visual);
}

// Only the first call reads the options and the sort state from the settings. A view that was
// never shown stops there, so neither its header nor its image list is set up.
void CWPapierLView::OnInitialUpdate() {
    LV_LOG(LOG_LEVEL_DEBUG, "Initially updating list view, already initialized = %i", m_bInitialized ? 1 : 0);
    if (!m_bInitialized) {
        m_bInitialized = true;
        m_options = loadListViewOptions(*services().settings);
        m_nSortColumn = m_options.m_nSortColumn;
        m_bSortReverse = m_options.m_bSortReverse;
        if (m_bNeverShown)
            return; // the display settings are read (the document asks for some); nothing is drawn
        applyHeader();
        if (m_ImageList.Create(16, 16))
            m_ImageList.Add(artworkBitmap(154), kRowImageMask);
        SetImageList(&m_ImageList, LVSIL_SMALL);
        PresetImportSource(m_importPages.source, OleDate::GetCurrentTime());
    }
    if (!m_bNeverShown)
        CListViewEx::OnInitialUpdate();
}

// Updates before the first OnInitialUpdate are dropped, as are all updates to a view that was
// never shown.
void CWPapierLView::OnUpdate(DocumentObserver* sender, std::int64_t hint) {
    if (!m_bInitialized) {
        LV_LOG(LOG_LEVEL_DEBUG, "ListView::OnUpdate discarding update request, since view not yet initialized...");
        return;
    }
    if (m_bNeverShown)
        return;
    CListViewEx::OnUpdate(sender, hint);
}

// The sort state lives in its own members while the view runs, so it is copied into m_options
// before they are saved.
bool CWPapierLView::SaveSettings() {
    m_options.m_nSortColumn = m_nSortColumn;
    m_options.m_bSortReverse = m_bSortReverse;
    saveListViewOptions(*services().settings, m_options);
    return true;
}

ListViewSettings CWPapierLView::listViewSettings() const {
    return m_options.documentSettings();
}

void CWPapierLView::toggleColumn(int column) {
    ::OnToggleColumn(m_options, column);
    applyHeader();
}

// OnTimeFrame reports whether the rows must be rebuilt. The header is applied again in either
// case, and a rebuild asks every view of the document to update.
void CWPapierLView::chooseTimeFrame(int days) {
    const bool rebuild = ::OnTimeFrame(m_options, days);
    applyHeader();
    if (rebuild)
        if (CWPapierDoc* doc = GetDocument())
            doc->UpdateAllViews(nullptr, 0);
}

// ---------------------------------------------------------------- sorting

bool CWPapierLView::sortOrder(std::vector<ItemPos>& order) const {
    // Returns true only when the document, view and main window are all present and every row had
    // a present sort key. A false result makes showSortedRows drop the recorded key order. When
    // any source is missing, the rows are sorted without keys by sortRows.
    ListViewOptions options = m_options;
    options.m_nSortColumn = m_nSortColumn;
    options.m_bSortReverse = m_bSortReverse;
    // A view on its own (no frame) compares through itself.
    const ListSortSource source = sortSource ? sortSource() : ListSortSource{this, this, GetDocument()};
    if (!source.mainWindow || !source.listView || !source.document) {
        sortRows(order, options, source, m_collation);
        return false;
    }
    // The keys made with the rows' texts: the rows sort as they read.
    bool everyKey = true;
    sortRowsByKeys(order, options, [this, &everyKey](ItemPos pos) -> const RowSortKey* {
        const auto it = m_rowData.find(pos);
        if (it == m_rowData.end() || !it->second.keys.item.present) {
            everyKey = false;
            return nullptr;
        }
        return &it->second.keys;
    });
    return everyKey;
}

namespace {

// The investment history sorts before the cash account where the two would otherwise be told
// apart by their names (or categories). Where the comparison without that rule orders the two
// the same way, the rule changes nothing; where it puts the cash account first or ties the two,
// a row between them (or tying one of them) closes a cycle, and the comparison is no strict weak
// order.
struct SpecialPair {
    // The rule is switched off by clearing both flags on these copies, so comparing them shows how
    // the pair orders without the rule.
    RowSortKey history; // without their flags: compared without the rule
    RowSortKey cash;
    bool agree = true;
};

SpecialPair specialPair(const RowSortKey& history, const RowSortKey& cash, int column) {
    SpecialPair pair{history, cash, true};
    pair.history.item.cashAccount = pair.history.item.investmentHistory = false;
    pair.cash.item.cashAccount = pair.cash.item.investmentHistory = false;
    const int withRule = compareRowKeys(history, cash, column);
    const int without = compareRowKeys(pair.history, pair.cash, column);
    // agree holds when both comparisons have the same sign. Example: the rule puts history first
    // (-1), but without the rule the cash account comes first (+1), so agree is false.
    pair.agree = (withRule < 0) == (without < 0) && (withRule > 0) == (without > 0);
    return pair;
}

bool isSpecial(const RowSortKey& key) {
    return key.item.cashAccount || key.item.investmentHistory;
}

// Whether the row of `key` (neither of the pair) closes a cycle with the pair.
bool closesCycle(const SpecialPair& pair, const RowSortKey& key, int column) {
    // Both comparisons run without the rule (the key is no special row, the pair's copies have no
    // flags). Together they say cash <= key <= history. With the rule's history < cash, that gives
    // history < cash <= key <= history, which is a cycle.
    return !pair.agree && compareRowKeys(key, pair.cash, column) >= 0 && compareRowKeys(pair.history, key, column) >= 0;
}

} // namespace

// Null for an item that has no kept row.
const RowSortKey* CWPapierLView::keyOf(ItemPos pos) const {
    const auto it = m_rowData.find(pos);
    return it == m_rowData.end() ? nullptr : &it->second.keys;
}

// The last-update column is never strict. Rows with both special kinds are strict only when there
// is exactly one of each, no row is both, and either the pair agrees or no ordinary row closes a
// cycle with it. The pair's positions are kept for mergeAdded.
CWPapierLView::KeyOrder CWPapierLView::keyOrderOf(const std::vector<ItemPos>& order) const {
    // Dates within half a second tie, which is no transitive tie.
    KeyOrder o{m_nSortColumn, m_bSortReverse, m_nSortColumn != LIST_COLUMN_LAST_UPDATE};
    if (!o.strict || m_nCashAccountRows == 0 || m_nHistoryRows == 0)
        return o;
    o.strict = false;
    if (m_nCashAccountRows > 1 || m_nHistoryRows > 1)
        return o;
    for (const ItemPos pos : order) {
        const RowSortKey* key = keyOf(pos);
        if (!key || (key->item.cashAccount && key->item.investmentHistory))
            return o;
        if (key->item.investmentHistory)
            o.history = pos;
        else if (key->item.cashAccount)
            o.cash = pos;
    }
    if (o.history == kNoItemPos || o.cash == kNoItemPos)
        return o;
    const SpecialPair pair = specialPair(*keyOf(o.history), *keyOf(o.cash), m_nSortColumn);
    // keyOf cannot return null here, because the loop above returned on the first row without a
    // key.
    if (!pair.agree)
        for (const ItemPos pos : order)
            if (const RowSortKey* key = keyOf(pos); !isSpecial(*key) && closesCycle(pair, *key, m_nSortColumn))
                return o;
    o.strict = true;
    return o;
}

// Fails, leaving the caller to sort the whole list, when the recorded order is missing, not
// strict, or made for another column or direction, or when a sort source is missing. It also fails
// when the recorded pair no longer carries its flags.
bool CWPapierLView::mergeAdded(std::vector<ItemPos>& added, std::vector<std::size_t>& before) {
    // Only into rows in a strict weak order: there a merge puts each new row where a full sort
    // puts it, comparing it with a few rows near its place.
    if (!m_keyOrder || !m_keyOrder->strict || m_keyOrder->column != m_nSortColumn ||
        m_keyOrder->reverse != m_bSortReverse)
        return false;
    const ListSortSource source = sortSource ? sortSource() : ListSortSource{this, this, GetDocument()};
    if (!source.mainWindow || !source.listView || !source.document)
        return false;
    // The order stays a strict weak one unless a new row is a special one or closes a cycle with
    // the pair shown; the whole list is sorted then.
    std::optional<SpecialPair> pair;
    if (m_keyOrder->history != kNoItemPos) {
        const RowSortKey* history = keyOf(m_keyOrder->history);
        const RowSortKey* cash = keyOf(m_keyOrder->cash);
        if (!history || !cash || !history->item.investmentHistory || !cash->item.cashAccount)
            return false;
        pair = specialPair(*history, *cash, m_nSortColumn);
    }
    for (const ItemPos pos : added) {
        const RowSortKey* key = keyOf(pos);
        // A new special row could change which pair the rule compares, and a new row between the
        // pair could close a cycle; either way the merge cannot stand.
        if (!key || isSpecial(*key) || (pair && closesCycle(*pair, *key, m_nSortColumn)))
            return false;
    }
    ListViewOptions options = m_options;
    options.m_nSortColumn = m_nSortColumn;
    options.m_bSortReverse = m_bSortReverse;
    // On success mergeRowsByKeys fills `before`, which refreshRows hands on to insertInOrder
    // together with `added`.
    return mergeRowsByKeys(m_model->items(), added, before, options, [this](ItemPos pos) { return keyOf(pos); });
}

// reconcile keeps the selection model in step with the new order. The key order is recorded only
// when the rows were sorted by their keys.
void CWPapierLView::showSortedRows(const std::vector<ItemPos>& order, bool byKeys) {
    m_model->reconcile(order, GetListCtrl().selectionModel());
    if (byKeys)
        m_keyOrder = keyOrderOf(order);
    else
        m_keyOrder.reset();
}

// The counter is raised around the reorder so that its selection signals queue no check.
void CWPapierLView::SortItems() {
    UpdateSortHeader();
    std::vector<ItemPos> order = m_model->items();
    LV_LOG(LOG_LEVEL_DEBUG, "Sorting ListView items...");
    const bool byKeys = sortOrder(order);
    LV_LOG(LOG_LEVEL_DEBUG, "Sorting ListView items finished.");
    ++m_nRefreshing;
    showSortedRows(order, byKeys);
    --m_nRefreshing;
}

// Only the two sort fields of a default ListViewOptions are filled: ::OnColumnClick decides the
// new column and direction from them alone.
void CWPapierLView::OnColumnClick(int column) {
    if (column < 0 || column >= kListColumnCount)
        return;
    ListViewOptions options;
    options.m_nSortColumn = m_nSortColumn;
    options.m_bSortReverse = m_bSortReverse;
    ::OnColumnClick(options, column);
    m_nSortColumn = options.m_nSortColumn;
    m_bSortReverse = options.m_bSortReverse;
    SortItems();
    // The selected rows may stand in another order now, which the chart follows.
    OnSelectionChanged();
}

// ---------------------------------------------------------------- rows

int CWPapierLView::rowOf(ItemPos pos) const {
    return m_model->rowOf(pos);
}

// Empty when the item has no row; otherwise the model's display text of that cell.
QString CWPapierLView::cellText(ItemPos pos, int column) const {
    const int row = m_model->rowOf(pos);
    return row < 0 ? QString() : m_model->index(row, column).data().toString();
}

// -1 when the item has no row; otherwise the image role of its first column.
int CWPapierLView::rowIcon(ItemPos pos) const {
    const int row = m_model->rowOf(pos);
    return row < 0 ? -1 : m_model->index(row, 0).data(ImageRole).toInt();
}

// Builds the row's texts from its current texts and its sort keys, and keeps the special-row
// counts and the reader links up to date. Returns whether the row may now stand out of order:
// UpdateItemRow's resort flag, or a changed key of the sort column (always true for a new row).
bool CWPapierLView::updateRow(ItemPos pos, const CWPapier& item, const ListRowContext& context) {
    const CWPapierDoc* doc = GetDocument();
    const auto it = m_rowData.find(pos);
    const ListRow* current = it == m_rowData.end() ? nullptr : &it->second.row;
    const ListRowUpdate update = ::UpdateItemRow(current, item, context, m_nSortColumn);
    RowSortKey keys = makeRowSortKey(item.GetSortKeys(context.procentualValue, context.timeFrameDays, context.now),
                                     item.m_strName, m_collation);
    // A changed key of the sort column moves the row even where its shown text stays.
    const bool keyChanged = !current || compareRowKeys(it->second.keys, keys, m_nSortColumn) != 0;
    // The row may stand out of order now, or the rule of the special items apply anew.
    if (current && (keyChanged || it->second.keys.item.cashAccount != keys.item.cashAccount ||
                    it->second.keys.item.investmentHistory != keys.item.investmentHistory))
        m_keyOrder.reset();
    // The old flags are taken off and the new ones added, so the counts stay right without
    // scanning all rows; keyOrderOf reads them.
    if (current) {
        m_nCashAccountRows -= it->second.keys.item.cashAccount ? 1 : 0;
        m_nHistoryRows -= it->second.keys.item.investmentHistory ? 1 : 0;
    }
    m_nCashAccountRows += keys.item.cashAccount ? 1 : 0;
    m_nHistoryRows += keys.item.investmentHistory ? 1 : 0;
    // The user-defined value reads the x and y items' values.
    std::array<ItemPos, 2> reads{};
    // Up to two other items, the formula's x and y. The item itself, a missing item and a y equal
    // to x are left out: with x and y both item 7, reads holds 7 once.
    if (!item.m_strFormula.empty()) {
        std::size_t n = 0;
        for (const CWPapier* other : {item.m_pFormulaItemX, item.m_pFormulaItemY})
            if (other && other != &item && (n == 0 || reads[0] != other->id()))
                reads[n++] = other->id();
    }
    // Creates the entry for a new row.
    RowData& data = m_rowData[pos];
    if (data.reads != reads) {
        relinkReads(pos, data.reads, reads);
        data.reads = reads;
    }
    data.row = update.row;
    data.statusColour = itemStatusColor(item, context.now);
    data.itemColour = item.GetColor();
    data.bold = ::IsItemTypeBold(doc, pos);
    data.dark = ::IsItemTypeDarkBackground(doc, pos);
    data.keys = std::move(keys);
    return update.resortDue || keyChanged;
}

// m_readers maps an item to the rows whose formulas read it. The old link is removed by swapping
// with the last entry, so the order of readers is not kept, and an empty list is erased.
void CWPapierLView::relinkReads(ItemPos pos, const std::array<ItemPos, 2>& before,
                                const std::array<ItemPos, 2>& after) {
    for (const ItemPos read : before) {
        if (read == kNoItemPos)
            continue;
        const auto it = m_readers.find(read);
        if (it == m_readers.end())
            continue;
        std::vector<ItemPos>& readers = it->second;
        if (const auto at = std::find(readers.begin(), readers.end(), pos); at != readers.end()) {
            *at = readers.back();
            readers.pop_back();
        }
        if (readers.empty())
            m_readers.erase(it);
    }
    for (const ItemPos read : after)
        if (read != kNoItemPos)
            m_readers[read].push_back(pos);
}

// Returns false as soon as a named item or one of its readers is gone; the caller then rebuilds
// every row. Duplicates are listed once, and only direct readers are added: with B reading A and C
// reading B, naming A gives the rows A and B.
bool CWPapierLView::rowsToRefresh(const CWPapierDoc& doc, const std::unordered_set<std::int64_t>& named,
                                  std::vector<ItemPos>& rows) const {
    rows.clear();
    std::unordered_set<ItemPos> listed;
    for (const std::int64_t hint : named) {
        const auto pos = static_cast<ItemPos>(hint);
        if (!doc.GetItem(pos))
            return false; // an item went
        if (listed.insert(pos).second)
            rows.push_back(pos);
    }
    // Only the values of the items named changed, so the readers' own readers stay as they are.
    const std::size_t namedRows = rows.size();
    for (std::size_t i = 0; i < namedRows; ++i) {
        const auto it = m_readers.find(rows[i]);
        if (it == m_readers.end())
            continue;
        for (const ItemPos reader : it->second) {
            if (!doc.GetItem(reader))
                return false;
            if (listed.insert(reader).second)
                rows.push_back(reader);
        }
    }
    return true;
}

// Rows are in view when they lie between the rows under the viewport's top and bottom edges. A
// bottom of -1 means the rows end above the viewport's bottom, and a top of -1 means no row is in
// view.
void CWPapierLView::OnRefresh(const ViewChanges& changes) {
    // Thousands of rows named at once (an update marks every item it starts downloading): the rows
    // shown and the rows that are new first, the others in the turns that follow, so that no
    // turn of the event loop refreshes more than kRowsPerTurn rows that stand.
    if (!changes.all && changes.hints.size() > kRowsPerTurn) {
        const ListViewExCtrl& list = GetListCtrl();
        const int top = list.indexAt(QPoint(0, 0)).row();
        const int bottom = list.indexAt(QPoint(0, std::max(list.viewport()->height() - 1, 0))).row();
        ViewChanges now;
        std::vector<std::int64_t> others;
        std::size_t budget = kRowsPerTurn;
        for (const std::int64_t hint : changes.hints) {
            const auto pos = static_cast<ItemPos>(hint);
            const int row = m_rowData.contains(pos) ? m_model->rowOf(pos) : -1;
            if (row < 0) {
                now.hints.insert(hint); // a new row (or an item that went): at once
            } else if (budget > 0 && row >= top && top >= 0 && (bottom < 0 || row <= bottom)) {
                now.hints.insert(hint);
                --budget;
            } else {
                others.push_back(hint);
            }
        }
        // The budget left after the rows in view goes to the other rows in the order the hints
        // gave them.
        for (std::size_t i = 0; i < others.size(); ++i) {
            if (budget > 0) {
                now.hints.insert(others[i]);
                --budget;
            } else {
                CListViewEx::OnUpdate(nullptr, others[i]); // marked again: the next turn's
            }
        }
        refreshRows(now);
        return;
    }
    refreshRows(changes);
}

// Without a document everything kept is cleared and the list emptied. Otherwise the rows are
// updated while the document's list is locked, then either sorted or merged, or refreshed in
// place, after the lock is released.
void CWPapierLView::refreshRows(const ViewChanges& changes) {
    assert(onGuiThread());
    CWPapierDoc* doc = GetDocument();
    ListViewExCtrl& list = GetListCtrl();
    ++m_nRefreshing;
    if (!doc) {
        m_rowData.clear();
        m_readers.clear();
        m_nCashAccountRows = m_nHistoryRows = 0;
        m_model->reconcile({}, list.selectionModel());
        m_keyOrder.reset();
        --m_nRefreshing;
        return;
    }
    LV_LOG(LOG_LEVEL_DEBUG, "+++++ Updating list view...");
    const ListRowContext context = listRowContext(m_options, OleDate::GetCurrentTime());
    bool full = changes.all;
    bool resort = false;
    std::vector<ItemPos> order;
    std::vector<ItemPos> added;
    // The rows of the items named and of the items that read their values.
    std::vector<ItemPos> refreshed;
    {
        const auto lock = doc->LockList();
        if (!full && !rowsToRefresh(*doc, changes.hints, refreshed))
            full = true; // an item went: every row anew
        // A full rebuild walks the document in its own order and remakes every row, reader link
        // and count from nothing.
        if (full) {
            m_rowData.clear();
            m_readers.clear();
            m_nCashAccountRows = m_nHistoryRows = 0;
            m_keyOrder.reset();
            order.reserve(static_cast<std::size_t>(doc->GetItemCount()));
            for (ItemPos pos = doc->GetHeadPosition(); pos != kNoItemPos;) {
                const ItemPos itemPos = pos;
                const CWPapier* item = doc->GetNextItem(pos);
                if (!item)
                    break;
                updateRow(itemPos, *item, context);
                order.push_back(itemPos);
            }
            resort = true;
        } else {
            // Rows with no kept data before this update are the new ones.
            for (const ItemPos pos : refreshed) {
                if (!m_rowData.contains(pos))
                    added.push_back(pos);
                resort = updateRow(pos, *doc->GetItem(pos), context) || resort;
            }
            // Rows whose comparison is no strict weak order are sorted whole whenever they change:
            // where a row stands then depends on every row, not on its neighbours alone.
            if (m_keyOrder && !m_keyOrder->strict)
                resort = true;
        }
    }
    if (resort) {
        // New rows in the order they were appended (item ids grow with every item made).
        std::sort(added.begin(), added.end());
        LV_LOG(LOG_LEVEL_DEBUG, "Sorting ListView items...");
        // Only new rows, into a list in order: they are merged in and only their rows are made.
        std::vector<ItemPos> merging = added;
        std::vector<std::size_t> before;
        // The merge is tried only when every refreshed row is new: a changed existing row may have
        // to move, which only a whole sort does.
        if (!full && !added.empty() && added.size() == refreshed.size() && mergeAdded(merging, before) &&
            m_model->insertInOrder(merging, before, list.selectionModel())) {
            LV_LOG(LOG_LEVEL_DEBUG, "Sorting ListView items finished.");
        } else {
            // Outside a full rebuild the order to sort is the rows shown plus the new rows at the
            // end.
            if (!full) {
                order = m_model->items();
                order.insert(order.end(), added.begin(), added.end());
            }
            const bool byKeys = sortOrder(order);
            LV_LOG(LOG_LEVEL_DEBUG, "Sorting ListView items finished.");
            showSortedRows(order, byKeys);
        }
    } else {
        // Nothing moved: each refreshed row is redrawn where it stands.
        for (const ItemPos pos : refreshed)
            m_model->refresh(pos);
    }
    --m_nRefreshing;
    // After a reorder the current row is shown again and the selection rechecked.
    if (resort)
        showCurrentRow();
    updateTotals();
}

// Takes the current row, else the topmost selected row, else the first row, and makes it current
// and visible. The closing OnSelectionChanged reports only if the selection's content actually
// changed.
void CWPapierLView::showCurrentRow() {
    ListViewExCtrl& list = GetListCtrl();
    QItemSelectionModel* selection = list.selectionModel();
    int row = list.currentIndex().isValid() ? list.currentIndex().row() : -1;
    if (row < 0) {
        for (const QModelIndex& index : selection->selectedRows())
            row = row < 0 ? index.row() : std::min(row, index.row());
    }
    if (row < 0 && m_model->rowCount() > 0)
        row = 0;
    if (row >= 0) {
        ++m_nRefreshing;
        selection->setCurrentIndex(m_model->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        --m_nRefreshing;
        LV_LOG(LOG_LEVEL_DEBUG, "EnsureVisible %i", row);
        list.scrollTo(m_model->index(row, 0));
    }
    OnSelectionChanged();
}

// The total line covers the whole document, in percent or nominal as the option says. The
// selection sum is recomputed against that total and reported only when it changed.
void CWPapierLView::updateTotals() {
    CWPapierDoc* doc = GetDocument();
    if (!doc)
        return;
    const InvestmentTotals totals = GetInvestmentTotals(*doc);
    const std::string text = totalInvestmentText(totals, m_options.m_bProcentualValue);
    if (onInvestmentSumText)
        onInvestmentSumText(text);
    const SelectionCheck sum = refreshSelectionSum(m_selection, *doc, totals.total, OleDate::GetCurrentTime());
    if (sum.changed && onSelectionSumRefreshed)
        onSelectionSumRefreshed(sum.text);
}

// ---------------------------------------------------------------- drawing questions

COLORREF CWPapierLView::GetItemColor(std::intptr_t itemData) const {
    const auto it = m_rowData.find(static_cast<ItemPos>(itemData));
    return it != m_rowData.end() ? it->second.itemColour
                                 : ::GetItemColor(GetDocument(), static_cast<ItemPos>(itemData));
}

COLORREF CWPapierLView::GetItemStatusColor(std::intptr_t itemData) const {
    const auto it = m_rowData.find(static_cast<ItemPos>(itemData));
    const std::optional<COLORREF> colour =
        it != m_rowData.end()
            ? it->second.statusColour
            : ::GetItemStatusColor(GetDocument(), static_cast<ItemPos>(itemData), OleDate::GetCurrentTime());
    // An item without a status colour is drawn in the window's text colour.
    return colour ? *colour : GetSysColor(COLOR_WINDOWTEXT);
}

bool CWPapierLView::IsItemTypeBold(std::intptr_t itemData) const {
    const auto it = m_rowData.find(static_cast<ItemPos>(itemData));
    return it != m_rowData.end() ? it->second.bold : ::IsItemTypeBold(GetDocument(), static_cast<ItemPos>(itemData));
}

bool CWPapierLView::IsItemTypeDarkBackground(std::intptr_t itemData) const {
    const auto it = m_rowData.find(static_cast<ItemPos>(itemData));
    return it != m_rowData.end() ? it->second.dark
                                 : ::IsItemTypeDarkBackground(GetDocument(), static_cast<ItemPos>(itemData));
}

// ---------------------------------------------------------------- selection

ListRowsSelection CWPapierLView::rowsSelection() const {
    const ListViewExCtrl& list = GetListCtrl();
    const QItemSelectionModel* selection = list.selectionModel();
    ListRowsSelection rows;
    const QModelIndex current = list.currentIndex();
    if (current.isValid()) {
        rows.focused = m_model->itemAt(current.row());
        rows.focusedSelected = selection->isRowSelected(current.row(), {});
    }
    std::vector<int> selected;
    for (const QModelIndex& index : selection->selectedRows())
        selected.push_back(index.row());
    std::sort(selected.begin(), selected.end());
    rows.selected.reserve(selected.size());
    for (const int row : selected)
        rows.selected.push_back(m_model->itemAt(row));
    return rows;
}

// ::OnSelectionChanged compares the rows with the kept selection and returns without change when
// they match. Otherwise the selection sum text is passed on and the document's views update, with
// this view as sender.
void CWPapierLView::OnSelectionChanged() {
    assert(onGuiThread());
    CWPapierDoc* doc = GetDocument();
    if (!doc)
        return;
    const SelectionCheck check = ::OnSelectionChanged(m_selection, rowsSelection(), *doc, OleDate::GetCurrentTime());
    if (!check.changed)
        return;
    if (onSelectionSumText)
        onSelectionSumText(check.text);
    // The chart follows the selection.
    doc->UpdateAllViews(this, 0);
}

// Deselecting keeps the current row selected if it was, and otherwise clears the current index
// too. The counter suppresses the queued checks, and the single direct call at the end reports
// once.
void CWPapierLView::SelectAllItems(bool select) {
    ListViewExCtrl& list = GetListCtrl();
    QItemSelectionModel* selection = list.selectionModel();
    ++m_nRefreshing;
    if (select) {
        if (m_model->rowCount() > 0)
            selection->select(
                QItemSelection(m_model->index(0, 0), m_model->index(m_model->rowCount() - 1, kListColumnCount - 1)),
                QItemSelectionModel::Select);
    } else {
        const QModelIndex current = list.currentIndex();
        const bool keep = current.isValid() && selection->isRowSelected(current.row(), {});
        selection->clearSelection();
        if (keep)
            selection->select(current, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        else
            selection->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    }
    --m_nRefreshing;
    OnSelectionChanged();
}

// Adds the item's row to the selection and makes it current; rows not shown are ignored.
void CWPapierLView::SelectItem(ItemPos pos) {
    const int row = m_model->rowOf(pos);
    if (row < 0)
        return;
    ++m_nRefreshing;
    GetListCtrl().selectionModel()->setCurrentIndex(m_model->index(row, 0),
                                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
    --m_nRefreshing;
    OnSelectionChanged();
}

void CWPapierLView::DeselectAll() {
    ++m_nRefreshing;
    GetListCtrl().selectionModel()->clearSelection();
    GetListCtrl().selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    --m_nRefreshing;
    OnSelectionChanged();
}

bool CWPapierLView::IsSelectionEmpty() const {
    return m_selection.m_SelectedItems.empty();
}

const ListSelection& CWPapierLView::selection() const {
    return m_selection;
}

std::vector<ItemPos> CWPapierLView::GetChartItemsCopy() const {
    assert(onGuiThread());
    return m_selection.m_ChartItems;
}

// Items of the selection that are gone from the document are skipped; false without a document.
bool CWPapierLView::anySelected(const std::function<bool(const CWPapier&)>& test) const {
    const CWPapierDoc* doc = GetDocument();
    if (!doc)
        return false;
    for (const ItemPos pos : m_selection.m_SelectedItems)
        if (const CWPapier* item = doc->GetItem(pos); item && test(*item))
            return true;
    return false;
}

// Null without a document, without a current item, or when that item is gone.
const CWPapier* CWPapierLView::focusedItem() const {
    const CWPapierDoc* doc = GetDocument();
    return doc && m_selection.m_posCurrentItem != kNoItemPos ? doc->GetItem(m_selection.m_posCurrentItem) : nullptr;
}

// ---------------------------------------------------------------- commands

void CWPapierLView::addCommands() {
    for (int column = 0; column < kListColumnCount; ++column) {
        const unsigned id = kListColumns[static_cast<std::size_t>(column)].toggleCommand;
        if (id == 0)
            continue;
        addCommand(id, [this, column] { toggleColumn(column); });
        addUpdateHandler(id, [this, column](CmdUI& ui) {
            ui.Enable(true);
            ui.SetCheck(isToggleColumnChecked(m_options, column) ? 1 : 0);
        });
    }
    addCommandRange(ID_TIMEFRAME_FIRST, ID_TIMEFRAME_LAST, [this](CommandId id) {
        if (const auto frame = timeFrameOfCommand(id))
            chooseTimeFrame(frame->days);
    });
    addUpdateHandlerRange(ID_TIMEFRAME_FIRST, ID_TIMEFRAME_LAST, [this](CmdUI& ui) {
        const auto frame = timeFrameOfCommand(ui.m_nID);
        ui.Enable(true);
        ui.SetCheck(frame && isTimeFrameChecked(m_options, frame->days) ? 1 : 0);
    });

    const auto notCash = [](const CWPapier& item) { return item.m_bCashAccount == 0; };
    const auto ordinary = [](const CWPapier& item) {
        return item.m_bCashAccount == 0 && item.m_bInvestmentHistory == 0;
    };
    addCommand(ID_UPDATE_QUOTATION, [this] { OnUpdateQuotation(); });
    addUpdateHandler(ID_UPDATE_QUOTATION, [this, notCash](CmdUI& ui) { ui.Enable(anySelected(notCash)); });
    addCommand(ID_UPDATE_QUOTATION_ON, [this] { OnUpdateQuotationOn(); });
    addUpdateHandler(ID_UPDATE_QUOTATION_ON, [this, ordinary](CmdUI& ui) { ui.Enable(anySelected(ordinary)); });
    addCommand(ID_TEST_UPDATE, [this] { OnTestUpdate(); });
    addUpdateHandler(ID_TEST_UPDATE, [this, ordinary](CmdUI& ui) {
        const CWPapier* item = focusedItem();
        ui.Enable(item && ordinary(*item));
    });
    addCommand(ID_REFRESH, [this] { OnRefreshCommand(); });
    addUpdateHandler(ID_REFRESH, [](CmdUI& ui) { ui.Enable(true); });
    addCommand(ID_IMPORT_QUOTATIONS, [this] { OnImportHistoricalQuotations(); });
    addUpdateHandler(ID_IMPORT_QUOTATIONS, [this](CmdUI& ui) {
        const CWPapierDoc* doc = GetDocument();
        ui.Enable(doc && ImportCommandEnabled(*doc, m_selection.m_SelectedItems));
    });
    addItemCommands();
    addClipboardCommands();
}

void CWPapierLView::OnUpdateQuotation() {
    CWPapierDoc* doc = GetDocument();
    // Without a selection (or a document) only a message box is shown.
    if (IsSelectionEmpty() || !doc) {
        services().boxes->messageBox("No items!", MB_OK);
        return;
    }
    UpdateItemsNow(*doc, ItemsAt(*doc, m_selection.m_SelectedItems));
}

void CWPapierLView::OnUpdateQuotationOn() {
    CWPapierDoc* doc = GetDocument();
    if (IsSelectionEmpty() || !doc) {
        services().boxes->messageBox("No items selected!", MB_OK);
        return;
    }
    // The dialog's date and time fields both start from the same preset moment, and their values
    // are joined into one moment again.
    const OleDate preset = updateForDatePreset(OleDate::GetCurrentTime());
    CDlgUpdateQuotationOn dialog(services(), this);
    dialog.m_dtDate = preset;
    dialog.m_dtTime = preset;
    if (dialog.DoModal() != IDOK)
        return;
    const OleDate moment = updateForDateMoment(dialog.m_dtDate, dialog.m_dtTime);
    SystemTime when;
    // A moment that cannot be converted to a system time ends the command without an update.
    if (!moment.GetAsSystemTime(when))
        return;
    WPListUpdate(*doc, ItemsAt(*doc, m_selection.m_SelectedItems), when, true);
}

void CWPapierLView::OnTestUpdate() {
    CWPapierDoc* doc = GetDocument();
    if (!doc || m_selection.m_posCurrentItem == kNoItemPos)
        return;
    const CWPapier* item = doc->GetItem(m_selection.m_posCurrentItem);
    if (!item)
        return;
    // An item that names a server uses the settings stored under that name; otherwise the item's
    // own server settings are used.
    if (!item->m_Server.m_strName.empty()) {
        ServerSettings settings;
        LoadServerSettings(item->m_Server.m_strName, &settings, *services().settings);
        StartTestDownload(*doc, item, settings);
    } else {
        StartTestDownload(*doc, item, item->m_Server);
    }
}

void CWPapierLView::OnRefreshCommand() {
    if (CWPapierDoc* doc = GetDocument())
        doc->UpdateAllViews(nullptr, 0);
}

void CWPapierLView::OnImportHistoricalQuotations() {
    CWPapierDoc* doc = GetDocument();
    if (!doc)
        return;
    // Asks through the wizard for each selected item that takes part in the import, skipping items
    // that have gone. Cancelling stops the remaining items too.
    for (const ItemPos pos : ImportItems(*doc, m_selection.m_SelectedItems)) {
        if (!doc->GetItem(pos))
            continue;
        if (RunImportWizard(*doc, pos, m_importPages, services(), this) == ImportWizardOutcome::Cancelled)
            break;
    }
}

// ---------------------------------------------------------------- context menu

void CWPapierLView::OnContextMenu(QPoint screenPoint) {
    // A point in the header's vertical band, while the header is shown, opens the column menu; any
    // other point opens the item menu. Both the menu and the point are kept.
    const QHeaderView& header = GetHeaderCtrl();
    const int headerTop = header.mapToGlobal(QPoint(0, 0)).y();
    const bool overHeader =
        !header.isHidden() && screenPoint.y() >= headerTop && screenPoint.y() < headerTop + header.height();
    m_lastContextMenu = overHeader ? IDR_COLUMN_MENU : IDR_ITEM_MENU;
    m_lastContextMenuPoint = screenPoint;
    FrameWnd* frame = GetParentFrame();
    BCMenu menu(frame);
    if (!menu.LoadMenu(m_lastContextMenu))
        return;
    menu.LoadToolbarImages(kMenuToolbars);
    if (BCMenu* popup = menu.subMenuObject(0))
        popup->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, screenPoint, frame);
}

bool CWPapierLView::eventFilter(QObject* watched, QEvent* event) {
    ListViewExCtrl& list = GetListCtrl();
    // Menus opened from the keyboard appear just inside the list's top-left corner.
    const QPoint corner = list.mapToGlobal(QPoint(5, 5));
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_F10 && (key->modifiers() & Qt::ShiftModifier)) || key->key() == Qt::Key_Menu) {
            OnContextMenu(corner);
            return true;
        }
        // Return opens the focused item's sheet (in the frame its accelerator does, before the
        // key gets here).
        if (watched == &list && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            // The check queued by the last selection change may not have run yet, so the selection
            // is brought up to date before the properties command reads it.
            OnSelectionChanged();
            runPropertiesCommand();
            return true;
        }
    } else if (event->type() == QEvent::MouseButtonDblClick && watched == list.viewport()) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            OnSelectionChanged(); // the press before may still have its check queued
            runPropertiesCommand();
            return true;
        }
    } else if (event->type() == QEvent::MouseMove && watched == list.viewport()) {
        // With a button held the mouse is dragging out a selection, which is checked at once
        // rather than when the queued check runs.
        if (onMouseMove)
            onMouseMove();
        if (static_cast<QMouseEvent*>(event)->buttons() != Qt::NoButton)
            OnSelectionChanged();
    } else if (event->type() == QEvent::ContextMenu) {
        const auto* menu = static_cast<QContextMenuEvent*>(event);
        OnContextMenu(menu->reason() == QContextMenuEvent::Keyboard ? corner : menu->globalPos());
        return true;
    }
    return CListViewEx::eventFilter(watched, event);
}

// ---------------------------------------------------------------- download results

std::intptr_t CWPapierLView::OnDownloadStatus(std::unique_ptr<DownloadStatus> record) {
    // Only final statuses are handled, and the result is always 0. Reports with a nonzero job id
    // are test downloads, shown even without a document.
    if (!record || !isFinalDownloadStatus(record->m_nStatus))
        return 0;
    CWPapierDoc* doc = GetDocument();
    const bool test = record->m_nJobId != 0;
    if (test) {
        showTestResult(*record);
        return 0;
    }
    if (!doc)
        return 0;
    if (record->m_nStatus == DOWNLOAD_FINISHED && record->m_pKurs) {
        try {
            // WPKursThreadUpdate takes ownership of the quotation.
            WPKursThreadUpdate(*doc, record->m_posItem, std::move(record->m_pKurs));
        } catch (const std::bad_alloc&) {
            // The quotation is lost, but the item's download has ended all the same: it must not
            // stay marked as downloading (the next update would pass it by).
            doc->ResetDownloadFlagAt(record->m_posItem);
            throw;
        }
    } else {
        doc->ResetDownloadFlagAt(record->m_posItem); // a report without a quotation ends the download too
    }
    return 0;
}

// A converting item with a currency item multiplies the close by that currency's close on or
// before the quotation's date, or by 0 when there is none: a close of 10 at a rate of 1.1 shows
// 11. The item is read while the document's list is locked.
void CWPapierLView::showTestResult(const DownloadStatus& record) {
    switch (record.m_nStatus) {
    case DOWNLOAD_FINISHED: {
        if (!record.m_pKurs)
            return;
        const CKurs& kurs = *record.m_pKurs;
        const std::string when = kurs.m_dtDate.Format(OleDate::kUserDateTime);
        std::string text;
        bool converted = false;
        if (const CWPapierDoc* doc = GetDocument()) {
            const auto lock = doc->LockList();
            const CWPapier* item = doc->GetItem(record.m_posItem);
            if (item && item->m_bConvertCurrency && item->m_pCurrencyItem) {
                CKurs rate;
                const double factor =
                    item->m_pCurrencyItem->GetQuotationOnOrBefore(kurs.m_dtDate, rate) ? rate.m_dClose : 0.0;
                text = textcodec::formatText(
                    "Quotation for '%s':\nValue: %2.4f x (Currency: %2.4f) = %2.4f\nDate/Time: %s",
                    record.m_szName.c_str(), kurs.m_dClose, factor, kurs.m_dClose * factor, when.c_str());
                converted = true;
            }
        }
        if (!converted)
            text = textcodec::formatText("Quotation for '%s':\nValue: %2.4f\nDate/Time: %s", record.m_szName.c_str(),
                                         kurs.m_dClose, when.c_str());
        services().boxes->messageBox(text, MB_OK | MB_ICONINFORMATION);
        break;
    }
    // For the not-found statuses the report's preview text is shown under the message.
    case DOWNLOAD_NOT_FOUND:
    case DOWNLOAD_INVALID_VALUE:
    case DOWNLOAD_TEXT_NOT_FOUND:
        services().boxes->messageBox(textcodec::formatText("Quotation for '%s' not found!\n%s", record.m_szName.c_str(),
                                                           record.m_szPreview.c_str()));
        break;
    default: // 12 and 13
        services().boxes->messageBox(textcodec::formatText("Download error:\nItem: %s\nURL: %s\n%s",
                                                           record.m_szName.c_str(), record.m_szURL.c_str(),
                                                           record.m_szMessage.c_str()));
        break;
    }
}

// ---------------------------------------------------------------- export

bool CWPapierLView::ExportQuotations() {
    // In export mode the quotations go straight to the proposed path. Otherwise a save dialog
    // starts there, or at the document's title plus ".csv" when no path is proposed.
    CWPapierDoc* doc = GetDocument();
    if (!doc)
        return false;
    const std::filesystem::path proposed = CWPapierDoc::quotationExportPath(doc->GetPathName());
    if (doc->programOptions().m_bExportMode)
        return doc->FileExportQuotations(proposed);

    FileDialogRequest request;
    request.title = "Export quotations";
    request.initial = proposed.empty() ? std::filesystem::path(doc->GetTitle() + ".csv") : proposed;
    request.filters = {{"CSV Files (*.csv)", "*.csv"}};
    request.defaultExtension = "csv";
    const auto chosen = services().files->saveFileName(request);
    if (!chosen)
        return false;
    return doc->FileExportQuotations(*chosen);
}

bool CWPapierLView::ExportPortfolio() {
    CWPapierDoc* doc = GetDocument();
    if (!doc)
        return false;
    // The user picks the file in a dialog from PortfolioExportRequest; cancelling returns false
    // and writes nothing.
    const auto chosen = services().files->saveFileName(PortfolioExportRequest(doc->GetPathName(), doc->GetTitle()));
    if (!chosen)
        return false;
    return doc->ExportQuotationsXls(*chosen);
}
