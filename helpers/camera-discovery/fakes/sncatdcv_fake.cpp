// A scripted stand-in of the camera maker's discovery library for the
// tests: it reports the cameras a test hands it from a thread of its own,
// logs every call, and with FAKE_WITHOUT_REBOOT lacks sncdRebootDevice. The
// full one needs a library of its folder (loaded with that folder searched first).
#include <pelandro/DiscoveryLibrary.h>

#include <cstring>
#include <mutex>
#include <string>
#include <thread>

using namespace pelandro;

#ifdef FAKE_WITH_HELPER
extern "C" const char* sncdHelperAdapter();
#else
static const char* sncdHelperAdapter() { return "start "; }
#endif

namespace {
std::mutex g_lock;
std::string g_log;
SNCD_DEVICE_PROC g_new = nullptr, g_second = nullptr;
bool g_running = false;

void Log(const std::string& s) {
    std::lock_guard<std::mutex> g(g_lock);
    g_log += s + ";";
}
}  // namespace

extern "C" {
int sncdGetAdapterList(void*, int) { return 0; }
int sncdAsyncDiscoverStop() {
    std::lock_guard<std::mutex> g(g_lock);
    g_log += "stop;";
    g_running = false;
    g_new = g_second = nullptr;
    return 0;
}
int sncdAsyncDiscoverStart(const BYTE* adapter, SNCD_DEVICE_PROC onNew, DWORD_PTR c1, SNCD_DEVICE_PROC onSecond,
                           DWORD_PTR c2, SNCD_DEVICE_PROC, DWORD_PTR c3, SNCD_STATUS_PROC, DWORD_PTR c4) {
    std::lock_guard<std::mutex> g(g_lock);
    g_log += std::string(sncdHelperAdapter()) + std::to_string(adapter[0]) + "." + std::to_string(adapter[1]) + "." +
             std::to_string(adapter[2]) + "." + std::to_string(adapter[3]) +
             (c1 == c2 && c2 == c3 && c3 == c4 && c1 ? " ctx" : " noctx") + ";";
    g_new = onNew;
    g_second = onSecond;
    g_running = true;
    return 0;
}
int sncdAsyncDiscoverReStart() { return 0; }
int sncdAsyncDiscoverLockList() { return 0; }
int sncdAsyncDiscoverUnLockList() { return 0; }
int sncdAsyncDiscoverGetList() { return 0; }
int sncdSyncDiscover() { return 0; }
int sncdSetNetworkInformation() { return 0; }
int sncdSetDeviceDateTime() { return 0; }
#ifndef FAKE_WITHOUT_REBOOT
int sncdRebootDevice() { return 0; }
#endif

// Test controls: report a camera from the library's own thread through the
// first (new device) or the second notification; false when no search runs.
bool fakeReport(const BYTE ip[4], const char* model, const BYTE mac[6], int which) {
    SNCD_DEVICE_PROC f;
    {
        std::lock_guard<std::mutex> g(g_lock);
        if (!g_running) return false;
        f = which == 1 ? g_new : g_second;
    }
    SNC::ATD::DeviceProfile p;
    std::memcpy(p.IPAddress, ip, 4);
    p.ModelName = model;
    std::memcpy(p.MACAddress, mac, 6);
    p.SerialNumber = "serial";
    std::thread t([f, p] { f(p); });
    t.join();
    return true;
}
const char* fakeLog() {
    static std::string copy;
    std::lock_guard<std::mutex> g(g_lock);
    copy = g_log;
    return copy.c_str();
}
}
