/*
 * Tells MPEG-4 from JPEG by a frame's first bytes and reads its type and picture size from the
 * headers. A VOL's size stays in the parser object, so one object should see a stream's frames in
 * order. Outputs are filled as soon as they are known, even if the call then returns an error.
 */
#include "StreamHeader.h"

#include "vendrilac/VendrilacDecoder.h"

namespace {

constexpr int kVolBytes = 24;

// Bits are numbered from the top of the first byte: bit 9 is the second highest of p[1].
unsigned Bits(const unsigned char* p, int from, int count) {
    unsigned v = 0;
    for (int i = from; i < from + count; ++i) v = (v << 1) | ((p[i / 8] >> (7 - i % 8)) & 1u);
    return v;
}

void Set(int* out, int v) {
    if (out) *out = v;
}

}  // namespace

void ReadVolSize(const unsigned char* vol, int* width, int* height) {
    // The furthest bit read is 153, in byte 19, so the 24 bytes suffice.
    const bool identifier = Bits(vol, 9, 1) != 0;
    *width = static_cast<int>(Bits(vol, identifier ? 127 : 37, 13));
    *height = static_cast<int>(Bits(vol, identifier ? 141 : 51, 13));
}

int CStreamHeaderParser::Parse(const unsigned char* d, int n, int* codec, int* frameType, int* width, int* height) {
    if (!d || n < 24) return VDEC_E_SHORT;
    if (d[0] == 0 && d[1] == 0 && d[2] == 1) {
        Set(codec, VDEC_MPEG4);
        if (d[3] == 0xB6) {
            const int coding = d[4] >> 6;
            if (coding >= 2) return VDEC_E_NO_HEADER;  // B- or S-VOP
            m_nLastFrameType = coding == 0 ? 1 : 2;
            Set(frameType, m_nLastFrameType);
            // A buffer that starts with a VOP carries no size, so one from an earlier VOL is
            // needed.
            if (m_nWidth == 0 || m_nHeight == 0) return VDEC_E_NO_HEADER;
            Set(width, m_nWidth);
            Set(height, m_nHeight);
            return VDEC_OK;
        }
        bool vol = false;
        int lastType = 0;
        for (int i = 0; i + 3 < n; ++i) {
            if (d[i] != 0 || d[i + 1] != 0 || d[i + 2] != 1) continue;
            const unsigned char code = d[i + 3];
            if (code >= 0x20 && code <= 0x2F) {
                if (i + 4 + kVolBytes > n) return VDEC_E_NO_HEADER;  // cut off by the buffer's end
                ReadVolSize(d + i + 4, &m_nWidth, &m_nHeight);
                vol = true;
            } else if (code == 0xB6) {
                lastType = i + 4 < n && (d[i + 4] >> 6) == 0 ? 1 : -1;
            }
        }
        // The last VOP decides. A VOL followed by a P-VOP still updates the remembered size but
        // returns an error.
        if (lastType != 0) {
            m_nLastFrameType = lastType;
            Set(frameType, lastType);
        }
        if (!vol || lastType != 1) return VDEC_E_NO_HEADER;
        Set(width, m_nWidth);
        Set(height, m_nHeight);
        return VDEC_OK;
    }
    if (d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF) {
        Set(codec, VDEC_JPEG);
        Set(frameType, 1);
        for (int i = 2; i + 1 < n; ++i) {
            if (d[i] != 0xFF || d[i + 1] != 0xC0) continue;
            if (i + 9 > n) return VDEC_E_NO_HEADER;  // the frame header is cut off
            if (d[i + 4] != 8) return VDEC_E_NO_HEADER;
            // Both are stored high byte first: 01 E0 02 80 gives height 480 and width 640.
            Set(height, (d[i + 5] << 8) | d[i + 6]);
            Set(width, (d[i + 7] << 8) | d[i + 8]);
            return VDEC_OK;
        }
        return VDEC_E_NO_HEADER;
    }
    return VDEC_E_UNKNOWN;
}
