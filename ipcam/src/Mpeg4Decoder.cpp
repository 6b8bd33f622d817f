#include "Mpeg4Decoder.h"

#include <xvid.h>

#include <mutex>

#include "StreamHeader.h"
#include "vendrilac/VendrilacDecoder.h"

namespace {

constexpr int kStates = 132;
constexpr int kXvidVersion = XVID_MAKE_VERSION(1, 2, 1);
constexpr int kColorYuy2 = 3;  // the colour type of packed 4:2:2 output

struct XvidState {
    int width, height, colorType;
    xvid_dec_create_t create;
    xvid_dec_stats_t stats;
    xvid_dec_frame_t frame;
    const CMpeg4Decoder* owner;
    int inUse;
    bool resized;  // XviD read a VOL of another size: not kept as a spare
};

std::mutex g_lock;  // guards the table, the count and the spares
XvidState g_states[kStates];
int g_count = 0;
int g_init = 0;  // 0 not tried, 1 done, -1 failed

// Creating an XviD decoder allocates and clears its pictures, about 18 bytes
// a pixel: on a reconnect that costs far more than decoding a second of
// video. A closed decoder is therefore kept for the next one of its size, the
// most recent first, within a budget of pixels (two 1920 x 1088 decoders,
// twelve of 704 x 480). A reused decoder starts again at a key frame with its
// VOL (the caller refuses P-VOPs before the first key frame), which sets
// everything that decoding reads.
struct Spare {
    void* handle;
    int width, height;
};
constexpr int kMaxSpares = 16;
constexpr long kSparePixels = 2L * 1920 * 1088;
Spare g_spares[kMaxSpares];
int g_spareCount = 0;
long g_sparePixelsHeld = 0;

// Under g_lock: a spare decoder of this size, or none.
void* TakeSpare(int width, int height) {
    for (int i = g_spareCount - 1; i >= 0; --i) {
        if (g_spares[i].width != width || g_spares[i].height != height) continue;
        void* handle = g_spares[i].handle;
        g_sparePixelsHeld -= static_cast<long>(width) * height;
        for (int j = i; j + 1 < g_spareCount; ++j) g_spares[j] = g_spares[j + 1];
        --g_spareCount;
        return handle;
    }
    return nullptr;
}

// Under g_lock: keeps the decoder when it fits the budget, else destroys it.
void GiveSpare(void* handle, int width, int height) {
    const long pixels = static_cast<long>(width) * height;
    if (g_spareCount < kMaxSpares && g_sparePixelsHeld + pixels <= kSparePixels) {
        g_spares[g_spareCount++] = Spare{handle, width, height};
        g_sparePixelsHeld += pixels;
        return;
    }
    xvid_decore(handle, XVID_DEC_DESTROY, nullptr, nullptr);
}

}  // namespace

bool CMpeg4Decoder::InitXvid() {
    std::lock_guard<std::mutex> lock(g_lock);
    if (g_init == 0) {
        xvid_gbl_init_t init{};
        init.version = kXvidVersion;
        init.cpu_flags = 0;  // detected by XviD
        init.debug = 0;
        g_init = xvid_global(nullptr, XVID_GBL_INIT, &init, nullptr) < 0 ? -1 : 1;
    }
    return g_init == 1;
}

CMpeg4Decoder::~CMpeg4Decoder() { Destroy(); }

int CMpeg4Decoder::Create(int width, int height, int colorType) {
    std::lock_guard<std::mutex> lock(g_lock);
    if (g_init != 1) return VDEC_E_XVID_INIT;
    if (g_count >= kStates) return VDEC_E_XVID_COUNT;
    int index = -1;
    for (int i = 0; i < kStates && index < 0; ++i)
        if (!g_states[i].inUse) index = i;
    if (index < 0) return VDEC_E_XVID_NO_STATE;
    if (width < 80 || width > 1900) return VDEC_E_XVID_WIDTH;
    if (height < 60 || height > 1600) return VDEC_E_XVID_HEIGHT;
    if ((width & 1) || (height & 1)) return VDEC_E_XVID_ODD;
    if (colorType < 0 || colorType > 12) return VDEC_E_XVID_COLOR;
    XvidState& s = g_states[index];
    s = XvidState{};
    s.create.version = kXvidVersion;
    s.create.width = width;
    s.create.height = height;
    s.stats.version = kXvidVersion;
    s.frame.version = kXvidVersion;
    s.frame.general = XVID_LOWDELAY;
    // XviD packs YUY2 itself in one pass over its picture. Having it write
    // planes into buffers of ours and packing them here was measured slower
    // (its plane copy alone costs about what its packing does), and this XviD
    // hands out no pointers to its own planes (XVID_CSP_INTERNAL gives none).
    s.frame.output.csp = XVID_CSP_YUY2;
    s.frame.output.stride[0] = 2 * width;
    if (void* spare = TakeSpare(width, height)) {
        s.create.handle = spare;
    } else {
        const int rc = xvid_decore(nullptr, XVID_DEC_CREATE, &s.create, nullptr);
        if (rc < 0) return rc;
    }
    s.width = width;
    s.height = height;
    s.colorType = colorType == 0 ? kColorYuy2 : colorType;
    s.owner = this;
    s.inUse = 1;
    ++g_count;
    m_nState = index;
    return 0;
}

int CMpeg4Decoder::Decode(const unsigned char* data, int length, unsigned char* picture) {
    if (m_nState < 0) return VDEC_E_XVID_DECODE;
    XvidState& s = g_states[m_nState];
    // Every VOL of the frame must announce the decoder's size: nothing of
    // another size reaches the picture buffer.
    for (int i = 0; i + 3 < length; ++i) {
        if (data[i] != 0 || data[i + 1] != 0 || data[i + 2] != 1 || data[i + 3] < 0x20 || data[i + 3] > 0x2F) continue;
        if (i + 4 + 24 > length) return VDEC_E_NO_HEADER;
        int w = 0, h = 0;
        ReadVolSize(data + i + 4, &w, &h);
        if (w != s.width || h != s.height) return VDEC_E_SIZE;
    }
    s.frame.output.plane[0] = picture;
    s.frame.bitstream = const_cast<unsigned char*>(data);
    s.frame.length = length;
    int consumed = 0;
    int rc = 0;
    do {
        s.stats.type = 0;
        rc = xvid_decore(s.create.handle, XVID_DEC_DECODE, &s.frame, &s.stats);
        if (rc < 0) break;
        // A VOL that XviD reads differently than the check above still stops here.
        if (s.stats.type == XVID_TYPE_VOL &&
            (s.stats.data.vol.width != s.width || s.stats.data.vol.height != s.height)) {
            s.resized = true;
            return VDEC_E_SIZE;
        }
        if (rc == 0) break;
        consumed += rc;
        s.frame.bitstream = static_cast<unsigned char*>(s.frame.bitstream) + rc;
        s.frame.length -= rc;
    } while (s.stats.type <= 0 && consumed < length && s.frame.length > 1);
    return rc < 0 ? rc : 0;
}

void CMpeg4Decoder::Destroy() {
    if (m_nState < 0) return;
    std::lock_guard<std::mutex> lock(g_lock);
    XvidState& s = g_states[m_nState];
    if (s.create.handle && !s.resized) GiveSpare(s.create.handle, s.create.width, s.create.height);
    else if (s.create.handle) xvid_decore(s.create.handle, XVID_DEC_DESTROY, nullptr, nullptr);
    s = XvidState{};
    if (g_count > 0) --g_count;
    m_nState = -1;
}

int CMpeg4Decoder::SpareCount() {
    std::lock_guard<std::mutex> lock(g_lock);
    return g_spareCount;
}

void CMpeg4Decoder::DropSpares() {
    std::lock_guard<std::mutex> lock(g_lock);
    for (int i = 0; i < g_spareCount; ++i) xvid_decore(g_spares[i].handle, XVID_DEC_DESTROY, nullptr, nullptr);
    g_spareCount = 0;
    g_sparePixelsHeld = 0;
}
