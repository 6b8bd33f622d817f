// Vendrilac's decoding side: MPEG-4 part 2 frames (XviD) and JPEG pictures
// into packed YCbCr 4:2:2 (YUY2, two bytes a pixel, rows of width * 2 bytes),
// G.711 mu-law into 16-bit samples, and codec, frame type and size read from
// a frame's headers without decoding. One object decodes on one thread at a
// time; different objects decode in parallel.
#pragma once

enum VendrilacDecoderResult : int {
    VDEC_OK = 0,
    VDEC_E_AUDIO_NOT_ULAW = -191,
    VDEC_E_AUDIO_NO_STATE = -192,
    VDEC_E_AUDIO_DIRECTION = -196,
    VDEC_E_AUDIO_OPEN = -198,
    VDEC_E_XVID_INIT = -201,   // XviD was never initialised
    VDEC_E_XVID_COUNT = -202,  // 132 XviD decoders exist
    VDEC_E_XVID_NO_STATE = -203,
    VDEC_E_XVID_WIDTH = -204,   // width outside 80..1900
    VDEC_E_XVID_HEIGHT = -205,  // height outside 60..1600
    VDEC_E_XVID_ODD = -206,     // width or height odd
    VDEC_E_XVID_COLOR = -207,
    VDEC_E_XVID_DECODE = -208,  // decoding without a state
    VDEC_E_NO_RECORD = -221,
    VDEC_E_NOT_OPEN = -222,
    VDEC_E_BAD_TYPE = -223,      // bad type or missing pointer
    VDEC_E_NO_KEY_FRAME = -225,  // P-VOP before the first key frame
    VDEC_E_JPEG_HEADER = -226,
    VDEC_E_NO_DECODER = -227,  // out of memory, JPEG decoder not set up, or no MPEG-4 decoder
    VDEC_E_NO_AUDIO = -228,
    VDEC_E_SIZE = -229,       // picture size differs from (or exceeds) the opened size
    VDEC_E_NO_HEADER = -241,  // no usable header (or one cut off by the buffer's end)
    VDEC_E_SHORT = -242,      // no data or fewer than 24 bytes
    VDEC_E_UNKNOWN = -243,    // neither MPEG-4 nor JPEG
};

// Decoder types and codec values.
enum : int { VDEC_MPEG4 = 1, VDEC_JPEG = 2 };

struct DecoderSession;

class CVendrilacDecoder {
public:
    CVendrilacDecoder();
    virtual ~CVendrilacDecoder();
    // Copies share the decoder.
    CVendrilacDecoder(const CVendrilacDecoder&) = default;
    CVendrilacDecoder& operator=(const CVendrilacDecoder&) = default;

    // type 1: MPEG-4 for width x height; type 2: JPEG (0 x 0: the first
    // picture's size); audio 1 also opens a mu-law decoder.
    int Open(int type, int width, int height, int audio);
    int Open_Jpeg(int type);
    int Close();
    // The picture buffer receives width * height * 2 bytes.
    int DecodeVideo(unsigned char* data, int length, unsigned char* picture, int* frameType);
    // A JPEG picture at most as large as the opened size.
    int Decode_Jpeg(unsigned char* data, int length, unsigned char* picture, int* frameType);
    // length mu-law bytes into length samples.
    int DecodeAudio(unsigned char* data, int length, short* samples);
    int GetVideoInfo(unsigned char* data, int length, int* codec, int* frameType, int* width, int* height);
    int GetVideoCodec(unsigned char* data, int length, int* codec);
    int GetVideoFrameType(unsigned char* data, int length, int* frameType);
    int GetVideoResolution(unsigned char* data, int length, int* width, int* height);
    int IsOpen();

private:
    DecoderSession* m_pRecord = nullptr;
};
