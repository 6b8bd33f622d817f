/*
 * Runs single queries straight through the ODBC driver manager, on a connection kept in a heap
 * object with its environment handle. The caller opens once, may query many times and closes once,
 * which also frees the object.
 */
#include "direct.h"

#include <sql.h>
#include <sqlext.h>

struct DirectOdbc {
    SQLHENV env = nullptr;
    SQLHDBC dbc = nullptr;
};

DirectOdbc* DirectOdbcOpen(const std::string& connect) {
    auto* c = new DirectOdbc;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &c->env);
    // The version must be set before a connection handle is allocated; the driver manager refuses
    // the handle otherwise.
    SQLSetEnvAttr(c->env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, c->env, &c->dbc);
    SQLCHAR out[1024];
    SQLSMALLINT outLen = 0;
    if (!SQL_SUCCEEDED(SQLDriverConnect(c->dbc, nullptr, (SQLCHAR*)connect.c_str(), SQL_NTS, out, sizeof out, &outLen,
                                        SQL_DRIVER_NOPROMPT))) {
        SQLFreeHandle(SQL_HANDLE_DBC, c->dbc);
        SQLFreeHandle(SQL_HANDLE_ENV, c->env);
        delete c;
        return nullptr;
    }
    return c;
}

long long DirectOdbcSecondColumn(DirectOdbc* c, const std::string& sql) {
    SQLHSTMT stmt = nullptr;
    SQLAllocHandle(SQL_HANDLE_STMT, c->dbc, &stmt);
    long long result = -1;
    // A query without rows fails at the fetch and gives -1.
    if (SQL_SUCCEEDED(SQLExecDirect(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS)) && SQL_SUCCEEDED(SQLFetch(stmt))) {
        SQLBIGINT v = 0;
        SQLLEN ind = 0;
        if (SQL_SUCCEEDED(SQLGetData(stmt, 2, SQL_C_SBIGINT, &v, 0, &ind))) result = v;
    }
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    return result;
}

void DirectOdbcClose(DirectOdbc* c) {
    if (!c) return;
    // A connected handle cannot be freed, so the disconnect comes first.
    SQLDisconnect(c->dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, c->dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, c->env);
    delete c;
}
