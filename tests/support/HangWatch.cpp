/*
 * Keeps one process-wide watcher thread and one current limit (deadline, length, test name, what
 * it waits for). A gtest listener replaces the limit at each test start and clears it at each end.
 * extendTestLimit replaces it for the running test, and HangLimit swaps in its own, then restores
 * the old one on destruction. The thread sleeps until the deadline, wakes on each replacement to
 * read it again, and when a deadline passes unreplaced it prints a failure line and ends the
 * process. All access to the limit goes through one mutex.
 */
#include "HangWatch.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace testsupport {

namespace {

using Clock = std::chrono::steady_clock;
// The largest time point marks "no limit": the watcher then waits with no timeout.
constexpr Clock::time_point kNever = Clock::time_point::max();

// Outside a running test current_test_info is null, so the name becomes "(no test)".
std::string runningTestName() {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return info ? std::string(info->test_suite_name()) + "." + info->name() : std::string("(no test)");
}

// One thread that sleeps until the deadline of the running test and, when the deadline passes
// with the test still running, reports it and ends the program.
class Watch {
public:
    struct Limit {
        Clock::time_point deadline = kNever;
        std::chrono::milliseconds length{0};
        std::string test;
        std::string what;
    };

    // A function-local static, created on first use; its destructor at program exit stops and
    // joins the thread.
    static Watch& instance() {
        static Watch watch;
        return watch;
    }

    // Puts `limit` in force; returns the one it replaces.
    Limit replace(Limit limit) {
        // After the swap the parameter holds the old limit to return. The first replace starts the
        // thread, under the mutex, so only one is ever made; notify wakes run() to reckon its wait
        // against the new deadline.
        std::lock_guard lock(m_mutex);
        std::swap(limit, m_limit);
        if (!m_thread.joinable())
            m_thread = std::thread([this] { run(); });
        m_changed.notify_all();
        return limit;
    }

    ~Watch() {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    // Every wake, spurious or from a replacement, loops back to read the limit again: no deadline
    // waits without end, a future deadline waits until it, and a past one reports with the mutex
    // still held.
    void run() {
        std::unique_lock lock(m_mutex);
        while (!m_stop) {
            if (m_limit.deadline == kNever)
                m_changed.wait(lock);
            else if (Clock::now() < m_limit.deadline)
                m_changed.wait_until(lock, m_limit.deadline);
            else
                report(m_limit);
        }
    }

    // _Exit skips destructors and exit handlers, so cleanup of the stuck test cannot hang the
    // exit; stderr is flushed first because _Exit does not flush it.
    [[noreturn]] static void report(const Limit& limit) {
        std::fprintf(stderr, "\n[  FAILED  ] %s: %s did not end within %lld ms (hangs); the test program stops here\n",
                     limit.test.c_str(), limit.what.c_str(), static_cast<long long>(limit.length.count()));
        std::fflush(stderr);
        std::_Exit(1);
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::thread m_thread;
    Limit m_limit;
    bool m_stop = false;
};

class EveryTest : public ::testing::EmptyTestEventListener {
public:
    explicit EveryTest(std::chrono::milliseconds limit) : m_limit(limit) {}

private:
    void OnTestStart(const ::testing::TestInfo& info) override {
        Watch::instance().replace(
            {Clock::now() + m_limit, m_limit, std::string(info.test_suite_name()) + "." + info.name(), "the test"});
    }
    // An empty Limit has the kNever deadline, so the watch rests between tests.
    void OnTestEnd(const ::testing::TestInfo&) override { Watch::instance().replace({}); }

    std::chrono::milliseconds m_limit;
};

} // namespace

// gtest takes ownership of the appended listener.
void watchEveryTest(std::chrono::milliseconds limit) {
    ::testing::UnitTest::GetInstance()->listeners().Append(new EveryTest(limit));
}

void extendTestLimit(std::chrono::milliseconds limit, std::string what) {
    Watch::instance().replace({Clock::now() + limit, limit, runningTestName(), std::move(what)});
}

// The whole previous limit is saved. Because the destructor restores the old deadline unchanged, a
// test with 10 s left that spends 15 s in a 30 s HangLimit gets back a deadline already 5 s past,
// and the watch reports at once.
HangLimit::HangLimit(std::chrono::milliseconds limit, std::string what) {
    Watch::Limit previous =
        Watch::instance().replace({Clock::now() + limit, limit, runningTestName(), std::move(what)});
    m_previousDeadline = previous.deadline;
    m_previousWhat = std::move(previous.what);
    m_previousLength = previous.length;
}

HangLimit::~HangLimit() {
    // The test name is looked up again rather than saved.
    Watch::instance().replace({m_previousDeadline, m_previousLength, runningTestName(), std::move(m_previousWhat)});
}

} // namespace testsupport
