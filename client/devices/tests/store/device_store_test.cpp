// Devices are written whole or not at all, on both engines: an add writes the
// Device row, its cameras and its site entries under the key its insert
// wrote; a failure on the way leaves nothing; an edit rewrites one row; a
// delete takes the device's cameras and site entries with it.
#include <devices/DeviceStore.h>

#include <clientdb/credentials.h>
#include <clientdb/recordsets.h>
#include <clientdb/schema.h>
#include <zyvtest/TempRoot.h>

#include "odbc/engines.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using devices::StoreResult;

// The struct is zeroed first because the text fields are filled by strcpy, and those not set here
// must read as empty; DeviceID stays 0 until an insert fills it in. The Cyrillic text and the
// quote in the password have to survive the trip into the row and back.
tagDeviceInfo Device(const char* name, const char* type = "Статический IP-адрес") {
    tagDeviceInfo d;
    std::memset(&d, 0, sizeof d);
    std::strcpy(d.Name, name);
    std::strcpy(d.Description, "вход");
    d.ModelID = 0x70007;
    d.FirmwareID = 3;
    std::strcpy(d.SerialNumber, "00:11:22:33:44:55");
    std::strcpy(d.ConnectionType, type);
    std::strcpy(d.Connection, "10.0.0.7");
    d.Port = 9000;
    std::strcpy(d.UserName, "admin");
    std::strcpy(d.Password, "пароль'1");
    std::strcpy(d.Location[4], "Россия");
    std::strcpy(d.Notes[3], "заметка");
    d.Port5 = 554;
    return d;
}

class DeviceStore : public zyvtest::RootedEngines {
protected:
    void SetUp() override {
        RootedEngines::SetUp();
        // A base SetUp that skips or fails still returns here normally, so without this check the
        // schema would be created on a db_ that may not be open.
        if (IsSkipped() || HasFatalFailure()) return;
        zyv::db::CreateSchema(db_, clientdb::SetupDatabaseDef());
    }
    // RS picks the table and filter the condition; rows are counted by walking the recordset to
    // its end. An empty filter counts the whole table.
    template <class RS>
    int Count(const char* filter) {
        RS rs(&db_);
        rs.m_strFilter = filter;
        rs.Open();
        int n = 0;
        for (; !rs.IsEOF(); rs.MoveNext()) ++n;
        return n;
    }
};

TEST_P(DeviceStore, AnAddWritesTheDeviceItsCamerasAndItsSiteRowsUnderItsOwnKey) {
    // Another station has added a device of the same name first.
    tagDeviceInfo other = Device("Склад");
    ASSERT_EQ(devices::InsertDevice(db_, other, 1, -1, "Камера", true), StoreResult::Stored);
    tagDeviceInfo d = Device("Склад");
    // Site 5 is given here, while the first device passed -1, which stores a device without site
    // rows.
    ASSERT_EQ(devices::InsertDevice(db_, d, 16, 5, "Камера", true), StoreResult::Stored);
    // The insert hands the new key back through DeviceID, and the checks below depend on it.
    ASSERT_GT(d.DeviceID, other.DeviceID);
    {
        CRSDevice rs(&db_);
        // The row is looked up by key, since the name alone now matches two devices.
        rs.m_strFilter.Format("[DeviceID] = %d", d.DeviceID);
        rs.Open();
        ASSERT_FALSE(rs.IsEOF());
        EXPECT_STREQ(rs.m_Name, "Склад");
        EXPECT_STREQ(rs.m_Description, "вход");
        EXPECT_EQ(rs.m_ModelID, 0x70007);
        EXPECT_EQ(rs.m_FirmwareID, 3);
        EXPECT_STREQ(rs.m_SerialNumber, "00:11:22:33:44:55");
        EXPECT_STREQ(rs.m_ConnectionType, "Статический IP-адрес");
        EXPECT_STREQ(rs.m_Connection, "10.0.0.7");
        EXPECT_EQ(rs.m_Port, 9000);
        EXPECT_STREQ(rs.m_UserName, "admin");
        // The password column does not hold the text that was passed in: the value must be
        // recognised as sealed and must open to the original, quote included.
        EXPECT_TRUE(clientdb::IsSealedCredential(rs.m_Password.GetString()));
        EXPECT_EQ(clientdb::OpenCredential(rs.m_Password.GetString()), "пароль'1");
        // Array slots count from 0 and columns from 1, so Location[4] lands in Location5 and
        // Notes[3] in Notes4.
        EXPECT_STREQ(rs.m_Location5, "Россия");
        EXPECT_STREQ(rs.m_Notes4, "заметка");
        EXPECT_EQ(rs.m_Port5, 554);
    }
    std::vector<LONG> cameraIDs;
    {
        CRSCamera rs(&db_);
        rs.m_strFilter.Format("[DeviceID] = %d", d.DeviceID);
        rs.m_strSort = "[CameraNumber]";
        rs.Open();
        // Sorting by number lets row n be checked against n, and the ASSERT ends the test before a
        // field is read past the last row.
        for (int n = 1; n <= 16; ++n, rs.MoveNext()) {
            ASSERT_FALSE(rs.IsEOF());
            EXPECT_EQ(rs.m_CameraNumber, n);
            EXPECT_EQ(std::string(rs.m_Name), "Камера " + std::to_string(n));
            cameraIDs.push_back(rs.m_CameraID);
        }
        // A 17th camera would show up here.
        EXPECT_TRUE(rs.IsEOF());
    }
    CRSSubSiteDevice rs(&db_);
    rs.m_strFilter.Format("[DeviceID] = %d", d.DeviceID);
    rs.m_strSort = "[CameraNumber]";
    rs.Open();
    for (int n = 1; n <= 16; ++n, rs.MoveNext()) {
        ASSERT_FALSE(rs.IsEOF());
        EXPECT_EQ(rs.m_SiteID, 5);
        EXPECT_STREQ(rs.m_DeviceName, "Склад");
        // cameraIDs was filled in camera number order, so site row 1 must point at cameraIDs[0]
        // and row 16 at cameraIDs[15]: the site rows carry the keys of the cameras stored with
        // them.
        EXPECT_EQ(rs.m_CameraID, cameraIDs[static_cast<size_t>(n - 1)]);
        EXPECT_EQ(rs.m_CameraNumber, n);
        EXPECT_EQ(std::string(rs.m_CameraName), "Камера " + std::to_string(n));
        EXPECT_EQ(rs.m_TreeStatusDevice, 1);
    }
    EXPECT_TRUE(rs.IsEOF());
}

TEST_P(DeviceStore, CameraCountsAreBoundedAndAFailedStepLeavesNothing) {
    // A count outside 0 to 64 is clamped rather than refused: 70 gives 64 cameras and -3 gives
    // none, and the device is stored in both cases.
    struct Case {
        int cameras, expected;
    } cases[] = {{0, 0}, {1, 1}, {64, 64}, {70, 64}, {-3, 0}};
    for (const Case& c : cases) {
        tagDeviceInfo d = Device("Н");
        ASSERT_EQ(devices::InsertDevice(db_, d, c.cameras, -1, "Камера", true), StoreResult::Stored);
        CString filter;
        filter.Format("[DeviceID] = %d", d.DeviceID);
        EXPECT_EQ(Count<CRSCamera>(filter), c.expected) << c.cameras;
        // With site -1 no site rows appear, even for the device with 64 cameras.
        EXPECT_EQ(Count<CRSSubSiteDevice>(filter), 0);
    }
    // The loop has just added five devices and 0 + 1 + 64 + 64 + 0 = 129 cameras, so the
    // comparison also shows that undoing the failed add leaves earlier rows alone.
    const int devicesBefore = Count<CRSDevice>(""), camerasBefore = Count<CRSCamera>("");
    // The site rows cannot be written: neither the device nor its cameras stay.
    db_.ExecuteSQL("DROP TABLE [SubSiteDevice]");
    tagDeviceInfo d = Device("Половина");
    // Site 1 and four cameras make the add need the dropped table; with site -1 it would have no
    // site rows to write.
    EXPECT_EQ(devices::InsertDevice(db_, d, 4, 1, "Камера", true), StoreResult::Failed);
    // The caller is not left holding a key whose row does not exist.
    EXPECT_EQ(d.DeviceID, 0);
    EXPECT_EQ(Count<CRSDevice>(""), devicesBefore);
    EXPECT_EQ(Count<CRSCamera>(""), camerasBefore);
}

TEST_P(DeviceStore, AnEditRewritesTheRowAndAGoneDeviceIsReported) {
    tagDeviceInfo d = Device("Вход");
    ASSERT_EQ(devices::InsertDevice(db_, d, 2, 1, "Камера", true), StoreResult::Stored);
    std::strcpy(d.Name, "Выход");
    std::strcpy(d.Password, "новый");
    std::strcpy(d.ConnectionType, "Другой");
    std::strcpy(d.Connection, "10.9.9.9");
    d.Port = 7000;
    // The last argument decides whether the address is rewritten. "Другой" is not a known type, so
    // the port changes to 7000 while the stored address stays 10.0.0.7.
    ASSERT_EQ(devices::UpdateDevice(db_, d, devices::ConnectionIsWritten(d.ConnectionType)), StoreResult::Stored);
    {
        CRSDevice rs(&db_);
        rs.m_strFilter.Format("[DeviceID] = %d", d.DeviceID);
        rs.Open();
        ASSERT_FALSE(rs.IsEOF());
        EXPECT_STREQ(rs.m_Name, "Выход");
        EXPECT_EQ(rs.m_Port, 7000);
        EXPECT_STREQ(rs.m_Connection, "10.0.0.7") << "a type outside the known ones leaves the address";
        EXPECT_EQ(clientdb::OpenCredential(rs.m_Password.GetString()), "новый");
    }
    CString filter;
    // Filtering on the old name as well as the key proves both site rows were left unchanged by
    // the rename.
    filter.Format("[DeviceID] = %d AND [DeviceName] = 'Вход'", d.DeviceID);
    EXPECT_EQ(Count<CRSSubSiteDevice>(filter), 2) << "the site rows keep the old name";
    tagDeviceInfo gone = d;
    // An offset of 1000 gives a key that no row has, so the update finds nothing to rewrite.
    gone.DeviceID = d.DeviceID + 1000;
    EXPECT_EQ(devices::UpdateDevice(db_, gone, true), StoreResult::NotFound);
}

TEST_P(DeviceStore, ADeleteTakesTheDevicesCamerasAndSiteRowsOnly) {
    tagDeviceInfo keep = Device("Остаётся");
    tagDeviceInfo gone = Device("O'Brien");
    ASSERT_EQ(devices::InsertDevice(db_, keep, 3, 1, "Камера", true), StoreResult::Stored);
    ASSERT_EQ(devices::InsertDevice(db_, gone, 3, 1, "Камера", true), StoreResult::Stored);
    // The key belongs to one device and the name to the other, so neither may be deleted; the
    // counts for keep further down would show it if one were.
    EXPECT_EQ(devices::DeleteDevice(db_, gone.DeviceID, "Остаётся"), StoreResult::NotFound) << "id and name must match";
    EXPECT_EQ(devices::DeleteDevice(db_, gone.DeviceID, "O'Brien"), StoreResult::Stored);
    CString filter;
    filter.Format("[DeviceID] = %d", gone.DeviceID);
    EXPECT_EQ(Count<CRSDevice>(filter), 0);
    EXPECT_EQ(Count<CRSCamera>(filter), 0);
    EXPECT_EQ(Count<CRSSubSiteDevice>(filter), 0);
    // The kept device has the same site and the same camera numbers, so a delete keyed on those
    // instead of DeviceID would lower these counts.
    filter.Format("[DeviceID] = %d", keep.DeviceID);
    EXPECT_EQ(Count<CRSDevice>(filter), 1);
    EXPECT_EQ(Count<CRSCamera>(filter), 3);
    EXPECT_EQ(Count<CRSSubSiteDevice>(filter), 3);
    // Deleting twice is reported as NotFound, not as a second success.
    EXPECT_EQ(devices::DeleteDevice(db_, gone.DeviceID, "O'Brien"), StoreResult::NotFound);
}

TEST_P(DeviceStore, NamesInUseAreFoundWhateverTheirQuotes) {
    tagDeviceInfo a = Device("O'Brien");
    ASSERT_EQ(devices::InsertDevice(db_, a, 0, -1, "Камера", true), StoreResult::Stored);
    // The last argument is the key of a device to leave out of the comparison; -1 leaves none out.
    EXPECT_TRUE(devices::IsDeviceNameUsed(db_, "O'Brien", -1));
    EXPECT_TRUE(devices::IsDeviceNameUsed(db_, "o'brien", -1)) << "names compare without case";
    EXPECT_FALSE(devices::IsDeviceNameUsed(db_, "O'Brien", a.DeviceID)) << "its own name, when editing";
    // The quotes must stay part of the name being compared. If they ended the SQL literal, '1'='1'
    // would hold for the stored row and the answer would be true.
    EXPECT_FALSE(devices::IsDeviceNameUsed(db_, "' OR '1'='1", -1));
}

// A TEST_P body runs only when its suite is instantiated with parameters, which happens here,
// after the fixture and its tests.
ZYV_BOTH_ENGINES(DeviceStore);

// The type text alone decides, so no database is needed. The comparison is exact: "Доменное имя "
// with its trailing space counts as known and the same words without it do not, so trimming the
// text before the call would change the answer.
TEST(DeviceConnection, OnlyTheKnownTypesWriteTheAddress) {
    struct Case {
        const char* type;
        bool written;
    } cases[] = {{"Статический IP-адрес", true},
                 {"Динамический IP-адрес", true},
                 {"PSTN / ISDN", true},
                 {"Доменное имя ", true},
                 {"Доменное имя", false},
                 {"Динамический IP-адрес - МАС", true},
                 {"Динамический IP-адрес - DDNS", true},
                 {"", false}};
    for (const Case& c : cases) EXPECT_EQ(devices::ConnectionIsWritten(c.type), c.written) << c.type;
}

}  // namespace
