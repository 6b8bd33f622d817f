// The site manager: the logged-in user's sites in a list, with the commands
// that add, edit, delete and show them. Run modally by the main frame.
#pragma once

#include <devices/DialogDeviceManager.h>
#include <devices/SiteRecords.h>

#include <mfc/afxcmn.h>
#include <mfc/afxwin.h>
#include <uictrls/quicklist.h>

#include <vector>

// Sent to itself: enable the buttons / edit the selected site.
#define WM_SITE_UPDATEBUTTONS 1158
#define WM_SITE_EDIT 1336

enum : UINT {
    IDD_SITE_MANAGER = 156,
    IDC_SM_TAB = 1638,
    IDC_SM_LIST = 1094,
    IDC_SM_ADD = 1075,
    IDC_SM_EDIT = 1076,
    IDC_SM_DELETE = 1077,
    IDC_SM_PROPERTIES = 1078,
    IDC_SM_HIDDEN = 1095,
    IDS_SM_WRONG_USER = 150,     // "ID пользователя неверный."
    IDS_SM_LAST_SITE = 211,      // "Нельзя удалить сайт."
    IDS_SM_CONFIRM_DELETE = 222, // "Вы уверены, что хотите удалить сайт под именем %s? "
    IDS_SM_NO_LAYOUT = 342,      // "Перечень Custom Salvo нет в базе данных"
    IDS_SM_SITE_TAB = 486,       // "Сайт"
};

namespace devices {
// The buttons of the site list: Add always; Edit, Delete and Properties with
// a row selected.
struct SiteButtons {
    bool add, edit, remove, properties;
};
SiteButtons SiteButtonsFor(int selected);
}  // namespace devices

class CDialogSiteManager : public CDialog {
public:
    explicit CDialogSiteManager(CWnd* pParent = nullptr);

    // The sites as the list shows them (row n is element n), the selected row.
    std::vector<tagSiteInfo>& Sites() { return m_sites; }
    int SelectedSite() const { return m_nSelected; }
    // Sets the list's item count to the number of sites.
    void UpdateSiteListCount();
    const devices::tagDeviceColumn* Columns() const { return m_columns; }

protected:
    BOOL OnInitDialog() override;
    afx_msg void OnAddSite();
    afx_msg void OnEditSite();
    afx_msg void OnDeleteSite();
    afx_msg void OnSiteProperties();
    afx_msg LRESULT OnUpdateButtons(WPARAM, LPARAM);
    afx_msg LRESULT OnEditSiteMessage(WPARAM, LPARAM);
    afx_msg LRESULT OnGetListItemData(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnListSelect(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnListActivate(WPARAM wParam, LPARAM lParam);
    afx_msg void OnTabChange(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    void ReloadSiteList();
    // Reloads the user's settings (WM_CLOSE to the main window when that
    // fails) and checks that the user sees a device (message 149).
    bool ReloadAndCheckDevices();
    // The selected record when it is the user's and its row still exists.
    bool SelectedSitePasses(tagSiteInfo& site, bool checkOwner);
    void Warn(UINT nText);

    CQuickList m_list;
    CTabCtrl m_tab;
    CImageList m_imagesNormal, m_imagesSelected;
    CFont m_font;
    std::vector<tagSiteInfo> m_sites;
    int m_nSelected = -1;
    int m_nTab = 1;
    devices::tagDeviceColumn m_columns[2]{};
};
