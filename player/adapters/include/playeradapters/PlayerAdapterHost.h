// What the adapters of other makers' recorders need of TalPlayer's playback
// view, its query pages, its backup page and its control bar. The view
// implements it; the adapters call it on the UI thread only (what a
// recorder library's thread learns is carried over to the UI thread first),
// except ForwardToTile and the backup page's frame writes, which take frames
// from any thread.
#pragma once

#include <zyvisdk/ZyviFileFormat.h>

#include <win/types.h>
#include <win/window.h>

#include <ctime>

// A remote, timeline-search, thumbnail-search or backup page.
class IPlayerQueryPage {
public:
    virtual ~IPlayerQueryPage() = default;
    virtual void UpdateControls(int state) = 0;
    virtual void SetTimeRange(time_t from, time_t to, int flag) = 0;
    virtual void ShowRecordRange(time_t first, time_t last, int flag) = 0;
    // flags: one byte per day, day 1 first.
    virtual void ShowCalendarMonth(int year, int month, const BYTE* flags, int count) = 0;
    // minutes: 1,440 flags of the selected day, 1 = recorded.
    virtual void ShowDayRecord(const BYTE* minutes) = 0;
    // A timeline-search page's multi-timeline: an event's state (1 begin,
    // 2 continue, 0 end) and the end of the intervals left open. Pages
    // without one ignore them.
    virtual void AddEventState(int camera, time_t t, int kind, int state) {}
    virtual void CloseOpenIntervals(time_t end, int flag) {}
    virtual void AddMark(int camera, time_t t, int value) {}
};

// Backup part types of FinishBackupPart.
enum { BACKUP_PART_NADATEL = 4, BACKUP_PART_IDIS = 6, BACKUP_PART_RUVORO = 9 };

class IPlayerBackupPage : public IPlayerQueryPage {
public:
    virtual void StopBackup() = 0;
    virtual void CancelBackup() = 0;
    virtual void EndBackup(int completed) = 0;
    // Ends the running part; type 9 keeps the part's end as the RUVORO
    // adapter's last backup time (SetRuvoroLastBackupTime on its host).
    virtual void FinishBackupPart(int mode, int type) = 0;
    // Appends the frame (and the audio block, when there is one) to the
    // part's files. Any thread; FALSE when nothing is being written.
    virtual BOOL WriteBackupFrames(const ZYVI_FRAME_HEADER& video, const ZYVI_FRAME_HEADER* audio,
                                   const BYTE* videoData, const BYTE* audioData) = 0;
    virtual BOOL WriteBackupVideoFrame(const ZYVI_FRAME_HEADER& entry, const BYTE* data) = 0;
    virtual BOOL WriteBackupAudioFrame(const ZYVI_FRAME_HEADER& entry, const BYTE* data) = 0;
    // The end of the backup (PC time), the video-view box, the completed mark.
    virtual time_t GetBackupEndTime() const = 0;
    virtual bool IsVideoViewChecked() const = 0;
    virtual void SetCompleted(bool completed) = 0;
};

class IPlayerControlBar {
public:
    virtual ~IPlayerControlBar() = default;
    virtual void ShowPlayStatus(time_t t) = 0;
    virtual void ResetButtonBitmaps() = 0;
    virtual void SetPlayState(int state) = 0;
    virtual void ResetControls() = 0;
    virtual bool IsDragging() const = 0;
    virtual void SetDragging(bool on) = 0;
    // The control bar's window (message 0x08C7 moves its slider).
    virtual HWND ControlBarWindow() const = 0;
    virtual int RangeStart() const = 0;
    // The control bar's timeline.
    virtual void TimelineSetPosition(time_t t) = 0;
    virtual BYTE TimelineMarkAt(int camera, time_t t) const = 0;
    virtual bool TimelineHasRow(int camera) const = 0;
    virtual void TimelineAddMark(int camera, time_t t) = 0;
    virtual void TimelineAddEventCode(int camera, DWORD code, time_t t) = 0;
    virtual void TimelineCloseOpenIntervals(time_t end) = 0;
};

// The message that moves the control bar's slider (lParam = position - range start).
constexpr UINT WM_CONTROL_SLIDER_POS = 0x08C7;
// The view's play command of a pause.
constexpr int PLAY_COMMAND_PAUSE = 0x100;

class CPlayerAdapterHost {
public:
    virtual ~CPlayerAdapterHost() = default;
    // ---- the view ------------------------------------------------------------------
    virtual HWND ViewWindow() const = 0;
    // The page panel's tab: 0 remote, 1 local, 2 backup, 3 export.
    virtual int GetQueryTab() const = 0;
    virtual void ShowWaiting(int kind, UINT timeoutMs) = 0;
    virtual void EndWaiting() = 0;
    virtual void PausePlayback() = 0;
    virtual void ClearMonitorsAndTimeline() = 0;
    virtual void ClearMonitors(bool keepTimeline) = 0;
    virtual void ApplyRecordRange() = 0;
    virtual void ApplyRecordMonth(int year, int month, int value) = 0;
    virtual time_t RecorderTimeToLocal(time_t t, int zoneMinutes, int dstMinutes, int correction) const = 0;
    // Any thread: a frame for the tile's decoder, when the tile is in the layout.
    virtual void ForwardToTile(int tile, int codec, const BYTE* data, int length, int64_t position, int width,
                               int height, int flag, int show) = 0;
    virtual void UpdatePlayPosition(time_t t) = 0;
    // A ready 32-bit picture (bottom-up rows) for the tile.
    virtual void RenderFrame(int tile, const BITMAPINFOHEADER& header, const BYTE* pixels, int64_t t, int show) = 0;
    virtual void SetTileSize(int tile, int width, int height) = 0;
    virtual void SetTileVideoFlags(int tile, unsigned flags) = 0;

    // ---- view data -------------------------------------------------------------------
    virtual int GetPlayCommand() const = 0;  // PLAY_COMMAND_PAUSE: paused
    virtual bool IsBackwardPlay() const = 0;
    virtual time_t GetQueryStart() const = 0;
    virtual time_t GetQueryEnd() const = 0;
    virtual void SetRecordRange(time_t first, time_t last) = 0;
    virtual time_t GetRecordStart() const = 0;
    virtual time_t GetRecordEnd() const = 0;
    virtual void SetCurrentPosition(time_t t) = 0;
    // The tile of a camera number of the view's camera list; -1 when the
    // camera is not in it.
    virtual int CameraTile(int camera) const = 0;
    // The view's channel mask of its cameras (bit c-1 = camera c).
    virtual DWORD CameraMask() const = 0;
    // The audio channel when the view asks for a change (the request is
    // taken); 0 when it does not ask.
    virtual int TakeAudioChange() = 0;
    virtual int PcZoneMinutes() const = 0;
    virtual int PcDaylightMinutes() const = 0;
    virtual BYTE* DayFlags() = 0;  // 31 bytes
    // The RUVORO adapter's last backup time, kept by the backup page.
    virtual time_t GetRuvoroLastBackupTime() const = 0;

    // ---- pages and bars (null when the player has none) --------------------------------------
    virtual IPlayerQueryPage* GetRemotePage() = 0;
    virtual IPlayerQueryPage* GetTimelineSearchPage() = 0;
    virtual IPlayerQueryPage* GetThumbnailSearchPage() = 0;
    virtual IPlayerBackupPage* GetBackupPage() = 0;
    virtual IPlayerControlBar* GetControlBar() = 0;
    // Message boxes of the adapters (UI thread): the text of a string id.
    virtual void ShowMessage(UINT stringId) = 0;

    // ---- what only some adapters use (a host without them keeps the defaults) ----------
    // The recorder handle the view keeps for the Intellix library: 0 open, -1 none.
    virtual int GetRecorderHandle() const { return -1; }
    virtual void SetRecorderHandle(int handle) {}
    // The view's marks of a month or a day search waiting for its answer.
    virtual void ClearMonthPending() {}
    virtual void ClearDayPending() {}
    // The remote page's day timeline: an event mark, and its redraw.
    virtual void DayTimelineAddEventMark(int camera, time_t t, int kind, int state) {}
    virtual void DayTimelineRedraw() {}
};
