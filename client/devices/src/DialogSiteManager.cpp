// The site manager: the user's sites and the commands on them.
#include <devices/DialogSiteManager.h>

#include "DbUse.h"
#include "DevicesUi.h"

#include <devices/DialogSite.h>
#include <devices/SiteStore.h>

#include "AdminUi.h"
#include <admin/RightsRecords.h>
#include <mfc/msgbox.h>
#include <mfc/resource.h>
#include <shell/Talvora.h>
#include <shell/UserCache.h>
#include <shell/resource.h>

#include <cstring>

namespace devices {
// Row 0 is a valid selection, so the test is for not negative. With -1 just the first flag is
// true; with 0 or more all four are.
SiteButtons SiteButtonsFor(int selected) {
    const bool row = selected >= 0;
    return {true, row, row, row};
}
}  // namespace devices

namespace {

using namespace zyv::res;
using devices::LoadText;

constexpr UINT kListIcon = 176;

// The list is declared with LVS_OWNERDATA: it stores a row count and asks for the text of each
// cell through OnGetListItemData. m_sites therefore has to stay in step with the count set by
// UpdateSiteListCount.
const Source& Resources() {
    static const Source s{
        {
            {IDS_SM_WRONG_USER, "ID пользователя неверный."},
            {IDS_SM_LAST_SITE, "Нельзя удалить сайт."},
            {IDS_SM_CONFIRM_DELETE, "Вы уверены, что хотите удалить сайт под именем %s? "},
            {IDS_SM_NO_LAYOUT, "Перечень Custom Salvo нет в базе данных"},
        },
        {
            {IDD_SITE_MANAGER,
             "Диспетчер сайта",
             DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU,
             0,
             0,
             320,
             220,
             "MS Sans Serif",
             8,
             {Control("", IDC_SM_TAB, "SysTabControl32", WS_TABSTOP, 7, 7, 306, 182),
              Control("", IDC_SM_LIST, "SysListView32",
                      LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_OWNERDATA | WS_BORDER | WS_TABSTOP, 14, 24,
                      292, 158),
              DefPushButton("Добавить", IDC_SM_ADD, 7, 199, 50, 14),
              PushButton("Изменить", IDC_SM_EDIT, 61, 199, 50, 14),
              PushButton("Удалить", IDC_SM_DELETE, 115, 199, 50, 14),
              PushButton("Свойства", IDC_SM_PROPERTIES, 169, 199, 50, 14),
              LText("", IDC_SM_HIDDEN, 223, 201, 30, 10), PushButton("Закрыть", IDOK, 263, 199, 50, 14)}},
        },
        {},
        {},
        {},
        {}};
    return s;
}
// Registers the tables during static initialization, so the template is known before the
// constructor's dialog id is put to use.
struct Registrar {
    Registrar() { Register(&Resources()); }
} s_registrar;

}  // namespace

// The Edit button and a double click on the list end in the same OnEditSite: the click handler
// sends WM_SITE_EDIT, whose handler calls it.
BEGIN_MESSAGE_MAP(CDialogSiteManager, CDialog)
ON_BN_CLICKED(IDC_SM_ADD, OnAddSite)
ON_BN_CLICKED(IDC_SM_EDIT, OnEditSite)
ON_BN_CLICKED(IDC_SM_DELETE, OnDeleteSite)
ON_BN_CLICKED(IDC_SM_PROPERTIES, OnSiteProperties)
ON_MESSAGE(WM_SITE_UPDATEBUTTONS, OnUpdateButtons)
ON_MESSAGE(WM_SITE_EDIT, OnEditSiteMessage)
ON_MESSAGE(WM_QUICKLIST_GETLISTITEMDATA, OnGetListItemData)
ON_MESSAGE(WM_QUICKLIST_CLICK, OnListSelect)
ON_MESSAGE(WM_QUICKLIST_DBLCLK, OnListActivate)
ON_NOTIFY(TCN_SELCHANGE, IDC_SM_TAB, OnTabChange)
ON_WM_DESTROY()
END_MESSAGE_MAP()

CDialogSiteManager::CDialogSiteManager(CWnd* pParent) : CDialog(IDD_SITE_MANAGER, pParent) {}

BOOL CDialogSiteManager::OnInitDialog() {
    CDialog::OnInitDialog();
    admin::SetDialogIcon(*this);
    m_tab.SubclassDlgItem(IDC_SM_TAB, this);
    m_tab.InsertItem(0, LoadText(IDS_SM_SITE_TAB));
    // Cleared first so that the columns hold empty titles and zero widths if there is no database
    // to load them from.
    std::memset(m_columns, 0, sizeof m_columns);
    if (CDatabase* db = shell::SetupDb(); db && devices::LoadListLayout<CRSSiteList>(db, m_columns, 2) == 0)
        shell::ShowStringBox(IDS_SM_NO_LAYOUT);
    admin::MakeIconList(m_imagesNormal, kListIcon);
    admin::MakeIconList(m_imagesSelected, kListIcon);
    m_list.SubclassDlgItem(IDC_SM_LIST, this);
    m_list.SetImageList(&m_imagesNormal, LVSIL_SMALL);
    m_list.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES | LVS_EX_SUBITEMIMAGES);
    // The columns take title and width from the layout, so it has to be loaded before this loop.
    // OnDestroy reads the widths back in the same order.
    for (int i = 0; i < 2; ++i) m_list.InsertColumn(i, m_columns[i].Title, LVCFMT_LEFT, m_columns[i].Width);
    m_list.EnableToolTips(TRUE);
    admin::MakeDialogFont(m_font, FW_NORMAL);
    m_list.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(static_cast<HFONT>(m_font)), TRUE);
    m_list.SetBkColor(GetSysColor(COLOR_WINDOW));
    // The tab number counts from 1 and must be set before the user can act, because OnEditSite
    // does nothing on a tab other than 1.
    m_nTab = 1;
    ReloadSiteList();
    // Called directly, so the buttons match the selection even when ReloadSiteList had none to
    // drop and sent no message.
    OnUpdateButtons(0, 0);
    return TRUE;
}

void CDialogSiteManager::UpdateSiteListCount() {
    // The handle test allows a call while the list has no window.
    if (m_list.GetSafeHwnd()) m_list.SetItemCount(static_cast<int>(m_sites.size()));
}

// Empties the list before it reads again, so the control does not ask for rows that are gone, and
// a missing database leaves an empty list.
void CDialogSiteManager::ReloadSiteList() {
    m_sites.clear();
    UpdateSiteListCount();
    // The vector is empty at this point, so any selected row is dropped: row 2 against a size of 0
    // becomes -1. A selection that is already -1 skips this, and the buttons are not touched.
    if (m_nSelected >= static_cast<int>(m_sites.size())) {
        m_nSelected = -1;
        SendMessage(WM_SITE_UPDATEBUTTONS);
    }
    CDatabase* db = shell::SetupDb();
    if (!db) return;
    devices::LoadUserSites(*db, _UserInfo.UserID, m_sites);
    UpdateSiteListCount();
}

LRESULT CDialogSiteManager::OnUpdateButtons(WPARAM, LPARAM) {
    const devices::SiteButtons b = devices::SiteButtonsFor(m_nSelected);
    const std::pair<UINT, bool> buttons[] = {
        {IDC_SM_ADD, b.add}, {IDC_SM_EDIT, b.edit}, {IDC_SM_DELETE, b.remove}, {IDC_SM_PROPERTIES, b.properties}};
    for (const auto& [id, on] : buttons)
        if (CWnd* w = GetDlgItem(id)) w->EnableWindow(on);
    return 0;
}

// Fills one cell on request, from m_sites. Colours are set before the row check, so a cell out of
// range still gets them.
LRESULT CDialogSiteManager::OnGetListItemData(WPARAM wParam, LPARAM lParam) {
    auto* cell = reinterpret_cast<CQuickList::CListItemData*>(lParam);
    if (!cell || wParam != IDC_SM_LIST) return 0;
    devices::SetCellColours(*cell);
    const int row = cell->GetItem();
    // The control can ask for a row that the vector no longer has, so the index is checked before
    // use.
    if (row < 0 || row >= static_cast<int>(m_sites.size())) return 0;
    const tagSiteInfo& s = m_sites[static_cast<size_t>(row)];
    auto field = [](const char* f, size_t n) { return CString(std::string(f, strnlen(f, n)).c_str()); };
    switch (cell->GetSubItem()) {
    case 0:
        cell->m_text = field(s.Name, sizeof s.Name);
        cell->m_image.m_imageID = 0;
        // The cell gets pointers to the dialog's own image lists, which therefore have to live as
        // long as the list control.
        cell->m_image.m_imageList = &m_imagesNormal;
        cell->m_image.m_selectedImageList = &m_imagesSelected;
        break;
    case 1: cell->m_text = field(s.Description, sizeof s.Description); break;
    default: cell->m_text = ""; break;
    }
    return 0;
}

LRESULT CDialogSiteManager::OnListSelect(WPARAM wParam, LPARAM lParam) {
    if (wParam != IDC_SM_LIST || !lParam) return 0;
    // lParam points to the row number. A click outside the rows, or a row past the end, becomes -1
    // and turns off the commands that need a site.
    const int row = *reinterpret_cast<const int*>(lParam);
    m_nSelected = row >= 0 && row < static_cast<int>(m_sites.size()) ? row : -1;
    SendMessage(WM_SITE_UPDATEBUTTONS);
    return 0;
}

LRESULT CDialogSiteManager::OnListActivate(WPARAM wParam, LPARAM lParam) {
    if (wParam != IDC_SM_LIST || !lParam) return 0;
    const int row = *reinterpret_cast<const int*>(lParam);
    m_nSelected = row >= 0 && row < static_cast<int>(m_sites.size()) ? row : -1;
    // Goes out even when the row is -1; SelectedSitePasses then refuses it.
    SendMessage(WM_SITE_EDIT);
    return 0;
}

LRESULT CDialogSiteManager::OnEditSiteMessage(WPARAM, LPARAM) {
    OnEditSite();
    return 0;
}

void CDialogSiteManager::OnTabChange(NMHDR*, LRESULT* pResult) {
    // The number has to be set before the reload test below; returning to the first tab reads the
    // sites again and drops the selection.
    m_nTab = m_tab.GetCurSel() + 1;
    OnUpdateButtons(0, 0);
    if (m_nTab == 1) ReloadSiteList();
    if (pResult) *pResult = 0;
}

void CDialogSiteManager::Warn(UINT nText) {
    ::MessageBox(m_hWnd, LoadText(nText), LoadText(IDS_APP_TITLE), MB_OK | MB_ICONEXCLAMATION);
}

// Refreshes the user's settings before a command acts on them. If that fails, the main window is
// told to close and the command must stop. The device test itself is left to the callers, which
// look at the caches after this returns true.
bool CDialogSiteManager::ReloadAndCheckDevices() {
    CTalvoraApp* app = TalvoraApp();
    if (!app || !app->ReloadUserSettings(TRUE, FALSE, FALSE)) {
        if (CWnd* main = AfxGetMainWnd()) main->PostMessage(WM_CLOSE);
        return false;
    }
    return true;
}

// The common gate for editing and properties. On true, site holds a copy of the selected row, so
// later changes to m_sites do not affect it. On false it may already have been written and should
// not be used.
bool CDialogSiteManager::SelectedSitePasses(tagSiteInfo& site, bool checkOwner) {
    if (m_nSelected < 0 || m_nSelected >= static_cast<int>(m_sites.size())) return false;
    site = m_sites[static_cast<size_t>(m_nSelected)];
    if (!ReloadAndCheckDevices()) return false;
    if (checkOwner && site.UserID != _UserInfo.UserID) {
        Warn(IDS_SM_WRONG_USER);
        return false;
    }
    CDatabase* db = shell::SetupDb();
    if (!db) return false;
    // The list may be older than the database, so the row is looked up again before a dialog opens
    // on it.
    if (devices::FindSite(*db, site) != devices::StoreResult::Stored) {
        shell::ShowStringBox(IDS_SITE_NO_SITES);
        return false;
    }
    // The same split as in BuildSiteTree: administrators work from the device cache, others from
    // their access records. An empty source would give a tree without devices.
    const bool none =
        _UserInfo.UserGroupID == kAdministratorsGroupID ? _DeviceCache.empty() : _CameraAccess.empty();
    if (none) {
        Warn(IDS_NO_DEVICE);
        return false;
    }
    return true;
}

void CDialogSiteManager::OnAddSite() {
    if (!ReloadAndCheckDevices()) return;
    // Tested after the reload, so that it sees the refreshed caches.
    const bool none =
        _UserInfo.UserGroupID == kAdministratorsGroupID ? _DeviceCache.empty() : _CameraAccess.empty();
    if (none) {
        Warn(IDS_NO_DEVICE);
        return;
    }
    CDialogAddSite* dlg = new CDialogAddSite;
    // The dialog adds the new site to this manager's list through the pointer given here.
    dlg->SetOwnerWnd(this);
    dlg->DoModal();
    delete dlg;
}

void CDialogSiteManager::OnEditSite() {
    if (m_nTab != 1) return;
    tagSiteInfo site;
    if (!SelectedSitePasses(site, true)) return;
    CDialogEditSite* dlg = new CDialogEditSite;
    dlg->SetSite(this, site);
    dlg->DoModal();
    delete dlg;
}

void CDialogSiteManager::OnSiteProperties() {
    tagSiteInfo site;
    if (!SelectedSitePasses(site, true)) return;
    CDialogSiteProperty* dlg = new CDialogSiteProperty;
    // Loads the site from the database, so it must come before DoModal.
    dlg->SetSite(this, site);
    dlg->DoModal();
    delete dlg;
}

void CDialogSiteManager::OnDeleteSite() {
    CDatabase* db = shell::SetupDb();
    if (!db) return;
    // The count is taken from the database and not from the list. At 1 or less the deletion is
    // refused, so a user keeps at least one site.
    if (devices::CountUserSites(*db, _UserInfo.UserID) <= 1) {
        Warn(IDS_SM_LAST_SITE);
        return;
    }
    if (m_nSelected < 0 || m_nSelected >= static_cast<int>(m_sites.size())) return;
    // A copy, because the element in m_sites is erased further down.
    const tagSiteInfo site = m_sites[static_cast<size_t>(m_nSelected)];
    if (devices::FindSite(*db, site) != devices::StoreResult::Stored) {
        shell::ShowStringBox(IDS_SITE_NO_SITES);
        return;
    }
    CString question;
    question.Format(LoadText(IDS_SM_CONFIRM_DELETE), std::string(site.Name, strnlen(site.Name, sizeof site.Name)).c_str());
    if (::MessageBox(m_hWnd, question, LoadText(IDS_APP_TITLE), MB_OKCANCEL | MB_ICONQUESTION) != IDOK) return;
    if (devices::DeleteSite(*db, site) != devices::StoreResult::Stored) {
        shell::ShowStringBox(IDS_SITE_NO_SITES);
        return;
    }
    // Done only after the database has deleted the row. The index checked above still holds, since
    // the question box is modal to this dialog.
    m_sites.erase(m_sites.begin() + m_nSelected);
    UpdateSiteListCount();
    // Deleting the last of three rows leaves index 2 against a size of 2, so the selection is
    // dropped. Deleting row 0 keeps index 0, which now names the site that followed.
    if (m_nSelected >= static_cast<int>(m_sites.size())) {
        m_nSelected = -1;
        SendMessage(WM_SITE_UPDATEBUTTONS);
    }
}

void CDialogSiteManager::OnDestroy() {
    if (m_list.GetSafeHwnd()) {
        // WM_DESTROY reaches the dialog before its child windows are destroyed, so the list can
        // still report the widths the user set.
        for (int i = 0; i < 2; ++i) m_columns[i].Width = m_list.GetColumnWidth(i);
        CDatabase* db = shell::SetupDb();
        if (db && !devices::SaveListLayout<CRSSiteList>(db, m_columns, 2)) shell::ShowStringBox(IDS_SM_NO_LAYOUT);
    }
    CDialog::OnDestroy();
}
