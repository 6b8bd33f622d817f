/*
 * Builds the two catalogs in PostgreSQL in two stages. Static descriptions list the tables and
 * columns, and CreateNvrCatalogs then works first on the administrator's connection (role,
 * databases) and afterwards on connections made as that role (tables, procedures, seed rows). The
 * order is fixed: the role must exist before it can own a database, the tables before they take
 * rows, and the counters are brought in line only after the rows with fixed ids are in. Failures,
 * whether they arrive as a return value, a CDBException or a _com_error, end as false plus the
 * server's text in the caller's error string.
 */
#include <nvrcatalog/NvrCatalog.h>

#include <db/ado.h>
#include <db/afxdb.h>

#include <cctype>
#include <cstdlib>

namespace nvrcatalog {

const char kNvrSetupInfo[] = "NVRSetupInfo";
const char kNvrFileInfo[] = "NVRFileInfo";
const char kCatalogUser[] = "sa";

namespace {

using zyv::db::ColumnKind;
// Short names for the two column kinds that fill nearly the whole catalog, so that the tables
// below read as lists. Other kinds are written out where they occur.
constexpr ColumnKind L = ColumnKind::Long, T = ColumnKind::Text;

// Sets the name and the columns and leaves the other members of TableDef at their defaults. A
// table that needs something else changes the returned value before it is pushed, as EventItem
// does with counterKey. The tables built here put their own id first.
zyv::db::TableDef Table(const char* name, std::initializer_list<zyv::db::ColumnDef> columns) {
    return zyv::db::TableDef{name, std::vector<zyv::db::ColumnDef>(columns)};
}

// Appends at the end of the column list, so the order of the AddTexts and AddLongs calls is the
// order of the columns in the table.
void AddTexts(zyv::db::TableDef& t, std::initializer_list<const char*> names) {
    for (const char* n : names) t.columns.push_back({n, T});
}
void AddLongs(zyv::db::TableDef& t, std::initializer_list<const char*> names) {
    for (const char* n : names) t.columns.push_back({n, L});
}

// The model tables the patcher writes and the recording pages read.
void AddModelTables(zyv::db::DatabaseDef& d) {
    // The descriptions give names and kinds but no references between tables. What ties rows
    // together is the equal value of an id column, here DeviceModelID, so whoever deletes a parent
    // row must also see to its dependent rows.
    d.tables.push_back(
        Table("DeviceFirmware", {{"DeviceFirmwareID", L}, {"DeviceModelID", L}, {"Version", T}, {"Note", T}}));
    // Has both an ID and a DeviceModelID. The firmware, video and event tables carry a
    // DeviceModelID column, so that is the value to match them on, not ID.
    d.tables.push_back(Table("DeviceModel", {{"ID", L},
                                             {"DeviceModelID", L},
                                             {"Name", T},
                                             {"NumberOfCameras", ColumnKind::Int},
                                             {"NumberOfSensorInputs", ColumnKind::Int},
                                             {"NumberOfRelayOutputs", ColumnKind::Int},
                                             {"NumberOfAudioInputs", ColumnKind::Int},
                                             {"NumberOfAudioOutputs", ColumnKind::Int},
                                             {"Note", T}}));
    // One row holds the video limits of a device model. VideoFormat and VideoResolution hang from
    // it by DeviceModelVideoID, not by DeviceModelID, so reaching them from a model takes a step
    // through this table.
    zyv::db::TableDef video = Table("DeviceModelVideo", {{"DeviceModelVideoID", L}, {"DeviceModelID", L}});
    AddLongs(video, {"VideoFormat",    "VideoFormatDefault",  "Resolution",        "ResolutionDefault",
                     "Quality",        "QualityStart",        "QualityEnd",        "QualityDefault",
                     "FrameRate",      "FrameRateStart",      "FrameRateEnd",      "FrameRateDefault",
                     "BitRate",        "BitRateStart",        "BitRateEnd",        "BitRateDefault",
                     "Compression",    "CompressionStart",    "CompressionEnd",    "CompressionDefault",
                     "iFrameInterval", "iFrameIntervalStart", "iFrameIntervalEnd", "iFrameIntervalDefault"});
    d.tables.push_back(video);
    // Links a device model to an event kind: one row for each pair of DeviceModelID and
    // EventItemID.
    d.tables.push_back(Table("Event", {{"ID", L}, {"DeviceModelID", L}, {"EventItemID", L}}));
    d.tables.push_back(
        Table("VideoFormat", {{"VideoFormatID", L}, {"DeviceModelVideoID", L}, {"Value", L}, {"Name", T}}));
    d.tables.push_back(
        Table("VideoResolution", {{"VideoResolutionID", L}, {"DeviceModelVideoID", L}, {"Value", L}, {"Name", T}}));
    zyv::db::TableDef items = Table("EventItem", {{"EventItemID", L}, {"Name", T}, {"Description", T}, {"Mode", L}});
    items.counterKey = false;  // the event kinds are numbered by the NVR
    d.tables.push_back(items);
}

// The NVR's own rows, its users and options.
void AddNvrTables(zyv::db::DatabaseDef& d) {
    // Built in several steps because text and number columns alternate. Merging the AddTexts and
    // AddLongs calls below by kind would change the column order.
    zyv::db::TableDef nvr = Table("NVR", {{"NVRID", L},
                                          {"Name", T},
                                          {"Description", T},
                                          {"NVRModelID", L},
                                          {"NVRSoftwareID", L},
                                          {"SerialNumber", T},
                                          {"ConnectionType", T},
                                          {"Connection", T},
                                          {"Port", L},
                                          {"Port2", L},
                                          {"Port3", L},
                                          {"Port4", L},
                                          {"Port5", L}});
    AddTexts(nvr, {"UserName", "Password", "RegistrationServerConnection"});
    AddLongs(nvr, {"RegistrationServerPort"});
    AddTexts(nvr,
             {"RegistrationServerUserName", "RegistrationServerPassword", "AdministratorOfNVR", "ContactPhoneNumber",
              "Location1", "Location2", "Location3", "Location4", "Location5", "Notes1", "Notes2", "Notes3", "Notes4"});
    // Seconds the clock was moved by through the setup program's time page.
    AddLongs(nvr, {"TimeChangeValue"});
    d.tables.push_back(nvr);
    zyv::db::TableDef model = Table("NVRModel", {{"NVRModelID", L}, {"Name", T}});
    AddLongs(model, {"NumberOfCameras", "NumberOfSensorInputs", "NumberOfRelayOutputs", "NumberOfAudioInputs",
                     "NumberOfAudioOutputs"});
    AddTexts(model, {"Note"});
    d.tables.push_back(model);
    d.tables.push_back(Table("NVRSoftware", {{"NVRSoftwareID", L}, {"NVRModelID", L}, {"Version", T}, {"Note", T}}));
    zyv::db::TableDef option = Table("NVROption", {{"OptionID", L}});
    AddLongs(option, {"StreamType", "WatchdogUse", "WatchdogInterval", "PeriodicRestartUse", "PeriodicRestartInterval",
                      "RestartTime", "Language", "AudioVolume", "ReconnectUse", "ReconnectInterval", "ReconnectLimit",
                      "Display"});
    d.tables.push_back(option);
    d.tables.push_back(Table("CustomCaption", {{"CustomCaptionID", L}, {"CustomCaption", T}, {"Notes", T}}));
    // Users and ClientUser are separate tables with their own UserID numbering: seeding puts an id
    // 1 in both. Only this one carries a UserGroupID, which points to UserGroup.
    zyv::db::TableDef user = Table("User", {{"UserID", L}, {"UserGroupID", L}, {"SuperUser", L}});
    AddTexts(user, {"Name", "FullName", "Description", "Password", "PhoneNumber", "EMail", "Note"});
    d.tables.push_back(user);
    d.tables.push_back(Table("UserGroup", {{"UserGroupID", L}, {"Name", T}, {"Description", T}}));
    zyv::db::TableDef client = Table("ClientUser", {{"UserID", L}, {"Security", L}});
    AddTexts(client, {"Name", "FullName", "Description", "Password", "PhoneNumber", "EMail", "Connection"});
    d.tables.push_back(client);
    d.tables.push_back(Table("Disk", {{"DiskID", L},
                                      {"NVRID", L},
                                      {"DiskUse", L},
                                      {"DiskName", T},
                                      {"VolumeName", T},
                                      {"DiskType", L},
                                      {"AllocatedSpace", L},
                                      {"FreeSpace", L},
                                      {"VolumeSerialNumber", T}}));
    // Seeding writes one row here for NVR 1, with 5 as LowSpacePercentage and 10 as
    // FreeSpacePercentage.
    d.tables.push_back(Table("DeleteStorage", {{"DeleteStorageID", L},
                                               {"NVRID", L},
                                               {"OverWriteUse", L},
                                               {"LowUse", L},
                                               {"LowSpacePercentage", L},
                                               {"FreeSpacePercentage", L}}));
}

// Devices, their cameras and the NVR's channels mapped onto them.
void AddDeviceTables(zyv::db::DatabaseDef& d) {
    // Resembles the NVR table but is not interchangeable with it: Port2 to Port5 come last here,
    // after the notes, while NVR keeps them right behind Port. Code that relies on column
    // positions must not share a list between the two.
    zyv::db::TableDef device = Table("Device", {{"DeviceID", L},
                                                {"NVRID", L},
                                                {"Name", T},
                                                {"Description", T},
                                                {"DeviceModelID", L},
                                                {"DeviceFirmwareID", L},
                                                {"SerialNumber", T},
                                                {"ConnectionType", T},
                                                {"Connection", T},
                                                {"Port", L},
                                                {"VideoFormat", L}});
    AddTexts(device, {"UserName", "Password", "RegistrationServerConnection"});
    AddLongs(device, {"RegistrationServerPort"});
    AddTexts(device,
             {"RegistrationServerUserName", "RegistrationServerPassword", "AdministratorOfDevice", "ContactPhoneNumber",
              "Location1", "Location2", "Location3", "Location4", "Location5", "Notes1", "Notes2", "Notes3", "Notes4"});
    AddLongs(device, {"Port2", "Port3", "Port4", "Port5"});
    d.tables.push_back(device);
    d.tables.push_back(
        Table("Camera", {{"CameraID", L}, {"DeviceID", L}, {"Name", T}, {"CameraNumber", L}, {"Description", T}}));
    // One channel of the NVR: CameraMappingNumber on the NVR's side, DeviceID and CameraID on the
    // device's side. Recording modes and schedules refer to CameraMappingID, which is why removing
    // a mapping has to clear those tables too.
    d.tables.push_back(Table("CameraMapping", {{"CameraMappingID", L},
                                               {"CameraMappingNumber", L},
                                               {"Name", T},
                                               {"Description", T},
                                               {"NVRID", L},
                                               {"DeviceID", L},
                                               {"CameraID", L},
                                               {"SendMessage", L}}));
    d.tables.push_back(Table("CameraMappingDevice", {{"CameraMappingDeviceID", L}, {"NVRID", L}, {"DeviceID", L}}));
    // Carries DeviceID as well as CameraMappingDeviceID. The deletedevice procedure finds these
    // rows by DeviceID, so a row written without it would stay behind when its device is removed.
    // The same holds for RelayOutputMapping.
    d.tables.push_back(Table("SensorInputMapping", {{"SensorInputMappingID", L},
                                                    {"CameraMappingDeviceID", L},
                                                    {"SensorInputMappingNumber", L},
                                                    {"Name", T},
                                                    {"Description", T},
                                                    {"NVRID", L},
                                                    {"DeviceID", L},
                                                    {"SensorInputNumber", L}}));
    d.tables.push_back(Table("RelayOutputMapping", {{"RelayOutputMappingID", L},
                                                    {"CameraMappingDeviceID", L},
                                                    {"RelayOutputMappingNumber", L},
                                                    {"Name", T},
                                                    {"Description", T},
                                                    {"NVRID", L},
                                                    {"DeviceID", L},
                                                    {"RelayOutputNumber", L}}));
}

// Recording modes and the weekly schedules.
void AddRecordingTables(zyv::db::DatabaseDef& d) {
    // A mode belongs to one channel through CameraMappingID; removing that mapping removes its
    // modes.
    zyv::db::TableDef mode = Table("RecordingMode", {{"RecordingModeID", L},
                                                     {"NVRID", L},
                                                     {"DeviceModelID", L},
                                                     {"CameraMappingID", L},
                                                     {"Name", T},
                                                     {"Description", T}});
    // The NR and AR groups mirror each other, nine columns each with the same endings. A setting
    // added to one group most likely needs its twin in the other.
    AddLongs(mode, {"ColorR",
                    "ColorG",
                    "ColorB",
                    "ServerVideoSetUse",
                    "NormalRecording",
                    "NRVideoFormatValue",
                    "NRResolutionValue",
                    "NRQualityValue",
                    "NRFrameRateValue",
                    "NRBitRateUse",
                    "NRBitRateValue",
                    "NRCompression",
                    "NRiFrameInterval",
                    "NRiFrameRec",
                    "AlarmRecording",
                    "ARVideoFormatValue",
                    "ARResolutionValue",
                    "ARQualityValue",
                    "ARFrameRateValue",
                    "ARBitRateUse",
                    "ARBitRateValue",
                    "ARCompression",
                    "ARiFrameInterval",
                    "ARiFrameRec",
                    "PreAlarm",
                    "PreAlarmDuration",
                    "PostAlarm",
                    "PostAlarmDuration",
                    "PostAlarmMode"});
    d.tables.push_back(mode);
    // The three event tables hang from a mode by RecordingModeID. A further table of this sort
    // must also be added to removedbcameramapping and deleterecordingmode, since those name each
    // dependent table one by one.
    d.tables.push_back(
        Table("SubRecordingModeEvent",
              {{"SubRecordingModeEventID", L}, {"RecordingModeID", L}, {"EventItemID", L}, {"EventItemNumber", L}}));
    // Has two owners, the recording mode and the sensor mapping, so its rows are deleted from
    // either side: by RecordingModeID when the mode goes, by SensorInputMappingID when the mapping
    // goes. The relay table below works the same way with RelayOutputMappingID.
    d.tables.push_back(Table("SubRecordingModeEventSensorInput", {{"SubRecordingModeEventSensorInputID", L},
                                                                  {"RecordingModeID", L},
                                                                  {"EventItemID", L},
                                                                  {"EventItemNumber", L},
                                                                  {"SensorInputMappingID", L}}));
    d.tables.push_back(Table("SubRecordingModeEventRelayOutput", {{"SubRecordingModeEventRelayOutputID", L},
                                                                  {"RecordingModeID", L},
                                                                  {"EventItemID", L},
                                                                  {"EventItemNumber", L},
                                                                  {"RelayOutputMappingID", L}}));
    d.tables.push_back(Table("RecordingSchedule",
                             {{"RecordingScheduleID", L}, {"CameraMappingID", L}, {"ActiveRecordingSchedule", L}}));
    // One cell of a schedule, placed by DayOfWeekIndex and TimeIndex. It refers to a schedule and
    // to a mode: removing a channel clears cells through the schedule, while deleterecordingmode
    // clears them through RecordingModeID and leaves the schedule itself in place.
    d.tables.push_back(Table("SubRecordingScheduleMode", {{"SubRecordingScheduleModeID", L},
                                                          {"RecordingScheduleID", L},
                                                          {"DayOfWeekIndex", L},
                                                          {"TimeIndex", L},
                                                          {"RecordingMode", L},
                                                          {"RecordingModeID", L}}));
}

// The removal procedures: each removes the named row and every row that
// belongs to it (bodies as text literals, which the data layer passes as
// they stand).
const char* const kProcedures[] = {
    "CREATE OR REPLACE PROCEDURE removedbsensorinputmapping(p_id integer) LANGUAGE plpgsql AS ' BEGIN "
    "DELETE FROM subrecordingmodeeventsensorinput WHERE sensorinputmappingid = p_id; "
    "DELETE FROM sensorinputmapping WHERE sensorinputmappingid = p_id; END'",
    "CREATE OR REPLACE PROCEDURE removedbrelayoutputmapping(p_id integer) LANGUAGE plpgsql AS ' BEGIN "
    "DELETE FROM subrecordingmodeeventrelayoutput WHERE relayoutputmappingid = p_id; "
    "DELETE FROM relayoutputmapping WHERE relayoutputmappingid = p_id; END'",
    "CREATE OR REPLACE PROCEDURE removedbcameramapping(p_id integer) LANGUAGE plpgsql AS ' BEGIN "
    "DELETE FROM subrecordingschedulemode WHERE recordingscheduleid IN "
    "(SELECT recordingscheduleid FROM recordingschedule WHERE cameramappingid = p_id); "
    "DELETE FROM recordingschedule WHERE cameramappingid = p_id; "
    "DELETE FROM subrecordingmodeevent WHERE recordingmodeid IN "
    "(SELECT recordingmodeid FROM recordingmode WHERE cameramappingid = p_id); "
    "DELETE FROM subrecordingmodeeventsensorinput WHERE recordingmodeid IN "
    "(SELECT recordingmodeid FROM recordingmode WHERE cameramappingid = p_id); "
    "DELETE FROM subrecordingmodeeventrelayoutput WHERE recordingmodeid IN "
    "(SELECT recordingmodeid FROM recordingmode WHERE cameramappingid = p_id); "
    "DELETE FROM recordingmode WHERE cameramappingid = p_id; "
    "DELETE FROM cameramapping WHERE cameramappingid = p_id; END'",
    "CREATE OR REPLACE PROCEDURE deleterecordingmode(p_id integer) LANGUAGE plpgsql AS ' BEGIN "
    "DELETE FROM subrecordingschedulemode WHERE recordingmodeid = p_id; "
    "DELETE FROM subrecordingmodeevent WHERE recordingmodeid = p_id; "
    "DELETE FROM subrecordingmodeeventsensorinput WHERE recordingmodeid = p_id; "
    "DELETE FROM subrecordingmodeeventrelayoutput WHERE recordingmodeid = p_id; "
    "DELETE FROM recordingmode WHERE recordingmodeid = p_id; END'",
    "CREATE OR REPLACE PROCEDURE deletedevice(p_id integer) LANGUAGE plpgsql AS ' DECLARE r integer; BEGIN "
    "FOR r IN SELECT cameramappingid FROM cameramapping WHERE deviceid = p_id LOOP "
    "CALL removedbcameramapping(r); END LOOP; "
    "FOR r IN SELECT sensorinputmappingid FROM sensorinputmapping WHERE deviceid = p_id LOOP "
    "CALL removedbsensorinputmapping(r); END LOOP; "
    "FOR r IN SELECT relayoutputmappingid FROM relayoutputmapping WHERE deviceid = p_id LOOP "
    "CALL removedbrelayoutputmapping(r); END LOOP; "
    "DELETE FROM cameramappingdevice WHERE deviceid = p_id; "
    "DELETE FROM camera WHERE deviceid = p_id; "
    "DELETE FROM device WHERE deviceid = p_id; END'",
};

// Used for database names and for comparing connection string keys. The cast to unsigned char is
// needed because std::tolower is undefined for negative values, which a plain char above 0x7F can
// have.
std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// A text literal of PostgreSQL (for the role's password, which DDL takes
// only as a literal).
std::string Literal(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        // A quote inside the text is doubled, or it would end the literal early: it's becomes
        // 'it''s'.
        if (c == '\'') out += '\'';
        out += c;
    }
    return out + "'";
}

// Runs one statement, with values bound to its ? marks in order. The error string is written only
// on failure, so in a chain of calls joined by && it keeps the text of the first statement that
// failed.
bool Run(CADODataBase& db, const std::string& sql, std::vector<zyv::db::BoundValue> values, std::string& error) {
    if (db.Execute(sql.c_str(), std::move(values))) return true;
    error = db.GetLastErrorString().GetString();
    return false;
}

using zyv::db::BoundValue;

// Expects the tables to exist already and to be empty: the rows use fixed ids, so a second run on
// the same database would meet the ids of the first. CreateNvrCatalogs meets this by dropping and
// recreating the database beforehand.
bool SeedSetupInfo(const std::string& connect, const Seed& seed, std::string& error) {
    CADODataBase db;
    if (!db.Open(connect.c_str())) {
        error = db.GetLastErrorString().GetString();
        return false;
    }
    // Within the procedures the order of the deletes matters. removedbcameramapping finds the
    // event rows by a subquery on recordingmode, so the modes go after them; deleted first, the
    // subquery would find nothing and the event rows would stay. deletedevice calls the three
    // removedb procedures for each mapping of the device, then deletes the camera rows and the
    // device. The bodies stand in single quotes, so a quote added inside one has to be doubled.
    for (const char* p : kProcedures)
        if (!Run(db, p, {}, error)) return false;
    const auto I = BoundValue::OfInt;
    const auto S = BoundValue::OfText;
    // The && chain inserts in this order and stops at the first failure. The rows refer to each
    // other by the fixed id 1: the software and the NVR name model 1, the user names group 1, the
    // storage row names NVR 1. The channel count is bound three times, for cameras, sensor inputs
    // and audio inputs, while relay outputs and audio outputs are fixed; with the default of 16
    // the model row reads 16, 16, 4, 16, 1. Both the Administrator and the admin client row get
    // seed.adminPassword.
    bool ok =
        Run(db,
            "INSERT INTO NVRModel (NVRModelID, Name, NumberOfCameras, NumberOfSensorInputs, "
            "NumberOfRelayOutputs, NumberOfAudioInputs, NumberOfAudioOutputs, Note) VALUES (1, ?, ?, ?, 4, ?, 1, '')",
            {S("ZQK-NVR"), I(seed.channels), I(seed.channels), I(seed.channels)}, error) &&
        Run(db, "INSERT INTO NVRSoftware (NVRSoftwareID, NVRModelID, Version, Note) VALUES (1, 1, '1.8.0.0', '')", {},
            error) &&
        Run(db,
            "INSERT INTO NVR (NVRID, Name, Description, NVRModelID, NVRSoftwareID, SerialNumber, "
            "ConnectionType, Connection, Port, Port2, TimeChangeValue) VALUES (1, ?, '', 1, 1, 'SIM000001', 'TCP/IP', "
            "'127.0.0.1', 6100, 6101, 0)",
            {S(seed.nvrName)}, error) &&
        Run(db,
            "INSERT INTO NVROption (OptionID, StreamType, WatchdogUse, WatchdogInterval, PeriodicRestartUse, "
            "PeriodicRestartInterval, RestartTime, Language, AudioVolume, ReconnectUse, ReconnectInterval, "
            "ReconnectLimit, Display) VALUES (1, 1, 1, 0, 0, 7, 3, 1, 50, 1, 1, 1, 0)",
            {}, error) &&
        Run(db, "INSERT INTO UserGroup (UserGroupID, Name, Description) VALUES (1, 'Administrators', '')", {}, error) &&
        Run(db,
            "INSERT INTO [User] (UserID, UserGroupID, SuperUser, Name, FullName, Description, Password, "
            "PhoneNumber, EMail, Note) VALUES (1, 1, 1, 'Administrator', '', '', ?, '', '', '')",
            {S(seed.adminPassword)}, error) &&
        Run(db,
            "INSERT INTO ClientUser (UserID, Security, Name, FullName, Description, Password, PhoneNumber, "
            "EMail, Connection) VALUES (1, 0, 'admin', '', '', ?, '', '', '')",
            {S(seed.adminPassword)}, error) &&
        Run(db,
            "INSERT INTO DeleteStorage (DeleteStorageID, NVRID, OverWriteUse, LowUse, LowSpacePercentage, "
            "FreeSpacePercentage) VALUES (1, 1, 1, 0, 5, 10)",
            {}, error);
    // Adds the captions "Custom 1" to "Custom 4" under ids 1 to 4. Testing ok in the loop
    // condition skips the loop after an earlier failure, so the first error text is not
    // overwritten.
    for (int i = 1; ok && i <= 4; ++i)
        ok = Run(db, "INSERT INTO CustomCaption (CustomCaptionID, CustomCaption, Notes) VALUES (?, ?, '')",
                 {I(i), S("Custom " + std::to_string(i))}, error);
    // These ids are part of the data, not running numbers, which is why EventItem is described
    // with counterKey off. Other tables store them as EventItemID, so renumbering would detach
    // those rows.
    const struct {
        int id;
        const char* name;
    } items[] = {{19, "Motion Detection"}, {21, "Video Loss"}, {25, "Sensor Input"}, {29, "Relay Output"}};
    for (const auto& item : items)
        if (ok)
            ok = Run(db, "INSERT INTO EventItem (EventItemID, Name, Description, Mode) VALUES (?, ?, '', 0)",
                     {I(item.id), S(item.name)}, error);
    if (!ok) return false;
    // The rows above brought their own key values instead of drawing them from the counters. The
    // counters are therefore matched to the tables last, once every row is in; otherwise a later
    // insert could be handed an id already taken, such as 1.
    try {
        zyv::db::SyncCounters(db.GetDatabase(), NvrSetupInfoDef());
    } catch (CDBException* e) {
        // The exception is caught by pointer, in the MFC manner, so its text must be copied before
        // Delete() releases it.
        error = e->m_strError.GetString();
        e->Delete();
        return false;
    }
    return true;
}

// Opens its own connection for the time of the call. A failed connection and a failed table both
// arrive as a CDBException and leave by the same path, so the caller can tell them apart only by
// the text.
bool CreateOn(const std::string& connect, const zyv::db::DatabaseDef& def, std::string& error) {
    try {
        CDatabase db;
        db.OpenEx(connect.c_str());
        zyv::db::CreateSchema(db, def);
        return true;
    } catch (CDBException* e) {
        error = e->m_strError.GetString();
        e->Delete();
        return false;
    }
}

// Host and port of an administrator's connection string.
std::string Field(const std::string& connect, const std::string& key) {
    // Walks the string part by part and returns the value of the first matching key, whatever its
    // case. With "Server=db1;Port=5433;" the key "port" gives "5433". Parts without an equals sign
    // are passed over, and a missing key gives an empty string.
    size_t at = 0;
    while (at < connect.size()) {
        size_t end = connect.find(';', at);
        // The last part may lack its semicolon; it then runs to the end of the string, and at
        // moves past the end, which stops the loop.
        if (end == std::string::npos) end = connect.size();
        std::string part = connect.substr(at, end - at);
        size_t eq = part.find('=');
        // Splits at the first equals sign only, so a value that contains one itself is returned
        // whole.
        if (eq != std::string::npos && Lower(part.substr(0, eq)) == Lower(key)) return part.substr(eq + 1);
        at = end + 1;
    }
    return "";
}

}  // namespace

// The description is built on the first call and kept until the program ends, so callers may hold
// the reference. Initialising a local static is thread-safe in C++, so no lock is needed.
const zyv::db::DatabaseDef& NvrSetupInfoDef() {
    static const zyv::db::DatabaseDef def = [] {
        zyv::db::DatabaseDef d{kNvrSetupInfo, {}};
        AddModelTables(d);
        AddNvrTables(d);
        AddDeviceTables(d);
        AddRecordingTables(d);
        return d;
    }();
    return def;
}

const zyv::db::DatabaseDef& NvrFileInfoDef() {
    static const zyv::db::DatabaseDef def = [] {
        zyv::db::DatabaseDef d{kNvrFileInfo, {}};
        // Lives in a database of its own, so DeviceID and DiskID match the setup catalog by value
        // alone. The removal procedures are created in the setup catalog and name no table of this
        // one: the records of a removed device stay.
        d.tables.push_back(Table("DeviceRecord", {{"DeviceRecordID", L},
                                                  {"DiskID", ColumnKind::BigInt},
                                                  {"DeviceID", L},
                                                  {"CameraNumber", L},
                                                  {"FileName", T},
                                                  {"FileSize", L},
                                                  {"StartTime", ColumnKind::Date},
                                                  {"EndTime", ColumnKind::Date}}));
        return d;
    }();
    return def;
}

// Handles tables only: it adds no procedures or seed rows, and the database named in the string
// must already exist.
bool CreateNvrSetupInfo(const std::string& connect, std::string& error) {
    return CreateOn(connect, NvrSetupInfoDef(), error);
}

// std::atoi turns the empty string that Field returns for a missing port into 0.
int ServerPort(const std::string& adminConnect) { return std::atoi(Field(adminConnect, "Port").c_str()); }

std::string CatalogConnect(const std::string& host, int port, const std::string& catalog,
                           const std::string& saPassword) {
    // The catalog name is put in lower case because PostgreSQL folds unquoted names in CREATE
    // DATABASE but matches the name in a connection exactly: NVRSetupInfo has to be asked for as
    // nvrsetupinfo. The password goes in as it stands, so the caller must make sure it holds no
    // semicolon.
    return "Engine=PostgreSQL;Server=" + host + ";Port=" + std::to_string(port) + ";Database=" + Lower(catalog) +
           ";UID=" + kCatalogUser + ";PWD=" + saPassword + ";";
}

bool CreateNvrCatalogs(const std::string& adminConnect, const std::string& saPassword, const Seed& seed,
                       std::string& error) {
    // Checked before anything on the server changes. A semicolon would end the PWD field early and
    // cut the password short. The loop variable is unsigned so that bytes of UTF-8 letters, 0x80
    // and up, are not taken for negative numbers and refused as control characters.
    for (unsigned char c : saPassword)
        if (c < 0x20 || c == ';') {
            error = "the password cannot stand in a connection string";
            return false;
        }
    // This connection must name a database other than the two catalogs, since PostgreSQL refuses
    // to drop the database a session is connected to.
    CADODataBase admin;
    if (!admin.Open(adminConnect.c_str())) {
        error = admin.GetLastErrorString().GetString();
        return false;
    }
    CADORecordSet rs;
    // A failing query is reported here by an exception, unlike Execute, which returns false; the
    // handler brings it back to the common form of false and a text.
    try {
        admin.OpenRecordSet("SELECT COUNT(*) FROM pg_roles WHERE rolname = 'sa'", rs);
    } catch (const _com_error& e) {
        error = e.Description();
        return false;
    }
    // CREATE ROLE fails when the role exists, so it runs only when the count is 0. COUNT always
    // yields one row, which is why column 0 is read without a test for an empty result.
    if (rs.GetLong(0) == 0 && !Run(admin, "CREATE ROLE sa LOGIN", {}, error)) return false;
    // Set apart from CREATE ROLE so that a role left from an earlier run also takes the new
    // password; the connections further down log in with it.
    if (!Run(admin, "ALTER ROLE sa PASSWORD " + Literal(saPassword), {}, error)) return false;
    // Each statement is sent by itself because PostgreSQL does not allow DROP DATABASE or CREATE
    // DATABASE inside a transaction block.
    for (const char* name : {kNvrSetupInfo, kNvrFileInfo}) {
        const std::string db = Lower(name);
        // WITH (FORCE) ends other sessions still connected to the old database, which would
        // otherwise make the drop fail. All data in an existing catalog is lost here. IF EXISTS
        // lets a first run, or a repeat after a run that broke off, pass.
        if (!Run(admin, "DROP DATABASE IF EXISTS " + db + " WITH (FORCE)", {}, error) ||
            !Run(admin, "CREATE DATABASE " + db + " OWNER sa", {}, error))
            return false;
    }
    const std::string host = Field(adminConnect, "Server");
    const int port = std::atoi(Field(adminConnect, "Port").c_str());
    // From here on the role sa does the work, so the tables and procedures belong to it. The setup
    // catalog needs its tables before the seeding; the file catalog gets tables only and starts
    // without rows.
    return CreateOn(CatalogConnect(host, port, kNvrSetupInfo, saPassword), NvrSetupInfoDef(), error) &&
           SeedSetupInfo(CatalogConnect(host, port, kNvrSetupInfo, saPassword), seed, error) &&
           CreateOn(CatalogConnect(host, port, kNvrFileInfo, saPassword), NvrFileInfoDef(), error);
}

}  // namespace nvrcatalog
