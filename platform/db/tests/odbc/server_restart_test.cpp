// The PostgreSQL server stopped and started again under an open connection:
// a private cluster of its own (the test command's server serves the other
// tests meanwhile), made by the project's cluster script.
#include <gtest/gtest.h>

#include <db/ado.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>

namespace {

std::string Shell(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
    return out;
}

class ServerRestart : public testing::Test {
protected:
    void SetUp() override {
        const char* src = std::getenv("ZYV_SOURCE_DIR");
        if (!src || Shell("ls /usr/lib/postgresql/*/bin/initdb 2>/dev/null").empty()) GTEST_SKIP() << "no PostgreSQL";
        script_ = std::string(src) + "/scripts/pg-cluster.sh";
        // The script's variables of a cluster of this test's own.
        std::istringstream in(
            Shell("bash -c 'source " + script_ + " start >/dev/null && env | grep ^ZYV_PG_' </dev/null 2>&1"));
        for (std::string line; std::getline(in, line);) {
            const size_t eq = line.find('=');
            if (eq != std::string::npos) env_[line.substr(0, eq)] = line.substr(eq + 1);
        }
        ASSERT_FALSE(env_["ZYV_PG_DIR"].empty()) << "the private cluster did not start";
    }
    void TearDown() override {
        if (!env_["ZYV_PG_DIR"].empty()) Control("ZYV_PG_DIR=" + env_["ZYV_PG_DIR"] + " zyv_pg_stop");
    }
    // A function of the cluster script, run with this cluster's variables.
    std::string Control(const std::string& call) {
        return Shell("bash -c 'source " + script_ + "; " + call + "' 2>&1");
    }
    // Stops the server keeping its data, or starts it again on its port.
    bool Server(const char* action) {
        const std::string call = std::string(action) == "stop" ? "zyv_pg_pause" : "zyv_pg_resume";
        return Control("export ZYV_PG_DIR=" + env_["ZYV_PG_DIR"] + " ZYV_PG_PORT=" + env_["ZYV_PG_PORT"] + "; " + call +
                       " && echo done")
                   .find("done") != std::string::npos;
    }
    std::string Connect() {
        return "Engine=PostgreSQL;Server=127.0.0.1;Port=" + env_["ZYV_PG_PORT"] +
               ";Database=" + env_["ZYV_PG_DATABASE"] + ";UID=" + env_["ZYV_PG_USER"] +
               ";PWD=" + env_["ZYV_PG_PASSWORD"] + ";Schema=restart;";
    }
    std::string script_;
    std::map<std::string, std::string> env_;
};

// The statement after the stop reports the loss at once and the connection
// counts as closed; once the server is back it opens again as the callers
// do, and no row saved before is lost.
TEST_F(ServerRestart, TheNextStatementReportsAndTheOneAfterTheReturnSucceeds) {
    CADODataBase ado;
    ASSERT_TRUE(ado.Open(Connect().c_str())) << ado.GetLastErrorString().GetString();
    ASSERT_TRUE(ado.Execute("CREATE TABLE Device (DeviceID COUNTER, Name TEXT(255))"));
    ASSERT_TRUE(ado.Execute("INSERT INTO Device (Name) VALUES (?)", {CString("NVR 1")}));
    ASSERT_TRUE(Server("stop"));
    EXPECT_FALSE(ado.Execute("INSERT INTO Device (Name) VALUES (?)", {CString("NVR 2")}));
    EXPECT_FALSE(ado.GetLastErrorString().IsEmpty());
    EXPECT_FALSE(ado.IsOpen());
    ASSERT_TRUE(Server("start"));
    ASSERT_TRUE(ado.Open(Connect().c_str())) << ado.GetLastErrorString().GetString();
    EXPECT_TRUE(ado.Execute("INSERT INTO Device (Name) VALUES (?)", {CString("NVR 2")}))
        << ado.GetLastErrorString().GetString();
    CADORecordSet rs(&ado);
    rs.Open("SELECT count(*) FROM Device");
    EXPECT_EQ(rs.GetLong(0), 2);
}

}  // namespace
