// The logged-in user's rights and settings, cached for the whole session and
// read by every window of the client (UI thread only). The application object
// fills them after the login and on CTalvoraApp::ReloadUserSettings; lists
// are rebuilt wholesale, never updated in place. Lists are kept in query
// order (the first row read first); a walk "from the last node back to the
// first" goes from the back of the vector to its front.
#pragma once

#include <admin/RightsRecords.h>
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
// The group's rights with their seven access lists (the lists below are
// those of _UserGroupInfo, by their former names).
extern std::vector<tagDeviceCameraInfo> _DeviceCache;
// The favourite cameras: the Camera rows marked Favorite, read at login and
// on every reload of the user's settings, by device and camera number.
struct tagFavoriteCamera {
    int DeviceID;
    int CameraNumber;
};
extern std::vector<tagFavoriteCamera> _Favorites;
// The marked cameras of the setup database, by device and camera number;
// false (out untouched) when the rows cannot be read.
bool ReadFavoriteCameras(class CDatabase* db, std::vector<tagFavoriteCamera>& out);
extern std::vector<tagDeviceAccessInfo>& _CameraAccess;
extern std::vector<tagDeviceAccessInfo>& _SensorInputAccess;
extern std::vector<tagDeviceAccessInfo>& _RelayOutputAccess;
extern std::vector<tagDeviceAccessInfo>& _AudioInAccess;
extern std::vector<tagDeviceAccessInfo>& _AudioOutAccess;
extern std::vector<tagDeviceAccessInfo>& _PTZAccess;
extern std::vector<tagHardDriveAccessInfo>& _HardDriveAccess;
extern std::vector<tagScreenLayoutNode> _ScreenLayouts;
extern std::vector<tagSiteNode> _Sites;
extern tagCustomCaption _CustomCaptions[4];

// Per-user settings (defaults until loaded).
extern tagFontOptInfo _FontOptInfo;
extern tagWindowOptInfo _WindowOptInfo;
extern int _nRecordTime;           // minutes, default 5
extern int _nEventConnectionMode;  // default 2: events only from devices on screen
extern tagEventViewInfo _EventViewInfo;
extern int _nDialogicChannelCount;  // telephone lines, default 1
// The telephone sender threads the frame spreads its jobs over (start-up: 32).
extern int _nPhoneChannelCount;
extern CString _strPhoneAreaCode;     // default "02"
extern CString _strPhoneOutsideLine;  // default "7"
// Further option records of the frame (loaded by CMainFrame).
extern tagSnapshotOptInfo _SnapshotOptInfo;
extern tagScreenSaverOptInfo _ScreenSaverOptInfo;
extern tagInstantPlayerOptInfo _InstantPlayerOptInfo;

// The cached device, or null.
const tagDeviceCameraInfo* FindCachedDevice(int nDeviceID);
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
// The provisional MapComponentsIDs of new map places: 30000 from start-up on
// (see NewProvisionalMapComponentsId).
extern int _nMapKey;
