/*
 * These functions keep the list view's selection in step with its rows and build its status-bar
 * texts. OnSelectionChanged refills the selected and chart items from the reported rows and
 * compares them with the previous state. Only on a change does it remake the sum text through
 * selectionVolume and selectionSumText. refreshSelectionSum remakes just the text for a total it
 * is given. GetInvestmentTotals reads the investment-history item after bringing it up to date,
 * and totalInvestmentText turns those figures into text.
 */
#include "views/wpapierlviewSelection.h"
#include "framework/StringTable.h"

#include "log/NumberFormat.h"
#include "platform/TextCodec.h"
#include "portfolio/WPapierDoc.h"
#include "views/GraphViewLayout.h"
#include "views/wpapierlviewLog.h"
#include "views/wpapierlviewStrings.h"

#include <algorithm>

namespace {

// The change of `total` since an earlier value; no percentage against 0.
void changeSince(double total, double earlier, double& change, double& percent) {
    // For a total of 110 against an earlier 100, the change is 10 and the percentage is 10.
    // Against 0, `percent` keeps the value it had.
    change = total - earlier;
    if (earlier != 0.0)
        percent = total * 100.0 / earlier - 100.0;
}

} // namespace

RowSelectionState newRowSelectionState(const ListSelection& selection, ItemPos pos) {
    // The current item's row starts focused and selected. kNoItemPos never counts as the current
    // item.
    if (pos != kNoItemPos && pos == selection.m_posCurrentItem)
        return {true, true};
    const auto& selected = selection.m_SelectedItems;
    return {false, std::find(selected.begin(), selected.end(), pos) != selected.end()};
}

SelectionCheck OnSelectionChanged(ListSelection& selection, const ListRowsSelection& rows, CWPapierDoc& doc,
                                  const OleDate& now) {
    // The previous state is kept only to tell afterwards whether anything changed.
    const std::size_t previousCount = selection.m_SelectedItems.size();
    const ItemPos previousCurrent = selection.m_posCurrentItem;
    const bool previousCurrentSelected = selection.m_bCurrentItemSelected;
    const std::vector<ItemPos> previousChartItems = selection.m_ChartItems;
    selection.m_SelectedItems.clear();
    selection.m_ChartItems.clear();
    selection.m_posCurrentItem = rows.focused;
    // The focused row counts as selected only when there is a focused item.
    selection.m_bCurrentItemSelected = rows.focused != kNoItemPos && rows.focusedSelected;

    {
        const auto lock = doc.LockList();
        for (ItemPos pos : rows.selected) {
            // Positions that hold no item are dropped from both lists.
            if (!doc.GetItem(pos))
                continue;
            selection.m_SelectedItems.push_back(pos);
            selection.m_ChartItems.push_back(pos);
        }
        // The cash account leaves the chart only when more than one item is chosen. Cash plus two
        // holdings charts the two; cash alone is charted. Every position left holds an item, since
        // it was checked under the same lock.
        if (selection.m_ChartItems.size() > 1)
            std::erase_if(selection.m_ChartItems, [&](ItemPos pos) { return doc.GetItem(pos)->m_bCashAccount != 0; });
    }

    SelectionCheck check;
    // The selected items are compared by count, while the chart items are compared entry by entry,
    // order included.
    check.changed = selection.m_posCurrentItem != previousCurrent ||
                    selection.m_SelectedItems.size() != previousCount ||
                    selection.m_bCurrentItemSelected != previousCurrentSelected ||
                    selection.m_ChartItems != previousChartItems; // the comparison draws in row order
    if (!check.changed)
        return check;
    LV_LOG(LOG_LEVEL_DEBUG, "Modified ListView selection: %i items selected",
           static_cast<int>(selection.m_SelectedItems.size()));
    // The old text is cleared, so an empty selection ends with an empty text.
    selection.m_strSumText.clear();
    if (selection.m_SelectedItems.empty())
        return check;
    const double volume = selectionVolume(doc, selection.m_SelectedItems, now);
    // The total only matters, and the history is only brought up to date, for a volume to share.
    const double total = volume > 0.0 ? GetInvestmentTotals(doc).total : 0.0;
    check.text = selectionSumText(volume, total);
    selection.m_strSumText = check.text;
    return check;
}

// An empty selection gives an empty text. `changed` compares the new text with the last one and
// then stores it.
SelectionCheck refreshSelectionSum(ListSelection& selection, const CWPapierDoc& doc, double total, const OleDate& now) {
    SelectionCheck check;
    if (!selection.m_SelectedItems.empty())
        check.text = selectionSumText(selectionVolume(doc, selection.m_SelectedItems, now), total);
    check.changed = check.text != selection.m_strSumText;
    selection.m_strSumText = check.text;
    return check;
}

// Worked case: 20 units with a close of 12.50 in force adds 250. Items with no units at `now`, or
// without quotations, add nothing.
double selectionVolume(const CWPapierDoc& doc, std::span<const ItemPos> items, const OleDate& now) {
    const auto lock = doc.LockList();
    double volume = 0.0;
    for (ItemPos pos : items) {
        const CWPapier* item = doc.GetItem(pos);
        if (!item)
            continue;
        const double units = item->GetUnitsOnDate(now);
        if (units == 0.0 || item->IsQuotationListEmpty())
            continue;
        CKurs quotation;
        item->GetQuotationOnOrBefore(now, quotation);
        volume += units * quotation.m_dClose;
    }
    return volume;
}

std::string selectionSumText(double volume, double total) {
    // The negated test also catches a NaN volume.
    if (!(volume > 0.0))
        return LoadString(IDS_READY);
    const std::string amount = FormatNumberGrouped("%.2lf", volume);
    // Without a positive total there is no share to show.
    if (!(total > 0.0))
        return textcodec::formatText(LoadString(IDS_SELECTION_VOLUME).c_str(), amount.c_str());
    const std::string share =
        textcodec::formatText(LoadString(IDS_SELECTION_SHARE).c_str(), amount.c_str(), volume * 100.0 / total);
    return textcodec::formatText(LoadString(IDS_SELECTION_VOLUME).c_str(), share.c_str());
}

// The list lock is taken twice. The first pass checks for a history with quotations and logs the
// current sum. The update then runs unlocked, and a second pass reads the figures.
InvestmentTotals GetInvestmentTotals(CWPapierDoc& doc) {
    InvestmentTotals t;
    {
        const auto lock = doc.LockList();
        const CWPapier* history = doc.GetItemAt(doc.FindInvestmentHistoryItem());
        CKurs latest;
        // With no history item, or one without quotations, every figure stays zero or false and no
        // update runs.
        if (!history || !history->GetLastQuotation(latest))
            return t;
        // From the values the document keeps: a refresh after one new quotation then costs no walk
        // over every item's quotations and transactions.
        CKurs computed;
        doc.CurrentSumInvestValue(computed);
        LV_LOG(LOG_LEVEL_DEBUG, "Total investment current: %s %.2lf, latest on list: %s %.2lf",
               computed.m_dtDate.Format("%x").c_str(), computed.m_dClose, latest.m_dtDate.Format("%x").c_str(),
               latest.m_dClose);
    }
    // The history brought up to date with the total whenever it does not hold it: also when the
    // total's date moved back (a delete, the clock set back) or the history was edited. Without the
    // list lock, so that the chart can be asked whether it shows the history; the views are told
    // when the history changed.
    doc.BringSumInvestValueUpToDate();
    const auto lock = doc.LockList();
    // The history is looked up again, because the list was unlocked while it was brought up to
    // date.
    const ItemPos historyPos = doc.FindInvestmentHistoryItem();
    CKurs latest;
    if (!doc.GetItemAt(historyPos) || !doc.GetItemAt(historyPos)->GetLastQuotation(latest))
        return t;
    const CWPapier& history = *doc.GetItemAt(historyPos);
    t.total = latest.m_dClose;
    CKurs previous;
    t.havePrevious = history.GetPreviousQuotation(previous);
    if (t.havePrevious)
        changeSince(t.total, previous.m_dClose, t.changeSincePrevious, t.percentSincePrevious);
    CKurs first;
    t.haveFirst = history.GetFirstQuotation(first);
    if (t.haveFirst)
        changeSince(t.total, first.m_dClose, t.changeSinceFirst, t.percentSinceFirst);
    return t;
}

// The first case shows the total alone. With a first value but no previous one, the flag picks the
// percent or amount text with just the total. With both, the flag picks the change since the
// previous value in percent or as a signed amount.
std::string totalInvestmentText(const InvestmentTotals& t, bool procentualValue) {
    const std::string total = FormatNumberGrouped("%4.2lf", t.total);
    if (!t.haveFirst)
        return textcodec::formatText(LoadString(IDS_TOTAL_INVESTMENT).c_str(), total.c_str());
    if (!t.havePrevious)
        return textcodec::formatText(
            LoadString(procentualValue ? IDS_TOTAL_INVESTMENT_PERCENT : IDS_TOTAL_INVESTMENT_AMOUNT).c_str(),
            total.c_str());
    if (procentualValue)
        return textcodec::formatText(LoadString(IDS_TOTAL_INVESTMENT_PERCENT_LAST).c_str(), total.c_str(),
                                     t.percentSincePrevious);
    // %+ always prints a sign, e.g. +12.50 or -3.00.
    const std::string change = FormatNumberGrouped("%+4.2lf", t.changeSincePrevious);
    return textcodec::formatText(LoadString(IDS_TOTAL_INVESTMENT_AMOUNT_LAST).c_str(), total.c_str(), change.c_str());
}
