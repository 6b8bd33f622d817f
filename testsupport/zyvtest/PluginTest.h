// A plug-in under the plug-in manager, for the tests of the manager and of
// each plug-in: an isolated root whose plug-in folder links the module, the
// toolkit on the test's thread, the manager made (reconnection off unless the
// fixture says otherwise) with every plug-in loaded, an optional host window
// for drawn video, and the message pump. A notification that records its
// callbacks as lines of text derives from LoggingNotification.
#pragma once

#include <zyvtest/BuildFolder.h>
#include <zyvtest/Pump.h>
#include <zyvtest/ScratchFolder.h>
#include <zyvtest/TempRoot.h>

#include <gtest/gtest.h>
#include <mfc/afxwin.h>
#include <mfc/winuser.h>
#include <win/roots.h>
#include <zyvcommon/SingleTone.h>
#include <zyvdpm/ZyvDPM.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace zyvtest {

// A result code as the logs write it: upper-case hexadecimal.
inline std::string HexResult(long r) {
    char b[16];
    std::snprintf(b, sizeof b, "%X", static_cast<unsigned>(r));
    return b;
}

// The lines a notification's callbacks write, in their order.
class LoggingNotification : public CZyvNotification {
public:
    std::vector<std::string> log;

    static std::string Hex(long r) { return HexResult(r); }
    int Count(const std::string& s) const { return static_cast<int>(std::count(log.begin(), log.end(), s)); }
    bool Has(const std::string& s) const { return Count(s) > 0; }
};

// The libraries a copy of the module, put in a folder of its own outside the
// program folder, cannot find (as the system's loader lists them); empty when
// it would load from there. "?" when the check could not run.
inline std::vector<std::string> UnresolvedLibrariesElsewhere(const std::string& module) {
    namespace fs = std::filesystem;
    const std::string folder = NewScratchFolder("plugin-elsewhere");
    if (folder.empty()) return {"?"};
    const fs::path copy = fs::path(folder) / fs::path(module).filename();
    std::error_code ec;
    fs::copy_file(fs::canonical(module, ec), copy, ec);
    std::vector<std::string> missing;
    FILE* p = ec ? nullptr : popen(("ldd '" + copy.string() + "' 2>&1").c_str(), "r");
    if (!p) missing.push_back("?");
    std::array<char, 512> line{};
    while (p && std::fgets(line.data(), static_cast<int>(line.size()), p))
        if (std::string(line.data()).find("not found") != std::string::npos) missing.push_back(line.data());
    if (p && pclose(p) != 0 && missing.empty()) missing.push_back("?");
    fs::remove_all(folder, ec);
    return missing;
}

class PluginTest : public ::testing::Test {
protected:
    // module: the plug-in's file; it is linked into the root's plug-in folder
    // under its own name.
    explicit PluginTest(std::string module) : module_(std::move(module)) {}

    void SetUp() override {
        root_ = std::make_unique<TempRoot>();
        ASSERT_TRUE(AfxWinInit());
        const std::string folder = zyv::InstallRoot() + "/plugins";
        std::filesystem::create_directories(folder);
        std::filesystem::create_symlink(module_, folder + "/" + std::filesystem::path(module_).filename().string());
        m_dpm = CSingleTone<CZyvDPM>::Create();
        ConfigureManager(m_dpm);
        ASSERT_EQ(m_dpm->LoadAllDP(), 1);
    }
    void TearDown() override {
        DestroyHost();
        CSingleTone<CZyvDPM>::Destroy();
        m_dpm = nullptr;
        StopPeers();
        zyv::PumpUiEvents();
        root_.reset();
    }
    // Before the plug-ins load: reconnection off.
    virtual void ConfigureManager(CZyvDPM* dpm) { dpm->SetReconnectOption(0); }
    // After the manager is gone, before the root goes: the fixture's simulators.
    virtual void StopPeers() {}

    // A visible pop-up window of w x h for drawn video, destroyed at TearDown.
    void MakeHost(int w, int h, const char* title = "video") {
        DestroyHost();
        host = new CWnd();
        ASSERT_TRUE(host->CreateEx(0, "ZyvWnd", title, WS_POPUP | WS_VISIBLE, 0, 0, w, h, HWND(), nullptr));
    }
    void DestroyHost() {
        if (!host) return;
        host->DestroyWindow();
        delete host;
        host = nullptr;
    }
    template <class F>
    static bool PumpUntil(F&& done, int rounds = 1200) {  // a ceiling of 30 s for a loaded machine
        return PumpMessagesUntil(done, rounds);
    }
    const std::string& Module() const { return module_; }

    CZyvDPM* m_dpm = nullptr;
    CWnd* host = nullptr;

private:
    std::string module_;
    std::unique_ptr<TempRoot> root_;
};

}  // namespace zyvtest
