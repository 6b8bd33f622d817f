#include <panes/TreeCtrlSite.h>

#include <shell/UserCache.h>

#include "DbUse.h"


namespace {

constexpr UINT kDevicesFolder = 485;   // "Устройства"
constexpr UINT kLayoutsFolder = 456;   // "Custom Salvo"

CString Str(UINT nID) {
    CString s;
    s.LoadString(nID);
    return s;
}

const tagSiteNode* FindSiteNode(int nUserID, int nSiteID) {
    for (const tagSiteNode& s : _Sites)
        if (s.SiteID == nSiteID && (nUserID < 0 || s.UserID == nUserID)) return &s;
    return nullptr;
}

}  // namespace

BEGIN_MESSAGE_MAP(CTreeCtrlSite, CTreeCtrl)
    ON_NOTIFY_REFLECT(NM_CLICK, OnClick)
    ON_NOTIFY_REFLECT(TVN_BEGINDRAG, OnBeginDrag)
    ON_WM_LBUTTONUP()
END_MESSAGE_MAP()

CTreeCtrlSite::ItemKind CTreeCtrlSite::KindOfItem(HTREEITEM item, int* siteIndex) const {
    if (siteIndex) *siteIndex = -1;
    if (!item || !GetSafeHwnd()) return ITEM_OTHER;
    // Site, folder, device or layout, camera: the depth and the folder tell.
    HTREEITEM chain[4] = {};
    int depth = 0;
    for (HTREEITEM i = item; i; i = GetParentItem(i)) {
        if (depth == 4) return ITEM_OTHER;
        chain[depth++] = i;
    }
    HTREEITEM siteItem = chain[depth - 1];
    int index = 0;
    for (HTREEITEM r = GetRootItem(); r && r != siteItem; r = GetNextSiblingItem(r)) ++index;
    if (siteIndex) *siteIndex = index < static_cast<int>(_Sites.size()) ? index : -1;
    if (depth < 3) return ITEM_OTHER;
    const CString folder = GetItemText(chain[depth - 2]);
    if (depth == 4) return folder == Str(kDevicesFolder) ? ITEM_CAMERA : ITEM_OTHER;
    if (folder == Str(kDevicesFolder)) return ITEM_DEVICE;
    if (folder == Str(kLayoutsFolder)) return ITEM_LAYOUT;
    return ITEM_OTHER;
}

BOOL CTreeCtrlSite::SelectCamera(int nUserID, int nSiteID, int nDeviceID, int nCameraNumber) {
    m_CurrentCamera = tagSiteCameraInfo{};
    m_bCameraSelected = LoadCamera(nUserID, nSiteID, nDeviceID, nCameraNumber, &m_CurrentCamera);
    return m_bCameraSelected;
}

BOOL CTreeCtrlSite::LoadCamera(int nUserID, int nSiteID, int nDeviceID, int nCameraNumber,
                               tagSiteCameraInfo* out) const {
    const tagSiteNode* site = FindSiteNode(nUserID, nSiteID);
    const tagCachedDevice* d = FindCachedDevice(nDeviceID);
    if (!site || !d || nCameraNumber < 1 || nCameraNumber > 64) return FALSE;
    for (const tagSiteDevice& cam : site->Devices) {
        if (cam.DeviceID != nDeviceID || cam.CameraNumber != nCameraNumber) continue;
        tagSiteCameraInfo info{};
        info.nUserID = site->UserID;
        info.nSiteID = site->SiteID;
        shell::CopyText(info.szSiteName, site->Name);
        info.nDeviceID = nDeviceID;
        info.DeviceInfo.DeviceID = nDeviceID;
        info.DeviceInfo.ModelID = d->ModelID;
        shell::CopyText(info.DeviceInfo.Name, d->Name);
        info.nCameraID = cam.CameraID;
        info.nCameraNumber = cam.CameraNumber;
        shell::CopyText(info.szCameraName, d->CameraName[nCameraNumber - 1]);
        *out = info;
        return TRUE;
    }
    return FALSE;
}

CTreeCtrlSite::ItemKind CTreeCtrlSite::LoadItem(HTREEITEM item, tagSiteCameraInfo* camera, tagSiteDeviceInfo* device,
                                                 tagSiteScreenLayoutInfo* layout) const {
    int siteIndex = -1;
    const ItemKind kind = KindOfItem(item, &siteIndex);
    if (kind == ITEM_OTHER || siteIndex < 0) return ITEM_OTHER;
    const tagSiteNode& site = _Sites[static_cast<size_t>(siteIndex)];
    const int id = static_cast<int>(GetItemData(item));
    switch (kind) {
        case ITEM_CAMERA: {
            // The camera by its name under its device, as the tree shows it.
            const tagCachedDevice* d = FindCachedDevice(id);
            const CString text = GetItemText(item);
            for (const tagSiteDevice& cam : site.Devices)
                if (d && cam.DeviceID == id && cam.CameraNumber >= 1 && cam.CameraNumber <= 64 &&
                    text == d->CameraName[cam.CameraNumber - 1])
                    return LoadCamera(site.UserID, site.SiteID, id, cam.CameraNumber, camera) ? kind : ITEM_OTHER;
            return ITEM_OTHER;
        }
        case ITEM_DEVICE: return LoadDevice(site.UserID, site.SiteID, id, device) ? kind : ITEM_OTHER;
        case ITEM_LAYOUT: return LoadLayout(site.UserID, site.SiteID, id, layout) ? kind : ITEM_OTHER;
        default: return ITEM_OTHER;
    }
}

BOOL CTreeCtrlSite::ClickItem(HTREEITEM item) {
    tagSiteCameraInfo camera{};
    tagSiteDeviceInfo device{};
    tagSiteScreenLayoutInfo layout{};
    UINT message = 0;
    switch (LoadItem(item, &camera, &device, &layout)) {
        case ITEM_CAMERA:
            m_CurrentCamera = camera;
            m_bCameraSelected = TRUE;
            message = 0x47F;
            break;
        case ITEM_DEVICE:
            ResetSelection();
            m_CurrentDevice = std::move(device);
            m_bDeviceSelected = TRUE;
            message = 0x4BE;
            break;
        case ITEM_LAYOUT:
            m_CurrentLayout = std::move(layout);
            m_bLayoutSelected = TRUE;
            message = 0x48E;
            break;
        default: return FALSE;
    }
    // What is on screen (3) comes off, its mark with it; anything else is
    // asked to go on, and the wall marks it once it is there (a click the
    // frame drops leaves no mark behind).
    const WPARAM open = GetStateImage(item) == 3 ? 0 : 1;
    if (!open) SetStateImage(item, 1);
    if (CWnd* main = AfxGetMainWnd())
        if (main->GetSafeHwnd()) main->SendMessage(message, open, 0);
    return TRUE;
}

// A drag begins on a camera, device or layout item: it becomes the tree's
// dragged record until a tile takes it or the next drag.
void CTreeCtrlSite::OnBeginDrag(NMHDR* pNMHDR, LRESULT* pResult) {
    *pResult = 0;
    const auto* nm = reinterpret_cast<const NMTREEVIEW*>(pNMHDR);
    ClearDrag();
    tagSiteCameraInfo camera{};
    tagSiteDeviceInfo device{};
    tagSiteScreenLayoutInfo layout{};
    switch (LoadItem(nm->itemNew.hItem, &camera, &device, &layout)) {
        case ITEM_CAMERA:
            m_DragCamera = camera;
            m_nDragKind = 1;
            break;
        case ITEM_LAYOUT:
            m_DragLayout = std::move(layout);
            m_nDragKind = 2;
            break;
        case ITEM_DEVICE:
            m_DragDevice = std::move(device);
            m_nDragKind = 3;
            break;
        default: return;
    }
    m_hDragItem = nm->itemNew.hItem;
    m_bDragging = TRUE;
}

// The button comes up at the end of a drag: the main window finds the tile
// under the point (screen coordinates) and drops the record there.
void CTreeCtrlSite::OnLButtonUp(UINT nFlags, CPoint point) {
    CTreeCtrl::OnLButtonUp(nFlags, point);
    if (!m_bDragging) return;
    m_bDragging = FALSE;
    const DWORD pos = ::GetMessagePos();
    int at[2] = {static_cast<short>(LOWORD(pos)), static_cast<short>(HIWORD(pos))};
    if (CWnd* main = AfxGetMainWnd())
        if (main->GetSafeHwnd()) main->SendMessage(0x48F, 0, reinterpret_cast<LPARAM>(at));
}

void CTreeCtrlSite::ClearDrag() {
    m_nDragKind = 0;
    m_bDragging = FALSE;
    m_hDragItem = nullptr;
    m_DragCamera = tagSiteCameraInfo{};
    m_DragDevice = tagSiteDeviceInfo{};
    m_DragLayout = tagSiteScreenLayoutInfo{};
}

void CTreeCtrlSite::OnClick(NMHDR*, LRESULT* pResult) {
    *pResult = 0;
    const DWORD pos = ::GetMessagePos();
    CPoint pt(static_cast<short>(LOWORD(pos)), static_cast<short>(HIWORD(pos)));
    ScreenToClient(&pt);
    UINT flags = 0;
    HTREEITEM item = HitTest(pt, &flags);
    if (item && (flags & TVHT_ONITEMSTATEICON)) ClickItem(item);
}

HTREEITEM CTreeCtrlSite::FindChild(HTREEITEM parent, const char* text) const {
    if (!parent || !text) return nullptr;
    for (HTREEITEM i = GetChildItem(parent); i; i = GetNextSiblingItem(i))
        if (GetItemText(i) == text) return i;
    return nullptr;
}

HTREEITEM CTreeCtrlSite::FindSite(const char* siteName) const {
    if (!siteName || !GetSafeHwnd()) return nullptr;
    for (HTREEITEM i = GetRootItem(); i; i = GetNextSiblingItem(i))
        if (GetItemText(i) == siteName) return i;
    return nullptr;
}

HTREEITEM CTreeCtrlSite::FindDeviceItem(const char* siteName, const char* deviceName) const {
    return FindChild(FindChild(FindSite(siteName), Str(kDevicesFolder)), deviceName);
}

HTREEITEM CTreeCtrlSite::FindCameraItem(const char* siteName, const char* deviceName, const char* cameraName) const {
    HTREEITEM folder = FindChild(FindSite(siteName), Str(kDevicesFolder));
    if (!folder || !deviceName || !cameraName) return nullptr;
    for (HTREEITEM d = GetChildItem(folder); d; d = GetNextSiblingItem(d)) {
        if (GetItemText(d) != deviceName) continue;
        if (HTREEITEM c = FindChild(d, cameraName)) return c;
    }
    return nullptr;
}

HTREEITEM CTreeCtrlSite::FindScreenLayoutItem(const char* siteName, const char* layoutName) const {
    return FindChild(FindChild(FindSite(siteName), Str(kLayoutsFolder)), layoutName);
}

HTREEITEM CTreeCtrlSite::FindMonitorCameraItem(const tagMonitorConnectionInfo& camera) const {
    const tagSiteNode* site = FindSiteNode(-1, camera.nSiteID);
    const tagCachedDevice* d = FindCachedDevice(camera.nDeviceID);
    if (!site || !site->Name[0] || !d || !d->Name[0]) return nullptr;
    const int n = camera.nCameraNumber;
    if (n < 1 || n > 64 || !d->CameraName[n - 1][0]) return nullptr;
    return FindCameraItem(site->Name, d->Name, d->CameraName[n - 1]);
}

BOOL CTreeCtrlSite::HasMarkedSibling(HTREEITEM item) const {
    if (!item) return FALSE;
    HTREEITEM device = GetParentItem(item);
    if (!device) return FALSE;
    for (HTREEITEM i = GetChildItem(device); i; i = GetNextSiblingItem(i))
        if (i != item && GetStateImage(i) != 1) return TRUE;
    return FALSE;
}

int CTreeCtrlSite::GetStateImage(HTREEITEM item) const {
    return item ? static_cast<int>((GetItemState(item, TVIS_STATEIMAGEMASK) & TVIS_STATEIMAGEMASK) >> 12) : 0;
}

BOOL CTreeCtrlSite::SetStateImage(HTREEITEM item, int image) {
    if (!item || image < 0 || image > 15) return FALSE;
    return SetItemState(item, INDEXTOSTATEIMAGEMASK(image), TVIS_STATEIMAGEMASK);
}

BOOL CTreeCtrlSite::SelectDevice(int nUserID, int nSiteID, int nDeviceID) {
    ResetSelection();
    m_bDeviceSelected = LoadDevice(nUserID, nSiteID, nDeviceID, &m_CurrentDevice);
    return m_bDeviceSelected;
}

BOOL CTreeCtrlSite::LoadDevice(int nUserID, int nSiteID, int nDeviceID, tagSiteDeviceInfo* out) const {
    const tagSiteNode* site = FindSiteNode(nUserID, nSiteID);
    const tagCachedDevice* d = FindCachedDevice(nDeviceID);
    if (!site || !d) return FALSE;
    tagSiteDeviceInfo info{};
    info.nUserID = site->UserID;
    info.nSiteID = site->SiteID;
    shell::CopyText(info.szSiteName, site->Name);
    info.nDeviceID = nDeviceID;
    shell::CopyText(info.szDeviceName, d->Name);
    for (const tagSiteDevice& cam : site->Devices) {
        if (cam.DeviceID != nDeviceID) continue;
        tagSiteDeviceCameraEntry e{};
        e.CameraID = cam.CameraID;
        e.CameraNumber = cam.CameraNumber;
        shell::CopyText(e.szCameraName, cam.CameraName);
        info.cameras.insert(info.cameras.begin(), e);   // newest first
    }
    if (info.cameras.empty()) return FALSE;
    *out = std::move(info);
    return TRUE;
}

BOOL CTreeCtrlSite::SelectScreenLayout(int nUserID, int nSiteID, int nScreenLayoutID) {
    m_CurrentLayout = tagSiteScreenLayoutInfo{};
    m_bLayoutSelected = LoadLayout(nUserID, nSiteID, nScreenLayoutID, &m_CurrentLayout);
    return m_bLayoutSelected;
}

BOOL CTreeCtrlSite::LoadLayout(int nUserID, int nSiteID, int nScreenLayoutID, tagSiteScreenLayoutInfo* out) const {
    const tagSiteNode* site = FindSiteNode(nUserID, nSiteID);
    if (!site) return FALSE;
    bool listed = false;
    for (const tagSiteLayout& l : site->Layouts) listed = listed || l.ScreenLayoutID == nScreenLayoutID;
    if (!listed) return FALSE;
    tagSiteScreenLayoutInfo info{};
    info.nUserID = site->UserID;
    info.nSiteID = site->SiteID;
    shell::CopyText(info.szSiteName, site->Name);
    CString f;
    f.Format("[UserID] = %d AND [ScreenLayoutID] = %d", site->UserID, nScreenLayoutID);
    bool found = false;
    shell::UseRecordset<CRSScreenLayout>(shell::SetupDb(), f, nullptr, [&](CRSScreenLayout& rs) {
        if (rs.IsEOF()) return;
        found = true;
        info.ScreenLayoutID = rs.m_ScreenLayoutID;
        info.UserID = rs.m_UserID;
        shell::CopyText(info.Name, rs.m_Name);
        shell::CopyText(info.Description, rs.m_Description);
        info.ScreenType = rs.m_ScreenType;
    });
    if (!found) return FALSE;
    f.Format("[ScreenLayoutID] = %d", nScreenLayoutID);
    const bool read = shell::UseRecordset<CRSSubScreenLayout>(
        shell::SetupDb(), f, "[SubScreenLayoutID]", [&](CRSSubScreenLayout& rs) {
            for (; !rs.IsEOF(); rs.MoveNext()) {
                tagScreenLayoutEntry e{};
                e.SubScreenLayoutID = rs.m_SubScreenLayoutID;
                e.ScreenLayoutID = rs.m_ScreenLayoutID;
                e.ScreenNumber = rs.m_ScreenNumber;
                e.DeviceID = rs.m_DeviceID;
                shell::CopyText(e.DeviceName, rs.m_DeviceName);
                e.CameraID = rs.m_CameraID;
                e.CameraNumber = rs.m_CameraNumber;
                shell::CopyText(e.CameraName, rs.m_CameraName);
                info.entries.insert(info.entries.begin(), e);   // newest first
            }
        });
    if (!read) return FALSE;
    *out = std::move(info);
    return TRUE;
}

void CTreeCtrlSite::ResetSelection() {
    ClearDrag();
    m_CurrentCamera = tagSiteCameraInfo{};
    m_bCameraSelected = FALSE;
    m_CurrentDevice = tagSiteDeviceInfo{};
    m_bDeviceSelected = FALSE;
    m_CurrentLayout = tagSiteScreenLayoutInfo{};
    m_bLayoutSelected = FALSE;
}
