// The data folder and the two connection strings of the client.
#pragma once

#include <string>

namespace clientdb {

// Settings of the installation: the four database passwords (defaults as the
// suite shipped them; on SQLite files they protect nothing) and an optional
// server connection ("Engine=PostgreSQL;Server=...;Port=...;Database=...;
// UID=...;PWD=...;") that moves both databases to a PostgreSQL server, the
// setup tables into schema "qbsetup" and the event-log tables into
// "qbeventlog".
struct DatabaseSettings {
    std::string passwords[4] = {"zubmefor7", "quonad4", "wivbemuxol8", "yotrimuk5"};
    // The event-log database's password, value "EventLogPassword"; the suite
    // shipped it empty.
    std::string eventLogPassword;
    std::string server;
    // The key that seals stored credentials (credentials.h): 64 hexadecimal
    // digits, "" while the installation has none.
    std::string credentialKey;
    // The password of the NVR server's own database (login "sa"), value
    // "NVRPassword"; the shipped default when unset.
    std::string nvrPassword = "qz8061";
};

// Where the installation keeps them: HKEY_LOCAL_MACHINE (under the install
// root) "SOFTWARE\Weskomar\Weskomar CMS\Database", text values "Password1"
// to "Password4", "EventLogPassword", "Server", "CredentialKey" and "NVRPassword"; the setup-database tools read
// the same values.
extern const char kDatabaseSettingsKey[];
// The installation's settings. A missing value, one that is not text, or a
// password that could not stand in a connection string as it is (';', '{',
// '}', control characters) gives the shipped default.
DatabaseSettings LoadDatabaseSettings();
// Writes every value (the credential key only when it is given); false when
// the key cannot be written.
bool StoreDatabaseSettings(const DatabaseSettings& settings);
// The installation's credential key, made from random bytes and stored when
// there is none yet; "" when it cannot be stored.
std::string EnsureCredentialKey();

// The data-folder file's text, or "" when it is missing, unreadable or longer
// than 4096 bytes (read up to its first zero byte).
std::string ReadDataFolderFile(const std::string& path);
// The folder named by the file's text: what follows the first equals sign and
// the blanks after it, to the end, unchanged; "" when the text lacks the key
// "DBFILEPATH", an equals sign or a value.
std::string DataFolderFromText(const std::string& text);

struct ConnectStrings {
    std::string dataFolder;
    std::string setup;
    std::string eventLog;
};
// installFolder ends with the separator; so does the data folder of the file.
ConnectStrings BuildConnectStrings(const std::string& installFolder, const std::string& dataFolderFileText,
                                   const DatabaseSettings& settings);

}  // namespace clientdb
