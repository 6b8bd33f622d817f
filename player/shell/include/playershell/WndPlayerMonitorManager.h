// The tile grid: owns the video tiles, lays them out in a square of 1, 4, 9
// or 16, keeps the selected tile and the zoomed single-tile mode, draws the
// frames around the tiles and carries messages between tiles and view. Every
// frame the view sends to a tile goes through a forwarder that checks the
// index against the layout.
#pragma once

#include <playershell/WndPlayerMonitor.h>

#include <mfc/wnd.h>

class CWndPlayerMonitorManager : public CWnd {
public:
    CWndPlayerMonitorManager();
    ~CWndPlayerMonitorManager() override;

    // Creates the missing tiles 0..n-1 and lays them out.
    void CreateMonitors(int n);
    // Ignored above the number of created tiles; leaves zoomed mode.
    void SetDivision(int n);
    int GetDivision() const { return m_nDivision; }
    int GetSelected() const { return m_nSelected; }
    int GetZoomed() const { return m_nZoomed; }
    bool IsZoomed() const { return m_bZoomed; }
    void SetSwapAllowed(BOOL allowed);
    void SetMonitorsEditable(BOOL editable);
    int GetSelectedChannel() const;
    CWndPlayerMonitor* GetMonitor(int index) const;
    // The tile showing slot index (null when none).
    CWndPlayerMonitor* MonitorInSlot(int slot) const { return slot >= 0 && slot < 64 ? m_pSlots[slot] : nullptr; }
    // The window that hears of selection, zoom and drops (the view by default).
    void SetNotifyWindow(HWND hwnd) { m_hNotify = hwnd; }

    // 0 when the slot is empty or not shown in the layout.
    int ForwardVideoFrame(int index, int codecId, int length, const BYTE* data, time_t time, int reserved,
                          int milliseconds, int width, int height, int notKeyFrame, int show, int exportFlag);
    int ForwardFrame(int index, int codecId, int length, const BYTE* data, time_t time, int reserved, int width,
                     int height, int notKeyFrame, int show);

protected:
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnPaint();
    afx_msg LRESULT OnTileClicked(WPARAM, LPARAM);
    afx_msg LRESULT OnTileDblClk(WPARAM, LPARAM);
    afx_msg LRESULT OnTileReleased(WPARAM, LPARAM);
    afx_msg LRESULT OnRelay47A(WPARAM, LPARAM);
    afx_msg LRESULT OnRelay47C(WPARAM, LPARAM);
    afx_msg LRESULT OnRelay47D(WPARAM, LPARAM);
    afx_msg LRESULT OnRelay47E(WPARAM, LPARAM);
    afx_msg LRESULT OnRelay4C9(WPARAM, LPARAM);
    afx_msg LRESULT OnRelay4D7(WPARAM, LPARAM);
    afx_msg LRESULT OnIgnored(WPARAM, LPARAM);
    // The tiles' waiting pictures, drawn in one round.
    afx_msg LRESULT OnTilePictures(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()

private:
    void LayoutMonitors();
    void ReturnToFittedSize();
    LRESULT Notify(UINT message, WPARAM wParam, LPARAM lParam);
    HWND NotifyWindow() const;

    CWndPlayerMonitor* m_pSlots[64] = {};
    int m_nCreated = 1;
    int m_nDivision = 1;
    int m_nSelected = 0;
    int m_nZoomed = -1;
    BOOL m_bEditable = TRUE;
    BOOL m_bSwapAllowed = TRUE;
    bool m_bZoomed = false;
    HWND m_hNotify{};
    CTilePictureHandOver m_pictures;
};
