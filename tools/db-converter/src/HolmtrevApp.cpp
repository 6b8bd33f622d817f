// The converter's run: the checks before it, the backup, the chain of version
// steps, the Version row and the way back to the backup.
#include <holmtrev/HolmtrevApp.h>

#include <ctime>

#include <win/files.h>

namespace holmtrev {

namespace {

// The schema and row steps of the chain (the other steps carry model data).
struct SchemaStepEntry {
    int build;
    BOOL (CHolmtrevApp::*helper)();
};

BOOL AddCameraFavorite(CHolmtrevApp& app) {
    return app.ExecuteStatement("ALTER TABLE Camera ADD Favorite BIT NOT NULL");
}

}  // namespace

CHolmtrevApp::CHolmtrevApp() : CSetupDbApp("ConvertDBResult", 64) {}

CHolmtrevApp::~CHolmtrevApp() = default;

BOOL CHolmtrevApp::InitInstance() {
    m_dwResult = 0;
    if (!ParseCommandLine()) return FALSE;
    LoadInstallDir();
    PrepareTargets();
    m_strBackupPath = "";
    DWORD result = kConvertUnchanged;
    if (DatabaseFileExists(m_strDatabasePath) && ReadDatabaseVersion(m_strDatabasePath) &&
        m_installedRevision.needsConversion && BackupDatabase(m_strDatabasePath)) {
        if (RunSteps(PackedInstalledRevision(), m_strDatabasePath) && WriteTargetVersion(m_strDatabasePath)) {
            result = kConvertDone;
        } else {
            RestoreBackup();
            result = kConvertRestored;
        }
    }
    m_dwResult = result;
    WriteResult(result);
    return FALSE;
}

BOOL CHolmtrevApp::RunSteps(LONG packedRevision, const CString& path, int lastBuild) {
    for (int build = 8; build <= lastBuild; ++build)
        if (packedRevision < setupdb::PackRevision(2, 3, build) && !RunStep(build, path)) return FALSE;
    return TRUE;
}

BOOL CHolmtrevApp::RunStep(int build, const CString& path) {
    static const SchemaStepEntry kSchemaSteps[] = {
        {15, &CHolmtrevApp::AddWindowOptYUVRGB},      {17, &CHolmtrevApp::RenameMoreBrandModels},
        {20, &CHolmtrevApp::CreateEventViewTable},    {23, &CHolmtrevApp::AddWindowOptRenderOSD},
        {25, &CHolmtrevApp::AddWindowOptDeinterlace},
    };
    for (const SchemaStepEntry& s : kSchemaSteps)
        if (s.build == build) return SchemaStep(s.helper);
    if (build == 32) {
        if (!OpenSetupDatabase(m_strConnect)) {
            CloseSetupDatabase();
            return FALSE;
        }
        BOOL ok = AddCameraFavorite(*this);
        CloseSetupDatabase();
        return ok;
    }
    if (const DataStep* step = FindDataStep(build)) return RunDataStep(*step, path);
    return TRUE;
}

BOOL CHolmtrevApp::SchemaStep(BOOL (CHolmtrevApp::*helper)()) {
    if (!OpenSetupDatabase(m_strConnect)) {
        CloseSetupDatabase();
        return FALSE;
    }
    BOOL ok = (this->*helper)();
    CloseSetupDatabase();
    return ok;
}

BOOL CHolmtrevApp::BackupDatabase(const CString& path) {
    if (OnServer()) return BackupSchema();
    std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    std::string base = path.GetString();
    if (base.size() < 4) return FALSE;
    base.resize(base.size() - 4);
    for (int n = 1; n <= 1000; ++n) {
        CString name;
        name.Format("%s%04d%02d%02d_%02d%02d%02d(%d).mdb", base.c_str(), t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                    t.tm_hour, t.tm_min, t.tm_sec, n);
        if (GetFileAttributesA(name.GetString()) != INVALID_FILE_ATTRIBUTES) continue;
        if (!CopyFileA(path.GetString(), name.GetString(), TRUE)) return FALSE;
        m_strBackupPath = name;
        return TRUE;
    }
    return FALSE;  // every name of this second is taken: no backup, nothing changed
}

void CHolmtrevApp::RestoreBackup() {
    if (m_strDatabasePath.IsEmpty() || m_strBackupPath.IsEmpty()) return;
    if (OnServer()) {
        RestoreSchema();
        return;
    }
    // A backup that could not be copied back stays where it is: it is then the
    // only whole copy of the database.
    if (!CopyFileA(m_strBackupPath.GetString(), m_strDatabasePath.GetString(), FALSE)) return;
    DeleteFileA(m_strBackupPath.GetString());
    m_strBackupPath = "";
}

BOOL CHolmtrevApp::WriteTargetVersion(const CString& path) {
    (void)path;
    if (!OpenSetupDatabase(m_strConnect)) {
        CloseSetupDatabase();
        return FALSE;
    }
    // A refused update, or one that finds no row 1, leaves the old revision in
    // the row: the conversion is then not done.
    BOOL ok = m_pConnection->Execute(
                  "UPDATE Version SET VersionName = ?, Description = ? WHERE VersionID = ?",
                  {zyv::db::BoundValue::OfText(m_targetName.text.GetString()),
                   zyv::db::BoundValue::OfText(m_targetRevision.text.GetString()), zyv::db::BoundValue::OfInt(1)}) &&
              m_pConnection->GetRecordsAffected() == 1;
    CloseSetupDatabase();
    return ok;
}

}  // namespace holmtrev
