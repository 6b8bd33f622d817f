// CDatabase, CRecordset and their helpers, as the system's code uses them,
// over ODBC (unixODBC). The Access files are SQLite files reached through the
// SQLite ODBC driver; a connection string may also point at a PostgreSQL
// server. Jet's dialect (bracketed names, Yes/No, date literals, COUNTER
// columns, case-insensitive text comparison) is mapped in db/jet.h, so call
// sites keep writing "[UserID] = %d".
//
// Differences from MFC that callers may rely on:
//  - A filter is checked: it may hold only column names, comparisons, AND/OR/
//    NOT, parentheses, numbers, TRUE/FALSE, date literals and text literals.
//    Text literals and '?' marks become bound parameters (AddFilterParam),
//    so nothing typed is ever pasted into SQL.
//  - RFX_Text refuses (CDBException) a value longer than its length limit in
//    characters, RFX_Int a value outside -32768..32767, as the Access engine
//    refused them.
//  - A Yes/No column is stored as -1/0 (as Access stored it); RFX_Bool reads
//    TRUE/FALSE, by-index reads of it give DBVT_BOOL.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <db/dbstring.h>
#include <win/types.h>

// ---- ODBC return codes and types the callers see ---------------------------
#ifndef SQL_SUCCESS
#ifndef ALREADY_HAVE_WINDOWS_TYPE
typedef signed short RETCODE;
#endif
#define SQL_SUCCESS 0
#define SQL_SUCCESS_WITH_INFO 1
#define SQL_NO_DATA 100
#define SQL_ERROR (-1)
#define SQL_INVALID_HANDLE (-2)
#define SQL_VARCHAR 12
#define SQL_CHAR 1
#define SQL_LONGVARCHAR (-1)
typedef struct tagTIMESTAMP_STRUCT {
    short year;
    unsigned short month;
    unsigned short day;
    unsigned short hour;
    unsigned short minute;
    unsigned short second;
    unsigned int fraction;
} TIMESTAMP_STRUCT;
#endif
static_assert(sizeof(TIMESTAMP_STRUCT) == 16, "TIMESTAMP_STRUCT layout");

#define AFX_SQL_ERROR 1000
#define AFX_SQL_ERROR_CONNECT_FAIL 1002
#define AFX_SQL_ERROR_RECORDSET_FORWARD_ONLY 1006
#define AFX_SQL_ERROR_NO_CURRENT_RECORD 1009
#define AFX_SQL_ERROR_FIELD_SCHEMA_MISMATCH 1010
#define AFX_SQL_ERROR_ILLEGAL_MODE 1011
#define AFX_SQL_ERROR_DATA_TRUNCATED 1017
#define AFX_SQL_ERROR_ROW_UPDATE_NOT_SUPPORTED 1019
#define AFX_SQL_ERROR_SQL_CONFORMANCE 1020
#define AFX_SQL_ERROR_INCORRECT_FILTER 1030  // our own: a filter we refuse

namespace zyv::db {
enum class Engine { None, SQLite, PostgreSQL };
class Connection;
class Statement;
struct BoundValue;
}  // namespace zyv::db

// ---- exceptions ------------------------------------------------------------
// Thrown as a heap pointer, as MFC does: catch (CDBException* e) { ...; e->Delete(); }
class CDBException : public CException {
public:
    explicit CDBException(RETCODE nRetCode = SQL_ERROR) : CException(TRUE), m_nRetCode(nRetCode) {}
    ~CDBException() override = default;
    BOOL GetErrorMessage(LPTSTR lpszError, UINT nMaxError, PUINT pnHelpContext = nullptr) const override;
    RETCODE m_nRetCode;
    CString m_strError;              // the driver's message text
    CString m_strStateNativeOrigin;  // "State:08001,Native:0,Origin:[...]"
    CString m_strState;              // the SQLSTATE alone ("53100")
    long m_nNativeError = 0;         // the engine's own error code (SQLite: 13 for a full disk)
};
[[noreturn]] void AfxThrowDBException(RETCODE nRetCode, const char* text, const char* state = "", long native = 0);

// ---- values ----------------------------------------------------------------
// A long binary value: the memory block and its length (CLongBinary of MFC;
// the block is an owned byte buffer here rather than an HGLOBAL).
class CLongBinary {
public:
    std::vector<BYTE> m_hData;
    SIZE_T m_dwDataLength = 0;
    void SetData(const void* p, SIZE_T n) {
        m_hData.assign(static_cast<const BYTE*>(p), static_cast<const BYTE*>(p) + n);
        m_dwDataLength = n;
    }
    const BYTE* GetData() const { return m_hData.data(); }
};

#define DBVT_NULL 0
#define DBVT_BOOL 1
#define DBVT_UCHAR 2
#define DBVT_SHORT 3
#define DBVT_LONG 4
#define DBVT_SINGLE 5
#define DBVT_DOUBLE 6
#define DBVT_DATE 7
#define DBVT_STRING 8
#define DBVT_BINARY 9
#define DBVT_ASTRING 10

class CDBVariant {
public:
    CDBVariant() = default;
    CDBVariant(const CDBVariant&) = delete;
    CDBVariant& operator=(const CDBVariant&) = delete;
    ~CDBVariant() { Clear(); }
    void Clear();
    DWORD m_dwType = DBVT_NULL;
    union {
        BOOL m_boolVal;
        unsigned char m_chVal;
        short m_iVal;
        LONG m_lVal;
        float m_fltVal;
        double m_dblVal;
        TIMESTAMP_STRUCT* m_pdate;
        CString* m_pstring;
        CLongBinary* m_pbinary;
    };
};

// ---- connection ------------------------------------------------------------
class CDatabase {
public:
    enum { openExclusive = 0x1, openReadOnly = 0x2, useCursorLib = 0x4, noOdbcDialog = 0x8, forceOdbcDialog = 0x10 };
    CDatabase();
    virtual ~CDatabase();
    CDatabase(const CDatabase&) = delete;
    CDatabase& operator=(const CDatabase&) = delete;

    // Throws CDBException* when the database cannot be opened (missing,
    // locked, unreadable or not a database file, or no server).
    virtual BOOL OpenEx(LPCTSTR lpszConnectString, DWORD dwOptions = 0);
    virtual BOOL Open(LPCTSTR lpszDSN, BOOL bExclusive = FALSE, BOOL bReadOnly = FALSE, LPCTSTR lpszConnect = "ODBC;",
                      BOOL bUseCursorLib = TRUE);
    virtual void Close();
    BOOL IsOpen() const;
    const CString& GetConnect() const { return m_strConnect; }
    BOOL CanUpdate() const;
    BOOL CanTransact() const;
    // Runs one statement (Jet dialect); throws CDBException* on failure.
    void ExecuteSQL(LPCTSTR lpszSQL);
    BOOL BeginTrans();
    BOOL CommitTrans();
    BOOL Rollback();
    void SetQueryTimeout(DWORD dwSeconds) { m_dwQueryTimeout = dwSeconds; }

    zyv::db::Engine GetEngine() const;
    zyv::db::Connection* GetConnection() const { return m_conn.get(); }

protected:
    CString m_strConnect;
    DWORD m_dwQueryTimeout = 15;
    BOOL m_bReadOnly = FALSE;
    std::unique_ptr<zyv::db::Connection> m_conn;
};

// ---- field exchange --------------------------------------------------------
class CRecordset;
class CFieldExchange {
public:
    enum FieldType { noFieldType = -1, outputColumn = 0, param = 1 };
    void SetFieldType(UINT nFieldType) { m_nFieldType = nFieldType; }
    UINT m_nFieldType = outputColumn;
    CRecordset* m_prs = nullptr;
};

void RFX_Long(CFieldExchange* pFX, LPCTSTR szName, LONG& value);
void RFX_Int(CFieldExchange* pFX, LPCTSTR szName, int& value);
void RFX_Bool(CFieldExchange* pFX, LPCTSTR szName, BOOL& value);
void RFX_Byte(CFieldExchange* pFX, LPCTSTR szName, BYTE& value);
void RFX_Double(CFieldExchange* pFX, LPCTSTR szName, double& value);
void RFX_Text(CFieldExchange* pFX, LPCTSTR szName, CString& value, int nMaxLength = 255, int nColumnType = SQL_VARCHAR,
              short nScale = 0);
void RFX_Date(CFieldExchange* pFX, LPCTSTR szName, TIMESTAMP_STRUCT& value);
void RFX_LongBinary(CFieldExchange* pFX, LPCTSTR szName, CLongBinary& value);

// ---- recordset -------------------------------------------------------------
class CRecordset {
public:
    enum OpenType { dynaset = 0, snapshot = 1, forwardOnly = 2, dynamic = 3, AFX_DB_USE_DEFAULT_TYPE = 0xFFFFFFFF };
    enum OpenOptions { none = 0x0, readOnly = 0x4, appendOnly = 0x8, executeDirect = 0x2000 };
    enum EditMode { noMode = 0, edit = 1, addnew = 2 };

    explicit CRecordset(CDatabase* pDatabase = nullptr);
    virtual ~CRecordset();
    CRecordset(const CRecordset&) = delete;
    CRecordset& operator=(const CRecordset&) = delete;

    virtual BOOL Open(UINT nOpenType = AFX_DB_USE_DEFAULT_TYPE, LPCTSTR lpszSQL = nullptr, DWORD dwOptions = none);
    virtual void Close();
    BOOL IsOpen() const;
    BOOL Requery();

    BOOL IsEOF() const { return m_bEOF; }
    BOOL IsBOF() const { return m_bBOF; }
    BOOL IsDeleted() const { return m_bDeleted; }
    void MoveFirst();
    void MoveNext();
    void MovePrev();
    void MoveLast();
    void Move(long nRows);
    void SetAbsolutePosition(long nRows);                   // 1-based
    long GetRecordCount() const { return m_lRecordCount; }  // rows seen so far
    BOOL CanUpdate() const;
    BOOL CanAppend() const { return CanUpdate(); }
    BOOL CanScroll() const { return TRUE; }
    BOOL CanTransact() const;

    void AddNew();
    void Edit();
    BOOL Update();
    void Delete();
    void CancelUpdate();
    // Adds `count` rows in their order: for row i, fill(i) sets the members
    // as between AddNew and Update. Rows that set the same columns go to the
    // engine several to a statement. A row that is refused (a value the
    // Access engine refused, or the engine's own refusal) is left out and
    // reported to refused(i) when given; the other rows are still added.
    // Returns the number of rows added; the current row is kept.
    size_t AddRows(size_t count, const std::function<void(size_t)>& fill,
                   const std::function<void(size_t)>& refused = nullptr);
    int GetEditMode() const { return m_nEditMode; }
    // The key (column 0) of the row the last add-mode Update wrote: the value
    // given, or the one the engine assigned to a counter key, read on the same
    // connection (never looked up again by other columns: another station may
    // add an equal row meanwhile). 0 before any such Update, and after one
    // that wrote no row.
    LONG GetInsertedKey() const { return m_lInsertedKey; }

    void SetFieldDirty(void* pv, BOOL bDirty = TRUE);
    void SetFieldNull(void* pv, BOOL bNull = TRUE);
    BOOL IsFieldDirty(void* pv);
    BOOL IsFieldNull(void* pv);

    void GetFieldValue(short nIndex, CDBVariant& varValue, short nFieldType = -1);
    void GetFieldValue(short nIndex, CString& strValue);
    void GetFieldValue(LPCTSTR lpszName, CDBVariant& varValue, short nFieldType = -1);
    void GetFieldValue(LPCTSTR lpszName, CString& strValue);
    short GetODBCFieldCount() const { return static_cast<short>(m_fields.size()); }

    // Texts read in place, for a caller that copies a table's texts into
    // fixed records of its own (one copy fewer per value). Set before Open:
    // rows read in blocks then leave the text members as they were, and
    // GetTextInPlace gives the current row's text straight from the row
    // buffers. The recordset is then read-only (Edit, AddNew and Delete
    // refuse it).
    void SetTextsInPlace(BOOL bInPlace) { m_bTextsInPlace = bInPlace != FALSE; }
    // The current row's text of the bound text member (zero-terminated, ""
    // for NULL): from the row buffers while texts are read in place and the
    // row came in a block, valid until the next move; otherwise the member's
    // own text. nullptr when the member is no bound text field.
    LPCTSTR GetTextInPlace(const CString& member) const;

    // Binds the value of the next '?' of m_strFilter (in order of appearance).
    void AddFilterParam(const CString& text);
    void AddFilterParam(LONG value);
    void ClearFilterParams();

    virtual CString GetDefaultConnect();
    virtual CString GetDefaultSQL();
    virtual void DoFieldExchange(CFieldExchange* pFX);
    // Text of the last SELECT, as sent to the engine (for tests and traces).
    const std::string& GetSQL() const { return m_strSQLSent; }

    CString m_strFilter;
    CString m_strSort;
    UINT m_nFields = 0;
    UINT m_nParams = 0;
    UINT m_nDefaultType = snapshot;
    CDatabase* m_pDatabase = nullptr;

    // Internal: a field registered by an RFX_ call.
    enum class Kind { Long, Int, Bool, Byte, Double, Text, Date, Binary };
    struct Field {
        std::string name;  // as written in the RFX_ call ("[Name]")
        Kind kind;
        void* ptr;
        int maxLength;
        bool null = false;
        bool dirty = false;
    };
    void RegisterField(const char* name, Kind kind, void* ptr, int maxLength = 0);
    // The bound fields in binding order (binds them on first use).
    const std::vector<Field>& GetBoundFields() {
        Bind();
        return m_fields;
    }

private:
    struct Param;
    struct Snapshot;
    struct Block;
    void Bind();
    void Execute();
    void FetchNext();
    bool ReadRow();
    void LoadCurrent();
    void LoadFromBlock();
    void SetKey();
    void ThrowIfNoCurrent() const;
    void ClearMembers();
    bool FieldChanged(size_t i) const;
    Field* FindField(void* pv);
    void ReadValue(short nIndex, CDBVariant& var) const;
    // Runs a write through m_write; the rows it touched.
    int64_t RunWrite(const std::string& sql, std::vector<zyv::db::BoundValue>&& values);
    // The key the engine gave the row just inserted on the connection.
    LONG ReadInsertedKey();
    // The columns an Update in add mode writes and their values.
    void InsertColumns(std::string& cols, size_t& count, std::vector<zyv::db::BoundValue>& values);

    std::vector<Field> m_fields;
    bool m_bBound = false;
    std::unique_ptr<Block> m_block;  // bound buffers of a block cursor (before m_stmt: freed after it)
    std::unique_ptr<zyv::db::Statement> m_stmt;
    // The last INSERT, UPDATE or DELETE, kept prepared: rows written one after
    // another through the recordset bind their values into it instead of
    // preparing the same text again for every row.
    std::unique_ptr<zyv::db::Statement> m_write;
    std::string m_strWriteSQL;
    zyv::db::Connection* m_pWriteConn = nullptr;
    std::string m_strSQLSent;
    std::vector<std::unique_ptr<Param>> m_filterParams;
    std::vector<zyv::db::BoundValue> m_whereParams;
    std::unique_ptr<Snapshot> m_snapshot;  // values at Edit/AddNew
    std::unique_ptr<Snapshot> m_saved;     // the current row while adding
    std::string m_text;
    std::string m_strKeyName;
    LONG m_lKey = 0;          // key (column 0) of the current row
    LONG m_lInsertedKey = 0;  // key of the last row an add-mode Update wrote
    long m_lCurrent = -1;     // 0-based position of the current row
    long m_lRecordCount = 0;
    BOOL m_bEOF = TRUE, m_bBOF = TRUE, m_bDeleted = FALSE;
    int m_nEditMode = noMode;
    bool m_bReadOnly = false;
    bool m_bOpen = false;
    bool m_bNoBlock = false;  // a text outgrew its buffer: read row by row
    bool m_bTextsInPlace = false;
    bool m_bRowInBlock = false;       // the current row's values are in the block buffers
    mutable size_t m_nNextField = 0;  // where GetTextInPlace looks first (fields are read in order)
};

// Run-time class information (DECLARE_DYNAMIC) of the recordset classes: the
// class name can be asked at run time.
#define DECLARE_DYNAMIC_RECORDSET(cls)              \
public:                                             \
    static const char* ClassName() { return #cls; } \
    virtual const char* GetRuntimeClassName() const { return #cls; }
