// CAxis_Decoder's FFmpeg audio half: any audio codec FFmpeg knows, to
// interleaved signed 16-bit PCM.
#include <algorithm>
#include <cmath>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
}

#include "codec_ids.h"
#include "corrimat/Axis_Decoder.h"

namespace {

// Room for 144,000 samples, or 1.5 seconds of 48 kHz stereo.
constexpr size_t kAudioOutputBytes = 288000;

// Rounds, then clamps, because full scale does not fit: 1.0 becomes 32768 and is held at 32767,
// while -1.0 gives exactly -32768.
int16_t FromFloat(double s) {
    double v = std::lround(s * 32768.0);
    return int16_t(std::clamp(v, -32768.0, 32767.0));
}

// One sample of channel `c`, index `i` of the frame, as signed 16 bits.
int16_t SampleAt(const AVFrame* f, int c, int i, int channels) {
    AVSampleFormat fmt = AVSampleFormat(f->format);
    bool planar = av_sample_fmt_is_planar(fmt);
    const uint8_t* base = planar ? f->extended_data[c] : f->extended_data[0];
    // Planar formats keep one plane per channel; packed ones interleave in plane 0, so channel 1
    // of sample 3 in stereo is at 3 * 2 + 1 = 7.
    int idx = planar ? i : i * channels + c;
    switch (av_get_packed_sample_fmt(fmt)) {
    // Unsigned bytes are centred on 128: 0 becomes -32768, 128 becomes 0 and 255 becomes 32512.
    case AV_SAMPLE_FMT_U8: return int16_t((int(base[idx]) - 128) << 8);
    case AV_SAMPLE_FMT_S16: {
        int16_t s;
        std::memcpy(&s, base + size_t(idx) * 2, 2);
        return s;
    }
    case AV_SAMPLE_FMT_S32: {
        int32_t s;
        std::memcpy(&s, base + size_t(idx) * 4, 4);
        // Keeps the top 16 bits; the lower ones are dropped without rounding.
        return int16_t(s >> 16);
    }
    case AV_SAMPLE_FMT_S64: {
        int64_t s;
        std::memcpy(&s, base + size_t(idx) * 8, 8);
        return int16_t(s >> 48);
    }
    case AV_SAMPLE_FMT_FLT: {
        float s;
        std::memcpy(&s, base + size_t(idx) * 4, 4);
        return FromFloat(s);
    }
    case AV_SAMPLE_FMT_DBL: {
        double s;
        std::memcpy(&s, base + size_t(idx) * 8, 8);
        return FromFloat(s);
    }
    default: return 0;
    }
}

// Appends the frame as interleaved 16-bit PCM; stops where the buffer ends.
size_t AppendFrame(const AVFrame* f, uint8_t* out, size_t used, size_t room) {
    int channels = f->ch_layout.nb_channels;
    if (channels <= 0) return used;
    for (int i = 0; i < f->nb_samples; ++i) {
        // Checked for all channels at once, so the output never ends in the middle of an
        // interleaved group.
        if (used + size_t(channels) * 2 > room) break;
        for (int c = 0; c < channels; ++c) {
            int16_t s = SampleAt(f, c, i, channels);
            std::memcpy(out + used, &s, 2);
            used += 2;
        }
    }
    return used;
}

}  // namespace

int CAxis_Decoder::OpenCodecAudio(CodecID codec, int bitRate, int sampleRate) {
    CAudioDecoderCore& a = audio_;
    // Closing first means a failed open leaves no decoder behind, not even the earlier one.
    CloseCodecAudio();
    AVCodecID id = corrimat::ModernCodecId(codec);
    if (id == AV_CODEC_ID_NONE || avcodec_get_type(id) != AVMEDIA_TYPE_AUDIO) return 0;
    a.codec = avcodec_find_decoder(id);
    if (!a.codec) return 0;
    a.context = avcodec_alloc_context3(a.codec);
    a.frame = av_frame_alloc();
    a.pkt = av_packet_alloc();
    if (!a.context || !a.frame || !a.pkt) {
        CloseCodecAudio();
        return 0;
    }
    av_channel_layout_default(&a.context->ch_layout, 1);
    // These fields must be set before avcodec_open2 reads them. For G.726 they also give the code
    // width: 32000 / 8000 = 4 bits.
    a.context->bit_rate = bitRate;
    a.context->sample_rate = sampleRate;
    a.context->codec_id = id;
    a.context->codec_type = AVMEDIA_TYPE_AUDIO;
    // Today's G.726 decoder takes its code width from the bits per sample.
    if (id == AV_CODEC_ID_ADPCM_G726 && sampleRate > 0) a.context->bits_per_coded_sample = bitRate / sampleRate;
    if (avcodec_open2(a.context, a.codec, nullptr) < 0) {
        CloseCodecAudio();
        return 0;
    }
    a.output.assign(kAudioOutputBytes, 0);
    return 1;
}

// Returns null on refused input, leaving *bytes untouched. A packet that yields no frame yet still
// returns the buffer, with *bytes set to 0.
BYTE* CAxis_Decoder::DecodeAudio(BYTE* data, int length, int* bytes) {
    CAudioDecoderCore& a = audio_;
    if (!a.context || !data || length <= 0) return nullptr;
    if (a.packet.size() < size_t(length) + AV_INPUT_BUFFER_PADDING_SIZE)
        a.packet.resize(size_t(length) + AV_INPUT_BUFFER_PADDING_SIZE);
    std::memcpy(a.packet.data(), data, size_t(length));
    // FFmpeg's bit readers may read past the end of the data, so the copy carries zeroed padding
    // that the caller's buffer need not have.
    std::memset(a.packet.data() + length, 0, AV_INPUT_BUFFER_PADDING_SIZE);
    a.pkt->data = a.packet.data();
    a.pkt->size = length;
    int sent = avcodec_send_packet(a.context, a.pkt);
    // The packet only borrows the vector's memory, which a later resize can move, so the pointer
    // is not kept.
    a.pkt->data = nullptr;
    a.pkt->size = 0;
    if (sent < 0) return nullptr;
    size_t used = 0;
    // One packet can hold several frames, so the decoder is drained; frames that no longer fit are
    // still received and dropped.
    while (avcodec_receive_frame(a.context, a.frame) == 0) {
        used = AppendFrame(a.frame, a.output.data(), used, a.output.size());
        av_frame_unref(a.frame);
    }
    if (bytes) *bytes = int(used);
    return a.output.data();
}

// The FFmpeg free calls accept null and null the pointers, so this also cleans up a half-finished
// open, and DecodeAudio then refuses work.
void CAxis_Decoder::CloseCodecAudio() {
    CAudioDecoderCore& a = audio_;
    avcodec_free_context(&a.context);
    av_frame_free(&a.frame);
    av_packet_free(&a.pkt);
    a.codec = nullptr;
}
