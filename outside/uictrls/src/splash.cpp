// The start-up splash window.
#include "uictrls/splash.h"

#include <mfc/monitor.h>
#include <mfc/paint.h>

#include <algorithm>

#include "popups_p.h"

namespace {
// Shows a topmost popup with a bitmap and up to three texts until a timer, a click or a call of
// Hide takes it away. Create makes the window without showing it, and Show places it, shapes it,
// paints it and starts the timer. The setters store their values and also repaint if the window
// exists, so they work before and after Create. The timer id here ties Show, Hide and OnTimer
// together.
constexpr UINT_PTR kHideTimer = 1;
}

IMPLEMENT_DYNAMIC(CSplashScreenEx, CWnd)

BEGIN_MESSAGE_MAP(CSplashScreenEx, CWnd)
ON_WM_PAINT()
ON_WM_TIMER()
ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

CSplashScreenEx::CSplashScreenEx() {
    m_uFormat[0] = m_uFormat[1] = m_uFormat[2] = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
    zyv::uictrls::CreateStyledFont(m_font, "Arial", 90, CSS_TEXT_NORMAL);
}

CSplashScreenEx::~CSplashScreenEx() {
    // The window goes first, since its painting uses the bitmap deleted next.
    if (m_hWnd) DestroyWindow();
    if (m_hBitmap) ::DeleteObject(reinterpret_cast<HGDIOBJ>(m_hBitmap));
}

// A second call fails while the window exists. The parent is stored for centring and not passed as
// the owner, null texts become empty, and a timeout of 0 leaves the splash up until it is hidden.
BOOL CSplashScreenEx::Create(CWnd* parent, LPCTSTR t1, LPCTSTR t2, LPCTSTR t3, DWORD timeout, DWORD style) {
    if (m_hWnd) return FALSE;
    m_pParent = parent;
    m_dwStyle = style;
    m_dwTimeout = timeout;
    m_text[0] = t1 ? t1 : "";
    m_text[1] = t2 ? t2 : "";
    m_text[2] = t3 ? t3 : "";
    // A window of its own: it shows while the program's frame is still hidden.
    if (!CreateEx(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, "ZyvWnd", "", WS_POPUP, 0, 0, 320, 200, HWND(), HMENU()))
        return FALSE;
    zyv::uictrls::MakeToolPopup(m_hWnd);
    return TRUE;
}

BOOL CSplashScreenEx::SetBitmap(UINT id, short red, short green, short blue) {
    // Loaded before the old bitmap is deleted, so a failure keeps the old picture. The object owns
    // the handle from here on.
    HBITMAP b = zyv::uictrls::LoadBitmapResource(id);
    if (!b) return FALSE;
    if (m_hBitmap) ::DeleteObject(reinterpret_cast<HGDIOBJ>(m_hBitmap));
    m_hBitmap = b;
    m_szBitmap = zyv::uictrls::BitmapSize(b);
    m_crTransparent = (red < 0 || green < 0 || blue < 0) ? CLR_INVALID : RGB(red, green, blue);
    if (m_hWnd) {
        Place();
        ApplyMask();
        Invalidate();
    }
    return TRUE;
}

void CSplashScreenEx::SetTextFont(LPCTSTR face, int size, int style) {
    zyv::uictrls::CreateStyledFont(m_font, face, size, style);
    if (m_hWnd) Invalidate();
}

void CSplashScreenEx::SetTextRect(const CRect& r1, const CRect& r2, const CRect& r3) {
    m_rcText[0] = r1;
    m_rcText[1] = r2;
    m_rcText[2] = r3;
    if (m_hWnd) Invalidate();
}

void CSplashScreenEx::SetTextColor(COLORREF c1, COLORREF c2, COLORREF c3) {
    m_crText[0] = c1;
    m_crText[1] = c2;
    m_crText[2] = c3;
    if (m_hWnd) Invalidate();
}

void CSplashScreenEx::SetTextFormat(UINT f1, UINT f2) {
    m_uFormat[0] = f1;
    m_uFormat[1] = m_uFormat[2] = f2;
    if (m_hWnd) Invalidate();
}

void CSplashScreenEx::SetText(LPCTSTR text) {
    m_text[0] = text ? text : "";
    if (m_hWnd) {
        Invalidate();
        // Paints at once, so the new text shows even while the program is busy and handles no
        // messages.
        UpdateWindow();
    }
}

CString CSplashScreenEx::GetText(int i) const { return i >= 0 && i < 3 ? m_text[i] : CString(); }

CRect CSplashScreenEx::GetDrawRect(int i) const {
    if (i < 0 || i >= 3) return CRect(0, 0, 0, 0);
    CRect r = m_rcText[i];
    r.NormalizeRect();
    return r;
}

void CSplashScreenEx::Place() {
    int cx = m_szBitmap.cx > 0 ? m_szBitmap.cx : 320, cy = m_szBitmap.cy > 0 ? m_szBitmap.cy : 200;
    CRect area;
    // The parent's window is used if asked for and present, else the work area, else the whole
    // screen.
    if ((m_dwStyle & CSS_CENTERAPP) && m_pParent && m_pParent->m_hWnd) m_pParent->GetWindowRect(&area);
    else if (!SystemParametersInfo(SPI_GETWORKAREA, 0, &area, 0))
        area = CRect(0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    // In an area of 1920 by 1040 at 0, 0, a bitmap of 400 by 300 goes to 760, 370.
    SetWindowPos(nullptr, area.left + (area.Width() - cx) / 2, area.top + (area.Height() - cy) / 2, cx, cy,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

void CSplashScreenEx::ApplyMask() { zyv::uictrls::ShapeWindowByColour(m_hWnd, m_hBitmap, m_crTransparent); }

void CSplashScreenEx::Show() {
    if (!m_hWnd) return;
    Place();
    ApplyMask();
    // Shown without activation, so the focus stays where it was.
    ShowWindow(SW_SHOWNOACTIVATE);
    Invalidate();
    UpdateWindow();
    if (m_dwTimeout) SetTimer(kHideTimer, m_dwTimeout, nullptr);
}

void CSplashScreenEx::Hide() {
    if (!m_hWnd) return;
    // A window timer repeats until it is killed, and one left running would cut short a later
    // Show.
    KillTimer(kHideTimer);
    ShowWindow(SW_HIDE);
}

void CSplashScreenEx::OnTimer(UINT_PTR id) {
    if (id == kHideTimer) Hide();
}

void CSplashScreenEx::OnLButtonDown(UINT, CPoint) {
    if (m_dwStyle & CSS_HIDEONCLICK) Hide();
}

void CSplashScreenEx::OnPaint() {
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    if (m_hBitmap) zyv::uictrls::DrawBitmap(&dc, m_hBitmap, 0, 0);
    else dc.FillSolidRect(&client, GetSysColor(COLOR_BTNFACE));
    dc.SetBkMode(TRANSPARENT);
    CFont* old = m_font.m_hObject ? dc.SelectObject(&m_font) : nullptr;
    for (int i = 0; i < 3; ++i) {
        if (m_text[i].IsEmpty()) continue;
        CRect r = GetDrawRect(i);
        // A text without a rectangle of its own takes the whole window.
        const CRect& given = m_rcText[i];
        // Tested on the rectangle as given; r has already been normalised.
        if (given.left == 0 && given.top == 0 && given.right == 0 && given.bottom == 0) r = client;
        // A line lower than its rectangle is centred on it rather than cut.
        CSize ext = dc.GetTextExtent(m_text[i]);
        // With edges 10 and 20 and a text 16 high, the middle is 15 and the edges become 7 and 23.
        if (r.Height() < ext.cy) {
            int mid = (r.top + r.bottom) / 2;
            r.top = mid - ext.cy / 2;
            r.bottom = r.top + ext.cy;
        }
        dc.SetTextColor(m_crText[i]);
        dc.DrawText(m_text[i], &r, m_uFormat[i] | DT_NOPREFIX);
    }
    // The font must not stay selected in the device context, as m_font outlives this paint.
    if (old) dc.SelectObject(old);
}
