/*
 * Builds the alarm console's dialogs for commenting on an alarm, showing its details and listing
 * the actions its rule runs. The caller hands over the pane, and for some uses an alarm, through a
 * setter before the dialog opens, because OnInitDialog already reads them. The comment dialog
 * sends its text back to the pane on OK, while the other two only show data. The actions window
 * first reads the action kinds, makes one root row for each, and then hangs the rule's stored
 * actions below the root whose id matches.
 */
#include <alarmconsole/AlarmDialogs.h>

#include <alarmconsole/AlarmRuleRows.h>
#include <alarms/DialogDockWindow2.h>
#include <clientdb/recordsets.h>
#include <mfc/msgbox.h>
#include <shell/Helpers.h>
#include <mfc/resource.h>
#include <shell/UserCache.h>

#include <win/utf8text.h>

#include "DbUse.h"

#include <cstring>
#include <string>

namespace {
using namespace zyv::res;
// The function-local static is built on the first call, so the registrar below can use it during
// static initialisation. It then lives until the program ends, which matters because only its
// address is handed to Register.
const Source& Resources() {
    static const Source s{{},
                          {
                              {242,
                               "Actions",
                               DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU,
                               0,
                               0,
                               397,
                               136,
                               "MS Sans Serif",
                               9,
                               {Control("", 1184, "Pastrell.TreeListCtrl", WS_BORDER | WS_TABSTOP, 4, 4, 389, 128)}},
                          },
                          {},
                          {},
                          {},
                          {}};
    return s;
}
struct Registrar {
    Registrar() { Register(&Resources()); }
} s_registrar;
}  // namespace

namespace {
// Sets the same icon as the large (TRUE) and the small (FALSE) one. Without an application object
// or the icon resource the dialog keeps the icon it has.
void SetDialogIcon(CDialog* dlg) {
    if (HICON icon = AfxGetApp() ? AfxGetApp()->LoadIcon(858) : nullptr) {
        dlg->SetIcon(icon, TRUE);
        dlg->SetIcon(icon, FALSE);
    }
}
}  // namespace

// In mode 1 no alarm is stored: on OK the comment goes to whatever the pane then holds as
// selected. m_strComment is left alone, so the edit box opens with its current value.
void CDialogAlarmEventComment::SetAlarmPane(CDialogDockWindow2* pane) {
    m_nMode = 1;
    m_pPane = pane;
}

// Mode 2 ties the dialog to one alarm by keeping a copy, so a later change of the pane's selection
// does not redirect the comment. The byte copy requires tagAlarmInfo to stay a plain structure
// without members such as CString.
void CDialogAlarmEventComment::SetAlarmItem(CDialogDockWindow2* pane, const tagAlarmInfo& alarm) {
    m_nMode = 2;
    m_pPane = pane;
    std::memset(&m_Alarm, 0, sizeof m_Alarm);
    std::memcpy(&m_Alarm, &alarm, sizeof alarm);
    // strnlen stops at the size of the field, so a comment that fills it without a closing zero is
    // still read within bounds.
    m_strComment = std::string(alarm.Comment, strnlen(alarm.Comment, sizeof alarm.Comment)).c_str();
}

BOOL CDialogAlarmEventComment::OnInitDialog() {
    CDialog::OnInitDialog();
    SetDialogIcon(this);
    if (CWnd* edit = GetDlgItem(IDC_COMMENT_TEXT)) {
        // The limit counts bytes: a Cyrillic comment that fits reaches the
        // pane and the journal whole.
        edit->SendMessage(EM_LIMITTEXT, kCommentBytes);
        // Filling the box comes after the base class call, which creates the link to the
        // template's controls, and uses the text the setter left in m_strComment.
        edit->SetWindowText(m_strComment);
    }
    return TRUE;
}

BEGIN_MESSAGE_MAP(CDialogAlarmEventComment, CDialog)
ON_EN_CHANGE(IDC_COMMENT_TEXT, OnCommentChanged)
END_MESSAGE_MAP()

void CDialogAlarmEventComment::OnCommentChanged() {
    // Checks the length again after each change, because EM_LIMITTEXT restrains typing but not
    // text set by the program, and the control may count characters where the field counts bytes.
    CWnd* edit = GetDlgItem(IDC_COMMENT_TEXT);
    if (!edit) return;
    CString text;
    edit->GetWindowText(text);
    const size_t n = static_cast<size_t>(text.GetLength());
    const size_t keep = zyv::Utf8CutLength(text.GetString(), n, kCommentBytes);
    // Text that already fits ends the handler here. This also ends the nested call: SetWindowText
    // below raises EN_CHANGE again, and the shortened text then passes this test.
    if (keep >= n) return;
    edit->SetWindowText(CString(std::string(text.GetString(), keep).c_str()));
    // SetWindowText puts the caret at the start, so it is moved back to the end for the user to go
    // on typing. A position past the last character is taken as the end.
    edit->SendMessage(EM_SETSEL, static_cast<WPARAM>(keep), static_cast<LPARAM>(keep));
}

void CDialogAlarmEventComment::OnOK() {
    if (CWnd* edit = GetDlgItem(IDC_COMMENT_TEXT)) edit->GetWindowText(m_strComment);
    // An empty comment is refused: the message is shown, the box gets the focus, and the return
    // skips CDialog::OnOK, so the dialog stays open. The text is not trimmed, so a single space
    // counts as a comment.
    if (m_strComment.IsEmpty()) {
        CString text;
        text.LoadString(192);
        AfxMessageBox(text, MB_OK | MB_ICONWARNING);
        m_strComment.Empty();
        if (CWnd* edit = GetDlgItem(IDC_COMMENT_TEXT)) {
            edit->SetFocus();
            edit->SetWindowText(m_strComment);
        }
        return;
    }
    // Mode 1 writes to the pane's selected alarm, any other mode to the alarm whose id was copied
    // in SetAlarmItem. Without a pane the dialog closes and the text stays in m_strComment.
    if (m_pPane && m_nMode == 1) m_pPane->SetSelectedAlarmComment(m_strComment);
    else if (m_pPane) m_pPane->SetAlarmComment(m_Alarm.AlarmEventID, m_strComment);
    CDialog::OnOK();
}

BEGIN_MESSAGE_MAP(CDialogAlarmListDetails, CDialog)
ON_WM_PAINT()
ON_WM_DESTROY()
END_MESSAGE_MAP()

void CDialogAlarmListDetails::SetAlarm(CDialogDockWindow2* pane, const tagAlarmInfo& alarm) {
    m_nMode = 1;
    m_pPane = pane;
    std::memset(&m_Alarm, 0, sizeof m_Alarm);
    std::memcpy(&m_Alarm, &alarm, sizeof alarm);
}

BOOL CDialogAlarmListDetails::OnInitDialog() {
    CDialog::OnInitDialog();
    SetDialogIcon(this);
    m_facts.Init(this, "");
    if (m_nMode == 1) ShowAlarm();
    return TRUE;
}

// The four texts come from the pane's own formatter, so they read as they do there; without a pane
// nothing is filled in. The acknowledgement and the still are worked out from the copied alarm.
void CDialogAlarmListDetails::ShowAlarm() {
    if (!m_pPane) return;
    m_facts.SetField(CAlarmFactsView::kType, m_pPane->FormatAlarmField(m_Alarm, 1));
    m_facts.SetField(CAlarmFactsView::kTime, m_pPane->FormatAlarmField(m_Alarm, 2));
    m_facts.SetField(CAlarmFactsView::kSource, m_pPane->FormatAlarmField(m_Alarm, 3));
    m_facts.SetField(CAlarmFactsView::kComment, m_pPane->FormatAlarmField(m_Alarm, 4));
    m_facts.ShowAlarmAcknowledgementAndStill(m_Alarm);
}

void CDialogAlarmListDetails::OnPaint() {
    // CPaintDC must be made even if there is little to draw: it validates the update region, and
    // without that Windows would keep sending WM_PAINT.
    CPaintDC dc(this);
    m_facts.Paint(dc);
}

void CDialogAlarmListDetails::OnDestroy() {
    m_facts.Release();
    CDialog::OnDestroy();
}

// ---- the "Actions" window ------------------------------------------------------------

namespace {
// The tree-list's style and its columns' format.
constexpr DWORD kActionListStyle = 0x7F7FC1, kActionColumnFormat = 0x104144;
// The row state bits cleared on every row: no check box.
constexpr DWORD kNoCheckBox = 0x30;
}  // namespace

BEGIN_MESSAGE_MAP(CDialogAlarmListActions, CDialog)
ON_WM_DESTROY()
END_MESSAGE_MAP()

CDialogAlarmListActions::CDialogAlarmListActions(CWnd* pParent) : CDialog(IDD, pParent) {}
CDialogAlarmListActions::~CDialogAlarmListActions() = default;

void CDialogAlarmListActions::SetAlarmPane(CDialogDockWindow2* pane) {
    m_nMode = 1;
    m_pPane = pane;
}

int CDialogAlarmListActions::GetActionItemImage(int nActionItemID) {
    return CDialogAlarmManager::GetActionImage(nActionItemID);
}

// Gives the string resource of an action kind, or 0 for an id it does not know. AddRow uses the 0
// as its test for kinds that get no row, so a new kind needs a case here as well.
UINT CDialogAlarmListActions::GetActionItemString(int id) {
    switch (id) {
    case 1: return 428;
    case 2: return 429;
    case 3: return 430;
    case 7: return 431;
    case 12: return 432;
    case 13: return 433;
    case 14: return 434;
    case 15: return 435;
    case 16: return 758;
    default: return 0;
    }
}

// Returns a pointer into the pane's list, or null when there is no pane or the selection is
// outside the list (-1, or an index left over from a longer list). Do not keep it across a change
// of that list.
const tagAlarmInfo* CDialogAlarmListActions::SelectedAlarm() const {
    if (!m_pPane || m_pPane->m_nSelected < 0 ||
        m_pPane->m_nSelected >= static_cast<int>(m_pPane->m_dataAlarmList.size()))
        return nullptr;
    return &m_pPane->m_dataAlarmList[static_cast<size_t>(m_pPane->m_nSelected)].info;
}

BOOL CDialogAlarmListActions::OnInitDialog() {
    CDialog::OnInitDialog();
    m_hIcon = AfxGetApp() ? AfxGetApp()->LoadIcon(CDialogAlarmManager::kIconID) : nullptr;
    if (m_hIcon) {
        SetIcon(m_hIcon, TRUE);
        SetIcon(m_hIcon, FALSE);
    }
    ZyvRegisterTreeListClass();
    m_list.SubclassDlgItem(IDC_ACTION_LIST, this);
    // Only reads the kinds into m_vActionKinds; the rows are made by FillActionKinds further down,
    // once the images and columns exist. FillActions must come last, as it looks for those root
    // rows.
    LoadActionItems();
    m_list.SetStyle(kActionListStyle);
    // Normal and selected rows show an action's marked picture, rows of a
    // window without the focus its plain one.
    const COLORREF backs[3] = {GetSysColor(COLOR_WINDOW), GetSysColor(COLOR_HIGHLIGHT), RGB(204, 204, 204)};
    for (int l = 0; l < 3; ++l) {
        if (!m_images[l].Create(16, 16, ILC_COLOR32 | ILC_MASK, 33, 1)) continue;
        m_images[l].SetBkColor(backs[l]);
        // Icons are addressed in pairs, and the odd place of a pair is the marked one. For k = 0
        // that is 7 for the first two lists and 6 for the third; for k = 32 it is 71 and 70.
        for (int k = 0; k < 33; ++k)
            if (HICON icon = LoadEventTreeIcon(2 * k + (l < 2 ? 7 : 6))) {
                // The image list takes its own copy of the picture, so the icon can be destroyed
                // straight after.
                m_images[l].Add(icon);
                ::DestroyIcon(icon);
            }
    }
    m_list.SetImageList(&m_images[0], &m_images[1], &m_images[2]);
    LoadActionListLayout(m_Layout);
    for (int i = 0; i < 4; ++i) {
        m_list.InsertColumn(m_Layout[i].Title, kActionColumnFormat, m_Layout[i].Width);
        m_list.SetColumnModify(i, TRUE);
        m_list.SetColumnWidth(i, m_Layout[i].Width);
    }
    FillActionKinds();
    FillActions();
    return TRUE;
}

// Rebuilds the kinds offered for the selected alarm's device. Without a selected alarm the vector
// stays empty and the window shows no roots.
void CDialogAlarmListActions::LoadActionItems() {
    m_vActionKinds.clear();
    const tagAlarmInfo* alarm = SelectedAlarm();
    if (!alarm) return;
    const int device = alarm->DeviceID;
    // Instant playback: a recorder whose hard drive the group may use.
    bool playback = _UserInfo.UserGroupID == 1;
    for (const tagHardDriveAccessInfo& h : _HardDriveAccess)
        if (h.DeviceID == device && h.HardDrive) playback = true;
    const int kind = GetModelKind(LoadDeviceModelId(device));
    // The model has the last word: even user group 1 gets no instant playback on a device whose
    // kind is neither 1 nor 2.
    playback = playback && (kind == 1 || kind == 2);
    bool any = false;
    shell::UseRecordset<CRSActionItem>(shell::SetupDb(), CString(), "[ActionItemID]", [&](CRSActionItem& rs) {
        for (; !rs.IsEOF(); rs.MoveNext()) {
            // Set before the filters, so the message at the end is for a table that gave no rows
            // at all, not for one whose rows were all skipped.
            any = true;
            const int id = rs.m_ActionItemID;
            // Kinds skipped here get no root row, and AddRow then drops their actions. Id 15, for
            // example, has a string in GetActionItemString but still finds no root.
            if ((id >= 4 && id <= 6) || (id >= 8 && id <= 11) || (id >= 15 && id <= 17)) continue;
            if (id == 3 && !playback) continue;
            tagEventItemRecord k{};
            k.EventItemID = id;
            zyv::Utf8CopyToField(k.Name, rs.m_Name);
            zyv::Utf8CopyToField(k.Description, rs.m_Description);
            k.Mode = static_cast<short>(rs.m_Mode);
            m_vActionKinds.push_back(k);
        }
    });
    if (!any && shell::SetupDb()) shell::ShowStringBox(317);
}

void CDialogAlarmListActions::FillActionKinds() {
    m_list.DeleteAllItems();
    for (const tagEventItemRecord& k : m_vActionKinds) {
        CTreeListItem* root = m_list.InsertItem(k.Name);
        // The id stored with the root is what FindActionKindItem compares, so it must be set
        // before any action is added.
        m_list.SetItemData(root, static_cast<DWORD_PTR>(k.EventItemID));
        m_list.SetItemState(root, 0, kNoCheckBox);
        const int image = GetActionItemImage(k.EventItemID);
        // A negative image number means the kind has no picture, and the row is left without one.
        if (image >= 0) m_list.SetItemImage(root, image, image, image, image);
    }
}

CTreeListItem* CDialogAlarmListActions::FindActionKindItem(int nActionItemID) const {
    // By the kind's id: the row's string and the kind's Name can differ (a
    // database in another language) and the rows still find their kind.
    for (CTreeListItem* r = m_list.GetRootItem(); r; r = m_list.GetNextSiblingItem(r))
        if (static_cast<int>(m_list.GetItemData(r)) == nActionItemID) return r;
    return nullptr;
}

// Adds one action below its kind and opens that branch. Texts[0] goes into the tree column,
// texts[1] to texts[3] into columns 1 to 3. Returns null, adding nothing, when the kind is unknown
// or has no root.
CTreeListItem* CDialogAlarmListActions::AddRow(int nActionItemID, const CString (&texts)[4]) {
    if (!GetActionItemString(nActionItemID)) return nullptr;
    CTreeListItem* root = FindActionKindItem(nActionItemID);
    if (!root) return nullptr;
    CTreeListItem* row = m_list.InsertItem(texts[0], root);
    m_list.SetItemState(row, 0, kNoCheckBox);
    for (int c = 1; c < 4; ++c) m_list.SetItemText(row, texts[c], c);
    m_list.Expand(root, TLE_EXPAND);
    return row;
}

namespace {
CString CachedCameraName(int nDeviceID, int nCameraNumber) {
    const tagDeviceCameraInfo* d = FindCachedDevice(nDeviceID);
    // Channels count from 1 while the array counts from 0: channel 1 reads CameraName[0] and
    // channel 64 reads CameraName[63]. The fixed bound holds even if a device reports more
    // channels; 0 or 65 gives an empty name.
    if (!d || nCameraNumber < 1 || nCameraNumber > d->NumberOfChannels || nCameraNumber > 64) return CString();
    return d->CameraName[nCameraNumber - 1];
}
}  // namespace

// Clears the lists and the rule before the first return, so with no alarm or no rule nothing of an
// earlier fill remains in them. The schedules are read before the rows, because scheduleName looks
// them up by id.
void CDialogAlarmListActions::FillActions() {
    m_listSubAlarmAction.clear();
    m_listSubAlarmAppAction.clear();
    m_listSubAlarmFtpAction.clear();
    m_listSubAlarmEMailAction.clear();
    m_listSubAlarmPhoneAction.clear();
    m_Rule = tagAlarmRuleInfo{};
    const tagAlarmInfo* alarm = SelectedAlarm();
    if (!alarm) return;
    m_vSchedules.clear();
    CString f;
    f.Format("[UserID] = %d", alarm->UserID);
    shell::UseRecordset<CRSWorkingHours>(shell::SetupDb(), f, "[WorkingHoursID]", [&](CRSWorkingHours& rs) {
        for (; !rs.IsEOF(); rs.MoveNext()) {
            WorkingHoursRecord r{};
            r.WorkingHoursID = rs.m_WorkingHoursID;
            r.UserID = rs.m_UserID;
            zyv::Utf8CopyToField(r.Name, rs.m_Name);
            m_vSchedules.push_back(r);
        }
    });
    // The key columns are copied from the alarm, since LoadAlarmRuleRow searches by them but does
    // not write them into the rule.
    m_Rule.UserID = alarm->UserID;
    m_Rule.DeviceID = alarm->DeviceID;
    m_Rule.EventItemID = alarm->EventItemID;
    m_Rule.EventChannelNumber = alarm->EventChannelNumber;
    if (!LoadAlarmRuleRow(alarm->UserID, alarm->DeviceID, alarm->EventItemID, alarm->EventChannelNumber, m_Rule))
        return;
    const int id = m_Rule.AlarmID;
    LoadSubAlarmActions(id, m_listSubAlarmAction);
    LoadSubAlarmAppActions(id, m_listSubAlarmAppAction);
    LoadSubAlarmFtpActions(id, m_listSubAlarmFtpAction);
    LoadSubAlarmEMailActions(id, m_listSubAlarmEMailAction);
    LoadSubAlarmPhoneActions(id, m_listSubAlarmPhoneAction);
    // A schedule id that is not among the user's schedules gives an empty cell.
    auto scheduleName = [&](int workingHours) {
        for (const WorkingHoursRecord& r : m_vSchedules)
            if (r.WorkingHoursID == workingHours) return CString(r.Name);
        return CString();
    };
    auto idText = [](int v) {
        CString t;
        t.Format("%d", v);
        return t;
    };
    // Each list holds the row read last first: walked back, in table order.
    for (auto it = m_listSubAlarmAction.rbegin(); it != m_listSubAlarmAction.rend(); ++it) {
        CString preset;
        // Only kind 7 shows a preset: PresetID 3 becomes "No. 3", and the other kinds leave the
        // last column empty.
        if (it->ActionItemID == 7) preset.Format("No. %d", it->PresetID);
        AddRow(it->ActionItemID, {it->ActionName, it->DeviceName, CachedCameraName(it->DeviceID, it->ChannelNumber),
                                  preset});
    }
    for (auto it = m_listSubAlarmAppAction.rbegin(); it != m_listSubAlarmAppAction.rend(); ++it)
        AddRow(it->ActionItemID, {it->ActionName, idText(it->SubAlarmAppActionID), it->ActionDescription,
                                  scheduleName(it->WorkingHoursID)});
    for (auto it = m_listSubAlarmFtpAction.rbegin(); it != m_listSubAlarmFtpAction.rend(); ++it)
        AddRow(it->ActionItemID,
               {it->ActionName, it->DeviceName, CachedCameraName(it->DeviceID, it->ChannelNumber), CString()});
    for (auto it = m_listSubAlarmEMailAction.rbegin(); it != m_listSubAlarmEMailAction.rend(); ++it)
        AddRow(it->ActionItemID,
               {it->ActionName, it->DeviceName, CachedCameraName(it->DeviceID, it->ChannelNumber), CString()});
    for (auto it = m_listSubAlarmPhoneAction.rbegin(); it != m_listSubAlarmPhoneAction.rend(); ++it)
        AddRow(it->ActionItemID, {it->ActionName, idText(it->SubAlarmPhoneActionID), it->ActionDescription,
                                  scheduleName(it->WorkingHoursID)});
}

void CDialogAlarmListActions::OnDestroy() {
    // WM_DESTROY reaches the dialog before its child windows are destroyed, so the list can still
    // be asked for the widths the user has set. They are saved for the next opening.
    if (m_list.GetSafeHwnd()) {
        for (int i = 0; i < 4; ++i) m_Layout[i].Width = m_list.GetColumnWidth(i);
        SaveActionListLayout(m_Layout);
    }
    CDialog::OnDestroy();
    if (m_hIcon) ::DestroyIcon(m_hIcon);
    m_hIcon = nullptr;
}
