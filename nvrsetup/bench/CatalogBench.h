// What the benchmarks on the NVR's catalogs share: the PostgreSQL server of
// ZYV_PG_* over loopback, its administrator's connection for making the
// catalogs, and the catalogs' own password.
#pragma once

#include <quorlan/SetupData.h>

#include <nvrcatalog/NvrCatalog.h>

#include <db/ado.h>

#include <benchmark/benchmark.h>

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

// Makes the catalogs with the channels and opens db on the setup catalog;
// false without a server or when either step fails.
inline bool MakeCatalogs(int channels, CADODataBase& db) {
    if (Env("ZYV_PG_PORT").empty()) return false;
    nvrcatalog::Seed seed;
    seed.channels = channels;
    seed.adminPassword = "bench";
    std::string error;
    if (!nvrcatalog::CreateNvrCatalogs(AdminConnect(), kPassword, seed, error)) return false;
    return db.Open(SetupConnectString(Source().c_str(), "sa", kPassword));
}

// Opens db on the setup catalog the benchmark's Prepare made; false, with
// the benchmark skipped, when there is none.
inline bool OpenPreparedSetup(bool prepared, CADODataBase& db, benchmark::State& state) {
    if (prepared && db.Open(SetupConnectString(Source().c_str(), "sa", kPassword))) return true;
    state.SkipWithError("PostgreSQL not available");
    return false;
}

}  // namespace catalogbench
