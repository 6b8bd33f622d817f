/*
 * Lets the user switch a device's relay outputs on and off through one pair of buttons per relay.
 * OpenForMonitor stores the tile it is opened for, then SetMode chooses between relay and sensor
 * mode, FillDevices lists the devices the user may see, and UpdateButtons enables what is usable.
 * That order matters, since UpdateButtons reads the mode SetMode has stored. A click is not
 * carried out here: OnCommand sends it with device and relay number to the main window. User
 * rights and device names come from the shared caches.
 */
#include <panes/DialogRelayControl.h>

#include <panes/PtzButtons.h>
#include <shell/FrameRecords.h>
#include <shell/Helpers.h>
#include <shell/UserCache.h>

#include <videowall/WndMonitor.h>
#include <zyvdpm/ZyvDPM.h>

#include <cstring>
#include <string>

// An answer of 0 counts as enabled. Sensor mode needs the one vendor, at least one enabled sensor
// and no enabled relay: for that vendor, sensors {-1, 0} with relays {-1, -1} give sensor mode,
// while relays {0, -1} give relay mode. Empty lists also give relay mode.
int DecideRelayMode(int vendorCode, const std::vector<long>& sensorResults, const std::vector<long>& relayResults) {
    bool sensor = false, relay = false;
    for (long r : sensorResults) sensor = sensor || (vendorCode == kSensorRelayVendor && r == 0);
    for (long r : relayResults) relay = relay || r == 0;
    return vendorCode == kSensorRelayVendor && sensor && !relay ? RELAY_MODE_SENSOR : RELAY_MODE_RELAY;
}

// The two sources read zero in opposite ways: a device answer of 0 means usable, an access flag of
// 0 means not. For an administrator, answers {0, -1, 0} make relays 1 and 3 usable, and relays
// without an answer stay unusable. Other users without an access row get none.
std::array<bool, kRelayCount> UsableRelays(bool administrator, const std::vector<long>& deviceResults,
                                           const tagDeviceAccessInfo* accessRow) {
    std::array<bool, kRelayCount> usable{};
    if (administrator) {
        for (size_t k = 0; k < deviceResults.size() && k < 64; ++k)
            if (k < usable.size()) usable[k] = deviceResults[k] == 0;
    } else if (accessRow) {
        for (int k = 0; k < kRelayCount; ++k) usable[size_t(k)] = accessRow->Flags[k] != 0;
    }
    return usable;
}

CDialogRelayControl::CDialogRelayControl(CWnd* pParent) : CDialog(IDD, pParent) {}

namespace {
CString Str(UINT id) {
    CString s;
    s.LoadString(id);
    return s;
}
// The first cached device of the name.
const tagDeviceCameraInfo* CachedDeviceNamed(const CString& name) {
    for (const tagDeviceCameraInfo& d : _DeviceCache)
        if (name == d.Name) return &d;
    return nullptr;
}
}  // namespace

// Takes the relay number from 1. The picture ids do not run on without gaps, hence the cases:
// usable 32 is 1038 but 33 is 1118, and unusable 9 is 1057, 10 is 1059, 31 is 1080, 32 is 453 and
// 33 is 1122.
UINT RelayPictureId(int k, bool usable) {
    if (usable) return k <= 32 ? UINT(1006 + k) : UINT(1118 + k - 33);
    if (k <= 9) return UINT(1048 + k);
    if (k <= 31) return UINT(1059 + k - 10);
    return k == 32 ? 453u : UINT(1122 + k - 33);
}

BOOL CDialogRelayControl::OnInitDialog() {
    CDialog::OnInitDialog();
    if (HICON icon = AfxGetApp() ? AfxGetApp()->LoadIcon(858) : nullptr) {
        SetIcon(icon, TRUE);
        SetIcon(icon, FALSE);
    }
    m_comboDevice.SubclassDlgItem(IDC_RELAY_DEVICE, this);
    // Collects the controls that MoveControlsDown shifts to make room for the header; a control
    // left out of the list would not be moved with the others.
    std::vector<UINT> ids{IDC_RELAY_DEVICE};
    for (int k = 1; k <= kRelayCount; ++k) {
        for (int off = 0; off < 2; ++off) {
            auto b = std::make_unique<CToolTipRessourceButton>();
            const UINT id = (off ? IDC_RELAY_OFF_FIRST : IDC_RELAY_ON_FIRST) + UINT(k - 1);
            b->SubclassDlgItem(id, this);
            b->LoadBitmap(off ? 1111 : 1112);
            CString tip;
            tip.Format(off ? "Relay Output Off %d" : "Relay Output On %d", k);
            b->SetToolTipText(tip);
            // The array owns the buttons for as long as they are subclassed. On buttons fill the
            // first kRelayCount places and off buttons the next, so relay 1 is at 0 and at
            // kRelayCount.
            m_buttons[(off ? kRelayCount : 0) + k - 1] = std::move(b);
            ids.push_back(id);
        }
        ids.push_back(IDC_RELAY_USABLE_FIRST + UINT(k - 1));
        ids.push_back(IDC_RELAY_UNUSABLE_FIRST + UINT(k - 1));
    }
    m_header.SetTitle(Str(535));
    m_header.SetDescription(Str(534));
    if (AfxGetApp()) m_header.SetIcon(AfxGetApp()->LoadIcon(276));
    if (m_header.Init(this)) CDialogHeaderWnd::MoveControlsDown(this, ids);
    ClearTarget();
    return TRUE;
}

void CDialogRelayControl::ClearTarget() {
    m_pMonitor = nullptr;
    m_nCameraNumber = m_nSelector = m_nMonitorIndex = -1;
}

// Refuses while the dialog is visible, so the target cannot change under an open window. The tile
// pointer is only borrowed and must stay valid while it is stored.
BOOL CDialogRelayControl::OpenForMonitor(CWndMonitor* pMonitor, int nDeviceID, int nCameraNumber, int nSelector,
                                         int nMonitorIndex) {
    if (IsWindowVisible()) return FALSE;
    m_pMonitor = pMonitor;
    m_nDeviceID = nDeviceID;
    m_nCameraNumber = nCameraNumber;
    m_nSelector = nSelector;
    m_nMonitorIndex = nMonitorIndex;
    SetMode();
    FillDevices();
    ShowWindow(SW_SHOW);
    return TRUE;
}

// Returns -1 whenever the tile has no valid session, model, channel or model specification.
// Callers loop from 1 up to the result, so -1 means they ask the tile nothing.
int CDialogRelayControl::TileMaxRelay() const {
    CWndMonitor* m = m_pMonitor;
    if (!m || !CZyvSession::IsValidSession(m->GetSession())) return -1;
    CZyvDP* dp = m->GetDP();
    const int model = m->GetModelID();
    if (!dp || model == kNoModelID || m->GetChannel() == 0) return -1;
    CZyvModelSpec* spec = dp->GetDPModelSpec().Get(model);
    return spec ? spec->GetChannelSpec().GetMaxRelay() : -1;
}

void CDialogRelayControl::SetMode() {
    m_nMode = RELAY_MODE_RELAY;
    if (m_pMonitor) {
        const int n = TileMaxRelay();
        const bool nvr = m_pMonitor->IsNVR() && m_pMonitor->IsZyvVendor();
        // For a recorder of this vendor, the assigned model decides the vendor code in place of
        // the tile's own model.
        const int model = nvr ? m_pMonitor->NVRAssignModelID() : m_pMonitor->GetModelID();
        const int vendor = model == kNoModelID ? -1 : GetModelVendorCode(model);
        std::vector<long> sensors, relays;
        for (int k = 1; k <= n; ++k) {
            // Sensors are asked only for the vendor that can use sensor mode; -1 stands for not
            // enabled elsewhere.
            sensors.push_back(vendor == kSensorRelayVendor ? m_pMonitor->IsSensorEnable(k) : -1);
            relays.push_back(m_pMonitor->IsRelayEnable(k));
        }
        m_nMode = DecideRelayMode(vendor, sensors, relays);
    }
    const CString title = Str(m_nMode == RELAY_MODE_SENSOR ? 784 : 535);
    SetWindowText(title);
    m_header.SetTitle(title);
    if (AfxGetApp()) m_header.SetIcon(AfxGetApp()->LoadIcon(m_nMode == RELAY_MODE_SENSOR ? 280 : 276));
}

void CDialogRelayControl::FillDevices() {
    m_comboDevice.ResetContent();
    const bool admin = _UserInfo.UserGroupID == kAdministratorsGroupID;
    for (const tagDeviceCameraInfo& d : _DeviceCache) {
        if (!d.Name[0]) continue;
        // Administrators see each named device. Others see one only if some of its 64 camera
        // access flags is set; relay rights are checked later, in UpdateButtons.
        bool seen = admin;
        for (const tagDeviceAccessInfo& row : _CameraAccess)
            if (row.DeviceID == d.DeviceID)
                for (int i = 0; i < 64 && !seen; ++i) seen = row.Flags[i] != 0;
        if (seen) m_comboDevice.AddString(d.Name);
    }
    m_comboDevice.SetCurSel(0);
    m_comboDevice.EnableWindow(TRUE);
    // If the dialog was opened for a cached, named device, the combo is locked; otherwise the user
    // may choose.
    const tagDeviceCameraInfo* own = FindCachedDevice(m_nDeviceID);
    if (own && own->Name[0] && m_comboDevice.GetCount() > 0) {
        const int at = m_comboDevice.FindStringExact(-1, own->Name);
        if (at >= 0) m_comboDevice.SetCurSel(at);
        m_comboDevice.EnableWindow(FALSE);
    }
    // SetCurSel sends no CBN_SELCHANGE, so the buttons have to be updated explicitly.
    UpdateButtons();
}

// The combo holds only names, so the ID is found again through the cache. The result is -1 with
// nothing selected or when the name is no longer cached.
int CDialogRelayControl::SelectedDeviceID() {
    const int sel = m_comboDevice.GetCurSel();
    if (sel < 0) return -1;
    CString name;
    m_comboDevice.GetLBText(sel, name);
    const tagDeviceCameraInfo* d = CachedDeviceNamed(name);
    return d ? d->DeviceID : -1;
}

void CDialogRelayControl::UpdateButtons() {
    const int device = SelectedDeviceID();
    if (device < 0) return;
    const bool admin = _UserInfo.UserGroupID == kAdministratorsGroupID;
    std::vector<long> answers;
    if (admin && m_pMonitor) {
        // At most 64 relays are asked, the same bound UsableRelays applies; a maximum of -1 leaves
        // the answers empty.
        const int n = std::min(TileMaxRelay(), 64);
        for (int k = 1; k <= n; ++k)
            answers.push_back(m_nMode == RELAY_MODE_SENSOR ? m_pMonitor->IsSensorEnable(k)
                                                           : m_pMonitor->IsRelayEnable(k));
    }
    const tagDeviceAccessInfo* row = nullptr;
    for (const tagDeviceAccessInfo& r : _RelayOutputAccess)
        if (r.DeviceID == device) row = &r;
    const std::array<bool, kRelayCount> usable = UsableRelays(admin, answers, row);
    for (int k = 0; k < kRelayCount; ++k) {
        // Both buttons of a relay are enabled together, and exactly one of its two pictures is
        // meant to show.
        for (UINT first : {IDC_RELAY_ON_FIRST, IDC_RELAY_OFF_FIRST})
            if (CWnd* b = GetDlgItem(first + UINT(k))) b->EnableWindow(usable[size_t(k)]);
        if (CWnd* p = GetDlgItem(IDC_RELAY_USABLE_FIRST + UINT(k)))
            p->ShowWindow(usable[size_t(k)] ? SW_SHOW : SW_HIDE);
        if (CWnd* p = GetDlgItem(IDC_RELAY_UNUSABLE_FIRST + UINT(k)))
            p->ShowWindow(usable[size_t(k)] ? SW_HIDE : SW_SHOW);
    }
}

BOOL CDialogRelayControl::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam), code = HIWORD(wParam);
    if (id == IDC_RELAY_DEVICE && code == CBN_SELCHANGE) {
        UpdateButtons();
        return TRUE;
    }
    const bool on = id >= IDC_RELAY_ON_FIRST && id < IDC_RELAY_ON_FIRST + kRelayCount;
    const bool off = id >= IDC_RELAY_OFF_FIRST && id < IDC_RELAY_OFF_FIRST + kRelayCount;
    if ((on || off) && code == BN_CLICKED) {
        // Relay numbers start at 1, control offsets at 0: IDC_RELAY_OFF_FIRST + 4 sends
        // WM_RELAYOFF for relay 5.
        const int relay = int(id - (on ? IDC_RELAY_ON_FIRST : IDC_RELAY_OFF_FIRST)) + 1;
        const int device = SelectedDeviceID();
        if (device >= 0 && AfxGetMainWnd()) AfxGetMainWnd()->SendMessage(on ? WM_RELAYON : WM_RELAYOFF, device, relay);
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

BOOL CDialogRelayControl::PreTranslateMessage(MSG* pMsg) {
    // Keeps Return and Escape from reaching CDialog, where they would act as OK and Cancel and
    // close the dialog.
    if (pMsg && pMsg->message == WM_KEYDOWN && (pMsg->wParam == VK_RETURN || pMsg->wParam == VK_ESCAPE)) return TRUE;
    return CDialog::PreTranslateMessage(pMsg);
}
