// The remote-setup and web-page launchers: which devices their buttons serve,
// Quorlan started with three values and the password through its pipe, the
// Ruvoro record sent without the password to the started tool's own window,
// the setup windows closed with the dialog, and a device's page handed to
// the desktop's opener only when its address is a host or an IPv4 address.
#include "../../../shell/tests/core/core_fixture.h"

#include <devices/DialogDVRSetup.h>
#include <devices/DialogHomepage.h>
#include <devices/DeviceStore.h>
#include <devices/SetupLaunch.h>

#include <mfc/msgbox.h>
#include <shell/Helpers.h>
#include <win/process.h>
#include <win/roots.h>
#include <win/window.h>
#include <zyvtest/ModalScript.h>
#include <zyvtest/Pump.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// 16781353 is 16777216 + 4137, and 4137 is below 1 << 15, so bits 15 to 23 are zero; bit 24 is set
// but lies outside the vendor code.
constexpr int kRecorder = 16781353;                   // vendor code 0, one of the nine recorders
// The vendor code sits from bit 15 upwards and the kind of device in the bits from 11 below it: 10
// * 32768 + 2048 = 329728.
constexpr int kRuvoroModel = (10 << 15) | (1 << 11);  // vendor code 10
constexpr int kWebModel = (6 << 15) | (3 << 11);      // vendor code 6

// Builds a device record on zeroed memory, so fields not named here read as zero and the copied
// texts end in a zero byte. The texts are copied without a length check and must fit their fields.
// The password holds a blank and a quote on purpose: a launcher that passed it through a command
// line or split it at blanks would fail the comparisons further down.
tagDeviceInfo Device(int model, const char* user, const char* address = "10.1.2.3", int port = 8080) {
    tagDeviceInfo d;
    std::memset(&d, 0, sizeof d);
    d.ModelID = model;
    std::strcpy(d.UserName, user);
    std::strcpy(d.Connection, address);
    std::strcpy(d.Password, "pa ss'1");
    d.Port = port;
    return d;
}

TEST(Launchers, ButtonsAddressesAndCommands) {
    // The rows pair a model with a user name because the rule depends on both. The listed
    // recorders are served whatever the user, and kRecorder + 3 shows that vendor code 0 alone is
    // not enough. The Ruvoro model needs the user "admin" in exactly that case, vendor code 1
    // needs no user, and vendor code 3 is refused even for "admin".
    struct Setup {
        int model;
        const char* user;
        bool enabled;
    } setups[] = {{kRecorder, "x", true},        {kRecorder + 3, "x", false}, {16782507, "x", true},
                  {kRuvoroModel, "admin", true}, {kRuvoroModel, "Admin", false}, {1 << 15, "", true},
                  {3 << 15, "admin", false}};
    for (const Setup& s : setups) EXPECT_EQ(devices::SetupButtonEnabled(s.model, s.user), s.enabled) << s.model;

    // The plan is checked without starting a process. The password comes back in its own member,
    // apart from the arguments, because a process's arguments can be read by other processes on
    // the machine.
    const devices::QuorlanStart q = devices::PlanQuorlanStart(Device(kRecorder, "admin"), "/opt/t/");
    EXPECT_EQ(q.path, "/opt/t/Kessimor/Quorlan.exe");
    EXPECT_EQ(q.args, (std::vector<std::string>{"10.1.2.3", "8080", "admin"})) << "no password among them";
    EXPECT_EQ(q.password, "pa ss'1");
    const tagDeviceInfo record = devices::RuvoroRecord(Device(kRuvoroModel, "admin"));
    EXPECT_EQ(record.Password[0], 0);
    EXPECT_STREQ(record.UserName, "admin");
    EXPECT_EQ(devices::kDeviceSetupCode, 32907u);
    // The size is fixed here because the record travels to the tool as raw bytes: the tool's log
    // in the next test must show the same 5680. A field added to tagDeviceInfo changes both
    // numbers.
    EXPECT_EQ(sizeof record, 5680u);

    struct Url {
        int model;
        const char* address;
        int port;
        const char* url;
    } urls[] = {{10 << 15, "10.1.2.3", 80, "http://10.1.2.3"},
                {kWebModel, "cam-1.example.org", 8080, "http://cam-1.example.org:8080"},
                {1 << 15, "host", 0, "http://host"},
                {kWebModel, "10.1.2.3", 0, ""},
                {kWebModel, "10.1.2.3/x", 80, ""},
                {1 << 15, "a;rm -rf ~", 80, ""},
                {1 << 15, "\"http://x\" --new", 80, ""},
                {1 << 15, "300.1.1.1", 80, ""},
                {1 << 15, "-bad.org", 80, ""},
                {1 << 15, "", 80, ""},
                {3 << 15, "10.1.2.3", 80, ""},
                {25 << 15, "10.1.2.3", 80, ""}};
    for (const Url& u : urls) EXPECT_EQ(devices::DeviceWebUrl(Device(u.model, "", u.address, u.port)), u.url) << u.address;
    // Only the vendor bits are set in these models, so the answer follows from the vendor code
    // alone. Codes 3 and 25 are off here as in the table above: the button and the address must
    // agree.
    for (int v : {0, 3, 4, 5, 25}) EXPECT_FALSE(devices::WebButtonEnabled(v << 15)) << v;
    for (int v : {1, 2, 6, 24, 26, 29}) EXPECT_TRUE(devices::WebButtonEnabled(v << 15)) << v;

    // The result is a list of arguments, not one command line. The quoted program keeps its blank
    // as a single element, "%1" is replaced by the address without its quotes, and a command
    // without "%1" gets the address as its last argument.
    EXPECT_EQ(devices::BrowserCommand("\"/usr/bin/web browser\" --new \"%1\"", "http://h"),
              (std::vector<std::string>{"/usr/bin/web browser", "--new", "http://h"}));
    EXPECT_EQ(devices::BrowserCommand("/usr/bin/browser", "http://h"),
              (std::vector<std::string>{"/usr/bin/browser", "http://h"}));
    EXPECT_TRUE(devices::BrowserCommand("", "http://h").empty());

    // Another group reaches only the devices it has a flag for, each once.
    std::vector<tagDeviceCameraInfo> cache(3);
    std::memset(cache.data(), 0, sizeof(tagDeviceCameraInfo) * cache.size());
    for (int i = 0; i < 3; ++i) {
        cache[i].DeviceID = i + 1;
        std::snprintf(cache[i].Name, 256, "D%d", i + 1);
    }
    std::vector<tagDeviceAccessInfo> cams(2), relays(1);
    std::memset(cams.data(), 0, sizeof(tagDeviceAccessInfo) * 2);
    std::memset(relays.data(), 0, sizeof(tagDeviceAccessInfo));
    // Device 2 is flagged in both lists and must still come out once. Device 1 has a FlagCount of
    // 4 but no flag set, so it is not reached. Device 3 comes in through the drives alone, and 99
    // is dropped because the cache has no such device. That leaves 2 and 3. Group 1, below, gets
    // the whole cache without looking at flags.
    cams[0].DeviceID = 2;
    cams[0].FlagCount = 4;
    cams[0].Flags[3] = 1;
    cams[1].DeviceID = 1;
    cams[1].FlagCount = 4;  // no flag set
    relays[0].DeviceID = 2;
    relays[0].FlagCount = 1;
    relays[0].Flags[0] = 1;
    std::vector<tagHardDriveAccessInfo> drives{{0, 3, 1, 1}, {0, 99, 1, 1}};
    EXPECT_EQ(devices::HomepageDeviceIds(2, cache, {&cams, &relays}, drives), (std::vector<int>{2, 3}));
    EXPECT_EQ(devices::HomepageDeviceIds(1, cache, {&cams}, {}), (std::vector<int>{1, 2, 3}));
}

// Taken from the running binary's own path, so the tests find their helper program whatever the
// working directory is.
std::string TestsDir() { return fs::read_symlink("/proc/self/exe").parent_path().string(); }

// Plays the external tools with one helper program, copied into a scratch installation under each
// tool's name. The helper writes what it receives to a log for its role, and the tests read those
// logs, since the tools run as separate processes.
class SetupLaunch : public coretest::CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        // An ASSERT that fails in the base SetUp returns only from that function, so the failure
        // has to be looked at here before its installation is used.
        if (HasFatalFailure()) return;
        // The trailing slash matters: the paths below are made by plain concatenation, as in
        // install_ + "Kessimor".
        install_ = zyv::InstallRoot() + "/";
        fs::create_directories(install_ + "Kessimor");
        SetInstallPath(install_.c_str());
        const std::string libs = TestsDir() + "/../bin";
        const char* old = std::getenv("LD_LIBRARY_PATH");
        // The copied helper no longer lies beside its libraries, so a started tool finds them
        // through this variable, which it inherits. The search for libs keeps the directory from
        // being added again by the next test in the same process.
        if (!old || std::string(old).find(libs) == std::string::npos)
            setenv("LD_LIBRARY_PATH", (libs + (old ? ":" + std::string(old) : "")).c_str(), 1);
    }
    void TearDown() override {
        // A tool is a process of its own and outlives a test that stopped at a failed assertion,
        // so both are ended by name before the installation is taken down.
        for (const char* name : {devices::kQuorlanExe, devices::kRuvoroExe}) zyv::EndProcessesByName(name);
        SetInstallPath("");
        CoreTest::TearDown();
    }
    void Install(const char* program) {
        fs::copy_file(TestsDir() + "/zyvtest-partner", install_ + program, fs::copy_options::overwrite_existing);
    }
    // Reads the log anew on each call, so a caller can poll it. A log not written yet gives an
    // empty list. ZYV_ROOT must be set, since its value goes straight into a string.
    std::vector<std::string> Log(const std::string& role) {
        std::ifstream f(std::string(std::getenv("ZYV_ROOT")) + "/partner-" + role + ".log");
        std::vector<std::string> lines;
        for (std::string l; std::getline(f, l);) lines.push_back(l);
        return lines;
    }
    bool Logged(const std::string& role, const std::string& prefix) {
        for (const std::string& l : Log(role))
            if (l.rfind(prefix, 0) == 0) return true;
        return false;
    }
    // Messages are pumped between the looks at the log because the dialog lives on this thread and
    // has to go on working while the tool starts.
    bool WaitLogged(const std::string& role, const std::string& prefix) {
        return zyvtest::PumpMessagesUntil([&] { return Logged(role, prefix); }, 1200);
    }
    // Sends the list's click notification straight to the dialog instead of moving a mouse. The
    // hit record may live on the stack because SendMessage returns only after the dialog has
    // handled it.
    static void Click(CDialog& d, int row) {
        CQuickList::CListHitInfo hit{row, 0};
        d.SendMessage(WM_QUICKLIST_CLICK, IDC_DM_DEVICES, reinterpret_cast<LPARAM>(&hit));
    }
    std::string install_;
};

TEST_F(SetupLaunch, QuorlanGetsThreeValuesAndThePipedPasswordAndRuvoroTheRecordWithoutIt) {
    AddModel(kRecorder, "[W] NVR", 16);
    AddModel(kRuvoroModel, "[R] DVR", 4);
    tagDeviceInfo nvr = Device(kRecorder, "admin", "10.9.8.7", 9000);
    tagDeviceInfo dvr = Device(kRuvoroModel, "admin");
    for (tagDeviceInfo* d : {&nvr, &dvr}) {
        std::snprintf(d->Name, 256, "%s", d == &nvr ? "NVR" : "DVR");
        d->FirmwareID = Firmware();
        ASSERT_EQ(devices::InsertDevice(Db(), *d, 1, -1, "Камера", true), devices::StoreResult::Stored);
    }
    Install("Kessimor/Quorlan.exe");
    Install("Kessimor/RuvoroDeviceSetup.exe");
    // A window of the tool's title that belongs to another program gets nothing.
    HWND decoy = CreateWindowEx(0, "Static", devices::kRuvoroTitle, WS_OVERLAPPED, 0, 0, 10, 10, HWND{}, nullptr,
                                nullptr, nullptr);
    ASSERT_TRUE(decoy);
    {
        zyvtest::ModalScript steps;
        // The script runs while DoModal below is active, and its closing IDOK is what lets DoModal
        // return.
        steps.On(IDD_DVR_SETUP, [&](CDialog& d) {
            auto& dlg = static_cast<CDialogDVRSetup&>(d);
            ASSERT_EQ(dlg.Devices().size(), 2u);
            EXPECT_FALSE(dlg.GetDlgItem(IDC_DS_SETUP)->IsWindowEnabled());
            Click(dlg, 0);
            EXPECT_TRUE(dlg.GetDlgItem(IDC_DS_SETUP)->IsWindowEnabled());
            dlg.SendMessage(WM_COMMAND, IDC_DS_SETUP, 0);
            // The tool starts and reads its pipe in its own time, so this log is waited for. The
            // Ruvoro line below is read at once: the test counts on the button's command returning
            // after the record was delivered.
            ASSERT_TRUE(WaitLogged("quorlan", "secret "));
            Click(dlg, 1);
            dlg.SendMessage(WM_COMMAND, IDC_DS_SETUP, 0);
            EXPECT_TRUE(Logged("devicesetup", "copydata 32907 5680 0 password=clear user=admin"));
            EXPECT_TRUE(::FindWindow(nullptr, devices::kQuorlanTitle));
            dlg.SendMessage(WM_COMMAND, IDOK, 0);
        });
        CDialogDVRSetup dlg;
        dlg.DoModal();
    }
    EXPECT_TRUE(Logged("quorlan", "start 10.9.8.7 9000 admin show="));
    EXPECT_TRUE(Logged("quorlan", "secret pa ss'1")) << "the password, blank and all, through the pipe";
    // Closing the dialog closed the setup windows it knows, the decoy among
    // them; none is left.
    EXPECT_TRUE(zyvtest::PumpMessagesUntil([] { return !::FindWindow(nullptr, devices::kQuorlanTitle); }, 1200));
    EXPECT_FALSE(::FindWindow(nullptr, devices::kRuvoroTitle));
    EXPECT_FALSE(::IsWindow(decoy));
}

TEST_F(SetupLaunch, ATulverinDeviceWithoutItsToolSaysSoAndAWebPageGoesToTheOpener) {
    AddModel(1 << 15, "[T] DVR", 4);
    AddModel(kWebModel, "[C] Cam", 1);
    tagDeviceInfo tul = Device(1 << 15, "u");
    std::strcpy(tul.Name, "T");
    tagDeviceInfo cam = Device(kWebModel, "u", "cam.example.org", 8080);
    std::strcpy(cam.Name, "C");
    tagDeviceInfo bad = Device(kWebModel, "u", "x;reboot", 8080);
    std::strcpy(bad.Name, "B");
    for (tagDeviceInfo* d : {&tul, &cam, &bad}) {
        d->FirmwareID = Firmware();
        ASSERT_EQ(devices::InsertDevice(Db(), *d, 1, -1, "Камера", true), devices::StoreResult::Stored);
    }
    // The devices were stored straight in the database, so the application's cache is dropped and
    // loaded again to include them.
    coretest::App().FreeDeviceCache();
    ASSERT_TRUE(coretest::App().LoadDeviceCache());
    {
        zyvtest::ModalScript steps;
        steps.On(IDD_DVR_SETUP, [&](CDialog& d) {
            Click(static_cast<CDialog&>(d), 0);
            // The box opens inside the SendMessage that follows, so the answer has to be in place
            // before it.
            boxes_->Expect("Tulverin Program не найдена.", IDOK);
            d.SendMessage(WM_COMMAND, IDC_DS_SETUP, 0);
            d.SendMessage(WM_COMMAND, IDOK, 0);
        });
        CDialogDVRSetup dlg;
        dlg.DoModal();
    }
    // The opener records what it is handed.
    const std::string opener = install_ + "opener.sh", record = install_ + "opened.txt";
    // The script writes one line per argument, so an address split at a blank would show as a cut
    // first line. The temporary stream closes at the end of the statement, so the script is whole
    // before it is made executable and run.
    std::ofstream(opener) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << record << "'\n";
    fs::permissions(opener, fs::perms::owner_all);
    setenv("ZYV_SHELL_OPENER", opener.c_str(), 1);
    {
        zyvtest::ModalScript steps;
        steps.On(IDD_HOMEPAGE, [&](CDialog& d) {
            auto& dlg = static_cast<CDialogHomepage&>(d);
            ASSERT_EQ(dlg.Devices().size(), 3u);
            // The refused device comes first: LastUrl must still be empty after it, which could
            // not be seen once the good address had been opened.
            Click(dlg, 2);
            boxes_->Expect("Адрес устройства не годится для веб-страницы: x;reboot", IDOK);
            dlg.SendMessage(WM_COMMAND, IDC_HP_WEBPAGE, 0);
            EXPECT_TRUE(dlg.LastUrl().empty());
            Click(dlg, 1);
            dlg.SendMessage(WM_COMMAND, IDC_HP_WEBPAGE, 0);
            EXPECT_EQ(dlg.LastUrl(), "http://cam.example.org:8080");
            dlg.SendMessage(WM_COMMAND, IDOK, 0);
        });
        CDialogHomepage dlg;
        dlg.DoModal();
    }
    // The shell creates the file through its redirection before the loop prints into it, so
    // existence alone is not enough and the size is checked too.
    EXPECT_TRUE(zyvtest::PumpMessagesUntil([&] { return fs::exists(record) && fs::file_size(record) > 0; }, 1200));
    std::ifstream in(record);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "http://cam.example.org:8080");
    unsetenv("ZYV_SHELL_OPENER");
}

}  // namespace
