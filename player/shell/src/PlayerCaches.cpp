/*
 * Fills in-memory caches from the client database for one user: account, group rights, devices,
 * access flags, layouts, sites, captions and a few option records. LoadUser supplies the user and
 * group IDs that the later loads filter by, so it has to come first. ReloadUserSettings then runs
 * the list loads in order, devices before access rows, because the access rows take their counts
 * from the cached devices. Queries go through UseRecordset, with a lambda that copies the rows
 * out, and share one database that EnsureOpen opens on demand. The single-record lookups for
 * models, firmware and device details query the database directly and bypass the cached lists.
 */
#include <playershell/PlayerCaches.h>
#include <playershell/PlayerRecordsets.h>

#include <clientdb/credentials.h>
#include <clientdb/recordsets.h>
#include <clientdb/userecordset.h>
#include <win/utf8text.h>

#include <cstring>
#include <unordered_map>

namespace talplayer {

using clientdb::UseRecordset;
using zyv::Utf8CopyToField;

namespace {

// Puts one integer into a filter text, so the format needs exactly one %d: "[UserID] = %d" with 7
// gives "[UserID] = 7".
CString Filter(const char* format, int a) {
    CString f;
    f.Format(format, a);
    return f;
}

// Reads a column by position and accepts whichever of four variant types the driver delivers for a
// flag. Anything else, a NULL column included, counts as false.
bool FieldBool(CRecordset& rs, short index) {
    CDBVariant v;
    rs.GetFieldValue(index, v);
    switch (v.m_dwType) {
    case DBVT_BOOL: return v.m_boolVal != 0;
    case DBVT_UCHAR: return v.m_chVal != 0;
    case DBVT_SHORT: return v.m_iVal != 0;
    case DBVT_LONG: return v.m_lVal != 0;
    default: return false;
    }
}

// Same idea for integers: narrower types are widened to LONG, and NULL or an unexpected type gives
// 0.
LONG FieldLong(CRecordset& rs, short index) {
    CDBVariant v;
    rs.GetFieldValue(index, v);
    switch (v.m_dwType) {
    case DBVT_LONG: return v.m_lVal;
    case DBVT_SHORT: return v.m_iVal;
    case DBVT_UCHAR: return v.m_chVal;
    case DBVT_BOOL: return v.m_boolVal;
    default: return 0;
    }
}

}  // namespace

// Opens the database on first need and reuses it while it stays open. Callers get false for a
// missing database object or a failed connect, not a CDBException.
bool PlayerCaches::EnsureOpen() {
    if (!m_pDb) return false;
    if (m_pDb->IsOpen()) return true;
    try {
        // noOdbcDialog keeps the driver from prompting the user; incomplete connection data then
        // ends as a failure.
        return m_pDb->OpenEx(m_strConnect, CDatabase::noOdbcDialog) != FALSE;
    } catch (CDBException* e) {
        // An MFC exception caught by pointer must be released with Delete, or it leaks.
        e->Delete();
    }
    return false;
}

// Copies the user's row into m_user and returns whether one was found. With no row m_user keeps
// its earlier content, so check the result before using the IDs.
bool PlayerCaches::LoadUser(int userId) {
    if (!EnsureOpen()) return false;
    bool found = false;
    UseRecordset<CRSUser>(m_pDb, Filter("[UserID] = %d", userId), nullptr, [&](CRSUser& rs) {
        if (rs.IsEOF()) return;
        m_user.UserID = rs.m_UserID;
        m_user.UserName = rs.m_UserName;
        m_user.FullName = rs.m_FullName;
        m_user.Description = rs.m_Description;
        m_user.UserGroupID = rs.m_UserGroupID;
        m_user.PhoneNumber = rs.m_PhoneNumber;
        m_user.Email = rs.m_Email;
        m_user.Note = rs.m_Note;
        found = true;
    });
    return found;
}

// Asks the database, not the cache, whether the user still belongs to the group; a row matching
// both IDs is enough.
bool PlayerCaches::IsUserInGroup(int userId, int groupId) {
    if (!EnsureOpen()) return false;
    CString f;
    f.Format("[UserID] = %d AND [UserGroupID] = %d", userId, groupId);
    bool found = false;
    UseRecordset<CRSUser>(m_pDb, f, nullptr, [&](CRSUser& rs) { found = !rs.IsEOF(); });
    return found;
}

// Linear search in the cached list. The pointer refers into m_devices, so it goes stale once
// LoadDevices or FreeAll changes that vector. An unknown ID gives null.
const PlayerDevice* PlayerCaches::FindDevice(int deviceId) const {
    for (const PlayerDevice& d : m_devices)
        if (d.DeviceID == deviceId) return &d;
    return nullptr;
}

// One read per table (Device, Camera, Model) joined here: the same entries
// as a Camera and a Model query per device.
bool PlayerCaches::LoadDevices() {
    // The old list goes first, so a failed load can leave it empty or partly filled. The database
    // must already be open, as nothing here opens it.
    m_devices.clear();
    struct ModelCounts {
        CString name;
        int counts[5];
    };
    // Models are read before devices so that each device row can pick up its model name and counts
    // from memory.
    std::unordered_map<int, ModelCounts> models;
    bool ok = UseRecordset<CRSModel>(m_pDb, "", nullptr, [&](CRSModel& rs) {
        for (; !rs.IsEOF(); rs.MoveNext())
            models[rs.m_ModelID] = {rs.m_ModelName,
                                    {rs.m_NumberOfChannels, rs.m_NumberOfSensorInputs, rs.m_NumberOfRelayOutputs,
                                     rs.m_NumberOfAudioInputs, rs.m_NumberOfAudioOutputs}};
    });
    // Maps a device ID to its position in m_devices. Positions stay valid while push_back
    // reallocates the vector; pointers would not.
    std::unordered_map<int, size_t> index;
    ok = ok && UseRecordset<CRSDevice>(m_pDb, "", nullptr, [&](CRSDevice& rs) {
             for (; !rs.IsEOF(); rs.MoveNext()) {
                 PlayerDevice d;
                 d.DeviceID = rs.m_DeviceID;
                 d.Name = rs.m_Name;
                 d.ModelID = rs.m_ModelID;
                 auto m = models.find(d.ModelID);
                 // A device whose model is unknown is still listed, just without model name and
                 // counts.
                 if (m != models.end()) {
                     d.ModelName = m->second.name;
                     d.Channels = m->second.counts[0];
                     d.SensorInputs = m->second.counts[1];
                     d.RelayOutputs = m->second.counts[2];
                     d.AudioInputs = m->second.counts[3];
                     d.AudioOutputs = m->second.counts[4];
                 }
                 // Taken before the push_back, the size is the position the new device will get: 0
                 // for the first one.
                 index[d.DeviceID] = m_devices.size();
                 m_devices.push_back(std::move(d));
             }
         });
    ok = ok && UseRecordset<CRSCamera>(m_pDb, "", nullptr, [&](CRSCamera& rs) {
             for (; !rs.IsEOF(); rs.MoveNext()) {
                 auto it = index.find(rs.m_DeviceID);
                 // Camera numbers start at 1 and the array at 0, so 1 goes to slot 0 and 64 to
                 // slot 63. The range test guards the array, and cameras of unlisted devices are
                 // skipped.
                 if (it == index.end() || rs.m_CameraNumber < 1 || rs.m_CameraNumber > 64) continue;
                 PlayerCamera& c = m_devices[it->second].Cameras[rs.m_CameraNumber - 1];
                 c.CameraID = rs.m_CameraID;
                 c.Name = rs.m_Name;
                 c.Description = rs.m_Description;
             }
         });
    return ok;
}

// Loads one access table for a group. The recordset type picks the table, and the member pointer
// picks which device count goes with it, so one body serves six tables. Columns are read by
// position: 0 is the key, 2 the device and 3 to 66 the flags, so the column order of these
// recordsets matters.
template <class RS>
bool PlayerCaches::LoadAccess(int groupId, std::vector<PlayerAccess>* list, int PlayerDevice::*count) {
    list->clear();
    return UseRecordset<RS>(m_pDb, Filter("[UserGroupID] = %d", groupId), nullptr, [&](RS& rs) {
        for (; !rs.IsEOF(); rs.MoveNext()) {
            PlayerAccess a;
            a.Key = FieldLong(rs, 0);
            a.DeviceID = FieldLong(rs, 2);
            // Needs m_devices to be loaded already. For a device not in the cache, Count keeps its
            // initial value and the row is still added.
            if (const PlayerDevice* d = FindDevice(a.DeviceID)) a.Count = d->*count;
            for (short i = 0; i < 64; ++i) a.Flags[i] = FieldBool(rs, static_cast<short>(3 + i));
            list->push_back(a);
        }
    });
}

// Rows for devices missing from the cache are kept too; the third value records whether the device
// was found.
bool PlayerCaches::LoadDrives(int groupId) {
    m_drives.clear();
    return UseRecordset<CRSHardDriveAccess>(
        m_pDb, Filter("[UserGroupID] = %d", groupId), nullptr, [&](CRSHardDriveAccess& rs) {
            for (; !rs.IsEOF(); rs.MoveNext())
                m_drives.push_back({(int)rs.m_HardDriveID, (int)rs.m_DeviceID, FindDevice(rs.m_DeviceID) != nullptr,
                                    rs.m_HardDrive != FALSE});
        });
}

// Reads the group's row, then its access tables and drives. A failed query or a missing group
// returns false before any access list is touched. LoadDevices must have run, since the access
// rows look devices up.
bool PlayerCaches::LoadGroupRights(int groupId) {
    if (!EnsureOpen()) return false;
    bool found = false;
    bool ok = UseRecordset<CRSUserGroup>(m_pDb, Filter("[UserGroupID] = %d", groupId), nullptr, [&](CRSUserGroup& rs) {
        if (rs.IsEOF()) return;
        PlayerGroupRights& r = m_rights;
        r.UserGroupID = rs.m_UserGroupID;
        r.Name = rs.m_Name;
        r.Description = rs.m_Description;
        r.AccessLevel = rs.m_AccessLevel;
        r.SetupDevice = rs.m_SetupDevice;
        r.SetupUserUserGroup = rs.m_SetupUserUserGroup;
        r.SetupSite = rs.m_SetupSite;
        r.SetupViewSet = rs.m_SetupViewSet;
        r.SetupViewRights = rs.m_SetupViewRights;
        r.SetupOptions = rs.m_SetupOptions;
        r.SetupMap = rs.m_SetupMap;
        r.SetupGoWebpage = rs.m_SetupGoWebpage;
        r.SetupLogHistory = rs.m_SetupLogHistory;
        r.FunctionImageQuality = rs.m_FunctionImageQuality;
        r.FunctionQuickRecording = rs.m_FunctionQuickRecording;
        r.FunctionSaveImage = rs.m_FunctionSaveImage;
        r.FunctionPrintImage = rs.m_FunctionPrintImage;
        r.Note = rs.m_Note;
        found = true;
    });
    if (!ok || !found) return false;
    // The && chain stops at the first failure, and lists after that point are not reloaded. PTZ
    // access uses the channel count, as camera access does.
    return LoadAccess<CRSCameraAccess>(groupId, &m_access[ACCESS_CAMERA], &PlayerDevice::Channels) &&
           LoadAccess<CRSSensorInputAccess>(groupId, &m_access[ACCESS_SENSOR], &PlayerDevice::SensorInputs) &&
           LoadAccess<CRSRelayOutputAccess>(groupId, &m_access[ACCESS_RELAY], &PlayerDevice::RelayOutputs) &&
           LoadAccess<CRSAudioInAccess>(groupId, &m_access[ACCESS_AUDIOIN], &PlayerDevice::AudioInputs) &&
           LoadAccess<CRSAudioOutAccess>(groupId, &m_access[ACCESS_AUDIOOUT], &PlayerDevice::AudioOutputs) &&
           LoadAccess<CRSPTZAccess>(groupId, &m_access[ACCESS_PTZ], &PlayerDevice::Channels) && LoadDrives(groupId);
}

// Reads the user's layouts in ID order, then fills in the screens of each. The child queries start
// only after the layout query has finished, and m_layouts no longer grows by then, so the
// reference l stays valid.
bool PlayerCaches::LoadLayouts() {
    m_layouts.clear();
    bool ok = UseRecordset<CRSScreenLayout>(
        m_pDb, Filter("[UserID] = %d", m_user.UserID), "[ScreenLayoutID]", [&](CRSScreenLayout& rs) {
            for (; !rs.IsEOF(); rs.MoveNext())
                m_layouts.push_back(
                    {(int)rs.m_ScreenLayoutID, (int)rs.m_UserID, rs.m_Name, rs.m_Description, rs.m_ScreenType, {}});
        });
    // One query per layout. Once a query fails, ok short-circuits the remaining ones and the
    // layouts read so far stay in the list.
    for (PlayerLayout& l : m_layouts)
        ok = ok && UseRecordset<CRSSubScreenLayout>(
                       m_pDb, Filter("[ScreenLayoutID] = %d", l.ScreenLayoutID), nullptr, [&](CRSSubScreenLayout& rs) {
                           for (; !rs.IsEOF(); rs.MoveNext())
                               l.Screens.push_back({(int)rs.m_SubScreenLayoutID, (int)rs.m_ScreenLayoutID,
                                                    rs.m_ScreenNumber, (int)rs.m_DeviceID, rs.m_DeviceName,
                                                    (int)rs.m_CameraID, rs.m_CameraNumber, rs.m_CameraName});
                       });
    return ok;
}

// Works in the same two passes as LoadLayouts, but each site has two child lists: devices ordered
// by camera ID and screen layouts ordered by layout ID.
bool PlayerCaches::LoadSites() {
    m_sites.clear();
    bool ok = UseRecordset<CRSSite>(m_pDb, Filter("[UserID] = %d", m_user.UserID), "[SiteID]", [&](CRSSite& rs) {
        for (; !rs.IsEOF(); rs.MoveNext())
            m_sites.push_back({(int)rs.m_SiteID, (int)rs.m_UserID, rs.m_Name, rs.m_Description, {}, {}});
    });
    for (PlayerSite& s : m_sites) {
        ok = ok &&
             UseRecordset<CRSSubSiteDevice>(
                 m_pDb, Filter("[SiteID] = %d", s.SiteID), "[CameraID]", [&](CRSSubSiteDevice& rs) {
                     for (; !rs.IsEOF(); rs.MoveNext())
                         s.Devices.push_back({(int)rs.m_SubSiteDeviceID, (int)rs.m_SiteID, (int)rs.m_DeviceID,
                                              rs.m_DeviceName, (int)rs.m_CameraID, rs.m_CameraNumber, rs.m_CameraName});
                 });
        ok = ok && UseRecordset<CRSSubSiteScreenLayout>(
                       m_pDb, Filter("[SiteID] = %d", s.SiteID), "[ScreenLayoutID]", [&](CRSSubSiteScreenLayout& rs) {
                           for (; !rs.IsEOF(); rs.MoveNext())
                               s.Layouts.push_back({(int)rs.m_SubSiteScreenLayoutID, (int)rs.m_SiteID,
                                                    (int)rs.m_ScreenLayoutID, rs.m_ScreenLayoutName});
                       });
    }
    return ok;
}

bool PlayerCaches::LoadCaptions() {
    // All slots are reset first, so with fewer than four rows the remaining captions are blank,
    // not left over from an earlier load.
    for (PlayerCaption& c : m_captions) c = PlayerCaption{};
    int n = 0;
    // Position k is caption k+1: read in key order, since an engine that
    // moves an updated row (PostgreSQL) gives the table's order otherwise.
    return UseRecordset<CRSCustomCaption>(m_pDb, "", "[CustomCaptionID]", [&](CRSCustomCaption& rs) {
        // The slot is the row's rank, not its key: keys 3 and 7 would land in slots 0 and 1. Rows
        // after the fourth are ignored, which keeps n inside the range being filled.
        for (; !rs.IsEOF() && n < 4; rs.MoveNext(), ++n)
            m_captions[n] = {(int)rs.m_CustomCaptionID, rs.m_CustomCaption, rs.m_Note};
    });
}

// Reloads the group data for the user in m_user, plus the lists asked for by the flags. The order
// matters: devices have to be in place before access rights and drives. The first failure ends the
// reload, so false can mean partly refreshed caches.
bool PlayerCaches::ReloadUserSettings(bool layouts, bool sites, bool captions) {
    // Leaves the caches untouched if the user was removed or moved to another group. It also opens
    // the database, which LoadDevices relies on.
    if (!IsUserInGroup(m_user.UserID, m_user.UserGroupID)) return false;
    if (!LoadDevices()) return false;
    // Rights and access lists are emptied before the load, so a failure in LoadGroupRights does
    // not leave the earlier rights in force.
    for (auto& list : m_access) list.clear();
    m_drives.clear();
    m_rights = PlayerGroupRights{};
    if (!LoadGroupRights(m_user.UserGroupID)) return false;
    if (layouts && !LoadLayouts()) return false;
    if (sites && !LoadSites()) return false;
    if (captions && !LoadCaptions()) return false;
    return true;
}

// Sets defaults first and replaces them only if the user has a row, so the settings are usable
// even without a database. The folder is built by plain joining, so installFolder must end with a
// separator: "C:/App/" gives "C:/App/Snapshots".
void PlayerCaches::LoadSnapshotSettings(const CString& installFolder) {
    m_snapshot = PlayerSnapshotSettings{};
    m_snapshot.UserID = m_user.UserID;
    m_snapshot.FolderName.Format("%sSnapshots", (LPCSTR)installFolder);
    if (!EnsureOpen()) return;
    UseRecordset<CRSSnapshot>(m_pDb, Filter("[UserID] = %d", m_user.UserID), nullptr, [&](CRSSnapshot& rs) {
        if (rs.IsEOF()) return;
        m_snapshot = {(int)rs.m_SnapshotID, (int)rs.m_UserID, rs.m_FolderName, rs.m_FileFormat};
    });
}

// Same pattern as the snapshot settings, except that the default folder ends with a slash. A
// stored row replaces the whole record, folder included.
void PlayerCaches::LoadBackupSettings(const CString& installFolder) {
    m_backup = PlayerBackupSettings{};
    m_backup.UserID = m_user.UserID;
    m_backup.FolderName.Format("%sBackup/", (LPCSTR)installFolder);
    if (!EnsureOpen()) return;
    UseRecordset<CRSBackup>(m_pDb, Filter("[UserID] = %d", m_user.UserID), nullptr, [&](CRSBackup& rs) {
        if (rs.IsEOF()) return;
        m_backup = {(int)rs.m_BackupID, (int)rs.m_UserID, rs.m_FolderName};
    });
}

// Without a database or a stored row, the options keep their initial values with only the user ID
// filled in.
void PlayerCaches::LoadWindowOptions() {
    m_windowOptions = PlayerWindowOptions{};
    m_windowOptions.UserID = m_user.UserID;
    if (!EnsureOpen()) return;
    UseRecordset<CRSWindowOpt>(m_pDb, Filter("[UserID] = %d", m_user.UserID), nullptr, [&](CRSWindowOpt& rs) {
        if (rs.IsEOF()) return;
        m_windowOptions = {(int)rs.m_WindowOptID, (int)rs.m_UserID,  rs.m_WindowMode,          rs.m_YUVRGB,
                           rs.m_Render,           rs.m_OSD != FALSE, rs.m_Deinterlace != FALSE};
    });
}

// An empty name stands for both an unknown model and a database that cannot be opened.
CString PlayerCaches::GetModelName(int modelId) {
    CString name;
    if (EnsureOpen())
        UseRecordset<CRSModel>(m_pDb, Filter("[ModelID] = %d", modelId), nullptr, [&](CRSModel& rs) {
            if (!rs.IsEOF()) name = rs.m_ModelName;
        });
    return name;
}

// Returns 0 for an unknown model or when the database cannot be opened, so 0 does not prove that
// the model has no channels.
int PlayerCaches::GetModelChannelCount(int modelId) {
    int n = 0;
    if (EnsureOpen())
        UseRecordset<CRSModel>(m_pDb, Filter("[ModelID] = %d", modelId), nullptr, [&](CRSModel& rs) {
            if (!rs.IsEOF()) n = rs.m_NumberOfChannels;
        });
    return n;
}

CString PlayerCaches::GetFirmwareName(int firmwareId) {
    CString name;
    if (EnsureOpen())
        UseRecordset<CRSFirmware>(m_pDb, Filter("[FirmwareID] = %d", firmwareId), nullptr, [&](CRSFirmware& rs) {
            if (!rs.IsEOF()) name = rs.m_FirmwareName;
        });
    return name;
}

// Fills the caller's structure from the database and returns 1, or 0 if info is null, the database
// cannot be opened or no such device exists. In the last two cases the structure is left zeroed.
int PlayerCaches::LoadDeviceInfo(int deviceId, tagDeviceInfo* info) {
    if (!info) return 0;
    std::memset(info, 0, sizeof *info);
    if (!EnsureOpen()) return 0;
    bool found = false;
    // Carry the two IDs out of the lambda, so that the model and firmware queries run after the
    // device recordset is done.
    int modelId = 0, firmwareId = 0;
    UseRecordset<CRSDevice>(m_pDb, Filter("[DeviceID] = %d", deviceId), nullptr, [&](CRSDevice& rs) {
        if (rs.IsEOF()) return;
        found = true;
        info->DeviceID = rs.m_DeviceID;
        Utf8CopyToField(info->Name, rs.m_Name);
        Utf8CopyToField(info->Description, rs.m_Description);
        info->ModelID = modelId = rs.m_ModelID;
        info->FirmwareID = firmwareId = rs.m_FirmwareID;
        Utf8CopyToField(info->SerialNumber, rs.m_SerialNumber);
        Utf8CopyToField(info->ConnectionType, rs.m_ConnectionType);
        Utf8CopyToField(info->Connection, rs.m_Connection);
        info->Port = rs.m_Port;
        Utf8CopyToField(info->UserName, rs.m_UserName);
        // The stored value goes through OpenCredential before it is copied. The local string is
        // then overwritten with zeros, while the copy in info->Password remains for the caller to
        // look after.
        std::string password = clientdb::OpenCredential(std::string(rs.m_Password.GetString()));
        Utf8CopyToField(info->Password, password.c_str());
        std::fill(password.begin(), password.end(), '\0');
        Utf8CopyToField(info->AdministratorOfDevice, rs.m_AdministratorOfDevice);
        Utf8CopyToField(info->ContactPhoneNumber, rs.m_ContactPhoneNumber);
        // An array of pointers lets the loop copy the separately named columns into the indexed
        // fields, so Location1 goes to Location[0].
        const CString* locations[5] = {&rs.m_Location1, &rs.m_Location2, &rs.m_Location3, &rs.m_Location4,
                                       &rs.m_Location5};
        for (int i = 0; i < 5; ++i) Utf8CopyToField(info->Location[i], *locations[i]);
        const CString* notes[4] = {&rs.m_Notes1, &rs.m_Notes2, &rs.m_Notes3, &rs.m_Notes4};
        for (int i = 0; i < 4; ++i) Utf8CopyToField(info->Notes[i], *notes[i]);
        info->Port2 = rs.m_Port2;
        info->Port3 = rs.m_Port3;
        info->Port4 = rs.m_Port4;
        info->Port5 = rs.m_Port5;
    });
    if (!found) return 0;
    Utf8CopyToField(info->ModelName, GetModelName(modelId));
    info->NumberOfChannels = GetModelChannelCount(modelId);
    Utf8CopyToField(info->FirmwareName, GetFirmwareName(firmwareId));
    return 1;
}

// Empties the lists only: the user, rights, captions and option records stay, and the database is
// not closed. Pointers obtained from FindDevice are invalid afterwards.
void PlayerCaches::FreeAll() {
    m_devices.clear();
    for (auto& list : m_access) list.clear();
    m_drives.clear();
    m_layouts.clear();
    m_sites.clear();
}

}  // namespace talplayer
