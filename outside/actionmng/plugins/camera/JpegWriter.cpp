/*
 * Turns a 24-bit DIB into a JPEG and stores it at a path. The whole picture is encoded in memory
 * first, so one that the library refuses leaves an existing file untouched. Library errors come
 * back through a long jump and end as EINVAL, file errors as their errno.
 */
#include "JpegWriter.h"

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zyvact {

namespace {

struct ErrorTrap {
    // Must stay the first member: OnJpegError casts the library's pointer to it back to the whole
    // ErrorTrap.
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

void OnJpegError(j_common_ptr c) { std::longjmp(reinterpret_cast<ErrorTrap*>(c->err)->jump, 1); }

// Encodes into memory; false on a library error.
bool Encode(const BITMAPINFOHEADER& h, const BYTE* bits, int quality, std::vector<BYTE>& out) {
    const int w = h.biWidth, rows = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    // Rounds a row up to four bytes: width 5 has 15 pixel bytes and a stride of 16.
    const size_t stride = (static_cast<size_t>(w) * 3 + 3) & ~size_t(3);
    jpeg_compress_struct c{};
    ErrorTrap trap{};
    c.err = jpeg_std_error(&trap.mgr);
    trap.mgr.error_exit = OnJpegError;
    unsigned char* mem = nullptr;
    unsigned long size = 0;
    std::vector<BYTE> row(static_cast<size_t>(w) * 3);
    // A library error lands here with 1; row is built earlier, so the jump skips no destructor.
    if (setjmp(trap.jump)) {
        jpeg_destroy_compress(&c);
        std::free(mem);
        return false;
    }
    jpeg_create_compress(&c);
    jpeg_mem_dest(&c, &mem, &size);
    c.image_width = static_cast<JDIMENSION>(w);
    c.image_height = static_cast<JDIMENSION>(rows);
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, quality, TRUE);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        // A positive height means the bottom row comes first: with 480 rows, scanline 0 reads row
        // 479.
        const size_t y = h.biHeight > 0 ? static_cast<size_t>(rows) - 1 - c.next_scanline : c.next_scanline;
        const BYTE* src = bits + y * stride;
        for (int x = 0; x < w; ++x) {  // BGR to RGB
            row[x * 3] = src[x * 3 + 2];
            row[x * 3 + 1] = src[x * 3 + 1];
            row[x * 3 + 2] = src[x * 3];
        }
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    out.assign(mem, mem + size);
    jpeg_destroy_compress(&c);
    std::free(mem);
    return true;
}

}  // namespace

int WriteJpeg(const BITMAPINFOHEADER& header, const BYTE* bits, const CString& path, int quality) {
    if (!bits || header.biBitCount != 24 || header.biWidth <= 0 || header.biHeight == 0 || path.IsEmpty())
        return EINVAL;
    std::vector<BYTE> data;
    if (!Encode(header, bits, quality, data)) return EINVAL;
    FILE* f = std::fopen(path.GetString(), "wb");
    if (!f) return errno ? errno : EIO;
    int err = 0;
    if (std::fwrite(data.data(), 1, data.size(), f) != data.size()) err = errno ? errno : EIO;
    if (std::fflush(f) != 0 && !err) err = errno ? errno : EIO;
    // Closes even after a failed write; the first error is the one kept.
    if (std::fclose(f) != 0 && !err) err = errno ? errno : EIO;
    struct stat st {};
    // Only a regular file is removed, so a device or pipe named by path stays.
    if (err && ::stat(path.GetString(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(path.GetString());
    return err;
}

}  // namespace zyvact
