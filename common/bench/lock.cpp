// CLock uncontended Lock/Unlock against std::recursive_mutex, side by side:
// first in a process that runs one thread (where the C library's mutexes
// skip their atomic operations, and so does the critical section), then
// again while a second thread exists, so both take their atomic paths.
#include <zyvcommon/Lock.h>

#include <benchmark/benchmark.h>

#include <future>
#include <mutex>
#include <thread>

static void BM_CLock_LockUnlock(benchmark::State& state) {
    CLock lock;
    for (auto _ : state) {
        lock.Lock(1);
        benchmark::ClobberMemory();
        lock.Unlock();
    }
}
BENCHMARK(BM_CLock_LockUnlock);

static void BM_RecursiveMutex_LockUnlock(benchmark::State& state) {
    std::recursive_mutex m;
    for (auto _ : state) {
        m.lock();
        benchmark::ClobberMemory();
        m.unlock();
    }
}
BENCHMARK(BM_RecursiveMutex_LockUnlock);

// The platform critical section CLock is built on, for reference.
static void BM_CriticalSection_EnterLeave(benchmark::State& state) {
    CRITICAL_SECTION cs;
    InitializeCriticalSection(&cs);
    for (auto _ : state) {
        EnterCriticalSection(&cs);
        benchmark::ClobberMemory();
        LeaveCriticalSection(&cs);
    }
    DeleteCriticalSection(&cs);
}
BENCHMARK(BM_CriticalSection_EnterLeave);

// A second thread that only waits, for the runs below. Once a thread has
// started the process counts as multi-threaded for good, so these runs are
// registered last.
class OtherThread {
public:
    OtherThread() : worker_([f = release_.get_future()]() mutable { f.wait(); }) {}
    ~OtherThread() {
        release_.set_value();
        worker_.join();
    }

private:
    std::promise<void> release_;
    std::thread worker_;
};

static void BM_CLock_LockUnlock_OtherThreadRunning(benchmark::State& state) {
    OtherThread other;
    CLock lock;
    for (auto _ : state) {
        lock.Lock(1);
        benchmark::ClobberMemory();
        lock.Unlock();
    }
}
BENCHMARK(BM_CLock_LockUnlock_OtherThreadRunning);

static void BM_RecursiveMutex_LockUnlock_OtherThreadRunning(benchmark::State& state) {
    OtherThread other;
    std::recursive_mutex m;
    for (auto _ : state) {
        m.lock();
        benchmark::ClobberMemory();
        m.unlock();
    }
}
BENCHMARK(BM_RecursiveMutex_LockUnlock_OtherThreadRunning);

static void BM_CriticalSection_EnterLeave_OtherThreadRunning(benchmark::State& state) {
    OtherThread other;
    CRITICAL_SECTION cs;
    InitializeCriticalSection(&cs);
    for (auto _ : state) {
        EnterCriticalSection(&cs);
        benchmark::ClobberMemory();
        LeaveCriticalSection(&cs);
    }
    DeleteCriticalSection(&cs);
}
BENCHMARK(BM_CriticalSection_EnterLeave_OtherThreadRunning);

BENCHMARK_MAIN();
