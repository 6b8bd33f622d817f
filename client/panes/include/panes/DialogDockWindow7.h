// The PTZ pane: pan, tilt, zoom and presets of the selected camera.
#pragma once

#include <panes/PtzButtons.h>

#include <mfc/afxwin.h>

class CWndMonitor;

class CDialogDockWindow7 : public CDialog {
public:
    enum { IDD = 1001 };
    CDialogDockWindow7() = default;
    // The pane as a child of its docking bar.
    BOOL CreatePane(CWnd* pBar) { return Create(IDD, pBar); }
    BOOL OnInitDialog() override;
    // A press on a command button sends its command for the selected tile
    // at the slider's speed, its release the matching stop (home has none);
    // one of each however long the button is held.
    BOOL PreTranslateMessage(MSG* pMsg) override;

    // Remembers the tile and, with the PTZ right, enables what the model of
    // its camera offers; enables only (the main view disables first).
    void UpdatePtzControls(CWndMonitor* pMonitor, BOOL bPtzAllowed);
    void DisablePtzControls() { m_ptz.DisableAll(); }
    // The preset list of the pane's tile arrived.
    void FillPresets(const std::vector<CString>& names, const std::vector<int>& numbers) {
        m_ptz.FillPresets(names, numbers);
    }
    // Goes to the preset of the list's position through the frame; a
    // position whose number is below 1 ("Нет") does nothing.
    void GoToSelectedPreset();
    // Starts or stops the chosen tour on the target tile only; with "Нет"
    // chosen only a running tour can be stopped.
    void ToggleTour();

    // The command buttons, the speed slider (1129), the preset list (1224)
    // and the hidden tour list (1225).
    CPtzButtons m_ptz;
    CBitmapButton* GetPtzButton(UINT nID) { return m_ptz.GetButton(nID); }
    CBitmapSlider& GetSpeedSlider() { return m_ptz.m_sliderSpeed; }
    CComboBox& GetPresetCombo() { return m_ptz.m_comboPreset; }
    CComboBox& GetTourCombo() { return m_ptz.m_comboTour; }

    CWndMonitor* m_pMonitor = nullptr;  // the tile last given to UpdatePtzControls
    BOOL m_bInitialized = FALSE;
    BOOL m_bTourRunning = FALSE;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    // WM_SIZE lays the controls out once the pane has initialised.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnOK() override {}
    void OnCancel() override {}

private:
    void ShowTourState();
};
