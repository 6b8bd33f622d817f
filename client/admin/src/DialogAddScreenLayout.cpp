// The screen layout editor.
#include <admin/DialogAddScreenLayout.h>

#include "AdminUi.h"
#include "StoreSupport.h"

#include <clientdb/recordsets.h>
#include <shell/Helpers.h>
#include <shell/MainFrame.h>
#include <shell/Talvora.h>
#include <shell/UserCache.h>
#include <panes/DialogProgress.h>
#include <panes/TreeCtrlSite.h>
#include <videowall/WallHost.h>
#include <videowall/WndMonitor.h>
#include <videowall/WndMonitorManager.h>

#include <cstring>

namespace {

// The tile counts behind the division buttons, in button order: an entry's index is its button's
// offset from IDC_SLE_DIVISION_FIRST. Adding or removing an entry also needs the button ID range
// and the loop bound in ButtonOf changed.
constexpr int kDivisions[] = {4, 6, 8, 9, 16, 25, 36, 49, 64};

// The inverse of the table lookup in OnDivisionButton: 16 stands at index 4 and gives
// IDC_SLE_DIVISION_FIRST + 4, while 10 is not in the table and gives 0. OnInitDialog takes 0 to
// mean that there is no button to check.
int ButtonOf(int screens) {
    for (int i = 0; i < 9; ++i)
        if (kDivisions[i] == screens) return IDC_SLE_DIVISION_FIRST + i;
    return 0;
}

// All commands of this dialog are built here, so each one carries GRID_LAYOUT_PREVIEW as its
// selector and zeros in the fields not set.
tagMonitorCommandInfo Command(int type, const tagMonitorConnectionInfo& block) {
    tagMonitorCommandInfo cmd{};
    cmd.nType = type;
    cmd.nSelector = GRID_LAYOUT_PREVIEW;
    cmd.SetBlock(block);
    return cmd;
}

}  // namespace

BEGIN_MESSAGE_MAP(CDialogAddScreenLayout, CDialog)
ON_WM_DESTROY()
ON_WM_QUERYDRAGICON()
ON_MESSAGE(WM_CAMERACLICK, OnCameraClick)
ON_MESSAGE(WM_DROPPOINT, OnDropPoint)
ON_MESSAGE(WM_MONITORDROP, OnMonitorDrop)
ON_MESSAGE(WM_MONITORSSWAPPED, OnMonitorsSwapped)
ON_MESSAGE(WM_MONITORDISCONNECT, OnMonitorDisconnect)
ON_MESSAGE(WM_MONITORAUDIO, OnMonitorAudio)
ON_MESSAGE(WM_MONITORSTATUSERROR, OnMonitorStatusError)
ON_MESSAGE(WM_MONITORINSTANTPLAY, OnIgnored)
ON_COMMAND_RANGE(IDC_SLE_DIVISION_FIRST, IDC_SLE_DIVISION_LAST, OnDivisionButton)
END_MESSAGE_MAP()

CDialogAddScreenLayout::CDialogAddScreenLayout(CWnd* pParent) : CDialog(IDD, pParent) {}

// Destroying the window here, while the object still has this class, lets the message map reach
// OnDestroy, which frees the grid and clears the owner's pointer. Left to a base destructor, the
// message would no longer arrive there.
CDialogAddScreenLayout::~CDialogAddScreenLayout() {
    if (m_hWnd) DestroyWindow();
}

// The steps build on each other: the tree is filled before stored cameras are looked up in it, and
// the tiles exist before a camera opens on one. In edit mode the caller must have set m_layout
// with the ID, user and name that the load below uses.
BOOL CDialogAddScreenLayout::OnInitDialog() {
    CDialog::OnInitDialog();
    if (m_pOwner) m_pOwner->m_pEditor = this;
    SetWindowText(admin::LoadText(m_bEditMode ? IDS_SLE_EDIT_TITLE : IDS_SLE_ADD_TITLE));
    admin::SetDialogIcon(*this);
    admin::MakeDialogFont(m_font, FW_NORMAL);
    admin::MakeDialogFont(m_boldFont, 600);
    for (UINT id : {IDC_SLE_SITE_LABEL, IDC_SLE_NAME_LABEL, IDC_SLE_SCREENS_LABEL})
        if (CWnd* w = GetDlgItem(id))
            w->SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(static_cast<HFONT>(m_boldFont)), TRUE);
    m_tree.SubclassDlgItem(IDC_SLE_TREE, this);
    m_tree.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(static_cast<HFONT>(m_font)), TRUE);
    m_tree.SetBkColor(GetSysColor(COLOR_WINDOW));
    m_tree.SetItemHeight(18);
    // The marks and pictures of the site trees: the same icons at the same places.
    AttachSiteTreeImages(m_tree, m_states, m_images);
    if (!m_bEditMode) {
        m_connections.clear();
        m_layout = admin::tagScreenLayoutInfo{};
        // -1 marks a layout that has no row yet; OnOK hands the same value to the insert.
        m_layout.ScreenLayoutID = -1;
        m_screens.clear();
        m_sites.clear();
    }
    if (m_bEditMode) {
        // The row and its screens as they stand now.
        m_screens.clear();
        if (CDatabase* db = shell::SetupDb()) {
            // Reading into a separate block leaves m_layout as the caller passed it when the load
            // fails. m_screens then stays empty and no stored camera is opened.
            admin::tagScreenLayoutInfo read{};
            if (admin::LoadScreenLayout(*db, m_layout.ScreenLayoutID, m_layout.UserID, m_layout.Name, read) ==
                admin::StoreResult::Stored) {
                m_layout = read;
                admin::LoadScreenRows(*db, m_layout.ScreenLayoutID, _DeviceCache, m_screens);
            }
        }
    }
    // What is filled in here also limits what can open later: OpenStoredScreens passes over a
    // stored camera that has no item in this tree.
    if (_UserInfo.UserGroupID == kAdministratorsGroupID) m_tree.FillAllCameras(_DeviceCache);
    else m_tree.FillAllowedCameras(_DeviceCache, _CameraAccess);

    m_pGrid = new CWndMonitorManager();
    // The grid starts with an empty rectangle and is moved onto the placeholder box further down,
    // in the dialog's client coordinates.
    m_pGrid->Create(nullptr, "Monitors", WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), this, IDC_SLE_GRID_BOX + 1000);
    m_pGrid->m_bPreview = true;  // a division change keeps the tiles' views

    if (m_bEditMode) {
        SetDlgItemText(IDC_SLE_NAME, m_layout.Name);
        SetDlgItemText(IDC_SLE_DESCRIPTION, m_layout.Description);
    } else {
        SetDlgItemText(IDC_SLE_NAME, "");
        SetDlgItemText(IDC_SLE_DESCRIPTION, "");
        auto* combo = static_cast<CComboBox*>(GetDlgItem(IDC_SLE_SITE));
        shell::UseRecordset<CRSSite>(shell::SetupDb(), admin::store::Filter("[UserID] = %d", _UserInfo.UserID),
                                     "[SiteID]", [&](CRSSite& rs) {
                                         for (; !rs.IsEOF(); rs.MoveNext()) {
                                             if (rs.m_Name.IsEmpty()) continue;
                                             // The combo holds only texts, so m_sites keeps the ID
                                             // beside each name for ChooseSite. A site without a
                                             // name is left out of both.
                                             m_sites.push_back({static_cast<int>(rs.m_SiteID), rs.m_Name});
                                             if (combo) combo->AddString(rs.m_Name);
                                         }
                                     });
        if (combo && combo->GetCount() > 0) combo->SetCurSel(0);
    }
    if (CWnd* box = GetDlgItem(IDC_SLE_GRID_BOX)) {
        CRect r;
        box->GetWindowRect(&r);
        ScreenToClient(&r);
        m_pGrid->MoveWindow(&r);
    }
    // The stored ScreenType is the number of tiles, the same value OnOK writes back from
    // m_nDivision.
    m_nDivision = m_bEditMode ? m_layout.ScreenType : 4;
    m_pGrid->SetDivision(m_nDivision);
    // All 64 tiles are made whatever the division is, so a camera beyond the visible ones keeps
    // its tile when the division shrinks and grows again.
    m_pGrid->CreateMonitors(64);
    m_pGrid->SetContextMenuMode(2);
    m_pGrid->m_nSelected = 0;
    // Besides checking the button, this runs SetDivision and so UpdateTreeMarks. For a stored
    // count that has no button it is skipped, and the grid keeps the division set above.
    if (ButtonOf(m_nDivision)) OnDivisionButton(ButtonOf(m_nDivision));
    // Needs the tiles made above: OpenOnTile returns without opening anything where a tile is
    // missing.
    if (m_bEditMode) OpenStoredScreens();
    if (m_pGrid->m_pDialogProgress && m_pGrid->m_pDialogProgress->GetSafeHwnd())
        m_pGrid->m_pDialogProgress->ShowWindow(SW_HIDE);
    if (m_bEditMode)
        for (UINT id : {IDC_SLE_SITE_LABEL, IDC_SLE_SITE})
            if (CWnd* w = GetDlgItem(id)) w->ShowWindow(SW_HIDE);
    return TRUE;
}

// The grid is a heap object owned by this dialog: its window goes first, then the object. The null
// pointer afterwards is what the other methods test before they touch a tile. The owner's pointer
// is cleared only if it still names this editor.
void CDialogAddScreenLayout::OnDestroy() {
    if (m_pGrid) {
        m_pGrid->DestroyWindow();
        delete m_pGrid;
        m_pGrid = nullptr;
    }
    if (m_pOwner && m_pOwner->m_pEditor == this) m_pOwner->m_pEditor = nullptr;
    CDialog::OnDestroy();
}

HCURSOR CDialogAddScreenLayout::OnQueryDragIcon() {
    return reinterpret_cast<HCURSOR>(::LoadIcon(nullptr, MAKEINTRESOURCE(IDI_UG_DIALOG)));
}

// ---- division and marks ----------------------------------------------------------------

void CDialogAddScreenLayout::OnDivisionButton(UINT nID) {
    // The range test also keeps the index into kDivisions inside the table.
    if (nID < IDC_SLE_DIVISION_FIRST || nID > IDC_SLE_DIVISION_LAST) return;
    CheckRadioButton(IDC_SLE_DIVISION_FIRST, IDC_SLE_DIVISION_LAST, nID);
    SetDivision(kDivisions[nID - IDC_SLE_DIVISION_FIRST]);
}

// Connections on tiles beyond the new division are not closed, only marked differently in the
// tree. With cameras on tiles 0 and 12, going from 16 to 9 leaves both connected and gives the
// second the kHidden mark; going back to 16 shows it again.
void CDialogAddScreenLayout::SetDivision(int nScreens) {
    m_nDivision = nScreens;
    if (m_pGrid) m_pGrid->SetDivision(nScreens);
    UpdateTreeMarks();
}

// Recomputes the marks from the tiles, not from m_connections. Tiles with key -1 hold no
// connection, and cameras without a tree item are passed over. It never sets kNotPlaced, so
// whoever removes a camera has to do that. The device check states follow once, after all camera
// marks are set.
void CDialogAddScreenLayout::UpdateTreeMarks() {
    if (!m_pGrid) return;
    for (int t = 0; t < 64; ++t) {
        CWndMonitor* tile = m_pGrid->m_pMonitors[t];
        if (!tile || tile->m_info.lMonitorKey == -1) continue;
        HTREEITEM item = m_tree.FindCameraItem(tile->m_info.nDeviceID, tile->m_info.nCameraNumber);
        if (!item) continue;
        // Position is tested before status: a failed camera beyond the division counts as hidden,
        // not as failed.
        const UINT mark = t >= m_nDivision         ? CTreeCtrlScreenLayoutDVR::kHidden
                          : tile->IsNormalStatus() ? CTreeCtrlScreenLayoutDVR::kShown
                                                   : CTreeCtrlScreenLayoutDVR::kFailed;
        m_tree.SetMark(item, mark);
    }
    m_tree.UpdateDeviceCheckStates();
}

// ---- connections -------------------------------------------------------------------

tagMonitorConnectionInfo* CDialogAddScreenLayout::FindConnection(int nKey) {
    for (tagMonitorConnectionInfo& c : m_connections)
        if (c.lMonitorKey == nKey) return &c;
    return nullptr;
}

// Gives the key of the camera's connection or -1. The open paths ask this first and close what
// they find, which keeps a camera on one tile at a time.
int CDialogAddScreenLayout::FindConnectionOf(int nDeviceID, int nCameraNumber) const {
    for (const tagMonitorConnectionInfo& c : m_connections)
        if (c.nDeviceID == nDeviceID && c.nCameraNumber == nCameraNumber) return c.lMonitorKey;
    return -1;
}

// Accepts all 64 tiles, not just the visible ones: UpdateTreeMarks reads a hidden tile's status as
// soon as a larger division brings it back.
void CDialogAddScreenLayout::ShowConnectionStatus(int nKey, int nStatus) {
    const tagMonitorConnectionInfo* c = FindConnection(nKey);
    if (!c || !m_pGrid || c->nMonitorNumber < 0 || c->nMonitorNumber >= 64) return;
    if (CWndMonitor* tile = m_pGrid->m_pMonitors[c->nMonitorNumber]) tile->SetStatus(static_cast<TileStatus>(nStatus));
}

// Unlike ShowConnectionStatus, this stops at m_nDivision, so events for a tile beyond the division
// are dropped.
void CDialogAddScreenLayout::ApplyEventToMonitor(int nKey, const tagDeviceEventInfo* pInfo) {
    const tagMonitorConnectionInfo* c = FindConnection(nKey);
    if (!c || !pInfo || !m_pGrid || c->nMonitorNumber < 0 || c->nMonitorNumber >= m_nDivision) return;
    if (CWndMonitor* tile = m_pGrid->m_pMonitors[c->nMonitorNumber]) tile->ApplyEventRecord(pInfo);
}

// Carries a camera's new name into _Sites and the tree. Camera numbers count from 1, so camera 1
// is CameraName[0]; numbers outside 1 to 64 or above the device's channel count are ignored. The
// device cache must already hold the new name, because the _Sites entry is filled from there,
// while the tree shows pszName.
void CDialogAddScreenLayout::RenameCamera(int nDeviceID, int nCameraNumber, const char* pszName) {
    if (!pszName || nCameraNumber < 1 || nCameraNumber > 64) return;
    const tagDeviceCameraInfo* d = FindCachedDevice(nDeviceID);
    if (!d || !d->Name[0] || nCameraNumber > d->NumberOfChannels || !d->CameraName[nCameraNumber - 1][0]) return;
    for (tagSiteNode& site : _Sites)
        for (tagSiteDevice& cam : site.Devices) {
            if (cam.DeviceID != nDeviceID || cam.CameraNumber != nCameraNumber) continue;
            // The item is searched by the old name still held in cam.CameraName, so this has to
            // come before the copy that overwrites it.
            HTREEITEM item = m_tree.GetSafeHwnd() ? m_tree.FindCameraItemByName(d->Name, cam.CameraName) : nullptr;
            zyv::Utf8CopyToField(cam.CameraName, d->CameraName[nCameraNumber - 1]);
            if (item) m_tree.SetItemText(item, pszName);
        }
}

void CDialogAddScreenLayout::SetAudioMark(int nKey, BOOL bOn) {
    const tagMonitorConnectionInfo* c = FindConnection(nKey);
    if (!c || !m_pGrid || c->nMonitorNumber < 0 || c->nMonitorNumber >= m_nDivision) return;
    if (CWndMonitor* tile = m_pGrid->m_pMonitors[c->nMonitorNumber]) tile->SetAudioIndicator(bOn ? 1 : 0);
}

// The icon changes only if _Sites holds at least one camera of the device with a valid number and
// a name in the cache. Further cameras of that device set the same item again, which does no harm.
void CDialogAddScreenLayout::SetDeviceIcon(BOOL bConnected, int nDeviceID) {
    if (!m_tree.GetSafeHwnd()) return;
    const int image = bConnected ? CTreeCtrlScreenLayoutDVR::kDeviceConnectedImage
                                 : CTreeCtrlScreenLayoutDVR::kDeviceOfflineImage;
    const tagDeviceCameraInfo* d = FindCachedDevice(nDeviceID);
    if (!d || !d->Name[0]) return;
    for (const tagSiteNode& site : _Sites)
        for (const tagSiteDevice& cam : site.Devices) {
            if (cam.DeviceID != nDeviceID || cam.CameraNumber < 1 || cam.CameraNumber > 64 ||
                cam.CameraNumber > d->NumberOfChannels || !d->CameraName[cam.CameraNumber - 1][0])
                continue;
            if (HTREEITEM item = m_tree.FindDeviceItemByName(d->Name)) m_tree.SetItemImage(item, image, image);
        }
}

void CDialogAddScreenLayout::CloseMonitor(int nTile) {
    if (m_pGrid && nTile >= 0 && nTile < 64 && m_pGrid->m_pMonitors[nTile]) m_pGrid->m_pMonitors[nTile]->CloseMonitor();
}

// The command lives only for the length of the call and is deleted right after it, so a receiver
// must not keep the pointer. Without a wall host nothing is sent.
void CDialogAddScreenLayout::SendCommand(UINT message, int type, const tagMonitorConnectionInfo& block) {
    CWallHost* host = GetWallHost();
    if (!host) return;
    auto* cmd = new tagMonitorCommandInfo(Command(type, block));
    host->SendFrameMessage(message, WPARAM(cmd), 0);
    delete cmd;
}

// Registers a new connection, shows it as connecting on the tile and asks for the stream. The
// tile's m_info is overwritten, so callers first close what is on it with CloseTile. With openList
// the command is only collected and the caller sends the whole list; with null it goes out at
// once.
void CDialogAddScreenLayout::OpenOnTile(int nTile, const tagSiteCameraInfo& camera,
                                        std::vector<tagMonitorCommandInfo>* openList) {
    if (!m_pGrid || nTile < 0 || nTile >= 64 || !m_pGrid->m_pMonitors[nTile]) return;
    tagMonitorConnectionInfo block;
    ClearMonitorConnectionInfo(block);
    block.lMonitorKey = TakeConnectionKey();
    block.nMonitorNumber = nTile;
    block.nScreenLayoutID = -1;
    // Copies the whole camera record over the block's members from nUserID onwards. This holds
    // only as long as those members have the same order and layout as tagSiteCameraInfo; a change
    // to one structure must be made in the other.
    std::memcpy(&block.nUserID, &camera, sizeof camera);
    // New connections go to the front, so the list runs from newest to oldest. OnOK relies on this
    // when it walks the list backwards.
    m_connections.push_front(block);
    CWndMonitor* tile = m_pGrid->m_pMonitors[nTile];
    tile->m_info = block;
    tile->m_nOwnerKind = GRID_LAYOUT_PREVIEW;
    tile->m_nOsdEventBits = 0;
    tile->SetStatus(TILE_STATUS_CONNECTING);
    if (openList) openList->push_back(Command(5, block));
    else SendCommand(WM_CONNECTMONITOR, 5, block);
    m_pGrid->RedrawSelectionFrame();
}

// Ends one connection: sound off, disconnect command, tree, tile, then the list entry and its key.
// An unknown key changes nothing. OnMonitorDrop and OpenStoredScreens pass updateTree as false
// because they open the same camera again straight away. markNotPlaced is for a camera that gives
// up its tile to another one.
void CDialogAddScreenLayout::CloseConnection(int nKey, bool updateTree, bool markNotPlaced) {
    auto it = m_connections.begin();
    for (; it != m_connections.end() && it->lMonitorKey != nKey; ++it) {}
    if (it == m_connections.end()) return;
    const tagMonitorConnectionInfo block = *it;
    const int t = block.nMonitorNumber;
    CWndMonitor* tile = m_pGrid && t >= 0 && t < 64 ? m_pGrid->m_pMonitors[t] : nullptr;
    // Only a tile within the division gets the audio and microphone commands; the disconnect below
    // is sent for hidden tiles too.
    if (tile && t < m_nDivision) {
        tile->m_bLive = 0;
        if (tile->m_bSpeakerOn) SendCommand(WM_AUDIOOFF, 24, block);
        if (tile->m_bMicOn) SendCommand(WM_MICOFF, 66, block);
    }
    if (tile) tile->SetStatus(static_cast<TileStatus>(32));
    SendCommand(WM_DISCONNECTMONITOR, 32, block);
    HTREEITEM item = m_tree.FindCameraItem(block.nDeviceID, block.nCameraNumber);
    if (markNotPlaced && item) m_tree.SetMark(item, CTreeCtrlScreenLayoutDVR::kNotPlaced);
    // The device's icon is touched only for vendor code 0 and only when no sibling camera in the
    // tree is still checked.
    if (updateTree && GetModelVendorCode(block.DeviceInfo.ModelID) == 0 && !m_tree.HasCheckedSibling(item))
        if (CWallHost* host = GetWallHost()) host->SetDeviceConnectedIcon(1, block.nDeviceID, -1);
    if (tile) tile->CloseMonitor();
    m_connections.erase(it);
    // The key is given back last, after the commands that carry it have been sent and the entry is
    // gone.
    ReleaseConnectionKey(nKey);
}

void CDialogAddScreenLayout::CloseTile(int nTile, bool markNotPlaced) {
    if (!m_pGrid || nTile < 0 || nTile >= 64 || !m_pGrid->m_pMonitors[nTile]) return;
    const int key = m_pGrid->m_pMonitors[nTile]->m_info.lMonitorKey;
    if (key != -1) CloseConnection(key, true, markNotPlaced);
}

// wParam 0 takes the camera in m_Slot1 off its tile; other values place it on the selected tile.
// An existing connection of the same camera is closed first, so a second click moves the camera
// instead of doubling it.
LRESULT CDialogAddScreenLayout::OnCameraClick(WPARAM wParam, LPARAM) {
    const tagSiteCameraInfo camera = m_tree.m_Slot1;
    const int open = FindConnectionOf(camera.nDeviceID, camera.nCameraNumber);
    if (wParam == 0) {
        if (open != -1) CloseConnection(open, true, false);
        return 0;
    }
    if (open != -1) CloseConnection(open, true, false);
    if (!m_pGrid) return 0;
    int target = m_pGrid->m_nSelected < 0 ? 0 : m_pGrid->m_nSelected;
    // The selection moves on so that the next click fills the next tile. With 4 tiles and tile 3
    // selected, the camera opens on 3 and the selection wraps to 0; with nothing selected (-1) it
    // opens on 0 and the selection becomes 1. While a tile is maximized the selection stays.
    if (m_pGrid->m_nMaximized < 0) {
        m_pGrid->m_nSelected = target + 1 >= m_nDivision ? 0 : target + 1;
    }
    CloseTile(target, true);
    OpenOnTile(target, camera, nullptr);
    UpdateTreeMarks();
    return 0;
}

LRESULT CDialogAddScreenLayout::OnDropPoint(WPARAM, LPARAM lParam) {
    if (!lParam || !m_pGrid) return 0;
    // The point is compared with window rectangles, so it has to be in screen coordinates. Both
    // edges count as inside, and the first match ends the search, so a point on a shared border
    // goes to the lower tile number.
    const POINT p = *reinterpret_cast<const POINT*>(lParam);
    for (int t = 0; t < m_nDivision && t < 64; ++t) {
        CWndMonitor* tile = m_pGrid->m_pMonitors[t];
        if (!tile) continue;
        CRect r;
        tile->GetWindowRect(&r);
        // The button comes up on that tile: the grid swaps it with a tile
        // dragged there, or reports it for the tree's dragged camera.
        if (p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom) {
            tile->SendMessage(WM_LBUTTONUP, 0, 0);
            break;
        }
    }
    return 0;
}

// Finishes a drag from the tree; without a dragged item there is nothing to place. The camera's
// own connection is closed before the target tile is emptied, so the camera moves there and the
// one it displaces is marked as not placed.
LRESULT CDialogAddScreenLayout::OnMonitorDrop(WPARAM wParam, LPARAM) {
    HTREEITEM dragged = m_tree.m_hDragItem;
    if (!dragged) return 0;
    const int target = static_cast<int>(wParam);
    const tagSiteCameraInfo camera = m_tree.m_Slot2;
    const int open = FindConnectionOf(camera.nDeviceID, camera.nCameraNumber);
    if (open != -1) CloseConnection(open, false, false);
    CloseTile(target, true);
    OpenOnTile(target, camera, nullptr);
    m_tree.SetMark(dragged, CTreeCtrlScreenLayoutDVR::kShown);
    // The drag state is cleared only after the camera has been copied and opened. An item left
    // here would make the next WM_MONITORDROP place it again.
    m_tree.m_hDragItem = nullptr;
    std::memset(&m_tree.m_Slot2, 0, sizeof m_tree.m_Slot2);
    if (m_pGrid) {
        m_pGrid->m_nSelected = target;
        m_pGrid->RedrawSelectionFrame();
    }
    UpdateTreeMarks();
    return 0;
}

// Both connections are looked up before either number changes; renumbering inside the loop could
// match the same entry twice. For tiles 2 and 5 with only 2 in use, onB stays null and the
// connection simply becomes number 5.
LRESULT CDialogAddScreenLayout::OnMonitorsSwapped(WPARAM wParam, LPARAM lParam) {
    const int a = static_cast<int>(wParam), b = static_cast<int>(lParam);
    tagMonitorConnectionInfo* onA = nullptr;
    tagMonitorConnectionInfo* onB = nullptr;
    for (tagMonitorConnectionInfo& c : m_connections) {
        if (c.nMonitorNumber == a && !onA) onA = &c;
        else if (c.nMonitorNumber == b && !onB) onB = &c;
    }
    if (onA) onA->nMonitorNumber = b;
    if (onB) onB->nMonitorNumber = a;
    CWallHost* host = GetWallHost();
    for (tagMonitorConnectionInfo* c : {onA, onB})
        if (c && c->lMonitorKey != -1 && host) {
            // The block is built after the renumbering, so the host gets the new tile number both
            // in it and as the argument.
            const tagMonitorCommandInfo cmd = Command(0, *c);
            host->UpdateQueuedRequest(&cmd, c->nMonitorNumber);
        }
    return 0;
}

// The camera is marked as not placed here, so CloseConnection is told to leave the tree alone, and
// the device check states are refreshed once at the end.
LRESULT CDialogAddScreenLayout::OnMonitorDisconnect(WPARAM wParam, LPARAM) {
    const int t = static_cast<int>(wParam);
    if (!m_pGrid || t < 0 || t >= 64 || !m_pGrid->m_pMonitors[t]) return 0;
    const tagMonitorConnectionInfo& info = m_pGrid->m_pMonitors[t]->m_info;
    if (info.lMonitorKey == -1) return 0;
    if (FindConnection(info.lMonitorKey)) {
        if (HTREEITEM item = m_tree.FindCameraItem(info.nDeviceID, info.nCameraNumber)) {
            m_tree.SetMark(item, CTreeCtrlScreenLayoutDVR::kNotPlaced);
            CloseConnection(info.lMonitorKey, false, false);
        }
    }
    m_tree.UpdateDeviceCheckStates();
    return 0;
}

LRESULT CDialogAddScreenLayout::OnMonitorAudio(WPARAM wParam, LPARAM lParam) {
    const int t = static_cast<int>(wParam);
    if (!m_pGrid || t < 0 || t >= 64 || !m_pGrid->m_pMonitors[t]) return 0;
    const tagMonitorConnectionInfo block = m_pGrid->m_pMonitors[t]->m_info;
    if (lParam) SendCommand(WM_AUDIOON, 7, block);
    else SendCommand(WM_AUDIOOFF, 24, block);
    return 0;
}

// A tile went into an error status: its camera is marked as failed.
LRESULT CDialogAddScreenLayout::OnMonitorStatusError(WPARAM wParam, LPARAM) {
    const int t = static_cast<int>(wParam);
    if (!m_pGrid || t < 0 || t >= 64 || !m_pGrid->m_pMonitors[t]) return 0;
    const tagMonitorConnectionInfo& info = m_pGrid->m_pMonitors[t]->m_info;
    if (info.lMonitorKey == -1) return 0;
    if (CWallHost* host = GetWallHost())
        host->UpdateTreeCameraMarks(0, GRID_LAYOUT_PREVIEW, info.nDeviceID, info.nCameraNumber);
    return 0;
}

// Opens the stored screens of a layout in one batch. A camera is passed over when it has no tree
// item or is already marked, so a second row for the same camera opens nothing. OnOK builds its
// rows from m_connections, that is from what was opened here and changed since.
void CDialogAddScreenLayout::OpenStoredScreens() {
    std::vector<tagMonitorCommandInfo> openList;
    for (const admin::tagSubScreenLayoutInfo& s : m_screens) {
        HTREEITEM item = m_tree.FindCameraItem(s.DeviceID, s.CameraNumber);
        if (!item || m_tree.GetMark(item) != CTreeCtrlScreenLayoutDVR::kNotPlaced) continue;
        if (!m_tree.LoadCameraSelection(0, s.DeviceID, s.CameraNumber)) continue;
        m_tree.SetMark(item, CTreeCtrlScreenLayoutDVR::kShown);
        const int open = FindConnectionOf(s.DeviceID, s.CameraNumber);
        if (open != -1) CloseConnection(open, false, false);
        CloseTile(s.ScreenNumber, false);
        // m_Slot1 is read directly after LoadCameraSelection succeeded for this camera; another
        // selection in between would open the wrong one.
        OpenOnTile(s.ScreenNumber, m_tree.m_Slot1, &openList);
    }
    // The list's newest node is the last screen opened.
    SendMonitorCommandList(WM_OPENMONITORS, openList);
    UpdateTreeMarks();
}

// Does the work of CloseConnection for the whole list but gathers the disconnects into one
// WM_CLOSEMONITORS. It also empties the tree, so it fits only the end of the dialog. Tiles and
// tree must still exist, which is why EndEditor calls it before EndDialog.
void CDialogAddScreenLayout::CloseAllConnections() {
    std::vector<tagMonitorCommandInfo> closeList;
    while (!m_connections.empty()) {
        const tagMonitorConnectionInfo block = m_connections.front();
        const int t = block.nMonitorNumber;
        CWndMonitor* tile = m_pGrid && t >= 0 && t < 64 ? m_pGrid->m_pMonitors[t] : nullptr;
        if (tile && t < m_nDivision) {
            tile->m_bLive = 0;
            if (tile->m_bSpeakerOn) SendCommand(WM_AUDIOOFF, 24, block);
            if (tile->m_bMicOn) SendCommand(WM_MICOFF, 66, block);
        }
        closeList.push_back(Command(32, block));
        if (tile) tile->CloseMonitor();
        ReleaseConnectionKey(block.lMonitorKey);
        m_connections.pop_front();
    }
    SendMonitorCommandList(WM_CLOSEMONITORS, closeList);
    m_screens.clear();
    m_tree.DeleteAllItems();
}

// ---- OK and Cancel ---------------------------------------------------------------------

void CDialogAddScreenLayout::Refuse(UINT nTextID, UINT nFocusID) {
    admin::Warn(this, nTextID);
    if (nFocusID)
        if (CWnd* w = GetDlgItem(nFocusID)) w->SetFocus();
}

// Finds the site by its text, so the result does not depend on the combo keeping the order of
// m_sites. False with an empty combo or no selection, and OnOK then returns with the dialog still
// open.
bool CDialogAddScreenLayout::ChooseSite(int& nSiteID) {
    auto* combo = static_cast<CComboBox*>(GetDlgItem(IDC_SLE_SITE));
    if (!combo || combo->GetCount() <= 0 || combo->GetCurSel() < 0) return false;
    CString chosen;
    combo->GetLBText(combo->GetCurSel(), chosen);
    for (const Site& s : m_sites)
        if (s.name == chosen) {
            nSiteID = s.id;
            return true;
        }
    return false;
}

void CDialogAddScreenLayout::EndEditor(int nResult) {
    CloseAllConnections();
    EndDialog(nResult);
}

// Checks first, then writes: until the checks have passed nothing is stored, and a refused input
// leaves the editor open with its cameras running. If the user is no longer in the group, the main
// window is asked to close instead.
void CDialogAddScreenLayout::OnOK() {
    CString name, description;
    GetDlgItemText(IDC_SLE_NAME, name);
    GetDlgItemText(IDC_SLE_DESCRIPTION, description);
    CTalvoraApp* app = TalvoraApp();
    if (!app || !app->IsUserInGroup(_UserInfo.UserID, _UserInfo.UserGroupID)) {
        if (AfxGetMainWnd()) AfxGetMainWnd()->PostMessage(WM_CLOSE);
        return;
    }
    int siteID = -1;
    if (!m_bEditMode && !ChooseSite(siteID)) return;
    if (name.IsEmpty()) return Refuse(IDS_SLE_ENTER_NAME, IDC_SLE_NAME);
    CDatabase* db = shell::SetupDb();
    if (!db) return;
    // A name test that cannot read the rows refuses as well.
    const admin::NameTest used =
        admin::TestLayoutName(*db, _UserInfo.UserID, name, m_bEditMode ? m_layout.ScreenLayoutID : -1);
    if (used == admin::NameTest::Failed) return admin::ShowStoreFailure(admin::StoreResult::Failed, 0);
    if (used == admin::NameTest::Used) return Refuse(IDS_SLE_NAME_USED, IDC_SLE_NAME);
    if (m_nDivision < 4 || m_nDivision > 64) return Refuse(IDS_SLE_BAD_DIVISION, 0);
    if (m_connections.empty()) return Refuse(IDS_SLE_CHOOSE_CAMERA, 0);

    // Works on a copy, which in edit mode keeps the stored ID and user. m_layout takes the new
    // values only once the store has succeeded.
    admin::tagScreenLayoutInfo l = m_layout;
    if (!m_bEditMode) {
        l.ScreenLayoutID = -1;
        l.UserID = _UserInfo.UserID;
    }
    zyv::Utf8CopyToField(l.Name, name.GetString());
    zyv::Utf8CopyToField(l.Description, description.GetString());
    l.ScreenType = m_nDivision;
    // The screens in the order the cameras were placed (the oldest first).
    std::vector<admin::tagSubScreenLayoutInfo> screens;
    // Cameras placed as A, B, C stand in the list as C, B, A; walking it backwards writes A, B, C
    // again.
    for (auto it = m_connections.rbegin(); it != m_connections.rend(); ++it) {
        admin::tagSubScreenLayoutInfo s{};
        s.ScreenLayoutID = l.ScreenLayoutID;
        s.ScreenNumber = it->nMonitorNumber;
        s.DeviceID = it->nDeviceID;
        std::memcpy(s.DeviceName, it->DeviceInfo.Name, sizeof s.DeviceName);
        // The copy takes a fixed number of bytes, so the last one is set to zero to end the text
        // in any case.
        s.DeviceName[sizeof s.DeviceName - 1] = 0;
        s.CameraID = it->nCameraID;
        s.CameraNumber = it->nCameraNumber;
        std::memcpy(s.CameraName, it->szCameraName, sizeof s.CameraName);
        screens.push_back(s);
    }
    const admin::LayoutSave r =
        m_bEditMode ? admin::UpdateScreenLayout(*db, l, screens) : admin::InsertScreenLayout(*db, l, screens, siteID);
    // Every camera beyond the division: nothing is written, the dialog stays.
    if (r == admin::LayoutSave::NoScreens) return Refuse(IDS_SLE_CHOOSE_CAMERA, 0);
    if (r == admin::LayoutSave::Stored) {
        m_layout = l;
        if (m_pOwner) m_pOwner->LayoutSaved(l, !m_bEditMode);
    } else if (r == admin::LayoutSave::NotFound) {
        shell::ShowStringBox(IDS_SL_NOT_FOUND);
    } else {
        shell::ShowStringBox(IDS_UG_NO_ODBC);
    }
    EndEditor(IDOK);
}

void CDialogAddScreenLayout::OnCancel() { EndEditor(IDCANCEL); }
