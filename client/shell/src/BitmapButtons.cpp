/*
 * Puts a clickable picture at the right end of a control bar and keeps it there. CreateOn makes
 * the window, loads the pictures, sizes the button and places it; a 100 ms timer started in
 * OnCreate then calls Reposition, so the button follows the bar without being told of layout
 * changes. The string resource with the button's own ID gives both the status bar prompt and the
 * tooltip, split at the newline. The mouse handlers swap the pictures and send prompts and clicks
 * to the main window.
 */
#include <shell/BitmapButtons.h>

#include <mfc/bars.h>
#include <mfc/monitor.h>
#include <mfc/tooltipctrl.h>

#include <cstring>

#ifndef SM_CXEDGE
#define SM_CXEDGE 45
#endif

// ---- CBitmapButtonSubs ---------------------------------------------------------

// The class library's bitmap button carries no runtime class of its own here.
IMPLEMENT_DYNAMIC(CBitmapButtonSubs, CButton)

BEGIN_MESSAGE_MAP(CBitmapButtonSubs, CBitmapButton)
ON_MESSAGE(WM_ENABLE, OnEnableMsg)
END_MESSAGE_MAP()

LRESULT CBitmapButtonSubs::OnEnableMsg(WPARAM, LPARAM) { return Default(); }

// ---- CLogoButton -----------------------------------------------------------------

BEGIN_MESSAGE_MAP(CLogoButton, CBitmapButton)
ON_WM_CREATE()
ON_WM_TIMER()
ON_WM_DESTROY()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
END_MESSAGE_MAP()

namespace {
constexpr UINT_PTR kRepositionTimer = 1;
}

CLogoButton::CLogoButton() = default;

CLogoButton::~CLogoButton() {
    for (HBITMAP& b : m_hPictures)
        if (b) {
            ::DeleteObject(reinterpret_cast<HGDIOBJ>(b));
            b = nullptr;
        }
}

// The number is known only at run time; the static inside the function lets other static
// initialisers get it even before this constant is set.
const UINT WM_LOGOCLICK = CLogoButton::LogoClickMessage();

UINT CLogoButton::LogoClickMessage() {
    static const UINT message = ::RegisterWindowMessage("OnLogoClick");
    return message;
}

BOOL CLogoButton::CreateOn(CWnd* pBar, UINT nID, UINT nNormal, UINT nSelected) {
    if (!pBar || !pBar->GetSafeHwnd()) return FALSE;
    if (!Create("", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(0, 0, 0, 0), pBar, nID)) return FALSE;
    LoadBitmaps(nNormal, nSelected);
    m_hPictures[0] = ::LoadBitmap(nullptr, MAKEINTRESOURCE(nNormal));
    m_hPictures[1] = nSelected ? ::LoadBitmap(nullptr, MAKEINTRESOURCE(nSelected)) : nullptr;
    // The size of its picture.
    int w = 0, h = 0;
    // The window was created with an empty rectangle and needs its size before Reposition, which
    // subtracts the width and moves without resizing.
    if (m_hPictures[0] && zyv::ImageSize(m_hPictures[0], &w, &h))
        SetWindowPos(nullptr, 0, 0, w, h, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    ShowPicture(0);
    // The tooltip: the text of the tool hit test.
    TOOLINFO ti{};
    if (OnToolHitTest(CPoint(0, 0), &ti) > 0) {
        m_tip = std::make_unique<CToolTipCtrl>();
        if (m_tip->Create(this)) m_tip->AddTool(this, ti.lpszText);
        else m_tip.reset();
        // OnToolHitTest allocated the text with malloc and leaves it to its caller to free.
        free(ti.lpszText);
    }
    Reposition();
    return TRUE;
}

// An index above 1 or a missing selected picture falls back to the normal one.
void CLogoButton::ShowPicture(UINT nWhich) {
    HBITMAP b = m_hPictures[nWhich < 2 ? nWhich : 0];
    if (!b) b = m_hPictures[0];
    if (b && m_hWnd) SendMessage(BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(b));
}

CControlBar* CLogoButton::GetParentDockBar() const {
    CWnd* parent = GetParent();
    if (!parent) return nullptr;
    // Only an object permanently attached to the window has the bar's real class; a temporary CWnd
    // would fail the cast.
    auto* bar = dynamic_cast<CControlBar*>(CWnd::FromHandlePermanent(parent->GetSafeHwnd()));
    if (!bar) return nullptr;
    if (dynamic_cast<CDockBar*>(bar)) return bar;
    // Where the frame lays its bars out itself, the bar docked at its top
    // stands where the top dock bar would.
    return (bar->GetBarStyle() & CBRS_ALIGN_TOP) && !bar->IsFloating() ? bar : nullptr;
}

void CLogoButton::Reposition() {
    if (!m_hWnd || !::IsWindow(m_hWnd)) return;
    CControlBar* bar = GetParentDockBar();
    if (!bar) return;
    CRect client, mine;
    bar->GetClientRect(&client);
    GetWindowRect(&mine);
    bar->ScreenToClient(&mine);
    // With a client width of 800, a button 120 wide and an edge of 2, left is 678.
    const int left = client.right - mine.Width() - ::GetSystemMetrics(SM_CXEDGE);
    const int top = client.top;
    // The timer comes here about ten times a second, so a button already in place is not moved
    // again.
    if (left != mine.left || top != mine.top)
        SetWindowPos(nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    if (!IsWindowVisible()) ShowWindow(SW_SHOW);
}

CString CLogoButton::IdString() const {
    CString s;
    if (m_hWnd) s.LoadString(static_cast<UINT>(GetDlgCtrlID()));
    return s;
}

CString CLogoButton::GetPrompt() const {
    CString s = IdString();
    int lf = s.Find('\n');
    return lf >= 0 ? s.Left(lf) : s;
}

INT_PTR CLogoButton::OnToolHitTest(CPoint, TOOLINFO* pTI) const {
    CString s = IdString();
    int lf = s.Find('\n');
    // For "Open page\nLogo" the tip is "Logo" and GetPrompt returns "Open page"; without a newline
    // both use the whole string.
    if (lf >= 0) s = s.Mid(lf + 1);
    if (s.IsEmpty() || !pTI) return -1;
    pTI->hwnd = m_hWnd;
    pTI->uId = 0;  // the tool is the window itself
    pTI->uFlags = 0;
    GetClientRect(&pTI->rect);
    pTI->lpszText = static_cast<LPSTR>(malloc(static_cast<size_t>(s.GetLength()) + 1));
    if (!pTI->lpszText) return -1;
    std::memcpy(pTI->lpszText, s.GetString(), static_cast<size_t>(s.GetLength()) + 1);
    return 1;
}

int CLogoButton::OnCreate(LPCREATESTRUCT) {
    LRESULT r = Default();
    m_nTimer = SetTimer(kRepositionTimer, 100, nullptr);
    return static_cast<int>(r);
}

void CLogoButton::OnTimer(UINT_PTR nIDEvent) {
    if (nIDEvent == kRepositionTimer) Reposition();
    Default();
}

void CLogoButton::OnDestroy() {
    if (m_nTimer) KillTimer(kRepositionTimer);
    m_nTimer = 0;
    CBitmapButton::OnDestroy();
}

void CLogoButton::OnMouseMove(UINT nFlags, CPoint) {
    Default();
    if (nFlags & (MK_LBUTTON | MK_RBUTTON)) return;
    CString prompt = GetPrompt();
    // SendMessage returns only after the main window has handled the message, so the local string
    // outlives the pointer passed.
    if (CWnd* main = AfxGetMainWnd())
        main->SendMessage(WM_SETMESSAGESTRING, 0, reinterpret_cast<LPARAM>(prompt.GetString()));
}

// The click is reported on the press, not the release; the selected picture stays until
// OnLButtonUp.
void CLogoButton::OnLButtonDown(UINT, CPoint) {
    Default();
    ShowPicture(1);
    if (CWnd* main = AfxGetMainWnd()) main->SendMessage(LogoClickMessage(), 0, 0);
}

void CLogoButton::OnLButtonUp(UINT, CPoint) {
    Default();
    ShowPicture(0);
}

LRESULT CLogoButton::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // Replaces the prompt set by OnMouseMove with the idle text; the message still goes on to the
    // base class.
    if (message == WM_MOUSELEAVE)
        if (CWnd* main = AfxGetMainWnd()) main->SendMessage(WM_POPMESSAGESTRING, AFX_IDS_IDLEMESSAGE, 0);
    return CBitmapButton::WindowProc(message, wParam, lParam);
}
