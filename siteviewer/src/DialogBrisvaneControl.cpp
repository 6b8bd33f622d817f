// The control panel and the event panel of the map area.
#include <siteviewer/DialogBrisvaneControl.h>

#include <siteviewer/Brisvane.h>
#include <siteviewer/BrisvaneView.h>
#include <siteviewer/resource.h>

#include <videowall/MonitorRecords.h>

#include <mfc/ctime.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace {

// Builds two dialogs: a strip of picture buttons with status lines, and a panel that shows one
// device event. Button clicks reach OnCommand, which turns the control id into a command code
// through a table and sends it to the parent window; the linked map button first settles which
// link is meant. The other direction is a set of setters that change texts, colours and enabled
// states here and on the view's toolbar. Both dialogs set m_bInitialized once their controls are
// ready, and size messages before that lay nothing out.
struct ButtonSpec {
    UINT id;
    int code;  // the grid's command code
    UINT normal, selected, disabled;
    int x, y;  // -1: the dialog's own place
    UINT tip;  // its tooltip's string
};

// In tooltip order.
constexpr ButtonSpec kButtonSpecs[CDialogBrisvaneControl::kButtons] = {
    {IDC_BC_UPPERLEFT, 0, 385, 387, 386, 56, 0, 129},     {IDC_BC_UP, 1, 415, 417, 416, 88, 0, 130},
    {IDC_BC_UPPERRIGHT, 2, 388, 390, 389, 120, 0, 131},   {IDC_BC_LEFT, 3, 373, 375, 374, 56, 31, 132},
    {IDC_BC_RIGHT, 5, 376, 378, 377, 120, 31, 133},       {IDC_BC_LOWERLEFT, 6, 379, 381, 380, 56, 62, 134},
    {IDC_BC_DOWN, 7, 412, 414, 413, 88, 62, 135},         {IDC_BC_LOWERRIGHT, 8, 382, 384, 383, 120, 62, 136},
    {IDC_BC_UPPERLAYER, 9, 586, 588, 587, 301, 0, 137},   {IDC_BC_LOWERLAYER, 10, 583, 585, 584, 333, 0, 138},
    {IDC_BC_PARENTMAP, 11, 586, 588, 587, 301, 31, 139},  {IDC_BC_LINKEDMAP, 12, 583, 585, 584, 333, 31, 140},
    {IDC_BC_SELECT, 13, 456, 455, 454, -1, -1, 141},      {IDC_BC_INSTANTVIEW, 14, 315, 297, 316, 388, 0, 142},
    {IDC_BC_INSTANTPLAY, 15, 312, 314, 313, 420, 0, 143}, {IDC_BC_RELAYON, 16, 580, 582, 581, 452, 0, 144},
    {IDC_BC_RELAYOFF, 17, 577, 579, 578, 484, 0, 145},    {IDC_BC_VIEWLINKED, 18, 479, 481, 480, 516, 0, 146},
    {IDC_BC_FULLSCREEN, 19, 349, 351, 350, 0, 0, 147},    {IDC_BC_LAYERVIEW, 4, 470, 469, 468, 88, 31, 148},
};

// These nine form the 3 by 3 block at the left, and its centre is the layer view button. Enabling
// or disabling the directions therefore switches that button too.
constexpr UINT kDirectionIds[] = {IDC_BC_UPPERLEFT, IDC_BC_UP,        IDC_BC_UPPERRIGHT,
                                  IDC_BC_LEFT,      IDC_BC_LAYERVIEW, IDC_BC_RIGHT,
                                  IDC_BC_LOWERLEFT, IDC_BC_DOWN,      IDC_BC_LOWERRIGHT};

// The status lines: background, four labels (with their strings), seven values.
constexpr UINT kStatusIds[12] = {IDC_BC_STATUSBACK, 1187, 1188, 1189, 1190, 1191,
                                 1192,              1193, 1194, 1195, 1196, 1197};

// Null while there is no application object, so callers need their own fallback or must leave the
// colours alone.
const tagFontOptionsInfo* Colours() { return BrisvaneApp() ? &BrisvaneApp()->m_fontOptions : nullptr; }

// An id without a control is passed over, so callers can work through whole lists of ids.
void EnableItem(CWnd* dlg, UINT id, BOOL enable) {
    if (CWnd* w = dlg->GetDlgItem(static_cast<int>(id))) w->EnableWindow(enable);
}

}  // namespace

BEGIN_MESSAGE_MAP(CDialogBrisvaneControl, CDialog)
ON_WM_SIZE()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CDialogBrisvaneControl::CDialogBrisvaneControl(CBrisvaneView* view)
    : CDialog(IDD, view), m_pView(view) {}

// OnDestroy clears the pointer after its own delete, so this one frees the tooltip just when that
// handler has not run. Deleting null does nothing.
CDialogBrisvaneControl::~CDialogBrisvaneControl() { delete m_pToolTip; }

int CDialogBrisvaneControl::CommandOfButton(UINT id) {
    for (const ButtonSpec& b : kButtonSpecs)
        if (b.id == id) return b.code;
    // 0 is a real code (the upper left button), so "no such button" has to be negative and callers
    // must test for >= 0.
    return -1;
}

// The order matters: a control has to be subclassed before it gets bitmaps, a place or a text, and
// m_bInitialized is set after the last of them is attached.
BOOL CDialogBrisvaneControl::OnInitDialog() {
    CDialog::OnInitDialog();
    m_pToolTip = new CToolTipCtrl;
    m_pToolTip->Create(this);
    for (int i = 0; i < kButtons; ++i) {
        const ButtonSpec& b = kButtonSpecs[i];
        m_buttons[i].SubclassDlgItem(b.id, this);
        // The third argument is the picture for the focused state, and 0 means there is none. The
        // disabled picture has to stay fourth.
        m_buttons[i].LoadBitmaps(b.normal, b.selected, 0, b.disabled);
        m_pTipButtons[i] = &m_buttons[i];
        m_pToolTip->AddTool(&m_buttons[i], b.tip);
        // The table's places leave one pixel between neighbours: a button at x 56 ends at 87 and
        // the next starts at 88, and a row at y 0 ends at 30 with the next at 31.
        if (b.x >= 0) m_buttons[i].MoveWindow(b.x, b.y, 31, 30);
    }
    m_pToolTip->Activate(TRUE);
    m_pictures[0].SubclassDlgItem(IDC_BC_LAYERPICTURE, this);
    m_pictures[1].SubclassDlgItem(IDC_BC_MAPPICTURE, this);
    m_pictures[0].MoveWindow(161, 0, 22, 21);
    m_pictures[1].MoveWindow(161, 31, 22, 21);
    // The name fields fill the gap between pictures and buttons: the picture ends at 161 + 22 =
    // 183, the field runs from 184 to 300, and the layer and map buttons start at 301.
    if (CWnd* w = GetDlgItem(IDC_BC_LAYERNAME)) w->MoveWindow(184, 0, 116, 21);
    if (CWnd* w = GetDlgItem(IDC_BC_MAPNAME)) w->MoveWindow(184, 31, 116, 21);
    m_linkList.SubclassDlgItem(IDC_BC_LINKLIST, this);
    m_linkList.MoveWindow(184, 60, 116, 21);
    // The list stays hidden until OnLinkedMap finds more than one link to choose from.
    m_linkList.ShowWindow(SW_HIDE);

    const tagFontOptionsInfo* c = Colours();
    // Grey with dark blue text stands in when there is no application object to ask for the user's
    // colours.
    const COLORREF back = c ? c->BackColor : RGB(210, 210, 210), text = c ? c->TextColor : RGB(0, 0, 60);
    const bool shadow = c && c->Shadow;
    for (int i = 0; i < 12; ++i) {
        CStaticFader& f = m_status[i];
        f.SubclassDlgItem(kStatusIds[i], this);
        if (i == 0) f.SetBackgroundColour(RGB(210, 210, 210));
        f.SetDrawBorder(false);
        f.SetAlignLeft();
        f.SetStaticTimer(false);
        f.SetBackgroundColour(back);
        if (i > 0) {
            f.SetMainTextColour(text);
            f.SetDrawShadow(shadow);
        }
    }
    // The n-th string goes to the n-th label, so the string ids and the label ids must both stay
    // consecutive and in the same order.
    for (UINT id = IDS_VIEW_MODE_LABEL; id <= IDS_ALARM_LABEL; ++id) {
        CString label;
        label.LoadString(id);
        ShowStatus(IDC_BC_MODELABEL + (id - IDS_VIEW_MODE_LABEL), label);
    }
    for (UINT id = IDC_BC_MODE; id <= IDC_BC_RELAYCOUNT; ++id) ShowStatus(id, "");
    // OnSize ignored the sizes that came before this point, so the first layout is called by hand.
    m_bInitialized = true;
    LayoutStatus();

    EnableDirectionButtons(FALSE);
    for (UINT id : {IDC_BC_PARENTMAP, IDC_BC_LINKEDMAP, IDC_BC_SELECT, IDC_BC_RELAYON, IDC_BC_RELAYOFF})
        EnableItem(this, id, FALSE);
    // The toolbar has its own buttons for these commands, and they must be switched off separately
    // from the panel's.
    if (m_pView)
        for (UINT id : {ID_MAPTB_INSTANTVIEW, ID_MAPTB_INSTANTPLAY, ID_MAPTB_LINKEDMAP, ID_MAPTB_PARENTMAP,
                        ID_MAPTB_RELAYON, ID_MAPTB_RELAYOFF})
            m_pView->EnableToolbarButton(id, FALSE);
    if (CWnd* w = GetDlgItem(IDC_BC_SELECT)) w->ShowWindow(SW_HIDE);
    return TRUE;
}

// The tooltip window goes before the base class handles the message. The cleared pointer keeps the
// destructor from deleting it twice and stops PreTranslateMessage from using it.
void CDialogBrisvaneControl::OnDestroy() {
    if (m_pToolTip) {
        if (m_pToolTip->m_hWnd) m_pToolTip->DestroyWindow();
        delete m_pToolTip;
        m_pToolTip = nullptr;
    }
    CDialog::OnDestroy();
}

BOOL CDialogBrisvaneControl::PreTranslateMessage(MSG* pMsg) {
    // A tooltip control learns of the mouse through relayed messages. Just moves over one of the
    // table's buttons are passed on, and the message then takes its normal way as well.
    if (m_pToolTip && m_pToolTip->m_hWnd && pMsg->message == WM_MOUSEMOVE)
        for (CBitmapButton* b : m_pTipButtons)
            if (b && b->m_hWnd == pMsg->hwnd) {
                m_pToolTip->RelayEvent(pMsg);
                break;
            }
    return CDialog::PreTranslateMessage(pMsg);
}

// Escape leaves full screen; the panel itself never closes.
void CDialogBrisvaneControl::OnCancel() {
    // CDialog::OnCancel is not called, because it would end the dialog.
    if (m_pView && m_pView->IsFullScreen()) m_pView->ToggleFullScreen();
}

void CDialogBrisvaneControl::OnSize(UINT nType, int cx, int cy) {
    CDialog::OnSize(nType, cx, cy);
    if (m_bInitialized) LayoutStatus();
}

// Left edges are fixed and widths follow the client area. Row i lies at y = 7 + 20 * i, so the
// four rows start at 7, 27, 47 and 67. The loop counts upward from the first label and the first
// value, so those ids must be consecutive.
void CDialogBrisvaneControl::LayoutStatus() {
    CRect rc;
    GetClientRect(&rc);
    const int w = rc.Width();
    if (CStaticFader* f = Status(IDC_BC_STATUSBACK)) f->MoveWindow(590, 0, w - 550, 95);
    for (int i = 0; i < 4; ++i) {
        if (CStaticFader* f = Status(IDC_BC_MODELABEL + i)) f->MoveWindow(600, 7 + 20 * i, 75, 20);
        if (CStaticFader* f = Status(IDC_BC_MODE + i)) f->MoveWindow(685, 7 + 20 * i, w - 666, 20);
    }
    // These three counters share the third row, 7 + 20 * 2 = 47, with the value that starts at x
    // 685.
    const int counters[3] = {715, 755, 785};
    for (int i = 0; i < 3; ++i)
        if (CStaticFader* f = Status(IDC_BC_CAMERACOUNT + i)) f->MoveWindow(counters[i], 47, w - 666, 20);
}

// Gives null both for an id outside kStatusIds and for a line whose window is not attached, so
// callers need one test for either case.
CStaticFader* CDialogBrisvaneControl::Status(UINT id) {
    for (int i = 0; i < 12; ++i)
        if (kStatusIds[i] == id) return m_status[i].m_hWnd ? &m_status[i] : nullptr;
    return nullptr;
}
const CStaticFader* CDialogBrisvaneControl::Status(UINT id) const {
    // The cast lets both versions share one search, which changes nothing in the object.
    return const_cast<CDialogBrisvaneControl*>(this)->Status(id);
}

void CDialogBrisvaneControl::ShowStatus(UINT id, const CString& text) {
    if (CStaticFader* f = Status(id)) f->Display2(text, "", 90, false, 14, 700);
}

CString CDialogBrisvaneControl::StatusText(UINT id) const {
    const CStaticFader* f = Status(id);
    // An empty result can mean a blank line or a missing control; the caller cannot tell them
    // apart.
    return f ? f->GetMainText() : CString();
}

BOOL CDialogBrisvaneControl::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam), code = HIWORD(wParam);
    // Notifications from the list end here, whether acted on or not. Closing it without a choice
    // sends no CBN_SELENDOK, so CBN_CLOSEUP is what hides it in that case.
    if (id == IDC_BC_LINKLIST) {
        if (code == CBN_SELENDOK) OnLinkChosen();
        else if (code == CBN_CLOSEUP) m_linkList.ShowWindow(SW_HIDE);
        return TRUE;
    }
    // BN_CLICKED is 0, the same code a menu command carries. A control also passes its window
    // handle in lParam, and that tells a real click from a menu command with the same id.
    if (code == BN_CLICKED && lParam) {
        // This test must come before the table search, which would find code 12 and send it before
        // a link is chosen.
        if (id == IDC_BC_LINKEDMAP) {
            OnLinkedMap();
            return TRUE;
        }
        const int command = CommandOfButton(id);
        if (command >= 0) {
            SendCommand(command);
            return TRUE;
        }
    }
    // Ids outside the table go on to the base class, which is how Escape reaches OnCancel.
    return CDialog::OnCommand(wParam, lParam);
}

void CDialogBrisvaneControl::SendCommand(int code) {
    // SendMessage returns after the parent has handled the command, so anything the handler reads,
    // such as m_nLinkSelected, must be set before this call.
    if (CWnd* parent = GetParent()) parent->SendMessage(WM_MAPVIEW_COMMAND, static_cast<WPARAM>(code), 0);
}

// One linked map is gone to at once; for more the list offers their names
// under a first line that goes nowhere.
void CDialogBrisvaneControl::OnLinkedMap() {
    // Names, counts and list entries from the previous map are cleared first, so a view that is
    // missing or has no links leaves nothing old behind.
    for (CString& n : m_linkNames) n.Empty();
    m_nLinkNames = 0;
    m_nLinkSelected = 0;
    m_linkList.ResetContent();
    if (m_pView) m_nLinkNames = m_pView->FillLinkSpotNames(m_linkNames);
    if (m_nLinkNames == 0) return;
    if (m_nLinkNames == 1) {
        // Links count from 1, because entry 0 of the list is the heading. With three names the
        // entries are 0 to 3, and picking the second name gives 2.
        m_nLinkSelected = 1;
        SendCommand(12);
        return;
    }
    m_linkList.AddString("Hyperlink Icon");
    for (int i = 0; i < m_nLinkNames; ++i) m_linkList.AddString(m_linkNames[i]);
    m_linkList.SetCurSel(0);
    m_linkList.ShowWindow(SW_SHOW);
    m_linkList.ShowDropDown(TRUE);
}

void CDialogBrisvaneControl::OnLinkChosen() {
    // Picking the heading gives 0, and the command is still sent; it is the receiver that has to
    // take 0 as no link.
    m_nLinkSelected = m_linkList.GetCurSel();
    m_linkList.ShowWindow(SW_HIDE);
    SendCommand(12);
}

void CDialogBrisvaneControl::EnableDirectionButtons(BOOL enable) {
    for (UINT id : kDirectionIds) EnableItem(this, id, enable);
}

void CDialogBrisvaneControl::DisableMapButtons() {
    EnableItem(this, IDC_BC_PARENTMAP, FALSE);
    EnableItem(this, IDC_BC_LINKEDMAP, FALSE);
}

void CDialogBrisvaneControl::EnableLayerButtons(BOOL enable) {
    EnableItem(this, IDC_BC_UPPERLAYER, enable);
    EnableItem(this, IDC_BC_LOWERLAYER, enable);
}

// Switches the panel's own buttons; the toolbar's buttons for the same commands keep their state.
void CDialogBrisvaneControl::DisableComponentButtons() {
    for (UINT id : {IDC_BC_INSTANTVIEW, IDC_BC_INSTANTPLAY, IDC_BC_VIEWLINKED, IDC_BC_RELAYON, IDC_BC_RELAYOFF})
        EnableItem(this, id, FALSE);
}

void CDialogBrisvaneControl::SetLayerName(const char* text) { SetDlgItemText(IDC_BC_LAYERNAME, text ? text : ""); }
void CDialogBrisvaneControl::SetMapName(const char* text) { SetDlgItemText(IDC_BC_MAPNAME, text ? text : ""); }

// The last parameter is accepted but not used.
void CDialogBrisvaneControl::SetModeInfo(const char* mode, int mapCount, int) {
    ShowStatus(IDC_BC_MODE, mode ? mode : "");
    CString n;
    n.Format("%d", mapCount);
    ShowStatus(IDC_BC_MAPCOUNT, n);
}

void CDialogBrisvaneControl::SetComponentCounts(int links, int cameras, int sensorInputs, int relayOutputs) {
    CString t;
    t.Format("LS:%d", links);
    ShowStatus(IDC_BC_LINKCOUNT, t);
    t.Format("CA:%d", cameras);
    ShowStatus(IDC_BC_CAMERACOUNT, t);
    t.Format("SI:%d", sensorInputs);
    ShowStatus(IDC_BC_SENSORCOUNT, t);
    t.Format("RO:%d", relayOutputs);
    ShowStatus(IDC_BC_RELAYCOUNT, t);
}

void CDialogBrisvaneControl::SetAlarmCount(int count) {
    CString t;
    t.Format("%d", count);
    ShowStatus(IDC_BC_ALARMCOUNT, t);
}

// Playback and live differ in instant play, which is on here and off in ShowCameraLiveTools. Both
// turn the linked map button off, as a camera is selected and not a link.
void CDialogBrisvaneControl::ShowCameraPlaybackTools() {
    if (!m_pView) return;
    m_pView->EnableToolbarButton(ID_MAPTB_INSTANTVIEW, TRUE);
    m_pView->EnableToolbarButton(ID_MAPTB_INSTANTPLAY, TRUE);
    m_pView->EnableToolbarButton(ID_MAPTB_LINKEDMAP, FALSE);
}

void CDialogBrisvaneControl::ShowCameraLiveTools() {
    if (!m_pView) return;
    m_pView->EnableToolbarButton(ID_MAPTB_INSTANTVIEW, TRUE);
    m_pView->EnableToolbarButton(ID_MAPTB_INSTANTPLAY, FALSE);
    m_pView->EnableToolbarButton(ID_MAPTB_LINKEDMAP, FALSE);
}

// Adds the relay buttons to whatever the toolbar already offers; nothing is switched off here.
void CDialogBrisvaneControl::ShowRelayTools() {
    if (!m_pView) return;
    m_pView->EnableToolbarButton(ID_MAPTB_RELAYON, TRUE);
    m_pView->EnableToolbarButton(ID_MAPTB_RELAYOFF, TRUE);
}

void CDialogBrisvaneControl::ShowLinkTools() {
    if (!m_pView) return;
    m_pView->EnableToolbarButton(ID_MAPTB_INSTANTVIEW, FALSE);
    m_pView->EnableToolbarButton(ID_MAPTB_INSTANTPLAY, FALSE);
    m_pView->EnableToolbarButton(ID_MAPTB_LINKEDMAP, TRUE);
}

// Repeats the colour part of OnInitDialog for a running panel. Without an application object the
// present colours stay.
void CDialogBrisvaneControl::ApplyDisplayColours() {
    const tagFontOptionsInfo* c = Colours();
    if (!c) return;
    for (int i = 0; i < 12; ++i) {
        CStaticFader& f = m_status[i];
        if (!f.m_hWnd) continue;
        f.SetBackgroundColour(c->BackColor);
        if (i > 0) {
            f.SetMainTextColour(c->TextColor);
            f.SetDrawShadow(c->Shadow);
        }
    }
    if (m_hWnd) {
        // Invalidate marks the panel for painting and UpdateWindow paints it at once, without
        // waiting for the message queue.
        Invalidate(TRUE);
        UpdateWindow();
    }
}

// ---- the event panel ------------------------------------------------------------

BEGIN_MESSAGE_MAP(CDialogBrisvaneEvent, CDialog)
ON_WM_SIZE()
END_MESSAGE_MAP()

namespace {
constexpr UINT kEventLabels[5] = {1189, 1190, 1226, 1228, 1230};
// Not in numeric order: entry i must match label i and the i-th text in ShowEvent, which are map,
// group and layer, type, time and source.
constexpr UINT kEventValues[5] = {1193, 1192, 1227, 1229, 1231};
}  // namespace

BOOL CDialogBrisvaneEvent::OnInitDialog() {
    CDialog::OnInitDialog();
    m_bInitialized = true;
    for (int i = 0; i < 5; ++i) {
        // Labels have a fixed place and are moved once, in rows at y 10, 35, 60, 85 and 110. Place
        // repeats the same rows for the values, whose width changes.
        if (CWnd* l = GetDlgItem(static_cast<int>(kEventLabels[i]))) l->MoveWindow(556, 10 + 25 * i, 70, 20);
        SetDlgItemText(static_cast<int>(kEventValues[i]), "");
    }
    Place();
    return TRUE;
}

// Follows the component to its map, layer and group. The chain may end at any step, and the texts
// beyond that point stay empty, which also wipes what the previous event showed.
void CDialogBrisvaneEvent::ShowEvent(const tagDeviceEventInfo& event,
                                     const brisvane::tagSubMapComponentsDeviceInfo& component) {
    CString map, owner, type, time, source;
    if (const brisvane::tagMapImageInfo* image = component.Owner ? component.Owner->Image : nullptr) {
        map = image->Name;
        if (const brisvane::tagMapGroupLayerInfo* layer = image->Layer) {
            owner = layer->Name;
            // A layer "Floor 2" in a group "North" reads "North / Floor 2"; without a group the
            // layer's name stands alone.
            if (layer->Group) owner = CString(layer->Group->Name) + " / " + owner;
        }
    }
    // The client's text need not end inside its field.
    type = CString(std::string(event.szEventText, strnlen(event.szEventText, sizeof event.szEventText)).c_str());
    // An event without text is shown by its number.
    if (type.IsEmpty()) type.Format("%d", event.nEventCode);
    // Going through uint32_t keeps a time with its top bit set positive: 0x80000000 becomes
    // 2147483648, a moment in January 2038, and not a date before 1970.
    time = CTime(static_cast<__time64_t>(static_cast<uint32_t>(event.nPcTime))).Format("%Y-%m-%d %H:%M:%S");
    source = component.DeviceName;
    if (component.ComponentsName[0]) source += CString(" - ") + component.ComponentsName;
    const CString* values[5] = {&map, &owner, &type, &time, &source};
    for (int i = 0; i < 5; ++i) SetDlgItemText(static_cast<int>(kEventValues[i]), *values[i]);
}

void CDialogBrisvaneEvent::OnSize(UINT nType, int cx, int cy) {
    CDialog::OnSize(nType, cx, cy);
    if (m_bInitialized) Place();
}

// At a client width of 1000 the background covers 548 to 1000, and the values run from 636 for 360
// pixels to 996, four short of the edge.
void CDialogBrisvaneEvent::Place() {
    CRect rc;
    GetClientRect(&rc);
    if (CWnd* b = GetDlgItem(IDC_BC_STATUSBACK)) b->MoveWindow(548, 0, rc.Width() - 548, rc.Height());
    for (int i = 0; i < 5; ++i)
        if (CWnd* v = GetDlgItem(static_cast<int>(kEventValues[i]))) v->MoveWindow(636, 10 + 25 * i, rc.Width() - 640, 20);
}
