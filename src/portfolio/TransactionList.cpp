/*
 * Implements the changes to an item's transaction list. Each change keeps the counts behind
 * ordered() up to date from the changed record and its neighbours only, without a walk over the
 * whole list. It then calls changed(), which steps the generation and tells the owner's hook the
 * first index affected. countOnOrBefore relies on those counts: only an ordered list is binary
 * searched.
 */
#include "portfolio/TransactionList.h"

#include "portfolio/QuotationList.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <utility>

namespace {

// 1 when the date key goes down from a to b, by the same keys QuotationList uses, so both lists
// judge order alike.
int descent(const CTransaction& a, const CTransaction& b) {
    return QuotationList::key(a.m_dtDate) > QuotationList::key(b.m_dtDate) ? 1 : 0;
}

int irregular(const CTransaction& t) {
    return QuotationList::regular(t.m_dtDate) ? 0 : 1;
}

// The same date to the bit: what a search by date finds is unchanged.
bool sameDate(const OleDate& a, const OleDate& b) {
    return a.m_status == b.m_status && std::bit_cast<std::uint64_t>(a.m_dt) == std::bit_cast<std::uint64_t>(b.m_dt);
}

} // namespace

void TransactionList::insert(std::size_t i, const CTransaction& record) {
    m_records.insert(m_records.begin() + static_cast<std::ptrdiff_t>(i), record);
    const std::size_t n = m_records.size();
    // After the insert, i-1 and i+1 are the pair that were neighbours before; their step is taken
    // out. For example, with keys 5, 3 and 4 inserted between them, the count loses 1 for 5>3,
    // gains 1 for 5>4 and 0 for 4<3: a net of 0.
    if (i > 0 && i + 1 < n)
        m_descents -= descent(m_records[i - 1], m_records[i + 1]);
    if (i > 0)
        m_descents += descent(m_records[i - 1], m_records[i]);
    if (i + 1 < n)
        m_descents += descent(m_records[i], m_records[i + 1]);
    m_irregular += irregular(m_records[i]);
    changed(i, false);
}

void TransactionList::erase(std::size_t i) {
    // Counts are taken before the record goes, while it and both neighbours are still in place.
    const std::size_t n = m_records.size();
    if (i > 0)
        m_descents -= descent(m_records[i - 1], m_records[i]);
    if (i + 1 < n)
        m_descents -= descent(m_records[i], m_records[i + 1]);
    if (i > 0 && i + 1 < n)
        m_descents += descent(m_records[i - 1], m_records[i + 1]);
    m_irregular -= irregular(m_records[i]);
    m_records.erase(m_records.begin() + static_cast<std::ptrdiff_t>(i));
    changed(i, false);
}

void TransactionList::replace(std::size_t i, const CTransaction& record) {
    const std::size_t n = m_records.size();
    // What the record at i adds to the counts, with its neighbours.
    const auto counts = [&](std::size_t& descents, std::size_t& irregulars) {
        descents = (i > 0 ? descent(m_records[i - 1], m_records[i]) : 0) +
                   (i + 1 < n ? descent(m_records[i], m_records[i + 1]) : 0);
        irregulars = irregular(m_records[i]);
    };
    std::size_t descentsBefore = 0, irregularBefore = 0, descentsAfter = 0, irregularAfter = 0;
    // Compared before the overwrite; a date that is the same to the bit lets the hook keep what it
    // found by date.
    const bool datesKept = sameDate(m_records[i].m_dtDate, record.m_dtDate);
    counts(descentsBefore, irregularBefore);
    m_records[i] = record; // the stored fields; the record keeps no origin
    counts(descentsAfter, irregularAfter);
    m_descents = m_descents - descentsBefore + descentsAfter;
    m_irregular = m_irregular - irregularBefore + irregularAfter;
    changed(i, datesKept);
}

void TransactionList::assign(std::vector<CTransaction> records) {
    m_records = std::move(records);
    for (CTransaction& t : m_records) {
        t.m_nOriginIndex = -1;
        t.m_posOriginItem = kNoItemPos;
    }
    recount();
    // Index 0 with dates not kept: nothing of the old list may be relied on.
    changed(0, false);
}

std::optional<std::size_t> TransactionList::countOnOrBefore(const OleDate& date) const {
    if (!ordered() || !QuotationList::regular(date))
        return std::nullopt;
    // partition_point is valid here because ordered() makes keys non-decreasing, so the records
    // below the bound form a leading run.
    const double bound = QuotationList::key(date) + kOleHalfSecond; // on or before <=> key below bound
    const auto end = std::partition_point(m_records.begin(), m_records.end(), [bound](const CTransaction& t) {
        return QuotationList::key(t.m_dtDate) < bound;
    });
    return static_cast<std::size_t>(end - m_records.begin());
}

void TransactionList::changed(std::size_t first, bool datesKept) {
    ++m_generation;
    // Without an owner's hook, only the generation marks the change.
    if (m_onChange)
        m_onChange(first, datesKept);
}

void TransactionList::recount() {
    m_irregular = 0;
    m_descents = 0;
    for (std::size_t i = 0; i < m_records.size(); ++i) {
        m_irregular += irregular(m_records[i]);
        if (i > 0)
            m_descents += descent(m_records[i - 1], m_records[i]);
    }
}
