// Look-ups by id in the setup database and in the cached device list.
#include "core_fixture.h"

namespace {

using coretest::App;

// Each test starts with one four-channel model, one device of that model and a single camera on
// channel 1. Channel 9 and ids above dev_ therefore serve as misses.
class Lookups : public coretest::CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so without this check
        // the rows would be added to a database that may not be open.
        if (HasFatalFailure()) return;
        AddModel(0x70007, "Камера ACTi", 4);
        dev_ = AddDevice("Вход", 0x70007, "секрет");
        AddCamera(dev_, 1, "Ворота");
    }
    int dev_ = 0;
    CMainFrame frame_;
};

TEST_F(Lookups, DeviceBlockWithModelFirmwareAndChannels) {
    ASSERT_TRUE(frame_.LoadDeviceInfoById(dev_));
    // This refers to the frame's own scratch block, which the next successful load overwrites;
    // copy it if the values must last.
    const tagDeviceInfo& d = frame_.m_ScratchDeviceInfo;
    EXPECT_EQ(d.DeviceID, dev_);
    EXPECT_STREQ(d.Name, "Вход");
    EXPECT_EQ(d.ModelID, 0x70007);
    EXPECT_STREQ(d.ModelName, "Камера ACTi");
    EXPECT_STREQ(d.FirmwareName, "ПО 1.0");
    EXPECT_EQ(d.NumberOfChannels, 4);
    EXPECT_STREQ(d.Connection, "127.0.0.1");
    EXPECT_EQ(d.Port, 9000);
    EXPECT_EQ(frame_.GetDeviceModelId(dev_), 0x70007);
    EXPECT_EQ(frame_.GetDeviceModelId(dev_ + 100), -1);
    EXPECT_EQ(frame_.GetModelChannelCount(0x70007), 4);

    zyv::MessageBoxScript boxes;
    boxes.Expect("устройств", IDOK);
    // A failed load reports itself with a box, which has to be scripted before the call.
    // GetDeviceModelId above signals an unknown device by returning -1.
    EXPECT_FALSE(frame_.LoadDeviceInfoById(dev_ + 100));
    EXPECT_EQ(frame_.m_ScratchDeviceInfo.DeviceID, dev_) << "the block stays as it was";
    EXPECT_TRUE(boxes.Done());
}

TEST_F(Lookups, AMissingFirmwareRowGivesAnEmptyNameAndOneBox) {
    {
        CRSDevice rs(&Db());
        rs.m_strFilter.Format("[DeviceID] = %d", dev_);
        ASSERT_TRUE(rs.Open());
        rs.Edit();
        // The device row now points at a firmware id that has no row. The load still succeeds and
        // only the name stays empty.
        rs.m_FirmwareID = 4711;
        ASSERT_TRUE(rs.Update());
        rs.Close();
    }
    zyv::MessageBoxScript boxes;
    boxes.Expect("ПО", IDOK);
    ASSERT_TRUE(frame_.LoadDeviceInfoById(dev_));
    EXPECT_STREQ(frame_.m_ScratchDeviceInfo.FirmwareName, "");
    EXPECT_TRUE(boxes.Done());
}

TEST_F(Lookups, CamerasAndSiteCameras) {
    EXPECT_EQ(frame_.CameraExists(dev_, 1), 1);
    EXPECT_EQ(frame_.SetCameraName(dev_, 1, "Главные ворота"), 1);
    EXPECT_EQ(CountRows<CRSCamera>("[Name] = 'Главные ворота'"), 1);
    EXPECT_EQ(frame_.SiteCameraExists(dev_, 1), 0) << "in no site, and no box";
    zyv::MessageBoxScript boxes;
    // One box is for channel 9, which has no camera, and the other for renaming a camera that is
    // in no site.
    boxes.Expect("камер", IDOK).Expect("камер", IDOK);
    EXPECT_EQ(frame_.CameraExists(dev_, 9), 0);
    EXPECT_EQ(frame_.SetSiteCameraName(dev_, 1, "x"), 0);
    EXPECT_TRUE(boxes.Done());
}

TEST_F(Lookups, ChannelTextsAndCachedNames) {
    // The names checked below come from the cached device list, so it must be filled first.
    ASSERT_TRUE(App().ReloadUserSettings(FALSE, FALSE, FALSE));
    // Codes 25, 28 and 30 build a text from the channel number, while 19 looks up the camera's
    // name and is empty where no camera exists. Code 32 gives an empty text even for channel 1.
    EXPECT_EQ(frame_.GetEventChannelText(dev_, 25, 3), CString("Вход датчика 3"));
    EXPECT_EQ(frame_.GetEventChannelText(dev_, 28, 2), CString("Ввод текста 2"));
    EXPECT_EQ(frame_.GetEventChannelText(dev_, 30, 1), CString("Выход реле 1"));
    EXPECT_EQ(frame_.GetEventChannelText(dev_, 19, 1), CString("Ворота"));
    EXPECT_EQ(frame_.GetEventChannelText(dev_, 19, 5), CString(""));
    EXPECT_EQ(frame_.GetEventChannelText(dev_, 32, 1), CString(""));
    EXPECT_EQ(frame_.GetDeviceName(dev_), CString("Вход"));
    EXPECT_EQ(frame_.GetDeviceName(dev_ + 1), CString(""));
    EXPECT_FALSE(frame_.GetEventItemName(19).IsEmpty());
    EXPECT_TRUE(frame_.GetEventItemName(99999).IsEmpty());
}

}  // namespace
