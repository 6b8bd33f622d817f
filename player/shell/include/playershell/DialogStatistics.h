// The frame statistics window: per channel and in total, the frames
// received, decoded and drawn since it opened and within the last second.
// Counts come as message 9024 (wParam: low word the channel 0-15, high word
// 2 received, 3 decoded, 4 drawn; lParam the number to add), on the UI
// thread. Closing it destroys it; the object deletes itself with its window
// and tells the view.
#pragma once

#include <mfc/dialog.h>

#include <ctime>
#include <functional>

#define WM_FRAME_STATISTICS 0x2340

class CDialogStatistics : public CDialog {
public:
    enum { kReceived = 0, kDecoded = 1, kRendered = 2 };
    explicit CDialogStatistics(std::function<void()> onGone = nullptr);
    BOOL CreateModeless();
    int Counter(int channel, int kind) const { return m_current[channel][kind]; }
    // The elapsed time as the window shows it (hours modulo 24).
    static CString FormatElapsed(long long seconds);
    // The values of the fields (what a tick shows).
    void Refresh();
    void Tick();
    void SetStartTime(time_t t) { m_start = t; }

protected:
    BOOL OnInitDialog() override;
    void PostNcDestroy() override;
    afx_msg LRESULT OnCount(WPARAM wParam, LPARAM lParam);
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    std::function<void()> m_onGone;
    time_t m_start = 0;
    int m_current[16][3] = {};
    int m_snapshot[16][3] = {};
    int m_snapshotTotal[3] = {};
};
