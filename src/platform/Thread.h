#pragma once
// A thread with a stack of a chosen size. std::thread always takes the process's default stack
// (8 MB of address space on Linux, the limit of `ulimit -s`); a program that runs hundreds of
// small workers needs far less each, and under an address-space limit the default would refuse
// threads long before memory is short. The size is given per thread, through the thread's own
// attributes: nothing of the process is changed.

#include <cstddef>
#include <functional>
#include <string>

class SizedThread {
public:
    SizedThread() noexcept = default;
    // Starts `body` on a new thread whose stack holds `stackBytes` (raised to the system's minimum
    // and rounded up to whole pages), named `name` (at most 15 characters are kept) when not empty.
    // Throws std::system_error when the system refuses the thread, std::bad_alloc when there is no
    // memory for its start; `body` is then not run.
    SizedThread(std::size_t stackBytes, std::function<void()> body, const std::string& name = {});
    // A thread still joinable ends the program, as a std::thread does.
    ~SizedThread();
    SizedThread(SizedThread&& other) noexcept;
    SizedThread& operator=(SizedThread&& other) noexcept;
    SizedThread(const SizedThread&) = delete;
    SizedThread& operator=(const SizedThread&) = delete;

    bool joinable() const noexcept { return m_started; }
    void join();
    void detach();

    // The stack a thread of `stackBytes` gets: at least the system's minimum, whole pages.
    static std::size_t stackSizeFor(std::size_t stackBytes);

private:
    unsigned long m_handle = 0; // pthread_t
    bool m_started = false;
};
