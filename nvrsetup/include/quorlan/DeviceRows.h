// The device side of the camera assignment page: the NVR catalog's model
// list as the device dialogs offer it, the vendor rules those dialogs
// follow (ports, connection types, video formats, factory logins), and the
// Device and Camera rows they write.
//
// Values are bound as parameters. A device and its cameras are written in
// one transaction: a refused row rolls them back and leaves the server's
// text in LastError(). Device passwords stay in the form the NVR reads.
#pragma once

#include <zyvcommon/DiscoveryRecords.h>

#include <db/ado.h>
#include <mfc/cstring.h>
#include <win/types.h>

#include <utility>
#include <vector>

// One entry of the device dialogs' model list.
struct DEVICE_MODEL_ENTRY {
    LONG ModelID;
    char CatalogName[256];  // "[Vendor] Model" as in DeviceModel.Name
    char Vendor[256];
    char Model[256];
};

// The page's copy of one Device row (with its model's name and camera count
// and its firmware's version).
struct DEVICE_ROW_INFO {
    LONG DeviceID;
    LONG NVRID;
    char Name[256];
    char Description[256];
    LONG DeviceModelID;
    char ModelName[256];
    LONG DeviceFirmwareID;
    char FirmwareVersion[256];
    LONG NumberOfCameras;
    char SerialNumber[256];
    char ConnectionType[256];
    char Connection[256];
    LONG Port;
    LONG VideoFormat;
    char UserName[256];
    char Password[256];
    char RegistrationServerConnection[256];
    LONG RegistrationServerPort;
    char RegistrationServerUserName[256];
    char RegistrationServerPassword[256];
    char AdministratorOfDevice[256];
    char ContactPhoneNumber[256];
    char Location[5][256];
    char Notes[4][256];
    LONG Port2, Port3, Port4, Port5;
};

// One row of the found-device list.
struct DISCOVERED_DEVICE_INFO {
    LONG VendorCode;
    char Address[256];  // dotted IPv4
    char MAC[256];
    char Label[256];  // "[Vendor] Model", the model's DeviceModel.Name
    LONG Port;        // the web port, -1 when not known
};

// The connection types the dialogs offer.
extern const char kConnStaticIp[];       // "Static IP Address"
extern const char kConnDomainName[];     // "Domain Name"
extern const char kConnDynamicIp[];      // "Dynamic IP Address"
extern const char kConnDynamicMac[];     // "Dynamic IP Address - MAC"
extern const char kConnDynamicDdns[];    // "Dynamic IP Address - DDNS"
extern const char kConnPstn[];           // "PSTN / ISDN"

// ---- installation settings -------------------------------------------------------
// The three-letter abbreviation of "Harvelle Electronics" in the catalog's
// model names (setting "HarvelleAbbreviation", default "HVE").
CString HarvelleAbbreviation();
// The host shown for the dynamic connection types ("DynamicDnsHost") and the
// DDNS server shown for "Dynamic IP Address - DDNS" ("DdnsServer").
CString DefaultDynamicDnsHost();
CString DefaultDdnsServer();
// The factory password the quick add dialog proposes for a vendor code
// (settings "FactoryPassword<code>"); empty for a code without one.
CString FactoryPassword(int vendorCode);

// ---- vendor rules ------------------------------------------------------------------
// Splits "[Vendor] Model" at the first "] "; false when there is none.
bool SplitCatalogModelName(const CString& name, CString& vendor, CString& model);
// The vendor part with the Harvelle abbreviation replaced by the full name.
CString AddListVendorText(const CString& vendor);
CString AddListVendorText(const CString& vendor, const CString& abbreviation);
// Codes whose models' vendor enters the add dialog's vendor list.
bool IsAddListVendor(int code);
// The default first and second port of a code (second 0 for none); false
// for codes that keep the ports of the previous model.
bool DefaultDevicePorts(int code, LONG& first, LONG& second);
// Codes whose two ports are entered in the two-port box.
bool IsTwoPortVendor(int code);
// Codes whose model's video formats the add dialog lists.
bool ListsVideoFormats(int code);
// The codes whose video format list the connection types leave enabled
// (6, 7, 11, 12, 13, 0 and above 14).
bool KeepsVideoFormatList(int code);
// The connection types offered for a code, in list order.
std::vector<CString> ConnectionTypesOf(int code);
// "Web Port :" (340) for codes 9 and 13, "Port:" (140) otherwise.
UINT PortLabelString(int code);
// "%d" of the first port, "%d, %d" when there is a second.
CString DevicePortText(LONG first, LONG second);
// The edit dialog's vendor text of a model and whether it enters the
// vendor list.
CString EditListVendorText(int code, int brand, const CString& catalogVendor, bool& listed);

// What the quick add dialog proposes for a found device of a code.
struct QuickAddProposal {
    CString portText;
    LONG port = 0, port2 = 0;
    bool twoPort = false;
    CString user, password;
};
// A discovered port below 0 (not known) proposes the vendor's web port 80.
QuickAddProposal QuickAddDefaults(int code, LONG discoveredPort);

// The found-device entry of an Axis search result: the MAC made of the
// serial number's twelve hexadecimal digits (":" and "-" left out), the
// model from a name "AXIS <model> - ...", the port not known. False, and no
// entry, for a serial of another length or a name without a model.
bool MakeAxisFoundEntry(const tagSearchResultInfo& info, DISCOVERED_DEVICE_INFO& entry);

// ---- the catalog ---------------------------------------------------------------------
class CDeviceCatalog {
public:
    explicit CDeviceCatalog(CADODataBase* db) : m_pDb(db) {}

    // The model list in DeviceModelID order with one query. For the add
    // dialog (editForm false) recorders are left out and the vendor text is
    // the name's with the abbreviation replaced; for the edit dialog every
    // kind stays and the vendor text follows the edit table. vendors gets
    // the texts of the vendor list, each once.
    bool LoadModels(bool editForm, std::vector<DEVICE_MODEL_ENTRY>& models, std::vector<CString>& vendors);
    LONG ModelIdByName(const CString& catalogName);  // -1 when none
    // The model's camera, sensor-input and relay-output counts; false when
    // there is no such model.
    bool ModelCounts(LONG modelId, LONG& cameras, LONG& sensors, LONG& relays);
    // (DeviceFirmwareID, Version) in query order.
    std::vector<std::pair<LONG, CString>> Firmwares(LONG modelId);
    // (Name, Value) of the model's video formats in query order.
    std::vector<std::pair<CString, LONG>> VideoFormats(LONG modelId);
    // A Device row with this name other than exceptId.
    bool IsDeviceNameUsed(const CString& name, LONG exceptId = -1);
    bool DeviceExists(LONG deviceId);
    bool LoadDevice(LONG deviceId, DEVICE_ROW_INFO& row);
    // The camera's name of a device's camera number; empty when none.
    CString CameraNameOf(LONG deviceId, LONG cameraNumber);
    // The camera number, sensor-input and relay-output numbers by which a
    // channel of the NVR maps the device (0 when none).
    void ChannelMapping(LONG deviceId, LONG cameraId, LONG channel, LONG& camera, LONG& sensor, LONG& relay);
    // Whether another channel than the own maps this camera, sensor input or
    // relay output of the device.
    bool IsCameraMappedElsewhere(LONG deviceId, LONG cameraNumber, LONG ownChannel);
    bool IsSensorMappedElsewhere(LONG deviceId, LONG sensorNumber, LONG ownChannel);
    bool IsRelayMappedElsewhere(LONG deviceId, LONG relayNumber, LONG ownChannel);

    // The Device row and "Camera 1" to "Camera n" inside the caller's
    // transaction; newId is the key the insert wrote.
    bool InsertDeviceRows(const DEVICE_ROW_INFO& row, LONG cameraCount, LONG& newId);
    // The same in a transaction of its own.
    bool InsertDevice(const DEVICE_ROW_INFO& row, LONG cameraCount, LONG& newId);
    // Updates the row of row.DeviceID; false when the row is gone.
    bool UpdateDevice(const DEVICE_ROW_INFO& row);

    const CString& LastError() const { return m_strError; }

private:
    bool Query(const char* sql, const std::vector<zyv::db::BoundValue>& values, CADORecordSet& rs);
    bool Fail(const CString& text);
    CADODataBase* m_pDb;
    CString m_strError;
};
