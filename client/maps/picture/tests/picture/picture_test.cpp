// The picture holder: decodes, holds one picture, tells about memory.
#include <gtest/gtest.h>
#include <mappicture/Picture.h>
#include <mfc/afxwin.h>
#include <mfc/msgbox.h>

#include <vector>

namespace {

// A 2 x 2 24-bit bitmap file: bottom row blue, top row red.
std::vector<BYTE> TinyBmp() {
    std::vector<BYTE> b(70, 0);
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<BYTE>(v >> (8 * i));
    };
    b[0] = 'B';
    b[1] = 'M';
    put32(2, 70);
    put32(10, 54);
    put32(14, 40);
    put32(18, 2);
    put32(22, 2);
    b[26] = 1;
    b[28] = 24;
    put32(34, 16);
    const BYTE rows[2][8] = {{255, 0, 0, 255, 0, 0, 0, 0}, {0, 0, 255, 0, 0, 255, 0, 0}};  // BGR, bottom-up
    for (int r = 0; r < 2; ++r)
        for (int i = 0; i < 8; ++i) b[54 + r * 8 + i] = rows[r][i];
    return b;
}

class PictureHolder : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(AfxWinInit()); }
};

TEST_F(PictureHolder, HoldsOneDecodedPictureUntilReleased) {
    zyv::MessageBoxScript boxes;  // none expected
    const std::vector<BYTE> bmp = TinyBmp();
    CPicture pic;
    EXPECT_EQ(nullptr, pic.GetPicture());
    ASSERT_TRUE(pic.LoadFromBuffer(bmp.data(), bmp.size()));
    ASSERT_NE(nullptr, pic.GetPicture());
    OLE_XSIZE_HIMETRIC w = 0;
    pic.GetPicture()->get_Width(&w);
    EXPECT_EQ(53, w);  // 2 pixels at 96 per inch
    pic.ReleasePicture();
    EXPECT_EQ(nullptr, pic.GetPicture());

    // Bytes that are no picture: loaded "successfully", nothing held.
    const BYTE junk[] = {1, 2, 3, 4, 5};
    EXPECT_TRUE(pic.LoadFromBuffer(junk, sizeof junk));
    EXPECT_EQ(nullptr, pic.GetPicture());
    EXPECT_TRUE(boxes.Done());
}

TEST_F(PictureHolder, NoMemoryIsToldInItsErrorBox) {
    zyv::MessageBoxScript boxes;
    boxes.Expect("Can not allocate enough memory\t", IDOK);
    const BYTE one = 0;
    CPicture pic;
    EXPECT_FALSE(pic.LoadFromBuffer(&one, size_t(1) << 40));  // beyond what a stream may hold
    EXPECT_EQ(nullptr, pic.GetPicture());
    ASSERT_TRUE(boxes.Done());
    const auto shown = boxes.Boxes();
    ASSERT_EQ(1u, shown.size());
    EXPECT_EQ("CPicture Error", shown[0].caption);
    EXPECT_EQ(UINT(MB_OK | MB_ICONERROR), shown[0].type);
}

}  // namespace
