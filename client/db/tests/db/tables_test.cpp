// Every recordset class round-trips a row on both engines; a fresh
// installation gets both databases with the stock rows; the data folder and
// the connection strings.
#include <zyvtest/ScratchFolder.h>
#include <zyvtest/TempRoot.h>
#include <memory>
#include <clientdb/catalog.h>
#include <clientdb/connect.h>
#include <clientdb/records.h>
#include <clientdb/schema.h>

#include <fstream>

#include <db/ado.h>
#include <db/files.h>
#include <db/password.h>
#include <win/registry.h>
#include <win/roots.h>

#include "odbc/engines.h"

using zyvtest::BothEngines;

namespace {

// Takes the recordset classes through a real database, runs the first start of an installation,
// and checks how folder text and stored settings turn into connection strings. Tables creates both
// schemas in db_, and its round trip relies on Fill and Expect deriving the same value from a
// column's position. FreshInstall leaves the tables to EnsureDatabases, while InstallSettings
// works in a temporary root, where settings must be stored before the next load or start can pick
// them up. The DataFolder test needs no database at all.
class Tables : public BothEngines {
protected:
    void SetUp() override {
        BothEngines::SetUp();
        // The base SetUp returning does not mean it succeeded; without this check the schema would
        // be created on a db_ that may not be open.
        if (IsSkipped() || HasFatalFailure()) return;
        zyv::db::CreateSchema(db_, clientdb::SetupDatabaseDef());
        zyv::db::CreateSchema(db_, clientdb::EventLogDatabaseDef());
    }
};

// A value per column, different for every column and kind.
void Fill(const CRecordset::Field& f, size_t i, bool key) {
    // The kind tells which type lies behind the untyped f.ptr, so each cast must match the member
    // the recordset bound. Expect recomputes these values from the same index, so the two
    // functions have to change together.
    switch (f.kind) {
    // Column 3 gets 100003. The fixed key is used only where the caller supplies the key itself.
    case CRecordset::Kind::Long: *static_cast<LONG*>(f.ptr) = key ? 0x7F00FF : static_cast<LONG>(100000 + i); break;
    // Negative on purpose, column 3 getting -4, so that a value read back without its sign is
    // noticed.
    case CRecordset::Kind::Int: *static_cast<int*>(f.ptr) = -static_cast<int>(i) - 1; break;
    case CRecordset::Kind::Bool: *static_cast<BOOL*>(f.ptr) = (i % 2) ? TRUE : FALSE; break;
    case CRecordset::Kind::Text: {
        // A two-byte letter and a quote test encoding and escaping at once; a column Name at
        // position 2 gets "Ж'Name2".
        std::string s = "Ж'" + f.name + std::to_string(i);
        *static_cast<CString*>(f.ptr) = s.c_str();
        break;
    }
    case CRecordset::Kind::Binary: {
        // The zero in the middle would cut the data short if it were handled as a C string; the
        // length and the last byte expose that.
        unsigned char b[3] = {static_cast<unsigned char>(i), 0, 0xEE};
        static_cast<CLongBinary*>(f.ptr)->SetData(b, sizeof b);
        break;
    }
    // The column's position becomes the seconds, so a date column has to stand below position 60
    // to give a valid time.
    case CRecordset::Kind::Date:
        *static_cast<TIMESTAMP_STRUCT*>(f.ptr) =
            TIMESTAMP_STRUCT{2023, 12, 31, 22, 0, static_cast<unsigned short>(i), 0};
        break;
    default: break;
    }
}

// Counterpart of Fill for the non-key columns: it takes the same index and compares the bound
// member with the value Fill would have written. The fixed key has no case here, so callers start
// at column 1.
void Expect(const CRecordset::Field& f, size_t i, const std::string& table) {
    SCOPED_TRACE(table + "." + f.name);
    switch (f.kind) {
    case CRecordset::Kind::Long: EXPECT_EQ(*static_cast<LONG*>(f.ptr), static_cast<LONG>(100000 + i)); break;
    case CRecordset::Kind::Int: EXPECT_EQ(*static_cast<int*>(f.ptr), -static_cast<int>(i) - 1); break;
    // Compared as truth values, since a BOOL may hold a nonzero number other than TRUE.
    case CRecordset::Kind::Bool: EXPECT_EQ(*static_cast<BOOL*>(f.ptr) != 0, (i % 2) != 0); break;
    case CRecordset::Kind::Text:
        EXPECT_EQ(std::string(static_cast<CString*>(f.ptr)->GetString()), "Ж'" + f.name + std::to_string(i));
        break;
    case CRecordset::Kind::Binary: {
        auto* lb = static_cast<CLongBinary*>(f.ptr);
        // Fatal so that the bytes below are not read from shorter data. It leaves only this
        // function; the caller goes on to the next column.
        ASSERT_EQ(lb->m_dwDataLength, 3u);
        EXPECT_EQ(lb->GetData()[0], static_cast<unsigned char>(i));
        EXPECT_EQ(lb->GetData()[2], 0xEE);
        break;
    }
    // Only the seconds carry the column's position, so they are the part that shows a mix-up
    // between date columns.
    case CRecordset::Kind::Date: EXPECT_EQ(static_cast<TIMESTAMP_STRUCT*>(f.ptr)->second, i); break;
    default: break;
    }
}

TEST_P(Tables, EveryRecordsetClassRoundTripsARow) {
    const auto& all = clientdb::AllRecordsets();
    // The exact count makes a class added to or dropped from the list show up; it has to be
    // changed along with the list.
    EXPECT_EQ(all.size(), 80u);
    for (const clientdb::RecordsetEntry& e : all) {
        SCOPED_TRACE(e.className);
        LONG key = 0;
        {
            auto rs = e.make(&db_);
            EXPECT_EQ(std::string(rs->GetDefaultSQL().GetString()), "[" + std::string(e.table) + "]");
            rs->Open();
            // Relies on each pass deleting its row at the end, which also matters if two classes
            // share a table.
            ASSERT_TRUE(rs->IsEOF()) << "a fresh table is empty";
            rs->AddNew();
            const auto& fields = rs->GetBoundFields();
            EXPECT_EQ(rs->m_nFields, fields.size());
            // Model takes its key from the program, so column 0 is filled too. For the other
            // tables column 0 is skipped and the database assigns the key.
            bool explicitKey = std::string(e.table) == "Model";
            for (size_t i = 0; i < fields.size(); ++i)
                if (i > 0 || explicitKey) Fill(fields[i], i, i == 0);
            rs->Update();
            rs->Close();
            // Reopening reads the row from the database, which is how an assigned key reaches the
            // member. The key is copied out because this recordset ends with the block.
            rs->Open();
            ASSERT_FALSE(rs->IsEOF());
            key = *static_cast<LONG*>(fields[0].ptr);
            EXPECT_GT(key, 0);
            if (explicitKey) {
                EXPECT_EQ(key, 0x7F00FF);
            }
        }
        // A new object has none of the values Fill wrote, so whatever Expect finds must have come
        // from the table.
        auto rs = e.make(&db_);
        const std::string keyName = rs->GetBoundFields()[0].name;
        rs->m_strFilter = (keyName + " = " + std::to_string(key)).c_str();
        rs->Open();
        ASSERT_FALSE(rs->IsEOF());
        const auto& fields = rs->GetBoundFields();
        // Column 0 is the key, already tested by the filter that found this row.
        for (size_t i = 1; i < fields.size(); ++i) Expect(fields[i], i, e.table);
        rs->Delete();
        rs->Close();
        // With the filter cleared, the end-of-file check covers the whole table and not just the
        // deleted key.
        rs->m_strFilter = "";
        rs->Open();
        EXPECT_TRUE(rs->IsEOF());
    }
}

TEST_P(Tables, IntColumnsOfTheRecordsReadBackSignExtended) {
    CRSWindowPosInfo rs(&db_);
    rs.Open();
    rs.AddNew();
    rs.m_UserID = 1;
    rs.m_WPNormalXPos = -1600;  // a monitor left of the primary one
    rs.m_MonitorDBClk = -1;
    rs.Update();
    rs.Close();
    rs.m_strFilter = "[UserID] = 1";
    rs.Open();
    ASSERT_FALSE(rs.IsEOF());
    CDBVariant v;
    // The index is the position among the selected columns, so it shifts if a column is added
    // before this one. In 16 bits -1600 has the pattern of 63936, which is what a read without the
    // sign would give.
    rs.GetFieldValue(short(13), v);  // WPNormalXPos
    EXPECT_EQ(v.m_iVal, -1600);
    EXPECT_EQ(rs.m_MonitorDBClk, -1);
}

// Devices are looked for by name (every add, rename and import), so the
// names have an index; a database made before it had one gets it from the
// schema's next run at start-up, and the look-up still compares as Jet did.
TEST_P(Tables, DeviceNamesHaveAnIndexThatAnOlderDatabaseGetsAtItsNextStart) {
    const bool pg = GetParam() == zyvtest::TestEngine::PostgreSQL;
    // PostgreSQL folds an unquoted name to lower case while SQLite keeps it as written, hence the
    // two spellings. The current_schema() test keeps indexes of other schemas in the same database
    // out of the count.
    const std::string count =
        pg ? "SELECT count(*) FROM pg_indexes WHERE schemaname = current_schema() AND indexname = 'ix_device_name'"
           : "SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name = 'ix_Device_Name'";
    EXPECT_EQ(zyvtest::QueryLong(scratch_->Connect(), count), 1);
    db_.ExecuteSQL("DROP INDEX ix_Device_Name");
    ASSERT_EQ(zyvtest::QueryLong(scratch_->Connect(), count), 0) << "as an older database is";
    // Run over tables that already exist, this has to add just the missing index and leave the
    // rest standing.
    zyv::db::CreateSchema(db_, clientdb::SetupDatabaseDef());
    EXPECT_EQ(zyvtest::QueryLong(scratch_->Connect(), count), 1);

    CRSDevice dev(&db_);
    dev.Open();
    dev.AddNew();
    dev.m_Name = "Склад Ёлка";
    ASSERT_TRUE(dev.Update());
    dev.Close();
    dev.m_strFilter = "[Name] = ?";
    // Bound to the question mark by position. Cyrillic letters matter here: SQLite's built-in case
    // folding covers ASCII only, so it would not match these two spellings.
    dev.AddFilterParam(CString("СКЛАД ЁЛКА"));
    dev.Open();
    EXPECT_FALSE(dev.IsEOF()) << "compared without regard to case";
}

ZYV_BOTH_ENGINES(Tables);

// Adds no schema of its own, so the tables and stock rows the test finds come from
// EnsureDatabases.
class FreshInstall : public BothEngines {};

TEST_P(FreshInstall, StockRowsOnceAndTheDefaultUserHasNoPassword) {
    std::string setup = scratch_->Connect(), eventLog = scratch_->Connect();
    // On SQLite the fixture's file is closed, then removed, and two separate files take its place
    // in the same folder. On PostgreSQL both strings keep pointing at the scratch connection.
    if (GetParam() == zyvtest::TestEngine::SQLite) {
        db_.Close();
        std::filesystem::remove(scratch_->File());
        std::string folder = scratch_->Dir().string() + "/";
        clientdb::ConnectStrings c = clientdb::BuildConnectStrings(folder, "", clientdb::DatabaseSettings{});
        setup = c.setup;
        eventLog = c.eventLog;
    }
    std::string err;
    ASSERT_TRUE(clientdb::EnsureDatabases(setup, eventLog, err)) << err;
    ASSERT_TRUE(clientdb::EnsureDatabases(setup, eventLog, err)) << "a second start keeps what is there: " << err;
    if (GetParam() == zyvtest::TestEngine::SQLite) {
        EXPECT_TRUE(std::filesystem::exists(scratch_->Dir() / "QBSetup_rsa.mdb"));
        EXPECT_TRUE(std::filesystem::exists(scratch_->Dir() / "QBEventLog_rsa.mdb"));
    }
    CDatabase db;
    db.OpenEx(setup.c_str());
    CRSUser user(&db);
    // Upper case in the filter and mixed case in the stored name show that the comparison ignores
    // case for Cyrillic while the text is kept as entered.
    user.m_strFilter = "[UserName] = 'АДМИНИСТРАТОР'";
    user.Open();
    ASSERT_FALSE(user.IsEOF());
    EXPECT_EQ(std::string(user.m_UserName.GetString()), "Администратор");
    EXPECT_EQ(user.m_UserGroupID, 1);
    EXPECT_TRUE(zyv::db::VerifyPassword(user.m_Password.GetString(), ""));
    // The filter matches one name, so a second row here would mean the second start had added the
    // user again.
    user.MoveNext();
    EXPECT_TRUE(user.IsEOF()) << "stock rows are added once";
    // The first login sets the password; it is stored as a hash.
    user.MoveFirst();
    // Edit needs a current row, and the check above had moved past the last one; MoveFirst brings
    // it back.
    user.Edit();
    user.m_Password = zyv::db::HashPassword("s3cret").c_str();
    user.Update();
    user.Close();
    // Read again from the table, so the hash is tested as stored, including that the column is
    // wide enough for it.
    user.Open();
    EXPECT_TRUE(zyv::db::VerifyPassword(user.m_Password.GetString(), "s3cret"));
    EXPECT_EQ(std::string(user.m_Password.GetString()).find("s3cret"), std::string::npos);
    // A user added later gets a key past the stock rows.
    user.AddNew();
    user.m_UserName = "operator";
    user.m_UserGroupID = 1;
    user.Update();
    user.Close();
    user.m_strFilter = "[UserName] = 'operator'";
    user.Open();
    ASSERT_FALSE(user.IsEOF());
    // Key 1 belongs to the stock rows; a counter that ignored them would hand it out again.
    EXPECT_GT(user.m_UserID, 1);
    CRSUserGroup group(&db);
    group.m_strFilter = "[UserGroupID] = 1";
    group.Open();
    ASSERT_FALSE(group.IsEOF());
    EXPECT_TRUE(group.m_SetupUserUserGroup);
}

ZYV_BOTH_ENGINES(FreshInstall);

TEST(DataFolder, FileTextToFolderAndConnectStrings) {
    struct Case {
        std::string text, folder;
    } cases[] = {
        {"DBFILEPATH = /data/", "/data/"},
        {"DBFILEPATH = /data/\n", "/data/\n"},  // a line break stays in the path
        {"DBFILEPATH = /data", "/data"},
        {"DBFILEPATH=/data/", "/data/"},      // no blank: nothing of the folder is lost
        {"DBFILEPATH =   /data/", "/data/"},  // every blank after the sign is skipped
        {"X=1 DBFILEPATH = /data/", "1 DBFILEPATH = /data/"},  // after the first equals sign
        {"DBFILEPATH /data/", ""},
        {"PATH = /data/", ""},
        {"DBFILEPATH =", ""},
        {"", ""},
    };
    // The word DBFILEPATH must be present, but the cut is made at the first equals sign. So "X=1
    // DBFILEPATH = /data/" yields "1 DBFILEPATH = /data/", and text without the word yields
    // nothing.
    for (const Case& c : cases) EXPECT_EQ(clientdb::DataFolderFromText(c.text), c.folder) << c.text;
    // A folder named in the text wins over the program folder passed first; text that yields no
    // folder falls back to it, as the junk case shows.
    clientdb::ConnectStrings s = clientdb::BuildConnectStrings("/opt/talvora/", "DBFILEPATH = /srv/d/", {});
    EXPECT_EQ(
        s.setup,
        "DRIVER=Microsoft Access Driver (*.mdb);DBQ=/srv/d/QBSetup_rsa.mdb;FIL=MS Access for Microsoft Access;UID=;PWD=zubmefor7;");
    EXPECT_EQ(
        s.eventLog,
        "DRIVER=Microsoft Access Driver (*.mdb);DBQ=/srv/d/QBEventLog_rsa.mdb;FIL=MS Access for Microsoft Access;UID=;PWD=;");
    EXPECT_EQ(clientdb::BuildConnectStrings("/opt/talvora/", "junk", {}).dataFolder, "/opt/talvora/");
    clientdb::DatabaseSettings pg;
    pg.server = "Engine=PostgreSQL;Server=127.0.0.1;Port=5432;Database=cms;UID=u;PWD=p";
    // A server setting replaces the file form entirely: the folder does not appear, and the schema
    // name is what selects the setup part.
    EXPECT_EQ(clientdb::BuildConnectStrings("/x/", "", pg).setup, pg.server + ";Schema=qbsetup;");

    const std::filesystem::path dir = zyvtest::NewScratchFolder("zyv-df");
    ASSERT_FALSE(dir.empty());
    // 4096 bytes is the largest size accepted. One byte more gives an empty result, not a
    // shortened path, and so does a file that is not there.
    std::string exact(4096, 'a'), over(4097, 'a');
    std::ofstream((dir / "a").string(), std::ios::binary) << exact;
    std::ofstream((dir / "b").string(), std::ios::binary) << over;
    EXPECT_EQ(clientdb::ReadDataFolderFile((dir / "a").string()).size(), 4096u);
    EXPECT_EQ(clientdb::ReadDataFolderFile((dir / "b").string()), "");
    EXPECT_EQ(clientdb::ReadDataFolderFile((dir / "none").string()), "");
    std::filesystem::remove_all(dir);
}

}  // namespace

namespace {

// The installation's database settings, in a fresh isolation root.
class InstallSettings : public testing::Test {
protected:
    // Must stay declared before root_, which is initialised from it; members are initialised in
    // declaration order.
    zyvtest::TempRoot isolated_;
    std::filesystem::path root_{isolated_.path()};
};

TEST_F(InstallSettings, PasswordsComeFromTheInstallationWithTheShippedDefaults) {
    clientdb::DatabaseSettings shipped;
    clientdb::DatabaseSettings s = clientdb::LoadDatabaseSettings();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(s.passwords[i], shipped.passwords[i]);
    EXPECT_EQ(s.passwords[0], "zubmefor7");
    EXPECT_EQ(s.passwords[3], "yotrimuk5");

    s.passwords[0] = "n3wsecret";
    s.passwords[2] = "export-pw";
    s.server = "Engine=PostgreSQL;Server=127.0.0.1;Port=5432;Database=cms;UID=u;PWD=p;";
    ASSERT_TRUE(clientdb::StoreDatabaseSettings(s));
    clientdb::DatabaseSettings back = clientdb::LoadDatabaseSettings();
    EXPECT_EQ(back.passwords[0], "n3wsecret");
    // Not changed before storing, so it still has its default: storing the whole set does not
    // disturb the other entries.
    EXPECT_EQ(back.passwords[1], "quonad4");
    EXPECT_EQ(back.passwords[2], "export-pw");
    EXPECT_EQ(back.server, s.server);
    // A server setting would take precedence, so it is cleared on a copy to see the stored
    // password in the file form.
    clientdb::DatabaseSettings files = back;
    files.server.clear();
    EXPECT_EQ(
        clientdb::BuildConnectStrings("/opt/t/", "", files).setup,
        "DRIVER=Microsoft Access Driver (*.mdb);DBQ=/opt/t/QBSetup_rsa.mdb;FIL=MS Access for Microsoft Access;UID=;PWD=n3wsecret;");

    // Values that could not stand in a connection string, or are not text,
    // give the default.
    HKEY key = nullptr;
    // RegOpenKeyExA opens an existing key and does not create one, so the settings must have been
    // stored by now.
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, clientdb::kDatabaseSettingsKey, 0, KEY_ALL_ACCESS, &key),
              ERROR_SUCCESS);
    // The semicolon would end the password and let the rest stand as a second DBQ entry. As the
    // other sizeof calls do, the length includes the closing zero that REG_SZ data carries.
    const char bad[] = "x;DBQ=/etc/passwd";
    RegSetValueExA(key, "Password1", 0, REG_SZ, reinterpret_cast<const BYTE*>(bad), sizeof bad);
    // A number where text is expected tests the value's type, not its contents.
    DWORD number = 7;
    RegSetValueExA(key, "Password2", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number);
    const char braced[] = "a}b";
    RegSetValueExA(key, "Password3", 0, REG_SZ, reinterpret_cast<const BYTE*>(braced), sizeof braced);
    RegCloseKey(key);
    // Each value falls back by itself, and to the shipped default: the third does not return to
    // the password stored earlier.
    back = clientdb::LoadDatabaseSettings();
    EXPECT_EQ(back.passwords[0], "zubmefor7");
    EXPECT_EQ(back.passwords[1], "quonad4");
    EXPECT_EQ(back.passwords[2], "wivbemuxol8");
    back.server.clear();
    EXPECT_EQ(clientdb::BuildConnectStrings("/opt/t/", "", back).setup.find("/etc/passwd"), std::string::npos);
}

// The event-log database's password is a setting too, empty as shipped: a
// file made under it records it, and a file made while it was empty takes it
// at the next start once it is set; the file then opens only under it.
TEST_F(InstallSettings, TheEventLogDatabaseRecordsItsPasswordSetting) {
    clientdb::ConnectStrings c;
    std::string err;
    // Also fills c with the data folder and both connection strings, which the following lines
    // depend on.
    ASSERT_TRUE(clientdb::EnsureInstallationDatabases(c, err)) << err;
    const std::string file = c.dataFolder + "QBEventLog_rsa.mdb";
    EXPECT_FALSE(zyv::db::DatabaseFileHasPassword(file)) << "shipped empty";
    EXPECT_NE(c.eventLog.find(";PWD=;"), std::string::npos);

    clientdb::DatabaseSettings s = clientdb::LoadDatabaseSettings();
    s.eventLogPassword = "журнал-7";
    ASSERT_TRUE(clientdb::StoreDatabaseSettings(s));
    EXPECT_EQ(clientdb::LoadDatabaseSettings().eventLogPassword, "журнал-7");
    // The file already exists without a password, so this start has to alter it and not merely
    // build a new string.
    ASSERT_TRUE(clientdb::EnsureInstallationDatabases(c, err)) << err;
    EXPECT_NE(c.eventLog.find(";PWD=журнал-7;"), std::string::npos);
    EXPECT_TRUE(zyv::db::DatabaseFileHasPassword(file)) << "the older file took its setting";
    std::string without = c.eventLog;
    // Blanks only the password and keeps the rest, so the refusal below can come from nothing
    // else. The text must be present, since replace throws when find returns npos; the check after
    // the start covers that.
    without.replace(without.find("PWD=журнал-7;"), std::string("PWD=журнал-7;").size(), "PWD=;");
    CADODataBase right, wrong;
    EXPECT_TRUE(right.Open(c.eventLog.c_str()));
    EXPECT_FALSE(wrong.Open(without.c_str())) << "another password is refused";
    right.Close();

    // A fresh data folder makes the file under the setting at once.
    std::filesystem::remove(file);
    ASSERT_TRUE(clientdb::EnsureInstallationDatabases(c, err)) << err;
    EXPECT_TRUE(zyv::db::DatabaseFileHasPassword(file));

    // A value that could not stand in a connection string gives the shipped empty one.
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, clientdb::kDatabaseSettingsKey, 0, KEY_ALL_ACCESS, &key),
              ERROR_SUCCESS);
    const char bad[] = "x;DBQ=/etc/passwd";
    RegSetValueExA(key, "EventLogPassword", 0, REG_SZ, reinterpret_cast<const BYTE*>(bad), sizeof bad);
    RegCloseKey(key);
    EXPECT_EQ(clientdb::LoadDatabaseSettings().eventLogPassword, "");
}

TEST_F(InstallSettings, FirstStartCreatesBothDatabasesWhereTheDataFolderFileSays) {
    std::string install = zyv::InstallRoot() + "/";
    clientdb::ConnectStrings c;
    std::string err;
    ASSERT_TRUE(clientdb::EnsureInstallationDatabases(c, err)) << err;
    // With no data-folder file yet, the databases lie in the installation root itself.
    EXPECT_EQ(c.dataFolder, install);
    EXPECT_TRUE(std::filesystem::exists(install + "QBSetup_rsa.mdb"));
    EXPECT_TRUE(std::filesystem::exists(install + "QBEventLog_rsa.mdb"));

    // A user added since survives the next start.
    {
        // The block ends the recordset and then the connection before the next start touches the
        // same file.
        CDatabase db;
        db.OpenEx(c.setup.c_str());
        CRSUser user(&db);
        user.Open();
        user.AddNew();
        user.m_UserName = "operator";
        user.m_UserGroupID = 1;
        user.Update();
    }
    ASSERT_TRUE(clientdb::EnsureInstallationDatabases(c, err)) << err;
    {
        CDatabase db;
        db.OpenEx(c.setup.c_str());
        CRSUser user(&db);
        user.Open();
        int n = 0;
        for (; !user.IsEOF(); user.MoveNext()) ++n;
        // The stock administrator and the added operator; a reset database would give 1 and
        // repeated stock rows more than 2.
        EXPECT_EQ(n, 2);
    }

    // The data-folder file moves them.
    std::filesystem::path data = root_ / "data";
    std::filesystem::create_directories(data);
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // next start reads it.
    std::ofstream(install + "BDBFilePath_rsa.dat", std::ios::binary) << "DBFILEPATH = " << data.string() << "/";
    // The same c is passed again and must come back with the new folder, its trailing slash
    // included.
    ASSERT_TRUE(clientdb::EnsureInstallationDatabases(c, err)) << err;
    EXPECT_EQ(c.dataFolder, data.string() + "/");
    EXPECT_TRUE(std::filesystem::exists(data / "QBSetup_rsa.mdb"));
    EXPECT_TRUE(std::filesystem::exists(data / "QBEventLog_rsa.mdb"));
}

}  // namespace
