// The page trees, the pages' common part, the video verification page and
// the confirmation page of the alarm control station.
#include <alarmconsole/AlarmControlPages.h>

#include <alarms/AlarmPaneHost.h>
#include <alarms/DialogDockWindow2.h>
#include <alarms/EventRequests.h>
#include <instantviewer/InstantViewer.h>
#include <shell/Helpers.h>
#include <shell/ProgramRecords.h>
#include <shell/UserCache.h>

#include <cstring>

#include "StationLists.h"

using namespace alarmstation;

// ---- the trees ---------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CTreeCtrlACPage, CTreeCtrl)
ON_WM_LBUTTONDOWN()
ON_NOTIFY_REFLECT(NM_CLICK, OnClick)
END_MESSAGE_MAP()

int CTreeCtrlACPage::NumberOfText(const CString& text) const {
    // Texts are compared as displayed, so the first entry whose loaded string equals the item's
    // text wins. 0 means no match, which is why no entry may use 0 as its number: OnClick sends
    // nothing for it.
    for (const Item& i : m_items)
        if (text == Str(i.nString)) return i.nNumber;
    return 0;
}

// Notes the item under the mouse for OnClick. A press on an icon, label or state image counts; one
// on the expand button, the indent or empty space leaves m_hHit null, so the click that follows is
// ignored.
void CTreeCtrlACPage::OnLButtonDown(UINT nFlags, CPoint point) {
    UINT flags = 0;
    HTREEITEM hit = HitTest(point, &flags);
    m_hHit = nullptr;
    if (hit && (flags & (TVHT_ONITEMICON | TVHT_ONITEMLABEL | TVHT_ONITEMSTATEICON))) {
        m_hHit = hit;
        SelectItem(hit);
    }
    // Comes last because OnClick reads m_hHit: the hit has to be settled before the control
    // handles the press and reports the click.
    CTreeCtrl::OnLButtonDown(nFlags, point);
}

// Turns the pressed item back into its number through its text and sends that to the parent as
// wParam, synchronously. Selecting an item from code does not pass here, so a page that does so
// must switch its group itself.
void CTreeCtrlACPage::OnClick(NMHDR*, LRESULT* pResult) {
    if (m_hHit)
        if (int n = NumberOfText(GetItemText(m_hHit)))
            if (CWnd* parent = GetParent()) parent->SendMessage(m_nMessage, static_cast<WPARAM>(n), 0);
    *pResult = 0;
}

// Each pair is a string id and the number sent when that text is clicked. A click on string 133,
// for example, arrives as WM_AC_VIDEOITEM with wParam 2. The strings given to FillTree must appear
// here, or their items do nothing when clicked.
CTreeCtrlACVideoVerification::CTreeCtrlACVideoVerification() : CTreeCtrlACPage(WM_AC_VIDEOITEM, {{145, 1}, {133, 2}}) {}
CTreeCtrlACConfirmation::CTreeCtrlACConfirmation() : CTreeCtrlACPage(WM_AC_CONFIRMITEM, {{132, 1}, {144, 2}}) {}
// The numbers are what the parent receives and are independent of the order in which FillTree
// inserts the strings.
CTreeCtrlACAction::CTreeCtrlACAction()
    : CTreeCtrlACPage(WM_AC_ACTIONITEM,
                      {{483, 1}, {139, 2}, {140, 3}, {482, 4}, {131, 5}, {480, 6}, {481, 7}, {478, 8}}) {}

// ---- the pages' common part ----------------------------------------------------------------

void CAlarmControlPage::SetUpTree(CTreeCtrlACPage& tree, UINT nID) {
    // Created at the first call and then reused; attaching a second font to m_font while it still
    // holds one would be an error.
    if (!m_font.GetSafeHandle())
        m_font.Attach(
            ToGdiObj(CreateFont(13, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "MS Sans Serif")));
    tree.SubclassDlgItem(nID, this);
    tree.SetItemHeight(18);
    tree.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(m_font.GetSafeHandle()), TRUE);
    tree.SetBkColor(GetSysColor(COLOR_WINDOW));
}

// String 0 stands for a line without a caption: it gets an empty text but the same set-up as the
// others.
void CAlarmControlPage::SetUpLine(CStaticFader& line, UINT nID, UINT nString) {
    line.SubclassDlgItem(nID, this);
    SetUpCaptionLine(line);
    ShowCaptionText(line, nString ? Str(nString) : CString());
}

void CAlarmControlPage::ShowControls(std::initializer_list<UINT> ids, bool show) {
    // An id that the dialog does not have is skipped.
    for (UINT id : ids)
        if (CWnd* w = GetDlgItem(id)) w->ShowWindow(show ? SW_SHOW : SW_HIDE);
}

void CAlarmControlPage::EnableControl(UINT nID, bool enable) {
    if (CWnd* w = GetDlgItem(nID)) w->EnableWindow(enable);
}

// Keeps the page's own copy, so the sender's record is needed just for the duration of the
// message. A null wParam leaves the request all zero, which also drops the previous one.
void CAlarmControlPage::CopyRequest(WPARAM wParam) {
    std::memset(&m_Request, 0, sizeof m_Request);
    if (wParam) std::memcpy(&m_Request, reinterpret_cast<const tagAlarmControlRequest*>(wParam), sizeof m_Request);
}

// Replaces the request without resetting the page, so the operator's group and list selections
// stay as they are, unlike with OnSetRequest.
LRESULT CAlarmControlPage::OnUpdateRequest(WPARAM wParam, LPARAM) {
    CopyRequest(wParam);
    return 0;
}

void CAlarmControlPage::FillTree(CTreeCtrlACPage& tree, std::initializer_list<UINT> strings) {
    // The remembered hit is a handle into the items about to be deleted, so it is forgotten first.
    tree.ClearHit();
    tree.DeleteAllItems();
    HTREEITEM last = nullptr;
    for (UINT s : strings) last = tree.InsertItem(Str(s), TVI_ROOT, TVI_LAST);
    if (last) tree.Expand(last, TVE_EXPAND);
    // Highlights the first item without sending the page its message; the caller shows the
    // matching group.
    if (HTREEITEM first = tree.GetRootItem()) tree.SelectItem(first);
}

// ---- device and camera lists ---------------------------------------------------------------

namespace alarmstation {

CString Str(UINT id) {
    CString s;
    s.LoadString(id);
    return s;
}

bool AnyCameraFlag(const tagDeviceAccessInfo& a) {
    for (int i = 0; i < kAccessFlags; ++i)
        if (a.Flags[i]) return true;
    return false;
}

namespace {
const tagDeviceCameraInfo* CachedDeviceById(int id) { return FindCachedDevice(id); }
// Decides which devices the playback list offers: those whose model has vendor code 0 or 3.
bool PlaybackVendor(int modelID) {
    const int v = GetModelVendorCode(modelID);
    return v == 0 || v == 3;
}
}  // namespace

CString DeviceNameOf(int device) {
    const tagDeviceCameraInfo* d = CachedDeviceById(device);
    return d ? CString(d->Name) : CString();
}

// The device of the name, the newest entry first (the last Device row wins).
int FindDeviceIdByName(const CString& name) {
    // Names need not be unique: with ids 4 and 9 cached in that order under one name, the result
    // is 9. -1 means no such device, and ChosenCamera rejects it.
    for (auto it = _DeviceCache.rbegin(); it != _DeviceCache.rend(); ++it)
        if (name == it->Name) return it->DeviceID;
    return -1;
}

int FindCameraNumberByName(int device, const CString& name) {
    const tagDeviceCameraInfo* d = CachedDeviceById(device);
    if (!d) return -1;
    // Camera numbers start at 1 and the name array at 0, so a match in CameraName[2] returns 3.
    // The search stops at 64 even when the device reports more channels, and the lowest number
    // wins among equal names.
    for (int n = 1; n <= d->NumberOfChannels && n <= 64; ++n)
        if (name == d->CameraName[n - 1]) return n;
    return -1;
}

CString CameraNameOf(int device, int n) {
    const tagDeviceCameraInfo* d = CachedDeviceById(device);
    // The range is tested before indexing, so camera 0 or a number past the device's count gives
    // an empty text.
    return d && n >= 1 && n <= d->NumberOfChannels && n <= 64 ? CString(d->CameraName[n - 1]) : CString();
}

// Empty when nothing is selected; callers take that as no choice.
CString SelectedText(CComboBox& c) {
    CString s;
    const int i = c.GetCurSel();
    if (i != CB_ERR) c.GetLBText(i, s);
    return s;
}

// SetCurSel raises no CBN_SELCHANGE, so whoever selects a device this way must refill the
// dependent camera list itself.
void SelectFirst(CComboBox& c) {
    if (c.GetCount() > 0) c.SetCurSel(0);
}

// The cameras of the first device of the name that the user may see.
void FillCamerasFor(const CString& deviceText, CComboBox& cameras) {
    // Cleared before the test for an empty name, so that no cameras of an earlier device remain
    // when no device is chosen.
    cameras.ResetContent();
    if (deviceText.IsEmpty()) return;
    // Administrators get every named camera from the device cache; other users are held to the
    // flags of their access rows.
    if (_UserInfo.UserGroupID == kAdministratorsGroupID) {
        for (const tagDeviceCameraInfo& d : _DeviceCache) {
            if (deviceText != d.Name) continue;
            for (int n = 1; n <= d.NumberOfChannels && n <= 64; ++n)
                if (d.CameraName[n - 1][0]) cameras.AddString(d.CameraName[n - 1]);
            break;
        }
    } else {
        for (const tagDeviceAccessInfo& a : _CameraAccess) {
            const tagDeviceCameraInfo* d = CachedDeviceById(a.DeviceID);
            if (!d || deviceText != d->Name) continue;
            // The extra bound keeps the index inside Flags. With flags 1, 0, 1 on three named
            // cameras, the first and third are listed.
            for (int n = 1; n <= d->NumberOfChannels && n <= 64 && n <= kAccessFlags; ++n)
                if (a.Flags[n - 1] && d->CameraName[n - 1][0]) cameras.AddString(d->CameraName[n - 1]);
            break;
        }
    }
    SelectFirst(cameras);
}

}  // namespace alarmstation

// ---- video verification ------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CDialogACVideoVerification, CAlarmControlPage)
ON_MESSAGE(WM_AC_SETREQUEST, OnSetRequest)
ON_MESSAGE(WM_AC_UPDATEREQUEST, OnUpdateRequest)
ON_MESSAGE(WM_AC_FONTOPTIONS, OnFontOptions)
ON_MESSAGE(WM_AC_VIDEOITEM, OnItemSelected)
ON_CBN_SELCHANGE(IDC_VIEW_DEVICE, OnViewDeviceChanged)
ON_CBN_SELCHANGE(IDC_PLAY_DEVICE, OnPlaybackDeviceChanged)
ON_BN_CLICKED(IDC_VIEW_BUTTON, OnInstantView)
ON_BN_CLICKED(IDC_PLAY_BUTTON, OnInstantPlayback)
END_MESSAGE_MAP()

namespace {
// Runs parallel to kVideoLineTexts: entry i is the control, its partner the caption string, 0 for
// none. The first four lines belong to the view group and the last four to the playback group, as
// ShowGroup lists them.
const UINT kVideoLines[8] = {1391, 1395, 1396, 1397, 1393, 1398, 1401, 1400};
const UINT kVideoLineTexts[8] = {466, 467, 0, 0, 464, 465, 0, 0};
}  // namespace

BOOL CDialogACVideoVerification::OnInitDialog() {
    CAlarmControlPage::OnInitDialog();
    // The controls are attached before ResetPage, which fills and shows them.
    SetUpTree(m_tree, IDC_TREE);
    m_viewDevice.SubclassDlgItem(IDC_VIEW_DEVICE, this);
    m_viewCamera.SubclassDlgItem(IDC_VIEW_CAMERA, this);
    m_playDevice.SubclassDlgItem(IDC_PLAY_DEVICE, this);
    m_playCamera.SubclassDlgItem(IDC_PLAY_CAMERA, this);
    static const tagPaneButtonPictures kPictures[2] = {{IDC_VIEW_BUTTON, 315, 297, 316},
                                                       {IDC_PLAY_BUTTON, 312, 314, 313}};
    BindPaneButtons(this, m_buttons, kPictures, 2);
    for (int i = 0; i < 8; ++i) SetUpLine(m_lines[i], kVideoLines[i], kVideoLineTexts[i]);
    ResetPage();
    return TRUE;
}

// The second ShowGroup call decides what is visible: group 2, playback, which matches string 133,
// the first and therefore highlighted tree item. The device lists are filled before the camera
// lists, which depend on the device selected in them.
void CDialogACVideoVerification::ResetPage() {
    FillTree(m_tree, {133, 145});
    ShowGroup(1);
    ShowGroup(2);
    FillDeviceLists();
    FillCameraList(m_viewDevice, m_viewCamera);
    FillCameraList(m_playDevice, m_playCamera);
}

void CDialogACVideoVerification::ShowGroup(int n) {
    const std::initializer_list<UINT> view = {
        1391, 1395, 1396, 1397, IDC_VIEW_BUTTON, IDC_VIEW_LABEL, IDC_VIEW_DEVICE, IDC_VIEW_CAMERA};
    const std::initializer_list<UINT> play = {
        1393, 1398, 1401, 1400, IDC_PLAY_BUTTON, IDC_PLAY_LABEL, IDC_PLAY_DEVICE, IDC_PLAY_CAMERA};
    // Any other number leaves the page as it stands, with m_nGroup unchanged.
    if (n != 1 && n != 2) return;
    ShowControls(n == 1 ? play : view, false);
    ShowControls(n == 1 ? view : play, true);
    // The frame surrounds both groups, so it is shown whichever one is chosen.
    ShowControls({IDC_FRAME}, true);
    m_nGroup = n;
}

void CDialogACVideoVerification::FillDeviceLists() {
    m_viewDevice.ResetContent();
    m_playDevice.ResetContent();
    if (_UserInfo.UserGroupID == kAdministratorsGroupID) {
        for (const tagDeviceCameraInfo& d : _DeviceCache) {
            m_viewDevice.AddString(d.Name);
            if (PlaybackVendor(d.ModelID)) m_playDevice.AddString(d.Name);
        }
    } else {
        for (const tagDeviceAccessInfo& a : _CameraAccess) {
            const tagDeviceCameraInfo* d = CachedDeviceById(a.DeviceID);
            // A device missing from the cache, or one on which the user may see no camera at all,
            // is not offered.
            if (!d || !AnyCameraFlag(a)) continue;
            m_viewDevice.AddString(d->Name);
            if (PlaybackVendor(LoadDeviceModelId(a.DeviceID))) m_playDevice.AddString(d->Name);
        }
    }
    // Selects the devices but leaves the camera lists alone; callers run FillCameraList
    // afterwards.
    SelectFirst(m_viewDevice);
    SelectFirst(m_playDevice);
}

void CDialogACVideoVerification::FillCameraList(CComboBox& devices, CComboBox& cameras) {
    FillCamerasFor(SelectedText(devices), cameras);
}

void CDialogACVideoVerification::OnViewDeviceChanged() { FillCameraList(m_viewDevice, m_viewCamera); }
void CDialogACVideoVerification::OnPlaybackDeviceChanged() { FillCameraList(m_playDevice, m_playCamera); }

LRESULT CDialogACVideoVerification::OnSetRequest(WPARAM wParam, LPARAM) {
    CopyRequest(wParam);
    // Must precede the selection below, since refilling the lists puts them back to their first
    // entries.
    ResetPage();
    int device = -1, camera = 0, code = -1;
    // Camera 0 passes this test: the device is then selected, but having no camera name it leaves
    // the camera lists at their first entry. If the request yields no device, the selections made
    // by ResetPage stand.
    if (RequestDeviceAndCamera(m_Request, device, camera, code) && device >= 0 && camera >= 0)
        SelectDeviceAndCamera(device, camera);
    return 0;
}

void CDialogACVideoVerification::SelectDeviceAndCamera(int device, int camera) {
    const tagDeviceCameraInfo* d = CachedDeviceById(device);
    const CString name = d ? CString(d->Name) : CString();
    if (name.IsEmpty()) return;
    // The lists hold names, not ids, so the entry is found by text. The playback list may lack the
    // device; its selection then stays.
    for (CComboBox* c : {&m_viewDevice, &m_playDevice}) {
        const int i = c->FindStringExact(-1, name);
        if (i != CB_ERR) c->SetCurSel(i);
    }
    // Needed because SetCurSel does not notify the page, and the camera must be looked up among
    // the new device's cameras.
    FillCameraList(m_viewDevice, m_viewCamera);
    FillCameraList(m_playDevice, m_playCamera);
    const CString cam = CameraNameOf(device, camera);
    if (cam.IsEmpty()) return;
    for (CComboBox* c : {&m_viewCamera, &m_playCamera}) {
        const int i = c->FindStringExact(-1, cam);
        if (i != CB_ERR) c->SetCurSel(i);
    }
}

LRESULT CDialogACVideoVerification::OnFontOptions(WPARAM, LPARAM) {
    // Lines whose window does not exist yet are passed over, so the message may arrive before the
    // page is set up.
    for (CStaticFader& l : m_lines)
        if (l.GetSafeHwnd()) RecolourCaptionLine(l);
    Invalidate();
    UpdateWindow();
    return 0;
}

LRESULT CDialogACVideoVerification::OnItemSelected(WPARAM wParam, LPARAM) {
    ShowGroup(static_cast<int>(wParam));
    return 0;
}

// Translates the two selected texts back into a device id and a camera number. On false the
// outputs may be partly filled: a known device without a selected camera leaves device set and
// camera at -1. Callers use them after true alone.
bool CDialogACVideoVerification::ChosenCamera(CComboBox& devices, CComboBox& cameras, int& device, int& camera,
                                              CString& deviceText, CString& cameraText) {
    deviceText = SelectedText(devices);
    device = deviceText.IsEmpty() ? -1 : FindDeviceIdByName(deviceText);
    if (device < 0) return false;
    cameraText = SelectedText(cameras);
    camera = cameraText.IsEmpty() ? -1 : FindCameraNumberByName(device, cameraText);
    return camera >= 0;
}

void CDialogACVideoVerification::OnInstantView() {
    int device = -1, camera = -1;
    CString deviceText, cameraText;
    if (!ChosenCamera(m_viewDevice, m_viewCamera, device, camera, deviceText, cameraText)) return;
    // The viewer's record names the chosen device, whatever the request.
    const tagPaneEventFields e{0, "", 0, 0, 0, device, deviceText.GetString(), camera, cameraText.GetString()};
    tagSmallCameraInfo context;
    OpenInstantViewerForEvent(e, context);
}

// Combines two sources: the event and its time come from the request, the device and camera from
// the playback lists, which the operator may have changed since. False means r must not be sent,
// though it may already be partly filled.
bool CDialogACVideoVerification::BuildPlaybackRequest(tagInstantPlayerRequest& r) {
    std::memset(&r, 0, sizeof r);
    int device = -1, camera = -1;
    CString deviceText, cameraText;
    if (!ChosenCamera(m_playDevice, m_playCamera, device, camera, deviceText, cameraText)) return false;
    // A range test on the kind's number, so a kind numbered between these two is accepted as well.
    if (m_Request.nKind < kRequestTile || m_Request.nKind > kRequestAlarm) return false;
    tagRequestEventFields f;
    RequestEventFields(m_Request, f);
    const tagPaneEventFields e{f.EventItemID, f.EventText.GetString(), f.DeviceTime, f.DeviceTimezone,      f.DeviceDST,
                               device,        deviceText.GetString(),  camera,       cameraText.GetString()};
    tagSmallCameraInfo context;
    if (!BuildInstantPlayerRequest(e, context, r)) return false;
    // Set after the builder has worked on r: 1 for a tile request, 0 for the other kinds accepted
    // above.
    r.Source = m_Request.nKind == kRequestTile ? 1 : 0;
    return true;
}

void CDialogACVideoVerification::OnInstantPlayback() {
    tagInstantPlayerRequest r;
    if (!BuildPlaybackRequest(r)) return;
    if (CAlarmPaneHost* host = GetAlarmPaneHost()) host->SendInstantPlayerRequest(r);
}

// ---- confirmation ------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CDialogACConfirmation, CAlarmControlPage)
ON_MESSAGE(WM_AC_SETREQUEST, OnSetRequest)
ON_MESSAGE(WM_AC_UPDATEREQUEST, OnUpdateRequest)
ON_MESSAGE(WM_AC_FONTOPTIONS, OnFontOptions)
ON_MESSAGE(WM_AC_CONFIRMITEM, OnItemSelected)
ON_BN_CLICKED(IDC_ACK, OnAcknowledge)
ON_BN_CLICKED(IDC_COMMENT, OnComment)
END_MESSAGE_MAP()

BOOL CDialogACConfirmation::OnInitDialog() {
    CAlarmControlPage::OnInitDialog();
    SetUpTree(m_tree, IDC_TREE);
    const UINT ids[8] = {1404, 1405, 1406, 1407, 1408, 1409, 1410, 1411};
    // The line at index 0 (1404) gets caption 476 and the one at index 4 (1408) caption 477, each
    // being the first line of its group; the rest stay without text.
    for (int i = 0; i < 8; ++i) SetUpLine(m_lines[i], ids[i], i == 0 ? 476 : i == 4 ? 477 : 0);
    static const tagPaneButtonPictures kPictures[2] = {{IDC_ACK, 317, 299, 298}, {IDC_COMMENT, 303, 305, 304}};
    BindPaneButtons(this, m_buttons, kPictures, 2);
    ResetPage();
    return TRUE;
}

// Group 1 goes with string 132, the first tree item, so the highlighted item and the visible
// controls agree.
void CDialogACConfirmation::ResetPage() {
    FillTree(m_tree, {132, 144});
    ShowGroup(1);
}

void CDialogACConfirmation::ShowGroup(int n) {
    // Numbers other than 1 and 2 change nothing.
    if (n != 1 && n != 2) return;
    const std::initializer_list<UINT> ack = {1404, 1405, 1406, 1407, IDC_ACK};
    const std::initializer_list<UINT> comment = {1408, 1409, 1410, 1411, IDC_COMMENT};
    ShowControls(n == 1 ? comment : ack, false);
    ShowControls(n == 1 ? ack : comment, true);
    m_nGroup = n;
}

LRESULT CDialogACConfirmation::OnSetRequest(WPARAM wParam, LPARAM) {
    CopyRequest(wParam);
    // Returns the page to the acknowledge group for each new request, whatever the operator had
    // open.
    ResetPage();
    return 0;
}

LRESULT CDialogACConfirmation::OnFontOptions(WPARAM, LPARAM) {
    for (CStaticFader& l : m_lines)
        if (l.GetSafeHwnd()) RecolourCaptionLine(l);
    Invalidate();
    UpdateWindow();
    return 0;
}

LRESULT CDialogACConfirmation::OnItemSelected(WPARAM wParam, LPARAM) {
    ShowGroup(static_cast<int>(wParam));
    return 0;
}

void CDialogACConfirmation::OnAcknowledge() {
    // Requests of other kinds carry no alarm to acknowledge, so the button does nothing for them.
    if (m_Request.nKind != kRequestAlarm) return;
    CAlarmStationHost* host = GetAlarmStationHost();
    CDialogDockWindow2* pane = host ? host->GetAlarmPane() : nullptr;
    if (!pane) return;
    // A named local, because the pane is given the address of its AlarmEventID.
    const tagAlarmInfo a = RequestAlarm(m_Request);
    pane->AcknowledgeAlarm(&a.AlarmEventID);
}

// Has the same conditions as OnAcknowledge, but hands the pane the whole alarm record rather than
// its id.
void CDialogACConfirmation::OnComment() {
    if (m_Request.nKind != kRequestAlarm) return;
    CAlarmStationHost* host = GetAlarmStationHost();
    CDialogDockWindow2* pane = host ? host->GetAlarmPane() : nullptr;
    if (!pane) return;
    pane->EditAlarmComment(RequestAlarm(m_Request));
}
