// The shared connections and small helpers of the frame's table uses.
#include "DbUse.h"

#include <shell/Talvora.h>
#include <shell/resource.h>

#include <mfc/msgbox.h>

#include <cstring>
#include <string>

namespace shell {

namespace {

// An open connection comes back untouched; otherwise one open is tried. A false result and an
// exception both end in the message box and null, so callers need only test the pointer.
CDatabase* Ensure(CDatabase& db, const CString& connect) {
    if (db.IsOpen()) return &db;
    try {
        if (db.OpenEx(connect, 0)) return &db;
    } catch (CDBException* e) {
        e->Delete();
    } catch (CException* e) {
        e->Delete();
    }
    ShowStringBox(IDS_NO_ODBC_DRIVER);
    return nullptr;
}

}  // namespace

CDatabase* SetupDb() {
    CTalvoraApp* app = TalvoraApp();
    if (!app) return nullptr;
    return Ensure(app->m_dbSetup, _strSetupDBConnect);
}

CDatabase* EventLogDb() {
    CTalvoraApp* app = TalvoraApp();
    if (!app) return nullptr;
    return Ensure(app->m_dbEventLog, _strEventLogDBConnect);
}

void ShowStringBox(UINT nID) {
    CString text;
    text.LoadString(nID);
    AfxMessageBox(text, MB_OK);
}

CUserRowsLock::CUserRowsLock(int nUserID) {
    CTalvoraApp* app = TalvoraApp();
    // A closed connection is left to the use, which reports it.
    if (!app || !app->m_dbSetup.IsOpen()) return;
    // On a database error m_lock stays null and the caller goes on without the lock. User 12 locks
    // under the name "user rows 12".
    try {
        m_lock =
            std::make_unique<zyv::db::ServerLock>(app->m_dbSetup, 0x54560001, "user rows " + std::to_string(nUserID));
    } catch (CDBException* e) {
        e->Delete();
    }
}

CUserRowsLock::~CUserRowsLock() = default;

void ReadFlagColumns(CRecordset& rs, int first, BYTE* flags, int count) {
    const auto& fields = rs.GetBoundFields();
    for (int i = 0; i < count; ++i) {
        size_t idx = static_cast<size_t>(first + i);
        // Zero stays for a column past the bound fields or not of kind Bool; the kind is tested
        // first because the cast relies on it. With first 3 and count 64, fields 3 to 66 are read.
        flags[i] = 0;
        if (idx < fields.size() && fields[idx].kind == CRecordset::Kind::Bool)
            flags[i] = *static_cast<const BOOL*>(fields[idx].ptr) ? 1 : 0;
    }
}

}  // namespace shell
