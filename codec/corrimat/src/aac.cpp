// CAxis_Decoder's AAC decoder (FAAD2).
#include <neaacdec.h>

#include <algorithm>
#include <cstring>

#include "corrimat/Axis_Decoder.h"

namespace {
// Bytes per sample in FAAD2's output; 24-bit samples arrive in 32-bit words, so they count as 4
// like the 32-bit and float formats.
int SampleBytes(int format) {
    switch (format) {
    case FAAD_FMT_16BIT: return 2;
    case FAAD_FMT_24BIT:
    case FAAD_FMT_32BIT:
    case FAAD_FMT_FLOAT: return 4;
    case FAAD_FMT_DOUBLE: return 8;
    default: return 2;
    }
}
}  // namespace

void CAxis_Decoder::OpenAACDecoder() {
    // A decoder held before is released rather than leaked.
    ClearAACDecoder();
    aac_ = NeAACDecOpen();
    aacConfig_ = nullptr;
}

int CAxis_Decoder::InitAACDecoder(tagAACDecoderInfo* info, BYTE outputFormat, DWORD defaultSampleRate, BYTE* data,
                                  DWORD length) {
    // Cleared before the checks, so a refused call leaves zeros; nInitResult can then be 0, so the
    // return value is what tells success.
    if (info) *info = tagAACDecoderInfo{};
    if (!aac_ || !info) return 0;
    NeAACDecConfigurationPtr cfg = NeAACDecGetCurrentConfiguration(aac_);
    aacConfig_ = cfg;
    if (!cfg) return 0;
    cfg->defSampleRate = defaultSampleRate;
    cfg->outputFormat = outputFormat;
    // Low-rate streams play at their own rate: no doubling for SBR that the
    // stream does not announce.
    cfg->dontUpSampleImplicitSBR = 1;
    // The configuration has to be accepted before NeAACDecInit, and aacSampleBytes_ changes only
    // after that, so it matches the format the decoder uses.
    if (!NeAACDecSetConfiguration(aac_, cfg)) return 0;
    aacSampleBytes_ = SampleBytes(outputFormat);
    unsigned long rate = 0;
    unsigned char channels = 0;
    long r = (data && length) ? NeAACDecInit(aac_, data, length, &rate, &channels) : -1;
    info->nInitResult = int32_t(r);
    // On a bad header nInitResult keeps the negative code while rate and channels stay 0.
    if (r < 0) return 0;
    info->nSampleRate = uint32_t(rate ? rate : defaultSampleRate);
    info->nChannels = channels;
    return 1;
}

void CAxis_Decoder::DoAACDecoder(void* output, tagAACFrameInfo* info, BYTE* data, DWORD length) {
    if (info) std::memset(info, 0, sizeof *info);
    if (!aac_ || !data || !length) return;
    NeAACDecFrameInfo fi{};
    void* pcm = NeAACDecDecode(aac_, &fi, data, length);

    // The samples go into the caller's buffer; its pointer is left as it was,
    // since the caller frees that buffer afterwards.
    uint8_t* dst = output ? *static_cast<uint8_t**>(output) : nullptr;
    size_t bytes = (pcm && !fi.error) ? size_t(fi.samples) * size_t(aacSampleBytes_) : 0;
    bytes = std::min<size_t>(bytes, kAACOutputBytes);
    // Cuts the capped size back to whole sample groups over all channels. Six float channels with
    // 6144 samples give 24576 bytes, capped to 16384, then to 16368, a multiple of 24. The max
    // keeps a zero channel count from dividing by zero.
    bytes -= bytes % size_t(aacSampleBytes_ * std::max<int>(1, fi.channels));
    if (dst && bytes) std::memcpy(dst, pcm, bytes);
    if (!dst) bytes = 0;

    if (!info) return;
    info->bytesconsumed = uint32_t(fi.bytesconsumed);
    // Counts what was copied, not what was decoded: 16368 bytes of float make 4092 samples.
    // AACFrameBytes relies on this.
    info->samples = uint32_t(bytes / size_t(aacSampleBytes_));
    info->channels = fi.channels;
    info->error = fi.error;
    info->samplerate = uint32_t(fi.samplerate);
    info->sbr = fi.sbr;
    info->object_type = fi.object_type;
    info->header_type = fi.header_type;
    info->num_front_channels = fi.num_front_channels;
    info->num_side_channels = fi.num_side_channels;
    info->num_back_channels = fi.num_back_channels;
    info->num_lfe_channels = fi.num_lfe_channels;
    std::memcpy(info->channel_position, fi.channel_position, sizeof info->channel_position);
    info->ps = fi.ps;
}

DWORD CAxis_Decoder::AACFrameBytes(const tagAACFrameInfo* info) const {
    return info ? DWORD(info->samples) * DWORD(aacSampleBytes_) : 0;
}

void CAxis_Decoder::CloseAACDecoder() { ClearAACDecoder(); }

// May be called repeatedly, since the handle is nulled. The configuration record belongs to the
// decoder, so its pointer is dropped too.
void CAxis_Decoder::ClearAACDecoder() {
    if (aac_) NeAACDecClose(aac_);
    aac_ = nullptr;
    aacConfig_ = nullptr;
}
