// The tool tip window: a list of tools and the toolkit's tool tip to show the
// current one. The window itself is never shown. Also the tool tips of
// windows that turned them on (CWnd::EnableToolTips): the thread's one tool
// tip window follows the tool their hit test names under the mouse.
#include <QtCore/QTimer>
#include <QtGui/QCursor>
#include <QtWidgets/QToolTip>
#include <QtWidgets/QWidget>

#include <cstring>
#include <unordered_map>
#include <vector>

#include "mfc/tooltipctrl.h"
#include "ui/commctl_p.h"

namespace zyv::ui::cc {
namespace {

struct Tool {
    UINT flags;
    HWND hwnd;
    UINT_PTR id;
    RECT rect;
    std::string text;
    bool callback;
    LPARAM param;
};

class Tips : public QObject {
public:
    Tips(HWND h, QWidget*) : m_h(h) {
        timer.setSingleShot(true);
        connect(&timer, &QTimer::timeout, this, [this] { Show(); });
    }
    HWND m_h;
    std::vector<Tool> tools;
    int current = -1;
    bool active = true;
    bool dead = false;
    int initial = 500, autopop = 5000;
    int maxWidth = -1;
    QTimer timer;

    int Find(HWND hwnd, UINT_PTR id) const {
        for (size_t i = 0; i < tools.size(); ++i)
            if (tools[i].hwnd == hwnd && tools[i].id == id) return static_cast<int>(i);
        return -1;
    }
    int FindInfo(const TOOLINFO* ti) const { return ti ? Find(ti->hwnd, ti->uId) : -1; }
    // The window the tool lives on (for TTF_IDISHWND the id is that window).
    static HWND On(const Tool& t) {
        return (t.flags & TTF_IDISHWND) ? HwndFromValue(static_cast<uint32_t>(t.id)) : t.hwnd;
    }

    std::string Text(int i) {
        Tool& t = tools[static_cast<size_t>(i)];
        if (!t.callback) return t.text;
        NMTTDISPINFO di{};
        di.hdr.hwndFrom = m_h;
        di.hdr.idFrom = t.id;
        di.hdr.code = TTN_NEEDTEXT;
        di.uFlags = t.flags;
        di.lParam = t.param;
        di.lpszText = di.szText;
        // Asked of the window the tool names (for a whole-window tool, its parent).
        ::SendMessage(t.hwnd, WM_NOTIFY, static_cast<WPARAM>(t.id), reinterpret_cast<LPARAM>(&di));
        const char* s = di.lpszText;
        if (!s || s == LPSTR_TEXTCALLBACK) return {};
        if (IS_INTRESOURCE(s)) {
            CString r;
            return r.LoadString(static_cast<UINT>(reinterpret_cast<ULONG_PTR>(s))) ? std::string(r) : std::string();
        }
        if (s == di.szText) return std::string(di.szText, strnlen(di.szText, sizeof di.szText));
        return s;
    }
    void Show() {
        if (dead || !active || current < 0 || current >= static_cast<int>(tools.size())) return;
        std::string t = Text(current);
        if (dead || current < 0 || current >= static_cast<int>(tools.size())) return;
        if (t.empty()) return;
        QString q = QString::fromUtf8(t.c_str());
        q.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        QToolTip::showText(QCursor::pos(), q, WidgetOf(On(tools[static_cast<size_t>(current)])), QRect(), autopop);
        NMHDR nm{m_h, tools[static_cast<size_t>(current)].id, TTN_SHOW};
        ::SendMessage(tools[static_cast<size_t>(current)].hwnd, WM_NOTIFY, nm.idFrom, reinterpret_cast<LPARAM>(&nm));
    }
    void Hide() {
        timer.stop();
        if (QToolTip::isVisible()) QToolTip::hideText();
    }

    void Relay(const MSG* m) {
        if (!m || !active) return;
        switch (m->message) {
        case WM_MOUSEMOVE: {
            POINT p{(short)LOWORD(m->lParam), (short)HIWORD(m->lParam)};
            int hit = -1;
            for (size_t i = 0; i < tools.size() && hit < 0; ++i) {
                const Tool& t = tools[i];
                if (t.flags & TTF_IDISHWND) {
                    if (On(t) == m->hwnd) hit = static_cast<int>(i);
                } else if (t.hwnd == m->hwnd && p.x >= t.rect.left && p.x < t.rect.right && p.y >= t.rect.top &&
                           p.y < t.rect.bottom) {
                    hit = static_cast<int>(i);
                }
            }
            if (hit != current) {
                Hide();
                current = hit;
                if (hit >= 0) timer.start(initial);
            }
            break;
        }
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_RBUTTONUP:
        case WM_MBUTTONUP: Hide(); break;
        default: break;
        }
    }

    LRESULT Proc(UINT msg, WPARAM wp, LPARAM lp, bool* done) {
        *done = true;
        switch (msg) {
        case TTM_ADDTOOL: {
            auto* ti = reinterpret_cast<const TOOLINFO*>(lp);
            if (!ti || FindInfo(ti) >= 0) return FALSE;
            Tool t{ti->uFlags, ti->hwnd, ti->uId, ti->rect, {}, ti->lpszText == LPSTR_TEXTCALLBACK, ti->lParam};
            if (!t.callback && ti->lpszText) {
                if (IS_INTRESOURCE(ti->lpszText)) {
                    CString r;
                    if (r.LoadString(static_cast<UINT>(reinterpret_cast<ULONG_PTR>(ti->lpszText)))) t.text = r;
                } else {
                    t.text = ti->lpszText;
                }
            }
            tools.push_back(std::move(t));
            return TRUE;
        }
        case TTM_DELTOOL: {
            int i = FindInfo(reinterpret_cast<const TOOLINFO*>(lp));
            if (i < 0) return 0;
            if (i == current) {
                Hide();
                current = -1;
            } else if (i < current) {
                --current;
            }
            tools.erase(tools.begin() + i);
            return 0;
        }
        case TTM_NEWTOOLRECT: {
            auto* ti = reinterpret_cast<const TOOLINFO*>(lp);
            int i = FindInfo(ti);
            if (i >= 0) tools[static_cast<size_t>(i)].rect = ti->rect;
            return 0;
        }
        case TTM_UPDATETIPTEXT: {
            auto* ti = reinterpret_cast<const TOOLINFO*>(lp);
            int i = FindInfo(ti);
            if (i < 0) return 0;
            Tool& t = tools[static_cast<size_t>(i)];
            t.callback = ti->lpszText == LPSTR_TEXTCALLBACK;
            t.text = !t.callback && ti->lpszText && !IS_INTRESOURCE(ti->lpszText) ? ti->lpszText : "";
            if (i == current && QToolTip::isVisible()) Show();
            return 0;
        }
        case TTM_GETTEXT: {
            // lParam: TOOLINFO with lpszText pointing at a buffer of wParam bytes.
            auto* ti = reinterpret_cast<TOOLINFO*>(lp);
            int i = FindInfo(ti);
            if (!ti || !ti->lpszText) return 0;
            int max = wp ? static_cast<int>(wp) : 80;
            if (i < 0) {
                ti->lpszText[0] = 0;
                return 0;
            }
            return CopyOut(Text(i), ti->lpszText, max);
        }
        case TTM_GETTOOLINFO:
        case TTM_GETCURRENTTOOL: {
            auto* ti = reinterpret_cast<TOOLINFO*>(lp);
            int i = msg == TTM_GETCURRENTTOOL ? current : FindInfo(ti);
            if (i < 0 || i >= static_cast<int>(tools.size())) return FALSE;
            if (ti) {
                const Tool& t = tools[static_cast<size_t>(i)];
                ti->uFlags = t.flags;
                ti->hwnd = t.hwnd;
                ti->uId = t.id;
                ti->rect = t.rect;
                ti->lParam = t.param;
            }
            return TRUE;
        }
        case TTM_GETTOOLCOUNT: return static_cast<LRESULT>(tools.size());
        case TTM_ACTIVATE:
            active = wp != 0;
            if (!active) Hide();
            return 0;
        case TTM_SETDELAYTIME: {
            int v = static_cast<int>(lp);
            switch (static_cast<int>(wp)) {
            case TTDT_INITIAL: initial = v < 0 ? 500 : v; break;
            case TTDT_AUTOPOP: autopop = v < 0 ? 5000 : v; break;
            case TTDT_AUTOMATIC:
                initial = v < 0 ? 500 : v;
                autopop = v < 0 ? 5000 : v * 10;
                break;
            default: break;
            }
            return 0;
        }
        case TTM_SETMAXTIPWIDTH: {
            int old = maxWidth;
            maxWidth = static_cast<int>(lp);
            return old;
        }
        case TTM_RELAYEVENT: Relay(reinterpret_cast<const MSG*>(lp)); return 0;
        case TTM_POP: Hide(); return 0;
        case TTM_POPUP:
            timer.stop();
            Show();
            return 0;
        default: *done = false; return 0;
        }
    }
};

std::unordered_map<uint32_t, Tips*> g_tips;

}  // namespace

LRESULT CALLBACK ToolTipProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    Reached(h, msg);
    auto it = g_tips.find(HwndToValue(h));
    Tips* t = it == g_tips.end() ? nullptr : it->second;
    if (t && msg >= TTM_ACTIVATE && msg <= TTM_POPUP + 10) {
        bool done = false;
        LRESULT r = t->Proc(msg, wp, lp, &done);
        if (done) return r;
    }
    if (msg == WM_SHOWWINDOW) return 0;  // the tip is the toolkit's; this window stays hidden
    if (msg == WM_NCDESTROY && t) {
        t->dead = true;
        t->Hide();
        g_tips.erase(HwndToValue(h));
        delete t;
    }
    LRESULT r = ClassProc(h, msg, wp, lp);
    if (msg == WM_NCCREATE && r && !g_tips.count(HwndToValue(h))) g_tips[HwndToValue(h)] = new Tips(h, WidgetOf(h));
    return r;
}

}  // namespace zyv::ui::cc

// ---- CToolTipCtrl --------------------------------------------------------------------
IMPLEMENT_DYNAMIC(CToolTipCtrl, CWnd)

BOOL CToolTipCtrl::Create(CWnd* pParentWnd, DWORD dwStyle) {
    return CWnd::CreateEx(0, TOOLTIPS_CLASS, "", WS_POPUP | dwStyle, 0, 0, 0, 0,
                          pParentWnd ? pParentWnd->GetSafeHwnd() : HWND(), HMENU(nullptr));
}
namespace {
TOOLINFO Info(CWnd* pWnd, UINT_PTR nIDTool) {
    TOOLINFO ti{};
    ti.cbSize = sizeof ti;
    ti.hwnd = pWnd ? pWnd->GetSafeHwnd() : HWND();
    ti.uId = nIDTool;
    if (nIDTool == 0 && pWnd) {
        // A whole window as the tool: the id is the window.
        ti.uFlags = TTF_IDISHWND;
        ti.hwnd = ::GetParent(pWnd->GetSafeHwnd()) ? ::GetParent(pWnd->GetSafeHwnd()) : pWnd->GetSafeHwnd();
        ti.uId = HwndToValue(pWnd->GetSafeHwnd());
    }
    return ti;
}
}  // namespace
BOOL CToolTipCtrl::AddTool(CWnd* pWnd, LPCTSTR lpszText, LPCRECT lpRectTool, UINT_PTR nIDTool) {
    if (!pWnd || (lpRectTool && nIDTool == 0)) return FALSE;
    TOOLINFO ti = Info(pWnd, nIDTool);
    if (lpRectTool) ti.rect = *lpRectTool;
    ti.lpszText = const_cast<LPSTR>(lpszText);
    return (BOOL)SendMessage(TTM_ADDTOOL, 0, (LPARAM)&ti);
}
BOOL CToolTipCtrl::AddTool(CWnd* pWnd, UINT nIDText, LPCRECT lpRectTool, UINT_PTR nIDTool) {
    return AddTool(pWnd, MAKEINTRESOURCE(nIDText), lpRectTool, nIDTool);
}
void CToolTipCtrl::DelTool(CWnd* pWnd, UINT_PTR nIDTool) {
    TOOLINFO ti = Info(pWnd, nIDTool);
    SendMessage(TTM_DELTOOL, 0, (LPARAM)&ti);
}
void CToolTipCtrl::UpdateTipText(LPCTSTR lpszText, CWnd* pWnd, UINT_PTR nIDTool) {
    TOOLINFO ti = Info(pWnd, nIDTool);
    ti.lpszText = const_cast<LPSTR>(lpszText);
    SendMessage(TTM_UPDATETIPTEXT, 0, (LPARAM)&ti);
}
void CToolTipCtrl::GetText(CString& str, CWnd* pWnd, UINT_PTR nIDTool) const {
    TOOLINFO ti = Info(pWnd, nIDTool);
    char buf[1024];
    buf[0] = 0;
    ti.lpszText = buf;
    SendMessage(TTM_GETTEXT, sizeof buf, (LPARAM)&ti);
    str = buf;
}
void CToolTipCtrl::SetToolRect(CWnd* pWnd, UINT_PTR nIDTool, LPCRECT lpRect) {
    if (!lpRect) return;
    TOOLINFO ti = Info(pWnd, nIDTool);
    ti.rect = *lpRect;
    SendMessage(TTM_NEWTOOLRECT, 0, (LPARAM)&ti);
}

// ---- tool tips of windows that turned them on -----------------------------------------
struct CWndAccess {
    static bool ToolTips(const CWnd* w) { return w->m_bToolTips; }
    static void SetToolTips(CWnd* w, bool on) { w->m_bToolTips = on; }
};

BOOL CWnd::EnableToolTips(BOOL bEnable) {
    CWndAccess::SetToolTips(this, bEnable != FALSE);
    // The toolkit hands a move without a pressed button only to widgets that
    // track the mouse: the window and the controls it holds now track it, so
    // that the moves over its controls reach the hit test.
    if (bEnable)
        if (QWidget* w = zyv::ui::WidgetOf(m_hWnd)) {
            w->setMouseTracking(true);
            for (QWidget* c : w->findChildren<QWidget*>()) c->setMouseTracking(true);
        }
    if (!bEnable) zyv::ui::FilterToolTipMessage(m_hWnd, WM_NULL, 0);
    return TRUE;
}

INT_PTR CWnd::OnToolHitTest(CPoint point, TOOLINFO* pTI) const {
    if (!m_hWnd) return -1;
    POINT screen = point;
    ::ClientToScreen(m_hWnd, &screen);
    for (HWND c = ::GetWindow(m_hWnd, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT)) {
        RECT r{};
        if (!::IsWindowVisible(c) || !::GetWindowRect(c, &r)) continue;
        if (screen.x < r.left || screen.x >= r.right || screen.y < r.top || screen.y >= r.bottom) continue;
        if (pTI) {
            pTI->hwnd = m_hWnd;
            pTI->uId = HwndToValue(c);
            pTI->uFlags |= TTF_IDISHWND;
            pTI->lpszText = LPSTR_TEXTCALLBACK;
        }
        return static_cast<INT_PTR>(::GetDlgCtrlID(c));
    }
    return -1;
}

namespace zyv::ui {
namespace {

// The thread's tool tip window for windows with tool tips on, and the tool
// it holds (its owner, the hit test's value and the tool's key).
struct WindowTips {
    HWND tip{};
    HWND user{};  // the window that last had a tool in it: the tip goes with it
    HWND owner{};
    INT_PTR hit = -1;
    HWND toolHwnd{};
    UINT_PTR toolId = 0;
};
WindowTips g_windowTips;

// The nearest of the window and its parents whose object has tool tips on.
CWnd* TipOwner(HWND h) {
    for (HWND x = h; x && ::IsWindow(x); x = ::GetParent(x)) {
        CWnd* w = CWnd::FromHandlePermanent(x);
        if (w && CWndAccess::ToolTips(w)) return w;
        if (!(static_cast<DWORD>(GetWindowLong(x, GWL_STYLE)) & WS_CHILD)) break;
    }
    return nullptr;
}

void DropTool() {
    WindowTips& t = g_windowTips;
    if (t.tip && ::IsWindow(t.tip) && (t.toolHwnd || t.toolId)) {
        TOOLINFO ti{};
        ti.cbSize = sizeof ti;
        ti.hwnd = t.toolHwnd;
        ti.uId = t.toolId;
        ::SendMessage(t.tip, TTM_DELTOOL, 0, reinterpret_cast<LPARAM>(&ti));
    }
    t.owner = HWND();
    t.hit = -1;
    t.toolHwnd = HWND();
    t.toolId = 0;
}

}  // namespace

void FilterToolTipMessage(HWND h, UINT msg, LPARAM lParam) {
    WindowTips& t = g_windowTips;
    if (msg == WM_NULL || msg == WM_NCDESTROY) {
        // The window turned its tool tips off or is going: so does the tip.
        if (t.user == h) {
            DropTool();
            if (t.tip && ::IsWindow(t.tip)) ::DestroyWindow(t.tip);
            t = WindowTips{};
        }
        return;
    }
    const bool move = msg == WM_MOUSEMOVE;
    const bool button = msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN || msg == WM_MBUTTONDOWN ||
                        msg == WM_LBUTTONUP || msg == WM_RBUTTONUP || msg == WM_MBUTTONUP ||
                        msg == WM_LBUTTONDBLCLK || msg == WM_RBUTTONDBLCLK;
    if (!move && !button) return;
    CWnd* owner = TipOwner(h);
    if (!owner) {
        if (t.owner) DropTool();
        return;
    }
    POINT at{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    ::ClientToScreen(h, &at);
    POINT own = at;
    ::ScreenToClient(owner->m_hWnd, &own);
    TOOLINFO ti{};
    ti.cbSize = sizeof ti;
    const HWND ownerHwnd = owner->m_hWnd;
    const INT_PTR hit = owner->OnToolHitTest(CPoint(own.x, own.y), &ti);
    if (!::IsWindow(ownerHwnd)) return;
    // A text of the hit test's own is copied by the tool tip and freed here.
    std::string text;
    const bool callback = ti.lpszText == LPSTR_TEXTCALLBACK;
    if (ti.lpszText && !callback && !IS_INTRESOURCE(ti.lpszText)) {
        text = ti.lpszText;
        free(ti.lpszText);
        ti.lpszText = text.data();
    }
    if (hit == -1) {
        DropTool();
        return;
    }
    if (!t.tip || !::IsWindow(t.tip)) {
        t = WindowTips{};
        t.tip = ::CreateWindowEx(0, TOOLTIPS_CLASS, "", WS_POPUP, 0, 0, 0, 0, HWND(), nullptr, nullptr, nullptr);
        if (!t.tip) return;
    }
    if (hit != t.hit || ownerHwnd != t.owner || ti.hwnd != t.toolHwnd || ti.uId != t.toolId) {
        DropTool();
        if (!::SendMessage(t.tip, TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&ti))) return;
        t.owner = ownerHwnd;
        t.user = ownerHwnd;
        t.hit = hit;
        t.toolHwnd = ti.hwnd;
        t.toolId = ti.uId;
    }
    // The tool tip sees the message in the tool's own window.
    MSG m{};
    m.message = msg;
    m.hwnd = (ti.uFlags & TTF_IDISHWND) ? HwndFromValue(static_cast<uint32_t>(ti.uId)) : ti.hwnd;
    POINT p = at;
    ::ScreenToClient(m.hwnd, &p);
    m.lParam = MAKELPARAM(p.x, p.y);
    m.pt = at;
    ::SendMessage(t.tip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&m));
}

}  // namespace zyv::ui

// ---- what a test sees ------------------------------------------------------------------
CString zyv::ShownToolTipText() {
    if (!zyv::ui::OnUiThread() || !QToolTip::isVisible()) return CString();
    return CString(QToolTip::text().toUtf8().constData());
}
