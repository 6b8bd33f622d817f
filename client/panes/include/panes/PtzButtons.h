// The PTZ buttons, speed slider and preset list that the PTZ pane and the
// PTZ control window share: the same control ids, pictures and ranges.
#pragma once

#include <mfc/afxwin.h>
#include <mfc/bitmapbutton.h>
#include <mfc/tooltipctrl.h>
#include <uictrls/uictrls.h>

#include <vector>

class CZyvModelPTZSpec;
class CZyvModelSpec;
class CWndMonitor;

// The model description of the camera a tile shows: behind the maker's NVR
// the channel's assigned camera, otherwise the session's model at the tile's
// channel. Null without a valid session, plug-in, model or channel.
CZyvModelSpec* FindTileModelSpec(CWndMonitor* pMonitor);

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

// The caption labels: pictures of their texts, one picture for every state
// (the speed caption 1337 of the pane and the window, the preset caption
// 1196, and the preset page's speed caption 1521).
struct PtzCaption {
    UINT nID, nBitmap;
};
constexpr PtzCaption kPtzCaptions[3] = {{1337, 1088}, {1196, 437}, {1521, 1088}};

// A slider's change notifications (moving, moved) told by a slider of one
// of the ids: the slider is set to its own position again, nothing else.
// TRUE when the message was one of them.
BOOL KeepSliderPosition(CWnd* pDialog, UINT message, WPARAM wParam, std::initializer_list<UINT> sliderIDs);

struct CPtzButtons {
    CBitmapButton m_btnPtz[15];
    CBitmapButton m_captions[3];
    CBitmapSlider m_sliderSpeed;
    CComboBox m_comboPreset;
    CComboBox m_comboTour;
    // The tips of the buttons, the labels and the row (strings 108-122,
    // 561, 562, 765-769), and the controls the dialog relays mouse moves of.
    CToolTipCtrl m_tip;
    std::vector<CWnd*> m_tipped;
    // Mouse moves over the tipped controls go to the tips.
    void RelayTips(MSG* pMsg);
    // The controls placed in client pixels, the header stretched to the
    // right edge and the separator across: x0 is the column of the labels,
    // x1 that of the buttons, y0 the top of the header row (the window lays
    // out at 6, 90, 22; the pane at 1, 85, 17).
    void Layout(int x0, int x1, int y0);

    // Binds the controls of the dialog, gives each button and caption its
    // pictures (normal, pressed, none, disabled), the slider its pictures,
    // margins and range 0 to 6 at position 6, and the preset list its first
    // entry; the preset and tour row is hidden.
    void Bind(CWnd* pDialog);
    // Disables the fifteen buttons, the slider, both lists (each set to its
    // first entry) and the row's buttons 1504, 1505, 1334 and 1506.
    void DisableAll();
    // A list emptied and given "Нет" (string 525) and then the texts, its
    // first entry selected.
    static void FillList(CComboBox& list, const std::vector<CString>& texts);
    // The texts "1" to "n".
    static std::vector<CString> NumberTexts(int n);
    // The button with the control id, null for another id or before Bind.
    CBitmapButton* GetButton(UINT nID);
    // The command button whose window is hWnd, 0 for any other window.
    UINT ButtonOf(HWND hWnd) const;
    // Enables what OfferedPtzControls gives for the model; enables only.
    // TRUE when any command button was enabled.
    BOOL EnableOffered(const CZyvModelPTZSpec& spec, BOOL bAllowed);

    // The preset list "Нет" and 1 to n, the preset table the same numbers.
    void FillPresetNumbers(int nMaxPreset);
    // The preset list "Нет" and the names, the table the presets' numbers at
    // their list positions (the first 128); the other entries 0.
    void FillPresets(const std::vector<CString>& names, const std::vector<int>& numbers);
    // The preset number at a list position; 0 for "Нет", a position out of
    // range or one no list has filled.
    int PresetNumberAt(int nPosition) const;
    // The same for the tour list and its table: "Нет" and 1 to n, or the
    // camera's tour names with their numbers.
    void FillTourNumbers(int nMaxTour);
    void FillTours(const std::vector<CString>& names, const std::vector<int>& numbers);
    int TourNumberAt(int nPosition) const;

    BOOL m_bBound = FALSE;
    CWnd* m_pDialog = nullptr;
    // The preset number of each position of the preset list: entry 0 stands
    // for "Нет" and holds 0, entries 1 to 128 the numbers of the shown
    // camera's presets.
    int m_nPresetNumbers[129] = {};
    int m_nTourNumbers[129] = {};
};

// What a model offers of the fifteen command buttons (in the order of
// kPtzButtonIDs) and the speed slider, to a user who may steer the camera;
// nothing without the right. Each direction button follows its own
// direction's capability.
struct PtzOffer {
    bool button[15] = {};
    bool slider = false;
};
PtzOffer OfferedPtzControls(const CZyvModelPTZSpec& spec, bool allowed);

// What a command of the preset and tour row asks for.
enum PtzRowCommand { PTZ_ROW_NONE, PTZ_ROW_GO_PRESET, PTZ_ROW_TOUR, PTZ_ROW_PRESET_SETUP, PTZ_ROW_TOUR_SETUP };
// The row's command of a WM_COMMAND (control id and notification code): a
// click on go to preset or a new preset choice, a click on start/stop, on
// either "Задать"; PTZ_ROW_NONE for anything else.
PtzRowCommand ClassifyPtzRowCommand(UINT nID, UINT nCode);

// The command code a button sends on press, -1 for a control that is not a
// command button; on release (0 directions, 9 zoom, 10 focus, 18 iris), -1
// for home and any other control.
int PtzPressCode(UINT nID);
int PtzReleaseCode(UINT nID);

// The buttons' pictures: normal, pressed and disabled bitmap ids.
struct PtzButtonBitmaps {
    UINT nID, nNormal, nPressed, nDisabled;
};
const PtzButtonBitmaps* FindPtzButtonBitmaps(UINT nID);
