#include <panes/DialogDockWindow1.h>

#include <shell/UserCache.h>

#include "DbUse.h"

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

// Status 1 expands the item, 2 collapses it; others leave it as inserted.
void ApplyStatus(CTreeCtrl& tree, HTREEITEM item, int status) {
    if (status == 1) tree.Expand(item, TVE_EXPAND);
    else if (status == 2) tree.Expand(item, TVE_COLLAPSE);
}

}  // namespace

BOOL CDialogDockWindow1::OnInitDialog() {
    CDialog::OnInitDialog();
    if (!m_tree.GetSafeHwnd()) m_tree.SubclassDlgItem(kTreeControl, this);
    RefreshSiteTree();
    return TRUE;
}

void CDialogDockWindow1::RefreshSiteTree() {
    m_bRebuilding = 0;
    if (!m_tree.GetSafeHwnd()) return;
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
            for (const tagSiteDevice& cam : site.Devices) {
                if (!bAllCameras && !HasCameraAccess(cam.DeviceID, cam.CameraNumber)) continue;
                const tagCachedDevice* d = FindCachedDevice(cam.DeviceID);
                if (!d || !d->Name[0] || cam.CameraNumber < 1 || cam.CameraNumber > 64 ||
                    cam.CameraNumber > d->NumberOfChannels || !d->CameraName[cam.CameraNumber - 1][0])
                    continue;
                if (!any || cam.DeviceID != lastDevice) {
                    deviceItem = m_tree.InsertItem(d->Name, 4, 4, folder, TVI_LAST);
                    m_tree.SetItemData(deviceItem, static_cast<DWORD_PTR>(cam.DeviceID));
                    lastDevice = cam.DeviceID;
                    any = true;
                }
                HTREEITEM camItem = m_tree.InsertItem(d->CameraName[cam.CameraNumber - 1], 7, 7, deviceItem, TVI_LAST);
                m_tree.SetItemData(camItem, static_cast<DWORD_PTR>(cam.DeviceID));
                ApplyStatus(m_tree, deviceItem, cam.TreeStatusDevice);
            }
            ApplyStatus(m_tree, folder, site.TreeStatusDeviceTitle);
        }
        if (!site.Layouts.empty()) {
            HTREEITEM folder = m_tree.InsertItem(Str(456), 9, 9, siteItem, TVI_LAST);
            for (const tagSiteLayout& l : site.Layouts)
                if (LoadScreenLayout(site.UserID, l.ScreenLayoutID))
                    m_tree.InsertItem(m_ScreenLayout.Name, 9, 9, folder, TVI_LAST);
            ApplyStatus(m_tree, folder, site.TreeStatusScreenLayoutTitle);
        }
        ApplyStatus(m_tree, siteItem, site.TreeStatusSiteTitle);
    }
    if (HTREEITEM first = m_tree.GetRootItem()) m_tree.SelectItem(first);
}

void CDialogDockWindow1::SetDeviceIcon(BOOL, int, int) {}
