// The program as Talvora's remote-setup launcher starts it, and the local
// login that the frame's commands run while the sheet is up.
#include <quorlan/MainFrame.h>
#include <quorlan/Windows.h>
#include <quorlan/resource.h>

#include <nvrsim/Wire.h>
#include <zyvtest/BuildFolder.h>
#include <zyvtest/PipedChild.h>

#include <win/process.h>

#include <cstdio>
#include <cstdlib>

#include "NvrFixture.h"

namespace {

// The program runs here as a process of its own, so the test judges it by the simulator's counters
// and by whether the process ends. The password is missing from the arguments: it goes only
// through the start structure's secret.
TEST_F(QuorlanNvr, LauncherHandsThePasswordThroughThePipe) {
    StartSim();
    const std::string password = "4321";
    zyv::ProcessStart start;
    start.path = zyvtest::BuiltFile("Quorlan");
    start.args = {"127.0.0.1", std::to_string(sim_->ControlPort()), "admin"};
    // A pointer, not a copy: the string must stay alive for each start that uses this structure or
    // a copy of it.
    start.secret = &password;
    HANDLE first = zyv::StartProcess(start);
    ASSERT_NE(first, nullptr);
    // Waiting for the login also settles which copy came first before the second one is started.
    EXPECT_TRUE(sim_->WaitFor([](const nvrsim::NvrSimStats& s) {
        auto it = s.requests.find(nvrsim::cmd::kSetupDbInfo);
        return s.logins == 1 && it != s.requests.end() && it->second == 1;
    })) << "logged in with the piped password and asked for the database port";
    // A second copy ends at once, without a window.
    zyv::ProcessStart again = start;
    HANDLE second = zyv::StartProcess(again);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(WaitForSingleObject(second, 30000), WAIT_OBJECT_0);
    CloseHandle(second);
    // Still one login after the second copy has ended, so it left without reaching the recorder.
    EXPECT_EQ(sim_->Stats().logins, 1u);
    // The first copy must be gone before the empty start below, which would otherwise end merely
    // for being a second copy. Termination is only requested here, hence the wait on the handle.
    TerminateProcess(first, 0);
    WaitForSingleObject(first, 30000);
    CloseHandle(first);

    // An empty command line ends silently.
    zyv::ProcessStart empty;
    empty.path = zyvtest::BuiltFile("Quorlan");
    HANDLE h = zyv::StartProcess(empty);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(WaitForSingleObject(h, 30000), WAIT_OBJECT_0);
    CloseHandle(h);
}

TEST_F(QuorlanNvr, SimulatedNvrProgramMakesItsCatalogsAndReportsTheirPort) {
    // The recorder program makes role and catalogs anew on the server, with a
    // password of its own, and seeds a model of 4 channels.
    const std::string password = "Program'Secret-9";
    // Loaded first so that storing changes the password alone and keeps the other settings.
    clientdb::DatabaseSettings settings = clientdb::LoadDatabaseSettings();
    settings.nvrPassword = password;
    ASSERT_TRUE(clientdb::StoreDatabaseSettings(settings));
    // The child takes its environment over when it starts, so these are set before it is made and
    // removed right after, out of reach of later children.
    setenv("NVRSIM_PASSWORD", "4321", 1);
    setenv("NVRSIM_CATALOG_SERVER", zyvtest::PostgresServer().c_str(), 1);
    setenv("NVRSIM_CATALOG_PASSWORD", password.c_str(), 1);
    const std::string exe = zyvtest::BuiltFile("nvrsim");
    zyvtest::PipedChild nvr(exe, {"--channels", "4", "--port", "0", "--discovery-port", "0"});
    for (const char* name : {"NVRSIM_PASSWORD", "NVRSIM_CATALOG_SERVER", "NVRSIM_CATALOG_PASSWORD"}) unsetenv(name);
    ASSERT_TRUE(nvr.IsRunning());
    const std::string first = nvr.ReadLine();
    unsigned control = 0;
    // The result is 1 only when the fixed text matches and a number follows: "nvrsim listening
    // control=5012" gives 1 and sets control to 5012.
    const bool listening = std::sscanf(first.c_str(), "nvrsim listening control=%u", &control) == 1;
    // A plain condition instead of an assertion, so that a bad first line still reaches the
    // closing and waiting below; the assertion follows once the child has ended.
    if (listening) {
        zyv::MessageBoxScript boxes;
        EXPECT_TRUE(RunProgram("127.0.0.1 " + std::to_string(control) + " admin 4321"));
        EXPECT_TRUE(boxes.Done()) << (boxes.Failures().empty() ? "" : boxes.Failures()[0]);
        EXPECT_TRUE(sheetSeen_) << "logged in, learnt the port and opened both catalogs";
        EXPECT_EQ(_NVRInfo.NumberOfCameras, 4) << "the program's own seed rows";
        EXPECT_EQ(zyvtest::QueryLong(
                      nvrcatalog::CatalogConnect("127.0.0.1", cfg_.setupDbPort, nvrcatalog::kNvrFileInfo, password),
                      "SELECT COUNT(*) FROM DeviceRecord"),
                  0)
            << "the file catalog is there for the role";
    }
    nvr.CloseInput();  // its input ends: the program ends
    const int exitCode = nvr.Wait();
    ASSERT_TRUE(listening) << first;
    EXPECT_EQ(exitCode, 0);
}

// Filled by the dialog hook and checked after the program has ended. The flag starts as true, the
// opposite of what is expected, so a hook that never ran fails the test.
struct LoginSeen {
    std::string selected;
    bool enabled = true;
    std::string emptiedAfterWrong;
};

TEST_F(QuorlanNvr, LocalLoginDialogFromTheFrameCommand) {
    StartSim();
    // Static because the hook is a lambda without captures, which can't reach ordinary locals; it
    // is cleared below since its contents outlive a run.
    static LoginSeen seen;
    seen = {};
    zyv::MessageBoxScript boxes;
    boxes.Expect("Invalid Password. Please try again.", IDOK);
    bool shown = false;
    ASSERT_TRUE(RunProgram(Line(), [&](CPropertySheet*) {
        void* prevContext = nullptr;
        zyv::ModalDialogHook prev = zyv::SetModalDialogHook(
            [](void*, HWND h, UINT id) {
                // Other dialogs may come through the hook too and are left alone.
                if (id != IDD_LOGIN) return;
                char text[256] = {};
                ::GetDlgItemText(h, IDC_LOGIN_USER, text, sizeof text);
                seen.selected = text;
                seen.enabled = ::IsWindowEnabled(::GetDlgItem(h, IDC_LOGIN_USER));
                ::SetDlgItemText(h, IDC_LOGIN_PASSWORD, "wrong");
                ::SendMessage(h, WM_COMMAND, IDOK, 0);
                ::GetDlgItemText(h, IDC_LOGIN_PASSWORD, text, sizeof text);
                // The sent OK has been handled in full by now, so this is the field as the refusal
                // left it. The next OK is posted instead and waits in the queue until the hook has
                // returned.
                seen.emptiedAfterWrong = text;
                ::SetDlgItemText(h, IDC_LOGIN_PASSWORD, "Adm'in1");
                ::PostMessage(h, WM_COMMAND, IDOK, 0);
            },
            nullptr, &prevContext);
        theMainFrame->SendMessage(WM_COMMAND, ID_LOGIN_SHOW, 0);
        zyv::SetModalDialogHook(prev, prevContext);
        // The style is accepted as well, because IsWindowVisible also depends on the parent
        // windows being visible.
        shown = theMainFrame->IsWindowVisible() || (theMainFrame->GetStyle() & WS_VISIBLE);
    }));
    EXPECT_TRUE(boxes.Done()) << (boxes.Failures().empty() ? "" : boxes.Failures()[0]);
    EXPECT_EQ(seen.selected, "Administrator") << "no last user: Administrator";
    EXPECT_FALSE(seen.enabled) << "the frame disables the user list";
    EXPECT_EQ(seen.emptiedAfterWrong, "") << "the password field is emptied after a wrong one";
    EXPECT_TRUE(shown) << "the frame shows after the login";
    EXPECT_STREQ(_LoginUserInfo.Name, "Administrator");
    EXPECT_EQ(ReadLastLoginUser().userId, 1) << "the profile holds the last user";
}

}  // namespace
