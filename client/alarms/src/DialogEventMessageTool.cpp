/*
 * Edits one user's mail texts: a block for each listed event and one for each user-defined name.
 * LoadEntries reads the blocks into two vectors, the trees carry vector indexes as item data, and
 * two child pages point straight at the block being edited. A typed message reaches its block only
 * through CommitText, which runs when a page switches blocks and before a save; SaveMessages then
 * writes the blocks back. Because trees and pages refer into the vectors, these must not be
 * resized or reordered once FillTrees has run.
 */
#include <alarms/DialogEventMessageTool.h>

#include <alarmconsole/AlarmRuleRows.h>
#include <alarms/ActionEditors.h>
#include <clientdb/recordsets.h>
#include <shell/Helpers.h>
#include <shell/UserCache.h>
#include <mfc/commctrl.h>
#include <win/utf8text.h>

#include "DbUse.h"
#include "FirstRow.h"

#include <algorithm>
#include <cstring>

namespace {

using shell::UseRecordset;

constexpr UINT IDS_NO_EVENT_ITEMS = 287, IDS_NO_USER_MESSAGES = 334;

// Both ranges include their ends, so 30 and 58 pass while 31 and 57 do not. LoadEntries drops the
// other items, which then get neither a tree row nor a mail row from this dialog.
bool IsMessageItem(int n) { return (n >= 19 && n <= 30) || (n >= 58 && n <= 60); }

// Zeroes the whole block before the copies, so no field keeps bytes from an earlier use.
void SetBlock(tagEMailTextBlock& b, const CString& subject, const CString& message, const CString& def) {
    std::memset(&b, 0, sizeof b);
    zyv::Utf8CopyToField(b.Subject, subject);
    zyv::Utf8CopyToField(b.Message, message);
    zyv::Utf8CopyToField(b.DefaultMessage, def);
}

// Writes the set into the first row of the filter, or adds a row when there
// is none; false after the message when the write failed.
template <class RS, class Fill>
bool StoreRow(const CString& filter, Fill&& fill) {
    CDatabase* db = shell::SetupDb();
    if (!db) return false;
    bool done = false;
    bool used = UseRecordset<RS>(db, filter, nullptr, [&](RS& rs) {
        if (rs.IsEOF()) {
            rs.AddNew();
            fill(rs);
            // A row to be added must really have been written, so here the result of Update
            // decides.
            done = rs.Update() != FALSE;
        } else {
            rs.Edit();
            fill(rs);
            rs.Update();  // FALSE for a row written unchanged
            done = true;
        }
    });
    // Both flags are needed: done is set inside the callback, so it stays false if the callback
    // never ran.
    return used && done;
}

}  // namespace

// ---- pages ---------------------------------------------------------------------------

BOOL CDialogEMEMail::OnInitDialog() {
    CDialog::OnInitDialog();
    // The limit counts characters typed or pasted; text put in by SetDlgItemText is not held to
    // it.
    for (UINT id : {IDC_SUBJECT, IDC_MESSAGE, IDC_DEFAULT}) SendDlgItemMessage(id, EM_LIMITTEXT, 255);
    // A null block marks a page with nothing to edit, and CommitText then returns at once.
    m_pBlock = nullptr;
    for (UINT id : {IDC_SUBJECT, IDC_MESSAGE, IDC_DEFAULT}) SetDlgItemText(id, "");
    return TRUE;
}

// Enter and Escape inside the page do nothing.
BOOL CDialogEMEMail::PreTranslateMessage(MSG* pMsg) {
    // Returning TRUE eats the key. Passed on, it could reach the page as IDOK or IDCANCEL, and the
    // stock CDialog handlers for these would hide the page.
    if (pMsg->message == WM_KEYDOWN && (pMsg->wParam == VK_RETURN || pMsg->wParam == VK_ESCAPE)) return TRUE;
    return CDialog::PreTranslateMessage(pMsg);
}

// Only the message goes back into the block, so the subject and default text keep the values they
// were loaded with.
void CDialogEMEMail::CommitText() {
    if (!m_pBlock || !GetSafeHwnd()) return;
    CString message;
    GetDlgItemText(IDC_MESSAGE, message);
    zyv::Utf8CopyToField(m_pBlock->Message, message);
}

// The commit must come first, while m_pBlock still names the old block and the boxes still hold
// its text; after the switch the old message would land in the new block. The page does not own
// the block, which must stay in place until the next LoadText. Null empties the three boxes.
void CDialogEMEMail::LoadText(tagEMailTextBlock* pBlock) {
    CommitText();
    m_pBlock = pBlock;
    SetDlgItemText(IDC_SUBJECT, pBlock ? pBlock->Subject : "");
    SetDlgItemText(IDC_MESSAGE, pBlock ? pBlock->Message : "");
    SetDlgItemText(IDC_DEFAULT, pBlock ? pBlock->DefaultMessage : "");
}

// ---- the dialog ------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CDialogEventMessageTool, CDialog)
ON_WM_DESTROY()
ON_BN_CLICKED(IDC_MODE_DEFAULT, OnModeDefault)
ON_BN_CLICKED(IDC_MODE_CUSTOM, OnModeCustom)
ON_BN_CLICKED(IDC_OK, OnOK)
ON_BN_CLICKED(IDC_APPLY, OnApply)
ON_BN_CLICKED(IDC_CANCEL, OnCancelButton)
ON_NOTIFY(TVN_SELCHANGED, IDC_EVENT_TREE, OnEventSelected)
ON_NOTIFY(TVN_SELCHANGED, IDC_SLOT_TREE, OnSlotSelected)
END_MESSAGE_MAP()

void CDialogEventMessageTool::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_EVENT_TREE, m_treeEvents);
    DDX_Control(pDX, IDC_SLOT_TREE, m_treeSlots);
}

// The base call comes first because it runs DoDataExchange, which attaches the tree members. The
// pages must exist and LoadEntries must have run before FillTrees, which puts the first blocks
// into the pages.
BOOL CDialogEventMessageTool::OnInitDialog() {
    CDialog::OnInitDialog();
    m_pageEvent.Create(CDialogEMEMail::IDD, this);
    m_pageSlot.Create(CDialogEMEMail::IDD, this);
    CRect frame;
    GetDlgItem(IDC_PAGE_FRAME)->GetWindowRect(&frame);
    // GetWindowRect gives screen coordinates, while a child window is placed in its parent's
    // client coordinates. Both pages get the same rectangle, and ShowMode decides which one is
    // seen.
    ScreenToClient(&frame);
    for (CDialogEMEMail* page : {&m_pageEvent, &m_pageSlot})
        page->SetWindowPos(nullptr, frame.left, frame.top, frame.Width(), frame.Height(), SWP_NOZORDER);
    CheckDlgButton(IDC_MODE_DEFAULT, BST_CHECKED);
    CheckDlgButton(IDC_MODE_CUSTOM, BST_UNCHECKED);
    m_nMode = 1;
    ShowMode();
    LoadEntries();
    FillTrees();
    return TRUE;
}

// Rebuilds both vectors for the user in _UserInfo. An event or name without a stored row still
// gets an entry, with its own name as subject, an empty message and a generated default text, so
// the next save adds a row for it.
void CDialogEventMessageTool::LoadEntries() {
    const int user = _UserInfo.UserID;
    m_vEvents.clear();
    m_vSlots.clear();
    CDatabase* db = shell::SetupDb();
    bool any = false;
    UseRecordset<CRSEventItem>(db, CString(), nullptr, [&](CRSEventItem& rs) {
        for (; !rs.IsEOF(); rs.MoveNext()) {
            any = true;
            if (IsMessageItem(rs.m_EventItemID))
                m_vEvents.push_back({static_cast<int>(rs.m_EventItemID), rs.m_Name.GetString(), {}});
        }
    });
    // The flag is set by any row read, not just by those IsMessageItem keeps, so the box means
    // that no row came back at all. Without a database it is not shown.
    if (db && !any) shell::ShowStringBox(IDS_NO_EVENT_ITEMS);
    // Listed by name without regard to case, Cyrillic letters included.
    std::stable_sort(m_vEvents.begin(), m_vEvents.end(), [](const EventEntry& a, const EventEntry& b) {
        // The sort is stable, so names that compare equal keep the order in which they were read.
        // It has to be finished before FillTrees stores positions as item data.
        return CString(a.Name.c_str()).CollateNoCase(b.Name.c_str()) < 0;
    });
    for (EventEntry& e : m_vEvents) {
        tagEMailMessageRecord row;
        if (LoadDefaultMailMessage(user, e.EventItemID, row))
            SetBlock(e.Block, row.Subject, row.Message, row.DefaultMessage);
        else SetBlock(e.Block, e.Name.c_str(), "", MakeDefaultMessageText(e.EventItemID));
    }
    UserDefineNameList names;
    MakeUserDefineNames(names);
    for (const std::string& slot : names) {
        CString name = slot.c_str();
        SlotEntry s{slot, {}};
        tagEMailUserDefineMessageRecord row;
        // A name without a stored row takes the default text of item 17, whatever the name is. 17
        // lies outside the ranges of IsMessageItem, so no entry of the event tree carries that id.
        if (LoadUserDefineMailMessage(user, slot.c_str(), row))
            SetBlock(s.Block, row.Subject, row.Message, row.DefaultMessage);
        else SetBlock(s.Block, name, "", MakeDefaultMessageText(17));
        m_vSlots.push_back(s);
    }
}

void CDialogEventMessageTool::FillTrees() {
    CTreeCtrl* events = &m_treeEvents;
    CTreeCtrl* slots = &m_treeSlots;
    events->DeleteAllItems();
    slots->DeleteAllItems();
    // The index as item data leads a handler from the tree item to its block without comparing
    // names, so two equal names stay apart.
    for (size_t i = 0; i < m_vEvents.size(); ++i)
        events->SetItemData(events->InsertItem(m_vEvents[i].Name.c_str()), static_cast<DWORD_PTR>(i));
    for (size_t i = 0; i < m_vSlots.size(); ++i)
        slots->SetItemData(slots->InsertItem(m_vSlots[i].Name.c_str()), static_cast<DWORD_PTR>(i));
    if (HTREEITEM first = events->GetRootItem()) events->SelectItem(first);
    // Loaded directly, so the page is right whether or not SelectItem sends a notification;
    // loading the same block twice only commits and shows the same text again.
    m_pageEvent.LoadText(m_vEvents.empty() ? nullptr : &m_vEvents[0].Block);
    if (HTREEITEM first = slots->GetRootItem()) slots->SelectItem(first);
    m_pageSlot.LoadText(&m_vSlots[0].Block);
}

namespace {
// A selection moved with the keyboard leaves the page as it is.
bool ByKeyboard(NMHDR* hdr) { return hdr && reinterpret_cast<NMTREEVIEW*>(hdr)->action == TVC_BYKEYBOARD; }
}  // namespace

void CDialogEventMessageTool::OnEventSelected(NMHDR* hdr, LRESULT* result) {
    *result = 0;
    if (ByKeyboard(hdr)) return;
    CTreeCtrl* t = &m_treeEvents;
    HTREEITEM item = t->GetSelectedItem();
    // With nothing selected the index becomes the vector's size, which fails the range check
    // below, and the page keeps its block.
    size_t i = item ? static_cast<size_t>(t->GetItemData(item)) : m_vEvents.size();
    if (i < m_vEvents.size()) m_pageEvent.LoadText(&m_vEvents[i].Block);
}

void CDialogEventMessageTool::OnSlotSelected(NMHDR* hdr, LRESULT* result) {
    *result = 0;
    if (ByKeyboard(hdr)) return;
    CTreeCtrl* t = &m_treeSlots;
    HTREEITEM item = t->GetSelectedItem();
    size_t i = item ? static_cast<size_t>(t->GetItemData(item)) : m_vSlots.size();
    if (i < m_vSlots.size()) m_pageSlot.LoadText(&m_vSlots[i].Block);
}

// Mode 1 shows the events, any other value the user-defined names. The hidden page keeps its block
// and its text, so a later save still commits what was typed there.
void CDialogEventMessageTool::ShowMode() {
    const bool events = m_nMode == 1;
    GetDlgItem(IDC_EVENT_TREE)->ShowWindow(events ? SW_SHOW : SW_HIDE);
    GetDlgItem(IDC_SLOT_TREE)->ShowWindow(events ? SW_HIDE : SW_SHOW);
    if (m_pageEvent.GetSafeHwnd()) m_pageEvent.ShowWindow(events ? SW_SHOW : SW_HIDE);
    if (m_pageSlot.GetSafeHwnd()) m_pageSlot.ShowWindow(events ? SW_HIDE : SW_SHOW);
}

void CDialogEventMessageTool::OnModeDefault() {
    // Setting both buttons by hand leaves exactly one checked, whatever state the click left them
    // in.
    CheckDlgButton(IDC_MODE_DEFAULT, BST_CHECKED);
    CheckDlgButton(IDC_MODE_CUSTOM, BST_UNCHECKED);
    m_nMode = 1;
    ShowMode();
}
void CDialogEventMessageTool::OnModeCustom() {
    CheckDlgButton(IDC_MODE_DEFAULT, BST_UNCHECKED);
    CheckDlgButton(IDC_MODE_CUSTOM, BST_CHECKED);
    m_nMode = 2;
    ShowMode();
}

// Commits both pages, the hidden one too, then writes all entries, changed or not. A failed row
// costs one message box and turns the result false, but the rows after it are still tried and
// nothing here takes back those already stored.
bool CDialogEventMessageTool::SaveMessages() {
    m_pageEvent.CommitText();
    m_pageSlot.CommitText();
    const int user = _UserInfo.UserID;
    bool all = true;
    for (const EventEntry& e : m_vEvents) {
        CString filter;
        filter.Format("[UserID] = %d AND [EventItemID] = %d", user, e.EventItemID);
        if (!StoreRow<CRSEMailMessage>(filter, [&](CRSEMailMessage& rs) {
                // The key fields are set as well because an added row needs them; in a row found
                // by the filter they already hold these values.
                rs.m_UserID = user;
                rs.m_EventItemID = e.EventItemID;
                rs.m_Subject = e.Block.Subject;
                rs.m_Message = e.Block.Message;
                rs.m_DefaultMessage = e.Block.DefaultMessage;
            })) {
            AfxMessageBox("No email message exist in the database.");
            all = false;
        }
    }
    for (const SlotEntry& s : m_vSlots) {
        CString filter;
        // The name stands in the filter as a quoted SQL string, so its quotes must be escaped; a
        // bare one, as in Gate's, would end the string early.
        filter.Format("[UserID] = %d AND [UserDefineName] = '%s'", user, EscapeSqlQuotes(s.Name.c_str()).GetString());
        if (!StoreRow<CRSEMailUserDefineMessage>(filter, [&](CRSEMailUserDefineMessage& rs) {
                rs.m_UserID = user;
                rs.m_UserDefineName = s.Name.c_str();
                rs.m_Subject = s.Block.Subject;
                rs.m_Message = s.Block.Message;
                rs.m_DefaultMessage = s.Block.DefaultMessage;
            })) {
            shell::ShowStringBox(IDS_NO_USER_MESSAGES);
            all = false;
        }
    }
    return all;
}

// The result can be ignored, since the dialog stays open either way and SaveMessages has already
// told the user of a failure.
void CDialogEventMessageTool::OnApply() { SaveMessages(); }

// OK, and Enter with no button focused: everything is stored first; the
// dialog stays open while a row could not be written.
void CDialogEventMessageTool::OnOK() {
    if (SaveMessages()) EndDialog(IDOK);
}

// Changes not yet stored live only in the vectors and are dropped with them; rows written by an
// earlier Apply stay.
void CDialogEventMessageTool::OnCancelButton() { EndDialog(IDCANCEL); }

void CDialogEventMessageTool::OnDestroy() {
    // Unhooking the blocks first makes a CommitText during the teardown return at once, and no
    // page is left pointing into the vectors when they are cleared.
    m_pageEvent.m_pBlock = m_pageSlot.m_pBlock = nullptr;
    if (m_pageEvent.GetSafeHwnd()) m_pageEvent.DestroyWindow();
    if (m_pageSlot.GetSafeHwnd()) m_pageSlot.DestroyWindow();
    CDialog::OnDestroy();
    m_vEvents.clear();
    m_vSlots.clear();
}
