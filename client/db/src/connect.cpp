/*
 * Reads and writes the database settings under one registry key, and turns them into the two
 * connection strings. A caller loads the settings, reads the data-folder file and hands both to
 * BuildConnectStrings, which itself touches neither registry nor disk. Passwords are filtered
 * while loading, because they are later pasted unquoted between semicolons. EnsureCredentialKey
 * fills in one of the settings, a random key in hex, when it is absent.
 */
#include <clientdb/connect.h>

#include "regtext.h"

#include <cstdio>
#include <vector>

#include <win/registry.h>

#include <sodium.h>

namespace clientdb {

const char kDatabaseSettingsKey[] = "SOFTWARE\\Weskomar\\Weskomar CMS\\Database";

namespace {

// Loading and storing both walk this table, so entry i must stay paired with passwords[i].
const char* const kPasswordNames[4] = {"Password1", "Password2", "Password3", "Password4"};

// A semicolon in a password would end the PWD value and start a new attribute, as "a;b" would.
// Bytes from 0x80 up pass, and so does an empty text.
bool FitsConnectString(const std::string& s) {
    for (unsigned char c : s)
        if (c < 0x20 || c == ';' || c == '{' || c == '}') return false;
    return true;
}

}  // namespace

DatabaseSettings LoadDatabaseSettings() {
    DatabaseSettings s;
    HKEY key = nullptr;
    // Without the key, or without the right to read it, the caller gets the structure's defaults.
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kDatabaseSettingsKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return s;
    for (int i = 0; i < 4; ++i) {
        std::string v;
        if (ReadRegistryText(key, kPasswordNames[i], v) && FitsConnectString(v)) s.passwords[i] = v;
    }
    std::string eventLog;
    if (ReadRegistryText(key, "EventLogPassword", eventLog) && FitsConnectString(eventLog)) s.eventLogPassword = eventLog;
    std::string server;
    // Not filtered: this value is the head of a connection string, so semicolons belong in it.
    if (ReadRegistryText(key, "Server", server)) s.server = server;
    std::string credentialKey;
    if (ReadRegistryText(key, "CredentialKey", credentialKey)) s.credentialKey = credentialKey;
    std::string nvr;
    // An empty stored value counts as missing here and keeps the default; the other passwords may
    // be stored empty.
    if (ReadRegistryText(key, "NVRPassword", nvr) && !nvr.empty() && FitsConnectString(nvr)) s.nvrPassword = nvr;
    RegCloseKey(key);
    return s;
}

bool StoreDatabaseSettings(const DatabaseSettings& settings) {
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, kDatabaseSettingsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return false;
    bool ok = true;
    // The write stands before "&& ok", so one failure does not stop the later writes.
    for (int i = 0; i < 4; ++i) ok = WriteRegistryText(key, kPasswordNames[i], settings.passwords[i]) && ok;
    ok = WriteRegistryText(key, "EventLogPassword", settings.eventLogPassword) && ok;
    ok = WriteRegistryText(key, "Server", settings.server) && ok;
    // An empty key is skipped, so saving settings that lack it leaves the stored one in place.
    if (!settings.credentialKey.empty()) ok = WriteRegistryText(key, "CredentialKey", settings.credentialKey) && ok;
    ok = WriteRegistryText(key, "NVRPassword", settings.nvrPassword) && ok;
    RegCloseKey(key);
    return ok;
}

// Returns the stored key, or makes 32 random bytes and stores them as 64 hex digits. An empty
// result means that no key could be made or stored.
std::string EnsureCredentialKey() {
    std::string present = LoadDatabaseSettings().credentialKey;
    if (!present.empty()) return present;
    if (sodium_init() < 0) return "";
    unsigned char bytes[crypto_secretbox_KEYBYTES];
    randombytes_buf(bytes, sizeof bytes);
    char text[sizeof bytes * 2 + 1];
    sodium_bin2hex(text, sizeof text, bytes, sizeof bytes);
    sodium_memzero(bytes, sizeof bytes);
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, kDatabaseSettingsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return "";
    const bool ok = WriteRegistryText(key, "CredentialKey", text);
    RegCloseKey(key);
    sodium_memzero(text, sizeof text);
    // Read back: what is stored is what every later reader gets.
    return ok ? LoadDatabaseSettings().credentialKey : "";
}

std::string ReadDataFolderFile(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return "";
    // One byte more than the limit of 4096: reading 4097 bytes shows that the file is too long.
    std::vector<char> buf(4097, 0);
    size_t n = std::fread(buf.data(), 1, buf.size(), f);
    std::fclose(f);
    if (n > 4096) return "";
    buf[n] = 0;
    return std::string(buf.data());  // up to the first zero byte
}

// "DBFILEPATH= D:\Data\" gives "D:\Data\". An empty result makes BuildConnectStrings use the
// install folder.
std::string DataFolderFromText(const std::string& text) {
    if (text.empty() || text.find("DBFILEPATH") == std::string::npos) return "";
    size_t eq = text.find('=');
    if (eq == std::string::npos) return "";
    // The folder follows the equals sign and the blanks after it; a file
    // written without the blank keeps its folder's first character.
    size_t from = eq + 1;
    while (from < text.size() && (text[from] == ' ' || text[from] == '\t')) ++from;
    return text.substr(from);
}

ConnectStrings BuildConnectStrings(const std::string& installFolder, const std::string& dataFolderFileText,
                                   const DatabaseSettings& settings) {
    ConnectStrings c;
    std::string folder = DataFolderFromText(dataFolderFileText);
    c.dataFolder = folder.empty() ? installFolder : folder;
    // A server setting replaces both Access files. "Server=h" becomes "Server=h;Schema=qbsetup;",
    // with the semicolon added only when it is missing.
    if (!settings.server.empty()) {
        c.setup = settings.server + (settings.server.back() == ';' ? "" : ";") + "Schema=qbsetup;";
        c.eventLog = settings.server + (settings.server.back() == ';' ? "" : ";") + "Schema=qbeventlog;";
        return c;
    }
    // The folder is joined to the file name as it is, so it must end with a separator.
    c.setup = "DRIVER=Microsoft Access Driver (*.mdb);DBQ=" + c.dataFolder +
              "QBSetup_rsa.mdb;FIL=MS Access for Microsoft Access;UID=;PWD=" + settings.passwords[0] + ";";
    c.eventLog = "DRIVER=Microsoft Access Driver (*.mdb);DBQ=" + c.dataFolder +
                 "QBEventLog_rsa.mdb;FIL=MS Access for Microsoft Access;UID=;PWD=" + settings.eventLogPassword + ";";
    return c;
}

}  // namespace clientdb
