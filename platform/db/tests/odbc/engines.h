// The two engines every data-layer test runs on: an SQLite file in a fresh
// folder, and a fresh schema on the PostgreSQL server that the test command
// starts (ZYV_PG_HOST, ZYV_PG_PORT, ZYV_PG_USER, ZYV_PG_PASSWORD,
// ZYV_PG_DATABASE). Without those variables the PostgreSQL cases skip.
#pragma once

#include <zyvtest/ScratchFolder.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <sys/file.h>
#include <fcntl.h>

#include <db/ado.h>
#include <zyvtest/TempRoot.h>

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

// The test server as a connection string, without a schema.
inline std::string PostgresServer() {
    return "Engine=PostgreSQL;Server=" + Env("ZYV_PG_HOST") + ";Port=" + Env("ZYV_PG_PORT") +
           ";Database=" + Env("ZYV_PG_DATABASE") + ";UID=" + Env("ZYV_PG_USER") + ";PWD=" + Env("ZYV_PG_PASSWORD") +
           ";";
}

// Held for its scope by the tests that use a fixed schema or database name
// on the test server (the installation's setup schema, the NVR's catalog),
// so that test executables running side by side take turns.
class ServerNameLock {
public:
    explicit ServerNameLock(const std::string& name)
        : fd_(::open(("/tmp/zyv-" + name + "-" + Env("ZYV_PG_PORT") + ".lock").c_str(), O_CREAT | O_RDWR, 0600)) {
        if (fd_ < 0 || ::flock(fd_, LOCK_EX) != 0) ADD_FAILURE() << "cannot lock the name " << name;
    }
    ~ServerNameLock() {
        if (fd_ >= 0) ::close(fd_);
    }
    ServerNameLock(const ServerNameLock&) = delete;
    ServerNameLock& operator=(const ServerNameLock&) = delete;

private:
    int fd_;
};

// The first column of a select's first row, as a number (-1 when there is
// no row or the database does not open) or a text ("?").
inline long QueryLong(const std::string& connect, const std::string& select) {
    CADODataBase db;
    if (!db.Open(connect.c_str())) return -1;
    CADORecordSet rs;
    db.OpenRecordSet(select.c_str(), rs);
    return rs.IsEOF() ? -1 : rs.GetLong(0);
}
inline std::string QueryText(const std::string& connect, const std::string& select) {
    CADODataBase db;
    if (!db.Open(connect.c_str())) return "?";
    CADORecordSet rs;
    db.OpenRecordSet(select.c_str(), rs);
    return rs.IsEOF() ? "?" : rs.GetString(0).GetString();
}

// A throw-away database: an SQLite file or a PostgreSQL schema.
class ScratchDatabase {
public:
    explicit ScratchDatabase(TestEngine engine) : engine_(engine) {
        static std::atomic<int> counter{0};
        int n = counter++;
        if (engine == TestEngine::SQLite) {
            dir_ = zyvtest::NewScratchFolder("zyvdb");
            if (dir_.empty()) ADD_FAILURE() << "no scratch folder";
            file_ = (dir_ / "QBSetup_rsa.mdb").string();
            std::string err;
            if (!zyv::db::CreateDatabaseFile(file_, err)) ADD_FAILURE() << err;
            connect_ = "DRIVER=Microsoft Access Driver (*.mdb);DBQ=" + file_ +
                       ";FIL=MS Access for Microsoft Access;UID=;PWD=zubmefor7;";
        } else {
            schema_ = "t" + std::to_string(::getpid()) + "_" + std::to_string(n);
            connect_ = PostgresServer() + "Schema=" + schema_ + ";";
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
    void TearDown() override {
        db_.Close();
        scratch_.reset();
    }

    std::unique_ptr<ScratchDatabase> scratch_;
    CDatabase db_;
};

// Both engines inside an isolation root of the test's own, so the settings a
// test writes (such as the credential key) stay with it.
class RootedEngines : public BothEngines {
protected:
    void SetUp() override {
        root_ = std::make_unique<TempRoot>();
        BothEngines::SetUp();
    }
    void TearDown() override {
        BothEngines::TearDown();
        root_.reset();
    }
    std::unique_ptr<TempRoot> root_;
};

#define ZYV_BOTH_ENGINES(Suite)                                                                             \
    INSTANTIATE_TEST_SUITE_P(Engines, Suite,                                                                \
                             testing::Values(zyvtest::TestEngine::SQLite, zyvtest::TestEngine::PostgreSQL), \
                             zyvtest::EngineName)

// Runs a statement, failing the test with the driver's message.
inline std::string DbError(CDBException* e) {
    std::string m = e->m_strError.GetString();
    e->Delete();
    return m;
}

}  // namespace zyvtest
