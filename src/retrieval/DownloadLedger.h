#pragma once
// The items of the running update, as the receiver of its reports keeps them: an item enters with
// its start report and leaves with its final report, named by its job and its position. The update
// is over when every item that entered has left, however many jobs still run for other receivers;
// a final report of an item that never entered (nobody heard of its start) changes nothing, nor does
// a second one.
//
// The update may be held open (a start that has jobs still to start, a record of starts on its way):
// while held it is not over, even with no item open, and its count of items started goes on.
//
// Noting an item needs memory. An item that cannot be noted is only counted (untracked()): while
// such items are open, a final report of an item not in the ledger takes one of them out, as a
// count of starts and ends would, so the update still ends when memory is short.
//
// Not thread-safe: it belongs to the receiver's thread.

#include "portfolio/ItemPos.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_set>
#include <utility>

class DownloadLedger {
public:
    // The item's start report: true when it entered now (false: it was in already); without
    // memory to note it, it is counted only.
    bool start(std::uint32_t job, ItemPos item) noexcept;
    // The item's final report: true when it was in and has left now (or, while items are counted
    // only, it took one of them out).
    bool finish(std::uint32_t job, ItemPos item) noexcept;
    bool contains(std::uint32_t job, ItemPos item) const;

    // Items in the ledger (started, not yet finished), those counted only included.
    int open() const { return static_cast<int>(m_open.size()) + m_untracked; }
    // Items open that could only be counted.
    int untracked() const { return m_untracked; }
    // Items that entered since the ledger was last empty.
    int started() const { return m_started; }
    // No item is open and nothing holds the update open: it is over.
    bool empty() const { return open() == 0 && m_holds == 0; }

    // Holds the update open, until as many release() calls.
    void hold() noexcept { ++m_holds; }
    void release() noexcept;
    int holds() const { return m_holds; }

    // A hold of the update as an object: taken when it is made, released when it goes (also when
    // an exception passes), so that no hold outlives what it was taken for.
    class Hold {
    public:
        Hold() = default;
        explicit Hold(DownloadLedger& ledger) noexcept : m_ledger(&ledger) { ledger.hold(); }
        Hold(Hold&& other) noexcept : m_ledger(std::exchange(other.m_ledger, nullptr)) {}
        Hold& operator=(Hold&& other) noexcept {
            if (this != &other) {
                reset();
                m_ledger = std::exchange(other.m_ledger, nullptr);
            }
            return *this;
        }
        ~Hold() { reset(); }
        void reset() noexcept {
            if (m_ledger)
                std::exchange(m_ledger, nullptr)->release();
        }

    private:
        DownloadLedger* m_ledger = nullptr;
    };

    // Room for `more` items to enter at once (a large update's start); without memory for it
    // they enter one by one.
    void reserve(std::size_t more) noexcept;
    // The items counted only have ended (their reports will not come).
    void endUntracked() noexcept;

    // One item in the ledger (job, item), any of them; none when only counted items are open.
    std::optional<std::pair<std::uint32_t, ItemPos>> anyOpen() const;

private:
    static std::uint64_t key(std::uint32_t job, ItemPos item) {
        return (static_cast<std::uint64_t>(job) << 32) | static_cast<std::uint32_t>(item);
    }

    std::unordered_set<std::uint64_t> m_open;
    int m_untracked = 0;
    int m_started = 0;
    int m_holds = 0;
};
