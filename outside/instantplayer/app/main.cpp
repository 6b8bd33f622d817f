// Quellin, the instant player: started by the client as
//   Quellin <user id> <client window>
// Its one top-level window, "Zyvora Instant Player", answers:
//   WM_COPYDATA 32873 (8148 bytes)  an instant-play request: accepted (1)
//   0x806F                          options changed: accepted
//   0x806A                          the client is closing: the program ends
// A request is played by the suite's player, TalPlayer, beside this program:
// after the client's call has returned, the request goes to the player's
// frame (WM_COPYDATA 32873, the same 8148 bytes); a player that does not run
// is started first, as the client starts it ("<user id> <client window>"),
// and gets the request once its frame is up (bounded wait). A newer request
// replaces one still waiting.
// Every message it takes, and what became of each request, is appended to
// <runtime root>/Quellin.log as one line ("started ...", "request <bytes>",
// "played", "no player", "options <lParam>", "closing").
#include <win/files.h>
#include <win/message.h>
#include <win/process.h>
#include <win/roots.h>
#include <win/sync.h>
#include <win/window.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr UINT kClientClosing = 0x806A;
constexpr UINT kOptionsChanged = 0x806F;
constexpr UINT kHandOver = WM_APP + 1;
constexpr UINT_PTR kWaitTimer = 1;
constexpr int kWaitRounds = 600;  // of 100 ms: the player's start-up opens its database first
constexpr ULONG_PTR kInstantPlayRequest = 32873;
constexpr DWORD kRequestSize = 8148;
const char kTitle[] = "Zyvora Instant Player";
const char kPlayerProgram[] = "TalPlayer.exe";
const char kPlayerTitle[] = "Воспроизведение";

std::string g_user, g_client;
std::vector<BYTE> g_pending;  // the request waiting for the player
int g_rounds = 0;

void Log(const std::string& line) {
    std::string path = zyv::RuntimeRoot() + "/Quellin.log";
    if (FILE* f = std::fopen(path.c_str(), "a")) {
        std::fprintf(f, "%s\n", line.c_str());
        std::fclose(f);
    }
}

// The player's frame: its title, in a process of the player's program.
HWND PlayerFrame() {
    const std::vector<DWORD> players = zyv::FindProcessesByName(kPlayerProgram);
    if (players.empty()) return HWND{};
    struct Find {
        const std::vector<DWORD>* pids;
        HWND found;
    } find{&players, HWND{}};
    EnumWindows(
        [](HWND h, LPARAM l) -> BOOL {
            auto* f = reinterpret_cast<Find*>(l);
            char text[256] = {};
            GetWindowText(h, text, sizeof text);
            if (std::strcmp(text, kPlayerTitle) != 0) return TRUE;
            const DWORD pid = zyv::WindowProcessId(h);
            for (DWORD p : *f->pids)
                if (p == pid) {
                    f->found = h;
                    return FALSE;
                }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&find));
    return find.found;
}

// The folder of this program, with a trailing slash.
std::string OwnFolder() {
    char path[4096] = {};
    GetModuleFileName(nullptr, path, sizeof path);
    std::string p = path;
    const size_t slash = p.find_last_of('/');
    return slash == std::string::npos ? std::string() : p.substr(0, slash + 1);
}

bool StartPlayer() {
    zyv::ProcessStart start;
    start.path = OwnFolder() + kPlayerProgram;
    start.args = {g_user, g_client};
    start.currentDir = OwnFolder();
    HANDLE h = zyv::StartProcess(start);
    if (!h) return false;
    CloseHandle(h);
    return true;
}

// Hands the pending request to the player's frame; false while there is none.
bool Deliver(HWND self) {
    const HWND frame = PlayerFrame();
    if (!frame) return false;
    COPYDATASTRUCT cds{kInstantPlayRequest, static_cast<DWORD>(g_pending.size()), g_pending.data()};
    const LRESULT taken =
        ::SendMessage(frame, WM_COPYDATA, static_cast<WPARAM>(HwndToValue(self)), reinterpret_cast<LPARAM>(&cds));
    Log(taken ? "played" : "refused by the player");
    g_pending.clear();
    return true;
}

void HandOver(HWND self) {
    KillTimer(self, kWaitTimer);
    if (g_pending.empty() || Deliver(self)) return;
    if (!StartPlayer()) {
        Log("no player");
        g_pending.clear();
        return;
    }
    g_rounds = 0;
    SetTimer(self, kWaitTimer, 100, nullptr);
}

void WaitForPlayer(HWND self) {
    if (g_pending.empty() || Deliver(self)) {
        KillTimer(self, kWaitTimer);
        return;
    }
    if (++g_rounds < kWaitRounds) return;
    KillTimer(self, kWaitTimer);
    Log("no player");
    g_pending.clear();
}

LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_COPYDATA: {
        auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        if (!cds || cds->dwData != kInstantPlayRequest || cds->cbData != kRequestSize || !cds->lpData) return 0;
        Log("request " + std::to_string(cds->cbData));
        const BYTE* data = static_cast<const BYTE*>(cds->lpData);
        g_pending.assign(data, data + cds->cbData);
        PostMessage(hwnd, kHandOver, 0, 0);
        return 1;
    }
    case kHandOver: HandOver(hwnd); return 0;
    case WM_TIMER:
        if (wParam == kWaitTimer) WaitForPlayer(hwnd);
        return 0;
    case kOptionsChanged: Log("options " + std::to_string((long long)lParam)); return 1;
    case kClientClosing:
        Log("closing");
        DestroyWindow(hwnd);
        return 0;
    case WM_DESTROY: PostQuitMessage(0); return 0;
    default: return DefWindowProc(hwnd, msg, wParam, lParam);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: Quellin <user id> <client window>\n");
        return 2;
    }
    g_user = argv[1];
    g_client = argv[2];
    WNDCLASS wc{};
    wc.lpfnWndProc = WndProc;
    wc.lpszClassName = "ZyvoraInstantPlayer";
    if (!RegisterClass(&wc)) return 1;
    // A second copy leaves the running one in charge.
    if (FindWindow(nullptr, kTitle)) return 0;
    HWND hwnd =
        CreateWindowEx(0, wc.lpszClassName, kTitle, WS_OVERLAPPED, 0, 0, 320, 240, HWND(), nullptr, nullptr, nullptr);
    if (!hwnd) return 1;
    zyv::SetCopyDataSize(hwnd, kInstantPlayRequest, kRequestSize);
    Log(std::string("started ") + argv[1] + " " + argv[2]);
    MSG m;
    while (GetMessage(&m, HWND(), 0, 0) > 0) DispatchMessage(&m);
    return 0;
}
