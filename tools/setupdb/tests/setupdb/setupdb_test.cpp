// The command line, the version texts and their packed revision, the file
// names, the install folder and the results key of the setup-database tools.
#include <setupdb/SetupDbApp.h>

#include <clientdb/schema.h>

#include <win/files.h>
#include <win/registry.h>

#include <zyvtest/TempRoot.h>

namespace {

using setupdb::PackRevision;

// The text must hold two whitespace-separated numbers, an edition from 0 to 3 and a scheme of 0 or
// 1, and whatever follows them is ignored. A word that is not a number counts as 0, so "abc 1"
// passes as edition 0, while "3" alone fails because the second number is absent.
TEST(SetupDbCommandLine, EditionAndNameScheme) {
    struct Case {
        const char* text;
        bool valid;
        int edition, scheme;
    } cases[] = {
        {"3 1", true, 3, 1}, {"0 0", true, 0, 0},  {"  2   0  extra", true, 2, 0}, {"abc 1", true, 0, 1},
        {"3", false, 0, 0},  {"4 1", false, 0, 0}, {"3 2", false, 0, 0},           {"-1 0", false, 0, 0},
        {"", false, 0, 0},   {"2\t1", true, 2, 1},
    };
    for (const Case& c : cases) {
        // -9 lies outside both accepted ranges, so an output left unset on a successful parse
        // fails the comparisons below.
        int e = -9, s = -9;
        EXPECT_EQ(setupdb::ParseCommandLine(c.text, e, s), c.valid) << c.text;
        if (c.valid) {
            EXPECT_EQ(e, c.edition) << c.text;
            EXPECT_EQ(s, c.scheme) << c.text;
        }
    }
}

// Both parsers match their prefix without regard to case. A version name needs four numbers and
// drops a fifth, while a revision needs three.
TEST(SetupDbVersion, NameVersionsAndRevisions) {
    struct Name {
        const char* text;
        bool ok;
        int a, b, c, d;
    } names[] = {
        {"Ver.2.0.3.2", true, 2, 0, 3, 2}, {"VER.2.0.3.2", true, 2, 0, 3, 2},  {"Ver.2.0.3.2.9", true, 2, 0, 3, 2},
        {"Ver.2.0.3", false, 0, 0, 0, 0},  {"Rev.2.0.3.2", false, 0, 0, 0, 0}, {"", false, 0, 0, 0, 0},
    };
    for (const Name& n : names) {
        setupdb::VERSION_NAME_INFO v;
        // ASSERT ends the test on a mismatch, so the fields of v are not compared after a parse
        // that failed unexpectedly.
        ASSERT_EQ(setupdb::ParseVersionName(n.text, v), n.ok) << n.text;
        if (n.ok) {
            EXPECT_EQ((std::vector<int>{v.a, v.b, v.c, v.d}), (std::vector<int>{n.a, n.b, n.c, n.d})) << n.text;
        }
    }
    // Packing puts major, minor and build in one byte each from the top and leaves the low byte
    // zero: 2.3.63 gives 02, 03, 3F, 00. Minor and build must therefore stay at or below 255.
    struct Rev {
        const char* text;
        bool ok;
        LONG packed;
    } revs[] = {
        {"Ver.2.3.7", true, 0x02030700},
        {"Ver.2.3.63", true, 0x02033F00},
        {"ver.2.3.64", true, 0x02034000},
        {"Rev.2.3.63", false, 0},
        {"Ver.2.3", false, 0},
        // 300 does not fit the packed form: unreadable, not 2.3.44.
        {"Ver.2.3.300", false, 0},
        {"Ver.2.256.1", false, 0},
    };
    for (const Rev& r : revs) {
        setupdb::REVISION_INFO v;
        ASSERT_EQ(setupdb::ParseRevision(r.text, v), r.ok) << r.text;
        if (r.ok) {
            EXPECT_EQ(PackRevision(v.major, v.minor, v.build), r.packed) << r.text;
        }
    }
    // Ties the shared schema constant to revision 2.3.64, so changing one without the other fails
    // here.
    EXPECT_EQ(static_cast<unsigned>(PackRevision(2, 3, 64)), clientdb::kSetupRevisionLatest);
}

// The scheme picks the stem, QSetup for 0 and QBSetup for 1, and the edition picks the suffix,
// with none for edition 0. The folder passed in already ends with a slash.
TEST(SetupDbFiles, NamesByEditionAndScheme) {
    EXPECT_EQ(setupdb::SetupDbFileName("/App/", 3, 1), "/App/QBSetup_rsa.mdb");
    EXPECT_EQ(setupdb::SetupDbFileName("/App/", 0, 0), "/App/QSetup.mdb");
    EXPECT_EQ(setupdb::SetupDbFileName("/App/", 1, 0), "/App/QSetup_kor.mdb");
    EXPECT_EQ(setupdb::SetupDbFileName("/App/", 2, 1), "/App/QBSetup_jpn.mdb");
}

class SetupDbRegistry : public zyvtest::RootFixture {
protected:
    class App : public setupdb::CSetupDbApp {
    public:
        // The 63 shows up again as the last number of the target revision text, Ver.2.3.63,
        // checked after PrepareTargets.
        App() : CSetupDbApp("CheckDBVersionResult", 63) {}
    };
};

// The order matters: the first checks need the results key absent, and the first LoadInstallDir
// needs the install value absent, so each key is created only afterwards.
TEST_F(SetupDbRegistry, ResultsKeyIsOnlyOpenedAndInstallFolderFallsBack) {
    // No key: nothing is written, and the key is not made.
    EXPECT_FALSE(setupdb::WriteResultValue("CheckDBVersionResult", 4));
    HKEY key = nullptr;
    EXPECT_NE(RegOpenKeyExA(HKEY_LOCAL_MACHINE, setupdb::kResultsKey, 0, KEY_READ, &key), ERROR_SUCCESS);
    // The installer's spelling differs in case only.
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Talvora\\MDB20", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    EXPECT_TRUE(setupdb::WriteResultValue("CheckDBVersionResult", 4));
    DWORD type = 0, value = 0, size = sizeof value;
    // Reads through the handle opened under the other spelling, which shows that both spellings
    // reach the same key.
    EXPECT_EQ(RegQueryValueExA(key, "CheckDBVersionResult", nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(value, 4u);
    // Closed here because the same variable receives the install key's handle below.
    RegCloseKey(key);

    App app;
    app.LoadInstallDir();  // no value: the current folder
    char cwd[2048] = {};
    GetCurrentDirectoryA(sizeof cwd, cwd);
    EXPECT_EQ(std::string(app.m_strInstallDir.GetString()), std::string(cwd) + "/");
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, setupdb::kInstallKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    const std::string dir = root() + "/App";
    // The size counts the terminating null, which REG_SZ data is expected to include.
    RegSetValueExA(key, "InstallDir", 0, REG_SZ, reinterpret_cast<const BYTE*>(dir.c_str()),
                   static_cast<DWORD>(dir.size() + 1));
    app.LoadInstallDir();
    // Edition and scheme are set before PrepareTargets, since the database path is built from them
    // and the loaded folder.
    app.m_nEdition = 3;
    app.m_nNameScheme = 1;
    app.PrepareTargets();
    // dir has no trailing slash, so the one before the file name was added while loading the
    // folder.
    EXPECT_EQ(std::string(app.m_strDatabasePath.GetString()), dir + "/QBSetup_rsa.mdb");
    EXPECT_EQ(std::string(app.m_targetName.text.GetString()), "Ver.2.0.3.2");
    EXPECT_EQ(std::string(app.m_targetRevision.text.GetString()), "Ver.2.3.63");
    EXPECT_NE(std::string(app.ConnectString().GetString()).find("Pwd=zubmefor7;"), std::string::npos);
    // Longer than 2048 bytes: the current folder again.
    const std::string longer(3000, 'x');
    RegSetValueExA(key, "InstallDir", 0, REG_SZ, reinterpret_cast<const BYTE*>(longer.c_str()),
                   static_cast<DWORD>(longer.size() + 1));
    // The app still holds the /App folder from the earlier load, so this also shows that an
    // oversized value replaces the old folder instead of leaving it in place.
    app.LoadInstallDir();
    EXPECT_EQ(std::string(app.m_strInstallDir.GetString()), std::string(cwd) + "/");
    RegCloseKey(key);
}

}  // namespace
