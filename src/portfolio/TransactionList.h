#pragma once
// The storage of an item's transactions: the records in list order, changed only through the
// operations below. Every change steps the list's generation (values kept from the list, such as
// the item's part of the total of the holdings, are checked by it), keeps count of what makes a
// search by date valid (see ordered()), and tells the owner from which index on what it keeps of
// the list's leading records no longer holds.
//
// Reading is what a const vector offers: size, indexing, iteration.
//
// The list does not order anything itself; the item decides where each record goes.

#include "portfolio/ItemChangeJournal.h"
#include "portfolio/Transaction.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class TransactionList {
public:
    using value_type = CTransaction;
    using const_iterator = std::vector<CTransaction>::const_iterator;
    using iterator = const_iterator;

    // Told after every change: the records before `first` are the ones they were, at the same
    // places; `datesKept` is true when no record's date and place changed (only other fields of
    // records from `first` on).
    using ChangeHook = std::function<void(std::size_t first, bool datesKept)>;

    TransactionList() = default;
    TransactionList(const TransactionList&) = delete;
    TransactionList& operator=(const TransactionList&) = delete;

    // The item whose list this is, for the journal, and what it is told of changes.
    void setOwner(ItemPos item, ChangeHook onChange) {
        m_generation.setItem(item);
        m_onChange = std::move(onChange);
    }

    std::size_t size() const { return m_records.size(); }
    bool empty() const { return m_records.empty(); }
    // `i` must be below size().
    const CTransaction& operator[](std::size_t i) const { return m_records[i]; }
    const CTransaction& front() const { return m_records.front(); }
    const CTransaction& back() const { return m_records.back(); }
    const_iterator begin() const { return m_records.begin(); }
    const_iterator end() const { return m_records.end(); }

    // Inserts a copy before index `i` (i == size() appends).
    void insert(std::size_t i, const CTransaction& record);
    void erase(std::size_t i);
    // Replaces the stored fields of the record at `i`, date included.
    void replace(std::size_t i, const CTransaction& record);
    // Takes these records, in this order (none of them keeps an origin).
    void assign(std::vector<CTransaction> records);
    // Copies of the records, in list order.
    std::vector<CTransaction> toVector() const { return m_records; }

    // True when every date is regular (QuotationList::regular) and none is earlier than the one
    // before it: then the records dated on or before a regular date are a leading run.
    bool ordered() const { return m_irregular == 0 && m_descents == 0; }
    // The number of leading records dated on or before `date` (earlier, or equal within half a
    // second), when ordered() and `date` is regular; nothing otherwise.
    std::optional<std::size_t> countOnOrBefore(const OleDate& date) const;

    // Grows with every change of the records: equal generations mean an unchanged list. Read
    // without the item's lock by the checks of values kept from the list.
    std::uint64_t generation() const { return m_generation.value(); }

private:
    void changed(std::size_t first, bool datesKept);
    void recount();

    std::vector<CTransaction> m_records;
    std::size_t m_irregular = 0; // records whose date is not regular
    std::size_t m_descents = 0;  // neighbours whose date goes down
    ListGeneration m_generation;
    ChangeHook m_onChange;
};
