// The device-list export of 1,000 devices with 16,000 cameras, its import
// into an empty setup database, and the saving of a site of 4,000 cameras,
// each against the same rows copied by one prepared INSERT per row in one
// transaction over the same driver (SQLite files).
#include <devices/DeviceListFile.h>
#include <devices/SiteStore.h>

#include <clientdb/recordsets.h>
#include <clientdb/schema.h>
#include <db/ado.h>
#include <db/files.h>
#include <win/roots.h>
#include <zyvtest/ScratchFolder.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;
using zyv::db::BoundValue;

// SiteEntries divides by a literal 16 and not by kCameras, so the 4,000 site cameras fall on
// devices 1 to 250.
constexpr int kDevices = 1000, kCameras = 16, kSiteCameras = 4000;
// The two parts share no bits, so the OR adds them: 0x800 + 0x10400 = 0x10C00, or 68608. The setup
// rows, the devices and the import's model list must all carry this one value.
constexpr int kModel = (1 << 11) | 0x10400;
// Prepare writes the export file under this password, and both import cases must open it with the
// same one.
const std::string kPassword = "wivbemuxol8";

std::string g_dir;  // the root and the files, removed at the end
// A non-empty g_source also tells Prepare that its work is done.
std::string g_source, g_file;
// NewSetup and FreshPath share the counter, so no file name comes twice in a run, for example
// setup1.mdb and then out2.mdb.
int g_counter = 0;

std::string Connect(const std::string& path, const std::string& password = "") {
    return devices::AccessConnectString(path, password);
}

// An empty setup database with the model and its firmware.
std::string NewSetup() {
    // g_dir must already be set, so Prepare makes the folder before its first call here.
    const std::string path = g_dir + "/setup" + std::to_string(++g_counter) + ".mdb";
    std::string error;
    zyv::db::CreateDatabaseFile(path, error);
    CDatabase db;
    db.OpenEx(Connect(path).c_str());
    zyv::db::CreateSchema(db, clientdb::SetupDatabaseDef());
    const std::string model = std::to_string(kModel);
    // An import takes over a device only if this database knows its model, and reads the channel
    // count from this row. The 16 channels match kCameras.
    db.ExecuteSQL(("INSERT INTO [Model] ([ModelID], [ModelName], [NumberOfChannels], [NumberOfSensorInputs], "
                   "[NumberOfRelayOutputs], [NumberOfAudioInputs], [NumberOfAudioOutputs]) VALUES (" +
                   model + ", '[B] NVR', 16, 4, 2, 1, 1)")
                      .c_str());
    // No FirmwareID is given. The devices made in Prepare and the rows of both baselines refer to
    // firmware 1, so they count on this first row getting that key.
    db.ExecuteSQL(("INSERT INTO [Firmware] ([ModelID], [FirmwareName]) VALUES (" + model + ", '1.0')").c_str());
    return path;
}

// Every case calls this first, so any one of them can run alone through a filter. The first call
// does the work, outside the timed loops, and later calls return at once.
void Prepare() {
    if (!g_source.empty()) return;
    // A root of its own: the credential key of the sealed passwords lives there.
    g_dir = zyvtest::NewScratchFolder("talvora-bench-listfile");
    // The root has to be switched before the first device is stored, or the passwords would be
    // sealed with a key from another root.
    setenv("ZYV_ROOT", g_dir.c_str(), 1);
    zyv::ResetRoots();
    g_source = NewSetup();
    CDatabase db;
    db.OpenEx(Connect(g_source).c_str());
    std::vector<devices::tagCameraNameInfo> cams(kCameras);
    for (int c = 0; c < kCameras; ++c) {
        cams[c] = {};
        cams[c].CameraNumber = c + 1;
        std::snprintf(cams[c].Name, 256, "Камера %d", c + 1);
    }
    // The same 16 camera names go to every device, giving 1,000 × 16 = 16,000 Camera rows.
    for (int i = 0; i < kDevices; ++i) {
        tagDeviceInfo d;
        // Zeroing leaves the text fields that are not set below as empty strings.
        std::memset(&d, 0, sizeof d);
        std::snprintf(d.Name, 256, "Устройство %d", i);
        d.ModelID = kModel;
        d.FirmwareID = 1;
        // This must be a connection type the import takes over, since the export file passes it on
        // to ReadImportFile.
        std::strcpy(d.ConnectionType, "Статический IP-адрес");
        std::snprintf(d.Connection, 256, "10.0.%d.%d", i / 250, i % 250 + 1);
        d.Port = 9000;
        std::strcpy(d.UserName, "admin");
        std::strcpy(d.Password, "1234");
        devices::InsertDeviceWithCameras(db, d, cams, -1, 0);
    }
    // Both import cases read this one file. LoadExportSource selects every entry and the model has
    // a firmware row, so all the devices qualify for it.
    g_file = g_dir + "/export.mdb";
    std::vector<devices::tagDeviceListEntry> e;
    std::vector<devices::tagExportModel> m;
    std::vector<devices::tagExportFirmware> f;
    devices::LoadExportSource(db, e, m, f);
    std::string error;
    devices::WriteExportFile(g_file, kPassword, e, m, f, error);
}

// WriteExportFile does not touch an existing file, so each export needs a path where nothing
// stands yet.
std::string FreshPath() { return g_dir + "/out" + std::to_string(++g_counter) + ".mdb"; }

void BM_Export(benchmark::State& state) {
    Prepare();
    CDatabase db;
    // The connection is opened before the loop, so the time covers loading and writing only.
    db.OpenEx(Connect(g_source).c_str());
    for (auto _ : state) {
        // The lists are built anew in each pass and destroyed after timing resumes, so allocating
        // and freeing these large entries is part of the result.
        std::vector<devices::tagDeviceListEntry> e;
        std::vector<devices::tagExportModel> m;
        std::vector<devices::tagExportFirmware> f;
        devices::LoadExportSource(db, e, m, f);
        std::string error;
        const std::string path = FreshPath();
        // SkipWithError marks the run as failed but does not leave the loop body, so the file is
        // still removed below.
        if (!devices::WriteExportFile(path, kPassword, e, m, f, error)) state.SkipWithError(error.c_str());
        state.PauseTiming();
        fs::remove(path);
        state.ResumeTiming();
    }
}

// The same rows: read by one SELECT per table, written by one prepared INSERT per row.
void BM_ExportBaseline(benchmark::State& state) {
    Prepare();
    for (auto _ : state) {
        CADODataBase src;
        src.Open(Connect(g_source).c_str());
        CADORecordSet devs, cams;
        // The column order fixes the indexes used below: 0 is DeviceID and 5 is Password. The
        // password is copied as stored, without being unsealed.
        src.OpenRecordSet("SELECT [DeviceID], [Name], [Connection], [Port], [UserName], [Password] FROM [Device]", devs);
        src.OpenRecordSet("SELECT [DeviceID], [CameraNumber], [Name], [Description] FROM [Camera]", cams);
        const std::string path = FreshPath();
        std::string error;
        zyv::db::CreateDatabaseFile(path, error, kPassword);
        CADODataBase out;
        out.Open(Connect(path, kPassword).c_str());
        // The tables are created before the transaction begins, so the commit covers the copied
        // rows alone.
        zyv::db::CreateSchema(out.GetDatabase(), devices::ExportDatabaseDef());
        out.BeginTransaction();
        // The firmware and connection type are constants in the statement, which leaves seven
        // values to bind per device.
        for (; !devs.IsEOF(); devs.MoveNext())
            out.Execute("INSERT INTO [Device] ([DeviceID], [Name], [DeviceModelID], [DeviceFirmwareID], "
                        "[ConnectionType], [DeviceConnection], [Port], [UserName], [DevicePassword]) VALUES (?, ?, ?, "
                        "1, 'x', ?, ?, ?, ?)",
                        {BoundValue::OfInt(devs.GetLong(0)), BoundValue::OfText(devs.GetString(1).GetString()),
                         BoundValue::OfInt(kModel), BoundValue::OfText(devs.GetString(2).GetString()),
                         BoundValue::OfInt(devs.GetLong(3)), BoundValue::OfText(devs.GetString(4).GetString()),
                         BoundValue::OfText(devs.GetString(5).GetString())});
        // Devices keep their old DeviceID in the copy, so the camera rows need no mapping to new
        // keys.
        for (; !cams.IsEOF(); cams.MoveNext())
            out.Execute("INSERT INTO [Camera] ([DeviceID], [CameraNumber], [Name], [Description]) VALUES (?, ?, ?, ?)",
                        {BoundValue::OfInt(cams.GetLong(0)), BoundValue::OfInt(cams.GetLong(1)),
                         BoundValue::OfText(cams.GetString(2).GetString()),
                         BoundValue::OfText(cams.GetString(3).GetString())});
        out.CommitTransaction();
        // Closing is timed, and it comes before the removal so that the file is no longer in use.
        out.Close();
        state.PauseTiming();
        fs::remove(path);
        state.ResumeTiming();
    }
}

void BM_Import(benchmark::State& state) {
    Prepare();
    // ReadImportFile tries an empty password first and then these in order. The file opens with
    // the third, so three failed attempts are part of the measured time.
    const std::string passwords[4] = {"zubmefor7", "quonad4", kPassword, "yotrimuk5"};
    devices::tagImportModel model{};
    model.ModelID = kModel;
    // This stands in for the loaded plug-ins. With no known model the read would end in
    // ImportResult::NoModel and list no devices.
    std::strcpy(model.Label, "[B] NVR");
    for (auto _ : state) {
        state.PauseTiming();
        // Each pass needs an empty target: in a used one the device names would be taken, and the
        // import would search for free ones such as "Устройство 0(2)".
        const std::string target = NewSetup();
        CDatabase db;
        db.OpenEx(Connect(target).c_str());
        state.ResumeTiming();
        devices::ImportKind kind;
        std::vector<devices::tagDeviceListEntry> entries;
        devices::ReadImportFile(g_file, passwords, {model}, db, kind, entries);
        std::vector<tagDeviceInfo> stored;
        std::vector<std::string> failed, noPassword;
        // A site ID of 0 or more also adds one SubSiteDevice row per stored camera; the baseline
        // writes the same 16,000 rows.
        devices::StoreImportedEntries(db, entries, 1, stored, failed, noPassword);
        // One count covers both calls, since a device missing from the list or failing to store
        // leaves fewer than 1,000 here.
        if (stored.size() != kDevices) state.SkipWithError("not every device was stored");
        state.PauseTiming();
        db.Close();
        fs::remove(target);
        state.ResumeTiming();
    }
}

void BM_ImportBaseline(benchmark::State& state) {
    Prepare();
    for (auto _ : state) {
        state.PauseTiming();
        const std::string target = NewSetup();
        state.ResumeTiming();
        CADODataBase src;
        src.Open(Connect(g_file, kPassword).c_str());
        CADORecordSet devs, cams;
        // The export tables name these columns DeviceConnection and DevicePassword, while the
        // setup database written below has Connection and Password.
        src.OpenRecordSet("SELECT [DeviceID], [Name], [DeviceConnection], [Port], [UserName], [DevicePassword] FROM "
                          "[Device]",
                          devs);
        src.OpenRecordSet("SELECT [DeviceID], [CameraNumber], [Name], [Description] FROM [Camera]", cams);
        CADODataBase out;
        out.Open(Connect(target).c_str());
        out.BeginTransaction();
        for (; !devs.IsEOF(); devs.MoveNext())
            out.Execute("INSERT INTO [Device] ([DeviceID], [Name], [ModelID], [FirmwareID], [ConnectionType], "
                        "[Connection], [Port], [UserName], [Password]) VALUES (?, ?, ?, 1, 'x', ?, ?, ?, ?)",
                        {BoundValue::OfInt(devs.GetLong(0)), BoundValue::OfText(devs.GetString(1).GetString()),
                         BoundValue::OfInt(kModel), BoundValue::OfText(devs.GetString(2).GetString()),
                         BoundValue::OfInt(devs.GetLong(3)), BoundValue::OfText(devs.GetString(4).GetString()),
                         BoundValue::OfText(devs.GetString(5).GetString())});
        // Two rows per camera make 32,000 inserts, and with the devices 33,000 in the one
        // transaction.
        for (; !cams.IsEOF(); cams.MoveNext()) {
            out.Execute("INSERT INTO [Camera] ([DeviceID], [CameraNumber], [Name], [Description]) VALUES (?, ?, ?, ?)",
                        {BoundValue::OfInt(cams.GetLong(0)), BoundValue::OfInt(cams.GetLong(1)),
                         BoundValue::OfText(cams.GetString(2).GetString()),
                         BoundValue::OfText(cams.GetString(3).GetString())});
            out.Execute("INSERT INTO [SubSiteDevice] ([SiteID], [DeviceID], [CameraNumber], [CameraName], "
                        "[TreeStatusDevice]) VALUES (1, ?, ?, ?, 1)",
                        {BoundValue::OfInt(cams.GetLong(0)), BoundValue::OfInt(cams.GetLong(1)),
                         BoundValue::OfText(cams.GetString(2).GetString())});
        }
        out.CommitTransaction();
        out.Close();
        state.PauseTiming();
        fs::remove(target);
        state.ResumeTiming();
    }
}

// Builds the same list for both site cases. For i = 17 it gives device 2 named "Устройство 1",
// camera ID 18 and camera number 2; the last, i = 3999, is camera 16 of device 250.
devices::tagSiteEntries SiteEntries() {
    devices::tagSiteEntries e;
    for (int i = 0; i < kSiteCameras; ++i) {
        tagSubSiteDeviceInfo c{};
        c.DeviceID = i / 16 + 1;
        std::snprintf(c.DeviceName, 256, "Устройство %d", i / 16);
        c.CameraID = i + 1;
        c.CameraNumber = i % 16 + 1;
        std::snprintf(c.CameraName, 256, "Камера %d", i % 16 + 1);
        e.cameras.push_back(c);
    }
    return e;
}

void BM_SiteSave(benchmark::State& state) {
    Prepare();
    // All passes save into this one database, which grows by 4,000 camera rows each time to 40,000
    // after ten.
    const std::string target = NewSetup();
    CDatabase db;
    db.OpenEx(Connect(target).c_str());
    int n = 0;
    for (auto _ : state) {
        // Building the list is timed here and in the baseline alike, so it weighs equally on both
        // sides.
        devices::tagSiteEntries e = SiteEntries();
        tagSiteInfo site{};
        site.UserID = 1;
        // The rising number gives every saved site a name of its own.
        std::snprintf(site.Name, 256, "Сайт %d", ++n);
        if (devices::InsertSite(db, site, e) != devices::StoreResult::Stored) state.SkipWithError("site not stored");
    }
}

void BM_SiteSaveBaseline(benchmark::State& state) {
    Prepare();
    const std::string target = NewSetup();
    CADODataBase out;
    out.Open(Connect(target).c_str());
    int n = 0;
    for (auto _ : state) {
        const devices::tagSiteEntries e = SiteEntries();
        out.BeginTransaction();
        out.Execute("INSERT INTO [Site] ([UserID], [Name], [Description], [TreeStatusSiteTitle], "
                    "[TreeStatusDeviceTitle], [TreeStatusScreenLayoutTitle]) VALUES (1, ?, '', 1, 1, 1)",
                    {BoundValue::OfText("Сайт " + std::to_string(++n))});
        // The key must be read right after the Site row, before the inserts below add rows with
        // keys of their own.
        const LONG site = out.ReadInsertedKey();
        for (const tagSubSiteDeviceInfo& c : e.cameras)
            out.Execute("INSERT INTO [SubSiteDevice] ([SiteID], [DeviceID], [DeviceName], [CameraID], [CameraNumber], "
                        "[CameraName], [TreeStatusDevice]) VALUES (?, ?, ?, ?, ?, ?, 1)",
                        {BoundValue::OfInt(site), BoundValue::OfInt(c.DeviceID), BoundValue::OfText(c.DeviceName),
                         BoundValue::OfInt(c.CameraID), BoundValue::OfInt(c.CameraNumber),
                         BoundValue::OfText(c.CameraName)});
        out.CommitTransaction();
    }
}

// Fixed counts keep the library from choosing its own, and each case has the same count as its
// baseline. For the site pair this also means both databases grow to the same size.
BENCHMARK(BM_Export)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ExportBaseline)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Import)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ImportBaseline)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SiteSave)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_SiteSaveBaseline)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // g_dir stays empty when no case ran, for example when a filter matched nothing. Otherwise
    // this also removes the setup databases that the site cases leave behind.
    if (!g_dir.empty()) fs::remove_all(g_dir);
    return 0;
}
