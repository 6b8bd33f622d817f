// The waiting box as the frame uses it: modeless, hidden until asked, the
// text of the kind, a running bar, Escape and hiding.
#include <panes/DialogWaiting.h>

#include <mfc/afxwin.h>
#include <uictrls/uictrls.h>
#include <win/roots.h>
#include <zyvtest/Pump.h>
#include <zyvtest/TempRoot.h>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Builds a popup frame and a real CDialogWaiting on it anew for each test, then drives the box
// through ShowWaiting, HideWaiting, Escape and DestroyWindow. The tests read the outcome from the
// window itself and from m_nKind and m_busy. SetUp must create the frame before the box, which
// keeps a pointer to it, and TearDown takes them down in reverse.
class WaitingBoxTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = std::make_unique<zyvtest::TempRoot>();
        ASSERT_TRUE(AfxWinInit());
        ASSERT_TRUE(ZyvRegisterUiCtrlClasses());
        ASSERT_TRUE(frame_.CreateEx(0, nullptr, "frame", WS_POPUP | WS_VISIBLE, 100, 100, 1000, 700, HWND(), nullptr));
        box_ = std::make_unique<CDialogWaiting>(&frame_);
        ASSERT_TRUE(box_->CreateBox());
        box_->ShowWindow(SW_HIDE);
    }
    void TearDown() override {
        // TearDown also runs after a failed assertion in SetUp, when the box may not exist, and
        // after a test that has already destroyed the window.
        if (box_ && box_->GetSafeHwnd()) box_->DestroyWindow();
        box_.reset();
        frame_.DestroyWindow();
        zyv::PumpUiEvents();
    }
    CString Shown() {
        CString s;
        box_->GetDlgItemText(CDialogWaiting::IDC_WAIT_TEXT, s);
        return s;
    }
    std::unique_ptr<zyvtest::TempRoot> root_;
    CWnd frame_;
    std::unique_ptr<CDialogWaiting> box_;
};

TEST_F(WaitingBoxTest, EachKindShowsItsTextOnARunningBarCentredOnTheFrame) {
    CString caption;
    box_->GetWindowText(caption);
    EXPECT_EQ(caption, "Ожидание ");
    EXPECT_FALSE(box_->GetStyle() & WS_SYSMENU);
    EXPECT_FALSE(box_->IsWindowVisible());
    EXPECT_EQ(box_->m_busy.GetNumSteps(), 14);
    EXPECT_EQ(box_->m_busy.GetSpeed(), 250);
    EXPECT_EQ(box_->m_busy.GetBusyType(), CKCBusyProgressCtrl::BPC_BUSY_RTL);

    // Only 3 and 7 have texts of their own; the other kinds tried, down to the unknown 99, fall
    // back to the processing text.
    const std::pair<int, const char*> kinds[] = {
        {3, "Подождите завершения загрузки..."},  {7, "Подождите, выполняется поиск..."},
        {0, "Подождите завершения обработки..."}, {1, "Подождите завершения обработки..."},
        {6, "Подождите завершения обработки..."}, {99, "Подождите завершения обработки..."},
    };
    for (auto [kind, text] : kinds) {
        box_->ShowWaiting(kind);
        EXPECT_EQ(Shown(), text) << kind;
        EXPECT_EQ(box_->m_nKind, kind);
        EXPECT_TRUE(box_->IsWindowVisible()) << kind;
        EXPECT_TRUE(box_->m_busy.IsRunning()) << kind;
    }
    CRect f, b;
    frame_.GetWindowRect(&f);
    box_->GetWindowRect(&b);
    // The frame spans 100 to 1100 by 100 to 800, so its centre is (600, 450); one pixel is allowed
    // for halving odd sizes.
    EXPECT_LE(std::abs(b.CenterPoint().x - f.CenterPoint().x), 1);
    EXPECT_LE(std::abs(b.CenterPoint().y - f.CenterPoint().y), 1);

    box_->HideWaiting();
    EXPECT_FALSE(box_->IsWindowVisible());
    EXPECT_FALSE(box_->m_busy.IsRunning());
    EXPECT_EQ(box_->m_nKind, 0);
}

TEST_F(WaitingBoxTest, AShowOnAShownBoxRestartsTheBar) {
    box_->ShowWaiting(1);
    // Waits until the bar has left 0, as otherwise the check for 0 after the second show would
    // pass without a restart.
    ASSERT_TRUE(zyvtest::PumpMessagesUntil([&] { return box_->m_busy.GetCurPos() > 0; }, 400));
    box_->ShowWaiting(3);
    EXPECT_EQ(box_->m_busy.GetCurPos(), 0);
    EXPECT_EQ(Shown(), "Подождите завершения загрузки...");
}

TEST_F(WaitingBoxTest, EscapeHidesTheBoxAndTheNextShowResetsTheBar) {
    box_->ShowWaiting(6);
    ASSERT_TRUE(zyvtest::PumpMessagesUntil([&] { return box_->m_busy.GetCurPos() > 0; }, 400));
    // Escape reaches a dialog as the IDCANCEL command, so the test sends that directly.
    box_->SendMessage(WM_COMMAND, IDCANCEL, 0);
    zyvtest::PumpMessagesOnce(0);
    EXPECT_FALSE(box_->IsWindowVisible());
    EXPECT_EQ(box_->m_nKind, 0);
    EXPECT_TRUE(box_->GetSafeHwnd()) << "a modeless box outlives Escape";
    box_->ShowWaiting(1);
    EXPECT_EQ(box_->m_busy.GetCurPos(), 0);
    EXPECT_TRUE(box_->IsWindowVisible());

    // Destroying the box stops the bar and clears the kind.
    box_->DestroyWindow();
    // The C++ object outlives its window, so its members can still be read here.
    EXPECT_FALSE(box_->m_busy.IsRunning());
    EXPECT_EQ(box_->m_nKind, 0);
}

}  // namespace
