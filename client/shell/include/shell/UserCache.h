// The logged-in user's rights and settings, cached for the whole session and
// read by every window of the client (UI thread only). The application object
// fills them after the login and on CTalvoraApp::ReloadUserSettings; lists
// are rebuilt wholesale, never updated in place. Lists are kept in query
// order (the first row read first); a walk "from the last node back to the
// first" goes from the back of the vector to its front.
#pragma once

#include <shell/FrameRecords.h>

#include <mfc/cstring.h>

#include <vector>

// The logged-in user (filled by the login from the User row). The password
// is not kept here: the login checks it and forgets it.
struct tagLoginUserInfo {
    int UserID = -1;
    char UserName[256] = {};
    char FullName[256] = {};
    char Description[256] = {};
    int UserGroupID = 0;
    char PhoneNumber[256] = {};
    char Email[256] = {};
    char Note[256] = {};
};

// The user's group with its function rights.
struct tagUserGroupInfo {
    int UserGroupID;
    char Name[256];
    char Description[256];
    char AccessLevel[256];
    BYTE SetupDevice, SetupUserUserGroup, SetupSite, SetupViewSet, SetupViewRights, SetupOptions, SetupMap,
        SetupGoWebpage, SetupLogHistory, FunctionImageQuality, FunctionQuickRecording, FunctionSaveImage,
        FunctionPrintImage;
    char Note[256];
};

// One device with its model and cameras.
struct tagCachedDevice {
    int DeviceID;
    char Name[256];
    int ModelID;
    char ModelName[256];
    int NumberOfChannels, NumberOfSensorInputs, NumberOfRelayOutputs, NumberOfAudioInputs, NumberOfAudioOutputs;
    int CameraID[64];
    char CameraName[64][256];
    char CameraDescription[64][256];
};

// One row of an access table of the user's group.
struct tagAccessRow {
    int RowID;
    int DeviceID;
    int Count;       // valid flags: the device's channel, input or output count; 0 when not cached
    BYTE Flags[64];
};

struct tagHardDriveAccessRow {
    int RowID;
    int DeviceID;
    int DeviceKnown;   // 1 when the device is cached
    BYTE HardDrive;
};

struct tagScreenLayoutItem {
    int SubScreenLayoutID, ScreenLayoutID, ScreenNumber, DeviceID;
    char DeviceName[256];
    int CameraID, CameraNumber;
    char CameraName[256];
};
struct tagScreenLayoutNode {
    int ScreenLayoutID, UserID;
    char Name[256];
    char Description[256];
    int ScreenType;
    std::vector<tagScreenLayoutItem> Items;
};

struct tagSiteDevice {
    int SubSiteDeviceID, SiteID, DeviceID;
    char DeviceName[256];
    int CameraID, CameraNumber;
    char CameraName[256];
    int TreeStatusDevice;
    BYTE ShowStatusCam;
    int ShowStatusCamMonitor, ShowStatusCamClick;
    BYTE ShowStatusDVR;
    int ShowStatusDVRClick;
};
struct tagSiteLayout {
    int SubSiteScreenLayoutID, SiteID, ScreenLayoutID;
    char ScreenLayoutName[256];
    int ShowStatusScreen;
};
struct tagSiteNode {
    int SiteID, UserID;
    char Name[256];
    char Description[256];
    int TreeStatusSiteTitle, TreeStatusDeviceTitle, TreeStatusScreenLayoutTitle;
    std::vector<tagSiteDevice> Devices;
    std::vector<tagSiteLayout> Layouts;
};

struct tagCustomCaption {
    int CustomCaptionID;
    char CustomCaption[256];
    char Note[256];
};

struct tagEventViewInfo {
    BYTE Popup;
    BYTE Sound;
};

struct tagDevicePhoneInfo {
    int DevicePhoneInfoID, UserID;
    char AreaCode[256];
    char OutsideLine[256];
    int AvailableLineCount;
};

// ---- the cache ------------------------------------------------------------------
extern tagLoginUserInfo _UserInfo;
extern tagUserGroupInfo _UserGroupInfo;
extern std::vector<tagCachedDevice> _DeviceCache;
extern std::vector<tagAccessRow> _CameraAccess;
extern std::vector<tagAccessRow> _SensorInputAccess;
extern std::vector<tagAccessRow> _RelayOutputAccess;
extern std::vector<tagAccessRow> _AudioInAccess;
extern std::vector<tagAccessRow> _AudioOutAccess;
extern std::vector<tagAccessRow> _PTZAccess;
extern std::vector<tagHardDriveAccessRow> _HardDriveAccess;
extern std::vector<tagScreenLayoutNode> _ScreenLayouts;
extern std::vector<tagSiteNode> _Sites;
extern tagCustomCaption _CustomCaptions[4];

// Per-user settings (defaults until loaded).
extern tagFontOptInfo _FontOptInfo;
extern tagWindowOptInfo _WindowOptInfo;
extern int _nRecordTime;             // minutes, default 5
extern int _nEventConnectionMode;    // default 2: events only from devices on screen
extern tagEventViewInfo _EventViewInfo;
extern int _nDialogicChannelCount;   // telephone lines, default 1
// The telephone sender threads the frame spreads its jobs over (start-up: 32).
extern int _nPhoneChannelCount;
extern CString _strPhoneAreaCode;    // default "02"
extern CString _strPhoneOutsideLine; // default "7"
// Further option records of the frame (loaded by CMainFrame).
extern tagSnapshotOptInfo _SnapshotOptInfo;
extern tagScreenSaverOptInfo _ScreenSaverOptInfo;
extern tagInstantPlayerOptInfo _InstantPlayerOptInfo;

// The administrators' group sees every device.
constexpr int kAdministratorsGroupID = 1;

// The cached device, or null.
const tagCachedDevice* FindCachedDevice(int nDeviceID);
// Default settings of a user without rows.
void SetDefaultFontOptions(tagFontOptInfo& info, int nUserID);
void SetDefaultWindowOptions(tagWindowOptInfo& info, int nUserID);

// ---- the frame's per-user caches (replaced wholesale by their reloads) ----------
extern std::vector<tagFilterRow> _FilterDeviceCache;
extern std::vector<tagFilterRow> _FilterEventCache;
extern std::vector<tagFilterRow> _AlarmFilterDeviceCache;
extern std::vector<tagFilterRow> _AlarmFilterEventCache;
extern std::vector<tagVideoOptRow> _VideoOptionCache;
extern std::vector<tagAudioOptRow> _AudioOptionCache;
// The process-wide connection numbers of the device table's entries: 10000
// from start-up on, one more per added entry, never reused.
extern int _nEventDeviceKey;
