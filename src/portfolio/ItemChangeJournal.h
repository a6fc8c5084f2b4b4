#pragma once
// Which items' lists changed: every change of an item's quotation or transaction list notes the
// item's id here as it steps the list's generation, and every new item notes its own. Whoever keeps
// values computed from items' lists (the document's total of the holdings) reads the ids noted
// since its last look and checks those items' values, instead of reading every item; when it looks
// too late (the journal's ring went round meanwhile) it is told so and checks every value.
// Process-wide and without locks: items change on any thread.

#include "portfolio/ItemPos.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

class ItemChangeJournal {
public:
    // Entries kept: a look that comes more than this many entries later checks every value.
    static constexpr std::uint64_t kCapacity = std::uint64_t{1} << 14;

    // Notes a change of the lists of `item` (not kNoItemPos).
    static void note(ItemPos item) noexcept {
        const std::uint64_t entry = s_next.fetch_add(1, std::memory_order_relaxed);
        s_slots[entry % kCapacity].store(stamp(entry) | item, std::memory_order_release);
    }
    // The number of entries noted so far: a look reads up to here.
    static std::uint64_t end() noexcept { return s_next.load(std::memory_order_acquire); }
    // Calls found(item) for the entries from `from` up to `to` (end() of an earlier moment). False
    // when one of them is gone (the ring went round) or not written yet: the caller then checks
    // every value. What the lists of a found item hold is what its change left, or later.
    template <class Found> static bool read(std::uint64_t from, std::uint64_t to, Found&& found) {
        if (to - from > kCapacity)
            return false;
        for (std::uint64_t entry = from; entry < to; ++entry) {
            const std::uint64_t slot = s_slots[entry % kCapacity].load(std::memory_order_acquire);
            const auto item = static_cast<ItemPos>(slot & 0xFFFFFFFFu);
            if ((slot & ~std::uint64_t{0xFFFFFFFFu}) != stamp(entry) || item == kNoItemPos)
                return false;
            found(item);
        }
        return true;
    }

private:
    // The entry's number in the upper half of its slot: a slot written for another round of the
    // ring does not pass for this one.
    static std::uint64_t stamp(std::uint64_t entry) noexcept { return entry << 32; }

    static std::atomic<std::uint64_t> s_next;
    static std::atomic<std::uint64_t> s_slots[kCapacity];
};

// The generation of one of an item's lists: it grows with every change of the list, so an equal
// value means an unchanged list, and each step is noted in the journal with the list's item. Stepped
// under the list's lock; read from anywhere without it.
class ListGeneration {
public:
    // The item whose list this is; nothing is noted before it is set.
    void setItem(ItemPos item) noexcept { m_item = item; }
    std::uint64_t value() const noexcept { return m_value.load(std::memory_order_relaxed); }
    ListGeneration& operator++() noexcept {
        m_value.fetch_add(1, std::memory_order_relaxed);
        if (m_item != kNoItemPos)
            ItemChangeJournal::note(m_item);
        return *this;
    }

private:
    std::atomic<std::uint64_t> m_value{0};
    ItemPos m_item = kNoItemPos;
};
