/*
 * Runs the alarm pane: it receives alarm records, filters them, gives them a journal row, lists
 * them newest first and starts their actions. OnAlarmRecord drives that path through m_Current.
 * Two lists hold the alarms, m_dataAlarmEvent for lookups by id or block and m_dataAlarmList for
 * the rows on screen, so a change to an alarm must reach both. The list control holds no text of
 * its own; it asks OnGetListItem for cells, and RefreshItemCount must follow a change in the
 * number of rows. m_nSelected indexes the shown list, and WM_UPDATEALARMBUTTONS brings the buttons
 * into line with it.
 */
#include <alarms/DialogDockWindow2.h>
#include <alarms/EventRequests.h>

#include <alarmconsole/DialogAlarmControl.h>
#include <alarmconsole/AlarmDialogs.h>
#include <clientdb/recordsets.h>
#include <instantviewer/InstantViewer.h>
#include <journal/EventIcons.h>
#include <journal/JournalQuery.h>
#include <mfc/commctrl.h>
#include <shell/Helpers.h>
#include <shell/ProgramRecords.h>
#include <shell/Talvora.h>
#include <shell/UserCache.h>
#include <videowall/DialogDiskSpaceWarning.h>
#include <win/utf8text.h>
#include <zyvcommon/Console.h>

#include "PaneColumns.h"

#include <cstring>
#include <ctime>
#include <string>

CString CurrentAlarmStillFolder;

namespace {

CAlarmPaneHost* g_host = nullptr;
// Pop-up keys run from 1001 to 1999 and player keys from 1 to 999, so a key of one kind cannot
// equal one of the other. After 1999 comes 1001 again, and after 999 comes 1, so a number does
// return in a long run.
int g_popupKey = 1001;
int g_playerKey = 1;

tagAlarmControlRequest AlarmRequest(const tagAlarmInfo& alarm) {
    tagAlarmControlRequest r;
    // The whole request is cleared first, so fields not set here and any bytes of AlarmRecord
    // behind the copied alarm are zero.
    std::memset(&r, 0, sizeof r);
    r.nKind = 3;
    std::memcpy(r.AlarmRecord, &alarm, sizeof alarm);
    return r;
}

}  // namespace

// A host set here takes precedence; passing null brings back the one from FrameAlarmPaneHost.
void SetAlarmPaneHost(CAlarmPaneHost* host) { g_host = host; }
CAlarmPaneHost* GetAlarmPaneHost() { return g_host ? g_host : FrameAlarmPaneHost(); }

int TakePopupActionKey() {
    int k = g_popupKey;
    g_popupKey = k >= 1999 ? 1001 : k + 1;
    return k;
}
int TakePlayerActionKey() {
    int k = g_playerKey;
    g_playerKey = k >= 999 ? 1 : k + 1;
    return k;
}
void ResetActionKeys() {
    g_popupKey = 1001;
    g_playerKey = 1;
}

// The record arrives as raw bytes, so its text fields may lack an end mark. This has to run before
// any of them is read as a string.
void TerminateAlarmTexts(tagAlarmInfo& alarm) {
    TerminateTextField(alarm.EventItemName);
    TerminateTextField(alarm.DeviceName);
    TerminateTextField(alarm.EventChannelName);
    TerminateTextField(alarm.Comment);
}

// The field is cleared first so that a shorter comment leaves no remains of a longer one. For the
// same reason pszText must not point into alarm.Comment; it would be wiped before the copy. Null
// gives an empty comment.
void CopyAlarmComment(tagAlarmInfo& alarm, const char* pszText) {
    std::memset(alarm.Comment, 0, sizeof alarm.Comment);
    zyv::Utf8CopyToField(alarm.Comment, pszText ? pszText : "");
}

BEGIN_MESSAGE_MAP(CDialogDockWindow2, CDialog)
ON_MESSAGE(WM_ALARMRECORD, OnAlarmRecord)
ON_MESSAGE(WM_UPDATEALARMBUTTONS, OnUpdateAlarmButtons)
ON_MESSAGE(WM_QUICKLIST_GETLISTITEMDATA, OnGetListItem)
ON_MESSAGE(WM_QUICKLIST_CLICK, OnListSelChanged)
ON_MESSAGE(WM_QUICKLIST_DBLCLK, OnListActivate)
ON_MESSAGE(WM_OPENSELECTEDALARM, OnOpenSelectedAlarm)
ON_MESSAGE(WM_OPENALARM, OnOpenAlarm)
ON_WM_TIMER()
ON_WM_SIZE()
ON_WM_DESTROY()
ON_WM_QUERYDRAGICON()
ON_BN_CLICKED(IDC_FILTER, OnFilter)
ON_BN_CLICKED(IDC_ACK, OnAck)
ON_BN_CLICKED(IDC_COMMENT, OnComment)
ON_BN_CLICKED(IDC_INSTANT_VIEWER, OnInstantViewer)
ON_BN_CLICKED(IDC_INSTANT_PLAYER, OnInstantPlayer)
ON_BN_CLICKED(IDC_DETAILS, OnDetails)
ON_BN_CLICKED(IDC_ACTIONS, OnActions)
ON_BN_CLICKED(IDC_HISTORY, OnHistory)
ON_BN_CLICKED(IDC_ALARM_CONTROL, OnAlarmControl)
END_MESSAGE_MAP()

CDialogDockWindow2::CDialogDockWindow2() : CDialog(IDD, nullptr) {}

CDialogDockWindow2::~CDialogDockWindow2() {
    // After this no action can run: the manager goes with its handler.
    if (CActionMng* m = CSingleTone<CActionMng>::GetInstance()) {
        // The handler is taken back only if it is this pane, and before the manager is destroyed,
        // so no pointer to the dying pane stays in it.
        if (m->GetHandler() == this) m->SetHandler(nullptr);
        CSingleTone<CActionMng>::Destroy();
    }
}

BOOL CDialogDockWindow2::OnInitDialog() {
    CDialog::OnInitDialog();
    m_icon.SetOn(*this);
    // From here on OnSize lays out the controls; before this point it returns early.
    m_bInitialised = TRUE;
    m_list.SubclassDlgItem(IDC_ALARM_LIST, this);
    m_list.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES | LVS_EX_SUBITEMIMAGES);
    m_list.EnableToolTips(TRUE);
    static const tagPaneButtonPictures kPictures[9] = {
        {IDC_FILTER, 306, 308, 307},         {IDC_ACK, 317, 299, 298},     {IDC_COMMENT, 303, 305, 304},
        {IDC_INSTANT_VIEWER, 315, 297, 316}, {IDC_INSTANT_PLAYER, 312, 314, 313}, {IDC_DETAILS, 318, 320, 319},
        {IDC_ACTIONS, 300, 302, 301},        {IDC_HISTORY, 309, 311, 310}, {IDC_ALARM_CONTROL, 699, 697, 698}};
    BindPaneButtons(this, m_buttons, kPictures, 9);
    if (_UserInfo.UserGroupID != kAdministratorsGroupID && !_UserGroupInfo.SetupLogHistory)
        if (CWnd* h = GetDlgItem(IDC_HISTORY)) h->EnableWindow(FALSE);
    m_tips.Create(this, {{IDC_FILTER, 143},
                         {IDC_ACK, 132},
                         {IDC_COMMENT, 144},
                         {IDC_INSTANT_VIEWER, 145},
                         {IDC_INSTANT_PLAYER, 133},
                         {IDC_DETAILS, 146},
                         {IDC_ACTIONS, 147},
                         {IDC_HISTORY, 148},
                         {IDC_ALARM_CONTROL, 142}});
    // Must come before the InsertColumn loop, which takes titles and widths from m_Columns.
    LoadAlarmListColumns();
    SetUpPaneList(m_list, m_images, m_imagesSelected, kAlarmListIcons, 35, m_listFont);
    for (int i = 0; i < 5; ++i) m_list.InsertColumn(i, m_Columns[i].Title, LVCFMT_LEFT, m_Columns[i].Width);
    SendMessage(WM_UPDATEALARMBUTTONS);
    ClearAlarmLists();
    SetTimer(kAckTimer, kAckTimerMs);
    m_strDataFolder = _strDataFolder;
    // Starting with the present name means the first alarm is not taken for a change of file in
    // SwitchToCurrentJournalFile.
    m_strInsertFileName = GetHistoryFileName();
    m_strInstallPath = _strInstallPath;
    return TRUE;
}

BOOL CDialogDockWindow2::DestroyWindow() {
    // Runs while m_dataActionsPopupVideo is still filled, the same order as in ClearAlarmLists.
    ReleaseActionRecords();
    m_dataActionsPopupVideo.clear();
    m_dataAlarmEvent.clear();
    m_dataAlarmList.clear();
    return CDialog::DestroyWindow();
}

BOOL CDialogDockWindow2::PreTranslateMessage(MSG* pMsg) {
    m_tips.Relay(pMsg);
    return CDialog::PreTranslateMessage(pMsg);
}

// The parent gets WM_DESTROY while its child windows still exist, so the column widths can still
// be read from the list here. The journal connections are closed last, before the base class
// handler.
void CDialogDockWindow2::OnDestroy() {
    m_tips.Destroy();
    KillTimer(kAckTimer);
    // Only a layout that was read is written back.
    if (m_list.GetSafeHwnd() && m_bColumnsLoaded) SaveAlarmColumns();
    m_listTimeRanges.clear();
    m_listActions.clear();
    m_listAppActions.clear();
    m_listFtpActions.clear();
    m_listEMailActions.clear();
    m_listPhoneActions.clear();
    if (m_dbData.IsOpen()) m_dbData.Close();
    if (m_dbIndex.IsOpen()) m_dbIndex.Close();
    CDialog::OnDestroy();
}

// ---- a new alarm -------------------------------------------------------------------

LRESULT CDialogDockWindow2::OnAlarmRecord(WPARAM wParam, LPARAM) {
    // The sender's record is copied into m_Current, so its pointer need only stay valid during
    // this message. The later steps work on m_Current.
    const auto* in = reinterpret_cast<const tagAlarmInfo*>(wParam);
    if (!in) return 0;
    std::memcpy(&m_Current, in, sizeof m_Current);
    TerminateAlarmTexts(m_Current);
    if (!IsDeviceAlarmSelected(m_Current) || !IsEventItemAlarmSelected(m_Current)) return 0;
    CString file;
    bool rotating = IsHistoryRotating() != 0;
    if (rotating) {
        // No statement while the journal makes its next file: the row is
        // written once the rotation has ended.
        m_Current.AlarmEventID = InsertAlarmRow(m_Current, file);
        m_vPendingRows.push_back(m_Current.AlarmEventID);
    } else {
        // Waiting alarms are written before the new one so that keys follow the order of arrival.
        // WriteAlarmStartTime depends on this, as it takes the lowest key for the first alarm.
        WritePendingRows();
        SwitchToCurrentJournalFile();
        m_Current.AlarmEventID = InsertAlarmRow(m_Current, file);
    }
    AddAlarmToLists();
    if (!file.IsEmpty()) {
        // AddAlarmToLists has just put the alarm at the front of both lists with an empty file.
        // Without the file name, later updates would treat it as having no row.
        m_dataAlarmEvent.front().file = file;
        m_dataAlarmList.front().file = file;
    }
    // Actions start after the alarm has been listed and has its id, so a lookup by that id can
    // already find it.
    if (_nEventConnectionMode != 2 && LoadAlarmActions()) RunAlarmActions();
    // The start time needs a written row. The flag then keeps later alarms from repeating the
    // index update.
    if (!rotating && !file.IsEmpty() && !AlarmEventStartRecorded) {
        WriteAlarmStartTime(m_Current);
        AlarmEventStartRecorded = 1;
    }
    return 0;
}

void CDialogDockWindow2::AddAlarmToLists() {
    // Only alarms without a pop-up video record may go; when every kept
    // alarm has one the oldest goes all the same, so the list stays bounded.
    while (m_dataAlarmEvent.size() >= kKeptAlarms) {
        bool removed = false;
        // New alarms go in at the front, so counting down from the end meets the oldest first. The
        // test i-- > 0 lets the unsigned index reach 0 and stop without wrapping round.
        for (size_t i = m_dataAlarmEvent.size(); i-- > 0;) {
            if (!m_dataAlarmEvent[i].info.HasPopupVideo) {
                m_dataAlarmEvent.erase(m_dataAlarmEvent.begin() + static_cast<long>(i));
                removed = true;
                break;
            }
        }
        if (!removed) m_dataAlarmEvent.pop_back();
    }
    m_dataAlarmEvent.push_front({m_Current, CString(), {}, 0});
    while (m_dataAlarmList.size() >= kShownAlarms) {
        m_dataAlarmList.pop_back();
        RefreshItemCount();
        // The dropped row may have been the selected one: with 10 rows and row 9 selected, 9 rows
        // remain and 9 is past the end, so the selection is cleared and the buttons are updated.
        if (m_nSelected >= static_cast<int>(m_dataAlarmList.size())) {
            m_nSelected = -1;
            SendMessage(WM_UPDATEALARMBUTTONS);
        }
    }
    m_dataAlarmList.push_front({m_Current, CString(), {}, 0});
    RefreshItemCount();
    // The new alarm moves the others down one row. With row 3 selected, the same alarm now sits in
    // row 4, and the selection goes with it.
    if (m_bFollowSelection && m_nSelected >= 0) {
        SelectRow(m_nSelected + 1);
        SendMessage(WM_UPDATEALARMBUTTONS);
    }
}

// m_vPendingRows is left as it is; WritePendingRows skips ids that are no longer in either list.
void CDialogDockWindow2::ClearAlarmLists() {
    ReleaseActionRecords();
    m_dataActionsPopupVideo.clear();
    m_dataAlarmEvent.clear();
    m_dataAlarmList.clear();
    RefreshItemCount();
    if (m_nSelected >= 0) {
        m_nSelected = -1;
        SendMessage(WM_UPDATEALARMBUTTONS);
    }
}

namespace {
// An id handed out while the alarm had no row still names it afterwards.
bool HasId(const CDialogDockWindow2::AlarmEntry& e, int id) {
    // A rowlessID of 0 means the alarm got no row afterwards or had one from the start; the test
    // keeps an id of 0 from matching such entries.
    return e.info.AlarmEventID == id || (e.rowlessID != 0 && e.rowlessID == id);
}
}  // namespace

// The pointer leads into the deque itself. AddAlarmToLists may erase entries, so do not keep it
// across a new alarm.
CDialogDockWindow2::AlarmEntry* CDialogDockWindow2::FindAlarmEvent(int id) {
    for (AlarmEntry& e : m_dataAlarmEvent)
        if (HasId(e, id)) return &e;
    return nullptr;
}

CDialogDockWindow2::AlarmEntry* CDialogDockWindow2::FindShownAlarm(int id) {
    for (AlarmEntry& e : m_dataAlarmList)
        if (HasId(e, id)) return &e;
    return nullptr;
}

namespace {
// The alarm a block of its first bytes was copied from, in any state.
bool IsSameAlarm(const tagAlarmInfo& a, const tagAlarmInfo& b) {
    // The id alone is not enough, because keys start again in each data file. Acknowledgement and
    // comment are left out on purpose: a block copied earlier must still match after they change.
    return a.AlarmEventID == b.AlarmEventID && a.PCTime == b.PCTime && a.PCTimezone == b.PCTimezone &&
           a.PCDST == b.PCDST && a.DeviceTime == b.DeviceTime && a.DeviceID == b.DeviceID &&
           a.EventItemID == b.EventItemID && a.EventChannelNumber == b.EventChannelNumber;
}
CDialogDockWindow2::AlarmEntry* FindByBlock(std::deque<CDialogDockWindow2::AlarmEntry>& list, const void* block) {
    if (!block) return nullptr;
    // Only the first kAlarmBlockBytes are filled from the block and the rest stays zero, so
    // IsSameAlarm may compare only fields that lie within those bytes. A block copied before the
    // alarm had a row still carries the negative id and is matched through rowlessID.
    tagAlarmInfo key;
    std::memset(&key, 0, sizeof key);
    std::memcpy(&key, block, kAlarmBlockBytes);
    for (CDialogDockWindow2::AlarmEntry& e : list)
        if (IsSameAlarm(e.info, key) || (e.rowlessID != 0 && e.rowlessID == key.AlarmEventID)) return &e;
    return nullptr;
}
}  // namespace

CDialogDockWindow2::AlarmEntry* CDialogDockWindow2::FindAlarmByBlock(const void* block) {
    return FindByBlock(m_dataAlarmEvent, block);
}

CDialogDockWindow2::AlarmEntry* CDialogDockWindow2::FindShownAlarmByBlock(const void* block) {
    return FindByBlock(m_dataAlarmList, block);
}

// The first filter row for the device decides. A device without a row counts as not selected, and
// OnAlarmRecord then drops the alarm before it is journalled or listed.
bool CDialogDockWindow2::IsDeviceAlarmSelected(const tagAlarmInfo& alarm) {
    for (const tagFilterRow& r : _AlarmFilterDeviceCache)
        if (r.nKeyID == alarm.DeviceID) return r.bSelect;
    return false;
}

bool CDialogDockWindow2::IsEventItemAlarmSelected(const tagAlarmInfo& alarm) {
    for (const tagFilterRow& r : _AlarmFilterEventCache)
        if (r.nKeyID == alarm.EventItemID) return r.bSelect;
    return false;
}

void CDialogDockWindow2::RefreshItemCount() {
    if (m_list.GetSafeHwnd()) m_list.SetItemCount(static_cast<int>(m_dataAlarmList.size()));
}

// A negative row only clears m_nSelected; the control's own selection is left as it is.
void CDialogDockWindow2::SelectRow(int nRow) {
    m_nSelected = nRow;
    if (m_list.GetSafeHwnd() && nRow >= 0)
        m_list.SetItemState(nRow, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
}

void CDialogDockWindow2::SyncEntry(const AlarmEntry& entry) {
    // Keys count from 1 in every data file: the copy is the one of the same
    // id in the same file.
    const AlarmEntry copy = entry;
    for (auto* list : {&m_dataAlarmEvent, &m_dataAlarmList})
        for (AlarmEntry& e : *list)
            if (e.info.AlarmEventID == copy.info.AlarmEventID && e.file == copy.file) {
                e = copy;
                // Leaves the inner loop only, so the second list is still searched and at most one
                // entry per list is replaced.
                break;
            }
    RefreshItemCount();
}

// ---- list, buttons, layout ---------------------------------------------------------

CString CDialogDockWindow2::FormatAlarmField(const tagAlarmInfo& a, int nField) {
    // Column 0 falls through to the default and stays empty, as that cell shows just the state
    // icon. Without a host the event name is empty too.
    CString s;
    switch (nField) {
    case 1:
        if (CAlarmPaneHost* host = GetAlarmPaneHost()) s = host->GetEventItemName(a.EventItemID);
        break;
    case 2: s = FormatDeviceLocalTime(a.DeviceTime, a.DeviceTimezone, a.DeviceDST); break;
    case 3: s = FormatEventSource(a.EventItemID, a.DeviceName, a.EventChannelName); break;
    case 4: s.Format("%s", a.Comment); break;
    default: break;
    }
    return s;
}

void FillAlarmCell(const tagAlarmInfo& a, int column, const CString& text, CQuickList::CListItemData& d) {
    d.m_text = column == 0 ? CString() : text;
    d.m_tooltip = d.m_text;
    // An image index of -1 stands for no picture. Column 0 then gets 1 for an acknowledged alarm
    // and 0 for any other state; column 1 gets the event's icon if GetEventImage returns one.
    d.m_image.m_imageID = -1;
    if (column == 0) d.m_image.m_imageID = a.AckState == kAlarmAcknowledged ? 1 : 0;
    else if (column == 1 && GetEventImage(a.EventItemID) >= 0) d.m_image.m_imageID = GetEventImage(a.EventItemID);
    // New alarms stand out; every other style is cleared.
    d.m_bold = a.AckState == kAlarmNew;
    d.m_noSelection = false;
    d.m_image.m_center = false;
}

LRESULT CDialogDockWindow2::OnGetListItem(WPARAM, LPARAM lParam) {
    auto* d = reinterpret_cast<CQuickList::CListItemData*>(lParam);
    if (!d) return 0;
    int r = d->GetItem(), c = d->GetSubItem();
    // The control may ask for a row that has just been removed, so the index is checked against
    // the list before use.
    if (r < 0 || r >= static_cast<int>(m_dataAlarmList.size())) return 0;
    const tagAlarmInfo& a = m_dataAlarmList[static_cast<size_t>(r)].info;
    FillAlarmCell(a, c, FormatAlarmField(a, c), *d);
    // The cell gets the addresses of the pane's own image lists, so these must outlive the drawing
    // of the cell.
    d->m_image.m_imageList = &m_images;
    d->m_image.m_selectedImageList = &m_imagesSelected;
    SetPaneCellColours(*d);
    return 0;
}

LRESULT CDialogDockWindow2::OnListSelChanged(WPARAM, LPARAM lParam) {
    const int* row = reinterpret_cast<const int*>(lParam);
    // A missing row pointer or an index past the end both end up as -1, which the button update
    // reads as "nothing selected".
    m_nSelected = row ? *row : -1;
    if (m_nSelected >= static_cast<int>(m_dataAlarmList.size())) m_nSelected = -1;
    if (m_nSelected >= 0) {
        CString location;
        // The global folder changes only when the read succeeds. For an alarm without a row it
        // keeps the value of an earlier selection.
        if (ReadAlarmStillImage(m_dataAlarmList[static_cast<size_t>(m_nSelected)], location))
            CurrentAlarmStillFolder = location;
    }
    SendMessage(WM_UPDATEALARMBUTTONS);
    return 0;
}

LRESULT CDialogDockWindow2::OnListActivate(WPARAM, LPARAM lParam) {
    const int* row = reinterpret_cast<const int*>(lParam);
    m_nSelected = row ? *row : -1;
    if (m_nSelected >= static_cast<int>(m_dataAlarmList.size())) m_nSelected = -1;
    // Sent, not posted, so the open handler works with the m_nSelected set just above.
    SendMessage(WM_OPENSELECTEDALARM);
    return 0;
}

LRESULT CDialogDockWindow2::OnUpdateAlarmButtons(WPARAM, LPARAM) {
    auto enable = [this](UINT id, bool on) {
        if (CWnd* w = GetDlgItem(id)) w->EnableWindow(on ? TRUE : FALSE);
    };
    const bool admin = _UserInfo.UserGroupID == kAdministratorsGroupID;
    // The history button depends on the user group and not on a row, so it is handled before the
    // early return below.
    if (!admin) enable(IDC_HISTORY, _UserGroupInfo.SetupLogHistory != 0);
    const UINT rowButtons[] = {IDC_ACK,     IDC_COMMENT, IDC_INSTANT_VIEWER, IDC_INSTANT_PLAYER,
                               IDC_DETAILS, IDC_ACTIONS, IDC_ALARM_CONTROL};
    if (m_nSelected < 0 || m_nSelected >= static_cast<int>(m_dataAlarmList.size())) {
        for (UINT id : rowButtons) enable(id, false);
        return 0;
    }
    const tagAlarmInfo& a = m_dataAlarmList[static_cast<size_t>(m_nSelected)].info;
    // Both video buttons start disabled and are switched on only for video events, so nothing is
    // left over from the row selected before.
    enable(IDC_INSTANT_VIEWER, false);
    enable(IDC_INSTANT_PLAYER, false);
    if (IsVideoEvent(a.EventItemID)) {
        // Administrators may play back without further checks; others need a hard drive access row
        // with HardDrive set for this alarm's device. The model kind must be 1 or 2 in either
        // case.
        bool playback = admin;
        if (!admin)
            for (const tagHardDriveAccessInfo& r : _HardDriveAccess)
                if (r.DeviceID == a.DeviceID && r.HardDrive) playback = true;
        int kind = GetModelKind(LoadDeviceModelId(a.DeviceID));
        // The viewer only where the group may see the camera.
        enable(IDC_INSTANT_VIEWER, admin || HasCameraAccess(a.DeviceID, a.EventChannelNumber));
        enable(IDC_INSTANT_PLAYER, (kind == 1 || kind == 2) && playback);
    }
    for (UINT id : {IDC_ACK, IDC_COMMENT, IDC_DETAILS, IDC_ACTIONS, IDC_ALARM_CONTROL}) enable(id, true);
    return 0;
}

void CDialogDockWindow2::OnSize(UINT nType, int cx, int cy) {
    CDialog::OnSize(nType, cx, cy);
    // Size messages can arrive before OnInitDialog has subclassed the list.
    if (!m_bInitialised) return;
    CRect rc;
    GetClientRect(&rc);
    // In a client area of 400 by 300 the list starts at 5,5 and measures 390 by 255, so it ends at
    // 260. The buttons begin at 265 and are 30 high, which leaves a margin of 5 below them.
    if (m_list.GetSafeHwnd())
        m_list.MoveWindow(rc.left + 5, rc.top + 5, rc.right - rc.left - 10, rc.bottom - rc.top - 45);
    // Buttons are 31 wide. Steps of 32 put those of one group side by side, and steps of 46 leave
    // a gap of 15 between groups.
    const struct {
        UINT id;
        int x;
    } buttons[] = {{IDC_FILTER, 5},           {IDC_ACK, 51},      {IDC_COMMENT, 83},  {IDC_INSTANT_VIEWER, 115},
                   {IDC_INSTANT_PLAYER, 147}, {IDC_DETAILS, 193}, {IDC_ACTIONS, 225}, {IDC_ALARM_CONTROL, 271},
                   {IDC_HISTORY, 317}};
    for (const auto& b : buttons)
        if (CWnd* w = GetDlgItem(b.id)) w->MoveWindow(rc.left + b.x, rc.bottom - 35, 31, 30);
}

void CDialogDockWindow2::LoadAlarmListColumns() {
    const int n = ReadListColumns<CELRSAlarmEventList>(m_Columns, 5);
    // With nothing read the flag stays false, and OnDestroy then does not write the layout back
    // over the stored one. A negative count has the same effect but shows no message.
    m_bColumnsLoaded = n > 0;
    if (n == 0) shell::ShowStringBox(328);
}

void CDialogDockWindow2::SaveAlarmColumns() {
    for (int i = 0; i < 5; ++i) m_Columns[i].Width = m_list.GetColumnWidth(i);
    const int n = WriteListColumns<CELRSAlarmEventList>(m_Columns, 5);
    // Warns when some of the five columns were not written; a negative result passes without a
    // message.
    if (n >= 0 && n < 5) shell::ShowStringBox(328);
}

// ---- the buttons that do not change an alarm -------------------------------------

void CDialogDockWindow2::OnFilter() { OpenFilterSheet(499); }

namespace {
tagPaneEventFields AlarmFields(const tagAlarmInfo& a) {
    // The values are matched by position, so their order must follow the fields of
    // tagPaneEventFields.
    return {a.EventItemID, a.EventItemName,  a.DeviceTime,         a.DeviceTimezone, a.DeviceDST,
            a.DeviceID,    a.DeviceName,     a.EventChannelNumber, a.EventChannelName};
}
}  // namespace

void CDialogDockWindow2::OnInstantViewer() {
    if (m_nSelected < 0 || m_nSelected >= static_cast<int>(m_dataAlarmList.size())) return;
    // The alarm is copied, not referenced, so it stays whole even if the list changes before the
    // viewer call returns.
    const tagAlarmInfo a = m_dataAlarmList[static_cast<size_t>(m_nSelected)].info;
    // The same test that enables the button, repeated so that the command itself also respects
    // camera access.
    if (_UserInfo.UserGroupID != kAdministratorsGroupID && !HasCameraAccess(a.DeviceID, a.EventChannelNumber)) return;
    OpenInstantViewerForEvent(AlarmFields(a), m_DeviceContext);
}

void CDialogDockWindow2::OnInstantPlayer() {
    if (m_nSelected < 0 || m_nSelected >= static_cast<int>(m_dataAlarmList.size())) return;
    const tagAlarmInfo a = m_dataAlarmList[static_cast<size_t>(m_nSelected)].info;
    SendInstantPlayerForEvent(AlarmFields(a), m_DeviceContext);
}

void CDialogDockWindow2::OnActions() {
    CDialogAlarmListActions dlg(this);
    // The dialog gets the pane before DoModal, so it can reach the pane for as long as it is open.
    dlg.SetAlarmPane(this);
    dlg.DoModal();
}

void CDialogDockWindow2::OnHistory() {
    if (CAlarmPaneHost* host = GetAlarmPaneHost()) host->ShowHistory();
}

// After the window has deleted itself, m_pDiskWarning still holds the old address. The stored
// handle is therefore checked with IsWindow before the pointer is used.
void CDialogDockWindow2::ShowDiskSpaceWarning() {
    // The window deletes itself when it is closed; one that is gone is made again.
    if (!m_pDiskWarning || !::IsWindow(m_hDiskWarning)) {
        // The dialog's resources have to be registered before Create can load its template.
        RegisterDiskSpaceWarningResources();
        CString folder = m_strInstallPath + "PopupVideo";
        m_pDiskWarning = new CDialogDiskSpaceWarning(this, folder);
        if (!m_pDiskWarning->Create(CDialogDiskSpaceWarning::IDD, this)) {
            m_pDiskWarning = nullptr;
            return;
        }
        // The handle is stored apart from the pointer because, once the window is gone, the object
        // can no longer be asked for it.
        m_hDiskWarning = m_pDiskWarning->GetSafeHwnd();
    }
    m_pDiskWarning->ShowWindow(SW_SHOW);
}

// Callers get null once the window has been closed, so they should ask again each time and not
// keep the pointer.
CDialogDiskSpaceWarning* CDialogDockWindow2::GetDiskSpaceWarning() const {
    return m_pDiskWarning && ::IsWindow(m_hDiskWarning) ? m_pDiskWarning : nullptr;
}

// Makes AlarmRequest, which is local to this file, available to other code.
tagAlarmControlRequest MakeAlarmControlRequest(const tagAlarmInfo& alarm) { return AlarmRequest(alarm); }
