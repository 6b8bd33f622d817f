/*
 * Decides whether the data-access version is recent enough and records 1 or 0. InitInstance tries
 * the installed version first, turns to the recorded text only if that fails, and writes the
 * outcome in either case.
 */
#include <sorvalint/SorvalintApp.h>

#include <cstdlib>

#include <setupdb/SetupDbApp.h>

#include <win/registry.h>

namespace sorvalint {

const char kDataAccessKey[] = "SOFTWARE\\Microsoft\\DataAccess";
const char kMdacResultsKey[] = "Software\\Talvora\\MDB20";

namespace {

std::string ReadText(const char* keyPath, const char* name) {
    std::string text;
    setupdb::ReadRegistryText(keyPath, name, KEY_ALL_ACCESS, text);
    return text;
}

}  // namespace

// The two numbers are tested apart: "2.80.1022.0" gives 2 and 80 and passes, "6.0.6001.18000"
// fails on its 0, and "2.80" fails because no second dot closes its second part.
bool PassesVersionTest(const std::string& version) {
    size_t d1 = version.find('.');
    size_t d2 = d1 == std::string::npos ? std::string::npos : version.find('.', d1 + 1);
    std::string first = d1 == std::string::npos ? std::string() : version.substr(0, d1);
    std::string second = d2 == std::string::npos ? std::string() : version.substr(d1 + 1, d2 - d1 - 1);
    return std::atoi(first.c_str()) >= 2 && std::atoi(second.c_str()) >= 80;
}

BOOL CSorvalintApp::ReadInstalledMdacVersion() {
    m_strInstalledVersion = ReadText(kDataAccessKey, "FullInstallVer");
    return PassesVersionTest(m_strInstalledVersion);
}

BOOL CSorvalintApp::ReadRecordedMdacVersion() {
    m_strRecordedVersion = ReadText(kMdacResultsKey, "MDACVer");
    return PassesVersionTest(m_strRecordedVersion);
}

void CSorvalintApp::WriteMdacResult(DWORD code) {
    HKEY key = nullptr;
    // Opens the key without creating it, so nothing is recorded where the key doesn't exist.
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kMdacResultsKey, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return;
    RegSetValueExA(key, "MDAC", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&code), sizeof code);
    RegCloseKey(key);
}

BOOL CSorvalintApp::InitInstance() {
    // The || below skips the second read once the first passes; without this an earlier run's text
    // would remain.
    m_strRecordedVersion.clear();
    bool ok = ReadInstalledMdacVersion() || ReadRecordedMdacVersion();
    m_dwResult = ok ? 1 : 0;
    WriteMdacResult(m_dwResult);
    return FALSE;
}

}  // namespace sorvalint
