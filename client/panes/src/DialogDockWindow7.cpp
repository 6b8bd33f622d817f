/*
 * Drives a camera's pan, tilt, zoom, presets and tours from a docked pane. UpdatePtzControls takes
 * the tile to show, keeps it in m_pMonitor and enables what its model offers. Button presses and
 * releases are caught in PreTranslateMessage, while presets, tours and the setup windows arrive as
 * commands in OnCommand. Movement and tour commands go to the tile selected in the main view at
 * that moment, whereas the setup windows work on m_pMonitor.
 */
#include <panes/DialogDockWindow7.h>
#include <panes/DialogPTZSettings.h>

#include <shell/FrameRecords.h>
#include <shell/MainFrame.h>

#include <videowall/TalvoraView.h>
#include <videowall/WndMonitor.h>
#include <videowall/WndMonitorManager.h>
#include <zyvdpm/ZyvDPM.h>

namespace {

// The tile the pane's buttons drive, with its grid: the main view's selected tile.
CWndMonitor* TargetTile(int* pGrid) {
    *pGrid = -1;
    auto* view = _pMainFrame ? dynamic_cast<CTalvoraView*>(_pMainFrame->m_pMainView) : nullptr;
    CWndMonitorManager* grid = view ? view->GetGrid() : nullptr;
    // The bounds keep the index inside the 64 tile slots. The slot itself may still be null, so
    // callers test the result; the grid stays -1 unless the index was valid.
    if (!grid || grid->m_nSelected < 0 || grid->m_nSelected >= 64) return nullptr;
    *pGrid = GRID_MAIN;
    return grid->m_pMonitors[grid->m_nSelected];
}

void Enable(CWnd* w, BOOL on = TRUE) {
    if (w && w->GetSafeHwnd()) w->EnableWindow(on);
}

// The models whose presets and tours the client may not set up: vendor 0,
// bit 10 set, bits 7 to 9 clear.
bool NoSetup(int model) { return ((model >> 15) & 0x1FF) == 0 && (model & 0x400) && !(model & 0x380); }

}  // namespace

BOOL CDialogDockWindow7::OnInitDialog() {
    CDialog::OnInitDialog();
    m_ptz.Bind(this);
    // Set after Bind, so a WM_SIZE during creation cannot lay out a row that is not bound.
    m_bInitialized = TRUE;
    m_ptz.Layout(1, 85, 17);
    return TRUE;
}

LRESULT CDialogDockWindow7::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (KeepSliderPosition(this, message, wParam, {IDC_PTZ_SPEED})) return 0;
    const LRESULT r = CDialog::WindowProc(message, wParam, lParam);
    if (message == WM_SIZE && m_bInitialized) m_ptz.Layout(1, 85, 17);
    return r;
}

// Without a model spec the new tile is still remembered, but the controls stay as they were. When
// PTZ is not allowed, the work ends after EnableOffered.
void CDialogDockWindow7::UpdatePtzControls(CWndMonitor* pMonitor, BOOL bPtzAllowed) {
    m_pMonitor = pMonitor;
    CZyvModelSpec* spec = FindTileModelSpec(pMonitor);
    if (!spec) return;
    const CZyvModelPTZSpec& ptz = spec->GetPTZSpec();
    m_ptz.EnableOffered(ptz, bPtzAllowed);
    if (!bPtzAllowed) return;
    const int model = pMonitor->m_info.DeviceInfo.ModelID;
    if (ptz.EnablePreset()) {
        // A negative maximum leaves the list unfilled and the combo untouched; the two buttons
        // below do not depend on it.
        if (ptz.GetMaxPreset() >= 0) {
            m_ptz.FillPresetNumbers(ptz.GetMaxPreset());
            Enable(&GetPresetCombo());
            if (ptz.EnablePresetSetup()) pMonitor->GetPTZPresetInfo(0);
        }
        Enable(GetDlgItem(IDC_PTZ_GO_PRESET));
        // NoSetup blocks model 0x400, for example, but not 0x480, where bit 7 is set.
        if (ptz.EnablePresetSetup() && !NoSetup(model)) Enable(GetDlgItem(IDC_PTZ_PRESET_SETUP));
    }
    // Taken from the tile, so the button shows the right state after a change of tile.
    m_bTourRunning = pMonitor->m_bPtzToggle;
    if (ptz.EnableTour()) {
        if (ptz.GetMaxTour() >= 0) {
            m_ptz.FillTourNumbers(ptz.GetMaxTour());
            Enable(GetDlgItem(IDC_PTZ_TOUR_START));
            // Must follow the enabling of the button: ShowTourState touches the tour combo only
            // when the button is enabled. The combo is then locked while a tour runs.
            ShowTourState();
            if (ptz.EnableTourSetup()) pMonitor->GetPTZTourInfo();
        }
        if (ptz.EnableTourSetup() && !NoSetup(model)) Enable(GetDlgItem(IDC_PTZ_TOUR_SETUP));
    } else {
        ShowTourState();
    }
}

void CDialogDockWindow7::ShowTourState() {
    CString text;
    text.LoadString(m_bTourRunning ? 771 : 770);
    if (CWnd* b = GetDlgItem(IDC_PTZ_TOUR_START)) b->SetWindowText(text);
    if (GetDlgItem(IDC_PTZ_TOUR_START) && GetDlgItem(IDC_PTZ_TOUR_START)->IsWindowEnabled())
        Enable(&GetTourCombo(), !m_bTourRunning);
}

void CDialogDockWindow7::GoToSelectedPreset() {
    const int number = m_ptz.PresetNumberAt(GetPresetCombo().GetCurSel());
    if (number < 1 || !_pMainFrame) return;
    _pMainFrame->GoToPreset(number, GetSpeedSlider().GetPos());
}

void CDialogDockWindow7::ToggleTour() {
    const int position = GetTourCombo().GetCurSel();
    // Starting needs an entry beyond the first; stopping works whatever is selected, even nothing
    // (-1).
    if (position <= 0 && !m_bTourRunning) return;
    int grid = -1;
    CWndMonitor* tile = TargetTile(&grid);
    if (!tile) return;
    // The flag is flipped before the command is built, so the new state picks the code: 26 when
    // the tour has just been turned on, 27 when turned off.
    tile->m_bPtzToggle = tile->m_bPtzToggle ? 0 : 1;
    m_bTourRunning = tile->m_bPtzToggle;
    // The tour's own number, from the shown camera's table, not its place in the list.
    tagPTZCommandParam param{0, m_bTourRunning ? 26 : 27, m_ptz.TourNumberAt(position), 0};
    ShowTourState();
    tile->SendMessage(WM_MONITORPTZ, reinterpret_cast<WPARAM>(&param), 0);
}

BOOL CDialogDockWindow7::OnCommand(WPARAM wParam, LPARAM lParam) {
    switch (const PtzRowCommand c = ClassifyPtzRowCommand(LOWORD(wParam), HIWORD(wParam))) {
    case PTZ_ROW_GO_PRESET: GoToSelectedPreset(); return TRUE;
    case PTZ_ROW_TOUR: ToggleTour(); return TRUE;
    case PTZ_ROW_PRESET_SETUP:
    case PTZ_ROW_TOUR_SETUP:
        RunPtzSettings(this, m_pMonitor, c == PTZ_ROW_PRESET_SETUP ? PTZ_SETTINGS_PRESETS : PTZ_SETTINGS_TOURS);
        // The camera's lists as the window left them.
        if (CZyvModelSpec* spec = FindTileModelSpec(m_pMonitor)) {
            // Both lists are asked for again, whichever of the two setup windows was opened.
            if (spec->GetPTZSpec().EnablePresetSetup()) m_pMonitor->GetPTZPresetInfo(0);
            if (spec->GetPTZSpec().EnableTourSetup()) m_pMonitor->GetPTZTourInfo();
        }
        return TRUE;
    case PTZ_ROW_NONE: break;
    }
    return CDialog::OnCommand(wParam, lParam);
}

// A button's WM_COMMAND comes only after a full click, but movement must start on the press and
// stop on the release, so the raw mouse messages are read here.
BOOL CDialogDockWindow7::PreTranslateMessage(MSG* pMsg) {
    if (!pMsg) return FALSE;
    m_ptz.RelayTips(pMsg);
    if (const UINT id = m_ptz.ButtonOf(pMsg->hwnd)) {
        const bool down = pMsg->message == WM_LBUTTONDOWN;
        // A button with a negative release code sends nothing when let go.
        const bool up = pMsg->message == WM_LBUTTONUP && PtzReleaseCode(id) >= 0;
        int grid = -1;
        CWndMonitor* tile = (down || up) ? TargetTile(&grid) : nullptr;
        if (tile && AfxGetMainWnd()) {
            tagMonitorCommandInfo rec{};
            rec.nType = MONITOR_CMD_PTZ;
            rec.nSelector = grid;
            rec.SetBlock(tile->m_info);
            // The slider's speed goes with the press only; a release carries -1.
            tagPTZCommandParam param{tile->m_info.nCameraNumber, down ? PtzPressCode(id) : PtzReleaseCode(id), 0,
                                     down ? GetSpeedSlider().GetPos() : -1};
            AfxGetMainWnd()->SendMessage(WM_PTZCOMMAND, reinterpret_cast<WPARAM>(&rec),
                                         reinterpret_cast<LPARAM>(&param));
        }
    }
    // The message still goes on, so the button draws itself pressed and reports its click.
    return CDialog::PreTranslateMessage(pMsg);
}
