// Processes: start, list, end, wait.
//
// CreateProcess takes the Windows command line: the program first (quoted
// when it holds blanks), then the arguments, split by the Windows rules. The
// program is an absolute path, or a bare file name looked up in the calling
// program's folder and then in the current folder (never on PATH); a
// backslash in it is the native separator, and a name ending in ".exe" that
// does not exist is tried without that extension. The new process inherits
// the environment (and so the isolation root); STARTF_USESHOWWINDOW's
// wShowWindow reaches it as ZYV_SHOWWINDOW.
//
// The process list (CreateToolhelp32Snapshot) holds only processes of the
// same user under the same isolation root (ZYV_ROOT), so "end a running copy
// by name" never touches another user's or another test run's programs.
// szExeFile is the program's file name; a file name without an extension is
// listed with ".exe" appended, as the system's programs are known by their
// Windows names.
//
// A process handle is signalled when the process has ended. Secrets never go
// on a command line: zyv::StartProcess hands one to the child through an
// inherited pipe, and the child reads it once with zyv::ReadSecretFromParent.
#pragma once

#include <string>
#include <vector>

#include "win/sync.h"
#include "win/thread.h"
#include "win/types.h"

#define STARTF_USESHOWWINDOW 0x00000001
#define STARTF_USESTDHANDLES 0x00000100
#define NORMAL_PRIORITY_CLASS 0x00000020
#define IDLE_PRIORITY_CLASS 0x00000040
#define HIGH_PRIORITY_CLASS 0x00000080
#define CREATE_NEW_CONSOLE 0x00000010
#define CREATE_NO_WINDOW 0x08000000
#define DETACHED_PROCESS 0x00000008

#define PROCESS_TERMINATE 0x0001
#define PROCESS_QUERY_INFORMATION 0x0400
#define PROCESS_QUERY_LIMITED_INFORMATION 0x1000
#define PROCESS_ALL_ACCESS 0x1FFFFF

struct STARTUPINFOA {
    DWORD cb;
    LPSTR lpReserved;
    LPSTR lpDesktop;
    LPSTR lpTitle;
    DWORD dwX;
    DWORD dwY;
    DWORD dwXSize;
    DWORD dwYSize;
    DWORD dwXCountChars;
    DWORD dwYCountChars;
    DWORD dwFillAttribute;
    DWORD dwFlags;
    WORD wShowWindow;
    WORD cbReserved2;
    LPBYTE lpReserved2;
    HANDLE hStdInput;
    HANDLE hStdOutput;
    HANDLE hStdError;
};
typedef STARTUPINFOA STARTUPINFO;
typedef STARTUPINFOA* LPSTARTUPINFOA;
typedef STARTUPINFOA* LPSTARTUPINFO;

struct PROCESS_INFORMATION {
    HANDLE hProcess;
    HANDLE hThread;
    DWORD dwProcessId;
    DWORD dwThreadId;
};
typedef PROCESS_INFORMATION* LPPROCESS_INFORMATION;

// hThread is a handle that is signalled together with hProcess (the main
// thread of another process is not an object here). lpEnvironment, when
// given, is a block of "name=value\0" strings ending in an empty one.
BOOL CreateProcessA(LPCSTR lpApplicationName, LPSTR lpCommandLine, LPSECURITY_ATTRIBUTES lpProcessAttributes,
                    LPSECURITY_ATTRIBUTES lpThreadAttributes, BOOL bInheritHandles, DWORD dwCreationFlags,
                    LPVOID lpEnvironment, LPCSTR lpCurrentDirectory, LPSTARTUPINFOA lpStartupInfo,
                    LPPROCESS_INFORMATION lpProcessInformation);
#define CreateProcess CreateProcessA

// Only processes of the same user and isolation root can be opened.
HANDLE OpenProcess(DWORD dwDesiredAccess, BOOL bInheritHandle, DWORD dwProcessId);
// Ends the process at once (SIGKILL); its exit code becomes uExitCode. On
// GetCurrentProcess() it is _exit(uExitCode).
BOOL TerminateProcess(HANDLE hProcess, UINT uExitCode);
// STILL_ACTIVE while the process runs. A process killed by a signal that no
// TerminateProcess sent reports 0xC0000000 | signal number. For a process
// that is not a child of this one the code is not known and reads 0.
BOOL GetExitCodeProcess(HANDLE hProcess, LPDWORD lpExitCode);
DWORD GetProcessId(HANDLE Process);

// ---- process list -------------------------------------------------------------
#define TH32CS_SNAPPROCESS 0x00000002

struct PROCESSENTRY32 {
    DWORD dwSize;
    DWORD cntUsage;
    DWORD th32ProcessID;
    ULONG_PTR th32DefaultHeapID;
    DWORD th32ModuleID;
    DWORD cntThreads;
    DWORD th32ParentProcessID;
    LONG pcPriClassBase;
    DWORD dwFlags;
    CHAR szExeFile[MAX_PATH];
};
typedef PROCESSENTRY32 PROCESSENTRY32A;
typedef PROCESSENTRY32* LPPROCESSENTRY32;

HANDLE CreateToolhelp32Snapshot(DWORD dwFlags, DWORD th32ProcessID);
BOOL Process32First(HANDLE hSnapshot, LPPROCESSENTRY32 lppe);
BOOL Process32Next(HANDLE hSnapshot, LPPROCESSENTRY32 lppe);

namespace zyv {

struct ProcessStart {
    std::string path;                     // absolute, or a bare file name as for CreateProcess
    std::vector<std::string> args;        // argv[1...]
    std::string currentDir;               // empty: the caller's
    int showWindow = -1;                  // an SW_ value for the child, -1 none
    const std::string* secret = nullptr;  // handed over through a pipe (at most 64 KiB)
    const std::string* input = nullptr;   // the child's standard input, then its end (at most 64 KiB)
};
// The new process's handle (signalled when it ends), or NULL with the last
// error set. *pid receives its id.
HANDLE StartProcess(const ProcessStart& start, DWORD* pid = nullptr);

// Whether a process name from the list (szExeFile or the file's own name)
// equals `name`: exact, with ".exe" on `name` or on the listed name matching
// its absence on the other side (ignoring the case of the extension only).
bool ProcessNameMatches(const std::string& listed, const std::string& name);
// Ids of the processes of this user and isolation root running that program.
std::vector<DWORD> FindProcessesByName(const std::string& name);
// Ends them (never the calling process) and waits a bounded time for each to
// be gone; returns how many were ended.
int EndProcessesByName(const std::string& name, UINT exitCode = 0);

// In a child started with a secret: reads it (once; the pipe is closed and
// the variable that named it removed). False when none was handed over.
bool ReadSecretFromParent(std::string* secret);

// Splits a Windows command line into its program and arguments.
std::vector<std::string> SplitCommandLine(const std::string& commandLine);

// Bounds the heap's per-thread arenas of a program with many threads (a
// video wall runs one or more per recorder and per tile): left to itself the
// allocator gives each thread an arena whose free space is reused by none
// other, and the resident memory grows for hours. False when not applied.
bool LimitHeapArenas(int arenas);

// Has every heap block of at least `bytes` mapped from the system on its own
// and given back whole when freed. Left to itself the allocator raises that
// bound to the size of each such block freed, so the large buffers that a
// recorder's session makes again at every reconnect come from the arenas,
// whose free pieces then fragment: the heap held grows with each reconnect
// while the heap in use does not. False when not applied.
bool MapLargeBlocksApart(size_t bytes);

// Asks the system to back the whole 2 MiB pieces inside the pages of
// [p, p + bytes) with large pages when they are first touched: a block of
// many megabytes filled once (a table of records read at a window's opening)
// then costs a few faults instead of one per 4 KiB page. No page the block
// does not reach into is advised. Returns the bytes advised: 0 when its pages
// hold no whole piece or the system refused the advice.
size_t AdviseLargePages(void* p, size_t bytes);
// How many elements of `size` bytes to make room for, at least `count`, so
// that the heap maps the block apart as whole 2 MiB pieces, which the system
// places on a piece's boundary: every piece is then open to AdviseLargePages.
// Blocks under 8 MiB stay as they are (the rounding would cost too much of
// them); so does a block no count fits.
size_t LargePageBlockCount(size_t count, size_t size);

// The allocator's own count of the process's heap: bytes handed out and not
// yet freed, and bytes it holds from the system (every arena and mapping).
struct HeapFigures {
    size_t inUse = 0;
    size_t held = 0;
};
HeapFigures CurrentHeapFigures();

// Appends the allocator's own report of every arena (its free blocks by
// size, the memory it holds and the blocks mapped apart) to the file, as
// XML; false when the file cannot be written.
bool AppendHeapReport(const std::string& path);

}  // namespace zyv
