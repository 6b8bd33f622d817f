/*
 * Edits the rule of the signal chosen in the manager window: its use flag, time schedule, priority
 * and actions. The dialog works directly on the manager's m_AlarmInfo and finds and deletes action
 * rows through the manager. Each of its slots ties a check box to an action item and an editor
 * page, a child dialog made during initialisation and destroyed with the window. Ticking a box
 * only enables its page. OK writes the rule, then saves or deletes each action, all in one
 * transaction; a failure rolls it back and restores the manager's earlier state.
 */
#include <alarmconsole/DialogAlarmSetup.h>

#include <alarmconsole/AlarmRuleEvaluation.h>
#include <alarmconsole/DialogAlarmManager.h>
#include <alarms/WorkingHoursEditors.h>
#include <clientdb/recordsets.h>
#include <shell/Helpers.h>
#include <shell/UserCache.h>
#include <mfc/controls.h>
#include <mfc/resource.h>
#include <win/utf8text.h>

#include "DbUse.h"
#include "RuleTransaction.h"

namespace {

using namespace zyv::res;

// The control stays in the template and can still be found by its id; it just starts out
// invisible.
DlgItem Hidden(DlgItem d) {
    d.style &= ~WS_VISIBLE;
    return d;
}

// A local static is built on first use, so it is ready when the registrar below asks for it during
// start-up. It lives until the program ends, which matters because Register is given its address.
const Source& Resources() {
    static const Source s{{},
                          {{1103,
                            "Alarm Setup",
                            DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU,
                            0,
                            0,
                            411,
                            404,
                            "MS Sans Serif",
                            9,
                            {LText("Device :", 1312, 12, 10, 40, 8),
                             LText("Device", 1313, 55, 10, 150, 8),
                             LText("Camera :", 1314, 210, 10, 40, 8),
                             LText("Camera", 1636, 253, 10, 150, 8),
                             CheckBox("Process the event as an alarm", 1196, 12, 26, 150, 10),
                             GroupBox("Alarm", 1192, 7, 40, 397, 50),
                             LText("Time Schedule:", 1185, 14, 54, 55, 8),
                             ComboBox(1186, 72, 52, 180, 120),
                             PushButton("Property", 1078, 258, 51, 60, 14),
                             PushButton("Time Schedule", 1079, 322, 51, 72, 14),
                             Hidden(LText("Priority:", 1187, 14, 72, 55, 8)),
                             ComboBox(1188, 72, 70, 180, 120),
                             GroupBox("Action Source", 1022, 7, 94, 397, 32),
                             LText("Device :", 1316, 14, 108, 35, 8),
                             ComboBox(1278, 50, 106, 150, 120),
                             LText("Camera :", 1317, 208, 108, 35, 8),
                             ComboBox(1279, 244, 106, 150, 120),
                             GroupBox("Action Item", 1193, 7, 130, 397, 245),
                             CheckBox("Pop-up thumbnail image", 1197, 14, 142, 120, 10),
                             CheckBox("Pop-up Instant Viewer", 1202, 200, 142, 120, 10),
                             CheckBox("Pop-up Instant Player", 1203, 14, 156, 120, 10),
                             CheckBox("Go to preset", 1204, 14, 172, 120, 10),
                             CheckBox("Play notification sound", 1205, 14, 204, 120, 10),
                             CheckBox("Send e-mail", 1206, 14, 236, 120, 10),
                             CheckBox("Send image to FTP server", 1207, 14, 268, 120, 10),
                             Hidden(CheckBox("Activate relay-output", 1208, 200, 156, 120, 10)),
                             GroupBox("", 1199, 10, 198, 390, 30),
                             GroupBox("", 1200, 10, 166, 390, 30),
                             GroupBox("", 1357, 10, 262, 390, 30),
                             GroupBox("", 1018, 10, 230, 390, 30),
                             DefPushButton("OK", IDOK, 298, 383, 50, 14),
                             PushButton("Cancel", IDCANCEL, 354, 383, 50, 14)}}},
                          {},
                          {},
                          {},
                          {}};
    return s;
}
// The constructor of this one object registers the dialog template before main runs, so no other
// code has to do it.
struct Registrar {
    Registrar() { Register(&Resources()); }
} s_registrar;

// Callers use the result without a null test, so the id has to name a combo box that exists in the
// window.
CComboBox* Combo(CWnd* w, UINT id) { return static_cast<CComboBox*>(w->GetDlgItem(id)); }

// Index 0 holds the text of priority 1. AlarmPriorityText hands out pointers into this array,
// which the manager's panel uses as well.
const char* const kPriorities[5] = {"Severe (Red)", "High (Orange)", "Elevated (Yellow)", "Guarded (Blue)",
                                    "Low (Green)"};

// Without a match the present selection stays, which is why callers select a default first.
void SelectByData(CComboBox* c, int data) {
    for (int i = 0; i < c->GetCount(); ++i)
        if (static_cast<int>(c->GetItemData(i)) == data) c->SetCurSel(i);
}

// Returns the caller's fallback when the list is empty or nothing is selected.
int SelectedData(CComboBox* c, int none) {
    return c->GetCount() > 0 && c->GetCurSel() >= 0 ? static_cast<int>(c->GetItemData(c->GetCurSel())) : none;
}

bool AnyFlag(const tagDeviceAccessInfo& a) {
    for (int i = 0; i < a.FlagCount && i < 64; ++i)
        if (a.Flags[i]) return true;
    return false;
}

}  // namespace

// One range handler serves the action check boxes. OnActionCheck compares the id with the slots,
// so an id in the range that belongs to no slot has no effect.
BEGIN_MESSAGE_MAP(CDialogAlarmSetup, CDialog)
ON_WM_DESTROY()
ON_WM_SIZE()
ON_WM_QUERYDRAGICON()
ON_COMMAND_RANGE(CDialogAlarmSetup::IDC_CHECK_POPUP, CDialogAlarmSetup::IDC_CHECK_RELAY, OnActionCheck)
ON_CBN_SELCHANGE(IDC_SOURCE_DEVICE, OnSourceDeviceChanged)
ON_BN_CLICKED(IDC_SCHEDULE_MANAGER, OnScheduleManager)
ON_BN_CLICKED(IDC_SCHEDULE_PROPERTY, OnScheduleProperty)
END_MESSAGE_MAP()

CDialogAlarmSetup::CDialogAlarmSetup(CWnd* pParent) : CDialog(IDD, pParent) {
    // The order is fixed, as LayoutActionEditors picks slots 3, 5, 6 and 7 by index. The last
    // value tells whether the editor page is visible; pages marked false are still created and
    // still save their action.
    m_slots[0] = {IDC_CHECK_POPUP, kActionPopupVideo, nullptr, false};
    m_slots[1] = {IDC_CHECK_VIEWER, kActionInstantViewer, nullptr, false};
    m_slots[2] = {IDC_CHECK_PLAYBACK, kActionPlayback, nullptr, false};
    m_slots[3] = {IDC_CHECK_PRESET, kActionGoToPreset, nullptr, true};
    m_slots[4] = {IDC_CHECK_RELAY, kActionRelay, nullptr, false};
    m_slots[5] = {IDC_CHECK_SOUND, kActionAlertSound, nullptr, true};
    m_slots[6] = {IDC_CHECK_EMAIL, kActionEMail, nullptr, true};
    m_slots[7] = {IDC_CHECK_FTP, kActionFtp, nullptr, true};
}

CDialogAlarmSetup::~CDialogAlarmSetup() = default;

// The page stays owned by its slot. Null comes back for an unknown action item and for a slot
// whose page has not been made.
CDialogEditActionBase* CDialogAlarmSetup::Page(int nActionItem) {
    for (Slot& s : m_slots)
        if (s.item == nActionItem) return s.page.get();
    return nullptr;
}

BOOL CDialogAlarmSetup::OnInitDialog() {
    CDialog::OnInitDialog();
    m_hIcon = AfxGetApp() ? AfxGetApp()->LoadIcon(CDialogAlarmManager::kIconID) : nullptr;
    if (m_hIcon) {
        SetIcon(m_hIcon, TRUE);
        SetIcon(m_hIcon, FALSE);
    }
    ASSERT(m_pManager);
    // Everything below reads the manager's rule. Leaving here also keeps m_bInitialised false, so
    // OnSize does no layout.
    if (!m_pManager) return TRUE;
    const tagAlarmRuleInfo& a = m_pManager->m_AlarmInfo;
    CheckDlgButton(IDC_USE, a.Use ? BST_CHECKED : BST_UNCHECKED);
    FillSchedules();
    FillPriorities();
    CreateActionEditors();
    SetDlgItemText(IDC_DEVICE_TEXT, m_pManager->m_strDeviceText);
    SetDlgItemText(IDC_CAMERA_TEXT, m_pManager->m_strCameraText);
    FillSourceDevices();
    OnSourceDeviceChanged();
    // The find call makes the row it finds the current one, which the next line fetches, so the
    // two belong together. A saved pop-up action decides the preselected source before the event's
    // own camera is considered.
    if (a.AlarmID >= 1 && m_pManager->FindSubAlarmAction(a.AlarmID, kActionPopupVideo)) {
        const tagSubAlarmActionRow* r = m_pManager->CurrentSubAlarmAction();
        SelectSource(r->DeviceName, r->DeviceID, r->ChannelNumber);
    } else if (PreselectsEventCamera(a.EventItemID)) {
        // If the device is not in the cache the name is empty, and SelectSource then leaves the
        // device selection as it is.
        const tagDeviceCameraInfo* d = FindCachedDevice(a.DeviceID);
        SelectSource(d ? d->Name : "", a.DeviceID, a.EventChannelNumber);
    }
    // Kept in a member because SaveRuleAndActions needs the same answer later to leave the
    // playback action alone.
    m_bPlaybackOffered = CanOfferPlayback();
    if (CWnd* w = GetDlgItem(IDC_CHECK_PLAYBACK)) w->ShowWindow(m_bPlaybackOffered ? SW_SHOW : SW_HIDE);
    LayoutActionEditors();
    // Set last: size messages can arrive while the window is still being built, and OnSize must
    // not lay out pages that do not exist yet.
    m_bInitialised = true;
    return TRUE;
}

// The editors are laid out again at every size change once they all exist.
void CDialogAlarmSetup::OnSize(UINT nType, int cx, int cy) {
    CDialog::OnSize(nType, cx, cy);
    if (m_bInitialised) LayoutActionEditors();
}

HCURSOR CDialogAlarmSetup::OnQueryDragIcon() { return reinterpret_cast<HCURSOR>(m_hIcon); }

void CDialogAlarmSetup::FillSchedules() {
    CComboBox* c = Combo(this, IDC_SCHEDULE);
    c->ResetContent();
    CString filter;
    filter.Format("[UserID] = %d", _UserInfo.UserID);
    shell::UseRecordset<CRSWorkingHours>(shell::SetupDb(), filter, "[WorkingHoursID]", [&](CRSWorkingHours& rs) {
        for (; !rs.IsEOF(); rs.MoveNext()) {
            // Inserting at the end keeps the order by id. Here the item data is the schedule's id,
            // not a vector index as in the manager window.
            int i = c->InsertString(c->GetCount(), rs.m_Name);
            c->SetItemData(i, static_cast<DWORD_PTR>(rs.m_WorkingHoursID));
        }
    });
    // The first entry is the default. The rule's own schedule replaces it below if it is still in
    // the list.
    c->SetCurSel(0);
    if (CWnd* w = GetDlgItem(IDC_SCHEDULE_PROPERTY)) w->EnableWindow(c->GetCount() > 0);
    if (m_pManager->m_AlarmInfo.WorkingHoursID > 0) SelectByData(c, m_pManager->m_AlarmInfo.WorkingHoursID);
}

void CDialogAlarmSetup::OnScheduleManager() {
    CDialogWorkingHoursManager manager;
    manager.DoModal();
    // The schedules may have changed in the manager, so the list is read again. The selection goes
    // back to the schedule stored in the rule, or to the first entry.
    FillSchedules();
}

void CDialogAlarmSetup::OnScheduleProperty() {
    const int id = SelectedData(Combo(this, IDC_SCHEDULE), -1);
    // With an empty list the id is -1 and there is nothing to show.
    if (id <= 0) return;
    WorkingHoursRecord record{};
    CString filter;
    filter.Format("[WorkingHoursID] = %d", id);
    shell::UseRecordset<CRSWorkingHours>(shell::SetupDb(), filter, nullptr, [&](CRSWorkingHours& rs) {
        // If the row is gone the record stays zero. The owner test below is then skipped, and the
        // ScheduleExists check follows with an empty name.
        if (rs.IsEOF()) return;
        record.WorkingHoursID = rs.m_WorkingHoursID;
        record.UserID = rs.m_UserID;
        zyv::Utf8CopyToField(record.Name, rs.m_Name);
    });
    if (record.WorkingHoursID && record.UserID != _UserInfo.UserID) {
        CString t;
        t.LoadString(150);
        AfxMessageBox(t, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    if (!CDialogWorkingHoursManager::ScheduleExists(id, record.UserID, record.Name)) return;
    CDialogWorkingHoursProperty view;
    view.LoadSchedule(record);
    view.DoModal();
}

void CDialogAlarmSetup::FillPriorities() {
    CComboBox* c = Combo(this, IDC_PRIORITY);
    c->ResetContent();
    // The item data is the priority itself, 1 to 5, while the position runs from 0 to 4.
    for (int i = 0; i < 5; ++i) c->SetItemData(c->AddString(kPriorities[i]), static_cast<DWORD_PTR>(i + 1));
    c->SetCurSel(0);
    // SelectByData ignores a value that is not in the list: a stored priority of 9 would leave the
    // first entry selected.
    if (m_pManager->m_AlarmInfo.Priority > 0) SelectByData(c, m_pManager->m_AlarmInfo.Priority);
}

namespace {
// Returns the page object and, through idd, the template it has to be created from. The window
// does not exist until the caller runs Create. An unknown action item gives null, and the caller
// then disables the check box.
std::unique_ptr<CDialogEditActionBase> MakePage(int item, CWnd* parent, UINT& idd) {
    switch (item) {
    case kActionPopupVideo:
        idd = CDialogEditActionPopupVideo::IDD;
        return std::make_unique<CDialogEditActionPopupVideo>(parent);
    case kActionInstantViewer:
        idd = CDialogEditActionInstantViewer::IDD;
        return std::make_unique<CDialogEditActionInstantViewer>(parent);
    case kActionPlayback:
        idd = CDialogEditActionPlayback::IDD;
        return std::make_unique<CDialogEditActionPlayback>(parent);
    case kActionGoToPreset:
        idd = CDialogEditActionGoToPreset::IDD;
        return std::make_unique<CDialogEditActionGoToPreset>(parent);
    case kActionRelay: idd = CDialogEditActionRelay::IDD; return std::make_unique<CDialogEditActionRelay>(parent);
    case kActionAlertSound:
        idd = CDialogEditActionAlertSound::IDD;
        return std::make_unique<CDialogEditActionAlertSound>(parent);
    case kActionEMail: idd = CDialogEditActionEMail::IDD; return std::make_unique<CDialogEditActionEMail>(parent);
    case kActionFtp: idd = CDialogEditActionFtp::IDD; return std::make_unique<CDialogEditActionFtp>(parent);
    default: return nullptr;
    }
}
}  // namespace

// Works in two passes: the first ticks the boxes from the stored actions and makes the pages, the
// second enables or disables each page's controls to match its box.
void CDialogAlarmSetup::CreateActionEditors() {
    const tagAlarmRuleInfo& a = m_pManager->m_AlarmInfo;
    for (Slot& s : m_slots) {
        // E-mail and FTP actions are kept apart from the others, so each has its own find call. A
        // rule that has never been saved has no AlarmID of 1 or more, and its boxes all start
        // unticked.
        if (s.item == kActionEMail) s.had = a.AlarmID >= 1 && m_pManager->FindSubAlarmEMailAction(a.AlarmID, s.item);
        else if (s.item == kActionFtp) s.had = a.AlarmID >= 1 && m_pManager->FindSubAlarmFtpAction(a.AlarmID, s.item);
        else s.had = a.AlarmID >= 1 && m_pManager->FindSubAlarmAction(a.AlarmID, s.item);
        CheckDlgButton(s.check, s.had ? BST_CHECKED : BST_UNCHECKED);
        if (!s.page) {
            UINT idd = 0;
            s.page = MakePage(s.item, this, idd);
            if (s.page) {
                // The context goes in before Create because a dialog's WM_INITDIALOG handler
                // already runs inside Create and may need it.
                s.page->SetContext(m_pManager, this, a.EventItemID, a.DeviceID, a.EventChannelNumber);
                s.page->Create(idd, this);
            }
        }
        // A page that is not shown still exists as a window, so its SaveAction can be called like
        // that of the others.
        if (s.page) s.page->ShowWindow(s.shown ? SW_SHOW : SW_HIDE);
        else if (CWnd* box = GetDlgItem(s.check)) box->EnableWindow(FALSE);
    }
    for (Slot& s : m_slots)
        if (s.page) OnActionCheck(s.check);
}

// Called for clicks and once per page during set-up. The page's controls follow the check box;
// nothing is saved or deleted until OK.
void CDialogAlarmSetup::OnActionCheck(UINT nID) {
    for (Slot& s : m_slots) {
        if (s.check != nID || !s.page) continue;
        BOOL on = IsDlgButtonChecked(nID) == BST_CHECKED;
        // Ticking e-mail with no address to choose from, or FTP below with no server, brings up a
        // message. The box stays ticked and the page is enabled all the same.
        if (on && s.item == kActionEMail && Combo(s.page.get(), CDialogEditActionEMail::IDC_ADDRESS)->GetCount() == 0)
            shell::ShowStringBox(312);
        if (on && s.item == kActionFtp && Combo(s.page.get(), CDialogEditActionFtp::IDC_SERVER)->GetCount() == 0)
            shell::ShowStringBox(311);
        s.page->EnableControls(on);
    }
}

void CDialogAlarmSetup::FillSourceDevices() {
    CComboBox* c = Combo(this, IDC_SOURCE_DEVICE);
    c->ResetContent();
    // User group 1 sees every named device with channels. Other groups see only devices for which
    // at least one camera flag is set.
    if (_UserInfo.UserGroupID == 1) {
        for (const tagDeviceCameraInfo& d : _DeviceCache)
            if (d.Name[0] && d.NumberOfChannels > 0) c->InsertString(c->GetCount(), d.Name);
    } else {
        for (const tagDeviceAccessInfo& a : _CameraAccess) {
            const tagDeviceCameraInfo* d = FindCachedDevice(a.DeviceID);
            if (d && d->Name[0] && AnyFlag(a)) c->InsertString(c->GetCount(), d->Name);
        }
    }
    c->SetCurSel(0);
}

// Lists the cameras of the first cached device with this name. If no device matches, the list
// stays empty.
void CDialogAlarmSetup::FillSourceCameras(const CString& device) {
    CComboBox* c = Combo(this, IDC_SOURCE_CAMERA);
    c->ResetContent();
    for (const tagDeviceCameraInfo& d : _DeviceCache) {
        if (device != d.Name) continue;
        const tagDeviceAccessInfo* access = nullptr;
        // For the other groups the device's access row is looked up. If there is none, access
        // stays null and the test in the loop leaves every camera out.
        if (_UserInfo.UserGroupID != 1)
            for (const tagDeviceAccessInfo& a : _CameraAccess)
                if (a.DeviceID == d.DeviceID) access = &a;
        for (int n = 1; n <= d.NumberOfChannels && n <= 64; ++n) {
            if (!d.CameraName[n - 1][0]) continue;
            if (_UserInfo.UserGroupID != 1 && (!access || n > access->FlagCount || !access->Flags[n - 1])) continue;
            // Skipped cameras leave no gap, so a list position is not a channel number: if camera
            // 2 has no name, camera 3 stands at index 1. SelectSource therefore finds cameras by
            // name.
            c->InsertString(c->GetCount(), d.CameraName[n - 1]);
        }
        break;
    }
    c->SetCurSel(0);
}

// Also called directly, because selecting an entry with SetCurSel does not send the change
// notification.
void CDialogAlarmSetup::OnSourceDeviceChanged() {
    CComboBox* c = Combo(this, IDC_SOURCE_DEVICE);
    CString device;
    if (c->GetCount() > 0 && c->GetCurSel() >= 0) c->GetLBText(c->GetCurSel(), device);
    FillSourceCameras(device);
}

// Selects the device first, then refills the camera list for it, and only then looks for the
// camera, which could not be found in another device's list.
void CDialogAlarmSetup::SelectSource(const char* pszDevice, int nDeviceID, int nChannel) {
    CComboBox* dev = Combo(this, IDC_SOURCE_DEVICE);
    if (pszDevice && *pszDevice) {
        int i = dev->FindStringExact(-1, pszDevice);
        if (i >= 0) dev->SetCurSel(i);
    }
    OnSourceDeviceChanged();
    const tagDeviceCameraInfo* d = FindCachedDevice(nDeviceID);
    // The channel is checked against the device and the limit of 64 before it is used as an index.
    // An unsuitable channel leaves the first camera selected.
    if (d && nChannel >= 1 && nChannel <= d->NumberOfChannels && nChannel <= 64 && d->CameraName[nChannel - 1][0]) {
        CComboBox* cam = Combo(this, IDC_SOURCE_CAMERA);
        int i = cam->FindStringExact(-1, d->CameraName[nChannel - 1]);
        if (i >= 0) cam->SetCurSel(i);
    }
}

// Playback needs a model of kind 1 or 2. User group 1 then always gets it; other users need an
// access entry with the hard drive flag for this very device.
bool CDialogAlarmSetup::CanOfferPlayback() const {
    const tagAlarmRuleInfo& a = m_pManager->m_AlarmInfo;
    int kind = GetModelKind(a.ModelID);
    if (kind != 1 && kind != 2) return false;
    if (_UserInfo.UserGroupID == 1) return true;
    for (const tagHardDriveAccessInfo& h : _HardDriveAccess)
        if (h.DeviceID == a.DeviceID && h.HardDrive) return true;
    return false;
}

bool CDialogAlarmSetup::SaveAlarm() {
    tagAlarmRuleInfo& a = m_pManager->m_AlarmInfo;
    if (a.UserID != _UserInfo.UserID) return true;
    UpdateData(TRUE);
    // The values go straight into the manager's record, before the database has accepted them.
    // OnOK takes a copy beforehand so that it can undo this.
    a.Use = IsDlgButtonChecked(IDC_USE) == BST_CHECKED ? 1 : 0;
    a.Mode = 1;
    a.AcknowledgmentMode = 0;
    a.AcknowledgmentTime = 0;
    // Without a schedule -1 is stored; without a selected priority, 1.
    a.WorkingHoursID = SelectedData(Combo(this, IDC_SCHEDULE), -1);
    a.Priority = SelectedData(Combo(this, IDC_PRIORITY), 1);
    // The row may have been deleted since the rule was loaded, so its existence is checked before
    // updating. If it is gone, or the rule is new, a row is inserted.
    if (a.AlarmID > 0 && m_pManager->AlarmRowExists(a.AlarmID)) return m_pManager->UpdateAlarmRow() != FALSE;
    return m_pManager->InsertAlarmRow() != FALSE;
}

// Each find call selects the row that the delete call after it removes, so nothing may come
// between them. If no such action is stored, an unticked box changes nothing.
void CDialogAlarmSetup::DeleteAction(const Slot& s) {
    const int alarm = m_pManager->m_AlarmInfo.AlarmID;
    if (s.item == kActionEMail) {
        if (m_pManager->FindSubAlarmEMailAction(alarm, s.item)) m_pManager->DeleteCurrentSubAlarmEMailAction();
    } else if (s.item == kActionFtp) {
        if (m_pManager->FindSubAlarmFtpAction(alarm, s.item)) m_pManager->DeleteCurrentSubAlarmFtpAction();
    } else if (m_pManager->FindSubAlarmAction(alarm, s.item)) {
        m_pManager->DeleteCurrentSubAlarmAction();
    }
}

bool CDialogAlarmSetup::SaveRuleAndActions() {
    // The rule goes first because the action steps work with m_AlarmInfo.AlarmID, which a new rule
    // does not have until its row is inserted.
    if (!SaveAlarm()) return false;
    for (Slot& s : m_slots) {
        if (!s.page) continue;
        // When playback is not offered its box is hidden, so its state is no choice of the user: a
        // stored playback action is neither rewritten nor deleted.
        if (s.item == kActionPlayback && !m_bPlaybackOffered) continue;
        if (IsDlgButtonChecked(s.check) == BST_CHECKED) {
            // The first page that fails ends the loop. The actions written before it are undone by
            // the rollback in OnOK.
            if (!s.page->SaveAction()) return false;
        } else {
            DeleteAction(s);
        }
    }
    return true;
}

namespace {
// Whether a page has asked the main window to close (the user left the group).
bool MainWindowClosing() {
    // The message is only looked at with PM_NOREMOVE and stays in the queue, so the main window
    // still receives its close request.
    CWnd* main = AfxGetMainWnd();
    MSG msg;
    return main && main->GetSafeHwnd() &&
           ::PeekMessage(&msg, main->GetSafeHwnd(), WM_CLOSE, WM_CLOSE, PM_NOREMOVE) != FALSE;
}
}  // namespace

void CDialogAlarmSetup::OnOK() {
    CDatabase* db = shell::SetupDb();
    if (!db) return;
    // Taken before anything is saved, since SaveAlarm changes m_AlarmInfo at once and a rollback
    // in the database does not reach the manager's memory.
    const CDialogAlarmManager::RuleState before = m_pManager->SaveRuleState();
    alarmconsole::CRuleTransaction transaction(db);
    // If no transaction can be started, nothing has been changed yet; the message is shown and the
    // dialog stays open.
    if (!transaction.Began()) {
        shell::ShowStringBox(285);
        return;
    }
    // Commit is reached only if the rule and all actions were saved. A failed commit is handled
    // like a failed save.
    if (!SaveRuleAndActions() || !transaction.Commit()) {
        // Nothing of this OK stays: not the rule row, not the actions
        // written before the one that failed, not their mirrors.
        transaction.Rollback();
        m_pManager->RestoreRuleState(before);
        // The program is closing: this dialog and the manager end first,
        // so that nothing runs under their modal loops while the frame goes.
        if (MainWindowClosing()) EndDialog(kEndedForClose);
        // Unless the program is closing, the dialog stays open with the user's entries, so OK can
        // be tried again.
        return;
    }
    // Comes after the commit, so a rolled-back attempt does not get here.
    ForgetAlarmSchedules();
    EndDialog(IDOK);
}

void CDialogAlarmSetup::OnDestroy() {
    // Cleared first, so a late size message cannot start a layout while the pages are being taken
    // down.
    m_bInitialised = false;
    for (Slot& s : m_slots)
        if (s.page) {
            // The window goes before its C++ object, because messages sent during destruction are
            // still handled by that object.
            if (s.page->GetSafeHwnd()) s.page->DestroyWindow();
            s.page.reset();
        }
    CDialog::OnDestroy();
    if (m_hIcon) ::DestroyIcon(m_hIcon);
    m_hIcon = nullptr;
}

// Stacks the check boxes and their pages from top to bottom, each position following from the
// heights above it. All positions are in pixels relative to the client area.
void CDialogAlarmSetup::LayoutActionEditors() {
    CRect client;
    GetClientRect(&client);
    CWnd* popup = GetDlgItem(IDC_CHECK_POPUP);
    if (!popup) return;
    CRect box;
    popup->GetClientRect(&box);
    // All check boxes are taken to be as high as this one.
    const int h = box.Height(), L = client.left, T = client.top;
    auto place = [&](UINT id, int x, int y) {
        if (CWnd* w = GetDlgItem(id)) w->SetWindowPos(nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    };
    int y = 280;
    place(IDC_CHECK_POPUP, L + 23, T + 280);
    // Leaves 7 pixels below the pop-up box, and the step after playback does the same. With h = 13
    // the pop-up box is at 280, playback at 300 and the preset box at 320.
    y = h + 287;
    place(IDC_CHECK_PLAYBACK, L + 23, T + y);
    y += h + 2 + 5;
    // In the order of the loop below: the frames around preset, sound, e-mail and FTP.
    const UINT groups[4] = {1200, 1199, 1018, 1357};
    int ftpWidth = -1;
    for (int k = 0; k < 4; ++k) {
        // Gives slots 3, 5, 6 and 7 for k = 0 to 3. The slots in between and before have no
        // visible page to stack.
        Slot& s = m_slots[k == 0 ? 3 : k + 4];
        place(s.check, L + 23, T + y);
        int paneHeight = 0;
        if (s.page && s.page->GetSafeHwnd()) {
            CRect pane;
            s.page->GetWindowRect(&pane);
            paneHeight = pane.Height();
            s.page->SetWindowPos(nullptr, L + 38, T + y + h + 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
            // The frame starts 9 pixels above its check box and ends 5 below the page. With h =
            // 13, y = 320 and a page 40 high it runs from 311 to 378; the next check box is at
            // 387, so its frame starts at exactly 378.
            if (CWnd* g = GetDlgItem(groups[k]))
                g->SetWindowPos(nullptr, 18, T + y - 9, L + 38 + pane.Width() - 13, h + paneHeight + 14, SWP_NOZORDER);
            if (s.item == kActionFtp) ftpWidth = pane.Width();
        }
        // Nothing is stacked below the FTP page, so the last round does not advance y.
        if (k < 3) y += h + 2 + paneHeight + 12;
    }
    // The FTP page's width sets the column for the instant viewer box, which shares the pop-up
    // box's row. A page 347 wide gives w = 400 and puts the box at x = 210. Without the page the
    // fallback of 23 is used.
    const int w = ftpWidth >= 0 ? ftpWidth + 53 : 23;
    place(IDC_CHECK_VIEWER, L + w / 2 + 10, T + 280);
}

// Turns a priority of 1 to 5 into its text: 1 gives "Severe (Red)". Any other number gives null,
// so callers have to pass a value in range or test the result. The text is static and must not be
// freed.
const char* AlarmPriorityText(int nPriority) {
    return nPriority >= 1 && nPriority <= 5 ? kPriorities[nPriority - 1] : nullptr;
}
