// What the action editor pages share: context, schedules, the device and
// camera lists, the source lookups and the writing of a row with its mirror
// in the rule manager's cache.
#include <alarms/ActionEditors.h>

#include "ActionRowWrite.h"

#include <alarmconsole/DialogAlarmManager.h>
#include <clientdb/recordsets.h>
#include <shell/Helpers.h>
#include <shell/Talvora.h>
#include <shell/UserCache.h>
#include <mfc/controls.h>
#include <win/utf8text.h>

#include "DbUse.h"
#include "FirstRow.h"

#include <cstring>

namespace {

// Does the work the action editor pages share, from filling a page to preparing the row it saves.
// OnInitDialog loads the user's schedules, lets the page fill its own lists, fills the device and
// camera boxes, then shows the cached row or preselects the event's camera. To save, a page runs
// CheckCommon, FillCommonColumns and TakeSource in that order, because the columns use the action
// name and schedule the check has settled. SetContext must come first, as it supplies the manager
// and the host window the other steps read.
CComboBox* Combo(const CWnd* w, UINT id) { return w ? static_cast<CComboBox*>(w->GetDlgItem(id)) : nullptr; }

// An absent box, an empty list and no selection all give an empty string, so callers need only one
// test.
CString SelectedText(CComboBox* c) {
    CString s;
    if (c && c->GetCount() > 0 && c->GetCurSel() >= 0) c->GetLBText(c->GetCurSel(), s);
    return s;
}

// The current selection stays when the text is empty or not listed.
void SelectExact(CComboBox* c, const CString& text) {
    if (!c || text.IsEmpty()) return;
    int i = c->FindStringExact(-1, text);
    if (i >= 0) c->SetCurSel(i);
}

CString CachedDeviceName(int nDeviceID) {
    const tagDeviceCameraInfo* d = FindCachedDevice(nDeviceID);
    return d ? CString(d->Name) : CString();
}
CString CachedCameraName(int nDeviceID, int n) {
    const tagDeviceCameraInfo* d = FindCachedDevice(nDeviceID);
    // Camera numbers start at 1 and the name array at 0, so camera 1 reads CameraName[0]. Numbers
    // above 64 are refused even if the device reports more channels.
    if (!d || n < 1 || n > d->NumberOfChannels || n > 64) return CString();
    return CString(d->CameraName[n - 1]);
}
bool AnyFlag(const tagDeviceAccessInfo& a) {
    for (int i = 0; i < a.FlagCount && i < 64; ++i)
        if (a.Flags[i]) return true;
    return false;
}

}  // namespace

// For items 17 to 24, 31 and 57 to 60 a new action starts on the event's own camera; item 25 or 56
// leaves the lists as they were filled.
bool PreselectsEventCamera(int n) { return (n >= 17 && n <= 24) || n == 31 || (n >= 57 && n <= 60); }

BEGIN_MESSAGE_MAP(CDialogEditActionBase, CDialog)
ON_WM_DESTROY()
ON_CBN_SELCHANGE(IDC_ACTION_DEVICE, OnSelChangeDevice)
END_MESSAGE_MAP()

CDialogEditActionBase::CDialogEditActionBase(UINT nIDD, int nActionItem, UINT nCaptionID, std::vector<UINT> controls,
                                             CWnd* pParent)
    : CDialog(nIDD, pParent), m_nActionItem(nActionItem), m_nCaptionID(nCaptionID), m_vControls(std::move(controls)) {}

// Only stores the values. It must run before the dialog opens, since OnInitDialog needs the
// manager and takes the event item, device and channel for the preselection.
void CDialogEditActionBase::SetContext(CDialogAlarmManager* pManager, CWnd* pHost, int nEventItemID, int nDeviceID,
                                       int nChannel) {
    m_pManager = pManager;
    m_pHost = pHost;
    m_nEventItemID = nEventItemID;
    m_nDeviceID = nDeviceID;
    m_nChannel = nChannel;
}

void CDialogEditActionBase::EnableControls(BOOL bEnable) {
    for (UINT id : m_vControls)
        if (CWnd* w = GetDlgItem(id)) w->EnableWindow(bEnable);
}

BOOL CDialogEditActionBase::OnInitDialog() {
    CDialog::OnInitDialog();
    if (m_nCaptionID) {
        CString caption;
        caption.LoadString(m_nCaptionID);
        SetWindowText(caption);
    }
    LoadSchedules(_UserInfo.UserID);
    // The page's lists are filled before ShowCachedAction, which can only select entries that
    // already exist.
    FillPageLists();
    if (HasDeviceLists()) {
        // Group 1 is offered every cached device; other users get only the devices on which they
        // hold a right.
        if (_UserInfo.UserGroupID == 1) FillDeviceComboAll();
        else FillDeviceComboByRights(SelectsFirstDevice());
        // Selecting an item from code sends no CBN_SELCHANGE, so the handler is called here to
        // fill the lists that depend on the device.
        OnSelChangeDevice();
    }
    ASSERT(m_pManager);
    // FindCachedRow is called for its effect too: ShowCachedAction reads the manager's current row
    // after it. The event's camera is used only when no row is cached.
    if (m_pManager && FindCachedRow()) ShowCachedAction();
    else if (HasDeviceLists() && PreselectsEventCamera(m_nEventItemID)) PreselectEventCamera();
    return TRUE;
}

void CDialogEditActionBase::OnDestroy() {
    CDialog::OnDestroy();
    m_listTimeRanges.clear();
}

void CDialogEditActionBase::LoadSchedules(int nUserID) {
    m_vSchedules.clear();
    CString filter;
    filter.Format("[UserID] = %d", nUserID);
    // Sorted by key, so the front element is the schedule with the lowest id. CheckCommon tests
    // that one and FillCommonColumns writes it.
    shell::UseRecordset<CRSWorkingHours>(shell::SetupDb(), filter, "[WorkingHoursID]", [&](CRSWorkingHours& rs) {
        for (; !rs.IsEOF(); rs.MoveNext()) {
            WorkingHoursRecord r{};
            r.WorkingHoursID = rs.m_WorkingHoursID;
            r.UserID = rs.m_UserID;
            zyv::Utf8CopyToField(r.Name, rs.m_Name);
            zyv::Utf8CopyToField(r.Description, rs.m_Description);
            m_vSchedules.push_back(r);
        }
    });
    // The ranges of the last schedule read stay loaded, as the family did;
    // only the first schedule's id is used.
    m_listTimeRanges.clear();
    if (!m_vSchedules.empty()) LoadTimeRanges(m_vSchedules.back().WorkingHoursID, m_listTimeRanges);
}

void CDialogEditActionBase::FillDeviceComboAll() {
    CComboBox* c = Combo(this, IDC_ACTION_DEVICE);
    if (!c) return;
    c->ResetContent();
    // The cache is walked backwards and InsertString at the count appends without sorting, so the
    // device cached last is listed first and becomes the selection.
    for (auto it = _DeviceCache.rbegin(); it != _DeviceCache.rend(); ++it) c->InsertString(c->GetCount(), it->Name);
    c->SetCurSel(0);
}

// Lists a device only if it is cached under a name and has at least one flag set. Without
// bSelectFirst nothing is selected, and the device change handler then returns at once.
void CDialogEditActionBase::FillDeviceComboByRights(bool bSelectFirst) {
    CComboBox* c = Combo(this, IDC_ACTION_DEVICE);
    if (!c) return;
    c->ResetContent();
    for (auto it = _CameraAccess.rbegin(); it != _CameraAccess.rend(); ++it) {
        CString name = CachedDeviceName(it->DeviceID);
        if (!name.IsEmpty() && AnyFlag(*it)) c->InsertString(c->GetCount(), name);
    }
    if (bSelectFirst) c->SetCurSel(0);
}

void CDialogEditActionBase::OnSelChangeDevice() {
    CString device = SelectedText(Combo(this, IDC_ACTION_DEVICE));
    if (device.IsEmpty()) return;
    if (_UserInfo.UserGroupID == 1) FillCameraComboAll(device);
    else FillCameraComboByRights(device);
}

void CDialogEditActionBase::FillCameraComboAll(const CString& device) {
    CComboBox* c = Combo(this, IDC_ACTION_CAMERA);
    if (!c) return;
    c->ResetContent();
    for (const tagDeviceCameraInfo& d : _DeviceCache) {
        if (device != d.Name) continue;
        for (int n = 1; n <= d.NumberOfChannels && n <= 64; ++n)
            if (d.CameraName[n - 1][0]) c->InsertString(c->GetCount(), d.CameraName[n - 1]);
        break;
    }
    c->SetCurSel(0);
}

// A camera needs both its flag and a cached name. With flags 1, 0, 1 and three named cameras, the
// list holds cameras 1 and 3.
void CDialogEditActionBase::FillCameraComboByRights(const CString& device) {
    CComboBox* c = Combo(this, IDC_ACTION_CAMERA);
    if (!c) return;
    c->ResetContent();
    for (const tagDeviceAccessInfo& a : _CameraAccess) {
        if (CachedDeviceName(a.DeviceID) != device) continue;
        for (int n = 1; n <= a.FlagCount && n <= 64; ++n) {
            CString cam = a.Flags[n - 1] ? CachedCameraName(a.DeviceID, n) : CString();
            if (!cam.IsEmpty()) c->InsertString(c->GetCount(), cam);
        }
        break;
    }
    c->SetCurSel(0);
}

void CDialogEditActionBase::PreselectEventCamera() {
    SelectDeviceAndCamera(CachedDeviceName(m_nDeviceID), m_nDeviceID, m_nChannel);
}

// The device is selected first because OnSelChangeDevice rebuilds the camera list; a camera chosen
// before that would be lost. The camera's name comes from the cache by id and channel.
void CDialogEditActionBase::SelectDeviceAndCamera(const char* pszDeviceName, int nDeviceID, int nChannel) {
    SelectExact(Combo(this, IDC_ACTION_DEVICE), pszDeviceName);
    OnSelChangeDevice();
    SelectExact(Combo(this, IDC_ACTION_CAMERA), CachedCameraName(nDeviceID, nChannel));
}

// Asks the database, not the cache, for the id and model. A name without a row brings up message
// 296; without a database it returns false silently.
bool CDialogEditActionBase::FindDeviceByName(const CString& name, int& nDeviceID, int& nModelID) {
    if (!shell::SetupDb()) return false;
    CString filter;
    // The name is escaped so that a quote inside it does not end the SQL literal.
    filter.Format("[Name] = '%s'", EscapeSqlQuotes(name).GetString());
    if (alarmconsole::ReadFirstRow<CRSDevice>(filter, [&](CRSDevice& rs) {
            nDeviceID = rs.m_DeviceID;
            nModelID = rs.m_ModelID;
        }))
        return true;
    shell::ShowStringBox(296);
    return false;
}

// Settles what the row needs before anything is written: the user still in the group, the action
// name, and a first schedule with a positive id.
BOOL CDialogEditActionBase::CheckCommon() {
    auto* app = static_cast<CTalvoraApp*>(AfxGetApp());
    if (!app || !app->IsUserInGroup(_UserInfo.UserID, _UserInfo.UserGroupID)) {
        // Posted, not sent, so this call returns before the main window handles the close.
        if (CWnd* main = AfxGetMainWnd()) main->PostMessage(WM_CLOSE);
        return FALSE;
    }
    // Alarm 12 with action item 3 gives the name "12_3".
    m_strActionName.Format("%d_%d", m_pManager->m_AlarmInfo.AlarmID, m_nActionItem);
    if (m_vSchedules.empty() || m_vSchedules.front().WorkingHoursID <= 0) {
        shell::ShowStringBox(353);
        return FALSE;
    }
    return TRUE;
}

// Needs a successful CheckCommon first, as front() on an empty schedule list is undefined. The key
// is that of the cached row, or 0 when the page found none.
template <class Row>
void CDialogEditActionBase::FillCommonColumns(Row& row, int nCachedKey) {
    // The key column has a different name in each row type; Key picks the right one.
    actionrow::Key(row) = nCachedKey;
    row.AlarmID = m_pManager->m_AlarmInfo.AlarmID;
    row.ActionItemID = m_nActionItem;
    row.ActionID = FindActionId(m_pManager->m_AlarmInfo.ModelID, m_nActionItem);
    zyv::Utf8CopyToField(row.ActionName, m_strActionName);
    row.WorkingHoursID = m_vSchedules.front().WorkingHoursID;
}

// Reads the source boxes of the host window, not the page's own device and camera boxes. An empty
// choice is accepted and leaves the remaining source columns at the zeros set by the caller. With
// bCamera false only the device is taken.
template <class Row>
BOOL CDialogEditActionBase::TakeSource(Row& row, bool bCamera) {
    CComboBox* dev = Combo(m_pHost, IDC_SOURCE_DEVICE);
    CString device = SelectedText(dev);
    if (device.IsEmpty()) return TRUE;
    zyv::Utf8CopyToField(row.DeviceName, device);
    if (!FindDeviceByName(device, row.DeviceID, row.ModelID)) {
        dev->SetFocus();
        UpdateData(FALSE);
        return FALSE;
    }
    if (!bCamera) return TRUE;
    CComboBox* cam = Combo(m_pHost, IDC_SOURCE_CAMERA);
    CString camera = SelectedText(cam);
    if (camera.IsEmpty()) return TRUE;
    CString filter;
    // The camera is sought under the device just found, so row.DeviceID must be filled before
    // this.
    filter.Format("[DeviceID] = %d AND [Name] = '%s'", row.DeviceID, EscapeSqlQuotes(camera).GetString());
    if (!alarmconsole::ReadFirstRow<CRSCamera>(filter, [&](CRSCamera& rs) {
            row.ActionChannelNumber = static_cast<short>(rs.m_CameraNumber);
            row.ChannelNumber = row.ActionChannelNumber;
        })) {
        AfxMessageBox("No camrea exist in the database.");
        cam->SetFocus();
        UpdateData(FALSE);
        return FALSE;
    }
    return TRUE;
}

// ---- pop-up video, instant viewer, instant playback ---------------------------

namespace {
std::vector<UINT> DeviceControls() {
    return {IDC_ACTION_DEVICE_LABEL, IDC_ACTION_DEVICE, IDC_ACTION_CAMERA_LABEL, IDC_ACTION_CAMERA};
}
}  // namespace

CDialogEditActionPopupVideo::CDialogEditActionPopupVideo(CWnd* p)
    : CDialogEditActionSimple(IDD, kActionPopupVideo, 405, DeviceControls(), p) {}
CDialogEditActionInstantViewer::CDialogEditActionInstantViewer(CWnd* p)
    : CDialogEditActionSimple(IDD, kActionInstantViewer, 399, DeviceControls(), p) {}
CDialogEditActionPlayback::CDialogEditActionPlayback(CWnd* p)
    : CDialogEditActionSimple(IDD, kActionPlayback, 403, DeviceControls(), p) {}

BOOL CDialogEditActionSimple::FindCachedRow() {
    return m_pManager->FindSubAlarmAction(m_pManager->m_AlarmInfo.AlarmID, m_nActionItem);
}

void CDialogEditActionSimple::ShowCachedAction() {
    const tagSubAlarmActionRow* r = m_pManager->CurrentSubAlarmAction();
    if (!r) return;
    m_strActionName = r->ActionName;
    SelectDeviceAndCamera(r->DeviceName, r->DeviceID, r->ChannelNumber);
}

// FALSE means a step refused the input. The order is fixed: the check supplies the action name,
// and the cached key must be known before the common columns are filled.
BOOL CDialogEditActionSimple::SaveAction() {
    UpdateData(TRUE);
    // Columns this page never sets, such as preset or relay, are therefore stored as 0.
    std::memset(&m_Row, 0, sizeof m_Row);
    if (!CheckCommon()) return FALSE;
    int key = FindCachedRow() ? m_pManager->CurrentSubAlarmAction()->SubAlarmActionID : 0;
    FillCommonColumns(m_Row, key);
    if (!TakeSource(m_Row, true)) return FALSE;
    return actionrow::Save(m_Row, *m_pManager);
}

// The templates used by the pages of the other files.
template void CDialogEditActionBase::FillCommonColumns(tagSubAlarmActionRow&, int);
// The template bodies are visible only in this file, so a row type used by another file needs its
// pair of instantiations here or the link fails.
template void CDialogEditActionBase::FillCommonColumns(tagSubAlarmFtpActionRow&, int);
template void CDialogEditActionBase::FillCommonColumns(tagSubAlarmEMailActionRow&, int);
template BOOL CDialogEditActionBase::TakeSource(tagSubAlarmActionRow&, bool);
template BOOL CDialogEditActionBase::TakeSource(tagSubAlarmFtpActionRow&, bool);
template BOOL CDialogEditActionBase::TakeSource(tagSubAlarmEMailActionRow&, bool);
