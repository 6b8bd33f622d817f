// CRecordset over one ODBC statement. A recordset reads its rows forward from
// the engine; moving backwards re-runs the query and skips to the row. Edits
// and deletions address the current row by its key (column 0), as a
// keyset-driven cursor does.
#include <algorithm>
#include <cstring>

#include "odbc.h"

using zyv::db::BoundValue;
using zyv::db::Engine;
using zyv::db::QuoteIdentifier;

// One value for a parameter of the filter. Open copies these values in the order they were added,
// so a later change of the list does not reach a query already built.
struct CRecordset::Param {
    BoundValue value;
};

namespace {

// A copy of one member's value. Long, Int, Bool and Byte share i and the other kinds have a slot
// each, so a default Value stands for zero, the empty text or no bytes, whatever the kind.
struct Value {
    int64_t i = 0;
    double d = 0;
    std::string s;
    TIMESTAMP_STRUCT ts{};
    std::vector<BYTE> b;
    bool null = false;
};

}  // namespace

// A copy of the bound members, with values[i] belonging to m_fields[i]. AddNew makes two: m_saved
// to return to the row it left, m_snapshot to tell which fields were set since.
struct CRecordset::Snapshot {
    std::vector<Value> values;
};

// Rows are read in blocks into buffers bound to the columns (one call to the
// driver per block instead of one per column and row). A text that does not
// fit its buffer (a value longer than the field's limit, written by someone
// else) makes the recordset run its query again and read row by row.
struct CRecordset::Block {
    static constexpr SQLULEN kRows = 64;
    using Column = zyv::db::BoundColumn;
    std::vector<Column> columns;
    // The driver writes this count itself, through the address given in Execute, so the block must
    // stay where it is while its statement lives.
    SQLULEN fetched = 0;  // rows in the buffers
    SQLULEN pos = 0;      // the current row among them
    bool started = false;
    // Includes the current row. When a block turns out to hold a cut text, this is the number of
    // rows the repeated query has to skip.
    long delivered = 0;  // rows handed out since the query ran

    // One unfit field sends the whole recordset to row by row reading. The limit of 1024
    // characters bounds a text column at 1024 * 4 + 1 = 4097 bytes a row, or 262208 bytes for a
    // block of 64 rows.
    static bool Fits(const std::vector<CRecordset::Field>& fields) {
        for (const auto& f : fields) {
            if (f.kind == CRecordset::Kind::Binary) return false;
            if (f.kind == CRecordset::Kind::Text && (f.maxLength <= 0 || f.maxLength > 1024)) return false;
        }
        return true;
    }
    // Looks through the whole block, not just the current row, so that a cut text is found before
    // any row of its block has been handed out.
    bool Truncated() const {
        for (const Column& c : columns)
            for (SQLULEN r = 0; r < fetched; ++r)
                if (c.Cut(r)) return true;
        return false;
    }
};

namespace {

// Reads through the pointer the field was registered with, so the cast has to match the kind the
// RFX function gave it.
Value Save(const CRecordset::Field& f) {
    Value v;
    v.null = f.null;
    switch (f.kind) {
    case CRecordset::Kind::Long: v.i = *static_cast<LONG*>(f.ptr); break;
    case CRecordset::Kind::Int: v.i = *static_cast<int*>(f.ptr); break;
    // Brought to 0 or 1, so a BOOL that goes from 1 to another nonzero value does not count as
    // changed.
    case CRecordset::Kind::Bool: v.i = *static_cast<BOOL*>(f.ptr) ? 1 : 0; break;
    case CRecordset::Kind::Byte: v.i = *static_cast<BYTE*>(f.ptr); break;
    case CRecordset::Kind::Double: v.d = *static_cast<double*>(f.ptr); break;
    case CRecordset::Kind::Text: v.s = static_cast<CString*>(f.ptr)->GetString(); break;
    case CRecordset::Kind::Date: v.ts = *static_cast<TIMESTAMP_STRUCT*>(f.ptr); break;
    case CRecordset::Kind::Binary: {
        auto* lb = static_cast<CLongBinary*>(f.ptr);
        // Takes the smaller of the stated length and the bytes held, so a length larger than the
        // buffer cannot read past its end.
        v.b.assign(lb->m_hData.begin(), lb->m_hData.begin() + std::min<size_t>(lb->m_dwDataLength, lb->m_hData.size()));
        break;
    }
    }
    return v;
}

// Puts the value and the null flag back but leaves dirty alone; the callers clear or set it
// themselves.
void Restore(CRecordset::Field& f, const Value& v) {
    f.null = v.null;
    switch (f.kind) {
    case CRecordset::Kind::Long: *static_cast<LONG*>(f.ptr) = static_cast<LONG>(v.i); break;
    case CRecordset::Kind::Int: *static_cast<int*>(f.ptr) = static_cast<int>(v.i); break;
    case CRecordset::Kind::Bool: *static_cast<BOOL*>(f.ptr) = v.i ? TRUE : FALSE; break;
    case CRecordset::Kind::Byte: *static_cast<BYTE*>(f.ptr) = static_cast<BYTE>(v.i); break;
    case CRecordset::Kind::Double: *static_cast<double*>(f.ptr) = v.d; break;
    case CRecordset::Kind::Text: *static_cast<CString*>(f.ptr) = v.s.c_str(); break;
    case CRecordset::Kind::Date: *static_cast<TIMESTAMP_STRUCT*>(f.ptr) = v.ts; break;
    case CRecordset::Kind::Binary: static_cast<CLongBinary*>(f.ptr)->SetData(v.b.data(), v.b.size()); break;
    }
}

// Compares the slot the kind uses and ignores the null flags: a NULL read as 0 and a 0 are the
// same here, and the difference has to come from the dirty mark. A NaN differs from itself, so
// such a field counts as changed.
bool Same(CRecordset::Kind k, const Value& a, const Value& b) {
    switch (k) {
    case CRecordset::Kind::Double: return a.d == b.d;
    case CRecordset::Kind::Text: return a.s == b.s;
    // A byte comparison works because the struct has no gaps: six 16-bit parts and a 32-bit
    // fraction make 6 * 2 + 4 = 16 bytes.
    case CRecordset::Kind::Date: return std::memcmp(&a.ts, &b.ts, sizeof a.ts) == 0;
    case CRecordset::Kind::Binary: return a.b == b.b;
    default: return a.i == b.i;
    }
}

// The value written for a field; checks what the Access engine refused.
BoundValue ToBound(const CRecordset::Field& f) {
    BoundValue b;
    switch (f.kind) {
    case CRecordset::Kind::Long: b = BoundValue::OfInt(*static_cast<LONG*>(f.ptr)); break;
    case CRecordset::Kind::Int: {
        int v = *static_cast<int*>(f.ptr);
        // The member is a 32-bit int but the column holds 16 bits: 32767 passes, 32768 throws
        // instead of being cut to -32768.
        if (v < -32768 || v > 32767)
            AfxThrowDBException(AFX_SQL_ERROR, ("Numeric value out of range for the 16-bit column " + f.name).c_str(),
                                "22003");
        b = BoundValue::OfInt(v);
        break;
    }
    // True goes out as -1, the value Access uses for it. On reading, any nonzero value becomes
    // TRUE.
    case CRecordset::Kind::Bool: b = BoundValue::OfInt(*static_cast<BOOL*>(f.ptr) ? -1 : 0); break;
    case CRecordset::Kind::Byte: b = BoundValue::OfInt(*static_cast<BYTE*>(f.ptr)); break;
    case CRecordset::Kind::Double:
        b.type = BoundValue::Double;
        b.d = *static_cast<double*>(f.ptr);
        break;
    case CRecordset::Kind::Text: {
        std::string s = static_cast<CString*>(f.ptr)->GetString();
        // The limit counts characters, not bytes: a text of ten two-byte letters takes 20 bytes
        // and still fits a limit of 10. A limit of 0 or less means no check.
        if (f.maxLength > 0 && zyv::db::Utf8Length(s) > static_cast<size_t>(f.maxLength))
            AfxThrowDBException(
                AFX_SQL_ERROR_DATA_TRUNCATED,
                ("The field is too small to accept the amount of data you attempted to add: " + f.name).c_str(),
                "22001");
        b = BoundValue::OfText(std::move(s));
        break;
    }
    case CRecordset::Kind::Date:
        b.type = BoundValue::Date;
        b.ts = *static_cast<TIMESTAMP_STRUCT*>(f.ptr);
        break;
    case CRecordset::Kind::Binary: {
        auto* lb = static_cast<CLongBinary*>(f.ptr);
        b.type = BoundValue::Binary;
        b.b.assign(lb->m_hData.begin(), lb->m_hData.begin() + std::min<size_t>(lb->m_dwDataLength, lb->m_hData.size()));
        break;
    }
    }
    // Done last, so the range and length checks above also apply to a field that is then sent as
    // NULL.
    if (f.null) b.type = BoundValue::Null;
    return b;
}

// "?, ?, ?" for n values.
std::string Marks(size_t n) {
    std::string m;
    for (size_t i = 0; i < n; ++i) m += i ? ", ?" : "?";
    return m;
}

// Takes off one pair of Access brackets: "[Name]" gives "Name" and "[]" gives an empty name. A
// lone "[" is shorter than two characters and stays as it is.
std::string Bare(const std::string& name) {
    if (name.size() >= 2 && name.front() == '[' && name.back() == ']') return name.substr(1, name.size() - 2);
    return name;
}

bool SameNameNoCase(const std::string& a, const std::string& b) {
    // The sizes are compared first because std::equal reads as many characters of b as a has. The
    // casts are needed since tolower is undefined for a negative char, which a UTF-8 byte can be.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

// ---- RFX --------------------------------------------------------------------

void RFX_Long(CFieldExchange* pFX, LPCTSTR szName, LONG& value) {
    // No value moves here. Each RFX function notes a column's name, kind and member address;
    // LoadFromBlock or LoadCurrent later writes every row read through that address.
    pFX->m_prs->RegisterField(szName, CRecordset::Kind::Long, &value);
}
void RFX_Int(CFieldExchange* pFX, LPCTSTR szName, int& value) {
    pFX->m_prs->RegisterField(szName, CRecordset::Kind::Int, &value);
}
void RFX_Bool(CFieldExchange* pFX, LPCTSTR szName, BOOL& value) {
    pFX->m_prs->RegisterField(szName, CRecordset::Kind::Bool, &value);
}
void RFX_Byte(CFieldExchange* pFX, LPCTSTR szName, BYTE& value) {
    pFX->m_prs->RegisterField(szName, CRecordset::Kind::Byte, &value);
}
void RFX_Double(CFieldExchange* pFX, LPCTSTR szName, double& value) {
    pFX->m_prs->RegisterField(szName, CRecordset::Kind::Double, &value);
}
void RFX_Text(CFieldExchange* pFX, LPCTSTR szName, CString& value, int nMaxLength, int, short) {
    // The maximum length is kept with the field: it sizes the read buffer in Execute and is the
    // limit ToBound checks on writing. The last two arguments are not used.
    pFX->m_prs->RegisterField(szName, CRecordset::Kind::Text, &value, nMaxLength);
}
void RFX_Date(CFieldExchange* pFX, LPCTSTR szName, TIMESTAMP_STRUCT& value) {
    pFX->m_prs->RegisterField(szName, CRecordset::Kind::Date, &value);
}
void RFX_LongBinary(CFieldExchange* pFX, LPCTSTR szName, CLongBinary& value) {
    pFX->m_prs->RegisterField(szName, CRecordset::Kind::Binary, &value);
}

// ---- CRecordset -------------------------------------------------------------

CRecordset::CRecordset(CDatabase* pDatabase) : m_pDatabase(pDatabase) {}

CRecordset::~CRecordset() {
    // The derived class's members are gone already: close without touching them.
    m_nEditMode = noMode;
    m_saved.reset();
    m_snapshot.reset();
    m_write.reset();
    // The statement goes before the block, since the driver holds the addresses of the block's
    // buffers until the statement is freed.
    m_stmt.reset();
    m_block.reset();
    m_bOpen = false;
}

CString CRecordset::GetDefaultConnect() { return CString("ODBC;"); }
CString CRecordset::GetDefaultSQL() { return CString(); }
void CRecordset::DoFieldExchange(CFieldExchange*) {}

// The order of the calls fixes the column order: the field at index i is column i + 1 of the
// query. Calls after the binding is complete are ignored, so running the exchange again adds no
// duplicates.
void CRecordset::RegisterField(const char* name, Kind kind, void* ptr, int maxLength) {
    if (m_bBound) return;
    Field f;
    f.name = name ? name : "";
    f.kind = kind;
    f.ptr = ptr;
    f.maxLength = maxLength;
    m_fields.push_back(std::move(f));
}

// Runs the derived class's DoFieldExchange one time to collect the fields. It is called from Open
// and from the field setters, so it cannot be left to the constructor, where the derived override
// is not yet reachable.
void CRecordset::Bind() {
    if (m_bBound) return;
    CFieldExchange fx;
    fx.m_prs = this;
    DoFieldExchange(&fx);
    // Set after the exchange: RegisterField drops its calls once this is true.
    m_bBound = true;
    if (m_fields.empty())
        AfxThrowDBException(AFX_SQL_ERROR_FIELD_SCHEMA_MISMATCH, "The recordset binds no column", "07009");
    // The first field registered is the key by which Update and Delete find the row, so a derived
    // class has to exchange its key column first.
    m_strKeyName = m_fields[0].name;
}

BOOL CRecordset::IsOpen() const { return m_bOpen; }

// Builds the SELECT from the bound fields, the filter and the sort, then runs it and stands on the
// first row. An open recordset is closed first, which drops an unfinished edit. Failures are
// thrown; the result is TRUE otherwise.
BOOL CRecordset::Open(UINT nOpenType, LPCTSTR lpszSQL, DWORD dwOptions) {
    if (m_bOpen) Close();
    if (!m_pDatabase || !m_pDatabase->IsOpen())
        AfxThrowDBException(AFX_SQL_ERROR_ILLEGAL_MODE, "The recordset's database is not open", "08003");
    Bind();
    Engine engine = m_pDatabase->GetEngine();
    // The argument is a table name, not a statement, because it is quoted as one identifier below.
    // Null or empty falls back to the class's own table.
    std::string table = (lpszSQL && *lpszSQL) ? std::string(lpszSQL) : std::string(GetDefaultSQL().GetString());
    std::string sql = "SELECT ";
    // Columns are named in the order of m_fields, which is what lets the loaders match them by
    // position alone.
    for (size_t i = 0; i < m_fields.size(); ++i) {
        if (i) sql += ", ";
        sql += QuoteIdentifier(m_fields[i].name, engine);
    }
    sql += " FROM " + QuoteIdentifier(table, engine);
    std::vector<BoundValue> explicitParams;
    for (auto& p : m_filterParams) explicitParams.push_back(p->value);
    zyv::db::TranslatedSql where = zyv::db::TranslateFilter(m_strFilter.GetString(), engine, explicitParams);
    if (!where.sql.empty()) sql += " WHERE " + where.sql;
    std::string sort = zyv::db::TranslateSort(m_strSort.GetString(), engine);
    if (!sort.empty()) sql += " ORDER BY " + sort;
    // The text and its parameters are kept, since moving backwards and Requery run this same query
    // again. A changed filter, sort or parameter list takes effect at the next Open.
    m_strSQLSent = sql;
    m_whereParams = std::move(where.params);
    // Texts read in place leave the CString members unfilled, so a snapshot or an edit made from
    // them would not hold the row's values; such a recordset is therefore read-only.
    m_bReadOnly = (dwOptions & readOnly) != 0 || !m_pDatabase->CanUpdate() || m_bTextsInPlace;
    m_bOpen = true;
    try {
        Execute();
    } catch (...) {
        // A query that fails leaves the recordset closed, and the exception goes on to the caller.
        m_bOpen = false;
        m_stmt.reset();
        throw;
    }
    return TRUE;
}

// Runs the kept query from the start on a new statement and reads its first row. Open, Requery and
// the moves that cannot go forward from the current position all come through here.
void CRecordset::Execute() {
    // Statement first, then block: the old statement still refers to the block's buffers and its
    // row count.
    m_stmt.reset();
    m_block.reset();
    m_stmt = std::make_unique<zyv::db::Statement>(*m_pDatabase->GetConnection());
    if (!m_bNoBlock && Block::Fits(m_fields)) {
        SQLHSTMT h = m_stmt->h();
        auto block = std::make_unique<Block>();
        // Both attributes are needed: without the fetched count the number of valid rows in the
        // buffers would be unknown. The size is a plain integer passed in a pointer argument, as
        // ODBC asks for such attributes.
        if (SQL_SUCCEEDED(SQLSetStmtAttr(h, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(Block::kRows), 0)) &&
            SQL_SUCCEEDED(SQLSetStmtAttr(h, SQL_ATTR_ROWS_FETCHED_PTR, &block->fetched, 0))) {
            for (size_t i = 0; i < m_fields.size(); ++i) {
                const Field& f = m_fields[i];
                Block::Column c;
                switch (f.kind) {
                case Kind::Double:
                    c.ctype = SQL_C_DOUBLE;
                    c.width = sizeof(double);
                    break;
                case Kind::Text:
                    c.ctype = SQL_C_CHAR;
                    // The extra byte is for the terminating zero: a limit of 50 characters gives
                    // 50 * 4 + 1 = 201 bytes.
                    c.width = f.maxLength * 4 + 1;
                    break;  // UTF-8: up to 4 bytes a character
                case Kind::Date:
                    c.ctype = SQL_C_TYPE_TIMESTAMP;
                    c.width = sizeof(TIMESTAMP_STRUCT);
                    break;
                default:
                    // Long, Int, Bool and Byte are all fetched as 64-bit integers; LoadFromBlock
                    // narrows each to its member's type.
                    c.ctype = SQL_C_SBIGINT;
                    c.width = sizeof(SQLBIGINT);
                    break;
                }
                // Built anew in the vector, since c carries just the type and width and has no
                // buffer of its own.
                block->columns.emplace_back(c.ctype, c.width, Block::kRows);
            }
            m_block = std::move(block);
        } else {
            // The size may have been accepted before the second call failed. Without this, each
            // fetch would still advance by 64 rows while the row by row path reads one.
            SQLSetStmtAttr(h, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(1), 0);
        }
    }
    m_stmt->ExecDirect(m_strSQLSent, m_whereParams);
    if (m_block) {
        // Bound once the vector is complete and before the first fetch. The driver keeps these
        // addresses, so the columns' buffers must not be reallocated afterwards.
        for (size_t i = 0; i < m_block->columns.size(); ++i) {
            Block::Column& c = m_block->columns[i];
            zyv::db::Check(SQL_HANDLE_STMT, m_stmt->h(),
                           SQLBindCol(m_stmt->h(), static_cast<SQLUSMALLINT>(i + 1), c.ctype, c.data.get(), c.width,
                                      c.ind.data()),
                           "SQLBindCol");
        }
    }
    m_lCurrent = -1;
    m_nEditMode = noMode;
    m_bDeleted = FALSE;
    // The first row is read at once, so a recordset with rows stands on row 0 after a run. With no
    // rows both end marks are set and the members are cleared.
    if (ReadRow()) {
        m_lCurrent = 0;
        // Keeps a higher count reached by an earlier pass, so going back to the start does not
        // forget how far the rows were read.
        m_lRecordCount = std::max(m_lRecordCount, 1L);
        m_bEOF = m_bBOF = FALSE;
    } else {
        ClearMembers();
        m_bEOF = m_bBOF = TRUE;
    }
}

// Fetches the next row into the members; false at the end (members kept).
bool CRecordset::ReadRow() {
    // MoveLast drops the statement once it has read to the end, so a missing statement counts as
    // the end of the rows.
    if (!m_stmt) return false;
    // Cleared up front and set again only when the row comes from a block, because GetTextInPlace
    // relies on it to know whether the buffers hold the current row.
    m_bRowInBlock = false;
    if (!m_block) {
        if (!m_stmt->Fetch()) return false;
        LoadCurrent();
        return true;
    }
    Block& b = *m_block;
    // While rows remain in the buffers no driver call is made: with 64 fetched, positions 1 to 63
    // are served here and the next call fetches a new block.
    if (b.started && b.pos + 1 < b.fetched) {
        ++b.pos;
    } else {
        // Reset before the fetch, so the count of the previous block cannot be taken for new rows.
        b.fetched = 0;
        SQLRETURN rc = SQLFetch(m_stmt->h());
        if (rc == SQL_NO_DATA) return false;
        zyv::db::Check(SQL_HANDLE_STMT, m_stmt->h(), rc, "SQLFetch");
        if (b.fetched == 0) return false;
        b.started = true;
        b.pos = 0;
        // Nothing of this block has been handed out yet, so the row wanted is the one after those
        // delivered. If a cut text shows up in the second block, 64 rows were delivered: the new
        // run skips 64 and loads the 65th.
        if (b.Truncated()) {
            long skip = b.delivered;
            // Stays set after this, so later runs of the query go row by row from the start and do
            // not meet the same cut text again.
            m_bNoBlock = true;
            m_stmt.reset();
            m_block.reset();
            m_stmt = std::make_unique<zyv::db::Statement>(*m_pDatabase->GetConnection());
            m_stmt->ExecDirect(m_strSQLSent, m_whereParams);
            for (long i = 0; i < skip; ++i)
                if (!m_stmt->Fetch()) return false;
            if (!m_stmt->Fetch()) return false;
            LoadCurrent();
            return true;
        }
    }
    LoadFromBlock();
    m_bRowInBlock = true;
    ++b.delivered;
    return true;
}

void CRecordset::LoadFromBlock() {
    // Copies the row at pos from the column buffers into the members. A NULL gives zero, FALSE, an
    // empty text or an empty timestamp, with the null flag set beside it.
    const Block& b = *m_block;
    for (size_t i = 0; i < m_fields.size(); ++i) {
        Field& f = m_fields[i];
        const Block::Column& c = b.columns[i];
        // Values lie one after another at the column's width: for an 8-byte column the row at
        // position 3 starts at byte 24.
        const char* p = c.data.get() + static_cast<size_t>(c.width) * b.pos;
        f.null = c.ind[b.pos] == SQL_NULL_DATA;
        SQLBIGINT v = 0;
        // A NULL leaves the buffer without a value for the row, so v keeps its 0. The memcpy
        // avoids reading an integer through a char buffer.
        if (c.ctype == SQL_C_SBIGINT && !f.null) std::memcpy(&v, p, sizeof v);
        switch (f.kind) {
        case Kind::Long: *static_cast<LONG*>(f.ptr) = static_cast<LONG>(v); break;
        case Kind::Int: *static_cast<int*>(f.ptr) = static_cast<int16_t>(v); break;
        case Kind::Bool: *static_cast<BOOL*>(f.ptr) = v ? TRUE : FALSE; break;
        case Kind::Byte: *static_cast<BYTE*>(f.ptr) = static_cast<BYTE>(v); break;
        case Kind::Double: {
            double d = 0;
            if (!f.null) std::memcpy(&d, p, sizeof d);
            *static_cast<double*>(f.ptr) = d;
            break;
        }
        case Kind::Text:
            // The buffer ends in a zero here, since a block with a cut text does not get this far.
            // With texts in place the copy is skipped and GetTextInPlace hands out the buffer
            // itself.
            if (!m_bTextsInPlace) *static_cast<CString*>(f.ptr) = f.null ? "" : p;
            break;
        case Kind::Date: {
            TIMESTAMP_STRUCT ts{};
            if (!f.null) std::memcpy(&ts, p, sizeof ts);
            *static_cast<TIMESTAMP_STRUCT*>(f.ptr) = ts;
            break;
        }
        case Kind::Binary: break;  // never in a block
        }
        f.dirty = false;
    }
    SetKey();
}

// The row by row counterpart of LoadFromBlock: asks the statement for each column of the current
// row. It also serves the kinds a block does not take, binary fields and long texts.
void CRecordset::LoadCurrent() {
    for (size_t i = 0; i < m_fields.size(); ++i) {
        Field& f = m_fields[i];
        SQLUSMALLINT col = static_cast<SQLUSMALLINT>(i + 1);
        // Starts at 0 for every column, so one column's number cannot carry over into the next.
        int64_t v = 0;
        switch (f.kind) {
        case Kind::Long:
            f.null = !m_stmt->GetLong(col, v);
            *static_cast<LONG*>(f.ptr) = static_cast<LONG>(v);
            break;
        case Kind::Int:
            f.null = !m_stmt->GetLong(col, v);
            *static_cast<int*>(f.ptr) = static_cast<int16_t>(v);
            break;
        case Kind::Bool:
            f.null = !m_stmt->GetLong(col, v);
            *static_cast<BOOL*>(f.ptr) = v ? TRUE : FALSE;
            break;
        case Kind::Byte:
            f.null = !m_stmt->GetLong(col, v);
            *static_cast<BYTE*>(f.ptr) = static_cast<BYTE>(v);
            break;
        case Kind::Double: f.null = !m_stmt->GetDouble(col, *static_cast<double*>(f.ptr)); break;
        case Kind::Text: {
            // m_text is shared by the text columns and rows, which saves allocations; clearing it
            // keeps an earlier text from showing through.
            m_text.clear();
            f.null = !m_stmt->GetText(col, m_text);
            *static_cast<CString*>(f.ptr) = m_text.c_str();
            break;
        }
        case Kind::Date: f.null = !m_stmt->GetTimestamp(col, *static_cast<TIMESTAMP_STRUCT*>(f.ptr)); break;
        case Kind::Binary: {
            auto* lb = static_cast<CLongBinary*>(f.ptr);
            f.null = !m_stmt->GetBinary(col, lb->m_hData);
            // The length has to follow the data, because Save and ToBound take the smaller of the
            // two.
            lb->m_dwDataLength = lb->m_hData.size();
            break;
        }
        }
        f.dirty = false;
    }
    SetKey();
}

// Keeps the key apart from its member, so assigning to the key member during an edit does not
// change which row Update or Delete addresses.
void CRecordset::SetKey() {
    if (m_fields[0].kind == Kind::Long) m_lKey = *static_cast<LONG*>(m_fields[0].ptr);
    else if (m_fields[0].kind == Kind::Int) m_lKey = *static_cast<int*>(m_fields[0].ptr);
}

// Sets the members to their empty values and marks the fields null but not dirty: the state for an
// empty result and for the start of a new row.
void CRecordset::ClearMembers() {
    for (Field& f : m_fields) {
        Restore(f, Value{});
        f.null = true;
        f.dirty = false;
    }
}

void CRecordset::FetchNext() {
    // Steps one row forward. The count is the highest row reached so far, so it equals the size of
    // the result only after the end was met.
    if (ReadRow()) {
        ++m_lCurrent;
        m_lRecordCount = std::max(m_lRecordCount, m_lCurrent + 1);
        m_bDeleted = FALSE;
    } else {
        m_bEOF = TRUE;
        // At the end the position goes one past the last row: with three rows it becomes 3, and
        // MovePrev then returns to row 2. The members still hold the last row.
        if (m_lCurrent >= 0) ++m_lCurrent;
    }
}

void CRecordset::Close() {
    // First, while the fields are still there to be put back to the row's own values. The fields
    // stay bound after closing, so a later Open does not collect them again.
    if (m_nEditMode != noMode) CancelUpdate();
    m_write.reset();
    m_strWriteSQL.clear();
    m_pWriteConn = nullptr;
    m_stmt.reset();
    m_block.reset();
    m_bOpen = false;
    m_bEOF = m_bBOF = TRUE;
    m_lCurrent = -1;
    m_lRecordCount = 0;
}

BOOL CRecordset::Requery() {
    // A closed recordset is reported by FALSE, unlike the moves, which throw.
    if (!m_bOpen) return FALSE;
    // Counting starts over because the result may have fewer rows now; Execute alone would keep
    // the old maximum.
    m_lRecordCount = 0;
    Execute();
    return TRUE;
}

void CRecordset::MoveNext() {
    if (!m_bOpen) AfxThrowDBException(AFX_SQL_ERROR_ILLEGAL_MODE, "The recordset is not open", "HY010");
    if (m_bEOF)
        AfxThrowDBException(AFX_SQL_ERROR_NO_CURRENT_RECORD, "Attempt to scroll past end of recordset", "HY109");
    // Moving away drops an unfinished AddNew or Edit, it does not save it; the same holds for the
    // other moves.
    if (m_nEditMode != noMode) CancelUpdate();
    m_bBOF = FALSE;
    FetchNext();
}

void CRecordset::SetAbsolutePosition(long nRows) {
    if (!m_bOpen) AfxThrowDBException(AFX_SQL_ERROR_ILLEGAL_MODE, "The recordset is not open", "HY010");
    if (m_nEditMode != noMode) CancelUpdate();
    // The argument counts rows from 1 and m_lCurrent from 0, so position 5 is target 4.
    long target = nRows - 1;
    if (target < 0) {
        Execute();
        if (!m_bEOF) {
            m_bBOF = TRUE;
            m_lCurrent = -1;
        }
        return;
    }
    // The cursor runs forward only. From row 2, target 4 takes two more fetches; from row 7 the
    // query runs again, which gives row 0, and four fetches follow. A deleted row, or a position
    // outside the rows, also starts over.
    if (target < m_lCurrent || m_lCurrent < 0 || m_bDeleted || m_bEOF) Execute();
    if (m_bEOF) return;
    while (m_lCurrent < target && !m_bEOF) FetchNext();
    m_bBOF = FALSE;
}

void CRecordset::MoveFirst() {
    if (!m_bOpen) AfxThrowDBException(AFX_SQL_ERROR_ILLEGAL_MODE, "The recordset is not open", "HY010");
    // Already on the first row with nothing pending: the query is not run again. Otherwise even a
    // single step back to the start costs a new run.
    if (m_lCurrent == 0 && !m_bDeleted && !m_bEOF && m_nEditMode == noMode) {
        m_bBOF = FALSE;
        return;
    }
    if (m_nEditMode != noMode) CancelUpdate();
    Execute();
}

void CRecordset::MovePrev() {
    if (!m_bOpen) AfxThrowDBException(AFX_SQL_ERROR_ILLEGAL_MODE, "The recordset is not open", "HY010");
    if (m_bBOF)
        AfxThrowDBException(AFX_SQL_ERROR_NO_CURRENT_RECORD, "Attempt to scroll before beginning of recordset",
                            "HY109");
    // Going back has no cursor support: from row 5 the target is 4, so the query runs again and
    // reads up to it. Walking a long result backwards therefore costs a run for each step.
    long target = m_lCurrent - 1;
    if (target < 0) {
        m_bBOF = TRUE;
        m_bEOF = m_lRecordCount == 0;
        m_lCurrent = -1;
        ClearMembers();
        return;
    }
    SetAbsolutePosition(target + 1);
    m_bEOF = FALSE;
}

void CRecordset::MoveLast() {
    if (!m_bOpen) AfxThrowDBException(AFX_SQL_ERROR_ILLEGAL_MODE, "The recordset is not open", "HY010");
    if (m_nEditMode != noMode) CancelUpdate();
    // Without a live current row there is nothing to read on from, so the query starts again; an
    // empty result then ends the call.
    if (m_bEOF || m_bDeleted || m_lCurrent < 0) Execute();
    if (m_bEOF) return;
    // Read on; the members keep the last row read when the end is reached.
    while (ReadRow()) ++m_lCurrent;
    // The end was reached, so this is the full count: ten rows leave m_lCurrent at 9 and the count
    // at 10.
    m_lRecordCount = std::max(m_lRecordCount, m_lCurrent + 1);
    // The cursor is past the end now: a MoveNext sees the end, a MovePrev re-reads.
    m_stmt.reset();
    m_block.reset();
    m_bEOF = m_bBOF = FALSE;
}

void CRecordset::Move(long nRows) {
    if (nRows == 0) return;
    if (nRows == 1) {
        MoveNext();
        return;
    }
    if (nRows == -1) {
        MovePrev();
        return;
    }
    // The added 1 turns the current index into a row number: on the fifth row (index 4), Move(-3)
    // asks for 4 + 1 - 3 = 2, the second row.
    SetAbsolutePosition(m_lCurrent + 1 + nRows);
}

BOOL CRecordset::CanUpdate() const { return m_bOpen && !m_bReadOnly; }
BOOL CRecordset::CanTransact() const { return m_pDatabase && m_pDatabase->CanTransact(); }

// Guards Edit, Delete and ReadValue. A row deleted through this recordset is no current row until
// a move reaches another one.
void CRecordset::ThrowIfNoCurrent() const {
    if (!m_bOpen) AfxThrowDBException(AFX_SQL_ERROR_ILLEGAL_MODE, "The recordset is not open", "HY010");
    if (m_bEOF || m_bBOF || m_bDeleted || m_lCurrent < 0)
        AfxThrowDBException(AFX_SQL_ERROR_NO_CURRENT_RECORD, "No current record", "HY109");
}

void CRecordset::AddNew() {
    if (!CanUpdate())
        AfxThrowDBException(AFX_SQL_ERROR_ROW_UPDATE_NOT_SUPPORTED, "The recordset is read-only", "HY092");
    // Dropped before saving, so m_saved takes the current row and not half-made changes.
    if (m_nEditMode != noMode) CancelUpdate();
    // Keep the current row's values to return to them after the update.
    m_saved = std::make_unique<Snapshot>();
    for (const Field& f : m_fields) m_saved->values.push_back(Save(f));
    ClearMembers();
    // A second copy, of the cleared members. FieldChanged compares against it, so the INSERT names
    // the fields that were set after AddNew.
    m_snapshot = std::make_unique<Snapshot>();
    for (const Field& f : m_fields) m_snapshot->values.push_back(Save(f));
    m_nEditMode = addnew;
}

void CRecordset::Edit() {
    if (!CanUpdate())
        AfxThrowDBException(AFX_SQL_ERROR_ROW_UPDATE_NOT_SUPPORTED, "The recordset is read-only", "HY092");
    ThrowIfNoCurrent();
    // Puts the row's values back first; otherwise a second Edit would take the earlier changes for
    // the original and leave them out of the UPDATE.
    if (m_nEditMode != noMode) CancelUpdate();
    m_snapshot = std::make_unique<Snapshot>();
    for (const Field& f : m_fields) m_snapshot->values.push_back(Save(f));
    m_nEditMode = edit;
}

// A field counts as changed when marked dirty or when its value differs from the snapshot.
// Assigning the value it already had goes unnoticed: a 0 set after AddNew is left out of the
// INSERT unless SetFieldDirty marks it.
bool CRecordset::FieldChanged(size_t i) const {
    const Field& f = m_fields[i];
    if (f.dirty) return true;
    if (!m_snapshot) return false;
    const Value& before = m_snapshot->values[i];
    Value now = Save(f);
    return !Same(f.kind, before, now);
}

// Writes the pending AddNew or Edit and returns whether a row was affected. If a check or the
// statement throws, the edit mode and the snapshots remain, so CancelUpdate can still put the
// members back.
BOOL CRecordset::Update() {
    if (m_nEditMode == noMode)
        AfxThrowDBException(AFX_SQL_ERROR_ILLEGAL_MODE, "Update without AddNew or Edit", "HY010");
    Engine engine = m_pDatabase->GetEngine();
    std::string table = QuoteIdentifier(GetDefaultSQL().GetString(), engine);
    std::vector<BoundValue> values;
    std::string sql;
    if (m_nEditMode == addnew) {
        std::string cols;
        size_t count = 0;
        InsertColumns(cols, count, values);
        sql = cols.empty() ? "INSERT INTO " + table + " DEFAULT VALUES"
                           : "INSERT INTO " + table + " (" + cols + ") VALUES (" + Marks(count) + ")";
    } else {
        std::string sets;
        // Starts at 1: the key column is not written by an edit.
        for (size_t i = 1; i < m_fields.size(); ++i) {
            if (!FieldChanged(i)) continue;
            Field& f = m_fields[i];
            // A value given to a column read as NULL is that value; only a field
            // set null on purpose (SetFieldNull) is written as NULL.
            if (!(f.dirty && f.null)) f.null = false;
            if (!sets.empty()) sets += ", ";
            sets += QuoteIdentifier(f.name, engine) + " = ?";
            values.push_back(ToBound(f));
        }
        // Nothing differs, so no statement is sent. The edit ends and FALSE tells the caller that
        // no row was written.
        if (sets.empty()) {
            m_nEditMode = noMode;
            m_snapshot.reset();
            return FALSE;
        }
        sql = "UPDATE " + table + " SET " + sets + " WHERE " + QuoteIdentifier(m_strKeyName, engine) + " = ?";
        // Last in the list, to match the single mark in the WHERE clause after those of the SET
        // list.
        values.push_back(BoundValue::OfInt(m_lKey));
    }
    const bool adding = m_nEditMode == addnew;
    const bool numberKey = m_fields[0].kind == Kind::Long || m_fields[0].kind == Kind::Int;
    LONG given = 0;
    // Read before the write, and before the members return to the row AddNew left; after that the
    // new key would be gone.
    if (adding && numberKey && FieldChanged(0))
        given =
            m_fields[0].kind == Kind::Long ? *static_cast<LONG*>(m_fields[0].ptr) : *static_cast<int*>(m_fields[0].ptr);
    if (adding) m_lInsertedKey = 0;
    int64_t affected = RunWrite(sql, std::move(values));
    // A key the caller gave is taken as it is; otherwise the engine is asked for the one it made.
    // It stays 0 when no row went in or the first field is not a number.
    if (adding && numberKey && affected != 0) m_lInsertedKey = given != 0 ? given : ReadInsertedKey();
    for (Field& f : m_fields) f.dirty = false;
    if (m_nEditMode == addnew && m_saved) {
        // After AddNew the members show the row that was current before, not the new one. After an
        // Edit they keep the new values.
        for (size_t i = 0; i < m_fields.size(); ++i) Restore(m_fields[i], m_saved->values[i]);
    }
    m_saved.reset();
    m_snapshot.reset();
    m_nEditMode = noMode;
    return affected != 0 ? TRUE : FALSE;
}

// Collects the changed fields for an INSERT. Names and values are appended together, so the value
// at each place belongs to the column at the same place, and count gives the number of marks.
void CRecordset::InsertColumns(std::string& cols, size_t& count, std::vector<BoundValue>& values) {
    Engine engine = m_pDatabase->GetEngine();
    for (size_t i = 0; i < m_fields.size(); ++i) {
        if (!FieldChanged(i)) continue;
        Field& f = m_fields[i];
        if (i > 0 || f.kind == Kind::Long || f.kind == Kind::Int) {
            // A Long key of 0 that was marked dirty is not sent, which leaves the choice of the
            // key to the engine.
            if (i == 0 && f.kind == Kind::Long && *static_cast<LONG*>(f.ptr) == 0) continue;
            f.null = false;
            if (!cols.empty()) cols += ", ";
            cols += QuoteIdentifier(f.name, engine);
            ++count;
            values.push_back(ToBound(f));
        }
    }
}

// Adds count rows, calling fill(i) to set the members for each, and returns how many went in.
// Neighbouring rows that set the same columns share a statement. Rows not added are passed to
// refused, if given. The members return to the current row, and m_lInsertedKey is not updated.
size_t CRecordset::AddRows(size_t count, const std::function<void(size_t)>& fill,
                           const std::function<void(size_t)>& refused) {
    if (!CanUpdate())
        AfxThrowDBException(AFX_SQL_ERROR_ROW_UPDATE_NOT_SUPPORTED, "The recordset is read-only", "HY092");
    if (m_nEditMode != noMode) CancelUpdate();
    const std::string table = QuoteIdentifier(GetDefaultSQL().GetString(), m_pDatabase->GetEngine());
    // Rows that set the same columns, waiting to go in one statement.
    struct Group {
        std::string cols;
        size_t columns = 0;
        std::vector<size_t> rows;
        std::vector<std::vector<BoundValue>> values;
    } group;
    size_t added = 0;
    auto refuse = [&](size_t i) {
        if (refused) refused(i);
    };
    // Writes one row and settles it: counted as added, or refused when the engine throws or
    // reports no row.
    auto single = [&](const std::string& cols, size_t columns, size_t i, std::vector<BoundValue>&& values) {
        std::string sql = cols.empty() ? "INSERT INTO " + table + " DEFAULT VALUES"
                                       : "INSERT INTO " + table + " (" + cols + ") VALUES (" + Marks(columns) + ")";
        try {
            if (RunWrite(sql, std::move(values)) != 0) ++added;
            else refuse(i);
        } catch (CException* e) {
            // MFC exceptions are thrown as pointers, and the handler that ends one has to delete
            // it.
            e->Delete();
            refuse(i);
        }
    };
    auto flush = [&]() {
        if (group.rows.empty()) return;
        if (group.rows.size() == 1) {
            single(group.cols, group.columns, group.rows[0], std::move(group.values[0]));
        } else {
            std::string sql = "INSERT INTO " + table + " (" + group.cols + ") VALUES ";
            const std::string marks = "(" + Marks(group.columns) + ")";
            std::vector<BoundValue> all;
            all.reserve(group.rows.size() * group.columns);
            for (size_t r = 0; r < group.rows.size(); ++r) {
                if (r) sql += ", ";
                sql += marks;
                // Copied, not moved: if the joint statement fails, the row by row pass below needs
                // the values again.
                for (const BoundValue& v : group.values[r]) all.push_back(v);
            }
            bool done = false;
            try {
                done = RunWrite(sql, std::move(all)) == static_cast<int64_t>(group.rows.size());
            } catch (CException* e) {
                e->Delete();
            }
            if (done) {
                added += group.rows.size();
            } else {
                // Row by row, so that only the rows the engine refuses are left out.
                for (size_t r = 0; r < group.rows.size(); ++r)
                    single(group.cols, group.columns, group.rows[r], std::move(group.values[r]));
            }
        }
        group.rows.clear();
        group.values.clear();
    };
    // Rows a statement takes: both engines take far more parameters than this.
    constexpr size_t kRowsPerStatement = 64;
    // Keeps the parameter count down for wide rows: with 20 columns, 45 rows make 900 and a 46th
    // would make 920, so it starts a new statement. With 10 columns the limit of 64 rows comes
    // first.
    constexpr size_t kParamsPerStatement = 900;
    for (size_t i = 0; i < count; ++i) {
        AddNew();
        std::string cols;
        size_t columns = 0;
        std::vector<BoundValue> values;
        try {
            fill(i);
            InsertColumns(cols, columns, values);
        } catch (CDBException* e) {
            // A value that fill or ToBound rejects costs just its own row. It is refused at once,
            // while earlier rows may still wait in the group, so refused may be called out of row
            // order.
            e->Delete();
            CancelUpdate();
            refuse(i);
            continue;
        } catch (...) {
            CancelUpdate();
            // Any other exception ends the call, but the rows collected before it are still
            // written first.
            flush();
            throw;
        }
        CancelUpdate();  // back to the current row; the values are taken
        if (cols.empty()) {
            // DEFAULT VALUES makes a single row and cannot join a group. The waiting rows go
            // first, to keep the order of insertion.
            flush();
            single(cols, 0, i, {});
            continue;
        }
        // Tested before the row is added. An empty group takes the row whatever its width, so a
        // row above the parameter limit still goes out, alone.
        if (!group.rows.empty() && (group.cols != cols || group.rows.size() >= kRowsPerStatement ||
                                    (group.rows.size() + 1) * columns > kParamsPerStatement))
            flush();
        if (group.rows.empty()) {
            group.cols = std::move(cols);
            group.columns = columns;
        }
        group.rows.push_back(i);
        group.values.push_back(std::move(values));
    }
    flush();
    return added;
}

void CRecordset::CancelUpdate() {
    // After AddNew the members go back to the row that was left, after Edit to the values it had
    // when the edit began. With no edit pending, only the dirty marks are cleared.
    if (m_nEditMode == addnew && m_saved) {
        for (size_t i = 0; i < m_fields.size(); ++i) Restore(m_fields[i], m_saved->values[i]);
    } else if (m_nEditMode == edit && m_snapshot) {
        for (size_t i = 0; i < m_fields.size(); ++i) Restore(m_fields[i], m_snapshot->values[i]);
    }
    for (Field& f : m_fields) f.dirty = false;
    m_saved.reset();
    m_snapshot.reset();
    m_nEditMode = noMode;
}

// Deletes the current row by its key through the write statement, so the reading cursor stays
// where it is and MoveNext can go on. The members keep the deleted row's values.
void CRecordset::Delete() {
    if (!CanUpdate())
        AfxThrowDBException(AFX_SQL_ERROR_ROW_UPDATE_NOT_SUPPORTED, "The recordset is read-only", "HY092");
    ThrowIfNoCurrent();
    if (m_nEditMode != noMode) CancelUpdate();
    Engine engine = m_pDatabase->GetEngine();
    std::string sql = "DELETE FROM " + QuoteIdentifier(GetDefaultSQL().GetString(), engine) + " WHERE " +
                      QuoteIdentifier(m_strKeyName, engine) + " = ?";
    RunWrite(sql, {BoundValue::OfInt(m_lKey)});
    m_bDeleted = TRUE;
}

// Runs a write and returns the number of rows affected. The statement is kept for the next call:
// saving many rows that change the same columns then just binds new values and executes again.
int64_t CRecordset::RunWrite(const std::string& sql, std::vector<BoundValue>&& values) {
    zyv::db::Connection* conn = m_pDatabase->GetConnection();
    if (!conn) AfxThrowDBException(AFX_SQL_ERROR_ILLEGAL_MODE, "The recordset's database is not open", "08003");
    try {
        // The connection is compared too, because a statement belongs to the connection it was
        // made on and the database may have a different one by now.
        if (m_write && m_pWriteConn == conn && m_strWriteSQL == sql && !values.empty()) {
            m_write->BindParams(std::move(values));
            m_write->Execute();
        } else {
            m_write.reset();
            m_strWriteSQL.clear();
            m_write = std::make_unique<zyv::db::Statement>(*conn);
            m_pWriteConn = conn;
            m_write->ExecDirect(sql, values);
            // Noted after success, so a text is not remembered for a statement that did not run.
            m_strWriteSQL = sql;
        }
        return m_write->RowCount();
    } catch (...) {
        // A statement that failed is not run again.
        m_write.reset();
        m_strWriteSQL.clear();
        m_pWriteConn = nullptr;
        throw;
    }
}

LONG CRecordset::ReadInsertedKey() {
    zyv::db::Connection* conn = m_pDatabase->GetConnection();
    int64_t key = 0;
    try {
        // Both functions answer for the session, so this has to run on the connection that did the
        // insert and before another insert there. A separate statement leaves the kept write
        // statement untouched.
        zyv::db::Statement st(*conn);
        st.ExecDirect(
            m_pDatabase->GetEngine() == Engine::PostgreSQL ? "SELECT lastval()" : "SELECT last_insert_rowid()", {});
        if (!st.Fetch() || !st.GetLong(1, key)) key = 0;
    } catch (CDBException* e) {
        // A table whose key is no counter: the row stands, its key is unknown.
        e->Delete();
        key = 0;
    }
    return static_cast<LONG>(key);
}

// Returns a bound text without copying it, when it lies in the block. Such a pointer holds until
// the recordset fetches another block or drops this one. The member is recognised by its address,
// so a copy of it gives null.
LPCTSTR CRecordset::GetTextInPlace(const CString& member) const {
    // A reader asks for the fields in their binding order, mostly: the one
    // after the last found is tried first.
    const size_t n = m_fields.size();
    size_t i = m_nNextField;
    if (i >= n || m_fields[i].ptr != &member)
        for (i = 0; i < n && m_fields[i].ptr != &member; ++i) {
        }
    if (i == n || m_fields[i].kind != Kind::Text) return nullptr;
    m_nNextField = i + 1;
    // Rows read one by one have their texts in the members, so a recordset that fell back from
    // blocks is still answered correctly.
    if (!m_bTextsInPlace || !m_bRowInBlock || !m_block) return member.GetString();
    if (m_fields[i].null) return "";
    const Block::Column& c = m_block->columns[i];
    return c.data.get() + static_cast<size_t>(c.width) * m_block->pos;
}

CRecordset::Field* CRecordset::FindField(void* pv) {
    // Fields are identified by the address of their member, as in the calls of MFC; null is
    // returned for an address that was not registered.
    for (Field& f : m_fields)
        if (f.ptr == pv) return &f;
    return nullptr;
}

void CRecordset::SetFieldDirty(void* pv, BOOL bDirty) {
    // Binds here as well, so that the marks can be set before the first Open. A null address means
    // all fields, and an unknown one is ignored.
    Bind();
    if (!pv) {
        for (Field& f : m_fields) f.dirty = bDirty != FALSE;
        return;
    }
    if (Field* f = FindField(pv)) f->dirty = bDirty != FALSE;
}

void CRecordset::SetFieldNull(void* pv, BOOL bNull) {
    Bind();
    for (Field& f : m_fields) {
        // A null address selects every field, the key included.
        if (pv && f.ptr != pv) continue;
        f.null = bNull != FALSE;
        if (bNull) {
            Value empty;
            empty.null = true;
            // The member is emptied along with the flag, so it does not go on showing a value.
            // With bNull FALSE only the flag is cleared, and neither value nor dirty mark changes.
            Restore(f, empty);
            f.dirty = true;  // a NULL is written, as MFC marks it
        }
    }
}

BOOL CRecordset::IsFieldDirty(void* pv) {
    Field* f = FindField(pv);
    if (!f) return FALSE;
    // The fields lie in one vector, so the pointer difference is the index. The answer covers
    // changed values as well as marked fields.
    return FieldChanged(static_cast<size_t>(f - m_fields.data())) ? TRUE : FALSE;
}

BOOL CRecordset::IsFieldNull(void* pv) {
    Field* f = FindField(pv);
    return f && f->null ? TRUE : FALSE;
}

// Copies a field of the current row into the variant. It reads the members, so a value changed
// during an Edit is returned as changed.
void CRecordset::ReadValue(short nIndex, CDBVariant& var) const {
    ThrowIfNoCurrent();
    if (nIndex < 0 || static_cast<size_t>(nIndex) >= m_fields.size())
        AfxThrowDBException(AFX_SQL_ERROR_FIELD_SCHEMA_MISMATCH, "Invalid column number", "07009");
    const Field& f = m_fields[static_cast<size_t>(nIndex)];
    var.Clear();
    // The cleared variant stands for NULL, and the text version of GetFieldValue turns it into an
    // empty string.
    if (f.null) return;
    switch (f.kind) {
    case Kind::Long:
        var.m_dwType = DBVT_LONG;
        var.m_lVal = *static_cast<LONG*>(f.ptr);
        break;
    case Kind::Int:
        var.m_dwType = DBVT_SHORT;
        var.m_iVal = static_cast<short>(*static_cast<int*>(f.ptr));
        break;
    case Kind::Bool:
        var.m_dwType = DBVT_BOOL;
        var.m_boolVal = *static_cast<BOOL*>(f.ptr) ? TRUE : FALSE;
        break;
    case Kind::Byte:
        var.m_dwType = DBVT_UCHAR;
        var.m_chVal = *static_cast<BYTE*>(f.ptr);
        break;
    case Kind::Double:
        var.m_dwType = DBVT_DOUBLE;
        var.m_dblVal = *static_cast<double*>(f.ptr);
        break;
    case Kind::Text:
        // The copy is made before the type is set, so a failed allocation does not leave a variant
        // that claims a string it lacks.
        var.m_pstring = new CString(*static_cast<CString*>(f.ptr));
        var.m_dwType = DBVT_STRING;
        break;
    case Kind::Date:
        var.m_pdate = new TIMESTAMP_STRUCT(*static_cast<TIMESTAMP_STRUCT*>(f.ptr));
        var.m_dwType = DBVT_DATE;
        break;
    case Kind::Binary:
        var.m_pbinary = new CLongBinary(*static_cast<CLongBinary*>(f.ptr));
        var.m_dwType = DBVT_BINARY;
        break;
    }
}

void CRecordset::GetFieldValue(short nIndex, CDBVariant& varValue, short) { ReadValue(nIndex, varValue); }

// Formats the value as text, with NULL and binary data both giving an empty string.
void CRecordset::GetFieldValue(short nIndex, CString& strValue) {
    CDBVariant v;
    ReadValue(nIndex, v);
    char buf[64];
    switch (v.m_dwType) {
    case DBVT_NULL: strValue = ""; return;
    case DBVT_STRING: strValue = *v.m_pstring; return;
    case DBVT_LONG: std::snprintf(buf, sizeof buf, "%d", v.m_lVal); break;
    case DBVT_SHORT: std::snprintf(buf, sizeof buf, "%d", v.m_iVal); break;
    case DBVT_BOOL: std::snprintf(buf, sizeof buf, "%d", v.m_boolVal ? 1 : 0); break;
    case DBVT_UCHAR: std::snprintf(buf, sizeof buf, "%u", v.m_chVal); break;
    // %g keeps six significant digits: 1234567 comes out as 1.23457e+06. Read the variant where
    // the full value matters.
    case DBVT_DOUBLE: std::snprintf(buf, sizeof buf, "%g", v.m_dblVal); break;
    case DBVT_DATE:
        std::snprintf(buf, sizeof buf, "%04d-%02u-%02u %02u:%02u:%02u", v.m_pdate->year, v.m_pdate->month,
                      v.m_pdate->day, v.m_pdate->hour, v.m_pdate->minute, v.m_pdate->second);
        break;
    default: strValue = ""; return;
    }
    strValue = buf;
}

// Finds a column by name, ignoring case and brackets on both sides, so "[Name]" and "name" meet.
// The first match wins and an unknown name throws.
static short IndexOf(const std::vector<CRecordset::Field>& fields, LPCTSTR name) {
    std::string want = Bare(name ? name : "");
    for (size_t i = 0; i < fields.size(); ++i)
        if (SameNameNoCase(Bare(fields[i].name), want)) return static_cast<short>(i);
    AfxThrowDBException(AFX_SQL_ERROR_FIELD_SCHEMA_MISMATCH, ("No column named " + want).c_str(), "42S22");
}

void CRecordset::GetFieldValue(LPCTSTR lpszName, CDBVariant& varValue, short t) {
    GetFieldValue(IndexOf(m_fields, lpszName), varValue, t);
}
void CRecordset::GetFieldValue(LPCTSTR lpszName, CString& strValue) {
    GetFieldValue(IndexOf(m_fields, lpszName), strValue);
}

// Parameters keep the order in which they are added and are handed to TranslateFilter at Open.
// Closing does not remove them, so call ClearFilterParams before building a different filter.
void CRecordset::AddFilterParam(const CString& text) {
    auto p = std::make_unique<Param>();
    p->value = BoundValue::OfText(text.GetString());
    m_filterParams.push_back(std::move(p));
}

void CRecordset::AddFilterParam(LONG value) {
    auto p = std::make_unique<Param>();
    p->value = BoundValue::OfInt(value);
    m_filterParams.push_back(std::move(p));
}

void CRecordset::ClearFilterParams() { m_filterParams.clear(); }
