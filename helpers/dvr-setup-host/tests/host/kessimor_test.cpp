/*
 * Checks the dialog against fake setup libraries, and the built program without one. The fixture
 * keeps the full fake loaded and uses its extra exports to set what it returns and does, and to
 * read back the calls it received. Run opens the dialog on a chosen folder and waits for the
 * closing message, which the fixture's window collects in closed_. A test that runs several cases
 * has to clear closed_ and call Script before each Run.
 */
#include <kessimor/Kessimor.h>

#include <zyvtest/MessageWindow.h>
#include <zyvtest/Pump.h>
#include <zyvtest/TempRoot.h>

#include <mfc/app.h>
#include <mfc/msgbox.h>
#include <win/message.h>
#include <win/module.h>
#include <win/process.h>
#include <win/sync.h>
#include <win/window.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace kessimor;

namespace {

// Ends with a separator, as callers append a file name directly. ZYV_TEST_DIR must be set, since a
// null from getenv cannot become a string.
std::string FakeFolder(const char* variant) {
    return std::string(std::getenv("ZYV_TEST_DIR")) + "/setupdll-" + variant + "/";
}

typedef void (*FakeScript)(int, int, UINT, bool);
typedef const char* (*FakeLog)();
typedef void (*FakeRelease)();

class KessimorTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(AfxWinInit());
        // Keeps both parameters of each closing message, so tests can check the number posted and
        // that it came once.
        window_ = std::make_unique<zyvtest::MessageWindow>([this](UINT msg, WPARAM w, LPARAM l, LRESULT*) {
            if (msg != WM_SETUPHELPERCLOSED) return false;
            closed_.push_back({w, l});
            return true;
        });
        notify_ = window_->hwnd();
        // Held loaded across the dialog's own load and release, so its script stays.
        lib_ = LoadLibraryA((FakeFolder("full") + kSetupLibraryFile).c_str());
        ASSERT_TRUE(lib_);
    }
    void TearDown() override {
        // Has to come before FreeLibrary, as the function lives in that library.
        zyv::GetProc<FakeRelease>(lib_, "fakeRelease")();
        FreeLibrary(lib_);
        window_.reset();
    }
    // DoModal blocks and the test itself clicks nothing, so the button to press, or the close
    // command, is handed to the fake beforehand, along with the results of its two functions.
    void Script(int create, int destroy, UINT command, bool close = false) {
        zyv::GetProc<FakeScript>(lib_, "fakeScript")(create, destroy, command, close);
    }
    std::string Log() { return zyv::GetProc<FakeLog>(lib_, "fakeLog")(); }
    // Runs the dialog as the program does; returns its result once the
    // closing message has arrived.
    INT_PTR Run(const std::string& folder, int value = 7) {
        CKessimorDlg dlg(value, notify_);
        // Only the folder matters: GetModulePath cuts the name off after the last separator and
        // puts the library's name there.
        dlg.m_strExecutable = folder + "Kessimor";
        const INT_PTR r = dlg.DoModal();
        // The message is posted, not sent, so it can still be queued when DoModal returns and
        // needs pumping. An entry left in closed_ would end this wait at once.
        EXPECT_TRUE(zyvtest::PumpMessagesUntil([&] { return !closed_.empty(); }, 1200));
        return r;
    }
    std::unique_ptr<zyvtest::MessageWindow> window_;
    HWND notify_{};
    HMODULE lib_ = nullptr;
    std::vector<std::pair<WPARAM, LPARAM>> closed_;
};

}  // namespace

TEST(KessimorCommandLine, ReadsTheSetupValueAndTheWindow) {
    auto c = ParseCommandLine("7 1234");
    EXPECT_EQ(c.nSetupValue, 7);
    EXPECT_EQ(HwndToValue(c.hNotify), 1234u);
    c = ParseCommandLine("7");
    EXPECT_EQ(c.nSetupValue, 7);
    EXPECT_FALSE(c.hNotify);
    c = ParseCommandLine("x 5");
    EXPECT_EQ(c.nSetupValue, 0);
    EXPECT_FALSE(c.hNotify);
    c = ParseCommandLine("-3 9");
    EXPECT_EQ(c.nSetupValue, -3);

    std::string folder, library;
    EXPECT_TRUE(GetModulePath("/opt/x/Kessimor", &folder, &library));
    EXPECT_EQ(folder, "/opt/x/");
    EXPECT_EQ(library, "/opt/x/SetupDLL.dll");
    // The folder has 1 + 250 + 1 = 252 characters, and the library's 12 make 264. The executable's
    // own path, at 260, is over the limit too.
    EXPECT_FALSE(GetModulePath("/" + std::string(250, 'p') + "/Kessimor", &folder, &library))
        << "the library's path would not fit its 255 characters";
}

TEST_F(KessimorTest, TheButtonsAndTheCloseCommandEndAsTheLibraryAndTheUserSay) {
    // The -5 shows that a negative result arrives unchanged. The 42s show that a result is dropped
    // when the user cancels, even where the library was asked to destroy its window.
    const struct {
        const char* name;
        UINT command;
        bool close;
        int confirm;  // 0: no confirmation box
        int destroyResult;
        INT_PTR result;
        LPARAM posted;
        bool destroyed;
    } cases[] = {
        {"OK, confirmed", IDC_BUTTON_OK, false, IDOK, -5, IDOK, -5, true},
        {"OK, confirmed, 0", IDC_BUTTON_OK, false, IDOK, 0, IDOK, 0, true},
        {"OK, then Cancel", IDC_BUTTON_OK, false, IDCANCEL, 42, IDCANCEL, 0, true},
        {"Cancel", IDC_BUTTON_CANCEL, false, 0, 42, IDCANCEL, 0, true},
        {"close command", 0, true, 0, 42, IDCANCEL, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        closed_.clear();
        Script(1, c.destroyResult, c.command, c.close);
        zyv::MessageBoxScript boxes;
        if (c.confirm) boxes.Expect("Are you sure to proceed?", c.confirm);
        EXPECT_EQ(Run(FakeFolder("full")), c.result);
        EXPECT_TRUE(boxes.Failures().empty()) << (boxes.Failures().empty() ? "" : boxes.Failures()[0]);
        ASSERT_EQ(closed_.size(), 1u);
        EXPECT_EQ(closed_[0].first, 1u);
        EXPECT_EQ(closed_[0].second, c.posted);
        // Compared whole, so an extra or repeated call fails as well. The close command must leave
        // no "destroy;", unlike the Cancel button.
        EXPECT_EQ(Log(), "create 704x480 7 " + FakeFolder("full") + ";" + (c.destroyed ? "destroy;" : ""));
    }
}

TEST_F(KessimorTest, AFailedSetupWindowLeavesTheButtonsWorking) {
    // Create answers 0, yet Cancel must still reach the destroy function; its 3 is not used.
    Script(0, 3, IDC_BUTTON_CANCEL);
    zyv::MessageBoxScript boxes;
    boxes.Expect("Setup Window Error", IDOK);
    EXPECT_EQ(Run(FakeFolder("full")), IDCANCEL);
    EXPECT_TRUE(boxes.Failures().empty());
    EXPECT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_NE(Log().find("destroy;"), std::string::npos);
}

TEST_F(KessimorTest, AMissingOrIncompleteLibraryEndsAtOnceWithZero) {
    // In order: the second function is missing, the file is missing, and a folder of over 300
    // characters makes GetModulePath refuse the path before any load.
    const struct {
        std::string folder;
        const char* box;
    } cases[] = {
        {FakeFolder("nodestroy"), "GetProcAddress DestroySetupWindow error"},
        {"/nonexistent/", "LoadLibray error"},
        {FakeFolder("full") + std::string(300, 'x') + "/", "LoadLibray error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.box);
        closed_.clear();
        // Set to press OK and return 5, so a call into the full library by mistake would show in
        // the log or as a posted number other than 0.
        Script(1, 5, IDC_BUTTON_OK);
        zyv::MessageBoxScript boxes;
        boxes.Expect(c.box, IDOK);
        EXPECT_EQ(Run(c.folder), IDCANCEL);
        EXPECT_TRUE(boxes.Failures().empty()) << (boxes.Failures().empty() ? "" : boxes.Failures()[0]);
        ASSERT_EQ(closed_.size(), 1u);
        EXPECT_EQ(closed_[0].second, 0);
        EXPECT_EQ(Log(), "") << "the full library is not asked for anything";
    }
}

TEST(KessimorProgram, AsShippedWithoutItsLibraryItEndsAtOnceAndReportsZero) {
    static zyvtest::TempRoot root;
    std::vector<std::pair<WPARAM, LPARAM>> closed;
    zyvtest::MessageWindow window([&](UINT msg, WPARAM w, LPARAM l, LRESULT*) {
        if (msg != WM_SETUPHELPERCLOSED) return false;
        closed.push_back({w, l});
        return true;
    });
    // Its "LoadLibray error" box is answered as the console would.
    setenv("ZYV_MESSAGEBOXES", "console", 1);
    // The variable set above has to be in place before the start for the child to inherit it, and
    // is removed right after so that later tests do not see it.
    zyv::ProcessStart s;
    s.path = std::string(std::getenv("ZYV_BIN_DIR")) + "/Kessimor";
    s.args = {"7", std::to_string(HwndToValue(window.hwnd()))};
    HANDLE h = zyv::StartProcess(s);
    unsetenv("ZYV_MESSAGEBOXES");
    ASSERT_TRUE(h);
    // Polls with a zero timeout so that this thread keeps handling its window's messages while the
    // child runs.
    const bool ended = zyvtest::PumpMessagesUntil([&] { return WaitForSingleObject(h, 0) == WAIT_OBJECT_0; }, 1200);
    // A hung child is ended first, so that the wait below can finish and the handle is closed
    // before the assertion may leave the test.
    if (!ended) TerminateProcess(h, 1);
    WaitForSingleObject(h, 30000);
    CloseHandle(h);
    ASSERT_TRUE(ended);
    // A posted message may still be on its way when the process has ended.
    zyvtest::PumpMessagesUntil([&] { return !closed.empty(); }, 400);
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_EQ(closed[0].first, 1u);
    EXPECT_EQ(closed[0].second, 0);
}
