// The frame's dialog helpers: the tooltip relay over a dialog's controls,
// the bitmap button pictures, and the video options window's camera look-up.
#include "core_fixture.h"

#include <shell/Helpers.h>

#include <panes/DialogVideoOptions.h>

#include <mfc/bitmapbutton.h>
#include <mfc/tooltipctrl.h>

#include <vector>

namespace {

using coretest::App;

// A tooltip control that keeps what it was given.
class KeptTip : public CToolTipCtrl {
public:
    // The fields are copied instead of keeping the MSG pointer: RelayToolTip gives the caller's
    // message back as it came, so a kept pointer would show the restored values and not the
    // relayed ones.
    struct Relayed {
        HWND hwnd;
        UINT message;
        LPARAM lParam;
    };
    std::vector<Relayed> relayed;
    int activations = 0;
    BOOL CreateHidden() { return CreateEx(0, nullptr, "tip", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0); }

protected:
    // Both tooltip messages are answered here and go no further, so no real tooltip has to stand
    // behind this window. A TTM_ACTIVATE with a zero wParam switches the tooltip off and is not
    // counted.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == TTM_RELAYEVENT) {
            const MSG* m = reinterpret_cast<const MSG*>(lParam);
            relayed.push_back({m->hwnd, m->message, m->lParam});
            return 0;
        }
        if (message == TTM_ACTIVATE) {
            if (wParam) ++activations;
            return 0;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

class Controls : public coretest::CoreTest {};

TEST_F(Controls, TooltipRelayRetargetsMovesOverTheDialogToTheControlUnderTheCursor) {
    CWnd dialog;
    ASSERT_TRUE(dialog.CreateEx(0, nullptr, "dialog", WS_POPUP | WS_VISIBLE, CRect(100, 100, 300, 300), nullptr, 0));
    CStatic a, b;
    ASSERT_TRUE(a.Create("a", WS_CHILD | WS_VISIBLE, CRect(10, 10, 50, 50), &dialog, 1001));
    ASSERT_TRUE(b.Create("b", WS_CHILD | WS_VISIBLE, CRect(60, 10, 100, 50), &dialog, 1002));
    KeptTip tip;
    ASSERT_TRUE(tip.CreateHidden());
    CWnd* controls[] = {&a, &b};

    struct Case {
        HWND to;
        UINT message;
        int x, y;
        HWND relayedTo;
        int rx, ry;
    } cases[] = {
        {dialog.GetSafeHwnd(), WM_MOUSEMOVE, 70, 20, b.GetSafeHwnd(), 10, 10},           // over b
        {dialog.GetSafeHwnd(), WM_MOUSEMOVE, 15, 45, a.GetSafeHwnd(), 5, 35},            // over a
        {dialog.GetSafeHwnd(), WM_MOUSEMOVE, 150, 150, dialog.GetSafeHwnd(), 150, 150},  // over none
        {dialog.GetSafeHwnd(), WM_LBUTTONDOWN, 70, 20, dialog.GetSafeHwnd(), 70, 20},    // not a move
        {a.GetSafeHwnd(), WM_MOUSEMOVE, 3, 4, a.GetSafeHwnd(), 3, 4},                    // already the control's
    };
    // A retargeted move has its point shifted by the control's corner. b starts at (60, 10), so
    // (70, 20) in the dialog becomes (10, 10) in b; a starts at (10, 10), so (15, 45) becomes (5,
    // 35). The other three cases must go through unchanged.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        MSG m{};
        m.hwnd = c.to;
        m.message = c.message;
        m.lParam = MAKELPARAM(c.x, c.y);
        tip.relayed.clear();
        RelayToolTip(&m, &dialog, controls, 2, &tip);
        ASSERT_EQ(tip.relayed.size(), 1u);
        EXPECT_EQ(tip.relayed[0].hwnd, c.relayedTo);
        EXPECT_EQ(tip.relayed[0].message, c.message);
        EXPECT_EQ(tip.relayed[0].lParam, MAKELPARAM(c.rx, c.ry));
        // The message is given back as it came.
        EXPECT_EQ(m.hwnd, c.to);
        EXPECT_EQ(m.lParam, MAKELPARAM(c.x, c.y));
    }
    // One activation for each relay, including the button press and the move over no control.
    EXPECT_EQ(tip.activations, 5);
    // Only the first count controls are looked at.
    MSG m{};
    m.hwnd = dialog.GetSafeHwnd();
    m.message = WM_MOUSEMOVE;
    m.lParam = MAKELPARAM(70, 20);
    tip.relayed.clear();
    // With a count of 1 only a is searched. The point lies over b, so the message stays addressed
    // to the dialog.
    RelayToolTip(&m, &dialog, controls, 1, &tip);
    ASSERT_EQ(tip.relayed.size(), 1u);
    EXPECT_EQ(tip.relayed[0].hwnd, dialog.GetSafeHwnd());
    tip.DestroyWindow();
    dialog.DestroyWindow();
}

TEST_F(Controls, ButtonPicturesAreTheFourGivenResources) {
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, "parent", WS_POPUP, CRect(0, 0, 100, 100), nullptr, 0));
    CBitmapButton button;
    ASSERT_TRUE(button.Create("N", WS_CHILD | WS_VISIBLE, CRect(0, 0, 30, 30), &parent, 1215));
    // The ids are passed in the order normal, selected, focused, disabled. The 0 means that there
    // is no focused picture, which is accepted, unlike a 0 for the normal one.
    LoadButtonBitmaps(&button, 417, 415, 0, 416);
    EXPECT_EQ(button.GetBitmapID(0), 417u);
    EXPECT_EQ(button.GetBitmapID(1), 415u);
    EXPECT_EQ(button.GetBitmapID(2), 0u);
    EXPECT_EQ(button.GetBitmapID(3), 416u);
    // No normal picture: refused, as the class library does.
    EXPECT_FALSE(LoadButtonBitmaps(&button, 0, 415, 0, 416));
    EXPECT_FALSE(LoadButtonBitmaps(nullptr, 417, 415, 0, 416));
    parent.DestroyWindow();
}

TEST_F(Controls, VideoOptionsWindowFindsTheCameraOfTheTile) {
    AddModel(0x70007, "Камера", 4);
    const int device = AddDevice("Ворота", 0x70007);
    AddCamera(device, 2, "Въезд");
    // Differs from the 1 that the fixture's SetUp gives, so the check of m_VideoOpt.UserID cannot
    // pass on that value by chance.
    _UserInfo.UserID = 7;
    CDialogVideoOptions video;
    video.SetCamera(device, 0x70007, 2);
    EXPECT_EQ(video.m_nCameraNumber, 2);
    EXPECT_EQ(video.m_nModelID, 0x70007);
    EXPECT_EQ(video.m_VideoOpt.UserID, 7);
    EXPECT_GT(video.m_nCameraID, 0);
    EXPECT_EQ(video.m_VideoOpt.CameraID, video.m_nCameraID);
    // Camera 0: no look-up, no box.
    App().m_dbSetup.Close();
    video.SetCamera(device, 0x70007, 0);
    EXPECT_EQ(video.m_nCameraID, -1);
    EXPECT_FALSE(App().m_dbSetup.IsOpen());
    // A camera without a row: the box about missing cameras.
    boxes_->Expect("не содержит камер", IDOK);
    video.SetCamera(device, 0x70007, 3);
    EXPECT_EQ(video.m_nCameraID, -1);
    _UserInfo.UserID = 1;
}

}  // namespace
