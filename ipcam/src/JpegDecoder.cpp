/*
 * Decodes JPEG pictures from memory into YUY2 with one libjpeg object that lives as long as the
 * decoder and is reused for each picture. libjpeg reports fatal errors through OnError, which
 * jumps back to the setjmp of the method that made the call, so each method sets its own before
 * calling the library. ReadHeader and Decode both start from the compressed bytes and leave the
 * object idle again. The object and its jump buffer are shared state, so one decoder serves one
 * call at a time.
 */
#include "JpegDecoder.h"

#include <cstdio>
#include <csetjmp>
#include <cstring>
#include <new>
#include <vector>

#include <jpeglib.h>

#include "vendrilac/VendrilacDecoder.h"

struct CJpegDecoder::State {
    jpeg_decompress_struct cinfo;
    // mgr must stay the first member: libjpeg knows only its address, and OnError casts that back
    // to the whole Error.
    struct Error {
        jpeg_error_mgr mgr;
        std::jmp_buf jump;
    } error;
    // Kept here and not as a local of Decode, because longjmp runs no destructors and would leak
    // it.
    std::vector<unsigned char> row;
};

namespace {

void OnError(j_common_ptr c) {
    auto* e = reinterpret_cast<CJpegDecoder::State::Error*>(c->err);
    // libjpeg does not expect error_exit to return, so control has to leave by the jump.
    std::longjmp(e->jump, 1);
}
void OnMessage(j_common_ptr) {}  // warnings are not printed

// Packs one row of YCbCr (three bytes a pixel) into YUY2, the chroma of a
// pixel pair averaged.
void PackRow(const unsigned char* in, unsigned char* out, int width) {
    int x = 0;
    for (; x + 1 < width; x += 2, in += 6, out += 4) {
        out[0] = in[0];
        // Adding 1 rounds halves up: 100 and 103 give 204 >> 1 = 102. The output order is Y, Cb,
        // Y, Cr.
        out[1] = static_cast<unsigned char>((in[1] + in[4] + 1) >> 1);
        out[2] = in[3];
        out[3] = static_cast<unsigned char>((in[2] + in[5] + 1) >> 1);
    }
    // Only two bytes are left in a row of width * 2, so the pixel's Cr is not stored.
    if (x < width) {  // an odd last pixel
        out[0] = in[0];
        out[1] = in[1];
    }
}

}  // namespace

CJpegDecoder::CJpegDecoder() : m_pState(new (std::nothrow) State()) {
    if (!m_pState) return;
    // jpeg_std_error fills in the whole table, so our two handlers go in after it, and all of it
    // before jpeg_create_decompress, which can already raise an error.
    m_pState->cinfo.err = jpeg_std_error(&m_pState->error.mgr);
    m_pState->error.mgr.error_exit = &OnError;
    m_pState->error.mgr.output_message = &OnMessage;
    if (setjmp(m_pState->error.jump)) {
        delete m_pState;
        m_pState = nullptr;
        return;
    }
    jpeg_create_decompress(&m_pState->cinfo);
}

CJpegDecoder::~CJpegDecoder() {
    if (!m_pState) return;
    jpeg_destroy_decompress(&m_pState->cinfo);
    delete m_pState;
}

int CJpegDecoder::ReadHeader(const unsigned char* data, int length, int* width, int* height) {
    if (!m_pState || !data || length <= 0) return VDEC_E_JPEG_HEADER;
    jpeg_decompress_struct& c = m_pState->cinfo;
    if (setjmp(m_pState->error.jump)) {
        jpeg_abort_decompress(&c);
        return VDEC_E_JPEG_HEADER;
    }
    jpeg_mem_src(&c, data, static_cast<unsigned long>(length));
    if (jpeg_read_header(&c, TRUE) != JPEG_HEADER_OK) {
        jpeg_abort_decompress(&c);
        return VDEC_E_JPEG_HEADER;
    }
    *width = static_cast<int>(c.image_width);
    *height = static_cast<int>(c.image_height);
    // Puts the object back to idle but keeps it allocated, so that Decode can read the same data
    // from its start.
    jpeg_abort_decompress(&c);
    return 0;
}

int CJpegDecoder::Decode(const unsigned char* data, int length, unsigned char* picture, int maxWidth, int maxHeight) {
    if (!m_pState || !data || length <= 0) return VDEC_E_JPEG_HEADER;
    jpeg_decompress_struct& c = m_pState->cinfo;
    // volatile because it changes between setjmp and longjmp; an ordinary local would have an
    // indeterminate value after the jump.
    volatile bool started = false;
    if (setjmp(m_pState->error.jump)) {
        jpeg_abort_decompress(&c);
        return started ? 0 : VDEC_E_JPEG_HEADER;  // the picture's result is not reported once it began
    }
    jpeg_mem_src(&c, data, static_cast<unsigned long>(length));
    if (jpeg_read_header(&c, TRUE) != JPEG_HEADER_OK) {
        jpeg_abort_decompress(&c);
        return VDEC_E_JPEG_HEADER;
    }
    const int width = static_cast<int>(c.image_width);
    const int height = static_cast<int>(c.image_height);
    // Refused before the first row is written, so picture is untouched.
    if (width > maxWidth || height > maxHeight) {
        jpeg_abort_decompress(&c);
        return VDEC_E_SIZE;
    }
    // jpeg_read_header sets the defaults for these fields and jpeg_start_decompress uses them, so
    // they are changed between the two.
    c.out_color_space = JCS_YCbCr;
    c.dct_method = JDCT_ISLOW;
    started = true;
    jpeg_start_decompress(&c);
    m_pState->row.resize(static_cast<std::size_t>(width) * 3);
    while (c.output_scanline < c.output_height) {
        unsigned char* rows[1] = {m_pState->row.data()};
        // Taken before the read, which moves output_scanline on. At width 640, row 2 starts at
        // byte 2560.
        const unsigned y = c.output_scanline;
        if (jpeg_read_scanlines(&c, rows, 1) != 1) break;
        PackRow(m_pState->row.data(), picture + static_cast<std::size_t>(y) * width * 2, width);
    }
    jpeg_finish_decompress(&c);
    return 0;
}
