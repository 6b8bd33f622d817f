/*
 * Installs an unhandled-exception filter that writes a dump file and then ends the process or
 * passes the exception on. The settings share one atomic integer, g_state: the low two bits hold
 * the status, bit 4 the hidden error dialog and bits 0x38 the dump level. Handler reads them at
 * the time of the crash, so SetLevel and SetHideErrorDlg take effect without installing the filter
 * again.
 */
#include "zyvcommon/CrashDump.h"

#include <atomic>
#include <cstring>

#include "win/process.h"
#include "win/time.h"
#include "zyvcommon/Path.h"

namespace dmp {
namespace {

std::atomic<int> g_state{0};
CString g_fileName;
// The file name as the handler reads it: no allocation in the handler.
char g_path[1024];

void StorePath(const CString& name) {
    // strncpy writes no terminator when it cuts a long name, so the last byte is set by hand.
    std::strncpy(g_path, static_cast<const char*>(name), sizeof(g_path) - 1);
    g_path[sizeof(g_path) - 1] = 0;
}

zyv::CrashDumpKind KindOf(int level) {
    // The highest bit wins: level 48 holds both 32 and 16 and gives a full memory dump.
    if (level & 32) return zyv::CrashDumpWithFullMemory;
    if (level & 16) return zyv::CrashDumpWithDataSegs;
    return zyv::CrashDumpNormal;
}

LONG WINAPI Handler(EXCEPTION_POINTERS* info) {
    int state = g_state.load();
    if ((state & 3) == 0) return EXCEPTION_EXECUTE_HANDLER;
    int level = state & 0x38;
    // Level 0 skips the dump but still honours the hide bit below.
    if (level != 0) {
        if (!zyv::WriteCrashDump(g_path, info, KindOf(level))) return EXCEPTION_CONTINUE_SEARCH;
    }
    if (state & 4) TerminateProcess(GetCurrentProcess(), 0xFFFFFFFF);
    // Otherwise the handler that was there before runs (the sanitizers'
    // report, or the default action), as the system's error handling would.
    return EXCEPTION_CONTINUE_SEARCH;
}

void Remove() {
    SetUnhandledExceptionFilter(nullptr);
    g_state = 3;
    g_fileName.Empty();
    g_path[0] = 0;
}

CString DefaultName() {
    char exe[MAX_PATH] = {0};
    GetModuleFileName(nullptr, exe, MAX_PATH);
    SYSTEMTIME t;
    GetLocalTime(&t);
    CString name = nsPath::CPath(exe).GetName();
    CString stamp;
    stamp.Format(" [ %04u%02u%02u_%02u_%02u_%02u ]", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
    return name + stamp + ".dmp";
}

}  // namespace

void Initialize(int code, CString fileName) {
    if ((g_state & 3) != 0) Remove();
    if (fileName.IsEmpty()) fileName = DefaultName();
    // Code 22 becomes (22 & ~2) | 1 = 21: status 1, dialog hidden, level 16.
    g_state = (code & ~2) | 1;
    g_fileName = fileName;
    // The path must be in place before the filter is set, as a crash may follow at once.
    StorePath(fileName);
    SetUnhandledExceptionFilter(Handler);
}

void Initialize(LPTOP_LEVEL_EXCEPTION_FILTER filter) {
    g_state = 3;
    SetUnhandledExceptionFilter(filter);
}

void Deinitialize() {
    if ((g_state & 3) != 0) Remove();
}

int GetStatus() { return g_state & 3; }
int GetLevel() { return g_state & 0x38; }
int GetHideErrorDlg() { return (g_state >> 2) & 1; }
CString GetFilename() { return g_fileName; }

int SetCode(int code) {
    g_state = (code & ~2) | 1;
    return 1;
}

int SetLevel(int level) {
    int before = g_state.load();
    // Replaces the level bits alone: state 21 with level 8 becomes 13.
    g_state = (before & ~0x38) | (level & 0x38);
    return (before & 3) != 0 ? 1 : 0;
}

int SetHideErrorDlg(int hide) {
    int before = g_state.load();
    g_state = hide ? (before | 4) : (before & ~4);
    return (before & 3) != 0 ? 1 : 0;
}

}  // namespace dmp
