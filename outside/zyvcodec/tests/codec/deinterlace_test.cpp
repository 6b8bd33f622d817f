/*
 * Checks that deinterlacing keeps even rows and rebuilds odd ones from their even neighbours.
 * Pictures are filled so that a sample depends only on its plane and row, which lets one formula
 * per case predict the whole output. A second test covers sizes, plane indices and a frameless
 * picture that must give null.
 */
#include <gtest/gtest.h>
#include <zyvcodec/ZyvCodec.h>

#include <vector>

namespace {

// Fills every plane row by row from row(plane, y).
template <class Row>
CZyvPicturePtr Make(int w, int h, Row row) {
    CZyvPicturePtr p = CZyvPicture::Create(w, h);
    if (!p) return p;
    for (int plane = 0; plane < 3; ++plane) {
        int stride = 0;
        BYTE* b = p->GetPlane(plane, &stride);
        // Chroma sizes round up, so a 7 x 5 picture has 4 x 3 chroma planes.
        const int ph = plane ? (h + 1) / 2 : h, pw = plane ? (w + 1) / 2 : w;
        for (int y = 0; y < ph; ++y)
            for (int x = 0; x < pw; ++x) b[y * stride + x] = row(plane, y);
    }
    return p;
}

TEST(Deinterlace, OddRowsBecomeTheMeanOfTheEvenRowsAround) {
    struct Case {
        const char* what;
        int w, h;
        int (*row)(int plane, int y);
        // rows is the plane's own row count, since chroma planes end sooner than luma.
        int (*want)(int plane, int y, int rows);
    } cases[] = {
        {"comb: the second field goes", 16, 8, [](int p, int y) { return (y & 1) ? 20 : 200 - p; },
         [](int p, int, int) { return 200 - p; }},
        {"ramp: odd rows interpolated", 8, 10, [](int p, int y) { return (y & 1) ? 0 : y * 10 + p; },
         [](int p, int y, int rows) {
             if (!(y & 1)) return y * 10 + p;
             // Row 3 lies between 20 and 40, giving 30; luma row 9 is last, with no row below, so
             // it repeats row 8's 80.
             return y + 1 < rows ? y * 10 + p : (y - 1) * 10 + p;
         }},
        {"odd height and width", 7, 5, [](int p, int y) { return (y & 1) ? 255 : 40 + y + p; },
         [](int p, int y, int rows) { return (y & 1) ? (y + 1 < rows ? 40 + y + p : 40 + y - 1 + p) : 40 + y + p; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CZyvPicturePtr src = Make(c.w, c.h, c.row);
        ASSERT_NE(src, nullptr);
        src->m_nTime = 1234;
        CZyvPicturePtr out = CZyvCodec::Deinterlace(*src);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(out->GetWidth(), c.w);
        EXPECT_EQ(out->GetHeight(), c.h);
        EXPECT_EQ(out->m_nTime, 1234);
        for (int plane = 0; plane < 3; ++plane) {
            int stride = 0;
            const BYTE* b = out->GetPlane(plane, &stride);
            ASSERT_NE(b, nullptr);
            const int ph = plane ? (c.h + 1) / 2 : c.h, pw = plane ? (c.w + 1) / 2 : c.w;
            for (int y = 0; y < ph; ++y)
                for (int x = 0; x < pw; ++x)
                    ASSERT_EQ(b[y * stride + x], c.want(plane, y, ph))
                        << "plane " << plane << " row " << y << " x " << x;
        }
        // The source keeps its rows.
        int stride = 0;
        // The call sets stride before the subscript reads it (C++17 order), so this is row 1, an
        // odd row the output replaces.
        EXPECT_EQ(src->GetPlane(0, &stride)[stride], c.row(0, 1));
    }
}

TEST(Deinterlace, BadPicturesAreRefused) {
    EXPECT_EQ(CZyvPicture::Create(0, 4), nullptr);
    EXPECT_EQ(CZyvPicture::Create(4, -1), nullptr);
    CZyvPicturePtr p = CZyvPicture::Create(4, 4);
    ASSERT_NE(p, nullptr);
    // 3 and -1 lie just outside the valid planes 0 to 2.
    EXPECT_EQ(p->GetPlane(3, nullptr), nullptr);
    EXPECT_EQ(p->GetPlane(-1, nullptr), nullptr);
    CZyvPicture empty(nullptr);
    EXPECT_EQ(CZyvCodec::Deinterlace(empty), nullptr);
    EXPECT_EQ(empty.GetPlane(0, nullptr), nullptr);
}

}  // namespace
