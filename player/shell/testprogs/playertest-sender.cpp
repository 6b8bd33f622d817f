// A process that is not the player's client: sends or posts one message to a
// window and ends.
//   playertest-sender <window> <message> <wParam> <send|post> [lParam]
#include <win/message.h>
#include <win/window.h>

#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    if (argc != 5 && argc != 6) return 2;
    HWND target = HwndFromValue(static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 10)));
    const UINT message = static_cast<UINT>(std::strtoul(argv[2], nullptr, 0));
    const WPARAM wParam = static_cast<WPARAM>(std::strtoul(argv[3], nullptr, 0));
    const LPARAM lParam = argc == 6 ? static_cast<LPARAM>(std::strtoull(argv[5], nullptr, 0)) : 0;
    if (std::strcmp(argv[4], "post") == 0) return PostMessage(target, message, wParam, lParam) ? 0 : 1;
    SendMessage(target, message, wParam, lParam);
    return 0;
}
