// Faded caption lines, separator lines and section headers.
#include <QtGui/QFont>
#include <QtGui/QLinearGradient>

#include "drawn_p.h"

using namespace zyv::uictrls;

namespace {
// OnTimer compares ids with this one, so a timer set under another id still reaches CStatic.
constexpr UINT_PTR kFadeTimer = 0x5AD;
// A full fade-in takes ten ticks from 0 to 100, which at 40 ms a tick is about 400 ms.
constexpr int kFadeStep = 10;  // percent per tick
constexpr UINT kFadeMs = 40;
}  // namespace

// ---- CStaticFader -----------------------------------------------------------------------
IMPLEMENT_DYNAMIC(CStaticFader, CStatic)
BEGIN_MESSAGE_MAP(CStaticFader, CStatic)
ON_WM_TIMER()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CStaticFader::CStaticFader() = default;
CStaticFader::~CStaticFader() = default;

void CStaticFader::PreSubclassWindow() {
    CStatic::PreSubclassWindow();
    AttachSurface(m_hWnd);
}
// The setters and Display2 end here. Before the window exists the new values are just stored, and
// PreSubclassWindow attaches the surface once there is a handle.
void CStaticFader::Apply() {
    if (m_hWnd) AttachSurface(m_hWnd);
    Redraw();
}
void CStaticFader::SetBackgroundColour(COLORREF colour) {
    m_back = colour;
    Apply();
}
void CStaticFader::SetMainTextColour(COLORREF colour) {
    m_fore = colour;
    Apply();
}
void CStaticFader::SetDrawShadow(bool draw) {
    m_shadow = draw;
    Apply();
}
void CStaticFader::SetDrawBorder(bool draw) {
    m_border = draw;
    Apply();
}
void CStaticFader::SetAlignLeft() {
    m_centre = false;
    Apply();
}
void CStaticFader::SetAlignCentre() {
    m_centre = true;
    Apply();
}
// Switching the timer on starts no fade by itself; the next Display2 call with a second text does.
// Switching it off during a fade jumps to step 100, so that the second text does not stay stuck at
// a half-faded colour.
void CStaticFader::SetStaticTimer(bool run) {
    m_timer = run;
    if (!run && m_hWnd) {
        KillTimer(kFadeTimer);
        m_fadeStep = 100;
    }
    Apply();
}

void CStaticFader::Display2(CString strText, CString strSubText, int fadePercent, bool bUnderline, int fontHeight,
                            int fontWeight) {
    m_text = strText;
    m_subText = strSubText;
    m_fade = std::clamp(fadePercent, 0, 100);
    m_underline = bUnderline;
    // A height of zero or less falls back to 14 pixels, and the weight is held within 100 to 900
    // because DrawPart casts it straight to a QFont weight.
    m_fontHeight = fontHeight > 0 ? fontHeight : 14;
    m_fontWeight = std::clamp(fontWeight, 100, 900);
    // The window text follows, so GetWindowText and the value exchange see it.
    if (m_hWnd) SetWindowText(strText);
    if (m_timer && m_hWnd && !strSubText.IsEmpty()) {
        m_fadeStep = 0;
        // Setting a timer under the same id restarts it, so a new caption arriving during a fade
        // begins again at step 0.
        SetTimer(kFadeTimer, kFadeMs);
    } else {
        // Step 100 draws the second text in its final colour at once. A timer left from an earlier
        // caption finds the step at 100 on its next tick and kills itself.
        m_fadeStep = 100;
    }
    Apply();
}

void CStaticFader::OnTimer(UINT_PTR nIDEvent) {
    if (nIDEvent != kFadeTimer) {
        CStatic::OnTimer(nIDEvent);
        return;
    }
    m_fadeStep = std::min(100, m_fadeStep + kFadeStep);
    if (m_fadeStep >= 100) KillTimer(kFadeTimer);
    Redraw();
}
void CStaticFader::OnDestroy() {
    KillTimer(kFadeTimer);
    CStatic::OnDestroy();
}

void CStaticFader::DrawPart(void* painter, int cx, int cy) {
    QPainter& p = P(painter);
    QRect r(0, 0, cx, cy);
    p.fillRect(r, Colour(m_back));
    if (m_border) {
        p.setPen(QColor(128, 128, 128));
        // With a one-pixel pen Qt draws the right and bottom edges one pixel outside the
        // rectangle, so it is shrunk by one to keep them visible.
        p.drawRect(r.adjusted(0, 0, -1, -1));
    }
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(m_fontHeight);
    f.setWeight(static_cast<QFont::Weight>(m_fontWeight));
    f.setUnderline(m_underline);
    p.setFont(f);
    QString text = Q(m_text);
    QString sub = Q(m_subText);
    int flags = Qt::AlignVCenter | (m_centre ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::TextSingleLine;
    QRect tr = r.adjusted(m_border ? 2 : 0, 0, m_border ? -2 : 0, 0);
    QString shown = sub.isEmpty() ? text : text + QStringLiteral("  ");
    // The shadow is a darker shade of the background, one pixel right and down. It has to be drawn
    // before the main text, which then covers it.
    if (m_shadow) {
        p.setPen(Colour(m_back).darker(180));
        p.drawText(tr.translated(1, 1), flags, shown);
    }
    p.setPen(Colour(m_fore));
    QRect used;
    // Qt reports in used the area the main text took up; the second text starts just right of it.
    // With centring, the main text alone is centred.
    p.drawText(tr, flags, shown, &used);
    if (!sub.isEmpty()) {
        // The second text fades from the background towards the text colour,
        // as far as the fade percentage says.
        QColor a = Colour(m_back), b = Colour(m_fore);
        // Both percentages multiply: a fade of 50 at step 40 gives k = 0.5 * 0.4 = 0.2, so a
        // channel going from 240 to 0 is drawn as 192. At step 0 the text has the background's
        // colour and cannot be seen.
        double k = m_fade / 100.0 * m_fadeStep / 100.0;
        QColor c(static_cast<int>(a.red() + (b.red() - a.red()) * k),
                 static_cast<int>(a.green() + (b.green() - a.green()) * k),
                 static_cast<int>(a.blue() + (b.blue() - a.blue()) * k));
        f.setUnderline(false);
        p.setFont(f);
        p.setPen(c);
        QRect sr = tr;
        sr.setLeft(used.right() + 1);
        // Aligned left even in a centred control, because the rectangle already begins where the
        // main text ends.
        p.drawText(sr, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, sub);
    }
}

// ---- separators -----------------------------------------------------------------------------
namespace {
// The light line lies one pixel below or to the right of the dark one, so callers must leave room
// for that extra pixel.
void EtchedLine(QPainter& p, int x1, int y1, int x2, int y2, bool horizontal) {
    p.setPen(QColor(160, 160, 160));
    p.drawLine(x1, y1, x2, y2);
    p.setPen(QColor(255, 255, 255));
    if (horizontal) p.drawLine(x1, y1 + 1, x2, y2 + 1);
    else p.drawLine(x1 + 1, y1, x2 + 1, y2);
}
}  // namespace

IMPLEMENT_DYNAMIC(CSeparator, CStatic)
void CSeparator::PreSubclassWindow() {
    CStatic::PreSubclassWindow();
    AttachSurface(m_hWnd);
}
// DrawPart makes the same comparison on the size it is given; keep the two in step. A square
// counts as horizontal.
BOOL CSeparator::IsHorizontal() const {
    CRect r;
    GetClientRect(&r);
    return r.Height() <= r.Width();
}
void CSeparator::DrawPart(void* painter, int cx, int cy) {
    QPainter& p = P(painter);
    p.fillRect(0, 0, cx, cy, QColor(240, 240, 240));
    // The pair straddles the middle: with a height of 10 the dark line is on row 4 and the light
    // one on row 5.
    if (cy <= cx) EtchedLine(p, 0, cy / 2 - 1, cx - 1, cy / 2 - 1, true);
    else EtchedLine(p, cx / 2 - 1, 0, cx / 2 - 1, cy - 1, false);
}

IMPLEMENT_DYNAMIC(CSectionSeparator, CStatic)
void CSectionSeparator::PreSubclassWindow() {
    CStatic::PreSubclassWindow();
    AttachSurface(m_hWnd);
}
LRESULT CSectionSeparator::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // The base class stores the new text first, since DrawPart reads it back with GetWindowText.
    LRESULT r = CStatic::WindowProc(message, wParam, lParam);
    if (message == WM_SETTEXT) Redraw();
    return r;
}
void CSectionSeparator::DrawPart(void* painter, int cx, int cy) {
    QPainter& p = P(painter);
    p.fillRect(0, 0, cx, cy, QColor(240, 240, 240));
    CString text;
    GetWindowText(text);
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setPixelSize(13);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Colour(m_colour));
    QRect used;
    p.drawText(QRect(0, 0, cx, cy), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               Q(text).remove(QLatin1Char('&')), &used);
    // The line starts 5 pixels after the caption: text ending at pixel 59 in a width of 200 gives
    // a line from 64 to 199. An empty caption gets a line over the full width, and one that fills
    // the control gets none.
    int x = text.IsEmpty() ? 0 : used.right() + 5;
    if (x < cx) EtchedLine(p, x, cy / 2, cx - 1, cy / 2, true);
}
