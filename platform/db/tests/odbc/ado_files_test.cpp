// The ADO wrapper on both engines; database files (creation, compaction,
// missing and damaged files); the Jet dialect; password hashes.
#include <db/ado.h>
#include <db/files.h>
#include <db/jet.h>
#include <db/odbcinst.h>
#include <db/password.h>

#include <fstream>

#include "engines.h"

using zyvtest::BothEngines;

namespace {

class Ado : public BothEngines {
 protected:
  void SetUp() override {
    BothEngines::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    db_.Close();
    ASSERT_TRUE(ado_.Open(scratch_->Connect().c_str())) << ado_.GetLastErrorString().GetString();
  }
  CADODataBase ado_;
};

TEST_P(Ado, StatementsSelectsAndFailures) {
  ASSERT_TRUE(ado_.Execute("CREATE TABLE Logon (LogonID COUNTER PRIMARY KEY, UserID LONG, Action SHORT, Ok YESNO, "
                           "Name TEXT(50), At DATETIME)"));
  ASSERT_TRUE(ado_.Execute("INSERT INTO Logon (UserID, Action, Ok, Name, At) values('7', '-2', TRUE, 'Пётр', #2024-03-01 08:00:00#)"));
  ASSERT_TRUE(ado_.Execute("INSERT INTO Logon (UserID, Action, Ok, Name) VALUES (?, ?, ?, ?)", {8, -1, 0}, {CString("O'Hara")}));
  EXPECT_EQ(ado_.GetRecordsAffected(), 1);

  CADORecordSet rs(&ado_);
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
  bool thrown = false;
  try {
    rs.Open("SELECT * FROM NoSuchTable");
  } catch (const _com_error& e) {
    thrown = true;
    EXPECT_NE(std::string(e.Description()), "");
  }
  EXPECT_TRUE(thrown);
}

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
  std::vector<std::string> bodies = {"a", std::string(300, 'x'), "Жёлтый", "", std::string(2000, 'y'), "b'c", "z"};
  for (size_t i = 0; i < bodies.size(); ++i)
    ASSERT_TRUE(ado_.Execute("INSERT INTO Note (N, Body) VALUES (?, ?)", {LONG(i) - 3}, {CString(bodies[i].c_str())}));
  CADORecordSet rs(&ado_);
  rs.Open("SELECT N, Body FROM Note ORDER BY NoteID");
  ASSERT_EQ(rs.GetRecordCount(), static_cast<long>(bodies.size()));
  for (size_t i = 0; i < bodies.size(); ++i, rs.MoveNext()) {
    EXPECT_EQ(rs.GetLong(0), LONG(i) - 3);
    EXPECT_EQ(std::string(rs.GetString(1).GetString()), bodies[i]) << i;
  }
}

ZYV_BOTH_ENGINES(Ado);

// ---- files ------------------------------------------------------------------

class Files : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("zyvdb-files-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string Path(const char* name) { return (dir_ / name).string(); }
  static std::string Jet(const std::string& file) { return "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + file; }
  std::filesystem::path dir_;
};

TEST_F(Files, CreationKeywordMakesAnEmptyDatabaseOnce) {
  std::string file = Path("QHistory[20240101-000000].mdb");
  std::string attrs = "CREATE_DB=\"" + file + "\" General";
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
  std::string other = "DSN=x";
  other.push_back('\0');
  EXPECT_FALSE(SQLConfigDataSource({}, ODBC_ADD_DSN, "Microsoft Access Driver (*.mdb)", other.c_str()));
}

TEST_F(Files, MissingAndDamagedFilesFailAndStayAsTheyWere) {
  CDatabase db;
  std::string missing = Path("QBSetup_rsa.mdb");
  bool thrown = false;
  try {
    db.OpenEx(("DRIVER=Microsoft Access Driver (*.mdb);DBQ=" + missing + ";UID=;PWD=;").c_str());
  } catch (CDBException* e) {
    thrown = true;
    e->Delete();
  }
  EXPECT_TRUE(thrown);
  EXPECT_FALSE(std::filesystem::exists(missing)) << "opening never creates a missing file";

  std::string damaged = Path("damaged.mdb");
  const std::string junk(8192, 'Z');
  std::ofstream(damaged, std::ios::binary) << junk;
  thrown = false;
  try {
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

TEST_F(Files, CompactionCopiesEveryRowAndNeverTouchesTheSource) {
  std::string src = Path("Export.mdb"), dst = Path("acs_tmp_db_cmpct__rpr.mdb"), err;
  ASSERT_TRUE(zyv::db::CreateDatabaseFile(src, err)) << err;
  {
    CADODataBase ado;
    ASSERT_TRUE(ado.Open(Jet(src).c_str()));
    ASSERT_TRUE(ado.Execute("CREATE TABLE Device (DeviceID COUNTER, Name TEXT(255))"));
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(ado.Execute("INSERT INTO Device (Name) VALUES (?)", {CString("d")}));
    ASSERT_TRUE(ado.Execute("DELETE FROM Device WHERE DeviceID > 5"));
  }
  ASSERT_TRUE(zyv::db::CompactDatabaseFile(src, dst, err)) << err;
  CADODataBase ado;
  ASSERT_TRUE(ado.Open(Jet(dst).c_str()));
  CADORecordSet rs(&ado);
  rs.Open("SELECT count(*) FROM Device");
  EXPECT_EQ(rs.GetLong(0), 5);
  ado.Close();
  EXPECT_FALSE(zyv::db::CompactDatabaseFile(src, dst, err)) << "an existing destination is refused";
  EXPECT_FALSE(zyv::db::CompactDatabaseFile(Path("none.mdb"), Path("out.mdb"), err));
  EXPECT_FALSE(std::filesystem::exists(Path("out.mdb")));
}

// ---- dialect ----------------------------------------------------------------

TEST(JetDialect, FiltersAndStatements) {
  using zyv::db::Engine;
  struct Case {
    const char* in;
    Engine engine;
    const char* out;
    size_t params;
  } cases[] = {
      {"[UserID] = 3 AND [Default] = TRUE", Engine::PostgreSQL, "\"userid\" = 3 AND \"default\" = -1", 0},
      {"[UserID] = 3 AND [Default] = TRUE", Engine::SQLite, "\"UserID\" = 3 AND \"Default\" = -1", 0},
      {"[Name] = 'O''Brien'", Engine::SQLite, "\"Name\" = ?", 1},
      {"([A] = 1 OR [B] <> 2) AND NOT [C] IS NULL", Engine::SQLite, "(\"A\" = 1 OR \"B\" <> 2) AND NOT \"C\" IS NULL", 0},
      {"[T] > #2024-01-31 10:00:00#", Engine::PostgreSQL, "\"t\" > ?", 1},
      {"", Engine::SQLite, "", 0},
  };
  for (const Case& c : cases) {
    zyv::db::TranslatedSql t = zyv::db::TranslateFilter(c.in, c.engine, {});
    EXPECT_EQ(t.sql, c.out) << c.in;
    EXPECT_EQ(t.params.size(), c.params) << c.in;
  }
  const char* refused[] = {"[A] = 1; DROP TABLE X", "[A] = 1 -- x", "[A] = (SELECT 1)", "[A] = 1 /* */", "[A = 1", "[A] = 'x"};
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
  EXPECT_EQ(zyv::db::TranslateStatement("SELECT * FROM [User] WHERE [At] < #1/31/2024#", Engine::PostgreSQL),
            "SELECT * FROM \"user\" WHERE \"at\" < TIMESTAMP '2024-01-31 00:00:00'");
  EXPECT_EQ(zyv::db::TranslateSort("[SiteID], [Name] DESC", Engine::PostgreSQL), "\"siteid\", \"name\" DESC");
}

TEST(JetDialect, AccessConnectionStringsOpenTheFileItself) {
  auto t = zyv::db::MapConnectString(
      "DRIVER=Microsoft Access Driver (*.mdb);DBQ=/data/x y/QBSetup_rsa.mdb;FIL=MS Access for Microsoft Access;UID=;PWD=zubmefor7;");
  EXPECT_EQ(t.engine, zyv::db::Engine::SQLite);
  EXPECT_EQ(t.file, "/data/x y/QBSetup_rsa.mdb");
  EXPECT_NE(t.odbc.find("NoCreat=1"), std::string::npos);
  EXPECT_EQ(t.odbc.find("zubmefor7"), std::string::npos) << "the Access password is not handed on";
  auto a = zyv::db::MapConnectString("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/d/QHistoryManager.mdb");
  EXPECT_EQ(a.file, "/d/QHistoryManager.mdb");
  // A trailing line break stays in the path, so such a file is not found.
  auto nl = zyv::db::MapConnectString("DRIVER=Microsoft Access Driver (*.mdb);DBQ=/d/\nQBSetup_rsa.mdb;");
  EXPECT_EQ(nl.file, "/d/\nQBSetup_rsa.mdb");
}

// ---- passwords --------------------------------------------------------------

TEST(Passwords, HashesAndLegacyClearText) {
  std::string h = zyv::db::HashPassword("Пароль'1");
  EXPECT_TRUE(zyv::db::IsPasswordHash(h));
  EXPECT_LE(h.size(), 128u);
  EXPECT_NE(h, zyv::db::HashPassword("Пароль'1")) << "salted";
  EXPECT_TRUE(zyv::db::VerifyPassword(h, "Пароль'1"));
  EXPECT_FALSE(zyv::db::VerifyPassword(h, "пароль'1"));
  EXPECT_FALSE(zyv::db::VerifyPassword(h, ""));
  EXPECT_TRUE(zyv::db::VerifyPassword("1234", "1234")) << "clear text of an older file is still read";
  EXPECT_FALSE(zyv::db::VerifyPassword("1234", "12345"));
  EXPECT_TRUE(zyv::db::VerifyPassword("", ""));
  EXPECT_FALSE(zyv::db::VerifyPassword("", "x"));
}

}  // namespace
