/*
 * Reads and writes the NVR setup's recording data over an ADO connection: recording modes with
 * their events, the device and model options behind them, and each camera's weekly schedule.
 * Statements with bound values go through Query or Run, and a failure ends in Fail, which stores
 * the error text and a flag. Many readers return an empty list, -1 or false both for no match and
 * for a failed read, so callers need that flag to tell them apart. Saves run between Begin and
 * Commit, with Rollback on failure, and change the caller's record after the commit.
 */
#include <recording/RecordingData.h>

#include <win/utf8text.h>

#include <cstdio>
#include <cstring>
#include <map>

using zyv::db::BoundValue;

namespace {

// Short wrappers that keep the long value lists below readable.
BoundValue I(LONG v) { return BoundValue::OfInt(v); }
// A null pointer is bound as empty text, so optional names can be passed straight in.
BoundValue S(const char* v) { return BoundValue::OfText(v ? v : ""); }

// A column the program reads back as 16 bits.
LONG ShortColumn(const CADORecordSet& rs, const char* column) {
    // Starts at 0, so a read that leaves the variable untouched yields 0 and not an indeterminate
    // value.
    short v = 0;
    rs.GetFieldValue(column, v);
    return v;
}
// Reduces any nonzero column value to 1, so a stored -1 and a stored 1 both read as 1.
BYTE FlagColumn(const CADORecordSet& rs, const char* column) { return ShortColumn(rs, column) != 0 ? 1 : 0; }

// The 34 columns in the order the insert and the update name them.
constexpr const char* kModeColumns[] = {
    "NVRID",           "DeviceModelID",      "CameraMappingID",   "Name",
    "Description",     "ColorR",             "ColorG",            "ColorB",
    "ServerVideoSetUse", "NormalRecording",  "NRVideoFormatValue", "NRResolutionValue",
    "NRQualityValue",  "NRFrameRateValue",   "NRBitRateUse",      "NRBitRateValue",
    "NRCompression",   "NRiFrameInterval",   "NRiFrameRec",       "AlarmRecording",
    "ARVideoFormatValue", "ARResolutionValue", "ARQualityValue",  "ARFrameRateValue",
    "ARBitRateUse",    "ARBitRateValue",     "ARCompression",     "ARiFrameInterval",
    "ARiFrameRec",     "PreAlarm",           "PreAlarmDuration",  "PostAlarm",
    "PostAlarmDuration", "PostAlarmMode"};
// Counts the names alone; it does not see ModeValues. A new column needs an entry at the same
// position in both lists, because the values are bound by position.
static_assert(sizeof kModeColumns / sizeof kModeColumns[0] == 34);

// Gives the 34 values in the order of kModeColumns. RecordingModeID is absent: the insert reads
// the new key back from the database, and ChangeMode appends the key for the WHERE clause.
std::vector<BoundValue> ModeValues(const RECORDING_MODE_INFO& m) {
    return {I(m.NVRID),
            I(m.DeviceModelID),
            I(m.CameraMappingID),
            S(m.Name),
            S(m.Description),
            I(m.ColorR),
            I(m.ColorG),
            I(m.ColorB),
            I(m.ServerVideoSetUse),
            I(m.NormalRecording),
            I(m.NRVideoFormatValue),
            I(m.NRResolutionValue),
            I(m.NRQualityValue),
            I(m.NRFrameRateValue),
            I(m.NRBitRateUse),
            I(m.NRBitRateValue),
            I(m.NRCompression),
            I(m.NRiFrameInterval),
            I(m.NRiFrameRec),
            I(m.AlarmRecording),
            I(m.ARVideoFormatValue),
            I(m.ARResolutionValue),
            I(m.ARQualityValue),
            I(m.ARFrameRateValue),
            I(m.ARBitRateUse),
            I(m.ARBitRateValue),
            I(m.ARCompression),
            I(m.ARiFrameInterval),
            I(m.ARiFrameRec),
            I(m.PreAlarm),
            I(m.PreAlarmDuration),
            I(m.PostAlarm),
            I(m.PostAlarmDuration),
            I(m.PostAlarmMode)};
}

// Built once, on the first call, and kept for the life of the program, so c_str() of the result
// stays valid for callers.
const std::string& InsertModeSql() {
    static const std::string sql = [] {
        std::string cols, marks;
        for (const char* c : kModeColumns) {
            // The separator is skipped while the string is still empty, so the lists grow as
            // "NVRID, DeviceModelID" and "?, ?" with one mark per column.
            cols += (cols.empty() ? "" : ", ") + std::string(c);
            marks += marks.empty() ? "?" : ", ?";
        }
        return "INSERT INTO RecordingMode (" + cols + ") VALUES (" + marks + ")";
    }();
    return sql;
}

// Same scheme as InsertModeSql. The first separator is a blank, giving " SET NVRID = ?,
// DeviceModelID = ?" and so on. The key in the WHERE clause is the 35th mark, so it must be the
// last value bound.
const std::string& UpdateModeSql() {
    static const std::string sql = [] {
        std::string set;
        for (const char* c : kModeColumns) set += (set.empty() ? " " : ", ") + std::string(c) + " = ?";
        return "UPDATE RecordingMode SET" + set + " WHERE RecordingModeID = ?";
    }();
    return sql;
}

// Turns the current row of a SELECT * into a mode. Columns are fetched by name, so their order in
// the table does not matter. The event lists are not filled here; LoadModeEvents does that.
RECORDING_MODE_INFO ReadModeRow(const CADORecordSet& rs) {
    // Zeroes the plain fields first, so nothing is left indeterminate.
    RECORDING_MODE_INFO m{};
    m.RecordingModeID = LongColumn(rs, "RecordingModeID");
    m.NVRID = LongColumn(rs, "NVRID");
    m.DeviceModelID = LongColumn(rs, "DeviceModelID");
    m.CameraMappingID = LongColumn(rs, "CameraMappingID");
    // The field size is passed along so that the copy knows the capacity of the fixed buffer.
    CopyColumn(rs, "Name", m.Name, sizeof m.Name);
    CopyColumn(rs, "Description", m.Description, sizeof m.Description);
    m.ColorR = ShortColumn(rs, "ColorR");
    m.ColorG = ShortColumn(rs, "ColorG");
    m.ColorB = ShortColumn(rs, "ColorB");
    m.ServerVideoSetUse = FlagColumn(rs, "ServerVideoSetUse");
    m.NormalRecording = FlagColumn(rs, "NormalRecording");
    m.NRVideoFormatValue = ShortColumn(rs, "NRVideoFormatValue");
    m.NRResolutionValue = ShortColumn(rs, "NRResolutionValue");
    m.NRQualityValue = ShortColumn(rs, "NRQualityValue");
    m.NRFrameRateValue = ShortColumn(rs, "NRFrameRateValue");
    m.NRBitRateUse = FlagColumn(rs, "NRBitRateUse");
    m.NRBitRateValue = ShortColumn(rs, "NRBitRateValue");
    m.NRCompression = ShortColumn(rs, "NRCompression");
    m.NRiFrameInterval = ShortColumn(rs, "NRiFrameInterval");
    m.NRiFrameRec = FlagColumn(rs, "NRiFrameRec");
    m.AlarmRecording = FlagColumn(rs, "AlarmRecording");
    m.ARVideoFormatValue = ShortColumn(rs, "ARVideoFormatValue");
    m.ARResolutionValue = ShortColumn(rs, "ARResolutionValue");
    m.ARQualityValue = ShortColumn(rs, "ARQualityValue");
    m.ARFrameRateValue = ShortColumn(rs, "ARFrameRateValue");
    m.ARBitRateUse = FlagColumn(rs, "ARBitRateUse");
    m.ARBitRateValue = ShortColumn(rs, "ARBitRateValue");
    m.ARCompression = ShortColumn(rs, "ARCompression");
    m.ARiFrameInterval = ShortColumn(rs, "ARiFrameInterval");
    m.ARiFrameRec = FlagColumn(rs, "ARiFrameRec");
    m.PreAlarm = FlagColumn(rs, "PreAlarm");
    m.PreAlarmDuration = ShortColumn(rs, "PreAlarmDuration");
    m.PostAlarm = FlagColumn(rs, "PostAlarm");
    m.PostAlarmDuration = ShortColumn(rs, "PostAlarmDuration");
    m.PostAlarmMode = ShortColumn(rs, "PostAlarmMode");
    return m;
}

// Serves both the VideoFormat and the VideoResolution table: they share these columns except for
// the key, whose name the caller passes in.
VIDEO_OPTION_INFO ReadOption(const CADORecordSet& rs, const char* idColumn) {
    VIDEO_OPTION_INFO o{};
    o.ID = LongColumn(rs, idColumn);
    o.DeviceModelVideoID = LongColumn(rs, "DeviceModelVideoID");
    o.Value = LongColumn(rs, "Value");
    CopyColumn(rs, "Name", o.Name, sizeof o.Name);
    return o;
}

}  // namespace

// ---- statements -----------------------------------------------------------------------

bool CRecordingData::Fail(const CString& text) {
    // A later statement that succeeds does not reset this flag, so it can be tested once after a
    // series of reads.
    m_bFailed = true;
    // An empty driver message is replaced by a general one, so a failure has a text to show.
    m_strError = text.IsEmpty() ? CString("The NVR database refused the statement.") : text;
    // The constant false lets callers write "return Fail(...)" or "succeeded || Fail(...)".
    return false;
}

// Opens rs with the values bound to the question marks in order. True means that the statement
// ran, not that it found a row, so callers still test IsEOF().
bool CRecordingData::Query(const char* sql, const std::vector<BoundValue>& values, CADORecordSet& rs) {
    if (!m_pDb) return Fail("No NVR database connection.");
    try {
        if (m_pDb->OpenRecordSet(sql, rs, values)) return true;
        return Fail(m_pDb->GetLastErrorString());
    } catch (const _com_error& e) {
        // A COM error thrown while opening is turned into the same false result and stored text as
        // an ordinary refusal.
        return Fail(e.Description());
    }
}

// For statements that return no rows. The values are taken by value and moved on, so a caller can
// hand over a list it has built.
bool CRecordingData::Run(const char* sql, std::vector<BoundValue> values) {
    if (!m_pDb) return Fail("No NVR database connection.");
    if (m_pDb->Execute(sql, std::move(values))) return true;
    return Fail(m_pDb->GetLastErrorString());
}

// Reads one number from the first row. The result is -1 for no row and for a failed query alike;
// callers that must know the difference check Failed() afterwards, as SaveSchedule does.
LONG CRecordingData::FirstLong(const char* sql, const std::vector<BoundValue>& values, const char* column) {
    CADORecordSet rs;
    if (!Query(sql, values, rs) || rs.IsEOF()) return -1;
    return LongColumn(rs, column);
}

// The message is fetched only if BeginTransaction fails, because || stops at the first true
// operand.
bool CRecordingData::Begin() { return m_pDb ? (m_pDb->BeginTransaction() || Fail(m_pDb->GetLastErrorString())) : Fail("No NVR database connection."); }

// Uses m_pDb without a null test, so it must follow a Begin that succeeded.
bool CRecordingData::Commit() { return m_pDb->CommitTransaction() || Fail(m_pDb->GetLastErrorString()); }

// Returns false so that a failing save can end with "return Rollback()". The error stored by the
// earlier Fail is left in place.
bool CRecordingData::Rollback() {
    if (m_pDb) m_pDb->RollbackTransaction();
    return false;
}

// ---- recording modes --------------------------------------------------------------------

bool CRecordingData::IsModeNameUsed(LONG nvrId, LONG cameraMappingId, const char* name, LONG exceptId) {
    // Names are compared within one camera of one NVR, so two cameras may use the same mode name.
    // A failed query also answers false, with the error recorded by Fail.
    CADORecordSet rs;
    if (!Query("SELECT RecordingModeID FROM RecordingMode WHERE NVRID = ? AND CameraMappingID = ? AND Name = ?",
               {I(nvrId), I(cameraMappingId), S(name)}, rs))
        return false;
    // exceptId is the mode being edited, which must not clash with itself. If modes 4 and 7 both
    // match and exceptId is 4, row 4 is passed over and row 7 gives true.
    for (; !rs.IsEOF(); rs.MoveNext())
        if (LongColumn(rs, "RecordingModeID") != exceptId) return true;
    return false;
}

// FirstLong gives -1 for a missing row, so a positive key means the mode is there. A failed read
// also answers false.
bool CRecordingData::RecordingModeExists(LONG id) {
    return FirstLong("SELECT RecordingModeID FROM RecordingMode WHERE RecordingModeID = ?", {I(id)},
                     "RecordingModeID") > 0;
}

// The modes come back without their events; LoadModeEvents fills those for one mode at a time. A
// failed query gives an empty list.
std::vector<RECORDING_MODE_INFO> CRecordingData::LoadModes(LONG nvrId, LONG cameraMappingId) {
    std::vector<RECORDING_MODE_INFO> out;
    CADORecordSet rs;
    if (!Query("SELECT * FROM RecordingMode WHERE NVRID = ? AND CameraMappingID = ? ORDER BY RecordingModeID",
               {I(nvrId), I(cameraMappingId)}, rs))
        return out;
    for (; !rs.IsEOF(); rs.MoveNext()) out.push_back(ReadModeRow(rs));
    return out;
}

// Reloads the three event lists of the mode whose RecordingModeID is set, replacing what they
// held. A list whose query fails is left without rows while the others are still read.
void CRecordingData::LoadModeEvents(RECORDING_MODE_INFO& mode) {
    mode.FreeLists();
    CADORecordSet rs;
    // Rows arrive with the highest EventItemID first and each is put at the front, so the list
    // ends up ascending: rows 9, 5, 2 become 2, 5, 9.
    if (Query("SELECT * FROM SubRecordingModeEvent WHERE RecordingModeID = ? ORDER BY EventItemID DESC",
              {I(mode.RecordingModeID)}, rs))
        for (; !rs.IsEOF(); rs.MoveNext()) {
            RECORDING_MODE_EVENT e{};
            e.SubRecordingModeEventID = LongColumn(rs, "SubRecordingModeEventID");
            e.RecordingModeID = LongColumn(rs, "RecordingModeID");
            e.EventItemID = LongColumn(rs, "EventItemID");
            e.EventItemNumber = LongColumn(rs, "EventItemNumber");
            mode.Events.insert(mode.Events.begin(), e);
        }
    // Sensor inputs and relay outputs live in two tables that differ in the table name, the key
    // column and the mapping column, so one body handles both.
    for (bool sensor : {true, false}) {
        CADORecordSet io;
        const char* sql =
            sensor ? "SELECT * FROM SubRecordingModeEventSensorInput WHERE RecordingModeID = ? ORDER BY EventItemID DESC"
                   : "SELECT * FROM SubRecordingModeEventRelayOutput WHERE RecordingModeID = ? ORDER BY EventItemID DESC";
        // A failure on the sensor table does not stop the relay table from being read.
        if (!Query(sql, {I(mode.RecordingModeID)}, io)) continue;
        auto& list = sensor ? mode.SensorEvents : mode.RelayEvents;
        for (; !io.IsEOF(); io.MoveNext()) {
            RECORDING_MODE_IO_EVENT e{};
            e.SubRecordingModeEventID =
                LongColumn(io, sensor ? "SubRecordingModeEventSensorInputID" : "SubRecordingModeEventRelayOutputID");
            e.RecordingModeID = LongColumn(io, "RecordingModeID");
            e.EventItemID = LongColumn(io, "EventItemID");
            e.EventItemNumber = LongColumn(io, "EventItemNumber");
            e.MappingID = LongColumn(io, sensor ? "SensorInputMappingID" : "RelayOutputMappingID");
            list.insert(list.begin(), e);
        }
    }
    // The kinds' names, for display.
    for (auto& e : mode.Events) zyv::Utf8CopyToField(e.Name, sizeof e.Name, GetEventItemName(e.EventItemID));
    // Each name costs one query on EventItem. An unknown kind comes back as an empty name.
    for (auto* list : {&mode.SensorEvents, &mode.RelayEvents})
        for (auto& e : *list) zyv::Utf8CopyToField(e.Name, sizeof e.Name, GetEventItemName(e.EventItemID));
}

// Writes the three lists under m.RecordingModeID and ignores the RecordingModeID held in each
// event, so the mode's key must be set first. It stops at the first failure with earlier rows
// already written, which is why the callers run it inside a transaction and roll back.
bool CRecordingData::InsertEvents(const RECORDING_MODE_INFO& m) {
    for (const RECORDING_MODE_EVENT& e : m.Events)
        if (!Run("INSERT INTO SubRecordingModeEvent (RecordingModeID, EventItemID, EventItemNumber) VALUES (?, ?, ?)",
                 {I(m.RecordingModeID), I(e.EventItemID), I(e.EventItemNumber)}))
            return false;
    for (const RECORDING_MODE_IO_EVENT& e : m.SensorEvents)
        if (!Run("INSERT INTO SubRecordingModeEventSensorInput (RecordingModeID, EventItemID, EventItemNumber, "
                 "SensorInputMappingID) VALUES (?, ?, ?, ?)",
                 {I(m.RecordingModeID), I(e.EventItemID), I(e.EventItemNumber), I(e.MappingID)}))
            return false;
    for (const RECORDING_MODE_IO_EVENT& e : m.RelayEvents)
        if (!Run("INSERT INTO SubRecordingModeEventRelayOutput (RecordingModeID, EventItemID, EventItemNumber, "
                 "RelayOutputMappingID) VALUES (?, ?, ?, ?)",
                 {I(m.RecordingModeID), I(e.EventItemID), I(e.EventItemNumber), I(e.MappingID)}))
            return false;
    return true;
}

// Inserts the mode and its events as one unit. On failure nothing is kept in the database and the
// caller's mode is unchanged.
bool CRecordingData::StoreNewMode(RECORDING_MODE_INFO& mode) {
    if (!Begin()) return false;
    // Works on a copy, so a new key that is later rolled back never reaches the caller.
    RECORDING_MODE_INFO m = mode;
    if (!Run(InsertModeSql().c_str(), ModeValues(m))) return Rollback();
    // The key has to be read before InsertEvents, whose rows refer to it.
    m.RecordingModeID = m_pDb->ReadInsertedKey();
    if (m.RecordingModeID <= 0) {
        Fail("The new recording mode's key could not be read.");
        return Rollback();
    }
    // Commit is the last step that can fail the save; a failed commit is rolled back too.
    if (!InsertEvents(m) || !Commit()) return Rollback();
    mode = m;
    // Reads the events back so that they carry the keys the database gave them and their display
    // names. The mode is already committed, so a failure here does not alter the result.
    LoadModeEvents(mode);
    return true;
}

// Overwrites a stored mode and replaces its events. existed lets the caller tell a mode that is no
// longer in the table from a save that failed: false with Failed() not set means the mode is gone.
bool CRecordingData::ChangeMode(RECORDING_MODE_INFO& mode, bool& existed) {
    existed = false;
    if (!Begin()) return false;
    // Checked inside the transaction and before the update, because an UPDATE that matches no row
    // would not by itself count as an error.
    existed = RecordingModeExists(mode.RecordingModeID);
    if (!existed || Failed()) return Rollback();
    std::vector<BoundValue> values = ModeValues(mode);
    // The key goes last, to match the final question mark in UpdateModeSql.
    values.push_back(I(mode.RecordingModeID));
    // Events are deleted and inserted again rather than compared, so their own keys change with
    // each save. The && chain stops at the first failure, and Commit runs only if everything
    // before it succeeded.
    const bool ok =
        Run(UpdateModeSql().c_str(), std::move(values)) &&
        Run("DELETE FROM SubRecordingModeEvent WHERE RecordingModeID = ?", {I(mode.RecordingModeID)}) &&
        Run("DELETE FROM SubRecordingModeEventSensorInput WHERE RecordingModeID = ?", {I(mode.RecordingModeID)}) &&
        Run("DELETE FROM SubRecordingModeEventRelayOutput WHERE RecordingModeID = ?", {I(mode.RecordingModeID)}) &&
        InsertEvents(mode) && Commit();
    if (!ok) return Rollback();
    LoadModeEvents(mode);
    return true;
}

// Leaves the deletion to a stored procedure. The id is formatted into the text as a decimal
// number, for example "EXEC DeleteRecordingMode 12", so there are no values to bind.
bool CRecordingData::DeleteRecordingMode(LONG id) {
    CString sql;
    sql.Format("EXEC DeleteRecordingMode %d", static_cast<int>(id));
    return Run(sql, {});
}

// ---- the camera, its device and model -----------------------------------------------------

LONG CRecordingData::GetMappingDeviceId(LONG cameraMappingId) {
    return FirstLong("SELECT DeviceID FROM CameraMapping WHERE CameraMappingID = ?", {I(cameraMappingId)}, "DeviceID");
}

// On false, out is a blank record with SendMessage set to 1, which can serve as the default for a
// camera without a row. When a row is found it replaces the whole record, that default included.
bool CRecordingData::LoadCameraMapping(LONG cameraMappingId, CAMERA_MAPPING_INFO& out) {
    out = CAMERA_MAPPING_INFO{};
    out.SendMessage = 1;
    CADORecordSet rs;
    if (!Query("SELECT * FROM CameraMapping WHERE CameraMappingID = ?", {I(cameraMappingId)}, rs) || rs.IsEOF())
        return false;
    out = ReadCameraMappingRow(rs);
    return true;
}

// Finds the row that ties a device to an NVR. Its key is what LoadSensorInputs and
// LoadRelayOutputs expect, not the DeviceID.
LONG CRecordingData::GetCameraMappingDeviceId(LONG nvrId, LONG deviceId) {
    return FirstLong("SELECT CameraMappingDeviceID FROM CameraMappingDevice WHERE NVRID = ? AND DeviceID = ?",
                     {I(nvrId), I(deviceId)}, "CameraMappingDeviceID");
}

LONG CRecordingData::GetDeviceModelId(LONG deviceId) {
    return FirstLong("SELECT DeviceModelID FROM Device WHERE DeviceID = ?", {I(deviceId)}, "DeviceModelID");
}

LONG CRecordingData::GetDeviceVideoFormat(LONG deviceId) {
    const LONG v = FirstLong("SELECT VideoFormat FROM Device WHERE DeviceID = ? ORDER BY DeviceID", {I(deviceId)},
                             "VideoFormat");
    // A missing device or a failed read (-1) is reported as format 0, so callers never see a
    // negative value.
    return v < 0 ? 0 : v;
}

// Loads the video limits and defaults of a model, then its format and resolution choices. False
// means no row or a failed first query, with v blank. A failed list query leaves that list empty
// but still returns true.
bool CRecordingData::LoadModelVideo(LONG deviceModelId, MODEL_VIDEO_INFO& v) {
    v = MODEL_VIDEO_INFO{};
    CADORecordSet rs;
    if (!Query("SELECT * FROM DeviceModelVideo WHERE DeviceModelID = ? ORDER BY DeviceModelVideoID",
               {I(deviceModelId)}, rs) ||
        rs.IsEOF())
        return false;
    // These columns are read as on/off marks; the ranges and defaults beside them keep their full
    // numbers.
    auto flag = [&](const char* c) -> BYTE { return LongColumn(rs, c) != 0 ? 1 : 0; };
    v.DeviceModelVideoID = LongColumn(rs, "DeviceModelVideoID");
    v.DeviceModelID = LongColumn(rs, "DeviceModelID");
    v.VideoFormat = flag("VideoFormat");
    v.VideoFormatDefault = LongColumn(rs, "VideoFormatDefault");
    v.Resolution = flag("Resolution");
    v.ResolutionDefault = LongColumn(rs, "ResolutionDefault");
    v.Quality = flag("Quality");
    v.QualityStart = LongColumn(rs, "QualityStart");
    v.QualityEnd = LongColumn(rs, "QualityEnd");
    v.QualityDefault = LongColumn(rs, "QualityDefault");
    v.FrameRate = flag("FrameRate");
    v.FrameRateStart = LongColumn(rs, "FrameRateStart");
    v.FrameRateEnd = LongColumn(rs, "FrameRateEnd");
    v.FrameRateDefault = LongColumn(rs, "FrameRateDefault");
    v.BitRate = flag("BitRate");
    v.BitRateStart = LongColumn(rs, "BitRateStart");
    v.BitRateEnd = LongColumn(rs, "BitRateEnd");
    v.BitRateDefault = LongColumn(rs, "BitRateDefault");
    v.Compression = flag("Compression");
    v.CompressionStart = LongColumn(rs, "CompressionStart");
    v.CompressionEnd = LongColumn(rs, "CompressionEnd");
    v.CompressionDefault = LongColumn(rs, "CompressionDefault");
    v.iFrameInterval = flag("iFrameInterval");
    v.iFrameIntervalStart = LongColumn(rs, "iFrameIntervalStart");
    v.iFrameIntervalEnd = LongColumn(rs, "iFrameIntervalEnd");
    v.iFrameIntervalDefault = LongColumn(rs, "iFrameIntervalDefault");
    // The lists are keyed by the model's DeviceModelID, as the model tables write them.
    CADORecordSet formats;
    // Descending order with insertion at the front leaves the options ascending by key, as in
    // LoadModeEvents.
    if (Query("SELECT * FROM VideoFormat WHERE DeviceModelVideoID = ? ORDER BY VideoFormatID DESC", {I(deviceModelId)},
              formats))
        for (; !formats.IsEOF(); formats.MoveNext())
            v.VideoFormats.insert(v.VideoFormats.begin(), ReadOption(formats, "VideoFormatID"));
    CADORecordSet res;
    if (Query("SELECT * FROM VideoResolution WHERE DeviceModelVideoID = ? ORDER BY VideoResolutionID DESC",
              {I(deviceModelId)}, res))
        for (; !res.IsEOF(); res.MoveNext())
            v.Resolutions.insert(v.Resolutions.begin(), ReadOption(res, "VideoResolutionID"));
    return true;
}

// Lists the event kinds a model offers, in EventItemID order.
std::vector<EVENT_ITEM_INFO> CRecordingData::LoadModelEvents(LONG deviceModelId) {
    std::vector<EVENT_ITEM_INFO> out;
    CADORecordSet rs;
    if (!Query("SELECT EventItemID FROM Event WHERE DeviceModelID = ? ORDER BY EventItemID", {I(deviceModelId)}, rs))
        return out;
    // The ids are collected first, so the item queries do not run in the middle of stepping
    // through the first record set.
    std::vector<LONG> ids;
    for (; !rs.IsEOF(); rs.MoveNext()) ids.push_back(LongColumn(rs, "EventItemID"));
    for (LONG id : ids) {
        CADORecordSet item;
        // A failed query drops the items gathered so far, so a partial list is not taken for the
        // full one. An id with no EventItem row, by contrast, is just skipped.
        if (!Query("SELECT * FROM EventItem WHERE EventItemID = ?", {I(id)}, item)) return {};
        if (item.IsEOF()) continue;
        EVENT_ITEM_INFO e{};
        e.EventItemID = LongColumn(item, "EventItemID");
        CopyColumn(item, "Name", e.Name, sizeof e.Name);
        CopyColumn(item, "Description", e.Description, sizeof e.Description);
        e.Mode = LongColumn(item, "Mode");
        out.push_back(e);
    }
    return out;
}

// Gives an empty string if the kind is unknown or the query fails.
CString CRecordingData::GetEventItemName(LONG eventItemId) {
    CADORecordSet rs;
    CString name;
    if (Query("SELECT Name FROM EventItem WHERE EventItemID = ?", {I(eventItemId)}, rs) && !rs.IsEOF())
        rs.GetFieldValue("Name", name);
    return name;
}

// If several kinds share a name, the lowest EventItemID wins.
LONG CRecordingData::FindEventItemId(const char* name) {
    return FirstLong("SELECT EventItemID FROM EventItem WHERE Name = ? ORDER BY EventItemID", {S(name)}, "EventItemID");
}

// Looks a camera up by name within one NVR and also hands back its number. Both are -1 if nothing
// matches or the query fails; with duplicate names the lowest CameraMappingID is taken.
LONG CRecordingData::FindCameraMappingId(LONG nvrId, const char* name, LONG& number) {
    number = -1;
    CADORecordSet rs;
    if (!Query("SELECT CameraMappingID, CameraMappingNumber FROM CameraMapping WHERE NVRID = ? AND Name = ? ORDER BY "
               "CameraMappingID",
               {I(nvrId), S(name)}, rs) ||
        rs.IsEOF())
        return -1;
    number = LongColumn(rs, "CameraMappingNumber");
    return LongColumn(rs, "CameraMappingID");
}

LONG CRecordingData::FindIoMapping(bool sensor, LONG nvrId, const char* name, LONG& number) {
    number = -1;
    CADORecordSet rs;
    // The aliases ID and N give both tables the same column names, so the reading code below needs
    // no further case for sensor or relay.
    const char* sql = sensor ? "SELECT SensorInputMappingID AS ID, SensorInputMappingNumber AS N FROM "
                               "SensorInputMapping WHERE NVRID = ? AND Name = ? ORDER BY SensorInputMappingID"
                             : "SELECT RelayOutputMappingID AS ID, RelayOutputMappingNumber AS N FROM "
                               "RelayOutputMapping WHERE NVRID = ? AND Name = ? ORDER BY RelayOutputMappingID";
    if (!Query(sql, {I(nvrId), S(name)}, rs) || rs.IsEOF()) return -1;
    number = LongColumn(rs, "N");
    return LongColumn(rs, "ID");
}

LONG CRecordingData::FindSensorInputMappingId(LONG nvrId, const char* name, LONG& number) {
    return FindIoMapping(true, nvrId, name, number);
}

LONG CRecordingData::FindRelayOutputMappingId(LONG nvrId, const char* name, LONG& number) {
    return FindIoMapping(false, nvrId, name, number);
}

// Here the two tables are read with SELECT *, so the key, mapping number and device number are
// picked by the table's own column names. The argument is a CameraMappingDeviceID, and a failed
// query gives an empty list.
std::vector<IO_MAPPING_INFO> CRecordingData::LoadMappings(bool sensor, LONG cameraMappingDeviceId) {
    std::vector<IO_MAPPING_INFO> out;
    CADORecordSet rs;
    const char* sql = sensor ? "SELECT * FROM SensorInputMapping WHERE CameraMappingDeviceID = ? ORDER BY "
                               "SensorInputMappingID"
                             : "SELECT * FROM RelayOutputMapping WHERE CameraMappingDeviceID = ? ORDER BY "
                               "RelayOutputMappingID";
    if (!Query(sql, {I(cameraMappingDeviceId)}, rs)) return out;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        IO_MAPPING_INFO m{};
        m.MappingID = LongColumn(rs, sensor ? "SensorInputMappingID" : "RelayOutputMappingID");
        m.CameraMappingDeviceID = LongColumn(rs, "CameraMappingDeviceID");
        m.MappingNumber = LongColumn(rs, sensor ? "SensorInputMappingNumber" : "RelayOutputMappingNumber");
        CopyColumn(rs, "Name", m.Name, sizeof m.Name);
        CopyColumn(rs, "Description", m.Description, sizeof m.Description);
        m.NVRID = LongColumn(rs, "NVRID");
        m.DeviceID = LongColumn(rs, "DeviceID");
        m.Number = LongColumn(rs, sensor ? "SensorInputNumber" : "RelayOutputNumber");
        out.push_back(m);
    }
    return out;
}

std::vector<IO_MAPPING_INFO> CRecordingData::LoadSensorInputs(LONG id) { return LoadMappings(true, id); }
std::vector<IO_MAPPING_INFO> CRecordingData::LoadRelayOutputs(LONG id) { return LoadMappings(false, id); }

std::vector<CAMERA_MAPPING_INFO> CRecordingData::LoadCameraMappings(LONG nvrId) {
    std::vector<CAMERA_MAPPING_INFO> out;
    CADORecordSet rs;
    // The order matters to LoadCameraRows: among mappings with the same number, the one with the
    // lowest key comes first and is the one it picks.
    if (!Query("SELECT * FROM CameraMapping WHERE NVRID = ? ORDER BY CameraMappingNumber, CameraMappingID", {I(nvrId)},
               rs))
        return out;
    for (; !rs.IsEOF(); rs.MoveNext()) out.push_back(ReadCameraMappingRow(rs));
    return out;
}

// Turns a stored format value into its display name for the given model. The first option with
// that value is used, and no match gives an empty string.
CString CRecordingData::VideoFormatName(LONG deviceModelId, LONG value) {
    CADORecordSet rs;
    CString name;
    if (Query("SELECT Name FROM VideoFormat WHERE DeviceModelVideoID = ? AND Value = ? ORDER BY VideoFormatID",
              {I(deviceModelId), I(value)}, rs) &&
        !rs.IsEOF())
        rs.GetFieldValue("Name", name);
    return name;
}

CString CRecordingData::ResolutionName(LONG deviceModelId, LONG value) {
    CADORecordSet rs;
    CString name;
    if (Query("SELECT Name FROM VideoResolution WHERE DeviceModelVideoID = ? AND Value = ? ORDER BY "
              "VideoResolutionID",
              {I(deviceModelId), I(value)}, rs) &&
        !rs.IsEOF())
        rs.GetFieldValue("Name", name);
    return name;
}

// ---- schedules ----------------------------------------------------------------------------

namespace {

// A RecordingSchedule row's id and active flag (also shown in the list).
void ReadScheduleRow(const CADORecordSet& rs, CAMERA_SCHEDULE_INFO& row) {
    // Sets the row's key, which LoadCameraRows and LoadSchedule then use to find the slots.
    row.RecordingScheduleID = LongColumn(rs, "RecordingScheduleID");
    row.ActiveRecordingSchedule = LongColumn(rs, "ActiveRecordingSchedule") != 0 ? 1 : 0;
    row.ActiveDisplay = row.ActiveRecordingSchedule;
}

// One SubRecordingScheduleMode row into the row's grid; a row outside the
// 7 x 48 grid is not shown.
void ReadSlotRow(const CADORecordSet& slots, CAMERA_SCHEDULE_INFO& row) {
    const LONG day = LongColumn(slots, "DayOfWeekIndex"), time = LongColumn(slots, "TimeIndex");
    // Days and times count from 1. With the 7 x 48 grid, day 7 with time 48 is accepted, while day
    // 0 or time 49 is dropped before Slot is called.
    if (day < 1 || day > kScheduleDays || time < 1 || time > kScheduleTimes) return;
    SCHEDULE_SLOT_INFO& s = row.Slot(day, time);
    s.SubRecordingScheduleModeID = LongColumn(slots, "SubRecordingScheduleModeID");
    s.RecordingScheduleID = LongColumn(slots, "RecordingScheduleID");
    s.RecordingMode = LongColumn(slots, "RecordingMode") != 0 ? 1 : 0;
    s.RecordingModeID = LongColumn(slots, "RecordingModeID");
}

}  // namespace

// Builds one row for each camera number from 1 to count, whether or not a camera is assigned. With
// count 3 and a mapping for number 2 alone, the rows are "Camera 1", the mapped camera and "Camera
// 3". Mappings numbered above count do not appear. If a later query fails, the rows filled so far
// are returned and the error stays recorded.
std::vector<CAMERA_SCHEDULE_INFO> CRecordingData::LoadCameraRows(LONG nvrId, LONG count) {
    std::vector<CAMERA_SCHEDULE_INFO> rows;
    const std::vector<CAMERA_MAPPING_INFO> mappings = LoadCameraMappings(nvrId);
    if (Failed()) return rows;
    std::map<LONG, size_t> byMapping;  // CameraMappingID -> its row
    for (LONG n = 1; n <= count; ++n) {
        CAMERA_SCHEDULE_INFO r = CAMERA_SCHEDULE_INFO::New(n);
        const CAMERA_MAPPING_INFO* found = nullptr;
        for (const CAMERA_MAPPING_INFO& m : mappings)
            if (m.CameraMappingNumber == n) {
                found = &m;
                break;
            }
        if (found) {
            // Copies the whole fixed buffer, so the mapping's Name must be at least as large as
            // the row's.
            std::memcpy(r.Name, found->Name, sizeof r.Name);
            r.CameraMappingID = found->CameraMappingID;
            r.DeviceID = found->DeviceID;
            r.CameraID = found->CameraID;
            // Stays -1 if no device row is found for this camera further down.
            r.DeviceModelID = -1;
            r.Assigned = 1;
            // Stores the index the row will get from push_back below, so this has to come first.
            // An index stays valid when the vector grows; a pointer to the row would not.
            byMapping.emplace(r.CameraMappingID, rows.size());
        } else {
            std::snprintf(r.Name, sizeof r.Name, "Camera %d", static_cast<int>(n));
        }
        rows.push_back(r);
    }
    // With no assigned camera there is nothing more to look up.
    if (byMapping.empty()) return rows;
    // The models of the cameras' devices, their schedules (the first of each
    // camera) and those schedules' slots: one read each for the whole NVR.
    CADORecordSet rs;
    if (!Query("SELECT DeviceID, DeviceModelID FROM Device WHERE DeviceID IN (SELECT DeviceID FROM CameraMapping "
               "WHERE NVRID = ?) ORDER BY DeviceID",
               {I(nvrId)}, rs))
        return rows;
    std::map<LONG, LONG> models;
    for (; !rs.IsEOF(); rs.MoveNext()) models.emplace(LongColumn(rs, "DeviceID"), LongColumn(rs, "DeviceModelID"));
    for (auto& [mapping, at] : byMapping) {
        auto m = models.find(rows[at].DeviceID);
        if (m != models.end()) rows[at].DeviceModelID = m->second;
    }
    CADORecordSet schedules;
    if (!Query("SELECT * FROM RecordingSchedule WHERE CameraMappingID IN (SELECT CameraMappingID FROM CameraMapping "
               "WHERE NVRID = ?) ORDER BY RecordingScheduleID",
               {I(nvrId)}, schedules))
        return rows;
    std::map<LONG, size_t> bySchedule;
    for (; !schedules.IsEOF(); schedules.MoveNext()) {
        auto at = byMapping.find(LongColumn(schedules, "CameraMappingID"));
        // Schedules come lowest key first, and a row that already has one is left alone. For a
        // camera with schedules 4 and 9, number 4 is kept; 9 never enters bySchedule, so its slots
        // are ignored too. LoadSchedule and SaveSchedule pick the same first schedule.
        if (at == byMapping.end() || rows[at->second].RecordingScheduleID != 0) continue;
        ReadScheduleRow(schedules, rows[at->second]);
        bySchedule.emplace(rows[at->second].RecordingScheduleID, at->second);
    }
    if (bySchedule.empty()) return rows;
    CADORecordSet slots;
    if (!Query("SELECT * FROM SubRecordingScheduleMode WHERE RecordingScheduleID IN (SELECT RecordingScheduleID FROM "
               "RecordingSchedule WHERE CameraMappingID IN (SELECT CameraMappingID FROM CameraMapping WHERE NVRID = ?))",
               {I(nvrId)}, slots))
        return rows;
    for (; !slots.IsEOF(); slots.MoveNext()) {
        auto at = bySchedule.find(LongColumn(slots, "RecordingScheduleID"));
        if (at != bySchedule.end()) ReadSlotRow(slots, rows[at->second]);
    }
    return rows;
}

// Refreshes the schedule of one camera row, found by its CameraMappingID. The old schedule is
// cleared first, so a camera without one, or a failed query, does not keep showing earlier slots.
void CRecordingData::LoadSchedule(CAMERA_SCHEDULE_INFO& row) {
    row.ClearSchedule();
    row.ActiveDisplay = 0;
    CADORecordSet rs;
    if (!Query("SELECT * FROM RecordingSchedule WHERE CameraMappingID = ? ORDER BY RecordingScheduleID",
               {I(row.CameraMappingID)}, rs) ||
        rs.IsEOF())
        return;
    ReadScheduleRow(rs, row);
    CADORecordSet slots;
    if (!Query("SELECT * FROM SubRecordingScheduleMode WHERE RecordingScheduleID = ?", {I(row.RecordingScheduleID)},
               slots))
        return;
    for (; !slots.IsEOF(); slots.MoveNext()) ReadSlotRow(slots, row);
}

// Writes the grid under row.RecordingScheduleID, which must be set beforehand. Like InsertEvents
// it can stop halfway, so it needs the caller's transaction.
bool CRecordingData::InsertSlots(const CAMERA_SCHEDULE_INFO& row) {
    for (int d = 1; d <= kScheduleDays; ++d)
        for (int t = 1; t <= kScheduleTimes; ++t) {
            const SCHEDULE_SLOT_INFO& s = row.Slot(d, t);
            // Slots without recording or without a mode get no row; on loading, a missing row
            // leaves the slot cleared. A week that records in two half-hour slots thus takes two
            // rows rather than 336.
            if (!s.RecordingMode || s.RecordingModeID <= 0) continue;
            if (!Run("INSERT INTO SubRecordingScheduleMode (RecordingScheduleID, DayOfWeekIndex, TimeIndex, "
                     "RecordingMode, RecordingModeID) VALUES (?, ?, ?, 1, ?)",
                     {I(row.RecordingScheduleID), I(d), I(t), I(s.RecordingModeID)}))
                return false;
        }
    return true;
}

// Updates the camera's first schedule or creates one, then replaces its slots. If there was one,
// stored receives its former content and hadStored becomes true, so the caller can compare old
// with new. On failure row is unchanged and stored must not be used.
bool CRecordingData::SaveSchedule(CAMERA_SCHEDULE_INFO& row, CAMERA_SCHEDULE_INFO& stored, bool& hadStored) {
    hadStored = false;
    if (!Begin()) return false;
    // The new key goes into a copy, and row takes it over after the commit.
    CAMERA_SCHEDULE_INFO next = row;
    const LONG id = FirstLong("SELECT RecordingScheduleID FROM RecordingSchedule WHERE CameraMappingID = ? ORDER BY "
                              "RecordingScheduleID",
                              {I(row.CameraMappingID)}, "RecordingScheduleID");
    // Must come before the test of id: -1 also stands for a failed read, and taking that for "no
    // schedule" would insert a second one for the camera.
    if (Failed()) return Rollback();
    bool ok = true;
    if (id > 0) {
        // Copying row first gives stored the camera's own fields; LoadSchedule then swaps in the
        // schedule from the database. It has to run before the DELETE below, which removes the old
        // slots.
        stored = row;
        LoadSchedule(stored);
        // LoadSchedule returns nothing, so the error flag is the way to learn that the old
        // schedule was read in full.
        hadStored = !Failed();
        next.RecordingScheduleID = id;
        ok = hadStored &&
             Run("UPDATE RecordingSchedule SET CameraMappingID = ?, ActiveRecordingSchedule = ? WHERE "
                 "RecordingScheduleID = ?",
                 {I(row.CameraMappingID), I(row.ActiveRecordingSchedule ? 1 : 0), I(id)}) &&
             Run("DELETE FROM SubRecordingScheduleMode WHERE RecordingScheduleID = ?", {I(id)});
    } else {
        ok = Run("INSERT INTO RecordingSchedule (CameraMappingID, ActiveRecordingSchedule) VALUES (?, ?)",
                 {I(row.CameraMappingID), I(row.ActiveRecordingSchedule ? 1 : 0)});
        if (ok) {
            next.RecordingScheduleID = m_pDb->ReadInsertedKey();
            // Fail returns false, so a missing key records its message and makes ok false in one
            // expression.
            ok = next.RecordingScheduleID > 0 || Fail("The new schedule's key could not be read.");
        }
    }
    ok = ok && InsertSlots(next) && Commit();
    if (!ok) {
        // Withdraws a copy that may have been loaded before the failure, since nothing was
        // replaced.
        hadStored = false;
        return Rollback();
    }
    // Brings the slots in line with the saved schedule without reading them again; slots with no
    // recording get 0.
    for (SCHEDULE_SLOT_INFO& s : next.Slots) s.RecordingScheduleID = s.RecordingMode ? next.RecordingScheduleID : 0;
    row = next;
    return true;
}
