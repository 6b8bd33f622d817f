// Map groups and layers stored, renamed and deleted with all that is in them.
#include <clientdb/recordsets.h>
#include <clientdb/schema.h>
#include <maps/MapGroupRows.h>
#include <win/utf8text.h>

#include <string>

#include "odbc/engines.h"

using zyvtest::BothEngines;
using namespace mapstore;

namespace {

// Runs the map group storage functions against a real database and reads the tables back to see
// what they left there. SetUp creates the tables, AddGroup stores a group with its layers through
// the code under test, and Count looks at one table through its recordset. The tests then load,
// rewrite or delete by the ids that AddGroup returned. Picture and component rows, which AddGroup
// does not make, are written with plain SQL through Exec.
class GroupRows : public BothEngines {
protected:
    void SetUp() override {
        BothEngines::SetUp();
        // A fatal failure or a skip in the base SetUp only returns from that function, so it has
        // to be asked about here before db_ is used.
        if (IsSkipped() || HasFatalFailure()) return;
        zyv::db::CreateSchema(db_, clientdb::SetupDatabaseDef());
    }
    // Takes one layout size per layer and returns the id of the stored group. For {2, 1} it passes
    // layers numbered 1 and 2 with sizes 2 and 1, LastLayer set on the second alone; an empty list
    // passes a group with no layers.
    LONG AddGroup(LONG user, const char* name, std::initializer_list<int> layouts) {
        tagMapGroupInfo g;
        zyv::Utf8CopyToField(g.Name, name);
        zyv::Utf8CopyToField(g.Description, "этаж");
        g.LayerCount = static_cast<int>(layouts.size());
        std::vector<tagMapGroupLayerInfo> layers;
        int n = 0;
        for (int size : layouts) {
            tagMapGroupLayerInfo l;
            l.MapGroupLayerID = n;  // provisional
            zyv::Utf8CopyToField(l.Name, ("Слой " + std::to_string(n + 1)).c_str());
            // The name above used n + 1 before this increment and LastLayer below uses n after it,
            // so name, number and last mark agree.
            l.LayerNumber = ++n;
            l.LastLayer = n == g.LayerCount;
            l.LayoutSize = size;
            layers.push_back(l);
        }
        return InsertMapGroupWithLayers(&db_, 1, user, g, layers);
    }
    template <class RS>
    int Count(const std::string& where) {
        int n = 0;
        RS rs(&db_);
        rs.m_strFilter = where.c_str();
        rs.Open();
        for (; !rs.IsEOF(); rs.MoveNext()) ++n;
        rs.Close();
        return n;
    }
    void Exec(const std::string& sql) { db_.ExecuteSQL(sql.c_str()); }
};

TEST_P(GroupRows, ANewGroupsLayersJoinItsOwnRowAndOnlyTheOwnersGroupsLoad) {
    const LONG a = AddGroup(1, "Здание", {2, 1});
    const LONG other = AddGroup(2, "Чужая", {3});
    const LONG b = AddGroup(1, "Двор", {4});
    ASSERT_GT(a, 0);
    // Later checks take groups[0] and groups[1] as the older and the newer group, so the ids have
    // to grow.
    ASSERT_GT(b, a);
    std::vector<tagMapGroupInfo> groups;
    ASSERT_TRUE(LoadMapGroups(&db_, 1, 1, groups));
    ASSERT_EQ(2u, groups.size());
    EXPECT_STREQ("Здание", groups[0].Name);
    EXPECT_EQ(2, groups[0].LayerCount);
    EXPECT_EQ(b, groups[1].MapGroupID);
    EXPECT_EQ(1, groups[1].Stored);
    std::vector<tagMapGroupLayerInfo> layers;
    ASSERT_TRUE(LoadGroupLayers(&db_, a, layers));
    ASSERT_EQ(2u, layers.size());
    EXPECT_EQ(1, layers[0].LayerNumber);
    EXPECT_EQ(2, layers[0].LayoutSize);
    EXPECT_EQ(0, layers[0].LastLayer);
    EXPECT_EQ(1, layers[1].LastLayer);
    EXPECT_STREQ("Слой 2", layers[1].Name);
    // The vector still holds the two layers of the first group; a size of 1 shows that loading
    // replaces the contents instead of adding to them.
    ASSERT_TRUE(LoadGroupLayers(&db_, other, layers));
    EXPECT_EQ(1u, layers.size());
    ASSERT_TRUE(LoadMapGroupLayers(&db_, "", layers));
    // Layers of both users are counted here: 2 + 1 + 1 = 4.
    EXPECT_EQ(4u, layers.size());
    // Without a database the load fails and also empties the vector, which held two groups until
    // now.
    EXPECT_FALSE(LoadMapGroups(nullptr, 1, 1, groups));
    EXPECT_TRUE(groups.empty());
    tagMapGroupInfo g;
    // 0 stands for failure, which fits the check above that a stored group's id is greater than 0.
    EXPECT_EQ(0, InsertMapGroupWithLayers(nullptr, 1, 1, g, {}));
}

TEST_P(GroupRows, RenamingTouchesTheGroupOnceEvenWithoutLayers) {
    const LONG a = AddGroup(1, "Здание", {2, 1});
    const LONG bare = AddGroup(1, "Пусто", {});
    std::vector<tagMapGroupLayerInfo> layers;
    ASSERT_TRUE(LoadGroupLayers(&db_, a, layers));
    tagMapGroupInfo g;
    g.MapGroupID = a;
    zyv::Utf8CopyToField(g.Name, "Корпус");
    g.LayerCount = 2;
    zyv::Utf8CopyToField(layers[1].Name, "Подвал");
    layers[1].LayoutSize = 8;  // sizes are not rewritten
    ASSERT_TRUE(RewriteMapGroup(&db_, g, layers));
    std::vector<tagMapGroupInfo> groups;
    ASSERT_TRUE(LoadMapGroups(&db_, 1, 1, groups));
    EXPECT_STREQ("Корпус", groups[0].Name);
    // AddGroup stored a description, but g was built anew with only a name and a count, so the
    // rewrite replaced the old text too.
    EXPECT_STREQ("", groups[0].Description);
    ASSERT_TRUE(LoadGroupLayers(&db_, a, layers));
    EXPECT_STREQ("Подвал", layers[1].Name);
    // Still the 1 from {2, 1}, not the 8 set in memory before the rewrite.
    EXPECT_EQ(1, layers[1].LayoutSize);

    g.MapGroupID = bare;
    zyv::Utf8CopyToField(g.Name, "Новое");
    // With no layers to rewrite, the result can come only from the group's own row.
    ASSERT_TRUE(RewriteMapGroup(&db_, g, {}));
    ASSERT_TRUE(LoadMapGroups(&db_, 1, 1, groups));
    EXPECT_STREQ("Новое", groups[1].Name);
    // Two groups are stored and neither has this id, so the rewrite has no row to change and must
    // report it.
    g.MapGroupID = bare + 100;
    EXPECT_FALSE(RewriteMapGroup(&db_, g, {}));
}

TEST_P(GroupRows, DeletingAGroupTakesItsLayersPicturesAndComponents) {
    const LONG a = AddGroup(1, "Здание", {2, 1});
    const LONG keep = AddGroup(1, "Двор", {1});
    std::vector<tagMapGroupLayerInfo> layers;
    ASSERT_TRUE(LoadMapGroupLayers(&db_, "", layers));
    ASSERT_EQ(3u, layers.size());
    // A picture on each layer (one with a screen out of range), a place on
    // each picture with a camera and a spot, and a place in the group
    // whose picture is already gone.
    int image = 100, place = 500;
    for (const tagMapGroupLayerInfo& l : layers) {
        const LONG group = l.MapGroupID;
        // Only the first group has a layer 2, so the picture on screen 70 belongs to the group
        // being deleted.
        const int screen = l.LayerNumber == 2 ? 70 : 0;
        Exec("INSERT INTO [MapImage] ([MapImageID], [MapGroupLayerID], [ScreenNumber], [Name]) VALUES (" +
             std::to_string(image) + ", " + std::to_string(l.MapGroupLayerID) + ", " + std::to_string(screen) +
             ", 'p')");
        Exec("INSERT INTO [MapComponents] ([MapComponentsID], [UserID], [MapGroupID], [MapImageID]) VALUES (" +
             std::to_string(place) + ", 1, " + std::to_string(group) + ", " + std::to_string(image) + ")");
        Exec("INSERT INTO [SubMapComponentsDevice] ([MapComponentsID], [ComponentsType]) VALUES (" +
             std::to_string(place) + ", 1)");
        Exec("INSERT INTO [SubMapComponentsLink] ([MapComponentsID], [Name]) VALUES (" + std::to_string(place) +
             ", 's')");
        ++image;
        ++place;
    }
    // No picture has id 999, so this place can be reached through its MapGroupID but not by going
    // from layers to pictures. A delete that followed pictures alone would leave it and its device
    // row behind.
    Exec("INSERT INTO [MapComponents] ([MapComponentsID], [UserID], [MapGroupID], [MapImageID]) VALUES (599, 1, " +
         std::to_string(a) + ", 999)");
    Exec("INSERT INTO [SubMapComponentsDevice] ([MapComponentsID], [ComponentsType]) VALUES (599, 2)");

    ASSERT_TRUE(DeleteMapGroupRows(&db_, a));
    EXPECT_EQ(0, Count<CRSMapGroup>("[MapGroupID] = " + std::to_string(a)));
    EXPECT_EQ(0, Count<CRSMapGroupLayer>("[MapGroupID] = " + std::to_string(a)));
    // One row is left in each table, that of the kept group: from 3 pictures, 4 places, 4 device
    // rows and 3 spots.
    EXPECT_EQ(1, Count<CRSMapImage>(""));
    EXPECT_EQ(1, Count<CRSMapComponents>(""));
    EXPECT_EQ(1, Count<CRSSubMapComponentsDevice>(""));
    EXPECT_EQ(1, Count<CRSSubMapComponentsLink>(""));
    EXPECT_EQ(1, Count<CRSMapComponents>("[MapGroupID] = " + std::to_string(keep)));
    // The group row went with the first call, so a second delete finds nothing and returns false.
    EXPECT_FALSE(DeleteMapGroupRows(&db_, a));
}

ZYV_BOTH_ENGINES(GroupRows);

}  // namespace
