// TalPlayer's view with an Intellix recorder behind a scripted Intellix
// library, offscreen: opening it shows the recorded range and the month's
// recorded days in the real remote page, and the backup page hands the
// library its backup; the default library (none here) opens nothing and the
// view says so through its connect failure.
#include <playershell/DialogPlayerBackupPage.h>
#include <playershell/DialogPlayerRemotePage.h>
#include <playershell/DialogPlayerTimelineSearch.h>
#include <playershell/PlayerHelpers.h>
#include <playershell/TalPlayerView.h>

#include "../ViewTestHost.h"

#include <playeradapters/IntellixControl.h>
#include <playerrecorded/BackupRun.h>
#include <playerrecorded/IntellixBackup.h>
#include <zyvtest/Pump.h>
#include <zyvtest/TempRoot.h>

#include <mfc/app.h>
#include <mfc/frame.h>
#include <mfc/msgbox.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace {

time_t Utc(int y, int mo, int d, int h = 0) {
    struct tm t {};
    t.tm_year = y - 1900;
    t.tm_mon = mo - 1;
    t.tm_mday = d;
    t.tm_hour = h;
    return timegm(&t);
}

// The library's answers: recordings from the 3rd (10:00) to the 20th
// (18:00) of January 2027, on the 3rd, 4th and 20th only.
class RecordingsOnly : public IIntellixSdk {
public:
    int dvrOpen(const char*, int, const char* user, const char* password, HWND, int) override {
        return std::strcmp(user, "admin") == 0 && std::strcmp(password, "1234") == 0 ? 0 : 1;
    }
    int dvrGetLog(int, const DVR_DATETIME* from, const DVR_DATETIME*, int kind, int order, BYTE** result,
                  int limit) override {
        std::vector<time_t> times;
        if (kind == DVR_LOG_EVENTS) {
            // Alarms of camera 1 every minute: a full page, then 99.
            eventPages.push_back(CIntellixControl::DvrTimeToLocal(*from));
            const time_t start = CIntellixControl::DvrTimeToLocal(*from);
            for (int i = 0; i < (eventPages.size() == 1 ? 100 : 99); ++i) times.push_back(start + 60 * (i + 1));
        } else if (kind == DVR_LOG_RECORDINGS && limit == 100) {
            times = order == 1 ? std::vector<time_t>{first} : std::vector<time_t>{last - 3600, last};
        } else if (kind == DVR_LOG_RECORDINGS) {
            const time_t day = CIntellixControl::DvrTimeToLocal(*from);
            const int mday = gmtime(&day)->tm_mday;
            if (mday == 3 || mday == 4 || mday == 20) times.push_back(day);
        }
        BYTE* block = new BYTE[DVR_LOG_ENTRIES_OFFSET + times.size() * sizeof(DVR_LOG_ENTRY)]();
        const DWORD n = static_cast<DWORD>(times.size());
        std::memcpy(block + DVR_LOG_COUNT_OFFSET, &n, 4);
        for (DWORD i = 0; i < n; ++i) {
            DVR_LOG_ENTRY e{};
            e.time = CIntellixControl::MakeDvrTime(times[i]);
            e.wClass = 16;
            e.wCode = kind == DVR_LOG_EVENTS ? 1 + i % 2 : 1;
            std::memcpy(block + DVR_LOG_ENTRIES_OFFSET + i * sizeof(DVR_LOG_ENTRY), &e, sizeof e);
        }
        ++blocks;
        *result = block;
        return 0;
    }
    void dvrFreeMemory(BYTE* block) override {
        delete[] block;
        --blocks;
    }
    int dvrPlaySearchStream(int, const DVR_DATETIME* from, const DVR_DATETIME*, int channel, int, int, int) override {
        played.push_back({CIntellixControl::DvrTimeToLocal(*from), channel});
        return 0;
    }
    int dvrStartSearchBackup(int, const BYTE* request) override {
        backups.emplace_back(request, request + 16 * sizeof(IntellixBackupSlot));
        return 0;
    }
    void dvrStopSearchBackup(int) override { ++backupStops; }
    const time_t first = Utc(2027, 1, 3, 10), last = Utc(2027, 1, 20, 18);
    int blocks = 0;
    std::vector<std::vector<BYTE>> backups;
    int backupStops = 0;
    std::vector<time_t> eventPages;
    std::vector<std::pair<time_t, int>> played;
};

using playertest::Boxes;

class ViewIntellix : public ::testing::Test {
protected:
    void SetUp() override {
        static zyvtest::TempRoot root;
        setenv("ZYV_AUDIO", "null", 1);
        setenv("TZ", "UTC", 1);
        tzset();
        ASSERT_TRUE(AfxWinInit());
        prevHook_ = zyv::SetMessageBoxHook(&Boxes::Hook, &boxes_, &prevCtx_);
        SetIntellixSdk(&sdk_);
        view_ = playertest::MakeView(host_);
        ASSERT_NE(view_, nullptr);
        view_->SetRecorderType(RECORDER_INTELLIX);
    }
    void TearDown() override {
        if (host_) host_->DestroyWindow();
        SetIntellixSdk(nullptr);
        EXPECT_EQ(sdk_.blocks, 0) << "every log block freed";
        zyv::SetMessageBoxHook(prevHook_, prevCtx_);
        unsetenv("TZ");
        tzset();
    }
    RecordingsOnly sdk_;
    CFrameWnd* host_ = nullptr;
    CTalPlayerView* view_ = nullptr;
    Boxes boxes_;
    zyv::MessageBoxHook prevHook_ = nullptr;
    void* prevCtx_ = nullptr;
};

TEST_F(ViewIntellix, OpenShowsTheRangeAndTheRecordedDays) {
    ASSERT_EQ(view_->Intellix().Open("10.0.0.9", 7000, "admin", "1234"), 1);
    EXPECT_EQ(view_->m_firstRecord, sdk_.first);
    EXPECT_EQ(view_->m_lastRecord, sdk_.last);
    CDialogPlayerRemotePage* page = view_->RemotePage();
    ASSERT_TRUE(zyvtest::PumpMessagesUntil(
        [&] {
            int marked = 0;
            for (int c = 0; c < 42; ++c)
                if (page->Calendar().CellRecorded(c)) {
                    const int day = page->Calendar().CellDay(c);
                    if (day != 3 && day != 4 && day != 20) return false;
                    ++marked;
                }
            return marked == 3;
        },
        1200));
    EXPECT_TRUE(boxes_.texts.empty()) << (boxes_.texts.empty() ? std::string() : boxes_.texts.front());
}

// A play reads the query's events a page of 100 at a time, the next page
// from the last entry of a full one, until a page of 99; then the pictures
// are asked for from the query start. A start outside the range plays nothing.
TEST_F(ViewIntellix, PlayPagesTheEventLogThenStreams) {
    ASSERT_EQ(view_->Intellix().Open("10.0.0.9", 7000, "admin", "1234"), 1);
    view_->SetChannelMasks(0x1, 0, 0, 0);
    const time_t from = Utc(2027, 1, 20, 10);
    view_->m_query[1] = static_cast<int>(from);
    view_->m_query[2] = static_cast<int>(from + 3600);
    view_->StartPlayback();
    ASSERT_EQ(sdk_.eventPages.size(), 2u) << "a page of 99 ends the paging";
    EXPECT_EQ(sdk_.eventPages[0], from - 3600);
    EXPECT_EQ(sdk_.eventPages[1], from - 3600 + 100 * 60) << "from the last entry of the full page";
    ASSERT_EQ(sdk_.played.size(), 1u);
    EXPECT_EQ(sdk_.played[0], std::make_pair(from, 1));
    EXPECT_EQ(view_->m_nPlayControl.load(), 1);
    view_->Intellix().StopStream(0);

    view_->m_query[1] = static_cast<int>(sdk_.last + 60);
    view_->m_query[2] = static_cast<int>(sdk_.last + 3600);
    view_->StartPlayback();
    EXPECT_EQ(sdk_.played.size(), 1u);
    ASSERT_FALSE(boxes_.texts.empty());
    EXPECT_EQ(boxes_.texts.back(), "За пределами временного диапазона");
}

// A backup from the page: the library gets one request with a slot for each
// channel in the order of the view's table, the page follows its progress
// (message 4229) and 100 % ends the run in state 9 with string 200; a cancel
// stops the library's backup (state 8); without the library nothing starts.
TEST_F(ViewIntellix, BackupHandsTheLibraryItsRequestAndFollowsItsProgress) {
    ASSERT_EQ(view_->Intellix().Open("10.0.0.9", 7000, "admin", "1234"), 1);
    std::strcpy(view_->m_select.Name, "Intellix");
    view_->m_cameraBlock.Cameras[0].Channel = 3;
    view_->m_cameraBlock.Cameras[1].Channel = 1;
    view_->m_cameraBlock.ChannelCount = 2;
    view_->m_selYear = 2027;
    view_->m_selMonth = 1;
    view_->m_selDay = 20;
    view_->SetPageTab(2);
    CDialogPlayerBackupPage* page = view_->BackupPage();
    ASSERT_NE(page, nullptr);
    DWORD masks[4] = {0x5, 0, 0, 0};
    ASSERT_TRUE(page->ShowChannels("Intellix", masks));
    page->SetType(1);
    page->SetFromTime(10, 0, 0);
    page->SetToTime(11, 30, 0);
    const time_t from = Utc(2027, 1, 20, 10), to = Utc(2027, 1, 20, 11) + 1800;

    page->OnStartBackup();
    ASSERT_EQ(sdk_.backups.size(), 1u);
    EXPECT_EQ(page->GetControlsState(), 7);
    EXPECT_TRUE(page->IsIntellixRunning());
    const auto* slots = reinterpret_cast<const IntellixBackupSlot*>(sdk_.backups[0].data());
    const int order[] = {3, 1};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(CIntellixControl::DvrTimeToLocal(slots[i].start), from);
        EXPECT_EQ(CIntellixControl::DvrTimeToLocal(slots[i].end), to);
        const std::string path = slots[i].szPath;
        const std::string name = FormatBackupFileName("Intellix", order[i], from);
        ASSERT_GE(path.size(), name.size());
        EXPECT_EQ(path.substr(path.size() - name.size()), name);
        EXPECT_EQ(slots[i].wValue, 2000);
    }
    EXPECT_EQ(slots[2].szPath[0], 0) << "one slot a channel";

    ::SendMessage(page->m_hWnd, WM_INTELLIX_BACKUP_PROGRESS, 40, 0);
    EXPECT_EQ(page->GetProgressPercent(), 40);
    EXPECT_EQ(page->GetControlsState(), 7);
    EXPECT_TRUE(boxes_.texts.empty());
    ::SendMessage(page->m_hWnd, WM_INTELLIX_BACKUP_PROGRESS, 100, 0);
    EXPECT_EQ(page->GetControlsState(), 9);
    EXPECT_FALSE(page->IsIntellixRunning());
    ASSERT_EQ(boxes_.texts.size(), 1u);
    EXPECT_EQ(boxes_.texts[0], "Резервное копирование завершено");
    ::SendMessage(page->m_hWnd, WM_INTELLIX_BACKUP_PROGRESS, 100, 0);
    EXPECT_EQ(boxes_.texts.size(), 1u) << "the run has ended";

    // Started again and cancelled: the library's backup stops, state 8.
    page->OnStartBackup();
    ASSERT_EQ(sdk_.backups.size(), 2u);
    EXPECT_EQ(page->GetControlsState(), 7);
    page->OnCancelButton();
    EXPECT_EQ(sdk_.backupStops, 1);
    EXPECT_EQ(page->GetControlsState(), 8);
    EXPECT_FALSE(page->IsIntellixRunning());
    EXPECT_EQ(boxes_.texts.size(), 1u);

    // No library: nothing starts, the page says so.
    SetIntellixSdk(nullptr);
    page->OnStartBackup();
    EXPECT_EQ(page->GetControlsState(), 8);
    EXPECT_FALSE(page->IsIntellixRunning());
    ASSERT_EQ(boxes_.texts.size(), 2u);
    EXPECT_EQ(boxes_.texts[1], "Ошибка резервного копирования");
}

TEST_F(ViewIntellix, WrongPasswordOrNoLibraryOpensNothing) {
    EXPECT_EQ(view_->Intellix().Open("10.0.0.9", 7000, "admin", "wrong"), 0);
    SetIntellixSdk(nullptr);
    EXPECT_EQ(view_->Intellix().Open("10.0.0.9", 7000, "admin", "1234"), 0);
    EXPECT_EQ(view_->m_lastRecord, 0);
    EXPECT_FALSE(view_->Intellix().IsStreamRunning());
}

// A moment chosen on the timeline search with preview: the library's search
// stream of that second is read until every camera marked then has its
// picture (its channels count from 0), turned the right way up into the
// camera's cell; others, sound and oversized frames are passed over.
class PreviewFrames : public RecordingsOnly {
public:
    struct Frame {
        BYTE channel, type;
        WORD width, height;
    };
    int dvrPlaySearchStream(int handle, const DVR_DATETIME* from, const DVR_DATETIME* to, int channel, int mode,
                            int speed, int reserved) override {
        asked = {handle, channel, mode, speed, reserved};
        streamFrom = CIntellixControl::DvrTimeToLocal(*from);
        streamTo = CIntellixControl::DvrTimeToLocal(*to);
        return playResult;
    }
    void dvrStopStream(int) override { ++stops; }
    int dvrGetFrame(int, BYTE* buffer, DVR_FRAME_INFO* info, int, int, int) override {
        if (reads >= static_cast<int>(frames.size())) return -1;
        const Frame& f = frames[static_cast<size_t>(reads++)];
        info->byChannel = f.channel;
        info->byFrameType = f.type;
        info->wWidth = f.width;
        info->wHeight = f.height;
        info->dwDataSize = static_cast<DWORD>(f.width) * f.height * 4;
        // Each row's bytes are its number: the first row 0, the last 1.
        if (info->dwDataSize <= 3145728)
            for (int r = 0; r < f.height; ++r) std::memset(buffer + r * f.width * 4, r, f.width * 4);
        return 0;
    }
    std::vector<Frame> frames;
    std::vector<int> asked;
    time_t streamFrom = 0, streamTo = 0;
    int reads = 0, stops = 0, playResult = 0;
};

TEST_F(ViewIntellix, TimelinePreviewsReadTheMarkedCamerasFromTheSearchStream) {
    PreviewFrames sdk;
    SetIntellixSdk(&sdk);
    DWORD masks[4] = {0x7, 0, 0, 0};
    tagPlayerCameraBlock block{};
    for (int c = 1; c <= 3; ++c) {
        block.Cameras[c - 1].Channel = c;
        std::snprintf(block.Cameras[c - 1].Name, sizeof block.Cameras[c - 1].Name, "Cam %d", c);
    }
    block.ChannelCount = 3;
    view_->SetChannelMasks(masks[0], masks[1], masks[2], masks[3]);
    view_->ApplyCameraInfo(block);
    std::strcpy(view_->m_select.Name, "Intellix");
    view_->m_nSession = 1;
    auto* page = new CDialogPlayerTimelineSearch(view_);
    ASSERT_TRUE(page->Create(IDD_TIMELINE_SEARCH, view_));
    view_->SetTimelineSearchPage(page);
    page->SyncWithView(1);
    const time_t start = Utc(2027, 1, 20, 10), t = start + 120;
    page->Timeline().SetRange(static_cast<int>(start), static_cast<int>(start + 600), masks, static_cast<int>(start),
                              static_cast<int>(start), static_cast<int>(start + 600));
    // Cameras 1 and 2 recorded at t, camera 3 not.
    page->AddMark(1, t, 1);
    page->AddMark(2, t, 2);
    page->SetPreviewOn(true);
    sdk.frames = {{2, 0, 4, 2}, {0, 10, 4, 2}, {0, 0, 4, 2}, {1, 1, 2000, 1000}, {1, 1, 4, 2}, {2, 0, 4, 2}};
    page->SendMessage(WM_MULTITIMELINE_CLICK, 0, static_cast<LPARAM>(t));
    EXPECT_EQ(sdk.asked, (std::vector<int>{view_->GetRecorderHandle(), 0x7, 1, 5, 1}));
    EXPECT_EQ(sdk.streamFrom, t);
    EXPECT_EQ(sdk.streamTo, t + 1);
    EXPECT_EQ(sdk.reads, 5) << "the reads end with the last marked camera's picture";
    EXPECT_EQ(sdk.stops, 1);
    CWndTimelinePreview& grid = page->PreviewGrid();
    for (int cell : {0, 1}) {
        ASSERT_TRUE(grid.HasPicture(cell)) << cell;
        EXPECT_EQ(grid.GetFlag(cell), cell + 1);
        EXPECT_EQ(grid.GetCaption(cell), cell == 0 ? "Cam 1" : "Cam 2");
        EXPECT_EQ(grid.GetAlarm(cell), cell + 1) << "the camera's mark at the moment";
        ASSERT_TRUE(grid.GetHeader(cell));
        EXPECT_EQ(grid.GetHeader(cell)->biWidth, 4);
        EXPECT_EQ(grid.GetHeader(cell)->biBitCount, 32);
        EXPECT_EQ(grid.GetHeader(cell)->biSizeImage, 32u);
        EXPECT_EQ(grid.GetPixels(cell)[0], 1) << "the last row first";
        EXPECT_EQ(grid.GetPixels(cell)[16], 0);
    }
    EXPECT_FALSE(grid.HasPicture(2));
    // A stream the library does not start is not read.
    sdk.playResult = -1;
    sdk.reads = 0;
    page->SendMessage(WM_MULTITIMELINE_CLICK, 0, static_cast<LPARAM>(t));
    EXPECT_EQ(sdk.reads, 0);
    EXPECT_FALSE(grid.HasPicture(0));
    view_->SetTimelineSearchPage(nullptr);
    page->DestroyWindow();
    delete page;
    SetIntellixSdk(&sdk_);
}

}  // namespace
