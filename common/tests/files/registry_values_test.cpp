/*
 * Checks the registry value wrappers, the key enumerator and the id generator. Store and Stored
 * reach the registry directly, which lets a test change a value behind a wrapper's back or see the
 * exact bytes a wrapper wrote. New wrapper objects on the same path confirm that a change was
 * stored and not merely held in memory.
 */
#include "zyvcommon/RegString.h"
#include "zyvcommon/UniqueID.h"

#include "temp_root.h"

#include <gtest/gtest.h>

#include <set>

namespace {

class RegValues : public zyvtest::RootFixture {};

// Writes a value the way another program would.
void Store(const char* path, const char* name, DWORD type, const void* data, DWORD size,
           HKEY base = HKEY_CURRENT_USER) {
    HKEY k = nullptr;
    // RegCreateKeyA opens the key if it exists and otherwise creates it with its missing parents,
    // so no setup is needed first.
    ASSERT_EQ(RegCreateKeyA(base, path, &k), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(k, name, 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
    RegCloseKey(k);
}

std::string Stored(const char* path, const char* name, HKEY base = HKEY_CURRENT_USER) {
    HKEY k = nullptr;
    if (RegOpenKeyExA(base, path, 0, KEY_READ, &k) != ERROR_SUCCESS) return "<no key>";
    char buf[256];
    DWORD size = sizeof(buf);
    LONG rc = RegQueryValueExA(k, name, nullptr, nullptr, reinterpret_cast<LPBYTE>(buf), &size);
    RegCloseKey(k);
    // The bytes come back with any terminating NUL, so expected strings need an explicit length
    // that counts it.
    return rc == ERROR_SUCCESS ? std::string(buf, size) : "<no value>";
}

TEST_F(RegValues, DwordFallsBackToItsDefaultUntilTheValueExists) {
    CRegDWORD v("Software\\Zyvora\\Count", 5);
    EXPECT_EQ(static_cast<DWORD>(v), 5u);
    EXPECT_FALSE(v.IsRead());
    DWORD seven = 7;
    Store("Software\\Zyvora", "Count", REG_DWORD, &seven, 4);  // another program writes
    // The earlier read found nothing, so the default was not kept as the value: the wrapper asks
    // the registry again and now finds 7.
    EXPECT_EQ(static_cast<DWORD>(v), 7u);
    EXPECT_TRUE(v.IsRead());
    v += 3;
    // 7 + 3 = 10, stored as four bytes with the lowest first. The shift then gives 40 and the OR
    // 41.
    EXPECT_EQ(Stored("Software\\Zyvora", "Count"), std::string("\x0a\0\0\0", 4));
    v <<= 2;
    v |= 1;
    EXPECT_EQ(static_cast<DWORD>(CRegDWORD("Software\\Zyvora\\Count")), 41u);
}

TEST_F(RegValues, AssignmentWritesOnlyChangesUnlessForced) {
    CRegDWORD plain("Software\\Zyvora\\Zero");
    plain = 0;  // already the held value: nothing written
    EXPECT_EQ(Stored("Software\\Zyvora", "Zero"), "<no key>");
    // The third argument turns force on, so 0 is written although it equals the held value.
    CRegDWORD forced("Software\\Zyvora\\Zero", 0, TRUE);
    forced = 0;
    EXPECT_EQ(Stored("Software\\Zyvora", "Zero"), std::string(4, '\0'));
    // With force on, every conversion reads the registry again.
    DWORD nine = 9;
    Store("Software\\Zyvora", "Zero", REG_DWORD, &nine, 4);
    EXPECT_EQ(static_cast<DWORD>(forced), 9u);
}

TEST_F(RegValues, StringsAndTheirKeyTexts) {
    // The last part of the path names the value and the rest the key; a leading backslash is
    // dropped here, unlike in the standard string family below.
    CRegString s("\\Software\\Zyvora\\Name", "none");
    EXPECT_EQ(CString(s), "none");
    s = "Талвора";
    // sizeof counts the bytes of the name and its terminator, which is stored too.
    EXPECT_EQ(Stored("Software\\Zyvora", "Name"), std::string("Талвора\0", sizeof("Талвора")));
    s += " CMS";
    EXPECT_EQ(CString(CRegString("Software\\Zyvora\\Name")), "Талвора CMS");

    // Stored without its terminator: read as exactly its bytes.
    Store("Software\\Zyvora", "Raw", REG_SZ, "abc", 3);
    EXPECT_EQ(CString(CRegString("Software\\Zyvora\\Raw")), "abc");
    // Stored with bytes after a NUL: the text ends at the NUL.
    Store("Software\\Zyvora", "Nul", REG_SZ, "ab\0cd", 5);
    EXPECT_EQ(CString(CRegString("Software\\Zyvora\\Nul")), "ab");

    // A key text ending with "\" names the key's unnamed value.
    CRegString unnamed("\\Software\\Zyvora\\", "x");
    unnamed = "default text";
    // 12 characters and the NUL make 13 bytes.
    EXPECT_EQ(Stored("Software\\Zyvora", ""), std::string("default text\0", 13));

    // The default-value wrapper reads the unnamed value of the key App, not
    // a value named App.
    Store("Software\\App", "", REG_SZ, "of key\0", 7);
    Store("Software", "App", REG_SZ, "of parent\0", 10);
    EXPECT_EQ(CString(CRegDefString("Software\\App")), "of key");
    EXPECT_EQ(CString(CRegString("Software\\App")), "of parent");
}

TEST_F(RegValues, StandardStringFamilySplitsWithoutTrimming) {
    CRegStdString s("Software\\Zyvora\\Std", "d");
    EXPECT_EQ(std::string(s), "d");
    s = "value";
    EXPECT_STREQ(static_cast<const char*>(CRegStdString("Software\\Zyvora\\Std")), "value");
    // A leading backslash stays in the path, which the registry refuses:
    // the read falls back to the default.
    CRegStdString lead("\\Software\\Zyvora\\Std", "fallback");
    EXPECT_EQ(std::string(lead), "fallback");
    EXPECT_FALSE(lead.IsRead());
    CRegStdWORD w("Software\\Zyvora\\W", 3);
    // Nothing is stored yet, so the product starts from the default: 3 * 5 = 15.
    w *= 5;
    EXPECT_EQ(static_cast<DWORD>(CRegStdWORD("Software\\Zyvora\\W")), 15u);
    Store("Software\\Def", "", REG_SZ, "unnamed\0", 8);
    EXPECT_EQ(std::string(CRegDefStdString("Software\\Def")), "unnamed");
}

TEST_F(RegValues, RemovingValuesAndKeys) {
    CRegDWORD v("Software\\Zyvora\\Sub\\V", 0, FALSE, HKEY_LOCAL_MACHINE);
    v = 1;
    Store("Software\\Zyvora\\Sub\\Deeper", "x", REG_SZ, "1", 1, HKEY_LOCAL_MACHINE);
    EXPECT_EQ(v.removeValue(), ERROR_SUCCESS);
    EXPECT_EQ(v.removeValue(), ERROR_FILE_NOT_FOUND);
    // removeKey takes away the key that holds the value together with its subkeys, so Deeper goes
    // as well, though the value itself was removed before.
    EXPECT_EQ(v.removeKey(), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(Stored("Software\\Zyvora\\Sub\\Deeper", "x", HKEY_LOCAL_MACHINE), "<no key>");
    CRegDWORD missing("Software\\Nothing\\V");
    EXPECT_EQ(missing.removeValue(), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegValues, EnumeratorListsKeysAndValues) {
    Store("Software\\E\\Beta", "x", REG_SZ, "1", 1);
    Store("Software\\E\\alpha", "x", REG_SZ, "1", 1);
    Store("Software\\E", "first", REG_DWORD, "\0\0\0\0", 4);
    Store("Software\\E", "second", REG_SZ, "s\0", 2);
    CRegEnum e("\\Software\\E");
    ASSERT_EQ(e.GetCountKey(), 2u);
    // Key names come sorted without regard to case: Beta was created first, and a plain byte
    // comparison would also put it before alpha.
    EXPECT_EQ(e.GetKeyName(0), "alpha");
    EXPECT_EQ(e.GetKeyName(1), "Beta");
    EXPECT_EQ(e.GetKeyName(2), "");
    ASSERT_EQ(e.GetCountValue(), 2u);
    DWORD type = 0;
    EXPECT_EQ(e.GetValueName(1, &type), "second");
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    CRegEnum none("Software\\Missing");
    // A missing key acts like an empty one: both counts are 0 and a name asked for by index is
    // empty.
    EXPECT_EQ(none.GetCountKey(), 0u);
    EXPECT_EQ(none.GetCountValue(), 0u);
    EXPECT_EQ(none.GetKeyName(0), "");
    EXPECT_EQ(none.GetValueName(0, &type), "");
}

TEST(UniqueId, IdsComeFromACounterAndCopiesGetTheirOwn) {
    CUniqueID ids;
    std::set<int> seen;
    // insert reports false in second for a number already in the set, so a repeated id fails at
    // once.
    for (int i = 0; i < 1000; ++i) EXPECT_TRUE(seen.insert(ids.Generate()).second);
    for (int id : seen) EXPECT_GT(id, 0);
    CUniqueID copy(ids);
    EXPECT_EQ(copy.GetCount(), 1000);
    // The copy takes over the count of 1000, and its next id must not be one the original has
    // handed out.
    int next = copy.Generate();
    EXPECT_EQ(seen.count(next), 0u);
    CUniqueID other;
    other = ids;
    EXPECT_EQ(other.GetCount(), 1000);
}

}  // namespace
