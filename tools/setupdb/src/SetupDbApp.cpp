/*
 * Finds the setup database, reads its Version row and compares the revision found with the one the
 * program aims at. Free functions parse the texts, pack revisions and reach the registry;
 * CSetupDbApp keeps the state between steps. The order counts: the command line gives edition and
 * name scheme, LoadInstallDir the folder, and PrepareTargets turns these into the path, the
 * connection string and the target records. ReadDatabaseVersion then fills the installed records
 * over a connection it closes again, and WriteResult leaves the program's code in the registry.
 */
#include <setupdb/SetupDbApp.h>

#include <clientdb/connect.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <win/files.h>
#include <win/registry.h>

namespace setupdb {

const char kResultsKey[] = "SOFTWARE\\Talvora\\MDB20";
const char kInstallKey[] = "SOFTWARE\\Weskomar\\Weskomar CMS";
const char kConnectFormat[] = "Driver={Microsoft Access Driver (*.mdb)}; Dbq=%s; Uid=; Pwd=%s;";

namespace {

// Buffers are made one byte larger than this and zero-filled, so a text of full length still ends
// with a zero.
constexpr DWORD kMaxRegText = 2048;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The numbers of a dotted version text with `dots` dots after the prefix:
// the prefix must be "ver" (any case); the last number is all text after the
// last dot that is needed.
bool ParseDotted(const std::string& text, int dots, int* numbers) {
    // Positions of the dots, at most as many as asked for. "Ver.2.3.7" with three dots gives 3, 5
    // and 7, and from them the numbers 2, 3 and 7.
    std::vector<size_t> at;
    size_t pos = text.find('.');
    while (pos != std::string::npos && static_cast<int>(at.size()) < dots) {
        at.push_back(pos);
        pos = text.find('.', pos + 1);
    }
    if (static_cast<int>(at.size()) < dots) return false;
    std::string prefix = text.substr(0, at[0]);
    if (prefix.size() != 3 || std::tolower(static_cast<unsigned char>(prefix[0])) != 'v' ||
        std::tolower(static_cast<unsigned char>(prefix[1])) != 'e' ||
        std::tolower(static_cast<unsigned char>(prefix[2])) != 'r')
        return false;
    for (int i = 0; i < dots; ++i) {
        size_t from = at[static_cast<size_t>(i)] + 1;
        // The last piece runs to the end of the text and atoi stops at the first character that is
        // no digit, so "Ver.2.3.7.9" read with three dots gives 7 for "7.9". An empty piece reads
        // 0.
        size_t to = i + 1 < dots ? at[static_cast<size_t>(i) + 1] : text.size();
        numbers[i] = std::atoi(text.substr(from, to - from).c_str());
    }
    return true;
}

// Formats in two passes: the first only measures, the second writes. The format must take exactly
// two texts.
std::string Format(const char* format, const std::string& a, const std::string& b) {
    int n = std::snprintf(nullptr, 0, format, a.c_str(), b.c_str());
    std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
    // The size is one more than the string's length because snprintf also writes the closing zero,
    // which falls on the string's own terminator.
    std::snprintf(out.data(), out.size() + 1, format, a.c_str(), b.c_str());
    return out;
}

}  // namespace

// With fewer than two tokens the outputs stay untouched. With two they are set before the range
// check, so "5 0" returns false but leaves edition at 5.
bool ParseCommandLine(const std::string& text, int& edition, int& nameScheme) {
    std::vector<std::string> tokens;
    size_t i = 0;
    while (i < text.size() && tokens.size() < 2) {
        while (i < text.size() && IsBlank(text[i])) ++i;
        size_t start = i;
        while (i < text.size() && !IsBlank(text[i])) ++i;
        // Blanks at the end give an empty piece, which is not counted: "2 " has one token and
        // fails.
        if (i > start) tokens.push_back(text.substr(start, i - start));
    }
    if (tokens.size() < 2) return false;
    edition = std::atoi(tokens[0].c_str());
    nameScheme = std::atoi(tokens[1].c_str());
    return edition >= 0 && edition <= 3 && (nameScheme == 0 || nameScheme == 1);
}

bool ParseVersionName(const std::string& text, VERSION_NAME_INFO& out) {
    int n[4] = {};
    // The record is written only after the whole text was accepted, so a failure leaves it as the
    // caller had it.
    if (!ParseDotted(text, 4, n)) return false;
    out.text = text.c_str();
    out.a = n[0];
    out.b = n[1];
    out.c = n[2];
    out.d = n[3];
    return true;
}

bool ParseRevision(const std::string& text, REVISION_INFO& out) {
    int n[3] = {};
    if (!ParseDotted(text, 3, n)) return false;
    // PackRevision keeps only the low byte of each number: without this check a build of 263 would
    // pack as 7.
    for (int v : n)
        if (v < 0 || v > 255) return false;
    out.text = text.c_str();
    out.major = n[0];
    out.minor = n[1];
    out.build = n[2];
    return true;
}

// 2.3.7 becomes 0x02030700, so comparing two packed values compares major first, then minor, then
// build. As LONG is signed, this order holds for majors up to 127.
LONG PackRevision(int major, int minor, int build) {
    return static_cast<LONG>((static_cast<DWORD>(major & 0xFF) << 24) | (static_cast<DWORD>(minor & 0xFF) << 16) |
                             (static_cast<DWORD>(build & 0xFF) << 8));
}

// Edition 3 with scheme 1 gives QBSetup_rsa.mdb behind the folder. An edition outside the table
// returns an empty text before it is used as an index.
std::string SetupDbFileName(const std::string& installFolder, int edition, int nameScheme) {
    static const char* const kSuffix[4] = {"", "_kor", "_jpn", "_rsa"};
    if (edition < 0 || edition > 3) return {};
    return installFolder + (nameScheme == 0 ? "QSetup" : "QBSetup") + kSuffix[edition] + ".mdb";
}

bool ReadRegistryText(const char* keyPath, const char* name, REGSAM access, std::string& text) {
    char buffer[kMaxRegText + 1] = {};
    HKEY key = nullptr;
    text.clear();
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyPath, 0, access, &key) != ERROR_SUCCESS) return false;
    // The size passed is one less than the buffer, so a value stored without a closing zero still
    // ends inside it. A longer value makes the query fail, and the text stays empty as cleared
    // above.
    DWORD type = 0, size = kMaxRegText;
    bool ok = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(buffer), &size) == ERROR_SUCCESS;
    RegCloseKey(key);
    if (ok) text = buffer;
    return ok;
}

bool WriteResultValue(const char* name, DWORD code) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kResultsKey, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return false;
    bool ok =
        RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&code), sizeof code) == ERROR_SUCCESS;
    RegCloseKey(key);
    return ok;
}

// ---- CSetupDbApp -------------------------------------------------------------

CSetupDbApp::CSetupDbApp(const char* resultValueName, int targetBuild)
    : m_pszResultValue(resultValueName), m_nTargetBuild(targetBuild) {}

CSetupDbApp::~CSetupDbApp() { CloseSetupDatabase(); }

// The namespace is needed: inside the class the plain name finds this member, not the free
// function.
BOOL CSetupDbApp::ParseCommandLine() { return setupdb::ParseCommandLine(m_strCmdLine, m_nEdition, m_nNameScheme); }

void CSetupDbApp::LoadInstallDir() {
    std::string dir;
    // A value that is there but empty counts as missing, so the current folder is used for it too.
    if (!ReadRegistryText(kInstallKey, "InstallDir", KEY_READ, dir) || dir.empty()) {
        char cwd[kMaxRegText + 1] = {};
        GetCurrentDirectoryA(kMaxRegText, cwd);
        dir = cwd;
    }
    // The separator is appended also after one that is there (harmless twice).
    m_strInstallDir = (dir + "/").c_str();
}

// Needs the edition, the name scheme and the install folder beforehand. For edition 2 the target
// name is "Ver.2.0.2.2"; with a target build of 8 the target revision is "Ver.2.3.8".
void CSetupDbApp::PrepareTargets() {
    clientdb::DatabaseSettings settings = clientdb::LoadDatabaseSettings();
    m_strPassword = settings.passwords[0].c_str();
    m_strServer = settings.server.c_str();
    m_targetName = VERSION_NAME_INFO{};
    m_targetName.a = 2;
    m_targetName.b = 0;
    m_targetName.c = m_nEdition;
    m_targetName.d = 2;
    m_targetName.text.Format("Ver.%d.%d.%d.%d", 2, 0, m_nEdition, 2);
    m_targetRevision = REVISION_INFO{};
    m_targetRevision.major = 2;
    m_targetRevision.minor = 3;
    m_targetRevision.build = m_nTargetBuild;
    m_targetRevision.text.Format("Ver.%d.%d.%d", 2, 3, m_nTargetBuild);
    m_strDatabasePath = SetupDbFileName(m_strInstallDir.GetString(), m_nEdition, m_nNameScheme).c_str();
    // On a server the string leads to the setup schema and the database path is not part of it.
    if (OnServer())
        m_strConnect = clientdb::BuildConnectStrings(m_strInstallDir.GetString(), "", settings).setup.c_str();
    else m_strConnect = Format(kConnectFormat, m_strDatabasePath.GetString(), m_strPassword.GetString()).c_str();
    // A connection still open would belong to the earlier string, and records read through it
    // would describe another database.
    CloseSetupDatabase();
    m_installedName = VERSION_NAME_INFO{};
    m_installedRevision = REVISION_INFO{};
}

BOOL CSetupDbApp::DatabaseFileExists(const CString& path) {
    if (!OnServer()) {
        DWORD attributes = GetFileAttributesA(path.GetString());
        return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
    }
    // Uses a connection of its own, so the check leaves m_pConnection as it is. The path plays no
    // part here.
    CADODataBase db;
    if (!db.Open(m_strConnect.GetString())) return FALSE;
    try {
        CADORecordSet rs;
        // The condition matches no row: the query only has to be accepted, which it is when the
        // table exists. An exception counts as a missing table.
        return db.OpenRecordSet("SELECT * FROM Version WHERE 1 = 0", rs);
    } catch (const _com_error&) {
        return FALSE;
    }
}

BOOL CSetupDbApp::OpenSetupDatabase(const CString& connect) {
    if (connect.IsEmpty()) return FALSE;
    if (!m_pConnection) m_pConnection = std::make_unique<CADODataBase>();
    return m_pConnection->Open(connect.GetString());
}

// Can be called at any time, also twice or before the first open. The object is dropped as well,
// so the next open starts with a new one.
void CSetupDbApp::CloseSetupDatabase() {
    if (m_pConnection && m_pConnection->IsOpen()) m_pConnection->Close();
    m_pConnection.reset();
}

BOOL CSetupDbApp::ReadVersionColumn(const char* column, CString& text) {
    // Cleared first, so a failure on the way out below does not leave an older text with the
    // caller.
    text = "";
    if (!m_pConnection || !m_pConnection->IsOpen()) return FALSE;
    try {
        CADORecordSet rs;
        m_pConnection->OpenRecordSet("SELECT * FROM Version", rs);
        // Only the first row is read; a table without rows is a failure, not an empty text.
        if (rs.GetFieldCount() == 0 || rs.IsEOF()) return FALSE;
        return rs.GetFieldValue(column, text);
    } catch (const _com_error&) {
        return FALSE;
    }
}

BOOL CSetupDbApp::ReadVersionName() {
    // Cleared before the read, so after a failure the record is empty rather than that of the last
    // database.
    m_installedName = VERSION_NAME_INFO{};
    CString text;
    if (!ReadVersionColumn("VersionName", text) || text.IsEmpty()) return FALSE;
    return ParseVersionName(text.GetString(), m_installedName);
}

// The return value says only whether a revision was read; needsConversion has to be looked at
// separately. An empty Description returns FALSE but asks for conversion, while a text that cannot
// be parsed returns FALSE and does not.
BOOL CSetupDbApp::ReadRevision() {
    m_installedRevision = REVISION_INFO{};
    CString text;
    if (!ReadVersionColumn("Description", text)) return FALSE;
    if (text.IsEmpty()) {
        m_installedRevision.needsConversion = true;
        return FALSE;
    }
    if (!ParseRevision(text.GetString(), m_installedRevision)) return FALSE;
    // Installed 2.3.7 against target 2.3.8 is 0x02030700 < 0x02030800, so conversion is needed; an
    // equal or newer revision needs none.
    m_installedRevision.needsConversion = PackedInstalledRevision() < PackedTargetRevision();
    return TRUE;
}

BOOL CSetupDbApp::ReadDatabaseVersion(const CString& path) {
    (void)path;  // the connection string made from it by PrepareTargets
    if (!OpenSetupDatabase(m_strConnect)) {
        CloseSetupDatabase();
        return FALSE;
    }
    if (!ReadVersionName()) {
        CloseSetupDatabase();
        return FALSE;
    }
    // Its result is left aside because an empty revision is a valid finding here: it is kept in
    // m_installedRevision for the caller.
    ReadRevision();
    CloseSetupDatabase();
    return TRUE;
}

BOOL CSetupDbApp::WriteResult(DWORD code) { return WriteResultValue(m_pszResultValue, code); }

// A cleared record packs to 0, below the target's 2.3.
LONG CSetupDbApp::PackedInstalledRevision() const {
    return PackRevision(m_installedRevision.major, m_installedRevision.minor, m_installedRevision.build);
}

LONG CSetupDbApp::PackedTargetRevision() const {
    return PackRevision(m_targetRevision.major, m_targetRevision.minor, m_targetRevision.build);
}

}  // namespace setupdb
