// The remote page: the recorder and cameras to play, the recorded range, the
// month calendar with the recorded days, the day timeline of the selected day,
// the start time and duration of the query, and the buttons that start and
// end it. The view does the recorder work and reports through the page's
// protocol (ShowRecordRange, ShowCalendarMonth, SetSelectedDay, ...).
#pragma once

#include <playershell/ImageButton.h>
#include <playershell/StaticRangeInfo.h>
#include <playershell/Timelines.h>
#include <playeradapters/PlayerAdapterHost.h>

#include <mfc/controls.h>
#include <mfc/bitmapbutton.h>
#include <mfc/dialog.h>
#include <mfc/tabctrl.h>

#include <ctime>

struct ZYVI_EVENT_ENTRY;

class CDialogPlayerRemotePage : public CDialog, public IPlayerQueryPage {
public:
    explicit CDialogPlayerRemotePage(CWnd* parent = nullptr);
    ~CDialogPlayerRemotePage() override;

    // ---- the page protocol --------------------------------------------------
    void UpdateControls(int state) override;
    int GetState() const { return m_nState; }
    void ShowRecordRange(time_t start, time_t end);
    void SetSelectedDay(int year, int month, int day);
    void ShowCalendarMonth(int year, int month, const BYTE* flags, int count) override;
    void ShowDayRecordSpan(unsigned start, unsigned end, int valid);
    void EnableCalendar(bool on);
    void SetDayTimelineChannels(const DWORD masks[4], int year, int month, int day);
    void SelectPeriodEndingAt(time_t t);
    // A log search's entries for the day timeline; null redraws it.
    void ShowTimelineResult(const ZYVI_EVENT_ENTRY* entries, int count);
    void SetTimeRange(time_t from, time_t to);
    // The adapters' forms: the flag is not used here.
    void SetTimeRange(time_t from, time_t to, int) override { SetTimeRange(from, to); }
    void ShowRecordRange(time_t first, time_t last, int) override { ShowRecordRange(first, last); }
    // The selected day's recorded minutes (1,440 flags) on the day timeline.
    void ShowDayRecord(const BYTE* minutes) override;
    void SyncWithView(int flag);
    void HandleReply(int code, int status);

    // ---- the page's own --------------------------------------------------------
    bool ShowDeviceAndCameras(const char* name, const DWORD masks[4]);
    void SetMonthCaption(int year, int month);
    int GetDurationSeconds() const;
    bool ValidateQueryRange();
    bool StoreQuery();
    // The start-playback and new-query buttons, and what stops playback.
    void OnStartPlayback();
    void OnNewQuery();
    void StopPlayback();
    void ResetControlBar();
    // The timeline search (DialogPlayerRemoteSearch.cpp): the sub-page runs
    // modally; with OK the page plays from the moment it chose.
    void OnTimelineSearch();
    void OnTimelineSearchEnded(int result, time_t chosen, int scale);
    // The thumbnail search, the same way: OK plays from the chosen thumbnail.
    void OnThumbnailSearch();
    // Where its temporary pictures go (tests; the program's folder otherwise).
    void SetThumbnailFolder(const CString& folder) { m_thumbnailFolder = folder; }
    // The view's query on the page: its start time and its length.
    void ApplyQuery();
    // A day clicked in the calendar (wParam year, lParam month | day << 8).
    afx_msg LRESULT OnCalendarDayClicked(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnDayTimelineClicked(WPARAM wParam, LPARAM lParam);
    void SetFromTime(int hour, int minute, int second);
    void SetDuration(int item);

    CWndCalendar& Calendar() { return m_calendar; }
    CWndDayTimeline& DayTimeline() { return m_dayTimeline; }
    CStaticRangeInfo& RangeBar() { return m_range; }
    const DWORD* Masks() const { return m_masks; }

    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}

protected:
    afx_msg void OnChooseDevice();
    afx_msg void OnPrevMonth();
    afx_msg void OnNextMonth();
    afx_msg void OnCurrentMonth();
    afx_msg void OnPlayClicked() { OnStartPlayback(); }
    afx_msg void OnNewQueryClicked() { OnNewQuery(); }
    afx_msg void OnStatisticsClicked();
    afx_msg void OnSize(UINT type, int cx, int cy);
    DECLARE_MESSAGE_MAP()

private:
    void EnableItem(UINT id, bool on);
    // The search buttons of a state, as the family allows.
    void ShowSearchButtons(int state);
    // The controls at their places (once OnInitDialog made them all).
    void LayoutControls();
    void AskMonth(int year, int month);
    time_t FromTimeOn(int year, int month, int day) const;
    DWORD m_masks[4] = {};
    int m_nState = 0;
    bool m_bLayoutReady = false;
    CWndCalendar m_calendar;
    CWndDayTimeline m_dayTimeline;
    CStaticRangeInfo m_range;
    // The bitmap buttons: "<", ">", new query, start playback, the timeline
    // and the thumbnail search (those the template holds).
    CBitmapButton m_faces[6];
    CImageButton m_caption;  // the month caption
    void LoadButtonFaces();
    CDateTimeCtrl m_from;
    CButton m_statistics;
    CString m_thumbnailFolder;
};
