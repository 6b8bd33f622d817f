// The ODBC installer call the system makes: SQLConfigDataSource with the
// Access driver's database-creation keyword, CREATE_DB="<path>" General,
// creates an empty database file. Nothing is registered anywhere: the
// drivers are reached by their library paths (db/jet.h).
#pragma once

#include <win/types.h>

#ifndef ODBC_ADD_DSN
#define ODBC_ADD_DSN 1
#define ODBC_CONFIG_DSN 2
#define ODBC_REMOVE_DSN 3
#define ODBC_ADD_SYS_DSN 4
#endif

namespace zyv::db {
// attributes: keyword=value pairs, each ended by a zero byte, the list by a
// second zero byte. Only CREATE_DB is carried out; other requests fail.
BOOL ConfigDataSource(HWND hwndParent, WORD fRequest, LPCSTR lpszDriver, LPCSTR lpszAttributes);
}  // namespace zyv::db

static inline BOOL SQLConfigDataSource(HWND hwndParent, WORD fRequest, LPCSTR lpszDriver, LPCSTR lpszAttributes) {
    return zyv::db::ConfigDataSource(hwndParent, fRequest, lpszDriver, lpszAttributes);
}
