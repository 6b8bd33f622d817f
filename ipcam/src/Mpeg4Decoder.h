// MPEG-4 part 2 decoding through XviD into YUY2: one of a library-wide
// table of 132 XviD decoder states per decoder.
#pragma once

class CMpeg4Decoder {
public:
    CMpeg4Decoder() = default;
    ~CMpeg4Decoder();
    CMpeg4Decoder(const CMpeg4Decoder&) = delete;
    CMpeg4Decoder& operator=(const CMpeg4Decoder&) = delete;

    // Initialises XviD for the process once; false when it failed (then for good).
    static bool InitXvid();
    // 0, or -201..-207, or XviD's own negative code.
    int Create(int width, int height, int colorType);
    // Decodes one frame into picture (width * height * 2 bytes). -208 without
    // a state; -229 when a VOL in the frame announces another size and -241
    // when one is cut off by the frame's end (nothing is written then).
    int Decode(const unsigned char* data, int length, unsigned char* picture);
    // Keeps the XviD decoder as a spare for the next Create of the same size
    // while the spares stay within their budget; destroys it otherwise.
    void Destroy();

    // XviD decoders kept for reuse (created but belonging to no state).
    static int SpareCount();
    // Destroys the spares.
    static void DropSpares();

private:
    int m_nState = -1;
};
