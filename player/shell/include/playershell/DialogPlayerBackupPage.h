// The backup page (the third tab): the recorder and cameras to back up, the
// recorded range, the month calendar and the day timeline of the selected
// day, the kind of range ("go to" a start for a duration, or "between" two
// times), the preview box, the start and cancel buttons and the progress.
//
// For the maker's NVR the page starts a run of the view's run engine
// (CNvrBackupRun: channels and half-hour parts, one backup file a part) and
// shows its progress and its end. For the other makers' recorders the page is
// the adapters' writer of one part: the frames of a part are kept as they
// arrive (any thread, under the page's lock) and the file is written when the
// part ends.
#pragma once

#include <playershell/StaticRangeInfo.h>
#include <playershell/Timelines.h>
#include <playeradapters/PlayerAdapterHost.h>

#include <mfc/dialog.h>
#include <mfc/tabctrl.h>
#include <mfc/tooltipctrl.h>
#include <zyvisdk/ZyviFileFormat.h>

#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct ZYVI_EVENT_ENTRY;

// The Intellix library's backup progress to the page: wParam the percent.
#define WM_INTELLIX_BACKUP_PROGRESS 4229

class CDialogPlayerBackupPage : public CDialog, public IPlayerBackupPage {
public:
    // Page states: 0 nothing selected, 1 ready, 2 not ready, 3 and 7 running,
    // 4 ready after a new query, 8 stopped or failed, 9 completed.
    enum { kStateIdle = 0, kStateRunning = 7, kStateStopped = 8, kStateCompleted = 9 };
    // Timers: the end of the view's backup, a RUVORO part's end, the end of
    // the run, and the progress of a run of the maker's NVR.
    enum { kTimerClearView = 11, kTimerRuvoroPartEnd = 203, kTimerRunComplete = 210, kTimerRunProgress = 211 };

    explicit CDialogPlayerBackupPage(CWnd* parent = nullptr);
    ~CDialogPlayerBackupPage() override;

    // ---- the page protocol -------------------------------------------------------------------
    void UpdateControls(int state) override;
    void ShowRecordRange(time_t first, time_t last);
    void SetSelectedDay(int year, int month, int day);
    void ShowCalendarMonth(int year, int month, const BYTE* flags, int count) override;
    void SetMonthCaption(int year, int month);
    void ShowDayRecord(const BYTE* minutes) override;
    void ShowDayRecordSpan(unsigned start, unsigned end, int valid);
    void EnableCalendar(bool on);
    void SetDayTimelineChannels(const DWORD masks[4], int year, int month, int day);
    void SelectPeriodEndingAt(time_t t);
    void ShowTimelineResult(const ZYVI_EVENT_ENTRY* entries, int count);
    void SyncWithView(int flag);
    // The pickers take the range (both pairs of from and to pickers).
    void SetTimeRange(time_t from, time_t to);
    void SetTimeRange(time_t from, time_t to, int) override { SetTimeRange(from, to); }
    void ShowRecordRange(time_t first, time_t last, int) override { ShowRecordRange(first, last); }
    void ClearCalendarAndDayTimeline();

    // ---- the page's own ----------------------------------------------------------------------
    bool IsPreviewChecked() const;
    // The query record: type index, from, to, duration seconds.
    void SetQuery(int type, time_t from, time_t to, int durationSeconds);
    void StoreQueryInView();
    int GetDurationSeconds() const;
    // The duration list's item (0..10) and its seconds.
    static int DurationSecondsOfItem(int item);
    // The item that a stored duration selects: the shortest item that holds
    // it, the longest (24 hours) for anything longer, item 0 for none.
    static int DurationItemForSeconds(int seconds);
    CString GetChannelName(int channel) const;
    // Fills the 16 camera labels with the channels of the mask; true with at
    // least one (the device's name shown, the mask kept).
    bool ShowChannels(const char* deviceName, const DWORD masks[4]);
    // The request's range from the view's selected day and the pickers; true
    // when accepted (string 193 when it is shorter than a minute or outside
    // the recorded range).
    bool ValidateBackupRequest();
    // -1 the month before, 1 the month after, 0 the current month.
    void ShowMonth(int direction);
    // Button 1357: the run starts; 1356: it is stopped.
    void OnStartBackup();
    void OnCancelButton();
    // The type combo's change: which pickers and the duration apply.
    void OnTypeChange();
    // A day clicked in the calendar (wParam year, lParam month | day << 8).
    afx_msg LRESULT OnCalendarDaySelected(WPARAM wParam, LPARAM lParam);
    // Picker 1306 takes the time in lParam.
    afx_msg LRESULT OnSetFromTime(WPARAM wParam, LPARAM lParam);
    // The pickers' times of day, as the user would set them.
    void SetFromTime(int hour, int minute, int second);
    void SetToTime(int hour, int minute, int second);
    void SetType(int item);
    void SetDurationItem(int item);
    void SetPreview(bool on);

    // The run of the maker's NVR: the view tells the page of its end (state 9
    // with string 200 when a part was kept, else state 8 with string 210 and
    // the run's reason traced).
    void OnNvrRunEnded();

    // An Intellix recorder's run: its library writes the files of the
    // channels (in the order of the view's channel table) from the run's
    // start to its end, and reports its progress as message
    // WM_INTELLIX_BACKUP_PROGRESS; 100 % ends the run in state 9 with string
    // 200, a stop in state 8. FALSE when nothing started.
    bool StartIntellixBackup();
    bool IsIntellixRunning() const { return m_bIntellixRunning; }
    afx_msg LRESULT OnIntellixProgress(WPARAM wParam, LPARAM lParam);

    // Progress: percent of the run (0..100) on the bar and in the text.
    void SetBackupProgress(float percent);
    void ShowProgressPercent(float percent);
    void ResetProgressText();
    int GetProgressPercent() const { return m_nLastPercent; }
    CString GetProgressText() const;

    // The backup folder of the user's settings; empty: the program's settings
    // are read (the user's folder, else "Backup" in the program folder).
    void SetBackupFolder(const CString& folder) { m_strFolder = folder; }
    CString GetBackupFolderSetting() const;

    // Range of the last accepted request (PC time).
    time_t RunStart() const { return m_tRunStart; }
    time_t RunEnd() const { return m_tRunEnd; }

    // ---- what the adapters of other makers' recorders use ----------------------------------------
    // Starts a part: camera (1..16) of the recorder from start to end (PC
    // time) into path. stopStream is called on the UI thread when the part
    // ends, to stop the recorder's stream.
    bool BeginPart(const std::string& path, const std::string& deviceName, const std::string& cameraName, int camera,
                   time_t start, time_t end, bool videoView, std::function<void()> stopStream);
    void StopBackup() override;
    void CancelBackup() override;
    void EndBackup(int completed) override;
    void FinishBackupPart(int mode, int type) override;
    BOOL WriteBackupFrames(const ZYVI_FRAME_HEADER& video, const ZYVI_FRAME_HEADER* audio, const BYTE* videoData,
                           const BYTE* audioData) override;
    BOOL WriteBackupVideoFrame(const ZYVI_FRAME_HEADER& entry, const BYTE* data) override;
    BOOL WriteBackupAudioFrame(const ZYVI_FRAME_HEADER& entry, const BYTE* data) override;
    time_t GetBackupEndTime() const override { return m_tEnd; }
    bool IsVideoViewChecked() const override { return m_bVideoView; }
    void SetCompleted(bool completed) override { m_bCompleted = completed; }

    // The run state of the adapters' part (7, 8, 9) and the page's state.
    int GetState() const { return m_nState; }
    int GetControlsState() const { return m_nControls; }
    bool IsCompleted() const { return m_bCompleted; }
    time_t GetLastRuvoroTime() const { return m_tLastRuvoro; }
    const std::vector<std::string>& GetFilesWritten() const { return m_files; }
    const BYTE* CalendarFlags() const { return m_calendarFlags; }
    const BYTE* DayMinutes() const { return m_minutes; }
    time_t RangeFirst() const { return m_tFirst; }
    time_t RangeLast() const { return m_tLast; }
    const DWORD* Masks() const { return m_masks; }

    CWndCalendar& Calendar() { return m_calendar; }
    CWndDayTimeline& DayTimeline() { return m_dayTimeline; }
    CStaticRangeInfo& RangeBar() { return m_range; }

    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    void OnOK() override {}
    void OnCancel() override {}

protected:
    afx_msg void OnSelectDevice();
    afx_msg void OnPrevMonth() { ShowMonth(-1); }
    afx_msg void OnNextMonth() { ShowMonth(1); }
    afx_msg void OnCurrentMonth() { ShowMonth(0); }
    afx_msg void OnStartClicked() { OnStartBackup(); }
    afx_msg void OnCancelClicked() { OnCancelButton(); }
    afx_msg void OnTypeSelChange() { OnTypeChange(); }
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnSize(UINT type, int cx, int cy);
    DECLARE_MESSAGE_MAP()

private:
    void LayoutControls();
    void EnableItem(UINT id, bool on);
    void ApplyTypeRule();
    time_t PickerTimeOn(const CDateTimeCtrl& picker, int year, int month, int day) const;
    void SetPickerTime(CDateTimeCtrl& picker, int hour, int minute, int second);
    void SetPickersFromTimes(time_t from, time_t to);
    void ShowRunProgress();
    void EndStream();
    bool m_bInitialised = false;
    DWORD m_masks[4] = {};
    CString m_address;
    CString m_strFolder;
    bool m_bCancel = false;
    bool m_bPreviewOff = false;
    time_t m_tRunStart = 0, m_tRunEnd = 0, m_tCreated = 0;
    int m_nLastPercent = -1;
    CWndCalendar m_calendar;
    CWndDayTimeline m_dayTimeline;
    CStaticRangeInfo m_range;
    CDateTimeCtrl m_from, m_to;
    CToolTipCtrl m_tooltip;

    // The adapters' part.
    std::mutex m_lock;  // the part's frames
    std::unique_ptr<CZyviTalWriter> m_pWriter;
    std::string m_path, m_cameraName;
    int m_nCamera = 0;
    time_t m_tStart = 0, m_tEnd = 0, m_tLastFrame = 0, m_tLastRuvoro = 0;
    bool m_bVideoView = false, m_bCompleted = false;
    int m_nState = kStateIdle, m_nControls = 0;
    time_t m_tFirst = 0, m_tLast = 0;
    BYTE m_calendarFlags[32] = {};
    BYTE m_minutes[1440] = {};
    std::function<void()> m_stopStream;
    std::vector<std::string> m_files;
    bool m_bIntellixRunning = false;
};
