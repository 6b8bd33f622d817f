// What the admin stores share: a guard that turns a database error into
// Failed, integer filters and fixed text fields handed to recordset columns.
#pragma once

#include <admin/RightsStore.h>

#include <db/afxdb.h>
#include <mfc/afxwin.h>

#include <cstring>
#include <string>

namespace admin::store {

inline std::string Field(const char* f, size_t n) { return std::string(f, strnlen(f, n)); }

// Runs a use of the database; a database error gives Failed.
template <class Fn>
StoreResult Guard(Fn&& fn) {
    try {
        return fn();
    } catch (CDBException* e) {
        e->Delete();
    } catch (CException* e) {
        e->Delete();
    }
    return StoreResult::Failed;
}

inline CString Filter(const char* format, int value) {
    CString f;
    f.Format(format, value);
    return f;
}

inline int Int16(int v) { return static_cast<short>(v); }

}  // namespace admin::store

#define ZYV_FIELD(f) CString(::admin::store::Field(f, sizeof f).c_str())
