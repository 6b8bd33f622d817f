// The ADO wrapper classes the journal and the maintenance tools use:
// CADODataBase runs statements on a connection, CADORecordSet walks the rows
// of a select with a client-side cursor (every row is read when it opens,
// in blocks of rows into buffers bound to the columns where they fit).
// Connection strings and SQL are in the Jet dialect (db/jet.h).
//
// Errors: Open and select failures raise _com_error, as ADO did. Execute
// returns FALSE on a failure (and keeps the error text) instead of hiding it:
// a statement that failed is never reported as run.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <db/afxdb.h>
#include <db/jet.h>

// The COM error of the ADO calls (comdef.h of the platform).
class _com_error {
public:
    explicit _com_error(HRESULT hr, std::string description = "") : hr_(hr), desc_(std::move(description)) {}
    HRESULT Error() const { return hr_; }
    const char* ErrorMessage() const { return desc_.c_str(); }
    const char* Description() const { return desc_.c_str(); }

private:
    HRESULT hr_;
    std::string desc_;
};

class CADORecordSet;
namespace zyv::db {
class Statement;
struct ResultColumn;
}  // namespace zyv::db

class CADODataBase {
public:
    CADODataBase();
    virtual ~CADODataBase();
    CADODataBase(const CADODataBase&) = delete;
    CADODataBase& operator=(const CADODataBase&) = delete;

    // TRUE when opened; FALSE (error text kept) otherwise.
    BOOL Open(LPCTSTR lpstrConnection = "", LPCTSTR lpstrUserID = "", LPCTSTR lpstrPassword = "");
    BOOL IsOpen() const;
    void Close();
    // Runs one statement in a transaction of its own (or the open one).
    BOOL Execute(LPCTSTR lpstrExec);
    // Runs one statement with '?' marks bound to the values (prepared once per
    // text and kept for the next call with the same text).
    BOOL Execute(LPCTSTR lpstrExec, const std::vector<CString>& params);
    BOOL Execute(LPCTSTR lpstrExec, const std::vector<LONG>& intParams, const std::vector<CString>& textParams);
    // The values in the order of the marks, of any kind.
    BOOL Execute(LPCTSTR lpstrExec, std::vector<zyv::db::BoundValue> values);
    // A select into rs; raises _com_error on failure.
    BOOL OpenRecordSet(LPCTSTR lpstrSelect, CADORecordSet& rs);
    // The same with values bound to its '?' marks.
    BOOL OpenRecordSet(LPCTSTR lpstrSelect, CADORecordSet& rs, const std::vector<zyv::db::BoundValue>& values);
    int GetRecordsAffected() const { return m_nRecordsAffected; }
    // Whether the last failed statement failed because the storage is full
    // (SQLite's full disk, PostgreSQL's disk_full); false after a success.
    BOOL IsLastErrorStorageFull() const { return m_bStorageFull; }
    // Inserts one row and returns the key the engine gave its counter column
    // lpszKeyColumn, read by the insert itself; 0, with the error text kept,
    // when no row was written. The '?' marks are bound to the values; the
    // statement is prepared once per text and connection, for every row
    // after (a new connection, as after Close or Open, prepares it anew).
    LONG InsertRow(LPCTSTR lpstrInsert, std::vector<zyv::db::BoundValue> values, LPCTSTR lpszKeyColumn);
    // The key the last INSERT on this connection wrote into a counter column;
    // 0 when it cannot be read. Session-local on both engines, so another
    // station's inserts do not change it.
    LONG ReadInsertedKey();

    BOOL BeginTransaction();
    BOOL CommitTransaction();
    BOOL RollbackTransaction();

    CString GetLastErrorString() const { return m_strLastError; }
    CDatabase& GetDatabase() { return m_db; }

private:
    struct Cache;
    BOOL Run(const std::string& sql, std::vector<zyv::db::BoundValue>* values);
    // The rows of an executed select into rs: in blocks (false, nothing kept,
    // when the driver reports anything but plain rows), or one by one.
    static bool ReadBlocks(zyv::db::Statement& st, const std::vector<zyv::db::ResultColumn>& columns,
                           CADORecordSet& rs);
    static void ReadEachRow(zyv::db::Statement& st, const std::vector<zyv::db::ResultColumn>& columns,
                            CADORecordSet& rs);
    std::string Dialect(const std::string& sql) const;
    CDatabase m_db;
    std::unique_ptr<Cache> m_cache;
    bool m_bTSql = false;  // opened from an SQL Server string
    std::string m_strCatalog;
    CString m_strLastError;
    int m_nRecordsAffected = 0;
    bool m_bStorageFull = false;
};

class CADORecordSet {
public:
    CADORecordSet() = default;
    explicit CADORecordSet(CADODataBase* pDb) : m_pDb(pDb) {}
    BOOL Open(LPCTSTR lpstrSelect);  // on the database given at construction
    BOOL Open(CADODataBase* pDb, LPCTSTR lpstrSelect);
    BOOL Open(LPCTSTR lpstrSelect, const std::vector<LONG>& intParams, const std::vector<CString>& textParams = {});
    void Close();
    BOOL IsOpen() const { return m_bOpen; }

    BOOL IsEOF() const { return m_nPos >= m_nRows; }
    BOOL IsEof() const { return IsEOF(); }
    BOOL IsBOF() const { return m_nPos < 0 || m_nRows == 0; }
    void MoveFirst() { m_nPos = 0; }
    void MoveLast() { m_nPos = m_nRows == 0 ? 0 : m_nRows - 1; }
    void MoveNext() {
        if (!IsEOF()) ++m_nPos;
    }
    void MovePrevious() {
        if (m_nPos >= 0) --m_nPos;
    }
    long GetRecordCount() const { return m_nRows; }
    int GetFieldCount() const { return static_cast<int>(m_names.size()); }
    CString GetFieldName(int nIndex) const;

    // By position (0-based) or by name; FALSE when the column or row is missing.
    // A NULL reads as 0 or the empty text (and IsFieldNull says so).
    BOOL GetFieldValue(int nIndex, LONG& value) const;
    BOOL GetFieldValue(int nIndex, short& value) const;  // 16-bit, sign-extended: true Yes/No reads -1
    BOOL GetFieldValue(int nIndex, CString& value) const;
    // The same text into a buffer the caller keeps (read row after row
    // without a new allocation for each).
    BOOL GetFieldValue(int nIndex, std::string& value) const;
    BOOL GetFieldValue(int nIndex, double& value) const;
    BOOL GetFieldValue(int nIndex, LONGLONG& value) const;  // 64-bit (BIGINT, sums)
    BOOL GetFieldValue(LPCTSTR lpFieldName, LONG& value) const;
    BOOL GetFieldValue(LPCTSTR lpFieldName, short& value) const;
    BOOL GetFieldValue(LPCTSTR lpFieldName, CString& value) const;
    BOOL GetFieldValue(LPCTSTR lpFieldName, LONGLONG& value) const;
    BOOL IsFieldNull(int nIndex) const;
    LONG GetLong(int nIndex) const {
        LONG v = 0;
        GetFieldValue(nIndex, v);
        return v;
    }
    short GetShort(int nIndex) const {
        short v = 0;
        GetFieldValue(nIndex, v);
        return v;
    }
    CString GetString(int nIndex) const {
        CString v;
        GetFieldValue(nIndex, v);
        return v;
    }

private:
    // A text's number (strtoll, strtod of it) is worked out when asked for.
    struct Cell {
        bool null = true;
        bool isText = false;
        int64_t i = 0;
        double d = 0;
        std::string s;
    };
    const Cell* At(int nIndex) const;
    int IndexOf(LPCTSTR name) const;
    friend class CADODataBase;
    CADODataBase* m_pDb = nullptr;
    std::vector<std::string> m_names;
    // A new row's GetFieldCount() cells, at the end.
    Cell* AddRow();
    // The rows, kChunkRows in each chunk (the last one filling), a row's
    // cells side by side: a long result is never moved as it grows.
    static constexpr size_t kChunkRows = 256;
    std::vector<std::vector<Cell>> m_chunks;
    long m_nRows = 0;
    long m_nPos = 0;
    bool m_bOpen = false;
};
