// One part of a server-push stream as the manager's HTTP engines cut it: the
// payload found always lies inside the part.
#include "dpm_p.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    const BYTE* payload = nullptr;
    int length = 0;
    if (ZyvPushPartPayload(data, static_cast<int>(size), &payload, &length)) {
        if (length <= 0 || payload < data || payload + length > data + size) abort();
        volatile BYTE sum = 0;
        for (int i = 0; i < length; ++i) sum = static_cast<BYTE>(sum + payload[i]);
    }
    return 0;
}
