// The group property dialog and the rights view.
#include <admin/DialogUserGroupProperty.h>
#include <admin/DialogViewRights.h>

#include "AdminUi.h"

#include <admin/DialogUserGroupManager.h>
#include <shell/UserCache.h>

#include <cstring>

namespace {

// LoadIcon gives an HICON and OnQueryDragIcon must return an HCURSOR, hence the cast. The handle
// is shared by Windows, so callers must not destroy it.
HCURSOR DialogIcon() { return reinterpret_cast<HCURSOR>(::LoadIcon(nullptr, MAKEINTRESOURCE(IDI_UG_DIALOG))); }

}  // namespace

// The member list is given no text up front: it asks for a cell with WM_QUICKLIST_GETLISTITEMDATA,
// and OnGetItemData answers from m_members.
BEGIN_MESSAGE_MAP(CDialogUserGroupProperty, CDialog)
ON_WM_DESTROY()
ON_WM_QUERYDRAGICON()
ON_NOTIFY(TCN_SELCHANGE, IDC_UGP_TAB, OnTabChanged)
ON_MESSAGE(WM_QUICKLIST_GETLISTITEMDATA, OnGetItemData)
END_MESSAGE_MAP()

CDialogUserGroupProperty::CDialogUserGroupProperty() : CDialog(IDD) {}

// Controls are subclassed before they are used, and the saved columns are loaded before
// InsertColumn needs their titles and widths. Without m_pManager the dialog still opens, with the
// tree and the general page unfilled.
BOOL CDialogUserGroupProperty::OnInitDialog() {
    CDialog::OnInitDialog();
    admin::SetDialogIcon(*this);
    std::memset(m_columns, 0, sizeof m_columns);
    LoadMemberListColumns();
    admin::MakeIconList(m_images, IDI_UG_USER);
    admin::MakeIconList(m_selectedImages, IDI_UG_USER);
    m_images.SetBkColor(GetSysColor(COLOR_WINDOW));
    m_selectedImages.SetBkColor(GetSysColor(COLOR_HIGHLIGHT));
    m_list.SubclassDlgItem(IDC_UGP_MEMBERS, this);
    m_list.SetImageList(&m_images, LVSIL_SMALL);
    m_list.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_SUBITEMIMAGES);
    for (int i = 0; i < 2; ++i) m_list.InsertColumn(i, m_columns[i].Title, LVCFMT_LEFT, m_columns[i].Width);
    m_list.EnableToolTips(TRUE);
    m_tree.SubclassDlgItem(IDC_UGP_TREE, this);
    admin::SetUpPermissionTree(m_tree, CTreeCtrlSiteViewableEntities::kModeReadOnly, m_states, m_font);
    // The list shares m_font with the tree, so this follows the call that was given it. WM_SETFONT
    // doesn't copy a font: m_font must outlive its use by the control.
    m_list.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(static_cast<HFONT>(m_font)), TRUE);
    m_list.SetBkColor(GetSysColor(COLOR_WINDOW));
    if (m_pManager) {
        const tagUserGroupInfo& g = m_pManager->CurrentGroup;
        m_tree.Fill(g, m_pManager->DeviceList, g.UserGroupID == kAdministratorsGroupID);
    }
    m_tab.SubclassDlgItem(IDC_UGP_TAB, this);
    m_tab.InsertItem(0, admin::LoadText(IDS_UG_GROUP_GENERAL_TAB));
    m_tab.InsertItem(1, admin::LoadText(IDS_UG_RIGHTS_TAB));
    m_nTab = 1;
    ShowTab(1);
    FillGeneralTab();
    return TRUE;
}

// Pages count from 1 while tab indexes count from 0. Other numbers are ignored: with no tab
// selected, GetCurSel gives -1, OnTabChanged passes 0 and the current page stays.
void CDialogUserGroupProperty::ShowTab(int nTab) {
    if (nTab != 1 && nTab != 2) return;
    m_nTab = nTab;
    auto show = [&](UINT id, bool on) {
        if (CWnd* w = GetDlgItem(id)) w->ShowWindow(on ? SW_SHOW : SW_HIDE);
    };
    for (UINT id : {IDC_UGP_ICON, IDC_UGP_NAME, IDC_UGP_LINE, IDC_UGP_DESCRIPTION_LABEL, IDC_UGP_DESCRIPTION,
                    IDC_UGP_MEMBERS_LABEL, IDC_UGP_MEMBERS})
        show(id, nTab == 1);
    show(IDC_UGP_TREE, nTab == 2);
    show(IDC_UGP_FRAME, false);
    show(IDC_UGP_BOX, false);
}

void CDialogUserGroupProperty::FillGeneralTab() {
    if (!m_pManager) return;
    SetDlgItemText(IDC_UGP_NAME, m_pManager->CurrentGroup.Name);
    SetDlgItemText(IDC_UGP_DESCRIPTION, m_pManager->CurrentGroup.Description);
    LoadMembers(m_pManager->CurrentGroup.UserGroupID);
}

// The old members go first, so without a database the list ends up empty instead of keeping
// another group's rows. The item count must follow m_members after a change, since OnGetItemData
// maps row numbers straight to its indexes.
void CDialogUserGroupProperty::LoadMembers(int nUserGroupID) {
    m_members.clear();
    if (CDatabase* db = shell::SetupDb()) admin::ReadMembers(*db, nUserGroupID, m_members);
    if (m_list.GetSafeHwnd()) m_list.SetItemCount(static_cast<int>(m_members.size()));
}

void CDialogUserGroupProperty::LoadMemberListColumns() {
    admin::LoadListColumns<CRSUserGroupMemberList>(m_columns, 2, IDS_UG_NO_MEMBER_LIST);
}

BOOL CDialogUserGroupProperty::SaveMemberListColumns() {
    return admin::SaveListColumns<CRSUserGroupMemberList>(m_columns, 2, IDS_UG_NO_MEMBER_LIST) ? TRUE : FALSE;
}

void CDialogUserGroupProperty::OnTabChanged(NMHDR*, LRESULT* pResult) {
    ShowTab(m_tab.GetCurSel() + 1);
    if (pResult) *pResult = 0;
}

LRESULT CDialogUserGroupProperty::OnGetItemData(WPARAM, LPARAM lParam) {
    auto* cell = reinterpret_cast<CQuickList::CListItemData*>(lParam);
    if (!cell) return 0;
    admin::SetCellColours(*cell);
    const int row = cell->GetItem();
    // A row number may be out of step with m_members. With 3 members, rows 0 to 2 are filled; row
    // 3 or -1 gets its colours and no text.
    if (row < 0 || row >= static_cast<int>(m_members.size())) return 0;
    const tagUserGroupMemberInfo& m = m_members[static_cast<size_t>(row)];
    if (cell->GetSubItem() == 0) {
        cell->m_text = m.UserName;
        cell->m_image.m_imageID = 0;
        cell->m_image.m_imageList = &m_images;
        cell->m_image.m_selectedImageList = &m_selectedImages;
    } else if (cell->GetSubItem() == 1) {
        cell->m_text = m.Description;
    }
    cell->m_tooltip = cell->m_text;
    return 0;
}

void CDialogUserGroupProperty::OnDestroy() {
    if (m_list.GetSafeHwnd()) {
        // Child windows still exist while their parent handles WM_DESTROY, so the widths the user
        // dragged can be read here and saved for LoadMemberListColumns.
        for (int i = 0; i < 2; ++i) m_columns[i].Width = m_list.GetColumnWidth(i);
        SaveMemberListColumns();
    }
    CDialog::OnDestroy();
}

HCURSOR CDialogUserGroupProperty::OnQueryDragIcon() { return DialogIcon(); }

// ---- the rights view ------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CDialogViewRights, CDialog)
ON_WM_QUERYDRAGICON()
END_MESSAGE_MAP()

CDialogViewRights::CDialogViewRights(CWnd* pParent) : CDialog(IDD, pParent) {}

// Unlike the property dialog, this view asks no manager: _UserGroupInfo and _DeviceCache must be
// set before the dialog opens, as the tree is filled from them once, here.
BOOL CDialogViewRights::OnInitDialog() {
    CDialog::OnInitDialog();
    admin::SetDialogIcon(*this);
    m_tree.SubclassDlgItem(IDC_UGP_TREE, this);
    admin::SetUpPermissionTree(m_tree, CTreeCtrlSiteViewableEntities::kModeReadOnly, m_states, m_font);
    m_tree.Fill(_UserGroupInfo, _DeviceCache, _UserGroupInfo.UserGroupID == kAdministratorsGroupID);
    return TRUE;
}

HCURSOR CDialogViewRights::OnQueryDragIcon() { return DialogIcon(); }
