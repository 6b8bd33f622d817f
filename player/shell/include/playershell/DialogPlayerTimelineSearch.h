// The remote page's timeline search: a modal dialog where the operator picks
// the cameras, a start time and a duration of 10 minutes to 24 hours, and
// sees the recorder's recordings and events of that period per camera on
// the multi-channel timeline. A click on the timeline chooses a moment;
// with preview on, one recorded picture of every camera marked at that
// moment is fetched into the preview cells. PLAY ends the dialog with OK and
// the remote page plays from the chosen moment.
#pragma once

#include <playershell/StaticRangeInfo.h>
#include <playershell/Timelines.h>
#include <playershell/WndMultiTimeline.h>
#include <playershell/WndTimelinePreview.h>
#include <playeradapters/PlayerAdapterHost.h>

#include <mfc/dialog.h>
#include <mfc/tabctrl.h>

#include <ctime>
#include <string>
#include <vector>

struct ZYVI_EVENT_ENTRY;
struct ZYVI_SEARCH_ENTRY;
struct ZYVI_FRAME_HEADER;
struct PLAYBACK_PICTURE;

#define IDD_TIMELINE_SEARCH 694
#define IDC_TS_DEVICE 1282
#define IDC_TS_CHOOSE 1304
#define IDC_TS_CAMERA_FIRST 1676  // 16 boxes, 1676..1691
#define IDC_TS_RANGE 1695
#define IDC_TS_PREV_MONTH 1555
#define IDC_TS_MONTH 1556
#define IDC_TS_NEXT_MONTH 1557
#define IDC_TS_CALENDAR 1603
#define IDC_TS_MULTITIMELINE 1604
#define IDC_TS_PREVIEW_GRID 1605
#define IDC_TS_DAYTIMELINE 1649
#define IDC_TS_KIND 1278
#define IDC_TS_FROM_DATE 1305
#define IDC_TS_FROM_TIME 1306
#define IDC_TS_TO_DATE 1307
#define IDC_TS_TO_TIME 1308
#define IDC_TS_DURATION 1309
#define IDC_TS_PREVIEW 1589
#define IDC_TS_NEW_QUERY 1358
#define IDC_TS_QUERY 1356
#define IDC_TS_PLAY 1338
#define IDC_TS_DAY_TEXT 1551
#define IDC_TS_SPAN_TEXT 1553
class CDialogPlayerTimelineSearch : public CDialog, public IPlayerQueryPage {
public:
    explicit CDialogPlayerTimelineSearch(CWnd* parent = nullptr);
    ~CDialogPlayerTimelineSearch() override;

    // ---- the page protocol --------------------------------------------------
    void UpdateControls(int state) override;
    int GetState() const { return m_nState; }
    void ShowRecordRange(time_t first, time_t last, int) override { ShowRecordRange(first, last); }
    void ShowRecordRange(time_t first, time_t last);
    void SetSelectedDay(int year, int month, int day);
    void ShowCalendarMonth(int year, int month, const BYTE* flags, int count) override;
    void ShowDayRecord(const BYTE* minutes) override;
    // The selected day's span; a day double-clicked runs its search now.
    void ShowDayRecordSpan(unsigned start, unsigned end, int valid);
    void EnableCalendar(bool on);
    void SetDayTimelineChannels(const DWORD masks[4], int year, int month, int day);
    void SelectPeriodEndingAt(time_t t);
    void ShowTimelineResult(const ZYVI_EVENT_ENTRY* entries, int count);
    void SetTimeRange(time_t from, time_t to, int) override;
    void SyncWithView(int flag);
    // Codes 1 and -1 (session failure, closed connection) and a snapshot
    // the recorder could not give (0x3000D with no data).
    void HandleSearchReply(int code, DWORD status);
    // The adapters' marks on the multi-channel timeline.
    void AddEventState(int camera, time_t t, int kind, int state) override;
    void CloseOpenIntervals(time_t end, int flag) override;
    void AddMark(int camera, time_t t, int value) override;

    // ---- what the view hands over (UI thread) -------------------------------
    // A log search's entries (0x20003) or a timeline search's (0x30002);
    // null: the list has ended.
    void AddLogSearchResults(const ZYVI_EVENT_ENTRY* entries, int count, bool end);
    void AddTimelineSearchResults(const ZYVI_SEARCH_ENTRY* entries, int count, bool end);
    // A recorded picture asked by RequestSnapshot: its header and data.
    void AddPreviewFrame(const ZYVI_FRAME_HEADER& header, const BYTE* data);
    // A preview a Truen decoder control decoded (kind 2 only).
    void OnPreviewDecoded(const ZYVI_FRAME_HEADER& header, const PLAYBACK_PICTURE& picture);

    // ---- the dialog's own ---------------------------------------------------
    bool ShowDeviceAndCameras(const char* name, const DWORD masks[4]);
    int GetDurationSeconds() const;
    void SetDurationItem(int item);
    void SetFromTime(int hour, int minute, int second);
    bool StoreQuery();
    void OnQuery();
    void ClearSearch();
    void OnPlay();
    afx_msg LRESULT OnTimelineClick(WPARAM, LPARAM lParam);
    afx_msg LRESULT OnZoomIn(WPARAM, LPARAM);
    afx_msg LRESULT OnZoomOut(WPARAM, LPARAM);
    afx_msg LRESULT OnCalendarDayClicked(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnCalendarDayDoubleClicked(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnDayTimelineClicked(WPARAM, LPARAM lParam);
    void SetPreviewOn(bool on);

    // What the remote page reads after the dialog ended.
    time_t GetChosenTime() const { return m_tChosen; }
    int GetScaleIndex() const { return m_nScale; }
    time_t RangeStart() const { return m_tRangeStart; }
    time_t RangeEnd() const { return m_tRangeEnd; }
    bool IsSearchRunning() const { return m_bSearchRunning; }
    bool IsPreviewOn() const { return m_bPreviewOn; }
    int CurrentPreviewChannel() const { return m_nPreviewChannel; }
    // The recorded pictures that came back for previews, kept or not.
    int PreviewFramesTaken() const { return m_nPreviewFrames; }
    // The preview cells: a picture's flag is its camera.
    CWndTimelinePreview& PreviewGrid() { return m_grid; }
    CWndMultiTimeline& Timeline() { return m_timeline; }
    CWndCalendar& Calendar() { return m_calendar; }
    CWndDayTimeline& DayTimeline() { return m_dayTimeline; }
    const DWORD* Masks() const { return m_masks; }
    // The camera name of a channel in the view's camera block ("" none).
    static CString GetCameraName(int channel);

    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override;

protected:
    afx_msg void OnChooseDevice();
    afx_msg void OnPrevMonth();
    afx_msg void OnNextMonth();
    afx_msg void OnCurrentMonth();
    afx_msg void OnQueryClicked() { OnQuery(); }
    afx_msg void OnNewQueryClicked() { ClearSearch(); }
    afx_msg void OnPlayClicked() { OnPlay(); }
    afx_msg void OnPreviewClicked();
    afx_msg void OnClose();
    afx_msg void OnDestroy();
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg LRESULT OnPreviewCellClicked(WPARAM, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    void EnableItem(UINT id, bool on);
    void LayoutControls();
    void FillDurations();
    void AskMonth(int year, int month);
    void SetMonthCaption(int year, int month);
    void FetchNextPreview();
    void Zoom(int scale);
    void ClearPreviews(bool selection);
    void StorePreview(int channel, const BITMAPINFOHEADER& header, const BYTE* pixels, time_t t, unsigned alarm);
    void EndOfResults(bool closeIntervals);
    void BatchArrived();
    void RunPendingDaySearch();
    // A Rifatron recorder's recordings of the range from its session's
    // recorded hours: true when any came (their list already ended).
    bool BuildRifaTimeline();
    // An Intellix recorder's pictures of the cameras marked at t, read from
    // its search stream into the preview cells.
    void ShowIntellixPreviews(time_t t);
    time_t FromTimeOn(int year, int month, int day) const;
    void SetPickers(time_t from, time_t to);

    DWORD m_masks[4] = {};
    int m_nState = 0;
    time_t m_tRangeStart = 0, m_tRangeEnd = 0;
    time_t m_tChosen = 0;
    time_t m_tQueryStart = 0, m_tQueryEnd = 0;
    int m_nScale = 0;
    bool m_bPreviewOn = false;
    bool m_bSearchRunning = false;
    int m_nPreviewChannel = 0;
    int m_nPreviewFrames = 0;
    bool m_bPendingDaySearch = false;
    bool m_bDaySearch = false;  // the day's marks come with the day timelines'
    bool m_bLayoutReady = false;
    std::vector<BYTE> m_picture;  // decoded previews, kPictureBufferSize bytes
    CWndCalendar m_calendar;
    CWndDayTimeline m_dayTimeline;
    CWndMultiTimeline m_timeline;
    CWndTimelinePreview m_grid;
    CStaticRangeInfo m_range;
    CDateTimeCtrl m_from;
};
