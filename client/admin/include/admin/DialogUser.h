// Adding and editing a user. Both test the same fields; the add dialog
// stores the user with its default schedule, the edit dialog rewrites the
// row (its stored password stays while both password fields stay empty).
// A failed store keeps the dialog open with what was typed. Typed passwords
// are wiped once used.
#pragma once

#include <admin/AdminResource.h>
#include <admin/RightsRecords.h>

#include <mfc/afxwin.h>

#include <string>

class CDialogUserGroupManager;

class CDialogUserBase : public CDialog {
public:
    enum { IDD = IDD_USER_EDIT };
    ~CDialogUserBase() override;

    CString m_strUserName, m_strPassword, m_strConfirm, m_strFullName, m_strDescription, m_strGroup, m_strPhone,
        m_strEmail;

    // Fills the group list; false (after message 303) when there is none.
    BOOL LoadUserGroups();

protected:
    CDialogUserBase();
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;
    HCURSOR OnQueryDragIcon();
    // The checks both dialogs make; false when one failed (its box shown,
    // its field cleared and focused).
    bool CheckFields(bool passwordRequired);
    void Refuse(UINT nTextID, UINT nFieldID, CString* pCleared);
    // The dialog's own part: the name test's own id, and the store.
    virtual int OwnUserID() const = 0;
    virtual bool PasswordRequired() const = 0;
    virtual BOOL Store(int nUserGroupID) = 0;
    void WipePasswords();
    // The typed texts and the group into the record.
    void FillUser(tagUserInfo& user, int nUserGroupID) const;

    CDialogUserGroupManager* m_pManager = nullptr;
    CFont m_boldFont;

    DECLARE_MESSAGE_MAP()
};

class CDialogAddUser : public CDialogUserBase {
public:
    CDialogAddUser() = default;
    void SetOwnerWnd(CDialogUserGroupManager* pManager) { m_pManager = pManager; }

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    int OwnUserID() const override { return -1; }
    bool PasswordRequired() const override { return true; }
    BOOL Store(int nUserGroupID) override;
};

class CDialogEditUser : public CDialogUserBase {
public:
    CDialogEditUser() = default;
    void SetUser(CDialogUserGroupManager* pManager, const tagUserInfo& user) {
        m_pManager = pManager;
        m_User = user;
    }
    const tagUserInfo& User() const { return m_User; }

protected:
    BOOL OnInitDialog() override;
    int OwnUserID() const override { return m_User.UserID; }
    bool PasswordRequired() const override { return false; }
    BOOL Store(int nUserGroupID) override;

    tagUserInfo m_User{};
};
