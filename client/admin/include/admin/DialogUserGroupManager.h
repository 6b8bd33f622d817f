// The users and user groups manager: two pages, each a virtual list with
// its Add, Edit, Delete and Properties buttons. It deletes users and groups
// itself (user 1, the logged-in user, group 1 and the logged-in user's group
// are protected) and hands adding, editing and viewing to the user and
// group dialogs, which write into its entries and call back into it. It
// holds the rights of the group being added, edited or viewed.
#pragma once

#include <admin/AdminResource.h>
#include <admin/RightsRecords.h>

#include <mfc/afxwin.h>
#include <uictrls/quicklist.h>

#include <vector>

namespace admin {

// The manager's buttons of a page for its selection.
struct ManagerButtons {
    bool edit, remove, properties;
};
// User page: the selected UserID (or -1 for none) and the logged-in user's.
ManagerButtons UserButtonsFor(int selectedUserID, int loggedInUserID);
// Group page: the selected UserGroupID (or -1 for none) and the logged-in user's group.
ManagerButtons GroupButtonsFor(int selectedGroupID, int loggedInGroupID);

}  // namespace admin

class CDialogUserGroupManager : public CDialog {
public:
    enum { IDD = IDD_USERGROUP_MANAGER };
    explicit CDialogUserGroupManager(CWnd* pParent = nullptr);
    ~CDialogUserGroupManager() override;

    // The page shown: 1 users, 2 groups.
    int CurrentTab = 1;
    int SelectedUser = -1;
    int SelectedUserGroup = -1;
    std::vector<tagUserInfo> Users;
    std::vector<tagUserGroupInfo> UserGroups;  // UserGroupID and Name only
    tagListColumnInfo UserColumns[2] = {};
    tagListColumnInfo UserGroupColumns[1] = {};

    // The rights of the group being added, edited or viewed.
    tagUserGroupInfo CurrentGroup{};
    std::vector<tagDeviceCameraInfo> DeviceList;

    // Sets the list's item count to the number of entries.
    void RefreshUserList();
    void RefreshUserGroupList();

    // Rights routines over CurrentGroup and DeviceList. Each shows the
    // message its failure names and returns false then.
    void ClearDeviceList() { DeviceList.clear(); }
    void RebuildDeviceList();
    void ResetUserGroup();
    BOOL LoadUserGroupRights(int nUserGroupID, const char* pszName);
    BOOL SaveNewUserGroup();
    BOOL SaveUserGroup();

    // Page commands (also reached by the buttons).
    void ShowPage(int nPage);
    void ReloadGroups();
    void ReloadUsers();
    void OnAddUser();
    void OnEditUser();
    void OnDeleteUser();
    void OnUserProperties();
    void OnAddGroup();
    void OnEditGroup();
    void OnDeleteGroup();
    void OnGroupProperties();

    CQuickList& UserList() { return m_listUsers; }
    CQuickList& GroupList() { return m_listGroups; }

protected:
    BOOL OnInitDialog() override;
    void OnDestroy();
    void OnTabChanged(NMHDR* pNMHDR, LRESULT* pResult);
    LRESULT OnUpdateUserButtons(WPARAM, LPARAM);
    LRESULT OnUpdateGroupButtons(WPARAM, LPARAM);
    LRESULT OnEditSelectedUser(WPARAM, LPARAM);
    LRESULT OnEditSelectedGroup(WPARAM, LPARAM);
    LRESULT OnGetItemData(WPARAM, LPARAM);
    LRESULT OnListClick(WPARAM, LPARAM);
    LRESULT OnListActivate(WPARAM, LPARAM);
    HCURSOR OnQueryDragIcon();
    void OnCloseButton();

private:
    bool UserEntryExists(const tagUserInfo& u, bool checkGroup);
    bool SelectedUserValid() const { return SelectedUser >= 0 && SelectedUser < static_cast<int>(Users.size()); }
    bool SelectedGroupValid() const {
        return SelectedUserGroup >= 0 && SelectedUserGroup < static_cast<int>(UserGroups.size());
    }
    bool PrepareGroup(const tagUserGroupInfo& entry);

    CTabCtrl m_tab;
    CQuickList m_listUsers, m_listGroups;
    CImageList m_userImages, m_userSelectedImages, m_groupImages, m_groupSelectedImages;
    CFont m_font;

    DECLARE_MESSAGE_MAP()
};
