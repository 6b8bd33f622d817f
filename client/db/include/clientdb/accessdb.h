// Access database files outside the recordsets: creating an empty file
// through the driver's configuration entry, and compacting a file in place.
#pragma once

#include <mfc/cstring.h>
#include <win/types.h>

// Hands the attribute list ("key=value\0...\0\0") to the Access driver's
// configuration entry (ODBC_ADD_DSN). 1 when the driver accepted it, else 0;
// never throws. With CREATE_DB="<path>" General it creates an empty file.
int RegisterAccessDataSource(LPCSTR lpszAttributes);

// Compacts a database file. The compacted copy is written to a temporary
// file in the database's own folder and takes the database's name in one
// rename only after the compaction succeeded, so a failure leaves the
// database as it was.
class CAccessCompactRepair {
public:
    CAccessCompactRepair();
    virtual ~CAccessCompactRepair();

    // 1 when dbPath was replaced by its compacted copy, else 0 (GetErrorText).
    int CompactAndRepair(const CString& dbPath, const CString& password);
    // Writes a compacted copy of src to dst. 1 on success, else 0.
    int CompactDatabase(const CString& src, const CString& dst, const CString& password);
    CString GetErrorText() const { return m_strError; }

    // The temporary file CompactAndRepair compacts into: the database's folder
    // (up to its last separator; none for a bare name) and
    // "acs_tmp_db_cmpct__rpr.mdb".
    static CString TemporaryPath(const CString& dbPath);
    // The connection texts of the two ends of a compaction.
    static CString SourceConnect(const CString& src, const CString& password);
    static CString DestinationConnect(const CString& dst, const CString& password);

protected:
    CString m_strError;
};
