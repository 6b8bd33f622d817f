// The pop-up notifier: its own rising window.
#include "uictrls/notifier.h"

#include <uictrls/uictrls.h>

#include <mfc/monitor.h>
#include <mfc/paint.h>

#include <algorithm>
#include <atomic>

#include "notifier_p.h"
#include "popups_p.h"

namespace {
// Requests handed to the notifier's window thread (this process only).
enum : UINT {
    kShowRequest = WM_USER + 0x3A1,  // lParam: const Request*
    kHideRequest,
    kDesktopClicked,  // the desktop service reports a click on our notice
};
// Shared by all notifiers of the process. It is atomic because the thread that sets it need not be
// the window's thread, which reads it in StartShow.
std::atomic<bool> g_useDesktop{true};
}  // namespace

// Carries one Show call to the window's thread. The three times are in milliseconds, the increment
// is in pixels per timer tick.
struct CTaskbarNotifier::Request {
    CString text;
    DWORD show, stay, hide;
    int increment;
};

IMPLEMENT_DYNAMIC(CTaskbarNotifier, CWnd)

BEGIN_MESSAGE_MAP(CTaskbarNotifier, CWnd)
ON_WM_PAINT()
ON_WM_TIMER()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONUP()
ON_MESSAGE(WM_MOUSELEAVE, OnMouseLeave)
ON_MESSAGE(kShowRequest, OnShowRequest)
ON_MESSAGE(kHideRequest, OnHideRequest)
ON_MESSAGE(kDesktopClicked, OnDesktopClicked)
END_MESSAGE_MAP()

CTaskbarNotifier::CTaskbarNotifier() {
    zyv::uictrls::CreateStyledFont(m_fontNormal, "Arial", 90, TN_TEXT_NORMAL);
    zyv::uictrls::CreateStyledFont(m_fontSelected, "Arial", 90, TN_TEXT_UNDERLINE);
}

CTaskbarNotifier::~CTaskbarNotifier() {
    // The desktop side goes first: its destructor takes the notice away and stops the click
    // reports while the window they are posted to still exists.
    m_desktop.reset();
    if (m_hWnd) DestroyWindow();
    if (m_hSkin) ::DeleteObject(reinterpret_cast<HGDIOBJ>(m_hSkin));
}

void CTaskbarNotifier::UseDesktopNotifications(BOOL use) { g_useDesktop = use != FALSE; }

int CTaskbarNotifier::Create(CWnd* parent) {
    // A second call changes nothing, not even the stored parent, and returns 0 just as a failed
    // creation does.
    if (m_hWnd) return 0;
    m_pWndParent = parent;
    // A window of its own (not owned by the parent), so it shows while the
    // parent is minimised or hidden.
    if (!CreateEx(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, "ZyvWnd", "", WS_POPUP, 0, 0, 10, 10, HWND(), HMENU())) return 0;
    zyv::uictrls::MakeToolPopup(m_hWnd);
    // OnMouseLeave depends on this: without the message a notice held up by the pointer would
    // never start to go down.
    zyv::uictrls::SendMouseLeave(m_hWnd);
    m_desktop = std::make_unique<Desktop>(m_hWnd, kDesktopClicked);
    return 1;
}

BOOL CTaskbarNotifier::SetSkin(UINT id, short red, short green, short blue) {
    HBITMAP b = zyv::uictrls::LoadBitmapResource(id);
    // The new bitmap is loaded before the old one is deleted, so an unknown id leaves the present
    // skin in place.
    if (!b) return FALSE;
    if (m_hSkin) ::DeleteObject(reinterpret_cast<HGDIOBJ>(m_hSkin));
    m_hSkin = b;
    CSize sz = zyv::uictrls::BitmapSize(b);
    m_nSkinWidth = sz.cx;
    m_nSkinHeight = sz.cy;
    // One negative component is enough to switch the transparent colour off.
    m_crTransparent = (red < 0 || green < 0 || blue < 0) ? CLR_INVALID : RGB(red, green, blue);
    if (m_hWnd) zyv::uictrls::ShapeWindowByColour(m_hWnd, m_hSkin, m_crTransparent);
    return TRUE;
}

void CTaskbarNotifier::SetTextFont(LPCTSTR face, int size, int normal, int selected) {
    zyv::uictrls::CreateStyledFont(m_fontNormal, face, size, normal);
    zyv::uictrls::CreateStyledFont(m_fontSelected, face, size, selected);
}

void CTaskbarNotifier::SetTextColor(COLORREF normal, COLORREF selected) {
    m_crNormal = normal;
    m_crSelected = selected;
}

void CTaskbarNotifier::SetTextRect(RECT rc) { m_rcText = rc; }
void CTaskbarNotifier::SetTextFormat(UINT f) { m_uTextFormat = f; }

BOOL CTaskbarNotifier::IsOnDesktopService() const { return m_desktop && m_desktop->Active(); }

void CTaskbarNotifier::Show(LPCTSTR caption, DWORD show, DWORD stay, DWORD hide, int increment) {
    if (!m_hWnd) return;
    // The request lives on this stack frame. That works because SendMessage returns after the
    // handler has finished; a posted message would leave the handler with a dangling pointer.
    Request r{caption ? caption : "", show, stay, hide, increment};
    // On the window's thread: directly there, handed over from any other.
    ::SendMessage(m_hWnd, kShowRequest, 0, reinterpret_cast<LPARAM>(&r));
}

void CTaskbarNotifier::Hide() {
    if (m_hWnd) ::SendMessage(m_hWnd, kHideRequest, 0, 0);
}

LRESULT CTaskbarNotifier::OnShowRequest(WPARAM, LPARAM l) {
    StartShow(*reinterpret_cast<const Request*>(l));
    return 0;
}

LRESULT CTaskbarNotifier::OnHideRequest(WPARAM, LPARAM) {
    StopAll();
    return 0;
}

LRESULT CTaskbarNotifier::OnDesktopClicked(WPARAM, LPARAM) {
    // Posted rather than sent, so this handler does not wait for whatever the parent does about
    // the click.
    if (m_pWndParent && m_pWndParent->m_hWnd) m_pWndParent->PostMessage(WM_TASKBARNOTIFIERCLICKED, 0, 0);
    return 0;
}

CRect CTaskbarNotifier::WorkArea() const {
    CRect area;
    if (!SystemParametersInfo(SPI_GETWORKAREA, 0, &area, 0))
        area = CRect(0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    return area;
}

// The time for the whole movement is split evenly over its steps, with the step count rounded up.
// A skin 100 high with increment 8 takes (100 + 7) / 8 = 13 steps, so 500 ms gives a tick of 38
// ms. The lower bounds of 1 prevent a division by zero and a zero interval.
UINT CTaskbarNotifier::StepInterval(DWORD total) const {
    int steps = std::max(1, (m_nSkinHeight + m_nIncrement - 1) / std::max(1, m_nIncrement));
    return std::max<UINT>(1, static_cast<UINT>(total / static_cast<DWORD>(steps)));
}

// The bottom edge stays on the work area's bottom while the top edge moves: with the bottom at
// 1040 and 30 pixels shown, the window's top is at 1010. The clamp lets OnTimer step past either
// end and still land exactly on full height or zero.
void CTaskbarNotifier::PlaceAt(int shown) {
    m_shownHeight = std::clamp(shown, 0, m_nSkinHeight);
    CRect area = WorkArea();
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, area.right - m_nSkinWidth, area.bottom - m_shownHeight, m_nSkinWidth,
                   std::max(1, m_shownHeight), SWP_NOACTIVATE);
    Invalidate(FALSE);
}

// Returns to the same state as before the first notice, from whichever phase the window is in, and
// also closes a notice shown by the desktop service.
void CTaskbarNotifier::StopAll() {
    KillTimer(IDT_APPEARING);
    KillTimer(IDT_WAITING);
    KillTimer(IDT_DISAPPEARING);
    if (m_desktop) m_desktop->Close();
    m_state = Hidden;
    m_shownHeight = 0;
    m_bSelected = m_bMouseOver = m_bWaitOver = FALSE;
    ShowWindow(SW_HIDE);
}

// Runs on the window's thread. The desktop service is tried first; when it does not take the
// notice, the window goes from Hidden through Appearing and Waiting to Disappearing and back,
// moved on by OnTimer. What a new request does depends on the phase it meets.
void CTaskbarNotifier::StartShow(const Request& r) {
    m_text = r.text;
    m_dwTimeToShow = r.show;
    m_dwTimeToStay = r.stay;
    m_dwTimeToHide = r.hide;
    // An increment of zero would leave the window at the same height forever, so at least one
    // pixel per tick is enforced.
    m_nIncrement = std::max(1, r.increment);
    if (g_useDesktop && m_desktop && m_desktop->Notify(m_text, r.show + r.stay + r.hide)) {
        // The desktop's service shows it; our own window stays down.
        KillTimer(IDT_APPEARING);
        KillTimer(IDT_WAITING);
        KillTimer(IDT_DISAPPEARING);
        m_state = Hidden;
        ShowWindow(SW_HIDE);
        return;
    }
    if (m_nSkinHeight <= 0 || m_nSkinWidth <= 0) return;  // nothing to show it on
    // The appearing timer is left alone here, because a window that is still rising needs it to
    // reach full height.
    KillTimer(IDT_WAITING);
    KillTimer(IDT_DISAPPEARING);
    switch (m_state) {
    case Waiting:
        // Already up: the new text stays its full time.
        Invalidate(FALSE);
        SetTimer(IDT_WAITING, m_dwTimeToStay, nullptr);
        return;
    // The rise goes on under its running timer with the old interval, but the new text and
    // increment already apply.
    case Appearing: Invalidate(FALSE); return;
    case Disappearing:
    case Hidden: break;
    }
    // A window caught while going down turns round at its present height; only a hidden one starts
    // from zero.
    if (m_state == Hidden) PlaceAt(0);
    m_state = Appearing;
    ShowWindow(SW_SHOWNOACTIVATE);
    SetTimer(IDT_APPEARING, StepInterval(m_dwTimeToShow), nullptr);
}

// Each phase checks the state before acting, because a tick already queued when its timer was
// killed can still arrive after the phase has changed.
void CTaskbarNotifier::OnTimer(UINT_PTR id) {
    switch (id) {
    case IDT_APPEARING:
        if (m_state != Appearing) return;
        PlaceAt(m_shownHeight + m_nIncrement);
        if (m_shownHeight >= m_nSkinHeight) {
            KillTimer(IDT_APPEARING);
            m_state = Waiting;
            SetTimer(IDT_WAITING, m_dwTimeToStay, nullptr);
        }
        return;
    case IDT_WAITING:
        if (m_state != Waiting) return;
        KillTimer(IDT_WAITING);
        // With the pointer on the notice the state stays Waiting and no timer runs; OnMouseLeave
        // sees the flag and starts the way down.
        if (m_bMouseOver) {
            m_bWaitOver = TRUE;  // goes down once the mouse leaves
            return;
        }
        m_state = Disappearing;
        SetTimer(IDT_DISAPPEARING, StepInterval(m_dwTimeToHide), nullptr);
        return;
    case IDT_DISAPPEARING:
        if (m_state != Disappearing) return;
        PlaceAt(m_shownHeight - m_nIncrement);
        if (m_shownHeight <= 0) {
            KillTimer(IDT_DISAPPEARING);
            m_state = Hidden;
            ShowWindow(SW_HIDE);
        }
        return;
    default: return;
    }
}

// The text changes to its selected look while the pointer is within the text rectangle, and the
// window is repainted just when that changes, not on each move.
void CTaskbarNotifier::OnMouseMove(UINT, CPoint pt) {
    m_bMouseOver = TRUE;  // the window tells when the mouse leaves it
    BOOL over = m_rcText.PtInRect(pt);
    if (over != m_bSelected) {
        m_bSelected = over;
        Invalidate(FALSE);
    }
}

LRESULT CTaskbarNotifier::OnMouseLeave(WPARAM, LPARAM) {
    m_bMouseOver = FALSE;
    if (m_bSelected) {
        m_bSelected = FALSE;
        Invalidate(FALSE);
    }
    if (m_bWaitOver && m_state == Waiting) {
        m_bWaitOver = FALSE;
        m_state = Disappearing;
        SetTimer(IDT_DISAPPEARING, StepInterval(m_dwTimeToHide), nullptr);
    }
    return 0;
}

// A click counts on release and inside the text rectangle. The parent is told, but the notice
// itself stays up until its time ends or Hide is called.
void CTaskbarNotifier::OnLButtonUp(UINT, CPoint pt) {
    if (m_state == Hidden || !m_rcText.PtInRect(pt)) return;
    if (m_pWndParent && m_pWndParent->m_hWnd) m_pWndParent->PostMessage(WM_TASKBARNOTIFIERCLICKED, 0, 0);
}

void CTaskbarNotifier::OnPaint() {
    CPaintDC dc(this);
    if (m_hSkin) zyv::uictrls::DrawBitmap(&dc, m_hSkin, 0, 0);
    if (m_text.IsEmpty()) return;
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(m_bSelected ? m_crSelected : m_crNormal);
    CFont* f = m_bSelected ? &m_fontSelected : &m_fontNormal;
    // A font that was never created is not selected, and old then stays null so that nothing is
    // put back at the end.
    CFont* old = f->m_hObject ? dc.SelectObject(f) : nullptr;
    CRect r = m_rcText;
    r.NormalizeRect();
    // DT_NOPREFIX shows an '&' in the text as it is instead of underlining the next character.
    dc.DrawText(m_text, &r, m_uTextFormat | DT_NOPREFIX);
    if (old) dc.SelectObject(old);
}
