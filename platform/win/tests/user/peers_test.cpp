// Messages between processes, processes and named mutexes, with real second
// processes (this executable started again as a peer).
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <string>

#include "helpers.h"
#include "zyvtest/ScratchFolder.h"

using namespace usertest;

namespace {

class Peers : public RootFixture {
protected:
    // Starts a peer window titled `title` and waits for it to announce itself.
    HWND StartPeer(Inbox& inbox, const std::string& title, HANDLE* process, UINT* shared = nullptr) {
        *process = StartChild("peer", {std::to_string(HwndToValue(inbox.hwnd)), title});
        if (!*process) return HWND();
        WPARAM w = 0;
        LPARAM l = 0;
        if (!inbox.WaitFor(kReady, 10000, &w, &l)) return HWND();
        if (shared) *shared = static_cast<UINT>(w);
        return HwndFromValue(static_cast<uint32_t>(l));
    }
    void EndPeer(HANDLE process) {
        TerminateProcess(process, 1);
        WaitForSingleObject(process, 30000);
        CloseHandle(process);
    }
};

TEST_F(Peers, SendPostAndQueryAcrossProcesses) {
    Inbox inbox;
    HANDLE proc;
    UINT shared = 0;
    HWND peer = StartPeer(inbox, "Peer Window", &proc, &shared);
    ASSERT_TRUE(peer);
    EXPECT_NE(HwndToValue(peer) >> 22, zyv::ProcessSlot());
    EXPECT_EQ(shared, RegisterWindowMessage("zyvtestshared"));  // same number in both processes
    EXPECT_TRUE(IsWindow(peer));
    EXPECT_EQ(SendMessage(peer, kDouble, 20, 0), 41);
    DWORD pid = 0;
    EXPECT_NE(GetWindowThreadProcessId(peer, &pid), 0u);
    EXPECT_EQ(pid, GetProcessId(proc));
    EXPECT_EQ(FindWindow(nullptr, "peer window"), peer);
    char title[64];
    GetWindowText(peer, title, sizeof(title));
    EXPECT_STREQ(title, "Peer Window");

    // Shown, minimised and restored by the owning process.
    EXPECT_FALSE(IsWindowVisible(peer));
    ShowWindow(peer, SW_SHOW);
    EXPECT_TRUE(IsWindowVisible(peer));
    ShowWindow(peer, SW_MINIMIZE);
    EXPECT_TRUE(IsIconic(peer));
    ShowWindow(peer, SW_RESTORE);
    EXPECT_FALSE(IsIconic(peer));
    EXPECT_TRUE(SetForegroundWindow(peer));

    // The peer sends back while we wait for its answer.
    EXPECT_EQ(SendMessage(peer, kSendBack, HwndToValue(inbox.hwnd), 0), 1001);

    // WM_CLOSE ends it: its loop quits with 5.
    EXPECT_TRUE(PostMessage(peer, WM_CLOSE, 0, 0)) << GetLastError();
    ASSERT_EQ(WaitForSingleObject(proc, 30000), WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(proc, &code));
    EXPECT_EQ(code, 5u);
    EXPECT_FALSE(IsWindow(peer));
    EXPECT_FALSE(FindWindow(nullptr, "Peer Window"));
    CloseHandle(proc);
}

// Inbox answering kDouble too, so the peer can send to it.
LRESULT CALLBACK StormInbox(HWND h, UINT msg, WPARAM w, LPARAM l) {
    static LRESULT done = -1;
    if (msg == kDouble) return static_cast<LRESULT>(w * 2 + 1);
    if (msg == kStormDone) {
        done = l;
        return 0;
    }
    if (msg == WM_APP) return done;
    return DefWindowProc(h, msg, w, l);
}

TEST_F(Peers, TwoProgramsSendingToEachOtherAtOnceDoNotDeadlock) {
    Inbox inbox;
    HANDLE proc;
    HWND peer = StartPeer(inbox, "Storm Peer", &proc);
    ASSERT_TRUE(peer);
    WNDCLASS wc{};
    wc.lpfnWndProc = StormInbox;
    wc.lpszClassName = "ZyvTestStorm";
    RegisterClass(&wc);
    HWND me = CreateWindowEx(0, "ZyvTestStorm", "s", 0, 0, 0, 1, 1, HWND_MESSAGE, nullptr, nullptr, nullptr);
    // The peer starts sending to us as soon as it takes the post...
    ASSERT_TRUE(PostMessage(peer, kStorm, HwndToValue(me), kStormCount));
    // ...while we send to it.
    LRESULT sum = 0;
    for (int i = 0; i < kStormCount; ++i) sum += SendMessage(peer, kDouble, static_cast<WPARAM>(i), 0);
    EXPECT_EQ(sum, kStormCount * kStormCount);
    // Its sum arrives as a post once it is through.
    LRESULT theirs = -1;
    for (int i = 0; i < 1000 && theirs < 0; ++i) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 5000, QS_ALLINPUT);
        MSG m;
        while (PeekMessage(&m, HWND(), 0, 0, PM_REMOVE)) DispatchMessage(&m);
        theirs = SendMessage(me, WM_APP, 0, 0);
    }
    EXPECT_EQ(theirs, kStormCount * kStormCount);
    DestroyWindow(me);
    EndPeer(proc);
}

TEST_F(Peers, SendToAPeerThatDiesFailsAtOnce) {
    Inbox inbox;
    HANDLE proc;
    HWND peer = StartPeer(inbox, "Dying Peer", &proc);
    ASSERT_TRUE(peer);
    // With a long time limit: the failure must come from the peer's end,
    // not from the limit.
    DWORD_PTR r = 123;
    SetLastError(0);
    EXPECT_FALSE(SendMessageTimeout(peer, kDie, 0, 0, SMTO_NORMAL, 120000, &r));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    ASSERT_EQ(WaitForSingleObject(proc, 30000), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeProcess(proc, &code);
    EXPECT_EQ(code, 3u);
    // Later sends to the dead process fail the same way.
    SetLastError(0);
    EXPECT_FALSE(SendMessageTimeout(peer, kDouble, 1, 0, SMTO_NORMAL, 120000, &r));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    EXPECT_FALSE(IsWindow(peer));
    EXPECT_FALSE(PostMessage(peer, kDouble, 1, 0));
    CloseHandle(proc);
}

TEST_F(Peers, HungPeerTimesOutAndItsLateAnswerIsDropped) {
    Inbox inbox;
    HANDLE proc;
    HWND peer = StartPeer(inbox, "Slow Peer", &proc);
    ASSERT_TRUE(peer);
    HANDLE gate = CreateMutex(nullptr, TRUE, "gate");
    ASSERT_TRUE(gate);
    DWORD_PTR r = 0;
    SetLastError(0);
    EXPECT_FALSE(SendMessageTimeout(peer, kGate, 0, 0, SMTO_NORMAL, 200, &r));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TIMEOUT));
    // The peer answers 77 once the gate opens; that answer belongs to the
    // abandoned send and must not be taken for the next one.
    ReleaseMutex(gate);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(SendMessage(peer, kDouble, static_cast<WPARAM>(i), 0), 2 * i + 1);
    CloseHandle(gate);

    // A peer that never answers: the default limit applies.
    zyv::SetSendTimeoutMs(300);
    SetLastError(0);
    EXPECT_EQ(SendMessage(peer, kHang, 0, 0), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TIMEOUT));
    zyv::SetSendTimeoutMs(5000);
    EndPeer(proc);
}

TEST_F(Peers, CopyDataCarriesTheRecordAndItsTrueSender) {
    Inbox inbox;
    HANDLE proc;
    HWND peer = StartPeer(inbox, "Record Peer", &proc);
    ASSERT_TRUE(peer);
    std::vector<unsigned char> rec(kRecordSize + 8);
    LRESULT bytes = 0;
    for (size_t i = 0; i < rec.size(); ++i) rec[i] = static_cast<unsigned char>(i * 7);
    for (size_t i = 0; i < kRecordSize; ++i) bytes += rec[i];
    const LRESULT owns = 1 << 24, fromParent = 1 << 25;
    struct Case {
        DWORD size;
        bool claimOwnWindow;
        bool delivered;
        LRESULT expect;
    } cases[] = {
        {kRecordSize, true, true, bytes + owns + fromParent},
        {kRecordSize, false, true, bytes + fromParent},  // wParam names the peer's own window: not ours
        {kRecordSize - 1, true, false, 0},
        {kRecordSize + 1, true, false, 0},
        {0, true, false, 0},
    };
    for (const Case& c : cases) {
        COPYDATASTRUCT cds{kRecordCode, c.size, rec.data()};
        WPARAM claimed = c.claimOwnWindow ? HwndToValue(inbox.hwnd) : HwndToValue(peer);
        SetLastError(0);
        LRESULT r = SendMessage(peer, WM_COPYDATA, claimed, reinterpret_cast<LPARAM>(&cds));
        if (c.delivered) {
            EXPECT_EQ(r, c.expect) << c.size;
        } else {
            EXPECT_EQ(r, 0) << c.size;
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER)) << c.size;
        }
    }
    // A code without a registered size goes through with any size.
    COPYDATASTRUCT other{5, 3, rec.data()};
    EXPECT_EQ(SendMessage(peer, WM_COPYDATA, HwndToValue(inbox.hwnd), reinterpret_cast<LPARAM>(&other)),
              rec[0] + rec[1] + rec[2] + owns + fromParent);
    EndPeer(proc);
}

TEST_F(Peers, FindWindowSeesOnlyWindowsOfTheSameRoot) {
    WNDCLASS wc{};
    wc.lpfnWndProc = AnswerProc;
    wc.lpszClassName = "ZyvTestAnswer";
    RegisterClass(&wc);
    HWND mine = CreateWindowEx(0, "ZyvTestAnswer", "Root A Window", 0, 0, 0, 1, 1, HWND(), nullptr, nullptr, nullptr);
    ASSERT_EQ(FindWindow(nullptr, "Root A Window"), mine);
    // Only the child runs in the other root: it inherits the setting, this
    // process goes back to its own at once.
    const std::string other = zyvtest::NewScratchFolder("zyvb");
    ASSERT_FALSE(other.empty());
    HANDLE proc = nullptr;
    {
        zyvtest::RootSwitch otherRoot(other);
        proc = StartChild("otherroot", {"Root A Window"});
    }
    ASSERT_TRUE(proc);
    ASSERT_EQ(WaitForSingleObject(proc, 30000), WAIT_OBJECT_0);
    DWORD code = 99;
    GetExitCodeProcess(proc, &code);
    EXPECT_EQ(code, 0u) << "1: own window not found, 2: other root's window found, 4: process list not per root";
    EXPECT_FALSE(FindWindow(nullptr, "Other root window"));
    CloseHandle(proc);
    DestroyWindow(mine);
    std::error_code ec;
    std::filesystem::remove_all(other, ec);
}

// ---- processes --------------------------------------------------------------------

class Processes : public RootFixture {};

TEST_F(Processes, CommandLineSplitsByWindowsRules) {
    struct Case {
        const char* line;
        std::vector<std::string> expect;
    } cases[] = {
        {"prog a b", {"prog", "a", "b"}},
        {"\"C:\\Program Files\\x.exe\" 12 34", {"C:\\Program Files\\x.exe", "12", "34"}},
        {"p \"a b\" c", {"p", "a b", "c"}},
        {"p a\\\\b \"a\\\"b\"", {"p", "a\\\\b", "a\"b"}},
        {"p \"x\"\"y\"", {"p", "x\"y"}},
        {"p \\\\\\\\\"q r\"", {"p", "\\\\q r"}},
        {"  p   ", {"p"}},
        {"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(zyv::SplitCommandLine(c.line), c.expect) << c.line;
}

TEST_F(Processes, StartWaitAndExitCodes) {
    DWORD pid = 0;
    HANDLE p = StartChild("exit", {"17"}, &pid);
    ASSERT_TRUE(p);
    EXPECT_NE(pid, 0u);
    ASSERT_EQ(WaitForSingleObject(p, 30000), WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(p, &code));
    EXPECT_EQ(code, 17u);
    CloseHandle(p);

    // Through CreateProcess with a quoted path and a current folder.
    std::string cmd = "\"" + SelfPath() + "\" --zyv-child=exit 9";
    STARTUPINFO si{};
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(CreateProcess(nullptr, cmd.data(), nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS, nullptr,
                              root_.c_str(), &si, &pi));
    ASSERT_EQ(WaitForSingleObject(pi.hProcess, 30000), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(pi.hThread, 0), WAIT_OBJECT_0);
    GetExitCodeProcess(pi.hProcess, &code);
    EXPECT_EQ(code, 9u);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);

    // A running one reads STILL_ACTIVE; TerminateProcess sets the code.
    p = StartChild("sleep", {});
    ASSERT_TRUE(p);
    EXPECT_EQ(WaitForSingleObject(p, 0), WAIT_TIMEOUT);
    GetExitCodeProcess(p, &code);
    EXPECT_EQ(code, static_cast<DWORD>(STILL_ACTIVE));
    EXPECT_TRUE(TerminateProcess(p, 44));
    ASSERT_EQ(WaitForSingleObject(p, 30000), WAIT_OBJECT_0);
    GetExitCodeProcess(p, &code);
    EXPECT_EQ(code, 44u);
    CloseHandle(p);

    // Not found: no process, an error.
    std::string missing = "/nonexistent/prog.exe";
    PROCESS_INFORMATION pi2{};
    EXPECT_FALSE(CreateProcess(nullptr, missing.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi2));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(Processes, AChildInheritsNoDescriptorOfOurs) {
    const int fd = ::dup(2);  // without close-on-exec, as a socket of the libraries is
    ASSERT_GE(fd, 3);
    std::string cmd = "/bin/sh -c \"[ -e /proc/self/fd/" + std::to_string(fd) + " ] && exit 3; exit 0\"";
    STARTUPINFO si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(CreateProcess(nullptr, cmd.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi));
    ASSERT_EQ(WaitForSingleObject(pi.hProcess, 30000), WAIT_OBJECT_0);
    DWORD code = 99;
    GetExitCodeProcess(pi.hProcess, &code);
    EXPECT_EQ(code, 0u) << "the child holds descriptor " << fd;
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    ::close(fd);
}

TEST_F(Processes, SecretReachesTheChildThroughThePipe) {
    Inbox inbox;
    std::string secret = "pass word\n with ☃ and \"quotes\"";
    DWORD pid = 0;
    HANDLE p = StartChild("secret", {std::to_string(HwndToValue(inbox.hwnd))}, &pid, &secret);
    ASSERT_TRUE(p);
    WPARAM code = 0;
    LPARAM data = 0;
    ASSERT_TRUE(inbox.WaitFor(WM_COPYDATA, 10000, &code, &data));
    EXPECT_EQ(code, 42u);
    EXPECT_EQ(*reinterpret_cast<std::string*>(data), secret);
    delete reinterpret_cast<std::string*>(data);
    ASSERT_EQ(WaitForSingleObject(p, 30000), WAIT_OBJECT_0);
    DWORD exitCode = 0;
    GetExitCodeProcess(p, &exitCode);
    EXPECT_EQ(exitCode, 7u);
    CloseHandle(p);
    // A child started without one finds none.
    std::string none;
    EXPECT_FALSE(zyv::ReadSecretFromParent(&none));
}

TEST_F(Processes, ListAndEndByNameWithinTheRoot) {
    struct Case {
        const char* listed;
        const char* name;
        bool match;
    } names[] = {{"TalPlayer", "TalPlayer.exe", true},   {"TalPlayer", "TalPlayer.EXE", true},
                 {"TalPlayer.exe", "TalPlayer", true},   {"TalPlayer", "TalPlayer", true},
                 {"TalPlayer2", "TalPlayer.exe", false}, {"talplayer", "TalPlayer.exe", false},
                 {"Player", "TalPlayer.exe", false}};
    for (const Case& c : names) EXPECT_EQ(zyv::ProcessNameMatches(c.listed, c.name), c.match) << c.listed;

    DWORD a = 0, b = 0;
    HANDLE pa = StartChild("sleep", {}, &a);
    HANDLE pb = StartChild("sleep", {}, &b);
    ASSERT_TRUE(pa && pb);
    std::vector<DWORD> expect{a, b};
    std::sort(expect.begin(), expect.end());
    // A child still inside its exec shows no environment yet, so the listing
    // is taken again until both have one (bounded).
    std::vector<DWORD> found;
    for (int i = 0; i < 500; ++i) {
        found = zyv::FindProcessesByName("test_win_user.exe");
        std::sort(found.begin(), found.end());
        if (found == expect) break;
        Sleep(10);
    }
    // This process started with another root in its environment: not listed.
    EXPECT_EQ(found, expect);

    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32 e{};
    e.dwSize = sizeof(e);
    int listed = 0;
    for (BOOL ok = Process32First(snap, &e); ok; ok = Process32Next(snap, &e)) {
        EXPECT_STREQ(e.szExeFile, "test_win_user.exe");
        EXPECT_EQ(e.th32ParentProcessID, static_cast<DWORD>(::getpid()));
        ++listed;
    }
    EXPECT_EQ(listed, 2);
    CloseHandle(snap);

    EXPECT_EQ(zyv::EndProcessesByName("test_win_user.exe"), 2);
    EXPECT_EQ(WaitForSingleObject(pa, 30000), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(pb, 30000), WAIT_OBJECT_0);
    EXPECT_TRUE(zyv::FindProcessesByName("test_win_user").empty());
    EXPECT_EQ(zyv::EndProcessesByName("test_win_user"), 0);
    CloseHandle(pa);
    CloseHandle(pb);
}

// ---- named mutexes ------------------------------------------------------------------

class NamedMutexes : public RootFixture {};

TEST_F(NamedMutexes, ExistsWhileOpenAndOwnershipIsRecursive) {
    EXPECT_FALSE(OpenMutex(SYNCHRONIZE, FALSE, "Talvora Test"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    HANDLE m = CreateMutex(nullptr, TRUE, "Talvora Test");
    ASSERT_TRUE(m);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    HANDLE again = CreateMutex(nullptr, TRUE, "Global\\Talvora Test");
    ASSERT_TRUE(again);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    // Owned twice by this thread (creation and a wait): two releases.
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
    std::atomic<DWORD> other{0};
    auto tryFromThread = [&] {
        std::thread t([&] {
            other = WaitForSingleObject(again, 0);
            if (other == WAIT_OBJECT_0) ReleaseMutex(again);
        });
        t.join();
        return other.load();
    };
    EXPECT_EQ(tryFromThread(), WAIT_TIMEOUT);
    EXPECT_TRUE(ReleaseMutex(m));
    EXPECT_EQ(tryFromThread(), WAIT_TIMEOUT);
    EXPECT_TRUE(ReleaseMutex(m));
    EXPECT_FALSE(ReleaseMutex(m));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));
    EXPECT_EQ(tryFromThread(), WAIT_OBJECT_0);
    HANDLE opened = OpenMutex(SYNCHRONIZE, FALSE, "Talvora Test");
    EXPECT_TRUE(opened);
    CloseHandle(opened);
    CloseHandle(again);
    CloseHandle(m);
    EXPECT_FALSE(OpenMutex(SYNCHRONIZE, FALSE, "Talvora Test"));
}

TEST_F(NamedMutexes, SurvivesItsHolderCrashAsAbandonedThenVanishes) {
    Inbox inbox;
    DWORD pid = 0;
    HANDLE child = StartChild("mutex", {std::to_string(HwndToValue(inbox.hwnd)), "Crash Test"}, &pid);
    ASSERT_TRUE(child);
    WPARAM existed = 9;
    ASSERT_TRUE(inbox.WaitFor(kReady, 10000, &existed));
    EXPECT_EQ(existed, 0u);  // the child created it
    // A second instance sees it and cannot take it.
    HANDLE m = CreateMutex(nullptr, FALSE, "Crash Test");
    ASSERT_TRUE(m);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_TIMEOUT);
    // The holder dies without releasing: the waiter gets it, abandoned.
    ::kill(static_cast<pid_t>(pid), SIGKILL);
    EXPECT_EQ(WaitForSingleObject(m, 30000), WAIT_ABANDONED);
    EXPECT_TRUE(ReleaseMutex(m));
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);  // released cleanly now
    EXPECT_TRUE(ReleaseMutex(m));
    WaitForSingleObject(child, 30000);
    CloseHandle(child);
    CloseHandle(m);
    // Nobody has it open any more: it is gone.
    EXPECT_FALSE(OpenMutex(SYNCHRONIZE, FALSE, "Crash Test"));

    // With the crashed process the only holder, it vanishes too.
    child = StartChild("mutex", {std::to_string(HwndToValue(inbox.hwnd)), "Crash Test 2"}, &pid);
    ASSERT_TRUE(inbox.WaitFor(kReady, 30000));
    HANDLE probe = OpenMutex(SYNCHRONIZE, FALSE, "Crash Test 2");
    EXPECT_TRUE(probe);
    CloseHandle(probe);
    TerminateProcess(child, 1);
    ASSERT_EQ(WaitForSingleObject(child, 30000), WAIT_OBJECT_0);
    CloseHandle(child);
    EXPECT_FALSE(OpenMutex(SYNCHRONIZE, FALSE, "Crash Test 2"));
    HANDLE fresh = CreateMutex(nullptr, TRUE, "Crash Test 2");
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_TRUE(ReleaseMutex(fresh));
    CloseHandle(fresh);
}

}  // namespace
