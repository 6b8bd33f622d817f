// Creating an empty database file through the driver entry, compacting a file
// in place, reading INI values and holding a mutex for a scope.
#include <zyvtest/ScratchFolder.h>
#include <clientdb/accessdb.h>
#include <clientdb/inireader.h>
#include <clientdb/mutexlock.h>

#include <win/thread.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <db/ado.h>
#include <mfc/msgbox.h>
#include <win/sync.h>

#include "odbc/engines.h"

namespace fs = std::filesystem;

namespace {

// Tries the file-level helpers on real files and kernel objects: creating a database file,
// compacting it, reading INI values and holding a mutex. The file tests work in a ScratchFolder
// that is deleted when the test ends. For compaction, MakeDatabase leaves a table with a known
// number of rows and CountRows counts them again over a new connection, so lost data or a wrong
// password shows in one number.
class ScratchFolder {
public:
    ScratchFolder() {
        dir_ = zyvtest::NewScratchFolder("zyv-tools");
        // An EXPECT because the ASSERT macros return from the function, which a constructor does
        // not allow.
        EXPECT_FALSE(dir_.empty());
    }
    ~ScratchFolder() {
        std::error_code ec;
        // The error_code form reports a failure instead of throwing, which a destructor must not
        // do.
        fs::remove_all(dir_, ec);
    }
    std::string Path(const std::string& name) const { return (dir_ / name).string(); }

private:
    fs::path dir_;
};

std::string ReadAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    // A file that cannot be opened gives an empty string, so compare against known contents to
    // tell the two apart.
    s << f.rdbuf();
    return s.str();
}

std::string Connect(const std::string& file, const std::string& password = "") {
    return "DRIVER=Microsoft Access Driver (*.mdb);DBQ=" + file + ";UID=;PWD=" + password + ";";
}

// A database with a table of `rows` rows, of which every second one is then
// deleted, so that compaction has pages to give back.
void MakeDatabase(const std::string& file, int rows) {
    std::string attrs = "CREATE_DB=\"" + file + "\" General";
    // The attribute list ends with two zeros: this one and the one c_str() adds.
    attrs.push_back('\0');
    ASSERT_EQ(RegisterAccessDataSource(attrs.c_str()), 1);
    CDatabase db;
    db.OpenEx(Connect(file).c_str());
    db.ExecuteSQL("CREATE TABLE [Export] ([ExportID] COUNTER, [Name] TEXT(255))");
    // One transaction for all inserts, so thousands of rows do not each wait for their own commit.
    db.BeginTrans();
    for (int i = 0; i < rows; ++i)
        db.ExecuteSQL(
            ("INSERT INTO [Export] ([Name]) VALUES ('Камера " + std::to_string(i) + std::string(200, 'x') + "')")
                .c_str());
    db.CommitTrans();
    // Keeps the keys 1 to 10: 2000 or 50 inserted rows leave 10, and 5 rows all stay.
    db.ExecuteSQL("DELETE FROM [Export] WHERE [ExportID] > 10");
}

long CountRows(const std::string& file, const std::string& password = "") {
    CADODataBase db;
    // -1 marks a database that would not open, which keeps a refused password apart from an empty
    // table.
    if (!db.Open(Connect(file, password).c_str())) return -1;
    CADORecordSet rs;
    db.OpenRecordSet("SELECT COUNT(*) FROM [Export]", rs);
    return rs.GetLong(0);
}

TEST(AccessFiles, RegisterDataSourceCreatesAnEmptyFileOnce) {
    ScratchFolder dir;
    std::string file = dir.Path("Journal.mdb");
    auto attrs = [](const std::string& a) { return a + std::string(1, '\0'); };
    EXPECT_EQ(RegisterAccessDataSource(attrs("CREATE_DB=\"" + file + "\" General").c_str()), 1);
    CDatabase db;
    EXPECT_NO_THROW(db.OpenEx(Connect(file).c_str()));
    db.Close();
    EXPECT_EQ(RegisterAccessDataSource(attrs("CREATE_DB=\"" + file + "\" General").c_str()), 0)
        << "an existing file is kept";
    EXPECT_EQ(RegisterAccessDataSource(attrs("DSN=Journal").c_str()), 0) << "nothing is registered";
    // A missing folder makes the call fail, and neither the folder nor the file is created.
    EXPECT_EQ(RegisterAccessDataSource(attrs("CREATE_DB=\"" + dir.Path("no/such/Journal.mdb") + "\" General").c_str()),
              0);
    EXPECT_FALSE(fs::exists(dir.Path("no/such/Journal.mdb")));
}

TEST(AccessFiles, TemporaryFileLiesInTheDatabaseFolder) {
    struct Case {
        const char* db;
        const char* temp;
    } cases[] = {
        {"C:\\Data\\Export.mdb", "C:\\Data\\acs_tmp_db_cmpct__rpr.mdb"},
        {"/srv/Export.mdb old/Export.mdb", "/srv/Export.mdb old/acs_tmp_db_cmpct__rpr.mdb"},
        {"Export.mdb", "acs_tmp_db_cmpct__rpr.mdb"},
    };
    // Only the part after the last separator is replaced. The second case has the file name inside
    // the folder name too, where a plain search and replace would spoil the path.
    for (const Case& c : cases) EXPECT_STREQ(CAccessCompactRepair::TemporaryPath(c.db).GetString(), c.temp) << c.db;
    EXPECT_STREQ(CAccessCompactRepair::SourceConnect("/d/a.mdb", "").GetString(),
                 "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/d/a.mdb;");
    EXPECT_STREQ(CAccessCompactRepair::DestinationConnect("/d/b.mdb", "").GetString(),
                 "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/d/b.mdb;Jet OLEDB:Engine Type=5;");
    // The password part brings its own leading semicolon, hence the doubled one; without a
    // password nothing is appended.
    EXPECT_STREQ(CAccessCompactRepair::SourceConnect("/d/a.mdb", "wivbemuxol8").GetString(),
                 "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/d/a.mdb;;Jet OLEDB:Database Password=wivbemuxol8");
    EXPECT_STREQ(
        CAccessCompactRepair::DestinationConnect("/d/b.mdb", "wivbemuxol8").GetString(),
        "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/d/b.mdb;Jet OLEDB:Engine Type=5;;Jet OLEDB:Database Password=wivbemuxol8");
}

TEST(AccessFiles, CompactAndRepairReplacesTheFileWithItsCompactedCopy) {
    ScratchFolder dir;
    std::string file = dir.Path("Export.mdb");
    MakeDatabase(file, 2000);
    // A leftover temporary file under the very name compaction uses must not stop the run or end
    // up in the result.
    std::ofstream(dir.Path("acs_tmp_db_cmpct__rpr.mdb")) << "left over from an earlier run";
    // Pages may still be in the write-ahead log, so its size counts as part of the database before
    // compaction.
    auto before = fs::file_size(file) + (fs::exists(file + "-wal") ? fs::file_size(file + "-wal") : 0);
    CAccessCompactRepair c;
    EXPECT_STREQ(c.GetErrorText().GetString(), "No Error.");
    ASSERT_EQ(c.CompactAndRepair(file.c_str(), "wivbemuxol8"), 1) << c.GetErrorText().GetString();
    EXPECT_STREQ(c.GetErrorText().GetString(), "No Error.");
    EXPECT_FALSE(fs::exists(dir.Path("acs_tmp_db_cmpct__rpr.mdb")));
    EXPECT_LT(fs::file_size(file), before);
    // The copy records the password it was compacted under.
    EXPECT_EQ(CountRows(file, "wivbemuxol8"), 10);
    // The database was made without a password, so opening it without one must now fail, just as a
    // wrong one does.
    EXPECT_EQ(CountRows(file), -1);
    EXPECT_EQ(CountRows(file, "zubmefor7"), -1);
}

TEST(AccessFiles, FailedCompactionLeavesTheDatabaseAsItWas) {
    ScratchFolder dir;
    // Not a database at all.
    std::string junk = dir.Path("Junk.mdb");
    std::ofstream(junk, std::ios::binary) << std::string(8192, '\x5a');
    {
        CAccessCompactRepair c;
        EXPECT_EQ(c.CompactAndRepair(junk.c_str(), ""), 0);
        EXPECT_STRNE(c.GetErrorText().GetString(), "No Error.");
        // Compared byte for byte, since the file must survive even when it cannot be read as a
        // database.
        EXPECT_EQ(ReadAll(junk), std::string(8192, '\x5a'));
        EXPECT_FALSE(fs::exists(dir.Path("acs_tmp_db_cmpct__rpr.mdb")));
    }
    // Missing.
    {
        CAccessCompactRepair c;
        EXPECT_EQ(c.CompactAndRepair(dir.Path("None.mdb").c_str(), ""), 0);
        EXPECT_FALSE(fs::exists(dir.Path("None.mdb")));
    }
    // Open on another connection: its log would be played into the copy.
    std::string file = dir.Path("Export.mdb");
    MakeDatabase(file, 50);
    CDatabase other;
    other.OpenEx(Connect(file).c_str());
    other.ExecuteSQL("INSERT INTO [Export] ([Name]) VALUES ('late')");
    // Makes sure the late row really is in a log beside the file; without that the refusal below
    // would prove nothing.
    ASSERT_TRUE(fs::exists(file + "-wal"));
    {
        CAccessCompactRepair c;
        EXPECT_EQ(c.CompactAndRepair(file.c_str(), ""), 0);
        EXPECT_NE(std::string(c.GetErrorText().GetString()).find("Main file remaind unchanged"), std::string::npos);
    }
    other.Close();
    // The 10 rows MakeDatabase keeps plus the late one.
    EXPECT_EQ(CountRows(file), 11) << "nothing is lost";
}

TEST(AccessFiles, CompactDatabaseRefusesTheSameFileAsSourceAndDestination) {
    ScratchFolder dir;
    std::string file = dir.Path("Export.mdb");
    MakeDatabase(file, 5);
    // Stands ready before the call so that the message box is answered by the script; Done() then
    // confirms that it appeared.
    zyv::MessageBoxScript boxes;
    boxes.Expect(
        "Source and destination can't be the same,\r\n Please use another form of this function with 2 inputs.", IDOK);
    CAccessCompactRepair c;
    EXPECT_EQ(c.CompactDatabase(file.c_str(), file.c_str(), ""), 0);
    EXPECT_TRUE(boxes.Done());
    EXPECT_EQ(CountRows(file), 5);
    // Into another file the source stays as it is.
    EXPECT_EQ(c.CompactDatabase(file.c_str(), dir.Path("Copy.mdb").c_str(), ""), 1);
    EXPECT_EQ(CountRows(dir.Path("Copy.mdb")), 5);
    EXPECT_EQ(CountRows(file), 5);
}

TEST(IniReader, ValuesAndTheirLengths) {
    ScratchFolder dir;
    std::string ini = dir.Path("Product.ini");
    std::string longValue(300, 'a');
    std::string cyrillic;  // 127 two-byte letters: the cut at 254 bytes falls between letters...
    for (int i = 0; i < 140; ++i) cyrillic += "ж";
    std::string odd = "a" + cyrillic;  // ...and one byte later it falls inside a letter
    std::ofstream(ini) << "[Product]\nName = Talvora\nVersion=2.3.7\nLong=" << longValue << "\nCyr=" << cyrillic
                       << "\nOdd=" << odd << "\n[Other]\nName=x\n";
    CIniReader r;
    r.SetFileName(ini.c_str());
    struct Case {
        const char* key;
        const char* section;
        std::string value;
    } cases[] = {
        {"Name", "Product", "Talvora"},
        {"version", "PRODUCT", "2.3.7"},
        {"Long", "Product", std::string(254, 'a')},
        {"Cyr", "Product", cyrillic.substr(0, 254)},
        {"Odd", "Product", odd.substr(0, 253)},
        {"Name", "Other", "x"},
        {"Missing", "Product", ""},
        {"Name", "Missing", ""},
    };
    // Values are cut at 254 bytes without splitting a letter. Odd has one byte and then two-byte
    // letters, so 254 would halve the 127th letter and the result is 1 + 126 * 2 = 253 bytes.
    for (const Case& c : cases) {
        EXPECT_EQ(std::string(r.GetString(c.key, c.section).GetString()), c.value) << c.key << " in " << c.section;
        // The length is in bytes and counts what was returned after the cut, not what the file
        // holds.
        EXPECT_EQ(r.GetLastLength(), c.value.size()) << c.key;
    }
    // A missing file reads like a missing key, and the length must drop to 0 instead of keeping
    // the last value.
    r.SetFileName(dir.Path("none.ini").c_str());
    EXPECT_EQ(std::string(r.GetString("Name", "Product").GetString()), "");
    EXPECT_EQ(r.GetLastLength(), 0u);
}

TEST(MutexLock, HeldForTheScopeRecursiveAndReleasedOnEveryWayOut) {
    HANDLE mutex = CreateMutexA(nullptr, FALSE, nullptr);
    HANDLE held = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE go = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ASSERT_TRUE(mutex && held && go);
    // A second thread is needed because a Win32 mutex lets its owner take it again, so a wait from
    // the same thread would succeed.
    std::thread holder([&] {
        try {
            CMutexLock outer(mutex);
            // Ownership is counted: each lock has to release once, or the mutex stays with this
            // thread.
            CMutexLock inner(mutex);  // the same thread takes it again
            SetEvent(held);
            WaitForSingleObject(go, 30000);
            throw 1;  // leaves both scopes by an exception
        } catch (int) {}
    });
    ASSERT_EQ(WaitForSingleObject(held, 30000), WAIT_OBJECT_0);
    // A timeout of 0 only tests the state and returns at once.
    EXPECT_EQ(WaitForSingleObject(mutex, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "held by the other thread";
    SetEvent(go);
    holder.join();
    // A thread that ended while still owning the mutex would give WAIT_ABANDONED here, so
    // WAIT_OBJECT_0 shows that both releases happened.
    EXPECT_EQ(WaitForSingleObject(mutex, 30000), WAIT_OBJECT_0) << "both locks released";
    // The successful wait made this thread the owner, so it has to give the mutex back.
    ReleaseMutex(mutex);
    { CMutexLock lock(mutex); }
    // Not closed by the lock: still usable.
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
    ReleaseMutex(mutex);
    CloseHandle(go);
    CloseHandle(held);
    CloseHandle(mutex);
}

}  // namespace
