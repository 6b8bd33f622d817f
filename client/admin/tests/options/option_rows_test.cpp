// The option pages' rows on both engines: a user's first save appends a row
// under the key its insert wrote, a later save rewrites that row, another
// user's row is never touched, a folder the column cannot hold is refused,
// and a lost connection fails both ways without changing the record. Then
// the pages' pure choices.
#include <admin/OptionChoices.h>
#include <admin/OptionRows.h>

#include <clientdb/recordsets.h>

#include "setup_engines.h"

#include <cstring>
#include <string>

namespace {

using admin::StoreResult;

class OptionRows : public admintest::SetupEngines {
protected:
    // Runs one row type through its whole life: user 9's row first, then user 5 goes from no row
    // to inserted to rewritten. Fill and check get 1, 2 and 3 for these steps, so a value from the
    // wrong row or the wrong save is noticed. It ends with the connection closed, and a caller
    // that goes on must reopen it.
    template <class Row, class Fill, class Check>
    void RoundTrip(Fill fill, Check check) {
        Row other{};
        other.UserID = 9;
        fill(other, 1);
        ASSERT_EQ(admin::SaveOptionRow(db_, other), StoreResult::Stored);

        Row row{};
        // User 9 already has a row, so NotFound shows that the lookup goes by user and does not
        // take whatever row comes first.
        ASSERT_EQ(admin::LoadOptionRow(db_, 5, row), StoreResult::NotFound);
        row.UserID = 5;
        fill(row, 2);
        ASSERT_EQ(admin::SaveOptionRow(db_, row), StoreResult::Stored);
        Row read{};
        ASSERT_EQ(admin::LoadOptionRow(db_, 5, read), StoreResult::Stored);
        check(read, 2);
        const int first = Id(read);
        EXPECT_GT(first, 0);
        // The save writes the new key back into the caller's row; a second read is not needed to
        // learn it.
        EXPECT_EQ(Id(row), first) << "the key the insert wrote";
        EXPECT_NE(Id(other), first);

        fill(row, 3);
        // With the ID wiped, the save has to find the row by its user. If it went by the ID, it
        // would append a second row and the key would no longer equal the first.
        Id(row) = -1;  // a page that learnt no id still rewrites the user's row
        ASSERT_EQ(admin::SaveOptionRow(db_, row), StoreResult::Stored);
        EXPECT_EQ(Id(row), first);
        ASSERT_EQ(admin::LoadOptionRow(db_, 5, read), StoreResult::Stored);
        check(read, 3);
        EXPECT_EQ(Id(read), first);
        Row kept{};
        ASSERT_EQ(admin::LoadOptionRow(db_, 9, kept), StoreResult::Stored);
        // Two saves for user 5 later, user 9 still has the values of step 1.
        check(kept, 1);

        db_.Close();
        // Starting from a filled row shows that a failed load does not clear or half fill it; the
        // comparison covers the ID as well as the values.
        Row untouched = read;
        EXPECT_EQ(admin::LoadOptionRow(db_, 5, untouched), StoreResult::Failed);
        EXPECT_EQ(std::memcmp(&untouched, &read, sizeof read), 0);
        EXPECT_EQ(admin::SaveOptionRow(db_, row), StoreResult::Failed);
    }
    // The key field is named differently in each type, so RoundTrip reaches it through these
    // overloads. They return a reference because the helper also sets the key. A new row type
    // needs its own overload.
    static int& Id(admin::tagBackupOptInfo& r) { return r.BackupID; }
    static int& Id(tagSnapshotOptInfo& r) { return r.SnapshotID; }
    static int& Id(tagFontOptInfo& r) { return r.FontID; }
    static int& Id(tagWindowOptInfo& r) { return r.WindowOptID; }
    static int& Id(tagScreenSaverOptInfo& r) { return r.ScreenSaverID; }
    static int& Id(admin::tagRecordTimeInfo& r) { return r.RecordTimeID; }
    static int& Id(tagInstantPlayerOptInfo& r) { return r.InstantPlayerOptID; }
    static int& Id(admin::tagEventViewOptInfo& r) { return r.EventViewID; }
};

TEST_P(OptionRows, FolderRowsKeepTheirTextAndRefuseWhatTheColumnCannotHold) {
    RoundTrip<admin::tagBackupOptInfo>(
        [](admin::tagBackupOptInfo& r, int n) {
            // Cyrillic text and a quote travel together, so both the encoding and the binding of
            // the text are tested.
            std::snprintf(r.FolderName, sizeof r.FolderName, "/srv/резерв O'Neil %d", n);
        },
        [](const admin::tagBackupOptInfo& r, int n) {
            EXPECT_EQ(std::string(r.FolderName), "/srv/резерв O'Neil " + std::to_string(n));
        });
    ASSERT_TRUE(db_.OpenEx(scratch_->Connect().c_str()));
    RoundTrip<tagSnapshotOptInfo>(
        [](tagSnapshotOptInfo& r, int n) {
            std::snprintf(r.FolderName, sizeof r.FolderName, "/srv/снимки/%d", n);
            // The steps give 1, 0 and 1, so the rewrite from step 2 to step 3 changes the value.
            r.FileFormat = n % 2;
        },
        [](const tagSnapshotOptInfo& r, int n) {
            EXPECT_EQ(std::string(r.FolderName), "/srv/снимки/" + std::to_string(n));
            EXPECT_EQ(r.FileFormat, n % 2);
        });
    ASSERT_TRUE(db_.OpenEx(scratch_->Connect().c_str()));
    // 255 bytes fit; a field holding more (no terminator) is refused whole.
    admin::tagBackupOptInfo full{};
    full.UserID = 6;
    // The struct was zeroed, so the byte after the 255 letters still ends the text.
    std::memset(full.FolderName, 'a', 255);
    EXPECT_EQ(admin::SaveOptionRow(db_, full), StoreResult::Stored);
    admin::tagBackupOptInfo back{};
    ASSERT_EQ(admin::LoadOptionRow(db_, 6, back), StoreResult::Stored);
    EXPECT_EQ(std::strlen(back.FolderName), 255u);
    admin::tagBackupOptInfo over = full;
    // The whole field is overwritten, terminator included, so the save must bound its search for
    // the end by the size of the field. It refuses instead of storing a shortened path.
    std::memset(over.FolderName, 'b', sizeof over.FolderName);
    EXPECT_EQ(admin::SaveOptionRow(db_, over), StoreResult::Failed);
    ASSERT_EQ(admin::LoadOptionRow(db_, 6, back), StoreResult::Stored);
    EXPECT_EQ(back.FolderName[0], 'a') << "the refused save wrote nothing";
}

TEST_P(OptionRows, DisplayRowsCarryEveryColumnAndPackTheColours) {
    RoundTrip<tagFontOptInfo>(
        [](tagFontOptInfo& r, int n) {
            // Only the single components are filled in, not the packed colours, so the packed
            // values checked below can come from nowhere but the load.
            r.TextColorR = n;
            r.TextColorG = 20 + n;
            r.TextColorB = 200 + n;
            r.BackColorR = 210;
            r.BackColorG = 211;
            r.BackColorB = 212 + n;
            r.Shadow = n % 2;
        },
        [](const tagFontOptInfo& r, int n) {
            EXPECT_EQ(r.TextColorB, 200 + n);
            // In step 2 the parts are 2, 22 and 202. RGB puts red in the lowest byte, which gives
            // 0xCA1602.
            EXPECT_EQ(r.TextColor, RGB(n, 20 + n, 200 + n));
            EXPECT_EQ(r.BackColor, RGB(210, 211, 212 + n));
            EXPECT_EQ(r.Shadow, n % 2);
        });
    ASSERT_TRUE(db_.OpenEx(scratch_->Connect().c_str()));
    RoundTrip<tagWindowOptInfo>(
        [](tagWindowOptInfo& r, int n) {
            // Gives 2, 1 and 2 over the three steps, so zero is not used and a column that was
            // never written would be noticed.
            r.WindowMode = 1 + n % 2;
            r.YUVRGB = 2;
            r.Render = n;  // a stored value the page never shows comes back as it was
            r.OSD = 1;
            r.Deinterlace = n % 2;
        },
        [](const tagWindowOptInfo& r, int n) {
            EXPECT_EQ(r.WindowMode, 1 + n % 2);
            EXPECT_EQ(r.Render, n);
            EXPECT_EQ(r.OSD, 1);
            EXPECT_EQ(r.Deinterlace, n % 2);
        });
    ASSERT_TRUE(db_.OpenEx(scratch_->Connect().c_str()));
    RoundTrip<tagScreenSaverOptInfo>(
        [](tagScreenSaverOptInfo& r, int n) {
            r.Enable = n % 2;
            r.WaitTime = 5 * n;
        },
        [](const tagScreenSaverOptInfo& r, int n) {
            EXPECT_EQ(r.Enable, n % 2);
            EXPECT_EQ(r.WaitTime, 5 * n);
        });
}

TEST_P(OptionRows, TimeAndEventViewRowsKeepOffListValues) {
    // The steps store 20, 40 and 60. The last two are not in the page's list of lengths, yet the
    // row must return them unchanged; fitting a value to the list is left to the index functions.
    RoundTrip<admin::tagRecordTimeInfo>([](admin::tagRecordTimeInfo& r, int n) { r.RecordTime = 20 * n; },
                                        [](const admin::tagRecordTimeInfo& r, int n) { EXPECT_EQ(r.RecordTime, 20 * n); });
    ASSERT_TRUE(db_.OpenEx(scratch_->Connect().c_str()));
    RoundTrip<tagInstantPlayerOptInfo>(
        [](tagInstantPlayerOptInfo& r, int n) {
            r.PreSeconds = 180;
            // Gives 46, 47 and 48, which would be lost if the row were rounded to a list item.
            r.PostSeconds = 45 + n;  // not an item of the lists
            r.PostSeconds2 = 600;
            r.PostSeconds3 = 60 * n;
        },
        [](const tagInstantPlayerOptInfo& r, int n) {
            EXPECT_EQ(r.PostSeconds, 45 + n);
            EXPECT_EQ(r.PostSeconds3, 60 * n);
        });
    ASSERT_TRUE(db_.OpenEx(scratch_->Connect().c_str()));
    RoundTrip<admin::tagEventViewOptInfo>(
        [](admin::tagEventViewOptInfo& r, int n) {
            r.Popup = n % 2;
            r.Sound = 1;
        },
        [](const admin::tagEventViewOptInfo& r, int n) {
            EXPECT_EQ(r.Popup, n % 2);
            EXPECT_EQ(r.Sound, 1);
        });
    // A Sound column of any other non-zero value reads as on.
    ASSERT_TRUE(db_.OpenEx(scratch_->Connect().c_str()));
    // Inserted directly to get a value into the column that the page's own on and off would not
    // give. User 7 has no row from the round trip, so this is the one loaded.
    db_.ExecuteSQL("INSERT INTO [EventView] ([UserID], [Popup], [Sound]) VALUES (7, 0, 5)");
    admin::tagEventViewOptInfo ev{};
    ASSERT_EQ(admin::LoadOptionRow(db_, 7, ev), StoreResult::Stored);
    // The 5 is reduced to 1 on loading, so code that compares with 1 sees it as on.
    EXPECT_EQ(ev.Sound, 1);
}

ZYV_BOTH_ENGINES(OptionRows);

// ---- the pages' choices ------------------------------------------------------------

TEST(OptionChoices, ListItemsAndStoredValuesMapBothWays) {
    // Only exact matches count: 45 is not moved to a neighbour and 601 is not cut to 600, both
    // fall back to item 0. Since 0 seconds is item 0 as well, the index alone cannot show that a
    // value was off the list.
    const struct {
        int seconds, index;
    } seconds[] = {{0, 0}, {10, 1}, {60, 4}, {180, 6}, {600, 9}, {45, 0}, {-1, 0}, {601, 0}};
    for (const auto& c : seconds) EXPECT_EQ(admin::SecondsToIndex(c.seconds), c.index) << c.seconds;
    EXPECT_STREQ(admin::InstantPlayerItems()[6].Text, "3 Min.");
    EXPECT_EQ(admin::IndexToSeconds(9), 600);
    // The list ends at index 9. Outside it the result is -1, not 0, because 0 is a real choice.
    EXPECT_EQ(admin::IndexToSeconds(10), -1);
    EXPECT_EQ(admin::IndexToSeconds(-1), -1);

    const struct {
        // The -1 again stands for an index outside the list, such as a combo box without a
        // selection.
        int index, minutes;
    } lengths[] = {{0, 1}, {1, 3}, {2, 5}, {3, 10}, {4, 20}, {5, 30}, {6, -1}, {-1, -1}};
    for (const auto& c : lengths) EXPECT_EQ(admin::RecordLengthOfIndex(c.index), c.minutes) << c.index;
    EXPECT_EQ(admin::RecordIndexOfLength(5), 2);
    // An unknown length selects item 0, which means one minute; the index says nothing of the
    // stored 60.
    EXPECT_EQ(admin::RecordIndexOfLength(60), 0) << "an item of the form, not of the list";

    EXPECT_EQ(admin::PictureModeOfText("Full", "Full"), 2);
    EXPECT_EQ(admin::PictureModeOfText("Ratio", "Full"), 1);
    // The comparison is exact, case included. Whatever differs from the given label, the empty
    // text too, becomes mode 1.
    EXPECT_EQ(admin::PictureModeOfText("full", "Full"), 1);
    EXPECT_EQ(admin::PictureModeOfText("", "Full"), 1);
}

TEST(OptionChoices, OnlyTheClientsOwnTemporaryFolderAndOverlongPathsAreRefused) {
    using admin::FolderRefusal;
    // Ends in a slash, so the refused folder is this text with "Temp" added. The match ignores
    // case but covers the whole path: a trailing slash, a subfolder or a longer name such as
    // "Temporary" passes.
    const std::string install = "/opt/talvora/";
    const struct {
        std::string path;
        FolderRefusal expected;
    } cases[] = {
        {"/opt/talvora/Temp", FolderRefusal::SystemFolder},
        {"/OPT/TALVORA/temp", FolderRefusal::SystemFolder},
        {"/opt/talvora/Temp/", FolderRefusal::None},
        {"/opt/talvora/Temp/sub", FolderRefusal::None},
        {"/opt/talvora/Temporary", FolderRefusal::None},
        {"/srv/записи", FolderRefusal::None},
        {"/" + std::string(254, 'x'), FolderRefusal::None},
        {"/" + std::string(255, 'x'), FolderRefusal::TooLong},
        // Bytes count: 128 Cyrillic letters are 256 bytes.
        {[] {
             // Each letter takes two bytes in UTF-8, so 128 of them exceed the limit of 255
             // although the character count is well below it. The ASCII cases sit on the edge: 1 +
             // 254 bytes pass, 1 + 255 do not.
             std::string s;
             for (int i = 0; i < 128; ++i) s += "ж";
             return s;
         }(),
         FolderRefusal::TooLong},
    };
    for (const auto& c : cases) EXPECT_EQ(admin::CheckChosenFolder(c.path, install), c.expected) << c.path;
}

}  // namespace
