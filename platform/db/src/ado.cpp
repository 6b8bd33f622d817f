/*
 * Runs callers' SQL on the ODBC connection held by m_db and hands selected rows back as a copy in
 * memory. A caller's text passes through Dialect and TranslateStatement before the driver gets it;
 * with a value list it stays prepared in m_cache, without one it runs once. OpenRecordSet reads
 * the whole result into chunks of cells before it returns, so a CADORecordSet is read without the
 * driver. A CDBException caught here becomes a return value and m_strLastError, except that
 * opening a record set throws _com_error. Kept statements belong to the connection and go before
 * it does.
 */
#include "odbc.h"

#include <db/ado.h>

#include <cstdlib>
#include <cstring>
#include <map>

using zyv::db::BoundValue;

// Statements with parameters, prepared once per text. Keyed by the text as
// the caller wrote it, so a repeated statement is neither translated nor
// prepared again. Bounded: a caller that formats every statement anew does
// not grow it without end.
struct CADODataBase::Cache {
    // Reaching the bound empties the whole map: with 64 texts kept, the 65th drops them and is
    // then kept alone.
    static constexpr size_t kMaxStatements = 64;
    std::map<std::string, std::unique_ptr<zyv::db::Statement>> prepared;
    // The statement kept under key, prepared from text() on c when missing.
    template <class Text>
    zyv::db::Statement& Kept(zyv::db::Connection& c, const std::string& key, Text text) {
        // The returned reference is good until the entry is erased or the map cleared, which the
        // next call for a new text may do, so callers use it at once and don't store it.
        auto found = prepared.find(key);
        if (found != prepared.end()) return *found->second;
        if (prepared.size() >= kMaxStatements) prepared.clear();
        auto st = std::make_unique<zyv::db::Statement>(c);
        // Prepared before it enters the map: when the driver refuses the text, the exception
        // leaves no half-made entry behind.
        st->Prepare(text());
        return *prepared.emplace(key, std::move(st)).first->second;
    }
};

namespace {

// Copies the text out before Delete ends the exception's life. The caller must read whatever else
// it needs from e, such as its state or native code, before this call.
std::string TakeMessage(CDBException* e) {
    std::string m = e->m_strError.GetString();
    e->Delete();
    return m;
}

// SQLite's SQLITE_FULL and PostgreSQL's disk_full class 53100.
bool IsStorageFull(const CDBException& e, zyv::db::Engine engine) {
    // SQLite's extended result codes keep the primary code in the low byte, so the mask also
    // catches variants: 269 is 256 + 13 and still counts as 13.
    if (engine == zyv::db::Engine::SQLite) return (e.m_nNativeError & 0xFF) == 13;
    if (engine == zyv::db::Engine::PostgreSQL) return e.m_strState == "53100";
    return false;
}

constexpr HRESULT kAdoError = static_cast<HRESULT>(0x80004005);  // E_FAIL

}  // namespace

// The cache object lives as long as the database object; Close empties it but keeps it, so m_cache
// can be used without a null test.
CADODataBase::CADODataBase() : m_cache(std::make_unique<Cache>()) {}

CADODataBase::~CADODataBase() { Close(); }

BOOL CADODataBase::Open(LPCTSTR lpstrConnection, LPCTSTR, LPCTSTR) {
    // Goes first even when the connection was lost, since statements prepared on the old
    // connection would otherwise be found in the cache and run for the new one.
    Close();
    try {
        m_db.OpenEx(lpstrConnection);
        // OpenEx maps the same string for itself; it is mapped again here for the two facts
        // Dialect needs, whether callers write T-SQL and under which catalog name.
        zyv::db::ConnectTarget target = zyv::db::MapConnectString(lpstrConnection ? lpstrConnection : "");
        m_bTSql = target.tsql;
        m_strCatalog = target.catalog;
        m_strLastError = "";
        return TRUE;
    } catch (CDBException* e) {
        m_strLastError = TakeMessage(e).c_str();
        return FALSE;
    }
}

BOOL CADODataBase::IsOpen() const { return m_db.IsOpen(); }

void CADODataBase::Close() {
    // Statements hold handles of the connection, so they are freed while it still exists.
    m_cache->prepared.clear();
    m_db.Close();
}

// First of two translation steps: it rewrites T-SQL when the connect string asked for that, and
// passes other text through for TranslateStatement to fit to the engine.
std::string CADODataBase::Dialect(const std::string& sql) const {
    return m_bTSql ? zyv::db::RewriteTSql(sql, m_strCatalog) : sql;
}

// A null values pointer means a one-off statement; a non-null one, even to an empty list, means a
// kept prepared statement. The list is moved from and is of no use to the caller afterwards. On a
// driver error the row count is 0 and m_bStorageFull tells a full disk from other failures.
BOOL CADODataBase::Run(const std::string& sql, std::vector<BoundValue>* values) {
    if (!IsOpen()) {
        m_strLastError = "The connection is not open";
        return FALSE;
    }
    zyv::db::Connection& c = *m_db.GetConnection();
    m_bStorageFull = false;
    try {
        if (!values) {
            zyv::db::Statement st(c);
            st.ExecDirect(zyv::db::TranslateStatement(Dialect(sql), c.engine()), {});
            m_nRecordsAffected = static_cast<int>(st.RowCount());
            return TRUE;
        }
        // The lookup uses the untranslated text; the lambda, and with it the translation, runs
        // when that text is not yet kept.
        zyv::db::Statement& st =
            m_cache->Kept(c, sql, [&] { return zyv::db::TranslateStatement(Dialect(sql), c.engine()); });
        st.BindParams(std::move(*values));
        st.Execute();
        m_nRecordsAffected = static_cast<int>(st.RowCount());
        return TRUE;
    } catch (CDBException* e) {
        // Has to come before TakeMessage, which deletes the exception.
        m_bStorageFull = IsStorageFull(*e, c.engine());
        m_strLastError = TakeMessage(e).c_str();
        m_nRecordsAffected = 0;
        return FALSE;
    }
}

// Inserts one row and returns its key, read from the insert itself through a RETURNING clause. 0
// means failure, with the reason in m_strLastError; a key of zero or less is reported the same
// way, so the key column must hold positive numbers.
LONG CADODataBase::InsertRow(LPCTSTR lpstrInsert, std::vector<BoundValue> values, LPCTSTR lpszKeyColumn) {
    m_nRecordsAffected = 0;
    if (!IsOpen()) {
        m_strLastError = "The connection is not open";
        return 0;
    }
    zyv::db::Connection& c = *m_db.GetConnection();
    m_bStorageFull = false;
    const std::string sql = lpstrInsert ? lpstrInsert : "";
    const std::string keyColumn = lpszKeyColumn ? lpszKeyColumn : "";
    // Kept apart from Execute's statement of the same text: no statement
    // text starts with a control character.
    const std::string key = "\x01" + keyColumn + "\x01" + sql;
    if (values.empty()) {
        // A statement without marks the SQLite driver steps as a cursor of
        // its own, which holds the connection's write open until it runs
        // again: such a row goes in by Execute, its key read after.
        if (!Run(sql, &values)) return 0;
        // The count is tested first because last_insert_rowid and lastval would still give the key
        // of an earlier insert when this one wrote nothing, as an INSERT from an empty SELECT
        // does.
        const LONG inserted = m_nRecordsAffected > 0 ? ReadInsertedKey() : 0;
        if (inserted <= 0) m_strLastError = "The insert wrote no row";
        return inserted;
    }
    try {
        zyv::db::Statement& st = m_cache->Kept(c, key, [&] {
            std::string text = zyv::db::TranslateStatement(Dialect(sql), c.engine()) + " RETURNING " +
                               zyv::db::QuoteIdentifier(keyColumn, c.engine());
            // The SQLite driver prepares a statement it does not take for a
            // query again on every run, and keeps one that it does (a WITH
            // leads one) prepared, only reset between runs.
            if (c.engine() == zyv::db::Engine::SQLite) text = "WITH zyv_row AS (SELECT 1) " + text;
            return text;
        });
        st.BindParams(std::move(values));
        st.Execute();
        int64_t inserted = 0;
        // Fetch stands before GetLong, as there is no value to read until a row is current. No
        // row, or a NULL key, ends as a failure below.
        const bool read = st.Fetch() && st.GetLong(1, inserted);
        // The key is already copied out, and the kept statement can't be executed again while its
        // cursor is open. It is closed before the result is judged so that the failure return
        // leaves it closed too.
        st.CloseCursor();
        if (!read || inserted <= 0) {
            m_strLastError = "The insert wrote no row";
            return 0;
        }
        m_nRecordsAffected = 1;
        return static_cast<LONG>(inserted);
    } catch (CDBException* e) {
        m_bStorageFull = IsStorageFull(*e, c.engine());
        m_strLastError = TakeMessage(e).c_str();
        // Prepared again for the next row: nothing of a failed run is kept.
        m_cache->prepared.erase(key);
        return 0;
    }
}

// Reads the key the last insert made on this connection. Both functions are kept per connection,
// so inserts by other sessions don't disturb the answer, but it must be asked before another
// insert runs here. An error, such as lastval before a sequence was used in the session, gives 0.
LONG CADODataBase::ReadInsertedKey() {
    if (!IsOpen()) return 0;
    zyv::db::Connection& c = *m_db.GetConnection();
    int64_t key = 0;
    try {
        zyv::db::Statement st(c);
        st.ExecDirect(c.engine() == zyv::db::Engine::PostgreSQL ? "SELECT lastval()" : "SELECT last_insert_rowid()",
                      {});
        if (!st.Fetch() || !st.GetLong(1, key)) key = 0;
    } catch (CDBException* e) {
        m_strLastError = TakeMessage(e).c_str();
        key = 0;
    }
    return static_cast<LONG>(key);
}

BOOL CADODataBase::Execute(LPCTSTR lpstrExec) { return Run(lpstrExec ? lpstrExec : "", nullptr); }

// An empty params list still takes the prepared route, unlike the overload without a list.
BOOL CADODataBase::Execute(LPCTSTR lpstrExec, const std::vector<CString>& params) {
    std::vector<BoundValue> v;
    for (const CString& p : params) v.push_back(BoundValue::OfText(p.GetString()));
    return Run(lpstrExec ? lpstrExec : "", &v);
}

// Integers are bound before texts, so the marks in the statement must come in that order: with {5,
// 7} and {"a"} the first mark gets 5, the second 7 and the third "a".
BOOL CADODataBase::Execute(LPCTSTR lpstrExec, const std::vector<LONG>& intParams,
                           const std::vector<CString>& textParams) {
    std::vector<BoundValue> v;
    for (LONG p : intParams) v.push_back(BoundValue::OfInt(p));
    for (const CString& p : textParams) v.push_back(BoundValue::OfText(p.GetString()));
    return Run(lpstrExec ? lpstrExec : "", &v);
}

BOOL CADODataBase::Execute(LPCTSTR lpstrExec, std::vector<BoundValue> values) {
    return Run(lpstrExec ? lpstrExec : "", &values);
}

// FALSE comes back in two ways: from an exception, with its text in m_strLastError, or from m_db
// itself when it is closed or already in a transaction, which leaves m_strLastError as it was.
// Commit and rollback answer likewise when there is no transaction to end.
BOOL CADODataBase::BeginTransaction() {
    try {
        return m_db.BeginTrans();
    } catch (CDBException* e) {
        m_strLastError = TakeMessage(e).c_str();
        return FALSE;
    }
}

BOOL CADODataBase::CommitTransaction() {
    try {
        return m_db.CommitTrans();
    } catch (CDBException* e) {
        m_strLastError = TakeMessage(e).c_str();
        return FALSE;
    }
}

BOOL CADODataBase::RollbackTransaction() {
    try {
        return m_db.Rollback();
    } catch (CDBException* e) {
        m_strLastError = TakeMessage(e).c_str();
        return FALSE;
    }
}

BOOL CADODataBase::OpenRecordSet(LPCTSTR lpstrSelect, CADORecordSet& rs) { return OpenRecordSet(lpstrSelect, rs, {}); }

namespace zyv::db {
// What SQLDescribeCol said of a column. It picks the reader's conversion and the buffer's width; a
// size of 0 means the driver named none.
struct ResultColumn {
    SQLSMALLINT type = 0;
    SQLULEN size = 0;  // characters of a text (the driver's column size)
};
}  // namespace zyv::db

namespace {

using zyv::db::ResultColumn;

enum class ReadAs { Long, Double, Text };

// Exact decimals are read as double too, so digits beyond about the fifteenth are rounded. Types
// not listed, dates among them, are read in the driver's text form.
ReadAs ReadKind(SQLSMALLINT type) {
    switch (type) {
    case SQL_INTEGER:
    case SQL_SMALLINT:
    case SQL_TINYINT:
    case SQL_BIGINT:
    case SQL_BIT: return ReadAs::Long;
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_NUMERIC:
    case SQL_DECIMAL: return ReadAs::Double;
    default: return ReadAs::Text;
    }
}

// Rows a block holds. A text column gets room for its size, up to
// kMostBoundText characters; an unsized one (a memo, SQLite's texts) for
// kMostBoundText: a longer value makes the select read row by row.
constexpr SQLULEN kBlockRows = 256;
constexpr SQLULEN kMostBoundText = 255;

// One binary column is enough to send the whole select to ReadEachRow.
bool BindsInBlock(const ResultColumn& c) {
    switch (c.type) {
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY: return false;
    default: return true;
    }
}

SQLLEN BoundWidth(const ResultColumn& c) {
    // Eight bytes serve both numeric kinds, int64_t and double.
    if (ReadKind(c.type) != ReadAs::Text) return sizeof(int64_t);
    // A size of 50 gives 50 * 4 + 1 = 201 bytes a row; a size of 0 or of 4000 gives 255 * 4 + 1 =
    // 1021.
    const SQLULEN chars = c.size > 0 && c.size < kMostBoundText ? c.size : kMostBoundText;
    // UTF-8: up to 4 bytes a character, and the closing zero.
    return static_cast<SQLLEN>(chars * 4 + 1);
}

}  // namespace

// Runs the select and fills rs with its whole result. rs counts as open only once reading has
// succeeded; on a driver error it is closed again, so no partial rows remain, and _com_error is
// thrown. The link to this database is set first and outlasts a failure, which lets the caller try
// again with rs.Open.
BOOL CADODataBase::OpenRecordSet(LPCTSTR lpstrSelect, CADORecordSet& rs, const std::vector<BoundValue>& values) {
    rs.Close();
    rs.m_pDb = this;
    if (!IsOpen()) throw _com_error(kAdoError, "The connection is not open");
    zyv::db::Connection& c = *m_db.GetConnection();
    try {
        const std::string sql = zyv::db::TranslateStatement(Dialect(lpstrSelect ? lpstrSelect : ""), c.engine());
        auto st = std::make_unique<zyv::db::Statement>(c);
        st->ExecDirect(sql, values);
        SQLSMALLINT n = st->ColumnCount();
        std::vector<ResultColumn> columns(static_cast<size_t>(n));
        // ODBC numbers columns from 1, the vectors from 0. The names must be complete before the
        // first row is added, because AddRow takes the row's width from them.
        for (SQLSMALLINT i = 1; i <= n; ++i) {
            SQLCHAR name[256];
            SQLSMALLINT nameLen = 0, type = 0, digits = 0, nullable = 0;
            SQLULEN size = 0;
            SQLDescribeCol(st->h(), static_cast<SQLUSMALLINT>(i), name, sizeof name, &nameLen, &type, &size, &digits,
                           &nullable);
            rs.m_names.emplace_back(reinterpret_cast<char*>(name));
            columns[static_cast<size_t>(i - 1)] = {type, size};
        }
        // A statement without result columns skips both readers and leaves an open record set with
        // no rows.
        if (n > 0 && !ReadBlocks(*st, columns, rs)) {
            // Something out of the ordinary (a text longer than its column,
            // a value the driver warned about): the select runs again and its
            // rows are read one by one, each value as it comes.
            rs.m_chunks.clear();
            // Rows already copied by ReadBlocks would otherwise appear twice. The names stay, as
            // the same select gives the same columns.
            rs.m_nRows = 0;
            // A new statement is needed: the old handle still points at buffers that were local to
            // ReadBlocks and are gone.
            st = std::make_unique<zyv::db::Statement>(c);
            st->ExecDirect(sql, values);
            ReadEachRow(*st, columns, rs);
        }
    } catch (CDBException* e) {
        rs.Close();
        std::string m = TakeMessage(e);
        m_strLastError = m.c_str();
        throw _com_error(kAdoError, m);
    }
    rs.m_bOpen = true;
    rs.m_nPos = 0;
    return TRUE;
}

// Returns true once the driver has reported the end of the rows. False means the attempt is given
// up, perhaps with some rows already in rs, and the caller must clear them and read again with a
// new statement.
bool CADODataBase::ReadBlocks(zyv::db::Statement& st, const std::vector<ResultColumn>& columns, CADORecordSet& rs) {
    for (const ResultColumn& c : columns)
        if (!BindsInBlock(c)) return false;
    std::vector<zyv::db::BoundColumn> buffers;
    std::vector<ReadAs> kinds;
    buffers.reserve(columns.size());
    for (const ResultColumn& c : columns) {
        const ReadAs as = ReadKind(c.type);
        kinds.push_back(as);
        // Binding is by column, ODBC's default: a buffer holds kBlockRows values of one column
        // side by side, each BoundWidth bytes wide.
        buffers.emplace_back(as == ReadAs::Long ? SQL_C_SBIGINT : as == ReadAs::Double ? SQL_C_DOUBLE : SQL_C_CHAR,
                             BoundWidth(c), kBlockRows);
    }
    SQLHSTMT h = st.h();
    // The driver writes to fetched, status and the buffers during SQLFetch through the addresses
    // given below, so they have to outlive the loop.
    SQLULEN fetched = 0;
    std::vector<SQLUSMALLINT> status(kBlockRows, SQL_ROW_SUCCESS);
    if (!SQL_SUCCEEDED(SQLSetStmtAttr(h, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(kBlockRows), 0)) ||
        !SQL_SUCCEEDED(SQLSetStmtAttr(h, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0)) ||
        !SQL_SUCCEEDED(SQLSetStmtAttr(h, SQL_ATTR_ROW_STATUS_PTR, status.data(), 0)))
        return false;
    // Binding waits until buffers has its final size, so that the addresses handed to the driver
    // stay valid.
    for (size_t i = 0; i < buffers.size(); ++i) {
        zyv::db::BoundColumn& b = buffers[i];
        if (!SQL_SUCCEEDED(
                SQLBindCol(h, static_cast<SQLUSMALLINT>(i + 1), b.ctype, b.data.get(), b.width, b.ind.data())))
            return false;
    }
    const size_t n = columns.size();
    for (;;) {
        fetched = 0;
        // One call brings up to 256 rows. A result of 600 takes calls of 256, 256 and 88 rows,
        // then one that answers SQL_NO_DATA.
        const SQLRETURN rc = SQLFetch(h);
        if (rc == SQL_NO_DATA) return true;
        // A warning (a text cut short, a value converted with a loss) or an
        // error: the caller reads row by row, where each shows as before.
        if (rc != SQL_SUCCESS) return false;
        // Checked for the whole block before a row of it is copied. In a short last block the
        // entries past fetched belong to no row.
        for (SQLULEN r = 0; r < fetched; ++r)
            if (status[r] != SQL_ROW_SUCCESS) return false;
        for (SQLULEN r = 0; r < fetched; ++r) {
            CADORecordSet::Cell* row = rs.AddRow();
            for (size_t i = 0; i < n; ++i) {
                const zyv::db::BoundColumn& b = buffers[i];
                CADORecordSet::Cell& cell = row[i];
                const SQLLEN ind = b.ind[r];
                const char* p = b.At(r);
                // For a NULL the driver leaves the buffer without a value, so the copy is skipped
                // and the cell keeps what AddRow gave it.
                cell.null = ind == SQL_NULL_DATA;
                switch (kinds[i]) {
                case ReadAs::Long:
                    if (!cell.null) std::memcpy(&cell.i, p, sizeof cell.i);
                    // Both number fields are filled whatever the column's kind, so a getter can
                    // take either: an integer 3 is also 3.0, and a double 2.75 is also 2, cut
                    // toward zero.
                    cell.d = static_cast<double>(cell.i);
                    break;
                case ReadAs::Double:
                    if (!cell.null) std::memcpy(&cell.d, p, sizeof cell.d);
                    cell.i = static_cast<int64_t>(cell.d);
                    break;
                case ReadAs::Text:
                    cell.isText = true;
                    if (cell.null) break;
                    // A negative length other than NULL, such as SQL_NO_TOTAL, can't serve as a
                    // size; like a cut text, it sends the select to the slower reader.
                    if (b.Cut(r) || ind < 0) return false;
                    cell.s.assign(p, static_cast<size_t>(ind));
                    break;
                }
            }
        }
    }
}

// The slower route, which asks for one value at a time and so needs no width set beforehand. It
// fills cells by the same rules as ReadBlocks, so callers can't tell which one ran. Driver errors
// pass through to OpenRecordSet.
void CADODataBase::ReadEachRow(zyv::db::Statement& st, const std::vector<ResultColumn>& columns, CADORecordSet& rs) {
    const size_t n = columns.size();
    while (st.Fetch()) {
        CADORecordSet::Cell* row = rs.AddRow();
        for (size_t i = 0; i < n; ++i) {
            CADORecordSet::Cell& cell = row[i];
            const SQLUSMALLINT col = static_cast<SQLUSMALLINT>(i + 1);
            switch (ReadKind(columns[i].type)) {
            case ReadAs::Long:
                cell.null = !st.GetLong(col, cell.i);
                cell.d = static_cast<double>(cell.i);
                break;
            case ReadAs::Double:
                cell.null = !st.GetDouble(col, cell.d);
                cell.i = static_cast<int64_t>(cell.d);
                break;
            case ReadAs::Text:
                cell.isText = true;
                cell.null = !st.GetText(col, cell.s);
                break;
            }
        }
    }
}

// ---- CADORecordSet ----------------------------------------------------------

BOOL CADORecordSet::Open(LPCTSTR lpstrSelect) {
    // The connection comes from an earlier OpenRecordSet or from the overload that takes one.
    if (!m_pDb) throw _com_error(kAdoError, "The record set has no connection");
    return m_pDb->OpenRecordSet(lpstrSelect, *this);
}

BOOL CADORecordSet::Open(LPCTSTR lpstrSelect, const std::vector<LONG>& intParams,
                         const std::vector<CString>& textParams) {
    if (!m_pDb) throw _com_error(kAdoError, "The recordset has no connection");
    // Integers first, then texts, as in the matching Execute.
    std::vector<BoundValue> values;
    for (LONG p : intParams) values.push_back(BoundValue::OfInt(p));
    for (const CString& p : textParams) values.push_back(BoundValue::OfText(p.GetString()));
    return m_pDb->OpenRecordSet(lpstrSelect, *this, values);
}

BOOL CADORecordSet::Open(CADODataBase* pDb, LPCTSTR lpstrSelect) {
    m_pDb = pDb;
    return Open(lpstrSelect);
}

// Leaves m_pDb alone, so a closed record set can be opened again on the same database.
void CADORecordSet::Close() {
    m_names.clear();
    m_chunks.clear();
    m_nRows = 0;
    m_nPos = 0;
    m_bOpen = false;
}

CString CADORecordSet::GetFieldName(int nIndex) const {
    if (nIndex < 0 || nIndex >= GetFieldCount()) return CString();
    return CString(m_names[static_cast<size_t>(nIndex)].c_str());
}

// Gives the cell at the current row, or null past the rows or columns, which the getters turn into
// FALSE. Cells lie row after row: with 3 columns, field 2 of a chunk's second row is at 1 * 3 + 2
// = 5. This counts on chunks being full except for the last.
const CADORecordSet::Cell* CADORecordSet::At(int nIndex) const {
    if (IsEOF() || m_nPos < 0 || nIndex < 0 || nIndex >= GetFieldCount()) return nullptr;
    const size_t row = static_cast<size_t>(m_nPos);
    return &m_chunks[row / kChunkRows][(row % kChunkRows) * m_names.size() + static_cast<size_t>(nIndex)];
}

CADORecordSet::Cell* CADORecordSet::AddRow() {
    const size_t n = m_names.size();
    if (m_chunks.empty() || m_chunks.back().size() >= kChunkRows * n) {
        m_chunks.emplace_back();
        // With the chunk's full size reserved, the resize below doesn't move cells that are
        // already there.
        m_chunks.back().reserve(kChunkRows * n);
    }
    std::vector<Cell>& chunk = m_chunks.back();
    chunk.resize(chunk.size() + n);
    ++m_nRows;
    // The first cell of the new row: with 3 columns and a second row just added, the size is 6 and
    // the row starts at 3.
    return chunk.data() + chunk.size() - n;
}

int CADORecordSet::IndexOf(LPCTSTR name) const {
    std::string want = name ? name : "";
    // Takes off the brackets of a quoted name: [Name] has 6 characters, and the 4 from position 1
    // are kept.
    if (want.size() >= 2 && want.front() == '[') want = want.substr(1, want.size() - 2);
    for (size_t i = 0; i < m_names.size(); ++i)
        if (zyv::db::JetCompareText(m_names[i], want) == 0) return static_cast<int>(i);
    return -1;
}

namespace {
// A text reads as the number it starts with, as strtoll and strtod take it.
template <class Cell>
int64_t IntOf(const Cell& c) {
    return c.isText ? std::strtoll(c.s.c_str(), nullptr, 10) : c.i;
}
template <class Cell>
double DoubleOf(const Cell& c) {
    return c.isText ? std::strtod(c.s.c_str(), nullptr) : c.d;
}
}  // namespace

// TRUE says that the field exists, not that it holds a value: a NULL field also gives TRUE, and
// IsFieldNull tells the two apart. A text is read by its leading number, so "12abc" gives 12 and
// "abc" gives 0.
BOOL CADORecordSet::GetFieldValue(int nIndex, LONG& value) const {
    const Cell* c = At(nIndex);
    value = c ? static_cast<LONG>(IntOf(*c)) : 0;
    return c != nullptr;
}

BOOL CADORecordSet::GetFieldValue(int nIndex, short& value) const {
    const Cell* c = At(nIndex);
    // Keeps the low 16 bits: 70000 becomes 70000 - 65536 = 4464.
    value = c ? static_cast<short>(static_cast<int16_t>(IntOf(*c))) : 0;
    return c != nullptr;
}

BOOL CADORecordSet::GetFieldValue(int nIndex, double& value) const {
    const Cell* c = At(nIndex);
    value = c ? DoubleOf(*c) : 0;
    return c != nullptr;
}

// A missing field and a NULL both give an empty text; the return value is FALSE for the first and
// TRUE for the second.
BOOL CADORecordSet::GetFieldValue(int nIndex, CString& value) const {
    const Cell* c = At(nIndex);
    if (!c) {
        value = "";
        return FALSE;
    }
    if (c->null) value = "";
    else if (c->isText) value = c->s.c_str();
    else value = std::to_string(c->i).c_str();
    return TRUE;
}

// Text is taken up to its first zero byte, as the CString overload does, even if the cell holds
// more.
BOOL CADORecordSet::GetFieldValue(int nIndex, std::string& value) const {
    const Cell* c = At(nIndex);
    if (!c || c->null) value.clear();
    else if (c->isText) value.assign(c->s.c_str());
    else value = std::to_string(c->i);
    return c != nullptr;
}

BOOL CADORecordSet::IsFieldNull(int nIndex) const {
    const Cell* c = At(nIndex);
    // A field that doesn't exist, or a position past the last row, counts as null.
    return !c || c->null;
}

// The forms by name go through IndexOf, so an unknown name ends like an index out of range: a zero
// or empty value and FALSE.
BOOL CADORecordSet::GetFieldValue(LPCTSTR n, LONG& v) const { return GetFieldValue(IndexOf(n), v); }
BOOL CADORecordSet::GetFieldValue(LPCTSTR n, short& v) const { return GetFieldValue(IndexOf(n), v); }
BOOL CADORecordSet::GetFieldValue(LPCTSTR n, CString& v) const { return GetFieldValue(IndexOf(n), v); }
BOOL CADORecordSet::GetFieldValue(LPCTSTR n, LONGLONG& v) const { return GetFieldValue(IndexOf(n), v); }

BOOL CADORecordSet::GetFieldValue(int nIndex, LONGLONG& value) const {
    const Cell* c = At(nIndex);
    value = c ? static_cast<LONGLONG>(IntOf(*c)) : 0;
    return c != nullptr;
}
