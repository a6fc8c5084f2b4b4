/*
 * Starts POSIX threads with a chosen stack size and a thread name, and follows std::thread's rules
 * for ownership. The constructor puts the body and name into a heap Start record. The new thread
 * takes that record over in runBody and frees it when the body returns. Each started object must
 * be joined or detached before it is destroyed or assigned to. Otherwise std::terminate ends the
 * process. A move hands the duty over, because the source is marked as not started.
 */
#include "platform/Thread.h"

#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <exception>
#include <memory>
#include <system_error>

// The pthread handle is kept in an unsigned long field, cast back when joined or detached.
static_assert(sizeof(pthread_t) <= sizeof(unsigned long), "a thread handle fits its field");

namespace {

struct Start {
    std::function<void()> body;
    std::string name;
};

void* runBody(void* argument) {
    const std::unique_ptr<Start> start(static_cast<Start*>(argument));
    // Named by itself, before its body runs.
    if (!start->name.empty())
        ::pthread_setname_np(::pthread_self(), start->name.c_str());
    start->body();
    return nullptr;
}

} // namespace

std::size_t SizedThread::stackSizeFor(std::size_t stackBytes) {
    const long page = ::sysconf(_SC_PAGESIZE);
    const std::size_t pageSize = page > 0 ? static_cast<std::size_t>(page) : 4096;
    std::size_t size = stackBytes < static_cast<std::size_t>(PTHREAD_STACK_MIN)
                           ? static_cast<std::size_t>(PTHREAD_STACK_MIN)
                           : stackBytes;
    // The size is raised to PTHREAD_STACK_MIN and rounded up to whole pages. With 4096-byte pages,
    // 100000 becomes 102400, which is 25 pages. If sysconf fails, 4096 is assumed.
    return (size + pageSize - 1) / pageSize * pageSize;
}

SizedThread::SizedThread(std::size_t stackBytes, std::function<void()> body, const std::string& name) {
    // The name is cut to 15 bytes to fit Linux's 16-byte thread names, counting the NUL.
    auto owned = std::make_unique<Start>(Start{std::move(body), name.substr(0, 15)});
    pthread_attr_t attributes;
    int error = ::pthread_attr_init(&attributes);
    if (error != 0)
        throw std::system_error(error, std::generic_category(), "pthread_attr_init");
    // If setting the stack size fails, pthread_create is skipped. The attributes are still
    // destroyed, and owned frees the Start when the exception is thrown.
    error = ::pthread_attr_setstacksize(&attributes, stackSizeFor(stackBytes));
    pthread_t handle{};
    if (error == 0)
        error = ::pthread_create(&handle, &attributes, &runBody, owned.get());
    ::pthread_attr_destroy(&attributes);
    if (error != 0)
        throw std::system_error(error, std::generic_category(), "pthread_create");
    owned.release(); // the thread owns it now
    m_handle = static_cast<unsigned long>(handle);
    m_started = true;
}

SizedThread::~SizedThread() {
    if (m_started)
        std::terminate();
}

// Only the destination may join or detach after the move.
SizedThread::SizedThread(SizedThread&& other) noexcept : m_handle(other.m_handle), m_started(other.m_started) {
    other.m_started = false;
}

SizedThread& SizedThread::operator=(SizedThread&& other) noexcept {
    if (this != &other) {
        // As with std::thread, assigning over a thread that is still joinable ends the process.
        if (m_started)
            std::terminate();
        m_handle = other.m_handle;
        m_started = other.m_started;
        other.m_started = false;
    }
    return *this;
}

void SizedThread::join() {
    if (!m_started)
        throw std::system_error(EINVAL, std::generic_category(), "join of a thread that is not joinable");
    const int error = ::pthread_join(static_cast<pthread_t>(m_handle), nullptr);
    if (error != 0)
        throw std::system_error(error, std::generic_category(), "pthread_join");
    // m_started is cleared only on success, so a failed join leaves the object joinable and its
    // destructor still terminates.
    m_started = false;
}

void SizedThread::detach() {
    if (!m_started)
        throw std::system_error(EINVAL, std::generic_category(), "detach of a thread that is not joinable");
    const int error = ::pthread_detach(static_cast<pthread_t>(m_handle));
    if (error != 0)
        throw std::system_error(error, std::generic_category(), "pthread_detach");
    m_started = false;
}
