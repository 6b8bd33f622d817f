// Adding and editing a user.
#include <admin/DialogUser.h>

#include "AdminUi.h"

#include <admin/DialogUserGroupManager.h>
#include <shell/UserCache.h>

#include <cstring>

namespace {

// Adds and edits users through two dialogs that share one base. The base moves the fields between
// controls and members, checks them, finds the id of the chosen group and then calls Store, which
// each of the two dialogs implements with its own database write. After a successful write Store
// also brings the manager's user list up to date, so the list need not be read again. A failed
// check or write leaves the dialog open with the entries in place, apart from a field that was
// refused and cleared. The passwords are wiped after success and again on destruction.
constexpr UINT kRequiredLabels[] = {IDC_UE_NAME_LABEL, IDC_UE_PASSWORD_LABEL, IDC_UE_CONFIRM_LABEL, IDC_UE_GROUP_LABEL};

}  // namespace

BEGIN_MESSAGE_MAP(CDialogUserBase, CDialog)
ON_WM_QUERYDRAGICON()
END_MESSAGE_MAP()

CDialogUserBase::CDialogUserBase() : CDialog(IDD) {}

// Covers the ways out that do not pass through a successful OnOK, such as Cancel.
CDialogUserBase::~CDialogUserBase() { WipePasswords(); }

void CDialogUserBase::WipePasswords() {
    admin::WipeSecretField(*this, IDC_UE_PASSWORD, m_strPassword);
    admin::WipeSecretField(*this, IDC_UE_CONFIRM, m_strConfirm);
}

BOOL CDialogUserBase::OnInitDialog() {
    CDialog::OnInitDialog();
    admin::SetDialogIcon(*this);
    admin::MakeDialogFont(m_boldFont, FW_SEMIBOLD);
    // The fields that must be filled in have bold labels. The labels keep the font handle without
    // owning it, so m_boldFont has to live as long as they do.
    for (UINT id : kRequiredLabels)
        if (CWnd* label = GetDlgItem(id))
            label->SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(static_cast<HFONT>(m_boldFont)), TRUE);
    return TRUE;
}

// Works in both directions: UpdateData(TRUE) reads the controls into the members,
// UpdateData(FALSE) writes them back. A text over the limit makes UpdateData(TRUE) fail, and OnOK
// stops there.
void CDialogUserBase::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    // Limits in bytes: each value fits its 256-byte record field.
    const struct {
        UINT id;
        CString* text;
    } fields[] = {
        {IDC_UE_NAME, &m_strUserName},     {IDC_UE_PASSWORD, &m_strPassword},       {IDC_UE_CONFIRM, &m_strConfirm},
        {IDC_UE_FULLNAME, &m_strFullName}, {IDC_UE_DESCRIPTION, &m_strDescription}, {IDC_UE_PHONE, &m_strPhone},
        {IDC_UE_EMAIL, &m_strEmail}};
    for (const auto& f : fields) {
        DDX_Text(pDX, static_cast<int>(f.id), *f.text);
        // MFC expects the length check directly after the exchange of the same control, so that a
        // refusal puts the focus on the right field.
        DDV_MaxChars(pDX, *f.text, 255);
    }
    DDX_CBString(pDX, IDC_UE_GROUP, m_strGroup);
}

HCURSOR CDialogUserBase::OnQueryDragIcon() {
    return reinterpret_cast<HCURSOR>(::LoadIcon(nullptr, MAKEINTRESOURCE(IDI_UG_DIALOG)));
}

// Returns FALSE without a combo box, a database or a group. The combo box is emptied first, so in
// the last two cases it stays empty, which CDialogAddUser::OnOK relies on.
BOOL CDialogUserBase::LoadUserGroups() {
    CComboBox* combo = static_cast<CComboBox*>(GetDlgItem(IDC_UE_GROUP));
    if (!combo) return FALSE;
    combo->ResetContent();
    CDatabase* db = shell::SetupDb();
    if (!db) return FALSE;
    std::vector<tagUserGroupInfo> groups;
    admin::ReadUserGroups(*db, groups);
    if (groups.empty()) {
        shell::ShowStringBox(IDS_UG_NO_GROUPS);
        return FALSE;
    }
    // Inserting at the end keeps the order in which the groups were read, even if the combo box
    // has the sort style; AddString would follow that style.
    for (const tagUserGroupInfo& g : groups) combo->InsertString(combo->GetCount(), g.Name);
    return TRUE;
}

// Warns, optionally clears the offending field and puts the focus on it. Pass a null pCleared to
// leave the text for correction, as is done for a name already in use.
void CDialogUserBase::Refuse(UINT nTextID, UINT nFieldID, CString* pCleared) {
    admin::Warn(this, nTextID);
    if (pCleared) {
        // The address of the member tells a password from an ordinary text; passwords are wiped
        // and not just emptied.
        if (pCleared == &m_strPassword || pCleared == &m_strConfirm) admin::WipeSecretField(*this, nFieldID, *pCleared);
        else pCleared->Empty();
    }
    // Writes the members back to the controls, so the cleared field also appears empty on screen.
    UpdateData(FALSE);
    GotoDlgCtrl(GetDlgItem(nFieldID));
}

// Stops at the first problem, in the order name missing, name taken, password missing,
// confirmation different, so the user gets one message at a time.
bool CDialogUserBase::CheckFields(bool passwordRequired) {
    if (m_strUserName.IsEmpty()) {
        Refuse(IDS_UG_ENTER_USER_NAME, IDC_UE_NAME, &m_strUserName);
        return false;
    }
    CDatabase* db = shell::SetupDb();
    if (!db) return false;
    switch (admin::TestUserName(*db, m_strUserName, OwnUserID())) {
    case admin::NameTest::Free: break;
    case admin::NameTest::Used: Refuse(IDS_UG_USER_NAME_USED, IDC_UE_NAME, nullptr); return false;
    // The lookup itself failed, so the name is neither accepted nor blamed and no field is
    // cleared.
    case admin::NameTest::Failed: shell::ShowStringBox(IDS_UG_NO_ODBC); return false;
    }
    // Editing: both fields empty keep the stored password.
    const bool keep = !passwordRequired && m_strPassword.IsEmpty() && m_strConfirm.IsEmpty();
    // When editing, a confirmation without a password makes keep false and is refused here. A
    // password without a confirmation passes this test and fails the next one.
    if (!keep && m_strPassword.IsEmpty()) {
        Refuse(IDS_UG_ENTER_PASSWORD, IDC_UE_PASSWORD, &m_strPassword);
        return false;
    }
    if (!keep && m_strConfirm != m_strPassword) {
        Refuse(IDS_UG_PASSWORD_MISMATCH, IDC_UE_CONFIRM, &m_strConfirm);
        return false;
    }
    return true;
}

void CDialogUserBase::OnOK() {
    if (!UpdateData(TRUE)) return;
    if (!CheckFields(PasswordRequired())) return;
    CDatabase* db = shell::SetupDb();
    if (!db) return;
    const int groupID = admin::FindGroupID(*db, m_strGroup);
    // -1 stands for a group that was not found, other negative values for a failed lookup. This
    // test has to come first, because the one below would also catch -1.
    if (groupID == -1) {
        shell::ShowStringBox(IDS_UG_NO_GROUPS);
        return;
    }
    if (groupID < 0) {
        shell::ShowStringBox(IDS_UG_NO_ODBC);
        return;
    }
    if (!Store(groupID)) return;
    // The passwords can be wiped only now, since Store reads m_strPassword and a failed Store
    // leaves the dialog open for another try.
    WipePasswords();
    EndDialog(IDOK);
}

// Leaves UserID and Password alone. The add dialog therefore starts from a zeroed record, and the
// edit dialog from a copy of the stored one.
void CDialogUserBase::FillUser(tagUserInfo& u, int nUserGroupID) const {
    zyv::Utf8CopyToField(u.UserName, m_strUserName);
    zyv::Utf8CopyToField(u.FullName, m_strFullName);
    zyv::Utf8CopyToField(u.Description, m_strDescription);
    u.UserGroupID = nUserGroupID;
    zyv::Utf8CopyToField(u.UserGroupName, m_strGroup);
    zyv::Utf8CopyToField(u.PhoneNumber, m_strPhone);
    zyv::Utf8CopyToField(u.Email, m_strEmail);
}

// ---- add ------------------------------------------------------------------------------

BOOL CDialogAddUser::OnInitDialog() {
    CDialogUserBase::OnInitDialog();
    SetWindowText(admin::LoadText(IDS_UG_ADD_USER));
    if (LoadUserGroups())
        if (CComboBox* combo = static_cast<CComboBox*>(GetDlgItem(IDC_UE_GROUP))) combo->SetCurSel(0);
    return TRUE;
}

void CDialogAddUser::OnOK() {
    CComboBox* combo = static_cast<CComboBox*>(GetDlgItem(IDC_UE_GROUP));
    // Without a group in the combo box a user cannot be created, so the dialog warns and closes.
    // The IDOK result does not mean that a user was stored here.
    if (combo && combo->GetCount() == 0) {
        admin::Warn(this, IDS_UG_ADD_GROUP_FIRST);
        WipePasswords();
        EndDialog(IDOK);
        return;
    }
    CDialogUserBase::OnOK();
}

BOOL CDialogAddUser::Store(int nUserGroupID) {
    tagUserInfo u{};
    FillUser(u, nUserGroupID);
    CDatabase* db = shell::SetupDb();
    if (!db) return FALSE;
    std::string password = m_strPassword.GetString();
    const admin::StoreResult r = admin::InsertUser(*db, u, password, admin::LoadText(IDS_UG_ALWAYS));
    // The plain copy is wiped before the result is looked at, so the success and the failure path
    // are both covered.
    admin::WipeSecret(password);
    if (r != admin::StoreResult::Stored) {
        admin::ShowStoreFailure(r, IDS_UG_NO_USERS);
        return FALSE;
    }
    // The list record carries the mask in place of the password.
    std::strcpy(u.Password, kPasswordMask);
    if (m_pManager) {
        m_pManager->Users.push_back(u);
        m_pManager->RefreshUserList();
    }
    return TRUE;
}

// ---- edit -----------------------------------------------------------------------------

BOOL CDialogEditUser::OnInitDialog() {
    CDialogUserBase::OnInitDialog();
    SetWindowText(admin::LoadText(IDS_UG_EDIT_USER));
    m_strUserName = m_User.UserName;
    m_strFullName = m_User.FullName;
    m_strDescription = m_User.Description;
    m_strPhone = m_User.PhoneNumber;
    m_strEmail = m_User.Email;
    // Both password fields open empty: the stored password is never shown.
    m_strPassword.Empty();
    m_strConfirm.Empty();
    // Has to follow the base OnInitDialog, which creates the controls, and the assignments above,
    // which it shows. It also writes m_strGroup, which is not set here, so the group is chosen
    // afterwards.
    UpdateData(FALSE);
    if (LoadUserGroups())
        if (CComboBox* combo = static_cast<CComboBox*>(GetDlgItem(IDC_UE_GROUP))) {
            // FindStringExact ignores case, so the text found is compared once more. If the record
            // says "guards" and the list has "Guards", no group is selected and the user has to
            // pick one.
            const int n = combo->FindStringExact(-1, m_User.UserGroupName);
            CString text;
            if (n >= 0) combo->GetLBText(n, text);
            combo->SetCurSel(n >= 0 && text == m_User.UserGroupName ? n : -1);
        }
    // The built-in administrator keeps its name and group. Disabled controls are still read by
    // UpdateData, so FillUser gets the unchanged values.
    if (m_User.UserID == kBuiltInAdministratorID)
        for (UINT id : {IDC_UE_NAME, IDC_UE_NAME_LABEL, IDC_UE_GROUP, IDC_UE_GROUP_LABEL})
            if (CWnd* w = GetDlgItem(id)) w->EnableWindow(FALSE);
    return TRUE;
}

BOOL CDialogEditUser::Store(int nUserGroupID) {
    // Starting from the old record keeps its id and the other fields that FillUser does not set.
    tagUserInfo u = m_User;
    FillUser(u, nUserGroupID);
    CDatabase* db = shell::SetupDb();
    if (!db) return FALSE;
    std::string password = m_strPassword.GetString();
    const bool change = !password.empty();
    // A null pointer stands for no password change; CheckFields lets an empty password through for
    // editing when the confirmation is empty too.
    const admin::StoreResult r = admin::UpdateUser(*db, u, change ? &password : nullptr);
    admin::WipeSecret(password);
    if (r != admin::StoreResult::Stored) {
        admin::ShowStoreFailure(r, IDS_UG_NO_USERS);
        return FALSE;
    }
    // The mask appears if a new password was set or the record already showed one.
    if (change || m_User.Password[0]) std::strcpy(u.Password, kPasswordMask);
    // The row is replaced by position, so the index is checked against the list as it is now. If
    // it no longer fits, the database write still stands.
    if (m_pManager && m_pManager->SelectedUser >= 0 &&
        m_pManager->SelectedUser < static_cast<int>(m_pManager->Users.size())) {
        m_pManager->Users[static_cast<size_t>(m_pManager->SelectedUser)] = u;
        m_pManager->RefreshUserList();
    }
    // The cached logged-in user follows its own row (the cache keeps no password).
    if (u.UserID == _UserInfo.UserID) {
        zyv::Utf8CopyToField(_UserInfo.UserName, u.UserName);
        zyv::Utf8CopyToField(_UserInfo.FullName, u.FullName);
        zyv::Utf8CopyToField(_UserInfo.Description, u.Description);
        zyv::Utf8CopyToField(_UserInfo.PhoneNumber, u.PhoneNumber);
        zyv::Utf8CopyToField(_UserInfo.Email, u.Email);
    }
    m_User = u;
    return TRUE;
}
