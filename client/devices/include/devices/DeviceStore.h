// Writing registered devices: a device with its cameras and its site
// entries, an edit of its row, a delete of everything that belongs to it.
// Each write is one transaction on the setup database: it is stored whole or
// not at all.
#pragma once

#include <db/afxdb.h>
#include <videowall/MonitorRecords.h>

#include <string>
#include <vector>

namespace devices {

// Highest camera number a device can have.
constexpr int kMaxCameras = 64;

enum class StoreResult {
    Stored,    // written and committed
    NotFound,  // the device's row is gone (another station deleted it)
    Failed,    // the database refused a step; nothing was written
};

// Whether the connection-type text takes the address into the Device row:
// the static address and the five types whose address is typed as text
// ("Доменное имя " with its trailing blank, as the type list holds it).
bool ConnectionIsWritten(const char* connectionType);

// Adds the device (DeviceID ignored): its Device row, Camera rows 1 to
// cameraCount (bounded to kMaxCameras) named cameraWord + " %d", and for
// siteID >= 0 one SubSiteDevice row per camera (TreeStatusDevice 1). On
// Stored, info.DeviceID is the key the insert wrote.
StoreResult InsertDevice(CDatabase& db, tagDeviceInfo& info, int cameraCount, int siteID, const char* cameraWord,
                         bool writeConnection);

// One camera row of a device, as the camera-name dialogs show it.
struct tagCameraNameInfo;

// Adds the device (DeviceID ignored) with the given camera rows (numbers
// outside 1 to kMaxCameras are left out) and, for siteID >= 0, one
// SubSiteDevice row (TreeStatusDevice 1) per stored camera whose number is at
// most siteCameras, in one transaction. On Stored, info.DeviceID is the key
// the insert wrote.
StoreResult InsertDeviceWithCameras(CDatabase& db, tagDeviceInfo& info, const std::vector<tagCameraNameInfo>& cameras,
                                    int siteID, int siteCameras, bool writeConnection = true);

// Rewrites the Device row of info.DeviceID (cameras and site rows are left).
StoreResult UpdateDevice(CDatabase& db, const tagDeviceInfo& info, bool writeConnection);

// Deletes the Device rows of the id and name, with the device's Camera and
// SubSiteDevice rows. NotFound when no Device row matches.
StoreResult DeleteDevice(CDatabase& db, int deviceID, const char* name);

// One camera row of a device, as the camera-name dialogs show it.
struct tagCameraNameInfo {
    int CameraID;  // 0 when the channel has no Camera row
    int DeviceID;
    int CameraNumber;  // 1 to kMaxCameras
    char Name[256];
    char Description[256];
};

// One row per channel 1 to channels (bounded to kMaxCameras): the Camera
// row of that number, or CameraID 0 and empty texts where there is none.
// anyRow tells whether the device has a Camera row at all (numbers outside
// 1 to kMaxCameras are not shown). A database error reads as no row.
std::vector<tagCameraNameInfo> ReadDeviceCameras(CDatabase& db, int deviceID, int channels, bool& anyRow);

// True when another camera of the device (another CameraID) has exactly
// this name (letter case counts). A database error counts as used.
bool IsCameraNameUsed(CDatabase& db, int deviceID, int cameraID, const char* name);

// Renames the camera in one transaction: its Camera row (DeviceID, number,
// name, description), and the CameraName of its SubSiteDevice and
// SubScreenLayout rows. NotFound when the Camera row is gone; a number
// outside 1 to kMaxCameras is Failed; nothing is written then.
StoreResult RenameCamera(CDatabase& db, const tagCameraNameInfo& camera);

// Writes the four custom captions (CustomCaptionID 1 to 4: the caption,
// an empty note) in one transaction; NotFound when one of the rows is
// missing or read-only, and then none is changed.
StoreResult SaveCustomCaptions(CDatabase& db, const std::string (&captions)[4]);

// True when a Device row has the name and a DeviceID other than
// exceptDeviceID (-1 when adding). Throws nothing; a database error counts
// as used, so no duplicate is written on a guess.
bool IsDeviceNameUsed(CDatabase& db, const char* name, int exceptDeviceID);

}  // namespace devices
