// The setup program's small windows: the waiting box, the day and slot
// picker of the left pane, the about box and the local login.
#pragma once

#include <quorlan/BusyProgress.h>
#include <quorlan/resource.h>

#include <db/ado.h>
#include <mfc/afxwin.h>
#include <mfc/controls.h>
#include <mfc/dialog.h>

// ---- waiting box -------------------------------------------------------------------
// The text of a wait kind (1 connecting ... 6 closing; other kinds processing).
CString WaitingText(int kind);

class CWaitingDlg : public CDialog {
public:
    explicit CWaitingDlg(CWnd* pParent = nullptr);
    ~CWaitingDlg() override;
    BOOL CreateHidden(CWnd* pParent);
    // Shows the box with the kind's text, centred, the bar running.
    void Open(int kind);
    // Ends the bar, hides the box; the kind becomes 0.
    void Close();
    int Kind() const { return m_nKind; }
    CBusyProgressCtrl m_ctrlBusy;

protected:
    BOOL OnInitDialog() override;
    void OnCancel() override;
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    int m_nKind = 0;
};

// ---- day and slot picker -------------------------------------------------------
// Present day 1..7 (Sunday = 1) and half-hour slot 1..48 of a local time.
int PresentDayOf(const struct tm& t);
int PresentSlotOf(const struct tm& t);

// The picker's choice: storing a new day or slot, then checking "The
// present time" exactly when both equal the present ones.
struct PickerState {
    int day = 0;
    int slot = 0;
    bool present = false;
    // True when something changed (an unchanged selection does nothing).
    bool Select(int newDay, int newSlot, int presentDay, int presentSlot);
};

class CStatusLeftDlg : public CDialog {
public:
    CStatusLeftDlg();
    // Selects and checks the present day and half-hour.
    void SelectPresentTime();
    PickerState State() const { return m_state; }

protected:
    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
    afx_msg void OnSelect();
    afx_msg void OnSize(UINT nType, int cx, int cy);
    DECLARE_MESSAGE_MAP()

private:
    void Layout();
    PickerState m_state;
    bool m_bReady = false;
};

// ---- about box -----------------------------------------------------------------
class CDilogAboutBox : public CDialog {
public:
    explicit CDilogAboutBox(CWnd* pParent = nullptr) : CDialog(IDD_ABOUT, pParent) {}

protected:
    BOOL OnInitDialog() override;
};

// ---- local login ----------------------------------------------------------------
// The profile section and keys of the last user who logged in.
extern const char kLoginProfileSection[];  // "NVR Login User"
struct LastLoginUser {
    LONG userId = -1;
    CString name;
    LONG groupId = -1;
};
// Read from and written to the program's profile (the 4-byte binary values
// "User ID" and "User Group ID", the text "User Name"); a value of another
// size reads as missing.
LastLoginUser ReadLastLoginUser();
bool WriteLastLoginUser(const LastLoginUser& user);

// A [User] row into the login user record (the group name is left alone).
struct tagLoginUserInfo;
void ReadLoginUserRow(const CADORecordSet& rs, tagLoginUserInfo& user);

// The OK button's check: 0 when the typed password is the stored one (the
// login record is then filled), otherwise the string to show (144 to 147).
UINT CheckLocalLogin(CADODataBase* db, const CString& name, const CString& typedPassword);

class CLoginDlg : public CDialog {
public:
    explicit CLoginDlg(CWnd* pParent = nullptr);
    CADODataBase* m_pDb = nullptr;
    CString m_strUser;
    CString m_strPassword;
    int m_bUserListEnabled = 1;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void DoDataExchange(CDataExchange* pDX) override;
};
