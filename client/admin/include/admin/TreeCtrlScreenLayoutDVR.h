// The devices and cameras a user may put into a screen layout, with a mark
// beside every camera telling where it stands on the layout editor's
// preview: 1 not placed, 3 on a visible tile, 4 on a tile beyond the
// division, 5 on a tile whose connection reports an error (device items sum
// their cameras up, 2 when they differ). Clicking a camera's mark asks the
// editor to open or close it; a camera can be dragged onto a tile.
//
// Camera items carry their device id and camera number, so two cameras of
// the same name are told apart by every click, drag and lookup.
#pragma once

#include <admin/RightsRecords.h>

#include <mfc/afxcmn.h>
#include <shell/ItemToolTips.h>
#include <videowall/MonitorRecords.h>

#include <vector>

// Messages to the parent (the layout editor).
// WM_CAMERACLICK (wParam 1 open slot 1's camera, 0 close it) and WM_DROPPOINT (lParam:
// the release point on the screen), of the wall's message numbers.

class CTreeCtrlScreenLayoutDVR : public CTreeCtrl {
public:
    enum : UINT { kNotPlaced = 1, kMixed = 2, kShown = 3, kHidden = 4, kFailed = 5 };
    // The device item's picture while its recorder is connected, and not.
    enum : int { kDeviceConnectedImage = 5, kDeviceOfflineImage = 6 };

    CTreeCtrlScreenLayoutDVR() = default;

    // Every device of the list with all its cameras (the administrators'
    // group), or the devices and allowed cameras of the camera rights whose
    // names the list knows. Expands the devices and selects the first root.
    void FillAllCameras(const std::vector<tagDeviceCameraInfo>& devices);
    void FillAllowedCameras(const std::vector<tagDeviceCameraInfo>& devices,
                            const std::vector<tagDeviceAccessInfo>& rights);

    // The mark of an item (0 for none) and setting it.
    UINT GetMark(HTREEITEM hItem) const;
    void SetMark(HTREEITEM hItem, UINT nMark);
    // 1 or 2 becomes 3, anything else 1, for the item and its children.
    void ToggleCheck(HTREEITEM hItem);
    // Device items take their cameras' common mark (1, 3, 4 or 5), else 2.
    void UpdateDeviceCheckStates();
    // Whether any camera of the item's device is marked other than 1.
    bool HasCheckedSibling(HTREEITEM hItem) const;

    HTREEITEM FindDeviceItem(int nDeviceID) const;
    HTREEITEM FindCameraItem(int nDeviceID, int nCameraNumber) const;
    // By texts, the first device item of the name and its first camera item
    // of the name (the frame's renames come by name).
    HTREEITEM FindDeviceItemByName(const char* pszDeviceName) const;
    HTREEITEM FindCameraItemByName(const char* pszDeviceName, const char* pszCameraName) const;
    // The device id and camera number an item carries (camera number 0 on a
    // device item); false for a null item.
    static bool ItemCamera(DWORD_PTR data, int& nDeviceID, int& nCameraNumber);
    bool ItemCamera(HTREEITEM hItem, int& nDeviceID, int& nCameraNumber) const;

    // Assembles the camera into slot 1 (nSlot 0) or slot 2 (nSlot 1) from the
    // device list and the frame's device block; false (slot cleared) when the
    // device, its camera or its block is missing.
    bool LoadCameraSelection(int nSlot, int nDeviceID, int nCameraNumber);

    tagSiteCameraInfo m_Slot1{};  // the last clicked camera
    tagSiteCameraInfo m_Slot2{};  // the dragged camera
    HTREEITEM m_hDragItem = nullptr;
    // The device list the lookups read (the application's cache by default).
    const std::vector<tagDeviceCameraInfo>* m_pDevices = nullptr;

    // The cursors: the arrow and the dragged camera's.
    HCURSOR ArrowCursor() const { return m_hArrowCursor; }
    HCURSOR DragCursor() const { return m_hDragCursor; }

    // The mouse handling, reachable for the editor's tests.
    void PressAt(CPoint point) { OnLButtonDown(0, point); }
    void ClickPressed() { OnClick(nullptr, nullptr); }
    void BeginDragOf(HTREEITEM hItem);
    void ReleaseAt(CPoint point) { OnLButtonUp(0, point); }

    // Each item is a tool whose tip is its whole caption.
    INT_PTR OnToolHitTest(CPoint point, TOOLINFO* pTI) const override;

protected:
    void PreSubclassWindow() override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    void OnLButtonDown(UINT nFlags, CPoint point);
    void OnLButtonUp(UINT nFlags, CPoint point);
    void OnClick(NMHDR* pNMHDR, LRESULT* pResult);
    void OnBeginDrag(NMHDR* pNMHDR, LRESULT* pResult);

private:
    const std::vector<tagDeviceCameraInfo>& Devices() const;
    const tagDeviceCameraInfo* FindDevice(int nDeviceID) const;
    HTREEITEM InsertDevice(const tagDeviceCameraInfo& d);
    void InsertCamera(HTREEITEM device, const tagDeviceCameraInfo& d, int number);
    // A camera item with non-empty texts under a device item.
    bool IsCameraItem(HTREEITEM hItem) const;

    // Shows the drag cursor and takes the mouse until the button comes up.
    void SetDragCursor(HCURSOR hCursor);

    HTREEITEM m_hClickedItem = nullptr;
    HCURSOR m_hArrowCursor = nullptr;
    HCURSOR m_hDragCursor = nullptr;
    shell::ItemTipBuffers m_tipTexts;

    DECLARE_MESSAGE_MAP()
};
