// One live tile of the simulated recorder and every live control in turn:
// the PTZ pane's fifteen buttons, the PTZ window's, the keys, presets and
// tours from both, the relay window and the control panel's buttons (the
// recorder's model offers this user no sound, so the speaker and microphone
// buttons stay off). At the
// end the recorder's record of camera-control commands holds exactly what
// they send, in order.
#include "wall_fixture.h"

#include <panes/DialogRelayControl.h>
#include <panes/PtzButtons.h>
#include <shell/ProgramRecords.h>
#include <shell/UserCache.h>
#include <videowall/DialogDigitalZoom.h>

#include <gtest/gtest.h>

namespace {

using walltest::CopyDataSink;
using Commands = std::vector<std::tuple<unsigned, unsigned, unsigned>>;  // channel, command, value

// The recorder's command for each PTZ button pressed and, but for home,
// released (0 stops a movement, 12 the zoom, 15 the focus, 18 the iris).
// The iris commands carry no speed.
struct ButtonCommands {
    UINT id;
    unsigned press, release;
};
const ButtonCommands kPtz[15] = {
    {1214, 5, 0},   {1215, 3, 0},   {1216, 6, 0},   {1217, 1, 0},   {1218, 9, ~0u},
    {1219, 2, 0},   {1220, 7, 0},   {1221, 4, 0},   {1222, 8, 0},   {1233, 10, 12},
    {1234, 11, 12}, {1231, 13, 15}, {1232, 14, 15}, {1229, 16, 18}, {1230, 17, 18},
};
constexpr unsigned kChannel = 5;

class LiveScenarioTest : public walltest::LiveTileTest {
protected:
    // A key pressed and released over the main view.
    void Key(UINT vk) {
        for (UINT message : {WM_KEYDOWN, WM_KEYUP}) {
            MSG m{};
            m.hwnd = View()->GetSafeHwnd();
            m.message = message;
            m.wParam = vk;
            EXPECT_TRUE(HandlePtzKeyMessage(&m)) << vk;
        }
    }
    // What every button of the table sends with the slider at pos.
    static void AddButtons(Commands* want, int pos) {
        for (const ButtonCommands& b : kPtz) {
            const bool iris = b.press == 16 || b.press == 17;
            want->emplace_back(kChannel, b.press, iris ? 0u : unsigned(pos + 1));
            if (b.release != ~0u) want->emplace_back(kChannel, b.release, 0u);
        }
    }
    // The recorder's record once it holds n commands.
    Commands Received(size_t n) {
        EXPECT_TRUE(sim_->WaitFor([n](const nvrsim::NvrSimStats& s) { return s.controls.size() >= n; },
                                  std::chrono::seconds(30)))
            << n;
        Commands v;
        for (const nvrsim::ControlCommand& c : sim_->Stats().controls) v.emplace_back(c.channel, c.command, c.value);
        return v;
    }
    // A picture button with its up, pressed and disabled pictures.
    static bool HasPictures(const CBitmapButton* b) {
        return b && b->m_bitmap.m_hObject && b->m_bitmapSel.m_hObject && b->m_bitmapDisabled.m_hObject &&
               (b->GetStyle() & BS_TYPEMASK) == BS_OWNERDRAW;
    }
    // The record holds exactly want (each difference named by its place).
    void ExpectReceived(const Commands& want) {
        const Commands got = Received(want.size());
        EXPECT_EQ(got.size(), want.size());
        for (size_t i = 0; i < std::min(got.size(), want.size()); ++i) EXPECT_EQ(got[i], want[i]) << "command " << i;
        for (size_t i = want.size(); i < got.size(); ++i) ADD_FAILURE() << "more: " << testing::PrintToString(got[i]);
    }
    bool Enabled(CWnd* dialog, UINT id) { return dialog->GetDlgItem(id)->IsWindowEnabled() != FALSE; }
    void Panel(UINT id) { panel_->SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
    CDialogMonitorControlPanel* panel_ = nullptr;
};

TEST_F(LiveScenarioTest, EveryControlInTurnReachesTheRecorder) {
    panel_ = dynamic_cast<CDialogMonitorControlPanel*>(View()->m_pControlPanel);
    ASSERT_NE(panel_, nullptr);
    Commands want;

    // The pane: each button pressed and released at speed 3.
    CDialogDockWindow7* pane = frame_->GetPtzPane();
    ASSERT_EQ(pane->m_pMonitor, Tile(1));
    for (const ButtonCommands& b : kPtz) EXPECT_TRUE(HasPictures(pane->GetPtzButton(b.id))) << b.id;
    for (UINT id :
         {IDC_PANEL_FULLSCREEN, IDC_PANEL_PATTERNS,  IDC_PANEL_ORIGINAL, IDC_PANEL_SNAPSHOT,   IDC_PANEL_PRINT,
          IDC_PANEL_AUDIO_ON,   IDC_PANEL_AUDIO_OFF, IDC_PANEL_MIC_ON,   IDC_PANEL_MIC_OFF,    IDC_PANEL_RELAY,
          IDC_PANEL_INVERT,     IDC_PANEL_INSTANT,   IDC_PANEL_RECORD,   IDC_PANEL_ZOOM,       IDC_PANEL_STOP_RECORD,
          IDC_PANEL_ALARM,      IDC_PANEL_EMAIL,     IDC_PANEL_FTP,      IDC_PANEL_DISCONNECT, IDC_PANEL_ACK})
        EXPECT_TRUE(HasPictures(panel_->GetPanelButton(id))) << id;
    Grab(pane, "scenario-ptz-pane");
    Grab(panel_, "scenario-panel", 1000);  // a strip of buttons
    pane->GetSpeedSlider().SetPos(3);
    for (const ButtonCommands& b : kPtz) {
        ASSERT_TRUE(pane->GetPtzButton(b.id)->IsWindowEnabled()) << b.id;
        Click(pane, pane->GetPtzButton(b.id));
    }
    AddButtons(&want, 3);
    ASSERT_NO_FATAL_FAILURE(ExpectReceived(want));

    // The keys, through the pane while the window is hidden: up, then zoom
    // out; the stop on the key's release carries the slider's speed too.
    Key(VK_UP);
    Key(VK_SUBTRACT);
    want.insert(want.end(), {{kChannel, 3, 4}, {kChannel, 0, 4}, {kChannel, 11, 4}, {kChannel, 12, 4}});
    ASSERT_NO_FATAL_FAILURE(ExpectReceived(want));

    // A preset and a tour from the pane.
    pane->GetPresetCombo().SetCurSel(2);
    pane->GoToSelectedPreset();
    pane->GetTourCombo().SetCurSel(1);
    pane->ToggleTour();
    EXPECT_TRUE(Tile(1)->m_bPtzToggle);
    pane->ToggleTour();
    EXPECT_FALSE(Tile(1)->m_bPtzToggle);
    want.insert(want.end(), {{kChannel, 19, 2}, {kChannel, 20, 1}, {kChannel, 21, 1}});  // a stop names its tour too
    ASSERT_NO_FATAL_FAILURE(ExpectReceived(want));

    // The window from the tile's menu: each button at speed 0, a preset and a tour.
    View()->SendMessage(WM_MONITORPTZCONTROL, 1, 0);
    CDialogPTZControl* w = frame_->GetPtzControl();
    ASSERT_TRUE(w->IsWindowVisible());
    w->GetSpeedSlider().SetPos(0);
    for (const ButtonCommands& b : kPtz) {
        ASSERT_TRUE(w->GetPtzButton(b.id)->IsWindowEnabled()) << b.id;
        Click(w, w->GetPtzButton(b.id));
    }
    AddButtons(&want, 0);
    w->GetPresetCombo().SetCurSel(16);
    w->GoToSelectedPreset();
    w->GetTourCombo().SetCurSel(4);
    w->ToggleTour();
    w->ToggleTour();
    want.insert(want.end(), {{kChannel, 19, 16}, {kChannel, 20, 4}, {kChannel, 21, 4}});
    // A key while the window is shown: right, at the pane's speed (the
    // window's slider serves only in full screen).
    Key(VK_RIGHT);
    want.insert(want.end(), {{kChannel, 2, 4}, {kChannel, 0, 4}});
    ASSERT_NO_FATAL_FAILURE(ExpectReceived(want));
    Grab(w, "scenario-ptz-window");
    w->ShowWindow(SW_HIDE);

    // The panel: relay 3 on and off through the relay window.
    const int mode = _nEventConnectionMode;
    _nEventConnectionMode = 2;
    ASSERT_TRUE(Enabled(panel_, IDC_PANEL_RELAY));
    Panel(IDC_PANEL_RELAY);
    CDialogRelayControl* relay = frame_->GetRelayControl();
    ASSERT_TRUE(relay->IsWindowVisible());
    relay->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_RELAY_ON_FIRST + 2, BN_CLICKED), 0);
    ASSERT_TRUE(sim_->WaitFor([](const nvrsim::NvrSimStats& s) { return s.relays.count(3) && s.relays.at(3) == 1; },
                              std::chrono::seconds(30)));
    relay->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_RELAY_OFF_FIRST + 2, BN_CLICKED), 0);
    ASSERT_TRUE(sim_->WaitFor([](const nvrsim::NvrSimStats& s) { return s.relays.count(3) && s.relays.at(3) == 0; },
                              std::chrono::seconds(30)));
    relay->ShowWindow(SW_HIDE);
    _nEventConnectionMode = mode;
    want.insert(want.end(), {{3, 0, 1}, {3, 0, 0}});  // the relay's switchings: its number, on, off

    // Invert, on and off, with its look.
    CBitmapButton* invert = panel_->GetPanelButton(IDC_PANEL_INVERT);
    Panel(IDC_PANEL_INVERT);
    EXPECT_TRUE(Tile(1)->m_bFlipRequested);
    EXPECT_EQ(invert->GetBitmapID(0), 342u);
    Panel(IDC_PANEL_INVERT);
    EXPECT_FALSE(Tile(1)->m_bFlipRequested);
    EXPECT_EQ(invert->GetBitmapID(0), 340u);

    // Instant recording on and off, with its look.
    CBitmapButton* record = panel_->GetPanelButton(IDC_PANEL_RECORD);
    Panel(IDC_PANEL_RECORD);
    ASSERT_TRUE(Tile(1)->m_bRecording);
    EXPECT_EQ(record->GetBitmapID(0), 411u);
    Panel(IDC_PANEL_RECORD);
    ASSERT_TRUE(PumpUntil([&] { return !Tile(1)->m_bRecording; }));
    EXPECT_EQ(record->GetBitmapID(0), 406u);

    // Digital zoom opens on the tile.
    Panel(IDC_PANEL_ZOOM);
    ASSERT_NE(frame_->m_pDigitalZoom, nullptr);
    EXPECT_TRUE(frame_->m_pDigitalZoom->IsWindowVisible());
    frame_->m_pDigitalZoom->ShowWindow(SW_HIDE);

    // The division, then full screen on and off.
    panel_->SendMessage(WM_COMMAND, ID_DIVISION_FIRST + 4, 0);  // "9"
    EXPECT_EQ(View()->GetGrid()->m_nDivision, 9);
    Panel(IDC_PANEL_FULLSCREEN);
    EXPECT_TRUE(View()->m_bFullScreen);
    Panel(IDC_PANEL_FULLSCREEN);
    EXPECT_FALSE(View()->m_bFullScreen);

    // Instant playback: the player's window gets the request for the tile's camera.
    CopyDataSink player;
    ASSERT_TRUE(player.CreateTitled(INSTANT_PLAYER_TITLE));
    View()->SendMessage(WM_MONITORINSTANTPLAY, 1, 0);
    ASSERT_TRUE(PumpUntil([&] { return !player.got.empty(); }));
    EXPECT_EQ(player.got[0].first, ULONG_PTR(32873));
    player.DestroyWindow();

    // The recorder heard these camera and relay commands and nothing else.
    PumpUntil([] { return false; }, 8);
    ExpectReceived(want);
}

}  // namespace
