/*
 * Fills the site tree from _Sites and the device cache, and carries its open and closed branches
 * from one opening to the next. Opening the dialog first reads the stored statuses into
 * TreeStatusList(), then builds the tree, which looks each branch up there; destroying it refills
 * the list from the items and writes it back. The list is shared with the tree control, so that
 * order matters. Later icon and name changes find their items by caption, and ShownDevice applies
 * one visibility rule to building, updating and saving.
 */
#include <panes/DialogDockWindow1.h>

#include <journal/JournalQuery.h>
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

// An item with its normal image and state image 1 (not on screen).
HTREEITEM InsertMarked(CTreeCtrl& tree, const char* text, int image, HTREEITEM parent) {
    return tree.InsertItem(TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_STATE, text, image, image,
                           INDEXTOSTATEIMAGEMASK(1), TVIS_STATEIMAGEMASK, 0, parent, TVI_LAST);
}

// Whether the camera entry is one the tree shows: visible to the user and
// named in the device cache.
// A site's entries come by device: the last device found is kept in *pLast
// for the next entry of the same device.
const tagDeviceCameraInfo* ShownDevice(const tagSiteDevice& cam, BOOL bAllCameras,
                                       const tagDeviceCameraInfo** pLast = nullptr) {
    if (!bAllCameras && !HasCameraAccess(cam.DeviceID, cam.CameraNumber)) return nullptr;
    // A null kept from a failed look-up is not reused: the next entry asks the cache again.
    const tagDeviceCameraInfo* d =
        pLast && *pLast && (*pLast)->DeviceID == cam.DeviceID ? *pLast : FindCachedDevice(cam.DeviceID);
    if (pLast) *pLast = d;
    // Camera numbers start at 1 and CameraName at 0, so number 0 would index before the array.
    // Both upper limits apply: on a 16-channel device camera 17 is left out. An unnamed device or
    // camera would have no caption to be found by.
    if (!d || !d->Name[0] || cam.CameraNumber < 1 || cam.CameraNumber > 64 || cam.CameraNumber > d->NumberOfChannels ||
        !d->CameraName[cam.CameraNumber - 1][0])
        return nullptr;
    return d;
}

// Status 1 expands the item, 2 collapses it; others leave it as inserted.
void ApplyStatus(CTreeCtrl& tree, HTREEITEM item, int status) {
    if (status == 1) tree.Expand(item, TVE_EXPAND);
    else if (status == 2) tree.Expand(item, TVE_COLLAPSE);
}

}  // namespace

void AttachSiteTreeImages(CTreeCtrl& tree, CImageList& state, CImageList& normal) {
    // The image lists, state list first.
    static const UINT kStateIcons[] = {229, 229, 229, 321, 952, 1100};
    // The position is the image index used below: 1 the devices folder, 2 to 5 a device by model
    // kind, 5 and 6 a connected and a disconnected device, 7 a camera, 9 a layout and its folder,
    // 10 a site. An entry put in the middle shifts those after it.
    static const UINT kNormalIcons[] = {856, 856, 162, 855, 857, 861, 863, 173, 862, 174, 176};
    // The lists keep copies of the pictures; the loaded icons go again.
    auto fill = [](CImageList& list, const UINT* ids, size_t count) {
        // A list that already has its handle is left alone, so a further call only attaches it.
        if (list.GetSafeHandle() || !list.Create(16, 16, ILC_COLOR32, 0, 1)) return;
        for (size_t i = 0; i < count; ++i)
            if (HICON icon = ::LoadIcon(nullptr, MAKEINTRESOURCE(ids[i]))) {
                list.Add(icon);
                ::DestroyIcon(icon);
            }
    };
    fill(state, kStateIcons, std::size(kStateIcons));
    fill(normal, kNormalIcons, std::size(kNormalIcons));
    if (tree.GetSafeHwnd()) {
        // The control does not own the lists; they have to live as long as the tree uses them.
        tree.SetImageList(&state, TVSIL_STATE);
        tree.SetImageList(&normal, TVSIL_NORMAL);
    }
}

BEGIN_MESSAGE_MAP(CDialogDockWindow1, CDialog)
ON_WM_DESTROY()
END_MESSAGE_MAP()

BOOL CDialogDockWindow1::OnInitDialog() {
    CDialog::OnInitDialog();
    if (!m_tree.GetSafeHwnd()) m_tree.SubclassDlgItem(kTreeControl, this);
    m_tree.SetItemHeight(18);
    AttachSiteTreeImages(m_tree, m_imlState, m_imlNormal);
    // Statuses come before the build: with an empty list GetTreeStatus answers 1 and every branch
    // would be expanded.
    LoadTreeStatus(_UserInfo.UserGroupID == 1, _UserInfo.UserID);
    RefreshSiteTree();
    return TRUE;
}

void CDialogDockWindow1::RefreshSiteTree() {
    m_bRebuilding = 0;
    if (!m_tree.GetSafeHwnd()) return;
    // The selection and drag refer to items that DeleteAllItems destroys, so they are forgotten
    // first. The status list is not refilled here: branches return as the list has them, not as
    // they stood on screen.
    m_tree.Reset();
    m_tree.DeleteAllItems();
    BuildSiteTree(_UserInfo.UserGroupID == 1);
}

BOOL CDialogDockWindow1::LoadScreenLayout(int nUserID, int nScreenLayoutID) {
    // Cleared first, so a failed load leaves an empty record and not the previous layout.
    m_ScreenLayout = tagScreenLayoutInfo{};
    CString f;
    f.Format("[UserID] = %d AND [ScreenLayoutID] = %d", nUserID, nScreenLayoutID);
    bool found = false;
    shell::UseRecordset<CRSScreenLayout>(shell::SetupDb(), f, nullptr, [&](CRSScreenLayout& rs) {
        if (rs.IsEOF()) return;
        found = true;
        m_ScreenLayout.ScreenLayoutID = rs.m_ScreenLayoutID;
        m_ScreenLayout.UserID = rs.m_UserID;
        zyv::Utf8CopyToField(m_ScreenLayout.Name, rs.m_Name);
        zyv::Utf8CopyToField(m_ScreenLayout.Description, rs.m_Description);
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
            int lastImage = 1;  // the devices folder's
            const tagDeviceCameraInfo* found = nullptr;
            // A device's branch opens or closes as left once its cameras are in.
            auto applyDevice = [&] {
                // Runs only after the cameras are in, because expanding an item without children
                // has no effect.
                if (any) ApplyStatus(m_tree, deviceItem, GetTreeStatus(3, site.SiteID, lastDevice));
            };
            for (const tagSiteDevice& cam : site.Devices) {
                const tagDeviceCameraInfo* d = ShownDevice(cam, bAllCameras, &found);
                if (!d) continue;
                // Only neighbouring entries share an item: devices 5, 5, 8 give two items, but 5,
                // 8, 5 give three. The flag any marks the first entry, since a DeviceID equal to
                // the initial 0 would otherwise get no item.
                if (!any || cam.DeviceID != lastDevice) {
                    applyDevice();
                    // The model kind's image; a kind above 4 keeps the image
                    // of the item inserted just before.
                    const int kind = GetModelKind(d->ModelID);
                    // With a kind of 5, the first device of a folder gets image 1 and a later one
                    // 7, as a camera was inserted just before it.
                    const int image = kind == 1                ? 2
                                      : kind == 2              ? 5
                                      : kind == 3              ? 3
                                      : kind == 0 || kind == 4 ? 4
                                                               : lastImage;
                    deviceItem = InsertMarked(m_tree, d->Name, image, folder);
                    lastDevice = cam.DeviceID;
                    any = true;
                }
                InsertMarked(m_tree, d->CameraName[cam.CameraNumber - 1], 7, deviceItem);
                lastImage = 7;
            }
            // The last device has no successor to trigger its status.
            applyDevice();
            ApplyStatus(m_tree, folder, GetTreeStatus(2, site.SiteID, 0));
        }
        if (!site.Layouts.empty()) {
            HTREEITEM folder = m_tree.InsertItem(Str(456), 9, 9, siteItem, TVI_LAST);
            // Each load overwrites m_ScreenLayout, so the name is used at once. A layout that
            // cannot be loaded shows message 313 and gets no item.
            for (const tagSiteLayout& l : site.Layouts)
                if (LoadScreenLayout(site.UserID, l.ScreenLayoutID)) InsertMarked(m_tree, m_ScreenLayout.Name, 9, folder);
            ApplyStatus(m_tree, folder, GetTreeStatus(4, site.SiteID, 0));
        }
        ApplyStatus(m_tree, siteItem, GetTreeStatus(1, site.SiteID, 0));
    }
    if (HTREEITEM first = m_tree.GetRootItem()) m_tree.SelectItem(first);
}

void CDialogDockWindow1::SetDeviceIcon(BOOL bConnected, int nDeviceID, int) {
    if (!m_tree.GetSafeHwnd()) return;
    // These replace the model kind's image until the next rebuild, which sets the kind's image
    // again.
    const int image = bConnected ? 5 : 6;
    const BOOL all = _UserInfo.UserGroupID == 1;
    for (const tagSiteNode& site : _Sites)
        for (const tagSiteDevice& cam : site.Devices) {
            if (cam.DeviceID != nDeviceID) continue;
            const tagDeviceCameraInfo* d = ShownDevice(cam, all);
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
            const tagDeviceCameraInfo* d = ShownDevice(cam, all);
            if (!d) continue;
            // The item still carries the old name, which the site's entry also holds, so the
            // search has to come before the entry is overwritten.
            HTREEITEM item = m_tree.FindCameraItem(site.Name, d->Name, cam.CameraName);
            // The entry takes its name from the device cache, not from szName, so the cache has to
            // hold the new name before this call. The loop goes on because several sites may list
            // the camera.
            zyv::Utf8CopyToField(cam.CameraName, d->CameraName[nCameraNumber - 1]);
            if (item) m_tree.SetItemText(item, szName);
        }
}

void CDialogDockWindow1::LoadTreeStatus(BOOL bAllCameras, int nUserID) {
    std::vector<tagTreeStatusEntry>& list = TreeStatusList();
    list.clear();
    std::vector<int> sites;
    CString f;
    f.Format("[UserID] = %d", nUserID);
    shell::UseRecordset<CRSSite>(shell::SetupDb(), f, "[SiteID]", [&](CRSSite& rs) {
        for (; !rs.IsEOF(); rs.MoveNext()) {
            list.push_back({1, rs.m_SiteID, 0, 0, rs.m_TreeStatusSiteTitle});
            list.push_back({2, rs.m_SiteID, 0, 0, rs.m_TreeStatusDeviceTitle});
            list.push_back({4, rs.m_SiteID, 0, 0, rs.m_TreeStatusScreenLayoutTitle});
            sites.push_back(rs.m_SiteID);
        }
    });
    // The device rows are read in a second pass, after the site query has ended.
    for (int siteID : sites) {
        f.Format("[SiteID] = %d", siteID);
        shell::UseRecordset<CRSSubSiteDevice>(shell::SetupDb(), f, "[CameraID]", [&](CRSSubSiteDevice& rs) {
            int last = -1;
            bool any = false;
            for (; !rs.IsEOF(); rs.MoveNext()) {
                if (!bAllCameras && !HasCameraAccess(rs.m_DeviceID, rs.m_CameraNumber)) continue;
                // The first visible row of a run speaks for the device. Rows ordered by camera may
                // return to a device and add a second entry; GetTreeStatus takes the first.
                if (!any || rs.m_DeviceID != last) list.push_back({3, siteID, rs.m_DeviceID, 0, rs.m_TreeStatusDevice});
                last = rs.m_DeviceID;
                any = true;
            }
        });
    }
}

int CDialogDockWindow1::GetTreeStatus(int nKind, int nSiteID, int nDeviceID) const {
    // The device id counts for kind 3 alone: an entry {2, 7, 0, 0, 2} answers GetTreeStatus(2, 7,
    // 0) with 2, collapsed. A branch without an entry counts as expanded.
    for (const tagTreeStatusEntry& e : TreeStatusList())
        if (e.nKind == nKind && e.nSiteID == nSiteID && (nKind != 3 || e.nDeviceID == nDeviceID)) return e.nStatus;
    return 1;
}

// Writes what the status list holds, so SaveExpandedState has to run before it; otherwise the
// statuses loaded at the start go back unchanged.
void CDialogDockWindow1::SaveTreeStatus(BOOL bAllCameras) {
    shell::CWriteBatch batch;
    CString f;
    for (const tagSiteNode& site : _Sites) {
        int last = 0;
        bool any = false;
        for (const tagSiteDevice& cam : site.Devices) {
            if (!ShownDevice(cam, bAllCameras)) continue;
            if (any && cam.DeviceID == last) continue;
            last = cam.DeviceID;
            any = true;
            const int status = GetTreeStatus(3, site.SiteID, cam.DeviceID);
            // Every camera row of the device in this site gets the status, because loading reads
            // whichever row comes first.
            f.Format("[SiteID] = %d AND [DeviceID] = %d", site.SiteID, cam.DeviceID);
            shell::UseRecordset<CRSSubSiteDevice>(shell::SetupDb(), f, nullptr, [&](CRSSubSiteDevice& rs) {
                for (; !rs.IsEOF(); rs.MoveNext()) {
                    // MFC needs Edit before the fields change and Update before MoveNext, or the
                    // change is lost.
                    rs.Edit();
                    rs.m_TreeStatusDevice = status;
                    rs.Update();
                }
            });
        }
        f.Format("[SiteID] = %d AND [UserID] = %d", site.SiteID, site.UserID);
        shell::UseRecordset<CRSSite>(shell::SetupDb(), f, nullptr, [&](CRSSite& rs) {
            for (; !rs.IsEOF(); rs.MoveNext()) {
                rs.Edit();
                rs.m_TreeStatusSiteTitle = GetTreeStatus(1, site.SiteID, 0);
                // Without devices there is no folder item to read, so 1 is stored and a folder
                // added later starts expanded. Layouts are treated alike.
                rs.m_TreeStatusDeviceTitle = site.Devices.empty() ? 1 : GetTreeStatus(2, site.SiteID, 0);
                rs.m_TreeStatusScreenLayoutTitle = site.Layouts.empty() ? 1 : GetTreeStatus(4, site.SiteID, 0);
                rs.Update();
            }
        });
    }
}

void CDialogDockWindow1::OnDestroy() {
    // The parent gets WM_DESTROY before its child windows go, so the items can still be read here.
    // _UserInfo and _Sites must still be those of the user whose tree this is.
    m_tree.SaveExpandedState();
    SaveTreeStatus(_UserInfo.UserGroupID == 1);
    CDialog::OnDestroy();
}
