// A playback view as the adapters see it, keeping what they did to it.
#pragma once

#include <playeradapters/PlayerAdapterHost.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace fakehost {

// One type stands in for two pages: Host hands out remote as the query page and backup as the
// backup page. A test can therefore look at each page's calls apart from the other's.
struct Page : IPlayerBackupPage {
    void UpdateControls(int state) override { controls.push_back(state); }
    void SetTimeRange(time_t from, time_t to, int) override { range = {from, to}; }
    void ShowRecordRange(time_t first, time_t last, int) override { records = {first, last}; }
    void ShowCalendarMonth(int year, int month, const BYTE* flags, int count) override {
        // Copies count bytes, one per day with day 1 at index 0, so the adapter's buffer may
        // change afterwards.
        calendar.assign(flags, flags + count);
        calendarYear = year;
        calendarMonth = month;
        // The count tells a search that ended without a calendar from one that showed the same
        // calendar again.
        ++calendars;
    }
    // The caller must supply 1440 bytes, one for each minute of a day (24 * 60); there is no
    // length to check against.
    void ShowDayRecord(const BYTE* m) override { minutes.assign(m, m + 1440); }
    void StopBackup() override { ++stops; }
    void CancelBackup() override { ++cancels; }
    void EndBackup(int completed) override { ends.push_back(completed); }
    void FinishBackupPart(int, int) override { ++parts; }
    // The three write calls report success and keep nothing, so a caller sees each frame as
    // accepted.
    BOOL WriteBackupFrames(const ZYVI_FRAME_HEADER&, const ZYVI_FRAME_HEADER*, const BYTE*, const BYTE*) override {
        return TRUE;
    }
    BOOL WriteBackupVideoFrame(const ZYVI_FRAME_HEADER&, const BYTE*) override { return TRUE; }
    BOOL WriteBackupAudioFrame(const ZYVI_FRAME_HEADER&, const BYTE*) override { return TRUE; }
    time_t GetBackupEndTime() const override { return 0; }
    bool IsVideoViewChecked() const override { return false; }
    void SetCompleted(bool c) override { completed = c; }

    std::vector<int> controls, ends;
    std::pair<time_t, time_t> range{}, records{};
    std::vector<BYTE> calendar, minutes;
    int calendarYear = 0, calendarMonth = 0, calendars = 0, stops = 0, cancels = 0, parts = 0;
    bool completed = false;
};

// Keeps the calls that tests check and ignores the rest. Lists are used where the number and order
// of calls matter, and a plain field where the last value is enough.
struct Bar : IPlayerControlBar {
    struct Code {
        int camera;
        DWORD code;
        time_t t;
        // Lets a test compare a whole entry with an expected one, camera, code and time together.
        bool operator==(const Code&) const = default;
    };
    void ShowPlayStatus(time_t) override {}
    void ResetButtonBitmaps() override {}
    void SetPlayState(int s) override { states.push_back(s); }
    void ResetControls() override {}
    bool IsDragging() const override { return false; }
    void SetDragging(bool) override {}
    HWND ControlBarWindow() const override { return nullptr; }
    int RangeStart() const override { return 0; }
    void TimelineSetPosition(time_t t) override { position = t; }
    // The same mark answers for any camera and time, so a test sets it before starting a play.
    BYTE TimelineMarkAt(int, time_t) const override { return mark; }
    // With rows at 4, cameras 1 to 4 have a row while 0 and 9 do not.
    bool TimelineHasRow(int camera) const override { return camera >= 1 && camera <= rows; }
    void TimelineAddMark(int, time_t) override {}
    void TimelineAddEventCode(int camera, DWORD code, time_t t) override { codes.push_back({camera, code, t}); }
    // Adds one entry per call, so the size shows whether a search got as far as closing its
    // intervals.
    void TimelineCloseOpenIntervals(time_t end) override { closedAt.push_back(end); }

    std::vector<int> states;
    std::vector<Code> codes;
    std::vector<time_t> closedAt;
    time_t position = 0;
    BYTE mark = 1;
    int rows = 4;
};

// The view given to the adapter, with settable answers and a record of the calls. rendered is
// guarded by the lock and playCommand is atomic; the other fields are plain, so they have no
// protection of their own against use from two threads.
class Host : public CPlayerAdapterHost {
public:
    HWND ViewWindow() const override { return nullptr; }
    int GetQueryTab() const override { return tab; }
    void ShowWaiting(int, UINT) override {}
    void EndWaiting() override { ++waitsEnded; }
    void PausePlayback() override {}
    void ClearMonitorsAndTimeline() override {}
    void ClearMonitors(bool) override {}
    void ApplyRecordRange() override {}
    void ApplyRecordMonth(int year, int month, int) override { appliedMonth = {year, month}; }
    // Returns the time unchanged, so a test can compare the recorder's times directly with those
    // the view receives.
    time_t RecorderTimeToLocal(time_t t, int, int, int) const override { return t; }
    void ForwardToTile(int, int, const BYTE*, int, int64_t, int, int, int, int) override {}
    void UpdatePlayPosition(time_t t) override { played.push_back(t); }
    void RenderFrame(int tile, const BITMAPINFOHEADER& h, const BYTE* pixels, int64_t t, int) override {
        std::lock_guard<std::mutex> g(lock);
        // Keeps the first byte of the picture as its mark, which is enough to tell the scripted
        // frames apart, and 0 when there are no pixels. The height is stored as it came, sign
        // included.
        rendered.push_back({tile, h.biWidth, h.biHeight, static_cast<time_t>(t), pixels ? pixels[0] : BYTE(0)});
    }
    void SetTileSize(int tile, int w, int h) override { sizes.push_back({tile, w, h}); }
    // The cast lets a test compare the pair with plain ints.
    void SetTileVideoFlags(int tile, unsigned f) override { flags.push_back({tile, static_cast<int>(f)}); }
    int GetPlayCommand() const override { return playCommand.load(); }
    bool IsBackwardPlay() const override { return false; }
    time_t GetQueryStart() const override { return queryStart; }
    time_t GetQueryEnd() const override { return queryEnd; }
    void SetRecordRange(time_t f, time_t l) override {
        recordStart = f;
        recordEnd = l;
    }
    time_t GetRecordStart() const override { return recordStart; }
    time_t GetRecordEnd() const override { return recordEnd; }
    void SetCurrentPosition(time_t t) override { position = t; }
    // Cameras 1 to 4 sit on tiles 0 to 3. Camera 8 gives -1, meaning it has no tile of its own.
    int CameraTile(int camera) const override { return camera <= 4 ? camera - 1 : -1; }
    // Bits 0 to 3 are set, in step with the four tiles above.
    DWORD CameraMask() const override { return 0xF; }
    int TakeAudioChange() override { return 0; }
    int PcZoneMinutes() const override { return 0; }
    int PcDaylightMinutes() const override { return 0; }
    // Hands out the host's own array, so writes through the pointer stay in it and must keep to
    // its 31 bytes.
    BYTE* DayFlags() override { return dayFlags; }
    time_t GetRuvoroLastBackupTime() const override { return 0; }
    IPlayerQueryPage* GetRemotePage() override { return &remote; }
    // This page and the thumbnail page are absent, so code under test meets null for them.
    IPlayerQueryPage* GetTimelineSearchPage() override { return nullptr; }
    IPlayerQueryPage* GetThumbnailSearchPage() override { return nullptr; }
    IPlayerBackupPage* GetBackupPage() override { return &backup; }
    IPlayerControlBar* GetControlBar() override { return &bar; }
    void ShowMessage(UINT id) override { messages.push_back(id); }
    int GetRecorderHandle() const override { return handle; }
    void SetRecorderHandle(int h) override { handle = h; }
    void ClearMonthPending() override { ++monthPendingCleared; }
    void ClearDayPending() override { ++dayPendingCleared; }
    void DayTimelineAddEventMark(int camera, time_t t, int kind, int state) override {
        dayMarks.push_back({camera, t, kind, state});
    }
    void DayTimelineRedraw() override { ++dayRedraws; }

    struct Rendered {
        int tile;
        LONG width, height;
        time_t t;
        BYTE first;
    };
    struct Mark {
        int camera;
        time_t t;
        int kind, state;
        bool operator==(const Mark&) const = default;
    };
    // Returns a copy made under the lock, so a test can look through it while the fetch thread
    // goes on adding pictures. The name ends in an underscore because the struct above is already
    // called Rendered.
    std::vector<Rendered> Rendered_() {
        std::lock_guard<std::mutex> g(lock);
        return rendered;
    }

    int tab = 0;
    // -1 stands for no recorder. 0 is a usable handle, so tests that skip Open set it to 0
    // themselves.
    int handle = -1;
    std::atomic<int> playCommand{1};
    // The query range starts as wide as a signed 32-bit time allows, so a test that sets no range
    // gets no picture refused for being late.
    time_t queryStart = 0, queryEnd = 0x7FFFFFFF, recordStart = 0, recordEnd = 0, position = 0;
    std::pair<int, int> appliedMonth{};
    int waitsEnded = 0, monthPendingCleared = 0, dayPendingCleared = 0, dayRedraws = 0;
    std::vector<time_t> played;
    std::vector<std::vector<int>> sizes;
    std::vector<std::pair<int, int>> flags;
    std::vector<UINT> messages;
    std::vector<Mark> dayMarks;
    BYTE dayFlags[31] = {};
    Page remote, backup;
    Bar bar;

private:
    std::mutex lock;
    // Touched only by RenderFrame and Rendered_, both under the lock; new code that uses it has to
    // take the lock too.
    std::vector<Rendered> rendered;
};

}  // namespace fakehost
