// The map viewer's view: the tree of the user's maps, the grid, the events
// and the instant requests.
#include <siteviewer/BrisvaneView.h>

#include <siteviewer/Brisvane.h>
#include <siteviewer/MainFrame.h>
#include <siteviewer/resource.h>

#include <clientdb/credentials.h>
#include <clientdb/recordsets.h>
#include <clientdb/userecordset.h>
#include <mappicture/DialogComponentDetail.h>
#include <mfc/minmaxinfo.h>
#include <mfc/msgbox.h>
#include <win/utf8text.h>
#include <win/window.h>
#include <zyvcommon/Console.h>

#include <cstddef>
#include <cstring>

// The request blocks as the client and the instant viewer read them.
static_assert(sizeof(tagInstantPlayerRequest) == 8080 && sizeof(tagDeviceInfo) == 5680);
static_assert(sizeof(tagSmallCameraInfo) == 6216 && sizeof(tagPlugInDeviceInfo) == 1576);
// FolderName lies between offsets 8 and 264, which gives it 256 bytes, terminator included.
static_assert(sizeof(tagSnapshotOptInfo) == 268 && offsetof(tagSnapshotOptInfo, FolderName) == 8 &&
              offsetof(tagSnapshotOptInfo, FileFormat) == 264);
static_assert(sizeof(tagDeviceEventInfo) == CD_EVENTRECORD_SIZE && CD_VIDEOOPTION_SIZE == 48 &&
              CD_WINDOWPOSINFO_SIZE == 72);

using namespace brisvane;
using clientdb::UseRecordset;
using zyv::Utf8CopyToField;

namespace {
// The latest view constructed. The destructor clears it only if it still points to that view, so a
// newer one is not lost.
CBrisvaneView* s_pView = nullptr;
constexpr UINT kGridId = 3002;
constexpr int kTreeWidth = 250, kMapAreaLeft = 255, kToolbarHeight = 32;

// Null when there is no application object or the database cannot be opened; in the second case
// SetupDatabase has told the user. It is also handed to m_maps as a function, so the database is
// looked up when it is needed.
CDatabase* AppDatabase() { return BrisvaneApp() ? BrisvaneApp()->SetupDatabase() : nullptr; }

// Tree item data: a layer or an image, told apart by the low bit.
DWORD_PTR LayerData(tagMapGroupLayerInfo* l) { return reinterpret_cast<DWORD_PTR>(l); }
// The records hold pointers and are aligned accordingly, so the low bit of their address is free
// for the mark. ShowTreeItem must mask it off before using the pointer.
DWORD_PTR ImageData(tagMapImageInfo* i) { return reinterpret_cast<DWORD_PTR>(i) | 1; }
}  // namespace

IMPLEMENT_DYNCREATE(CBrisvaneView, CView)

BEGIN_MESSAGE_MAP(CBrisvaneView, CView)
ON_WM_CREATE()
ON_WM_SIZE()
ON_WM_GETMINMAXINFO()
ON_WM_DESTROY()
ON_MESSAGE(WM_MAPEVENT, OnMapEvent)
ON_MESSAGE(WM_TREELIST_SELCHANGE_MOUSE, OnTreeSelect)
ON_MESSAGE(WM_TREELIST_SELCHANGE_KEY, OnTreeSelect)
ON_MESSAGE(WM_TREELIST_SELCHANGE_CODE, OnTreeSelect)
ON_MESSAGE(WM_MAPVIEW_COMMAND, OnMapViewCommand)
ON_NOTIFY(NM_CLICK, IDC_MAP_TREE, OnTreeClick)
ON_COMMAND_RANGE(ID_MAPTB_FULLSCREEN, ID_MAPTB_PARENTMAP, OnToolbarCommand)
ON_NOTIFY_RANGE(TTN_NEEDTEXT, ID_MAPTB_FULLSCREEN, ID_MAPTB_PARENTMAP, OnToolTipText)
END_MESSAGE_MAP()

CBrisvaneView* CBrisvaneView::Get() { return s_pView; }

// m_maps takes the user and group ids here, once, so the application must have read its command
// line before the view is created.
CBrisvaneView::CBrisvaneView()
    : m_maps(AppDatabase, BrisvaneApp() ? BrisvaneApp()->m_nUserID : 0,
             BrisvaneApp() ? BrisvaneApp()->m_nUserGroupID : 0) {
    s_pView = this;
}

CBrisvaneView::~CBrisvaneView() {
    if (s_pView == this) s_pView = nullptr;
}

// Creates the child windows with provisional rectangles; Layout gives them their real places
// later. Returning -1 makes the creation of the view itself fail.
int CBrisvaneView::OnCreate(LPCREATESTRUCT cs) {
    if (CView::OnCreate(cs) == -1) return -1;
    if (!m_toolbar.CreateEx(this, TBSTYLE_FLAT,
                            WS_CHILD | WS_VISIBLE | CBRS_GRIPPER | CBRS_ALIGN_TOP | CBRS_BORDER_LEFT | CBRS_FLYBY |
                                CBRS_TOOLTIPS | CBRS_SIZE_DYNAMIC,
                            CRect(0, 0, 0, 0), AFX_IDW_TOOLBAR) ||
        !m_toolbar.LoadToolBar(IDR_MAP_TOOLBAR))
        return -1;
    m_toolbar.SetWindowText("Map Toolbar");
    m_toolbar.LoadTrueColorToolBar(24, IDB_MAP_TOOLBAR, IDB_MAP_TOOLBAR, IDB_MAP_TOOLBAR_DISABLED);
    // Only full screen acts before a map's component is picked.
    for (UINT id = ID_MAPTB_INSTANTVIEW; id <= ID_MAPTB_PARENTMAP; ++id) EnableToolbarButton(id, FALSE);

    const COLORREF background = BrisvaneApp() ? BrisvaneApp()->m_crWindow : GetSysColor(COLOR_WINDOW);
    if (!m_tree.Create(WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(0, 32, kTreeWidth, 400), this, IDC_MAP_TREE))
        return -1;
    m_tree.SetStyle(TLC_TREELIST | TLC_SHOWSELALWAYS | TLC_SHOWSELFULLROWS | TLC_BUTTON | TLC_ROOTLINE |
                    TLC_TREELINE | TLC_IMAGE);
    m_tree.SetBkColor(background);
    // Failing to load the pictures is tolerated: the tree then works without them.
    if (m_treeImages.Create(IDB_MAP_TREE, 16, 1, RGB(192, 192, 192))) m_tree.SetImageList(&m_treeImages);
    m_tree.InsertColumn("Карта", TLF_TEXTALIGN_LEFT, kTreeWidth - 4);

    CString title;
    title.LoadString(IDS_MAP_NAME);
    CString label;
    label.Format("%s :", title.GetString());
    if (!m_mapName.Create(label, WS_CHILD | WS_VISIBLE | SS_LEFT, CRect(0, 400, kTreeWidth, 420), this, IDC_MAP_NAME))
        return -1;
    if (!m_components.Create(WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(0, 420, kTreeWidth, 600), this,
                             IDC_COMPONENT_LIST))
        return -1;
    m_components.SetStyle(TLC_TREELIST | TLC_SHOWSELALWAYS | TLC_SHOWSELFULLROWS | TLC_HEADER | TLC_BUTTON |
                          TLC_ROOTLINE | TLC_TREELINE);
    m_components.SetBkColor(background);
    CString column;
    column.LoadString(IDS_COLUMN_NAME);
    m_components.InsertColumn(column, TLF_TEXTALIGN_LEFT, 110);
    column.LoadString(IDS_COLUMN_ABBREVIATION);
    m_components.InsertColumn(column, TLF_TEXTALIGN_LEFT, 84);

    if (!m_grid.CreateGrid(this, CRect(kTreeWidth + 5, 32, 800, 600), kGridId)) return -1;
    // The grid works on this view's own m_maps, so both sides see the same records, and an event
    // applied there shows in the cells.
    m_grid.SetView(this, &m_maps);
    return 0;
}

// The order matters: the panels must exist before Reload, because filling the tree selects an item
// and the resulting display updates m_pControl. The null tests keep a repeated call from creating
// the panels twice.
void CBrisvaneView::OnInitialUpdate() {
    CView::OnInitialUpdate();
    if (!m_pControl) {
        m_pControl = new CDialogBrisvaneControl(this);
        m_pControl->Create(CDialogBrisvaneControl::IDD, this);
    }
    if (!m_pEvent) {
        m_pEvent = new CDialogBrisvaneEvent(this);
        m_pEvent->Create(CDialogBrisvaneEvent::IDD, this);
    }
    Layout();
    Reload();
    if (auto* frame = dynamic_cast<brisvane::CMainFrame*>(GetParentFrame())) frame->SetView(this);
}

// The toolbar across the top; on the left the map tree over the map's name
// and its component list; the map area on the right (all of the width below
// the toolbar in full screen).
void CBrisvaneView::Layout() {
    // Size messages can arrive while OnCreate is still making the children, hence this test and
    // the one for each child below.
    if (!m_hWnd) return;
    CRect rc;
    GetClientRect(&rc);
    // half is the tree's height, and the list gets what is left. With h = 632, half is 300: the
    // tree spans 32 to 332, the name 332 to 352, and the list's 280 pixels end at 632.
    const int w = rc.Width(), h = rc.Height(), half = (h - kToolbarHeight) / 2;
    if (m_toolbar.m_hWnd) m_toolbar.MoveWindow(0, 0, w, kToolbarHeight);
    const int show = m_bSidePanels ? SW_SHOW : SW_HIDE;
    if (m_tree.m_hWnd) {
        m_tree.MoveWindow(0, kToolbarHeight, kTreeWidth, half);
        m_tree.ShowWindow(show);
    }
    if (m_mapName.m_hWnd) {
        m_mapName.MoveWindow(0, half + kToolbarHeight, kTreeWidth, 20);
        m_mapName.ShowWindow(show);
    }
    if (m_components.m_hWnd) {
        m_components.MoveWindow(0, half + kToolbarHeight + 20, kTreeWidth, h - half - kToolbarHeight - 20);
        m_components.ShowWindow(show);
    }
    // The panels exist all the time, out of sight.
    for (CDialog* panel : {static_cast<CDialog*>(m_pControl), static_cast<CDialog*>(m_pEvent)})
        if (panel && panel->m_hWnd) {
            // They are modeless dialogs kept for their state and methods; the other methods go on
            // setting names and buttons on m_pControl while it is hidden.
            panel->MoveWindow(0, 0, 0, 0);
            panel->ShowWindow(SW_HIDE);
        }
    if (m_grid.m_hWnd) {
        if (m_bSidePanels)
            m_grid.MoveWindow(kMapAreaLeft, kToolbarHeight, w - kMapAreaLeft, h - kToolbarHeight);
        else
            m_grid.MoveWindow(0, kToolbarHeight, w, h - kToolbarHeight);
    }
}

void CBrisvaneView::OnSize(UINT nType, int cx, int cy) {
    CView::OnSize(nType, cx, cy);
    Layout();
}

// The view answers as the frame does.
void CBrisvaneView::OnGetMinMaxInfo(MINMAXINFO* mmi) {
    mmi->ptMinTrackSize = POINT{brisvane::kMinTrackWidth, brisvane::kMinTrackHeight};
}

void CBrisvaneView::OnDestroy() {
    // Destroys the window before the object and nulls the member, since other methods use a null
    // pointer as the sign that the panel is gone. The reference to the pointer is what lets one
    // lambda reset both members.
    auto end = [](auto*& panel) {
        if (!panel) return;
        if (panel->m_hWnd) panel->DestroyWindow();
        delete panel;
        panel = nullptr;
    };
    end(m_pControl);
    end(m_pEvent);
    CView::OnDestroy();
}

// Loads the maps afresh. Cells, component list, last clicked item and tree items all refer to the
// old records or items, so each is emptied before m_maps.Reload; done later, they could be left
// with pointers to records that are gone. FillTree then builds on the new records and shows the
// first one.
void CBrisvaneView::Reload() {
    m_grid.ShowLayer(nullptr);
    for (int i = 0; i < CWndBrisvaneManager::kCells; ++i)
        if (CWndMap* c = m_grid.Cell(i)) {
            c->ClearMapImage();
            c->SetImageRecord(nullptr);
            c->ClearSelection();
        }
    FillComponentList(nullptr);
    // Starts after the full-screen button, which stays usable whatever is selected.
    for (UINT id = ID_MAPTB_INSTANTVIEW; id <= ID_MAPTB_PARENTMAP; ++id) EnableToolbarButton(id, FALSE);
    // Cleared because the item is about to be deleted; a new item at the same address would
    // otherwise pass for one clicked before.
    m_pLastClicked = nullptr;
    if (m_tree.m_hWnd) m_tree.DeleteAllItems();
    m_maps.Reload();
    FillTree();
}

// Builds three levels: groups, their layers, and the maps of each layer. Layers and maps carry
// their record as item data, while groups carry none, which is how ShowTreeItem knows them.
void CBrisvaneView::FillTree() {
    if (m_pControl) m_pControl->EnableLayerButtons(FALSE);
    if (!m_tree.m_hWnd) return;
    m_tree.DeleteAllItems();
    for (tagMapGroupInfo* g : m_maps.TreeGroups()) {
        CTreeListItem* group = m_tree.InsertItem(g->Name);
        m_tree.SetItemImage(group, 0, 0, 0, 0);
        for (tagMapGroupLayerInfo* l : g->Layers) {
            CString name = l->Name;
            // The mark stands behind the name in the tree only; the record's own Name is
            // unchanged.
            if (l->LastLayer == 1) name += "(*)";
            CTreeListItem* layer = m_tree.InsertItem(name, group);
            m_tree.SetItemData(layer, LayerData(l));
            m_tree.SetItemImage(layer, 1, 1, 1, 1);
            for (tagMapImageInfo* image : l->Slots) {
                // A layer's slots may be empty, so null entries are passed over.
                if (!image) continue;
                CTreeListItem* item = m_tree.InsertItem(image->Name, layer);
                m_tree.SetItemData(item, ImageData(image));
                m_tree.SetItemImage(item, 2, 2, 2, 2);
            }
            m_tree.Expand(layer, TLE_EXPAND);
        }
        m_tree.Expand(group, TLE_EXPAND);
    }
    // The first group's first layer, or that layer's first map when it has
    // one, is shown.
    CTreeListItem* first = m_tree.GetRootItem();
    // With no groups, or with a first group that has no layers, nothing is selected and the grid
    // stays empty.
    if (!first || !(first = m_tree.GetChildItem(first))) return;
    if (CTreeListItem* map = m_tree.GetChildItem(first)) first = map;
    m_tree.SelectItem(first);  // the selection change shows it
}

void CBrisvaneView::ShowTreeItem(CTreeListItem* item) {
    if (!item) return;
    const DWORD_PTR data = m_tree.GetItemData(item);
    if (!data) return;  // a group shows nothing
    // An odd value is a map and an even one a layer, as ImageData and LayerData made them.
    if (data & 1) ShowMap(reinterpret_cast<tagMapImageInfo*>(data & ~DWORD_PTR{1}));
    else ShowLayer(reinterpret_cast<tagMapGroupLayerInfo*>(data));
}

// Serves both trees for selection by mouse, key or code: wParam holds the control's id and lParam
// the item. A change in the component list marks the component on the map, and one in the map tree
// shows a layer or map.
LRESULT CBrisvaneView::OnTreeSelect(WPARAM wParam, LPARAM lParam) {
    if (wParam == IDC_COMPONENT_LIST) {
        SelectComponentOnMap();
        return 0;
    }
    auto* item = reinterpret_cast<CTreeListItem*>(lParam);
    // An item without a parent is a group and is ignored.
    if (wParam == IDC_MAP_TREE && item && m_tree.GetParentItem(item)) ShowTreeItem(item);
    return 0;
}

// A click on the item clicked last (on its text) shows it once more: the
// grid may have moved on since.
void CBrisvaneView::OnTreeClick(NMHDR* nm, LRESULT* result) {
    *result = 0;
    const auto* click = reinterpret_cast<const NMTREELIST*>(nm);
    // A click beside the items carries none and leaves the remembered one as it is.
    if (!click->pItem) return;
    if (click->pItem != m_pLastClicked) {
        // The first click on an item is only remembered; if it changes the selection, OnTreeSelect
        // does the showing.
        m_pLastClicked = click->pItem;
        return;
    }
    if (click->uFlags & (TVHT_ONITEMICON | TVHT_ONITEMLABEL | TVHT_ONITEMSTATEICON)) ShowTreeItem(click->pItem);
}

// Finds the item by its tagged record address, not by name, so maps of the same name are not
// confused. Selecting it raises the selection change that shows the map. An image not in the tree
// changes nothing.
void CBrisvaneView::SelectMapInTree(const tagMapImageInfo* image) {
    if (!image || !m_tree.m_hWnd) return;
    // The const_cast serves only to build the number to compare; the record is not written to.
    const DWORD_PTR wanted = ImageData(const_cast<tagMapImageInfo*>(image));
    for (CTreeListItem* g = m_tree.GetRootItem(); g; g = m_tree.GetNextSiblingItem(g))
        for (CTreeListItem* l = m_tree.GetChildItem(g); l; l = m_tree.GetNextSiblingItem(l))
            for (CTreeListItem* m = m_tree.GetChildItem(l); m; m = m_tree.GetNextSiblingItem(m))
                if (m_tree.GetItemData(m) == wanted) {
                    m_tree.SelectItem(m);
                    m_tree.EnsureVisible(m);
                    return;
                }
}

// Shows all the maps of a layer as a square of cells, then sends the grid a click for cell 0, so
// that a layer starts from its first cell and not from the previous selection.
void CBrisvaneView::ShowLayer(tagMapGroupLayerInfo* layer) {
    if (!layer) return;
    // LayoutSize is the number of cells along one side, held to 1 to 8. A stored 3 shows 9 cells,
    // 0 shows one, and 12 shows 64.
    const int k = layer->LayoutSize < 1 ? 1 : layer->LayoutSize > 8 ? 8 : layer->LayoutSize;
    m_grid.SetVisibleCount(k * k);
    m_grid.ShowLayer(layer);
    m_grid.ArrangeCells();
    if (m_pControl) {
        m_pControl->EnableDirectionButtons(FALSE);
        m_pControl->DisableMapButtons();
        m_pControl->EnableLayerButtons(FALSE);
    }
    EnableToolbarButton(ID_MAPTB_PARENTMAP, FALSE);
    m_grid.SendMessage(WM_MAPWND_CLICK, 0, 0);
    if (m_pControl) {
        m_pControl->SetLayerName(layer->Name);
        // The first slot may be empty, and the map's name is then blank.
        m_pControl->SetMapName(layer->Slots[0] ? layer->Slots[0]->Name : "");
        m_pControl->SetModeInfo("Layer", k * k, 0);
    }
}

// Loads the whole layer into the grid and then enlarges the one cell that holds this map, so the
// neighbouring maps are already in place when the grid goes back to the layer.
void CBrisvaneView::ShowMap(tagMapImageInfo* image) {
    if (!image || !image->Layer) return;
    // ScreenNumber is used as a cell index below, so a record with a number outside the grid is
    // not shown at all.
    if (image->ScreenNumber < 0 || image->ScreenNumber >= CWndBrisvaneManager::kCells) return;
    const int k = image->Layer->LayoutSize < 1 ? 1 : image->Layer->LayoutSize > 8 ? 8 : image->Layer->LayoutSize;
    m_grid.SetVisibleCount(k * k);
    m_grid.ShowLayer(image->Layer);
    m_grid.SendMessage(WM_MAPWND_CLICK, static_cast<WPARAM>(image->ScreenNumber), 0);
    // Both members are set before ArrangeCells, which lays out the cells again; otherwise the cell
    // would not appear enlarged until the next arrangement.
    m_grid.m_bMaximized = true;
    m_grid.m_nMaximized = image->ScreenNumber;
    m_grid.ArrangeCells();
    if (m_pControl) {
        m_pControl->EnableDirectionButtons(TRUE);
        m_pControl->EnableLayerButtons(FALSE);
        m_pControl->SetLayerName(image->Layer->Name);
        m_pControl->SetMapName(image->Name);
        m_pControl->SetModeInfo("Map", k * k, image->ScreenNumber);
    }
}

// Rebuilds the label and the list for one map. Null leaves just the title with a colon and an
// empty list, which is how Reload clears both.
void CBrisvaneView::FillComponentList(const tagMapImageInfo* image) {
    CString title;
    title.LoadString(IDS_MAP_NAME);
    CString label;
    if (image) label.Format("%s : %s", title.GetString(), image->Name);
    else label.Format("%s :", title.GetString());
    if (m_mapName.m_hWnd) m_mapName.SetWindowText(label);
    if (!m_components.m_hWnd) return;
    m_components.DeleteAllItems();
    if (!image) return;
    CTreeListItem* roots[4];
    for (int kind = 0; kind < 4; ++kind) {
        CString text;
        // Relies on the four string ids following each other in the order of the kinds, link spots
        // first. FindComponentRoot counts on the same order.
        text.LoadString(IDS_ROOT_LINKSPOTS + kind);
        roots[kind] = m_components.InsertItem(text);
    }
    if (const tagMapComponentsInfo* set = image->Components) {
        for (const tagSubMapComponentsLinkInfo* l : set->Links) {
            CTreeListItem* row = m_components.InsertItem(l->Name, roots[0]);
            m_components.SetItemText(row, l->Abbreviation, 1);
        }
        for (const tagSubMapComponentsDeviceInfo* d : set->Devices) {
            // ComponentsType is used directly as the index into roots, so records of other types
            // must be dropped first.
            if (d->ComponentsType < kCamera || d->ComponentsType > kRelayOutput) continue;
            CString text;
            // Rows keep no pointer to their record. SelectComponentInList and SelectComponentOnMap
            // find them by this text, so its format must be changed in all three places together.
            text.Format("%s. %s", d->DeviceName, d->ComponentsName);
            CTreeListItem* row = m_components.InsertItem(text, roots[d->ComponentsType]);
            m_components.SetItemText(row, d->Abbreviation, 1);
        }
    }
    for (CTreeListItem* root : roots) m_components.Expand(root, TLE_EXPAND);
    if (m_grid.m_bMaximized && m_pControl) m_pControl->EnableDirectionButtons(TRUE);
}

// Finds a root by its displayed text, so the four strings must differ from one another. Kinds
// outside 0 to 3 give null, as does a list that has not been filled.
CTreeListItem* CBrisvaneView::FindComponentRoot(int kind) const {
    if (kind < 0 || kind > 3 || !m_components.m_hWnd) return nullptr;
    CString wanted;
    wanted.LoadString(IDS_ROOT_LINKSPOTS + kind);
    for (CTreeListItem* r = m_components.GetRootItem(); r; r = m_components.GetNextSiblingItem(r))
        if (m_components.GetItemText(r) == wanted) return r;
    return nullptr;
}

// Leads from the map to the list: rebuilds the row's text and selects the first row under that
// kind's root that equals it. Link spots are listed by name alone, so deviceName is not used for
// kind 0. Without a match the selection stays as it was.
void CBrisvaneView::SelectComponentInList(int kind, const char* deviceName, const char* componentName) {
    CTreeListItem* root = FindComponentRoot(kind);
    if (!root) return;
    CString wanted;
    if (kind == 0) wanted = componentName;
    else wanted.Format("%s. %s", deviceName, componentName);
    for (CTreeListItem* c = m_components.GetChildItem(root); c; c = m_components.GetNextSiblingItem(c))
        if (m_components.GetItemText(c) == wanted) {
            m_components.SelectItem(c);
            m_components.EnsureVisible(c);
            // Repaints the list at once instead of waiting for the next paint message.
            m_components.UpdateWindow();
            return;
        }
}

// Leads from the list to the map: takes the selected row's two texts, looks for the record with
// the same texts in the selected cell's map, and marks it there. It does nothing when a root is
// selected or the cell has no map.
void CBrisvaneView::SelectComponentOnMap() {
    CTreeListItem* item = m_components.GetSelectedItem();
    if (!item) return;
    CTreeListItem* parent = m_components.GetParentItem(item);
    if (!parent) return;  // a root
    CWndMap* cell = m_grid.SelectedCell();
    const tagMapImageInfo* image = cell ? cell->ImageRecord() : nullptr;
    if (!image || !image->Components) return;
    const CString name = m_components.GetItemText(item, 0), abbreviation = m_components.GetItemText(item, 1);
    auto select = [&](int x, int y, tagSubMapComponentsDeviceInfo* device, tagSubMapComponentsLinkInfo* link) {
        // One of the two pointers is null on every call, so a cell has either a device or a link
        // selected and never both.
        cell->m_pSelectedDevice = device;
        cell->m_pSelectedLink = link;
        // Positions are stored as percentages of the cell: x = 50 in a cell 640 wide gives 320.
        // That way the point follows the cell's current size.
        cell->m_ptSelected = {x * cell->m_nClientWidth / 100, y * cell->m_nClientHeight / 100};
        cell->SendMessage(WM_MAPWND_SELECT, 1, 0);
        cell->Invalidate(FALSE);
        cell->UpdateWindow();
    };
    // The row's root decides which records are searched, because link rows show a bare name and
    // device rows a combined one.
    if (parent == FindComponentRoot(0)) {
        for (tagSubMapComponentsLinkInfo* l : image->Components->Links)
            if (name == l->Name && abbreviation == l->Abbreviation) {
                select(l->PositionX, l->PositionY, nullptr, l);
                return;
            }
        return;
    }
    for (tagSubMapComponentsDeviceInfo* d : image->Components->Devices) {
        CString text;
        text.Format("%s. %s", d->DeviceName, d->ComponentsName);
        // The abbreviation is compared too, which tells apart components that share a device and a
        // name. If both texts are the same, the first record wins.
        if (name == text && abbreviation == d->Abbreviation) {
            select(d->PositionX, d->PositionY, d, nullptr);
            return;
        }
    }
}

// Fills the caller's array with the abbreviations, not the full names, of the selected map's link
// spots and returns how many were written. Links beyond the 64th are left out, and 0 means no map
// or no links.
int CBrisvaneView::FillLinkSpotNames(CString names[64]) const {
    const CWndMap* cell = m_grid.SelectedCell();
    const tagMapImageInfo* image = cell ? cell->ImageRecord() : nullptr;
    if (!image || !image->Components) return 0;
    int n = 0;
    for (const tagSubMapComponentsLinkInfo* l : image->Components->Links) {
        if (n == 64) break;
        names[n++] = l->Abbreviation;
    }
    return n;
}

// Ids outside the map toolbar's range and calls made before the toolbar exists are ignored, so
// callers need not check either.
void CBrisvaneView::EnableToolbarButton(UINT id, BOOL enable) {
    if (id < ID_MAPTB_FULLSCREEN || id > ID_MAPTB_PARENTMAP || !m_toolbar.m_hWnd) return;
    m_toolbar.SendMessage(TB_ENABLEBUTTON, id, MAKELONG(enable ? TRUE : FALSE, 0));
}

BOOL CBrisvaneView::IsToolbarButtonEnabled(UINT id) const {
    return m_toolbar.m_hWnd && m_toolbar.SendMessage(TB_ISBUTTONENABLED, id, 0) ? TRUE : FALSE;
}

// Makes the toolbar fit the selected component. All component buttons are switched off first and
// those of the new kind on afterwards, so nothing stays enabled from the previous selection; a
// kind outside 1 to 4 leaves them all off.
void CBrisvaneView::SetSelectionKind(int kind) {
    m_nSelectionKind = kind;
    // Stops before the parent-map button, which depends on the layer shown and not on the selected
    // component.
    for (UINT id = ID_MAPTB_INSTANTVIEW; id <= ID_MAPTB_LINKEDMAP; ++id) EnableToolbarButton(id, FALSE);
    CConsole::Trace("Type = %d !!!\n", kind);
    switch (kind) {
    case 1:
        CConsole::Trace("LinkSpot !!!\n");
        EnableToolbarButton(ID_MAPTB_LINKEDMAP, TRUE);
        break;
    case 2:
        CConsole::Trace("Camera 1 !!!\n");
        EnableToolbarButton(ID_MAPTB_INSTANTVIEW, TRUE);
        EnableToolbarButton(ID_MAPTB_INSTANTPLAY, TRUE);
        break;
    case 3:
        CConsole::Trace("Camera 2 !!!\n");
        EnableToolbarButton(ID_MAPTB_INSTANTVIEW, TRUE);
        break;
    case 4:
        CConsole::Trace("Relay !!!\n");
        EnableToolbarButton(ID_MAPTB_RELAYON, TRUE);
        EnableToolbarButton(ID_MAPTB_RELAYOFF, TRUE);
        break;
    default: break;
    }
}

void CBrisvaneView::OnToolbarCommand(UINT id) {
    // Indexed by the distance from the first button's id, so the codes must stay in the order of
    // the ids: the full-screen button sends 19. Adding a button within the range needs an entry
    // here as well.
    static constexpr int kCodes[] = {19, 14, 15, 16, 17, 18, 11};
    if (id < ID_MAPTB_FULLSCREEN || id > ID_MAPTB_PARENTMAP) return;
    SendMessage(WM_MAPVIEW_COMMAND, static_cast<WPARAM>(kCodes[id - ID_MAPTB_FULLSCREEN]), 0);
}

// Toolbar clicks and other senders of WM_MAPVIEW_COMMAND meet here, and the grid carries out the
// command.
LRESULT CBrisvaneView::OnMapViewCommand(WPARAM wParam, LPARAM) {
    m_grid.RunCommand(static_cast<int>(wParam));
    // After command 4 the same buttons are switched off as in ShowLayer. This comes after
    // RunCommand, so it overrides whatever the grid set while running.
    if (wParam == 4) {
        if (m_pControl) {
            m_pControl->EnableDirectionButtons(FALSE);
            m_pControl->DisableMapButtons();
        }
        EnableToolbarButton(ID_MAPTB_PARENTMAP, FALSE);
    }
    return 0;
}

void CBrisvaneView::OnToolTipText(NMHDR* nm, LRESULT* result) {
    auto* info = reinterpret_cast<NMTTDISPINFO*>(nm);
    CString text;
    // The string with the same id as the button is its tip, so a new button needs a string under
    // its own id.
    text.LoadString(static_cast<UINT>(nm->idFrom));
    std::strncpy(info->szText, text.GetString(), sizeof info->szText - 1);
    // strncpy writes no terminator when the text fills the buffer, so longer tips are cut and
    // ended here.
    info->szText[sizeof info->szText - 1] = 0;
    *result = 0;
}

// wParam is a pointer to the event, so the sender must keep the record alive until this handler
// returns; that calls for sending the message, not posting it.
LRESULT CBrisvaneView::OnMapEvent(WPARAM wParam, LPARAM) {
    const auto* event = reinterpret_cast<const tagDeviceEventInfo*>(wParam);
    if (!event) return 0;
    // The grid repaints after the event is applied in full.
    const brisvane::tagSubMapComponentsDeviceInfo* raised = nullptr;
    // ApplyEvent changes the map records and reports through raised which component the event
    // concerns. Only with such a component does the event panel get it.
    if (!m_maps.ApplyEvent(*event, &raised)) return 0;
    m_grid.ScheduleBlink();
    if (raised && m_pEvent) m_pEvent->ShowEvent(*event, *raised);
    return 0;
}

// Fills m_camera.DeviceInfo from the device's row and the model and firmware rows it names. It
// clears the whole of m_camera first, so LoadCameraRow and any other field must come afterwards.
// False means no database or no such device. On success the block holds the password from
// OpenCredential, and the caller has to clear it after use.
bool CBrisvaneView::LoadDeviceInfo(int deviceId) {
    std::memset(&m_camera, 0, sizeof m_camera);
    CDatabase* db = AppDatabase();
    if (!db) return false;
    tagDeviceInfo info{};
    bool found = false;
    CString filter;
    filter.Format("[DeviceID] = %d", deviceId);
    UseRecordset<CRSDevice>(db, filter, nullptr, [&](CRSDevice& rs) {
        if (rs.IsEOF()) return;
        found = true;
        info.DeviceID = rs.m_DeviceID;
        Utf8CopyToField(info.Name, rs.m_Name.GetString());
        Utf8CopyToField(info.Description, rs.m_Description.GetString());
        info.ModelID = rs.m_ModelID;
        info.FirmwareID = rs.m_FirmwareID;
        Utf8CopyToField(info.SerialNumber, rs.m_SerialNumber.GetString());
        Utf8CopyToField(info.ConnectionType, rs.m_ConnectionType.GetString());
        Utf8CopyToField(info.Connection, rs.m_Connection.GetString());
        info.Port = rs.m_Port;
        Utf8CopyToField(info.UserName, rs.m_UserName.GetString());
        Utf8CopyToField(info.Password, clientdb::OpenCredential(rs.m_Password.GetString()).c_str());
        Utf8CopyToField(info.AdministratorOfDevice, rs.m_AdministratorOfDevice.GetString());
        Utf8CopyToField(info.ContactPhoneNumber, rs.m_ContactPhoneNumber.GetString());
        // The table keeps these in numbered columns and the record in arrays; the order here
        // decides which column fills which element.
        const CString* locations[5] = {&rs.m_Location1, &rs.m_Location2, &rs.m_Location3, &rs.m_Location4,
                                       &rs.m_Location5};
        for (int i = 0; i < 5; ++i) Utf8CopyToField(info.Location[i], locations[i]->GetString());
        const CString* notes[4] = {&rs.m_Notes1, &rs.m_Notes2, &rs.m_Notes3, &rs.m_Notes4};
        for (int i = 0; i < 4; ++i) Utf8CopyToField(info.Notes[i], notes[i]->GetString());
        info.Port2 = rs.m_Port2;
        info.Port3 = rs.m_Port3;
        info.Port4 = rs.m_Port4;
        info.Port5 = rs.m_Port5;
    });
    // The model and firmware queries need the ids just read. Unlike a missing device, a missing
    // model or firmware row is no failure; its fields just stay zero.
    if (!found) return false;
    CString model;
    model.Format("[ModelID] = %d", info.ModelID);
    UseRecordset<CRSModel>(db, model, nullptr, [&](CRSModel& rs) {
        if (rs.IsEOF()) return;
        Utf8CopyToField(info.ModelName, rs.m_ModelName.GetString());
        info.NumberOfChannels = rs.m_NumberOfChannels;
    });
    CString firmware;
    firmware.Format("[FirmwareID] = %d", info.FirmwareID);
    UseRecordset<CRSFirmware>(db, firmware, nullptr, [&](CRSFirmware& rs) {
        if (!rs.IsEOF()) Utf8CopyToField(info.FirmwareName, rs.m_FirmwareName.GetString());
    });
    std::memcpy(m_camera.DeviceInfo, &info, sizeof info);
    std::memset(info.Password, 0, sizeof info.Password);
    return true;
}

// Adds the camera's id and name to m_camera. When it returns false both keep their earlier values,
// which after LoadDeviceInfo are zero and empty.
bool CBrisvaneView::LoadCameraRow(int deviceId, int cameraNumber) {
    CDatabase* db = AppDatabase();
    if (!db) return false;
    bool found = false;
    CString filter;
    filter.Format("[DeviceID] = %d AND [CameraNumber] = %d", deviceId, cameraNumber);
    UseRecordset<brisvane::CRSCamera>(db, filter, nullptr, [&](brisvane::CRSCamera& rs) {
        if (rs.IsEOF()) return;
        found = true;
        m_camera.CameraID = rs.m_CameraID;
        Utf8CopyToField(m_camera.CameraName, rs.m_Name.GetString());
    });
    return found;
}

// Fills the request from the component and the database and sends it to the client's window,
// returning the client's answer. 0 also stands for a request that was not sent: no camera, no
// device or camera row, or no client window.
LRESULT CBrisvaneView::SendInstantPlayRequest(const tagSubMapComponentsDeviceInfo* camera) {
    if (!camera) return 0;
    CBrisvaneApp* app = BrisvaneApp();
    std::memset(&m_playRequest, 0, sizeof m_playRequest);
    m_playRequest.Source = 1;
    m_playRequest.DeviceID = camera->DeviceID;
    m_playRequest.CameraNumber = camera->ComponentsNumber2;
    m_playRequest.UserID = app ? app->m_nUserID : 0;
    m_playRequest.DeviceID2 = camera->DeviceID;
    // Called before any use of m_camera below, as it replaces the contents left by an earlier
    // request.
    if (!LoadDeviceInfo(camera->DeviceID)) return 0;
    std::memcpy(&m_playRequest.DeviceInfo, m_camera.DeviceInfo, sizeof m_playRequest.DeviceInfo);
    // The client never passes the device's password on: it does not leave
    // this program either.
    std::memset(m_playRequest.DeviceInfo.Password, 0, sizeof m_playRequest.DeviceInfo.Password);
    // m_camera is a member and would otherwise keep the password after this call. It is cleared
    // before LoadCameraRow, so the early return there does not leave it behind.
    std::memset(reinterpret_cast<tagDeviceInfo*>(m_camera.DeviceInfo)->Password, 0, sizeof(tagDeviceInfo::Password));
    std::memcpy(m_playRequest.DeviceName, m_playRequest.DeviceInfo.Name, sizeof m_playRequest.DeviceName);
    m_playRequest.CameraNumber2 = camera->ComponentsNumber2;
    if (!LoadCameraRow(camera->DeviceID, camera->ComponentsNumber2)) return 0;
    m_playRequest.CameraID = m_camera.CameraID;
    Utf8CopyToField(m_playRequest.CameraName, m_camera.CameraName);
    Utf8CopyToField(m_playRequest.CameraName2, m_camera.CameraName);
    if (!app || !app->m_hClientWnd) return 0;
    COPYDATASTRUCT cds{CD_INSTANTPLAYREQUEST, CD_INSTANTPLAYREQUEST_SIZE, &m_playRequest};
    // WM_COPYDATA has to be sent and not posted: Windows copies the block across for the length of
    // the call, and m_playRequest stays unchanged meanwhile.
    return ::SendMessage(app->m_hClientWnd, WM_COPYDATA, static_cast<WPARAM>(HwndToValue(m_hWnd)),
                         reinterpret_cast<LPARAM>(&cds));
}

namespace {
// Carries the wanted title in and the count out through the single LPARAM that EnumWindows passes
// on.
struct ViewerCount {
    CString title;
    int count = 0;
};
BOOL CALLBACK CountViewer(HWND h, LPARAM lParam) {
    auto* c = reinterpret_cast<ViewerCount*>(lParam);
    char text[256] = {};
    ::GetWindowText(h, text, 255);  // the first 254 characters
    // The title must match in full; a window whose title only begins with the text is not counted.
    if (c->title == text) ++c->count;
    // FALSE would end the enumeration at this window and leave the rest uncounted.
    return TRUE;
}
}  // namespace

// Goes through all top-level windows on the desktop, so viewers opened by other processes under
// the same title count towards the limit too.
int CBrisvaneView::CountInstantViewers() {
    ViewerCount c;
    c.title.LoadString(IDS_INSTANT_VIEWER);
    ::EnumWindows(CountViewer, reinterpret_cast<LPARAM>(&c));
    return c.count;
}

// Fills m_snapshot from the user's row. Without a row or a database it falls back to defaults, so
// the viewer gets usable options either way.
void CBrisvaneView::LoadSnapshotOptions() {
    CBrisvaneApp* app = BrisvaneApp();
    const int user = app ? app->m_nUserID : 0;
    std::memset(&m_snapshot, 0, sizeof m_snapshot);
    bool found = false;
    if (CDatabase* db = AppDatabase()) {
        CString filter;
        filter.Format("[UserID] = %d", user);
        UseRecordset<CRSSnapshot>(db, filter, nullptr, [&](CRSSnapshot& rs) {
            if (rs.IsEOF()) return;
            found = true;
            m_snapshot.SnapshotID = rs.m_SnapshotID;
            m_snapshot.UserID = rs.m_UserID;
            Utf8CopyToField(m_snapshot.FolderName, rs.m_FolderName.GetString());
            m_snapshot.FileFormat = rs.m_FileFormat;
        });
    }
    if (!found) {
        m_snapshot.SnapshotID = -1;
        m_snapshot.UserID = user;
        CString folder;
        // No separator is added because the install folder already ends in one: "C:/CMS/" gives
        // "C:/CMS/Snapshots".
        folder.Format("%sSnapshots", app ? app->m_strInstallFolder.GetString() : "");
        Utf8CopyToField(m_snapshot.FolderName, folder.GetString());
        m_snapshot.FileFormat = 1;
    }
}

// Gathers the device, the camera and the snapshot options in three members and opens a viewer on
// them. The limit is checked first, so a refused request reads nothing from the database.
void CBrisvaneView::OpenInstantViewer(const tagSubMapComponentsDeviceInfo* camera) {
    if (!camera) return;
    CBrisvaneApp* app = BrisvaneApp();
    if (CountInstantViewers() >= kMaxInstantViewers) {
        CString text;
        text.LoadString(IDS_INSTANT_VIEWER_MAX);
        AfxMessageBox(text, MB_OK);
        return;
    }
    std::memset(&m_plugInDevice, 0, sizeof m_plugInDevice);
    m_plugInDevice.DeviceID = camera->DeviceID;
    Utf8CopyToField(m_plugInDevice.DeviceName, camera->DeviceName);
    if (!LoadDeviceInfo(camera->DeviceID)) return;
    // The result is not checked, unlike in SendInstantPlayRequest: without a camera row the viewer
    // still opens, with camera id 0 and an empty name.
    LoadCameraRow(camera->DeviceID, camera->ComponentsNumber2);
    auto* device = reinterpret_cast<tagDeviceInfo*>(m_camera.DeviceInfo);
    m_plugInDevice.ModelID = device->ModelID;
    m_plugInDevice.Reserved2 = -1;
    Utf8CopyToField(m_plugInDevice.Address, device->Connection);
    m_plugInDevice.Port = device->Port;
    m_plugInDevice.Port2 = device->Port2;
    Utf8CopyToField(m_plugInDevice.UserName, device->UserName);
    // The viewer in this process connects to the device itself.
    std::memcpy(m_plugInDevice.Password, device->Password, sizeof m_plugInDevice.Password);
    // From here on the password is only in m_plugInDevice; the viewer also receives m_camera,
    // which no longer holds it.
    std::memset(device->Password, 0, sizeof device->Password);
    m_plugInDevice.CameraNumber = camera->ComponentsNumber2;
    m_plugInDevice.CameraID = m_camera.CameraID;
    // Set this late because LoadDeviceInfo clears the whole of m_camera.
    m_camera.UserID = app ? app->m_nUserID : 0;
    LoadSnapshotOptions();
    CRunInstantViewer viewer;
    if (app) {
        Utf8CopyToField(viewer.m_szInstallPath, app->m_strInstallFolder.GetString());
        Utf8CopyToField(viewer.m_szConnectString, app->m_strSetupConnect.GetString());
    }
    viewer.OpenDialogInstantViewer(3, GetParentFrame(), &m_plugInDevice, &m_camera, &m_snapshot);
    // Wiped as soon as the call returns, so the viewer must have taken its own copy of the
    // password by then.
    std::memset(m_plugInDevice.Password, 0, sizeof m_plugInDevice.Password);
}

void CBrisvaneView::ShowComponentDetails(CWndMap* cell) {
    // An x of -1 means that no point is marked in the cell, and is treated like having nothing
    // selected.
    if (!cell || (!cell->m_pSelectedLink && !cell->m_pSelectedDevice) || cell->m_ptSelected.x == -1) {
        CString text;
        text.LoadString(IDS_CHOOSE_COMPONENT);
        ::MessageBox(m_hWnd, text, "", MB_OK | MB_ICONQUESTION);
        return;
    }
    CDialogComponentDetail dlg(this);
    dlg.m_strCaption = "Описания компонентов";
    dlg.m_strLabel2.LoadString(IDS_COMPONENT_NAME);
    // A device goes before a link. In the else branch the link cannot be null, because the test at
    // the top let only cells with one of the two through.
    if (const tagSubMapComponentsDeviceInfo* c = cell->m_pSelectedDevice) {
        dlg.m_strLabel1.LoadString(IDS_DEVICE_NAME);
        dlg.m_strValue1 = c->DeviceName;
        dlg.m_strValue2 = c->ComponentsName;
    } else {
        dlg.m_strLabel1.LoadString(IDS_SPOT_NAME);
        // For a spot the abbreviation goes into the first field, where a device shows its device
        // name, and the full name into the second.
        dlg.m_strValue1 = cell->m_pSelectedLink->Abbreviation;
        dlg.m_strValue2 = cell->m_pSelectedLink->Name;
    }
    dlg.DoModal();
}

void CBrisvaneView::ToggleFullScreen() {
    // The view keeps the state and the frame carries it out; the flag changes even when there is
    // no frame yet.
    m_bFullScreen = !m_bFullScreen;
    if (auto* frame = brisvane::CMainFrame::Get()) frame->SetFullScreen(m_bFullScreen);
}

// Takes a ShowWindow value: SW_HIDE hides the panels and any other value shows them. Layout then
// gives the grid the freed width or takes it back.
void CBrisvaneView::ShowSidePanels(int show) {
    m_bSidePanels = show != SW_HIDE;
    Layout();
}

void CBrisvaneView::ApplyDisplayColours() {
    if (m_pControl) m_pControl->ApplyDisplayColours();
    // Only marks the grid for repainting, without erasing the background; the new colours appear
    // with its next paint message.
    if (m_grid.m_hWnd) m_grid.Invalidate(FALSE);
}
