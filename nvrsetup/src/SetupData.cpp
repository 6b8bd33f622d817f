/*
 * Reads the NVR's setup catalog into global structs, repairs its camera mapping tables and adds up
 * the recorded size of a drive. OpenDatabases has to come first, as it makes the two connections;
 * LoadRows then fills the globals, starting with the NVR row, whose ids lead to the software and
 * model rows, and runs the two clean-ups. Queries go through OpenQuery and changes through
 * RunStatement; both return false on a null connection, so a closed database reads as one without
 * rows.
 */
#include <quorlan/SetupData.h>

#include <quorlan/Texts.h>
#include <quorlan/resource.h>

#include <clientdb/connect.h>
#include <mfc/msgbox.h>
#include <win/files.h>
#include <win/utf8text.h>

#include <cstring>
#include <map>

tagNVRInfo _NVRInfo;
tagNVRSoftwareInfo _NVRSoftwareInfo;
tagNVRModelInfo _NVRModelInfo;
tagLoginUserInfo _LoginUserInfo;
tagCustomCaptionInfo _CustomCaptionInfo[4];

const char kNvrDbUser[] = "sa";

void ShowDbError(const char* text) {
    CString title;
    title.LoadString(IDS_PROGRAM_TITLE);
    ::MessageBox(HWND(), text, title, MB_OK | MB_ICONERROR);
}

bool OpenQuery(CADODataBase* db, const CString& sql, CADORecordSet& rs) {
    if (!db) return false;
    try {
        // A plain FALSE is passed on without a message; only a COM exception brings up the error
        // box. The overload with bound values reports both.
        return db->OpenRecordSet(sql, rs) != FALSE;
    } catch (const _com_error& e) {
        ShowDbError(e.Description());
        return false;
    }
}

bool OpenQuery(CADODataBase* db, const CString& sql, const std::vector<zyv::db::BoundValue>& values,
               CADORecordSet& rs) {
    if (!db) return false;
    try {
        if (db->OpenRecordSet(sql, rs, values)) return true;
        ShowDbError(db->GetLastErrorString());
        return false;
    } catch (const _com_error& e) {
        ShowDbError(e.Description());
        return false;
    }
}

bool RunStatement(CADODataBase* db, const CString& sql) { return RunStatement(db, sql, {}); }

bool RunStatement(CADODataBase* db, const CString& sql, std::vector<zyv::db::BoundValue> values) {
    if (!db) return false;
    // An empty list takes the plain Execute. The test is complete before the list is moved from,
    // so the move cannot affect it.
    if (values.empty() ? db->Execute(sql) : db->Execute(sql, std::move(values))) return true;
    ShowDbError(db->GetLastErrorString());
    return false;
}

void CopyColumn(const CADORecordSet& rs, const char* column, char* field, size_t size) {
    CString v;
    rs.GetFieldValue(column, v);
    zyv::Utf8CopyToField(field, size, v);
}

LONG LongColumn(const CADORecordSet& rs, const char* column) {
    // Starts at zero, so a column from which no value is stored reads as 0.
    LONG v = 0;
    rs.GetFieldValue(column, v);
    return v;
}

CString SetupConnectString(const CString& source, const CString& user, const CString& password) {
    CString s;
    s.Format("Data Source=%s;Provider=SQLOLEDB.1;Persist Security Info=True;Initial Catalog=%s;User ID=%s;Password=%s",
             source.GetString(), "NVRSetupInfo", user.GetString(), password.GetString());
    return s;
}

CString FileConnectString(const CString& source, const CString& user, const CString& password) {
    CString s;
    s.Format(
        "Data Source=%s;Provider=SQLOLEDB.1.1;Persist Security Info=True;Initial Catalog=%s;User ID=%s;Password=%s",
        source.GetString(), "NVRFileInfo", user.GetString(), password.GetString());
    return s;
}

CString NvrDbPassword() { return CString(clientdb::LoadDatabaseSettings().nvrPassword.c_str()); }

// ---- CNvrSetupData -------------------------------------------------------------------

CNvrSetupData::CNvrSetupData() = default;

CNvrSetupData::~CNvrSetupData() { CloseDatabases(); }

bool CNvrSetupData::OpenDatabases(const CString& source, const CString& user, const CString& password) {
    // Leaves the pointer either open or null, never set but closed. The other methods rely on
    // this, since a null pointer is their only sign that a catalog is missing. An object that
    // already exists is opened again instead of being replaced.
    auto open = [](CADODataBase*& db, const CString& connect) {
        if (!db) db = new CADODataBase;
        if (!db->Open(connect)) {
            delete db;
            db = nullptr;
        }
    };
    open(m_pSetup, SetupConnectString(source, user, password));
    // Tried even when the first catalog failed, so the caller can tell a server that does not
    // answer from a single missing catalog. A catalog that did open stays open until
    // CloseDatabases.
    open(m_pFiles, FileConnectString(source, user, password));
    return m_pSetup && m_pFiles;
}

void CNvrSetupData::CloseDatabases() {
    // Walks the addresses of the members so that each can be set to null after its delete. That
    // lets the method run again, as it does when ExitInstance has called it and the destructor
    // follows.
    for (CADODataBase** db : {&m_pSetup, &m_pFiles}) {
        if (*db) (*db)->Close();
        delete *db;
        *db = nullptr;
    }
    m_arrWorkIds.clear();
    m_arrWorkMappings.clear();
}

void CNvrSetupData::LoadRows(const CString& localAddress) {
    // Clears what an earlier load left, so a row that is not found shows as zeros and empty text.
    // Clearing by memset requires these structs to stay plain data; a CString or vector member
    // would be corrupted.
    std::memset(&_LoginUserInfo, 0, sizeof _LoginUserInfo);
    std::memset(&_NVRInfo, 0, sizeof _NVRInfo);
    std::memset(&_NVRSoftwareInfo, 0, sizeof _NVRSoftwareInfo);
    std::memset(&_NVRModelInfo, 0, sizeof _NVRModelInfo);
    // The row with NVRID 1 is the one this program sets up. It must be read before the software
    // and model rows, which are looked up by the ids it holds.
    if (LoadNVR(1)) {
        // The address of this machine takes the place of the stored one in memory; the table is
        // not changed. An empty address keeps the stored text.
        if (!localAddress.IsEmpty()) zyv::Utf8CopyToField(_NVRInfo.Connection, localAddress);
        if (LoadNVRSoftware(_NVRInfo.NVRSoftwareID))
            zyv::Utf8CopyToField(_NVRInfo.SoftwareVersion, _NVRSoftwareInfo.Version);
        if (LoadNVRModel(_NVRInfo.NVRModelID)) {
            zyv::Utf8CopyToField(_NVRInfo.ModelName, _NVRModelInfo.Name);
            _NVRInfo.NumberOfCameras = _NVRModelInfo.NumberOfCameras;
        }
    }
    // Runs even when no NVR row was found; the id is then the 0 left by the memset, and the
    // clean-ups look for rows of NVR 0.
    PurgeOrphanMappingDevices(_NVRInfo.NVRID);
    NormalizeMessageFlags(_NVRInfo.NVRID);
    std::memset(_CustomCaptionInfo, 0, sizeof _CustomCaptionInfo);
    LoadCustomCaptions();
}

namespace {

// The first row of "SELECT * FROM <table> WHERE <key> = <id>"; false when none.
bool OpenRowById(CADODataBase* db, const char* table, const char* key, LONG id, CADORecordSet& rs) {
    // Table and key go into the SQL as plain text, so they must be names fixed in the code. On
    // success the record set stands on the row, ready for the column reads; false covers both a
    // failed query and an empty result.
    CString sql;
    sql.Format("SELECT * FROM %s WHERE %s = %d", table, key, id);
    return OpenQuery(db, sql, rs) && !rs.IsEOF();
}

}  // namespace

bool LoadNvrRow(CADODataBase* db, LONG nvrId, tagNVRInfo& n, bool allPorts) {
    CADORecordSet rs;
    if (!OpenRowById(db, "NVR", "NVRID", nvrId, rs)) return false;
    n.NVRID = LongColumn(rs, "NVRID");
    CopyColumn(rs, "Name", n.Name, sizeof n.Name);
    CopyColumn(rs, "Description", n.Description, sizeof n.Description);
    n.NVRModelID = LongColumn(rs, "NVRModelID");
    n.NVRSoftwareID = LongColumn(rs, "NVRSoftwareID");
    CopyColumn(rs, "SerialNumber", n.SerialNumber, sizeof n.SerialNumber);
    CopyColumn(rs, "ConnectionType", n.ConnectionType, sizeof n.ConnectionType);
    CopyColumn(rs, "Connection", n.Connection, sizeof n.Connection);
    n.Port = LongColumn(rs, "Port");
    n.Port2 = LongColumn(rs, "Port2");
    // Without allPorts the three fields keep what the caller had in them. LoadNVR passes false, so
    // after LoadRows they are zero.
    if (allPorts) {
        n.Port3 = LongColumn(rs, "Port3");
        n.Port4 = LongColumn(rs, "Port4");
        n.Port5 = LongColumn(rs, "Port5");
    }
    CopyColumn(rs, "UserName", n.UserName, sizeof n.UserName);
    CopyColumn(rs, "Password", n.Password, sizeof n.Password);
    CopyColumn(rs, "RegistrationServerConnection", n.RegistrationServerConnection,
               sizeof n.RegistrationServerConnection);
    n.RegistrationServerPort = LongColumn(rs, "RegistrationServerPort");
    CopyColumn(rs, "RegistrationServerUserName", n.RegistrationServerUserName, sizeof n.RegistrationServerUserName);
    CopyColumn(rs, "RegistrationServerPassword", n.RegistrationServerPassword, sizeof n.RegistrationServerPassword);
    CopyColumn(rs, "AdministratorOfNVR", n.AdministratorOfNVR, sizeof n.AdministratorOfNVR);
    CopyColumn(rs, "ContactPhoneNumber", n.ContactPhoneNumber, sizeof n.ContactPhoneNumber);
    // Columns count from 1 and the array from 0: Location1 goes to Location[0], Location5 to
    // Location[4]. The size is written out as 256, so it must be changed together with the fields.
    for (int i = 0; i < 5; ++i) CopyColumn(rs, ("Location" + std::to_string(i + 1)).c_str(), n.Location[i], 256);
    for (int i = 0; i < 4; ++i) CopyColumn(rs, ("Notes" + std::to_string(i + 1)).c_str(), n.Notes[i], 256);
    return true;
}

bool CNvrSetupData::LoadNVR(LONG nvrId) { return LoadNvrRow(m_pSetup, nvrId, _NVRInfo, false); }

bool CNvrSetupData::LoadNVRSoftware(LONG softwareId) {
    CADORecordSet rs;
    if (!OpenRowById(m_pSetup, "NVRSoftware", "NVRSoftwareID", softwareId, rs)) return false;
    _NVRSoftwareInfo.NVRSoftwareID = LongColumn(rs, "NVRSoftwareID");
    _NVRSoftwareInfo.NVRModelID = LongColumn(rs, "NVRModelID");
    CopyColumn(rs, "Version", _NVRSoftwareInfo.Version, sizeof _NVRSoftwareInfo.Version);
    CopyColumn(rs, "Note", _NVRSoftwareInfo.Note, sizeof _NVRSoftwareInfo.Note);
    return true;
}

bool CNvrSetupData::LoadNVRModel(LONG modelId) {
    CADORecordSet rs;
    if (!OpenRowById(m_pSetup, "NVRModel", "NVRModelID", modelId, rs)) return false;
    tagNVRModelInfo& m = _NVRModelInfo;
    m.NVRModelID = LongColumn(rs, "NVRModelID");
    CopyColumn(rs, "Name", m.Name, sizeof m.Name);
    m.NumberOfCameras = LongColumn(rs, "NumberOfCameras");
    m.NumberOfSensorInputs = LongColumn(rs, "NumberOfSensorInputs");
    m.NumberOfRelayOutputs = LongColumn(rs, "NumberOfRelayOutputs");
    m.NumberOfAudioInputs = LongColumn(rs, "NumberOfAudioInputs");
    m.NumberOfAudioOutputs = LongColumn(rs, "NumberOfAudioOutputs");
    CopyColumn(rs, "Note", m.Note, sizeof m.Note);
    return true;
}

CAMERA_MAPPING_INFO ReadCameraMappingRow(const CADORecordSet& rs) {
    CAMERA_MAPPING_INFO m{};
    m.CameraMappingID = LongColumn(rs, "CameraMappingID");
    m.CameraMappingNumber = LongColumn(rs, "CameraMappingNumber");
    CopyColumn(rs, "Name", m.Name, sizeof m.Name);
    CopyColumn(rs, "Description", m.Description, sizeof m.Description);
    m.NVRID = LongColumn(rs, "NVRID");
    m.DeviceID = LongColumn(rs, "DeviceID");
    m.CameraID = LongColumn(rs, "CameraID");
    // Any nonzero value becomes 1, so later code can treat the field as a plain flag.
    m.SendMessage = LongColumn(rs, "SendMessage") != 0 ? 1 : 0;
    m.Mapped = 1;
    return m;
}

namespace {

struct MappingDeviceRow {
    LONG mappingDeviceId, nvrId, deviceId;
};

// The NVR's CameraMappingDevice rows and its CameraMapping rows by device, in
// the order the rows were written: one query each, so that the clean-ups of
// an NVR with hundreds of devices do not ask twice per device.
bool ReadMappingDevices(CADODataBase* db, LONG nvrId, std::vector<MappingDeviceRow>& out) {
    CString sql;
    sql.Format("SELECT * FROM CameraMappingDevice WHERE NVRID = %d", nvrId);
    CADORecordSet rs;
    if (!OpenQuery(db, sql, rs)) return false;
    for (; !rs.IsEOF(); rs.MoveNext())
        out.push_back({LongColumn(rs, "CameraMappingDeviceID"), LongColumn(rs, "NVRID"), LongColumn(rs, "DeviceID")});
    return true;
}

bool ReadMappingsByDevice(CADODataBase* db, LONG nvrId, std::map<LONG, std::vector<CAMERA_MAPPING_INFO>>& out) {
    CString sql;
    sql.Format("SELECT * FROM CameraMapping WHERE NVRID = %d ORDER BY CameraMappingID", nvrId);
    CADORecordSet rs;
    if (!OpenQuery(db, sql, rs)) return false;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        CAMERA_MAPPING_INFO m = ReadCameraMappingRow(rs);
        // The index operator makes the list on first use, so a device is in the map only if it has
        // at least one mapping. Both clean-ups depend on that.
        out[m.DeviceID].push_back(m);
    }
    return true;
}

}  // namespace

// Deletes the CameraMappingDevice rows whose device has no camera mapping on this NVR and returns
// how many deletes succeeded. With device rows 10 for device 3 and 11 for device 5, and mappings
// for device 3 only, row 11 goes.
int CNvrSetupData::PurgeOrphanMappingDevices(LONG nvrId) {
    m_arrWorkIds.clear();
    std::vector<MappingDeviceRow> devices;
    std::map<LONG, std::vector<CAMERA_MAPPING_INFO>> mappings;
    // Both reads must succeed before anything is marked. If a failed mapping query were taken as
    // an empty map, every device would look like an orphan and lose its row.
    if (ReadMappingDevices(m_pSetup, nvrId, devices) && ReadMappingsByDevice(m_pSetup, nvrId, mappings))
        for (const MappingDeviceRow& d : devices)
            if (!mappings.count(d.deviceId)) m_arrWorkIds.push_back(d.mappingDeviceId);
    int deleted = 0;
    // The ids were gathered beforehand, so no record set of this method is open on the table while
    // its rows are deleted. A failed delete is reported and the loop goes on.
    for (LONG id : m_arrWorkIds) {
        CString del;
        del.Format("DELETE FROM CameraMappingDevice WHERE CameraMappingDeviceID = %d", id);
        if (RunStatement(m_pSetup, del)) ++deleted;
    }
    m_arrWorkIds.clear();
    return deleted;
}

// Makes each listed device that has mappings carry the message flag on exactly one of them. The
// result counts successful updates, not devices: one device with three flags set accounts for two.
int CNvrSetupData::NormalizeMessageFlags(LONG nvrId) {
    std::vector<MappingDeviceRow> devices;
    std::map<LONG, std::vector<CAMERA_MAPPING_INFO>> mappings;
    if (!ReadMappingDevices(m_pSetup, nvrId, devices) || !ReadMappingsByDevice(m_pSetup, nvrId, mappings)) return 0;
    int changed = 0;
    auto set = [&](LONG mappingId, int value) {
        CString u;
        u.Format("UPDATE CameraMapping SET SendMessage = %d WHERE CameraMappingID = %d", value, mappingId);
        if (RunStatement(m_pSetup, u)) ++changed;
    };
    for (const MappingDeviceRow& d : devices) {
        auto found = mappings.find(d.deviceId);
        if (found == mappings.end()) continue;
        // A copy, so the map entry can be erased at the end of the pass while the work list stays
        // valid.
        m_arrWorkMappings = found->second;
        int marked = 0;
        for (const CAMERA_MAPPING_INFO& m : m_arrWorkMappings) marked += m.SendMessage ? 1 : 0;
        // No mapping is flagged, so the first gets the flag; the query's ORDER BY makes that the
        // one with the lowest CameraMappingID.
        if (marked == 0 && !m_arrWorkMappings.empty()) {
            set(m_arrWorkMappings.front().CameraMappingID, 1);
        } else if (marked > 1) {
            bool first = true;
            // Keeps the first flag and clears the later ones. Flags 0, 1, 1 on mappings 7, 8, 9
            // leave 8 set and send one update, for 9; mappings without the flag are skipped.
            for (const CAMERA_MAPPING_INFO& m : m_arrWorkMappings) {
                if (!m.SendMessage) continue;
                if (!first) set(m.CameraMappingID, 0);
                first = false;
            }
        }
        m_arrWorkMappings.clear();
        // A device listed twice is put right once.
        mappings.erase(found);
    }
    return changed;
}

void CNvrSetupData::LoadCustomCaptions() {
    CADORecordSet rs;
    // In key order: an engine that moves an updated row gives another order.
    if (!OpenQuery(m_pSetup, "SELECT * FROM CustomCaption ORDER BY CustomCaptionID", rs)) return;
    // Stops at the four array slots even if the table has more rows. With fewer rows the remaining
    // slots keep the zeros LoadRows gave them.
    for (int i = 0; i < 4 && !rs.IsEOF(); ++i, rs.MoveNext()) {
        _CustomCaptionInfo[i].CustomCaptionID = LongColumn(rs, "CustomCaptionID");
        CopyColumn(rs, "CustomCaption", _CustomCaptionInfo[i].CustomCaption, 256);
        CopyColumn(rs, "Notes", _CustomCaptionInfo[i].Notes, 256);
    }
}

void CNvrSetupData::LoadCameraMappings(LONG nvrId, std::vector<CAMERA_MAPPING_INFO>& list) {
    CString sql;
    sql.Format("SELECT * FROM CameraMapping WHERE NVRID = %d ORDER BY CameraMappingNumber", nvrId);
    CADORecordSet rs;
    if (!OpenQuery(m_pSetup, sql, rs)) return;
    // Appends without clearing, so a caller that reuses a list must empty it first. A failed query
    // leaves the list as it was.
    for (; !rs.IsEOF(); rs.MoveNext()) list.push_back(ReadCameraMappingRow(rs));
}

LONG CNvrSetupData::GetDeviceModelId(LONG deviceId) {
    CADORecordSet rs;
    // Tells a device that is not found, or a failed query, from a stored model id.
    if (!OpenRowById(m_pSetup, "Device", "DeviceID", deviceId, rs)) return -1;
    return LongColumn(rs, "DeviceModelID");
}

// ---- recorded size of a drive ----------------------------------------------------------

namespace {

// The fixed and network drives whose volume information can be read, by
// serial number.
struct VolumeEntry {
    std::string root;
    std::string fileSystem;
    DWORD serial = 0;
    ULONGLONG total = 0, free = 0, used = 0;
};

class CVolumeMap {
public:
    CVolumeMap() {
        for (char letter = 'A'; letter <= 'Z'; ++letter) {
            char root[4] = {letter, ':', '\\', 0};
            const UINT type = GetDriveTypeA(root);
            // Skips removable drives, CD drives and letters not in use before their volume is
            // queried.
            if (type != DRIVE_FIXED && type != DRIVE_REMOTE) continue;
            char label[256] = {}, fs[256] = {};
            DWORD serial = 0, maxName = 0, flags = 0;
            if (!GetVolumeInformationA(root, label, sizeof label, &serial, &maxName, &flags, fs, sizeof fs)) continue;
            VolumeEntry e;
            e.root = root;
            e.fileSystem = fs;
            e.serial = serial;
            ULARGE_INTEGER avail{}, total{}, free{};
            // If this fails the entry is still stored, with its three sizes at zero, because the
            // lookup by root needs only the serial.
            if (GetDiskFreeSpaceExA(root, &avail, &total, &free)) {
                e.total = total.QuadPart;
                e.free = free.QuadPart;
                e.used = e.total - e.free;
            }
            // The serial is the key, so two letters that report the same serial share one entry,
            // that of the later letter.
            m_map[serial] = e;
        }
    }
    const VolumeEntry* FindRoot(const std::string& root) const {
        for (const auto& [serial, e] : m_map)
            if (e.root == root) return &e;
        return nullptr;
    }

private:
    std::map<DWORD, VolumeEntry> m_map;
};

}  // namespace

ULONGLONG GetDriveRecordedSize(CADODataBase* files, const CString& drive) {
    if (drive.IsEmpty()) return 0;
    // Expects a drive such as D: without a backslash, to match the roots in the map.
    const std::string root = std::string(drive.GetString()) + "\\";
    // Built anew on each call, so drives connected since the last one are seen, at the price of
    // querying all the letters again. It must outlive the entry pointer taken from it below.
    CVolumeMap map;
    const VolumeEntry* e = map.FindRoot(root);
    if (!e) return 0;
    CString sql;
    // Each size is converted to bigint before the sum, since SQL Server adds int values as int and
    // fails past 2147483647. The serial is widened from an unsigned DWORD, so a high one prints as
    // 4294967295 and not as -1.
    sql.Format(
        "SELECT DiskID, Sum(Convert(bigint,FileSize)) AS FileSize FROM DeviceRecord WHERE DiskID = '%lld' "
        "GROUP BY DiskID",
        static_cast<long long>(e->serial));
    CADORecordSet rs;
    // No recordings, a failed query, an empty drive name and an unknown drive all give 0, so the
    // caller cannot tell them apart.
    if (!OpenQuery(files, sql, rs) || rs.IsEOF()) return 0;
    LONGLONG size = 0;
    rs.GetFieldValue("FileSize", size);
    // Whole-number division drops the rest: a sum of 1536 gives 1, and one below 1024 gives 0.
    return static_cast<ULONGLONG>(size) / 1024;
}
