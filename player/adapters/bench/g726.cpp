// G.726-24 decoding of the RUVORO sound player (its repacking of the
// recorder's codes and Corrimat's decoder) against FFmpeg's own g726le
// decoder on the same bytes: one second of ffmpeg-made sound a round.
#include <playeradapters/RuvoroAudio.h>

#include <zyvtest/ScratchFolder.h>

#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// The sound is made once, on the first call, and both benchmarks share it, so the ffmpeg run stays
// outside the timed loops. A failed run gives an empty vector, and the block loops then have
// nothing to decode.
const std::vector<unsigned char>& Sound() {
    static const std::vector<unsigned char> bytes = [] {
        const std::string dir = zyvtest::NewScratchFolderRemovedAtExit("g726-bench"), out = dir + "/sound.g726";
        const std::string cmd = "/usr/bin/ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "
                                "\"aevalsrc=0.4*sin(2*PI*440*t)+0.2*sin(2*PI*1234*t):s=8000:d=1\" -ac 1 -acodec g726le "
                                "-b:a 24k -f g726le " + out + " </dev/null";
        if (std::system(cmd.c_str()) != 0) return std::vector<unsigned char>();
        std::ifstream f(out, std::ios::binary);
        return std::vector<unsigned char>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }();
    return bytes;
}

void RuvoroPlayer(benchmark::State& state) {
    const auto& in = Sound();
    CRuvoroAudioPlayer player;
    // Codes are 3 bits, so a byte holds 8/3 samples: 3,000 bytes of sound make 8,000 samples, and
    // a 120-byte block makes 320. Each call writes from the start of the buffer again.
    std::vector<short> pcm(in.size() * 8 / 3 + 64);
    for (auto _ : state) {
        // In the recorder's blocks of 120 bytes.
        for (size_t at = 0; at + 120 <= in.size(); at += 120)
            benchmark::DoNotOptimize(player.DecodeG726(in.data() + at, 120, pcm.data(), static_cast<int>(pcm.size())));
    }
    // Counts the coded bytes, not the PCM, so both benchmarks' rates compare directly.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(in.size()));
}

void FfmpegG726le(benchmark::State& state) {
    const auto& in = Sound();
    const AVCodec* codec = avcodec_find_decoder_by_name("g726le");
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    ctx->sample_rate = 8000;
    // Raw G.726 has no header to carry the code size, so it must be set before avcodec_open2; 3
    // bits at 8,000 Hz is the 24 kbit/s of the sound.
    ctx->bits_per_coded_sample = 3;
    av_channel_layout_default(&ctx->ch_layout, 1);
    if (avcodec_open2(ctx, codec, nullptr) < 0) {
        state.SkipWithError("g726le");
        return;
    }
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    // FFmpeg may read past the end of its input and wants zeroed padding there. The copies below
    // overwrite only the first 120 bytes, so the padding stays zero.
    std::vector<unsigned char> buf(120 + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    for (auto _ : state) {
        for (size_t at = 0; at + 120 <= in.size(); at += 120) {
            std::copy(in.begin() + static_cast<long>(at), in.begin() + static_cast<long>(at + 120), buf.begin());
            pkt->data = buf.data();
            pkt->size = 120;
            // The decoder is drained after each packet, as it may refuse new input while frames
            // wait to be read.
            avcodec_send_packet(ctx, pkt);
            while (avcodec_receive_frame(ctx, frame) == 0) av_frame_unref(frame);
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(in.size()));
    av_frame_free(&frame);
    // Does not free the bytes behind pkt->data, which belong to buf.
    av_packet_free(&pkt);
    avcodec_free_context(&ctx);
}

BENCHMARK(RuvoroPlayer)->Unit(benchmark::kMicrosecond);
BENCHMARK(FfmpegG726le)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
