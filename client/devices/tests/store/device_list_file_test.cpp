// The device-list export file: written from a setup database on either
// engine and read back into a second installation field for field; told
// apart from the other kinds of file by the password that opens it; a bad,
// truncated or foreign file gives its reason and stores nothing; an existing
// file is never overwritten.
#include <devices/DeviceListFile.h>

#include <clientdb/connect.h>
#include <clientdb/credentials.h>
#include <clientdb/recordsets.h>
#include <clientdb/schema.h>
#include <db/ado.h>
#include <db/files.h>
#include <zyvtest/TempRoot.h>

#include "odbc/engines.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using devices::ImportKind;
using devices::ImportResult;

// The index is what matters: the tests use 0 for a client setup database, 1 for an NVR database, 2
// for the export file and 3 for the bare export tables. ReadImportFile gets the whole array and
// tells the kind by the entry that opens the file, so swapping two entries changes the kind
// reported.
const std::string kPasswords[4] = {"zubmefor7", "quonad4", "wivbemuxol8", "yotrimuk5"};
// Works out to 0x800 | 0x10400 = 0x10C00, that is 68608. This is more than 16 bits hold, so a
// model key needs a Long column.
constexpr int kCamModel = (1 << 11) | 0x10400;
constexpr int kBareModel = 0x10500;  // no firmware row

// Inserts through a recordset opened on a filter that no model used here matches, so AddNew starts
// from an empty set. The key is written by the caller's choice, unlike the firmware key below. A
// failing ASSERT_TRUE leaves only this helper; the calling test runs on.
void AddModel(CDatabase& db, int id, const char* name, int channels) {
    CRSModel rs(&db);
    rs.m_strFilter = "[ModelID] = 0";
    rs.Open();
    rs.AddNew();
    rs.m_ModelID = id;
    rs.m_ModelName = name;
    rs.m_NumberOfChannels = channels;
    rs.m_NumberOfSensorInputs = 2;
    rs.m_NumberOfRelayOutputs = 1;
    rs.m_NumberOfAudioInputs = 1;
    rs.m_NumberOfAudioOutputs = 0;
    rs.m_Note = "заметка";
    ASSERT_TRUE(rs.Update());
}

// Returns the key the database generated, which the tests compare with the firmware an import
// chooses. The check is EXPECT_TRUE because gtest's ASSERT macros return without a value and do
// not compile in a function returning int.
int AddFirmware(CDatabase& db, int model, const char* name) {
    CRSFirmware rs(&db);
    rs.m_strFilter = "[FirmwareID] = 0";
    rs.Open();
    rs.AddNew();
    rs.m_ModelID = model;
    rs.m_FirmwareName = name;
    EXPECT_TRUE(rs.Update());
    return rs.GetInsertedKey();
}

// Builds a device with its text fields filled and everything not named here zero, among them
// DeviceID, NumberOfChannels and FirmwareName. Tests that skip ReadImportFile must therefore set
// the channel count themselves. The apostrophes in the description and password show up any writer
// that pastes values into SQL text without quoting them.
tagDeviceInfo Device(const char* name, int model, int firmware) {
    tagDeviceInfo d;
    std::memset(&d, 0, sizeof d);
    std::strcpy(d.Name, name);
    std::strcpy(d.Description, "ворота 'север'");
    d.ModelID = model;
    d.FirmwareID = firmware;
    std::strcpy(d.SerialNumber, "00:11:22:33:44:55");
    // The trailing blank belongs to the text: NormalizeConnectionType returns the domain name type
    // in exactly this form, and the round trip compares it blank included.
    std::strcpy(d.ConnectionType, "Доменное имя ");
    std::strcpy(d.Connection, "cam.example.org");
    d.Port = 9000;
    std::strcpy(d.UserName, "admin");
    std::strcpy(d.Password, "пароль'1");
    std::strcpy(d.AdministratorOfDevice, "Иванов");
    std::strcpy(d.ContactPhoneNumber, "+7 342 000");
    // Every location and note carries its own index, so a value landing in a neighbouring column
    // fails the comparison.
    for (int i = 0; i < 5; ++i) std::snprintf(d.Location[i], 256, "место %d", i);
    for (int i = 0; i < 4; ++i) std::snprintf(d.Notes[i], 256, "заметка %d", i);
    // The extra ports all differ from each other and from Port, for the same reason as the
    // numbered locations.
    d.Port2 = 554;
    d.Port3 = 8080;
    d.Port4 = 3;
    d.Port5 = 4;
    return d;
}

// The models handed to ReadImportFile as known to the program. Both are listed here although an
// Installation's database holds only kCamModel; the key 0x7777 used further down is in neither.
std::vector<devices::tagImportModel> PluginModels() {
    devices::tagImportModel m{};
    m.ModelID = kCamModel;
    std::strcpy(m.Label, "[Test] Камера");
    devices::tagImportModel bare{};
    bare.ModelID = kBareModel;
    std::strcpy(bare.Label, "[Test] Без ПО");
    return {m, bare};
}

// A second installation: a setup database with the camera model and one firmware.
struct Installation {
    // The schema has to exist before the model and firmware rows go in. The firmware is named
    // differently from those of the exporting side (2.0 against 1.0 and 1.1), so an import cannot
    // find it by name and must settle on what this installation has for the model.
    explicit Installation(zyvtest::TestEngine engine) : scratch(engine) {
        db.OpenEx(scratch.Connect().c_str());
        zyv::db::CreateSchema(db, clientdb::SetupDatabaseDef());
        AddModel(db, kCamModel, "[Test] Камера", 4);
        firmware = AddFirmware(db, kCamModel, "ПО 2.0");
    }
    ~Installation() { db.Close(); }
    // Declared before db because members are destroyed in reverse order: the connection goes
    // first, the scratch database it points at afterwards.
    zyvtest::ScratchDatabase scratch;
    CDatabase db;
    int firmware = 0;
};

class DeviceListFile : public zyvtest::RootedEngines {
protected:
    void SetUp() override {
        RootedEngines::SetUp();
        // A skip or fatal failure inside the base SetUp returns only from that function, so it has
        // to be checked here; otherwise the schema would be created on a database that may not
        // have been opened.
        if (IsSkipped() || HasFatalFailure()) return;
        zyv::db::CreateSchema(db_, clientdb::SetupDatabaseDef());
        dir_ = root_->path();
    }
    std::string Path(const char* name) { return dir_ + "/" + name; }
    template <class RS>
    int Count(CDatabase& db, const std::string& filter) {
        // Counts by stepping through the rows the filter leaves. An empty filter takes the whole
        // table, which is how the tests check that no stray row was left anywhere.
        RS rs(&db);
        rs.m_strFilter = filter.c_str();
        rs.Open();
        int n = 0;
        for (; !rs.IsEOF(); rs.MoveNext()) ++n;
        return n;
    }
    std::string dir_;
};

// Follows one device through the whole path: stored in the source database, loaded, written to the
// file, inspected there directly, then read and stored in a second installation twice. Later steps
// rely on the rows and variables of earlier ones, hence the ASSERTs on the sizes.
TEST_P(DeviceListFile, AnExportIsReadBackIntoASecondInstallationFieldForField) {
    AddModel(db_, kCamModel, "[Test] Камера", 4);
    AddModel(db_, kBareModel, "[Test] Без ПО", 1);
    const int fw1 = AddFirmware(db_, kCamModel, "ПО 1.0");
    const int fw2 = AddFirmware(db_, kCamModel, "ПО 1.1");
    // Each device meets a different fate: the first is exported, the second is unticked below, the
    // third has no firmware and is left out by the writer. The first uses the second firmware, so
    // a writer that simply put key 1 everywhere would be caught.
    tagDeviceInfo a = Device("O'Brien склад", kCamModel, fw2), b = Device("Вход", kCamModel, fw1),
                  c = Device("Без ПО", kBareModel, 0);
    std::vector<devices::tagCameraNameInfo> cams(3);
    for (int i = 0; i < 3; ++i) {
        cams[i] = {};
        cams[i].CameraNumber = i + 1;
        std::snprintf(cams[i].Name, 256, "Камера '%d'", i + 1);
        std::snprintf(cams[i].Description, 256, "опис %d", i + 1);
    }
    ASSERT_EQ(devices::InsertDeviceWithCameras(db_, a, cams, -1, 0), devices::StoreResult::Stored);
    ASSERT_EQ(devices::InsertDeviceWithCameras(db_, b, cams, -1, 0), devices::StoreResult::Stored);
    ASSERT_EQ(devices::InsertDeviceWithCameras(db_, c, cams, -1, 0), devices::StoreResult::Stored);

    std::vector<devices::tagDeviceListEntry> entries;
    std::vector<devices::tagExportModel> models;
    std::vector<devices::tagExportFirmware> firmware;
    ASSERT_TRUE(devices::LoadExportSource(db_, entries, models, firmware));
    // The device without firmware is loaded too; it is WriteExportFile that leaves it out, as the
    // single row found in the file shows.
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_STREQ(entries[0].info.Password, "пароль'1") << "opened from its sealed form";
    EXPECT_STREQ(entries[0].info.FirmwareName, "ПО 1.1");
    EXPECT_EQ(entries[0].cameraCount, 3);
    // Entry 1 is the second device stored. Were the order different, the file would hold another
    // set of devices and the row count below would fail.
    entries[1].selected = false;
    const std::string file = Path("devices.mdb");
    std::string error;
    ASSERT_TRUE(devices::WriteExportFile(file, kPasswords[2], entries, models, firmware, error)) << error;

    // The file as a peer reads it: under the export password only, with the
    // version row, every model, the firmware, the checked device that has a
    // firmware (its own), its cameras, and its password in the clear.
    CADODataBase ado;
    // Opening with an empty password must fail first; without this check a file written with no
    // protection at all might pass the rest of the test.
    EXPECT_FALSE(ado.Open(devices::AccessConnectString(file, "").c_str()));
    ASSERT_TRUE(ado.Open(devices::AccessConnectString(file, kPasswords[2]).c_str()));
    CADORecordSet v;
    ado.OpenRecordSet("SELECT [DBType], [SubDBType], [SubDBType2], [SubDBType3], [VersionName] FROM [DBVersion]", v);
    ASSERT_EQ(v.GetRecordCount(), 1);
    // The three SubDBType columns, 2, 0 and 3, match the first three numbers of the version text,
    // and DBType equals its last number, 4.
    EXPECT_EQ(v.GetLong(0), 4);
    EXPECT_EQ(v.GetLong(1), 2);
    EXPECT_EQ(v.GetLong(2), 0);
    EXPECT_EQ(v.GetLong(3), 3);
    EXPECT_STREQ(v.GetString(4).GetString(), "Talvora Export DB Ver.2.0.3.4");
    CADORecordSet m;
    ado.OpenRecordSet("SELECT [DeviceModelID] FROM [DeviceModel] ORDER BY [DeviceModelID]", m);
    EXPECT_EQ(m.GetRecordCount(), 2);
    CADORecordSet d;
    ado.OpenRecordSet(
        "SELECT [Name], [DevicePassword], [DeviceFirmwareID], [DeviceID], [Port5] FROM [Device]", d);
    ASSERT_EQ(d.GetRecordCount(), 1);
    EXPECT_STREQ(d.GetString(0).GetString(), "O'Brien склад");
    EXPECT_STREQ(d.GetString(1).GetString(), "пароль'1");
    EXPECT_EQ(d.GetLong(2), 2) << "its own firmware, the second written";
    EXPECT_EQ(d.GetLong(4), 4);
    CADORecordSet cm;
    // The only device in the file has key 1, and its cameras must refer to that key for the import
    // to find them.
    ado.OpenRecordSet("SELECT [CameraNumber] FROM [Camera] WHERE [DeviceID] = 1", cm);
    EXPECT_EQ(cm.GetRecordCount(), 3);
    // Releases the file before ReadImportFile opens it on its own connection.
    ado.Close();

    // The second installation reads and stores it.
    Installation other(GetParam());
    // Starts at None so that the value checked afterwards can only have come from the call.
    ImportKind kind = ImportKind::None;
    std::vector<devices::tagDeviceListEntry> read;
    ASSERT_EQ(devices::ReadImportFile(file, kPasswords, PluginModels(), other.db, kind, read), ImportResult::Listed);
    EXPECT_EQ(kind, ImportKind::ExportFile);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].info.NumberOfChannels, 4) << "this installation's channel count";
    // The file names firmware 1.1, which this installation lacks. The entry gets the key of the
    // firmware present here for the same model, so the device can be stored without a matching
    // name.
    EXPECT_EQ(read[0].info.FirmwareID, other.firmware);
    const int site = 77;
    std::vector<tagDeviceInfo> stored;
    std::vector<std::string> failed, noPassword;
    // Sorts the outcome into three lists: devices stored, names that failed, and names whose
    // password could not be read. Site 77 needs no row of its own; it is only the value the site
    // links are counted by.
    devices::StoreImportedEntries(other.db, read, site, stored, failed, noPassword);
    EXPECT_TRUE(failed.empty());
    EXPECT_TRUE(noPassword.empty()) << "the file's clear password was read";
    ASSERT_EQ(stored.size(), 1u);
    {
        CRSDevice rs(&other.db);
        // Looks the row up by the key reported in stored, which also proves that the reported
        // DeviceID is the one in this database and not the one from the file.
        rs.m_strFilter.Format("[DeviceID] = %d", stored[0].DeviceID);
        ASSERT_TRUE(rs.Open());
        ASSERT_FALSE(rs.IsEOF());
        const tagDeviceInfo& s = a;
        EXPECT_STREQ(rs.m_Name, s.Name);
        EXPECT_STREQ(rs.m_Description, s.Description);
        EXPECT_EQ(rs.m_ModelID, kCamModel);
        EXPECT_EQ(rs.m_FirmwareID, other.firmware);
        EXPECT_STREQ(rs.m_SerialNumber, s.SerialNumber);
        EXPECT_STREQ(rs.m_ConnectionType, "Доменное имя ") << "the add dialog's text, blank kept";
        EXPECT_STREQ(rs.m_Connection, s.Connection);
        EXPECT_EQ(rs.m_Port, s.Port);
        EXPECT_STREQ(rs.m_UserName, s.UserName);
        // The file holds the password in the clear, so this pair of checks shows that storing
        // seals it anew and that this installation can open the result.
        EXPECT_TRUE(clientdb::IsSealedCredential(rs.m_Password.GetString())) << "sealed again";
        EXPECT_EQ(clientdb::OpenCredential(rs.m_Password.GetString()), s.Password);
        EXPECT_STREQ(rs.m_AdministratorOfDevice, s.AdministratorOfDevice);
        EXPECT_STREQ(rs.m_ContactPhoneNumber, s.ContactPhoneNumber);
        EXPECT_STREQ(rs.m_Location1, s.Location[0]);
        EXPECT_STREQ(rs.m_Location5, s.Location[4]);
        EXPECT_STREQ(rs.m_Notes1, s.Notes[0]);
        EXPECT_STREQ(rs.m_Notes4, s.Notes[3]);
        EXPECT_EQ(rs.m_Port2, s.Port2);
        EXPECT_EQ(rs.m_Port5, s.Port5);
    }
    {
        CRSCamera rs(&other.db);
        rs.m_strFilter.Format("[DeviceID] = %d", stored[0].DeviceID);
        rs.m_strSort = "[CameraNumber]";
        ASSERT_TRUE(rs.Open());
        // Sorted by number, the cameras must come out as 1, 2, 3. After the third pass MoveNext
        // has gone beyond the last of them, so the IsEOF check behind the loop rejects a fourth
        // row.
        for (int n = 1; n <= 3; ++n, rs.MoveNext()) {
            ASSERT_FALSE(rs.IsEOF());
            EXPECT_EQ(rs.m_CameraNumber, n);
            EXPECT_STREQ(rs.m_Name, cams[n - 1].Name);
            EXPECT_STREQ(rs.m_Description, cams[n - 1].Description);
        }
        EXPECT_TRUE(rs.IsEOF());
    }
    // A site gets one link for each camera, not one for the device: three cameras give three rows.
    EXPECT_EQ(Count<CRSSubSiteDevice>(other.db, "[SiteID] = 77"), 3);
    // The same file again: the name takes a number.
    ASSERT_EQ(devices::ReadImportFile(file, kPasswords, PluginModels(), other.db, kind, read), ImportResult::Listed);
    stored.clear();
    // Site -1 stores the device without linking it to a site, so the count for site 77 stays at
    // three below.
    devices::StoreImportedEntries(other.db, read, -1, stored, failed, noPassword);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_STREQ(stored[0].Name, "O'Brien склад(2)");
    EXPECT_EQ(Count<CRSSubSiteDevice>(other.db, "[SiteID] = 77"), 3);
}

TEST_P(DeviceListFile, AFailedExportLeavesNoFileAndAnExistingOneUntouched) {
    AddModel(db_, kCamModel, "[Test] Камера", 4);
    std::vector<devices::tagDeviceListEntry> entries;
    std::vector<devices::tagExportModel> models;
    std::vector<devices::tagExportFirmware> firmware;
    // Loading succeeds although no device was added; an empty device list is not an error of the
    // source.
    ASSERT_TRUE(devices::LoadExportSource(db_, entries, models, firmware));
    const std::string taken = Path("taken.mdb");
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // export looks at the path.
    std::ofstream(taken) << "someone else's";
    std::string error;
    EXPECT_FALSE(devices::WriteExportFile(taken, kPasswords[2], entries, models, firmware, error));
    EXPECT_FALSE(error.empty());
    std::ifstream in(taken);
    // The extra parentheses keep the line from being parsed as a function declaration.
    std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(kept, "someone else's");
    // The number goes before the extension and starts at 2, as with a device name already in use.
    EXPECT_EQ(devices::FreeExportPath(taken), Path("taken(2).mdb"));
    // Two models of one key: the export stops, reports and removes its file.
    models.push_back(models[0]);
    const std::string file = Path("half.mdb");
    // Cleared because the message from the first refusal would otherwise satisfy the check for
    // this one.
    error.clear();
    EXPECT_FALSE(devices::WriteExportFile(file, kPasswords[2], entries, models, firmware, error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(fs::exists(file));
}

TEST_P(DeviceListFile, EachDeviceIsStoredOnItsOwnAndThoseNotStoredAreNamed) {
    Installation other(GetParam());
    devices::tagDeviceListEntry good, orphan;
    std::memset(&good, 0, sizeof good);
    good.selected = true;
    // Firmware 0 does not stop this device: its model has a firmware in the installation. The
    // orphan has the same 0 but a model without any, and that is what makes it fail.
    good.info = Device("Склад", kCamModel, 0);
    // ReadImportFile normally fills in the channel count; the entry is built by hand here, so it
    // is set by hand.
    good.info.NumberOfChannels = 4;
    good.cameraCount = 3;
    for (int i = 0; i < 3; ++i) std::snprintf(good.cameras[i].Name, 256, "К%d", i + 1);
    good.cameras[0].CameraNumber = 1;
    // The bad number stands in the middle, so storing must go on past it to reach camera 2.
    good.cameras[1].CameraNumber = 70;  // outside 1..64: dropped
    good.cameras[2].CameraNumber = 2;
    // A full copy of the good entry, so the name and the model changed below are the only
    // differences between the two.
    orphan = good;
    std::strcpy(orphan.info.Name, "Сирота");
    orphan.info.ModelID = kBareModel;  // no firmware here
    // The failing device comes first: if its failure ended the run, nothing would be stored.
    std::vector<devices::tagDeviceListEntry> list{orphan, good};
    std::vector<tagDeviceInfo> stored;
    std::vector<std::string> failed, noPassword;
    devices::StoreImportedEntries(other.db, list, 5, stored, failed, noPassword);
    ASSERT_EQ(stored.size(), 1u);
    ASSERT_EQ(failed, std::vector<std::string>{"Сирота"});
    // Two of the three cameras remain after number 70 is dropped, and the site links below follow
    // the cameras stored, not cameraCount.
    EXPECT_EQ(Count<CRSCamera>(other.db, "[DeviceID] = " + std::to_string(stored[0].DeviceID)), 2);
    EXPECT_EQ(Count<CRSSubSiteDevice>(other.db, "[SiteID] = 5"), 2);
    EXPECT_EQ(Count<CRSDevice>(other.db, ""), 1);
}

// A device whose writes fail half way (here its second camera, refused by a
// unique index the test adds) leaves no row behind, and the devices after it
// are stored.
TEST_P(DeviceListFile, ADeviceThatFailsHalfWayLeavesNothingAndTheOthersAreStored) {
    Installation other(GetParam());
    // The index covers camera names across the whole table, so the good device needs two names of
    // its own as well.
    other.db.ExecuteSQL("CREATE UNIQUE INDEX ux_test_camera_name ON [Camera] ([Name])");
    devices::tagDeviceListEntry bad;
    std::memset(&bad, 0, sizeof bad);
    bad.selected = true;
    bad.info = Device("Плохой", kCamModel, 0);
    bad.info.NumberOfChannels = 4;
    bad.cameraCount = 2;
    // Both cameras get the same name: the first is accepted and the second refused, at a point
    // where the device row and one camera have already been written.
    for (int i = 0; i < 2; ++i) {
        bad.cameras[i].CameraNumber = i + 1;
        std::strcpy(bad.cameras[i].Name, "Дубль");
    }
    // Copied from the failing entry, so only the names decide that this one succeeds.
    devices::tagDeviceListEntry good = bad;
    std::strcpy(good.info.Name, "Склад");
    std::strcpy(good.cameras[0].Name, "К1");
    std::strcpy(good.cameras[1].Name, "К2");
    std::vector<devices::tagDeviceListEntry> list{bad, good};
    std::vector<tagDeviceInfo> stored;
    std::vector<std::string> failed, noPassword;
    devices::StoreImportedEntries(other.db, list, 5, stored, failed, noPassword);
    EXPECT_EQ(failed, std::vector<std::string>{"Плохой"});
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_STREQ(stored[0].Name, "Склад");
    EXPECT_EQ(Count<CRSDevice>(other.db, ""), 1) << "no half device";
    // Would be 3 if the first camera of the failed device had stayed behind. The link count for
    // the site guards the same thing in its table.
    EXPECT_EQ(Count<CRSCamera>(other.db, ""), 2);
    EXPECT_EQ(Count<CRSSubSiteDevice>(other.db, "[SiteID] = 5"), 2);
    EXPECT_EQ(Count<CRSDevice>(other.db, "[DeviceID] = " + std::to_string(stored[0].DeviceID)), 1);
}

// TEST_P bodies run only through an instantiation of the suite, which supplies the engine that the
// tests read with GetParam().
ZYV_BOTH_ENGINES(DeviceListFile);

// ---- the kinds of file and their refusals (files are SQLite on every engine) ----

class ImportKinds : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = std::make_unique<zyvtest::TempRoot>();
        installation_ = std::make_unique<Installation>(zyvtest::TestEngine::SQLite);
    }
    std::string Path(const std::string& name) { return root_->path() + "/" + name; }
    // A file of the export tables under the password with the version row and one device.
    std::string ExportTables(const std::string& name, const std::string& password, int sub3, bool knownModel = true) {
        // The password and sub3 vary from case to case while the rows stay the same, so a
        // different result comes from the kind or the version check. The exception is knownModel,
        // which swaps the model key for one that nobody here has.
        const std::string file = Path(name);
        std::string error;
        EXPECT_TRUE(zyv::db::CreateDatabaseFile(file, error, password)) << error;
        CADODataBase ado;
        EXPECT_TRUE(ado.Open(devices::AccessConnectString(file, password).c_str()));
        zyv::db::CreateSchema(ado.GetDatabase(), devices::ExportDatabaseDef());
        const int model = knownModel ? kCamModel : 0x7777;
        EXPECT_TRUE(ado.Execute("INSERT INTO [DeviceModel] ([DeviceModelID], [Name]) VALUES (?, ?)",
                                {zyv::db::BoundValue::OfInt(model), zyv::db::BoundValue::OfText("[Test] Камера")}));
        // The device points at firmware 1 although no firmware row is written. Such a file is
        // still listed, so a missing firmware row in the file is no reason to refuse it.
        EXPECT_TRUE(ado.Execute(
            "INSERT INTO [Device] ([Name], [DeviceModelID], [DeviceFirmwareID], [ConnectionType], [DeviceConnection], "
            "[Port], [UserName], [DevicePassword], [Port2]) VALUES ('Вход', ?, 1, 'Ethernet', '10.0.0.9', 80, 'u', "
            "'p', 554)",
            {zyv::db::BoundValue::OfInt(model)}));
        // Device 1 is the first generated key of a fresh table, so the camera belongs to the row
        // just inserted.
        EXPECT_TRUE(ado.Execute("INSERT INTO [Camera] ([DeviceID], [CameraNumber], [Name]) VALUES (1, 1, 'К1')"));
        // DBType is 7 here while a written export file carries 4, and the file is accepted all the
        // same when the other numbers fit. The third sub-number is what the cases vary.
        EXPECT_TRUE(ado.Execute(
            "INSERT INTO [DBVersion] ([DBType], [SubDBType], [SubDBType2], [SubDBType3]) VALUES (7, 2, 0, ?)",
            {zyv::db::BoundValue::OfInt(sub3)}));
        return file;
    }
    // A client setup database of this suite with its devices, one camera each
    // (their passwords sealed with this installation's key).
    std::string SetupDatabaseFile(const std::string& name, const std::vector<tagDeviceInfo>& list) {
        const std::string file = Path(name);
        std::string error;
        EXPECT_TRUE(zyv::db::CreateDatabaseFile(file, error, kPasswords[0])) << error;
        CDatabase db;
        EXPECT_TRUE(db.OpenEx(devices::AccessConnectString(file, kPasswords[0]).c_str()));
        zyv::db::CreateSchema(db, clientdb::SetupDatabaseDef());
        // The version text is parsed on import; this one gives 2, 0, 1.
        db.ExecuteSQL("INSERT INTO [Version] ([VersionName]) VALUES ('Ver.2.0.1.7')");
        AddModel(db, kCamModel, "[Test] Камера", 4);
        std::vector<devices::tagCameraNameInfo> cams(1);
        cams[0] = {};
        cams[0].CameraNumber = 1;
        // Each pass takes a copy, so whatever the insert writes into the record does not reach the
        // caller's list.
        for (tagDeviceInfo d : list)
            EXPECT_EQ(devices::InsertDeviceWithCameras(db, d, cams, -1, 0), devices::StoreResult::Stored);
        return file;
    }
    // Reads against the one installation of the fixture, so calls differ only by the file they are
    // given.
    ImportResult Read(const std::string& file, ImportKind& kind, std::vector<devices::tagDeviceListEntry>& entries) {
        return devices::ReadImportFile(file, kPasswords, PluginModels(), installation_->db, kind, entries);
    }
    // Declared ahead of the installation and therefore destroyed after it: the database is closed
    // before the temporary root goes away.
    std::unique_ptr<zyvtest::TempRoot> root_;
    std::unique_ptr<Installation> installation_;
};

TEST_F(ImportKinds, EachKindIsToldByItsPasswordAndABadFileByItsReason) {
    // The kind is reported even for a refused file as long as a password opened it: kind4v4 is
    // recognised as an export file and then fails on sub-number 4. Only the file under a foreign
    // password leaves None. The same sub-number 3 is accepted under the export password and
    // refused with no password.
    struct Case {
        std::string file;
        ImportResult result;
        ImportKind kind;
        // Each file holds 554 in Port2, but the value is taken over only for the kind ExportFile;
        // for ExportTables the entry shows 0.
        int port2;
    } cases[] = {
        {ExportTables("kind1.mdb", "", 3), ImportResult::BadVersion, ImportKind::NoPassword, 0},
        {ExportTables("kind4.mdb", kPasswords[2], 3), ImportResult::Listed, ImportKind::ExportFile, 554},
        {ExportTables("kind4v4.mdb", kPasswords[2], 4), ImportResult::BadVersion, ImportKind::ExportFile, 0},
        {ExportTables("kind5.mdb", kPasswords[3], 0), ImportResult::Listed, ImportKind::ExportTables, 0},
        {ExportTables("other.mdb", "geheim", 3), ImportResult::NotOpened, ImportKind::None, 0},
        {ExportTables("nomodel.mdb", kPasswords[2], 3, false), ImportResult::NoModel, ImportKind::ExportFile, 0},
    };
    for (const Case& c : cases) {
        ImportKind kind = ImportKind::None;
        std::vector<devices::tagDeviceListEntry> entries;
        EXPECT_EQ(Read(c.file, kind, entries), c.result) << c.file;
        EXPECT_EQ(kind, c.kind) << c.file;
        // A refused file must give no entries at all, not a partly filled list.
        EXPECT_EQ(entries.size(), c.result == ImportResult::Listed ? 1u : 0u) << c.file;
        if (!entries.empty()) {
            EXPECT_EQ(entries[0].info.Port2, c.port2) << c.file;
            EXPECT_STREQ(entries[0].info.ConnectionType, "Статический IP-адрес") << c.file;
        }
    }

    // A client setup database (kind 2) and an NVR setup database (kind 3).
    tagDeviceInfo d = Device("Склад", kCamModel, 1);
    // Replaces the Russian text set by Device with an English one, so the check below proves a
    // translation and not a mere copy.
    std::strcpy(d.ConnectionType, "Dynamic IP Address");
    const std::string setup = SetupDatabaseFile("setup.mdb", {d});
    std::string error;
    const std::string nvr = Path("nvr.mdb");
    ASSERT_TRUE(zyv::db::CreateDatabaseFile(nvr, error, kPasswords[1]));
    {
        CADODataBase ado;
        ASSERT_TRUE(ado.Open(devices::AccessConnectString(nvr, kPasswords[1]).c_str()));
        // A copy, so the renaming below leaves the shared export description as it was for other
        // users.
        zyv::db::DatabaseDef def = devices::ExportDatabaseDef();
        // Drops the last table, DBVersion. The NVR database keeps its version as text in
        // NVRVersion, added further down.
        def.tables.pop_back();
        for (auto& t : def.tables)
            if (std::string(t.name) == "Device") {
                // In the NVR layout the connection and password columns have shorter names, so the
                // import must choose its column names by the kind of file.
                for (auto& col : t.columns) {
                    if (std::string(col.name) == "DeviceConnection") col.name = "Connection";
                    if (std::string(col.name) == "DevicePassword") col.name = "Password";
                }
            }
        def.tables.push_back({"NVRVersion", {{"NVRVersionID", zyv::db::ColumnKind::Long},
                                             {"Name", zyv::db::ColumnKind::Text}}, true});
        zyv::db::CreateSchema(ado.GetDatabase(), def);
        // Lower case on purpose or not, the prefix is accepted: the file is listed below, and the
        // version text test covers upper case.
        ASSERT_TRUE(ado.Execute("INSERT INTO [NVRVersion] ([Name]) VALUES ('ver.2.0.3.1')"));
        ASSERT_TRUE(ado.Execute("INSERT INTO [DeviceModel] ([DeviceModelID], [Name]) VALUES (?, 'x')",
                                {zyv::db::BoundValue::OfInt(kCamModel)}));
        ASSERT_TRUE(ado.Execute(
            "INSERT INTO [Device] ([Name], [DeviceModelID], [DeviceFirmwareID], [ConnectionType], [Connection], "
            "[Port], [UserName], [Password], [Port2]) VALUES ('NVR', ?, 1, 'Domain Name', 'nvr.example.org', 80, 'u', "
            "'nvr-p', 554)",
            {zyv::db::BoundValue::OfInt(kCamModel)}));
        ASSERT_TRUE(ado.Execute("INSERT INTO [Camera] ([DeviceID], [CameraNumber], [Name]) VALUES (1, 1, 'К1')"));
    }
    ImportKind kind = ImportKind::None;
    std::vector<devices::tagDeviceListEntry> entries;
    ASSERT_EQ(Read(setup, kind, entries), ImportResult::Listed);
    EXPECT_EQ(kind, ImportKind::SetupDatabase);
    ASSERT_EQ(entries.size(), 1u);
    // The setup database holds this password sealed with the fixture's own key; it arrives opened.
    // The NVR database below holds its password as plain text and gives it back unchanged.
    EXPECT_STREQ(entries[0].info.Password, "пароль'1");
    EXPECT_EQ(entries[0].info.Port2, 554);
    EXPECT_STREQ(entries[0].info.ConnectionType, "Динамический IP-адрес");
    ASSERT_EQ(Read(nvr, kind, entries), ImportResult::Listed);
    EXPECT_EQ(kind, ImportKind::NvrDatabase);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_STREQ(entries[0].info.Connection, "nvr.example.org");
    EXPECT_STREQ(entries[0].info.Password, "nvr-p");
    // The row was inserted with 554; Port2 is not taken from an NVR database, just as with the
    // bare export tables.
    EXPECT_EQ(entries[0].info.Port2, 0);
    EXPECT_STREQ(entries[0].info.ConnectionType, "Доменное имя ");

    // Truncated and foreign files: no list, whatever password.
    const std::string whole = ExportTables("whole.mdb", kPasswords[2], 3);
    const std::string cut = Path("cut.mdb");
    {
        std::ifstream in(whole, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Keeps the front third of a good file, so the damage is missing content and not a wrong
        // beginning.
        std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() / 3);
    }
    const std::string foreign = Path("foreign.mdb");
    std::ofstream(foreign) << "Standard Jet DB, not really";
    for (const std::string& f : {cut, foreign}) {
        // Only the refusal is fixed here, not which reason is given. The list still held the NVR
        // entry before the loop, so the emptiness check also shows that a failed read clears old
        // entries.
        EXPECT_NE(Read(f, kind, entries), ImportResult::Listed) << f;
        EXPECT_TRUE(entries.empty()) << f;
    }
}

// A setup database copied from another installation holds its passwords
// sealed with that installation's key. They cannot be read here: the device
// is taken over without its password and named, never stored with an empty
// password as if that were the one the file held.
TEST_F(ImportKinds, APasswordSealedElsewhereIsNamedAndNotTakenForAnEmptyOne) {
    // Declared outside the block because the sealed text must outlive the other installation's
    // root.
    std::string foreign;
    {
        zyvtest::TempRoot elsewhere;  // another installation, its own key
        // Sealed while the inner root is in force. After the block the fixture's root counts
        // again, with a key that does not open this text.
        foreign = clientdb::SealCredential("чужой пароль");
    }
    ASSERT_TRUE(clientdb::IsSealedCredential(foreign));
    // A foreign seal opens to an empty string, the same as an empty password would. This is why
    // the entry needs the separate passwordUnreadable flag.
    ASSERT_EQ(clientdb::OpenCredential(foreign), "") << "this installation's key does not open it";
    const std::string file = SetupDatabaseFile("copied.mdb", {Device("Свой", kCamModel, 1), Device("Чужой", kCamModel, 1)});
    {
        CADODataBase ado;
        ASSERT_TRUE(ado.Open(devices::AccessConnectString(file, kPasswords[0]).c_str()));
        // Written by SQL because InsertDeviceWithCameras would seal the text with this
        // installation's key. The other device keeps its own seal and serves as the comparison.
        ASSERT_TRUE(ado.Execute("UPDATE [Device] SET [Password] = ? WHERE [Name] = 'Чужой'",
                                {zyv::db::BoundValue::OfText(foreign)}));
    }
    ImportKind kind = ImportKind::None;
    std::vector<devices::tagDeviceListEntry> entries;
    ASSERT_EQ(Read(file, kind, entries), ImportResult::Listed);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_STREQ(entries[0].info.Password, "пароль'1") << "sealed with this installation's key: opened";
    EXPECT_FALSE(entries[0].passwordUnreadable);
    EXPECT_STREQ(entries[1].info.Password, "");
    EXPECT_TRUE(entries[1].passwordUnreadable);

    std::vector<tagDeviceInfo> stored;
    std::vector<std::string> failed, noPassword;
    devices::StoreImportedEntries(installation_->db, entries, -1, stored, failed, noPassword);
    // An unreadable password is not a failure: the device appears in stored and, in addition, by
    // name in noPassword.
    EXPECT_TRUE(failed.empty());
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(noPassword, std::vector<std::string>{"Чужой"});
    {
        CRSDevice rs(&installation_->db);
        rs.m_strFilter = "[Name] = 'Чужой'";
        ASSERT_TRUE(rs.Open());
        ASSERT_FALSE(rs.IsEOF());
        EXPECT_EQ(std::string(rs.m_Password.GetString()), "") << "left to be entered again";
        // The same seal in this installation's own table: an export cannot read it either, and says so.
        rs.Edit();
        rs.m_Password = foreign.c_str();
        ASSERT_TRUE(rs.Update());
    }
    std::vector<devices::tagDeviceListEntry> source;
    std::vector<devices::tagExportModel> models;
    std::vector<devices::tagExportFirmware> firmware;
    ASSERT_TRUE(devices::LoadExportSource(installation_->db, source, models, firmware));
    ASSERT_EQ(source.size(), 2u);
    EXPECT_FALSE(source[0].passwordUnreadable);
    EXPECT_STREQ(source[0].info.Password, "пароль'1");
    EXPECT_TRUE(source[1].passwordUnreadable);
    EXPECT_STREQ(source[1].info.Password, "");
}

// The export file's tables are the five of its format: the table description
// against the format's statements.
TEST(ExportFile, TheTableDescriptionIsTheFormatsStatements) {
    // Listed in the order of def.tables, since the loop pairs the two by index.
    const char* const statements[] = {
        "Create Table DeviceModel ( DeviceModelID COUNTER(1, 1) NOT NULL PRIMARY KEY, Name VARCHAR(255) NOT NULL, "
        "NumberOfChannels SMALLINT NOT NULL, NumberOfSensorInputs SMALLINT NOT NULL, NumberOfRelayOutputs SMALLINT NOT "
        "NULL, NumberOfAudioInputs SMALLINT NOT NULL, NumberOfAudioOutputs SMALLINT NOT NULL, Notes VARCHAR(255) NULL)",
        "Create Table DeviceFirmware (DeviceFirmwareID COUNTER(1, 1) NOT NULL PRIMARY KEY, DeviceModelID INT NOT NULL, "
        "Name VARCHAR(255) NOT NULL, Notes VARCHAR(255) NULL)",
        "Create Table Device ( DeviceID COUNTER(1, 1) NOT NULL PRIMARY KEY, Name VARCHAR(255) NOT NULL, Description "
        "VARCHAR(255) NULL, DeviceModelID INT NOT NULL, DeviceFirmwareID INT NOT NULL, SerialNumber VARCHAR(255) NULL, "
        "ConnectionType VARCHAR(255) NOT NULL, DeviceConnection VARCHAR(255) NOT NULL, Port INT NOT NULL, UserName "
        "VARCHAR(255) NOT NULL, DevicePassword VARCHAR(255) NOT NULL, AdministratorOfDevice VARCHAR(255) NULL, "
        "ContactPhoneNumber VARCHAR(255) NULL, Location1 VARCHAR(255) NULL, Location2 VARCHAR(255) NULL, Location3 "
        "VARCHAR(255) NULL, Location4 VARCHAR(255) NULL, Location5 VARCHAR(255) NULL, Notes1 VARCHAR(255) NULL, Notes2 "
        "VARCHAR(255) NULL, Notes3 VARCHAR(255) NULL, Notes4 VARCHAR(255) NULL, Port2 INT NULL, Port3 INT NULL, Port4 "
        "INT NULL, Port5 INT NULL)",
        "Create Table Camera ( CameraID COUNTER(1, 1) NOT NULL PRIMARY KEY, DeviceID INT NOT NULL, CameraNumber "
        "SMALLINT NOT NULL, Name VARCHAR(255) NOT NULL, Description VARCHAR(255) NULL)",
        "Create Table DBVersion ( DBVersionID COUNTER(1, 1) NOT NULL PRIMARY KEY, DBType SMALLINT NOT NULL, SubDBType "
        "SMALLINT NOT NULL, SubDBType2 SMALLINT NOT NULL, SubDBType3 SMALLINT NOT NULL, VersionName VARCHAR(255) NULL, "
        "Copyright VARCHAR(255) NULL, Description VARCHAR(255) NULL)"};
    const zyv::db::DatabaseDef& def = devices::ExportDatabaseDef();
    ASSERT_EQ(def.tables.size(), std::size(statements));
    // The column pattern wants a name, a type and a blank after it. From "Port INT NOT NULL" it
    // takes Port and INT; the blank before the type keeps INT from matching inside SMALLINT, and
    // words such as PRIMARY KEY are passed over.
    const std::regex table(R"(Create Table (\w+) ?\()"), column(R"((\w+) (COUNTER\(1, 1\)|VARCHAR\(255\)|SMALLINT|INT) )");
    for (size_t t = 0; t < def.tables.size(); ++t) {
        // A named string, because the match results hold iterators into it and are used after the
        // search.
        const std::string s = statements[t];
        std::smatch m;
        ASSERT_TRUE(std::regex_search(s, m, table));
        EXPECT_EQ(m[1].str(), def.tables[t].name);
        // Starts behind the opening bracket, where the columns begin. It too must be a named
        // object, as the regex iterators point into it.
        const std::string body = s.substr(m.position(0) + m.length(0));
        std::vector<std::pair<std::string, std::string>> cols;
        for (auto it = std::sregex_iterator(body.begin(), body.end(), column); it != std::sregex_iterator(); ++it)
            cols.push_back({(*it)[1].str(), (*it)[2].str()});
        ASSERT_EQ(cols.size(), def.tables[t].columns.size()) << def.tables[t].name;
        for (size_t c = 0; c < cols.size(); ++c) {
            const zyv::db::ColumnDef& col = def.tables[t].columns[c];
            EXPECT_EQ(cols[c].first, col.name);
            const std::string& type = cols[c].second;
            // SMALLINT maps to Int and VARCHAR(255) to Text; the last branch takes both INT and
            // COUNTER(1, 1), so generated keys and references to them have the same kind, Long.
            const zyv::db::ColumnKind want = type == "SMALLINT"           ? zyv::db::ColumnKind::Int
                                             : type == "VARCHAR(255)"     ? zyv::db::ColumnKind::Text
                                                                          : zyv::db::ColumnKind::Long;
            EXPECT_EQ(col.kind, want) << def.tables[t].name << "." << col.name;
            if (want == zyv::db::ColumnKind::Text) EXPECT_EQ(col.size, 255);
        }
        // The model keys are model identifiers, written as they are.
        EXPECT_EQ(def.tables[t].counterKey, t != 0) << def.tables[t].name;
    }
}

TEST(ExportFile, VersionTextsAndConnectionTypes) {
    // A valid text has the prefix at its very start, in either case, and four numbers, of which
    // the first three are returned: "Ver.2.0.3.4" gives 2, 0, 3. The full name an export file
    // carries is refused because other words come before the prefix.
    struct V {
        const char* text;
        bool ok;
        int a, b, c;
    } versions[] = {{"Ver.2.0.3.4", true, 2, 0, 3},
                    {"VER.2.0.1.7", true, 2, 0, 1},
                    {"Ver.2.0.3", false, 0, 0, 0},
                    {"Talvora Export DB Ver.2.0.3.4", false, 0, 0, 0},
                    {"", false, 0, 0, 0}};
    for (const V& v : versions) {
        // Preset to -1, so a parser that reports success without setting all three values fails
        // the comparison.
        int a = -1, b = -1, c = -1;
        EXPECT_EQ(devices::ParseVersionText(v.text, a, b, c), v.ok) << v.text;
        if (v.ok) EXPECT_EQ(std::vector<int>({a, b, c}), std::vector<int>({v.a, v.b, v.c})) << v.text;
    }
    // Connection types in several languages map to the Russian text of the add dialog. Vendor 3
    // turns a plain dynamic address into the DDNS type, while with vendor 0 only a suffix in the
    // text does that. Matching is exact: the lower-case "static ip address" gives an empty string,
    // as does an unknown type.
    struct T {
        const char* in;
        int vendor;
        const char* out;
    } types[] = {{"Ethernet", 0, "Статический IP-адрес"},
                 {"고정 IP 주소", 0, "Статический IP-адрес"},
                 {"Static IP Address", 0, "Статический IP-адрес"},
                 {"Динамический IP-адрес", 0, "Динамический IP-адрес"},
                 {"Dynamic IP Address", 3, "Динамический IP-адрес - DDNS"},
                 {"流動IPアドレス - MAC", 0, "Динамический IP-адрес - МАС"},
                 {"Dynamic IP Address - DDNS", 0, "Динамический IP-адрес - DDNS"},
                 {"Доменное имя", 0, "Доменное имя "},
                 {"Доменное имя ", 0, "Доменное имя "},
                 {"ドメイン名", 0, "Доменное имя "},
                 {"PSTN / ISDN", 0, ""},
                 {"static ip address", 0, ""}};
    for (const T& t : types) EXPECT_EQ(devices::NormalizeConnectionType(t.in, t.vendor), t.out) << t.in;
}

}  // namespace

namespace {

// A setup database made by the installation records its password setting
// (an older one takes it at the next start), so the import tells it by that
// password as a client setup database.
TEST(ImportKindsOfInstallations, ASetupDatabaseRecordsItsPasswordAndReadsAsKindTwo) {
    zyvtest::TempRoot root;
    // Ends in a slash because file names are appended to it directly.
    const std::string folder = root.path() + "/";
    const clientdb::ConnectStrings c = clientdb::BuildConnectStrings(folder, "", clientdb::DatabaseSettings{});
    const std::string setup = folder + "QBSetup_rsa.mdb";
    std::string error;
    // An older file without a mark, as made before passwords were recorded.
    ASSERT_TRUE(zyv::db::CreateDatabaseFile(setup, error));
    EXPECT_FALSE(zyv::db::DatabaseFileHasPassword(setup));
    ASSERT_TRUE(clientdb::EnsureDatabases(c.setup, c.eventLog, error)) << error;
    EXPECT_TRUE(zyv::db::DatabaseFileHasPassword(setup));
    EXPECT_FALSE(zyv::db::DatabaseFileHasPassword(folder + "QBEventLog_rsa.mdb")) << "its setting is empty";
    // By now the file has its password, so this second call succeeds only if the connect string
    // carries the same one.
    ASSERT_TRUE(clientdb::EnsureDatabases(c.setup, c.eventLog, error)) << error << " (opens again)";
    CADODataBase ado;
    EXPECT_FALSE(ado.Open(devices::AccessConnectString(setup, "").c_str()));
    // Ties the default settings to the import: the password recorded by EnsureDatabases must be
    // the entry at index 0 of the list the import tries.
    EXPECT_TRUE(ado.Open(devices::AccessConnectString(setup, kPasswords[0]).c_str()));
    ado.Close();
    // Its Version row is this installation's own; the import reads the kind and checks it.
    zyvtest::ScratchDatabase other(zyvtest::TestEngine::SQLite);
    CDatabase db;
    db.OpenEx(other.Connect().c_str());
    ImportKind kind = ImportKind::None;
    std::vector<devices::tagDeviceListEntry> entries;
    devices::ReadImportFile(setup, kPasswords, PluginModels(), db, kind, entries);
    EXPECT_EQ(kind, ImportKind::SetupDatabase);
}

}  // namespace
