#include <panes/DialogPTZControl.h>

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
    m_bInitialized = TRUE;
    m_ptz.Bind(this);
    return TRUE;
}

void CDialogPTZControl::SetTarget(const tagMonitorCommandInfo* pInfo, int nMonitorIndex) {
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

// The numbers 1 to n as list texts.
std::vector<CString> Numbers(int n) {
    std::vector<CString> v;
    for (int i = 1; i <= n; ++i) {
        CString s;
        s.Format("%d", i);
        v.push_back(s);
    }
    return v;
}

}  // namespace

void CDialogPTZControl::UpdatePtzControls(CWndMonitor* pMonitor) {
    m_strHeader.Format("%s.%s", (const char*)Field(m_MonitorInfo.DeviceInfo.Name, sizeof m_MonitorInfo.DeviceInfo.Name),
                       (const char*)Field(m_MonitorInfo.szCameraName, sizeof m_MonitorInfo.szCameraName));
    if (m_strHeader == ".") m_strHeader.Empty();
    if (CWnd* header = GetDlgItem(1586)) header->SetWindowText(m_strHeader);
    DisablePtzControls();
    m_pMonitor = pMonitor;
    if (!pMonitor || pMonitor->m_nStatus != 17) return;

    // The PTZ right: the administrators' group, else the user's PTZ access
    // list for the tile's device and camera.
    BOOL allowed = _UserInfo.UserGroupID == 1;
    if (!allowed) {
        BOOL audioIn = FALSE, audioOut = FALSE, relay = FALSE, hardDrive = FALSE;
        GetUserChannelRights(m_MonitorInfo.nDeviceID, m_MonitorInfo.nCameraNumber, &allowed, &audioIn, &audioOut, &relay,
                             &hardDrive);
    }

    // The camera's model: behind the maker's NVR the channel's assigned
    // camera, otherwise the session's model and the tile's channel.
    CZyvSession* session = pMonitor->GetSession();
    if (!CZyvSession::IsValidSession(session)) return;
    const bool nvr = pMonitor->IsNVR() && pMonitor->IsZyvVendor();
    CZyvDP* dp = nvr ? pMonitor->NVRAssignDP() : pMonitor->GetDP();
    const int model = nvr ? pMonitor->NVRAssignModelID() : pMonitor->GetModelID();
    const int channel = nvr ? pMonitor->NVRAssignChannel() : pMonitor->GetChannel();
    if (!dp || model == kNoModelID || channel == 0) return;
    CZyvModelSpec* spec = dp->GetDPModelSpec().Get(model);
    if (!spec || !allowed) return;

    // The plug-ins describe pan and tilt as one capability: it stands for
    // the eight directions and home.
    const CZyvModelPTZSpec& ptz = spec->GetPTZSpec();
    bool any = false;
    auto enable = [&](std::initializer_list<UINT> ids, BOOL capable) {
        if (!capable) return;
        for (UINT id : ids) Enable(GetPtzButton(id));
        any = true;
    };
    enable({1219, 1217, 1215, 1221, 1216, 1214, 1222, 1220, 1218}, ptz.EnablePanTilt());
    enable({1233, 1234}, ptz.EnableZoom());
    enable({1231, 1232}, ptz.EnableFocus());
    enable({1229, 1230}, ptz.EnableIris());
    if (any) Enable(&GetSpeedSlider());

    // The preset and tour lists: "Нет" and the numbers the model offers; the
    // names follow when the camera's lists arrive.
    if (ptz.EnablePreset() && ptz.GetMaxPreset() >= 0) {
        CConsole::Trace("Preset Count = %d\n", ptz.GetMaxPreset());
        CPtzButtons::FillList(GetPresetCombo(), Numbers(ptz.GetMaxPreset()));
        Enable(&GetPresetCombo());
    }
    if (ptz.EnableTour() && ptz.GetMaxTour() >= 0) {
        CPtzButtons::FillList(GetTourCombo(), Numbers(ptz.GetMaxTour()));
        Enable(&GetTourCombo());
        Enable(GetDlgItem(IDC_PTZ_TOUR_START));
    }
}

BOOL CDialogPTZControl::PreTranslateMessage(MSG* pMsg) {
    if (pMsg) {
        MSG copy = *pMsg;
        copy.hwnd = m_hWnd;
        if (HandlePtzKeyMessage(&copy)) return TRUE;
    }
    return CDialog::PreTranslateMessage(pMsg);
}
