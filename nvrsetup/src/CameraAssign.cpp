/*
 * Assigns cameras to the channels of an NVR, edits and removes those assignments, and creates the
 * rows that hang on them: input mappings, default recording modes and the weekly schedule. Each
 * public change runs in one database transaction. While it runs, notices for the NVR gather in a
 * local list, and they reach the caller's list only after the commit, so a change that is rolled
 * back announces nothing. Helpers return false on failure and leave the reason in m_strError,
 * which lets steps be chained with && and stop at the first fault. SendSetupNotices then passes
 * the committed notices to the main window.
 */
#include <quorlan/CameraAssign.h>

#include <quorlan/MainFrame.h>
#include <quorlan/resource.h>

#include <win/utf8text.h>

#include <zyvcommon/ModelId.h>

#include <cctype>
#include <cstdlib>
#include <string>
#include <cstring>

using zyv::db::BoundValue;

namespace {

// Also takes the bool flags of the mode insert, which arrive in the statement as 1 or 0.
BoundValue I(LONG v) { return BoundValue::OfInt(v); }
BoundValue S(const CString& v) { return BoundValue::OfText(v.GetString()); }

// The fallback serves both a missing and an empty string. Mode names go through here when they are
// stored and again when they are searched for, so both places have to pass the same id and
// fallback.
CString LoadText(UINT id, const char* fallback) {
    CString s;
    if (!s.LoadString(id) || s.IsEmpty()) s = fallback;
    return s;
}

// The event items the default modes link, and those of sensor inputs and
// relay outputs.
constexpr LONG kEventMotion = 19, kEventVideoLoss = 21, kEventSensor = 25, kEventRelay = 29;

// The model's video defaults the recording modes start from.
struct ModelVideoDefaults {
    LONG resolution = 0, quality = 0, frameRate = 0, bitRate = 0, compression = 0;
};

}  // namespace

// Takes the number from a list entry: "Sensor Input 3" with the prefix "Sensor Input " gives 3. An
// entry with another prefix ("None"), a zero or text after the number gives 0, which callers treat
// as nothing chosen.
LONG MappingEntryNumber(const CString& entry, const char* prefix) {
    const size_t n = std::strlen(prefix);
    const char* text = entry.GetString();
    if (std::strncmp(text, prefix, n) != 0) return 0;
    text += n;
    // strtol would accept leading blanks and a sign, so a digit is required here first.
    if (*text < '0' || *text > '9') return 0;
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    return (v > 0 && v <= 0x7FFFFFFF && *end == 0) ? static_cast<LONG>(v) : 0;
}

CString DeviceWebAddress(DWORD vendorCode, const CString& connection, LONG port) {
    bool withPort = false;
    switch (vendorCode) {
    case 6: case 8: case 9: case 11: case 12: case 13: case 14: case 15: withPort = true; break;
    case 1: case 10: break;
    default: return CString();
    }
    const std::string host = connection.GetString();
    // The host may hold letters, digits, dots and hyphens, with neither a dot nor a hyphen at its
    // ends. A path, a user name or a second port inside the connection text therefore gives no
    // address.
    if (host.empty() || host.size() > 253 || host.front() == '.' || host.front() == '-' || host.back() == '.' ||
        host.back() == '-')
        return CString();
    for (unsigned char c : host)
        if (!std::isalnum(c) && c != '.' && c != '-') return CString();
    if (withPort && (port < 1 || port > 65535)) return CString();
    CString url;
    if (withPort)
        url.Format("http://%s:%d", host.c_str(), static_cast<int>(port));
    else
        url.Format("http://%s:", host.c_str());
    return url;
}

// ---- statements -------------------------------------------------------------------

bool CCameraAssignment::Fail(const CString& text) {
    // Always returns false, so that a check can be written as "condition || Fail(text)" inside a
    // chain. An empty text from the database is replaced, so a failure recorded here always has
    // something to show.
    m_strError = text.IsEmpty() ? CString("The database refused the change.") : text;
    return false;
}

bool CCameraAssignment::Run(const char* sql, std::vector<BoundValue> values) {
    if (!m_pDb) return Fail("No NVR database connection.");
    if (m_pDb->Execute(sql, std::move(values))) return true;
    return Fail(m_pDb->GetLastErrorString());
}

// The key is read directly after its insert, before another statement runs on the connection. A
// key of 0 or less counts as a failure, because callers store it in dependent rows.
bool CCameraAssignment::RunInserted(const char* sql, std::vector<BoundValue> values, LONG& key) {
    if (!Run(sql, std::move(values))) return false;
    key = m_pDb->ReadInsertedKey();
    return key > 0 || Fail("The new row's key could not be read.");
}

// ADO reports some errors by exception. They are turned into an ordinary false here, so callers
// have one kind of failure to handle when a query is opened.
bool CCameraAssignment::Query(const char* sql, const std::vector<BoundValue>& values, CADORecordSet& rs) {
    if (!m_pDb) return Fail("No NVR database connection.");
    try {
        if (m_pDb->OpenRecordSet(sql, rs, values)) return true;
        return Fail(m_pDb->GetLastErrorString());
    } catch (const _com_error& e) {
        return Fail(e.Description());
    }
}

// False means that the query failed and out is left as it was. A query that finds no row succeeds
// and yields the fallback, so callers pick a fallback that no real value has, such as -1 for a
// key.
bool CCameraAssignment::LookupLong(const char* sql, const std::vector<BoundValue>& values, const char* column,
                                   LONG fallback, LONG& out) {
    CADORecordSet rs;
    if (!Query(sql, values, rs)) return false;
    out = rs.IsEOF() ? fallback : LongColumn(rs, column);
    return true;
}

bool CCameraAssignment::Begin() { return m_pDb && (m_pDb->BeginTransaction() || Fail(m_pDb->GetLastErrorString())); }

// Called after a successful Begin, which is why the connection is not tested again.
bool CCameraAssignment::Commit() { return m_pDb->CommitTransaction() || Fail(m_pDb->GetLastErrorString()); }

// Returns false so that a caller can leave with "return Rollback()". The message in m_strError
// stays that of the step that failed.
bool CCameraAssignment::Rollback() {
    if (m_pDb) m_pDb->RollbackTransaction();
    return false;
}

// ---- lookups ----------------------------------------------------------------------

CAMERA_MAPPING_INFO CCameraAssignment::FreeChannel(LONG nvrId, LONG channel) {
    // Zero-initialised, so Mapped and CameraMappingID stay 0. EditAssignment and RemoveAssignment
    // recognise a free channel by these and refuse it.
    CAMERA_MAPPING_INFO item{};
    item.SendMessage = 1;
    item.CameraMappingNumber = channel;
    std::snprintf(item.Name, sizeof item.Name, "Camera %d", static_cast<int>(channel));
    item.NVRID = nvrId;
    return item;
}

// False covers both a channel without a row and a failed query; item is then blank apart from
// SendMessage.
bool CCameraAssignment::LoadCameraMapping(LONG nvrId, LONG channel, CAMERA_MAPPING_INFO& item) {
    item = CAMERA_MAPPING_INFO{};
    item.SendMessage = 1;
    CADORecordSet rs;
    if (!Query("SELECT * FROM CameraMapping WHERE NVRID = ? AND CameraMappingNumber = ?", {I(nvrId), I(channel)},
               rs) ||
        rs.IsEOF())
        return false;
    item = ReadCameraMappingRow(rs);
    return true;
}

// Puts exactly one entry per channel into the list, in channel order, so channel n is found at
// index n - 1. Failing to read a device or camera name does not drop the entry.
void CCameraAssignment::LoadCameraItems(LONG nvrId, LONG channelCount, std::vector<CAMERA_MAPPING_INFO>& items) {
    items.clear();
    for (LONG channel = 1; channel <= channelCount; ++channel) {
        CAMERA_MAPPING_INFO item{};
        if (LoadCameraMapping(nvrId, channel, item)) {
            CADORecordSet rs;
            if (Query("SELECT Name FROM Device WHERE DeviceID = ?", {I(item.DeviceID)}, rs) && !rs.IsEOF())
                CopyColumn(rs, "Name", item.DeviceName, sizeof item.DeviceName);
            CADORecordSet cam;
            if (Query("SELECT Name FROM Camera WHERE CameraID = ?", {I(item.CameraID)}, cam) && !cam.IsEOF())
                CopyColumn(cam, "Name", item.CameraName, sizeof item.CameraName);
            // Stays 0 when the mapping has no schedule row or the lookup fails, so such a channel
            // shows as inactive.
            LONG active = 0;
            LookupLong("SELECT ActiveRecordingSchedule FROM RecordingSchedule WHERE CameraMappingID = ?",
                       {I(item.CameraMappingID)}, "ActiveRecordingSchedule", 0, active);
            item.ScheduleActive = active != 0 ? 1 : 0;
        } else {
            item = FreeChannel(nvrId, channel);
        }
        items.push_back(item);
    }
}

// Gives -1 for a missing device as well as for a failed query, since the lookup leaves id
// untouched on failure.
LONG CCameraAssignment::GetDeviceModelId(LONG deviceId) {
    LONG id = -1;
    LookupLong("SELECT DeviceModelID FROM Device WHERE DeviceID = ?", {I(deviceId)}, "DeviceModelID", -1, id);
    return id;
}

DWORD CCameraAssignment::VendorCodeOfDevice(LONG deviceId) {
    const LONG model = GetDeviceModelId(deviceId);
    // A device without a known model has vendor code 0.
    return model < 0 ? 0 : static_cast<DWORD>(ZyvModelVendorCode(static_cast<int>(model)));
}

// The caller's connection and port are changed only when the device row was found.
bool CCameraAssignment::LoadDeviceAddress(LONG deviceId, CString& connection, LONG& port) {
    CADORecordSet rs;
    if (!Query("SELECT Connection, Port FROM Device WHERE DeviceID = ?", {I(deviceId)}, rs) || rs.IsEOF()) return false;
    rs.GetFieldValue("Connection", connection);
    port = LongColumn(rs, "Port");
    return true;
}

bool CCameraAssignment::HasOtherMappings(LONG deviceId) {
    LONG count = 0;
    LookupLong("SELECT COUNT(*) AS N FROM CameraMapping WHERE DeviceID = ?", {I(deviceId)}, "N", 0, count);
    // The count includes the camera being asked about, so another one exists from 2 upwards. It
    // spans every NVR, because the query does not filter by NVRID.
    return count >= 2;
}

// ---- assignment -------------------------------------------------------------------

bool CCameraAssignment::MapCamera(const CameraAssignRequest& r, bool withInputs, CAMERA_MAPPING_INFO& item,
                                  std::vector<SetupChangeNotice>& pending) {
    // Runs inside the caller's transaction and neither commits nor rolls back. After a false
    // return some rows may already be inserted, so the caller has to roll back and drop item and
    // pending.
    const DWORD vendor = VendorCodeOfDevice(r.deviceId);
    item = CAMERA_MAPPING_INFO{};
    item.CameraMappingNumber = r.channel;
    item.DeviceID = r.deviceId;
    item.Mapped = 1;
    item.NVRID = r.nvrId;
    item.SendMessage = 1;
    zyv::Utf8CopyToField(item.Name, sizeof item.Name, r.mappingName);
    LONG occupied = 0, cameraId = -1, mappingDevice = -1, continuous = 0;
    // The checks run before the first insert: the channel must be free and the chosen entry must
    // name a camera of this device. The chain stops at the first failure, whose text then stays in
    // m_strError.
    bool ok =
        LookupLong("SELECT COUNT(*) AS N FROM CameraMapping WHERE NVRID = ? AND CameraMappingNumber = ?",
                   {I(r.nvrId), I(r.channel)}, "N", 0, occupied) &&
        (occupied == 0 || Fail("The channel already has a camera.")) &&
        LookupLong("SELECT CameraID FROM Camera WHERE DeviceID = ? AND Name = ?", {I(r.deviceId), S(r.cameraEntry)},
                   "CameraID", -1, cameraId) &&
        (cameraId > 0 || Fail("The device has no camera of that name."));
    item.CameraID = cameraId;
    // The order matters. The recording modes need the key of the new CameraMapping row, and
    // AddMapping later reads the CameraMappingDevice row. That row is shared by the device's
    // channels on the NVR, so it is inserted only when none exists yet.
    ok = ok &&
         RunInserted("INSERT INTO CameraMapping (CameraMappingNumber, Name, Description, NVRID, DeviceID, CameraID, "
                     "SendMessage) VALUES (?, ?, '', ?, ?, ?, 1)",
                     {I(r.channel), S(r.mappingName), I(r.nvrId), I(r.deviceId), I(cameraId)}, item.CameraMappingID) &&
         LookupLong("SELECT CameraMappingDeviceID FROM CameraMappingDevice WHERE NVRID = ? AND DeviceID = ?",
                    {I(r.nvrId), I(r.deviceId)}, "CameraMappingDeviceID", -1, mappingDevice) &&
         (mappingDevice > 0 ||
          Run("INSERT INTO CameraMappingDevice (NVRID, DeviceID) VALUES (?, ?)", {I(r.nvrId), I(r.deviceId)})) &&
         CreateDefaultRecordingModes(r.nvrId, item.CameraMappingID, r.deviceId, r.channel, continuous);
    if (!ok) return false;
    pending.push_back({kNoticeMappingAdded, vendor, static_cast<DWORD>(item.CameraMappingID)});
    // EditAssignment passes false, because it replaces the inputs itself and only where they
    // changed.
    if (withInputs &&
        !(AddMapping(r.nvrId, r.channel, r.deviceId, item.CameraMappingID, r.mappingName, r.sensorEntry, true,
                     pending) &&
          AddMapping(r.nvrId, r.channel, r.deviceId, item.CameraMappingID, r.mappingName, r.relayEntry, false,
                     pending)))
        return false;
    // Comes after the modes because the slots refer to the continuous mode. When no modes were
    // created its id is 0 and the schedule gets no slots.
    if (!CreateDefaultSchedule(item.CameraMappingID, continuous)) return false;
    // Every half hour of the new schedule records, so the NVR is told now.
    pending.push_back({kNoticeScheduleChanged, vendor, static_cast<DWORD>(item.CameraMappingID)});
    // Matches the active flag that CreateDefaultSchedule stores, so the row need not be read back.
    item.ScheduleActive = 1;
    zyv::Utf8CopyToField(item.CameraName, sizeof item.CameraName, r.cameraEntry);
    CADORecordSet rs;
    // The device name is for display, so a failed query does not undo the assignment.
    if (Query("SELECT Name FROM Device WHERE DeviceID = ?", {I(r.deviceId)}, rs) && !rs.IsEOF())
        CopyColumn(rs, "Name", item.DeviceName, sizeof item.DeviceName);
    return true;
}

// Fills row and appends to notices only after the commit; a failed attempt leaves both as the
// caller passed them.
bool CCameraAssignment::AssignCamera(const CameraAssignRequest& r, CAMERA_MAPPING_INFO& row,
                                     std::vector<SetupChangeNotice>& notices) {
    m_strError.Empty();
    std::vector<SetupChangeNotice> pending;
    CAMERA_MAPPING_INFO item{};
    if (!Begin()) return false;
    if (!MapCamera(r, true, item, pending) || !Commit()) return Rollback();
    row = item;
    notices.insert(notices.end(), pending.begin(), pending.end());
    return true;
}

bool CCameraAssignment::AssignNewDevice(const DEVICE_ROW_INFO& device, LONG cameraCount, CameraAssignRequest& r,
                                        CAMERA_MAPPING_INFO& row, std::vector<SetupChangeNotice>& notices) {
    m_strError.Empty();
    std::vector<SetupChangeNotice> pending;
    CAMERA_MAPPING_INFO item{};
    if (!Begin()) return false;
    // The catalog works on the same connection, so the device rows belong to this transaction and
    // disappear with it if mapping the camera fails.
    CDeviceCatalog catalog(m_pDb);
    LONG id = -1;
    if (!catalog.InsertDeviceRows(device, cameraCount, id)) {
        Fail(catalog.LastError());
        return Rollback();
    }
    r.deviceId = id;
    if (!MapCamera(r, true, item, pending) || !Commit()) {
        // The new device row is rolled back, so the request must not keep its key.
        r.deviceId = 0;
        return Rollback();
    }
    row = item;
    notices.insert(notices.end(), pending.begin(), pending.end());
    return true;
}

// Replaces the sensor or relay mapping of the item's channel. The old one, if there is one, is
// removed first, then AddMapping stores the new choice. With "None" AddMapping does nothing, so
// the result is a plain removal.
bool CCameraAssignment::ReplaceInput(const CAMERA_MAPPING_INFO& item, const CString& entry, bool sensor,
                                     DWORD vendor, std::vector<SetupChangeNotice>& pending) {
    LONG old = 0;
    CString sql;
    const bool found =
        sensor ? LookupLong("SELECT SensorInputMappingID FROM SensorInputMapping WHERE DeviceID = ? AND "
                            "SensorInputMappingNumber = ?",
                            {I(item.DeviceID), I(item.CameraMappingNumber)}, "SensorInputMappingID", 0, old)
               : LookupLong("SELECT RelayOutputMappingID FROM RelayOutputMapping WHERE DeviceID = ? AND "
                            "RelayOutputMappingNumber = ?",
                            {I(item.DeviceID), I(item.CameraMappingNumber)}, "RelayOutputMappingID", 0, old);
    // False here means that the query failed; a channel without an old mapping gives old = 0 and
    // goes on.
    if (!found) return false;
    if (old > 0) {
        sql.Format(sensor ? "EXEC RemoveDBSensorInputMapping %d" : "EXEC RemoveDBRelayOutputMapping %d", old);
        if (!Run(sql, {})) return false;
        pending.push_back({sensor ? kNoticeSensorRemoved : kNoticeRelayRemoved, vendor, static_cast<DWORD>(old)});
    }
    return AddMapping(item.NVRID, item.CameraMappingNumber, item.DeviceID, item.CameraMappingID, item.Name, entry,
                      sensor, pending);
}

// Applies up to three changes in one transaction: the device row when one is passed, then the
// camera or its name, then the inputs. The caller's out and notices change only after the commit.
bool CCameraAssignment::EditAssignment(const CAMERA_MAPPING_INFO& row, const CameraEditRequest& e,
                                       CAMERA_MAPPING_INFO& out, std::vector<SetupChangeNotice>& notices,
                                       const DEVICE_ROW_INFO* device, bool notifyDevice) {
    m_strError.Empty();
    // A free channel has no row to edit and is refused before a transaction is opened.
    if (!row.Mapped || row.CameraMappingID <= 0) return Fail("The channel has no camera.");
    std::vector<SetupChangeNotice> pending;
    if (!Begin()) return false;
    // Read before UpdateDevice, so the notices built here carry the vendor the device had when the
    // edit began.
    const DWORD vendor = VendorCodeOfDevice(row.DeviceID);
    CAMERA_MAPPING_INFO item = row;
    bool ok = true;
    if (device) {
        CDeviceCatalog catalog(m_pDb);
        ok = catalog.UpdateDevice(*device) || Fail(catalog.LastError());
        if (ok && notifyDevice) pending.push_back({kNoticeDeviceChanged, vendor, static_cast<DWORD>(device->DeviceID)});
    }
    // A changed camera is not updated in place. The old mapping is removed and MapCamera creates
    // another with its own key, default modes and default schedule, so from then on item describes
    // the channel and row merely names what was removed.
    if (ok && e.cameraChanged) {
        CString sql;
        sql.Format("EXEC RemoveDBCameraMapping %d", row.CameraMappingID);
        LONG users = 0;
        // The device's CameraMappingDevice row stays while other channels'
        // camera, sensor or relay mappings of the NVR still use it.
        ok = Run(sql, {}) &&
             LookupLong("SELECT (SELECT COUNT(*) FROM CameraMapping WHERE NVRID = ? AND DeviceID = ?) + "
                        "(SELECT COUNT(*) FROM SensorInputMapping WHERE NVRID = ? AND DeviceID = ?) + "
                        "(SELECT COUNT(*) FROM RelayOutputMapping WHERE NVRID = ? AND DeviceID = ?) AS N",
                        {I(row.NVRID), I(row.DeviceID), I(row.NVRID), I(row.DeviceID), I(row.NVRID),
                         I(row.DeviceID)},
                        "N", 0, users) &&
             (users > 0 || Run("DELETE FROM CameraMappingDevice WHERE NVRID = ? AND DeviceID = ?",
                               {I(row.NVRID), I(row.DeviceID)}));
        // Queued before MapCamera adds its own notices, so the NVR hears of the removal before the
        // new mapping.
        if (ok) pending.push_back({kNoticeMappingRemoved, vendor, static_cast<DWORD>(row.CameraMappingID)});
        CameraAssignRequest r;
        r.nvrId = row.NVRID;
        r.channel = row.CameraMappingNumber;
        r.deviceId = row.DeviceID;
        r.mappingName = e.mappingName;
        r.cameraEntry = e.cameraEntry;
        ok = ok && MapCamera(r, false, item, pending);
    } else if (ok) {
        ok = Run("UPDATE CameraMapping SET Name = ? WHERE CameraMappingID = ?",
                 {S(e.mappingName), I(row.CameraMappingID)});
        // ReplaceInput builds the name of an input mapping from item.Name, so the new name has to
        // be in place before the inputs are handled.
        zyv::Utf8CopyToField(item.Name, sizeof item.Name, e.mappingName);
        if (ok) pending.push_back({kNoticeMappingRenamed, vendor, static_cast<DWORD>(row.CameraMappingID)});
    }
    // Runs after the camera step because the event links are attached to modes found through
    // item.CameraMappingID, which is a new key when the camera changed. Inputs that did not change
    // are left alone.
    ok = ok && (!e.sensorChanged || ReplaceInput(item, e.sensorEntry, true, vendor, pending)) &&
         (!e.relayChanged || ReplaceInput(item, e.relayEntry, false, vendor, pending));
    if (!ok || !Commit()) return Rollback();
    out = item;
    notices.insert(notices.end(), pending.begin(), pending.end());
    return true;
}

bool CCameraAssignment::AddMapping(LONG nvrId, LONG channel, LONG deviceId, LONG mappingId, const CString& mappingName,
                                   const CString& entry, bool sensor, std::vector<SetupChangeNotice>& notices) {
    // The prefixes must match the texts of the entries offered for choice, including the blank
    // before the number.
    const LONG number = MappingEntryNumber(entry, sensor ? "Sensor Input " : "Relay Output ");
    if (number <= 0) return true;  // "None" or nothing chosen
    LONG mappingDevice = -1;
    if (!LookupLong("SELECT CameraMappingDeviceID FROM CameraMappingDevice WHERE NVRID = ? AND DeviceID = ?",
                    {I(nvrId), I(deviceId)}, "CameraMappingDeviceID", -1, mappingDevice))
        return false;
    CString name;
    // Gives, for example, "Front Door - Sensor Input 2".
    name.Format("%s - %s", mappingName.GetString(), entry.GetString());
    LONG id = 0;
    const char* insert = sensor ? "INSERT INTO SensorInputMapping (CameraMappingDeviceID, SensorInputMappingNumber, "
                                  "Name, Description, NVRID, DeviceID, SensorInputNumber) VALUES (?, ?, ?, '', ?, ?, ?)"
                                : "INSERT INTO RelayOutputMapping (CameraMappingDeviceID, RelayOutputMappingNumber, "
                                  "Name, Description, NVRID, DeviceID, RelayOutputNumber) VALUES (?, ?, ?, '', ?, ?, ?)";
    // Two different numbers are stored. For "Sensor Input 2" on channel 5 the mapping number is 5
    // and the input number is 2; ReplaceInput and RemoveAssignment later find the row by the 5.
    if (!RunInserted(insert, {I(mappingDevice), I(channel), S(name), I(nvrId), I(deviceId), I(number)}, id))
        return false;
    // Linked to the channel's event modes where the model reports the event.
    const LONG model = GetDeviceModelId(deviceId);
    const LONG eventItem = sensor ? kEventSensor : kEventRelay;
    LONG hasEvent = 0;
    if (!LookupLong("SELECT COUNT(*) AS N FROM Event WHERE DeviceModelID = ? AND EventItemID = ?",
                    {I(model), I(eventItem)}, "N", 0, hasEvent))
        return false;
    if (hasEvent > 0) {
        // The modes are looked up by the name CreateDefaultRecordingModes gave them, so the string
        // ids and fallback texts must be the same, letter for letter, in both methods.
        for (const CString& modeName : {LoadText(IDS_MODE_EVENT, "Record Event"),
                                        LoadText(IDS_MODE_CONTINUOUS_EVENT, "Record Coutinuous/Event")}) {
            LONG modeId = -1;
            if (!LookupLong("SELECT RecordingModeID FROM RecordingMode WHERE NVRID = ? AND CameraMappingID = ? AND "
                            "Name = ?",
                            {I(nvrId), I(mappingId), S(modeName)}, "RecordingModeID", -1, modeId))
                return false;
            // A mode that was renamed or never created is skipped without failing the assignment.
            if (modeId <= 0) continue;
            const char* link =
                sensor ? "INSERT INTO SubRecordingModeEventSensorInput (RecordingModeID, EventItemID, EventItemNumber, "
                         "SensorInputMappingID) VALUES (?, ?, ?, ?)"
                       : "INSERT INTO SubRecordingModeEventRelayOutput (RecordingModeID, EventItemID, EventItemNumber, "
                         "RelayOutputMappingID) VALUES (?, ?, ?, ?)";
            // The event number is the channel, as in the links to camera events; the device's own
            // input is reached through the mapping key.
            if (!Run(link, {I(modeId), I(eventItem), I(channel), I(id)})) return false;
        }
    }
    // Sent even when no event was linked, since the mapping itself is new.
    notices.push_back({sensor ? kNoticeSensorAdded : kNoticeRelayAdded,
                       static_cast<DWORD>(ZyvModelVendorCode(static_cast<int>(model))), static_cast<DWORD>(id)});
    return true;
}

bool CCameraAssignment::CreateDefaultRecordingModes(LONG nvrId, LONG mappingId, LONG deviceId, LONG channel,
                                                    LONG& continuousModeId) {
    // Several paths below return true without creating modes. The id then stays 0, which tells
    // CreateDefaultSchedule to leave out the slots.
    continuousModeId = 0;
    CADORecordSet dev;
    if (!Query("SELECT DeviceModelID, VideoFormat FROM Device WHERE DeviceID = ?", {I(deviceId)}, dev)) return false;
    if (dev.IsEOF()) return true;
    const LONG model = LongColumn(dev, "DeviceModelID");
    const LONG vf = LongColumn(dev, "VideoFormat");
    LONG existing = 0;
    // A negative model skips the lookup and returns true, since there is nothing to create. With a
    // valid model this branch is reached only by a failed lookup and returns false.
    if (model < 0 ||
        !LookupLong("SELECT COUNT(*) AS N FROM RecordingMode WHERE NVRID = ? AND DeviceModelID = ? AND "
                    "CameraMappingID = ?",
                    {I(nvrId), I(model), I(mappingId)}, "N", 0, existing))
        return model < 0;
    // Modes that this camera already has for the model are kept, and no defaults are added beside
    // them.
    if (existing > 0) return true;
    CADORecordSet video;
    if (!Query("SELECT * FROM DeviceModelVideo WHERE DeviceModelID = ?", {I(model)}, video)) return false;
    // Without video capabilities there are no defaults to build modes from, which is not an error.
    if (video.IsEOF()) return true;
    ModelVideoDefaults d;
    d.resolution = LongColumn(video, "ResolutionDefault");
    d.quality = LongColumn(video, "QualityDefault");
    d.frameRate = LongColumn(video, "FrameRateDefault");
    d.bitRate = LongColumn(video, "BitRateDefault");
    d.compression = LongColumn(video, "CompressionDefault");
    std::vector<LONG> events;
    CADORecordSet ev;
    if (!Query("SELECT EventItemID FROM Event WHERE DeviceModelID = ? ORDER BY EventItemID", {I(model)}, ev))
        return false;
    for (; !ev.IsEOF(); ev.MoveNext()) events.push_back(LongColumn(ev, "EventItemID"));
    // The pre-alarm duration is 10 for the MPEG-4 and H.264 format values (13 and 28) and 3 for
    // any other.
    const LONG pre = (vf == 13 || vf == 28) ? 10 : 3;
    const LONG fr = d.frameRate + 10;
    // One row for each default mode: name, colour, whether it records normally or on alarm, and
    // whether motion (event 19) and video loss (event 21) trigger it.
    struct Mode {
        UINT nameId;
        const char* name;
        LONG r, g, b;
        bool normal, alarm;
        bool video19, video21;
    } const modes[] = {
        {IDS_MODE_CONTINUOUS, "Record Continuous", 27, 172, 31, true, false, false, false},
        {IDS_MODE_MOTION, "Record Motion", 250, 3, 0, false, true, true, false},
        {IDS_MODE_EVENT, "Record Event", 251, 129, 2, false, true, true, true},
        {IDS_MODE_CONTINUOUS_EVENT, "Record Coutinuous/Event", 56, 39, 110, true, true, true, true},
    };
    for (const Mode& m : modes) {
        const CString name = LoadText(m.nameId, m.name);
        const bool nr = m.normal, ar = m.alarm;
        // The 33 values must keep the order of the column list below; Description is the literal
        // '' there and has no value here. The half a mode does not use is stored as zeros except
        // its last column, which is 1. With a quality default of 5, normal recording stores 4 and
        // alarm recording 3. A post-alarm mode of 2 counts from the end of the alarm.
        std::vector<BoundValue> v = {I(nvrId), I(model), I(mappingId), S(name), I(m.r), I(m.g), I(m.b), I(1),
                                     // normal recording
                                     I(nr), I(nr ? vf : 0), I(nr ? d.resolution : 0), I(nr ? d.quality - 1 : 0),
                                     I(nr ? fr : 0), I(0), I(nr ? d.bitRate : 0), I(nr ? d.compression : 0),
                                     I(nr ? fr : 0), I(nr ? 0 : 1),
                                     // alarm recording
                                     I(ar), I(ar ? vf : 0), I(ar ? d.resolution : 0), I(ar ? d.quality - 2 : 0),
                                     I(ar ? fr : 0), I(0), I(ar ? d.bitRate : 0), I(ar ? d.compression : 0),
                                     I(ar ? fr : 0), I(ar ? 0 : 1),
                                     // pre- and post-alarm
                                     I(ar), I(ar ? pre : 0), I(ar), I(ar ? 10 : 0), I(ar ? 2 : 0)};
        LONG modeId = 0;
        if (!RunInserted("INSERT INTO RecordingMode (NVRID, DeviceModelID, CameraMappingID, Name, Description, "
                         "ColorR, ColorG, ColorB, ServerVideoSetUse, NormalRecording, NRVideoFormatValue, "
                         "NRResolutionValue, NRQualityValue, NRFrameRateValue, NRBitRateUse, NRBitRateValue, "
                         "NRCompression, NRiFrameInterval, NRiFrameRec, AlarmRecording, ARVideoFormatValue, "
                         "ARResolutionValue, ARQualityValue, ARFrameRateValue, ARBitRateUse, ARBitRateValue, "
                         "ARCompression, ARiFrameInterval, ARiFrameRec, PreAlarm, PreAlarmDuration, PostAlarm, "
                         "PostAlarmDuration, PostAlarmMode) VALUES (?, ?, ?, ?, '', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                         "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                         std::move(v), modeId))
            return false;
        // Chosen by string id and not by text, so a translated name does not matter.
        if (m.nameId == IDS_MODE_CONTINUOUS) continuousModeId = modeId;
        for (LONG e : events) {
            // Links an event only if the model reports it and the mode wants it: the motion mode
            // gets 19, both event modes get 19 and 21, the continuous mode gets none. Sensor and
            // relay events are linked by AddMapping.
            if (!((e == kEventMotion && m.video19) || (e == kEventVideoLoss && m.video21))) continue;
            if (!Run("INSERT INTO SubRecordingModeEvent (RecordingModeID, EventItemID, EventItemNumber) VALUES "
                     "(?, ?, ?)",
                     {I(modeId), I(e), I(channel)}))
                return false;
        }
    }
    return true;
}

bool CCameraAssignment::CreateDefaultSchedule(LONG mappingId, LONG continuousModeId) {
    LONG scheduleId = 0;
    if (!RunInserted("INSERT INTO RecordingSchedule (CameraMappingID, ActiveRecordingSchedule) VALUES (?, 1)",
                     {I(mappingId)}, scheduleId))
        return false;
    if (continuousModeId <= 0) return true;  // no modes: a schedule without slots
    // Writes 7 x 48 = 336 rows, one for each half hour of the week, all with the continuous mode.
    // Both indexes start at 1: day 1 is Sunday, and slot 19 is 09:00 to 09:30.
    for (LONG day = 1; day <= 7; ++day)
        for (LONG slot = 1; slot <= 48; ++slot)
            if (!Run("INSERT INTO SubRecordingScheduleMode (RecordingScheduleID, DayOfWeekIndex, TimeIndex, "
                     "RecordingMode, RecordingModeID) VALUES (?, ?, ?, 1, ?)",
                     {I(scheduleId), I(day), I(slot), I(continuousModeId)}))
                return false;
    return true;
}

// ---- removal ----------------------------------------------------------------------

bool CCameraAssignment::RemoveAssignment(const CAMERA_MAPPING_INFO& row, bool& wholeDevice,
                                         std::vector<SetupChangeNotice>& notices) {
    m_strError.Empty();
    // Tells the caller whether the device itself was deleted along with the camera; it is true
    // only after a successful commit.
    wholeDevice = false;
    if (!row.Mapped || row.CameraMappingID <= 0) return Fail("The channel has no camera.");
    std::vector<SetupChangeNotice> pending;
    if (!Begin()) return false;
    // Read first, because the vendor code comes from the Device row, which the second branch
    // deletes.
    const DWORD vendor = VendorCodeOfDevice(row.DeviceID);
    bool ok = true;
    // While other channels use the device, only this channel's camera and inputs go. Otherwise the
    // whole device is deleted and a single device notice replaces the separate ones.
    if (HasOtherMappings(row.DeviceID)) {
        LONG sensor = 0, relay = 0;
        CString sql;
        // The input keys are looked up before anything is removed; both the removal statements and
        // their notices need them.
        ok = LookupLong("SELECT SensorInputMappingID FROM SensorInputMapping WHERE DeviceID = ? AND "
                        "SensorInputMappingNumber = ?",
                        {I(row.DeviceID), I(row.CameraMappingNumber)}, "SensorInputMappingID", 0, sensor) &&
             LookupLong("SELECT RelayOutputMappingID FROM RelayOutputMapping WHERE DeviceID = ? AND "
                        "RelayOutputMappingNumber = ?",
                        {I(row.DeviceID), I(row.CameraMappingNumber)}, "RelayOutputMappingID", 0, relay);
        sql.Format("EXEC RemoveDBCameraMapping %d", row.CameraMappingID);
        ok = ok && Run(sql, {});
        if (ok) pending.push_back({kNoticeMappingRemoved, vendor, static_cast<DWORD>(row.CameraMappingID)});
        if (ok && sensor > 0) {
            sql.Format("EXEC RemoveDBSensorInputMapping %d", sensor);
            ok = Run(sql, {});
            if (ok) pending.push_back({kNoticeSensorRemoved, vendor, static_cast<DWORD>(sensor)});
        }
        if (ok && relay > 0) {
            sql.Format("EXEC RemoveDBRelayOutputMapping %d", relay);
            ok = Run(sql, {});
            if (ok) pending.push_back({kNoticeRelayRemoved, vendor, static_cast<DWORD>(relay)});
        }
    } else {
        // Queued ahead of the statement, but it leaves this method only after the commit, so a
        // failed deletion sends nothing.
        pending.push_back({kNoticeDeviceRemoved, vendor, static_cast<DWORD>(row.DeviceID)});
        CString sql;
        sql.Format("EXEC DeleteDevice %d", row.DeviceID);
        ok = Run(sql, {});
        wholeDevice = ok;
    }
    if (!ok || !Commit()) {
        // The deletion may have succeeded while the commit failed; the device then still exists
        // and the flag must say so.
        wholeDevice = false;
        return Rollback();
    }
    notices.insert(notices.end(), pending.begin(), pending.end());
    return true;
}

// Kept apart from the database methods so that it can be called once they have returned and the
// rows are committed. The notices go out in the order they were queued, and they are dropped when
// there is no main window.
void SendSetupNotices(const std::vector<SetupChangeNotice>& notices) {
    if (!theMainFrame) return;
    for (const SetupChangeNotice& n : notices) theMainFrame->NotifySetupChanged(n.changeId, n.vendorCode, n.rowId);
}
