// The component settings dialog and the dialogs it opens.
#include <maps/DialogMapComponents.h>

#include <maps/DialogMapGroupManager.h>
#include <maps/MapsResource.h>

#include <mappicture/DialogComponentDetail.h>
#include <mappicture/MapImageRows.h>
#include <mappicture/Symbols.h>
#include <shell/Talvora.h>
#include <shell/UserCache.h>
#include <win/utf8text.h>

#include "AdminUi.h"
#include "DbUse.h"

#include <mfc/msgbox.h>
#include <mfc/paint.h>

#include <cstring>
#include <map>
#include <utility>

namespace {

using admin::LoadText;

// Calls the global MessageBox so that the caption is the application title; a null owner gives a
// box without a parent window.
int Box(CWnd* owner, UINT textId, UINT flags) {
    return ::MessageBox(owner ? owner->m_hWnd : nullptr, LoadText(textId), _strAppTitle, flags);
}

// Serves two purposes: the stem of sensor input and relay names, such as the text for type 2
// followed by a number, and the comparison by which CDialogImportComponents::OnOK recognises a
// heading row. The headings themselves come from resources, so both wordings have to stay equal.
const char* TypeRootText(int type) {
    switch (type) {
    case 1: return "Камера";
    case 2: return "Вход датчика";
    case 3: return "Выход реле";
    default: return "";
    }
}

}  // namespace

// ============================================================================
// CDialogMapComponentsSetting (442)

BEGIN_MESSAGE_MAP(CDialogMapComponentsSetting, CDialog)
ON_NOTIFY(TVN_SELCHANGED, IDC_MCS_TREE, OnTreeSelChanged)
ON_NOTIFY(NM_CLICK, IDC_MCS_TREE, OnTreeClick)
ON_BN_CLICKED(IDC_MCS_INSERT, OnInsert)
ON_BN_CLICKED(IDC_MCS_HYPERLINK, OnHyperlink)
ON_BN_CLICKED(IDC_MCS_SELECT, OnSelectMode)
ON_BN_CLICKED(IDC_MCS_DELETE, OnDeleteComponent)
ON_BN_CLICKED(IDC_MCS_ROTATE, OnRotate)
ON_BN_CLICKED(IDC_MCS_DETAILS, OnDetails)
ON_WM_DESTROY()
END_MESSAGE_MAP()

CDialogMapComponentsSetting::CDialogMapComponentsSetting(CDialogMapGroupManager* pManager)
    : CDialog(IDD, pManager), m_pManager(pManager) {}

// The window is destroyed here and not left to the base destructor, so that OnDestroy of this
// class still runs while m_grid and the other members exist.
CDialogMapComponentsSetting::~CDialogMapComponentsSetting() {
    if (m_hWnd) DestroyWindow();
}

// Has to be called before the dialog is shown: OnInitDialog fills the tree by this name, and
// IsGroupMapComponents compares with this ID.
void CDialogMapComponentsSetting::SetGroup(const CString& name, LONG mapGroupId) {
    m_groupName = name;
    m_groupId = mapGroupId;
}

// Finds the place by ID and tells whether it belongs to the group being edited. An ID not in the
// manager's list answers false, so MarkPlaced passes over its components.
bool CDialogMapComponentsSetting::IsGroupMapComponents(LONG mapComponentsId) const {
    for (const tagMapComponentsInfo& m : m_pManager->MapComponents)
        if (m.MapComponentsID == mapComponentsId) return m.MapGroupID == m_groupId;
    return false;
}

int CDialogMapComponentsSetting::Ask(UINT textId, UINT flags) { return Box(this, textId, flags); }

BOOL CDialogMapComponentsSetting::OnInitDialog() {
    CDialog::OnInitDialog();
    ZyvRegisterTreeListClass();
    admin::SetDialogIcon(*this);
    // These buttons act on a selection, so they start disabled. OnSelectMode enables rotate,
    // details and delete when select mode goes on.
    for (UINT id : {IDC_MCS_ROTATE, IDC_MCS_DETAILS, IDC_MCS_DELETE, IDC_MCS_SELECT})
        if (CWnd* w = GetDlgItem(id)) w->EnableWindow(FALSE);
    SetUpMapGroupTree(this, IDC_MCS_TREE, m_tree, m_states, m_font);
    m_grid.SetComponentsDialog(this);
    m_grid.CreateInDialog(this, IDC_MCS_PLACE);

    m_list.SubclassDlgItem(IDC_MCS_LIST, this);
    m_list.SetStyle(TLC_TREELIST | TLC_SHOWSELALWAYS | TLC_SHOWSELFULLROWS | TLC_HEADER | TLC_HGRID | TLC_VGRID |
                    TLC_TREELINE | TLC_ROOTLINE | TLC_BUTTON);
    m_list.InsertColumn(LoadText(IDS_MG_COL_NAME), TLF_TEXTALIGN_LEFT, 100);
    m_list.InsertColumn(LoadText(IDS_MAP_COL_ABBREVIATION), TLF_TEXTALIGN_LEFT, 80);

    for (tagMapGroupInfo& g : m_pManager->MapGroups) {
        if (m_groupName != g.Name) continue;
        HTREEITEM root = m_tree.InsertItem(g.Name, 0, 0);
        // The item data points straight at the manager's elements, here and for the layers below.
        // MapGroups and MapGroupLayers must therefore not be reallocated while the tree can still
        // be clicked.
        m_tree.SetItemData(root, reinterpret_cast<DWORD_PTR>(&g));
        for (tagMapGroupLayerInfo& l : m_pManager->MapGroupLayers) {
            // Layers without a name get no tree item and so cannot be chosen here.
            if (l.MapGroupID != g.MapGroupID || !l.Name[0]) continue;
            // Image index 1 is more than an icon: SelectLayerItem takes it as the sign that the
            // item data is a layer.
            HTREEITEM item = m_tree.InsertItem(l.Name, 1, 1, root);
            m_tree.SetItemData(item, reinterpret_cast<DWORD_PTR>(&l));
        }
        m_tree.Expand(root, TVE_EXPAND);
    }
    // Selecting a root loads nothing, since SelectLayerItem ignores items without a parent. The
    // loop below then moves on to the first layer it finds.
    if (HTREEITEM first = m_tree.GetRootItem()) m_tree.SelectItem(first);
    for (HTREEITEM root = m_tree.GetRootItem(); root; root = m_tree.GetNextSiblingItem(root)) {
        if (!m_groupName.IsEmpty() && m_tree.GetItemText(root) != m_groupName) continue;
        if (HTREEITEM child = m_tree.GetChildItem(root)) {
            m_tree.SelectItem(child);
            // Called directly besides the tree's own notification, so m_layer and the grid are set
            // before the grid calls below, whether or not the selection change was reported.
            SelectLayerItem(child);
            break;
        }
    }
    m_grid.ShowMapName();
    m_grid.UpdateComponentButtons();
    m_grid.SetSelectMode(0);
    return TRUE;
}

// The grid's window goes first, while the dialog it belongs to is still whole.
void CDialogMapComponentsSetting::OnDestroy() {
    if (m_grid.m_hWnd) m_grid.DestroyWindow();
    CDialog::OnDestroy();
}

// Makes the layer behind a tree item the current one. Group roots and null items are ignored, so
// the layer shown before stays in place.
void CDialogMapComponentsSetting::SelectLayerItem(HTREEITEM item) {
    if (!item || !m_tree.GetParentItem(item)) return;
    int image = 0, selected = 0;
    m_tree.GetItemImage(item, image, selected);
    if (image == 1) {
        const auto* layer = reinterpret_cast<const tagMapGroupLayerInfo*>(m_tree.GetItemData(item));
        if (layer) {
            // A copy, so later handlers read m_layer without depending on the manager's list or on
            // the tree item.
            m_layer = *layer;
            m_bHasLayer = true;
            // LayoutSize is the number of maps along one side: 3 gives a division of 9. The
            // division is set before the layer's pictures are loaded into it.
            m_grid.SetDivision(m_layer.LayoutSize * m_layer.LayoutSize);
            m_grid.LoadLayer(m_pManager, m_layer);
        }
    }
    m_grid.ShowMapName();
}

void CDialogMapComponentsSetting::OnTreeSelChanged(NMHDR* pNMHDR, LRESULT* pResult) {
    const auto* nm = reinterpret_cast<const NMTREEVIEW*>(pNMHDR);
    // A change to no item carries a null handle; the current layer is then kept.
    if (nm && nm->itemNew.hItem) {
        // The tree's own change during the set-up is followed by the first layer's selection there.
        SelectLayerItem(nm->itemNew.hItem);
    }
    if (pResult) *pResult = 0;
}

// A result of zero lets the tree go on with its own click handling. Loading a layer is left to
// OnTreeSelChanged, which covers the keyboard as well.
void CDialogMapComponentsSetting::OnTreeClick(NMHDR*, LRESULT* pResult) {
    if (pResult) *pResult = 0;
}

// The last layer has no layer below it to link to, so its hyperlink button stays off; OnHyperlink
// makes the same test again.
void CDialogMapComponentsSetting::EnableInsertButtons() {
    if (CWnd* w = GetDlgItem(IDC_MCS_INSERT)) w->EnableWindow(TRUE);
    if (CWnd* w = GetDlgItem(IDC_MCS_HYPERLINK)) w->EnableWindow(!(m_bHasLayer && m_layer.LastLayer));
}

void CDialogMapComponentsSetting::DisableComponentButtons() {
    for (UINT id : {IDC_MCS_ROTATE, IDC_MCS_DETAILS, IDC_MCS_SELECT, IDC_MCS_DELETE, IDC_MCS_INSERT, IDC_MCS_HYPERLINK})
        if (CWnd* w = GetDlgItem(id)) w->EnableWindow(FALSE);
}

// Rebuilds what the grid and the list show from the manager's lists, so callers reload those lists
// first. It works in passes: clear the maps' flags, set them again from the places, refill the
// maps, and then rebuild the list for the selected map.
void CDialogMapComponentsSetting::Refresh() {
    m_grid.UpdateSelectButton();
    m_grid.UpdateComponentButtons();
    const int shown = m_grid.GetShownCount();
    // Flags are cleared before the search, so a map whose place has been deleted does not keep its
    // old mark and ID.
    for (int i = 0; i < shown; ++i)
        if (CWndMap* map = m_grid.Map(i)) map->m_bHasComponents = false;
    if (m_bHasLayer)
        for (const tagMapImageInfo& e : m_pManager->MapImages) {
            if (e.MapGroupLayerID != m_layer.MapGroupLayerID) continue;
            CWndMap* map = m_grid.Map(e.ScreenNumber);
            const tagMapImageInfo* own = m_grid.ImageEntry(e.ScreenNumber);
            // An entry may name a screen beyond the present division, or one without a map or an
            // image of its own; such entries mark nothing.
            if (!map || !own || e.ScreenNumber >= shown) continue;
            // The first place on the image wins, and its ID is what new components are attached
            // to.
            for (const tagMapComponentsInfo& m : m_pManager->MapComponents)
                if (m.MapImageID == own->MapImageID) {
                    map->m_bHasComponents = true;
                    map->m_nMapComponentsID = m.MapComponentsID;
                    break;
                }
        }
    for (int i = 0; i < shown; ++i) {
        CWndMap* map = m_grid.Map(i);
        if (!map) continue;
        // The order matters: old component data is dropped before the refill, and the selection is
        // looked up by ID last, when the new data is there.
        map->ForgetComponents();
        if (map->m_bHasComponents) m_grid.FillMapComponents(map);
        map->ReselectById();
    }
    // From here on the list control is needed, and it may not be attached yet.
    if (!m_list.m_hWnd) return;
    // Emptied before the check for a selected map, so that without one the list does not keep rows
    // of the previous map.
    m_list.DeleteAllItems();
    CWndMap* selected = m_grid.SelectedMap();
    if (!selected || !selected->m_bHasComponents) return;
    const LONG m = selected->m_nMapComponentsID;
    // Index 0 holds the linking spots, and 1 to 3 match ComponentsType, which lets the device rows
    // below use the type as the index.
    CTreeListItem* roots[4] = {
        m_list.InsertItem(LoadText(IDS_MAP_SPOT_ICON)), m_list.InsertItem(LoadText(IDS_MAP_CAMERA)),
        m_list.InsertItem(LoadText(IDS_MAP_SENSOR_INPUT)), m_list.InsertItem(LoadText(IDS_MAP_RELAY_OUTPUT))};
    for (const tagMapLinkComponentInfo& l : m_pManager->LinkComponents) {
        if (l.MapComponentsID != m) continue;
        CTreeListItem* row = m_list.InsertItem(l.Name, roots[0]);
        m_list.SetItemText(row, l.Abbreviation, 1);
    }
    for (const tagMapDeviceComponentInfo& c : m_pManager->DeviceComponents) {
        // The range check protects the roots index: type 4 would read past the array, and type 0
        // would land among the linking spots.
        if (c.MapComponentsID != m || c.ComponentsType < 1 || c.ComponentsType > 3) continue;
        CString text;
        text.Format("%s. %s", c.DeviceName, c.ComponentsName);
        CTreeListItem* row = m_list.InsertItem(text, roots[c.ComponentsType]);
        m_list.SetItemText(row, c.Abbreviation, 1);
    }
    for (CTreeListItem* root : roots) m_list.Expand(root, TLE_EXPAND);
    selected->Invalidate(FALSE);
}

// The remap comes first, as it works on the same lists in memory that are stored next and then
// reloaded. Without a database it is skipped, while the store, the reload and the refresh still
// run.
void CDialogMapComponentsSetting::StoreMovedComponents() {
    CDatabase* db = shell::SetupDb();
    if (db)
        mapstore::RemapNewMapComponentsIds(db, m_pManager->MapComponents, m_pManager->DeviceComponents,
                                           m_pManager->LinkComponents);
    m_pManager->StoreChangedComponents();
    m_pManager->ReloadComponents();
    Refresh();
}

void CDialogMapComponentsSetting::OnInsert() {
    // The selected map needs a place record before the dialog opens, because the chosen components
    // are attached to its ID.
    if (!m_grid.EnsureMapComponents()) return;
    CDialogImportComponents dlg(this);
    // The dialog appends to the manager's list in memory; writing to the database happens here
    // after OK. The reload and refresh follow on cancel too.
    if (dlg.DoModal() == IDOK) m_pManager->StoreNewComponents();
    m_pManager->ReloadComponents();
    Refresh();
}

void CDialogMapComponentsSetting::OnHyperlink() {
    if (!m_bHasLayer || m_layer.LastLayer || !m_grid.EnsureMapComponents()) return;
    const tagMapGroupLayerInfo* child = nullptr;
    const tagMapGroupLayerInfo* parent = nullptr;
    for (const tagMapGroupLayerInfo& l : m_pManager->MapGroupLayers) {
        if (l.MapGroupID != m_layer.MapGroupID) continue;
        // Neighbours are found by number within the same group: for layer 2 the child is layer 3
        // and the parent layer 1. Either may stay null, for instance the parent of the topmost
        // layer.
        if (l.LayerNumber == m_layer.LayerNumber + 1) child = &l;
        if (l.LayerNumber == m_layer.LayerNumber - 1) parent = &l;
    }
    CDialogImportLinkingSpot dlg(this);
    // SetLayers copies the layers, so the pointers into the manager's list are not needed once the
    // dialog is open.
    dlg.SetLayers(m_layer, child, parent);
    if (dlg.DoModal() == IDOK) m_pManager->StoreNewComponents();
    m_pManager->ReloadComponents();
    Refresh();
}

// Switches select mode by the state of the selected map. Without a selected map the first branch
// is taken, so the second can use map without a check.
void CDialogMapComponentsSetting::OnSelectMode() {
    CWndMap* map = m_grid.SelectedMap();
    if (!map || map->m_nSelectMode != kSelectModeOn) {
        CheckDlgButton(IDC_MCS_SELECT, BST_CHECKED);
        for (UINT id : {IDC_MCS_ROTATE, IDC_MCS_DETAILS, IDC_MCS_DELETE})
            if (CWnd* w = GetDlgItem(id)) w->EnableWindow(TRUE);
        m_grid.SetSelectMode(kSelectModeOn);
    } else {
        CheckDlgButton(IDC_MCS_SELECT, BST_UNCHECKED);
        for (UINT id : {IDC_MCS_ROTATE, IDC_MCS_DETAILS, IDC_MCS_DELETE})
            if (CWnd* w = GetDlgItem(id)) w->EnableWindow(FALSE);
        // Cleared before Refresh, since Refresh restores the selection of each shown map by ID.
        map->ClearSelection();
        Refresh();
        m_grid.SetSelectMode(kSelectModeOff);
    }
    if (CWnd* w = GetDlgItem(IDC_MCS_SELECT)) w->Invalidate();
}

void CDialogMapComponentsSetting::OnDeleteComponent() {
    // EnsureMapComponents is asked first because the code below takes the selected map as present.
    if (!m_grid.EnsureMapComponents() || !m_bHasLayer) return;
    CWndMap* map = m_grid.SelectedMap();
    if (map->m_pSelectedDevice || map->m_pSelectedLink) {
        if (Ask(IDS_MAP_ASK_DELETE_COMPONENT, MB_OKCANCEL | MB_ICONQUESTION) == IDOK) {
            m_grid.DeleteSelectedComponent();
            // The selected pointers refer to the component just deleted, so they are dropped
            // before Refresh looks for a selection again.
            map->ClearSelection();
        }
    } else {
        Ask(IDS_MAP_CHOOSE_COMPONENT, MB_OK | MB_ICONQUESTION);
    }
    Refresh();
}

void CDialogMapComponentsSetting::OnRotate() {
    CWndMap* map = m_grid.SelectedMap();
    // The point (-1, -1) stands for no selection; a single coordinate of -1 still counts as
    // placed.
    const bool placed = map && (map->m_ptSelected.x != -1 || map->m_ptSelected.y != -1);
    if (placed && map->m_pSelectedDevice) {
        // Cameras (1) and sensor inputs (2) go on to the rotation dialog; relay outputs (3) are
        // turned away.
        if (map->m_pSelectedDevice->ComponentsType > 2) {
            m_pManager->StoreChangedComponents();
            Ask(IDS_MAP_CHOOSE_CAMERA, MB_OK | MB_ICONQUESTION);
        } else {
            CDialogRotateComponent dlg(this);
            if (dlg.DoModal() == IDOK) {
                // Changes waiting in memory are stored before the rotation and before the reload
                // at the end, so the reload reads them back from the database.
                m_pManager->StoreChangedComponents();
                m_grid.RotateSelectedComponent(dlg);
            }
        }
    } else {
        m_pManager->StoreChangedComponents();
        Ask(IDS_MAP_CHOOSE_CAMERA, MB_OK | MB_ICONQUESTION);
    }
    m_pManager->LoadDeviceComponents();
    Refresh();
}

void CDialogMapComponentsSetting::OnDetails() {
    CWndMap* map = m_grid.SelectedMap();
    const bool placed = map && (map->m_ptSelected.x != -1 || map->m_ptSelected.y != -1);
    if (!placed || (!map->m_pSelectedDevice && !map->m_pSelectedLink)) {
        Ask(IDS_MAP_CHOOSE_COMPONENT, MB_OK | MB_ICONQUESTION);
        return;
    }
    CDialogComponentDetail dlg(this);
    // A selected device takes precedence; the link is used when there is no device, and the check
    // above guarantees that one of the two is set.
    if (const tagMapDeviceComponentInfo* c = map->m_pSelectedDevice) {
        dlg.m_strLabel1 = LoadText(IDS_MAP_DEVICE_NAME);
        dlg.m_strValue1 = c->DeviceName;
        dlg.m_strLabel2 = LoadText(IDS_MAP_COMPONENT_NAME);
        dlg.m_strValue2 = c->ComponentsName;
    } else {
        const tagMapLinkComponentInfo* l = map->m_pSelectedLink;
        dlg.m_strLabel1 = LoadText(IDS_MAP_SPOT_NAME);
        dlg.m_strValue1 = l->Abbreviation;
        dlg.m_strLabel2 = LoadText(IDS_MAP_COMPONENT_NAME);
        dlg.m_strValue2 = l->Name;
    }
    dlg.DoModal();
}

// ============================================================================
// CDialogImportComponents (443)

BEGIN_MESSAGE_MAP(CDialogImportComponents, CDialog)
ON_WM_LBUTTONDBLCLK()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CDialogImportComponents::CDialogImportComponents(CDialogMapComponentsSetting* pParent)
    : CDialog(IDD, pParent), m_pSettings(pParent) {}

// As in the settings dialog, destroying the window here lets OnDestroy run while the list and its
// records still exist.
CDialogImportComponents::~CDialogImportComponents() {
    if (m_hWnd) DestroyWindow();
}

// Adds one row that can be chosen, under the heading of its type, together with the record OnOK
// later reads. type must be 1 to 3, since type - 1 indexes the formats, counters and headings, and
// the headings must already have been inserted.
void CDialogImportComponents::Offer(int type, int deviceId, const char* deviceName, int componentsId, int channel,
                                    const char* name) {
    static const char* const kFormats[3] = {"CA-%d", "SI-%d", "RO-%d"};
    CString text, abbreviation;
    text.Format("%s. %s", deviceName, name);
    // The counter runs per type across all devices, so the third sensor input offered is SI-3
    // whichever device it belongs to.
    abbreviation.Format(kFormats[type - 1], m_counters[type - 1]++);
    CTreeListItem* row = m_list.InsertItem(text, m_roots[type - 1]);
    m_list.SetItemText(row, abbreviation, 1);
    auto record = std::make_unique<tagImportComponentInfo>();
    record->DeviceID = deviceId;
    record->DeviceName = deviceName;
    record->ComponentsType = type;
    record->ComponentsID = componentsId;
    record->Channel = channel;
    record->ComponentsName = name;
    // The row holds a bare pointer while m_records owns the record. As the records are allocated
    // one by one, their addresses stay valid when the vector grows.
    m_list.SetItemData(row, reinterpret_cast<DWORD_PTR>(record.get()));
    m_records.push_back(std::move(record));
}

BOOL CDialogImportComponents::OnInitDialog() {
    CDialog::OnInitDialog();
    ZyvRegisterTreeListClass();
    m_list.SubclassDlgItem(IDC_MIC_LIST, this);
    m_list.SetStyle(0x677FD1);
    m_list.InsertColumn(LoadText(IDS_MG_COL_NAME), TLF_TEXTALIGN_LEFT, 220);
    m_list.InsertColumn(LoadText(IDS_MAP_COL_ABBREVIATION), TLF_TEXTALIGN_LEFT, 80);
    m_list.InsertColumn(LoadText(IDS_MIC_COL_IMPORTED), TLF_TEXTALIGN_LEFT, 60);
    m_list.InsertColumn(LoadText(IDS_MIC_COL_GROUP), TLF_TEXTALIGN_LEFT, 120);
    m_list.InsertColumn(LoadText(IDS_MG_COL_LAYER), TLF_TEXTALIGN_LEFT, 120);
    m_list.InsertColumn(LoadText(IDS_MIC_COL_MAP), TLF_TEXTALIGN_LEFT, 110);
    m_roots[0] = m_list.InsertItem(LoadText(IDS_MAP_CAMERA));
    m_roots[1] = m_list.InsertItem(LoadText(IDS_MAP_SENSOR_INPUT));
    m_roots[2] = m_list.InsertItem(LoadText(IDS_MAP_RELAY_OUTPUT));
    m_counters[0] = m_counters[1] = m_counters[2] = 1;

    // User group 1 is offered what the database tables list; other users get the channels flagged
    // in their access lists. Both ways end in Offer, so OnOK and MarkPlaced need not know the
    // source.
    if (_UserInfo.UserGroupID == 1) {
        CDatabase* db = shell::SetupDb();
        if (db) {
            struct ModelCounts {
                int cameras, inputs, relays;
            };
            // Models, cameras and devices are each read once into memory, and the rows are built
            // from there, which avoids a query per device or channel.
            std::map<LONG, ModelCounts> models;
            shell::UseRecordset<CRSModel>(db, "", nullptr, [&](CRSModel& rs) {
                for (; !rs.IsEOF(); rs.MoveNext())
                    models.emplace(rs.m_ModelID, ModelCounts{rs.m_NumberOfChannels, rs.m_NumberOfSensorInputs,
                                                             rs.m_NumberOfRelayOutputs});
            });
            struct CameraRow {
                LONG id;
                std::string name;
            };
            // Keyed by device and camera number. emplace keeps the first entry of a duplicate key,
            // and the rows come sorted by CameraID, so the lowest ID wins.
            std::map<std::pair<LONG, int>, CameraRow> cameras;
            shell::UseRecordset<CRSCamera>(db, "", "[CameraID]", [&](CRSCamera& rs) {
                for (; !rs.IsEOF(); rs.MoveNext())
                    cameras.emplace(std::make_pair(rs.m_DeviceID, static_cast<int>(rs.m_CameraNumber)),
                                    CameraRow{rs.m_CameraID, rs.m_Name.GetString()});
            });
            struct DeviceRow {
                LONG id;
                std::string name;
                LONG model;
            };
            std::vector<DeviceRow> devices;
            shell::UseRecordset<CRSDevice>(db, "", nullptr, [&](CRSDevice& rs) {
                for (; !rs.IsEOF(); rs.MoveNext())
                    devices.push_back({rs.m_DeviceID, rs.m_Name.GetString(), rs.m_ModelID});
            });
            for (const DeviceRow& d : devices) {
                auto model = models.find(d.model);
                // Without its model the number of channels is unknown, so the device offers
                // nothing.
                if (model == models.end()) continue;
                for (int n = 1; n <= model->second.cameras; ++n) {
                    auto camera = cameras.find({d.id, n});
                    // A channel counted by the model but without a camera row is left out: with
                    // four channels and rows for 1 and 3, two cameras are offered.
                    if (camera == cameras.end()) continue;
                    Offer(1, d.id, d.name.c_str(), camera->second.id, n, camera->second.name.c_str());
                }
                // Inputs, and relays below, have no rows of their own here. They are offered by
                // the model's count, with ComponentsID 0 and a name made from type and number.
                for (int i = 1; i <= model->second.inputs; ++i) {
                    CString name;
                    name.Format("%s %d", TypeRootText(2), i);
                    Offer(2, d.id, d.name.c_str(), 0, i, name);
                }
                for (int j = 1; j <= model->second.relays; ++j) {
                    CString name;
                    name.Format("%s %d", TypeRootText(3), j);
                    Offer(3, d.id, d.name.c_str(), 0, j, name);
                }
            }
        }
    } else {
        // The order follows the type numbers 1 to 3, as type - 1 picks the list.
        const std::vector<tagDeviceAccessInfo>* lists[3] = {&_CameraAccess, &_SensorInputAccess, &_RelayOutputAccess};
        for (int type = 1; type <= 3; ++type)
            for (const tagDeviceAccessInfo& a : *lists[type - 1]) {
                const tagDeviceCameraInfo* device = nullptr;
                for (const tagDeviceCameraInfo& d : _DeviceCache)
                    if (d.DeviceID == a.DeviceID) device = &d;
                // An access entry for a device missing from the cache has no name to show and is
                // skipped.
                if (!device) continue;
                // Channels count from 1 and flags from 0. The loop stops at the smaller of
                // FlagCount and kAccessFlags, so a larger count does not read past the flags.
                for (int c = 1; c <= a.FlagCount && c <= kAccessFlags; ++c) {
                    if (!a.Flags[c - 1]) continue;
                    CString name;
                    name.Format("%s %d", TypeRootText(type), c);
                    // A camera carries its CameraID, so one placed from the
                    // database's list is known here too.
                    const int cameraId = type == 1 && c <= 64 ? device->CameraID[c - 1] : 0;
                    Offer(type, a.DeviceID, device->Name, cameraId, c, name);
                }
            }
    }
    for (CTreeListItem* root : m_roots) m_list.Expand(root, TLE_EXPAND);
    // Runs last because it searches the rows inserted by either branch.
    MarkPlaced();
    return TRUE;
}

// Marks the offered rows that are already placed in this group, by comparing each placed component
// with the record behind every row. The "<" in column 2 is also what OnOK tests to refuse a row.
void CDialogImportComponents::MarkPlaced() {
    CDialogMapGroupManager* manager = m_pSettings->Manager();
    CDatabase* db = shell::SetupDb();
    for (const tagMapDeviceComponentInfo& c : manager->DeviceComponents) {
        if (!m_pSettings->IsGroupMapComponents(c.MapComponentsID)) continue;
        const tagMapComponentsInfo* place = nullptr;
        for (const tagMapComponentsInfo& m : manager->MapComponents)
            if (m.MapComponentsID == c.MapComponentsID) place = &m;
        for (CTreeListItem* root : m_roots)
            for (CTreeListItem* row = m_list.GetChildItem(root); row; row = m_list.GetNextSiblingItem(row)) {
                auto* r = reinterpret_cast<tagImportComponentInfo*>(m_list.GetItemData(row));
                // The channel is compared with ComponentsNumber2, because ComponentsNumber holds
                // the order of picking. ComponentsID has to agree too, so both sources in
                // OnInitDialog must give a camera the same ID.
                if (!r || r->DeviceID != c.DeviceID || r->ComponentsType != c.ComponentsType ||
                    r->Channel != c.ComponentsNumber2 || r->ComponentsID != c.ComponentsID)
                    continue;
                m_list.SetItemText(row, "<", 2);
                m_list.SetItemText(row, m_pSettings->GroupName(), 3);
                if (place) {
                    m_list.SetItemText(row, manager->GetLayerName(place->MapGroupLayerID), 4);
                    // The map's name comes from the database; without one this column stays blank
                    // while group and layer are still filled in.
                    if (db) m_list.SetItemText(row, mapstore::GetMapImageName(db, place->MapImageID), 5);
                }
                r->Imported = 1;
            }
    }
}

// Checks the whole choice first and appends afterwards, so one refused row leaves the manager's
// list untouched and the dialog open. An empty choice passes the checks and closes with OK, adding
// nothing.
void CDialogImportComponents::OnOK() {
    CWndMap* map = m_pSettings->Grid().SelectedMap();
    if (!map || !map->m_bHasComponents) return;
    std::vector<CTreeListItem*> chosen;
    for (CTreeListItem* row = m_list.GetNextItem(nullptr, TLGN_NEXTSELECT); row;
         row = m_list.GetNextItem(row, TLGN_NEXTSELECT))
        chosen.push_back(row);
    for (CTreeListItem* row : chosen) {
        if (m_list.GetItemText(row, 2) == "<") {
            Box(this, IDS_MIC_ALREADY_PLACED, MB_OK);
            return;
        }
        const CString text = m_list.GetItemText(row, 0);
        // Heading rows can be selected as well but carry no record; they are recognised by their
        // text.
        if (text == TypeRootText(1) || text == TypeRootText(2) || text == TypeRootText(3)) {
            Box(this, IDS_MAP_CHOOSE_COMPONENT, MB_OK);
            return;
        }
    }
    int k = 1;
    for (CTreeListItem* row : chosen) {
        const auto* r = reinterpret_cast<const tagImportComponentInfo*>(m_list.GetItemData(row));
        if (!r) continue;
        tagMapDeviceComponentInfo c;
        c.MapComponentsID = map->m_nMapComponentsID;
        zyv::Utf8CopyToField(c.Abbreviation, m_list.GetItemText(row, 1).GetString());
        c.DeviceID = r->DeviceID;
        zyv::Utf8CopyToField(c.DeviceName, r->DeviceName.c_str());
        c.ComponentsType = r->ComponentsType;
        c.ComponentsID = r->ComponentsID;
        // Numbers the components in the order of the list, starting again at 1 on each OK: three
        // chosen rows get 1, 2 and 3. A row without a record uses up no number.
        c.ComponentsNumber = k++;
        zyv::Utf8CopyToField(c.ComponentsName, r->ComponentsName.c_str());
        c.ComponentsNumber2 = r->Channel;
        // Stored 0 marks the component as new for StoreNewComponents, which OnInsert calls after
        // OK.
        c.Stored = 0;
        c.Changed = 0;
        m_pSettings->Manager()->AppendDeviceComponent(c);
    }
    EndDialog(IDOK);
}

void CDialogImportComponents::OnLButtonDblClk(UINT nFlags, CPoint point) {
    // A double click counts as OK. EndDialog only ends the modal loop and does not destroy the
    // window at once, so the base call below still has a window.
    OnOK();
    CDialog::OnLButtonDblClk(nFlags, point);
}

void CDialogImportComponents::OnDestroy() {
    // The list has no window if the dialog goes away before OnInitDialog attached it.
    if (m_list.m_hWnd)
        for (CTreeListItem* root : m_roots)
            if (root) m_list.Expand(root, TLE_EXPAND);
    CDialog::OnDestroy();
    // Freed last, because the rows hold bare pointers to these records.
    m_records.clear();
}

// ============================================================================
// CDialogImportLinkingSpot (444)

BEGIN_MESSAGE_MAP(CDialogImportLinkingSpot, CDialog)
ON_WM_PAINT()
ON_MESSAGE(WM_TREELIST_SELCHANGE_MOUSE, OnListSelChanged)
ON_MESSAGE(WM_TREELIST_SELCHANGE_KEY, OnListSelChanged)
ON_MESSAGE(WM_TREELIST_SELCHANGE_CODE, OnListSelChanged)
END_MESSAGE_MAP()

CDialogImportLinkingSpot::CDialogImportLinkingSpot(CDialogMapComponentsSetting* pParent)
    : CDialog(IDD, pParent), m_pSettings(pParent) {}

// Call before DoModal. The layers are copied, and the two flags tell whether m_child and m_parent
// hold anything, since a null pointer leaves the old copy in place.
void CDialogImportLinkingSpot::SetLayers(const tagMapGroupLayerInfo& selected, const tagMapGroupLayerInfo* child,
                                         const tagMapGroupLayerInfo* parent) {
    m_selected = selected;
    m_bHasChild = child != nullptr;
    if (child) m_child = *child;
    m_bHasParent = parent != nullptr;
    if (parent) m_parent = *parent;
}

// Sorting by MapImageID fixes the order, because a row's number is the index into m_maps plus one.
// Without a database the list is left empty.
void CDialogImportLinkingSpot::ReadChildMaps() {
    m_maps.clear();
    CDatabase* db = shell::SetupDb();
    if (!db) return;
    CString filter;
    filter.Format("[MapGroupLayerID] = %d", static_cast<int>(m_child.MapGroupLayerID));
    shell::UseRecordset<CRSMapImage>(db, filter, "[MapImageID]", [&](CRSMapImage& rs) {
        for (; !rs.IsEOF(); rs.MoveNext()) m_maps.push_back({rs.m_MapImageID, rs.m_Name.GetString()});
    });
}

BOOL CDialogImportLinkingSpot::OnInitDialog() {
    CDialog::OnInitDialog();
    ZyvRegisterTreeListClass();
    admin::MakeDialogFont(m_font, FW_SEMIBOLD);
    if (CWnd* label = GetDlgItem(IDC_MLS_NAME_LABEL)) label->SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(static_cast<HFONT>(m_font)), TRUE);
    m_list.SubclassDlgItem(IDC_MLS_LIST, this);
    m_list.SetStyle(0x677FC1);
    m_list.InsertColumn(LoadText(IDS_MLS_COL_CHILD_MAP), TLF_TEXTALIGN_LEFT, 220);
    m_list.InsertColumn(LoadText(IDS_MLS_COL_LINKED), TLF_TEXTALIGN_LEFT, 150);
    m_list.InsertColumn(LoadText(IDS_MLS_COL_PARENT_LAYER), TLF_TEXTALIGN_LEFT, 100);
    m_list.InsertColumn(LoadText(IDS_MLS_COL_PARENT_MAP), TLF_TEXTALIGN_LEFT, 120);
    m_list.InsertColumn(LoadText(IDS_MAP_SPOT_ICON), TLF_TEXTALIGN_LEFT, 120);
    m_list.InsertColumn(LoadText(IDS_MAP_COL_ABBREVIATION), TLF_TEXTALIGN_LEFT, 110);
    // Without a child layer there is nothing to link to: the list keeps just its columns, and OnOK
    // then finds no row.
    if (!m_bHasChild) return TRUE;
    CDialogMapGroupManager* manager = m_pSettings->Manager();
    CTreeListItem* root = m_list.InsertItem(m_child.Name);
    ReadChildMaps();
    m_nLinked = 0;
    for (size_t i = 0; i < m_maps.size(); ++i) {
        const tagChildMapInfo& map = m_maps[i];
        // Counted from 1, so that item data 0 can mean a row without a map.
        const int number = static_cast<int>(i) + 1;
        CTreeListItem* row = m_list.InsertItem(map.Name.c_str(), root);
        m_list.SetItemText(row, m_selected.Name, 2);
        const tagMapLinkComponentInfo* link = nullptr;
        for (const tagMapLinkComponentInfo& l : manager->LinkComponents)
            if (l.SpotChildMapImageID == map.MapImageID) {
                link = &l;
                break;
            }
        const tagMapImageInfo* parentImage = nullptr;
        // A map counts as linked when the whole chain resolves: link, its place, and the image of
        // that place, with -1 meaning none. If a step is missing, the row gets a proposed name and
        // can still be chosen.
        if (link && link->MapComponentsID != -1) {
            const tagMapComponentsInfo* place = nullptr;
            for (const tagMapComponentsInfo& m : manager->MapComponents)
                if (m.MapComponentsID == link->MapComponentsID) {
                    place = &m;
                    break;
                }
            if (place && place->MapImageID != -1)
                for (const tagMapImageInfo& e : manager->MapImages)
                    if (e.MapImageID == place->MapImageID) {
                        parentImage = &e;
                        break;
                    }
        }
        CString spot, abbreviation;
        if (parentImage) {
            m_list.SetItemText(row, "<", 1);
            m_list.SetItemText(row, parentImage->Name, 3);
            ++m_nLinked;
            spot = link->Name;
            for (const tagMapLinkComponentInfo& l : manager->LinkComponents)
                if (l.MapComponentsID == link->MapComponentsID && l.SpotChildMapImageID == map.MapImageID) {
                    spot = l.Name;
                    break;
                }
        } else {
            // An unlinked third map is offered as Spot3 with the abbreviation LS-3.
            spot.Format("Spot%d", number);
        }
        abbreviation.Format("LS-%d", number);
        m_list.SetItemText(row, spot, 4);
        m_list.SetItemText(row, abbreviation, 5);
        m_list.SetItemData(row, static_cast<DWORD_PTR>(number));
    }
    m_list.Expand(root, TLE_EXPAND);
    return TRUE;
}

LRESULT CDialogImportLinkingSpot::OnListSelChanged(WPARAM, LPARAM lParam) {
    // The old picture is released first, so a map without a readable picture shows an empty frame
    // and not the previous map.
    m_preview.ReleasePicture();
    auto* row = reinterpret_cast<CTreeListItem*>(lParam);
    // A message without an item falls back to the list's own selection.
    if (!row) row = m_list.GetSelectedItem();
    const DWORD_PTR data = row ? m_list.GetItemData(row) : 0;
    // The range check keeps out rows without a map number and protects the m_maps index below.
    if (data >= 1 && data <= m_maps.size()) {
        if (CDatabase* db = shell::SetupDb()) {
            std::vector<tagMapImageInfo> rows;
            CString filter;
            filter.Format("[MapImageID] = %d", static_cast<int>(m_maps[data - 1].MapImageID));
            mappicture::LoadImageRows(db, filter, rows);
            // A broken picture comes back as an entry with an empty Picture, so both the block and
            // its size are checked before loading.
            for (const tagMapImageInfo& e : rows)
                if (e.Picture && e.Picture->Size()) {
                    m_preview.LoadFromBuffer(e.Picture->Data(), e.Picture->Size());
                    break;
                }
        }
        // The dialog paints the preview itself in OnPaint, so the control's frame is turned into
        // client coordinates and just that part is redrawn.
        CRect frame;
        if (CWnd* w = GetDlgItem(IDC_MLS_PREVIEW)) {
            w->GetWindowRect(&frame);
            ScreenToClient(&frame);
            InvalidateRect(&frame, TRUE);
        }
    }
    if (row) {
        // These are proposals the user may edit; OnOK reads the fields, not the list.
        SetDlgItemText(IDC_MLS_NAME, m_list.GetItemText(row, 4));
        SetDlgItemText(IDC_MLS_ABBREVIATION, m_list.GetItemText(row, 5));
    }
    return 0;
}

void CDialogImportLinkingSpot::OnPaint() {
    // Created before the early return below, because it is what validates the update region;
    // without it Windows would keep sending WM_PAINT.
    CPaintDC dc(this);
    CWnd* w = GetDlgItem(IDC_MLS_PREVIEW);
    if (!w) return;
    CRect frame;
    w->GetWindowRect(&frame);
    ScreenToClient(&frame);
    if (IPicture* pic = m_preview.GetPicture()) {
        OLE_XSIZE_HIMETRIC hw = 0;
        OLE_YSIZE_HIMETRIC hh = 0;
        pic->get_Width(&hw);
        pic->get_Height(&hh);
        // Picture sizes are in HIMETRIC with the y axis pointing up, so the source starts at hh
        // and runs by -hh; otherwise the image would appear upside down. It is stretched to the
        // frame without keeping its proportions.
        pic->Render(dc.GetSafeHdc(), frame.left, frame.top, frame.Width(), frame.Height(), 0, hh, hw, -hh, &frame);
    } else {
        dc.FillSolidRect(&frame, GetSysColor(COLOR_BTNFACE));
    }
    mappicture::FrameBox(&dc, frame, GetSysColor(COLOR_BTNSHADOW));
}

// Turns the chosen child map into a link on the selected map. Each failed check returns before
// anything is appended and leaves the dialog open, some with a message and some silently.
void CDialogImportLinkingSpot::OnOK() {
    CTreeListItem* row = m_list.GetSelectedItem();
    if (!row) return;
    CString name, abbreviation;
    GetDlgItemText(IDC_MLS_NAME, name);
    GetDlgItemText(IDC_MLS_ABBREVIATION, abbreviation);
    if (name.IsEmpty()) {
        Box(this, IDS_MLS_ENTER_NAME, MB_OK);
        return;
    }
    if (m_list.GetItemText(row, 1) == "<") {
        Box(this, IDS_MAP_LINKED_ELSEWHERE, MB_OK);
        return;
    }
    CWndMap* map = m_pSettings->Grid().SelectedMap();
    if (!map || !map->m_bHasComponents) return;
    const LONG m = map->m_nMapComponentsID;
    tagMapLinkComponentInfo link;
    // Copied before the comparison, so names are compared in the form in which they are kept in
    // the field.
    zyv::Utf8CopyToField(link.Name, name.GetString());
    for (const tagMapLinkComponentInfo& l : m_pSettings->Manager()->LinkComponents)
        if (l.MapComponentsID == m && std::strcmp(l.Name, link.Name) == 0) {
            Box(this, IDS_MLS_NAME_TAKEN, MB_OK | MB_ICONWARNING);
            SetDlgItemText(IDC_MLS_NAME, "");
            m_list.SetFocus();
            UpdateData(FALSE);
            return;
        }
    const DWORD_PTR data = m_list.GetItemData(row);
    // The heading row and rows without a map number end here, before the number is used as an
    // index.
    if (data < 1 || data > m_maps.size()) return;
    link.MapComponentsID = m;
    zyv::Utf8CopyToField(link.Abbreviation, abbreviation.GetString());
    // A new spot starts at the origin until it is moved.
    link.PositionX = link.PositionY = 0;
    link.SpotChildMapGroupID = m_child.MapGroupID;
    link.SpotChildMapGroupLayerID = m_child.MapGroupLayerID;
    link.SpotChildMapGroupLayerNumber = m_child.LayerNumber;
    link.SpotChildMapImageID = m_maps[data - 1].MapImageID;
    // -1 means no parent; this link leads downwards to the child map.
    link.SpotParentMapGroupID = link.SpotParentMapGroupLayerID = -1;
    link.SpotParentMapGroupLayerNumber = -1;
    link.SpotParentMapImageID = -1;
    link.Stored = link.Changed = 0;
    m_pSettings->Manager()->AppendLinkComponent(link);
    EndDialog(IDOK);
}

// ============================================================================
// CDialogRotateComponent (757)

BEGIN_MESSAGE_MAP(CDialogRotateComponent, CDialog)
ON_CONTROL_RANGE(BN_CLICKED, IDC_ROT_45, IDC_ROT_270, OnChoose)
END_MESSAGE_MAP()

CDialogRotateComponent::CDialogRotateComponent(CWnd* pParent) : CDialog(IDD, pParent) {}

BOOL CDialogRotateComponent::OnInitDialog() {
    CDialog::OnInitDialog();
    // In m_choice 0 means chosen and -1 not chosen, so the dialog opens without a rotation.
    for (int& c : m_choice) c = -1;
    return TRUE;
}

void CDialogRotateComponent::OnChoose(UINT id) {
    // Sets the clicked button's entry to 0 and the others to -1. This needs the four button IDs to
    // be consecutive, starting at IDC_ROT_45.
    for (int i = 0; i < 4; ++i) m_choice[i] = IDC_ROT_45 + static_cast<UINT>(i) == id ? 0 : -1;
}

// Directions run from 0 to 7 in steps of 45 degrees, and kSteps holds the four choices 45, 90, 180
// and 270. From direction 5, turning by 270 gives 5 + 6 = 11, which wraps to 3. The largest sum is
// 13, so subtracting 8 once is enough. Without a choice the direction stays as it is.
int CDialogRotateComponent::Turned(int current) const {
    static const int kSteps[4] = {1, 2, 4, 6};
    if (current < 0 || current > 7) current = 0;  // drawn as direction 0 too
    for (int i = 0; i < 4; ++i)
        if (m_choice[i] == 0) {
            const int sum = current + kSteps[i];
            return sum >= 8 ? sum - 8 : sum;
        }
    return current;
}

// Writes the new direction to the component's row, calculated from the caller's current value and
// not from the row. With no button chosen the row is still rewritten unchanged and the answer is
// true. A missing database answers false silently, a missing row with a message.
bool CDialogRotateComponent::SaveRotation(LONG subMapComponentsDeviceId, int current) {
    CDatabase* db = shell::SetupDb();
    if (!db) return false;
    CString filter;
    filter.Format("[SubMapComponentsDeviceID] = %d", static_cast<int>(subMapComponentsDeviceId));
    bool found = false;
    shell::UseRecordset<CRSSubMapComponentsDevice>(db, filter, nullptr, [&](CRSSubMapComponentsDevice& rs) {
        for (; !rs.IsEOF(); rs.MoveNext()) {
            found = true;
            rs.Edit();
            if (m_choice[0] == 0 || m_choice[1] == 0 || m_choice[2] == 0 || m_choice[3] == 0)
                rs.m_Rotate = Turned(current);
            rs.Update();
        }
    });
    if (!found) {
        Box(this, IDS_MAP_NO_COMPONENT_ROW, MB_OK);
        return false;
    }
    return true;
}
