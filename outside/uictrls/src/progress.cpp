// Gradient and text progress bars and the busy bar.
#include <QtGui/QFont>
#include <QtGui/QLinearGradient>

#include "drawn_p.h"

using namespace zyv::uictrls;

// ---- CProgressCtrlX -------------------------------------------------------------------------
IMPLEMENT_DYNAMIC(CProgressCtrlX, CProgressCtrl)

CProgressCtrlX::CProgressCtrlX() = default;

void CProgressCtrlX::PreSubclassWindow() {
    CProgressCtrl::PreSubclassWindow();
    AttachSurface(m_hWnd);
}
void CProgressCtrlX::SetGradientColors(COLORREF start, COLORREF end) {
    m_start = start;
    m_end = end;
    Redraw();
}
void CProgressCtrlX::SetBkColor(COLORREF colour) {
    m_back = colour;
    Redraw();
}
void CProgressCtrlX::SetShowPercent(BOOL show) {
    m_percent = show;
    Redraw();
}

// The base class takes in the message first, because drawing reads range, position and text back
// from the control.
LRESULT CProgressCtrlX::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT r = CProgressCtrl::WindowProc(message, wParam, lParam);
    if ((message >= PBM_SETRANGE && message <= PBM_SETRANGE32) || message == PBM_DELTAPOS || message == PBM_SETSTEP ||
        message == WM_SETTEXT)
        Redraw();
    return r;
}

// Shared by both progress classes, which differ in the text they pass in. An empty range leaves
// out the fill but still draws background, frame and text.
void CProgressCtrlX::DrawBar(void* painter, int cx, int cy, const CString& text) {
    QPainter& p = P(painter);
    int lo = 0, hi = 0;
    GetRange(lo, hi);
    int pos = GetPos();
    p.fillRect(0, 0, cx, cy, Colour(m_back));
    if (hi > lo) {
        // The fill lies inside the one-pixel frame, hence cx - 2: range 0 to 200, position 50 and
        // width 102 give 50 * 100 / 200 = 25 pixels. The product is formed in 64 bits because a
        // large range times the width could overflow an int.
        int fill = static_cast<int>(static_cast<int64_t>(std::clamp(pos, lo, hi) - lo) * (cx - 2) / (hi - lo));
        // The gradient spans the whole control, not the filled part, so colours stay in place as
        // the bar grows and the end colour shows up only near the end.
        QLinearGradient g(0, 0, cx, 0);
        g.setColorAt(0, Colour(m_start));
        g.setColorAt(1, Colour(m_end));
        p.fillRect(1, 1, fill, cy - 2, g);
    }
    p.setPen(QColor(128, 128, 128));
    p.drawRect(0, 0, cx - 1, cy - 1);
    if (!text.IsEmpty()) {
        QFont f(QStringLiteral("Arial"));
        // The text follows the bar's height within 8 to 13 pixels: a bar 16 high gets 12, one 30
        // high gets 13.
        f.setPixelSize(std::max(8, std::min(13, cy - 4)));
        p.setFont(f);
        p.setPen(QColor(0, 0, 0));
        p.drawText(QRect(0, 0, cx, cy), Qt::AlignCenter | Qt::TextSingleLine, Q(text));
    }
}

namespace {
CString Percent(const CProgressCtrl& bar) {
    int lo = 0, hi = 0;
    bar.GetRange(lo, hi);
    // Rounded down, so position 2 in a range of 0 to 3 gives 66 and 100 appears only at the upper
    // end. An empty range gives 0 instead of dividing by zero.
    int pct =
        hi > lo ? static_cast<int>(static_cast<int64_t>(std::clamp(bar.GetPos(), lo, hi) - lo) * 100 / (hi - lo)) : 0;
    CString s;
    s.Format("%d%%", pct);
    return s;
}
}  // namespace

void CProgressCtrlX::DrawPart(void* painter, int cx, int cy) {
    DrawBar(painter, cx, cy, m_percent ? Percent(*this) : CString());
}

// ---- CTextProgressCtrl ------------------------------------------------------------------------
IMPLEMENT_DYNAMIC(CTextProgressCtrl, CProgressCtrlX)

CTextProgressCtrl::CTextProgressCtrl() { m_percent = TRUE; }

// A window text set by the program wins over the percentage; clearing it brings the percentage
// back.
CString CTextProgressCtrl::GetShownText() const {
    CString text;
    GetWindowText(text);
    if (text.IsEmpty() && m_percent) return Percent(*this);
    return text;
}
void CTextProgressCtrl::DrawPart(void* painter, int cx, int cy) { DrawBar(painter, cx, cy, GetShownText()); }

// ---- CKCBusyProgressCtrl ------------------------------------------------------------------------
namespace {
constexpr UINT_PTR kBusyTimer = 0xB05;
}

IMPLEMENT_DYNAMIC(CKCBusyProgressCtrl, CStatic)
BEGIN_MESSAGE_MAP(CKCBusyProgressCtrl, CStatic)
ON_WM_TIMER()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CKCBusyProgressCtrl::CKCBusyProgressCtrl(int nNumSteps, int nCurPos)
    : m_steps(std::max(1, nNumSteps)), m_pos(nCurPos), m_initialPos(nCurPos) {}
CKCBusyProgressCtrl::~CKCBusyProgressCtrl() = default;

void CKCBusyProgressCtrl::PreSubclassWindow() {
    CStatic::PreSubclassWindow();
    AttachSurface(m_hWnd);
}

void CKCBusyProgressCtrl::SetNumSteps(int nNumSteps) {
    m_steps = std::max(1, nNumSteps);
    // Keeps the lit block inside the bar: going from 10 steps to 5 with position 8 moves it to 4.
    if (m_pos >= m_steps) m_pos = m_steps - 1;
    Redraw();
}
void CKCBusyProgressCtrl::SetSpeed(int nSpeedMs) {
    m_speed = std::max(10, nSpeedMs);
    // Setting the same timer id again replaces the interval, so a new speed takes effect while the
    // bar is running.
    if (m_running && m_hWnd) SetTimer(kBusyTimer, static_cast<UINT>(m_speed));
}
void CKCBusyProgressCtrl::SetRange(int nLower, int nUpper) {
    if (nUpper <= nLower) return;
    m_lower = nLower;
    m_upper = nUpper;
}

void CKCBusyProgressCtrl::Start() {
    if (!m_hWnd) return;
    AttachSurface(m_hWnd);
    // Running is recorded just when the timer was really granted; OnTimer ignores its ticks
    // otherwise.
    m_running = SetTimer(kBusyTimer, static_cast<UINT>(m_speed)) != 0;
}
// The bar stops where it is; Reset is what takes it back to its starting position.
void CKCBusyProgressCtrl::End() {
    if (m_running && m_hWnd) KillTimer(kBusyTimer);
    m_running = false;
    Redraw();
}
void CKCBusyProgressCtrl::Reset() {
    // Position -1 lights no block. It is also used when the starting position lies beyond the
    // steps, and the next forward step then goes to block 0.
    m_pos = m_initialPos < m_steps ? m_initialPos : -1;
    m_dir = 1;
    Redraw();
}

// With 5 steps, forward goes from 4 to 0 and backward from 0 to 4. Back and forth turns round at
// the ends.
void CKCBusyProgressCtrl::Step() {
    switch (m_type) {
    case BPC_BUSY_LTR:  // wrap forward
        m_pos = m_pos + 1 >= m_steps ? 0 : m_pos + 1;
        break;
    case BPC_BUSY_RTL:  // wrap backward
        m_pos = m_pos <= 0 ? m_steps - 1 : m_pos - 1;
        break;
    default:  // back and forth
        // A single block has no neighbour to move to, so turning round would make no sense here.
        if (m_steps == 1) {
            m_pos = 0;
            break;
        }
        // The direction flips before the move, so an end block is lit for one tick: with 5 steps,
        // 4 is followed by 3. The clamp catches a starting position outside the bar.
        if (m_pos + m_dir >= m_steps || m_pos + m_dir < 0) m_dir = -m_dir;
        m_pos = std::clamp(m_pos + m_dir, 0, m_steps - 1);
        break;
    }
    Redraw();
}

void CKCBusyProgressCtrl::OnTimer(UINT_PTR nIDEvent) {
    if (nIDEvent == kBusyTimer && m_running) Step();
    else CStatic::OnTimer(nIDEvent);
}
void CKCBusyProgressCtrl::OnDestroy() {
    // The timer is stopped while the window handle is still valid.
    End();
    CStatic::OnDestroy();
}

void CKCBusyProgressCtrl::DrawPart(void* painter, int cx, int cy) {
    QPainter& p = P(painter);
    p.fillRect(0, 0, cx, cy, QColor(240, 240, 240));
    int gap = 2;
    // Each share includes one gap: a width of 102 with 5 steps gives (102 - 2) / 5 = 20, so blocks
    // are 18 wide, start at 2, 22 and so on, and leave 2 pixels free at the right. Working in
    // doubles spreads the remainder evenly.
    double w = (cx - gap) / static_cast<double>(m_steps);
    for (int i = 0; i < m_steps; ++i) {
        bool lit = m_fill == BPC_BUSY_FILL ? (i == m_pos) : (i <= m_pos && m_type != BPC_BUSY_PINGPONG) || i == m_pos;
        QRectF r(gap + i * w, gap, w - gap, cy - 2 * gap);
        p.setPen(Colour(lit ? m_edgeHi : m_edge));
        p.setBrush(Colour(lit ? m_faceHi : m_face));
        p.drawRect(r);
    }
}
