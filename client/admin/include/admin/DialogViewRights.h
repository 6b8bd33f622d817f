// The read-only view of the logged-in user's group rights, from the cached
// rights the main frame refreshed just before. Run modally by the main frame.
#pragma once

#include <admin/AdminResource.h>
#include <admin/TreeCtrlUserGroupPermissions.h>

#include <mfc/afxwin.h>

class CDialogViewRights : public CDialog {
public:
    enum { IDD = IDD_VIEW_RIGHTS };
    explicit CDialogViewRights(CWnd* pParent = nullptr);
    // The window the dialog is modal to.
    void SetOwnerWnd(CWnd* pOwner) { m_pParentWnd = pOwner; }
    CTreeCtrlUserGroupPermissions& Tree() { return m_tree; }

protected:
    BOOL OnInitDialog() override;
    HCURSOR OnQueryDragIcon();

private:
    CTreeCtrlUserGroupPermissions m_tree;
    CImageList m_states;
    CFont m_font;

    DECLARE_MESSAGE_MAP()
};
