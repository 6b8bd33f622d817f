// The map manager.
#include <maps/DialogMapGroupManager.h>

#include <maps/DialogMapComponents.h>
#include <maps/DialogMapGroup.h>
#include <maps/DialogMapImageSettings.h>
#include <maps/MapsResource.h>
#include <maps/WndMapManager.h>

#include "AdminUi.h"
#include "DbUse.h"

#include <mfc/msgbox.h>
#include <shell/Talvora.h>
#include <shell/UserCache.h>

#include <cstring>

namespace {
using admin::LoadText;
}  // namespace

// Shows the user's map groups in a list and keeps the groups, layers, images and components in
// memory for the dialogs it opens. The load methods empty their list, ask shell::SetupDb for a
// connection and let mapstore fill it, so a failed connection leaves the list empty. Select ties
// the clicked row to SelectedName, which the edit, delete, properties, image and component actions
// work from. Child dialogs read and change these lists directly, so the handlers reload or redraw
// around them. The device and link lists have a further rule: the active grid is told to forget
// its components before entries are added or removed.
BEGIN_MESSAGE_MAP(CDialogMapGroupManager, CDialog)
ON_BN_CLICKED(IDC_MGM_ADD, OnAdd)
ON_BN_CLICKED(IDC_MGM_EDIT, OnEdit)
ON_BN_CLICKED(IDC_MGM_DELETE, OnDelete)
ON_BN_CLICKED(IDC_MGM_PROPERTIES, OnProperties)
ON_BN_CLICKED(IDC_MGM_IMAGES, OnImageSettings)
ON_BN_CLICKED(IDC_MGM_COMPONENTS, OnComponentSettings)
ON_MESSAGE(WM_QUICKLIST_GETLISTITEMDATA, OnGetItemData)
ON_MESSAGE(WM_QUICKLIST_CLICK, OnListClick)
ON_MESSAGE(WM_QUICKLIST_DBLCLK, OnListActivate)
END_MESSAGE_MAP()

CDialogMapGroupManager::CDialogMapGroupManager(CWnd* pParent) : CDialog(IDD, pParent) {}

// The window is destroyed here, while the object is still of this class; in the base destructor
// this class's overrides and members would already be gone.
CDialogMapGroupManager::~CDialogMapGroupManager() {
    if (m_hWnd) DestroyWindow();
}

BOOL CDialogMapGroupManager::OnInitDialog() {
    CDialog::OnInitDialog();
    admin::SetDialogIcon(*this);
    admin::MakeIconList(m_images, IDI_MGM_GROUP);
    admin::MakeIconList(m_selectedImages, IDI_MGM_GROUP);
    // The two image lists hold the same icon on different backgrounds, one for ordinary rows and
    // one for highlighted rows.
    m_images.SetBkColor(GetSysColor(COLOR_WINDOW));
    m_selectedImages.SetBkColor(GetSysColor(COLOR_HIGHLIGHT));
    admin::MakeDialogFont(m_font, FW_NORMAL);
    m_list.SubclassDlgItem(IDC_MGM_LIST, this);
    m_list.SetImageList(&m_images, LVSIL_SMALL);
    m_list.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES | LVS_EX_SUBITEMIMAGES);
    m_list.InsertColumn(0, LoadText(IDS_MG_COL_NAME), LVCFMT_LEFT, 151);
    m_list.InsertColumn(1, LoadText(IDS_MG_COL_DESCRIPTION), LVCFMT_LEFT, 147);
    m_list.InsertColumn(2, LoadText(IDS_MG_COL_LAYER), LVCFMT_LEFT, 80);
    m_list.EnableToolTips(TRUE);
    m_list.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(static_cast<HFONT>(m_font)), TRUE);
    m_list.SetBkColor(GetSysColor(COLOR_WINDOW));
    // Rows and names from an earlier showing are dropped first, so the buttons start disabled
    // until a row is clicked.
    SelectedRow = -1;
    SelectedName.Empty();
    UpdateButtons();
    LoadMapGroups(_UserInfo.UserGroupID, _UserInfo.UserID);
    RefreshList(static_cast<int>(MapGroups.size()));
    return TRUE;
}

bool CDialogMapGroupManager::LoadMapGroups(LONG userGroupId, LONG userId) {
    MapGroups.clear();
    CDatabase* db = shell::SetupDb();
    return db && mapstore::LoadMapGroups(db, userGroupId, userId, MapGroups);
}

bool CDialogMapGroupManager::LoadMapGroupLayers(const CString& filter) {
    MapGroupLayers.clear();
    CDatabase* db = shell::SetupDb();
    return db && mapstore::LoadMapGroupLayers(db, filter, MapGroupLayers);
}

// Empties the shared layer list before loading, so layers of other groups loaded earlier are gone.
// The image and component handlers therefore load the layers afresh.
bool CDialogMapGroupManager::LoadGroupLayers(LONG mapGroupId) {
    MapGroupLayers.clear();
    CDatabase* db = shell::SetupDb();
    return db && mapstore::LoadGroupLayers(db, mapGroupId, MapGroupLayers);
}

// Stores the last group together with the whole of MapGroupLayers. That is right only after the
// add dialog has reduced both lists to the new group. An id of 0 from the insert counts as
// failure.
bool CDialogMapGroupManager::StoreNewGroup() {
    if (MapGroups.empty()) return false;
    CDatabase* db = shell::SetupDb();
    if (!db) return false;
    const LONG id = mapstore::InsertMapGroupWithLayers(db, _UserInfo.UserGroupID, _UserInfo.UserID, MapGroups.back(),
                                                       MapGroupLayers);
    return id != 0;
}

// The comparison is exact, including case, and the first match wins; 0 means no such group is
// loaded.
LONG CDialogMapGroupManager::FindMapGroupId(const char* name) const {
    for (const tagMapGroupInfo& g : MapGroups)
        if (std::strcmp(g.Name, name) == 0) return g.MapGroupID;
    return 0;
}

// Searches only the layers now in memory and gives an empty string for an unknown id.
CString CDialogMapGroupManager::GetLayerName(LONG mapGroupLayerId) const {
    for (const tagMapGroupLayerInfo& l : MapGroupLayers)
        if (l.MapGroupLayerID == mapGroupLayerId) return l.Name;
    return CString();
}

void CDialogMapGroupManager::DeleteMapGroup(const char* name) {
    for (size_t i = 0; i < MapGroups.size(); ++i) {
        if (std::strcmp(MapGroups[i].Name, name) != 0) continue;
        // A copy is needed, because the erase below removes the entry while its id is still used
        // to pick out the layers.
        const tagMapGroupInfo group = MapGroups[i];
        // A group not marked Stored is only taken out of memory. For a stored one without a
        // connection, the method returns before changing the lists, so the group stays visible.
        if (group.Stored) {
            CDatabase* db = shell::SetupDb();
            if (!db) return;
            mapstore::DeleteMapGroupRows(db, group.MapGroupID);
        }
        MapGroups.erase(MapGroups.begin() + static_cast<long>(i));
        std::erase_if(MapGroupLayers, [&](const tagMapGroupLayerInfo& l) { return l.MapGroupID == group.MapGroupID; });
        return;
    }
}

// Clears groups, layers and images together; the component lists are left alone.
void CDialogMapGroupManager::ClearMapModel() {
    MapGroups.clear();
    MapGroupLayers.clear();
    MapImages.clear();
}

// Built anew for each load, so the access lists are those in force at that moment.
mapstore::tagMapViewer CDialogMapGroupManager::Viewer() const {
    return {_UserInfo.UserID, _UserInfo.UserGroupID, CurrentMapComponentAccessLists()};
}

// Has to run before entries are cleared, appended or erased, since such changes can leave
// references to old entries dangling.
void CDialogMapGroupManager::ComponentListsChanging() {
    if (ActiveGrid) ActiveGrid->ForgetComponents();
}

bool CDialogMapGroupManager::LoadMapComponents() {
    MapComponents.clear();
    CDatabase* db = shell::SetupDb();
    return db && mapstore::LoadMapComponents(db, MapComponents);
}

bool CDialogMapGroupManager::LoadDeviceComponents() {
    ComponentListsChanging();
    DeviceComponents.clear();
    CDatabase* db = shell::SetupDb();
    return db && mapstore::LoadDeviceComponents(db, Viewer(), DeviceComponents);
}

bool CDialogMapGroupManager::LoadLinkComponents() {
    ComponentListsChanging();
    LinkComponents.clear();
    CDatabase* db = shell::SetupDb();
    return db && mapstore::LoadLinkComponents(db, Viewer(), LinkComponents);
}

void CDialogMapGroupManager::AppendDeviceComponent(const tagMapDeviceComponentInfo& entry) {
    ComponentListsChanging();
    DeviceComponents.push_back(entry);
}

void CDialogMapGroupManager::AppendLinkComponent(const tagMapLinkComponentInfo& entry) {
    ComponentListsChanging();
    LinkComponents.push_back(entry);
}

// Gives false for an unknown id, a missing connection or a failed row deletion. Once a connection
// exists, the entry leaves the list whatever the deletion reports. Returning right after the erase
// matters, as the iterator is no longer valid.
bool CDialogMapGroupManager::DeleteDeviceComponent(LONG subMapComponentsDeviceId) {
    for (auto it = DeviceComponents.begin(); it != DeviceComponents.end(); ++it) {
        if (it->SubMapComponentsDeviceID != subMapComponentsDeviceId) continue;
        CDatabase* db = shell::SetupDb();
        if (!db) return false;
        const bool deleted = mapstore::DeleteDeviceComponentRows(db, subMapComponentsDeviceId);
        ComponentListsChanging();
        DeviceComponents.erase(it);
        return deleted;
    }
    return false;
}

bool CDialogMapGroupManager::DeleteLinkComponent(LONG subMapComponentsLinkId) {
    for (auto it = LinkComponents.begin(); it != LinkComponents.end(); ++it) {
        if (it->SubMapComponentsLinkID != subMapComponentsLinkId) continue;
        CDatabase* db = shell::SetupDb();
        if (!db) return false;
        const bool deleted = mapstore::DeleteLinkComponentRows(db, subMapComponentsLinkId);
        // As for devices, the grid is told before the erase, not after it.
        ComponentListsChanging();
        LinkComponents.erase(it);
        return deleted;
    }
    return false;
}

// The order matters: map components are inserted first, then the device and link lists are
// remapped to their ids, and only then are those lists written. Writing them earlier would store
// references to the ids used before the insert.
void CDialogMapGroupManager::StoreNewComponents() {
    CDatabase* db = shell::SetupDb();
    if (!db) return;
    mapstore::InsertNewMapComponents(db, MapComponents);
    mapstore::RemapNewMapComponentsIds(db, MapComponents, DeviceComponents, LinkComponents);
    mapstore::InsertNewDeviceComponents(db, DeviceComponents);
    mapstore::UpdateChangedDeviceComponents(db, DeviceComponents);
    mapstore::InsertNewLinkComponents(db, LinkComponents);
}

void CDialogMapGroupManager::StoreChangedComponents() {
    CDatabase* db = shell::SetupDb();
    if (!db) return;
    mapstore::UpdateChangedDeviceComponents(db, DeviceComponents);
    mapstore::UpdateChangedLinkComponents(db, LinkComponents);
}

// Replaces all three lists, so changes held only in memory are lost. A list that cannot be loaded
// stays empty, and the others are still tried.
void CDialogMapGroupManager::ReloadComponents() {
    LoadMapComponents();
    LoadDeviceComponents();
    LoadLinkComponents();
}

// Before OnInitDialog has attached the list there is no window, and the call does nothing.
void CDialogMapGroupManager::RefreshList(int count) {
    if (!m_list.GetSafeHwnd()) return;
    m_list.SetItemCount(count);
    m_list.Invalidate();
}

void CDialogMapGroupManager::UpdateButtons() {
    const bool selected = SelectedRow >= 0;
    for (UINT id : {IDC_MGM_EDIT, IDC_MGM_DELETE, IDC_MGM_PROPERTIES})
        if (CWnd* w = GetDlgItem(id)) w->EnableWindow(selected);
    for (UINT id : {IDC_MGM_IMAGES, IDC_MGM_COMPONENTS})
        if (CWnd* w = GetDlgItem(id)) w->EnableWindow(selected);
}

// Keeps SelectedRow and SelectedName in step: both are set for a valid row, both cleared for any
// other, such as -1.
void CDialogMapGroupManager::Select(int row) {
    if (row >= 0 && row < static_cast<int>(MapGroups.size())) {
        SelectedRow = row;
        SelectedName = MapGroups[static_cast<size_t>(row)].Name;
    } else {
        SelectedRow = -1;
        SelectedName.Empty();
    }
    UpdateButtons();
}

LRESULT CDialogMapGroupManager::OnGetItemData(WPARAM, LPARAM lParam) {
    auto* cell = reinterpret_cast<CQuickList::CListItemData*>(lParam);
    if (!cell) return 0;
    admin::SetCellColours(*cell);
    const int row = cell->GetItem();
    // MapGroups can be shorter than the list's row count for a while, for example when the add
    // dialog has left only the new group in it, so a repaint may ask for rows that are not there.
    if (row < 0 || row >= static_cast<int>(MapGroups.size())) return 0;
    const tagMapGroupInfo& g = MapGroups[static_cast<size_t>(row)];
    switch (cell->GetSubItem()) {
    case 0:
        cell->m_text = g.Name;
        cell->m_image.m_imageID = 0;
        cell->m_image.m_imageList = &m_images;
        cell->m_image.m_selectedImageList = &m_selectedImages;
        break;
    case 1: cell->m_text = g.Description; break;
    case 2: cell->m_text.Format("%d", g.LayerCount); break;
    default: break;
    }
    cell->m_tooltip = cell->m_text;
    return 0;
}

LRESULT CDialogMapGroupManager::OnListClick(WPARAM, LPARAM lParam) {
    // A click without row data counts as -1 and clears the selection.
    Select(lParam ? *reinterpret_cast<const int*>(lParam) : -1);
    return 0;
}

// The click is handled first so that SelectedName belongs to this row; outside the rows it is
// empty and OnEdit returns at once.
LRESULT CDialogMapGroupManager::OnListActivate(WPARAM wParam, LPARAM lParam) {
    OnListClick(wParam, lParam);
    OnEdit();
    return 0;
}

void CDialogMapGroupManager::OnAdd() {
    CDialogAddMapGroup dlg(this);
    if (dlg.DoModal() == IDOK) StoreNewGroup();
    // Needed after a successful add, which leaves just the new group with its provisional id in
    // memory. The selection is dropped afterwards, as row positions may have changed.
    LoadMapGroups(_UserInfo.UserGroupID, _UserInfo.UserID);
    RefreshList(static_cast<int>(MapGroups.size()));
    Select(-1);
}

void CDialogMapGroupManager::OnEdit() {
    if (SelectedName.IsEmpty()) return;
    CDialogEditMapGroup dlg(this);
    // Must come before DoModal, because the dialog shows and keeps what was loaded here. It works
    // on MapGroups directly, so afterwards a redraw is enough.
    dlg.LoadFromManager();
    dlg.DoModal();
    RefreshList(static_cast<int>(MapGroups.size()));
}

void CDialogMapGroupManager::OnDelete() {
    if (SelectedName.IsEmpty()) return;
    CString text;
    text.Format(LoadText(IDS_MGM_ASK_DELETE), SelectedName.GetString());
    if (::MessageBox(m_hWnd, text, _strAppTitle, MB_OKCANCEL | MB_ICONQUESTION) == IDOK)
        DeleteMapGroup(SelectedName.GetString());
    RefreshList(static_cast<int>(MapGroups.size()));
    // The old selection may point to a deleted group, so the focused row is selected instead; with
    // no focused row the result is -1 and the buttons are disabled.
    Select(m_list.GetNextItem(-1, LVNI_FOCUSED));
}

void CDialogMapGroupManager::OnProperties() {
    if (SelectedName.IsEmpty()) return;
    CDialogMapGroupProperty dlg(this);
    dlg.LoadFromManager();
    dlg.DoModal();
}

void CDialogMapGroupManager::OnOK() {
    // SendMessage returns only after the main window has handled the change, so that happens
    // before this dialog closes.
    if (CWnd* frame = AfxGetMainWnd()) frame->SendMessage(WM_MAPSETTINGSCHANGED, 0, 0);
    CDialog::OnOK();
}

void CDialogMapGroupManager::OnImageSettings() {
    ClearMapModel();
    LoadMapGroups(_UserInfo.UserGroupID, _UserInfo.UserID);
    LoadMapGroupLayers("");
    // The id is looked up after the reload, since FindMapGroupId searches the freshly loaded
    // MapGroups.
    const LONG id = FindMapGroupId(SelectedName.GetString());
    CDialogMapImageSettings dlg(this);
    dlg.SetGroup(SelectedName, id);
    dlg.DoModal();
}

void CDialogMapGroupManager::OnComponentSettings() {
    ClearMapModel();
    LoadMapGroups(_UserInfo.UserGroupID, _UserInfo.UserID);
    LoadMapGroupLayers("");
    const LONG id = FindMapGroupId(SelectedName.GetString());
    if (SelectedName.IsEmpty()) return;
    // The component dialog works on the manager's lists, so they are loaded before it is created.
    ReloadComponents();
    CDialogMapComponentsSetting dlg(this);
    dlg.SetGroup(SelectedName, id);
    dlg.DoModal();
}
