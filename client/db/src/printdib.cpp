// Bitmap files on the page: the headers and colour table read into a block,
// the image bits behind them, drawn stretched into the page's rectangle.
//
// Every size the file gives is checked against the file before it is used:
// the bits offset lies behind the headers and inside the file, the image
// bits the header asks for are all there, and the picture's dimensions are
// bounded, so a damaged file prints nothing instead of reading past its end.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "clientdb/printpage.h"

namespace printdib {
namespace {

// The loaded bitmap: one at a time, on the user-interface thread.
bool g_loaded = false;
// The header and colour table alone; g_full holds the same followed by the image bits, and is the
// one that is drawn.
std::unique_ptr<Block> g_info;
std::unique_ptr<Block> g_full;

const LONG kMaxSide = 32768;

// Built byte by byte, so neither the alignment of p nor the byte order of the machine matters.
uint32_t U32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}
uint16_t U16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// Puts the file position back afterwards, since callers go on reading from it. Returns -1 when the
// position or the end cannot be reached.
long FileSize(FILE* f) {
    long at = std::ftell(f);
    if (at < 0 || std::fseek(f, 0, SEEK_END) != 0) return -1;
    long size = std::ftell(f);
    std::fseek(f, at, SEEK_SET);
    return size;
}

// Bytes of image bits an uncompressed bitmap of this header has.
uint64_t ComputedImageSize(const BITMAPINFOHEADER& h) {
    // A negative height marks a picture stored top row first. It is widened before the sign is
    // turned, because the smallest 32-bit value has no positive counterpart.
    uint64_t rows = static_cast<uint64_t>(h.biHeight < 0 ? -static_cast<int64_t>(h.biHeight) : h.biHeight);
    // Rows are padded to four bytes: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4 words,
    // so 16 bytes.
    return ((static_cast<uint64_t>(h.biBitCount) * static_cast<uint64_t>(h.biWidth) + 31) / 32) * 4 * rows;
}

}  // namespace

// Takes either header form, told apart by its size field: the bit count lies at byte 10 of the
// 12-byte form and at byte 14 of the longer one. Only the longer form can give a count of its own,
// which goes before the one derived from the bits. More than 8 bits without a count means no
// table.
WORD DibNumColors(const void* header) {
    const auto* p = static_cast<const unsigned char*>(header);
    uint32_t size = U32(p);
    WORD bits;
    if (size == sizeof(BITMAPCOREHEADER)) {
        bits = U16(p + 10);
    } else {
        uint32_t used = U32(p + 32);
        if (used != 0) return static_cast<WORD>(used > 0xFFFF ? 0xFFFF : used);
        bits = U16(p + 14);
    }
    switch (bits) {
    case 1: return 2;
    case 4: return 16;
    case 8: return 256;
    default: return 0;
    }
}

// In bytes: the short header has three per entry, the long one four, so 256 colours take 768 or
// 1024.
WORD DibPaletteSize(const void* header) {
    uint32_t size = U32(static_cast<const unsigned char*>(header));
    uint32_t n = DibNumColors(header) * (size == sizeof(BITMAPCOREHEADER) ? 3u : 4u);
    return static_cast<WORD>(n > 0xFFFF ? 0xFFFF : n);
}

// Leaves h untouched when the block is missing or too small. The derived size and colour count go
// into the caller's copy, not into the block.
void GetDibInfo(const Block* block, BITMAPINFOHEADER* h) {
    if (!block || block->size() < sizeof(BITMAPINFOHEADER) || !h) return;
    std::memcpy(h, block->data(), sizeof *h);
    if (h->biSizeImage == 0) h->biSizeImage = static_cast<DWORD>(ComputedImageSize(*h));
    if (h->biClrUsed == 0) h->biClrUsed = DibNumColors(h);
}

// Reads from the current position and, on success, leaves the file at the first image bit, which
// OpenDib relies on. The block has a 40-byte header and four-byte colours, whichever form the file
// uses, and belongs to the caller.
Block* ReadDibInfo(FILE* file) {
    if (!file) return nullptr;
    long start = std::ftell(file);
    long fileSize = FileSize(file);
    if (start < 0 || fileSize < 0) return nullptr;
    unsigned char fh[14];
    if (std::fread(fh, 1, sizeof fh, file) != sizeof fh) return nullptr;
    uint32_t bitsOffset = 0;
    // The letters BM, read as a little-endian number. The bits offset behind them counts from the
    // start of this file header, so start is added to it below.
    bool fileHeader = U16(fh) == 0x4D42;
    if (fileHeader) bitsOffset = U32(fh + 10);
    else std::fseek(file, start, SEEK_SET);  // a bare header: no file header
    unsigned char raw[40];
    if (std::fread(raw, 1, sizeof raw, file) != sizeof raw) return nullptr;
    BITMAPINFOHEADER h{};
    uint32_t hsize = U32(raw);
    if (hsize == sizeof(BITMAPCOREHEADER)) {
        // The short form is widened to the long one, so that the rest handles a single layout. Its
        // compression stays zero, which is BI_RGB.
        h.biSize = sizeof(BITMAPINFOHEADER);
        h.biWidth = U16(raw + 4);
        h.biHeight = U16(raw + 6);
        h.biPlanes = U16(raw + 8);
        h.biBitCount = U16(raw + 10);
        h.biClrUsed = h.biClrImportant = DibNumColors(raw);
        std::fseek(file, -28, SEEK_CUR);  // back to the end of the 12-byte header
    } else if (hsize == sizeof(BITMAPINFOHEADER)) {
        std::memcpy(&h, raw, sizeof h);
    } else {
        return nullptr;
    }
    // Bounds a damaged header could break.
    if (h.biWidth <= 0 || h.biWidth > kMaxSide || h.biHeight == 0 || h.biHeight > kMaxSide || h.biHeight < -kMaxSide)
        return nullptr;
    switch (h.biBitCount) {
    case 1:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32: break;
    default: return nullptr;
    }
    // A 4-bit picture can address 16 colours, so a larger table is refused. This also bounds the
    // allocation below.
    if (h.biBitCount <= 8 && h.biClrUsed > (1u << h.biBitCount)) return nullptr;
    if (h.biBitCount > 8 && h.biClrUsed > 256) return nullptr;
    bool core = hsize == sizeof(BITMAPCOREHEADER);
    WORD colours = DibNumColors(core ? static_cast<const void*>(raw) : static_cast<const void*>(&h));
    if (h.biSizeImage == 0) {
        if (h.biCompression != BI_RGB && h.biCompression != BI_BITFIELDS) return nullptr;  // no size to read
        h.biSizeImage = static_cast<DWORD>(ComputedImageSize(h));
    } else if (h.biCompression == BI_RGB && h.biSizeImage < ComputedImageSize(h)) {
        // Too small for its rows: the drawing would read past the bits.
        h.biSizeImage = static_cast<DWORD>(ComputedImageSize(h));
    }
    // Stored in the block's header, so DibPaletteSize later finds the same table length as is
    // allocated here.
    if (h.biClrUsed == 0) h.biClrUsed = colours;
    auto block = std::make_unique<Block>(sizeof(BITMAPINFOHEADER) + static_cast<size_t>(colours) * 4, 0);
    std::memcpy(block->data(), &h, sizeof h);
    unsigned char* table = block->data() + sizeof h;
    if (core) {
        // Widens three-byte entries to four; the order of the colour bytes stays and the fourth is
        // zero.
        for (WORD i = 0; i < colours; ++i) {
            unsigned char rgb[3];
            if (std::fread(rgb, 1, 3, file) != 3) return nullptr;
            table[i * 4] = rgb[0];
            table[i * 4 + 1] = rgb[1];
            table[i * 4 + 2] = rgb[2];
            table[i * 4 + 3] = 0;
        }
    } else if (colours && std::fread(table, 4, colours, file) != colours) {
        return nullptr;
    }
    long afterTable = std::ftell(file);
    if (fileHeader && bitsOffset != 0) {
        // The bits lie behind the headers and the colour table, inside the file.
        if (static_cast<int64_t>(start) + bitsOffset < afterTable ||
            static_cast<int64_t>(start) + bitsOffset > fileSize)
            return nullptr;
        std::fseek(file, start + static_cast<long>(bitsOffset), SEEK_SET);
    }
    long bitsAt = std::ftell(file);
    // Other compressions pass here; OpenDib checks the length again for every kind before it makes
    // room for the bits.
    if (bitsAt < 0 || static_cast<uint64_t>(fileSize - bitsAt) < h.biSizeImage) {
        // The header asks for more bits than the file holds.
        if (h.biCompression == BI_RGB) return nullptr;
    }
    return block.release();
}

// Returns size, or 0 when the file ends early. 70000 bytes are read as 32768, 32768 and 4464.
DWORD ReadLarge(FILE* file, unsigned char* buffer, DWORD size) {
    const DWORD kPiece = 32768;
    DWORD left = size;
    while (left > kPiece) {
        if (std::fread(buffer, 1, kPiece, file) != kPiece) return 0;
        buffer += kPiece;
        left -= kPiece;
    }
    if (left && std::fread(buffer, 1, left, file) != left) return 0;
    return size;
}

Block* OpenDib(const char* fileName) {
    if (!fileName || !*fileName) return nullptr;
    FILE* f = std::fopen(fileName, "rb");
    if (!f) return nullptr;
    std::unique_ptr<Block> block(ReadDibInfo(f));
    if (!block) {
        std::fclose(f);
        return nullptr;
    }
    BITMAPINFOHEADER h;
    std::memcpy(&h, block->data(), sizeof h);
    size_t headerAndTable = block->size();
    // ReadDibInfo has left the file at the bits, so what remains from here must cover biSizeImage.
    long at = std::ftell(f);
    long size = FileSize(f);
    if (at < 0 || size < at || static_cast<uint64_t>(size - at) < h.biSizeImage) {
        std::fclose(f);
        return nullptr;
    }
    // The bits go directly behind the colour table, whatever gap the file had between them;
    // StretchDib looks for them there.
    block->resize(headerAndTable + h.biSizeImage, 0);
    DWORD got = ReadLarge(f, block->data() + headerAndTable, h.biSizeImage);
    std::fclose(f);
    if (got != h.biSizeImage) return nullptr;
    return block.release();
}

// Drops the earlier picture first, then reads the file twice: once for the header block, once for
// the complete one. A compressed picture must have both; an uncompressed one counts as loaded with
// the header alone, and DrawLoadedDib then draws nothing.
BOOL LoadDibFile(const char* fileName) {
    FreeDib();
    if (!fileName || !*fileName) return FALSE;
    FILE* f = std::fopen(fileName, "rb");
    if (!f) return FALSE;
    g_info.reset(ReadDibInfo(f));
    std::fclose(f);
    if (!g_info) return FALSE;
    g_loaded = true;
    g_full.reset(OpenDib(fileName));
    BITMAPINFOHEADER h;
    std::memcpy(&h, g_info->data(), sizeof h);
    if (h.biCompression != BI_RGB && !g_full) {
        FreeDib();
        return FALSE;
    }
    return TRUE;
}

void StretchDib(CDC* dc, int x, int y, int width, int height, const Block* block, int srcX, int srcY, int srcWidth,
                int srcHeight, DWORD rop) {
    if (!dc || !block || block->size() < sizeof(BITMAPINFOHEADER)) return;
    // The place of the bits is worked out from the header, so the block must be laid out as
    // OpenDib leaves it.
    const unsigned char* bits = block->data() + sizeof(BITMAPINFOHEADER) + DibPaletteSize(block->data());
    if (bits > block->data() + block->size()) return;
    dc->StretchDIBits(x, y, width, height, srcX, srcY, srcWidth, srcHeight, bits,
                      reinterpret_cast<const BITMAPINFO*>(block->data()), DIB_RGB_COLORS, rop);
}

// Draws the whole picture. The source height is made positive, because a top-down picture keeps a
// negative one in its header.
void DrawLoadedDib(tagPrintState* state, int x, int y, int width, int height) {
    if (!state || !g_full) return;
    BITMAPINFOHEADER h;
    std::memcpy(&h, g_full->data(), sizeof h);
    StretchDib(state->pDC, x, y, width, height, g_full.get(), 0, 0, h.biWidth,
               h.biHeight < 0 ? -h.biHeight : h.biHeight, SRCCOPY);
}

void FreeDib() {
    g_info.reset();
    g_full.reset();
    g_loaded = false;
}

// The file name comes in the state's text and the target rectangle in its edges. TRUE says that
// the file was loaded, not that anything was drawn, and nothing stays loaded afterwards.
BOOL PrintDibFile(tagPrintState* state) {
    if (!state || !LoadDibFile(state->text.GetString())) return FALSE;
    int width = state->right - state->left;
    int height = state->bottom - state->top;
    if (state->pDC) {
        int32_t bounds[4] = {state->left, state->top, width, height};
        state->pDC->Escape(SET_BOUNDS, sizeof bounds, reinterpret_cast<const char*>(bounds), nullptr);
    }
    DrawLoadedDib(state, state->left, state->top, width, height);
    FreeDib();
    return TRUE;
}

// Both pointers stay owned here and end with the next LoadDibFile or FreeDib.
const Block* LoadedInfo() { return g_loaded ? g_info.get() : nullptr; }
const Block* LoadedFull() { return g_full.get(); }

}  // namespace printdib
