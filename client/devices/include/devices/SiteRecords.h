// One site of the logged-in user with its camera and custom salvo entries,
// as the device and site dialogs copy it by value. The entries are doubly
// linked lists that only the site dialogs fill; the other users of the
// record leave them empty (counts 0, null pointers). In-process only.
#pragma once

struct tagSubSiteDeviceInfo {
    int SubSiteDeviceID;
    int SiteID;
    int DeviceID;
    char DeviceName[256];
    int CameraID;
    int CameraNumber;
    char CameraName[256];
    int TreeStatusDevice;
    int ShowStatusCam;
    int ShowStatusCamMonitor;
    int ShowStatusCamClick;
    int ShowStatusDVR;
    int ShowStatusDVRClick;
    tagSubSiteDeviceInfo* pNext;
    tagSubSiteDeviceInfo* pPrev;
};

struct tagSubSiteScreenLayoutInfo {
    int SubSiteScreenLayoutID;
    int SiteID;
    int ScreenLayoutID;
    char ScreenLayoutName[256];
    int ShowStatusScreen;
    tagSubSiteScreenLayoutInfo* pNext;
    tagSubSiteScreenLayoutInfo* pPrev;
};

struct tagSiteInfo {
    int SiteID;
    int UserID;
    char Name[256];
    char Description[256];
    int TreeStatusSiteTitle;
    int TreeStatusDeviceTitle;
    int TreeStatusScreenLayoutTitle;
    int nDeviceCount;                            // camera entries
    tagSubSiteDeviceInfo* pDevices;              // first camera entry
    int nScreenLayoutCount;                      // salvo entries
    tagSubSiteScreenLayoutInfo* pScreenLayouts;  // first salvo entry
};
