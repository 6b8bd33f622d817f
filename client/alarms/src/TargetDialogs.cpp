/*
 * Stores e-mail and FTP targets in the setup database and keeps the manager windows' in-memory
 * lists in step with it. Both kinds follow one path: OnOK runs CheckFields, which pulls the typed
 * text into members and refuses bad input, then SaveRow writes the table, and after that succeeds
 * the list in m_vRows is changed and UpdateItemCount called. The edit dialogs reuse the add
 * dialogs and bring their own IsNameInUse and SaveRow; they must be given their record before
 * DoModal. The managers' edit, remove and default commands act on m_nCurrent and check the
 * selection, the owner and the row's presence in the database first.
 */
#include <alarms/TargetDialogs.h>

#include <alarmconsole/AlarmRuleRows.h>
#include <clientdb/credentials.h>
#include <clientdb/recordsets.h>
#include <clientdb/transaction.h>
#include <shell/Helpers.h>
#include <shell/UserCache.h>
#include <mfc/commctrl.h>
#include <mfc/controls.h>
#include <win/utf8text.h>

#include "DbUse.h"
#include "FirstRow.h"

#include <cstring>
#include <stdexcept>

namespace {

using shell::UseRecordset;

constexpr UINT IDS_WRONG_USER = 150;

// With arg the resource text is itself the format, so such a string must hold exactly one %s;
// RemoveCurrent passes the row's name this way. Without arg the text is shown as loaded, so a
// percent sign in it needs no care. The result is the button pressed.
int Warn(UINT id, UINT type = MB_OK | MB_ICONWARNING, const char* arg = nullptr) {
    CString text;
    text.LoadString(id);
    if (arg) {
        // Formatted into a second string because text is the format being read.
        CString f;
        f.Format(text, arg);
        text = f;
    }
    return AfxMessageBox(text, type);
}

// A refusal: the message, the field focused, the typed values kept.
bool Refuse(CDialog& dlg, UINT id, UINT field) {
    Warn(id);
    if (CWnd* w = dlg.GetDlgItem(field)) w->SetFocus();
    // CheckFields has just filled the members from the controls, so writing them back shows what
    // was typed. The fixed false lets a check end with "return Refuse(...)".
    dlg.UpdateData(FALSE);
    return false;
}

// A positive lfHeight asks for the height of the whole character cell, leading included; a
// negative one would mean the letters alone. The CFont must be empty on entry, as it takes over
// the new handle.
void BoldFont(CFont& font) {
    LOGFONT lf{};
    lf.lfHeight = 13;
    lf.lfWeight = 600;
    lf.lfCharSet = DEFAULT_CHARSET;
    std::strcpy(lf.lfFaceName, "MS Sans Serif");
    font.CreateFontIndirect(&lf);
}

// WM_SETFONT does not hand the font over to the control, so font has to outlive the controls; the
// callers pass a dialog member for this reason. Ids without a control are skipped.
void SetBold(CDialog& dlg, CFont& font, std::initializer_list<UINT> ids) {
    BoldFont(font);
    for (UINT id : ids)
        if (CWnd* w = dlg.GetDlgItem(id))
            w->SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(static_cast<HFONT>(font)), TRUE);
}

// The limit holds for typing only, not for text the program sets. The FTP port box is left out of
// the list of ids, since CheckFtpPortText bounds the port by value.
void Limit(CDialog& dlg, std::initializer_list<UINT> ids) {
    for (UINT id : ids) dlg.SendDlgItemMessage(id, EM_LIMITTEXT, 255);
}

// The text goes through EscapeSqlQuotes because it stands between apostrophes, and a name may
// contain one. The column is pasted in as it is, so it must be a literal from the code.
CString Quoted(const char* column, const CString& text) {
    CString f;
    f.Format("[%s] = '%s'", column, EscapeSqlQuotes(text).GetString());
    return f;
}
// Keyed("FtpID", 7) gives [FtpID] = 7. InsertRow also uses it with key 0 to open a recordset it
// only adds to.
CString Keyed(const char* column, int id) {
    CString f;
    f.Format("[%s] = %d", column, id);
    return f;
}

// True when a row of the filter has a key other than except.
template <class RS, class Key>
bool AnyOtherRow(const CString& filter, Key key, int except) {
    // The row being edited matches its own name, so finding a row is not enough. With except 4,
    // the keys {4} give false and {4, 9} give true.
    bool any = false;
    UseRecordset<RS>(shell::SetupDb(), filter, nullptr, [&](RS& rs) {
        for (; !rs.IsEOF(); rs.MoveNext())
            if (rs.*key != except) any = true;
    });
    return any;
}

// Inserts one row; its key, or 0 after the failing step's message.
template <class RS, class Fill>
int InsertRow(const char* keyColumn, UINT failure, Fill&& fill) {
    CDatabase* db = shell::SetupDb();
    if (!db) return 0;
    int key = 0;
    CString error;
    try {
        RS rs(db);
        // No row counts as having key 0, since a result of 0 or less is treated as failure below.
        // The filter therefore opens the recordset for AddNew without fetching the table's rows.
        rs.m_strFilter = Keyed(keyColumn, 0);
        if (rs.Open()) {
            rs.AddNew();
            fill(rs);
            // The key is asked for only after Update succeeds; otherwise it stays 0 and leads to
            // the failure message.
            if (rs.Update()) key = rs.GetInsertedKey();
            rs.Close();
        }
    } catch (CDBException* e) {
        // The text has to be copied before Delete, which frees the exception object.
        error = e->m_strError;
        e->Delete();
    } catch (std::exception& e) {
        error = e.what();
    }
    // Three failures meet here: a recordset that does not open, an Update that returns FALSE and
    // an exception. Only the exception has a text of its own, which is preferred; the other two
    // show the failure string.
    if (key <= 0) {
        if (!error.IsEmpty()) AfxMessageBox(error, MB_OK | MB_ICONEXCLAMATION);
        else shell::ShowStringBox(failure);
    }
    return key;
}

// Rewrites every row of the key; false after the message when none (or on a refusal).
template <class RS, class Fill>
bool UpdateRows(const char* keyColumn, int id, UINT missing, Fill&& fill) {
    CDatabase* db = shell::SetupDb();
    if (!db) return false;
    bool found = false;
    CString error;
    try {
        RS rs(db);
        rs.m_strFilter = Keyed(keyColumn, id);
        if (rs.Open()) {
            for (; !rs.IsEOF(); rs.MoveNext()) {
                // Set by the row's presence and not by the result of Update, because saving a
                // dialog without changes is a success too.
                found = true;
                rs.Edit();
                fill(rs);
                rs.Update();  // FALSE for a row written unchanged
            }
            rs.Close();
        }
    } catch (CDBException* e) {
        error = e->m_strError;
        e->Delete();
        // Takes back a hit from an earlier row: if the first row is written and the second one
        // throws, the caller gets false and leaves its list entry as it was.
        found = false;
    } catch (std::exception& e) {
        error = e.what();
        found = false;
    }
    if (!found) {
        if (!error.IsEmpty()) AfxMessageBox(error, MB_OK | MB_ICONEXCLAMATION);
        else shell::ShowStringBox(missing);
    }
    return found;
}

// Outside group 1 only the user's own rows may be changed.
bool MayChange(int nOwner) {
    // Asked before RowExists by the commands, so a refused user causes no query. Group 1 passes
    // for rows of any owner.
    if (_UserInfo.UserGroupID == 1 || nOwner == _UserInfo.UserID) return true;
    Warn(IDS_WRONG_USER, MB_OK | MB_ICONEXCLAMATION);
    return false;
}

void CopyEMail(const CRSEMail& rs, tagEMailInfo& r) { CopyEMailRow(rs, r); }

// The record holds as much of the stored password as fits; it only tells
// whether one is stored (the edit dialog reads the row's own).
void CopyFtp(const CRSFtp& rs, tagFtpInfo& f) {
    CopyFtpRow(rs, f);
    zyv::Utf8CopyToField(f.Password, rs.m_Password);
}

// The shared commands of the two managers.
struct EMailTable {
    using RS = CRSEMail;
    using Row = tagEMailInfo;
    // What RowExists, RemoveCurrent and MakeDefault need to know about the table: the key column
    // for filters, the message ids, and the key read once from a list entry (Key) and once from a
    // database row (RsKey).
    static constexpr const char* kKey = "EMailID";
    static constexpr UINT kMissing = 312, kRemoveDefault = 204, kRemoveQuestion = 218, kNoDefault = 332;
    static int Key(const Row& r) { return r.EMailID; }
    static int RsKey(const RS& rs) { return rs.m_EMailID; }
};
// Must offer the same names as EMailTable, since the templates below are compiled against both.
struct FtpTable {
    using RS = CRSFtp;
    using Row = tagFtpInfo;
    static constexpr const char* kKey = "FtpID";
    static constexpr UINT kMissing = 311, kRemoveDefault = 205, kRemoveQuestion = 219, kNoDefault = 336;
    static int Key(const Row& r) { return r.FtpID; }
    static int RsKey(const RS& rs) { return rs.m_FtpID; }
};

// The list was read earlier, so the row may have gone from the table since. It is looked up by key
// with an empty callback because only the hit matters. Without a database the result is false
// before the kMissing message is reached.
template <class T>
bool RowExists(int id) {
    if (!shell::SetupDb()) return false;
    if (alarmconsole::ReadFirstRow<typename T::RS>(Keyed(T::kKey, id), [](typename T::RS&) {})) return true;
    shell::ShowStringBox(T::kMissing);
    return false;
}

// The checks run from cheap to costly: selection, owner and default flag come from memory, then
// the database is asked, and the user is questioned last. The list is changed only after the table
// was.
template <class T, class Manager>
bool RemoveCurrent(Manager& m) {
    if (m.m_nCurrent < 0 || m.m_nCurrent >= static_cast<int>(m.m_vRows.size())) return false;
    // A copy, so that the key and the name hold while the message boxes below process other
    // messages.
    const typename T::Row row = m.m_vRows[m.m_nCurrent];
    if (!MayChange(row.UserID)) return false;
    // The default row has to give up its mark before it can go. This matters to MakeDefault, which
    // refuses an owner who has no default row left.
    if (row.Default) {
        Warn(T::kRemoveDefault);
        return false;
    }
    if (!RowExists<T>(T::Key(row))) return false;
    if (Warn(T::kRemoveQuestion, MB_OKCANCEL | MB_ICONQUESTION, row.Name) != IDOK) return false;
    bool any = false;
    UseRecordset<typename T::RS>(shell::SetupDb(), Keyed(T::kKey, T::Key(row)), nullptr, [&](typename T::RS& rs) {
        for (; !rs.IsEOF(); rs.MoveNext()) {
            rs.Delete();
            any = true;
        }
    });
    // The row was there before the question but may have disappeared while the question was open.
    // Nothing was deleted then, and the list stays unchanged.
    if (!any) {
        shell::ShowStringBox(T::kMissing);
        return false;
    }
    m.m_vRows.erase(m.m_vRows.begin() + m.m_nCurrent);
    m.UpdateItemCount();
    // After removing index 1 of three rows, 1 points at the row that moved up and stays selected.
    // After removing index 2, the size is 2 as well, so the selection is dropped.
    if (m.m_nCurrent >= static_cast<int>(m.m_vRows.size())) m.m_nCurrent = -1;
    return true;
}

// The row becomes the default among its owner's rows, in one transaction.
// An owner who has no default row gets none this way (332 / 336).
template <class T, class Manager>
bool MakeDefault(Manager& m) {
    if (m.m_nCurrent < 0 || m.m_nCurrent >= static_cast<int>(m.m_vRows.size())) return false;
    // A reference into m_vRows, so the vector must not grow or shrink until the loop at the end
    // has used row.UserID.
    typename T::Row& row = m.m_vRows[m.m_nCurrent];
    if (!MayChange(row.UserID) || !RowExists<T>(T::Key(row))) return false;
    CDatabase* db = shell::SetupDb();
    if (!db) return false;
    CString owner;
    owner.Format("[UserID] = %d", row.UserID);
    // A default can only be moved, not created: the owner must already have a row with the mark.
    if (!alarmconsole::ReadFirstRow<typename T::RS>(owner + " AND [Default] = TRUE", [](typename T::RS&) {})) {
        shell::ShowStringBox(T::kNoDefault);
        return false;
    }
    const int id = T::Key(row);
    // Clearing the old mark and setting the new one are separate updates. The transaction makes
    // them count together, so a half-done change does not leave the owner with two defaults or
    // none.
    clientdb::CTransaction tx(*db);
    bool ok = UseRecordset<typename T::RS>(db, owner, nullptr, [&](typename T::RS& rs) {
        for (; !rs.IsEOF(); rs.MoveNext()) {
            BOOL on = T::RsKey(rs) == id;
            // Only rows whose mark changes are written. With rows 3 (default), 5 and 8 and id 5,
            // row 3 is cleared, row 5 is set and row 8 is skipped. Both sides are compared as
            // truth values because a BOOL that is on need not equal 1.
            if ((rs.m_Default != FALSE) == (on != FALSE)) continue;
            rs.Edit();
            rs.m_Default = on;
            rs.Update();
        }
    });
    // The commit is tried only if the pass over the rows succeeded. On any failure the function
    // returns before the list is touched.
    ok = ok && tx.TryCommit();
    if (!ok) {
        shell::ShowStringBox(T::kMissing);
        return false;
    }
    // Repeats the committed marks in memory. The list holds rows of other owners too, and their
    // marks stay as they are.
    for (typename T::Row& r : m.m_vRows)
        if (r.UserID == row.UserID) r.Default = T::Key(r) == id ? 1 : 0;
    m.UpdateItemCount();
    return true;
}

}  // namespace

// Gives the manager windows access to RowExists, which is local to this file. It shows the message
// for a missing row itself, so callers just return on false.
bool TargetRowExists(bool email, int id) { return email ? RowExists<EMailTable>(id) : RowExists<FtpTable>(id); }

// Returns 0 for a good port, otherwise the id of the message to show: 170 for no text, 162 for
// anything but digits or a value above 65535. The port is written only on success. Leading zeros
// pass ("0021" gives 21), and so does "0".
UINT CheckFtpPortText(const CString& text, int& port) {
    if (text.IsEmpty()) return 170;
    long value = 0;
    for (int i = 0; i < text.GetLength(); ++i) {
        char c = text[i];
        if (c < '0' || c > '9') return 162;
        value = value * 10 + (c - '0');
        // Tested after each digit, which also keeps a long input from overflowing: the value is at
        // most 65535 * 10 + 9 = 655359 before it is refused. "65536" passes as 6553 and fails on
        // its last digit.
        if (value > 65535) return 162;
    }
    port = static_cast<int>(value);
    return 0;
}

// ---- managers ------------------------------------------------------------------------

void CDialogEMailManager::LoadAccounts() {
    m_vRows.clear();
    // The empty filter reads the rows of all users; MayChange sorts out later which of them the
    // user may touch.
    UseRecordset<CRSEMail>(shell::SetupDb(), CString(), nullptr, [&](CRSEMail& rs) {
        for (; !rs.IsEOF(); rs.MoveNext()) {
            tagEMailInfo r;
            CopyEMail(rs, r);
            m_vRows.push_back(r);
        }
    });
    // Called even if nothing was read, so the control does not go on showing rows that m_vRows has
    // lost.
    UpdateItemCount();
}
void CDialogFtpManager::LoadServers() {
    m_vRows.clear();
    UseRecordset<CRSFtp>(shell::SetupDb(), CString(), nullptr, [&](CRSFtp& rs) {
        for (; !rs.IsEOF(); rs.MoveNext()) {
            tagFtpInfo r;
            CopyFtp(rs, r);
            m_vRows.push_back(r);
        }
    });
    UpdateItemCount();
}

void CDialogEMailManager::EditCurrent() {
    if (m_nCurrent < 0 || m_nCurrent >= static_cast<int>(m_vRows.size())) return;
    // The dialog gets a copy of the entry. Its SaveRow puts the new version back at m_nCurrent,
    // which therefore has to keep pointing at this row while the dialog is open.
    const tagEMailInfo row = m_vRows[m_nCurrent];
    if (!MayChange(row.UserID) || !RowExists<EMailTable>(row.EMailID)) return;
    CDialogEditEMail dlg;
    dlg.SetAccount(this, row);
    dlg.DoModal();
}
void CDialogFtpManager::EditCurrent() {
    if (m_nCurrent < 0 || m_nCurrent >= static_cast<int>(m_vRows.size())) return;
    const tagFtpInfo row = m_vRows[m_nCurrent];
    if (!MayChange(row.UserID) || !RowExists<FtpTable>(row.FtpID)) return;
    CDialogEditFtp dlg;
    dlg.SetServer(this, row);
    dlg.DoModal();
}

// The leading :: is needed: inside the member function a plain RemoveCurrent would find the member
// itself and hide the template.
bool CDialogEMailManager::RemoveCurrent() { return ::RemoveCurrent<EMailTable>(*this); }
bool CDialogFtpManager::RemoveCurrent() { return ::RemoveCurrent<FtpTable>(*this); }
bool CDialogEMailManager::MakeCurrentDefault() { return ::MakeDefault<EMailTable>(*this); }
bool CDialogFtpManager::MakeCurrentDefault() { return ::MakeDefault<FtpTable>(*this); }

// ---- e-mail targets ---------------------------------------------------------------------

void CDialogAddEMail::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_NAME, m_strName);
    DDX_Text(pDX, IDC_DESCRIPTION, m_strDescription);
    DDX_Text(pDX, IDC_FROM, m_strFrom);
    DDX_Text(pDX, IDC_TO, m_strTo);
}

BOOL CDialogAddEMail::OnInitDialog() {
    CDialog::OnInitDialog();
    CString caption;
    caption.LoadString(378);
    SetWindowText(caption);
    SetBold(*this, m_fontBold, {1078, 1366, 1372, 1368, 1371});
    Limit(*this, {IDC_NAME, IDC_DESCRIPTION, IDC_FROM, IDC_TO});
    return TRUE;
}

bool CDialogAddEMail::CheckFields() {
    // Has to come first, as all checks read the members and not the controls. Emptiness is tested
    // before IsNameInUse, so an empty name is not looked up.
    UpdateData(TRUE);
    if (m_strName.IsEmpty()) return Refuse(*this, 166, IDC_NAME);
    if (IsNameInUse(m_strName)) return Refuse(*this, 167, IDC_NAME);
    if (m_strFrom.IsEmpty()) return Refuse(*this, 168, IDC_FROM);
    if (m_strTo.IsEmpty()) return Refuse(*this, 169, IDC_TO);
    return true;
}

void CDialogAddEMail::OnOK() {
    if (!CheckFields()) return;
    // SaveRow's helpers have already shown the reason for a failure. Returning here keeps the
    // dialog open, since CDialog::OnOK is what closes it.
    if (!SaveRow()) {
        UpdateData(FALSE);
        return;
    }
    CDialog::OnOK();
}

bool CDialogAddEMail::IsNameInUse(const CString& name) {
    if (!shell::SetupDb()) return false;
    // The filter has no user in it, so a name taken by one user is taken for all of them.
    return alarmconsole::ReadFirstRow<CRSEMail>(Quoted("Name", name), [](CRSEMail&) {});
}

bool CDialogAddEMail::SaveRow() {
    CString owner;
    owner.Format("[UserID] = %d", _UserInfo.UserID);
    // Determined before the insert, which would otherwise find the new row itself. A user's first
    // target becomes the default, and this gives MakeDefault a mark to move later.
    const BOOL first = !alarmconsole::ReadFirstRow<CRSEMail>(owner, [](CRSEMail&) {});
    tagEMailInfo r{};
    r.UserID = _UserInfo.UserID;
    zyv::Utf8CopyToField(r.Name, m_strName);
    zyv::Utf8CopyToField(r.Description, m_strDescription);
    zyv::Utf8CopyToField(r.FromAddress, m_strFrom);
    zyv::Utf8CopyToField(r.ToAddress, m_strTo);
    r.Default = first ? 1 : 0;
    // The row is filled from r and not from the typed strings, so the table and the list entry
    // carry the same text.
    r.EMailID = InsertRow<CRSEMail>("EMailID", 312, [&](CRSEMail& rs) {
        rs.m_UserID = r.UserID;
        rs.m_Name = r.Name;
        rs.m_Description = r.Description;
        rs.m_Default = first;
        rs.m_FromAddress = r.FromAddress;
        rs.m_ToAddress = r.ToAddress;
    });
    if (r.EMailID <= 0) return false;
    // Without an owner the target is still saved; there is just no list to add it to.
    if (m_pOwner) {
        m_pOwner->m_vRows.push_back(r);
        m_pOwner->UpdateItemCount();
    }
    return true;
}

// Must run before DoModal: OnInitDialog fills the controls from m_Info, and IsNameInUse and
// SaveRow take the key from it.
void CDialogEditEMail::SetAccount(CDialogEMailManager* pOwner, const tagEMailInfo& info) {
    m_pOwner = pOwner;
    m_Info = info;
}

BOOL CDialogEditEMail::OnInitDialog() {
    // The base call sets the fonts and limits but also the caption for adding, so the caption and
    // the values are replaced after it.
    CDialogAddEMail::OnInitDialog();
    CString caption;
    caption.LoadString(379);
    SetWindowText(caption);
    m_strName = m_Info.Name;
    m_strDescription = m_Info.Description;
    m_strFrom = m_Info.FromAddress;
    m_strTo = m_Info.ToAddress;
    UpdateData(FALSE);
    return TRUE;
}

bool CDialogEditEMail::IsNameInUse(const CString& name) {
    // Leaves out the edited row, so that saving under an unchanged name is not refused.
    return AnyOtherRow<CRSEMail>(Quoted("Name", name), &CRSEMail::m_EMailID, m_Info.EMailID);
}

bool CDialogEditEMail::SaveRow() {
    tagEMailInfo r = m_Info;  // owner and default stay
    zyv::Utf8CopyToField(r.Name, m_strName);
    zyv::Utf8CopyToField(r.Description, m_strDescription);
    zyv::Utf8CopyToField(r.FromAddress, m_strFrom);
    zyv::Utf8CopyToField(r.ToAddress, m_strTo);
    // UserID and Default are not among the columns written, so a member of group 1 can edit
    // another user's target without taking it over.
    if (!UpdateRows<CRSEMail>("EMailID", r.EMailID, 312, [&](CRSEMail& rs) {
            rs.m_Name = r.Name;
            rs.m_Description = r.Description;
            rs.m_FromAddress = r.FromAddress;
            rs.m_ToAddress = r.ToAddress;
        }))
        return false;
    // The index is checked again because it belongs to the manager and not to this dialog.
    if (m_pOwner && m_pOwner->m_nCurrent >= 0 && m_pOwner->m_nCurrent < static_cast<int>(m_pOwner->m_vRows.size())) {
        m_pOwner->m_vRows[m_pOwner->m_nCurrent] = r;
        m_pOwner->UpdateItemCount();
    }
    return true;
}

// ---- FTP servers -------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CDialogAddFtp, CDialog)
ON_BN_CLICKED(IDC_ANONYMOUS, OnAnonymous)
END_MESSAGE_MAP()

void CDialogAddFtp::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_NAME, m_strName);
    DDX_Text(pDX, IDC_DESCRIPTION, m_strDescription);
    DDX_Text(pDX, IDC_ADDRESS, m_strAddress);
    DDX_Text(pDX, IDC_FOLDER, m_strFolder);
    // Exchanged as text, so that an empty and a malformed port get their own messages from
    // CheckFtpPortText, which also supplies m_nPort.
    DDX_Text(pDX, IDC_PORT, m_strPort);
    DDX_Text(pDX, IDC_USER, m_strUser);
    DDX_Text(pDX, IDC_PASSWORD, m_strPassword);
}

BOOL CDialogAddFtp::OnInitDialog() {
    CDialog::OnInitDialog();
    CString caption;
    caption.LoadString(380);
    SetWindowText(caption);
    SetBold(*this, m_fontBold, {1078, 1348, 1352, 1084, 1086});
    Limit(*this, {IDC_NAME, IDC_DESCRIPTION, IDC_ADDRESS, IDC_FOLDER, IDC_USER, IDC_PASSWORD});
    return TRUE;
}

// Switching on fills in the fixed user name and empties the password. Switching off empties both
// only with bClear; without it the controls keep the loaded values, as the edit dialog needs when
// it opens. In both states the two boxes are enabled only while anonymous access is off.
void CDialogAddFtp::ApplyAnonymous(bool bOn, bool bClear) {
    if (bOn) {
        SetDlgItemText(IDC_USER, "Anonymous");
        SetDlgItemText(IDC_PASSWORD, "");
    } else if (bClear) {
        SetDlgItemText(IDC_USER, "");
        SetDlgItemText(IDC_PASSWORD, "");
    }
    for (UINT id : {IDC_USER, IDC_PASSWORD})
        if (CWnd* w = GetDlgItem(id)) w->EnableWindow(!bOn);
}

void CDialogAddFtp::OnAnonymous() { ApplyAnonymous(IsDlgButtonChecked(IDC_ANONYMOUS) == BST_CHECKED, true); }

bool CDialogAddFtp::CheckFields() {
    UpdateData(TRUE);
    if (m_strName.IsEmpty()) return Refuse(*this, 171, IDC_NAME);
    if (IsNameInUse(m_strName)) return Refuse(*this, 172, IDC_NAME);
    if (m_strAddress.IsEmpty()) return Refuse(*this, 173, IDC_ADDRESS);
    // 0 means the port is good and m_nPort is set. FillFtp reads m_nPort later, so SaveRow depends
    // on this check having run.
    if (UINT bad = CheckFtpPortText(m_strPort, m_nPort)) return Refuse(*this, bad, IDC_PORT);
    // For anonymous access both boxes are disabled and the password is empty on purpose, so
    // neither is demanded.
    if (IsDlgButtonChecked(IDC_ANONYMOUS) != BST_CHECKED) {
        if (m_strUser.IsEmpty()) return Refuse(*this, 306, IDC_USER);
        if (m_strPassword.IsEmpty()) return Refuse(*this, 307, IDC_PASSWORD);
    }
    return true;
}

void CDialogAddFtp::OnOK() {
    if (!CheckFields()) return;
    if (!SaveRow()) {
        UpdateData(FALSE);
        return;
    }
    CDialog::OnOK();
}

bool CDialogAddFtp::IsNameInUse(const CString& name) {
    if (!shell::SetupDb()) return false;
    return alarmconsole::ReadFirstRow<CRSFtp>(Quoted("Name", name), [](CRSFtp&) {});
}

namespace {
// The columns both dialogs write; the password sealed.
void WriteFtp(CRSFtp& rs, const tagFtpInfo& r, const CString& password) {
    rs.m_Name = r.Name;
    rs.m_Description = r.Description;
    rs.m_NetworkAddress = r.NetworkAddress;
    rs.m_UserName = r.UserName;
    rs.m_Anonymous = r.Anonymous ? TRUE : FALSE;
    // Takes the plain password and seals it anew at each save; the callers read the sealed form
    // back from rs.
    rs.m_Password = clientdb::SealCredential(password.GetString()).c_str();
    rs.m_PortNumber = r.PortNumber;
    rs.m_UploadPath = r.UploadPath;
    // These four columns get fixed values on an edit as well, which replaces whatever the row held
    // there.
    rs.m_DownloadPath = "";
    rs.m_PassiveMode = FALSE;
    rs.m_TemporaryFile = FALSE;
    rs.m_Timeout = 0;
}
// Leaves the key, the owner, the default mark and the password alone; each SaveRow sets or keeps
// those itself.
void FillFtp(tagFtpInfo& r, const CDialogAddFtp& d, bool anonymous) {
    zyv::Utf8CopyToField(r.Name, d.m_strName);
    zyv::Utf8CopyToField(r.Description, d.m_strDescription);
    zyv::Utf8CopyToField(r.NetworkAddress, d.m_strAddress);
    zyv::Utf8CopyToField(r.UserName, anonymous ? CString("Anonymous") : d.m_strUser);
    r.Anonymous = anonymous ? 1 : 0;
    r.PortNumber = d.m_nPort;
    zyv::Utf8CopyToField(r.UploadPath, d.m_strFolder);
}
}  // namespace

bool CDialogAddFtp::SaveRow() {
    CString owner;
    owner.Format("[UserID] = %d", _UserInfo.UserID);
    const BOOL first = !alarmconsole::ReadFirstRow<CRSFtp>(owner, [](CRSFtp&) {});
    const bool anonymous = IsDlgButtonChecked(IDC_ANONYMOUS) == BST_CHECKED;
    const CString password = anonymous ? CString() : m_strPassword;
    tagFtpInfo r{};
    r.UserID = _UserInfo.UserID;
    r.Default = first ? 1 : 0;
    FillFtp(r, *this, anonymous);
    CString stored;
    r.FtpID = InsertRow<CRSFtp>("FtpID", 311, [&](CRSFtp& rs) {
        rs.m_UserID = r.UserID;
        rs.m_Default = first;
        WriteFtp(rs, r, password);
        // The sealed text exists only in the recordset, which is gone after InsertRow, so it is
        // taken out here for the list entry.
        stored = rs.m_Password;
    });
    if (r.FtpID <= 0) return false;
    zyv::Utf8CopyToField(r.Password, stored);
    if (m_pOwner) {
        m_pOwner->m_vRows.push_back(r);
        m_pOwner->UpdateItemCount();
    }
    return true;
}

void CDialogEditFtp::SetServer(CDialogFtpManager* pOwner, const tagFtpInfo& info) {
    m_pOwner = pOwner;
    m_Info = info;
}

BOOL CDialogEditFtp::OnInitDialog() {
    CDialogAddFtp::OnInitDialog();
    CString caption;
    caption.LoadString(381);
    SetWindowText(caption);
    m_strName = m_Info.Name;
    m_strDescription = m_Info.Description;
    m_strAddress = m_Info.NetworkAddress;
    m_strFolder = m_Info.UploadPath;
    m_strPort.Format("%d", m_Info.PortNumber);
    m_strUser = m_Info.UserName;
    // The row's own stored form: a sealed password may be longer than the record's field.
    CString stored;
    CString filter;
    filter.Format("[FtpID] = %d", m_Info.FtpID);
    // If the row is not found, stored stays empty and the dialog goes on with what OpenCredential
    // makes of that.
    alarmconsole::ReadFirstRow<CRSFtp>(filter, [&](CRSFtp& rs) { stored = rs.m_Password; });
    m_strPassword = clientdb::OpenCredential(stored.GetString()).c_str();
    // The members go into the controls before ApplyAnonymous runs. The other way round, UpdateData
    // would overwrite the user name and the empty password it sets.
    UpdateData(FALSE);
    CheckDlgButton(IDC_ANONYMOUS, m_Info.Anonymous ? BST_CHECKED : BST_UNCHECKED);
    ApplyAnonymous(m_Info.Anonymous != 0, false);
    return TRUE;
}

bool CDialogEditFtp::IsNameInUse(const CString& name) {
    return AnyOtherRow<CRSFtp>(Quoted("Name", name), &CRSFtp::m_FtpID, m_Info.FtpID);
}

bool CDialogEditFtp::SaveRow() {
    const bool anonymous = IsDlgButtonChecked(IDC_ANONYMOUS) == BST_CHECKED;
    const CString password = anonymous ? CString() : m_strPassword;
    tagFtpInfo r = m_Info;  // owner and default stay
    FillFtp(r, *this, anonymous);
    CString stored;
    if (!UpdateRows<CRSFtp>("FtpID", r.FtpID, 311, [&](CRSFtp& rs) {
            WriteFtp(rs, r, password);
            stored = rs.m_Password;
        }))
        return false;
    // r began as a copy of m_Info and still carries the old stored password, which must not go
    // back into the list.
    zyv::Utf8CopyToField(r.Password, stored);
    if (m_pOwner && m_pOwner->m_nCurrent >= 0 && m_pOwner->m_nCurrent < static_cast<int>(m_pOwner->m_vRows.size())) {
        m_pOwner->m_vRows[m_pOwner->m_nCurrent] = r;
        m_pOwner->UpdateItemCount();
    }
    return true;
}
