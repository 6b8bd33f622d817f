// The screen layout editor's device tree.
#include <admin/TreeCtrlScreenLayoutDVR.h>

#include <mfc/cursor.h>
#include <panes/TreeCtrlSite.h>
#include <shell/Helpers.h>
#include <shell/MainFrame.h>
#include <shell/UserCache.h>

#include <cstring>

namespace {

// Item data: the device id above the low byte, the camera number (0 on a
// device item, at most 64) in it.
DWORD_PTR PackCamera(int deviceID, int number) {
    // Device 5 with camera 3 gives 5 * 256 + 3 = 1283. The mask keeps the number from spilling
    // into the id, and going through unsigned keeps a negative id from spreading its sign bits.
    return (static_cast<DWORD_PTR>(static_cast<unsigned>(deviceID)) << 8) | static_cast<DWORD_PTR>(number & 0xFF);
}

// Gives the icon index for a device; kinds other than 1 to 3 share index 4.
int DeviceImage(int modelID) {
    switch (GetModelKind(modelID)) {
    case 1: return 2;
    case 2: return 5;
    case 3: return 3;
    default: return 4;
    }
}

constexpr int kCameraImage = 7;

}  // namespace

// The click and drag notifications are reflected, so the tree handles them itself although Windows
// sends them to the parent.
BEGIN_MESSAGE_MAP(CTreeCtrlScreenLayoutDVR, CTreeCtrl)
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_NOTIFY_REFLECT(NM_CLICK, OnClick)
ON_NOTIFY_REFLECT(TVN_BEGINDRAG, OnBeginDrag)
END_MESSAGE_MAP()

const std::vector<tagDeviceCameraInfo>& CTreeCtrlScreenLayoutDVR::Devices() const {
    // A list set in m_pDevices takes precedence over the shared cache.
    return m_pDevices ? *m_pDevices : _DeviceCache;
}

// The first entry with the id wins. The pointer leads into the device list, so do not keep it
// across a change of that list.
const tagDeviceCameraInfo* CTreeCtrlScreenLayoutDVR::FindDevice(int nDeviceID) const {
    for (const tagDeviceCameraInfo& d : Devices())
        if (d.DeviceID == nDeviceID) return &d;
    return nullptr;
}

// Undoes PackCamera: 1283 gives device 5 and camera 3. A camera number of 0 means a device item.
bool CTreeCtrlScreenLayoutDVR::ItemCamera(DWORD_PTR data, int& nDeviceID, int& nCameraNumber) {
    nDeviceID = static_cast<int>(static_cast<unsigned>(data >> 8));
    nCameraNumber = static_cast<int>(data & 0xFF);
    return true;
}

bool CTreeCtrlScreenLayoutDVR::ItemCamera(HTREEITEM hItem, int& nDeviceID, int& nCameraNumber) const {
    // The outputs are not written for a null item, so callers should initialise them.
    if (!hItem) return false;
    return ItemCamera(GetItemData(hItem), nDeviceID, nCameraNumber);
}

HTREEITEM CTreeCtrlScreenLayoutDVR::InsertDevice(const tagDeviceCameraInfo& d) {
    const int image = DeviceImage(d.ModelID);
    HTREEITEM item = InsertItem(d.Name, image, image, TVI_ROOT, TVI_LAST);
    SetItemData(item, PackCamera(d.DeviceID, 0));
    // Clears the state image, so a device shows no mark until its cameras are evaluated or it is
    // toggled.
    SetItemState(item, 0, TVIS_STATEIMAGEMASK);
    return item;
}

// Numbers start at 1 while the name array starts at 0. The caller must keep the number within the
// device's channels and 64.
void CTreeCtrlScreenLayoutDVR::InsertCamera(HTREEITEM device, const tagDeviceCameraInfo& d, int number) {
    HTREEITEM item = InsertItem(d.CameraName[number - 1], kCameraImage, kCameraImage, device, TVI_LAST);
    SetItemData(item, PackCamera(d.DeviceID, number));
    SetMark(item, kNotPlaced);
}

void CTreeCtrlScreenLayoutDVR::FillAllCameras(const std::vector<tagDeviceCameraInfo>& devices) {
    for (const tagDeviceCameraInfo& d : devices) {
        HTREEITEM item = InsertDevice(d);
        for (int n = 1; n <= d.NumberOfChannels && n <= 64; ++n) InsertCamera(item, d, n);
        // Expanding comes after the cameras are inserted, because an item without children has
        // nothing to expand.
        Expand(item, TVE_EXPAND);
    }
    if (HTREEITEM first = GetRootItem()) SelectItem(first);
}

void CTreeCtrlScreenLayoutDVR::FillAllowedCameras(const std::vector<tagDeviceCameraInfo>& devices,
                                                  const std::vector<tagDeviceAccessInfo>& rights) {
    // The order of the rights, not of the devices, decides the order in the tree.
    for (const tagDeviceAccessInfo& r : rights) {
        const tagDeviceCameraInfo* d = nullptr;
        for (const tagDeviceCameraInfo& c : devices)
            if (c.DeviceID == r.DeviceID) {
                d = &c;
                break;
            }
        if (!d || !d->Name[0]) continue;
        // The device item goes in even when none of its cameras passes the test below.
        HTREEITEM item = InsertDevice(*d);
        // The smaller count wins: 8 flags on a 16-channel device offer cameras 1 to 8 at most. A
        // camera then also needs its flag set and a name.
        const int count = r.FlagCount < d->NumberOfChannels ? r.FlagCount : d->NumberOfChannels;
        for (int n = 1; n <= count && n <= kAccessFlags && n <= 64; ++n)
            if (r.Flags[n - 1] && d->CameraName[n - 1][0]) InsertCamera(item, *d, n);
        Expand(item, TVE_EXPAND);
    }
    if (HTREEITEM first = GetRootItem()) SelectItem(first);
}

UINT CTreeCtrlScreenLayoutDVR::GetMark(HTREEITEM hItem) const {
    // The state image index sits in bits 12 to 15, so a state of 0x2000 gives 2. A null item gives
    // 0.
    return hItem ? (GetItemState(hItem, TVIS_STATEIMAGEMASK) >> 12) & 0xF : 0;
}

void CTreeCtrlScreenLayoutDVR::SetMark(HTREEITEM hItem, UINT nMark) {
    if (hItem) SetItemState(hItem, INDEXTOSTATEIMAGEMASK(nMark), TVIS_STATEIMAGEMASK);
}

void CTreeCtrlScreenLayoutDVR::ToggleCheck(HTREEITEM hItem) {
    if (!hItem) return;
    const UINT mark = GetMark(hItem);
    // Not placed and mixed turn into shown; every other mark, hidden and failed included, goes
    // back to not placed.
    const UINT next = mark == kNotPlaced || mark == kMixed ? kShown : kNotPlaced;
    SetMark(hItem, next);
    // The mark is passed down to children but not up, so after toggling a camera
    // UpdateDeviceCheckStates has to follow.
    for (HTREEITEM c = GetChildItem(hItem); c; c = GetNextSiblingItem(c)) SetMark(c, next);
}

void CTreeCtrlScreenLayoutDVR::UpdateDeviceCheckStates() {
    for (HTREEITEM d = GetRootItem(); d; d = GetNextSiblingItem(d)) {
        HTREEITEM first = GetChildItem(d);
        // A device without cameras keeps the mark it has.
        if (!first) continue;
        const UINT common = GetMark(first);
        bool same = true;
        for (HTREEITEM c = GetNextSiblingItem(first); c && same; c = GetNextSiblingItem(c)) same = GetMark(c) == common;
        const bool known = common == kNotPlaced || common == kShown || common == kHidden || common == kFailed;
        // Three shown cameras make the device shown; one shown and one hidden make it mixed. A
        // common mark outside the four known ones also ends as mixed.
        SetMark(d, same && known ? common : kMixed);
    }
}

// The walk starts at the parent's first child, so the item's own mark counts as well. Top-level
// items give false.
bool CTreeCtrlScreenLayoutDVR::HasCheckedSibling(HTREEITEM hItem) const {
    if (!hItem) return false;
    HTREEITEM parent = GetParentItem(hItem);
    if (!parent) return false;
    for (HTREEITEM c = GetChildItem(parent); c; c = GetNextSiblingItem(c))
        if (GetMark(c) != kNotPlaced) return true;
    return false;
}

HTREEITEM CTreeCtrlScreenLayoutDVR::FindDeviceItem(int nDeviceID) const {
    // Device items are stored with camera number 0, so the packed value can be compared whole.
    for (HTREEITEM d = GetRootItem(); d; d = GetNextSiblingItem(d))
        if (GetItemData(d) == PackCamera(nDeviceID, 0)) return d;
    return nullptr;
}

HTREEITEM CTreeCtrlScreenLayoutDVR::FindCameraItem(int nDeviceID, int nCameraNumber) const {
    HTREEITEM d = FindDeviceItem(nDeviceID);
    for (HTREEITEM c = d ? GetChildItem(d) : nullptr; c; c = GetNextSiblingItem(c))
        if (GetItemData(c) == PackCamera(nDeviceID, nCameraNumber)) return c;
    return nullptr;
}

HTREEITEM CTreeCtrlScreenLayoutDVR::FindDeviceItemByName(const char* pszDeviceName) const {
    for (HTREEITEM d = GetRootItem(); d; d = GetNextSiblingItem(d))
        if (GetItemText(d) == pszDeviceName) return d;
    return nullptr;
}

HTREEITEM CTreeCtrlScreenLayoutDVR::FindCameraItemByName(const char* pszDeviceName, const char* pszCameraName) const {
    for (HTREEITEM d = GetRootItem(); d; d = GetNextSiblingItem(d)) {
        // A childless device is passed over, so a later one with the same name can still be
        // searched.
        if (!ItemHasChildren(d) || GetItemText(d) != pszDeviceName) continue;
        for (HTREEITEM c = GetChildItem(d); c; c = GetNextSiblingItem(c))
            if (GetItemText(c) == pszCameraName) return c;
        // The first device with this name and with children settles the search; later namesakes
        // are not looked at.
        return nullptr;
    }
    return nullptr;
}

bool CTreeCtrlScreenLayoutDVR::IsCameraItem(HTREEITEM hItem) const {
    // A device without cameras has no children either; the parent test below is what rules it out.
    if (!hItem || ItemHasChildren(hItem)) return false;
    HTREEITEM parent = GetParentItem(hItem);
    return parent && !GetItemText(parent).IsEmpty() && !GetItemText(hItem).IsEmpty();
}

bool CTreeCtrlScreenLayoutDVR::LoadCameraSelection(int nSlot, int nDeviceID, int nCameraNumber) {
    tagSiteCameraInfo& slot = nSlot == 0 ? m_Slot1 : m_Slot2;
    // Cleared before any check, so a failed load leaves an empty slot instead of the previous
    // camera.
    std::memset(&slot, 0, sizeof slot);
    const tagDeviceCameraInfo* d = FindDevice(nDeviceID);
    if (!d || nCameraNumber < 1 || nCameraNumber > d->NumberOfChannels || nCameraNumber > 64) return false;
    if (!_pMainFrame || !_pMainFrame->LoadDeviceInfoById(nDeviceID)) return false;
    const tagDeviceInfo& info = _pMainFrame->m_ScratchDeviceInfo;
    if (!info.Name[0]) return false;
    tagSiteCameraInfo work{};
    work.nDeviceID = nDeviceID;
    // Copied out of the main frame's scratch record, so a later load into that record does not
    // alter the slot.
    work.DeviceInfo = info;
    work.nCameraID = d->CameraID[nCameraNumber - 1];
    work.nCameraNumber = nCameraNumber;
    // The length is that of the target array, so the source name array must be at least as long.
    std::memcpy(work.szCameraName, d->CameraName[nCameraNumber - 1], sizeof work.szCameraName);
    slot = work;
    return true;
}

void CTreeCtrlScreenLayoutDVR::OnLButtonDown(UINT nFlags, CPoint point) {
    UINT flags = 0;
    HTREEITEM item = HitTest(point, &flags);
    if (item && (flags & (TVHT_ONITEMICON | TVHT_ONITEMLABEL | TVHT_ONITEMSTATEICON))) {
        m_hClickedItem = item;
        SelectItem(item);
    } else {
        // A press on blank space or the expand button forgets the earlier item, so OnClick does
        // not toggle it again.
        m_hClickedItem = nullptr;
    }
    // Runs last because the notification handlers that follow a press rely on m_hClickedItem being
    // up to date.
    CTreeCtrl::OnLButtonDown(nFlags, point);
}

void CTreeCtrlScreenLayoutDVR::OnClick(NMHDR*, LRESULT* pResult) {
    if (pResult) *pResult = 0;
    HTREEITEM item = m_hClickedItem;
    if (!IsCameraItem(item)) return;
    ToggleCheck(item);
    int device = 0, number = 0;
    ItemCamera(item, device, number);
    // Read after the toggle, so it is the new state: the parent receives 1 when the camera has
    // just become shown, 0 when it was taken away.
    const bool open = GetMark(item) == kShown;
    if (LoadCameraSelection(0, device, number) && GetParent())
        GetParent()->SendMessage(WM_CAMERACLICK, open ? 1 : 0, 0);
    // Comes after the parent has handled the message, so any marks it changed are counted in the
    // device's mark.
    UpdateDeviceCheckStates();
}

void CTreeCtrlScreenLayoutDVR::PreSubclassWindow() {
    CTreeCtrl::PreSubclassWindow();
    EnableToolTips(TRUE);
    m_hArrowCursor = ::LoadCursor(nullptr, IDC_ARROW);
    const HINSTANCE program = AfxGetApp() ? AfxGetApp()->m_hInstance : nullptr;
    // The site trees' camera cursor.
    m_hDragCursor = ::LoadCursor(program, MAKEINTRESOURCE(CTreeCtrlSite::IDC_DRAG_CAMERA));
}

INT_PTR CTreeCtrlScreenLayoutDVR::OnToolHitTest(CPoint point, TOOLINFO* pTI) const {
    return shell::ItemToolHitTest(*this, point, pTI);
}

BOOL CTreeCtrlScreenLayoutDVR::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    // Tooltip requests are answered first and the rest goes to the base class. The texts are kept
    // in a member, so they outlast this call.
    if (shell::AnswerItemToolTip(*this, reinterpret_cast<NMHDR*>(lParam), m_tipTexts)) {
        if (pResult) *pResult = 0;
        return TRUE;
    }
    return CTreeCtrl::OnNotify(wParam, lParam, pResult);
}

void CTreeCtrlScreenLayoutDVR::SetDragCursor(HCURSOR hCursor) {
    // Does nothing if the cursor is missing or already showing, so the mouse is not captured
    // again.
    if (!hCursor || hCursor == ::GetCursor()) return;
    // With the capture held, the button release reaches this window even outside the tree;
    // OnLButtonUp gives the capture back.
    SetCapture();
    ::SetCursor(hCursor);
}

void CTreeCtrlScreenLayoutDVR::BeginDragOf(HTREEITEM hItem) {
    // Reset first, so a refused drag does not leave the item of an earlier one to be dropped.
    m_hDragItem = nullptr;
    if (!IsCameraItem(hItem)) return;
    const UINT mark = GetMark(hItem);
    // A camera already shown cannot be dragged; it has to be not placed, hidden or failed.
    if (mark != kNotPlaced && mark != kHidden && mark != kFailed) return;
    int device = 0, number = 0;
    ItemCamera(hItem, device, number);
    // Drags load slot 1, kept in m_Slot2, while clicks load slot 0, kept in m_Slot1, so neither
    // overwrites the other.
    if (!LoadCameraSelection(1, device, number)) return;
    m_hDragItem = hItem;
    SelectItem(hItem);
    SetDragCursor(m_hDragCursor);
}

void CTreeCtrlScreenLayoutDVR::OnBeginDrag(NMHDR* pNMHDR, LRESULT* pResult) {
    if (pResult) *pResult = 0;
    auto* tv = reinterpret_cast<NMTREEVIEW*>(pNMHDR);
    BeginDragOf(tv ? tv->itemNew.hItem : nullptr);
}

void CTreeCtrlScreenLayoutDVR::OnLButtonUp(UINT nFlags, CPoint point) {
    // The drag ends with the button: the arrow again, and the mouse let go.
    if (m_hArrowCursor && ::GetCursor() != m_hArrowCursor) {
        ::SetCursor(m_hArrowCursor);
        ::ReleaseCapture();
    }
    // m_hDragItem is the sign that a drag was accepted; a plain release sends no drop.
    if (m_hDragItem && GetParent()) {
        CRect window;
        GetWindowRect(&window);
        POINT screen{point.x + window.left, point.y + window.top};
        // The message carries a pointer to a local, so it must be sent, not posted: SendMessage
        // returns only after the parent has handled it.
        GetParent()->SendMessage(WM_DROPPOINT, 0, reinterpret_cast<LPARAM>(&screen));
    }
    CTreeCtrl::OnLButtonUp(nFlags, point);
}
