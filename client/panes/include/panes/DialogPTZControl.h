// The floating PTZ control window (dialog 953, "Управление PTZ"): steers the
// camera of one tile. The main frame owns one, created hidden with it; a
// grid shows it, retargeted, for one of its tiles.
#pragma once

#include <panes/PtzButtons.h>

#include <videowall/MonitorRecords.h>

#include <mfc/afxwin.h>

class CWndMonitor;

class CDialogPTZControl : public CDialog {
public:
    enum { IDD = 953 };
    explicit CDialogPTZControl(CWnd* pParent = nullptr);
    BOOL OnInitDialog() override;
    // Keys go first to the client's keyboard PTZ handling; Enter and Escape
    // close nothing; a press on a command button sends its command at the
    // slider's speed, its release the matching stop (home has none).
    BOOL PreTranslateMessage(MSG* pMsg) override;

    // Takes the tile's connection block that follows the record's kind and
    // grid selector, the tile index and the record's grid selector.
    void SetTarget(const tagMonitorCommandInfo* pInfo, int nMonitorIndex);
    // Retargets the controls to the tile: the header shows "device.camera",
    // every control is disabled, and for a tile that shows live video of a
    // camera the user may steer, what the camera's model offers is enabled.
    // The tour flag and the Start/Stop text become the tile's.
    void UpdatePtzControls(CWndMonitor* pMonitor);
    void DisablePtzControls() { m_ptz.DisableAll(); }
    // The preset list of the shown camera arrived: its names, and the
    // numbers that its positions reach.
    void FillPresets(const std::vector<CString>& names, const std::vector<int>& numbers) {
        m_ptz.FillPresets(names, numbers);
    }

    // Sends WM_PTZCOMMAND for the target tile to the main window; nothing
    // while the window has no target.
    void SendPtzCommand(int nCommand, int nArgument, int nSpeed);
    // Goes to the preset at the list's position; "Нет" sends nothing.
    void GoToSelectedPreset();
    // Starts the chosen tour of the target tile by its number from the
    // shown camera's table, or stops the running one; "Нет" starts nothing.
    void ToggleTour();

    int m_nMonitorIndex = -1;
    int m_nSelector = -1;
    tagMonitorConnectionInfo m_MonitorInfo{};
    CWndMonitor* m_pMonitor = nullptr;
    BOOL m_bInitialized = FALSE;
    BOOL m_bTourRunning = FALSE;
    CString m_strHeader;  // the text of 1586

    CPtzButtons m_ptz;
    CBitmapButton* GetPtzButton(UINT nID) { return m_ptz.GetButton(nID); }
    CBitmapSlider& GetSpeedSlider() { return m_ptz.m_sliderSpeed; }
    CComboBox& GetPresetCombo() { return m_ptz.m_comboPreset; }
    CComboBox& GetTourCombo() { return m_ptz.m_comboTour; }

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    // WM_SIZE lays the controls out once the dialog has initialised.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnOK() override {}
    void OnCancel() override { ShowWindow(SW_HIDE); }

private:
    void ShowTourState();
};
