// The pattern every use of a table follows: make sure the table's shared
// connection is open (reopen it with its connection string; on failure
// string 285 in a message box and the use's failure result), open one
// recordset, read or write, close.
#pragma once

#include <clientdb/recordsets.h>
#include <clientdb/userecordset.h>
#include <db/afxdb.h>
#include <mfc/cstring.h>

#include <cstddef>

namespace shell {

// The application's setup / event-log connection, opened when closed; null
// (after string 285) when it cannot be opened or there is no application.
CDatabase* SetupDb();
CDatabase* EventLogDb();

// A message box with a string of the table (OK button).
void ShowStringBox(UINT nID);

// Copies a text into a fixed field, cut at a character boundary and
// zero-terminated.
void CopyText(char* dest, size_t size, const char* text);
template <size_t N>
void CopyText(char (&dest)[N], const CString& text) {
    CopyText(dest, N, text.GetString());
}
template <size_t N>
void CopyText(char (&dest)[N], const char* text) {
    CopyText(dest, N, text);
}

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

// The 64 flag columns of an access row: bound columns first .. first+63.
void ReadFlagColumns(CRecordset& rs, int first, BYTE* flags, int count);
// A Bool column as a byte (1 for a non-zero value).
inline BYTE BoolByte(BOOL v) { return v ? 1 : 0; }

}  // namespace shell
