// The pop-up video pane fed by the alarm pane's actions through the real
// action manager and the recording plug-in: each queued still becomes a
// thumbnail, in queue order; picking one shows its alarm and sets the
// buttons by the same rights as the other panes; a click has the alarm pane
// semi-acknowledge the alarm and open it in the station.
#include "actions_fixture.h"

#include <alarms/DialogDockWindow5.h>

namespace alarmtest {
namespace {

// These tests follow an alarm from the alarm pane to the pop-up pane and back. Send hands it to
// the alarm pane, the plug-in supplies a still, and the queued record becomes a thumbnail when
// WM_POPUPVIDEOQUEUED arrives. This happens through messages, so the tests pump until the strip
// has the expected count before they look at it. Picks and double clicks are then sent with a
// thumbnail's pointer, and their effects are read from the pop-up pane, the alarm pane's lists and
// the recording host. SetUp connects the panes and the host before any alarm is sent.
class PopupTest : public ActionsTest {
protected:
    void SetUp() override {
        ActionsTest::SetUp();
        // A failed ASSERT in the base SetUp only returns from that function, so without this check
        // the code below would run on a half-built installation.
        if (HasFatalFailure()) return;
        // Comes before the pane is created, because the labels take their colours from these
        // options at the start.
        SetDefaultFontOptions(_FontOptInfo, 1);
        ASSERT_TRUE(bar_.CreateEx(0, nullptr, "bar5", WS_POPUP, CRect(0, 0, 400, 600), nullptr, 0));
        popup_ = std::make_unique<CDialogDockWindow5>();
        ASSERT_TRUE(popup_->CreatePane(&bar_));
        popup_->SetAlarmPane(&Pane());
        popup_->MoveWindow(0, 0, 380, 580);
        // The host returns this handle from GetPopupPaneWindow, which is how the pop-up pane can
        // be found without a main frame.
        host_.popup = popup_->GetSafeHwnd();
        AddAction(1, schedule_);
        LoadRecordingActions();
        // Has to follow LoadRecordingActions, which sets script_ and resets the script to its
        // defaults.
        script_->stillTime = kAlarmTime;
    }
    void TearDown() override {
        // Cleared first, so the host no longer gives out the handle of a window about to be
        // destroyed. The pop-up pane then goes before the inherited teardown, because it refers to
        // the alarm pane.
        host_.popup = HWND{};
        if (popup_ && popup_->GetSafeHwnd()) popup_->DestroyWindow();
        popup_.reset();
        if (bar_.GetSafeHwnd()) bar_.DestroyWindow();
        // The options are a global that outlives the test, so they are put back to zero for the
        // next one.
        std::memset(&_FontOptInfo, 0, sizeof _FontOptInfo);
        ActionsTest::TearDown();
    }
    CThumbNailControl& Strip() { return popup_->Thumbnails(); }
    int Id(int i) { return Strip().GetButton(i)->GetAlarmEventInfo().AlarmEventID; }
    bool Enabled(UINT id) { return popup_->GetDlgItem(id)->IsWindowEnabled() != FALSE; }
    LRESULT Pick(int i) {
        return popup_->SendMessage(WM_THUMBNAIL_SELECTED, reinterpret_cast<WPARAM>(Strip().GetButton(i)));
    }
    void SetModel(int model) {
        CRSDevice rs(&Db());
        // The filter must be set before Open, so that the recordset stands on this device's row
        // when Edit is called.
        rs.m_strFilter.Format("[DeviceID] = %d", kDevice);
        ASSERT_TRUE(rs.Open());
        ASSERT_FALSE(rs.IsEOF());
        rs.Edit();
        rs.m_ModelID = model;
        rs.Update();
        rs.Close();
    }

    CWnd bar_;
    std::unique_ptr<CDialogDockWindow5> popup_;
};

TEST_F(PopupTest, QueuedStillsBecomeThumbnailsInOrderAndAnEmptyQueueAddsNone) {
    Send(Alarm(17, 1, kAlarmTime));
    Send(Alarm(17, 1, kAlarmTime + 60));
    ASSERT_TRUE(zyvtest::PumpMessagesUntil([&] { return Strip().GetCount() == 2; }, 400));
    // The strip appends while the alarm list inserts at the front, so thumbnail 0 belongs to list
    // index 1 and thumbnail 1 to index 0.
    const int first = Pane().m_dataAlarmList[1].info.AlarmEventID, second = Pane().m_dataAlarmList[0].info.AlarmEventID;
    EXPECT_EQ(Id(0), first);
    EXPECT_EQ(Id(1), second);
    EXPECT_EQ(Strip().GetButton(0)->GetAlarmEventInfo().StillResult1, 11);
    ASSERT_NE(popup_->GetToolTip(), nullptr);
    CString tip;
    popup_->GetToolTip()->GetText(tip, popup_->GetDlgItem(CDialogDockWindow5::IDC_INSTANT_PLAYER));
    EXPECT_STREQ(tip, "Мгновенное воспроизведение");
    EXPECT_STREQ(Strip().GetButton(0)->GetAlarmEventInfo().DeviceName, "NVR");
    // Both records are already taken, so this message finds the queue empty and must leave the
    // strip alone.
    popup_->SendMessage(WM_POPUPVIDEOQUEUED);
    EXPECT_EQ(Strip().GetCount(), 2);
    // A still that cannot be read adds nothing, and the queue moves on.
    tagAlarmActionRecord unreadable{};
    std::memcpy(unreadable.Alarm, &Pane().m_dataAlarmList[0].info, kAlarmBlockBytes);
    std::strcpy(unreadable.StillPath, "/nonexistent/PopupVideo1.JPG");
    tagAlarmActionRecord good = unreadable;
    // Borrows the still of an existing thumbnail, so the two records differ only in whether their
    // picture can be read.
    std::strcpy(good.StillPath, Strip().GetButton(0)->GetFileName());
    ASSERT_TRUE(Pane().m_queue.Push(&unreadable));
    ASSERT_TRUE(Pane().m_queue.Push(&good));
    // Each message takes one record. The first uses up the unreadable one and the count stays at
    // 2; the second reaches the good one and makes it 3. An unreadable record left in the queue
    // would block those behind it.
    popup_->SendMessage(WM_POPUPVIDEOQUEUED);
    EXPECT_EQ(Strip().GetCount(), 2);
    popup_->SendMessage(WM_POPUPVIDEOQUEUED);
    EXPECT_EQ(Strip().GetCount(), 3);
}

TEST_F(PopupTest, AClickSemiAcknowledgesItsAlarmAndOpensItInTheStation) {
    // A change in the size of either record, by a field or by padding, stops the build here.
    static_assert(sizeof(tagThumbNailAlarmEventInfo) == 1116 && sizeof(tagAlarmActionRecord) == 7068);
    Send(Alarm(17, 1, kAlarmTime));
    ASSERT_TRUE(zyvtest::PumpMessagesUntil([&] { return Strip().GetCount() == 1; }, 400));
    const int id = Id(0);
    EXPECT_EQ(Pick(0), 0);
    EXPECT_TRUE(host_.shown.empty()) << "picking does not open it";
    EXPECT_EQ(Pane().m_dataAlarmList[0].info.AckState, kAlarmNew);
    // The second round finds the alarm already semi-acknowledged and its thumbnail current, and
    // still has to open the station.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(popup_->SendMessage(WM_THUMBNAIL_DBLCLICKED, reinterpret_cast<WPARAM>(Strip().GetButton(0))), 0);
    ASSERT_EQ(host_.shown.size(), 2u) << "opened even when already current";
    EXPECT_EQ(host_.shown[0].nKind, 3);
    EXPECT_EQ(reinterpret_cast<const tagAlarmInfo*>(host_.shown[0].AlarmRecord)->AlarmEventID, id);
    EXPECT_EQ(Pane().m_dataAlarmList[0].info.AckState, kAlarmSemiAcknowledged);
    // A thumbnail that is gone is ignored.
    CThumbnailButton* gone = Strip().GetButton(0);
    popup_->SendMessage(WM_DELETETHUMBNAILPOPUPVIDEO, id);
    EXPECT_EQ(Strip().GetCount(), 0);
    // The pointer no longer belongs to a thumbnail in the strip. The answer is 1, where a live
    // thumbnail gets 0, and nothing reaches the host.
    EXPECT_EQ(popup_->SendMessage(WM_THUMBNAIL_DBLCLICKED, reinterpret_cast<WPARAM>(gone)), 1);
    EXPECT_EQ(host_.shown.size(), 2u);
}

TEST_F(PopupTest, PickingShowsTheAlarmAndTheButtonsFollowTheEventAndTheRights) {
    // 10 is placed from bit 15 upwards and 1 at bit 11: 327680 + 2048 = 329728.
    constexpr int kVendor10Kind1 = (10 << 15) | (1 << 11);
    SetModel(kVendor10Kind1);
    Send(Alarm(17, 1, kAlarmTime));
    ASSERT_TRUE(zyvtest::PumpMessagesUntil([&] { return Strip().GetCount() == 1; }, 400));
    // A sensor alarm's thumbnail beside it (its still is the same picture).
    tagThumbNailAlarmEventInfo sensor = Strip().GetButton(0)->GetAlarmEventInfo();
    // An id of its own, so that deleting by id further down can remove one thumbnail and leave the
    // other.
    sensor.AlarmEventID += 100;
    sensor.EventItemID = 25;
    // The same number as the camera of the first alarm. Only the event can therefore make the
    // difference when the buttons stay off.
    sensor.EventChannelNumber = 1;
    // Put straight into the strip, because the alarm filter of the fixture leaves event 25 out.
    ASSERT_TRUE(Strip().Add(sensor, Strip().GetButton(0)->GetFileName()));

    Pick(0);
    EXPECT_EQ(std::string(popup_->Label(CDialogDockWindow5::IDC_TYPE).GetMainText()), "Движение");
    EXPECT_EQ(std::string(popup_->Label(CDialogDockWindow5::IDC_SOURCE).GetMainText()), "NVR.Cam 1");
    EXPECT_EQ(std::string(popup_->Label(CDialogDockWindow5::IDC_TIME).GetMainText()), "2025/12/17 11:49:55");
    // The labels take the user's font options, at start and when they change.
    EXPECT_EQ(popup_->Label(CDialogDockWindow5::IDC_TYPE_LABEL).GetBackgroundColour(), RGB(210, 210, 210));
    EXPECT_EQ(std::string(popup_->Label(CDialogDockWindow5::IDC_TYPE_LABEL).GetMainText()), " Тип тревоги :");
    _FontOptInfo.TextColor = RGB(200, 0, 0);
    popup_->ApplyFontOptions();
    EXPECT_EQ(popup_->Label(CDialogDockWindow5::IDC_SOURCE).GetMainTextColour(), RGB(200, 0, 0));
    if (const char* keep = std::getenv("ZYV_POPUP_PNG")) {
        bar_.ShowWindow(SW_SHOW);
        popup_->ShowWindow(SW_SHOW);
        zyv::PumpUiEvents();
        EXPECT_TRUE(zyv::GrabWindowToPng(popup_->GetSafeHwnd(), keep));
    }
    EXPECT_TRUE(Enabled(CDialogDockWindow5::IDC_INSTANT_VIEWER));
    EXPECT_TRUE(Enabled(CDialogDockWindow5::IDC_INSTANT_PLAYER));
    popup_->SendMessage(WM_COMMAND, CDialogDockWindow5::IDC_INSTANT_PLAYER);
    ASSERT_EQ(host_.players.size(), 1u);
    // Alarm() sets the device's time five seconds before the PC time, and playback starts from the
    // device's time.
    std::time_t t = kAlarmTime - 5;
    std::tm tm{};
    gmtime_r(&t, &tm);
    // The UTC fields are read again as local time: on a machine at UTC+3 the result is 10800
    // seconds less than t. gmtime_r leaves the daylight flag at 0; -1 makes mktime decide it from
    // the date.
    tm.tm_isdst = -1;
    EXPECT_EQ(host_.players[0].EventTime, static_cast<int32_t>(std::mktime(&tm))) << "as the alarm pane plays it";
    popup_->SendMessage(WM_COMMAND, CDialogDockWindow5::IDC_INSTANT_VIEWER);
    ASSERT_EQ(host_.viewers, 1);
    EXPECT_EQ(host_.viewerRequest.CameraNumber, 1);

    // The sensor alarm opens no camera by its input number.
    Pick(1);
    EXPECT_EQ(std::string(popup_->Label(CDialogDockWindow5::IDC_SOURCE).GetMainText()), "NVR.Cam 1");
    EXPECT_FALSE(Enabled(CDialogDockWindow5::IDC_INSTANT_VIEWER));
    EXPECT_FALSE(Enabled(CDialogDockWindow5::IDC_INSTANT_PLAYER));
    // A command sent directly gets past the disabled button, so the handler has to refuse by
    // itself; the viewer count stays at 1.
    popup_->SendMessage(WM_COMMAND, CDialogDockWindow5::IDC_INSTANT_VIEWER);
    EXPECT_EQ(host_.viewers, 1);

    // Another group: the camera's right first, the drive's for the player.
    _UserInfo.UserGroupID = 2;
    // The rights are looked up again at each pick, so picking the same thumbnail is enough to
    // apply the new group.
    Pick(0);
    EXPECT_FALSE(Enabled(CDialogDockWindow5::IDC_INSTANT_VIEWER));
    tagDeviceAccessInfo row{};
    row.DeviceID = kDevice;
    row.FlagCount = 4;
    // The flags count from 0, so camera 1 is Flags[0]. The row goes into the camera rights only,
    // which is why the player stays disabled.
    row.Flags[0] = 1;
    _CameraAccess = {row};
    Pick(0);
    EXPECT_TRUE(Enabled(CDialogDockWindow5::IDC_INSTANT_VIEWER));
    EXPECT_FALSE(Enabled(CDialogDockWindow5::IDC_INSTANT_PLAYER));

    // Deleting another alarm's thumbnail leaves the current one; its own clears the buttons.
    popup_->SendMessage(WM_DELETETHUMBNAILPOPUPVIDEO, sensor.AlarmEventID);
    EXPECT_EQ(Strip().GetCount(), 1);
    EXPECT_TRUE(Enabled(CDialogDockWindow5::IDC_INSTANT_VIEWER));
    popup_->SendMessage(WM_DELETETHUMBNAILPOPUPVIDEO, Id(0));
    // With its thumbnail deleted the current alarm has to be forgotten too, or the buttons would
    // go on acting on it.
    EXPECT_EQ(popup_->Current(), nullptr);
    EXPECT_FALSE(Enabled(CDialogDockWindow5::IDC_INSTANT_VIEWER));
}

}  // namespace
}  // namespace alarmtest
