// Two operator stations on one PostgreSQL configuration, set up as the README
// says: a database and a role of their own on the server, each station's
// server setting and the first station's credential key given to the other
// through the data-folder tool's standard input, then both started at once.
// Each station is its own isolation root; the programs run offscreen.
#include "ScriptLog.h"
#include "odbc/engines.h"

#include <zyvtest/FinishProcess.h>
#include <zyvtest/TempRoot.h>

#include <clientdb/connect.h>
#include <clientdb/credentials.h>
#include <clientdb/recordsets.h>
#include <clientdb/stock.h>
#include <db/afxdb.h>
#include <db/schema.h>
#include <win/process.h>
#include <win/roots.h>
#include <win/sync.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string RandomHex(size_t bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::random_device random;
    std::string text;
    for (size_t i = 0; i < bytes * 2; ++i) text += kDigits[random() % 16];
    return text;
}

using shelltest::Has;
using shelltest::Joined;

std::vector<std::string> Lines(const fs::path& p) { return shelltest::FileLines(p); }

// Runs a statement on the test server as its superuser (outside a transaction:
// CREATE DATABASE needs that); false with the server's text in `error`.
bool ServerExec(const std::string& sql, std::string& error) {
    try {
        CDatabase db;
        db.OpenEx(zyvtest::PostgresServer().c_str());
        db.ExecuteSQL(sql.c_str());
        return true;
    } catch (CDBException* e) {
        error = zyvtest::DbError(e);
        return false;
    }
}

// One station: an isolation root of its own under the test's root.
struct Station {
    std::string name;
    std::string root;
    fs::path logDir;
};

class TwoStations : public zyvtest::RootFixture {
protected:
    void SetUp() override {
        if (!zyvtest::HavePostgres()) GTEST_SKIP() << "PostgreSQL not available (scripts/pg-cluster.sh start)";
        RootFixture::SetUp();
        const std::string tag = std::to_string(::getpid()) + "_" + RandomHex(3);
        database_ = "stations_" + tag;
        role_ = "station_" + tag;
        rolePassword_ = RandomHex(16);
        // The README's server steps: a role that may log in, and a database it owns.
        std::string error;
        ASSERT_TRUE(ServerExec("CREATE ROLE " + role_ + " LOGIN PASSWORD '" + rolePassword_ + "'", error)) << error;
        roleMade_ = true;
        ASSERT_TRUE(ServerExec("CREATE DATABASE " + database_ + " OWNER " + role_, error)) << error;
        databaseMade_ = true;
        for (const char* n : {"first", "second"}) {
            Station s{n, root() + "/" + n, fs::path(root()) / n / "logs"};
            fs::create_directories(s.logDir);
            stations_.push_back(s);
        }
    }
    void TearDown() override {
        std::string error;
        if (databaseMade_) {
            EXPECT_TRUE(ServerExec("DROP DATABASE " + database_ + " WITH (FORCE)", error)) << error;
        }
        if (roleMade_) {
            EXPECT_TRUE(ServerExec("DROP ROLE " + role_, error)) << error;
        }
        RootFixture::TearDown();
    }

    // The station's one setting: the server, the database and the role.
    std::string ServerSetting() const {
        return "Engine=PostgreSQL;Server=" + zyvtest::Env("ZYV_PG_HOST") + ";Port=" + zyvtest::Env("ZYV_PG_PORT") +
               ";Database=" + database_ + ";UID=" + role_ + ";PWD=" + rolePassword_ + ";";
    }

    static std::string Bin(const char* program) { return std::string(std::getenv("ZYV_BIN_DIR")) + "/" + program; }

    // Calls the data-folder tool of a station with text on its standard input
    // (nothing secret on its command line); its exit code.
    int Tool(const Station& s, const std::string& option, const std::string& input, std::string* output = nullptr) {
        const std::string command = Bin("zyv-dbinit") + " " + option + (output ? "" : " >/dev/null");
        FILE* p = nullptr;
        {
            zyvtest::RootSwitch station(s.root);
            p = popen(command.c_str(), output ? "r" : "w");
        }
        if (!p) return -1;
        if (output) {
            char buf[256];
            while (std::fgets(buf, sizeof buf, p)) *output += buf;
        } else {
            std::fputs(input.c_str(), p);
        }
        const int status = pclose(p);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Starts a station's program; the environment it gets is the station's.
    HANDLE Start(const Station& s, const std::string& program, const std::vector<std::string>& args,
                 const std::string& script = "") {
        zyvtest::RootSwitch station(s.root);
        if (!script.empty()) {
            std::ofstream(s.logDir / "script") << script;
            setenv("ZYV_UI_SCRIPT", (s.logDir / "script").c_str(), 1);
            setenv("ZYV_UI_LOG", (s.logDir / "log").c_str(), 1);
        }
        zyv::ProcessStart start;
        start.path = Bin(program.c_str());
        start.args = args;
        HANDLE h = zyv::StartProcess(start);
        unsetenv("ZYV_UI_SCRIPT");
        unsetenv("ZYV_UI_LOG");
        EXPECT_NE(h, nullptr) << program;
        return h;
    }

    // Waits for the process (bounded); its exit code, -1 when it did not end.
    static int Finish(HANDLE h) { return zyvtest::FinishProcess(h, 120000); }

    // Waits until the station's script log holds the line (bounded), or its program ended.
    static bool WaitForLine(const Station& s, const std::string& line, HANDLE running) {
        for (int i = 0; i < 1200; ++i) {
            if (Has(Lines(s.logDir / "log"), line)) return true;
            if (WaitForSingleObject(running, 50) == WAIT_OBJECT_0) return Has(Lines(s.logDir / "log"), line);
        }
        return false;
    }

    // Runs `work` with the station's installation (settings, credential key)
    // as the current one, through the data layer's own connection strings.
    void AsStation(const Station& s, const std::function<void(CDatabase&, const std::string& connect)>& work) {
        zyvtest::RootSwitch station(s.root, true);
        const std::string install = zyv::InstallRoot() + "/";
        const clientdb::ConnectStrings strings = clientdb::BuildConnectStrings(
            install, clientdb::ReadDataFolderFile(install + "BDBFilePath_rsa.dat"), clientdb::LoadDatabaseSettings());
        try {
            CDatabase db;
            db.OpenEx(strings.setup.c_str(), 0);
            work(db, strings.setup);
        } catch (CDBException* e) {
            ADD_FAILURE() << s.name << ": " << zyvtest::DbError(e);
        }
    }

    // Both stations configured from the README: the setting on each, the
    // first one's credential key on the second.
    void Configure() {
        for (const Station& s : stations_) ASSERT_EQ(Tool(s, "--set-server", ServerSetting() + "\n"), 0) << s.name;
        std::string key;
        ASSERT_EQ(Tool(stations_[0], "--print-credential-key", "", &key), 0);
        ASSERT_EQ(key.size(), 65u) << key;
        ASSERT_EQ(Tool(stations_[1], "--set-credential-key", key), 0);
        // The setting is kept where only the station's owner reads it.
        for (const Station& s : stations_) {
            const fs::path reg = fs::path(s.root) / "install" / "registry" / "machine.reg";
            ASSERT_TRUE(fs::exists(reg));
            EXPECT_EQ(fs::status(reg).permissions() & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
        }
    }

    // The first start of both stations at the same moment, as the run command
    // makes it: the databases, then the administrator's first password.
    // Returns the password that was accepted.
    std::string StartBothFirstTime() {
        HANDLE made[2];
        for (int i = 0; i < 2; ++i) made[i] = Start(stations_[i], "zyv-dbinit", {"--demo-recorder", "9"});
        for (int i = 0; i < 2; ++i) EXPECT_EQ(Finish(made[i]), 0) << stations_[i].name;
        const std::string passwords[2] = {"first-" + RandomHex(6), "second-" + RandomHex(6)};
        FILE* given[2];
        for (int i = 0; i < 2; ++i) {
            zyvtest::RootSwitch station(stations_[i].root);
            given[i] = popen((Bin("Talvora") + " --set-first-password").c_str(), "w");
        }
        for (int i = 0; i < 2; ++i)
            if (given[i]) std::fprintf(given[i], "%s\n", passwords[i].c_str()), std::fflush(given[i]);
        int results[2] = {-1, -1};
        for (int i = 0; i < 2; ++i) {
            if (!given[i]) continue;
            const int status = pclose(given[i]);
            results[i] = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        // One station gives the password; the other finds it given.
        EXPECT_TRUE((results[0] == 0 && results[1] == 1) || (results[0] == 1 && results[1] == 0))
            << results[0] << " " << results[1];
        return results[0] == 0 ? passwords[0] : passwords[1];
    }

    std::string database_, role_, rolePassword_;
    bool roleMade_ = false, databaseMade_ = false;
    std::vector<Station> stations_;
};

// Both stations start on the empty database at once: one schema, one set of
// stock rows, one administrator password; each station's journal files stay
// in its own data folder.
TEST_F(TwoStations, StartingTogetherMakeOneSchemaAndOneSetOfStockRows) {
    Configure();
    if (HasFatalFailure()) return;
    StartBothFirstTime();
    AsStation(stations_[1], [&](CDatabase& db, const std::string& connect) {
        for (const clientdb::StockTable& t : clientdb::StockTables())
            EXPECT_EQ(zyvtest::QueryLong(connect, "SELECT COUNT(*) FROM [" + t.table + "]"),
                      static_cast<long>(t.rows.size()))
                << t.table;
        // On a shared server no station registers a demo recorder of its own.
        CRSDevice devices(&db);
        ASSERT_TRUE(devices.Open());
        EXPECT_TRUE(devices.IsEOF());
    });
    for (const Station& s : stations_) {
        EXPECT_TRUE(fs::exists(fs::path(s.root) / "install" / "QHistoryManager.mdb")) << s.name;
        EXPECT_FALSE(fs::exists(fs::path(s.root) / "install" / "QBSetup_rsa.mdb")) << s.name;
    }
}

// The tool refuses a setting it cannot use and keeps the one stored.
TEST_F(TwoStations, TheToolRefusesUnusableSettings) {
    Configure();
    if (HasFatalFailure()) return;
    const Station& s = stations_[1];
    std::string key;
    ASSERT_EQ(Tool(s, "--print-credential-key", "", &key), 0);
    for (const char* bad : {"DRIVER=Microsoft Access Driver (*.mdb);DBQ=/tmp/x.mdb;", "Server=db;Database=cms;",
                            "Engine=PostgreSQL;Server=db;SSLMode=sometimes;"})
        EXPECT_EQ(Tool(s, "--set-server", std::string(bad) + "\n"), 1) << bad;
    for (const std::string bad : {std::string("abc"), std::string(64, 'g'), key.substr(0, 63)})
        EXPECT_EQ(Tool(s, "--set-credential-key", bad + "\n"), 1) << bad;
    clientdb::DatabaseSettings kept;
    {
        zyvtest::RootSwitch station(s.root, true);
        kept = clientdb::LoadDatabaseSettings();
    }
    EXPECT_EQ(kept.server, ServerSetting());
    EXPECT_EQ(kept.credentialKey + "\n", key);
}

// A stock model with channels and its firmware, for the devices the tests add.
struct ModelRow {
    int model = 0, firmware = 0;
};
ModelRow AnyModel(CDatabase& db) {
    ModelRow m;
    CRSFirmware rs(&db);
    rs.m_strSort = "[FirmwareID]";
    if (rs.Open() && !rs.IsEOF()) {
        m.model = rs.m_ModelID;
        m.firmware = rs.m_FirmwareID;
    }
    return m;
}

// The stock administrator's UserID, 0 when he is missing.
int AdminId(CDatabase& db) {
    CRSUser user(&db);
    user.m_strFilter = "[UserName] = 'Администратор'";
    return user.Open() && !user.IsEOF() ? user.m_UserID : 0;
}

// Adds a site of the user's; its key, 0 when the row was not saved (the
// data layer's error in `error`).
int SaveSite(CDatabase& db, int user, const char* name, std::string& error) {
    try {
        CRSSite site(&db);
        site.m_strFilter = "[SiteID] = 0";
        if (!site.Open()) return 0;
        site.AddNew();
        site.m_UserID = user;
        site.m_Name = name;
        site.m_TreeStatusSiteTitle = 1;
        site.m_TreeStatusDeviceTitle = 1;
        site.m_TreeStatusScreenLayoutTitle = 1;
        return site.Update() ? site.GetInsertedKey() : 0;
    } catch (CDBException* e) {
        error = zyvtest::DbError(e);
        return 0;
    }
}

// A device of a stock model with one camera, its password sealed as the
// device manager stores it; the keys (0 when a row was not saved).
std::pair<int, int> AddDeviceWithCamera(CDatabase& db, const CString& name, const CString& camera,
                                        const std::string& password = "") {
    const ModelRow m = AnyModel(db);
    CRSDevice d(&db);
    d.m_strFilter = "[DeviceID] = 0";
    if (!m.model || !d.Open()) return {0, 0};
    d.AddNew();
    d.m_Name = name;
    d.m_ModelID = m.model;
    d.m_FirmwareID = m.firmware;
    d.m_Connection = "127.0.0.1";
    d.m_Port = 9;
    d.m_UserName = "admin";
    d.m_Password = clientdb::SealCredential(password).c_str();
    if (!d.Update()) return {0, 0};
    CRSCamera c(&db);
    c.m_strFilter = "[CameraID] = 0";
    if (!c.Open()) return {d.GetInsertedKey(), 0};
    c.AddNew();
    c.m_DeviceID = d.GetInsertedKey();
    c.m_CameraNumber = 1;
    c.m_Name = camera;
    return {d.GetInsertedKey(), c.Update() ? c.GetInsertedKey() : 0};
}

// A site of the user's with one camera of a device in it.
void AddSite(CDatabase& db, int user, const char* name, int device, int camera) {
    std::string error;
    const int siteId = SaveSite(db, user, name, error);
    ASSERT_GT(siteId, 0) << error;
    CRSSubSiteDevice member(&db);
    member.m_strFilter = "[SubSiteDeviceID] = 0";
    ASSERT_TRUE(member.Open());
    member.AddNew();
    member.m_SiteID = siteId;
    member.m_DeviceID = device;
    member.m_CameraID = camera;
    member.m_CameraNumber = 1;
    member.m_DeviceName = "Вход";
    member.m_CameraName = "Ворота";
    member.m_TreeStatusDevice = 1;
    ASSERT_TRUE(member.Update());
}

// What one station writes through its data layer the other reads: a site, a
// device with its sealed password and a camera's new name, shown in the
// second station's sites pane after its reload (the site manager's close);
// the user's window placement one station saves at its close, taken by the
// other at its next login; the user's own filter and option rows, added once
// when both log him in together.
TEST_F(TwoStations, RowsOneStationWritesTheOtherReadsAfterItsReload) {
    Configure();
    if (HasFatalFailure()) return;
    const std::string password = StartBothFirstTime();
    const std::string devicePassword = "Пароль-" + RandomHex(4);
    int device = 0, camera = 0, admin = 0;
    AsStation(stations_[0], [&](CDatabase& db, const std::string&) {
        admin = AdminId(db);
        ASSERT_GT(admin, 0);
        std::tie(device, camera) = AddDeviceWithCamera(db, "Вход", "Ворота", devicePassword);
        AddSite(db, admin, "Офис", device, camera);
    });
    ASSERT_GT(device, 0);
    ASSERT_GT(camera, 0);
    // Both stations log in; each shows the camera under its first name, then
    // waits for the test's word, reloads and looks again.
    const fs::path written = fs::path(root()) / "written";
    std::string script = "dialog 152 password=" + password +
                         " button=1\n"
                         "dialog 156 button=2\n"
                         "selecttree Ворота\n"
                         "mark shown\n"
                         "waitfile " +
                         written.string() +
                         "\n"
                         "selecttree Склад №2\n"
                         "command 32780\n"
                         "selecttree Склад №2\n"
                         "selecttree Рампа\n";
    // Then rounds in which both reload at once after a device was added.
    constexpr int kRounds = 4;
    const fs::path round = fs::path(root()) / "round";
    for (int k = 1; k <= kRounds; ++k)
        script += "dialog 156 button=2\nmark round " + std::to_string(k - 1) + "\nwaitfile " + round.string() +
                  std::to_string(k) + "\ncommand 32780\n";
    script += "close\n";
    HANDLE running[2];
    for (int i = 0; i < 2; ++i) running[i] = Start(stations_[i], "Talvora", {}, script);
    for (int i = 0; i < 2; ++i) EXPECT_TRUE(WaitForLine(stations_[i], "mark shown", running[i])) << stations_[i].name;
    // The first station adds a second site of the administrator's with the
    // device's camera in it and renames the camera.
    AsStation(stations_[0], [&](CDatabase& db, const std::string&) {
        AddSite(db, admin, "Склад №2", device, camera);
        CRSCamera c(&db);
        c.m_strFilter.Format("[CameraID] = %d", camera);
        ASSERT_TRUE(c.Open() && !c.IsEOF());
        c.Edit();
        c.m_Name = "Рампа";
        ASSERT_TRUE(c.Update());
    });
    std::ofstream(written) << "1\n";
    for (int k = 1; k <= kRounds; ++k) {
        for (int i = 0; i < 2; ++i)
            ASSERT_TRUE(WaitForLine(stations_[i], "mark round " + std::to_string(k - 1), running[i]));
        AsStation(stations_[0], [&](CDatabase& db, const std::string&) {
            CString name, camera;
            name.Format("Регистратор %d", k);
            camera.Format("Камера %d", k);
            EXPECT_GT(AddDeviceWithCamera(db, name, camera).second, 0);
        });
        std::ofstream(round.string() + std::to_string(k)) << "1\n";
    }
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(Finish(running[i]), 0) << stations_[i].name;
        const auto log = Lines(stations_[i].logDir / "log");
        SCOPED_TRACE(stations_[i].name + ":\n" + Joined(log));
        ASSERT_TRUE(Has(log, "frame-shown"));
        for (const std::string& line : log) EXPECT_EQ(line.find("-unexpected"), std::string::npos) << line;
        EXPECT_TRUE(Has(log, "tree-selected Ворота"));
        // Not before the reload; after it, the new site and the camera's new name.
        size_t before = 0, after = 0;
        for (size_t k = 0; k < log.size(); ++k) {
            if (log[k] == "tree-missing Склад №2") before = k;
            if (log[k] == "tree-selected Склад №2") after = k;
        }
        EXPECT_GT(before, 0u);
        EXPECT_GT(after, before);
        EXPECT_TRUE(Has(log, "tree-selected Рампа"));
    }
    // The administrator's window options: where the first station's frame
    // stood when it closed is where the second's stands at its next login
    // (give or take the frame's border, which the stored placement counts).
    const std::string login = "dialog 152 password=" + password + " button=1\n";
    auto frameSize = [&](const Station& st, const std::string& steps) {
        EXPECT_EQ(Finish(Start(st, "Talvora", {}, login + steps + "size 0 0\nclose\n")), 0);
        int w = 0, h = 0;
        for (const std::string& line : Lines(st.logDir / "log")) std::sscanf(line.c_str(), "size %dx%d", &w, &h);
        return std::pair<int, int>(w, h);
    };
    auto near = [](std::pair<int, int> got, int w, int h) {
        return got.first >= w && got.first <= w + 8 && got.second >= h && got.second <= h + 8;
    };
    EXPECT_FALSE(near(frameSize(stations_[1], ""), 1333, 677));
    frameSize(stations_[0], "size 1333 677\n");
    const auto seen = frameSize(stations_[1], "");
    EXPECT_TRUE(near(seen, 1333, 677)) << seen.first << "x" << seen.second;
    // The password the first station sealed opens with the second's key.
    AsStation(stations_[1], [&](CDatabase& db, const std::string& connect) {
        // Both stations logged the administrator in at once: his filter and
        // option rows were added once, not by each.
        for (const auto& [table, key] :
             std::vector<std::pair<std::string, std::string>>{{"FilterDevice", "DeviceID"},
                                                              {"FilterEvent", "EventItemID"},
                                                              {"AlarmFilterDevice", "DeviceID"},
                                                              {"AlarmFilterEvent", "EventItemID"},
                                                              {"AudioOpt", "DeviceID"}}) {
            EXPECT_GT(zyvtest::QueryLong(connect, "SELECT COUNT(*) FROM [" + table + "]"), 0) << table;
            EXPECT_EQ(
                zyvtest::QueryLong(connect, "SELECT COUNT(*) FROM [" + table + "] a, [" + table + "] b WHERE a.[" +
                                                key + "] = b.[" + key + "] AND a.[UserID] = b.[UserID] AND a.[" +
                                                table + "ID] < b.[" + table + "ID]"),
                0)
                << table;
        }
        CRSDevice d(&db);
        d.m_strFilter.Format("[DeviceID] = %d", device);
        ASSERT_TRUE(d.Open() && !d.IsEOF());
        const std::string stored = d.m_Password.GetString();
        EXPECT_TRUE(clientdb::IsSealedCredential(stored));
        EXPECT_EQ(stored.find(devicePassword), std::string::npos);
        EXPECT_EQ(clientdb::OpenCredential(stored), devicePassword);
    });
}

// The server runs in a cluster of the test's own (the test command's one
// serves other tests at the same time): stopped and started again under both
// running stations.
class StationsAcrossARestart : public TwoStations {
protected:
    void SetUp() override {
        if (!zyvtest::HavePostgres()) GTEST_SKIP() << "PostgreSQL not available (scripts/pg-cluster.sh start)";
        for (const char* v : kVariables) saved_.emplace_back(std::getenv(v) != nullptr, zyvtest::Env(v));
        std::string out;
        ASSERT_EQ(Cluster("zyv_pg_start >&2 && env | grep '^ZYV_PG_'", &out), 0);
        std::istringstream lines(out);
        for (std::string l; std::getline(lines, l);) {
            const size_t eq = l.find('=');
            if (eq != std::string::npos) setenv(l.substr(0, eq).c_str(), l.substr(eq + 1).c_str(), 1);
        }
        own_ = zyvtest::Env("ZYV_PG_DIR");
        ASSERT_FALSE(own_.empty());
        TwoStations::SetUp();
    }
    void TearDown() override {
        TwoStations::TearDown();
        if (!own_.empty()) Cluster("zyv_pg_stop");
        for (size_t i = 0; i < saved_.size(); ++i) {
            if (saved_[i].first) setenv(kVariables[i], saved_[i].second.c_str(), 1);
            else unsetenv(kVariables[i]);
        }
    }
    // Runs functions of the cluster script on this test's cluster.
    int Cluster(const std::string& commands, std::string* output = nullptr) {
        const std::string line =
            "bash -c 'source \"" + zyvtest::Env("ZYV_SOURCE_DIR") + "/scripts/pg-cluster.sh\" && " + commands + "'";
        FILE* p = popen(line.c_str(), "r");
        if (!p) return -1;
        char buf[512];
        while (std::fgets(buf, sizeof buf, p))
            if (output) *output += buf;
        const int status = pclose(p);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    static constexpr const char* kVariables[] = {"ZYV_PG_DIR",  "ZYV_PG_HOST",     "ZYV_PG_PORT",
                                                 "ZYV_PG_USER", "ZYV_PG_PASSWORD", "ZYV_PG_DATABASE"};
    std::vector<std::pair<bool, std::string>> saved_;  // set before, and the value
    std::string own_;
};

// Both stations run while the server stops and starts again: they stay up,
// a write while it is away fails with the server's error (nothing reported
// as saved), and afterwards each station's reload reconnects and shows what
// the other saved; every row saved before the stop is still there.
TEST_F(StationsAcrossARestart, BothStationsGoOnAndNoSavedRowIsLost) {
    Configure();
    if (HasFatalFailure()) return;
    const std::string password = StartBothFirstTime();
    int admin = 0;
    std::string error;
    AsStation(stations_[1], [&](CDatabase& db, const std::string&) {
        admin = AdminId(db);
        ASSERT_GT(admin, 0);
        EXPECT_GT(SaveSite(db, admin, "Офис", error), 0) << error;
    });
    const fs::path down = fs::path(root()) / "down", up = fs::path(root()) / "up";
    const std::string script = "dialog 152 password=" + password +
                               " button=1\n"
                               "dialog 156 button=2\n"
                               "selecttree Офис\n"
                               "mark shown\n"
                               "waitfile " +
                               down.string() +
                               "\n"
                               "mark alive-while-down\n"
                               "waitfile " +
                               up.string() +
                               "\n"
                               "command 32780\n"
                               "selecttree Офис\n"
                               "selecttree Склад №2\n"
                               "close\n";
    HANDLE running[2];
    for (int i = 0; i < 2; ++i) running[i] = Start(stations_[i], "Talvora", {}, script);
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(WaitForLine(stations_[i], "mark shown", running[i])) << stations_[i].name;
    // Connections of the data layer that live across the restart: one that
    // holds a server lock and writes while the server is away, one left idle.
    CDatabase kept, idle;
    std::string connect;
    AsStation(stations_[1], [&](CDatabase&, const std::string& c) {
        connect = c;
        kept.OpenEx(c.c_str(), 0);
        idle.OpenEx(c.c_str(), 0);
    });
    ASSERT_TRUE(kept.IsOpen() && idle.IsOpen());
    auto held = std::make_unique<zyv::db::ServerLock>(kept, 7, "across the restart");
    const std::string cluster = "export ZYV_PG_DIR=" + own_ + " ZYV_PG_PORT=" + zyvtest::Env("ZYV_PG_PORT") + " && ";
    ASSERT_EQ(Cluster(cluster + "zyv_pg_pause"), 0);
    std::ofstream(down) << "1\n";
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(WaitForLine(stations_[i], "mark alive-while-down", running[i])) << stations_[i].name;
    // A write while the server is away fails with the driver's error, and
    // the connection then counts as closed; a new one cannot be opened.
    error.clear();
    EXPECT_EQ(SaveSite(kept, admin, "Ангар", error), 0);
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(kept.IsOpen());
    bool opened = false;
    try {
        CDatabase again;
        opened = again.OpenEx(connect.c_str(), 0);
    } catch (CDBException* e) {
        EXPECT_FALSE(zyvtest::DbError(e).empty());
    }
    EXPECT_FALSE(opened);
    ASSERT_EQ(Cluster(cluster + "zyv_pg_resume"), 0);
    // The idle one, unused for a while, counts as closed too: the code that
    // reopens a closed connection before its use gets a working one.
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    EXPECT_FALSE(idle.IsOpen());
    kept.OpenEx(connect.c_str(), 0);
    EXPECT_TRUE(kept.IsOpen());
    held.reset();  // its session is gone: nothing to release on the new one
    EXPECT_EQ(zyvtest::QueryLong(connect, "SELECT COUNT(*) FROM [Site] WHERE [Name] = 'Ангар'"), 0);
    AsStation(stations_[0], [&](CDatabase& db, const std::string&) {
        error.clear();
        EXPECT_GT(SaveSite(db, admin, "Склад №2", error), 0) << error;
    });
    std::ofstream(up) << "1\n";
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(Finish(running[i]), 0) << stations_[i].name;
        const auto log = Lines(stations_[i].logDir / "log");
        SCOPED_TRACE(stations_[i].name + ":\n" + Joined(log));
        EXPECT_EQ(std::count(log.begin(), log.end(), "tree-selected Офис"), 2);
        EXPECT_TRUE(Has(log, "tree-selected Склад №2"));
        for (const std::string& line : log) EXPECT_EQ(line.find("-unexpected"), std::string::npos) << line;
    }
}

// A station that reloads its configuration while the server is away says
// that it cannot reach its database and ends (as with a station's own
// database gone); started again once the server is back, it works.
TEST_F(StationsAcrossARestart, AReloadWhileTheServerIsAwayIsReported) {
    Configure();
    if (HasFatalFailure()) return;
    const std::string password = StartBothFirstTime();
    const Station& s = stations_[0];
    const fs::path down = fs::path(root()) / "down";
    const std::string login = "dialog 152 password=" + password + " button=1\n";
    HANDLE h = Start(s, "Talvora", {},
                     login + "box 1\ndialog 156 button=2\nmark shown\nwaitfile " + down.string() +
                         "\ncommand 32780\nmark after-reload\n");
    ASSERT_TRUE(WaitForLine(s, "mark shown", h));
    const std::string cluster = "export ZYV_PG_DIR=" + own_ + " ZYV_PG_PORT=" + zyvtest::Env("ZYV_PG_PORT") + " && ";
    ASSERT_EQ(Cluster(cluster + "zyv_pg_pause"), 0);
    std::ofstream(down) << "1\n";
    EXPECT_EQ(Finish(h), 0);
    auto log = Lines(s.logDir / "log");
    EXPECT_TRUE(Has(log, "box Не установлен ODBC-драйвер для доступа.")) << Joined(log);
    ASSERT_EQ(Cluster(cluster + "zyv_pg_resume"), 0);
    std::error_code ec;
    fs::remove(s.logDir / "log", ec);
    EXPECT_EQ(Finish(Start(s, "Talvora", {}, login + "close\n")), 0);
    log = Lines(s.logDir / "log");
    EXPECT_TRUE(Has(log, "frame-shown")) << Joined(log);
    for (const std::string& line : log) EXPECT_EQ(line.find("-unexpected"), std::string::npos) << line;
}

}  // namespace
