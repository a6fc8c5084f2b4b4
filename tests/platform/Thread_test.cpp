// Threads with a stack of their own size: the stack asked for is the stack the thread runs on
// (not the process's default), and a thread the system refuses throws without running anything.
#include "platform/Thread.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <system_error>

namespace {

// The size of the calling thread's stack and its name.
struct ThreadFacts {
    std::size_t stackBytes = 0;
    char name[16] = {};
};

ThreadFacts currentThreadFacts() {
    ThreadFacts facts;
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
        pthread_attr_getstacksize(&attributes, &facts.stackBytes);
        pthread_attr_destroy(&attributes);
    }
    pthread_getname_np(pthread_self(), facts.name, sizeof facts.name);
    return facts;
}

TEST(SizedThread, RunsOnTheStackItAskedForUnderItsName) {
    const struct {
        std::size_t asked;
        const char* name;
        const char* named;
    } cases[] = {
        {64 * 1024, "small", "small"},
        {256 * 1024 + 1, "a name longer than fifteen", "a name longer t"},
        {1024 * 1024, "", nullptr},
        {1, "tiny", "tiny"}, // raised to the system's minimum
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asked);
        ThreadFacts facts;
        SizedThread thread(
            c.asked, [&facts] { facts = currentThreadFacts(); }, c.name);
        ASSERT_TRUE(thread.joinable());
        thread.join();
        EXPECT_FALSE(thread.joinable());
        const std::size_t expected = SizedThread::stackSizeFor(c.asked);
        EXPECT_GE(expected, c.asked);
        EXPECT_GE(expected, static_cast<std::size_t>(PTHREAD_STACK_MIN));
        // The system may round it up a little (its own minimum); never to its default of megabytes.
        // (A sanitizer's runtime raises a small stack to hold its large thread-local state.)
        EXPECT_GE(facts.stackBytes, expected);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
        EXPECT_LE(facts.stackBytes, 2 * std::max<std::size_t>(expected, 64 * 1024));
#endif
        if (c.named) {
            EXPECT_STREQ(facts.name, c.named);
        }
    }
}

TEST(SizedThread, AThreadTheSystemRefusesThrowsAndRunsNothing) {
    std::atomic<bool> ran{false};
    // A stack larger than any address space the system can map.
    const std::size_t impossible = std::size_t(1) << 52;
    try {
        SizedThread thread(impossible, [&ran] { ran = true; });
        thread.join();
        FAIL() << "a thread with a stack of 4 PB was started";
    } catch (const std::system_error& e) {
        EXPECT_NE(e.code().value(), 0);
    }
    EXPECT_FALSE(ran);

    // Moved and joined once; a moved-from thread is not joinable.
    SizedThread first(64 * 1024, [&ran] { ran = true; });
    SizedThread second(std::move(first));
    EXPECT_FALSE(first.joinable());
    ASSERT_TRUE(second.joinable());
    second.join();
    EXPECT_TRUE(ran);
    EXPECT_THROW(second.join(), std::system_error);
}

} // namespace
