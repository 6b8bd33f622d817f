/*
 * Provides the Windows console calls on top of a POSIX descriptor, turning colours, cursor moves,
 * clearing and titles into terminal escape sequences. One process-wide record holds the console's
 * state, and its lock is held through each call that uses it, writes included, so output from
 * several threads does not mix. The first call that runs Start attaches standard output if it is a
 * terminal, pipe or socket; after that, only AllocConsole and FreeConsole change the attachment.
 * Calls that take a handle check it first, and those that need a screen also refuse a pipe.
 */
#include <win/console.h>
#include <win/error.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

namespace {

struct Console {
    std::mutex lock;
    // Stays set after FreeConsole, so that the next call does not attach standard output again.
    bool started = false;
    bool attached = false;
    int fd = -1;
    // True only for a descriptor AllocConsole opened; FreeConsole must not close the process's
    // standard output.
    bool ownsFd = false;
    bool tty = false;
    // Stored and handed back only; no output here depends on its bits.
    DWORD mode = ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT;
    // The last attribute set, kept even where no colour can be shown.
    WORD attributes = FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE;
    std::string title;
    HANDLE stdOut = nullptr;
    HANDLE stdErr = nullptr;
    HANDLE stdIn = nullptr;
};

// The one console handle; its address is the HANDLE value.
struct ConsoleHandle {
    int tag;
} g_conout{0};

HANDLE ConOut() { return &g_conout; }

Console& State() {
    static Console* c = new Console;
    return *c;
}

// Pipes and sockets count, so output piped to another program still goes through the console
// calls. A regular file or /dev/null does not.
bool IsConsoleFd(int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0) return false;
    return isatty(fd) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode);
}

// Under the lock.
void Start(Console& c) {
    if (c.started) return;
    // Set before the test, so standard output is examined once, even when it turns out not to be a
    // console.
    c.started = true;
    if (IsConsoleFd(STDOUT_FILENO)) {
        c.attached = true;
        c.fd = STDOUT_FILENO;
        c.ownsFd = false;
        c.tty = isatty(STDOUT_FILENO);
        c.stdOut = ConOut();
        // Both handles lead to standard output's descriptor, even when standard error is
        // redirected elsewhere.
        c.stdErr = ConOut();
    }
}

// write may take only part of the data, so the loop goes on with the rest and retries after a
// signal. On failure the last error is set, though some bytes may already be out. A zero length
// succeeds without touching the pointer.
bool WriteAll(int fd, const char* p, size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            zyv::SetLastErrorFromErrno(errno);
            return false;
        }
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

// Under the lock: the console behind a handle, or null with the last error set.
Console* Check(Console& c, HANDLE h) {
    Start(c);
    // The handle's value is the same before and after FreeConsole, so attached must be tested as
    // well.
    if (h != ConOut() || !c.attached) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return &c;
}

// The console when it is a terminal's screen; a pipe has none.
Console* CheckScreen(Console& c, HANDLE h) {
    Console* screen = Check(c, h);
    if (screen && !screen->tty) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    return screen;
}

// The terminal's cursor move to a cell (its rows and columns count from 1).
std::string MoveTo(COORD at) { return "\033[" + std::to_string(at.Y + 1) + ";" + std::to_string(at.X + 1) + "H"; }

std::string Sgr(WORD a) {
    // Windows has blue in bit 0 and red in bit 2, ANSI the other way round, so index 4 (red) gives
    // 1 and index 1 (blue) gives 4.
    static const int ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};  // BGR bits -> ANSI colour
    const int fg = ansi[a & 7];
    const int bg = ansi[(a >> 4) & 7];
    // Starts with a reset so that an earlier bold does not linger. Attribute 0x1F, bright white on
    // blue, becomes 0;1;37;44.
    std::string s = "\033[0";
    if (a & FOREGROUND_INTENSITY) s += ";1";
    s += ";" + std::to_string(30 + fg) + ";" + std::to_string(40 + bg);
    // Added after the plain background code, so a terminal without the bright codes can still show
    // the plain colour.
    if (a & BACKGROUND_INTENSITY) s += ";" + std::to_string(100 + bg);
    return s + "m";
}

// Falls back to 80 by 25 for a pipe, a failed query or a terminal that reports a zero size.
void ScreenSize(const Console& c, SHORT& cols, SHORT& rows) {
    cols = 80;
    rows = 25;
    struct winsize ws;
    if (c.tty && ioctl(c.fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col && ws.ws_row) {
        cols = static_cast<SHORT>(ws.ws_col);
        rows = static_cast<SHORT>(ws.ws_row);
    }
}

}  // namespace

HANDLE GetStdHandle(DWORD which) {
    Console& c = State();
    std::lock_guard<std::mutex> g(c.lock);
    Start(c);
    switch (which) {
    case STD_OUTPUT_HANDLE: return c.stdOut;
    case STD_ERROR_HANDLE: return c.stdErr;
    case STD_INPUT_HANDLE: return c.stdIn;
    // An unknown selector gives INVALID_HANDLE_VALUE, while a known one with nothing behind it
    // gives null.
    default: SetLastError(ERROR_INVALID_HANDLE); return INVALID_HANDLE_VALUE;
    }
}

// Only the stored value changes: the handle is not checked, and console output keeps its
// descriptor.
BOOL SetStdHandle(DWORD which, HANDLE handle) {
    Console& c = State();
    std::lock_guard<std::mutex> g(c.lock);
    Start(c);
    switch (which) {
    case STD_OUTPUT_HANDLE: c.stdOut = handle; return TRUE;
    case STD_ERROR_HANDLE: c.stdErr = handle; return TRUE;
    case STD_INPUT_HANDLE: c.stdIn = handle; return TRUE;
    default: SetLastError(ERROR_INVALID_HANDLE); return FALSE;
    }
}

BOOL AllocConsole() {
    Console& c = State();
    std::lock_guard<std::mutex> g(c.lock);
    Start(c);
    if (c.attached) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // Opens the controlling terminal, which works even when standard output is redirected to a
    // file.
    int fd = ::open("/dev/tty", O_WRONLY | O_CLOEXEC | O_NOCTTY);
    // A duplicate, so that FreeConsole can close it without closing standard output. The minimum
    // of 3 keeps it clear of the standard descriptors.
    if (fd < 0 && IsConsoleFd(STDOUT_FILENO)) fd = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    if (fd < 0) {
        // No terminal to show a console on.
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    c.attached = true;
    c.fd = fd;
    c.ownsFd = true;
    c.tty = isatty(fd);
    // A new console starts with the default mode, but the title, the attributes and the standard
    // handles stay as they were.
    c.mode = ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT;
    return TRUE;
}

BOOL FreeConsole() {
    Console& c = State();
    std::lock_guard<std::mutex> g(c.lock);
    Start(c);
    if (!c.attached) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The standard handles keep their values after this, but Check refuses them while nothing is
    // attached.
    if (c.ownsFd) ::close(c.fd);
    c.attached = false;
    c.fd = -1;
    c.ownsFd = false;
    c.tty = false;
    return TRUE;
}

HWND GetConsoleWindow() { return HWND(); }

DWORD GetConsoleTitleA(LPSTR title, DWORD size) {
    Console& c = State();
    std::lock_guard<std::mutex> g(c.lock);
    Start(c);
    if (!title || size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // Leaves room for the terminator: a title of 7 characters with a size of 5 gives 4 characters
    // and returns 4.
    const size_t n = std::min<size_t>(c.title.size(), size - 1);
    std::memcpy(title, c.title.data(), n);
    title[n] = 0;
    return static_cast<DWORD>(n);
}

BOOL SetConsoleTitleA(LPCSTR title) {
    Console& c = State();
    std::lock_guard<std::mutex> g(c.lock);
    Start(c);
    // Kept even without a terminal, so GetConsoleTitleA returns it anyway; null counts as an empty
    // title.
    c.title = title ? title : "";
    if (c.attached && c.tty) {
        const std::string seq = "\033]0;" + c.title + "\007";
        WriteAll(c.fd, seq.data(), seq.size());
    }
    return TRUE;
}

BOOL GetConsoleMode(HANDLE h, LPDWORD mode) {
    Console& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    Console* c = Check(s, h);
    if (!c || !mode) return FALSE;
    *mode = c->mode;
    return TRUE;
}

BOOL SetConsoleMode(HANDLE h, DWORD mode) {
    Console& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    Console* c = Check(s, h);
    if (!c) return FALSE;
    c->mode = mode;
    return TRUE;
}

BOOL SetConsoleTextAttribute(HANDLE h, WORD attributes) {
    Console& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    Console* c = Check(s, h);
    if (!c) return FALSE;
    c->attributes = attributes;
    // A pipe gets no escape sequence, so piped text stays free of colour codes.
    if (c->tty) {
        const std::string seq = Sgr(attributes);
        if (!WriteAll(c->fd, seq.data(), seq.size())) return FALSE;
    }
    return TRUE;
}

BOOL GetConsoleScreenBufferInfo(HANDLE h, PCONSOLE_SCREEN_BUFFER_INFO info) {
    Console& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    // Check rather than CheckScreen, so a pipe also gets an answer, with the size 80 by 25.
    Console* c = Check(s, h);
    if (!c || !info) return FALSE;
    SHORT cols, rows;
    ScreenSize(*c, cols, rows);
    *info = {};
    info->dwSize = {cols, rows};
    info->wAttributes = c->attributes;
    // The window's edges are inclusive: 80 by 25 gives right 79 and bottom 24.
    info->srWindow = {0, 0, static_cast<SHORT>(cols - 1), static_cast<SHORT>(rows - 1)};
    info->dwMaximumWindowSize = {cols, rows};
    return TRUE;
}

// A pipe has no screen: filling and cursor moves are refused there.
BOOL FillConsoleOutputCharacterA(HANDLE h, CHAR ch, DWORD length, COORD at, LPDWORD written) {
    Console& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    Console* c = CheckScreen(s, h);
    if (!c) return FALSE;
    SHORT cols, rows;
    ScreenSize(*c, cols, rows);
    std::string seq;
    // Blanks over the whole screen, 2000 or more at 80 by 25, become one erase sequence; any other
    // fill is written out as characters.
    if (at.X == 0 && at.Y == 0 && ch == ' ' && length >= DWORD(cols) * DWORD(rows)) {
        seq = "\033[2J";
    } else {
        seq = MoveTo(at);
        seq.append(length, ch);
    }
    if (!WriteAll(c->fd, seq.data(), seq.size())) return FALSE;
    // Reached only when the whole sequence went out, so the full length is reported.
    if (written) *written = length;
    return TRUE;
}

BOOL FillConsoleOutputAttribute(HANDLE h, WORD attribute, DWORD length, COORD at, LPDWORD written) {
    Console& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    Console* c = CheckScreen(s, h);
    if (!c) return FALSE;
    SHORT cols, rows;
    ScreenSize(*c, cols, rows);
    // Cells take the attribute when erased with it set.
    std::string seq = Sgr(attribute);
    // The erase has to follow the colour sequence, because the terminal clears with the background
    // set at that moment.
    if (at.X == 0 && at.Y == 0 && length >= DWORD(cols) * DWORD(rows)) seq += "\033[2J";
    if (!WriteAll(c->fd, seq.data(), seq.size())) return FALSE;
    if (written) *written = length;
    return TRUE;
}

BOOL SetConsoleCursorPosition(HANDLE h, COORD at) {
    Console& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    Console* c = CheckScreen(s, h);
    if (!c) return FALSE;
    // Cells count from 0 here: X 4, Y 2 is sent as row 3, column 5.
    const std::string seq = MoveTo(at);
    return WriteAll(c->fd, seq.data(), seq.size()) ? TRUE : FALSE;
}

BOOL WriteConsoleA(HANDLE h, const void* text, DWORD length, LPDWORD written, LPVOID) {
    Console& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    Console* c = Check(s, h);
    if (!c) return FALSE;
    // Null text is accepted only with a length of zero, which then writes nothing and succeeds.
    if (length && !text) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The bytes go out as given, to a pipe as well as a terminal, with no code page conversion.
    if (!WriteAll(c->fd, static_cast<const char*>(text), length)) return FALSE;
    if (written) *written = length;
    return TRUE;
}

HANDLE ZyvOpenConsoleOutput() {
    Console& c = State();
    std::lock_guard<std::mutex> g(c.lock);
    Start(c);
    if (!c.attached) {
        SetLastError(ERROR_INVALID_HANDLE);
        return INVALID_HANDLE_VALUE;
    }
    // The same value as the initial standard handles, not a new object; it is refused once the
    // console is freed.
    return ConOut();
}

// Needs no Start, since attaching does not change the attributes; before any are set this gives
// the default.
WORD ZyvConsoleTextAttribute() {
    Console& c = State();
    std::lock_guard<std::mutex> g(c.lock);
    return c.attributes;
}
