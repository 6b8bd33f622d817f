// The FTP and e-mail action editor pages: the target of the upload or the
// mail, and for the mail its message and attachment.
#include <alarms/ActionEditors.h>
#include <alarms/DialogEventMessageTool.h>
#include <alarms/TargetDialogs.h>

#include "ActionRowWrite.h"

#include <alarmconsole/DialogAlarmManager.h>
#include <clientdb/recordsets.h>
#include <shell/Helpers.h>
#include <shell/UserCache.h>
#include <mfc/controls.h>
#include <mfc/menu.h>
#include <win/utf8text.h>

#include "DbUse.h"
#include "FirstRow.h"

#include <cstring>
#include <set>

namespace {

// Runs the pages for an FTP upload and an e-mail, each choosing a stored target of the user. The
// target lists carry database keys as item data, and saving reads the target's row again by that
// key before copying its name. The mail page adds a list of default messages and one of
// user-defined messages, and m_nMode (1 or 2) says which one counts. Message items read "subject -
// message", and the text before the first " - " leads back to the database row. Missing message
// rows are created while these lists are loaded, so loading can also write.
CComboBox* Combo(const CWnd* w, UINT id) { return static_cast<CComboBox*>(w->GetDlgItem(id)); }

// 0 stands for no usable selection; the save methods refuse any id below 1.
int SelectedData(CComboBox* c) {
    if (!c || c->GetCount() == 0 || c->GetCurSel() < 0) return 0;
    return static_cast<int>(c->GetItemData(c->GetCurSel()));
}

// The present selection stays when no item carries the key.
void SelectByData(CComboBox* c, int data) {
    for (int i = 0; c && i < c->GetCount(); ++i)
        if (static_cast<int>(c->GetItemData(i)) == data) {
            c->SetCurSel(i);
            return;
        }
}

// The first item holding the text anywhere.
void SelectContaining(CComboBox* c, const CString& text) {
    for (int i = 0; c && i < c->GetCount(); ++i) {
        CString s;
        c->GetLBText(i, s);
        // Callers append " - " to the name, so "Alarm" does not match an item that begins "Alarm 2
        // - ".
        if (s.Find(text) >= 0) {
            c->SetCurSel(i);
            return;
        }
    }
}

void SelectFirst(CComboBox* c) {
    if (c && c->GetCount() > 0) c->SetCurSel(0);
}

// The named rows of a target table as items (data: the key); the item of
// the remembered key, else of the last default row, else the first.
template <class RS, class Fn>
void FillTargets(CComboBox* c, int nUserID, int nRemembered, Fn&& read) {
    if (!c) return;
    c->ResetContent();
    int def = -1;
    CString filter;
    filter.Format("[UserID] = %d", nUserID);
    shell::UseRecordset<RS>(shell::SetupDb(), filter, nullptr, [&](RS& rs) {
        for (; !rs.IsEOF(); rs.MoveNext()) {
            int id = 0;
            BOOL isDefault = FALSE;
            // The reader fills in the key and the default flag and returns the name; rows without
            // a name are not offered.
            CString name = read(rs, id, isDefault);
            if (name.IsEmpty()) continue;
            int i = c->AddString(name);
            c->SetItemData(i, static_cast<DWORD_PTR>(id));
            // A later default row replaces an earlier one, so the last one read counts.
            if (isDefault) def = i;
        }
    });
    // The default or first item is used only when no key is remembered, that is, when nRemembered
    // is 0 or less.
    if (nRemembered > 0) SelectByData(c, nRemembered);
    else if (c->GetCount() > 0) c->SetCurSel(def >= 0 ? def : 0);
}

CString Str(UINT id) {
    CString s;
    s.LoadString(id);
    return s;
}

// Message rows are kept for every event item, but only items 19 to 26 and 58 to 60 are offered in
// the default list.
bool IsListedDefaultItem(int n) { return (n >= 19 && n <= 26) || (n >= 58 && n <= 60); }

// Gives an empty string when the item has no row; the caller then leaves the selection alone.
CString EventItemName(int nEventItemID) {
    CString name, filter;
    filter.Format("[EventItemID] = %d", nEventItemID);
    alarmconsole::ReadFirstRow<CRSEventItem>(filter, [&](CRSEventItem& rs) { name = rs.m_Name; });
    return name;
}

// The text before the first " - " of the selected item; false when none.
bool SelectedKey(CComboBox* c, CString& key) {
    if (!c || c->GetCount() == 0 || c->GetCurSel() < 0) return false;
    CString s;
    c->GetLBText(c->GetCurSel(), s);
    // Only the first separator counts: "Door - Open - now" gives the key "Door".
    int at = s.Find(" - ");
    if (at < 0) return false;
    key = s.Left(at);
    return true;
}

}  // namespace

// Builds three lines: login, time and a source line that depends on the event item. Item 17 takes
// string 528, item 25 takes 443, item 29 takes 529, and an item in none of the ranges, such as 1,
// takes 530.
CString MakeDefaultMessageText(int n) {
    UINT source = 530;
    if ((n >= 17 && n <= 24) || n == 31 || n == 52 || n == 53 || (n >= 55 && n <= 60)) source = 528;
    else if (n == 25 || n == 26) source = 443;
    else if (n == 29 || n == 30) source = 529;
    return Str(IDS_MSG_LOGIN) + "\r\n" + Str(IDS_MSG_TIME) + "\r\n" + Str(source);
}

// ---- FTP ------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CDialogEditActionFtp, CDialogEditActionBase)
ON_BN_CLICKED(IDC_SERVER_BUTTON, OnFtpServerButton)
END_MESSAGE_MAP()

void CDialogEditActionFtp::OnFtpServerButton() {
    // Remembered before the manager opens, because the list is rebuilt afterwards and the
    // selection would be lost.
    m_nRememberedServer = SelectedData(Combo(this, IDC_SERVER));
    CDialogFtpManager manager;
    manager.DoModal();
    // Refilled however the manager was closed, so servers added or removed there show up at once.
    FillFtpList(_UserInfo.UserID);
}

CDialogEditActionFtp::CDialogEditActionFtp(CWnd* p)
    : CDialogEditActionBase(IDD, kActionFtp, 395,
                            {1357, IDC_SERVER, IDC_SERVER_BUTTON, 1358, IDC_ACTION_DEVICE_LABEL, IDC_ACTION_DEVICE,
                             IDC_ACTION_CAMERA_LABEL, IDC_ACTION_CAMERA},
                            p) {}

void CDialogEditActionFtp::FillPageLists() {
    // A freshly opened page remembers no server, so the user's default is selected unless a cached
    // row names another.
    m_nRememberedServer = 0;
    FillFtpList(_UserInfo.UserID);
}

void CDialogEditActionFtp::FillFtpList(int nUserID) {
    FillTargets<CRSFtp>(Combo(this, IDC_SERVER), nUserID, m_nRememberedServer, [](CRSFtp& rs, int& id, BOOL& def) {
        id = rs.m_FtpID;
        def = rs.m_Default;
        return rs.m_Name;
    });
}

// FTP actions have their own cached rows, apart from those of the simple pages.
BOOL CDialogEditActionFtp::FindCachedRow() {
    return m_pManager->FindSubAlarmFtpAction(m_pManager->m_AlarmInfo.AlarmID, m_nActionItem);
}

void CDialogEditActionFtp::ShowCachedAction() {
    const tagSubAlarmFtpActionRow* r = m_pManager->CurrentSubAlarmFtpAction();
    if (!r) return;
    // A row without a server id leaves the default selection in place.
    if (r->FtpID > 0) SelectByData(Combo(this, IDC_SERVER), r->FtpID);
    SelectDeviceAndCamera(r->DeviceName, r->DeviceID, r->ChannelNumber);
}

// The target is settled before the common columns and the source, so a missing server stops the
// save before the source lookups run.
BOOL CDialogEditActionFtp::SaveAction() {
    UpdateData(TRUE);
    std::memset(&m_Row, 0, sizeof m_Row);
    if (!CheckCommon()) return FALSE;
    std::memset(&m_Target, 0, sizeof m_Target);
    CComboBox* list = Combo(this, IDC_SERVER);
    if (list->GetCount() == 0) {
        shell::ShowStringBox(311);
        return FALSE;
    }
    int id = SelectedData(list);
    if (id <= 0) return FALSE;
    CString filter;
    filter.Format("[FtpID] = %d", id);
    // The row is read again by key, so a server deleted since the list was filled is caught here
    // and reported.
    if (!alarmconsole::ReadFirstRow<CRSFtp>(filter, [&](CRSFtp& rs) {
            m_Target.ID = rs.m_FtpID;
            zyv::Utf8CopyToField(m_Target.Name, rs.m_Name);
        })) {
        shell::ShowStringBox(311);
        return FALSE;
    }
    int key = FindCachedRow() ? m_pManager->CurrentSubAlarmFtpAction()->SubAlarmFtpActionID : 0;
    FillCommonColumns(m_Row, key);
    if (!TakeSource(m_Row, true)) return FALSE;
    // The default flag is written as 0; the row names its server by id.
    m_Row.FtpDefault = 0;
    m_Row.FtpID = m_Target.ID;
    // The length is that of the row's field, so the target's name field must be at least as long.
    // The earlier memset makes sure the bytes after the name are zero.
    std::memcpy(m_Row.FtpName, m_Target.Name, sizeof m_Row.FtpName);
    return actionrow::Save(m_Row, *m_pManager);
}

// ---- e-mail -----------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CDialogEditActionEMail, CDialogEditActionBase)
ON_BN_CLICKED(IDC_MODE_DEFAULT, OnMessageDefault)
ON_BN_CLICKED(IDC_MODE_USER, OnMessageUserDefine)
ON_BN_CLICKED(IDC_ATTACH, OnAttachImage)
ON_BN_CLICKED(IDC_EMAIL_BUTTON, OnEMailButton)
ON_COMMAND(ID_EMAIL_ACCOUNT, OnEMailAccount)
ON_COMMAND(ID_EMAIL_MESSAGE, OnEMailMessage)
END_MESSAGE_MAP()

void CDialogEditActionEMail::OnEMailButton() {
    CMenu menu;
    if (!menu.LoadMenu(IDM_EMAIL_MENU)) return;
    // The submenu belongs to the loaded menu, which therefore has to live until the popup closes.
    CMenu* popup = menu.GetSubMenu(0);
    CWnd* button = GetDlgItem(IDC_EMAIL_BUTTON);
    if (!popup || !button) return;
    CRect r;
    // TrackPopupMenu expects screen coordinates, which GetWindowRect delivers; the menu opens
    // along the button's lower edge. The choice comes back as a command to this dialog.
    button->GetWindowRect(&r);
    popup->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, r.left, r.bottom, this);
}

void CDialogEditActionEMail::OnEMailAccount() {
    // The account is remembered because FillEMailList clears the box after the manager closes.
    m_nRememberedTarget = SelectedData(Combo(this, IDC_ADDRESS));
    CDialogEMailManager manager;
    manager.DoModal();
    FillEMailList(_UserInfo.UserID);
}

void CDialogEditActionEMail::OnEMailMessage() {
    // The selection is taken again by the event item's or slot's name.
    const int mode = m_nMode;
    CString key;
    // The key is taken from the list of the current mode, before the tool can change the messages
    // and the lists are rebuilt.
    SelectedKey(Combo(this, mode == 1 ? IDC_DEFAULT_MESSAGES : IDC_USER_MESSAGES), key);
    CDialogEventMessageTool tool;
    tool.DoModal();
    LoadMessageLists();
    // LoadMessageLists ends in mode 1, so mode 2 has to be set again from the saved value before
    // its item is selected.
    if (mode == 2) {
        OnMessageUserDefine();
        if (!key.IsEmpty()) SelectContaining(Combo(this, IDC_USER_MESSAGES), key + " - ");
    } else if (!key.IsEmpty()) {
        SelectContaining(Combo(this, IDC_DEFAULT_MESSAGES), key + " - ");
    }
}

CDialogEditActionEMail::CDialogEditActionEMail(CWnd* p)
    : CDialogEditActionBase(
          IDD, kActionEMail, 393,
          {1018, IDC_ADDRESS, IDC_EMAIL_BUTTON, 1019, IDC_MODE_DEFAULT, IDC_MODE_USER, IDC_DEFAULT_MESSAGES, IDC_ATTACH,
           IDC_ACTION_DEVICE_LABEL, IDC_ACTION_DEVICE, IDC_ACTION_CAMERA_LABEL, IDC_ACTION_CAMERA},
          p) {}

void CDialogEditActionEMail::FillPageLists() {
    FillEMailList(_UserInfo.UserID);
    // Sets m_nMode as well as the buttons, so the mode is defined before the lists are loaded.
    OnMessageDefault();
    LoadMessageLists();
    CheckDlgButton(IDC_ATTACH, BST_CHECKED);
    // CheckDlgButton sends no click, so the handler is called to bring the device and camera boxes
    // into line.
    OnAttachImage();
}

void CDialogEditActionEMail::FillEMailList(int nUserID) {
    FillTargets<CRSEMail>(Combo(this, IDC_ADDRESS), nUserID, m_nRememberedTarget, [](CRSEMail& rs, int& id, BOOL& def) {
        id = rs.m_EMailID;
        def = rs.m_Default;
        return rs.m_Name;
    });
}

// Works in stages: complete the user's default messages, list them, then list the user-defined
// ones or create them. It ends with the default message of the event selected and mode 1 set, so a
// caller that wants another choice must select it afterwards.
void CDialogEditActionEMail::LoadMessageLists() {
    const int user = _UserInfo.UserID;
    CString filter;
    filter.Format("[UserID] = %d", user);
    CDatabase* db = shell::SetupDb();
    // Every event item without a message of the user gets its default one,
    // so a set read in part earlier is completed and nothing is doubled.
    std::set<int> have;
    shell::UseRecordset<CRSEMailMessage>(db, filter, nullptr, [&](CRSEMailMessage& rs) {
        for (; !rs.IsEOF(); rs.MoveNext()) have.insert(rs.m_EventItemID);
    });
    EventItemList items;
    LoadAllEventItems(items);
    // These pointers refer into items, which must not change until the rows have been written.
    std::vector<const tagEventItemRecord*> missing;
    for (const tagEventItemRecord& i : items)
        if (!have.count(i.EventItemID)) missing.push_back(&i);
    if (!missing.empty()) {
        shell::CWriteBatch batch;
        shell::UseRecordset<CRSEMailMessage>(db, "[EMailMessageID] = 0", nullptr, [&](CRSEMailMessage& rs) {
            for (const tagEventItemRecord* i : missing) {
                rs.AddNew();
                rs.m_UserID = user;
                rs.m_EventItemID = i->EventItemID;
                rs.m_Subject = i->Name;
                rs.m_Message = "";
                // The default text is built for each item, since its last line depends on the
                // event item's number.
                rs.m_DefaultMessage = MakeDefaultMessageText(i->EventItemID);
                rs.Update();
            }
        });
    }
    CComboBox* defaults = Combo(this, IDC_DEFAULT_MESSAGES);
    defaults->ResetContent();
    // Read anew after the inserts, so rows just added are listed too, in key order.
    shell::UseRecordset<CRSEMailMessage>(db, filter, "[EMailMessageID]", [&](CRSEMailMessage& rs) {
        for (; !rs.IsEOF(); rs.MoveNext())
            if (IsListedDefaultItem(rs.m_EventItemID)) defaults->AddString(rs.m_Subject + " - " + rs.m_Message);
    });
    SelectFirst(defaults);

    CComboBox* users = Combo(this, IDC_USER_MESSAGES);
    users->ResetContent();
    bool any = false;
    shell::UseRecordset<CRSEMailUserDefineMessage>(db, filter, "[EMailUserDefineMessageID]",
                                                   [&](CRSEMailUserDefineMessage& rs) {
                                                       for (; !rs.IsEOF(); rs.MoveNext()) {
                                                           any = true;
                                                           users->AddString(rs.m_Subject + " - " + rs.m_Message);
                                                       }
                                                   });
    // User-defined messages are created only when the user has none at all; a partial set is left
    // alone, unlike the default messages above.
    if (!any) {
        // The two lists run in parallel: shown[i] is the list text for the row stored from
        // names[i].
        UserDefineNameList names, shown;
        MakeUserDefineNames(names);
        FillUserDefineMessageNames(names, shown);
        shell::CWriteBatch batch;
        shell::UseRecordset<CRSEMailUserDefineMessage>(db, "[EMailUserDefineMessageID] = 0", nullptr,
                                                       [&](CRSEMailUserDefineMessage& rs) {
                                                           for (size_t i = 0; i < names.size(); ++i) {
                                                               rs.AddNew();
                                                               rs.m_UserID = user;
                                                               rs.m_UserDefineName = names[i].c_str();
                                                               rs.m_Subject = names[i].c_str();
                                                               rs.m_Message = "";
                                                               // Every user-defined slot starts with the text made
                                                               // for item 17, whose last line is string 528.
                                                               rs.m_DefaultMessage = MakeDefaultMessageText(17);
                                                               // A slot is listed only if its row was stored.
                                                               if (rs.Update()) users->AddString(shown[i].c_str());
                                                           }
                                                       });
    }
    SelectFirst(users);
    // Comes last because it needs both lists filled.
    SelectEventDefaultMessage(m_nEventItemID);
}

// Switches to mode 1, selects the event's message and puts the user list back on its first item. A
// user-defined message must therefore be selected after this call, never before.
void CDialogEditActionEMail::SelectEventDefaultMessage(int nEventItemID) {
    OnMessageDefault();
    CComboBox* defaults = Combo(this, IDC_DEFAULT_MESSAGES);
    // A negative id stands for no event, and the first message is taken.
    if (nEventItemID < 0) SelectFirst(defaults);
    else {
        CString name = EventItemName(nEventItemID);
        // An event whose message is not in the list leaves the selection as it was.
        if (!name.IsEmpty()) SelectContaining(defaults, name + " - ");
    }
    SelectFirst(Combo(this, IDC_USER_MESSAGES));
}

// The button state and m_nMode have to change together: saving goes by m_nMode and not by the
// buttons.
void CDialogEditActionEMail::OnMessageDefault() {
    CheckDlgButton(IDC_MODE_DEFAULT, BST_CHECKED);
    CheckDlgButton(IDC_MODE_USER, BST_UNCHECKED);
    m_nMode = 1;
}
void CDialogEditActionEMail::OnMessageUserDefine() {
    CheckDlgButton(IDC_MODE_DEFAULT, BST_UNCHECKED);
    CheckDlgButton(IDC_MODE_USER, BST_CHECKED);
    m_nMode = 2;
}
// Reads the state of the check box, so it must be called after the box is set. Without an
// attachment the device and camera boxes are disabled.
void CDialogEditActionEMail::OnAttachImage() {
    BOOL on = IsDlgButtonChecked(IDC_ATTACH) == BST_CHECKED;
    for (UINT id : {IDC_ACTION_DEVICE_LABEL, IDC_ACTION_DEVICE, IDC_ACTION_CAMERA_LABEL, IDC_ACTION_CAMERA})
        if (CWnd* w = GetDlgItem(id)) w->EnableWindow(on);
}

BOOL CDialogEditActionEMail::FindCachedRow() {
    return m_pManager->FindSubAlarmEMailAction(m_pManager->m_AlarmInfo.AlarmID, m_nActionItem);
}

// Turns the stored message id back into a list selection by way of a name, because message items
// carry no key.
void CDialogEditActionEMail::ShowCachedAction() {
    const tagSubAlarmEMailActionRow* r = m_pManager->CurrentSubAlarmEMailAction();
    if (!r) return;
    if (r->EMailID > 0) SelectByData(Combo(this, IDC_ADDRESS), r->EMailID);
    CString filter;
    if (r->MailMessageDefault) {
        OnMessageDefault();
        // -1 means that no row was found; any id from 0 up is accepted below.
        int item = -1;
        filter.Format("[EMailMessageID] = %d", r->lEMailMessageID);
        if (r->lEMailMessageID > 0)
            alarmconsole::ReadFirstRow<CRSEMailMessage>(filter, [&](CRSEMailMessage& rs) { item = rs.m_EventItemID; });
        // A default message is found through its event item: if message 40 belongs to item 21, the
        // entry starting with the name of item 21 is selected.
        if (item >= 0) SelectEventDefaultMessage(item);
    } else {
        OnMessageUserDefine();
        CString name;
        filter.Format("[EMailUserDefineMessageID] = %d", r->lEMailUserDefineMessageID);
        // Without a positive id no lookup is made, the name stays empty and the first user message
        // remains selected.
        if (r->lEMailUserDefineMessageID > 0)
            alarmconsole::ReadFirstRow<CRSEMailUserDefineMessage>(
                filter, [&](CRSEMailUserDefineMessage& rs) { name = rs.m_UserDefineName; });
        if (!name.IsEmpty()) SelectContaining(Combo(this, IDC_USER_MESSAGES), name + " - ");
    }
    SelectDeviceAndCamera(r->DeviceName, r->DeviceID, r->ChannelNumber);
    // The box is set first, since OnAttachImage enables or disables the camera choice from its
    // state.
    CheckDlgButton(IDC_ATTACH, r->MailAttach ? BST_CHECKED : BST_UNCHECKED);
    OnAttachImage();
}

// Finds the database key of the selected message from its list text. In mode 1 the subject is
// taken as an event item's name, then the user's message for that item is loaded; in mode 2 the
// key is looked up among the user-defined messages. On false nMessageID is 0.
bool CDialogEditActionEMail::ResolveMessage(int& nMessageID) {
    nMessageID = 0;
    CString key;
    const int user = _UserInfo.UserID;
    if (m_nMode == 1) {
        if (!SelectedKey(Combo(this, IDC_DEFAULT_MESSAGES), key)) return false;
        const int item = FindEventItemIdByName(key);
        tagEMailMessageRecord message;
        if (item < 0 || !LoadDefaultMailMessage(user, item, message)) return false;
        nMessageID = message.EMailMessageID;
        return true;
    }
    if (!SelectedKey(Combo(this, IDC_USER_MESSAGES), key)) return false;
    tagEMailUserDefineMessageRecord message;
    if (!LoadUserDefineMailMessage(user, key, message)) return false;
    nMessageID = message.EMailUserDefineMessageID;
    return true;
}

// The account comes first, then the common columns, the source and the message; Save is reached
// only when each has succeeded.
BOOL CDialogEditActionEMail::SaveAction() {
    UpdateData(TRUE);
    std::memset(&m_Row, 0, sizeof m_Row);
    if (!CheckCommon()) return FALSE;
    std::memset(&m_Target, 0, sizeof m_Target);
    CComboBox* list = Combo(this, IDC_ADDRESS);
    if (list->GetCount() == 0) {
        shell::ShowStringBox(312);
        return FALSE;
    }
    int id = SelectedData(list);
    if (id < 1) return FALSE;
    CString filter;
    filter.Format("[EMailID] = %d", id);
    // Read again by key, so an account removed since the list was filled is reported and not
    // written into the row.
    if (!alarmconsole::ReadFirstRow<CRSEMail>(filter, [&](CRSEMail& rs) {
            m_Target.ID = rs.m_EMailID;
            zyv::Utf8CopyToField(m_Target.Name, rs.m_Name);
        })) {
        shell::ShowStringBox(312);
        return FALSE;
    }
    int key = FindCachedRow() ? m_pManager->CurrentSubAlarmEMailAction()->SubAlarmEMailActionID : 0;
    FillCommonColumns(m_Row, key);
    // The source is taken from the host window whether or not an image is attached, so the
    // attachment box does not affect these columns.
    if (!TakeSource(m_Row, true)) return FALSE;
    int message = 0;
    if (!ResolveMessage(message)) return FALSE;
    m_Row.EMailDefault = 0;
    m_Row.EMailID = m_Target.ID;
    std::memcpy(m_Row.EMailName, m_Target.Name, sizeof m_Row.EMailName);
    m_Row.MailMessageDefault = m_nMode == 1 ? 1 : 0;
    // Only the id that fits the mode is filled: message 7 in mode 2 gives lEMailMessageID 0 and
    // lEMailUserDefineMessageID 7. ShowCachedAction relies on MailMessageDefault to know which one
    // to read.
    m_Row.lEMailMessageID = m_nMode == 1 ? message : 0;
    m_Row.lEMailUserDefineMessageID = m_nMode == 2 ? message : 0;
    m_Row.MailAttach = IsDlgButtonChecked(IDC_ATTACH) == BST_CHECKED ? 1 : 0;
    return actionrow::Save(m_Row, *m_pManager);
}
