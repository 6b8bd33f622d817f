// A live wall's routing, shared by the main view, the second screen and the
// panorama window: the connection list, the command records to the frame,
// the tree marks and the control strip's state.
#include <videowall/MonitorWall.h>
#include <zyvcommon/ModelId.h>

#include <videowall/WallHost.h>
#include <videowall/WndMonitor.h>
#include <videowall/WndMonitorManager.h>

#include <cstring>

namespace {

// The site, layout and device of a wall entry, as the tree's look-ups take them.
WallCameraSet SetOfEntry(const tagMonitorConnectionInfo& e) {
    WallCameraSet set;
    std::memset(&set.site, 0, sizeof set.site);
    set.site.nUserID = e.nUserID;
    set.site.nSiteID = e.nSiteID;
    zyv::Utf8CopyToField(set.site.szSiteName, sizeof set.site.szSiteName, e.szSiteName);
    set.site.nDeviceID = e.nDeviceID;
    set.site.DeviceInfo = e.DeviceInfo;
    set.nLayoutID = e.nScreenLayoutID;
    set.strLayoutName = e.szScreenLayoutName;
    set.nDivision = e.nDivision;
    return set;
}

}  // namespace

bool IsWallDivision(int n) {
    switch (n) {
    case 1:
    case 4:
    case 6:
    case 8:
    case 9:
    case 16:
    case 25:
    case 36:
    case 49:
    case 64: return true;
    default: return false;
    }
}

MonitorPanelState DecideMonitorPanel(const MonitorPanelInputs& in) {
    MonitorPanelState s;
    if (!in.live) return s;
    if (in.videoChannel) {
        s.video = true;
        s.record = !(ZyvModelVendorCode(in.blockModel) == 21 && ZyvModelKind(in.blockModel) == 1);
    }
    s.audioIn = in.videoChannel && in.audioInCodecs && in.audioInRight;
    const bool noMic =
        ZyvModelVendorCode(in.blockModel) == 0 && (in.blockModel & 0x400) && !(in.blockModel & 0x380);
    s.audioOut = in.videoChannel && in.audioOutCodecs && in.audioOutRight && !noMic;
    const int kind = ZyvModelKind(in.sessionModel);
    s.instantPlay = (kind == 1 || kind == 2) && ZyvModelVendorCode(in.sessionModel) != 21 && in.hardDiskRight;
    s.ptz = in.ptzRight;
    s.relay = in.relayOutputs && in.relayRight;
    s.zoom = true;
    return s;
}

CMonitorWall::~CMonitorWall() {
    for (const auto& e : m_connections) ReleaseConnectionKey(e.lMonitorKey);
}

void CMonitorWall::SendPanelCommand(UINT nID) {
    if (m_pControlPanel && m_pControlPanel->GetSafeHwnd()) m_pControlPanel->SendMessage(WM_COMMAND, nID, 0);
}

CWndMonitor* CMonitorWall::Tile(int t) const {
    if (!m_pGrid || t < 0 || t >= 64) return nullptr;
    return m_pGrid->m_pMonitors[t];
}

int CMonitorWall::CountConnectedTiles() const {
    int n = 0;
    for (int i = 0; i < 64; ++i)
        if (CWndMonitor* m = Tile(i); m && m->m_info.lMonitorKey >= 0) ++n;
    return n;
}

int CMonitorWall::CountEventTiles() const {
    int n = 0;
    for (int i = 0; i < 64; ++i) {
        CWndMonitor* m = Tile(i);
        if (!m || m->m_info.lMonitorKey < 0) continue;
        bool any = false;
        for (const auto& row : m->m_indicators)
            for (BYTE b : row) any = any || b != 0;
        if (any) ++n;
    }
    return n;
}

tagMonitorConnectionInfo* CMonitorWall::Entry(int key) {
    for (auto& e : m_connections)
        if (e.lMonitorKey == key) return &e;
    return nullptr;
}

tagMonitorConnectionInfo* CMonitorWall::EntryOfTile(int tile) {
    for (auto& e : m_connections)
        if (e.nMonitorNumber == tile) return &e;
    return nullptr;
}

const tagMonitorConnectionInfo* CMonitorWall::FindConnection(int key) const {
    if (RoutingBlocked()) return nullptr;
    for (const auto& e : m_connections)
        if (e.lMonitorKey == key) return &e;
    return nullptr;
}

int CMonitorWall::FindSiteConnection(int site, int device, int camera) const {
    for (const auto& e : m_connections) {
        CWndMonitor* m = Tile(e.nMonitorNumber);
        if (e.nSiteID != site || e.nDeviceID != device || e.nCameraNumber != camera || !m) continue;
        if (SiteSearchNeedsSiteTree() && m->m_nTreeKind != 0) continue;
        return e.lMonitorKey;
    }
    return -1;
}

int CMonitorWall::FindFavouriteConnection(int device, int camera) const {
    for (const auto& e : m_connections) {
        CWndMonitor* m = Tile(e.nMonitorNumber);
        if (e.nDeviceID == device && e.nCameraNumber == camera && m && m->m_nTreeKind == 1) return e.lMonitorKey;
    }
    return -1;
}

int CMonitorWall::FindLayoutConnection(int site, int layout, int device, int camera) const {
    for (const auto& e : m_connections)
        if (e.nSiteID == site && e.nScreenLayoutID == layout && e.nDeviceID == device && e.nCameraNumber == camera)
            return e.lMonitorKey;
    return -1;
}

void CMonitorWall::SendCommand(UINT message, int type, const tagMonitorConnectionInfo& block) {
    CWallHost* host = GetWallHost();
    if (!host) return;
    auto* cmd = new tagMonitorCommandInfo();
    cmd->nType = type;
    cmd->nSelector = m_nSelector;
    cmd->SetBlock(block);
    host->SendFrameMessage(message, WPARAM(cmd), 0);
    delete cmd;
}

void CMonitorWall::RemoveConnection(int key) {
    for (auto it = m_connections.begin(); it != m_connections.end(); ++it)
        if (it->lMonitorKey == key) {
            m_connections.erase(it);
            ReleaseConnectionKey(key);
            return;
        }
}

void CMonitorWall::ShowConnectionStatus(int key, int code) {
    const tagMonitorConnectionInfo* e = FindConnection(key);
    if (!e) return;
    CWndMonitor* m = Tile(e->nMonitorNumber);
    if (!m) return;
    const TileStatus status = static_cast<TileStatus>(code);
    const CString text = (code >= TILE_STATUS_ALREADY_CONNECTED && code <= TILE_STATUS_NOT_REGISTERED)
                             ? GetMonitorStatusText(status)
                             : CString();
    m->m_nStatus = status;
    if (status != TILE_STATUS_LIVE) m->SetCaption(text);
    if (m_pGrid && e->nMonitorNumber == m_pGrid->m_nSelected) UpdateControlsForSelectedMonitor();
}

void CMonitorWall::ApplyEventToMonitor(int key, const tagDeviceEventInfo* record) {
    const tagMonitorConnectionInfo* e = FindConnection(key);
    // The panel's count of tiles showing an event changes only with an indicator.
    if (e && m_pGrid && e->nMonitorNumber < m_pGrid->m_nDivision)
        if (CWndMonitor* m = Tile(e->nMonitorNumber); m && m->ApplyEventRecord(record)) OnConnectionsChanged();
}

void CMonitorWall::CloseMonitor(int tile) {
    CWndMonitor* m = Tile(tile);
    if (!m) return;
    m->CloseMonitor();
    if (m_pGrid && tile == m_pGrid->m_nSelected) UpdateControlsForSelectedMonitor();
}

void CMonitorWall::UnregisterAllMonitors() {
    if (m_pGrid) m_pGrid->UnregisterAllMonitors();
}

BOOL CMonitorWall::HasConnectedMonitor() const { return CountConnectedTiles() > 0 ? TRUE : FALSE; }

void CMonitorWall::SetViewMode(int mode) {
    if (mode < 0 || mode > 3) return;
    m_nViewMode = mode;
    if (m_pGrid) m_pGrid->SetMonitorsEditable(mode == 0 || mode == 1);
}

void CMonitorWall::ApplyDivision(int count) {
    if (!IsWallDivision(count) || !m_pGrid) return;
    // The strip's Screen Patterns command, which keeps its division.
    static const int kDivisions[10] = {1, 4, 6, 8, 9, 16, 25, 36, 49, 64};
    if (m_pControlPanel && m_pControlPanel->GetSafeHwnd())
        for (int i = 0; i < 10; ++i)
            if (kDivisions[i] == count) {
                SendPanelCommand(32850 + UINT(i));
                return;
            }
    m_pGrid->SetDivision(count);
    UpdateTreeMarks(count);
}

void CMonitorWall::UpdateTreeMarks(int division) {
    CWallHost* host = GetWallHost();
    if (!host || m_nViewMode != 1) return;
    for (int i = 0; i < 64; ++i) {
        CWndMonitor* m = Tile(i);
        if (!m || m->m_info.lMonitorKey < 0) continue;
        const int image = i >= division ? 4 : (m->IsNormalStatus() ? 3 : 5);
        host->SetTreeCameraImage(m->m_nTreeKind, m->m_info, image);
    }
}

// ---- selection and controls ----

int CMonitorWall::SelectNextMonitor() {
    if (!m_pGrid) return -1;
    if (m_pGrid->m_nSelected < 0) {
        m_pGrid->m_nSelected = 0;
        UpdateControlsForSelectedMonitor();
        return 0;
    }
    const int result = m_pGrid->m_nSelected;
    if (m_pGrid->m_bSingleMode) return result;
    int next = result + 1;
    if (next >= m_pGrid->m_nDivision) next = 0;
    m_pGrid->m_nSelected = next;
    UpdateControlsForSelectedMonitor();
    return result;
}

// The strip's buttons follow the selected camera's capabilities and the
// logged-in user's rights.
void CMonitorWall::UpdateControlsForSelectedMonitor() {
    m_panel = MonitorPanelState{};
    m_bPermPtz = m_bPermAudioIn = m_bPermAudioOut = m_bPermRelay = m_bPermInstant = 0;
    m_strTitle.Empty();
    const int sel = m_pGrid ? m_pGrid->m_nSelected : -1;
    CWallHost* host = GetWallHost();
    if (host) {
        // A zoom made for another tile is undone there; the windows that
        // served the old selection close.
        host->ResetDigitalZoomTarget(m_nSelector, sel);
        if (CWndMonitor* old = Tile(m_nLastSelected); old && m_nLastSelected != sel)
            host->HideRelayControl(m_nSelector, old->m_info.nDeviceID, -1);
        host->HideLiveControlWindows();
        host->ApplyPanelState(m_pControlPanel, nullptr);
        if (sel >= 0 && sel < 64) host->SetCurrentSelection(m_nSelector, sel);
    }
    m_nLastSelected = sel;
    CWndMonitor* m = Tile(sel);
    if (!m) return;
    if (host) {
        host->UpdatePtzPane(nullptr, FALSE);
        host->ShowPanelLook(m_pControlPanel, WM_MONITORINVERTED, m->m_bFlipRequested);
        host->ShowPanelLook(m_pControlPanel, WM_MONITORRECORDING, m->m_bRecording);
    }
    if (m->m_info.DeviceInfo.Name[0] || m->m_info.szCameraName[0])
        m_strTitle.Format("%s.%s", m->m_info.DeviceInfo.Name, m->m_info.szCameraName);
    if (m->m_nStatus != TILE_STATUS_LIVE || !m->m_bLive) return;
    BOOL ptz = TRUE, ain = TRUE, aout = TRUE, relay = TRUE, hdd = TRUE;
    if (!host || host->GetUserGroupID() != 1) {
        ptz = ain = aout = relay = hdd = FALSE;
        if (host)
            host->GetUserChannelRights(m->m_info.nDeviceID, m->m_info.nCameraNumber, &ptz, &ain, &aout, &relay, &hdd);
    }
    m_bPermPtz = ptz ? 1 : 0;
    m_bPermAudioIn = ain ? 1 : 0;
    m_bPermAudioOut = aout ? 1 : 0;
    m_bPermRelay = relay ? 1 : 0;
    m_bPermInstant = hdd ? 1 : 0;
    CZyvSession* s = m->GetSession();
    if (!CZyvSession::IsValidSession(s)) return;
    const bool assigned = m->IsNVR() && m->IsZyvVendor();
    CZyvDP* dp = assigned ? m->NVRAssignDP() : m->GetDP();
    const int model = assigned ? m->NVRAssignModelID() : m->GetModelID();
    const int channel = assigned ? m->NVRAssignChannel() : m->GetChannel();
    if (!dp || model == 0xFFFBFF || channel == 0) return;
    CZyvModelSpec* spec = dp->GetDPModelSpec().Get(model);
    if (!spec) return;
    // The manager's model description tells the channels, the audio codecs
    // each way and the relay outputs of the model.
    if (host) host->UpdatePtzPane(m, m_bPermPtz);
    CZyvModelChannelSpec& ch = spec->GetChannelSpec();
    MonitorPanelInputs in;
    in.live = true;
    in.sessionModel = model;
    in.blockModel = m->m_info.DeviceInfo.ModelID;
    in.videoChannel = channel >= 1 && channel <= ch.GetCountChannel();
    in.audioInCodecs = spec->GetAudioInSpec().GetCountCodecID() > 0;
    in.audioOutCodecs = spec->GetAudioOutSpec().GetCountCodecID() > 0;
    in.relayOutputs = ch.GetMaxRelay() > 0;
    in.ptzRight = m_bPermPtz;
    in.audioInRight = m_bPermAudioIn;
    in.audioOutRight = m_bPermAudioOut;
    in.relayRight = m_bPermRelay;
    in.hardDiskRight = m_bPermInstant;
    m_panel = DecideMonitorPanel(in);
    if (host) host->ApplyPanelState(m_pControlPanel, &m_panel);
}

// ---- opening and closing ----

void CMonitorWall::OpenConnection(int tile, tagMonitorConnectionInfo& block, bool single,
                                  std::vector<tagMonitorCommandInfo>* openList) {
    block.lMonitorKey = TakeConnectionKey();
    block.nMonitorNumber = tile;
    block.pNext = block.pPrev = 0;
    m_connections.push_front(block);
    if (CWndMonitor* m = Tile(tile)) {
        m->m_info = block;
        m->m_nOwnerKind = m_nSelector;
        m->m_nRequestOrigin = 0;
        m->DrawTitle();
    }
    if (openList) {
        tagMonitorCommandInfo cmd{};
        cmd.nType = 5;
        cmd.nSelector = m_nSelector;
        cmd.SetBlock(block);
        openList->push_back(cmd);
    }
    ShowConnectionStatus(block.lMonitorKey, 2);
    if (single) SendCommand(WM_CONNECTMONITOR, 5, block);
    OnConnectionsChanged();
}

void CMonitorWall::CloseEntry(const tagMonitorConnectionInfo& entryIn, bool releaseDevice) {
    const tagMonitorConnectionInfo entry = entryIn;  // the list entry goes below
    CWallHost* host = GetWallHost();
    CWndMonitor* m = Tile(entry.nMonitorNumber);
    if (m && m_pGrid && entry.nMonitorNumber < m_pGrid->m_nDivision) {
        m->m_bRenderShown = 0;
        if (m->m_bSpeakerOn) SendCommand(WM_AUDIOOFF, 24, entry);
        if (m->m_bMicOn) SendCommand(WM_MICOFF, 66, entry);
    }
    ShowConnectionStatus(entry.lMonitorKey, 32);
    SendCommand(WM_DISCONNECTMONITOR, 32, entry);
    const int tree = m ? m->m_nTreeKind : 0;
    if (releaseDevice && host && ZyvModelVendorCode(entry.DeviceInfo.ModelID) == 0 &&
        !host->HasMarkedSibling(tree, entry))
        host->SetDeviceConnectedIcon(1, entry.nDeviceID, -1);
    CloseMonitor(entry.nMonitorNumber);
    RemoveConnection(entry.lMonitorKey);
    OnConnectionsChanged();
}

void CMonitorWall::CloseConnectionOnMonitor(int tile) {
    tagMonitorConnectionInfo* e = EntryOfTile(tile);
    if (!e) return;
    CWndMonitor* m = Tile(tile);
    if (CWallHost* host = GetWallHost()) host->SetTreeCameraImage(m ? m->m_nTreeKind : 0, *e, 1);
    CloseEntry(*e, true);
}

void CMonitorWall::CloseAllConnections() {
    CWallHost* host = GetWallHost();
    std::vector<tagMonitorCommandInfo> closeList;
    const bool wasEmpty = m_connections.empty();
    for (const auto& e : m_connections) {
        CWndMonitor* m = Tile(e.nMonitorNumber);
        if (host) {
            // The tree's item of what leaves the wall: the camera, the
            // screen layout or the whole device.
            if (m_nViewMode == 1) host->SetTreeCameraImage(m ? m->m_nTreeKind : 0, e, 1);
            else if (m_nViewMode == 2) host->SetTreeLayoutImage(SetOfEntry(e), 1);
            else if (m_nViewMode == 3) {
                host->SetTreeDeviceImage(0, SetOfEntry(e), 1);
                if (ZyvModelVendorCode(e.DeviceInfo.ModelID) == 0) host->SetDeviceConnectedIcon(1, e.nDeviceID, -1);
            }
        }
        if (e.lMonitorKey < 0) continue;
        if (m && m_pGrid && e.nMonitorNumber < m_pGrid->m_nDivision) {
            if (m->m_bSpeakerOn) SendCommand(WM_AUDIOOFF, 24, e);
            if (m->m_bMicOn) SendCommand(WM_MICOFF, 66, e);
        }
        // The frame's windows for a tile go with the wall's cameras.
        if (host) {
            host->HideRelayControl(m_nSelector, e.nDeviceID, -1);
            host->HideLiveControlWindows();
        }
        ShowConnectionStatus(e.lMonitorKey, 32);
        tagMonitorCommandInfo cmd{};
        cmd.nType = 32;
        cmd.nSelector = m_nSelector;
        cmd.SetBlock(e);
        closeList.push_back(cmd);
    }
    if (!closeList.empty() && host && m_nSelector != 14) host->ClosePanoramaOf(m_nSelector);
    // The list goes oldest first, so that its newest node is the newest entry.
    std::vector<tagMonitorCommandInfo> ordered(closeList.rbegin(), closeList.rend());
    SendMonitorCommandList(WM_CLOSEMONITORS, ordered);
    // An empty wall in layout mode: the tree's current layout comes off.
    if (wasEmpty && m_nViewMode == 2 && host) {
        WallCameraSet current;
        if (host->GetTreeScreenLayout(0, &current)) host->SetTreeLayoutImage(current, 1);
    }
    for (const auto& e : m_connections) ReleaseConnectionKey(e.lMonitorKey);
    m_connections.clear();
    OnConnectionsChanged();
}

void CMonitorWall::OnCameraClick(WPARAM open, LPARAM tree) {
    CWallHost* host = GetWallHost();
    if (!host || (tree != 0 && tree != 1)) return;
    tagSiteCameraInfo cam{};
    if (!host->GetTreeCamera(int(tree), 0, &cam)) return;
    const int key = tree == 0 ? FindSiteConnection(cam.nSiteID, cam.nDeviceID, cam.nCameraNumber)
                              : FindFavouriteConnection(cam.nDeviceID, cam.nCameraNumber);
    if (!open) {
        if (m_nViewMode != 1 || key < 0) return;
        if (tagMonitorConnectionInfo* e = Entry(key)) {
            host->HideRelayControl(m_nSelector, e->nDeviceID, e->nCameraNumber);
            CloseEntry(*e, true);
        }
        return;
    }
    if (m_nViewMode == 2 || m_nViewMode == 3) CloseAllConnections();
    SetViewMode(1);
    if (key >= 0)
        if (tagMonitorConnectionInfo* e = Entry(key)) CloseEntry(*e, true);
    const int t = SelectNextMonitor();
    if (t < 0) return;
    if (CWndMonitor* m = Tile(t)) m->m_nTreeKind = int(tree);
    CloseConnectionOnMonitor(t);
    tagMonitorConnectionInfo block;
    ClearMonitorConnectionInfo(block);
    block.nScreenLayoutID = -1;
    block.nDivision = 0;
    std::memcpy(reinterpret_cast<BYTE*>(&block) + 272, &cam, 6212);
    OpenConnection(t, block, true, nullptr);
    if (m_pGrid) m_pGrid->RedrawSelectionFrame();
}

void CMonitorWall::OnMonitorSelected(int t) {
    CWallHost* host = GetWallHost();
    CWndMonitor* tile = Tile(t);
    if (!host || !tile) return;
    const int tree = tile->m_nTreeKind;
    const int kind = host->GetTreeDragKind(tree);
    if (kind == 0) {
        host->SendFrameMessage(DragCancelMessage(), WPARAM(t), 0);
        return;
    }
    if (kind != 1) {
        // A screen layout or a whole device dropped: the wall is refilled
        // and the frame selects the first tile.
        WallCameraSet set;
        const bool layout = kind == 2;
        const int source = layout ? 0 : m_nDeviceRequestTree;
        if (kind != 2 && kind != 3) return;
        if (layout ? !host->GetTreeScreenLayout(1, &set) : !host->GetTreeDevice(source, 1, &set)) return;
        CloseAllConnections();
        if (m_pGrid) m_pGrid->m_nSelected = -1;
        UpdateControlsForSelectedMonitor();
        OpenCameraSet(layout ? 2 : 3, set.nDivision, set.site, set.nLayoutID, set.strLayoutName, set.entries);
        if (layout) host->SetTreeLayoutImage(set, 3);
        else host->SetTreeDeviceImage(source, set, 3);
        host->ClearTreeDrag(source);
        host->SendFrameMessage(SelectMessage(), 0, 0);
        return;
    }
    tagSiteCameraInfo cam{};
    if (!host->GetTreeCamera(tree, 1, &cam)) {
        host->SendFrameMessage(DragCancelMessage(), WPARAM(t), 0);
        return;
    }
    if (m_nViewMode == 2 || m_nViewMode == 3) CloseAllConnections();
    SetViewMode(1);
    const int key = tree == 0 ? FindSiteConnection(cam.nSiteID, cam.nDeviceID, cam.nCameraNumber)
                              : FindFavouriteConnection(cam.nDeviceID, cam.nCameraNumber);
    if (key >= 0)
        if (tagMonitorConnectionInfo* e = Entry(key)) CloseEntry(*e, true);
    CloseConnectionOnMonitor(t);
    tagMonitorConnectionInfo block;
    ClearMonitorConnectionInfo(block);
    block.nScreenLayoutID = -1;
    std::memcpy(reinterpret_cast<BYTE*>(&block) + 272, &cam, 6212);
    OpenConnection(t, block, true, nullptr);
    host->SetTreeCameraImage(tree, block, 3);
    host->ClearTreeDrag(tree);
    host->SendFrameMessage(SelectMessage(), WPARAM(t), 0);
}

void CMonitorWall::OnScreenLayoutClick(WPARAM open) {
    CWallHost* host = GetWallHost();
    if (!host) return;
    WallCameraSet layout;
    if (open) {
        if (!host->GetTreeScreenLayout(0, &layout)) return;
        OpenCameraSet(2, layout.nDivision, layout.site, layout.nLayoutID, layout.strLayoutName, layout.entries);
        return;
    }
    if (m_nViewMode != 2 || !host->GetTreeScreenLayout(0, &layout)) return;
    host->ClosePanoramaOf(m_nSelector);
    std::vector<int> keys;
    for (auto it = layout.entries.rbegin(); it != layout.entries.rend(); ++it) {
        const int key = FindLayoutConnection(layout.site.nSiteID, layout.nLayoutID, it->nDeviceID, it->nCameraNumber);
        if (key >= 0) keys.push_back(key);
    }
    if (CloseFoundConnections(keys, false)) SetViewMode(1);
}

void CMonitorWall::OnDvrClick(WPARAM open, LPARAM tree) {
    CWallHost* host = GetWallHost();
    if (!host || (tree != 0 && tree != 1)) return;
    WallCameraSet device;
    if (open) {
        m_nDeviceRequestTree = int(tree);
        if (!host->GetTreeDevice(int(tree), 0, &device)) return;
        OpenCameraSet(3, device.nDivision, device.site, -1, "", device.entries);
        return;
    }
    if (m_nViewMode != 3 || !host->GetTreeDevice(m_nDeviceRequestTree, 0, &device)) return;
    host->ClosePanoramaOf(m_nSelector);
    std::vector<int> keys;
    for (auto it = device.entries.rbegin(); it != device.entries.rend(); ++it) {
        const int key = m_nDeviceRequestTree == 0
                            ? FindSiteConnection(device.site.nSiteID, it->nDeviceID, it->nCameraNumber)
                            : FindFavouriteConnection(it->nDeviceID, it->nCameraNumber);
        if (key >= 0) keys.push_back(key);
    }
    if (CloseFoundConnections(keys, true)) SetViewMode(m_nSelector == 14 ? 3 : 1);
    m_nDeviceRequestTree = 0;
}

bool CMonitorWall::CloseFoundConnections(const std::vector<int>& keys, bool releaseDevices) {
    CWallHost* host = GetWallHost();
    std::vector<tagMonitorCommandInfo> closeList;
    for (int key : keys) {
        tagMonitorConnectionInfo* e = Entry(key);
        if (!e) continue;
        const tagMonitorConnectionInfo entry = *e;
        CWndMonitor* m = Tile(entry.nMonitorNumber);
        if (m && m_pGrid && entry.nMonitorNumber < m_pGrid->m_nDivision) {
            if (m->m_bSpeakerOn) SendCommand(WM_AUDIOOFF, 24, entry);
            if (m->m_bMicOn) SendCommand(WM_MICOFF, 66, entry);
        }
        if (host) host->HideRelayControl(m_nSelector, entry.nDeviceID, -1);
        ShowConnectionStatus(key, 32);
        tagMonitorCommandInfo cmd{};
        cmd.nType = 32;
        cmd.nSelector = m_nSelector;
        cmd.SetBlock(entry);
        closeList.push_back(cmd);
        if (releaseDevices && host && ZyvModelVendorCode(entry.DeviceInfo.ModelID) == 0)
            host->SetDeviceConnectedIcon(1, entry.nDeviceID, -1);
        RemoveConnection(key);
    }
    // The list goes oldest first, so that its newest node is the last found.
    SendMonitorCommandList(WM_CLOSEMONITORS, closeList);
    OnConnectionsChanged();
    return !closeList.empty();
}

// Entries with a tile outside the grid are passed over: the cameras before
// and after them are opened and the list is sent, so that no tile is left
// showing a connection that was never asked for.
void CMonitorWall::OpenCameraSet(int mode, int division, const tagSiteCameraInfo& site, int layoutID,
                                 const char* layoutName, const std::vector<WallLayoutEntry>& entries) {
    CloseAllConnections();
    if (division != 0) ApplyDivision(division);
    SetViewMode(mode);
    std::vector<tagMonitorCommandInfo> openList;
    CWallHost* host = GetWallHost();
    const int created = m_pGrid ? m_pGrid->m_nCreated : 0;
    for (const auto& en : entries) {
        if (en.nTile < 0 || en.nTile >= created) continue;
        CloseConnectionOnMonitor(en.nTile);
        tagMonitorConnectionInfo block;
        ClearMonitorConnectionInfo(block);
        block.nScreenLayoutID = mode == 2 ? layoutID : -1;
        if (mode == 2) zyv::Utf8CopyToField(block.szScreenLayoutName, sizeof block.szScreenLayoutName, layoutName);
        block.nDivision = division;
        block.nUserID = site.nUserID;
        block.nSiteID = site.nSiteID;
        zyv::Utf8CopyToField(block.szSiteName, sizeof block.szSiteName, site.szSiteName);
        block.nDeviceID = en.nDeviceID;
        std::memset(&block.DeviceInfo, 0, sizeof block.DeviceInfo);
        if (host) host->LoadDeviceInfoById(en.nDeviceID, &block.DeviceInfo);
        block.nCameraID = en.nCameraID;
        block.nCameraNumber = en.nCameraNumber;
        zyv::Utf8CopyToField(block.szCameraName, sizeof block.szCameraName, en.szCameraName);
        // The tile remembers the tree its camera came from, so that closing
        // the device in that tree finds it again.
        if (CWndMonitor* m = Tile(en.nTile)) {
            m->m_nTreeKind = mode == 3 ? m_nDeviceRequestTree : 0;
            m->m_bMouseDown = m->m_bPressed = 0;
        }
        OpenConnection(en.nTile, block, false, &openList);
        if (m_pGrid) m_pGrid->RedrawSelectionFrame();
    }
    SendMonitorCommandList(WM_OPENMONITORS, openList);
}

void CMonitorWall::OnMonitorDisconnect(int tile) {
    CWndMonitor* m = Tile(tile);
    if (!m || m->m_info.lMonitorKey < 0) return;
    tagMonitorConnectionInfo* e = Entry(m->m_info.lMonitorKey);
    if (!e) return;
    if (CWallHost* host = GetWallHost()) host->SetTreeCameraImage(m->m_nTreeKind, *e, 1);
    CloseEntry(*e, true);
}

void CMonitorWall::OnMonitorsSwapped(int a, int b) {
    tagMonitorConnectionInfo* ea = EntryOfTile(a);
    tagMonitorConnectionInfo* eb = EntryOfTile(b);
    CWallHost* host = GetWallHost();
    auto move = [&](tagMonitorConnectionInfo* e, int to) {
        if (!e) return;
        e->nMonitorNumber = to;
        if (e->lMonitorKey >= 0 && host) {
            tagMonitorCommandInfo cmd{};
            cmd.nType = 0;
            cmd.nSelector = m_nSelector;
            cmd.SetBlock(*e);
            host->UpdateQueuedRequest(&cmd, to);
        }
    };
    move(ea, b);
    move(eb, a);
}

void CMonitorWall::ResetMonitorsForSetup() {
    // What the wall shows now is what comes back after the setup; a wall
    // left empty keeps what an earlier setup took off (a setup that ended
    // before its reload, as a refused alarm manager does).
    if (CountConnectedTiles() > 0) m_setupKept.clear();
    for (int i = 0; i < 64; ++i) {
        CWndMonitor* m = Tile(i);
        if (!m || m->m_info.lMonitorKey < 0) continue;
        m_setupKept.push_back({i, m->m_nTreeKind, m->m_info});
        if (m_nViewMode == 1 && m_pGrid && i < m_pGrid->m_nDivision)
            if (CWallHost* host = GetWallHost()) host->SetTreeCameraImage(m->m_nTreeKind, m->m_info, 1);
        CloseMonitor(i);
    }
    if (m_nViewMode != 1 && m_nSelector != 14) SetViewMode(1);
    for (const auto& e : m_connections) ReleaseConnectionKey(e.lMonitorKey);
    m_connections.clear();
    OnConnectionsChanged();
}

void CMonitorWall::RefreshMonitorsAfterSetup() {
    CWallHost* host = GetWallHost();
    if (!host) return;
    for (int i = 0; i < 64; ++i) {
        CWndMonitor* m = Tile(i);
        if (!m || m->m_info.lMonitorKey < 0) continue;
        tagSiteCameraInfo resolved{};
        if (!host->ResolveTreeCamera(m->m_nTreeKind, m->m_info, &resolved) || resolved.nDeviceID <= 0) {
            const int key = m->m_info.lMonitorKey;
            CloseMonitor(i);
            RemoveConnection(key);
            continue;
        }
        std::memcpy(reinterpret_cast<BYTE*>(&m->m_info) + 272, &resolved, 6212);
        if (tagMonitorConnectionInfo* e = Entry(m->m_info.lMonitorKey))
            std::memcpy(reinterpret_cast<BYTE*>(e) + 272, &resolved, 6212);
        m->DrawTitle();
    }
    // The cameras the setup took off go back on their tiles, each as a
    // single camera of its tree (the wall is in view mode 1 since the
    // reset), with one open list; a tile filled meanwhile keeps what it has.
    std::vector<SetupKeptCamera> kept;
    kept.swap(m_setupKept);
    std::vector<tagMonitorCommandInfo> openList;
    const int created = m_pGrid ? m_pGrid->m_nCreated : 0;
    for (SetupKeptCamera& k : kept) {
        CWndMonitor* m = k.nTile < created ? Tile(k.nTile) : nullptr;
        if (!m || m->m_info.lMonitorKey >= 0) continue;
        tagSiteCameraInfo resolved{};
        if (!host->ResolveTreeCamera(k.nTree, k.block, &resolved) || resolved.nDeviceID <= 0) continue;
        tagMonitorConnectionInfo block;
        ClearMonitorConnectionInfo(block);
        block.nScreenLayoutID = -1;
        block.nDivision = 0;
        std::memcpy(reinterpret_cast<BYTE*>(&block) + 272, &resolved, 6212);
        m->m_nTreeKind = k.nTree;
        m->m_bMouseDown = m->m_bPressed = 0;
        OpenConnection(k.nTile, block, false, &openList);
    }
    if (openList.empty()) {
        OnConnectionsChanged();
        return;
    }
    if (m_pGrid) m_pGrid->RedrawSelectionFrame();
    SendMonitorCommandList(WM_OPENMONITORS, openList);
    UpdateTreeMarks(m_pGrid ? m_pGrid->m_nDivision : 0);
    if (m_pGrid && m_pGrid->m_nSelected >= 0) UpdateControlsForSelectedMonitor();
}

BOOL CMonitorWall::HandleWallMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    CWallHost* host = GetWallHost();
    const int tile = int(wParam);
    *result = 0;
    switch (message) {
    case WM_CAMERACLICK: OnCameraClick(wParam, lParam); return TRUE;
    case WM_SCREENLAYOUTCLICK: OnScreenLayoutClick(wParam); return TRUE;
    case WM_DVRCLICK: OnDvrClick(wParam, lParam); return TRUE;
    case WM_MONITORDROP: OnMonitorSelected(tile); return TRUE;
    case WM_MONITORDISCONNECT: OnMonitorDisconnect(tile); return TRUE;
    case WM_MONITORSSWAPPED: OnMonitorsSwapped(int(wParam), int(lParam)); return TRUE;
    case WM_MONITORSELCHANGED: UpdateControlsForSelectedMonitor(); return TRUE;
    case WM_MONITORCHANGED:
        if (m_pGrid && tile == m_pGrid->m_nSelected) UpdateControlsForSelectedMonitor();
        return TRUE;
    case WM_DROPPOINT:
        if (host) *result = host->SendFrameMessage(message, wParam, lParam);
        return TRUE;
    case WM_MONITORAUDIO:
    case WM_MONITORMIC:
        if (CWndMonitor* m = Tile(tile)) {
            const bool on = lParam != 0;
            if (message == WM_MONITORAUDIO) SendCommand(on ? WM_AUDIOON : WM_AUDIOOFF, on ? 7 : 24, m->m_info);
            else SendCommand(on ? WM_MICON : WM_MICOFF, on ? 65 : 66, m->m_info);
        }
        return TRUE;
    case WM_MONITORZOOM:
        // The still the window opens on is the tile's picture of now.
        if (CWndMonitor* m = Tile(tile)) {
            m->CaptureFrame();
            if (host) host->ShowDigitalZoom(m_nSelector, tile);
        }
        return TRUE;
    case WM_MONITORPROPERTIES:
        if (CWndMonitor* m = Tile(tile))
            if (host) host->ShowDeviceProperties(m->m_info.DeviceInfo);
        return TRUE;
    case WM_MONITORRELAY: SendPanelCommand(1208); return TRUE;
    case WM_MONITORINSTANTPLAY: SendPanelCommand(1204); return TRUE;
    case WM_MONITORALARMCONTROL: SendPanelCommand(2000); return TRUE;
    case WM_MONITORINVERTED:
    case WM_MONITORRECORDING:
    case WM_MONITOROSD:
    case WM_MONITORCAMERASETUP:
        if (host && m_pGrid && tile == m_pGrid->m_nSelected) host->ShowPanelLook(m_pControlPanel, message, int(lParam));
        return TRUE;
    case WM_MONITORORIGINALVIEW:
        if (host) host->ShowPanelLook(m_pControlPanel, message, int(lParam));
        return TRUE;
    case WM_MONITORPTZCONTROL:
        if (CWndMonitor* m = Tile(tile)) {
            if (!host) return TRUE;
            tagMonitorCommandInfo cmd{};
            cmd.nSelector = m_nSelector;
            cmd.SetBlock(m->m_info);
            host->OpenPtzControl(cmd, tile);
        }
        return TRUE;
    case WM_MONITORVIDEOOPTIONS:
        if (CWndMonitor* m = Tile(tile))
            if (host)
                host->OpenVideoOptions(m_nSelector, m->m_info.nDeviceID, m->m_info.DeviceInfo.ModelID,
                                       m->m_info.nCameraNumber, tile, int(lParam));
        return TRUE;
    case WM_MONITORSTATUSERROR:
        if (CWndMonitor* m = Tile(tile))
            if (host) host->UpdateTreeCameraMarks(0, m_nSelector, m->m_info.nDeviceID, m->m_info.nCameraNumber);
        return TRUE;
    case 0x50A: return TRUE;
    default: return FALSE;
    }
}

void CMonitorWall::CloseConnectionsForDestroy(bool emptyTiles) {
    std::vector<tagMonitorCommandInfo> closeList;
    for (const auto& e : m_connections) {
        if (e.lMonitorKey < 0) continue;
        CWndMonitor* m = Tile(e.nMonitorNumber);
        if (m && m_pGrid && e.nMonitorNumber < m_pGrid->m_nDivision) {
            m->m_bRenderShown = 0;
            if (m->m_bSpeakerOn) SendCommand(WM_AUDIOOFF, 24, e);
            if (m->m_bMicOn) SendCommand(WM_MICOFF, 66, e);
        }
        ShowConnectionStatus(e.lMonitorKey, 32);
        tagMonitorCommandInfo cmd{};
        cmd.nType = 32;
        cmd.nSelector = m_nSelector;
        cmd.SetBlock(e);
        closeList.push_back(cmd);
    }
    SendMonitorCommandList(WM_CLOSEMONITORS, std::vector<tagMonitorCommandInfo>(closeList.rbegin(), closeList.rend()));
    if (emptyTiles)
        for (const auto& cmd : closeList)
            if (CWndMonitor* m = Tile(cmd.Block().nMonitorNumber)) m->CloseMonitor();
    ForgetConnections();
}

void CMonitorWall::ForgetConnections() {
    for (const auto& e : m_connections) ReleaseConnectionKey(e.lMonitorKey);
    m_connections.clear();
}
