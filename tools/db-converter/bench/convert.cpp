// The converter's chain from the stock revision 2.3.7 to 2.3.64 on an SQLite
// file, against the same statements (the same texts as the data layer sends
// them, the same values, in the same order, each in its own transaction, one
// connection per step) through SQLite's C API. Same file, same run; each
// iteration starts from a fresh copy of the 2.3.7 file.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <clientdb/schema.h>
#include <clientdb/stock.h>
#include <holmtrev/HolmtrevApp.h>
#include <setupdb/SetupDbApp.h>

#include <db/jet.h>

#include <zyvtest/ScratchFolder.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Scratch folder shared by both benchmarks: a stock 2.3.7 database built once, and the working
// copy that the iterations convert. A failed creation throws before anything is measured.
struct Files {
    std::string dir, stock, work, connect;
    Files() {
        dir = zyvtest::NewScratchFolder("bench-holmtrev");
        stock = dir + "/stock.mdb";
        work = dir + "/QBSetup_rsa.mdb";
        connect = "Driver={Microsoft Access Driver (*.mdb)}; Dbq=" + work + "; Uid=; Pwd=zubmefor7;";
        std::string error;
        if (!clientdb::CreateSetupDatabaseAt("Driver={Microsoft Access Driver (*.mdb)}; Dbq=" + stock + "; Uid=; Pwd=;",
                                             clientdb::SetupRevision(2, 3, 7), error))
            throw std::runtime_error(error);
    }
    ~Files() { fs::remove_all(dir); }
    // The -wal and -shm files belong to SQLite's write-ahead log. Left from the previous
    // iteration, they would sit beside a main file they do not match. Removing a name that does
    // not exist is no error, but copy_file throws when its target is still there.
    void Fresh() const {
        for (const char* s : {"", "-wal", "-shm"}) fs::remove(work + s);
        fs::copy_file(stock, work);
    }
};

// Built on the first call, ahead of the timed loop, and kept until the program exits.
const Files& TheFiles() {
    static Files f;
    return f;
}

class Converter : public holmtrev::CHolmtrevApp {
public:
    // Edition and name scheme are set by hand in place of the command line. The connect string is
    // assigned after PrepareTargets, so the scratch file is opened whatever that call leaves in
    // m_strConnect.
    explicit Converter(const std::string& connect) {
        m_nEdition = 3;
        m_nNameScheme = 1;
        PrepareTargets();
        m_strConnect = connect.c_str();
    }
};

// Calls RunSteps and WriteTargetVersion directly, so the backup, the version check and the result
// that InitInstance writes stay out of the measurement. From a packed 2.3.7, each build from 8 to
// 64 lies above the given revision and gets its RunStep call.
void ConverterChain(benchmark::State& state) {
    const Files& f = TheFiles();
    for (auto _ : state) {
        state.PauseTiming();
        f.Fresh();
        state.ResumeTiming();
        Converter c(f.connect);
        if (!c.RunSteps(setupdb::PackRevision(2, 3, 7), "") || !c.WriteTargetVersion(""))
            state.SkipWithError("conversion failed");
    }
}

// ---- the same statements through the C API ------------------------------------

struct Value {
    bool text;
    long long i;
    std::string s;
};
Value I(long long v) { return {false, v, {}}; }
Value T(std::string v) { return {true, 0, std::move(v)}; }

// One SQLite connection with its prepared statements. Open replaces the handle without closing the
// former one, so a Close has to come before the next Open.
class Direct {
public:
    explicit Direct(const std::string& path) : path_(path) {}
    ~Direct() { Close(); }
    void Open() {
        sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr);
        // As the ODBC driver opens it: WAL, commits not synced to disk one by one.
        sqlite3_exec(db_, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
        sqlite3_exec(db_, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    }
    void Close() {
        // Statements go first: sqlite3_close refuses with SQLITE_BUSY while one is unfinalized and
        // leaves the connection open. Clearing the map and the handle lets the destructor call
        // Close again without effect.
        for (auto& [text, st] : prepared_) sqlite3_finalize(st);
        prepared_.clear();
        if (db_) sqlite3_close(db_);
        db_ = nullptr;
    }
    // One statement in its own transaction; true when it ran.
    bool Run(const std::string& jet, const std::vector<Value>& values = {}) {
        sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* st = Prepare(jet);
        bool ok = st && Step(st, values, nullptr);
        // A statement that could not be prepared leaves an empty transaction; the rollback ends
        // it, so that the next BEGIN does not fail inside an open one.
        sqlite3_exec(db_, ok ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr);
        return ok;
    }
    // MAX over an empty table still returns one row, holding NULL, so a successful step is not
    // enough. null starts true and turns false only when a value was read.
    bool Max(const std::string& jet, long long& out) {
        sqlite3_stmt* st = Prepare(jet);
        bool null = true;
        return st && Step(st, {}, &out, &null) && !null;
    }

private:
    // Cached under the Jet text, so a text is translated and compiled once per connection. The map
    // owns the statement, and callers must not finalize it. A failed prepare is not cached.
    sqlite3_stmt* Prepare(const std::string& jet) {
        auto it = prepared_.find(jet);
        if (it != prepared_.end()) return it->second;
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db_, zyv::db::TranslateStatement(jet, zyv::db::Engine::SQLite).c_str(), -1, &st,
                               nullptr) != SQLITE_OK)
            return nullptr;
        return prepared_[jet] = st;
    }
    // A caller that passes out must pass null too, as both are written together. Only the first
    // column of the first row is read, which is enough for MAX.
    bool Step(sqlite3_stmt* st, const std::vector<Value>& values, long long* out, bool* null = nullptr) {
        for (size_t i = 0; i < values.size(); ++i) {
            if (values[i].text)
                sqlite3_bind_text(st, static_cast<int>(i + 1), values[i].s.c_str(), -1, SQLITE_TRANSIENT);
            else sqlite3_bind_int64(st, static_cast<int>(i + 1), values[i].i);
        }
        int rc = sqlite3_step(st);
        if (rc == SQLITE_ROW && out) {
            *null = sqlite3_column_type(st, 0) == SQLITE_NULL;
            *out = sqlite3_column_int64(st, 0);
        }
        bool ok = rc == SQLITE_ROW || rc == SQLITE_DONE;
        // The reset readies the cached statement for its next run and ends its read before Run
        // commits. Clearing the bindings keeps one row's values from reaching the next.
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
        return ok;
    }
    std::string path_;
    sqlite3* db_ = nullptr;
    std::map<std::string, sqlite3_stmt*> prepared_;
};

struct Ids {
    long long video, audio, firmware, action, event;
};

bool ReadIds(Direct& d, Ids& ids) {
    return d.Max("SELECT MAX(ModelVideoID) FROM ModelVideo", ids.video) &&
           d.Max("SELECT MAX(ModelAudioID) FROM ModelAudio", ids.audio) &&
           d.Max("SELECT MAX(FirmwareID) FROM Firmware", ids.firmware) &&
           d.Max("SELECT MAX(ActionID) FROM Action", ids.action) && d.Max("SELECT MAX(EventID) FROM Event", ids.event);
}

// The models of a list and their derived rows, as the converter writes them.
bool InsertList(Direct& d, const holmtrev::ModelList& list, Ids ids) {
    // ids is a copy, so counting on below leaves the caller's numbers alone. For a plain insert
    // the caller has just read the same ids; this second reading mirrors the one in
    // InsertCheckedModels.
    Ids found{};
    if (!ReadIds(d, found) || found.video != ids.video || found.action != ids.action || found.event != ids.event)
        return false;
    for (size_t k = list.count; k-- > 0;) {
        const holmtrev::ListedModel& m = list.rows[k];
        d.Run(clientdb::kInsertModel, {I(m.modelId), T(m.name), I(m.channels), I(m.sensorInputs), I(m.relayOutputs),
                                       I(m.audioInputs), I(m.audioOutputs)});
    }
    struct Row {
        std::string sql;
        std::vector<Value> values;
    };
    // Rows are numbered first and sent afterwards, because the two orders are opposite. With a
    // highest ModelVideoID of 10 and two models, the second model gets 11 and the first 12, and
    // the last loop sends 12 before 11.
    std::vector<Row> video, audio, firmware, action, event;
    for (size_t k = list.count; k-- > 0;) {
        const holmtrev::ListedModel& m = list.rows[k];
        std::vector<Value> v{I(++ids.video), I(m.modelId)};
        v.resize(22, I(0));
        video.push_back({clientdb::kInsertModelVideo, v});
        // Same values as BuildModelAudioRows with Flag: yes is -1, and a direction that is present
        // gets the range 0 to 100 with 50 as default.
        const bool in = m.audioInputs > 0, out = m.audioOutputs > 0;
        audio.push_back({clientdb::kInsertModelAudio,
                         {I(++ids.audio), I(m.modelId), I(in ? -1 : 0), I(0), I(in ? 100 : 0), I(in ? 50 : 0),
                          I(out ? -1 : 0), I(0), I(out ? 100 : 0), I(out ? 50 : 0)}});
        firmware.push_back({clientdb::kInsertFirmware, {I(++ids.firmware), I(m.modelId), T("1.0")}});
        for (long item : clientdb::DerivedActionItems(m.modelId, m.relayOutputs > 0))
            action.push_back({clientdb::kInsertAction, {I(++ids.action), I(m.modelId), I(item)}});
        for (long item : clientdb::DerivedEventItems(m.modelId))
            event.push_back({clientdb::kInsertEvent, {I(++ids.event), I(m.modelId), I(item)}});
    }
    for (auto* rows : {&video, &audio, &firmware, &action, &event})
        for (auto r = rows->rbegin(); r != rows->rend(); ++r) d.Run(r->sql, r->values);
    return true;
}

bool UpdateList(Direct& d, const holmtrev::ModelList& list) {
    for (size_t k = 0; k < list.count; ++k) {
        const holmtrev::ListedModel& m = list.rows[k];
        if (!d.Run(
                "UPDATE Model SET ModelName = ?, NumberOfChannels = ?, NumberOfAudioInputs = ?, NumberOfAudioOutputs = ?, "
                "NumberOfSensorInputs = ?, NumberOfRelayOutputs = ? WHERE ModelID = ?",
                {T(m.name), I(m.channels), I(m.audioInputs), I(m.audioOutputs), I(m.sensorInputs), I(m.relayOutputs),
                 I(m.modelId)}))
            return false;
    }
    return true;
}

Ids Guard(int build, int list) {
    holmtrev::CheckValues v = holmtrev::GuardValues(build, list);
    return {v.modelVideo, v.modelAudio, v.firmware, v.action, v.event};
}

bool DirectStep(Direct& d, int build) {
    // Steps without model data. Step 17 has no statement to send, yet stays listed so that it
    // costs an opening and a closing, as in the converter.
    static const std::map<int, std::vector<const char*>> kSchema = {
        {15, {"ALTER TABLE WindowOpt ADD YUVRGB SMALLINT NOT NULL"}},
        {20,
         {"Create Table EventView ( EventViewID COUNTER(1, 1) NOT NULL PRIMARY KEY, UserID INT NOT NULL, Popup BIT NOT NULL, "
          "Sound BIT NOT NULL )"}},
        {23, {"ALTER TABLE WindowOpt ADD Render SMALLINT NOT NULL", "ALTER TABLE WindowOpt ADD OSD BIT NOT NULL"}},
        {25, {"ALTER TABLE WindowOpt ADD Deinterlace BIT NOT NULL"}},
        {32, {"ALTER TABLE Camera ADD Favorite BIT NOT NULL"}},
        {17, {}},
    };
    if (auto s = kSchema.find(build); s != kSchema.end()) {
        d.Open();
        bool ok = true;
        // Run stands before ok, so a refused statement does not keep the next one from being sent,
        // as in AddWindowOptRenderOSD.
        for (const char* sql : s->second) ok = d.Run(sql) && ok;
        d.Close();
        return ok;
    }
    const holmtrev::DataStep* step = holmtrev::FindDataStep(build);
    // As in RunStep, a build with nothing to do succeeds without opening a connection.
    if (!step) return true;
    using holmtrev::StepForm;
    d.Open();
    bool ok = true;
    Ids ids{};
    switch (step->form) {
    case StepForm::GuardedInsert:
    case StepForm::TwoGuardedInserts:
        if (step->op == holmtrev::StepOperation::RenameWoojuModelBefore)
            d.Run("UPDATE Model SET ModelName = ? WHERE ModelID = ?", {T("[Wooju/TNH] CN-S3500"), I(67469330)});
        ok = InsertList(d, step->first, Guard(build, 0));
        if (ok && step->op == holmtrev::StepOperation::AddVideoOpt2ModelIDAfter)
            ok = d.Run("ALTER TABLE VideoOpt2 ADD ModelID INT NULL");
        if (ok && step->op == holmtrev::StepOperation::SetSingleChannelModelsAfter)
            for (long long id : {464900, 464901})
                d.Run("UPDATE Model SET NumberOfChannels = ? WHERE ModelID = ?", {I(1), I(id)});
        if (ok && step->form == StepForm::TwoGuardedInserts) ok = InsertList(d, step->second, Guard(build, 1));
        break;
    case StepForm::Insert: ok = ReadIds(d, ids) && InsertList(d, step->first, ids); break;
    case StepForm::Update: ok = UpdateList(d, step->first); break;
    case StepForm::InsertThenUpdate:
        // The insert's outcome is dropped and the update decides, as in RunDataStep when both
        // openings succeed. Closing and reopening gives each part its own connection, so that cost
        // is measured on both sides.
        if (ReadIds(d, ids)) InsertList(d, step->first, ids);
        d.Close();
        d.Open();
        ok = UpdateList(d, step->second);
        break;
    }
    d.Close();
    return ok;
}

void SameStatementsThroughSqlite(benchmark::State& state) {
    const Files& f = TheFiles();
    for (auto _ : state) {
        state.PauseTiming();
        f.Fresh();
        state.ResumeTiming();
        Direct d(f.work);
        bool ok = true;
        // Stops at the first failing step. The Version row is then left alone, because ok is
        // tested before Run.
        for (int build = 8; build <= 64 && ok; ++build) ok = DirectStep(d, build);
        d.Open();
        ok = ok && d.Run("UPDATE Version SET VersionName = ?, Description = ? WHERE VersionID = ?",
                         {T("Ver.2.0.3.2"), T("Ver.2.3.64"), I(1)});
        d.Close();
        if (!ok) state.SkipWithError("direct chain failed");
    }
}

}  // namespace

// Both use the same unit and the same minimum measuring time, so their figures can be set side by
// side.
BENCHMARK(ConverterChain)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(SameStatementsThroughSqlite)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_MAIN();
