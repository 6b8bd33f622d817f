// Adding and editing a user group.
#include <admin/DialogUserGroup.h>

#include "AdminUi.h"

#include <admin/DialogUserGroupManager.h>

#include <cstring>

// Adds and edits user groups, with the rights of a group shown in a permission tree. The dialogs
// work on CurrentGroup and DeviceList of the manager, which has to prepare both before DoModal.
// OnOK checks the name, writes the fields and the tree into CurrentGroup and calls Store, which
// inserts or updates the group through the manager and then adjusts the manager's group list. If
// Store fails, CurrentGroup is put back and the dialog stays open.
BEGIN_MESSAGE_MAP(CDialogUserGroupBase, CDialog)
ON_WM_QUERYDRAGICON()
END_MESSAGE_MAP()

CDialogUserGroupBase::CDialogUserGroupBase() : CDialog(IDD) {}

BOOL CDialogUserGroupBase::OnInitDialog() {
    CDialog::OnInitDialog();
    SetWindowText(admin::LoadText(TitleID()));
    admin::SetDialogIcon(*this);
    m_tree.SubclassDlgItem(IDC_UGE_TREE, this);
    // The tree gets its mode, state images and font before Fill adds the entries.
    admin::SetUpPermissionTree(m_tree, CTreeCtrlSiteViewableEntities::kModeEditable, m_states, m_font);
    if (m_pManager) m_tree.Fill(m_pManager->CurrentGroup, m_pManager->DeviceList, false);
    admin::MakeDialogFont(m_boldFont, FW_SEMIBOLD);
    if (CWnd* label = GetDlgItem(IDC_UGE_NAME_LABEL))
        label->SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(static_cast<HFONT>(m_boldFont)), TRUE);
    return TRUE;
}

void CDialogUserGroupBase::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    // 255 bytes: the name fits its record field and its column.
    DDX_Text(pDX, IDC_UGE_NAME, m_strName);
    DDV_MaxChars(pDX, m_strName, 255);
    DDX_Text(pDX, IDC_UGE_DESCRIPTION, m_strDescription);
    DDV_MaxChars(pDX, m_strDescription, 255);
}

HCURSOR CDialogUserGroupBase::OnQueryDragIcon() {
    return reinterpret_cast<HCURSOR>(::LoadIcon(nullptr, MAKEINTRESOURCE(IDI_UG_DIALOG)));
}

void CDialogUserGroupBase::OnOK() {
    // Without a manager there is nowhere to store the group. Because of this test the Store
    // methods can use m_pManager without checking it.
    if (!UpdateData(TRUE) || !m_pManager) return;
    if (m_strName.IsEmpty()) {
        admin::Warn(this, IDS_UG_ENTER_GROUP_NAME);
        GotoDlgCtrl(GetDlgItem(IDC_UGE_NAME));
        return;
    }
    CDatabase* db = shell::SetupDb();
    if (!db) return;
    switch (admin::TestGroupName(*db, m_strName, OwnGroupID())) {
    case admin::NameTest::Free: break;
    case admin::NameTest::Used:
        admin::Warn(this, IDS_UG_GROUP_NAME_USED);
        GotoDlgCtrl(GetDlgItem(IDC_UGE_NAME));
        return;
    case admin::NameTest::Failed:
        // A name that cannot be tested is not called free.
        shell::ShowStringBox(IDS_UG_NO_ODBC);
        return;
    }
    // The record is written only once it is stored; a failed store leaves
    // the manager's data as they were and the dialog open.
    tagUserGroupInfo kept = m_pManager->CurrentGroup;
    tagUserGroupInfo& g = m_pManager->CurrentGroup;
    zyv::Utf8CopyToField(g.Name, m_strName);
    zyv::Utf8CopyToField(g.Description, m_strDescription);
    zyv::Utf8CopyToField(g.AccessLevel, "Level 1");
    // Takes the rights from the tree, using the same device list that Fill was given. That list
    // must therefore not be rebuilt while the dialog is open.
    m_tree.ReadBack(g, m_pManager->DeviceList);
    if (!Store()) {
        m_pManager->CurrentGroup = std::move(kept);
        return;
    }
    EndDialog(IDOK);
}

BOOL CDialogAddUserGroup::Store() {
    // The list entry is added after the save, so it takes the group id as the save left it in
    // CurrentGroup, and a failed save adds no row.
    if (!m_pManager->SaveNewUserGroup()) return FALSE;
    AddToOwnerList();
    return TRUE;
}

// The list entry gets the id, name and description but no rights. PrepareGroup reads the rights
// from the database when a group is opened.
void CDialogAddUserGroup::AddToOwnerList() {
    tagUserGroupInfo entry{};
    entry.UserGroupID = m_pManager->CurrentGroup.UserGroupID;
    std::memcpy(entry.Name, m_pManager->CurrentGroup.Name, sizeof entry.Name);
    std::memcpy(entry.Description, m_pManager->CurrentGroup.Description, sizeof entry.Description);
    m_pManager->UserGroups.push_back(entry);
    m_pManager->RefreshUserGroupList();
}

BOOL CDialogEditUserGroup::OnInitDialog() {
    // The base attaches and fills the tree from CurrentGroup. The name and description are set
    // afterwards and need the second UpdateData to reach the controls.
    CDialogUserGroupBase::OnInitDialog();
    if (m_pManager) {
        m_nGroupID = m_pManager->CurrentGroup.UserGroupID;
        m_strName = m_pManager->CurrentGroup.Name;
        m_strDescription = m_pManager->CurrentGroup.Description;
        UpdateData(FALSE);
    }
    return TRUE;
}

BOOL CDialogEditUserGroup::Store() {
    if (!m_pManager->SaveUserGroup()) return FALSE;
    UpdateOwnerList();
    return TRUE;
}

void CDialogEditUserGroup::UpdateOwnerList() {
    const int i = m_pManager->SelectedUserGroup;
    // The group is already stored at this point. If the selection no longer fits the list, just
    // the update of the visible row is left out.
    if (i < 0 || i >= static_cast<int>(m_pManager->UserGroups.size())) return;
    tagUserGroupInfo& entry = m_pManager->UserGroups[static_cast<size_t>(i)];
    entry.UserGroupID = m_pManager->CurrentGroup.UserGroupID;
    std::memcpy(entry.Name, m_pManager->CurrentGroup.Name, sizeof entry.Name);
    std::memcpy(entry.Description, m_pManager->CurrentGroup.Description, sizeof entry.Description);
    m_pManager->RefreshUserGroupList();
}
