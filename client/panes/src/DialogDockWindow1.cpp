#include <panes/DialogDockWindow1.h>

#include <shell/Helpers.h>
#include <shell/UserCache.h>

#include "DbUse.h"

#include <iterator>

namespace {

constexpr UINT kTreeControl = 1001;

CString Str(UINT nID) {
    CString s;
    s.LoadString(nID);
    return s;
}

// Whether the user's group may see the camera (counted from 1).
bool HasCameraAccess(int nDeviceID, int nCameraNumber) {
    for (const tagAccessRow& row : _CameraAccess)
        if (row.DeviceID == nDeviceID && nCameraNumber >= 1 && nCameraNumber <= row.Count && nCameraNumber <= 64 &&
            row.Flags[nCameraNumber - 1])
            return true;
    return false;
}

// An item with its normal image and state image 1 (not on screen).
HTREEITEM InsertMarked(CTreeCtrl& tree, const char* text, int image, HTREEITEM parent) {
    return tree.InsertItem(TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_STATE, text, image, image,
                           INDEXTOSTATEIMAGEMASK(1), TVIS_STATEIMAGEMASK, 0, parent, TVI_LAST);
}

// Whether the camera entry is one the tree shows: visible to the user and
// named in the device cache.
const tagCachedDevice* ShownDevice(const tagSiteDevice& cam, BOOL bAllCameras) {
    if (!bAllCameras && !HasCameraAccess(cam.DeviceID, cam.CameraNumber)) return nullptr;
    const tagCachedDevice* d = FindCachedDevice(cam.DeviceID);
    if (!d || !d->Name[0] || cam.CameraNumber < 1 || cam.CameraNumber > 64 ||
        cam.CameraNumber > d->NumberOfChannels || !d->CameraName[cam.CameraNumber - 1][0])
        return nullptr;
    return d;
}

// Status 1 expands the item, 2 collapses it; others leave it as inserted.
void ApplyStatus(CTreeCtrl& tree, HTREEITEM item, int status) {
    if (status == 1) tree.Expand(item, TVE_EXPAND);
    else if (status == 2) tree.Expand(item, TVE_COLLAPSE);
}

}  // namespace

BOOL CDialogDockWindow1::OnInitDialog() {
    CDialog::OnInitDialog();
    if (!m_tree.GetSafeHwnd()) m_tree.SubclassDlgItem(kTreeControl, this);
    // The image lists, state list first.
    static const UINT kStateIcons[] = {229, 229, 229, 321, 952, 1100};
    static const UINT kNormalIcons[] = {856, 856, 162, 855, 857, 861, 863, 173, 862, 174, 176};
    // The lists keep copies of the pictures; the loaded icons go again.
    auto fill = [](CImageList& list, const UINT* ids, size_t count) {
        if (list.GetSafeHandle() || !list.Create(16, 16, ILC_COLOR32, 0, 1)) return;
        for (size_t i = 0; i < count; ++i)
            if (HICON icon = ::LoadIcon(nullptr, MAKEINTRESOURCE(ids[i]))) {
                list.Add(icon);
                ::DestroyIcon(icon);
            }
    };
    fill(m_imlState, kStateIcons, std::size(kStateIcons));
    fill(m_imlNormal, kNormalIcons, std::size(kNormalIcons));
    if (m_tree.GetSafeHwnd()) {
        m_tree.SetImageList(&m_imlState, TVSIL_STATE);
        m_tree.SetImageList(&m_imlNormal, TVSIL_NORMAL);
    }
    RefreshSiteTree();
    return TRUE;
}

void CDialogDockWindow1::RefreshSiteTree() {
    m_bRebuilding = 0;
    if (!m_tree.GetSafeHwnd()) return;
    m_tree.ResetSelection();
    m_tree.DeleteAllItems();
    BuildSiteTree(_UserInfo.UserGroupID == 1);
}

BOOL CDialogDockWindow1::LoadScreenLayout(int nUserID, int nScreenLayoutID) {
    m_ScreenLayout = tagScreenLayoutInfo{};
    CString f;
    f.Format("[UserID] = %d AND [ScreenLayoutID] = %d", nUserID, nScreenLayoutID);
    bool found = false;
    shell::UseRecordset<CRSScreenLayout>(shell::SetupDb(), f, nullptr, [&](CRSScreenLayout& rs) {
        if (rs.IsEOF()) return;
        found = true;
        m_ScreenLayout.ScreenLayoutID = rs.m_ScreenLayoutID;
        m_ScreenLayout.UserID = rs.m_UserID;
        shell::CopyText(m_ScreenLayout.Name, rs.m_Name);
        shell::CopyText(m_ScreenLayout.Description, rs.m_Description);
        m_ScreenLayout.ScreenType = static_cast<short>(rs.m_ScreenType);
    });
    if (!found) shell::ShowStringBox(313);
    return found ? TRUE : FALSE;
}

void CDialogDockWindow1::BuildSiteTree(BOOL bAllCameras) {
    for (const tagSiteNode& site : _Sites) {
        HTREEITEM siteItem = m_tree.InsertItem(site.Name, 10, 10, TVI_ROOT, TVI_LAST);
        if (!site.Devices.empty()) {
            HTREEITEM folder = m_tree.InsertItem(Str(485), 1, 1, siteItem, TVI_LAST);
            HTREEITEM deviceItem = nullptr;
            int lastDevice = 0;
            bool any = false;
            int lastImage = 1;   // the devices folder's
            for (const tagSiteDevice& cam : site.Devices) {
                const tagCachedDevice* d = ShownDevice(cam, bAllCameras);
                if (!d) continue;
                if (!any || cam.DeviceID != lastDevice) {
                    // The model kind's image; a kind above 4 keeps the image
                    // of the item inserted just before.
                    const int kind = GetModelKind(d->ModelID);
                    const int image = kind == 1 ? 2 : kind == 2 ? 5 : kind == 3 ? 3 : kind == 0 || kind == 4 ? 4
                                                                                                             : lastImage;
                    deviceItem = InsertMarked(m_tree, d->Name, image, folder);
                    m_tree.SetItemData(deviceItem, static_cast<DWORD_PTR>(cam.DeviceID));
                    lastDevice = cam.DeviceID;
                    any = true;
                }
                HTREEITEM camItem = InsertMarked(m_tree, d->CameraName[cam.CameraNumber - 1], 7, deviceItem);
                lastImage = 7;
                m_tree.SetItemData(camItem, static_cast<DWORD_PTR>(cam.DeviceID));
                ApplyStatus(m_tree, deviceItem, cam.TreeStatusDevice);
            }
            ApplyStatus(m_tree, folder, site.TreeStatusDeviceTitle);
        }
        if (!site.Layouts.empty()) {
            HTREEITEM folder = m_tree.InsertItem(Str(456), 9, 9, siteItem, TVI_LAST);
            for (const tagSiteLayout& l : site.Layouts)
                if (LoadScreenLayout(site.UserID, l.ScreenLayoutID)) {
                    HTREEITEM item = InsertMarked(m_tree, m_ScreenLayout.Name, 9, folder);
                    m_tree.SetItemData(item, static_cast<DWORD_PTR>(l.ScreenLayoutID));
                }
            ApplyStatus(m_tree, folder, site.TreeStatusScreenLayoutTitle);
        }
        ApplyStatus(m_tree, siteItem, site.TreeStatusSiteTitle);
    }
    if (HTREEITEM first = m_tree.GetRootItem()) m_tree.SelectItem(first);
}

void CDialogDockWindow1::SetDeviceIcon(BOOL bConnected, int nDeviceID, int) {
    if (!m_tree.GetSafeHwnd()) return;
    const int image = bConnected ? 5 : 6;
    const BOOL all = _UserInfo.UserGroupID == 1;
    for (const tagSiteNode& site : _Sites)
        for (const tagSiteDevice& cam : site.Devices) {
            if (cam.DeviceID != nDeviceID) continue;
            const tagCachedDevice* d = ShownDevice(cam, all);
            if (!d) continue;
            if (HTREEITEM item = m_tree.FindDeviceItem(site.Name, d->Name)) m_tree.SetItemImage(item, image, image);
        }
}

void CDialogDockWindow1::RenameCameraItem(int nDeviceID, int nCameraNumber, const char* szName) {
    if (!m_tree.GetSafeHwnd() || !szName) return;
    const BOOL all = _UserInfo.UserGroupID == 1;
    for (tagSiteNode& site : _Sites)
        for (tagSiteDevice& cam : site.Devices) {
            if (cam.DeviceID != nDeviceID || cam.CameraNumber != nCameraNumber) continue;
            const tagCachedDevice* d = ShownDevice(cam, all);
            if (!d) continue;
            HTREEITEM item = m_tree.FindCameraItem(site.Name, d->Name, cam.CameraName);
            shell::CopyText(cam.CameraName, d->CameraName[nCameraNumber - 1]);
            if (item) m_tree.SetItemText(item, szName);
        }
}
