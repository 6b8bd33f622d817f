// The setup program's decisions and records, without a recorder or database.
#include <quorlan/BusyProgress.h>
#include <quorlan/Discovery.h>
#include <quorlan/Drives.h>
#include <quorlan/Programs.h>
#include <quorlan/Session.h>
#include <quorlan/Texts.h>
#include <quorlan/Windows.h>
#include <quorlan/resource.h>

#include <zyvcommon/ActiSearch.h>

#include <gtest/gtest.h>
#include <mfc/msgbox.h>
#include <win/winsock.h>

#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

TEST(CommandLine, TakesFourValuesAtSingleBlanks) {
    struct Case {
        const char* line;
        const char* address;
        const char* port;
        const char* user;
        const char* password;
        WORD number;
    } cases[] = {
        {"10.0.0.5 6100 admin secret", "10.0.0.5", "6100", "admin", "secret", 6100},
        {"10.0.0.5  6100   admin", "10.0.0.5", "6100", "admin", "", 6100},  // three values: empty password
        {"nvr 6100 admin pw extra more", "nvr", "6100", "admin", "pw", 6100},
        {"nvr 6100x9 admin pw", "nvr", "6100x9", "admin", "pw", 6100},
        {"nvr x6100 admin pw", "nvr", "x6100", "admin", "pw", 0},
        {"nvr 70000 admin pw", "nvr", "70000", "admin", "pw", static_cast<WORD>(70000 & 0xFFFF)},
        {"nvr  -1 admin", "nvr", "-1", "admin", "", 0xFFFF},
    };
    for (const Case& c : cases) {
        QuorlanCommandLine cmd;
        ASSERT_TRUE(ParseQuorlanCommandLine(c.line, &cmd)) << c.line;
        EXPECT_STREQ(cmd.address, c.address) << c.line;
        EXPECT_STREQ(cmd.portText, c.port) << c.line;
        EXPECT_STREQ(cmd.user, c.user) << c.line;
        EXPECT_STREQ(cmd.password, c.password) << c.line;
        EXPECT_EQ(cmd.port, c.number) << c.line;
    }
    QuorlanCommandLine cmd;
    EXPECT_FALSE(ParseQuorlanCommandLine("", &cmd)) << "an empty command line ends the program";
    EXPECT_EQ(ParsePortText("  +0443"), 443);
}

TEST(Texts, QuotesAndDigits) {
    EXPECT_STREQ(EscapeSqlQuotes("O'Brien"), "O''Brien");
    EXPECT_STREQ(EscapeSqlQuotes("''"), "''''");
    EXPECT_STREQ(EscapeSqlQuotes(""), "");
    EXPECT_TRUE(IsDigitString(""));
    EXPECT_TRUE(IsDigitString("007"));
    EXPECT_FALSE(IsDigitString("-7"));
    EXPECT_FALSE(IsDigitString("1 2"));
}

TEST(Texts, UtcOffsetFollowsTheZone) {
    const char* old = std::getenv("TZ");
    std::string saved = old ? old : "";
    struct Case {
        const char* tz;
        int minutes;
    } cases[] = {{"UTC", 0}, {"Asia/Kolkata", 330}, {"America/New_York", -300}, {"Europe/Moscow", 180}};
    for (const Case& c : cases) {
        setenv("TZ", c.tz, 1);
        tzset();
        EXPECT_EQ(GetLocalUtcOffsetMinutes(), c.minutes) << c.tz << " (standard time, daylight saving taken off)";
    }
    if (old) setenv("TZ", saved.c_str(), 1);
    else unsetenv("TZ");
    tzset();
}

// ---- session -------------------------------------------------------------------------

TEST(Session, ReportsBecomePostedSteps) {
    struct Case {
        UINT report;
        DWORD kind, value;
        ULONG_PTR data;
        DWORD first;
        UINT message;
        WPARAM w;
        LPARAM l;
    } cases[] = {
        {WM_NVR_REPLY, 1, 1, 0, 0, WM_LOGINSTEP, 1, 0},
        {WM_NVR_REPLY, 0x10008, 1, 0, 1, WM_LOGINSTEP, 0x10008, 1},
        {WM_NVR_REPLY, 0x10008, 1, 0, 0x10000001, WM_LOGINSTEP, 0x10008, 0x10000001},
        {WM_NVR_REPLY, 0x40001, 1, 0x12345678, 0, WM_LOGINSTEP, 0x40001, 0},
        {WM_NVR_REPLY, 0x20003, 1, 0, 0, 0, 0, 0},
        {WM_NVR_FAILURE, 0x10008, 0xE0000001, 0, 0, WM_LOGINFAILED, 0x10008, static_cast<LPARAM>(0xE0000001)},
        {WM_NVR_FAILURE, 0xFFFFFFFF, 0xF000001C, 0, 0, WM_LOGINFAILED, 0xFFFFFFFF, static_cast<LPARAM>(0xF000001C)},
        {WM_NVR_STREAM, 0x30004, 0, 0, 0, WM_STREAMDATA, 0x30004, 0},
        {WM_NVR_NOTICE, 0x2000A, 1, 0, 0, WM_SERVERNOTICE, 0x2000A, 0},
        {WM_NVR_NOTICE, 0x20005, 1, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SessionPost p = RouteSessionReport(c.report, c.kind, c.value, c.data, c.first);
        EXPECT_EQ(p.message, c.message) << c.report << " " << std::hex << c.kind;
        EXPECT_EQ(p.wParam, c.w) << std::hex << c.kind;
        EXPECT_EQ(p.lParam, c.l) << std::hex << c.kind;
    }
    SessionPost port = RouteSessionReport(WM_NVR_REPLY, 0x40001, 1, 0x1234ABCD, 0);
    EXPECT_TRUE(port.setDbPort);
    EXPECT_EQ(port.dbPort, 0xABCD) << "the low 16 bits of the data value";
}

TEST(Session, LoginStepsAndFailureTexts) {
    EXPECT_EQ(NextLoginStep(1, 0), LoginStep::AdvancedLogin);
    EXPECT_EQ(NextLoginStep(0x10008, 1), LoginStep::LoginInformation);
    EXPECT_EQ(NextLoginStep(0x10008, 0x10000001), LoginStep::AskDbConnection);
    EXPECT_EQ(NextLoginStep(0x10008, 2), LoginStep::None) << "another value: the session waits";
    EXPECT_EQ(NextLoginStep(0x40001, 0), LoginStep::LoadAndRunSheet);
    struct Case {
        DWORD kind, value;
        UINT text;
        bool disconnect;
    } cases[] = {
        {1, 10061, IDS_CONNECT_FAILED, false},        {2, 10054, IDS_CONNECT_FAILED, false},
        {0x40001, 5, IDS_CONNECT_FAILED, false},      {0x10008, 0xF2000001, IDS_LOGIN_FAILED, false},
        {0x2000A, 0, IDS_LOCAL_SETUP_RUNNING, false}, {0xFFFFFFFF, 0xF1000001, IDS_SERVER_CLOSED, true},
        {0xFFFFFFFF, 0xF000001C, 0, false},           {0x30001, 1, 0, false},
    };
    for (const Case& c : cases) {
        FailureText f = LoginFailureText(c.kind, c.value);
        EXPECT_EQ(f.stringId, c.text) << std::hex << c.kind << " " << c.value;
        EXPECT_EQ(f.disconnectFirst, c.disconnect) << std::hex << c.kind << " " << c.value;
    }
}

TEST(Session, ChangeTypesAndModelCodes) {
    struct Case {
        UINT id;
        DWORD type;
    } cases[] = {{32918, 1},  {32919, 2},  {32920, 3},  {32921, 4},  {32922, 5},     {32923, 6},     {32924, 7},
                 {32925, 12}, {32927, 12}, {32929, 12}, {32930, 13}, {32931, 32931}, {32934, 32934}, {100, 100}};
    for (const Case& c : cases) EXPECT_EQ(ChangeTypeOfChangeId(c.id), c.type) << c.id;
    EXPECT_EQ(ZyvModelVendorCode(0xFFFBFF), 511);
    EXPECT_EQ(ZyvModelKind(0xFFFBFF), 15);
    EXPECT_EQ(ZyvModelBrandCode(0xFFFBFF), 0);
    EXPECT_EQ(ZyvModelBrandCode(static_cast<int>(0xFF000000u)), 127);
    struct Result {
        WPARAM code;
        UINT text;
    } results[] = {{0, 0},
                   {1, IDS_OPERATION_FAILED},
                   {3, IDS_DEVICE_LOGIN_WRONG},
                   {4, IDS_DEVICE_CONNECT_FAILED},
                   {7, IDS_USER_CANCELED},
                   {2, IDS_DEVICE_CONNECT_FAIL}};
    for (const Result& r : results) EXPECT_EQ(DeviceResultText(r.code), r.text) << r.code;
}

// ---- drives -------------------------------------------------------------------------

TEST(Drives, SerialTextsArePaddedAndOldFormsStillMatch) {
    EXPECT_EQ(VolumeSerialText(0x1234ABCD), "1234-ABCD");
    EXPECT_EQ(VolumeSerialText(0xABCDEF), "00AB-CDEF");
    EXPECT_EQ(VolumeSerialText(0xABCDCDEF), "ABCD-CDEF");
    EXPECT_NE(VolumeSerialText(0xABCDEF), VolumeSerialText(0xABCDCDEF)) << "short serials no longer collide";
    EXPECT_EQ(LegacyVolumeSerialText(0xA1B2C3), "A1B2-B2C3");
    EXPECT_EQ(LegacyVolumeSerialText(0xABC), "ABC-ABC");
    EXPECT_TRUE(VolumeSerialMatches("ABCD-CDEF", 0xABCDCDEF));
    EXPECT_TRUE(VolumeSerialMatches("00AB-CDEF", 0xABCDEF));
    EXPECT_TRUE(VolumeSerialMatches("ABCD-CDEF", 0xABCDEF)) << "a row stored in the old form is still found";
    EXPECT_FALSE(VolumeSerialMatches("00AB-CDEF", 0xABCDCDEF)) << "new rows no longer collide";
    EXPECT_FALSE(VolumeSerialMatches("1234-ABCE", 0x1234ABCD));
}

// ---- waiting box and busy bar ------------------------------------------------------------

TEST(Waiting, TextsOfTheKinds) {
    RegisterQuorlanResources();
    struct Case {
        int kind;
        const char* text;
    } cases[] = {{0, "Please waiting for processing..."},    {1, "Please waiting for connecting..."},
                 {2, "Please waiting for disconnecting..."}, {3, "Please waiting for processing..."},
                 {4, "Please waiting for sending..."},       {5, "Please waiting for discovering..."},
                 {6, "Please waiting for closing..."},       {7, "Please waiting for processing..."}};
    for (const Case& c : cases) EXPECT_STREQ(WaitingText(c.kind), c.text) << c.kind;
}

std::vector<int> Positions(CBusyProgressModel m, int steps) {
    std::vector<int> out;
    for (int i = 0; i < steps; ++i) {
        m.Step();
        out.push_back(m.position);
    }
    return out;
}

TEST(BusyBar, StepsOfTheBusyTypes) {
    CBusyProgressModel bounce;
    bounce.blocks = 10;
    bounce.Reset();
    EXPECT_EQ(Positions(bounce, 20), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2}));
    CBusyProgressModel wrap = bounce;
    wrap.busyType = BPC_BUSY_WRAP_FORWARD;
    wrap.Reset();
    EXPECT_EQ(Positions(wrap, 12), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 1, 2}));
    CBusyProgressModel back = bounce;
    back.busyType = BPC_BUSY_WRAP_BACKWARD;
    back.Reset();
    EXPECT_EQ(back.position, 10) << "starts past the last block";
    EXPECT_EQ(Positions(back, 12), (std::vector<int>{9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 9, 8}));
}

TEST(BusyBar, ProgressAndSmoothFill) {
    CBusyProgressModel m;
    m.blocks = 10;
    m.mode = BPC_MODE_PROGRESS;
    m.position = 50;
    double part = 0;
    for (int i = 0; i < 10; ++i) EXPECT_EQ(m.BlockLook(i, &part), i <= 4 ? 1 : 0) << i;
    m.position = 55;
    EXPECT_EQ(m.BlockLook(5, &part), 2);
    EXPECT_NEAR(part, 0.5, 1e-9);
    CBusyProgressModel s;
    s.blocks = 4;
    s.busyFill = BPC_FILL_SMOOTH;
    s.granularity = 5;
    s.RecomputeRun();
    s.position = 10;  // half the run
    EXPECT_EQ(s.BlockLook(1, &part), 1);
    EXPECT_EQ(s.BlockLook(2, &part), 0);
}

// ---- day and slot picker ----------------------------------------------------------------

TEST(Picker, PresentDayAndSlot) {
    struct tm t {};
    t.tm_wday = 0, t.tm_hour = 0, t.tm_min = 0;
    EXPECT_EQ(PresentDayOf(t), 1);
    EXPECT_EQ(PresentSlotOf(t), 1);
    t.tm_wday = 6, t.tm_hour = 23, t.tm_min = 59;
    EXPECT_EQ(PresentDayOf(t), 7);
    EXPECT_EQ(PresentSlotOf(t), 48);
    t.tm_hour = 13, t.tm_min = 30;
    EXPECT_EQ(PresentSlotOf(t), 28);

    PickerState p;
    EXPECT_TRUE(p.Select(3, 20, 3, 20));
    EXPECT_TRUE(p.present);
    EXPECT_FALSE(p.Select(3, 20, 3, 20)) << "an unchanged selection does nothing";
    EXPECT_TRUE(p.Select(3, 21, 3, 20));
    EXPECT_FALSE(p.present);
    EXPECT_TRUE(p.Select(4, 21, 4, 20));
    EXPECT_FALSE(p.present) << "the present day again with another slot leaves the box clear";
}

// ---- discovery records ----------------------------------------------------------------------

TEST(Discovery, RecordLayouts) {
    static_assert(sizeof(tagSearchResultInfo) == 768);
    static_assert(offsetof(tagSearchResultInfo, Name) == 256 && offsetof(tagSearchResultInfo, SerialNumber) == 512);
    static_assert(sizeof(tagDiscoveredCameraInfo) == 768);
    static_assert(sizeof(tagUPnPDeviceInfo) == 1792);
    static_assert(offsetof(tagUPnPDeviceInfo, ManufacturerName) == 768);
    static_assert(offsetof(tagUPnPDeviceInfo, PresentationURL) == 1280);
    static_assert(offsetof(tagUPnPDeviceInfo, SerialNumber) == 1536);
    static_assert(sizeof(tagActiDiscoveryResult) == 60);
    static_assert(offsetof(tagActiDiscoveryResult, MACAddress) == 16);
    static_assert(offsetof(tagActiDiscoveryResult, ModelCode) == 48);
    static_assert(offsetof(tagActiDiscoveryResult, Port) == 56);
    EXPECT_EQ(CD_SEARCHRESULT, 32898);
    EXPECT_EQ(CD_CAMERADISCOVERED, 32903);
    EXPECT_EQ(CD_UPNPDEVICE, 32904);
    EXPECT_EQ(CD_UPNPSEARCHEND, 32905);
}

TEST(Discovery, RecordsAreTakenOnlyAtTheirSizeFromTheirWindowsProcess) {
    std::vector<BYTE> upnp(1792, 0);
    std::memcpy(upnp.data() + 256, "Friendly", 8);
    COPYDATASTRUCT cds{CD_UPNPDEVICE, 1792, upnp.data()};
    RelayRecord r = TakeRelayRecord(HWND(), &cds, true);
    EXPECT_EQ(r.kind, RelayKind::UPnPDevice);
    EXPECT_TRUE(r.keepSender);
    EXPECT_STREQ(r.upnp.FriendlyName, "Friendly");

    cds.cbData = 1000;
    EXPECT_EQ(TakeRelayRecord(HWND(), &cds, true).kind, RelayKind::None) << "a short record is dropped";
    cds.cbData = 1793;
    EXPECT_EQ(TakeRelayRecord(HWND(), &cds, true).kind, RelayKind::None) << "a long record is dropped";
    cds.cbData = 1792;
    EXPECT_EQ(TakeRelayRecord(HWND(), &cds, false).kind, RelayKind::None)
        << "a window that is not the sender's is not believed";

    std::vector<BYTE> search(768, 0);
    std::memcpy(search.data() + 512, "00408C123456", 12);
    COPYDATASTRUCT s{CD_SEARCHRESULT, 768, search.data()};
    RelayRecord a = TakeRelayRecord(HWND(), &s, false);
    EXPECT_EQ(a.kind, RelayKind::SearchResult) << "32898 names no window";
    EXPECT_FALSE(a.keepSender);
    EXPECT_STREQ(a.search.SerialNumber, "00408C123456");

    COPYDATASTRUCT end{CD_UPNPSEARCHEND, 0, nullptr};
    EXPECT_EQ(TakeRelayRecord(HWND(), &end, true).kind, RelayKind::UPnPSearchEnd);
    COPYDATASTRUCT other{32899, 0, nullptr};
    EXPECT_EQ(TakeRelayRecord(HWND(), &other, true).kind, RelayKind::None);
}

TEST(Discovery, KtncRecord) {
    std::vector<BYTE> rec(KTNC_RECORD_SIZE, 0);
    std::memcpy(rec.data(), "Bridge", 6);
    std::memcpy(rec.data() + 256, "192.168.100.200X", 16);  // 16 bytes: only 15 are the address
    const LONG port = 8080;
    std::memcpy(rec.data() + 272, &port, 4);
    std::memcpy(rec.data() + 276, "00-11-22-33-44-55", 17);
    tagKtncDeviceInfo info = KtncDeviceFromRecord(rec.data());
    EXPECT_STREQ(info.Name, "Bridge");
    EXPECT_STREQ(info.Address, "192.168.100.200");
    EXPECT_EQ(info.Port, 8080);
    EXPECT_STREQ(info.MAC, "00-11-22-33-44-55");
}

TEST(Discovery, ActiResultsFromReplies) {
    tagActiSearchResult reply{};
    std::memcpy(reply.Tag, "6005", 4);
    std::memcpy(reply.Payload + 24, "ACM4200X", 8);
    std::memcpy(reply.Payload + 32, "10.1.1.9", 8);
    std::memcpy(reply.Payload + 80, "00:0F:7C:01:02:03", 17);
    reply.Payload[148] = 0x90;
    reply.Payload[149] = 0x1F;
    tagActiDiscoveryResult r{};
    MakeActiDeviceInfo(reply, &r);
    EXPECT_STREQ(r.IPAddress, "10.1.1.9") << "the preferred address is empty: the other one";
    EXPECT_EQ(std::string(r.ModelCode, 8), "ACM4200X");
    EXPECT_STREQ(r.MACAddress, "00:0F:7C:01:02:03");
    EXPECT_EQ(r.Port, 8080u);
    std::memcpy(reply.Payload + 48, "10.1.1.10", 9);
    MakeActiDeviceInfo(reply, &r);
    EXPECT_STREQ(r.IPAddress, "10.1.1.10");
}

namespace {

tagUPnPDeviceInfo UPnP(const char* maker, const char* model, const char* url, const char* serial) {
    tagUPnPDeviceInfo r{};
    std::snprintf(r.ManufacturerName, sizeof r.ManufacturerName, "%s", maker);
    std::snprintf(r.ModelName, sizeof r.ModelName, "%s", model);
    std::snprintf(r.PresentationURL, sizeof r.PresentationURL, "%s", url);
    std::snprintf(r.SerialNumber, sizeof r.SerialNumber, "%s", serial);
    return r;
}

}  // namespace

TEST(FoundDevices, UPnPResultsByMakerAndFilter) {
    struct Case {
        const char* maker;
        const char* model;
        const char* url;
        const char* serial;
        int filter;
        bool listed;
        const char* label;
        const char* address;
        LONG port;
        const char* mac;
    } cases[] = {
        {"AXIS Communications", "AXIS P1343 Network Camera", "http://10.0.0.5/", "00408C1A2B3C", kFilterAll, true,
         "[Axis] P1343", "10.0.0.5", 80, "00:40:8C:1A:2B:3C"},
        {"axis", "AXIS M1011", "http://10.0.0.6:8080/index", "00:40:8C:1A:2B:3D", kFilterAxis, true, "[Axis] M1011",
         "10.0.0.6", 8080, "00:40:8C:1A:2B:3D"},
        {"CNB Technology", "IGC-2050", "http://10.0.0.7:81/", "0011223344AA", kFilterCnb, true, "[CNB] IGC-2050",
         "10.0.0.7", 81, "00:11:22:33:44:AA"},
        {"Seyeon Tech", "FW-1175", "http://10.0.0.8/", "0011223344BB", kFilterSeyeon, true, "[Seyeon Tech] FW-1175",
         "10.0.0.8", 80, "00:11:22:33:44:BB"},
        {"Weskomar Ltd", "WSKI2110", "http://10.0.0.9/", "0011223344CC", kFilterWeskomar, true,
         "[Weskomar] WSK-i2110C", "10.0.0.9", 80, "00:11:22:33:44:CC"},
        {"Weskomar Ltd", "WSK-I3100", "http://10.0.0.9/", "0011223344CD", kFilterAll, true, "[Weskomar] WSK-i3100",
         "10.0.0.9", 80, "00:11:22:33:44:CD"},
        {"Weskomar Ltd", "OTHER-1", "http://10.0.0.9/", "0011223344CE", kFilterAll, true, "[Weskomar] OTHER-1",
         "10.0.0.9", 80, "00:11:22:33:44:CE"},
        // Filters that take no UPnP result, or another vendor's.
        {"AXIS", "AXIS P1343", "http://10.0.0.5/", "00408C1A2B3C", kFilterKtnc, false},
        {"AXIS", "AXIS P1343", "http://10.0.0.5/", "00408C1A2B3C", kFilterNone, false},
        {"AXIS", "AXIS P1343", "http://10.0.0.5/", "00408C1A2B3C", kFilterCnb, false},
        {"D-Link", "DCS-932", "http://10.0.0.5/", "00408C1A2B3C", kFilterAll, false},
        // A serial that is not twelve hexadecimal digits makes no row.
        {"AXIS", "AXIS P1343", "http://10.0.0.5/", "00408C1A2B", kFilterAll, false},
        {"AXIS", "AXIS P1343", "http://10.0.0.5/", "00408C1A2BZZ", kFilterAll, false},
    };
    for (const Case& c : cases) {
        DISCOVERED_DEVICE_INFO e{};
        const bool listed = MakeUPnPFoundEntry(UPnP(c.maker, c.model, c.url, c.serial), c.filter, e);
        ASSERT_EQ(listed, c.listed) << c.maker << " " << c.model << " " << c.filter;
        if (!listed) continue;
        EXPECT_STREQ(e.Label, c.label);
        EXPECT_STREQ(e.Address, c.address);
        EXPECT_EQ(e.Port, c.port);
        EXPECT_STREQ(e.MAC, c.mac);
    }
}

TEST(FoundDevices, OemModelNames) {
    struct Case {
        const char* reported;
        const char* normal;
    } cases[] = {{"WSK-I2110C", "WSK-i2110C"}, {"WSKI2110C", "WSK-i2110C"}, {"WSK-I2110", "WSK-i2110C"},
                 {"WSKI2120", "WSK-i2120C"},   {"WSK-I4100", "WSK-i4100"},  {"WSKI4100", "WSK-i4100"},
                 {"wsk-i4100", "wsk-i4100"},   {"WSK-I410", "WSK-I410"},    {"", ""}};
    for (const Case& c : cases) EXPECT_STREQ(NormalizeOemModelName(c.reported), c.normal) << c.reported;
}

TEST(FoundDevices, CameraKtncAndActiResults) {
    tagDiscoveredCameraInfo sony{};
    std::snprintf(sony.IPAddress, sizeof sony.IPAddress, "10.0.1.2");
    std::snprintf(sony.ModelName, sizeof sony.ModelName, "SNC-RZ25");
    std::snprintf(sony.MACAddress, sizeof sony.MACAddress, "08-00-46-AA-BB-CC");
    DISCOVERED_DEVICE_INFO e{};
    ASSERT_TRUE(MakeSonyFoundEntry(sony, e));
    EXPECT_STREQ(e.Label, "[Sony] SNC-RZ25");
    EXPECT_STREQ(e.MAC, "08:00:46:AA:BB:CC");
    EXPECT_EQ(e.VendorCode, 8);
    EXPECT_EQ(e.Port, -1);
    for (const char* bad : {"08-00-46-AA-BB", "08:00:46:AA:BB:CC", "08-00-46-AA-BB-CG"}) {
        std::snprintf(sony.MACAddress, sizeof sony.MACAddress, "%s", bad);
        EXPECT_FALSE(MakeSonyFoundEntry(sony, e)) << bad;
    }
    std::snprintf(sony.MACAddress, sizeof sony.MACAddress, "08-00-46-AA-BB-CC");
    sony.ModelName[0] = 0;
    EXPECT_FALSE(MakeSonyFoundEntry(sony, e)) << "no model";

    tagKtncDeviceInfo ktnc{};
    std::snprintf(ktnc.Name, sizeof ktnc.Name, "KNC-100");
    std::snprintf(ktnc.Address, sizeof ktnc.Address, "10.0.1.3");
    std::snprintf(ktnc.MAC, sizeof ktnc.MAC, "00-1C-63-01-02-03");
    ktnc.Port = 8000;
    ASSERT_TRUE(MakeKtncFoundEntry(ktnc, e));
    EXPECT_STREQ(e.Label, "[KT&C] KNC-100");
    EXPECT_STREQ(e.MAC, "00-1C-63-01-02-03") << "as the control reports it";
    EXPECT_EQ(e.Port, 8000);
    ktnc.Address[0] = ktnc.MAC[0] = 0;
    EXPECT_FALSE(MakeKtncFoundEntry(ktnc, e));

    // The eight-byte model code need not end in a zero.
    tagActiDiscoveryResult acti{};
    std::snprintf(acti.IPAddress, sizeof acti.IPAddress, "10.0.1.4");
    std::snprintf(acti.MACAddress, sizeof acti.MACAddress, "00:0F:7C:01:02:03");
    std::memcpy(acti.ModelCode, "ACM4200X", 8);
    acti.Port = 80;
    ASSERT_TRUE(MakeActiFoundEntry(acti, e));
    EXPECT_STREQ(e.Label, "[ACTi] ACM-4200X");
    std::memset(acti.ModelCode, 0, 8);
    std::memcpy(acti.ModelCode, "ACM4200", 7);
    ASSERT_TRUE(MakeActiFoundEntry(acti, e));
    EXPECT_STREQ(e.Label, "[ACTi] ACM-4200");
    EXPECT_EQ(e.Port, 80);

    EXPECT_STREQ(FoundCountText(0, true), "");
    EXPECT_STREQ(FoundCountText(0, false), " Not Found");
    EXPECT_STREQ(FoundCountText(1, false), " 1 Item");
    EXPECT_STREQ(FoundCountText(2, true), " 2 Items");
}

TEST(FoundDevices, SearchesOfTheFilters) {
    // camera, UPnP, KT&C, ACTi, busy bar
    const char* expected[kFilterCount] = {"00000", "11111", "00011", "01001", "01001",
                                          "00100", "01001", "01001", "10000"};
    for (int f = 0; f < kFilterCount; ++f) {
        const FilterSearches s = SearchesOfFilter(f);
        std::string got;
        for (bool b : {s.camera, s.upnp, s.ktnc, s.acti, s.busy}) got += b ? '1' : '0';
        EXPECT_EQ(got, expected[f]) << kVendorFilterTexts[f];
    }
    EXPECT_EQ(SearchesOfFilter(-1).busy, false);
}

// ---- helper programs -----------------------------------------------------------------------

TEST(Programs, CommandLinesOfTheLaunchers) {
    const HWND w = HwndFromValue(4242);
    EXPECT_STREQ(HelperCommandLine(kWatchdog, "/opt/nvr\\", w), "/opt/nvr\\Ostlaver.exe");
    EXPECT_STREQ(HelperCommandLine(kUpgradeProgress, "/opt/nvr\\", w), "/opt/nvr\\Progress.exe");
    EXPECT_STREQ(HelperCommandLine(kUPnPSearch, "/opt/nvr\\", w), "/opt/nvr\\Ostrabel.exe 4242 30");
    EXPECT_STREQ(HelperCommandLine(kCameraSearch, "/opt/nvr\\", w), "/opt/nvr\\Common\\Pelandro.exe 4242");
    EXPECT_TRUE(kUPnPSearch.hidden && kCameraSearch.hidden);
    EXPECT_FALSE(kWatchdog.hidden || kUpgradeProgress.hidden);
}

}  // namespace

// ---- the ACTi streaming check -------------------------------------------------------

#include <quorlan/Acti.h>

#include <httpsim/HttpSim.h>

namespace {

TEST(ActiCheck, RequestPathAndReply) {
    EXPECT_STREQ(ActiStreamingRequestPath("Admin", "123456"),
                 "/cgi-bin/system?USER=Admin&PWD=123456&V2_STREAMING_METHOD");
    EXPECT_STREQ(ActiStreamingRequestPath("a b", "p&w=1#"),
                 "/cgi-bin/system?USER=a%20b&PWD=p%26w%3D1%23&V2_STREAMING_METHOD")
        << "the values cannot add arguments of their own";
    struct Case {
        const char* reply;
        int method;
    } cases[] = {{"", 0},
                 {"V2_STREAMING_METHOD='0'", 0},
                 {"V2_STREAMING_METHOD='1'", 1},
                 {"V2_STREAMING_METHOD='4'", 4},
                 {"x3", 3},
                 {"ERROR", 0},
                 {"A=", 0}};
    for (const Case& c : cases) EXPECT_EQ(ActiStreamingMethodOf(c.reply), c.method) << c.reply;
}

TEST(ActiCheck, OnlyATwoHundredReplyCounts) {
    RegisterQuorlanResources();
    httpsim::HttpSim http;
    ASSERT_TRUE(http.Start());
    EXPECT_STREQ(GetWebText("127.0.0.1", http.Port(), "u", "p", "/status?code=401"), "");
    EXPECT_STREQ(GetWebText("127.0.0.1", http.Port(), "u", "p", "/ok?len=5"), "abcde");
    EXPECT_STREQ(GetWebText("127.0.0.1", http.Port(), "u", "p", "/ok?len=5000").GetLength() == 1023 ? "cut" : "?",
                 "cut");
    zyv::MessageBoxScript boxes;  // a camera that refuses the query: no message
    CheckActiStreamingMethod("127.0.0.1", http.Port(), "a b", "p&w");
    EXPECT_TRUE(boxes.Done());
    ASSERT_TRUE(http.WaitRequests(4, 30000));
    EXPECT_EQ(http.Requests().back().target, "/cgi-bin/system?USER=a%20b&PWD=p%26w&V2_STREAMING_METHOD");

    struct Case {
        const char* reply;
        bool warns;
    } cases[] = {{"V2_STREAMING_METHOD='0'\n", false}, {"V2_STREAMING_METHOD='2'\n", true}};
    for (const Case& c : cases) {
        http.SetPage("/cgi-bin/system", c.reply);
        zyv::MessageBoxScript answers;
        if (c.warns) answers.Expect("'TCP Only' option", IDOK);
        CheckActiStreamingMethod("127.0.0.1", http.Port(), "Admin", "123456");
        EXPECT_TRUE(answers.Done()) << c.reply << (answers.Failures().empty() ? "" : answers.Failures()[0]);
    }
}

}  // namespace

namespace {

TEST(Drives, LocalAddressIsDottedOrEmpty) {
    const std::string a = GetLocalIpAddress().GetString();
    if (a.empty()) GTEST_SKIP() << "the host name does not resolve here";
    in_addr parsed{};
    EXPECT_EQ(inet_pton(AF_INET, a.c_str(), &parsed), 1) << a;
}

}  // namespace
