// Adding and editing a user group: its name, description and rights in an
// editable permission tree over the manager's current group data. OK checks
// the name, reads the tree back and has the manager store the group; a
// failed store keeps the dialog open with what was typed.
#pragma once

#include <admin/AdminResource.h>
#include <admin/TreeCtrlUserGroupPermissions.h>

#include <mfc/afxwin.h>

class CDialogUserGroupManager;

class CDialogUserGroupBase : public CDialog {
public:
    enum { IDD = IDD_USERGROUP_EDIT };
    void SetOwnerWnd(CDialogUserGroupManager* pManager) { m_pManager = pManager; }
    CTreeCtrlUserGroupPermissions& Tree() { return m_tree; }

    CString m_strName;
    CString m_strDescription;

protected:
    CDialogUserGroupBase();
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;
    HCURSOR OnQueryDragIcon();
    // The group id whose own name does not count as taken (-1 when adding).
    virtual int OwnGroupID() const = 0;
    // Stores the current group and brings the manager's entries up to date.
    virtual BOOL Store() = 0;
    virtual UINT TitleID() const = 0;

    CDialogUserGroupManager* m_pManager = nullptr;
    CTreeCtrlUserGroupPermissions m_tree;
    CImageList m_states;
    CFont m_font, m_boldFont;

    DECLARE_MESSAGE_MAP()
};

class CDialogAddUserGroup : public CDialogUserGroupBase {
public:
    CDialogAddUserGroup() = default;
    // Appends the stored group to the manager's entries.
    void AddToOwnerList();

protected:
    int OwnGroupID() const override { return -1; }
    BOOL Store() override;
    UINT TitleID() const override { return IDS_UG_ADD_GROUP; }
};

class CDialogEditUserGroup : public CDialogUserGroupBase {
public:
    CDialogEditUserGroup() = default;
    // Copies the stored group over the manager's selected entry.
    void UpdateOwnerList();

protected:
    BOOL OnInitDialog() override;
    int OwnGroupID() const override { return m_nGroupID; }
    BOOL Store() override;
    UINT TitleID() const override { return IDS_UG_EDIT_GROUP; }

    int m_nGroupID = -1;
};
