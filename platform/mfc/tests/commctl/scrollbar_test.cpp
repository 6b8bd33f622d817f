// Scroll bar controls as a time-line page drives them: range, page and
// position kept within what the page leaves, the operator's clicks and thumb
// drags told to the parent as WM_HSCROLL / WM_VSCROLL codes with the bar,
// the position moving only when the parent sets it; and the values of a
// window's own bars.
#include "../ui/ui_fixture.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStyleOptionSlider>
#include <QtWidgets/QTableView>

#include <string>
#include <vector>

#include "ui/commctl_p.h"

namespace {

struct Told {
    UINT msg;
    UINT code;
    UINT pos;
    CScrollBar* bar;
};

class CTimeline : public CWnd {
public:
    std::vector<Told> told;
    bool answer = true;

protected:
    afx_msg void OnHScroll(UINT code, UINT pos, CScrollBar* bar) { Handle(WM_HSCROLL, code, pos, bar); }
    afx_msg void OnVScroll(UINT code, UINT pos, CScrollBar* bar) { Handle(WM_VSCROLL, code, pos, bar); }
    void Handle(UINT msg, UINT code, UINT pos, CScrollBar* bar) {
        told.push_back({msg, code, pos, bar});
        if (!answer || !bar) return;
        SCROLLINFO si{sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
        bar->GetScrollInfo(&si);
        int p = si.nPos;
        switch (code) {
        case SB_LINEDOWN: p += 1; break;
        case SB_LINEUP: p -= 1; break;
        case SB_PAGEDOWN: p += static_cast<int>(si.nPage); break;
        case SB_PAGEUP: p -= static_cast<int>(si.nPage); break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: p = si.nTrackPos; break;
        default: return;
        }
        bar->SetScrollPos(p);
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CTimeline, CWnd)
ON_WM_HSCROLL()
ON_WM_VSCROLL()
END_MESSAGE_MAP()

class ScrollBarTest : public uitest::UiTest {
protected:
    void SetUp() override {
        uitest::UiTest::SetUp();
        ASSERT_TRUE(
            page.CreateEx(0, "ZyvWnd", "Шкала", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 300, HWND(), HMENU()));
        ASSERT_TRUE(hbar.Create(WS_VISIBLE | SBS_HORZ, CRect(10, 10, 310, 27), &page, 1201));
        ASSERT_TRUE(vbar.Create(WS_VISIBLE | SBS_VERT, CRect(350, 10, 367, 210), &page, 1202));
        SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 99, 10, 0, 0};
        hbar.SetScrollInfo(&si);
        vbar.SetScrollInfo(&si);
        zyv::PumpUiEvents();
    }
    void TearDown() override {
        page.DestroyWindow();
        uitest::UiTest::TearDown();
    }
    QScrollBar* Toolkit(CScrollBar& b) {
        CRect r;
        b.GetWindowRect(&r);
        QScrollBar* found = nullptr;
        for (QWidget* w : QApplication::allWidgets())
            if (auto* sb = qobject_cast<QScrollBar*>(w); sb && sb->isVisible()) {
                QRect g(sb->mapToGlobal(QPoint(0, 0)), sb->size());
                if (g.contains(r.CenterPoint().x, r.CenterPoint().y)) found = sb;
            }
        return found;
    }
    CTimeline page;
    CScrollBar hbar, vbar;
};

TEST_F(ScrollBarTest, ValuesStayWithinWhatThePageLeaves) {
    struct Case {
        int set;
        int got;
    };
    for (Case c : {Case{50, 50}, Case{95, 90}, Case{-4, 0}, Case{90, 90}}) {
        hbar.SetScrollPos(c.set);
        EXPECT_EQ(hbar.GetScrollPos(), c.got) << c.set;
    }
    EXPECT_EQ(hbar.GetScrollLimit(), 90);
    EXPECT_EQ(hbar.SetScrollPos(10), 90);  // the previous position
    SCROLLINFO si{sizeof si, SIF_PAGE, 0, 0, 500, 0, 0};
    hbar.SetScrollInfo(&si);  // a page larger than the range is cut to it
    si.fMask = SIF_ALL;
    ASSERT_TRUE(hbar.GetScrollInfo(&si));
    EXPECT_EQ(si.nPage, 100u);
    EXPECT_EQ(si.nPos, 0);
    int lo = -1, hi = -1;
    hbar.SetScrollRange(5, 1);  // given the wrong way round
    hbar.GetScrollRange(&lo, &hi);
    EXPECT_EQ(lo, 1);
    EXPECT_EQ(hi, 5);

    // A window's own bars keep their values; a bar never set is refused.
    SCROLLINFO w{sizeof w, SIF_ALL, 0, 0, 0, 0, 0};
    EXPECT_FALSE(::GetScrollInfo(page.m_hWnd, SB_VERT, &w));
    w = SCROLLINFO{sizeof w, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 1000, 200, 900, 0};
    EXPECT_EQ(::SetScrollInfo(page.m_hWnd, SB_VERT, &w, TRUE), 801);
    EXPECT_EQ(::GetScrollPos(page.m_hWnd, SB_VERT), 801);
    EXPECT_EQ(::GetScrollPos(page.m_hWnd, SB_HORZ), 0);
}

TEST_F(ScrollBarTest, OperatorInputIsToldAndThePositionIsTheParents) {
    hbar.SetScrollPos(20);
    // The right arrow: one line; the track right of the thumb: one page.
    CRect r;
    hbar.GetClientRect(&r);
    ASSERT_TRUE(zyv::ClickWindow(hbar.m_hWnd, r.right - 4, r.Height() / 2));
    zyv::PumpUiEvents();
    ASSERT_GE(page.told.size(), 2u);
    EXPECT_EQ(page.told[0].msg, static_cast<UINT>(WM_HSCROLL));
    EXPECT_EQ(page.told[0].code, static_cast<UINT>(SB_LINEDOWN));
    EXPECT_EQ(page.told[0].bar, &hbar);
    EXPECT_EQ(page.told.back().code, static_cast<UINT>(SB_ENDSCROLL));
    EXPECT_EQ(hbar.GetScrollPos(), 21);

    page.told.clear();
    ASSERT_TRUE(zyv::ClickWindow(hbar.m_hWnd, r.right - 40, r.Height() / 2));
    zyv::PumpUiEvents();
    ASSERT_FALSE(page.told.empty());
    EXPECT_EQ(page.told[0].code, static_cast<UINT>(SB_PAGEDOWN));
    EXPECT_EQ(hbar.GetScrollPos(), 31);

    // A parent that does not answer: the bar stays where it was.
    page.answer = false;
    page.told.clear();
    ASSERT_TRUE(zyv::ClickWindow(vbar.m_hWnd, 8, 200 - 4));
    zyv::PumpUiEvents();
    ASSERT_FALSE(page.told.empty());
    EXPECT_EQ(page.told[0].msg, static_cast<UINT>(WM_VSCROLL));
    EXPECT_EQ(page.told[0].bar, &vbar);
    EXPECT_EQ(vbar.GetScrollPos(), 0);
    QScrollBar* vq = Toolkit(vbar);
    ASSERT_NE(vq, nullptr);
    EXPECT_EQ(vq->value(), 0);

    // Dragging the thumb: tracking positions, then where it ended, then the end.
    page.answer = true;
    page.told.clear();
    QScrollBar* hq = Toolkit(hbar);
    ASSERT_NE(hq, nullptr);
    hq->setSliderDown(true);
    hq->setSliderPosition(60);
    SCROLLINFO si{sizeof si, SIF_TRACKPOS, 0, 0, 0, 0, 0};
    ASSERT_TRUE(hbar.GetScrollInfo(&si, SIF_TRACKPOS));
    EXPECT_EQ(si.nTrackPos, 60);
    hq->setSliderDown(false);
    std::vector<UINT> codes;
    for (const Told& t : page.told) codes.push_back(t.code);
    EXPECT_EQ(codes, (std::vector<UINT>{SB_THUMBTRACK, SB_THUMBPOSITION, SB_ENDSCROLL}));
    EXPECT_EQ(page.told[0].pos, 60u);
    EXPECT_EQ(hbar.GetScrollPos(), 60);
    EXPECT_EQ(hq->value(), 60);
    std::string png = OutputDir() + "/scrollbars.png";
    ASSERT_TRUE(zyv::GrabWindowToPng(page.m_hWnd, png.c_str()));
}

// Pixels where two pictures of one size differ (within `within` if given).
int Differing(const QImage& a, const QImage& b, QRect within = QRect()) {
    if (a.size() != b.size()) return -1;
    if (within.isNull()) within = a.rect();
    int n = 0;
    for (int y = within.top(); y <= within.bottom(); ++y)
        for (int x = within.left(); x <= within.right(); ++x) n += a.pixel(x, y) != b.pixel(x, y);
    return n;
}

// The controls' bars are drawn with a style of their own; inside the bar
// (all its window shows) every part, in every state, comes out as the
// application's style draws it: long and short bars, both ways, the thumb
// anywhere, a part under the mouse or pressed, a bar disabled.
TEST(ScrollBarStyle, DrawsTheApplicationsPixels) {
    ASSERT_TRUE(AfxWinInit());
    QStyle* mine = zyv::ui::cc::ScrollBarStyle();
    QStyle* theirs = QApplication::style();
    ASSERT_NE(mine, nullptr);
    ASSERT_NE(mine, theirs);
    struct Case {
        const char* what;
        Qt::Orientation way;
        int length, thickness;
        int max, page, value;
        QStyle::SubControl active;
        bool sunken, over, enabled;
        bool tinted = false;  // a palette of a list's own
    } cases[] = {
        {"long list, at the top", Qt::Vertical, 330, 16, 2000, 20, 0, QStyle::SC_None, false, false, true},
        {"long list, halfway", Qt::Vertical, 500, 17, 2000, 20, 1000, QStyle::SC_None, false, false, true},
        {"wide rows, at the left", Qt::Horizontal, 540, 16, 900, 540, 0, QStyle::SC_None, false, false, true},
        {"wide rows, at the right", Qt::Horizontal, 700, 15, 900, 700, 900, QStyle::SC_None, false, false, true},
        {"short bar", Qt::Vertical, 60, 16, 10, 5, 3, QStyle::SC_None, false, false, true},
        {"thumb under the mouse", Qt::Vertical, 330, 16, 100, 20, 40, QStyle::SC_ScrollBarSlider, false, true, true},
        {"thumb dragged", Qt::Horizontal, 400, 16, 100, 20, 40, QStyle::SC_ScrollBarSlider, true, true, true},
        {"up arrow pressed", Qt::Vertical, 330, 16, 100, 20, 40, QStyle::SC_ScrollBarSubLine, true, true, true},
        {"right arrow pressed", Qt::Horizontal, 330, 16, 100, 20, 40, QStyle::SC_ScrollBarAddLine, true, true, true},
        {"page track pressed", Qt::Vertical, 330, 16, 100, 20, 40, QStyle::SC_ScrollBarAddPage, true, true, true},
        {"disabled", Qt::Vertical, 330, 16, 100, 20, 40, QStyle::SC_None, false, false, false},
        {"a list's own palette", Qt::Vertical, 330, 16, 2000, 20, 500, QStyle::SC_None, false, false, true, true},
        {"a list's own palette again", Qt::Horizontal, 400, 16, 100, 20, 40, QStyle::SC_ScrollBarSlider, true, true,
         true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QStyleOptionSlider o;
        o.orientation = c.way;
        o.rect = c.way == Qt::Vertical ? QRect(3, 5, c.thickness, c.length) : QRect(3, 5, c.length, c.thickness);
        o.minimum = 0;
        o.maximum = c.max;
        o.pageStep = c.page;
        o.singleStep = 1;
        o.sliderPosition = o.sliderValue = c.value;
        o.subControls = QStyle::SC_All;
        o.activeSubControls = c.active;
        o.state = QStyle::State_None;
        if (c.enabled) o.state |= QStyle::State_Enabled;
        if (c.way == Qt::Horizontal) o.state |= QStyle::State_Horizontal;
        if (c.sunken) o.state |= QStyle::State_Sunken;
        if (c.over) o.state |= QStyle::State_MouseOver;
        o.palette = QApplication::palette();
        // A list given its own background: a palette alike to an earlier
        // one is drawn as that one.
        if (c.tinted) {
            o.palette.setColor(QPalette::Base, QColor(250, 250, 240));
            o.palette = zyv::ui::cc::SharedPalette(o.palette);
        }
        const QSize room = o.rect.size() + QSize(6, 10);
        QImage a(room, QImage::Format_RGB32), b(room, QImage::Format_RGB32);
        a.fill(Qt::magenta);
        b.fill(Qt::magenta);
        {
            QPainter p(&a);
            theirs->drawComplexControl(QStyle::CC_ScrollBar, &o, &p);
        }
        {
            QPainter p(&b);
            mine->drawComplexControl(QStyle::CC_ScrollBar, &o, &p);
        }
        EXPECT_NE(a.pixel(o.rect.center()), QColor(Qt::magenta).rgb()) << "the style drew the bar";
        EXPECT_EQ(Differing(a, b, o.rect), 0);
    }
}

// Palettes alike in every colour come back as one palette (one key for
// what the style keeps), with the colour group each asked for; palettes
// that differ in any colour stay apart and keep their colours.
TEST(SharedPalette, AlikePalettesShareOneKey) {
    ASSERT_TRUE(AfxWinInit());
    auto tinted = [](QColor base, QPalette::ColorGroup group) {
        QPalette p = QApplication::palette();
        p.setColor(QPalette::Base, base);  // a new palette of its own each time
        p.setCurrentColorGroup(group);
        return p;
    };
    const QColor cream(250, 250, 240), night(20, 40, 60);
    const QPalette first = zyv::ui::cc::SharedPalette(tinted(cream, QPalette::Active));
    struct Case {
        const char* what;
        QPalette asked;
        bool same;  // the first one's key
    } cases[] = {
        {"alike", tinted(cream, QPalette::Active), true},
        {"alike, inactive", tinted(cream, QPalette::Inactive), true},
        {"alike, disabled", tinted(cream, QPalette::Disabled), true},
        {"another background", tinted(night, QPalette::Active), false},
        {"the application's", QApplication::palette(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QPalette got = zyv::ui::cc::SharedPalette(c.asked);
        EXPECT_TRUE(got == c.asked) << "the colours asked for";
        EXPECT_EQ(got.currentColorGroup(), c.asked.currentColorGroup());
        EXPECT_EQ(got.color(QPalette::Base), c.asked.color(QPalette::Base));
        EXPECT_EQ(got.cacheKey() == first.cacheKey(), c.same);
        EXPECT_EQ(zyv::ui::cc::SharedPalette(c.asked).cacheKey(), got.cacheKey()) << "asked again";
    }
}

// The bars a list and a scroll bar control show are the toolkit's bars in
// the application's style to the pixel.
TEST_F(ScrollBarTest, TheControlsBarsLookAsTheToolkitsBars) {
    CListCtrl list;
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | LVS_REPORT, CRect(10, 40, 330, 280), &page, 1203));
    for (int c = 0; c < 8; ++c) list.InsertColumn(c, "Колонка", LVCFMT_LEFT, 90);
    for (int i = 0; i < 300; ++i) list.InsertItem(i, ("Камера " + std::to_string(i)).c_str());
    zyv::PumpUiEvents();
    QTableView* view = zyv::ui::WidgetOf(list.m_hWnd)->findChild<QTableView*>();
    ASSERT_NE(view, nullptr);
    view->verticalScrollBar()->setValue(120);
    zyv::PumpUiEvents();
    std::vector<QScrollBar*> bars = {view->verticalScrollBar(), view->horizontalScrollBar(), Toolkit(hbar),
                                     Toolkit(vbar)};
    for (QScrollBar* bar : bars) {
        ASSERT_NE(bar, nullptr);
        ASSERT_TRUE(bar->isVisible());
        SCOPED_TRACE(bar->orientation() == Qt::Vertical ? "vertical" : "horizontal");
        QScrollBar ref(bar->orientation());
        ref.setRange(bar->minimum(), bar->maximum());
        ref.setPageStep(bar->pageStep());
        ref.setValue(bar->value());
        ref.setPalette(bar->palette());
        ref.setAttribute(Qt::WA_DontShowOnScreen);
        ref.resize(bar->size());
        ref.show();
        zyv::PumpUiEvents();
        const QImage a = ref.grab().toImage(), b = bar->grab().toImage();
        EXPECT_EQ(Differing(a, b), 0);
    }
    list.DestroyWindow();
}

}  // namespace
