// The status pane and the grid's progress box, created offscreen as the frame
// and the wall create them.
#include <panes/DialogDockWindow4.h>
#include <panes/DialogProgress.h>
#include <shell/UserCache.h>
#include <videowall/WndMonitorManager.h>

#include <mfc/afxwin.h>
#include <uictrls/uictrls.h>
#include <win/roots.h>
#include <zyvtest/Pump.h>
#include <zyvtest/TempRoot.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <regex>
#include <string>

namespace {

class StatusPaneTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = std::make_unique<zyvtest::TempRoot>();
        ASSERT_TRUE(AfxWinInit());
        ASSERT_TRUE(ZyvRegisterUiCtrlClasses());
        // The user and font settings are globals that outlive a test, and one test changes the
        // colours, so they are set afresh each time.
        _UserInfo = tagLoginUserInfo{};
        std::strcpy(_UserInfo.UserName, "Оператор");
        _UserGroupInfo = tagUserGroupInfo{};
        std::strcpy(_UserGroupInfo.Name, "Администраторы");
        SetDefaultFontOptions(_FontOptInfo, 1);
        // The parent is itself visible. A child of a hidden parent never counts as visible, and
        // the checks for hidden children would then prove nothing.
        ASSERT_TRUE(bar_.CreateEx(0, nullptr, "bar", WS_POPUP | WS_VISIBLE, 0, 0, 900, 30, HWND(), nullptr));
    }
    void TearDown() override {
        // The pane goes before its parent. The progress box test never creates it, hence the check
        // for a window.
        if (pane_.GetSafeHwnd()) pane_.DestroyWindow();
        bar_.DestroyWindow();
        zyv::PumpUiEvents();
    }
    CString Text(UINT id) { return pane_.Label(id)->GetMainText(); }
    // A label's rectangle in the pane's client coordinates, so the results do not depend on where
    // the bar lies on the screen.
    CRect Placed(UINT id) {
        CRect r;
        pane_.Label(id)->GetWindowRect(&r);
        pane_.ScreenToClient(&r);
        return r;
    }

    std::unique_ptr<zyvtest::TempRoot> root_;
    CWnd bar_;
    CDialogDockWindow4 pane_;
};

TEST_F(StatusPaneTest, StartsWithTheCaptionsTheUserAndTheOptionsBackground) {
    ASSERT_TRUE(pane_.CreatePane(&bar_));
    EXPECT_EQ(Text(1212), "   User (Group) : ");
    EXPECT_EQ(Text(1019), "  Оператор (Администраторы)");
    EXPECT_EQ(Text(1020), "   Current Time : ");
    EXPECT_EQ(Text(1023), "");
    EXPECT_FALSE(pane_.Label(1023)->IsWindowVisible());
    // The labels share the look of the default options. Only 1022, the time, has a larger font.
    for (UINT id : CDialogDockWindow4::kLabelIDs) {
        CStaticFader* l = pane_.Label(id);
        EXPECT_EQ(l->GetBackgroundColour(), RGB(210, 210, 210)) << id;
        EXPECT_EQ(l->GetFontHeight(), id == 1022 ? 18 : 14) << id;
        EXPECT_EQ(l->GetFontWeight(), 700) << id;
    }
    // 1213 is a child window of the pane but not one of its labels. The sizing test reaches it
    // through GetDlgItem instead.
    EXPECT_EQ(pane_.Label(1213), nullptr);

    // A name is shown as it stands, format characters and all; a missing
    // group leaves empty brackets.
    pane_.ShowUserName("50%d%s", nullptr);
    EXPECT_EQ(Text(1019), "  50%d%s ()");
}

TEST_F(StatusPaneTest, TheClockRunsOnItsOwnTimerOnly) {
    ASSERT_TRUE(pane_.CreatePane(&bar_));
    SYSTEMTIME t{};
    // One-digit parts, so that the padding with zeros shows in the texts below.
    t.wYear = 1999, t.wMonth = 3, t.wDay = 4, t.wHour = 5, t.wMinute = 6, t.wSecond = 7;
    pane_.ShowClock(t);
    EXPECT_EQ(Text(1021), "1999-03-04");
    EXPECT_EQ(Text(1022), "05:06:07");

    // Somebody else's timer changes nothing.
    pane_.SendMessage(WM_TIMER, 7, 0);
    // SendMessage returns only after the message has been handled, so the text can be checked at
    // once.
    EXPECT_EQ(Text(1022), "05:06:07");

    // The pane's own one-second timer puts the present time in.
    ASSERT_TRUE(zyvtest::PumpMessagesUntil([&] { return Text(1022) != "05:06:07"; }, 400));
    const std::string date = Text(1021).GetString(), time = Text(1022).GetString();
    EXPECT_TRUE(std::regex_match(date, std::regex(R"(\d{4}-\d{2}-\d{2})"))) << date;
    EXPECT_TRUE(std::regex_match(time, std::regex(R"(\d{2}:\d{2}:\d{2})"))) << time;
    // The date must have moved on as well, not just the time.
    EXPECT_NE(date, "1999-03-04");
}

TEST_F(StatusPaneTest, SizingPlacesUserDateAndTimeAcrossThePane) {
    ASSERT_TRUE(pane_.CreatePane(&bar_));
    // Taken before the resize, because sizing must leave this caption where it was.
    const CRect caption = Placed(1020);
    pane_.MoveWindow(0, 0, 900, 30);
    // The three labels adjoin: the user runs from 1 to 493, the date 100 pixels on to 593, and the
    // time takes the rest up to 899. A pixel stays free at the right, and the height of 28 leaves
    // one above and one below in the pane's 30.
    EXPECT_EQ(Placed(1019), CRect(1, 1, 1 + 492, 1 + 28));
    EXPECT_EQ(Placed(1021), CRect(493, 1, 493 + 100, 1 + 28));
    EXPECT_EQ(Placed(1022), CRect(593, 1, 899, 1 + 28));
    EXPECT_EQ(Placed(1020), caption);
    CRect back;
    pane_.GetDlgItem(1213)->GetWindowRect(&back);
    pane_.ScreenToClient(&back);
    EXPECT_EQ(back, CRect(0, 0, 900, 30));
}

TEST_F(StatusPaneTest, ColourOptionsReachEveryLabel) {
    ASSERT_TRUE(pane_.CreatePane(&bar_));
    // Changed after the pane was created, and away from the 210 grey it starts with, so the labels
    // can only match if the call below passes the new values on.
    _FontOptInfo.BackColor = RGB(1, 2, 3);
    _FontOptInfo.TextColor = RGB(200, 100, 50);
    _FontOptInfo.Shadow = 1;
    pane_.ApplyColourOptions();
    for (UINT id : CDialogDockWindow4::kLabelIDs) {
        CStaticFader* l = pane_.Label(id);
        EXPECT_EQ(l->GetBackgroundColour(), RGB(1, 2, 3)) << id;
        EXPECT_EQ(l->GetMainTextColour(), RGB(200, 100, 50)) << id;
        EXPECT_TRUE(l->IsShadowDrawn()) << id;
    }
    // A pane not yet created takes the options without a window.
    CDialogDockWindow4 later;
    later.ApplyColourOptions();
    later.ShowUserName("a", "b");
    // The name is kept in the object, so it can be read back with no label to show it.
    EXPECT_EQ(later.GetShownUserName(), "  a (b)");
}

TEST_F(StatusPaneTest, EveryGridKeepsAHiddenProgressBoxAtNoughtPercent) {
    auto grid = std::make_unique<CWndMonitorManager>();
    // The box is made along with the grid's window, not by the grid's constructor.
    EXPECT_EQ(grid->m_pDialogProgress, nullptr);
    ASSERT_TRUE(grid->Create(nullptr, "Monitors", WS_CHILD | WS_VISIBLE, CRect(0, 0, 800, 600), &bar_, 1));
    CDialogProgress* box = grid->m_pDialogProgress;
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(box->GetSafeHwnd());
    // The grid and the bar are both visible, so the box itself must be the hidden one.
    EXPECT_FALSE(box->IsWindowVisible());
    EXPECT_EQ(box->GetParent()->GetSafeHwnd(), grid->GetSafeHwnd());

    // Shown without further calls: "0%" on an empty bar in the box's colour.
    box->ShowWindow(SW_SHOW);
    CTextProgressCtrl& bar = box->m_progress;
    EXPECT_EQ(bar.GetShownText(), "0%");
    EXPECT_EQ(bar.GetPos(), 0);
    // Starting at -1, a GetRange that wrote nothing would fail the checks.
    int lo = -1, hi = -1;
    bar.GetRange(lo, hi);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 100);
    EXPECT_TRUE(bar.GetShowPercent());
    EXPECT_EQ(CDialogProgress::kBarColour, RGB(84, 100, 118));

    // The box goes with the grid's window.
    grid->DestroyWindow();
    // The grid object is still alive here, so it must have cleared its pointer when its window
    // went.
    EXPECT_EQ(grid->m_pDialogProgress, nullptr);
}

}  // namespace
