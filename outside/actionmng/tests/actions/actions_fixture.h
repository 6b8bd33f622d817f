// Shared set-up of the action plug-ins' tests: the device plug-in manager with
// the test device plug-in (an isolated root, the toolkit on the test's thread),
// the named action modules of the build in the root's Actions folder, the
// action manager with a handler that records each result and the thread it
// came on, and an ffmpeg-made clip with ffmpeg's own decode of its first picture.
#pragma once

#include <zyvtest/Clip.h>
#include <zyvtest/PluginTest.h>
#include <zyvtest/ScratchFolder.h>

#include <actionmng/ActionMng.h>
#include <zyvcommon/Console.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

namespace acttest {

constexpr int kModel = 0x7E01;  // the test device plug-in's model
constexpr int kW = 320, kH = 240;
constexpr const char* kSecret = "camera-secret";

inline const std::string& TempDir() {
    static std::string dir = zyvtest::NewScratchFolder("zyv-actions");
    return dir;
}

// A still test picture as H.264, and a picture file decoded as RGB of kW x kH.
inline const std::string& ClipFile() {
    static std::string file = zyvtest::MakeBarsClip(TempDir(), kW, kH);
    return file;
}
inline std::vector<uint8_t> DecodeRgb(const std::string& file) { return zyvtest::DecodeRgb(file, TempDir(), kW, kH); }
using zyvtest::MeanAbsDiff;

struct Result {
    int code;
    ACTION_PARAM param;
    bool hasInfo;
    ACTION_RESULT_INFO info;
    std::thread::id thread;
};

class Recorder : public CActionHandler {
public:
    std::vector<Result> results;
    std::function<void()> onResult;  // run after each result is recorded
    void OnAction(int result, ACTION_PARAM& p, void* info) override {
        Result r{result, p, info != nullptr, {}, std::this_thread::get_id()};
        if (info) r.info = *static_cast<const ACTION_RESULT_INFO*>(info);
        results.push_back(r);
        if (onResult) onResult();
    }
};

class ActionsTest : public zyvtest::PluginTest {
protected:
    // modules: the action modules to load; device: the device plug-in module.
    explicit ActionsTest(std::initializer_list<const char*> modules,
                         const std::string& device = zyvtest::BuiltFile("sim-plugins/ZyvTestDP.so"))
        : PluginTest(device), modules_(modules) {}
    void SetUp() override {
        PluginTest::SetUp();
        if (HasFatalFailure()) return;
        std::filesystem::create_directories(zyv::InstallRoot());
        InitializeLogSystem((zyv::InstallRoot() + "/trace-").c_str());
        const std::filesystem::path dir = std::filesystem::path(zyv::InstallRoot()) / "Actions";
        std::filesystem::create_directories(dir);
        for (const char* m : modules_)
            std::filesystem::create_symlink(zyvtest::BuiltFile(std::string("Actions/") + m + ".so"),
                                            dir / (std::string(m) + ".so"));
        mng = CSingleTone<CActionMng>::Create();
        ASSERT_EQ(mng->LoadAllAction(), static_cast<int>(modules_.size()));
        mng->SetHandler(&rec);
        uiThread = std::this_thread::get_id();
    }
    void TearDown() override {
        CSingleTone<CActionMng>::Destroy();
        mng = nullptr;
        // The device login of an action never reaches the trace.
        std::string trace;
        for (auto& e : std::filesystem::directory_iterator(zyv::InstallRoot()))
            if (e.path().filename().string().rfind("trace-", 0) == 0) {
                std::ifstream in(e.path(), std::ios::binary);
                trace.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            }
        EXPECT_EQ(trace.find(kSecret), std::string::npos) << trace;
        DeinitializeLogSystem();
        PluginTest::TearDown();
    }
    // Waits (bounded) until n results arrived.
    bool WaitResults(size_t n, int rounds = 1200) {
        return PumpUntil([&] { return rec.results.size() >= n; }, rounds);
    }
    // The device part of an action on the test device.
    static ACTION_PARAM Camera(int type, const std::string& address, int channel = 1) {
        ACTION_PARAM p;
        p.ActionType = type;
        p.ModelID = kModel;
        p.Connection = address.c_str();
        p.Port = 25;
        p.ChannelNumber = channel;
        p.DeviceName = "Gate";
        p.ChannelName = "Cam 1";
        p.UserName = "admin";
        p.Password = kSecret;
        return p;
    }
    std::string Path(const std::string& name) const { return zyv::InstallRoot() + "/" + name; }

    CActionMng* mng = nullptr;
    Recorder rec;
    std::thread::id uiThread;

private:
    std::vector<const char*> modules_;
};

}  // namespace acttest
