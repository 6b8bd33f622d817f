// A fresh setup database on both engines for the setup dialogs' tests: the
// stock rows (the administrator, event and action items, models and the
// list layouts), the administrator logged in, message boxes scripted, and
// small helpers to run a statement, add a row and count rows.
#pragma once

#include "odbc/engines.h"

#include <clientdb/recordsets.h>
#include <clientdb/schema.h>
#include <mfc/msgbox.h>
#include <shell/Talvora.h>
#include <shell/UserCache.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace setupdbtest {

inline CTalvoraApp& App() {
    static CTalvoraApp app;
    return app;
}

class SetupDbTest : public zyvtest::RootedEngines {
protected:
    void SetUp() override {
        RootedEngines::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_TRUE(AfxWinInit());
        App();
        std::string err;
        ASSERT_TRUE(clientdb::CreateSetupDatabaseAt(scratch_->Connect(), clientdb::kSetupRevisionLatest, err)) << err;
        _strSetupDBConnect = scratch_->Connect().c_str();
        if (App().m_dbSetup.IsOpen()) App().m_dbSetup.Close();
        _UserInfo = tagLoginUserInfo{};
        _UserInfo.UserID = 1;
        _UserInfo.UserGroupID = 1;
        boxes_ = std::make_unique<zyv::MessageBoxScript>();
    }
    void TearDown() override {
        if (boxes_) {
            for (const std::string& f : boxes_->Failures()) ADD_FAILURE() << "unexpected box: " << f;
            boxes_.reset();
        }
        if (App().m_dbSetup.IsOpen()) App().m_dbSetup.Close();
        RootedEngines::TearDown();
    }
    void Run(const char* sql) {
        try {
            db_.ExecuteSQL(sql);
        } catch (CDBException* e) {
            ADD_FAILURE() << zyvtest::DbError(e) << " in " << sql;
        }
    }
    // A row filled by fill; the key its insert wrote.
    template <class RS, class Fill>
    int Insert(Fill&& fill) {
        RS rs(&db_);
        rs.m_strFilter = "1 = 0";
        EXPECT_TRUE(rs.Open());
        rs.AddNew();
        fill(rs);
        EXPECT_TRUE(rs.Update());
        int key = rs.GetInsertedKey();
        rs.Close();
        return key;
    }
    template <class RS>
    int Count(const char* filter = "") {
        RS rs(&db_);
        rs.m_strFilter = filter;
        int n = 0;
        if (rs.Open())
            for (; !rs.IsEOF(); rs.MoveNext()) ++n;
        return n;
    }

    std::unique_ptr<zyv::MessageBoxScript> boxes_;
};

}  // namespace setupdbtest
