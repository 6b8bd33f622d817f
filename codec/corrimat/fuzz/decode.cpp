// Truncated and corrupt video and audio frames must never crash the decoder.
// Input: one byte choosing the decoder, then frames, each a 16-bit
// little-endian length and that many bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "corrimat/Axis_Decoder.h"

namespace {
std::vector<std::vector<uint8_t>> Frames(const uint8_t* p, size_t n) {
    std::vector<std::vector<uint8_t>> out;
    while (n >= 2 && out.size() < 64) {
        size_t len = size_t(p[0]) | (size_t(p[1]) << 8);
        p += 2;
        n -= 2;
        if (len > n) len = n;  // a truncated last frame
        out.emplace_back(p, p + len);
        p += len;
        n -= len;
    }
    return out;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    int mode = data[0] % 8;
    auto frames = Frames(data + 1, size - 1);
    CAxis_Decoder d;
    static const CodecID kVideo[] = {CODEC_ID_H264, CODEC_ID_MPEG4, CODEC_ID_MJPEG};
    int w, h;
    switch (mode) {
    case 0:
    case 1:
    case 2:
        if (!d.OpenCodecVideo(kVideo[mode])) return 0;
        for (auto& f : frames)
            if (d.DecodeVideo(f.data(), int(f.size()), &w, &h, f.size() & 1)) d.ConvertVideo();
        break;
    case 3: {
        if (!d.OpenCodecAudio(CODEC_ID_ADPCM_G726, 32000, 8000)) return 0;
        int bytes;
        for (auto& f : frames) d.DecodeAudio(f.data(), int(f.size()), &bytes);
        break;
    }
    case 4: {
        d.OpenAACDecoder();
        tagAACDecoderInfo info;
        if (frames.empty() || !d.InitAACDecoder(&info, 1, 8000, frames[0].data(), DWORD(frames[0].size()))) break;
        std::vector<BYTE> buffer(CAxis_Decoder::kAACOutputBytes);
        BYTE* out = buffer.data();
        tagAACFrameInfo fi;
        for (auto& f : frames) d.DoAACDecoder(&out, &fi, f.data(), DWORD(f.size()));
        d.CloseAACDecoder();
        break;
    }
    default: {
        // G.711 and the ADPCM decoders, into a small output to exercise the room checks.
        std::vector<BYTE> out(1000);
        int bytes;
        if (mode == 5) d.G721Init();
        else if (mode == 6) d.G726_Init(16 + 8 * (size % 4), 1 + int(size % 3));
        else d.G723_40Init();
        for (auto& f : frames) {
            d.G72XDecode(f.data(), int(f.size()), out.data(), int(out.size()), &bytes);
            d.G726Decode(f.data(), int(f.size()), out.data(), int(out.size()) - 1, &bytes);
            if (f.size() <= out.size() / 2) d.G711ALawDecode(f.data(), int(f.size()), out.data(), &bytes);
        }
        break;
    }
    }
    return 0;
}
