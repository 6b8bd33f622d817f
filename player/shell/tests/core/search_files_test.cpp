// The thumbnail search's picture files: the bitmap file of a picture of
// each depth it takes, with the file's real size, and the names.
#include <playershell/SearchPages.h>

#include <zyvtest/TempRoot.h>
#include <win/roots.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

std::vector<unsigned char> ReadAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

uint32_t U32(const std::vector<unsigned char>& b, size_t at) {
    uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

// 16, 24 and 32 bits: the size field is the file's length (it was
// written as for 24 bits whatever the depth); the rows come reversed when
// asked. Other depths and empty pictures give no file.
TEST(ThumbnailFiles, BitmapFilesOfEachDepthCarryTheirRealSize) {
    static zyvtest::TempRoot root;
    const std::string folder = zyv::RuntimeRoot() + "/bmp";
    std::filesystem::create_directories(folder);
    for (int bits : {16, 24, 32}) {
        const int w = 5, h = 3;
        const size_t stride = static_cast<size_t>(w) * bits / 8;
        std::vector<BYTE> pixels(stride * h);
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<BYTE>(i / stride + 1);  // row number
        BITMAPINFOHEADER info{};
        info.biSize = 40;
        info.biWidth = w;
        info.biHeight = h;
        info.biPlanes = 1;
        info.biBitCount = static_cast<WORD>(bits);
        const std::string path = folder + "/p" + std::to_string(bits) + ".bmp";
        ASSERT_TRUE(talplayer::WriteBitmapFile(path.c_str(), info, pixels.data(), true)) << bits;
        const auto file = ReadAll(path);
        ASSERT_EQ(file.size(), 54 + stride * h) << bits;
        EXPECT_EQ(file[0], 'B');
        EXPECT_EQ(file[1], 'M');
        EXPECT_EQ(U32(file, 2), file.size()) << bits;
        EXPECT_EQ(U32(file, 10), 54u);
        EXPECT_EQ(U32(file, 14 + 20), stride * h) << bits;  // the picture's size in bytes
        EXPECT_EQ(file[54], 3) << bits;                     // the last row first
        EXPECT_EQ(file[54 + 2 * stride], 1) << bits;
    }
    BITMAPINFOHEADER eight{};
    eight.biWidth = 4;
    eight.biHeight = 4;
    eight.biBitCount = 8;
    const BYTE some[64] = {};
    EXPECT_FALSE(talplayer::WriteBitmapFile((folder + "/p8.bmp").c_str(), eight, some, false));
    BITMAPINFOHEADER empty{};
    empty.biBitCount = 32;
    EXPECT_FALSE(talplayer::WriteBitmapFile((folder + "/p0.bmp").c_str(), empty, some, false));
    EXPECT_FALSE(std::filesystem::exists(folder + "/p8.bmp"));
    EXPECT_FALSE(std::filesystem::exists(folder + "/p0.bmp"));
}

TEST(ThumbnailFiles, NamesCarryTheTimeOfDay) {
    setenv("TZ", "UTC", 1);
    tzset();
    EXPECT_STREQ(talplayer::ThumbnailFileName("/x/PopupVideo", 1774000800 + 3725), "/x/PopupVideo/ThumbSch_110205.bmp");
    EXPECT_STREQ(talplayer::ThumbnailFileName("/x/", 1774000800), "/x/ThumbSch_100000.bmp");
}

}  // namespace
