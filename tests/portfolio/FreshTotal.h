#pragma once
// The total of the holdings as of a moment, computed from scratch as it is defined, for tests that
// compare it with what the document keeps: for every item in list order, the units held then
// (buys less sells dated on or before it; on the cash account 1 once it has a transaction on or
// before it) times the close of the newest quotation on or before it, walked over copies of the
// lists with the date rules themselves; the date is the latest of the dates used (the quotation's
// or the last transaction's on or before it, whichever is later), from 23 January 1975 on.

#include "portfolio/WPapierDoc.h"

#include <cstring>
#include <sstream>
#include <string>

namespace testtotal {

struct Total {
    bool contributed = false;
    double close = 0.0;
    OleDate date;
};

inline Total freshTotal(const CWPapierDoc& doc, const OleDate& now) {
    Total out;
    out.date = CWPapier::fallbackDate();
    const auto lock = doc.LockList();
    for (const CWPapier* item : doc.GetItemPointers()) {
        double units = 0.0;
        bool anyTransaction = false;
        OleDate lastTransaction = CWPapier::fallbackDate();
        for (const CTransaction& t : item->GetTransactionListCopy()) {
            if (!dateEarlierOrEqual(t.m_dtDate, now))
                continue;
            anyTransaction = true;
            lastTransaction = t.m_dtDate;
            if (t.m_nType == CTransaction::kBuy)
                units += t.m_dUnits;
            else if (t.m_nType == CTransaction::kSell)
                units -= t.m_dUnits;
        }
        if (item->m_bCashAccount)
            units = anyTransaction ? 1.0 : 0.0;
        const std::vector<CKurs> quotations = item->GetQuotationListCopy();
        if (units == 0.0 || quotations.empty())
            continue;
        CKurs current; // close 0 and its own date when none is on or before now
        for (std::size_t i = quotations.size(); i-- > 0;)
            if (dateEarlierOrEqual(quotations[i].m_dtDate, now)) {
                current = quotations[i];
                break;
            }
        OleDate date = current.m_dtDate;
        if (dateLater(lastTransaction, date))
            date = lastTransaction;
        out.close += units * current.m_dClose;
        if (dateLater(date, out.date))
            out.date = date;
        out.contributed = true;
    }
    return out;
}

// What differs between a total the document gave and the fresh one (the close to the last bit,
// the date's value and status); empty when nothing.
inline std::string difference(bool contributed, const CKurs& got, const Total& fresh) {
    std::ostringstream out;
    out.precision(17);
    if (contributed != fresh.contributed)
        out << "contributed " << contributed << ", fresh " << fresh.contributed << "; ";
    if (std::memcmp(&got.m_dClose, &fresh.close, sizeof(double)) != 0)
        out << "total " << got.m_dClose << ", fresh " << fresh.close << "; ";
    if (got.m_dtDate.m_dt != fresh.date.m_dt || got.m_dtDate.GetStatus() != fresh.date.GetStatus())
        out << "date " << got.m_dtDate.Format("%Y-%m-%d %H:%M:%S") << " (" << got.m_dtDate.m_dt << "), fresh "
            << fresh.date.Format("%Y-%m-%d %H:%M:%S") << " (" << fresh.date.m_dt << "); ";
    return out.str();
}

} // namespace testtotal
