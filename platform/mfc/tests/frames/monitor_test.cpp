// Screen metrics and monitors on two screens given to the offscreen
// platform, and the tray icon where the desktop has no tray.
#include "../ui/ui_fixture.h"
#include <zyvtest/TwoScreens.h>

#include <mfc/monitor.h>

#include <cstdio>
#include <string>

namespace {

// Two screens side by side, set before the toolkit starts (the first test's
// set-up): 1280 x 1024 primary, 1024 x 768 to its right.
const bool g_screens = zyvtest::UseTwoOffscreenScreens();

class MonitorTest : public uitest::UiTest {};

BOOL CALLBACK Collect(HMONITOR m, HDC, LPRECT r, LPARAM data) {
    auto* v = reinterpret_cast<std::vector<std::pair<HMONITOR, CRect>>*>(data);
    v->push_back({m, CRect(*r)});
    return v->size() < 8;
}
BOOL CALLBACK First(HMONITOR m, HDC, LPRECT, LPARAM data) {
    *reinterpret_cast<int*>(data) += 1;
    return FALSE;
}

TEST_F(MonitorTest, MetricsCoverBothScreens) {
    ASSERT_TRUE(g_screens);
    EXPECT_EQ(GetSystemMetrics(SM_CMONITORS), 2);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1280);  // the primary one
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 1024);
    EXPECT_EQ(GetSystemMetrics(SM_XVIRTUALSCREEN), 0);
    EXPECT_EQ(GetSystemMetrics(SM_CXVIRTUALSCREEN), 2304);
    EXPECT_EQ(GetSystemMetrics(SM_CYVIRTUALSCREEN), 1024);

    std::vector<std::pair<HMONITOR, CRect>> all;
    ASSERT_TRUE(EnumDisplayMonitors(nullptr, nullptr, &Collect, reinterpret_cast<LPARAM>(&all)));
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].second, CRect(0, 0, 1280, 1024));
    EXPECT_EQ(all[1].second, CRect(1280, 0, 2304, 768));
    // Clipped to a rectangle: only the screens it meets, cut to it.
    std::vector<std::pair<HMONITOR, CRect>> clipped;
    CRect clip(1300, 100, 1400, 200);
    EnumDisplayMonitors(nullptr, &clip, &Collect, reinterpret_cast<LPARAM>(&clipped));
    ASSERT_EQ(clipped.size(), 1u);
    EXPECT_EQ(clipped[0].first, all[1].first);
    EXPECT_EQ(clipped[0].second, clip);
    int calls = 0;
    EnumDisplayMonitors(nullptr, nullptr, &First, reinterpret_cast<LPARAM>(&calls));
    EXPECT_EQ(calls, 1);  // stopped when the procedure said so

    struct Case {
        POINT pt;
        DWORD flags;
        int monitor;
    };  // -1: none
    const Case cases[] = {
        {{10, 10}, MONITOR_DEFAULTTONULL, 0},
        {{1300, 10}, MONITOR_DEFAULTTONULL, 1},
        {{1300, 900}, MONITOR_DEFAULTTONULL, -1},  // below the smaller screen
        {{1300, 900}, MONITOR_DEFAULTTOPRIMARY, 0},
        {{1300, 900}, MONITOR_DEFAULTTONEAREST, 0},  // 21 pixels from the first, 133 from the second
        {{2000, 900}, MONITOR_DEFAULTTONEAREST, 1},
        {{-50, 500}, MONITOR_DEFAULTTONEAREST, 0},
    };
    for (const Case& c : cases) {
        HMONITOR m = MonitorFromPoint(c.pt, c.flags);
        if (c.monitor < 0) {
            EXPECT_EQ(m, nullptr) << c.pt.x << "," << c.pt.y;
        } else EXPECT_EQ(m, all[static_cast<size_t>(c.monitor)].first) << c.pt.x << "," << c.pt.y;
    }

    MONITORINFOEX info{};
    info.cbSize = sizeof info;
    ASSERT_TRUE(GetMonitorInfo(all[1].first, &info));
    EXPECT_EQ(CRect(info.rcMonitor), CRect(1280, 0, 2304, 768));
    EXPECT_EQ(info.dwFlags & MONITORINFOF_PRIMARY, 0u);
    EXPECT_STREQ(info.szDevice, "\\\\.\\DISPLAY2");
    MONITORINFO small{};
    small.cbSize = sizeof small;
    ASSERT_TRUE(GetMonitorInfo(all[0].first, &small));
    EXPECT_EQ(small.dwFlags & MONITORINFOF_PRIMARY, static_cast<DWORD>(MONITORINFOF_PRIMARY));
    small.cbSize = 7;
    EXPECT_FALSE(GetMonitorInfo(all[0].first, &small));
    small.cbSize = sizeof small;
    EXPECT_FALSE(GetMonitorInfo(reinterpret_cast<HMONITOR>(static_cast<uintptr_t>(9)), &small));
}

TEST_F(MonitorTest, WindowIsOnTheScreenHoldingMostOfIt) {
    CWnd w;
    ASSERT_TRUE(w.CreateEx(0, nullptr, "Второй экран", WS_POPUP, CRect(1200, 100, 1600, 400), nullptr, 0));
    w.ShowWindow(SW_SHOWNA);
    HMONITOR second = MonitorFromPoint(POINT{1300, 10}, MONITOR_DEFAULTTONULL);
    EXPECT_EQ(MonitorFromWindow(w.m_hWnd, MONITOR_DEFAULTTONULL), second);  // 320 of its 400 pixels
    w.MoveWindow(100, 100, 400, 300);
    EXPECT_EQ(MonitorFromWindow(w.m_hWnd, MONITOR_DEFAULTTONULL), MonitorFromPoint(POINT{0, 0}, 0));
    w.DestroyWindow();
    EXPECT_EQ(MonitorFromWindow(HWND(), MONITOR_DEFAULTTONULL), nullptr);
}

TEST_F(MonitorTest, NoTrayNoIcon) {
    CWnd w;
    ASSERT_TRUE(w.CreateEx(0, nullptr, "Окно", WS_OVERLAPPEDWINDOW, CRect(0, 0, 100, 100), nullptr, 0));
    EXPECT_FALSE(zyv::TrayAvailable());  // the offscreen desktop has none
    NOTIFYICONDATA d{};
    d.cbSize = sizeof d;
    d.hWnd = w.m_hWnd;
    d.uID = 1;
    d.uFlags = NIF_MESSAGE | NIF_TIP;
    d.uCallbackMessage = WM_USER + 5;
    std::snprintf(d.szTip, sizeof d.szTip, "Станция");
    EXPECT_FALSE(Shell_NotifyIcon(NIM_ADD, &d));  // the caller must keep its window shown
    EXPECT_FALSE(Shell_NotifyIcon(NIM_MODIFY, &d));
    EXPECT_FALSE(Shell_NotifyIcon(NIM_DELETE, &d));
    w.DestroyWindow();
}

}  // namespace
