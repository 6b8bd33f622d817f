/*
 * Holds the vendor-specific rules for setting up devices (names, ports, logins, connection types)
 * and the SQL that reads and writes the device tables of the NVR database. The free functions work
 * from a vendor code or a text, while CDeviceCatalog turns table rows into the structures and
 * lists a form needs. Its reads go through Query, and both reads and writes report trouble through
 * Fail, which leaves the reason in m_strError while the caller gets a plain result. InsertDevice
 * wraps InsertDeviceRows in a transaction, and UpdateDevice first confirms that the row exists.
 * MakeAxisFoundEntry stands apart and converts a raw search result into a discovered-device entry.
 */
#include <quorlan/DeviceRows.h>

#include <quorlan/Quorlan.h>
#include <quorlan/SetupData.h>

#include <win/utf8text.h>

#include <zyvcommon/ModelId.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

using zyv::db::BoundValue;

// Device.ConnectionType is a text column, so a row saved with one of these wordings keeps it;
// changing a text here does not change rows already stored.
const char kConnStaticIp[] = "Static IP Address";
const char kConnDomainName[] = "Domain Name";
const char kConnDynamicIp[] = "Dynamic IP Address";
const char kConnDynamicMac[] = "Dynamic IP Address - MAC";
const char kConnDynamicDdns[] = "Dynamic IP Address - DDNS";
const char kConnPstn[] = "PSTN / ISDN";

namespace {

// These short wrappers keep the value lists beside the SQL readable. Their order must follow the
// question marks in the statement, since the binding is by position.
BoundValue I(LONG v) { return BoundValue::OfInt(v); }
BoundValue S(const CString& v) { return BoundValue::OfText(v.GetString()); }
BoundValue S(const char* v) { return BoundValue::OfText(v); }

}  // namespace

// ---- installation settings -------------------------------------------------------

CString HarvelleAbbreviation() { return ReadProductSetting("HarvelleAbbreviation", "HVE"); }
CString DefaultDynamicDnsHost() { return ReadProductSetting("DynamicDnsHost", "ddns.harvelle-net.com"); }
CString DefaultDdnsServer() { return ReadProductSetting("DdnsServer", "members.harvelle-net.com"); }

// The setting is looked up under a name built from the code, so code 6 reads "FactoryPassword6"
// and falls back to the built-in value. Codes without a case return an empty string before any
// setting is read, so adding a setting alone has no effect for them.
CString FactoryPassword(int code) {
    const char* fallback = nullptr;
    switch (code) {
    case 1: fallback = "5929592"; break;
    case 3: case 10: fallback = "1111"; break;
    case 6: fallback = "tuvo"; break;
    case 9: fallback = "kelpo"; break;
    case 12: fallback = "4321"; break;
    case 14: fallback = "907315"; break;
    case 15: fallback = "86029"; break;
    default: return CString();
    }
    char name[32];
    std::snprintf(name, sizeof name, "FactoryPassword%d", code);
    return ReadProductSetting(name, fallback);
}

// ---- vendor rules ------------------------------------------------------------------

bool SplitCatalogModelName(const CString& name, CString& vendor, CString& model) {
    // For "[Axis] 210" the separator is found at 5, so the vendor is the 4 characters from index 1
    // and the model starts at index 7. The first character is dropped without being compared to a
    // bracket. Without a separator both outputs keep their old values.
    const int at = name.Find("] ");
    if (at < 0) return false;
    vendor = at >= 1 ? name.Mid(1, at - 1) : CString();
    model = name.Mid(at + 2);
    return true;
}

// Reads the abbreviation setting on each call; a loop should fetch it once and use the
// two-argument form, as LoadModels does.
CString AddListVendorText(const CString& vendor) { return AddListVendorText(vendor, HarvelleAbbreviation()); }

CString AddListVendorText(const CString& vendor, const CString& abbreviation) {
    return vendor == abbreviation ? CString("Harvelle Electronics") : vendor;
}

// Codes 1, 3 and 10 have a name in EditListVendorText but are left out here, so their models do
// not add a vendor to the add form's list.
bool IsAddListVendor(int code) {
    switch (code) {
    case 6: case 8: case 9: case 11: case 12: case 13: case 14: case 15: return true;
    default: return false;
    }
}

// A second port of 0 means the vendor uses one port, and DevicePortText then prints a single
// number. For an unlisted code the result is false and both outputs stay as the caller set them.
bool DefaultDevicePorts(int code, LONG& first, LONG& second) {
    switch (code) {
    case 1: first = 2000, second = 0; return true;
    case 3: first = 5445, second = 0; return true;
    case 6: case 12: case 15: first = 80, second = 554; return true;
    case 8: case 9: case 11: case 13: first = 80, second = 0; return true;
    case 10: first = 5920, second = 5921; return true;
    case 14: first = 80, second = 7070; return true;
    default: return false;
    }
}

// Must agree with the codes that get a non-zero second port in DefaultDevicePorts and a port pair
// in QuickAddDefaults; a vendor added to one belongs in all three.
bool IsTwoPortVendor(int code) { return code == 6 || code == 10 || code == 12 || code == 14 || code == 15; }

bool ListsVideoFormats(int code) {
    return code == 6 || code == 9 || code == 11 || code == 12 || code == 13 || code == 15;
}

// The two range tests take in 0, negative codes and everything from 15 up. This is not the same
// set as ListsVideoFormats: code 9 is true there and false here, and code 7 the reverse.
bool KeepsVideoFormatList(int code) {
    return code == 6 || code == 7 || code == 11 || code == 12 || code == 13 || code <= 0 || code > 14;
}

// Static address and domain name are offered for every code, and code 2 adds the two dynamic
// variants after them.
std::vector<CString> ConnectionTypesOf(int code) {
    std::vector<CString> types = {kConnStaticIp, kConnDomainName};
    if (code == 2) {
        types.emplace_back(kConnDynamicMac);
        types.emplace_back(kConnDynamicDdns);
    }
    return types;
}

UINT PortLabelString(int code) { return (code == 9 || code == 13) ? 340 : 140; }

// Ports 80 and 554 give "80, 554", while 80 and 0 give "80". Only the second port is tested, so a
// first port of 0 is still printed.
CString DevicePortText(LONG first, LONG second) {
    CString s;
    if (second != 0)
        s.Format("%d, %d", static_cast<int>(first), static_cast<int>(second));
    else
        s.Format("%d", static_cast<int>(first));
    return s;
}

// The brand matters only for code 11, where a brand other than 0 or 1 keeps the catalog's vendor
// text yet still counts as listed. For codes without a case the catalog text is also returned, but
// listed becomes false.
CString EditListVendorText(int code, int brand, const CString& catalogVendor, bool& listed) {
    listed = true;
    switch (code) {
    case 1: return "Rifatron";
    case 3: return "Nadatel";
    case 6: return "Axis";
    case 8: return "Sony";
    case 9: return "CNB";
    case 10: return "Ruvoro";
    case 11: return brand == 0 ? CString("Seyeon Tech") : brand == 1 ? CString("Weskomar") : catalogVendor;
    case 12: return "Harvelle Electronics";
    case 13: return "KT&C";
    case 14: return "ACTi";
    case 15: return "Panasonic";
    default: listed = false; return catalogVendor;
    }
}

// Some vendors take the discovered port and others ignore it for a fixed one: with 8080
// discovered, code 6 gets "8080, 554" but code 12 gets "80, 554". An unknown code returns the
// proposal as constructed, with no port, user or password filled in.
QuickAddProposal QuickAddDefaults(int code, LONG discovered) {
    QuickAddProposal p;
    // A negative value stands for an unknown port, such as the -1 MakeAxisFoundEntry stores, and
    // becomes 80. Zero is not replaced.
    if (discovered < 0) discovered = 80;
    auto single = [&](LONG port) {
        p.port = port;
        p.portText.Format("%d", static_cast<int>(port));
    };
    // Sets twoPort along with both numbers, so the flag and the text cannot disagree; single
    // leaves the flag and port2 at their initial values.
    auto pair = [&](LONG first, LONG second) {
        p.port = first;
        p.port2 = second;
        p.twoPort = true;
        p.portText.Format("%d, %d", static_cast<int>(first), static_cast<int>(second));
    };
    switch (code) {
    case 1: single(2000), p.user = "user1"; break;
    case 3: single(5445); break;
    case 6: pair(discovered, 554), p.user = "root"; break;
    case 8: single(80), p.user = "admin"; break;
    case 9: single(discovered), p.user = "root"; break;
    case 10: pair(5920, 5921), p.user = "admin"; break;
    case 11: single(discovered), p.user = "root"; break;
    case 12: pair(80, 554), p.user = "root"; break;
    case 13: single(discovered), p.user = "admin"; break;
    case 14: pair(discovered, 7070), p.user = "admin"; break;
    case 15: pair(80, 554), p.user = "admin"; break;
    default: return p;
    }
    // Sony, Seyeon/Weskomar and KT&C ship with the user name as password.
    p.password = (code == 8 || code == 11 || code == 13) ? p.user : FactoryPassword(code);
    return p;
}

// ---- the catalog ---------------------------------------------------------------------

bool CDeviceCatalog::Fail(const CString& text) {
    m_strError = text.IsEmpty() ? CString("The database refused the change.") : text;
    return false;
}

// COM errors thrown while opening are turned into the same false result as an ordinary refusal. A
// success does not clear m_strError, so a method that inspects it afterwards must empty it first.
bool CDeviceCatalog::Query(const char* sql, const std::vector<BoundValue>& values, CADORecordSet& rs) {
    if (!m_pDb) return Fail("No NVR database connection.");
    try {
        if (m_pDb->OpenRecordSet(sql, rs, values)) return true;
        return Fail(m_pDb->GetLastErrorString());
    } catch (const _com_error& e) {
        return Fail(e.Description());
    }
}

// Both lists are emptied before the query, so a failure leaves them empty rather than stale.
// Models come in ID order, and vendors in the order in which their first listed model appears.
bool CDeviceCatalog::LoadModels(bool editForm, std::vector<DEVICE_MODEL_ENTRY>& models,
                                std::vector<CString>& vendors) {
    models.clear();
    vendors.clear();
    CADORecordSet rs;
    if (!Query("SELECT DeviceModelID, Name FROM DeviceModel ORDER BY DeviceModelID ASC", {}, rs)) return false;
    const CString abbreviation = HarvelleAbbreviation();
    for (; !rs.IsEOF(); rs.MoveNext()) {
        const LONG id = LongColumn(rs, "DeviceModelID");
        CString name;
        rs.GetFieldValue("Name", name);
        const int kind = ZyvModelKind(static_cast<int>(id)), code = ZyvModelVendorCode(static_cast<int>(id));
        // Kinds 1 and 2 are held back only from the add form; the edit form still needs them to
        // show a device that already uses such a model.
        if (!editForm && (kind == 1 || kind == 2)) continue;
        CString vendor, model;
        if (!SplitCatalogModelName(name, vendor, model)) continue;
        bool listed = false;
        if (editForm) {
            // The vendor text is both input and target here, which works because the function
            // returns a new string by value.
            vendor = EditListVendorText(code, ZyvModelBrandCode(static_cast<int>(id)), vendor, listed);
        } else {
            vendor = AddListVendorText(vendor, abbreviation);
            listed = IsAddListVendor(code);
        }
        bool known = false;
        // Compares the rewritten names, so several models of one vendor, or two catalog spellings
        // mapped to the same text, yield a single list entry.
        for (const CString& v : vendors) known = known || v == vendor;
        if (listed && !known) vendors.push_back(vendor);
        // The model is added even when its vendor is not listed, so models may name a vendor that
        // is absent from vendors. CatalogName keeps the untouched database text, because Vendor
        // may have been rewritten and ModelIdByName matches on the full Name.
        DEVICE_MODEL_ENTRY e{};
        e.ModelID = id;
        zyv::Utf8CopyToField(e.CatalogName, name.GetString());
        zyv::Utf8CopyToField(e.Vendor, vendor.GetString());
        zyv::Utf8CopyToField(e.Model, model.GetString());
        models.push_back(e);
    }
    return true;
}

// The result is -1 both when no model has this name and when the query fails; only the failure
// writes to m_strError.
LONG CDeviceCatalog::ModelIdByName(const CString& catalogName) {
    CADORecordSet rs;
    if (!Query("SELECT DeviceModelID FROM DeviceModel WHERE Name = ?", {S(catalogName)}, rs) || rs.IsEOF()) return -1;
    return LongColumn(rs, "DeviceModelID");
}

bool CDeviceCatalog::ModelCounts(LONG modelId, LONG& cameras, LONG& sensors, LONG& relays) {
    // Zeroed first, so a caller that ignores a false result still sees counts of 0. False covers
    // an unknown model as well as a failed query.
    cameras = sensors = relays = 0;
    CADORecordSet rs;
    if (!Query("SELECT NumberOfCameras, NumberOfSensorInputs, NumberOfRelayOutputs FROM DeviceModel WHERE "
               "DeviceModelID = ?",
               {I(modelId)}, rs) ||
        rs.IsEOF())
        return false;
    cameras = LongColumn(rs, "NumberOfCameras");
    sensors = LongColumn(rs, "NumberOfSensorInputs");
    relays = LongColumn(rs, "NumberOfRelayOutputs");
    return true;
}

// An empty list can mean that the model has no firmware rows or that the query failed.
std::vector<std::pair<LONG, CString>> CDeviceCatalog::Firmwares(LONG modelId) {
    std::vector<std::pair<LONG, CString>> out;
    CADORecordSet rs;
    if (!Query("SELECT DeviceFirmwareID, Version FROM DeviceFirmware WHERE DeviceModelID = ? ORDER BY "
               "DeviceFirmwareID",
               {I(modelId)}, rs))
        return out;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        CString v;
        rs.GetFieldValue("Version", v);
        out.emplace_back(LongColumn(rs, "DeviceFirmwareID"), v);
    }
    return out;
}

// The model ID is matched against DeviceModelVideoID, and the pairs keep VideoFormatID order. As
// with Firmwares, a failure also gives an empty list.
std::vector<std::pair<CString, LONG>> CDeviceCatalog::VideoFormats(LONG modelId) {
    std::vector<std::pair<CString, LONG>> out;
    CADORecordSet rs;
    if (!Query("SELECT Name, Value FROM VideoFormat WHERE DeviceModelVideoID = ? ORDER BY VideoFormatID", {I(modelId)},
               rs))
        return out;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        CString n;
        rs.GetFieldValue("Name", n);
        out.emplace_back(n, LongColumn(rs, "Value"));
    }
    return out;
}

// The search covers the whole Device table, not one NVR. Pass the device's own ID when editing so
// that its unchanged name does not clash with itself, and an ID no row has when adding.
bool CDeviceCatalog::IsDeviceNameUsed(const CString& name, LONG exceptId) {
    CADORecordSet rs;
    // A check that cannot be made counts as used, so nothing is written.
    if (!Query("SELECT DeviceID FROM Device WHERE Name = ? AND DeviceID <> ?", {S(name), I(exceptId)}, rs)) return true;
    return !rs.IsEOF();
}

// False means either no such row or a failed query; UpdateDevice tells the two apart by checking
// m_strError.
bool CDeviceCatalog::DeviceExists(LONG deviceId) {
    CADORecordSet rs;
    return Query("SELECT DeviceID FROM Device WHERE DeviceID = ?", {I(deviceId)}, rs) && !rs.IsEOF();
}

// Only the Device row decides the result. If its model or firmware row cannot be read, the method
// still returns true, with those names empty and the camera count 0.
bool CDeviceCatalog::LoadDevice(LONG deviceId, DEVICE_ROW_INFO& row) {
    row = DEVICE_ROW_INFO{};
    CADORecordSet rs;
    if (!Query("SELECT * FROM Device WHERE DeviceID = ?", {I(deviceId)}, rs) || rs.IsEOF()) return false;
    // The limit is a fixed 256 whatever the field's declared size, so a field made smaller than
    // that would need its own limit, as ModelName has below.
    auto text = [&](const char* column, char* field) { CopyColumn(rs, column, field, 256); };
    row.DeviceID = LongColumn(rs, "DeviceID");
    row.NVRID = LongColumn(rs, "NVRID");
    text("Name", row.Name);
    text("Description", row.Description);
    row.DeviceModelID = LongColumn(rs, "DeviceModelID");
    row.DeviceFirmwareID = LongColumn(rs, "DeviceFirmwareID");
    text("SerialNumber", row.SerialNumber);
    text("ConnectionType", row.ConnectionType);
    text("Connection", row.Connection);
    row.Port = LongColumn(rs, "Port");
    row.VideoFormat = LongColumn(rs, "VideoFormat");
    text("UserName", row.UserName);
    text("Password", row.Password);
    text("RegistrationServerConnection", row.RegistrationServerConnection);
    row.RegistrationServerPort = LongColumn(rs, "RegistrationServerPort");
    text("RegistrationServerUserName", row.RegistrationServerUserName);
    text("RegistrationServerPassword", row.RegistrationServerPassword);
    text("AdministratorOfDevice", row.AdministratorOfDevice);
    text("ContactPhoneNumber", row.ContactPhoneNumber);
    // Columns count from 1 and the arrays from 0, so Location[0] holds Location1. The temporary
    // column name lives until the end of the call, which is long enough for its c_str pointer.
    for (int i = 0; i < 5; ++i) text(("Location" + std::to_string(i + 1)).c_str(), row.Location[i]);
    for (int i = 0; i < 4; ++i) text(("Notes" + std::to_string(i + 1)).c_str(), row.Notes[i]);
    row.Port2 = LongColumn(rs, "Port2");
    row.Port3 = LongColumn(rs, "Port3");
    row.Port4 = LongColumn(rs, "Port4");
    row.Port5 = LongColumn(rs, "Port5");
    // Each follow-up query has its own record set, leaving the Device one undisturbed.
    CADORecordSet model;
    if (Query("SELECT Name, NumberOfCameras FROM DeviceModel WHERE DeviceModelID = ?", {I(row.DeviceModelID)},
              model) &&
        !model.IsEOF()) {
        CopyColumn(model, "Name", row.ModelName, sizeof row.ModelName);
        row.NumberOfCameras = LongColumn(model, "NumberOfCameras");
    }
    CADORecordSet firmware;
    if (Query("SELECT Version FROM DeviceFirmware WHERE DeviceFirmwareID = ?", {I(row.DeviceFirmwareID)}, firmware) &&
        !firmware.IsEOF())
        CopyColumn(firmware, "Version", row.FirmwareVersion, sizeof row.FirmwareVersion);
    return true;
}

// Gives an empty name if the camera is absent or the query fails.
CString CDeviceCatalog::CameraNameOf(LONG deviceId, LONG cameraNumber) {
    CString name;
    CADORecordSet rs;
    if (Query("SELECT Name FROM Camera WHERE DeviceID = ? AND CameraNumber = ?", {I(deviceId), I(cameraNumber)}, rs) &&
        !rs.IsEOF())
        rs.GetFieldValue("Name", name);
    return name;
}

void CDeviceCatalog::ChannelMapping(LONG deviceId, LONG cameraId, LONG channel, LONG& camera, LONG& sensor,
                                    LONG& relay) {
    // A number stays 0 when its row is missing or its query fails, and the three lookups do not
    // depend on one another. The camera is found by its own ID, while sensor and relay are found
    // by device and channel.
    camera = sensor = relay = 0;
    CADORecordSet rs;
    if (Query("SELECT CameraNumber FROM Camera WHERE CameraID = ?", {I(cameraId)}, rs) && !rs.IsEOF())
        camera = LongColumn(rs, "CameraNumber");
    CADORecordSet s;
    if (Query("SELECT SensorInputNumber FROM SensorInputMapping WHERE DeviceID = ? AND SensorInputMappingNumber = ?",
              {I(deviceId), I(channel)}, s) &&
        !s.IsEOF())
        sensor = LongColumn(s, "SensorInputNumber");
    CADORecordSet r;
    if (Query("SELECT RelayOutputNumber FROM RelayOutputMapping WHERE DeviceID = ? AND RelayOutputMappingNumber = ?",
              {I(deviceId), I(channel)}, r) &&
        !r.IsEOF())
        relay = LongColumn(r, "RelayOutputNumber");
}

// CameraMapping stores the camera's ID rather than its number, hence the join. The channel being
// edited is excluded so that its present mapping is not reported as a conflict. A failed query
// also gives false.
bool CDeviceCatalog::IsCameraMappedElsewhere(LONG deviceId, LONG cameraNumber, LONG ownChannel) {
    CADORecordSet rs;
    return Query("SELECT m.CameraMappingID FROM CameraMapping m JOIN Camera c ON c.CameraID = m.CameraID WHERE "
                 "m.DeviceID = ? AND c.CameraNumber = ? AND m.CameraMappingNumber <> ?",
                 {I(deviceId), I(cameraNumber), I(ownChannel)}, rs) &&
           !rs.IsEOF();
}

// A number of 0 or less means no sensor is assigned, so any count of channels may share it and no
// query is made.
bool CDeviceCatalog::IsSensorMappedElsewhere(LONG deviceId, LONG sensorNumber, LONG ownChannel) {
    CADORecordSet rs;
    return sensorNumber > 0 &&
           Query("SELECT SensorInputMappingID FROM SensorInputMapping WHERE DeviceID = ? AND SensorInputNumber = ? "
                 "AND SensorInputMappingNumber <> ?",
                 {I(deviceId), I(sensorNumber), I(ownChannel)}, rs) &&
           !rs.IsEOF();
}

// Follows the sensor check: unassigned relays never conflict, and the channel's own row is
// ignored.
bool CDeviceCatalog::IsRelayMappedElsewhere(LONG deviceId, LONG relayNumber, LONG ownChannel) {
    CADORecordSet rs;
    return relayNumber > 0 &&
           Query("SELECT RelayOutputMappingID FROM RelayOutputMapping WHERE DeviceID = ? AND RelayOutputNumber = ? "
                 "AND RelayOutputMappingNumber <> ?",
                 {I(deviceId), I(relayNumber), I(ownChannel)}, rs) &&
           !rs.IsEOF();
}

// Meant to run inside the transaction InsertDevice opens, since a failure partway leaves rows
// behind for the caller to roll back. The contact, location and notes columns are written as empty
// strings whatever the row holds, so the 16 bound values are the 12 leading columns and then Port2
// to Port5.
bool CDeviceCatalog::InsertDeviceRows(const DEVICE_ROW_INFO& r, LONG cameraCount, LONG& newId) {
    newId = -1;
    if (!m_pDb) return Fail("No NVR database connection.");
    if (!m_pDb->Execute("INSERT INTO Device (NVRID, Name, Description, DeviceModelID, DeviceFirmwareID, SerialNumber, "
                        "ConnectionType, Connection, Port, VideoFormat, UserName, Password, AdministratorOfDevice, "
                        "ContactPhoneNumber, Location1, Location2, Location3, Location4, Location5, Notes1, Notes2, "
                        "Notes3, Notes4, Port2, Port3, Port4, Port5) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                        "'', '', '', '', '', '', '', '', '', '', '', ?, ?, ?, ?)",
                        {I(r.NVRID), S(r.Name), S(r.Description), I(r.DeviceModelID), I(r.DeviceFirmwareID),
                         S(r.SerialNumber), S(r.ConnectionType), S(r.Connection), I(r.Port), I(r.VideoFormat),
                         S(r.UserName), S(r.Password), I(r.Port2), I(r.Port3), I(r.Port4), I(r.Port5)}))
        return Fail(m_pDb->GetLastErrorString());
    // Read straight after the Device insert, before the Camera rows add keys of their own. The
    // cameras need this key as their DeviceID.
    newId = m_pDb->ReadInsertedKey();
    if (newId <= 0) return Fail("The new device's key could not be read.");
    // A count of 3 creates "Camera 1" to "Camera 3"; a count of 0 or less creates none and still
    // succeeds.
    for (LONG n = 1; n <= cameraCount; ++n) {
        CString name;
        name.Format("Camera %d", static_cast<int>(n));
        if (!m_pDb->Execute("INSERT INTO Camera (DeviceID, CameraNumber, Name) VALUES (?, ?, ?)",
                            {I(newId), I(n), S(name)}))
            return Fail(m_pDb->GetLastErrorString());
    }
    return true;
}

bool CDeviceCatalog::InsertDevice(const DEVICE_ROW_INFO& row, LONG cameraCount, LONG& newId) {
    m_strError.Empty();
    if (!m_pDb) return Fail("No NVR database connection.");
    if (!m_pDb->BeginTransaction()) return Fail(m_pDb->GetLastErrorString());
    // Fail returns false, so a refused commit falls through to the rollback just like a failed
    // insert, with its error text captured before the rollback runs.
    if (InsertDeviceRows(row, cameraCount, newId) && (m_pDb->CommitTransaction() || Fail(m_pDb->GetLastErrorString())))
        return true;
    m_pDb->RollbackTransaction();
    // The key may already have been set before a later step failed, and it must not outlive the
    // rolled-back row.
    newId = -1;
    return false;
}

// Leaves NVRID and the registration, contact, location and notes columns as stored, even though
// LoadDevice fills them in the same structure.
bool CDeviceCatalog::UpdateDevice(const DEVICE_ROW_INFO& r) {
    m_strError.Empty();
    if (!m_pDb) return Fail("No NVR database connection.");
    // m_strError was emptied above, so if it is still empty the query worked and the row is
    // missing; otherwise the database's own message is kept.
    if (!DeviceExists(r.DeviceID)) return Fail(m_strError.IsEmpty() ? CString("The device is gone.") : m_strError);
    if (!m_pDb->Execute("UPDATE Device SET Name = ?, Description = ?, DeviceModelID = ?, DeviceFirmwareID = ?, "
                        "SerialNumber = ?, ConnectionType = ?, Connection = ?, Port = ?, VideoFormat = ?, UserName = "
                        "?, Password = ?, Port2 = ?, Port3 = ?, Port4 = ?, Port5 = ? WHERE DeviceID = ?",
                        {S(r.Name), S(r.Description), I(r.DeviceModelID), I(r.DeviceFirmwareID), S(r.SerialNumber),
                         S(r.ConnectionType), S(r.Connection), I(r.Port), I(r.VideoFormat), S(r.UserName),
                         S(r.Password), I(r.Port2), I(r.Port3), I(r.Port4), I(r.Port5), I(r.DeviceID)}))
        return Fail(m_pDb->GetLastErrorString());
    return true;
}

// Accepts a result only if the serial number holds exactly 12 hex digits and the name has a model
// between "AXIS " and " - ". The entry is reset first, so a rejected result leaves it blank.
bool MakeAxisFoundEntry(const tagSearchResultInfo& info, DISCOVERED_DEVICE_INFO& entry) {
    entry = DISCOVERED_DEVICE_INFO{};
    std::string hex;
    // Stops at the array's end as well as at a terminator, because a full field may have none.
    // Colons and dashes are skipped, and any other non-hex character rejects the result.
    for (size_t i = 0; i < sizeof info.SerialNumber && info.SerialNumber[i]; ++i) {
        const unsigned char c = static_cast<unsigned char>(info.SerialNumber[i]);
        if (c == ':' || c == '-') continue;
        if (!std::isxdigit(c)) return false;
        hex += static_cast<char>(c);
    }
    if (hex.size() != 12) return false;
    std::string name(info.Name, strnlen(info.Name, sizeof info.Name));
    // Upper-casing makes the search for "AXIS " independent of case, and it also means the model
    // in the label comes out in capitals.
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const size_t at = name.find("AXIS "), dash = name.find(" - ");
    // In "AXIS 210 - X" the marker is at 0 and the dash at 8, so the model is the 3 characters
    // from index 5. A dash at index 5 or earlier would leave no model text and is refused.
    if (at == std::string::npos || dash == std::string::npos || dash <= at + 5) return false;
    const std::string model = name.substr(at + 5, dash - at - 5);
    entry.VendorCode = 6;
    // Each "%.2s" takes two digits from its offset, so AABBCCDDEEFF is written as
    // AA:BB:CC:DD:EE:FF. The 12-digit check above keeps the last offset inside the string.
    std::snprintf(entry.MAC, sizeof entry.MAC, "%.2s:%.2s:%.2s:%.2s:%.2s:%.2s", hex.c_str(), hex.c_str() + 2,
                  hex.c_str() + 4, hex.c_str() + 6, hex.c_str() + 8, hex.c_str() + 10);
    zyv::Utf8CopyToField(entry.Address, std::string(info.IPAddress, strnlen(info.IPAddress, sizeof info.IPAddress)).c_str());
    // Uses the same "[vendor] model" form that SplitCatalogModelName takes apart.
    std::snprintf(entry.Label, sizeof entry.Label, "[Axis] %s", model.c_str());
    // Marks the port as unknown; QuickAddDefaults turns a negative port into 80.
    entry.Port = -1;
    return true;
}
