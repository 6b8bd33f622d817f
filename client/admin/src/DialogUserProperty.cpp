// The user property view and the password change.
#include <admin/DialogChangePassword.h>
#include <admin/DialogUserProperty.h>

#include "AdminUi.h"

#include <admin/DialogUserGroupManager.h>
#include <shell/UserCache.h>

namespace {

HCURSOR DialogIcon() { return reinterpret_cast<HCURSOR>(::LoadIcon(nullptr, MAKEINTRESOURCE(IDI_UG_DIALOG))); }

// The controls ShowPage makes visible. One that the dialog template hides stays hidden unless its
// id is listed here.
constexpr UINT kPageControls[] = {IDC_UP_ICON,        IDC_UP_NAME,           IDC_UP_LINE,     IDC_UP_PASSWORD_LABEL,
                                  IDC_UP_PASSWORD,    IDC_UP_FULLNAME_LABEL, IDC_UP_FULLNAME, IDC_UP_DESCRIPTION_LABEL,
                                  IDC_UP_DESCRIPTION, IDC_UP_GROUP_LABEL,    IDC_UP_GROUP,    IDC_UP_PHONE_LABEL,
                                  IDC_UP_PHONE,       IDC_UP_EMAIL_LABEL,    IDC_UP_EMAIL};

}  // namespace

BEGIN_MESSAGE_MAP(CDialogUserProperty, CDialog)
ON_WM_QUERYDRAGICON()
ON_NOTIFY(TCN_SELCHANGE, IDC_UP_TAB, OnTabChanged)
END_MESSAGE_MAP()

CDialogUserProperty::CDialogUserProperty() : CDialog(IDD) {}

BOOL CDialogUserProperty::OnInitDialog() {
    CDialog::OnInitDialog();
    admin::SetDialogIcon(*this);
    m_tab.SubclassDlgItem(IDC_UP_TAB, this);
    m_tab.InsertItem(0, admin::LoadText(IDS_UG_GENERAL_TAB));
    ShowPage(1);
    ShowUser();
    return TRUE;
}

// Page 1 is the one page, matching tab index 0. Any other number, such as the 0 that results when
// GetCurSel gives -1, changes nothing.
void CDialogUserProperty::ShowPage(int nPage) {
    if (nPage != 1) return;
    m_nPage = 1;
    for (UINT id : kPageControls)
        if (CWnd* w = GetDlgItem(id)) w->ShowWindow(SW_SHOW);
}

// SelectedUser must index the manager's Users: with 3 users, 0 to 2 pass, while -1 and 3 leave the
// fields as they are.
void CDialogUserProperty::ShowUser() {
    if (!m_pManager || m_pManager->SelectedUser < 0 ||
        m_pManager->SelectedUser >= static_cast<int>(m_pManager->Users.size()))
        return;
    const tagUserInfo& u = m_pManager->Users[static_cast<size_t>(m_pManager->SelectedUser)];
    SetDlgItemText(IDC_UP_NAME, u.UserName);
    // The entry holds the mask, never the stored password or its length.
    SetDlgItemText(IDC_UP_PASSWORD, u.Password);
    SetDlgItemText(IDC_UP_FULLNAME, u.FullName);
    SetDlgItemText(IDC_UP_DESCRIPTION, u.Description);
    SetDlgItemText(IDC_UP_GROUP, u.UserGroupName);
    SetDlgItemText(IDC_UP_PHONE, u.PhoneNumber);
    SetDlgItemText(IDC_UP_EMAIL, u.Email);
}

void CDialogUserProperty::OnTabChanged(NMHDR*, LRESULT* pResult) {
    ShowPage(m_tab.GetCurSel() + 1);
    if (pResult) *pResult = 0;
}

HCURSOR CDialogUserProperty::OnQueryDragIcon() { return DialogIcon(); }

// ---- the password change --------------------------------------------------------------

BEGIN_MESSAGE_MAP(CDialogChangePassword, CDialog)
ON_WM_QUERYDRAGICON()
END_MESSAGE_MAP()

CDialogChangePassword::CDialogChangePassword(CWnd* pParent) : CDialog(IDD, pParent) {}

// Covers exits that bypass the WipeAll calls in OnOK, such as Cancel, so WipeAll runs however the
// dialog ends.
CDialogChangePassword::~CDialogChangePassword() { WipeAll(); }

void CDialogChangePassword::WipeAll() {
    admin::WipeSecretField(*this, IDC_CP_CURRENT, m_strCurrent);
    admin::WipeSecretField(*this, IDC_CP_NEW, m_strNew);
    admin::WipeSecretField(*this, IDC_CP_CONFIRM, m_strConfirm);
}

BOOL CDialogChangePassword::OnInitDialog() {
    CDialog::OnInitDialog();
    admin::SetDialogIcon(*this);
    return TRUE;
}

// Each DDV_MaxChars directly follows the DDX_Text of its field, since MFC puts the focus back on
// the control exchanged last when a check fails. A text over 255 characters makes UpdateData
// return FALSE, and OnOK then stops.
void CDialogChangePassword::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_CP_CURRENT, m_strCurrent);
    DDV_MaxChars(pDX, m_strCurrent, 255);
    DDX_Text(pDX, IDC_CP_NEW, m_strNew);
    DDV_MaxChars(pDX, m_strNew, 255);
    DDX_Text(pDX, IDC_CP_CONFIRM, m_strConfirm);
    DDV_MaxChars(pDX, m_strConfirm, 255);
}

HCURSOR CDialogChangePassword::OnQueryDragIcon() { return DialogIcon(); }

void CDialogChangePassword::Refuse(UINT nTextID, UINT nFieldID) {
    admin::Warn(this, nTextID);
    CString* field = nFieldID == IDC_CP_CURRENT ? &m_strCurrent : nFieldID == IDC_CP_NEW ? &m_strNew : &m_strConfirm;
    admin::WipeSecretField(*this, nFieldID, *field);
    GotoDlgCtrl(GetDlgItem(nFieldID));
}

// Returns TRUE for Stored alone; a missing database and any other result both give FALSE. The
// string is borrowed, and wiping it stays with the caller.
BOOL CDialogChangePassword::UpdatePassword(int nUserID, const std::string& password) {
    CDatabase* db = shell::SetupDb();
    if (!db) return FALSE;
    const admin::StoreResult r = admin::SetPassword(*db, nUserID, password);
    admin::ShowStoreFailure(r, IDS_UG_NO_USERS);
    return r == admin::StoreResult::Stored;
}

// Checks run from the current password to the new one to the confirmation, and nothing is written
// until all pass. CDialog::OnOK is not called: the dialog closes through EndDialog, so each plain
// return leaves it open for another try.
void CDialogChangePassword::OnOK() {
    if (!UpdateData(TRUE)) return;
    if (m_strCurrent.IsEmpty()) {
        Refuse(IDS_UG_ENTER_CURRENT, IDC_CP_CURRENT);
        return;
    }
    CDatabase* db = shell::SetupDb();
    if (!db) return;
    // The current password is checked against the user's row: the cache keeps none.
    std::string current = m_strCurrent.GetString();
    const admin::PasswordCheck check = admin::CheckPassword(*db, _UserInfo.UserID, current);
    // Wiped before the switch because several cases return; one call here serves them all.
    admin::WipeSecret(current);
    switch (check) {
    case admin::PasswordCheck::Match: break;
    case admin::PasswordCheck::Mismatch: Refuse(IDS_UG_WRONG_CURRENT, IDC_CP_CURRENT); return;
    // With the user's row gone another try can't succeed, so the dialog closes, with the same IDOK
    // as after a stored change.
    case admin::PasswordCheck::NotFound:
        shell::ShowStringBox(IDS_UG_NO_USERS);
        WipeAll();
        EndDialog(IDOK);
        return;
    case admin::PasswordCheck::Failed: shell::ShowStringBox(IDS_UG_NO_ODBC); return;
    }
    if (m_strNew.IsEmpty()) {
        Refuse(IDS_UG_ENTER_NEW, IDC_CP_NEW);
        return;
    }
    // Refuse clears just the confirmation here, so the user retypes one field and the new password
    // stays.
    if (m_strConfirm != m_strNew) {
        Refuse(IDS_UG_PASSWORD_MISMATCH, IDC_CP_CONFIRM);
        return;
    }
    std::string password = m_strNew.GetString();
    const BOOL stored = UpdatePassword(_UserInfo.UserID, password);
    // Wiped before stored is tested, so the copy is dealt with on success and on failure alike.
    admin::WipeSecret(password);
    // A refused write keeps the dialog open with the new password typed again.
    if (!stored) return;
    WipeAll();
    EndDialog(IDOK);
}
