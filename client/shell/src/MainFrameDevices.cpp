// The device table and the monitor commands: one entry per device whose
// events and video the logged-in user may receive, each with its queue of
// command records; connect, disconnect, audio, mic, PTZ and relay commands
// reach the right tiles through it.
#include <shell/Helpers.h>
#include <shell/MainFrame.h>
#include <shell/Talvora.h>
#include <shell/UserCache.h>

#include "DbUse.h"
#include "DeviceInfoTable.h"

#include <panes/DialogVideoOptions.h>
#include <videowall/WndMonitor.h>
#include <zyvcommon/Console.h>

#include <win/thread.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

// Keeps a table of devices, each with a linked list of command records, and routes frame messages
// to the video tiles those records name. Reloading fills the table from the device cache or the
// user's camera rights; each appended entry becomes ready, and closing marks it closed. Connecting
// queues a record first and then works from the list, while disconnecting finds the tile through
// the record before removing it. Two records are the same request when camera, monitor key, grid
// and origin agree; type and tile number may differ, which lets a queued record be updated in
// place. Entry indexes hold only until the table is rebuilt.
bool SameRequest(const tagMonitorCommandInfo& a, const tagMonitorCommandInfo& b) {
    tagMonitorConnectionInfo x = a.Block(), y = b.Block();
    return x.nCameraNumber == y.nCameraNumber && a.nSelector == b.nSelector && x.lMonitorKey == y.lMonitorKey &&
           a.nOrigin == b.nOrigin;
}

int BlockDeviceID(const tagMonitorCommandInfo& info) { return info.Block().nDeviceID; }

}  // namespace

int CMainFrame::FindDeviceEntry(int nDeviceID) const {
    // A linear search that gives the first entry of the device, or -1. The index must not be kept
    // across a reload, which clears and refills the vector.
    for (size_t i = 0; i < m_vDeviceEntries.size(); ++i)
        if (m_vDeviceEntries[i].nDeviceID == nDeviceID) return static_cast<int>(i);
    return -1;
}

BOOL CMainFrame::IsEntryReady(int e) const {
    // The range test accepts -1, so a result of FindDeviceEntry can be passed in unchecked, as
    // OnPtzCommand does.
    if (e < 0 || e >= static_cast<int>(m_vDeviceEntries.size())) return FALSE;
    const tagDeviceEntry& d = m_vDeviceEntries[static_cast<size_t>(e)];
    return d.nConnectionNumber >= 0 && d.nState == DEVICE_ENTRY_READY;
}

void CMainFrame::ReloadEventDevices() {
    m_bDevicesReloading = FALSE;
    // Only the event states and the name cache are emptied here. m_vDeviceEntries is appended to,
    // so CloseAllDeviceConnections has to clear it beforehand or devices appear twice.
    m_vDeviceEventState.clear();
    m_EventItemNameCache.clear();
    // Each loader adds at most one state per row of its source, so this capacity is enough and the
    // states do not move while they are added.
    m_vDeviceEventState.reserve(std::max(_DeviceCache.size(), _CameraAccess.size()));
    // Administrators get the whole device cache; other users only devices for which they hold at
    // least one camera flag.
    if (_UserInfo.UserGroupID == kAdministratorsGroupID) LoadAllEventDevices();
    else LoadUserEventDevices();
}

namespace {

void AddEntryFor(CMainFrame* frame, int& counter, const tagDeviceInfo& info) {
    auto entry = std::make_unique<tagDeviceEntry>();
    // Zeroing the bytes requires tagDeviceEntry to stay a plain structure; a member with a
    // constructor would be destroyed by it. It must also come before the fields are set.
    std::memset(entry.get(), 0, sizeof(tagDeviceEntry));
    entry->nEntryNumber = counter++;
    // The connection number and the state are provisional; AddDeviceEntry sets the final values in
    // the table's copy.
    entry->nConnectionNumber = -1;
    entry->nState = DEVICE_ENTRY_LOADED;
    entry->nDeviceID = info.DeviceID;
    entry->DeviceInfo = info;
    tagDeviceEventState& st = frame->m_vDeviceEventState.emplace_back();  // zeroed
    st.DeviceID = info.DeviceID;
    st.ModelID = info.ModelID;
    // SendMessage runs the handler on the window's own thread and waits for it, so the entry may
    // be freed when this function returns. Before the frame has a window the entry is added
    // directly.
    if (frame->m_hWnd) ::SendMessage(frame->m_hWnd, WM_ADDDEVICEENTRY, reinterpret_cast<WPARAM>(entry.get()), 0);
    else frame->AddDeviceEntry(entry.get());
}

}  // namespace

void CMainFrame::LoadAllEventDevices() {
    // Entry numbers start again at 0 with each load, so they are unique only within one filling of
    // the table.
    m_nEntryCounter = 0;
    // The device rows are read once for the whole table; when they cannot be
    // read, each device is looked up on its own.
    shell::CDeviceInfoTable table;
    const bool bulk = table.Load(shell::SetupDb());
    m_vDeviceEntries.reserve(m_vDeviceEntries.size() + _DeviceCache.size());
    // The cache is walked from its end, so the last cached device becomes the first new entry.
    for (auto it = _DeviceCache.rbegin(); it != _DeviceCache.rend(); ++it) {
        int id = it->DeviceID;
        if (bulk) {
            if (!table.Fill(id, m_ScratchDeviceInfo)) continue;
        } else if (!LoadDeviceInfoById(id) || m_ScratchDeviceInfo.DeviceID != id) {
            // The id is compared as well as the result, because the scratch record is reused and
            // could still hold the preceding device.
            continue;
        }
        AddEntryFor(this, m_nEntryCounter, m_ScratchDeviceInfo);
    }
    m_bDevicesReloading = FALSE;
}

void CMainFrame::LoadUserEventDevices() {
    m_nEntryCounter = 0;
    shell::CDeviceInfoTable table;
    const bool bulk = table.Load(shell::SetupDb());
    for (auto it = _CameraAccess.rbegin(); it != _CameraAccess.rend(); ++it) {
        bool any = false;
        // The flag count is capped at 64 to stay inside the array. One set flag is enough: flags
        // 0, 0, 1 admit the device, while all zeros or a count of 0 skip it.
        for (int i = 0; i < it->FlagCount && i < 64; ++i)
            if (it->Flags[i]) any = true;
        if (!any) continue;
        int id = it->DeviceID;
        if (bulk) {
            if (!table.Has(id) || !table.Fill(id, m_ScratchDeviceInfo)) continue;
        } else {
            // A device without a known model is dropped before its full row is read.
            if (GetDeviceModelId(id) < 0) continue;
            if (!LoadDeviceInfoById(id) || m_ScratchDeviceInfo.DeviceID != id) continue;
        }
        AddEntryFor(this, m_nEntryCounter, m_ScratchDeviceInfo);
    }
    m_bDevicesReloading = FALSE;
}

void CMainFrame::AddDeviceEntry(const tagDeviceEntry* p) {
    if (!p) return;
    tagDeviceEntry copy = *p;
    // The copy starts with an empty queue. Sharing the sender's list would let two entries delete
    // the same nodes.
    copy.nRequestCount = 0;
    copy.pRequests = nullptr;
    // The appended entry takes the next connection number. (Found by its
    // entry number, a table that was not emptied before a rebuild would give
    // it to an older entry of the same number and leave this one not ready.)
    tagDeviceEntry& e = m_vDeviceEntries.emplace_back(copy);
    // Connection numbers continue across reloads while entry numbers restart. If the key starts at
    // 0, three devices get 0 to 2, and after a reload 3 to 5, again with entry numbers 0 to 2.
    e.nConnectionNumber = _nEventDeviceKey++;
    e.nState = DEVICE_ENTRY_READY;
}

LRESULT CMainFrame::OnAddDeviceEntry(WPARAM wParam, LPARAM) {
    // The record is copied, so it stays the sender's property, unlike in OnCloseDeviceEntry, which
    // frees what it gets.
    AddDeviceEntry(reinterpret_cast<const tagDeviceEntry*>(wParam));
    return 0;
}

void CMainFrame::QueueDeviceRequest(int e, const tagMonitorCommandInfo* p) {
    if (!p || e < 0 || e >= static_cast<int>(m_vDeviceEntries.size())) return;
    tagDeviceEntry& d = m_vDeviceEntries[static_cast<size_t>(e)];
    auto* node = new tagMonitorRequestNode;
    // The record is copied and put at the head, so the list runs from newest to oldest and
    // FirstOfKind finds the latest record of a kind.
    node->info = *p;
    node->pPrev = nullptr;
    node->pNext = d.pRequests;
    if (d.pRequests) d.pRequests->pPrev = node;
    d.pRequests = node;
    ++d.nRequestCount;
}

void CMainFrame::ReplaceQueuedRequest(int e, const tagMonitorCommandInfo* p) {
    if (!p || e < 0 || e >= static_cast<int>(m_vDeviceEntries.size())) return;
    tagDeviceEntry& d = m_vDeviceEntries[static_cast<size_t>(e)];
    // Overwrites the first matching record in place and keeps its links. Without a match nothing
    // is added.
    for (tagMonitorRequestNode* node : RequestsOf(d))
        if (SameRequest(node->info, *p)) {
            node->info = *p;
            return;
        }
}

void CMainFrame::RemoveQueuedRequest(int e, tagMonitorRequestNode* node) {
    if (!node || e < 0 || e >= static_cast<int>(m_vDeviceEntries.size())) return;
    tagDeviceEntry& d = m_vDeviceEntries[static_cast<size_t>(e)];
    // The node must belong to entry e, because that entry's head and count are changed. It is
    // freed here, so a loop over the list has to stop after the call.
    if (node->pPrev) node->pPrev->pNext = node->pNext;
    else d.pRequests = node->pNext;
    if (node->pNext) node->pNext->pPrev = node->pPrev;
    delete node;
    --d.nRequestCount;
    CConsole::Trace("Remove = nIndex = %d, Count = %d\n", e, d.nRequestCount);
}

void CMainFrame::FreeQueuedRequests(int e) {
    if (e < 0 || e >= static_cast<int>(m_vDeviceEntries.size())) return;
    tagDeviceEntry& d = m_vDeviceEntries[static_cast<size_t>(e)];
    tagMonitorRequestNode* node = d.pRequests;
    while (node) {
        // The link is read before the node is freed.
        tagMonitorRequestNode* next = node->pNext;
        delete node;
        node = next;
    }
    // Head and count are reset together, so calling this again on the same entry does nothing;
    // CloseAllDeviceConnections relies on that.
    d.pRequests = nullptr;
    d.nRequestCount = 0;
}

void CMainFrame::UpdateQueuedRequest(tagMonitorCommandInfo* p, int nNewTile) {
    if (!p) return;
    int e = FindDeviceEntry(BlockDeviceID(*p));
    if (e < 0 || m_vDeviceEntries[static_cast<size_t>(e)].nConnectionNumber < 0) return;
    tagDeviceEntry& d = m_vDeviceEntries[static_cast<size_t>(e)];
    for (tagMonitorRequestNode* node : RequestsOf(d))
        if (SameRequest(node->info, *p)) {
            // Moves a request to another tile. The tile number is not part of the match, so the
            // old record is still found. Block() returns a copy that has to be written back with
            // SetBlock. The stored type is kept: a shown record moved from tile 2 to tile 5 stays
            // shown, whatever type the caller passed.
            tagMonitorConnectionInfo block = p->Block();
            block.nMonitorNumber = nNewTile;
            p->SetBlock(block);
            p->nType = node->info.nType;
            node->info = *p;
            return;
        }
}

LRESULT CMainFrame::OnConnectCommand(WPARAM wParam, LPARAM) {
    auto* p = reinterpret_cast<tagMonitorCommandInfo*>(wParam);
    if (!p) return 0;
    ProcessConnectRequest(p);
    // Vendor code 3 does not end the wait here: the flag stays set and the timer started by
    // ProcessConnectRequest keeps running.
    if (GetModelVendorCode(p->Block().DeviceInfo.ModelID) != 3 && m_bConnectWaiting) {
        KillTimer(FRAME_TIMER_CONNECT_WAIT);
        m_bConnectWaiting = FALSE;
        if (CTalvoraApp* app = TalvoraApp()) app->m_bWaitingDlgShow = 0;
        CConsole::Trace("CMainFrame::ConnectSuccess [theApp.m_bWaitingDlgShow]  FALSE !!!!!\n");
    }
    return 0;
}

void CMainFrame::ProcessConnectRequest(tagMonitorCommandInfo* p) {
    int e = FindDeviceEntry(BlockDeviceID(*p));
    if (e < 0) return;
    // The record is queued before the readiness test, so a request for an entry that is not ready
    // stays in the list. ConnectWaitingMonitors also finds its work only through this list.
    QueueDeviceRequest(e, p);
    if (!IsEntryReady(e)) return;
    KillTimer(FRAME_TIMER_CONNECT_WAIT);
    // Setting the timer anew counts the 4 seconds from the latest request, not from the first of a
    // series.
    SetTimer(FRAME_TIMER_CONNECT_WAIT, 4000, nullptr);
    ConnectWaitingMonitors(e, p->Block());
    RedrawMonitorTitle(p);
    ShowConnectionStatus(p, TILE_STATUS_LIVE);
    // The stored copy becomes shown only after the tile was told to connect. The relay and channel
    // option handlers look for records of this type.
    p->nType = MONITOR_CMD_SHOWN;
    ReplaceQueuedRequest(e, p);
    CopyDeviceStateToTile(p);
}

int CMainFrame::PanoramaSourceTile(const tagMonitorConnectionInfo& block) {
    // Only the main and second grids can lend a session. The result is the first registered tile
    // showing the same device and camera, or -1.
    if (m_nPanoramaSource != GRID_MAIN && m_nPanoramaSource != GRID_SECOND) return -1;
    for (int t = 0; t < 64; ++t) {
        CWndMonitor* tile = GridMonitor(m_nPanoramaSource, t);
        if (tile && tile->m_info.lMonitorKey >= 0 && tile->m_info.nDeviceID == block.nDeviceID &&
            tile->m_info.nCameraNumber == block.nCameraNumber && tile->m_bRegistered)
            return t;
    }
    return -1;
}

void CMainFrame::ConnectWaitingMonitors(int e, const tagMonitorConnectionInfo& block) {
    tagDeviceEntry& d = m_vDeviceEntries[static_cast<size_t>(e)];
    for (tagMonitorRequestNode* node : RequestsOf(d)) {
        tagMonitorConnectionInfo nb = node->info.Block();
        // The match is by monitor key alone, so several queued records with this key are each
        // connected. The index e must be valid; it is not tested here.
        if (nb.lMonitorKey != block.lMonitorKey) continue;
        int grid = node->info.nSelector;
        if (!IsRoutedGrid(grid)) continue;
        CWndMonitor* tile = GridMonitor(grid, nb.nMonitorNumber);
        if (!tile) continue;
        // A panorama tile joins the session of the opening wall's tile that
        // shows the same camera; without one it connects as any tile does.
        const int source = grid == GRID_PANORAMA ? PanoramaSourceTile(nb) : -1;
        // The source is set before the connect call. With a source tile 3 the tile gets 3 and
        // GRID_PANORAMA; without one it gets -1 and 0.
        tile->m_nPanoramaSource = source;
        tile->ConnectCamera(nb.lMonitorKey, &d.DeviceInfo, source >= 0 ? GRID_PANORAMA : 0);
    }
}

LRESULT CMainFrame::OnDisconnectCommand(WPARAM wParam, LPARAM) {
    auto* p = reinterpret_cast<tagMonitorCommandInfo*>(wParam);
    if (!p) return 0;
    // Recording is stopped while the tile is still connected and its record still queued, because
    // the tile is found through that record.
    StopRequestRecording(p);
    Sleep(1);
    DisconnectRequest(p);
    return 0;
}

void CMainFrame::StopRequestRecording(const tagMonitorCommandInfo* p) {
    int e = FindDeviceEntry(BlockDeviceID(*p));
    if (e < 0) return;
    tagDeviceEntry& d = m_vDeviceEntries[static_cast<size_t>(e)];
    int key = p->Key();
    for (tagMonitorRequestNode* node : RequestsOf(d)) {
        if (node->info.Key() != key) continue;
        int grid = node->info.nSelector;
        if (!IsRoutedGrid(grid)) continue;
        // The tile is looked up by key, not by the stored tile number. All records with the key
        // are visited, whereas DisconnectRequestTile ends at the first.
        if (CWndMonitor* tile = GridMonitor(grid, GridFindTile(grid, key))) tile->StopRecording();
    }
}

void CMainFrame::DisconnectRequestTile(int e, const tagMonitorCommandInfo* p) {
    tagDeviceEntry& d = m_vDeviceEntries[static_cast<size_t>(e)];
    int key = p->Key();
    for (tagMonitorRequestNode* node : RequestsOf(d)) {
        if (node->info.Key() != key) continue;
        // In event mode 2 the camera's channel is reported closed before the tile disconnects. The
        // record itself stays queued; DisconnectRequest removes it afterwards.
        if (_nEventConnectionMode == 2) ReportDeviceChannelClosed(e, p->Block().nCameraNumber);
        int grid = node->info.nSelector;
        if (IsRoutedGrid(grid) || grid == GRID_PANORAMA)
            if (CWndMonitor* tile = GridMonitor(grid, GridFindTile(grid, key))) tile->Disconnect(key);
        return;
    }
}

void CMainFrame::DisconnectRequest(tagMonitorCommandInfo* p) {
    int e = FindDeviceEntry(BlockDeviceID(*p));
    if (e < 0) return;
    // The queued record passes through disconnecting and disconnected before it is removed. It has
    // to stay in the list until the tile is done, since DisconnectRequestTile finds the grid
    // through it.
    p->nType = MONITOR_CMD_DISCONNECTING;
    ReplaceQueuedRequest(e, p);
    DisconnectRequestTile(e, p);
    ShowConnectionStatus(p, TILE_STATUS_DISCONNECTED);
    p->nType = MONITOR_CMD_DISCONNECTED;
    ReplaceQueuedRequest(e, p);
    tagDeviceEntry& d = m_vDeviceEntries[static_cast<size_t>(e)];
    for (tagMonitorRequestNode* node : RequestsOf(d))
        if (SameRequest(node->info, *p)) {
            // The node is freed by this call, so the loop must end right after it.
            RemoveQueuedRequest(e, node);
            break;
        }
    // When the last record is gone in event mode 2, -1 is reported in place of a camera number.
    if (m_vDeviceEntries[static_cast<size_t>(e)].nRequestCount == 0 && _nEventConnectionMode == 2)
        ReportDeviceChannelClosed(e, -1);
}

LRESULT CMainFrame::OnOpenMonitors(WPARAM wParam, LPARAM lParam) {
    int count = static_cast<int>(wParam);
    auto* first = reinterpret_cast<tagMonitorCommandNode*>(lParam);
    int i = 0;
    // Two passes, so that all tiles show "connecting" at once. The second pass pauses 100 ms after
    // each record: with 16 tiles the last would otherwise change only after about 1.5 seconds.
    // Both passes stop at the count or at the end of the list, whichever comes first.
    for (tagMonitorCommandNode* n = first; n && i < count; n = n->pOlder, ++i) {
        RedrawMonitorTitle(&n->info);
        ShowConnectionStatus(&n->info, TILE_STATUS_CONNECTING);
    }
    i = 0;
    for (tagMonitorCommandNode* n = first; n && i < count; n = n->pOlder, ++i) {
        ProcessConnectRequest(&n->info);
        Sleep(100);
    }
    return 0;
}

void CMainFrame::CloseMonitorList(int nCount, tagMonitorCommandNode* first) {
    int i = 0;
    // The nodes must stay valid through the whole loop, because pOlder is read after the
    // disconnect. The list goes to CloseMonitors only when each record has been handled.
    for (tagMonitorCommandNode* n = first; n && i < nCount; n = n->pOlder, ++i) {
        StopRequestRecording(&n->info);
        Sleep(1);
        DisconnectRequest(&n->info);
    }
    CloseMonitors(nCount, first);
}

LRESULT CMainFrame::OnCloseMonitors(WPARAM wParam, LPARAM lParam) {
    CloseMonitorList(static_cast<int>(wParam), reinterpret_cast<tagMonitorCommandNode*>(lParam));
    return 0;
}

namespace {

// The first node of the kind in the entry's list, or null.
tagMonitorRequestNode* FirstOfKind(tagDeviceEntry& d, int kind) {
    for (tagMonitorRequestNode* node : RequestsOf(d))
        if (node->info.nType == kind) return node;
    return nullptr;
}

}  // namespace

void CMainFrame::SwitchMonitorSound(tagMonitorCommandInfo* p, int kind, bool start) {
    // A device of vendor code 5 has no sound of its own here.
    if (!p || GetModelVendorCode(p->Block().DeviceInfo.ModelID) == 5) return;
    int e = FindDeviceEntry(BlockDeviceID(*p));
    if (e < 0) return;
    const bool audio = kind == MONITOR_CMD_AUDIO;
    // The search is by kind only, so a queued sound of another camera on the same device is
    // stopped too. The stop call gets the queued record, not the caller's, since that one names
    // the tile in use. It points into the node, so the node is removed afterwards.
    if (tagMonitorRequestNode* node = FirstOfKind(m_vDeviceEntries[static_cast<size_t>(e)], kind)) {
        if (audio) StopMonitorAudio(&node->info);
        else StopMonitorMic(&node->info);
        RemoveQueuedRequest(e, node);
    }
    // Switching off ends here. Switching on also needs a ready entry, but the old sound has been
    // stopped by then in either case.
    if (!start || !IsEntryReady(e)) return;
    if (audio) StartMonitorAudio(e, p, 0);
    else StartMonitorMic(e, p, 0);
}

LRESULT CMainFrame::OnAudioOnCommand(WPARAM wParam, LPARAM) {
    SwitchMonitorSound(reinterpret_cast<tagMonitorCommandInfo*>(wParam), MONITOR_CMD_AUDIO, true);
    return 0;
}

LRESULT CMainFrame::OnAudioOffCommand(WPARAM wParam, LPARAM) {
    SwitchMonitorSound(reinterpret_cast<tagMonitorCommandInfo*>(wParam), MONITOR_CMD_AUDIO, false);
    return 0;
}

LRESULT CMainFrame::OnMicOnCommand(WPARAM wParam, LPARAM) {
    SwitchMonitorSound(reinterpret_cast<tagMonitorCommandInfo*>(wParam), MONITOR_CMD_MIC, true);
    return 0;
}

LRESULT CMainFrame::OnMicOffCommand(WPARAM wParam, LPARAM) {
    SwitchMonitorSound(reinterpret_cast<tagMonitorCommandInfo*>(wParam), MONITOR_CMD_MIC, false);
    return 0;
}

LRESULT CMainFrame::OnPtzCommand(WPARAM wParam, LPARAM lParam) {
    auto* p = reinterpret_cast<tagMonitorCommandInfo*>(wParam);
    if (!p) return 0;
    int grid = p->nSelector;
    // Only screen grids take PTZ commands. The tile is found by its number in the record here, not
    // by its key.
    if (!IsScreenGrid(grid)) return 0;
    int e = FindDeviceEntry(BlockDeviceID(*p));
    if (!IsEntryReady(e)) return 0;
    // lParam is handed on as the tile's wParam. SendMessage waits for the tile, so a pointer to
    // the sender's local variable stays valid throughout.
    if (CWndMonitor* tile = GridMonitor(grid, p->Block().nMonitorNumber))
        ::SendMessage(tile->GetSafeHwnd(), WM_MONITORPTZ, static_cast<WPARAM>(lParam), 0);
    return 0;
}

namespace {

// The relay command of a device in event mode 2: the first shown tile of
// the grids 1 and 2 switches it. False when the device has no shown tile.
bool SwitchRelay(CMainFrame* f, int deviceID, int relay, int on) {
    for (tagDeviceEntry& d : f->m_vDeviceEntries) {
        if (d.nDeviceID != deviceID) continue;
        // Only the newest shown record is used, so a relay is switched once even when several
        // tiles show the device. True means that such a record was found.
        if (tagMonitorRequestNode* node = FirstOfKind(d, MONITOR_CMD_SHOWN)) {
            int grid = node->info.nSelector;
            if (IsScreenGrid(grid))
                if (CWndMonitor* tile = f->GridMonitor(grid, node->info.Block().nMonitorNumber))
                    tile->SetRelayOutput(relay, on);
            return true;
        }
    }
    return false;
}

}  // namespace

LRESULT CMainFrame::OnRelayOnCommand(WPARAM wParam, LPARAM lParam) {
    // wParam is the device id and lParam the relay. Outside event mode 2 the command is ignored.
    if (_nEventConnectionMode == 2) SwitchRelay(this, static_cast<int>(wParam), static_cast<int>(lParam), 1);
    return 0;
}

LRESULT CMainFrame::OnRelayOffCommand(WPARAM wParam, LPARAM lParam) {
    if (_nEventConnectionMode == 2) SwitchRelay(this, static_cast<int>(wParam), static_cast<int>(lParam), 0);
    return 0;
}

// The map viewer's relay requests: 0x505 switches on, 0x506 off; a device
// that shows no tile gets the map viewer the event-mode notice.
LRESULT CMainFrame::OnRelayOnNotice(WPARAM wParam, LPARAM lParam) { return SiteMapRelay(wParam, lParam, 1); }

LRESULT CMainFrame::OnRelayOffNotice(WPARAM wParam, LPARAM lParam) { return SiteMapRelay(wParam, lParam, 0); }

LRESULT CMainFrame::SiteMapRelay(WPARAM wParam, LPARAM lParam, int on) {
    if (_nEventConnectionMode != 2) return 0;
    // Unlike the plain relay commands, the map viewer is told when the device shows no tile.
    // Outside event mode 2 it gets no notice.
    if (!SwitchRelay(this, static_cast<int>(wParam), static_cast<int>(lParam), on))
        SendToSiteMap(WM_EVENTMODENOTICE, 0, 0);
    return 0;
}

LRESULT CMainFrame::OnChannelOptionsNotice(WPARAM wParam, LPARAM lParam) {
    if (wParam != 2 || !lParam) return 0;
    // The channel is the one the video options window is open for; the
    // record gives the device and the five values.
    CDialogVideoOptions* video = GetVideoOptions();
    if (!video) return 0;
    const int channel = video->m_nCameraNumber;
    const auto* rec = reinterpret_cast<const tagChannelOptionsNotice*>(lParam);
    // The search does not stop at the first hit: a camera shown on several tiles has the five
    // values passed to each. The tile is looked up by monitor key.
    for (tagDeviceEntry& d : m_vDeviceEntries) {
        if (d.nDeviceID != rec->DeviceID) continue;
        for (tagMonitorRequestNode* node : RequestsOf(d)) {
            tagMonitorConnectionInfo b = node->info.Block();
            if (node->info.nType != MONITOR_CMD_SHOWN || b.nCameraNumber != channel) continue;
            int grid = node->info.nSelector;
            if (!IsRoutedGrid(grid)) continue;
            if (CWndMonitor* tile = GridMonitor(grid, GridFindTile(grid, b.lMonitorKey)))
                tile->OnChannelNotice(b.lMonitorKey, channel, rec->Value[0], rec->Value[1], rec->Value[2],
                                      rec->Value[3], rec->Value[4]);
        }
    }
    return 0;
}

LRESULT CMainFrame::OnFreeRecord(WPARAM wParam, LPARAM) {
    // The sender gives up the record, which must have been allocated as an array of BYTE; a null
    // pointer does no harm.
    delete[] reinterpret_cast<BYTE*>(wParam);
    return 0;
}

LRESULT CMainFrame::OnNoAction(WPARAM, LPARAM) { return 0; }

LRESULT CMainFrame::OnCloseDeviceEntry(WPARAM wParam, LPARAM) {
    // Takes ownership of the passed entry and frees it on return. Only its entry number is used,
    // to find the table's own entry, whose queue is the one that is freed.
    std::unique_ptr<tagDeviceEntry> entry(reinterpret_cast<tagDeviceEntry*>(wParam));
    if (!entry) return 0;
    StopDeviceEntryRecordings(entry.get());
    CloseDeviceEntry(entry.get());
    return 0;
}

void CMainFrame::StopDeviceEntryRecordings(const tagDeviceEntry* p) {
    for (tagDeviceEntry& d : m_vDeviceEntries) {
        if (d.nEntryNumber != p->nEntryNumber || d.nConnectionNumber < 0) continue;
        // While the frame is closing, the tiles are left alone; CloseDevice follows the same rule.
        if (m_bClosing) return;
        for (tagMonitorRequestNode* node : RequestsOf(d)) {
            int grid = node->info.nSelector;
            if (!IsRoutedGrid(grid)) continue;
            if (CWndMonitor* tile = GridMonitor(grid, GridFindTile(grid, node->info.Key()))) tile->StopRecording();
        }
        return;
    }
}

void CMainFrame::CloseDeviceEntry(const tagDeviceEntry* p) {
    for (size_t i = 0; i < m_vDeviceEntries.size(); ++i)
        if (m_vDeviceEntries[i].nEntryNumber == p->nEntryNumber) {
            // CloseDevice walks the queue to find the tiles, so the queue is freed after it. The
            // entry itself stays in the vector, which keeps the other indexes valid.
            CloseDevice(static_cast<int>(i));
            FreeQueuedRequests(static_cast<int>(i));
            return;
        }
}

void CMainFrame::CloseDevice(int e) {
    if (e < 0 || e >= static_cast<int>(m_vDeviceEntries.size())) return;
    tagDeviceEntry& d = m_vDeviceEntries[static_cast<size_t>(e)];
    if (d.nConnectionNumber < 0) return;
    if (!m_bClosing) {
        for (tagMonitorRequestNode* node : RequestsOf(d)) {
            int grid = node->info.nSelector;
            if (!IsRoutedGrid(grid)) continue;
            int key = node->info.Key();
            if (CWndMonitor* tile = GridMonitor(grid, GridFindTile(grid, key))) tile->Disconnect(key);
        }
    }
    // From here on IsEntryReady is false, so later connect requests are queued but not carried
    // out. The connection number is kept.
    d.nState = DEVICE_ENTRY_CLOSED;
    ReportDeviceChannelClosed(e, -1);
}

void CMainFrame::CloseAllDeviceConnections() {
    // The flag stays set after this function; ReloadEventDevices clears it.
    m_bDevicesReloading = TRUE;
    for (size_t i = 0; i < m_vDeviceEntries.size(); ++i) {
        // The copy shares the queue pointer, which dangles once CloseDeviceEntry has freed the
        // list. Only the entry number may be read from it.
        tagDeviceEntry tmp = m_vDeviceEntries[i];
        StopDeviceEntryRecordings(&tmp);
        CloseDeviceEntry(&tmp);
    }
    // Entries are closed by entry number, so with two entries of number 0 both lookups reach the
    // first. This pass frees the queue of the second. It must precede clear(), which would drop
    // the raw list pointers without deleting the nodes.
    for (size_t i = 0; i < m_vDeviceEntries.size(); ++i) FreeQueuedRequests(static_cast<int>(i));
    m_vDeviceEntries.clear();
}

BOOL CMainFrame::HasSingleSessionDevice() {
    // One loaded device whose model allows a single session is enough; an empty table gives FALSE.
    for (const tagDeviceEntry& d : m_vDeviceEntries)
        if (GetModelMaxSession(d.DeviceInfo.ModelID) == 1) return TRUE;
    return FALSE;
}
