// AVIFile over FFmpeg: libavformat's AVI muxer, libavcodec's msmpeg4v3
// encoder (fourcc "MP43") for the compressed video stream, and 16-bit PCM.
#include <win/vfw.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
}

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

std::atomic<int> g_initCount{0};

// The compressor writes nothing on the console, as the system's compressors
// do not: FFmpeg's notes below errors from the encoders opened here (the
// msmpeg4 encoder notes every clipped coefficient, several times a picture)
// are dropped; every other message goes on to FFmpeg's own output.
int g_encoderMark;

void EncoderQuietLog(void* avcl, int level, const char* format, va_list args) {
    if (level > AV_LOG_ERROR && avcl && *static_cast<const AVClass* const*>(avcl) == avcodec_get_class() &&
        static_cast<const AVCodecContext*>(avcl)->opaque == &g_encoderMark)
        return;
    av_log_default_callback(avcl, level, format, args);
}

}  // namespace

struct IAVIStream;

struct IAVIFile {
    std::mutex lock;
    std::atomic<int> refs{1};
    AVFormatContext* ctx = nullptr;
    bool headerWritten = false;
    bool failed = false;
    std::vector<IAVIStream*> streams;  // not owned: each stream holds a reference to the file
    std::string path;
    // The scale and rate each muxed stream was created with, in stream order.
    std::vector<std::pair<uint32_t, uint32_t>> rates;

    HRESULT WriteHeader();
    HRESULT WritePacket(AVPacket* pkt);
    void Close();
    void KeepStreamRates();
};

struct IAVIStream {
    enum Kind { kVideoSource, kVideoCompressed, kAudio };
    std::atomic<int> refs{1};
    IAVIFile* file = nullptr;
    Kind kind = kAudio;
    AVISTREAMINFOA info{};
    AVICOMPRESSOPTIONS options{};
    IAVIStream* source = nullptr;  // the uncompressed stream of a compressed one
    AVStream* st = nullptr;
    AVCodecContext* enc = nullptr;
    // The pictures handed to the encoder; it may hold the last ones for a
    // while, and a picture it holds is not written over. The last one handed
    // in is kept as it is, to tell a repeat of it.
    std::vector<AVFrame*> frames;
    AVFrame* last = nullptr;
    int64_t picturesSent = 0, packetsWritten = 0;
    int width = 0, height = 0;
    bool planar = false;  // I420 input (else 32-bit)
    LONG nextPosition = 0;

    HRESULT DrainEncoder(bool flush);
    AVFrame* FreePicture();
    HRESULT WriteDropFrame(LONG position);
    void Free();
};

HRESULT IAVIFile::WriteHeader() {
    if (headerWritten) return AVIERR_OK;
    if (failed) return AVIERR_FILEWRITE;
    headerWritten = true;
    if (avformat_write_header(ctx, nullptr) < 0) {
        failed = true;
        return AVIERR_FILEWRITE;
    }
    return AVIERR_OK;
}

HRESULT IAVIFile::WritePacket(AVPacket* pkt) {
    if (failed) return AVIERR_FILEWRITE;
    if (av_interleaved_write_frame(ctx, pkt) < 0 || (ctx->pb && ctx->pb->error < 0)) {
        failed = true;
        return AVIERR_FILEWRITE;
    }
    return AVIERR_OK;
}

void IAVIFile::Close() {
    if (!ctx) return;
    if (ctx->nb_streams) {
        if (!headerWritten) WriteHeader();
        if (headerWritten && !failed && av_write_trailer(ctx) < 0) failed = true;
    }
    if (ctx->pb) avio_closep(&ctx->pb);
    avformat_free_context(ctx);
    ctx = nullptr;
    if (!failed) KeepStreamRates();
}

// The muxer writes each stream's rate in lowest terms (an audio stream of
// scale 2 and rate 16,000 as 1 and 8,000); the stream headers get the scale
// and rate that their streams were created with, which give the same clock.
void IAVIFile::KeepStreamRates() {
    FILE* f = std::fopen(path.c_str(), "r+b");
    if (!f) return;
    std::vector<unsigned char> head(65536);
    const size_t n = std::fread(head.data(), 1, head.size(), f);
    size_t p = 12, index = 0;
    while (p + 8 <= n && index < rates.size()) {
        uint32_t size;
        std::memcpy(&size, &head[p + 4], 4);
        if (std::memcmp(&head[p], "LIST", 4) == 0) {
            if (p + 12 > n || std::memcmp(&head[p + 8], "movi", 4) == 0) break;
            p += 12;
            continue;
        }
        if (std::memcmp(&head[p], "strh", 4) == 0 && size >= 28 && p + 8 + 28 <= n) {
            uint32_t scale, rate;
            std::memcpy(&scale, &head[p + 8 + 20], 4);
            std::memcpy(&rate, &head[p + 8 + 24], 4);
            const auto [wantScale, wantRate] = rates[index++];
            if (wantScale && wantRate && (wantScale != scale || wantRate != rate) &&
                static_cast<uint64_t>(wantScale) * rate == static_cast<uint64_t>(wantRate) * scale) {
                const uint32_t v[2] = {wantScale, wantRate};
                if (std::fseek(f, static_cast<long>(p + 8 + 20), SEEK_SET) == 0) std::fwrite(v, 4, 2, f);
            }
        }
        p += 8 + size + (size & 1);
    }
    std::fclose(f);
}

HRESULT IAVIStream::DrainEncoder(bool flush) {
    if (!enc) return AVIERR_OK;
    if (flush && avcodec_send_frame(enc, nullptr) < 0) return AVIERR_COMPRESSOR;
    AVPacket* pkt = av_packet_alloc();
    if (!pkt) return AVIERR_MEMORY;
    HRESULT hr = AVIERR_OK;
    for (;;) {
        const int r = avcodec_receive_packet(enc, pkt);
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) break;
        if (r < 0) {
            hr = AVIERR_COMPRESSOR;
            break;
        }
        av_packet_rescale_ts(pkt, enc->time_base, st->time_base);
        pkt->stream_index = st->index;
        ++packetsWritten;
        if (hr == AVIERR_OK) hr = file->WritePacket(pkt);
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    return hr;
}

// A picture the encoder does not hold, made when every one is held. Its
// lines are 64 samples longer than the picture, as long as those of the
// encoder's own pictures (which have edges): the encoder then reads it where
// it is instead of copying it first.
AVFrame* IAVIStream::FreePicture() {
    for (AVFrame* f : frames)
        if (f != last && av_frame_is_writable(f)) return f;
    AVFrame* f = av_frame_alloc();
    if (!f) return nullptr;
    f->format = AV_PIX_FMT_YUV420P;
    f->width = width + 64;
    f->height = height < 0 ? -height : height;
    if (av_frame_get_buffer(f, 64) < 0) {
        av_frame_free(&f);
        return nullptr;
    }
    f->width = width;
    frames.push_back(f);
    return f;
}

// A frame of no data at the position: the player shows the picture before
// it again (an AVI drop frame, indexed as a frame that is no key frame).
HRESULT IAVIStream::WriteDropFrame(LONG position) {
    AVPacket* pkt = av_packet_alloc();
    if (!pkt) return AVIERR_MEMORY;
    pkt->pts = pkt->dts = position;
    pkt->duration = 1;
    av_packet_rescale_ts(pkt, enc->time_base, st->time_base);
    pkt->stream_index = st->index;
    const HRESULT hr = file->WritePacket(pkt);
    av_packet_free(&pkt);
    return hr;
}

void IAVIStream::Free() {
    if (enc) avcodec_free_context(&enc);
    for (AVFrame*& f : frames) av_frame_free(&f);
    frames.clear();
    last = nullptr;
}

DWORD WINAPI VideoForWindowsVersion() { return 0x010A0000u; }

void WINAPI AVIFileInit() { ++g_initCount; }

void WINAPI AVIFileExit() {
    if (g_initCount > 0) --g_initCount;
}

HRESULT WINAPI AVIFileOpenA(PAVIFILE* out, LPCSTR path, UINT mode, void*) {
    if (!out) return AVIERR_BADPARAM;
    *out = nullptr;
    if (!path || !*path) return AVIERR_FILEOPEN;
    if (!(mode & OF_CREATE) || !(mode & (OF_WRITE | OF_READWRITE))) return AVIERR_UNSUPPORTED;
    auto file = std::make_unique<IAVIFile>();
    if (avformat_alloc_output_context2(&file->ctx, av_guess_format("avi", nullptr, nullptr), "avi", path) < 0 ||
        !file->ctx)
        return AVIERR_MEMORY;
    if (avio_open(&file->ctx->pb, path, AVIO_FLAG_WRITE) < 0) {
        avformat_free_context(file->ctx);
        file->ctx = nullptr;
        return AVIERR_FILEOPEN;
    }
    file->path = path;
    *out = file.release();
    return AVIERR_OK;
}

HRESULT WINAPI AVIFileCreateStreamA(PAVIFILE file, PAVISTREAM* out, AVISTREAMINFOA* info) {
    if (!out) return AVIERR_BADPARAM;
    *out = nullptr;
    if (!file || !info) return AVIERR_BADHANDLE;
    std::lock_guard<std::mutex> g(file->lock);
    if (file->headerWritten) return AVIERR_UNSUPPORTED;
    if (info->fccType != streamtypeVIDEO && info->fccType != streamtypeAUDIO) return AVIERR_BADFORMAT;
    if (!info->dwScale || !info->dwRate) return AVIERR_BADFORMAT;
    auto* s = new IAVIStream;
    s->file = file;
    s->info = *info;
    s->kind = info->fccType == streamtypeVIDEO ? IAVIStream::kVideoSource : IAVIStream::kAudio;
    ++file->refs;
    file->streams.push_back(s);
    *out = s;
    return AVIERR_OK;
}

HRESULT WINAPI AVIMakeCompressedStream(PAVISTREAM* out, PAVISTREAM source, AVICOMPRESSOPTIONS* options, void*) {
    if (!out) return AVIERR_BADPARAM;
    *out = nullptr;
    if (!source || !options || source->kind != IAVIStream::kVideoSource) return AVIERR_BADHANDLE;
    if (options->fccType != streamtypeVIDEO) return AVIERR_BADFORMAT;
    const DWORD handler = options->fccHandler;
    const bool mp43 = handler == mmioFOURCC('M', 'P', '4', '3') || handler == mmioFOURCC('m', 'p', '4', '3');
    if (!mp43 || !avcodec_find_encoder(AV_CODEC_ID_MSMPEG4V3)) return AVIERR_NOCOMPRESSOR;
    IAVIFile* file = source->file;
    std::lock_guard<std::mutex> g(file->lock);
    if (file->headerWritten) return AVIERR_UNSUPPORTED;
    auto* s = new IAVIStream;
    s->file = file;
    s->kind = IAVIStream::kVideoCompressed;
    s->info = source->info;
    s->options = *options;
    s->source = source;
    ++source->refs;
    ++file->refs;
    file->streams.push_back(s);
    *out = s;
    return AVIERR_OK;
}

namespace {

// 32-bit BGRX pictures (even sizes) into 4:2:0 planes, BT.601 studio range
// as the decoders read MP43: each 2 x 2 block gives four luma samples and
// the chroma of its mean colour. The rows from x on, one pixel at a time.
inline uint8_t Luma(const uint8_t* p) {
    return static_cast<uint8_t>(((66 * p[2] + 129 * p[1] + 25 * p[0] + 128) >> 8) + 16);
}

void LumaRow(const uint8_t* p, uint8_t* out, int x, int w) {
    for (; x < w; ++x) out[x] = Luma(p + 4 * x);
}

void ChromaRow(const uint8_t* p0, const uint8_t* p1, uint8_t* u, uint8_t* v, int x, int half) {
    for (; x < half; ++x) {
        const int b = p0[8 * x] + p0[8 * x + 4] + p1[8 * x] + p1[8 * x + 4];
        const int g = p0[8 * x + 1] + p0[8 * x + 5] + p1[8 * x + 1] + p1[8 * x + 5];
        const int r = p0[8 * x + 2] + p0[8 * x + 6] + p1[8 * x + 2] + p1[8 * x + 6];
        // The sums are four times the mean: the shift takes 10 bits.
        u[x] = static_cast<uint8_t>(((-38 * r - 74 * g + 112 * b + 512) >> 10) + 128);
        v[x] = static_cast<uint8_t>(((112 * r - 94 * g - 18 * b + 512) >> 10) + 128);
    }
}

#if defined(__x86_64__) || defined(__i386__)

// Two 16-bit factors in one 32-bit lane, for madd: lo times the lane's low
// half plus hi times its high half.
constexpr int Pair(int lo, int hi) {
    return static_cast<int>((static_cast<uint32_t>(static_cast<uint16_t>(hi)) << 16) | static_cast<uint16_t>(lo));
}

// The same sums as the rows above, 32 luma or 8 chroma samples at a time:
// the bytes are those the one-pixel code gives.
__attribute__((target("avx2"))) int LumaRowAvx2(const uint8_t* p, uint8_t* out, int w) {
    const __m256i low = _mm256_set1_epi32(0x00FF00FF);
    const __m256i kBR = _mm256_set1_epi32(Pair(25, 66)), kG = _mm256_set1_epi32(Pair(129, 0));
    const __m256i round = _mm256_set1_epi32(128), base = _mm256_set1_epi32(16);
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    int x = 0;
    for (; x + 32 <= w; x += 32) {
        __m256i y[4];
        for (int i = 0; i < 4; ++i) {
            const __m256i px = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 4 * (x + 8 * i)));
            const __m256i br = _mm256_and_si256(px, low), ga = _mm256_and_si256(_mm256_srli_epi32(px, 8), low);
            const __m256i sum = _mm256_add_epi32(_mm256_madd_epi16(br, kBR), _mm256_madd_epi16(ga, kG));
            y[i] = _mm256_add_epi32(_mm256_srli_epi32(_mm256_add_epi32(sum, round), 8), base);
        }
        const __m256i bytes =
            _mm256_packus_epi16(_mm256_packus_epi32(y[0], y[1]), _mm256_packus_epi32(y[2], y[3]));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), _mm256_permutevar8x32_epi32(bytes, order));
    }
    return x;
}

// u and v of four 2 x 2 blocks (eight pixels of each row) in the low lane
// of each 64-bit part.
__attribute__((target("avx2"))) inline void ChromaBlocks(const uint8_t* p0, const uint8_t* p1, __m256i* u, __m256i* v) {
    const __m256i low = _mm256_set1_epi32(0x00FF00FF);
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p0));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p1));
    __m256i br = _mm256_add_epi16(_mm256_and_si256(a, low), _mm256_and_si256(b, low));
    __m256i ga = _mm256_add_epi16(_mm256_and_si256(_mm256_srli_epi32(a, 8), low),
                                  _mm256_and_si256(_mm256_srli_epi32(b, 8), low));
    br = _mm256_add_epi16(br, _mm256_srli_epi64(br, 32));
    ga = _mm256_add_epi16(ga, _mm256_srli_epi64(ga, 32));
    const __m256i round = _mm256_set1_epi32(512), mid = _mm256_set1_epi32(128);
    const __m256i su = _mm256_add_epi32(_mm256_madd_epi16(br, _mm256_set1_epi32(Pair(112, -38))),
                                        _mm256_madd_epi16(ga, _mm256_set1_epi32(Pair(-74, 0))));
    const __m256i sv = _mm256_add_epi32(_mm256_madd_epi16(br, _mm256_set1_epi32(Pair(-18, 112))),
                                        _mm256_madd_epi16(ga, _mm256_set1_epi32(Pair(-94, 0))));
    *u = _mm256_add_epi32(_mm256_srai_epi32(_mm256_add_epi32(su, round), 10), mid);
    *v = _mm256_add_epi32(_mm256_srai_epi32(_mm256_add_epi32(sv, round), 10), mid);
}

__attribute__((target("avx2"))) inline void StoreChroma(__m256i first, __m256i second, uint8_t* out) {
    const __m256i keep = _mm256_set1_epi64x(0xFFFFFFFF);
    const __m256i both = _mm256_or_si256(_mm256_and_si256(first, keep), _mm256_slli_epi64(second, 32));
    const __m256i inOrder = _mm256_permutevar8x32_epi32(both, _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7));
    const __m128i words =
        _mm_packus_epi32(_mm256_castsi256_si128(inOrder), _mm256_extracti128_si256(inOrder, 1));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(words, words));
}

__attribute__((target("avx2"))) int ChromaRowAvx2(const uint8_t* p0, const uint8_t* p1, uint8_t* u, uint8_t* v,
                                                  int half) {
    int x = 0;
    for (; x + 8 <= half; x += 8) {
        __m256i u0, v0, u1, v1;
        ChromaBlocks(p0 + 8 * x, p1 + 8 * x, &u0, &v0);
        ChromaBlocks(p0 + 8 * x + 32, p1 + 8 * x + 32, &u1, &v1);
        StoreChroma(u0, u1, u + x);
        StoreChroma(v0, v1, v + x);
    }
    return x;
}

bool HasAvx2() {
    static const bool ok = __builtin_cpu_supports("avx2");
    return ok;
}

#else

int LumaRowAvx2(const uint8_t*, uint8_t*, int) { return 0; }
int ChromaRowAvx2(const uint8_t*, const uint8_t*, uint8_t*, uint8_t*, int) { return 0; }
bool HasAvx2() { return false; }

#endif

// Two rows at a time: their luma, then the chroma of the same two rows while
// they are still in the cache, so that the picture is read from memory once.
void BgraToI420(const uint8_t* src, ptrdiff_t stride, int w, int h, uint8_t* const planes[], const int lines[]) {
    const bool vector = HasAvx2();
    for (int y = 0; y < h; y += 2) {
        const uint8_t* p0 = src + stride * y;
        const uint8_t* p1 = p0 + stride;
        uint8_t* y0 = planes[0] + static_cast<ptrdiff_t>(lines[0]) * y;
        uint8_t* y1 = y0 + lines[0];
        LumaRow(p0, y0, vector ? LumaRowAvx2(p0, y0, w) : 0, w);
        LumaRow(p1, y1, vector ? LumaRowAvx2(p1, y1, w) : 0, w);
        uint8_t* u = planes[1] + static_cast<ptrdiff_t>(lines[1]) * (y / 2);
        uint8_t* v = planes[2] + static_cast<ptrdiff_t>(lines[2]) * (y / 2);
        ChromaRow(p0, p1, u, v, vector ? ChromaRowAvx2(p0, p1, u, v, w / 2) : 0, w / 2);
    }
}

// An I420 picture's planes into the encoder's picture.
void CopyI420(const uint8_t* src, int w, int h, uint8_t* const planes[], const int lines[]) {
    for (int y = 0; y < h; ++y)
        std::memcpy(planes[0] + static_cast<ptrdiff_t>(lines[0]) * y, src + static_cast<size_t>(w) * y, w);
    const uint8_t* u = src + static_cast<size_t>(w) * h;
    const uint8_t* v = u + static_cast<size_t>(w / 2) * (h / 2);
    for (int y = 0; y < h / 2; ++y) {
        std::memcpy(planes[1] + static_cast<ptrdiff_t>(lines[1]) * y, u + static_cast<size_t>(w / 2) * y, w / 2);
        std::memcpy(planes[2] + static_cast<ptrdiff_t>(lines[2]) * y, v + static_cast<size_t>(w / 2) * y, w / 2);
    }
}

// Two pictures of the encoder's layout hold the same samples.
bool SamePicture(const AVFrame* a, const AVFrame* b, int w, int h) {
    for (int plane = 0; plane < 3; ++plane) {
        const int pw = plane ? (w + 1) / 2 : w, ph = plane ? (h + 1) / 2 : h;
        for (int y = 0; y < ph; ++y)
            if (std::memcmp(a->data[plane] + static_cast<ptrdiff_t>(a->linesize[plane]) * y,
                            b->data[plane] + static_cast<ptrdiff_t>(b->linesize[plane]) * y, pw) != 0)
                return false;
    }
    return true;
}

HRESULT SetVideoFormat(IAVIStream* s, const BITMAPINFOHEADER& bih) {
    const bool rgb = bih.biBitCount == 32 && bih.biCompression == BI_RGB;
    const bool planar = bih.biBitCount == 12 && bih.biCompression == BI_I420;
    if (bih.biSize < sizeof(BITMAPINFOHEADER) || bih.biWidth <= 0 || bih.biHeight == 0 || bih.biPlanes != 1 ||
        !(rgb || planar))
        return AVIERR_BADFORMAT;
    const int w = bih.biWidth, h = bih.biHeight < 0 ? -bih.biHeight : bih.biHeight;
    if (w > 8192 || h > 8192 || (w & 1) || (h & 1)) return AVIERR_BADFORMAT;
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MSMPEG4V3);
    if (!codec) return AVIERR_NOCOMPRESSOR;
    AVCodecContext* enc = avcodec_alloc_context3(codec);
    if (!enc) return AVIERR_MEMORY;
    enc->width = w;
    enc->height = h;
    enc->pix_fmt = AV_PIX_FMT_YUV420P;
    enc->time_base = AVRational{static_cast<int>(s->info.dwScale), static_cast<int>(s->info.dwRate)};
    enc->framerate = AVRational{static_cast<int>(s->info.dwRate), static_cast<int>(s->info.dwScale)};
    enc->gop_size = (s->options.dwFlags & AVICOMPRESSF_KEYFRAMES) && s->options.dwKeyFrameEvery
                        ? static_cast<int>(s->options.dwKeyFrameEvery)
                        : 30;
    enc->max_b_frames = 0;
    // The compressor's quality 0..10000 as a fixed quantiser 31..2.
    const DWORD q = s->options.dwQuality > 10000 ? 10000 : s->options.dwQuality;
    enc->flags |= AV_CODEC_FLAG_QSCALE;
    enc->global_quality = FF_QP2LAMBDA * (31 - static_cast<int>(q * 29 / 10000));
    enc->codec_tag = mmioFOURCC('M', 'P', '4', '3');
    enc->opaque = &g_encoderMark;
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_callback(EncoderQuietLog); });
    IAVIFile* file = s->file;
    if (file->ctx->oformat->flags & AVFMT_GLOBALHEADER) enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(enc, codec, nullptr) < 0) {
        avcodec_free_context(&enc);
        return AVIERR_COMPRESSOR;
    }
    AVStream* st = avformat_new_stream(file->ctx, nullptr);
    if (!st || avcodec_parameters_from_context(st->codecpar, enc) < 0) {
        avcodec_free_context(&enc);
        return AVIERR_MEMORY;
    }
    st->codecpar->codec_tag = mmioFOURCC('M', 'P', '4', '3');
    st->time_base = enc->time_base;
    st->avg_frame_rate = enc->framerate;
    file->rates.emplace_back(s->info.dwScale, s->info.dwRate);
    s->enc = enc;
    s->st = st;
    s->width = w;
    s->height = bih.biHeight;  // positive: 32-bit rows bottom-up
    s->planar = planar;
    return AVIERR_OK;
}

HRESULT SetAudioFormat(IAVIStream* s, const WAVEFORMATEX& wf) {
    if (wf.wFormatTag != WAVE_FORMAT_PCM || wf.wBitsPerSample != 16 || wf.nChannels < 1 || wf.nChannels > 2 ||
        wf.nSamplesPerSec < 1000 || wf.nSamplesPerSec > 192000 || wf.nBlockAlign != wf.nChannels * 2)
        return AVIERR_BADFORMAT;
    AVStream* st = avformat_new_stream(s->file->ctx, nullptr);
    if (!st) return AVIERR_MEMORY;
    st->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
    st->codecpar->codec_id = AV_CODEC_ID_PCM_S16LE;
    st->codecpar->codec_tag = 1;
    st->codecpar->sample_rate = static_cast<int>(wf.nSamplesPerSec);
    av_channel_layout_default(&st->codecpar->ch_layout, wf.nChannels);
    st->codecpar->bits_per_coded_sample = 16;
    st->codecpar->block_align = wf.nBlockAlign;
    st->codecpar->bit_rate = static_cast<int64_t>(wf.nSamplesPerSec) * wf.nBlockAlign * 8;
    st->time_base = AVRational{1, static_cast<int>(wf.nSamplesPerSec)};
    s->file->rates.emplace_back(s->info.dwScale, s->info.dwRate);
    s->st = st;
    return AVIERR_OK;
}

}  // namespace

BOOL AVIConvertDibToI420(const void* pixels, int width, int height, void* out) {
    if (!pixels || !out || width <= 0 || height <= 0 || (width & 1) || (height & 1)) return FALSE;
    const int stride = width * 4;
    uint8_t* y = static_cast<uint8_t*>(out);
    uint8_t* u = y + static_cast<size_t>(width) * height;
    uint8_t* v = u + static_cast<size_t>(width / 2) * (height / 2);
    uint8_t* const planes[3] = {y, u, v};
    const int lines[3] = {width, width / 2, width / 2};
    // Bottom-up rows: start at the last row, step back.
    BgraToI420(static_cast<const uint8_t*>(pixels) + static_cast<size_t>(stride) * (height - 1), -stride, width, height,
               planes, lines);
    return TRUE;
}

HRESULT WINAPI AVIStreamSetFormat(PAVISTREAM s, LONG, LPVOID format, LONG size) {
    if (!s || !format) return AVIERR_BADHANDLE;
    std::lock_guard<std::mutex> g(s->file->lock);
    if (s->file->headerWritten) return AVIERR_UNSUPPORTED;
    if (s->st) return AVIERR_UNSUPPORTED;  // one format a stream
    switch (s->kind) {
    case IAVIStream::kVideoCompressed: {
        if (size < static_cast<LONG>(sizeof(BITMAPINFOHEADER))) return AVIERR_BADSIZE;
        BITMAPINFOHEADER bih;
        std::memcpy(&bih, format, sizeof bih);
        return SetVideoFormat(s, bih);
    }
    case IAVIStream::kAudio: {
        if (size < 16) return AVIERR_BADSIZE;
        WAVEFORMATEX wf{};
        std::memcpy(&wf, format, size < static_cast<LONG>(sizeof wf) ? static_cast<size_t>(size) : sizeof wf);
        return SetAudioFormat(s, wf);
    }
    default: return AVIERR_UNSUPPORTED;  // uncompressed video is written through its compressor
    }
}

HRESULT WINAPI AVIStreamWrite(PAVISTREAM s, LONG start, LONG samples, LPVOID buffer, LONG size, DWORD flags,
                              LONG* samplesWritten, LONG* bytesWritten) {
    if (samplesWritten) *samplesWritten = 0;
    if (bytesWritten) *bytesWritten = 0;
    if (!s || !s->st) return AVIERR_BADHANDLE;
    if (!buffer || size < 0 || samples <= 0 || start < 0) return AVIERR_BADPARAM;
    IAVIFile* file = s->file;
    std::lock_guard<std::mutex> g(file->lock);
    if (HRESULT hr = file->WriteHeader(); hr != AVIERR_OK) return hr;
    if (s->kind == IAVIStream::kVideoCompressed) {
        const int h = s->height < 0 ? -s->height : s->height;
        const LONG frameBytes = s->planar ? static_cast<LONG>(AVIImageSizeI420(s->width, h)) : s->width * h * 4;
        if (samples != 1 || size < frameBytes) return AVIERR_BADSIZE;
        if (start < s->nextPosition) return AVIERR_BADPARAM;  // positions only go forward
        AVFrame* frame = s->FreePicture();
        if (!frame) return AVIERR_MEMORY;
        const int stride = s->width * 4;
        const uint8_t* src = static_cast<const uint8_t*>(buffer);
        if (s->planar) {
            CopyI420(src, s->width, h, frame->data, frame->linesize);
        } else {
            // Bottom-up rows (positive height): start at the last row, step back.
            BgraToI420(s->height > 0 ? src + static_cast<size_t>(stride) * (h - 1) : src,
                       s->height > 0 ? -stride : stride, s->width, h, frame->data, frame->linesize);
        }
        // A picture the same as the one before (a repeat that fills the
        // stream's rate) is not compressed again: it becomes a drop frame,
        // as ffmpeg's own AVI files hold repeats. Only while the encoder
        // holds no packet back, so that the frames stay in their order.
        if (s->last && s->packetsWritten == s->picturesSent && SamePicture(frame, s->last, s->width, h)) {
            if (HRESULT hr = s->WriteDropFrame(start); hr != AVIERR_OK) return hr;
        } else {
            frame->pts = start;
            // With a fixed quantiser the encoder takes each picture's quality
            // as its lambda, as ffmpeg's own front end sets it; left 0, motion
            // search and mode choice weigh no bits.
            frame->quality = s->enc->global_quality;
            frame->pict_type =
                (flags & AVIIF_KEYFRAME) && s->enc->gop_size <= 1 ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
            if (avcodec_send_frame(s->enc, frame) < 0) return AVIERR_COMPRESSOR;
            s->last = frame;
            ++s->picturesSent;
            if (HRESULT hr = s->DrainEncoder(false); hr != AVIERR_OK) return hr;
        }
        s->nextPosition = start + 1;
    } else if (s->kind == IAVIStream::kAudio) {
        const int align = s->st->codecpar->block_align > 0 ? s->st->codecpar->block_align : 2;
        if (size % align) return AVIERR_BADSIZE;
        if (size == 0) return AVIERR_OK;
        AVPacket* pkt = av_packet_alloc();
        if (!pkt || av_new_packet(pkt, size) < 0) {
            av_packet_free(&pkt);
            return AVIERR_MEMORY;
        }
        std::memcpy(pkt->data, buffer, static_cast<size_t>(size));
        // The stream's position counts blocks of its sample size; the muxer's clock counts samples.
        const int64_t at = s->nextPosition > start ? s->nextPosition : start;
        pkt->pts = pkt->dts = at;
        pkt->duration = size / align;
        pkt->stream_index = s->st->index;
        pkt->flags |= AV_PKT_FLAG_KEY;
        const HRESULT hr = file->WritePacket(pkt);
        av_packet_free(&pkt);
        if (hr != AVIERR_OK) return hr;
        s->nextPosition = static_cast<LONG>(at + size / align);
    } else {
        return AVIERR_UNSUPPORTED;
    }
    if (samplesWritten) *samplesWritten = samples;
    if (bytesWritten) *bytesWritten = size;
    return AVIERR_OK;
}

ULONG WINAPI AVIFileRelease(PAVIFILE file) {
    if (!file) return 0;
    const int left = --file->refs;
    if (left > 0) return static_cast<ULONG>(left);
    {
        std::lock_guard<std::mutex> g(file->lock);
        file->Close();
    }
    delete file;
    return 0;
}

ULONG WINAPI AVIStreamRelease(PAVISTREAM s) {
    if (!s) return 0;
    const int left = --s->refs;
    if (left > 0) return static_cast<ULONG>(left);
    IAVIFile* file = s->file;
    IAVIStream* source = s->source;
    {
        std::lock_guard<std::mutex> g(file->lock);
        if (s->enc && file->headerWritten && !file->failed) s->DrainEncoder(true);
        s->Free();
        for (auto it = file->streams.begin(); it != file->streams.end(); ++it)
            if (*it == s) {
                file->streams.erase(it);
                break;
            }
    }
    delete s;
    if (source) AVIStreamRelease(source);
    AVIFileRelease(file);
    return 0;
}
