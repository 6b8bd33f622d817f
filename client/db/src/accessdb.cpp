#include <clientdb/accessdb.h>

#include <string>

#include <db/files.h>
#include <db/jet.h>
#include <db/odbcinst.h>
#include <mfc/msgbox.h>
#include <win/files.h>

namespace {

const char kTemporaryName[] = "acs_tmp_db_cmpct__rpr.mdb";
const char kProvider[] = "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=";

bool FileExists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

}  // namespace

int RegisterAccessDataSource(LPCSTR lpszAttributes) {
    try {
        return SQLConfigDataSource(nullptr, ODBC_ADD_DSN, "Microsoft Access Driver (*.mdb)", lpszAttributes) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

CAccessCompactRepair::CAccessCompactRepair() : m_strError("No Error.") {}
CAccessCompactRepair::~CAccessCompactRepair() = default;

CString CAccessCompactRepair::TemporaryPath(const CString& dbPath) {
    std::string p = dbPath.GetString();
    size_t sep = p.find_last_of("\\/");
    std::string folder = sep == std::string::npos ? std::string() : p.substr(0, sep + 1);
    return CString((folder + kTemporaryName).c_str());
}

CString CAccessCompactRepair::SourceConnect(const CString& src, const CString& password) {
    std::string s = std::string(kProvider) + src.GetString() + ";";
    if (!password.IsEmpty()) s += std::string(";Jet OLEDB:Database Password=") + password.GetString();
    return CString(s.c_str());
}

CString CAccessCompactRepair::DestinationConnect(const CString& dst, const CString& password) {
    std::string s = std::string(kProvider) + dst.GetString() + ";Jet OLEDB:Engine Type=5;";
    if (!password.IsEmpty()) s += std::string(";Jet OLEDB:Database Password=") + password.GetString();
    return CString(s.c_str());
}

int CAccessCompactRepair::CompactAndRepair(const CString& dbPath, const CString& password) {
    CString temp = TemporaryPath(dbPath);
    DeleteFileA(temp.GetString());  // a left-over from an earlier run; a missing file is fine
    int result = CompactDatabase(dbPath, temp, password);
    if (!result) return 0;  // the database is unchanged; the error text is set
    if (!FileExists(temp.GetString())) {
        m_strError = "Could not find temporaryfile. Main file remaind unchanged";
        return 0;
    }
    // A write-ahead log beside the database belongs to the file being replaced:
    // when one is still there after the compaction closed its connection,
    // another connection has the database open, and the log would be played
    // into the compacted copy. Keep the database then.
    std::string wal = std::string(dbPath.GetString()) + "-wal";
    if (FileExists(wal)) {
        m_strError = "The database is in use. Main file remaind unchanged";
        return 0;
    }
    // One rename: the old file goes only as the copy takes its place.
    if (!MoveFileExA(temp.GetString(), dbPath.GetString(), MOVEFILE_REPLACE_EXISTING)) {
        m_strError = "Could not replace the database with its compacted copy. Main file remaind unchanged";
        return 0;
    }
    return result;
}

int CAccessCompactRepair::CompactDatabase(const CString& src, const CString& dst, const CString& password) {
    if (std::string(src.GetString()) == dst.GetString()) {
        AfxMessageBox(
            "Source and destination can't be the same,\r\n Please use another form of this function with 2 inputs.",
            MB_OK);
        return 0;
    }
    // The files stand for Access files; the password attribute is carried in
    // the connection texts and recorded in the compacted copy.
    zyv::db::ConnectTarget from = zyv::db::MapConnectString(SourceConnect(src, password).GetString());
    zyv::db::ConnectTarget to = zyv::db::MapConnectString(DestinationConnect(dst, password).GetString());
    if (from.engine != zyv::db::Engine::SQLite || to.engine != zyv::db::Engine::SQLite || from.file.empty() ||
        to.file.empty()) {
        m_strError = "Not a database file";
        return 0;
    }
    std::string error;
    if (!zyv::db::CompactDatabaseFile(from.file, to.file, error, to.password)) {
        m_strError = error.c_str();
        return 0;
    }
    return 1;
}
