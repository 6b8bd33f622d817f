// Fatal-signal handler with an unhandled-exception filter, and text crash
// dumps written from inside the handler.
#include <dirent.h>
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "win/crash.h"

namespace {

// g_previous runs parallel to this array; IndexOf links a signal to its saved action.
const int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int kCount = sizeof(kSignals) / sizeof(kSignals[0]);

std::atomic<LPTOP_LEVEL_EXCEPTION_FILTER> g_filter{nullptr};
// The actions in force before installation, used by Chain and put back when the filter is removed.
struct sigaction g_previous[kCount];
bool g_installed = false;

// ---- output without allocation ------------------------------------------------
struct Out {
    int fd;
    // Goes on after a short write and gives up on an error, as nothing in a crash handler could
    // act on it.
    void Str(const char* s) {
        size_t n = std::strlen(s);
        while (n > 0) {
            ssize_t w = ::write(fd, s, n);
            if (w <= 0) return;
            s += w;
            n -= static_cast<size_t>(w);
        }
    }
    // Prints all 16 digits, highest first: the shift runs from 60 down to 0. The buffer holds
    // "0x", the digits and the NUL.
    void Hex(uint64_t v) {
        char buf[19] = "0x";
        for (int i = 0; i < 16; ++i) buf[2 + i] = "0123456789abcdef"[(v >> (60 - 4 * i)) & 15];
        buf[18] = 0;
        Str(buf);
    }
    // Fills the buffer from its end, since digits come out lowest first. The largest 64-bit value
    // has 20 digits, so 24 bytes are enough; 0 prints as "0".
    void Dec(uint64_t v) {
        char buf[24];
        int i = 23;
        buf[i] = 0;
        do {
            buf[--i] = static_cast<char>('0' + v % 10);
            v /= 10;
        } while (v && i > 0);
        Str(buf + i);
    }
    void CopyFile(const char* path) {
        int in = ::open(path, O_RDONLY | O_CLOEXEC);
        if (in < 0) return;
        char buf[4096];
        ssize_t r;
        while ((r = ::read(in, buf, sizeof(buf))) > 0) {
            ssize_t off = 0;
            while (off < r) {
                ssize_t w = ::write(fd, buf + off, static_cast<size_t>(r - off));
                if (w <= 0) break;
                off += w;
            }
        }
        ::close(in);
    }
};

// Picks the nearest Windows code. SIGBUS and SIGFPE also need si_code: FPE_INTDIV is an integer
// division by zero, and other SIGFPE causes count as an invalid floating-point operation.
DWORD CodeOf(int sig, int code) {
    switch (sig) {
    case SIGSEGV: return EXCEPTION_ACCESS_VIOLATION;
    case SIGBUS: return code == BUS_ADRALN ? EXCEPTION_DATATYPE_MISALIGNMENT : EXCEPTION_ACCESS_VIOLATION;
    case SIGFPE: return code == FPE_INTDIV ? EXCEPTION_INT_DIVIDE_BY_ZERO : EXCEPTION_FLT_INVALID_OPERATION;
    case SIGILL: return EXCEPTION_ILLEGAL_INSTRUCTION;
    default: return STATUS_FATAL_APP_EXIT;
    }
}

int IndexOf(int sig) {
    for (int i = 0; i < kCount; ++i)
        if (kSignals[i] == sig) return i;
    return -1;
}

// Hands the signal to whatever was installed before, so that an earlier handler still runs when
// the filter declines.
void Chain(int sig, siginfo_t* si, void* uc) {
    int i = IndexOf(sig);
    struct sigaction prev = g_previous[i];
    // The flag decides which member of the saved action is valid, because the two handler pointers
    // may share storage.
    if ((prev.sa_flags & SA_SIGINFO) && prev.sa_sigaction) {
        prev.sa_sigaction(sig, si, uc);
        return;
    }
    if (prev.sa_handler == SIG_IGN) return;
    if (prev.sa_handler != SIG_DFL && prev.sa_handler) {
        prev.sa_handler(sig);
        return;
    }
    // The default action: die of the signal (a fault re-occurs on return;
    // an abort is raised again).
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(sig, &dfl, nullptr);
    // A signal sent by a process would not come back by itself. The raised one stays pending while
    // this handler has it blocked, and ends the process on return.
    if (sig == SIGABRT || si->si_code == SI_USER || si->si_code == SI_TKILL) ::raise(sig);
}

// Runs the filter on a Windows-style record built on the stack; the record and its pointers are
// valid just for that call. A result other than the two tested below goes on to Chain.
void Handler(int sig, siginfo_t* si, void* uc) {
    LPTOP_LEVEL_EXCEPTION_FILTER filter = g_filter.load();
    if (filter) {
        EXCEPTION_RECORD rec{};
        rec.ExceptionCode = CodeOf(sig, si->si_code);
        rec.ExceptionAddress = si->si_addr;
        rec.NumberParameters = 2;
        // The first parameter carries the signal number, which WriteCrashDump prints.
        rec.ExceptionInformation[0] = static_cast<ULONG_PTR>(sig);
        rec.ExceptionInformation[1] = reinterpret_cast<ULONG_PTR>(si->si_addr);
        EXCEPTION_POINTERS ep{&rec, uc};
        LONG r = filter(&ep);
        // An exit status keeps 8 bits, so 0xC0000005 ends the process with 5. _exit skips atexit
        // handlers and destructors, which could hang or fault in a broken process.
        if (r == EXCEPTION_EXECUTE_HANDLER) ::_exit(static_cast<int>(rec.ExceptionCode & 0xFF));
        // Returning resumes at the interrupted instruction, so a fault occurs again unless the
        // filter repaired its cause.
        if (r == EXCEPTION_CONTINUE_EXECUTION) return;
    }
    Chain(sig, si, uc);
}

}  // namespace

// Swaps the filter and returns the old one. Handlers are installed with the first non-null filter
// and removed with a null one; changing one filter for another leaves them in place, since a
// second pass would save Handler in g_previous and make Chain call it again.
LPTOP_LEVEL_EXCEPTION_FILTER SetUnhandledExceptionFilter(LPTOP_LEVEL_EXCEPTION_FILTER filter) {
    static std::atomic<bool> busy{false};
    // A spin lock keeps two callers from installing or restoring at the same time.
    while (busy.exchange(true)) {}
    // The filter is in place before the handlers, so a signal arriving during installation finds
    // it.
    LPTOP_LEVEL_EXCEPTION_FILTER old = g_filter.exchange(filter);
    if (filter && !g_installed) {
        // Load what backtrace needs now, not in the handler.
        void* warm[4];
        ::backtrace(warm, 4);
        // Static because the kernel uses this memory long after the call returns. A separate stack
        // lets the handler run after a stack overflow.
        static char altStack[64 * 1024];
        stack_t ss{};
        ss.ss_sp = altStack;
        ss.ss_size = sizeof(altStack);
        stack_t cur{};
        // Alternate stacks belong to a thread; one that the calling thread already has is kept.
        if (::sigaltstack(nullptr, &cur) == 0 && (cur.ss_flags & SS_DISABLE)) ::sigaltstack(&ss, nullptr);
        for (int i = 0; i < kCount; ++i) {
            struct sigaction sa {};
            sa.sa_sigaction = Handler;
            sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
            sigemptyset(&sa.sa_mask);
            ::sigaction(kSignals[i], &sa, &g_previous[i]);
        }
        g_installed = true;
    } else if (!filter && g_installed) {
        for (int i = 0; i < kCount; ++i) ::sigaction(kSignals[i], &g_previous[i], nullptr);
        g_installed = false;
    }
    busy = false;
    return old;
}

namespace zyv {

// Uses raw system calls and stack buffers because the heap may be damaged or locked at the time of
// the crash. info may be null, and its parts are tested one by one; false comes from an empty path
// or a failed open.
bool WriteCrashDump(const char* path, const EXCEPTION_POINTERS* info, CrashDumpKind kind) {
    if (!path || !*path) return false;
    int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    Out o{fd};
    o.Str("Crash dump\nprocess ");
    o.Dec(static_cast<uint64_t>(::getpid()));
    o.Str("\n");
    if (info && info->ExceptionRecord) {
        const EXCEPTION_RECORD* r = info->ExceptionRecord;
        o.Str("exception code ");
        o.Hex(r->ExceptionCode);
        o.Str("\nsignal ");
        o.Dec(r->NumberParameters > 0 ? r->ExceptionInformation[0] : 0);
        o.Str("\nfault address ");
        o.Hex(reinterpret_cast<uint64_t>(r->ExceptionAddress));
        o.Str("\n");
    }
#if defined(__x86_64__)
    if (info && info->ContextRecord) {
        const auto* uc = static_cast<const ucontext_t*>(info->ContextRecord);
        // The order follows the gregs indices of ucontext on x86-64, 23 in all, so names[i]
        // belongs to gregs[i].
        static const char* const names[] = {"r8",  "r9",  "r10",    "r11", "r12",    "r13",     "r14", "r15",
                                            "rdi", "rsi", "rbp",    "rbx", "rdx",    "rax",     "rcx", "rsp",
                                            "rip", "efl", "csgsfs", "err", "trapno", "oldmask", "cr2"};
        o.Str("registers\n");
        for (int i = 0; i < NGREG; ++i) {
            o.Str("  ");
            o.Str(names[i]);
            o.Str(" ");
            o.Hex(static_cast<uint64_t>(uc->uc_mcontext.gregs[i]));
            o.Str("\n");
        }
    }
#endif
    o.Str("stack\n");
    void* frames[64];
    // Works together with backtrace_symbols_fd, which writes straight to the descriptor where
    // backtrace_symbols would allocate.
    int n = ::backtrace(frames, 64);
    ::backtrace_symbols_fd(frames, n, fd);
    // Kinds are compared as levels: a higher one keeps what the lower ones write.
    if (kind >= CrashDumpWithDataSegs) {
        o.Str("memory map\n");
        o.CopyFile("/proc/self/maps");
    }
    if (kind >= CrashDumpWithFullMemory) {
        o.Str("threads\n");
        // The directory is read with the system call itself, because opendir allocates.
        int d = ::open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (d >= 0) {
            char buf[4096];
            long got;
            while ((got = ::syscall(SYS_getdents64, d, buf, sizeof(buf))) > 0) {
                for (long off = 0; off < got;) {
                    auto* e = reinterpret_cast<dirent64*>(buf + off);
                    // Skips "." and ".."; the other names are thread ids.
                    if (e->d_name[0] != '.') {
                        o.Str("  ");
                        o.Str(e->d_name);
                        o.Str("\n");
                    }
                    // Entries vary in length, so the step comes from the entry itself.
                    off += e->d_reclen;
                }
            }
            ::close(d);
        }
    }
    o.Str("end\n");
    ::fsync(fd);
    ::close(fd);
    return true;
}

}  // namespace zyv
