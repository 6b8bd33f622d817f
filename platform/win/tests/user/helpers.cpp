/*
 * Lets one test executable play both sides of cross-process window messaging. StartChild runs the
 * same binary with a mode argument; the initializer of g_child sees it before main, runs that mode
 * and exits with its code, so no tests start in a child. A child answers through messages to a
 * window whose handle it got as text, or through its exit code. On the test's side Inbox queues
 * what its window receives, and WaitFor pumps messages until the wanted one is in that queue.
 */
#include "helpers.h"

#include <sys/prctl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>

namespace usertest {
namespace {

struct Got {
    HWND hwnd;
    UINT msg;
    WPARAM w;
    LPARAM l;
};
// Filled by InboxProc on the thread that owns the window, so WaitFor must be called on the thread
// that built the Inbox. Inboxes of one thread share this queue.
thread_local std::deque<Got> t_got;

LRESULT CALLBACK InboxProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
    if (msg >= WM_USER) {
        t_got.push_back({h, msg, w, l});
        return 1;
    }
    if (msg == WM_COPYDATA) {
        auto* cds = reinterpret_cast<COPYDATASTRUCT*>(l);
        // Kept for the test as a posted-like entry: the bytes as a string.
        auto* copy = new std::string(static_cast<const char*>(cds->lpData), cds->cbData);
        // The entry owns the string: whoever takes it through WaitFor must delete it, and ~Inbox
        // deletes what is left. The sender's handle in w gives way to dwData.
        t_got.push_back({h, WM_COPYDATA, static_cast<WPARAM>(cds->dwData), reinterpret_cast<LPARAM>(copy)});
        return 1;
    }
    return DefWindowProc(h, msg, w, l);
}

void RegisterOnce(const char* name, WNDPROC proc) {
    WNDCLASS wc{};
    wc.lpfnWndProc = proc;
    wc.lpszClassName = name;
    RegisterClass(&wc);  // a second registration fails harmlessly
}

// ---- the peer program ------------------------------------------------------------

HWND g_parent;

LRESULT CALLBACK PeerProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
    switch (msg) {
    case kDouble: return static_cast<LRESULT>(w * 2 + 1);
    case kHang:
        for (;;) ::pause();
    case kDie: ::_exit(3);
    // Sends back while the original sender still waits for this reply, so that side must handle a
    // nested message. If the target answers like AnswerProc, 20 gives 41 and the reply is 1041.
    case kSendBack: return SendMessage(HwndFromValue(static_cast<uint32_t>(w)), kDouble, 20, 0) + 1000;
    case kStorm: {
        HWND target = HwndFromValue(static_cast<uint32_t>(w));
        LRESULT sum = 0;
        // A target that answers 2i+1 makes the sum l squared, for example 1+3+5=9 for l=3.
        for (int i = 0; i < l; ++i) sum += SendMessage(target, kDouble, static_cast<WPARAM>(i), 0);
        PostMessage(target, kStormDone, 0, sum);
        return 0;
    }
    case kGate: {
        HANDLE gate = OpenMutex(SYNCHRONIZE, FALSE, "gate");
        if (!gate) return -1;
        // The sender gets no reply until the owner of the mutex lets go of it.
        WaitForSingleObject(gate, INFINITE);
        ReleaseMutex(gate);
        CloseHandle(gate);
        return 77;
    }
    case WM_COPYDATA: {
        auto* cds = reinterpret_cast<COPYDATASTRUCT*>(l);
        LRESULT sum = 0;
        for (DWORD i = 0; i < cds->cbData; ++i) sum += static_cast<unsigned char>(static_cast<char*>(cds->lpData)[i]);
        // The two checks on the sender go into bits 24 and 25, above the byte total, which must
        // stay below 1<<24 to be told apart. The bytes "ab" with both checks true give 195 +
        // 16777216 + 33554432.
        if (zyv::SenderOwnsWindow(HwndFromValue(static_cast<uint32_t>(w)))) sum += 1 << 24;
        if (zyv::CurrentSenderProcessId() == static_cast<DWORD>(::getppid())) sum += 1 << 25;
        return sum;
    }
    // Ends the message loop in RunPeer, which returns the 5 as the exit code.
    case WM_DESTROY: PostQuitMessage(5); return 0;
    }
    return DefWindowProc(h, msg, w, l);
}

int RunPeer(const std::vector<std::string>& args) {
    // args: parent window, title
    g_parent = HwndFromValue(static_cast<uint32_t>(std::strtoul(args.at(0).c_str(), nullptr, 10)));
    RegisterOnce("ZyvTestPeer", PeerProc);
    HWND h = CreateWindowEx(0, "ZyvTestPeer", args.at(1).c_str(), WS_OVERLAPPEDWINDOW, 0, 0, 10, 10, HWND(), nullptr,
                            nullptr, nullptr);
    if (!h) return 10;
    zyv::SetCopyDataSize(h, kRecordCode, kRecordSize);
    // Posted last, so that a parent waiting for it finds the window created and the record size
    // already set.
    if (!PostMessage(g_parent, kReady, RegisterWindowMessage("ZyvTestShared"), HwndToValue(h))) return 11;
    MSG m;
    while (GetMessage(&m, HWND(), 0, 0) > 0) DispatchMessage(&m);
    return static_cast<int>(m.wParam);
}

// Holds the named mutex args[1] and tells window args[0]; then waits to be killed.
int RunMutexHolder(const std::vector<std::string>& args) {
    HWND parent = HwndFromValue(static_cast<uint32_t>(std::strtoul(args.at(0).c_str(), nullptr, 10)));
    HANDLE m = CreateMutex(nullptr, TRUE, args.at(1).c_str());
    if (!m) return 20;
    // GetLastError is read before PostMessage runs and with no other call since CreateMutex, as
    // one could overwrite it. A 1 means the mutex existed already, and then CreateMutex did not
    // make this process its owner.
    PostMessage(parent, kReady, GetLastError() == ERROR_ALREADY_EXISTS ? 1 : 0, 0);
    for (;;) ::pause();
}

// In another isolation root: sees its own window, not the parent's.
int RunOtherRoot(const std::vector<std::string>& args) {
    RegisterOnce("ZyvTestPeer", PeerProc);
    HWND h = CreateWindowEx(0, "ZyvTestPeer", "Other root window", 0, 0, 0, 1, 1, HWND(), nullptr, nullptr, nullptr);
    // Each failed check sets its own bit, so exit code 5 would mean the first and the third.
    int r = 0;
    if (!h || FindWindow(nullptr, "Other root window") != h) r |= 1;
    if (FindWindow(nullptr, args.at(0).c_str())) r |= 2;
    // The process list of this root holds this process alone.
    if (zyv::FindProcessesByName("test_win_user") != std::vector<DWORD>{static_cast<DWORD>(::getpid())}) r |= 4;
    return r;
}

// Reads the secret and sends it back as a WM_COPYDATA record (code 42).
int RunSecret(const std::vector<std::string>& args) {
    HWND parent = HwndFromValue(static_cast<uint32_t>(std::strtoul(args.at(0).c_str(), nullptr, 10)));
    std::string secret;
    if (!zyv::ReadSecretFromParent(&secret)) return 30;
    // This read gets the same string that is sent below, so a refused read must leave it unchanged
    // for the record to carry the secret.
    if (zyv::ReadSecretFromParent(&secret)) return 31;  // only once
    if (std::getenv("ZYV_SECRET_FD")) return 32;
    COPYDATASTRUCT cds{42, static_cast<DWORD>(secret.size()), secret.data()};
    SendMessage(parent, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
    return 7;
}

int RunChild(const std::string& mode, const std::vector<std::string>& args) {
    if (mode == "peer") return RunPeer(args);
    if (mode == "mutex") return RunMutexHolder(args);
    if (mode == "otherroot") return RunOtherRoot(args);
    if (mode == "secret") return RunSecret(args);
    if (mode == "sleep") {
        for (;;) ::pause();
    }
    if (mode == "exit") return std::atoi(args.at(0).c_str());
    return 99;
}

// Runs before main when the executable was started as a peer.
const int g_child = [] {
    // main has not run yet, so the arguments come from /proc, where each ends in a zero byte.
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::vector<std::string> argv;
    std::string a;
    while (std::getline(in, a, '\0')) argv.push_back(a);
    if (argv.size() >= 2 && argv[1].rfind("--zyv-child=", 0) == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlive the test
        std::string mode = argv[1].substr(12);
        std::vector<std::string> rest(argv.begin() + 2, argv.end());
        zyv::ResetRoots();
        int code = RunChild(mode, rest);
        // _exit does not flush stdio buffers, so buffered output would be lost without this.
        std::fflush(nullptr);
        ::_exit(code);
    }
    return 0;
}();

}  // namespace

void RootFixture::SetUp() {
    temp_ = std::make_unique<zyvtest::TempRoot>();
    root_ = temp_->path();
    ASSERT_FALSE(root_.empty());
}

void RootFixture::TearDown() { temp_.reset(); }

std::string SelfPath() {
    char buf[4096];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

HANDLE StartChild(const std::string& mode, const std::vector<std::string>& args, DWORD* pid,
                  const std::string* secret) {
    zyv::ProcessStart s;
    s.path = SelfPath();
    s.args.push_back("--zyv-child=" + mode);
    s.args.insert(s.args.end(), args.begin(), args.end());
    s.secret = secret;
    return zyv::StartProcess(s, pid);
}

Inbox::Inbox() {
    RegisterOnce("ZyvTestInbox", InboxProc);
    hwnd = CreateWindowEx(0, "ZyvTestInbox", "inbox", 0, 0, 0, 1, 1, HWND_MESSAGE, nullptr, nullptr, nullptr);
    t_got.clear();
}

Inbox::~Inbox() {
    DestroyWindow(hwnd);
    for (auto& g : t_got)
        if (g.msg == WM_COPYDATA) delete reinterpret_cast<std::string*>(g.l);
    t_got.clear();
}

bool Inbox::WaitFor(UINT msg, DWORD timeoutMs, WPARAM* wParam, LPARAM* lParam) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        for (auto it = t_got.begin(); it != t_got.end(); ++it) {
            if (it->msg != msg) continue;
            if (wParam) *wParam = it->w;
            if (lParam) *lParam = it->l;
            t_got.erase(it);
            return true;
        }
        MSG m;
        while (PeekMessage(&m, HWND(), 0, 0, PM_REMOVE)) DispatchMessage(&m);
        bool found = false;
        for (auto& g : t_got) found = found || g.msg == msg;
        // PeekMessage also runs InboxProc for messages sent from other threads, so the queue can
        // fill without a posted message. Without this look the wait below could sleep although the
        // entry is already there.
        if (found) continue;
        // Measured against the fixed deadline, so unrelated messages do not extend the wait: 300
        // ms into a 1000 ms wait, 700 are left.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(left.count()), QS_ALLINPUT);
    }
}

LRESULT CALLBACK AnswerProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
    if (msg == kDouble) return static_cast<LRESULT>(w * 2 + 1);
    return DefWindowProc(h, msg, w, l);
}

}  // namespace usertest
