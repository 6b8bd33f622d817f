// Sixteen tiles in their grid, offscreen: ffmpeg-made H.264 pushed through
// the grid's forwarders is decoded on each tile's queue thread and drawn
// as the paint converts each picture at its size and within a stated
// tolerance of ffmpeg's own decoding; the grid's layouts,
// selection, zoom and swap; the tiles' status texts.
#include <playershell/TileRules.h>
#include <playershell/WndPlayerMonitorManager.h>

#include <nvrsim/Media.h>
#include <zyvcodec/ZyvCodec.h>
#include <zyvtest/Pump.h>
#include <zyvtest/TempRoot.h>

#include <mfc/app.h>
#include <mfc/frame.h>
#include <win/roots.h>
#include <win/time.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kCodecH264 = 28;

// What the grid told its view.
struct ViewLog {
    std::vector<std::pair<UINT, WPARAM>> messages;
    int Count(UINT m) const {
        int n = 0;
        for (auto& x : messages) n += x.first == m;
        return n;
    }
} g_view;

LRESULT CALLBACK ViewProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
    if (msg >= 0x400 && msg < 0x8000) g_view.messages.push_back({msg, w});
    return DefWindowProc(h, msg, w, l);
}

class Tiles : public ::testing::Test {
protected:
    void SetUp() override {
        static zyvtest::TempRoot root;
        ASSERT_TRUE(AfxWinInit());
        g_view = ViewLog{};
        WNDCLASS wc{};
        wc.lpfnWndProc = ViewProc;
        wc.lpszClassName = "TilesTestView";
        RegisterClass(&wc);
        view_ =
            CreateWindowEx(0, "TilesTestView", "view", WS_OVERLAPPED, 0, 0, 10, 10, HWND(), nullptr, nullptr, nullptr);
        host_ = new CFrameWnd;
        ASSERT_TRUE(host_->Create(nullptr, "Tiles", WS_OVERLAPPEDWINDOW, CRect(0, 0, 1418, 978)));
        host_->ShowWindow(SW_SHOW);
        grid_ = std::make_unique<CWndPlayerMonitorManager>();
        ASSERT_TRUE(grid_->Create(nullptr, "Player Monitors", WS_CHILD | WS_VISIBLE, CRect(0, 0, 1418, 978), host_, 0));
        grid_->SetNotifyWindow(view_);
        grid_->CreateMonitors(16);
        grid_->SetDivision(16);
        g_view.messages.clear();
    }
    void TearDown() override {
        grid_.reset();
        if (host_) host_->DestroyWindow();
        if (view_) DestroyWindow(view_);
    }
    CWndPlayerMonitor* Tile(int i) { return grid_->MonitorInSlot(i); }
    // ffmpeg-made H.264 of the given length (null, and a failure, when none).
    static auto MakeClip(int seconds) {
        nvrsim::MediaOptions options;
        options.seconds = seconds;
        std::string error;
        auto clip = nvrsim::MediaClip::Generate(options, zyv::RuntimeRoot() + "/media", &error);
        EXPECT_TRUE(clip) << error;
        return clip;
    }

    HWND view_{};
    CFrameWnd* host_ = nullptr;
    std::unique_ptr<CWndPlayerMonitorManager> grid_;
};

// The frames of a channel in the reference's pixels: ffmpeg decodes the clip
// file and scales each picture to width x height (BGRA).
std::vector<uint8_t> FfmpegFrame(const std::string& file, int frame, int width, int height) {
    const std::string out = zyv::RuntimeRoot() + "/reference.bgra";
    const std::string cmd = "/usr/bin/ffmpeg -nostdin -hide_banner -loglevel error -y -i '" + file +
                            "' -vf scale=" + std::to_string(width) + ":" + std::to_string(height) + " -frames:v " +
                            std::to_string(frame + 1) + " -pix_fmt bgra -f rawvideo '" + out + "'";
    if (std::system(cmd.c_str()) != 0) return {};
    FILE* f = std::fopen(out.c_str(), "rb");
    if (!f) return {};
    const size_t size = static_cast<size_t>(width) * height * 4;
    std::vector<uint8_t> data(size);
    std::fseek(f, static_cast<long>(size * frame), SEEK_SET);
    const size_t got = std::fread(data.data(), 1, size, f);
    std::fclose(f);
    return got == size ? data : std::vector<uint8_t>{};
}

TEST_F(Tiles, SixteenTilesDrawH264WithinTolerance) {
    // A picture at least twice the tile's video area each way comes to the
    // paint already scaled down by its tile's decoding thread (a copy of the
    // area's size it carries); a smaller one is scaled by the paint. Either
    // way the tile shows what converting the picture at its size gives.
    // Against ffmpeg's scaler: the mean difference per colour, and the
    // share of values off by over 48, at most (the scalers differ in
    // rounding and filter, more so at the smaller scale).
    struct Case {
        int width, height;
        bool shrunkByTheDecoder;
        double mean, far;
    } cases[] = {{352, 240, false, 4.0, 0.01}, {704, 480, true, 4.5, 0.03}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        grid_->SetDivision(16);
        nvrsim::MediaOptions options;
        options.width = c.width;
        options.height = c.height;
        options.seconds = 1;
        std::string error;
        const std::string folder = zyv::RuntimeRoot() + "/media";
        auto clip = nvrsim::MediaClip::Generate(options, folder, &error);
        ASSERT_TRUE(clip) << error;
        std::vector<DWORD> decoded0, shown0;
        for (int t = 0; t < 16; ++t) {
            decoded0.push_back(Tile(t)->Codec().GetDecodeCount());
            shown0.push_back(Tile(t)->GetShownCount() + Tile(t)->GetReplacedCount());
        }
        constexpr int kFrames = 10;
        for (int f = 0; f < kFrames; ++f) {
            const nvrsim::AccessUnit& au = clip->Video()[f];
            for (int t = 0; t < 16; ++t)
                EXPECT_EQ(grid_->ForwardVideoFrame(t, kCodecH264, static_cast<int>(au.data.size()), au.data.data(),
                                                   1236262029 + f / 25, 0, (f % 25) * 40, c.width, c.height,
                                                   au.key ? 0 : 1, 1, 0),
                          1);
        }
        // Every tile decodes on its own thread and draws its pictures; of
        // those waiting together for the user-interface thread the newest is
        // drawn.
        auto handled = [&](int t) { return Tile(t)->GetShownCount() + Tile(t)->GetReplacedCount() - shown0[t]; };
        ASSERT_TRUE(zyvtest::PumpMessagesUntil(
            [&] {
                for (int t = 0; t < 16; ++t)
                    if (handled(t) < kFrames) return false;
                return true;
            },
            2400));
        zyvtest::PumpMessagesOnce(100);
        for (int t = 0; t < 16; ++t) {
            EXPECT_EQ(Tile(t)->Codec().GetDecodeCount() - decoded0[t], static_cast<DWORD>(kFrames)) << t;
            EXPECT_EQ(handled(t), static_cast<DWORD>(kFrames)) << t;
            EXPECT_GE(Tile(t)->GetShownCount(), 1u) << t;
            EXPECT_TRUE(Tile(t)->IsVideoShown());
        }
        std::vector<uint32_t> drawn;
        int w = 0, h = 0;
        ASSERT_TRUE(Tile(5)->Render().CopyDrawn(drawn, w, h));
        const talplayer::TileRect area = Tile(5)->GetVideoArea();
        EXPECT_EQ(w, area.width);
        EXPECT_EQ(h, area.height);
        const CZyvPicturePtr last = Tile(5)->Render().GetLastPicture();
        ASSERT_NE(last, nullptr);
        EXPECT_EQ(last->GetShrunk(w, h) != nullptr, c.shrunkByTheDecoder);
        {
            CZyvCodec codec;
            const int params[2] = {0, 0};
            ASSERT_TRUE(codec.Open(kCodecH264, params));
            for (int f = 0; f < kFrames; ++f) {
                const nvrsim::AccessUnit& au = clip->Video()[f];
                ASSERT_TRUE(codec.Decode(au.data.data(), static_cast<int>(au.data.size())));
            }
            const CZyvPicturePtr own = codec.GetLastDecode();
            ASSERT_NE(own, nullptr);
            std::vector<uint32_t> converted(drawn.size());
            CZyvColorSpace converter;
            ASSERT_TRUE(converter.ToBGRA(*own, reinterpret_cast<BYTE*>(converted.data()), w * 4, w, h));
            size_t differ = 0;
            for (size_t i = 0; i < drawn.size(); ++i) differ += (drawn[i] & 0xFFFFFF) != (converted[i] & 0xFFFFFF);
            EXPECT_EQ(differ, 0u) << "of " << drawn.size() << " pixels";
        }
        const std::string file =
            folder + "/clip-" + std::to_string(c.width) + "x" + std::to_string(c.height) + "-256k-1.h264";
        std::vector<uint8_t> reference = FfmpegFrame(file, kFrames - 1, w, h);
        ASSERT_EQ(reference.size(), static_cast<size_t>(w) * h * 4);
        double sum = 0;
        size_t far = 0;
        for (size_t i = 0; i < drawn.size(); ++i)
            for (int k = 0; k < 3; ++k) {
                const int a = (drawn[i] >> (8 * k)) & 0xFF, b = reference[i * 4 + k];
                sum += std::abs(a - b);
                far += std::abs(a - b) > 48;
            }
        const double values = static_cast<double>(drawn.size()) * 3;
        EXPECT_LE(sum / values, c.mean);
        EXPECT_LE(far / values, c.far);
        // A frame for a tile outside the layout goes nowhere.
        grid_->SetDivision(4);
        const nvrsim::AccessUnit& au = clip->Video()[0];
        EXPECT_EQ(grid_->ForwardVideoFrame(5, kCodecH264, static_cast<int>(au.data.size()), au.data.data(), 1, 0, 0,
                                           c.width, c.height, 0, 1, 0),
                  0);
    }
}

// The hand-over of the tiles' pictures: sixteen queue threads marking their
// tiles at once post one message; the round takes each tile once; a mark
// after the round posts again; a mark whose message cannot be posted keeps
// the tile for the next round instead of losing its picture.
int g_pictureMessages = 0;
LRESULT CALLBACK PicturesProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
    if (msg == WM_TILE_PICTURES) ++g_pictureMessages;
    return DefWindowProc(h, msg, w, l);
}

// A window counting the WM_TILE_PICTURES it gets.
HWND PicturesWindow() {
    WNDCLASS wc{};
    wc.lpfnWndProc = PicturesProc;
    wc.lpszClassName = "TilesTestPictures";
    RegisterClass(&wc);
    return CreateWindowEx(0, "TilesTestPictures", "pictures", WS_OVERLAPPED, 0, 0, 10, 10, HWND(), nullptr, nullptr,
                          nullptr);
}

TEST_F(Tiles, PicturesOfManyTilesGoInOneRound) {
    const HWND target = PicturesWindow();
    ASSERT_TRUE(target);
    g_pictureMessages = 0;
    CTilePictureHandOver handOver;
    handOver.SetWindow(target);
    std::vector<std::thread> threads;
    for (int t = 0; t < 16; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 3; ++round) EXPECT_TRUE(handOver.Mark(Tile(t)));
        });
    for (auto& th : threads) th.join();
    zyvtest::PumpMessagesOnce(50);
    EXPECT_EQ(g_pictureMessages, 1);
    std::vector<CWndPlayerMonitor*> taken = handOver.Take();
    EXPECT_EQ(taken.size(), 16u);
    EXPECT_EQ(std::set<CWndPlayerMonitor*>(taken.begin(), taken.end()).size(), 16u);
    EXPECT_TRUE(handOver.Take().empty());

    EXPECT_TRUE(handOver.Mark(Tile(3)));
    ASSERT_TRUE(zyvtest::PumpMessagesUntil([] { return g_pictureMessages == 2; }, 2400));
    EXPECT_EQ(handOver.Take(), std::vector<CWndPlayerMonitor*>{Tile(3)});

    // No window to post to: the mark fails and the tile waits for the next round.
    DestroyWindow(target);
    EXPECT_FALSE(handOver.Mark(Tile(4)));
    CTilePictureHandOver other;
    EXPECT_FALSE(other.Mark(Tile(5)));
    handOver.SetWindow(grid_->m_hWnd);
    EXPECT_TRUE(handOver.Mark(Tile(6)));
    EXPECT_EQ(handOver.Take(), (std::vector<CWndPlayerMonitor*>{Tile(4), Tile(6)}));
}

// The hand-over as the watcher of the tiles' queues: a picture marked while
// shown frames are still queued or decoding waits for them, and the queue
// done with the last one posts the round; one marked the hold time ago goes
// with the next frame done although others are still on their way; the frames a
// tile's queue decodes or drops unseen all count as done, so that no picture
// waits for a frame that is gone.
TEST_F(Tiles, PicturesWaitForTheFramesOnTheirWay) {
    const HWND target = PicturesWindow();
    ASSERT_TRUE(target);
    g_pictureMessages = 0;
    CTilePictureHandOver handOver;
    handOver.SetWindow(target);
    handOver.SetHoldMs(600000);  // no picture goes for its age here
    CFrameQueueWatcher& queues = handOver;
    queues.OnFrameQueued();
    queues.OnFrameQueued();
    EXPECT_TRUE(handOver.Mark(Tile(1)));
    queues.OnFrameDone();
    EXPECT_TRUE(handOver.Mark(Tile(2)));
    zyvtest::PumpMessagesOnce(5);
    EXPECT_EQ(g_pictureMessages, 0);
    queues.OnFrameDone();
    ASSERT_TRUE(zyvtest::PumpMessagesUntil([] { return g_pictureMessages == 1; }, 2400));
    EXPECT_EQ(handOver.Take(), (std::vector<CWndPlayerMonitor*>{Tile(1), Tile(2)}));
    EXPECT_EQ(handOver.GetFramesOnTheirWay(), 0);

    constexpr DWORD kHold = 50;
    handOver.SetHoldMs(kHold);
    queues.OnFrameQueued();
    queues.OnFrameQueued();
    EXPECT_TRUE(handOver.Mark(Tile(3)));
    const DWORD marked = GetTickCount();
    ASSERT_TRUE(zyvtest::PumpMessagesUntil([&] { return GetTickCount() - marked > kHold; }, 2400));
    EXPECT_EQ(g_pictureMessages, 1);
    queues.OnFrameDone();
    ASSERT_TRUE(zyvtest::PumpMessagesUntil([] { return g_pictureMessages == 2; }, 2400));
    EXPECT_EQ(handOver.Take(), std::vector<CWndPlayerMonitor*>{Tile(3)});
    queues.OnFrameDone();
    EXPECT_EQ(handOver.GetFramesOnTheirWay(), 0);

    // Through a tile's queue: ten frames decoded, then ten dropped.
    auto clip = MakeClip(1);
    ASSERT_TRUE(clip);
    CWndPlayerMonitor* tile = Tile(5);
    handOver.SetHoldMs(CTilePictureHandOver::kHoldMs);
    tile->SetPictureHandOver(&handOver);
    auto push = [&] {
        for (int f = 0; f < 10; ++f) {
            const nvrsim::AccessUnit& au = clip->Video()[f];
            tile->PushVideoFrame(kCodecH264, static_cast<int>(au.data.size()), au.data.data(), 1236262029, 0, f * 40,
                                 352, 240, au.key ? 0 : 1, 1, 0);
        }
    };
    push();
    ASSERT_TRUE(zyvtest::PumpMessagesUntil(
        [&] { return tile->GetDecodedCount() == 10 && handOver.GetFramesOnTheirWay() == 0; }, 2400));
    ASSERT_TRUE(zyvtest::PumpMessagesUntil([] { return g_pictureMessages == 3; }, 2400));
    EXPECT_EQ(handOver.Take(), std::vector<CWndPlayerMonitor*>{tile});
    push();
    tile->DropQueuedFrames();
    EXPECT_TRUE(zyvtest::PumpMessagesUntil([&] { return handOver.GetFramesOnTheirWay() == 0; }, 2400));
    tile->SetPictureHandOver(nullptr);
    DestroyWindow(target);
}

TEST_F(Tiles, ADecodeFailureSkipsToTheNextKeyFrame) {
    auto clip = MakeClip(2);
    ASSERT_TRUE(clip);
    // Garbage in a key frame's place: the following frames are dropped until
    // the next key frame (frame 25), which decodes again.
    const std::vector<uint8_t> junk(64, 0xFF);
    grid_->ForwardVideoFrame(0, kCodecH264, static_cast<int>(junk.size()), junk.data(), 1, 0, 0, 352, 240, 0, 1, 0);
    for (int f = 1; f <= 26; ++f) {
        const nvrsim::AccessUnit& au = clip->Video()[f];
        grid_->ForwardVideoFrame(0, kCodecH264, static_cast<int>(au.data.size()), au.data.data(), 1, 0, 0, 352, 240,
                                 au.key ? 0 : 1, 1, 0);
    }
    ASSERT_TRUE(zyvtest::PumpMessagesUntil(
        [&] { return Tile(0)->GetShownCount() + Tile(0)->GetReplacedCount() >= 2; }, 2400));
    zyvtest::PumpMessagesOnce(200);
    EXPECT_EQ(Tile(0)->GetDecodedCount(), 2u);  // frames 25 and 26
    EXPECT_EQ(Tile(0)->GetShownCount() + Tile(0)->GetReplacedCount(), 2u);
}

TEST(TileRules, VideoAreaAndGridCells) {
    // A 704 x 480 tile: the band below, the 352:240 shape scaled to 437 rows.
    talplayer::TileRect v = talplayer::ComputeVideoArea(704, 480, false, 0, 0);
    EXPECT_EQ(v.width, 640);
    EXPECT_EQ(v.height, 437);
    EXPECT_EQ(v.x, 32);
    EXPECT_EQ(v.y, 0);
    EXPECT_EQ(talplayer::ComputeVideoArea(300, 43, false, 0, 0).height, 0);
    v = talplayer::ComputeVideoArea(704, 480, true, 352, 240);
    EXPECT_EQ(v.x, 176);
    EXPECT_EQ(v.y, 98);
    v = talplayer::ComputeVideoArea(300, 200, true, 704, 480);
    EXPECT_EQ(v.width, 300);
    EXPECT_EQ(v.height, 157);
    EXPECT_EQ(v.x, 0);

    struct Cell {
        int index, division, x, y, w, h;
    } cells[] = {
        {0, 1, 2, 2, 996, 696},     {0, 4, 2, 2, 497, 347},      {1, 4, 501, 2, 497, 347},
        {3, 4, 501, 351, 497, 347}, {5, 16, 251, 176, 247, 172}, {15, 16, 750, 525, 247, 172},
    };
    for (const Cell& c : cells) {
        talplayer::TileRect r = talplayer::GridTileRect(c.index, c.division, 1000, 700);
        EXPECT_EQ(r.x, c.x) << c.index << "/" << c.division;
        EXPECT_EQ(r.y, c.y) << c.index << "/" << c.division;
        EXPECT_EQ(r.width, c.w) << c.index << "/" << c.division;
        EXPECT_EQ(r.height, c.h) << c.index << "/" << c.division;
    }
}

TEST(TileRules, StatusTextsAndTheTextBand) {
    EXPECT_EQ(talplayer::TileStatusStringId(2), 192u);
    EXPECT_EQ(talplayer::TileStatusStringId(17), 0u);
    EXPECT_EQ(talplayer::TileStatusStringId(34), 266u);
    EXPECT_EQ(talplayer::TileStatusStringId(64), 296u);
    EXPECT_EQ(talplayer::TileStatusStringId(65), 351u);
    EXPECT_EQ(talplayer::TileStatusStringId(99), 0u);
    EXPECT_EQ(talplayer::TileBandColor(0x10), 0x808080u);  // video loss alone stays grey
    EXPECT_EQ(talplayer::TileBandColor(0x20), 0x100772u);
    EXPECT_STREQ(talplayer::TileTimeLine(0, 0x10 | 0x01).GetString(), " MD VL");
}

TEST_F(Tiles, SelectionZoomSwapAndDivision) {
    // Selecting tile 9, then four tiles: the selection moves to tile 3 and the view hears of it.
    Tile(9)->SendMessage(WM_LBUTTONDOWN, 0, 0);
    EXPECT_EQ(grid_->GetSelected(), 9);
    EXPECT_TRUE(Tile(9)->IsSelected());
    EXPECT_FALSE(Tile(0)->IsSelected());
    Tile(9)->SendMessage(WM_LBUTTONUP, 0, 0);
    g_view.messages.clear();
    grid_->SetDivision(20);  // more than were created: ignored
    EXPECT_EQ(grid_->GetDivision(), 16);
    grid_->SetDivision(4);
    EXPECT_EQ(grid_->GetSelected(), 3);
    EXPECT_EQ(g_view.Count(WM_TILE_ZOOMCHANGED), 1);
    EXPECT_FALSE(Tile(9)->IsWindowVisible());
    EXPECT_TRUE(Tile(3)->IsWindowVisible());
    // Clicking the selected tile changes nothing.
    g_view.messages.clear();
    Tile(3)->SendMessage(WM_LBUTTONDOWN, 0, 0);
    Tile(3)->SendMessage(WM_LBUTTONUP, 0, 0);
    EXPECT_EQ(g_view.messages.size(), 0u);

    // Zoom: one tile fills the grid; again: back to four.
    Tile(2)->SendMessage(WM_LBUTTONDBLCLK, 0, 0);
    EXPECT_TRUE(grid_->IsZoomed());
    EXPECT_TRUE(Tile(2)->IsWindowVisible());
    EXPECT_FALSE(Tile(0)->IsWindowVisible());
    Tile(2)->SendMessage(WM_LBUTTONDBLCLK, 0, 0);
    EXPECT_FALSE(grid_->IsZoomed());
    EXPECT_TRUE(Tile(0)->IsWindowVisible());

    // A drag from tile 0 to tile 1 swaps them (their indexes follow the slots).
    CWndPlayerMonitor* a = Tile(0);
    CWndPlayerMonitor* b = Tile(1);
    a->SendMessage(WM_LBUTTONDOWN, 0, 0);
    a->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(40, 40));
    a->SendMessage(WM_LBUTTONUP, 0, 0);
    b->SendMessage(WM_LBUTTONUP, 0, 0);
    EXPECT_EQ(Tile(0), b);
    EXPECT_EQ(Tile(1), a);
    EXPECT_EQ(a->GetIndex(), 1);
    EXPECT_EQ(grid_->GetSelected(), 1);
    // With swapping off nothing moves; a drop from outside reaches the view.
    grid_->SetSwapAllowed(FALSE);
    Tile(0)->SendMessage(WM_LBUTTONDOWN, 0, 0);
    Tile(0)->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(40, 40));
    Tile(0)->SendMessage(WM_LBUTTONUP, 0, 0);
    Tile(1)->SendMessage(WM_LBUTTONUP, 0, 0);
    EXPECT_EQ(Tile(0), b);
    g_view.messages.clear();
    Tile(2)->SendMessage(WM_LBUTTONUP, 0, 0);
    ASSERT_EQ(g_view.Count(WM_TILE_DROPPED), 1);
    // Division 1: a double click does nothing.
    grid_->SetDivision(1);
    Tile(0)->SendMessage(WM_LBUTTONDBLCLK, 0, 0);
    EXPECT_FALSE(grid_->IsZoomed());
}

}  // namespace

#include <playershell/WaitingDlg.h>
#include <playershell/resource.h>

namespace {

TEST_F(Tiles, WaitingBoxShowsItsKindAndCloses) {
    CWaitingDlg box;
    ASSERT_TRUE(box.Create(IDD_WAITING, host_));
    box.Open(7);
    EXPECT_EQ(box.GetKind(), 7);
    EXPECT_TRUE(box.IsWindowVisible());
    CString text;
    box.GetDlgItemText(IDC_WAIT_TEXT, text);
    EXPECT_STREQ(text.GetString(), "Подождите завершения обработки...");
    box.Open(WAIT_CONNECT);
    box.GetDlgItemText(IDC_WAIT_TEXT, text);
    EXPECT_STREQ(text.GetString(), "Подождите подключения...");
    box.Close();
    EXPECT_EQ(box.GetKind(), 0);
    EXPECT_FALSE(box.IsWindowVisible());
    box.DestroyWindow();
}

}  // namespace

namespace {

TEST_F(Tiles, StatusTextsGoWithThePicture) {
    auto clip = MakeClip(1);
    ASSERT_TRUE(clip);
    CWndPlayerMonitor* tile = Tile(2);
    tile->SetStatusText(talplayer::kNoVideoText);
    EXPECT_STREQ(tile->GetStatusText().GetString(), "Error : No Video");
    const nvrsim::AccessUnit& au = clip->Video()[0];
    grid_->ForwardVideoFrame(2, kCodecH264, static_cast<int>(au.data.size()), au.data.data(), 1, 0, 0, 352, 240, 0, 1,
                             0);
    ASSERT_TRUE(zyvtest::PumpMessagesUntil([&] { return tile->GetShownCount() >= 1; }, 2400));
    EXPECT_TRUE(tile->GetStatusText().IsEmpty());
    EXPECT_TRUE(tile->IsVideoShown());
    tile->ClearPicture(FALSE);
    EXPECT_FALSE(tile->IsVideoShown());
}

}  // namespace

namespace {

// A cleared tile's render window shows the tile's grey and goes; a render
// window shown with nothing in it gets the tile's last decoded picture.
TEST_F(Tiles, ClearedRenderIsGreyAndAnEmptyOneShownGetsTheLastPicture) {
    auto clip = MakeClip(1);
    ASSERT_TRUE(clip);
    const nvrsim::AccessUnit& au = clip->Video()[0];
    auto push = [&](int tile, int show) {
        grid_->ForwardVideoFrame(tile, kCodecH264, static_cast<int>(au.data.size()), au.data.data(), 1, 0, 0, 352,
                                 240, 0, show, 0);
    };
    auto drawn = [](CWndPlayerMonitor* tile) {
        std::vector<uint32_t> px;
        int w = 0, h = 0;
        EXPECT_TRUE(tile->Render().CopyDrawn(px, w, h));
        return px;
    };
    CWndPlayerMonitor* shown = Tile(3);
    CWndPlayerMonitor* quiet = Tile(4);
    push(3, 1);
    push(4, 0);  // decoded, not shown
    ASSERT_TRUE(zyvtest::PumpMessagesUntil(
        [&] { return shown->GetShownCount() >= 1 && quiet->Codec().GetDecodeCount() >= 1; }, 2400));
    zyvtest::PumpMessagesOnce(100);
    const std::vector<uint32_t> picture = drawn(shown);
    ASSERT_FALSE(picture.empty());
    const HWND render = quiet->Render().GetSafeHwnd();
    EXPECT_FALSE(::IsWindowVisible(render));
    EXPECT_FALSE(quiet->Render().HasPicture());

    // Shown with nothing in it, the render window asks its tile.
    ::ShowWindow(render, SW_SHOW);
    ASSERT_TRUE(zyvtest::PumpMessagesUntil([&] { return quiet->Render().HasPicture() != FALSE; }, 2400));
    zyvtest::PumpMessagesOnce(100);
    EXPECT_EQ(drawn(quiet), picture);

    // Cleared: the render window is filled with the tile's grey and hidden.
    shown->ClearPicture(FALSE);
    EXPECT_FALSE(::IsWindowVisible(shown->Render().GetSafeHwnd()));
    EXPECT_FALSE(shown->Render().HasPicture());
    EXPECT_EQ(shown->Render().GetFillColor(), 0x808080u);
    zyvtest::PumpMessagesOnce(50);
    const std::vector<uint32_t> grey = drawn(shown);
    size_t n = 0;
    for (uint32_t v : grey) n += (v & 0xFFFFFF) == 0x808080u;
    EXPECT_EQ(n, grey.size());
    // Kept: the picture stays in the render window.
    quiet->ClearPicture(TRUE);
    EXPECT_TRUE(quiet->Render().HasPicture());
    EXPECT_FALSE(quiet->IsVideoShown());
}

}  // namespace
