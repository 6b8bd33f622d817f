// Test clips made with the system's ffmpeg at run time, split into the frames
// a recorder would hand over, and ffmpeg's own decoding of them.
#pragma once

#include <zyvtest/ScratchFolder.h>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace fixtures {

inline const std::string& TempDir() {
    static std::string dir = zyvtest::NewScratchFolderRemovedAtExit("corrimat-test");
    return dir;
}

inline std::string PathOf(const std::string& name) { return TempDir() + "/" + name; }

// Runs /usr/bin/ffmpeg with the arguments; true when it succeeded.
inline bool Ffmpeg(const std::string& args) {
    std::string cmd = "/usr/bin/ffmpeg -nostdin -hide_banner -loglevel error -y " + args + " </dev/null";
    return std::system(cmd.c_str()) == 0;
}

inline std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Splits an elementary stream into frames with libavcodec's parser.
inline std::vector<std::vector<uint8_t>> SplitFrames(const std::vector<uint8_t>& stream, AVCodecID id) {
    std::vector<std::vector<uint8_t>> frames;
    AVCodecParserContext* parser = av_parser_init(id);
    const AVCodec* codec = avcodec_find_decoder(id);
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    if (!parser || !ctx) return frames;
    std::vector<uint8_t> padded(stream);
    padded.resize(stream.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    const uint8_t* p = padded.data();
    int left = int(stream.size());
    for (;;) {
        uint8_t* out = nullptr;
        int outSize = 0;
        int used =
            av_parser_parse2(parser, ctx, &out, &outSize, left ? p : nullptr, left, AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
        if (outSize > 0) frames.emplace_back(out, out + outSize);
        if (left == 0 && outSize == 0) break;
        p += used;
        left -= used;
    }
    av_parser_close(parser);
    avcodec_free_context(&ctx);
    return frames;
}

inline std::vector<int16_t> ToSamples(const std::vector<uint8_t>& bytes) {
    std::vector<int16_t> s(bytes.size() / 2);
    for (size_t i = 0; i < s.size(); ++i) s[i] = int16_t(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    return s;
}

// Signal-to-noise ratio of `got` against `ref` over their common length, in dB.
inline double SnrDb(const std::vector<int16_t>& ref, const std::vector<int16_t>& got, size_t offset = 0) {
    double sig = 0, noise = 0;
    size_t n = std::min(ref.size(), got.size() > offset ? got.size() - offset : 0);
    for (size_t i = 0; i < n; ++i) {
        double r = ref[i], d = double(got[i + offset]) - r;
        sig += r * r;
        noise += d * d;
    }
    if (noise == 0) return 200.0;
    return 10.0 * std::log10(sig / noise);
}

// Peak signal-to-noise ratio of two BGRx pictures over the colour bytes, in dB.
inline double PsnrBgrx(const uint8_t* a, const uint8_t* b, size_t pixels) {
    double se = 0;
    for (size_t i = 0; i < pixels; ++i)
        for (int c = 0; c < 3; ++c) {
            double d = double(a[i * 4 + c]) - double(b[i * 4 + c]);
            se += d * d;
        }
    if (se == 0) return 200.0;
    double mse = se / double(pixels * 3);
    return 10.0 * std::log10(255.0 * 255.0 / mse);
}

}  // namespace fixtures
