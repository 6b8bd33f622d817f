// Records of the device finders that the operator client's and the NVR
// setup's main frames relay to their device lists: what the discovery helper
// programs send as WM_COPYDATA, what a frame builds from a hosted control's
// event, and the ACTi search's results. Every text is zero-terminated within
// its field.
#pragma once

#include <cstddef>

#include <win/types.h>

// WM_COPYDATA codes of the discovery helpers' records.
#define CD_SEARCHRESULT 32898      // 768, search helper (no effect in the client)
#define CD_CAMERADISCOVERED 32903  // 768, camera discovery helper
#define CD_UPNPDEVICE 32904        // 1792, UPnP helper
#define CD_UPNPSEARCHEND 32905     // 0, UPnP helper

// WM_COPYDATA 32898: a camera a search helper found.
struct tagSearchResultInfo {
    char IPAddress[256];
    char Name[256];
    char SerialNumber[256];  // twelve hexadecimal digits
};
static_assert(sizeof(tagSearchResultInfo) == 768);
static_assert(offsetof(tagSearchResultInfo, Name) == 256);
static_assert(offsetof(tagSearchResultInfo, SerialNumber) == 512);

// WM_COPYDATA 32903 from the camera discovery helper.
struct tagDiscoveredCameraInfo {
    char IPAddress[256];
    char ModelName[256];
    char MACAddress[256];  // hex pairs joined by "-"
};
static_assert(sizeof(tagDiscoveredCameraInfo) == 768);
static_assert(offsetof(tagDiscoveredCameraInfo, ModelName) == 256);
static_assert(offsetof(tagDiscoveredCameraInfo, MACAddress) == 512);

// WM_COPYDATA 32904 from the UPnP search helper.
struct tagUPnPDeviceInfo {
    char ModelName[256];
    char FriendlyName[256];
    char Description[256];
    char ManufacturerName[256];
    char ModelNumber[256];
    char PresentationURL[256];
    char SerialNumber[256];
};
static_assert(sizeof(tagUPnPDeviceInfo) == 1792);
static_assert(offsetof(tagUPnPDeviceInfo, FriendlyName) == 256);
static_assert(offsetof(tagUPnPDeviceInfo, Description) == 512);
static_assert(offsetof(tagUPnPDeviceInfo, ManufacturerName) == 768);
static_assert(offsetof(tagUPnPDeviceInfo, ModelNumber) == 1024);
static_assert(offsetof(tagUPnPDeviceInfo, PresentationURL) == 1280);
static_assert(offsetof(tagUPnPDeviceInfo, SerialNumber) == 1536);

// A device the FlexWATCH discovery control reported, as the frame hands it
// to the device manager (built zero-filled).
struct tagSfiDeviceInfo {
    char IPAddress[256];
    char Reserved1[1024];
    char ModelName[256];
    char MACAddress[256];
};
static_assert(sizeof(tagSfiDeviceInfo) == 1792);
static_assert(offsetof(tagSfiDeviceInfo, ModelName) == 1280);
static_assert(offsetof(tagSfiDeviceInfo, MACAddress) == 1536);

// One well-formed ACTi reply: the port it came to ("6005" or "6006", no
// terminating zero) and its payload (a 164-byte payload is followed by zeros).
struct tagActiSearchResult {
    char Tag[4];
    BYTE Payload[256];
};
static_assert(sizeof(tagActiSearchResult) == 260);
static_assert(offsetof(tagActiSearchResult, Payload) == 4);

// Offsets of the fields the client reads inside an ACTi reply's payload.
constexpr size_t ACTI_PAYLOAD_MODEL = 24;     // 8 characters, no dash
constexpr size_t ACTI_PAYLOAD_ADDRESS2 = 32;  // 16, used when the next one is empty
constexpr size_t ACTI_PAYLOAD_ADDRESS = 48;   // 16
constexpr size_t ACTI_PAYLOAD_MAC = 80;       // 32
constexpr size_t ACTI_PAYLOAD_PORT = 148;     // unsigned 16-bit, little-endian

// One ACTi device as the device manager reads it from the frame's array.
struct tagActiDeviceInfo {
    char IPAddress[16];
    char MACAddress[32];
    char ModelCode[8];  // copied as it came; not necessarily terminated
    DWORD Port;
};
static_assert(sizeof(tagActiDeviceInfo) == 60);
static_assert(offsetof(tagActiDeviceInfo, MACAddress) == 16);
static_assert(offsetof(tagActiDeviceInfo, ModelCode) == 48);
static_assert(offsetof(tagActiDeviceInfo, Port) == 56);
