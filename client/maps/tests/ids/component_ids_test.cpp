// Provisional place ids never name a stored place.
#include <clientdb/recordsets.h>
#include <clientdb/schema.h>
#include <maps/MapComponentIds.h>
#include <shell/UserCache.h>

#include "odbc/engines.h"

using zyvtest::BothEngines;

namespace {

// Checks that provisional ids come from the global counter _nMapKey, and that the counter jumps
// past the largest stored MapComponentsID once the table has overtaken it. The test sets the
// counter itself, as it is shared state.
class ProvisionalIds : public BothEngines {
protected:
    void SetUp() override {
        BothEngines::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        zyv::db::CreateSchema(db_, clientdb::SetupDatabaseDef());
    }
    void StorePlace() {
        CRSMapComponents rs(&db_);
        rs.Open();
        rs.AddNew();
        rs.m_UserID = 1;
        rs.Update();
    }
};

TEST_P(ProvisionalIds, StayAboveEveryStoredPlaceAndNeverRepeat) {
    _nMapKey = 30000;
    EXPECT_EQ(30000, NewProvisionalMapComponentsId(&db_));
    EXPECT_EQ(30001, NewProvisionalMapComponentsId(&db_));
    // A table that has grown past the counter pushes it on.
    StorePlace();
    db_.ExecuteSQL("INSERT INTO [MapComponents] ([MapComponentsID], [UserID]) VALUES (30005, 1)");
    _nMapKey = 30002;
    // The largest stored id is 30005 and the counter stands at 30002, so 30005 + 1 is given and
    // counting goes on from there.
    EXPECT_EQ(30006, NewProvisionalMapComponentsId(&db_));
    EXPECT_EQ(30007, NewProvisionalMapComponentsId(&db_));
    EXPECT_EQ(-1, NewProvisionalMapComponentsId(nullptr));
}

ZYV_BOTH_ENGINES(ProvisionalIds);

}  // namespace
