// The add and edit site dialogs (one template, 157) and the read-only site
// properties dialog (158), with the check-box tree of the cameras and custom
// salvos the logged-in user may put into a site.
#pragma once

#include <devices/SiteRecords.h>
#include <devices/SiteStore.h>
#include <devices/TreeCtrlSiteViewableEntities.h>

#include <admin/RightsRecords.h>
#include <mfc/afxcmn.h>
#include <mfc/afxwin.h>
#include <shell/UserCache.h>

#include <string>
#include <vector>

class CDialogSiteManager;

// Dialog, control and string ids of the site dialogs.
enum : UINT {
    IDD_SITE = 157,
    IDD_SITE_PROPERTY = 158,
    IDC_SITE_NAME_LABEL = 1078,
    IDC_SITE_NAME = 1079,
    IDC_SITE_DESC_LABEL = 1095,
    IDC_SITE_DESC = 1096,
    IDC_SITE_TREE_FRAME = 1097,
    IDC_SITE_HIDDEN_FRAME = 1098,
    IDC_SITE_TREE = 1110,
    IDC_SP_TAB = 1102,
    IDC_SP_ICON = 1101,
    IDC_SP_LINE = 1099,
    IDC_SP_DESC_TITLE = 1031,
    IDC_SP_FRAME = 1100,
    IDS_SITE_ENTER_NAME = 181,   // "Введите имя сайта."
    IDS_SITE_NAME_USED = 182,    // "Данное имя сайта уже используется.\nВыберите другое имя."
    IDS_SITE_NO_SALVO = 313,     // "Custom Salvo нет в базе данных"
    IDS_SITE_NO_SITES = 315,     // "База данных не содержит сайтов."
    IDS_SITE_ADD_CAPTION = 369,  // "Добавить сайт"
    IDS_SITE_EDIT_CAPTION = 370, // "Изменить сайт"
    IDS_SITE_DEVICES = 485,      // "Устройства"
    IDS_SITE_SALVOS = 456,       // "Custom Salvo"
    IDS_SP_GENERAL = 1041,       // "Общие характеристики"
    IDS_SP_ENTITIES = 1042,      // "Просматриваемые объекты"
};

namespace devices {

// Images of the entities tree's normal image list.
enum : int {
    kSiteImageFolder = 1,
    kSiteImageCamera = 7,
    kSiteImageSalvo = 9,
};
// The image of a device of the model's kind: 2 kind 1, 3 kind 3, 5 kind 2,
// 4 kinds 0 and 4 (and any other).
int SiteDeviceImage(int modelID);

// One item of the entities tree before it is put into the control.
struct tagSiteTreeNode {
    std::string text;
    int image;
    std::vector<tagSiteTreeNode> children;
};

// What the tree offers: for user group 1 every cached device with all its
// cameras; for any other group the devices of the camera access list that the
// cache holds, each with its allowed cameras that have a name (a device whose
// cameras are all left out stays, without children); then the user's custom
// salvos. A folder is left out when it would have no entry to list.
std::vector<tagSiteTreeNode> BuildSiteTree(int userGroupID, const std::vector<tagDeviceCameraInfo>& cache,
                                           const std::vector<tagDeviceAccessInfo>& access,
                                           const std::vector<tagScreenLayoutNode>& layouts);

}  // namespace devices

// What the three site dialogs share: the tree, its images and fonts, the
// filling from the caches and the marking of a loaded site.
class CDialogSiteBase : public CDialog {
public:
    CDialogSiteBase(UINT nIDTemplate, CWnd* pParent) : CDialog(nIDTemplate, pParent) {}

    CTreeCtrlSiteViewableEntities& Tree() { return m_tree; }
    const devices::tagSiteEntries& LoadedEntries() const { return m_loadedEntries; }

protected:
    // Mode, images, font and items of the tree.
    void SetUpTree(int nMode);
    // Marks the loaded entries that the tree still offers.
    void CheckSiteEntries();
    // Loads the site the manager handed over; false (message 315) when its
    // row is gone.
    bool LoadSiteFor(const tagSiteInfo& site);
    // A warning box of the dialog (application title, exclamation icon).
    void Warn(UINT nText);
    afx_msg HCURSOR OnQueryDragIcon();
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

    CTreeCtrlSiteViewableEntities m_tree;
    CImageList m_states, m_images;
    CFont m_font, m_boldFont;
    tagSiteInfo m_loaded{};
    devices::tagSiteEntries m_loadedEntries;
};

// The add and edit site dialog: the name, the description and the tree.
class CDialogAddSite : public CDialogSiteBase {
public:
    explicit CDialogAddSite(CWnd* pParent = nullptr) : CDialogSiteBase(IDD_SITE, pParent) {}
    // The site manager the new site is appended to.
    void SetOwnerWnd(CDialogSiteManager* pOwner) { m_pOwner = pOwner; }

    // The checked cameras (resolved through the device cache) and salvos
    // (through the user's ScreenLayout rows; message 313 for one that is gone).
    devices::tagSiteEntries CollectCheckedEntries();

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    // The edit dialog's SiteID, or -1 when adding.
    virtual int EditedSiteID() const { return -1; }
    // Stores the site with its entries and updates the manager's list; the
    // dialog closes afterwards whatever it returns.
    virtual void Save(tagSiteInfo& site, devices::tagSiteEntries& entries);

    CDialogSiteManager* m_pOwner = nullptr;
};

class CDialogEditSite : public CDialogAddSite {
public:
    explicit CDialogEditSite(CWnd* pParent = nullptr) : CDialogAddSite(pParent) {}
    // The manager and the site to change; loads the site with its entries.
    void SetSite(CDialogSiteManager* pManager, const tagSiteInfo& site);

protected:
    BOOL OnInitDialog() override;
    int EditedSiteID() const override { return m_loaded.SiteID; }
    void Save(tagSiteInfo& site, devices::tagSiteEntries& entries) override;
};

// The site's name and description on one tab, its cameras and salvos in the
// read-only tree on the other. Nothing is written.
class CDialogSiteProperty : public CDialogSiteBase {
public:
    explicit CDialogSiteProperty(CWnd* pParent = nullptr) : CDialogSiteBase(IDD_SITE_PROPERTY, pParent) {}
    void SetSite(CDialogSiteManager* pManager, const tagSiteInfo& site);
    // Page 1: the name and description; page 2: the tree.
    void ShowPage(int nPage);

protected:
    BOOL OnInitDialog() override;
    afx_msg void OnTabChange(NMHDR* pNMHDR, LRESULT* pResult);
    DECLARE_MESSAGE_MAP()

    CDialogSiteManager* m_pManager = nullptr;
    CTabCtrl m_tab;
};
