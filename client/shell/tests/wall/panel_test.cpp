// The control panel under the main view and the relay control window on a
// live tile of the simulated recorder.
#include "wall_fixture.h"

#include <alarmconsole/AlarmControlPages.h>
#include <panes/DialogRelayControl.h>
#include <shell/ProgramRecords.h>
#include <shell/UserCache.h>

#include <gtest/gtest.h>

#include <cstddef>

namespace {

using walltest::CopyDataSink;

// Builds on the live tile of the base fixture, where tile 1 shows camera 5 of the recorder, and
// adds the panel, so that each test can send it commands as its buttons would and read the outcome
// from panel, view or recorder.
class PanelTest : public walltest::LiveTileTest {
protected:
    void SetUp() override {
        LiveTileTest::SetUp();
        // A fatal assertion in the base set-up only returns from that function, so without this
        // check the lines below would run on a view that may not be there.
        if (HasFatalFailure()) return;
        // The cast gives null for a missing panel as well as for one of another class, so the one
        // assertion covers both. As it is fatal, the tests can use panel_ unchecked.
        panel_ = dynamic_cast<CDialogMonitorControlPanel*>(View()->m_pControlPanel);
        ASSERT_NE(panel_, nullptr);
    }
    // Reads the control's own enabled state, so it also works for hidden buttons. The id must
    // exist in the panel, since the result of GetDlgItem is used unchecked.
    bool Enabled(UINT id) { return panel_->GetDlgItem(id)->IsWindowEnabled() != FALSE; }
    CDialogMonitorControlPanel* panel_ = nullptr;
};

// The view enables what the selected live camera offers; a selection of an
// empty tile disables the per-camera buttons again.
TEST_F(PanelTest, TheButtonsFollowTheSelectedTile) {
    for (UINT id :
         {IDC_PANEL_SNAPSHOT, IDC_PANEL_PRINT, IDC_PANEL_INVERT, IDC_PANEL_RECORD, IDC_PANEL_RELAY, IDC_PANEL_ZOOM})
        EXPECT_TRUE(Enabled(id)) << id;
    EXPECT_FALSE(Enabled(IDC_PANEL_INSTANT)) << "a recorder's own model is not an instant-playback kind";
    EXPECT_TRUE(panel_->GetDlgItem(IDC_PANEL_FULLSCREEN)->IsWindowVisible());
    EXPECT_FALSE(panel_->GetDlgItem(IDC_PANEL_ALARM)->IsWindowVisible());
    // Nothing has been opened on tile 3, so this selection is the empty one.
    Select(3);
    for (UINT id : {IDC_PANEL_SNAPSHOT, IDC_PANEL_INVERT, IDC_PANEL_RECORD, IDC_PANEL_RELAY, IDC_PANEL_ZOOM})
        EXPECT_FALSE(Enabled(id)) << id;
}

// Invert twice returns to its first look; the division commands set the
// grid and the menu's check; full screen hides the shown buttons.
TEST_F(PanelTest, InvertDivisionAndFullScreen) {
    CBitmapButton* invert = panel_->GetPanelButton(IDC_PANEL_INVERT);
    ASSERT_NE(invert, nullptr);
    // SendMessage returns after the handler has run, so the button's picture can be read at once,
    // without pumping messages.
    panel_->SendMessage(WM_COMMAND, IDC_PANEL_INVERT, 0);
    EXPECT_EQ(invert->GetBitmapID(0), 342u);
    panel_->SendMessage(WM_COMMAND, IDC_PANEL_INVERT, 0);
    EXPECT_EQ(invert->GetBitmapID(0), 340u);

    // The offset is the entry's place among consecutive command ids, not the division itself: 4
    // stands for the entry "9".
    panel_->SendMessage(WM_COMMAND, ID_DIVISION_FIRST + 4, 0);  // "9"
    EXPECT_EQ(View()->GetGrid()->m_nDivision, 9);
    EXPECT_EQ(panel_->m_nDivision, 9);
    // The opposite direction: here the view changes the division and the panel has to follow,
    // while above the panel's command changed the view.
    View()->ApplyDivision(16);
    EXPECT_EQ(panel_->m_nDivision, 16);
    EXPECT_EQ(View()->GetGrid()->m_nDivision, 16);

    panel_->SendMessage(WM_COMMAND, IDC_PANEL_FULLSCREEN, 0);
    EXPECT_TRUE(View()->m_bFullScreen);
    EXPECT_FALSE(panel_->GetDlgItem(IDC_PANEL_SNAPSHOT)->IsWindowVisible());
    panel_->SendMessage(WM_COMMAND, IDC_PANEL_FULLSCREEN, 0);
    EXPECT_FALSE(View()->m_bFullScreen);
    EXPECT_TRUE(panel_->GetDlgItem(IDC_PANEL_SNAPSHOT)->IsWindowVisible());
    // This button was hidden before full screen too, so leaving full screen must bring back what
    // it hid and not simply show every button.
    EXPECT_FALSE(panel_->GetDlgItem(IDC_PANEL_ALARM)->IsWindowVisible());
}

// The hidden labels follow the view: its source, the division, the tiles
// that show a camera; the view's mode decides whether Screen Patterns works;
// the hidden preset list goes to its position's preset at the hidden
// slider's speed; the hidden PTZ group and auxiliary outputs have their
// pictures.
TEST_F(PanelTest, TheHiddenLabelsListsAndButtonsFollowTheView) {
    // A missing label yields an empty text, so the comparison fails with a readable message
    // instead of a crash.
    auto text = [&](UINT id) {
        CString t;
        CStaticFader* l = panel_->GetLabel(id);
        if (l) l->GetWindowText(t);
        return std::string(t);
    };
    EXPECT_EQ(text(1132), " Разрешение экрана :");
    // Label 1137 counts the tiles that show a camera: 1 at the start, 2 once camera 6 is open on
    // tile 2 below.
    EXPECT_EQ(text(1137), "1");
    EXPECT_EQ(text(1138), "0");
    EXPECT_FALSE(panel_->GetLabel(1137)->IsWindowVisible());
    panel_->SendMessage(WM_COMMAND, ID_DIVISION_FIRST + 4, 0);  // "9"
    EXPECT_EQ(text(1136), "9");
    View()->SetViewMode(2);
    EXPECT_EQ(text(1125), "Custom Salvo");
    EXPECT_FALSE(Enabled(IDC_PANEL_PATTERNS));
    View()->SetViewMode(3);
    EXPECT_EQ(text(1125), "Устройство");
    // The last mode set is 1, which enables Screen Patterns again and is the mode the rest of the
    // test runs in.
    View()->SetViewMode(1);
    EXPECT_EQ(text(1125), "Камера");
    EXPECT_TRUE(Enabled(IDC_PANEL_PATTERNS));
    EXPECT_TRUE(Enabled(IDC_PANEL_FULLSCREEN));
    ASSERT_TRUE(frame_->OpenCameraOnTile(2, device_, 6));
    // The count changes only when the new camera has come up, so messages are pumped until the
    // label reads 2.
    ASSERT_TRUE(PumpUntil([&] { return text(1137) == "2"; })) << text(1137);

    auto* presets = static_cast<CComboBox*>(panel_->GetDlgItem(IDC_PANEL_PRESETS));
    ASSERT_EQ(presets->GetCount(), 9);
    EXPECT_EQ(presets->GetCurSel(), 0);
    // SetCurSel does not notify the parent, so the selection message that a user's choice would
    // cause is sent by hand.
    presets->SetCurSel(3);
    panel_->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_PANEL_PRESETS, CBN_SELCHANGE), LPARAM(0));
    // The command reaches the recorder on its own time; waiting for a non-empty list also makes
    // reading controls[0] valid below.
    ASSERT_TRUE(sim_->WaitFor([](const nvrsim::NvrSimStats& s) { return !s.controls.empty(); },
                              std::chrono::seconds(30)));
    // Command 19 goes to a preset, and list position 3 stands for preset 3.
    EXPECT_EQ(sim_->Stats().controls[0].command, 19u);
    EXPECT_EQ(sim_->Stats().controls[0].value, 3u);
    // The casts give all the ids one type, which a braced list in a range-for needs.
    for (UINT id : {1214u, 1222u, 1229u, 1234u, UINT(IDC_PANEL_AUX_ON), UINT(IDC_PANEL_AUX_OFF)}) {
        // GetDlgItem may return a temporary CWnd, on which the cast would fail. The permanent map
        // gives the object the panel itself attached to the window.
        auto* b = dynamic_cast<CBitmapButton*>(CWnd::FromHandlePermanent(panel_->GetDlgItem(id)->GetSafeHwnd()));
        ASSERT_NE(b, nullptr) << id;
        EXPECT_TRUE(b->m_bitmap.m_hObject && b->m_bitmapSel.m_hObject && b->m_bitmapDisabled.m_hObject) << id;
        EXPECT_FALSE(b->IsWindowVisible()) << id;
    }
}

// Instant playback: the request reaches the player's window as the records
// say, the device row without its password; alarm control: kind 1, the
// tile's block, zero event and alarm records.
TEST_F(PanelTest, InstantPlaybackAndAlarmStationRequests) {
    CopyDataSink player;
    // The receiving window needs the player's title and has to exist before the request is sent.
    ASSERT_TRUE(player.CreateTitled(INSTANT_PLAYER_TITLE));
    View()->SendMessage(WM_MONITORINSTANTPLAY, 1, 0);
    ASSERT_TRUE(PumpUntil([&] { return !player.got.empty(); }));
    ASSERT_EQ(player.got[0].first, ULONG_PTR(32873));
    const std::vector<BYTE>& b = player.got[0].second;
    // The receiver gets the message as raw bytes, so its size is part of the format. The assertion
    // also keeps the copy below from reading past a short buffer.
    ASSERT_EQ(b.size(), 8148u);
    tagInstantPlayerRequest r;
    // Copied out rather than cast in place, because a byte buffer need not be aligned for the
    // record.
    std::memcpy(&r, b.data() + offsetof(tagInstantPlayerMessage, Request), sizeof r);
    EXPECT_EQ(r.Source, 1);
    EXPECT_EQ(r.EventTime, 0);
    EXPECT_EQ(r.DeviceID, device_);
    EXPECT_STREQ(r.DeviceName, "NVR");
    EXPECT_EQ(r.CameraNumber, 5);
    EXPECT_STREQ(r.CameraName, "Камера 5");
    EXPECT_EQ(r.UserID, _UserInfo.UserID);
    EXPECT_EQ(r.DeviceID2, device_);
    // The nested device row carries 0 here; the real id travels in DeviceID and DeviceID2 of the
    // request.
    EXPECT_EQ(r.DeviceInfo.DeviceID, 0);
    EXPECT_EQ(r.DeviceInfo.Port, sim_->ControlPort());
    EXPECT_STREQ(r.DeviceInfo.Password, "");
    // The database assigns this id, so the test can only require a positive one; the camera number
    // is the fixed 5.
    EXPECT_GT(r.CameraID, 0);
    EXPECT_EQ(r.CameraNumber2, 5);
    EXPECT_STREQ(r.CameraName2, "Камера 5");
    player.DestroyWindow();

    View()->SendMessage(WM_MONITORALARMCONTROL, 1, 0);
    CDialogAlarmControl* station = frame_->GetAlarmControl();
    ASSERT_NE(station, nullptr);
    EXPECT_TRUE(station->IsWindowVisible());
    // The station takes the tile: its camera preselected, its source in the
    // panel, no confirmation.
    EXPECT_EQ(station->m_Request.nKind, kRequestTile);
    EXPECT_FALSE(station->GetDlgItem(CDialogAlarmControl::IDC_CONFIRMATION)->IsWindowEnabled());
    CDialogACVideoVerification* video = station->GetVideoPage();
    ASSERT_NE(video, nullptr);
    CString camera;
    video->m_viewCamera.GetLBText(video->m_viewCamera.GetCurSel(), camera);
    EXPECT_STREQ(camera, "Камера 5");
    // The source is the device's name and the camera's, joined by a dot. The type stays empty
    // because no alarm lies behind a request from a tile.
    EXPECT_STREQ(station->GetPanel().Facts().GetField(CAlarmFactsView::kSource), "NVR.Камера 5");
    EXPECT_TRUE(station->GetPanel().Facts().GetField(CAlarmFactsView::kType).IsEmpty());
    station->ShowWindow(SW_HIDE);
}

// The relay window opened from the tile switches the recorder's relays that
// the user may use; an operator's relays are those of his access row.
TEST_F(PanelTest, TheRelayWindowSwitchesTheDevicesRelays) {
    CDialogRelayControl* relay = frame_->GetRelayControl();
    ASSERT_NE(relay, nullptr);
    View()->SendMessage(WM_MONITORRELAY, 1, 0);
    ASSERT_TRUE(relay->IsWindowVisible());
    EXPECT_EQ(relay->m_nDeviceID, device_);
    EXPECT_EQ(relay->m_nCameraNumber, 5);
    EXPECT_EQ(relay->m_nMonitorIndex, 1);
    EXPECT_EQ(relay->m_nMode, RELAY_MODE_RELAY);
    CString caption;
    relay->GetWindowText(caption);
    EXPECT_EQ(std::string(caption), "Управление реле");
    // The tile has already fixed the device, so it cannot be chosen here.
    EXPECT_FALSE(relay->m_comboDevice.IsWindowEnabled());

    // This global outlives the test, so its value is kept here and put back at the end.
    const int mode = _nEventConnectionMode;
    _nEventConnectionMode = 2;
    // The ids run on from relay 1, so relay n has the offset n - 1 and relay 3 the offset 2.
    const UINT on3 = IDC_RELAY_ON_FIRST + 2, off3 = IDC_RELAY_OFF_FIRST + 2;
    ASSERT_TRUE(relay->GetDlgItem(on3)->IsWindowEnabled());
    relay->SendMessage(WM_COMMAND, MAKEWPARAM(on3, BN_CLICKED), 0);
    // count comes first because at throws for a relay that has no entry yet.
    ASSERT_TRUE(sim_->WaitFor([](const nvrsim::NvrSimStats& s) { return s.relays.count(3) && s.relays.at(3) == 1; },
                              std::chrono::seconds(30)));
    relay->SendMessage(WM_COMMAND, MAKEWPARAM(off3, BN_CLICKED), 0);
    ASSERT_TRUE(sim_->WaitFor([](const nvrsim::NvrSimStats& s) { return s.relays.count(3) && s.relays.at(3) == 0; },
                              std::chrono::seconds(30)));

    // A second request while shown keeps the target; a selection move hides it.
    View()->SendMessage(WM_MONITORRELAY, 2, 0);
    EXPECT_EQ(relay->m_nMonitorIndex, 1);
    // Hiding the window also matters for the operator part below: a request made while it is shown
    // would keep the old target.
    Select(2);
    EXPECT_FALSE(relay->IsWindowVisible());

    // An operator: relays 2 and 7 of his row, whatever the recorder offers.
    const int group = _UserInfo.UserGroupID;
    // Full copies, because both tables are replaced below and restored at the end.
    const std::vector<tagDeviceAccessInfo> rows = _RelayOutputAccess, cams = _CameraAccess;
    _UserInfo.UserGroupID = 2;
    tagDeviceAccessInfo row{};
    row.DeviceID = device_;
    row.FlagCount = 16;
    // Flags count from 0 and relays from 1, so indexes 1 and 6 are relays 2 and 7. The braces
    // above cleared the others.
    row.Flags[1] = row.Flags[6] = 1;
    _RelayOutputAccess = {row};
    _CameraAccess = {row};
    // Selection and request come after the group and rows are changed, so the window is opened
    // with the operator's rights.
    Select(1);
    View()->SendMessage(WM_MONITORRELAY, 1, 0);
    ASSERT_TRUE(relay->IsWindowVisible());
    // Each relay has a usable and an unusable picture in the same place, so exactly one of the two
    // must be visible.
    for (int k = 1; k <= kRelayCount; ++k) {
        const bool usable = k == 2 || k == 7;
        EXPECT_EQ(relay->GetDlgItem(IDC_RELAY_ON_FIRST + UINT(k - 1))->IsWindowEnabled() != FALSE, usable) << k;
        EXPECT_EQ(relay->GetDlgItem(IDC_RELAY_USABLE_FIRST + UINT(k - 1))->IsWindowVisible() != FALSE, usable) << k;
        EXPECT_EQ(relay->GetDlgItem(IDC_RELAY_UNUSABLE_FIRST + UINT(k - 1))->IsWindowVisible() != FALSE, !usable) << k;
    }
    relay->ShowWindow(SW_HIDE);
    _UserInfo.UserGroupID = group;
    _RelayOutputAccess = rows;
    _CameraAccess = cams;
    _nEventConnectionMode = mode;
}

// The relay window's decisions.
TEST(RelayDecisions, ModeAndUsableRelays) {
    // Sensor mode needs 15 as the first argument and lists that are not empty, with nothing but -1
    // in the second. Each case after it lacks one of these: a 0 in the second list, 14 instead of
    // 15, or empty lists.
    EXPECT_EQ(DecideRelayMode(15, {0, -1}, {-1, -1}), RELAY_MODE_SENSOR);
    EXPECT_EQ(DecideRelayMode(15, {0}, {0}), RELAY_MODE_RELAY);
    EXPECT_EQ(DecideRelayMode(14, {0}, {-1}), RELAY_MODE_RELAY);
    EXPECT_EQ(DecideRelayMode(15, {}, {}), RELAY_MODE_RELAY);

    // With full rights the list alone decides, and the row may be null: the -1 at index 2 drops
    // relay 3, and indexes from 4 on are past the list's end and stay unusable.
    const std::array<bool, kRelayCount> admin = UsableRelays(true, {0, 0, -1, 0}, nullptr);
    for (int k = 0; k < kRelayCount; ++k) EXPECT_EQ(admin[size_t(k)], k == 0 || k == 1 || k == 3) << k;
    tagDeviceAccessInfo row{};
    // Index 35 is relay 36. The flag after it is set as well and must not make any relay usable.
    row.Flags[35] = 1;
    row.Flags[36] = 1;
    // The list names only two relays, yet relay 36 is usable: for an operator the row decides, not
    // what the device offers.
    const std::array<bool, kRelayCount> op = UsableRelays(false, {0, 0}, &row);
    for (int k = 0; k < kRelayCount; ++k) EXPECT_EQ(op[size_t(k)], k == 35) << k;
    // Without a row an operator gets no relay, even one the device offers.
    for (bool b : UsableRelays(false, {0}, nullptr)) EXPECT_FALSE(b);
}

}  // namespace

namespace {

// The video description of the recorder's model, set for one test and put back.
class ModelVideo {
public:
    // The description is changed in place, and other tiles of the same model would see it, so a
    // copy is kept first. With no DP or no such model spec_ stays null, and found() must be asked
    // before the arrow is used.
    explicit ModelVideo(CWndMonitor* tile) {
        CZyvDP* dp = tile->GetDP();
        spec_ = dp ? dp->GetDPModelSpec().Get(tile->GetModelID()) : nullptr;
        if (spec_) kept_ = spec_->GetVideoSpec();
    }
    // Runs as well when a failed ASSERT leaves the test early, so the next test meets the model as
    // it was.
    ~ModelVideo() {
        if (spec_) spec_->GetVideoSpec() = kept_;
    }
    CZyvModelVideoSpec* operator->() { return &spec_->GetVideoSpec(); }
    bool found() const { return spec_ != nullptr; }

private:
    // Borrowed, not owned: the description must outlive this object.
    CZyvModelSpec* spec_ = nullptr;
    CZyvModelVideoSpec kept_;
};

// Returns the entries in list order, so one comparison checks number, texts and order together.
std::vector<std::string> Texts(CComboBox* list) {
    std::vector<std::string> v;
    for (int i = 0; i < list->GetCount(); ++i) {
        CString t;
        list->GetLBText(i, t);
        v.emplace_back((const char*)t);
    }
    return v;
}

// The window lists what the camera's model offers for the camera's format,
// selects the camera's values, enables what may be set, and keeps one
// VideoOpt2 row per user and camera; a failed reading shows nothing of it.
TEST_F(PanelTest, VideoOptionsFollowTheModelAndKeepOneRowPerUserAndCamera) {
    // Set up before the window is opened, because the formats are listed as soon as it opens.
    ModelVideo video(Tile(1));
    ASSERT_TRUE(video.found());
    // The order here is the order in the list: 28 at position 0 and 27 at position 1, which is
    // selected further down.
    video->m_codecs = {28, 27};
    video->m_resolutions = {CZyvModelVideoOption(1, 0, "352x240").ForCodec(28),
                            CZyvModelVideoOption(2, 0, "704x480").ForCodec(28),
                            CZyvModelVideoOption(3, 0, "640x480").ForCodec(27)};
    // Given without a codec, so these rates and the quality below hold for both formats.
    video->m_framerates = {CZyvModelVideoOption(30, 0, "30"), CZyvModelVideoOption(15, 0, "15")};
    // The last text names the kind of quality and becomes the label, "Bitrate :".
    video->m_qualities = {CZyvModelVideoOption(5, 0, "Высокое", "Bitrate")};
    video->m_nGet =
        ZYV_VIDEO_OPTION_CODEC | ZYV_VIDEO_OPTION_RESOLUTION | ZYV_VIDEO_OPTION_FRAMERATE | ZYV_VIDEO_OPTION_QUALITY;
    // Frame rate and quality can be read but not set, so their lists must show a value and still
    // be disabled.
    video->m_nSet = ZYV_VIDEO_OPTION_CODEC | ZYV_VIDEO_OPTION_RESOLUTION;

    CDialogVideoOptions* w = frame_->GetVideoOptions();
    View()->SendMessage(WM_MONITORVIDEOOPTIONS, 1, 0);
    ASSERT_TRUE(w->IsWindowVisible());
    auto list = [&](UINT id) { return static_cast<CComboBox*>(w->GetDlgItem(id)); };
    EXPECT_EQ(list(IDC_VIDEO_FORMAT)->GetCount(), 2);
    EXPECT_FALSE(w->GetDlgItem(IDOK)->IsWindowEnabled()) << "enabled before the camera answered";
    CZyvDP* dp = Tile(1)->GetDP();
    CZyvSession* s = Tile(1)->GetSession();

    // Plays the camera's answer: codec 28, resolution 2, quality 5, frame rate 30, then the
    // result, where a value other than 0 here means failure.
    dp->FireOnGetVideoInfo(s, Tile(1)->GetChannel(), 28, 2, 5, 30, long(0x80000001u));
    // The condition is never true, so this pumps for the full time and gives a wrong update the
    // chance to show itself.
    PumpUntil([] { return false; }, 4);
    EXPECT_EQ(list(IDC_VIDEO_RESOLUTION)->GetCount(), 0) << "a failed reading's values were shown";

    dp->FireOnGetVideoInfo(s, Tile(1)->GetChannel(), 28, 2, 5, 30, 0);
    ASSERT_TRUE(PumpUntil([&] { return list(IDC_VIDEO_RESOLUTION)->GetCount() == 2; }));
    EXPECT_EQ(Texts(list(IDC_VIDEO_RESOLUTION)), (std::vector<std::string>{"352x240", "704x480"}));
    // Value 2 is the second resolution of codec 28, hence position 1; frame rate 30 and quality 5
    // are first in their lists.
    EXPECT_EQ(list(IDC_VIDEO_RESOLUTION)->GetCurSel(), 1);
    EXPECT_EQ(list(IDC_VIDEO_FRAMERATE)->GetCurSel(), 0);
    EXPECT_EQ(list(IDC_VIDEO_QUALITY)->GetCurSel(), 0);
    CString label;
    w->GetDlgItem(IDC_VIDEO_QUALITY_LABEL)->GetWindowText(label);
    EXPECT_EQ(std::string(label), "Bitrate :");
    EXPECT_TRUE(list(IDC_VIDEO_FORMAT)->IsWindowEnabled());
    EXPECT_TRUE(list(IDC_VIDEO_RESOLUTION)->IsWindowEnabled());
    EXPECT_FALSE(list(IDC_VIDEO_FRAMERATE)->IsWindowEnabled());
    EXPECT_FALSE(list(IDC_VIDEO_QUALITY)->IsWindowEnabled());
    EXPECT_TRUE(w->GetDlgItem(IDOK)->IsWindowEnabled());

    // Another format: the resolutions of that format, the old one gone.
    list(IDC_VIDEO_FORMAT)->SetCurSel(1);
    w->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_VIDEO_FORMAT, CBN_SELCHANGE), 0);
    EXPECT_EQ(Texts(list(IDC_VIDEO_RESOLUTION)), (std::vector<std::string>{"640x480"}));
    // The camera's resolution 2 does not exist for format 27, so nothing is selected until the
    // user chooses.
    EXPECT_EQ(list(IDC_VIDEO_RESOLUTION)->GetCurSel(), -1);
    list(IDC_VIDEO_RESOLUTION)->SetCurSel(0);
    w->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_VIDEO_RESOLUTION, CBN_SELCHANGE), 0);

    // Reads the saved rows of this user and the window's current camera. A failed open returns no
    // rows, which fails the comparisons. Here the frame rate comes before the quality, the reverse
    // of the camera's answer.
    auto rows = [&] {
        std::vector<std::array<int, 5>> v;
        CRSVideoOpt2 rs(&Db());
        rs.m_strFilter.Format("[UserID] = %d AND [CameraID] = %d", _UserInfo.UserID, w->m_nCameraID);
        if (!rs.Open()) return v;
        for (; !rs.IsEOF(); rs.MoveNext())
            v.push_back(
                {rs.m_VideoFormatValue, rs.m_ResolutionValue, rs.m_FrameRateValue, rs.m_QualityValue, rs.m_ModelID});
        rs.Close();
        return v;
    };
    ASSERT_GT(w->m_nCameraID, 0);
    w->SendMessage(WM_COMMAND, IDOK, 0);
    EXPECT_FALSE(w->IsWindowVisible());
    // Format 27 and resolution 3 are the user's choices; 30 and 5 come unchanged from the reading.
    EXPECT_EQ(rows(), (std::vector<std::array<int, 5>>{{27, 3, 30, 5, walltest::kModel}}));
    View()->SendMessage(WM_MONITORVIDEOOPTIONS, 1, 0);
    dp->FireOnGetVideoInfo(s, Tile(1)->GetChannel(), 28, 1, 5, 15, 0);
    // The list last held the single resolution of format 27, so two entries show that the new
    // reading has arrived.
    ASSERT_TRUE(PumpUntil([&] { return list(IDC_VIDEO_RESOLUTION)->GetCount() == 2; }));
    w->SendMessage(WM_COMMAND, IDOK, 0);
    // Exactly one row with the new values: the second save replaced the first instead of adding to
    // it.
    EXPECT_EQ(rows(), (std::vector<std::array<int, 5>>{{28, 1, 15, 5, walltest::kModel}}));

    // A camera without its Camera row keeps nothing.
    View()->SendMessage(WM_MONITORVIDEOOPTIONS, 1, 0);
    // Set after opening, so that the request does not fill them again, and in both places: the
    // window's own id and the one in the row to be saved.
    w->m_nCameraID = w->m_VideoOpt.CameraID = -1;
    w->SendMessage(WM_COMMAND, IDOK, 0);
    CRSVideoOpt2 all(&Db());
    all.m_strFilter = "[CameraID] = -1";
    // The query has to succeed, or finding no row would prove nothing.
    ASSERT_TRUE(all.Open());
    EXPECT_TRUE(all.IsEOF());
    all.Close();
}

}  // namespace
