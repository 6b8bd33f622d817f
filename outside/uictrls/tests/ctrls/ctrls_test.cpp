// The controls driven as their users drive them, offscreen: what they tell
// their parents, and one picture of them all.
#include <zyvtest/TempRoot.h>
#include <zyvtest/ScratchFolder.h>
#include <memory>
#include <gtest/gtest.h>
#include <QtGui/QImage>

#include <uictrls/uictrls.h>

#include <mfc/afxwin.h>
#include <mfc/commctrl.h>
#include <win/roots.h>
#include <win/sync.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The folder is made on the first call and kept in a static, so a file saved in one call can be
// opened again by its path in a later one. Tests share it, so a picture's name must differ from
// the others or it replaces them.
std::string ScratchDir() {
    static std::string dir = zyvtest::NewScratchFolder("zyv-uictrls");
    return dir;
}

struct Told {
    UINT msg;
    WPARAM w;
    LPARAM l;
};

// A parent window that records the messages its controls send it.
class CRecorder : public CWnd {
public:
    std::vector<Told> told;
    // Returning 0 here ends the recorded messages without the base class seeing them. Other
    // messages go on to it, so the window otherwise behaves as an ordinary one.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_THUMBNAIL_SELECTED || message == WM_THUMBNAIL_GONE || message == WM_THUMBNAIL_DBLCLICKED ||
            message == WM_BITMAPSLIDER_MOVING || message == WM_BITMAPSLIDER_MOVED || message == WM_FO_SELECTCOLOROK ||
            message == WM_FO_SELECTCOLORCLOSE) {
            told.push_back({message, wParam, lParam});
            return 0;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

class CtrlsTest : public ::testing::Test {
protected:
    std::unique_ptr<zyvtest::TempRoot> root_;  // the test's isolated root
    // The order matters: the root comes before anything that may read or write under it, and the
    // classes are registered before a test creates a panel by class name. The fixture is built
    // anew for each test, so told starts empty and tests may count its entries.
    void SetUp() override {
        root_ = std::make_unique<zyvtest::TempRoot>();
        ASSERT_TRUE(AfxWinInit());
        ASSERT_TRUE(ZyvRegisterUiCtrlClasses());
        ASSERT_TRUE(parent.CreateEx(0, "ZyvWnd", "controls", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 640, 480, HWND(),
                                    HMENU()));
    }
    void TearDown() override {
        parent.DestroyWindow();
        zyv::PumpUiEvents();
    }
    static std::string Picture(const char* name, QColor c) {
        std::string path = ScratchDir() + "/" + name;
        QImage img(160, 120, QImage::Format_RGB32);
        img.fill(c);
        EXPECT_TRUE(img.save(QString::fromStdString(path), "PNG"));
        return path;
    }
    CRecorder parent;
};

TEST_F(CtrlsTest, ThumbnailPanelLaysOutAndTellsPressesAndDoubleClicks) {
    CThumbNailControl panel;
    ASSERT_TRUE(panel.Create("CThumbNailControl", "ThumbNailFrame", WS_CHILD | WS_VISIBLE, CRect(0, 0, 320, 220),
                             &parent, 1233));
    panel.InitializeVariables(148, 100);
    // A thumbnail takes its width and a gap of 4, 148 + 4 = 152, and 320 / 152 gives 2 whole
    // columns.
    EXPECT_EQ(panel.GetColumns(), 320 / 152);
    // With a limit of 3, adding ids 1 to 4 pushes out id 1 and leaves 2, 3, 4, so index 0 holds id
    // 2.
    panel.SetMaxThumbNailImageCnt(3);
    std::string red = Picture("red.png", Qt::red), blue = Picture("blue.png", Qt::blue);
    tagThumbNailAlarmEventInfo info{};
    for (int id = 1; id <= 4; ++id) {
        info.AlarmEventID = id;
        ASSERT_TRUE(panel.Add(info, (id % 2 ? red : blue).c_str()));
    }
    // At most three are kept: the oldest went first.
    ASSERT_EQ(panel.GetCount(), 3);
    EXPECT_EQ(panel.GetButton(0)->GetAlarmEventInfo().AlarmEventID, 2);
    // Three thumbnails in two columns need a second row for the odd one.
    EXPECT_EQ(panel.GetRows(), 2);
    // A file that is not a picture adds nothing.
    EXPECT_FALSE(panel.Add(info, (ScratchDir() + "/missing.png").c_str()));
    EXPECT_EQ(panel.GetCount(), 3);

    CThumbnailButton* first = panel.GetButton(0);
    CThumbnailButton* second = panel.GetButton(1);
    ASSERT_TRUE(zyv::ClickWindow(first->GetSafeHwnd(), 20, 20));
    ASSERT_FALSE(parent.told.empty());
    EXPECT_EQ(parent.told.back().msg, WM_THUMBNAIL_SELECTED);
    EXPECT_EQ(parent.told.back().w, reinterpret_cast<WPARAM>(first));
    EXPECT_TRUE(first->IsSelected());
    ASSERT_TRUE(zyv::ClickWindow(second->GetSafeHwnd(), 20, 20));
    EXPECT_TRUE(second->IsSelected());
    EXPECT_FALSE(first->IsSelected());  // only one is selected at a time
    // Only the last message is checked, so selection messages sent earlier in the double click do
    // not disturb the test.
    ASSERT_TRUE(zyv::DoubleClickWindow(second->GetSafeHwnd(), 20, 20));
    EXPECT_EQ(parent.told.back().msg, WM_THUMBNAIL_DBLCLICKED);
    EXPECT_EQ(parent.told.back().w, reinterpret_cast<WPARAM>(second));

    // A kept handle tells that a removed thumbnail is gone.
    HWND gone = second->GetSafeHwnd();
    // The argument is an event id, not an index: the list holds 2, 3, 4 and the second button
    // carries id 3. The handle was copied beforehand because the button pointer must not be used
    // once its thumbnail is removed.
    panel.RemoveVideoImage(3);
    EXPECT_EQ(panel.GetCount(), 2);
    EXPECT_EQ(panel.FindButton(gone), nullptr);
    EXPECT_FALSE(::IsWindow(gone));
}

TEST_F(CtrlsTest, ThumbnailPanelScrollsToTheNewestRowsAndByTheBar) {
    CThumbNailControl panel;
    // A width of 160 leaves room for one column of 152, so four pictures make four rows.
    ASSERT_TRUE(panel.Create("CThumbNailControl", "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 160, 120), &parent, 1));
    panel.InitializeVariables(148, 100);
    std::string red = Picture("red2.png", Qt::red);
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(panel.Add(1000 + i, red.c_str()));
    EXPECT_EQ(panel.GetRows(), 4);
    // The bar is held by reference and read again after each message below, so it has to follow
    // the panel's own state.
    const auto& bar = panel.GetBar(SB_VERT);
    ASSERT_TRUE(bar.shown);
    // Four rows of 104 and 8 more make 424, less the 120 visible gives 304, and 14 on top gives
    // 318. The bar's maximum is a quarter more, 397.5, cut to 397.
    int extent = (104 * 4 + 8 - 120) + 14;
    EXPECT_EQ(bar.max, static_cast<int>(extent * 1.25));
    EXPECT_EQ(panel.GetYOffset(), -bar.pos);
    EXPECT_GT(bar.pos, 0);
    struct Case {
        UINT code;
        int track;
        int delta;
    } cases[] = {{SB_LINEUP, 0, -1}, {SB_LINEDOWN, 0, 1}, {SB_PAGEUP, 0, -20}, {SB_PAGEDOWN, 0, 20}};
    for (const auto& c : cases) {
        // Each case starts again from 100, so the results do not depend on one another: 99, 101,
        // 80 and 120. The scroll code is in the low word and the position in the high word.
        panel.SendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 100), 0);
        panel.SendMessage(WM_VSCROLL, MAKEWPARAM(c.code, c.track), 0);
        EXPECT_EQ(bar.pos, 100 + c.delta) << c.code;
        EXPECT_EQ(panel.GetYOffset(), -bar.pos);
    }
    panel.SendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 0), 0);
    EXPECT_EQ(panel.GetYOffset(), 0);
    CRect r;
    panel.GetButton(0)->GetWindowRect(&r);
    panel.ScreenToClient(&r);
    // With no offset the first thumbnail stands one gap of 4 below the panel's top. Its rectangle
    // comes in screen coordinates and has to be converted first.
    EXPECT_EQ(r.top, 4);
    panel.RemoveAll();
    EXPECT_EQ(panel.GetCount(), 0);
}

TEST_F(CtrlsTest, BitmapSliderTellsMovingThenMovedWithIdAndPosition) {
    CBitmapSlider slider;
    ASSERT_TRUE(slider.Create("", WS_CHILD | WS_VISIBLE, CRect(10, 10, 30, 130), &parent, 1129));
    // The window is 20 wide and 120 high, and the margins take 10 at the top and the bottom. The
    // click below at y = 10 is thus where the track begins, which is position 10 of 0 to 10.
    slider.SetMargin(0, 10, 0, 10);
    slider.SetRange(0, 10);
    slider.SetPos(3);
    EXPECT_TRUE(slider.IsVertical());
    // A click at the top is the upper end of a vertical slider.
    ASSERT_TRUE(zyv::ClickWindow(slider.GetSafeHwnd(), 10, 10));
    // A press may tell of moving more than once, so only the first and the last message are fixed.
    ASSERT_GE(parent.told.size(), 2u);
    EXPECT_EQ(parent.told.front().msg, WM_BITMAPSLIDER_MOVING);
    EXPECT_EQ(parent.told.back().msg, WM_BITMAPSLIDER_MOVED);
    EXPECT_EQ(parent.told.back().w, 1129u);
    EXPECT_EQ(parent.told.back().l, 10);
    EXPECT_EQ(slider.GetPos(), 10);
    slider.SetPos(42);
    EXPECT_EQ(slider.GetPos(), 10);  // kept inside the range
}

TEST_F(CtrlsTest, FaderBarsAndColourButtonShowWhatTheyAreGivenAndOnePictureShowsThemAll) {
    CStaticFader fader;
    ASSERT_TRUE(fader.Create("", WS_CHILD | WS_VISIBLE, CRect(10, 150, 300, 173), &parent, 1226));
    fader.SetBackgroundColour(RGB(0, 0, 128));
    fader.SetMainTextColour(RGB(255, 255, 255));
    fader.SetDrawBorder(false);
    fader.SetAlignLeft();
    fader.SetDrawShadow(true);
    fader.SetStaticTimer(false);
    fader.Display2(" Камера :", "", 90, false, 14, 700);
    CString text;
    fader.GetWindowText(text);
    EXPECT_STREQ(text, " Камера :");
    EXPECT_EQ(fader.GetFontWeight(), 700);

    CTextProgressCtrl progress;
    ASSERT_TRUE(progress.Create(WS_CHILD | WS_VISIBLE, CRect(10, 180, 300, 200), &parent, 1386));
    progress.SetRange32(0, 200);
    // 50 in a range of 0 to 200 shows as 25%, until a window text of its own replaces the
    // percentage.
    progress.SetPos(50);
    EXPECT_STREQ(progress.GetShownText(), "25%");
    progress.SetWindowText("Удалено 50 из 200");
    EXPECT_STREQ(progress.GetShownText(), "Удалено 50 из 200");

    CKCBusyProgressCtrl busy(10, 0);
    ASSERT_TRUE(busy.Create("", WS_CHILD | WS_VISIBLE, CRect(10, 210, 300, 226), &parent, 1000));
    // 14 steps are numbered 0 to 13, so one step backwards from 0 lands on 13.
    busy.SetNumSteps(14);
    busy.SetBusyType(CKCBusyProgressCtrl::BPC_BUSY_RTL);
    busy.Reset();
    EXPECT_EQ(busy.GetCurPos(), 0);
    busy.Step();
    EXPECT_EQ(busy.GetCurPos(), 13);  // wraps backwards
    busy.SetBusyType(CKCBusyProgressCtrl::BPC_BUSY_PINGPONG);
    busy.Reset();
    // Setting the same number of steps before each step must keep position and direction. 13 steps
    // lead from 0 to 13, and the next one turns back to 12.
    for (int i = 0; i < 13; ++i) busy.SetNumSteps(14), busy.Step();
    busy.Step();
    EXPECT_EQ(busy.GetCurPos(), 12);  // turned at the end
    busy.Start();
    ASSERT_TRUE(busy.IsRunning());
    int before = busy.GetCurPos();
    for (int i = 0; i < 600 && busy.GetCurPos() == before; ++i) {  // 30 s at most
        // The wait ends on input or after 50 ms. Messages are then dispatched by hand, since no
        // message loop runs in a test and the timer could not move the bar otherwise.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        MSG m;
        while (PeekMessage(&m, HWND(), 0, 0, PM_REMOVE)) DispatchMessage(&m);
        zyv::PumpUiEvents();
    }
    EXPECT_NE(busy.GetCurPos(), before);  // the timer moves it
    busy.End();
    EXPECT_FALSE(busy.IsRunning());

    CFODropColorButton colour;
    ASSERT_TRUE(colour.Create("", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(10, 236, 80, 258), &parent, 1101));
    colour.PickColor(RGB(255, 0, 0));
    // The count is exact because the fader and the progress bars above send none of the recorded
    // messages. It is asserted, as the entries are indexed next.
    ASSERT_EQ(parent.told.size(), 2u);
    EXPECT_EQ(parent.told[0].msg, WM_FO_SELECTCOLOROK);
    EXPECT_EQ(parent.told[1].msg, WM_FO_SELECTCOLORCLOSE);
    EXPECT_EQ(static_cast<COLORREF>(parent.told[0].w), RGB(255, 0, 0));  // the colour, then the id
    EXPECT_EQ(parent.told[0].l, 1101);

    CSectionSeparator section;
    ASSERT_TRUE(section.Create("Адрес", WS_CHILD | WS_VISIBLE, CRect(10, 266, 300, 282), &parent, 1585));
    CSeparator line;
    ASSERT_TRUE(line.Create("", WS_CHILD | WS_VISIBLE, CRect(10, 290, 300, 294), &parent, 1586));
    EXPECT_TRUE(line.IsHorizontal());

    CBitmapSlider slider;
    ASSERT_TRUE(slider.Create("", WS_CHILD | WS_VISIBLE, CRect(320, 150, 340, 290), &parent, 1129));
    slider.SetRange(0, 6);
    slider.SetPos(3);
    CThumbNailControl panel;
    ASSERT_TRUE(panel.Create("CThumbNailControl", "", WS_CHILD | WS_VISIBLE, CRect(350, 150, 630, 400), &parent, 1342));
    panel.InitializeVariables(120, 90);
    std::string green = Picture("green.png", Qt::darkGreen);
    ASSERT_TRUE(panel.Add(3600, green.c_str()));
    ASSERT_TRUE(panel.Add(7200, green.c_str()));

    zyv::PumpUiEvents();
    const char* bin = std::getenv("ZYV_BIN_DIR");
    // With the variable set, the picture goes to a folder beside the binaries and outlives the
    // run. Otherwise it goes to the scratch folder.
    std::string dir = bin ? std::string(bin) + "/../ui-grabs" : ScratchDir();
    std::filesystem::create_directories(dir);
    std::string png = dir + "/uictrls.png";
    ASSERT_TRUE(zyv::GrabWindowToPng(parent.GetSafeHwnd(), png.c_str()));
    QImage shot(QString::fromStdString(png));
    ASSERT_FALSE(shot.isNull());
    // The fader's background is drawn over its window.
    EXPECT_EQ(shot.pixelColor(290, 160), QColor(0, 0, 128));
}

}  // namespace
