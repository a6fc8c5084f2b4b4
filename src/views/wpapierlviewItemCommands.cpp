// The list view's item and clipboard commands: the property sheet on a chosen page, a new item,
// deleting, a quotation typed in, the item's web page, the investment history, copy, cut, paste.
#include "views/wpapierlview.h"

#include "dialogs/DlgKurs.h"
#include "dialogs/ItemSheetParts.h"
#include "dialogs/WPPropertiesSheet.h"
#include "framework/FrameWnd.h"
#include "framework/HelpPages.h"
#include "framework/ItemTableModel.h"
#include "framework/MessageBoxes.h"
#include "framework/ResourceIds.h"
#include "framework/StringTable.h"
#include "portfolio/WPapierDoc.h"
#include "retrieval/ServerConfigStore.h"
#include "retrieval/UpdateOrchestration.h"
#include "views/wpapierlviewClipboard.h"
#include "views/wpapierlviewItems.h"

#include <QClipboard>
#include <QGuiApplication>

namespace {

// The question OnDeleteItems shows before it deletes anything; only an answer of Yes goes on.
constexpr unsigned IDS_DELETE_SELECTED_ITEMS = 40057;

// An ordinary item is neither the cash account nor the investment-history item. Deleting, cutting,
// opening the web page and the three transaction commands use this test.
bool isOrdinary(const CWPapier& item) {
    return item.m_bCashAccount == 0 && item.m_bInvestmentHistory == 0;
}

} // namespace

// Each command gets a handler and an update handler that enables it. The enable rules test the
// focused item through the small predicates defined here.
void CWPapierLView::addItemCommands() {
    // Without a focused item this gives false, so every rule built on it disables its command when
    // no row has the focus. For example, focused(notCash) on the cash account also gives false.
    const auto focused = [this](const std::function<bool(const CWPapier&)>& test) {
        const CWPapier* item = focusedItem();
        return item != nullptr && test(*item);
    };
    const auto any = [](const CWPapier&) { return true; };
    const auto notCash = [](const CWPapier& item) { return item.m_bCashAccount == 0; };
    const auto notHistory = [](const CWPapier& item) { return item.m_bInvestmentHistory == 0; };
    const auto history = [](const CWPapier& item) { return item.m_bInvestmentHistory != 0; };

    // Commands that open the sheet on one page, with the rule that enables each.
    struct SheetCommand {
        CommandId id;
        int page;
        std::function<bool()> enabled;
    };
    // All eight entries open the same sheet through ShowItemPropertiesOf and differ only in page
    // and enable rule. ID_DISPLAY_INVESTMENT, ID_ADD_TRANSACTION and the three transaction ids all
    // land on page 4 with different rules.
    const SheetCommand sheetCommands[] = {
        // Not while the item downloads: the download writes into the item the sheet edits.
        {ID_ITEM_PROPERTIES, 0,
         [this] {
             // The download check is made for the focused position, the item the sheet would open
             // on.
             const CWPapierDoc* doc = GetDocument();
             return focusedItem() && !doc->IsDownloadInProgress(m_selection.m_posCurrentItem);
         }},
        {ID_CHART_PROPERTIES, 2, [this] { return focusedItem() && !m_selection.m_SelectedItems.empty(); }},
        {ID_DISPLAY_QUOTATIONS, 3, [=] { return focused(notCash); }},
        {ID_DISPLAY_INVESTMENT, 4, [=] { return focused(any); }},
        {ID_ADD_TRANSACTION, 4, [=] { return focused(notHistory); }},
        {ID_TRANSACTION_FIRST, 4, [=] { return focused(isOrdinary); }},
        {ID_TRANSACTION_FIRST + 1, 4, [=] { return focused(isOrdinary); }},
        {ID_TRANSACTION_LAST, 4, [=] { return focused(isOrdinary); }},
    };
    // The page and the rule are copied into the lambdas. sheetCommands is a local array, so
    // capturing `command` by reference would dangle once addItemCommands returns.
    for (const SheetCommand& command : sheetCommands) {
        addCommand(command.id, [this, page = command.page] { ShowItemPropertiesOf(page, -1); });
        // The rules capture `this`, directly or through the copied `focused`, so they hold for as
        // long as the view does.
        addUpdateHandler(command.id, [enabled = command.enabled](CmdUI& ui) { ui.Enable(enabled()); });
    }

    addCommand(ID_NEW_ITEM, [this] { OnNewItem(); });
    // A new item needs only a document, not a focused or selected row.
    addUpdateHandler(ID_NEW_ITEM, [this](CmdUI& ui) { ui.Enable(GetDocument() != nullptr); });
    addCommand(ID_DELETE_ITEM, [this] { OnDeleteItems(); });
    // Delete is enabled through anySelected(isOrdinary) on the selection. OnDeleteItems itself
    // checks only for a document and a non-empty selection.
    addUpdateHandler(ID_DELETE_ITEM, [this](CmdUI& ui) { ui.Enable(anySelected(isOrdinary)); });
    addCommand(ID_ADD_QUOTATION, [this] { OnAddQuotation(); });
    // This is the same test OnAddQuotation repeats, so the command does nothing on the cash
    // account even when called directly.
    addUpdateHandler(ID_ADD_QUOTATION, [=](CmdUI& ui) { ui.Enable(focused(notCash)); });
    addCommand(ID_OPEN_WEB_PAGE, [this] { OnOpenWebPage(); });
    addUpdateHandler(ID_OPEN_WEB_PAGE, [=](CmdUI& ui) { ui.Enable(focused(isOrdinary)); });
    addCommand(ID_RECALCULATE_HISTORY, [this] { OnRecalculateHistory(); });
    // Recalculating is offered only while the investment-history item has the focus.
    addUpdateHandler(ID_RECALCULATE_HISTORY, [=](CmdUI& ui) { ui.Enable(focused(history)); });
}

void CWPapierLView::addClipboardCommands() {
    addCommand(ID_EDIT_COPY, [this] { OnEditCopy(); });
    // Copy accepts any selection, including the cash account and the history item. Cut uses the
    // same rule as delete because it deletes after copying.
    addUpdateHandler(ID_EDIT_COPY, [this](CmdUI& ui) { ui.Enable(!m_selection.m_SelectedItems.empty()); });
    addCommand(ID_EDIT_CUT, [this] { OnEditCut(); });
    addUpdateHandler(ID_EDIT_CUT, [this](CmdUI& ui) { ui.Enable(anySelected(isOrdinary)); });
    addCommand(ID_EDIT_PASTE, [this] { OnEditPaste(); });
    // Paste needs a document to receive the items and items on the clipboard.
    addUpdateHandler(ID_EDIT_PASTE, [this](CmdUI& ui) { ui.Enable(GetDocument() && clipboardHoldsItems()); });
}

// This asks the parent frame when there is one. Without a frame it reads the application
// clipboard's data directly, and gives false when there is no clipboard.
bool CWPapierLView::clipboardHoldsItems() const {
    // The frame keeps the clipboard's formats, so the question costs nothing there.
    if (FrameWnd* frame = GetParentFrame())
        return frame->clipboardHas(QString::fromLatin1(kItemClipboardMimeType));
    const QClipboard* clipboard = QGuiApplication::clipboard();
    return clipboard && HasItemClipboardData(clipboard->mimeData());
}

// The command runs only when its update handler ran and enabled it. The same rule (focused item,
// no download) therefore guards this path and the menu.
void CWPapierLView::runPropertiesCommand() {
    CmdUI ui(ID_ITEM_PROPERTIES);
    if (runUpdateHandler(ui) && ui.enabled())
        runCommand(ID_ITEM_PROPERTIES);
}

// Both hooks look up the document again each time the sheet calls them, so they do nothing once
// the view has no document.
ItemSheetHooks CWPapierLView::sheetHooks() {
    ItemSheetHooks hooks;
    hooks.importItem = [this](ItemPos pos) {
        // The import wizard runs only for a position that still holds an item.
        if (CWPapierDoc* doc = GetDocument(); doc && doc->GetItem(pos))
            RunImportWizard(*doc, pos, m_importPages, services(), this);
    };
    hooks.updateItem = [this](ItemPos pos) {
        // ItemsAt is asked for the single position; an empty result skips the update.
        if (CWPapierDoc* doc = GetDocument())
            if (const std::vector<CWPapier*> items = ItemsAt(*doc, {pos}); !items.empty())
                UpdateItemsNow(*doc, items);
    };
    return hooks;
}

// This gives 0 without a document or a focused item, else the sheet's result for the focused item.
int CWPapierLView::ShowItemPropertiesOf(int page, int quotationIndex) {
    CWPapierDoc* doc = GetDocument();
    if (!doc || !focusedItem())
        return 0;
    return ShowItemProperties(*doc, m_selection.m_posCurrentItem, page, quotationIndex, services(), sheetHooks(), this);
}

// The list is flushed first so its rows match the document before any row lookup. When `pos` has
// no row (gone, or kNoItemPos), the first row takes its place. With an empty list nothing is
// scrolled.
void CWPapierLView::focusAfterChange(ItemPos pos) {
    flush();
    DeselectAll();
    if (rowOf(pos) < 0 && model().rowCount() > 0)
        pos = model().itemAt(0);
    SelectItem(pos);
    if (const int row = rowOf(pos); row >= 0)
        GetListCtrl().scrollTo(model().index(row, 0));
}

// The item is added before the sheet opens, so the sheet edits a real item. OK keeps it; any other
// result deletes it again.
void CWPapierLView::OnNewItem() {
    CWPapierDoc* doc = GetDocument();
    if (!doc)
        return;
    // A colour is picked at random: with 8 colours, a random value of 13 picks index 5.
    const COLORREF colour = kNewItemColours[m_random() % kNewItemColours.size()];
    // This is kept so that Cancel can restore the modified flag as it was before the item was
    // added.
    const bool wasModified = doc->IsModified();
    const ItemPos pos = doc->AddNewItem(NewItemProperties(colour, services().localNow()));
    // Nothing is added and no sheet is shown when the document could not add the item.
    if (pos == kNoItemPos)
        return;
    // Whatever else marks or saves the portfolio while the sheet is open (a timed update and its
    // auto-save, say) moves this serial: Cancel then leaves the portfolio modified, as it holds
    // other changes or its file holds the new item. Otherwise Cancel leaves the flag as it was.
    const std::uint64_t flagSerial = doc->modifiedFlagSerial();
    // The new row is selected and scrolled into view before the sheet opens.
    focusAfterChange(pos);

    const int result = ShowItemProperties(*doc, pos, 0, -1, services(), sheetHooks(), this, ItemSheetLaunch::NewItem);
    // On OK the new item becomes the current item, and the selected and chart items are emptied.
    // The views are then rebuilt and focused on it again after UpdateAllViews.
    if (result == IDOK) {
        doc->SetModifiedFlag();
        m_selection.m_posCurrentItem = pos;
        m_selection.m_SelectedItems.clear();
        m_selection.m_ChartItems.clear();
        doc->UpdateAllViews(nullptr, 0);
        focusAfterChange(pos);
    } else {
        // Worked case: the portfolio was unmodified and nothing moved the serial, so the flag ends
        // false. If an auto-save ran meanwhile, it ends true.
        const bool touchedMeanwhile = doc->modifiedFlagSerial() != flagSerial;
        doc->DeleteItem(pos);
        doc->SetModifiedFlag(wasModified || touchedMeanwhile);
        // The flush drops the deleted item's row from the list.
        flush();
    }
}

void CWPapierLView::OnDeleteItems() {
    CWPapierDoc* doc = GetDocument();
    if (!doc)
        return;
    // Any answer but Yes leaves both the selection and the document untouched.
    if (services().boxes->messageBox(LoadString(IDS_DELETE_SELECTED_ITEMS), MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    OnSelectionChanged(); // the rows as they are now
    if (m_selection.m_SelectedItems.empty())
        return;

    const ListViewExCtrl& list = GetListCtrl();
    const QItemSelectionModel* rows = list.selectionModel();
    // A snapshot of each row's selected state, taken before anything is deleted, is indexed by row
    // for RowToFocusAfterDelete.
    std::vector<bool> selected(static_cast<std::size_t>(model().rowCount()));
    for (int row = 0; row < model().rowCount(); ++row)
        selected[static_cast<std::size_t>(row)] = rows->isRowSelected(row, {});
    const int focusRow =
        RowToFocusAfterDelete(selected, list.currentIndex().isValid() ? list.currentIndex().row() : -1);
    // A row at or past the row count means no row. focusAfterChange then falls back to the first
    // remaining row.
    const ItemPos focus = focusRow < model().rowCount() ? model().itemAt(focusRow) : kNoItemPos;
    // This is set before the deletion, because DeleteItems updates the views while it runs.
    m_selection.m_posCurrentItem = focus;

    doc->DeleteItems(ItemsAt(*doc, m_selection.m_SelectedItems)); // it updates the views itself
    focusAfterChange(focus);
}

// The cash-account and focus checks are repeated here, so a direct call behaves like the enabled
// menu command.
void CWPapierLView::OnAddQuotation() {
    CWPapierDoc* doc = GetDocument();
    const CWPapier* item = focusedItem();
    if (!doc || !item || item->m_bCashAccount)
        return;
    const ItemPos pos = m_selection.m_posCurrentItem;
    CDlgKurs dialog(services(), this);
    dialog.m_strItemName = doc->GetItemName(pos);
    const OleDate now = services().localNow();
    // The proposed time is now cut to the minute: 14:37:52 becomes 14:37:00.
    dialog.SetDateTime(OleDate(now.GetYear(), now.GetMonth(), now.GetDay(), now.GetHour(), now.GetMinute(), 0));
    if (dialog.DoModal() != IDOK)
        return;
    // The close is passed to the constructor; open, volume, low and high are copied afterwards.
    CKurs quotation(dialog.GetDateTime(), dialog.m_dClose);
    quotation.m_dOpen = dialog.m_dOpen;
    quotation.m_dVolume = dialog.m_dVolume;
    quotation.m_dLow = dialog.m_dLow;
    quotation.m_dHigh = dialog.m_dHigh;
    // The program's DisableIntraday option is passed as a bool.
    doc->AddQuotationToItem(pos, quotation, doc->programOptions().DisableIntraday != 0, true);
}

// Without a focused ordinary item, nothing opens.
void CWPapierLView::OnOpenWebPage() {
    const CWPapier* item = focusedItem();
    if (!item || !isOrdinary(*item))
        return;
    const ServerSettings& own = item->m_Server;
    std::string url = own.m_strURL;
    // The item's own URL is used when it names no server or names the local definition. Otherwise
    // the URL comes from the settings stored under that server name.
    if (!own.m_strName.empty() && own.m_strName != kLocalDefinitionName) {
        ServerSettings stored;
        LoadServerSettings(own.m_strName, &stored, *services().settings);
        url = stored.m_strURL;
    }
    // Name and symbol go in percent-encoded, so they stay values of the address; the shell opens
    // only web pages and local files, and a page not opened is told.
    ::openWebPage(services(), WebPageUrl(url, item->m_strName, item->m_strSymbol));
}

// This recomputes the document's whole investment-value history, and only while the history item
// has the focus.
void CWPapierLView::OnRecalculateHistory() {
    CWPapierDoc* doc = GetDocument();
    const CWPapier* item = focusedItem();
    if (doc && item && item->m_bInvestmentHistory)
        doc->RecomputeSumInvestValueHistory();
}

// ---------------------------------------------------------------- clipboard

bool CWPapierLView::copySelectedItems() {
    CWPapierDoc* doc = GetDocument();
    if (!doc)
        return false;
    // The selection is refreshed so that the copy holds the rows as they are shown now.
    OnSelectionChanged();
    if (CopyItemsToClipboard(QGuiApplication::clipboard(), *doc, m_selection.m_SelectedItems))
        return true;
    // A failed copy returns false after the message box, which makes cut skip the delete.
    services().boxes->messageBox(LoadString(IDS_CLIPBOARD_OPEN_FAILED), MB_OK | MB_ICONEXCLAMATION);
    return false;
}

void CWPapierLView::OnEditCopy() {
    copySelectedItems();
}

void CWPapierLView::OnEditCut() {
    // OnDeleteItems still asks for confirmation. Answering No leaves the items on the clipboard
    // and in the portfolio.
    if (copySelectedItems())
        OnDeleteItems();
}

void CWPapierLView::OnEditPaste() {
    CWPapierDoc* doc = GetDocument();
    if (!doc)
        return;
    QClipboard* clipboard = QGuiApplication::clipboard();
    // Without a clipboard the same failure message as for copying is shown.
    if (!clipboard) {
        services().boxes->messageBox(LoadString(IDS_CLIPBOARD_OPEN_FAILED), MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    const ItemPasteResult result = PasteItemsFromClipboard(clipboard, *doc);
    // When reading fails, the portfolio is left as it is, apart from what PasteItemsFromClipboard
    // itself did.
    if (!result.ok) {
        services().boxes->messageBox(LoadString(IDS_CLIPBOARD_READ_FAILED), MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    // When nothing was pasted, the selection and focus stay as they were.
    if (result.pasted.empty())
        return;
    // The last pasted item becomes the current and focused item, and the previous selection is
    // dropped.
    m_selection.m_posCurrentItem = result.pasted.back();
    m_selection.m_SelectedItems.clear();
    m_selection.m_ChartItems.clear();
    focusAfterChange(result.pasted.back());
}
