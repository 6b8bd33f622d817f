#include "odbc.h"

#include <dlfcn.h>

#include <algorithm>
#include <atomic>

#include <sys/stat.h>

#include <cstring>
#include <mutex>

namespace zyv::db {

namespace {

SQLHENV Env() {
    static SQLHENV env = [] {
        SQLHENV e = SQL_NULL_HENV;
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &e))) return SQLHENV(SQL_NULL_HENV);
        SQLSetEnvAttr(e, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        // The driver manager unloads a driver with its last connection and loads
        // it again with the next (the SQLite driver also loads the collation
        // module into every connection): kept loaded here, a connection costs
        // its own work only. A library that cannot be opened is left to the
        // connection, which reports it.
        for (const std::string& lib : {SqliteDriverPath(), PostgresDriverPath(), JetCollationModulePath()})
            if (!lib.empty()) dlopen(lib.c_str(), RTLD_NOW | RTLD_NODELETE);
        return e;
    }();
    return env;
}

bool FileExists(const std::string& path) {
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

void ThrowOdbc(SQLSMALLINT type, SQLHANDLE h, SQLRETURN rc, const char* what) {
    std::string text, state;
    SQLCHAR st[6] = {0};
    SQLINTEGER native = 0, firstNative = 0;
    SQLCHAR msg[1024];
    SQLSMALLINT len = 0;
    for (SQLSMALLINT i = 1; h && SQL_SUCCEEDED(SQLGetDiagRec(type, h, i, st, &native, msg, sizeof msg, &len)); ++i) {
        if (i == 1) {
            state = reinterpret_cast<char*>(st);
            firstNative = native;
        }
        if (!text.empty()) text += "\n";
        text += reinterpret_cast<char*>(msg);
    }
    if (text.empty()) text = std::string(what) + " failed";
    AfxThrowDBException(rc == SQL_SUCCESS ? SQL_ERROR : rc, text.c_str(), state.c_str(), firstNative);
}

// ---- Connection -------------------------------------------------------------

Connection::Connection(const ConnectTarget& target, bool readOnly) : target_(target) {
    static std::atomic<uint64_t> serials{0};
    serial_ = ++serials;
    SQLHENV env = Env();
    if (env == SQL_NULL_HENV) AfxThrowDBException(SQL_ERROR, "The ODBC driver manager is not available", "IM001");
    if (target.engine == Engine::SQLite && !target.create && !FileExists(target.file))
        AfxThrowDBException(SQL_ERROR, ("Could not find file '" + target.file + "'.").c_str(), "HY000");
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc_)))
        AfxThrowDBException(SQL_ERROR, "Cannot allocate a connection handle", "HY001");
    SQLSetConnectAttr(dbc_, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(10), 0);
    SQLCHAR out[2048];
    SQLSMALLINT outLen = 0;
    SQLRETURN rc = SQLDriverConnect(dbc_, nullptr, (SQLCHAR*)target.odbc.c_str(), SQL_NTS, out, sizeof out, &outLen,
                                    SQL_DRIVER_NOPROMPT);
    if (!SQL_SUCCEEDED(rc)) {
        try {
            ThrowOdbc(SQL_HANDLE_DBC, dbc_, rc, "SQLDriverConnect");
        } catch (...) {
            SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
            dbc_ = SQL_NULL_HDBC;
            throw;
        }
    }
    char name[64] = {0};
    SQLSMALLINT nlen = 0;
    SQLGetInfo(dbc_, SQL_DBMS_NAME, name, sizeof name, &nlen);
    engine_ = std::strstr(name, "PostgreSQL") ? Engine::PostgreSQL
              : std::strstr(name, "SQLite")   ? Engine::SQLite
                                              : target.engine;
    try {
        if (engine_ == Engine::SQLite) {
            // Reading the schema tells a database from a damaged or foreign file now,
            // not at the first recordset.
            Exec("SELECT count(*) FROM sqlite_master");
            if (target.access) CheckFilePassword(*this, target.password);
            if (readOnly) Exec("PRAGMA query_only = 1");
        } else if (engine_ == Engine::PostgreSQL) {
            // Several stations may connect to a new database at once: the schema
            // and the collation are made under a lock of the server, one
            // connection after the other, each step committed on its own, so the
            // next one finds what the first made instead of failing on it.
            SessionLock made(*this, kConnectionSetupLock, target.schema);
            if (!target.schema.empty()) {
                Exec("CREATE SCHEMA IF NOT EXISTS \"" + target.schema + "\"");
                Exec("SET search_path TO \"" + target.schema + "\"");
            }
            // Text columns compare as Jet compared them: without regard to case.
            Exec(
                "DO $$ BEGIN IF NOT EXISTS (SELECT 1 FROM pg_collation WHERE collname = 'jet_ci' AND collnamespace = "
                "current_schema()::regnamespace) THEN CREATE COLLATION jet_ci (provider = icu, locale = 'und-u-ks-level2', "
                "deterministic = false); END IF; END $$");
            made.Release();
            if (readOnly) Exec("SET default_transaction_read_only = on");
        }
    } catch (...) {
        SQLDisconnect(dbc_);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
        dbc_ = SQL_NULL_HDBC;
        throw;
    }
}

Connection::~Connection() {
    if (dbc_ != SQL_NULL_HDBC) {
        if (inTxn_) SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_ROLLBACK);
        SQLDisconnect(dbc_);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
    }
}

bool Connection::Lost() const {
    // The SQLite driver works on a file and has no link to lose.
    if (engine_ != Engine::PostgreSQL || dbc_ == SQL_NULL_HDBC) return false;
    auto dead = [this] {
        SQLUINTEGER v = SQL_CD_FALSE;
        return SQL_SUCCEEDED(SQLGetConnectAttr(dbc_, SQL_ATTR_CONNECTION_DEAD, &v, 0, nullptr)) && v == SQL_CD_TRUE;
    };
    if (dead()) return true;
    // The driver learns that the link is gone only from a statement that
    // fails: a connection left unused for a while (outside a transaction) is
    // tried with a trivial one before it is reported usable again.
    if (inTxn_ || std::chrono::steady_clock::now() - lastUse_ < std::chrono::seconds(1)) return false;
    try {
        const_cast<Connection*>(this)->Exec("SELECT 1");
    } catch (CDBException* e) {
        e->Delete();
    }
    return dead();
}

void Connection::Exec(const std::string& nativeSql) {
    Statement st(*this);
    st.ExecDirect(nativeSql, {});
}

void Connection::SetAutoCommit(bool on) {
    SQLRETURN rc = SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT,
                                     reinterpret_cast<SQLPOINTER>(on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF), 0);
    Check(SQL_HANDLE_DBC, dbc_, rc, "SQLSetConnectAttr");
    inTxn_ = !on;
}

void Connection::EndTransaction(bool commit) {
    SQLRETURN rc = SQLEndTran(SQL_HANDLE_DBC, dbc_, commit ? SQL_COMMIT : SQL_ROLLBACK);
    Check(SQL_HANDLE_DBC, dbc_, rc, "SQLEndTran");
    SetAutoCommit(true);
}

// ---- SessionLock ------------------------------------------------------------

SessionLock::SessionLock(Connection& c, int kind, const std::string& name) { Take(c, kind, name); }

SessionLock::SessionLock(CDatabase& db, int kind, const std::string& name) {
    Connection* c = db.GetConnection();
    if (!c) AfxThrowDBException(AFX_SQL_ERROR_ILLEGAL_MODE, "The database is not open", "08003");
    Take(*c, kind, name);
    if (conn_) db_ = &db;
}

void SessionLock::Take(Connection& c, int kind, const std::string& name) {
    if (c.engine() != Engine::PostgreSQL) return;
    // The lock's second number is the name's FNV-1a hash: no text of the
    // caller's goes into the statement.
    uint32_t hash = 2166136261u;
    for (unsigned char ch : name) hash = (hash ^ ch) * 16777619u;
    key_ = std::to_string(kind) + ", " + std::to_string(static_cast<int32_t>(hash));
    c.Exec("SELECT pg_advisory_lock(" + key_ + ")");
    conn_ = &c;
    serial_ = c.serial();
}

void SessionLock::Release() {
    if (!conn_) return;
    Connection* c = conn_;
    conn_ = nullptr;
    if (db_) {
        // The database's connection of now: the lock's own, or a new one
        // after the old session (and the lock with it) was lost.
        c = db_->GetConnection();
        if (!c || c->serial() != serial_) return;
    }
    c->Exec("SELECT pg_advisory_unlock(" + key_ + ")");
}

SessionLock::~SessionLock() {
    // A connection that broke has lost the lock with its session.
    try {
        Release();
    } catch (CDBException* e) {
        e->Delete();
    }
}

// ---- Statement --------------------------------------------------------------

Statement::Statement(Connection& c) : conn_(&c) {
    c.Touch();
    SQLRETURN rc = SQLAllocHandle(SQL_HANDLE_STMT, c.hdbc(), &st_);
    Check(SQL_HANDLE_DBC, c.hdbc(), rc, "SQLAllocHandle");
}

Statement::~Statement() {
    if (st_ != SQL_NULL_HSTMT) SQLFreeHandle(SQL_HANDLE_STMT, st_);
}

void Statement::Prepare(const std::string& sql) {
    SQLRETURN rc = SQLPrepare(st_, (SQLCHAR*)sql.c_str(), SQL_NTS);
    Check(SQL_HANDLE_STMT, st_, rc, "SQLPrepare");
}

void Statement::BindParams(const std::vector<BoundValue>& values) { BindParams(std::vector<BoundValue>(values)); }

void Statement::BindParams(std::vector<BoundValue>&& values) {
    // The same shape as the last call (a prepared statement run again): copy
    // the values into the bound buffers and bind again only what moved.
    bool same = !bound_.empty() && bound_.size() == values.size() && sizes_.size() == values.size();
    for (size_t i = 0; same && i < values.size(); ++i) same = bound_[i].type == values[i].type;
    if (same) {
        for (size_t i = 0; i < values.size(); ++i) {
            BoundValue& to = bound_[i];
            BoundValue& from = values[i];
            const void* before = nullptr;
            switch (to.type) {
            case BoundValue::Null: continue;
            case BoundValue::Int:
                if ((to.i >= INT32_MIN && to.i <= INT32_MAX) != (from.i >= INT32_MIN && from.i <= INT32_MAX)) {
                    to.i = from.i;
                    BindOne(i);
                } else {
                    to.i = from.i;
                }
                continue;
            case BoundValue::Double: to.d = from.d; continue;
            case BoundValue::Date: to.ts = from.ts; continue;
            case BoundValue::Text:
                before = to.s.data();
                to.s.assign(from.s);
                ind_[i] = static_cast<SQLLEN>(to.s.size());
                if (to.s.data() != before || to.s.size() > sizes_[i]) BindOne(i);
                continue;
            case BoundValue::Binary:
                before = to.b.data();
                to.b.assign(from.b.begin(), from.b.end());
                ind_[i] = static_cast<SQLLEN>(to.b.size());
                if (to.b.data() != before || to.b.size() > sizes_[i]) BindOne(i);
                continue;
            }
        }
        return;
    }
    SQLFreeStmt(st_, SQL_RESET_PARAMS);
    bound_ = std::move(values);
    ind_.assign(bound_.size(), 0);
    sizes_.assign(bound_.size(), 0);
    for (size_t i = 0; i < bound_.size(); ++i) BindOne(i);
}

void Statement::BindOne(size_t i) {
    BoundValue& v = bound_[i];
    SQLUSMALLINT n = static_cast<SQLUSMALLINT>(i + 1);
    SQLRETURN rc = SQL_SUCCESS;
    ind_[i] = 0;
    switch (v.type) {
    case BoundValue::Null:
        ind_[i] = SQL_NULL_DATA;
        rc = SQLBindParameter(st_, n, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 1, 0, nullptr, 0, &ind_[i]);
        break;
    case BoundValue::Int:
        if (v.i >= INT32_MIN && v.i <= INT32_MAX) {
            // Kept in the 64-bit slot, read as 32-bit: little-endian low half.
            rc = SQLBindParameter(st_, n, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &v.i, 0, &ind_[i]);
        } else {
            rc = SQLBindParameter(st_, n, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 0, 0, &v.i, 0, &ind_[i]);
        }
        break;
    case BoundValue::Double:
        rc = SQLBindParameter(st_, n, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 0, 0, &v.d, 0, &ind_[i]);
        break;
    case BoundValue::Text:
        // The column size is at least that of a text column, so a longer
        // value of a later run needs no new binding.
        sizes_[i] = std::max<size_t>(v.s.size(), 255);
        ind_[i] = static_cast<SQLLEN>(v.s.size());
        rc = SQLBindParameter(st_, n, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, sizes_[i], 0, v.s.data(),
                              static_cast<SQLLEN>(v.s.size()), &ind_[i]);
        break;
    case BoundValue::Date:
        rc = SQLBindParameter(st_, n, SQL_PARAM_INPUT, SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, 19, 0, &v.ts,
                              sizeof v.ts, &ind_[i]);
        break;
    case BoundValue::Binary:
        sizes_[i] = std::max<size_t>(v.b.size(), 1);
        ind_[i] = static_cast<SQLLEN>(v.b.size());
        rc = SQLBindParameter(st_, n, SQL_PARAM_INPUT, SQL_C_BINARY,
                              conn_->engine() == Engine::PostgreSQL ? SQL_VARBINARY : SQL_LONGVARBINARY, sizes_[i], 0,
                              v.b.data(), static_cast<SQLLEN>(v.b.size()), &ind_[i]);
        break;
    }
    Check(SQL_HANDLE_STMT, st_, rc, "SQLBindParameter");
}

void Statement::Execute() {
    SQLRETURN rc = SQLExecute(st_);
    if (rc == SQL_NO_DATA) return;  // an UPDATE or DELETE that matched no row
    Check(SQL_HANDLE_STMT, st_, rc, "SQLExecute");
}

void Statement::ExecDirect(const std::string& sql, const std::vector<BoundValue>& values) {
    if (values.empty()) {
        SQLFreeStmt(st_, SQL_RESET_PARAMS);
        bound_.clear();
        SQLRETURN rc = SQLExecDirect(st_, (SQLCHAR*)sql.c_str(), SQL_NTS);
        if (rc == SQL_NO_DATA) return;
        Check(SQL_HANDLE_STMT, st_, rc, "SQLExecDirect");
        return;
    }
    Prepare(sql);
    BindParams(values);
    Execute();
}

bool Statement::Fetch() {
    SQLRETURN rc = SQLFetch(st_);
    if (rc == SQL_NO_DATA) return false;
    Check(SQL_HANDLE_STMT, st_, rc, "SQLFetch");
    return true;
}

void Statement::CloseCursor() { SQLFreeStmt(st_, SQL_CLOSE); }

SQLSMALLINT Statement::ColumnCount() {
    SQLSMALLINT n = 0;
    Check(SQL_HANDLE_STMT, st_, SQLNumResultCols(st_, &n), "SQLNumResultCols");
    return n;
}

SQLLEN Statement::RowCount() {
    SQLLEN n = 0;
    Check(SQL_HANDLE_STMT, st_, SQLRowCount(st_, &n), "SQLRowCount");
    return n;
}

bool Statement::GetLong(SQLUSMALLINT col, int64_t& v) {
    SQLBIGINT x = 0;
    SQLLEN ind = 0;
    SQLRETURN rc = SQLGetData(st_, col, SQL_C_SBIGINT, &x, sizeof x, &ind);
    Check(SQL_HANDLE_STMT, st_, rc, "SQLGetData");
    if (ind == SQL_NULL_DATA) {
        v = 0;
        return false;
    }
    v = x;
    return true;
}

bool Statement::GetDouble(SQLUSMALLINT col, double& v) {
    SQLLEN ind = 0;
    SQLRETURN rc = SQLGetData(st_, col, SQL_C_DOUBLE, &v, sizeof v, &ind);
    Check(SQL_HANDLE_STMT, st_, rc, "SQLGetData");
    if (ind == SQL_NULL_DATA) {
        v = 0;
        return false;
    }
    return true;
}

bool Statement::GetText(SQLUSMALLINT col, std::string& v) {
    v.clear();
    char buf[1024];
    for (;;) {
        SQLLEN ind = 0;
        SQLRETURN rc = SQLGetData(st_, col, SQL_C_CHAR, buf, sizeof buf, &ind);
        if (rc == SQL_NO_DATA) return true;
        Check(SQL_HANDLE_STMT, st_, rc, "SQLGetData");
        if (ind == SQL_NULL_DATA) return false;
        if (rc == SQL_SUCCESS) {
            v.append(buf, static_cast<size_t>(ind));
            return true;
        }
        // Truncated: this part filled the buffer but its terminating zero.
        v.append(buf, std::strlen(buf));
    }
}

bool Statement::GetBinary(SQLUSMALLINT col, std::vector<unsigned char>& v) {
    v.clear();
    unsigned char buf[4096];
    for (;;) {
        SQLLEN ind = 0;
        SQLRETURN rc = SQLGetData(st_, col, SQL_C_BINARY, buf, sizeof buf, &ind);
        if (rc == SQL_NO_DATA) return true;
        Check(SQL_HANDLE_STMT, st_, rc, "SQLGetData");
        if (ind == SQL_NULL_DATA) return false;
        size_t got = (rc == SQL_SUCCESS_WITH_INFO || ind == SQL_NO_TOTAL || ind > (SQLLEN)sizeof buf)
                         ? sizeof buf
                         : static_cast<size_t>(ind);
        v.insert(v.end(), buf, buf + got);
        if (rc == SQL_SUCCESS) return true;
    }
}

bool Statement::GetTimestamp(SQLUSMALLINT col, TIMESTAMP_STRUCT& v) {
    SQLLEN ind = 0;
    SQLRETURN rc = SQLGetData(st_, col, SQL_C_TYPE_TIMESTAMP, &v, sizeof v, &ind);
    Check(SQL_HANDLE_STMT, st_, rc, "SQLGetData");
    if (ind == SQL_NULL_DATA) {
        v = TIMESTAMP_STRUCT{};
        return false;
    }
    return true;
}

}  // namespace zyv::db
