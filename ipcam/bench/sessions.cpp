// 32 HTTP MPEG-4 sessions at 25 frames a second from the simulated camera:
// the processor time of the library's media threads per delivered frame,
// against one libcurl loop a stream reading the same streams unparsed
// (bytes discarded), per frame the camera sent in that time. Each side's own
// threads are measured (the camera runs in the same process), and so are the
// allocations the library's media threads make per frame (operator new,
// counted per thread).
#include <benchmark/benchmark.h>

#include <curl/curl.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cgicam/CgiCam.h"
#include "vendrilac/VendrilacStreamer.h"

namespace {
thread_local long t_allocations = 0;
}  // namespace

void* operator new(std::size_t n) {
    ++t_allocations;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

constexpr int kSessions = 32;
constexpr int kSeconds = 8;

double ThreadCpu() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

cgicam::CgiCam& Camera() {
    static cgicam::CgiCam* cam = [] {
        cgicam::CgiCamConfig c;
        c.password = "secret";
        c.width = 704;
        c.height = 480;
        c.frames = 50;
        c.maxConnections = 4 * kSessions;
        c.ini = cgicam::CgiCam::DefaultIni(704, 480, 25) + "motionenable=0\ngiooutenable=0\ngioinenable=0\n";
        auto* k = new cgicam::CgiCam(c);
        std::string error;
        if (!k->Start(&error)) {
            std::fprintf(stderr, "camera: %s\n", error.c_str());
            std::abort();
        }
        return k;
    }();
    return *cam;
}

struct PerSession {
    std::atomic<long> frames{0};
    std::atomic<long> allocations{0}, allocationsStart{-1};  // of the media thread
    std::atomic<double> cpu{0};                              // the media thread's processor time at its last frame
    std::atomic<double> cpuStart{-1};
};
PerSession g_sessions[kSessions];

void OnVideo(int key, void*, long, unsigned char*, int, int) {
    PerSession& p = g_sessions[key];
    const double now = ThreadCpu();
    double none = -1;
    p.cpuStart.compare_exchange_strong(none, now);
    p.cpu = now;
    long none2 = -1;
    p.allocationsStart.compare_exchange_strong(none2, t_allocations);
    p.allocations = t_allocations;
    ++p.frames;
}

void BM_Sessions_Vendrilac(benchmark::State& state) {
    cgicam::CgiCam& cam = Camera();
    for (auto _ : state) {
        std::vector<CVendrilacStreamer> s(kSessions);
        for (int i = 0; i < kSessions; ++i) {
            g_sessions[i].frames = 0;
            g_sessions[i].cpuStart = -1;
            g_sessions[i].allocationsStart = -1;
            if (s[static_cast<std::size_t>(i)].Open(i, nullptr) != 0) std::abort();
            s[static_cast<std::size_t>(i)].SetCbFuncReceiveVideoData(&OnVideo);
            std::string url = "http://admin:secret@127.0.0.1:" + std::to_string(cam.HttpPort()) + "/";
            const int rc = s[static_cast<std::size_t>(i)].Connect(url.data(), 1, 1, cam.HttpPort());
            if (rc != 0) {
                state.SkipWithError(("connect " + std::to_string(i) + ": " + std::to_string(rc)).c_str());
                return;
            }
            s[static_cast<std::size_t>(i)].Play();
        }
        std::this_thread::sleep_for(std::chrono::seconds(kSeconds));
        double cpu = 0;
        long frames = 0, allocations = 0;
        for (auto& p : g_sessions) {
            cpu += p.cpu - p.cpuStart;
            frames += p.frames;
            allocations += p.allocations - p.allocationsStart;
        }
        state.counters["allocs_per_frame"] =
            frames ? static_cast<double>(allocations) / static_cast<double>(frames) : 0;
        for (auto& x : s) x.Close();
        state.counters["frames"] = static_cast<double>(frames);
        state.counters["cpu_us_per_frame"] = frames ? cpu * 1e6 / static_cast<double>(frames) : 0;
    }
}

size_t Discard(char*, size_t size, size_t n, void* user) {
    *static_cast<std::size_t*>(user) += size * n;
    return size * n;
}

void BM_Sessions_CurlLoop(benchmark::State& state) {
    cgicam::CgiCam& cam = Camera();
    for (auto _ : state) {
        const auto before = cam.State().videoParts;
        std::atomic<bool> stop{false};
        std::mutex m;
        double cpu = 0;
        std::vector<std::thread> threads;
        const std::string url = "http://127.0.0.1:" + std::to_string(cam.HttpPort()) + "/ipcam/mpeg4.cgi?language=ie";
        for (int i = 0; i < kSessions; ++i) {
            threads.emplace_back([&] {
                const double start = ThreadCpu();
                CURL* e = curl_easy_init();
                std::size_t bytes = 0;
                curl_easy_setopt(e, CURLOPT_URL, url.c_str());
                curl_easy_setopt(e, CURLOPT_USERPWD, "admin:secret");
                curl_easy_setopt(e, CURLOPT_COOKIE, "VideoMode=2");
                curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Discard);
                curl_easy_setopt(e, CURLOPT_WRITEDATA, &bytes);
                curl_easy_setopt(e, CURLOPT_TIMEOUT, static_cast<long>(kSeconds));
                curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
                curl_easy_perform(e);
                curl_easy_cleanup(e);
                std::lock_guard<std::mutex> lock(m);
                cpu += ThreadCpu() - start;
            });
        }
        for (auto& t : threads) t.join();
        const auto frames = cam.State().videoParts - before;
        state.counters["frames"] = static_cast<double>(frames);
        state.counters["cpu_us_per_frame"] = frames ? cpu * 1e6 / static_cast<double>(frames) : 0;
    }
}

BENCHMARK(BM_Sessions_Vendrilac)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_Sessions_CurlLoop)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
