// The Jet dialect, mapped at one place for both engines.
//
// Connection strings: an Access string ("DRIVER=Microsoft Access Driver
// (*.mdb);DBQ=<file>;..." or "Provider=Microsoft.Jet.OLEDB.4.0;Data
// Source=<file>") opens <file> as an SQLite file through the SQLite ODBC
// driver, in WAL mode, never creating a missing file. A server string
// "Engine=PostgreSQL;Server=<host>;Port=<port>;Database=<db>;UID=<user>;
// PWD=<password>;Schema=<schema>;" opens the schema on PostgreSQL through its
// ODBC driver. An SQL Server string ("Provider=SQLOLEDB...;Data
// Source=<host>,<port>;Initial Catalog=<catalog>;User ID=<user>;Password=
// <password>") opens the database named by the catalog in lower case on the
// PostgreSQL server at that host and port, and its statements are T-SQL
// (RewriteTSql). Any other string goes to the driver manager unchanged.
// An Access file made or compacted under a database password records it (a
// mark in the file's header, db/files.h); an Access string whose password
// differs then fails to open, as a wrong password does ("Not a valid
// password.", SQLSTATE 28000). A file that records none opens under any.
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
    std::string odbc;     // the string handed to SQLDriverConnect
    std::string file;     // SQLite: the database file
    std::string schema;   // PostgreSQL: the schema (may be empty)
    bool create = false;  // SQLite: create the file when missing
    bool tsql = false;    // an SQL Server connection: statements are T-SQL
    std::string catalog;  // its catalog, as named
    // An Access string: the file's database password (PWD, or the Jet OLEDB
    // password attribute) is checked against the one the file records.
    bool access = false;
    std::string password;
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
    static BoundValue OfInt(int64_t v) {
        BoundValue x;
        x.type = Int;
        x.i = v;
        return x;
    }
    static BoundValue OfText(std::string v) {
        BoundValue x;
        x.type = Text;
        x.s = std::move(v);
        return x;
    }
};

struct TranslatedSql {
    std::string sql;
    std::vector<BoundValue> params;
};

// The T-SQL that the NVR's catalogs are sent, in the form PostgreSQL takes:
// "USE [<catalog>]" of the connection's own catalog does nothing (any other
// catalog is left as it is, which the server refuses), "DELETE <table>
// WHERE" gets its FROM, "EXEC <procedure> <number>" becomes "CALL
// <procedure>(<number>)" and Convert(<type>, <expression>) outside text
// literals becomes CAST(<expression> AS <type>). [User] needs nothing here:
// bracketed names are quoted identifiers on every connection, and a quoted
// number compared with a number column is taken as that number.
std::string RewriteTSql(const std::string& sql, const std::string& catalog);

// A whole statement (ExecuteSQL, the ADO wrapper): identifiers, Yes/No, dates
// and DDL types are mapped; text literals stay literals.
std::string TranslateStatement(const std::string& sql, Engine engine);

// A recordset filter or sort: checked against the small grammar filters are
// written in (columns, comparisons, AND/OR/NOT, IS [NOT] NULL, parentheses,
// numbers, TRUE/FALSE, dates, text literals, '?'); text literals and '?'
// become bound parameters. Throws CDBException* (AFX_SQL_ERROR_INCORRECT_FILTER)
// for anything else.
TranslatedSql TranslateFilter(const std::string& filter, Engine engine, const std::vector<BoundValue>& explicitParams);
std::string TranslateSort(const std::string& sort, Engine engine);

// True when a refused statement's error text says that what it adds is
// there already (a table created or a column added a second time), on either
// engine; any other refusal is a real failure.
bool IsAlreadyExistsError(const std::string& errorText);

// The engine's quoted identifier for a Jet name ("[User]" or "User").
std::string QuoteIdentifier(const std::string& name, Engine engine);

// Case-insensitive comparison of two texts as Jet compared them (Latin,
// Greek and Cyrillic letters fold to lower case).
int JetCompareText(const std::string& a, const std::string& b);
size_t Utf8Length(const std::string& s);

}  // namespace zyv::db
