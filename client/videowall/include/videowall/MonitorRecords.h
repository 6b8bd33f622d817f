// Records of the live video wall: the tile's connection block, the command
// record the grid owners send to the main frame, the PTZ parameter, the
// device block and the device event record, with the client-internal window
// messages of the tiles and grids.
//
// Records that cross windows keep their sizes and offsets (little-endian,
// 32-bit ints, zero-terminated texts in fixed fields). The two list links at
// the end of the connection block are kept zero: an owner that lists blocks
// keeps its links outside the block.
#pragma once

#include <win/types.h>

#include <cstddef>
#include <cstring>

// tagDeviceInfo, the device block, belongs to the data layer.
#include <clientdb/records.h>

// The connection block of a tile (7292 bytes).
struct tagMonitorConnectionInfo {
    int lMonitorKey;      // 1..999; -1 in an empty tile
    int nMonitorNumber;   // tile index 0..63
    int nScreenLayoutID;  // -1 unless a screen layout filled the tile
    char szScreenLayoutName[256];
    int nDivision;  // 0 for a single camera
    int nUserID;
    int nSiteID;
    char szSiteName[256];
    int nDeviceID;
    tagDeviceInfo DeviceInfo;
    int nCameraID;
    int nCameraNumber;  // channel, counted from 1
    char szCameraName[256];
    BYTE reserved[800];
    DWORD pNext;  // always 0 here (see above)
    DWORD pPrev;
};
static_assert(sizeof(tagMonitorConnectionInfo) == 7292, "tagMonitorConnectionInfo size");
static_assert(offsetof(tagMonitorConnectionInfo, nDivision) == 268 &&
                  offsetof(tagMonitorConnectionInfo, nUserID) == 272 &&
                  offsetof(tagMonitorConnectionInfo, nDeviceID) == 536 &&
                  offsetof(tagMonitorConnectionInfo, DeviceInfo) == 540 &&
                  offsetof(tagMonitorConnectionInfo, DeviceInfo) + offsetof(tagDeviceInfo, ModelID) == 1056 &&
                  offsetof(tagMonitorConnectionInfo, nCameraID) == 6220 &&
                  offsetof(tagMonitorConnectionInfo, nCameraNumber) == 6224 &&
                  offsetof(tagMonitorConnectionInfo, szCameraName) == 6228 &&
                  offsetof(tagMonitorConnectionInfo, pNext) == 7284,
              "tagMonitorConnectionInfo layout");

// The part of a block that travels in command records.
constexpr size_t kMonitorBlockTravelSize = 7284;

// An empty tile's block: zero-filled with key -1.
inline void ClearMonitorConnectionInfo(tagMonitorConnectionInfo& info) {
    std::memset(&info, 0, sizeof info);
    info.lMonitorKey = -1;
}

#ifndef ZYV_TAG_MONITOR_COMMAND_DEFINED
#define ZYV_TAG_MONITOR_COMMAND_DEFINED
// A command record about one tile (7296 bytes): kind, grid selector, origin,
// then the first 7284 bytes of the tile's block.
struct tagMonitorCommandInfo {
    int nType;
    int nSelector;  // 1 main view, 2 second screen, 6 layout preview, 14 panorama
    int nOrigin;
    BYTE block[kMonitorBlockTravelSize];

    // The block as a whole record (links zero).
    tagMonitorConnectionInfo Block() const {
        tagMonitorConnectionInfo info;
        std::memset(&info, 0, sizeof info);
        std::memcpy(&info, block, sizeof block);
        return info;
    }
    void SetBlock(const tagMonitorConnectionInfo& info) { std::memcpy(block, &info, sizeof block); }
    int Key() const {
        int v;
        std::memcpy(&v, block, 4);
        return v;
    }
};
static_assert(sizeof(tagMonitorCommandInfo) == 7296, "tagMonitorCommandInfo size");
static_assert(offsetof(tagMonitorCommandInfo, block) == 12, "tagMonitorCommandInfo layout");

// A node of a command list (kept in the process, so its links are native
// pointers): a list is passed by its newest node and walked through pOlder.
// The nodes of a close list (WM_CLOSEMONITORS) are the frame's from the call
// on and freed with delete; those of an open list stay the sender's.
struct tagMonitorCommandNode {
    tagMonitorCommandInfo info;
    tagMonitorCommandNode* pOlder;
    tagMonitorCommandNode* pNewer;
};

// The PTZ parameter of a command (16 bytes).
struct tagPTZCommandParam {
    int nCameraNumber;
    int nCommand;
    int nArgument;  // preset or tour number
    int nSpeed;     // 0..6; -1 on release
};
static_assert(sizeof(tagPTZCommandParam) == 16, "tagPTZCommandParam size");

// The device event record (812 bytes).
struct tagDeviceEventInfo {
    int nZero;
    int nUserID;
    int nPcTime, nPcZone, nPcDst;
    int nDeviceTime, nDeviceZone, nDeviceDst;
    int nEventCode;
    char szEventText[256];
    int nDeviceID;
    char szDeviceName[256];
    int nChannel;
    char szChannelText[256];
};
static_assert(sizeof(tagDeviceEventInfo) == 812, "tagDeviceEventInfo size");
static_assert(offsetof(tagDeviceEventInfo, nEventCode) == 32 && offsetof(tagDeviceEventInfo, nDeviceID) == 292 &&
                  offsetof(tagDeviceEventInfo, nChannel) == 552,
              "tagDeviceEventInfo layout");
#endif

// The site tree's camera record, whose first 6212 bytes are the block's
// fields from nUserID on (6216 bytes).
#ifndef ZYV_TAG_SITE_CAMERA_DEFINED
#define ZYV_TAG_SITE_CAMERA_DEFINED
struct tagSiteCameraInfo {
    int nUserID;
    int nSiteID;
    char szSiteName[256];
    int nDeviceID;
    tagDeviceInfo DeviceInfo;
    int nCameraID;
    int nCameraNumber;
    char szCameraName[256];
    int nSpare;
};
static_assert(sizeof(tagSiteCameraInfo) == 6216 && offsetof(tagSiteCameraInfo, nCameraID) == 5948,
              "tagSiteCameraInfo layout");
#endif

// The process-wide connection key counter: 1, 2, ... 999, 1, ...
extern int g_nConnectionKey;
// The counter's value for the block being built; the counter then advances
// (after 999 comes 1; a value outside 1..999, however it got there, restarts
// at 1). A key is taken until it is released: after the wrap a key that a
// connection still holds is passed over, so two connections never share one.
int TakeConnectionKey();
void ReleaseConnectionKey(int key);
// Whether a connection holds the key.
bool IsConnectionKeyTaken(int key);

// Client-internal messages of the tiles and grids.
#define WM_MONITORCLICKED 0x476
#define WM_MONITORDROP 0x477
#define WM_MONITORDBLCLK 0x478
#define WM_MONITORSSWAPPED 0x479
#define WM_MONITORSELECT 0x47B
#define WM_MONITORDISCONNECT 0x47C
#define WM_CAMERACLICK 0x47F
#define WM_SELECTMAINMONITOR 0x48A
#define WM_SELECTSECONDMONITOR 0x48B
#define WM_CANCELSECONDDRAG 0x48C
#define WM_CANCELMAINDRAG 0x48D
#define WM_SCREENLAYOUTCLICK 0x48E
#define WM_DROPPOINT 0x48F
#define WM_MONITORSELCHANGED 0x49D
#define WM_CONNECTMONITOR 0x4A5
#define WM_DISCONNECTMONITOR 0x4A6
#define WM_AUDIOON 0x4A7
#define WM_AUDIOOFF 0x4A8
#define WM_OPENMONITORS 0x4A9
#define WM_CLOSEMONITORS 0x4AA
#define WM_PTZCOMMAND 0x4AB
#define WM_MONITORAUDIO 0x4B6
#define WM_DVRCLICK 0x4BE
#define WM_MONITORINSTANTPLAY 0x4C9
#define WM_MONITORMIC 0x4CF
#define WM_MONITORRELAY 0x4D0
#define WM_MONITORZOOM 0x4DA
#define WM_MONITORINVERTED 0x4DB
#define WM_MONITORALARMCONTROL 0x4EB
#define WM_MICON 0x4FD
#define WM_MICOFF 0x4FE
#define WM_MONITORRECORDING 0x504
#define WM_MONITORPROPERTIES 0x507
#define WM_MONITOROSD 0x509
#define WM_MONITORCAMERASETUP 0x50B
#define WM_MONITORORIGINALVIEW 0x50C
#define WM_MONITORFULLSCREEN 0x50E
#define WM_MONITORPTZCONTROL 0x50F
#define WM_MONITORVIDEOOPTIONS 0x510
#define WM_MONITORSTATUSERROR 0x53B
#define WM_MONITORCHANGED 0x53C
#define WM_APPLYDIGITALZOOM 0xCFC
// What a wall tells its control panel: its view mode (wParam, 0 to 3) and,
// after every open, close, layout change and event, its counts (wParam the
// tiles that show a camera, lParam those with an active event).
#define WM_PANELVIEWMODE (WM_APP + 0x201)
#define WM_PANELTILECOUNTS (WM_APP + 0x202)
#ifndef WM_PRINTEVENTPAGE
#define WM_PRINTEVENTPAGE 0xFB9
#endif
#define WM_MONITORPTZ 0xD60
