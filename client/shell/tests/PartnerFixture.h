// Shared set-up of the frame's tests with partner programs: a fresh root, the
// toolkit, the main frame created offscreen, the partner program copied into
// the install folder under the names of the programs the frame starts, and
// the bounded pump.
#pragma once

#include <gtest/gtest.h>

#include <clientdb/connect.h>
#include <clientdb/schema.h>
#include <clientdb/recordsets.h>
#include <devices/DialogDeviceManager.h>
#include <shell/MainFrame.h>
#include <shell/Talvora.h>
#include <shell/Programs.h>
#include <shell/UserCache.h>
#include <zyvtest/Pump.h>
#include <zyvtest/TempRoot.h>

#include <mfc/afxwin.h>
#include <win/process.h>
#include <win/roots.h>
#include <win/window.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace shelltest {

inline std::string TestsDir() {
    std::error_code ec;
    auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return self.parent_path().string();
}

// The test support's pump until done() or about rounds x 50 ms.
template <class F>
bool PumpUntil(F&& done, int rounds = 600) {  // a ceiling of 30 s for a loaded machine
    return zyvtest::PumpMessagesUntil(done, rounds * 2);
}

inline std::vector<std::string> ReadLines(const std::string& path) {
    std::ifstream f(path);
    std::vector<std::string> lines;
    for (std::string l; std::getline(f, l);) lines.push_back(l);
    return lines;
}

class FrameFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // One root for the whole run: the process's message channel lives in
        // the root it first used.
        static zyvtest::TempRoot root;  // removed at the program's end
        root_ = root.path();
        ASSERT_TRUE(AfxWinInit());
        install_ = zyv::InstallRoot() + "/";
        // The partner copies find the build's libraries from the install folder.
        const std::string libs = TestsDir() + "/../bin";
        const char* old = std::getenv("LD_LIBRARY_PATH");
        if (!old || std::string(old).find(libs) == std::string::npos)
            setenv("LD_LIBRARY_PATH", (libs + (old ? ":" + std::string(old) : "")).c_str(), 1);
        std::filesystem::create_directories(install_);
        frame = new CMainFrame;
        ASSERT_TRUE(frame->Create(nullptr, "Talvora"));
        frame->m_strInstallFolder = install_.c_str();
        _UserInfo.UserID = 5;
        _UserInfo.UserGroupID = 2;
        _bProgramLocked = 0;
    }
    void TearDown() override {
        // The frame's teardown starts a missing instant player: none is left
        // to start, and whatever still runs is ended after it.
        std::error_code ec;
        std::filesystem::remove_all(install_, ec);
        if (frame) {
            frame->m_pDialogDeviceManager = nullptr;
            frame->DestroyWindow();  // deletes the frame
        }
        manager.reset();
        if (app_) {
            if (app_->m_dbSetup.IsOpen()) app_->m_dbSetup.Close();
            app_.reset();
        }
        for (const char* name : {PLAYER_EXE, SITEMAP_EXE, INSTANT_PLAYER_EXE, UPNP_HELPER_EXE, CAMERA_HELPER_EXE})
            zyv::EndProcessesByName(name);
        for (HANDLE h : started_) {
            TerminateProcess(h, 0);
            WaitForSingleObject(h, 30000);
            CloseHandle(h);
        }
        _bProgramLocked = 0;
        for (const auto& e : std::filesystem::directory_iterator(root_, ec))
            if (e.path().filename().string().rfind("partner-", 0) == 0) std::filesystem::remove(e.path(), ec);
    }

    // Puts the partner program into the install folder under that name.
    void Install(const std::string& name) {
        std::filesystem::copy_file(TestsDir() + "/zyvtest-partner", install_ + name,
                                   std::filesystem::copy_options::overwrite_existing);
    }
    // Starts the partner as a program that is none of the frame's partners.
    HANDLE StartStray() {
        zyv::ProcessStart s;
        s.path = TestsDir() + "/zyvtest-partner";
        s.args = {std::to_string(HwndToValue(frame->m_hWnd))};
        HANDLE h = zyv::StartProcess(s);
        if (h) started_.push_back(h);
        return h;
    }
    std::vector<std::string> Log(const std::string& role) const {
        return ReadLines(root_ + "/partner-" + role + ".log");
    }
    // Whether some log line of the role starts with the prefix.
    bool Logged(const std::string& role, const std::string& prefix) const {
        for (const auto& l : Log(role))
            if (l.rfind(prefix, 0) == 0) return true;
        return false;
    }
    size_t CountLogged(const std::string& role, const std::string& prefix) const {
        size_t n = 0;
        for (const auto& l : Log(role))
            if (l.rfind(prefix, 0) == 0) ++n;
        return n;
    }
    // The window the partner of that role made (from its log), or null.
    HWND PartnerWindow(const std::string& role) const {
        for (const auto& l : Log(role))
            if (l.rfind("window ", 0) == 0) return HwndFromValue((uint32_t)std::stoul(l.substr(7)));
        return HWND{};
    }
    // The device manager on a fresh setup database that knows the models
    // (label, ModelID), with the manufacturer selection the results need.
    void OpenDeviceManager(const char* selection = "All", std::vector<std::pair<const char*, int>> models = {}) {
        if (!app_) app_ = std::make_unique<CTalvoraApp>();
        clientdb::ConnectStrings c = clientdb::BuildConnectStrings(install_, "", clientdb::DatabaseSettings{});
        std::error_code ec;
        std::filesystem::remove(install_ + "QBSetup_rsa.mdb", ec);
        std::string err;
        ASSERT_TRUE(clientdb::EnsureDatabases(c.setup, c.eventLog, err)) << err;
        _strSetupDBConnect = c.setup.c_str();
        ASSERT_TRUE(app_->m_dbSetup.OpenEx(_strSetupDBConnect));
        for (const auto& [label, id] : models) {
            CRSModel rs(&app_->m_dbSetup);
            rs.m_strFilter = "[ModelID] = 0";
            ASSERT_TRUE(rs.Open());
            rs.AddNew();
            rs.m_ModelID = id;
            rs.m_ModelName = label;
            rs.m_NumberOfChannels = 4;
            ASSERT_TRUE(rs.Update());
        }
        manager = std::make_unique<CDialogDeviceManager>();
        ASSERT_TRUE(manager->CreateManager(nullptr));
        manager->ShowWindow(SW_SHOW);
        frame->m_pDialogDeviceManager = manager.get();
        manager->SetManufacturer(selection);
    }

    CMainFrame* frame = nullptr;
    std::unique_ptr<CDialogDeviceManager> manager;
    std::unique_ptr<CTalvoraApp> app_;
    std::string install_;

private:
    std::string root_;
    std::vector<HANDLE> started_;
};

}  // namespace shelltest
