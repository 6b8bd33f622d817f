// The site tree of the sites pane: sites, their devices folder with the
// devices and cameras, and their "Custom Salvo" folder with the screen
// layouts. Camera, device and layout items carry a state image that the
// wall keeps in step with the tiles (1 not on screen, 3 on screen, 4 on a
// tile beyond the division, 5 on screen with an error status).
#pragma once

#include <mfc/afxwin.h>
#include <mfc/treectrl.h>

#include <videowall/MonitorRecords.h>

#include <shell/ItemToolTips.h>
#include <shell/UserCache.h>

#include <vector>

// Builds the trees' state images 0-5 and normal images 0-10 (16 x 16,
// 32-bit) once and attaches them to the tree when it has a window.
void AttachSiteTreeImages(CTreeCtrl& tree, CImageList& state, CImageList& normal);

// One camera of the tree's current whole device, as the tree holds it.
struct tagSiteDeviceCameraEntry {
    int CameraID;
    int CameraNumber;
    char szCameraName[256];
};

// The tree's current whole device: the site it lies under, the device and
// its cameras (newest first).
struct tagSiteDeviceInfo {
    int nUserID;
    int nSiteID;
    char szSiteName[256];
    int nDeviceID;
    char szDeviceName[256];
    std::vector<tagSiteDeviceCameraEntry> cameras;
};

// One camera of a screen layout: the tile (ScreenNumber) it goes on.
struct tagScreenLayoutEntry {
    int SubScreenLayoutID;
    int ScreenLayoutID;
    int ScreenNumber;
    int DeviceID;
    char DeviceName[256];
    int CameraID;
    int CameraNumber;
    char CameraName[256];
};

// The tree's current screen layout: the site it lies under, its row and
// its cameras (newest first).
struct tagSiteScreenLayoutInfo {
    int nUserID;
    int nSiteID;
    char szSiteName[256];
    int ScreenLayoutID;
    int UserID;
    char Name[256];
    char Description[256];
    int ScreenType;
    std::vector<tagScreenLayoutEntry> entries;
};

// One branch of the site tree as the operator left it: kind 1 a site, 2 its
// devices folder, 3 a device item (nDeviceID), 4 its "Custom Salvo" folder;
// nStatus 1 expanded, 2 collapsed. nReserved is 0.
struct tagTreeStatusEntry {
    int nKind;
    int nSiteID;
    int nDeviceID;
    int nReserved;
    int nStatus;
};
static_assert(sizeof(tagTreeStatusEntry) == 20);

// The process-wide list the sites pane builds the tree by and the tree
// refills from its items (one list for both).
std::vector<tagTreeStatusEntry>& TreeStatusList();

// The camera record a tree last re-resolved for a tile (device id -1 when
// the look-up failed).
tagSiteCameraInfo& ResolvedCameraRecord();

class CTreeCtrlSite : public CTreeCtrl {
public:
    // The kinds of item a click on the state image acts on.
    enum ItemKind { ITEM_OTHER = 0, ITEM_CAMERA = 1, ITEM_DEVICE = 2, ITEM_LAYOUT = 3 };
    // What the item is (by where it lies in the tree) and the site it lies
    // under (index in the user's site list, -1 when none).
    ItemKind KindOfItem(HTREEITEM item, int* siteIndex = nullptr) const;
    // The cursors of a drag from the trees: a whole device or a screen
    // layout, and a camera (the program's cursors 184 and 185).
    enum : UINT { IDC_DRAG_DEVICE = 184, IDC_DRAG_CAMERA = 185 };
    // A click on a camera, device or screen-layout item (its icon, label or
    // state image, pressed and released without a drag):
    // the item becomes the tree's current selection and the main window is
    // told (0x47F, 0x4BE, 0x48E): wParam 0 to close what is on screen (mark
    // 3, 4 or 5, which becomes 1 at once), else 1 to open it (the wall marks
    // it 3 once it is there). FALSE when the item is none of those or cannot be
    // loaded.
    BOOL ClickItem(HTREEITEM item);
    // Makes the camera of the user's site the tree's clicked camera record;
    // FALSE when the site does not list it or the device cache does not hold it.
    BOOL SelectCamera(int nUserID, int nSiteID, int nDeviceID, int nCameraNumber);

    // The item of a tile's camera: the site by the record's site id in the
    // user's site list, the device and camera names from the device cache;
    // null when any of them is missing or the tree has no such item.
    virtual HTREEITEM FindMonitorCameraItem(const tagMonitorConnectionInfo& camera) const;
    virtual ~CTreeCtrlSite() = default;
    // The work record of the look-ups.
    tagSiteCameraInfo m_WorkCamera{};
    // Which tree this is in the messages to the main window: 0 the site
    // tree, 1 the favourites tree (lParam of a click, wParam of a drop).
    int m_nTreeIndex = 0;
    // The camera item under the site's devices folder "Устройства"; a
    // device whose cameras are not consecutive has several device items,
    // all of them are searched. Null when there is none.
    HTREEITEM FindCameraItem(const char* siteName, const char* deviceName, const char* cameraName) const;
    // The first item of the device under the site's devices folder, or null.
    HTREEITEM FindDeviceItem(const char* siteName, const char* deviceName) const;
    // The item of the screen layout under the site's "Custom Salvo" folder, or null.
    HTREEITEM FindScreenLayoutItem(const char* siteName, const char* layoutName) const;
    // Another camera item under the same device item carries a state image
    // other than 1.
    BOOL HasMarkedSibling(HTREEITEM item) const;
    // Makes the device of the user's site the tree's current whole device
    // (its cameras as the site lists them); FALSE when the site does not
    // list the device or the device cache does not hold it.
    BOOL SelectDevice(int nUserID, int nSiteID, int nDeviceID);
    // Makes the user's screen layout, as the site lists it, the tree's
    // current screen layout with its cameras from the setup database;
    // FALSE when the site does not list it or its row is missing.
    BOOL SelectScreenLayout(int nUserID, int nSiteID, int nScreenLayoutID);
    // Forgets the current selection and the drag (before the pane refills
    // the tree).
    void Reset();
    // Forgets the drag: its kind, item and records.
    void ClearDrag();
    // A drag's cursor: when it is not the cursor shown, the tree takes the
    // mouse and shows it (the mouse goes back with the arrow at the release).
    void SetDragCursor(HCURSOR hCursor);
    // The item pressed on last (its icon, label or state image), or null.
    HTREEITEM GetPressedItem() const { return m_hPressedItem; }

    // Refills the tree status list from the items: every site whose
    // caption the setup database still lists for the logged-in user (kind
    // 1), its devices and "Custom Salvo" folders (2, 4) and the device items
    // whose caption names a Device row (3). A tree of one item counts as
    // expanded. Cameras and layouts are not recorded.
    void SaveExpandedState();
    // The SiteID of the user's site of that name, the DeviceID of the
    // device of that name; -1 when there is none or the database fails.
    int GetSiteIdFromDatabase(int nUserID, const char* szName) const;
    int GetDeviceIdFromDatabase(const char* szName) const;

    // A tile's camera looked up again after the configuration changed: the
    // site (the logged-in user's only), the device's row and cache entry and
    // the camera, which must still have the tile's CameraID and be one the
    // user may see. The rebuilt record lies in the tree's work record (valid
    // until the next look-up); null at the first step that fails.
    const tagSiteCameraInfo* RebuildCameraRecord(const tagMonitorConnectionInfo& tile);
    // The same, the result copied into ResolvedCameraRecord(), which holds
    // device id -1 when it fails.
    BOOL ResolveCameraRecord(const tagMonitorConnectionInfo& tile);

    // The tool of the item under the mouse: the item whose icon, label or
    // state image lies under the point, its caption asked for when the tip
    // shows (-1 elsewhere).
    INT_PTR OnToolHitTest(CPoint point, TOOLINFO* pTI) const override;

    // The state image index (bits 12-15 of the item state) of an item.
    int GetStateImage(HTREEITEM item) const;
    BOOL SetStateImage(HTREEITEM item, int image);

    // The clicked camera, valid while m_bCameraSelected (its device block
    // carries the device's id, name and model from the device cache).
    tagSiteCameraInfo m_CurrentCamera{};
    BOOL m_bCameraSelected = FALSE;
    // The current whole device, valid while m_bDeviceSelected.
    tagSiteDeviceInfo m_CurrentDevice{};
    BOOL m_bDeviceSelected = FALSE;
    // The current screen layout, valid while m_bLayoutSelected.
    tagSiteScreenLayoutInfo m_CurrentLayout{};
    BOOL m_bLayoutSelected = FALSE;
    // The drag from the tree: its kind (0 none, 1 a camera, 2 a screen
    // layout, 3 a whole device), whether the button is still down, the
    // dragged item and the record of its kind.
    int m_nDragKind = 0;
    BOOL m_bDragging = FALSE;
    HTREEITEM m_hDragItem = nullptr;
    tagSiteCameraInfo m_DragCamera{};
    tagSiteDeviceInfo m_DragDevice{};
    tagSiteScreenLayoutInfo m_DragLayout{};

protected:
    // Tool tips are turned on as the tree is attached to its window.
    void PreSubclassWindow() override;
    // The tool tips' text requests: an item's whole caption.
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    // The press remembers and selects the item under it, or none.
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnClick(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg void OnBeginDrag(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    DECLARE_MESSAGE_MAP()

    // The records behind an item (by its kind), without touching the
    // selection: here those of the user's site the item lies under.
    virtual ItemKind LoadItem(HTREEITEM item, tagSiteCameraInfo* camera, tagSiteDeviceInfo* device,
                              tagSiteScreenLayoutInfo* layout) const;
    BOOL LoadCamera(int nUserID, int nSiteID, int nDeviceID, int nCameraNumber, tagSiteCameraInfo* out) const;
    // The site's name for a rebuilt record: the logged-in user's site of
    // that id (the favourites tree knows no site: empty and accepted).
    virtual BOOL RebuildSite(int nUserID, int nSiteID, tagSiteCameraInfo* out) const;
    // The camera's record without its site part (user, site 0, no name).
    BOOL LoadDeviceCamera(int nDeviceID, int nCameraNumber, tagSiteCameraInfo* out) const;
    BOOL LoadDevice(int nUserID, int nSiteID, int nDeviceID, tagSiteDeviceInfo* out) const;
    BOOL LoadLayout(int nUserID, int nSiteID, int nScreenLayoutID, tagSiteScreenLayoutInfo* out) const;
    HTREEITEM FindSite(const char* siteName) const;
    // Look-ups by caption: the first site of the user's list, the first
    // device of the device cache, the first camera number of the device
    // with that name; null or -1 when none.
    const tagSiteNode* FindSiteByName(const char* szName) const;
    int GetDeviceIdByName(const char* szName) const;
    int GetCameraNumberByName(int nDeviceID, const char* szName) const;
    // Group 1 sees every camera, other groups those of their access rows.
    BOOL CanSeeCamera(int nDeviceID, int nCameraNumber) const;
    // Whether the device still has its row (message 296 when not and asked).
    BOOL DeviceRowExists(int nDeviceID, bool report) const;
    // The user's layout of that name (message 313 when there is none), -1
    // when none or the database fails.
    int GetScreenLayoutIdByName(int nUserID, const char* szName) const;
    HTREEITEM FindChild(HTREEITEM parent, const char* text) const;

private:
    HTREEITEM m_hPressedItem = nullptr;
    HCURSOR m_hArrowCursor = nullptr;
    HCURSOR m_hDeviceCursor = nullptr;
    HCURSOR m_hCameraCursor = nullptr;
    shell::ItemTipBuffers m_tipTexts;
};

// The favourites pane's tree: under its one root the devices with their
// favourite cameras, no sites, no layouts. Clicks and drags act as on the
// site tree; its records carry no site (user and site 0, no site name).
class CTreeCtrlSiteFavorite : public CTreeCtrlSite {
public:
    CTreeCtrlSiteFavorite() { m_nTreeIndex = 1; }
    // The camera item under the first root: the device by its name in the
    // device cache, the camera by its number; the record's site is ignored.
    HTREEITEM FindMonitorCameraItem(const tagMonitorConnectionInfo& camera) const override;

protected:
    // An item with children and a parent is a device (its favourites the
    // user may see, newest first), one without children under a parent
    // and a grandparent a camera; names are the captions.
    ItemKind LoadItem(HTREEITEM item, tagSiteCameraInfo* camera, tagSiteDeviceInfo* device,
                      tagSiteScreenLayoutInfo* layout) const override;
    BOOL RebuildSite(int, int, tagSiteCameraInfo*) const override { return TRUE; }
};
