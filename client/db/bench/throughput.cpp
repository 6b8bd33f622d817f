// Reading Camera rows through CRecordset against the same SELECT through
// SQLite's C API; inserting rows through the ADO wrapper in one transaction
// against SQLite's C API with a prepared insert. Same file, same run. A third
// figure of each does the same work with bare ODBC calls on the same SQLite
// ODBC driver (bound block cursor, prepared insert with bound parameters):
// what any layer over that driver can reach. The filter rows a first start
// writes for 1,000 devices go through one recordset row by row (AddNew and
// Update) against the same rows through AddRows, several to a statement.
// When ZYV_PG_HOST and ZYV_PG_PORT name a PostgreSQL server (the cluster of
// scripts/pg-cluster.sh), the same Camera rows in a setup database there (a
// database of its own, dropped at the end) are read through CRecordset, with
// bare ODBC calls on the PostgreSQL ODBC driver, and through libpq. Each
// engine's recordset and bare driver also read in turns.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <win/thread.h>

#include <chrono>
#include <filesystem>
#include <string>

#include <clientdb/recordsets.h>
#include <clientdb/schema.h>
#include <db/ado.h>
#include <db/files.h>
#include <db/jet.h>

#include "driver/driver.h"
#include "driver/libpq.h"
#include "zyvtest/BenchRows.h"
#include "zyvtest/ScratchFolder.h"

namespace {

// At 16 cameras to a device this makes 6,250 devices; the last row is camera 16 of device 6250.
constexpr int kReadRows = 100000;
constexpr int kInsertRows = 10000;

// A scratch folder with the setup and event-log databases, its Camera table filled once and shared
// by the SQLite benchmarks. The folder lives as long as this object.
struct File {
    std::filesystem::path dir;
    std::string path, connect;
    File() {
        dir = zyvtest::NewScratchFolder("zyv-bench-db");
        path = (dir / "QBSetup_rsa.mdb").string();
        // The connection string has the Access form, while Open below reads the same path as an
        // SQLite file.
        connect = "DRIVER=Microsoft Access Driver (*.mdb);DBQ=" + path + ";UID=;PWD=;";
        std::string err;
        // Has to come before the filling, which inserts into a Camera table it does not create.
        if (!clientdb::EnsureDatabases(
                connect, "DRIVER=Microsoft Access Driver (*.mdb);DBQ=" + (dir / "QBEventLog_rsa.mdb").string() + ";",
                err))
            throw std::runtime_error(err);
        sqlite3* db = Open();
        // One transaction for the whole filling; otherwise each of the 100,000 inserts would
        // commit on its own.
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(
            db, "INSERT INTO Camera (DeviceID, CameraNumber, Name, Description, Favorite) VALUES (?, ?, ?, ?, 0)", -1,
            &st, nullptr);
        for (int i = 0; i < kReadRows; ++i) {
            // Row 35 becomes camera 4 of device 3: 35 / 16 + 1 and 35 % 16 + 1.
            sqlite3_bind_int(st, 1, i / 16 + 1);
            sqlite3_bind_int(st, 2, i % 16 + 1);
            std::string name = "Камера " + std::to_string(i);
            // SQLite must copy this text, as the string dies at the end of the pass; the literal
            // below outlives the statement and needs no copy.
            sqlite3_bind_text(st, 3, name.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 4, "вход", -1, SQLITE_STATIC);
            sqlite3_step(st);
            // A stepped statement must be reset before it takes new bindings.
            sqlite3_reset(st);
        }
        // An unfinalized statement would keep sqlite3_close from closing the connection.
        sqlite3_finalize(st);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    ~File() { std::filesystem::remove_all(dir); }
    // Gives a new connection, which the caller closes.
    sqlite3* Open() const {
        sqlite3* db = nullptr;
        sqlite3_open(path.c_str(), &db);
        // SQLite keeps extension loading off by default, so it is enabled first. What an extension
        // registers belongs to one connection, hence the load on every Open.
        sqlite3_enable_load_extension(db, 1);
        sqlite3_load_extension(db, zyv::db::JetCollationModulePath().c_str(), nullptr, nullptr);
        return db;
    }
};

// Built on first use, so a run of the PostgreSQL benchmarks alone does not create the file.
// Callers reach it before their timed loop.
File& Shared() {
    static File f;
    return f;
}

// The same rows in the setup database on the benchmark server.
struct ServerFile {
    // A non-empty database name means there is a database to drop; an empty error means the rows
    // are ready. Setup problems are kept as text, so that the benchmarks can skip with a reason.
    std::string database, connect, error;
    ServerFile() {
        if (zyvtest::BenchServerConnect().empty()) {
            error = "no PostgreSQL server (ZYV_PG_HOST, ZYV_PG_PORT)";
            return;
        }
        // The process id keeps two runs at the same time from using one database name.
        database = "zyv_bench_db_" + std::to_string(GetCurrentProcessId());
        if (!zyvtest::BenchServerExec("CREATE DATABASE " + database)) {
            error = "cannot make the database";
            // Nothing was created, so the destructor must find no name to drop.
            database.clear();
            return;
        }
        const std::string server = zyvtest::BenchServerConnect(database);
        // Both sets of tables go into this one database, told apart by schema.
        connect = server + "Schema=qbsetup;";
        std::string err;
        if (!clientdb::EnsureDatabases(connect, server + "Schema=qbeventlog;", err)) {
            // The name stays set here, so a database whose tables could not be made is still
            // dropped.
            error = err;
            return;
        }
        try {
            CDatabase db;
            db.OpenEx(connect.c_str());
            db.BeginTrans();
            CRSCamera cam(&db);
            cam.Open();
            // The callback fills the recordset's fields for row i by the same formulas as File, so
            // both engines hold equal Camera rows.
            cam.AddRows(kReadRows, [&](size_t i) {
                cam.m_DeviceID = static_cast<LONG>(i / 16 + 1);
                cam.m_CameraNumber = static_cast<int>(i % 16 + 1);
                cam.m_Name = ("Камера " + std::to_string(i)).c_str();
                cam.m_Description = "вход";
                cam.m_Favorite = FALSE;
            });
            cam.Close();
            db.CommitTrans();
        } catch (CDBException* e) {
            error = "cannot fill the Camera rows";
            e->Delete();
        }
    }
    ~ServerFile() {
        // FORCE ends sessions still connected to the database, which would otherwise make the drop
        // fail.
        if (!database.empty()) zyvtest::BenchServerExec("DROP DATABASE " + database + " WITH (FORCE)");
    }
    bool Ok() const { return error.empty(); }
};

ServerFile& SharedServer() {
    static ServerFile f;
    return f;
}

// The very SELECT a CRSCamera sends on that connection.
std::string CameraSql(const std::string& connect) {
    // The connection and recordset serve only to obtain the text, which is copied into the result
    // before they go. Callers do this ahead of their timed loop.
    CDatabase db;
    db.OpenEx(connect.c_str());
    CRSCamera rs(&db);
    rs.Open();
    return std::string(rs.GetSQL());
}

// Every Camera row through one CRSCamera; the rows read.
int64_t ReadAllCameras(CDatabase& db) {
    int64_t rows = 0;
    // A new recordset per call, so opening it is part of every measured read.
    CRSCamera rs(&db);
    rs.Open();
    while (!rs.IsEOF()) {
        // Using the name's length keeps the compiler from treating the field as unused.
        benchmark::DoNotOptimize(rs.m_Name.GetLength());
        ++rows;
        rs.MoveNext();
    }
    return rows;
}

void ReadCameraRecordset(benchmark::State& state, const std::string& connect) {
    CDatabase db;
    // Connecting stays outside the measurement; the loop times opening the recordset and walking
    // its rows.
    db.OpenEx(connect.c_str());
    int64_t rows = 0;
    for (auto _ : state) rows += ReadAllCameras(db);
    state.SetItemsProcessed(rows);
}

void BM_ReadCamera_CRecordset(benchmark::State& state) { ReadCameraRecordset(state, Shared().connect); }

void BM_ReadCamera_SqliteC(benchmark::State& state) {
    sqlite3* db = Shared().Open();
    int64_t rows = 0;
    for (auto _ : state) {
        // Prepared anew in each iteration, as the recordset is opened anew in each of its reads.
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "SELECT CameraID, DeviceID, CameraNumber, Name, Description, Favorite FROM Camera", -1,
                           &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW) {
            LONG id = sqlite3_column_int(st, 0), dev = sqlite3_column_int(st, 1);
            int num = sqlite3_column_int(st, 2);
            // The text pointer is valid only until the next step, so the values are copied into
            // strings, as a reader that keeps them would have to.
            CString name(reinterpret_cast<const char*>(sqlite3_column_text(st, 3)));
            CString desc(reinterpret_cast<const char*>(sqlite3_column_text(st, 4)));
            BOOL fav = sqlite3_column_int(st, 5);
            benchmark::DoNotOptimize(id + dev + num + fav + name.GetLength() + desc.GetLength());
            ++rows;
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    state.SetItemsProcessed(rows);
}

void BM_Insert_Ado(benchmark::State& state) {
    CADODataBase ado;
    ado.Open(("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + Shared().path).c_str());
    // Must exist before the first DELETE. The three insert benchmarks use tables of their own,
    // Logon, Logon2 and Logon3, in the same file.
    ado.Execute("CREATE TABLE IF NOT EXISTS Logon (LogonID COUNTER, UserID LONG, PCTime LONG, Name TEXT(255))");
    int64_t rows = 0;
    for (auto _ : state) {
        // Emptying the table is kept out of the time, and every iteration starts from zero rows.
        state.PauseTiming();
        ado.Execute("DELETE FROM Logon");
        state.ResumeTiming();
        ado.BeginTransaction();
        // The two numbers and the text travel in separate lists, while the statement text is
        // passed again for every row.
        for (int i = 0; i < kInsertRows; ++i)
            ado.Execute("INSERT INTO Logon (UserID, PCTime, Name) VALUES (?, ?, ?)", {LONG(i), LONG(1700000000 + i)},
                        {CString("Администратор")});
        ado.CommitTransaction();
        rows += kInsertRows;
    }
    state.SetItemsProcessed(rows);
}

void BM_Insert_SqliteC(benchmark::State& state) {
    sqlite3* db = Shared().Open();
    sqlite3_exec(
        db,
        "CREATE TABLE IF NOT EXISTS Logon2 (LogonID INTEGER PRIMARY KEY AUTOINCREMENT, UserID INTEGER, PCTime INTEGER, Name TEXT)",
        nullptr, nullptr, nullptr);
    int64_t rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        sqlite3_exec(db, "DELETE FROM Logon2", nullptr, nullptr, nullptr);
        state.ResumeTiming();
        // The timed part runs from BEGIN to COMMIT and includes preparing the statement once for
        // all 10,000 rows.
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO Logon2 (UserID, PCTime, Name) VALUES (?, ?, ?)", -1, &st, nullptr);
        for (int i = 0; i < kInsertRows; ++i) {
            sqlite3_bind_int(st, 1, i);
            sqlite3_bind_int(st, 2, 1700000000 + i);
            sqlite3_bind_text(st, 3, "Администратор", -1, SQLITE_TRANSIENT);
            sqlite3_step(st);
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        rows += kInsertRows;
    }
    sqlite3_close(db);
    state.SetItemsProcessed(rows);
}

// Bare ODBC on the driver the data layer uses, with its connection string
// (and on PostgreSQL its schema as the search path).
benchdriver::Session* OpenBare(const std::string& connect) {
    // The mapping yields the ODBC connection string and, apart from it, the schema.
    const zyv::db::ConnectTarget target = zyv::db::MapConnectString(connect);
    benchdriver::Session* s = benchdriver::Open(target.odbc);
    // A plain ODBC session has no schema set yet; this lets table names without one resolve to the
    // data layer's tables. It must precede the first read. The caller closes the session.
    if (!target.schema.empty()) benchdriver::Exec(s, "SET search_path TO \"" + target.schema + "\"");
    return s;
}

void ReadCameraOdbcDriver(benchmark::State& state, const std::string& connect) {
    // Taking the recordset's own SELECT makes both sides ask the engine for the same columns.
    const std::string sql = CameraSql(connect);
    benchdriver::Session* s = OpenBare(connect);
    int64_t rows = 0, sink = 0;
    for (auto _ : state) rows += benchdriver::ReadAll(s, sql, sink);
    // The sum is used once after the loop, so that reading the values cannot be optimized away.
    benchmark::DoNotOptimize(sink);
    benchdriver::Close(s);
    state.SetItemsProcessed(rows);
}

// The recordset's read and the bare driver's in turns, so that both meet the
// same load: ratio is the recordset's rows a second over the bare driver's.
void ReadCameraInTurns(benchmark::State& state, const std::string& connect) {
    using Clock = std::chrono::steady_clock;
    const std::string sql = CameraSql(connect);
    // Both connections are opened before the loop and stay open, so neither side's time includes
    // connecting.
    benchdriver::Session* s = OpenBare(connect);
    CDatabase db;
    db.OpenEx(connect.c_str());
    double recordset = 0, bare = 0;
    int64_t rows = 0, sink = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        // Rows of both reads go into one total, so the reported items per second cover the pair;
        // the comparison is in the ratio counter.
        rows += ReadAllCameras(db);
        auto t1 = Clock::now();
        rows += benchdriver::ReadAll(s, sql, sink);
        auto t2 = Clock::now();
        recordset += std::chrono::duration<double>(t1 - t0).count();
        bare += std::chrono::duration<double>(t2 - t1).count();
    }
    benchmark::DoNotOptimize(sink);
    benchdriver::Close(s);
    state.SetItemsProcessed(rows);
    // Both sides read the same rows, so the rates relate inversely to the times: 0.3 s bare
    // against 0.4 s for the recordset gives 0.75. Zero time gives 0 instead of a division by zero.
    state.counters["ratio"] = recordset > 0 ? bare / recordset : 0;
}

void BM_ReadCamera_RecordsetVsOdbcInTurns(benchmark::State& state) { ReadCameraInTurns(state, Shared().connect); }

void BM_ReadCamera_OdbcDriver(benchmark::State& state) { ReadCameraOdbcDriver(state, Shared().connect); }

void BM_ReadCamera_CRecordset_PostgreSQL(benchmark::State& state) {
    // The first call creates and fills the server database, before any timing. Without a usable
    // one the benchmark returns before its loop, reporting the stored reason.
    if (!SharedServer().Ok()) return state.SkipWithError(SharedServer().error.c_str());
    ReadCameraRecordset(state, SharedServer().connect);
}

void BM_ReadCamera_OdbcDriver_PostgreSQL(benchmark::State& state) {
    if (!SharedServer().Ok()) return state.SkipWithError(SharedServer().error.c_str());
    ReadCameraOdbcDriver(state, SharedServer().connect);
}

void BM_ReadCamera_RecordsetVsOdbcInTurns_PostgreSQL(benchmark::State& state) {
    if (!SharedServer().Ok()) return state.SkipWithError(SharedServer().error.c_str());
    ReadCameraInTurns(state, SharedServer().connect);
}

// libpq on the same server, database and SELECT.
void BM_ReadCamera_Libpq_PostgreSQL(benchmark::State& state) {
    if (!SharedServer().Ok()) return state.SkipWithError(SharedServer().error.c_str());
    const std::string sql = CameraSql(SharedServer().connect);
    // libpq takes its own keyword form, so the address and login come from the environment and the
    // database name from the shared object.
    const std::string conninfo = "host=" + zyvtest::EnvText("ZYV_PG_HOST") + " port=" +
                                 zyvtest::EnvText("ZYV_PG_PORT") + " dbname=" + SharedServer().database +
                                 " user=" + zyvtest::EnvText("ZYV_PG_USER") +
                                 " password=" + zyvtest::EnvText("ZYV_PG_PASSWORD");
    // The schema comes from the same mapping OpenBare uses, so both clients search the same
    // tables.
    benchpq::Session* s = benchpq::Open(conninfo, zyv::db::MapConnectString(SharedServer().connect).schema);
    int64_t rows = 0, sink = 0;
    for (auto _ : state) rows += benchpq::ReadAll(s, sql, sink);
    benchmark::DoNotOptimize(sink);
    benchpq::Close(s);
    state.SetItemsProcessed(rows);
}

void BM_Insert_OdbcDriver(benchmark::State& state) {
    // This target is the SQLite file, so the session is opened directly, with no search path to
    // set.
    benchdriver::Session* s = benchdriver::Open(zyv::db::MapConnectString(Shared().connect).odbc);
    int64_t rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Creates the table on the first pass and empties it on each, outside the time.
        benchdriver::Clear(s, "Logon3");
        state.ResumeTiming();
        // Covers preparing, all the rows and the commit, the same span as the SQLite C version.
        benchdriver::Insert(s, "Logon3", kInsertRows);
        rows += kInsertRows;
    }
    benchdriver::Close(s);
    state.SetItemsProcessed(rows);
}

constexpr int kFilterRows = 1000;

// Row 0 is device 1 with the number 0001 in its name, and row 999 is device 1000. Both ways of
// adding use this, so they write equal rows.
void FillFilterRow(CRSFilterDevice& rs, int i) {
    rs.m_UserID = 1;
    rs.m_Select = TRUE;
    rs.m_DeviceID = i + 1;
    CString name;
    name.Format("Регистратор %04d", i + 1);
    rs.m_DeviceName = name;
}

// Each iteration empties the table, then adds the rows in one transaction.
template <class Add>
void AddFilterRows(benchmark::State& state, Add add) {
    CDatabase db;
    db.OpenEx(Shared().connect.c_str());
    int64_t rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        db.ExecuteSQL("DELETE FROM [FilterDevice]");
        state.ResumeTiming();
        db.BeginTrans();
        {
            CRSFilterDevice rs(&db);
            // No row can meet this condition, so Open selects nothing and the recordset serves for
            // adding alone. It must be set before Open, which builds the SELECT from it.
            rs.m_strFilter = "[UserID] = 1 AND [UserID] <> 1";
            rs.Open();
            // The opening above and the commit below are timed too, the same for both variants.
            add(rs);
        }
        db.CommitTrans();
        rows += kFilterRows;
    }
    state.SetItemsProcessed(rows);
}

void BM_AddFilterRows_CRecordsetUpdate(benchmark::State& state) {
    AddFilterRows(state, [](CRSFilterDevice& rs) {
        for (int i = 0; i < kFilterRows; ++i) {
            // AddNew comes first because it starts a blank record; fields filled before it would
            // be lost. Update then writes the row.
            rs.AddNew();
            FillFilterRow(rs, i);
            rs.Update();
        }
    });
}

void BM_AddFilterRows_CRecordsetAddRows(benchmark::State& state) {
    AddFilterRows(state, [](CRSFilterDevice& rs) {
        // One call covers all the rows; the callback sets the fields for each index.
        rs.AddRows(kFilterRows, [&](size_t i) { FillFilterRow(rs, static_cast<int>(i)); });
    });
}

BENCHMARK(BM_ReadCamera_CRecordset)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadCamera_SqliteC)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadCamera_OdbcDriver)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Insert_Ado)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Insert_SqliteC)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Insert_OdbcDriver)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddFilterRows_CRecordsetUpdate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddFilterRows_CRecordsetAddRows)->Unit(benchmark::kMillisecond);
// At least two seconds of measuring, so that the ratio rests on more turns.
BENCHMARK(BM_ReadCamera_RecordsetVsOdbcInTurns)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ReadCamera_CRecordset_PostgreSQL)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadCamera_OdbcDriver_PostgreSQL)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadCamera_Libpq_PostgreSQL)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadCamera_RecordsetVsOdbcInTurns_PostgreSQL)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

// Expands to main, which must be in the global namespace and so stands outside the unnamed one.
BENCHMARK_MAIN();
