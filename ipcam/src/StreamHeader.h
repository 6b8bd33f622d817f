// Codec, frame type and picture size of a frame, read from its headers.
#pragma once

// Frame types: 1 key frame (I-VOP or JPEG), 2 P-VOP, -1 the buffer's last VOP
// is no I-VOP.
class CStreamHeaderParser {
public:
    // 0, or -241 (no usable header), -242 (fewer than 24 bytes), -243 (neither
    // MPEG-4 nor JPEG). Outputs may be null. A VOL's size is remembered for the
    // VOPs that follow.
    int Parse(const unsigned char* data, int length, int* codec, int* frameType, int* width, int* height);

    int m_nLastFrameType = 0;
    int m_nWidth = 0, m_nHeight = 0;
};

// The picture size in the 24 bytes after a VOL start code (two layouts: with
// and without object layer identifier).
void ReadVolSize(const unsigned char* vol24, int* width, int* height);
