// The window-position store on both engines: saving and restoring a placement
// in the order the windows follow, duplicate rows, limits of the 16-bit
// columns and of the profile name, and a connection that cannot be opened.
#include <clientdb/recordsets.h>
#include <clientdb/schema.h>
#include <clientdb/windowpos.h>

#include <cstring>

#include <mfc/msgbox.h>

#include "odbc/engines.h"

using zyvtest::BothEngines;

namespace {

// Fixture for the window-position store, run once per engine. SetUp creates the tables and binds
// the store to db_, so a test can write through the store and then count rows through a recordset
// on the same connection. Screens and Placement build complete records, and Save writes them in
// the required order: the screens row first, because the placement row carries its key.
class WindowPos : public BothEngines {
protected:
    void SetUp() override {
        BothEngines::SetUp();
        // A skip or a fatal failure in the base SetUp only returns from that function, so it has
        // to be checked here before the schema is created on a connection that may not be there.
        if (IsSkipped() || HasFatalFailure()) return;
        zyv::db::CreateSchema(db_, clientdb::SetupDatabaseDef());
        // The store gets the connection text as well as the database, which lets it reopen a
        // closed connection.
        store_.SetDatabase(&db_, scratch_->Connect().c_str());
    }

    static tagScreensInfo Screens(int user, const char* profile = "Talvora-2x1920") {
        tagScreensInfo s;
        // Clearing the whole record also zeroes padding and the tail of the name, which matters
        // because records are compared with memcmp.
        std::memset(&s, 0, sizeof s);
        s.ScreensInfoID = -1;
        s.UserID = user;
        s.MonitorCount = 2;
        s.ScreenWidth = 1920;
        s.ScreenHeight = 1080;
        s.VirtualScreenWidth = 3840;
        s.VirtualScreenHeight = 1080;
        // The second monitor stands left of the primary one, so the 3840 columns run from -1920 to
        // 1919.
        s.VirtualScreenXPos = -1920;
        s.VirtualScreenYPos = 0;
        // At most 255 bytes are copied, so byte 255 keeps the zero from the memset and ends the
        // name.
        std::strncpy(s.BarStateProfileName, profile, 255);
        return s;
    }

    static tagWindowPosInfo Placement(int user, int screens, int type, int left) {
        tagWindowPosInfo p;
        std::memset(&p, 0, sizeof p);
        p.WindowPosInfoID = -1;
        p.UserID = user;
        p.ScreensInfoID = screens;
        p.WindowType = type;
        p.ShowHide = 1;
        p.FullScreen = 0;
        p.WPLength = 44;
        p.WPFlag = 2;
        p.WPShowCmd = 1;
        p.WPMinXPos = -32000;
        p.WPMinYPos = -32000;
        p.WPMaxXPos = -1;
        p.WPMaxYPos = -1;
        p.WPNormalXPos = left;
        p.WPNormalYPos = 20;
        p.WPNormalWidth = 1024;
        p.WPNormalHeight = 768;
        p.MonitorCNT = 2;
        p.MonitorDBClk = 0;
        return p;
    }

    // Saving one window's placement as the windows do it.
    int Save(tagScreensInfo screens, tagWindowPosInfo place) {
        // The lookup is by user alone; -1 means that the user has no row yet.
        int id = store_.GetScreensInfoID(screens.UserID);
        if (id == -1) {
            EXPECT_TRUE(store_.AddScreensInfo(&screens));
            // Adding reports only success, so the new key is read back with a second lookup. Both
            // records are passed by value, and the caller's copies keep their old keys.
            id = store_.GetScreensInfoID(screens.UserID);
        } else {
            screens.ScreensInfoID = id;
            EXPECT_EQ(store_.UpdateScreensInfo(&screens), 1);
        }
        place.ScreensInfoID = id;
        if (store_.HasWindowPosInfo(place.UserID, id, place.WindowType))
            EXPECT_EQ(store_.UpdateWindowPosInfo(&place), 1);
        else EXPECT_TRUE(store_.AddWindowPosInfo(&place));
        return id;
    }

    CRSCtrlWindowPos store_;
};

// The first four bytes hold the key, which differs between a record built here and one loaded, so
// the comparison starts behind it.
void ExpectSamePlacement(const tagWindowPosInfo& got, const tagWindowPosInfo& want) {
    // Everything from the user on (the key is the database's).
    EXPECT_EQ(
        std::memcmp(reinterpret_cast<const char*>(&got) + 4, reinterpret_cast<const char*>(&want) + 4, sizeof got - 4),
        0);
    // Repeated field by field because a failed memcmp does not show which value differs; both can
    // be negative.
    EXPECT_EQ(got.WPNormalXPos, want.WPNormalXPos);
    EXPECT_EQ(got.WPMinXPos, want.WPMinXPos);
}

TEST_P(WindowPos, SavedPlacementIsRestoredAndASecondSaveRewritesIt) {
    tagScreensInfo screens = Screens(7);
    tagWindowPosInfo place = Placement(7, 0, 1, -1600);  // on a monitor left of the primary one
    int id = Save(screens, place);
    ASSERT_GT(id, 0);
    // Save filled in the key on its own copy, so the expected record needs it too.
    place.ScreensInfoID = id;

    tagScreensInfo loaded;
    ASSERT_EQ(store_.LoadScreensInfo(7, &loaded), 1);
    EXPECT_EQ(loaded.ScreensInfoID, id);
    EXPECT_EQ(
        std::memcmp(reinterpret_cast<char*>(&loaded) + 4, reinterpret_cast<char*>(&screens) + 4, sizeof loaded - 4), 0);
    tagWindowPosInfo got;
    ASSERT_EQ(store_.LoadWindowPosInfo(7, loaded.ScreensInfoID, 1, &got), 1);
    EXPECT_GT(got.WindowPosInfoID, 0);
    ExpectSamePlacement(got, place);

    // The next save: same configuration row, the placement row rewritten.
    screens.ScreenWidth = 1280;
    place.WPNormalXPos = 100;
    place.FullScreen = 1;
    // Getting the same id back shows that the second save updated the screens row and did not add
    // another.
    EXPECT_EQ(Save(screens, place), id);
    ASSERT_EQ(store_.LoadScreensInfo(7, &loaded), 1);
    EXPECT_EQ(loaded.ScreenWidth, 1280);
    ASSERT_EQ(store_.LoadWindowPosInfo(7, id, 1, &got), 1);
    ExpectSamePlacement(got, place);
    // Counts the whole table without a filter, so a placement added by the second save would give
    // 2.
    CRSWindowPosInfo rows(&db_);
    rows.Open();
    int n = 0;
    for (; !rows.IsEOF(); rows.MoveNext()) ++n;
    EXPECT_EQ(n, 1);

    // Another window type and another user stay apart.
    EXPECT_EQ(store_.HasWindowPosInfo(7, id, 2), 0);
    EXPECT_EQ(store_.HasWindowPosInfo(8, id, 1), 0);
    EXPECT_EQ(store_.GetScreensInfoID(8), -1);
}

TEST_P(WindowPos, NothingStoredGivesZeroedRecords) {
    tagScreensInfo s;
    // The 0x55 filling makes any byte that the load leaves alone show up in the comparison with
    // zeroes.
    std::memset(&s, 0x55, sizeof s);
    EXPECT_EQ(store_.LoadScreensInfo(3, &s), 0);
    tagScreensInfo zero{};
    EXPECT_EQ(std::memcmp(&s, &zero, sizeof s), 0);
    tagWindowPosInfo p;
    std::memset(&p, 0x55, sizeof p);
    EXPECT_EQ(store_.LoadWindowPosInfo(3, 1, 1, &p), 0);
    tagWindowPosInfo want{};
    // An empty placement is not all zeroes: this one field comes back as -1.
    want.MonitorDBClk = -1;
    EXPECT_EQ(std::memcmp(&p, &want, sizeof p), 0);
    EXPECT_EQ(store_.DeleteWindowPosInfo(3, 1, 1), 0);
    EXPECT_EQ(store_.UpdateWindowPosInfo(&want), 0);
    tagScreensInfo missing = Screens(3);
    // The table is empty, so no row has this key and the update reports 0.
    missing.ScreensInfoID = 99;
    EXPECT_EQ(store_.UpdateScreensInfo(&missing), 0);
}

TEST_P(WindowPos, DuplicateRows) {
    tagScreensInfo first = Screens(5, "first"), second = Screens(5, "second");
    ASSERT_TRUE(store_.AddScreensInfo(&first));
    ASSERT_TRUE(store_.AddScreensInfo(&second));
    int id = store_.GetScreensInfoID(5);
    tagScreensInfo loaded;
    ASSERT_EQ(store_.LoadScreensInfo(5, &loaded), 1);
    EXPECT_EQ(loaded.ScreensInfoID, id) << "both use the first row";
    EXPECT_STREQ(loaded.BarStateProfileName, "first");

    // Same user, screens and type, differing only in the left position. Loading takes the last
    // such row, while the screens lookup above takes the first.
    tagWindowPosInfo a = Placement(5, id, 4, 10), b = Placement(5, id, 4, 20);
    ASSERT_TRUE(store_.AddWindowPosInfo(&a));
    ASSERT_TRUE(store_.AddWindowPosInfo(&b));
    tagWindowPosInfo got;
    ASSERT_EQ(store_.LoadWindowPosInfo(5, id, 4, &got), 1);
    EXPECT_EQ(got.WPNormalXPos, 20) << "the last matching row wins";
    // -30 differs from both 10 and 20, so the filter below finds only rewritten rows.
    tagWindowPosInfo c = Placement(5, id, 4, -30);
    // The result is 1 although two rows change, so it tells success and is not a row count.
    EXPECT_EQ(store_.UpdateWindowPosInfo(&c), 1);
    CRSWindowPosInfo rows(&db_);
    rows.m_strFilter = "[WPNormalXPos] = -30";
    rows.Open();
    int n = 0;
    for (; !rows.IsEOF(); rows.MoveNext()) ++n;
    EXPECT_EQ(n, 2) << "both rows are rewritten";
    rows.Close();
    // One delete removes both duplicates, as the check after it shows.
    EXPECT_EQ(store_.DeleteWindowPosInfo(5, id, 4), 1);
    EXPECT_EQ(store_.HasWindowPosInfo(5, id, 4), 0);
}

TEST_P(WindowPos, ColumnLimits) {
    // A profile name past 255 bytes is cut at a character boundary.
    tagScreensInfo s = Screens(6);
    std::string name;
    for (int i = 0; i < 127; ++i) name += "Ж";
    name += "Ж";  // 256 bytes: does not fit
    // Each letter takes two bytes in UTF-8, so 128 letters fill all 256 bytes and leave no
    // terminator among them. A cut at 255 would split the last letter, hence the 254 bytes, or 127
    // letters, expected below.
    std::memcpy(s.BarStateProfileName, name.data(), 256);
    ASSERT_TRUE(store_.AddScreensInfo(&s));
    tagScreensInfo loaded;
    ASSERT_EQ(store_.LoadScreensInfo(6, &loaded), 1);
    EXPECT_EQ(std::string(loaded.BarStateProfileName), name.substr(0, 254));

    // The 16-bit columns take -32768..32767 and refuse the rest, writing nothing.
    struct Case {
        int value;
        bool stored;
    } cases[] = {{-32768, true}, {32767, true}, {32768, false}, {-40000, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        tagWindowPosInfo p = Placement(6, 1, 8, c.value);
        EXPECT_EQ(store_.AddWindowPosInfo(&p), c.stored);
        tagWindowPosInfo got;
        EXPECT_EQ(store_.LoadWindowPosInfo(6, 1, 8, &got), c.stored ? 1 : 0);
        if (c.stored) {
            EXPECT_EQ(got.WPNormalXPos, c.value);
        }
        // Each case must start without a row: the one left by 32767 would otherwise be loaded in
        // the 32768 case, which expects none.
        store_.DeleteWindowPosInfo(6, 1, 8);
    }
}

TEST_P(WindowPos, ClosedConnectionIsReopenedOrReported) {
    tagScreensInfo s = Screens(9);
    db_.Close();
    ASSERT_TRUE(store_.AddScreensInfo(&s)) << "a closed connection is opened again";
    EXPECT_TRUE(db_.IsOpen());

    // A separate database and store keep the fixture's working connection out of the failing part.
    CDatabase broken;
    CRSCtrlWindowPos store;
    std::string bad =
        GetParam() == zyvtest::TestEngine::SQLite
            ? "DRIVER=Microsoft Access Driver (*.mdb);DBQ=" + (scratch_->Dir() / "none" / "QBSetup_rsa.mdb").string() +
                  ";"
            : "Engine=PostgreSQL;Server=127.0.0.1;Port=1;Database=none;UID=none;PWD=none;";
    store.SetDatabase(&broken, bad.c_str());
    zyv::MessageBoxScript boxes;
    // One message box for each of the four calls below. Their results are the same as for nothing
    // stored: -1, false, 0 and 0.
    for (int i = 0; i < 4; ++i) boxes.Expect("Не установлен ODBC-драйвер для доступа.", IDOK);
    tagScreensInfo kept = s;
    EXPECT_EQ(store.GetScreensInfoID(9), -1);
    EXPECT_FALSE(store.AddScreensInfo(&kept));
    EXPECT_EQ(store.UpdateScreensInfo(&kept), 0);
    EXPECT_EQ(store.HasWindowPosInfo(9, 1, 1), 0);
    EXPECT_TRUE(boxes.Done());
    EXPECT_EQ(std::memcmp(&kept, &s, sizeof s), 0) << "the record given is untouched";
}

// TEST_P bodies run only when the suite is instantiated with parameters, here the engines.
ZYV_BOTH_ENGINES(WindowPos);

}  // namespace
