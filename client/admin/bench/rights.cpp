// The edit-group dialog's tree for 1,000 devices of 16 channels: filled
// alone, and filled with every right of the group marked; and saving that
// group (7,000 access rows, rebuilt from the tree as the dialog does) on
// PostgreSQL against AddRows writing the same 7,000 rows in one transaction.
// The PostgreSQL cases need ZYV_PG_HOST and ZYV_PG_PORT.
#include <win/thread.h>
#include <admin/DialogUserGroup.h>
#include <admin/RightsStore.h>

#include <clientdb/recordsets.h>
#include <clientdb/schema.h>
#include <mfc/winuser.h>
#include <shell/Talvora.h>
#include <win/roots.h>
#include <zyvtest/ScratchFolder.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <zyvtest/BenchRows.h>

namespace {

constexpr int kDevices = 1000;
constexpr int kChannels = 16;
constexpr int kRecorderModel = (1 << 11) | 1;

// Built once and shared by the tree and the group builders. Callers get a mutable reference, so a
// change made through it would reach every later benchmark.
std::vector<tagDeviceCameraInfo>& Devices() {
    static std::vector<tagDeviceCameraInfo> devices = [] {
        std::vector<tagDeviceCameraInfo> list(kDevices);
        for (int d = 0; d < kDevices; ++d) {
            tagDeviceCameraInfo& e = list[static_cast<size_t>(d)];
            std::memset(&e, 0, sizeof e);
            e.DeviceID = d + 1;
            std::snprintf(e.Name, sizeof e.Name, "Регистратор %04d", d);
            e.ModelID = kRecorderModel;
            // All five counts are equal, which lets FullGroup use kChannels as the flag count for
            // each kind of right.
            e.NumberOfChannels = e.NumberOfSensorInputs = e.NumberOfRelayOutputs = e.NumberOfAudioInputs =
                e.NumberOfAudioOutputs = kChannels;
            for (int c = 0; c < kChannels; ++c) std::snprintf(e.CameraName[c], 256, "Камера %d", c + 1);
        }
        return list;
    }();
    return devices;
}

// The group with every right granted (keys 0: as the dialog's read-back
// leaves them).
tagUserGroupInfo FullGroup(int groupID) {
    tagUserGroupInfo g{};
    admin::ResetUserGroup(g);
    g.UserGroupID = groupID;
    std::strcpy(g.Name, "Все права");
    // Relies on the kind constants being consecutive from camera to PTZ. Six kinds of 1,000
    // devices give 6,000 nodes, and the hard drive list below adds 1,000 more, making the 7,000
    // rows.
    for (int kind = kKindCamera; kind <= kKindPTZ; ++kind)
        for (const tagDeviceCameraInfo& d : Devices()) {
            tagDeviceAccessInfo n{};
            n.DeviceID = d.DeviceID;
            n.FlagCount = kChannels;
            // Only the first 16 flags are set; the others stay 0 from the empty initializer.
            for (int i = 0; i < kChannels; ++i) n.Flags[i] = 1;
            admin::AccessList(g, kind)->push_back(n);
        }
    for (const tagDeviceCameraInfo& d : Devices()) g.HardDriveAccess.push_back({0, d.DeviceID, 1, 1});
    return g;
}

// Creates the dialog once and times only the tree's Fill. Checking the result and emptying the
// tree happen with the timer paused, so each iteration fills an empty tree.
void Fill(benchmark::State& state, bool marked) {
    CDialogAddUserGroup dlg;
    if (!dlg.Create(CDialogAddUserGroup::IDD, nullptr)) return state.SkipWithError("no dialog");
    tagUserGroupInfo g = marked ? FullGroup(5) : tagUserGroupInfo{};
    if (!marked) admin::ResetUserGroup(g);
    for (auto _ : state) {
        dlg.Tree().Fill(g, Devices(), false);
        state.PauseTiming();
        HTREEITEM root = dlg.Tree().FindRoot(IDS_PT_DEVICES);
        // The devices root must report state 3 with every right granted and 1 with none. An error
        // here doesn't return: the tree is still emptied and the timer resumed, the loop then ends
        // by itself, and the dialog is destroyed below.
        if (!root || dlg.Tree().GetCheckState(root) != (marked ? 3u : 1u)) state.SkipWithError("wrong marks");
        dlg.Tree().DeleteAllItems();
        state.ResumeTiming();
    }
    dlg.DestroyWindow();
}
void BM_FillTree(benchmark::State& state) { Fill(state, false); }
void BM_FillTreeAndMarkEveryRight(benchmark::State& state) { Fill(state, true); }

// A fresh schema on the test server, removed at the end.
CDatabase* Postgres() {
    // Both statics outlive the call: the first outcome is kept, so a missing or refusing server is
    // tried once and later callers get null straight away.
    static std::unique_ptr<CDatabase> db;
    static bool tried = false;
    if (tried) return db.get();
    tried = true;
    const std::string connect =
        zyvtest::BenchServerConnect({}, "Schema=bench_rights_" + std::to_string(GetCurrentProcessId()) + ";");
    if (connect.empty()) return nullptr;
    auto d = std::make_unique<CDatabase>();
    try {
        d->OpenEx(connect.c_str());
        zyv::db::CreateSchema(*d, clientdb::SetupDatabaseDef());
    } catch (CDBException* e) {
        std::fprintf(stderr, "postgres: %s\n", e->m_strError.GetString());
        // The exception arrives by pointer and is released by its own Delete, after its message
        // has been printed.
        e->Delete();
        return nullptr;
    }
    // Stored only once the schema exists, so a failed setup leaves db null for every caller.
    db = std::move(d);
    return db.get();
}

// Must run after the last benchmark. A failing DROP is swallowed and the connection is closed
// either way. When no benchmark has asked for the server, the Postgres() call here connects and
// creates the schema just to drop it.
void DropPostgres() {
    if (CDatabase* db = Postgres()) {
        try {
            db->ExecuteSQL(
                ("DROP SCHEMA \"bench_rights_" + std::to_string(GetCurrentProcessId()) + "\" CASCADE").c_str());
        } catch (CDBException* e) {
            e->Delete();
        }
        db->Close();
    }
}

void BM_SaveGroupPostgreSQL(benchmark::State& state) {
    CDatabase* db = Postgres();
    if (!db) return state.SkipWithError("no PostgreSQL server");
    tagUserGroupInfo g = FullGroup(-1);
    if (admin::InsertUserGroup(*db, g) != admin::StoreResult::Stored) return state.SkipWithError("insert failed");
    // The group goes in with -1, and its number is read back from g after the insert; the edited
    // copy is built anew with that number so that the updates address the stored group.
    const tagUserGroupInfo edited = FullGroup(g.UserGroupID);
    for (auto _ : state) {
        // Each save gets its own copy, so nothing it changes in its argument carries over to the
        // next iteration. The copying is part of the measured time.
        tagUserGroupInfo work = edited;
        if (admin::UpdateUserGroup(*db, work) != admin::StoreResult::Stored) state.SkipWithError("save failed");
    }
}

// Writes one row per node through the recordset's bound fields by position, which lets one
// template serve all seven tables. It depends on the order in which the recordsets bind their
// columns: 1 is the group, 2 the device, and the flags start at 3.
template <class RS, class Node>
void AddAll(CDatabase& db, int groupID, const std::vector<Node>& nodes) {
    RS rs(&db);
    rs.m_strFilter = "[UserGroupID] = 0";
    rs.Open();
    rs.AddRows(nodes.size(), [&](size_t i) {
        const auto& fields = rs.GetBoundFields();
        *static_cast<LONG*>(fields[1].ptr) = groupID;
        *static_cast<LONG*>(fields[2].ptr) = nodes[i].DeviceID;
        // Hard drive nodes carry a single flag. The other kinds write all kAccessFlags columns,
        // including the zeros beyond the 16 channels in use.
        if constexpr (std::is_same_v<Node, tagHardDriveAccessInfo>) {
            *static_cast<BOOL*>(fields[3].ptr) = nodes[i].HardDrive;
        } else {
            for (int f = 0; f < kAccessFlags; ++f) *static_cast<BOOL*>(fields[3 + f].ptr) = nodes[i].Flags[f];
        }
    });
}

void BM_AddRowsPostgreSQL(benchmark::State& state) {
    CDatabase* db = Postgres();
    if (!db) return state.SkipWithError("no PostgreSQL server");
    const tagUserGroupInfo g = FullGroup(999);
    for (auto _ : state) {
        state.PauseTiming();
        // Removes the previous iteration's rows with the timer paused, so only the inserting is
        // measured. The first pass normally finds nothing to delete.
        for (const char* t : {"CameraAccess", "SensorInputAccess", "RelayOutputAccess", "AudioInAccess",
                              "AudioOutAccess", "PTZAccess", "HardDriveAccess"})
            db->ExecuteSQL((std::string("DELETE FROM [") + t + "] WHERE [UserGroupID] = 999").c_str());
        state.ResumeTiming();
        // One transaction spans all seven tables, so 7,000 rows cost one commit.
        db->BeginTrans();
        AddAll<CRSCameraAccess>(*db, 999, g.CameraAccess);
        AddAll<CRSSensorInputAccess>(*db, 999, g.SensorInputAccess);
        AddAll<CRSRelayOutputAccess>(*db, 999, g.RelayOutputAccess);
        AddAll<CRSAudioInAccess>(*db, 999, g.AudioInAccess);
        AddAll<CRSAudioOutAccess>(*db, 999, g.AudioOutAccess);
        AddAll<CRSPTZAccess>(*db, 999, g.PTZAccess);
        AddAll<CRSHardDriveAccess>(*db, 999, g.HardDriveAccess);
        db->CommitTrans();
    }
}

BENCHMARK(BM_FillTree)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_FillTreeAndMarkEveryRight)->Unit(benchmark::kMillisecond)->MinTime(2);
// Benchmarks run in the order they are registered, so this one comes before the group save and
// leaves its last 7,000 rows of group 999 in the tables.
BENCHMARK(BM_AddRowsPostgreSQL)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_SaveGroupPostgreSQL)->Unit(benchmark::kMillisecond)->MinTime(2);

}  // namespace

int main(int argc, char** argv) {
    // Set before AfxWinInit and the first dialog, so that the windows can be created on a machine
    // without a display.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const std::string root = zyvtest::NewScratchFolder("talvora-bench-rights");
    setenv("ZYV_ROOT", root.c_str(), 1);
    // Comes after ZYV_ROOT is set and before the application object is created, so that the
    // scratch folder is in place by then.
    zyv::ResetRoots();
    if (!AfxWinInit()) return 1;
    // Lives until main returns, so it is there for every dialog the benchmarks create.
    CTalvoraApp app;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    DropPostgres();
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
    return 0;
}
