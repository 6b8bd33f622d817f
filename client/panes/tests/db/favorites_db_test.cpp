// The favourites list on both engines: the cameras marked Favorite, in
// device and camera order, whatever the engine calls true.
#include <clientdb/recordsets.h>
#include <clientdb/schema.h>
#include <shell/UserCache.h>

#include "odbc/engines.h"

#include <utility>

namespace {

class FavoritesStore : public zyvtest::BothEngines {
protected:
    void SetUp() override {
        BothEngines::SetUp();
        // A skip or fatal failure in the base's SetUp does not end this function, so it must
        // return by itself before touching the database.
        if (IsSkipped() || HasFatalFailure()) return;
        zyv::db::CreateSchema(db_, clientdb::SetupDatabaseDef());
    }
    void AddCamera(int device, int number, bool favorite) {
        CRSCamera rs(&db_);
        rs.m_strFilter = "[CameraID] = 0";
        // A failed ASSERT leaves only this helper. The test is marked failed but runs on.
        ASSERT_TRUE(rs.Open());
        rs.AddNew();
        rs.m_DeviceID = device;
        rs.m_CameraNumber = number;
        rs.m_Name = "Камера";
        rs.m_Favorite = favorite;
        ASSERT_TRUE(rs.Update());
        rs.Close();
    }
};

TEST_P(FavoritesStore, OnlyMarkedCamerasInDeviceAndCameraOrder) {
    // Added out of order on purpose: the marked ones go in as 7/2, 3/4, 7/1 and must come back as
    // 3/4, 7/1, 7/2.
    AddCamera(7, 2, true);
    AddCamera(3, 1, false);
    AddCamera(3, 4, true);
    AddCamera(7, 1, true);
    // The list starts with a stale entry, which the read must discard rather than append to.
    std::vector<tagFavoriteCamera> list{{99, 99}};
    ASSERT_TRUE(ReadFavoriteCameras(&db_, list));
    std::vector<std::pair<int, int>> got;
    for (const tagFavoriteCamera& f : list) got.emplace_back(f.DeviceID, f.CameraNumber);
    EXPECT_EQ(got, (std::vector<std::pair<int, int>>{{3, 4}, {7, 1}, {7, 2}}));
}

ZYV_BOTH_ENGINES(FavoritesStore);

}  // namespace
