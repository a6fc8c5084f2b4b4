#pragma once

#include "support/Bounded.h"

#include <condition_variable>
#include <mutex>

namespace testsupport {

// Holds whoever passes it (a server's answers, a worker's job) until the test opens it, at the
// latest until the bound passes, so a failing test never hangs a server or a worker.
class Gate {
public:
    void open() {
        {
            std::lock_guard lock(m_mutex);
            m_open = true;
        }
        m_changed.notify_all();
    }
    void close() {
        std::lock_guard lock(m_mutex);
        m_open = false;
    }
    void pass() {
        std::unique_lock lock(m_mutex);
        if (!m_changed.wait_for(lock, kWaitLimit, [this] { return m_open; }))
            m_passedClosed = true;
    }
    // Whether one went through while the gate was closed (its bound passed).
    bool passedClosed() {
        std::lock_guard lock(m_mutex);
        return m_passedClosed;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
    bool m_passedClosed = false;
};

} // namespace testsupport
