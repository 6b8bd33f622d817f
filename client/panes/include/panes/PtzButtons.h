// The PTZ buttons, speed slider and preset list that the PTZ pane and the
// PTZ control window share: the same control ids, pictures and ranges.
#pragma once

#include <mfc/afxwin.h>
#include <mfc/bitmapbutton.h>

#include <vector>

// The fifteen command buttons: directions, home, zoom, focus and iris.
constexpr UINT kPtzButtonIDs[15] = {1214, 1215, 1216, 1217, 1218, 1219, 1220, 1221,
                                    1222, 1233, 1234, 1231, 1232, 1229, 1230};
constexpr UINT IDC_PTZ_SPEED = 1129;
constexpr UINT IDC_PTZ_PRESET = 1224;
constexpr UINT IDC_PTZ_TOUR = 1225;
// The preset and tour row: set preset, go to preset, the tour label, set
// tour, start/stop tour; hidden by both dialogs, enabled and disabled with the rest.
constexpr UINT IDC_PTZ_PRESET_SETUP = 1504;
constexpr UINT IDC_PTZ_GO_PRESET = 1505;
constexpr UINT IDC_PTZ_TOUR_LABEL = 1339;
constexpr UINT IDC_PTZ_TOUR_SETUP = 1334;
constexpr UINT IDC_PTZ_TOUR_START = 1506;

struct CPtzButtons {
    CBitmapButton m_btnPtz[15];
    CSliderCtrl m_sliderSpeed;
    CComboBox m_comboPreset;
    CComboBox m_comboTour;

    // Binds the controls of the dialog, gives each button its pictures
    // (normal, pressed, none, disabled), the slider its range 0 to 6 at
    // position 6, and the preset list its first entry; the preset and tour
    // row is hidden.
    void Bind(CWnd* pDialog);
    // Disables the fifteen buttons, the slider, both lists (each set to its
    // first entry) and the row's buttons 1504, 1505, 1334 and 1506.
    void DisableAll();
    // A list emptied and given "Нет" (string 525) and then the texts, its
    // first entry selected.
    static void FillList(CComboBox& list, const std::vector<CString>& texts);
    // The button with the control id, null for another id or before Bind.
    CBitmapButton* GetButton(UINT nID);
    BOOL m_bBound = FALSE;
    CWnd* m_pDialog = nullptr;
};

// The buttons' pictures: normal, pressed and disabled bitmap ids.
struct PtzButtonBitmaps {
    UINT nID, nNormal, nPressed, nDisabled;
};
const PtzButtonBitmaps* FindPtzButtonBitmaps(UINT nID);
