// Layouts go in with their screens and site link under the key their insert
// wrote, or not at all; a refused screen leaves an edited layout as it was;
// deleting takes screens and links along; loading follows the device list.
#include <admin/ScreenLayoutStore.h>

#include <clientdb/recordsets.h>
#include <clientdb/schema.h>

#include "setup_engines.h"

#include <cstdio>
#include <cstring>

namespace {

using admin::LayoutSave;
using admin::StoreResult;
using admin::tagScreenLayoutInfo;
using admin::tagSubScreenLayoutInfo;

// The ID of -1 means not yet stored; the insert overwrites it with the key the engine gave. The
// division goes into ScreenType and bounds the tile numbers from zero, so a division of 4 accepts
// tiles 0 to 3.
tagScreenLayoutInfo Layout(int user, const char* name, int division) {
    tagScreenLayoutInfo l{};
    l.ScreenLayoutID = -1;
    l.UserID = user;
    std::snprintf(l.Name, sizeof l.Name, "%s", name);
    std::snprintf(l.Description, sizeof l.Description, "вход");
    l.ScreenType = division;
    return l;
}

// Cameras count from 1 and tiles from 0. The camera ID is derived, so device 7 with camera 2 gives
// 7 * 100 + 2 = 702. The names differ on purpose from those Device() makes, which lets a test tell
// a stored name from one taken from the device list.
tagSubScreenLayoutInfo Screen(int number, int device, int camera) {
    tagSubScreenLayoutInfo s{};
    s.ScreenNumber = number;
    s.DeviceID = device;
    std::snprintf(s.DeviceName, sizeof s.DeviceName, "NVR %d", device);
    s.CameraID = device * 100 + camera;
    s.CameraNumber = camera;
    std::snprintf(s.CameraName, sizeof s.CameraName, "Камера %d", camera);
    return s;
}

// All 64 names are filled whatever the channel count, so a camera dropped on loading is dropped
// for its number and not for an empty name. Index c holds camera c + 1: "Вход 7.2" sits at index
// 1.
tagDeviceCameraInfo Device(int id, int channels) {
    tagDeviceCameraInfo d{};
    d.DeviceID = id;
    std::snprintf(d.Name, sizeof d.Name, "Рекордер %d", id);
    d.NumberOfChannels = channels;
    for (int c = 0; c < 64; ++c) std::snprintf(d.CameraName[c], sizeof d.CameraName[c], "Вход %d.%d", id, c + 1);
    return d;
}

class LayoutStore : public admintest::SetupEngines {
protected:
    // A bare condition without WHERE, as a recordset's m_strFilter takes it; Count gets the same
    // text.
    CString Of(int id) {
        CString f;
        f.Format("[ScreenLayoutID] = %d", id);
        return f;
    }
    // A second screen row on the same tile of a layout is refused by the engine.
    void RefuseSharedTiles() {
        // The refusal comes from the engine in the middle of the save. Two screens on one tile
        // inside the division pass the division test, so the save has to undo what it had already
        // written.
        db_.ExecuteSQL("CREATE UNIQUE INDEX [OneRowPerTile] ON [SubScreenLayout] ([ScreenLayoutID], [ScreenNumber])");
    }
};

TEST_P(LayoutStore, AddWritesTheScreensInsideTheDivisionAndTheLinkUnderTheInsertedKey) {
    tagScreenLayoutInfo first = Layout(1, "Вход", 4);
    // Storing another layout beforehand makes the second key differ from the first, so a link or
    // screen written under a wrong or fixed key would show up below.
    ASSERT_EQ(admin::InsertScreenLayout(db_, first, {Screen(0, 7, 1)}, 3), LayoutSave::Stored);
    // The quote in the name would break a statement that pasted the text in unescaped.
    tagScreenLayoutInfo l = Layout(1, "O'Neil", 4);
    // Tile 5 was left from a larger division and is not written.
    const std::vector<tagSubScreenLayoutInfo> screens = {Screen(2, 7, 2), Screen(0, 9, 1), Screen(5, 7, 3)};
    ASSERT_EQ(admin::InsertScreenLayout(db_, l, screens, 3), LayoutSave::Stored);
    ASSERT_GT(l.ScreenLayoutID, 0);
    EXPECT_NE(l.ScreenLayoutID, first.ScreenLayoutID);
    // Of tiles 2, 0 and 5 the first two are below the division of 4, which leaves two rows.
    EXPECT_EQ(Count<CRSSubScreenLayout>(Of(l.ScreenLayoutID)), 2);
    CRSSubSiteScreenLayout link(&db_);
    link.m_strFilter = Of(l.ScreenLayoutID);
    link.Open();
    ASSERT_FALSE(link.IsEOF());
    EXPECT_EQ(link.m_SiteID, 3);
    EXPECT_STREQ(link.m_ScreenLayoutName, "O'Neil");
    link.Close();

    tagScreenLayoutInfo back{};
    ASSERT_EQ(admin::LoadScreenLayout(db_, l.ScreenLayoutID, 1, "O'Neil", back), StoreResult::Stored);
    EXPECT_STREQ(back.Description, "вход");
    EXPECT_EQ(back.ScreenType, 4);
    // The same ID and name under user 2 find nothing: the owner is part of the lookup, not just
    // the key.
    EXPECT_EQ(admin::LoadScreenLayout(db_, l.ScreenLayoutID, 2, "O'Neil", back), StoreResult::NotFound);
    std::vector<tagScreenLayoutInfo> all;
    ASSERT_TRUE(admin::LoadScreenLayouts(db_, 1, all));
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].ScreenLayoutID, first.ScreenLayoutID);
    EXPECT_STREQ(all[1].Name, "O'Neil");

    // Renaming keeps the link's name; the edit replaces the screens.
    std::snprintf(l.Name, sizeof l.Name, "Двор");
    // Tile 8 used in the next save fits a division of 9 but not the old 4, so the new division is
    // the one that filters the edited screens.
    l.ScreenType = 9;
    ASSERT_EQ(admin::UpdateScreenLayout(db_, l, {Screen(8, 9, 2)}), LayoutSave::Stored);
    // One row, not three: the two earlier screens are gone instead of being added to.
    EXPECT_EQ(Count<CRSSubScreenLayout>(Of(l.ScreenLayoutID)), 1);
    // The filter is statement text, so the quote is doubled here, while the name passed to the
    // store is plain. The link is still found under the old name although the layout is now called
    // "Двор".
    EXPECT_EQ(Count<CRSSubSiteScreenLayout>("[ScreenLayoutName] = 'O''Neil'"), 1);
    l.UserID = 2;
    EXPECT_EQ(admin::UpdateScreenLayout(db_, l, {Screen(0, 9, 2)}), LayoutSave::NotFound);
}

TEST_P(LayoutStore, NamesAreTestedPerUserWithTheTypedTextBoundAndRefusedWhenUnreadable) {
    tagScreenLayoutInfo l = Layout(1, "O'Neil", 4);
    ASSERT_EQ(admin::InsertScreenLayout(db_, l, {Screen(0, 7, 1)}, 1), LayoutSave::Stored);
    // The last case would match every row if the name were pasted into the statement and would
    // then come back as Used. Free shows that it was compared as plain text.
    struct Case {
        int user;
        const char* name;
        // The layout being edited is left out of the test, so keeping its own name is allowed; -1
        // excludes no stored layout.
        int except;
        admin::NameTest want;
    } cases[] = {{1, "O'Neil", -1, admin::NameTest::Used},
                 {1, "O'Neil", l.ScreenLayoutID, admin::NameTest::Free},
                 {2, "O'Neil", -1, admin::NameTest::Free},
                 {1, "' OR '1'='1", -1, admin::NameTest::Free}};
    for (const Case& c : cases) EXPECT_EQ(admin::TestLayoutName(db_, c.user, c.name, c.except), c.want) << c.name;
    // A lost connection has to be told apart from a free name, or a caller could go on to save a
    // duplicate.
    db_.Close();
    EXPECT_EQ(admin::TestLayoutName(db_, 1, "x", -1), admin::NameTest::Failed);
}

TEST_P(LayoutStore, ARefusedScreenLeavesNoNewLayoutAndTheEditedOneAsItWas) {
    RefuseSharedTiles();
    tagScreenLayoutInfo l = Layout(1, "Склад", 4);
    EXPECT_EQ(admin::InsertScreenLayout(db_, l, {Screen(1, 7, 1), Screen(1, 7, 2)}, 1), LayoutSave::Failed);
    // The ID stays at -1 after the failure, so the same struct can go straight into the next
    // insert.
    EXPECT_EQ(l.ScreenLayoutID, -1);
    EXPECT_EQ(Count<CRSScreenLayout>(""), 0);
    EXPECT_EQ(Count<CRSSubScreenLayout>(""), 0);
    EXPECT_EQ(Count<CRSSubSiteScreenLayout>(""), 0);

    ASSERT_EQ(admin::InsertScreenLayout(db_, l, {Screen(0, 7, 1), Screen(3, 7, 4)}, 1), LayoutSave::Stored);
    tagScreenLayoutInfo edit = l;
    std::snprintf(edit.Name, sizeof edit.Name, "Другое");
    // The edit changes the name as well as the screens, so both have to be rolled back; loading
    // under the old name below succeeds only if the rename was undone.
    EXPECT_EQ(admin::UpdateScreenLayout(db_, edit, {Screen(2, 9, 1), Screen(2, 9, 2)}), LayoutSave::Failed);
    tagScreenLayoutInfo back{};
    EXPECT_EQ(admin::LoadScreenLayout(db_, l.ScreenLayoutID, 1, "Склад", back), StoreResult::Stored);
    // Four channels cover cameras 1 and 4, so loading drops nothing and the size below equals the
    // number of stored rows.
    std::vector<tagDeviceCameraInfo> devices = {Device(7, 4)};
    std::vector<tagSubScreenLayoutInfo> screens;
    ASSERT_EQ(admin::LoadScreenRows(db_, l.ScreenLayoutID, devices, screens), StoreResult::Stored);
    ASSERT_EQ(screens.size(), 2u);
    // Tiles 0 and 3 add up to 3 in either order, which keeps this check free of the order of
    // loading.
    EXPECT_EQ(screens[0].ScreenNumber + screens[1].ScreenNumber, 3);
}

TEST_P(LayoutStore, ALayoutWithoutAScreenInsideItsDivisionIsNotWritten) {
    tagScreenLayoutInfo l = Layout(1, "Пусто", 4);
    // Tiles 4 and 8 both lie outside 0 to 3. Filtering leaves nothing, and that counts the same as
    // the empty list on the next call.
    EXPECT_EQ(admin::InsertScreenLayout(db_, l, {Screen(4, 7, 1), Screen(8, 7, 2)}, 1), LayoutSave::NoScreens);
    EXPECT_EQ(admin::InsertScreenLayout(db_, l, {}, 1), LayoutSave::NoScreens);
    EXPECT_EQ(Count<CRSScreenLayout>(""), 0);
    ASSERT_EQ(admin::InsertScreenLayout(db_, l, {Screen(3, 7, 1)}, 1), LayoutSave::Stored);
    // Shrinking the division to 1 leaves tile 0 alone, so the stored tile 3 no longer fits. The
    // update is refused before the old screen is removed, as the count below shows.
    l.ScreenType = 1;
    EXPECT_EQ(admin::UpdateScreenLayout(db_, l, {Screen(3, 7, 1)}), LayoutSave::NoScreens);
    EXPECT_EQ(Count<CRSSubScreenLayout>(Of(l.ScreenLayoutID)), 1);
}

TEST_P(LayoutStore, DeletingALayoutTakesItsScreensAndSiteLinks) {
    tagScreenLayoutInfo keep = Layout(1, "Остаётся", 4);
    tagScreenLayoutInfo gone = Layout(1, "O'Neil", 4);
    ASSERT_EQ(admin::InsertScreenLayout(db_, keep, {Screen(0, 7, 1)}, 1), LayoutSave::Stored);
    ASSERT_EQ(admin::InsertScreenLayout(db_, gone, {Screen(0, 7, 1), Screen(1, 7, 2)}, 1), LayoutSave::Stored);
    // The wrong user deletes nothing; the next call succeeds on the same row with the right one.
    EXPECT_EQ(admin::DeleteScreenLayout(db_, gone.ScreenLayoutID, 2, "O'Neil"), StoreResult::NotFound);
    ASSERT_EQ(admin::DeleteScreenLayout(db_, gone.ScreenLayoutID, 1, "O'Neil"), StoreResult::Stored);
    EXPECT_EQ(Count<CRSSubScreenLayout>(Of(gone.ScreenLayoutID)), 0);
    EXPECT_EQ(Count<CRSSubSiteScreenLayout>(Of(gone.ScreenLayoutID)), 0);
    // The kept layout has a screen with the same tile, device and camera, so the delete must go by
    // the layout's key.
    EXPECT_EQ(Count<CRSSubScreenLayout>(Of(keep.ScreenLayoutID)), 1);
    EXPECT_EQ(Count<CRSSubSiteScreenLayout>(Of(keep.ScreenLayoutID)), 1);
    EXPECT_EQ(admin::FindScreenLayout(db_, gone.ScreenLayoutID, 1, "O'Neil"), StoreResult::NotFound);
    EXPECT_EQ(admin::FindScreenLayout(db_, keep.ScreenLayoutID, 1, "Остаётся"), StoreResult::Stored);
}

TEST_P(LayoutStore, LoadedScreensTakeTheCurrentNamesAndDropWhatTheDevicesNoLongerHave) {
    tagScreenLayoutInfo l = Layout(1, "Периметр", 9);
    // Device 8 is removed, device 7 now has two channels: its camera 3 goes.
    ASSERT_EQ(
        admin::InsertScreenLayout(db_, l, {Screen(0, 7, 1), Screen(1, 8, 1), Screen(2, 7, 3), Screen(3, 7, 2)}, 1),
        LayoutSave::Stored);
    const std::vector<tagDeviceCameraInfo> devices = {Device(7, 2)};
    std::vector<tagSubScreenLayoutInfo> screens;
    ASSERT_EQ(admin::LoadScreenRows(db_, l.ScreenLayoutID, devices, screens), StoreResult::Stored);
    // Tile 1 falls with device 8, and tile 2 because camera 3 exceeds two channels. Tiles 0 and 3
    // remain.
    ASSERT_EQ(screens.size(), 2u);
    EXPECT_EQ(screens[0].ScreenNumber, 3);  // reverse of the order read
    EXPECT_EQ(screens[1].ScreenNumber, 0);
    EXPECT_STREQ(screens[0].DeviceName, "Рекордер 7");
    // Camera 2 takes the name at index 1 of the current device, not the "Камера 2" it was stored
    // with.
    EXPECT_STREQ(screens[0].CameraName, "Вход 7.2");
    EXPECT_EQ(screens[0].CameraID, 702);

    screens.clear();
    // Stored with an empty list means the layout has rows but no device to show them. The unused
    // key below gives NotFound, so a caller can tell the two apart.
    EXPECT_EQ(admin::LoadScreenRows(db_, l.ScreenLayoutID, {}, screens), StoreResult::Stored);
    EXPECT_TRUE(screens.empty());
    EXPECT_EQ(admin::LoadScreenRows(db_, l.ScreenLayoutID + 1, devices, screens), StoreResult::NotFound);
}

TEST_P(LayoutStore, ListColumnsRoundTripAndAMissingRowWritesNothing) {
    using admin::LayoutColumnList;
    admin::tagLayoutListColumn cols[2] = {{"Имя", 120, ""}, {"Описание", 200, "n"}};
    EXPECT_EQ(admin::LoadListColumns(db_, LayoutColumnList::Screens, cols), StoreResult::NotFound);
    db_.ExecuteSQL("INSERT INTO [ScreensList] ([ListID], [Title], [Width], [Note]) VALUES (1, 'a', 10, '')");
    // Two columns are to be saved but one row exists. The save reports NotFound and the title is
    // still "a" below, so it changes both rows or neither. Loading is looser and accepts the
    // single row.
    EXPECT_EQ(admin::SaveListColumns(db_, LayoutColumnList::Screens, cols), StoreResult::NotFound);
    admin::tagLayoutListColumn back[2] = {};
    ASSERT_EQ(admin::LoadListColumns(db_, LayoutColumnList::Screens, back), StoreResult::Stored);
    EXPECT_STREQ(back[0].Title, "a");
    db_.ExecuteSQL("INSERT INTO [ScreensList] ([ListID], [Title], [Width], [Note]) VALUES (2, 'b', 20, '')");
    ASSERT_EQ(admin::SaveListColumns(db_, LayoutColumnList::Screens, cols), StoreResult::Stored);
    ASSERT_EQ(admin::LoadListColumns(db_, LayoutColumnList::Screens, back), StoreResult::Stored);
    EXPECT_STREQ(back[0].Title, "Имя");
    EXPECT_EQ(back[1].Width, 200);
    EXPECT_STREQ(back[1].Note, "n");
    // The two lists keep separate rows: filling the one for screens leaves the one for layouts
    // empty.
    EXPECT_EQ(admin::LoadListColumns(db_, LayoutColumnList::Layouts, back), StoreResult::NotFound);
}

ZYV_BOTH_ENGINES(LayoutStore);

}  // namespace
