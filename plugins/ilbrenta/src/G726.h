// A 32 kbit/s G.726 ADPCM decoder (4-bit codes, 8 kHz, 16-bit PCM out).
#pragma once

#include <win/types.h>

#include <cstdint>

namespace ilbrenta {

class CG726Decoder {
public:
    CG726Decoder() { Reset(); }
    void Reset();
    // Decodes size bytes (two codes each) into 2 * size samples. highFirst:
    // the first code of a byte is its high half.
    void Decode32(const BYTE* data, int size, bool highFirst, int16_t* out);
    int16_t DecodeCode(int code);

private:
    int PredictorZero() const;
    int PredictorPole() const;
    int StepSize() const;
    void Update(int y, int wi, int fi, int dq, int sr, int dqsez);

    long yl;
    short yu, dms, dml, ap;
    short a[2], b[6], pk[2], dq[6], sr[2];
    char td;
};

}  // namespace ilbrenta
