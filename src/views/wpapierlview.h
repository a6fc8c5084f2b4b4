#pragma once
// The list view of the portfolio: one row per item with the thirteen columns of computed values,
// on the owner-drawn list base. Its rows live in a table model keyed by the item's position; the
// view keeps each row's texts, icon and status colour, so painting computes nothing.
//
// Besides showing the items it keeps the selection (what the chart and the update commands work
// on), produces the two status texts (the selection's volume and the total investment), runs the
// update commands of the selected items, takes in the final download reports the main frame hands
// it (a found quotation goes to the document, a failure clears the item's download flag, a test
// result is shown) and writes the quotation and portfolio exports.
//
// The document's notices are gathered and shown once per turn of the event loop (View): a burst of
// download results costs one refresh of the rows they name (and of the rows whose user-defined
// value reads one of those items), one sort and one total.

#include "controls/ImageList.h"
#include "controls/ListViewEx.h"
#include "framework/ItemTableModel.h"
#include "portfolio/ItemPos.h"
#include "views/ViewCommands.h"
#include "views/ViewLinks.h"
#include "views/wpapierlviewColumns.h"
#include "views/wpapierlviewImport.h"
#include "views/wpapierlviewRows.h"
#include "views/wpapierlviewSelection.h"
#include "views/wpapierlviewSort.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

class CWPapier;
class CWPapierDoc;
struct DownloadStatus;
struct ItemSheetHooks;

// Context menus of the list: the item menu and the column menu (over the header).
inline constexpr unsigned IDR_ITEM_MENU = 107;
inline constexpr unsigned IDR_COLUMN_MENU = 136;

class CWPapierLView : public CListViewEx, public ListViewSettingsSource {
public:
    explicit CWPapierLView(QWidget* parent = nullptr);
    ~CWPapierLView() override;

    // The portfolio the view shows; null while it shows none.
    CWPapierDoc* GetDocument() const;

    // The first time: reads the display settings of "ListView", sets up the columns, the row icons
    // and the import wizard's first page. Then the base's initial update (the full update).
    void OnInitialUpdate() override;
    // Ignored (with its log line) before the first initial update.
    void OnUpdate(DocumentObserver* sender, std::int64_t hint) override;
    // Writes the display settings to "ListView".
    bool SaveSettings();

    // ListViewSettingsSource: m_bProcentualValue and m_nTimeFrameDays.
    ListViewSettings listViewSettings() const override;

    // --- display settings (the columns' widths and order follow the header) ---
    ListViewOptions& options() { return m_options; }
    const ListViewOptions& options() const { return m_options; }
    // Sorts the rows by m_nSortColumn and m_bSortReverse now and shows the arrow.
    void SortItems();
    // A click on the header of `column`: a new column sorts ascending, a further click flips.
    void OnColumnClick(int column);

    // --- rows ---
    ItemTableModel& model() const;
    // The row of the item at `pos`; -1 when it has none.
    int rowOf(ItemPos pos) const;
    // The shown text of a cell of the item's row; empty when it has no row.
    QString cellText(ItemPos pos, int column) const;
    // The icon of the item's row; -1 when it has no row.
    int rowIcon(ItemPos pos) const;

    // --- selection ---
    // Rebuilds the selected items from the rows; on a change the selection text goes to the frame
    // and the other views follow (hint 0).
    void OnSelectionChanged();
    // true: every row selected; false: every row cleared except the focused row when selected.
    void SelectAllItems(bool select);
    // The row of `pos` gets the focus and the selection.
    void SelectItem(ItemPos pos);
    void DeselectAll();
    bool IsSelectionEmpty() const;
    const ListSelection& selection() const;
    // The items the chart shows (GUI thread).
    std::vector<ItemPos> GetChartItemsCopy() const;

    // --- commands ---
    void OnUpdateQuotation();
    void OnUpdateQuotationOn();
    void OnTestUpdate();
    void OnRefreshCommand();
    void OnImportHistoricalQuotations();

    // --- item commands ---
    // Opens the item property sheet of the focused item on `page` (0 General, 2 Chart,
    // 3 Quotations, 4 Investment) at the quotation `quotationIndex` (-1: none); the sheet's
    // result, 0 when no row is focused.
    int ShowItemPropertiesOf(int page, int quotationIndex);
    // A new item from NewItemProperties in a colour of kNewItemColours, edited in its sheet on
    // the General page; Cancel deletes it again.
    void OnNewItem();
    // Asks 40057, then deletes the selected items; the focus goes to the nearest row that was
    // not selected (RowToFocusAfterDelete).
    void OnDeleteItems();
    // A quotation typed in for the focused item (the quotation dialog, now to the minute).
    void OnAddQuotation();
    // The focused item's web page (its template's URL, else its own) in the browser.
    void OnOpenWebPage();
    void OnRecalculateHistory();
    // The draws of the new items' colours start from `seed` (the view seeds them at random).
    void SeedNewItemColours(std::uint32_t seed) { m_random.seed(seed); }

    // --- clipboard ---
    void OnEditCopy();
    // Copy, then the delete question of OnDeleteItems.
    void OnEditCut();
    // Appends the clipboard's items; 115 when it holds none that can be read.
    void OnEditPaste();
    // Command 32793 of the frame: the whole portfolio as worksheet or text.
    bool ExportPortfolio();
    // Writes the quotations of all items as semicolon-separated text: in the export mode at once
    // beside the portfolio ("name.csv"), otherwise under the name the user chooses. True when the
    // file was written.
    bool ExportQuotations();

    // A copy of a final report (codes 8 to 13) from the main frame; the view owns it and destroys
    // it here. Update reports change the document; test reports are shown in a message box.
    std::intptr_t OnDownloadStatus(std::unique_ptr<DownloadStatus> record);

    // The context menu: the column menu when `screenPoint` lies within the header's height, else
    // the item menu. Shift+F10 and the menu key open it at the list's corner plus 5 pixels.
    void OnContextMenu(QPoint screenPoint);
    // The menu and point of the last context menu opened (for who watches; 0 before the first).
    unsigned lastContextMenu() const { return m_lastContextMenu; }
    QPoint lastContextMenuPoint() const { return m_lastContextMenuPoint; }

    // Where the two status texts go (the main frame's panes).
    std::function<void(const std::string&)> onSelectionSumText;
    std::function<void(const std::string&)> onInvestmentSumText;
    // The selection's text made anew when the values or the total changed under it.
    std::function<void(const std::string&)> onSelectionSumRefreshed;
    // Who compares the rows for sorting: the main window and its list view (CompareFunc's source).
    std::function<ListSortSource()> sortSource;
    // Called when the mouse moves over the rows, before the selection check (the chart takes its
    // point cursor away).
    std::function<void()> onMouseMove;

    // The four questions of the drawing base, answered from the rows' kept values.
    COLORREF GetItemColor(std::intptr_t itemData) const override;
    COLORREF GetItemStatusColor(std::intptr_t itemData) const override;
    bool IsItemTypeBold(std::intptr_t itemData) const override;
    bool IsItemTypeDarkBackground(std::intptr_t itemData) const override;

    bool isInitialized() const { return m_bInitialized; }

    // The most rows that stand one refresh remakes (OnRefresh).
    static constexpr std::size_t kRowsPerTurn = 1000;

    // A list that is never shown (the unattended update's hidden window) makes no rows and no
    // status texts: the document's changes are taken in, not shown. Set before the initial update.
    void setNeverShown(bool never) { m_bNeverShown = never; }
    bool neverShown() const { return m_bNeverShown; }

protected:
    // Everything changed: every row anew; else the rows of the items named and of the items whose
    // user-defined value reads one of them (all rows anew when an item went).
    // More than kRowsPerTurn rows that stand, named at once, are refreshed over several turns (the
    // rows shown and new rows in the first).
    void OnRefresh(const ViewChanges& changes) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Model;
    struct RowData {
        ListRow row;
        std::optional<COLORREF> statusColour; // none: the window text colour
        COLORREF itemColour = 0;
        bool bold = false;
        bool dark = false;
        RowSortKey keys; // every column's sort key, made with the texts, and the name's collation key
        // The other items whose values the texts read: the x and y items of the user-defined
        // value (none without a formula).
        std::array<ItemPos, 2> reads{};
    };
    // How the rows stand in the order of their kept keys; none while they are not known to (a
    // kept key of the sort column changed, or a sort could not use the keys).
    struct KeyOrder {
        int column = 0;
        bool reverse = false;
        // The comparison is a strict weak order on the rows: rows whose keys stay stay in place
        // and new rows are merged in, each compared with a few rows near its place. Otherwise
        // (dates within half a second tie; the rule of the special items closes a cycle) every
        // refresh sorts the rows whole, so that they stand as a full sort puts them.
        bool strict = false;
        // The rows of the investment history and the cash account, when both are shown.
        ItemPos history = kNoItemPos;
        ItemPos cash = kNoItemPos;
    };

    void refreshRows(const ViewChanges& changes);
    void setUpColumns();
    void applyHeader();
    void headerSectionResized(int logical, int newSize);
    void headerSectionMoved();
    // Sorts `order` by the sort settings; true when it is sorted by the rows' kept keys (every
    // row has one), false when it had to be compared otherwise.
    bool sortOrder(std::vector<ItemPos>& order) const;
    // Where the new rows `added` go among the rows shown (mergeRowsByKeys), when the rows are in
    // the order of their kept keys by the sort settings, a strict weak order that the new rows
    // keep; false otherwise (the whole list is sorted then).
    bool mergeAdded(std::vector<ItemPos>& added, std::vector<std::size_t>& before);
    // Shows the rows in `order`, which sortOrder sorted (`byKeys`: its result).
    void showSortedRows(const std::vector<ItemPos>& order, bool byKeys);
    // How the rows `order`, sorted by their kept keys, stand (KeyOrder).
    KeyOrder keyOrderOf(const std::vector<ItemPos>& order) const;
    const RowSortKey* keyOf(ItemPos pos) const;
    // Stores the item's row data; true when the list must be sorted again.
    bool updateRow(ItemPos pos, const CWPapier& item, const ListRowContext& context);
    // Moves the row of `pos` from the readers of the items `before` to those of `after`.
    void relinkReads(ItemPos pos, const std::array<ItemPos, 2>& before, const std::array<ItemPos, 2>& after);
    // The rows to refresh for the items `named`: theirs, then the rows that read one of them, each
    // once. False when one of them holds no item (every row is made anew then).
    bool rowsToRefresh(const CWPapierDoc& doc, const std::unordered_set<std::int64_t>& named,
                       std::vector<ItemPos>& rows) const;
    // After a sort: the focused row, else the first selected, else row 0 gets focus and selection,
    // shown whole, and the selection check runs.
    void showCurrentRow();
    void updateTotals();
    ListRowsSelection rowsSelection() const;
    void showTestResult(const DownloadStatus& record);
    void toggleColumn(int column);
    void chooseTimeFrame(int days);
    void addCommands();
    bool anySelected(const std::function<bool(const CWPapier&)>& test) const;
    const CWPapier* focusedItem() const;
    void addItemCommands();
    // The Properties command, when its update handler allows it (a row focused, no download).
    void runPropertiesCommand();
    void addClipboardCommands();
    // Copies the selected items to the clipboard; says so with a box when it cannot.
    bool copySelectedItems();
    // What the sheet does for its Import and Update buttons: the item's import, the item's update.
    ItemSheetHooks sheetHooks();
    // The focus and the selection on the item at `pos`, else on row 0 (the rows made anew first).
    void focusAfterChange(ItemPos pos);
    bool clipboardHoldsItems() const;

    friend class Model;
    Model* m_model = nullptr;
    CImageList m_ImageList;
    bool m_bInitialized = false;
    bool m_bNeverShown = false;
    bool m_bApplyingHeader = false;
    bool m_bSelectionCheckQueued = false;
    int m_nRefreshing = 0;
    ListViewOptions m_options;
    ListSelection m_selection;
    ImportWizardPages m_importPages;
    std::unordered_map<ItemPos, RowData> m_rowData;
    // Item -> the rows whose texts read its values (RowData::reads): a change of the item refreshes
    // them too, at a cost in proportion to them.
    std::unordered_map<ItemPos, std::vector<ItemPos>> m_readers;
    // How the rows stand (KeyOrder).
    std::optional<KeyOrder> m_keyOrder;
    // How names compare: the user's locale's collation, taken when the view is made.
    NameCollation m_collation;
    // The rows of a cash account and of an investment history.
    int m_nCashAccountRows = 0;
    int m_nHistoryRows = 0;
    unsigned m_lastContextMenu = 0;
    std::mt19937 m_random{std::random_device{}()};
    QPoint m_lastContextMenuPoint;
};
