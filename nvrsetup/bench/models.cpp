// The add dialog over a catalog of 2,000 models on the PostgreSQL server of
// ZYV_PG_* over loopback: its opening (the window made offscreen with the
// vendor and model lists filled) and its model list alone (every row split
// into vendor and model, the vendor list built), against the baseline: one
// SELECT of DeviceModel stepped through with each row's name read, through
// the same wrapper.
#include <quorlan/DeviceDialogs.h>
#include <quorlan/DeviceRows.h>
#include <quorlan/Quorlan.h>
#include <quorlan/SetupData.h>
#include <quorlan/resource.h>

#include <mfc/app.h>
#include <win/roots.h>
#include <zyvtest/ScratchFolder.h>

#include <nvrcatalog/NvrCatalog.h>

#include <benchmark/benchmark.h>

#include "CatalogBench.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace catalogbench;

constexpr int kModels = 2000;

bool Prepare() {
    static int ready = -1;
    if (ready >= 0) return ready == 1;
    ready = 0;
    CADODataBase db;
    if (!MakeCatalogs(16, db)) return false;
    static const char* const kVendors[] = {"Rifatron", "Axis", "Sony", "CNB", "Seyeon Tech", "HVE", "KT&C", "ACTi"};
    static const int kCodes[] = {1, 6, 8, 9, 11, 12, 13, 14};
    db.BeginTransaction();
    for (int i = 0; i < kModels; ++i) {
        const int v = i % 8;
        const int kind = i % 10 == 0 ? 1 : 0;  // a recorder now and then
        const int id = (kCodes[v] << 15) | (kind << 11) | (i + 1);
        const std::string sql = "INSERT INTO DeviceModel (ID, DeviceModelID, Name, NumberOfCameras) VALUES (" +
                                std::to_string(i + 1) + ", " + std::to_string(id) + ", '[" + kVendors[v] + "] M-" +
                                std::to_string(i) + "', 1)";
        if (!db.Execute(sql.c_str())) return false;
    }
    db.CommitTransaction();
    ready = 1;
    return true;
}

void BM_AddDialogModelList(benchmark::State& state) {
    CADODataBase db;
    if (!OpenPreparedSetup(Prepare(), db, state)) return;
    CDeviceCatalog catalog(&db);
    for (auto _ : state) {
        std::vector<DEVICE_MODEL_ENTRY> models;
        std::vector<CString> vendors;
        if (!catalog.LoadModels(false, models, vendors)) {
            state.SkipWithError(catalog.LastError().GetString());
            return;
        }
        benchmark::DoNotOptimize(models.data());
    }
}

// The dialog as Manual Add opens it, made and destroyed each round; its
// window is checked to hold the catalog's vendors and the first one's models.
void BM_OpenAddDialog(benchmark::State& state) {
    CADODataBase db;
    if (!OpenPreparedSetup(Prepare(), db, state)) return;
    CQuorlanApp* app = GetQuorlanApp();
    if (!app || !app->m_data.OpenDatabases(Source().c_str(), "sa", kPassword))
        return state.SkipWithError("the program's catalogs did not open");
    for (auto _ : state) {
        CAddDeviceDlg dlg(nullptr);
        if (!dlg.Create(IDD_ADD_DEVICE, nullptr)) return state.SkipWithError("no dialog");
        const auto* vendors = static_cast<CComboBox*>(dlg.GetDlgItem(IDC_DEV_VENDOR));
        const auto* models = static_cast<CComboBox*>(dlg.GetDlgItem(IDC_DEV_MODEL));
        if (dlg.m_arrVendors.empty() || vendors->GetCount() != static_cast<int>(dlg.m_arrVendors.size()) ||
            models->GetCount() == 0)
            return state.SkipWithError("the lists were not filled");
        dlg.DestroyWindow();
    }
    app->m_data.CloseDatabases();
}

void BM_OneSelectOfDeviceModel(benchmark::State& state) {
    CADODataBase db;
    if (!OpenPreparedSetup(Prepare(), db, state)) return;
    for (auto _ : state) {
        CADORecordSet rs;
        if (!db.OpenRecordSet("SELECT * FROM DeviceModel", rs)) {
            state.SkipWithError("the select failed");
            return;
        }
        int n = 0;
        for (; !rs.IsEOF(); rs.MoveNext()) {
            CString name;
            rs.GetFieldValue("Name", name);
            n += name.GetLength() > 0;
        }
        benchmark::DoNotOptimize(n);
    }
}

}  // namespace

BENCHMARK(BM_OneSelectOfDeviceModel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddDialogModelList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenAddDialog)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const std::string root = zyvtest::NewScratchFolder("quorlan-bench-models");
    setenv("ZYV_ROOT", root.c_str(), 1);
    zyv::ResetRoots();
    if (!AfxWinInit()) return 1;
    CQuorlanApp app;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
    return 0;
}
