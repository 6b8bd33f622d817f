// TalPlayer's view against the simulated RUVORO recorder, offscreen (the PC
// and the recorder both on Tokyo's clock): the recorded days and the day's
// minutes of the chosen cameras, playback on the tiles compared with
// ffmpeg's decoding of the same pictures, the recorder's sound on the null
// audio device compared with ffmpeg's decoding of the same G.726 sample for
// sample, the speed, backward, pause and step controls, a backup of one
// camera into a backup file, and that file played.
#include <playershell/DialogPlayerBackupPage.h>
#include <playershell/DialogPlayerControl.h>
#include <playershell/DialogPlayerRemotePage.h>
#include <playershell/PlayerHelpers.h>
#include <playershell/TalPlayerView.h>
#include <playershell/WndPlayerMonitor.h>
#include <playershell/WndPlayerMonitorManager.h>

#include "../ViewTestHost.h"
#include "../nvr/ViewForwarder.h"

#include <ruvorosim/RuvoroSim.h>
#include <zyvisdk/ZyviFileFormat.h>
#include <zyvisdk/ZyviFilePlayer.h>
#include <zyvisdk/ZyviSDK.h>
#include <zyvtest/Pump.h>
#include <zyvtest/ScratchFolder.h>
#include <zyvtest/TempRoot.h>

#include <mfc/app.h>
#include <mfc/frame.h>
#include <mfc/msgbox.h>
#include <win/nullaudio.h>
#include <win/time.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>

namespace {

constexpr std::int64_t kOffset = 9 * 3600;  // Tokyo, no daylight saving

std::vector<std::uint8_t> ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

bool RunTool(const std::string& cmd) { return std::system((cmd + " </dev/null").c_str()) == 0; }

// Message boxes are counted by their text, and answered.
using playertest::Boxes;

class ViewRuvoro : public ::testing::Test {
protected:
    void SetUp() override {
        static zyvtest::TempRoot root;
        setenv("ZYV_AUDIO", "null", 1);
        setenv("TZ", "Asia/Tokyo", 1);
        tzset();
        zyv::nullaudio::Reset();
        ASSERT_TRUE(AfxWinInit());
        prevHook_ = zyv::SetMessageBoxHook(&Boxes::Hook, &boxes_, &prevCtx_);
        host_ = new CFrameWnd;
        ASSERT_TRUE(host_->Create(nullptr, "Player", WS_OVERLAPPEDWINDOW, CRect(0, 0, 1024, 748)));
        host_->ShowWindow(SW_SHOW);
        view_ = new CTalPlayerView;
        ASSERT_TRUE(view_->Create(nullptr, "view", WS_CHILD | WS_VISIBLE, CRect(0, 0, 1024, 748), host_, 0xE900));
        static_cast<CView*>(view_)->OnInitialUpdate();
        sdk_ = CSingleTone<CZyviSDK>::Create();
        sdk_->SetParentWnd(host_->m_hWnd);
        sdk_->InitSDKOption(1, 1);
        sdk_->AddHandler(&forward_);
        forward_.view = view_;
        // Today on the wall clock, from its midnight.
        const time_t now = time(nullptr);
        today_ = (static_cast<std::int64_t>(now) + kOffset) / 86400 * 86400;
    }
    void TearDown() override {
        if (view_) {
            view_->StopTiles();
            if (view_->Ruvoro()) view_->Ruvoro()->FreeSearchData();
        }
        if (sdk_) {
            sdk_->RemoveHandler(&forward_);
            CSingleTone<CZyviSDK>::Destroy();
        }
        if (host_) host_->DestroyWindow();
        zyv::SetMessageBoxHook(prevHook_, prevCtx_);
        zyv::nullaudio::Reset();
        unsetenv("TZ");
        tzset();
    }
    bool Pump(const std::function<bool()>& done, int seconds = 60) {
        return zyvtest::PumpMessagesUntil(done, seconds * 40);
    }
    // Waits until the tile shows no new picture and has none queued.
    bool Settled(CWndPlayerMonitor* tile) {
        DWORD shown = 0;
        return Pump([&] {
            const DWORD now = tile->GetShownCount();
            const bool settled = now == shown && tile->GetQueuedCount() == 0;
            shown = now;
            Sleep(300);
            return settled;
        });
    }
    // The view's cameras, as the tree panel's choice would set them.
    void ChooseCameras(const std::vector<int>& cameras) {
        tagPlayerCameraBlock block{};
        DWORD masks[4] = {};
        for (size_t i = 0; i < cameras.size(); ++i) {
            AddChannelToMask(cameras[i], masks, masks + 2);
            block.Cameras[i].Channel = cameras[i];
        }
        block.ChannelCount = static_cast<uint32_t>(cameras.size());
        view_->ResetSession();
        view_->SetChannelMasks(masks[0], masks[1], masks[2], masks[3]);
        view_->ApplyCameraInfo(block);
        for (size_t i = 0; i < cameras.size(); ++i)
            view_->Monitors()->GetMonitor(static_cast<int>(i))
                ->SetCameraInfo(reinterpret_cast<const BYTE*>(block.DeviceName), &block.Cameras[i]);
        view_->ApplyTileLayout();
        std::strcpy(view_->m_select.Name, "Simulated RUVORO");
        ASSERT_TRUE(view_->RemotePage()->ShowDeviceAndCameras(view_->m_select.Name, masks));
    }
    static std::shared_ptr<const ruvorosim::RuvoroMedia> Media() {
        static std::shared_ptr<const ruvorosim::RuvoroMedia> media = [] {
            std::string error;
            auto m = ruvorosim::RuvoroMedia::Generate(704, 480, 4, Scratch(), &error);
            EXPECT_TRUE(m) << error;
            return m;
        }();
        return media;
    }
    static const std::string& Scratch() {
        static const std::string dir = zyvtest::NewScratchFolder("ruvoro-view");
        return dir;
    }
    ruvorosim::RuvoroSimConfig Config() {
        ruvorosim::RuvoroSimConfig cfg;
        cfg.media = Media();
        cfg.wallOffset = kOffset;
        // Camera 1 recorded all day (it is not chosen), camera 2 from 01:00 to 02:00.
        cfg.recordings = {{1, today_, today_ + 86400}, {2, today_ + 3600, today_ + 7200}};
        return cfg;
    }
    // ffmpeg's picture n of the clip as 32-bit bottom-up rows (B, G, R, A).
    std::vector<std::uint8_t> FfmpegPicture(int n) {
        const std::string out = Scratch() + "/picture-" + std::to_string(n) + ".bgra";
        if (!RunTool("/usr/bin/ffmpeg -nostdin -hide_banner -loglevel error -y -i " + Media()->H264Path() +
                 " -vf \"select=eq(n\\," + std::to_string(n) + "),vflip\" -frames:v 1 -f rawvideo -pix_fmt bgra " +
                 out))
            return {};
        return ReadFile(out);
    }

    CFrameWnd* host_ = nullptr;
    CTalPlayerView* view_ = nullptr;
    CZyviSDK* sdk_ = nullptr;
    CViewForwarder forward_;
    Boxes boxes_;
    zyv::MessageBoxHook prevHook_ = nullptr;
    void* prevCtx_ = nullptr;
    std::int64_t today_ = 0;
};

TEST_F(ViewRuvoro, DaysMinutesPlaybackSoundAndBackup) {
    auto media = Media();
    ASSERT_TRUE(media);
    ruvorosim::RuvoroSim sim(Config());
    ASSERT_TRUE(sim.Start());
    ChooseCameras({2, 3});
    ASSERT_TRUE(view_->ConnectRuvoro("127.0.0.1", "admin", "1234", sim.ControlPort(), sim.DataPort()));
    CRuvoroControl* ruvoro = view_->Ruvoro();
    CDialogPlayerRemotePage* page = view_->RemotePage();
    ASSERT_TRUE(Pump([&] { return ruvoro->IsConnected() && page->GetState() == 1 && view_->m_lastRecord != 0; }));

    // The recorded range in PC time, and today marked in the calendar.
    EXPECT_EQ(view_->m_firstRecord, static_cast<time_t>(today_ - kOffset));
    EXPECT_EQ(view_->m_lastRecord, static_cast<time_t>(today_ + 86400 - kOffset));
    std::time_t t = static_cast<std::time_t>(today_);
    struct tm wall {};
    gmtime_r(&t, &wall);
    ASSERT_TRUE(Pump([&] {
        for (int c = 0; c < 42; ++c)
            if (page->Calendar().CellDay(c) == wall.tm_mday && page->Calendar().CellRecorded(c)) return true;
        return false;
    }));
    EXPECT_EQ(view_->m_dayFlags[wall.tm_mday - 1], 1);
    // The day's minutes: the chosen cameras only (camera 1's whole day is not among them).
    ASSERT_TRUE(Pump([&] { return page->DayTimeline().Record().minutes[60] == 1; }));
    const auto& minutes = page->DayTimeline().Record().minutes;
    EXPECT_EQ(minutes[59], 0);
    EXPECT_EQ(minutes[119], 1);
    EXPECT_EQ(minutes[120], 0);
    EXPECT_EQ(ruvoro->MinuteMap(0)[0], 1);  // the recorder's map of camera 1 is kept

    // Playback of 01:00 to 02:00 with camera 2's sound.
    const time_t start = static_cast<time_t>(today_ + 3600 - kOffset);
    view_->SetPageTab(0);
    view_->SetCurrentQuery(0, static_cast<int>(start), static_cast<int>(start + 3600), 3600, 0);
    view_->OnAudioChannel(0, 2);
    view_->BeginSearch(start, false);
    CWndPlayerMonitor* tile = view_->Monitors()->GetMonitor(ChannelToTileIndex(2, view_->m_masks, view_->m_masks + 2));
    ASSERT_TRUE(Pump([&] { return tile->GetShownCount() >= 4 && zyv::nullaudio::Played().size() >= 2 * 16000; }, 90));
    EXPECT_TRUE(sim.WaitForCommand([](const ruvorosim::Received& r) { return r.command == 0x0800 && r.value == 0x0802; }, 1000));
    // One picture a second, the key frame that opens it.
    EXPECT_LE(ruvoro->GetFramesShown(), static_cast<DWORD>(sim.SentFrames(1) / 25 + 2));
    EXPECT_GE(view_->m_tPlayPosition, start);
    EXPECT_LT(view_->m_tPlayPosition, start + 60);
    EXPECT_FALSE(view_->Control()->PlayStatusText().IsEmpty());

    // Paused: the last picture stays; it matches ffmpeg's decoding of it.
    view_->PausePlayback();
    ASSERT_TRUE(sim.WaitForCommand([](const ruvorosim::Received& r) { return r.value == 0x0502; }, 30000));
    ASSERT_TRUE(Settled(tile));
    BITMAPINFOHEADER header{};
    std::vector<BYTE> bits;
    ASSERT_TRUE(tile->GetDecodedPictureRgb(&header, &bits));
    ASSERT_EQ(header.biWidth, 704);
    ASSERT_EQ(header.biHeight, 480);
    const std::int64_t wallMs = (static_cast<std::int64_t>(tile->GetFrameTime()) + kOffset) * 1000;
    const int index = static_cast<int>((wallMs / 40) % static_cast<std::int64_t>(media->FrameCount()));
    EXPECT_EQ(index % 25, 0) << "a key frame";
    const auto ref = FfmpegPicture(index);
    ASSERT_EQ(ref.size(), bits.size());
    double diff = 0;
    for (size_t i = 0; i < bits.size(); ++i)
        if (i % 4 != 3) diff += std::abs(int(bits[i]) - int(ref[i]));
    diff /= static_cast<double>(bits.size() / 4 * 3);
    RecordProperty("mean_picture_difference", std::to_string(diff));
    EXPECT_LE(diff, 3.0) << "mean difference per colour byte";

    // The sound: every block the recorder sent, in order, as ffmpeg decodes
    // them, with only silent buffers between them while the queue ran dry.
    ASSERT_TRUE(Pump([&] { return ruvoro->AudioPlayer()->GetQueuedCount() == 0; }, 60));
    Sleep(200);
    const auto sent = sim.SentAudio();
    std::vector<std::uint8_t> all;
    for (const auto& b : sent) all.insert(all.end(), b.begin(), b.end());
    const std::string g726 = Scratch() + "/sent.g726", s16 = g726 + ".s16";
    {
        std::ofstream f(g726, std::ios::binary);
        f.write(reinterpret_cast<const char*>(all.data()), static_cast<std::streamsize>(all.size()));
    }
    ASSERT_TRUE(RunTool("/usr/bin/ffmpeg -nostdin -hide_banner -loglevel error -y -f g726le -code_size 3 -ar 8000 -ac 1 -i " +
                    g726 + " -f s16le -acodec pcm_s16le " + s16));
    const auto refPcm = ReadFile(s16);
    ASSERT_EQ(refPcm.size(), sent.size() * 640);
    const auto played = zyv::nullaudio::Played();
    size_t pos = 0, blocks = 0, silent = 0;
    while (pos < played.size()) {
        if (blocks < sent.size() && pos + 640 <= played.size() &&
            std::memcmp(played.data() + pos, refPcm.data() + blocks * 640, 640) == 0) {
            pos += 640;
            ++blocks;
            continue;
        }
        if (pos + 256 <= played.size() &&
            std::all_of(played.begin() + static_cast<long>(pos), played.begin() + static_cast<long>(pos + 256),
                        [](std::uint8_t b) { return b == 0; })) {
            pos += 256;
            ++silent;
            continue;
        }
        break;
    }
    EXPECT_EQ(pos, played.size()) << "played bytes that are neither a sent block nor silence, at " << pos;
    EXPECT_GE(blocks, 40u);
    EXPECT_EQ(blocks, sent.size()) << "every block sent was played";
    RecordProperty("sound_blocks", static_cast<int>(blocks));
    RecordProperty("silent_buffers", static_cast<int>(silent));

    // A backup of camera 2, ten seconds from 01:00:10, into a backup file.
    const std::string path = Scratch() + "/ruvoro-ch02.tal";
    view_->SetPageTab(2);
    ASSERT_TRUE(view_->StartRuvoroBackup(2, start + 10, start + 20, path.c_str(), false));
    CDialogPlayerBackupPage* backup = view_->BackupPageObject();
    ASSERT_TRUE(Pump([&] { return backup->GetState() != CDialogPlayerBackupPage::kStateRunning; }, 90));
    ASSERT_EQ(backup->GetState(), CDialogPlayerBackupPage::kStateCompleted);
    ASSERT_EQ(backup->GetFilesWritten(), std::vector<std::string>{path});
    EXPECT_EQ(backup->GetLastRuvoroTime(), start + 19);
    CZyviFileSource f;
    ASSERT_TRUE(f.Open(path.c_str()));
    BYTE head[ZYVI_TAL_HEADER_SIZE];
    ASSERT_EQ(f.ReadAt(0, head, sizeof head), ZYVI_TAL_HEADER_SIZE);
    ZYVI_TAL_HEADER h{};
    ASSERT_EQ(ZyviParseTalHeader(head, sizeof head, &h), ZYVI_FILE_OK);
    EXPECT_EQ(h.channel[0].byChannel, 2);
    std::vector<ZYVI_FRAME_HEADER> video, audio;
    ASSERT_TRUE(ZyviReadIndex(f, h.channel[0].dwVideoIndexOffset, h.channel[0].dwVideoIndexSize, video));
    ASSERT_TRUE(ZyviReadIndex(f, h.channel[0].dwAudioIndexOffset, h.channel[0].dwAudioIndexSize, audio));
    ASSERT_EQ(video.size(), 250u) << "ten seconds of 25 pictures";
    EXPECT_EQ(audio.size(), 249u) << "each picture but the first carries the block before it";
    for (size_t i = 0; i < video.size(); ++i) {
        const ZYVI_FRAME_HEADER& e = video[i];
        ASSERT_EQ(static_cast<time_t>(e.dwTime), start + 10 + static_cast<time_t>(i / 25)) << i;
        EXPECT_EQ(e.wChannel, 2);
        EXPECT_EQ(e.dwCodec, 28u);
        EXPECT_EQ(e.byType, i % 25 == 0 ? 0 : 1) << i;
        std::vector<BYTE> data(e.dwLength);
        ASSERT_EQ(f.ReadAt(e.dwOffset, data.data(), e.dwLength), e.dwLength);
        const std::int64_t ms = (static_cast<std::int64_t>(start) + 10 + kOffset) * 1000 + static_cast<std::int64_t>(i) * 40;
        // A key frame comes complete; the pictures between carry the 30
        // bytes the record reserves in front of them, zero for H.264.
        std::vector<BYTE> want(i % 25 == 0 ? 0 : 30, 0);
        const auto& sentData = media->VideoAt(ms).data;
        want.insert(want.end(), sentData.begin(), sentData.end());
        ASSERT_TRUE(data == want) << i << ": " << data.size() << " bytes, " << want.size() << " expected";
    }

    // The file plays on the local tab in tile 0.
    view_->SetPageTab(1);
    DWORD masks[4] = {};
    MakeChannelMask(2, masks, masks + 2);
    view_->SetFileInfo(start + 10, 10, masks, 0, 0, 0);
    ASSERT_EQ(view_->RequestFileTimeline(path.c_str(), ZYVI_FILE_FORMAT_BACKUP), 1);
    CWndPlayerMonitor* first = view_->Monitors()->GetMonitor(0);
    const DWORD before = first->GetShownCount();
    ASSERT_EQ(view_->StartFilePlay(), 1);
    ASSERT_EQ(sdk_->FilePlayVideoControl(1, 5, ZYVI_TIME{}), 1);
    ASSERT_TRUE(Pump([&] { return !view_->IsStreamAccepted(); }, 120)) << "the end of the file";
    EXPECT_GE(first->GetShownCount(), before + 3);
    EXPECT_GE(first->GetFrameTime(), start + 10);
    EXPECT_LE(first->GetFrameTime(), start + 20);
    EXPECT_EQ(view_->StopFilePlay(), 1);
    EXPECT_TRUE(boxes_.texts.empty()) << (boxes_.texts.empty() ? std::string() : boxes_.texts.front());
}

// The play controls on the tiles: a faster forward play, backward play
// (pictures going back in time), pause, and single steps either way from
// the still picture, each sent as the recorder's request.
TEST_F(ViewRuvoro, SpeedBackwardPauseAndStepsOnTheTiles) {
    ruvorosim::RuvoroSim sim(Config());
    ASSERT_TRUE(sim.Start());
    ChooseCameras({2});
    ASSERT_TRUE(view_->ConnectRuvoro("127.0.0.1", "admin", "1234", sim.ControlPort(), sim.DataPort()));
    ASSERT_TRUE(Pump([&] { return view_->Ruvoro()->IsConnected() && view_->m_lastRecord != 0; }));
    const time_t start = static_cast<time_t>(today_ + 3600 + 1800 - kOffset);
    view_->SetPageTab(0);
    view_->SetCurrentQuery(0, static_cast<int>(today_ + 3600 - kOffset), static_cast<int>(today_ + 7200 - kOffset),
                           3600, 0);
    view_->BeginSearch(start, false);
    CWndPlayerMonitor* tile = view_->Monitors()->GetMonitor(0);
    ASSERT_TRUE(Pump([&] { return tile->GetShownCount() >= 3; }));
    auto request = [&](WORD value, std::uint32_t speed) {
        return sim.WaitForCommand(
            [&](const ruvorosim::Received& r) {
                std::uint32_t word = 0;
                if (r.payload.size() >= 4) std::memcpy(&word, r.payload.data(), 4);
                return r.command == 0x0500 && r.value == value && word == speed;
            },
            30000);
    };
    auto showMore = [&](DWORD more) {
        const DWORD from = tile->GetShownCount();
        return Pump([&] { return tile->GetShownCount() >= from + more; });
    };

    // Speed index 3: fast forward at four times.
    view_->SetPlaySpeed(3);
    view_->PlayForward();
    ASSERT_TRUE(request(0x0503, 4));
    ASSERT_TRUE(showMore(2));

    // Backward at normal speed: each picture earlier than the one before.
    view_->SetPlaySpeed(1);
    view_->PlayBackward();
    ASSERT_TRUE(request(0x0504, 1));
    ASSERT_TRUE(showMore(2));
    const time_t back = tile->GetFrameTime();
    ASSERT_TRUE(showMore(2));
    EXPECT_LT(tile->GetFrameTime(), back);

    // Paused, then one step forward and one back from the still picture.
    view_->PausePlayback();
    ASSERT_TRUE(request(0x0502, 0));
    ASSERT_TRUE(Settled(tile));
    DWORD shown = tile->GetShownCount();
    const time_t still = tile->GetFrameTime();
    view_->StepForward();
    ASSERT_TRUE(request(0x0506, 0));
    ASSERT_TRUE(Pump([&] { return tile->GetShownCount() > shown; }));
    const time_t forward = tile->GetFrameTime();
    EXPECT_GT(forward, still) << "a step forward goes on from the still picture";
    shown = tile->GetShownCount();
    view_->StepBackward();
    ASSERT_TRUE(request(0x0505, 0));
    ASSERT_TRUE(Pump([&] { return tile->GetShownCount() > shown; }));
    EXPECT_LT(tile->GetFrameTime(), forward);
    EXPECT_TRUE(boxes_.texts.empty()) << (boxes_.texts.empty() ? std::string() : boxes_.texts.front());
}

// The strings of the adapter's boxes.
const char kConnectFailed[] = "Ошибка соединения.";
const char kDisconnected[] = "Произошло отключение";

size_t Count(const std::vector<std::string>& texts, const char* text) {
    return static_cast<size_t>(std::count(texts.begin(), texts.end(), std::string(text)));
}

// A refused login ends the waiting box at once with the connect failure's
// text, instead of leaving it to run out its ten seconds without a word.
TEST_F(ViewRuvoro, RefusedLoginSaysSoWithoutWaiting) {
    for (const char* password : {"wrong", "1234"}) {
        auto cfg = Config();
        if (std::string(password) == "1234") cfg.refuseValue = 0x6000;  // too many users
        ruvorosim::RuvoroSim sim(cfg);
        ASSERT_TRUE(sim.Start());
        ChooseCameras({2});
        boxes_.texts.clear();
        const DWORD began = GetTickCount();
        ASSERT_TRUE(view_->ConnectRuvoro("127.0.0.1", "admin", password, sim.ControlPort(), sim.DataPort()));
        ASSERT_TRUE(Pump([&] { return !boxes_.texts.empty(); }, 30)) << password;
        EXPECT_LT(GetTickCount() - began, 5000u) << password;
        EXPECT_EQ(boxes_.texts, std::vector<std::string>{kConnectFailed}) << password;
        EXPECT_EQ(view_->GetWaitingKind(), 0) << password;
        EXPECT_FALSE(view_->Ruvoro()->IsConnected()) << password;
        sim.Stop();
    }
}

// A recorder that drops the session mid-play: the view pauses, clears its
// tiles and says so once.
TEST_F(ViewRuvoro, DroppedSessionPausesAndSays207) {
    auto cfg = Config();
    cfg.faults.closeAfterFrames = 40;
    ruvorosim::RuvoroSim sim(cfg);
    ASSERT_TRUE(sim.Start());
    ChooseCameras({2});
    ASSERT_TRUE(view_->ConnectRuvoro("127.0.0.1", "admin", "1234", sim.ControlPort(), sim.DataPort()));
    ASSERT_TRUE(Pump([&] { return view_->Ruvoro()->IsConnected() && view_->m_lastRecord != 0; }));
    const time_t start = static_cast<time_t>(today_ + 3600 - kOffset);
    view_->SetPageTab(0);
    view_->SetCurrentQuery(0, static_cast<int>(start), static_cast<int>(start + 3600), 3600, 0);
    view_->BeginSearch(start, false);
    ASSERT_TRUE(Pump([&] { return Count(boxes_.texts, kDisconnected) == 1; }, 60));
    Pump([] { return false; }, 1);
    EXPECT_EQ(boxes_.texts, std::vector<std::string>{kDisconnected});
    EXPECT_EQ(view_->GetPlayCommand(), PLAY_COMMAND_PAUSE);
    EXPECT_EQ(view_->RemotePage()->GetState(), 0);
}

// Broken or hostile recorders: every claim beyond the client's buffers ends
// the session as a short read does, with the disconnection's box; no
// picture is drawn from the refused frame; the player connects to the next
// recorder and plays.
TEST_F(ViewRuvoro, HostileRecorderEndsTheSessionAndThePlayerGoesOn) {
    struct Case {
        const char* name;
        ruvorosim::Faults faults;
        bool playing;  // the fault comes with the play stream
    };
    std::vector<Case> cases;
    auto add = [&](const char* name, bool playing, auto set) {
        Case c{name, {}, playing};
        set(c.faults);
        cases.push_back(c);
    };
    add("reply", false, [](ruvorosim::Faults& f) { f.hugeReplyLength = 131073; });
    add("configuration", false, [](ruvorosim::Faults& f) { f.hugeConfigLength = 10241; });
    add("time block", true, [](ruvorosim::Faults& f) { f.hugeTimeBlockLength = 4097; });
    add("frame", true, [](ruvorosim::Faults& f) { f.hugeFrameLength = 153571; });
    add("audio", true, [](ruvorosim::Faults& f) { f.hugeAudioLength = 32769; });
    add("channel", true, [](ruvorosim::Faults& f) { f.badChannel = 16; });
    const time_t start = static_cast<time_t>(today_ + 3600 - kOffset);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto cfg = Config();
        cfg.faults = c.faults;
        ruvorosim::RuvoroSim sim(cfg);
        ASSERT_TRUE(sim.Start());
        ChooseCameras({2});
        view_->SetPageTab(0);
        boxes_.texts.clear();
        CWndPlayerMonitor* tile = view_->Monitors()->GetMonitor(0);
        const DWORD shownBefore = tile->GetShownCount();
        ASSERT_TRUE(view_->ConnectRuvoro("127.0.0.1", "admin", "1234", sim.ControlPort(), sim.DataPort()));
        if (c.playing) {
            ASSERT_TRUE(Pump([&] { return view_->Ruvoro()->IsConnected() && view_->m_lastRecord != 0; }));
            view_->SetCurrentQuery(0, static_cast<int>(start), static_cast<int>(start + 3600), 3600, 0);
            view_->BeginSearch(start, false);
        }
        ASSERT_TRUE(Pump([&] { return Count(boxes_.texts, kDisconnected) >= 1; }, 60));
        Pump([] { return false; }, 1);
        EXPECT_EQ(boxes_.texts, std::vector<std::string>{kDisconnected});
        EXPECT_EQ(tile->GetShownCount(), shownBefore) << "nothing drawn from the refused frame";
        sim.Stop();
    }
    // The next recorder plays.
    ruvorosim::RuvoroSim good(Config());
    ASSERT_TRUE(good.Start());
    ChooseCameras({2});
    boxes_.texts.clear();
    ASSERT_TRUE(view_->ConnectRuvoro("127.0.0.1", "admin", "1234", good.ControlPort(), good.DataPort()));
    ASSERT_TRUE(Pump([&] { return view_->Ruvoro()->IsConnected() && view_->m_lastRecord != 0; }));
    view_->SetCurrentQuery(0, static_cast<int>(start), static_cast<int>(start + 3600), 3600, 0);
    view_->BeginSearch(start, false);
    CWndPlayerMonitor* tile = view_->Monitors()->GetMonitor(0);
    const DWORD shown = tile->GetShownCount();
    ASSERT_TRUE(Pump([&] { return tile->GetShownCount() >= shown + 3; }, 60));
    EXPECT_TRUE(boxes_.texts.empty());
}

}  // namespace
