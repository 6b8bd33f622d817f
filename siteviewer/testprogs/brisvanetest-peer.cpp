// A process that is not the map viewer's client, for the start-up tests:
//   brisvanetest-peer owner <file>           owns a window, writes its handle to file, lives until closed
//   brisvanetest-peer copydata <window> <code> <size>   sends a zero record of that size from a window of its own
//   brisvanetest-peer send <window> <message> <lParam>   sends a message
#include <win/message.h>
#include <win/window.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {
LRESULT CALLBACK Proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_CLOSE) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProc(h, m, w, l);
}
HWND OwnWindow() {
    WNDCLASS wc{};
    wc.lpfnWndProc = Proc;
    wc.lpszClassName = "BrisvaneTestPeer";
    RegisterClass(&wc);
    return CreateWindowEx(0, "BrisvaneTestPeer", "peer", WS_OVERLAPPED, 0, 0, 100, 100, HWND(), nullptr, nullptr,
                          nullptr);
}
}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "owner") == 0) {
        HWND own = OwnWindow();
        std::ofstream(argv[2]) << HwndToValue(own) << "\n";
        MSG msg;
        while (GetMessage(&msg, HWND(), 0, 0) > 0) DispatchMessage(&msg);
        return 0;
    }
    if (argc == 5 && std::strcmp(argv[1], "copydata") == 0) {
        HWND own = OwnWindow();
        HWND target = HwndFromValue(static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10)));
        std::vector<char> data(std::strtoul(argv[4], nullptr, 10) + 1, 0);
        COPYDATASTRUCT cds{static_cast<ULONG_PTR>(std::strtoul(argv[3], nullptr, 10)),
                           static_cast<DWORD>(data.size() - 1), data.data()};
        SendMessage(target, WM_COPYDATA, static_cast<WPARAM>(HwndToValue(own)), reinterpret_cast<LPARAM>(&cds));
        return 0;
    }
    if (argc == 5 && std::strcmp(argv[1], "send") == 0) {
        HWND target = HwndFromValue(static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10)));
        SendMessage(target, static_cast<UINT>(std::strtoul(argv[3], nullptr, 0)), 0,
                    static_cast<LPARAM>(std::strtoull(argv[4], nullptr, 0)));
        return 0;
    }
    return 2;
}
