// The abort flag of all downloads, the download slots and the account of running downloads.
#include "portfolio/DownloadControl.h"

#include <algorithm>
#include <new>

std::atomic<int> g_bAbortDownloads{0};

namespace {
constexpr int kMaxDownloadSlots = 500;
}

int clampNumberDownloads(int numberDownloads) {
    return std::clamp(numberDownloads, 1, kMaxDownloadSlots);
}

std::shared_ptr<CountingSemaphore> makeDownloadSemaphore(int numberDownloads) {
    auto slots = std::make_shared<CountingSemaphore>(clampNumberDownloads(numberDownloads));
    DownloadActivity::instance().addSlots(slots);
    return slots;
}

DownloadActivity& DownloadActivity::instance() {
    static DownloadActivity activity;
    return activity;
}

DownloadAbortFlag DownloadActivity::currentFlagLocked() {
    if (!m_currentAbort) {
        try {
            m_currentAbort = std::make_shared<std::atomic<int>>(0);
        } catch (const std::bad_alloc&) {
            // No memory for a flag of its own: the download goes by the global flag, as every
            // download did before generations (aliased, nothing to own or allocate).
            return DownloadAbortFlag(std::shared_ptr<void>(), &g_bAbortDownloads);
        }
    }
    return m_currentAbort;
}

DownloadAbortFlag DownloadActivity::abortFlag() {
    std::lock_guard lock(m_mutex);
    return currentFlagLocked();
}

DownloadAbortFlag DownloadActivity::beginUpdate() {
    std::lock_guard lock(m_mutex);
    g_bAbortDownloads = 0;
    return currentFlagLocked();
}

void DownloadActivity::abortAll() {
    std::vector<std::function<void()>> hooks;
    std::vector<std::shared_ptr<CountingSemaphore>> slots;
    std::shared_ptr<std::atomic<int>> next;
    try {
        next = std::make_shared<std::atomic<int>>(0);
    } catch (const std::bad_alloc&) {
        // Made by the next download that asks for one.
    }
    {
        std::lock_guard lock(m_mutex);
        g_bAbortDownloads = 1;
        if (m_currentAbort)
            m_currentAbort->store(1);
        m_currentAbort = std::move(next);
        hooks = m_wakeHooks;
        for (const auto& weak : m_slots)
            if (auto live = weak.lock())
                slots.push_back(std::move(live));
    }
    // The flag is set before any waiter is woken, so a woken waiter sees it.
    for (const auto& semaphore : slots)
        semaphore->wakeAll();
    for (const auto& hook : hooks)
        hook();
    std::lock_guard lock(m_mutex);
    clearAbortWhenIdleLocked();
}

void DownloadActivity::addWakeHook(std::function<void()> hook) {
    if (!hook)
        return;
    std::lock_guard lock(m_mutex);
    m_wakeHooks.push_back(std::move(hook));
}

void DownloadActivity::addSlots(const std::shared_ptr<CountingSemaphore>& slots) {
    std::lock_guard lock(m_mutex);
    std::erase_if(m_slots, [](const auto& weak) { return weak.expired(); });
    m_slots.push_back(slots);
}

void DownloadActivity::workerStarted(int count) {
    std::lock_guard lock(m_mutex);
    m_workersAlive += std::max(count, 0);
}

void DownloadActivity::workerEnded(int count) {
    std::lock_guard lock(m_mutex);
    m_workersAlive = std::max(m_workersAlive - std::max(count, 0), 0);
    clearAbortWhenIdleLocked();
}

void DownloadActivity::setItemsDownloading(const void* owner, bool downloading) {
    std::lock_guard lock(m_mutex);
    if (downloading) {
        m_downloadingOwners.insert(owner);
        return;
    }
    m_downloadingOwners.erase(owner);
    clearAbortWhenIdleLocked();
}

void DownloadActivity::clearAbortWhenIdleLocked() {
    // Under the lock, so a worker start or an abort cannot slip between the check and the reset.
    if (m_workersAlive == 0 && m_downloadingOwners.empty())
        g_bAbortDownloads = 0;
}

void AbortAllDownloads() {
    DownloadActivity::instance().abortAll();
}
