// Bitmap files on the page: the header kinds, colour tables, image sizes,
// damaged and missing files, and the picture stretched into its rectangle.
#include "print_fixture.h"

#include <cstring>
#include <fstream>

using namespace printtest;

namespace {

// Writes a bitmap file: an optional file header, an information or core
// header, a colour table and the bits (bottom-up rows padded to 32 bits).
struct BmpSpec {
    bool fileHeader = true;
    bool core = false;
    int width = 4, height = 4, bits = 24;
    // Goes only into the colours-used field of the information header. The entries written come
    // from the table, so the two can be made to disagree, such as 5000 claimed with 256 present.
    int colours = 0;              // colour-table entries written
    std::vector<uint32_t> table;  // 0x00RRGGBB
    std::vector<uint8_t> pixels;  // exactly the bits
    // Zero gives a correct file; other values point the reader past the end or back into the
    // headers.
    int32_t offsetDelta = 0;      // added to the right bits offset
    uint32_t imageSize = 0;       // the header's image size
};

// Nothing is checked for consistency, so the same function builds both good and damaged files.
std::vector<uint8_t> MakeBmp(const BmpSpec& s) {
    std::vector<uint8_t> f;
    auto u16 = [&](uint32_t v) {
        // Values go out low byte first, one byte at a time, so neither struct padding nor the
        // host's byte order affects the file.
        f.push_back(v & 255);
        f.push_back((v >> 8) & 255);
    };
    auto u32 = [&](uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    size_t hsize = s.core ? 12 : 40;
    size_t entry = s.core ? 3 : 4;
    // With a file header, 24 bits without a table gives 14 + 40 = 54, a 256-entry information
    // table 14 + 40 + 1024 = 1078, and a core table 14 + 12 + 768 = 794.
    uint32_t offset = static_cast<uint32_t>((s.fileHeader ? 14 : 0) + hsize + s.table.size() * entry) + s.offsetDelta;
    if (s.fileHeader) {
        // The letters "BM" once written low byte first.
        u16(0x4D42);
        u32(static_cast<uint32_t>(offset + s.pixels.size()));
        u16(0);
        u16(0);
        u32(offset);
    }
    if (s.core) {
        u32(12);
        u16(s.width);
        u16(s.height);
        u16(1);
        u16(s.bits);
    } else {
        u32(40);
        u32(s.width);
        // A positive height means that the rows are stored from the bottom up, as the pixel
        // builders below supply them.
        u32(s.height);
        u16(1);
        u16(s.bits);
        u32(0);
        u32(s.imageSize);
        u32(0);
        u32(0);
        u32(s.colours);
        u32(0);
    }
    for (uint32_t c : s.table) {
        // Table entries are stored blue, green, red; the information header's kind adds a fourth,
        // reserved byte.
        f.push_back(c & 255);
        f.push_back((c >> 8) & 255);
        f.push_back((c >> 16) & 255);
        if (!s.core) f.push_back(0);
    }
    f.insert(f.end(), s.pixels.begin(), s.pixels.end());
    return f;
}

std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::string path = TempDir() + "/" + name;
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before a test opens the path.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

// 4x4, 24 bits: the top two rows red, the bottom two blue.
BmpSpec TrueColour() {
    // A row is 4 x 3 = 12 bytes, already a multiple of four, so no padding is needed; the picture
    // has 48 bytes.
    BmpSpec s;
    for (int y = 0; y < 4; ++y)  // from the bottom row
        for (int x = 0; x < 4; ++x) {
            bool bottom = y < 2;
            s.pixels.push_back(bottom ? 255 : 0);  // blue
            s.pixels.push_back(0);
            s.pixels.push_back(bottom ? 0 : 255);  // red
        }
    return s;
}

// 4x4, 8 bits with a 256-entry table: index 7 green on top, 9 yellow below.
BmpSpec Paletted(bool core) {
    BmpSpec s;
    s.core = core;
    s.bits = 8;
    s.table.assign(256, 0);
    s.table[7] = 0x00FF00;
    s.table[9] = 0xFFFF00;
    // One byte per pixel makes rows of four bytes, again without padding, and 16 bytes in all.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) s.pixels.push_back(y < 2 ? 9 : 7);
    return s;
}

TEST_F(PrintTest, BitmapKindsArePrintedUprightWithTheirColours) {
    struct Case {
        const char* what;
        BmpSpec spec;
        COLORREF top, bottom;
    } cases[] = {
        {"24 bits, no colour table", TrueColour(), RGB(255, 0, 0), RGB(0, 0, 255)},
        {"core header, 256 colours", Paletted(true), RGB(0, 255, 0), RGB(255, 255, 0)},
        {"information header, 256 colours", Paletted(false), RGB(0, 255, 0), RGB(255, 255, 0)},
        {"bare information header",
         [] {
             BmpSpec s = TrueColour();
             s.fileHeader = false;
             return s;
         }(),
         RGB(255, 0, 0), RGB(0, 0, 255)},
    };
    for (const Case& c : cases) {
        MemPage mem(400, 300);
        CPrintPage page(mem.Rect(), &mem.dc, MM_TEXT);
        std::string path = Write("kind.bmp", MakeBmp(c.spec));
        // The arguments are top, left, bottom, right. Each of the four picture rows covers 25 page
        // rows, so row 120 falls in the top one and row 180 in the bottom one.
        page.PrintBitmap(100, 50, 200, 250, path.c_str());  // 200 x 100 pixels
        EXPECT_EQ(mem.bmp.GetPixel(150, 120), c.top) << c.what;
        EXPECT_EQ(mem.bmp.GetPixel(150, 180), c.bottom) << c.what;
        EXPECT_EQ(mem.bmp.GetPixel(150, 95), RGB(255, 255, 255)) << c.what;   // above the rectangle
        EXPECT_EQ(mem.bmp.GetPixel(260, 150), RGB(255, 255, 255)) << c.what;  // right of it
        EXPECT_EQ(printdib::LoadedFull(), nullptr) << c.what;                 // freed after the print
    }
}

TEST_F(PrintTest, ColourCountsAndImageSizesFollowTheHeader) {
    struct Case {
        int bits;
        uint32_t used;
        WORD colours;
    } cases[] = {{1, 0, 2}, {4, 0, 16}, {8, 0, 256}, {24, 0, 0}, {32, 0, 0}, {8, 20, 20}};
    // A colours-used count of 0 means the full table for the bit count, and none for 24 and 32
    // bits; the last case shows that a given count of 20 wins over 256.
    for (const Case& c : cases) {
        BITMAPINFOHEADER h{};
        h.biSize = 40;
        h.biBitCount = static_cast<WORD>(c.bits);
        h.biClrUsed = c.used;
        EXPECT_EQ(printdib::DibNumColors(&h), c.colours) << c.bits;
        EXPECT_EQ(printdib::DibPaletteSize(&h), c.colours * 4) << c.bits;
    }
    BITMAPCOREHEADER core{12, 4, 4, 1, 8};
    EXPECT_EQ(printdib::DibNumColors(&core), 256);
    // Core table entries take three bytes, so 256 x 3 = 768, against four bytes each above.
    EXPECT_EQ(printdib::DibPaletteSize(&core), 768);
    // 100 x 100 at 1 bit: rows of 4 words, 1,600 bytes, when the header gives 0.
    BmpSpec s;
    s.width = 100;
    s.height = 100;
    s.bits = 1;
    s.table = {0x000000, 0xFFFFFF};
    // 100 bits are padded to 128, or 16 bytes a row, and 100 rows make 1600.
    s.pixels.assign(1600, 0xAA);
    std::string path = Write("mono.bmp", MakeBmp(s));
    ASSERT_TRUE(printdib::LoadDibFile(path.c_str()));
    BITMAPINFOHEADER h{};
    printdib::GetDibInfo(printdib::LoadedInfo(), &h);
    EXPECT_EQ(h.biSizeImage, 1600u);
    EXPECT_EQ(h.biClrUsed, 2u);
    ASSERT_NE(printdib::LoadedFull(), nullptr);
    // Header, two colours and bits stay in memory; the 14 bytes of the file header do not.
    EXPECT_EQ(printdib::LoadedFull()->size(), 40u + 8 + 1600);
    // The loaded bitmap is shared state outside the page, so it is released here before other
    // tests check that nothing is loaded.
    printdib::FreeDib();
    EXPECT_EQ(printdib::LoadedInfo(), nullptr);
}

TEST_F(PrintTest, DamagedOrMissingBitmapFilesPrintNothingAndLeaveTheState) {
    struct Case {
        const char* what;
        BmpSpec spec;
        // Taken from the finished file. Cutting 16 + 900 from the paletted file removes all the
        // bits and leaves 124 of 1024 table bytes; cutting 48 + 10 leaves 44 of the 54 header
        // bytes.
        size_t cut;  // bytes cut off the end
    } cases[] = {
        {"bits cut short", TrueColour(), 5},
        {"bits offset past the end",
         [] {
             BmpSpec s = TrueColour();
             s.offsetDelta = 100000;
             return s;
         }(),
         0},
        {"bits offset inside the headers",
         [] {
             BmpSpec s = TrueColour();
             // 54 - 30 = 24, which lies within the information header at bytes 14 to 53.
             s.offsetDelta = -30;
             return s;
         }(),
         0},
        {"huge width",
         [] {
             BmpSpec s = TrueColour();
             // At 24 bits a pixel, the size of one row in bits no longer fits in 32 bits.
             s.width = 0x7FFFFFFF;
             return s;
         }(),
         0},
        {"negative width",
         [] {
             BmpSpec s = TrueColour();
             s.width = -4;
             return s;
         }(),
         0},
        {"colour table cut short", Paletted(false), 16 + 900},
        {"colours used beyond the bit count",
         [] {
             BmpSpec s = Paletted(false);
             // Eight bits can select only 256 colours.
             s.colours = 5000;
             return s;
         }(),
         0},
        {"image size larger than the file",
         [] {
             BmpSpec s = TrueColour();
             s.imageSize = 0x7FFFFFF0;
             return s;
         }(),
         0},
        {"headers only", TrueColour(), 48 + 10},
    };
    for (const Case& c : cases) {
        MemPage mem(300, 300);
        CPrintPage page(mem.Rect(), &mem.dc, MM_TEXT);
        std::vector<uint8_t> bytes = MakeBmp(c.spec);
        // The minimum keeps the unsigned subtraction from wrapping if a cut exceeds the file.
        bytes.resize(bytes.size() - std::min(c.cut, bytes.size()));
        std::string path = Write("damaged.bmp", bytes);
        // An arbitrary mark that a failed print must leave in place.
        page.m_state.top = 7;
        page.PrintBitmap(10, 10, 110, 110, path.c_str());
        RECT ink{};
        EXPECT_FALSE(mem.InkBox(RECT{0, 0, 300, 300}, &ink)) << c.what;
        EXPECT_EQ(page.m_state.top, 7) << c.what;
        EXPECT_EQ(printdib::LoadedInfo(), nullptr) << c.what;
    }
    MemPage mem(100, 100);
    CPrintPage page(mem.Rect(), &mem.dc, MM_TEXT);
    page.m_state.text = "kept";
    page.PrintBitmap(0, 0, 50, 50, (TempDir() + "/no-such.bmp").c_str());
    EXPECT_EQ(std::string(page.m_state.text.GetString()), "kept");
    RECT ink{};
    EXPECT_FALSE(mem.InkBox(RECT{0, 0, 100, 100}, &ink));
}

TEST_F(PrintTest, BitmapOnAPrintedPageGivesItsBoundsAndReachesThePdf) {
    if (!HavePoppler()) GTEST_SKIP() << "pdftoppm not installed";
    std::string bmp = Write("page.bmp", MakeBmp(TrueColour()));
    PdfDoc doc("bitmap.pdf");
    {
        // The inner scope ends the page object before the document is finished and read back.
        CPrintPage page(doc.Rect(), &doc.dc, MM_TEXT);
        page.PrintBitmap(1.0, 1.0, 2.0, 3.0, bmp.c_str());  // one inch high, two wide
        RECT b = doc.dc.LastBounds();
        // Inches become device units at 600 dpi: left and top 1.0 give 600, and two inches by one
        // give 1200 by 600.
        EXPECT_EQ(b.left, 600);
        EXPECT_EQ(b.top, 600);
        EXPECT_EQ(b.right - b.left, 1200);
        EXPECT_EQ(b.bottom - b.top, 600);
        // Text after the picture shows that the page can still be printed on.
        page.Print(3.0, 1.0, "%s", "Снимок");
    }
    std::vector<Word> words = doc.Finish();
    EXPECT_TRUE(Find(words, "Снимок"));
    // Render one pixel of the page at 60 dpi (a tenth of the device).
    std::string ppm = RunCommand("pdftoppm -r 60 -f 1 -l 1 -x 90 -y 70 -W 1 -H 1 '" + doc.path + "'");
    // A binary PPM of one pixel: "P6\n1 1\n255\n" and three bytes.
    ASSERT_GE(ppm.size(), 3u);
    // Taking the last three bytes gives red, green and blue without parsing the PPM header.
    const unsigned char* px = reinterpret_cast<const unsigned char*>(ppm.data() + ppm.size() - 3);
    // (90, 70) at 60 dpi is 1.5 inches in and 1.17 down: the picture's top (red) half.
    EXPECT_GT(px[0], 200);
    // The colour bounds are loose, leaving room for small changes in rendering while still telling
    // red from blue and from white paper.
    EXPECT_LT(px[2], 60);
}

}  // namespace
