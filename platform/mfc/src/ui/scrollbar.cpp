// Scroll bars: the "ScrollBar" control drawn by the toolkit's scroll bar, and
// the values of windows' own bars.
#include <QtCore/QEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QAbstractScrollArea>
#include <QtWidgets/QApplication>
#include <QtWidgets/QProxyStyle>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStyleFactory>
#include <QtWidgets/QStyleOption>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "mfc/controls.h"
#include "ui/commctl_p.h"

namespace zyv::ui::cc {
namespace {

// Keeps range, page and position of scroll bars, both for controls drawn by a Qt scroll bar and
// for windows' own bars, which are only values here. The Win32 functions at the end send a message
// to a control or use the locked table. ScrollBarProc creates a Bar with each control and passes
// SBM messages to Control, which changes Values and refreshes the bar. User actions go to the
// parent as scroll messages, and the position waits for the program's answer. The last page counts
// within the range: 0 to 100 with page 10 ends at 91.
struct Values {
    int min = 0, max = 100;
    UINT page = 0;
    int pos = 0;
    int track = 0;
    int Limit() const { return std::max(min, max - std::max(0, static_cast<int>(page) - 1)); }
    void Clamp() { pos = std::clamp(pos, min, Limit()); }
};

// Keeps the drawing of a scroll bar inside its own rectangle and intersects with a clip already
// set, so it cannot paint wider than its caller allowed. The option is const, so the shared
// palette goes into a copy.
class ClippedBarStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override {
        if (control != CC_ScrollBar || !option || !painter) {
            QProxyStyle::drawComplexControl(control, option, painter, widget);
            return;
        }
        painter->save();
        painter->setClipRect(option->rect, Qt::IntersectClip);
        if (const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option)) {
            QStyleOptionSlider shared = *bar;
            shared.palette = SharedPalette(bar->palette);
            QProxyStyle::drawComplexControl(control, &shared, painter, widget);
        } else {
            QProxyStyle::drawComplexControl(control, option, painter, widget);
        }
        painter->restore();
    }
};

class Bar;
std::unordered_map<uint32_t, Bar*> g_bars;  // user-interface thread only

// A window's own bars (not drawn): their values by window and bar.
std::mutex g_mu;
std::unordered_map<uint64_t, Values>& WindowBars() {
    static auto* m = new std::unordered_map<uint64_t, Values>;
    return *m;
}

class Bar : public QObject {
public:
    Bar(HWND h, QWidget* box) : m_h(h) {
        bool vert = GetWindowLong(h, GWL_STYLE) & SBS_VERT;
        sb = new QScrollBar(vert ? Qt::Vertical : Qt::Horizontal, box);
        sb->setStyle(ScrollBarStyle());
        // The Qt bar owns this object and the box owns the Qt bar, so destroying the window's
        // widget also removes the Bar; nothing here deletes it.
        setParent(sb);
        auto* lay = new QVBoxLayout(box);
        lay->setContentsMargins(0, 0, 0, 0);
        lay->addWidget(sb);
        sb->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);  // the whole window, as drawn there
        sb->setTracking(true);
        sb->installEventFilter(this);
        Show();
        // Qt raises this signal after moving the slider position but before taking it over as the
        // value, which lets Action put the thumb back.
        connect(sb, &QAbstractSlider::actionTriggered, this, [this](int a) { Action(a); });
        connect(sb, &QAbstractSlider::sliderReleased, this, [this] {
            // The thumb let go: where it ended, then the end of the scroll;
            // the thumb shows the position the program has set by then.
            HWND h0 = m_h;
            Tell(SB_THUMBPOSITION, v.track);
            // The parent may destroy the window while it handles a message, and this object goes
            // with it. The copied handle is therefore looked up before each further use of a
            // member.
            if (Alive(h0)) Tell(SB_ENDSCROLL, 0);
            if (Alive(h0)) Show();
        });
    }
    HWND m_h;
    QScrollBar* sb;
    Values v;
    bool dead = false;

    static bool Alive(HWND h) { return g_bars.count(HwndToValue(h)) != 0; }

    // Copies Values into the Qt bar with signals blocked, so a change by the program is not
    // reported back as a user action. The Qt maximum is Limit and not max, because Qt does not
    // count the last page within its range; a page of 0 still needs a step of 1.
    void Show() {
        QSignalBlocker block(sb);
        sb->setRange(v.min, v.Limit());
        sb->setPageStep(std::max(1, static_cast<int>(v.page)));
        sb->setSingleStep(1);
        sb->setValue(v.pos);
        sb->setSliderPosition(v.pos);
    }
    // Sends to the parent and returns only when it has answered. The message has 16 bits for the
    // position, so 70000 arrives as 4464; while the thumb is held the program can read the full
    // value with SIF_TRACKPOS.
    void Tell(UINT code, int pos) {
        HWND parent = ::GetParent(m_h);
        if (!parent) return;
        UINT msg = (GetWindowLong(m_h, GWL_STYLE) & SBS_VERT) ? WM_VSCROLL : WM_HSCROLL;
        ::SendMessage(parent, msg, MAKEWPARAM(code, static_cast<WORD>(pos)), static_cast<LPARAM>(HwndToValue(m_h)));
    }
    // Translates a Qt slider action into a Win32 scroll code. Dragging reports the mouse's
    // position through v.track, while the other actions report the unchanged v.pos and leave it to
    // the parent to set a new one.
    void Action(int a) {
        UINT code;
        switch (a) {
        case QAbstractSlider::SliderSingleStepSub: code = SB_LINEUP; break;
        case QAbstractSlider::SliderSingleStepAdd: code = SB_LINEDOWN; break;
        case QAbstractSlider::SliderPageStepSub: code = SB_PAGEUP; break;
        case QAbstractSlider::SliderPageStepAdd: code = SB_PAGEDOWN; break;
        case QAbstractSlider::SliderToMinimum: code = SB_TOP; break;
        case QAbstractSlider::SliderToMaximum: code = SB_BOTTOM; break;
        case QAbstractSlider::SliderMove: code = SB_THUMBTRACK; break;
        default: return;
        }
        HWND h = m_h;
        if (code == SB_THUMBTRACK) {
            // The thumb follows the mouse; the position stays the program's.
            v.track = sb->sliderPosition();
            Tell(code, v.track);
            return;
        }
        // The bar itself does not move: the program answers with a new position.
        sb->setSliderPosition(v.pos);
        Tell(code, v.pos);
        // The member may be written only if the window survived the message. The flag makes the
        // next mouse release send the end of the scroll.
        if (Alive(h)) pendingEnd = true;
    }
    bool pendingEnd = false;
    // Clicks on arrows and on the track raise no sliderReleased, so their end is taken from the
    // mouse release. The flag is cleared before the message because the parent may destroy this
    // object in answer to it. Returning false lets the bar handle the event as well.
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::MouseButtonRelease && pendingEnd && !sb->isSliderDown()) {
            pendingEnd = false;
            Tell(SB_ENDSCROLL, 0);
        }
        return false;
    }
};

Bar* BarOf(HWND h) {
    auto it = g_bars.find(HwndToValue(h));
    return it == g_bars.end() ? nullptr : it->second;
}

// Answers the SBM messages from the control's Values. done becomes false for a message not handled
// here, and ScrollBarProc then passes it on to ClassProc.
LRESULT Control(Bar* b, UINT msg, WPARAM wp, LPARAM lp, bool* done) {
    *done = true;
    Values& v = b->v;
    switch (msg) {
    case SBM_SETPOS: {
        int old = v.pos;
        v.pos = static_cast<int>(wp);
        v.Clamp();
        b->Show();
        return old;
    }
    case SBM_GETPOS: return v.pos;
    case SBM_SETRANGE:
    case SBM_SETRANGEREDRAW: {
        int old = v.pos;
        v.min = static_cast<int>(wp);
        v.max = static_cast<int>(lp);
        // A reversed range is swapped here, while SBM_SETSCROLLINFO shrinks it to one point: 10 to
        // 5 becomes 5 to 10 here and 10 to 10 there.
        if (v.max < v.min) std::swap(v.min, v.max);
        v.Clamp();
        b->Show();
        return old;
    }
    case SBM_GETRANGE:
        if (wp) *reinterpret_cast<int*>(wp) = v.min;
        if (lp) *reinterpret_cast<int*>(lp) = v.max;
        return 0;
    case SBM_SETSCROLLINFO: {
        auto* si = reinterpret_cast<const SCROLLINFO*>(lp);
        if (!si) return v.pos;
        if (si->fMask & SIF_RANGE) {
            v.min = si->nMin;
            v.max = std::max(si->nMin, si->nMax);
        }
        // The order matters: the page is limited by the new range, and the position is clamped by
        // both. With range 0 to 100 a page of 500 becomes 101, Limit falls to 0 and so does the
        // position.
        if (si->fMask & SIF_PAGE) v.page = std::min<UINT>(si->nPage, static_cast<UINT>(v.max - v.min + 1));
        if (si->fMask & SIF_POS) v.pos = si->nPos;
        v.Clamp();
        b->Show();
        return v.pos;
    }
    case SBM_GETSCROLLINFO: {
        auto* si = reinterpret_cast<SCROLLINFO*>(lp);
        if (!si) return FALSE;
        if (si->fMask & SIF_RANGE) {
            si->nMin = v.min;
            si->nMax = v.max;
        }
        if (si->fMask & SIF_PAGE) si->nPage = v.page;
        if (si->fMask & SIF_POS) si->nPos = v.pos;
        // While the thumb is held this is the place under the mouse, which can differ from the
        // position the program has set.
        if (si->fMask & SIF_TRACKPOS) si->nTrackPos = b->sb->isSliderDown() ? v.track : v.pos;
        return TRUE;
    }
    default: *done = false; return 0;
    }
}

// The key is the handle shifted left by two with the bar in the lowest bit, 0 for SB_HORZ and 1
// for SB_VERT, so each window has two separate entries. The caller must hold g_mu for as long as
// it uses the returned pointer. Without make, an unknown bar gives null and the table stays as it
// was.
Values* WindowBar(HWND h, int bar, bool make) {
    uint64_t key = (static_cast<uint64_t>(HwndToValue(h)) << 2) | static_cast<uint64_t>(bar & 1);
    auto& m = WindowBars();
    auto it = m.find(key);
    if (it != m.end()) return &it->second;
    if (!make) return nullptr;
    return &m[key];
}

}  // namespace

// Returns an earlier palette equal to the given one, so that equal palettes built separately share
// one copy. Comparing palettes ignores the current colour group, so the group is set again on the
// result. The list has no lock, so calls must stay on the user-interface thread.
QPalette SharedPalette(const QPalette& p) {
    static std::vector<QPalette> kept;  // the last few, newest last
    for (const QPalette& k : kept) {
        if (!(k == p)) continue;
        QPalette same = k;
        same.setCurrentColorGroup(p.currentColorGroup());
        return same;
    }
    // At most eight palettes are kept. The one added first goes, even if it was used a moment ago,
    // because a hit does not change the order.
    if (kept.size() >= 8) kept.erase(kept.begin());
    kept.push_back(p);
    return p;
}

QStyle* ScrollBarStyle() {
    // Its own instance of the application's style (a proxy owns the style
    // it draws with); lives as long as the program.
    static QStyle* style = [] {
        QStyle* app = QApplication::style();
        QStyle* base = app ? QStyleFactory::create(app->name()) : nullptr;
        return new ClippedBarStyle(base);
    }();
    return style;
}

// Gives both bars of a scroll area the same shared style as the controls; a bar that already has
// it is not restyled.
void UseScrollBarStyle(QAbstractScrollArea* area) {
    if (!area) return;
    for (QScrollBar* bar : {area->verticalScrollBar(), area->horizontalScrollBar()})
        if (bar && bar->style() != ScrollBarStyle()) bar->setStyle(ScrollBarStyle());
}

LRESULT CALLBACK ScrollBarProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    Reached(h, msg);
    Bar* b = BarOf(h);
    // The range test only selects candidates: a number in between that Control does not know still
    // reaches ClassProc.
    if (b && msg >= SBM_SETPOS && msg <= SBM_GETSCROLLINFO) {
        bool done = false;
        LRESULT r = Control(b, msg, wp, lp, &done);
        if (done) return r;
    }
    // The entry goes before ClassProc handles the message, so Alive is already false for code
    // still waiting on a Tell. The Bar itself is left to its Qt owner.
    if (msg == WM_NCDESTROY && b) {
        b->dead = true;
        g_bars.erase(HwndToValue(h));
    }
    LRESULT r = ClassProc(h, msg, wp, lp);
    // The Bar needs the window's widget, so it is made only after ClassProc has accepted the
    // creation; a result of 0 means the window was refused.
    if (msg == WM_NCCREATE && r && !BarOf(h))
        if (QWidget* box = WidgetOf(h)) g_bars[HwndToValue(h)] = new Bar(h, box);
    return r;
}

}  // namespace zyv::ui::cc

using namespace zyv::ui::cc;

namespace {
bool IsControl(HWND h, int bar) { return bar == SB_CTL && ::IsWindow(h); }
}  // namespace

// Returns the position after clamping, not the one asked for. The redraw argument is unused: a
// control is refreshed through its message, and a window's own bar has nothing to draw.
int SetScrollInfo(HWND h, int bar, LPCSCROLLINFO si, BOOL) {
    if (!si) return 0;
    if (IsControl(h, bar))
        return static_cast<int>(::SendMessage(h, SBM_SETSCROLLINFO, 0, reinterpret_cast<LPARAM>(si)));
    if ((bar != SB_HORZ && bar != SB_VERT) || !::IsWindow(h)) return 0;
    // Taken only after the control branch has returned, so no message is sent while the lock is
    // held.
    std::lock_guard<std::mutex> lock(g_mu);
    Values* v = WindowBar(h, bar, true);
    if (si->fMask & SIF_RANGE) {
        v->min = si->nMin;
        v->max = std::max(si->nMin, si->nMax);
    }
    if (si->fMask & SIF_PAGE) v->page = std::min<UINT>(si->nPage, static_cast<UINT>(v->max - v->min + 1));
    if (si->fMask & SIF_POS) v->pos = si->nPos;
    v->Clamp();
    return v->pos;
}

BOOL GetScrollInfo(HWND h, int bar, LPSCROLLINFO si) {
    if (!si) return FALSE;
    if (IsControl(h, bar))
        return static_cast<BOOL>(::SendMessage(h, SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(si)));
    if (bar != SB_HORZ && bar != SB_VERT) return FALSE;
    std::lock_guard<std::mutex> lock(g_mu);
    Values* v = WindowBar(h, bar, false);
    if (!v) return FALSE;  // no bar was ever set: Windows fails too
    if (si->fMask & SIF_RANGE) {
        si->nMin = v->min;
        si->nMax = v->max;
    }
    if (si->fMask & SIF_PAGE) si->nPage = v->page;
    if (si->fMask & SIF_POS) si->nPos = v->pos;
    // A window's own bar has no thumb to drag here, so the tracking position is the plain
    // position.
    if (si->fMask & SIF_TRACKPOS) si->nTrackPos = v->pos;
    return TRUE;
}

int SetScrollPos(HWND h, int bar, int pos, BOOL redraw) {
    if (IsControl(h, bar)) return static_cast<int>(::SendMessage(h, SBM_SETPOS, static_cast<WPARAM>(pos), redraw));
    SCROLLINFO si{sizeof si, SIF_POS, 0, 0, 0, 0, 0};
    // The old position must be read first because SetScrollInfo returns the new one. A bar never
    // set before counts as 0.
    int old = GetScrollInfo(h, bar, &si) ? si.nPos : 0;
    si.fMask = SIF_POS;
    si.nPos = pos;
    SetScrollInfo(h, bar, &si, redraw);
    return old;
}

int GetScrollPos(HWND h, int bar) {
    SCROLLINFO si{sizeof si, SIF_POS, 0, 0, 0, 0, 0};
    return GetScrollInfo(h, bar, &si) ? si.nPos : 0;
}

BOOL SetScrollRange(HWND h, int bar, int lo, int hi, BOOL redraw) {
    if (IsControl(h, bar)) {
        ::SendMessage(h, redraw ? SBM_SETRANGEREDRAW : SBM_SETRANGE, static_cast<WPARAM>(lo), static_cast<LPARAM>(hi));
        return TRUE;
    }
    SCROLLINFO si{sizeof si, SIF_RANGE, lo, hi, 0, 0, 0};
    SetScrollInfo(h, bar, &si, redraw);
    return ::IsWindow(h);
}

// Either output may be null. On failure the outputs are set to 0, so the caller does not read
// stale values.
BOOL GetScrollRange(HWND h, int bar, LPINT lo, LPINT hi) {
    SCROLLINFO si{sizeof si, SIF_RANGE, 0, 0, 0, 0, 0};
    BOOL ok = GetScrollInfo(h, bar, &si);
    if (lo) *lo = ok ? si.nMin : 0;
    if (hi) *hi = ok ? si.nMax : 0;
    return ok;
}

BOOL CScrollBar::Create(DWORD style, const RECT& rect, CWnd* parent, UINT nID) {
    return CWnd::Create("ScrollBar", "", style | WS_CHILD, rect, parent, nID);
}

// The same rule as Values::Limit, worked out from the public structure: range 0 to 49 with page 20
// gives 49 - 19 = 30. A page of 0 or 1 leaves the full range, and a page larger than the range
// gives the minimum.
int CScrollBar::GetScrollLimit() const {
    SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE, 0, 0, 0, 0, 0};
    if (!GetScrollInfo(&si)) return 0;
    return std::max(si.nMin, si.nMax - std::max(0, static_cast<int>(si.nPage) - 1));
}
