// The playback control bar under the tiles: the position slider over the
// timeline of the play range, the status box (mode, speed, position), the
// transport buttons, the speed with its up
// and down buttons and the volume. Its buttons are commands on the view; the
// view sets its play state, range and position.
#pragma once

#include <playershell/Timelines.h>
#include <playershell/WndPlayStatus.h>
#include <playeradapters/PlayerAdapterHost.h>

#include <mfc/controls.h>
#include <mfc/dialog.h>

#include <memory>

class CDialogPlayerControl : public CDialog, public IPlayerControlBar {
public:
    explicit CDialogPlayerControl(CWnd* parent = nullptr);
    ~CDialogPlayerControl() override;

    // The text of a speed index ("x0.5" .. "x16"; "" above 5).
    static const char* SpeedText(int index);
    // The length of a timeline scale index (600 .. 86400 s; 0 for others).
    static int ScaleLength(int index);

    void SetPlayRange(int start, int length, const DWORD masks[4], int position);
    void SetPlayState(int state) override;
    void ResetControls() override;
    void SetPlayDirection(int mode);
    // The status box's mode and speed.
    void ShowModeAndSpeed(int mode, int speed);
    void ShowSpeed(int index);
    void SetSliderPos(int offset);
    // Moves the slider to a time of the range (posted; times outside [start, end) do nothing).
    void PostSliderPos(int time);
    // The results of a log search (entries, or null at the end of the list).
    void OnSearchResult(const void* entries, int count);
    // Rifatron file blocks (24 bytes each: +0 channel, +2 flags, +8 and +16
    // the start and end as 64-bit calendar times of UTC fields read as the
    // PC's local time). A time that cannot be converted ends the list; the
    // blocks before it stay marked. Returns the blocks marked.
    int ShowRifaBlocks(const BYTE* blocks, int count);
    // The speed buttons as a click does.
    void SpeedUp();
    void SpeedDown();
    // Z+ (in) and Z-: the timeline's scale one step shorter or longer around
    // the position, which keeps its place; 1 when the range changed.
    int ZoomTimeline(bool in);
    // The recorder's marks for the zoomed range (no restart of the playback).
    void RequeryTimeline();
    bool IsRequeryPending() const { return m_bRequeryPending; }
    // CH1: the timeline's channel from a menu of all cameras and each one.
    void ChooseChannel();
    // The end of a slider drag at an offset into the range: the view seeks there.
    void ReleaseSlider(int offset);

    CWndMPlayerTimeline& Timeline() { return m_timeline; }
    CWndPlayStatus& StatusBox() { return m_status; }
    int RangeStart() const override { return m_nRangeStart; }
    int RangeEnd() const { return m_nRangeEnd; }
    int SpeedIndex() const { return m_nSpeed; }
    int ScaleIndex() const { return m_nScale; }
    int SliderPos() const;
    bool IsDragging() const override { return m_bDragging; }
    void SetDragging(bool on) override { m_bDragging = on; }
    // ---- what the adapters of other makers' recorders use ------------------------
    void ShowPlayStatus(time_t t) override;
    void ResetButtonBitmaps() override {}  // the bar draws its buttons without bitmaps
    HWND ControlBarWindow() const override { return m_hWnd; }
    void TimelineSetPosition(time_t t) override { m_timeline.SetPosition(static_cast<int>(t)); }
    BYTE TimelineMarkAt(int camera, time_t t) const override { return m_timeline.GetMarkAt(camera, static_cast<int>(t)); }
    bool TimelineHasRow(int camera) const override;
    void TimelineAddMark(int camera, time_t t) override { m_timeline.AddMark(camera, 0, static_cast<int>(t)); }
    void TimelineAddEventCode(int camera, DWORD code, time_t t) override {
        m_timeline.AddEventCode(camera, code, static_cast<int>(t));
    }
    void TimelineCloseOpenIntervals(time_t end) override { m_timeline.CloseOpenIntervals(static_cast<int>(end), 0); }
    // The play status text (the position as local time).
    const CString& PlayStatusText() const { return m_strStatus; }
    int GetPlayState() const { return m_nState; }

    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    void OnOK() override {}
    void OnCancel() override {}

protected:
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
    afx_msg void OnPlay();
    afx_msg void OnPause();
    afx_msg void OnPlayBack();
    afx_msg void OnStep();
    afx_msg void OnStepBack();
    afx_msg void OnPrevPeriod();
    afx_msg void OnNextPeriod();
    afx_msg void OnSpeedUp() { SpeedUp(); }
    afx_msg void OnSpeedDown() { SpeedDown(); }
    afx_msg void OnChannelMenu() { ChooseChannel(); }
    afx_msg void OnZoomIn();
    afx_msg void OnZoomOut();
    afx_msg LRESULT OnSliderPosMsg(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()

private:
    void Layout(int cx);
    void UpdateTransportButtons(int state);
    void UpdateChannelButtons(int state);
    void EnableItem(UINT id, bool on);
    int Family() const;
    int Tab() const;
    bool m_bInitialised = false;
    int m_nRangeStart = 0, m_nRangeEnd = 0;
    int m_nScale = 0;
    int m_nSpeed = 1;
    int m_nState = 0;
    bool m_bDragging = false;
    bool m_bRequeryPending = false;
    CWndMPlayerTimeline m_timeline;
    CWndPlayStatus m_status;
    CString m_strStatus;
};
