// A Rifatron-made backup file converted on the export page: a scripted file
// player in the Rifatron SDK's place is told to export the chosen camera,
// its decoded pictures (5027, of every depth) go through the view's export
// frame writer into the AVI file, the file player's end (19) ends the
// conversion, and ffprobe and ffmpeg read the file back.
#include <playershell/DialogPlayerExportPage.h>
#include <playershell/PlayerHelpers.h>
#include <playershell/TalPlayerView.h>
#include <playershell/WndPlayerMonitor.h>
#include <playershell/WndPlayerMonitorManager.h>
#include <playershell/resource.h>

#include "../RifaFileTest.h"

#include <playeradapters/PlaybackDecoder.h>
#include <playeradapters/RifaControl.h>
#include <playerrecorded/AviExport.h>
#include <zyvtest/AviProbe.h>
#include <zyvtest/Clip.h>
#include <zyvtest/Pump.h>
#include <zyvtest/TempRoot.h>

#include <mfc/app.h>
#include <mfc/frame.h>
#include <mfc/msgbox.h>
#include <mfc/winuser.h>
#include <win/roots.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr time_t kStart = 1800000000;  // 2027-01-15 08:00 UTC
constexpr BYTE kRed[3] = {0, 0, 255}, kBlue[3] = {255, 0, 0};

class RifaExport : public ::testing::Test {
protected:
    void SetUp() override {
        static zyvtest::TempRoot root;
        setenv("ZYV_AUDIO", "null", 1);
        setenv("TZ", "UTC", 1);
        tzset();
        ASSERT_TRUE(AfxWinInit());
        SetRifaSdk(&sdk_);
        CreateRifaControl();
        host_ = new CFrameWnd;
        ASSERT_TRUE(host_->Create(nullptr, "Player", WS_OVERLAPPEDWINDOW, CRect(0, 0, 1024, 748)));
        view_ = new CTalPlayerView;
        ASSERT_TRUE(view_->Create(nullptr, "view", WS_CHILD | WS_VISIBLE, CRect(0, 0, 1024, 748), host_, 0xE900));
        static_cast<CView*>(view_)->OnInitialUpdate();
        page_ = view_->ExportPage();
        ASSERT_NE(page_, nullptr);
        dir_ = zyv::RuntimeRoot() + "/rifa-export";
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        page_->SetOutputFolder(dir_ + "/avi");
        page_->SetCancelWait(10);
        page_->SetMessageBox([this](UINT id, UINT) {
            boxes_.push_back(id);
            return IDOK;
        });
        view_->SetPageTab(3);
    }
    void TearDown() override {
        if (view_) view_->StopTiles();
        if (host_) host_->DestroyWindow();
        DestroyRifaControl();
        SetRifaSdk(nullptr);
    }

    rifatest::ScriptedFilePlayer sdk_;
    CFrameWnd* host_ = nullptr;
    CTalPlayerView* view_ = nullptr;
    CDialogPlayerExportPage* page_ = nullptr;
    std::string dir_;
    std::vector<UINT> boxes_;
};

TEST_F(RifaExport, TheChosenCamerasPicturesOfEveryDepthBecomeTheAvi) {
    rifatest::RifaFileShape shape;
    shape.channels = {2, 5};
    shape.from = static_cast<DWORD>(kStart);
    shape.to = static_cast<DWORD>(kStart + 20);
    const std::string path = dir_ + "/RIFA_20270115_080000.tal";
    ASSERT_TRUE(rifatest::WriteRifaFile(path, shape));
    ASSERT_TRUE(page_->OpenBackupFile(path.c_str())) << page_->GetReadError();
    EXPECT_EQ(page_->GetState(), 10);
    EXPECT_EQ(view_->GetRecorderType(), RECORDER_RIFATRON);
    EXPECT_TRUE(sdk_.Calls().empty()) << "nothing plays before the conversion";
    page_->SendDlgItemMessage(IDC_EP_SOURCE, CB_SETCURSEL, 1, 0);  // camera 5
    page_->SendDlgItemMessage(IDC_EP_SIZE, CB_SETCURSEL, 0, 0);    // 352 x 240
    page_->CheckDlgButton(IDC_EP_PREVIEW, BST_CHECKED);
    ASSERT_TRUE(page_->StartConversion());
    EXPECT_EQ(page_->GetState(), 11);
    const std::vector<std::string> calls = {"open " + path, "view 1", "export 1 5", "start whole 0 65535"};
    EXPECT_EQ(sdk_.Calls(), calls);

    // Twenty pictures of camera 5 in the three depths, both row orders, and
    // pictures of camera 2, which is not exported, between them.
    const int depths[3] = {16, 24, 32};
    for (int i = 0; i < 20; ++i) {
        rifatest::FilePicture f =
            rifatest::MakeFilePicture(5, kStart + i, depths[i % 3], 176, 120, kRed, kBlue, i % 2 == 1);
        f.record.millisecond = 0;
        view_->OnRifaFileNotify(RIFA_OK, reinterpret_cast<LPARAM>(&f.record));
        rifatest::FilePicture other = rifatest::MakeFilePicture(2, kStart + i, 32, 176, 120, kBlue, kRed);
        view_->OnRifaFileNotify(RIFA_OK, reinterpret_cast<LPARAM>(&other.record));
    }
    // A bad picture writes nothing.
    rifatest::FilePicture bad = rifatest::MakeFilePicture(5, kStart + 19, 32, 176, 120, kRed, kBlue);
    bad.record.header.biBitCount = 8;
    view_->OnRifaFileNotify(RIFA_OK, reinterpret_cast<LPARAM>(&bad.record));
    EXPECT_EQ(sdk_.Count("control 1 100"), 1) << "the first picture plays forward";
    EXPECT_EQ(page_->FrameWriter().GetFramesWritten(), 20u);
    // With the preview the exported camera shows in the page's one tile.
    CWndPlayerMonitor* tile = view_->Monitors()->GetMonitor(0);
    ASSERT_TRUE(zyvtest::PumpMessagesUntil([&] { return tile->GetShownCount() > 0; }, 1200));
    EXPECT_EQ(view_->Monitors()->GetDivision(), 1);
    EXPECT_EQ(page_->FrameWriter().GetLastPercent(), 95);

    // The file player's end ends the conversion.
    RIFA_RESULT end{0, 19, RIFA_OK};
    view_->OnRifaNotify(19, &end);
    EXPECT_EQ(page_->GetState(), 12);
    EXPECT_EQ(boxes_, std::vector<UINT>{198});
    EXPECT_FALSE(page_->IsConverting());
    EXPECT_EQ(sdk_.Calls().back(), "stop");
    EXPECT_EQ(page_->Export().Writer().GetPicturesWritten(), 20u);

    const std::string avi = dir_ + "/avi/RIFA_20270115_080000_CH05.avi";
    const auto streams = zyvtest::ProbeStreams(avi, true);
    ASSERT_FALSE(streams.empty()) << avi;
    std::map<std::string, std::string> video = streams[0];
    EXPECT_EQ(video["codec_type"], "video");
    EXPECT_EQ(video["width"], "352");
    EXPECT_EQ(video["height"], "240");
    EXPECT_EQ(zyvtest::RunShell("ffmpeg -v error -i '" + avi + "' -map 0:v -f null - 2>&1"), "");
    // The first picture upright: red above, blue below (above the caption).
    const std::vector<uint8_t> rgb = zyvtest::DecodeRgb(avi, dir_, 352, 240);
    ASSERT_EQ(rgb.size(), 352u * 240 * 3);
    auto at = [&](int x, int y) { return &rgb[(static_cast<size_t>(y) * 352 + x) * 3]; };
    for (int y : {10, 100}) {
        SCOPED_TRACE(y);
        EXPECT_GT(at(200, y)[0], 200);
        EXPECT_LT(at(200, y)[2], 60);
    }
    for (int y : {130, 200}) {
        SCOPED_TRACE(y);
        EXPECT_LT(at(200, y)[0], 60);
        EXPECT_GT(at(200, y)[2], 200);
    }
}

// A Truen decoder control's picture on the export tab: within the file's
// window and of its camera it goes into the running conversion; outside the
// window, of another camera or of a non-picture format it does not.
TEST_F(RifaExport, TruenPicturesOfTheFilesCameraGoIntoTheConversion) {
    rifatest::RifaFileShape shape;
    shape.channels = {5};
    shape.from = static_cast<DWORD>(kStart);
    shape.to = static_cast<DWORD>(kStart + 20);
    const std::string path = dir_ + "/RIFA_20270115_080000.tal";
    ASSERT_TRUE(rifatest::WriteRifaFile(path, shape));
    ASSERT_TRUE(page_->OpenBackupFile(path.c_str())) << page_->GetReadError();
    page_->SendDlgItemMessage(IDC_EP_SIZE, CB_SETCURSEL, 0, 0);
    ASSERT_TRUE(page_->StartConversion());
    view_->SetStreamAccepted();
    view_->m_nPlayControl = 1;
    std::vector<BYTE> pixels(64 * 48 * 4, 0x80);
    PLAYBACK_PICTURE picture{};
    picture.dwKind = 2;
    picture.header.biSize = 40;
    picture.header.biWidth = 64;
    picture.header.biHeight = 48;
    picture.header.biPlanes = 1;
    picture.header.biBitCount = 32;
    picture.dwDataSize = static_cast<DWORD>(pixels.size());
    picture.pData = pixels.data();
    struct Case {
        int channel, offset;
        DWORD kind;
        DWORD written;  // frames written after it
    } cases[] = {{5, 2, 2, 1}, {5, 4, 257, 2}, {4, 5, 2, 2}, {5, 30, 2, 2}, {5, 6, 1, 2}, {5, 8, 2, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "camera " << c.channel << " at +" << c.offset << " format " << c.kind);
        ZYVI_FRAME_HEADER d{};
        d.dwTime = static_cast<DWORD>(kStart + c.offset);  // the file's zone is the PC's
        d.wChannel = static_cast<WORD>(c.channel);
        picture.dwKind = c.kind;
        view_->SendMessage(WM_PLAYBACK_PICTURE, reinterpret_cast<WPARAM>(&d), reinterpret_cast<LPARAM>(&picture));
        EXPECT_EQ(page_->FrameWriter().GetFramesWritten(), c.written);
    }
    EXPECT_EQ(page_->FrameWriter().GetLastPercent(), 40);
    page_->AbortExport();
    EXPECT_FALSE(page_->IsConverting());
}

TEST_F(RifaExport, AnUnreadableFileIsShownAndNothingConverts) {
    rifatest::RifaFileShape shape;
    shape.from = static_cast<DWORD>(kStart);
    shape.to = static_cast<DWORD>(kStart + 20);
    shape.indexSize = 30;
    const std::string path = dir_ + "/RIFA_bad.tal";
    ASSERT_TRUE(rifatest::WriteRifaFile(path, shape));
    zyv::MessageBoxScript script;
    script.Expect("Index error.", IDOK);
    EXPECT_FALSE(page_->OpenBackupFile(path.c_str()));
    EXPECT_TRUE(script.Done());
    EXPECT_EQ(page_->GetReadError(), "Index error.");
    EXPECT_FALSE(page_->StartConversion());
    EXPECT_TRUE(sdk_.Calls().empty());
}

}  // namespace
