// The decisions of the device and camera selection panel, apart from its
// window: which devices and cameras a mode lists for the user, the range
// lines, the check limit, and the selection block of a choice. Items carry
// the device id and camera number they stand for; nothing is looked up again
// by its shown name.
#pragma once

#include <playershell/PlayerCaches.h>
#include <playershell/PlayerRecords.h>

#include <mfc/cstring.h>

#include <string>
#include <vector>

namespace talplayer {

// Selection modes: 1 remote, 2 local, 3 backup, 4 export, 5 thumbnail search,
// 6 timeline search.
bool IsSingleCameraMode(int mode);
// Whether a device of the model is listed in the mode (maker group 4 never).
bool IsListableInMode(int mode, int modelId);
// The tree image of a device of the model's kind.
int DeviceImageForModel(int modelId);

struct PanelCamera {
    int number = 0;  // the camera's number on the device (1..128)
    CString name;    // as shown
};
struct PanelDevice {
    int deviceId = 0;
    int modelId = 0;
    int image = 0;
    CString name;  // as shown
    std::vector<PanelCamera> cameras;
};

// The devices and cameras the panel lists, in the order their cache nodes
// were read: every cached device for group 1, otherwise the devices of the
// camera-access list that have the hard-drive right, with their permitted
// cameras only.
std::vector<PanelDevice> ListPanelDevices(int mode, const PlayerCaches& caches);

// The range combo's lines for a device of n cameras: "1 - 16", "17 - 32", ...
std::vector<std::string> CameraRangeLines(int cameraCount);
// Whether one more camera of a device may be checked (at most 16).
inline bool MayCheckAnother(int checkedOfDevice) { return checkedOfDevice < 16; }

// The selection block of a choice: the device's row (through the caches'
// device reader) and, for each chosen camera number (lowest first, at most
// 16), the camera of that number. The channel mask receives the numbers.
// False when the device has no row (the block then stays zeroed).
bool BuildSelection(PlayerCaches& caches, int deviceId, const std::vector<int>& cameraNumbers,
                    tagDeviceSelectInfo* block, DWORD mask[4], CString cameraNames[129]);

}  // namespace talplayer
