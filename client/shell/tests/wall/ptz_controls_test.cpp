// The PTZ pane and the PTZ control window on a live tile of the simulated
// recorder: presses, releases, presets and tours reach the recorder as its
// camera-control commands.
#include "wall_fixture.h"

#include <panes/PtzButtons.h>

#include <gtest/gtest.h>

namespace {

using Commands = std::vector<std::tuple<unsigned, unsigned, unsigned>>;  // channel, command, value

class PtzControlsTest : public walltest::LiveTileTest {
protected:
    // The camera-control commands the recorder has received once it holds n.
    Commands WaitForCommands(size_t n) {
        EXPECT_TRUE(sim_->WaitFor([n](const nvrsim::NvrSimStats& s) { return s.controls.size() >= n; },
                                  std::chrono::seconds(30)));
        PumpUntil([] { return false; }, 4);  // nothing more follows
        Commands v;
        for (const nvrsim::ControlCommand& c : sim_->Stats().controls) v.emplace_back(c.channel, c.command, c.value);
        return v;
    }
    CDialogPTZControl* OpenWindow(int tile) {
        View()->SendMessage(WM_MONITORPTZCONTROL, tile, 0);
        CDialogPTZControl* w = frame_->GetPtzControl();
        EXPECT_TRUE(w->IsWindowVisible());
        return w;
    }
};

// The window: a held direction sends one command at the slider's speed and
// its stop on release; home sends one; a disabled window or one without a
// target sends nothing; Enter and Escape leave it open.
TEST_F(PtzControlsTest, TheWindowsButtonsSendACommandAndItsStop) {
    CDialogPTZControl* w = OpenWindow(1);
    ASSERT_TRUE(w->GetPtzButton(1215)->IsWindowEnabled());
    w->GetSpeedSlider().SetPos(2);
    Click(w, w->GetPtzButton(1215));  // N
    Click(w, w->GetPtzButton(1218));  // H
    w->GetSpeedSlider().SetPos(6);
    Click(w, w->GetPtzButton(1233));  // zoom in
    // The recorder's codes: 3 up, 0 stop, 9 home, 10 zoom in, 12 zoom stop;
    // the speed one more than the slider, 0 with a stop.
    EXPECT_EQ(WaitForCommands(5), (Commands{{5, 3, 3}, {5, 0, 0}, {5, 9, 3}, {5, 10, 7}, {5, 12, 0}}));

    for (UINT vk : {VK_RETURN, VK_ESCAPE}) {
        MSG m{};
        m.hwnd = w->GetPtzButton(1215)->GetSafeHwnd();
        m.message = WM_KEYDOWN;
        m.wParam = vk;
        EXPECT_TRUE(w->PreTranslateMessage(&m));
        EXPECT_TRUE(w->IsWindowVisible()) << vk;
    }
}

// Presets by name: a position reaches the shown camera's preset number; the
// plain numbers of a model that keeps no list reach 1 to n; "Нет" sends nothing.
TEST_F(PtzControlsTest, TheWindowGoesToThePresetOfTheShownCamera) {
    CDialogPTZControl* w = OpenWindow(1);
    ASSERT_EQ(w->GetPresetCombo().GetCount(), 17);  // "Нет" and 1 to 16
    w->GetPresetCombo().SetCurSel(3);
    w->GoToSelectedPreset();
    EXPECT_EQ(WaitForCommands(1), (Commands{{5, 19, 3}}));

    CDequeue<ZYV_PTZ_PRESET> q;
    for (auto [number, name] : {std::pair{7, "Ворота"}, std::pair{12, "Двор"}}) {
        ZYV_PTZ_PRESET* p = q.AddTail();
        std::memset(p, 0, sizeof *p);
        p->nNumber = number;
        std::snprintf(p->szName, sizeof p->szName, "%s", name);
    }
    Tile(1)->GetDP()->FireOnGetPTZPresetInfo(Tile(1)->GetSession(), Tile(1)->GetChannel(), 0, 0, &q);
    ASSERT_TRUE(PumpUntil([&] { return w->GetPresetCombo().GetCount() == 3; }));
    w->GetPresetCombo().SetCurSel(2);
    w->GoToSelectedPreset();
    w->GetPresetCombo().SetCurSel(0);
    w->GoToSelectedPreset();
    EXPECT_EQ(WaitForCommands(2), (Commands{{5, 19, 3}, {5, 19, 12}}));
}

// Tours: Start runs the chosen tour on the window's tile and reads "Стоп";
// retargeted to another tile the window shows that tile's state.
TEST_F(PtzControlsTest, TheWindowsTourFollowsItsTile) {
    ASSERT_TRUE(frame_->OpenCameraOnTile(2, device_, 6));
    ASSERT_TRUE(PumpUntil([&] { return Playing(2); }));
    CDialogPTZControl* w = OpenWindow(1);
    auto text = [&] {
        CString t;
        w->GetDlgItem(IDC_PTZ_TOUR_START)->GetWindowText(t);
        return std::string(t);
    };
    ASSERT_EQ(w->GetTourCombo().GetCount(), 5);  // "Нет" and 1 to 4
    w->GetTourCombo().SetCurSel(2);
    w->ToggleTour();
    EXPECT_EQ(text(), "Стоп");
    EXPECT_TRUE(Tile(1)->m_bPtzToggle);
    EXPECT_FALSE(w->GetTourCombo().IsWindowEnabled());
    OpenWindow(2);
    EXPECT_EQ(text(), "Старт");
    EXPECT_FALSE(w->m_bTourRunning);
    OpenWindow(1);
    EXPECT_EQ(text(), "Стоп");
    w->ToggleTour();
    EXPECT_FALSE(Tile(1)->m_bPtzToggle);
    EXPECT_FALSE(Tile(2)->m_bPtzToggle);
    EXPECT_EQ(WaitForCommands(2), (Commands{{5, 20, 2}, {5, 21, 0}}));
}

// The pane drives the selected tile: presses and releases, go to preset by
// the shown camera's table, and tours on the selected tile only (a stop
// also with "Нет" chosen, a start not).
TEST_F(PtzControlsTest, ThePaneDrivesTheSelectedTile) {
    CDialogDockWindow7* pane = frame_->GetPtzPane();
    ASSERT_EQ(pane->m_pMonitor, Tile(1));
    ASSERT_TRUE(pane->GetPtzButton(1219)->IsWindowEnabled());
    pane->GetSpeedSlider().SetPos(0);
    Click(pane, pane->GetPtzButton(1219));  // E
    Click(pane, pane->GetPtzButton(1218));  // H
    EXPECT_EQ(WaitForCommands(3), (Commands{{5, 2, 1}, {5, 0, 0}, {5, 9, 1}}));

    pane->GetPresetCombo().SetCurSel(4);
    pane->GoToSelectedPreset();
    pane->GetPresetCombo().SetCurSel(0);
    pane->GoToSelectedPreset();
    EXPECT_EQ(WaitForCommands(4).back(), std::make_tuple(5u, 19u, 4u));

    ASSERT_TRUE(frame_->OpenCameraOnTile(2, device_, 6));
    ASSERT_TRUE(PumpUntil([&] { return Playing(2); }));
    Select(1);
    pane->GetTourCombo().SetCurSel(0);
    pane->ToggleTour();  // "Нет": no start
    pane->GetTourCombo().SetCurSel(3);
    pane->ToggleTour();
    EXPECT_TRUE(Tile(1)->m_bPtzToggle);
    EXPECT_FALSE(Tile(2)->m_bPtzToggle);
    pane->GetTourCombo().SetCurSel(0);
    pane->ToggleTour();  // a running tour stops with "Нет" chosen
    EXPECT_FALSE(Tile(1)->m_bPtzToggle);
    const Commands c = WaitForCommands(6);
    EXPECT_EQ(Commands(c.end() - 2, c.end()), (Commands{{5, 20, 3}, {5, 21, 0}}));
}

}  // namespace
