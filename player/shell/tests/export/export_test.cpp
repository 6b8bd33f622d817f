// The export page end to end: a backup file of an ffmpeg-made H.264 clip with
// its mu-law sound, converted through the view, the tiles' queue and the
// SDK's unpaced file player into an AVI file that ffprobe and ffmpeg read
// back; the questions about an existing and a busy file; the cancel. The
// local and export pages' segment query: segments the simulated recorder
// software leaves under a drive map, found by camera, played and converted.
#include <playershell/DialogPlayerExportPage.h>
#include <playershell/DialogPlayerLocalPage.h>
#include <playershell/DialogPlayerQuery.h>
#include <playershell/PlayerHelpers.h>
#include <playershell/TalPlayerView.h>
#include <playershell/WndPlayerMonitor.h>
#include <playershell/WndPlayerMonitorManager.h>
#include <playershell/resource.h>

#include "../nvr/ViewForwarder.h"
#include "ClipBackupFile.h"

#include <nvrsim/Media.h>
#include <nvrsim/Segments.h>
#include <zyvisdk/ZyviFileFormat.h>
#include <zyvisdk/ZyviFilePlayer.h>
#include <zyvisdk/ZyviSDK.h>
#include <zyvtest/AviProbe.h>
#include <zyvtest/Clip.h>
#include <zyvtest/Pump.h>
#include <zyvtest/TempRoot.h>

#include <mfc/app.h>
#include <mfc/cfile.h>
#include <mfc/frame.h>
#include <mfc/msgbox.h>
#include <mfc/winuser.h>
#include <win/roots.h>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

constexpr int kZone = 540;
constexpr uint32_t kNowUtc = 1774008000u;  // 2026-03-20 12:00 UTC
constexpr uint32_t kStartRecorder = kNowUtc + kZone * 60;
constexpr int kSeconds = 10;
constexpr BYTE kChannel = 2;

class ExportPage : public ::testing::Test {
protected:
    void SetUp() override {
        static zyvtest::TempRoot root;
        setenv("ZYV_AUDIO", "null", 1);
        setenv("TZ", "UTC", 1);
        tzset();
        ASSERT_TRUE(AfxWinInit());
        host_ = new CFrameWnd;
        ASSERT_TRUE(host_->Create(nullptr, "Player", WS_OVERLAPPEDWINDOW, CRect(0, 0, 1024, 748)));
        view_ = new CTalPlayerView;
        ASSERT_TRUE(view_->Create(nullptr, "view", WS_CHILD | WS_VISIBLE, CRect(0, 0, 1024, 748), host_, 0xE900));
        static_cast<CView*>(view_)->OnInitialUpdate();
        sdk_ = CSingleTone<CZyviSDK>::Create();
        sdk_->SetParentWnd(host_->m_hWnd);
        sdk_->InitSDKOption(1, 1);
        sdk_->AddHandler(&forward_);
        forward_.view = view_;
        page_ = view_->ExportPage();
        ASSERT_NE(page_, nullptr);
        dir_ = zyv::RuntimeRoot() + "/export";
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        page_->SetOutputFolder(dir_ + "/avi");
        page_->SetCancelWait(10);
        page_->SetMessageBox([this](UINT id, UINT) {
            boxes_.push_back(id);
            return answer_;
        });
        view_->SetPageTab(3);
    }
    void TearDown() override {
        if (sdk_) {
            sdk_->RemoveHandler(&forward_);
            CSingleTone<CZyviSDK>::Destroy();
        }
        if (view_) view_->StopTiles();
        if (host_) host_->DestroyWindow();
    }
    bool Pump(const std::function<bool()>& done, int seconds = 120) {
        return zyvtest::PumpMessagesUntil(done, seconds * 40);
    }

    // A backup file of kSeconds of the clip on channel 2, its sound with it;
    // the clip's Annex-B frames in order beside it (for ffmpeg).
    ::testing::AssertionResult MakeBackupFile(const std::string& name) {
        nvrsim::MediaOptions options;
        options.seconds = 2;
        std::string error;
        clip_ = nvrsim::MediaClip::Generate(options, zyv::RuntimeRoot() + "/export-media", &error);
        if (!clip_) return ::testing::AssertionFailure() << error;
        path_ = dir_ + "/" + name;
        firstFrame_ = dir_ + "/first.h264";
        if (!exporttest::WriteClipBackupFile(*clip_, path_, kStartRecorder, kSeconds, kChannel, kZone, firstFrame_))
            return ::testing::AssertionFailure() << "not written";
        return ::testing::AssertionSuccess();
    }

    CFrameWnd* host_ = nullptr;
    CTalPlayerView* view_ = nullptr;
    CZyviSDK* sdk_ = nullptr;
    CViewForwarder forward_;
    CDialogPlayerExportPage* page_ = nullptr;
    std::shared_ptr<const nvrsim::MediaClip> clip_;
    std::string dir_, path_, firstFrame_;
    std::vector<UINT> boxes_;
    int answer_ = IDOK;
};

// The exported picture as packed RGB, top row first, without the caption's band.
std::vector<uint8_t> AboveCaption(const std::vector<uint8_t>& rgb, int w, int h, int band) {
    return std::vector<uint8_t>(rgb.begin(), rgb.begin() + static_cast<size_t>(w) * (h - band) * 3);
}

TEST_F(ExportPage, ABackupFileBecomesAnAviOfEveryPictureAndItsSound) {
    ASSERT_TRUE(MakeBackupFile("NVR_20260320_210000.tal"));
    ASSERT_TRUE(page_->OpenBackupFile(path_.c_str())) << page_->GetReadError();
    EXPECT_EQ(page_->GetState(), 10);
    EXPECT_EQ(page_->GetSourceKind(), 1);
    EXPECT_EQ(view_->GetRecorderType(), RECORDER_NVR);
    // The probe found the clip's size and chose it.
    ASSERT_EQ(page_->GetProbedWidth(), 352);
    ASSERT_EQ(page_->GetProbedHeight(), 240);
    CString item;
    page_->GetDlgItem(IDC_EP_SIZE)->GetWindowText(item);
    EXPECT_STREQ(item, "Источник (352 x 240)");
    int w = 0, h = 0;
    page_->GetChosenSize(&w, &h);
    EXPECT_EQ(w, 352);
    EXPECT_EQ(h, 240);

    // A free file of that name is asked about (188): Cancel keeps it and the page's state.
    const std::string avi = dir_ + "/avi/NVR_20260320_210000_CH02.avi";
    std::filesystem::create_directories(dir_ + "/avi");
    { std::FILE* f = std::fopen(avi.c_str(), "wb"); std::fputs("old", f); std::fclose(f); }
    answer_ = IDCANCEL;
    EXPECT_FALSE(page_->StartConversion());
    EXPECT_EQ(boxes_, std::vector<UINT>{188});
    EXPECT_EQ(page_->GetState(), 10);
    EXPECT_EQ(std::filesystem::file_size(avi), 3u);
    // Held by another program: 187, nothing converted.
    {
        CFile other;
        ASSERT_TRUE(other.Open(avi.c_str(), CFile::modeWrite | CFile::shareDenyWrite));
        boxes_.clear();
        EXPECT_FALSE(page_->StartConversion());
        EXPECT_EQ(boxes_, std::vector<UINT>{187});
        EXPECT_FALSE(page_->IsConverting());
    }
    // OK writes over it.
    answer_ = IDOK;
    boxes_.clear();
    ASSERT_TRUE(page_->StartConversion());
    EXPECT_EQ(page_->GetState(), 11);
    EXPECT_EQ(page_->GetAviPath(), avi);
    ASSERT_TRUE(Pump([&] { return page_->GetState() == 12; })) << "the end of the file ends the conversion";
    EXPECT_EQ(boxes_, (std::vector<UINT>{188, 198}));
    EXPECT_EQ(page_->GetProgress(), 100);
    EXPECT_FALSE(page_->IsConverting());
    CWndPlayerMonitor* tile = view_->Monitors()->GetMonitor(0);
    EXPECT_EQ(tile->GetRefusedCount(), 0u) << "no export frame is refused";
    const CAviWriter& writer = page_->Export().Writer();
    const DWORD pictures = kSeconds * 1000 / nvrsim::kFrameMs;
    EXPECT_EQ(writer.GetPicturesWritten(), pictures) << "every picture, in order";
    EXPECT_GT(writer.GetAudioBlocksWritten(), pictures * 9 / 10) << "the channel's sound";

    // ffprobe: MP43 at 30 a second, PCM 8 kHz mono, both of the recording's length.
    const auto streams = zyvtest::ProbeStreams(avi, true);
    ASSERT_EQ(streams.size(), 2u);
    std::map<std::string, std::string> vids = streams[0], auds = streams[1];
    if (vids["codec_type"] != "video") std::swap(vids, auds);
    EXPECT_EQ(vids["codec_type"], "video");
    EXPECT_EQ(vids["codec_tag_string"], "MP43");
    EXPECT_EQ(vids["r_frame_rate"], "30/1");
    EXPECT_EQ(vids["width"], "352");
    EXPECT_EQ(vids["height"], "240");
    EXPECT_NEAR(std::stoi(vids["nb_frames"]), kSeconds * 30, 2) << "30 frames a second of recording";
    EXPECT_NEAR(std::stod(vids["duration"]), kSeconds, 0.1);
    EXPECT_EQ(std::stoul(vids["nb_read_frames"]), pictures) << "every picture decodes, the repeats are drop frames";
    EXPECT_EQ(auds["codec_type"], "audio");
    EXPECT_EQ(auds["codec_name"], "pcm_s16le");
    EXPECT_EQ(auds["sample_rate"], "8000");
    EXPECT_EQ(auds["channels"], "1");
    EXPECT_NEAR(zyvtest::SoundSeconds(avi), kSeconds, 1.0);
    // Every frame decodes without a complaint.
    EXPECT_EQ(zyvtest::RunShell("ffmpeg -v error -i '" + avi + "' -map 0:v -f null - 2>&1"), "");
    // The first picture is upright and close to ffmpeg's decoding of the source.
    const std::vector<uint8_t> exported = zyvtest::DecodeRgb(avi, dir_, 352, 240);
    const std::vector<uint8_t> source = zyvtest::DecodeRgb(firstFrame_, dir_, 352, 240);
    ASSERT_FALSE(exported.empty());
    ASSERT_FALSE(source.empty());
    std::vector<uint8_t> flipped(source.size());
    for (int y = 0; y < 240; ++y)
        std::memcpy(&flipped[static_cast<size_t>(y) * 352 * 3], &source[static_cast<size_t>(239 - y) * 352 * 3],
                    352 * 3);
    const double upright = zyvtest::Psnr(AboveCaption(exported, 352, 240, 24), AboveCaption(source, 352, 240, 24));
    const double upsideDown =
        zyvtest::Psnr(AboveCaption(exported, 352, 240, 24), AboveCaption(flipped, 352, 240, 24));
    RecordProperty("first_picture_psnr_db", std::to_string(upright));
    EXPECT_GE(upright, 26.0);  // 28.3 dB measured: two colour conversions and MP43 at quantiser 2
    EXPECT_GT(upright, upsideDown + 3);
    // The caption: white text in the bottom band, the picture's own colours elsewhere.
    int white = 0;
    for (int y = 240 - 22; y < 240 - 8; ++y)
        for (int x = 4; x < 150; ++x) {
            const uint8_t* p = &exported[(static_cast<size_t>(y) * 352 + x) * 3];
            white += p[0] > 200 && p[1] > 200 && p[2] > 200;
        }
    EXPECT_GT(white, 40) << "the time caption";
}

TEST_F(ExportPage, ACancelledConversionLeavesNoFileAtAnyChosenSize) {
    ASSERT_TRUE(MakeBackupFile("NVR_20260320_210000.tal"));
    ASSERT_TRUE(page_->OpenBackupFile(path_.c_str())) << page_->GetReadError();
    page_->SendDlgItemMessage(IDC_EP_SIZE, CB_SETCURSEL, 3, 0);  // "NTSC - 4CIF (704 x 480)"
    page_->CheckDlgButton(IDC_EP_PREVIEW, BST_CHECKED);
    ASSERT_TRUE(page_->StartConversion());
    EXPECT_TRUE(page_->IsPreviewChecked());
    const std::string avi = page_->GetAviPath();
    EXPECT_TRUE(std::filesystem::exists(avi));
    page_->AbortExport();
    EXPECT_FALSE(page_->IsConverting());
    EXPECT_FALSE(std::filesystem::exists(avi)) << "cancel deletes the file";
    EXPECT_EQ(page_->GetState(), 12);
    EXPECT_EQ(page_->GetProgress(), 0);
    EXPECT_TRUE(boxes_.empty());
    // A new conversion from state 12 at that size runs to its end.
    ASSERT_TRUE(page_->StartConversion());
    ASSERT_TRUE(Pump([&] { return page_->GetState() == 12; }));
    const auto streams = zyvtest::ProbeStreams(avi, false);
    ASSERT_FALSE(streams.empty());
    EXPECT_EQ(streams[0].at("width"), "704");
    EXPECT_EQ(streams[0].at("height"), "480");
    // Leaving the tab with nothing converting asks nothing.
    boxes_.clear();
    EXPECT_TRUE(view_->PagePanel()->LeaveTab(CDialogPlayerQuery::kTabExport));
    EXPECT_EQ(page_->GetState(), 4);
}

// A segment of the clip for camera 3 of device 7 (channel 9) on fixed drive
// C: of a drive map, 8 seconds from kStartRecorder; the selection that finds it.
tagDeviceSelectInfo WriteSegmentOnDriveC(const nvrsim::MediaClip& clip, const std::string& dir, DWORD masks[4]) {
    const std::string drive = dir + "/c";
    std::filesystem::create_directories(zyv::InstallRoot());
    std::ofstream(zyv::InstallRoot() + "/drives.map") << "C:\tfixed\t" << drive << "\n";
    nvrsim::SegmentSpec spec;
    spec.folder = drive + "/QZRecordingSR/7_3";
    std::filesystem::create_directories(spec.folder);
    spec.baseName = "20260320210000";
    spec.channel = 9;
    spec.start = kStartRecorder;
    spec.end = kStartRecorder + 8;
    spec.zone = kZone;
    spec.separateIndex = true;
    spec.deviceId = 7;
    spec.cameraId = 3;
    spec.cameraName = "Gate";
    std::string error;
    EXPECT_TRUE(nvrsim::WriteSegment(clip, spec, &error)) << error;
    tagDeviceSelectInfo sel{};
    sel.DeviceID = 7;
    std::snprintf(sel.Name, sizeof sel.Name, "PC NVR");
    sel.CameraCount = 1;
    sel.Cameras[0].CameraID = 3;
    sel.Cameras[0].CameraNumber = 9;
    std::snprintf(sel.Cameras[0].Name, sizeof sel.Cameras[0].Name, "Gate");
    std::memset(masks, 0, 4 * sizeof(DWORD));
    AddChannelToMask(9, masks, masks + 2);
    return sel;
}

TEST_F(ExportPage, SegmentsFoundByCameraPlayOnTheLocalPageAndConvertOnTheExportPage) {
    ASSERT_TRUE(MakeBackupFile("unused.tal"));
    DWORD masks[4];
    const tagDeviceSelectInfo sel = WriteSegmentOnDriveC(*clip_, dir_, masks);

    view_->SetPageTab(1);
    CDialogPlayerLocalPage* local = view_->LocalPage();
    ASSERT_TRUE(local->SetSelection(sel, masks));
    EXPECT_EQ(local->GetState(), 13);
    local->SendDlgItemMessage(IDC_LP_TYPE, CB_SETCURSEL, 0, 0);  // "Все"
    local->OnQuery();
    ASSERT_EQ(local->GetState(), 5) << "the segment is found";
    ASSERT_EQ(local->Catalog().GetCount(), 1u);
    EXPECT_STREQ(local->Catalog().GetAt(0)->szPath, "C:\\QZRecordingSR\\7_3\\20260320210000.NFV");
    CWndPlayerMonitor* tile = view_->Monitors()->GetMonitor(0);
    const DWORD before = tile->GetShownCount();
    ASSERT_TRUE(local->OnPlaySegment()) << local->GetReadError();
    EXPECT_EQ(local->GetState(), 3);
    EXPECT_EQ(view_->m_fileInfo.masks[0], 1u << 8) << "channel 9";
    ASSERT_EQ(sdk_->FilePlayVideoControl(1, 5, ZYVI_TIME{}), 1) << "sixteen times";
    ASSERT_TRUE(Pump([&] { return !view_->IsStreamAccepted(); })) << "the end of the segment";
    EXPECT_GE(tile->GetShownCount(), before + 3);
    // Another camera's query finds nothing: string 194 (the page says so).
    local->OnNewQuery();

    view_->SetPageTab(3);
    ASSERT_TRUE(page_->SetSelection(sel, masks));
    page_->SendDlgItemMessage(IDC_LP_TYPE, CB_SETCURSEL, 0, 0);
    page_->OnQuery();
    ASSERT_EQ(page_->GetState(), 5);
    EXPECT_EQ(page_->GetSourceKind(), 3);
    CString name;
    page_->GetDlgItemText(IDC_EP_FILE_NAME, name);
    EXPECT_STREQ(name, "20260320210000.NFV");
    EXPECT_EQ(page_->GetProbedWidth(), 352) << "probed from the segment's first frame";
    ASSERT_TRUE(page_->StartConversion()) << page_->GetReadError();
    ASSERT_TRUE(Pump([&] { return page_->GetState() == 12; }));
    EXPECT_EQ(boxes_, std::vector<UINT>{198});
    const std::string avi = dir_ + "/avi/20260320210000_CH09.avi";
    EXPECT_EQ(page_->GetAviPath(), avi);
    const auto streams = zyvtest::ProbeStreams(avi, true);
    ASSERT_EQ(streams.size(), 2u);
    for (const auto& st : streams)
        if (st.at("codec_type") == "video") {
            EXPECT_EQ(st.at("codec_tag_string"), "MP43");
            EXPECT_NEAR(std::stoi(st.at("nb_frames")), 8 * 30, 2);
        }
    EXPECT_NEAR(zyvtest::SoundSeconds(avi), 8, 1.0);

    // A camera without segments: string 194, the page as it was.
    tagDeviceSelectInfo other = sel;
    other.Cameras[0].CameraID = 4;
    ASSERT_TRUE(page_->SetSelection(other, masks));
    boxes_.clear();
    page_->OnQuery();
    EXPECT_EQ(boxes_, std::vector<UINT>{194});
    EXPECT_EQ(page_->GetState(), 13);
}

// A file that cannot be written to its end: the conversion ends with the
// write error, not string 198, and the partial file goes.
TEST_F(ExportPage, AFailedWriteEndsTheConversionWithAnErrorAndNoFile) {
    ASSERT_TRUE(MakeBackupFile("NVR_20260320_210000.tal"));
    ASSERT_TRUE(page_->OpenBackupFile(path_.c_str()));
    // Files of this process stop at 64 KB (the signal ignored: the write fails).
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool started = page_->StartConversion();
    const bool ended = started && Pump([&] { return page_->GetState() == 12; });
    setrlimit(RLIMIT_FSIZE, &old);
    ASSERT_TRUE(started);
    ASSERT_TRUE(ended);
    EXPECT_EQ(boxes_, std::vector<UINT>{IDS_AVI_WRITE_FAILED});
    EXPECT_TRUE(page_->Export().Writer().HasWriteError());
    EXPECT_FALSE(std::filesystem::exists(page_->GetAviPath())) << "the partial file goes";
}

// The view refuses the source after the AVI file was opened (the backup
// file went in between): the writer stops, the file goes, the page stays.
TEST_F(ExportPage, ASourceTheViewRefusesLeavesNoWriterAndNoFile) {
    // Without a source nothing starts, and the page does not show a conversion.
    EXPECT_FALSE(page_->StartConversion());
    EXPECT_EQ(page_->GetState(), 0);
    EXPECT_FALSE(page_->IsConverting());
    ASSERT_TRUE(MakeBackupFile("NVR_20260320_210000.tal"));
    ASSERT_TRUE(page_->OpenBackupFile(path_.c_str()));
    std::filesystem::remove(path_);
    EXPECT_FALSE(page_->StartConversion());
    EXPECT_FALSE(page_->IsConverting());
    EXPECT_FALSE(page_->Export().Writer().IsOpen());
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/avi/NVR_20260320_210000_CH02.avi"));
    EXPECT_EQ(page_->GetState(), 10);
    EXPECT_TRUE(boxes_.empty());
}

// For a look (ZYV_PLAYER_PNG names the picture): the export tab after a
// conversion with the preview on, the last picture in tile 0.
TEST_F(ExportPage, AConversionForALook) {
    const char* png = std::getenv("ZYV_PLAYER_PNG");
    if (!png) GTEST_SKIP() << "ZYV_PLAYER_PNG is not set";
    ASSERT_TRUE(MakeBackupFile("NVR_20260320_210000.tal"));
    view_->PagePanel()->SelectTab(CDialogPlayerQuery::kTabExport);
    host_->ShowWindow(SW_SHOW);
    ASSERT_TRUE(page_->OpenBackupFile(path_.c_str()));
    page_->CheckDlgButton(IDC_EP_PREVIEW, BST_CHECKED);
    ASSERT_TRUE(page_->StartConversion());
    ASSERT_TRUE(Pump([&] { return page_->GetState() == 12; }));
    zyvtest::PumpMessagesUntil([] { return false; }, 20);
    zyv::PumpUiEvents();
    EXPECT_TRUE(zyv::GrabWindowToPng(host_->GetSafeHwnd(), png));
}

}  // namespace
