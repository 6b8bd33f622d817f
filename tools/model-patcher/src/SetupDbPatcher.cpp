// Device-model definitions into the client's setup databases.
#include <fenwaly/ModelPatcher.h>

#include <clientdb/connect.h>
#include <clientdb/stock.h>
#include <setupdb/SetupDbApp.h>

#include <zyvcommon/Console.h>
#include <zyvcommon/FileOperation.h>
#include <zyvcommon/Path.h>

#include <mfc/msgbox.h>
#include <win/files.h>

#include <cstdio>
#include <cstdlib>

using zyv::db::BoundValue;

namespace {

BoundValue Int(LONG v) { return BoundValue::OfInt(v); }
// A true value is bound as -1, the form Access gives a true Yes/No column, and a false one as 0.
BoundValue Flag(bool on) { return BoundValue::OfInt(on ? -1 : 0); }

// Runs the work inside one transaction of the connection: committed when it
// succeeds, rolled back when it fails.
template <class Work>
BOOL InTransaction(CADODataBase& db, Work work) {
    if (!db.BeginTransaction()) return FALSE;
    // The commit is tried only after the work has returned TRUE. When the commit itself fails,
    // control goes on to the rollback, so the caller gets FALSE for a failed commit just as for
    // failed work.
    if (work() && db.CommitTransaction()) return TRUE;
    db.RollbackTransaction();
    return FALSE;
}

// Fills the Access connection format with the file's native path and the password. A path that has
// no native form goes in as it was given.
std::string AccessConnect(const std::string& file, const std::string& password) {
    std::string native;
    if (!zyv::NativePath(file.c_str(), native)) native = file;
    char buffer[4096];
    std::snprintf(buffer, sizeof buffer, setupdb::kConnectFormat, native.c_str(), password.c_str());
    return buffer;
}

}  // namespace

bool HasDefinitionExtension(const CString& path) {
    std::string p = path.GetString();
    if (p.size() < 4) return false;
    std::string ext = p.substr(p.size() - 4);
    // toupper is defined only for values of unsigned char and EOF, so a char above 0x7F, negative
    // where char is signed, has to be cast first.
    for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return ext == ".KVQ";
}

// Takes the model id from the file name: "C:\defs\17138177.KVQ" loses its folder, then its last
// four characters, and gives 17138177, which is 0x01058201. Reading stops at the first character
// that is no digit, so a name that starts with letters gives 0. The extension is not looked at
// here.
LONG ModelIdOfFile(const CString& path) {
    std::string p = path.GetString();
    size_t slash = p.find_last_of("/\\");
    std::string name = slash == std::string::npos ? p : p.substr(slash + 1);
    if (name.size() < 4) return 0;
    return static_cast<LONG>(std::strtoul(name.substr(0, name.size() - 4).c_str(), nullptr, 10));
}

// ---- CPatchRunner --------------------------------------------------------------------

CPatchRunner::~CPatchRunner() { ReleasePatcher(); }

// Shared by the destructor and Run. The pointer is null afterwards, so a second call does nothing.
void CPatchRunner::ReleasePatcher() {
    if (m_pPatcher) m_pPatcher->Release();
    m_pPatcher.reset();
}

// The patcher of the previous run is released first, even when the target is neither 0 nor 1 and
// nothing new is started.
void CPatchRunner::Run(int target, const CString& path, const CString& option) {
    ReleasePatcher();
    if (target == 0) m_pPatcher = std::make_unique<CSetupDbPatcher>();
    else if (target == 1) m_pPatcher = std::make_unique<CNvrDbPatcher>();
    else return;
    m_pPatcher->Apply(target, path, option);
}

// ---- CSetupDbPatcher -------------------------------------------------------------------

CSetupDbPatcher::~CSetupDbPatcher() {
    // PatchSetupDb leaves this pointer null on each return, so a connection is found here only if
    // an exception cut a patch short.
    if (m_pDb) m_pDb->Close();
}

// The option is the folder that holds the databases and the path is the definition file or folder;
// note that they change places in the call.
void CSetupDbPatcher::Apply(int, const CString& path, const CString& option) { PatchAllSetupDbs(option, path); }

void CSetupDbPatcher::PatchAllSetupDbs(const CString& folder, const CString& path) {
    clientdb::DatabaseSettings settings = clientdb::LoadDatabaseSettings();
    if (!settings.server.empty()) {
        // The installation's setup database is the setup schema on its server.
        PatchSetupDb(clientdb::BuildConnectStrings("", "", settings).setup.c_str(), path);
        return;
    }
    // Without a server the setup databases are Access files, patched one after the other. One that
    // does not open is passed over and the loop goes on.
    CFileFinder finder;
    int n = finder.FindFiles(folder.IsEmpty() ? "" : folder.GetString(), "QBSetup*.mdb", FALSE);
    for (int i = 0; i < n; ++i)
        PatchSetupDb(AccessConnect(finder.GetFilePath(i).GetStr(0).GetString(), settings.passwords[0]).c_str(), path);
}

void CSetupDbPatcher::PatchSetupDb(const CString& connect, const CString& path) {
    m_pDb = std::make_unique<CADODataBase>();
    if (!m_pDb->Open(connect.GetString())) {
        m_pDb.reset();
        return;
    }
    // PatchFolder reports its own failures and returns nothing; for a single file the trace is
    // written here.
    if (nsPath::CPath(path).IsDirectory()) {
        PatchFolder(path);
    } else if (!ReplaceFile(path)) {
        CConsole::Trace("Insert DB Error !!!\n");
    }
    m_pDb->Close();
    m_pDb.reset();
}

// A single file: its model, when present and of the patch range, is replaced,
// the removal and the new rows in one transaction.
BOOL CSetupDbPatcher::ReplaceFile(const CString& path) {
    // The removal goes by the id in the file name, while InsertDefinition goes by the id inside
    // the file. A replacement needs both to agree: if they differ, a model already stored under
    // the inner id stays and the insert is skipped.
    const LONG modelId = ModelIdOfFile(path);
    return InTransaction(*m_pDb, [&] {
        // An existing model outside the patch range is not deleted. InsertDefinition then finds it
        // and returns TRUE, so its rows stay as they are.
        if (ModelExists(modelId) && IsPatchRangeModel(static_cast<DWORD>(modelId)) && !DeleteModel(modelId)) {
            CConsole::Trace("Delete DB Error !!!\n");
            return FALSE;
        }
        return InsertDefinition(path);
    });
}

// Works in two passes, first removing the models named by the files, then inserting. Each removal
// and each insert has its own transaction, so what was done for earlier files stays when a later
// one fails.
void CSetupDbPatcher::PatchFolder(const CString& path) {
    CFileFinder finder;
    int n = finder.FindFiles(path, "*.KVQ", TRUE);
    for (int i = 0; i < n; ++i) {
        const LONG modelId = ModelIdOfFile(finder.GetFilePath(i).GetStr(0));
        if (ModelExists(modelId) && IsPatchRangeModel(static_cast<DWORD>(modelId)) &&
            !InTransaction(*m_pDb, [&] { return DeleteModel(modelId); }))
            return;
    }
    n = finder.FindFiles(path, "*.KVQ", TRUE);
    if (n == 0) {
        AfxMessageBox("KVQ File was not searched.");
        return;
    }
    for (int i = 0; i < n; ++i) {
        const CString file = finder.GetFilePath(i).GetStr(0);
        if (!InTransaction(*m_pDb, [&] { return InsertDefinition(file); })) {
            CConsole::Trace("Insert DB Error !!!  [%s]\n", nsPath::CPath(file).GetName().GetString());
            return;
        }
    }
}

BOOL CSetupDbPatcher::InsertDefinition(const CString& file) {
    if (!HasDefinitionExtension(file)) {
        AfxMessageBox("Does not support !!  Select KVQ File.");
        return FALSE;
    }
    CModelDefinition d;
    if (d.Load(file) != kDefinitionOk) {
        CString text;
        text.Format("Failed to open KVQ File : %s", file.GetString());
        AfxMessageBox(text);
        return FALSE;
    }
    // A model that is already there counts as success and keeps its rows. Of two files in a folder
    // with the same id, the first one inserted wins.
    if (ModelExists(static_cast<LONG>(d.m_dwModelId))) return TRUE;
    return InsertRows(d);
}

// Writes one model across six tables, stopping at the first failure. Rows written before that are
// undone only by the caller's transaction, so call it inside one.
BOOL CSetupDbPatcher::InsertRows(const CModelDefinition& d) {
    const LONG id = static_cast<LONG>(d.m_dwModelId);
    CString name;
    name.Format("[%s] %s", d.m_strOemTag.GetString(), d.m_strModelName.GetString());
    if (!m_pDb->Execute(clientdb::kInsertModel,
                        {Int(id), BoundValue::OfText(name.GetString()), Int(d.m_nVideoChannels), Int(d.m_nSensorInputs),
                         Int(d.m_nRelayOutputs), Int(d.m_nAudioInputs), Int(d.m_nAudioOutputs)}))
        return FALSE;
    LONG next = 0;
    std::vector<BoundValue> video;
    if (!NextId("ModelVideo", "ModelVideoID", next)) return FALSE;
    video = {Int(next), Int(id)};
    // The insert takes 22 values: the row's own id, the model id and 20 zeros.
    video.resize(22, Int(0));
    if (!m_pDb->Execute(clientdb::kInsertModelVideo, std::move(video))) return FALSE;
    // With one audio input and no output the row gets -1, 0, 100, 50 for the input and 0, 0, 0, 0
    // for the output.
    const bool in = d.m_nAudioInputs > 0, out = d.m_nAudioOutputs > 0;
    if (!NextId("ModelAudio", "ModelAudioID", next) ||
        !m_pDb->Execute(clientdb::kInsertModelAudio,
                        {Int(next), Int(id), Flag(in), Int(0), Int(in ? 100 : 0), Int(in ? 50 : 0), Flag(out), Int(0),
                         Int(out ? 100 : 0), Int(out ? 50 : 0)}))
        return FALSE;
    if (!NextId("Firmware", "FirmwareID", next) ||
        !m_pDb->Execute(clientdb::kInsertFirmware,
                        {Int(next), Int(id), BoundValue::OfText(d.m_strFirmware.GetString())}))
        return FALSE;
    // NextId is asked again for each row because the row just inserted has raised the maximum:
    // after 40 come 41, 42 and so on.
    for (long item : clientdb::DerivedEventItems(id))
        if (!NextId("Event", "EventID", next) ||
            !m_pDb->Execute(clientdb::kInsertEvent, {Int(next), Int(id), Int(static_cast<LONG>(item))}))
            return FALSE;
    for (long item : clientdb::DerivedActionItems(id, false))
        if (!NextId("Action", "ActionID", next) ||
            !m_pDb->Execute(clientdb::kInsertAction, {Int(next), Int(id), Int(static_cast<LONG>(item))}))
            return FALSE;
    return TRUE;
}

// A query that throws also gives FALSE, so callers then treat the model as absent.
BOOL CSetupDbPatcher::ModelExists(LONG modelId) {
    try {
        CADORecordSet rs;
        CString sql;
        sql.Format("SELECT ModelID FROM Model WHERE ModelID=%d", static_cast<int>(modelId));
        m_pDb->OpenRecordSet(sql, rs);
        return !rs.IsEOF();
    } catch (const _com_error&) {
        return FALSE;
    }
}

// Table names cannot be bound as parameters, so they are joined in from this fixed list, while the
// id is bound. A failure halfway leaves the earlier tables emptied of the model until the caller
// rolls back.
BOOL CSetupDbPatcher::DeleteModel(LONG modelId) {
    for (const char* table : {"Model", "ModelVideo", "ModelAudio", "Firmware", "Event", "Action"}) {
        std::string sql = std::string("DELETE FROM ") + table + " WHERE ModelID = ?";
        if (!m_pDb->Execute(sql.c_str(), {Int(modelId)})) return FALSE;
    }
    return TRUE;
}

// Gives the largest id in the column plus one, or 1 when the query returns no row. On failure the
// caller's id is left unchanged.
BOOL CSetupDbPatcher::NextId(const char* table, const char* column, LONG& id) {
    try {
        CADORecordSet rs;
        m_pDb->OpenRecordSet((std::string("SELECT max(") + column + ") FROM " + table).c_str(), rs);
        id = (rs.IsEOF() ? 0 : rs.GetLong(0)) + 1;
        return TRUE;
    } catch (const _com_error&) {
        return FALSE;
    }
}
