// Journal searches over real files: the data files a window chooses, the rows
// counted into pages of 31 across three files, and each page shown, exported,
// printed and deleted exactly as counted, checked row for row against the
// SQLite C API reading the same files; damaged and missing files skipped;
// the text helpers and the panes' event lookups.
#include "JournalFixture.h"

#include <clientdb/connect.h>
#include <clientdb/schema.h>
#include <journal/ADOHistory.h>
#include <journal/JournalQuery.h>
#include <shell/Helpers.h>
#include <shell/UserCache.h>

#include <win/roots.h>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

using journaltest::Event;
using journaltest::kDay;
using Query = journaltest::JournalFiles;

// Search only counts and lays out the pages; EventPage, PrintRows, CsvText and DeleteAll then work
// from that result, so each is held against the same total. Deletion comes last because it removes
// the rows the other checks need.
TEST_F(Query, PagesAcrossThreeFilesShowExportPrintAndDeleteTheRowsCounted) {
    ThreeFiles();
    CJournalSearch search(JournalKind::NormalEvent);
    search.SetFolder(folder_.c_str());
    search.SetNames(&names_);
    const tagHistoryTime start{kDay, 180, 0}, end{kDay + 3000, 180, 0};
    const int total = search.Search({}, JournalClock::PC, start, end);
    // The expected pairs of file ID and row ID are read without the search's own SQL, so a mistake
    // there cannot hide on both sides of the comparison. The window and the devices 10 and 11
    // bound the set.
    const auto expected = CApiRows("NormalEvent", "PCTime", " AND DeviceID IN (10, 11)", kDay, kDay + 3000);
    ASSERT_EQ(total, static_cast<int>(expected.size()));
    // Rounds up to whole pages: 31 rows give 61 / 31 = 1, 32 rows give 62 / 31 = 2, and no rows
    // give 30 / 31 = 0.
    ASSERT_EQ(search.PageCount(), (total + 30) / 31);
    ASSERT_EQ(search.Files().size(), 3u) << "the file before the window is not opened";

    // Some page runs from the first file through the middle one into the last.
    bool spans = false;
    // Such a page has at least one row from each outer file, so the middle file's counted rows, 29
    // at most, lie wholly inside it. This is the case where a page must be put together from three
    // files.
    for (const auto& r : search.Ranges()) spans |= r.FirstFileID == f1_ && r.LastFileID == f3_;
    EXPECT_TRUE(spans);

    std::vector<std::pair<int, int>> shown;
    std::vector<std::array<CString, 4>> printed;
    // Pages are numbered from 1.
    for (int page = 1; page <= search.PageCount(); ++page) {
        auto rows = search.EventPage(page);
        // Pages before the last are full and the last takes the rest: with 70 rows, page 3 would
        // hold 70 - 62 = 8.
        EXPECT_EQ(static_cast<int>(rows.size()), page < search.PageCount() ? 31 : total - 31 * (page - 1)) << page;
        for (const auto& r : rows) shown.push_back({r.FileID, r.NormalEventID});
        auto cells = search.PrintRows(page);
        EXPECT_EQ(cells.size(), rows.size());
        printed.insert(printed.end(), cells.begin(), cells.end());
    }
    // Compares the order as well as the content, so a row shown twice, dropped at a page border or
    // out of place fails here.
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(printed[0][0], CString("Сеть"));
    // The printed cell keeps its comma without quotes; quoting belongs to the exported text alone.
    EXPECT_EQ(printed[0][2], CString("Камера, вход"));

    const std::string csv = search.CsvText();
    std::istringstream lines(csv);
    std::string header, line;
    std::getline(lines, header);
    // The header ends without a comma, while each row below ends with one.
    EXPECT_EQ(header, "Событие,Время устройства,Устройство,Пользователь,Время ПК");
    int n = 0;
    bool quoted = false;
    // Counts physical lines, which equals the number of rows only while no field of these files
    // holds a line break.
    while (std::getline(lines, line)) {
        ++n;
        EXPECT_EQ(line.back(), ',');
        // Either form proves the quoting: a channel name with a comma and doubled inner quotes, or
        // a device name with a comma.
        quoted |= line.find("\"NVR-1.Cam, \"\"east\"\"\"") != std::string::npos ||
                  line.find("\"Камера, вход.Cam\"") != std::string::npos;
    }
    EXPECT_EQ(n, total);
    EXPECT_TRUE(quoted) << csv.substr(0, 400);

    // Counts the whole table, including rows the search leaves out, so that the check after the
    // deletion can tell how many of those survived.
    const int before = CApiCount("QHistory[20251206-010000].mdb", "NormalEvent");
    EXPECT_EQ(search.DeleteAll(), total);
    EXPECT_TRUE(CApiRows("NormalEvent", "PCTime", " AND DeviceID IN (10, 11)", kDay, kDay + 3000).empty());
    // Rows of unknown users and the middle file's rows before the window stay.
    const int middleCounted =
        static_cast<int>(std::count_if(expected.begin(), expected.end(), [&](auto& p) { return p.first == f2_; }));
    // The table must shrink by exactly the rows counted in this file; one row more would mean that
    // something never shown to the user was deleted.
    EXPECT_EQ(CApiCount("QHistory[20251206-010000].mdb", "NormalEvent"), before - middleCounted);
    EXPECT_GE(CApiCount("QHistory[20251206-010000].mdb", "NormalEvent"), 15);
    // This file lies before the window, so it keeps all its 20 rows.
    EXPECT_EQ(CApiCount("QHistory[20251205-000000].mdb", "NormalEvent"), 20);
}

// A row in a middle file that carries another file's FileID is left out of
// the count and so of every page, the export and All Delete. The files a
// result keeps open do not keep the panes from writing into them.
TEST_F(Query, ARowOfAnotherFileIdIsLeftOutAndKeptFilesStayWritable) {
    ThreeFiles();
    // The row sits in the middle file but carries file ID 999. Its time, user and device all fit
    // the search, so only the file ID can keep it out.
    AddEvents("QHistory[20251206-010000].mdb", 999, {{1, 1, kDay + 1005, kDay + 1005, 17, 10, 1, "foreign"}});
    const auto capi = CApiRows("NormalEvent", "PCTime", " AND DeviceID IN (10, 11)", kDay, kDay + 3000);
    // Makes sure the direct reading does see the foreign row; the "- 1" below depends on it.
    ASSERT_EQ(std::count_if(capi.begin(), capi.end(), [](auto& p) { return p.first == 999; }), 1);
    CJournalSearch search(JournalKind::NormalEvent);
    search.SetFolder(folder_.c_str());
    search.SetNames(&names_);
    const int total = search.Search({}, JournalClock::PC, {kDay, 180, 0}, {kDay + 3000, 180, 0});
    EXPECT_EQ(total, static_cast<int>(capi.size()) - 1);
    int shown = 0;
    for (int page = 1; page <= search.PageCount(); ++page)
        for (const auto& r : search.EventPage(page)) {
            EXPECT_NE(r.FileID, 999);
            ++shown;
        }
    EXPECT_EQ(shown, total);
    const std::string csv = search.CsvText();
    // One line break for each row and one for the header.
    EXPECT_EQ(static_cast<int>(std::count(csv.begin(), csv.end(), '\n')), total + 1);
    EXPECT_EQ(csv.find("foreign"), std::string::npos);

    // The last page's files are open: a pane still writes into the current one.
    AddEvents("QHistory[20251206-020000].mdb", f3_, {{1, 1, kDay + 2900, kDay + 2900, 17, 10, 1, "late"}});
    // The late row lies inside the window and its file is among those searched, yet the deletion
    // takes only what the search had counted.
    EXPECT_EQ(search.DeleteAll(), total);
    const auto left = CApiRows("NormalEvent", "PCTime", " AND DeviceID IN (10, 11)", kDay, kDay + 3000);
    ASSERT_EQ(left.size(), 2u) << "the foreign row and the late one";
}

// The exported file, byte for byte: Windows-1251, fields quoted where they
// hold a comma, quote or line break, a line's trailing comma, times in their
// zones (a missing zone or DST as 0, no time as an empty field), a channel
// name cut to its field, unknown names empty, rows of unknown users left out.
TEST_F(Query, TheExportedTextIsExactlyTheRowsFormatted) {
    const int file = AddFile("QHistory[20251206-000000].mdb", 0, kDay, 0);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((folder_ + "QHistory[20251206-000000].mdb").c_str(), &db), SQLITE_OK);
    std::string zhe;
    for (int i = 0; i < 200; ++i) zhe += "Ж";  // 200 characters, 400 bytes
    // The numbers are put straight into the SQL text, while the channel name is bound as a
    // parameter because it may hold quotes and line breaks. A null channel stands for an SQL NULL.
    struct Row {
        const char* values;  // UserID .. EventChannelNumber, SQL literals
        const char* channel;
    } rows[] = {
        {"1, 1, 1765000000, 180, 0, 1764999970, 540, 60, 17, 11, 1", "Cam 1"},
        {"2, 2, 1765000001, 180, 0, 0, 0, 0, 32, 10, 2", "a\"b\nc"},
        {"1, 1, 1765000002, NULL, 0, 1765000000, NULL, 60, 99, 10, 3", nullptr},
        {"99, 1, 1765000003, 180, 0, 1765000003, 540, 0, 17, 10, 1", "unknown user"},
        {"2, 1, 1765000004, -300, 60, 1764999970, 540, 0, 17, 10, 4", zhe.c_str()},
        {"1, 2, 1765000005, 180, 0, 1765000005, 540, 0, 17, 12, 1", "€😀"},
    };
    for (const Row& r : rows) {
        const std::string sql = "INSERT INTO NormalEvent (FileID, UserID, UserGroupID, PCTime, PCTimezone, PCDST, "
                                "DeviceTime, DeviceTimezone, DeviceDST, EventItemID, DeviceID, EventChannelNumber, "
                                "EventChannelName) VALUES (" +
                                std::to_string(file) + ", " + r.values + ", ?1)";
        sqlite3_stmt* st = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), SQLITE_OK);
        // A parameter left unbound is stored as NULL, which the third row needs. SQLITE_STATIC
        // makes SQLite use the caller's bytes without copying them, so zhe must stay unchanged
        // until the statement has run.
        if (r.channel) sqlite3_bind_text(st, 1, r.channel, -1, SQLITE_STATIC);
        EXPECT_EQ(sqlite3_step(st), SQLITE_DONE);
        sqlite3_finalize(st);
    }
    const std::string f = std::to_string(file);
    EXPECT_EQ(sqlite3_exec(db,
                           ("INSERT INTO Logon (FileID, UserID, UserGroupID, PCTime, PCTimezone, PCDST, LogonActionID) "
                            "VALUES (" + f + ", 2, 2, 1765000000, 180, 0, 3), (" + f + ", 2, 1, 1765000001, 180, 60, 7), (" +
                            f + ", 99, 1, 1765000002, 180, 0, 1)")
                               .c_str(),
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    // Gives the last row's device a name with quotes in it, which the export has to double. The
    // search holds a pointer to names_, so the name is added before the search starts.
    names_.devices.push_back({12, "Dev \"12\""});

    CJournalSearch events(JournalKind::NormalEvent);
    events.SetFolder(folder_.c_str());
    events.SetNames(&names_);
    // Five of the six rows: the one of user 99 is dropped. Event item 99 is unknown too, but that
    // row stays and only its event field is empty.
    ASSERT_EQ(events.Search({}, JournalClock::PC, {kDay, 180, 0}, {kDay + 100, 180, 0}), 5);
    std::string cut;
    // The cut is at 127 characters, not bytes. Each of these letters takes two bytes in UTF-8, so
    // a cut at 127 bytes would leave 63 letters and half of another.
    for (int i = 0; i < 127; ++i) cut += "Ж";
    // Zone and DST are minutes added to the UTC time. In the first row the device time 1764999970
    // is 05:46:10 UTC, and 540 + 60 minutes make it 15:46:10. In the fifth, the PC time with -300
    // + 60 minutes goes back four hours, from 05:46:44 to 01:46:44. The third has no zones, so
    // only its device DST of 60 moves a time.
    const std::string expected = "Событие,Время устройства,Устройство,Пользователь,Время ПК\n"
                                 "Движение,2025/12/06 15:46:10,\"Камера, вход.Cam 1\",admin,2025/12/06 08:46:40,\n"
                                 "Сеть,,\"NVR-1.a\"\"b\nc\",oper,2025/12/06 08:46:41,\n"
                                 ",2025/12/06 06:46:40,NVR-1.,admin,2025/12/06 05:46:42,\n"
                                 "Движение,2025/12/06 14:46:10,NVR-1." +
                                 cut +
                                 ",oper,2025/12/06 01:46:44,\n"
                                 "Движение,2025/12/06 14:46:45,\"Dev \"\"12\"\".€😀\",admin,2025/12/06 08:46:45,\n";
    EXPECT_EQ(zyv::Utf8ToWindowsCodePage(events.CsvText()), zyv::Utf8ToWindowsCodePage(expected));
    // The code page itself, on a line of the file.
    EXPECT_NE(zyv::Utf8ToWindowsCodePage(events.CsvText()).find("\"Dev \"\"12\"\".\x88?\",admin,"), std::string::npos);

    CJournalSearch logons(JournalKind::Logon);
    logons.SetFolder(folder_.c_str());
    logons.SetNames(&names_);
    // The third logon belongs to the unknown user 99 and is not counted. Of the two left, both by
    // the same user, each shows the group stored in its own row, and action 7 has no text and
    // leaves its field empty.
    ASSERT_EQ(logons.Search({}, JournalClock::PC, {kDay, 180, 0}, {kDay + 100, 180, 0}), 2);
    EXPECT_EQ(zyv::Utf8ToWindowsCodePage(logons.CsvText()),
              zyv::Utf8ToWindowsCodePage("Группа пользователей,Пользователь,Время ,Действия\n"
                                         "Операторы,oper,2025/12/06 08:46:40,Выход,\n"
                                         "Администраторы,oper,2025/12/06 09:46:41,,\n"));
}

TEST_F(Query, LogonsByFilterAndDeviceTimeChooseTheirFiles) {
    ThreeFiles();
    CJournalSearch logons(JournalKind::Logon);
    logons.SetFolder(folder_.c_str());
    logons.SetNames(&names_);
    JournalFilter filter;
    // Both conditions must hold together, as in the SQL used for the expected rows.
    filter.UserID = 2;
    filter.LogonActionID = 3;
    const int total = logons.Search(filter, JournalClock::PC, {kDay, 180, 0}, {kDay + 3000, 180, 0});
    const auto expected = CApiRows("Logon", "PCTime", " AND UserID = 2 AND LogonActionID = 3", kDay, kDay + 3000);
    ASSERT_EQ(total, static_cast<int>(expected.size()));
    std::vector<std::pair<int, int>> shown;
    for (int p = 1; p <= logons.PageCount(); ++p)
        for (const auto& r : logons.LogonPage(p)) {
            shown.push_back({r.FileID, r.LogonID});
            EXPECT_EQ(r.PCTimezone, 180);
        }
    // The pages, joined in order, must give the same rows in the same order as the direct reading.
    EXPECT_EQ(shown, expected);
    EXPECT_NE(logons.CsvText().find("Операторы,oper,"), std::string::npos);

    // Device time: the files come from the device's per-device rows.
    CADODataBase index;
    ASSERT_TRUE(history_.OpenIndex(index));
    // Only the first and the last file get a row for device 11. The middle file gets none, so a
    // search by device time cannot learn of it.
    for (int file : {f1_, f3_})
        ASSERT_TRUE(history_.InsertDeviceRow(
            index, false, {0, file, file == f3_ ? 0 : 1, 11, {kDay - 30, 540, 0}, {kDay + 3000, 540, 0}}));
    CJournalSearch events(JournalKind::NormalEvent);
    events.SetFolder(folder_.c_str());
    events.SetNames(&names_);
    JournalFilter device;
    device.DeviceID = 11;
    const int byDevice = events.Search(device, JournalClock::Device, {kDay - 30, 540, 0}, {kDay + 2970, 540, 0});
    // Rows of device 11 in the middle file are taken out of the expectation, because that file has
    // no device row and is not opened.
    const auto expectedDevice = CApiRows(
        "NormalEvent", "DeviceTime", " AND DeviceID = 11 AND FileID <> " + std::to_string(f2_), kDay - 30, kDay + 2970);
    EXPECT_EQ(byDevice, static_cast<int>(expectedDevice.size()));
    EXPECT_EQ(events.Files().size(), 2u);
    // No device row names device 12, so no file is chosen and the count is 0.
    device.DeviceID = 12;
    EXPECT_EQ(events.Search(device, JournalClock::Device, {kDay, 540, 0}, {kDay + 10, 540, 0}), 0);
}

TEST_F(Query, PagesOf31AndARecountKeepsOutNewRows) {
    // The borders of the page size: exactly one page, one row over, exactly two pages, and nothing
    // at all.
    struct Case {
        int rows, pages, lastPage;
    } cases[] = {{31, 1, 31}, {32, 2, 1}, {62, 2, 31}, {0, 0, 0}};
    int t = kDay;
    for (const Case& c : cases) {
        const std::string name = "QHistory[" + std::to_string(t) + "].mdb";
        const int id = AddFile(name.c_str(), 1, t, t + 100);
        std::vector<Event> v;
        // The rows are one second apart, so even the 62nd, at t + 61, lies within the window of
        // 100 seconds.
        for (int i = 0; i < c.rows; ++i) v.push_back({1, 1, t + i, t + i, 17, 10, 1, "Cam"});
        AddEvents(name.c_str(), id, v);
        CJournalSearch s(JournalKind::NormalEvent);
        s.SetFolder(folder_.c_str());
        s.SetNames(&names_);
        EXPECT_EQ(s.Search({}, JournalClock::PC, {t, 180, 0}, {t + 100, 180, 0}), c.rows);
        EXPECT_EQ(s.PageCount(), c.pages) << c.rows;
        // With no rows the page count is 0, so this also asks for page 0 and expects an empty
        // result.
        EXPECT_EQ(static_cast<int>(s.EventPage(c.pages).size()), c.lastPage) << c.rows;
        if (c.rows == 62) {
            // At t + 70 the new row comes after the 62 counted ones but still inside the window,
            // so its time alone cannot keep it out.
            AddEvents(name.c_str(), id, {{1, 1, t + 70, t + 70, 17, 10, 1, "late"}});
            // The last argument makes this a recount, which keeps to the rows of the search before
            // it and so stays at 62. The same call without it is a new search and finds 63. The
            // order matters, since a new search would take the late row into the result.
            EXPECT_EQ(s.Search({}, JournalClock::PC, {t, 180, 0}, {t + 100, 180, 0}, true), 62);
            EXPECT_EQ(s.Search({}, JournalClock::PC, {t, 180, 0}, {t + 100, 180, 0}), 63);
        }
        // Moves the next case well past this file's span of 100 seconds, so the cases do not see
        // each other's rows.
        t += 1000;
    }
}

// Three of the four files are spoiled, each in its own way: one overwritten with text, one
// removed, one given a path in the index. The search must neither fail nor count anything from
// them, and rows of the remaining file can still be deleted.
TEST_F(Query, DamagedMissingAndPathNamedFilesAreSkipped) {
    ThreeFiles();
    std::ofstream(folder_ + "QHistory[20251206-010000].mdb", std::ios::trunc) << "not a database";
    fs::remove(folder_ + "QHistory[20251206-020000].mdb");
    CADODataBase index;
    ASSERT_TRUE(history_.OpenIndex(index));
    // The file itself stays in the folder under its plain name; only the index entry changes to
    // one with a directory part, which IsPlainDataFileName refuses.
    ASSERT_TRUE(index.Execute(("UPDATE HistoryManager SET FileName = ? WHERE FileID = " + std::to_string(f0_)).c_str(),
                              std::vector<CString>{"../QHistory[20251205-000000].mdb"}));
    CJournalSearch s(JournalKind::NormalEvent);
    s.SetFolder(folder_.c_str());
    s.SetNames(&names_);
    const int total = s.Search({}, JournalClock::PC, {kDay - 6000, 180, 0}, {kDay + 3000, 180, 0});
    EXPECT_EQ(total, static_cast<int>(CApiRows("NormalEvent", "PCTime",
                                               " AND DeviceID IN (10, 11) AND FileID = " + std::to_string(f1_),
                                               kDay - 6000, kDay + 3000)
                                          .size()));
    // Selected rows: one file found, one not.
    std::vector<CString> missing;
    auto page = s.EventPage(1);
    // The deletion below takes the first two rows of the page by index.
    ASSERT_GE(page.size(), 2u);
    // Rows are named by file ID and row ID. The one whose file cannot be found does not stop the
    // others: two rows are deleted, and the callback gets the name as the index holds it.
    EXPECT_EQ(s.DeleteRows({{page[0].FileID, page[0].NormalEventID}, {page[1].FileID, page[1].NormalEventID}, {f0_, 1}},
                           {}, {}, [&](const CString& n) { missing.push_back(n); }),
              2);
    ASSERT_EQ(missing.size(), 1u);
    EXPECT_EQ(missing[0], CString("../QHistory[20251205-000000].mdb"));
    // A new search counts two fewer, which shows that the deletion reached the file and not just
    // the result in memory.
    EXPECT_EQ(s.Search({}, JournalClock::PC, {kDay - 6000, 180, 0}, {kDay + 3000, 180, 0}), total - 2);
}

TEST_F(Query, ALockedFileIsSkipped) {
    ThreeFiles();
    sqlite3* lock = nullptr;
    ASSERT_EQ(sqlite3_open((folder_ + "QHistory[20251206-000000].mdb").c_str(), &lock), SQLITE_OK);
    // The transaction is left open so that its exclusive lock keeps the search from reading this
    // file. The DELETE is never committed.
    ASSERT_EQ(sqlite3_exec(lock, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; DELETE FROM Logon;", nullptr, nullptr,
                           nullptr),
              SQLITE_OK);
    CJournalSearch s(JournalKind::NormalEvent);
    s.SetFolder(folder_.c_str());
    s.SetNames(&names_);
    const int total = s.Search({}, JournalClock::PC, {kDay, 180, 0}, {kDay + 3000, 180, 0});
    // The lock must go before CApiRows reads the same file below; the rollback also brings the
    // Logon rows back.
    sqlite3_exec(lock, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(lock);
    const auto all = CApiRows("NormalEvent", "PCTime", " AND DeviceID IN (10, 11)", kDay, kDay + 3000);
    // Counts what the files other than the locked one hold, which is all the search could have
    // seen.
    const long others = std::count_if(all.begin(), all.end(), [&](auto& p) { return p.first != f1_; });
    EXPECT_EQ(total, others);
    // Without this the comparison above could pass as 0 == 0.
    EXPECT_GT(others, 0);
}

TEST(JournalFiles, ChoiceOfFilesByTheirSpans) {
    const tagHistoryTime s{1000, 0, 0}, e{2000, 0, 0};
    // With status -1 the span must touch the window of 1000 to 2000: 500-1200 does, 500-900 ends
    // too early. With status 0 the last time is 0 and does not count; the file only has to begin
    // before the window ends, so 500 is chosen and 2100 is not. Status 1 is refused even inside
    // the window, but chosen when start and end are identical. The last row's ends differ only in
    // their zone, and its file is not chosen.
    struct Case {
        int status, first, last;
        tagHistoryTime start, end;
        bool chosen;
    } cases[] = {
        {-1, 1500, 1600, s, e, true},
        {-1, 500, 1200, s, e, true},
        {-1, 500, 900, s, e, false},
        {-1, 2500, 2600, s, e, false},
        {0, 500, 0, s, e, true},
        {0, 2100, 0, s, e, false},
        {1, 1500, 1600, s, e, false},
        {1, 9000, 9000, s, s, true},
        {-1, 9000, 9000, {1000, 0, 0}, {1000, 60, 0}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(JournalFileMayHold(c.status, c.first, c.last, c.start, c.end), c.chosen)
            << c.status << " " << c.first << "-" << c.last;
    // A name must stay within the data folder: empty names, the dot entries and names with either
    // kind of slash are refused, the backslash too on systems where it does not separate
    // directories.
    for (const char* bad : {"", ".", "..", "a/b.mdb", "..\\x.mdb", "/etc/passwd"})
        EXPECT_FALSE(IsPlainDataFileName(bad));
    EXPECT_TRUE(IsPlainDataFileName("QHistory[20251206-000000].mdb"));
}

TEST(JournalTexts, TimesNamesFieldsAndCodePage) {
    EXPECT_EQ(FormatJournalTime(1765000000, 180, 0), CString("2025/12/06 08:46:40"));
    // The offsets add up: 05:46:40 UTC with -300 + 60 = -240 minutes is 01:46:40.
    EXPECT_EQ(FormatJournalTime(1765000000, -300, 60), CString("2025/12/06 01:46:40"));
    EXPECT_EQ(FormatJournalTime(0, 0, 0), CString(""));
    // 100 seconds less two minutes is -20, and a time before zero gives an empty text like a
    // missing one.
    EXPECT_EQ(FormatJournalTime(100, -2, 0), CString(""));
    JournalNames names;
    names.devices = {{10, "NVR"}};
    tagJournalEventRow row{};
    row.DeviceID = 10;
    std::strcpy(row.EventChannelName, "Cam 1");
    // Items 32 and 54 show the device alone; the others here add a dot and the channel name. The
    // exported text differs: there a row with item 32 keeps its channel.
    struct Case {
        int item;
        const char* text;
    } cases[] = {{17, "NVR.Cam 1"}, {31, "NVR.Cam 1"}, {32, "NVR"}, {54, "NVR"}, {60, "NVR.Cam 1"}};
    for (const Case& c : cases) {
        row.EventItemID = c.item;
        EXPECT_EQ(FormatDeviceName(row, names), CString(c.text)) << c.item;
    }
    // The row still has a channel name and item 60, which would show it, but an unknown device
    // makes the whole text empty.
    row.DeviceID = 11;
    EXPECT_EQ(FormatDeviceName(row, names), CString(""));
    // Quotes are added only where a comma, quote or line break needs them, so an empty field stays
    // empty instead of becoming a pair of quotes.
    struct Field {
        const char* in;
        const char* out;
    } fields[] = {{"plain", "plain"},
                  {"a,b", "\"a,b\""},
                  {"say \"hi\"", "\"say \"\"hi\"\"\""},
                  {"two\nlines", "\"two\nlines\""},
                  {"", ""}};
    for (const Field& f : fields) EXPECT_EQ(CsvField(f.in), f.out);
    // The digit 1 is written as \x31 because a hex escape takes in every hex digit after it:
    // "\xB91" would be read as one number too large for a char. The \x62 for b below has the same
    // reason.
    EXPECT_EQ(zyv::Utf8ToWindowsCodePage("Журнал №1 ё"), "\xC6\xF3\xF0\xED\xE0\xEB \xB9\x31 \xB8");
    EXPECT_EQ(zyv::Utf8ToWindowsCodePage("a€b😀"), "a\x88\x62?");
    // Bytes that are not UTF-8 (a stray byte, a cut sequence) are one '?' each.
    EXPECT_EQ(zyv::Utf8ToWindowsCodePage("x\xFF\xD0\x41\xED\xA0\x80\xD0"), "x??A????");
}

TEST(JournalLookups, EventImagesVideoEventsAndCameraAccess) {
    // An image of -1 means none, as for 0 and 61. Items 52 and 54 share image 7, yet only 52 is a
    // video event, so one answer cannot be derived from the other.
    struct Case {
        int item, image;
        bool video;
    } cases[] = {{1, 2, false}, {4, 3, false},  {8, 4, false},  {45, 4, false},  {16, 6, false},  {17, 7, true},
                 {19, 8, true}, {24, 11, true}, {31, 15, true}, {32, 16, false}, {52, 7, true},   {54, 7, false},
                 {57, 9, true}, {58, 8, true},  {59, 34, true}, {60, 34, true},  {61, -1, false}, {0, -1, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(GetEventImage(c.item), c.image) << c.item;
        EXPECT_EQ(IsVideoEvent(c.item), c.video ? TRUE : FALSE) << c.item;
    }
    // The access list is global, so it is put back at the end for other tests. The checks between
    // are non-fatal, so the restoring line is reached even when one fails.
    const auto saved = _CameraAccess;
    tagDeviceAccessInfo a{};
    a.DeviceID = 5;
    a.FlagCount = 4;
    // Channels count from 1 and flags from 0, so this grants channel 2.
    a.Flags[1] = 1;
    tagDeviceAccessInfo later = a;
    later.Flags[0] = 1;
    _CameraAccess = {a, later};
    EXPECT_TRUE(HasCameraAccess(5, 2));
    EXPECT_FALSE(HasCameraAccess(5, 1)) << "the first node of the device decides";
    // Channels 0 and 5 fall outside the range 1 to 4 given by FlagCount and are refused.
    EXPECT_FALSE(HasCameraAccess(5, 0));
    EXPECT_FALSE(HasCameraAccess(5, 5));
    EXPECT_FALSE(HasCameraAccess(6, 2));
    _CameraAccess = saved;
}

}  // namespace
