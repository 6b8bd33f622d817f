/*
 * Exercises the tokenizer and the version reader. The token tests pull tokens until an empty one
 * marks the end. The version tests pack comma-separated text into a DWORD, then read back the
 * version record that this test program itself carries. The numbers expected there come from the
 * resource macro near the top, so the two must change together.
 */
#include "zyvcommon/ModVersion.h"
#include "zyvcommon/Token.h"
#include "win/files.h"
#include "win/version.h"

#include <gtest/gtest.h>

#include <vector>

ZYV_VERSION_RESOURCE(2, 1, 0, 35, 2, 1, 0, 40, "041904b0", "ProductName\0Talvora\0");

namespace {

// Keeps the closing empty token, so each expected list ends with "". The max bound stops a
// tokenizer that does not reach its end from looping forever.
std::vector<std::string> All(ITokenString<CStringA>& t, int max = 10) {
    std::vector<std::string> out;
    for (int i = 0; i < max; ++i) {
        CString s = t.GetNext();
        out.push_back(s.Str());
        if (s.IsEmpty()) break;
    }
    return out;
}

TEST(TokenString, SplitsAtAnySeparatorCharacter) {
    struct Case {
        const char* text;
        const char* separators;  // nullptr: none given
        std::vector<std::string> tokens;
    } cases[] = {
        {",,a,,b,", ",", {"a", "b", ""}},
        {"a b;c", " ;", {"a", "b", "c", ""}},
        {"whole text", nullptr, {"whole text", ""}},
        {"", ",", {""}},
        {"Камера 1—Камера 2", "—", {"Камера 1", "Камера 2", ""}},
        {";;;", ";", {""}},
    };
    for (const auto& c : cases) {
        CTokenStringA t = c.separators ? CTokenStringA(c.text, c.separators) : CTokenStringA(c.text);
        EXPECT_EQ(All(t), c.tokens) << c.text;
    }
}

TEST(TokenString, TwoTokenizersKeepTheirOwnPlaceAndCopiesStartAgain) {
    CTokenStringA a("1,2,3", ","), b("x y", " ");
    EXPECT_EQ(a.GetNext(), "1");
    EXPECT_EQ(b.GetNext(), "x");
    EXPECT_EQ(a.GetNext(), "2");
    // The copy takes over text and separators but not the place: it gives "1" again, and a still
    // goes on to "3".
    CTokenStringA copy(a);
    EXPECT_EQ(copy.GetNext(), "1");
    EXPECT_EQ(a.GetNext(), "3");
    EXPECT_EQ(b.GetNext(), "y");
    a.SetSeperator(";");
    EXPECT_EQ(a.GetSeperator(), ";");
    CTokenStringW w(u"a,b", u",");
    EXPECT_EQ(w.GetNext(), u"a");
    EXPECT_EQ(w.GetNext(), u"b");
    EXPECT_EQ(w.GetNext(), u"");
}

TEST(ModVersion, ConvVersionPacksFourParts) {
    struct Case {
        const char* text;
        DWORD mask, expected;
    } cases[] = {
        {"1,2,3,4", 0xFFFFFFFF, 0x01020304},
        {"2,10", 0xFFFF0000, 0x020A0000},
        {"1,256,3,4", 0xFFFFFFFF, 0x01000304},
        {"1,,3,4", 0xFFFFFFFF, 0x01030400},
        {"", 0xFFFFFFFF, 0},
        {"9,8,7,6,5", 0x0000FFFF, 0x00000706},
    };
    // A part keeps its low byte, so 256 packs as 0. An empty field is skipped, not counted as
    // zero: "1,,3,4" moves 3 into second place and gives 0x01030400. A fifth part is ignored.
    for (const auto& c : cases) EXPECT_EQ(CModVersion::ConvVersion(c.text, c.mask), c.expected) << c.text;
}

TEST(ModVersion, ReadsTheModulesRecord) {
    static const int anchor = 0;  // an address inside this program
    HINSTANCE self = zyv::ModuleOfAddress(&anchor);
    ASSERT_NE(self, nullptr);
    CModVersion v(self, nullptr, nullptr);
    EXPECT_EQ(v.GetFileVersion(), "2,1,0,35");
    EXPECT_EQ(v.GetProductVersion(), "2,1,0,40");
    EXPECT_EQ(v.GetVersion(), "");
    EXPECT_FALSE(v.IsReleaseModule());
    v.SetReleaseModule();
    EXPECT_TRUE(CModVersion(v).IsReleaseModule());
    CModVersion named(self, "041904b0", "ProductName");
    EXPECT_EQ(named.GetVersion(), "Talvora");
    // A file without a record leaves every text empty.
    char name[] = "/proc/self/status";
    // The file exists and can be read but holds no version record.
    CModVersion none(name, "041904b0", "ProductName");
    EXPECT_EQ(none.GetFileVersion(), "");
    EXPECT_EQ(none.GetProductVersion(), "");
    EXPECT_EQ(none.GetVersion(), "");
    CModVersion null(static_cast<HINSTANCE>(nullptr), nullptr, nullptr);
    EXPECT_EQ(null.GetFileVersion(), "");
}

}  // namespace
