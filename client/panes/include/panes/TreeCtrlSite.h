// The site tree of the sites pane: sites, their devices folder with the
// devices and cameras, and their "Custom Salvo" folder with the screen
// layouts. Camera, device and layout items carry a state image that the
// wall keeps in step with the tiles (1 not on screen, 3 on screen, 4 on a
// tile beyond the division, 5 on screen with an error status).
#pragma once

#include <mfc/afxwin.h>
#include <mfc/treectrl.h>

#include <videowall/MonitorRecords.h>

#include <vector>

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

class CTreeCtrlSite : public CTreeCtrl {
public:
    // The kinds of item a click on the state image acts on.
    enum ItemKind { ITEM_OTHER = 0, ITEM_CAMERA = 1, ITEM_DEVICE = 2, ITEM_LAYOUT = 3 };
    // What the item is (by where it lies in the tree) and the site it lies
    // under (index in the user's site list, -1 when none).
    ItemKind KindOfItem(HTREEITEM item, int* siteIndex = nullptr) const;
    // A click on the state image of a camera, device or screen-layout item:
    // the item becomes the tree's current selection and the main window is
    // told (0x47F, 0x4BE, 0x48E): wParam 0 to close what is on screen (mark
    // 3, which becomes 1 at once), else 1 to open it (the wall marks it 3
    // once it is there). FALSE when the item is none of those or cannot be
    // loaded.
    BOOL ClickItem(HTREEITEM item);
    // Makes the camera of the user's site the tree's clicked camera record;
    // FALSE when the site does not list it or the device cache does not hold it.
    BOOL SelectCamera(int nUserID, int nSiteID, int nDeviceID, int nCameraNumber);

    // The item of a tile's camera: the site by the record's site id in the
    // user's site list, the device and camera names from the device cache;
    // null when any of them is missing or the tree has no such item.
    HTREEITEM FindMonitorCameraItem(const tagMonitorConnectionInfo& camera) const;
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
    // Forgets the current selection and the drag.
    void ResetSelection();
    // Forgets the drag: its kind, item and records.
    void ClearDrag();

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
    afx_msg void OnClick(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg void OnBeginDrag(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    DECLARE_MESSAGE_MAP()

private:
    // The records of the user's site behind an item (by its kind), without
    // touching the selection.
    ItemKind LoadItem(HTREEITEM item, tagSiteCameraInfo* camera, tagSiteDeviceInfo* device,
                      tagSiteScreenLayoutInfo* layout) const;
    BOOL LoadCamera(int nUserID, int nSiteID, int nDeviceID, int nCameraNumber, tagSiteCameraInfo* out) const;
    BOOL LoadDevice(int nUserID, int nSiteID, int nDeviceID, tagSiteDeviceInfo* out) const;
    BOOL LoadLayout(int nUserID, int nSiteID, int nScreenLayoutID, tagSiteScreenLayoutInfo* out) const;
    HTREEITEM FindSite(const char* siteName) const;
    HTREEITEM FindChild(HTREEITEM parent, const char* text) const;
};
