/*
 * Ends and restarts the separate helper programs that work beside this one. Each helper is
 * described by a HelperProgram constant; RestartHelperProgram ends a running instance by its
 * process name, pauses, builds the command line from the same constant and starts the program
 * anew. The pause is shared by all restarts and can be changed at run time.
 */
#include <quorlan/Programs.h>

#include <win/files.h>
#include <win/process.h>
#include <win/thread.h>
#include <win/window.h>

#include <atomic>

// Returns 0 when a matching process was opened and told to end, 1 when it could not be opened, and
// 2 when none was found or the snapshot failed. The search stops at the first match, so further
// instances keep running.
int TerminateProcessByName(const CString& name) {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE || !snapshot) return 2;
    PROCESSENTRY32 entry{};
    // Process32First fails unless the size is filled in beforehand.
    entry.dwSize = sizeof entry;
    int result = 2;
    const DWORD self = GetCurrentProcessId();
    for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry)) {
        // Skipping the own process id keeps the caller from ending itself when its name matches.
        if (entry.th32ProcessID == self || !zyv::ProcessNameMatches(entry.szExeFile, name.GetString())) continue;
        HANDLE process = OpenProcess(PROCESS_ALL_ACCESS, FALSE, entry.th32ProcessID);
        if (!process) {
            result = 1;
            break;
        }
        DWORD code = 0;
        GetExitCodeProcess(process, &code);
        TerminateProcess(process, code);
        // TerminateProcess returns before the process is gone, so this waits for the real end, but
        // for five seconds at most.
        WaitForSingleObject(process, 5000);
        CloseHandle(process);
        result = 0;
        break;
    }
    CloseHandle(snapshot);
    return result;
}

const HelperProgram kWatchdog = {"Ostlaver.exe", "Ostlaver.exe", false, -1, false, false};
const HelperProgram kUpgradeProgress = {"Progress.exe", "Progress.exe", false, -1, false, false};
const HelperProgram kUPnPSearch = {"Ostrabel.exe", "Ostrabel.exe", true, 30, true, true};
// The file lies in a subfolder, while a process is matched by its bare name, so the two strings
// differ here.
const HelperProgram kCameraSearch = {"Pelandro.exe", "Common\\Pelandro.exe", true, -1, true, true};

namespace {
// Atomic, so one thread can change the pause while another is restarting a helper.
std::atomic<DWORD> g_pause{500};
}

void SetHelperRestartPause(DWORD ms) { g_pause = ms; }
DWORD HelperRestartPause() { return g_pause; }

CString HelperCommandLine(const HelperProgram& program, const CString& installFolder, HWND window) {
    CString line;
    if (!program.passesWindow) {
        line.Format("%s%s", installFolder.GetString(), program.file);
    } else if (program.searchValue >= 0) {
        line.Format("%s%s %u %d", installFolder.GetString(), program.file, HwndToValue(window), program.searchValue);
    } else {
        line.Format("%s%s %u", installFolder.GetString(), program.file, HwndToValue(window));
    }
    return line;
}

bool RestartHelperProgram(const HelperProgram& program, const CString& installFolder, HWND window) {
    const int ended = TerminateProcessByName(program.processName);
    // The pause is skipped when an instance exists but could not be opened (1); the start is still
    // attempted then.
    if (ended == 0 || ended == 2) Sleep(HelperRestartPause());
    CString line = HelperCommandLine(program, installFolder, window);
    // This changes the directory of the whole calling process, and the helper inherits it because
    // CreateProcessA gets no directory of its own.
    SetCurrentDirectoryA(installFolder);
    STARTUPINFOA si{};
    si.cb = sizeof si;
    if (program.hidden) {
        si.dwFlags = STARTF_USESHOWWINDOW;
        si.wShowWindow = SW_HIDE;
    }
    PROCESS_INFORMATION pi{};
    std::string buffer = line.GetString();
    if (!CreateProcessA(nullptr, buffer.data(), nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS, nullptr, nullptr, &si,
                        &pi)) {
        if (program.endAgainOnFailure) TerminateProcessByName(program.processName);
        return false;
    }
    // Closing the handles does not end the helper. True means that it was started, not that it has
    // finished its work.
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    return true;
}
