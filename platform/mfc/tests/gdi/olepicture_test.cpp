// Pictures decoded from streams: ffmpeg-made BMP and JPEG files, their
// extents at the screen's 96 pixels per inch, and drawn upright, flipped and
// stretched into a memory context.
#include <gtest/gtest.h>
#include <mfc/afxwin.h>
#include <mfc/olepicture.h>
#include <zyvtest/ScratchFolder.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using PictureFileBytes = std::vector<unsigned char>;

// A 40 x 20 picture, red above blue, made by ffmpeg in the given format.
PictureFileBytes MadeByFfmpeg(const std::string& ext) {
    // The folder serves this one call and is removed once the bytes are in memory, so callers have
    // nothing to clean up.
    const std::string folder = zyvtest::NewScratchFolder("olepicture");
    const std::string file = folder + "/p." + ext;
    // Blue, 10 rows high, is laid over red from row 10 down, so rows 0 to 9 are red and 10 to 19
    // blue. The colour source never ends, hence the single frame, and the quotes keep the shell
    // from reading the brackets and semicolons.
    const std::string cmd =
        "ffmpeg -loglevel error -y -f lavfi -i 'color=c=red:s=40x20[a];color=c=blue:s=40x10[b];[a][b]overlay=0:10' "
        "-frames:v 1 " +
        (ext == "jpg" ? std::string("-q:v 2 ") : std::string("-pix_fmt bgr24 ")) + "'" + file + "'";
    // An ASSERT cannot be used in a function that returns a value, so after a failure the code
    // runs on and may return no bytes.
    EXPECT_EQ(0, std::system(cmd.c_str()));
    std::ifstream in(file, std::ios::binary);
    PictureFileBytes b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove_all(folder);
    return b;
}

HRESULT LoadPicture(const PictureFileBytes& b, IPicture** picture, REFIID iid = IID_IPicture) {
    // CreateStreamOnHGlobal needs movable memory. The TRUE passed to it hands the block to the
    // stream, so releasing the stream frees it and no GlobalFree belongs here.
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, b.size());
    if (!b.empty()) std::memcpy(GlobalLock(mem), b.data(), b.size());
    IStream* s = nullptr;
    EXPECT_EQ(S_OK, CreateStreamOnHGlobal(mem, TRUE, &s));
    HRESULT hr = OleLoadPicture(s, static_cast<LONG>(b.size()), FALSE, iid, reinterpret_cast<void**>(picture));
    // Released before the caller uses the picture, so the picture has to be complete by the time
    // the load returns.
    s->Release();
    return hr;
}

// Allows for JPEG loss: each channel may be off by up to 39, so 216 passes for 255 and 215 does
// not.
bool NearColour(COLORREF c, int r, int g, int b) {
    return std::abs(GetRValue(c) - r) < 40 && std::abs(GetGValue(c) - g) < 40 && std::abs(GetBValue(c) - b) < 40;
}

class OlePicture : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(AfxWinInit()); }
};

TEST_F(OlePicture, BmpAndJpegDecodeWithScreenExtentsAndRenderUprightOrFlipped) {
    for (const char* ext : {"bmp", "jpg"}) {
        SCOPED_TRACE(ext);
        const PictureFileBytes file = MadeByFfmpeg(ext);
        ASSERT_GT(file.size(), 100u);
        IPicture* pic = nullptr;
        ASSERT_EQ(S_OK, LoadPicture(file, &pic));
        ASSERT_TRUE(pic);
        OLE_XSIZE_HIMETRIC w = 0;
        OLE_YSIZE_HIMETRIC h = 0;
        pic->get_Width(&w);
        pic->get_Height(&h);
        // Extents are in hundredths of a millimetre: 40 * 2540 / 96 = 1058.3 and 20 * 2540 / 96 =
        // 529.2, both rounded.
        EXPECT_EQ(1058, w);  // 40 pixels at 96 per inch: 10.58 mm
        EXPECT_EQ(529, h);
        // The added 1270 is half of 2540 and rounds to nearest: 102838 / 2540 gives 40, while
        // without it 101568 / 2540 would give 39.
        EXPECT_EQ(40, (w * 96 + 1270) / 2540);  // back to pixels as the canvases compute them

        CDC dc;
        CBitmap bmp;
        ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
        ASSERT_TRUE(bmp.CreateCompatibleBitmap(&dc, 80, 40));
        CBitmap* old = dc.SelectObject(&bmp);
        // Green is neither of the picture's colours, so a spot left undrawn fails the checks.
        dc.FillSolidRect(0, 0, 80, 40, RGB(0, 255, 0));
        // Stretched over 80 x 40, bottom-up source: red stays on top.
        ASSERT_EQ(S_OK, pic->Render(dc.GetSafeHdc(), 0, 0, 80, 40, 0, h, w, -h, nullptr));
        EXPECT_TRUE(NearColour(dc.GetPixel(5, 5), 255, 0, 0)) << std::hex << dc.GetPixel(5, 5);
        EXPECT_TRUE(NearColour(dc.GetPixel(75, 35), 0, 0, 255)) << std::hex << dc.GetPixel(75, 35);
        EXPECT_TRUE(NearColour(dc.GetPixel(40, 15), 255, 0, 0));
        EXPECT_TRUE(NearColour(dc.GetPixel(40, 24), 0, 0, 255));
        // A top-down source turns it over.
        ASSERT_EQ(S_OK, pic->Render(dc.GetSafeHdc(), 0, 0, 80, 40, 0, 0, w, h, nullptr));
        EXPECT_TRUE(NearColour(dc.GetPixel(5, 5), 0, 0, 255));
        EXPECT_TRUE(NearColour(dc.GetPixel(5, 35), 255, 0, 0));
        dc.SelectObject(old);
        dc.DeleteDC();
        pic->Release();
    }
}

TEST_F(OlePicture, BytesThatAreNoPictureAndOtherInterfacesAreRefused) {
    // Starts as a non-null value so that the null check below proves the loader cleared it. It
    // must never be used as a pointer.
    IPicture* pic = reinterpret_cast<IPicture*>(1);
    // Begins with the BMP signature, so the refusal has to come from what follows it.
    const PictureFileBytes junk{'B', 'M', 1, 2, 3, 4, 5, 6, 7, 8, 9};
    EXPECT_EQ(CTL_E_INVALIDPICTURE, LoadPicture(junk, &pic));
    EXPECT_EQ(nullptr, pic);
    EXPECT_EQ(CTL_E_INVALIDPICTURE, LoadPicture(PictureFileBytes{}, &pic));
    PictureFileBytes cut = MadeByFfmpeg("jpg");
    cut.resize(20);  // the header only
    EXPECT_EQ(CTL_E_INVALIDPICTURE, LoadPicture(cut, &pic));
    // The bytes are a good picture this time; just the interface asked for is wrong, and the error
    // has to tell the two apart.
    EXPECT_EQ(E_NOINTERFACE, LoadPicture(MadeByFfmpeg("bmp"), &pic, IID_IStream));
    EXPECT_EQ(nullptr, pic);
}

}  // namespace
