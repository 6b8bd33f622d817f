// The PTZ pane: pan, tilt, zoom and presets of the selected camera.
#pragma once

#include <panes/PtzButtons.h>

#include <mfc/afxwin.h>

class CDialogDockWindow7 : public CDialog {
public:
    enum { IDD = 1001 };
    CDialogDockWindow7() = default;
    // The pane as a child of its docking bar.
    BOOL CreatePane(CWnd* pBar) { return Create(IDD, pBar); }
    BOOL OnInitDialog() override;

    // The command buttons, the speed slider (1129), the preset list (1224)
    // and the hidden tour list (1225).
    CPtzButtons m_ptz;
    CBitmapButton* GetPtzButton(UINT nID) { return m_ptz.GetButton(nID); }
    CSliderCtrl& GetSpeedSlider() { return m_ptz.m_sliderSpeed; }
    CComboBox& GetPresetCombo() { return m_ptz.m_comboPreset; }
    CComboBox& GetTourCombo() { return m_ptz.m_comboTour; }

    // The preset number of each position of the preset list: entry 0 stands
    // for "Нет" and holds 0, entries 1 to 128 the numbers of the camera's
    // presets, written when its preset list arrives.
    int m_nPresetNumbers[129] = {};
};
