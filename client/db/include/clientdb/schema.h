// The table descriptions of the two databases, made from the same lists as the
// recordset classes, and the creation of a fresh installation's databases.
#pragma once

#include <string>

#include <db/schema.h>

namespace clientdb {

// A revision of the setup database (Ver.major.minor.build) in its packed
// form, the form the description's revision marks and the maintenance tools
// compare: major, minor and build in the three high bytes.
constexpr unsigned SetupRevision(int major, int minor, int build) {
    return (static_cast<unsigned>(major & 0xFF) << 24) | (static_cast<unsigned>(minor & 0xFF) << 16) |
           (static_cast<unsigned>(build & 0xFF) << 8);
}
// The revision this suite's setup database has.
constexpr unsigned kSetupRevisionLatest = SetupRevision(2, 3, 64);

// The setup database's tables, each table and later column marked with the
// revision that added it.
const zyv::db::DatabaseDef& SetupDatabaseDef();
const zyv::db::DatabaseDef& EventLogDatabaseDef();

// The journal: its index "QHistoryManager.mdb" (HistoryManager, one row per
// data file; SubHistoryManagerNormal and SubHistoryManagerAlarm, one row per
// data file and device) and each data file "QHistory[...].mdb" (Logon,
// NormalEvent, AlarmEvent). Readers take columns by position, so the column
// order here is part of the files' format.
const zyv::db::DatabaseDef& JournalIndexDef();
const zyv::db::DatabaseDef& JournalDataFileDef();
extern const char kJournalIndexName[];  // "QHistoryManager.mdb"

// Makes sure both databases of a connection-string pair exist with their
// whole schema and the stock rows a fresh installation needs: for SQLite
// files, creates the missing file; creates the missing tables; adds the stock
// rows when the database is new (Version empty). Returns false with a text
// when a database cannot be reached or made; an existing file is never
// replaced or emptied.
bool EnsureDatabases(const std::string& setupConnect, const std::string& eventLogConnect, std::string& error);

// A new setup database as the given revision had it: the tables and columns
// of that revision, and the stock rows (stock.h; their Version row says
// 2.3.7). The maintenance tools' tests start from it. False with a text when
// the database cannot be reached or already holds a Version row.
bool CreateSetupDatabaseAt(const std::string& connect, unsigned revision, std::string& error);

// The first start of an installation: the data folder from the install
// folder's data-folder file (or the install folder), the settings of the
// installation, both connection strings, and EnsureDatabases on them; then
// the journal's empty index in the data folder when it has none (an existing
// index is left as it is). Nothing else ever creates the index.
struct ConnectStrings;
bool EnsureInstallationDatabases(ConnectStrings& strings, std::string& error);

}  // namespace clientdb
