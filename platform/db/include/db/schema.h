// Table descriptions and the schema generator for both engines. A database is
// described once, as data (one TableDef per table, columns in binding order);
// CreateSchema turns it into the engine's DDL.
//
// Column kinds are those of the Access files: Long (32-bit), Int (16-bit),
// Bool (Yes/No, stored -1/0), Text (at most `size` characters, compared
// case-insensitively as Jet did), LongBinary, Date; and, for the server
// catalogs only, BigInt (64-bit). Column 0 is the key: a
// counter (AutoNumber) unless the table gives its keys itself.
//
// Revisions. A table or column may carry the revision of the database that
// added it (a number that grows with each revision; 0: there from the
// start), so that an older database can be made as it truly was.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <db/afxdb.h>

namespace zyv::db {

enum class ColumnKind { Long, Int, Bool, Text, LongBinary, Date, BigInt };

struct ColumnDef {
    const char* name;
    ColumnKind kind;
    int size = 255;      // Text: the length limit in characters
    unsigned since = 0;  // the revision that added the column
    bool indexed = false;  // rows are looked up by this column's value: it has an index of its own
};

struct TableDef {
    const char* name;
    std::vector<ColumnDef> columns;
    bool counterKey = true;  // false: the key is written by whoever adds rows
    unsigned since = 0;      // the revision that added the table
    bool indexIds = true;    // false: no index on the columns that name other rows
};

// Every revision: the whole description.
constexpr unsigned kLatestRevision = ~0u;

struct DatabaseDef {
    const char* name;
    std::vector<TableDef> tables;
    const TableDef* Find(const std::string& table) const;
};

// The DDL statements of a database for an engine, in order: the tables and
// columns of the description up to the revision, then their indexes. Every
// statement leaves what exists as it is, so running them on an older database
// adds what it lacks.
std::vector<std::string> SchemaStatements(const DatabaseDef& def, Engine engine, unsigned revision = kLatestRevision);
// Creates every missing table on an open connection (in one transaction).
void CreateSchema(CDatabase& db, const DatabaseDef& def, unsigned revision = kLatestRevision);
// True when every table of the description exists.
bool HasSchema(CDatabase& db, const DatabaseDef& def);

// After rows with explicit keys were written: moves each counter past the
// highest key, so that the next added row gets a fresh one (PostgreSQL keeps
// its identity sequences apart from the rows; SQLite needs nothing).
void SyncCounters(CDatabase& db, const DatabaseDef& def, unsigned revision = kLatestRevision);

class SessionLock;

// A lock of the database server, held from construction to destruction, that
// stations sharing one PostgreSQL configuration take around work two of them
// must not do at once (kind: a number of the caller's; name: any text); the
// next holder sees what the last one committed. Nothing on SQLite. The lock
// goes with the session: when the server is lost meanwhile and the database
// is opened anew, there is nothing left to release. The database outlives the
// lock. Throws CDBException* when the database is not open or the lock cannot
// be taken.
class ServerLock {
public:
    ServerLock(CDatabase& db, int kind, const std::string& name);
    ~ServerLock();
    ServerLock(const ServerLock&) = delete;
    ServerLock& operator=(const ServerLock&) = delete;

private:
    std::unique_ptr<SessionLock> lock_;
};

// Held while a database is made or brought up to its description and given
// its first rows (before the transaction that does it, until after its end):
// the server lock named after the connection's schema, so that stations
// starting together on one server make the tables and rows once, one after
// the other, the later one finding them made.
class SchemaChangeLock : public ServerLock {
public:
    explicit SchemaChangeLock(CDatabase& db);
};

}  // namespace zyv::db
