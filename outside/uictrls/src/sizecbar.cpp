// Sizing docking bars.
#include "uictrls/sizecbar.h"

#include <mfc/app.h>
#include <mfc/gdi.h>
#include <mfc/paint.h>

#include "ui/ui.h"

#include <algorithm>
#include <vector>

namespace {

constexpr int kEdge = 5;         // the sizing edge along the inner side
constexpr int kCaption = 18;     // the caption's height
constexpr int kHideButton = 14;  // the hide button in the caption
// Stands for "as long as there is room" in the layout sizes, and is the upper bound where no frame
// sets a smaller one.
constexpr int kLargest = 32767;

// Every live sizing bar of the program, for the global state calls.
std::vector<CSizingControlBar*>& Bars() {
    // Allocated once and never freed, so a bar with static lifetime can still take itself off the
    // list while the program shuts down.
    static auto* v = new std::vector<CSizingControlBar*>;
    return *v;
}

// If the upper bound lies below the lower one, the lower one wins: Clamp(50, 33, 20) gives 33.
// This happens when the frame is too small for a bar's minimum.
int Clamp(int v, int lo, int hi) { return std::max(lo, std::min(v, std::max(lo, hi))); }

// One profile section per bar, such as "Main-SCBar-100" for profile "Main" and id 100. Bars that
// share a control id also share their stored sizes.
CString Section(LPCTSTR profile, UINT id) {
    CString s;
    s.Format("%s-SCBar-%u", profile ? profile : "", id);
    return s;
}

}  // namespace

IMPLEMENT_DYNAMIC(CSizingControlBar, CControlBar)
IMPLEMENT_DYNAMIC(CSizingControlBarG, CSizingControlBar)
IMPLEMENT_DYNAMIC(CSizingControlBarCF, CSizingControlBarG)

BEGIN_MESSAGE_MAP(CSizingControlBar, CControlBar)
ON_WM_PAINT()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_MOUSEMOVE()
END_MESSAGE_MAP()

CSizingControlBar::CSizingControlBar()
    : m_szHorz(200, 200),
      m_szVert(200, 200),
      m_szFloat(200, 200),
      m_szMinHorz(33, 32),
      m_szMinVert(33, 32),
      m_szMinFloat(37, 32) {
    // Listed from construction on, before there is a window, so the global state calls have to
    // test m_hWnd.
    Bars().push_back(this);
}

CSizingControlBar::~CSizingControlBar() {
    auto& v = Bars();
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
    if (m_hWnd) DestroyWindow();
}

BOOL CSizingControlBar::Create(LPCTSTR title, CWnd* parent, CSize sizeDefault, BOOL hasGripper, UINT nID, DWORD style) {
    // The three sizes are set before the window is made, because the layout calls read them as
    // soon as the bar exists.
    m_szHorz = m_szVert = m_szFloat = sizeDefault;
    m_bHasGripper = hasGripper;
    return Create(title, parent, nID, style);
}

BOOL CSizingControlBar::Create(LPCTSTR title, CWnd* parent, UINT nID, DWORD style) {
    // Fails if the bar already has a window or the parent has none.
    if (m_hWnd || !parent || !parent->m_hWnd) return FALSE;
    // A bar along no edge would never be laid out: the top is the default.
    if (!(style & CBRS_ALIGN_ANY)) style |= CBRS_TOP;
    if (!CreateBar(parent, style, nID)) return FALSE;
    SetWindowText(title ? title : "");
    // The frame makes room for the new bar at once.
    if (m_pDockSite) m_pDockSite->RecalcLayout();
    return TRUE;
}

// Docked at top or bottom, left or right, and floating each have their own size, so moving a bar
// does not lose the others. Stretching replaces only the length along the edge: a horizontal bar
// of 200 by 150 asks for 32767 by 150.
CSize CSizingControlBar::CalcFixedLayout(BOOL bStretch, BOOL bHorz) {
    if (IsFloating()) return m_szFloat;
    if (bHorz) return CSize(bStretch ? kLargest : m_szHorz.cx, m_szHorz.cy);
    return CSize(m_szVert.cx, bStretch ? kLargest : m_szVert.cy);
}

// The arguments are ignored. A docked bar is stretched along its edge, a floating one takes its
// stored size.
CSize CSizingControlBar::CalcDynamicLayout(int, DWORD) {
    if (IsFloating()) return m_szFloat;
    return CalcFixedLayout(TRUE, IsHorzDocked());
}

// A floating bar's window has its own title bar and close box.
int CSizingControlBar::CaptionHeight() const { return m_bHasGripper && !IsFloating() ? kCaption : 0; }

// The edge lies on the side facing the middle of the frame: a bar docked left and 200 wide has it
// from x 195 to 200. The rectangle is empty for a floating bar, so no point hits it and nothing is
// drawn.
CRect CSizingControlBar::GetEdgeRect() const {
    CRect rc;
    GetClientRect(&rc);
    if (IsFloating()) return CRect(0, 0, 0, 0);
    DWORD align = GetBarStyle() & CBRS_ALIGN_ANY;
    if (align & CBRS_ALIGN_LEFT) return CRect(rc.right - kEdge, rc.top, rc.right, rc.bottom);
    if (align & CBRS_ALIGN_RIGHT) return CRect(rc.left, rc.top, rc.left + kEdge, rc.bottom);
    if (align & CBRS_ALIGN_BOTTOM) return CRect(rc.left, rc.top, rc.right, rc.top + kEdge);
    if (align & CBRS_ALIGN_TOP) return CRect(rc.left, rc.bottom - kEdge, rc.right, rc.bottom);
    return CRect(0, 0, 0, 0);
}

// The caption runs along the top, clear of the sizing edge. A bar docked at the top has that edge
// at its bottom and needs no correction. For a bar of 200 by 400 docked left, the edge takes the
// right side to 195, and the margins give 2, 2, 193, 20.
CRect CSizingControlBar::GetCaptionRect() const {
    int h = CaptionHeight();
    if (h <= 0) return CRect(0, 0, 0, 0);
    CRect rc;
    GetClientRect(&rc);
    CRect edge = GetEdgeRect();
    DWORD align = GetBarStyle() & CBRS_ALIGN_ANY;
    if (align & CBRS_ALIGN_LEFT) rc.right = edge.left;
    else if (align & CBRS_ALIGN_RIGHT) rc.left = edge.right;
    else if (align & CBRS_ALIGN_BOTTOM) rc.top = edge.bottom;
    rc.DeflateRect(2, 2, 2, 0);
    rc.bottom = std::min(static_cast<int>(rc.bottom), static_cast<int>(rc.top) + h);
    return rc;
}

// Centred in the caption's height, 2 pixels from its right end. The caption 2, 2, 193, 20 gives
// 177, 4, 191, 18. Without a caption the result is empty, so a click cannot hit it.
CRect CSizingControlBar::GetHideButtonRect() const {
    CRect cap = GetCaptionRect();
    if (cap.IsRectEmpty()) return cap;
    int top = cap.top + (cap.Height() - kHideButton) / 2;
    return CRect(cap.right - kHideButton - 2, top, cap.right - 2, top + kHideButton);
}

// What is left for the pane once the edge, the caption and a 2 pixel margin are taken off. The bar
// of 200 by 400 docked left gives 2, 23, 193, 398. A bar too small for all this gives an empty
// area, not a negative one.
CRect CSizingControlBar::GetInsideRect() const {
    CRect rc;
    GetClientRect(&rc);
    CRect edge = GetEdgeRect();
    DWORD align = GetBarStyle() & CBRS_ALIGN_ANY;
    if (!edge.IsRectEmpty()) {
        if (align & CBRS_ALIGN_LEFT) rc.right = edge.left;
        else if (align & CBRS_ALIGN_RIGHT) rc.left = edge.right;
        else if (align & CBRS_ALIGN_BOTTOM) rc.top = edge.bottom;
        else if (align & CBRS_ALIGN_TOP) rc.bottom = edge.top;
    }
    CRect cap = GetCaptionRect();
    if (!cap.IsRectEmpty()) rc.top = cap.bottom + 1;
    rc.DeflateRect(2, 2);
    if (rc.right < rc.left) rc.right = rc.left;
    if (rc.bottom < rc.top) rc.bottom = rc.top;
    return rc;
}

void CSizingControlBar::FitChildren() {
    if (!m_hWnd || m_bFitting) return;
    // Moving a child can send messages that lead back here through WindowProc; the flag turns such
    // a nested call away.
    m_bFitting = true;
    CRect inside = GetInsideRect();
    for (HWND h : zyv::ui::ChildWindows(m_hWnd)) {
        CWnd* c = CWnd::FromHandle(h);
        CRect r;
        c->GetWindowRect(&r);
        ScreenToClient(&r);
        // A child that reaches outside the inside area is fitted into it.
        if (r.left < inside.left || r.top < inside.top || r.right > inside.right || r.bottom > inside.bottom)
            c->MoveWindow(&inside, TRUE);
    }
    m_bFitting = false;
}

LRESULT CSizingControlBar::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // The base runs first so that the bar's own handlers have placed the children before
    // FitChildren corrects them.
    LRESULT r = CControlBar::WindowProc(message, wParam, lParam);
    // The derived bar's size handling gives its pane the whole client area;
    // the pane then goes inside the caption and the edge.
    if (message == WM_SIZE || message == WM_SHOWWINDOW) FitChildren();
    return r;
}

// The limit is measured across the bar: the frame's width for one docked left or right, its height
// otherwise, less 20 pixels. Without a frame there is no real limit.
int CSizingControlBar::MaxExtent() const {
    CFrameWnd* f = GetDockingFrame();
    if (!f || !f->m_hWnd) return kLargest;
    CRect rc;
    f->GetClientRect(&rc);
    // The frame keeps some room for its pane.
    return IsVertDocked() ? std::max(0, static_cast<int>(rc.Width()) - 20)
                          : std::max(0, static_cast<int>(rc.Height()) - 20);
}

void CSizingControlBar::OnLButtonDown(UINT flags, CPoint pt) {
    // The hide button is tested before the edge. Hiding goes through the frame if there is one, so
    // that it can close the gap the bar leaves.
    if (GetHideButtonRect().PtInRect(pt)) {
        if (CFrameWnd* f = GetDockingFrame()) f->ShowControlBar(this, FALSE, FALSE);
        else ShowWindow(SW_HIDE);
        return;
    }
    if (!GetEdgeRect().PtInRect(pt)) {
        Default();
        return;
    }
    m_bTracking = true;
    m_ptTrackStart = pt;
    // Kept in screen coordinates because the bar is resized during the drag, and one docked right
    // or at the bottom moves its own origin, which would falsify client coordinates.
    ClientToScreen(&m_ptTrackStart);
    // Each move is computed from this size and the total distance, not from the previous move, so
    // going past a limit and back brings the edge under the mouse again.
    m_szTrackStart = IsVertDocked() ? m_szVert : m_szHorz;
    SetCapture();
    (void)flags;
}

void CSizingControlBar::OnMouseMove(UINT flags, CPoint pt) {
    if (!m_bTracking) {
        Default();
        return;
    }
    CPoint screen = pt;
    ClientToScreen(&screen);
    DWORD align = GetBarStyle() & CBRS_ALIGN_ANY;
    // Positive means towards the middle of the frame, so the bar grows. Docked right, a drag from
    // x 800 to 770 gives 30, and a width of 200 becomes 230.
    int delta = 0;
    if (align & CBRS_ALIGN_LEFT) delta = screen.x - m_ptTrackStart.x;
    else if (align & CBRS_ALIGN_RIGHT) delta = m_ptTrackStart.x - screen.x;
    else if (align & CBRS_ALIGN_TOP) delta = screen.y - m_ptTrackStart.y;
    else if (align & CBRS_ALIGN_BOTTOM) delta = m_ptTrackStart.y - screen.y;
    int limit = MaxExtent();
    // Only the thickness changes; the length along the edge is the layout's business.
    if (IsVertDocked()) m_szVert.cx = Clamp(m_szTrackStart.cx + delta, m_szMinVert.cx, limit);
    else m_szHorz.cy = Clamp(m_szTrackStart.cy + delta, m_szMinHorz.cy, limit);
    if (CFrameWnd* f = GetDockingFrame()) f->RecalcLayout();
    (void)flags;
}

void CSizingControlBar::OnLButtonUp(UINT flags, CPoint pt) {
    if (!m_bTracking) {
        Default();
        return;
    }
    // The release point counts as a last move. It has to come before m_bTracking is cleared,
    // because OnMouseMove resizes nothing without it.
    OnMouseMove(flags, pt);
    m_bTracking = false;
    ReleaseCapture();
}

void CSizingControlBar::OnPaint() {
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    dc.FillSolidRect(&rc, GetSysColor(COLOR_BTNFACE));
    CRect edge = GetEdgeRect();
    if (!edge.IsRectEmpty()) {
        COLORREF light = GetSysColor(COLOR_3DHILIGHT), dark = GetSysColor(COLOR_BTNSHADOW);
        // A light and a dark line mark the edge. For an edge from 195 to 200 they stand at 196 and
        // 198.
        if (IsVertDocked()) {
            dc.FillSolidRect(edge.left + 1, edge.top, 1, edge.Height(), light);
            dc.FillSolidRect(edge.right - 2, edge.top, 1, edge.Height(), dark);
        } else {
            dc.FillSolidRect(edge.left, edge.top + 1, edge.Width(), 1, light);
            dc.FillSolidRect(edge.left, edge.bottom - 2, edge.Width(), 1, dark);
        }
    }
    CRect cap = GetCaptionRect();
    if (!cap.IsRectEmpty()) DrawCaption(&dc, cap);
}

// Draws nothing by itself: a plain bar keeps the caption's space and the working hide button, and
// the derived classes paint them.
void CSizingControlBar::DrawCaption(CDC*, const CRect&) {}

namespace {
void DrawHideButton(CDC* dc, const CRect& b, COLORREF ink) {
    CPen pen(PS_SOLID, 2, ink);
    CPen* old = dc->SelectObject(&pen);
    dc->MoveTo(b.left + 3, b.top + 3);
    dc->LineTo(b.right - 4, b.bottom - 4);
    dc->MoveTo(b.right - 4, b.top + 3);
    dc->LineTo(b.left + 3, b.bottom - 4);
    // The old pen goes back before the local one is destroyed, since a pen must not be deleted
    // while selected.
    dc->SelectObject(old);
}
}  // namespace

void CSizingControlBarG::DrawCaption(CDC* dc, const CRect& cap) {
    COLORREF light = GetSysColor(COLOR_3DHILIGHT), dark = GetSysColor(COLOR_BTNSHADOW);
    CRect hide = GetHideButtonRect();
    int right = hide.left - 3;
    // Two grooves, each a light line over a dark one, end 3 pixels before the hide button. In a
    // caption from 2 to 20 they start at 8 and 12.
    for (int y : {cap.top + cap.Height() / 2 - 3, cap.top + cap.Height() / 2 + 1}) {
        dc->FillSolidRect(cap.left + 2, y, right - cap.left - 2, 1, light);
        dc->FillSolidRect(cap.left + 2, y + 1, right - cap.left - 2, 1, dark);
    }
    DrawHideButton(dc, hide, GetSysColor(COLOR_BTNTEXT));
}

void CSizingControlBarCF::DrawCaption(CDC* dc, const CRect& cap) {
    // A band from the active caption colour into the bar's face.
    COLORREF from = GetSysColor(COLOR_HIGHLIGHT), to = GetSysColor(COLOR_BTNFACE);
    const int steps = 32;
    for (int i = 0; i < steps; ++i) {
        // Multiplying before dividing makes each strip start where the last one ended, so rounding
        // leaves no gaps. With a width of 191 the first strips run from 0 to 5 and from 5 to 11.
        int x0 = cap.left + cap.Width() * i / steps, x1 = cap.left + cap.Width() * (i + 1) / steps;
        // Dividing by steps - 1 makes the last strip, with i at 31, exactly the bar's face colour.
        auto mix = [&](int a, int b) { return a + (b - a) * i / (steps - 1); };
        COLORREF c = RGB(mix(GetRValue(from), GetRValue(to)), mix(GetGValue(from), GetGValue(to)),
                         mix(GetBValue(from), GetBValue(to)));
        dc->FillSolidRect(x0, cap.top, x1 - x0, cap.Height(), c);
    }
    CString title;
    GetWindowText(title);
    CRect text = cap;
    text.left += 4;
    text.right = GetHideButtonRect().left - 2;
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(GetSysColor(COLOR_HIGHLIGHTTEXT));
    CFont* old = nullptr;
    CFont font;
    // The size is in tenths of a point, so 80 is 8 points. If the font cannot be made, old stays
    // null and the title is drawn in the font already selected.
    if (font.CreatePointFont(80, "MS Sans Serif")) old = dc->SelectObject(&font);
    dc->DrawText(title, &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
    if (old) dc->SelectObject(old);
    DrawHideButton(dc, GetHideButtonRect(), GetSysColor(COLOR_BTNTEXT));
}

// ---- state ----------------------------------------------------------------------------

void CSizingControlBar::SaveState(LPCTSTR profile) {
    CWinApp* app = AfxGetApp();
    if (!app || !profile) return;
    CString sec = Section(profile, static_cast<UINT>(GetDlgCtrlID()));
    app->WriteProfileInt(sec, "sizeHorzCX", m_szHorz.cx);
    app->WriteProfileInt(sec, "sizeHorzCY", m_szHorz.cy);
    app->WriteProfileInt(sec, "sizeVertCX", m_szVert.cx);
    app->WriteProfileInt(sec, "sizeVertCY", m_szVert.cy);
    app->WriteProfileInt(sec, "sizeFloatCX", m_szFloat.cx);
    app->WriteProfileInt(sec, "sizeFloatCY", m_szFloat.cy);
}

// The present size is passed as the default, so a missing key changes nothing unless that size is
// itself out of range. A stored 5 against a minimum of 33 becomes 33. No layout is done here; a
// caller other than GlobalLoadState has to recalculate the frame.
void CSizingControlBar::LoadState(LPCTSTR profile) {
    CWinApp* app = AfxGetApp();
    if (!app || !profile) return;
    CString sec = Section(profile, static_cast<UINT>(GetDlgCtrlID()));
    // Stored values are kept within what a bar can be: never below its
    // minimum, never beyond the largest window.
    auto get = [&](const char* key, int current, int minimum) {
        int v = static_cast<int>(app->GetProfileInt(sec, key, current));
        return Clamp(v, minimum, kLargest);
    };
    m_szHorz.cx = get("sizeHorzCX", m_szHorz.cx, m_szMinHorz.cx);
    m_szHorz.cy = get("sizeHorzCY", m_szHorz.cy, m_szMinHorz.cy);
    m_szVert.cx = get("sizeVertCX", m_szVert.cx, m_szMinVert.cx);
    m_szVert.cy = get("sizeVertCY", m_szVert.cy, m_szMinVert.cy);
    m_szFloat.cx = get("sizeFloatCX", m_szFloat.cx, m_szMinFloat.cx);
    m_szFloat.cy = get("sizeFloatCY", m_szFloat.cy, m_szMinFloat.cy);
}

void CSizingControlBar::GlobalSaveState(LPCTSTR profile) { GlobalSaveState(nullptr, profile); }
void CSizingControlBar::GlobalLoadState(LPCTSTR profile) { GlobalLoadState(nullptr, profile); }

void CSizingControlBar::GlobalSaveState(CFrameWnd* frame, LPCTSTR profile) {
    // Walks a copy, so a change to the list meanwhile cannot invalidate the loop. A null frame
    // means the bars of all frames; bars without a window are skipped.
    for (CSizingControlBar* b : std::vector<CSizingControlBar*>(Bars()))
        if (b->m_hWnd && (!frame || b->GetDockingFrame() == frame)) b->SaveState(profile);
}

void CSizingControlBar::GlobalLoadState(CFrameWnd* frame, LPCTSTR profile) {
    // Each frame is noted once and laid out after all sizes are loaded, so three bars in one frame
    // cost one RecalcLayout, not three with half the sizes still old.
    std::vector<CFrameWnd*> frames;
    for (CSizingControlBar* b : std::vector<CSizingControlBar*>(Bars())) {
        if (!b->m_hWnd || (frame && b->GetDockingFrame() != frame)) continue;
        b->LoadState(profile);
        if (CFrameWnd* f = b->GetDockingFrame(); f && std::find(frames.begin(), frames.end(), f) == frames.end())
            frames.push_back(f);
    }
    for (CFrameWnd* f : frames)
        if (f->m_hWnd) f->RecalcLayout();
}
