// The Jet dialect, mapped at one place for both engines.
//
// Connection strings: an Access string ("DRIVER=Microsoft Access Driver
// (*.mdb);DBQ=<file>;..." or "Provider=Microsoft.Jet.OLEDB.4.0;Data
// Source=<file>") opens <file> as an SQLite file through the SQLite ODBC
// driver, in WAL mode, never creating a missing file. A server string
// "Engine=PostgreSQL;Server=<host>;Port=<port>;Database=<db>;UID=<user>;
// PWD=<password>;Schema=<schema>;" opens the schema on PostgreSQL through its
// ODBC driver. Any other string goes to the driver manager unchanged.
// The drivers are named by their library path (DRIVER=/path/lib.so), so
// nothing is registered in /etc; ZYV_ODBC_SQLITE_DRIVER and
// ZYV_ODBC_PG_DRIVER override the paths.
//
// SQL text: [Name] becomes a quoted identifier ("Name" on SQLite, "name" on
// PostgreSQL, where User is a reserved word); TRUE/FALSE become -1/0 (Yes/No
// is stored as -1/0, as Access stored it); #2024-01-31 10:00:00# becomes a
// timestamp literal; Jet DDL types (COUNTER, YESNO, TEXT(n), SHORT, LONG,
// DATETIME, LONGBINARY, MEMO) become the engine's types.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <db/afxdb.h>

namespace zyv::db {

struct ConnectTarget {
  Engine engine = Engine::None;
  std::string odbc;        // the string handed to SQLDriverConnect
  std::string file;        // SQLite: the database file
  std::string schema;      // PostgreSQL: the schema (may be empty)
  bool create = false;     // SQLite: create the file when missing
};
ConnectTarget MapConnectString(const std::string& connect);
std::string SqliteDriverPath();
std::string PostgresDriverPath();
std::string JetCollationModulePath();

// A value bound to a '?' of a translated statement.
struct BoundValue {
  enum Type { Null, Int, Double, Text, Date, Binary } type = Null;
  int64_t i = 0;
  double d = 0;
  std::string s;
  TIMESTAMP_STRUCT ts{};
  std::vector<unsigned char> b;
  static BoundValue OfInt(int64_t v) { BoundValue x; x.type = Int; x.i = v; return x; }
  static BoundValue OfText(std::string v) { BoundValue x; x.type = Text; x.s = std::move(v); return x; }
};

struct TranslatedSql {
  std::string sql;
  std::vector<BoundValue> params;
};

// A whole statement (ExecuteSQL, the ADO wrapper): identifiers, Yes/No, dates
// and DDL types are mapped; text literals stay literals.
std::string TranslateStatement(const std::string& sql, Engine engine);

// A recordset filter or sort: checked against the small grammar filters are
// written in (columns, comparisons, AND/OR/NOT, IS [NOT] NULL, parentheses,
// numbers, TRUE/FALSE, dates, text literals, '?'); text literals and '?'
// become bound parameters. Throws CDBException* (AFX_SQL_ERROR_INCORRECT_FILTER)
// for anything else.
TranslatedSql TranslateFilter(const std::string& filter, Engine engine,
                              const std::vector<BoundValue>& explicitParams);
std::string TranslateSort(const std::string& sort, Engine engine);

// The engine's quoted identifier for a Jet name ("[User]" or "User").
std::string QuoteIdentifier(const std::string& name, Engine engine);

// Case-insensitive comparison of two texts as Jet compared them (Latin,
// Greek and Cyrillic letters fold to lower case).
int JetCompareText(const std::string& a, const std::string& b);
size_t Utf8Length(const std::string& s);

}  // namespace zyv::db
