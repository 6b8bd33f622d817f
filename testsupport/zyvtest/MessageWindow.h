// A message-only window of the test's thread that hands every message to a
// handler, for tests that receive what another thread or program sends or
// posts (WM_COPYDATA records, closing messages). Messages the handler does
// not take (it returns false) get the default handling.
#pragma once

#include <win/window.h>

#include <functional>
#include <map>

namespace zyvtest {

class MessageWindow {
public:
    using Handler = std::function<bool(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result)>;

    explicit MessageWindow(Handler handler) : handler_(std::move(handler)) {
        static bool registered = false;
        if (!registered) {
            WNDCLASS wc{};
            wc.lpfnWndProc = &MessageWindow::Proc;
            wc.lpszClassName = "ZyvTestMessageWindow";
            RegisterClass(&wc);
            registered = true;
        }
        hwnd_ = CreateWindowEx(0, "ZyvTestMessageWindow", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
        Windows()[HwndToValue(hwnd_)] = this;
    }
    ~MessageWindow() {
        Windows().erase(HwndToValue(hwnd_));
        DestroyWindow(hwnd_);
    }
    MessageWindow(const MessageWindow&) = delete;
    MessageWindow& operator=(const MessageWindow&) = delete;
    HWND hwnd() const { return hwnd_; }

private:
    static std::map<uint32_t, MessageWindow*>& Windows() {
        static std::map<uint32_t, MessageWindow*> m;
        return m;
    }
    static LRESULT CALLBACK Proc(HWND h, UINT msg, WPARAM w, LPARAM l) {
        auto it = Windows().find(HwndToValue(h));
        LRESULT r = 0;
        if (it != Windows().end() && it->second->handler_ && it->second->handler_(msg, w, l, &r)) return r;
        return DefWindowProc(h, msg, w, l);
    }
    Handler handler_;
    HWND hwnd_{};
};

}  // namespace zyvtest
