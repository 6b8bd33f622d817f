// CRunInstantViewer: the instant viewer. OpenDialogInstantViewer opens its
// window, titled "Мгновенный просмотр" (the title by which the client counts
// and finds the viewers), modal to the given owner, and plays the camera live
// through the plug-in manager until the window is closed.
#pragma once

#include <mfc/afxwin.h>

#include <cstddef>
#include <cstdint>

// The device of the event, as the client hands it to the viewer.
struct tagPlugInDeviceInfo {
    int32_t DeviceID;
    char DeviceName[256];
    int32_t ModelID;
    BYTE Reserved1[256];
    int32_t Reserved2;  // -1
    BYTE Reserved3[256];
    char Address[256];  // the device's Connection text
    int32_t Port;
    int32_t Port2;
    BYTE Reserved4[8];
    char UserName[256];
    char Password[256];
    int32_t CameraNumber;  // from 1
    int32_t CameraID;
    BYTE Reserved5[4];  // the record's last four bytes
};
static_assert(sizeof(tagPlugInDeviceInfo) == 1576, "the viewer's device record");
static_assert(offsetof(tagPlugInDeviceInfo, ModelID) == 260 && offsetof(tagPlugInDeviceInfo, Reserved2) == 520 &&
                  offsetof(tagPlugInDeviceInfo, Address) == 780 && offsetof(tagPlugInDeviceInfo, Port) == 1036 &&
                  offsetof(tagPlugInDeviceInfo, Port2) == 1040 && offsetof(tagPlugInDeviceInfo, UserName) == 1052 &&
                  offsetof(tagPlugInDeviceInfo, Password) == 1308 &&
                  offsetof(tagPlugInDeviceInfo, CameraNumber) == 1564 &&
                  offsetof(tagPlugInDeviceInfo, CameraID) == 1568,
              "the viewer's device record's fields");

// The user and the camera: the logged-in user, the device's 5680-byte
// device record (the client's tagDeviceInfo) at 268, the camera's id and name.
struct tagSmallCameraInfo {
    int32_t UserID;
    BYTE Reserved1[264];
    BYTE DeviceInfo[5680];
    int32_t CameraID;
    BYTE Reserved2[4];
    char CameraName[256];
    BYTE Reserved3[4];  // the record's last four bytes
};
static_assert(sizeof(tagSmallCameraInfo) == 6216, "the viewer's camera record");
static_assert(offsetof(tagSmallCameraInfo, DeviceInfo) == 268 && offsetof(tagSmallCameraInfo, CameraID) == 5948 &&
                  offsetof(tagSmallCameraInfo, CameraName) == 5956,
              "the viewer's camera record's fields");

struct tagSnapshotOptInfo;

// The title of every viewer window.
extern const char kInstantViewerTitle[];

class CRunInstantViewer {
public:
    char m_szInstallPath[256] = {};
    char m_szConnectString[256] = {};
    // Plays the camera in a window modal to pParent until it is closed;
    // IDOK when it was shown, -1 when it could not be.
    INT_PTR OpenDialogInstantViewer(int nMode, CWnd* pParent, const tagPlugInDeviceInfo* pDevice,
                                    const tagSmallCameraInfo* pCamera, const tagSnapshotOptInfo* pOptions);
    // The viewer's window while it is open (tests close it), null otherwise.
    static HWND LastWindow();
};
