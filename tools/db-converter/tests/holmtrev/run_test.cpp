// The converter and the check as the installer runs them: the programs on an
// installation's setup database, the results key, the backup and its way
// back; the check's codes; the installation's server setting.
#include "fixture.h"

#include <clientdb/connect.h>
#include <clientdb/stock.h>
#include <yarrowin/YarrowinApp.h>

#include <sys/file.h>

#include <cstdlib>
#include <filesystem>
#include <fcntl.h>
#include <unistd.h>

using namespace holmtrevtest;
namespace fs = std::filesystem;

namespace {

class Installation : public zyvtest::RootFixture {
protected:
    void SetUp() override {
        RootFixture::SetUp();
        install_ = root() + "/App";
        fs::create_directories(install_);
        InstallRegistry(install_);
        file_ = install_ + "/QBSetup_rsa.mdb";
        connect_ = "Driver={Microsoft Access Driver (*.mdb)}; Dbq=" + file_ + "; Uid=; Pwd=zubmefor7;";
    }
    // Runs a program of the build with the test's root.
    int Run(const std::string& program, const std::string& args) {
        std::string cmd = std::string(std::getenv("ZYV_BIN_DIR")) + "/" + program + " " + args;
        return std::system(cmd.c_str());
    }
    std::vector<std::string> Backups() const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(install_))
            if (e.path().filename().string().rfind("QBSetup_rsa2", 0) == 0) out.push_back(e.path().string());
        return out;
    }
    std::string install_, file_, connect_;
};

TEST_F(Installation, ProgramsCheckConvertAndCheckAgain) {
    MakeDatabaseAt(connect_, 7);
    ASSERT_EQ(Run("Yarrowin", "3 1"), 0);
    EXPECT_EQ(ResultValue("CheckDBVersionResult"), 4);
    ASSERT_EQ(Run("Holmtrev", "3 1"), 0);
    EXPECT_EQ(ResultValue("ConvertDBResult"), 1);
    // An invalid command line writes nothing.
    ASSERT_EQ(Run("Holmtrev", "4 1"), 0);
    EXPECT_EQ(ResultValue("ConvertDBResult"), 1);
    ASSERT_EQ(Backups().size(), 1u) << "the backup stays beside the database";
    // The backup is a copy of the database, with the password it records.
    EXPECT_EQ(zyvtest::QueryLong("Driver={Microsoft Access Driver (*.mdb)}; Dbq=" + Backups()[0] + "; Uid=; Pwd=zubmefor7;",
                                 "SELECT COUNT(*) FROM Model"),
              static_cast<long>(clientdb::StockModels().size()));
    ASSERT_EQ(Run("Yarrowin", "3 1"), 0);
    EXPECT_EQ(ResultValue("CheckDBVersionResult"), 6);
    // The client's recordsets find every table and column.
    std::string missing;
    EXPECT_TRUE(HasLatestSchema(connect_, missing)) << missing;
    // Current now: a second run leaves it alone.
    ASSERT_EQ(Run("Holmtrev", "3 1"), 0);
    EXPECT_EQ(ResultValue("ConvertDBResult"), 0);
    EXPECT_EQ(Backups().size(), 1u);
}

TEST_F(Installation, FailedStepPutsTheFileBackAndLeavesNoBackup) {
    MakeDatabaseAt(connect_, 7);
    Exec(connect_, "INSERT INTO Action (ActionID, ModelID, ActionItemID) VALUES (1567, 1, 1)");
    const std::string before = zyvtest::ReadFile(file_);
    Converter app(connect_);
    app.m_strCmdLine = "3 1";
    app.InitInstance();
    EXPECT_EQ(app.m_dwResult, holmtrev::kConvertRestored);
    EXPECT_EQ(ResultValue("ConvertDBResult"), 2);
    EXPECT_EQ(zyvtest::ReadFile(file_), before);
    EXPECT_TRUE(Backups().empty());
}

TEST_F(Installation, BackupTakesTheNextFreeNumberAndAFailedCopyBackKeepsIt) {
    MakeDatabaseAt(connect_, 7);
    holmtrev::CHolmtrevApp app;
    app.m_strCmdLine = "3 1";
    ASSERT_TRUE(app.ParseCommandLine());
    app.LoadInstallDir();
    app.PrepareTargets();
    ASSERT_TRUE(app.BackupDatabase(app.m_strDatabasePath));
    std::string first = app.m_strBackupPath.GetString();
    EXPECT_EQ(first.substr(first.size() - 7), "(1).mdb");
    ASSERT_TRUE(app.BackupDatabase(app.m_strDatabasePath));
    std::string second = app.m_strBackupPath.GetString();
    // Unless the second changed between the two, the next number is taken.
    if (second.substr(0, second.size() - 7) == first.substr(0, first.size() - 7)) {
        EXPECT_EQ(second.substr(second.size() - 7), "(2).mdb");
    }
    // A folder where the database was: the copy back fails and the backup,
    // the one whole copy left, is kept.
    fs::rename(file_, file_ + ".aside");
    fs::create_directory(file_);
    app.RestoreBackup();
    EXPECT_TRUE(fs::exists(second));
    EXPECT_EQ(std::string(app.m_strBackupPath.GetString()), second);
    fs::remove(file_);
    fs::rename(file_ + ".aside", file_);
    app.RestoreBackup();
    EXPECT_FALSE(fs::exists(second));
    EXPECT_TRUE(app.m_strBackupPath.IsEmpty());
}

// The check's codes for the Version rows it meets (edition 3 unless named).
TEST_F(Installation, CheckCodes) {
    // The numbers the installer reads.
    EXPECT_EQ(
        (std::vector<DWORD>{yarrowin::kCheckFileNotFound, yarrowin::kCheckOtherEdition, yarrowin::kCheckUnreadable,
                            yarrowin::kCheckNeedsConversion, yarrowin::kCheckCurrent, yarrowin::kCheckNewer,
                            holmtrev::kConvertUnchanged, holmtrev::kConvertDone, holmtrev::kConvertRestored}),
        (std::vector<DWORD>{1, 2, 3, 4, 5, 6, 0, 1, 2}));
    MakeDatabaseAt(connect_, 7);
    struct Case {
        const char* name;
        const char* description;
        int edition;
        DWORD code;
    } cases[] = {
        {"Ver.2.0.3.2", "Ver.2.3.64", 3, yarrowin::kCheckNewer},
        {"Ver.2.0.3.2", "Ver.2.3.63", 3, yarrowin::kCheckCurrent},
        {"Ver.2.0.3.2", "Ver.2.3.63", 1, yarrowin::kCheckOtherEdition},
        {"Ver.2.0.1.2", "Ver.2.3.62", 3, yarrowin::kCheckNeedsConversion},
        {"Ver.2.0.3.2", "", 3, yarrowin::kCheckNeedsConversion},
        {"Ver.2.0.3.2", "Rev.2.3.63", 3, yarrowin::kCheckNewer},
        {"Ver.2.0.3.2", "Ver.2.3.300", 3, yarrowin::kCheckNewer},
        {"Ver.2.0.3", "Ver.2.3.63", 3, yarrowin::kCheckUnreadable},
        {"", "Ver.2.3.63", 3, yarrowin::kCheckUnreadable},
    };
    for (const Case& c : cases) {
        Exec(connect_,
             std::string("UPDATE Version SET VersionName = '") + c.name + "', Description = '" + c.description + "'");
        const std::string other = install_ + "/" + (c.edition == 1 ? "QBSetup_kor.mdb" : "QBSetup_rsa.mdb");
        if (other != file_) fs::copy_file(file_, other, fs::copy_options::overwrite_existing);
        yarrowin::CYarrowinApp app;
        app.m_strCmdLine = std::to_string(c.edition) + " 1";
        app.InitInstance();
        EXPECT_EQ(app.m_dwResult, c.code) << c.name << " " << c.description << " edition " << c.edition;
    }
    // Missing, or a folder of that name: not found.
    fs::remove(file_);
    yarrowin::CYarrowinApp missing;
    missing.m_strCmdLine = "3 1";
    missing.InitInstance();
    EXPECT_EQ(missing.m_dwResult, yarrowin::kCheckFileNotFound);
    fs::create_directory(file_);
    missing.InitInstance();
    EXPECT_EQ(missing.m_dwResult, yarrowin::kCheckFileNotFound);
    EXPECT_EQ(ResultValue("CheckDBVersionResult"), static_cast<long long>(yarrowin::kCheckFileNotFound));
}

// With the installation's server setting both programs work on the setup
// schema there; the backup is a copy of the schema, swapped back when a step
// fails. The setup schema's name is fixed, so these runs hold a lock.
TEST_F(Installation, ServerSettingConvertsTheSetupSchema) {
    if (!zyvtest::HavePostgres()) GTEST_SKIP() << "PostgreSQL not available";
    zyvtest::ServerNameLock lock("qbsetup");
    clientdb::DatabaseSettings settings;
    settings.server = zyvtest::PostgresServer();
    ASSERT_TRUE(clientdb::StoreDatabaseSettings(settings));
    const std::string setup = clientdb::BuildConnectStrings(install_ + "/", "", settings).setup;
    auto drop = [&] {
        CADODataBase db;
        if (!db.Open((settings.server + "Schema=public;").c_str())) return;
        CADORecordSet rs;
        db.OpenRecordSet("SELECT schema_name FROM information_schema.schemata WHERE schema_name LIKE 'qbsetup%'", rs);
        for (; !rs.IsEOF(); rs.MoveNext())
            db.Execute(("DROP SCHEMA \"" + std::string(rs.GetString(0).GetString()) + "\" CASCADE").c_str());
    };
    drop();
    ASSERT_EQ(Run("Yarrowin", "3 1"), 0);
    EXPECT_EQ(ResultValue("CheckDBVersionResult"), 1) << "a schema without its Version table is not found";

    MakeDatabaseAt(setup, 7);
    Exec(setup, "INSERT INTO Action (ActionID, ModelID, ActionItemID) VALUES (1567, 1, 1)");
    const long models = zyvtest::QueryLong(setup, "SELECT COUNT(*) FROM Model");
    ASSERT_EQ(Run("Holmtrev", "3 1"), 0);
    EXPECT_EQ(ResultValue("ConvertDBResult"), 2);
    EXPECT_EQ(zyvtest::QueryLong(setup, "SELECT COUNT(*) FROM Model"), models);
    EXPECT_EQ(
        zyvtest::QueryLong(setup, "SELECT COUNT(*) FROM information_schema.schemata WHERE schema_name LIKE 'qbsetup%'"),
        1);
    // The swapped-back schema takes new rows under fresh keys and compares text
    // without regard to case.
    Exec(setup, "DELETE FROM Action WHERE ActionID = 1567");
    Exec(setup, "INSERT INTO EventItem (Name, Description, Mode) VALUES ('Проба', '', 0)");
    EXPECT_GT(zyvtest::QueryLong(setup, "SELECT EventItemID FROM EventItem WHERE Name = 'ПРОБА'"), 0);
    Exec(setup, "DELETE FROM EventItem WHERE Name = 'проба'");

    ASSERT_EQ(Run("Holmtrev", "3 1"), 0);
    EXPECT_EQ(ResultValue("ConvertDBResult"), 1);
    ASSERT_EQ(Run("Yarrowin", "3 1"), 0);
    EXPECT_EQ(ResultValue("CheckDBVersionResult"), 6);
    std::string missing;
    EXPECT_TRUE(HasLatestSchema(setup, missing)) << missing;
    EXPECT_EQ(zyvtest::QueryLong(setup.substr(0, setup.rfind("Schema=")) + "Schema=public;",
                                 "SELECT COUNT(*) FROM information_schema.schemata WHERE schema_name LIKE 'qbsetup%'"),
              2)
        << "the setup schema and its backup";
    drop();
}

}  // namespace
