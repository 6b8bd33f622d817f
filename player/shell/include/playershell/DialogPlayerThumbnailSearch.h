// The remote page's thumbnail search: a modal page that asks the recorder
// for still pictures of one camera at a fixed interval across a period and
// shows them in a scrolling panel with their times. A double click on a
// thumbnail, or a choice and PLAY, ends the page with OK and the remote page
// plays from that thumbnail's time.
#pragma once

#include <playershell/StaticRangeInfo.h>
#include <playershell/Timelines.h>
#include <playeradapters/PlayerAdapterHost.h>

#include <mfc/dialog.h>
#include <mfc/tabctrl.h>
#include <uictrls/uictrls.h>

#include <ctime>
#include <vector>

struct ZYVI_FRAME_HEADER;
struct ZYVI_EVENT_ENTRY;
struct PLAYBACK_PICTURE;

#define IDD_THUMBNAIL_SEARCH 704
#define IDC_TH_DEVICE 1282
#define IDC_TH_CHOOSE 1304
#define IDC_TH_CAMERA 1706
#define IDC_TH_RANGE 1694
#define IDC_TH_FROM_TIME 1306
#define IDC_TH_DURATION 1309
#define IDC_TH_INTERVAL 1311
#define IDC_TH_NEW_QUERY 1358
#define IDC_TH_QUERY 1356
#define IDC_TH_PANEL 1342
#define IDC_TH_PROGRESS 1386
#define IDC_TH_PLAY 1338
#define IDC_TH_PREV_MONTH 1581
#define IDC_TH_MONTH 1582
#define IDC_TH_NEXT_MONTH 1583
#define IDC_TH_CALENDAR 1602
#define IDC_TH_DAYTIMELINE 1648
// From the panel (wParam the CThumbnailButton): clicked, double-clicked.
#define WM_THUMBNAIL_CLICK 4024
#define WM_THUMBNAIL_DBLCLK 4026

class CDialogPlayerThumbnailSearch : public CDialog, public IPlayerQueryPage {
public:
    explicit CDialogPlayerThumbnailSearch(CWnd* parent = nullptr);
    ~CDialogPlayerThumbnailSearch() override;

    // ---- the page protocol ---------------------------------------------------
    void UpdateControls(int state) override;
    int GetState() const { return m_nState; }
    void SetTimeRange(time_t from, time_t to, int) override;
    void ShowRecordRange(time_t first, time_t last, int) override { m_range.SetTimes(first, last); }
    void ShowCalendarMonth(int year, int month, const BYTE* flags, int count) override;
    void ShowDayRecord(const BYTE* minutes) override;
    void SetSelectedDay(int year, int month, int day);
    void SetDayTimelineChannels(const DWORD masks[4], int year, int month, int day);
    void ShowTimelineResult(const ZYVI_EVENT_ENTRY* entries, int count);
    void EnableCalendar(bool on);
    // The calendar and day timeline on again; with t the period ending at t.
    void SelectPeriodEndingAt(time_t t);
    void SyncWithView(int flag);
    // Codes 1 and -1 resynchronise; 0x30004 with status 2: the last thumbnail came.
    void HandleSearchReply(int code, DWORD status);
    // The Rifatron SDK's end of the search.
    void EnablePlayButton();

    // ---- what the view hands over (UI thread) ---------------------------------
    void OnThumbnailFrame(const ZYVI_FRAME_HEADER& header, const BYTE* data);
    // A picture a Truen decoder control decoded (kind 2 only; 32-bit rows
    // bottom first).
    void OnThumbnailDecoded(const ZYVI_FRAME_HEADER& header, const PLAYBACK_PICTURE& picture);

    // ---- the page's own --------------------------------------------------------
    bool ShowDeviceAndCamera(const char* name, const DWORD masks[4]);
    int GetDurationSeconds() const;
    int GetIntervalSeconds() const;
    void SetDurationItem(int item);
    void SetIntervalItem(int item);
    void SetFromTime(int hour, int minute, int second);
    bool StoreQuery();
    void OnQuery();
    void OnNewQuery();
    void OnPlay();
    // Where the temporary thumbnail files go ("PopupVideo" under the
    // program's folder unless set).
    void SetPictureFolder(const CString& folder) { m_folder = folder; }
    const CString& PictureFolder() const { return m_folder; }

    time_t GetChosenTime() const { return m_tChosen; }
    bool IsSearchRunning() const { return m_bSearchRunning; }
    int GetProgress() const;
    CThumbNailControl& Panel() { return m_panel; }
    CWndCalendar& Calendar() { return m_calendar; }
    CWndDayTimeline& DayTimeline() { return m_dayTimeline; }
    afx_msg LRESULT OnCalendarDayClicked(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnDayTimelineClicked(WPARAM, LPARAM lParam);
    const DWORD* Masks() const { return m_masks; }

    BOOL OnInitDialog() override;
    void OnOK() override {}
    // Escape ends the page as it is: a running search goes on.
    void OnCancel() override { EndDialog(IDCANCEL); }

protected:
    afx_msg void OnQueryClicked() { OnQuery(); }
    afx_msg void OnNewQueryClicked() { OnNewQuery(); }
    afx_msg void OnPlayClicked() { OnPlay(); }
    afx_msg void OnClose();
    afx_msg void OnDestroy();
    afx_msg LRESULT OnThumbnailClicked(WPARAM wParam, LPARAM);
    afx_msg LRESULT OnThumbnailDoubleClicked(WPARAM wParam, LPARAM);
    // "...": one camera of a device; the remote page and the view take it.
    afx_msg void OnChooseDevice();
    afx_msg void OnPrevMonth();
    afx_msg void OnNextMonth();
    afx_msg void OnCurrentMonth();
    DECLARE_MESSAGE_MAP()

private:
    void EnableItem(UINT id, bool on);
    void LayoutControls();
    void SetProgress(int percent);
    void AskMonth(int year, int month);
    // A decoded picture of PC time t into the panel through its file, and the progress.
    void AddThumbnail(time_t t, const BITMAPINFOHEADER& header, const BYTE* pixels, bool reverseRows);
    DWORD m_masks[4] = {};
    int m_nState = 0;
    time_t m_tSearchStart = 0, m_tSearchEnd = 0, m_tLastThumbnail = 0;
    int m_nSearchLength = 0;
    bool m_bSearchRunning = false;
    int64_t m_tChosen = 0;
    std::vector<BYTE> m_picture;  // the decoded pictures, kPictureBufferSize bytes
    CString m_folder;
    CThumbNailControl m_panel;
    CWndCalendar m_calendar;
    CWndDayTimeline m_dayTimeline;
    CStaticRangeInfo m_range;
    CDateTimeCtrl m_from;
};
