/*
 * Runs the strip of buttons under a video wall and turns clicks into actions on the wall's
 * selected tile. OnInitDialog binds the controls from the tables at the top, hides those not in
 * use and leaves the per-camera ones disabled. OnCommand finds the tile through SelectedTile, then
 * calls it directly, sends the main window a command record or asks the main frame to open another
 * window. The same class serves the main view and the second screen, and Selector tells which wall
 * it belongs to.
 */
#include <panes/DialogMonitorControlPanel.h>

#include <alarmconsole/DialogAlarmControl.h>
#include <panes/DialogRelayControl.h>
#include <shell/FrameRecords.h>
#include <shell/Helpers.h>
#include <shell/MainFrame.h>
#include <shell/UserCache.h>

#include <videowall/MonitorWall.h>
#include <videowall/WndMonitor.h>
#include <videowall/WndMonitorManager.h>
#include <win/utf8text.h>
#include <zyvcommon/Console.h>

#include <mfc/menu.h>
#include <panes/PtzButtons.h>

#include <cstring>

namespace {

CString Str(UINT id) {
    // An id without a string leaves the result empty.
    CString s;
    s.LoadString(id);
    return s;
}

struct PanelButton {
    // Picture ids in the order normal, pressed, disabled; LoadBitmaps takes 0 for the focused look
    // between the last two.
    UINT id, up, down, disabled;
};
// The picture buttons of the panel, shown ones first.
const PanelButton kButtons[] = {
    {IDC_PANEL_FULLSCREEN, 349, 351, 350}, {IDC_PANEL_PATTERNS, 394, 396, 395}, {IDC_PANEL_ORIGINAL, 948, 949, 950},
    {IDC_PANEL_SNAPSHOT, 397, 399, 398},   {IDC_PANEL_PRINT, 391, 393, 392},    {IDC_PANEL_AUDIO_ON, 403, 405, 404},
    {IDC_PANEL_AUDIO_OFF, 400, 402, 401},  {IDC_PANEL_MIC_ON, 364, 366, 365},   {IDC_PANEL_MIC_OFF, 361, 363, 362},
    {IDC_PANEL_RELAY, 569, 571, 570},      {IDC_PANEL_INVERT, 340, 342, 341},   {IDC_PANEL_INSTANT, 312, 314, 313},
    {IDC_PANEL_RECORD, 406, 408, 407},     {IDC_PANEL_ZOOM, 572, 563, 573},     {IDC_PANEL_STOP_RECORD, 409, 411, 410},
    {IDC_PANEL_ALARM, 699, 697, 698},      {IDC_PANEL_EMAIL, 574, 565, 564},    {IDC_PANEL_FTP, 566, 568, 567},
    {IDC_PANEL_DISCONNECT, 337, 339, 338}, {IDC_PANEL_ACK, 317, 299, 298},
};
// Shown while the view is not in full screen (Zoom is always shown).
const UINT kShown[] = {IDC_PANEL_FULLSCREEN, IDC_PANEL_PATTERNS, IDC_PANEL_ORIGINAL,  IDC_PANEL_SNAPSHOT,
                       IDC_PANEL_PRINT,      IDC_PANEL_AUDIO_ON, IDC_PANEL_AUDIO_OFF, IDC_PANEL_MIC_ON,
                       IDC_PANEL_MIC_OFF,    IDC_PANEL_RELAY,    IDC_PANEL_INVERT,    IDC_PANEL_INSTANT,
                       IDC_PANEL_RECORD};
// Hidden at start and again by ShowPanelControls, after the shown ones, so an id placed in both
// lists would end up hidden.
const UINT kAlwaysHidden[] = {1209,
                              1214, 1215, 1216, 1217, 1218, 1219, 1220, 1221, 1222,
                              1229, 1230, 1231, 1232, 1233, 1234,
                              IDC_PANEL_AUX_ON,
                              IDC_PANEL_AUX_OFF,
                              IDC_PANEL_PRESETS,
                              1225,
                              1226,
                              1125, 1132, 1133, 1134, 1135, 1136, 1137, 1138,
                              IDC_PANEL_PTZ_SPEED,
                              IDC_PANEL_SPEAKER_VOLUME,
                              IDC_PANEL_MIC_VOLUME,
                              IDC_PANEL_PRESET_TIP,
                              IDC_PANEL_PATTERN_TIP,
                              IDC_PANEL_AUX_TIP,
                              IDC_PANEL_STOP_RECORD,
                              IDC_PANEL_ALARM,
                              IDC_PANEL_EMAIL,
                              IDC_PANEL_FTP,
                              IDC_PANEL_PANORAMA,
                              IDC_PANEL_DISCONNECT,
                              IDC_PANEL_OSD,
                              IDC_PANEL_DEINTERLACE,
                              IDC_PANEL_CAMERA_SETUP,
                              IDC_PANEL_ACK};
// Disabled on every selection change.
const UINT kPerCamera[] = {IDC_PANEL_INVERT,   IDC_PANEL_DISCONNECT,  IDC_PANEL_SNAPSHOT,     IDC_PANEL_PRINT,
                           IDC_PANEL_RECORD,   IDC_PANEL_ACK,         IDC_PANEL_ALARM,        IDC_PANEL_INSTANT,
                           IDC_PANEL_AUDIO_ON, IDC_PANEL_AUDIO_OFF,   IDC_PANEL_MIC_ON,       IDC_PANEL_MIC_OFF,
                           IDC_PANEL_EMAIL,    IDC_PANEL_FTP,         IDC_PANEL_RELAY,        IDC_PANEL_ZOOM,
                           IDC_PANEL_OSD,      IDC_PANEL_DEINTERLACE, IDC_PANEL_CAMERA_SETUP, IDC_PANEL_PANORAMA};
// The sliders: the vertical PTZ speed (0 to 6 at 3) and the speaker and mic
// volumes (0 to 10 at 0), each with its channel, thumb and margins.
struct PanelSlider {
    UINT id;
    BOOL vertical;
    // The range runs from 0 to max, and pos is the starting position.
    int max, pos;
    UINT channel, channelActive, thumb, thumbActive;
    int left, top, right, bottom;
};
const PanelSlider kSliders[3] = {
    {IDC_PANEL_PTZ_SPEED, TRUE, 6, 3, 429, 428, 431, 430, 6, 14, 7, 6},
    {IDC_PANEL_SPEAKER_VOLUME, FALSE, 10, 0, 425, 424, 427, 426, 5, 7, 15, 7},
    {IDC_PANEL_MIC_VOLUME, FALSE, 10, 0, 425, 424, 427, 426, 5, 7, 15, 7},
};
// The tool-tip holders and their pictures.
const std::pair<UINT, UINT> kTipHolders[3] = {
    {IDC_PANEL_PRESET_TIP, 437}, {IDC_PANEL_PATTERN_TIP, 436}, {IDC_PANEL_AUX_TIP, 435}};
// The tips of the panel's controls (string ids).
const std::pair<UINT, UINT> kTips[] = {
    {IDC_PANEL_FULLSCREEN, 103},  {IDC_PANEL_PATTERNS, 107},      {IDC_PANEL_ORIGINAL, 626},
    {IDC_PANEL_SNAPSHOT, 130},    {IDC_PANEL_PRINT, 131},         {IDC_PANEL_AUDIO_ON, 134},
    {IDC_PANEL_AUDIO_OFF, 135},   {IDC_PANEL_MIC_ON, 136},        {IDC_PANEL_MIC_OFF, 137},
    {IDC_PANEL_RELAY, 141},       {IDC_PANEL_INVERT, 106},        {IDC_PANEL_INSTANT, 133},
    {IDC_PANEL_RECORD, 126},      {IDC_PANEL_ZOOM, 138},          {IDC_PANEL_STOP_RECORD, 127},
    {IDC_PANEL_ALARM, 142},       {IDC_PANEL_EMAIL, 139},         {IDC_PANEL_FTP, 140},
    {IDC_PANEL_PANORAMA, 806},    {IDC_PANEL_DISCONNECT, 125},    {IDC_PANEL_ACK, 132},
    {IDC_PANEL_OSD, 585},         {IDC_PANEL_DEINTERLACE, 586},   {IDC_PANEL_CAMERA_SETUP, 587},
    {IDC_PANEL_PTZ_SPEED, 562},   {IDC_PANEL_PRESET_TIP, 561},    {IDC_PANEL_PATTERN_TIP, 581},
    {IDC_PANEL_AUX_TIP, 582},     {1214, 108},                    {1215, 109},
    {1216, 110},                  {1217, 111},                    {1218, 112},
    {1219, 113},                  {1220, 114},                    {1221, 115},
    {1222, 116},                  {1229, 117},                    {1230, 118},
    {1231, 119},                  {1232, 120},                    {1233, 121},
    {1234, 122},                  {IDC_PANEL_AUX_ON, 123},        {IDC_PANEL_AUX_OFF, 124},
};
// The hidden auxiliary outputs' pictures (the PTZ group's are the pane's).
const PanelButton kAuxButtons[2] = {{IDC_PANEL_AUX_ON, 370, 372, 371}, {IDC_PANEL_AUX_OFF, 367, 369, 368}};
// The labels and the string of each one's first text; the division and
// the counts start at 4, 0 and 0.
const std::pair<UINT, UINT> kLabels[8] = {{1125, 450}, {1132, 451}, {1133, 452}, {1134, 453},
                                          {1135, 454}, {1136, 0},   {1137, 0},   {1138, 0}};
// These ids must also stand in kLabels, because SetLabel looks them up there and ignores an
// unknown one.
constexpr UINT kViewSourceLabel = 1125, kDivisionLabel = 1136, kTileCountLabel = 1137, kEventCountLabel = 1138;
// The x offsets of the shown buttons, each 31 x 30 at y 5.
const std::pair<UINT, int> kLayout[] = {
    {IDC_PANEL_FULLSCREEN, 5}, {IDC_PANEL_PATTERNS, 37},     {IDC_PANEL_ORIGINAL, 69},   {IDC_PANEL_SNAPSHOT, 107},
    {IDC_PANEL_PRINT, 139},    {IDC_PANEL_AUDIO_ON, 177},    {IDC_PANEL_AUDIO_OFF, 209}, {IDC_PANEL_MIC_ON, 241},
    {IDC_PANEL_MIC_OFF, 273},  {IDC_PANEL_RELAY, 311},       {IDC_PANEL_INVERT, 343},    {IDC_PANEL_INSTANT, 375},
    {IDC_PANEL_RECORD, 407},   {IDC_PANEL_STOP_RECORD, 407}, {IDC_PANEL_ZOOM, 445},
};

}  // namespace

// Builds the record that asks the instant player to show a live tile's camera. It joins the tile's
// connection block, the stored device record and the camera's own id and name; a null camera name
// becomes an empty one.
tagInstantPlayerRequest MakeLiveInstantPlayerRequest(const tagMonitorConnectionInfo& block, int userID,
                                                     const tagDeviceInfo& device, int cameraID,
                                                     const char* cameraName) {
    tagInstantPlayerRequest r;
    // Clears the fields not set below as well as the padding, so no stray stack bytes travel with
    // the record. This needs a plain record type without constructors of its own.
    std::memset(&r, 0, sizeof r);
    r.Source = 1;
    r.DeviceID = block.nDeviceID;
    // Copies as many bytes as the target holds, so the source field must be at least that long.
    // The zero in the last byte ends a name that fills the whole field.
    std::memcpy(r.DeviceName, block.DeviceInfo.Name, sizeof r.DeviceName);
    r.DeviceName[sizeof r.DeviceName - 1] = 0;
    r.CameraNumber = block.nCameraNumber;
    std::memcpy(r.CameraName, block.szCameraName, sizeof r.CameraName);
    r.CameraName[sizeof r.CameraName - 1] = 0;
    r.UserID = userID;
    r.DeviceID2 = device.DeviceID;
    r.DeviceInfo = device;
    // The id is kept in DeviceID2 above and cleared only in the embedded copy; the caller's device
    // stays as it was.
    r.DeviceInfo.DeviceID = 0;
    r.CameraID = cameraID;
    r.CameraNumber2 = block.nCameraNumber;
    zyv::Utf8CopyToField(r.CameraName2, cameraName ? cameraName : "");
    return r;
}

// Each control is looked up before it is bound, so a dialog template may leave some out. Binding
// comes first, then texts and tips, then hiding and placing; DisablePanelControls runs last
// because it needs the bound sliders.
BOOL CDialogMonitorControlPanel::OnInitDialog() {
    CDialog::OnInitDialog();
    for (size_t i = 0; i < std::size(kButtons); ++i) {
        auto b = std::make_unique<CBitmapButton>();
        // For a missing control the new button object is dropped and its slot stays null, which is
        // why GetPanelButton can return null.
        if (!GetDlgItem(kButtons[i].id)) continue;
        b->SubclassDlgItem(kButtons[i].id, this);
        b->LoadBitmaps(kButtons[i].up, kButtons[i].down, 0, kButtons[i].disabled);
        // The slot number must equal the button's place in kButtons, as GetPanelButton relies on
        // it. The array keeps the object alive while it is attached to the control.
        m_buttons[i] = std::move(b);
    }
    for (size_t i = 0; i < std::size(kSliders); ++i) {
        const PanelSlider& k = kSliders[i];
        if (!GetDlgItem(k.id)) continue;
        CBitmapSlider& s = m_sliders[i];
        s.SubclassDlgItem(k.id, this);
        s.SetVertical(k.vertical);
        s.SetBitmapChannel(k.channel, k.channelActive);
        s.SetBitmapThumb(k.thumb, k.thumbActive, TRUE);
        s.SetMargin(k.left, k.top, k.right, k.bottom);
        // The range comes before the position, because a trackbar keeps its position within its
        // range.
        s.SetRange(0, k.max);
        s.SetPos(k.pos);
    }
    for (size_t i = 0; i < std::size(kPtzButtonIDs); ++i)
        if (const PtzButtonBitmaps* b = FindPtzButtonBitmaps(kPtzButtonIDs[i]); b && GetDlgItem(b->nID)) {
            m_ptzButtons[i].SubclassDlgItem(b->nID, this);
            m_ptzButtons[i].LoadBitmaps(b->nNormal, b->nPressed, 0, b->nDisabled);
        }
    for (size_t i = 0; i < std::size(kAuxButtons); ++i)
        if (GetDlgItem(kAuxButtons[i].id)) {
            m_auxButtons[i].SubclassDlgItem(kAuxButtons[i].id, this);
            m_auxButtons[i].LoadBitmaps(kAuxButtons[i].up, kAuxButtons[i].down, 0, kAuxButtons[i].disabled);
        }
    // The preset list: "None" and 1 to 8; the three lists at their first entry.
    if (auto* presets = static_cast<CComboBox*>(GetDlgItem(IDC_PANEL_PRESETS))) {
        presets->AddString("None");
        // Number n lands at position n behind "None", so a list position can serve as the preset
        // number.
        for (int n = 1; n <= 8; ++n) {
            CString t;
            t.Format("%d", n);
            presets->AddString(t);
        }
    }
    // Setting the selection by message raises no CBN_SELCHANGE, so no preset command goes out
    // here.
    for (UINT id : {UINT(IDC_PANEL_PRESETS), 1225u, 1226u})
        if (CWnd* w = GetDlgItem(id)) w->SendMessage(CB_SETCURSEL, 0, 0);
    for (size_t i = 0; i < std::size(kLabels); ++i) {
        if (!GetDlgItem(kLabels[i].first)) continue;
        m_labels[i].SubclassDlgItem(kLabels[i].first, this);
        SetUpCaptionLine(m_labels[i]);
    }
    // Only the first five labels have a string id; the last three hold 0 and get their text
    // directly below. This must follow the subclassing, since SetLabel skips a label without a
    // window.
    for (size_t i = 0; i < 5; ++i) SetLabel(kLabels[i].first, Str(kLabels[i].second));
    SetLabel(kDivisionLabel, "4");
    SetLabel(kTileCountLabel, "0");
    SetLabel(kEventCountLabel, "0");
    for (size_t i = 0; i < std::size(kTipHolders); ++i)
        if (GetDlgItem(kTipHolders[i].first)) {
            m_tipHolders[i].SubclassDlgItem(kTipHolders[i].first, this);
            const UINT b = kTipHolders[i].second;
            // One picture for all looks, so the holder does not change when pressed or disabled.
            m_tipHolders[i].LoadBitmaps(b, b, 0, b);
        }
    // If the tip window cannot be made, m_tipped stays empty and PreTranslateMessage relays
    // nothing.
    if (m_tip.Create(this)) {
        for (auto [id, text] : kTips)
            if (CWnd* w = GetDlgItem(id)) {
                m_tip.AddTool(w, text);
                // Kept in step with the tools added to the tip, because the mouse relay works from
                // this list.
                m_tipped.push_back(w);
            }
        m_tip.Activate(TRUE);
    }
    for (UINT id : kAlwaysHidden)
        if (CWnd* w = GetDlgItem(id)) w->ShowWindow(SW_HIDE);
    if (CWnd* w = GetDlgItem(IDC_PANEL_PANORAMA)) w->EnableWindow(FALSE);
    // Neighbours within a group are 32 apart, one pixel more than their width: 5 + 31 = 36, and
    // the next starts at 37. Record and stop share x 407, where only record is visible.
    for (auto [id, x] : kLayout)
        if (CWnd* w = GetDlgItem(id)) w->MoveWindow(x, 5, 31, 30);
    m_bInitialized = TRUE;
    DisablePanelControls();
    return TRUE;
}

// Returns 0 for a control without a tip.
UINT CDialogMonitorControlPanel::ToolTipStringOf(UINT nID) {
    for (auto [id, text] : kTips)
        if (id == nID) return text;
    return 0;
}

// Null for an unknown id and also for a button whose control the dialog does not have; callers
// must test it.
CBitmapButton* CDialogMonitorControlPanel::GetPanelButton(UINT nID) {
    for (size_t i = 0; i < std::size(kButtons); ++i)
        if (kButtons[i].id == nID) return m_buttons[i].get();
    return nullptr;
}

// Only disables, and puts both volumes back to 0. Enabling what the newly selected camera supports
// has to come afterwards, or it would be undone here.
void CDialogMonitorControlPanel::DisablePanelControls() {
    for (UINT id : kPerCamera)
        if (CWnd* w = GetDlgItem(id)) w->EnableWindow(FALSE);
    for (UINT id : {IDC_PANEL_SPEAKER_VOLUME, IDC_PANEL_MIC_VOLUME})
        if (CBitmapSlider* s = GetPanelSlider(id)) {
            s->SetPos(0);
            s->EnableWindow(FALSE);
        }
}

// Gives a label only once it is subclassed, so SetLabel can be called early without effect.
CStaticFader* CDialogMonitorControlPanel::GetLabel(UINT nID) {
    for (size_t i = 0; i < std::size(kLabels); ++i)
        if (kLabels[i].first == nID && m_labels[i].GetSafeHwnd()) return &m_labels[i];
    return nullptr;
}

void CDialogMonitorControlPanel::SetLabel(UINT nID, const CString& text) {
    if (CStaticFader* l = GetLabel(nID)) ShowCaptionText(*l, text);
}

// Modes 0 and 1 share one text, and a mode outside 0 to 3 leaves the label as it is.
void CDialogMonitorControlPanel::ShowViewSourceLabel(int nMode) {
    switch (nMode) {
    case 0:
    case 1: SetLabel(kViewSourceLabel, Str(454)); break;
    case 2: SetLabel(kViewSourceLabel, Str(456)); break;
    case 3: SetLabel(kViewSourceLabel, Str(455)); break;
    default: break;
    }
}

void CDialogMonitorControlPanel::ShowTileCounts(int nTiles, int nEventTiles) {
    CString t;
    t.Format("%d", nTiles);
    SetLabel(kTileCountLabel, t);
    t.Format("%d", nEventTiles);
    SetLabel(kEventCountLabel, t);
}

void CDialogMonitorControlPanel::ApplyColourOptions() {
    for (CStaticFader& l : m_labels)
        if (l.GetSafeHwnd()) RecolourCaptionLine(l);
    if (GetSafeHwnd()) {
        Invalidate();
        UpdateWindow();
    }
}

// Null until the slider is bound, like GetLabel, so callers test the result.
CBitmapSlider* CDialogMonitorControlPanel::GetPanelSlider(UINT nID) {
    for (size_t i = 0; i < std::size(kSliders); ++i)
        if (kSliders[i].id == nID && m_sliders[i].GetSafeHwnd()) return &m_sliders[i];
    return nullptr;
}

CBitmapButton* CDialogMonitorControlPanel::GetTipHolder(UINT nID) {
    for (size_t i = 0; i < std::size(kTipHolders); ++i)
        if (kTipHolders[i].first == nID && m_tipHolders[i].GetSafeHwnd()) return &m_tipHolders[i];
    return nullptr;
}

// The slider check comes first and may end the message. The two panel messages carry plain numbers
// in wParam and lParam, which lets a wall update the labels by sending a message, without calling
// this class.
LRESULT CDialogMonitorControlPanel::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (KeepSliderPosition(this, message, wParam,
                           {IDC_PANEL_PTZ_SPEED, IDC_PANEL_SPEAKER_VOLUME, IDC_PANEL_MIC_VOLUME}))
        return 0;
    if (message == WM_PANELVIEWMODE) {
        ShowViewSourceLabel(static_cast<int>(wParam));
        return 0;
    }
    if (message == WM_PANELTILECOUNTS) {
        ShowTileCounts(static_cast<int>(wParam), static_cast<int>(lParam));
        return 0;
    }
    if (message == WM_COMMAND && LOWORD(wParam) == IDC_PANEL_PRESETS && HIWORD(wParam) == CBN_SELCHANGE) {
        // The hidden preset list: its position at the hidden slider's speed.
        const int position = static_cast<int>(GetDlgItem(IDC_PANEL_PRESETS)->SendMessage(CB_GETCURSEL));
        CBitmapSlider* speed = GetPanelSlider(IDC_PANEL_PTZ_SPEED);
        // The list position is the preset number, so "None" sends 0. Without the slider the speed
        // is 0.
        GoToPreset(position, speed ? speed->GetPos() : 0);
        return 0;
    }
    if (message == WM_DESTROY) {
        // Emptied before the child windows go, so a late mouse message cannot be relayed to a
        // destroyed control. The message then continues to the base class.
        m_tipped.clear();
        if (m_tip.GetSafeHwnd()) m_tip.DestroyWindow();
    }
    return CDialog::WindowProc(message, wParam, lParam);
}

// Leaving full screen shows the kShown buttons and entering it hides them. The second loop runs
// after the first so that unused controls stay hidden either way, and zoom remains visible in both
// states.
void CDialogMonitorControlPanel::ShowPanelControls(BOOL bShow) {
    for (UINT id : kShown)
        if (CWnd* w = GetDlgItem(id)) w->ShowWindow(bShow ? SW_SHOW : SW_HIDE);
    for (UINT id : kAlwaysHidden)
        if (CWnd* w = GetDlgItem(id)) w->ShowWindow(SW_HIDE);
    for (UINT id : {IDC_PANEL_EMAIL, IDC_PANEL_FTP})
        if (CWnd* w = GetDlgItem(id)) w->EnableWindow(FALSE);
    if (CWnd* w = GetDlgItem(IDC_PANEL_ZOOM)) w->ShowWindow(SW_SHOW);
}

// Writes the index only when the selection lies in 0 to 63, so callers start theirs at -1. The
// tile can still be null when the index has been written.
CWndMonitor* CDialogMonitorControlPanel::SelectedTile(int* pIndex) const {
    CWndMonitorManager* grid = m_pView ? m_pView->GetGrid() : nullptr;
    if (!grid || grid->m_nSelected < 0 || grid->m_nSelected >= 64) return nullptr;
    if (pIndex) *pIndex = grid->m_nSelected;
    return grid->m_pMonitors[grid->m_nSelected];
}

// The record holds the tile's connection block and the wall's selector, so the receiver need not
// look up the selection. It lives on the stack, which is enough because SendMessage returns only
// after the message is handled.
void CDialogMonitorControlPanel::SendTileCommand(UINT message, int kind) {
    CWndMonitor* tile = SelectedTile();
    if (!tile || !AfxGetMainWnd()) return;
    tagMonitorCommandInfo rec{};
    rec.nType = kind;
    rec.nSelector = Selector();
    rec.SetBlock(tile->m_info);
    AfxGetMainWnd()->SendMessage(message, reinterpret_cast<WPARAM>(&rec), 0);
}

// Without a view the panel counts as the main view's. A result other than GRID_MAIN therefore
// proves that m_pView is set, and OnFullScreen relies on this when it uses the pointer untested.
int CDialogMonitorControlPanel::Selector() const { return m_pView ? m_pView->GetSelector() : GRID_MAIN; }

void CDialogMonitorControlPanel::OnFullScreen() {
    if (Selector() != GRID_MAIN) {
        // The second screen toggles its own window's full screen.
        if (CWnd* w = m_pView->GetWallWindow()) w->SendMessage(WM_COMMAND, IDC_PANEL_FULLSCREEN, 0);
        return;
    }
    m_bFullScreen = !m_bFullScreen;
    // The view gets the new state before the frame is told to switch, so code run by that switch
    // finds both flags in agreement.
    if (m_pView) m_pView->m_bFullScreen = m_bFullScreen;
    if (_pMainFrame) _pMainFrame->SetFullScreen(m_bFullScreen);
}

void CDialogMonitorControlPanel::OnScreenDivision(int nDivision) {
    // Stored even when there is no grid, since the patterns menu takes its check mark from this
    // value.
    m_nDivision = nDivision;
    CString t;
    t.Format("%d", nDivision);
    SetLabel(kDivisionLabel, t);
    if (!m_pView || !m_pView->GetGrid()) return;
    m_pView->GetGrid()->SetDivision(nDivision);
    m_pView->UpdateTreeMarks(nDivision);
}

// Opens the division menu below its button with the current division checked. The choice comes
// back to this window as ID_DIVISION_FIRST plus its place in kPanelDivisions, and OnCommand turns
// it into a division.
void CDialogMonitorControlPanel::OnScreenPatterns() {
    CMenu menu;
    if (!menu.LoadMenu(IDR_SCREEN_PATTERNS)) return;
    CMenu* popup = menu.GetSubMenu(0);
    if (!popup) return;
    for (int i = 0; i < 10; ++i)
        popup->CheckMenuItem(ID_DIVISION_FIRST + UINT(i),
                             MF_BYCOMMAND | (kPanelDivisions[i] == m_nDivision ? MF_CHECKED : MF_UNCHECKED));
    CRect r;
    GetDlgItem(IDC_PANEL_PATTERNS)->GetWindowRect(&r);
    popup->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, r.left, r.bottom, this);
}

void CDialogMonitorControlPanel::OnOriginalView() {
    CWndMonitorManager* grid = m_pView ? m_pView->GetGrid() : nullptr;
    if (!grid) return;
    int tile = -1;
    // Acts only when a single tile fills the grid: the maximized one, or tile 0 at division 1.
    // With four tiles showing, the index stays -1 and nothing happens.
    if (grid->m_bSingleMode && grid->m_nMaximized >= 0) tile = grid->m_nMaximized;
    else if (grid->m_nDivision == 1) tile = 0;
    if (tile >= 0 && grid->m_pMonitors[tile]) grid->m_pMonitors[tile]->ToggleOriginalView(true);
}

void CDialogMonitorControlPanel::OnSnapshot() {
    CWndMonitor* tile = SelectedTile();
    if (!tile) return;
    tile->OnCopyScreen();
    CWnd* b = GetDlgItem(IDC_PANEL_SNAPSHOT);
    // Disabled for the length of the wait, so a second click cannot start another snapshot
    // meanwhile.
    if (b) b->EnableWindow(FALSE);
    WaitPumpingMessages(1000);
    // The handle is tested again because the button's window may be gone after the wait.
    if (b && b->GetSafeHwnd()) b->EnableWindow(TRUE);
}

// Also called by the second screen's window for its own wall. Nothing is sent unless a tile is
// selected.
void CDialogMonitorControlPanel::GoToPreset(int nPreset, int nSpeed) {
    CWndMonitor* tile = SelectedTile();
    if (!tile || !AfxGetMainWnd()) return;
    tagMonitorCommandInfo rec{};
    rec.nType = MONITOR_CMD_PTZ;
    rec.nSelector = Selector();
    rec.SetBlock(tile->m_info);
    // The order is camera number, command code, preset and speed; 21 is the code used here to go
    // to a preset.
    tagPTZCommandParam param{tile->m_info.nCameraNumber, 21, nPreset, nSpeed};
    AfxGetMainWnd()->SendMessage(WM_PTZCOMMAND, reinterpret_cast<WPARAM>(&rec), reinterpret_cast<LPARAM>(&param));
}

void CDialogMonitorControlPanel::OnRelay() {
    int index = -1;
    CWndMonitor* tile = SelectedTile(&index);
    CDialogRelayControl* relay = _pMainFrame ? _pMainFrame->GetRelayControl() : nullptr;
    if (!tile || !relay || !relay->GetSafeHwnd()) return;
    // The selector and the index together name the tile's place, alongside the pointer itself.
    relay->OpenForMonitor(tile, tile->m_info.nDeviceID, tile->m_info.nCameraNumber, Selector(), index);
}

void CDialogMonitorControlPanel::OnInstantPlayer() {
    CWndMonitor* tile = SelectedTile();
    if (!tile || !_pMainFrame) return;
    const tagMonitorConnectionInfo& block = tile->m_info;
    // Must succeed first, as the request below is built from the frame's m_ScratchDeviceInfo.
    if (!_pMainFrame->LoadDeviceInfoById(block.nDeviceID)) return;
    int cameraID = -1;
    CString name;
    if (!LoadCameraByNumber(block.nDeviceID, block.nCameraNumber, &cameraID, &name)) return;
    // Held in a member, not on the stack, so the request outlasts this call; the next one
    // overwrites it.
    m_InstantRequest =
        MakeLiveInstantPlayerRequest(block, _UserInfo.UserID, _pMainFrame->m_ScratchDeviceInfo, cameraID, name);
    _pMainFrame->SendInstantPlayerRequest(&m_InstantRequest);
}

void CDialogMonitorControlPanel::OnAlarmControl() {
    CWndMonitor* tile = SelectedTile();
    if (!tile || !_pMainFrame) return;
    tagAlarmControlRequest request;
    std::memset(&request, 0, sizeof request);
    request.nKind = 1;
    // Copies as many bytes as Block holds, so Block must not be larger than the tile's info
    // record.
    std::memcpy(request.Block, &tile->m_info, sizeof request.Block);
    _pMainFrame->ShowAlarmControl(&request);
}

// Swaps the normal and pressed pictures: 340 and 342 usually, 342 and 340 while inverted. The
// disabled picture is 341 in both cases.
void CDialogMonitorControlPanel::ShowInvertLook(BOOL bInverted) {
    if (CBitmapButton* b = GetPanelButton(IDC_PANEL_INVERT)) {
        b->LoadBitmaps(bInverted ? 342 : 340, bInverted ? 340 : 342, 0, 341);
        b->Invalidate();
    }
}

void CDialogMonitorControlPanel::ShowRecordLook(BOOL bRecording) {
    if (CBitmapButton* b = GetPanelButton(IDC_PANEL_RECORD)) {
        // While recording, the normal look is 411, which kButtons lists as the stop button's
        // pressed picture; the other two looks do not change.
        b->LoadBitmaps(bRecording ? 411 : 406, 408, 0, 407);
        b->Invalidate();
    }
}

// Division choices are handled first, because they concern the whole grid and need no selected
// tile. For the other ids a missing tile makes the command do nothing, yet it still counts as
// handled.
BOOL CDialogMonitorControlPanel::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    // The ten menu ids map straight onto kPanelDivisions, so ID_DIVISION_FIRST + 2 takes entry 2.
    if (id >= ID_DIVISION_FIRST && id < ID_DIVISION_FIRST + 10) {
        OnScreenDivision(kPanelDivisions[id - ID_DIVISION_FIRST]);
        return TRUE;
    }
    CWndMonitor* tile = SelectedTile();
    int index = -1;
    SelectedTile(&index);
    switch (id) {
    case IDC_PANEL_FULLSCREEN: OnFullScreen(); return TRUE;
    case IDC_PANEL_PATTERNS: OnScreenPatterns(); return TRUE;
    case IDC_PANEL_ORIGINAL: OnOriginalView(); return TRUE;
    case IDC_PANEL_SNAPSHOT: OnSnapshot(); return TRUE;
    case IDC_PANEL_PRINT:
        if (tile) tile->OnPrint();
        return TRUE;
    case IDC_PANEL_INVERT:
        if (tile) {
            tile->OnFlip();
            // The look is read back from the tile after the call, so the button shows the tile's
            // state and not merely that it was clicked.
            ShowInvertLook(tile->m_bFlipRequested);
        }
        return TRUE;
    case IDC_PANEL_RECORD:
        if (tile) {
            tile->OnRecord();
            ShowRecordLook(tile->m_bRecording);
        }
        return TRUE;
    case IDC_PANEL_ZOOM:
        if (tile && _pMainFrame) {
            // The frame is captured before the zoom window is asked for, so it is already there
            // when that window opens.
            tile->CaptureFrame();
            _pMainFrame->ShowDigitalZoom(Selector(), index);
        }
        return TRUE;
    case IDC_PANEL_AUDIO_ON:
        // Sent only when the state would change; a click on "on" while the speaker is already on
        // does nothing.
        if (tile && !tile->m_bSpeakerOn) SendTileCommand(WM_AUDIOON, 7);
        return TRUE;
    case IDC_PANEL_AUDIO_OFF:
        if (tile && tile->m_bSpeakerOn) SendTileCommand(WM_AUDIOOFF, 24);
        return TRUE;
    case IDC_PANEL_MIC_ON:
    case IDC_PANEL_MIC_OFF: {
        const bool on = id == IDC_PANEL_MIC_ON;
        const char* name = on ? "OnBnClickedButtonMicOn" : "OnBnClickedButtonMicOff";
        if (!tile) return TRUE;
        CConsole::Trace("### %s Step 01\n", name);
        // The cast makes any non-zero flag count as on, so a click that asks for the present state
        // ends here.
        if (bool(tile->m_bMicOn) == on) {
            CConsole::Trace("### %s Step 02\n", name);
            return TRUE;
        }
        CConsole::Trace("### %s Step 03\n", name);
        SendTileCommand(on ? WM_MICON : WM_MICOFF, on ? 65 : 66);
        CConsole::Trace("### %s Step 04\n", name);
        return TRUE;
    }
    case IDC_PANEL_RELAY: OnRelay(); return TRUE;
    case IDC_PANEL_INSTANT: OnInstantPlayer(); return TRUE;
    case IDC_PANEL_ALARM: OnAlarmControl(); return TRUE;
    case IDC_PANEL_PANORAMA:
        // The hidden Panorama button: the panorama window for the tile's device.
        if (tile && _pMainFrame && Selector() != GRID_PANORAMA) _pMainFrame->OpenPanorama(Selector(), tile->m_info);
        return TRUE;
    case IDC_PANEL_DISCONNECT:
        // A selected tile means the index is in range, and it goes out in wParam to name the tile
        // to disconnect.
        if (tile && m_pView && m_pView->GetWallWindow())
            m_pView->GetWallWindow()->SendMessage(WM_MONITORDISCONNECT, index, 0);
        return TRUE;
    default: return CDialog::OnCommand(wParam, lParam);
    }
}

// Key messages are offered to the PTZ handler first, as a copy addressed to this panel, so the
// control with the focus does not matter. The original message stays unchanged for the steps
// below.
BOOL CDialogMonitorControlPanel::PreTranslateMessage(MSG* pMsg) {
    if (!pMsg) return FALSE;
    MSG copy = *pMsg;
    copy.hwnd = m_hWnd;
    if (HandlePtzKeyMessage(&copy)) return TRUE;
    // Keeps CDialog from turning Enter and Escape into IDOK and IDCANCEL, which would end the
    // panel.
    if (pMsg->message == WM_KEYDOWN && (pMsg->wParam == VK_RETURN || pMsg->wParam == VK_ESCAPE)) return TRUE;
    // The range covers mouse movement and the left, right and middle buttons, but not the wheel.
    if (pMsg->message >= WM_MOUSEMOVE && pMsg->message <= WM_MBUTTONDBLCLK && !m_tipped.empty())
        RelayToolTip(pMsg, this, m_tipped.data(), int(m_tipped.size()), &m_tip);
    return CDialog::PreTranslateMessage(pMsg);
}
