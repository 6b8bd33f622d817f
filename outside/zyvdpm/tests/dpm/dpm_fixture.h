// Shared set-up of the manager's tests: isolated roots, the toolkit on the
// test's thread, the test plug-in in the plug-in folder, an ffmpeg-made
// H.264 file, and a notification that logs its callbacks.
#pragma once

#include <zyvtest/PluginTest.h>
#include <zyvtest/ScratchFolder.h>
#include <zyvtest/TestDevice.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <mfc/afxwin.h>
#include <win/roots.h>
#include <zyvdpm/ZyvDPM.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace dpmtest {

constexpr int kModel = 0x7E01;
// BarsFile's ffmpeg command spells the size out as 320x240 instead of using these, so both have to
// change together; otherwise BarsReference reads the wrong amount and the pixel checks index the
// wrong rows.
constexpr int kW = 320, kH = 240;

inline std::string TempDir() {
    // Being static, the folder is made once per process and shared by its tests, so a file that
    // belongs to one test needs a name of its own (see s_n).
    static std::string dir = zyvtest::NewScratchFolder("zyv-dpm");
    return dir;
}

// Returns standard output only, and an empty string when the command can't be started. The exit
// status is not passed on, so a failed ffmpeg shows up later as a missing or short file.
inline std::string Shell(const std::string& cmd) {
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[512];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        // Waits for the command to end, so the files it writes are complete once Shell returns.
        pclose(p);
    }
    return out;
}

// A still SMPTE bar picture as H.264 (key frame every 10), and the first
// frame decoded by ffmpeg itself as BGRA, the reference of the pixel checks.
inline const std::string& BarsFile() {
    // The initialiser encodes on the first call only; later calls get the same path, which also
    // serves as the device address in Registeration and Control.
    static std::string file = [] {
        std::string f = TempDir() + "/bars.h264";
        Shell(
            "ffmpeg -hide_banner -loglevel error -y -f lavfi -i smptebars=size=320x240:rate=25 -frames:v 30 "
            "-c:v libx264 -preset ultrafast -g 10 -pix_fmt yuv420p " +
            f);
        Shell("ffmpeg -hide_banner -loglevel error -y -i " + f + " -frames:v 1 -f rawvideo -pix_fmt bgra " + TempDir() +
              "/bars.bgra");
        return f;
    }();
    return file;
}

inline std::vector<uint8_t> BarsReference() {
    // Called for its side effect: bars.bgra is written along with the H.264 file and must exist
    // before it is opened.
    BarsFile();
    std::vector<uint8_t> v(static_cast<size_t>(kW) * kH * 4);
    FILE* f = fopen((TempDir() + "/bars.bgra").c_str(), "rb");
    if (!f) return {};
    const size_t n = fread(v.data(), 1, v.size(), f);
    fclose(f);
    // A full picture is 320 * 240 * 4 = 307200 bytes. Anything shorter gives an empty vector,
    // which Compare answers with its huge default mean, so the check fails.
    if (n != v.size()) return {};
    return v;
}

inline std::string PluginModule() { return zyvtest::TestDevicePlugin(); }

// The test plug-in's controls (see the plug-in's ZyvTestDPControl).
inline int Control(const std::string& address, int command, int value = 0, int extra = 0) {
    return zyvtest::TestDeviceControl(address, command, value, extra);
}

// Logs every callback it gets, with the thread it came on.
class LogNotification : public CZyvNotification {
public:
    std::vector<std::string> log;
    std::vector<std::thread::id> threads;
    std::vector<int> events;
    int draws = 0;
    int osdInits = 0;

    // The text and its thread are stored at the same index; this holds until a test clears log
    // alone.
    void Add(const std::string& s) {
        log.push_back(s);
        threads.push_back(std::this_thread::get_id());
    }
    static std::string Hex(ZYV_RESULT r) { return zyvtest::HexResult(r); }
    void OnRegNotification() override { Add("reg"); }
    void OnUnRegNotification() override { Add("unreg"); }
    void OnTryConnect(int) override { Add("try"); }
    void OnConnect(ZYV_RESULT r) override { Add("connect " + Hex(r)); }
    void OnDisconnect(ZYV_RESULT r) override { Add("disconnect " + Hex(r)); }
    void OnLiveVideoStart(ZYV_RESULT r) override { Add("video " + Hex(r)); }
    void OnLiveVideoStop(ZYV_RESULT r) override { Add("videostop " + Hex(r)); }
    void OnEvent(int, unsigned short, int code, int) override {
        Add("event " + std::to_string(code));
        events.push_back(code);
    }
    void OnControlPTZ(ZYV_RESULT r) override { Add("ptz " + Hex(r)); }
    void OnRelayOut(ZYV_RESULT r) override { Add("relay " + Hex(r)); }
    void OnGetVideoInfo(ZYV_RESULT r, int codec, int, int, int, int) override {
        Add("videoinfo " + Hex(r) + " " + std::to_string(codec));
    }
    void OnGetPTZPresetInfo(ZYV_RESULT r, int tour, CDequeue<ZYV_PTZ_PRESET>* list) override {
        std::string names;
        // A null list adds no names. Two entries for tour 1 give "presets 0 tour 1 2:Gate 3:Yard".
        for (int i = 0; list && i < list->GetCount(); ++i)
            names += " " + std::to_string(list->GetAt(i)->nNumber) + ":" + list->GetAt(i)->szName;
        Add("presets " + Hex(r) + (tour ? " tour " + std::to_string(tour) : std::string()) + names);
    }
    void OnGetPTZTourInfo(ZYV_RESULT r, CDequeue<ZYV_PTZ_TOUR>* list) override {
        std::string names;
        for (int i = 0; list && i < list->GetCount(); ++i)
            names += " " + std::to_string(list->GetAt(i)->nNumber) + ":" + list->GetAt(i)->szName;
        Add("tours " + Hex(r) + names);
    }
    void OnSetPTZPreset(ZYV_RESULT r) override { Add("setpreset " + Hex(r)); }
    void OnRemovePTZPreset(ZYV_RESULT r) override { Add("removepreset " + Hex(r)); }
    void OnSetPTZTour(ZYV_RESULT r) override { Add("settour " + Hex(r)); }
    void OnRemovePTZTour(ZYV_RESULT r) override { Add("removetour " + Hex(r)); }
    void OnLiveVideoEncData(ZYV_ENC_DATA* d) override {
        // Copies the bytes so that tests can compare them after the callback has returned. Frames
        // and draws stay out of log, which tests compare as an exact sequence.
        frames.emplace_back(reinterpret_cast<const char*>(d->pEncData), static_cast<size_t>(d->nEncSize));
        codecs.push_back(d->nCodecID);
    }
    std::vector<std::string> frames;
    std::vector<int> codecs;
    void OnInitOSD(int) override { ++osdInits; }
    void OnRedraw() override { ++draws; }
    bool Has(const std::string& s) const {
        for (const auto& l : log)
            if (l == s) return true;
        return false;
    }
    int Count(const std::string& s) const {
        int n = 0;
        for (const auto& l : log) n += l == s;
        return n;
    }
};

class DpmTest : public zyvtest::PluginTest {
protected:
    DpmTest() : PluginTest(PluginModule()) {}
    void SetUp() override {
        // Counted before the base set-up, so the number moves on even when that fails.
        ++s_n;
        PluginTest::SetUp();
        // A fatal assertion in the base only returns from the base's SetUp, so it has to be
        // checked for here.
        if (HasFatalFailure()) return;
        MakeHost(kW, kH);
    }
    void ConfigureManager(CZyvDPM* dpm) override {
        dpm->EnableReconnectNoMedia(1);
        dpm->SetReconnectOption(0x80);  // reconnect at once
    }

    // Registers n for live video of a channel of the bars device and shows it in host.
    ZYV_RESULT Show(CZyvNotification& n, int channel = 1, unsigned short fps = 50) {
        // Channel and filter are set before registering. Tests count on 0x3233 covering events and
        // encoded frames but not recording, which they add themselves.
        n.SetChannel(channel);
        n.SetFilter(0x3233);
        // The rate is part of what tells sessions apart: the same file shown at 25 instead of 50
        // gets a session of its own.
        const ZYV_RESULT r = n.Registeration(kModel, BarsFile().c_str(), fps, 1);
        if (r == 0) n.EnableVideoRender(RECT{0, 0, kW, kH}, host);
        return r;
    }

    static int s_n;  // counts the tests run, for names of their own
};
// Inline because several test sources include this header and must share one counter.
inline int DpmTest::s_n = 0;

}  // namespace dpmtest
