// The read-only views of a group: the property dialog of the manager's
// current group (name, description and members on one tab, its rights on
// the other) and the rights view of the logged-in user's own group.
#pragma once

#include <admin/AdminResource.h>
#include <admin/TreeCtrlUserGroupPermissions.h>

#include <mfc/afxwin.h>
#include <uictrls/quicklist.h>

#include <vector>

class CDialogUserGroupManager;

class CDialogUserGroupProperty : public CDialog {
public:
    enum { IDD = IDD_USERGROUP_PROPERTY };
    CDialogUserGroupProperty();
    void SetOwner(CDialogUserGroupManager* pManager) { m_pManager = pManager; }

    void ShowTab(int nTab);
    void FillGeneralTab();
    void LoadMembers(int nUserGroupID);
    void LoadMemberListColumns();
    BOOL SaveMemberListColumns();

    int CurrentTab() const { return m_nTab; }
    const std::vector<tagUserGroupMemberInfo>& Members() const { return m_members; }
    tagListColumnInfo m_columns[2] = {};
    CTreeCtrlUserGroupPermissions& Tree() { return m_tree; }
    CQuickList& MemberList() { return m_list; }

protected:
    BOOL OnInitDialog() override;
    void OnDestroy();
    void OnTabChanged(NMHDR* pNMHDR, LRESULT* pResult);
    LRESULT OnGetItemData(WPARAM, LPARAM);
    HCURSOR OnQueryDragIcon();

private:
    CDialogUserGroupManager* m_pManager = nullptr;
    int m_nTab = 1;
    std::vector<tagUserGroupMemberInfo> m_members;
    CTabCtrl m_tab;
    CQuickList m_list;
    CTreeCtrlUserGroupPermissions m_tree;
    CImageList m_states, m_images, m_selectedImages;
    CFont m_font;

    DECLARE_MESSAGE_MAP()
};
