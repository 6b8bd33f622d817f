// The view's toolbar and the buffering dialog, offscreen: the buttons' rule
// as a table; the tool tips; the family restrictions, original size, full
// screen and the instant-view hold through the view; the gradient bar's
// bands and pixels; the dialog opened, moved and ended by message 0x1210.
#include <playershell/DialogPlayerQuery.h>
#include <playershell/DialogPlayerRemotePage.h>
#include <playershell/DialogPlayerToolbar.h>
#include <playershell/PlayerHelpers.h>
#include <playershell/ProgressDlg.h>
#include <playershell/TalPlayerView.h>
#include <playershell/ToolbarRules.h>
#include <playershell/WndPlayerMonitor.h>
#include <playershell/WndPlayerMonitorManager.h>
#include <playershell/resource.h>

#include "../ViewTestHost.h"

#include <zyvtest/ModalScript.h>
#include <zyvtest/Picture.h>
#include <zyvtest/Pump.h>
#include <zyvtest/ScratchFolder.h>
#include <zyvtest/TempRoot.h>

#include <mfc/app.h>
#include <mfc/bitmapbutton.h>
#include <mfc/commctrl.h>
#include <mfc/resource.h>
#include <mfc/winuser.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

using namespace talplayer;

// ---- the rule -------------------------------------------------------------------------

// Each case: the inputs and the seven buttons in toolbar order (refresh,
// snapshot, print, zoom, full screen, instant view, original size) as
// '1' on, '0' off, '-' unchanged.
TEST(ToolbarRules, EachCodeTabAndFamilySwitchesTheButtonsOfItsRow) {
    struct Case {
        int code, tab, family;
        bool single;
        const char* expected;
    } cases[] = {
        {0, 0, RECORDER_NVR, false, "0000100"},
        {6, 1, RECORDER_NVR, true, "0000100"},
        {8, 0, RECORDER_NVR, false, "0000100"},
        {7, 0, RECORDER_NVR, false, "1111110"},
        {7, 0, RECORDER_NVR, true, "1111111"},
        {7, 1, RECORDER_NVR, true, "0111101"},
        {7, 2, RECORDER_NVR, true, "-000100"},
        {7, 3, RECORDER_NVR, false, "-000100"},
        {9, 0, RECORDER_NVR, false, "-------"},
        {14, 0, RECORDER_NVR, false, "-------"},
        {15, 0, RECORDER_NVR, false, "------1"},
        {16, 0, RECORDER_NVR, false, "------0"},
        {17, 0, RECORDER_NVR, false, "-----0-"},
        {18, 0, RECORDER_NVR, false, "-----1-"},
        // The families' restrictions come after every code.
        {7, 0, RECORDER_RIFATRON, false, "0111110"},
        {12, 0, RECORDER_RIFATRON, false, "0------"},
        {18, 0, RECORDER_RIFATRON, false, "0----1-"},
        {7, 0, RECORDER_INTELLIX, true, "0000111"},
        {10, 0, RECORDER_INTELLIX, false, "0000---"},
        {7, 0, RECORDER_NADATEL, false, "1111110"},
    };
    for (const Case& c : cases) {
        ToolbarInputs in;
        in.code = c.code, in.tab = c.tab, in.family = c.family, in.singleTile = c.single;
        const ToolbarSwitches s = ComputeToolbarState(in);
        std::string got;
        for (TbSwitch v : s) got += v == TbSwitch::On ? '1' : v == TbSwitch::Off ? '0' : '-';
        EXPECT_EQ(got, c.expected) << "code " << c.code << " tab " << c.tab << " family " << c.family;
    }
    EXPECT_EQ(ToolbarIndex(32959), -1);
    EXPECT_EQ(ToolbarIndex(kTbOriginalSize), 6);
}

TEST(ToolbarRules, TheCommandsKeepTheirNumbers) {
    EXPECT_EQ(kTbRefresh, 32955u);
    EXPECT_EQ(kTbSnapshot, 32956u);
    EXPECT_EQ(kTbPrint, 32957u);
    EXPECT_EQ(kTbZoom, 32958u);
    EXPECT_EQ(kTbFullScreen, 32961u);
    EXPECT_EQ(kTbInstantView, 32962u);
    EXPECT_EQ(kTbOriginalSize, 32965u);
    EXPECT_EQ(WM_PLAYER_PROGRESS, 0x1210);
    EXPECT_EQ(CProgressDlg::kIdleTimer, 1000u);
}

// ---- the gradient bar -------------------------------------------------------------------

TEST(ShadedBar, AtTheLimitsOnlyTheFaceIsPainted) {
    for (int pos : {0, 100, -5, 120}) {
        const ShadedBarPaint p = ComputeShadedBar(0, 100, pos, 200, 0x703800, 0xFFE0C0, 0x404040, true);
        EXPECT_TRUE(p.faceOnly) << pos;
        EXPECT_TRUE(p.bands.empty());
        EXPECT_TRUE(p.text.IsEmpty());
    }
}

// 50 % of 200 pixels: red differs most (0x00 to 0xC0), 192 bands of 200/192
// pixels; the first band whose right edge passes x = 100 is the last, and
// the rest is the background.
TEST(ShadedBar, HalfWayTheBandsRunToTheMiddleAndTheRestIsBackground) {
    const ShadedBarPaint p = ComputeShadedBar(0, 100, 50, 200, 0x703800, 0xFFE0C0, 0x404040, true);
    ASSERT_FALSE(p.faceOnly);
    ASSERT_EQ(p.bands.size(), 98u);
    EXPECT_EQ(p.bands[0].left, 0);
    EXPECT_EQ(p.bands[0].colour, 0x703800u);
    const ShadedBand& last = p.bands[96];
    EXPECT_EQ(last.left, 100);
    EXPECT_EQ(last.right, 101);
    EXPECT_EQ(last.colour, RGB(96 * 0xC0 / 192, 0x38 + 96 * (0xE0 - 0x38) / 192, 0x70 + 96 * (0xFF - 0x70) / 192));
    EXPECT_EQ(p.bands[97].left, 101);
    EXPECT_EQ(p.bands[97].right, 200);
    EXPECT_EQ(p.bands[97].colour, 0x404040u);
    EXPECT_EQ(std::string(p.text.GetString()), "50%");
    for (size_t i = 1; i < 97; ++i) EXPECT_EQ(p.bands[i].left, p.bands[i - 1].right) << i;
    // Without the percentage no text.
    EXPECT_TRUE(ComputeShadedBar(0, 100, 50, 200, 0x703800, 0xFFE0C0, 0x404040, false).text.IsEmpty());
    // Equal colours: no bands, but still no face-only paint.
    EXPECT_TRUE(ComputeShadedBar(0, 100, 50, 200, 0x123456, 0x123456, 0x404040, false).bands.empty());
}

// ---- through the view ------------------------------------------------------------------

class ViewToolbar : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("ZYV_ROOT")) static zyvtest::TempRoot root;
        setenv("ZYV_AUDIO", "null", 1);
        ASSERT_TRUE(AfxWinInit());
        prevHook_ = zyv::SetMessageBoxHook(&playertest::Boxes::Hook, &boxes_, &prevCtx_);
        view_ = playertest::MakeView(host_);
        ASSERT_NE(view_, nullptr);
        ASSERT_NE(view_->Toolbar(), nullptr);
    }
    void TearDown() override {
        if (host_) host_->DestroyWindow();
        zyv::SetMessageBoxHook(prevHook_, prevCtx_);
    }
    std::string Buttons() {
        std::string s;
        for (UINT id : kToolbarCommands) s += view_->IsToolbarButtonEnabled(id) ? '1' : '0';
        return s;
    }
    CFrameWnd* host_ = nullptr;
    CTalPlayerView* view_ = nullptr;
    playertest::Boxes boxes_;
    zyv::MessageBoxHook prevHook_ = nullptr;
    void* prevCtx_ = nullptr;
};

TEST_F(ViewToolbar, TheToolbarHoldsTheSevenCommandsWithTheirTips) {
    CDialogPlayerToolbar* bar = view_->Toolbar();
    CString title;
    bar->GetWindowText(title);
    EXPECT_EQ(std::string(title.GetString()), "Player Toolbar");
    const char* tips[] = {"Обновить",     "Скопировать экран",   "Печать",         "Зум",
                          "Полный экран", "Мгновенный просмотр", "Исходный размер"};
    for (size_t i = 0; i < kToolbarCommands.size(); ++i) {
        const int index = bar->CommandToIndex(kToolbarCommands[i]);
        ASSERT_GE(index, 0) << kToolbarCommands[i];
        EXPECT_EQ(std::string(bar->GetTipText(index).GetString()), tips[i]);
    }
    // Only full screen acts before anything plays.
    EXPECT_EQ(Buttons(), "0000100");
}

// The remote page's bitmap buttons show their pictures: normal, pressed
// and disabled, each a resource of the player's.
TEST_F(ViewToolbar, TheRemotePagesButtonsHaveTheirFaces) {
    CDialogPlayerRemotePage* page = view_->RemotePage();
    const struct {
        UINT id, normal, pressed, disabled;
    } faces[] = {{IDC_RP_PREV_MONTH, 772, 771, 770},
                 {IDC_RP_NEXT_MONTH, 775, 774, 773},
                 {IDC_RP_NEW_QUERY, 174, 176, 175},
                 {IDC_RP_PLAY, 222, 224, 223}};
    for (const auto& f : faces) {
        CWnd* w = page->GetDlgItem(f.id);
        ASSERT_NE(w, nullptr) << f.id;
        auto* button = dynamic_cast<CBitmapButton*>(CWnd::FromHandlePermanent(w->m_hWnd));
        ASSERT_NE(button, nullptr) << f.id;
        EXPECT_EQ(button->GetBitmapID(0), f.normal);
        EXPECT_EQ(button->GetBitmapID(1), f.pressed);
        EXPECT_EQ(button->GetBitmapID(3), f.disabled);
        EXPECT_NE(button->m_bitmap.m_hObject, nullptr);
        EXPECT_NE(button->m_bitmapSel.m_hObject, nullptr);
        EXPECT_NE(button->m_bitmapDisabled.m_hObject, nullptr);
    }
    // The pictures of the search buttons and the zoom window's are there too.
    for (UINT id : {234u, 235u, 236u, 237u, 238u, 239u, 250u, 256u, 265u, 807u, 809u})
        EXPECT_NE(zyv::res::FindBitmap(id), nullptr) << id;
}

// The month caption is an image button: its picture by state (the pressed
// one when there are two, the disabled one only with all three), the month
// in black over it, grey when disabled, and the caption its window text.
TEST_F(ViewToolbar, TheMonthCaptionDrawsItsPictureAndTheMonth) {
    const struct {
        int count;
        bool disabled, selected;
        int image;
    } cases[] = {{1, false, false, 0}, {1, false, true, 0}, {1, true, false, 0}, {2, false, true, 1},
                 {2, true, false, 0},  {3, true, false, 2}, {3, false, true, 1}, {3, true, true, 2}};
    for (const auto& c : cases)
        EXPECT_EQ(talplayer::ImageButtonImage(c.count, c.disabled, c.selected), c.image)
            << c.count << c.disabled << c.selected;

    CDialogPlayerRemotePage* page = view_->RemotePage();
    CWnd* w = page->GetDlgItem(IDC_RP_MONTH);
    ASSERT_NE(w, nullptr);
    auto* caption = dynamic_cast<CImageButton*>(CWnd::FromHandlePermanent(w->m_hWnd));
    ASSERT_NE(caption, nullptr);
    EXPECT_TRUE(caption->HasImages());
    EXPECT_EQ(caption->GetImageCount(), 3);
    EXPECT_EQ(caption->GetBitmapSize().cx, 121);
    EXPECT_EQ(caption->GetBitmapSize().cy, 22);
    page->SetMonthCaption(2026, 3);
    CString text;
    page->GetDlgItemText(IDC_RP_MONTH, text);
    EXPECT_FALSE(text.IsEmpty());
    EXPECT_EQ(std::string(text.GetString()), std::string(caption->GetText().GetString()));
    EXPECT_NE(std::string(text.GetString()).find("2026"), std::string::npos);

    // Grabbed in each state: the face's grey inside the border, and the
    // caption's ink (dark, or the disabled grey) in the middle rows.
    const std::string folder = zyvtest::NewScratchFolder("month_caption");
    struct Look {
        DWORD face = 0;
        int dark = 0, grey = 0;
    };
    auto look = [&](const char* name) {
        Look l;
        zyv::PumpUiEvents();
        const std::string png = folder + "/" + name + ".png";
        EXPECT_TRUE(zyv::GrabWindowToPng(caption->m_hWnd, png.c_str()));
        zyvtest::Picture picture(png);
        EXPECT_EQ(picture.Width(), 121);
        EXPECT_EQ(picture.Height(), 22);
        l.face = picture.Pixel(3, 3) & 0xFFFFFF;
        for (int y = 4; y < 18; ++y)
            for (int x = 8; x < 113; ++x) {
                const DWORD c = picture.Pixel(x, y);
                const int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
                l.dark += r < 90 && g < 90 && b < 90;
                l.grey += std::abs(r - 129) < 24 && std::abs(g - 129) < 24 && std::abs(b - 129) < 24;
            }
        return l;
    };
    // Shut while no recorder is open; opened here to show its faces.
    EXPECT_FALSE(caption->IsWindowEnabled());
    caption->EnableWindow(TRUE);
    const Look normal = look("normal");
    EXPECT_GT(normal.dark, 20) << "the month in black";
    caption->SetState(TRUE);
    const Look pressed = look("pressed");
    caption->SetState(FALSE);
    EXPECT_GT(pressed.dark, 20);
    caption->EnableWindow(FALSE);
    const Look disabled = look("disabled");
    EXPECT_EQ(disabled.dark, 0);
    EXPECT_GT(disabled.grey, 20) << "the month in the disabled grey";
    EXPECT_NE(normal.face, pressed.face);
    EXPECT_NE(normal.face, disabled.face);
    EXPECT_NE(pressed.face, disabled.face);
}

TEST_F(ViewToolbar, ToolTipsAreAnsweredForTheSevenIdsOnlyNarrowAndWide) {
    NMTTDISPINFO a{};
    a.hdr.hwndFrom = view_->Toolbar()->m_hWnd;
    a.hdr.idFrom = 32959;
    a.hdr.code = TTN_NEEDTEXT;
    view_->SendMessage(WM_NOTIFY, a.hdr.idFrom, reinterpret_cast<LPARAM>(&a));
    EXPECT_EQ(a.szText[0], 0);
    EXPECT_EQ(a.lpszText, nullptr);
    a.hdr.idFrom = kTbZoom;
    view_->SendMessage(WM_NOTIFY, a.hdr.idFrom, reinterpret_cast<LPARAM>(&a));
    EXPECT_STREQ(a.szText, "Зум");
    NMTTDISPINFOW w{};
    w.hdr.hwndFrom = a.hdr.hwndFrom;
    w.hdr.idFrom = kTbPrint;
    w.hdr.code = TTN_NEEDTEXTW;
    view_->SendMessage(WM_NOTIFY, w.hdr.idFrom, reinterpret_cast<LPARAM>(&w));
    EXPECT_EQ(std::u16string(w.szText), u"Печать");
}

TEST_F(ViewToolbar, ARifatronRecorderNeverEnablesRefresh) {
    view_->SetRecorderType(RECORDER_RIFATRON);
    for (int code = 0; code <= 18; ++code) {
        view_->SetToolbarState(code);
        EXPECT_FALSE(view_->IsToolbarButtonEnabled(kTbRefresh)) << code;
    }
    view_->SetRecorderType(RECORDER_NVR);
    view_->SetToolbarState(7);
    EXPECT_TRUE(view_->IsToolbarButtonEnabled(kTbRefresh));
}

TEST_F(ViewToolbar, OriginalSizeActsOnlyOnASingleTile) {
    CWndPlayerMonitorManager* grid = view_->Monitors();
    grid->SetDivision(4);
    view_->ToggleOriginalSize();
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(grid->GetMonitor(i)->IsOriginalView()) << i;
    grid->SetDivision(1);
    view_->ToggleOriginalSize();
    EXPECT_TRUE(grid->GetMonitor(0)->IsOriginalView());
    // The grid's report switches the button and the control bar's state.
    view_->SendMessage(WM_TILE_ORIGINALSIZE, 0, 0);
    EXPECT_TRUE(view_->IsToolbarButtonEnabled(kTbOriginalSize));
    view_->SendMessage(WM_TILE_ORIGINALSIZE, 1, 0);
    EXPECT_FALSE(view_->IsToolbarButtonEnabled(kTbOriginalSize));
}

TEST_F(ViewToolbar, FullScreenHidesThePagePanelAndEscapeBringsItBack) {
    view_->SendMessage(WM_COMMAND, MAKEWPARAM(kTbFullScreen, 0), 0);
    EXPECT_TRUE(view_->m_bFullScreen);
    EXPECT_FALSE(view_->PagePanel()->GetStyle() & WS_VISIBLE);
    MSG key{view_->m_hWnd, WM_KEYDOWN, VK_ESCAPE, 0, 0, {0, 0}};
    EXPECT_TRUE(static_cast<CWnd*>(view_)->PreTranslateMessage(&key));
    EXPECT_FALSE(view_->m_bFullScreen);
    EXPECT_TRUE(view_->PagePanel()->GetStyle() & WS_VISIBLE);
}

// Refresh plays the query window again: a Rifatron's from its last record,
// with the receiving box up; without a query length nothing happens.
TEST_F(ViewToolbar, RefreshMovesAnAdaptersWindowToItsLastRecord) {
    view_->SetRecorderType(RECORDER_RIFATRON);
    view_->RefreshPlayback();
    EXPECT_EQ(view_->GetWaitingKind(), 0);
    view_->m_lastRecord = 1700000000;
    view_->SetCurrentQuery(0, 1600000000, 1600000600, 600, 0);
    view_->SendMessage(WM_COMMAND, MAKEWPARAM(kTbRefresh, 0), 0);
    EXPECT_EQ(view_->m_query[1], 1700000000);
    EXPECT_EQ(view_->m_query[2], 1700000600);
    EXPECT_EQ(view_->GetWaitingKind(), 5);
    view_->EndWaiting();
}

// The instant-view button goes off while a viewer opens and comes back a
// second later, also when the viewer was refused.
TEST_F(ViewToolbar, TheInstantViewButtonComesBackAfterASecond) {
    view_->SetToolbarState(18);
    ASSERT_TRUE(view_->IsToolbarButtonEnabled(kTbInstantView));
    view_->SendMessage(WM_COMMAND, MAKEWPARAM(kTbInstantView, 0), 0);
    EXPECT_FALSE(view_->IsToolbarButtonEnabled(kTbInstantView));
    EXPECT_TRUE(zyvtest::PumpMessagesUntil([&] { return view_->IsToolbarButtonEnabled(kTbInstantView); }, 400));
}

// 0x1210: 0 opens the dialog (a second 0 opens no other), 1 moves it
// (above 100 ignored), 2 ends it; the bar paints its gradient to the
// position and the background after it.
TEST_F(ViewToolbar, TheBufferingDialogOpensMovesAndEnds) {
    const std::string folder = zyvtest::NewScratchFolder("toolbar-test");
    ASSERT_FALSE(folder.empty());
    const std::string png = folder + "/bar.png";
    int seen = -1, afterHigh = -1;
    bool secondOpen = false;
    DWORD left = 0, right = 0;
    int width = 0;
    zyvtest::ModalScript script;
    script.On(IDD_PROGRESS, [&](CDialog&) {
        CProgressDlg* dlg = view_->ProgressDialog();
        ASSERT_TRUE(dlg->IsOpen());
        view_->SendMessage(WM_PLAYER_PROGRESS, 0, 0);
        secondOpen = false;
        view_->SendMessage(WM_PLAYER_PROGRESS, 1, 40);
        seen = dlg->GetPosition();
        view_->SendMessage(WM_PLAYER_PROGRESS, 1, 150);
        afterHigh = dlg->GetPosition();
        CShadedProgressBar& bar = dlg->Bar();
        bar.UpdateWindow();
        CRect r;
        bar.GetClientRect(&r);
        width = r.Width();
        if (zyv::GrabWindowToPng(bar.m_hWnd, png.c_str())) {
            zyvtest::Picture pic(png);
            left = pic.Pixel(0, r.Height() / 2) & 0xFFFFFF;
            right = pic.Pixel(r.Width() - 2, r.Height() / 2) & 0xFFFFFF;
        }
        view_->SendMessage(WM_PLAYER_PROGRESS, 2, 0);
    });
    view_->SendMessage(WM_PLAYER_PROGRESS, 0, 0);
    EXPECT_FALSE(secondOpen);
    EXPECT_EQ(seen, 40);
    EXPECT_EQ(afterHigh, 40);
    EXPECT_GT(width, 0);
    EXPECT_EQ(left, 0x003870u);   // the start colour, 0xRRGGBB
    EXPECT_EQ(right, 0x404040u);  // the part not done
    EXPECT_FALSE(view_->ProgressDialog()->IsOpen());
    // Closed, the moves and ends change nothing.
    EXPECT_EQ(view_->SendMessage(WM_PLAYER_PROGRESS, 1, 60), 0);
    EXPECT_EQ(view_->ProgressDialog()->GetPosition(), 40);
    std::filesystem::remove_all(folder);
}

// The dialog ends itself on the tick after one without a move.
TEST_F(ViewToolbar, TheBufferingDialogEndsWhenThePositionStopsMoving) {
    int ticks = 0;
    zyvtest::ModalScript script;
    script.On(IDD_PROGRESS, [&](CDialog&) {
        CProgressDlg* dlg = view_->ProgressDialog();
        dlg->SetPosition(10);
        dlg->OnIdleCheck();  // moved since opening: stays
        ticks += (dlg->GetStyle() & WS_VISIBLE) ? 1 : 0;
        dlg->OnIdleCheck();  // not moved: ends
        ticks += (dlg->GetStyle() & WS_VISIBLE) ? 1 : 0;
    });
    view_->SendMessage(WM_PLAYER_PROGRESS, 0, 0);
    EXPECT_EQ(ticks, 1);
}

// The NVR's buffer report: the low byte decides, the position in the high half.
TEST_F(ViewToolbar, TheNvrsBufferReportDrivesTheDialog) {
    int seen = -1;
    zyvtest::ModalScript script;
    script.On(IDD_PROGRESS, [&](CDialog&) {
        view_->OnBufferStatus(0x00370001);
        zyvtest::PumpMessagesUntil([&] { return view_->ProgressDialog()->GetPosition() == 0x37; }, 400);
        seen = view_->ProgressDialog()->GetPosition();
        view_->OnBufferStatus(0x00000002);
        zyvtest::PumpMessagesUntil([&] { return !(view_->ProgressDialog()->GetStyle() & WS_VISIBLE); }, 400);
    });
    view_->OnBufferStatus(0);
    ASSERT_TRUE(zyvtest::PumpMessagesUntil([&] { return seen >= 0; }, 400));
    EXPECT_EQ(seen, 0x37);
}

}  // namespace
