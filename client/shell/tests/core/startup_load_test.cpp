// The loads of start-up that read whole tables at once (the device cache,
// the frame's device table, the first write of the filter rows) against the
// rules of the per-device look-ups: the same entries, the same order and the
// same messages for missing cameras, models, firmware and devices.
#include <clientdb/credentials.h>
#include "core_fixture.h"
#include "frame_fakes.h"

#include <shell/Helpers.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using coretest::App;
using coretest::GridFrame;

// Compares the bulk loads of start-up with what single look-ups and stored rows say. Each test
// writes devices and cameras to the test database, has the application read them into its global
// caches, and in most cases lets a frame build its device table or its filter and audio rows from
// those caches. The caches must be loaded before the frame is asked, since the frame works from
// what they hold. Results are judged by entry order, by row counts in the database and by the
// sequence of message boxes.
class StartupLoad : public coretest::CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        if (HasFatalFailure()) return;
        // Two models with different channel counts, 4 and 16, show whose count an entry received.
        // The tests use 0x7000F for a device whose model has no row.
        AddModel(0x70007, "Камера", 4);
        AddModel(0x70008, "Регистратор", 16);
    }
    void SetFirmware(int deviceID, int firmwareID) {
        CRSDevice rs(&Db());
        rs.m_strFilter.Format("[DeviceID] = %d", deviceID);
        ASSERT_TRUE(rs.Open());
        // Edit needs a current record, so an unknown device id stops the helper here.
        ASSERT_FALSE(rs.IsEOF());
        rs.Edit();
        rs.m_FirmwareID = firmwareID;
        ASSERT_TRUE(rs.Update());
        rs.Close();
    }
    // Removes only the device's row; what the caches have already read stays as it was, which the
    // operator test depends on.
    void DeleteDevice(int deviceID) {
        CRSDevice rs(&Db());
        rs.m_strFilter.Format("[DeviceID] = %d", deviceID);
        ASSERT_TRUE(rs.Open());
        ASSERT_FALSE(rs.IsEOF());
        rs.Delete();
        rs.Close();
    }
    static std::vector<std::string> Texts(const zyv::MessageBoxScript& boxes) {
        std::vector<std::string> out;
        for (const auto& b : boxes.Boxes()) out.push_back(b.text);
        return out;
    }
};

const char kNoCameras[] = "База данных не содержит камер.";
const char kNoModels[] = "База данных не содержит моделей.";
const char kNoFirmware[] = "База данных не содержит ПО.";

TEST_F(StartupLoad, DeviceCacheFromOneReadPerTable) {
    int a = AddDevice("Вход", 0x70007);
    int b = AddDevice("Склад", 0x70008);
    int bare = AddDevice("Без камер", 0x70007);
    int lost = AddDevice("Без модели", 0x7000F);
    // The cameras of the devices come interleaved in the table.
    AddCamera(b, 16, "Рампа");
    AddCamera(a, 1, "Ворота");
    AddCamera(b, 1, "Двор");
    AddCamera(a, 2, "старое имя");
    AddCamera(lost, 1, "Касса");
    AddCamera(a, 2, "Проходная");  // a later row of the same number wins
    AddCamera(b, 0, "ноль");       // outside 1..64: ignored
    zyv::MessageBoxScript boxes;
    // The first box belongs to the device without cameras, the second to the one whose model is
    // unknown.
    boxes.Expect(kNoCameras, IDOK).Expect(kNoModels, IDOK);

    ASSERT_TRUE(App().LoadDeviceCache());
    ASSERT_EQ(_DeviceCache.size(), 4u);
    // Read order, so the head (the last row) is the newest device.
    EXPECT_EQ(_DeviceCache[0].DeviceID, a);
    EXPECT_EQ(_DeviceCache[3].DeviceID, lost);
    const tagDeviceCameraInfo* da = FindCachedDevice(a);
    ASSERT_NE(da, nullptr);
    // Camera n sits in slot n - 1: camera 1 in slot 0, camera 16 in slot 15.
    EXPECT_STREQ(da->CameraName[0], "Ворота");
    EXPECT_STREQ(da->CameraName[1], "Проходная");
    EXPECT_STREQ(da->CameraName[2], "");
    // The count comes from the model, not from the cameras: this device has two named cameras and
    // four channels.
    EXPECT_EQ(da->NumberOfChannels, 4);
    const tagDeviceCameraInfo* db = FindCachedDevice(b);
    ASSERT_NE(db, nullptr);
    EXPECT_STREQ(db->ModelName, "Регистратор");
    EXPECT_EQ(db->NumberOfChannels, 16);
    EXPECT_STREQ(db->CameraName[0], "Двор");
    EXPECT_STREQ(db->CameraName[15], "Рампа");
    EXPECT_NE(db->CameraID[15], 0);
    // Camera 2 of this device has no row, so its slot keeps id 0.
    EXPECT_EQ(db->CameraID[1], 0);
    const tagDeviceCameraInfo* dl = FindCachedDevice(lost);
    ASSERT_NE(dl, nullptr);
    // An unknown model does not drop the device: it stays in the cache with an empty model name
    // and no channels, and its cameras are still filled in.
    EXPECT_STREQ(dl->ModelName, "");
    EXPECT_EQ(dl->NumberOfChannels, 0);
    EXPECT_STREQ(dl->CameraName[0], "Касса");
    ASSERT_NE(FindCachedDevice(bare), nullptr);
    EXPECT_EQ(Texts(boxes), (std::vector<std::string>{kNoCameras, kNoModels}))
        << "one box per device without cameras, then per device without a model, in device order";
    EXPECT_TRUE(boxes.Done());
}

// The blocks and messages of the look-up by id are recorded first and then serve as the expected
// result for the table built in one go.
TEST_F(StartupLoad, DeviceTableBlocksEqualTheLookUpByIdWithItsMessages) {
    std::vector<int> ids;
    for (int i = 0; i < 6; ++i) {
        CString name;
        name.Format("Регистратор %d", i);
        // Sealed passwords, and (odd rows) ones stored before sealing.
        const std::string stored = i % 2 ? std::string("секрет") : clientdb::SealCredential("секрет");
        ids.push_back(AddDevice(name, i % 2 ? 0x70008 : 0x70007, stored.c_str()));
        AddCamera(ids.back(), 1, "Камера");
    }
    int noFirmware = AddDevice("Без ПО", 0x70007);
    AddCamera(noFirmware, 1, "Камера");
    SetFirmware(noFirmware, 999999);
    int noModel = AddDevice("Без модели", 0x7000F);
    AddCamera(noModel, 1, "Камера");
    {
        zyv::MessageBoxScript boxes;
        // The reload complains only about the missing model; the missing firmware first shows when
        // the frame reads the device's details.
        boxes.Expect(kNoModels, IDOK);
        ASSERT_TRUE(App().ReloadUserSettings(FALSE, FALSE, FALSE));
    }
    GridFrame frame;
    // The look-up by id, device by device from the head, gives the blocks
    // and the messages the table must give.
    std::vector<tagDeviceInfo> expected;
    std::vector<std::string> expectedBoxes;
    {
        zyv::MessageBoxScript boxes;
        // The device without a model was added last and is therefore looked up first, giving both
        // model messages; the device without firmware follows with its one.
        boxes.Expect(kNoModels, IDOK).Expect(kNoModels, IDOK).Expect(kNoFirmware, IDOK);
        for (auto it = _DeviceCache.rbegin(); it != _DeviceCache.rend(); ++it) {
            ASSERT_TRUE(frame.LoadDeviceInfoById(it->DeviceID));
            // Every look-up fills the same scratch block, so it is copied before the next call
            // overwrites it.
            expected.push_back(frame.m_ScratchDeviceInfo);
        }
        expectedBoxes = Texts(boxes);
        EXPECT_TRUE(boxes.Done());
    }
    zyv::MessageBoxScript boxes;
    boxes.Expect(kNoModels, IDOK).Expect(kNoModels, IDOK).Expect(kNoFirmware, IDOK);
    frame.ReloadEventDevices();
    EXPECT_EQ(Texts(boxes), expectedBoxes);
    // The recorded list is also held against fixed texts, otherwise two equally wrong lists would
    // pass.
    EXPECT_EQ(expectedBoxes, (std::vector<std::string>{kNoModels, kNoModels, kNoFirmware}));
    ASSERT_EQ(frame.m_vDeviceEntries.size(), expected.size());
    int last = 0;
    for (size_t i = 0; i < expected.size(); ++i) {
        const tagDeviceEntry& e = frame.m_vDeviceEntries[i];
        EXPECT_EQ(e.nEntryNumber, static_cast<int>(i));
        EXPECT_EQ(e.nState, DEVICE_ENTRY_READY);
        // Connection numbers must rise strictly from entry to entry, and starting from 0 makes the
        // first one positive.
        EXPECT_GT(e.nConnectionNumber, last);
        last = e.nConnectionNumber;
        // Compares every byte, including those behind the strings' terminators, so both ways must
        // leave the unused parts of the block alike.
        EXPECT_EQ(std::memcmp(&e.DeviceInfo, &expected[i], sizeof(tagDeviceInfo)), 0) << "device " << e.nDeviceID;
        EXPECT_EQ(frame.m_vDeviceEventState[i].DeviceID, e.nDeviceID);
    }
    const tagDeviceEntry& nf = frame.m_vDeviceEntries[static_cast<size_t>(frame.FindDeviceEntry(noFirmware))];
    EXPECT_STREQ(nf.DeviceInfo.FirmwareName, "");
    EXPECT_STREQ(nf.DeviceInfo.ModelName, "Камера");
    // Sealed and unsealed rows must both arrive as the plain password.
    for (int id : ids)
        EXPECT_STREQ(frame.m_vDeviceEntries[static_cast<size_t>(frame.FindDeviceEntry(id))].DeviceInfo.Password,
                     "секрет");
    const tagDeviceEntry& first = frame.m_vDeviceEntries[static_cast<size_t>(frame.FindDeviceEntry(ids[0]))];
    EXPECT_STREQ(first.DeviceInfo.FirmwareName, "ПО 1.0");
}

TEST_F(StartupLoad, OperatorsTableTakesOnlyDevicesWithChannelsAndRows) {
    // A group of its own, with camera rights on two devices of three; one of
    // them is deleted after the cache was read.
    CRSUserGroup g(&Db());
    g.m_strFilter = "[UserGroupID] = 0";
    ASSERT_TRUE(g.Open());
    g.AddNew();
    g.m_Name = "Операторы";
    ASSERT_TRUE(g.Update());
    g.Close();
    CRSUserGroup q(&Db());
    q.m_strFilter = "[Name] = ?";
    q.AddFilterParam(CString("Операторы"));
    ASSERT_TRUE(q.Open());
    ASSERT_FALSE(q.IsEOF());
    const int group = q.m_UserGroupID;
    q.Close();
    ASSERT_NE(group, kAdministratorsGroupID);
    // The group is changed in the user's row and in the global record, so the reload finds the
    // same group whichever of them it consults.
    CRSUser u(&Db());
    u.m_strFilter.Format("[UserID] = %d", _UserInfo.UserID);
    ASSERT_TRUE(u.Open());
    ASSERT_FALSE(u.IsEOF());
    u.Edit();
    u.m_UserGroupID = group;
    ASSERT_TRUE(u.Update());
    u.Close();
    _UserInfo.UserGroupID = group;

    int shown = AddDevice("Вход", 0x70007);
    int none = AddDevice("Без прав", 0x70007);
    int gone = AddDevice("Удалён", 0x70007);
    // Every device gets a camera, so only the rights and the deleted row can tell them apart.
    for (int d : {shown, none, gone}) AddCamera(d, 1, "Камера");
    // A fatal assertion in here leaves only the lambda; the test itself goes on.
    auto access = [&](int deviceID, bool channel) {
        CRSCameraAccess rs(&Db());
        rs.m_strFilter = "[CameraID] = 0";
        ASSERT_TRUE(rs.Open());
        rs.AddNew();
        rs.m_UserGroupID = group;
        rs.m_DeviceID = deviceID;
        *static_cast<BOOL*>(rs.GetBoundFields()[3].ptr) = channel ? TRUE : FALSE;
        ASSERT_TRUE(rs.Update());
        rs.Close();
    };
    access(shown, true);
    // This device has an access row but no channel switched on: it counts among the three rows
    // below and still gets no entry.
    access(none, false);
    access(gone, true);
    ASSERT_TRUE(App().ReloadUserSettings(FALSE, FALSE, FALSE));
    ASSERT_EQ(_CameraAccess.size(), 3u);
    DeleteDevice(gone);

    GridFrame frame;
    frame.ReloadEventDevices();  // no box: a device without a row is passed over
    ASSERT_EQ(frame.m_vDeviceEntries.size(), 1u);
    EXPECT_EQ(frame.m_vDeviceEntries[0].nDeviceID, shown);
    EXPECT_STREQ(frame.m_vDeviceEntries[0].DeviceInfo.Name, "Вход");
    // The entry carries the model's four channels although the device has one camera.
    EXPECT_EQ(frame.m_vDeviceEntries[0].DeviceInfo.NumberOfChannels, 4);
}

// Two devices built twice without clearing in between give four entries: the second run appends
// and does not replace.
TEST_F(StartupLoad, ARebuildOverATableNotEmptiedLeavesEveryEntryReady) {
    for (const char* name : {"Вход", "Склад"}) AddCamera(AddDevice(name, 0x70007), 1, "Камера");
    ASSERT_TRUE(App().ReloadUserSettings(FALSE, FALSE, FALSE));
    GridFrame frame;
    frame.ReloadEventDevices();
    frame.ReloadEventDevices();
    ASSERT_EQ(frame.m_vDeviceEntries.size(), 4u);
    for (const tagDeviceEntry& e : frame.m_vDeviceEntries) {
        EXPECT_EQ(e.nState, DEVICE_ENTRY_READY) << "entry " << e.nEntryNumber;
        EXPECT_GE(e.nConnectionNumber, 10000);
    }
    // Entries 0 and 2 are the first of each run; a repeated device must still get a connection
    // number of its own.
    EXPECT_NE(frame.m_vDeviceEntries[0].nConnectionNumber, frame.m_vDeviceEntries[2].nConnectionNumber);
}

TEST_F(StartupLoad, FirstFilterWriteStoresEveryDeviceOnceAndTheirRowIds) {
    std::vector<int> ids;
    for (int i = 0; i < 40; ++i) {
        CString name;
        name.Format("Регистратор %02d", i);
        ids.push_back(AddDevice(name, 0x70007));
        AddCamera(ids.back(), 1, "Камера");
    }
    ASSERT_TRUE(App().ReloadUserSettings(FALSE, FALSE, FALSE));
    GridFrame frame;
    frame.SyncEventFilters();
    frame.SyncAlarmFilters();
    for (int id : ids) {
        CString f;
        f.Format("[UserID] = %d AND [DeviceID] = %d", _UserInfo.UserID, id);
        // Exactly one row per device catches a missed device as well as one written twice.
        EXPECT_EQ(CountRows<CRSFilterDevice>(f), 1) << id;
        EXPECT_EQ(CountRows<CRSAlarmFilterDevice>(f), 1) << id;
    }
    ASSERT_EQ(frame.m_vUserFilterDevices.size(), ids.size());
    for (const tagFilterRow& r : frame.m_vUserFilterDevices) {
        // The rows were just inserted, so an id above 0 shows that the database's ids were brought
        // back into the list.
        EXPECT_GT(r.nRowID, 0);
        EXPECT_EQ(frame.GetFilterDeviceID(&r), r.nRowID);
    }
    // The next start finds them all and writes nothing new.
    frame.SyncEventFilters();
    CString all;
    all.Format("[UserID] = %d", _UserInfo.UserID);
    EXPECT_EQ(CountRows<CRSFilterDevice>(all), static_cast<int>(ids.size()));
    // The second pass must not append to the cache either.
    EXPECT_EQ(_FilterDeviceCache.size(), ids.size());
}

TEST_F(StartupLoad, FirstAudioWriteKeepsStoredRowsAndAddsEveryOtherDeviceOnceInOrder) {
    {  // the model's audio defaults
        CRSModelAudio rs(&Db());
        // 458759 is 0x70007 in decimal, the model all devices of this test use.
        rs.m_strFilter = "[ModelID] = 458759";
        ASSERT_TRUE(rs.Open());
        // Works whether or not the model already has a row of audio defaults.
        if (rs.IsEOF()) {
            rs.AddNew();
            rs.m_ModelID = 0x70007;
        } else {
            rs.Edit();
        }
        // The defaults 7 and 3 differ from the user's 1 and 2 below, so the counts can tell an
        // added row from the stored one.
        rs.m_SpeakerDefault = 7;
        rs.m_MicDefault = 3;
        ASSERT_TRUE(rs.Update());
        rs.Close();
    }
    std::vector<int> ids;
    for (int i = 0; i < 70; ++i) {  // more rows than one block of a read
        CString name;
        name.Format("Регистратор %02d", i);
        ids.push_back(AddDevice(name, 0x70007));
        AddCamera(ids.back(), 1, "Камера");
    }
    const int user = _UserInfo.UserID;
    {  // the user's own choice for one device, stored before
        CRSAudioOpt rs(&Db());
        rs.m_strFilter = "[AudioOptID] = 0";
        ASSERT_TRUE(rs.Open());
        rs.AddNew();
        rs.m_UserID = user;
        // A device from the middle of the list, so the write has to step over it and carry on with
        // those behind it.
        rs.m_DeviceID = ids[5];
        rs.m_SpeakerValue = 1;
        rs.m_MicValue = 2;
        ASSERT_TRUE(rs.Update());
        rs.Close();
    }
    ASSERT_TRUE(App().ReloadUserSettings(FALSE, FALSE, FALSE));
    GridFrame frame;
    zyv::MessageBoxScript boxes;
    frame.SyncAudioOptions();
    // The message is evaluated only when the check fails, and then there is at least one box, so
    // front() never meets an empty list.
    EXPECT_TRUE(boxes.Boxes().empty()) << Texts(boxes).front();

    // Every device once; the stored row keeps the user's values.
    CString all;
    all.Format("[UserID] = %d", user);
    EXPECT_EQ(CountRows<CRSAudioOpt>(all), static_cast<int>(ids.size()));
    for (int id : ids) {
        CString f;
        f.Format("[UserID] = %d AND [DeviceID] = %d", user, id);
        EXPECT_EQ(CountRows<CRSAudioOpt>(f), 1) << id;
    }
    CString mine;
    mine.Format("[UserID] = %d AND [DeviceID] = %d AND [SpeakerValue] = 1 AND [MicValue] = 2", user, ids[5]);
    EXPECT_EQ(CountRows<CRSAudioOpt>(mine), 1);
    CString defaults;
    defaults.Format("[UserID] = %d AND [SpeakerValue] = 7 AND [MicValue] = 3", user);
    // Of 70 devices, 69 get the defaults; the remaining one keeps its stored values.
    EXPECT_EQ(CountRows<CRSAudioOpt>(defaults), static_cast<int>(ids.size()) - 1);

    // The list knows each row's id; the new rows were added in its order.
    ASSERT_EQ(frame.m_vUserAudioOptions.size(), ids.size());
    EXPECT_EQ(frame.m_vUserAudioOptions.front().DeviceID, ids[5]) << "the stored row comes first";
    int last = 0;
    for (const tagAudioOptRow& r : frame.m_vUserAudioOptions) {
        SCOPED_TRACE(r.DeviceID);
        // The look-up gets a copy, so nothing it might write can touch the list being checked.
        tagAudioOptRow probe = r;
        EXPECT_EQ(frame.FindAudioOption(&probe), r.AudioOptID);
        // The stored row got its id before this write, so only the added rows are checked for
        // rising ids.
        if (r.DeviceID == ids[5]) continue;
        EXPECT_GT(r.AudioOptID, last);
        last = r.AudioOptID;
    }
    ASSERT_EQ(_AudioOptionCache.size(), ids.size());

    // The next start finds them all and writes nothing new.
    std::vector<int> before;
    for (const tagAudioOptRow& r : frame.m_vUserAudioOptions) before.push_back(r.AudioOptID);
    frame.SyncAudioOptions();
    EXPECT_EQ(CountRows<CRSAudioOpt>(all), static_cast<int>(ids.size()));
    std::vector<int> after;
    for (const tagAudioOptRow& r : frame.m_vUserAudioOptions) after.push_back(r.AudioOptID);
    // Equal ids show that the rows were left alone; the count by itself would also fit rows
    // deleted and written again.
    EXPECT_EQ(after, before);
}

}  // namespace
