// Who may use the NVR: the "Remote User" page with its add, edit and
// properties dialogs (table ClientUser, each user also an entry of the web
// server's password file), and the "Change Password" page of the local user
// "Administrator" (table [User]).
#pragma once

#include <quorlan/CellList.h>

#include <db/ado.h>
#include <mfc/afxwin.h>
#include <mfc/controls.h>
#include <mfc/dialog.h>
#include <mfc/propsheet.h>

#include <functional>
#include <vector>

#define IDD_CHANGE_PASSWORD 150
#define IDD_CLIENT_USER 182
#define IDD_CLIENT_USER_EDIT 183
#define IDD_CLIENT_USER_PROPERTY 184

// Change password page.
#define IDC_CURRENT_PASSWORD 1058
#define IDC_NEW_PASSWORD 1055
#define IDC_CONFIRM_NEW_PASSWORD 1132
// Remote user page.
#define IDC_CLIENT_USER_LIST 1002
#define IDC_CLIENT_USER_ADD 1006
#define IDC_CLIENT_USER_REMOVE 1007
#define IDC_CLIENT_USER_EDIT 1009
#define IDC_CLIENT_USER_PROPERTIES 1010
// Add and edit dialog.
#define IDC_CU_NAME 1085
#define IDC_CU_NAME_LABEL 1111
#define IDC_CU_PASSWORD 1087
#define IDC_CU_PASSWORD_LABEL 1113
#define IDC_CU_CONFIRM 1132
#define IDC_CU_CONFIRM_LABEL 1056
#define IDC_CU_FULLNAME 1014
#define IDC_CU_DESCRIPTION 1096
#define IDC_CU_PHONE 1108
#define IDC_CU_EMAIL 1116
#define IDC_CU_ALLOW_IP 1163
#define IDC_CU_ADDRESS 1161
// Properties dialog.
#define IDC_CUP_NAME 1114
#define IDC_CUP_PASSWORD 1136
#define IDC_CUP_FULLNAME 1013
#define IDC_CUP_DESCRIPTION 1088
#define IDC_CUP_ALLOWED_IP 1160
#define IDC_CUP_PHONE 1017
#define IDC_CUP_EMAIL 1018

// The page's message to itself: update the buttons.
#define WM_CLIENTUSER_UPDATEBUTTONS 1166

#define IDS_NO_USER_EXIST 144
#define IDS_ENTER_REMOTE_USER_NAME 155
#define IDS_REMOTE_USER_NAME_IN_USE 156
#define IDS_REMOTE_PASSWORD_MISMATCH 157
#define IDS_ENTER_USER_PASSWORD 177
#define IDS_ENTER_CURRENT_PASSWORD 195
#define IDS_WRONG_CURRENT_PASSWORD 196
#define IDS_ENTER_NEW_PASSWORD 197
#define IDS_NEW_PASSWORD_MISMATCH 198
#define IDS_DEFAULT_REMOTE_USER 199
#define IDS_REMOVE_REMOTE_USER 200
#define IDS_EDIT_ENTER_NAME 204
#define IDS_EDIT_NAME_IN_USE 205
#define IDS_EDIT_ENTER_PASSWORD 206
#define IDS_EDIT_PASSWORD_MISMATCH 207
#define IDS_DESCRIPTION_COLUMN 257
#define IDS_GENERAL_TAB 264
#define IDS_ADD_REMOTE_USER 279
#define IDS_EDIT_REMOTE_USER 284
#define IDS_REMOTE_USER_COLUMN 295
// This program's own texts.
#define IDS_WEB_USER_NAME_REFUSED 5301
#define IDS_WEB_PASSWORD_FAILED 5302

// The page's copy of one ClientUser row.
struct tagClientUserInfo {
    BYTE Security;
    LONG UserID;
    char Name[256];
    char FullName[256];
    char Description[256];
    char Connection[256];
    char Password[256];
    char PhoneNumber[256];
    char EMail[256];
};

void RegisterUserPageResources();

// The pages' "Verdana" font, 13 pixels, of the weight.
void MakeFont(CFont& font, LONG weight);
// A one-image list of 17 by 17 on the ground colour, drawn by draw.
void MakeDrawnImage(CImageList& list, COLORREF ground, const std::function<void(CDC&)>& draw);
// A list of count drawn images of size x size pixels on the ground colour;
// draw gets the context and the image's index.
void MakeDrawnImages(CImageList& list, int size, COLORREF ground, int count,
                     const std::function<void(CDC&, int)>& draw);

// ---- the web server's password file ---------------------------------------------------
// Settings beside the install folder's value (HKEY_LOCAL_MACHINE, the
// product key): the folder of ".htpasswd" and the password tool.
extern const char kHtdocsFolderValue[];     // "HtdocsFolder", default the web server's htdocs folder
extern const char kHtpasswdProgramValue[];  // "HtpasswdProgram", default "htpasswd.exe"
CString HtdocsFolder();
CString HtpasswdProgram();
// How long the tool is awaited (tests may shorten it).
void SetWebPasswordWait(DWORD ms);
// A name the tool takes as a user name: not empty, not read as an option,
// no ":" (the file's separator) and no control character.
bool IsSafeWebUserName(const CString& name);
// Adds or updates the entry (the password goes to the tool's standard
// input), or removes it; true when the tool ran and succeeded in time.
bool AddWebUser(const CString& name, const CString& password);
bool RemoveWebUser(const CString& name);

// ---- rows -------------------------------------------------------------------------------
bool LoadClientUsers(CADODataBase* db, std::vector<tagClientUserInfo>& out);
bool ClientUserExists(CADODataBase* db, LONG userId, const CString& name);

// ---- the remote-user page --------------------------------------------------------------
class CClientUserManager : public CPropertyPage {
public:
    CClientUserManager();
    ~CClientUserManager() override;
    void UpdateItemCount();
    void UpdateButtons();
    int GetSelected() const { return m_nSelected; }
    void SetSelected(int row) { m_nSelected = row; }
    std::vector<tagClientUserInfo> m_arrUsers;
    CCellListCtrl m_list;

    // The buttons' work (the buttons call them).
    void OnAdd();
    void OnRemove();
    void OnEdit();
    void OnProperties();

protected:
    BOOL OnInitDialog() override;
    afx_msg LRESULT OnGetCellInfo(WPARAM, LPARAM);
    afx_msg LRESULT OnCellClick(WPARAM, LPARAM);
    afx_msg LRESULT OnUpdateButtons(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()

private:
    int m_nSelected = -1;
    CImageList m_images, m_selImages;
    CFont m_font;
};

// The add and edit dialogs share template 183.
class CClientUserDlg : public CDialog {
public:
    explicit CClientUserDlg(CWnd* parent = nullptr);
    CClientUserManager* m_pManager = nullptr;
    tagClientUserInfo m_user{};

protected:
    BOOL OnInitDialog() override;
    afx_msg void OnAllowIp();
    // Reads the fields into m_user; the confirmation into confirm.
    void ReadFields(CString* confirm);
    void Warn(UINT stringId, UINT focusId, bool emptyField = false);
    DECLARE_MESSAGE_MAP()

    CFont m_font, m_boldFont;
};

class CAddClientUserDlg : public CClientUserDlg {
public:
    explicit CAddClientUserDlg(CWnd* parent = nullptr) : CClientUserDlg(parent) {}

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
};

class CEditClientUserDlg : public CClientUserDlg {
public:
    explicit CEditClientUserDlg(CWnd* parent = nullptr) : CClientUserDlg(parent) {}
    void SetUser(CClientUserManager* owner, const tagClientUserInfo& user);

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
};

class CPropertyClientUserDlg : public CDialog {
public:
    explicit CPropertyClientUserDlg(const tagClientUserInfo& user, CWnd* parent = nullptr);

protected:
    BOOL OnInitDialog() override;

private:
    tagClientUserInfo m_user;
};

// ---- the change-password page ----------------------------------------------------------
class CChangePasswordDlg : public CPropertyPage {
public:
    CChangePasswordDlg();
    // The Apply button's work.
    void Apply();

protected:
    BOOL OnInitDialog() override;
    afx_msg void OnApplyButton();
    DECLARE_MESSAGE_MAP()
};
