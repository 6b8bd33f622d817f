// Thin RAII layer over ODBC handles, private to platform/db.
#pragma once

// The Windows types come from win/types.h; unixODBC must not define its own.
#include <win/types.h>
#define ALREADY_HAVE_WINDOWS_TYPE 1
#ifndef FAR
#define FAR
#endif
#ifndef CALLBACK
#define CALLBACK
#endif
#ifndef SQL_API
#define SQL_API
#endif
typedef signed char SCHAR;
typedef SCHAR SQLSCHAR;
typedef int SDWORD;
typedef unsigned int UDWORD;
typedef signed short int SWORD;
typedef unsigned short int UWORD;
typedef signed long SLONG;
typedef signed short SSHORT;
typedef double SDOUBLE;
typedef double LDOUBLE;
typedef float SFLOAT;
typedef void* PTR;
typedef signed short RETCODE;
typedef void* SQLHWND;
#include <sql.h>
#include <sqlext.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <db/afxdb.h>
#include <db/jet.h>

namespace zyv::db {

// Throws CDBException* with the diagnostics of the handle.
[[noreturn]] void ThrowOdbc(SQLSMALLINT type, SQLHANDLE h, SQLRETURN rc, const char* what);
inline void Check(SQLSMALLINT type, SQLHANDLE h, SQLRETURN rc, const char* what) {
    if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) ThrowOdbc(type, h, rc, what);
}

class Connection {
public:
    // Connects; throws CDBException* on failure.
    explicit Connection(const ConnectTarget& target, bool readOnly);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    SQLHDBC hdbc() const { return dbc_; }
    Engine engine() const { return engine_; }
    const ConnectTarget& target() const { return target_; }
    void Exec(const std::string& nativeSql);
    void SetAutoCommit(bool on);
    void EndTransaction(bool commit);
    bool InTransaction() const { return inTxn_; }
    // True once the driver knows the server's link is gone (a server that
    // stopped or restarted): the connection is of no further use.
    bool Lost() const;
    void Touch() { lastUse_ = std::chrono::steady_clock::now(); }
    // Unique to this connection among all of the process's, never reused.
    uint64_t serial() const { return serial_; }

private:
    SQLHDBC dbc_ = SQL_NULL_HDBC;
    Engine engine_ = Engine::None;
    ConnectTarget target_;
    bool inTxn_ = false;
    std::chrono::steady_clock::time_point lastUse_ = std::chrono::steady_clock::now();
    uint64_t serial_ = 0;
};

// The password mark of an opened SQLite file (0: none), and the check of an
// Access connection's password against it (CDBException* 28000 on a mismatch).
int32_t ReadFilePasswordMark(Connection& c);
void CheckFilePassword(Connection& c, const std::string& password);

// Kinds of the server's advisory locks the data layer takes.
constexpr int kConnectionSetupLock = 0x5A590001;  // a connection makes its schema and collation
constexpr int kSchemaChangeLock = 0x5A590002;     // a database gets its tables and first rows

// A PostgreSQL advisory lock of the session, for a kind and a name, held from
// construction to Release or destruction; nothing on SQLite. It outlives the
// transactions taken under it, so what one holder committed is seen by the
// next. Throws CDBException* when it cannot be taken.
class SessionLock {
public:
    // On a connection that outlives the lock.
    SessionLock(Connection& c, int kind, const std::string& name);
    // On a database's connection, which may be replaced while the lock is
    // held (a lost connection reopened): the lock is then gone with the old
    // session and Release does nothing. The database outlives the lock.
    SessionLock(CDatabase& db, int kind, const std::string& name);
    ~SessionLock();
    SessionLock(const SessionLock&) = delete;
    SessionLock& operator=(const SessionLock&) = delete;
    void Release();

private:
    void Take(Connection& c, int kind, const std::string& name);
    CDatabase* db_ = nullptr;
    Connection* conn_ = nullptr;
    uint64_t serial_ = 0;
    std::string key_;
};

// A column's buffers for a block of rows fetched at once (SQLBindCol with a
// row array): rows values of width bytes each, and their lengths or
// SQL_NULL_DATA.
struct BoundColumn {
    SQLSMALLINT ctype = SQL_C_CHAR;
    SQLLEN width = 0;
    // Left unset: the driver writes each fetched row's values, and only those
    // are read (a table of twenty texts takes a megabyte, and most queries
    // that set it up read a row or none).
    std::unique_ptr<char[]> data;
    std::vector<SQLLEN> ind;
    BoundColumn() = default;
    BoundColumn(SQLSMALLINT type, SQLLEN bytes, SQLULEN rows)
        : ctype(type), width(bytes), data(new char[static_cast<size_t>(bytes) * rows]), ind(rows, 0) {}
    const char* At(SQLULEN row) const { return data.get() + static_cast<size_t>(width) * row; }
    // Whether a text of the row did not fit its buffer.
    bool Cut(SQLULEN row) const {
        return ctype == SQL_C_CHAR && ind[row] != SQL_NULL_DATA && (ind[row] == SQL_NO_TOTAL || ind[row] >= width);
    }
};

class Statement {
public:
    explicit Statement(Connection& c);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    SQLHSTMT h() const { return st_; }
    Connection& conn() const { return *conn_; }
    void Prepare(const std::string& sql);
    // Binds the values (kept alive by the statement until the next call).
    void BindParams(const std::vector<BoundValue>& values);
    void BindParams(std::vector<BoundValue>&& values);
    void Execute();  // prepared statement
    void ExecDirect(const std::string& sql, const std::vector<BoundValue>& values);
    bool Fetch();  // false at the end
    void CloseCursor();
    SQLSMALLINT ColumnCount();
    SQLLEN RowCount();

    // Column reads of the current row; false when the value is NULL.
    bool GetLong(SQLUSMALLINT col, int64_t& v);
    bool GetDouble(SQLUSMALLINT col, double& v);
    bool GetText(SQLUSMALLINT col, std::string& v);
    bool GetBinary(SQLUSMALLINT col, std::vector<unsigned char>& v);
    bool GetTimestamp(SQLUSMALLINT col, TIMESTAMP_STRUCT& v);

private:
    Connection* conn_;
    SQLHSTMT st_ = SQL_NULL_HSTMT;
    void BindOne(size_t i);
    std::vector<BoundValue> bound_;
    std::vector<SQLLEN> ind_;
    std::vector<size_t> sizes_;  // the column size each parameter was bound with
};

}  // namespace zyv::db
