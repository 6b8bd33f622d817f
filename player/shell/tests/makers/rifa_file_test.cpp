// A Rifatron-made backup file on the local page, played by a scripted file
// player in the Rifatron SDK's place: the file's range and channels are
// read, the SDK is told to play the whole file, and its decoded pictures
// (5027) reach the tiles of their channels, move the play position and send
// the play forward once. Unreadable files and the SDK's refusal are shown
// and play nothing; bad pictures are refused with a trace and draw nothing.
#include <playershell/DialogPlayerControl.h>
#include <playershell/DialogPlayerLocalPage.h>
#include <playershell/PlayerHelpers.h>
#include <playershell/TalPlayerView.h>
#include <playershell/WndPlayerMonitor.h>
#include <playershell/WndPlayerMonitorManager.h>

#include "../RifaFileTest.h"
#include "../ViewTestHost.h"

#include <playeradapters/RifaControl.h>
#include <zyvcodec/ZyvCodec.h>
#include <zyvtest/Pump.h>
#include <zyvtest/ScratchFolder.h>
#include <zyvtest/TempRoot.h>

#include <mfc/app.h>
#include <mfc/frame.h>
#include <mfc/msgbox.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace rifafile {

using playertest::Boxes;
using playertest::TileLuma;
using rifatest::FilePicture;
using rifatest::MakeFilePicture;

constexpr BYTE kRed[3] = {0, 0, 255}, kBlue[3] = {255, 0, 0}, kGrey[3] = {128, 128, 128};
// The tile's luma of the colours (BT.601, as the tile converts).
constexpr int kRedY = 82, kBlueY = 41;

time_t Utc(int y, int mo, int d, int h, int mi, int s) {
    struct tm t {};
    t.tm_year = y - 1900, t.tm_mon = mo - 1, t.tm_mday = d, t.tm_hour = h, t.tm_min = mi, t.tm_sec = s;
    return timegm(&t);
}

class RifaFilePlay : public playertest::ViewTest {
protected:
    void SetUp() override {
        SetRifaSdk(&sdk_);
        CreateRifaControl();
        ViewTest::SetUp();
        if (HasFatalFailure()) return;
        view_->SetPageTab(1);
        page_ = view_->LocalPage();
        ASSERT_NE(page_, nullptr);
        dir_ = zyvtest::NewScratchFolder("rifa-file");
    }
    void TearDown() override {
        ViewTest::TearDown();
        DestroyRifaControl();
        SetRifaSdk(nullptr);
    }

    std::string File(const std::string& name, const rifatest::RifaFileShape& shape) {
        const std::string path = dir_ + "/" + name;
        EXPECT_TRUE(rifatest::WriteRifaFile(path, shape));
        return path;
    }
    // The default file: cameras 3, 1 and 2 (in that order) from 10:00 to 10:20.
    rifatest::RifaFileShape Shape() {
        rifatest::RifaFileShape s;
        s.channels = {3, 1, 2};
        s.from = static_cast<DWORD>(start_);
        s.to = static_cast<DWORD>(start_ + 1200);
        return s;
    }
    void Open() {
        ASSERT_TRUE(page_->OpenBackupFile(File("RIFA_20270120_100000.tal", Shape()).c_str())) << page_->GetReadError();
    }
    LRESULT Send(const FilePicture& f, DWORD result = RIFA_OK) {
        return view_->OnRifaFileNotify(result, reinterpret_cast<LPARAM>(&f.record));
    }

    const time_t start_ = Utc(2027, 1, 20, 10, 0, 0);
    rifatest::ScriptedFilePlayer sdk_;
    CDialogPlayerLocalPage* page_ = nullptr;
    std::string dir_;
};

TEST_F(RifaFilePlay, AFileOpensThroughTheFilePlayerWithItsRangeAndChannels) {
    Open();
    EXPECT_EQ(page_->GetState(), 10);
    EXPECT_EQ(view_->GetRecorderType(), RECORDER_RIFATRON);
    EXPECT_TRUE(view_->IsRifaFilePlaying());
    EXPECT_EQ(view_->GetQueryStart(), start_);
    EXPECT_EQ(view_->GetQueryEnd(), start_ + 1200);
    EXPECT_EQ(view_->Control()->RangeStart(), start_);
    EXPECT_EQ(view_->Monitors()->GetDivision(), 4) << "three cameras on four tiles";
    const std::vector<std::string> calls = {"open " + dir_ + "/RIFA_20270120_100000.tal", "view 1", "export 0 -1",
                                            "start whole 0 65535"};
    EXPECT_EQ(sdk_.Calls(), calls);
    EXPECT_TRUE(boxes_.texts.empty());
    // Stop: paused in the file player's code, then stopped.
    page_->OnStopPlay();
    EXPECT_EQ(sdk_.Calls().back(), "stop");
    EXPECT_EQ(sdk_.Count("control 256 100"), 1);
    EXPECT_FALSE(view_->IsRifaFilePlaying());
}

// The control bar's commands on the local tab go to the file player in its
// own codes and speeds; a go-to goes at once and plays on in the mode.
TEST_F(RifaFilePlay, CommandsGoToTheFilePlayerInItsCodes) {
    Open();
    struct Case {
        std::function<void()> command;
        std::vector<std::string> calls;
    } cases[] = {
        {[&] { view_->PlayForward(); }, {"control 1 100"}},
        {[&] { view_->PlayBackward(); }, {"control 4 100"}},
        {[&] { view_->StepForward(); }, {"control 3 100"}},
        {[&] { view_->StepBackward(); }, {"control 6 100"}},
        {[&] { view_->PausePlayback(); }, {"control 256 100"}},
        {[&] { view_->PlayForward(); }, {"control 1 100"}},
        {[&] { view_->SetPlaySpeed(4); }, {"speed 65535"}},
        {[&] { view_->SetPlaySpeed(5); }, {"speed 0"}},
        {[&] { view_->SetPlaySpeed(0); }, {"speed 50"}},
        {[&] { view_->SeekTo(start_ + 125); }, {"goto 10:2:5", "control 1 50"}},
    };
    for (const Case& c : cases) {
        const size_t before = sdk_.Calls().size();
        c.command();
        const std::vector<std::string> all = sdk_.Calls();
        EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<long>(before), all.end()), c.calls);
    }
    EXPECT_EQ(view_->m_tPlayPosition, start_ + 125);
    EXPECT_EQ(view_->m_nPlayControl.load(), 1);
    EXPECT_FALSE(view_->HasRifaFilePosition());
}

TEST_F(RifaFilePlay, AFileOfOneCameraNumberIsLaidOutOnOneTile) {
    rifatest::RifaFileShape s = Shape();
    s.channels = {1, 1, 1};
    ASSERT_TRUE(page_->OpenBackupFile(File("one.tal", s).c_str())) << page_->GetReadError();
    EXPECT_EQ(view_->Monitors()->GetDivision(), 1);
}

// The file's faults are shown and nothing plays: the reader's texts, and the
// SDK's refusal of the open or of the start.
TEST_F(RifaFilePlay, AnUnreadableOrRefusedFileIsShownAndPlaysNothing) {
    struct Case {
        const char* name;
        std::function<void(rifatest::RifaFileShape&)> spoil;
        DWORD open, start;
        const char* text;
    } cases[] = {
        {"version", [](auto& s) { s.version = 0x20000; }, RIFA_OK, RIFA_OK, "Unsupported file system."},
        {"index 25", [](auto& s) { s.indexSize = 25; }, RIFA_OK, RIFA_OK, "Index error."},
        {"index 0", [](auto& s) { s.indexSize = 0; }, RIFA_OK, RIFA_OK, "Index error."},
        {"open refused", [](auto&) {}, RIFA_FAILED, RIFA_OK, "The Rifatron file player cannot play this file."},
        {"start refused", [](auto&) {}, RIFA_OK, RIFA_FAILED, "The Rifatron file player cannot play this file."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rifatest::RifaFileShape s = Shape();
        c.spoil(s);
        sdk_.openResult = c.open;
        sdk_.startResult = c.start;
        boxes_.texts.clear();
        const int starts = sdk_.Count("start whole 0 65535");
        EXPECT_FALSE(page_->OpenBackupFile(File(std::string(c.name) + ".tal", s).c_str()));
        EXPECT_EQ(page_->GetReadError(), c.text);
        EXPECT_EQ(boxes_.texts, std::vector<std::string>{c.text}) << "the fault is shown";
        EXPECT_FALSE(view_->IsRifaFilePlaying());
        EXPECT_EQ(sdk_.Count("start whole 0 65535"), starts + (c.open == RIFA_OK && c.start != RIFA_OK));
        EXPECT_NE(page_->GetState(), 10);
    }
    // A foreign company text: refused by the backup reader as any backup
    // file; the Rifatron reader's own text is its "corrupted".
    boxes_.texts.clear();
    rifatest::RifaFileShape foreign = Shape();
    foreign.corruptCompany = true;
    const std::string corrupt = File("company.tal", foreign);
    EXPECT_FALSE(page_->OpenBackupFile(corrupt.c_str()));
    EXPECT_EQ(page_->GetReadError(), "Unsupported file system.");
    LocalFileInfo info;
    std::string why;
    EXPECT_FALSE(ReadRifaFileRange(corrupt.c_str(), &info, &why));
    EXPECT_EQ(why, "File is corrupted.");
    EXPECT_FALSE(ReadRifaFileRange((dir_ + "/missing.tal").c_str(), &info, &why));
    EXPECT_EQ(why, "No such file or directory");
    // A missing file: the open's error text.
    boxes_.texts.clear();
    sdk_.openResult = sdk_.startResult = RIFA_OK;
    EXPECT_FALSE(page_->OpenBackupFile((dir_ + "/missing.tal").c_str()));
    EXPECT_EQ(boxes_.texts.size(), 0u) << "the backup reader refuses it first, as any backup file";
    // No SDK: the default reports its library absent.
    IRifaSdk absent;
    SetRifaSdk(&absent);
    DestroyRifaControl();
    CreateRifaControl();
    boxes_.texts.clear();
    EXPECT_FALSE(page_->OpenBackupFile(File("nolib.tal", Shape()).c_str()));
    EXPECT_EQ(boxes_.texts, std::vector<std::string>{"The Rifatron file player cannot play this file."});
    DestroyRifaControl();
    SetRifaSdk(&sdk_);
    CreateRifaControl();
}

// Each camera's pictures reach the tile of its place in the file: of every
// depth, bottom-up or top-down, upright in the tile; the position, the
// slider and the tile's event bits follow; the first picture plays forward.
TEST_F(RifaFilePlay, PicturesReachTheirChannelsTilesUprightInEveryDepth) {
    Open();
    struct Case {
        int channel, tile, bits;
        bool topDown;
        WORD events;
    } cases[] = {
        {3, 0, 32, false, 0x02}, {1, 1, 24, false, 0x04}, {2, 2, 16, false, 0x08},
        {3, 0, 24, true, 0},     {1, 1, 16, true, 0x02},  {2, 2, 32, true, 0},
    };
    int second = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "channel " << c.channel << " depth " << c.bits
                                        << (c.topDown ? " top-down" : ""));
        CWndPlayerMonitor* tile = view_->Monitors()->GetMonitor(c.tile);
        const DWORD shown = tile->GetShownCount();
        const time_t t = start_ + 10 + second++;
        FilePicture f = MakeFilePicture(c.channel, t, c.bits, 64, 48, kRed, kBlue, c.topDown, c.events);
        EXPECT_EQ(Send(f), 0);
        ASSERT_TRUE(Pump([&] { return tile->GetShownCount() > shown; }));
        int top = 0, bottom = 0;
        ASSERT_TRUE(TileLuma(tile, &top, &bottom));
        EXPECT_NEAR(top, kRedY, 3) << "red at the top";
        EXPECT_NEAR(bottom, kBlueY, 3) << "blue at the bottom";
        EXPECT_EQ(tile->GetVideoFlags(), c.events);
        EXPECT_EQ(view_->m_tPlayPosition, t);
        EXPECT_EQ(view_->LastRifaFileFrameTime(), t);
        EXPECT_EQ(view_->LastRifaChannel(), c.channel);
        ASSERT_TRUE(Pump([&] { return view_->Control()->SliderPos() == static_cast<int>(t - start_); }));
    }
    EXPECT_TRUE(view_->HasRifaFilePosition());
    EXPECT_EQ(sdk_.Count("control 1 100"), 1) << "the first picture plays forward, once";
    // While the slider is dragged it stays where the user holds it.
    view_->Control()->SetDragging(true);
    const int held = view_->Control()->SliderPos();
    FilePicture f = MakeFilePicture(3, start_ + 600, 32, 64, 48, kGrey, kGrey);
    Send(f);
    Settle();
    EXPECT_EQ(view_->Control()->SliderPos(), held);
    EXPECT_EQ(view_->m_tPlayPosition, start_ + 600);
}

// Bad pictures: refused with a trace, nothing drawn, nothing moved.
TEST_F(RifaFilePlay, BadPicturesAreRefusedAndDrawNothing) {
    Open();
    struct Case {
        const char* name;
        std::function<void(FilePicture&)> spoil;
        DWORD result;
        const char* why;
    } cases[] = {
        {"header size 41", [](FilePicture& f) { f.record.header.biSize = 41; }, RIFA_OK, "header size"},
        {"header size 0", [](FilePicture& f) { f.record.header.biSize = 0; }, RIFA_OK, "header size"},
        {"depth 8", [](FilePicture& f) { f.record.header.biBitCount = 8; }, RIFA_OK, "depth"},
        {"depth 15", [](FilePicture& f) { f.record.header.biBitCount = 15; }, RIFA_OK, "depth"},
        {"depth 64", [](FilePicture& f) { f.record.header.biBitCount = 64; }, RIFA_OK, "depth"},
        {"bit fields", [](FilePicture& f) { f.record.header.biCompression = 3; }, RIFA_OK, "compressed"},
        {"no pixels", [](FilePicture& f) { f.record.pixels = nullptr; }, RIFA_OK, "no pixels"},
        {"width 0", [](FilePicture& f) { f.record.header.biWidth = 0; }, RIFA_OK, "picture size"},
        {"height 0", [](FilePicture& f) { f.record.header.biHeight = 0; }, RIFA_OK, "picture size"},
        {"huge", [](FilePicture& f) { f.record.header.biWidth = 100000; }, RIFA_OK, "picture size"},
        {"channel 5", [](FilePicture& f) { f.record.channel = 5; }, RIFA_OK, "channel outside the file"},
        {"channel 0", [](FilePicture& f) { f.record.channel = 0; }, RIFA_OK, "channel outside the file"},
        {"channel -1", [](FilePicture& f) { f.record.channel = -1; }, RIFA_OK, "channel outside the file"},
        {"channel 17", [](FilePicture& f) { f.record.channel = 17; }, RIFA_OK, "channel outside the file"},
        {"month 13", [](FilePicture& f) { f.record.month = 13; }, RIFA_OK, "time"},
        {"second 60", [](FilePicture& f) { f.record.second = 60; }, RIFA_OK, "time"},
        {"failed result", [](FilePicture&) {}, RIFA_FAILED, "failed result"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FilePicture f = MakeFilePicture(1, start_ + 30, 32, 64, 48, kRed, kBlue);
        c.spoil(f);
        const unsigned rendered = view_->RenderedFrames();
        const time_t position = view_->m_tPlayPosition;
        testing::internal::CaptureStderr();
        EXPECT_EQ(Send(f, c.result), 0);
        EXPECT_FALSE(view_->OnRifaFileFrame(c.result, &f.record));
        const std::string trace = testing::internal::GetCapturedStderr();
        EXPECT_NE(trace.find(std::string("Rifatron file picture refused: ") + c.why), std::string::npos) << trace;
        Settle();
        EXPECT_EQ(view_->RenderedFrames(), rendered) << "nothing drawn";
        EXPECT_EQ(view_->m_tPlayPosition, position);
        EXPECT_FALSE(view_->HasRifaFilePosition()) << "a refused picture does not start the play";
    }
    testing::internal::CaptureStderr();
    EXPECT_EQ(view_->OnRifaFileNotify(RIFA_OK, 0), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("no record"), std::string::npos);
    EXPECT_EQ(sdk_.Count("control 1 100"), 0);
    // A good picture of a camera whose tile lies beyond the layout: not drawn.
    view_->SetFileInfo(start_, 1200, std::vector<DWORD>{0x3F, 0, 0, 0}.data(), 0, 0, 0);
    view_->SetRifaFileChannels(std::vector<BYTE>{1, 2, 3}.data(), 3);
    FilePicture six = MakeFilePicture(6, start_ + 40, 32, 64, 48, kRed, kBlue);
    const unsigned rendered = view_->RenderedFrames();
    EXPECT_FALSE(view_->OnRifaFileFrame(RIFA_OK, &six.record));
    Settle();
    EXPECT_EQ(view_->RenderedFrames(), rendered);
}

}  // namespace rifafile
