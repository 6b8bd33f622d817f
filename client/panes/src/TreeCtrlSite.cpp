/*
 * Turns tree items into camera, device and layout records and hands them to the main window, by
 * click or by drag. An item carries no id, so its depth and captions are resolved to a kind, then
 * to ids by name, then to a record checked against the caches, the database and the user's rights.
 * A click stores its record before sending a message; a drag stores one when it begins and sends
 * its message when the button comes up. Other lookups go the opposite way, from a wall tile's ids
 * to an item or a rebuilt record. The favourites tree has its own lookups, without a site level.
 */
#include <panes/TreeCtrlSite.h>

#include <journal/JournalQuery.h>
#include <mfc/cursor.h>
#include <shell/Helpers.h>
#include <shell/UserCache.h>

#include <cstddef>
#include <cstring>

#include "DbUse.h"

// The camera record the trees hand to the wall, as the tiles keep it.
static_assert(offsetof(tagSiteCameraInfo, nUserID) == 0 && offsetof(tagSiteCameraInfo, nSiteID) == 4 &&
              offsetof(tagSiteCameraInfo, szSiteName) == 8 && offsetof(tagSiteCameraInfo, nDeviceID) == 264 &&
              offsetof(tagSiteCameraInfo, DeviceInfo) == 268 && offsetof(tagSiteCameraInfo, nCameraID) == 5948 &&
              offsetof(tagSiteCameraInfo, nCameraNumber) == 5952 &&
              offsetof(tagSiteCameraInfo, szCameraName) == 5956 && offsetof(tagSiteCameraInfo, nSpare) == 6212 &&
              sizeof(tagSiteCameraInfo) == 6216);

namespace {

// String ids of the folder captions. Folders are recognised by comparing text, so the tree has to
// be filled with these same strings.
constexpr UINT kDevicesFolder = 485;  // "Устройства"
constexpr UINT kLayoutsFolder = 456;  // "Custom Salvo"

CString Str(UINT nID) {
    CString s;
    s.LoadString(nID);
    return s;
}

// The drag cursors show the tree's device and camera pictures.
const bool g_dragCursors = [] {
    // The lambda runs during static initialisation, so registration needs no explicit call; the
    // bool merely gives the initialiser something to store.
    zyv::res::RegisterCursor(CTreeCtrlSite::IDC_DRAG_DEVICE, 856, POINT{0, 0});
    zyv::res::RegisterCursor(CTreeCtrlSite::IDC_DRAG_CAMERA, 173, POINT{0, 0});
    return true;
}();

// A negative nUserID accepts any owner, and the first site with the id wins. The pointer leads
// into _Sites, so it must not be kept across a change of that container.
const tagSiteNode* FindSiteNode(int nUserID, int nSiteID) {
    for (const tagSiteNode& s : _Sites)
        if (s.SiteID == nSiteID && (nUserID < 0 || s.UserID == nUserID)) return &s;
    return nullptr;
}

}  // namespace

// One list for the whole program, created on first use. SaveExpandedState empties and refills it,
// so a second tree that saves replaces the entries of the first.
std::vector<tagTreeStatusEntry>& TreeStatusList() {
    static std::vector<tagTreeStatusEntry> list;
    return list;
}

// A single shared record that ResolveCameraRecord overwrites on each call; copy what is needed
// before resolving another tile.
tagSiteCameraInfo& ResolvedCameraRecord() {
    static tagSiteCameraInfo record{};
    return record;
}

BEGIN_MESSAGE_MAP(CTreeCtrlSite, CTreeCtrl)
ON_WM_LBUTTONDOWN()
ON_NOTIFY_REFLECT(NM_CLICK, OnClick)
ON_NOTIFY_REFLECT(TVN_BEGINDRAG, OnBeginDrag)
ON_WM_LBUTTONUP()
END_MESSAGE_MAP()

CTreeCtrlSite::ItemKind CTreeCtrlSite::KindOfItem(HTREEITEM item, int* siteIndex) const {
    // Set first, so the early returns below leave -1 and not a stale index.
    if (siteIndex) *siteIndex = -1;
    if (!item || !GetSafeHwnd()) return ITEM_OTHER;
    // Site, folder, device or layout, camera: the depth and the folder tell.
    HTREEITEM chain[4] = {};
    int depth = 0;
    // The chain runs upwards: for a camera, chain[0] is the camera, chain[1] its device, chain[2]
    // the folder and chain[3] the site.
    for (HTREEITEM i = item; i; i = GetParentItem(i)) {
        // A fifth level would write past chain[3]; an item that deep is of no known kind.
        if (depth == 4) return ITEM_OTHER;
        chain[depth++] = i;
    }
    HTREEITEM siteItem = chain[depth - 1];
    int index = 0;
    for (HTREEITEM r = GetRootItem(); r && r != siteItem; r = GetNextSiblingItem(r)) ++index;
    // The root's position serves as the index into _Sites, which holds only while the tree shows
    // the sites in that order. A position beyond the end gives -1.
    if (siteIndex) *siteIndex = index < static_cast<int>(_Sites.size()) ? index : -1;
    // Sites and folders end here, with the site index already filled in for the caller.
    if (depth < 3) return ITEM_OTHER;
    // This picks the folder at either depth: chain[1] for a device or layout (depth 3), chain[2]
    // for a camera (depth 4).
    const CString folder = GetItemText(chain[depth - 2]);
    if (depth == 4) return folder == Str(kDevicesFolder) ? ITEM_CAMERA : ITEM_OTHER;
    if (folder == Str(kDevicesFolder)) return ITEM_DEVICE;
    if (folder == Str(kLayoutsFolder)) return ITEM_LAYOUT;
    return ITEM_OTHER;
}

// The old record is cleared first, so a failed load leaves an empty one with the flag FALSE. The
// device and layout selections stay, unlike in SelectDevice.
BOOL CTreeCtrlSite::SelectCamera(int nUserID, int nSiteID, int nDeviceID, int nCameraNumber) {
    m_CurrentCamera = tagSiteCameraInfo{};
    m_bCameraSelected = LoadCamera(nUserID, nSiteID, nDeviceID, nCameraNumber, &m_CurrentCamera);
    return m_bCameraSelected;
}

// Fills the device and camera parts from the device cache; the user and site fields stay zero
// until LoadCamera adds them. *out is written only on success.
BOOL CTreeCtrlSite::LoadDeviceCamera(int nDeviceID, int nCameraNumber, tagSiteCameraInfo* out) const {
    const tagDeviceCameraInfo* d = FindCachedDevice(nDeviceID);
    // Camera numbers start at 1 and the arrays at 0, so camera 64 reads element 63. The range
    // tests must stay ahead of the name test, which indexes the array. A channel with an empty
    // name counts as absent.
    if (!d || nCameraNumber < 1 || nCameraNumber > 64 || nCameraNumber > d->NumberOfChannels ||
        !d->CameraName[nCameraNumber - 1][0] || !CanSeeCamera(nDeviceID, nCameraNumber))
        return FALSE;
    tagSiteCameraInfo info{};
    info.nDeviceID = nDeviceID;
    info.DeviceInfo.DeviceID = nDeviceID;
    info.DeviceInfo.ModelID = d->ModelID;
    zyv::Utf8CopyToField(info.DeviceInfo.Name, d->Name);
    info.nCameraID = d->CameraID[nCameraNumber - 1];
    info.nCameraNumber = nCameraNumber;
    zyv::Utf8CopyToField(info.szCameraName, d->CameraName[nCameraNumber - 1]);
    *out = info;
    return TRUE;
}

// The camera must be listed under the site as well as pass the cache and rights checks of
// LoadDeviceCamera.
BOOL CTreeCtrlSite::LoadCamera(int nUserID, int nSiteID, int nDeviceID, int nCameraNumber,
                               tagSiteCameraInfo* out) const {
    const tagSiteNode* site = FindSiteNode(nUserID, nSiteID);
    if (!site) return FALSE;
    for (const tagSiteDevice& cam : site->Devices) {
        if (cam.DeviceID != nDeviceID || cam.CameraNumber != nCameraNumber) continue;
        tagSiteCameraInfo info{};
        // The first matching entry decides: if the cache or the rights refuse it, the search ends
        // without trying later entries.
        if (!LoadDeviceCamera(nDeviceID, nCameraNumber, &info)) return FALSE;
        info.nUserID = site->UserID;
        info.nSiteID = site->SiteID;
        zyv::Utf8CopyToField(info.szSiteName, site->Name);
        // The site's own CameraID replaces the one LoadDeviceCamera took from the device cache.
        info.nCameraID = cam.CameraID;
        *out = info;
        return TRUE;
    }
    return FALSE;
}

// Fills only the output that belongs to the returned kind and leaves the others untouched, so
// callers must switch on the result before using one. ITEM_OTHER means that nothing usable was
// found.
CTreeCtrlSite::ItemKind CTreeCtrlSite::LoadItem(HTREEITEM item, tagSiteCameraInfo* camera, tagSiteDeviceInfo* device,
                                                tagSiteScreenLayoutInfo* layout) const {
    // Captions are the items' only identity: the site, device, camera and
    // layout are found by name, as the caches and the database now hold them.
    const ItemKind kind = KindOfItem(item);
    if (kind == ITEM_OTHER) return ITEM_OTHER;
    HTREEITEM root = item;
    while (HTREEITEM up = GetParentItem(root)) root = up;
    // The root's caption is matched without regard to the owner; the owner's id then comes from
    // the site that was found.
    const tagSiteNode* site = FindSiteByName(GetItemText(root));
    if (!site) return ITEM_OTHER;
    const CString text = GetItemText(item);
    switch (kind) {
    case ITEM_CAMERA: {
        const int id = GetDeviceIdByName(GetItemText(GetParentItem(item)));
        const int number = GetCameraNumberByName(id, text);
        // The database is asked last, so its message box appears only when the cache knows the
        // names but the device's row is gone.
        if (id < 0 || number < 1 || !DeviceRowExists(id, true)) return ITEM_OTHER;
        return LoadCamera(site->UserID, site->SiteID, id, number, camera) ? kind : ITEM_OTHER;
    }
    case ITEM_DEVICE: {
        const int id = GetDeviceIdByName(text);
        if (id < 0 || !DeviceRowExists(id, true)) return ITEM_OTHER;
        return LoadDevice(site->UserID, site->SiteID, id, device) ? kind : ITEM_OTHER;
    }
    case ITEM_LAYOUT: {
        const int id = GetScreenLayoutIdByName(site->UserID, text);
        // A missing layout has already been reported by the name lookup, so a negative id just
        // ends the attempt.
        return id >= 0 && LoadLayout(site->UserID, site->SiteID, id, layout) ? kind : ITEM_OTHER;
    }
    default: return ITEM_OTHER;
    }
}

const tagSiteNode* CTreeCtrlSite::FindSiteByName(const char* szName) const {
    if (!szName) return nullptr;
    for (const tagSiteNode& s : _Sites)
        if (std::strcmp(s.Name, szName) == 0) return &s;
    return nullptr;
}

// Exact, case-sensitive match on the cached name. With two devices of one name the first in the
// cache is returned; -1 means none.
int CTreeCtrlSite::GetDeviceIdByName(const char* szName) const {
    if (!szName) return -1;
    for (const tagDeviceCameraInfo& d : _DeviceCache)
        if (std::strcmp(d.Name, szName) == 0) return d.DeviceID;
    return -1;
}

int CTreeCtrlSite::GetCameraNumberByName(int nDeviceID, const char* szName) const {
    const tagDeviceCameraInfo* d = FindCachedDevice(nDeviceID);
    if (!d || !szName) return -1;
    // The result is the 1-based camera number, not the array index: a match in CameraName[2]
    // returns 3. The limit of 64 keeps the loop in range if NumberOfChannels is larger.
    for (int n = 1; n <= d->NumberOfChannels && n <= 64; ++n)
        if (std::strcmp(d->CameraName[n - 1], szName) == 0) return n;
    return -1;
}

BOOL CTreeCtrlSite::CanSeeCamera(int nDeviceID, int nCameraNumber) const {
    // User group 1 passes without a look at the per-camera rights.
    return _UserInfo.UserGroupID == 1 || HasCameraAccess(nDeviceID, nCameraNumber);
}

BOOL CTreeCtrlSite::DeviceRowExists(int nDeviceID, bool report) const {
    CString f;
    f.Format("[DeviceID] = %d", nDeviceID);
    bool found = false;
    // A failed read returns FALSE without the message below, which is kept for a read that worked
    // and found no row.
    if (!shell::UseRecordset<CRSDevice>(shell::SetupDb(), f, nullptr,
                                        [&](CRSDevice& rs) { found = !rs.IsEOF(); }))
        return FALSE;
    if (!found && report) shell::ShowStringBox(296);
    return found ? TRUE : FALSE;
}

int CTreeCtrlSite::GetScreenLayoutIdByName(int nUserID, const char* szName) const {
    CString f;
    // A quote inside the name would end the SQL literal early, hence the escaping.
    f.Format("[UserID] = %d AND [Name] = '%s'", nUserID, EscapeSqlQuotes(szName ? szName : "").GetString());
    int id = -1;
    bool found = false;
    // A failed read returns -1 silently; a read that finds no row also gives -1, but tells the
    // user.
    if (!shell::UseRecordset<CRSScreenLayout>(shell::SetupDb(), f, nullptr, [&](CRSScreenLayout& rs) {
            if (rs.IsEOF()) return;
            found = true;
            id = rs.m_ScreenLayoutID;
        }))
        return -1;
    if (!found) shell::ShowStringBox(313);
    return id;
}

BOOL CTreeCtrlSite::ClickItem(HTREEITEM item) {
    tagSiteCameraInfo camera{};
    tagSiteDeviceInfo device{};
    tagSiteScreenLayoutInfo layout{};
    UINT message = 0;
    // The records are loaded into locals, so an item that cannot be resolved leaves the current
    // selection as it was.
    switch (LoadItem(item, &camera, &device, &layout)) {
    case ITEM_CAMERA:
        // A camera click, like a layout click, replaces its own record and leaves the other
        // selections; a device click clears them through Reset.
        m_CurrentCamera = camera;
        m_bCameraSelected = TRUE;
        message = 0x47F;
        break;
    case ITEM_DEVICE:
        Reset();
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
    // What is on screen (3, 4 beyond the division, 5 with an error) comes
    // off, its mark with it; an item marked 1 or 2 is asked to go on, and the wall marks it once it is there (a click the
    // frame drops leaves no mark behind).
    const int mark = GetStateImage(item);
    // Mark 1 gives open = 1 and keeps its mark for now. Mark 4 gives open = 0 and is set back to 1
    // before the message goes out.
    const WPARAM open = mark == 1 || mark == 2 ? 1 : 0;
    if (!open) SetStateImage(item, 1);
    // SendMessage returns after the main window has handled the message, so the record and its
    // flag must be in place before this point. The tree index tells which tree was clicked.
    if (CWnd* main = AfxGetMainWnd())
        if (main->GetSafeHwnd()) main->SendMessage(message, open, m_nTreeIndex);
    return TRUE;
}

// A drag begins on a camera, device or layout item: it becomes the tree's
// dragged record until a tile takes it or the next drag.
void CTreeCtrlSite::OnBeginDrag(NMHDR* pNMHDR, LRESULT* pResult) {
    *pResult = 0;
    const auto* nm = reinterpret_cast<const NMTREEVIEW*>(pNMHDR);
    // Comes before the mark test, so a refused drag also removes the record of the previous one.
    ClearDrag();
    // What is shown normally (3) is not dragged again, nor an item marked 2.
    const int mark = GetStateImage(nm->itemNew.hItem);
    // An unmarked item (0) is turned away here too, before LoadItem can open a message box.
    if (mark != 1 && mark != 4 && mark != 5) return;
    tagSiteCameraInfo camera{};
    tagSiteDeviceInfo device{};
    tagSiteScreenLayoutInfo layout{};
    switch (LoadItem(nm->itemNew.hItem, &camera, &device, &layout)) {
    case ITEM_CAMERA:
        m_DragCamera = camera;
        // The kind says which drag record is filled: 1 camera, 2 layout, 3 device, 0 none.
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
    // Reached only with a loaded record. m_bDragging makes OnLButtonUp send the drop message, so a
    // failed load ends without one.
    m_hDragItem = nm->itemNew.hItem;
    m_bDragging = TRUE;
    SelectItem(m_hDragItem);
    // Layouts share the device cursor.
    SetDragCursor(m_nDragKind == 1 ? m_hCameraCursor : m_hDeviceCursor);
}

void CTreeCtrlSite::SetDragCursor(HCURSOR hCursor) {
    // With no cursor loaded, or with it already showing, the capture is not taken either.
    if (!hCursor || hCursor == ::GetCursor()) return;
    // Capture keeps the mouse messages coming to the tree while the pointer is over other windows;
    // without it the button-up over a tile would not reach OnLButtonUp.
    SetCapture();
    ::SetCursor(hCursor);
}

// The button comes up at the end of a drag: the main window finds the tile
// under the point (screen coordinates) and drops the record there.
void CTreeCtrlSite::OnLButtonUp(UINT nFlags, CPoint point) {
    // A cursor other than the arrow is taken as the sign that SetDragCursor ran, so the cursor and
    // the capture are undone together.
    if (m_hArrowCursor && ::GetCursor() != m_hArrowCursor) {
        ::SetCursor(m_hArrowCursor);
        ::ReleaseCapture();
    }
    CTreeCtrl::OnLButtonUp(nFlags, point);
    if (!m_bDragging) return;
    // Cleared before sending, so a button-up that arrives during the drop sends no second message.
    // The drag record itself stays for the receiver to read.
    m_bDragging = FALSE;
    const DWORD pos = ::GetMessagePos();
    // Screen coordinates can be negative on a monitor left of or above the primary one. An x of -5
    // arrives as 0xFFFB, which without the cast to short would read as 65531.
    int at[2] = {static_cast<short>(LOWORD(pos)), static_cast<short>(HIWORD(pos))};
    // The point is passed as the address of a local array, which is valid just for the length of
    // this synchronous call; a posted message would outlive it.
    if (CWnd* main = AfxGetMainWnd())
        if (main->GetSafeHwnd()) main->SendMessage(0x48F, m_nTreeIndex, reinterpret_cast<LPARAM>(at));
}

// MFC calls this both for a window it creates and for a dialog control it subclasses, so the setup
// happens either way. A drag cursor that fails to load stays null, and SetDragCursor then does
// nothing.
void CTreeCtrlSite::PreSubclassWindow() {
    CTreeCtrl::PreSubclassWindow();
    EnableToolTips(TRUE);
    m_hArrowCursor = ::LoadCursor(nullptr, IDC_ARROW);
    const HINSTANCE program = AfxGetApp() ? AfxGetApp()->m_hInstance : nullptr;
    m_hDeviceCursor = ::LoadCursor(program, MAKEINTRESOURCE(IDC_DRAG_DEVICE));
    m_hCameraCursor = ::LoadCursor(program, MAKEINTRESOURCE(IDC_DRAG_CAMERA));
}

void CTreeCtrlSite::OnLButtonDown(UINT nFlags, CPoint point) {
    UINT flags = 0;
    HTREEITEM item = HitTest(point, &flags);
    // Remembered for OnClick, which does no hit test of its own, so it must be set before the base
    // class handles the press. The expand button, the indent and the space beside the label give
    // null, and such a click opens nothing.
    m_hPressedItem = item && (flags & (TVHT_ONITEMICON | TVHT_ONITEMLABEL | TVHT_ONITEMSTATEICON)) ? item : nullptr;
    if (m_hPressedItem) SelectItem(m_hPressedItem);
    CTreeCtrl::OnLButtonDown(nFlags, point);
}

INT_PTR CTreeCtrlSite::OnToolHitTest(CPoint point, TOOLINFO* pTI) const {
    return shell::ItemToolHitTest(*this, point, pTI);
}

BOOL CTreeCtrlSite::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    if (shell::AnswerItemToolTip(*this, reinterpret_cast<NMHDR*>(lParam), m_tipTexts)) {
        if (pResult) *pResult = 0;
        return TRUE;
    }
    return CTreeCtrl::OnNotify(wParam, lParam, pResult);
}

// Drops the drag state but keeps the selected records; Reset clears both.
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
    // The item pressed on (its icon, label or state image); one without a
    // mark (a site, a folder) does nothing.
    if (m_hPressedItem && GetStateImage(m_hPressedItem) > 0) ClickItem(m_hPressedItem);
}

// Searches direct children only. A null parent gives null, so lookups can be nested without
// checking each step.
HTREEITEM CTreeCtrlSite::FindChild(HTREEITEM parent, const char* text) const {
    if (!parent || !text) return nullptr;
    for (HTREEITEM i = GetChildItem(parent); i; i = GetNextSiblingItem(i))
        if (GetItemText(i) == text) return i;
    return nullptr;
}

// The window check here also serves the finders that start from a site: without a window they
// receive null and stop.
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
    // Devices may share a caption, so the search goes on to the next one of that name when the
    // first does not hold the camera.
    for (HTREEITEM d = GetChildItem(folder); d; d = GetNextSiblingItem(d)) {
        if (GetItemText(d) != deviceName) continue;
        if (HTREEITEM c = FindChild(d, cameraName)) return c;
    }
    return nullptr;
}

HTREEITEM CTreeCtrlSite::FindScreenLayoutItem(const char* siteName, const char* layoutName) const {
    return FindChild(FindChild(FindSite(siteName), Str(kLayoutsFolder)), layoutName);
}

// A tile knows ids while the tree knows captions, so the ids are first turned into the cached
// names. The -1 accepts the site whoever owns it.
HTREEITEM CTreeCtrlSite::FindMonitorCameraItem(const tagMonitorConnectionInfo& camera) const {
    const tagSiteNode* site = FindSiteNode(-1, camera.nSiteID);
    const tagDeviceCameraInfo* d = FindCachedDevice(camera.nDeviceID);
    if (!site || !site->Name[0] || !d || !d->Name[0]) return nullptr;
    const int n = camera.nCameraNumber;
    if (n < 1 || n > 64 || !d->CameraName[n - 1][0]) return nullptr;
    return FindCameraItem(site->Name, d->Name, d->CameraName[n - 1]);
}

// TRUE when another item under the same parent has a state image other than 1; an item without one
// (0) counts as well.
BOOL CTreeCtrlSite::HasMarkedSibling(HTREEITEM item) const {
    if (!item) return FALSE;
    HTREEITEM device = GetParentItem(item);
    if (!device) return FALSE;
    for (HTREEITEM i = GetChildItem(device); i; i = GetNextSiblingItem(i))
        if (i != item && GetStateImage(i) != 1) return TRUE;
    return FALSE;
}

int CTreeCtrlSite::GetStateImage(HTREEITEM item) const {
    // The state image index sits in bits 12 to 15 of the item state, so 0x3000 gives 3.
    return item ? static_cast<int>((GetItemState(item, TVIS_STATEIMAGEMASK) & TVIS_STATEIMAGEMASK) >> 12) : 0;
}

BOOL CTreeCtrlSite::SetStateImage(HTREEITEM item, int image) {
    // The index has four bits: 15 is the highest that fits, and 16 would fall outside the mask. 0
    // removes the picture.
    if (!item || image < 0 || image > 15) return FALSE;
    return SetItemState(item, INDEXTOSTATEIMAGEMASK(image), TVIS_STATEIMAGEMASK);
}

// Reset comes first, so the camera, layout and drag records go too, and a failed load leaves
// nothing selected.
BOOL CTreeCtrlSite::SelectDevice(int nUserID, int nSiteID, int nDeviceID) {
    Reset();
    m_bDeviceSelected = LoadDevice(nUserID, nSiteID, nDeviceID, &m_CurrentDevice);
    return m_bDeviceSelected;
}

BOOL CTreeCtrlSite::LoadDevice(int nUserID, int nSiteID, int nDeviceID, tagSiteDeviceInfo* out) const {
    const tagSiteNode* site = FindSiteNode(nUserID, nSiteID);
    const tagDeviceCameraInfo* d = FindCachedDevice(nDeviceID);
    if (!site || !d) return FALSE;
    tagSiteDeviceInfo info{};
    info.nUserID = site->UserID;
    info.nSiteID = site->SiteID;
    zyv::Utf8CopyToField(info.szSiteName, site->Name);
    info.nDeviceID = nDeviceID;
    zyv::Utf8CopyToField(info.szDeviceName, d->Name);
    for (const tagSiteDevice& cam : site->Devices) {
        // Only the cameras the site lists and the user may see.
        if (cam.DeviceID != nDeviceID || !CanSeeCamera(nDeviceID, cam.CameraNumber)) continue;
        tagSiteDeviceCameraEntry e{};
        e.CameraID = cam.CameraID;
        e.CameraNumber = cam.CameraNumber;
        zyv::Utf8CopyToField(e.szCameraName, cam.CameraName);
        // Inserting at the front reverses the site's order: cameras listed as 1, 2, 3 end up as 3,
        // 2, 1.
        info.cameras.insert(info.cameras.begin(), e);  // newest first
    }
    // A device without a single visible camera counts as not loadable, and *out is left unchanged.
    if (info.cameras.empty()) return FALSE;
    *out = std::move(info);
    return TRUE;
}

BOOL CTreeCtrlSite::SelectScreenLayout(int nUserID, int nSiteID, int nScreenLayoutID) {
    m_CurrentLayout = tagSiteScreenLayoutInfo{};
    m_bLayoutSelected = LoadLayout(nUserID, nSiteID, nScreenLayoutID, &m_CurrentLayout);
    return m_bLayoutSelected;
}

// Reads the layout's own row first and then its entries, and writes *out after both have
// succeeded.
BOOL CTreeCtrlSite::LoadLayout(int nUserID, int nSiteID, int nScreenLayoutID, tagSiteScreenLayoutInfo* out) const {
    const tagSiteNode* site = FindSiteNode(nUserID, nSiteID);
    if (!site) return FALSE;
    bool listed = false;
    for (const tagSiteLayout& l : site->Layouts) listed = listed || l.ScreenLayoutID == nScreenLayoutID;
    // The layout has to be listed under this site in the cached tree before the database is asked.
    if (!listed) return FALSE;
    tagSiteScreenLayoutInfo info{};
    info.nUserID = site->UserID;
    info.nSiteID = site->SiteID;
    zyv::Utf8CopyToField(info.szSiteName, site->Name);
    CString f;
    // Uses the site's owner and not nUserID, which may be negative to mean any owner.
    f.Format("[UserID] = %d AND [ScreenLayoutID] = %d", site->UserID, nScreenLayoutID);
    bool found = false;
    // The result is not needed: a failed read leaves found false, so it is reported like a missing
    // row.
    shell::UseRecordset<CRSScreenLayout>(shell::SetupDb(), f, nullptr, [&](CRSScreenLayout& rs) {
        if (rs.IsEOF()) return;
        found = true;
        info.ScreenLayoutID = rs.m_ScreenLayoutID;
        info.UserID = rs.m_UserID;
        zyv::Utf8CopyToField(info.Name, rs.m_Name);
        zyv::Utf8CopyToField(info.Description, rs.m_Description);
        info.ScreenType = rs.m_ScreenType;
    });
    if (!found) {
        shell::ShowStringBox(313);
        return FALSE;
    }
    f.Format("[ScreenLayoutID] = %d", nScreenLayoutID);
    // Rows come in ascending SubScreenLayoutID and go in at the front, so ids 10, 11, 12 are
    // stored as 12, 11, 10.
    const bool read = shell::UseRecordset<CRSSubScreenLayout>(
        shell::SetupDb(), f, "[SubScreenLayoutID]", [&](CRSSubScreenLayout& rs) {
            for (; !rs.IsEOF(); rs.MoveNext()) {
                tagScreenLayoutEntry e{};
                e.SubScreenLayoutID = rs.m_SubScreenLayoutID;
                e.ScreenLayoutID = rs.m_ScreenLayoutID;
                e.ScreenNumber = rs.m_ScreenNumber;
                e.DeviceID = rs.m_DeviceID;
                e.CameraID = rs.m_CameraID;
                e.CameraNumber = rs.m_CameraNumber;
                // The names the device cache holds now; an entry whose
                // device or camera is gone, or that the user may not see,
                // is left out.
                const tagDeviceCameraInfo* d = FindCachedDevice(e.DeviceID);
                // The range tests must precede the name test: a CameraNumber of 0 would index
                // element -1.
                if (!d || !d->Name[0] || e.CameraNumber < 1 || e.CameraNumber > 64 ||
                    e.CameraNumber > d->NumberOfChannels || !d->CameraName[e.CameraNumber - 1][0] ||
                    !CanSeeCamera(e.DeviceID, e.CameraNumber))
                    continue;
                zyv::Utf8CopyToField(e.DeviceName, d->Name);
                zyv::Utf8CopyToField(e.CameraName, d->CameraName[e.CameraNumber - 1]);
                info.entries.insert(info.entries.begin(), e);  // newest first
            }
        });
    // A failed read discards the row read above. A layout whose entries were all left out still
    // loads, with an empty list, unlike a device without cameras.
    if (!read) return FALSE;
    *out = std::move(info);
    return TRUE;
}

void CTreeCtrlSite::Reset() {
    ClearDrag();
    m_CurrentCamera = tagSiteCameraInfo{};
    m_bCameraSelected = FALSE;
    m_CurrentDevice = tagSiteDeviceInfo{};
    m_bDeviceSelected = FALSE;
    m_CurrentLayout = tagSiteScreenLayoutInfo{};
    m_bLayoutSelected = FALSE;
}

// Returns -1 for a missing row and for a failed read alike, without a message box, as
// SaveExpandedState calls it for one site after another.
int CTreeCtrlSite::GetSiteIdFromDatabase(int nUserID, const char* szName) const {
    CString f;
    f.Format("[UserID] = %d AND [Name] = '%s'", nUserID, EscapeSqlQuotes(szName ? szName : "").GetString());
    int id = -1;
    shell::UseRecordset<CRSSite>(shell::SetupDb(), f, nullptr, [&](CRSSite& rs) {
        if (!rs.IsEOF()) id = rs.m_SiteID;
    });
    return id;
}

int CTreeCtrlSite::GetDeviceIdFromDatabase(const char* szName) const {
    CString f;
    f.Format("[Name] = '%s'", EscapeSqlQuotes(szName ? szName : "").GetString());
    int id = -1;
    shell::UseRecordset<CRSDevice>(shell::SetupDb(), f, nullptr, [&](CRSDevice& rs) {
        if (!rs.IsEOF()) id = rs.m_DeviceID;
    });
    return id;
}

// Records which branches are open, in tree order. The first field is the level: 1 site, 2 devices
// folder, 3 device, 4 layouts folder; the last is 1 for open, 2 for closed. An open site 7 with an
// open devices folder and a closed device 12 gives {1,7,0,0,1}, {2,7,0,0,1}, {3,7,12,0,2}.
void CTreeCtrlSite::SaveExpandedState() {
    std::vector<tagTreeStatusEntry>& list = TreeStatusList();
    // Cleared before the window check, so a tree without a window leaves an empty list, not an old
    // one.
    list.clear();
    if (!GetSafeHwnd()) return;
    // A lone item has no children to expand, so its state bit says nothing; it is stored as open.
    const bool single = GetCount() == 1;
    auto status = [&](HTREEITEM item) {
        return single || (GetItemState(item, TVIS_EXPANDED) & TVIS_EXPANDED) ? 1 : 2;
    };
    const CString devices = Str(kDevicesFolder), layouts = Str(kLayoutsFolder);
    for (HTREEITEM site = GetRootItem(); site; site = GetNextSiblingItem(site)) {
        const int siteID = GetSiteIdFromDatabase(_UserInfo.UserID, GetItemText(site));
        // Without an id the branch could not be named in the list, so the site is skipped with
        // everything below it.
        if (siteID == -1) continue;
        list.push_back({1, siteID, 0, 0, status(site)});
        for (HTREEITEM folder = GetChildItem(site); folder; folder = GetNextSiblingItem(folder)) {
            const CString text = GetItemText(folder);
            if (text != devices && text != layouts) continue;
            list.push_back({text == devices ? 2 : 4, siteID, 0, 0, status(folder)});
            if (text != devices) continue;
            for (HTREEITEM d = GetChildItem(folder); d; d = GetNextSiblingItem(d)) {
                const int deviceID = GetDeviceIdFromDatabase(GetItemText(d));
                if (deviceID != -1) list.push_back({3, siteID, deviceID, 0, status(d)});
            }
        }
    }
}

// This tree goes root, device, camera, so the tile's site plays no part in the search.
HTREEITEM CTreeCtrlSiteFavorite::FindMonitorCameraItem(const tagMonitorConnectionInfo& camera) const {
    const tagDeviceCameraInfo* d = FindCachedDevice(camera.nDeviceID);
    const int n = camera.nCameraNumber;
    if (!GetSafeHwnd() || !d || !d->Name[0] || n < 1 || n > 64 || !d->CameraName[n - 1][0]) return nullptr;
    HTREEITEM root = GetRootItem();
    if (!root) return nullptr;
    for (HTREEITEM dev = GetChildItem(root); dev; dev = GetNextSiblingItem(dev)) {
        if (GetItemText(dev) != d->Name) continue;
        if (HTREEITEM c = FindChild(dev, d->CameraName[n - 1])) return c;
    }
    return nullptr;
}

// The level is told by structure: below the root, an item with children is a device and a
// childless one with a grandparent is a camera. The records carry no user or site, and layouts do
// not occur here.
CTreeCtrlSite::ItemKind CTreeCtrlSiteFavorite::LoadItem(HTREEITEM item, tagSiteCameraInfo* camera,
                                                        tagSiteDeviceInfo* device, tagSiteScreenLayoutInfo*) const {
    if (!item || !GetSafeHwnd()) return ITEM_OTHER;
    HTREEITEM parent = GetParentItem(item);
    if (!parent) return ITEM_OTHER;
    if (GetChildItem(item)) {
        const int id = GetDeviceIdByName(GetItemText(item));
        const tagDeviceCameraInfo* d = FindCachedDevice(id);
        if (!d || !DeviceRowExists(id, true)) return ITEM_OTHER;
        tagSiteDeviceInfo info{};
        info.nDeviceID = id;
        zyv::Utf8CopyToField(info.szDeviceName, d->Name);
        // The device's favourites by camera number, the user's rights
        // applied; newest first.
        for (int n = 1; n <= d->NumberOfChannels && n <= 64; ++n) {
            // Walking the numbers upwards and inserting at the front puts the highest first:
            // favourites 2 and 5 are stored as 5, 2.
            bool favourite = false;
            for (const tagFavoriteCamera& f : _Favorites)
                favourite = favourite || (f.DeviceID == id && f.CameraNumber == n);
            if (!favourite || !CanSeeCamera(id, n)) continue;
            tagSiteDeviceCameraEntry e{};
            e.CameraID = d->CameraID[n - 1];
            e.CameraNumber = n;
            zyv::Utf8CopyToField(e.szCameraName, d->CameraName[n - 1]);
            info.cameras.insert(info.cameras.begin(), e);
        }
        if (info.cameras.empty()) return ITEM_OTHER;
        *device = std::move(info);
        return ITEM_DEVICE;
    }
    // A childless item directly under the root is a device with no cameras shown, not a camera.
    if (!GetParentItem(parent)) return ITEM_OTHER;
    const int id = GetDeviceIdByName(GetItemText(parent));
    const int number = GetCameraNumberByName(id, GetItemText(item));
    if (id < 0 || number < 1 || !DeviceRowExists(id, true)) return ITEM_OTHER;
    return LoadDeviceCamera(id, number, camera) ? ITEM_CAMERA : ITEM_OTHER;
}

// Accepts only sites of the logged-in user and fills in just the site's name; the caller sets the
// ids.
BOOL CTreeCtrlSite::RebuildSite(int nUserID, int nSiteID, tagSiteCameraInfo* out) const {
    if (nUserID != _UserInfo.UserID) return FALSE;
    const tagSiteNode* site = FindSiteNode(nUserID, nSiteID);
    if (!site || !site->Name[0]) return FALSE;
    zyv::Utf8CopyToField(out->szSiteName, site->Name);
    return TRUE;
}

// Returns a pointer to m_WorkCamera, which the next call overwrites. On failure the result is null
// and m_WorkCamera stays zeroed.
const tagSiteCameraInfo* CTreeCtrlSite::RebuildCameraRecord(const tagMonitorConnectionInfo& tile) {
    m_WorkCamera = tagSiteCameraInfo{};
    tagSiteCameraInfo r{};
    r.nUserID = tile.nUserID;
    r.nSiteID = tile.nSiteID;
    r.nDeviceID = tile.nDeviceID;
    r.nCameraID = tile.nCameraID;
    r.nCameraNumber = tile.nCameraNumber;
    if (!RebuildSite(tile.nUserID, tile.nSiteID, &r)) return nullptr;
    // The device's row and entry, then the camera under the user's rights
    // with the tile's CameraID still at that number.
    tagSiteCameraInfo camera{};
    // Passing false keeps a missing row silent. The id comparison catches a number that now
    // belongs to another camera: a tile holding id 40 at number 3 is refused if the cache has 41
    // there.
    if (!DeviceRowExists(tile.nDeviceID, false) || !LoadDeviceCamera(tile.nDeviceID, tile.nCameraNumber, &camera) ||
        camera.nCameraID != tile.nCameraID)
        return nullptr;
    r.DeviceInfo = camera.DeviceInfo;
    std::memcpy(r.szCameraName, camera.szCameraName, sizeof r.szCameraName);
    m_WorkCamera = r;
    return &m_WorkCamera;
}

BOOL CTreeCtrlSite::ResolveCameraRecord(const tagMonitorConnectionInfo& tile) {
    tagSiteCameraInfo& out = ResolvedCameraRecord();
    out = tagSiteCameraInfo{};
    // After a failure the shared record holds -1 as its device id and zeros elsewhere, so readers
    // can tell it from a resolved one.
    out.nDeviceID = -1;
    const tagSiteCameraInfo* r = RebuildCameraRecord(tile);
    if (!r) return FALSE;
    out = *r;
    return TRUE;
}
