// The window-position and video-option records that travel between the
// programs and are stored in ScreensInfo, WindowPosInfo and VideoOpt2, and
// the device block of one Device row that the programs fill and send.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct tagScreensInfo {
    int32_t ScreensInfoID;  // -1 while not stored
    int32_t UserID;
    int32_t MonitorCount;
    int32_t ScreenWidth;
    int32_t ScreenHeight;
    int32_t VirtualScreenWidth;
    int32_t VirtualScreenHeight;
    int32_t VirtualScreenXPos;
    int32_t VirtualScreenYPos;
    char BarStateProfileName[256];
};

struct tagWindowPosInfo {
    int32_t WindowPosInfoID;  // -1 while not stored
    int32_t UserID;
    int32_t ScreensInfoID;
    int32_t WindowType;
    uint8_t ShowHide;
    uint8_t FullScreen;
    uint8_t Padding[2];
    int32_t WPLength;
    int32_t WPFlag;
    int32_t WPShowCmd;
    int32_t WPMinXPos;
    int32_t WPMinYPos;
    int32_t WPMaxXPos;
    int32_t WPMaxYPos;
    int32_t WPNormalXPos;
    int32_t WPNormalYPos;
    int32_t WPNormalWidth;
    int32_t WPNormalHeight;
    int32_t MonitorCNT;
    int32_t MonitorDBClk;  // -1 when no row was found
};

struct tagVideoOpt2Info {
    int32_t VideoOpt2ID;
    int32_t UserID;
    int32_t CameraID;
    int32_t ResolutionValue;
    int32_t QualityValue;
    int32_t FrameRateValue;
    int32_t BitRateValue;
    int16_t ATC;
    uint8_t Padding[2];
    int32_t VideoFormatValue;
    int32_t Reserved1;  // not stored in the table
    int32_t Reserved2;  // not stored in the table
    int32_t CompressionValue;
    int32_t ModelID;  // not among the 48 bytes the player and map viewer send
};
#pragma pack(pop)

static_assert(sizeof(tagScreensInfo) == 292);
static_assert(offsetof(tagScreensInfo, VirtualScreenYPos) == 32);
static_assert(offsetof(tagScreensInfo, BarStateProfileName) == 36);
static_assert(sizeof(tagWindowPosInfo) == 72);
static_assert(offsetof(tagWindowPosInfo, ShowHide) == 16);
static_assert(offsetof(tagWindowPosInfo, FullScreen) == 17);
static_assert(offsetof(tagWindowPosInfo, WPLength) == 20);
static_assert(offsetof(tagWindowPosInfo, WPNormalHeight) == 60);
static_assert(offsetof(tagWindowPosInfo, MonitorDBClk) == 68);
static_assert(sizeof(tagVideoOpt2Info) == 52);
static_assert(offsetof(tagVideoOpt2Info, ATC) == 28);
static_assert(offsetof(tagVideoOpt2Info, VideoFormatValue) == 32);
static_assert(offsetof(tagVideoOpt2Info, CompressionValue) == 44);
static_assert(offsetof(tagVideoOpt2Info, ModelID) == 48);

#ifndef ZYV_TAG_DEVICE_INFO_DEFINED
#define ZYV_TAG_DEVICE_INFO_DEFINED
// One Device row with its model and firmware resolved (5680 bytes).
struct tagDeviceInfo {
    int DeviceID;
    char Name[256];
    char Description[256];
    int ModelID;
    char ModelName[256];
    int FirmwareID;
    char FirmwareName[256];
    int NumberOfChannels;
    char SerialNumber[256];
    char ConnectionType[256];
    char Connection[512];
    int Port;
    char UserName[256];
    char Password[256];
    char AdministratorOfDevice[256];
    char ContactPhoneNumber[256];
    char Location[5][256];
    char Notes[4][256];
    int Port2, Port3, Port4, Port5;
    uint8_t reserved[268];
};
static_assert(sizeof(tagDeviceInfo) == 5680, "tagDeviceInfo size");
static_assert(offsetof(tagDeviceInfo, ModelID) == 516 && offsetof(tagDeviceInfo, Connection) == 1552 &&
                  offsetof(tagDeviceInfo, Port) == 2064 && offsetof(tagDeviceInfo, UserName) == 2068 &&
                  offsetof(tagDeviceInfo, Password) == 2324 && offsetof(tagDeviceInfo, Port2) == 5396,
              "tagDeviceInfo layout");
#endif
