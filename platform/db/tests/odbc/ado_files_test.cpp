// The ADO wrapper on both engines; database files (creation, compaction,
// missing and damaged files); the Jet dialect; password hashes.
#include <zyvtest/ScratchFolder.h>
#include <db/ado.h>
#include <db/files.h>
#include <db/jet.h>
#include <db/odbcinst.h>
#include <db/password.h>

#include <sys/stat.h>

#include <fstream>
#include <map>

#include "engines.h"

using zyvtest::BothEngines;

namespace {

// The base fixture sets up a scratch database for the engine under test; this one closes the
// base's connection and opens the same database through the ADO wrapper. Statements then go
// through ado_, while scratch_ stays at hand for tests that need a second connection or the file
// itself.
class Ado : public BothEngines {
protected:
    void SetUp() override {
        BothEngines::SetUp();
        // GTEST_SKIP and ASSERT leave only the function they stand in, so a skip or fatal failure
        // in the base SetUp still returns here. Without this check the code would go on to use a
        // scratch database that may not exist.
        if (IsSkipped() || HasFatalFailure()) return;
        // The base's connection has to go first: a test that counts the open descriptors on the
        // file expects none after ado_.Close(), and this one would still hold some.
        db_.Close();
        ASSERT_TRUE(ado_.Open(scratch_->Connect().c_str())) << ado_.GetLastErrorString().GetString();
    }
    CADODataBase ado_;
};

// The schema statements of the setup-database converter in the Jet dialect,
// on a table that has rows: NOT NULL columns added get 0 in the rows there,
// a counter with its seed and step is the key, a second addition is refused
// as already there.
TEST_P(Ado, JetSchemaChangesOnATableWithRows) {
    ASSERT_TRUE(ado_.Execute("CREATE TABLE WindowOpt (WindowOptID COUNTER PRIMARY KEY, UserID LONG)"));
    // The row has to be there before the columns are added. PostgreSQL, for one, refuses a NOT
    // NULL column without a default on a filled table, and on an empty table the fill with 0 would
    // never be seen.
    ASSERT_TRUE(ado_.Execute("INSERT INTO WindowOpt (UserID) VALUES (7)"));
    for (const char* add : {"ALTER TABLE WindowOpt ADD YUVRGB SMALLINT NOT NULL",
                            "ALTER TABLE WindowOpt ADD OSD BIT NOT NULL", "ALTER TABLE WindowOpt ADD ModelID INT NULL"})
        EXPECT_TRUE(ado_.Execute(add)) << add << ": " << ado_.GetLastErrorString().GetString();
    CADORecordSet rs(&ado_);
    rs.Open("SELECT YUVRGB, OSD, ModelID FROM WindowOpt");
    ASSERT_EQ(rs.GetRecordCount(), 1);
    EXPECT_EQ(rs.GetLong(0), 0);
    EXPECT_EQ(rs.GetLong(1), 0);
    // The column declared NULL stays NULL in the old row, so the 0 in the other two comes from
    // their NOT NULL and not from a general fill.
    EXPECT_TRUE(rs.IsFieldNull(2));

    EXPECT_FALSE(ado_.Execute("ALTER TABLE WindowOpt ADD YUVRGB SMALLINT NOT NULL"));
    EXPECT_TRUE(zyv::db::IsAlreadyExistsError(ado_.GetLastErrorString().GetString()))
        << ado_.GetLastErrorString().GetString();
    // The counter-case: a missing table is a failure too, but must not be taken for an addition
    // already made, or a caller that passes over repeated additions would pass over this error as
    // well.
    EXPECT_FALSE(ado_.Execute("ALTER TABLE NoSuchTable ADD X SMALLINT NOT NULL"));
    EXPECT_FALSE(zyv::db::IsAlreadyExistsError(ado_.GetLastErrorString().GetString()))
        << ado_.GetLastErrorString().GetString();

    const char* create =
        "Create Table EventView ( EventViewID COUNTER(1, 1) NOT NULL PRIMARY KEY, UserID INT NOT NULL, "
        "Popup BIT NOT NULL, Sound BIT NOT NULL )";
    ASSERT_TRUE(ado_.Execute(create)) << ado_.GetLastErrorString().GetString();
    // Popup and Sound are NOT NULL and have no default in the statement, yet the insert leaves
    // them out. It succeeds only because such a column is filled with 0, which the select below
    // reads back for Popup.
    ASSERT_TRUE(ado_.Execute("INSERT INTO EventView (UserID) VALUES (3)"));
    ASSERT_TRUE(ado_.Execute("INSERT INTO EventView (UserID) VALUES (4)"));
    // The record set is opened again without a close, so Open has to drop the rows of the earlier
    // select. COUNTER(1, 1) gives the two rows the keys 1 and 2, and the order by key puts the 1
    // first.
    rs.Open("SELECT EventViewID, Popup FROM EventView ORDER BY EventViewID");
    ASSERT_EQ(rs.GetRecordCount(), 2);
    EXPECT_EQ(rs.GetLong(0), 1);
    EXPECT_EQ(rs.GetLong(1), 0);
    EXPECT_FALSE(ado_.Execute(create));
    EXPECT_TRUE(zyv::db::IsAlreadyExistsError(ado_.GetLastErrorString().GetString()));
}

TEST_P(Ado, StatementsSelectsAndFailures) {
    ASSERT_TRUE(
        ado_.Execute("CREATE TABLE Logon (LogonID COUNTER PRIMARY KEY, UserID LONG, Action SHORT, Ok YESNO, "
                     "Name TEXT(50), At DATETIME)"));
    // Jet literals in one statement: quoted numbers going into number columns, TRUE, which is read
    // back below as -1, and a date between # signs.
    ASSERT_TRUE(ado_.Execute(
        "INSERT INTO Logon (UserID, Action, Ok, Name, At) values('7', '-2', TRUE, 'Пётр', #2024-03-01 08:00:00#)"));
    // The numbers fill the first marks and the texts the ones after them: 8, -1 and 0 go to
    // UserID, Action and Ok, O'Hara to Name. A column list with a text before a number would not
    // fit this form. The apostrophe needs no doubling, since a bound value is not part of the SQL
    // text.
    ASSERT_TRUE(ado_.Execute("INSERT INTO Logon (UserID, Action, Ok, Name) VALUES (?, ?, ?, ?)", {8, -1, 0},
                             {CString("O'Hara")}));
    EXPECT_EQ(ado_.GetRecordsAffected(), 1);
    EXPECT_EQ(ado_.ReadInsertedKey(), 2) << "the key the last insert wrote";

    CADORecordSet rs(&ado_);
    // The row was stored with a capital letter and is looked up in lower case: comparing texts has
    // to ignore case as Jet does, for Cyrillic letters too and on both engines.
    rs.Open("SELECT LogonID, UserID, Action, Ok, Name FROM Logon WHERE [Name] = 'пётр' ORDER BY LogonID");
    ASSERT_EQ(rs.GetRecordCount(), 1);
    EXPECT_EQ(rs.GetLong(1), 7);
    EXPECT_EQ(rs.GetShort(2), -2);
    EXPECT_EQ(rs.GetShort(3), -1) << "a true Yes/No reads -1 as a 16-bit value";
    EXPECT_EQ(std::string(rs.GetString(4).GetString()), "Пётр");
    LONG byName = 0;
    EXPECT_TRUE(rs.GetFieldValue("UserID", byName));
    EXPECT_EQ(byName, 7);
    rs.MoveNext();
    EXPECT_TRUE(rs.IsEOF());

    // A failing statement is reported as failed, with its text kept.
    EXPECT_FALSE(ado_.Execute("INSERT INTO NoSuchTable (A) VALUES (1)"));
    EXPECT_FALSE(ado_.GetLastErrorString().IsEmpty());
    EXPECT_FALSE(ado_.IsLastErrorStorageFull()) << "only a full disk counts as one";
    bool thrown = false;
    try {
        // A failing select throws where a failing Execute returns false, so callers need both
        // kinds of handling. The exception is thrown by value and needs no Delete, unlike the
        // CDBException pointers in the tests further down.
        rs.Open("SELECT * FROM NoSuchTable");
    } catch (const _com_error& e) {
        thrown = true;
        EXPECT_NE(std::string(e.Description()), "");
    }
    EXPECT_TRUE(thrown);
}

// The same 50 rows are inserted twice, first rolled back and then committed. A count of 100 would
// mean that the rollback kept its rows, 0 that the commit lost them.
TEST_P(Ado, TransactionsCommitAndRollBack) {
    ASSERT_TRUE(ado_.Execute("CREATE TABLE T (TID COUNTER, V LONG)"));
    ASSERT_TRUE(ado_.BeginTransaction());
    for (int i = 0; i < 50; ++i) ASSERT_TRUE(ado_.Execute("INSERT INTO T (V) VALUES (?)", {LONG(i)}, {}));
    ASSERT_TRUE(ado_.RollbackTransaction());
    ASSERT_TRUE(ado_.BeginTransaction());
    for (int i = 0; i < 50; ++i) ASSERT_TRUE(ado_.Execute("INSERT INTO T (V) VALUES (?)", {LONG(i)}, {}));
    ASSERT_TRUE(ado_.CommitTransaction());
    CADORecordSet rs(&ado_);
    rs.Open("SELECT count(*) FROM T");
    EXPECT_EQ(rs.GetLong(0), 50);
}

// A statement run again with values of other lengths: each run writes its own
// values (the bound buffers follow the new values, short and long alike).
TEST_P(Ado, RepeatedStatementWritesEachRunsValues) {
    ASSERT_TRUE(ado_.Execute("CREATE TABLE Note (NoteID COUNTER, N LONG, Body MEMO)"));
    // Short and long texts take turns, so a buffer, length or end mark left over from the run
    // before would show: 1 character, then 300, a text of two-byte letters, the empty text, 2000
    // characters, and short ones again.
    std::vector<std::string> bodies = {"a", std::string(300, 'x'), "Жёлтый", "", std::string(2000, 'y'), "b'c", "z"};
    // N runs from -3 to 3 over the seven texts, so the bound number is negative, zero and positive
    // while the text changes its length.
    for (size_t i = 0; i < bodies.size(); ++i)
        ASSERT_TRUE(
            ado_.Execute("INSERT INTO Note (N, Body) VALUES (?, ?)", {LONG(i) - 3}, {CString(bodies[i].c_str())}));
    CADORecordSet rs(&ado_);
    // The counter follows the order of insertion, so sorting by it lines row i up with bodies[i].
    rs.Open("SELECT N, Body FROM Note ORDER BY NoteID");
    ASSERT_EQ(rs.GetRecordCount(), static_cast<long>(bodies.size()));
    for (size_t i = 0; i < bodies.size(); ++i, rs.MoveNext()) {
        EXPECT_EQ(rs.GetLong(0), LONG(i) - 3);
        EXPECT_EQ(std::string(rs.GetString(1).GetString()), bodies[i]) << i;
    }
}

// The descriptors of this process open on the file or its journal files.
int DescriptorsOn(const std::string& file) {
    int n = 0;
    std::error_code ec;
    // Each entry in /proc/self/fd is a link to what the descriptor is open on. Passing the error
    // code keeps a descriptor that closes between listing and reading from throwing; such an entry
    // is not counted.
    for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
        const std::string to = std::filesystem::read_symlink(fd.path(), ec).string();
        // This is a test for a prefix, so Setup.mdb-wal and Setup.mdb-shm count along with
        // Setup.mdb. A file deleted while open counts too, as Linux only adds a note after its
        // path.
        if (!ec && to.rfind(file, 0) == 0) ++n;
    }
    return n;
}

// Rows inserted one by one by the kept statement: each gives its own key,
// written for every other connection to see; Execute's statement of the same
// text and a row without marks go between; a refused row (a key already
// there, a missing table) gives no key and the next still goes in; a new
// connection (a new file on SQLite, the old one closed and deleted) prepares
// the statement anew.
TEST_P(Ado, InsertedRowsGiveTheirOwnKeys) {
    ASSERT_TRUE(ado_.Execute("CREATE TABLE Ev (EvID COUNTER PRIMARY KEY, N LONG, Name TEXT(20))"));
    const char* insert = "INSERT INTO Ev (N, Name) VALUES (?, ?)";
    // Builds the values in the order of the marks in insert, the number for N and then the text
    // for Name.
    auto row = [](int n, const char* name) {
        return std::vector<zyv::db::BoundValue>{zyv::db::BoundValue::OfInt(n), zyv::db::BoundValue::OfText(name)};
    };
    for (int i = 0; i < 5; ++i) {
        // InsertRow returns the new key, and 0 stands for failure. The counter starts at 1, so row
        // i gets key i + 1.
        EXPECT_EQ(ado_.InsertRow(insert, row(i, "Ворота"), "EvID"), i + 1) << ado_.GetLastErrorString().GetString();
        EXPECT_EQ(ado_.GetRecordsAffected(), 1);
    }
    // The count is read through a connection of its own, which sees only committed rows. A
    // transaction left open by InsertRow would give less than 5 here.
    EXPECT_EQ(zyvtest::QueryLong(scratch_->Connect(), "SELECT count(*) FROM Ev"), 5) << "committed";
    ASSERT_TRUE(ado_.Execute(insert, row(5, "b")));
    EXPECT_EQ(ado_.ReadInsertedKey(), 6);
    EXPECT_EQ(ado_.InsertRow(insert, row(6, "c"), "EvID"), 7);
    // This statement has no marks and an empty value list, and comes right after one with two
    // marks. Key 8 shows that nothing bound for the earlier statement gets in its way.
    EXPECT_EQ(ado_.InsertRow("INSERT INTO Ev (N) VALUES (7)", {}, "EvID"), 8);

    // Key 3 was given out in the loop above, so the primary key refuses this row. The result has
    // to be 0 and not the key of the last row that did go in.
    EXPECT_EQ(ado_.InsertRow("INSERT INTO Ev (EvID, N) VALUES (?, ?)",
                             {zyv::db::BoundValue::OfInt(3), zyv::db::BoundValue::OfInt(8)}, "EvID"),
              0)
        << "a key already there";
    EXPECT_FALSE(ado_.GetLastErrorString().IsEmpty());
    EXPECT_EQ(ado_.GetRecordsAffected(), 0);
    EXPECT_EQ(ado_.InsertRow("INSERT INTO NoSuchTable (N) VALUES (?)", row(1, "x"), "EvID"), 0);
    const LONG next = ado_.InsertRow(insert, row(9, "d"), "EvID");
    // Only a key above 8 is asked for, not 9: whether a counter skips values after refused rows is
    // left to the engine.
    EXPECT_GT(next, 8);
    EXPECT_EQ(zyvtest::QueryText(scratch_->Connect(), "SELECT Name FROM Ev WHERE EvID = " + std::to_string(next)), "d");

    ado_.Close();
    // On PostgreSQL the same database is opened again with its rows in it, so the counter goes on
    // from where it was. The rest of the test works on files and is for SQLite alone.
    if (GetParam() == zyvtest::TestEngine::PostgreSQL) {
        ASSERT_TRUE(ado_.Open(scratch_->Connect().c_str()));
        EXPECT_GT(ado_.InsertRow(insert, row(10, "e"), "EvID"), next);
        return;
    }
    // Linux lets an open file be removed, so the successful remove below would not reveal a
    // descriptor left behind; it has to be counted first. A statement not yet finalized can keep
    // SQLite's file open after a close.
    EXPECT_EQ(DescriptorsOn(scratch_->File()), 0) << "nothing left open on the closed file";
    ASSERT_TRUE(std::filesystem::remove(scratch_->File()));
    // Square brackets quote names in Jet SQL, but in a path they are plain characters and have to
    // reach the file system unchanged.
    const std::string other = (scratch_->Dir() / "QHistory[2].mdb").string();
    std::string err;
    ASSERT_TRUE(zyv::db::CreateDatabaseFile(other, err)) << err;
    ASSERT_TRUE(ado_.Open(("DRIVER=Microsoft Access Driver (*.mdb);DBQ=" + other + ";").c_str()));
    ASSERT_TRUE(ado_.Execute("CREATE TABLE Ev (EvID COUNTER PRIMARY KEY, N LONG, Name TEXT(20))"));
    // The table in the new file is empty, so its counter starts again and the key is 1. The
    // statement kept from the closed connection has the same text but must not be used here.
    EXPECT_EQ(ado_.InsertRow(insert, row(0, "f"), "EvID"), 1) << ado_.GetLastErrorString().GetString();
    ado_.Close();
    EXPECT_EQ(DescriptorsOn(other), 0);
}

// A select of several hundred rows, read in blocks: every row and value in
// order, NULLs as 0 or the empty text, a text read as the number it starts
// with. A text longer than its column (SQLite keeps one) is read whole, in
// a block's middle row and in its last.
TEST_P(Ado, SelectsReadEveryRowAndValue) {
    using zyv::db::BoundValue;
    ASSERT_TRUE(ado_.Execute("CREATE TABLE Item (ItemID COUNTER, N LONG, S SHORT, Name TEXT(10), Note MEMO)"));
    constexpr int kRows = 700;
    // The name starts with its row number, so it can be read both as text and as a number. The
    // longest, such as 699 with two letters, has 5 characters and fits TEXT(10).
    auto name = [](int i) { return std::to_string(i) + "ёж"; };
    // One transaction around the 700 inserts spares a commit for each row.
    ASSERT_TRUE(ado_.BeginTransaction());
    for (int i = 0; i < kRows; ++i) {
        // Rows 3, 10, 17 and so on up to 696, a hundred in all, hold NULL in every column but the
        // key. Values and NULLs therefore take turns within the select, and a value left over from
        // the row before would show up.
        if (i % 7 == 3) {
            ASSERT_TRUE(ado_.Execute("INSERT INTO Item (Note) VALUES (NULL)"));
            continue;
        }
        // Each value can be worked out from i: N runs from -5 to 69899995, S from 0 to -699, and
        // Note has i letters, so row 0 has an empty text. A row that is swapped, skipped or read
        // twice fails the check.
        ASSERT_TRUE(ado_.Execute("INSERT INTO Item (N, S, Name, Note) VALUES (?, ?, ?, ?)",
                                 {BoundValue::OfInt(i * 100000 - 5), BoundValue::OfInt(-i), BoundValue::OfText(name(i)),
                                  BoundValue::OfText(std::string(static_cast<size_t>(i), 'n'))}));
    }
    ASSERT_TRUE(ado_.CommitTransaction());
    // Reads the whole table and compares it with what the loop wrote; longNames gives the rows
    // whose Name was replaced since. A failed ASSERT in here leaves only the lambda, not the test.
    auto check = [&](const std::map<int, std::string>& longNames) {
        CADORecordSet rs(&ado_);
        rs.Open("SELECT ItemID, N, S, Name, Note FROM Item ORDER BY ItemID");
        ASSERT_EQ(rs.GetRecordCount(), kRows);
        ASSERT_EQ(rs.GetFieldCount(), 5);
        for (int i = 0; i < kRows; ++i, rs.MoveNext()) {
            ASSERT_FALSE(rs.IsEOF()) << i;
            EXPECT_EQ(rs.GetLong(0), i + 1);
            if (i % 7 == 3) {
                for (int col = 1; col <= 4; ++col) {
                    EXPECT_TRUE(rs.IsFieldNull(col)) << i << " " << col;
                    EXPECT_EQ(rs.GetLong(col), 0);
                    EXPECT_EQ(std::string(rs.GetString(col).GetString()), "");
                }
                continue;
            }
            const auto found = longNames.find(i);
            const std::string want = found == longNames.end() ? name(i) : found->second;
            EXPECT_EQ(rs.GetLong(1), i * 100000 - 5);
            EXPECT_EQ(std::string(rs.GetString(1).GetString()), std::to_string(i * 100000 - 5));
            EXPECT_EQ(rs.GetShort(2), -i);
            EXPECT_EQ(std::string(rs.GetString(3).GetString()), want) << i;
            // The long names start with a letter and have no leading number, so this holds for the
            // original names only.
            if (found == longNames.end()) EXPECT_EQ(rs.GetLong(3), i) << "a text reads as its leading number";
            EXPECT_EQ(rs.GetString(4).GetLength(), i) << i;
            EXPECT_FALSE(rs.IsFieldNull(3));
        }
        EXPECT_TRUE(rs.IsEOF());
    };
    check({});
    if (GetParam() != zyvtest::TestEngine::SQLite) return;  // PostgreSQL refuses a text longer than its column
    std::map<int, std::string> longNames;
    // Neither row is one of the NULL rows, as 300 and 511 leave 6 and 0 when divided by 7. Index
    // 511 is the 512th row, the last of a block for any block size that divides 512.
    for (int i : {300, 511}) {
        std::string text;
        // Each round adds 7 characters in 13 bytes, so the text comes to 6300 characters before
        // the number, far past the 10 of the column. The row number at the very end shows that the
        // tail arrived and belongs to this row.
        for (int k = 0; k < 900; ++k) text += "Жёлтый ";
        text += std::to_string(i);
        longNames[i] = text;
        ASSERT_TRUE(ado_.Execute("UPDATE Item SET Name = ? WHERE ItemID = ?",
                                 {BoundValue::OfText(text), BoundValue::OfInt(i + 1)}));
    }
    check(longNames);
}

// The TEST_P bodies above run only once their suite is instantiated with parameters; without this
// line no engine would be tested.
ZYV_BOTH_ENGINES(Ado);

// ---- files ------------------------------------------------------------------

class Files : public testing::Test {
protected:
    void SetUp() override {
        dir_ = zyvtest::NewScratchFolder("zyvdb-files");
        ASSERT_FALSE(dir_.empty());
    }
    // Runs after a failed test as well, and takes along the journal files and copies made next to
    // a database.
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string Path(const char* name) { return (dir_ / name).string(); }
    // The OLE DB form of the connection string; the tests that open through CDatabase mostly use
    // the ODBC driver form. Both have to lead to the file itself.
    static std::string Jet(const std::string& file) { return "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + file; }
    std::filesystem::path dir_;
};

TEST_F(Files, CreationKeywordMakesAnEmptyDatabaseOnce) {
    std::string file = Path("QHistory[20240101-000000].mdb");
    std::string attrs = "CREATE_DB=\"" + file + "\" General";
    // The attributes are a list of strings, each ended by a zero, with one more zero to end the
    // list. This adds the first, and c_str() supplies the second.
    attrs.push_back('\0');
    EXPECT_TRUE(SQLConfigDataSource({}, ODBC_ADD_DSN, "Microsoft Access Driver (*.mdb)", attrs.c_str()));
    CADODataBase ado;
    ASSERT_TRUE(ado.Open(Jet(file).c_str()));
    CADORecordSet rs(&ado);
    rs.Open("PRAGMA journal_mode");
    EXPECT_EQ(std::string(rs.GetString(0).GetString()), "wal");
    ado.Close();
    EXPECT_FALSE(SQLConfigDataSource({}, ODBC_ADD_DSN, "Microsoft Access Driver (*.mdb)", attrs.c_str()))
        << "an existing file is never overwritten";
    // Without the CREATE_DB keyword there is no file to make, and the call has to report failure
    // rather than pass over it.
    std::string other = "DSN=x";
    other.push_back('\0');
    EXPECT_FALSE(SQLConfigDataSource({}, ODBC_ADD_DSN, "Microsoft Access Driver (*.mdb)", other.c_str()));
}

TEST_F(Files, MissingAndDamagedFilesFailAndStayAsTheyWere) {
    CDatabase db;
    std::string missing = Path("QBSetup_rsa.mdb");
    bool thrown = false;
    try {
        // SQLite by itself creates a missing file when it opens one. An empty database would then
        // hide a wrong path, so the open has to fail and leave nothing behind.
        db.OpenEx(("DRIVER=Microsoft Access Driver (*.mdb);DBQ=" + missing + ";UID=;PWD=;").c_str());
    } catch (CDBException* e) {
        // A CDBException is thrown as a pointer, and whoever catches it has to release it with
        // Delete.
        thrown = true;
        e->Delete();
    }
    EXPECT_TRUE(thrown);
    EXPECT_FALSE(std::filesystem::exists(missing)) << "opening never creates a missing file";

    std::string damaged = Path("damaged.mdb");
    // The content has to be there and be wrong: SQLite takes a file of zero length for a new,
    // empty database, while these bytes lack its header.
    const std::string junk(8192, 'Z');
    std::ofstream(damaged, std::ios::binary) << junk;
    thrown = false;
    try {
        // The same object is used again after its failed open, so that failure must not leave it
        // half open.
        db.OpenEx(("DRIVER=Microsoft Access Driver (*.mdb);DBQ=" + damaged + ";").c_str());
    } catch (CDBException* e) {
        thrown = true;
        e->Delete();
    }
    EXPECT_TRUE(thrown);
    EXPECT_FALSE(db.IsOpen());
    std::ifstream in(damaged, std::ios::binary);
    std::string back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(back, junk);
}

TEST_F(Files, NewDatabasesAreReadableByTheirOwnerAndGroupOnly) {
    // Under this mask an ordinary new file gets 0644. The 0640 expected below can then come only
    // from the creation code and not from the settings of whoever runs the tests.
    const mode_t old = ::umask(022);
    std::string path = Path("Setup.mdb"), err;
    ASSERT_TRUE(zyv::db::CreateDatabaseFile(path, err)) << err;
    {
        CADODataBase ado;
        ASSERT_TRUE(ado.Open(Jet(path).c_str()));
        ASSERT_TRUE(ado.Execute("CREATE TABLE Device (DeviceID COUNTER, Password TEXT(64))"));
        ASSERT_TRUE(ado.Execute("INSERT INTO Device (Password) VALUES ('x')"));
        // The journal files hold table rows too, so they need the same mode as the database.
        // SQLite normally removes them when the last connection closes, which is why they are
        // checked here, after a write and with ado still open.
        for (const std::string& f : {path, path + "-wal", path + "-shm"}) {
            struct stat st {};
            ASSERT_EQ(::stat(f.c_str(), &st), 0) << f;
            EXPECT_EQ(st.st_mode & 0777, 0640u) << f;
        }
    }
    ::umask(old);
    EXPECT_FALSE(zyv::db::CreateDatabaseFile(path, err)) << "an existing file is kept";
    EXPECT_NE(err.find("already exists"), std::string::npos) << err;
}

// Another program holds the database locked while the operator saves: the
// save fails with the engine's word for it after the wait, the row is not
// there half-written, and the same save succeeds once the lock is gone.
TEST_F(Files, ASaveIntoALockedDatabaseFailsThenSucceedsOnceFree) {
    std::string path = Path("Setup.mdb"), err;
    ASSERT_TRUE(zyv::db::CreateDatabaseFile(path, err)) << err;
    CADODataBase ado;
    ASSERT_TRUE(ado.Open(Jet(path).c_str()));
    ASSERT_TRUE(ado.Execute("CREATE TABLE Device (DeviceID COUNTER, Name TEXT(255))"));
    const std::string out = Path("locker.out");
    // The lock is held by a separate process, the sqlite3 shell. popen gives one direction only,
    // so commands go in through the pipe and the output goes to a file that can be polled.
    FILE* locker = popen(("exec sqlite3 '" + path + "' > '" + out + "' 2>&1").c_str(), "w");
    ASSERT_NE(locker, nullptr);
    // BEGIN IMMEDIATE takes the write lock at once instead of at the first write. The word is
    // printed only after both statements have run, so seeing it means that the lock is held.
    std::fputs("BEGIN IMMEDIATE;\nDELETE FROM Device;\n.print held\n", locker);
    // Without the flush the commands would stay in this process's buffer and the locker would
    // never start.
    std::fflush(locker);
    bool held = false;
    // Waits up to 600 times 50 ms, 30 seconds in all, and opens the output file anew on each round
    // to see what was added.
    for (int i = 0; i < 600 && !held; ++i) {
        std::ifstream in(out);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        held = text.find("held") != std::string::npos;
        if (!held) ::usleep(50000);
    }
    ASSERT_TRUE(held);
    EXPECT_FALSE(ado.Execute("INSERT INTO Device (Name) VALUES (?)", {CString("NVR 1")}));
    EXPECT_NE(std::string(ado.GetLastErrorString()).find("locked"), std::string::npos)
        << ado.GetLastErrorString().GetString();
    // Closing the pipe ends the locker's input, so it exits and its uncommitted DELETE is rolled
    // back. pclose waits for that exit, so the lock is gone before the save is tried again.
    pclose(locker);
    ASSERT_TRUE(ado.Execute("INSERT INTO Device (Name) VALUES (?)", {CString("NVR 1")}))
        << ado.GetLastErrorString().GetString();
    CADORecordSet rs(&ado);
    rs.Open("SELECT count(*) FROM Device");
    // One row, not two: the refused insert left nothing behind.
    EXPECT_EQ(rs.GetLong(0), 1);
}

TEST_F(Files, CompactionCopiesEveryRowAndNeverTouchesTheSource) {
    std::string src = Path("Export.mdb"), dst = Path("acs_tmp_db_cmpct__rpr.mdb"), err;
    ASSERT_TRUE(zyv::db::CreateDatabaseFile(src, err)) << err;
    {
        // The inner scope ends this connection before the compaction starts, so the source is not
        // held open by the test itself.
        CADODataBase ado;
        ASSERT_TRUE(ado.Open(Jet(src).c_str()));
        ASSERT_TRUE(ado.Execute("CREATE TABLE Device (DeviceID COUNTER, Name TEXT(255))"));
        for (int i = 0; i < 20; ++i) ASSERT_TRUE(ado.Execute("INSERT INTO Device (Name) VALUES (?)", {CString("d")}));
        // Of the keys 1 to 20 only 1 to 5 remain, the five rows counted in the copy.
        ASSERT_TRUE(ado.Execute("DELETE FROM Device WHERE DeviceID > 5"));
    }
    ASSERT_TRUE(zyv::db::CompactDatabaseFile(src, dst, err)) << err;
    struct stat st {};
    ASSERT_EQ(::stat(dst.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0007, 0u) << "other users cannot read the copy";
    CADODataBase ado;
    ASSERT_TRUE(ado.Open(Jet(dst).c_str()));
    CADORecordSet rs(&ado);
    rs.Open("SELECT count(*) FROM Device");
    EXPECT_EQ(rs.GetLong(0), 5);
    ado.Close();
    EXPECT_FALSE(zyv::db::CompactDatabaseFile(src, dst, err)) << "an existing destination is refused";
    // A missing source must fail without leaving an empty destination, which would look like a
    // good copy and also block the next attempt.
    EXPECT_FALSE(zyv::db::CompactDatabaseFile(Path("none.mdb"), Path("out.mdb"), err));
    EXPECT_FALSE(std::filesystem::exists(Path("out.mdb")));
}

// ---- dialect ----------------------------------------------------------------

TEST(JetDialect, FiltersAndStatements) {
    using zyv::db::Engine;
    // PostgreSQL gets names in lower case, because it folds unquoted names and takes quoted ones
    // literally; SQLite keeps the spelling. TRUE becomes -1, as Jet stores it. Text and date
    // literals leave the SQL as parameters, so 'O''Brien' gives one mark and params 1, while
    // numbers stay in place.
    struct Case {
        const char* in;
        Engine engine;
        const char* out;
        size_t params;
    } cases[] = {
        {"[UserID] = 3 AND [Default] = TRUE", Engine::PostgreSQL, "\"userid\" = 3 AND \"default\" = -1", 0},
        {"[UserID] = 3 AND [Default] = TRUE", Engine::SQLite, "\"UserID\" = 3 AND \"Default\" = -1", 0},
        {"[Name] = 'O''Brien'", Engine::SQLite, "\"Name\" = ?", 1},
        {"([A] = 1 OR [B] <> 2) AND NOT [C] IS NULL", Engine::SQLite, "(\"A\" = 1 OR \"B\" <> 2) AND NOT \"C\" IS NULL",
         0},
        {"[T] > #2024-01-31 10:00:00#", Engine::PostgreSQL, "\"t\" > ?", 1},
        {"", Engine::SQLite, "", 0},
    };
    for (const Case& c : cases) {
        zyv::db::TranslatedSql t = zyv::db::TranslateFilter(c.in, c.engine, {});
        EXPECT_EQ(t.sql, c.out) << c.in;
        EXPECT_EQ(t.params.size(), c.params) << c.in;
    }
    // A filter has to be one plain condition. A second statement, either kind of comment, a
    // subselect, and a bracket or quote left open are each refused with an exception, before any
    // database is involved.
    const char* refused[] = {"[A] = 1; DROP TABLE X", "[A] = 1 -- x", "[A] = (SELECT 1)",
                             "[A] = 1 /* */",         "[A = 1",       "[A] = 'x"};
    for (const char* r : refused) {
        bool thrown = false;
        try {
            zyv::db::TranslateFilter(r, Engine::SQLite, {});
        } catch (CDBException* e) {
            thrown = true;
            e->Delete();
        }
        EXPECT_TRUE(thrown) << r;
    }
    // In a whole statement the date stays in the text as a literal and does not become a mark as
    // in a filter. It is read month first, and a missing time means midnight.
    EXPECT_EQ(zyv::db::TranslateStatement("SELECT * FROM [User] WHERE [At] < #1/31/2024#", Engine::PostgreSQL),
              "SELECT * FROM \"user\" WHERE \"at\" < TIMESTAMP '2024-01-31 00:00:00'");
    EXPECT_EQ(zyv::db::TranslateSort("[SiteID], [Name] DESC", Engine::PostgreSQL), "\"siteid\", \"name\" DESC");
}

TEST(JetDialect, AccessConnectionStringsOpenTheFileItself) {
    auto t = zyv::db::MapConnectString(
        "DRIVER=Microsoft Access Driver (*.mdb);DBQ=/data/x y/QBSetup_rsa.mdb;FIL=MS Access for Microsoft Access;UID=;PWD=zubmefor7;");
    EXPECT_EQ(t.engine, zyv::db::Engine::SQLite);
    EXPECT_EQ(t.file, "/data/x y/QBSetup_rsa.mdb");
    // This tells the SQLite driver not to create a missing file; the test with the missing file
    // depends on it.
    EXPECT_NE(t.odbc.find("NoCreat=1"), std::string::npos);
    EXPECT_EQ(t.odbc.find("zubmefor7"), std::string::npos) << "the Access password is not handed on";
    auto a = zyv::db::MapConnectString("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/d/QHistoryManager.mdb");
    EXPECT_EQ(a.file, "/d/QHistoryManager.mdb");
    // A trailing line break stays in the path, so such a file is not found.
    auto nl = zyv::db::MapConnectString("DRIVER=Microsoft Access Driver (*.mdb);DBQ=/d/\nQBSetup_rsa.mdb;");
    EXPECT_EQ(nl.file, "/d/\nQBSetup_rsa.mdb");
}

// The server setting's TLS mode reaches the driver: a server without TLS
// refuses a station that requires it; an unknown mode is refused at once.
TEST(JetDialect, ServerSettingTakesTheDriversTlsMode) {
    auto t = zyv::db::MapConnectString("Engine=PostgreSQL;Server=db;Database=cms;UID=u;PWD=p;SSLMode=Require;");
    // The semicolons on both sides pin the whole pair, so a longer value would not pass. The mode
    // is handed on in lower case although the setting had a capital.
    EXPECT_NE(t.odbc.find(";SSLMode=require;"), std::string::npos) << t.odbc;
    // With no mode in the setting none is added, and the driver's own default applies.
    EXPECT_EQ(zyv::db::MapConnectString("Engine=PostgreSQL;Server=db;Database=cms;").odbc.find("SSLMode"),
              std::string::npos);
    bool thrown = false;
    try {
        zyv::db::MapConnectString("Engine=PostgreSQL;Server=db;Database=cms;SSLMode=sometimes;");
    } catch (CDBException* e) {
        thrown = true;
        e->Delete();
    }
    EXPECT_TRUE(thrown);
    // The mapping checks above need no server; only the part below does.
    if (!zyvtest::HavePostgres()) return;
    for (const char* mode : {"disable", "require"}) {
        bool opened = false;
        try {
            CDatabase db;
            // A refused connection throws and leaves opened false, so both outcomes end in the
            // same comparison below.
            opened = db.OpenEx((zyvtest::PostgresServer() + "SSLMode=" + mode + ";").c_str());
        } catch (CDBException* e) {
            e->Delete();
        }
        EXPECT_EQ(opened, std::string(mode) == "disable") << mode << " (the test server has no TLS)";
    }
}

// The SQL Server connection form of the NVR's catalogs and the T-SQL sent
// to them.
TEST(JetDialect, SqlServerFormOpensTheCatalogOnPostgreSql) {
    // The comma in Data Source parts host and port. The database name is lowered for PostgreSQL,
    // while catalog keeps its spelling, and tsql marks a connection whose statements arrive in
    // T-SQL.
    auto t = zyv::db::MapConnectString(
        "Data Source=127.0.0.1,49152;Provider=SQLOLEDB.1.1;Persist Security Info=True;Initial Catalog=NVRSetupInfo;"
        "User ID=sa;Password=qz8061");
    EXPECT_EQ(t.engine, zyv::db::Engine::PostgreSQL);
    EXPECT_TRUE(t.tsql);
    EXPECT_EQ(t.catalog, "NVRSetupInfo");
    EXPECT_NE(t.odbc.find(";Servername=127.0.0.1;Port=49152;Database=nvrsetupinfo;UID=sa;"), std::string::npos)
        << t.odbc;
    // A port that is empty after the comma and one left out altogether are both refused; no
    // default is assumed.
    for (const char* noPort : {"Data Source=127.0.0.1,;Provider=SQLOLEDB.1.1;Initial Catalog=NVRSetupInfo",
                               "Data Source=127.0.0.1;Provider=SQLOLEDB;Initial Catalog=NVRSetupInfo"}) {
        bool thrown = false;
        try {
            zyv::db::MapConnectString(noPort);
        } catch (CDBException* e) {
            thrown = true;
            e->Delete();
        }
        EXPECT_TRUE(thrown) << noPort;
    }
    // USE of the connection's own catalog, in any case, becomes a statement without effect;
    // another catalog stays as it is, since a PostgreSQL connection cannot change its database.
    // EXEC with a number becomes CALL, but not when a second statement follows. Convert is
    // rewritten neither inside a quoted text nor at the end of a longer name.
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"USE [NVRSetupInfo]", "SELECT 1"},
        {"use [nvrsetupinfo]", "SELECT 1"},
        {"USE [NVRFileInfo]", "USE [NVRFileInfo]"},
        {"DELETE DeviceModel WHERE DeviceModelID = ?", "DELETE FROM DeviceModel WHERE DeviceModelID = ?"},
        {"DELETE FROM Event WHERE ID = 1", "DELETE FROM Event WHERE ID = 1"},
        {"INSERT INTO Event (DeviceModelID, EventItemID) VALUES (?, ?)",
         "INSERT INTO Event (DeviceModelID, EventItemID) VALUES (?, ?)"},
        {"EXEC DeleteDevice 12", "CALL DeleteDevice(12)"},
        {"exec RemoveDBCameraMapping  -3", "CALL RemoveDBCameraMapping(-3)"},
        {"EXEC DeleteDevice 1; DROP TABLE NVR", "EXEC DeleteDevice 1; DROP TABLE NVR"},
        {"SELECT DiskID, Sum(Convert(bigint,FileSize)) AS FileSize FROM DeviceRecord WHERE DiskID = '12' GROUP BY DiskID",
         "SELECT DiskID, Sum(CAST(FileSize AS bigint)) AS FileSize FROM DeviceRecord WHERE DiskID = '12' GROUP BY "
         "DiskID"},
        {"SELECT * FROM Device WHERE Name = 'Convert(bigint,1)'",
         "SELECT * FROM Device WHERE Name = 'Convert(bigint,1)'"},
        {"SELECT ReConvert(1, 2)", "SELECT ReConvert(1, 2)"},
    };
    for (const Case& c : cases) EXPECT_EQ(zyv::db::RewriteTSql(c.in, "NVRSetupInfo"), c.out) << c.in;
}

// ---- passwords --------------------------------------------------------------

TEST(Passwords, HashesAndLegacyClearText) {
    std::string h = zyv::db::HashPassword("Пароль'1");
    EXPECT_TRUE(zyv::db::IsPasswordHash(h));
    EXPECT_LE(h.size(), 128u);
    // The salt makes two hashes of one password differ, so hashes cannot be compared or looked up
    // by equality; a check has to go through VerifyPassword.
    EXPECT_NE(h, zyv::db::HashPassword("Пароль'1")) << "salted";
    EXPECT_TRUE(zyv::db::VerifyPassword(h, "Пароль'1"));
    EXPECT_FALSE(zyv::db::VerifyPassword(h, "пароль'1"));
    EXPECT_FALSE(zyv::db::VerifyPassword(h, ""));
    // A stored value that is not a hash is compared as clear text, whole and not by its start:
    // 1234 does not match 12345. An empty stored password matches only the empty one.
    EXPECT_TRUE(zyv::db::VerifyPassword("1234", "1234")) << "clear text of an older file is still read";
    EXPECT_FALSE(zyv::db::VerifyPassword("1234", "12345"));
    EXPECT_TRUE(zyv::db::VerifyPassword("", ""));
    EXPECT_FALSE(zyv::db::VerifyPassword("", "x"));
}

}  // namespace

// An Access file made or compacted under a database password opens only
// under that password, as Jet refused a wrong one; a file that records none
// opens under any; the password never reaches the driver's string.
TEST_F(Files, AnAccessFileOpensOnlyUnderThePasswordItRecords) {
    const std::string locked = Path("locked.mdb"), open = Path("open.mdb"), copy = Path("copy.mdb");
    std::string error;
    ASSERT_TRUE(zyv::db::CreateDatabaseFile(locked, error, "wivbemuxol8")) << error;
    ASSERT_TRUE(zyv::db::CreateDatabaseFile(open, error)) << error;
    EXPECT_TRUE(zyv::db::DatabaseFileHasPassword(locked));
    EXPECT_FALSE(zyv::db::DatabaseFileHasPassword(open));
    // Tells whether the file opens. A refusal has to carry the wrong-password message, so a file
    // that fails for another reason fails the test and does not pass as a correct refusal.
    auto opens = [](const std::string& connect) {
        CDatabase db;
        try {
            return db.OpenEx(connect.c_str()) != FALSE;
        } catch (CDBException* e) {
            // The text has to be read before Delete, which releases the exception along with its
            // message.
            const bool wrongPassword = std::string(e->m_strError.GetString()).find("Not a valid password") !=
                                       std::string::npos;
            e->Delete();
            EXPECT_TRUE(wrongPassword);
            return false;
        }
    };
    // Another spelling of the driver form: braces around the driver name, blanks after the
    // semicolons and keys in mixed case.
    auto odbc = [](const std::string& f, const char* pwd) {
        return "Driver={Microsoft Access Driver (*.mdb)}; Dbq=" + f + "; Uid=; Pwd=" + pwd + ";";
    };
    // The password has to match exactly, so the right one in capitals is refused like an empty or
    // a different one. The file that records none opens with and without a password.
    struct Case {
        const std::string* file;
        const char* password;
        bool opens;
    } cases[] = {{&locked, "wivbemuxol8", true}, {&locked, "", false},   {&locked, "zubmefor7", false},
                 {&locked, "WIVBEMUXOL8", false}, {&open, "", true},      {&open, "quonad4", true}};
    for (const Case& c : cases) EXPECT_EQ(opens(odbc(*c.file, c.password)), c.opens) << *c.file << " " << c.password;
    EXPECT_TRUE(opens("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + locked +
                      ";Jet OLEDB:Database Password=wivbemuxol8"));
    CADODataBase ado;
    // The ADO wrapper reports the refusal by returning false, where CDatabase throws.
    EXPECT_FALSE(ado.Open(odbc(locked, "yotrimuk5").c_str()));

    // Compaction needs the source's password and records the one given.
    EXPECT_FALSE(zyv::db::CompactDatabaseFile(locked, copy, error, "quonad4"));
    EXPECT_FALSE(std::ifstream(copy).good()) << "no partial copy";
    // The source records no password, so the one given here cannot be refused. It goes into the
    // copy, which then opens under it and not without it.
    ASSERT_TRUE(zyv::db::CompactDatabaseFile(open, copy, error, "yotrimuk5")) << error;
    EXPECT_TRUE(opens(odbc(copy, "yotrimuk5")));
    EXPECT_FALSE(opens(odbc(copy, "")));
    // A file given a password later keeps its rows and takes the new password.
    ASSERT_TRUE(zyv::db::SetDatabaseFilePassword(open, "zubmefor7", error)) << error;
    EXPECT_TRUE(opens(odbc(open, "zubmefor7")));
    EXPECT_FALSE(opens(odbc(open, "")));
    EXPECT_NE(zyv::db::FilePasswordMark("a"), zyv::db::FilePasswordMark("b"));
    // Mark 0 is that of the empty password.
    EXPECT_EQ(zyv::db::FilePasswordMark(""), 0);
}
