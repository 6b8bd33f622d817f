// Groups with their seven access tables and users with their schedules are
// stored whole or not at all, on both engines, under the keys their inserts
// wrote; every flag reads back as stored; passwords are kept as salted
// hashes and an old clear value still verifies.
#include <admin/RightsStore.h>

#include <clientdb/recordsets.h>
#include <clientdb/schema.h>
#include <db/password.h>

#include "setup_engines.h"

#include <cstring>
#include <string>

namespace {

using admin::StoreResult;

// A device with a chosen number of channels and fixed other inputs. ReadUserGroup takes its flag
// counts from such entries, for example the 4 sensor inputs.
tagDeviceCameraInfo Device(int id, int channels) {
    tagDeviceCameraInfo d{};
    d.DeviceID = id;
    std::snprintf(d.Name, sizeof d.Name, "Рекордер %d", id);
    d.NumberOfChannels = channels;
    d.NumberOfSensorInputs = 4;
    d.NumberOfRelayOutputs = 2;
    d.NumberOfAudioInputs = 1;
    d.NumberOfAudioOutputs = 1;
    return d;
}

// Makes flags that differ from seed to seed, so that a swapped table or a shifted column shows up
// when they are read back. Seeds three apart share the pattern of every third flag but differ in
// the last one.
tagDeviceAccessInfo Node(int deviceID, int seed) {
    tagDeviceAccessInfo n{};
    n.DeviceID = deviceID;
    // With seed 1 the flags at indexes 2, 5, 8 and so on are set; with seed 2 those at 1, 4, 7.
    for (int i = 0; i < kAccessFlags; ++i) n.Flags[i] = ((i + seed) % 3 == 0) ? 1 : 0;
    // The two ends are set apart from the pattern: the first flag is 1 for each seed, the last
    // follows the seed's lowest bit.
    n.Flags[0] = 1;
    n.Flags[63] = static_cast<BYTE>(seed & 1);
    return n;
}

// Builds a group with rights on devices 7 and 9 in all seven lists. The access ids stay 0, as in a
// group that has not been stored.
tagUserGroupInfo Group(const char* name, int seed) {
    tagUserGroupInfo g{};
    // Sets the defaults before single fields are changed. The tests also read back fields left at
    // their default, such as SetupSite, which is 1.
    admin::ResetUserGroup(g);
    std::strcpy(g.Name, name);
    std::strcpy(g.Description, "смена");
    std::strcpy(g.AccessLevel, "Level 1");
    g.SetupDevice = 1;
    g.SetupMap = 0;
    for (int kind = kKindCamera; kind <= kKindPTZ; ++kind) {
        // The kind is part of the seed, so each list gets flags of its own and rows written to
        // another kind's table would be noticed.
        admin::AccessList(g, kind)->push_back(Node(7, seed + kind));
        admin::AccessList(g, kind)->push_back(Node(9, seed + 2 * kind));
    }
    g.HardDriveAccess.push_back({0, 7, 1, 1});
    g.HardDriveAccess.push_back({0, 9, 1, static_cast<BYTE>(seed & 1)});
    return g;
}

class RightsStore : public admintest::SetupEngines {
protected:
    // Compares two groups list by list and entry by entry, so the entries must also come back in
    // the order in which they were stored.
    void ExpectSameRights(const tagUserGroupInfo& want, const tagUserGroupInfo& got) {
        for (int kind = kKindCamera; kind <= kKindPTZ; ++kind) {
            const auto& a = *admin::AccessList(want, kind);
            const auto& b = *admin::AccessList(got, kind);
            // Fatal, because the loop below indexes both lists with the size of the first.
            ASSERT_EQ(a.size(), b.size()) << kind;
            for (size_t i = 0; i < a.size(); ++i) {
                EXPECT_EQ(b[i].DeviceID, a[i].DeviceID) << kind;
                // The expected side may still hold 0 here, so the key is checked for being a real
                // one and not for equality.
                EXPECT_GT(b[i].AccessID, 0) << kind;
                // Runs over all flags and not just the device's channels, so flags beyond its
                // channel count must be kept too.
                for (int f = 0; f < kAccessFlags; ++f)
                    EXPECT_EQ(b[i].Flags[f], a[i].Flags[f]) << kind << " flag " << f + 1;
            }
        }
        ASSERT_EQ(want.HardDriveAccess.size(), got.HardDriveAccess.size());
        for (size_t i = 0; i < want.HardDriveAccess.size(); ++i) {
            EXPECT_EQ(got.HardDriveAccess[i].DeviceID, want.HardDriveAccess[i].DeviceID);
            EXPECT_EQ(got.HardDriveAccess[i].HardDrive, want.HardDriveAccess[i].HardDrive);
        }
    }
};

// Takes one group through insert, a rebuild of its lists and an edit in place, with a second group
// of the same name beside it that must stay as it was.
TEST_P(RightsStore, EveryFlagOfEveryTableRoundTripsAfterAnAddAndAnEdit) {
    // Another station added a group of the same name first: the new group's
    // id is the one its own insert wrote.
    tagUserGroupInfo first = Group("Операторы", 0);
    ASSERT_EQ(admin::InsertUserGroup(db_, first), StoreResult::Stored);
    tagUserGroupInfo g = Group("Операторы", 1);
    ASSERT_EQ(admin::InsertUserGroup(db_, g), StoreResult::Stored);
    // Looking the new id up by name could have returned the first group's.
    ASSERT_GT(g.UserGroupID, first.UserGroupID);
    const std::vector<tagDeviceCameraInfo> devices{Device(7, 16), Device(9, 64)};
    tagUserGroupInfo read{};
    // The name is a check on top of the id; the later calls pass null and skip it.
    ASSERT_EQ(admin::ReadUserGroup(db_, g.UserGroupID, "Операторы", devices, read), StoreResult::Stored);
    EXPECT_STREQ(read.Description, "смена");
    EXPECT_STREQ(read.AccessLevel, "Level 1");
    EXPECT_EQ(read.SetupDevice, 1);
    EXPECT_EQ(read.SetupMap, 0);
    EXPECT_EQ(read.SetupSite, 1);
    EXPECT_EQ(read.SetupUserUserGroup, 0);
    ExpectSameRights(g, read);
    // The count comes from the device list passed in and not from the rows: 16 and 64 channels,
    // and 4 sensor inputs.
    EXPECT_EQ(read.CameraAccess[0].FlagCount, 16);
    EXPECT_EQ(read.CameraAccess[1].FlagCount, 64);
    EXPECT_EQ(read.SensorInputAccess[0].FlagCount, 4);

    // The edit dialog rebuilds the lists from its tree (AccessIDs 0): the old
    // rows go, one row per node is written.
    tagUserGroupInfo edited = Group("Операторы", 2);
    // Group leaves the id unset, so without this line the update would not find its row.
    edited.UserGroupID = g.UserGroupID;
    std::strcpy(edited.Note, "заметка");
    // Takes away the camera node of device 9, leaving one camera row, while the PTZ list keeps
    // both of its nodes.
    edited.CameraAccess.pop_back();
    ASSERT_EQ(admin::UpdateUserGroup(db_, edited), StoreResult::Stored);
    tagUserGroupInfo again{};
    ASSERT_EQ(admin::ReadUserGroup(db_, g.UserGroupID, nullptr, devices, again), StoreResult::Stored);
    ExpectSameRights(edited, again);
    EXPECT_STREQ(again.Note, "заметка");
    CString f;
    f.Format("[UserGroupID] = %d", g.UserGroupID);
    // If the old rows had stayed, there would be three: two from the insert and one from the edit.
    EXPECT_EQ(Count<CRSCameraAccess>(f), 1);
    EXPECT_EQ(Count<CRSPTZAccess>(f), 2);
    // Nodes that keep their keys are rewritten in place.
    tagUserGroupInfo kept = again;
    kept.PTZAccess[0].Flags[5] = 1;
    // Kept for comparison: a delete and a new insert would store the same flags but under another
    // key.
    const int key = kept.PTZAccess[0].AccessID;
    ASSERT_EQ(admin::UpdateUserGroup(db_, kept), StoreResult::Stored);
    tagUserGroupInfo third{};
    ASSERT_EQ(admin::ReadUserGroup(db_, g.UserGroupID, nullptr, devices, third), StoreResult::Stored);
    EXPECT_EQ(third.PTZAccess[0].AccessID, key);
    EXPECT_EQ(third.PTZAccess[0].Flags[5], 1);
    // The first group was not touched.
    tagUserGroupInfo other{};
    ASSERT_EQ(admin::ReadUserGroup(db_, first.UserGroupID, nullptr, devices, other), StoreResult::Stored);
    // An update that went by name would have changed this group as well.
    ExpectSameRights(first, other);
}

// Covers ids and names that no longer fit the database. Each such call must answer NotFound
// instead of acting on another row.
TEST_P(RightsStore, RowsOfDeletedDevicesCountNothingAndAGoneGroupIsReported) {
    tagUserGroupInfo g = Group("Гости", 0);
    ASSERT_EQ(admin::InsertUserGroup(db_, g), StoreResult::Stored);
    // Device 9 was deleted since.
    const std::vector<tagDeviceCameraInfo> devices{Device(7, 16)};
    tagUserGroupInfo read{};
    ASSERT_EQ(admin::ReadUserGroup(db_, g.UserGroupID, nullptr, devices, read), StoreResult::Stored);
    EXPECT_EQ(read.CameraAccess[0].FlagCount, 16);
    // The row of the missing device is still returned, so the list keeps its length; it just has
    // no flags to offer.
    EXPECT_EQ(read.CameraAccess[1].FlagCount, 0);
    EXPECT_EQ(read.HardDriveAccess[0].DeviceKnown, 1);
    EXPECT_EQ(read.HardDriveAccess[1].DeviceKnown, 0);
    // The id exists but under another name, so the group is treated as gone.
    EXPECT_EQ(admin::ReadUserGroup(db_, g.UserGroupID, "Другая", devices, read), StoreResult::NotFound);
    tagUserGroupInfo gone = g;
    gone.UserGroupID = g.UserGroupID + 100;
    EXPECT_EQ(admin::UpdateUserGroup(db_, gone), StoreResult::NotFound);
    EXPECT_EQ(admin::DeleteUserGroup(db_, g.UserGroupID, "Другая"), StoreResult::NotFound);
    // A delete takes the seven tables' rows and the group row; users stay.
    tagUserInfo u{};
    std::strcpy(u.UserName, "Гость");
    u.UserGroupID = g.UserGroupID;
    ASSERT_EQ(admin::InsertUser(db_, u, "1", "Всегда"), StoreResult::Stored);
    ASSERT_EQ(admin::DeleteUserGroup(db_, g.UserGroupID, "Гости"), StoreResult::Stored);
    CString f;
    f.Format("[UserGroupID] = %d", g.UserGroupID);
    EXPECT_EQ(Count<CRSUserGroup>(f), 0);
    EXPECT_EQ(Count<CRSCameraAccess>(f), 0);
    EXPECT_EQ(Count<CRSHardDriveAccess>(f), 0);
    EXPECT_EQ(Count<CRSAudioOutAccess>(f), 0);
    // The user's row goes on naming the id of the deleted group.
    EXPECT_EQ(Count<CRSUser>(f), 1);
}

// Breaks the insert at its last table, so that everything before it has already been written when
// the failure comes.
TEST_P(RightsStore, AFailedStepLeavesNothingOfTheGroup) {
    tagUserGroupInfo g = Group("Ночь", 0);
    // The last table refuses its rows: the group row and the six tables
    // written before it are rolled back.
    db_.ExecuteSQL("DROP TABLE [HardDriveAccess]");
    EXPECT_EQ(admin::InsertUserGroup(db_, g), StoreResult::Failed);
    // The id must not keep the key of the group row that was rolled back.
    EXPECT_EQ(g.UserGroupID, -1);
    EXPECT_EQ(Count<CRSUserGroup>("[Name] = 'Ночь'"), 0);
    EXPECT_EQ(Count<CRSCameraAccess>(""), 0);
    EXPECT_EQ(Count<CRSPTZAccess>(""), 0);
}

// Follows a user through insert, edit, password changes and delete. The second user, with an
// apostrophe in the name, makes sure that each call works on the right row.
TEST_P(RightsStore, UsersGoInWithTheirScheduleUnderTheirOwnKeysAndKeepTheirNote) {
    tagUserInfo other{};
    std::strcpy(other.UserName, "O'Brien");
    other.UserGroupID = 1;
    ASSERT_EQ(admin::InsertUser(db_, other, "x", "Всегда"), StoreResult::Stored);
    tagUserInfo u{};
    // 255 bytes: 127 Cyrillic letters and one more byte.
    std::string name;
    for (int i = 0; i < 127; ++i) name += "Ж";
    name += "!";
    ASSERT_EQ(name.size(), 255u);
    // The copy needs 256 bytes with its terminating zero, so this name tests the longest case.
    std::strcpy(u.UserName, name.c_str());
    std::strcpy(u.FullName, "Полное имя");
    u.UserGroupID = 1;
    ASSERT_EQ(admin::InsertUser(db_, u, "Пароль'1", "Всегда"), StoreResult::Stored);
    EXPECT_GT(u.UserID, other.UserID);
    CString f;
    f.Format("[UserID] = %d", u.UserID);
    {
        CRSUser rs(&db_);
        rs.m_strFilter = f;
        rs.Open();
        ASSERT_FALSE(rs.IsEOF());
        EXPECT_EQ(std::string(rs.m_UserName.GetString()), name);
        EXPECT_STRNE(rs.m_Password, "Пароль'1") << "only the hash is stored";
        EXPECT_TRUE(zyv::db::VerifyPassword(rs.m_Password.GetString(), "Пароль'1"));
        // The note is written straight into the table, so the later check can show that UpdateUser
        // leaves it alone.
        rs.Edit();
        rs.m_Note = "заметка";
        rs.Update();
    }
    int schedule = -1;
    {
        CRSWorkingHours rs(&db_);
        rs.m_strFilter = f;
        rs.Open();
        ASSERT_FALSE(rs.IsEOF());
        EXPECT_STREQ(rs.m_Name, "Всегда");
        // The seven day rows hang on this key and not on the user's id.
        schedule = rs.m_WorkingHoursID;
        rs.MoveNext();
        EXPECT_TRUE(rs.IsEOF());
    }
    {
        CRSSubWorkingHours rs(&db_);
        rs.m_strFilter.Format("[WorkingHoursID] = %d", schedule);
        // Sorted by starting day, so that the loop counter can be compared with each row.
        rs.m_strSort = "[FormDayOfWeek]";
        rs.Open();
        // One row per day, each beginning and ending on that day. The check after the loop makes
        // sure there is no eighth.
        for (int day = 1; day <= 7; ++day, rs.MoveNext()) {
            ASSERT_FALSE(rs.IsEOF());
            EXPECT_EQ(rs.m_FormDayOfWeek, day);
            EXPECT_EQ(rs.m_ToDayOfWeek, day);
            EXPECT_EQ(rs.m_FromHour, 0);
            EXPECT_EQ(rs.m_ToHour, 24) << "a whole day ends at 24:00";
            EXPECT_EQ(rs.m_ToMinute, 0);
        }
        EXPECT_TRUE(rs.IsEOF());
    }
    // An edit without a new password keeps the hash and the Note.
    std::strcpy(u.Email, "a@b.c");
    ASSERT_EQ(admin::UpdateUser(db_, u, nullptr), StoreResult::Stored);
    EXPECT_EQ(admin::CheckPassword(db_, u.UserID, "Пароль'1"), admin::PasswordCheck::Match);
    {
        CRSUser rs(&db_);
        rs.m_strFilter = f;
        rs.Open();
        EXPECT_STREQ(rs.m_Note, "заметка");
        EXPECT_STREQ(rs.m_Email, "a@b.c");
    }
    // The new password is passed by pointer, so that null can mean that the old one is kept.
    const std::string changed = "новый";
    ASSERT_EQ(admin::UpdateUser(db_, u, &changed), StoreResult::Stored);
    EXPECT_EQ(admin::CheckPassword(db_, u.UserID, "Пароль'1"), admin::PasswordCheck::Mismatch);
    EXPECT_EQ(admin::CheckPassword(db_, u.UserID, "новый"), admin::PasswordCheck::Match);
    ASSERT_EQ(admin::SetPassword(db_, u.UserID, "третий"), StoreResult::Stored);
    EXPECT_EQ(admin::CheckPassword(db_, u.UserID, "третий"), admin::PasswordCheck::Match);
    EXPECT_EQ(admin::CheckPassword(db_, u.UserID + 50, "x"), admin::PasswordCheck::NotFound);
    EXPECT_EQ(admin::SetPassword(db_, u.UserID + 50, "x"), StoreResult::NotFound);
    // Sets the id alone; the other fields are zero.
    EXPECT_EQ(admin::UpdateUser(db_, tagUserInfo{u.UserID + 50}, nullptr), StoreResult::NotFound);
    // An old clear value still verifies.
    {
        CRSUser rs(&db_);
        rs.m_strFilter = f;
        rs.Open();
        rs.Edit();
        // Written around the store's own functions, which would have hashed it.
        rs.m_Password = "1234";
        rs.Update();
    }
    EXPECT_EQ(admin::CheckPassword(db_, u.UserID, "1234"), admin::PasswordCheck::Match);
    // The stored text is the beginning of this one, so a comparison by prefix would let it pass.
    EXPECT_EQ(admin::CheckPassword(db_, u.UserID, "12345"), admin::PasswordCheck::Mismatch);
    // The manager's entries never hold the stored value.
    std::vector<tagUserGroupInfo> groups;
    std::vector<tagUserInfo> users;
    ASSERT_TRUE(admin::ReadUsers(db_, groups, users));
    ASSERT_EQ(users.size(), 2u);
    // The list entry holds the fixed mask in place of the stored password.
    EXPECT_STREQ(users[1].Password, kPasswordMask);
    // As with groups, the id alone does not delete: the name has to match too.
    EXPECT_EQ(admin::DeleteUser(db_, u.UserID, "другое"), StoreResult::NotFound);
    EXPECT_EQ(admin::DeleteUser(db_, u.UserID, name.c_str()), StoreResult::Stored);
}

TEST_P(RightsStore, NameTestsBindTheTypedTextAndRefuseWhenTheyCannotAsk) {
    tagUserGroupInfo g = Group("O'Brien's", 0);
    ASSERT_EQ(admin::InsertUserGroup(db_, g), StoreResult::Stored);
    // The except field names a group to leave out, so that a group being edited may keep its own
    // name; -1 leaves out none. The last case would match each row if the text were pasted into
    // the query.
    struct Case {
        const char* name;
        int except;
        admin::NameTest want;
    } cases[] = {{"O'Brien's", -1, admin::NameTest::Used},
                 {"O'Brien's", g.UserGroupID, admin::NameTest::Free},
                 {"O'Brien", -1, admin::NameTest::Free},
                 {"' OR '1'='1", -1, admin::NameTest::Free}};
    for (const Case& c : cases) EXPECT_EQ(admin::TestGroupName(db_, c.name, c.except), c.want) << c.name;
    EXPECT_EQ(admin::FindGroupRow(db_, g.UserGroupID, "O'Brien's"), StoreResult::Stored);
    EXPECT_EQ(admin::FindGroupID(db_, "O'Brien's"), g.UserGroupID);
    // Not found is -1, while a query that could not run gives -2, as checked after the close.
    EXPECT_EQ(admin::FindGroupID(db_, "нет"), -1);
    // From here on no query can run, so these checks have to come last.
    db_.Close();
    // The answer must differ from Free, or a name already in use could be accepted while the
    // database is out of reach.
    EXPECT_EQ(admin::TestGroupName(db_, "x", -1), admin::NameTest::Failed);
    EXPECT_EQ(admin::TestUserName(db_, "x", -1), admin::NameTest::Failed);
    EXPECT_EQ(admin::FindGroupID(db_, "x"), -2);
}

ZYV_BOTH_ENGINES(RightsStore);

}  // namespace
