// The search program as the client starts it, inside two private network
// namespaces joined by a veth pair: simulated devices on one side, Ostrabel
// on the other, its records received by a window of this process.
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
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "SearchFixture.h"

TEST(OstrabelRecords, PropertiesAreCutToTheirFieldsAndTheCommandLineNamesTheWindow) {
    zyv::upnp::UPnPDevice d;
    d.ModelName = std::string(300, 'm');
    d.FriendlyName = "friendly";
    // A letter of two bytes in UTF-8 after 254 others makes 256 bytes, but only 255 fit beside the
    // zero. A cut at 255 would leave half a letter, so 254 bytes are expected.
    d.SerialNumber = std::string(254, 's') + "Ж";  // the letter does not fit: cut before it
    const tagUPnPDeviceInfo info = ostrabel::BuildDeviceRecord(d);
    EXPECT_EQ(std::string(info.ModelName), std::string(255, 'm'));
    EXPECT_EQ(info.ModelName[255], '\0');
    EXPECT_STREQ(info.FriendlyName, "friendly");
    EXPECT_EQ(std::string(info.SerialNumber), std::string(254, 's'));
    EXPECT_STREQ(info.PresentationURL, "");

    EXPECT_EQ(HwndToValue(ostrabel::ParseCommandLine("4326").hRequester), 4326u);
    const auto two = ostrabel::ParseCommandLine("4326 30 x");
    EXPECT_EQ(HwndToValue(two.hRequester), 4326u);
    EXPECT_EQ(two.nSecond, 30);
    EXPECT_FALSE(ostrabel::ParseCommandLine("").hRequester);
}

// Of the seven simulated devices three can be read: 0, 1 and 4. Each run must therefore bring four
// records, three devices and the end. Run pumps this thread's messages while it waits for the
// program, which is how the WM_COPYDATA records reach the window.
TEST_F(SearchProgramTest, ReportsEachReadableRootDeviceOnceThenTheEndAndExits) {
    upnpsim::UpnpSim sim;
    sim.AddDevice(Dev(0));
    upnpsim::Device longName = Dev(1, upnpsim::Fault::NoUrlBase);
    // 300 bytes against a field for 255: the record must show a cut name and leave the fields
    // after it intact.
    longName.modelName = std::string(300, 'M');
    sim.AddDevice(longName);
    sim.AddDevice(Dev(2, upnpsim::Fault::No200));
    sim.AddDevice(Dev(3, upnpsim::Fault::ShortBody));
    sim.AddDevice(Dev(4, upnpsim::Fault::MixedCase));
    // A device that never answers and one whose body never ends: the search still ends.
    sim.AddDevice(Dev(5, upnpsim::Fault::SilentAccept));
    sim.AddDevice(Dev(6, upnpsim::Fault::EndlessBody));
    ASSERT_TRUE(StartOnA(sim));
    // Talvora's command line, then Quorlan's: the same search.
    for (const char* second : {"", "30"}) {
        SCOPED_TRACE(second);
        RecordWindow window;
        std::vector<std::string> args = {std::to_string(HwndToValue(window.hwnd()))};
        if (*second) args.push_back(second);
        // A start value other than 0, so that an exit code never written can't pass for success.
        DWORD code = 99;
        ASSERT_TRUE(Run(args, &code));
        EXPECT_EQ(code, 0u);
        ASSERT_EQ(window.records.size(), 4u);
        std::vector<std::string> models;
        for (size_t i = 0; i < 3; ++i) {
            ASSERT_EQ(window.records[i].code, CD_UPNPDEVICE);
            ASSERT_EQ(window.records[i].data.size(), sizeof(tagUPnPDeviceInfo));
            tagUPnPDeviceInfo info;
            std::memcpy(&info, window.records[i].data.data(), sizeof info);
            models.push_back(info.ModelName);
            if (models.back() == "Lamp 0") {
                EXPECT_STREQ(info.FriendlyName, "Свет 0");
                EXPECT_STREQ(info.ManufacturerName, "Sim");
                EXPECT_STREQ(info.ModelNumber, "L-0");
                EXPECT_STREQ(info.SerialNumber, "SN0");
                EXPECT_STREQ(info.PresentationURL, "/index.html");
                EXPECT_STREQ(info.Description, "lamp");
            }
            if (models.back()[0] == 'M') {
                EXPECT_STREQ(info.FriendlyName, "Свет 1") << "the fields after a long one stay intact";
            }
        }
        // Devices answer in no fixed order, so the names are sorted first. 'L' comes before 'M',
        // which puts the cut name last.
        std::sort(models.begin(), models.end());
        EXPECT_EQ(models, (std::vector<std::string>{"Lamp 0", "Lamp 4", std::string(255, 'M')}));
        EXPECT_EQ(window.records[3].code, CD_UPNPSEARCHEND);
        EXPECT_TRUE(window.records[3].data.empty());
    }
    EXPECT_GE(sim.SearchCount(), 2);
    sim.Stop();
}

// Debian's DLNA server as a real UPnP peer on side A.
class MiniDlna {
public:
    static constexpr unsigned kWebPort = 8200;  // in its own namespace: no other program there
    // Writes a configuration into a new scratch folder and starts the server on side A. False when
    // the program isn't installed or can't be started; the test then skips.
    bool Start(const netns::VethPair& net) {
        if (!std::filesystem::exists("/usr/sbin/minidlnad")) return false;
        folder_ = zyvtest::NewScratchFolder("ostrabel-dlna");
        std::filesystem::create_directories(folder_ + "/media");
        std::ofstream conf(folder_ + "/minidlna.conf");
        conf
            << "media_dir=" << folder_ << "/media\ndb_dir=" << folder_ << "\nlog_dir=" << folder_ << "\nport=" << kWebPort
            << "\nfriendly_name=Архив\nserial=5150\nmodel_number=7\ninotify=no\nlog_level=general,artwork,database,inotify,scanner,metadata,http,ssdp,tivo=off\n";
        conf.close();
        zyv::ProcessStart s;
        s.path = "/usr/sbin/minidlnad";
        // -S keeps the server in the started process instead of a detached one, so h_ stands for
        // the server itself in Listens and in the destructor.
        s.args = {"-S", "-f", folder_ + "/minidlna.conf", "-P", folder_ + "/pid"};
        // The guard has to live until StartProcess returns: the new process takes over the network
        // namespace this thread is in.
        auto inA = net.Enter(netns::VethPair::A);
        h_ = zyv::StartProcess(s);
        return h_ != nullptr;
    }
    // Waits until the server listens on its web port (its search socket is
    // made before); false when it ended without.
    bool Listens() const {
        // A process's own net folder under /proc shows the sockets of its network namespace, so
        // this thread can look at side A without entering it.
        const std::string net = "/proc/" + std::to_string(GetProcessId(h_)) + "/net/";
        bool up = false;
        zyvtest::PumpMessagesUntil([&] {
            for (const char* table : {"tcp", "tcp6"}) {
                std::ifstream in(net + table);
                std::string line;
                while (!up && std::getline(in, line)) {
                    unsigned port = 0, state = 0;
                    // The fields are hexadecimal: a line such as "0: 00000000:2008 00000000:0000
                    // 0A" gives port 0x2008, which is 8200, and state 0x0A. Both addresses and the
                    // remote port are skipped. The heading line has no number to match, so it
                    // yields no fields and is passed over.
                    up = std::sscanf(line.c_str(), " %*u: %*[0-9A-F]:%X %*[0-9A-F]:%*X %X", &port, &state) == 2 &&
                         port == kWebPort && state == 0x0A;  // TCP_LISTEN
                }
            }
            // A server that has ended stops the wait too; up then stays false, which tells the two
            // cases apart.
            return up || WaitForSingleObject(h_, 0) == WAIT_OBJECT_0;
        }, 4800);
        return up;
    }
    // The server is ended and waited for before its folder goes, since its database and logs are
    // in there. The error code keeps remove_all from throwing out of a destructor.
    ~MiniDlna() {
        if (h_) {
            TerminateProcess(h_, 0);
            WaitForSingleObject(h_, 30000);
            CloseHandle(h_);
        }
        std::error_code ec;
        if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
    }

private:
    std::string folder_;
    HANDLE h_ = nullptr;
};

// A missing server skips the test, but one that starts and then ends without listening fails it.
// If ten rounds find nothing, the strings stay empty and the last checks fail.
TEST_F(SearchProgramTest, ReportsDebiansDlnaServer) {
    MiniDlna dlna;
    if (!dlna.Start(*net_)) GTEST_SKIP() << "minidlnad cannot run here";
    ASSERT_TRUE(dlna.Listens()) << "minidlnad ended before it listened";
    // A server that listens may still miss a first search: search until it is found.
    std::string friendly, model, serial;
    for (int round = 0; round < 10 && friendly.empty(); ++round) {
        RecordWindow window;
        DWORD code = 99;
        ASSERT_TRUE(Run({std::to_string(HwndToValue(window.hwnd()))}, &code));
        ASSERT_FALSE(window.records.empty());
        EXPECT_EQ(window.records.back().code, CD_UPNPSEARCHEND);
        for (const auto& r : window.records) {
            if (r.code != CD_UPNPDEVICE) continue;
            tagUPnPDeviceInfo info;
            std::memcpy(&info, r.data.data(), sizeof info);
            friendly = info.FriendlyName;
            model = info.ModelName;
            serial = info.SerialNumber;
        }
    }
    EXPECT_NE(friendly.find("Архив"), std::string::npos) << friendly;
    EXPECT_NE(model.find("MiniDLNA"), std::string::npos) << model;
    EXPECT_EQ(serial, "5150");
}

// Reads one description in this process, without a search: the server doesn't even answer searches
// here. The thread enters side B first, because a socket belongs to the namespace of the thread
// that opens it.
TEST_F(SearchProgramTest, ADeviceOnPort80NamingNoPortIsReadFromThere) {
    upnpsim::UpnpSim sim;
    sim.AddDevice(Dev(0, upnpsim::Fault::UrlWithoutPort));
    const std::string address = net_->Address(netns::VethPair::A);
    ASSERT_TRUE(StartOnA(sim, 80, false));
    auto inB = net_->Enter(netns::VethPair::B);
    ASSERT_TRUE(inB.ok());
    ostrabel::CDeviceDescription desc;
    desc.strDocumentUrl = sim.DescriptionUrl(0);
    // Makes sure of the condition under test: the URL has no port, so the reader has to take 80,
    // the default of HTTP.
    ASSERT_EQ(desc.strDocumentUrl, "http://" + address + "/d0/desc.xml");
    ASSERT_TRUE(ostrabel::ReadDeviceDescription(desc));
    EXPECT_EQ(sim.LastDescriptionHost(), address) << "the Host line carries the address alone";
    EXPECT_EQ(desc.strUrlBase, "http://" + address + "/");
    EXPECT_EQ(desc.strDocument, sim.DescriptionText(0));
    sim.Stop();
}

// With no argument there is no window to collect records, so the simulator's request count has to
// show that the search did its work.
TEST_F(SearchProgramTest, WithoutAWindowTheSearchRunsToItsEnd) {
    upnpsim::UpnpSim sim;
    sim.AddDevice(Dev(0));
    ASSERT_TRUE(StartOnA(sim));
    DWORD code = 99;
    ASSERT_TRUE(Run({}, &code));
    EXPECT_EQ(code, 0u);
    EXPECT_GE(sim.RequestCount(), 2) << "the description and the service description were read";
    sim.Stop();
}


// Runs the finder in this process with sinks for devices and services. Devices 0 to 11 alternate
// between status 0 and 1, so six changes to Status=0 and six to Status=1 are expected; device 12
// can't be read and must add nothing to the counts.
TEST_F(SearchProgramTest, TheServicesOfEachReportedDeviceAreSubscribedAndTheirEventsComeOnTheWindowThread) {
    // Twelve devices: more subscriptions than are sent at once.
    constexpr int kDevices = 12;
    upnpsim::UpnpSim sim;
    std::vector<std::string> models, changes;
    for (int i = 0; i < kDevices; ++i) {
        upnpsim::Device d = Dev(i);
        d.status = std::to_string(i % 2);
        sim.AddDevice(d);
        models.push_back(d.modelName);
        changes.push_back("Status=" + d.status);
    }
    sim.AddDevice(Dev(kDevices, upnpsim::Fault::No200));  // not reported: not subscribed
    std::sort(models.begin(), models.end());
    std::sort(changes.begin(), changes.end());
    ASSERT_TRUE(StartOnA(sim));
    // Remembers this thread's id when it is made, and is declared outside the block so that it
    // outlives the finder that calls it.
    RecordingSinks sinks;
    {
        // The UPnP stack starts in this thread's namespace and makes its
        // threads as it needs them, from the threads that ask: this thread
        // stays there until the find has ended.
        auto inB = net_->Enter(netns::VethPair::B);
        ASSERT_TRUE(inB.ok());
        auto finder = std::make_unique<ostrabel::CDeviceFinder>();
        // Comes before the start: OnDeviceAdded checks that the services' callbacks already hold
        // this sink.
        finder->SetSinks(&sinks, &sinks);
        ASSERT_TRUE(finder->StartSearch("upnp:rootdevice"));
        EXPECT_TRUE(
            zyvtest::PumpMessagesUntil([&] { return sinks.completions > 0 && sinks.changes.size() >= 2; }, 2400))
            << sinks.models.size() << " devices, " << sinks.changes.size() << " changes, " << sinks.completions
            << " completions; " << sim.SubscriptionCount() << " subscriptions, " << sim.NotificationCount()
            << " notifications answered";
        std::sort(sinks.models.begin(), sinks.models.end());
        EXPECT_EQ(sinks.models, models);
        EXPECT_TRUE(sinks.registered);
        std::sort(sinks.changes.begin(), sinks.changes.end());
        EXPECT_EQ(sinks.changes, changes);
        EXPECT_EQ(sinks.completions, 1);
        EXPECT_FALSE(sinks.onOtherThread);
        EXPECT_EQ(sim.SubscriptionCount(), kDevices);
        EXPECT_EQ(sim.NotificationCount(), kDevices);
        // Done while the thread is still on side B, from where the requests to unsubscribe can
        // reach the devices.
        finder.reset();  // the find ends: its subscriptions are given up
    }
    EXPECT_EQ(sim.UnsubscriptionCount(), kDevices);
    sim.Stop();
}

// Drives one callback by hand through three states: without a sink, with one, and after its node
// is gone. Only the call in the middle may reach the sink.
TEST(OstrabelServiceCallback, HandsNotificationsToTheSinkOnlyWhileItHasOne) {
    RecordingSinks sinks;
    zyv::upnp::UPnPService service;
    auto node = std::make_unique<ostrabel::CServiceNode>();
    // This second owner keeps the callback alive when node is reset below.
    std::shared_ptr<ostrabel::CServiceCallback> callback = node->m_pCallback;
    callback->StateVariableChanged(service, "Status", "1");
    EXPECT_TRUE(sinks.changes.empty()) << "no sink before registration";
    callback->m_pSink = &sinks;
    callback->StateVariableChanged(service, "Status", "1");
    EXPECT_EQ(sinks.changes, (std::vector<std::string>{"Status=1"}));
    EXPECT_EQ(service.AddCallback(callback), E_FAIL) << "a service without an event URL or a find takes none";
    node.reset();  // the service may outlive its node: the callback is cut off
    callback->StateVariableChanged(service, "Status", "0");
    callback->ServiceInstanceDied(service);
    EXPECT_EQ(sinks.changes.size(), 1u);
}
