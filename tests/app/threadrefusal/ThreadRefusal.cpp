// Preloaded into the program (LD_PRELOAD) by the tests of its unattended runs: refuses the threads
// whose stack is CORVANA_TEST_REFUSE_THREAD_STACK bytes, as the system refuses a thread when no
// memory or no thread can be had for it (EAGAIN), once CORVANA_TEST_REFUSE_THREADS_AFTER of them
// have started; every other thread starts as ever. With CORVANA_TEST_NETWORK_WITHOUT_MEMORY set,
// the network library has no memory for a transfer: curl_easy_init gives no handle, as it does
// when its allocation fails.

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

namespace {

using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

long setting(const char* name, long fallback) {
    const char* value = std::getenv(name);
    return value && *value ? std::atol(value) : fallback;
}

std::atomic<long> g_started{0};

} // namespace

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*start)(void*),
                              void* argument) {
    static const Create next = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
    if (!next)
        std::abort();
    static const long refusedStack = setting("CORVANA_TEST_REFUSE_THREAD_STACK", 0);
    static const long allowed = setting("CORVANA_TEST_REFUSE_THREADS_AFTER", 0);
    std::size_t stack = 0;
    if (refusedStack > 0 && attributes && pthread_attr_getstacksize(attributes, &stack) == 0 &&
        stack == static_cast<std::size_t>(refusedStack) && g_started++ >= allowed)
        return EAGAIN;
    return next(thread, attributes, start, argument);
}

// The library's handle is opaque to the program: a pointer.
extern "C" void* curl_easy_init() {
    using Init = void* (*)();
    static const Init next = reinterpret_cast<Init>(dlsym(RTLD_NEXT, "curl_easy_init"));
    if (!next)
        std::abort();
    static const bool withoutMemory = setting("CORVANA_TEST_NETWORK_WITHOUT_MEMORY", 0) != 0;
    if (withoutMemory) {
        errno = ENOMEM;
        return nullptr;
    }
    return next();
}
