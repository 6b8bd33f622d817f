// Drawing through OpenGL, on a virtual X display (Xvfb with Mesa's software
// OpenGL) started for this test program: what the window shows must match
// the software conversion of the same picture.
#include "../render_fixture.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Runs the render window in OpenGL mode against a private X server and checks what it shows. The
// server is started by the constructor of a global object, which also sets the environment
// variables that steer the toolkit to it, so both are in place before a test's SetUp initialises
// the toolkit. Each test then draws, reads the window back with Shown, and compares it with
// Software's result or with expected pixel colours.
extern char** environ;

namespace rendertest {
namespace {

// The display, started before the toolkit; gone with the program.
struct VirtualDisplay {
    pid_t pid = -1;
    std::string why;
    VirtualDisplay() {
        const char* xvfb = "/usr/bin/Xvfb";
        if (access(xvfb, X_OK) != 0) {
            why = "no Xvfb";
            return;
        }
        int fds[2];
        if (pipe(fds) != 0) return;
        // Xvfb picks a free display itself and writes its number to this inherited descriptor.
        const std::string fd = std::to_string(fds[1]);
        char* argv[] = {
            const_cast<char*>(xvfb),        const_cast<char*>("-displayfd"), const_cast<char*>(fd.c_str()),
            const_cast<char*>("-screen"),   const_cast<char*>("0"),          const_cast<char*>("1024x768x24"),
            const_cast<char*>("-nolisten"), const_cast<char*>("tcp"),        nullptr};
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addclose(&fa, fds[0]);
        posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", 0x1 /* O_WRONLY */, 0);
        if (posix_spawn(&pid, xvfb, &fa, nullptr, argv, environ) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&fa);
        // The parent's write end must be closed before the read: otherwise, if Xvfb exits without
        // writing, fgets would never see the end of the pipe and would hang.
        close(fds[1]);
        char number[16] = {};
        FILE* f = fdopen(fds[0], "r");
        const bool got = f && std::fgets(number, sizeof number, f);
        if (f) std::fclose(f);
        if (pid < 0 || !got) {
            why = "Xvfb did not start";
            return;
        }
        // Xvfb ends the number with a newline: "99\n" becomes DISPLAY ":99".
        number[strcspn(number, "\n")] = 0;
        setenv("DISPLAY", (std::string(":") + number).c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    }
    ~VirtualDisplay() {
        // After a failed start pid is -1, and kill(-1) would signal every process the user may
        // signal.
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
};
VirtualDisplay g_display;

class GLRenderTest : public RenderTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(g_display.why.empty()) << g_display.why;
        RenderTest::SetUp();
        render_.SetPixelFormat(CZyvVideoRender::kPixelFormatYUV);
        // Without this check a fallback to software drawing would pass the comparisons, as it
        // would be compared with itself.
        ASSERT_TRUE(render_.IsOpenGL()) << "OpenGL drawing is not available on the virtual display";
    }
};

TEST_F(GLRenderTest, PicturesMatchTheSoftwareConversionWholeZoomedAndInverted) {
    auto pic = Pattern();
    ASSERT_TRUE(render_.Draw(pic));
    // OpenGL may scale and round differently, so a channel may be off by 12; of the 320 * 240 * 3
    // = 230400 values, more than 225792 must be within that.
    Difference d = Compare(Shown(), Software(*pic, FALSE, nullptr), 12);
    EXPECT_LT(d.mean, 3.0);
    EXPECT_GT(d.within, 0.98);
    EXPECT_GE(render_.GetDrawnCount(), 1u);

    // The middle 80 x 60 of the 160 x 120 picture, enlarged four times. No Draw follows, so the
    // window has to repaint from the picture it holds.
    const RECT zoom{40, 30, 120, 90};
    render_.SetZoom(zoom);
    d = Compare(Shown(), Software(*pic, FALSE, &zoom), 12);
    EXPECT_LT(d.mean, 3.0);
    EXPECT_GT(d.within, 0.98);

    render_.SetZoom(RECT{0, 0, 0, 0});
    render_.InvertVideo(TRUE);
    ASSERT_TRUE(render_.Draw(pic));
    d = Compare(Shown(), Software(*pic, TRUE, nullptr), 12);
    EXPECT_LT(d.mean, 3.0);
    EXPECT_GT(d.within, 0.98);
    // Not the same as upright: the comparison can tell.
    EXPECT_GT(Compare(Shown(), Software(*pic, FALSE, nullptr), 12).mean, 5.0);
}

TEST_F(GLRenderTest, TextAndTheDrawingContextShowOverTheVideo) {
    auto pic = Pattern();
    render_.SetOSDText(0, "CAM 01", RGB(255, 0, 0), 10, 10);
    CZyvVRDC* dc = render_.GetDC(0, nullptr);
    ASSERT_NE(dc, nullptr);
    CBrush white(RGB(255, 255, 255));
    CRect box(200, 150, 260, 200);
    dc->FillRect(&box, &white);
    render_.ReleaseDC(dc);
    ASSERT_TRUE(render_.Draw(pic));
    auto px = Shown();
    // Column 230, row 170 lies well inside the box; the mask drops the unused top byte.
    EXPECT_EQ(px[static_cast<size_t>(170) * kWinW + 230] & 0xFFFFFF, 0xFFFFFFu);
    int red = 0;
    for (int y = 10; y < 30; ++y)
        for (int x = 10; x < 80; ++x) {
            const uint32_t v = px[static_cast<size_t>(y) * kWinW + x];
            red += ((v >> 16) & 0xFF) > 200 && ((v >> 8) & 0xFF) < 60 && (v & 0xFF) < 60;
        }
    EXPECT_GT(red, 10) << "the text's red pixels";
    // Back to software drawing on request: the same picture.
    render_.SetPixelFormat(CZyvVideoRender::kPixelFormatRGB);
    EXPECT_FALSE(render_.IsOpenGL());
}

TEST_F(GLRenderTest, AFillShowsItsColourUntilTheNextPicture) {
    auto pic = Pattern();
    ASSERT_TRUE(render_.Draw(pic));
    ASSERT_TRUE(render_.FillColor(0x100772));
    auto px = Shown();
    size_t filled = 0;
    // COLORREF keeps red in the low byte, the pixels read back keep it in bits 16 to 23, hence the
    // swapped order. No tolerance here: every pixel must match.
    for (uint32_t v : px) filled += (v & 0xFFFFFF) == 0x720710u;  // R 0x72, G 0x07, B 0x10
    EXPECT_EQ(filled, px.size());
    ASSERT_TRUE(render_.Draw(pic));
    EXPECT_LT(Compare(Shown(), Software(*pic, FALSE, nullptr), 12).mean, 3.0);
}

}  // namespace
}  // namespace rendertest
