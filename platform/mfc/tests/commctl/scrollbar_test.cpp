// Scroll bar controls as a time-line page drives them: range, page and
// position kept within what the page leaves, the operator's clicks and thumb
// drags told to the parent as WM_HSCROLL / WM_VSCROLL codes with the bar,
// the position moving only when the parent sets it; and the values of a
// window's own bars.
#include "../ui/ui_fixture.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QScrollBar>

#include <vector>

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

}  // namespace
