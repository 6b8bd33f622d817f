// The camera assignment rows against the setup catalog on PostgreSQL: a
// two-port device of vendor code 6 assigned to channels, its recording
// defaults, the removal of one channel and of the device's last one, and a
// failed step that leaves nothing behind.
#include <quorlan/CameraAssign.h>
#include <quorlan/Pages.h>

#include <zyvcommon/ModelId.h>

#include "NvrFixture.h"

namespace {

constexpr LONG kModel = (6 << 15) | 1;  // vendor code 6, a camera
constexpr LONG kDevice = 40;

class CameraAssign : public QuorlanNvr {
protected:
    void SetUp() override {
        QuorlanNvr::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        const std::string m = std::to_string(kModel);
        Exec(Setup(), "INSERT INTO DeviceModel (ID, DeviceModelID, Name, NumberOfCameras, NumberOfSensorInputs, "
                      "NumberOfRelayOutputs, NumberOfAudioInputs, NumberOfAudioOutputs, Note) VALUES (1, " +
                          m + ", 'VS-2', 2, 4, 2, 0, 0, '')");
        Exec(Setup(), "INSERT INTO DeviceModelVideo (DeviceModelID, ResolutionDefault, QualityDefault, "
                      "FrameRateDefault, BitRateDefault, CompressionDefault, iFrameIntervalDefault) VALUES (" +
                          m + ", 5, 4, 20, 2048, 7, 99)");
        for (int e : {19, 21, 25})  // no relay output event
            Exec(Setup(), "INSERT INTO Event (DeviceModelID, EventItemID) VALUES (" + m + ", " + std::to_string(e) +
                              ")");
        Exec(Setup(), "INSERT INTO Device (DeviceID, NVRID, Name, DeviceModelID, VideoFormat, Connection, Port) "
                      "VALUES (40, 1, 'Gate''s server', " +
                          m + ", 13, '10.0.0.9', 80)");
        Exec(Setup(), "INSERT INTO Camera (CameraID, DeviceID, Name, CameraNumber) VALUES (401, 40, 'Port 1', 1), "
                      "(402, 40, 'Port 2', 2)");
        // Opened as the program opens it (the NVR's own statement forms).
        const CString source = CString("127.0.0.1,") + std::to_string(cfg_.setupDbPort).c_str();
        ASSERT_TRUE(db_.Open(SetupConnectString(source, "sa", kSaPassword))) << db_.GetLastErrorString().GetString();
    }
    void TearDown() override {
        db_.Close();
        QuorlanNvr::TearDown();
    }
    CameraAssignRequest Request(LONG channel, const char* camera, const char* sensor, const char* relay) const {
        CameraAssignRequest r;
        r.nvrId = 1;
        r.channel = channel;
        r.deviceId = kDevice;
        r.mappingName = "Gate's server";
        r.cameraEntry = camera;
        r.sensorEntry = sensor;
        r.relayEntry = relay;
        return r;
    }
    std::string Q(const std::string& sql) const { return Column(Setup(), sql); }
    // The columns of each row joined by "|" (rows by ",").
    std::string Rows(const std::string& columns, const std::string& rest) const {
        return Q("SELECT CONCAT_WS('|', " + columns + ") " + rest);
    }
    // Rows left in every table an assignment writes.
    std::string Counts() const {
        std::string out;
        for (const char* t : {"CameraMapping", "CameraMappingDevice", "SensorInputMapping", "RelayOutputMapping",
                              "RecordingMode", "SubRecordingModeEvent", "SubRecordingModeEventSensorInput",
                              "RecordingSchedule", "SubRecordingScheduleMode"})
            out += std::string(out.empty() ? "" : " ") + Q(std::string("SELECT COUNT(*) FROM ") + t);
        return out;
    }

    CADODataBase db_;
};

TEST_F(CameraAssign, AssignsAChannelWithItsMappingsModesAndSchedule) {
    CCameraAssignment a(&db_);
    CAMERA_MAPPING_INFO row{};
    std::vector<SetupChangeNotice> notices;
    ASSERT_TRUE(a.AssignCamera(Request(3, "Port 2", "Sensor Input 2", "Relay Output 1"), row, notices))
        << a.LastError().GetString();
    const LONG id = row.CameraMappingID;
    ASSERT_GT(id, 0);
    EXPECT_EQ(std::to_string(id), Q("SELECT CameraMappingID FROM CameraMapping"));
    EXPECT_EQ("3|Gate's server|1|40|402|1",
              Rows("CameraMappingNumber, Name, NVRID, DeviceID, CameraID, SendMessage", "FROM CameraMapping"));
    const std::string cmd = Q("SELECT CameraMappingDeviceID FROM CameraMappingDevice WHERE NVRID = 1 AND DeviceID = 40");
    ASSERT_FALSE(cmd.empty());
    EXPECT_EQ(cmd + "|3|Gate's server - Sensor Input 2|2",
              Rows("CameraMappingDeviceID, SensorInputMappingNumber, Name, SensorInputNumber",
                   "FROM SensorInputMapping"));
    EXPECT_EQ(cmd + "|3|Gate's server - Relay Output 1|1",
              Rows("CameraMappingDeviceID, RelayOutputMappingNumber, Name, RelayOutputNumber",
                   "FROM RelayOutputMapping"));

    // The four modes: colours, normal and alarm values from the model's
    // defaults (video format 13 gives a pre-alarm of 10 seconds).
    const std::string columns =
        "Name, ColorR, ColorG, ColorB, ServerVideoSetUse, NormalRecording, NRVideoFormatValue, NRResolutionValue, "
        "NRQualityValue, NRFrameRateValue, NRBitRateUse, NRBitRateValue, NRCompression, NRiFrameInterval, "
        "NRiFrameRec, AlarmRecording, ARVideoFormatValue, ARResolutionValue, ARQualityValue, ARFrameRateValue, "
        "ARBitRateUse, ARBitRateValue, ARCompression, ARiFrameInterval, ARiFrameRec, PreAlarm, PreAlarmDuration, "
        "PostAlarm, PostAlarmDuration, PostAlarmMode, DeviceModelID, CameraMappingID";
    const std::string tail = "|" + std::to_string(kModel) + "|" + std::to_string(id);
    const std::string off = "0|0|0|0|0|0|0|0|0|1", on = "13|5|2|30|0|2048|7|30|0";
    EXPECT_EQ("Record Continuous|27|172|31|1|1|13|5|3|30|0|2048|7|30|0|" + std::string("0|0|0|0|0|0|0|0|0|1") +
                  "|0|0|0|0|0" + tail + ",Record Motion|250|3|0|1|" + off + "|1|" + on + "|1|10|1|10|2" + tail +
                  ",Record Event|251|129|2|1|" + off + "|1|" + on + "|1|10|1|10|2" + tail +
                  ",Record Coutinuous/Event|56|39|110|1|1|13|5|3|30|0|2048|7|30|0|1|" + on + "|1|10|1|10|2" + tail,
              Rows(columns, "FROM RecordingMode ORDER BY RecordingModeID"));
    EXPECT_EQ("Record Motion|19|3,Record Event|19|3,Record Event|21|3,Record Coutinuous/Event|19|3,"
              "Record Coutinuous/Event|21|3",
              Rows("m.Name, e.EventItemID, e.EventItemNumber",
                   "FROM SubRecordingModeEvent e JOIN RecordingMode m ON m.RecordingModeID = e.RecordingModeID "
                   "ORDER BY e.RecordingModeID, e.EventItemID"));
    const std::string sensorId = Q("SELECT SensorInputMappingID FROM SensorInputMapping");
    EXPECT_EQ("Record Event|25|3|" + sensorId + ",Record Coutinuous/Event|25|3|" + sensorId,
              Rows("m.Name, e.EventItemID, e.EventItemNumber, e.SensorInputMappingID",
                   "FROM SubRecordingModeEventSensorInput e JOIN RecordingMode m ON m.RecordingModeID = "
                   "e.RecordingModeID ORDER BY e.RecordingModeID"));
    EXPECT_EQ("0", Q("SELECT COUNT(*) FROM SubRecordingModeEventRelayOutput"));  // the model has no event 29

    // The schedule: active, every half hour of the week on "Record Continuous".
    EXPECT_EQ(std::to_string(id) + "|1", Rows("CameraMappingID, ActiveRecordingSchedule", "FROM RecordingSchedule"));
    EXPECT_EQ("336|336|1|7|1|48",
              Rows("COUNT(*), COUNT(DISTINCT DayOfWeekIndex * 100 + TimeIndex), MIN(DayOfWeekIndex), "
                   "MAX(DayOfWeekIndex), MIN(TimeIndex), MAX(TimeIndex)",
                   "FROM SubRecordingScheduleMode s JOIN RecordingSchedule r ON r.RecordingScheduleID = "
                   "s.RecordingScheduleID JOIN RecordingMode m ON m.RecordingModeID = s.RecordingModeID WHERE "
                   "s.RecordingMode = 1 AND m.Name = 'Record Continuous'"));
    EXPECT_EQ("336", Q("SELECT COUNT(*) FROM SubRecordingScheduleMode"));

    const DWORD relayId = static_cast<DWORD>(std::atol(Q("SELECT RelayOutputMappingID FROM RelayOutputMapping").c_str()));
    const std::vector<SetupChangeNotice> expected = {
        {kNoticeMappingAdded, 6, static_cast<DWORD>(id)},
        {kNoticeSensorAdded, 6, static_cast<DWORD>(std::atol(sensorId.c_str()))},
        {kNoticeRelayAdded, 6, relayId},
        {kNoticeScheduleChanged, 6, static_cast<DWORD>(id)},
    };
    EXPECT_EQ(expected, notices);

    // The channel list reads it back; the others are free channels.
    std::vector<CAMERA_MAPPING_INFO> items;
    a.LoadCameraItems(1, 8, items);
    ASSERT_EQ(8u, items.size());
    EXPECT_STREQ("Camera 1", items[0].Name);
    EXPECT_EQ(0, items[0].Mapped);
    EXPECT_EQ(1, items[0].SendMessage);
    EXPECT_EQ(1, items[2].Mapped);
    EXPECT_EQ(id, items[2].CameraMappingID);
    EXPECT_STREQ("Gate's server", items[2].DeviceName);
    EXPECT_STREQ("Port 2", items[2].CameraName);
    EXPECT_EQ(1, items[2].ScheduleActive);
}

TEST_F(CameraAssign, RemovesOneOfTwoChannelsThenTheDeviceWithItsLastOne) {
    CCameraAssignment a(&db_);
    CAMERA_MAPPING_INFO three{}, four{};
    std::vector<SetupChangeNotice> notices;
    ASSERT_TRUE(a.AssignCamera(Request(3, "Port 1", "None", ""), three, notices)) << a.LastError().GetString();
    ASSERT_TRUE(a.AssignCamera(Request(4, "Port 2", "Sensor Input 1", "None"), four, notices))
        << a.LastError().GetString();
    EXPECT_EQ("1", Q("SELECT COUNT(*) FROM CameraMappingDevice"));  // one row for both channels
    const DWORD sensor = static_cast<DWORD>(std::atol(Q("SELECT SensorInputMappingID FROM SensorInputMapping").c_str()));

    notices.clear();
    bool whole = true;
    ASSERT_TRUE(a.RemoveAssignment(four, whole, notices)) << a.LastError().GetString();
    EXPECT_FALSE(whole);
    const std::vector<SetupChangeNotice> one = {{kNoticeMappingRemoved, 6, static_cast<DWORD>(four.CameraMappingID)},
                                                {kNoticeSensorRemoved, 6, sensor}};
    EXPECT_EQ(one, notices);
    EXPECT_EQ("1 1 0 0 4 5 0 1 336", Counts());  // channel 3 keeps its rows
    EXPECT_EQ("1", Q("SELECT COUNT(*) FROM Device"));

    notices.clear();
    ASSERT_TRUE(a.RemoveAssignment(three, whole, notices)) << a.LastError().GetString();
    EXPECT_TRUE(whole);
    const std::vector<SetupChangeNotice> last = {{kNoticeDeviceRemoved, 6, static_cast<DWORD>(kDevice)}};
    EXPECT_EQ(last, notices);
    EXPECT_EQ("0 0 0 0 0 0 0 0 0", Counts());
    EXPECT_EQ("0|0", Rows("(SELECT COUNT(*) FROM Device), (SELECT COUNT(*) FROM Camera)", ""));
}

TEST_F(CameraAssign, EditsTheCameraNameAndInputsOfAChannel) {
    CCameraAssignment a(&db_);
    CAMERA_MAPPING_INFO three{}, four{};
    std::vector<SetupChangeNotice> notices;
    ASSERT_TRUE(a.AssignCamera(Request(3, "Port 1", "Sensor Input 1", "None"), three, notices)) << a.LastError().GetString();
    ASSERT_TRUE(a.AssignCamera(Request(4, "Port 2", "None", "Relay Output 2"), four, notices)) << a.LastError().GetString();
    const std::string mappingDevice = Q("SELECT CameraMappingDeviceID FROM CameraMappingDevice");
    const DWORD relay = static_cast<DWORD>(std::atol(Q("SELECT RelayOutputMappingID FROM RelayOutputMapping").c_str()));

    // A new camera on channel 3: a new mapping with its own modes and
    // schedule; the device's CameraMappingDevice row, which channel 4's relay
    // mapping uses, stays as it is.
    CameraEditRequest edit;
    edit.mappingName = "Yard";
    edit.cameraChanged = true;
    edit.cameraEntry = "Port 2";
    CAMERA_MAPPING_INFO edited{};
    notices.clear();
    ASSERT_TRUE(a.EditAssignment(three, edit, edited, notices)) << a.LastError().GetString();
    ASSERT_NE(edited.CameraMappingID, three.CameraMappingID);
    const DWORD newId = static_cast<DWORD>(edited.CameraMappingID);
    const std::vector<SetupChangeNotice> changed = {{kNoticeMappingRemoved, 6, static_cast<DWORD>(three.CameraMappingID)},
                                                    {kNoticeMappingAdded, 6, newId},
                                                    {kNoticeScheduleChanged, 6, newId}};
    EXPECT_EQ(changed, notices);
    EXPECT_EQ(mappingDevice, Q("SELECT CameraMappingDeviceID FROM CameraMappingDevice"));
    EXPECT_EQ(mappingDevice, Q("SELECT CameraMappingDeviceID FROM RelayOutputMapping"));
    EXPECT_EQ("3|Yard|402", Rows("CameraMappingNumber, Name, CameraID", "FROM CameraMapping WHERE CameraMappingID = " +
                                                                             std::to_string(newId)));
    EXPECT_EQ("0", Q("SELECT COUNT(*) FROM RecordingMode WHERE CameraMappingID = " +
                     std::to_string(three.CameraMappingID)));
    EXPECT_EQ("4|336", Rows("(SELECT COUNT(*) FROM RecordingMode WHERE CameraMappingID = " + std::to_string(newId) +
                                "), (SELECT COUNT(*) FROM SubRecordingScheduleMode s JOIN RecordingSchedule r ON "
                                "r.RecordingScheduleID = s.RecordingScheduleID WHERE r.CameraMappingID = " +
                                std::to_string(newId) + ")",
                            ""));
    EXPECT_EQ("1", Q("SELECT COUNT(*) FROM SensorInputMapping WHERE SensorInputMappingNumber = 3"))
        << "the unchanged sensor choice is kept";

    // Channel 4: renamed, a sensor input chosen and the relay output dropped.
    CameraEditRequest rename;
    rename.mappingName = "Gate";
    rename.sensorChanged = true;
    rename.sensorEntry = "Sensor Input 3";
    rename.relayChanged = true;
    rename.relayEntry = "None";
    notices.clear();
    ASSERT_TRUE(a.EditAssignment(four, rename, edited, notices)) << a.LastError().GetString();
    EXPECT_EQ(four.CameraMappingID, edited.CameraMappingID);
    EXPECT_STREQ("Gate", edited.Name);
    const DWORD sensor = static_cast<DWORD>(
        std::atol(Q("SELECT SensorInputMappingID FROM SensorInputMapping WHERE SensorInputMappingNumber = 4").c_str()));
    const std::vector<SetupChangeNotice> renamed = {{kNoticeMappingRenamed, 6, static_cast<DWORD>(four.CameraMappingID)},
                                                    {kNoticeSensorAdded, 6, sensor},
                                                    {kNoticeRelayRemoved, 6, relay}};
    EXPECT_EQ(renamed, notices);
    EXPECT_EQ("Gate", Q("SELECT Name FROM CameraMapping WHERE CameraMappingNumber = 4"));
    EXPECT_EQ("Gate - Sensor Input 3|3", Rows("Name, SensorInputNumber", "FROM SensorInputMapping WHERE "
                                                                         "SensorInputMappingNumber = 4"));
    EXPECT_EQ("0", Q("SELECT COUNT(*) FROM RelayOutputMapping"));
}

TEST_F(CameraAssign, AFailedStepRollsTheWholeAssignmentBack) {
    CCameraAssignment a(&db_);
    CAMERA_MAPPING_INFO row{};
    std::vector<SetupChangeNotice> notices;
    // The last step (the schedule's slots) cannot be written.
    Exec(Setup(), "ALTER TABLE SubRecordingScheduleMode ADD CONSTRAINT slot_limit CHECK (TimeIndex < 10)");
    EXPECT_FALSE(a.AssignCamera(Request(2, "Port 1", "Sensor Input 1", "Relay Output 2"), row, notices));
    EXPECT_FALSE(a.LastError().IsEmpty());
    EXPECT_TRUE(notices.empty());
    EXPECT_EQ(0, row.CameraMappingID);
    EXPECT_EQ("0 0 0 0 0 0 0 0 0", Counts());
    Exec(Setup(), "ALTER TABLE SubRecordingScheduleMode DROP CONSTRAINT slot_limit");

    // A camera the device does not have, and a channel already taken, write nothing.
    EXPECT_FALSE(a.AssignCamera(Request(2, "Port 9", "None", "None"), row, notices));
    EXPECT_EQ("0 0 0 0 0 0 0 0 0", Counts());
    ASSERT_TRUE(a.AssignCamera(Request(2, "Port 1", "None", "None"), row, notices)) << a.LastError().GetString();
    const std::string after = Counts();
    notices.clear();
    CAMERA_MAPPING_INFO again{};
    EXPECT_FALSE(a.AssignCamera(Request(2, "Port 2", "Sensor Input 1", "None"), again, notices));
    EXPECT_TRUE(notices.empty());
    EXPECT_EQ(after, Counts());
}

// The page in the running program: the channel list, a channel assigned and
// freed again, the buttons of each state and the notices the recorder got.
TEST_F(CameraAssign, ThePageAssignsAndFreesAChannelAndTellsTheNvr) {
    StartSim();
    zyv::MessageBoxScript boxes;
    bool ran = false;
    auto changes = [&](size_t from) {
        std::vector<std::vector<std::uint32_t>> out;
        const auto all = sim_->Stats().notices;
        for (size_t i = from; i < all.size(); ++i) out.push_back({all[i].changeType, all[i].a, all[i].b});
        return out;
    };
    ASSERT_TRUE(RunProgram(Line(), [&](CPropertySheet* sheet) {
        ASSERT_TRUE(sheet->SetActivePage(0));
        auto* page = dynamic_cast<CDeviceAssignDlg*>(sheet->GetPage(0));
        ASSERT_NE(page, nullptr);
        auto on = [&](UINT id) { return page->GetDlgItem(id)->IsWindowEnabled() != FALSE; };
        ASSERT_EQ(page->m_arrCameras.size(), 8u);
        EXPECT_EQ(page->m_listCameras.GetItemCount(), 8);
        EXPECT_STREQ(page->m_listCameras.GetCellInfo(2, 0)->m_strText, "3");
        EXPECT_STREQ(page->m_listCameras.GetCellInfo(2, 2)->m_strText, "Camera 3");

        // A free channel with no found device: only "Manual Add".
        page->SelectChannel(2);
        EXPECT_TRUE(on(IDC_ASSIGN_MANUAL_ADD));
        for (UINT id : {IDC_ASSIGN_ASSIGN, IDC_ASSIGN_DELETE, IDC_ASSIGN_EDIT, IDC_ASSIGN_WEBPAGE}) EXPECT_FALSE(on(id));

        const size_t before = sim_->Stats().notices.size();
        ASSERT_TRUE(page->AssignSelectedChannel(Request(0, "Port 2", "Sensor Input 1", "None")));
        const CAMERA_MAPPING_INFO row = page->m_arrCameras[2];
        EXPECT_EQ(row.Mapped, 1);
        EXPECT_STREQ(page->m_listCameras.GetCellInfo(2, 2)->m_strText, "Gate's server");
        EXPECT_EQ(page->m_listCameras.GetCellInfo(2, 1)->m_nImage, 0) << "the assigned channel's camera";
        EXPECT_LT(page->m_listCameras.GetCellInfo(1, 1)->m_nImage, 0) << "a free channel shows none";
        EXPECT_EQ(Q("SELECT CameraMappingNumber FROM CameraMapping"), "3");
        EXPECT_TRUE(on(IDC_ASSIGN_DELETE) && on(IDC_ASSIGN_EDIT) && on(IDC_ASSIGN_WEBPAGE));
        EXPECT_FALSE(on(IDC_ASSIGN_MANUAL_ADD));
        if (const char* keep = std::getenv("ZYV_ASSIGN_PNG"))  // for a look at the page
            EXPECT_TRUE(zyv::GrabWindowToPng(sheet->GetSafeHwnd(), keep));
        ASSERT_TRUE(zyvtest::PumpMessagesUntil([&] { return sim_->Stats().notices.size() >= before + 3; }, 2400));
        const std::uint32_t map = static_cast<std::uint32_t>(row.CameraMappingID);
        const std::uint32_t sensor = std::stoul(Q("SELECT SensorInputMappingID FROM SensorInputMapping"));
        EXPECT_EQ(changes(before), (std::vector<std::vector<std::uint32_t>>{{1, 6, map}, {4, 6, sensor}, {13, 6, map}}));

        // "Webpage": the device's address through the desktop's opener; an
        // address that is no host name opens nothing.
        const std::string opener = root() + "/opener.sh", record = root() + "/opened.txt";
        std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$1\" > '" << record << "'\n";
        std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
        setenv("ZYV_SHELL_OPENER", opener.c_str(), 1);
        page->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_ASSIGN_WEBPAGE, BN_CLICKED), 0);
        EXPECT_STREQ(page->m_strLastWebAddress, "http://10.0.0.9:80");
        EXPECT_TRUE(zyvtest::PumpMessagesUntil(
            [&] {
                std::ifstream in(record);
                std::string line;
                return std::getline(in, line) && line == "http://10.0.0.9:80";
            },
            2400));
        Exec(Setup(), "UPDATE Device SET Connection = 'x;reboot' WHERE DeviceID = 40");
        page->m_strLastWebAddress.Empty();
        boxes.Expect("cannot be opened as a web page: x;reboot", IDOK);
        page->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_ASSIGN_WEBPAGE, BN_CLICKED), 0);
        EXPECT_TRUE(page->m_strLastWebAddress.IsEmpty());
        unsetenv("ZYV_SHELL_OPENER");

        // Cancelled: nothing changes; confirmed: the device goes with its last channel.
        boxes.Expect("Are you sure to remove the device named Gate's server?", IDCANCEL);
        page->OnDelete();
        EXPECT_EQ(page->m_arrCameras[2].Mapped, 1);
        EXPECT_EQ(Q("SELECT COUNT(*) FROM CameraMapping"), "1");
        const size_t kept = sim_->Stats().notices.size();
        boxes.Expect("Are you sure to remove the device named Gate's server?", IDOK);
        page->OnDelete();
        EXPECT_EQ(page->m_arrCameras[2].Mapped, 0);
        EXPECT_STREQ(page->m_listCameras.GetCellInfo(2, 2)->m_strText, "Camera 3");
        EXPECT_TRUE(on(IDC_ASSIGN_MANUAL_ADD));
        EXPECT_FALSE(on(IDC_ASSIGN_DELETE));
        EXPECT_EQ(Counts(), "0 0 0 0 0 0 0 0 0");
        ASSERT_TRUE(zyvtest::PumpMessagesUntil([&] { return sim_->Stats().notices.size() >= kept + 1; }, 2400));
        EXPECT_EQ(changes(kept), (std::vector<std::vector<std::uint32_t>>{{12, 6, 40}}));
        ran = true;
    }));
    EXPECT_TRUE(ran);
    EXPECT_TRUE(boxes.Done());
}

TEST(CameraAssignEntries, WebAddressByVendorCodeOnlyForAPlainHost) {
    const struct {
        DWORD vendor;
        const char* connection;
        LONG port;
        const char* url;
    } cases[] = {
        {6, "10.0.0.9", 80, "http://10.0.0.9:80"},  {15, "cam-1.site.example", 8080, "http://cam-1.site.example:8080"},
        {8, "10.0.0.9", 81, "http://10.0.0.9:81"},  {1, "10.0.0.9", 80, "http://10.0.0.9:"},
        {10, "cam", 0, "http://cam:"},              {3, "10.0.0.9", 80, ""},
        {7, "10.0.0.9", 80, ""},                    {6, "", 80, ""},
        {6, "x;reboot", 80, ""},                    {6, "a b", 80, ""},
        {6, "-x", 80, ""},                          {6, "host/../x", 80, ""},
        {6, "10.0.0.9", 0, ""},                     {6, "10.0.0.9", 70000, ""},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(DeviceWebAddress(c.vendor, c.connection, c.port), c.url) << c.vendor << " " << c.connection;
}

TEST(CameraAssignEntries, ReadsTheNumberOfASensorOrRelayEntry) {
    const struct {
        const char* text;
        LONG number;
    } cases[] = {{"Sensor Input 12", 12}, {"Sensor Input 1", 1}, {"None", 0},           {"", 0},
                 {"Sensor Input ", 0},    {"Sensor Input 0", 0}, {"Sensor Input 3x", 0}, {"Relay Output 2", 0}};
    for (const auto& c : cases) EXPECT_EQ(c.number, MappingEntryNumber(c.text, "Sensor Input ")) << c.text;
    EXPECT_EQ(4, MappingEntryNumber("Relay Output 4", "Relay Output "));
}

}  // namespace
