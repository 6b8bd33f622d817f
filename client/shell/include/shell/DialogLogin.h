// The two login dialogs: CDialogLogin at start-up (fills the logged-in user,
// remembers him, journals the attempt) and CDialogLogin2, which unlocks a
// locked client for the user already logged in and cannot be cancelled.
//
// Stored passwords are salted hashes (zyv::db::VerifyPassword); the typed
// password is wiped from the dialog's buffer and its edit after each check,
// and no password is kept once the dialog has ended.
#pragma once

#include <mfc/afxwin.h>

#include <journal/ADOHistory.h>

// Last-user record of a dialog.
struct tagLastLoginUser {
    int UserID = -1;
    char UserName[256] = {};
    int UserGroupID = -1;
};

// Set by a successful login: the user has a default FTP / e-mail target.
extern BOOL _bUserHasDefaultFtp;
extern BOOL _bUserHasDefaultEMail;

// The profile section of the last successful login.
extern const char kLoginProfileSection[];
BOOL ReadLastLoginUser(tagLastLoginUser& last);
BOOL WriteLastLoginUser(int nUserID, LPCTSTR lpszUserName, int nUserGroupID);

class CDialogLoginBase : public CDialog {
public:
    explicit CDialogLoginBase(UINT nIDTemplate) : CDialog(nIDTemplate) {}
    ~CDialogLoginBase() override;

    CString m_strUserName;
    CString m_strPassword;
    tagLastLoginUser m_last;

    void FillUserList();
    CString GetUserNameById(int nUserID, int nUserGroupID);
    // The stored password (a hash) of the first User row with the name, ""
    // when none; with bLoadUser the row also fills the logged-in user block.
    CString FindUserPassword(const CString& strName, BOOL bLoadUser);
    // The user id and group id of the first User row with the name; FALSE when none.
    BOOL FindUserIds(const CString& strName, int& nUserID, int& nUserGroupID);
    // Replaces a stored clear-text password by its hash.
    void RehashPassword(const CString& strName, const CString& strTyped);
    // Whether FillUserList could read the User table.
    BOOL m_bUserTableRead = FALSE;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    void SelectInitialUser();
    // Overwrites the typed password in the member and in the edit.
    void WipePassword();

public:
    // Overwrites a typed secret in place, then empties it.
    static void WipeText(CString& text);
};

class CDialogLogin : public CDialogLoginBase {
public:
    enum { IDD = 152 };
    CDialogLogin() : CDialogLoginBase(IDD) {}
    ~CDialogLogin() override;

    BOOL OnInitDialog() override;
    void OnOK() override;

    CADOHistory m_history;
    CADODataBase m_dbData;
    CADODataBase m_dbIndex;

    // The journal row of an attempt: the user id and group id it is filed under.
    void WriteLogonRecord(int nAction, int nUserID, int nUserGroupID);
    // How many Logon rows this dialog wrote (for the start-up trace).
    int m_nLogonRows = 0;

protected:
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    void PrepareJournal();
    void SaveLastUser();
};

class CDialogLogin2 : public CDialogLoginBase {
public:
    enum { IDD = 1100 };
    CDialogLogin2() : CDialogLoginBase(IDD) {}

    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override {}
    BOOL PreTranslateMessage(MSG* pMsg) override;

    int m_nMode = 0;
    UINT_PTR m_nShowTimer = 0;

protected:
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()
};
