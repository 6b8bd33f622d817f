// CLock uncontended Lock/Unlock against std::recursive_mutex, side by side.
#include <zyvcommon/Lock.h>

#include <benchmark/benchmark.h>

#include <mutex>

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

BENCHMARK_MAIN();
