// The users and user groups manager.
#include <admin/DialogUserGroupManager.h>

#include "AdminUi.h"

#include <admin/DialogUser.h>
#include <admin/DialogUserGroup.h>
#include <admin/DialogUserGroupProperty.h>
#include <admin/DialogUserProperty.h>
#include <admin/RightsStore.h>

#include <mfc/msgbox.h>
#include <shell/Talvora.h>
#include <shell/UserCache.h>
#include <shell/resource.h>

#include <cstring>
#include <memory>

namespace admin {

// Manages users and user groups on two tab pages of one dialog. Users and UserGroups are the lists
// read from the database, and the list controls fetch their texts from them through OnGetItemData.
// SelectedUser and SelectedUserGroup index these lists, with -1 for no selection, and decide which
// buttons are enabled. Handlers look a chosen row up in the database before they open a dialog on
// it or delete it. For groups, CurrentGroup and DeviceList are prepared first, because the group
// dialogs work directly on them.
ManagerButtons UserButtonsFor(int selectedUserID, int loggedInUserID) {
    if (selectedUserID < 0) return {false, false, false};
    return {true, selectedUserID != kBuiltInAdministratorID && selectedUserID != loggedInUserID, true};
}

// A negative id means that nothing is selected and turns the three buttons off. The Administrators
// group can just be viewed. An ordinary group 7 can be edited, but a user who belongs to group 7
// cannot delete it.
ManagerButtons GroupButtonsFor(int selectedGroupID, int loggedInGroupID) {
    if (selectedGroupID < 0) return {false, false, false};
    if (selectedGroupID == kAdministratorsGroupID) return {false, false, true};
    return {true, selectedGroupID != loggedInGroupID, true};
}

}  // namespace admin

namespace {

using admin::LoadText;

std::string Field(const char* f, size_t n) { return std::string(f, strnlen(f, n)); }

// The name goes in as an argument, so a percent sign in it is shown as it is. Callers continue on
// IDOK alone.
int Ask(CWnd& owner, UINT nFormatID, const char* name) {
    CString text;
    text.Format(LoadText(nFormatID), name);
    return ::MessageBox(owner.m_hWnd, text, _strAppTitle, MB_OKCANCEL | MB_ICONQUESTION);
}

}  // namespace

BEGIN_MESSAGE_MAP(CDialogUserGroupManager, CDialog)
ON_WM_DESTROY()
ON_WM_QUERYDRAGICON()
ON_NOTIFY(TCN_SELCHANGE, IDC_UGM_TAB, OnTabChanged)
ON_BN_CLICKED(IDOK, OnCloseButton)
ON_BN_CLICKED(IDC_UGM_ADD_USER, OnAddUser)
ON_BN_CLICKED(IDC_UGM_EDIT_USER, OnEditUser)
ON_BN_CLICKED(IDC_UGM_DELETE_USER, OnDeleteUser)
ON_BN_CLICKED(IDC_UGM_USER_PROPERTIES, OnUserProperties)
ON_BN_CLICKED(IDC_UGM_ADD_GROUP, OnAddGroup)
ON_BN_CLICKED(IDC_UGM_EDIT_GROUP, OnEditGroup)
ON_BN_CLICKED(IDC_UGM_DELETE_GROUP, OnDeleteGroup)
ON_BN_CLICKED(IDC_UGM_GROUP_PROPERTIES, OnGroupProperties)
ON_MESSAGE(WM_UPDATEUSERBUTTONS, OnUpdateUserButtons)
ON_MESSAGE(WM_UPDATEGROUPBUTTONS, OnUpdateGroupButtons)
ON_MESSAGE(WM_EDITSELECTEDUSER, OnEditSelectedUser)
ON_MESSAGE(WM_EDITSELECTEDGROUP, OnEditSelectedGroup)
ON_MESSAGE(WM_QUICKLIST_GETLISTITEMDATA, OnGetItemData)
ON_MESSAGE(WM_QUICKLIST_CLICK, OnListClick)
ON_MESSAGE(WM_QUICKLIST_DBLCLK, OnListActivate)
END_MESSAGE_MAP()

CDialogUserGroupManager::CDialogUserGroupManager(CWnd* pParent) : CDialog(IDD, pParent) {}

// Destroys a remaining window while the members still exist, since OnDestroy reads the lists and
// stores the columns.
CDialogUserGroupManager::~CDialogUserGroupManager() {
    if (m_hWnd) DestroyWindow();
}

BOOL CDialogUserGroupManager::OnInitDialog() {
    CDialog::OnInitDialog();
    admin::SetDialogIcon(*this);
    m_tab.SubclassDlgItem(IDC_UGM_TAB, this);
    m_tab.InsertItem(0, LoadText(IDS_UG_USERS_TAB));
    m_tab.InsertItem(1, LoadText(IDS_UG_GROUPS_TAB));
    // Gives the column records defined contents before the load, which InsertColumn further down
    // depends on if nothing is read.
    std::memset(UserColumns, 0, sizeof UserColumns);
    std::memset(UserGroupColumns, 0, sizeof UserGroupColumns);
    // The counts 2 and 1 have to agree with the columns inserted below and with the widths that
    // OnDestroy saves.
    admin::LoadListColumns<CRSUserList>(UserColumns, 2, IDS_UG_NO_USER_LIST);
    admin::LoadListColumns<CRSUserGroupList>(UserGroupColumns, 1, IDS_UG_NO_GROUP_LIST);
    admin::MakeIconList(m_userImages, IDI_UG_USER);
    admin::MakeIconList(m_userSelectedImages, IDI_UG_USER);
    admin::MakeIconList(m_groupImages, IDI_UG_GROUP);
    admin::MakeIconList(m_groupSelectedImages, IDI_UG_GROUP);
    // The background colours match a normal and a highlighted row, so the icons blend in with
    // either.
    m_userImages.SetBkColor(GetSysColor(COLOR_WINDOW));
    m_groupImages.SetBkColor(GetSysColor(COLOR_WINDOW));
    m_userSelectedImages.SetBkColor(GetSysColor(COLOR_HIGHLIGHT));
    m_groupSelectedImages.SetBkColor(GetSysColor(COLOR_HIGHLIGHT));
    admin::MakeDialogFont(m_font, FW_NORMAL);
    // Both lists are attached here, before the image lists, styles and columns that need their
    // windows.
    m_listUsers.SubclassDlgItem(IDC_UGM_USERS, this);
    m_listGroups.SubclassDlgItem(IDC_UGM_GROUPS, this);
    m_listUsers.SetImageList(&m_userImages, LVSIL_SMALL);
    m_listGroups.SetImageList(&m_groupImages, LVSIL_SMALL);
    for (CQuickList* list : {&m_listUsers, &m_listGroups}) {
        list->SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES | LVS_EX_SUBITEMIMAGES);
        list->EnableToolTips(TRUE);
        // Both lists share m_font and do not own it, so it has to outlive them.
        list->SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(static_cast<HFONT>(m_font)), TRUE);
        list->SetBkColor(GetSysColor(COLOR_WINDOW));
    }
    for (int i = 0; i < 2; ++i) m_listUsers.InsertColumn(i, UserColumns[i].Title, LVCFMT_LEFT, UserColumns[i].Width);
    m_listGroups.InsertColumn(0, UserGroupColumns[0].Title, LVCFMT_LEFT, UserGroupColumns[0].Width);
    SendMessage(WM_UPDATEUSERBUTTONS);
    SendMessage(WM_UPDATEGROUPBUTTONS);
    // Set together with the visible page, because OnTabChanged compares against it to see whether
    // the page really changes.
    CurrentTab = 1;
    ShowPage(1);
    // The groups are loaded before the users, since ReadUsers is given UserGroups.
    ReloadGroups();
    ReloadUsers();
    return TRUE;
}

// Page 1 is the users page; another number shows the groups. The controls of both pages lie in the
// same dialog and are switched by visibility.
void CDialogUserGroupManager::ShowPage(int nPage) {
    const bool users = nPage == 1;
    auto show = [&](UINT id, bool on) {
        if (CWnd* w = GetDlgItem(id)) w->ShowWindow(on ? SW_SHOW : SW_HIDE);
    };
    // The two frames stay hidden on both pages.
    show(IDC_UGM_USERS_FRAME, false);
    show(IDC_UGM_GROUPS_FRAME, false);
    for (UINT id : {IDC_UGM_USERS, IDC_UGM_ADD_USER, IDC_UGM_EDIT_USER, IDC_UGM_DELETE_USER, IDC_UGM_USER_PROPERTIES})
        show(id, users);
    for (UINT id :
         {IDC_UGM_GROUPS, IDC_UGM_ADD_GROUP, IDC_UGM_EDIT_GROUP, IDC_UGM_DELETE_GROUP, IDC_UGM_GROUP_PROPERTIES})
        show(id, !users);
    // The default button moves with the page, so Enter does not trigger the Add button of the
    // hidden one.
    SendMessage(DM_SETDEFID, users ? IDC_UGM_ADD_USER : IDC_UGM_ADD_GROUP);
}

// The list is emptied and shown empty before the database is opened, so a failed connection leaves
// no outdated groups on screen.
void CDialogUserGroupManager::ReloadGroups() {
    UserGroups.clear();
    RefreshUserGroupList();
    // Tested against the empty list, so the old index is dropped and the buttons are updated to
    // match before the new rows arrive.
    if (!SelectedGroupValid()) SelectedUserGroup = -1;
    SendMessage(WM_UPDATEGROUPBUTTONS);
    if (CDatabase* db = shell::SetupDb()) admin::ReadUserGroups(*db, UserGroups);
    RefreshUserGroupList();
}

// Works like ReloadGroups, but needs UserGroups to be up to date, because ReadUsers takes it as
// input. Call ReloadGroups first when the groups may have changed.
void CDialogUserGroupManager::ReloadUsers() {
    Users.clear();
    RefreshUserList();
    if (!SelectedUserValid()) SelectedUser = -1;
    SendMessage(WM_UPDATEUSERBUTTONS);
    if (CDatabase* db = shell::SetupDb()) admin::ReadUsers(*db, UserGroups, Users);
    RefreshUserList();
}

// Passes on the number of rows; the texts follow on demand. It must be called after Users grows or
// shrinks. The handle test allows calls before the list is attached.
void CDialogUserGroupManager::RefreshUserList() {
    if (m_listUsers.GetSafeHwnd()) m_listUsers.SetItemCount(static_cast<int>(Users.size()));
}

void CDialogUserGroupManager::RefreshUserGroupList() {
    if (m_listGroups.GetSafeHwnd()) m_listGroups.SetItemCount(static_cast<int>(UserGroups.size()));
}

void CDialogUserGroupManager::OnTabChanged(NMHDR*, LRESULT* pResult) {
    const int page = m_tab.GetCurSel() + 1;
    // Choosing the page that is already open reloads nothing and so keeps its selection. A real
    // change reads the groups again for either page, and the users as well when page 1 opens.
    if (page != CurrentTab) {
        ReloadGroups();
        if (page == 1) ReloadUsers();
        CurrentTab = page;
        ShowPage(page);
    }
    if (pResult) *pResult = 0;
}

// wParam is the control id of the asking list and decides whether the row is looked up in Users or
// in UserGroups.
LRESULT CDialogUserGroupManager::OnGetItemData(WPARAM wParam, LPARAM lParam) {
    auto* cell = reinterpret_cast<CQuickList::CListItemData*>(lParam);
    if (!cell) return 0;
    admin::SetCellColours(*cell);
    const int row = cell->GetItem();
    const int column = cell->GetSubItem();
    // A row beyond the end, as can be asked for just after a deletion, falls through and gets no
    // text.
    if (wParam == IDC_UGM_USERS && row >= 0 && row < static_cast<int>(Users.size())) {
        const tagUserInfo& u = Users[static_cast<size_t>(row)];
        if (column == 0) cell->m_text = u.UserName;
        else if (column == 1) cell->m_text = u.UserGroupName;
        if (column == 0) {
            cell->m_image.m_imageID = 0;
            // The cell is given the addresses of member image lists; the icon appears in the first
            // column.
            cell->m_image.m_imageList = &m_userImages;
            cell->m_image.m_selectedImageList = &m_userSelectedImages;
        }
    } else if (wParam == IDC_UGM_GROUPS && row >= 0 && row < static_cast<int>(UserGroups.size())) {
        if (column == 0) {
            cell->m_text = UserGroups[static_cast<size_t>(row)].Name;
            cell->m_image.m_imageID = 0;
            cell->m_image.m_imageList = &m_groupImages;
            cell->m_image.m_selectedImageList = &m_groupSelectedImages;
        }
    }
    cell->m_tooltip = cell->m_text;
    return 0;
}

// wParam names the list and lParam points to the row number. With four users, row 3 selects the
// last one, while row 4 or -1 clears the selection. The selection of the other list is left alone.
LRESULT CDialogUserGroupManager::OnListClick(WPARAM wParam, LPARAM lParam) {
    if (!lParam) return 0;
    const int row = *reinterpret_cast<const int*>(lParam);
    if (wParam == IDC_UGM_USERS) {
        SelectedUser = row >= 0 && row < static_cast<int>(Users.size()) ? row : -1;
        SendMessage(WM_UPDATEUSERBUTTONS);
    } else if (wParam == IDC_UGM_GROUPS) {
        SelectedUserGroup = row >= 0 && row < static_cast<int>(UserGroups.size()) ? row : -1;
        SendMessage(WM_UPDATEGROUPBUTTONS);
    }
    return 0;
}

LRESULT CDialogUserGroupManager::OnListActivate(WPARAM wParam, LPARAM lParam) {
    // Selects the row first, so the edit handler below works on the one that was double-clicked.
    OnListClick(wParam, lParam);
    // A double click outside the rows opens nothing. A row past the end has already cleared the
    // selection, and the edit handlers return on that.
    if (!lParam || *reinterpret_cast<const int*>(lParam) < 0) return 0;
    if (wParam == IDC_UGM_USERS) SendMessage(WM_EDITSELECTEDUSER);
    else if (wParam == IDC_UGM_GROUPS) SendMessage(WM_EDITSELECTEDGROUP);
    return 0;
}

// The selection is turned into an id, with -1 for none, and UserButtonsFor decides from there.
// Send this message after a change of SelectedUser or of the row behind it.
LRESULT CDialogUserGroupManager::OnUpdateUserButtons(WPARAM, LPARAM) {
    const admin::ManagerButtons b = admin::UserButtonsFor(
        SelectedUserValid() ? Users[static_cast<size_t>(SelectedUser)].UserID : -1, _UserInfo.UserID);
    if (CWnd* w = GetDlgItem(IDC_UGM_EDIT_USER)) w->EnableWindow(b.edit);
    if (CWnd* w = GetDlgItem(IDC_UGM_DELETE_USER)) w->EnableWindow(b.remove);
    if (CWnd* w = GetDlgItem(IDC_UGM_USER_PROPERTIES)) w->EnableWindow(b.properties);
    return 0;
}

// Compares the selected group with the group of the logged-in user, whose own group cannot be
// deleted.
LRESULT CDialogUserGroupManager::OnUpdateGroupButtons(WPARAM, LPARAM) {
    const admin::ManagerButtons b = admin::GroupButtonsFor(
        SelectedGroupValid() ? UserGroups[static_cast<size_t>(SelectedUserGroup)].UserGroupID : -1,
        _UserInfo.UserGroupID);
    if (CWnd* w = GetDlgItem(IDC_UGM_EDIT_GROUP)) w->EnableWindow(b.edit);
    if (CWnd* w = GetDlgItem(IDC_UGM_DELETE_GROUP)) w->EnableWindow(b.remove);
    if (CWnd* w = GetDlgItem(IDC_UGM_GROUP_PROPERTIES)) w->EnableWindow(b.properties);
    return 0;
}

LRESULT CDialogUserGroupManager::OnEditSelectedUser(WPARAM, LPARAM) {
    OnEditUser();
    return 0;
}

LRESULT CDialogUserGroupManager::OnEditSelectedGroup(WPARAM, LPARAM) {
    OnEditGroup();
    return 0;
}

HCURSOR CDialogUserGroupManager::OnQueryDragIcon() {
    return reinterpret_cast<HCURSOR>(::LoadIcon(nullptr, MAKEINTRESOURCE(IDI_UG_DIALOG)));
}

void CDialogUserGroupManager::OnCloseButton() { EndDialog(IDOK); }

void CDialogUserGroupManager::OnDestroy() {
    // The widths are read while the child windows still exist, and just when both lists were
    // attached.
    if (m_listUsers.GetSafeHwnd() && m_listGroups.GetSafeHwnd()) {
        for (int i = 0; i < 2; ++i) UserColumns[i].Width = m_listUsers.GetColumnWidth(i);
        UserGroupColumns[0].Width = m_listGroups.GetColumnWidth(0);
        admin::SaveListColumns<CRSUserList>(UserColumns, 2, IDS_UG_NO_USER_LIST);
        admin::SaveListColumns<CRSUserGroupList>(UserGroupColumns, 1, IDS_UG_NO_GROUP_LIST);
    }
    // The loaded rights and the device list end with the window, so a later opening starts without
    // them.
    admin::ClearUserGroup(CurrentGroup);
    DeviceList.clear();
    CDialog::OnDestroy();
}

// ---- users ----------------------------------------------------------------------------

bool CDialogUserGroupManager::UserEntryExists(const tagUserInfo& u, bool checkGroup) {
    CDatabase* db = shell::SetupDb();
    if (!db) return false;
    // The id and name are those of the list, so a user that has disappeared from the database
    // since is reported here and not in the middle of an edit.
    admin::StoreResult r = admin::FindUserRow(*db, u.UserID, u.UserName);
    if (r != admin::StoreResult::Stored) {
        admin::ShowStoreFailure(r, IDS_UG_NO_USERS);
        return false;
    }
    // Deleting passes false, so a user can still be deleted when its group can no longer be found.
    if (!checkGroup) return true;
    r = admin::FindGroupRow(*db, u.UserGroupID, u.UserGroupName);
    if (r != admin::StoreResult::Stored) {
        admin::ShowStoreFailure(r, IDS_UG_NO_GROUPS);
        return false;
    }
    return true;
}

// Nothing is left to do after DoModal: CDialogAddUser::Store appends the new user to Users and
// refreshes the list itself.
void CDialogUserGroupManager::OnAddUser() {
    auto dlg = std::make_unique<CDialogAddUser>();
    dlg->SetOwnerWnd(this);
    dlg->DoModal();
}

void CDialogUserGroupManager::OnEditUser() {
    if (!SelectedUserValid()) return;
    // The edit dialog gets a copy, since its Store overwrites this element of Users while the
    // dialog is open.
    const tagUserInfo u = Users[static_cast<size_t>(SelectedUser)];
    if (!UserEntryExists(u, true)) return;
    auto dlg = std::make_unique<CDialogEditUser>();
    dlg->SetUser(this, u);
    dlg->DoModal();
}

void CDialogUserGroupManager::OnUserProperties() {
    if (!SelectedUserValid()) return;
    if (!UserEntryExists(Users[static_cast<size_t>(SelectedUser)], true)) return;
    auto dlg = std::make_unique<CDialogUserProperty>();
    dlg->SetOwner(this);
    dlg->DoModal();
}

void CDialogUserGroupManager::OnDeleteUser() {
    if (!SelectedUserValid()) return;
    const tagUserInfo u = Users[static_cast<size_t>(SelectedUser)];
    // The rules of UserButtonsFor are checked again here, so the deletion does not depend on the
    // button state being current.
    if (u.UserID == kBuiltInAdministratorID) {
        admin::Warn(this, IDS_UG_ADMIN_USER);
        return;
    }
    if (u.UserID == _UserInfo.UserID) return;
    if (!UserEntryExists(u, false)) return;
    // The question comes after the existence check, so the user is not asked about a row that has
    // already gone.
    if (Ask(*this, IDS_UG_CONFIRM_DELETE_USER, u.UserName) != IDOK) return;
    CDatabase* db = shell::SetupDb();
    if (!db) return;
    const admin::StoreResult r = admin::DeleteUser(*db, u.UserID, u.UserName);
    if (r != admin::StoreResult::Stored) {
        admin::ShowStoreFailure(r, IDS_UG_NO_USERS);
        return;
    }
    // The list follows the database and not the other way round: a failed deletion has returned
    // above and leaves the row visible.
    Users.erase(Users.begin() + SelectedUser);
    RefreshUserList();
    if (!SelectedUserValid()) SelectedUser = -1;
    // Sent even when the index is still valid, because another user has moved into it. Of three
    // users with SelectedUser = 1, the former third is now selected, and if that is the logged-in
    // user, Delete must be turned off.
    SendMessage(WM_UPDATEUSERBUTTONS);
}

// ---- groups ---------------------------------------------------------------------------

void CDialogUserGroupManager::RebuildDeviceList() {
    // Emptied before the connection is opened, so without a database the list is empty and not
    // left from an earlier group.
    DeviceList.clear();
    CDatabase* db = shell::SetupDb();
    if (!db) return;
    std::vector<UINT> gaps;
    // The read collects the ids of messages in gaps, and they are shown once it has finished.
    admin::ReadDeviceList(*db, DeviceList, &gaps);
    for (UINT id : gaps) shell::ShowStringBox(id);
}

void CDialogUserGroupManager::ResetUserGroup() { admin::ResetUserGroup(CurrentGroup); }

// Fills CurrentGroup with the rights of one group. DeviceList has to be built beforehand, because
// the read is given it; PrepareGroup keeps that order.
BOOL CDialogUserGroupManager::LoadUserGroupRights(int nUserGroupID, const char* pszName) {
    CDatabase* db = shell::SetupDb();
    if (!db) return FALSE;
    const admin::StoreResult r = admin::ReadUserGroup(*db, nUserGroupID, pszName, DeviceList, CurrentGroup);
    admin::ShowStoreFailure(r, IDS_UG_NO_GROUPS);
    return r == admin::StoreResult::Stored;
}

// Writes CurrentGroup as a new group. The add dialog has put its entries there already, and FALSE
// makes the dialog restore the earlier contents.
BOOL CDialogUserGroupManager::SaveNewUserGroup() {
    CDatabase* db = shell::SetupDb();
    if (!db) return FALSE;
    const admin::StoreResult r = admin::InsertUserGroup(*db, CurrentGroup);
    admin::ShowStoreFailure(r, IDS_UG_NO_GROUPS);
    return r == admin::StoreResult::Stored;
}

// The counterpart for an existing group: CurrentGroup must still carry the id that
// LoadUserGroupRights was asked for.
BOOL CDialogUserGroupManager::SaveUserGroup() {
    CDatabase* db = shell::SetupDb();
    if (!db) return FALSE;
    const admin::StoreResult r = admin::UpdateUserGroup(*db, CurrentGroup);
    admin::ShowStoreFailure(r, IDS_UG_NO_GROUPS);
    return r == admin::StoreResult::Stored;
}

bool CDialogUserGroupManager::PrepareGroup(const tagUserGroupInfo& entry) {
    CDatabase* db = shell::SetupDb();
    if (!db) return false;
    // Checked before something is changed, so a missing group leaves CurrentGroup and DeviceList
    // as they were.
    const admin::StoreResult r = admin::FindGroupRow(*db, entry.UserGroupID, entry.Name);
    if (r != admin::StoreResult::Stored) {
        admin::ShowStoreFailure(r, IDS_UG_NO_GROUPS);
        return false;
    }
    RebuildDeviceList();
    // The rights of the group opened before are cleared, so they cannot mix with those loaded
    // next. The device list is already new at this point, as the load needs it.
    admin::ClearUserGroup(CurrentGroup);
    return LoadUserGroupRights(entry.UserGroupID, entry.Name) != FALSE;
}

// Both steps have to come before DoModal, because the dialog fills its tree from CurrentGroup and
// DeviceList while it opens. Otherwise the tree would start with the rights of the last group
// opened.
void CDialogUserGroupManager::OnAddGroup() {
    RebuildDeviceList();
    ResetUserGroup();
    auto dlg = std::make_unique<CDialogAddUserGroup>();
    dlg->SetOwnerWnd(this);
    dlg->DoModal();
}

void CDialogUserGroupManager::OnEditGroup() {
    if (!SelectedGroupValid()) return;
    // Copied, because the edit dialog changes the element of UserGroups while it is open.
    const tagUserGroupInfo entry = UserGroups[static_cast<size_t>(SelectedUserGroup)];
    // This repeats the rule of GroupButtonsFor, because a double click gets here without using the
    // Edit button.
    if (entry.UserGroupID == kAdministratorsGroupID) {
        admin::Warn(this, IDS_UG_ADMIN_GROUP_EDIT);
        return;
    }
    if (!PrepareGroup(entry)) return;
    auto dlg = std::make_unique<CDialogEditUserGroup>();
    dlg->SetOwnerWnd(this);
    dlg->DoModal();
}

// The Administrators group is allowed here, unlike in OnEditGroup, since its properties may be
// viewed.
void CDialogUserGroupManager::OnGroupProperties() {
    if (!SelectedGroupValid()) return;
    if (!PrepareGroup(UserGroups[static_cast<size_t>(SelectedUserGroup)])) return;
    auto dlg = std::make_unique<CDialogUserGroupProperty>();
    dlg->SetOwner(this);
    dlg->DoModal();
}

void CDialogUserGroupManager::OnDeleteGroup() {
    if (!SelectedGroupValid()) return;
    const tagUserGroupInfo entry = UserGroups[static_cast<size_t>(SelectedUserGroup)];
    if (entry.UserGroupID == kAdministratorsGroupID) {
        admin::Warn(this, IDS_UG_ADMIN_GROUP_DELETE);
        return;
    }
    // The own group is left alone without a message; GroupButtonsFor keeps Delete disabled for it.
    if (entry.UserGroupID == _UserInfo.UserGroupID) return;
    CDatabase* db = shell::SetupDb();
    if (!db) return;
    // The row is looked up directly and not through PrepareGroup: a deletion needs no device list
    // or rights, and CurrentGroup stays untouched.
    admin::StoreResult r = admin::FindGroupRow(*db, entry.UserGroupID, entry.Name);
    if (r != admin::StoreResult::Stored) {
        admin::ShowStoreFailure(r, IDS_UG_NO_GROUPS);
        return;
    }
    if (Ask(*this, IDS_UG_CONFIRM_DELETE_GROUP, entry.Name) != IDOK) return;
    // The group's access rows and its row go together, or not at all.
    r = admin::DeleteUserGroup(*db, entry.UserGroupID, entry.Name);
    if (r != admin::StoreResult::Stored) {
        admin::ShowStoreFailure(r, IDS_UG_NO_GROUPS);
        return;
    }
    // Reached after a confirmed deletion. The following group moves into the same index; after
    // deleting the last row the index no longer fits and becomes -1.
    UserGroups.erase(UserGroups.begin() + SelectedUserGroup);
    RefreshUserGroupList();
    if (!SelectedGroupValid()) SelectedUserGroup = -1;
    // Sent in both cases, since the group that moved up may allow other actions than the deleted
    // one, for instance if it is the Administrators group.
    SendMessage(WM_UPDATEGROUPBUTTONS);
}
