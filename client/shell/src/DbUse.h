// The pattern every use of a table follows: make sure the table's shared
// connection is open (reopen it with its connection string; on failure
// string 285 in a message box and the use's failure result), open one
// recordset, read or write, close.
#pragma once

#include <clientdb/recordsets.h>
#include <clientdb/userecordset.h>
#include <db/afxdb.h>
#include <db/schema.h>
#include <mfc/cstring.h>

#include <cstddef>
#include <memory>

namespace shell {

// The application's setup / event-log connection, opened when closed; null
// (after string 285) when it cannot be opened or there is no application.
CDatabase* SetupDb();
CDatabase* EventLogDb();

// A message box with a string of the table (OK button).
void ShowStringBox(UINT nID);

using clientdb::UseRecordset;

// The writes made while it lives go to the setup database in one
// transaction, committed when it ends (one commit instead of one per row).
class CWriteBatch {
public:
    CWriteBatch();
    ~CWriteBatch();
    CWriteBatch(const CWriteBatch&) = delete;
    CWriteBatch& operator=(const CWriteBatch&) = delete;

private:
    CDatabase* m_db;
    bool m_on = false;
};

// Held while the frame brings a user's own rows (event and alarm filters,
// audio options) in line with the devices: of stations that share one server
// and log the same user in together, one does it at a time, and the later one
// finds the rows the first added instead of adding them again. Taken on the
// setup connection when it is open; nothing on SQLite.
class CUserRowsLock {
public:
    explicit CUserRowsLock(int nUserID);
    ~CUserRowsLock();
    CUserRowsLock(const CUserRowsLock&) = delete;
    CUserRowsLock& operator=(const CUserRowsLock&) = delete;

private:
    std::unique_ptr<zyv::db::ServerLock> m_lock;
};

// The 64 flag columns of an access row: bound columns first .. first+63.
void ReadFlagColumns(CRecordset& rs, int first, BYTE* flags, int count);
// A Bool column as a byte (1 for a non-zero value).
inline BYTE BoolByte(BOOL v) { return v ? 1 : 0; }

}  // namespace shell
