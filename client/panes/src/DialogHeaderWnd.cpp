/*
 * Paints a header band with an icon, a title and a description across the top of a host dialog.
 * Init makes the host taller and creates the band as its child; MoveControlsDown then shifts the
 * listed controls by the same kHostGrowth to make room. The setters store their value and ask for
 * a repaint, and Paint draws everything from those stored values.
 */
#include <panes/DialogHeaderWnd.h>

#include <mfc/monitor.h>
#include <mfc/paint.h>

#include <algorithm>
#include <cstdio>

#ifndef DT_EDITCONTROL
#define DT_EDITCONTROL 0x00002000u
#endif

namespace {
constexpr int kTitleHeight = 15, kDescriptionHeight = 13;
constexpr int kMargin = 5, kTitleIndent = 10, kDescriptionIndent = 10, kRequestedHeight = 60;
constexpr int kEdge = 2;  // the bottom edge, as wide as a 3-D edge
constexpr int kInset = 1;
constexpr bool kReserveIconRoom = true;

int IconSize(int which) {
    const int v = GetSystemMetrics(which);
    // GetSystemMetrics returns 0 on failure, and 32 then stands in.
    return v > 0 ? v : 32;
}
}  // namespace

// May be called before the window exists; the text is kept and drawn at the first paint.
void CDialogHeaderWnd::SetTitle(const CString& text) {
    m_strTitle = text;
    if (GetSafeHwnd()) Invalidate();
}
void CDialogHeaderWnd::SetDescription(const CString& text) {
    m_strDescription = text;
    if (GetSafeHwnd()) Invalidate();
}
void CDialogHeaderWnd::SetIcon(HICON icon) {
    // Only the handle is kept and Paint uses it each time, so the icon must stay valid as long as
    // the band can be painted.
    m_hIcon = icon;
    if (GetSafeHwnd()) Invalidate();
}

int CDialogHeaderWnd::BandHeight() const {
    const int b = kInset + 2 * kMargin;
    // With a 32-pixel icon the candidates are 60, 11 + 32 = 43 and 11 + 13 + 15 + 2 = 41, so the
    // band is 60 high; a 64-pixel icon raises it to 75.
    return std::max({kRequestedHeight, b + IconSize(SM_CYICON), b + kDescriptionHeight + kTitleHeight + 2});
}

// Call once per host, since each call makes the host taller again. The band starts at -1, -1,
// which puts its top and left border lines outside the client area.
BOOL CDialogHeaderWnd::Init(CWnd* pHost) {
    if (!pHost || !pHost->GetSafeHwnd()) return FALSE;
    CRect r;
    pHost->GetWindowRect(&r);
    pHost->SetWindowPos(nullptr, 0, 0, r.Width(), r.Height() + kHostGrowth, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    return Create(nullptr, "", WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP,
                  CRect(-1, -1, r.Width() - 1, BandHeight() - 1), pHost, 0);
}

void CDialogHeaderWnd::MoveControlsDown(CWnd* pHost, const std::vector<UINT>& ids) {
    if (!pHost || !pHost->GetSafeHwnd()) return;
    for (UINT id : ids) {
        CWnd* c = pHost->GetDlgItem(id);
        if (!c) continue;
        CRect r;
        c->GetWindowRect(&r);
        // SetWindowPos expects a child's position in the parent's client coordinates, while
        // GetWindowRect gives screen ones.
        pHost->ScreenToClient(&r);
        c->SetWindowPos(nullptr, r.left, r.top + kHostGrowth, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

void CDialogHeaderWnd::Paint(CDC* dc) {
    CRect r;
    GetClientRect(&r);
    // The 3-D frame: highlight top and left, shadow bottom and right; the
    // band filled inside, above the bottom edge.
    const COLORREF light = GetSysColor(COLOR_3DHILIGHT), shadow = GetSysColor(COLOR_BTNSHADOW);
    dc->FillSolidRect(r.left, r.top, r.Width(), 1, light);
    dc->FillSolidRect(r.left, r.top, 1, r.Height(), light);
    dc->FillSolidRect(r.left, r.bottom - kEdge, r.Width(), kEdge, shadow);
    dc->FillSolidRect(r.right - 1, r.top, 1, r.Height(), shadow);
    // In a client area of 200 x 60 this fills 198 x 57 from 1, 1, leaving rows 58 and 59 to the
    // bottom edge.
    dc->FillSolidRect(r.left + 1, r.top + 1, r.Width() - 2, r.Height() - 1 - kEdge, GetSysColor(COLOR_WINDOW));
    if (m_hIcon) dc->DrawIcon(kMargin, kMargin, m_hIcon);

    // Both fonts made anew for each paint.
    auto font = [](int height, int weight) {
        LOGFONT lf{};
        lf.lfHeight = height;
        lf.lfWeight = weight;
        lf.lfQuality = PROOF_QUALITY;
        lf.lfPitchAndFamily = 6;
        std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", "Arial");
        return lf;
    };
    CFont title, description;
    const LOGFONT lt = font(kTitleHeight, FW_BOLD), ld = font(kDescriptionHeight, FW_NORMAL);
    title.CreateFontIndirect(&lt);
    description.CreateFontIndirect(&ld);
    CRect t;
    // kReserveIconRoom keeps the text in the same column with or without an icon: 10 + 5 + 32 = 47
    // for a 32-pixel icon.
    t.left = r.left + kTitleIndent + ((m_hIcon || kReserveIconRoom) ? kMargin + IconSize(SM_CXICON) : 0);
    t.top = r.top + kMargin;
    t.bottom = t.top + kTitleHeight;
    t.right = r.right - kInset - kMargin;
    const UINT flags = DT_LEFT | DT_END_ELLIPSIS | DT_EDITCONTROL | DT_WORDBREAK;
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(GetSysColor(COLOR_WINDOWTEXT));
    CFont* old = dc->SelectObject(&title);
    dc->DrawText(m_strTitle, &t, flags);
    // The description starts where the title's box ends, 10 pixels further in, and may use the
    // rest of the band.
    CRect d(t.left + kDescriptionIndent, t.bottom, t.right, r.bottom);
    dc->SelectObject(&description);
    dc->DrawText(m_strDescription, &d, flags);
    // The old font goes back before the two local fonts are destroyed, as GDI cannot properly
    // delete a font that is still selected.
    dc->SelectObject(old);
}

LRESULT CDialogHeaderWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PAINT: {
        CPaintDC dc(this);
        Paint(&dc);
        return 0;
    }
    // Paint covers the whole client area, so skipping the erase avoids flicker.
    case WM_ERASEBKGND: return 1;
    default: return CWnd::WindowProc(message, wParam, lParam);
    }
}
