// SQLite extension: the JETCI collation, Jet's case-insensitive comparison of
// text (Latin, Greek and Cyrillic letters). Loaded into every connection by the ODBC
// driver (LoadExt) and by tools that open the files with SQLite's own API.
#include <sqlite3ext.h>
SQLITE_EXTENSION_INIT1

#include <string>

#include "casefold.h"

namespace {

int CollateJet(void*, int na, const void* a, int nb, const void* b) {
    return zyv::db::fold::Compare(a, static_cast<size_t>(na), b, static_cast<size_t>(nb));
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int sqlite3_extension_init(sqlite3* db, char** err,
                                                                             const sqlite3_api_routines* api) {
    SQLITE_EXTENSION_INIT2(api);
    return sqlite3_create_collation(db, "JETCI", SQLITE_UTF8, nullptr, CollateJet);
}
