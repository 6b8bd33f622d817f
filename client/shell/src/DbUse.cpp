// The shared connections and small helpers of the frame's table uses.
#include "DbUse.h"

#include <shell/Talvora.h>
#include <shell/resource.h>

#include <mfc/msgbox.h>

#include <cstring>

namespace shell {

namespace {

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

void CopyText(char* dest, size_t size, const char* text) {
    if (!dest || size == 0) return;
    std::memset(dest, 0, size);
    if (!text) return;
    size_t n = std::strlen(text);
    if (n > size - 1) {
        n = size - 1;
        // Do not split a multi-byte character.
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    }
    std::memcpy(dest, text, n);
}

void ReadFlagColumns(CRecordset& rs, int first, BYTE* flags, int count) {
    const auto& fields = rs.GetBoundFields();
    for (int i = 0; i < count; ++i) {
        size_t idx = static_cast<size_t>(first + i);
        flags[i] = 0;
        if (idx < fields.size() && fields[idx].kind == CRecordset::Kind::Bool)
            flags[i] = *static_cast<const BOOL*>(fields[idx].ptr) ? 1 : 0;
    }
}

}  // namespace shell
