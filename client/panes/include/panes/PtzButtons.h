// The PTZ buttons, speed slider and preset list that the PTZ pane and the
// PTZ control window share: the same control ids, pictures and ranges.
#pragma once

#include <mfc/afxwin.h>
#include <mfc/bitmapbutton.h>

// The fifteen command buttons: directions, home, zoom, focus and iris.
constexpr UINT kPtzButtonIDs[15] = {1214, 1215, 1216, 1217, 1218, 1219, 1220, 1221,
                                    1222, 1233, 1234, 1231, 1232, 1229, 1230};
constexpr UINT IDC_PTZ_SPEED = 1129;
constexpr UINT IDC_PTZ_PRESET = 1224;

struct CPtzButtons {
    CBitmapButton m_btnPtz[15];
    CSliderCtrl m_sliderSpeed;
    CComboBox m_comboPreset;

    // Binds the controls of the dialog, gives each button its pictures
    // (normal, pressed, none, disabled), the slider its range 0 to 6 at
    // position 6, and the preset list its first entry.
    void Bind(CWnd* pDialog);
    // The button with the control id, null for another id or before Bind.
    CBitmapButton* GetButton(UINT nID);
    BOOL m_bBound = FALSE;
};

// The buttons' pictures: normal, pressed and disabled bitmap ids.
struct PtzButtonBitmaps {
    UINT nID, nNormal, nPressed, nDisabled;
};
const PtzButtonBitmaps* FindPtzButtonBitmaps(UINT nID);
