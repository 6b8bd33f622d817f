// The video options of a user and camera on both engines: one row per user
// and camera, edited by a second save, and none for a camera without a row.
#include <clientdb/recordsets.h>
#include <clientdb/schema.h>
#include <panes/DialogVideoOptions.h>

#include "odbc/engines.h"

namespace {

class VideoOpt2Store : public zyvtest::BothEngines {
protected:
    void SetUp() override {
        BothEngines::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        zyv::db::CreateSchema(db_, clientdb::SetupDatabaseDef());
    }
    std::vector<std::array<int, 6>> Rows() {
        std::vector<std::array<int, 6>> v;
        CRSVideoOpt2 rs(&db_);
        if (!rs.Open()) return v;
        for (; !rs.IsEOF(); rs.MoveNext())
            v.push_back(
                {rs.m_UserID, rs.m_CameraID, rs.m_VideoFormatValue, rs.m_ResolutionValue, rs.m_ATC != 0, rs.m_ModelID});
        rs.Close();
        return v;
    }
};

TEST_P(VideoOpt2Store, OneRowPerUserAndCamera) {
    VideoOpt2Values v{3, 41, 2, 5, 30, 0, 1, 28, -1, 0x10016};
    EXPECT_EQ(SaveVideoOpt2(&db_, v), 1);
    v.ResolutionValue = 7;
    v.ATC = 0;
    EXPECT_EQ(SaveVideoOpt2(&db_, v), 1);
    VideoOpt2Values other = v;
    other.UserID = 4;
    EXPECT_EQ(SaveVideoOpt2(&db_, other), 1);
    VideoOpt2Values none = v;
    none.CameraID = -1;
    EXPECT_EQ(SaveVideoOpt2(&db_, none), 0);
    EXPECT_EQ(Rows(), (std::vector<std::array<int, 6>>{{3, 41, 28, 7, 0, 0x10016}, {4, 41, 28, 7, 0, 0x10016}}));
}

ZYV_BOTH_ENGINES(VideoOpt2Store);

}  // namespace
