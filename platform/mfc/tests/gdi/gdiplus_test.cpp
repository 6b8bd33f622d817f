// The picture library: encoders by MIME type, JPEG and BMP files written and
// read back, defensive reading of damaged bitmap files, drawing onto a
// device context, bits copied out of a bitmap.
#include <zyvtest/TempRoot.h>
#include <zyvtest/ScratchFolder.h>
#include <memory>
#include <gtest/gtest.h>
#include <mfc/afxwin.h>
#include <mfc/gdiplus.h>
#include <win/error.h>
#include <win/roots.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The folder is made on the first call and kept in a function static, so later calls in this
// process return the same one. Files stay there from test to test, so a new test needs names of
// its own and must not create none.bmp, which another test expects to be absent.
std::string Dir() {
    static std::string dir = zyvtest::NewScratchFolder("zyv-gdiplus");
    return dir;
}

// Widens byte by byte without decoding, so it suits ASCII paths; a UTF-8 letter of two bytes would
// become two characters. The step through unsigned char stops a byte such as 0xE9 from being
// sign-extended to 0xFFE9 where char is signed.
std::u16string W(const std::string& s) {
    std::u16string out;
    for (char c : s) out.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
    return out;
}

// A test body runs with the library started and token_ holding that start-up, which TearDown
// closes. A test that shuts the library down itself must start it again into token_ before it
// ends.
class GdiplusTest : public ::testing::Test {
protected:
    std::unique_ptr<zyvtest::TempRoot> root_;  // the test's isolated root
    void SetUp() override {
        // The isolated root comes first, so that the initialisation below already runs inside it.
        root_ = std::make_unique<zyvtest::TempRoot>();
        ASSERT_TRUE(AfxWinInit());
        Gdiplus::GdiplusStartupInput in;
        ASSERT_EQ(Gdiplus::GdiplusStartup(&token_, &in, nullptr), Gdiplus::Ok);
    }
    void TearDown() override { Gdiplus::GdiplusShutdown(token_); }

    // The encoder for a MIME type, as the system's code looks it up.
    static bool EncoderClsid(const char16_t* mime, CLSID* out) {
        UINT num = 0, size = 0;
        // The first of two calls: it gives the number of encoders and the bytes needed. That size
        // covers the records and also the strings they point to, so it is not num times the record
        // size.
        if (Gdiplus::GdipGetImageEncodersSize(&num, &size) != Gdiplus::Ok || size == 0) return false;
        std::vector<unsigned char> buf(size);
        auto* codecs = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buf.data());
        if (Gdiplus::GdipGetImageEncoders(num, size, codecs) != Gdiplus::Ok) return false;
        // MimeType points into buf, so the comparison has to happen while buf is alive. The match
        // is exact, and out is written on a match alone.
        for (UINT i = 0; i < num; ++i)
            if (std::u16string(codecs[i].MimeType) == mime) {
                *out = codecs[i].Clsid;
                return true;
            }
        return false;
    }

    ULONG_PTR token_ = 0;
};

// A 32x32 24-bit bottom-up picture: left half red, right half blue, the
// lower half with green added; and the DIB header for it.
struct Picture {
    // The braces zero the whole header, which leaves the compression field at 0 (BI_RGB) and the
    // colour counts at 0; the constructor sets the rest.
    BITMAPINFO info{};
    std::vector<uint8_t> bits;
    Picture() {
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = 32;
        // A positive height means that the first row in memory is the bottom row of the picture.
        info.bmiHeader.biHeight = 32;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 24;
        // A row is 32 * 3 = 96 bytes, already a multiple of 4, so the rows need no padding. A
        // width such as 33 would need it, and both this size and the pixel index below would then
        // be wrong.
        info.bmiHeader.biSizeImage = 32 * 3 * 32;
        bits.resize(32 * 3 * 32);
        for (int y = 0; y < 32; ++y)  // from the bottom row up
            for (int x = 0; x < 32; ++x) {
                // Pixel x = 4 in the top row, y = 31, starts at byte (31 * 32 + 4) * 3 = 2988 and
                // is pure red.
                uint8_t* p = &bits[(y * 32 + x) * 3];
                p[0] = x < 16 ? 0 : 255;  // blue
                p[1] = y < 16 ? 255 : 0;  // the lower half green too
                p[2] = x < 16 ? 255 : 0;  // red
            }
    }
};

// Goes through the states in order: started, shut down, started through the global functions, shut
// down again. The encoder size query serves as the probe of whether the library is open.
TEST_F(GdiplusTest, EncodersAreFoundByMimeTypeOnlyAfterStartUp) {
    CLSID id{};
    for (const char16_t* mime : {u"image/jpeg", u"image/bmp", u"image/png"}) EXPECT_TRUE(EncoderClsid(mime, &id));
    EXPECT_FALSE(EncoderClsid(u"image/mpeg", &id));
    UINT num = 0, size = 0;
    ASSERT_EQ(Gdiplus::GdipGetImageEncodersSize(&num, &size), Gdiplus::Ok);
    // One byte less than the size asked for, and the call is told that same smaller size, so the
    // refusal is tested at its exact boundary.
    std::vector<unsigned char> small(size - 1);
    EXPECT_EQ(Gdiplus::GdipGetImageEncoders(num, size - 1, reinterpret_cast<Gdiplus::ImageCodecInfo*>(small.data())),
              Gdiplus::InsufficientBuffer);
    // Closes the fixture's own start-up early. The token is stale from here until the last line of
    // the test gives token_ a new one for TearDown.
    Gdiplus::GdiplusShutdown(token_);
    EXPECT_EQ(Gdiplus::GdipGetImageEncodersSize(&num, &size), Gdiplus::GdiplusNotInitialized);
    EXPECT_EQ(ZyvGdiplusTokenCount(), 0);
    // One start-up for the whole process: the application object's (through
    // windows.h) opens the picture calls as the library's own does.
    Gdiplus::GdiplusStartupInput in;
    // With the background thread suppressed the caller must pass an output structure, which
    // receives the notification hooks; that is why out is given here while the other start-ups
    // pass null.
    in.SuppressBackgroundThread = TRUE;
    Gdiplus::GdiplusStartupOutput out;
    ULONG_PTR app = 0;
    ASSERT_EQ(::GdiplusStartup(&app, &in, &out), Gdiplus::Ok);
    EXPECT_NE(out.NotificationHook, nullptr);
    EXPECT_EQ(Gdiplus::GdipGetImageEncodersSize(&num, &size), Gdiplus::Ok);
    ::GdiplusShutdown(app);
    EXPECT_EQ(Gdiplus::GdipGetImageEncodersSize(&num, &size), Gdiplus::GdiplusNotInitialized);
    // Back to FALSE, because the start-up below passes no output structure.
    in.SuppressBackgroundThread = FALSE;
    ASSERT_EQ(Gdiplus::GdiplusStartup(&token_, &in, nullptr), Gdiplus::Ok);
}

// Saves one picture in three formats, loads each file again and samples three quarters of it, so a
// flipped picture or swapped colour channels would show.
TEST_F(GdiplusTest, PicturesFromBitsAreWrittenAndReadBackUpright) {
    Picture pic;
    struct Case {
        const char16_t* mime;
        const char* name;
        int tolerance;  // JPEG is lossy
    } cases[] = {{u"image/jpeg", "snap.jpg", 40}, {u"image/bmp", "snap.bmp", 0}, {u"image/png", "snap.png", 0}};
    for (const Case& c : cases) {
        CLSID id{};
        ASSERT_TRUE(EncoderClsid(c.mime, &id));
        Gdiplus::Bitmap bmp(&pic.info, pic.bits.data());
        ASSERT_EQ(bmp.GetLastStatus(), Gdiplus::Ok);
        // The system's code hands over paths with backslashes.
        std::string path = Dir() + "\\" + c.name;
        // The path given to Save has a backslash before the file name, while the check below looks
        // for the same file with a slash. It passes only if the backslash was taken as a separator
        // and not as part of the name.
        std::u16string wpath = W(path);
        ASSERT_EQ(bmp.Save(wpath.c_str(), &id), Gdiplus::Ok) << c.name;
        ASSERT_TRUE(std::filesystem::exists(Dir() + "/" + c.name)) << c.name;
        Gdiplus::Bitmap back(wpath.c_str());
        ASSERT_EQ(back.GetLastStatus(), Gdiplus::Ok) << c.name;
        EXPECT_EQ(back.GetWidth(), 32u);
        EXPECT_EQ(back.GetHeight(), 32u);
        // The points lie at least 11 pixels from the colour edges at 16, out of reach of most JPEG
        // smearing. Here y counts from the top: (4, 4) is memory row 27 and red, (4, 28) is memory
        // row 3 and yellow. An upside-down file would swap the two.
        DWORD top = 0, bottom = 0, right = 0;
        Gdiplus::GdipBitmapGetPixel(back.Native(), 4, 4, &top);
        Gdiplus::GdipBitmapGetPixel(back.Native(), 4, 28, &bottom);
        Gdiplus::GdipBitmapGetPixel(back.Native(), 28, 4, &right);
        // A pixel is 0xAARRGGBB, so 0xFFFF0000 gives 255, 0, 0; alpha is ignored. A tolerance of 0
        // demands exact channels, 40 accepts a red of 215 or more for 255.
        auto near = [&](DWORD px, int r, int g, int b) {
            return std::abs(static_cast<int>((px >> 16) & 255) - r) <= c.tolerance &&
                   std::abs(static_cast<int>((px >> 8) & 255) - g) <= c.tolerance &&
                   std::abs(static_cast<int>(px & 255) - b) <= c.tolerance;
        };
        EXPECT_TRUE(near(top, 255, 0, 0)) << c.name << std::hex << " " << top;
        EXPECT_TRUE(near(bottom, 255, 255, 0)) << c.name << std::hex << " " << bottom;  // the lower half
        EXPECT_TRUE(near(right, 0, 0, 255)) << c.name << std::hex << " " << right;
    }
}

// The status says just that Windows refused; the reason travels in the last error, so each case
// checks both.
TEST_F(GdiplusTest, WritingWhereNoFileCanBeMadeGivesTheWindowsReason) {
    Picture pic;
    CLSID id{};
    ASSERT_TRUE(EncoderClsid(u"image/jpeg", &id));
    Gdiplus::Bitmap bmp(&pic.info, pic.bits.data());
    struct Case {
        std::string path;
        DWORD error;
    } cases[] = {
        {Dir() + "/missing/folder/x.jpg", ERROR_PATH_NOT_FOUND},
        {Dir(), ERROR_ACCESS_DENIED},  // a folder
        {"", ERROR_INVALID_NAME},
    };
    for (const Case& c : cases) {
        // Cleared so that a code left by the case before cannot pass for this one's.
        SetLastError(0);
        std::u16string w = W(c.path);
        EXPECT_EQ(bmp.Save(w.c_str(), &id), Gdiplus::Win32Error) << c.path;
        EXPECT_EQ(GetLastError(), c.error) << c.path;
    }
    // This class id was not taken from the encoder list. Any failure will do here, so the test
    // does not tie itself to one status.
    CLSID unknown{};
    std::u16string w = W(Dir() + "/x.jpg");
    EXPECT_NE(bmp.Save(w.c_str(), &unknown), Gdiplus::Ok);
}

// A valid 4x2 24-bit bitmap file.
std::vector<uint8_t> BmpFile() {
    // 14 bytes of file header and 40 of info header make 54, then two rows of 4 * 3 = 12 bytes,
    // which need no padding: 78 bytes in all.
    std::vector<uint8_t> f(54 + 4 * 3 * 2, 0);
    auto put16 = [&](size_t at, uint32_t v) {
        f[at] = v & 255;
        f[at + 1] = (v >> 8) & 255;
    };
    // BMP fields are little-endian, so the low half goes first: 54 is stored as 36 00 00 00 in
    // hex.
    auto put32 = [&](size_t at, uint32_t v) {
        put16(at, v & 0xFFFF);
        put16(at + 2, v >> 16);
    };
    f[0] = 'B';
    f[1] = 'M';
    put32(2, static_cast<uint32_t>(f.size()));
    // Offset 10 holds where the pixels start. The info header begins at 14 with its own size, then
    // width at 18, height at 22, planes at 26 and bit count at 28; the damage cases below
    // overwrite these same offsets.
    put32(10, 54);
    put32(14, 40);
    put32(18, 4);
    put32(22, 2);
    put16(26, 1);
    put16(28, 24);
    for (size_t i = 54; i < f.size(); i += 3) f[i + 1] = 200;  // green
    return f;
}

TEST_F(GdiplusTest, DamagedBitmapFilesAreRefusedBeforeTheirPixelsAreRead) {
    auto put32 = [](std::vector<uint8_t>& f, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) f[at + i] = (v >> (8 * i)) & 255;
    };
    // Each case changes a valid file in one respect. The huge height is chosen for its arithmetic:
    // 12 bytes a row times 0x40000000 rows is 3 * 2^32, which is 0 in 32 bits, so a size computed
    // that narrowly would seem to fit the file.
    struct Case {
        const char* what;
        // A plain function pointer takes lambdas without captures, so put32 is passed in as an
        // argument.
        void (*damage)(std::vector<uint8_t>&, decltype(put32)&);
        bool loads;
    } cases[] = {
        {"intact", [](std::vector<uint8_t>&, decltype(put32)&) {}, true},
        {"bits cut short", [](std::vector<uint8_t>& f, decltype(put32)&) { f.resize(f.size() - 5); }, false},
        {"bits offset past the end", [](std::vector<uint8_t>& f, decltype(put32)& p) { p(f, 10, 100000); }, false},
        {"bits offset inside the header", [](std::vector<uint8_t>& f, decltype(put32)& p) { p(f, 10, 20); }, false},
        {"unknown header size", [](std::vector<uint8_t>& f, decltype(put32)& p) { p(f, 14, 41); }, false},
        {"huge width", [](std::vector<uint8_t>& f, decltype(put32)& p) { p(f, 18, 0x7FFFFFFF); }, false},
        {"huge height", [](std::vector<uint8_t>& f, decltype(put32)& p) { p(f, 22, 0x40000000); }, false},
        {"colour table longer than the bit count allows",
         [](std::vector<uint8_t>& f, decltype(put32)& p) {
             // With 8 bits a pixel a colour table holds at most 256 entries; the field at 46, the
             // number of colours used, then claims 100000.
             f[28] = 8;
             p(f, 46, 100000);
         },
         false},
        {"headers only", [](std::vector<uint8_t>& f, decltype(put32)&) { f.resize(20); }, false},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> f = BmpFile();
        c.damage(f, put32);
        std::string path = Dir() + "/damaged.bmp";
        // The stream is a temporary, closed at the end of this statement, so the bytes are in the
        // file before it is loaded. Opening it also empties the file of the case before.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(f.data()), static_cast<std::streamsize>(f.size()));
        Gdiplus::GpImage* img = nullptr;
        std::u16string w = W(path);
        Gdiplus::Status s = Gdiplus::GdipLoadImageFromFile(w.c_str(), &img);
        EXPECT_EQ(s == Gdiplus::Ok, c.loads) << c.what;
        // Checked by pointer and not by status, so an image handed back by a case that should fail
        // is still sampled and released.
        if (img) {
            DWORD px = 0;
            Gdiplus::GdipBitmapGetPixel(img, 1, 1, &px);
            // The mask drops alpha; the green of 200 written by BmpFile is 0xC8.
            EXPECT_EQ(px & 0xFFFFFF, 0x00C800u) << c.what;
            // The flat call returns a bare handle with no wrapper to release it, so the test does
            // so itself.
            Gdiplus::GdipDisposeImage(img);
        }
    }
    Gdiplus::GpImage* img = nullptr;
    std::u16string missing = W(Dir() + "/none.bmp");
    SetLastError(0);
    EXPECT_EQ(Gdiplus::GdipLoadImageFromFile(missing.c_str(), &img), Gdiplus::Win32Error);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(GdiplusTest, LoadedPictureIsDrawnIntoTheContextAndCopiedOutAsBits) {
    Picture pic;
    CLSID id{};
    ASSERT_TRUE(EncoderClsid(u"image/bmp", &id));
    std::u16string path = W(Dir() + "/draw.bmp");
    {
        Gdiplus::Bitmap bmp(&pic.info, pic.bits.data());
        ASSERT_EQ(bmp.Save(path.c_str(), &id), Gdiplus::Ok);
    }
    CDC dc;
    ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
    CBitmap target;
    // Half the picture's height, so drawing has to scale it. The grey laid down next matches
    // neither expected colour, which makes an undrawn pixel fail.
    ASSERT_TRUE(target.CreateCompatibleBitmap(&dc, 32, 16));
    CBitmap* old = dc.SelectObject(&target);
    dc.FillSolidRect(0, 0, 32, 16, RGB(128, 128, 128));
    {
        // The scope ends the graphics object before the pixels are read and the context is
        // deleted.
        Gdiplus::Image image(path.c_str());
        Gdiplus::Graphics g(dc.GetSafeHdc());
        ASSERT_EQ(g.DrawImage(&image, 0, 0, 32, 16), Gdiplus::Ok);
    }
    EXPECT_EQ(target.GetPixel(4, 4), RGB(255, 0, 0));
    EXPECT_EQ(target.GetPixel(28, 4), RGB(0, 0, 255));
    // The old bitmap goes back before the context is deleted, and GetDIBits requires that its
    // bitmap is not selected into a context.
    dc.SelectObject(old);
    dc.DeleteDC();
    // The bits come out bottom-up for a positive height, in BGR order.
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biBitCount = 24;
    // With no buffer and no lines this is a query: it fills in the header, from which the buffer
    // below takes its size, 32 * 3 * 16 = 1536 bytes.
    ASSERT_EQ(GetDIBits(nullptr, target, 0, 0, nullptr, &bi, DIB_RGB_COLORS), 1);
    EXPECT_EQ(bi.bmiHeader.biWidth, 32);
    EXPECT_EQ(bi.bmiHeader.biHeight, 16);
    ASSERT_EQ(bi.bmiHeader.biSizeImage, 32u * 3 * 16);
    std::vector<uint8_t> bits(bi.bmiHeader.biSizeImage);
    ASSERT_EQ(GetDIBits(nullptr, target, 0, 16, bits.data(), &bi, DIB_RGB_COLORS), 16);
    // Bottom-up, the top line is the last of 16, so pixel 4 of it starts at (15 * 32 + 4) * 3 =
    // 1452. Byte 2 is red and byte 0 blue.
    const uint8_t* topLeft = &bits[(15 * 32 + 4) * 3];
    EXPECT_EQ(topLeft[2], 255);
    EXPECT_EQ(topLeft[0], 0);
    // And a bitmap handle goes back into a picture.
    Gdiplus::Bitmap fromHandle(target, nullptr);
    ASSERT_EQ(fromHandle.GetLastStatus(), Gdiplus::Ok);
    EXPECT_EQ(fromHandle.GetWidth(), 32u);
}

}  // namespace
