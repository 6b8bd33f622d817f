#include <zyvcommon/Console.h>

#include <mfc/cstring.h>
#include <win/console.h>
#include <win/time.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

constexpr int kTraceMax = 1024;  // a text needs length + 1 <= this

// The console title buffer shared by all callers, as the library has always had.
char g_title[256];

// The log file. The lock only keeps a trace on another thread from writing
// into a file that DeinitializeLogSystem is closing.
std::mutex g_logLock;
std::FILE* g_log = nullptr;
std::atomic<bool> g_logOpen{false};

bool Valid(HANDLE h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }

// Formats into buf (kTraceMax bytes); the length, or -1 when the text does
// not fit and is to be dropped.
int FormatTrace(char* buf, const char* format, va_list ap) {
    if (!format) return -1;
    const int n = std::vsnprintf(buf, kTraceMax, format, ap);
    if (n < 0 || n + 1 > kTraceMax) return -1;
    return n;
}

}  // namespace

// ---- log file ----------------------------------------------------------------------

void InitializeLogSystem(const char* prefix) {
    SYSTEMTIME t;
    GetLocalTime(&t);
    char name[32];
    std::snprintf(name, sizeof name, "%04u%02u%02u-%02u%02u%02u.log", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                  t.wSecond);
    std::string path = prefix ? prefix : "";
    path += name;
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (!f) return;  // no log: traces reach the console only
    std::lock_guard<std::mutex> g(g_logLock);
    if (g_log) std::fclose(g_log);
    g_log = f;
    g_logOpen = true;
}

void InitializeLogSystem(const CString& prefix) { InitializeLogSystem(static_cast<const char*>(prefix)); }

void DeinitializeLogSystem() {
    std::lock_guard<std::mutex> g(g_logLock);
    if (!g_log) return;
    std::fclose(g_log);
    g_log = nullptr;
    g_logOpen = false;
}

BOOL IsLogSystemOpen() { return g_logOpen ? TRUE : FALSE; }

// ---- console system ----------------------------------------------------------------

void InitializeConsoleSystem() {
    SetStdHandle(STD_OUTPUT_HANDLE, nullptr);
    // A process that still has its console uses it again.
    if (!AllocConsole() && !Valid(ZyvOpenConsoleOutput())) return;
    HANDLE h = ZyvOpenConsoleOutput();
    if (!Valid(h)) {
        FreeConsole();
        return;
    }
    SetConsoleMode(h, ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT);
    if (!SetStdHandle(STD_OUTPUT_HANDLE, h)) FreeConsole();
}

void DeinitializeConsoleSystem() {
    if (!Valid(GetStdHandle(STD_OUTPUT_HANDLE))) return;
    SetStdHandle(STD_OUTPUT_HANDLE, nullptr);
    FreeConsole();
}

// ---- CConsole ----------------------------------------------------------------------

CConsole::CConsole() {
    HANDLE h = GetStdHandle(STD_OUTPUT_HANDLE);
    if (Valid(h)) {
        m_hOutput = h;
        FindWindowOfConsole();
    }
}

void CConsole::FindWindowOfConsole() {
    GetConsoleTitleA(g_title, sizeof g_title);
    m_hWnd = GetConsoleWindow();
}

void CConsole::Trace(const char* format, ...) {
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    const bool console = Valid(out);
    if (!console && !g_logOpen) return;

    // Room for the time prefix in front of the text: the log line is one write.
    char line[32 + kTraceMax];
    char* text = line + 22;
    va_list ap;
    va_start(ap, format);
    const int n = FormatTrace(text, format, ap);
    va_end(ap);
    if (n < 0) return;

    if (console) {
        // The terminal is not a window of ours, so there is none to show.
        DWORD written = 0;
        WriteConsoleA(out, text, static_cast<DWORD>(n), &written, nullptr);
    }
    if (g_logOpen) {
        SYSTEMTIME t;
        GetLocalTime(&t);
        char prefix[40];
        std::snprintf(prefix, sizeof prefix, "[%04u/%02u/%02u %02u:%02u:%02u] ", t.wYear, t.wMonth, t.wDay, t.wHour,
                      t.wMinute, t.wSecond);
        std::memcpy(line, prefix, 22);
        std::lock_guard<std::mutex> g(g_logLock);
        if (g_log) {
            std::fwrite(line, 1, static_cast<size_t>(22 + n), g_log);
            std::fflush(g_log);
        }
    }
}

bool CConsole::Create(const char* title, bool removeClose) {
    if (m_hOutput) return false;
    if (!AllocConsole()) return false;
    HANDLE h = ZyvOpenConsoleOutput();
    if (!Valid(h) || !SetConsoleMode(h, ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT)) {
        FreeConsole();
        return false;
    }
    m_hOutput = h;
    FindWindowOfConsole();
    if (removeClose) DisableClose();
    if (title) SetTitle(title);
    if (!SetStdHandle(STD_OUTPUT_HANDLE, h)) {
        Close();
        return false;
    }
    return true;
}

void CConsole::Close() {
    if (!m_hOutput) return;
    SetStdHandle(STD_OUTPUT_HANDLE, nullptr);
    FreeConsole();
    m_hOutput = nullptr;
    m_hWnd = HWND();
}

void CConsole::Clear() {
    if (!m_hOutput) return;
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(m_hOutput, &info)) return;
    const DWORD cells = DWORD(info.dwSize.X) * DWORD(info.dwSize.Y);
    const COORD home = {0, 0};
    DWORD written = 0;
    if (!FillConsoleOutputCharacterA(m_hOutput, ' ', cells, home, &written)) return;
    if (!FillConsoleOutputAttribute(m_hOutput, info.wAttributes, cells, home, &written)) return;
    SetConsoleCursorPosition(m_hOutput, home);
}

void CConsole::Color(WORD attribute) {
    if (!m_hOutput) return;
    if (attribute == 0) attribute = FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE;
    SetConsoleTextAttribute(m_hOutput, attribute);
}

void CConsole::Output(const char* format, ...) {
    if (!m_hOutput) return;
    char text[kTraceMax];
    va_list ap;
    va_start(ap, format);
    const int n = FormatTrace(text, format, ap);
    va_end(ap);
    if (n < 0) return;
    DWORD written = 0;
    WriteConsoleA(m_hOutput, text, static_cast<DWORD>(n), &written, nullptr);
}

void CConsole::SetTitle(const char* title) { SetConsoleTitleA(title); }

char* CConsole::GetTitle() {
    GetConsoleTitleA(g_title, sizeof g_title);
    return g_title;
}

// A console on a terminal has no window of this system: both only act on one.
void CConsole::Show(bool) {
    if (!m_hOutput || !m_hWnd) return;
}

void CConsole::DisableClose() {
    if (!m_hOutput || !m_hWnd) return;
}
