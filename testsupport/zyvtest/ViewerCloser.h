// The instant viewer runs modally: a test that opens it keeps one of these
// for the call, whose timer on the test's thread closes the viewer window as
// soon as it is up and keeps the window's title.
#pragma once

#include <instantviewer/InstantViewer.h>

#include <win/message.h>
#include <win/window.h>

#include <string>

namespace zyvtest {

class ViewerCloser {
public:
    ViewerCloser() {
        Title().clear();
        m_timer = SetTimer(HWND{}, 0, 20, &Tick);
    }
    ~ViewerCloser() { KillTimer(HWND{}, m_timer); }
    ViewerCloser(const ViewerCloser&) = delete;
    ViewerCloser& operator=(const ViewerCloser&) = delete;
    // The title of the viewer window closed (empty while none was up).
    static const std::string& ClosedTitle() { return Title(); }

private:
    static std::string& Title() {
        static std::string title;
        return title;
    }
    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
        HWND h = CRunInstantViewer::LastWindow();
        if (!IsWindow(h)) return;
        char text[256] = {};
        GetWindowText(h, text, sizeof text);
        Title() = text;
        PostMessage(h, WM_CLOSE, 0, 0);
    }
    UINT_PTR m_timer = 0;
};

}  // namespace zyvtest
