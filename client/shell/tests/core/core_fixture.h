// A fresh installation per test: an isolation root, the setup and event-log
// databases made by EnsureDatabases (SQLite), the application object's
// connections pointed at them, the logged-in user, and small row writers.
#pragma once

#include <clientdb/connect.h>
#include <clientdb/recordsets.h>
#include <clientdb/schema.h>
#include <mfc/msgbox.h>
#include <shell/MainFrame.h>
#include <shell/Talvora.h>
#include <shell/UserCache.h>
#include <zyvtest/ScratchFolder.h>
#include <zyvtest/TempRoot.h>
#include <win/roots.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

namespace coretest {

inline CTalvoraApp& App() {
    static CTalvoraApp app;
    return app;
}

// The process's message channel (FindWindow's table, its socket) lives in the
// runtime folder of the root it first used, for the process's life: every
// test's root points its run folder at one folder of the whole run, so that a
// window made in a later test is still found by title. Removed at the end.
inline const std::string& SharedRuntimeFolder() {
    static std::string folder = [] {
        const std::string made = zyvtest::NewScratchFolder("zyvtest-run");
        static struct Remover {
            std::string path;
            ~Remover() {
                std::error_code ec;
                if (!path.empty()) std::filesystem::remove_all(path, ec);
            }
        } remover{made};
        return made;
    }();
    return folder;
}

class CoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(AfxWinInit());
        App();
        root_ = std::make_unique<zyvtest::TempRoot>();
        ASSERT_FALSE(SharedRuntimeFolder().empty());
        std::error_code ec;
        std::filesystem::create_directory_symlink(SharedRuntimeFolder(), root_->path() + "/run", ec);
        ASSERT_FALSE(ec) << ec.message();
        zyv::ResetRoots();
        std::string folder = root_->path() + "/";
        clientdb::ConnectStrings c = clientdb::BuildConnectStrings(folder, "", clientdb::DatabaseSettings{});
        c.setup = SetupConnect(c.setup);
        if (HasFatalFailure() || IsSkipped()) return;
        std::string err;
        ASSERT_TRUE(clientdb::EnsureDatabases(c.setup, c.eventLog, err)) << err;
        _strDataFolder = c.dataFolder.c_str();
        _strSetupDBConnect = c.setup.c_str();
        _strEventLogDBConnect = c.eventLog.c_str();
        _UserInfo = tagLoginUserInfo{};
        _UserInfo.UserID = 1;
        _UserInfo.UserGroupID = 1;
        std::strcpy(_UserInfo.UserName, "Оператор");
        ASSERT_TRUE(App().m_dbSetup.OpenEx(_strSetupDBConnect));
        _nEventDeviceKey = 10000;
        // Any box a test does not script is a failure.
        boxes_ = std::make_unique<zyv::MessageBoxScript>();
    }
    void TearDown() override {
        if (boxes_) {
            for (const std::string& f : boxes_->Failures()) ADD_FAILURE() << "unexpected box: " << f;
            boxes_.reset();
        }
        if (App().m_dbSetup.IsOpen()) App().m_dbSetup.Close();
        if (App().m_dbEventLog.IsOpen()) App().m_dbEventLog.Close();
        App().FreeDeviceCache();
        App().FreeGroupRights();
        _FilterDeviceCache.clear();
        _FilterEventCache.clear();
        root_.reset();
    }

    CDatabase& Db() { return App().m_dbSetup; }
    // The setup database's connection: the installation's own (SQLite) unless
    // a fixture gives another (a PostgreSQL server's).
    virtual std::string SetupConnect(const std::string& local) { return local; }

    // A model row (ModelID given) with its counts.
    void AddModel(int modelID, const char* name, int channels, int inputs = 4, int relays = 2) {
        CRSModel rs(&Db());
        rs.m_strFilter.Format("[ModelID] = %d", modelID);
        ASSERT_TRUE(rs.Open());
        if (rs.IsEOF()) {
            rs.AddNew();
            rs.m_ModelID = modelID;
            rs.m_ModelName = name;
            rs.m_NumberOfChannels = channels;
            rs.m_NumberOfSensorInputs = inputs;
            rs.m_NumberOfRelayOutputs = relays;
            rs.m_NumberOfAudioInputs = 1;
            rs.m_NumberOfAudioOutputs = 1;
            ASSERT_TRUE(rs.Update());
        }
        rs.Close();
    }
    // A device row; returns its DeviceID.
    int AddDevice(const char* name, int modelID, const char* password = "") {
        const int fw = Firmware();
        CRSDevice rs(&Db());
        rs.m_strFilter = "[DeviceID] = 0";
        EXPECT_TRUE(rs.Open());
        rs.AddNew();
        rs.m_Name = name;
        rs.m_ModelID = modelID;
        rs.m_FirmwareID = fw;
        rs.m_Connection = "127.0.0.1";
        rs.m_Port = 9000;
        rs.m_Password = password;
        EXPECT_TRUE(rs.Update());
        rs.Close();
        CRSDevice q(&Db());
        q.m_strFilter = "[Name] = ?";
        q.AddFilterParam(CString(name));
        q.m_strSort = "[DeviceID]";
        EXPECT_TRUE(q.Open());
        int id = -1;
        while (!q.IsEOF()) {
            id = q.m_DeviceID;
            q.MoveNext();
        }
        q.Close();
        return id;
    }
    void AddCamera(int deviceID, int number, const char* name) {
        CRSCamera rs(&Db());
        rs.m_strFilter = "[CameraID] = 0";
        ASSERT_TRUE(rs.Open());
        rs.AddNew();
        rs.m_DeviceID = deviceID;
        rs.m_CameraNumber = number;
        rs.m_Name = name;
        ASSERT_TRUE(rs.Update());
        rs.Close();
    }
    template <class RS>
    int CountRows(const char* filter) {
        RS rs(&Db());
        rs.m_strFilter = filter;
        EXPECT_TRUE(rs.Open());
        int n = 0;
        while (!rs.IsEOF()) {
            ++n;
            rs.MoveNext();
        }
        rs.Close();
        return n;
    }

    // The firmware row devices are given (made on first use).
    int Firmware() {
        if (firmware_ > 0) return firmware_;
        CRSFirmware rs(&Db());
        rs.m_strFilter = "[FirmwareID] = 0";
        EXPECT_TRUE(rs.Open());
        rs.AddNew();
        rs.m_ModelID = 0x70007;
        rs.m_FirmwareName = "ПО 1.0";
        EXPECT_TRUE(rs.Update());
        rs.Close();
        CRSFirmware q(&Db());
        q.m_strFilter = "[FirmwareName] = ?";
        q.AddFilterParam(CString("ПО 1.0"));
        EXPECT_TRUE(q.Open());
        firmware_ = q.IsEOF() ? 0 : q.m_FirmwareID;
        q.Close();
        return firmware_;
    }

    std::unique_ptr<zyvtest::TempRoot> root_;
    std::unique_ptr<zyv::MessageBoxScript> boxes_;
    int firmware_ = 0;
};

}  // namespace coretest
