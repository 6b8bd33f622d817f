// The table descriptions of the two databases, made from the same lists as the
// recordset classes, and the creation of a fresh installation's databases.
#pragma once

#include <string>

#include <db/schema.h>

namespace clientdb {

const zyv::db::DatabaseDef& SetupDatabaseDef();
const zyv::db::DatabaseDef& EventLogDatabaseDef();

// Makes sure both databases of a connection-string pair exist with their
// whole schema and the stock rows a fresh installation needs: for SQLite
// files, creates the missing file; creates the missing tables; adds the stock
// rows when the database is new (Version empty). Returns false with a text
// when a database cannot be reached or made; an existing file is never
// replaced or emptied.
bool EnsureDatabases(const std::string& setupConnect, const std::string& eventLogConnect, std::string& error);

// The first start of an installation: the data folder from the install
// folder's data-folder file (or the install folder), the settings of the
// installation, both connection strings, and EnsureDatabases on them.
struct ConnectStrings;
bool EnsureInstallationDatabases(ConnectStrings& strings, std::string& error);

}  // namespace clientdb
