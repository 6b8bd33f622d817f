// Device event dispatch: the event record a tile raises, the user's filters,
// the normal-event pane, the per-device event state, the tiles of the device
// and the map viewer.
#include <alarmconsole/AlarmRuleEvaluation.h>
#include <alarms/DialogDockWindow2.h>
#include <shell/EventRoute.h>
#include <shell/Helpers.h>
#include <shell/MainFrame.h>
#include <shell/UserCache.h>

#include <zyvcommon/Console.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

// The events that reach the device state, the tiles and the map viewer.
bool IsAlarmCode(int code) {
    // The range test relies on the numeric order of the codes: any code added between these two
    // becomes an alarm code as well.
    return (code >= EVENT_CODE_MOTION_ON && code <= EVENT_CODE_SENSOR_OFF) || code == EVENT_CODE_VIDEO_EVENT_START ||
           code == EVENT_CODE_VIDEO_EVENT_END || code == EVENT_CODE_DEVICE_RESET;
}

}  // namespace

// Shared by RouteDeviceEvent and OnDeviceEvent, so both drop the same codes.
bool IsDeviceEventDropped(int nCode) {
    return nCode == EVENT_CODE_RELAY_ON || nCode == EVENT_CODE_RELAY_OFF || nCode < 0;
}

// Decides from the facts alone and touches no frame state; OnDeviceEvent carries the route out. A
// tree mark of -1 means the mark stays as it is, and every target starts switched off.
tagDeviceEventRoute RouteDeviceEvent(const tagDeviceEventFacts& f) {
    tagDeviceEventRoute r{-1, false, false, false, false};
    if (IsDeviceEventDropped(f.nCode)) return r;
    const bool reset = f.nCode == EVENT_CODE_DEVICE_RESET;
    // A lost video takes the camera's mark off (an on-screen camera shows the
    // error mark); its return puts it back.
    if (f.bAccepted && (f.nCode == EVENT_CODE_VIDEO_LOST || f.nCode == EVENT_CODE_VIDEO_BACK))
        r.nTreeMark = f.nCode == EVENT_CODE_VIDEO_BACK ? 1 : 0;
    // The tree mark is settled before this test, so a lost video changes the mark even when its
    // event kind has no name. A reset needs no name to go on.
    if (!f.bHasText && !reset) return r;
    // The user's filter is not asked here: the pane also gets events the filter refuses.
    r.bPane = f.bRaisedHere && !reset;
    // A reset passes without the filter's consent, but vendor code 5 stops even a reset.
    if ((!f.bAccepted && !reset) || f.nVendorCode == 5 || !IsAlarmCode(f.nCode)) return r;
    // An event not raised here goes to the map viewer only. For example, an accepted, named motion
    // event with bRaisedHere false leaves bTiles off and sets bSiteMap.
    r.bDeviceState = r.bTiles = f.bRaisedHere;
    r.bSiteMap = true;
    return r;
}

void CMainFrame::RaiseEvent(const tagDeviceInfo& device, int nCode, int nChannel, int nDeviceTime, int nDeviceZone,
                            int nDeviceDst) {
    tagDeviceEventInfo rec;
    std::memset(&rec, 0, sizeof rec);
    rec.nUserID = _UserInfo.UserID;
    rec.nPcTime = CurrentPcEventTime();
    // Must run before the two reads of PcTimeZoneInfo below, so that they see the refreshed
    // values.
    UpdateTimeZoneBias();
    rec.nPcZone = PcTimeZoneInfo.nBias;
    rec.nPcDst = PcTimeZoneInfo.nDaylight;
    rec.nDeviceTime = nDeviceTime;
    rec.nDeviceZone = nDeviceZone;
    rec.nDeviceDst = nDeviceDst;
    rec.nEventCode = nCode;
    rec.nChannel = nChannel;
    rec.nDeviceID = device.DeviceID;
    // Copies as many bytes as the record's field holds, so device.Name must be at least that long.
    std::memcpy(rec.szDeviceName, device.Name, sizeof rec.szDeviceName);
    if (m_bClosing) return;
    // SendMessage returns only after the handler has run, so the copy can stay owned here. A
    // handler that needs the record for longer has to copy it.
    auto copy = std::make_unique<tagDeviceEventInfo>(rec);
    if (m_hWnd) ::SendMessage(m_hWnd, WM_DEVICEEVENT, reinterpret_cast<WPARAM>(copy.get()), 0);
    else OnDeviceEvent(reinterpret_cast<WPARAM>(copy.get()), 0);
}

BOOL CMainFrame::IsEventAccepted(const tagDeviceEventInfo* p) {
    // Both caches must hold a selected row: a device or event kind without a row counts as
    // refused.
    return IsDeviceInEventFilter(p) && IsEventItemInEventFilter(p);
}

// lParam is 0 for events raised by this frame, as RaiseEvent sends them; any other value limits
// the event to the tree marks and the map viewer.
LRESULT CMainFrame::OnDeviceEvent(WPARAM wParam, LPARAM lParam) {
    auto* rec = reinterpret_cast<tagDeviceEventInfo*>(wParam);
    if (!rec || m_bClosing || IsDeviceEventDropped(rec->nEventCode)) return 0;
    const int code = rec->nEventCode;
    const CString text = CachedEventItemName(code);
    const tagDeviceEventFacts facts{code, IsEventAccepted(rec) != FALSE, !text.IsEmpty(),
                                    GetModelVendorCode(EventDeviceModelId(rec->nDeviceID)), lParam == 0};
    const tagDeviceEventRoute route = RouteDeviceEvent(facts);

    if (route.nTreeMark >= 0)
        for (int grid : {GRID_MAIN, GRID_SECOND})
            UpdateTreeCameraMarks(route.nTreeMark, grid, rec->nDeviceID, rec->nChannel);
    // The texts are written into the sender's record before any copy is made, so that the pane,
    // the tiles and the map viewer all receive them.
    zyv::Utf8CopyToField(rec->szEventText, text.GetString());
    if (rec->nChannel >= 0)
        zyv::Utf8CopyToField(rec->szChannelText, GetEventChannelText(rec->nDeviceID, code, rec->nChannel));
    if (route.bPane && m_hNormalEventPane) {
        auto copy = std::make_unique<tagDeviceEventInfo>(*rec);
        ::SendMessage(m_hNormalEventPane, WM_NORMALEVENT, reinterpret_cast<WPARAM>(copy.get()), 0);
    }
    // The user's alarm rules turn an accepted, named event raised here into an alarm.
    if (facts.bAccepted && facts.bHasText && facts.bRaisedHere && code != EVENT_CODE_DEVICE_RESET &&
        code != EVENT_CODE_CHANNEL_CLOSED)
        if (CDialogDockWindow2* alarms = GetAlarmPane(); alarms && alarms->GetSafeHwnd())
            RaiseAlarmFromEvent(_UserInfo.UserID, *rec, alarms->GetSafeHwnd());
    // Both callees take ownership and free their record, so each needs its own allocation.
    if (route.bDeviceState) UpdateDeviceEventState(new tagDeviceEventInfo(*rec));
    if (route.bTiles) DispatchEventToMonitors(new tagDeviceEventInfo(*rec));
    if (route.bSiteMap) {
        tagDeviceEventInfo copy = *rec;
        SendEventToSiteMap(&copy, sizeof copy);
    }
    return 0;
}

CString CMainFrame::CachedEventItemName(int nEventItemID) {
    auto it = m_EventItemNameCache.find(nEventItemID);
    if (it != m_EventItemNameCache.end()) return it->second;
    CString name = GetEventItemName(nEventItemID);
    // An empty name is cached too, so an unknown kind is looked up only once.
    m_EventItemNameCache[nEventItemID] = name;
    return name;
}

int CMainFrame::EventDeviceModelId(int nDeviceID) {
    // The device table holds the Device row as it was read at the last
    // rebuild; a device outside it is looked up in the database.
    int e = FindDeviceEntry(nDeviceID);
    if (e >= 0) return m_vDeviceEntries[static_cast<size_t>(e)].DeviceInfo.ModelID;
    return GetEventDeviceModelId(nDeviceID);
}

// Returns null for a device without a row. The pointer leads into the vector and is valid only
// until the vector changes.
const tagDeviceEventState* CMainFrame::FindDeviceEventState(int nDeviceID) const {
    for (const tagDeviceEventState& s : m_vDeviceEventState)
        if (s.DeviceID == nDeviceID) return &s;
    return nullptr;
}

void CMainFrame::UpdateDeviceEventState(tagDeviceEventInfo* p) {
    // Ownership is taken first, so every early return below frees the record.
    std::unique_ptr<tagDeviceEventInfo> owned(p);
    if (!p) return;
    tagDeviceEventState* st = nullptr;
    for (tagDeviceEventState& s : m_vDeviceEventState)
        if (s.DeviceID == p->nDeviceID) {
            st = &s;
            break;
        }
    // A device without a state row is ignored; rows are not created here.
    if (!st) return;
    const int n = p->nChannel;
    const int code = p->nEventCode;
    // Tested before the channel range, because a reset may carry channel 0, as the one from
    // ReportDeviceChannelClosed does.
    if (code == EVENT_CODE_DEVICE_RESET) {
        std::memset(st->Channel, 0, sizeof st->Channel);
        return;
    }
    // Channels count from 1 while the arrays count from 0, so this check keeps every n - 1 below
    // within 0 to 63.
    if (n < 1 || n > 64) return;
    // Code 21 on channel 3 thus sets Channel[2].VideoLoss to 1, and code 22 clears it again.
    const BYTE on = (code % 2) ? 1 : 0;  // odd codes switch on
    switch (code) {
    case 19:
    case 20: st->Channel[n - 1].Motion = on; break;
    case 21:
    case 22: st->Channel[n - 1].VideoLoss = on; break;
    case 23:
    case 24:
        // The number names an input here, not a camera, so it is recorded under every channel:
        // code 23 with number 3 sets Input[2] in all of them.
        for (auto& c : st->Channel) c.Input[n - 1] = on;
        break;
    case 25:
    case 26:
        for (auto& c : st->Channel) c.SensorInput[n - 1] = on;
        break;
    case 59:
    case 60: st->Channel[n - 1].Flag59 = on; break;
    default: break;
    }
}

void CMainFrame::DispatchEventToMonitors(tagDeviceEventInfo* p) {
    std::unique_ptr<tagDeviceEventInfo> owned(p);
    if (!p || m_bClosing) return;
    int e = FindDeviceEntry(p->nDeviceID);
    if (e < 0) return;
    const tagDeviceEntry& entry = m_vDeviceEntries[static_cast<size_t>(e)];
    // Sensor and relay events and a reset concern every tile of the device
    // (a relay's number is no camera's).
    const bool anyChannel = p->nEventCode == EVENT_CODE_SENSOR_ON || p->nEventCode == EVENT_CODE_SENSOR_OFF ||
                            p->nEventCode == EVENT_CODE_RELAY_ON || p->nEventCode == EVENT_CODE_RELAY_OFF ||
                            p->nEventCode == EVENT_CODE_DEVICE_RESET;
    for (tagMonitorRequestNode* node : RequestsOf(entry)) {
        if (node->info.nType != MONITOR_CMD_SHOWN) continue;
        tagMonitorConnectionInfo block = node->info.Block();
        // A motion event on channel 2 therefore reaches only the tiles showing camera 2 of this
        // device.
        if (!anyChannel && block.nCameraNumber != p->nChannel) continue;
        int grid = node->info.nSelector;
        if (IsRoutedGrid(grid)) GridApplyEvent(grid, block.lMonitorKey, p);
    }
}

// Builds its own record and bypasses RaiseEvent, so neither the filters nor the event pane see it.
void CMainFrame::ReportDeviceChannelClosed(int nEntry, int nChannel) {
    if (nEntry < 0 || nEntry >= static_cast<int>(m_vDeviceEntries.size())) return;
    const tagDeviceEntry& entry = m_vDeviceEntries[static_cast<size_t>(nEntry)];
    tagDeviceEventInfo rec;
    std::memset(&rec, 0, sizeof rec);
    rec.nDeviceID = entry.nDeviceID;
    // With at least two requests on the device, a known channel closes alone. With one request, or
    // channel -1, the whole device counts as reset and its stored state is cleared.
    if (entry.nRequestCount >= 2 && nChannel != -1) {
        rec.nEventCode = EVENT_CODE_CHANNEL_CLOSED;
        rec.nChannel = nChannel;
    } else {
        rec.nEventCode = EVENT_CODE_DEVICE_RESET;
        UpdateDeviceEventState(new tagDeviceEventInfo(rec));
    }
    SendEventToSiteMap(&rec, sizeof rec);
}

void CMainFrame::CopyDeviceStateToTile(const tagMonitorCommandInfo* p) {
    if (!p) return;
    int grid = p->nSelector;
    if (!IsRoutedGrid(grid)) return;
    tagMonitorConnectionInfo block = p->Block();
    tagChannelEventState state;
    std::memset(&state, 0, sizeof state);
    const tagDeviceEventState* st = FindDeviceEventState(block.nDeviceID);
    // Without a state row, or with a camera number outside 1 to 64, the zeroed state is still
    // applied and clears what the tile showed before.
    if (st && block.nCameraNumber >= 1 && block.nCameraNumber <= 64) state = st->Channel[block.nCameraNumber - 1];
    GridSetEventState(grid, block.nMonitorNumber, state);
}
