/*
 * Tests the text helpers directly, the library loading and the dialog against scripted library
 * variants, and the built program as a process of its own. A RecordWindow plays the window that
 * receives the records. Messages sent from another thread or process reach it only while the test
 * thread pumps messages, so the tests wait in PumpMessagesUntil. The notify window and the loaded
 * library are process-wide, so a test that sets them also puts them back.
 */
#include <pelandro/Pelandro.h>

#include <zyvtest/MessageWindow.h>
#include <zyvtest/Pump.h>
#include <zyvtest/TempRoot.h>

#include <mfc/app.h>
#include <win/message.h>
#include <win/module.h>
#include <win/process.h>
#include <win/sync.h>
#include <win/window.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using namespace pelandro;

namespace {

// Records the camera records it receives; anything else sent as a record is noted.
class RecordWindow {
public:
    RecordWindow()
        : window_([this](UINT msg, WPARAM, LPARAM l, LRESULT* r) {
              // False leaves other messages unhandled here.
              if (msg != WM_COPYDATA) return false;
              const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(l);
              if (cds->dwData != CD_CAMERADISCOVERED || cds->cbData != sizeof(tagDiscoveredCameraInfo)) {
                  bad.push_back(std::to_string(cds->dwData));
                  *r = FALSE;
                  return true;
              }
              tagDiscoveredCameraInfo info;
              // The sender's data is valid only during the message, so it is copied.
              std::memcpy(&info, cds->lpData, sizeof info);
              records.push_back(info);
              *r = TRUE;
              return true;
          }) {}
    HWND hwnd() const { return window_.hwnd(); }
    std::vector<tagDiscoveredCameraInfo> records;
    std::vector<std::string> bad;

private:
    // Declared last so that it is created after the vectors its handler fills and destroyed before
    // them.
    zyvtest::MessageWindow window_;
};

// For "full" this gives the folder sncatdcv-full under ZYV_TEST_DIR, which must be set.
std::string FakeFolder(const char* variant) {
    return std::string(std::getenv("ZYV_TEST_DIR")) + "/sncatdcv-" + variant + "/";
}

// These must match the exported test controls by hand, as a looked-up address carries no type.
typedef bool (*FakeReport)(const BYTE*, const char*, const BYTE*, int);
typedef const char* (*FakeLog)();

}  // namespace

TEST(PelandroTexts, AddressesMacsAndTheCommandLine) {
    const BYTE ip[4] = {10, 0, 0, 5};
    const BYTE mac[6] = {0x00, 0x1D, 0x0A, 0x0F, 0x3C, 0xB4};
    EXPECT_EQ(FormatIpAddress(ip), "10.0.0.5");
    EXPECT_EQ(FormatMacAddress(mac), "00-1d-0a-0f-3c-b4");
    const struct {
        const char* text;
        bool ok;
        BYTE ip[4];
    } cases[] = {
        {"0.0.0.0", true, {0, 0, 0, 0}},
        {"192.168.1.255", true, {192, 168, 1, 255}},
        {"1.2.3", false, {}},
        {"1.2.3.4.5", false, {}},
        {"1.2.3.256", false, {}},
        {"1.2.x.4", false, {}},
        {"1..3.4", false, {}},
        {"-1.2.3.4", false, {}},
    };
    for (const auto& c : cases) {
        // The nines show whether a failed parse wrote anything.
        BYTE out[4] = {9, 9, 9, 9};
        ASSERT_EQ(ParseIpAddress(c.text, out), c.ok) << c.text;
        if (c.ok) EXPECT_EQ(std::memcmp(out, c.ip, 4), 0) << c.text;
        else EXPECT_EQ(out[0], 9) << "unchanged on failure: " << c.text;
    }
    EXPECT_EQ(HwndToValue(ParseCommandLine("4326 77")), 4326u);
    EXPECT_FALSE(ParseCommandLine("window"));
    EXPECT_FALSE(ParseCommandLine(""));
}

TEST(PelandroTexts, RecordsKeepEachTextInItsField) {
    SNC::ATD::DeviceProfile p{};
    const BYTE ip[4] = {10, 0, 0, 5};
    const BYTE mac[6] = {0x00, 0x1D, 0x0A, 0x0F, 0x3C, 0xB4};
    std::memcpy(p.IPAddress, ip, 4);
    std::memcpy(p.MACAddress, mac, 6);
    auto r = BuildCameraRecord(p);
    EXPECT_STREQ(r.IPAddress, "10.0.0.5");
    EXPECT_STREQ(r.MACAddress, "00-1d-0a-0f-3c-b4");
    for (char c : r.ModelName) ASSERT_EQ(c, 0) << "an empty model name leaves the field zero";
    // Longer than the field: 255 characters and the terminator remain, and the MAC check below
    // shows that nothing spilled over.
    p.ModelName = std::string(300, 'x');
    r = BuildCameraRecord(p);
    EXPECT_EQ(std::string(r.ModelName), std::string(255, 'x'));
    EXPECT_EQ(r.ModelName[255], 0);
    EXPECT_STREQ(r.MACAddress, "00-1d-0a-0f-3c-b4");
    // The address has 8 characters and its terminator at index 8, so index 9 is the first byte
    // after the text.
    EXPECT_EQ(r.IPAddress[9], 0) << "the rest of a field is zero";
}

TEST(PelandroLibrary, AllElevenFunctionsOrNone) {
    // This variant lacks sncdRebootDevice, the last name resolved, so the load fails with ten
    // slots already filled.
    EXPECT_FALSE(LoadDiscoveryLibrary(FakeFolder("noreboot")));
    EXPECT_FALSE(DiscoveryLibraryLoaded());
    EXPECT_FALSE(GetModuleHandle((FakeFolder("noreboot") + kDiscoveryLibraryFile).c_str()))
        << "a library lacking a function is unloaded again";
    EXPECT_FALSE(LoadDiscoveryLibrary("/nonexistent/"));
    // The full library needs one of its folder: found only with that folder searched first.
    EXPECT_FALSE(LoadLibraryA((FakeFolder("full") + kDiscoveryLibraryFile).c_str()));
    ASSERT_TRUE(LoadDiscoveryLibrary(FakeFolder("full")));
    EXPECT_TRUE(DiscoveryLibraryLoaded());
    UnloadDiscoveryLibrary();
    EXPECT_FALSE(DiscoveryLibraryLoaded());
}

TEST(PelandroDialog, ReportsNewCamerasFromTheLibrarysThreadUntilItsDialogEnds) {
    ASSERT_TRUE(AfxWinInit());
    RecordWindow window;
    SetNotifyWindow(window.hwnd());
    auto* dlg = new CPelandroDlg;
    dlg->m_strLibraryFolder = FakeFolder("full");
    ASSERT_TRUE(dlg->Create(CPelandroDlg::IDD));
    const HMODULE lib = GetModuleHandle((FakeFolder("full") + kDiscoveryLibraryFile).c_str());
    ASSERT_TRUE(lib);
    auto report = zyv::GetProc<FakeReport>(lib, "fakeReport");
    auto log = zyv::GetProc<FakeLog>(lib, "fakeLog");
    EXPECT_STREQ(log(), "start 0.0.0.0 ctx;");

    const BYTE ip[4] = {10, 0, 0, 5};
    const BYTE mac[6] = {0x00, 0x1D, 0x0A, 0x0F, 0x3C, 0xB4};
    bool sent = false;
    // Each report waits for its notification, which waits in SendMessage for this thread to pump.
    // Called from here directly, it would block forever.
    std::thread t([&] {
        sent = report(ip, "SNC-CH140", mac, 1) && report(ip, "SNC-CH140", mac, 1) && report(ip, "other", mac, 2);
    });
    ASSERT_TRUE(zyvtest::PumpMessagesUntil([&] { return window.records.size() >= 2; }, 1200));
    // The third report ends before the join returns, so the count below would show a record sent
    // by it.
    t.join();
    EXPECT_TRUE(sent);
    ASSERT_EQ(window.records.size(), 2u)
        << "a device reported again is sent again; the second notification sends nothing";
    EXPECT_STREQ(window.records[0].IPAddress, "10.0.0.5");
    EXPECT_STREQ(window.records[0].ModelName, "SNC-CH140");
    EXPECT_STREQ(window.records[0].MACAddress, "00-1d-0a-0f-3c-b4");
    EXPECT_TRUE(window.bad.empty());

    // OnDestroy stops the search and unloads the library, so report and log must not be called
    // after this.
    dlg->DestroyWindow();
    delete dlg;
    EXPECT_FALSE(GetModuleHandle((FakeFolder("full") + kDiscoveryLibraryFile).c_str()))
        << "the search stopped, then the library was released";
    EXPECT_FALSE(DiscoveryLibraryLoaded());
    // The window is local to this test, while the stored handle would outlive it.
    SetNotifyWindow(HWND{});
}

TEST(PelandroProgram, WithoutItsLibraryItStaysHiddenAndIdleUntilEnded) {
    static zyvtest::TempRoot root;
    RecordWindow window;
    zyv::ProcessStart s;
    s.path = std::string(std::getenv("ZYV_BIN_DIR")) + "/Pelandro";
    // The second argument must be ignored; only the first names the window.
    s.args = {std::to_string(HwndToValue(window.hwnd())), "77"};
    s.showWindow = SW_HIDE;
    DWORD pid = 0;
    HANDLE h = zyv::StartProcess(s, &pid);
    ASSERT_TRUE(h);
    // Its dialog appears (hidden), and the process keeps running.
    const bool up = zyvtest::PumpMessagesUntil([&] { return FindWindow(nullptr, "Pelandro") != HWND{}; }, 1200);
    EXPECT_TRUE(up);
    // A zero timeout only asks whether the process is still running.
    EXPECT_EQ(WaitForSingleObject(h, 0), (DWORD)WAIT_TIMEOUT);
    TerminateProcess(h, 0);
    // The process must be gone before the last check, so that no record can follow it.
    WaitForSingleObject(h, 30000);
    CloseHandle(h);
    EXPECT_TRUE(window.records.empty());
}
