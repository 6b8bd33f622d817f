// The search program's test fixture: Ostrabel and the simulated devices in
// two private network namespaces joined by a veth pair, the window that
// receives its records, and sinks for a finder run in the test's process.
#pragma once

#include <ostrabel/DeviceFinder.h>
#include <ostrabel/OstrabelDlg.h>

#include <netns/NetNs.h>
#include <upnpsim/UpnpSim.h>
#include <zyvtest/MessageWindow.h>
#include <zyvtest/Pump.h>
#include <zyvtest/ScratchFolder.h>
#include <zyvtest/TempRoot.h>

#include <win/message.h>
#include <win/process.h>
#include <win/sync.h>
#include <win/window.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Received {
    ULONG_PTR code;
    std::vector<char> data;
};

// Records the WM_COPYDATA records it receives.
class RecordWindow {
public:
    RecordWindow()
        : window_([this](UINT msg, WPARAM, LPARAM l, LRESULT* r) {
              if (msg != WM_COPYDATA) return false;
              const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(l);
              const char* p = static_cast<const char*>(cds->lpData);
              records.push_back({cds->dwData, std::vector<char>(p, p + cds->cbData)});
              *r = TRUE;
              return true;
          }) {}
    HWND hwnd() const { return window_.hwnd(); }
    std::vector<Received> records;

private:
    zyvtest::MessageWindow window_;
};

upnpsim::Device Dev(int i, upnpsim::Fault fault = upnpsim::Fault::None) {
    upnpsim::Device d;
    d.udn = "uuid:0f0e0d0c-0000-1000-8000-00000000000" + std::to_string(i);
    d.modelName = "Lamp " + std::to_string(i);
    d.friendlyName = "Свет " + std::to_string(i);
    d.manufacturer = "Sim";
    d.modelNumber = "L-" + std::to_string(i);
    d.serialNumber = "SN" + std::to_string(i);
    d.presentationUrl = "/index.html";
    d.description = "lamp";
    d.fault = fault;
    return d;
}

class SearchProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        static zyvtest::TempRoot root;  // one root for the whole run: the message channel lives in it
        std::string why;
        net_ = netns::VethPair::Create(&why);
        if (!net_) GTEST_SKIP() << "cannot make private network namespaces here: " << why;
        setenv("ZYV_UPNP_SEARCH_SECONDS", "2", 1);
    }
    // Starts the simulated devices on side A: their server, and their
    // answers to searches unless told otherwise.
    bool StartOnA(upnpsim::UpnpSim& sim, uint16_t port = 0, bool answerSearches = true) {
        auto inA = net_->Enter(netns::VethPair::A);
        return inA.ok() && sim.Start(net_->Address(netns::VethPair::A), port) && (!answerSearches || sim.StartSsdp());
    }
    // Starts Ostrabel on side B with these arguments; waits for its end.
    bool Run(const std::vector<std::string>& args, DWORD* exitCode) {
        zyv::ProcessStart s;
        s.path = std::string(std::getenv("ZYV_BIN_DIR")) + "/Ostrabel";
        s.args = args;
        HANDLE h;
        {
            auto inB = net_->Enter(netns::VethPair::B);
            if (!inB.ok()) return false;
            h = zyv::StartProcess(s);
        }
        if (!h) return false;
        const bool ended = zyvtest::PumpMessagesUntil([&] { return WaitForSingleObject(h, 0) == WAIT_OBJECT_0; }, 1200);
        if (!ended) TerminateProcess(h, 1);
        WaitForSingleObject(h, 30000);
        GetExitCodeProcess(h, exitCode);
        CloseHandle(h);
        return ended;
    }
    std::unique_ptr<netns::VethPair> net_;
};

// The sinks of a finder run in this process: what reaches them, and on which thread.
class RecordingSinks : public ostrabel::IDeviceFinderSink, public ostrabel::IServiceSink {
public:
    void OnSearchStarted() override {}
    void OnSearchComplete() override {
        ++completions;
        onOtherThread |= GetCurrentThreadId() != thread;
    }
    void OnDeviceAdded(ostrabel::CDeviceNode* node, int) override {
        models.push_back(node->m_pDevice->ModelName);
        for (const auto& s : node->m_services) registered &= s->m_pCallback->m_pSink == this;
        onOtherThread |= GetCurrentThreadId() != thread;
    }
    void OnDeviceRemoved(const std::string&, const std::string&, int) override {}
    void OnStateVariableChanged(const std::string& name, const std::string& value) override {
        changes.push_back(name + "=" + value);
        onOtherThread |= GetCurrentThreadId() != thread;
    }
    void OnServiceInstanceDied(ostrabel::CServiceNode*) override {}

    DWORD thread = GetCurrentThreadId();
    int completions = 0;
    bool registered = true, onOtherThread = false;
    std::vector<std::string> models, changes;
};

}  // namespace
