// CMsgThread post-to-OnMessage throughput against a plain mutex and
// condition-variable queue served by one thread, side by side. Each iteration
// posts a batch of messages and waits until the worker has handled the last.
#include <zyvcommon/MsgThread.h>

#include <win/sync.h>

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace {

// Messages per iteration: 999 with id 1, then one with id 2 that marks the end of the batch.
constexpr int kBatch = 1000;

class Counter : public CMsgThread {
public:
    // Runs while the members OnMessage uses still exist; in a base destructor they would already
    // be gone.
    ~Counter() override { DestroyThread(); }
    // Auto-reset and initially unsignalled, so each wait consumes one batch's signal and the next
    // batch starts clear.
    HANDLE done = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    long handled = 0;

protected:
    void OnMessage(UINT message, WPARAM, LPARAM) override {
        ++handled;
        if (message == 2) SetEvent(done);
    }
};

struct PlainQueue {
    struct Msg {
        unsigned message;
        uintptr_t w;
        intptr_t l;
    };
    std::mutex m;
    std::condition_variable cv;
    std::deque<Msg*> q;
    bool stop = false;
    long handled = 0;
    std::mutex doneM;
    std::condition_variable doneCv;
    bool batchDone = false;
    // Declared last because the thread starts in Run at once and needs every other member already
    // constructed.
    std::thread worker{[this] { Run(); }};

    ~PlainQueue() {
        {
            // Setting stop under m keeps the worker from missing it between testing the predicate
            // and going to sleep.
            std::lock_guard<std::mutex> g(m);
            stop = true;
        }
        cv.notify_one();
        worker.join();
    }
    void Post(unsigned message) {
        // The worker owns the message once it is queued and deletes it after handling.
        auto* r = new Msg{message, 0, 0};
        {
            std::lock_guard<std::mutex> g(m);
            q.push_back(r);
        }
        cv.notify_one();
    }
    void Run() {
        for (;;) {
            Msg* r;
            {
                std::unique_lock<std::mutex> g(m);
                cv.wait(g, [&] { return stop || !q.empty(); });
                // An empty queue here means stop was set; messages still queued at that time are
                // handled first.
                if (q.empty()) return;
                r = q.front();
                q.pop_front();
            }
            ++handled;
            if (r->message == 2) {
                std::lock_guard<std::mutex> g(doneM);
                batchDone = true;
                doneCv.notify_one();
            }
            delete r;
        }
    }
    void WaitBatch() {
        std::unique_lock<std::mutex> g(doneM);
        doneCv.wait(g, [&] { return batchDone; });
        // Cleared under doneM for the next batch, as the auto-reset event does for Counter.
        batchDone = false;
    }
};

}  // namespace

static void BM_CMsgThread_PostThroughput(benchmark::State& state) {
    Counter c;
    c.CreateThread();
    for (auto _ : state) {
        for (int i = 1; i < kBatch; ++i) c.PostMessageA(1, i, 0);
        c.PostMessageA(2, 0, 0);
        WaitForSingleObject(c.done, INFINITE);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
    c.DestroyThread();
    CloseHandle(c.done);
}
// Wall time is measured because much of the work runs on the worker, outside the benchmark
// thread's CPU time.
BENCHMARK(BM_CMsgThread_PostThroughput)->UseRealTime();

static void BM_MutexCondvarQueue_PostThroughput(benchmark::State& state) {
    PlainQueue q;
    for (auto _ : state) {
        for (int i = 1; i < kBatch; ++i) q.Post(1);
        q.Post(2);
        q.WaitBatch();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_MutexCondvarQueue_PostThroughput)->UseRealTime();

BENCHMARK_MAIN();
