// The search program with 100 simulated devices in a private network
// namespace, from its start to its end record less the search window (the
// finder's window lasts exactly the search time), against a loop that
// fetches the same descriptions and service descriptions with libcurl and
// parses them with libxml2. The counters first_record_ms and last_record_ms
// are the times from the start to the first and the last device's record:
// the program's own work, which the window hides when the devices answer at
// once. Needs root (the namespaces);
// run alone.
#include <ostrabel/DeviceFinder.h>

#include <netns/NetNs.h>
#include <upnpsim/UpnpSim.h>
#include <zyvtest/MessageWindow.h>
#include <zyvtest/ScratchFolder.h>

#include <win/roots.h>

#include <win/message.h>
#include <win/process.h>
#include <win/sync.h>
#include <win/window.h>

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

namespace {

constexpr int kDevices = 100;
constexpr int kWindowSeconds = 2;

struct Net {
    ~Net() {
        sim.Stop();
        std::error_code ec;
        if (!root.empty()) std::filesystem::remove_all(root, ec);
    }
    std::unique_ptr<netns::VethPair> pair;
    upnpsim::UpnpSim sim;
    std::string root;
    bool ok = false;
    Net() {
        // A root of its own: the program and this process meet there, and
        // nothing of the user's is touched.
        root = zyvtest::NewScratchFolder("ostrabel-bench");
        setenv("ZYV_ROOT", root.c_str(), 1);
        zyv::ResetRoots();
        std::string why;
        pair = netns::VethPair::Create(&why);
        if (!pair) return;
        for (int i = 0; i < kDevices; ++i) {
            upnpsim::Device d;
            d.udn = "uuid:bench-" + std::to_string(i);
            d.modelName = "Model " + std::to_string(i);
            d.friendlyName = "Device " + std::to_string(i);
            d.manufacturer = "Sim";
            sim.AddDevice(d);
        }
        auto inA = pair->Enter(netns::VethPair::A);
        ok = sim.Start(pair->Address(netns::VethPair::A)) && sim.StartSsdp();
        // Let the new interfaces finish their address checks.
        std::this_thread::sleep_for(std::chrono::seconds(3));
    }
};

Net& TheNet() {
    static Net net;
    return net;
}

void BM_OstrabelSearch(benchmark::State& state) {
    Net& net = TheNet();
    if (!net.ok) {
        state.SkipWithError("no private network namespaces");
        return;
    }
    setenv("ZYV_UPNP_SEARCH_SECONDS", std::to_string(kWindowSeconds).c_str(), 1);
    int records = 0;
    bool end = false;
    std::chrono::steady_clock::time_point firstRecord, lastRecord;
    zyvtest::MessageWindow window([&](UINT msg, WPARAM, LPARAM l, LRESULT* r) {
        if (msg != WM_COPYDATA) return false;
        const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(l);
        if (cds->dwData == CD_UPNPDEVICE) {
            if (++records == 1) firstRecord = std::chrono::steady_clock::now();
            lastRecord = std::chrono::steady_clock::now();
        }
        if (cds->dwData == CD_UPNPSEARCHEND) end = true;
        *r = TRUE;
        return true;
    });
    const std::string exe =
        (std::filesystem::read_symlink("/proc/self/exe").parent_path() / ".." / "bin" / "Ostrabel").string();
    double firstRecordMs = 0, lastRecordMs = 0;
    for (auto _ : state) {
        records = 0;
        end = false;
        lastRecord = {};
        zyv::ProcessStart s;
        s.path = exe;
        s.args = {std::to_string(HwndToValue(window.hwnd()))};
        const auto start = std::chrono::steady_clock::now();
        HANDLE h;
        {
            auto inB = net.pair->Enter(netns::VethPair::B);
            h = zyv::StartProcess(s);
        }
        MSG m;
        while (!end && WaitForSingleObject(h, 0) == WAIT_TIMEOUT) {
            while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&m);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        WaitForSingleObject(h, 30000);
        CloseHandle(h);
        state.SetIterationTime(seconds - kWindowSeconds);
        state.counters["records"] = records;
        if (records) {
            firstRecordMs += std::chrono::duration<double, std::milli>(firstRecord - start).count();
            lastRecordMs += std::chrono::duration<double, std::milli>(lastRecord - start).count();
        }
    }
    state.counters["first_record_ms"] = firstRecordMs / (double)state.iterations();
    state.counters["last_record_ms"] = lastRecordMs / (double)state.iterations();
}

size_t Collect(char* data, size_t size, size_t n, void* out) {
    static_cast<std::string*>(out)->append(data, size * n);
    return size * n;
}

void BM_CurlLibxml2(benchmark::State& state) {
    Net& net = TheNet();
    if (!net.ok) {
        state.SkipWithError("no private network namespaces");
        return;
    }
    auto inB = net.pair->Enter(netns::VethPair::B);
    for (auto _ : state) {
        int parsed = 0;
        for (int i = 0; i < kDevices; ++i) {
            for (const std::string& url :
                 {net.sim.DescriptionUrl(i), "http://" + net.sim.Address() + ":" + std::to_string(net.sim.Port()) +
                                                 "/d" + std::to_string(i) + "/scpd.xml"}) {
                CURL* c = curl_easy_init();
                std::string body;
                curl_easy_setopt(c, CURLOPT_URL, url.c_str());
                curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, Collect);
                curl_easy_setopt(c, CURLOPT_WRITEDATA, &body);
                curl_easy_perform(c);
                curl_easy_cleanup(c);
                xmlDocPtr doc = xmlReadMemory(body.data(), (int)body.size(), "d.xml", nullptr, XML_PARSE_NONET);
                if (doc) {
                    ++parsed;
                    xmlFreeDoc(doc);
                }
            }
        }
        state.counters["parsed"] = parsed;
    }
}

// The program's own reader on the same documents: the description, its URL
// base, the service's SCPD with its action names, the icons.
void BM_OstrabelReader(benchmark::State& state) {
    Net& net = TheNet();
    if (!net.ok) {
        state.SkipWithError("no private network namespaces");
        return;
    }
    auto inB = net.pair->Enter(netns::VethPair::B);
    for (auto _ : state) {
        int parsed = 0;
        for (int i = 0; i < kDevices; ++i) {
            ostrabel::CDeviceDescription desc;
            desc.strDocumentUrl = net.sim.DescriptionUrl(i);
            if (!ostrabel::ReadDeviceDescription(desc)) continue;
            ++parsed;
            const std::string scpd = ostrabel::JoinUrl(
                desc.strUrlBase, ostrabel::FindScpdUrl(desc.strDocument, "urn:upnp-org:serviceId:SwitchPower"));
            std::string address, path;
            uint16_t port = 0;
            ostrabel::HttpBody body;
            std::vector<std::u16string> names;
            if (ostrabel::SplitUrl(scpd, &address, &port, &path) && ostrabel::HttpGet(address, port, path, &body) &&
                ostrabel::ReadActionNames(body.Joined(), &names))
                ++parsed;
            benchmark::DoNotOptimize(ostrabel::ReadIconList(desc.strDocument));
        }
        state.counters["parsed"] = parsed;
    }
}

}  // namespace

BENCHMARK(BM_OstrabelReader)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_OstrabelSearch)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_CurlLibxml2)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_MAIN();
