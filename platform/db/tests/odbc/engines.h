// The two engines every data-layer test runs on: an SQLite file in a fresh
// folder, and a fresh schema on the PostgreSQL server that the test command
// starts (ZYV_PG_HOST, ZYV_PG_PORT, ZYV_PG_USER, ZYV_PG_PASSWORD,
// ZYV_PG_DATABASE). Without those variables the PostgreSQL cases skip.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <db/afxdb.h>
#include <db/files.h>

namespace zyvtest {

enum class TestEngine { SQLite, PostgreSQL };

inline const char* EngineName(const testing::TestParamInfo<TestEngine>& info) {
  return info.param == TestEngine::SQLite ? "SQLite" : "PostgreSQL";
}

inline bool HavePostgres() { return std::getenv("ZYV_PG_HOST") && std::getenv("ZYV_PG_PORT"); }

inline std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// A throw-away database: an SQLite file or a PostgreSQL schema.
class ScratchDatabase {
 public:
  explicit ScratchDatabase(TestEngine engine) : engine_(engine) {
    static std::atomic<int> counter{0};
    int n = counter++;
    if (engine == TestEngine::SQLite) {
      dir_ = std::filesystem::temp_directory_path() / ("zyvdb-" + std::to_string(::getpid()) + "-" + std::to_string(n));
      std::filesystem::remove_all(dir_);
      std::filesystem::create_directories(dir_);
      file_ = (dir_ / "QBSetup_rsa.mdb").string();
      std::string err;
      if (!zyv::db::CreateDatabaseFile(file_, err)) ADD_FAILURE() << err;
      connect_ = "DRIVER=Microsoft Access Driver (*.mdb);DBQ=" + file_ + ";FIL=MS Access for Microsoft Access;UID=;PWD=zubmefor7;";
    } else {
      schema_ = "t" + std::to_string(::getpid()) + "_" + std::to_string(n);
      connect_ = "Engine=PostgreSQL;Server=" + Env("ZYV_PG_HOST") + ";Port=" + Env("ZYV_PG_PORT") + ";Database=" +
                 Env("ZYV_PG_DATABASE") + ";UID=" + Env("ZYV_PG_USER") + ";PWD=" + Env("ZYV_PG_PASSWORD") +
                 ";Schema=" + schema_ + ";";
    }
  }
  ~ScratchDatabase() {
    if (engine_ == TestEngine::SQLite) {
      std::error_code ec;
      std::filesystem::remove_all(dir_, ec);
    } else {
      try {
        CDatabase db;
        db.OpenEx(connect_.c_str());
        db.ExecuteSQL(("DROP SCHEMA \"" + schema_ + "\" CASCADE").c_str());
      } catch (CDBException* e) {
        e->Delete();
      }
    }
  }
  const std::string& Connect() const { return connect_; }
  const std::string& File() const { return file_; }
  const std::filesystem::path& Dir() const { return dir_; }
  TestEngine Engine() const { return engine_; }

 private:
  TestEngine engine_;
  std::filesystem::path dir_;
  std::string file_, schema_, connect_;
};

// Base of the tests that run on both engines.
class BothEngines : public testing::TestWithParam<TestEngine> {
 protected:
  void SetUp() override {
    if (GetParam() == TestEngine::PostgreSQL && !HavePostgres())
      GTEST_SKIP() << "PostgreSQL not available: set ZYV_PG_HOST/ZYV_PG_PORT (scripts/pg-cluster.sh start)";
    scratch_ = std::make_unique<ScratchDatabase>(GetParam());
    try {
      db_.OpenEx(scratch_->Connect().c_str());
    } catch (CDBException* e) {
      std::string m = e->m_strError.GetString();
      e->Delete();
      FAIL() << "cannot open the scratch database: " << m;
    }
  }
  void TearDown() override { db_.Close(); scratch_.reset(); }

  std::unique_ptr<ScratchDatabase> scratch_;
  CDatabase db_;
};

#define ZYV_BOTH_ENGINES(Suite) \
  INSTANTIATE_TEST_SUITE_P(Engines, Suite, testing::Values(zyvtest::TestEngine::SQLite, zyvtest::TestEngine::PostgreSQL), zyvtest::EngineName)

// Runs a statement, failing the test with the driver's message.
inline std::string DbError(CDBException* e) {
  std::string m = e->m_strError.GetString();
  e->Delete();
  return m;
}

}  // namespace zyvtest
