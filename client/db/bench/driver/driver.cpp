/*
 * Runs SQL through raw ODBC handles, so that a driver's own reading and inserting can be measured.
 * Open makes a Session that owns the environment and connection handles, and the caller hands it
 * back to Close. In between, the other functions borrow the connection and keep their statement
 * handles local to the call. Clear creates the table that Insert writes to, so on a new database
 * it has to run first.
 */
#include "driver.h"

#include <sql.h>
#include <sqlext.h>

#include <cstring>
#include <stdexcept>
#include <vector>

namespace benchdriver {

struct Session {
    // Both start as null handles so that Close can tell what there is to free.
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
};

Session* Open(const std::string& cs) {
    auto* s = new Session;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &s->env);
    // The ODBC version must be set before a connection handle can be allocated from the
    // environment.
    SQLSetEnvAttr(s->env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, s->env, &s->dbc);
    if (!SQL_SUCCEEDED(SQLDriverConnect(s->dbc, nullptr, (SQLCHAR*)cs.c_str(), SQL_NTS, nullptr, 0, nullptr,
                                        SQL_DRIVER_NOPROMPT))) {
        // Close also takes a session that never connected: the disconnect then fails without
        // effect and the handles are freed.
        Close(s);
        throw std::runtime_error("cannot connect through the driver");
    }
    return s;
}

void Close(Session* s) {
    // The order is fixed by ODBC: a connection must be disconnected before its handle is freed,
    // and the environment can go only after its connections.
    if (s->dbc != SQL_NULL_HDBC) {
        SQLDisconnect(s->dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, s->dbc);
    }
    if (s->env != SQL_NULL_HENV) SQLFreeHandle(SQL_HANDLE_ENV, s->env);
    delete s;
}

int64_t ReadAll(Session* s, const std::string& sql, int64_t& sink) {
    constexpr SQLULEN kBlock = 64;
    // Bytes per text cell, terminator included, and so the distance between rows: the text of row
    // 2 starts at byte 2042.
    constexpr SQLLEN kText = 1021;
    SQLHSTMT st;
    SQLAllocHandle(SQL_HANDLE_STMT, s->dbc, &st);
    SQLULEN got = 0;
    SQLSetStmtAttr(st, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(kBlock), 0);
    // Each fetch writes its row count here; 100,000 rows come as 1,562 full blocks and a last one
    // of 32.
    SQLSetStmtAttr(st, SQL_ATTR_ROWS_FETCHED_PTR, &got, 0);
    SQLExecDirect(st, (SQLCHAR*)sql.c_str(), SQL_NTS);
    // Four number columns share one array, 64 slots apiece; column 6 takes the fourth slice, from
    // slot 192.
    std::vector<SQLBIGINT> ints(4 * kBlock);
    std::vector<char> name(kText * kBlock), desc(kText * kBlock);
    // A NULL needs an indicator to be reported in; a column bound without one would make the fetch
    // fail.
    std::vector<SQLLEN> ind(6 * kBlock);
    SQLBindCol(st, 1, SQL_C_SBIGINT, &ints[0], sizeof(SQLBIGINT), &ind[0]);
    SQLBindCol(st, 2, SQL_C_SBIGINT, &ints[kBlock], sizeof(SQLBIGINT), &ind[kBlock]);
    SQLBindCol(st, 3, SQL_C_SBIGINT, &ints[2 * kBlock], sizeof(SQLBIGINT), &ind[2 * kBlock]);
    SQLBindCol(st, 4, SQL_C_CHAR, name.data(), kText, &ind[3 * kBlock]);
    SQLBindCol(st, 5, SQL_C_CHAR, desc.data(), kText, &ind[4 * kBlock]);
    SQLBindCol(st, 6, SQL_C_SBIGINT, &ints[3 * kBlock], sizeof(SQLBIGINT), &ind[5 * kBlock]);
    int64_t rows = 0;
    std::string n, d;
    // The end of the rows is SQL_NO_DATA, which does not count as success and ends the loop.
    while (SQL_SUCCEEDED(SQLFetch(st)) && got > 0) {
        for (SQLULEN r = 0; r < got; ++r) {
            n.assign(&name[r * kText]);
            d.assign(&desc[r * kText]);
            sink += ints[r] + ints[kBlock + r] + ints[2 * kBlock + r] + ints[3 * kBlock + r] +
                    static_cast<int64_t>(n.size() + d.size());
        }
        rows += static_cast<int64_t>(got);
    }
    SQLFreeHandle(SQL_HANDLE_STMT, st);
    return rows;
}

void Exec(Session* s, const std::string& sql) {
    SQLHSTMT st;
    SQLAllocHandle(SQL_HANDLE_STMT, s->dbc, &st);
    SQLExecDirect(st, (SQLCHAR*)sql.c_str(), SQL_NTS);
    SQLFreeHandle(SQL_HANDLE_STMT, st);
}

void Clear(Session* s, const char* table) {
    Exec(s, std::string("CREATE TABLE IF NOT EXISTS ") + table +
                " (LogonID INTEGER PRIMARY KEY AUTOINCREMENT, UserID INTEGER, PCTime INTEGER, Name TEXT)");
    Exec(s, std::string("DELETE FROM ") + table);
}

void Insert(Session* s, const char* table, int rows) {
    // With autocommit on, every execute would be a transaction of its own.
    SQLSetConnectAttr(s->dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0);
    SQLHSTMT st;
    SQLAllocHandle(SQL_HANDLE_STMT, s->dbc, &st);
    std::string sql = std::string("INSERT INTO ") + table + " (UserID, PCTime, Name) VALUES (?, ?, ?)";
    SQLPrepare(st, (SQLCHAR*)sql.c_str(), SQL_NTS);
    // Bound by address: SQLExecute reads the current values, so the loop only assigns them. Row 5
    // sends 5 and 1700000005.
    SQLINTEGER user = 0, time = 0;
    char name[] = "Администратор";
    // The length leaves out the terminator that sizeof counts.
    SQLLEN zero = 0, len = static_cast<SQLLEN>(sizeof name - 1);
    SQLBindParameter(st, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &user, 0, &zero);
    SQLBindParameter(st, 2, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &time, 0, &zero);
    SQLBindParameter(st, 3, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 255, 0, name, sizeof name, &len);
    for (int i = 0; i < rows; ++i) {
        user = i;
        time = 1700000000 + i;
        if (!SQL_SUCCEEDED(SQLExecute(st))) throw std::runtime_error("insert failed");
    }
    SQLFreeHandle(SQL_HANDLE_STMT, st);
    SQLEndTran(SQL_HANDLE_DBC, s->dbc, SQL_COMMIT);
    // Back to autocommit, so that the DELETE of a following Clear commits by itself.
    SQLSetConnectAttr(s->dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
}

}  // namespace benchdriver
