// What the setup-database converter (Holmtrev) and its check (Yarrowin)
// share: the two command-line values, where the database is and how it is
// opened, the Version table's two texts and their packed revision, and the
// one DWORD each program leaves under the installer's results key.
//
// The database is the SQLite file that stands for the Access file, named by
// edition and name scheme in the install folder; with the installation's
// server setting (clientdb::DatabaseSettings::server) it is the setup schema
// on that PostgreSQL server instead, and "the file is found" means the schema
// has its Version table.
#pragma once

#include <memory>
#include <string>

#include <db/ado.h>
#include <mfc/app.h>
#include <win/registry.h>

namespace setupdb {

// HKEY_LOCAL_MACHINE: the installer makes the results key before it runs the
// tools, which only open it.
extern const char kResultsKey[];  // "SOFTWARE\Talvora\MDB20"
extern const char kInstallKey[];  // "SOFTWARE\Weskomar\Weskomar CMS", value "InstallDir"
// The Access connection string: database path, then password.
extern const char kConnectFormat[];

// The name version (Ver.a.b.c.d) and the revision (Ver.major.minor.build) of
// the Version row's VersionName and Description.
struct VERSION_NAME_INFO {
    CString text;
    int a = 0, b = 0, c = 0, d = 0;
};
struct REVISION_INFO {
    bool needsConversion = false;
    CString text;
    int major = 0, minor = 0, build = 0;
};

// Edition (0 to 3) and name scheme (0 or 1) from the blank-separated command
// line; false for a missing or out-of-range value (later tokens ignored, a
// token that does not start with a number reads 0).
bool ParseCommandLine(const std::string& text, int& edition, int& nameScheme);
// "Ver.a.b.c.d" (prefix without regard to case; d is read from all text after
// the fourth dot). False when a dot is missing or the prefix is not "ver".
bool ParseVersionName(const std::string& text, VERSION_NAME_INFO& out);
// "Ver.major.minor.build"; false as above, and also when a number is outside
// 0 to 255, which the packed form cannot hold (such a revision is unreadable,
// never taken for the revision its low byte names).
bool ParseRevision(const std::string& text, REVISION_INFO& out);
// Major, minor and build in the three high bytes (signed compare).
LONG PackRevision(int major, int minor, int build);
// The database file of an edition and name scheme in the install folder
// (which ends with its separator): QSetup.mdb, QBSetup_rsa.mdb, ...
std::string SetupDbFileName(const std::string& installFolder, int edition, int nameScheme);
// A text value under HKEY_LOCAL_MACHINE, read as the installer's tools read
// them: the key opened with the given access, the value's type not checked,
// at most 2048 bytes, up to its first zero byte. False when the key does not
// open or the value cannot be read (also when it is longer).
bool ReadRegistryText(const char* keyPath, const char* name, REGSAM access, std::string& text);
// Sets a REG_DWORD under the results key; false when the key does not open
// (it is never created here).
bool WriteResultValue(const char* name, DWORD code);

// The application object's part that both programs share. The derived
// program gives its result value's name and its target revision.
class CSetupDbApp : public CWinApp {
public:
    CSetupDbApp(const char* resultValueName, int targetBuild);
    ~CSetupDbApp() override;

    // The program's command line (its arguments joined by blanks).
    std::string m_strCmdLine;

    BOOL ParseCommandLine();
    // The install folder from the registry (at most 2048 bytes), or the current
    // folder; a separator is appended.
    void LoadInstallDir();
    // Password, target records, the database path and its connection string;
    // no connection, both installed records cleared.
    virtual void PrepareTargets();
    // A regular file at the path (whatever its archive attribute; the platform
    // keeps none). On the server: the setup schema has its Version table.
    BOOL DatabaseFileExists(const CString& path);
    // Opens (making the connection object on first use); false on an empty
    // string or a failed open.
    BOOL OpenSetupDatabase(const CString& connect);
    void CloseSetupDatabase();
    BOOL ReadVersionName();
    BOOL ReadRevision();
    // Opens the database, reads the name version (failing when it is
    // unreadable) and the revision (whose result is not used), closes.
    BOOL ReadDatabaseVersion(const CString& path);
    BOOL WriteResult(DWORD code);

    // The connection string of the database (the Access string of the path and
    // password, or the server's setup schema).
    CString ConnectString() const { return m_strConnect; }
    bool OnServer() const { return !m_strServer.IsEmpty(); }
    LONG PackedInstalledRevision() const;
    LONG PackedTargetRevision() const;

    int m_nEdition = -1;
    int m_nNameScheme = -1;
    CString m_strInstallDir;
    CString m_strPassword;
    CString m_strServer;  // the installation's server setting, or empty
    CString m_strDatabasePath;
    CString m_strConnect;
    std::unique_ptr<CADODataBase> m_pConnection;
    VERSION_NAME_INFO m_installedName, m_targetName;
    REVISION_INFO m_installedRevision, m_targetRevision;

protected:
    // Reads the Version row's column as text into `text`; false when the table
    // cannot be read, has no fields or no row.
    BOOL ReadVersionColumn(const char* column, CString& text);

private:
    const char* m_pszResultValue;
    int m_nTargetBuild;
};

}  // namespace setupdb
