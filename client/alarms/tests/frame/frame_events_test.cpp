// The normal-event pane on the real frame: the simulated NVR raises events
// on its channels, a tile showing the recorder reports them, the frame's
// dispatch hands each to the pane, which lists and journals what the
// user's filter accepts.
#include "wall/wall_fixture.h"

#include "JournalFile.h"

#include <alarms/DialogDockWindow2.h>
#include <alarms/DialogDockWindow3.h>
#include <alarms/DialogDockWindow5.h>
#include <clientdb/connect.h>
#include <journal/ADOHistory.h>

#include "dpm/dpm_fixture.h"

namespace {

constexpr const char* kFile = "QHistory[20261217-090000].mdb";

class FrameEventsTest : public walltest::WallFrameTest {
protected:
    void SetUp() override {
        WallFrameTest::SetUp();
        if (HasFatalFailure()) return;
        // The journal's index, in the installation's data folder (the fixture's).
        UseInstallationJournal(history_, kFile);
        if (HasFatalFailure()) return;
        NormalEventStartRecorded = 0;
        frame_->SyncEventFilters();
        pane_ = frame_->GetEventsPane();
        ASSERT_NE(pane_, nullptr);
        ASSERT_EQ(frame_->m_hNormalEventPane, pane_->GetSafeHwnd());
        // The pane took the fixture's folder when the frame made it.
        pane_->m_strDataFolder = _strDataFolder;
    }
    void TearDown() override {
        ClearHistoryFileName();
        WallFrameTest::TearDown();
    }
    int Rows(int item) {
        CADODataBase data;
        EXPECT_TRUE(history_.OpenDataFile(data, kFile));
        CADORecordSet rs(&data);
        rs.Open("SELECT COUNT(*) FROM NormalEvent WHERE EventItemID = ?", std::vector<LONG>{item});
        return rs.IsEOF() ? -1 : static_cast<int>(rs.GetLong(0));
    }
    void SetEventSelected(int item, bool on) {
        for (tagFilterRow& r : _FilterEventCache)
            if (r.nKeyID == item) r.bSelect = on;
    }
    CADOHistory history_;
    CDialogDockWindow3* pane_ = nullptr;
};

TEST_F(FrameEventsTest, TheRecordersChannelEventsReachThePaneThroughTheFrame) {
    ASSERT_TRUE(frame_->OpenCameraOnTile(0, device_, 4));
    ASSERT_TRUE(PumpUntil([&] { return Playing(0); })) << "status " << Tile(0)->m_nStatus;
    ASSERT_GE(sim_->InjectEvent(7, 4), 1);  // video loss on channel 4
    ASSERT_TRUE(PumpUntil([&] { return !pane_->m_dataEventList.empty(); }));
    const tagDeviceEventInfo e = pane_->m_dataEventList.front();
    EXPECT_EQ(e.nEventCode, 21);
    EXPECT_EQ(e.nDeviceID, device_);
    EXPECT_EQ(e.nChannel, 4);
    EXPECT_GT(e.nZero, 0) << "the row's key";
    EXPECT_EQ(Rows(21), 1);
    EXPECT_EQ(std::string(pane_->FormatEventField(e, 2)), "NVR." + std::string(e.szChannelText));
    EXPECT_NE(std::string(pane_->FormatEventField(e, 0)), "");
    // Its end (code 22) with the event item left out of the filter: neither
    // listed nor journaled; the item selected again, it is.
    const size_t before = pane_->m_dataEventList.size();
    SetEventSelected(22, false);
    const tagDeviceInfo& device = frame_->m_vDeviceEntries[0].DeviceInfo;
    frame_->RaiseEvent(device, 22, 4, 1765961400, 180, 0);
    EXPECT_EQ(pane_->m_dataEventList.size(), before);
    EXPECT_EQ(Rows(22), 0);
    SetEventSelected(22, true);
    frame_->RaiseEvent(device, 22, 4, 1765961400, 180, 0);
    ASSERT_EQ(pane_->m_dataEventList.size(), before + 1);
    EXPECT_EQ(pane_->m_dataEventList.front().nEventCode, 22);
    EXPECT_EQ(Rows(22), 1);
    if (const char* keep = std::getenv("ZYV_FRAME_EVENTS_PNG")) {
        zyv::PumpUiEvents();
        EXPECT_TRUE(zyv::GrabWindowToPng(frame_->GetSafeHwnd(), keep));
    }
}

}  // namespace

namespace {

// The frame's pop-up video pane drains the frame's alarm pane's queue.
TEST_F(FrameEventsTest, TheFramesPopupPaneTakesStillsFromTheFramesAlarmPane) {
    CDialogDockWindow2* alarms = frame_->GetAlarmPane();
    CDialogDockWindow5* popup = frame_->GetPopupPane();
    ASSERT_NE(alarms, nullptr);
    ASSERT_NE(popup, nullptr);
    const std::string still = zyv::InstallRoot() + "/still.jpg";
    const std::string cmd =
        "/usr/bin/ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i color=red:s=64x48 "
        "-frames:v 1 " +
        still;
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    tagAlarmActionRecord rec{};
    tagAlarmInfo alarm{};
    alarm.AlarmEventID = 5;
    alarm.EventItemID = 17;
    alarm.DeviceID = device_;
    std::strcpy(alarm.DeviceName, "NVR");
    std::memcpy(rec.Alarm, &alarm, kAlarmBlockBytes);
    std::strcpy(rec.StillPath, still.c_str());
    ASSERT_TRUE(alarms->m_queue.Push(&rec));
    ASSERT_NE(GetAlarmPaneHost()->GetPopupPaneWindow(), HWND{});
    ::PostMessage(GetAlarmPaneHost()->GetPopupPaneWindow(), WM_POPUPVIDEOQUEUED, 0, 0);
    ASSERT_TRUE(PumpUntil([&] { return popup->Thumbnails().GetCount() == 1; }));
    EXPECT_EQ(popup->Thumbnails().GetButton(0)->GetAlarmEventInfo().AlarmEventID, 5);
}

}  // namespace

namespace {

// A camera of the test plug-in on a tile: its motion (on the tile's camera)
// and its sensor input reach the pane through the frame; an event item the
// filter leaves out is dropped.
TEST_F(FrameEventsTest, TheTestPluginsEventsReachThePaneAsTheFilterAllows) {
    constexpr int kTestModel = 0x7E01;
    const std::string module = dpmtest::PluginModule();
    ASSERT_NE(dpm_->LoadDP(module.c_str()), nullptr);
    AddModel(kTestModel, "Test camera", 1, 1, 1);
    const std::string clip = walltest::TheClip().h264;
    {
        CRSDevice rs(&Db());
        rs.m_strFilter = "[DeviceID] = 0";
        ASSERT_TRUE(rs.Open());
        rs.AddNew();
        rs.m_Name = "Камера у ворот";
        rs.m_ModelID = kTestModel;
        rs.m_FirmwareID = Firmware();
        rs.m_Connection = clip.c_str();
        ASSERT_TRUE(rs.Update());
        rs.Close();
    }
    int camera = -1;
    {
        CRSDevice q(&Db());
        q.m_strFilter = "[ModelID] = ?";
        q.AddFilterParam(static_cast<LONG>(kTestModel));
        ASSERT_TRUE(q.Open());
        ASSERT_FALSE(q.IsEOF());
        camera = q.m_DeviceID;
    }
    AddCamera(camera, 1, "Ворота");
    ASSERT_TRUE(coretest::App().LoadDeviceCache());
    frame_->ReloadEventDevices();
    frame_->SyncEventFilters();
    ASSERT_TRUE(frame_->OpenCameraOnTile(1, camera, 1));
    ASSERT_TRUE(PumpUntil([&] { return Playing(1); })) << "status " << Tile(1)->m_nStatus;

    ASSERT_EQ(dpmtest::Control(clip, 3, 19, 1), 0);  // motion on the tile's camera
    ASSERT_TRUE(PumpUntil([&] { return !pane_->m_dataEventList.empty(); }));
    EXPECT_EQ(pane_->m_dataEventList.front().nEventCode, 19);
    EXPECT_EQ(pane_->m_dataEventList.front().nDeviceID, camera);
    EXPECT_EQ(pane_->m_dataEventList.front().nChannel, 1);
    EXPECT_EQ(Rows(19), 1);
    ASSERT_EQ(dpmtest::Control(clip, 3, 25, 1), 0);  // sensor input 1
    ASSERT_TRUE(PumpUntil([&] { return pane_->m_dataEventList.size() == 2; }));
    EXPECT_EQ(pane_->m_dataEventList.front().nEventCode, 25);
    EXPECT_EQ(std::string(pane_->FormatEventField(pane_->m_dataEventList.front(), 2)),
              "Камера у ворот." + std::string(pane_->m_dataEventList.front().szChannelText));
    // The sensor item left out of the filter: its next event is neither
    // listed nor journaled; the motion after it (the plug-in's events keep
    // their order) is.
    SetEventSelected(25, false);
    ASSERT_EQ(dpmtest::Control(clip, 3, 25, 1), 0);
    ASSERT_EQ(dpmtest::Control(clip, 3, 19, 1), 0);
    ASSERT_TRUE(PumpUntil([&] { return pane_->m_dataEventList.size() >= 3; }));
    EXPECT_EQ(pane_->m_dataEventList.size(), 3u);
    EXPECT_EQ(pane_->m_dataEventList.front().nEventCode, 19);
    EXPECT_EQ(Rows(25), 1);
    EXPECT_EQ(Rows(19), 2);
    SetEventSelected(25, true);
}

}  // namespace
