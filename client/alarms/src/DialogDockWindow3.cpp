/*
 * Shows device events in a list, newest first, and writes them as rows to the current journal
 * file. WM_NORMALEVENT brings one event, which is copied, filtered, journaled and then put at the
 * front of m_dataEventList; the list control fetches its cell texts from there on demand.
 * m_nSelected is an index into that same container, so code that adds or drops rows must adjust it
 * and then send WM_UPDATEEVENTBUTTONS to bring the buttons in line. Event rows go through
 * m_dbData, while m_dbIndex reaches the index database that holds each file's start time. The
 * buttons pass the selected event on to the viewer, the player or the alarm control.
 */
#include <alarms/DialogDockWindow3.h>

#include <alarmconsole/AlarmRuleRows.h>
#include <alarmconsole/DialogAlarmControl.h>
#include <alarms/EventRequests.h>
#include <clientdb/recordsets.h>
#include <journal/ADOHistory.h>
#include <journal/EventIcons.h>
#include <journal/JournalQuery.h>
#include <mfc/commctrl.h>
#include <shell/Helpers.h>
#include <shell/MainFrame.h>
#include <shell/Talvora.h>
#include <shell/UserCache.h>
#include <win/utf8text.h>
#include <zyvcommon/Console.h>

#include "PaneColumns.h"

#include <cstring>
#include <string>
#include <vector>

using zyv::db::BoundValue;

// Changes the record it is given, so OnNormalEvent calls it on the pane's own copy, before the
// texts reach the filter, the journal or the list.
void TerminateEventTexts(tagDeviceEventInfo& e) {
    TerminateTextField(e.szEventText);
    TerminateTextField(e.szDeviceName);
    TerminateTextField(e.szChannelText);
}

// The record travels as raw bytes, so EventRecord must be at least as large as tagDeviceEventInfo.
// Clearing the whole request first leaves zeros in whatever the event does not fill.
tagAlarmControlRequest MakeEventControlRequest(const tagDeviceEventInfo& event) {
    tagAlarmControlRequest r;
    std::memset(&r, 0, sizeof r);
    r.nKind = 2;
    std::memcpy(r.EventRecord, &event, sizeof event);
    return r;
}

BEGIN_MESSAGE_MAP(CDialogDockWindow3, CDialog)
ON_MESSAGE(WM_NORMALEVENT, OnNormalEvent)
ON_MESSAGE(WM_UPDATEEVENTBUTTONS, OnUpdateEventButtons)
ON_MESSAGE(WM_QUICKLIST_GETLISTITEMDATA, OnGetListItem)
ON_MESSAGE(WM_QUICKLIST_CLICK, OnListSelChanged)
ON_WM_SIZE()
ON_WM_DESTROY()
ON_WM_QUERYDRAGICON()
ON_BN_CLICKED(IDC_FILTER, OnFilter)
ON_BN_CLICKED(IDC_INSTANT_VIEWER, OnInstantViewer)
ON_BN_CLICKED(IDC_INSTANT_PLAYER, OnInstantPlayer)
ON_BN_CLICKED(IDC_HISTORY, OnHistory)
ON_BN_CLICKED(IDC_ALARM_CONTROL, OnAlarmControl)
END_MESSAGE_MAP()

CDialogDockWindow3::CDialogDockWindow3() : CDialog(IDD, nullptr) {}

// The order matters: the saved columns are read before InsertColumn needs their titles and widths,
// and the list is subclassed before it is configured. The journal file name is only noted here;
// the file itself is opened by the first event that gets as far as the journal.
BOOL CDialogDockWindow3::OnInitDialog() {
    CDialog::OnInitDialog();
    m_icon.SetOn(*this);
    m_bInitialised = TRUE;
    static const tagPaneButtonPictures kPictures[5] = {{IDC_FILTER, 306, 308, 307},
                                                       {IDC_INSTANT_VIEWER, 315, 297, 316},
                                                       {IDC_INSTANT_PLAYER, 312, 314, 313},
                                                       {IDC_HISTORY, 309, 311, 310},
                                                       {IDC_ALARM_CONTROL, 699, 697, 698}};
    BindPaneButtons(this, m_buttons, kPictures, 5);
    // Hidden for good as far as this class goes: OnSize still moves the button and
    // OnUpdateEventButtons still enables it, but neither call makes a window visible.
    if (CWnd* w = GetDlgItem(IDC_ALARM_CONTROL)) w->ShowWindow(SW_HIDE);
    if (_UserInfo.UserGroupID != kAdministratorsGroupID && !_UserGroupInfo.SetupLogHistory)
        if (CWnd* h = GetDlgItem(IDC_HISTORY)) h->EnableWindow(FALSE);
    m_tips.Create(this, {{IDC_FILTER, 143},
                         {IDC_INSTANT_VIEWER, 145},
                         {IDC_INSTANT_PLAYER, 133},
                         {IDC_HISTORY, 148},
                         {IDC_ALARM_CONTROL, 142}});
    LoadEventColumns();
    m_list.SubclassDlgItem(IDC_EVENT_LIST, this);
    m_list.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES | LVS_EX_SUBITEMIMAGES);
    for (int i = 0; i < kColumns; ++i) m_list.InsertColumn(i, m_Columns[i].Title, LVCFMT_LEFT, m_Columns[i].Width);
    m_list.EnableToolTips(TRUE);
    SetUpPaneList(m_list, m_images, m_imagesSelected, kEventListIcons, 35, m_listFont);
    // Nothing is selected yet, so this disables the viewer, player and alarm control buttons.
    SendMessage(WM_UPDATEEVENTBUTTONS);
    ClearEventLists();
    m_strDataFolder = _strDataFolder;
    m_strInsertFileName = GetHistoryFileName();
    return TRUE;
}

// Mouse messages over a button are addressed to the button, not to the dialog, so the tooltips
// have to see them here, before they are dispatched.
BOOL CDialogDockWindow3::PreTranslateMessage(MSG* pMsg) {
    m_tips.Relay(pMsg);
    return CDialog::PreTranslateMessage(pMsg);
}

// The parent gets WM_DESTROY while its child windows still exist, which is why the column widths
// can still be read from the list here.
void CDialogDockWindow3::OnDestroy() {
    m_tips.Destroy();
    // Only a layout that was read is written back.
    if (m_list.GetSafeHwnd() && m_bColumnsLoaded) SaveEventColumns();
    if (m_dbData.IsOpen()) m_dbData.Close();
    if (m_dbIndex.IsOpen()) m_dbIndex.Close();
    CDialog::OnDestroy();
}

// ---- a device event ----------------------------------------------------------------

LRESULT CDialogDockWindow3::OnNormalEvent(WPARAM wParam, LPARAM) {
    // wParam is a pointer to the sender's record, which must stay valid until this handler
    // returns. Everything after the copy works on m_Current.
    const auto* in = reinterpret_cast<const tagDeviceEventInfo*>(wParam);
    if (!in) return 0;
    std::memcpy(&m_Current, in, sizeof m_Current);
    TerminateEventTexts(m_Current);
    // Both the device's and the event item's filter rows must select it.
    if (!CMainFrame::IsDeviceInEventFilter(&m_Current) || !CMainFrame::IsEventItemInEventFilter(&m_Current)) return 0;
    // While the journal rotates, neither connection is touched, so an event arriving then gets no
    // row and no key but is still shown.
    if (IsHistoryRotating()) {
        // Listed only: the journal is making its next file.
        AddEventToLists();
        return 0;
    }
    const CString current = GetHistoryFileName();
    // The file name is compared on every journaled event, so a rotation is noticed by the first
    // event after it. Closing the old connection makes the IsOpen test below open the new file.
    if (current != m_strInsertFileName) {
        m_strInsertFileName = current;
        if (m_dbData.IsOpen()) m_dbData.Close();
    }
    if (!m_dbData.IsOpen()) OpenNormalJournalFile();
    // The insert comes before the listing so that the copy stored in the list already carries its
    // journal key in nZero. When the insert fails, -1 leaves nZero as the sender set it and the
    // event is listed all the same.
    const int key = InsertNormalEventRow(m_Current);
    if (key >= 0) m_Current.nZero = key;
    AddEventToLists();
    // Runs after the insert, so that even the first event of an empty file has a row for the start
    // time query to find.
    if (!NormalEventStartRecorded) {
        WriteNormalStartTime();
        NormalEventStartRecorded = 1;
    }
    return 0;
}

// Keeps at most kShownEvents rows and keeps the selection on the same event, not on the same row
// number. With row 4 selected, the new event takes row 0 and the selection moves to row 5.
void CDialogDockWindow3::AddEventToLists() {
    // The oldest rows make room; the list takes its new count once, with the
    // new row in.
    bool unselected = false;
    // Room is made before the insertion, so the size never passes the limit. In a full list only
    // the last row, kShownEvents - 1, goes; if it was the selected one, its index now equals the
    // size and the selection is cleared.
    while (m_dataEventList.size() >= kShownEvents) {
        m_dataEventList.pop_back();
        if (m_nSelected >= static_cast<int>(m_dataEventList.size())) {
            m_nSelected = -1;
            unselected = true;
        }
    }
    m_dataEventList.push_front(m_Current);
    RefreshItemCount();
    // Sent only after the new count is set. The two update messages exclude each other, because a
    // cleared selection is -1 and skips the block below.
    if (unselected) SendMessage(WM_UPDATEEVENTBUTTONS);
    if (m_nSelected >= 0) {
        ++m_nSelected;
        if (m_list.GetSafeHwnd())
            m_list.SetItemState(m_nSelected, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        SendMessage(WM_UPDATEEVENTBUTTONS);
    }
}

void CDialogDockWindow3::ClearEventLists() {
    m_dataEventList.clear();
    RefreshItemCount();
    if (m_nSelected >= 0) {
        m_nSelected = -1;
        SendMessage(WM_UPDATEEVENTBUTTONS);
    }
}

// The control is told only how many rows there are and asks for their contents through
// OnGetListItem. Change the container first and call this afterwards, or the control may ask for
// rows that are gone.
void CDialogDockWindow3::RefreshItemCount() {
    if (m_list.GetSafeHwnd()) m_list.SetItemCount(static_cast<int>(m_dataEventList.size()));
}

// The pointer leads into m_dataEventList and holds only while that entry stays there. Copy the
// event before calling anything that may let new events in.
const tagDeviceEventInfo* CDialogDockWindow3::Selected() const {
    if (m_nSelected < 0 || m_nSelected >= static_cast<int>(m_dataEventList.size())) return nullptr;
    return &m_dataEventList[static_cast<size_t>(m_nSelected)];
}

// ---- journal rows ------------------------------------------------------------------

BOOL CDialogDockWindow3::OpenNormalJournalIndex() {
    // FALSE also means that the connection was open already, so test IsOpen afterwards instead of
    // relying on the result.
    if (m_dbIndex.IsOpen()) return FALSE;
    return m_dbIndex.Open(HistoryConnectString(HistoryPath(m_strDataFolder, "QHistoryManager.mdb")));
}

BOOL CDialogDockWindow3::OpenNormalJournalFile() {
    if (m_dbData.IsOpen() || m_strInsertFileName.IsEmpty()) return FALSE;
    return m_dbData.Open(HistoryConnectString(HistoryPath(m_strDataFolder, m_strInsertFileName)));
}

// Returns the new row's positive key, or -1 when the file is not open or the insert fails. Values
// are bound by position: twelve integers and then the channel name must match the thirteen columns
// of the statement in order. The user comes from the event, but the group comes from _UserInfo.
int CDialogDockWindow3::InsertNormalEventRow(const tagDeviceEventInfo& e) {
    if (!m_dbData.IsOpen()) return -1;
    std::vector<BoundValue> v;
    for (int n : {GetHistoryFileID(), e.nUserID, _UserInfo.UserGroupID, e.nPcTime, e.nPcZone, e.nPcDst, e.nDeviceTime,
                  e.nDeviceZone, e.nDeviceDst, e.nEventCode, e.nDeviceID, e.nChannel})
        v.push_back(BoundValue::OfInt(n));
    v.push_back(BoundValue::OfText(e.szChannelText));
    // The row just written is the newest of its kind: its key comes with the
    // insert, without a search. The statement stays prepared on the file's
    // connection and goes with it when the file changes.
    const LONG key = m_dbData.InsertRow(
        "INSERT INTO NormalEvent (FileID, UserID, UserGroupID, PCTime, PCTimezone, PCDST, DeviceTime, "
        "DeviceTimezone, DeviceDST, EventItemID, DeviceID, EventChannelNumber, EventChannelName) "
        "values(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        std::move(v), "NormalEventID");
    if (key <= 0) {
        CConsole::Trace("[ CDialogDockWindow3 ] event %d of device %d not journaled: %s\n", e.nEventCode, e.nDeviceID,
                        m_dbData.GetLastErrorString().GetString());
        return -1;
    }
    return static_cast<int>(key);
}

// Copies the PC time, zone and DST of the row with the lowest key in the data file to the index
// row whose FileName matches m_strInsertFileName. The lowest key marks the first event inserted,
// which need not be the one with the earliest time.
void CDialogDockWindow3::WriteNormalStartTime() {
    if (!m_dbIndex.IsOpen()) OpenNormalJournalIndex();
    LONG t = 0, z = 0, d = 0;
    if (m_dbData.IsOpen()) {
        try {
            CADORecordSet rs(&m_dbData);
            if (rs.Open("SELECT PCTime, PCTimezone, PCDST FROM NormalEvent WHERE NormalEventID = "
                        "(SELECT MIN(NormalEventID) FROM NormalEvent)") && !rs.IsEOF()) {
                t = rs.GetLong(0);
                z = rs.GetLong(1);
                d = rs.GetLong(2);
            }
        } catch (const _com_error&) {
            // An error between the reads could leave a new time beside an old zone, so all three
            // are reset together and zeros are written.
            t = z = d = 0;
        }
    }
    if (!m_dbIndex.IsOpen()) return;
    m_dbIndex.Execute(
        "UPDATE HistoryManager SET NormalEventStartTime = ?, NormalEventStartTimezone = ?, "
        "NormalEventStartDST = ? WHERE FileName = ?",
        std::vector<LONG>{t, z, d}, {m_strInsertFileName});
}

// ---- list, buttons, layout ---------------------------------------------------------

CString CDialogDockWindow3::FormatEventField(const tagDeviceEventInfo& e, int nColumn) {
    switch (nColumn) {
    case 0:
        if (CAlarmPaneHost* host = GetAlarmPaneHost()) return host->GetEventItemName(e.nEventCode);
        return CString();
    case 1: return FormatDeviceLocalTime(e.nDeviceTime, e.nDeviceZone, e.nDeviceDst);
    case 2: return FormatEventSource(e.nEventCode, e.szDeviceName, e.szChannelText);
    default: return CString();
    }
}

LRESULT CDialogDockWindow3::OnGetListItem(WPARAM, LPARAM lParam) {
    auto* d = reinterpret_cast<CQuickList::CListItemData*>(lParam);
    if (!d) return 0;
    const int r = d->GetItem(), c = d->GetSubItem();
    if (r < 0 || r >= static_cast<int>(m_dataEventList.size())) return 0;
    const tagDeviceEventInfo& e = m_dataEventList[static_cast<size_t>(r)];
    d->m_text = FormatEventField(e, c);
    d->m_tooltip = d->m_text;
    // Only the first column carries an icon; -1 means no image, both for the other columns and for
    // events without one.
    d->m_image.m_imageID = c == 0 && GetEventImage(e.nEventCode) >= 0 ? GetEventImage(e.nEventCode) : -1;
    d->m_image.m_imageList = &m_images;
    d->m_image.m_selectedImageList = &m_imagesSelected;
    d->m_image.m_center = false;
    d->m_bold = false;
    d->m_noSelection = false;
    SetPaneCellColours(*d);
    return 0;
}

// lParam points to the clicked row number; a null pointer or a row past the end counts as no
// selection. Other negative values are stored as they are, and Selected treats them as none.
LRESULT CDialogDockWindow3::OnListSelChanged(WPARAM, LPARAM lParam) {
    const int* row = reinterpret_cast<const int*>(lParam);
    m_nSelected = row ? *row : -1;
    if (m_nSelected >= static_cast<int>(m_dataEventList.size())) m_nSelected = -1;
    SendMessage(WM_UPDATEEVENTBUTTONS);
    return 0;
}

// Works everything out afresh from the current selection and rights, so it can be sent at any
// time. Without a selection both flags stay false. The history button depends on the group's right
// alone, and is left untouched for administrators.
LRESULT CDialogDockWindow3::OnUpdateEventButtons(WPARAM, LPARAM) {
    auto enable = [this](UINT id, bool on) {
        if (CWnd* w = GetDlgItem(id)) w->EnableWindow(on ? TRUE : FALSE);
    };
    if (_UserInfo.UserGroupID != kAdministratorsGroupID) enable(IDC_HISTORY, _UserGroupInfo.SetupLogHistory != 0);
    bool viewer = false, player = false;
    const tagDeviceEventInfo* e = Selected();
    if (e) EventButtonRights(e->nEventCode, e->nDeviceID, e->nChannel, viewer, player);
    enable(IDC_INSTANT_VIEWER, viewer);
    enable(IDC_INSTANT_PLAYER, player);
    enable(IDC_ALARM_CONTROL, e != nullptr);
    return 0;
}

void CDialogDockWindow3::OnSize(UINT nType, int cx, int cy) {
    CDialog::OnSize(nType, cx, cy);
    // WM_SIZE can arrive before OnInitDialog has run.
    if (!m_bInitialised) return;
    CRect rc;
    GetClientRect(&rc);
    if (m_list.GetSafeHwnd())
        m_list.MoveWindow(rc.left + 5, rc.top + 5, rc.right - rc.left - 10, rc.bottom - rc.top - 45);
    const struct {
        UINT id;
        int x;
    } buttons[] = {{IDC_FILTER, 5},   {IDC_INSTANT_VIEWER, 51}, {IDC_INSTANT_PLAYER, 83},
                   {IDC_HISTORY, 129}, {IDC_ALARM_CONTROL, 175}};
    for (const auto& b : buttons)
        if (CWnd* w = GetDlgItem(b.id)) w->MoveWindow(rc.left + b.x, rc.bottom - 35, 31, 30);
}

void CDialogDockWindow3::LoadEventColumns() {
    // Saving in OnDestroy depends on this flag, so a failed read leaves the stored layout alone.
    m_bColumnsLoaded = ReadListColumns<CELRSNormalEventList>(m_Columns, kColumns) > 0;
}

void CDialogDockWindow3::SaveEventColumns() {
    // The titles as the header shows them, when it has its three columns;
    // a title is cut to its 255 bytes at a character boundary.
    char buffer[1024];
    int count = 0;
    CString titles[kColumns];
    // The loop tries one column more than expected: only when that extra GetColumn fails does
    // count equal kColumns. With a fourth column count becomes 4, and the titles are saved empty
    // while the widths are still saved.
    for (int i = 0; i < kColumns + 1; ++i) {
        LVCOLUMN col{};
        col.mask = LVCF_TEXT;
        buffer[0] = 0;
        col.pszText = buffer;
        col.cchTextMax = sizeof buffer;
        if (!m_list.GetColumn(i, &col)) break;
        if (i < kColumns) {
            char field[256] = {};
            zyv::Utf8CopyToField(field, buffer);
            titles[i] = field;
        }
        ++count;
    }
    for (int i = 0; i < kColumns; ++i) {
        m_Columns[i].Title.Empty();
        m_Columns[i].Note.Empty();
        m_Columns[i].Width = m_list.GetColumnWidth(i);
        if (count == kColumns) m_Columns[i].Title = titles[i];
    }
    WriteListColumns<CELRSNormalEventList>(m_Columns, kColumns);
}

// ---- buttons -----------------------------------------------------------------------

void CDialogDockWindow3::OnFilter() { OpenFilterSheet(498); }

namespace {
// The initialiser goes by position, so the order here must follow the declaration of
// tagPaneEventFields.
tagPaneEventFields EventFields(const tagDeviceEventInfo& e) {
    return {e.nEventCode, e.szEventText, e.nDeviceTime,  e.nDeviceZone,  e.nDeviceDst,
            e.nDeviceID,  e.szDeviceName, e.nChannel,    e.szChannelText};
}
}  // namespace

void CDialogDockWindow3::OnInstantViewer() {
    if (const tagDeviceEventInfo* e = Selected()) {
        // Copied because a new event may drop this entry from the list while the request is still
        // being handled.
        const tagDeviceEventInfo copy = *e;
        OpenInstantViewerForEvent(EventFields(copy), m_DeviceContext);
    }
}

void CDialogDockWindow3::OnInstantPlayer() {
    if (const tagDeviceEventInfo* e = Selected()) {
        const tagDeviceEventInfo copy = *e;
        SendInstantPlayerForEvent(EventFields(copy), m_DeviceContext);
    }
}

void CDialogDockWindow3::OnHistory() {
    if (CAlarmPaneHost* host = GetAlarmPaneHost()) host->ShowHistory();
}

void CDialogDockWindow3::OnAlarmControl() {
    const tagDeviceEventInfo* e = Selected();
    if (!e) return;
    const tagAlarmControlRequest r = MakeEventControlRequest(*e);
    if (CAlarmPaneHost* host = GetAlarmPaneHost()) host->ShowAlarmControl(r);
}
