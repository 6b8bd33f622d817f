// Definitions into the setup databases of a folder and into the NVR's
// database: the rows each model gets, replacing, what is left alone, bad
// files, and what a failure leaves.
#include <fenwaly/ModelPatchDlg.h>
#include <fenwaly/ModelPatcher.h>

#include <clientdb/connect.h>
#include <clientdb/schema.h>
#include <holmtrev/HolmtrevApp.h>
#include <nvrcatalog/NvrCatalog.h>

#include <mfc/app.h>
#include <mfc/msgbox.h>
#include <win/registry.h>

#include <zyvtest/TempRoot.h>

#include <sys/file.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

#include "odbc/engines.h"

namespace fs = std::filesystem;

namespace {

// The kind sits in bits 11 to 14, the vendor from bit 15 and the brand in the top byte. 17138177
// is 0x01058201: brand 1, 0x58201 >> 15 = 11, kind 0, and 0x201 = 513 in the low bits. Many
// queries below repeat the id as a literal, so a new value here has to be carried into them.
constexpr DWORD kPatchCamera = 17138177;               // brand 1, vendor 11, kind 0, number 513
// One kind is a step of 2048 (bit 11), so this is 17142273, the id the package test spells out in
// its second path.
constexpr DWORD kPatchRecorder = 17138177 + 2 * 2048;  // kind 2
constexpr DWORD kOutsideRange = 17138177 + 0x400;      // bit 10 set

// Builds a complete definition whose values come back as expected rows: two codecs and four
// resolutions become "2 4" in the NVR counts, and the tag and name become the "[WK] NC-1" of the
// setup databases. Changing a value here changes what the tests must expect.
CModelDefinition Definition(DWORD id, const char* name = "NC-1") {
    CModelDefinition d;
    d.m_dwModelId = id;
    d.m_strOemTag = "WK";
    d.m_strMaker = "Seyeon Tech";
    d.m_strModelName = name;
    // The quote would end an SQL text literal early if it were not escaped; the tests read 4'11
    // back from both kinds of database.
    d.m_strFirmware = "4'11";
    // The order matters: the NVR test expects the first codec, 28, as the default format.
    d.m_videoCodecs = {28, 8};
    for (DWORD n = 1; n <= 4; ++n) {
        CModelOption o;
        o.m_nNumber = n;
        // Each label is a multiple of 160x120, so option 1 reads 160x120 and option 4 reads
        // 640x480, the one the NVR test looks up by its number.
        o.m_strLabel = (std::to_string(160 * n) + "x" + std::to_string(120 * n)).c_str();
        d.m_resolutions.push_back(o);
    }
    // The kind decides the channels: 17142273 >> 11 & 0xF is 2 and gives four, the camera's 0
    // gives one.
    d.m_nVideoChannels = (id >> 11 & 0xF) == 2 ? 4 : 1;
    d.m_nAudioInputs = 1;
    d.m_nAudioOutputs = 0;
    d.m_nRelayOutputs = 1;
    d.m_nSensorInputs = 2;
    // The mask follows from the id, which is why a camera and a recorder end with different
    // numbers of event rows.
    d.m_dwEventMask = CModelDefinition::DefaultEventMask(id);
    return d;
}

// The file is named after the model's id unless a name is given, so saving the same id again in
// the same folder overwrites the earlier file. The check is an EXPECT because a fatal assertion
// cannot leave a function that returns a value.
std::string Save(const std::string& folder, CModelDefinition d, const std::string& name = "") {
    fs::create_directories(folder);
    std::string path = folder + "/" + (name.empty() ? std::to_string(d.m_dwModelId) + ".KVQ" : name);
    EXPECT_EQ(d.Save(path.c_str()), kDefinitionOk);
    return path;
}

// Counts the model's rows table by table, in the order of the list, as one text with a blank after
// each number. "1 1 1 1 6 6 " is thus one row in each of the first four tables, then six events
// and six actions; the closing blank belongs to the expected text.
std::string Rows(const std::string& connect, DWORD id) {
    std::string out;
    for (const char* t : {"Model", "ModelVideo", "ModelAudio", "Firmware", "Event", "Action"})
        out += std::to_string(zyvtest::QueryLong(
                   connect, std::string("SELECT COUNT(*) FROM ") + t + " WHERE ModelID = " + std::to_string(id))) +
               " ";
    return out;
}

// Gives each test a folder with two fresh setup databases of the latest revision. connects_ keeps
// their order, so index 0 is the _rsa file and index 1 the _kor file.
class SetupPatch : public zyvtest::RootFixture {
protected:
    void SetUp() override {
        RootFixture::SetUp();
        dbs_ = root() + "/dbs";
        fs::create_directories(dbs_);
        for (const char* name : {"QBSetup_rsa.mdb", "QBSetup_kor.mdb"}) {
            std::string c = Connect(dbs_ + "/" + name), error;
            ASSERT_TRUE(clientdb::CreateSetupDatabaseAt(c, clientdb::kSetupRevisionLatest, error)) << error;
            connects_.push_back(c);
        }
    }
    static std::string Connect(const std::string& file) {
        return "Driver={Microsoft Access Driver (*.mdb)}; Dbq=" + file + "; Uid=; Pwd=zubmefor7;";
    }
    void Apply(const std::string& path) {
        // Mode 0 patches setup databases and takes their folder as third argument; the NVR fixture
        // passes mode 1 and an option there instead.
        CPatchRunner runner;
        runner.Run(0, path.c_str(), dbs_.c_str());
    }
    std::string dbs_;
    std::vector<std::string> connects_;
};

TEST_F(SetupPatch, ModelRowsInEveryDatabaseAndReplacedWhole) {
    const std::string file = Save(root() + "/defs", Definition(kPatchCamera));
    // Read before the patch, because the new ModelVideo row must take the next free number. One
    // value serves both databases, as both were created with the same content.
    const long video = zyvtest::QueryLong(connects_[0], "SELECT MAX(ModelVideoID) FROM ModelVideo");
    Apply(file);
    for (const std::string& c : connects_) {
        EXPECT_EQ(Rows(c, kPatchCamera), "1 1 1 1 6 6 ");
        EXPECT_EQ(zyvtest::QueryText(c, "SELECT ModelName FROM Model WHERE ModelID = 17138177"), "[WK] NC-1");
        EXPECT_EQ(zyvtest::QueryText(c, "SELECT FirmwareName FROM Firmware WHERE ModelID = 17138177"), "4'11");
        EXPECT_EQ(zyvtest::QueryLong(c, "SELECT ModelVideoID FROM ModelVideo WHERE ModelID = 17138177"), video + 1);
        EXPECT_EQ(zyvtest::QueryLong(c, "SELECT SpeakerEnd FROM ModelAudio WHERE ModelID = 17138177"), 100);
        EXPECT_EQ(zyvtest::QueryLong(c, "SELECT MicEnd FROM ModelAudio WHERE ModelID = 17138177"), 0);
        EXPECT_EQ(zyvtest::QueryLong(c, "SELECT NumberOfSensorInputs FROM Model WHERE ModelID = 17138177"), 2);
    }
    // Again, renamed: the model of the patch range is replaced with all its rows.
    Save(root() + "/defs", Definition(kPatchCamera, "NC-2"));
    // The path is unchanged: the second save went to 17138177.KVQ as well. The same counts as
    // before show that the old rows went with the old name.
    Apply(file);
    EXPECT_EQ(Rows(connects_[0], kPatchCamera), "1 1 1 1 6 6 ");
    EXPECT_EQ(zyvtest::QueryText(connects_[0], "SELECT ModelName FROM Model WHERE ModelID = 17138177"), "[WK] NC-2");
    // A recorder: eight events, seven actions. Outside the patch range a model
    // that is there stays as it is.
    Apply(Save(root() + "/defs", Definition(kPatchRecorder)));
    EXPECT_EQ(Rows(connects_[1], kPatchRecorder), "1 1 1 1 8 7 ");
    Apply(Save(root() + "/defs", Definition(kOutsideRange, "first")));
    Apply(Save(root() + "/defs", Definition(kOutsideRange, "second")));
    // Both saves used one file name, but each was applied before the next was written. The second
    // run therefore did read "second" and still left the row alone.
    EXPECT_EQ(zyvtest::QueryText(connects_[0],
                                 "SELECT ModelName FROM Model WHERE ModelID = " + std::to_string(kOutsideRange)),
              "[WK] first");
    EXPECT_EQ(Rows(connects_[0], kOutsideRange), "1 1 1 1 6 6 ");
}

TEST_F(SetupPatch, BadFilesAndFoldersChangeNothing) {
    // The boxes are scripted in the order of the three runs below: wrong extension, unreadable
    // file, folder without definitions. Six in all, two for each run.
    zyv::MessageBoxScript boxes;
    // Each message once for each of the two databases.
    for (const char* text :
         {"Does not support !!  Select KVQ File.", "Failed to open KVQ File : ", "KVQ File was not searched."})
        boxes.Expect(text, IDOK).Expect(text, IDOK);
    // Both databases start with the same number of models, so this one count serves for both
    // comparisons at the end.
    const long models = zyvtest::QueryLong(connects_[0], "SELECT COUNT(*) FROM Model");
    // The content is a valid definition; only the .txt extension makes the patcher refuse it.
    Apply(Save(root() + "/defs", Definition(kPatchCamera), "17138177.txt"));
    zyvtest::WriteFile(root() + "/defs/17138178.KVQ",
                       "\x08\0\0\0"
                       "1.2.7");  // cut short
    Apply(root() + "/defs/17138178.KVQ");
    fs::create_directories(root() + "/empty");
    Apply(root() + "/empty");
    EXPECT_EQ(zyvtest::QueryLong(connects_[0], "SELECT COUNT(*) FROM Model"), models);
    EXPECT_EQ(zyvtest::QueryLong(connects_[1], "SELECT COUNT(*) FROM Model"), models);
    // Fails when a scripted box was not shown, so a bad file that is skipped in silence does not
    // pass.
    EXPECT_TRUE(boxes.Done()) << boxes.Pending();
}

TEST_F(SetupPatch, FolderOfDefinitionsAndAFailureLeavesNoHalfModel) {
    const std::string folder = root() + "/defs";
    Save(folder + "/seyeon", Definition(kPatchCamera));
    Save(folder + "/more", Definition(kPatchRecorder));
    // The folder itself holds no definition, only its two subfolders do, so the run has to descend
    // into them.
    Apply(folder);
    EXPECT_EQ(Rows(connects_[0], kPatchCamera), "1 1 1 1 6 6 ");
    EXPECT_EQ(Rows(connects_[1], kPatchRecorder), "1 1 1 1 8 7 ");
    // A database whose Action table refuses the rows keeps no part of the model.
    CADODataBase db;
    ASSERT_TRUE(db.Open(connects_[1].c_str()));
    // Without the table the inserts for the actions fail in this database only, after which the
    // model's other rows must not remain.
    ASSERT_TRUE(db.Execute("DROP TABLE Action"));
    db.Close();
    // An id neither database has yet, so a count of zero can only mean that nothing of the new
    // model was kept.
    const DWORD other = kPatchCamera + 1;
    Apply(Save(root() + "/one", Definition(other)));
    // The failure in one database does not undo the other: the first one has the whole model.
    EXPECT_EQ(Rows(connects_[0], other), "1 1 1 1 6 6 ");
    // Single counts instead of Rows, which would also query the dropped Action table.
    EXPECT_EQ(zyvtest::QueryLong(connects_[1], "SELECT COUNT(*) FROM Model WHERE ModelID = " + std::to_string(other)),
              0);
    EXPECT_EQ(zyvtest::QueryLong(connects_[1], "SELECT COUNT(*) FROM Event WHERE ModelID = " + std::to_string(other)),
              0);
}

// A stock database the patcher changed before conversion: the converter's
// guard finds other highest ids and the conversion is put back.
TEST_F(SetupPatch, PatchedBeforeConversionFailsTheGuardedSteps) {
    // The file lies beside the two of the fixture, so applying to the folder patches it along with
    // them.
    const std::string file = dbs_ + "/QBSetup_jpn.mdb", connect = Connect(file);
    std::string error;
    ASSERT_TRUE(clientdb::CreateSetupDatabaseAt(connect, clientdb::SetupRevision(2, 3, 7), error)) << error;
    Apply(Save(root() + "/defs", Definition(kPatchCamera)));
    EXPECT_EQ(Rows(connect, kPatchCamera), "1 1 1 1 6 6 ");
    class Converter : public holmtrev::CHolmtrevApp {
    public:
        explicit Converter(const std::string& c) {
            // The edition goes first since PrepareTargets builds its target texts and path from
            // it; 2 is the edition of the _jpn file.
            m_nEdition = 2;
            PrepareTargets();
            // Set after PrepareTargets, which fills the connection string itself and would
            // overwrite this one.
            m_strConnect = c.c_str();
        }
    } converter(connect);
    EXPECT_FALSE(converter.RunStep(8, ""));
    // The rows written by the patcher are still there after the failed step.
    EXPECT_EQ(Rows(connect, kPatchCamera), "1 1 1 1 6 6 ");
}

// With the installation's server setting the setup schema on that server is
// the one setup database patched. Its name is fixed: the runs hold a lock.
TEST_F(SetupPatch, ServerSettingPatchesTheSetupSchema) {
    if (!zyvtest::HavePostgres()) GTEST_SKIP() << "PostgreSQL not available";
    zyvtest::ServerNameLock lock("qbsetup");
    clientdb::DatabaseSettings settings;
    settings.server = zyvtest::PostgresServer();
    // Stored in the settings because the runner is given only the folder and has to find the
    // server by itself.
    ASSERT_TRUE(clientdb::StoreDatabaseSettings(settings));
    const std::string setup = clientdb::BuildConnectStrings("", "", settings).setup;
    {
        CADODataBase db;
        ASSERT_TRUE(db.Open(setup.c_str()));
        // The result is not checked: on a server without a leftover schema there is nothing to
        // drop.
        db.Execute("DROP SCHEMA qbsetup CASCADE");
    }
    std::string error;
    ASSERT_TRUE(clientdb::CreateSetupDatabaseAt(setup, clientdb::kSetupRevisionLatest, error)) << error;
    Apply(Save(root() + "/defs", Definition(kPatchCamera)));
    EXPECT_EQ(Rows(setup, kPatchCamera), "1 1 1 1 6 6 ");
    EXPECT_EQ(Rows(connects_[0], kPatchCamera), "0 0 0 0 0 0 ")
        << "the files beside are not the installation's database";
    // Opened anew for the clean-up. A run that stops earlier leaves the schema behind, and the
    // drop at the start of the next run removes it.
    CADODataBase db;
    ASSERT_TRUE(db.Open(setup.c_str()));
    db.Execute("DROP SCHEMA qbsetup CASCADE");
}

// ---- the NVR's database ------------------------------------------------------------

class NvrPatch : public zyvtest::RootFixture {
protected:
    void SetUp() override {
        RootFixture::SetUp();
        if (!zyvtest::HavePostgres()) GTEST_SKIP() << "PostgreSQL not available";
        // The catalog's name is fixed: one test at a time on this server.
        lock_ = std::make_unique<zyvtest::ServerNameLock>("nvrsetupinfo");
        const std::string admin = zyvtest::PostgresServer();
        CADODataBase db;
        ASSERT_TRUE(db.Open(admin.c_str())) << db.GetLastErrorString().GetString();
        // The previous test's sessions may still be ending on the server.
        ASSERT_TRUE(db.Execute("DROP DATABASE IF EXISTS nvrsetupinfo WITH (FORCE)"))
            << db.GetLastErrorString().GetString();
        CADORecordSet rs;
        // Roles belong to the server and outlive the dropped database, so the role is created only
        // when it is not there yet.
        db.OpenRecordSet("SELECT COUNT(*) FROM pg_roles WHERE rolname = 'sa'", rs);
        if (rs.GetLong(0) == 0) {
            ASSERT_TRUE(db.Execute("CREATE ROLE sa LOGIN"));
        }
        // Set on each run, also for a role that was there: the password contains the process id
        // and differs from the last one.
        ASSERT_TRUE(db.Execute(("ALTER ROLE sa PASSWORD '" + password_ + "'").c_str()));
        // Owned by sa, since the catalog is then created through a connection with that login.
        ASSERT_TRUE(db.Execute("CREATE DATABASE nvrsetupinfo OWNER sa")) << db.GetLastErrorString().GetString();
        connect_ = "Engine=PostgreSQL;Server=127.0.0.1;Port=" + zyvtest::Env("ZYV_PG_PORT") +
                   ";Database=nvrsetupinfo;UID=sa;PWD=" + password_ + ";";
        std::string error;
        ASSERT_TRUE(nvrcatalog::CreateNvrSetupInfo(connect_, error)) << error;
        SetText(clientdb::kDatabaseSettingsKey, "NVRPassword", password_);
        SetText("SOFTWARE\\Microsoft\\Microsoft SQL Server\\SQLEXPRESS\\MSSQLServer\\SuperSocketNetLib\\Tcp", "TcpPort",
                zyvtest::Env("ZYV_PG_PORT"));
    }
    void TearDown() override {
        RootFixture::TearDown();
        // Released last, after the base fixture has finished with its own state.
        lock_.reset();
    }
    static void SetText(const char* keyPath, const char* name, const std::string& value) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, keyPath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        // A null name makes only the key, which is all InstallProduct needs.
        if (name) {
            // The size counts the closing zero, as REG_SZ data should include it.
            RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                           static_cast<DWORD>(value.size() + 1));
        }
        RegCloseKey(key);
    }
    void InstallProduct() { SetText("SOFTWARE\\Zyvora Technologies\\Talvora NVR+", nullptr, ""); }
    void Apply(const std::string& path, const char* option = "") {
        CPatchRunner runner;
        runner.Run(1, path.c_str(), option);
    }
    std::string Rows(DWORD id) {
        std::string i = std::to_string(id), out;
        for (const char* t : {"DeviceFirmware", "DeviceModel", "DeviceModelVideo", "Event"})
            out += std::to_string(zyvtest::QueryLong(
                       connect_, std::string("SELECT COUNT(*) FROM ") + t + " WHERE DeviceModelID = " + i)) +
                   " ";
        // These two tables are keyed by DeviceModelVideoID, which has the same value as the
        // model's id, so one number serves all six counts.
        for (const char* t : {"VideoFormat", "VideoResolution"})
            out += std::to_string(zyvtest::QueryLong(
                       connect_, std::string("SELECT COUNT(*) FROM ") + t + " WHERE DeviceModelVideoID = " + i)) +
                   " ";
        return out;
    }
    std::unique_ptr<zyvtest::ServerNameLock> lock_;
    std::string password_ = "nvr-test-" + std::to_string(::getpid());
    std::string connect_;
};

TEST_F(NvrPatch, OnlyWithTheProductAndReplacedWhole) {
    const std::string file = Save(root() + "/defs", Definition(kPatchCamera));
    Apply(file);
    EXPECT_EQ(Rows(kPatchCamera), "0 0 0 0 0 0 ") << "no product key: nothing";
    InstallProduct();
    Apply(file);
    // In table order: one firmware, one model, one video row, three events, two formats and four
    // resolutions.
    EXPECT_EQ(Rows(kPatchCamera), "1 1 1 3 2 4 ");
    EXPECT_EQ(zyvtest::QueryText(connect_, "SELECT Name FROM DeviceModel WHERE DeviceModelID = 17138177"),
              "[Weskomar] NC-1");
    EXPECT_EQ(zyvtest::QueryText(connect_, "SELECT Version FROM DeviceFirmware WHERE DeviceModelID = 17138177"),
              "4'11");
    EXPECT_EQ(
        zyvtest::QueryLong(connect_, "SELECT VideoFormatDefault FROM DeviceModelVideo WHERE DeviceModelID = 17138177"),
        28);
    EXPECT_EQ(
        zyvtest::QueryText(connect_, "SELECT Name FROM VideoFormat WHERE DeviceModelVideoID = 17138177 AND Value = 8"),
        "MJPEG");
    // Value is the option's number: 4 * 160 by 4 * 120.
    EXPECT_EQ(zyvtest::QueryText(connect_,
                                 "SELECT Name FROM VideoResolution WHERE DeviceModelVideoID = 17138177 AND Value = 4"),
              "640x480");
    // Mask 35 is 1 + 2 + 32. The recorder's 51 adds 16, and with it item 21, which a camera must
    // not have.
    EXPECT_EQ(
        zyvtest::QueryLong(connect_, "SELECT COUNT(*) FROM Event WHERE DeviceModelID = 17138177 AND EventItemID = 21"),
        0)
        << "mask 35: items 19, 25, 29";
    Apply(file);
    EXPECT_EQ(Rows(kPatchCamera), "1 1 1 3 2 4 ") << "applied again: replaced, nothing twice";
    Apply(Save(root() + "/defs", Definition(kPatchRecorder)));
    EXPECT_EQ(Rows(kPatchRecorder), "1 1 1 4 2 4 ") << "mask 51: items 19, 21, 25, 29";
}

TEST_F(NvrPatch, FolderSyncAndAWrongPort) {
    InstallProduct();
    const std::string folder = root() + "/defs";
    // Outside the patch range and present: the folder leaves it alone.
    CModelDefinition outside = Definition(kOutsideRange, "kept");
    // Applied from a folder of its own so that the row exists before the folder run meets the
    // changed definition.
    Apply(Save(root() + "/single", outside));
    outside.m_strModelName = "changed";
    Save(folder, outside);
    Save(folder + "/sub", Definition(kPatchCamera));
    // A brand-1 model without a file goes with all its rows under Sync; a
    // brand-0 model stays.
    Apply(Save(root() + "/gone", Definition(kPatchCamera + 7)));
    // 0x801 has a zero top byte, so brand 0, and kind 1. Neither this model nor the one before has
    // a file in the synced folder; only the brand tells them apart.
    Apply(Save(root() + "/own", Definition(0x00000801)));
    Apply(folder, "Sync");
    EXPECT_EQ(zyvtest::QueryText(connect_,
                                 "SELECT Name FROM DeviceModel WHERE DeviceModelID = " + std::to_string(kOutsideRange)),
              "[Weskomar] kept");
    EXPECT_EQ(Rows(kPatchCamera), "1 1 1 3 2 4 ");
    EXPECT_EQ(Rows(kPatchCamera + 7), "0 0 0 0 0 0 ");
    EXPECT_EQ(Rows(0x00000801), "1 1 1 4 2 4 ");

    zyv::MessageBoxScript boxes;
    boxes.Expect("DB Open Failed!", IDOK);
    // With the port emptied the patcher cannot reach the server and has to report it with the one
    // scripted box.
    SetText("SOFTWARE\\Microsoft\\Microsoft SQL Server\\SQLEXPRESS\\MSSQLServer\\SuperSocketNetLib\\Tcp", "TcpPort",
            "");
    Apply(folder);
    EXPECT_TRUE(boxes.Done());
}

// A package for the NVR database (count field odd) run through the dialog:
// the catalog gets the models once the product key exists.
TEST_F(NvrPatch, PackageForTheNvrDatabase) {
    ASSERT_TRUE(AfxWinInit());
    InstallProduct();
    const std::string package = root() + "/package";
    // The 64 bytes in front stand for the program the block is attached to, and the last argument
    // of MakeBlock must equal their number. The flag before it marks the package as one for the
    // NVR database.
    zyvtest::WriteFile(
        package,
        std::string(64, 'x') +
            CPatchPackage::MakeBlock({{"\\deviceplugin\\seyeon\\17138177.kvq", Definition(kPatchCamera).Serialize()},
                                      {"\\deviceplugin\\seyeon\\17142273.kvq", Definition(kPatchRecorder).Serialize()}},
                                     true, 64));
    // The dialog works in the current folder, which belongs to the whole process, so the old one
    // is kept and restored for the tests that follow.
    char cwd[4096];
    ASSERT_TRUE(getcwd(cwd, sizeof cwd));
    fs::create_directories(root() + "/run");
    ASSERT_EQ(chdir((root() + "/run").c_str()), 0);
    CModelPatchDlg dlg;
    dlg.m_strPackagePath = package.c_str();
    EXPECT_EQ(dlg.DoModal(), IDOK);
    ASSERT_EQ(chdir(cwd), 0);
    EXPECT_EQ(Rows(kPatchCamera), "1 1 1 3 2 4 ");
    EXPECT_EQ(Rows(kPatchRecorder), "1 1 1 4 2 4 ");
}

}  // namespace
