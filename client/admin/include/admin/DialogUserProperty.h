// The read-only view of the manager's selected user.
#pragma once

#include <admin/AdminResource.h>

#include <mfc/afxcmn.h>
#include <mfc/afxwin.h>

// A tabbed dialog over a user held elsewhere: SetOwner hands it the manager, of which it keeps
// just a pointer.
class CDialogUserGroupManager;

class CDialogUserProperty : public CDialog {
public:
    enum { IDD = IDD_USER_PROPERTY };
    CDialogUserProperty();
    void SetOwner(CDialogUserGroupManager* pManager) { m_pManager = pManager; }
    void ShowPage(int nPage);
    void ShowUser();

protected:
    BOOL OnInitDialog() override;
    void OnTabChanged(NMHDR* pNMHDR, LRESULT* pResult);
    HCURSOR OnQueryDragIcon();

private:
    // Null until SetOwner is called; not owned, so the manager must outlive its use here.
    CDialogUserGroupManager* m_pManager = nullptr;
    int m_nPage = 1;
    CTabCtrl m_tab;

    DECLARE_MESSAGE_MAP()
};
