/*
 * Opens one connection from a connect string, runs statements on it and brackets them in
 * transactions. Open merely builds the string for OpenEx, which makes the Connection that the
 * other calls use. Errors raised here are CDBException objects on the heap, thrown by pointer, and
 * whoever catches one must Delete it.
 */
#include "odbc.h"

#include <cstring>

// ---- CDBException -----------------------------------------------------------

BOOL CDBException::GetErrorMessage(LPTSTR lpszError, UINT nMaxError, PUINT pnHelpContext) const {
    if (pnHelpContext) *pnHelpContext = 0;
    if (!lpszError || nMaxError == 0) return FALSE;
    // strncpy writes no closing zero when the text fills the space, so the last byte is set apart:
    // a buffer of 10 takes 9 characters.
    std::strncpy(lpszError, m_strError, nMaxError - 1);
    lpszError[nMaxError - 1] = 0;
    return TRUE;
}

// Doesn't return. State 08003 with native code 0 gives "State:08003,Native:0,Origin:[ZyvDb]".
void AfxThrowDBException(RETCODE nRetCode, const char* text, const char* state, long native) {
    auto* e = new CDBException(nRetCode);
    e->m_strError = text ? text : "";
    e->m_strState = state ? state : "";
    e->m_nNativeError = native;
    std::string sno =
        std::string("State:") + (state ? state : "") + ",Native:" + std::to_string(native) + ",Origin:[ZyvDb]";
    e->m_strStateNativeOrigin = sno.c_str();
    throw e;
}

// ---- CDBVariant -------------------------------------------------------------

void CDBVariant::Clear() {
    switch (m_dwType) {
    case DBVT_STRING:
    case DBVT_ASTRING: delete m_pstring; break;
    case DBVT_DATE: delete m_pdate; break;
    case DBVT_BINARY: delete m_pbinary; break;
    default: break;
    }
    // The type is reset along with the value, so a second Clear finds no pointer to delete.
    m_dwType = DBVT_NULL;
    m_dblVal = 0;
}

// ---- CDatabase --------------------------------------------------------------

CDatabase::CDatabase() = default;

CDatabase::~CDatabase() { Close(); }

BOOL CDatabase::OpenEx(LPCTSTR lpszConnectString, DWORD dwOptions) {
    if (IsOpen()) Close();
    std::string connect = lpszConnectString ? lpszConnectString : "";
    zyv::db::ConnectTarget target = zyv::db::MapConnectString(connect);
    m_bReadOnly = (dwOptions & openReadOnly) ? TRUE : FALSE;
    m_conn = std::make_unique<zyv::db::Connection>(target, m_bReadOnly != FALSE);
    m_strConnect = connect.c_str();
    return TRUE;
}

BOOL CDatabase::Open(LPCTSTR lpszDSN, BOOL bExclusive, BOOL bReadOnly, LPCTSTR lpszConnect, BOOL) {
    std::string connect = lpszConnect ? lpszConnect : "";
    if (connect.rfind("ODBC;", 0) == 0) connect = connect.substr(5);
    // DSN "Site" with "ODBC;UID=x" becomes "DSN=Site;UID=x".
    if (lpszDSN && *lpszDSN) connect = std::string("DSN=") + lpszDSN + ";" + connect;
    return OpenEx(connect.c_str(), (bReadOnly ? openReadOnly : 0) | (bExclusive ? openExclusive : 0));
}

void CDatabase::Close() { m_conn.reset(); }

// A connection whose server went away counts as closed, so that the code that
// reopens a closed connection before its use gets a new one.
BOOL CDatabase::IsOpen() const { return m_conn != nullptr && !m_conn->Lost(); }

BOOL CDatabase::CanUpdate() const { return IsOpen() && !m_bReadOnly; }

BOOL CDatabase::CanTransact() const { return IsOpen(); }

// Asks m_conn rather than IsOpen, so a lost connection still names its engine.
zyv::db::Engine CDatabase::GetEngine() const { return m_conn ? m_conn->engine() : zyv::db::Engine::None; }

void CDatabase::ExecuteSQL(LPCTSTR lpszSQL) {
    if (!IsOpen()) AfxThrowDBException(AFX_SQL_ERROR_ILLEGAL_MODE, "The database is not open", "08003");
    m_conn->Exec(zyv::db::TranslateStatement(lpszSQL ? lpszSQL : "", m_conn->engine()));
}

// A transaction is begun by turning autocommit off. They don't nest: a second call returns FALSE
// and leaves the running one untouched.
BOOL CDatabase::BeginTrans() {
    if (!IsOpen() || m_conn->InTransaction()) return FALSE;
    m_conn->SetAutoCommit(false);
    return TRUE;
}

BOOL CDatabase::CommitTrans() {
    if (!IsOpen() || !m_conn->InTransaction()) return FALSE;
    m_conn->EndTransaction(true);
    return TRUE;
}

// FALSE means there was nothing to undo; a driver error comes as an exception.
BOOL CDatabase::Rollback() {
    if (!IsOpen() || !m_conn->InTransaction()) return FALSE;
    m_conn->EndTransaction(false);
    return TRUE;
}
