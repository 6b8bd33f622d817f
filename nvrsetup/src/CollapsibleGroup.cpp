/*
 * Draws a clickable header with an arrow, a bold caption and an etched line, and folds or unfolds
 * the sibling windows below it. A click left of the line calls Collapse or Expand; both do nothing
 * while the section height, which ComputeSectionHeight measures, is zero. They build a list of
 * moves for MoveControls, which shifts the windows frame by frame, paints through DrawFrame and
 * pumps messages in between. Collapse leaves the hidden windows and their offsets in m_parked,
 * from which Expand restores them.
 */
#include <quorlan/CollapsibleGroup.h>

#include <mfc/paint.h>
#include <mfc/winuser.h>
#include <win/module.h>
#include <win/time.h>

#include <cmath>
#include <vector>

namespace {

// The visual-styles library: loaded once, each function looked up when called.
class ThemeLibrary {
public:
    // The handle stays null if the library cannot be loaded, so the destructor and the lookup both
    // test it.
    ThemeLibrary() : m_module(LoadLibraryA("UxTheme.dll")) {}
    ~ThemeLibrary() {
        if (m_module) FreeLibrary(m_module);
    }
    bool IsAppThemed() const {
        // The library's functions are looked up by name at every call.
        const FARPROC fn = m_module ? GetProcAddress(m_module, "IsAppThemed") : nullptr;
        // A missing library or a missing function counts as "not themed".
        return fn && fn() != 0;
    }

private:
    HMODULE m_module;
};

// The static is built on the first call and shared by later ones; the library is freed when the
// program ends.
const ThemeLibrary& Theme() {
    static const ThemeLibrary theme;
    return theme;
}

// Truncation goes toward zero, so only positive values round to the nearest: 2.5 gives 3, but
// -120.0 becomes trunc(-119.5) = -119. MoveControls therefore does not use it for the end of a
// move.
int Round(double v) { return static_cast<int>(std::trunc(v + 0.5)); }

}  // namespace

bool IsAppThemedNow() { return Theme().IsAppThemed(); }

// ---- the separator line -----------------------------------------------------------------

BEGIN_MESSAGE_MAP(CSeparatorLine, CStatic)
ON_WM_PAINT()
ON_MESSAGE(WM_PRINT, OnPrint)
ON_MESSAGE(WM_PRINTCLIENT, OnPrint)
END_MESSAGE_MAP()

BOOL CSeparatorLine::PreCreateWindow(CREATESTRUCT& cs) {
    cs.lpszName = nullptr;
    cs.dwExStyle |= WS_EX_TRANSPARENT;
    return CStatic::PreCreateWindow(cs);
}

// PreCreateWindow runs only for a window created through this class; clearing the text and setting
// the style here also covers a control that already exists and is attached.
void CSeparatorLine::PreSubclassWindow() {
    CStatic::PreSubclassWindow();
    SetWindowText("");
    ModifyStyleEx(0, WS_EX_TRANSPARENT);
}

void CSeparatorLine::OnPaint() {
    CPaintDC dc(this);
    Draw(&dc, 0);
}

LRESULT CSeparatorLine::OnPrint(WPARAM wParam, LPARAM lParam) {
    // WM_PRINT and WM_PRINTCLIENT carry the device context in wParam and the drawing flags in
    // lParam.
    if (CDC* dc = CDC::FromHandle(reinterpret_cast<HDC>(wParam))) Draw(dc, static_cast<UINT>(lParam));
    return 0;
}

void CSeparatorLine::Draw(CDC* dc, UINT) {
    CRect rc;
    GetClientRect(&rc);
    // Without visual styles (always so here: the styles library is absent)
    // the two-pixel etched line of the button colours.
    dc->FillSolidRect(&rc, GetSysColor(COLOR_BTNFACE));
    // The longer side decides the direction. A client area 200 wide and 15 high gets its shadow on
    // row 7 and its highlight on row 8, each 196 pixels long and starting at x = 2.
    const int w = rc.Width(), h = rc.Height();
    if (h <= w) {
        const int y = rc.top + (h - 1) / 2;
        dc->FillSolidRect(rc.left + 2, y, w - 4, 1, GetSysColor(COLOR_BTNSHADOW));
        dc->FillSolidRect(rc.left + 2, y + 1, w - 4, 1, GetSysColor(COLOR_BTNHIGHLIGHT));
    } else {
        const int x = rc.left + (w - 1) / 2;
        dc->FillSolidRect(x, rc.top + 2, 1, h - 4, GetSysColor(COLOR_BTNSHADOW));
        dc->FillSolidRect(x + 1, rc.top + 2, 1, h - 4, GetSysColor(COLOR_BTNHIGHLIGHT));
    }
}

// ---- the header ---------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CCollapsibleGroup, CWnd)
ON_WM_PAINT()
ON_WM_LBUTTONDOWN()
ON_MESSAGE(WM_SETTEXT, OnSetText)
ON_MESSAGE(WM_PRINT, OnPrint)
ON_MESSAGE(WM_PRINTCLIENT, OnPrint)
END_MESSAGE_MAP()

CCollapsibleGroup::CCollapsibleGroup() = default;

CCollapsibleGroup::~CCollapsibleGroup() {
    m_parked.clear();
    // The line's window is destroyed while its C++ object still exists, since members are
    // destructed only after this body.
    if (m_separator.GetSafeHwnd()) m_separator.DestroyWindow();
}

void CCollapsibleGroup::PreSubclassWindow() {
    CWnd::PreSubclassWindow();
    // Without SS_NOTIFY a static control lets mouse clicks fall through to its parent, and
    // OnLButtonDown would not be reached.
    ModifyStyle(0, SS_NOTIFY);
    LOGFONT lf{};
    CFont* current = CFont::FromHandle(reinterpret_cast<HFONT>(SendMessage(WM_GETFONT)));
    // With no usable font to copy, a character height of 11 pixels and an empty face name leave
    // the choice of face to the system.
    if (!current || !current->m_hObject || !current->GetLogFont(&lf)) {
        lf.lfHeight = -11;
        lf.lfFaceName[0] = 0;
    }
    lf.lfWeight = FW_BOLD;
    if (m_font.CreateFontIndirect(&lf))
        SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(static_cast<HFONT>(m_font)), FALSE);
    CWnd::GetWindowText(m_strCaption);
    // The caption has just been saved, and the window's own text is now emptied. Calling
    // DefWindowProc directly matters: a WM_SETTEXT sent through the window would land in OnSetText
    // and wipe m_strCaption.
    DefWindowProc(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(""));
    LayoutSeparator();
}

// Rebuilds the line window from scratch to the right of the caption. The 16 matches the x at which
// Draw starts the text, so a measured width of 60 puts the line's left edge at 76.
void CCollapsibleGroup::LayoutSeparator() {
    if (m_separator.GetSafeHwnd()) m_separator.DestroyWindow();
    CRect rc;
    GetClientRect(&rc);
    m_nHeaderWidth = rc.Width();
    CSize text(0, 0);
    if (CDC* dc = GetDC()) {
        // The bold font has to be selected before measuring, or the width would not match what
        // Draw puts out.
        CFont* old = m_font.m_hObject ? dc->SelectObject(&m_font) : nullptr;
        // The added space leaves a gap between the caption and the line; an empty caption measures
        // as zero width.
        const CString measured = m_strCaption.IsEmpty() ? CString() : m_strCaption + " ";
        if (!measured.IsEmpty()) text = dc->GetTextExtent(measured);
        if (old) dc->SelectObject(old);
        ReleaseDC(dc);
    }
    CRect line = rc;
    line.left += text.cx + 16;
    if (IsAppThemedNow()) line.top += text.cy / 3;
    m_separator.Create(nullptr, WS_CHILD | WS_VISIBLE, line, this, IDC_SEPARATOR_LINE);
}

LRESULT CCollapsibleGroup::OnSetText(WPARAM, LPARAM lParam) {
    // The text is kept here and not passed on to the base class, so the control's own text stays
    // empty. A null pointer clears the caption.
    m_strCaption = lParam ? reinterpret_cast<const char*>(lParam) : "";
    RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE);
    return TRUE;
}

void CCollapsibleGroup::OnPaint() {
    CPaintDC dc(this);
    Draw(&dc, 0);
}

LRESULT CCollapsibleGroup::OnPrint(WPARAM wParam, LPARAM lParam) {
    if (CDC* dc = CDC::FromHandle(reinterpret_cast<HDC>(wParam))) Draw(dc, static_cast<UINT>(lParam));
    return 0;
}

void CCollapsibleGroup::Draw(CDC* dc, UINT printFlags) {
    if (m_separator.GetSafeHwnd()) {
        // The line prints itself into this context at its place.
        CRect line;
        m_separator.GetWindowRect(&line);
        ScreenToClient(&line);
        // The line draws from its own (0, 0), so the origin is moved to its place in the header
        // first and put back afterwards, before the caption and arrow are drawn.
        const CPoint old = dc->GetViewportOrg();
        dc->SetViewportOrg(old.x + line.left, old.y + line.top);
        m_separator.SendMessage(WM_PRINT, reinterpret_cast<WPARAM>(dc->GetSafeHdc()), printFlags);
        dc->SetViewportOrg(old.x, old.y);
    }
    CFont* oldFont = m_font.m_hObject ? dc->SelectObject(&m_font) : nullptr;
    dc->SetBkMode(TRANSPARENT);
    dc->TextOut(16, 0, m_strCaption, m_strCaption.GetLength());
    if (oldFont) dc->SelectObject(oldFont);
    // The arrow is outlined and filled in the context's text colour, so it follows the caption.
    const COLORREF colour = dc->GetTextColor();
    CPen pen(PS_SOLID, 1, colour);
    CBrush brush(colour);
    CPen* oldPen = dc->SelectObject(&pen);
    CBrush* oldBrush = dc->SelectObject(&brush);
    const POINT right[3] = {{0, 3}, {8, 7}, {0, 11}};
    const POINT down[3] = {{0, 3}, {8, 3}, {4, 11}};
    dc->Polygon(m_bCollapsed ? right : down, 3);
    // The old pen and brush must go back before the local ones are destroyed, because GDI objects
    // must not be deleted while selected.
    dc->SelectObject(oldPen);
    dc->SelectObject(oldBrush);
}

void CCollapsibleGroup::OnLButtonDown(UINT nFlags, CPoint point) {
    // MoveControls pumps messages, so a click can arrive in the middle of a fold; the flag keeps
    // it from starting a second one.
    if (!m_bAnimating) {
        // Without a line window the limit stays 0, and a click inside the header toggles nothing.
        CRect line(0, 0, 0, 0);
        if (m_separator.GetSafeHwnd()) {
            m_separator.GetWindowRect(&line);
            ScreenToClient(&line);
        }
        if (point.x < line.left) {
            if (m_bCollapsed) Expand();
            else Collapse();
        }
    }
    CWnd::OnLButtonDown(nFlags, point);
}

// Converts to the parent's client coordinates, the ones SetWindowPos expects for a child window.
// Without a parent the result stays in screen coordinates.
RECT CCollapsibleGroup::ParentRect(HWND child) const {
    RECT r{};
    ::GetWindowRect(child, &r);
    if (CWnd* parent = GetParent()) parent->ScreenToClient(&r);
    return r;
}

// The section runs from the header's top to the top of the end control, or to the bottom of the
// parent's client area when no end control is set or found.
void CCollapsibleGroup::GetSectionRange(int& top, int& bottom) {
    CWnd* parent = GetParent();
    RECT me = ParentRect(m_hWnd);
    top = me.top;
    CRect client(0, 0, 0, 0);
    if (parent) parent->GetClientRect(&client);
    bottom = client.bottom;
    if (parent && m_nEndControlId)
        if (CWnd* end = parent->GetDlgItem(m_nEndControlId)) bottom = ParentRect(end->GetSafeHwnd()).top;
}

// Measure while the section is open. With the header's bottom at 40 and the end control at 165 the
// height is 165 - 40 - 5 = 120; once collapsed, that control sits at 45 and the result would be 0,
// which makes Expand return at once.
int CCollapsibleGroup::ComputeSectionHeight() {
    int top = 0, bottom = 0;
    GetSectionRange(top, bottom);
    m_nSectionHeight = bottom - ParentRect(m_hWnd).bottom - 5;
    return m_nSectionHeight;
}

// Empties the thread's whole queue without waiting, which keeps the program responsive during a
// move. Other handlers can therefore run in the middle of Collapse or Expand.
void CCollapsibleGroup::PumpMessages() {
    MSG msg;
    while (::PeekMessage(&msg, HWND(), 0, 0, PM_REMOVE)) {
        if (PreTranslateMessage(&msg)) continue;
        ::TranslateMessage(&msg);
        ::DispatchMessage(&msg);
    }
}

void CCollapsibleGroup::Collapse() {
    if (m_bCollapsed || m_nSectionHeight == 0) return;
    m_bAnimating = TRUE;
    int top = 0, bottom = 0;
    GetSectionRange(top, bottom);
    CWnd* parent = GetParent();
    MoveList moves;
    m_parked.clear();
    // The walk follows the z-order, so the calls inside it pass SWP_NOZORDER to leave that order
    // undisturbed.
    for (HWND h = ::GetWindow(parent->GetSafeHwnd(), GW_CHILD); h; h = ::GetWindow(h, GW_HWNDNEXT)) {
        if (h == m_hWnd) continue;
        const RECT r = ParentRect(h);
        if (r.top < top) continue;
        // With top 20, bottom 165 and height 120, a control at 50 to 70 is parked with offset 30,
        // while one at 165 to 180 moves up to 45. A control ending exactly at the bottom is moved,
        // not parked.
        if (r.bottom < bottom) {
            // The offset is relative to the header's top, so the control returns to the right
            // place even if the header has moved meanwhile.
            m_parked[HwndToValue(h)] = r.top - top;
            ::ShowWindow(h, SW_HIDE);
            ::SetWindowPos(h, HWND(), r.left, top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER);
        } else {
            moves[HwndToValue(h)] = {0, -m_nSectionHeight, 0, 0};
        }
    }
    if (m_bResizeParent) moves[HwndToValue(parent->GetSafeHwnd())] = {0, 0, 0, -m_nSectionHeight};
    // A negative time makes MoveControls skip the frames and go straight to the end position.
    MoveControls(moves, m_bAnimateCollapse ? m_fAnimationTime : -1.0f);
    // Set only after the move, so the animation frames still show the downward arrow and the final
    // redraw shows the new one.
    m_bCollapsed = TRUE;
    m_bAnimating = FALSE;
    parent->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

void CCollapsibleGroup::Expand() {
    if (!m_bCollapsed || m_nSectionHeight == 0) return;
    m_bAnimating = TRUE;
    int top = 0, bottom = 0;
    GetSectionRange(top, bottom);
    CWnd* parent = GetParent();
    MoveList moves;
    if (m_bResizeParent) moves[HwndToValue(parent->GetSafeHwnd())] = {0, 0, 0, m_nSectionHeight};
    for (HWND h = ::GetWindow(parent->GetSafeHwnd(), GW_CHILD); h; h = ::GetWindow(h, GW_HWNDNEXT)) {
        // Parked windows were placed at the header's top and would pass the test below; they are
        // left out here and restored after the others have made room.
        if (h == m_hWnd || m_parked.count(HwndToValue(h))) continue;
        if (ParentRect(h).top >= top) moves[HwndToValue(h)] = {0, m_nSectionHeight, 0, 0};
    }
    MoveControls(moves, m_fAnimationTime);
    for (const auto& [value, offset] : m_parked) {
        const HWND h = HwndFromValue(value);
        const RECT r = ParentRect(h);
        ::SetWindowPos(h, HWND(), r.left, top + offset, r.right - r.left, r.bottom - r.top, SWP_NOZORDER);
        ::ShowWindow(h, SW_SHOW);
    }
    m_bCollapsed = FALSE;
    m_bAnimating = FALSE;
    parent->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

// Start rectangles are recorded once and each frame is computed from them, so rounding errors do
// not add up from frame to frame.
void CCollapsibleGroup::MoveControls(const MoveList& moves, float seconds) {
    CWnd* parent = GetParent();
    const uint32_t parentValue = parent ? HwndToValue(parent->GetSafeHwnd()) : 0;
    struct Start {
        HWND h;
        RECT r;
        Move m;
    };
    std::vector<Start> windows;
    bool hasParent = false;
    Move parentMove{};
    RECT parentRect{};
    for (const auto& [value, m] : moves) {
        const HWND h = HwndFromValue(value);
        // The parent is kept apart because windows in one deferred batch must share the same
        // parent; its rectangle is in screen coordinates and only its size is used.
        if (value == parentValue) {
            hasParent = true;
            parentMove = m;
            ::GetWindowRect(h, &parentRect);
        } else {
            windows.push_back({h, ParentRect(h), m});
        }
    }
    // A frame's share of a move; the end is the whole move (rounding half up
    // would leave a pixel of a move upward or leftward out).
    auto share = [](double t, int delta) { return t >= 1.0 ? delta : Round(t * delta); };
    // Every window of the list in one deferred batch, without redrawing but
    // for the final placement; the parent is resized at its place.
    auto place = [&](double t) {
        HDWP batch = BeginDeferWindowPos(static_cast<int>(windows.size()));
        for (const Start& w : windows) {
            // For a move of -120 at t = 0.25 the share is trunc(-29.5) = -29; at t = 1 it is
            // exactly -120.
            const int left = w.r.left + share(t, w.m.dx), topEdge = w.r.top + share(t, w.m.dy);
            const int right = w.r.right + share(t, w.m.dx + w.m.dwidth);
            const int bottom = w.r.bottom + share(t, w.m.dy + w.m.dheight);
            if (batch)
                batch = ::DeferWindowPos(batch, w.h, HWND(), left, topEdge, right - left, bottom - topEdge,
                                         SWP_NOZORDER | (t < 1.0 ? SWP_NOREDRAW : 0u));
        }
        // A failed DeferWindowPos returns null; the remaining windows are then not added, and
        // there is no batch left to end.
        if (batch) EndDeferWindowPos(batch);
        if (hasParent)
            ::SetWindowPos(parent->GetSafeHwnd(), HWND(), 0, 0,
                           parentRect.right - parentRect.left + share(t, parentMove.dwidth),
                           parentRect.bottom - parentRect.top + share(t, parentMove.dheight),
                           SWP_NOZORDER | SWP_NOMOVE);
    };
    m_nFramesDrawn = 0;
    if (parent && parent->IsWindowVisible() && seconds >= 0) {
        // Half a second at 30 frames per second gives 15 frames: the loop draws 1 to 14 and the
        // last placement follows it. Zero seconds takes one second's worth of frames, run without
        // waiting since the budget is 0.
        const int frames = seconds == 0 ? Round(m_fFramesPerSecond) : Round(seconds * m_fFramesPerSecond);
        const double budget = seconds * 1000.0;
        LARGE_INTEGER freq{}, start{}, now{};
        QueryPerformanceFrequency(&freq);
        QueryPerformanceCounter(&start);
        auto elapsed = [&] {
            QueryPerformanceCounter(&now);
            // Ticks per second times 0.001 is ticks per millisecond, so the result has the same
            // unit as the budget.
            return static_cast<double>(now.QuadPart - start.QuadPart) / (static_cast<double>(freq.QuadPart) * 0.001);
        };
        for (int i = 1; i < frames; ++i) {
            const double t = static_cast<double>(i) / frames;
            place(t);
            DrawFrame(parent);
            ++m_nFramesDrawn;
            PumpMessages();
            if (budget > 0) {
                double e = elapsed();
                while (e < budget * t) {
                    PumpMessages();
                    e = elapsed();
                }
                // With a budget of 500 ms, 15 frames and 200 ms gone, due is 6 - 1 = 5; an i of 3
                // jumps to 5 and the loop goes on with frame 6.
                const int due = static_cast<int>(std::trunc(e / budget * frames + 0.5)) - 1;
                if (due > i) i = due;  // late frames are skipped
            }
        }
    }
    // Runs in every case, with or without frames, and is the one placement that lets the windows
    // redraw.
    place(1.0);
}

// Prints the whole parent, frame and children included, into a bitmap and copies it to the screen
// in one step, because the windows were moved with redrawing off.
void CCollapsibleGroup::DrawFrame(CWnd* parent) {
    RECT wr{};
    parent->GetWindowRect(&wr);
    const int width = wr.right - wr.left, height = wr.bottom - wr.top;
    if (width <= 0 || height <= 0) return;
    CWindowDC target(parent);
    if (!target.GetSafeHdc()) return;
    CDC memory;
    CBitmap picture;
    // The bitmap is made from the window's context; a fresh memory context holds a monochrome
    // bitmap and would yield another of that kind.
    if (!memory.CreateCompatibleDC(&target) || !picture.CreateCompatibleBitmap(&target, width, height)) return;
    CBitmap* old = memory.SelectObject(&picture);
    parent->SendMessage(WM_PRINT, reinterpret_cast<WPARAM>(memory.GetSafeHdc()),
                        PRF_NONCLIENT | PRF_CLIENT | PRF_ERASEBKGND | PRF_CHILDREN);
    target.BitBlt(0, 0, width, height, &memory, 0, 0, SRCCOPY);
    memory.SelectObject(old);
    memory.DeleteDC();
}
