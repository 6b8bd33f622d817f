// Quellin, the instant player: started by the client as
//   Quellin <user id> <client window>
// Its one top-level window, "Zyvora Instant Player", answers:
//   WM_COPYDATA 32873 (8148 bytes)  an instant-play request: accepted (1)
//   0x806F                          options changed: accepted
//   0x806A                          the client is closing: the program ends
// Every message it takes is appended to <runtime root>/Quellin.log as one line
// ("request <bytes>", "options <lParam>", "closing"), so the client's tests see
// what arrived.
#include <win/message.h>
#include <win/roots.h>
#include <win/window.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr UINT kClientClosing = 0x806A;
constexpr UINT kOptionsChanged = 0x806F;
constexpr ULONG_PTR kInstantPlayRequest = 32873;
constexpr DWORD kRequestSize = 8148;
const char kTitle[] = "Zyvora Instant Player";

void Log(const std::string& line) {
    std::string path = zyv::RuntimeRoot() + "/Quellin.log";
    if (FILE* f = std::fopen(path.c_str(), "a")) {
        std::fprintf(f, "%s\n", line.c_str());
        std::fclose(f);
    }
}

LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_COPYDATA: {
        auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        if (!cds || cds->dwData != kInstantPlayRequest || cds->cbData != kRequestSize) return 0;
        Log("request " + std::to_string(cds->cbData));
        return 1;
    }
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
