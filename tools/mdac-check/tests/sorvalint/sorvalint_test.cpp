// The version test and the run of Sorvalint over the two registry values.
#include <sorvalint/SorvalintApp.h>

#include <win/registry.h>

#include <zyvtest/TempRoot.h>

namespace {

TEST(SorvalintVersion, TestOfEachNumberOnItsOwn) {
    struct Case {
        const char* text;
        bool passes;
    } cases[] = {{"2.81.1117.0", true}, {"2.80.1022.0", true},     {"3.80.0", true},    {"2.71.9030.0", false},
                 {"2.80", false},       {"6.0.6001.18000", false}, {"10.0.1.0", false}, {"", false},
                 {"1.90.0", false},     {"2.x80.0", false}};
    for (const Case& c : cases) EXPECT_EQ(sorvalint::PassesVersionTest(c.text), c.passes) << c.text;
}

class Sorvalint : public zyvtest::RootFixture {
protected:
    // A null name creates the key and sets no value, which lets a test have an empty results key.
    void Set(const char* keyPath, const char* name, const std::string& text) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, keyPath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        if (name)
            RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                           static_cast<DWORD>(text.size() + 1));
        RegCloseKey(key);
    }
    long long Mdac() {
        HKEY key = nullptr;
        // Registry key names ignore case, so this opens the same key that the program spells
        // "Software".
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Talvora\\MDB20", 0, KEY_READ, &key) != ERROR_SUCCESS)
            return -1;
        DWORD type = 0, value = 0, size = sizeof value;
        LSTATUS s = RegQueryValueExA(key, "MDAC", nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size);
        RegCloseKey(key);
        return s == ERROR_SUCCESS && type == REG_DWORD ? value : -1;
    }
};

// One app object serves all the runs, and registry values stay from step to step, so each result
// depends on what was set before it.
TEST_F(Sorvalint, InstalledVersionFirstThenTheRecordedOne) {
    sorvalint::CSorvalintApp app;
    app.InitInstance();
    EXPECT_EQ(Mdac(), -1) << "no results key: nothing written";
    Set("SOFTWARE\\Talvora\\MDB20", nullptr, "");
    app.InitInstance();
    EXPECT_EQ(Mdac(), 0) << "both values missing";
    Set("SOFTWARE\\Talvora\\MDB20", "MDACVer", "2.80.1022.0");
    app.InitInstance();
    EXPECT_EQ(Mdac(), 1);
    // The installed version now fails on 71, so the 1 must come from the recorded text set
    // earlier.
    Set("SOFTWARE\\Microsoft\\DataAccess", "FullInstallVer", "2.71.9030.0");
    app.InitInstance();
    EXPECT_EQ(Mdac(), 1) << "an old installed version, a recent recorded one";
    Set("SOFTWARE\\Talvora\\MDB20", "MDACVer", "2.71");
    app.InitInstance();
    EXPECT_EQ(Mdac(), 0);
    // The recorded "2.71" is still there and fails, so this 1 can only come from the installed
    // version.
    Set("SOFTWARE\\Microsoft\\DataAccess", "FullInstallVer", "2.81.1117.0");
    app.InitInstance();
    EXPECT_EQ(Mdac(), 1);
    // The run before left "2.71" in this field, so finding it empty shows both that it was cleared
    // and that the second read was skipped.
    EXPECT_TRUE(app.m_strRecordedVersion.empty()) << "the recorded value is not read after a passing installed one";
}

}  // namespace
