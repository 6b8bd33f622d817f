// The login dialogs of start-up and of the program lock.
#include <shell/DialogLogin.h>

#include <shell/Talvora.h>
#include <shell/UserCache.h>
#include <shell/resource.h>

#include "DbUse.h"

#include <clientdb/recordsets.h>
#include <shell/Helpers.h>
#include <zyvcommon/Console.h>
#include <db/password.h>
#include <mfc/msgbox.h>
#include <win/registry.h>

#include <cstdio>
#include <cstring>
#include <ctime>

const char kLoginProfileSection[] = "Login User";
BOOL _bUserHasDefaultFtp = FALSE;
BOOL _bUserHasDefaultEMail = FALSE;

namespace {

const char kProfileKey[] = "Software\\Local AppWizard-Generated Applications\\Talvora\\Login User";

// Doubles every single quote so that a name can stand inside a quoted SQL text: O'Neil becomes
// O''Neil and does not end the literal early.
CString Quoted(const CString& text) {
    CString out;
    for (int i = 0; i < text.GetLength(); ++i) {
        char c = text[i];
        out += c;
        if (c == '\'') out += '\'';
    }
    return out;
}

void Warn(CWnd* owner, UINT nID) {
    CString text;
    text.LoadString(nID);
    ::MessageBox(owner ? owner->GetSafeHwnd() : HWND(), text, _strAppTitle, MB_OK | MB_ICONWARNING);
}

}  // namespace

// Starts from the default block, so a value that is missing or of the wrong type keeps its default
// and the result is still TRUE. FALSE means only that the key could not be opened.
BOOL ReadLastLoginUser(tagLastLoginUser& last) {
    last = tagLastLoginUser();
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kProfileKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return FALSE;
    DWORD type = 0, size = sizeof(int);
    int v = 0;
    if (RegQueryValueExA(key, "User ID", nullptr, &type, (LPBYTE)&v, &size) == ERROR_SUCCESS && type == REG_BINARY &&
        size == sizeof v)
        last.UserID = v;
    // The query writes the size it found into this variable, so it has to be set again before each
    // value is read.
    size = sizeof(int);
    if (RegQueryValueExA(key, "User Group ID", nullptr, &type, (LPBYTE)&v, &size) == ERROR_SUCCESS &&
        type == REG_BINARY && size == sizeof v)
        last.UserGroupID = v;
    // One byte is held back because a registry text may be stored without its closing zero; the
    // last byte of the field is then set to zero below.
    size = sizeof last.UserName - 1;
    if (RegQueryValueExA(key, "User Name", nullptr, &type, (LPBYTE)last.UserName, &size) != ERROR_SUCCESS ||
        type != REG_SZ)
        last.UserName[0] = 0;
    last.UserName[sizeof last.UserName - 1] = 0;
    RegCloseKey(key);
    return TRUE;
}

// The ids are stored as binary values of int size because ReadLastLoginUser accepts no other type
// or size. The values are written in turn and the first failure stops the rest, so after FALSE the
// key may hold a mix of new and old values.
BOOL WriteLastLoginUser(int nUserID, LPCTSTR lpszUserName, int nUserGroupID) {
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kProfileKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return FALSE;
    BOOL ok = RegSetValueExA(key, "User ID", 0, REG_BINARY, (const BYTE*)&nUserID, sizeof nUserID) == ERROR_SUCCESS &&
              RegSetValueExA(key, "User Name", 0, REG_SZ, (const BYTE*)lpszUserName,
                             (DWORD)std::strlen(lpszUserName) + 1) == ERROR_SUCCESS &&
              RegSetValueExA(key, "User Group ID", 0, REG_BINARY, (const BYTE*)&nUserGroupID, sizeof nUserGroupID) ==
                  ERROR_SUCCESS;
    RegCloseKey(key);
    return ok;
}

// ---- shared look-ups ---------------------------------------------------------------

CDialogLoginBase::~CDialogLoginBase() { WipeText(m_strPassword); }

void CDialogLoginBase::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_CBString(pDX, IDC_LOGIN_USER, m_strUserName);
    DDV_MaxChars(pDX, m_strUserName, 255);
    DDX_Text(pDX, IDC_LOGIN_PASSWORD, m_strPassword);
    DDV_MaxChars(pDX, m_strPassword, 255);
}

// Overwrites the characters before the text is dropped. The volatile pointer keeps the compiler
// from leaving out writes whose result is never read, and ReleaseBuffer(0) then sets the length to
// 0.
void CDialogLoginBase::WipeText(CString& text) {
    int n = text.GetLength();
    if (n > 0) {
        char* p = text.GetBuffer(n);
        volatile char* v = p;
        for (int i = 0; i < n; ++i) v[i] = 0;
        text.ReleaseBuffer(0);
    }
    text.Empty();
}

// Clears the member as well as the edit box. With only the box cleared, the next UpdateData(FALSE)
// would write the typed password back into it.
void CDialogLoginBase::WipePassword() {
    WipeText(m_strPassword);
    if (m_hWnd) SetDlgItemText(IDC_LOGIN_PASSWORD, "");
}

// Also records whether the User table could be read at all, which CDialogLogin::OnInitDialog needs
// before it prepares the journal. An empty table that was read still counts as read.
void CDialogLoginBase::FillUserList() {
    CComboBox* box = static_cast<CComboBox*>(GetDlgItem(IDC_LOGIN_USER));
    if (box) box->ResetContent();
    int index = 0;
    m_bUserTableRead = shell::UseRecordset<CRSUser>(shell::SetupDb(), "", nullptr, [&](CRSUser& rs) {
        for (; !rs.IsEOF(); rs.MoveNext())
            if (box) box->InsertString(index++, rs.m_UserName);
    });
}

// Both ids must match the row. The name stays empty when there is no such row or the table cannot
// be read, and SelectInitialUser then takes the default user.
CString CDialogLoginBase::GetUserNameById(int nUserID, int nUserGroupID) {
    CString filter, name;
    filter.Format("[UserID] = %d AND [UserGroupID] = %d", nUserID, nUserGroupID);
    shell::UseRecordset<CRSUser>(shell::SetupDb(), filter, nullptr, [&](CRSUser& rs) {
        if (!rs.IsEOF()) name = rs.m_UserName;
    });
    return name;
}

// Returns the stored password text of the first row with this name. An empty result covers an
// unknown name, a row without a password and a failed read alike, and the dialogs answer all three
// as no such user. With bLoadUser the row is also copied into the shared _UserInfo, so it is to be
// set only once the password has been verified. The caller wipes the returned text.
CString CDialogLoginBase::FindUserPassword(const CString& strName, BOOL bLoadUser) {
    CString filter, stored;
    filter.Format("[UserName] = '%s'", Quoted(strName).GetString());
    shell::UseRecordset<CRSUser>(shell::SetupDb(), filter, nullptr, [&](CRSUser& rs) {
        if (rs.IsEOF()) return;
        stored = rs.m_Password;
        if (bLoadUser) {
            _UserInfo.UserID = rs.m_UserID;
            zyv::Utf8CopyToField(_UserInfo.UserName, rs.m_UserName);
            zyv::Utf8CopyToField(_UserInfo.FullName, rs.m_FullName);
            zyv::Utf8CopyToField(_UserInfo.Description, rs.m_Description);
            _UserInfo.UserGroupID = rs.m_UserGroupID;
            zyv::Utf8CopyToField(_UserInfo.PhoneNumber, rs.m_PhoneNumber);
            zyv::Utf8CopyToField(_UserInfo.Email, rs.m_Email);
            zyv::Utf8CopyToField(_UserInfo.Note, rs.m_Note);
        }
        WipeText(rs.m_Password);
    });
    return stored;
}

// The hash is made before the recordset is opened, so the table is not held open while it is
// computed. The outcome is not reported: the login goes on even when the row was not changed.
void CDialogLoginBase::RehashPassword(const CString& strName, const CString& strTyped) {
    CString filter;
    filter.Format("[UserName] = '%s'", Quoted(strName).GetString());
    std::string hash = zyv::db::HashPassword(strTyped.GetString());
    shell::UseRecordset<CRSUser>(shell::SetupDb(), filter, nullptr, [&](CRSUser& rs) {
        if (rs.IsEOF()) return;
        rs.Edit();
        rs.m_Password = hash.c_str();
        rs.Update();
    });
}

// Writes the two ids only when a row is found, so whatever the caller put there beforehand remains
// for an unknown name.
BOOL CDialogLoginBase::FindUserIds(const CString& strName, int& nUserID, int& nUserGroupID) {
    CString filter;
    filter.Format("[UserName] = '%s'", Quoted(strName).GetString());
    BOOL found = FALSE;
    shell::UseRecordset<CRSUser>(shell::SetupDb(), filter, nullptr, [&](CRSUser& rs) {
        if (rs.IsEOF()) return;
        nUserID = rs.m_UserID;
        nUserGroupID = rs.m_UserGroupID;
        WipeText(rs.m_Password);
        found = TRUE;
    });
    return found;
}

// Needs the list filled first, since it only selects an entry that is already there. The last user
// is looked up by id and not by the saved name, so a user renamed since then is still found. When
// no entry equals the name, nothing is selected.
void CDialogLoginBase::SelectInitialUser() {
    CString name;
    if (m_last.UserID >= 0 && m_last.UserGroupID >= 0) name = GetUserNameById(m_last.UserID, m_last.UserGroupID);
    if (name.IsEmpty()) name.LoadString(IDS_DEFAULT_USER);
    CComboBox* box = static_cast<CComboBox*>(GetDlgItem(IDC_LOGIN_USER));
    if (!box) return;
    for (int i = 0; i < box->GetCount(); ++i) {
        CString entry;
        box->GetLBText(i, entry);
        if (entry == name) {
            box->SetCurSel(i);
            break;
        }
    }
}

// ---- CDialogLogin --------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CDialogLogin, CDialog)
ON_WM_DESTROY()
END_MESSAGE_MAP()

CDialogLogin::~CDialogLogin() {
    // Closing is repeated here and in OnDestroy so that both databases are closed even when the
    // dialog object ends without its window having been destroyed.
    m_dbData.Close();
    m_dbIndex.Close();
}

BOOL CDialogLogin::OnInitDialog() {
    CDialog::OnInitDialog();
    HICON icon = AfxGetApp() ? AfxGetApp()->LoadIcon(IDI_TALVORA) : nullptr;
    if (icon) {
        SetIcon(icon, TRUE);
        SetIcon(icon, FALSE);
    }
    FillUserList();
    ReadLastLoginUser(m_last);
    SelectInitialUser();
    // A data folder whose setup database cannot be read gets no journal files.
    if (m_bUserTableRead) PrepareJournal();
    return TRUE;
}

// The start flags are cleared only when the journal reports success, so that the next records
// write their start times again. Both databases are closed whatever the outcome; WriteLogonRecord
// opens the data file anew for each record.
void CDialogLogin::PrepareJournal() {
    m_history.SetFolder(_strDataFolder);
    if (m_history.PrepareJournal(m_dbIndex, m_dbData)) ClearJournalStartFlags();
    m_dbData.Close();
    m_dbIndex.Close();
}

void CDialogLogin::OnDestroy() {
    CDialog::OnDestroy();
    m_dbData.Close();
    m_dbIndex.Close();
}

// Files one login attempt in the current journal file; OnOK passes action 1 for an accepted login
// and 2 for a refused one. Without a current file the attempt is only traced, and no failure here
// holds up the login.
void CDialogLogin::WriteLogonRecord(int nAction, int nUserID, int nUserGroupID) {
    const CString current = GetHistoryFileName();
    if (current.IsEmpty()) {
        CConsole::Trace("History Filename is empty\n");
        return;
    }
    m_history.SetFolder(_strDataFolder);
    if (m_history.OpenDataFile(m_dbData, current)) {
        if (m_history.InsertLogon(m_dbData, nUserID, nUserGroupID, nAction)) ++m_nLogonRows;
        // The file's logon start time goes into the index once, guarded by this flag. The flag is
        // set only after the index was updated, so a failed update is tried again with the next
        // record. The times are collected from the data file, which therefore has to stay open
        // until this is done.
        if (!LogonStartRecorded) {
            CADODataBase index;
            if (m_history.OpenIndex(index)) {
                tagHistoryFileRow row{};
                m_history.CollectFileTimes(m_dbData, row);
                if (m_history.UpdateLogonStart(index, current, row.LogonStart)) LogonStartRecorded = 1;
                index.Close();
            }
        }
    }
    m_dbData.Close();
}

// Takes its values from _UserInfo, so the row must have been loaded into it before. When the
// registry cannot be written, the function ends early and the two default flags keep their former
// values.
void CDialogLogin::SaveLastUser() {
    if (!WriteLastLoginUser(_UserInfo.UserID, _UserInfo.UserName, _UserInfo.UserGroupID)) return;
    // The flags are shared by the whole program and the loops below only ever set them, so they
    // are reset first; otherwise a user without a default entry would inherit the TRUE of the one
    // before.
    _bUserHasDefaultFtp = FALSE;
    _bUserHasDefaultEMail = FALSE;
    CString filter;
    filter.Format("[UserID] = %d", _UserInfo.UserID);
    shell::UseRecordset<CRSFtp>(shell::SetupDb(), filter, nullptr, [&](CRSFtp& rs) {
        for (; !rs.IsEOF(); rs.MoveNext())
            if (rs.m_Default) _bUserHasDefaultFtp = TRUE;
    });
    shell::UseRecordset<CRSEMail>(shell::SetupDb(), filter, nullptr, [&](CRSEMail& rs) {
        for (; !rs.IsEOF(); rs.MoveNext())
            if (rs.m_Default) _bUserHasDefaultEMail = TRUE;
    });
}

// Checks the name, the stored password and the typed one in that order, and each refusal leaves
// the dialog open. Only a verified password leads on to loading the user block, saving the last
// user and writing the accepted record, in that order, since both later steps read the block.
void CDialogLogin::OnOK() {
    UpdateData(TRUE);
    // A refused attempt is filed under the user it named: the id of the
    // typed name when it exists, else no user (-1), never whoever an earlier
    // look-up left in the logged-in user block.
    int refusedUser = -1, refusedGroup = -1;
    if (m_strUserName.IsEmpty()) {
        WipePassword();
        Warn(this, IDS_NO_USERS);
        UpdateData(FALSE);
        WriteLogonRecord(2, refusedUser, refusedGroup);
        return;
    }
    // Looked up before any password check so that every later refusal can be filed under the right
    // user; both ids stay -1 for an unknown name.
    FindUserIds(m_strUserName, refusedUser, refusedGroup);
    CString stored = FindUserPassword(m_strUserName, FALSE);
    if (stored.IsEmpty()) {
        WipePassword();
        Warn(this, IDS_NO_SUCH_USER);
        UpdateData(FALSE);
        WriteLogonRecord(2, refusedUser, refusedGroup);
        return;
    }
    // An empty password is treated as an unfinished entry: the user is asked for it and, unlike
    // the other refusals, no journal record is written.
    if (m_strPassword.IsEmpty()) {
        WipeText(stored);
        Warn(this, IDS_ENTER_PASSWORD);
        WipePassword();
        GotoDlgCtrl(GetDlgItem(IDC_LOGIN_PASSWORD));
        UpdateData(FALSE);
        return;
    }
    bool ok = zyv::db::VerifyPassword(stored.GetString(), m_strPassword.GetString());
    // A password stored in the clear by an older installation is replaced
    // by its salted hash on its first successful use.
    if (ok && !zyv::db::IsPasswordHash(stored.GetString())) RehashPassword(m_strUserName, m_strPassword);
    // The texts may be wiped only now, because both the check and the rehash above still read
    // them. From here on only the result in ok is used.
    WipeText(stored);
    WipePassword();
    if (!ok) {
        Warn(this, IDS_WRONG_PASSWORD);
        GotoDlgCtrl(GetDlgItem(IDC_LOGIN_PASSWORD));
        UpdateData(FALSE);
        WriteLogonRecord(2, refusedUser, refusedGroup);
        return;
    }
    // Only now does the row fill the logged-in user block.
    WipeText(stored = FindUserPassword(m_strUserName, TRUE));
    SaveLastUser();
    WriteLogonRecord(1, _UserInfo.UserID, _UserInfo.UserGroupID);
    EndDialog(IDOK);
}

// ---- CDialogLogin2 ----------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CDialogLogin2, CDialog)
ON_WM_TIMER()
ON_WM_DESTROY()
END_MESSAGE_MAP()

BOOL CDialogLogin2::OnInitDialog() {
    CDialog::OnInitDialog();
    HICON icon = AfxGetApp() ? AfxGetApp()->LoadIcon(IDI_TALVORA) : nullptr;
    if (icon) {
        SetIcon(icon, TRUE);
        SetIcon(icon, FALSE);
    }
    FillUserList();
    m_last = tagLastLoginUser();
    // With a user logged in (mode 1) that user is preselected from the shared block; with none
    // (mode 2) the last login is read from the registry.
    if (_UserInfo.UserID >= 0) {
        m_nMode = 1;
        m_last.UserID = _UserInfo.UserID;
        m_last.UserGroupID = _UserInfo.UserGroupID;
        zyv::Utf8CopyToField(m_last.UserName, _UserInfo.UserName);
    } else {
        m_nMode = 2;
        ReadLastLoginUser(m_last);
    }
    SelectInitialUser();
    // The name is fixed to the preselected one. The disabled box still hands its text to
    // UpdateData, so OnOK reads the name as usual.
    if (CWnd* box = GetDlgItem(IDC_LOGIN_USER)) box->EnableWindow(FALSE);
    // The window is shown by OnTimer half a second later.
    m_nShowTimer = SetTimer(1, 500, nullptr);
    return TRUE;
}

// The timer serves once: it is stopped and its id set to 0 before the window is shown, so
// OnDestroy does not stop it a second time.
void CDialogLogin2::OnTimer(UINT_PTR nIDEvent) {
    if (nIDEvent == m_nShowTimer && m_nShowTimer) {
        KillTimer(m_nShowTimer);
        m_nShowTimer = 0;
        ShowWindow(SW_SHOW);
    }
    CDialog::OnTimer(nIDEvent);
}

void CDialogLogin2::OnDestroy() {
    CDialog::OnDestroy();
    if (m_nShowTimer) KillTimer(m_nShowTimer);
    m_nShowTimer = 0;
}

BOOL CDialogLogin2::PreTranslateMessage(MSG* pMsg) {
    // Escape is swallowed before the dialog's own key handling can turn it into a cancel command,
    // which would close the dialog without a password.
    if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_ESCAPE) return TRUE;
    return CDialog::PreTranslateMessage(pMsg);
}

// Makes the same checks as CDialogLogin::OnOK but leaves everything else alone: no journal record,
// no rehash, no saved last user and no change to _UserInfo.
void CDialogLogin2::OnOK() {
    UpdateData(TRUE);
    if (m_strUserName.IsEmpty()) {
        WipePassword();
        Warn(this, IDS_NO_USERS);
        UpdateData(FALSE);
        return;
    }
    CString stored = FindUserPassword(m_strUserName, FALSE);
    if (stored.IsEmpty()) {
        WipePassword();
        Warn(this, IDS_NO_SUCH_USER);
        UpdateData(FALSE);
        return;
    }
    if (m_strPassword.IsEmpty()) {
        WipeText(stored);
        Warn(this, IDS_ENTER_PASSWORD);
        WipePassword();
        GotoDlgCtrl(GetDlgItem(IDC_LOGIN_PASSWORD));
        UpdateData(FALSE);
        return;
    }
    bool ok = zyv::db::VerifyPassword(stored.GetString(), m_strPassword.GetString());
    WipeText(stored);
    WipePassword();
    if (!ok) {
        Warn(this, IDS_WRONG_PASSWORD_RETRY);
        GotoDlgCtrl(GetDlgItem(IDC_LOGIN_PASSWORD));
        UpdateData(FALSE);
        return;
    }
    EndDialog(IDOK);
}
