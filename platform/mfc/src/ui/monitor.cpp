// Screen metrics, monitors and the tray icon over the toolkit's screens.
#include <QtGui/QGuiApplication>
#include <QtGui/QIcon>
#include <QtGui/QScreen>
#include <QtWidgets/QStyle>
#include <QtWidgets/QSystemTrayIcon>

#include <algorithm>
#include <cstring>
#include <map>

#include "mfc/monitor.h"
#include "ui/ui.h"

namespace zyv::ui {
// Answers Win32 questions about screens and manages notification-area icons on top of Qt's screen
// list and QSystemTrayIcon. Screen data is not cached: each query rebuilds the list through
// Screens(), primary first, and a monitor handle is just a position in that list plus one, so a
// handle kept across a screen change may come to mean another screen or none. Rectangles go
// through R(), which gives them exclusive right and bottom edges. Tray icons live in one map,
// shared by Shell_NotifyIcon and the click handler and keyed by window and icon id.
QPixmap PixmapOf(const void* h);
}

namespace {

QList<QScreen*> Screens() {
    if (!zyv::ui::EnsureApp()) return {};
    QList<QScreen*> list = QGuiApplication::screens();
    // The primary screen first, the others in the toolkit's order.
    QScreen* primary = QGuiApplication::primaryScreen();
    // Above 0 skips both cases with nothing to move: -1 for a screen not in the list and 0 for one
    // already in front.
    if (primary && list.indexOf(primary) > 0) {
        list.removeAll(primary);
        list.prepend(primary);
    }
    return list;
}

// Right and bottom are built from the size because QRect::right() is the last pixel inside: a
// screen 1920 wide at 0 must give 1920, not 1919.
RECT R(const QRect& g) { return RECT{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()}; }

// The added one keeps the first screen's handle from being null; a null handle turns back into
// index -1, which GetMonitorInfo rejects.
HMONITOR Handle(int index) { return reinterpret_cast<HMONITOR>(static_cast<uintptr_t>(index + 1)); }
int Index(HMONITOR h) { return static_cast<int>(reinterpret_cast<uintptr_t>(h)) - 1; }

long Overlap(const RECT& a, const RECT& b) {
    long w = std::min(a.right, b.right) - std::max(a.left, b.left);
    long h = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
    // Both extents must be positive, since two negative gaps would multiply into a positive area.
    // Rectangles that merely touch give 0.
    return w > 0 && h > 0 ? w * h : 0;
}

long DistanceSq(const RECT& r, const RECT& to) {
    // From the centre of r to the nearest point of to.
    long cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    // The nearest column is right - 1 because right is exclusive: with a screen from 0 to 1920 and
    // cx = 2000, dx is 2000 - 1919 = 81.
    long dx = cx < to.left ? to.left - cx : cx >= to.right ? cx - (to.right - 1) : 0;
    long dy = cy < to.top ? to.top - cy : cy >= to.bottom ? cy - (to.bottom - 1) : 0;
    return dx * dx + dy * dy;
}

// Tries three rules in order: the largest overlap, then the screen holding the top-left corner,
// then whatever flags asks for. No screens at all gives null, whatever the flags.
HMONITOR FromRect(const RECT& r, DWORD flags) {
    QList<QScreen*> s = Screens();
    if (s.isEmpty()) return nullptr;
    int best = -1;
    long bestArea = 0;
    for (int i = 0; i < s.size(); ++i) {
        long a = Overlap(r, R(s[i]->geometry()));
        // The strict comparison keeps the earlier screen on a tie, so the primary wins when a
        // window is split evenly.
        if (a > bestArea) {
            bestArea = a;
            best = i;
        }
    }
    if (best >= 0) return Handle(best);
    // A point or an empty rectangle inside a screen.
    for (int i = 0; i < s.size(); ++i) {
        RECT g = R(s[i]->geometry());
        if (r.left >= g.left && r.left < g.right && r.top >= g.top && r.top < g.bottom) return Handle(i);
    }
    if (flags == MONITOR_DEFAULTTOPRIMARY) return Handle(0);
    if (flags == MONITOR_DEFAULTTONEAREST) {
        int near = 0;
        long nd = DistanceSq(r, R(s[0]->geometry()));
        for (int i = 1; i < s.size(); ++i) {
            long d = DistanceSq(r, R(s[i]->geometry()));
            if (d < nd) {
                nd = d;
                near = i;
            }
        }
        return Handle(near);
    }
    return nullptr;
}

// The bounding box of all screens. Its left or top is negative when a screen lies left of or above
// the origin: screens at -1280..0 and 0..1920 give left -1280 and a width of 3200.
RECT Virtual() {
    QList<QScreen*> s = Screens();
    if (s.isEmpty()) return RECT{0, 0, 0, 0};
    RECT v = R(s[0]->geometry());
    for (QScreen* q : s) {
        RECT g = R(q->geometry());
        v.left = std::min(v.left, g.left);
        v.top = std::min(v.top, g.top);
        v.right = std::max(v.right, g.right);
        v.bottom = std::max(v.bottom, g.bottom);
    }
    return v;
}

}  // namespace

int GetSystemMetrics(int n) {
    QList<QScreen*> s = Screens();
    RECT p = s.isEmpty() ? RECT{0, 0, 0, 0} : R(s[0]->geometry());
    RECT work = s.isEmpty() ? p : R(s[0]->availableGeometry());
    RECT v = Virtual();
    QStyle* st = zyv::ui::EnsureApp() ? QApplication::style() : nullptr;
    // The fallback serves only when there is no application object and so no style to ask.
    auto pm = [&](QStyle::PixelMetric m, int fallback) { return st ? st->pixelMetric(m) : fallback; };
    switch (n) {
    case SM_CXSCREEN: return p.right - p.left;
    case SM_CYSCREEN: return p.bottom - p.top;
    case SM_CXVIRTUALSCREEN: return v.right - v.left;
    case SM_CYVIRTUALSCREEN: return v.bottom - v.top;
    case SM_XVIRTUALSCREEN: return v.left;
    case SM_YVIRTUALSCREEN: return v.top;
    case SM_CMONITORS: return static_cast<int>(s.size());
    case SM_SAMEDISPLAYFORMAT: {
        for (QScreen* q : s)
            if (q->depth() != s[0]->depth()) return 0;
        return 1;
    }
    case SM_CXMAXIMIZED: return work.right - work.left;
    case SM_CYMAXIMIZED: return work.bottom - work.top;
    case SM_CXFULLSCREEN: return work.right - work.left;
    case SM_CYFULLSCREEN: return work.bottom - work.top - pm(QStyle::PM_TitleBarHeight, 19);
    case SM_CXVSCROLL:
    case SM_CYHSCROLL: return pm(QStyle::PM_ScrollBarExtent, 16);
    case SM_CYCAPTION: return pm(QStyle::PM_TitleBarHeight, 19);
    case SM_CYMENU: return 19;
    case SM_CXBORDER:
    case SM_CYBORDER: return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME: return 3;
    case SM_CXFRAME:
    case SM_CYFRAME: return 4;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR: return 32;
    case SM_CXSMICON:
    case SM_CYSMICON: return 16;
    default: return 0;
    }
}

BOOL EnumDisplayMonitors(HDC hdc, LPCRECT clip, MONITORENUMPROC proc, LPARAM data) {
    // Only enumeration without a device context is supported; with one, the call fails before the
    // callback runs.
    if (!proc || hdc) return FALSE;
    QList<QScreen*> s = Screens();
    for (int i = 0; i < s.size(); ++i) {
        RECT g = R(s[i]->geometry());
        RECT r = g;
        if (clip) {
            // Screens outside the clip are not reported, and a clip without area reports none.
            if (!Overlap(g, *clip)) continue;
            r = RECT{std::max(g.left, clip->left), std::max(g.top, clip->top), std::min(g.right, clip->right),
                     std::min(g.bottom, clip->bottom)};
        }
        // The rectangle is local to this pass, so a callback that needs it later must copy it.
        if (!proc(Handle(i), nullptr, &r, data)) break;
    }
    return TRUE;
}

HMONITOR MonitorFromRect(LPCRECT r, DWORD flags) { return r ? FromRect(*r, flags) : nullptr; }
// A point has no area, so FromRect's overlap test cannot match and the containment test decides.
HMONITOR MonitorFromPoint(POINT pt, DWORD flags) { return FromRect(RECT{pt.x, pt.y, pt.x, pt.y}, flags); }
HMONITOR MonitorFromWindow(HWND h, DWORD flags) {
    RECT r{};
    // A window that is gone has no position: the lookup then starts from an empty rectangle at the
    // origin and ends at the primary screen if no screen contains that point.
    if (!::IsWindow(h) || !::GetWindowRect(h, &r))
        return flags == MONITOR_DEFAULTTONULL ? nullptr : FromRect(RECT{0, 0, 0, 0}, MONITOR_DEFAULTTOPRIMARY);
    return FromRect(r, flags);
}

BOOL GetMonitorInfo(HMONITOR h, LPMONITORINFO mi) {
    // The caller must set cbSize first, as it alone tells which of the two structures mi points
    // to.
    if (!mi || (mi->cbSize != sizeof(MONITORINFO) && mi->cbSize != sizeof(MONITORINFOEX))) return FALSE;
    QList<QScreen*> s = Screens();
    int i = Index(h);
    if (i < 0 || i >= s.size()) return FALSE;
    mi->rcMonitor = R(s[i]->geometry());
    mi->rcWork = R(s[i]->availableGeometry());
    mi->dwFlags = i == 0 ? MONITORINFOF_PRIMARY : 0;
    // szDevice exists only in the larger structure; writing it into the smaller one would run past
    // its end.
    if (mi->cbSize == sizeof(MONITORINFOEX)) {
        auto* ex = static_cast<MONITORINFOEX*>(mi);
        std::snprintf(ex->szDevice, sizeof ex->szDevice, "\\\\.\\DISPLAY%d", i + 1);
    }
    return TRUE;
}

BOOL SystemParametersInfo(UINT action, UINT, void* pv, UINT) {
    if (action != SPI_GETWORKAREA || !pv) return FALSE;
    QList<QScreen*> s = Screens();
    if (s.isEmpty()) return FALSE;
    *static_cast<RECT*>(pv) = R(s[0]->availableGeometry());
    return TRUE;
}

// ---- the tray icon ------------------------------------------------------------------

namespace {
// Copies share the icon pointer; the object belongs to the map entry and is deleted by NIM_DELETE.
// A callback of 0 means clicks are not reported.
struct Tray {
    QSystemTrayIcon* icon;
    UINT callback;
};
// The map is allocated once and never destroyed, so it stays usable while other statics are torn
// down at exit.
std::map<std::pair<uint32_t, UINT>, Tray>& Icons() {
    static auto* m = new std::map<std::pair<uint32_t, UINT>, Tray>;
    return *m;
}
// Touches only what uFlags names, so a NIM_MODIFY with just NIF_TIP keeps the icon and callback.
// strnlen bounds each text to its array in case no terminator fits.
void Apply(Tray& t, const NOTIFYICONDATA* d) {
    if (d->uFlags & NIF_MESSAGE) t.callback = d->uCallbackMessage;
    if ((d->uFlags & NIF_ICON) && d->hIcon) t.icon->setIcon(QIcon(zyv::ui::PixmapOf(d->hIcon)));
    if (d->uFlags & NIF_TIP)
        t.icon->setToolTip(zyv::ui::Q(std::string(d->szTip, strnlen(d->szTip, sizeof d->szTip)).c_str()));
    if ((d->uFlags & NIF_INFO) && d->szInfo[0])
        t.icon->showMessage(
            zyv::ui::Q(std::string(d->szInfoTitle, strnlen(d->szInfoTitle, sizeof d->szInfoTitle)).c_str()),
            zyv::ui::Q(std::string(d->szInfo, strnlen(d->szInfo, sizeof d->szInfo)).c_str()),
            QSystemTrayIcon::Information, static_cast<int>(d->uTimeout ? d->uTimeout : 10000));
}
}  // namespace

bool zyv::TrayAvailable() { return zyv::ui::OnUiThread() && QSystemTrayIcon::isSystemTrayAvailable(); }

BOOL Shell_NotifyIcon(DWORD message, PNOTIFYICONDATA d) {
    if (!d || !zyv::ui::OnUiThread()) return FALSE;
    auto key = std::make_pair(HwndToValue(d->hWnd), d->uID);
    auto it = Icons().find(key);
    switch (message) {
    case NIM_ADD: {
        // A second add under the same window and id is refused rather than replacing the icon.
        if (it != Icons().end() || !::IsWindow(d->hWnd) || !zyv::TrayAvailable()) return FALSE;
        Tray t{new QSystemTrayIcon, 0};
        HWND owner = d->hWnd;
        UINT id = d->uID;
        QObject::connect(t.icon, &QSystemTrayIcon::activated, t.icon,
                         [owner, id, key](QSystemTrayIcon::ActivationReason r) {
                             // Looked up at each click rather than captured, so a callback number
                             // changed by NIM_MODIFY takes effect at once.
                             auto f = Icons().find(key);
                             if (f == Icons().end() || !f->second.callback) return;
                             // Activations other than Context and DoubleClick count as a left
                             // click. The message is posted, so the window's handler runs after
                             // this signal has returned and may delete the icon.
                             UINT mouse = r == QSystemTrayIcon::Context       ? WM_RBUTTONUP
                                          : r == QSystemTrayIcon::DoubleClick ? WM_LBUTTONDBLCLK
                                                                              : WM_LBUTTONUP;
                             ::PostMessage(owner, f->second.callback, id, mouse);
                         });
        Apply(t, d);
        t.icon->show();
        Icons()[key] = t;
        return TRUE;
    }
    case NIM_MODIFY:
        if (it == Icons().end()) return FALSE;
        Apply(it->second, d);
        return TRUE;
    case NIM_DELETE:
        if (it == Icons().end()) return FALSE;
        // The map holds a plain pointer, so erasing the entry alone would leak the icon. Deleting
        // it also drops its click connection.
        delete it->second.icon;
        Icons().erase(it);
        return TRUE;
    default: return FALSE;
    }
}
