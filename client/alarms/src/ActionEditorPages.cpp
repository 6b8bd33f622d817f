// The go-to-preset, relay and alert sound action editor pages.
#include <alarms/ActionEditors.h>

#include "ActionRowWrite.h"

#include <alarmconsole/DialogAlarmManager.h>
#include <shell/Helpers.h>
#include <shell/UserCache.h>
#include <mfc/commctrl.h>
#include <mfc/controls.h>
#include <mfc/filedlg.h>
#include <win/utf8text.h>

#include "DbUse.h"

#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// Fills, shows and saves the pages for a camera preset, a relay output and an alert sound, which
// all write the same kind of row. On opening, FillPageLists sets the defaults and ShowCachedAction
// then lays the saved values over them; on the preset and relay pages a device change in between
// rebuilds the dependent list. Saving zeroes the row, runs the shared checks, fills the common and
// source columns, adds the page's own columns and hands the row to actionrow::Save.
CComboBox* Combo(const CWnd* w, UINT id) { return static_cast<CComboBox*>(w->GetDlgItem(id)); }

CString SelectedText(CComboBox* c) {
    CString s;
    if (c && c->GetCount() > 0 && c->GetCurSel() >= 0) c->GetLBText(c->GetCurSel(), s);
    return s;
}

// Lists 1 to count and selects the first item. Presets are later found by their text, not by
// position.
void FillNumbers(CComboBox* c, int count) {
    c->ResetContent();
    for (int n = 1; n <= count; ++n) {
        CString t;
        t.Format("%d", n);
        c->AddString(t);
    }
    c->SetCurSel(0);
}

constexpr UINT IDS_RELAY_OUTPUT = 507;
constexpr UINT IDS_BAD_SOUND = 155, IDS_BAD_DWELL = 154;

}  // namespace

// Vendor code 0 gives 64 presets and code 3 gives 3. The 0 for other vendors tells
// RefreshPresetList to leave the list as it is.
int PresetCountForModel(int nModelID) {
    switch (GetModelVendorCode(nModelID)) {
    case 0: return 64;
    case 3: return 3;
    default: return 0;
    }
}

// ---- go to preset --------------------------------------------------------------------

CDialogEditActionGoToPreset::CDialogEditActionGoToPreset(CWnd* p)
    : CDialogEditActionSimple(
          IDD, kActionGoToPreset, 397,
          {IDC_ACTION_DEVICE_LABEL, IDC_ACTION_DEVICE, IDC_ACTION_CAMERA_LABEL, IDC_ACTION_CAMERA, 1196, IDC_PRESET},
          p) {}

// The numbers 1 to 8 stand until a chosen device's model yields its own count.
void CDialogEditActionGoToPreset::FillPageLists() { FillNumbers(Combo(this, IDC_PRESET), 8); }

void CDialogEditActionGoToPreset::OnSelChangeDevice() {
    // The base handler refills the cameras; the presets follow from the same device.
    CDialogEditActionBase::OnSelChangeDevice();
    RefreshPresetList();
}

// The box holds only device names, so the model is looked up in the database. When the lookup
// fails the present list stays.
void CDialogEditActionGoToPreset::RefreshPresetList() {
    CString device = SelectedText(Combo(this, IDC_ACTION_DEVICE));
    if (device.IsEmpty()) return;
    int id = 0, model = 0;
    if (!FindDeviceByName(device, id, model)) return;
    if (int count = PresetCountForModel(model)) FillNumbers(Combo(this, IDC_PRESET), count);
}

void CDialogEditActionGoToPreset::ShowCachedAction() {
    // This must come first: it selects the device, which rebuilds the preset list and puts the
    // selection back on the first number.
    CDialogEditActionSimple::ShowCachedAction();
    const tagSubAlarmActionRow* r = m_pManager->CurrentSubAlarmAction();
    // Saving without a selection stores -1, so values of 0 or below mean no preset, and the list
    // keeps its first item.
    if (!r || r->PresetID <= 0) return;
    CComboBox* c = Combo(this, IDC_PRESET);
    CString t;
    t.Format("%d", r->PresetID);
    // An exact match is needed, or "1" could be taken for "10".
    int i = c->FindStringExact(-1, t);
    // A number the range lacks (the device changed since) stays the saved one.
    if (i < 0) i = c->AddString(t);
    c->SetCurSel(i);
}

BOOL CDialogEditActionGoToPreset::SaveAction() {
    UpdateData(TRUE);
    std::memset(&m_Row, 0, sizeof m_Row);
    if (!CheckCommon()) return FALSE;
    int key = FindCachedRow() ? m_pManager->CurrentSubAlarmAction()->SubAlarmActionID : 0;
    FillCommonColumns(m_Row, key);
    if (!TakeSource(m_Row, true)) return FALSE;
    CString preset = SelectedText(Combo(this, IDC_PRESET));
    // -1 marks that no preset was selected; the text "12" is stored as 12.
    m_Row.PresetID = preset.IsEmpty() ? -1 : std::atoi(preset);
    return actionrow::Save(m_Row, *m_pManager);
}

// ---- relay output -------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CDialogEditActionRelay, CDialogEditActionSimple)
ON_BN_CLICKED(IDC_ON, OnRelayOn)
ON_BN_CLICKED(IDC_OFF, OnRelayOff)
END_MESSAGE_MAP()

CDialogEditActionRelay::CDialogEditActionRelay(CWnd* p)
    : CDialogEditActionSimple(IDD, kActionRelay, 0,
                              {IDC_ACTION_DEVICE_LABEL, IDC_ACTION_DEVICE, 1613, IDC_RELAY, IDC_ON, IDC_OFF}, p) {}

// On is the state of a new action until a cached row says otherwise.
void CDialogEditActionRelay::FillPageLists() { OnRelayOn(); }

// Takes the place of the base handler without calling it: this page offers relay outputs, not
// cameras.
void CDialogEditActionRelay::OnSelChangeDevice() {
    CString device = SelectedText(Combo(this, IDC_ACTION_DEVICE));
    if (device.IsEmpty()) return;
    if (_UserInfo.UserGroupID == 1) FillRelayOutputs(device);
    else FillPermittedRelayOutputs(device);
}

namespace {
void AddRelay(CComboBox* c, int n) {
    CString text, number;
    text.LoadString(IDS_RELAY_OUTPUT);
    number.Format(" %d", n);
    // The relay number is kept as item data because positions can skip numbers: with only relays 1
    // and 4 permitted, positions 0 and 1 carry 1 and 4. AddString returns the item's actual
    // position, so the number lands on the right item.
    c->SetItemData(c->AddString(text + number), static_cast<DWORD_PTR>(n));
}
}  // namespace

// Takes the output count from the first cached device of that name; a device with no outputs
// leaves the list empty.
void CDialogEditActionRelay::FillRelayOutputs(const CString& device) {
    CComboBox* c = Combo(this, IDC_RELAY);
    c->ResetContent();
    for (const tagDeviceCameraInfo& d : _DeviceCache)
        if (device == d.Name) {
            for (int n = 1; n <= d.NumberOfRelayOutputs; ++n) AddRelay(c, n);
            break;
        }
    c->SetCurSel(0);
}

// Access entries carry only a device id, so each is matched through the cache by name. Entries
// whose device is not cached or has no name are passed over.
void CDialogEditActionRelay::FillPermittedRelayOutputs(const CString& device) {
    CComboBox* c = Combo(this, IDC_RELAY);
    c->ResetContent();
    for (const tagDeviceAccessInfo& a : _RelayOutputAccess) {
        const tagDeviceCameraInfo* d = FindCachedDevice(a.DeviceID);
        if (!d || !d->Name[0] || device != d->Name) continue;
        // At most 64 flags are read; relay n is governed by Flags[n - 1].
        for (int n = 1; n <= a.FlagCount && n <= 64; ++n)
            if (a.Flags[n - 1]) AddRelay(c, n);
        break;
    }
    c->SetCurSel(0);
}

// Sets both buttons itself, so it also gives the right state when called from code and not by a
// click.
void CDialogEditActionRelay::OnRelayOn() {
    CheckDlgButton(IDC_ON, BST_CHECKED);
    CheckDlgButton(IDC_OFF, BST_UNCHECKED);
}
void CDialogEditActionRelay::OnRelayOff() {
    CheckDlgButton(IDC_ON, BST_UNCHECKED);
    CheckDlgButton(IDC_OFF, BST_CHECKED);
}

void CDialogEditActionRelay::ShowCachedAction() {
    // Selecting the device refills the relay list, so the saved relay can only be looked up after
    // this.
    CDialogEditActionSimple::ShowCachedAction();
    const tagSubAlarmActionRow* r = m_pManager->CurrentSubAlarmAction();
    if (!r) return;
    CComboBox* c = Combo(this, IDC_RELAY);
    // The relay is matched by its number in the item data, since its position depends on the
    // user's rights. With 0 or -1 the first item stays selected.
    if (r->RelayChNo > 0)
        for (int i = 0; i < c->GetCount(); ++i)
            if (static_cast<int>(c->GetItemData(i)) == r->RelayChNo) c->SetCurSel(i);
    if (r->RelayOn) OnRelayOn();
    else OnRelayOff();
}

BOOL CDialogEditActionRelay::SaveAction() {
    UpdateData(TRUE);
    std::memset(&m_Row, 0, sizeof m_Row);
    if (!CheckCommon()) return FALSE;
    int key = FindCachedRow() ? m_pManager->CurrentSubAlarmAction()->SubAlarmActionID : 0;
    FillCommonColumns(m_Row, key);
    // Only the device is taken from the source, so both channel columns remain 0.
    if (!TakeSource(m_Row, false)) return FALSE;
    CComboBox* c = Combo(this, IDC_RELAY);
    // -1 stands for no relay, whether the list is empty or nothing is selected.
    m_Row.RelayChNo = -1;
    if (c->GetCount() > 0)
        m_Row.RelayChNo = c->GetCurSel() >= 0 ? static_cast<int>(c->GetItemData(c->GetCurSel())) : -1;
    m_Row.RelayOn = IsDlgButtonChecked(IDC_ON) == BST_CHECKED ? 1 : 0;
    return actionrow::Save(m_Row, *m_pManager);
}

// ---- alert sound -------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CDialogEditActionAlertSound, CDialogEditActionSimple)
ON_BN_CLICKED(IDC_BROWSE, OnBrowseSound)
END_MESSAGE_MAP()

CDialogEditActionAlertSound::CDialogEditActionAlertSound(CWnd* p)
    : CDialogEditActionSimple(IDD, kActionAlertSound, 391,
                              {1187, IDC_SOUND, IDC_BROWSE, 1194, IDC_DWELL, IDC_SPIN, 1197}, p) {}

void CDialogEditActionAlertSound::FillPageLists() {
    // The low word is the upper limit and the high word the lower one, so the range is 1 to 10000.
    // SaveAction checks the same limits; change them together.
    SendDlgItemMessage(IDC_SPIN, UDM_SETRANGE, 0, MAKELPARAM(10000, 1));
    SendDlgItemMessage(IDC_SPIN, UDM_SETPOS, 0, MAKELPARAM(m_nDwellTime, 0));
    SetDlgItemInt(IDC_DWELL, m_nDwellTime);
    CString path;
    path.Format("%sSound/%s", _strInstallPath.GetString(), "Default.wav");
    std::error_code ec;
    // The overload with an error code returns false for a missing or unreadable path, where the
    // other one would throw.
    if (std::filesystem::is_regular_file(path.GetString(), ec)) {
        m_strSoundPath = path;
        m_strSoundName = "Default.wav";
    } else {
        m_strSoundPath.Empty();
        m_strSoundName.Empty();
    }
    // The box shows only the file name; the full path is kept in m_strSoundPath.
    SetDlgItemText(IDC_SOUND, m_strSoundName);
}

// Opens in the chosen sound's folder, or in the install folder's Sound
// folder while no sound is chosen; any WAV file anywhere may be picked.
void CDialogEditActionAlertSound::OnBrowseSound() {
    CString folder;
    if (m_strSoundName.IsEmpty()) {
        folder.Format("%sSound/", _strInstallPath.GetString());
    } else {
        // Cuts after the last slash of either kind, so "Sound/a.wav" gives "Sound/". A path
        // without a slash leaves the folder empty and the dialog picks its own start.
        const std::string path(m_strSoundPath.GetString());
        const size_t slash = path.find_last_of("/\\");
        if (slash != std::string::npos) folder = path.substr(0, slash + 1).c_str();
    }
    CFileDialog dlg(TRUE, "wav", m_strSoundName.IsEmpty() ? "*.wav" : m_strSoundName.GetString(),
                    OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, "wav|*.wav|", this);
    // The structure keeps only the pointer, so the folder string has to live until DoModal
    // returns.
    if (!folder.IsEmpty()) dlg.m_ofn.lpstrInitialDir = folder.GetString();
    if (dlg.DoModal() != IDOK) return;
    m_strSoundPath = dlg.GetPathName();
    m_strSoundName = dlg.GetFileName();
    SetDlgItemText(IDC_SOUND, m_strSoundName);
}

// Does not call the parent version, so no device or camera is selected. It restores the dwell
// time, the path and the file name.
void CDialogEditActionAlertSound::ShowCachedAction() {
    const tagSubAlarmActionRow* r = m_pManager->CurrentSubAlarmAction();
    if (!r) return;
    m_strActionName = r->ActionName;
    m_nDwellTime = r->DwellTime;
    SetDlgItemInt(IDC_DWELL, m_nDwellTime);
    SendDlgItemMessage(IDC_SPIN, UDM_SETPOS, 0, MAKELPARAM(m_nDwellTime, 0));
    // DirectoryName holds the full path with the file name, as SaveAction writes it.
    m_strSoundPath = r->DirectoryName;
    m_strSoundName = r->FileName;
    SetDlgItemText(IDC_SOUND, m_strSoundName);
}

BOOL CDialogEditActionAlertSound::SaveAction() {
    UpdateData(TRUE);
    BOOL numeric = FALSE;
    // Read as signed, so "-5" arrives as -5 and the range check below refuses it. Text that is no
    // number becomes 0 and is refused the same way.
    m_nDwellTime = static_cast<int>(GetDlgItemInt(IDC_DWELL, &numeric, TRUE));
    if (!numeric) m_nDwellTime = 0;
    std::memset(&m_Row, 0, sizeof m_Row);
    if (!CheckCommon()) return FALSE;
    // Shows the message, puts the focus on the field to correct and returns FALSE, so a check can
    // return its result directly.
    auto refuse = [&](UINT text, UINT field) {
        CString t;
        t.LoadString(text);
        AfxMessageBox(t, MB_OK | MB_ICONEXCLAMATION);
        GetDlgItem(field)->SetFocus();
        UpdateData(FALSE);
        return FALSE;
    };
    // Both parts must be present: the path is what gets stored and the name is what the page
    // shows.
    if (m_strSoundPath.IsEmpty() || m_strSoundName.IsEmpty()) return refuse(IDS_BAD_SOUND, IDC_BROWSE);
    if (m_nDwellTime < 1 || m_nDwellTime > 10000) return refuse(IDS_BAD_DWELL, IDC_DWELL);
    int key = FindCachedRow() ? m_pManager->CurrentSubAlarmAction()->SubAlarmActionID : 0;
    FillCommonColumns(m_Row, key);
    if (!TakeSource(m_Row, true)) return FALSE;
    m_Row.DwellTime = m_nDwellTime;
    // DriveName and DirectoryName both receive the full path; this page reads back only
    // DirectoryName.
    zyv::Utf8CopyToField(m_Row.DriveName, m_strSoundPath);
    zyv::Utf8CopyToField(m_Row.DirectoryName, m_strSoundPath);
    zyv::Utf8CopyToField(m_Row.FileName, m_strSoundName);
    return actionrow::Save(m_Row, *m_pManager);
}
