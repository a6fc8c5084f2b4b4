#pragma once
// Time limits of tests built with a sanitizer. Instrumented code runs several times slower (many
// times under ThreadSanitizer), so a limit a test sets for itself (how long it waits for a worker,
// the time limit it gives a job, the hang watch) is stretched there; what the test checks stays
// the same.

#include <chrono>

#if defined(__SANITIZE_THREAD__)
#define CORVANA_SANITIZER_THREAD 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define CORVANA_SANITIZER_THREAD 1
#endif
#endif

#if defined(__SANITIZE_ADDRESS__) || defined(CORVANA_SANITIZER_THREAD)
#define CORVANA_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CORVANA_SANITIZED 1
#endif
#endif

namespace testsupport {

// Whether the build runs under AddressSanitizer or ThreadSanitizer (whose programs reserve more
// address space than a test's limits of it allow).
#ifdef CORVANA_SANITIZED
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif

// Whether the build runs under ThreadSanitizer, which sees the X11 libraries' own threads (not
// built with it) as unsynchronised: a program run on a real X server reports races that are none.
#ifdef CORVANA_SANITIZER_THREAD
inline constexpr bool kThreadSanitized = true;
#else
inline constexpr bool kThreadSanitized = false;
#endif

#if defined(CORVANA_SANITIZER_THREAD)
inline constexpr int kSanitizerSlowdown = 10;
#elif defined(CORVANA_SANITIZED)
inline constexpr int kSanitizerSlowdown = 3;
#else
inline constexpr int kSanitizerSlowdown = 1;
#endif

// `limit`, stretched in a sanitized build.
template <class Rep, class Period>
constexpr std::chrono::duration<Rep, Period> sanitizerScaled(std::chrono::duration<Rep, Period> limit) {
    return limit * kSanitizerSlowdown;
}
constexpr int sanitizerScaled(int seconds) {
    return seconds * kSanitizerSlowdown;
}

} // namespace testsupport
