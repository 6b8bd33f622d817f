// Device event dispatch: the event record a tile raises, the user's filters,
// the normal-event pane, the per-device event state, the tiles of the device
// and the map viewer.
#include <shell/Helpers.h>
#include <shell/MainFrame.h>
#include <shell/UserCache.h>

#include <zyvcommon/Console.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <memory>

namespace {

bool IsAlarmCode(int code) { return (code >= 19 && code <= 26) || code == 59 || code == 60 || code == 1000; }

}  // namespace

void CMainFrame::RaiseEvent(const tagDeviceInfo& device, int nCode, int nChannel, int nDeviceTime, int nDeviceZone,
                            int nDeviceDst) {
    tagDeviceEventInfo rec;
    std::memset(&rec, 0, sizeof rec);
    rec.nUserID = _UserInfo.UserID;
    std::time_t now = std::time(nullptr);
    std::tm local = *std::localtime(&now);   // UI thread only
    local.tm_isdst = -1;
    rec.nPcTime = static_cast<int>(static_cast<int64_t>(std::mktime(&local)) & 0xFFFFFFFF);
    UpdateTimeZoneBias();
    rec.nPcZone = PcTimeZoneInfo.nBias;
    rec.nPcDst = PcTimeZoneInfo.nDaylight;
    rec.nDeviceTime = nDeviceTime;
    rec.nDeviceZone = nDeviceZone;
    rec.nDeviceDst = nDeviceDst;
    rec.nEventCode = nCode;
    rec.nChannel = nChannel;
    rec.nDeviceID = device.DeviceID;
    std::memcpy(rec.szDeviceName, device.Name, sizeof rec.szDeviceName);
    if (m_bClosing) return;
    auto copy = std::make_unique<tagDeviceEventInfo>(rec);
    if (m_hWnd)
        ::SendMessage(m_hWnd, WM_DEVICEEVENT, reinterpret_cast<WPARAM>(copy.get()), 0);
    else
        OnDeviceEvent(reinterpret_cast<WPARAM>(copy.get()), 0);
}

BOOL CMainFrame::IsEventAccepted(const tagDeviceEventInfo* p) {
    return IsDeviceInEventFilter(p) && IsEventItemInEventFilter(p);
}

LRESULT CMainFrame::OnDeviceEvent(WPARAM wParam, LPARAM lParam) {
    auto* rec = reinterpret_cast<tagDeviceEventInfo*>(wParam);
    if (!rec || m_bClosing) return 0;
    const int code = rec->nEventCode;
    if (code == 29 || code == 30 || code < 0) return 0;

    const BOOL accepted = IsEventAccepted(rec);
    // Code 21 takes the channel's camera mark off both screens' trees
    // (an on-screen camera shows the error mark), code 22 puts it back.
    if ((accepted || code == 1000) && (code == 21 || code == 22))
        for (int grid : {1, 2}) UpdateTreeCameraMarks(code == 22 ? 1 : 0, grid, rec->nDeviceID, rec->nChannel);

    CString text = CachedEventItemName(code);
    if (text.IsEmpty() && code != 1000) return 0;
    std::memset(rec->szEventText, 0, sizeof rec->szEventText);
    {
        size_t n = std::min<size_t>(static_cast<size_t>(text.GetLength()), sizeof rec->szEventText - 1);
        std::memcpy(rec->szEventText, text.GetString(), n);
    }
    if (rec->nChannel >= 0) {
        CString ch = GetEventChannelText(rec->nDeviceID, code, rec->nChannel);
        std::memset(rec->szChannelText, 0, sizeof rec->szChannelText);
        size_t n = std::min<size_t>(static_cast<size_t>(ch.GetLength()), sizeof rec->szChannelText - 1);
        std::memcpy(rec->szChannelText, ch.GetString(), n);
    }

    if (lParam == 0 && code != 1000 && m_hNormalEventPane) {
        auto copy = std::make_unique<tagDeviceEventInfo>(*rec);
        ::SendMessage(m_hNormalEventPane, WM_NORMALEVENT, reinterpret_cast<WPARAM>(copy.get()), 0);
    }

    if (!accepted && code != 1000) return 0;
    int model = EventDeviceModelId(rec->nDeviceID);
    if (GetModelVendorCode(model) == 5) return 0;

    if (IsAlarmCode(code)) {
        if (lParam == 0) {
            UpdateDeviceEventState(new tagDeviceEventInfo(*rec));
            DispatchEventToMonitors(new tagDeviceEventInfo(*rec));
        }
        tagDeviceEventInfo copy = *rec;
        SendEventToSiteMap(&copy, sizeof copy);
    }
    return 0;
}

CString CMainFrame::CachedEventItemName(int nEventItemID) {
    auto it = m_EventItemNameCache.find(nEventItemID);
    if (it != m_EventItemNameCache.end()) return it->second;
    CString name = GetEventItemName(nEventItemID);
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

const tagDeviceEventState* CMainFrame::FindDeviceEventState(int nDeviceID) const {
    for (const tagDeviceEventState& s : m_vDeviceEventState)
        if (s.DeviceID == nDeviceID) return &s;
    return nullptr;
}

void CMainFrame::UpdateDeviceEventState(tagDeviceEventInfo* p) {
    std::unique_ptr<tagDeviceEventInfo> owned(p);
    if (!p) return;
    tagDeviceEventState* st = nullptr;
    for (tagDeviceEventState& s : m_vDeviceEventState)
        if (s.DeviceID == p->nDeviceID) {
            st = &s;
            break;
        }
    if (!st) return;
    const int n = p->nChannel;
    const int code = p->nEventCode;
    if (code == 1000) {
        std::memset(st->Channel, 0, sizeof st->Channel);
        return;
    }
    if (n < 1 || n > 64) return;
    const BYTE on = (code % 2) ? 1 : 0;   // odd codes switch on
    switch (code) {
        case 19:
        case 20: st->Channel[n - 1].Motion = on; break;
        case 21:
        case 22: st->Channel[n - 1].VideoLoss = on; break;
        case 23:
        case 24:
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
    const bool anyChannel = p->nEventCode == 25 || p->nEventCode == 26 || p->nEventCode == 1000;
    int visited = 0;
    for (tagMonitorRequestNode* node = entry.pRequests; node && visited < entry.nRequestCount;
         node = node->pNext, ++visited) {
        if (node->info.nType != MONITOR_CMD_SHOWN) continue;
        tagMonitorConnectionInfo block = node->info.Block();
        if (!anyChannel && block.nCameraNumber != p->nChannel) continue;
        int grid = node->info.nSelector;
        if (grid == GRID_MAIN || grid == GRID_SECOND || grid == GRID_LAYOUT_PREVIEW)
            GridApplyEvent(grid, block.lMonitorKey, p);
    }
}

void CMainFrame::ReportDeviceChannelClosed(int nEntry, int nChannel) {
    if (nEntry < 0 || nEntry >= static_cast<int>(m_vDeviceEntries.size())) return;
    const tagDeviceEntry& entry = m_vDeviceEntries[static_cast<size_t>(nEntry)];
    tagDeviceEventInfo rec;
    std::memset(&rec, 0, sizeof rec);
    rec.nDeviceID = entry.nDeviceID;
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
    if (grid != GRID_MAIN && grid != GRID_SECOND && grid != GRID_LAYOUT_PREVIEW) return;
    tagMonitorConnectionInfo block = p->Block();
    tagChannelEventState state;
    std::memset(&state, 0, sizeof state);
    const tagDeviceEventState* st = FindDeviceEventState(block.nDeviceID);
    if (st && block.nCameraNumber >= 1 && block.nCameraNumber <= 64) state = st->Channel[block.nCameraNumber - 1];
    GridSetEventState(grid, block.nMonitorNumber, state);
}
