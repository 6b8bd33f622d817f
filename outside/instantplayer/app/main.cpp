// Quellin, the instant player: started by the client as
//   Quellin <user id> <client window>
// Its one top-level window, "Zyvora Instant Player", answers:
//   WM_COPYDATA 32873 (8148 bytes)  an instant-play request: accepted (1)
//   0x806F                          options changed: accepted
//   0x806A                          the client is closing: the program ends
// A request is played by the suite's player, TalPlayer, beside this program:
// after the client's call has returned, the request goes to the player's
// frame (WM_COPYDATA 32873, the same 8148 bytes). A player that does not run
// is started by the client, the player's one starter, through its playback
// command (32843, posted to the client's window); the request goes once the
// player's frame takes it (bounded wait). A newer request replaces one still
// waiting; without the player's program beside this one, nothing waits.
// Every message it takes, and what became of each request, is appended to
// <runtime root>/Quellin.log as one line ("started ...", "request <bytes>",
// "player asked for", "played", "no player", "refused by the player",
// "options <lParam>", "closing").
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
constexpr WPARAM kClientPlaybackCommand = 32843;  // the client's "start the player"
constexpr UINT_PTR kWaitTimer = 1;
constexpr int kWaitRounds = 600;  // of 100 ms: the player's start-up opens its database first
constexpr ULONG_PTR kInstantPlayRequest = 32873;
constexpr DWORD kRequestSize = 8148;
const char kTitle[] = "Zyvora Instant Player";
const char kPlayerProgram[] = "TalPlayer.exe";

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

// The top-level windows of the player's processes (its frame among them:
// the one that takes the record).
std::vector<HWND> PlayerWindows() {
    struct Find {
        std::vector<DWORD> pids;
        std::vector<HWND> found;
    } find{zyv::FindProcessesByName(kPlayerProgram), {}};
    if (find.pids.empty()) return {};
    EnumWindows(
        [](HWND h, LPARAM l) -> BOOL {
            auto* f = reinterpret_cast<Find*>(l);
            const DWORD pid = zyv::WindowProcessId(h);
            for (DWORD p : f->pids)
                if (p == pid) f->found.push_back(h);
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

// Asks the client to start the player; false when there is no player's
// program to start or the client's window cannot be told.
bool AskClientToStartPlayer() {
    if (GetFileAttributes((OwnFolder() + kPlayerProgram).c_str()) == INVALID_FILE_ATTRIBUTES) return false;
    const HWND client = HwndFromValue(static_cast<uint32_t>(std::strtoul(g_client.c_str(), nullptr, 10)));
    return client && ::IsWindow(client) && ::PostMessage(client, WM_COMMAND, kClientPlaybackCommand, 0);
}

// Hands the pending request to the player's frame; false while no window of
// the player takes it (none yet, or the player still starting).
bool Deliver(HWND self) {
    for (HWND w : PlayerWindows()) {
        COPYDATASTRUCT cds{kInstantPlayRequest, static_cast<DWORD>(g_pending.size()), g_pending.data()};
        if (::SendMessage(w, WM_COPYDATA, static_cast<WPARAM>(HwndToValue(self)), reinterpret_cast<LPARAM>(&cds))) {
            Log("played");
            g_pending.clear();
            return true;
        }
    }
    return false;
}

void HandOver(HWND self) {
    KillTimer(self, kWaitTimer);
    if (g_pending.empty() || Deliver(self)) return;
    if (PlayerWindows().empty()) {
        if (!AskClientToStartPlayer()) {
            Log("no player");
            g_pending.clear();
            return;
        }
        Log("player asked for");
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
    Log(PlayerWindows().empty() ? "no player" : "refused by the player");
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
