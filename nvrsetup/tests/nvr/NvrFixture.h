// The fixture of the tests against the simulated NVR: the catalogs made on
// the test server, the recorder in this process, and the program run as the
// launcher starts it, pumped until it ends.
#pragma once

#include <quorlan/MainFrame.h>
#include <quorlan/Quorlan.h>

#include <nvrcatalog/NvrCatalog.h>
#include <nvrsim/NvrSim.h>
#include <zyvtest/Pump.h>
#include <zyvtest/TempRoot.h>

#include <clientdb/connect.h>
#include <mfc/msgbox.h>

#include "odbc/engines.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

extern CQuorlanApp theApp;

// The folder of the test program (the partner programs lie beside it).
inline std::string TestsDir() {
    std::error_code ec;
    return std::filesystem::read_symlink("/proc/self/exe", ec).parent_path().string();
}

inline constexpr char kSaPassword[] = "Catalog-Secret-7";

class QuorlanNvr : public zyvtest::RootFixture {
protected:
    void SetUp() override {
        RootFixture::SetUp();
        if (!zyvtest::HavePostgres()) GTEST_SKIP() << "PostgreSQL not available";
        static bool inited = false;
        if (!inited) ASSERT_TRUE(AfxWinInit());
        inited = true;
        lock_ = std::make_unique<zyvtest::ServerNameLock>("nvrsetupinfo");
        nvrcatalog::Seed seed;
        seed.channels = 8;
        seed.adminPassword = "Adm'in1";
        std::string error;
        ASSERT_TRUE(nvrcatalog::CreateNvrCatalogs(zyvtest::PostgresServer(), kSaPassword, seed, error)) << error;
        clientdb::DatabaseSettings settings = clientdb::LoadDatabaseSettings();
        settings.nvrPassword = kSaPassword;
        ASSERT_TRUE(clientdb::StoreDatabaseSettings(settings));
        cfg_.password = "4321";
        cfg_.channelCount = 8;
        cfg_.setupDbPort = static_cast<std::uint16_t>(std::atoi(zyvtest::Env("ZYV_PG_PORT").c_str()));
    }
    void TearDown() override {
        theApp.m_data.CloseDatabases();
        if (sim_) sim_->Stop();
        sim_.reset();
        lock_.reset();
        RootFixture::TearDown();
    }
    void StartSim() {
        sim_ = std::make_unique<nvrsim::NvrSim>(cfg_);
        std::string error;
        ASSERT_TRUE(sim_->Start(&error)) << error;
    }
    std::string Setup() const {
        return nvrcatalog::CatalogConnect("127.0.0.1", cfg_.setupDbPort, nvrcatalog::kNvrSetupInfo, kSaPassword);
    }
    std::string Files() const {
        return nvrcatalog::CatalogConnect("127.0.0.1", cfg_.setupDbPort, nvrcatalog::kNvrFileInfo, kSaPassword);
    }
    void Exec(const std::string& connect, const std::string& sql) {
        CADODataBase db;
        ASSERT_TRUE(db.Open(connect.c_str()));
        ASSERT_TRUE(db.Execute(sql.c_str())) << sql << ": " << db.GetLastErrorString().GetString();
    }

    // The first column of every row, joined by commas.
    static std::string Column(const std::string& connect, const std::string& sql) {
        CADODataBase db;
        if (!db.Open(connect.c_str())) return "?";
        CADORecordSet rs;
        try {
            db.OpenRecordSet(sql.c_str(), rs);
        } catch (const _com_error& e) {
            return e.Description();
        }
        std::string out;
        for (; !rs.IsEOF(); rs.MoveNext()) out += (out.empty() ? "" : ",") + std::string(rs.GetString(0).GetString());
        return out;
    }

    // Starts the frame as the launcher would and pumps until it is gone;
    // whileSheet runs once the setup sheet is up, then the sheet is cancelled.
    // False when the program did not end in time.
    bool RunProgram(const std::string& commandLine, std::function<void(CPropertySheet*)> whileSheet = {}) {
        sheetSeen_ = false;
        onSheet_ = std::move(whileSheet);
        void* prevContext = nullptr;
        zyv::ModalDialogHook prev = zyv::SetModalDialogHook(&QuorlanNvr::Hook, this, &prevContext);
        bool ended = false;
        if (theApp.TakeCommandLine(commandLine, nullptr) && theApp.CreateMainFrame(false))
            ended = zyvtest::PumpMessagesUntil([] { return theMainFrame == nullptr; }, 2400);
        zyv::SetModalDialogHook(prev, prevContext);
        return ended;
    }
    static void Hook(void* self, HWND hDlg, UINT id) {
        auto* t = static_cast<QuorlanNvr*>(self);
        if (!theMainFrame || !theMainFrame->m_pRunningSheet || theMainFrame->m_pRunningSheet->GetSafeHwnd() != hDlg)
            return;
        t->sheetSeen_ = true;
        char caption[64] = {};
        ::GetWindowText(hDlg, caption, sizeof caption);
        t->sheetCaption_ = caption;
        t->tabs_.clear();
        for (int i = 0; i < theMainFrame->m_pRunningSheet->GetPageCount(); ++i)
            t->tabs_.push_back(theMainFrame->m_pRunningSheet->GetPage(i)->GetTabText().GetString());
        if (t->onSheet_) t->onSheet_(theMainFrame->m_pRunningSheet);
        if (::IsWindow(hDlg)) ::PostMessage(hDlg, WM_COMMAND, IDCANCEL, 0);
    }
    std::string Line(const char* password = "4321") const {
        return "127.0.0.1 " + std::to_string(sim_->ControlPort()) + " admin " + password;
    }

    // The lines a partner program under this name wrote (quorlan-partner).
    std::vector<std::string> PartnerLog(const std::string& program) const {
        std::vector<std::string> lines;
        std::ifstream in(root() + "/partner-" + program + ".log");
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        return lines;
    }

    nvrsim::NvrSimConfig cfg_;
    std::unique_ptr<nvrsim::NvrSim> sim_;
    std::unique_ptr<zyvtest::ServerNameLock> lock_;
    bool sheetSeen_ = false;
    std::string sheetCaption_;
    std::vector<std::string> tabs_;
    std::function<void(CPropertySheet*)> onSheet_;
};
