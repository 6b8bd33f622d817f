// The frame's logo button on a frame's top bar: its place at the right end
// of the bar (kept there by its timer), its size from its picture, its status
// prompt and tooltip from the string of its control id, the click and the
// mouse leaving told to the main window; and the picture push button's class.
#include <zyvtest/Pump.h>
#include <shell/BitmapButtons.h>
#include <shell/resource.h>
#include <shell/resource_images.h>

#include <mfc/app.h>
#include <mfc/bars.h>
#include <mfc/frame.h>
#include <mfc/monitor.h>
#include <mfc/resource.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// TestStrings leaves this id out, and the prompt test relies on that to get an empty prompt and no
// tooltip; giving 4101 a string there would break that case.
constexpr UINT kNoString = 4101;
constexpr UINT kNoLineFeed = 4102;

// The suite registers and unregisters this table by its address, so it is a function static: each
// call hands out the same object, and it outlives the suite.
const zyv::res::Source& TestStrings() {
    static const zyv::res::Source s{{{kNoLineFeed, "Логотип"}}, {}, {}, {}, {}, {}, {}};
    return s;
}

// The main window: records the status-line and logo messages it receives.
class RecordingFrame : public CFrameWnd {
public:
    struct Seen {
        UINT message;
        WPARAM wParam;
        std::string text;
    };
    std::vector<Seen> seen;

protected:
    // Records first, then passes every message on, so the frame still behaves as a normal
    // CFrameWnd. The text is copied because the pointer in lParam belongs to the sender; a null
    // pointer is kept as an empty text. The click message's number is registered at run time, so
    // it could not be a case label.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_SETMESSAGESTRING)
            seen.push_back({message, wParam, lParam ? reinterpret_cast<const char*>(lParam) : ""});
        else if (message == WM_POPMESSAGESTRING || message == CLogoButton::LogoClickMessage())
            seen.push_back({message, wParam, ""});
        return CFrameWnd::WindowProc(message, wParam, lParam);
    }
};

class TestApp : public CWinApp {};

class LogoButtonTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(AfxWinInit());
        zyv::res::Register(&TestStrings());
    }
    static void TearDownTestSuite() { zyv::res::Unregister(&TestStrings()); }

    void SetUp() override {
        frame_ = new RecordingFrame;
        ASSERT_TRUE(frame_->Create(nullptr, "Кадр", WS_OVERLAPPEDWINDOW, CRect(0, 0, 800, 400)));
        App().m_pMainWnd = frame_;
        ASSERT_TRUE(
            bar_.CreateEx(frame_, TBSTYLE_FLAT, WS_CHILD | WS_VISIBLE | CBRS_TOP, CRect(0, 0, 0, 0), AFX_IDW_TOOLBAR));
        const UINT buttons[] = {ID_RUN_PLAYER, ID_RUN_MAPVIEWER};
        ASSERT_TRUE(bar_.SetButtons(buttons, 2));
        bar_.EnableDocking(CBRS_ALIGN_ANY);
        frame_->EnableDocking(CBRS_ALIGN_ANY);
        frame_->DockControlBar(&bar_);
        frame_->ShowWindow(SW_SHOW);
        // The bar was created with an empty rectangle; this layout gives it the real size from
        // which the button's place is measured.
        frame_->RecalcLayout();
    }
    void TearDown() override {
        App().m_pMainWnd = nullptr;
        // The handle is checked because not every test creates logo_. The button goes before its
        // bar, and the bar before the frame.
        if (logo_.GetSafeHwnd()) logo_.DestroyWindow();
        if (bar_.GetSafeHwnd()) bar_.DestroyWindow();
        frame_->DestroyWindow();  // the frame deletes itself
    }

    static TestApp& App() {
        static TestApp app;
        return app;
    }
    // The button's rectangle in the bar's client coordinates.
    CRect InBar(CWnd& w) {
        CRect rc;
        w.GetWindowRect(&rc);
        bar_.ScreenToClient(&rc);
        return rc;
    }
    // Takes the width and height from the button as it is now, so a comparison with this tests the
    // place only, not the size. With a client width of 800, a button 100 wide and an edge of 2,
    // left is 800 - 100 - 2 = 698, and the button ends 2 pixels short of the bar's end.
    CRect WantedPlace() {
        CRect client, now = InBar(logo_);
        bar_.GetClientRect(&client);
        int left = client.right - now.Width() - ::GetSystemMetrics(45 /* SM_CXEDGE */);
        return CRect(left, client.top, left + now.Width(), client.top + now.Height());
    }
    template <class F>
    static bool PumpUntil(F&& done, int rounds = 1200) {  // a ceiling of 30 s for a loaded machine
        return zyvtest::PumpMessagesUntil(done, rounds);
    }
    std::vector<RecordingFrame::Seen> Take() {
        std::vector<RecordingFrame::Seen> s;
        s.swap(frame_->seen);
        return s;
    }

    RecordingFrame* frame_ = nullptr;
    CToolBar bar_;
    CLogoButton logo_;
};

TEST_F(LogoButtonTest, SitsAtTheRightEndOfTheTopBarAtItsPicturesSizeAndFollowsTheBar) {
    ASSERT_TRUE(logo_.CreateOn(&bar_, IDC_LOGO, IDB_LOGO, IDB_LOGO_SELECTED));
    int w = 0, h = 0;
    HBITMAP picture = ::LoadBitmap(nullptr, MAKEINTRESOURCE(IDB_LOGO));
    ASSERT_TRUE(picture && zyv::ImageSize(picture, &w, &h));
    ::DeleteObject(reinterpret_cast<HGDIOBJ>(picture));
    CRect now = InBar(logo_);
    EXPECT_EQ(now.Width(), w);
    EXPECT_EQ(now.Height(), h);
    // The dock bar reported is the tool bar itself while it is docked at the top; the next test
    // gets nullptr for the same bar docked at the left.
    EXPECT_EQ(logo_.GetParentDockBar(), &bar_);
    EXPECT_EQ(now, WantedPlace());
    EXPECT_TRUE(logo_.IsWindowVisible());
    // The frame grows: the button's timer takes it to the bar's new end.
    const CRect before = now;
    frame_->MoveWindow(0, 0, 1100, 400);
    frame_->RecalcLayout();
    // Both places are measured afresh each time the condition is tried. Until the bar has been
    // resized, the old place still equals the wanted one, so the comparison with before is needed
    // to prove that the button moved.
    ASSERT_TRUE(PumpUntil([&] { return InBar(logo_) == WantedPlace() && InBar(logo_) != before; }))
        << "at " << InBar(logo_).left << " wanted " << WantedPlace().left;
    // Hidden, it is shown again.
    logo_.ShowWindow(SW_HIDE);
    ASSERT_TRUE(PumpUntil([&] { return logo_.IsWindowVisible() != FALSE; }));
}

TEST_F(LogoButtonTest, OnABarNotAtTheTopItStaysWhereItIs) {
    frame_->DockControlBar(&bar_, AFX_IDW_DOCKBAR_LEFT);
    ASSERT_TRUE(logo_.CreateOn(&bar_, IDC_LOGO, IDB_LOGO, IDB_LOGO_SELECTED));
    EXPECT_EQ(logo_.GetParentDockBar(), nullptr);
    logo_.MoveWindow(3, 4, 20, 10);
    // Called directly, so the test need not wait for the timer. MoveWindow(3, 4, 20, 10) gave the
    // rectangle (3, 4)-(23, 14), which must come through unchanged.
    logo_.Reposition();
    EXPECT_EQ(InBar(logo_), CRect(3, 4, 23, 14));
}

TEST_F(LogoButtonTest, PromptAndTooltipComeFromTheStringOfTheControlId) {
    struct Case {
        UINT id;
        const char* prompt;
        const char* tip;  // null: no tooltip
    } cases[] = {
        {IDC_LOGO, "Открыть домашнюю страницу", "Домашняя страница"},
        {kNoLineFeed, "Логотип", "Логотип"},
        {kNoString, "", nullptr},
    };
    // By the MFC convention a string holds the prompt, a line feed and the tooltip. Without a line
    // feed the whole text serves as both, as the second case expects.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        CLogoButton logo;
        ASSERT_TRUE(logo.CreateOn(&bar_, c.id, IDB_LOGO, IDB_LOGO_SELECTED));
        EXPECT_EQ(std::string(logo.GetPrompt()), c.prompt);
        TOOLINFO ti{};
        INT_PTR hit = logo.OnToolHitTest(CPoint(1, 1), &ti);
        if (c.tip) {
            ASSERT_EQ(hit, 1);
            ASSERT_NE(ti.lpszText, nullptr);
            EXPECT_EQ(std::string(ti.lpszText), c.tip);
            EXPECT_EQ(ti.hwnd, logo.GetSafeHwnd());
            CRect client;
            logo.GetClientRect(&client);
            EXPECT_EQ(CRect(ti.rect), client);
            // The hit test hands over a text from the C heap, and the caller has to free it.
            std::free(ti.lpszText);
        } else {
            EXPECT_EQ(hit, -1);
            EXPECT_EQ(ti.lpszText, nullptr);
        }
        // The mouse over it puts the prompt in the status line; with a
        // button held (a drag) the status line is left alone.
        Take();
        logo.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(2, 2));
        logo.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(3, 3));
        logo.SendMessage(WM_MOUSEMOVE, MK_RBUTTON, MAKELPARAM(3, 3));
        auto seen = Take();
        // Three moves leave one record, that of the move without a button held. An id without a
        // string still sends the message, with an empty text, so the count is 1 in that case too.
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].message, static_cast<UINT>(WM_SETMESSAGESTRING));
        EXPECT_EQ(seen[0].text, c.prompt);
        logo.DestroyWindow();
    }
}

TEST_F(LogoButtonTest, AClickAsksTheMainWindowAndLeavingRestoresTheIdleText) {
    ASSERT_TRUE(logo_.CreateOn(&bar_, IDC_LOGO, IDB_LOGO, IDB_LOGO_SELECTED));
    Take();
    logo_.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
    EXPECT_EQ(logo_.SendMessage(BM_GETIMAGE, IMAGE_BITMAP, 0) != 0, true);
    logo_.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
    logo_.SendMessage(WM_MOUSELEAVE, 0, 0);
    auto seen = Take();
    // The exact count also shows that the press alone sends neither message; the click is told on
    // release.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].message, CLogoButton::LogoClickMessage());
    EXPECT_EQ(seen[1].message, static_cast<UINT>(WM_POPMESSAGESTRING));
    EXPECT_EQ(seen[1].wParam, static_cast<WPARAM>(AFX_IDS_IDLEMESSAGE));
    // RegisterWindowMessage gives the same number for the same name, so a receiver can obtain it
    // from the name alone. Changing the name on one side would cut the two apart.
    EXPECT_EQ(CLogoButton::LogoClickMessage(), ::RegisterWindowMessage("OnLogoClick"));
}

TEST(BitmapButtonSubs, HasItsOwnRuntimeClassAsAButton) {
    CBitmapButtonSubs b;
    EXPECT_STREQ(b.GetRuntimeClass()->m_lpszClassName, "CBitmapButtonSubs");
    EXPECT_TRUE(b.IsKindOf(RUNTIME_CLASS(CButton)));
    EXPECT_TRUE(b.LoadBitmaps(IDB_LOGO, IDB_LOGO_SELECTED));
    EXPECT_FALSE(b.LoadBitmaps(4999)) << "a picture that is not among the resources";
}

}  // namespace
