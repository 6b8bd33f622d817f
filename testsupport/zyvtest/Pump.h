// The message pump of the tests whose windows, tiles and plug-in callbacks
// run on the test's thread: handles that thread's messages in steps of 25 ms
// until the condition holds or the steps run out.
#pragma once

#include "win/message.h"

namespace zyvtest {

template <class F>
bool PumpMessagesUntil(F&& done, int rounds) {
    for (int i = 0; i < rounds && !done(); ++i) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 25, QS_ALLINPUT);
        MSG m;
        while (PeekMessage(&m, HWND(), 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessage(&m);
        }
    }
    return done();
}

}  // namespace zyvtest
