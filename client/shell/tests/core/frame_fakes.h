// Stand-ins around the frame for its tests: a frame whose tile grids are
// tables of tiles kept by the test, and windows that record the messages the
// frame sends to the normal-event pane and to the map viewer.
#pragma once

#include <shell/MainFrame.h>
#include <shell/Programs.h>

#include <mfc/afxwin.h>

#include <cstring>
#include <map>
#include <vector>

namespace coretest {

// A window that keeps copies of the event records it receives.
class RecordingWnd : public CWnd {
public:
    std::vector<tagDeviceEventInfo> normalEvents;   // WM_NORMALEVENT
    std::vector<tagDeviceEventInfo> siteMapEvents;  // WM_COPYDATA 1207
    std::vector<UINT> otherMessages;

    BOOL CreateHidden(const char* title) {
        return CreateEx(0, nullptr, title, WS_POPUP, CRect(0, 0, 50, 50), nullptr, 0);
    }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_NORMALEVENT) {
            normalEvents.push_back(*reinterpret_cast<const tagDeviceEventInfo*>(wParam));
            return 0;
        }
        if (message == WM_COPYDATA) {
            auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
            if (cds->dwData == CD_EVENTRECORD && cds->cbData == sizeof(tagDeviceEventInfo))
                siteMapEvents.push_back(*static_cast<const tagDeviceEventInfo*>(cds->lpData));
            return TRUE;
        }
        if (message >= WM_USER) otherMessages.push_back(message);
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

// What reached a tile of a grid.
struct TileEvent {
    int grid, key, code, channel;
};

// The frame with grids of test tiles: each grid maps connection keys to
// tile indexes as the grid owners do.
class GridFrame : public CMainFrame {
public:
    std::map<int, std::map<int, int>> keys;  // grid -> key -> tile
    std::vector<TileEvent> tileEvents;
    std::map<std::pair<int, int>, tagChannelEventState> tileStates;
    std::vector<std::pair<int, int>> statuses;  // (key, status)

    BOOL GridApplyEvent(int grid, int key, const tagDeviceEventInfo* p) override {
        if (!keys[grid].count(key)) return FALSE;
        tileEvents.push_back({grid, key, p->nEventCode, p->nChannel});
        return TRUE;
    }
    int GridFindTile(int grid, int key) override {
        auto it = keys[grid].find(key);
        return it == keys[grid].end() ? -1 : it->second;
    }
    BOOL GridShowConnectionStatus(int grid, int key, int status) override {
        if (!keys[grid].count(key)) return FALSE;
        statuses.push_back({key, status});
        return TRUE;
    }
    std::vector<std::pair<int, int>> closedTiles;  // (grid, tile)
    BOOL GridCloseMonitor(int grid, int tile) override {
        closedTiles.push_back({grid, tile});
        return TRUE;
    }
    BOOL GridSetEventState(int grid, int tile, const tagChannelEventState& s) override {
        tileStates[{grid, tile}] = s;
        return TRUE;
    }
};

// A command record for a tile showing a device's channel.
inline tagMonitorCommandInfo Command(int kind, int grid, int key, int tile, const tagDeviceInfo& device, int channel) {
    tagMonitorCommandInfo c;
    std::memset(&c, 0, sizeof c);
    c.nType = kind;
    c.nSelector = grid;
    tagMonitorConnectionInfo b;
    ClearMonitorConnectionInfo(b);
    b.lMonitorKey = key;
    b.nMonitorNumber = tile;
    b.nDeviceID = device.DeviceID;
    b.DeviceInfo = device;
    b.nCameraNumber = channel;
    c.SetBlock(b);
    return c;
}

}  // namespace coretest
