// Table descriptions and the schema generator for both engines. A database is
// described once, as data (one TableDef per table, columns in binding order);
// CreateSchema turns it into the engine's DDL.
//
// Column kinds are those of the Access files: Long (32-bit), Int (16-bit),
// Bool (Yes/No, stored -1/0), Text (at most `size` characters, compared
// case-insensitively as Jet did), LongBinary, Date. Column 0 is the key: a
// counter (AutoNumber) unless the table gives its keys itself.
#pragma once

#include <string>
#include <vector>

#include <db/afxdb.h>

namespace zyv::db {

enum class ColumnKind { Long, Int, Bool, Text, LongBinary, Date };

struct ColumnDef {
  const char* name;
  ColumnKind kind;
  int size = 255;    // Text: the length limit in characters
};

struct TableDef {
  const char* name;
  std::vector<ColumnDef> columns;
  bool counterKey = true;     // false: the key is written by whoever adds rows
};

struct DatabaseDef {
  const char* name;
  std::vector<TableDef> tables;
  const TableDef* Find(const std::string& table) const;
};

// The DDL statements of a database for an engine, in order.
std::vector<std::string> SchemaStatements(const DatabaseDef& def, Engine engine);
// Creates every missing table on an open connection (in one transaction).
void CreateSchema(CDatabase& db, const DatabaseDef& def);
// True when every table of the description exists.
bool HasSchema(CDatabase& db, const DatabaseDef& def);

// After rows with explicit keys were written: moves each counter past the
// highest key, so that the next added row gets a fresh one (PostgreSQL keeps
// its identity sequences apart from the rows; SQLite needs nothing).
void SyncCounters(CDatabase& db, const DatabaseDef& def);

}  // namespace zyv::db
