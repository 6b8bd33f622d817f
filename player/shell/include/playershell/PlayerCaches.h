// What the player keeps of its user from the setup database: the user row,
// the group's rights and access lists, the device cache with models and
// cameras, layouts, sites, captions and the user's settings. Lists keep the
// order the rows were read in. Every loader opens the given connection with
// the connection string when it is closed; "cannot open" is reported through
// the result (the caller shows string 209).
#pragma once

#include <clientdb/records.h>
#include <db/afxdb.h>
#include <mfc/cstring.h>

#include <vector>

namespace talplayer {

struct PlayerUser {
    int UserID = 0;
    CString UserName, FullName, Description;
    int UserGroupID = 0;
    CString PhoneNumber, Email, Note;
};

struct PlayerGroupRights {
    int UserGroupID = 0;
    CString Name, Description, AccessLevel;
    bool SetupDevice = false, SetupUserUserGroup = false, SetupSite = false, SetupViewSet = false,
         SetupViewRights = false, SetupOptions = false, SetupMap = false, SetupGoWebpage = false,
         SetupLogHistory = false, FunctionImageQuality = false, FunctionQuickRecording = false,
         FunctionSaveImage = false, FunctionPrintImage = false;
    CString Note;
};

struct PlayerCamera {
    int CameraID = 0;  // 0: no camera of this number
    CString Name, Description;
};

struct PlayerDevice {
    int DeviceID = 0;
    CString Name;
    int ModelID = 0;
    CString ModelName;
    int Channels = 0, SensorInputs = 0, RelayOutputs = 0, AudioInputs = 0, AudioOutputs = 0;
    PlayerCamera Cameras[64];  // by camera number - 1
};

struct PlayerAccess {
    int Key = 0, DeviceID = 0;
    int Count = 0;  // the device's count of the list's kind; 0 when not cached
    bool Flags[64] = {};
};

struct PlayerDriveAccess {
    int HardDriveID = 0, DeviceID = 0;
    bool DeviceKnown = false, HardDrive = false;
};

struct PlayerScreenEntry {
    int SubScreenLayoutID = 0, ScreenLayoutID = 0, ScreenNumber = 0, DeviceID = 0;
    CString DeviceName;
    int CameraID = 0, CameraNumber = 0;
    CString CameraName;
};
struct PlayerLayout {
    int ScreenLayoutID = 0, UserID = 0;
    CString Name, Description;
    int ScreenType = 0;
    std::vector<PlayerScreenEntry> Screens;
};

struct PlayerSiteDevice {
    int SubSiteDeviceID = 0, SiteID = 0, DeviceID = 0;
    CString DeviceName;
    int CameraID = 0, CameraNumber = 0;
    CString CameraName;
};
struct PlayerSiteLayout {
    int SubSiteScreenLayoutID = 0, SiteID = 0, ScreenLayoutID = 0;
    CString ScreenLayoutName;
};
struct PlayerSite {
    int SiteID = 0, UserID = 0;
    CString Name, Description;
    std::vector<PlayerSiteDevice> Devices;
    std::vector<PlayerSiteLayout> Layouts;
};

struct PlayerCaption {
    int CustomCaptionID = 0;
    CString Caption, Note;
};

struct PlayerSnapshotSettings {
    int SnapshotID = -1, UserID = 0;
    CString FolderName;
    int FileFormat = 1;  // 0 BMP, 1 JPEG
};
struct PlayerBackupSettings {
    int BackupID = -1, UserID = 0;
    CString FolderName;
};
struct PlayerWindowOptions {
    int WindowOptID = -1, UserID = 0;
    int WindowMode = 1, YUVRGB = 1, Render = 1;
    bool OSD = false, Deinterlace = false;
};

// The access lists in the order the group's rights are read.
enum PlayerAccessList {
    ACCESS_CAMERA,
    ACCESS_SENSOR,
    ACCESS_RELAY,
    ACCESS_AUDIOIN,
    ACCESS_AUDIOOUT,
    ACCESS_PTZ,
    ACCESS_LISTS
};

class PlayerCaches {
public:
    // The connection every loader uses, opened with connect when closed.
    void SetDatabase(CDatabase* db, const CString& connect) {
        m_pDb = db;
        m_strConnect = connect;
    }
    // False when the connection is closed and cannot be opened.
    bool EnsureOpen();

    // TRUE when the User row was read.
    bool LoadUser(int userId);
    bool IsUserInGroup(int userId, int groupId);
    // The user must still be in the cached group; then the device cache, the
    // group's rights and (as asked) layouts, sites and captions are replaced.
    bool ReloadUserSettings(bool layouts, bool sites, bool captions);
    // The UserGroup row (none: failure) and the seven access tables.
    bool LoadGroupRights(int groupId);
    // The user's row or the default (folders under the install folder).
    void LoadSnapshotSettings(const CString& installFolder);
    void LoadBackupSettings(const CString& installFolder);
    void LoadWindowOptions();

    CString GetModelName(int modelId);
    int GetModelChannelCount(int modelId);
    CString GetFirmwareName(int firmwareId);
    // 1 when the Device row was read into the block (password opened through
    // the data layer's credential reader).
    int LoadDeviceInfo(int deviceId, tagDeviceInfo* info);

    const PlayerDevice* FindDevice(int deviceId) const;
    void FreeAll();

    PlayerUser m_user;
    PlayerGroupRights m_rights;
    std::vector<PlayerDevice> m_devices;
    std::vector<PlayerAccess> m_access[ACCESS_LISTS];
    std::vector<PlayerDriveAccess> m_drives;
    std::vector<PlayerLayout> m_layouts;
    std::vector<PlayerSite> m_sites;
    PlayerCaption m_captions[4];
    PlayerSnapshotSettings m_snapshot;
    PlayerBackupSettings m_backup;
    PlayerWindowOptions m_windowOptions;

private:
    bool LoadDevices();
    template <class RS>
    bool LoadAccess(int groupId, std::vector<PlayerAccess>* list, int PlayerDevice::*count);
    bool LoadDrives(int groupId);
    bool LoadLayouts();
    bool LoadSites();
    bool LoadCaptions();

    CDatabase* m_pDb = nullptr;
    CString m_strConnect;
};

}  // namespace talplayer
