// What a window tells about the frames of its stream: which were lost to it
// (received and never painted), and the size at which it wants its pictures
// scaled down before they are handed over.
#include "../render_fixture.h"

#include <thread>

namespace rendertest {
namespace {

CZyvPicturePtr Numbered(DWORD frame) {
    CZyvPicturePtr p = Pattern();
    p->m_nFrame = frame;
    return p;
}

TEST_F(RenderTest, AFrameReceivedAndNeverPaintedIsLostOnceALaterOneIsPainted) {
    // Each step hands frames over (set: waiting in the render; draw: given
    // to the window) and then lets the window paint or not.
    enum Hand { kSet, kDraw };
    const struct Step {
        const char* what;
        std::vector<std::pair<Hand, DWORD>> frames;
        bool paint;
        DWORD lost;
    } steps[] = {
        {"the first frame", {{kDraw, 1}}, true, 0},
        {"the next one", {{kDraw, 2}}, true, 0},
        {"replaced while waiting", {{kSet, 3}, {kSet, 4}, {kDraw, 0}}, true, 1},
        {"replaced before the window painted", {{kDraw, 5}, {kDraw, 6}}, true, 2},
        {"still on its way", {{kSet, 7}}, false, 2},
        {"replaced, and two the manager dropped", {{kDraw, 10}}, true, 5},
        {"the same frame painted again", {{kDraw, 10}}, true, 5},
        {"a picture without a number", {{kDraw, 0xFFFFFFFF}}, true, 5},
        {"a new stream starts its numbers again", {{kDraw, 1}}, true, 5},
        {"and loses one", {{kDraw, 3}}, true, 6},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        for (const auto& [hand, frame] : s.frames) {
            // 0xFFFFFFFF stands for a picture the manager did not number.
            const DWORD n = frame == 0xFFFFFFFF ? 0 : frame;
            if (hand == kSet) render_.SetPicture(Numbered(n));
            else if (frame) ASSERT_TRUE(render_.Draw(Numbered(n)));
            else ASSERT_TRUE(render_.Draw());
        }
        if (s.paint) Shown();
        EXPECT_EQ(render_.GetLostCount(), s.lost);
    }
}

// A 704 x 480 picture of smooth ramps, as a stream's picture shown smaller.
CZyvPicturePtr Large() {
    CZyvPicturePtr p = CZyvPicture::Create(704, 480);
    for (int plane = 0; plane < 3; ++plane) {
        int stride = 0;
        BYTE* d = p->GetPlane(plane, &stride);
        const int rows = plane ? 240 : 480, cols = plane ? 352 : 704;
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c)
                d[r * stride + c] = static_cast<BYTE>(plane == 0   ? 20 + (c + r) / 6
                                                      : plane == 1 ? 60 + c / 3
                                                                   : 200 - r / 2);
    }
    return p;
}

TEST_F(RenderTest, ASoftwareWindowAsksForItsPicturesScaledDownToItsOwnSize) {
    auto shrink = [&] {
        const SIZE s = render_.GetShrinkSize();
        return std::pair<int, int>(s.cx, s.cy);
    };
    EXPECT_EQ(shrink(), (std::pair<int, int>(kWinW, kWinH)));
    // A picture the decoder scaled to the window paints as one scaled at the paint.
    CZyvPicturePtr copied = Large();
    ASSERT_TRUE(copied->MakeShrunk(kWinW, kWinH));
    ASSERT_TRUE(render_.Draw(copied));
    EXPECT_EQ(Compare(Shown(), Software(*Large(), FALSE, nullptr), 0).mean, 0.0);

    render_.Move(RECT{0, 0, 200, 100});
    EXPECT_EQ(shrink(), (std::pair<int, int>(200, 100)));
    render_.SetZoom(RECT{10, 10, 100, 80});  // the zoom is cut from the whole picture
    EXPECT_EQ(shrink(), (std::pair<int, int>(0, 0)));
    render_.SetZoom(RECT{0, 0, 0, 0});
    EXPECT_EQ(shrink(), (std::pair<int, int>(200, 100)));
    render_.SetPixelFormat(CZyvVideoRender::kPixelFormatYUV);  // still software here
    EXPECT_EQ(shrink(), (std::pair<int, int>(200, 100)));
    // A hidden window paints nothing: once it is given a picture, it asks for none.
    ::ShowWindow(render_.GetSafeHwnd(), SW_HIDE);
    zyv::PumpUiEvents();
    ASSERT_TRUE(render_.Draw(Pattern()));
    EXPECT_EQ(shrink(), (std::pair<int, int>(0, 0)));
    ::ShowWindow(render_.GetSafeHwnd(), SW_SHOW);
    zyv::PumpUiEvents();
    ASSERT_TRUE(render_.Draw(Pattern()));
    EXPECT_EQ(shrink(), (std::pair<int, int>(200, 100)));
    render_.Destroy();
    EXPECT_EQ(shrink(), (std::pair<int, int>(0, 0)));
}

// A picture the window replaced: let go by Draw, until its producer asks
// for it with ReleaseReplaced; from then on it waits for the producer's next
// call, which lets it go on the producer's thread. The picture shown stays.
TEST_F(RenderTest, APictureTheWindowReplacedGoesWhereItsProducerAsks) {
    auto draw = [&](std::weak_ptr<CZyvPicture>* kept) {
        CZyvPicturePtr p = Pattern();
        *kept = p;
        ASSERT_TRUE(render_.Draw(p));
    };
    std::weak_ptr<CZyvPicture> a, b, c, d;
    draw(&a);
    draw(&b);
    EXPECT_TRUE(a.expired()) << "nobody asked: Draw lets it go";

    render_.ReleaseReplaced();
    draw(&c);
    EXPECT_FALSE(b.expired()) << "kept for the producer";
    draw(&d);
    EXPECT_TRUE(b.expired()) << "one the producer did not take goes with the next";
    EXPECT_FALSE(c.expired());

    bool aliveBefore = false, goneAfter = false;
    std::thread producer([&] {
        aliveBefore = !c.expired();
        render_.ReleaseReplaced();
        goneAfter = c.expired();
    });
    producer.join();
    EXPECT_TRUE(aliveBefore);
    EXPECT_TRUE(goneAfter) << "let go on the producer's thread";
    EXPECT_FALSE(d.expired()) << "the picture shown stays";
    EXPECT_EQ(Compare(Shown(), Software(*Pattern(), FALSE, nullptr), 0).mean, 0.0);
}

}  // namespace
}  // namespace rendertest
