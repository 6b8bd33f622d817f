// Processes: start by path, handles signalled at exit, the per-root process
// list, ending by name, secrets handed over through a pipe.
#include <malloc.h>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kobject.h"
#include "user/reactor.h"
#include "win/error.h"
#include "win/process.h"
#include "win/roots.h"

// Starts programs with posix_spawn and represents each process as a kernel object around a pidfd.
// Spawn and OpenProcess both hand that object to the reactor, whose callback OnExit records the
// exit code and wakes the waiters under the dispatcher lock. Listing, opening and ending by name
// go through /proc and see only processes of the same user with the same ZYV_ROOT. A secret or
// standard input travels in a pipe filled before the child starts, and the child finds the secret
// through an environment variable. The heap functions in the middle stand apart from all this and
// tune or report on glibc's allocator.
extern char** environ;

#ifndef P_PIDFD
#define P_PIDFD 3
#endif

namespace zyv::detail {
namespace {

// Made as a raw system call, so failure is -1 with the reason in errno.
int PidfdOpen(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }
int PidfdKill(int fd, int sig) { return static_cast<int>(::syscall(SYS_pidfd_send_signal, fd, sig, nullptr, 0)); }

// One object per start or open, not per process: two opens of the same process give two objects,
// each with its own pidfd and its own record of the exit.
class KProcess : public zyv::kernel::KObject {
public:
    ~KProcess() override {
        if (pidfd >= 0) ::close(pidfd);
    }
    // Set once by OnExit and never cleared, so a wait that begins after the process has ended
    // succeeds too.
    bool IsSignalled(DWORD) const override { return exited; }

    DWORD pid = 0;
    int pidfd = -1;
    // True only for the object made by Spawn. It alone may reap the process and so learn its real
    // exit status.
    bool child = false;
    // under the dispatcher lock
    bool exited = false;
    DWORD exitCode = STILL_ACTIVE;
    // Filled in by TerminateProcess before it sends the signal, so that OnExit can report the code
    // the caller asked for instead of the signal.
    bool killRequested = false;
    UINT killCode = 0;
};

class KSnapshot : public zyv::kernel::KObject {
public:
    bool IsSignalled(DWORD) const override { return false; }
    std::vector<PROCESSENTRY32> entries;
    size_t next = 0;
};

// Runs from the reactor when the pidfd becomes readable. For a child it reaps the process and
// reads its status; for other processes no status is available, and the code is 0 unless a kill
// was requested through this object.
void OnExit(const std::shared_ptr<KProcess>& p) {
    siginfo_t si{};
    DWORD code = 0;
    bool reaped = false;
    if (p->child) {
        // With WNOHANG, waitid also returns 0 when no child has ended yet. Only a nonzero si_pid,
        // in the structure zeroed above, tells the two cases apart.
        if (::waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(p->pidfd), &si, WEXITED | WNOHANG) == 0 &&
            si.si_pid != 0) {
            reaped = true;
            // A normal exit keeps the low 8 bits of its status. Death by a signal becomes an
            // NT-style error code: signal 11 gives 0xC000000B.
            if (si.si_code == CLD_EXITED) code = static_cast<DWORD>(si.si_status) & 0xFF;
            else code = 0xC0000000u | static_cast<DWORD>(si.si_status);
        } else {
            return;  // not yet (spurious readiness)
        }
    }
    // A pidfd stays readable once its process has ended, so the watch has to be taken off.
    zyv::detail::ReactorRemove(p->pidfd);
    zyv::kernel::Guard g(zyv::kernel::DispatchLock());
    // A child that exited by itself before the kill reached it keeps its own code. In the other
    // cases the code passed to TerminateProcess replaces the one derived from the signal.
    if (p->killRequested && (!reaped || si.si_code != CLD_EXITED)) code = p->killCode;
    p->exitCode = code;
    p->exited = true;
    p->WakeWaiters();
}

void Watch(const std::shared_ptr<KProcess>& p) {
    // The reactor keeps the object until the process has ended, so a child is
    // always reaped, whether or not anyone still holds its handle.
    zyv::detail::ReactorAdd(p->pidfd, [p](unsigned) { OnExit(p); });
}

// Unset and empty both give "", the same convention as ProcessRoot, so processes without the
// variable form a group of their own.
std::string EnvRoot() {
    const char* v = std::getenv("ZYV_ROOT");
    return v ? v : "";
}

// The ZYV_ROOT in a process's environment ("" when unset); false when it
// cannot be read (another user's process).
bool ProcessRoot(pid_t pid, std::string* root) {
    // The kernel shows the environment the process was started with; a later setenv in it does not
    // normally appear here.
    std::string path = "/proc/" + std::to_string(pid) + "/environ";
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    std::string all;
    char buf[8192];
    ssize_t r;
    while ((r = ::read(fd, buf, sizeof(buf))) > 0) all.append(buf, static_cast<size_t>(r));
    ::close(fd);
    root->clear();
    size_t pos = 0;
    while (pos < all.size()) {
        size_t end = all.find('\0', pos);
        if (end == std::string::npos) end = all.size();
        // The comparison starts at the beginning of an entry, so a variable whose name merely ends
        // in ZYV_ROOT does not match. The 9 is the length of the name with its equals sign.
        if (all.compare(pos, 9, "ZYV_ROOT=") == 0) *root = all.substr(pos + 9, end - pos - 9);
        pos = end + 1;
    }
    return true;
}

// The gate for both listing and opening. An environment that cannot be read counts as a mismatch,
// so such a process stays invisible.
bool SameUserAndRoot(pid_t pid) {
    struct stat st {};
    std::string dir = "/proc/" + std::to_string(pid);
    if (::stat(dir.c_str(), &st) != 0 || st.st_uid != ::getuid()) return false;
    std::string root;
    return ProcessRoot(pid, &root) && root == EnvRoot();
}

std::string ExeName(pid_t pid) {
    char buf[4096];
    std::string link = "/proc/" + std::to_string(pid) + "/exe";
    ssize_t n = ::readlink(link.c_str(), buf, sizeof(buf) - 1);
    if (n <= 0) return "";
    std::string p(buf, static_cast<size_t>(n));
    // Linux appends this to the link when the program file was removed or replaced while running.
    // "/opt/app/tool (deleted)" must still give "tool".
    const std::string deleted = " (deleted)";
    if (p.size() > deleted.size() && p.compare(p.size() - deleted.size(), deleted.size(), deleted) == 0)
        p.resize(p.size() - deleted.size());
    size_t slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

DWORD ParentOf(pid_t pid) {
    std::string path = "/proc/" + std::to_string(pid) + "/stat";
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    char buf[1024];
    ssize_t n = ::read(fd, buf, sizeof(buf) - 1);
    ::close(fd);
    if (n <= 0) return 0;
    buf[n] = 0;
    // The program name stands in parentheses and may itself contain blanks and parentheses, so the
    // fields are counted from the last one. In "42 (a) b) S 7" the scan starts at " S 7" and finds
    // parent 7.
    const char* close = std::strrchr(buf, ')');
    if (!close) return 0;
    char state;
    int ppid = 0;
    if (std::sscanf(close + 1, " %c %d", &state, &ppid) != 2) return 0;
    return static_cast<DWORD>(ppid);
}

struct Listed {
    DWORD pid;
    std::string exe;
};

std::vector<Listed> ListProcesses() {
    std::vector<Listed> out;
    DIR* d = ::opendir("/proc");
    if (!d) return out;
    while (dirent* e = ::readdir(d)) {
        char* end = nullptr;
        long v = std::strtol(e->d_name, &end, 10);
        // Keeps only entries that are a positive number to their last character: "1234" passes,
        // "self" and "12a" do not.
        if (!end || *end || v <= 0) continue;
        pid_t pid = static_cast<pid_t>(v);
        if (!SameUserAndRoot(pid)) continue;
        std::string exe = ExeName(pid);
        if (exe.empty()) continue;  // ended, or a zombie
        out.push_back({static_cast<DWORD>(pid), exe});
    }
    ::closedir(d);
    return out;
}

bool EndsWithExe(const std::string& s) {
    if (s.size() < 4) return false;
    std::string ext = s.substr(s.size() - 4);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".exe";
}

// Folders usually pass the X_OK test as well, hence the check for a regular file.
bool IsExecutableFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::string Native(std::string p) {
    for (char& c : p)
        if (c == '\\') c = '/';
    return p;
}

// The file a program name of a command line designates ("" when none).
std::string ResolveProgram(const std::string& given) {
    // An absolute path is taken as it is, a bare name is looked for beside our executable and then
    // in the current folder, and a relative path with a slash only in the current folder. PATH is
    // not searched.
    std::string p = Native(given);
    std::vector<std::string> candidates;
    if (!p.empty() && p[0] == '/') {
        candidates.push_back(p);
    } else if (p.find('/') == std::string::npos) {
        candidates.push_back(zyv::ExecutableDir() + "/" + p);
        char cwd[4096];
        if (::getcwd(cwd, sizeof(cwd))) candidates.push_back(std::string(cwd) + "/" + p);
    } else {
        char cwd[4096];
        if (::getcwd(cwd, sizeof(cwd))) candidates.push_back(std::string(cwd) + "/" + p);
    }
    for (const std::string& c : candidates) {
        if (IsExecutableFile(c)) return c;
        // The exact name goes first, so "tool.exe" falls back to "tool" only when no executable
        // file has the full name.
        if (EndsWithExe(c) && IsExecutableFile(c.substr(0, c.size() - 4))) return c.substr(0, c.size() - 4);
    }
    return "";
}

// A pipe whose write end has taken the bytes and is closed: the read end,
// kept above the numbers the child's streams get; -1 on failure.
int FilledPipe(const std::string& bytes) {
    int fds[2] = {-1, -1};
    // The whole content is written before there is a reader. It must therefore fit in the pipe's
    // buffer, or the write would block this thread for good.
    if (bytes.size() > 65536) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        zyv::SetLastErrorFromErrno(errno);
        return -1;
    }
    ::fcntl(fds[1], F_SETPIPE_SZ, 65536);
    size_t off = 0;
    while (off < bytes.size()) {
        ssize_t w = ::write(fds[1], bytes.data() + off, bytes.size() - off);
        if (w <= 0) {
            ::close(fds[0]);
            ::close(fds[1]);
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return -1;
        }
        off += static_cast<size_t>(w);
    }
    ::close(fds[1]);
    // Spawn sets up descriptor 3 first and 0 after it. An input pipe that happened to be number 3
    // would be overwritten by the secret before it was copied to 0. If the move fails, the result
    // is -1, which callers take as failure.
    if (fds[0] <= 3) {
        int moved = ::fcntl(fds[0], F_DUPFD_CLOEXEC, 10);
        ::close(fds[0]);
        fds[0] = moved;
    }
    return fds[0];
}

// A null envBlock means our own environment, a negative show means no request. Returns a handle
// the caller must close, or null with the last error set. Closing the handle does not end the
// watch on the child.
HANDLE Spawn(const std::string& program, const std::vector<std::string>& argv, const std::string& cwd, int show,
             const std::string* secret, char* const* envBlock, DWORD* pidOut, const std::string* input = nullptr) {
    int inputFd = -1;
    if (input && (inputFd = FilledPipe(*input)) < 0) return nullptr;
    struct Closer {
        int fd;
        ~Closer() {
            if (fd >= 0) ::close(fd);
        }
    } closeInput{inputFd};  // the child holds its own copy once started
    // The secret's read end, kept away from the number it gets in the child.
    int pipeFds[2] = {-1, -1};
    if (secret && (pipeFds[0] = FilledPipe(*secret)) < 0) return nullptr;
    std::vector<std::string> env;
    if (envBlock) {
        for (char* const* e = envBlock; *e; ++e) env.emplace_back(*e);
    } else {
        for (char** e = environ; *e; ++e) env.emplace_back(*e);
    }
    // Inherited values must go first: we may have been started with these variables ourselves, and
    // they would tell the child about a secret or window state it was not given. The equals sign
    // is checked so that longer names with the same beginning stay.
    auto dropVar = [&](const char* name) {
        size_t n = std::strlen(name);
        for (auto it = env.begin(); it != env.end();)
            it = it->compare(0, n, name) == 0 && (*it)[n] == '=' ? env.erase(it) : std::next(it);
    };
    dropVar("ZYV_SECRET_FD");
    dropVar("ZYV_SHOWWINDOW");
    // The number must agree with the dup2 target and the closefrom bound below.
    if (secret) env.push_back("ZYV_SECRET_FD=3");
    if (show >= 0) env.push_back("ZYV_SHOWWINDOW=" + std::to_string(show));
    std::vector<char*> envp, args;
    // Pointers are taken only once env is complete, since adding a string could move the others.
    for (auto& s : env) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> argCopy = argv;
    for (auto& s : argCopy) args.push_back(s.data());
    args.push_back(nullptr);

    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // The actions run in the child in the order they are added: the copies must be made before
    // closefrom shuts their sources.
    if (secret) posix_spawn_file_actions_adddup2(&fa, pipeFds[0], 3);
    if (inputFd >= 0) posix_spawn_file_actions_adddup2(&fa, inputFd, 0);
    // The child gets its standard streams and the secret only: a socket or
    // file of ours left open in it (a recorder's connection) would outlive
    // our close of it.
    posix_spawn_file_actions_addclosefrom_np(&fa, secret ? 4 : 3);
    // The folder changes before the program is executed, so a relative program path would be
    // looked up from the new folder. ResolveProgram builds its candidates from full folder paths
    // for this.
    if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&fa, Native(cwd).c_str());
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    // Blocked and ignored signals survive an exec. Without this reset, a child started from a
    // thread that blocks SIGTERM would never react to it.
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    int rc = ::posix_spawn(&pid, program.c_str(), &fa, &attr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    posix_spawnattr_destroy(&attr);
    if (pipeFds[0] >= 0) ::close(pipeFds[0]);
    // posix_spawn returns the error number itself and need not set errno.
    if (rc != 0) {
        zyv::SetLastErrorFromErrno(rc);
        return nullptr;
    }
    auto p = std::make_shared<KProcess>();
    p->pid = static_cast<DWORD>(pid);
    p->child = true;
    // The child has not been reaped, so its pid cannot have passed to another process, even if it
    // has already ended.
    p->pidfd = PidfdOpen(pid);
    if (p->pidfd < 0) {
        // Without a descriptor the child cannot be watched: do not leave it.
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        zyv::SetLastErrorFromErrno(errno);
        return nullptr;
    }
    Watch(p);
    if (pidOut) *pidOut = p->pid;
    return zyv::kernel::InsertHandle(p);
}

std::shared_ptr<KProcess> ProcessOf(HANDLE h) { return zyv::kernel::LookupAs<KProcess>(h); }

}  // namespace
}  // namespace zyv::detail

using namespace zyv::detail;

namespace zyv {

// Follows the Windows rules for splitting, so that arguments quoted for a Windows program arrive
// unchanged. A blank line gives an empty list; a quote left open runs to the end of the text.
std::vector<std::string> SplitCommandLine(const std::string& cmd) {
    std::vector<std::string> out;
    size_t i = 0, n = cmd.size();
    auto blank = [&](char c) { return c == ' ' || c == '\t'; };
    while (i < n && blank(cmd[i])) ++i;
    if (i >= n) return out;
    // The program: no escapes, quotes only group.
    std::string prog;
    if (cmd[i] == '"') {
        ++i;
        while (i < n && cmd[i] != '"') prog += cmd[i++];
        if (i < n) ++i;
    } else {
        while (i < n && !blank(cmd[i])) prog += cmd[i++];
    }
    out.push_back(prog);
    for (;;) {
        while (i < n && blank(cmd[i])) ++i;
        if (i >= n) break;
        std::string arg;
        // Quotes may open and close in the middle of an argument: a"b c"d is the single argument
        // ab cd. A bare pair of quotes gives an empty argument, which is kept.
        bool quoted = false;
        while (i < n && (quoted || !blank(cmd[i]))) {
            if (cmd[i] == '\\') {
                size_t k = i;
                while (k < n && cmd[k] == '\\') ++k;
                size_t count = k - i;
                // Backslashes are special only in front of a quote, so C:\dir\x keeps all of its
                // own. There, each pair gives one backslash and an odd one makes the quote
                // literal: three and a quote give \" in the argument.
                if (k < n && cmd[k] == '"') {
                    arg.append(count / 2, '\\');
                    if (count % 2) {
                        arg += '"';
                        i = k + 1;
                    } else {
                        // After an even number the quote is left in place, and the next pass
                        // treats it as opening or closing.
                        i = k;
                    }
                } else {
                    arg.append(count, '\\');
                    i = k;
                }
            } else if (cmd[i] == '"') {
                // Inside quotes, a doubled quote is one literal quote and the quoting goes on:
                // "a""b" gives a"b.
                if (quoted && i + 1 < n && cmd[i + 1] == '"') {
                    arg += '"';
                    i += 2;
                } else {
                    quoted = !quoted;
                    ++i;
                }
            } else {
                arg += cmd[i++];
            }
        }
        out.push_back(arg);
    }
    return out;
}

HANDLE StartProcess(const ProcessStart& start, DWORD* pid) {
    std::string program = ResolveProgram(start.path);
    if (program.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    std::vector<std::string> argv;
    argv.push_back(program);
    argv.insert(argv.end(), start.args.begin(), start.args.end());
    // The arguments go to the child as separate strings and never through a command line, so
    // blanks and quotes in them need no escaping.
    return Spawn(program, argv, start.currentDir, start.showWindow, start.secret, nullptr, pid, start.input);
}

// The extension may be missing on either side, so "tool" and "tool.exe" match in both directions.
// The rest of the name is compared with its case.
bool ProcessNameMatches(const std::string& listed, const std::string& name) {
    if (listed == name) return true;
    if (EndsWithExe(name) && listed == name.substr(0, name.size() - 4)) return true;
    if (EndsWithExe(listed) && name == listed.substr(0, listed.size() - 4)) return true;
    return false;
}

std::vector<DWORD> FindProcessesByName(const std::string& name) {
    std::vector<DWORD> out;
    for (const Listed& l : ListProcesses())
        if (ProcessNameMatches(l.exe, name)) out.push_back(l.pid);
    return out;
}

int EndProcessesByName(const std::string& name, UINT exitCode) {
    int ended = 0;
    for (DWORD pid : FindProcessesByName(name)) {
        // Our own process is in the list as well when its name matches, and must survive the call.
        if (pid == static_cast<DWORD>(::getpid())) continue;
        HANDLE h = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid);
        if (!h) continue;
        if (TerminateProcess(h, exitCode)) {
            ++ended;
            // Gives each process up to five seconds to be gone before the next. The count includes
            // those whose kill was accepted, whatever this wait returns.
            WaitForSingleObject(h, 5000);
        }
        CloseHandle(h);
    }
    return ended;
}

bool LimitHeapArenas(int arenas) { return arenas > 0 && ::mallopt(M_ARENA_MAX, arenas) == 1; }

// mallopt takes an int, so a larger size is refused here instead of being cut down by the cast.
bool MapLargeBlocksApart(size_t bytes) {
    // A bound set once also keeps the allocator from moving it later.
    return bytes > 0 && bytes <= static_cast<size_t>(INT_MAX) &&
           ::mallopt(M_MMAP_THRESHOLD, static_cast<int>(bytes)) == 1;
}

namespace {
constexpr uintptr_t kLargePage = uintptr_t{2} << 20;
constexpr uintptr_t kPage = 4096;
// What the heap adds to a block it maps apart (its size word, and the block
// rounded up to 16 bytes): the mapping is the block and this, rounded up to
// the page.
constexpr size_t kMappedBlockOverhead = 24;
}  // namespace

// Asks for large pages for the whole 2 MiB pieces within the block's pages and returns how many
// bytes the request covers. For a block at 0x1FF010 of 0x600000 bytes, the pages run from 0x1FF000
// to 0x800000 and the pieces from 0x200000 to 0x800000: three pieces.
size_t AdviseLargePages(void* p, size_t bytes) {
    const uintptr_t at = reinterpret_cast<uintptr_t>(p);
    // The limit on the address comes before the one on the size, because the second subtracts the
    // address and would wrap without the first. Together they keep the sum for the end from
    // overflowing.
    if (!p || bytes == 0 || at > UINTPTR_MAX - 2 * kPage || bytes > UINTPTR_MAX - 2 * kPage - at) return 0;
    const uintptr_t first = at & ~(kPage - 1);
    const uintptr_t end = (at + bytes + kPage - 1) & ~(kPage - 1);
    const uintptr_t from = (first + kLargePage - 1) & ~(kLargePage - 1);
    const uintptr_t to = end & ~(kLargePage - 1);
    // The block's pages hold no complete piece, so there is nothing to ask for.
    if (from >= to) return 0;
    if (::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE) != 0) return 0;
    // The heap has already written its bookkeeping in the page before a
    // block on a piece's boundary: the first piece would stay in small pages
    // (one fault each) unless made large now. Left small where the system
    // cannot (a kernel before 6.1).
    constexpr int kCollapse = 25;  // MADV_COLLAPSE
    // Its result is ignored: the advice given above stands either way.
    if (first == from) ::madvise(reinterpret_cast<void*>(from), kLargePage, kCollapse);
    return to - from;
}

// Raises an element count so that the block, mapped apart, fills whole 2 MiB pieces. For 1048576
// elements of 8 bytes, the block and its 24 bytes need a fifth piece, which has room for 1310717
// elements. The result is never below the count asked for.
size_t LargePageBlockCount(size_t count, size_t size) {
    // Zero must be tested before the division, and the division before the product, which could
    // otherwise overflow. Blocks under 8 MiB keep their count.
    if (size == 0 || count > (SIZE_MAX / 2) / size || count * size < 4 * kLargePage) return count;
    // The mapping is the block and the heap's bytes rounded up to the page:
    // a whole number of pieces when the block ends in their last page.
    const size_t least = (count * size + kMappedBlockOverhead + kLargePage - 1) / kLargePage;
    // Elements of up to a page always succeed on the first try, as less than one element is left
    // over. Larger ones may leave a page or more unused, so a few more pieces are tried before
    // giving up.
    for (size_t pieces = least; pieces < least + 4; ++pieces) {
        const size_t fits = (pieces * kLargePage - kMappedBlockOverhead) / size;
        if (fits >= count && fits * size + kMappedBlockOverhead > pieces * kLargePage - kPage) return fits;
    }
    return count;
}

HeapFigures CurrentHeapFigures() {
    const struct mallinfo2 m = ::mallinfo2();
    HeapFigures f;
    // Blocks mapped apart are missing from the arena figures, so they are added on both sides. The
    // difference between held and inUse is then the memory the arenas keep free.
    f.inUse = m.uordblks + m.hblkhd;
    f.held = m.arena + m.hblkhd;
    return f;
}

bool AppendHeapReport(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "a");
    if (!f) return false;
    const bool ok = ::malloc_info(0, f) == 0;
    // The close comes first in the condition so that it happens even when the report failed. It
    // also brings out write errors that buffering had hidden.
    return std::fclose(f) == 0 && ok;
}

// The counterpart of the secret in Spawn. It works once: the variable is removed and the
// descriptor closed, so a second call returns false. An empty secret still returns true.
bool ReadSecretFromParent(std::string* secret) {
    const char* v = std::getenv("ZYV_SECRET_FD");
    if (!v || !*v) return false;
    int fd = std::atoi(v);
    ::unsetenv("ZYV_SECRET_FD");
    if (fd < 0) return false;
    std::string s;
    char buf[4096];
    // A pipe may deliver the bytes in several parts. The end is certain to come because the parent
    // closed the write end before the start.
    for (;;) {
        ssize_t r = ::read(fd, buf, sizeof(buf));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        s.append(buf, static_cast<size_t>(r));
    }
    ::close(fd);
    if (secret) *secret = std::move(s);
    return true;
}

}  // namespace zyv

BOOL CreateProcessA(LPCSTR lpApplicationName, LPSTR lpCommandLine, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES, BOOL,
                    DWORD, LPVOID lpEnvironment, LPCSTR lpCurrentDirectory, LPSTARTUPINFOA si,
                    LPPROCESS_INFORMATION pi) {
    std::string cmd = lpCommandLine ? lpCommandLine : "";
    std::vector<std::string> argv = zyv::SplitCommandLine(cmd);
    std::string program;
    if (lpApplicationName && *lpApplicationName) {
        program = ResolveProgram(lpApplicationName);
        // Gives the list a first element, which is replaced below by the resolved program.
        if (argv.empty()) argv.push_back(lpApplicationName);
    } else if (!argv.empty()) {
        program = ResolveProgram(argv[0]);
        // For "/opt/my tool -v" the split above yields only "/opt/my". If that is no program, the
        // loop tries "/opt/my tool" next.
        if (program.empty() && cmd.find('"') == std::string::npos) {
            // An unquoted program path with blanks: the shortest prefix that
            // names a program wins, as on Windows.
            size_t begin = cmd.find_first_not_of(" \t");
            for (size_t pos = cmd.find(' ', begin);; pos = cmd.find(' ', pos + 1)) {
                std::string prefix = cmd.substr(begin, pos == std::string::npos ? std::string::npos : pos - begin);
                program = ResolveProgram(prefix);
                if (!program.empty()) {
                    // The "x" stands in for the program, so that the rest is split by the argument
                    // rules. It is overwritten below.
                    argv = zyv::SplitCommandLine("x" + (pos == std::string::npos ? std::string() : cmd.substr(pos)));
                    break;
                }
                if (pos == std::string::npos) break;
            }
        }
    }
    if (program.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    argv[0] = program;
    int show = si && (si->dwFlags & STARTF_USESHOWWINDOW) ? si->wShowWindow : -1;
    std::vector<std::string> envStore;
    std::vector<char*> envp;
    if (lpEnvironment) {
        // The block is a run of strings, each ended by a zero byte, with an empty string closing
        // the run.
        for (const char* e = static_cast<const char*>(lpEnvironment); *e; e += std::strlen(e) + 1)
            envStore.emplace_back(e);
        for (auto& s : envStore) envp.push_back(s.data());
        envp.push_back(nullptr);
    }
    DWORD pid = 0;
    HANDLE h = Spawn(program, argv, lpCurrentDirectory ? lpCurrentDirectory : "", show, nullptr,
                     lpEnvironment ? envp.data() : nullptr, &pid);
    if (!h) return FALSE;
    if (pi) {
        pi->hProcess = h;
        // The main thread of the child is waited on through the same object.
        pi->hThread = zyv::kernel::InsertHandle(zyv::kernel::LookupHandle(h));
        pi->dwProcessId = pid;
        pi->dwThreadId = pid;
    } else {
        // Nobody receives the handle, but the child runs on and the reactor still reaps it.
        CloseHandle(h);
    }
    return TRUE;
}

HANDLE OpenProcess(DWORD, BOOL, DWORD dwProcessId) {
    // A process of another user or root is reported exactly like a pid that does not exist.
    if (dwProcessId == 0 || !SameUserAndRoot(static_cast<pid_t>(dwProcessId))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    int fd = PidfdOpen(static_cast<pid_t>(dwProcessId));
    if (fd < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto p = std::make_shared<KProcess>();
    p->pid = dwProcessId;
    p->pidfd = fd;
    // Not reaped through this handle: a child of ours is reaped by the
    // object CreateProcess made, and the exit code of another process's
    // child is not known here.
    p->child = false;
    Watch(p);
    return zyv::kernel::InsertHandle(p);
}

BOOL TerminateProcess(HANDLE hProcess, UINT uExitCode) {
    // The current-process handle is a fixed pseudo-value, so it is compared before any lookup.
    // _exit runs no exit handlers, and only the low 8 bits of the code reach the parent.
    if (hProcess == GetCurrentProcess()) ::_exit(static_cast<int>(uExitCode & 0xFF));
    auto p = ProcessOf(hProcess);
    if (!p) return FALSE;
    {
        zyv::kernel::Guard g(zyv::kernel::DispatchLock());
        if (p->exited) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        // Must be recorded before the signal goes out: the process could end at once, and OnExit
        // would then find no request and report the signal.
        p->killRequested = true;
        p->killCode = uExitCode;
    }
    // ESRCH means the process ended in the meantime, which is what the caller wanted. Success does
    // not mean it is gone yet; for that, wait on the handle.
    if (PidfdKill(p->pidfd, SIGKILL) != 0 && errno != ESRCH) {
        zyv::SetLastErrorFromErrno(errno);
        return FALSE;
    }
    return TRUE;
}

BOOL GetExitCodeProcess(HANDLE hProcess, LPDWORD lpExitCode) {
    if (!lpExitCode) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (hProcess == GetCurrentProcess()) {
        *lpExitCode = STILL_ACTIVE;
        return TRUE;
    }
    auto p = ProcessOf(hProcess);
    if (!p) return FALSE;
    zyv::kernel::Guard g(zyv::kernel::DispatchLock());
    *lpExitCode = p->exited ? p->exitCode : STILL_ACTIVE;
    return TRUE;
}

// The pid is kept in the object, so it is still returned after the process has ended. Zero means
// the handle is not a process.
DWORD GetProcessId(HANDLE Process) {
    if (Process == GetCurrentProcess()) return static_cast<DWORD>(::getpid());
    auto p = ProcessOf(Process);
    return p ? p->pid : 0;
}

// The list is taken in full now; processes started or ended later do not change it. Failure is
// INVALID_HANDLE_VALUE, not null.
HANDLE CreateToolhelp32Snapshot(DWORD dwFlags, DWORD) {
    if (!(dwFlags & TH32CS_SNAPPROCESS)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    auto s = std::make_shared<KSnapshot>();
    for (const Listed& l : ListProcesses()) {
        PROCESSENTRY32 e{};
        e.dwSize = sizeof(e);
        e.th32ProcessID = l.pid;
        e.th32ParentProcessID = ParentOf(static_cast<pid_t>(l.pid));
        // A fixed value, not a measured one, as is the priority below.
        e.cntThreads = 1;
        e.pcPriClassBase = 8;
        std::string name = l.exe;
        // Gives Linux program names the form Windows callers compare with: "tool" becomes
        // "tool.exe", while "tool.bin" stays as it is.
        if (name.find('.') == std::string::npos) name += ".exe";
        // The entry was zeroed above and the last byte is never written, so a longer name is cut
        // but still terminated.
        std::strncpy(e.szExeFile, name.c_str(), MAX_PATH - 1);
        s->entries.push_back(e);
    }
    return zyv::kernel::InsertHandle(s);
}

// The position is kept in the snapshot object, not with the caller. First rewinds it, so a listing
// can be repeated, and an empty snapshot reports its end at once.
static BOOL SnapshotEntry(HANDLE h, LPPROCESSENTRY32 lppe, bool first) {
    auto s = zyv::kernel::LookupAs<KSnapshot>(h);
    if (!s || !lppe) return FALSE;
    if (first) s->next = 0;
    if (s->next >= s->entries.size()) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    *lppe = s->entries[s->next++];
    return TRUE;
}

BOOL Process32First(HANDLE hSnapshot, LPPROCESSENTRY32 lppe) { return SnapshotEntry(hSnapshot, lppe, true); }
BOOL Process32Next(HANDLE hSnapshot, LPPROCESSENTRY32 lppe) { return SnapshotEntry(hSnapshot, lppe, false); }
