// Talvora on a real X server, as a new user meets it: a virtual screen of its
// own (Xvfb on a free display number), a fresh demo folder as the run command
// makes it, the simulated recorder program, the login typed through the X
// server's input (XTest, by xdotool), the frame resized through the X server
// and the screen grabbed (ImageMagick's import) after every size. Each tile of
// each grab is checked against the picture layout: background outside the
// picture, the picture's rectangle, the demo clip's frame in it (FFmpeg's
// decoding scaled to that rectangle), the text strip under it.
#include "DemoFolder.h"

#include <win/process.h>
#include <win/roots.h>
#include <win/sync.h>
#include <win/thread.h>
#include <zyvtest/TempRoot.h>

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kDeadlineMs = 90000;  // a sanitizer build on two loaded cores
constexpr uint32_t kBackground = 0x7D7D7D;

std::string Capture(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        pclose(p);
    }
    return out;
}

std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

bool WaitFor(const std::function<bool()>& condition, int ms = kDeadlineMs) {
    for (int waited = 0;; waited += 50) {
        if (condition()) return true;
        if (waited >= ms) return false;
        Sleep(50);
    }
}

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
    bool operator==(const Rect&) const = default;
};

std::ostream& operator<<(std::ostream& o, const Rect& r) {
    return o << "(" << r.x << ", " << r.y << ", " << r.w << " x " << r.h << ")";
}

// The picture's place in a tile of w x h: the 352:240 shape as large as the
// tile allows with 43 pixels left under it for the text strip, centred
// across, at the top.
Rect PictureRect(int w, int h) {
    const double s = std::min(w / 352.0, (h - 43) / 240.0);
    if (s <= 0) return {};
    Rect r;
    r.w = int(std::trunc(s * 352));
    r.h = int(std::trunc(s * 240));
    r.x = int(std::trunc((w - r.w) * 0.5));
    return r;
}

// A program whose standard output and error go to the end of a file.
HANDLE StartLogged(const std::string& program, const std::vector<std::string>& args, const fs::path& log,
                   DWORD* pid = nullptr) {
    zyv::ProcessStart start;
    start.path = "/bin/sh";
    start.args = {"-c", "log=$1; shift; exec \"$@\" >>\"$log\" 2>&1", "sh", log.string(), program};
    start.args.insert(start.args.end(), args.begin(), args.end());
    return zyv::StartProcess(start, pid);
}

// A virtual screen on the first free display number from 90 on; stopped
// (and its socket and lock with it) when the object goes. The server's own
// messages go to log. It does not reset when its last client goes (an X
// server's default): on a loaded machine the program's second start, made
// while the server was resetting after the first had gone, was turned away
// ("could not connect to display").
class XServer {
public:
    XServer(int width, int height, fs::path log) : log_(std::move(log)) {
        for (int n = 90; n < 190 && display_.empty(); ++n) {
            if (fs::exists("/tmp/.X" + std::to_string(n) + "-lock") ||
                fs::exists("/tmp/.X11-unix/X" + std::to_string(n)))
                continue;
            const std::string name = ":" + std::to_string(n);
            h_ = StartLogged("/usr/bin/Xvfb",
                             {name, "-screen", "0", std::to_string(width) + "x" + std::to_string(height) + "x24",
                              "-nolisten", "tcp", "-noreset"},
                             log_, &pid_);
            if (!h_) return;
            // Ours once the display's lock names our server (another test
            // may have started one on the same number at the same moment).
            const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
            bool mine = false;
            const bool up = WaitFor(
                [&] {
                    if (WaitForSingleObject(h_, 0) == WAIT_OBJECT_0) return true;
                    mine = std::atol(ReadAll(lock).c_str()) == static_cast<long>(pid_);
                    return mine &&
                           Capture("DISPLAY=" + name + " /usr/bin/xdotool getdisplaygeometry 2>/dev/null").size() > 2;
                });
            if (up && mine && WaitForSingleObject(h_, 0) != WAIT_OBJECT_0) {
                display_ = name;
            } else {
                Stop();  // the number was taken meanwhile: the next one
            }
        }
    }
    ~XServer() { Stop(); }
    const std::string& Display() const { return display_; }
    bool Runs() const { return h_ && WaitForSingleObject(h_, 0) != WAIT_OBJECT_0; }
    std::string Log() const { return ReadAll(log_); }
    bool Answers() const { return Capture(Cmd("/usr/bin/xdotool getdisplaygeometry 2>/dev/null")).size() > 2; }
    // A command line run against this screen.
    std::string Cmd(const std::string& command) const { return "DISPLAY=" + display_ + " " + command; }

private:
    void Stop() {
        if (!h_) return;
        ::kill(static_cast<pid_t>(pid_), SIGTERM);  // Xvfb removes its socket and lock on SIGTERM
        if (WaitForSingleObject(h_, 10000) != WAIT_OBJECT_0) {
            TerminateProcess(h_, 9);
            WaitForSingleObject(h_, 5000);
        }
        CloseHandle(h_);
        h_ = nullptr;
    }
    fs::path log_;
    std::string display_;
    HANDLE h_ = nullptr;
    DWORD pid_ = 0;
};

struct Tile {
    int index = 0;
    Rect screen, video;
    bool live = false;
    std::string render;
    long painted = 0;
};

// What the client's "follow" step reports of its frame and wall.
struct WallState {
    Rect frame;
    std::vector<Tile> tiles;
    long drawn = 0;
    bool ok = false;
    int Live() const {
        int n = 0;
        for (const Tile& t : tiles) n += t.live;
        return n;
    }
};

WallState ReadState(const fs::path& p) {
    WallState s;
    std::istringstream in(ReadAll(p));
    std::string word;
    while (in >> word) {
        if (word == "frame") {
            in >> s.frame.x >> s.frame.y >> s.frame.w >> s.frame.h;
            s.ok = true;
        } else if (word == "tile") {
            Tile t;
            int live = 0;
            in >> t.index >> t.screen.x >> t.screen.y >> t.screen.w >> t.screen.h >> t.video.x >> t.video.y >>
                t.video.w >> t.video.h >> live >> t.render >> t.painted;
            t.live = live != 0;
            s.tiles.push_back(t);
        } else if (word == "drawn") {
            in >> s.drawn;
        }
    }
    return s;
}

// A grab of the whole screen, 8-bit RGB.
struct Screen {
    int w = 0, h = 0;
    std::string rgb;
    uint32_t At(int x, int y) const {
        const auto* p = reinterpret_cast<const unsigned char*>(rgb.data()) + (static_cast<size_t>(y) * w + x) * 3;
        return (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
    }
};

// The demo clip's frames, decoded by FFmpeg and scaled to a size, 8-bit RGB.
// The recorder makes the clip in its media folder when it starts; it is
// read once the wall plays it.
class ClipFrames {
public:
    explicit ClipFrames(fs::path media) : media_(std::move(media)) {}
    const std::vector<std::string>& At(int w, int h) {
        if (clip_.empty()) {
            std::error_code ec;
            for (const auto& e : fs::directory_iterator(media_, ec))
                if (e.path().extension() == ".h264") clip_ = e.path().string();
        }
        auto key = std::make_pair(w, h);
        auto it = cache_.find(key);
        if (it != cache_.end()) return it->second;
        const std::string all =
            Capture("/usr/bin/ffmpeg -nostdin -v error -i '" + clip_ + "' -vf scale=" + std::to_string(w) + ":" +
                    std::to_string(h) + ":flags=bilinear -f rawvideo -pix_fmt rgb24 -");
        std::vector<std::string> frames;
        const size_t size = static_cast<size_t>(w) * h * 3;
        for (size_t at = 0; size && at + size <= all.size(); at += size) frames.push_back(all.substr(at, size));
        return cache_[key] = std::move(frames);
    }

private:
    fs::path media_;
    std::string clip_;
    std::map<std::pair<int, int>, std::vector<std::string>> cache_;
};

// The clip's frame nearest to the picture in the screen's rectangle: the
// mean difference per colour value (0-255) between the means of blocks of
// 3 x 3 pixels over the rectangle less its outermost pixels (the blocks
// even out how differently the scalers filter a picture made much smaller).
double NearestFrameDifference(const Screen& screen, const Rect& r, const std::vector<std::string>& frames) {
    double best = 1e9;
    for (const std::string& f : frames) {
        const auto* q = reinterpret_cast<const unsigned char*>(f.data());
        long sum = 0, n = 0;
        for (int y = 1; y + 3 < r.h; y += 3)
            for (int x = 1; x + 3 < r.w; x += 3)
                for (int ch = 0; ch < 3; ++ch) {
                    int a = 0, b = 0;
                    for (int dy = 0; dy < 3; ++dy)
                        for (int dx = 0; dx < 3; ++dx) {
                            a += int(screen.At(r.x + x + dx, r.y + y + dy) >> (16 - 8 * ch)) & 0xFF;
                            b += q[(static_cast<size_t>(y + dy) * r.w + x + dx) * 3 + ch];
                        }
                    sum += std::abs(a - b);
                    n += 9;
                }
        if (n) best = std::min(best, double(sum) / n);
    }
    return best;
}

// The mean difference that still counts as the same frame: the client and
// FFmpeg scale with different filters and round differently.
constexpr double kSameFrame = 14.0;

class RealDisplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists("/usr/bin/Xvfb") || !fs::exists("/usr/bin/xdotool") || !fs::exists("/usr/bin/import"))
            GTEST_SKIP() << "Xvfb, xdotool and ImageMagick come with scripts/install-deps.sh";
        bin_ = std::getenv("ZYV_BIN_DIR");
        dir_ = fs::path(root_.path());
        shelltest::DemoFolder folder;
        ASSERT_NO_FATAL_FAILURE(shelltest::MakeDemoFolder(root_.path(), bin_, &folder));
        install_ = folder.install;
        password_ = folder.password;
        const fs::path demo = install_ / "demo";
        // The recorder program as the run command starts it; it makes the
        // demo clip and then says it listens.
        const fs::path log = dir_ / "nvrsim.log";
        recorder_ = StartLogged(bin_ + "/nvrsim",
                                {"--address", "127.0.0.1", "--port",
                                 std::to_string(std::atoi(ReadAll(demo / "recorder.port").c_str())), "--channels", "16",
                                 "--password-file", (demo / "recorder.password").string(), "--recent-hours", "6", "--media",
                                 (demo / "media").string(), "--no-console"},
                                log);
        ASSERT_NE(recorder_, nullptr);
        ASSERT_TRUE(WaitFor([&] {
            return WaitForSingleObject(recorder_, 0) == WAIT_OBJECT_0 ||
                   ReadAll(log).find("nvrsim listening") != std::string::npos;
        }) && WaitForSingleObject(recorder_, 0) != WAIT_OBJECT_0)
            << "the recorder did not start: " << ReadAll(log);
    }

    void TearDown() override {
        EndClient();
        if (recorder_) {
            TerminateProcess(recorder_, 9);
            WaitForSingleObject(recorder_, 5000);
            CloseHandle(recorder_);
        }
    }

    // Starts Talvora on the screen; the client's script only reports what
    // its frame and wall look like (dialogs are left to the X input).
    void StartClient(const XServer& x, bool software) {
        ASSERT_TRUE(x.Runs()) << "the virtual screen " << x.Display() << " is gone:\n" << x.Log();
        state_ = dir_ / "wall.state";
        fs::remove(state_);
        const fs::path script = dir_ / "follow.script";
        std::ofstream(script) << "follow " << state_.string() << "\n";
        std::map<std::string, std::string> set = {{"DISPLAY", x.Display()},
                                                  {"ZYV_UI_SCRIPT", script.string()},
                                                  {"ZYV_UI_LOG", (dir_ / "client.log").string()}};
        if (software) set["ZYV_RENDER"] = "software";
        const char* qpa = std::getenv("QT_QPA_PLATFORM");
        const std::string oldQpa = qpa ? qpa : "";
        unsetenv("QT_QPA_PLATFORM");
        for (auto& [k, v] : set) setenv(k.c_str(), v.c_str(), 1);
        zyv::ProcessStart start;
        start.path = bin_ + "/Talvora";
        client_ = zyv::StartProcess(start);
        for (auto& [k, v] : set) unsetenv(k.c_str());
        if (qpa) setenv("QT_QPA_PLATFORM", oldQpa.c_str(), 1);
        ASSERT_NE(client_, nullptr);
    }

    // What the client, the recorder and the screen said, for a failure.
    std::string Diagnosis(const XServer& x) const {
        return "client " + std::string(ClientRuns() ? "runs" : "ended") + ", its log:\n" + ReadAll(dir_ / "client.log") +
               "recorder " + (WaitForSingleObject(recorder_, 0) != WAIT_OBJECT_0 ? "runs" : "ended") + ", its log:\n" +
               ReadAll(dir_ / "nvrsim.log") + "screen " + x.Display() + (x.Runs() ? " runs" : " is gone") +
               (x.Answers() ? " and answers" : " and does not answer") + ", its log:\n" + x.Log();
    }

    bool ClientRuns() const { return client_ && WaitForSingleObject(client_, 0) != WAIT_OBJECT_0; }

    // The visible top-level windows of a title.
    std::vector<std::string> Windows(const XServer& x, const std::string& title) {
        std::istringstream in(
            Capture(x.Cmd("/usr/bin/xdotool search --onlyvisible --name '^" + title + "$' 2>/dev/null")));
        std::vector<std::string> ids;
        for (std::string id; in >> id;) ids.push_back(id);
        return ids;
    }

    Rect Geometry(const XServer& x, const std::string& id) {
        std::istringstream in(Capture(x.Cmd("/usr/bin/xdotool getwindowgeometry --shell " + id)));
        Rect r;
        for (std::string line; std::getline(in, line);) {
            const size_t eq = line.find('=');
            if (eq == std::string::npos) continue;
            const std::string k = line.substr(0, eq);
            const int v = std::atoi(line.c_str() + eq + 1);
            if (k == "X") r.x = v;
            if (k == "Y") r.y = v;
            if (k == "WIDTH") r.w = v;
            if (k == "HEIGHT") r.h = v;
        }
        return r;
    }

    // Types the password into the login dialog through the X server and
    // waits for the frame with its sixteen playing tiles; the frame's X id.
    std::string LogIn(const XServer& x) {
        std::vector<std::string> dlg;
        EXPECT_TRUE(WaitFor([&] { return !ClientRuns() || !(dlg = Windows(x, "Имя пользователя")).empty(); }))
            << "no login dialog\n" << Diagnosis(x);
        if (dlg.empty()) {
            if (!ClientRuns()) ADD_FAILURE() << "Talvora ended before its login dialog\n" << Diagnosis(x);
            return "";
        }
        const Rect d = Geometry(x, dlg[0]);
        // The password field: the dialog's second row, right of its label.
        const int px = d.x + d.w * 65 / 100, py = d.y + d.h * 46 / 100;
        std::system(x.Cmd("/usr/bin/xdotool mousemove " + std::to_string(px) + " " + std::to_string(py) +
                          " click 1 sleep 0.3 type --delay 10 '" + password_ + "'")
                        .c_str());
        std::system(x.Cmd("/usr/bin/xdotool key Return").c_str());
        std::vector<std::string> frame;
        WallState s;
        const bool plays = WaitFor([&] {
            if (!ClientRuns()) return true;
            s = ReadState(state_);
            frame = Windows(x, "Weskomar CMS");
            return s.ok && s.Live() == 16 && s.drawn >= 48 && !frame.empty();
        });
        if (!plays || !ClientRuns()) {
            ADD_FAILURE() << "the wall does not play: " << s.Live() << " tiles live\n" << Diagnosis(x);
            return "";
        }
        // The frame alone: a first start shows no message box (of the same title).
        EXPECT_EQ(frame.size(), 1u) << "a message box beside the frame";
        return frame.empty() ? "" : frame.back();
    }

    // Closes the frame through its menu ("Файл", "Выход"), typed and clicked
    // through the X server, and waits for the client to end.
    void CloseThroughMenu(const XServer& x, const std::string& frame) {
        const Rect f = Geometry(x, frame);
        std::system(x.Cmd("/usr/bin/xdotool mousemove " + std::to_string(f.x + 22) + " " + std::to_string(f.y + 8) +
                          " click 1 sleep 0.5 key Down sleep 0.2 key Return")
                        .c_str());
        EXPECT_EQ(WaitForSingleObject(client_, kDeadlineMs), WAIT_OBJECT_0) << "Talvora did not end\n" << Diagnosis(x);
        DWORD code = 99;
        GetExitCodeProcess(client_, &code);
        EXPECT_EQ(code, 0u) << ReadAll(dir_ / "client.log");
        CloseHandle(client_);
        client_ = nullptr;
    }

    void EndClient() {
        if (!client_) return;
        if (WaitForSingleObject(client_, 0) != WAIT_OBJECT_0) {
            TerminateProcess(client_, 9);
            WaitForSingleObject(client_, 5000);
        }
        CloseHandle(client_);
        client_ = nullptr;
    }

    // Resizes the frame through the X server and waits until its tiles have
    // been laid out at the new size and each has drawn pictures since.
    WallState Resize(const XServer& x, const std::string& frame, int w, int h) {
        const std::string resize =
            x.Cmd("/usr/bin/xdotool windowsize " + frame + " " + std::to_string(w) + " " + std::to_string(h));
        std::system(resize.c_str());
        WallState s;
        // A busy client may still be applying an earlier size when the request
        // comes (the X server then keeps the later one): asked again while the
        // frame has not taken it.
        auto asked = std::chrono::steady_clock::now();
        EXPECT_TRUE(WaitFor([&] {
            s = ReadState(state_);
            if (!ClientRuns() || (s.frame.w == w && s.frame.h == h && s.Live() == 16)) return true;
            if (std::chrono::steady_clock::now() - asked > std::chrono::seconds(10) &&
                (s.frame.w != w || s.frame.h != h)) {
                std::system(resize.c_str());
                asked = std::chrono::steady_clock::now();
            }
            return false;
        })) << "the frame did not take "
            << w << " x " << h << ": " << s.frame << " (" << s.Live() << " tiles live)\n"
            << Diagnosis(x);
        // Every tile paints two pictures more at its place. The tiles may
        // still be laid out once more after the frame took its size: counted
        // again from the last layout.
        WallState at = s;
        EXPECT_TRUE(WaitFor([&] {
            s = ReadState(state_);
            if (!ClientRuns()) return true;
            if (s.tiles.size() != at.tiles.size()) {
                at = s;
                return false;
            }
            for (size_t i = 0; i < s.tiles.size(); ++i)
                if (!(s.tiles[i].screen == at.tiles[i].screen)) {
                    at = s;
                    return false;
                }
            for (size_t i = 0; i < s.tiles.size(); ++i)
                if (s.tiles[i].painted < at.tiles[i].painted + 2) return false;
            return true;
        })) << "no pictures after the resize\n" << Diagnosis(x);
        return s;
    }

    Screen Grab(const XServer& x) {
        const fs::path raw = dir_ / "screen.rgb";
        std::system(x.Cmd("/usr/bin/import -window root -depth 8 rgb:" + raw.string()).c_str());
        Screen s;
        const Rect g = [&] {
            std::istringstream in(Capture(x.Cmd("/usr/bin/xdotool getdisplaygeometry")));
            Rect r;
            in >> r.w >> r.h;
            return r;
        }();
        s.w = g.w;
        s.h = g.h;
        s.rgb = ReadAll(raw);
        EXPECT_EQ(s.rgb.size(), static_cast<size_t>(s.w) * s.h * 3);
        return s;
    }

    // Every tile of the grab against the picture layout and the clip.
    void CheckTiles(const Screen& screen, const WallState& s, ClipFrames& clip, const std::string& render) {
        ASSERT_EQ(s.tiles.size(), 16u);
        for (const Tile& t : s.tiles) {
            SCOPED_TRACE("tile " + std::to_string(t.index) + " at " + std::to_string(t.screen.x) + "," +
                         std::to_string(t.screen.y) + " " + std::to_string(t.screen.w) + "x" +
                         std::to_string(t.screen.h));
            EXPECT_EQ(t.render, render);
            const Rect want = PictureRect(t.screen.w, t.screen.h);
            EXPECT_EQ(t.video, want) << "the tile's own video rectangle";
            ASSERT_GT(want.w, 16);
            ASSERT_TRUE(t.screen.x >= 0 && t.screen.y >= 0 && t.screen.x + t.screen.w <= screen.w &&
                        t.screen.y + t.screen.h <= screen.h);
            auto at = [&](int x, int y) { return screen.At(t.screen.x + x, t.screen.y + y); };
            // The picture: the rows and columns above the text strip where
            // most pixels are not the background.
            const int top = std::min(t.screen.h, want.h + 2);
            Rect found{t.screen.w, t.screen.h, 0, 0};
            int right = -1, bottom = -1;
            for (int y = 0; y < top; ++y) {
                int n = 0;
                for (int x = 0; x < t.screen.w; ++x) n += at(x, y) != kBackground;
                if (n * 2 > want.w) {
                    found.y = std::min(found.y, y);
                    bottom = y;
                }
            }
            for (int x = 0; x < t.screen.w; ++x) {
                int n = 0;
                for (int y = 0; y < top; ++y) n += at(x, y) != kBackground;
                if (n * 2 > want.h) {
                    found.x = std::min(found.x, x);
                    right = x;
                }
            }
            found.w = right - found.x + 1;
            found.h = bottom - found.y + 1;
            EXPECT_LE(std::abs(found.x - want.x), 1) << "picture " << found << ", layout " << want;
            EXPECT_LE(std::abs(found.y - want.y), 1) << "picture " << found << ", layout " << want;
            EXPECT_LE(std::abs(found.x + found.w - want.x - want.w), 1) << "picture " << found << ", layout " << want;
            EXPECT_LE(std::abs(found.y + found.h - want.y - want.h), 1) << "picture " << found << ", layout " << want;
            // Nothing but the background outside the picture (a pixel of
            // slack at its edges) and the two text lines under it.
            const int textTop = want.y + want.h + 1, textBottom = want.y + want.h + 36;
            long stray = 0;
            int firstX = -1, firstY = -1;
            for (int y = 0; y < t.screen.h; ++y)
                for (int x = 0; x < t.screen.w; ++x) {
                    const bool inPicture =
                        x >= want.x - 1 && x <= want.x + want.w && y >= want.y - 1 && y <= want.y + want.h;
                    const bool inText = y >= textTop && y < textBottom && x >= want.x - 2 && x < want.x + want.w + 2;
                    if (inPicture || inText || at(x, y) == kBackground) continue;
                    if (!stray++) firstX = x, firstY = y;
                }
            EXPECT_EQ(stray, 0) << "pixels neither background nor picture nor text, the first at " << firstX << ","
                                << firstY << ": " << std::hex << at(firstX, firstY);
            // The title is drawn in white in the strip.
            int white = 0;
            for (int y = textTop; y < std::min(t.screen.h, want.y + want.h + 18); ++y)
                for (int x = want.x; x < want.x + want.w; ++x) white += at(x, y) == 0xFFFFFF;
            EXPECT_GT(white, 0) << "no title under the picture";
            // The picture is one of the clip's frames fitted to the rectangle.
            Rect onScreen{t.screen.x + want.x, t.screen.y + want.y, want.w, want.h};
            const std::vector<std::string>& frames = clip.At(want.w, want.h);
            ASSERT_FALSE(frames.empty()) << "no clip decoded";
            const double diff = NearestFrameDifference(screen, onScreen, frames);
            EXPECT_LE(diff, kSameFrame) << "the picture is not the clip's frame fitted to " << want;
        }
    }

    zyvtest::TempRoot root_;
    std::string bin_, password_;
    fs::path dir_, install_, state_;
    HANDLE recorder_ = nullptr;
    HANDLE client_ = nullptr;
};

// On 1920 x 1080: the first start's frame is 1024 x 768 centred; after
// resizes from small to large every tile shows the clip's frame fitted to
// its picture rectangle on its background with its title, drawn in
// software; the placement the frame had at exit comes back at the next
// start, which draws through OpenGL and is checked the same way.
TEST_F(RealDisplayTest, TheWallFollowsEverySizeInSoftwareAndOpenGLAndThePlacementComesBack) {
    XServer x(1920, 1080, dir_ / "xvfb.log");
    ASSERT_FALSE(x.Display().empty()) << "no virtual screen";
    ClipFrames clip(install_ / "demo" / "media");
    const std::vector<std::pair<int, int>> sizes = {{800, 600}, {1024, 768}, {1400, 900}, {1920, 1050}};
    for (const bool software : {true, false}) {
        SCOPED_TRACE(software ? "software" : "OpenGL");
        StartClient(x, software);
        const std::string frame = LogIn(x);
        ASSERT_FALSE(frame.empty());
        if (software) {
            EXPECT_EQ(Geometry(x, frame), (Rect{448, 156, 1024, 768})) << "a first start's placement";
            EXPECT_EQ(Capture(x.Cmd("/usr/bin/xdotool getwindowname " + frame)), "Weskomar CMS\n");
            std::system(x.Cmd("/usr/bin/xdotool windowmove " + frame + " 0 0").c_str());
        } else {
            EXPECT_EQ(Geometry(x, frame), (Rect{0, 0, sizes.back().first, sizes.back().second}))
                << "the placement saved at exit";
        }
        for (auto [w, h] : sizes) {
            SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
            const WallState s = Resize(x, frame, w, h);
            ASSERT_TRUE(ClientRuns()) << Diagnosis(x);
            const Screen screen = Grab(x);
            CheckTiles(screen, s, clip, software ? "soft" : "gl");
            if (HasFailure() && std::getenv("ZYV_DISPLAY_KEEP"))
                fs::copy_file(dir_ / "screen.rgb",
                              std::string(std::getenv("ZYV_DISPLAY_KEEP")) + (software ? "-soft-" : "-gl-") +
                                  std::to_string(w) + ".rgb",
                              fs::copy_options::overwrite_existing);
        }
        CloseThroughMenu(x, frame);
    }
}

// On a screen smaller than the default frame, a first start places it at the
// screen's corner, still 1024 x 768.
TEST_F(RealDisplayTest, OnASmallScreenTheFirstStartsFrameStartsAtTheCorner) {
    XServer x(800, 600, dir_ / "xvfb.log");
    ASSERT_FALSE(x.Display().empty()) << "no virtual screen";
    StartClient(x, true);
    const std::string frame = LogIn(x);
    ASSERT_FALSE(frame.empty());
    EXPECT_EQ(Geometry(x, frame), (Rect{0, 0, 1024, 768}));
    CloseThroughMenu(x, frame);
}

}  // namespace
