#include <clientdb/recordsets.h>

#include <clientdb/credentials.h>

#include <cstring>

namespace {
template <class T>
void Zero(T& v) {
    v = T{};
}
void Zero(CString& v) { v.Empty(); }
void Zero(CLongBinary& v) {
    v.m_hData.clear();
    v.m_dwDataLength = 0;
}
// A sealed credential is bound as text as it is stored; its readers and
// writers open and seal it (credentials.h).
void RFX_Sealed(CFieldExchange* pFX, LPCTSTR szName, CString& value) {
    RFX_Text(pFX, szName, value, clientdb::kSealedTextLength);
}
}  // namespace

// Constructors and destructors.
#define ZYV_TABLE(table, cls, counter)                               \
    cls::~cls() { Close(); }                                         \
    CString cls::GetDefaultConnect() { return CString("ODBC;"); }    \
    CString cls::GetDefaultSQL() { return CString("[" #table "]"); } \
    cls::cls(CDatabase* pDatabase) : CRecordset(pDatabase) {         \
        m_nDefaultType = dynaset;                                    \
        m_nFields = 0;
#define ZYV_COL(kind, name) \
    Zero(m_##name);         \
    ++m_nFields;
#define ZYV_END }
#include <clientdb/setup_tables.def>
#include <clientdb/eventlog_tables.def>
#undef ZYV_TABLE
#undef ZYV_COL
#undef ZYV_END

// Field exchange: every column, in the table's order.
#define ZYV_TABLE(table, cls, counter)               \
    void cls::DoFieldExchange(CFieldExchange* pFX) { \
        pFX->SetFieldType(CFieldExchange::outputColumn);
#define ZYV_COL(kind, name) RFX_##kind(pFX, "[" #name "]", m_##name);
#define ZYV_END }
#include <clientdb/setup_tables.def>
#include <clientdb/eventlog_tables.def>
#undef ZYV_TABLE
#undef ZYV_COL
#undef ZYV_END
