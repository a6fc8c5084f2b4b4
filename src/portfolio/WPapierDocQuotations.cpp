// Quotation operations: adding, replacing and deleting an item's quotations, with the investment
// history following every change that can alter the current value of the holdings.

#include "portfolio/DocLog.h"
#include "portfolio/WPapierDoc.h"

int CWPapierDoc::AddQuotationToItem(ItemPos pos, const CKurs& quotation, bool bSameDay, bool bUpdateViews) {
    // Asked before the list is locked: the chart draws under its own locks and then locks the
    // list, so the list lock must never be held while the chart's are taken. A caller that holds
    // the list lock gets the chart told, as it cannot be asked.
    DocumentObserver* chart = bUpdateViews && m_portfolioHost ? m_portfolioHost->chartView() : nullptr;
    const bool itemShown = chart && shownInChart(pos).value_or(true);
    // The history follows the item's newest value: the chart that shows the history is told of it
    // even when it does not show the item (and of a new history value also when the item's own
    // views are not told).
    const std::optional<bool> historyShown = shownInChart(FindInvestmentHistoryItem());
    const bool historyShownInChart = historyShown.value_or(true);
    const ListLock lock(*this);
    CWPapier* item = itemLocked(pos);
    if (!item)
        return -1;
    const int index = item->AddQuotation(quotation, bSameDay);
    // Only a new newest value of an ordinary item with units changes the current total.
    bool historyChanged = false;
    if (index == item->GetQuotationCount() - 1 && !item->m_bInvestmentHistory && !item->m_bCashAccount &&
        item->m_dUnits > 0.0) {
        updateSumInvestValueLocked(historyShown);
        historyChanged = true;
    }
    if (bUpdateViews) {
        SetModifiedFlag(true);
        // The chart is told only when it shows the item, and of the history also when it shows
        // the history.
        DocumentObserver* sender = chart && !itemShown ? chart : nullptr;
        UpdateAllViews(sender, pos);
        const ItemPos history = FindInvestmentHistoryItem();
        if (historyChanged && history != kNoItemPos)
            UpdateAllViews(historyShownInChart ? nullptr : sender, history);
    }
    return index;
}

bool CWPapierDoc::DeleteQuotation(ItemPos pos, int index) {
    const ListLock lock(*this);
    CWPapier* item = itemLocked(pos);
    if (!item || !item->DeleteQuotation(index))
        return false;
    if (!item->m_bInvestmentHistory)
        UpdateSumInvestValue();
    SetModifiedFlag();
    UpdateAllViews(nullptr, 0);
    return true;
}

int CWPapierDoc::ReplaceQuotation(ItemPos pos, int index, const CKurs& quotation) {
    const ListLock lock(*this);
    CWPapier* item = itemLocked(pos);
    if (!item)
        return -1;
    const int result = item->ReplaceQuotation(index, quotation);
    if (result < 0)
        return -1;
    if (!item->m_bInvestmentHistory)
        UpdateSumInvestValue();
    SetModifiedFlag();
    UpdateAllViews(nullptr, 0);
    return result;
}

template <class Operation> bool CWPapierDoc::deleteQuotations(ItemPos pos, Operation&& operation) {
    // Asked before the list is locked, as AddQuotationToItem asks it.
    const std::optional<bool> historyShown = shownInChart(FindInvestmentHistoryItem());
    const ListLock lock(*this);
    CWPapier* item = itemLocked(pos);
    if (!item || !operation(*item))
        return false;
    // The total's date may move back (its newest quotations gone): the history follows in either
    // direction. All views are told below.
    if (!item->m_bInvestmentHistory)
        bringSumInvestValueUpToDateLocked(historyShown, false);
    SetModifiedFlag();
    UpdateAllViews(nullptr, 0);
    return true;
}

bool CWPapierDoc::DeleteAllQuotations(ItemPos pos) {
    return deleteQuotations(pos, [](CWPapier& item) { return item.DeleteAllQuotations(); });
}

bool CWPapierDoc::DeleteQuotationInterval(ItemPos pos, const OleDate& from, const OleDate& to) {
    return deleteQuotations(pos, [&](CWPapier& item) { return item.DeleteQuotationInterval(from, to); });
}

bool CWPapierDoc::DeleteMultipleQuotations(ItemPos pos, int mode) {
    return deleteQuotations(pos, [mode](CWPapier& item) { return item.DeleteMultipleQuotations(mode); });
}
