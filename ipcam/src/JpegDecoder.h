// Baseline JPEG decoding from memory into YUY2 (libjpeg-turbo): the header
// is read first (its size), then the whole picture.
#pragma once

class CJpegDecoder {
public:
    CJpegDecoder();
    ~CJpegDecoder();
    CJpegDecoder(const CJpegDecoder&) = delete;
    CJpegDecoder& operator=(const CJpegDecoder&) = delete;

    bool Ready() const { return m_pState != nullptr; }
    // 0 with the picture's size, or -226 when the header cannot be read.
    int ReadHeader(const unsigned char* data, int length, int* width, int* height);
    // Decodes into picture (width * height * 2 bytes for the header's size);
    // -226 when the header cannot be read, -229 when the picture is larger
    // than maxWidth x maxHeight. A picture broken further on is decoded as far
    // as it goes.
    int Decode(const unsigned char* data, int length, unsigned char* picture, int maxWidth, int maxHeight);

    struct State;

private:
    State* m_pState;
};
