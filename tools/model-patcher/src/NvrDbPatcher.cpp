// Device-model definitions into the NVR server's own database.
#include <fenwaly/ModelPatcher.h>

#include <clientdb/connect.h>
#include <setupdb/SetupDbApp.h>

#include <zyvcommon/Console.h>
#include <zyvcommon/Path.h>

#include <mfc/msgbox.h>
#include <win/files.h>
#include <win/registry.h>

#include <cstdlib>
#include <vector>

using zyv::db::BoundValue;

namespace {

const char kProductKey[] = "SOFTWARE\\Zyvora Technologies\\Talvora NVR+";
const char kSqlPortKey[] = "SOFTWARE\\Microsoft\\Microsoft SQL Server\\SQLEXPRESS\\MSSQLServer\\SuperSocketNetLib\\Tcp";

std::string ReadText(const char* keyPath, const char* name, REGSAM access) {
    std::string text;
    setupdb::ReadRegistryText(keyPath, name, access, text);
    return text;
}

// The NVR database's password: the installation's setting (the shipped
// value when unset).
std::string NvrPassword() { return clientdb::LoadDatabaseSettings().nvrPassword; }

bool ProductInstalled() {
    HKEY key = nullptr;
    // Asks for full access, so a process without that right sees the product as not installed,
    // just as when the key is missing.
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kProductKey, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

// A codec not listed still gets its row, with an empty name.
const char* CodecName(LONG codec) {
    switch (codec) {
    case 8: return "MJPEG";
    case 13: return "Mpeg4";
    case 28: return "H.264";
    default: return "";
    }
}

// The event items of the event mask, in order.
std::vector<LONG> EventItems(DWORD mask) {
    std::vector<LONG> items;
    // 51 (0x33) gives 19, 21, 25, 29 and 35 (0x23) gives 19, 25, 29. Other bits have no item and
    // are passed over.
    for (auto [bit, item] : {std::pair<DWORD, LONG>{0x01, 19}, {0x10, 21}, {0x02, 25}, {0x20, 29}})
        if (mask & bit) items.push_back(item);
    return items;
}

// The model id text of a file's title, when it is a decimal number.
bool ModelIdText(const CString& path, CString& id) {
    std::string p = path.GetString();
    size_t slash = p.find_last_of("/\\");
    if (slash == std::string::npos || slash == 0 || p.size() - slash - 1 < 5) return false;
    // For C:\m\17138176.kvq the separator is at 4 and the size is 17, so 17 - 4 - 5 = 8 characters
    // are taken. The test above asks for 5 characters after the separator: one digit and the
    // extension.
    std::string title = p.substr(slash + 1, p.size() - slash - 5);
    if (title.empty() || title.find_first_not_of("0123456789") != std::string::npos || title.size() > 10) return false;
    id = title.c_str();
    return true;
}

BoundValue Int(LONG v) { return BoundValue::OfInt(v); }

}  // namespace

CNvrDbPatcher::~CNvrDbPatcher() {
    if (m_pDb) m_pDb->Close();
}

// The target is not used, as the runner has chosen this patcher by it. The port is read before
// OpenDb, which builds it into the connection text. With the option Sync, models whose definitions
// are gone are removed before the folder's definitions go in.
void CNvrDbPatcher::Apply(int, const CString& path, const CString& option) {
    if (!ProductInstalled()) return;
    m_strPort = ReadText(kSqlPortKey, "TcpPort", KEY_ALL_ACCESS).c_str();
    if (!OpenDb()) return;
    if (HasDefinitionExtension(path)) {
        PatchFile(path);
        return;
    }
    if (option == "Sync") SyncBrandModels(path);
    WalkFolder(path);
}

// When opening fails the pointer is reset and Apply stops, so the methods called after it use
// m_pDb unchecked. The message box waits for an answer while the dialog's timer ticks on.
BOOL CNvrDbPatcher::OpenDb() {
    CString connect;
    connect.Format(
        "Data Source=%s;Provider=SQLOLEDB.1.1;Persist Security Info=True;Initial Catalog=%s;User ID=%s;Password=%s",
        (CString("127.0.0.1,") + m_strPort).GetString(), "NVRSetupInfo", "sa", NvrPassword().c_str());
    m_pDb = std::make_unique<CADODataBase>();
    if (m_pDb->Open(connect.GetString())) return TRUE;
    m_pDb.reset();
    AfxMessageBox("DB Open Failed!");
    return FALSE;
}

void CNvrDbPatcher::PatchFile(const CString& path) {
    if (!HasDefinitionExtension(path)) return;
    CModelDefinition d;
    // A file that cannot be read, or whose title is no number, is passed over without a message.
    // The id comes from the title, not from the definition's own m_dwModelId, so renaming a file
    // changes the model it is written to.
    if (d.Load(path) != kDefinitionOk) return;
    CString id;
    if (!ModelIdText(path, id)) return;
    Replace(id, d);  // a single file replaces its model whatever its id
}

// Deletes and inserts in one transaction: when a statement or the commit fails, the rollback
// brings the old rows back.
BOOL CNvrDbPatcher::Replace(const CString& modelId, const CModelDefinition& d) {
    if (!m_pDb->BeginTransaction()) return FALSE;
    if (DeleteModelRows(modelId, d) && InsertModelRows(modelId, d) && m_pDb->CommitTransaction()) return TRUE;
    m_pDb->RollbackTransaction();
    return FALSE;
}

void CNvrDbPatcher::WalkFolder(const CString& folder) {
    WIN32_FIND_DATAA data{};
    HANDLE find = FindFirstFileA((folder + "\\*.*").GetString(), &data);
    if (find == INVALID_HANDLE_VALUE) return;
    do {
        const CString name = data.cFileName;
        // Following these two entries would recurse without end.
        if (name == "." || name == "..") continue;
        const CString path = folder + "\\" + name;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            WalkFolder(path);
            continue;
        }
        if (!HasDefinitionExtension(path)) continue;
        CModelDefinition d;
        CString id;
        if (d.Load(path) != kDefinitionOk || !ModelIdText(path, id)) continue;
        // Presence is judged by the DeviceModelVideo row alone. A present model is replaced only
        // in the patch range: 17138176 (0x1058200) has bit 9 set and bit 10 clear and is replaced,
        // 16777217 (0x1000001) is left as it is. An absent one goes through Replace as well, whose
        // deletes clear rows left in the other tables.
        if (ModelVideoExists(id)) {
            if (!IsPatchRangeModel(static_cast<DWORD>(std::strtoul(id.GetString(), nullptr, 10)))) continue;
            Replace(id, d);
        } else {
            Replace(id, d);  // nothing there to delete: the insert alone
        }
    } while (FindNextFileA(find, &data));
    FindClose(find);
}

void CNvrDbPatcher::SyncBrandModels(const CString& folder) {
    // The ids are collected first, so the record set is gone before rows are deleted. If the query
    // fails, nothing is deleted.
    std::vector<LONG> ids;
    try {
        CADORecordSet rs;
        m_pDb->OpenRecordSet("SELECT * FROM DeviceModel ORDER BY DeviceModelID ASC", rs);
        for (; !rs.IsEOF(); rs.MoveNext()) {
            LONG id = 0;
            rs.GetFieldValue("DeviceModelID", id);
            ids.push_back(id);
        }
    } catch (const _com_error&) {
        return;
    }
    for (LONG id : ids) {
        // Takes ids whose bits 24 to 30 hold 1, as in 17138176; the mask leaves the top bit out.
        if (((static_cast<DWORD>(id) >> 24) & 0x7F) != 1) continue;
        CConsole::Trace("Model ID : [%d]\n", static_cast<int>(id));
        CString file;
        file.Format("%s\\%d.KVQ", folder.GetString(), static_cast<int>(id));
        CModelDefinition d;
        // Any failed Load counts as gone, that of an unreadable file too. The file is looked for
        // in this folder only, not in its subfolders as WalkFolder does.
        if (d.Load(file) == kDefinitionOk) continue;
        // The model's definition is gone: every row of the model goes.
        CString text;
        text.Format("%d", static_cast<int>(id));
        if (m_pDb->BeginTransaction()) {
            // The empty definition only fills the parameter, which the delete does not use. A
            // model that fails is rolled back by itself and the loop goes on.
            if (DeleteModelRows(text, CModelDefinition()) && m_pDb->CommitTransaction()) continue;
            m_pDb->RollbackTransaction();
        }
    }
}

BOOL CNvrDbPatcher::Run(const CString& modelId, const std::string& sql, std::vector<BoundValue> values) {
    // The database is selected before the statement, and the values travel as parameters, not in
    // the text. A refusal is only traced; the caller has to turn FALSE into a rollback.
    if (m_pDb->Execute("USE [NVRSetupInfo]") && m_pDb->Execute(sql.c_str(), std::move(values))) return TRUE;
    CConsole::Trace("Model ID : [%s] refused: %s\n", modelId.GetString(), m_pDb->GetLastErrorString().GetString());
    return FALSE;
}

// The model's rows in every model table, the format and resolution rows by
// the model id they are keyed with.
BOOL CNvrDbPatcher::DeleteModelRows(const CString& modelId, const CModelDefinition&) {
    // strtoul takes the whole 32-bit range where strtol would stop at 2147483647; the cast keeps
    // the bits, so 4294967295 becomes -1. InsertModelRows does the same, so both halves use one
    // key.
    const LONG id = static_cast<LONG>(std::strtoul(modelId.GetString(), nullptr, 10));
    for (const char* sql :
         {"DELETE DeviceFirmware WHERE DeviceModelID = ?", "DELETE DeviceModel WHERE DeviceModelID = ?",
          "DELETE DeviceModelVideo WHERE DeviceModelID = ?", "DELETE Event WHERE DeviceModelID = ?",
          "DELETE VideoFormat WHERE DeviceModelVideoID = ?", "DELETE VideoResolution WHERE DeviceModelVideoID = ?"})
        if (!Run(modelId, sql, {Int(id)})) return FALSE;
    return TRUE;
}

BOOL CNvrDbPatcher::InsertModelRows(const CString& modelId, const CModelDefinition& d) {
    const LONG id = static_cast<LONG>(std::strtoul(modelId.GetString(), nullptr, 10));
    // Each insert is made unless its probe finds the row there already; a
    // probe that cannot run fails the model.
    auto absent = [&](const char* select, std::vector<BoundValue> values, bool& ok) {
        try {
            CADORecordSet rs;
            m_pDb->OpenRecordSet(select, rs, values);
            return static_cast<bool>(rs.IsEOF());
        } catch (const _com_error&) {
            CConsole::Trace("Model ID : [%s] probe refused\n", modelId.GetString());
            ok = false;
            return false;
        }
    };
    // Cleared by a probe that cannot run. Its insert and the later ones are then skipped, and the
    // FALSE returned at the end makes Replace roll back.
    bool ok = true;
    const BoundValue version = BoundValue::OfText(d.m_strFirmware.GetString());
    if (absent("SELECT DeviceFirmwareID FROM DeviceFirmware WHERE (DeviceModelID = ? AND Version = ?)",
               {Int(id), version}, ok) &&
        !Run(modelId, "INSERT INTO DeviceFirmware (DeviceModelID, Version, Note) VALUES (?, ?, ?)",
             {Int(id), version, BoundValue::OfText("")}))
        return FALSE;
    CString name;
    // The tag WK is written out as a word; another tag goes in as it stands, so tag AB with model
    // X1 gives [AB] X1.
    name.Format("[%s] %s", d.m_strOemTag == "WK" ? "Weskomar" : d.m_strOemTag.GetString(),
                d.m_strModelName.GetString());
    if (ok && absent("SELECT ID FROM DeviceModel WHERE DeviceModelID = ?", {Int(id)}, ok) &&
        !Run(
            modelId,
            "INSERT INTO DeviceModel (DeviceModelID, Name, NumberOfCameras, NumberOfSensorInputs, NumberOfRelayOutputs, "
            "NumberOfAudioInputs, NumberOfAudioOutputs, Note) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
            {Int(id), BoundValue::OfText(name.GetString()), Int(d.m_nVideoChannels), Int(d.m_nSensorInputs),
             Int(d.m_nRelayOutputs), Int(d.m_nAudioInputs), Int(d.m_nAudioOutputs), BoundValue::OfText("")}))
        return FALSE;
    // This is the row ModelVideoExists looks for, and so what marks the model as present for
    // WalkFolder.
    if (ok && absent("SELECT DeviceModelVideoID FROM DeviceModelVideo WHERE DeviceModelID = ?", {Int(id)}, ok)) {
        // Without codecs the default format is 0.
        std::vector<BoundValue> v{Int(id), Int(1), Int(d.m_videoCodecs.empty() ? 0 : d.m_videoCodecs.front())};
        v.resize(26, Int(0));
        if (!Run(
                modelId,
                "INSERT INTO DeviceModelVideo (DeviceModelID, VideoFormat, VideoFormatDefault, Resolution, ResolutionDefault, "
                "Quality, QualityStart, QualityEnd, QualityDefault, FrameRate, FrameRateStart, FrameRateEnd, FrameRateDefault, "
                "BitRate, BitRateStart, BitRateEnd, BitRateDefault, Compression, CompressionStart, CompressionEnd, "
                "CompressionDefault, iFrameInterval, iFrameIntervalStart, iFrameIntervalEnd, iFrameIntervalDefault) VALUES (?, "
                "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                std::move(v)))
            return FALSE;
    }
    // No probe here: the event rows rely on DeleteModelRows having cleared them, so this half run
    // by itself could add them twice.
    for (LONG item : EventItems(d.m_dwEventMask))
        if (ok && !Run(modelId, "INSERT INTO Event (DeviceModelID, EventItemID) VALUES (?, ?)", {Int(id), Int(item)}))
            return FALSE;
    // A codec listed twice gets one row, as the second probe finds the first. The model id goes in
    // as DeviceModelVideoID, which is why the delete uses it for that column.
    for (LONG codec : d.m_videoCodecs)
        if (ok &&
            absent("SELECT VideoFormatID FROM VideoFormat WHERE DeviceModelVideoID = ? AND Value = ?",
                   {Int(id), Int(codec)}, ok) &&
            !Run(modelId, "INSERT INTO VideoFormat (DeviceModelVideoID, Value, Name) VALUES (?, ?, ?)",
                 {Int(id), Int(codec), BoundValue::OfText(CodecName(codec))}))
            return FALSE;
    // Value is the option's number, not its m_value: the packer's 320x240 has number 2 and value
    // 1, so 2 is stored.
    for (const CModelOption& o : d.m_resolutions)
        if (ok &&
            absent("SELECT VideoResolutionID FROM VideoResolution WHERE DeviceModelVideoID = ? AND Value = ?",
                   {Int(id), Int(static_cast<LONG>(o.m_nNumber))}, ok) &&
            !Run(modelId, "INSERT INTO VideoResolution (DeviceModelVideoID, Value, Name) VALUES (?, ?, ?)",
                 {Int(id), Int(static_cast<LONG>(o.m_nNumber)), BoundValue::OfText(o.m_strLabel.GetString())}))
            return FALSE;
    return ok;
}

// FALSE means either no row or a query that could not run; the caller cannot tell them apart.
BOOL CNvrDbPatcher::ModelVideoExists(const CString& modelId) {
    try {
        CADORecordSet rs;
        m_pDb->OpenRecordSet("SELECT DeviceModelVideoID FROM DeviceModelVideo WHERE DeviceModelID = ?", rs,
                             {Int(static_cast<LONG>(std::strtoul(modelId.GetString(), nullptr, 10)))});
        return !rs.IsEOF();
    } catch (const _com_error&) {
        return FALSE;
    }
}
