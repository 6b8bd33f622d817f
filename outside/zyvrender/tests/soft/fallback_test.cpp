// Where the platform has no OpenGL (the offscreen platform), a window asked
// for YUV drawing still shows the picture, converted in software.
#include "../render_fixture.h"

namespace rendertest {
namespace {

TEST_F(RenderTest, YuvDrawingFallsBackToSoftwareWithoutOpenGL) {
    render_.SetPixelFormat(CZyvVideoRender::kPixelFormatYUV);
    EXPECT_EQ(render_.GetPixelFormat(), CZyvVideoRender::kPixelFormatYUV);
    EXPECT_FALSE(render_.IsOpenGL());
    auto pic = Pattern();
    ASSERT_TRUE(render_.Draw(pic));
    const Difference d = Compare(Shown(), Software(*pic, FALSE, nullptr), 0);
    EXPECT_EQ(d.mean, 0.0);
}

}  // namespace
}  // namespace rendertest
