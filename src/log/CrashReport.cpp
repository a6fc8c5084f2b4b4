/*
 * Writes a crash report to a log file, and optionally to standard error, when the process takes a
 * fatal signal or std::terminate runs. installCrashHandlers prepares everything beforehand: the
 * program path, a table of local-time offsets, warmed unwinder and loader caches, and an alternate
 * signal stack through prepareThreadForCrashReports, which each further thread must call for
 * itself. On a fault, CrashExceptionFilter lets one thread claim the report and write the time,
 * code, fault module and section, registers and call stack through a fixed-buffer formatter. It
 * then hands the signal to the previous handler or to the default action.
 */
#include "log/CrashReport.h"

#include "platform/CivilDate.h"
#include "platform/FileIo.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstring>
#include <ctime>
#include <exception>
#include <fcntl.h>
#include <limits>
#include <link.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>
#include <unwind.h>

// Everything the signal handler touches is prepared at installation: fixed
// buffers in static storage, the program's path, the local-time offsets. The
// handler itself calls only async-signal-safe functions (plus the unwinder and
// dl_iterate_phdr, which are warmed up at installation so they allocate nothing).

namespace {

// The signals handled; each of them is also blocked while the handler runs.
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP};
constexpr std::size_t kPathSize = PATH_MAX;
constexpr std::size_t kPieceSize = 1024;
// Room on the alternate stack for the handler and the unwinder; one guard page is added below it.
constexpr std::size_t kAltStackSize = 128 * 1024;
// Frames beyond this count are left out of the report.
constexpr int kMaxFrames = 128;

char g_crashLogPath[kPathSize];
char g_programPath[kPathSize];
// Indexed by signal number, so every signal below NSIG has a slot for the disposition it replaced.
struct sigaction g_previous[NSIG];
std::terminate_handler g_previousTerminate = nullptr;
std::atomic<bool> g_installed{false};
std::atomic<bool> g_toStandardError{true};

// 0 no report yet, 1 a thread is writing one, 2 written.
std::atomic<int> g_reportState{0};
// The kernel thread id of the writer, so that a second fault in the writing thread does not wait
// for itself.
std::atomic<pid_t> g_reportWriter{0};

// Local-time offsets from UTC, from the given instant on (for the next two years).
struct OffsetFrom {
    std::time_t from;
    long offset;
};
// Ascending by start time: the first entry starts at the lowest time_t, and each later one at a
// change that was found; 64 entries at most.
OffsetFrom g_offsets[64];
int g_offsetCount = 0;

// The calling thread's stack bounds (0 when unknown), for telling a stack overflow.
__attribute__((tls_model("initial-exec"))) thread_local std::uintptr_t t_stackLow = 0;
__attribute__((tls_model("initial-exec"))) thread_local std::uintptr_t t_stackHigh = 0;

// The alternate signal stack of a thread, released when the thread ends. Kept in plain thread
// storage with a key whose destructor releases it: a thread_local with a destructor would have
// the C library allocate a record of it on the thread's first use, and abort the process when
// that allocation fails (a worker started while memory runs short).
struct AltStack {
    // The whole mapping, guard page included; the signal stack itself starts one page above.
    void* memory = nullptr;
    std::size_t size = 0;

    static std::size_t pageSize() { return static_cast<std::size_t>(sysconf(_SC_PAGESIZE)); }
};
// The initial-exec model keeps the handler's access to these variables from calling into the
// dynamic loader.
__attribute__((tls_model("initial-exec"))) thread_local AltStack t_altStack;

// Disables the alternate stack only while it is still this one (its start lies one page into the
// mapping, as installed), then unmaps the whole mapping with its guard page.
void releaseAltStack(void*) {
    if (!t_altStack.memory)
        return;
    stack_t current{};
    if (sigaltstack(nullptr, &current) == 0 &&
        current.ss_sp == static_cast<char*>(t_altStack.memory) + AltStack::pageSize()) {
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        sigaltstack(&off, nullptr);
    }
    munmap(t_altStack.memory, t_altStack.size);
    t_altStack = {};
}

pthread_key_t g_altStackKey;
bool g_altStackKeyMade = false;
pthread_once_t g_altStackKeyOnce = PTHREAD_ONCE_INIT;

void makeAltStackKey() {
    // A failure is recorded once for the process, and prepareThreadForCrashReports then fails for
    // every thread.
    g_altStackKeyMade = pthread_key_create(&g_altStackKey, releaseAltStack) == 0;
}

pid_t currentThreadId() {
    // The kernel's id of the calling thread, reached through syscall directly.
    return static_cast<pid_t>(syscall(SYS_gettid));
}

// --- a small async-signal-safe formatter ---

struct Piece {
    char* buffer;
    std::size_t size;
    std::size_t length = 0;
    // At most size-1 characters are stored and the rest is dropped; callers zero the buffer, so
    // the text stays terminated.
    void put(char c) {
        if (length + 1 < size)
            buffer[length++] = c;
    }
};

// Digits are produced least significant first and written in reverse. Example: 255 in base 16,
// width 4, zeroPad gives "00ff"; a negative 5 with width 4 and no flags gives "  -5"; a value of 0
// still yields one digit through the do-while loop.
void putNumber(Piece& out, unsigned long long value, bool negative, unsigned base, bool upper, int width, bool zeroPad,
               bool leftAlign) {
    char digits[32];
    int n = 0;
    const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    do {
        digits[n++] = set[value % base];
        value /= base;
    } while (value != 0);
    const int length = n + (negative ? 1 : 0);
    if (!leftAlign && !zeroPad)
        for (int i = length; i < width; ++i)
            out.put(' ');
    if (negative)
        out.put('-');
    if (!leftAlign && zeroPad)
        for (int i = length; i < width; ++i)
            out.put('0');
    while (n > 0)
        out.put(digits[--n]);
    if (leftAlign)
        for (int i = length; i < width; ++i)
            out.put(' ');
}

// Handles a subset of printf: the flags 0 and -, a decimal width, the length modifiers l, ll and z
// (h is skipped, so the argument is read at its promoted size), and the conversions d i u x X p c
// s %; there is no precision and no '*'.
void formatPiece(Piece& out, const char* format, va_list args) {
    for (const char* p = format; *p; ++p) {
        if (*p != '%') {
            out.put(*p);
            continue;
        }
        ++p;
        bool zeroPad = false;
        bool leftAlign = false;
        for (;; ++p) {
            if (*p == '0')
                zeroPad = true;
            else if (*p == '-')
                leftAlign = true;
            else
                break;
        }
        int width = 0;
        while (*p >= '0' && *p <= '9')
            width = width * 10 + (*p++ - '0');
        int longs = 0;
        bool size = false;
        while (*p == 'l' || *p == 'h' || *p == 'z') {
            if (*p == 'l')
                ++longs;
            else if (*p == 'z')
                size = true;
            ++p;
        }
        // The length modifiers decide the size at which the argument is read; reading the wrong
        // size would shift every later argument.
        auto unsignedArg = [&]() -> unsigned long long {
            if (size)
                return va_arg(args, std::size_t);
            if (longs >= 2)
                return va_arg(args, unsigned long long);
            if (longs == 1)
                return va_arg(args, unsigned long);
            return va_arg(args, unsigned int);
        };
        switch (*p) {
        case 'd':
        case 'i': {
            long long v = size         ? static_cast<long long>(va_arg(args, std::size_t))
                          : longs >= 2 ? va_arg(args, long long)
                          : longs == 1 ? va_arg(args, long)
                                       : va_arg(args, int);
            const bool negative = v < 0;
            // Negating in unsigned arithmetic gives the magnitude even of the most negative value,
            // which has no positive signed counterpart.
            const unsigned long long magnitude =
                negative ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
            putNumber(out, magnitude, negative, 10, false, width, zeroPad, leftAlign);
            break;
        }
        case 'u':
            putNumber(out, unsignedArg(), false, 10, false, width, zeroPad, leftAlign);
            break;
        case 'x':
        case 'X':
            putNumber(out, unsignedArg(), false, 16, *p == 'X', width, zeroPad, leftAlign);
            break;
        case 'p':
            out.put('0');
            out.put('x');
            // The "0x" prefix goes before any padding and is not counted in the width.
            putNumber(out, reinterpret_cast<std::uintptr_t>(va_arg(args, void*)), false, 16, false, width, zeroPad,
                      leftAlign);
            break;
        case 'c':
            out.put(static_cast<char>(va_arg(args, int)));
            break;
        case 's': {
            const char* s = va_arg(args, const char*);
            if (!s)
                s = "";
            // Padding measures the string only up to the buffer size; the copy below stops taking
            // characters once the piece is full.
            const int length = static_cast<int>(strnlen(s, out.size));
            if (!leftAlign)
                for (int i = length; i < width; ++i)
                    out.put(' ');
            for (const char* c = s; *c; ++c)
                out.put(*c);
            if (leftAlign)
                for (int i = length; i < width; ++i)
                    out.put(' ');
            break;
        }
        case '%':
            out.put('%');
            break;
        default:
            return; // a conversion this formatter does not know: stop here
        }
    }
}

// --- local time without locks ---

long gmtOffsetAt(std::time_t t) {
    // Consults the time zone through localtime_r; only buildOffsetTable calls it, at installation.
    std::tm local{};
    localtime_r(&t, &local);
    return local.tm_gmtoff;
}

// Records the offset now and at every change within the next two years, so the
// handler needs no time-zone lookup.
void buildOffsetTable() {
    // Starts one day back, so a change shortly before now is recorded too; the first entry covers
    // all earlier times with that offset.
    std::time_t t = std::time(nullptr) - 86400;
    long offset = gmtOffsetAt(t);
    g_offsetCount = 0;
    g_offsets[g_offsetCount++] = {std::numeric_limits<std::time_t>::min(), offset};
    // Samples the offset once a day for 732 days.
    for (int day = 0; day < 2 * 366 && g_offsetCount < 64; ++day) {
        const std::time_t next = t + 86400;
        const long nextOffset = gmtOffsetAt(next);
        if (nextOffset != offset) {
            std::time_t lo = t;
            std::time_t hi = next;
            // Binary search for the instant of the change: lo always has the old offset and hi the
            // new one, until they are one second apart, so hi is the first second of the new
            // offset.
            while (hi - lo > 1) {
                const std::time_t mid = lo + (hi - lo) / 2;
                (gmtOffsetAt(mid) == offset ? lo : hi) = mid;
            }
            g_offsets[g_offsetCount++] = {hi, nextOffset};
            offset = nextOffset;
        }
        t = next;
    }
}

struct CivilTime {
    long long year;
    unsigned month, day, hour, minute, second;
};

CivilTime localCivilTime(std::time_t now) {
    long offset = 0;
    // The entries are ascending, so the last one starting at or before now holds the offset in
    // force.
    for (int i = 0; i < g_offsetCount; ++i)
        if (g_offsets[i].from <= now)
            offset = g_offsets[i].offset;
    const long long local = static_cast<long long>(now) + offset;
    // With floor division, times before the epoch still fall on the right day: local -1 gives day
    // -1 and secs 86399.
    const long long days = civil::floorDiv(local, 86400);
    const long long secs = local - days * 86400;
    const civil::Date date = civil::civilFromDays(days);
    CivilTime c{};
    c.year = date.year;
    c.month = static_cast<unsigned>(date.month);
    c.day = static_cast<unsigned>(date.day);
    c.hour = static_cast<unsigned>(secs / 3600);
    c.minute = static_cast<unsigned>(secs / 60 % 60);
    c.second = static_cast<unsigned>(secs % 60);
    return c;
}

// --- modules and sections ---

struct ModuleSearch {
    std::uintptr_t address;
    bool found;
    std::uintptr_t bias;
    const char* name;
};

// Called by dl_iterate_phdr for each loaded object; returning 1 stops the walk at the object with
// a loadable segment that contains the address, and records its load bias and name.
int findModule(dl_phdr_info* info, std::size_t, void* data) {
    auto* search = static_cast<ModuleSearch*>(data);
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const auto& ph = info->dlpi_phdr[i];
        if (ph.p_type != PT_LOAD)
            continue;
        // Segment addresses are link-time addresses; adding dlpi_addr gives where they lie in
        // memory.
        const std::uintptr_t start = info->dlpi_addr + ph.p_vaddr;
        if (search->address >= start && search->address < start + ph.p_memsz) {
            search->found = true;
            search->bias = info->dlpi_addr;
            search->name = info->dlpi_name;
            return 1;
        }
    }
    return 0;
}

// The allocated section of the ELF file that holds the link-time address `rva`.
void findSection(const char* path, std::uintptr_t rva, unsigned& section, std::uintptr_t& offset) {
    // Reads the file with open and positioned reads only; on any failure, section and offset keep
    // the values the caller gave them.
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    ElfW(Ehdr) header;
    // The magic, the word size of this process and the section-header entry size are checked
    // before e_shoff is used.
    if (fileio::readAt(fd, 0, &header, sizeof header) && std::memcmp(header.e_ident, ELFMAG, SELFMAG) == 0 &&
        header.e_ident[EI_CLASS] == (sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32) &&
        header.e_shentsize == sizeof(ElfW(Shdr)) && header.e_shoff != 0) {
        std::size_t count = header.e_shnum;
        ElfW(Shdr) sh;
        if (count == 0 && fileio::readAt(fd, header.e_shoff, &sh, sizeof sh))
            count = sh.sh_size; // more sections than fit the header field
        // Index 0 is the null section and is skipped. Example: a section at 0x1000 of size 0x200
        // and an rva of 0x1050 give an offset of 0x50.
        for (std::size_t i = 1; i < count; ++i) {
            if (!fileio::readAt(fd, header.e_shoff + i * sizeof sh, &sh, sizeof sh))
                break;
            if ((sh.sh_flags & SHF_ALLOC) && sh.sh_size > 0 && sh.sh_addr <= rva && rva < sh.sh_addr + sh.sh_size) {
                section = static_cast<unsigned>(i);
                offset = rva - sh.sh_addr;
                break;
            }
        }
    }
    ::close(fd);
}

void copyText(char* target, std::size_t size, const char* text) {
    if (size == 0)
        return;
    std::size_t i = 0;
    // Stops at size-1 characters and always terminates; a null text gives an empty string.
    for (; text && text[i] && i + 1 < size; ++i)
        target[i] = text[i];
    target[i] = '\0';
}

// --- registers ---

std::uintptr_t contextPc(const ucontext_t* uc) {
#if defined(__x86_64__)
    return static_cast<std::uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    return uc->uc_mcontext.pc;
#else
    (void)uc;
    return 0;
#endif
}

std::uintptr_t contextSp(const ucontext_t* uc) {
#if defined(__x86_64__)
    return static_cast<std::uintptr_t>(uc->uc_mcontext.gregs[REG_RSP]);
#elif defined(__aarch64__)
    return uc->uc_mcontext.sp;
#else
    (void)uc;
    return 0;
#endif
}

#if defined(__x86_64__)
// Reads a segment register of the running thread: 0 cs, 1 ss, 2 ds, 3 es, 4 fs, any other value
// gs.
unsigned currentSegment(int which) {
    unsigned short value = 0;
    switch (which) {
    case 0:
        asm volatile("mov %%cs, %0" : "=r"(value));
        break;
    case 1:
        asm volatile("mov %%ss, %0" : "=r"(value));
        break;
    case 2:
        asm volatile("mov %%ds, %0" : "=r"(value));
        break;
    case 3:
        asm volatile("mov %%es, %0" : "=r"(value));
        break;
    case 4:
        asm volatile("mov %%fs, %0" : "=r"(value));
        break;
    default:
        asm volatile("mov %%gs, %0" : "=r"(value));
        break;
    }
    return value;
}
#endif

void writeRegisters(int fd, const ucontext_t* uc) {
    CrashLogPrintf(fd, "\nRegisters:\r\n");
#if defined(__x86_64__)
    const auto r = [uc](int i) { return static_cast<unsigned long long>(uc->uc_mcontext.gregs[i]); };
    CrashLogPrintf(fd, "RAX:%016llX\r\nRBX:%016llX\r\nRCX:%016llX\r\nRDX:%016llX\r\nRSI:%016llX\r\nRDI:%016llX\r\n",
                   r(REG_RAX), r(REG_RBX), r(REG_RCX), r(REG_RDX), r(REG_RSI), r(REG_RDI));
    CrashLogPrintf(fd, "R8:%016llX\r\nR9:%016llX\r\nR10:%016llX\r\nR11:%016llX\r\n", r(REG_R8), r(REG_R9), r(REG_R10),
                   r(REG_R11));
    CrashLogPrintf(fd, "R12:%016llX\r\nR13:%016llX\r\nR14:%016llX\r\nR15:%016llX\r\n", r(REG_R12), r(REG_R13),
                   r(REG_R14), r(REG_R15));
    // cs, gs, fs and (when the kernel saved it) ss share one slot; ds and es are
    // the same for all user code, so the handler's own are the faulting thread's.
    const unsigned long long segments = r(REG_CSGSFS);
    constexpr unsigned long kSigcontextSs = 0x2; // UC_SIGCONTEXT_SS
    // A zero slot means the kernel saved none of them, and the handler's own values are shown
    // instead.
    const unsigned cs = segments ? static_cast<unsigned>(segments & 0xFFFF) : currentSegment(0);
    const unsigned gs = segments ? static_cast<unsigned>((segments >> 16) & 0xFFFF) : currentSegment(5);
    const unsigned fs = segments ? static_cast<unsigned>((segments >> 32) & 0xFFFF) : currentSegment(4);
    // ss is taken from the top 16 bits only when the kernel flagged it as saved.
    const unsigned ss = (uc->uc_flags & kSigcontextSs) ? static_cast<unsigned>(segments >> 48) : currentSegment(1);
    CrashLogPrintf(fd, "CS:RIP:%04X:%016llX\r\n", cs, r(REG_RIP));
    CrashLogPrintf(fd, "SS:RSP:%04X:%016llX  RBP:%016llX\r\n", ss, r(REG_RSP), r(REG_RBP));
    CrashLogPrintf(fd, "DS:%04X  ES:%04X  FS:%04X  GS:%04X\r\n", currentSegment(2), currentSegment(3), fs, gs);
    CrashLogPrintf(fd, "Flags:%08llX\r\n", r(REG_EFL));
#elif defined(__aarch64__)
    // The general registers x0 to x30.
    for (int i = 0; i < 31; ++i)
        CrashLogPrintf(fd, "X%d:%016llX\r\n", i, static_cast<unsigned long long>(uc->uc_mcontext.regs[i]));
    CrashLogPrintf(fd, "PC:%016llX\r\n", static_cast<unsigned long long>(uc->uc_mcontext.pc));
    CrashLogPrintf(fd, "SP:%016llX\r\n", static_cast<unsigned long long>(uc->uc_mcontext.sp));
    CrashLogPrintf(fd, "Flags:%08llX\r\n", static_cast<unsigned long long>(uc->uc_mcontext.pstate));
#else
    (void)uc;
#endif
}

// --- call stack ---

struct Frame {
    std::uintptr_t pc;
    std::uintptr_t frame;
};
Frame g_frames[kMaxFrames];
int g_frameCount = 0;

// Collects the frames; `data` points to the faulting pc, so that a pc of 0 is
// kept only when the fault itself was there (the outermost frame also reports 0).
_Unwind_Reason_Code collectFrame(_Unwind_Context* context, void* data) {
    if (g_frameCount >= kMaxFrames)
        return _URC_END_OF_STACK;
    int beforeInstruction = 0;
    const std::uintptr_t pc = _Unwind_GetIPInfo(context, &beforeInstruction);
    const std::uintptr_t frame = _Unwind_GetCFA(context);
    // A zero CFA ends the walk. A pc of 0 is kept only when the fault pc is 0 too, and the walk
    // then ends after it; writeCallStack passes 1 when there is no fault pc, so that case never
    // keeps a zero.
    if (frame == 0 || (pc == 0 && *static_cast<const std::uintptr_t*>(data) != 0))
        return _URC_END_OF_STACK;
    g_frames[g_frameCount++] = {pc, frame};
    return pc == 0 ? _URC_END_OF_STACK : _URC_NO_REASON;
}

// Used once at installation so that the unwinder sets itself up outside the handler.
_Unwind_Reason_Code ignoreFrame(_Unwind_Context*, void*) {
    return _URC_NO_REASON;
}

// Shared by every report line that names a module; only the thread holding the report writes to
// it.
char g_modulePath[kPathSize];

void writeFrame(int fd, const Frame& frame, unsigned section, std::uintptr_t offset) {
    // Each line: the pc and the frame address, then the section, the offset in it and the module
    // path.
    CrashLogPrintf(fd, "%016lX\t%016lX", static_cast<unsigned long>(frame.pc), static_cast<unsigned long>(frame.frame));
    CrashLogPrintf(fd, "%04X:%08lX %s\r\n", section, static_cast<unsigned long>(offset), g_modulePath);
}

void writeCallStack(int fd, std::uintptr_t startPc, bool startAtPc, const ucontext_t* uc) {
    CrashLogPrintf(fd, "Call stack:\r\n");
    CrashLogPrintf(fd, "Address\tFrame\r\n");
    g_frameCount = 0;
    // 1 stands for "no fault pc", because a real fault at address 0 has to be told apart in
    // collectFrame.
    std::uintptr_t faultPc = startAtPc ? startPc : 1;
    _Unwind_Backtrace(collectFrame, &faultPc);
    // The walk begins inside this handler; the report begins at the faulting frame.
    int first = 0;
    // When the faulting pc is not among the frames, the report starts at index 0, inside the
    // handler.
    if (startAtPc) {
        for (int i = 0; i < g_frameCount; ++i)
            if (g_frames[i].pc == startPc) {
                first = i;
                break;
            }
    }
    bool lastInModule = true;
    for (int i = first; i < g_frameCount; ++i) {
        unsigned section = 0;
        std::uintptr_t offset = 0;
        lastInModule = GetFaultModule(g_frames[i].pc, g_modulePath, sizeof g_modulePath, section, offset);
        writeFrame(fd, g_frames[i], section, offset);
    }
    // A call to an address outside every module (a bad function pointer) ends the
    // unwinder's walk at once; the word at the stack pointer is the return address
    // of that call, read only when the pointer lies in this thread's stack.
    if (startAtPc && first == g_frameCount - 1 && !lastInModule && g_frames[first].pc == startPc) {
        const std::uintptr_t sp = contextSp(uc);
        // The bounds come from prepareThreadForCrashReports; a thread that never called it has 0
        // for both, and the read is skipped.
        if (sp >= t_stackLow && sp + sizeof(std::uintptr_t) <= t_stackHigh && sp % alignof(std::uintptr_t) == 0) {
            const Frame caller{*reinterpret_cast<const std::uintptr_t*>(sp), sp + sizeof(std::uintptr_t)};
            unsigned section = 0;
            std::uintptr_t offset = 0;
            if (GetFaultModule(caller.pc, g_modulePath, sizeof g_modulePath, section, offset))
                writeFrame(fd, caller, section, offset);
        }
    }
}

// --- the report ---

struct CrashInfo {
    std::uint32_t code;
    const char* name;
    std::uintptr_t address;
    const ucontext_t* context;
    bool walkFromAddress;
};

void WriteCrashReport(int fd, const CrashInfo& info) {
    // __DATE__ and __TIME__ are fixed when this file is compiled.
    CrashLogPrintf(fd, "\n\n------------\nCVR build date: %s %s\r\n", __DATE__, __TIME__);
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    // Local time comes from the prepared offset table, so the handler needs no time-zone lookup.
    const CivilTime t = localCivilTime(now.tv_sec);
    CrashLogPrintf(fd, "Unhandled exception: %02u/%02u/%04lld %02u:%02u:%02u\r\n", t.day, t.month, t.year, t.hour,
                   t.minute, t.second);
    CrashLogPrintf(fd, "Exception code: %08X %s\r\n", info.code, info.name);
    unsigned section = 0;
    std::uintptr_t offset = 0;
    // A fault outside every module leaves section 0, offset 0 and an empty path.
    GetFaultModule(info.address, g_modulePath, sizeof g_modulePath, section, offset);
    CrashLogPrintf(fd, "Fault address:  %016lX %02X:%08lX %s\r\n", static_cast<unsigned long>(info.address), section,
                   static_cast<unsigned long>(offset), g_modulePath);
    writeRegisters(fd, info.context);
    // For terminate, walkFromAddress is false, since its address is where getcontext was called
    // rather than a faulting frame.
    writeCallStack(fd, info.address, info.walkFromAddress, info.context);
    CrashLogPrintf(fd, "\r\n");
}

// Opens the crash log for appending, holding a write lock on it for a while at
// most, so the reports of two crashing processes do not mix.
int openCrashLog() {
    if (g_crashLogPath[0] == '\0')
        return -1;
    // With O_APPEND each write lands at the current end, so reports accumulate in the file.
    const int fd = ::open(g_crashLogPath, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return -1;
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    // The zeroed l_start and l_len lock the whole file. It tries up to 200 times, 10 ms apart
    // (about two seconds), and after that writes without the lock rather than lose the report.
    for (int attempt = 0; attempt < 200 && fcntl(fd, F_SETLK, &lock) != 0; ++attempt) {
        const timespec pause{0, 10 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
    return fd;
}

void closeCrashLog(int fd) {
    fsync(fd); // the report must survive the process
    ::close(fd);
}

void writeNotice() {
    static const char notice[] = "An unhandled exception has occurred.\r\nInformation regarding the exception has been "
                                 "logged.\r\nPlease contact your application vendor for further assistance.\r\n";
    if (g_toStandardError.load())
        fileio::writeAll(STDERR_FILENO, notice, sizeof notice - 1);
}

// True for the thread that may write the report; others wait until it is written.
bool claimReport() {
    int expected = 0;
    const pid_t self = currentThreadId();
    // The first claimer moves the state from 0 to 1 and writes the report.
    if (g_reportState.compare_exchange_strong(expected, 1)) {
        g_reportWriter.store(self);
        return true;
    }
    // Another thread waits up to 500 × 10 ms (about five seconds) while a report is being written,
    // so the process does not end before it is done; a fault in the writer's own thread, or any
    // fault after the report is written, returns at once.
    if (expected == 1 && g_reportWriter.load() != self) {
        for (int i = 0; i < 500 && g_reportState.load() == 1; ++i) {
            const timespec pause{0, 10 * 1000 * 1000};
            nanosleep(&pause, nullptr);
        }
    }
    return false;
}

void writeReport(const CrashInfo& info) {
    const int fd = openCrashLog();
    if (fd >= 0) {
        WriteCrashReport(fd, info);
        closeCrashLog(fd);
    }
    writeNotice();
    // Marked as written even when the log could not be opened, which releases any waiting thread.
    g_reportState.store(2);
}

bool isStackOverflow(const siginfo_t* info, const ucontext_t* uc) {
    const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
    // A zero address, such as a null pointer access, is never taken for an overflow.
    if (address == 0)
        return false;
    constexpr std::uintptr_t kNear = 64 * 1024;
    // Example: with kNear at 64 KiB, a fault from 1 MiB (16 × 64 KiB) below the stack's low end up
    // to 64 KiB above it counts as an overflow.
    if (t_stackLow != 0 && address < t_stackLow + kNear && address + 16 * kNear >= t_stackLow)
        return true;
    const std::uintptr_t sp = contextSp(uc);
    // Otherwise any fault within 64 KiB of the stack pointer, on either side, counts.
    return address + kNear >= sp && address <= sp + kNear;
}

// Hands the signal to the handler in force before; when there is none (or it
// returns), the default action ends the process with the signal.
void chainSignal(int signal, siginfo_t* info, void* context) {
    const struct sigaction& previous = g_previous[signal];
    if ((previous.sa_flags & SA_SIGINFO) && previous.sa_sigaction) {
        // The previous disposition is put back before it is called, so a signal it raises again
        // reaches it and not this handler.
        sigaction(signal, &previous, nullptr);
        previous.sa_sigaction(signal, info, context);
    } else if (!(previous.sa_flags & SA_SIGINFO) && previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
        sigaction(signal, &previous, nullptr);
        previous.sa_handler(signal);
    }
    // Reached also after a previous handler returns: the default action is then forced.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    // Blocked while the handler runs: delivered, with the default action, on return.
    raise(signal);
}

char g_exceptionName[kPieceSize];

[[noreturn]] void onTerminate() {
    if (claimReport()) {
        // The text of the exception that escaped.
        const char* what = "terminate called without an active exception";
        // Rethrowing the current exception is the portable way to reach its what() text.
        if (std::exception_ptr current = std::current_exception()) {
            try {
                std::rethrow_exception(current);
            } catch (const std::exception& e) {
                what = e.what();
            } catch (...) {
                what = "unknown exception";
            }
        }
        // Builds "CPP_EXCEPTION: " followed by the exception's text in a static buffer, cut off at
        // 1023 characters.
        Piece name{g_exceptionName, sizeof g_exceptionName};
        std::memset(g_exceptionName, 0, sizeof g_exceptionName);
        for (const char* c = crashCodeName(CRASH_CODE_CPP_EXCEPTION); *c; ++c)
            name.put(*c);
        name.put(':');
        name.put(' ');
        for (const char* c = what; *c; ++c)
            name.put(*c);

        // Static, so the large context is kept off a stack that may be nearly full.
        static ucontext_t context;
        std::memset(&context, 0, sizeof context);
        getcontext(&context);
        writeReport({CRASH_CODE_CPP_EXCEPTION, g_exceptionName, contextPc(&context), &context, false});
    }
    // The previous terminate handler runs after the report, and abort follows if it returns.
    if (g_previousTerminate)
        g_previousTerminate();
    // abort raises SIGABRT; CrashExceptionFilter then finds the report already written and only
    // chains the signal.
    std::abort();
}

} // namespace

// Names for the crash codes; an unknown code gives an empty name.
const char* crashCodeName(std::uint32_t code) {
    switch (code) {
    case 0x80000001:
        return "GUARD_PAGE";
    case 0x80000002:
        return "DATATYPE_MISALIGNMENT";
    case 0x80000003:
        return "BREAKPOINT";
    case 0x80000004:
        return "SINGLE_STEP";
    case 0xC0000005:
        return "ACCESS_VIOLATION";
    case 0xC0000006:
        return "IN_PAGE_ERROR";
    case 0xC0000008:
        return "INVALID_HANDLE";
    case 0xC000001D:
        return "ILLEGAL_INSTRUCTION";
    case 0xC0000025:
        return "NONCONTINUABLE_EXCEPTION";
    case 0xC0000026:
        return "INVALID_DISPOSITION";
    case 0xC000008C:
        return "ARRAY_BOUNDS_EXCEEDED";
    case 0xC000008D:
        return "FLT_DENORMAL_OPERAND";
    case 0xC000008E:
        return "FLT_DIVIDE_BY_ZERO";
    case 0xC000008F:
        return "FLT_INEXACT_RESULT";
    case 0xC0000090:
        return "FLT_INVALID_OPERATION";
    case 0xC0000091:
        return "FLT_OVERFLOW";
    case 0xC0000092:
        return "FLT_STACK_CHECK";
    case 0xC0000093:
        return "FLT_UNDERFLOW";
    case 0xC0000094:
        return "INT_DIVIDE_BY_ZERO";
    case 0xC0000095:
        return "INT_OVERFLOW";
    case 0xC0000096:
        return "PRIV_INSTRUCTION";
    case 0xC00000FD:
        return "STACK_OVERFLOW";
    case CRASH_CODE_FATAL_APP_EXIT:
        return "FATAL_APP_EXIT";
    case CRASH_CODE_CPP_EXCEPTION:
        return "CPP_EXCEPTION";
    default:
        return "";
    }
}

// Maps a signal and its si_code to a crash code; a signal not listed gives 0.
std::uint32_t crashCodeForSignal(int signal, int siCode, bool stackOverflow) {
    switch (signal) {
    case SIGSEGV:
        return stackOverflow ? CRASH_CODE_STACK_OVERFLOW : CRASH_CODE_ACCESS_VIOLATION;
    case SIGBUS:
        return siCode == BUS_ADRALN ? CRASH_CODE_DATATYPE_MISALIGNMENT : CRASH_CODE_IN_PAGE_ERROR;
    case SIGILL:
        return siCode == ILL_PRVOPC || siCode == ILL_PRVREG ? CRASH_CODE_PRIV_INSTRUCTION
                                                            : CRASH_CODE_ILLEGAL_INSTRUCTION;
    case SIGFPE:
        switch (siCode) {
        case FPE_INTDIV:
            return CRASH_CODE_INT_DIVIDE_BY_ZERO;
        case FPE_INTOVF:
            return CRASH_CODE_INT_OVERFLOW;
        case FPE_FLTDIV:
            return CRASH_CODE_FLT_DIVIDE_BY_ZERO;
        case FPE_FLTOVF:
            return CRASH_CODE_FLT_OVERFLOW;
        case FPE_FLTUND:
            return CRASH_CODE_FLT_UNDERFLOW;
        case FPE_FLTRES:
            return CRASH_CODE_FLT_INEXACT_RESULT;
        case FPE_FLTSUB:
            // FPE_FLTSUB reports a subscript out of range.
            return CRASH_CODE_ARRAY_BOUNDS_EXCEEDED;
        default:
            return CRASH_CODE_FLT_INVALID_OPERATION;
        }
    case SIGTRAP:
        return siCode == TRAP_TRACE ? CRASH_CODE_SINGLE_STEP : CRASH_CODE_BREAKPOINT;
    case SIGABRT:
        return CRASH_CODE_FATAL_APP_EXIT;
    default:
        return 0;
    }
}

bool SetCrashLogPath(const char* path) {
    // Refuses null, empty, and any path that would not fit with its terminator; the earlier path
    // is then kept.
    if (!path || !*path || std::strlen(path) >= sizeof g_crashLogPath)
        return false;
    copyText(g_crashLogPath, sizeof g_crashLogPath, path);
    return true;
}

void setCrashReportToStandardError(bool on) {
    g_toStandardError.store(on);
}

std::string GetCrashLogPath() {
    return g_crashLogPath;
}

int CrashLogPrintf(int fd, const char* format, ...) {
    char buffer[kPieceSize];
    // Zeroed first, so the formatted text stays terminated.
    std::memset(buffer, 0, sizeof buffer);
    Piece piece{buffer, sizeof buffer};
    va_list args;
    va_start(args, format);
    formatPiece(piece, format, args);
    va_end(args);
    // Each piece goes to standard error first, and then to the log when fd is valid; an fd of -1
    // prints to standard error only.
    if (g_toStandardError.load())
        fileio::writeAll(STDERR_FILENO, buffer, piece.length);
    if (fd >= 0)
        fileio::writeAll(fd, buffer, piece.length);
    return static_cast<int>(piece.length);
}

bool GetFaultModule(std::uintptr_t address, char* modulePath, std::size_t pathSize, unsigned& section,
                    std::uintptr_t& offset) {
    section = 0;
    offset = 0;
    // Outputs are reset first, so a module that is not found reports section 0, offset 0 and an
    // empty path.
    copyText(modulePath, pathSize, "");
    ModuleSearch search{address, false, 0, nullptr};
    dl_iterate_phdr(findModule, &search);
    if (!search.found)
        return false;
    // The program itself has no name in the loader's list.
    copyText(modulePath, pathSize, search.name && *search.name ? search.name : g_programPath);
    if (modulePath[0] == '\0') {
        // When the program path was not captured at installation, /proc/self/exe is read now; a
        // failed read leaves the path empty.
        const ssize_t n = readlink("/proc/self/exe", modulePath, pathSize - 1);
        modulePath[n > 0 ? n : 0] = '\0';
    }
    // Subtracting the load bias gives the link-time address that the section headers use.
    findSection(modulePath, address - search.bias, section, offset);
    return true;
}

void CrashExceptionFilter(int signal, siginfo_t* info, void* context) {
    // errno is restored because the interrupted code may read it once the handler returns.
    const int savedErrno = errno;
    if (claimReport()) {
        auto* uc = static_cast<ucontext_t*>(context);
        const std::uint32_t code =
            crashCodeForSignal(signal, info->si_code, signal == SIGSEGV && isStackOverflow(info, uc));
        writeReport({code, crashCodeName(code), contextPc(uc), uc, true});
    }
    // The signal is chained whether or not this thread wrote the report.
    chainSignal(signal, info, context);
    errno = savedErrno;
}

bool prepareThreadForCrashReports() {
    // The stack bounds are looked up once per thread.
    if (t_stackLow == 0) {
        pthread_attr_t attr;
        if (pthread_getattr_np(pthread_self(), &attr) == 0) {
            void* base = nullptr;
            std::size_t size = 0;
            if (pthread_attr_getstack(&attr, &base, &size) == 0) {
                t_stackLow = reinterpret_cast<std::uintptr_t>(base);
                t_stackHigh = t_stackLow + size;
            }
            pthread_attr_destroy(&attr);
        }
    }
    // A thread that is already prepared returns at once.
    if (t_altStack.memory)
        return true;
    pthread_once(&g_altStackKeyOnce, makeAltStackKey);
    if (!g_altStackKeyMade)
        return false;
    // A guard page below the stack, so a fault in the handler cannot run into other memory.
    const std::size_t page = AltStack::pageSize();
    const std::size_t size = kAltStackSize + page;
    void* memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (memory == MAP_FAILED)
        return false;
    // The lowest page becomes inaccessible, so overrunning the 128 KiB stack faults instead of
    // writing below the mapping.
    mprotect(memory, page, PROT_NONE);
    stack_t stack{};
    stack.ss_sp = static_cast<char*>(memory) + page;
    stack.ss_size = kAltStackSize;
    if (sigaltstack(&stack, nullptr) != 0) {
        munmap(memory, size);
        return false;
    }
    t_altStack.memory = memory;
    t_altStack.size = size;
    // The key's destructor releases the stack when the thread ends (its value only marks that one
    // is to be released); without it the stack is released now rather than left behind.
    if (pthread_setspecific(g_altStackKey, memory) != 0) {
        releaseAltStack(nullptr);
        return false;
    }
    return true;
}

bool installCrashHandlers() {
    // Only the first call installs; later calls, such as from other threads, only prepare the
    // calling thread.
    if (g_installed.exchange(true))
        return prepareThreadForCrashReports();

    // n is -1 on failure, which leaves the path empty; one byte is kept for the terminator.
    const ssize_t n = readlink("/proc/self/exe", g_programPath, sizeof g_programPath - 1);
    g_programPath[n > 0 ? n : 0] = '\0';
    buildOffsetTable();
    // Let the unwinder and the loader set up their caches now, not in the handler.
    _Unwind_Backtrace(ignoreFrame, nullptr);
    unsigned section = 0;
    std::uintptr_t offset = 0;
    // Looking up this function's own address warms the loader's object walk and the reading of the
    // program file.
    GetFaultModule(reinterpret_cast<std::uintptr_t>(&installCrashHandlers), g_modulePath, sizeof g_modulePath, section,
                   offset);

    const bool prepared = prepareThreadForCrashReports();

    struct sigaction action {};
    action.sa_sigaction = CrashExceptionFilter;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    // A second fault while the report is written ends the process at once.
    sigemptyset(&action.sa_mask);
    for (int signal : kCrashSignals)
        sigaddset(&action.sa_mask, signal);
    // The result is false when the thread could not be prepared or any signal failed, yet every
    // signal is still attempted.
    bool ok = prepared;
    for (int signal : kCrashSignals)
        ok = sigaction(signal, &action, &g_previous[signal]) == 0 && ok;
    // The previous terminate handler is kept so that onTerminate can call it after its report.
    g_previousTerminate = std::set_terminate(onTerminate);
    return ok;
}
