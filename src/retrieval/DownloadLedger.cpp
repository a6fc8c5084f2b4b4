/*
 * Keeps the set of open (job, item) keys and the ledger's counts in step; start, finish,
 * endUntracked and release clear the started count whenever the ledger is empty, so started()
 * counts from when the update was last over.
 */
#include "retrieval/DownloadLedger.h"

#include <new>

bool DownloadLedger::start(std::uint32_t job, ItemPos item) noexcept {
    if (empty())
        m_started = 0;
    try {
        // A repeated start report returns false and is not counted as started.
        if (!m_open.insert(key(job, item)).second)
            return false;
    } catch (const std::bad_alloc&) {
        ++m_untracked;
    }
    ++m_started;
    return true;
}

bool DownloadLedger::finish(std::uint32_t job, ItemPos item) noexcept {
    // Not in the set: it can only take out an untracked item; otherwise nothing changes.
    if (m_open.erase(key(job, item)) == 0) {
        if (m_untracked == 0)
            return false;
        --m_untracked;
    }
    if (empty())
        m_started = 0;
    return true;
}

bool DownloadLedger::contains(std::uint32_t job, ItemPos item) const {
    return m_open.contains(key(job, item));
}

void DownloadLedger::reserve(std::size_t more) noexcept {
    try {
        m_open.reserve(m_open.size() + more);
    } catch (const std::bad_alloc&) {
    }
}

void DownloadLedger::endUntracked() noexcept {
    m_untracked = 0;
    if (empty())
        m_started = 0;
}

void DownloadLedger::release() noexcept {
    if (m_holds > 0)
        --m_holds;
    if (empty())
        m_started = 0;
}

std::optional<std::pair<std::uint32_t, ItemPos>> DownloadLedger::anyOpen() const {
    if (m_open.empty())
        return std::nullopt;
    const std::uint64_t entry = *m_open.begin();
    // The key holds the job in its upper 32 bits and the item in the lower 32.
    return std::pair(static_cast<std::uint32_t>(entry >> 32), static_cast<ItemPos>(entry & 0xFFFFFFFFu));
}
