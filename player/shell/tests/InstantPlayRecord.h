// The 8148-byte record the client sends the instant player (and the instant
// player the player), as the tests build it: 44 zero bytes, the request (event
// item, event time, device, camera, user, the device again), the user's
// instant-player options.
#pragma once

#include <win/types.h>

#include <cstring>
#include <vector>

inline std::vector<BYTE> InstantPlayRecord(int user, int device, int camera, int32_t eventTime, int pre, int post) {
    std::vector<BYTE> r(8148, 0);
    auto put = [&](size_t at, int32_t v) { std::memcpy(r.data() + at, &v, 4); };
    put(44 + 4, 25);  // the event item
    put(44 + 264, eventTime);
    put(44 + 276, device);
    put(44 + 536, camera);
    put(44 + 1068, user);
    put(44 + 1332, device);
    put(8124, -1);
    put(8128, user);
    put(8132, pre);
    put(8136, post);
    return r;
}
