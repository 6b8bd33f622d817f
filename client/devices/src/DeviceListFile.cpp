// The device-list export file: writing it from the setup database, reading
// it (and the other kinds of file the import takes) back, storing what was read.
#include <devices/DeviceListFile.h>

#include <devices/DeviceForm.h>

#include "StoreGuard.h"

#include <clientdb/credentials.h>
#include <clientdb/recordsets.h>
#include <clientdb/transaction.h>
#include <db/ado.h>
#include <db/files.h>
#include <shell/Helpers.h>
#include <win/utf8text.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <unordered_map>

namespace devices {

namespace {

using zyv::db::BoundValue;
using zyv::db::ColumnKind;

// Record fields are fixed char arrays. The length is bounded by the field size, so a field filled
// to its last byte without a terminator is still read within its bounds. ZYV_TEXT takes that size
// with sizeof and therefore needs the array itself, not a pointer to it.
std::string Text(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }
#define ZYV_TEXT(f) Text(f, sizeof f)

BoundValue I(int64_t v) { return BoundValue::OfInt(v); }
BoundValue T(std::string v) { return BoundValue::OfText(std::move(v)); }

// Adds COM errors to what store::Guard deals with: a _com_error thrown in the body ends here as
// false. The body has to return a bool, and whatever it assigned to captured variables before the
// throw stays assigned.
template <class Fn>
bool Guard(Fn&& fn) {
    try {
        return store::Guard(false, std::forward<Fn>(fn));
    } catch (const _com_error&) {
    }
    return false;
}

// Removes the database together with the side files SQLite may keep next to it, such as
// "list.mdb-wal", so that a later file of the same name does not meet a stale journal. The
// error_code form is used because most of these files are normally absent, which must not throw.
void RemoveFile(const std::string& path) {
    std::error_code ec;
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) std::filesystem::remove(path + suffix, ec);
}

}  // namespace

// The schema is built once, on first use, and shared afterwards. The flag closing each table is
// false for DeviceModel, whose key WriteExportFile supplies, and true for the tables it inserts
// into without a key. Column names here must match the INSERT statements of WriteExportFile and
// the default names of ColumnsOf.
const zyv::db::DatabaseDef& ExportDatabaseDef() {
    static const zyv::db::DatabaseDef def = [] {
        const ColumnKind L = ColumnKind::Long, S = ColumnKind::Int, V = ColumnKind::Text;
        zyv::db::DatabaseDef d{"DeviceListExport", {}};
        // The model keys are the installation's model identifiers, written as they are.
        d.tables.push_back({"DeviceModel",
                            {{"DeviceModelID", L},
                             {"Name", V},
                             {"NumberOfChannels", S},
                             {"NumberOfSensorInputs", S},
                             {"NumberOfRelayOutputs", S},
                             {"NumberOfAudioInputs", S},
                             {"NumberOfAudioOutputs", S},
                             {"Notes", V}},
                            false});
        d.tables.push_back(
            {"DeviceFirmware", {{"DeviceFirmwareID", L}, {"DeviceModelID", L}, {"Name", V}, {"Notes", V}}, true});
        zyv::db::TableDef device{"Device", {{"DeviceID", L}, {"Name", V}, {"Description", V}, {"DeviceModelID", L},
                                            {"DeviceFirmwareID", L}, {"SerialNumber", V}, {"ConnectionType", V},
                                            {"DeviceConnection", V}, {"Port", L}, {"UserName", V},
                                            {"DevicePassword", V}, {"AdministratorOfDevice", V},
                                            {"ContactPhoneNumber", V}},
                                 true};
        for (const char* c : {"Location1", "Location2", "Location3", "Location4", "Location5", "Notes1", "Notes2",
                              "Notes3", "Notes4"})
            device.columns.push_back({c, V});
        // The extra ports come last, after 22 other columns. ReadImportFile relies on that count
        // when it takes 23 or more fields as the sign that a Device table has them.
        for (const char* c : {"Port2", "Port3", "Port4", "Port5"}) device.columns.push_back({c, L});
        d.tables.push_back(device);
        d.tables.push_back({"Camera",
                            {{"CameraID", L}, {"DeviceID", L}, {"CameraNumber", S}, {"Name", V}, {"Description", V}},
                            true});
        d.tables.push_back({"DBVersion",
                            {{"DBVersionID", L},
                             {"DBType", S},
                             {"SubDBType", S},
                             {"SubDBType2", S},
                             {"SubDBType3", S},
                             {"VersionName", V},
                             {"Copyright", V},
                             {"Description", V}},
                            true});
        // Runs after the last push_back because it changes the copies held in d.tables; a table
        // added below this loop would keep its default setting.
        for (zyv::db::TableDef& t : d.tables) t.indexIds = false;
        return d;
    }();
    return def;
}

std::string AccessConnectString(const std::string& path, const std::string& password) {
    return "Driver={Microsoft Access Driver (*.mdb)}; Dbq=" + path + "; Uid=; Pwd=" + password + ";";
}

// ---- export ------------------------------------------------------------------------------

bool LoadExportSource(CDatabase& setup, std::vector<tagDeviceListEntry>& entries, std::vector<tagExportModel>& models,
                      std::vector<tagExportFirmware>& firmware) {
    // Reads models, then firmware, then devices, then cameras, because each step looks up names or
    // positions collected by an earlier one. Everything is gathered in local vectors, so a failure
    // at any point returns false with the caller's three vectors unchanged.
    return Guard([&] {
        std::vector<tagExportModel> m;
        {
            CRSModel rs(&setup);
            rs.Open();
            for (; !rs.IsEOF(); rs.MoveNext()) {
                tagExportModel x{};
                x.ModelID = rs.m_ModelID;
                zyv::Utf8CopyToField(x.Name, rs.m_ModelName.GetString());
                x.NumberOfChannels = static_cast<short>(rs.m_NumberOfChannels);
                x.NumberOfSensorInputs = static_cast<short>(rs.m_NumberOfSensorInputs);
                x.NumberOfRelayOutputs = static_cast<short>(rs.m_NumberOfRelayOutputs);
                x.NumberOfAudioInputs = static_cast<short>(rs.m_NumberOfAudioInputs);
                x.NumberOfAudioOutputs = static_cast<short>(rs.m_NumberOfAudioOutputs);
                zyv::Utf8CopyToField(x.Notes, rs.m_Note.GetString());
                m.push_back(x);
            }
        }
        // The map points into m, which is complete by now and must not grow while the map is in
        // use, since a reallocation would leave the pointers dangling. byFirmware below depends on
        // f in the same way.
        std::unordered_map<int, const tagExportModel*> byModel;
        for (const tagExportModel& x : m) byModel.emplace(x.ModelID, &x);
        std::vector<tagExportFirmware> f;
        {
            CRSFirmware rs(&setup);
            rs.Open();
            for (; !rs.IsEOF(); rs.MoveNext()) {
                tagExportFirmware x{};
                x.FirmwareID = rs.m_FirmwareID;
                x.ModelID = rs.m_ModelID;
                // A firmware row whose model is unknown is kept with an empty model name;
                // WriteExportFile later skips it because that model was not written. The copy
                // takes sizeof ModelName bytes, so the two name arrays must keep matching sizes.
                if (auto it = byModel.find(x.ModelID); it != byModel.end())
                    std::memcpy(x.ModelName, it->second->Name, sizeof x.ModelName);
                zyv::Utf8CopyToField(x.FirmwareName, rs.m_FirmwareName.GetString());
                zyv::Utf8CopyToField(x.Notes, rs.m_Note.GetString());
                f.push_back(x);
            }
        }
        std::unordered_map<int, const tagExportFirmware*> byFirmware;
        for (const tagExportFirmware& x : f) byFirmware.emplace(x.FirmwareID, &x);
        std::vector<tagDeviceListEntry> e;
        std::unordered_map<int, size_t> byDevice;
        {
            CRSDevice rs(&setup);
            rs.Open();
            for (; !rs.IsEOF(); rs.MoveNext()) {
                tagDeviceListEntry x;
                // Zeroes the whole entry, cameras and cameraCount included. A device with an
                // unknown model or firmware therefore keeps empty names and a channel count of 0
                // instead of leftover memory. This works only while the entry stays a plain struct
                // without constructors of its own.
                std::memset(&x, 0, sizeof x);
                tagDeviceInfo& d = x.info;
                d.DeviceID = rs.m_DeviceID;
                zyv::Utf8CopyToField(d.Name, rs.m_Name.GetString());
                zyv::Utf8CopyToField(d.Description, rs.m_Description.GetString());
                d.ModelID = rs.m_ModelID;
                if (auto it = byModel.find(d.ModelID); it != byModel.end()) {
                    std::memcpy(d.ModelName, it->second->Name, sizeof d.ModelName);
                    d.NumberOfChannels = it->second->NumberOfChannels;
                }
                d.FirmwareID = rs.m_FirmwareID;
                if (auto it = byFirmware.find(d.FirmwareID); it != byFirmware.end())
                    std::memcpy(d.FirmwareName, it->second->FirmwareName, sizeof d.FirmwareName);
                zyv::Utf8CopyToField(d.SerialNumber, rs.m_SerialNumber.GetString());
                zyv::Utf8CopyToField(d.ConnectionType, rs.m_ConnectionType.GetString());
                zyv::Utf8CopyToField(d.Connection, rs.m_Connection.GetString());
                d.Port = rs.m_Port;
                zyv::Utf8CopyToField(d.UserName, rs.m_UserName.GetString());
                const std::string plain = clientdb::OpenCredential(rs.m_Password.GetString());
                // An empty result has two meanings: the device has no password, or a sealed one
                // could not be opened. Only the second sets the flag, so a device without a
                // password is not reported as unreadable.
                x.passwordUnreadable = plain.empty() && clientdb::IsSealedCredential(rs.m_Password.GetString());
                zyv::Utf8CopyToField(d.Password, plain.c_str());
                zyv::Utf8CopyToField(d.AdministratorOfDevice, rs.m_AdministratorOfDevice.GetString());
                zyv::Utf8CopyToField(d.ContactPhoneNumber, rs.m_ContactPhoneNumber.GetString());
                const CString* loc[] = {&rs.m_Location1, &rs.m_Location2, &rs.m_Location3, &rs.m_Location4,
                                        &rs.m_Location5};
                for (int i = 0; i < 5; ++i) zyv::Utf8CopyToField(d.Location[i], loc[i]->GetString());
                const CString* notes[] = {&rs.m_Notes1, &rs.m_Notes2, &rs.m_Notes3, &rs.m_Notes4};
                for (int i = 0; i < 4; ++i) zyv::Utf8CopyToField(d.Notes[i], notes[i]->GetString());
                d.Port2 = rs.m_Port2;
                d.Port3 = rs.m_Port3;
                d.Port4 = rs.m_Port4;
                d.Port5 = rs.m_Port5;
                x.selected = true;
                // Stores the position in e rather than a pointer, because e is still growing and
                // may move its elements.
                byDevice.emplace(d.DeviceID, e.size());
                e.push_back(x);
            }
        }
        {
            // One read of the camera table, in table order, at most 64 per device.
            CRSCamera rs(&setup);
            rs.Open();
            for (; !rs.IsEOF(); rs.MoveNext()) {
                auto it = byDevice.find(rs.m_DeviceID);
                // Cameras whose device was not read are passed over, and those beyond kMaxCameras
                // are dropped, since cameras is a fixed array inside the entry.
                if (it == byDevice.end()) continue;
                tagDeviceListEntry& x = e[it->second];
                if (x.cameraCount >= kMaxCameras) continue;
                tagDeviceListCamera& c = x.cameras[x.cameraCount++];
                c.CameraID = rs.m_CameraID;
                c.DeviceID = rs.m_DeviceID;
                c.CameraNumber = static_cast<short>(rs.m_CameraNumber);
                zyv::Utf8CopyToField(c.Name, rs.m_Name.GetString());
                zyv::Utf8CopyToField(c.Description, rs.m_Description.GetString());
            }
        }
        // The results are handed over last, once nothing more can fail. The lookup maps are not
        // used after this point.
        entries = std::move(e);
        models = std::move(m);
        firmware = std::move(f);
        return true;
    });
}

// Finds a name that is not taken by numbering the file: when "list.mdb" exists it tries
// "list(2).mdb", "list(3).mdb" and so on up to "list(1001).mdb". An empty result means that all of
// these exist or that the path is too short to carry an extension. A path that cannot be examined
// counts as free, because exists then returns false.
std::string FreeExportPath(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return path;
    if (path.size() < 4) return "";
    // Drops the last four characters without looking at them, so the path is expected to end in
    // ".mdb" or another extension of that length.
    const std::string stem = path.substr(0, path.size() - 4);
    for (int n = 2; n <= 1001; ++n) {
        std::string candidate = stem + "(" + std::to_string(n) + ").mdb";
        if (!std::filesystem::exists(candidate, ec)) return candidate;
    }
    return "";
}

bool WriteExportFile(const std::string& path, const std::string& password, const std::vector<tagDeviceListEntry>& entries,
                     const std::vector<tagExportModel>& models, const std::vector<tagExportFirmware>& firmware,
                     std::string& error) {
    // Made here, so an existing file is refused and never written into.
    if (!zyv::db::CreateDatabaseFile(path, error, password)) return false;
    std::string why;
    // All the writing happens in this lambda so that each failure can simply return false and meet
    // the same clean-up below. The connection is a local of the lambda and is gone before the file
    // is removed, which matters because Windows may refuse to delete a file that is still open.
    const bool ok = [&] {
        CADODataBase ado;
        if (!ado.Open(AccessConnectString(path, password).c_str())) {
            why = ado.GetLastErrorString().GetString();
            return false;
        }
        // Runs one statement and keeps the engine's message at once in why, before another call on
        // the connection can replace it.
        auto run = [&](const char* sql, std::vector<BoundValue> values) {
            if (ado.Execute(sql, std::move(values))) return true;
            why = ado.GetLastErrorString().GetString();
            return false;
        };
        try {
            // The tables are created before the transaction begins; the transaction covers the
            // rows alone. Undoing the tables is not needed, since any failure removes the whole
            // file.
            zyv::db::CreateSchema(ado.GetDatabase(), ExportDatabaseDef());
        } catch (CDBException* e) {
            why = e->m_strError.GetString();
            // MFC exceptions are caught by pointer and have to be released with Delete; the
            // message is copied out first.
            e->Delete();
            return false;
        }
        if (!ado.BeginTransaction()) {
            why = ado.GetLastErrorString().GetString();
            return false;
        }
        // Records which model keys exist in the file, so that the firmware loop can leave out rows
        // that would refer to a missing model.
        std::unordered_map<int, bool> written;
        for (const tagExportModel& m : models) {
            if (!run("INSERT INTO [DeviceModel] ([DeviceModelID], [Name], [NumberOfChannels], [NumberOfSensorInputs], "
                     "[NumberOfRelayOutputs], [NumberOfAudioInputs], [NumberOfAudioOutputs], [Notes]) VALUES (?, ?, ?, "
                     "?, ?, ?, ?, ?)",
                     {I(m.ModelID), T(ZYV_TEXT(m.Name)), I(m.NumberOfChannels), I(m.NumberOfSensorInputs),
                      I(m.NumberOfRelayOutputs), I(m.NumberOfAudioInputs), I(m.NumberOfAudioOutputs),
                      T(ZYV_TEXT(m.Notes))}))
                return false;
            written[m.ModelID] = true;
        }
        // Models keep their keys in the file, but firmware rows get new ones, so two maps
        // translate. Say firmware 7 and 9 of model 3 receive the keys 1 and 2: firstOfModel[3] is
        // 1 and fileFirmware[9] is 2. A device with firmware 9 is then written with 2, and one
        // naming an unknown firmware falls back to 1.
        std::unordered_map<int, int> firstOfModel, fileFirmware;
        for (const tagExportFirmware& f : firmware) {
            if (!written.count(f.ModelID)) continue;
            if (!run("INSERT INTO [DeviceFirmware] ([DeviceModelID], [Name], [Notes]) VALUES (?, ?, ?)",
                     {I(f.ModelID), T(ZYV_TEXT(f.FirmwareName)), T(ZYV_TEXT(f.Notes))}))
                return false;
            // Must follow the insert directly, as the next insert would change the key it returns.
            // Zero or less counts as a failure, because the devices could not be linked to their
            // firmware.
            const int id = ado.ReadInsertedKey();
            if (id <= 0) {
                why = "the firmware row's key cannot be read";
                return false;
            }
            firstOfModel.emplace(f.ModelID, id);
            fileFirmware.emplace(f.FirmwareID, id);
        }
        for (const tagDeviceListEntry& e : entries) {
            const tagDeviceInfo& d = e.info;
            auto first = firstOfModel.find(d.ModelID);
            // A device is left out without an error when it was not selected or when no firmware
            // row was written for its model, since its row would have no firmware to refer to.
            if (!e.selected || first == firstOfModel.end()) continue;
            // Its own firmware when that row was written for its model.
            int fw = first->second;
            // The model is compared as well, so a device pointing at another model's firmware
            // keeps the fallback. A match has surely been inserted above, because firstOfModel
            // already proves that its model was written; the lookup therefore finds an existing
            // entry.
            for (const tagExportFirmware& f : firmware)
                if (f.FirmwareID == d.FirmwareID && f.ModelID == d.ModelID) fw = fileFirmware[f.FirmwareID];
            // The order of the values must follow the column list of the INSERT below: 12 here,
            // then 5 locations, 4 notes and 4 ports, 25 in all. A new column has to be added in
            // both places at the same position, with one more placeholder.
            std::vector<BoundValue> v{I(d.ModelID), I(fw),
                                      T(ZYV_TEXT(d.Name)),
                                      T(ZYV_TEXT(d.Description)),
                                      T(ZYV_TEXT(d.SerialNumber)),
                                      T(ZYV_TEXT(d.ConnectionType)),
                                      T(ZYV_TEXT(d.Connection)),
                                      I(d.Port),
                                      T(ZYV_TEXT(d.UserName)),
                                      T(ZYV_TEXT(d.Password)),
                                      T(ZYV_TEXT(d.AdministratorOfDevice)),
                                      T(ZYV_TEXT(d.ContactPhoneNumber))};
            for (const auto& l : d.Location) v.push_back(T(Text(l, sizeof l)));
            for (const auto& n : d.Notes) v.push_back(T(Text(n, sizeof n)));
            for (int p : {d.Port2, d.Port3, d.Port4, d.Port5}) v.push_back(I(p));
            if (!run("INSERT INTO [Device] ([DeviceModelID], [DeviceFirmwareID], [Name], [Description], "
                     "[SerialNumber], [ConnectionType], [DeviceConnection], [Port], [UserName], [DevicePassword], "
                     "[AdministratorOfDevice], [ContactPhoneNumber], [Location1], [Location2], [Location3], "
                     "[Location4], [Location5], [Notes1], [Notes2], [Notes3], [Notes4], [Port2], [Port3], [Port4], "
                     "[Port5]) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                     std::move(v)))
                return false;
            // The cameras go under the row just written, whatever its name.
            const int deviceID = ado.ReadInsertedKey();
            // Without this key the cameras would have no device to belong to, so the whole export
            // is given up.
            if (deviceID <= 0) {
                why = "the device row's key cannot be read";
                return false;
            }
            // The count is capped at the array size in case the record carries a larger one. The
            // camera's old CameraID is not written; the file gives the row a new key.
            for (int i = 0; i < std::min(e.cameraCount, kMaxCameras); ++i) {
                const tagDeviceListCamera& c = e.cameras[i];
                if (!run("INSERT INTO [Camera] ([DeviceID], [CameraNumber], [Name], [Description]) VALUES (?, ?, ?, ?)",
                         {I(deviceID), I(c.CameraNumber), T(ZYV_TEXT(c.Name)), T(ZYV_TEXT(c.Description))}))
                    return false;
            }
        }
        // VersionAccepted refuses a file without a version row or with sub-types outside its
        // range, so these constants have to change together with that test. The row is part of the
        // same transaction as the devices.
        if (!run("INSERT INTO [DBVersion] ([DBType], [SubDBType], [SubDBType2], [SubDBType3], [VersionName], "
                 "[Copyright], [Description]) VALUES (?, ?, ?, ?, ?, ?, ?)",
                 {I(kExportDBType), I(kExportSubDBType), I(kExportSubDBType2), I(kExportSubDBType3),
                  T(kExportVersionName), T(kExportCopyright), T(kExportDescription)}))
            return false;
        if (!ado.CommitTransaction()) {
            why = ado.GetLastErrorString().GetString();
            return false;
        }
        ado.Close();
        return true;
    }();
    if (ok) return true;
    // Reached only after CreateDatabaseFile succeeded, so the file removed is the one made by this
    // call and not one that was there before.
    RemoveFile(path);
    error = why.empty() ? "the export file could not be written" : why;
    return false;
}

// ---- import ------------------------------------------------------------------------------

bool ParseVersionText(const std::string& text, int& a, int& b, int& c) {
    // Expects four dots: "Ver.2.0.3.x" gives 2, 0 and 3, and the text after the fourth dot is
    // ignored. "Ver.2.0.3" is refused because its last number has no dot behind it. The three
    // outputs are written only on success, and a piece that is not a number reads as 0.
    std::vector<std::string> pieces;
    size_t start = 0;
    for (int i = 0; i < 4; ++i) {
        const size_t dot = text.find('.', start);
        if (dot == std::string::npos) return false;
        pieces.push_back(text.substr(start, dot - start));
        start = dot + 1;
    }
    std::string first = pieces[0];
    // The cast to unsigned char is required: tolower is undefined for the negative values that
    // non-ASCII bytes have where char is signed.
    for (char& ch : first) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (first != "ver") return false;
    a = std::atoi(pieces[1].c_str());
    b = std::atoi(pieces[2].c_str());
    c = std::atoi(pieces[3].c_str());
    return true;
}

// Maps a connection type text from a file to the form this client stores, by exact comparison.
// "Ethernet" becomes "Статический IP-адрес", and the domain text with or without its final space
// becomes the one with the space. An empty result means the type is not known, and ReadImportFile
// then skips the device.
std::string NormalizeConnectionType(const std::string& text, int vendorCode) {
    // Each type's texts in the client's four languages and its own older
    // forms; the stored text is the add dialog's.
    struct Type {
        std::vector<const char*> texts;
        const char* stored;
    };
    static const Type kTypes[] = {
        {{"Static IP Address", "Ethernet", "고정 IP 주소", "이더넷", "固定IPアドレス", "Статический IP-адрес"},
         "Статический IP-адрес"},
        {{"Dynamic IP Address - MAC", "유동 IP 주소 - MAC", "流動IPアドレス - MAC", "Динамический IP-адрес - МАС"},
         "Динамический IP-адрес - МАС"},
        {{"Dynamic IP Address - DDNS", "유동 IP 주소 - DDNS", "流動IPアドレス - DDNS", "Динамический IP-адрес - DDNS"},
         "Динамический IP-адрес - DDNS"},
        {{"Domain Name", "도메인 이름", "ドメイン名", "Доменное имя", "Доменное имя "}, "Доменное имя "},
    };
    for (const Type& t : kTypes)
        for (const char* s : t.texts)
            if (text == s) return t.stored;
    // The plain dynamic texts are kept out of the table because their meaning depends on the
    // vendor: for kVendorDdnsUser they stand for the DDNS type, for others they stay plain
    // dynamic.
    for (const char* s : {"Dynamic IP Address", "유동 IP 주소", "流動IPアドレス", "Динамический IP-адрес"})
        if (text == s) return vendorCode == kVendorDdnsUser ? "Динамический IP-адрес - DDNS" : "Динамический IP-адрес";
    return "";
}

namespace {

// The names of the columns a kind keeps its values in.
struct KindColumns {
    const char* versionTable;
    const char* modelTable;
    const char* modelID;
    const char* modelName;
    const char* deviceModel;
    const char* address;
    const char* password;
};

// Lets the reading code below serve several layouts with the same statements. The setup database
// differs in its table and model column names, while the default layout has its own names for the
// address and the password. Columns not listed here are read under the same name in each kind.
KindColumns ColumnsOf(ImportKind kind) {
    switch (kind) {
    case ImportKind::SetupDatabase:
        return {"Version", "Model", "ModelID", "ModelName", "ModelID", "Connection", "Password"};
    case ImportKind::NvrDatabase:
        return {"NVRVersion", "DeviceModel", "DeviceModelID", "Name", "DeviceModelID", "Connection", "Password"};
    default:
        return {"DBVersion", "DeviceModel", "DeviceModelID", "Name", "DeviceModelID", "DeviceConnection",
                "DevicePassword"};
    }
}

bool VersionAccepted(CADODataBase& ado, ImportKind kind) {
    if (kind == ImportKind::None || kind == ImportKind::NoPassword) return false;
    const KindColumns k = ColumnsOf(kind);
    CADORecordSet rs;
    ado.OpenRecordSet((std::string("SELECT * FROM [") + k.versionTable + "]").c_str(), rs);
    // Without fields or without a row there is nothing to judge the version by, so the file is
    // refused. Where there are several rows, the first one returned decides.
    if (rs.GetFieldCount() < 1 || rs.IsEOF()) return false;
    if (kind == ImportKind::SetupDatabase || kind == ImportKind::NvrDatabase) {
        CString name;
        rs.GetFieldValue(kind == ImportKind::SetupDatabase ? "VersionName" : "Name", name);
        int a = 0, b = 0, c = 0;
        // Accepts the texts for 2.0.0 up to 2.0.3. The initial zeros of a, b and c have no
        // influence, since the parse has to succeed before they are compared.
        return !name.IsEmpty() && ParseVersionText(name.GetString(), a, b, c) && a == 2 && b == 0 && c >= 0 && c <= 3;
    }
    LONG sub = 0, sub2 = 0, sub3 = 0;
    rs.GetFieldValue("SubDBType", sub);
    rs.GetFieldValue("SubDBType2", sub2);
    rs.GetFieldValue("SubDBType3", sub3);
    // The same range as above, held in numbers: 2, 0, and 0 to 3. DBType is not looked at.
    return sub == 2 && sub2 == 0 && sub3 >= 0 && sub3 <= 3;
}

// Returns a pointer into the list, valid until the list is changed, or null when the id is not in
// it.
const tagImportModel* FindModel(const std::vector<tagImportModel>& list, int id) {
    for (const tagImportModel& m : list)
        if (m.ModelID == id) return &m;
    return nullptr;
}

void CopyText(char* field, size_t size, const CString& value) { zyv::Utf8CopyToField(field, size, value.GetString()); }

// What this installation has of a model: its first Firmware row and its
// channel count (-1 each when missing), looked up once per model.
struct SetupModel {
    // The value -1 marks a missing row or a failed read; ReadImportFile and StoreImportedEntries
    // test for it before they use the model.
    int firmwareID = -1;
    std::string firmwareName;
    int channels = -1;
};
class SetupModels {
public:
    explicit SetupModels(CDatabase& setup) : setup_(setup) {}
    // Looks the model up in the setup database the first time and answers from the map afterwards.
    // A failed read is remembered too, so the model stays missing for the life of this object. The
    // reference remains valid as more models are added, because unordered_map does not move its
    // elements.
    const SetupModel& Of(int modelID) {
        auto it = known_.find(modelID);
        if (it != known_.end()) return it->second;
        SetupModel m;
        Guard([&] {
            CRSFirmware fw(&setup_);
            fw.m_strFilter.Format("[ModelID] = %d", modelID);
            fw.Open();
            if (!fw.IsEOF()) {
                m.firmwareID = fw.m_FirmwareID;
                m.firmwareName = fw.m_FirmwareName.GetString();
            }
            fw.Close();
            CRSModel rs(&setup_);
            rs.m_strFilter.Format("[ModelID] = %d", modelID);
            rs.Open();
            if (!rs.IsEOF()) m.channels = static_cast<short>(rs.m_NumberOfChannels);
            rs.Close();
            // Leaving early through an exception skips the remaining steps, so m may hold a
            // firmware while channels is still -1.
            return true;
        });
        return known_.emplace(modelID, m).first->second;
    }

private:
    CDatabase& setup_;
    std::unordered_map<int, SetupModel> known_;
};

}  // namespace

// Opens the file, checks its version, collects the models that are both in the file and in
// pluginModels, groups the cameras by device and then builds one entry for each usable device. The
// setup database is only consulted for firmware and channel counts; storing is left to
// StoreImportedEntries. kind is set as soon as a password opens the file, even if the result is
// then a refusal.
ImportResult ReadImportFile(const std::string& path, const std::string (&passwords)[4],
                            const std::vector<tagImportModel>& pluginModels, CDatabase& setup, ImportKind& kind,
                            std::vector<tagDeviceListEntry>& entries) {
    entries.clear();
    kind = ImportKind::None;
    CADODataBase ado;
    const std::string tried[5] = {"", passwords[0], passwords[1], passwords[2], passwords[3]};
    // The password that opens the file decides its kind: the first try gives the value 1,
    // passwords[0] gives 2 and passwords[3] gives 5. The numeric values of ImportKind must
    // therefore keep the order of this array.
    for (int i = 0; i < 5 && kind == ImportKind::None; ++i)
        if (ado.Open(AccessConnectString(path, tried[i]).c_str())) kind = static_cast<ImportKind>(i + 1);
    if (kind == ImportKind::None) return ImportResult::NotOpened;
    const KindColumns k = ColumnsOf(kind);
    SetupModels setupModels(setup);
    ImportResult result = ImportResult::NotOpened;
    std::vector<tagDeviceListEntry> read;
    try {
        if (!VersionAccepted(ado, kind)) {
            result = ImportResult::BadVersion;
        } else {
            std::vector<tagImportModel> fileModels;
            {
                CADORecordSet rs;
                ado.OpenRecordSet((std::string("SELECT * FROM [") + k.modelTable + "]").c_str(), rs);
                if (rs.GetFieldCount() >= 2)
                    for (; !rs.IsEOF(); rs.MoveNext()) {
                        LONG id = 0;
                        CString name;
                        rs.GetFieldValue(k.modelID, id);
                        rs.GetFieldValue(k.modelName, name);
                        // Models the caller did not list are left out, and with them their devices
                        // further down. The label kept here is the file's own name; the one shown
                        // for a device is taken from pluginModels instead.
                        if (!FindModel(pluginModels, id)) continue;
                        tagImportModel m{};
                        m.ModelID = id;
                        CopyText(m.Label, sizeof m.Label, name);
                        fileModels.push_back(m);
                    }
            }
            if (fileModels.empty()) {
                result = ImportResult::NoModel;
            } else {
                // The file's cameras by device, in table order, read once.
                std::unordered_map<int, std::vector<tagDeviceListCamera>> cameras;
                {
                    CADORecordSet cams;
                    ado.OpenRecordSet("SELECT * FROM [Camera]", cams);
                    for (; !cams.IsEOF(); cams.MoveNext()) {
                        tagDeviceListCamera c{};
                        LONG v = 0;
                        CString text;
                        cams.GetFieldValue("CameraID", v);
                        c.CameraID = v;
                        cams.GetFieldValue("DeviceID", v);
                        c.DeviceID = v;
                        cams.GetFieldValue("CameraNumber", v);
                        c.CameraNumber = v;
                        cams.GetFieldValue("Name", text);
                        CopyText(c.Name, sizeof c.Name, text);
                        cams.GetFieldValue("Description", text);
                        CopyText(c.Description, sizeof c.Description, text);
                        // The brackets create the list at a device's first camera. Cameras beyond
                        // kMaxCameras are dropped here, so the copy into the fixed array later has
                        // a bounded source.
                        std::vector<tagDeviceListCamera>& list = cameras[c.DeviceID];
                        if (list.size() < static_cast<size_t>(kMaxCameras)) list.push_back(c);
                    }
                }
                // Returns a reference to avoid copying the list. A device without cameras gets the
                // static empty list, which has to outlive the call, and the map is searched with
                // find so that asking adds nothing to it.
                auto CamerasOf = [&](int deviceID) -> const std::vector<tagDeviceListCamera>& {
                    static const std::vector<tagDeviceListCamera> none;
                    auto it = cameras.find(deviceID);
                    return it == cameras.end() ? none : it->second;
                };
                CADORecordSet rs;
                ado.OpenRecordSet("SELECT * FROM [Device]", rs);
                // The extra port columns are read only where the kind can have them and the table
                // is wide enough; otherwise the four ports stay 0 from the memset below.
                const bool extraPorts = kind != ImportKind::NvrDatabase && kind != ImportKind::ExportTables &&
                                        rs.GetFieldCount() >= 23;
                for (; !rs.IsEOF(); rs.MoveNext()) {
                    LONG modelID = 0;
                    rs.GetFieldValue(k.deviceModel, modelID);
                    // From here on each continue drops the device without a message: an unlisted
                    // model, an empty label, no firmware or channel count in this installation, an
                    // unknown connection type or no cameras. The other devices are still read.
                    if (!FindModel(fileModels, modelID)) continue;
                    tagDeviceListEntry e;
                    std::memset(&e, 0, sizeof e);
                    tagDeviceInfo& d = e.info;
                    // The device's key within the file. It links the cameras further down and
                    // stays in DeviceID until StoreImportedEntries replaces it with the key of the
                    // stored row.
                    LONG fileID = 0;
                    CString s;
                    rs.GetFieldValue("DeviceID", fileID);
                    d.DeviceID = fileID;
                    rs.GetFieldValue("Name", s);
                    CopyText(d.Name, sizeof d.Name, s);
                    rs.GetFieldValue("Description", s);
                    CopyText(d.Description, sizeof d.Description, s);
                    const tagImportModel* label = FindModel(pluginModels, modelID);
                    if (!label || !label->Label[0]) continue;
                    d.ModelID = modelID;
                    std::memcpy(d.ModelName, label->Label, sizeof d.ModelName);
                    // This installation's first firmware of the model, and its channel count.
                    const SetupModel& sm = setupModels.Of(modelID);
                    // Both values are needed to store the device later: the firmware for its row
                    // and the channel count for its cameras. The file's own firmware is not used,
                    // since its keys belong to another database.
                    if (sm.firmwareID < 0 || sm.channels < 0) continue;
                    d.FirmwareID = sm.firmwareID;
                    zyv::Utf8CopyToField(d.FirmwareName, sm.firmwareName.c_str());
                    d.NumberOfChannels = sm.channels;
                    rs.GetFieldValue("SerialNumber", s);
                    CopyText(d.SerialNumber, sizeof d.SerialNumber, s);
                    rs.GetFieldValue("ConnectionType", s);
                    // The vendor comes from the model key, because a plain dynamic type can only
                    // be resolved with it.
                    const std::string type = NormalizeConnectionType(s.GetString(), GetModelVendorCode(modelID));
                    if (type.empty()) continue;
                    zyv::Utf8CopyToField(d.ConnectionType, type.c_str());
                    rs.GetFieldValue(k.address, s);
                    zyv::Utf8CopyToField(d.Connection, 256, s.GetString());
                    LONG n = 0;
                    rs.GetFieldValue("Port", n);
                    d.Port = n;
                    rs.GetFieldValue("UserName", s);
                    CopyText(d.UserName, sizeof d.UserName, s);
                    rs.GetFieldValue(k.password, s);
                    // A setup database of this suite keeps its passwords sealed with its
                    // installation's key; another installation's key cannot open them.
                    if (clientdb::IsSealedCredential(s.GetString())) {
                        const std::string plain = clientdb::OpenCredential(s.GetString());
                        // The device is still listed, with an empty password and this flag, so
                        // that its name can be reported in withoutPassword once it is stored.
                        e.passwordUnreadable = plain.empty();
                        zyv::Utf8CopyToField(d.Password, plain.c_str());
                    } else {
                        CopyText(d.Password, sizeof d.Password, s);
                    }
                    rs.GetFieldValue("AdministratorOfDevice", s);
                    CopyText(d.AdministratorOfDevice, sizeof d.AdministratorOfDevice, s);
                    rs.GetFieldValue("ContactPhoneNumber", s);
                    CopyText(d.ContactPhoneNumber, sizeof d.ContactPhoneNumber, s);
                    for (int i = 0; i < 5; ++i) {
                        rs.GetFieldValue(("Location" + std::to_string(i + 1)).c_str(), s);
                        CopyText(d.Location[i], sizeof d.Location[i], s);
                    }
                    for (int i = 0; i < 4; ++i) {
                        rs.GetFieldValue(("Notes" + std::to_string(i + 1)).c_str(), s);
                        CopyText(d.Notes[i], sizeof d.Notes[i], s);
                    }
                    if (extraPorts) {
                        int* ports[] = {&d.Port2, &d.Port3, &d.Port4, &d.Port5};
                        for (int i = 0; i < 4; ++i) {
                            LONG p = 0;
                            rs.GetFieldValue(("Port" + std::to_string(i + 2)).c_str(), p);
                            *ports[i] = p;
                        }
                    }
                    // Searches by the file's key, not by anything from this installation. The
                    // limit is tested again so that this loop is correct on its own.
                    for (const tagDeviceListCamera& c : CamerasOf(fileID)) {
                        if (e.cameraCount >= kMaxCameras) break;
                        e.cameras[e.cameraCount++] = c;
                    }
                    if (e.cameraCount == 0) continue;
                    e.selected = true;
                    read.push_back(e);
                }
                result = ImportResult::Listed;
            }
        }
    } catch (const _com_error&) {
        // A truncated or damaged file: nothing is listed.
        result = ImportResult::NotOpened;
        // Entries read before the error are discarded too, so the caller gets either the full list
        // or none of it.
        read.clear();
    } catch (CDBException* e) {
        e->Delete();
        result = ImportResult::NotOpened;
        read.clear();
    }
    // Runs on the normal path and after either catch. The record sets were locals of the try block
    // and are already gone when the connection closes.
    ado.Close();
    // The list can be empty although the result is Listed, namely when each device of the file was
    // skipped.
    entries = std::move(read);
    return result;
}

// Returns the user's site with the lowest SiteID, thanks to the sort. The answer is -1 both when
// the user has no site and when the table cannot be read.
int FirstSiteOfUser(CDatabase& setup, int userID) {
    int site = -1;
    Guard([&] {
        CRSSite rs(&setup);
        rs.m_strFilter.Format("[UserID] = %d", userID);
        rs.m_strSort = "[SiteID]";
        rs.Open();
        if (!rs.IsEOF()) site = rs.m_SiteID;
        rs.Close();
        return true;
    });
    return site;
}

namespace {

// Runs one device's writes inside the import's transaction so that they are
// kept or undone together, whatever the other devices do. False when they were
// undone; broken when they could not be (the import's transaction must go).
bool StoreUndoable(CDatabase& db, const std::function<bool()>& write, bool& broken) {
    // Turns a database exception into false and releases it, so that the steps below can be
    // combined with plain conditions.
    auto run = [&](const char* sql) {
        try {
            db.ExecuteSQL(sql);
            return true;
        } catch (CException* e) {
            e->Delete();
            return false;
        }
    };
    if (!run("SAVEPOINT import_device")) {
        broken = true;
        return false;
    }
    const bool ok = write();
    // Releasing the savepoint does not commit; it hands the device's rows to the surrounding
    // transaction, which can still undo them. If the release itself fails, the device is rolled
    // back like a refused one.
    if (ok && run("RELEASE SAVEPOINT import_device")) return true;
    // ROLLBACK TO undoes the rows but leaves the savepoint in place, so it has to be released as
    // well; otherwise savepoints would pile up with each refused device. If either step fails, the
    // state of the transaction is unknown and broken is set.
    if (!run("ROLLBACK TO SAVEPOINT import_device") || !run("RELEASE SAVEPOINT import_device")) broken = true;
    return false;
}

}  // namespace

void StoreImportedEntries(CDatabase& setup, std::vector<tagDeviceListEntry>& entries, int siteID,
                          std::vector<tagDeviceInfo>& stored, std::vector<std::string>& failed,
                          std::vector<std::string>& withoutPassword) {
    SetupModels setupModels(setup);
    // One transaction for the whole import (one commit instead of one per
    // device); each device is kept or undone on its own inside it.
    std::unique_ptr<clientdb::CTransaction> all;
    try {
        all = std::make_unique<clientdb::CTransaction>(setup);
    } catch (CException* e) {
        // Without a transaction all stays null and broken starts as true, so each selected device
        // is reported in failed and nothing is written.
        e->Delete();
    }
    // Results are held back in these lists until the commit, because a device written inside the
    // transaction is not yet stored for good.
    std::vector<tagDeviceInfo> kept;
    std::vector<std::string> keptNames, keptWithoutPassword;
    bool broken = !all;
    for (tagDeviceListEntry& e : entries) {
        if (!e.selected) continue;
        // Once a savepoint could not be undone, the remaining devices are not attempted, as the
        // transaction will be given up anyway.
        if (broken) {
            failed.push_back(ZYV_TEXT(e.info.Name));
            continue;
        }
        tagDeviceInfo& d = e.info;
        const std::string name = ZYV_TEXT(d.Name);
        // Devices written earlier in this import are in the same database connection and count as
        // used. Two entries named "Gate" are therefore stored as "Gate" and "Gate(2)".
        if (IsDeviceNameUsed(setup, d.Name, -1)) {
            std::string free;
            for (int n = 2; n <= 1001 && free.empty(); ++n) {
                std::string candidate = name + "(" + std::to_string(n) + ")";
                char field[256];
                // The candidate is copied into a field of 256 bytes and tested in that form, so
                // the name found free is exactly the one that fits the record.
                zyv::Utf8CopyToField(field, candidate.c_str());
                if (!IsDeviceNameUsed(setup, field, -1)) free = field;
            }
            if (free.empty()) {
                failed.push_back(name);
                continue;
            }
            // Changes the caller's entry as well, so that later lists and messages carry the new
            // name.
            zyv::Utf8CopyToField(d.Name, free.c_str());
        }
        // This installation's first firmware of the model, whatever the file named.
        const int firmware = setupModels.Of(d.ModelID).firmwareID;
        if (d.ModelID < 0 || firmware < 0) {
            failed.push_back(ZYV_TEXT(d.Name));
            continue;
        }
        d.FirmwareID = firmware;
        std::vector<tagCameraNameInfo> cameras;
        for (int i = 0; i < std::min(e.cameraCount, kMaxCameras); ++i) {
            tagCameraNameInfo c{};
            c.CameraNumber = e.cameras[i].CameraNumber;
            std::memcpy(c.Name, e.cameras[i].Name, sizeof c.Name);
            std::memcpy(c.Description, e.cameras[i].Description, sizeof c.Description);
            cameras.push_back(c);
        }
        // The insert works on a copy. If it fails, d keeps its earlier DeviceID; the new key is
        // taken over below only when the device was written.
        tagDeviceInfo row = d;
        const bool written = StoreUndoable(
            setup,
            [&] {
                return InsertDeviceWithCameras(setup, row, cameras, siteID, d.NumberOfChannels) == StoreResult::Stored;
            },
            broken);
        if (!written) {
            failed.push_back(ZYV_TEXT(d.Name));
            continue;
        }
        d.DeviceID = row.DeviceID;
        tagDeviceInfo listed;
        std::memset(&listed, 0, sizeof listed);
        // Copies the record up to its member reserved and leaves the rest zero from the memset. A
        // field that should reach the caller's list has to be declared before reserved.
        std::memcpy(&listed, &d, offsetof(tagDeviceInfo, reserved));
        kept.push_back(listed);
        keptNames.push_back(ZYV_TEXT(d.Name));
        if (e.passwordUnreadable) keptWithoutPassword.push_back(ZYV_TEXT(d.Name));
    }
    // Nothing is stored unless the transaction ends well.
    if (broken || !all->TryCommit()) {
        // Devices that seemed written are reported as failed, since their rows do not last. stored
        // and withoutPassword are left as the caller passed them.
        failed.insert(failed.end(), keptNames.begin(), keptNames.end());
        return;
    }
    // Appends to the caller's lists instead of replacing them, so the results of several imports
    // can be collected.
    stored.insert(stored.end(), kept.begin(), kept.end());
    withoutPassword.insert(withoutPassword.end(), keptWithoutPassword.begin(), keptWithoutPassword.end());
}

#undef ZYV_TEXT

}  // namespace devices
