// Messages and WM_COPYDATA records between Talvora and the other programs of
// the suite (the player, the map viewer, the instant player, the discovery
// helpers). All records travel by value, little-endian, with exactly the
// sizes below; texts are zero-terminated in fixed fields, unused bytes zero.
#pragma once

#include <cstddef>
#include <cstdint>

#include <zyvcommon/DiscoveryRecords.h>
#include <videowall/MonitorRecords.h>
#include <win/types.h>

// ---- window messages ----------------------------------------------------------
#define WM_SITEMAPCREATED 0x8064          // map viewer -> client, lParam its frame
#define WM_SITEMAPDESTROYED 0x8065        // map viewer -> client
#define WM_LOCKWINDOW 0x8066              // client -> map viewer, player (sent)
#define WM_UNLOCKREQUEST 0x8067           // player, map viewer -> client (no handler)
#define WM_CLIENTCLOSING 0x806A           // client -> partners (posted)
#define WM_SCREENSAVERSTOPRESULT 0x806D   // client -> player, map viewer (sent), wParam 1
#define WM_SETFONTOPTIONS 0x806E          // client -> map viewer (sent)
#define WM_OPTIONSCHANGED 0x806F          // client -> partners, lParam which options
#define WM_EVENTMODENOTICE 0x8070         // client -> map viewer (sent)
#define WM_PLAYERCREATED 0x8078           // player -> client, lParam its frame
#define WM_PLAYERDESTROYED 0x8079         // player -> client
#define WM_OPENINSTANTPLAYOPTIONS 0x808A  // -> client: the options at the instant-playback page
#define WM_INSTANTVIEWER_FILTERS 0xDDA    // client -> instant viewer windows (posted)
#define WM_VIDEOOPTIONRECORD 0xDDB        // in-process, lParam -> tagVideoOpt2Info
#define WM_WINDOWPOSRECORD 0xDDC          // in-process, lParam -> tagWindowPosInfo
#define WM_INSTANTVIEWER_OPTIONS 0xDDE    // client -> instant viewer windows (posted)
#define WM_UPNPSEARCHDONE 0x1B7C          // the frame to itself at the end of a UPnP search

// lParam of WM_OPTIONSCHANGED
#define OPTIONS_WINDOW 0x20
#define OPTIONS_SNAPSHOTFOLDER 0x8
#define OPTIONS_BACKUPFOLDER 0x2000

// ---- WM_COPYDATA codes (dwData) -------------------------------------------------
// (the discovery helpers' codes 32898 and 32903 to 32905: zyvcommon/DiscoveryRecords.h)
#define CD_EVENTRECORD 1207          // 812, client -> map viewer
#define CD_VIDEOOPTION 3547          // 48, player / map viewer -> client
#define CD_WINDOWPOSINFO 3548        // 72, player / map viewer -> client
#define CD_INSTANTPLAYREQUEST 32873  // 8080 map viewer -> client; 8148 client -> instant player
#define CD_SITEMAPPLACEMENT 32891    // 72, map viewer -> client
#define CD_PLAYERPLACEMENT 32892     // 72, player -> client
#define CD_DEVICESETUP 32907         // 5680, client -> outside device setup tool

constexpr DWORD CD_VIDEOOPTION_SIZE = 48;  // the first 48 bytes of tagVideoOpt2Info
constexpr DWORD CD_WINDOWPOSINFO_SIZE = 72;
constexpr DWORD CD_INSTANTPLAYREQUEST_SIZE = 8080;
constexpr DWORD CD_INSTANTPLAYMESSAGE_SIZE = 8148;
constexpr DWORD CD_DEVICESETUP_SIZE = 5680;
constexpr DWORD CD_EVENTRECORD_SIZE = 812;

// Window titles by which partners are found.
#define INSTANT_PLAYER_TITLE "Zyvora Instant Player"
#define DEVICE_SETUP_TITLE "RuvoroDeviceSetup"

// A request to play back recorded video around an event (built zero-filled).
struct tagInstantPlayerRequest {
    int32_t Source;  // 0 from an event or alarm of the client, 1 from the map viewer
    int32_t EventItemID;
    char EventText[256];
    int32_t EventTime;  // device time of the event
    int32_t EventTimeZone;
    int32_t EventDST;
    int32_t DeviceID;
    char DeviceName[256];
    int32_t CameraNumber;
    char CameraName[256];
    BYTE Reserved1[272];
    int32_t UserID;
    BYTE Reserved2[260];
    int32_t DeviceID2;
    tagDeviceInfo DeviceInfo;
    int32_t CameraID;
    int32_t CameraNumber2;
    char CameraName2[256];
    BYTE Reserved3[800];
};
static_assert(sizeof(tagInstantPlayerRequest) == 8080);
static_assert(offsetof(tagInstantPlayerRequest, EventItemID) == 4);
static_assert(offsetof(tagInstantPlayerRequest, EventText) == 8);
static_assert(offsetof(tagInstantPlayerRequest, EventTime) == 264);
static_assert(offsetof(tagInstantPlayerRequest, EventTimeZone) == 268);
static_assert(offsetof(tagInstantPlayerRequest, EventDST) == 272);
static_assert(offsetof(tagInstantPlayerRequest, DeviceID) == 276);
static_assert(offsetof(tagInstantPlayerRequest, DeviceName) == 280);
static_assert(offsetof(tagInstantPlayerRequest, CameraNumber) == 536);
static_assert(offsetof(tagInstantPlayerRequest, CameraName) == 540);
static_assert(offsetof(tagInstantPlayerRequest, Reserved1) == 796);
static_assert(offsetof(tagInstantPlayerRequest, UserID) == 1068);
static_assert(offsetof(tagInstantPlayerRequest, Reserved2) == 1072);
static_assert(offsetof(tagInstantPlayerRequest, DeviceID2) == 1332);
static_assert(offsetof(tagInstantPlayerRequest, DeviceInfo) == 1336);
static_assert(offsetof(tagInstantPlayerRequest, DeviceInfo) + offsetof(tagDeviceInfo, Password) == 3660);
static_assert(offsetof(tagInstantPlayerRequest, CameraID) == 7016);
static_assert(offsetof(tagInstantPlayerRequest, CameraNumber2) == 7020);
static_assert(offsetof(tagInstantPlayerRequest, CameraName2) == 7024);
static_assert(offsetof(tagInstantPlayerRequest, Reserved3) == 7280);

// What the client sends the instant player: the request behind 44 zero
// bytes, then the logged-in user's instant-player options.
struct tagInstantPlayerMessage {
    BYTE Reserved[44];
    tagInstantPlayerRequest Request;
    int32_t InstantPlayerOptID;  // -1 when the user has no row
    int32_t UserID;
    int32_t PreSeconds;
    int32_t PostSeconds;
    int32_t PostSeconds2;
    int32_t PostSeconds3;
};
static_assert(sizeof(tagInstantPlayerMessage) == 8148);
static_assert(offsetof(tagInstantPlayerMessage, Request) == 44);
static_assert(offsetof(tagInstantPlayerMessage, InstantPlayerOptID) == 8124);
static_assert(offsetof(tagInstantPlayerMessage, UserID) == 8128);
static_assert(offsetof(tagInstantPlayerMessage, PreSeconds) == 8132);
static_assert(offsetof(tagInstantPlayerMessage, PostSeconds) == 8136);
static_assert(offsetof(tagInstantPlayerMessage, PostSeconds2) == 8140);
static_assert(offsetof(tagInstantPlayerMessage, PostSeconds3) == 8144);

// Clears the password of a device block that is to leave for a window found
// only by its title.
void ClearDeviceInfoPassword(tagDeviceInfo* pDeviceInfo);
