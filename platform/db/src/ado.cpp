#include "odbc.h"

#include <db/ado.h>

#include <cstring>
#include <map>

using zyv::db::BoundValue;

// Statements with parameters, prepared once per text. Keyed by the text as
// the caller wrote it, so a repeated statement is neither translated nor
// prepared again. Bounded: a caller that formats every statement anew does
// not grow it without end.
struct CADODataBase::Cache {
    static constexpr size_t kMaxStatements = 64;
    std::map<std::string, std::unique_ptr<zyv::db::Statement>> prepared;
};

namespace {

std::string TakeMessage(CDBException* e) {
    std::string m = e->m_strError.GetString();
    e->Delete();
    return m;
}

// SQLite's SQLITE_FULL and PostgreSQL's disk_full class 53100.
bool IsStorageFull(const CDBException& e, zyv::db::Engine engine) {
    if (engine == zyv::db::Engine::SQLite) return (e.m_nNativeError & 0xFF) == 13;
    if (engine == zyv::db::Engine::PostgreSQL) return e.m_strState == "53100";
    return false;
}

constexpr HRESULT kAdoError = static_cast<HRESULT>(0x80004005);  // E_FAIL

}  // namespace

CADODataBase::CADODataBase() : m_cache(std::make_unique<Cache>()) {}

CADODataBase::~CADODataBase() { Close(); }

BOOL CADODataBase::Open(LPCTSTR lpstrConnection, LPCTSTR, LPCTSTR) {
    Close();
    try {
        m_db.OpenEx(lpstrConnection);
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
    m_cache->prepared.clear();
    m_db.Close();
}

std::string CADODataBase::Dialect(const std::string& sql) const {
    return m_bTSql ? zyv::db::RewriteTSql(sql, m_strCatalog) : sql;
}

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
        auto found = m_cache->prepared.find(sql);
        if (found == m_cache->prepared.end()) {
            if (m_cache->prepared.size() >= Cache::kMaxStatements) m_cache->prepared.clear();
            auto st = std::make_unique<zyv::db::Statement>(c);
            st->Prepare(zyv::db::TranslateStatement(Dialect(sql), c.engine()));
            found = m_cache->prepared.emplace(sql, std::move(st)).first;
        }
        auto& slot = found->second;
        slot->BindParams(std::move(*values));
        slot->Execute();
        m_nRecordsAffected = static_cast<int>(slot->RowCount());
        return TRUE;
    } catch (CDBException* e) {
        m_bStorageFull = IsStorageFull(*e, c.engine());
        m_strLastError = TakeMessage(e).c_str();
        m_nRecordsAffected = 0;
        return FALSE;
    }
}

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

BOOL CADODataBase::Execute(LPCTSTR lpstrExec, const std::vector<CString>& params) {
    std::vector<BoundValue> v;
    for (const CString& p : params) v.push_back(BoundValue::OfText(p.GetString()));
    return Run(lpstrExec ? lpstrExec : "", &v);
}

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

BOOL CADODataBase::OpenRecordSet(LPCTSTR lpstrSelect, CADORecordSet& rs, const std::vector<BoundValue>& values) {
    rs.Close();
    rs.m_pDb = this;
    if (!IsOpen()) throw _com_error(kAdoError, "The connection is not open");
    zyv::db::Connection& c = *m_db.GetConnection();
    try {
        zyv::db::Statement st(c);
        st.ExecDirect(zyv::db::TranslateStatement(Dialect(lpstrSelect ? lpstrSelect : ""), c.engine()), values);
        SQLSMALLINT n = st.ColumnCount();
        std::vector<SQLSMALLINT> types(static_cast<size_t>(n));
        for (SQLSMALLINT i = 1; i <= n; ++i) {
            SQLCHAR name[256];
            SQLSMALLINT nameLen = 0, type = 0, digits = 0, nullable = 0;
            SQLULEN size = 0;
            SQLDescribeCol(st.h(), static_cast<SQLUSMALLINT>(i), name, sizeof name, &nameLen, &type, &size, &digits,
                           &nullable);
            rs.m_names.emplace_back(reinterpret_cast<char*>(name));
            types[static_cast<size_t>(i - 1)] = type;
        }
        while (st.Fetch()) {
            std::vector<CADORecordSet::Cell> row(static_cast<size_t>(n));
            for (SQLSMALLINT i = 0; i < n; ++i) {
                CADORecordSet::Cell& cell = row[static_cast<size_t>(i)];
                SQLUSMALLINT col = static_cast<SQLUSMALLINT>(i + 1);
                switch (types[static_cast<size_t>(i)]) {
                case SQL_INTEGER:
                case SQL_SMALLINT:
                case SQL_TINYINT:
                case SQL_BIGINT:
                case SQL_BIT:
                    cell.null = !st.GetLong(col, cell.i);
                    cell.d = static_cast<double>(cell.i);
                    break;
                case SQL_REAL:
                case SQL_FLOAT:
                case SQL_DOUBLE:
                case SQL_NUMERIC:
                case SQL_DECIMAL:
                    cell.null = !st.GetDouble(col, cell.d);
                    cell.i = static_cast<int64_t>(cell.d);
                    break;
                default:
                    cell.isText = true;
                    cell.null = !st.GetText(col, cell.s);
                    cell.i = std::strtoll(cell.s.c_str(), nullptr, 10);
                    cell.d = std::strtod(cell.s.c_str(), nullptr);
                    break;
                }
            }
            rs.m_rows.push_back(std::move(row));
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

// ---- CADORecordSet ----------------------------------------------------------

BOOL CADORecordSet::Open(LPCTSTR lpstrSelect) {
    if (!m_pDb) throw _com_error(kAdoError, "The record set has no connection");
    return m_pDb->OpenRecordSet(lpstrSelect, *this);
}

BOOL CADORecordSet::Open(LPCTSTR lpstrSelect, const std::vector<LONG>& intParams,
                         const std::vector<CString>& textParams) {
    if (!m_pDb) throw _com_error(kAdoError, "The recordset has no connection");
    std::vector<BoundValue> values;
    for (LONG p : intParams) values.push_back(BoundValue::OfInt(p));
    for (const CString& p : textParams) values.push_back(BoundValue::OfText(p.GetString()));
    return m_pDb->OpenRecordSet(lpstrSelect, *this, values);
}

BOOL CADORecordSet::Open(CADODataBase* pDb, LPCTSTR lpstrSelect) {
    m_pDb = pDb;
    return Open(lpstrSelect);
}

void CADORecordSet::Close() {
    m_names.clear();
    m_rows.clear();
    m_nPos = 0;
    m_bOpen = false;
}

CString CADORecordSet::GetFieldName(int nIndex) const {
    if (nIndex < 0 || nIndex >= GetFieldCount()) return CString();
    return CString(m_names[static_cast<size_t>(nIndex)].c_str());
}

const CADORecordSet::Cell* CADORecordSet::At(int nIndex) const {
    if (IsEOF() || m_nPos < 0 || nIndex < 0 || nIndex >= GetFieldCount()) return nullptr;
    return &m_rows[static_cast<size_t>(m_nPos)][static_cast<size_t>(nIndex)];
}

int CADORecordSet::IndexOf(LPCTSTR name) const {
    std::string want = name ? name : "";
    if (want.size() >= 2 && want.front() == '[') want = want.substr(1, want.size() - 2);
    for (size_t i = 0; i < m_names.size(); ++i)
        if (zyv::db::JetCompareText(m_names[i], want) == 0) return static_cast<int>(i);
    return -1;
}

BOOL CADORecordSet::GetFieldValue(int nIndex, LONG& value) const {
    const Cell* c = At(nIndex);
    value = c ? static_cast<LONG>(c->i) : 0;
    return c != nullptr;
}

BOOL CADORecordSet::GetFieldValue(int nIndex, short& value) const {
    const Cell* c = At(nIndex);
    value = c ? static_cast<short>(static_cast<int16_t>(c->i)) : 0;
    return c != nullptr;
}

BOOL CADORecordSet::GetFieldValue(int nIndex, double& value) const {
    const Cell* c = At(nIndex);
    value = c ? c->d : 0;
    return c != nullptr;
}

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

BOOL CADORecordSet::IsFieldNull(int nIndex) const {
    const Cell* c = At(nIndex);
    return !c || c->null;
}

BOOL CADORecordSet::GetFieldValue(LPCTSTR n, LONG& v) const { return GetFieldValue(IndexOf(n), v); }
BOOL CADORecordSet::GetFieldValue(LPCTSTR n, short& v) const { return GetFieldValue(IndexOf(n), v); }
BOOL CADORecordSet::GetFieldValue(LPCTSTR n, CString& v) const { return GetFieldValue(IndexOf(n), v); }
BOOL CADORecordSet::GetFieldValue(LPCTSTR n, LONGLONG& v) const { return GetFieldValue(IndexOf(n), v); }

BOOL CADORecordSet::GetFieldValue(int nIndex, LONGLONG& value) const {
    const Cell* c = At(nIndex);
    value = c ? static_cast<LONGLONG>(c->i) : 0;
    return c != nullptr;
}
