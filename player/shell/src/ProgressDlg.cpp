/*
 * Shows progress as a colour-graded bar in a dialog that closes itself when progress stops. The
 * dialog passes new positions to the bar, which stores them and asks for a repaint; painting first
 * computes the bands and text as plain data, then draws them off screen and copies the result to
 * the window in one go. A timer in the dialog compares the position with the one seen at its last
 * tick, and an unchanged value ends the dialog.
 */
#include <playershell/ProgressDlg.h>

#include <mfc/paint.h>
#include <mfc/winuser.h>

#include <algorithm>
#include <cstdlib>

namespace talplayer {

ShadedBarPaint ComputeShadedBar(int lower, int upper, int pos, int width, COLORREF start, COLORREF end,
                                COLORREF background, bool showPercent) {
    ShadedBarPaint p;
    // The position must lie strictly inside the range, so the bar shows a plain face both at the
    // start and when complete.
    if (!(lower < pos && pos < upper) || upper == 0 || width <= 0) return p;
    p.faceOnly = false;
    // The filled part is measured from 0, not from lower: 25 of 100 on a width of 400 gives 100
    // pixels.
    const int filled = static_cast<int>(static_cast<double>(pos) / upper * width);
    const int sr = GetRValue(start), sg = GetGValue(start), sb = GetBValue(start);
    const int dr = GetRValue(end) - sr, dg = GetGValue(end) - sg, db = GetBValue(end) - sb;
    // The largest change among red, green and blue sets the number of bands, so no colour part
    // moves by more than one step between neighbours.
    const int n = std::max({std::abs(dr), std::abs(dg), std::abs(db)});
    if (n > 0) {
        const double w = static_cast<double>(width) / n;
        for (int i = 0; i < n; ++i) {
            ShadedBand b;
            b.left = static_cast<int>(i * w);
            b.right = static_cast<int>((i + 1) * w);
            b.colour = RGB(sr + i * dr / n, sg + i * dg / n, sb + i * db / n);
            p.bands.push_back(b);
            // The band that passes the filled width is kept whole and background follows it. From
            // black to blue 200 on width 400 the bands are 2 pixels wide; with 100 filled, the
            // last one ends at 102 and background covers 102 to 400.
            if (b.right > filled) {
                p.bands.push_back({b.right, width, background});
                break;
            }
        }
    }
    if (showPercent) p.text.Format("%.0f%%", pos * 100.0 / upper);
    return p;
}

}  // namespace talplayer

// ---- the buffered DC ---------------------------------------------------------------

CBufferedPaintDC::CBufferedPaintDC(CDC* target, const CRect& area) : m_pTarget(target), m_area(area) {
    if (!target) return;
    // When printing, or when the memory DC or its bitmap cannot be made, drawing goes straight to
    // the target. Sizes are raised to at least 1 so that an empty area still yields a bitmap.
    if (target->IsPrinting() || !CreateCompatibleDC(target) ||
        !m_bitmap.CreateCompatibleBitmap(target, std::max(1, area.Width()), std::max(1, area.Height()))) {
        m_pDirect = target;
        return;
    }
    m_pOldBitmap = SelectObject(&m_bitmap);
    // Moves the origin so that callers can draw with the target's own coordinates.
    SetWindowOrg(area.left, area.top);
}

// Copies the finished picture to the target, which must still be valid here. The origin goes back
// to 0 first because the copy reads from the bitmap's corner. The old bitmap is selected again
// before the member bitmap is destroyed, as GDI does not delete a bitmap that is still selected.
CBufferedPaintDC::~CBufferedPaintDC() {
    if (m_pDirect || !m_pTarget) return;
    SetWindowOrg(0, 0);
    m_pTarget->BitBlt(m_area.left, m_area.top, m_area.Width(), m_area.Height(), this, 0, 0, SRCCOPY);
    if (m_pOldBitmap) SelectObject(m_pOldBitmap);
    DeleteDC();
}

// ---- the bar -------------------------------------------------------------------------

void CShadedProgressBar::SetRange(int lower, int upper) {
    m_nLower = lower;
    m_nUpper = upper;
    m_nPos = lower;
    // The handle test lets range and position be set before the window exists. FALSE skips
    // erasing, since painting covers the whole client area.
    if (m_hWnd) Invalidate(FALSE);
}

void CShadedProgressBar::SetPos(int pos) {
    m_nPos = pos;
    if (m_hWnd) Invalidate(FALSE);
}

talplayer::ShadedBarPaint CShadedProgressBar::PaintFor(int width) const {
    return talplayer::ComputeShadedBar(m_nLower, m_nUpper, m_nPos, width, m_crStart, m_crEnd, m_crBack,
                                       m_bShowPercent != FALSE);
}

LRESULT CShadedProgressBar::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // The bar keeps its own range and position (the window under it may be
    // a plain drawn one).
    switch (message) {
    // The older message packs both limits into 16-bit halves of lParam; the 32-bit form below
    // carries them whole.
    case PBM_SETRANGE: SetRange(LOWORD(lParam), HIWORD(lParam)); return 0;
    case PBM_SETRANGE32: SetRange(static_cast<int>(wParam), static_cast<int>(lParam)); return 0;
    case PBM_SETPOS: {
        // The message's contract is to return the previous position, so it is saved before the
        // change.
        const int old = m_nPos;
        SetPos(static_cast<int>(wParam));
        return old;
    }
    case PBM_GETPOS: return m_nPos;
    case PBM_SETSTEP: {
        const int old = m_nStep;
        m_nStep = static_cast<int>(wParam);
        return old;
    }
    // Reports the background as erased, which avoids a flash before Paint fills it.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: Paint(); return 0;
    default: return CProgressCtrl::WindowProc(message, wParam, lParam);
    }
}

void CShadedProgressBar::Paint() {
    CPaintDC paint(this);
    CRect r;
    GetClientRect(&r);
    const talplayer::ShadedBarPaint p = PaintFor(r.Width());
    if (p.faceOnly) {
        paint.FillSolidRect(&r, GetSysColor(COLOR_BTNFACE));
        return;
    }
    // Declared after the paint DC and so destroyed before it; the destructor's copy needs that DC
    // still open.
    CBufferedPaintDC buffered(&paint, r);
    CDC* dc = buffered.Dc();
    dc->FillSolidRect(&r, GetSysColor(COLOR_BTNFACE));
    for (const talplayer::ShadedBand& b : p.bands)
        dc->FillSolidRect(b.left, r.top, b.right - b.left, r.Height() + 1, b.colour);
    if (!p.text.IsEmpty()) {
        dc->SetBkMode(TRANSPARENT);
        dc->SetTextColor(m_crText);
        CRect t = r;
        dc->DrawText(p.text, &t, DT_CENTER | DT_SINGLELINE | DT_VCENTER);
    }
}

// ---- the dialog ----------------------------------------------------------------------

CProgressDlg::CProgressDlg(CWnd* parent) : CDialog(IDD, parent) {}

BOOL CProgressDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    CenterWindow();
    m_nUpper = 100;
    // The bar is attached only once, and before the range is set, so that the control takes its
    // messages through this class.
    if (!m_bar.m_hWnd) m_bar.SubclassDlgItem(IDC_BAR, this);
    m_bar.SetRange(0, 100);
    m_bar.SetShowPercent(TRUE);
    m_nPos = m_nLastSeen = 0;
    m_bOpen = TRUE;
    SetTimer(kIdleTimer, kIdlePeriodMs, nullptr);
    return TRUE;
}

void CProgressDlg::SetPosition(int pos) {
    // A position above the upper limit is ignored, not clamped. Repeating the current one does
    // nothing, so it does not count as progress for the idle check.
    if (pos > m_nUpper || pos == m_nPos) return;
    m_nPos = pos;
    m_bar.SetPos(pos);
}

void CProgressDlg::OnIdleCheck() {
    // If the position is 40 at one tick and still 40 at the next, the dialog ends. Both values
    // start at 0, so a job without progress before the first tick closes it as well.
    if (m_nPos == m_nLastSeen) {
        KillTimer(kIdleTimer);
        EndDialog(0);
        return;
    }
    m_nLastSeen = m_nPos;
}

LRESULT CProgressDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_TIMER:
        if (wParam == kIdleTimer) {
            OnIdleCheck();
            return 0;
        }
        break;
    case WM_CLOSE:
    // EndDialog sends no WM_CLOSE, so the flag is also cleared when the window is destroyed.
    case WM_DESTROY: m_bOpen = FALSE; break;
    default: break;
    }
    return CDialog::WindowProc(message, wParam, lParam);
}
