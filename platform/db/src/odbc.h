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

 private:
  SQLHDBC dbc_ = SQL_NULL_HDBC;
  Engine engine_ = Engine::None;
  ConnectTarget target_;
  bool inTxn_ = false;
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
  void Execute();                        // prepared statement
  void ExecDirect(const std::string& sql, const std::vector<BoundValue>& values);
  bool Fetch();                          // false at the end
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
  std::vector<size_t> sizes_;   // the column size each parameter was bound with
};

}  // namespace zyv::db
