// The message pump of the tests whose windows, tiles and plug-in callbacks
// run on the test's thread: handles that thread's messages, waking at least
// every 25 ms, until the condition holds or rounds x 25 ms of wall-clock time
// have gone by. The bound is time, not a count of wake-ups: a queue that
// never empties would use the rounds up long before the time.
#pragma once

#include "win/message.h"

#include <chrono>

namespace zyvtest {

// Waits up to ms for a message, then handles every message the thread has.
inline void PumpMessagesOnce(DWORD ms) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, ms, QS_ALLINPUT);
    MSG m;
    while (PeekMessage(&m, HWND(), 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessage(&m);
    }
}

template <class F>
bool PumpMessagesUntil(F&& done, int rounds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(25) * rounds;
    while (!done()) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        PumpMessagesOnce(static_cast<DWORD>(left.count() < 25 ? left.count() : 25));
    }
    return done();
}

// Runs the thread's message loop, as a program's own does, for ms of
// wall-clock time (a thread timer ends it): what the benchmarks measure over
// a fixed time.
inline void RunMessageLoopFor(DWORD ms) {
    static bool done;
    done = false;
    const UINT_PTR timer = SetTimer(HWND(), 0, ms, [](HWND, UINT, UINT_PTR, DWORD) { done = true; });
    MSG msg;
    while (!done && GetMessage(&msg, HWND(), 0, 0)) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    KillTimer(HWND(), timer);
}

}  // namespace zyvtest
