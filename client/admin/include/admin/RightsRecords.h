// The in-memory forms of users, user groups and their rights: the manager's
// entries, the group being edited with its seven access lists, the device
// list the permission tree shows, and the same records as the shell's cache
// of the logged-in user's rights (one fill serves both).
//
// Lists keep their entries in the order they were added (the order the
// database returned the rows, or the order a dialog added the nodes); every
// routine that shows or writes them walks them front to back in that order.
#pragma once

#include <win/types.h>

#include <vector>

// Fixed identities: the built-in administrator and the administrators' group.
constexpr int kBuiltInAdministratorID = 1;
constexpr int kAdministratorsGroupID = 1;

// Flag columns of the six 64-flag access tables.
constexpr int kAccessFlags = 64;

// What tagUserInfo.Password holds when the User row has a password: the
// manager never loads the stored hash.
constexpr const char kPasswordMask[] = "********";

// One user, as the manager lists it.
struct tagUserInfo {
    int UserID;
    char UserName[256];
    char FullName[256];
    char Description[256];
    int UserGroupID;
    char UserGroupName[256];
    char Password[256];  // kPasswordMask when a password is stored, else empty
    char PhoneNumber[256];
    char Email[256];
    char Note[256];
};

// One list column mirrored from a list-layout row.
struct tagListColumnInfo {
    char Title[256];
    int Width;
    char Note[256];
};

// One member of a group, as the group property dialog lists it.
struct tagUserGroupMemberInfo {
    int UserID;
    char UserName[256];
    char Description[256];
};

// One row of a 64-flag access table.
struct tagDeviceAccessInfo {
    int AccessID;  // the row's key; 0 in a node not yet stored
    int DeviceID;
    int FlagCount;  // the device's count for the table; 0 when the device is not in the device list
    BYTE Flags[kAccessFlags];
};

// One row of HardDriveAccess.
struct tagHardDriveAccessInfo {
    int AccessID;
    int DeviceID;
    int DeviceKnown;  // 1 when the device is in the device list
    BYTE HardDrive;
};

// One device with its model's counts and its cameras (index: camera number - 1).
struct tagDeviceCameraInfo {
    int DeviceID;
    char Name[256];
    int ModelID;
    char ModelName[256];
    int NumberOfChannels, NumberOfSensorInputs, NumberOfRelayOutputs, NumberOfAudioInputs, NumberOfAudioOutputs;
    int CameraID[64];
    char CameraName[64][256];
    char CameraDescription[64][256];
};

// A user group with its thirteen function flags and its seven access lists.
struct tagUserGroupInfo {
    int UserGroupID;  // -1 in a record not yet stored
    char Name[256];
    char Description[256];
    char AccessLevel[256];
    BYTE SetupDevice, SetupUserUserGroup, SetupSite, SetupViewSet, SetupViewRights, SetupOptions, SetupMap,
        SetupGoWebpage, SetupLogHistory, FunctionImageQuality, FunctionQuickRecording, FunctionSaveImage,
        FunctionPrintImage;
    char Note[256];
    std::vector<tagDeviceAccessInfo> CameraAccess;
    std::vector<tagDeviceAccessInfo> SensorInputAccess;
    std::vector<tagDeviceAccessInfo> RelayOutputAccess;
    std::vector<tagDeviceAccessInfo> AudioInAccess;
    std::vector<tagDeviceAccessInfo> AudioOutAccess;
    std::vector<tagDeviceAccessInfo> PTZAccess;
    std::vector<tagHardDriveAccessInfo> HardDriveAccess;
};

// The kinds of device rights, as the permission tree numbers them.
enum ChannelKind : int {
    kKindCamera = 1,
    kKindSensorInput = 2,
    kKindRelayOutput = 3,
    kKindAudioIn = 4,
    kKindAudioOut = 5,
    kKindPTZ = 6,
    kKindHardDrive = 7,
};

namespace admin {

// The list of a 64-flag kind (1 to 6); null for any other kind.
std::vector<tagDeviceAccessInfo>* AccessList(tagUserGroupInfo& group, int kind);
const std::vector<tagDeviceAccessInfo>* AccessList(const tagUserGroupInfo& group, int kind);
// The device's count for a 64-flag kind (the model's channels for cameras and
// PTZ), bounded to kAccessFlags.
int KindCount(const tagDeviceCameraInfo& device, int kind);
// Empties the seven lists and zeroes every other field.
void ClearUserGroup(tagUserGroupInfo& group);
// The defaults of a new group: id -1, empty texts, SetupDevice and
// SetupUserUserGroup 0, the other eleven flags 1, empty lists.
void ResetUserGroup(tagUserGroupInfo& group);

}  // namespace admin
