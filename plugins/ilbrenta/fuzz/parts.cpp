// Server-push parts of the camera's Motion-JPEG and audio streams: a cut
// frame always lies inside the part.
#include "IlbrentaParts.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    const BYTE* p = data;
    const int n = static_cast<int>(size);
    const BYTE* frame = nullptr;
    int length = 0;
    if (ilbrenta::CutVideoPart(p, n, &frame, &length)) {
        if (length <= 0 || frame < p || frame + length + 2 > p + n) abort();
        volatile BYTE sum = 0;
        for (int i = 0; i < length; ++i) sum = static_cast<BYTE>(sum + frame[i]);
    }
    if (ilbrenta::CutAudioPart(p, n, &frame, &length)) {
        if (length <= 0 || frame < p || frame + length > p + n) abort();
    }
    return 0;
}
