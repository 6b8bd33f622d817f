// Journal searches over 60 data files of 10240 NormalEvent rows from 16
// devices (one row every 10 s, so a file spans 28.4 hours), each measured
// against the SQLite C API doing the same work on the same files in the same
// run: a week's search counted into pages by PC time and by device time (rows
// per second), one page shown (31 rows), and an export of 100,000 rows as
// CSV text written to a file.
#include <zyvtest/ScratchFolder.h>

#include <clientdb/connect.h>
#include <clientdb/schema.h>
#include <journal/ADOHistory.h>
#include <journal/JournalQuery.h>
#include <win/roots.h>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Row r of file f has PC time kStart + (f * kRows + r) * kStep, so the files join without gaps or
// overlaps. 10240 is a multiple of 16, which gives each device 640 rows in each file.
constexpr int kFiles = 60, kRows = 10240, kDevices = 16, kStep = 10;
constexpr int kStart = 1700000000;
constexpr int kFileSpan = kRows * kStep;
constexpr int kWeek = 7 * 86400;
// The week starts 5000 s into the file with index 20, at its row 500. It ends 609800 s after that
// file's start, inside index 25, so six files hold its rows and the first and last are only partly
// used.
constexpr int kWeekStart = kStart + 20 * kFileSpan + 5000;  // begins inside a file
constexpr int kSearchDevice = 5;

// ok turns true only as the last step of Made, so each benchmark tests it before using the rest.
struct Journal {
    std::string folder;
    JournalNames names;
    std::vector<std::string> files;
    bool ok = false;
};

// The day wraps at 28 so that dates stay valid in each month: i = 59 gives month 3, day 4, hour
// 11. Names rise with i, so sorting by name is the same as sorting by file number.
std::string FileName(int i) {
    char name[64];
    std::snprintf(name, sizeof name, "QHistory[2023%02d%02d-%02d0000].mdb", 1 + i / 28, 1 + i % 28, i % 24);
    return name;
}

// The journal, made once: files through the writer, rows through the C API.
Journal& Made() {
    // A function-local static runs the lambda on the first call only. The benchmark library may
    // call a benchmark several times while it settles on an iteration count, and those calls share
    // this one journal.
    static Journal j = [] {
        Journal j;
        const std::string root = zyvtest::NewScratchFolderRemovedAtExit("talvora-journal-bench");
        // The root has to be set and the roots reset before the databases are made, so that they
        // land in the scratch folder.
        setenv("ZYV_ROOT", root.c_str(), 1);
        zyv::ResetRoots();
        clientdb::ConnectStrings strings;
        std::string error;
        // An early return like this one hands back a journal with ok still false, and the
        // benchmarks then skip instead of measuring a partial set.
        if (!clientdb::EnsureInstallationDatabases(strings, error)) return j;
        j.folder = strings.dataFolder;
        CADOHistory writer;
        writer.SetFolder(j.folder.c_str());
        CADODataBase index;
        if (!writer.OpenIndex(index)) return j;
        for (int f = 0; f < kFiles; ++f) {
            const std::string name = FileName(f);
            // The file and its NormalEvent table must exist before the C API opens it for the
            // inserts.
            if (!writer.CreateDataFile(name.c_str())) return j;
            const int t0 = kStart + f * kFileSpan;
            sqlite3* db = nullptr;
            sqlite3_open((j.folder + name).c_str(), &db);
            // One transaction covers the file's 10240 inserts; otherwise SQLite would commit each
            // row separately and the setup would be far slower.
            sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
            sqlite3_stmt* st = nullptr;
            sqlite3_prepare_v2(db,
                               "INSERT INTO NormalEvent (FileID, UserID, UserGroupID, PCTime, PCTimezone, PCDST, "
                               "DeviceTime, DeviceTimezone, DeviceDST, EventItemID, DeviceID, EventChannelNumber, "
                               "EventChannelName) VALUES (?1, ?2, ?3, ?4, 180, 0, ?5, 540, 0, ?6, ?7, ?8, ?9)",
                               -1, &st, nullptr);
            for (int r = 0; r < kRows; ++r) {
                const int device = 1 + r % kDevices;
                sqlite3_bind_int(st, 1, f + 1);
                sqlite3_bind_int(st, 2, 1 + r % 2);
                sqlite3_bind_int(st, 3, 1 + r % 2);
                sqlite3_bind_int(st, 4, t0 + r * kStep);
                // The device clock runs 30 s behind the PC clock, which is why device time windows
                // start 30 s earlier.
                sqlite3_bind_int(st, 5, t0 + r * kStep - 30);
                // Event items run from 19 to 28, the range given names further down.
                sqlite3_bind_int(st, 6, 19 + r % 10);
                sqlite3_bind_int(st, 7, device);
                sqlite3_bind_int(st, 8, 1 + r % 4);
                // SQLITE_STATIC tells SQLite not to copy the text, which is fine for a literal
                // that lives as long as the program.
                sqlite3_bind_text(st, 9, "Камера 1", -1, SQLITE_STATIC);
                sqlite3_step(st);
                // A statement that has been stepped must be reset before it can take new values.
                sqlite3_reset(st);
            }
            // The statement goes before the connection, because sqlite3_close refuses to close
            // while one is still open.
            sqlite3_finalize(st);
            sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
            sqlite3_close(db);
            // No FileID is set here. The event rows already carry f + 1, so the index has to
            // number the files from 1 in the order they are inserted.
            tagHistoryFileRow row{};
            zyv::Utf8CopyToField(row.FileName, name.c_str());
            zyv::Utf8CopyToField(row.FileLocation, j.folder.c_str());
            // The first 59 files get status 1 and the last gets 0; JournalFileMayHold receives
            // this value along with the file's times.
            row.FileStatus = f + 1 < kFiles;
            row.NormalEventStart = {t0, 180, 0};
            // The last row lies at t0 + 102390, 10 s before the next file begins, so the ranges in
            // the index do not overlap.
            row.NormalEventEnd = {t0 + (kRows - 1) * kStep, 180, 0};
            if (!writer.InsertFileRow(index, row)) return j;
            // Each device is given the whole file's range, moved back 30 s, rather than its own
            // first and last row. That is slightly too wide for most devices but never leaves out
            // a row.
            for (int d = 1; d <= kDevices; ++d)
                writer.InsertDeviceRow(
                    index, false,
                    {0, f + 1, row.FileStatus, d, {t0 - 30, 540, 0}, {t0 + (kRows - 1) * kStep - 30, 540, 0}});
            j.files.push_back(name);
        }
        // The names cover the users, groups and devices used in the rows, so the name checks cost
        // time but drop nothing.
        j.names.users = {{1, "admin", 1}, {2, "oper", 2}};
        j.names.groups = {{1, "Администраторы"}, {2, "Операторы"}};
        for (int d = 1; d <= kDevices; ++d) {
            tagHistoryDevice dev{};
            dev.DeviceID = d;
            std::snprintf(dev.Name, sizeof dev.Name, "Устройство %d", d);
            j.names.devices.push_back(dev);
        }
        for (int e = 19; e <= 28; ++e) {
            tagHistoryEventItem item{};
            item.EventItemID = e;
            std::snprintf(item.Name, sizeof item.Name, "Событие %d", e);
            j.names.eventItems.push_back(item);
        }
        j.ok = true;
        return j;
    }();
    return j;
}

// The search is given the address of the names inside the static journal, so it stays valid after
// this function returns.
CJournalSearch MakeSearch(Journal& j) {
    CJournalSearch s(JournalKind::NormalEvent);
    s.SetFolder(j.folder.c_str());
    s.SetNames(&j.names);
    return s;
}

// The C API's count: the index rows of the window, then each chosen file's
// rows of the window in id order, each row read and checked against the names.
long CApiCount(Journal& j, bool deviceTime, int start, int end) {
    long rows = 0;
    sqlite3* index = nullptr;
    sqlite3_open_v2((j.folder + "QHistoryManager.mdb").c_str(), &index, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    std::vector<std::string> chosen;
    if (deviceTime) {
        // The device query uses the per-device ranges and joins only to get the file name. Both
        // queries return name, status, start and end in the same column order, so one loop can
        // read either result.
        sqlite3_prepare_v2(
            index,
            "SELECT h.FileName, s.FileStatus, s.DeviceStartTime, s.DeviceEndTime FROM SubHistoryManagerNormal s "
            "JOIN HistoryManager h ON h.FileID = s.FileID WHERE s.DeviceID = ?1",
            -1, &st, nullptr);
        sqlite3_bind_int(st, 1, kSearchDevice);
    } else {
        sqlite3_prepare_v2(
            index,
            "SELECT FileName, FileStatus, NormalEventStartTime, NormalEventEndTime FROM HistoryManager ORDER BY FileName "
            "COLLATE BINARY",
            -1, &st, nullptr);
    }
    // The name is copied into a string at once, since the text SQLite returns is valid only until
    // the next step.
    while (sqlite3_step(st) == SQLITE_ROW)
        if (JournalFileMayHold(sqlite3_column_int(st, 1), sqlite3_column_int(st, 2), sqlite3_column_int(st, 3),
                               {start, 0, 0}, {end, 0, 0}))
            chosen.push_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    sqlite3_close(index);
    for (const std::string& name : chosen) {
        sqlite3* db = nullptr;
        sqlite3_open_v2((j.folder + name).c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        // Both texts number the window's bounds ?1 and ?2, so the same two binds serve either
        // clock.
        sqlite3_prepare_v2(
            db,
            deviceTime ? "SELECT * FROM NormalEvent WHERE DeviceID = ?3 AND DeviceTime >= ?1 AND DeviceTime <= ?2 "
                         "order by NormalEventID ASC"
                       : "SELECT * FROM NormalEvent WHERE PCTime >= ?1 AND PCTime <= ?2 order by NormalEventID ASC",
            -1, &st, nullptr);
        sqlite3_bind_int(st, 1, start);
        sqlite3_bind_int(st, 2, end);
        // ?3 exists only in the device time text; binding it for the other query would be a range
        // error.
        if (deviceTime) sqlite3_bind_int(st, 3, kSearchDevice);
        while (sqlite3_step(st) == SQLITE_ROW) {
            // SELECT * is read by position, in the table's column order: 2 is the user, 3 the
            // group and 13 the device. A changed schema would shift these without any error.
            if (j.names.User(sqlite3_column_int(st, 2)) && j.names.Group(sqlite3_column_int(st, 3)) &&
                j.names.Device(sqlite3_column_int(st, 13)))
                ++rows;
            // The values are otherwise unused; this keeps the compiler from dropping the reads.
            benchmark::DoNotOptimize(sqlite3_column_int(st, 0) + sqlite3_column_int(st, 1));
        }
        sqlite3_finalize(st);
        sqlite3_close(db);
    }
    return rows;
}

// The journal is made before the timed loop, so its cost is not measured.
void Count(benchmark::State& state, bool deviceTime) {
    Journal& j = Made();
    if (!j.ok) return state.SkipWithError("journal not made");
    long rows = 0;
    for (auto _ : state) {
        // A new search on each pass keeps one pass from using results of the one before.
        CJournalSearch s = MakeSearch(j);
        JournalFilter f;
        if (deviceTime) f.DeviceID = kSearchDevice;
        // The window includes both ends. By PC time it holds 604800 / 10 + 1 = 60481 rows. By
        // device time the start moves back 30 s and the end does not, which gives 3781 rows for
        // device 5.
        rows = s.Search(f, deviceTime ? JournalClock::Device : JournalClock::PC,
                        {kWeekStart - (deviceTime ? 30 : 0), 180, 0}, {kWeekStart + kWeek, 180, 0});
    }
    state.counters["rows"] = static_cast<double>(rows);
    // Iterations times rows lets the library report rows per second.
    state.SetItemsProcessed(state.iterations() * rows);
}
void BM_CountWeekByPcTime(benchmark::State& state) { Count(state, false); }
void BM_CountWeekByDeviceTime(benchmark::State& state) { Count(state, true); }

void CApi(benchmark::State& state, bool deviceTime) {
    Journal& j = Made();
    if (!j.ok) return state.SkipWithError("journal not made");
    long rows = 0;
    // These bounds must stay equal to those in Count, or the two timings would no longer cover the
    // same rows.
    for (auto _ : state) rows = CApiCount(j, deviceTime, kWeekStart - (deviceTime ? 30 : 0), kWeekStart + kWeek);
    state.counters["rows"] = static_cast<double>(rows);
    state.SetItemsProcessed(state.iterations() * rows);
}
void BM_CApiCountWeekByPcTime(benchmark::State& state) { CApi(state, false); }
void BM_CApiCountWeekByDeviceTime(benchmark::State& state) { CApi(state, true); }

// One page in the middle of the week's result, across a file boundary when one falls there.
void BM_ShowPage(benchmark::State& state) {
    Journal& j = Made();
    if (!j.ok) return state.SkipWithError("journal not made");
    CJournalSearch s = MakeSearch(j);
    // The search runs outside the loop, so only fetching the page is timed.
    s.Search({}, JournalClock::PC, {kWeekStart, 180, 0}, {kWeekStart + kWeek, 180, 0});
    // At 31 rows a page the week's 60481 rows make 1951 pages, and this picks page 975. It takes
    // the last 26 rows of the file with index 22 and the first 5 of the next, so a file boundary
    // is crossed.
    const int page = s.PageCount() / 2;
    size_t rows = 0;
    for (auto _ : state) rows = s.EventPage(page).size();
    state.counters["rows"] = static_cast<double>(rows);
}

void BM_CApiShowPage(benchmark::State& state) {
    Journal& j = Made();
    if (!j.ok) return state.SkipWithError("journal not made");
    CJournalSearch s = MakeSearch(j);
    s.Search({}, JournalClock::PC, {kWeekStart, 180, 0}, {kWeekStart + kWeek, 180, 0});
    // Pages count from 1 and the ranges from 0, hence the - 1. The index needs at least two pages,
    // which the week amply provides.
    const tagJournalPageRange r = s.Ranges()[static_cast<size_t>(s.PageCount() / 2 - 1)];
    size_t rows = 0;
    for (auto _ : state) {
        std::vector<tagJournalEventRow> page;
        for (const tagHistoryFileRow& file : s.Files()) {
            // Files outside the page's range are skipped without being opened.
            if (file.FileID < r.FirstFileID || file.FileID > r.LastFileID) continue;
            sqlite3* db = nullptr;
            sqlite3_open_v2((j.folder + file.FileName).c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
            sqlite3_stmt* st = nullptr;
            sqlite3_prepare_v2(db,
                               "SELECT * FROM NormalEvent WHERE PCTime >= ?1 AND PCTime <= ?2 AND FileID = ?3 AND "
                               "NormalEventID >= ?4 AND NormalEventID <= ?5 order by NormalEventID ASC",
                               -1, &st, nullptr);
            sqlite3_bind_int(st, 1, kWeekStart);
            sqlite3_bind_int(st, 2, kWeekStart + kWeek);
            sqlite3_bind_int(st, 3, file.FileID);
            // Only the first file starts at FirstID and only the last stops at LastID. A file in
            // between is read whole, from 0 to 1 << 30, far above the ids of a 10240-row file;
            // when the page lies in one file, both limits apply to it.
            sqlite3_bind_int(st, 4, file.FileID == r.FirstFileID ? r.FirstID : 0);
            sqlite3_bind_int(st, 5, file.FileID == r.LastFileID ? r.LastID : 1 << 30);
            while (sqlite3_step(st) == SQLITE_ROW) {
                tagJournalEventRow e{};
                e.NormalEventID = sqlite3_column_int(st, 0);
                e.FileID = sqlite3_column_int(st, 1);
                e.UserID = sqlite3_column_int(st, 2);
                e.UserGroupID = sqlite3_column_int(st, 3);
                // Time, zone and DST sit side by side in the table, so the PC time is column 6 and
                // the device time column 9.
                e.PCTime = sqlite3_column_int(st, 6);
                e.DeviceTime = sqlite3_column_int(st, 9);
                e.EventItemID = sqlite3_column_int(st, 12);
                e.DeviceID = sqlite3_column_int(st, 13);
                e.EventChannelNumber = sqlite3_column_int(st, 14);
                // The channel name is copied into the row's own field, because SQLite's buffer is
                // gone after the next step.
                zyv::Utf8CopyToField(e.EventChannelName, reinterpret_cast<const char*>(sqlite3_column_text(st, 15)));
                if (j.names.User(e.UserID) && j.names.Group(e.UserGroupID) && j.names.Device(e.DeviceID))
                    page.push_back(e);
            }
            sqlite3_finalize(st);
            sqlite3_close(db);
        }
        rows = page.size();
    }
    state.counters["rows"] = static_cast<double>(rows);
}

// What a page costs before its rows: opening one data file and closing it.
void BM_OpenDataFile(benchmark::State& state) {
    Journal& j = Made();
    if (!j.ok) return state.SkipWithError("journal not made");
    // The connect string is built once, outside the loop, so only opening and closing are timed.
    const CString connect = HistoryConnectString(HistoryPath(j.folder.c_str(), j.files[30].c_str()));
    for (auto _ : state) {
        CADODataBase data;
        benchmark::DoNotOptimize(data.Open(connect));
        data.Close();
    }
}

void BM_CApiOpenDataFile(benchmark::State& state) {
    Journal& j = Made();
    if (!j.ok) return state.SkipWithError("journal not made");
    for (auto _ : state) {
        sqlite3* db = nullptr;
        // SQLite puts off reading the schema until a statement needs it, so this times little more
        // than opening the file.
        sqlite3_open_v2((j.folder + j.files[30]).c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_close(db);
    }
}

// 100,000 rows: the ten files from the week's start on.
constexpr int kExportEnd = kWeekStart + 100000 * kStep - 1;

void BM_Export100k(benchmark::State& state) {
    Journal& j = Made();
    if (!j.ok) return state.SkipWithError("journal not made");
    CJournalSearch s = MakeSearch(j);
    // kExportEnd lies one second before the row that would be number 100,001. The rows run from 0
    // to 999990 s after the week's start, which gives exactly 100,000 across the files with index
    // 20 to 29.
    const int rows = s.Search({}, JournalClock::PC, {kWeekStart, 180, 0}, {kExportEnd, 180, 0});
    const std::string path = j.folder + "export.csv";
    for (auto _ : state) {
        // Building the text, converting it to the Windows code page and writing it are all timed;
        // the search above is not.
        const std::string bytes = zyv::Utf8ToWindowsCodePage(s.CsvText());
        FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        // Closing flushes the buffered bytes, so it belongs inside the measured part.
        std::fclose(f);
    }
    state.counters["rows"] = rows;
    state.SetItemsProcessed(state.iterations() * rows);
}

void BM_CApiExport100k(benchmark::State& state) {
    Journal& j = Made();
    if (!j.ok) return state.SkipWithError("journal not made");
    CJournalSearch s = MakeSearch(j);
    // The search is run only for its list of files; the rows are read again below through the C
    // API.
    s.Search({}, JournalClock::PC, {kWeekStart, 180, 0}, {kExportEnd, 180, 0});
    const std::string path = j.folder + "export-capi.csv";
    long rows = 0;
    for (auto _ : state) {
        // Reset on each pass, so the counter shows the rows of one export and not their sum over
        // the iterations.
        rows = 0;
        std::string text = "Событие,Время устройства,Устройство,Пользователь,Время ПК\n";
        for (const tagHistoryFileRow& file : s.Files()) {
            sqlite3* db = nullptr;
            sqlite3_open_v2((j.folder + file.FileName).c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
            sqlite3_stmt* st = nullptr;
            sqlite3_prepare_v2(
                db, "SELECT * FROM NormalEvent WHERE PCTime >= ?1 AND PCTime <= ?2 order by NormalEventID ASC", -1, &st,
                nullptr);
            sqlite3_bind_int(st, 1, kWeekStart);
            sqlite3_bind_int(st, 2, kExportEnd);
            while (sqlite3_step(st) == SQLITE_ROW) {
                const int user = sqlite3_column_int(st, 2), device = sqlite3_column_int(st, 13);
                // A row whose user, group or device has no name is left out, the same condition
                // the counting code applies.
                if (!j.names.User(user) || !j.names.Group(sqlite3_column_int(st, 3)) || !j.names.Device(device))
                    continue;
                text += CsvField(j.names.EventItemName(sqlite3_column_int(st, 12))) + ",";
                // Columns 9 to 11 are the device's time, zone and DST; columns 6 to 8, used
                // further down, are the same three for the PC.
                text += CsvField(FormatJournalTime(sqlite3_column_int(st, 9), sqlite3_column_int(st, 10),
                                                   sqlite3_column_int(st, 11))) +
                        ",";
                text += CsvField(j.names.DeviceName(device) + "." +
                                 reinterpret_cast<const char*>(sqlite3_column_text(st, 15))) +
                        ",";
                text += CsvField(j.names.UserName(user)) + ",";
                text += CsvField(FormatJournalTime(sqlite3_column_int(st, 6), sqlite3_column_int(st, 7),
                                                   sqlite3_column_int(st, 8))) +
                        ",\n";
                ++rows;
            }
            sqlite3_finalize(st);
            sqlite3_close(db);
        }
        // The text is gathered as UTF-8 and converted in one go, as in the export it is compared
        // with.
        const std::string bytes = zyv::Utf8ToWindowsCodePage(text);
        FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    state.counters["rows"] = static_cast<double>(rows);
    state.SetItemsProcessed(state.iterations() * rows);
}

}  // namespace

// Each benchmark is followed by its C API counterpart so the two results print next to each other.
// Counts and exports are shown in milliseconds, single pages and file opens in microseconds. Any
// of them can be run alone, since each one calls Made itself.
BENCHMARK(BM_CountWeekByPcTime)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CApiCountWeekByPcTime)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CountWeekByDeviceTime)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CApiCountWeekByDeviceTime)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShowPage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CApiShowPage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenDataFile)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CApiOpenDataFile)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Export100k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CApiExport100k)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
