/*
 * Shows the user's favorite cameras as a tree of devices with their cameras below them. ReloadTree
 * empties the tree and has BuildTree fill it from _Favorites, taking names and models from the
 * cached device records. The tree control must be subclassed before a reload has any effect, which
 * OnInitDialog sees to before its first load.
 */
#include <panes/DialogDockWindowFavorite.h>

#include <journal/JournalQuery.h>
#include <shell/Helpers.h>
#include <shell/UserCache.h>

#include <cstring>

namespace {

// The device item's image by the kind of its model; -1 keeps the one before.
int DeviceImage(int kind) {
    switch (kind) {
    case 1: return 2;
    case 2: return 5;
    case 3: return 3;
    case 0:
    case 4: return 4;
    default: return -1;
    }
}

}  // namespace

CString CDialogDockWindowFavorite::GetDeviceName(int nDeviceID) {
    const tagDeviceCameraInfo* d = FindCachedDevice(nDeviceID);
    return d ? CString(d->Name) : CString();
}

CString CDialogDockWindowFavorite::GetCameraName(int nDeviceID, int nCameraNumber) {
    const tagDeviceCameraInfo* d = FindCachedDevice(nDeviceID);
    // Camera numbers start at 1, so camera 3 is CameraName[2]. A number above 64 or above the
    // device's channel count gives an empty name, which BuildTree takes as a reason to skip the
    // entry.
    if (!d || nCameraNumber < 1 || nCameraNumber > 64 || d->NumberOfChannels < nCameraNumber) return CString();
    return CString(d->CameraName[nCameraNumber - 1]);
}

int CDialogDockWindowFavorite::GetDeviceModelId(int nDeviceID) {
    const tagDeviceCameraInfo* d = FindCachedDevice(nDeviceID);
    return d ? d->ModelID : -1;
}

BOOL CDialogDockWindowFavorite::OnInitDialog() {
    CDialog::OnInitDialog();
    if (AfxGetApp())
        if (HICON icon = AfxGetApp()->LoadIcon(858)) {
            SetIcon(icon, TRUE);
            SetIcon(icon, FALSE);
        }
    m_bInitialized = TRUE;
    if (!m_tree.GetSafeHwnd()) m_tree.SubclassDlgItem(IDC_FAVORITE_TREE, this);
    m_tree.SetItemHeight(18);
    AttachSiteTreeImages(m_tree, m_imlState, m_imlNormal);
    auto make = [](CFont& font, int weight) {
        // A font that already exists is kept, so a second run does not create it again.
        if (font.GetSafeHandle()) return;
        LOGFONT lf{};
        lf.lfHeight = 13;
        lf.lfWeight = weight;
        std::strcpy(lf.lfFaceName, "MS Sans Serif");
        font.CreateFontIndirect(&lf);
    };
    make(m_font, FW_NORMAL);
    make(m_fontBold, FW_SEMIBOLD);
    m_tree.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(m_font.GetSafeHandle()), TRUE);
    ReloadTree();
    return TRUE;
}

void CDialogDockWindowFavorite::ReloadTree() {
    if (!m_tree.GetSafeHwnd()) return;
    m_tree.Reset();
    m_tree.DeleteAllItems();
    // Members of group 1 see all favorites; for others BuildTree asks HasCameraAccess about each
    // camera.
    BuildTree(_UserInfo.UserGroupID == 1);
    m_bLoaded = TRUE;
}

void CDialogDockWindowFavorite::BuildTree(BOOL bAllCameras) {
    CString rootText;
    rootText.LoadString(IDS_FAVORITE_ROOT);
    HTREEITEM root = m_tree.InsertItem(rootText, 10, 10, TVI_ROOT, TVI_LAST);
    // State image 0 means no state picture; the devices and cameras below use index 1.
    m_tree.SetItemState(root, INDEXTOSTATEIMAGEMASK(0), TVIS_STATEIMAGEMASK);
    HTREEITEM device = nullptr;
    int previous = -1, image = 4;
    // Walks the list backwards and opens a new device item whenever the device changes, so only
    // neighbours share one. Entries for devices 5, 5, 8, 5 give three device items: 5, 8 and 5
    // with two cameras.
    for (auto it = _Favorites.rbegin(); it != _Favorites.rend(); ++it) {
        if (!bAllCameras && !HasCameraAccess(it->DeviceID, it->CameraNumber)) continue;
        const CString deviceName = GetDeviceName(it->DeviceID),
                      cameraName = GetCameraName(it->DeviceID, it->CameraNumber);
        // Tested before the device item is made, so a device whose cameras are all skipped leaves
        // no empty branch.
        if (deviceName.IsEmpty() || cameraName.IsEmpty()) continue;
        if (!device || it->DeviceID != previous) {
            const int kindImage = DeviceImage(GetModelKind(GetDeviceModelId(it->DeviceID)));
            // An unknown kind keeps the image of the device item before it, or 4 at the start.
            if (kindImage >= 0) image = kindImage;
            device = m_tree.InsertItem(deviceName, image, image, root, TVI_LAST);
            m_tree.SetItemState(device, INDEXTOSTATEIMAGEMASK(1), TVIS_STATEIMAGEMASK);
            previous = it->DeviceID;
        }
        HTREEITEM camera = m_tree.InsertItem(cameraName, 7, 7, device, TVI_LAST);
        m_tree.SetItemState(camera, INDEXTOSTATEIMAGEMASK(1), TVIS_STATEIMAGEMASK);
        // An item without children cannot be expanded, so this waits until a camera is in.
        m_tree.Expand(device, TVE_EXPAND);
    }
    m_tree.Expand(root, TVE_EXPAND);
    m_tree.SelectItem(m_tree.GetRootItem());
}

LRESULT CDialogDockWindowFavorite::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_QUERYDRAGICON && AfxGetApp()) return reinterpret_cast<LRESULT>(AfxGetApp()->LoadIcon(858));
    const LRESULT r = CDialog::WindowProc(message, wParam, lParam);
    // m_bInitialized is set before the tree is subclassed, so the tree's own handle is tested too.
    if (message == WM_SIZE && m_bInitialized && m_tree.GetSafeHwnd()) {
        CRect rc;
        GetClientRect(&rc);
        m_tree.MoveWindow(&rc);
    }
    return r;
}
