/*
 * Runs the PTZ window of one video tile: it shows the camera's name, enables the controls that the
 * camera model and the user's rights permit, and turns presses into PTZ commands. SetTarget stores
 * which camera is addressed and UpdatePtzControls then fits the controls to the tile, so call them
 * in that order: the second reads what the first stored. Button presses are caught in
 * PreTranslateMessage and the preset and tour row in OnCommand; their commands go to the main
 * window through SendPtzCommand. The tour state is shared with the tile through m_bPtzToggle.
 */
#include <panes/DialogPTZControl.h>
#include <panes/DialogPTZSettings.h>

#include <shell/FrameRecords.h>
#include <shell/Helpers.h>
#include <shell/UserCache.h>

#include <videowall/WndMonitor.h>
#include <zyvcommon/Console.h>
#include <zyvdpm/ZyvDPM.h>

#include <cstring>
#include <string>

CDialogPTZControl::CDialogPTZControl(CWnd* pParent) : CDialog(IDD, pParent) {}

BOOL CDialogPTZControl::OnInitDialog() {
    CDialog::OnInitDialog();
    // WindowProc lays out on WM_SIZE once this flag is set. The resize below can therefore trigger
    // a layout, so m_ptz has to be bound before it.
    m_bInitialized = TRUE;
    m_ptz.Bind(this);
    // The client area the controls need (the preset and tour row, 80 pixels,
    // stays hidden).
    CRect outer, inner;
    GetWindowRect(&outer);
    GetClientRect(&inner);
    // Outer minus inner size is the frame, so the client area becomes 196 by 300. With a frame of
    // 16 by 39 the window is 212 by 339.
    SetWindowPos(nullptr, 0, 0, 196 + outer.Width() - inner.Width(), 380 - 80 + outer.Height() - inner.Height(),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    m_ptz.Layout(6, 90, 22);
    return TRUE;
}

LRESULT CDialogPTZControl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (KeepSliderPosition(this, message, wParam, {IDC_PTZ_SPEED})) return 0;
    const LRESULT r = CDialog::WindowProc(message, wParam, lParam);
    if (message == WM_SIZE && m_bInitialized) m_ptz.Layout(6, 90, 22);
    return r;
}

void CDialogPTZControl::SetTarget(const tagMonitorCommandInfo* pInfo, int nMonitorIndex) {
    // A null record leaves the previous target in force.
    if (!pInfo) return;
    m_MonitorInfo = pInfo->Block();
    m_nMonitorIndex = nMonitorIndex;
    m_nSelector = pInfo->nSelector;
}

namespace {

// A fixed text field of the block, which may lack its terminator.
CString Field(const char* text, size_t size) { return CString(std::string(text, strnlen(text, size)).c_str()); }

void Enable(CWnd* w, BOOL on = TRUE) {
    if (w && w->GetSafeHwnd()) w->EnableWindow(on);
}

}  // namespace

// Switches everything off first and then enables what applies, so each early return leaves the
// controls disabled.
void CDialogPTZControl::UpdatePtzControls(CWndMonitor* pMonitor) {
    m_strHeader.Format("%s.%s", (const char*)Field(m_MonitorInfo.DeviceInfo.Name, sizeof m_MonitorInfo.DeviceInfo.Name),
                       (const char*)Field(m_MonitorInfo.szCameraName, sizeof m_MonitorInfo.szCameraName));
    // Two empty names format to a lone dot, which is shown as a blank header.
    if (m_strHeader == ".") m_strHeader.Empty();
    if (CWnd* header = GetDlgItem(1586)) header->SetWindowText(m_strHeader);
    DisablePtzControls();
    m_pMonitor = pMonitor;
    // A retargeted window shows the new tile's tour, never the old one's.
    m_bTourRunning = pMonitor && pMonitor->m_bPtzToggle;
    ShowTourState();
    if (!pMonitor || pMonitor->m_nStatus != 17) return;

    // The PTZ right: the administrators' group, else the user's PTZ access
    // list for the tile's device and camera.
    BOOL allowed = _UserInfo.UserGroupID == 1;
    if (!allowed) {
        BOOL audioIn = FALSE, audioOut = FALSE, relay = FALSE, hardDrive = FALSE;
        GetUserChannelRights(m_MonitorInfo.nDeviceID, m_MonitorInfo.nCameraNumber, &allowed, &audioIn, &audioOut,
                             &relay, &hardDrive);
    }
    CZyvModelSpec* spec = FindTileModelSpec(pMonitor);
    if (!spec || !allowed) return;
    const CZyvModelPTZSpec& ptz = spec->GetPTZSpec();
    m_ptz.EnableOffered(ptz, allowed);

    // The preset and tour lists: "Нет" and the numbers the model offers; the
    // names follow when the camera's lists arrive.
    if (ptz.EnablePreset() && ptz.GetMaxPreset() >= 0) {
        CConsole::Trace("Preset Count = %d\n", ptz.GetMaxPreset());
        m_ptz.FillPresetNumbers(ptz.GetMaxPreset());
        Enable(&GetPresetCombo());
        if (ptz.EnablePresetSetup()) {
            Enable(GetDlgItem(IDC_PTZ_GO_PRESET));
            // The answer comes later through the tile. The numbers are already in the combo by
            // then, so it is usable before the names arrive.
            pMonitor->GetPTZPresetInfo(0);
        }
    }
    if (ptz.EnableTour() && ptz.GetMaxTour() >= 0) {
        m_ptz.FillTourNumbers(ptz.GetMaxTour());
        Enable(&GetTourCombo(), !m_bTourRunning);
        Enable(GetDlgItem(IDC_PTZ_TOUR_START));
        if (ptz.EnableTourSetup()) pMonitor->GetPTZTourInfo();
    }
}

void CDialogPTZControl::SendPtzCommand(int nCommand, int nArgument, int nSpeed) {
    if (m_nMonitorIndex < 0 || !AfxGetMainWnd()) return;
    tagMonitorCommandInfo rec{};
    rec.nType = MONITOR_CMD_PTZ;
    rec.nSelector = m_nSelector;
    rec.SetBlock(m_MonitorInfo);
    tagPTZCommandParam param{m_MonitorInfo.nCameraNumber, nCommand, nArgument, nSpeed};
    // SendMessage returns after the handler has run, so both records may live on this stack. A
    // posted message would carry dangling pointers.
    AfxGetMainWnd()->SendMessage(WM_PTZCOMMAND, reinterpret_cast<WPARAM>(&rec), reinterpret_cast<LPARAM>(&param));
}

void CDialogPTZControl::GoToSelectedPreset() {
    const int number = m_ptz.PresetNumberAt(GetPresetCombo().GetCurSel());
    if (number < 1) return;
    SendPtzCommand(21, number, GetSpeedSlider().GetPos());
}

void CDialogPTZControl::ShowTourState() {
    CString text;
    text.LoadString(m_bTourRunning ? 771 : 770);
    if (CWnd* b = GetDlgItem(IDC_PTZ_TOUR_START)) b->SetWindowText(text);
}

void CDialogPTZControl::ToggleTour() {
    // "Нет" starts nothing; a running tour can always be stopped.
    const int number = m_ptz.TourNumberAt(GetTourCombo().GetCurSel());
    if (number < 1 && !m_bTourRunning) return;
    m_bTourRunning = !m_bTourRunning;
    // The tile keeps the state too, so UpdatePtzControls can restore it when the window returns to
    // this tile.
    if (m_pMonitor) m_pMonitor->m_bPtzToggle = m_bTourRunning ? 1 : 0;
    ShowTourState();
    Enable(&GetTourCombo(), !m_bTourRunning);
    // The flag is already flipped here: a start sends 26 with the chosen number, the next press
    // sends 27. When stopping, the number may be below 1.
    SendPtzCommand(m_bTourRunning ? 26 : 27, number, 0);
}

BOOL CDialogPTZControl::OnCommand(WPARAM wParam, LPARAM lParam) {
    switch (const PtzRowCommand c = ClassifyPtzRowCommand(LOWORD(wParam), HIWORD(wParam))) {
    case PTZ_ROW_GO_PRESET: GoToSelectedPreset(); return TRUE;
    case PTZ_ROW_TOUR: ToggleTour(); return TRUE;
    case PTZ_ROW_PRESET_SETUP:
    case PTZ_ROW_TOUR_SETUP:
        RunPtzSettings(this, m_pMonitor, c == PTZ_ROW_PRESET_SETUP ? PTZ_SETTINGS_PRESETS : PTZ_SETTINGS_TOURS);
        return TRUE;
    case PTZ_ROW_NONE: break;
    }
    return CDialog::OnCommand(wParam, lParam);
}

BOOL CDialogPTZControl::PreTranslateMessage(MSG* pMsg) {
    if (!pMsg) return FALSE;
    MSG copy = *pMsg;
    // The key handler gets a copy addressed to the dialog, whichever child has the focus. The
    // original stays unchanged because the tips and ButtonOf need the real window.
    copy.hwnd = m_hWnd;
    if (HandlePtzKeyMessage(&copy)) return TRUE;
    m_ptz.RelayTips(pMsg);
    // Otherwise the dialog would turn these keys into its OK and Cancel commands.
    if (pMsg->message == WM_KEYDOWN && (pMsg->wParam == VK_RETURN || pMsg->wParam == VK_ESCAPE)) return TRUE;
    if (const UINT id = m_ptz.ButtonOf(pMsg->hwnd)) {
        // A button reports a click only on release, so press and release are read from the raw
        // mouse messages: one command goes out on press, another on release if the button has a
        // release code. The message still travels on, so the button works normally.
        if (pMsg->message == WM_LBUTTONDOWN) SendPtzCommand(PtzPressCode(id), 0, GetSpeedSlider().GetPos());
        else if (pMsg->message == WM_LBUTTONUP && PtzReleaseCode(id) >= 0) SendPtzCommand(PtzReleaseCode(id), 0, -1);
    }
    return CDialog::PreTranslateMessage(pMsg);
}
