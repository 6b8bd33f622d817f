// The main view and its live-view routing.
#include <videowall/TalvoraView.h>
#include <zyvcommon/ModelId.h>

#include <videowall/WallHost.h>
#include <videowall/WndMonitor.h>
#include <videowall/WndMonitorManager.h>

#include <clientdb/printpage.h>
#include <mfc/printdlg.h>

#include <cstring>

IMPLEMENT_DYNCREATE(CTalvoraView, CView)

namespace {

// Whether a division value is one the grid lays out.
bool IsDivision(int n) {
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

CTalvoraView::CTalvoraView() = default;

CTalvoraView::~CTalvoraView() {
    delete m_pOwnPanel;
    delete m_pGrid;
    for (const auto& e : m_connections) ReleaseConnectionKey(e.lMonitorKey);
}

void CTalvoraView::OnInitialUpdate() {
    CView::OnInitialUpdate();
    if (!m_pGrid) {
        m_pGrid = new CWndMonitorManager();
        m_pGrid->Create(nullptr, "Monitors", WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), this, 1);
    }
    if (!m_pOwnPanel)
        if (CWallHost* host = GetWallHost()) m_pOwnPanel = host->CreateControlPanel(this);
    if (m_pOwnPanel && !m_pControlPanel) m_pControlPanel = m_pOwnPanel;
    if (m_pControlPanel && m_pControlPanel->GetSafeHwnd()) m_pControlPanel->ShowWindow(SW_SHOW);
    LayoutView();
    m_pGrid->m_nDivision = 4;
    m_pGrid->CreateMonitors(64);
    ApplyDivision(4);
}

void CTalvoraView::SendPanelCommand(UINT nID) {
    if (m_pControlPanel && m_pControlPanel->GetSafeHwnd()) m_pControlPanel->SendMessage(WM_COMMAND, nID, 0);
}

void CTalvoraView::LayoutView() {
    if (!m_pGrid || !m_pGrid->GetSafeHwnd()) return;
    CRect client;
    GetClientRect(&client);
    if (m_bFullScreen) {
        m_pGrid->MoveWindow(0, 0, client.Width(), client.Height());
        if (m_pControlPanel) m_pControlPanel->MoveWindow(0, 0, 0, 0);
    } else {
        m_pGrid->MoveWindow(0, 0, client.Width(), std::max(0, client.Height() - 40));
        if (m_pControlPanel) m_pControlPanel->MoveWindow(0, client.Height() - 39, client.Width(), 39);
    }
}

CWndMonitor* CTalvoraView::Tile(int t) const {
    if (!m_pGrid || t < 0 || t >= 64) return nullptr;
    return m_pGrid->m_pMonitors[t];
}

tagMonitorConnectionInfo* CTalvoraView::Entry(int key) {
    for (auto& e : m_connections)
        if (e.lMonitorKey == key) return &e;
    return nullptr;
}

tagMonitorConnectionInfo* CTalvoraView::EntryOfTile(int tile) {
    for (auto& e : m_connections)
        if (e.nMonitorNumber == tile) return &e;
    return nullptr;
}

const tagMonitorConnectionInfo* CTalvoraView::FindConnection(int key) const {
    CWallHost* host = GetWallHost();
    if (host && host->IsRoutingBlocked()) return nullptr;
    for (const auto& e : m_connections)
        if (e.lMonitorKey == key) return &e;
    return nullptr;
}

int CTalvoraView::FindSiteConnection(int site, int device, int camera) const {
    for (const auto& e : m_connections) {
        CWndMonitor* m = Tile(e.nMonitorNumber);
        if (e.nSiteID == site && e.nDeviceID == device && e.nCameraNumber == camera && m && m->m_nTreeKind == 0)
            return e.lMonitorKey;
    }
    return -1;
}

int CTalvoraView::FindFavouriteConnection(int device, int camera) const {
    for (const auto& e : m_connections) {
        CWndMonitor* m = Tile(e.nMonitorNumber);
        if (e.nDeviceID == device && e.nCameraNumber == camera && m && m->m_nTreeKind == 1) return e.lMonitorKey;
    }
    return -1;
}

int CTalvoraView::FindLayoutConnection(int site, int layout, int device, int camera) const {
    for (const auto& e : m_connections)
        if (e.nSiteID == site && e.nScreenLayoutID == layout && e.nDeviceID == device && e.nCameraNumber == camera)
            return e.lMonitorKey;
    return -1;
}

void CTalvoraView::SendCommand(UINT message, int type, const tagMonitorConnectionInfo& block) {
    CWallHost* host = GetWallHost();
    if (!host) return;
    auto* cmd = new tagMonitorCommandInfo();
    cmd->nType = type;
    cmd->nSelector = 1;
    cmd->SetBlock(block);
    host->SendFrameMessage(message, WPARAM(cmd), 0);
    delete cmd;
}

void CTalvoraView::SendList(UINT message, const std::vector<tagMonitorCommandInfo>& list) {
    SendMonitorCommandList(message, list);
}

void CTalvoraView::RemoveConnection(int key) {
    for (auto it = m_connections.begin(); it != m_connections.end(); ++it)
        if (it->lMonitorKey == key) {
            m_connections.erase(it);
            ReleaseConnectionKey(key);
            return;
        }
}

void CTalvoraView::ShowConnectionStatus(int key, int code) {
    CWallHost* host = GetWallHost();
    if (host && host->IsRoutingBlocked()) return;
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

void CTalvoraView::ApplyEventToMonitor(int key, const tagDeviceEventInfo* record) {
    CWallHost* host = GetWallHost();
    if (host && host->IsRoutingBlocked()) return;
    const tagMonitorConnectionInfo* e = FindConnection(key);
    if (e && m_pGrid && e->nMonitorNumber < m_pGrid->m_nDivision)
        if (CWndMonitor* m = Tile(e->nMonitorNumber)) m->ApplyEventRecord(record);
}

void CTalvoraView::CloseMonitor(int tile) {
    CWndMonitor* m = Tile(tile);
    if (!m) return;
    m->CloseMonitor();
    if (m_pGrid && tile == m_pGrid->m_nSelected) UpdateControlsForSelectedMonitor();
}

void CTalvoraView::UnregisterAllMonitors() {
    if (m_pGrid) m_pGrid->UnregisterAllMonitors();
}

BOOL CTalvoraView::HasConnectedMonitor() const {
    for (int i = 0; i < 64; ++i)
        if (CWndMonitor* m = Tile(i))
            if (m->m_info.lMonitorKey >= 0) return TRUE;
    return FALSE;
}

void CTalvoraView::SetViewMode(int mode) {
    if (mode < 0 || mode > 3) return;
    m_nViewMode = mode;
    if (m_pGrid) m_pGrid->SetMonitorsEditable(mode == 0 || mode == 1);
}

void CTalvoraView::ApplyDivision(int count) {
    if (!IsDivision(count) || !m_pGrid) return;
    // The panel's Screen Patterns command, which keeps its division.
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

void CTalvoraView::UpdateTreeMarks(int division) {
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

int CTalvoraView::SelectNextMonitor() {
    if (!m_pGrid) return -1;
    if (m_pGrid->m_nSelected < 0) {
        m_pGrid->m_nSelected = 0;
        UpdateControlsForSelectedMonitor();
        return 0;
    }
    const int result = m_pGrid->m_nSelected;
    if (m_pGrid->m_bSingleMode) return result;
    int next = result + 1;
    CWallHost* host = GetWallHost();
    if (next >= m_pGrid->m_nDivision) {
        if (host && host->IsDualScreenVisible()) {
            host->SendFrameMessage(WM_SELECTSECONDMONITOR, 0, 0);
            return result;
        }
        next = 0;
    }
    m_pGrid->m_nSelected = next;
    UpdateControlsForSelectedMonitor();
    return result;
}

// The panel's buttons follow the selected camera's capabilities and the
// logged-in user's rights: a right the user lacks keeps its button disabled.
void CTalvoraView::UpdateControlsForSelectedMonitor() {
    m_panel = MonitorPanelState{};
    m_bPermPtz = m_bPermAudioIn = m_bPermAudioOut = m_bPermRelay = m_bPermInstant = 0;
    m_strTitle.Empty();
    const int sel = m_pGrid ? m_pGrid->m_nSelected : -1;
    CWallHost* frame = GetWallHost();
    if (frame) {
        // A zoom made for another tile is undone there; the windows that
        // served the old selection close.
        frame->ResetDigitalZoomTarget(1, sel);
        if (CWndMonitor* old = Tile(m_nLastSelected); old && m_nLastSelected != sel)
            frame->HideRelayControl(1, old->m_info.nDeviceID, -1);
        frame->HideLiveControlWindows();
        frame->ApplyPanelState(m_pControlPanel, nullptr);
        if (sel >= 0 && sel < 64) frame->SetCurrentSelection(1, sel);
    }
    m_nLastSelected = sel;
    CWndMonitor* m = Tile(sel);
    if (!m) return;
    if (frame) frame->UpdatePtzPane(nullptr, FALSE);
    if (frame) {
        frame->ShowPanelLook(m_pControlPanel, WM_MONITORINVERTED, m->m_bFlipRequested);
        frame->ShowPanelLook(m_pControlPanel, WM_MONITORRECORDING, m->m_bRecording);
    }
    if (m->m_info.DeviceInfo.Name[0] || m->m_info.szCameraName[0])
        m_strTitle.Format("%s.%s", m->m_info.DeviceInfo.Name, m->m_info.szCameraName);
    if (m->m_nStatus != TILE_STATUS_LIVE || !m->m_bLive) return;
    CWallHost* host = GetWallHost();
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
    CZyvDP* dp = m->IsNVR() && m->IsZyvVendor() ? m->NVRAssignDP() : m->GetDP();
    const int model = m->IsNVR() && m->IsZyvVendor() ? m->NVRAssignModelID() : m->GetModelID();
    const int channel = m->IsNVR() && m->IsZyvVendor() ? m->NVRAssignChannel() : m->GetChannel();
    if (!dp || model == 0xFFFBFF || channel == 0) return;
    CZyvModelSpec* spec = dp->GetDPModelSpec().Get(model);
    if (!spec) return;
    // The manager's model description tells the channels, the audio codecs
    // each way and the relay outputs of the model.
    if (host) host->UpdatePtzPane(m, m_bPermPtz);
    CZyvModelChannelSpec& ch = spec->GetChannelSpec();
    const bool video = channel >= 1 && channel <= ch.GetCountChannel();
    const int blockModel = m->m_info.DeviceInfo.ModelID;
    if (video) {
        m_panel.video = true;
        m_panel.record = !(ZyvModelVendorCode(blockModel) == 21 && ZyvModelKind(blockModel) == 1);
    }
    m_panel.audioIn = video && spec->GetAudioInSpec().GetCountCodecID() > 0 && m_bPermAudioIn;
    const bool noMic = ZyvModelVendorCode(blockModel) == 0 && (blockModel & 0x400) && !(blockModel & 0x380);
    m_panel.audioOut = video && spec->GetAudioOutSpec().GetCountCodecID() > 0 && m_bPermAudioOut && !noMic;
    const int kind = ZyvModelKind(model);
    m_panel.instantPlay = (kind == 1 || kind == 2) && ZyvModelVendorCode(model) != 21 && m_bPermInstant;
    m_panel.ptz = m_bPermPtz != 0;
    m_panel.relay = ch.GetMaxRelay() > 0 && m_bPermRelay;
    m_panel.zoom = true;
    if (host) host->ApplyPanelState(m_pControlPanel, &m_panel);
}

// ---- opening and closing ----

void CTalvoraView::OpenConnection(int tile, tagMonitorConnectionInfo& block, bool single,
                                  std::vector<tagMonitorCommandInfo>* openList) {
    block.lMonitorKey = TakeConnectionKey();
    block.nMonitorNumber = tile;
    block.pNext = block.pPrev = 0;
    m_connections.push_front(block);
    if (CWndMonitor* m = Tile(tile)) {
        m->m_info = block;
        m->m_nOwnerKind = 1;
        m->m_nRequestOrigin = 0;
        m->DrawTitle();
    }
    if (openList) {
        tagMonitorCommandInfo cmd{};
        cmd.nType = 5;
        cmd.nSelector = 1;
        cmd.SetBlock(block);
        openList->push_back(cmd);
    }
    ShowConnectionStatus(block.lMonitorKey, 2);
    if (single) SendCommand(WM_CONNECTMONITOR, 5, block);
}

void CTalvoraView::CloseEntry(const tagMonitorConnectionInfo& entryIn, bool releaseDevice) {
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
}

void CTalvoraView::CloseConnectionOnMonitor(int tile) {
    tagMonitorConnectionInfo* e = EntryOfTile(tile);
    if (!e) return;
    CWndMonitor* m = Tile(tile);
    if (CWallHost* host = GetWallHost()) host->SetTreeCameraImage(m ? m->m_nTreeKind : 0, *e, 1);
    CloseEntry(*e, true);
}

void CTalvoraView::CloseAllConnections() {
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
        if (host) host->HideLiveControlWindows();
        ShowConnectionStatus(e.lMonitorKey, 32);
        tagMonitorCommandInfo cmd{};
        cmd.nType = 32;
        cmd.nSelector = 1;
        cmd.SetBlock(e);
        closeList.push_back(cmd);
    }
    // The list goes oldest first, so that its newest node is the newest entry.
    std::vector<tagMonitorCommandInfo> ordered(closeList.rbegin(), closeList.rend());
    SendList(WM_CLOSEMONITORS, ordered);
    // An empty wall in layout mode: the tree's current layout comes off.
    if (wasEmpty && m_nViewMode == 2 && host) {
        WallCameraSet current;
        if (host->GetTreeScreenLayout(0, &current)) host->SetTreeLayoutImage(current, 1);
    }
    for (const auto& e : m_connections) ReleaseConnectionKey(e.lMonitorKey);
    m_connections.clear();
}

void CTalvoraView::OnCameraClick(WPARAM open, LPARAM tree) {
    CWallHost* host = GetWallHost();
    if (!host || (tree != 0 && tree != 1)) return;
    tagSiteCameraInfo cam{};
    if (!host->GetTreeCamera(int(tree), 0, &cam)) return;
    const int key = tree == 0 ? FindSiteConnection(cam.nSiteID, cam.nDeviceID, cam.nCameraNumber)
                              : FindFavouriteConnection(cam.nDeviceID, cam.nCameraNumber);
    if (!open) {
        if (m_nViewMode != 1 || key < 0) return;
        if (tagMonitorConnectionInfo* e = Entry(key)) CloseEntry(*e, true);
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

void CTalvoraView::OnMonitorSelected(int t) {
    CWallHost* host = GetWallHost();
    CWndMonitor* tile = Tile(t);
    if (!host || !tile) return;
    const int tree = tile->m_nTreeKind;
    const int kind = host->GetTreeDragKind(tree);
    if (kind == 0) {
        host->SendFrameMessage(WM_CANCELSECONDDRAG, WPARAM(t), 0);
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
        host->SendFrameMessage(WM_SELECTMAINMONITOR, 0, 0);
        return;
    }
    tagSiteCameraInfo cam{};
    if (!host->GetTreeCamera(tree, 1, &cam)) {
        host->SendFrameMessage(WM_CANCELSECONDDRAG, WPARAM(t), 0);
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
    host->SendFrameMessage(WM_SELECTMAINMONITOR, WPARAM(t), 0);
}

void CTalvoraView::OnScreenLayoutClick(WPARAM open) {
    CWallHost* host = GetWallHost();
    if (!host) return;
    WallCameraSet layout;
    if (open) {
        if (!host->GetTreeScreenLayout(0, &layout)) return;
        OpenCameraSet(2, layout.nDivision, layout.site, layout.nLayoutID, layout.strLayoutName, layout.entries);
        return;
    }
    if (m_nViewMode != 2 || !host->GetTreeScreenLayout(0, &layout)) return;
    host->ClosePanoramaOfMainView();
    std::vector<int> keys;
    for (auto it = layout.entries.rbegin(); it != layout.entries.rend(); ++it) {
        const int key = FindLayoutConnection(layout.site.nSiteID, layout.nLayoutID, it->nDeviceID, it->nCameraNumber);
        if (key >= 0) keys.push_back(key);
    }
    if (CloseFoundConnections(keys, false)) SetViewMode(1);
}

void CTalvoraView::OnDvrClick(WPARAM open, LPARAM tree) {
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
    std::vector<int> keys;
    for (auto it = device.entries.rbegin(); it != device.entries.rend(); ++it) {
        const int key = m_nDeviceRequestTree == 0
                            ? FindSiteConnection(device.site.nSiteID, it->nDeviceID, it->nCameraNumber)
                            : FindFavouriteConnection(it->nDeviceID, it->nCameraNumber);
        if (key >= 0) keys.push_back(key);
    }
    if (CloseFoundConnections(keys, true)) SetViewMode(1);
    m_nDeviceRequestTree = 0;
}

bool CTalvoraView::CloseFoundConnections(const std::vector<int>& keys, bool releaseDevices) {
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
        if (host) host->HideRelayControl(1, entry.nDeviceID, -1);
        ShowConnectionStatus(key, 32);
        tagMonitorCommandInfo cmd{};
        cmd.nType = 32;
        cmd.nSelector = 1;
        cmd.SetBlock(entry);
        closeList.push_back(cmd);
        if (releaseDevices && host && ZyvModelVendorCode(entry.DeviceInfo.ModelID) == 0)
            host->SetDeviceConnectedIcon(1, entry.nDeviceID, -1);
        RemoveConnection(key);
    }
    // The list goes oldest first, so that its newest node is the last found.
    SendList(WM_CLOSEMONITORS, closeList);
    return !closeList.empty();
}

// The event list prints itself, one page per message, 31 rows a page.
void CTalvoraView::OnFilePrint(bool direct) {
    CWallHost* host = GetWallHost();
    CWnd* list = host ? host->GetEventPrintList() : nullptr;
    const int pages = host ? host->GetEventPrintPageCount() : 0;
    if (!list || pages <= 0) return;
    CPrintDialog dlg(FALSE, PD_ALLPAGES | PD_USEDEVMODECOPIES | PD_NOPAGENUMS | PD_HIDEPRINTTOFILE | PD_NOSELECTION,
                     this);
    CDC own;
    CDC dc;
    if (direct) {
        if (!own.CreateDefaultPrinterDC() || !dc.Attach(own.GetSafeHdc())) return;
    } else if (dlg.DoModal() != IDOK || !dc.Attach(dlg.GetPrinterDC())) {
        return;
    }
    if (dc.StartDoc("Talvora") > 0) {
        m_nPrintRow = 0;
        const RECT area{0, 0, dc.GetDeviceCaps(HORZRES), dc.GetDeviceCaps(VERTRES)};
        for (int page = 0; page < pages; ++page) {
            if (dc.StartPage() <= 0) break;
            auto* printPage = new CPrintPage(area, &dc, 1);
            list->SendMessage(WM_PRINTEVENTPAGE, WPARAM(printPage), LPARAM(m_nPrintRow));
            delete printPage;
            dc.EndPage();
            m_nPrintRow += 31;
        }
        dc.EndDoc();
    }
    m_nPrintRow = -1;
    dc.Detach();  // the context stays its maker's
}

// Entries with a tile outside the grid are passed over: the cameras before
// and after them are opened and the list is sent, so that no tile is left
// showing a connection that was never asked for.
void CTalvoraView::OpenCameraSet(int mode, int division, const tagSiteCameraInfo& site, int layoutID,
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
        if (CWndMonitor* m = Tile(en.nTile)) m->m_nTreeKind = mode == 3 ? m_nDeviceRequestTree : 0;
        OpenConnection(en.nTile, block, false, &openList);
        if (m_pGrid) m_pGrid->RedrawSelectionFrame();
    }
    SendList(WM_OPENMONITORS, openList);
}

void CTalvoraView::OnMonitorDisconnect(int tile) {
    CWndMonitor* m = Tile(tile);
    if (!m || m->m_info.lMonitorKey < 0) return;
    tagMonitorConnectionInfo* e = Entry(m->m_info.lMonitorKey);
    if (!e) return;
    if (CWallHost* host = GetWallHost()) host->SetTreeCameraImage(m->m_nTreeKind, *e, 1);
    CloseEntry(*e, true);
}

void CTalvoraView::OnMonitorsSwapped(int a, int b) {
    tagMonitorConnectionInfo* ea = EntryOfTile(a);
    tagMonitorConnectionInfo* eb = EntryOfTile(b);
    CWallHost* host = GetWallHost();
    auto move = [&](tagMonitorConnectionInfo* e, int to) {
        if (!e) return;
        e->nMonitorNumber = to;
        if (e->lMonitorKey >= 0 && host) {
            tagMonitorCommandInfo cmd{};
            cmd.nType = 0;
            cmd.nSelector = 1;
            cmd.SetBlock(*e);
            host->UpdateQueuedRequest(&cmd, to);
        }
    };
    move(ea, b);
    move(eb, a);
}

void CTalvoraView::ResetMonitorsForSetup() {
    for (int i = 0; i < 64; ++i) {
        CWndMonitor* m = Tile(i);
        if (!m || m->m_info.lMonitorKey < 0) continue;
        if (m_nViewMode == 1 && m_pGrid && i < m_pGrid->m_nDivision)
            if (CWallHost* host = GetWallHost()) host->SetTreeCameraImage(m->m_nTreeKind, m->m_info, 1);
        CloseMonitor(i);
    }
    if (m_nViewMode != 1) SetViewMode(1);
    for (const auto& e : m_connections) ReleaseConnectionKey(e.lMonitorKey);
    m_connections.clear();
}

BOOL CTalvoraView::PreTranslateMessage(MSG* pMsg) {
    if (pMsg) {
        // The key may have come to a tile or another child: the view is the
        // window the handling works out the target tile for.
        MSG copy = *pMsg;
        copy.hwnd = m_hWnd;
        CWallHost* host = GetWallHost();
        if (host && host->HandlePtzKeyMessage(&copy)) return TRUE;
    }
    return CView::PreTranslateMessage(pMsg);
}

BOOL CTalvoraView::DestroyWindow() {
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
        cmd.nSelector = 1;
        cmd.SetBlock(e);
        closeList.push_back(cmd);
    }
    SendList(WM_CLOSEMONITORS, std::vector<tagMonitorCommandInfo>(closeList.rbegin(), closeList.rend()));
    return CView::DestroyWindow();
}

LRESULT CTalvoraView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    CWallHost* host = GetWallHost();
    const int tile = int(wParam);
    switch (message) {
    case WM_SIZE: {
        LRESULT r = CView::WindowProc(message, wParam, lParam);
        LayoutView();
        return r;
    }
    case WM_DESTROY: {
        LRESULT r = CView::WindowProc(message, wParam, lParam);
        for (const auto& e : m_connections) ReleaseConnectionKey(e.lMonitorKey);
        m_connections.clear();
        return r;
    }
    case WM_CAMERACLICK: OnCameraClick(wParam, lParam); return 0;
    case WM_MONITORDROP: OnMonitorSelected(tile); return 0;
    case WM_MONITORDISCONNECT: OnMonitorDisconnect(tile); return 0;
    case WM_MONITORSSWAPPED: OnMonitorsSwapped(int(wParam), int(lParam)); return 0;
    case WM_MONITORCLICKED:
        if (host) host->SendFrameMessage(WM_SELECTMAINMONITOR, wParam, lParam);
        return 0;
    case WM_MONITORSELCHANGED: UpdateControlsForSelectedMonitor(); return 0;
    case WM_MONITORCHANGED:
        if (m_pGrid && tile == m_pGrid->m_nSelected) UpdateControlsForSelectedMonitor();
        return 0;
    case WM_DROPPOINT:
        if (host) return host->SendFrameMessage(message, wParam, lParam);
        return 0;
    case WM_MONITORAUDIO:
    case WM_MONITORMIC:
        if (CWndMonitor* m = Tile(tile)) {
            const bool on = lParam != 0;
            if (message == WM_MONITORAUDIO) SendCommand(on ? WM_AUDIOON : WM_AUDIOOFF, on ? 7 : 24, m->m_info);
            else SendCommand(on ? WM_MICON : WM_MICOFF, on ? 65 : 66, m->m_info);
        }
        return 0;
    case WM_SCREENLAYOUTCLICK: OnScreenLayoutClick(wParam); return 0;
    case WM_DVRCLICK: OnDvrClick(wParam, lParam); return 0;
    case WM_COMMAND:
        if (LOWORD(wParam) == 57607 || LOWORD(wParam) == 57608) {  // print, print direct
            OnFilePrint(LOWORD(wParam) == 57608);
            return 0;
        }
        return CView::WindowProc(message, wParam, lParam);
    case WM_MONITORZOOM:
        // The still the window opens on is the tile's picture of now.
        if (CWndMonitor* m = Tile(tile)) {
            m->CaptureFrame();
            if (host) host->ShowDigitalZoom(1, tile);
        }
        return 0;
    case WM_MONITORPROPERTIES:
        if (CWndMonitor* m = Tile(tile))
            if (host) host->ShowDeviceProperties(m->m_info.DeviceInfo);
        return 0;
    case WM_MONITORFULLSCREEN:
        if (host) host->HideLiveControlWindows();
        SendPanelCommand(1122);
        return 0;
    case WM_MONITORRELAY: SendPanelCommand(1208); return 0;
    case WM_MONITORINSTANTPLAY: SendPanelCommand(1204); return 0;
    case WM_MONITORALARMCONTROL: SendPanelCommand(2000); return 0;
    case WM_MONITORINVERTED:
    case WM_MONITORRECORDING:
    case WM_MONITOROSD:
    case WM_MONITORCAMERASETUP:
        if (host && m_pGrid && tile == m_pGrid->m_nSelected) host->ShowPanelLook(m_pControlPanel, message, int(lParam));
        return 0;
    case WM_MONITORORIGINALVIEW:
        if (host) host->ShowPanelLook(m_pControlPanel, message, int(lParam));
        return 0;
    case WM_MONITORPTZCONTROL:
        if (CWndMonitor* m = Tile(tile)) {
            if (!host) return 0;
            tagMonitorCommandInfo cmd{};
            cmd.nSelector = 1;
            cmd.SetBlock(m->m_info);
            host->OpenPtzControl(cmd, tile);
        }
        return 0;
    case WM_MONITORVIDEOOPTIONS:
        if (CWndMonitor* m = Tile(tile))
            if (host)
                host->OpenVideoOptions(m->m_info.nDeviceID, m->m_info.DeviceInfo.ModelID, m->m_info.nCameraNumber, tile,
                                       int(lParam));
        return 0;
    case WM_MONITORSTATUSERROR:
        if (CWndMonitor* m = Tile(tile))
            if (host) host->UpdateTreeCameraMarks(0, 1, m->m_info.nDeviceID, m->m_info.nCameraNumber);
        return 0;
    case 0x50A: return 0;
    default: return CView::WindowProc(message, wParam, lParam);
    }
}
