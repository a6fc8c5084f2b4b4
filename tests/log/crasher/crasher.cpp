// Sets up logging and crash reports as the program does, then faults the way
// its first argument says. Before a fault at a known place it prints that
// place's address and the program's load bias, so a test can check the report.

#include "log/CrashReport.h"
#include "log/LogSetup.h"

#include <atomic>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <link.h>
#include <stdexcept>
#include <string_view>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace {

int* volatile g_null = nullptr;
volatile int g_zero = 0;
volatile int g_sink = 0;

int programBias(dl_phdr_info* info, std::size_t, void* data) {
    *static_cast<std::uintptr_t*>(data) = info->dlpi_addr; // the first entry is the program
    return 1;
}

void announce(const void* function) {
    std::uintptr_t bias = 0;
    dl_iterate_phdr(programBias, &bias);
    std::printf("function %lx bias %lx\n", reinterpret_cast<unsigned long>(function), static_cast<unsigned long>(bias));
    std::fflush(stdout);
}

__attribute__((noinline)) void writeThroughNull() {
    *g_null = 42;
}

__attribute__((noinline)) void divideByZero() {
    g_sink = 7 / g_zero;
}

// A trap resumes after the instruction, so only the handler's own re-raise ends the process.
__attribute__((noinline)) void breakpoint() {
#if defined(__x86_64__) || defined(__i386__)
    asm volatile("int3");
#else
    raise(SIGTRAP);
#endif
}

__attribute__((noinline)) void callNull() {
    void (*volatile function)() = nullptr;
    function();
}

__attribute__((noinline)) int recurse(int depth) {
    volatile char frame[512];
    frame[0] = static_cast<char>(depth);
    if (depth == INT_MAX) // never: the stack ends long before
        return 0;
    return recurse(depth + 1) + frame[0];
}

// A caller's own end of the program: one line and its exit code.
[[noreturn]] void oneLineEnd() {
    static const char text[] = "crasher: ended\n";
    [[maybe_unused]] auto n = write(STDERR_FILENO, text, sizeof text - 1);
    _exit(7);
}

// The address space now, from the kernel's account of the process.
long addressSpaceNow() {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    long kilobytes = 0;
    char line[256];
    while (status && std::fgets(line, sizeof line, status))
        if (std::strncmp(line, "VmSize:", 7) == 0)
            kilobytes = std::atol(line + 7);
    if (status)
        std::fclose(status);
    return kilobytes * 1024;
}

// Takes every allocation the heap can still give (sizes from large to small, so that no free
// piece of any size is left), for a test of what runs once memory has run out.
// The blocks are chained into a list whose head is kept in a volatile variable: an allocation whose
// result is never used may be left out by the optimiser, and the heap would not run out.
void* volatile g_heapBlocks = nullptr;

void keepBlock(void* block, std::size_t size) {
    if (size >= sizeof(void*))
        *static_cast<void**>(block) = g_heapBlocks;
    g_heapBlocks = block;
}

void exhaustHeap() {
    for (std::size_t size = 1 << 20; size >= 8; size = size * 3 / 4 - (size * 3 / 4) % 8)
        while (void* block = std::malloc(size))
            keepBlock(block, size);
    for (std::size_t size = 512; size >= 1; --size)
        while (void* block = std::malloc(size))
            keepBlock(block, size);
}

void previousHandler(int, siginfo_t*, void*) {
    static const char text[] = "previous handler\n";
    [[maybe_unused]] auto n = write(STDOUT_FILENO, text, sizeof text - 1);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return 2;
    const std::string_view mode = argv[1];

    if (mode == "chain") {
        struct sigaction action {};
        action.sa_sigaction = previousHandler;
        action.sa_flags = SA_SIGINFO;
        sigaction(SIGSEGV, &action, nullptr);
    }

    if (mode == "quiet-exception") {
        // As the unattended runs: the report to the crash log only, then the caller's own end.
        setCrashReportToStandardError(false);
        std::set_terminate(oneLineEnd);
    }

    const LoggingSetup setup = setUpLogging(false);
    if (!setup.crashHandlersInstalled || setup.crashLogPath.empty())
        return 3;

    if (mode == "null-write" || mode == "chain") {
        announce(reinterpret_cast<const void*>(&writeThroughNull));
        writeThroughNull();
    } else if (mode == "divide-by-zero") {
        announce(reinterpret_cast<const void*>(&divideByZero));
        divideByZero();
    } else if (mode == "breakpoint") {
        announce(reinterpret_cast<const void*>(&breakpoint));
        breakpoint();
    } else if (mode == "null-call") {
        callNull();
    } else if (mode == "abort") {
        std::abort();
    } else if (mode == "thread-exception" || mode == "quiet-exception") {
        std::thread worker([] {
            prepareThreadForCrashReports();
            throw std::runtime_error("quotation feed broke down");
        });
        worker.join();
    } else if (mode == "prepare-without-memory") {
        // A thread started while memory lasted prepares itself once none is left: it gets no
        // alternate stack (false), and the process goes on. 0 when it did, 4 when it got one.
        std::atomic<bool> go{false};
        bool prepared = true;
        std::thread worker([&] {
            while (!go.load())
                usleep(1000);
            prepared = prepareThreadForCrashReports();
        });
        const rlim_t room = static_cast<rlim_t>(addressSpaceNow()) + (1 << 20);
        const rlimit limit{room, room};
        setrlimit(RLIMIT_AS, &limit);
        exhaustHeap();
        go = true;
        worker.join();
        _exit(prepared ? 4 : 0);
    } else if (mode == "threads-end") {
        // Threads that prepared themselves and ended leave no alternate stack behind: the number
        // of mappings after a hundred of them is what it was after the first.
        const auto mappings = [] {
            std::FILE* maps = std::fopen("/proc/self/maps", "r");
            int count = 0;
            for (int c; maps && (c = std::fgetc(maps)) != EOF;)
                count += c == '\n';
            if (maps)
                std::fclose(maps);
            return count;
        };
        const auto prepareAndEnd = [] { std::thread([] { prepareThreadForCrashReports(); }).join(); };
        prepareAndEnd();
        const int before = mappings();
        for (int i = 0; i < 100; ++i)
            prepareAndEnd();
        std::printf("%d mappings more\n", mappings() - before);
        std::fflush(stdout);
        _exit(0);
    } else if (mode == "thread-stack-overflow") {
        std::thread worker([] {
            prepareThreadForCrashReports();
            g_sink = recurse(0);
        });
        worker.join();
    }
    return 0; // not reached for a known mode
}
