// What the benchmarks on the NVR's catalogs share: the PostgreSQL server of
// ZYV_PG_* over loopback, its administrator's connection for making the
// catalogs, and the catalogs' own password.
#pragma once

#include <cstdlib>
#include <string>

namespace catalogbench {

inline const char kPassword[] = "bench-catalog";

inline std::string Env(const char* n) {
    const char* v = std::getenv(n);
    return v ? v : "";
}

// "127.0.0.1,<port>", the data source of the catalogs.
inline std::string Source() { return "127.0.0.1," + Env("ZYV_PG_PORT"); }

inline std::string AdminConnect() {
    return "Engine=PostgreSQL;Server=127.0.0.1;Port=" + Env("ZYV_PG_PORT") + ";Database=" + Env("ZYV_PG_DATABASE") +
           ";UID=" + Env("ZYV_PG_USER") + ";PWD=" + Env("ZYV_PG_PASSWORD") + ";";
}

}  // namespace catalogbench
