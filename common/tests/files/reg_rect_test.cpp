/*
 * Checks that CRegRect and CRegPoint keep a rectangle or point in step with a binary registry
 * value, and is compiled only where ZYV_HAVE_REG_RECT is nonzero. Changes go through the
 * operators, and the result is then read either as raw bytes with Stored or through a new object
 * on the same value.
 */
#include "zyvcommon/RegRect.h"

#include "temp_root.h"

#include <gtest/gtest.h>

#if ZYV_HAVE_REG_RECT
namespace {

class RegRect : public zyvtest::RootFixture {};

// Goes past the wrapper to the raw bytes. The two marker texts tell a missing key from a missing
// value.
std::string Stored(const char* name) {
    HKEY k = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Zyvora\\Frame", 0, KEY_READ, &k) != ERROR_SUCCESS)
        return "<no key>";
    char buf[64];
    DWORD size = sizeof(buf);
    LONG rc = RegQueryValueExA(k, name, nullptr, nullptr, reinterpret_cast<LPBYTE>(buf), &size);
    RegCloseKey(k);
    return rc == ERROR_SUCCESS ? std::string(buf, size) : "<no value>";
}

TEST_F(RegRect, RectangleRecordAndOperators) {
    CRegRect r("Software\\Zyvora\\Frame\\Placement", CRect(1, 2, 3, 4));
    EXPECT_EQ(static_cast<CRect>(r), CRect(1, 2, 3, 4));
    EXPECT_FALSE(r.IsRead());
    r = CRect(10, 20, 110, 220);
    const LONG expected[4] = {10, 20, 110, 220};
    EXPECT_EQ(Stored("Placement"), std::string(reinterpret_cast<const char*>(expected), 16));
    r += POINT{5, 5};
    // A new object has to read the registry, so this proves that += wrote the value. Adding a
    // point moves the rectangle.
    EXPECT_EQ(static_cast<CRect>(CRegRect("Software\\Zyvora\\Frame\\Placement")), CRect(15, 25, 115, 225));
    RECT by{1, 1, 1, 1};
    // Adding a rectangle grows it instead: left 15 - 1 = 14, right 115 + 1 = 116.
    r += &by;
    EXPECT_EQ(static_cast<CRect>(r), CRect(14, 24, 116, 226));
    r &= CRect(0, 0, 50, 50);
    EXPECT_EQ(static_cast<CRect>(r), CRect(14, 24, 50, 50));
    LPCRECT view = r;
    EXPECT_EQ(view->right, 50);

    // The union with an empty rectangle is the held one: nothing is written.
    HKEY k = nullptr;
    ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, "Software\\Zyvora\\Frame", &k), ERROR_SUCCESS);
    RegDeleteValueA(k, "Placement");
    RegCloseKey(k);
    r |= CRect();
    EXPECT_EQ(Stored("Placement"), "<no value>");
    r |= CRect(0, 0, 20, 30);
    EXPECT_EQ(static_cast<CRect>(CRegRect("Software\\Zyvora\\Frame\\Placement")), CRect(0, 0, 50, 50));
}

TEST_F(RegRect, ShortRecordsReadAsMissing) {
    HKEY k = nullptr;
    ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, "Software\\Zyvora\\Frame", &k), ERROR_SUCCESS);
    const LONG eight[2] = {7, 9};
    // Eight bytes are half of the 16 a rectangle needs, so its default holds, but they are enough
    // for a point.
    RegSetValueExA(k, "Short", 0, REG_BINARY, reinterpret_cast<const BYTE*>(eight), 8);
    const LONG twelve[3] = {1, 2, 3};
    RegSetValueExA(k, "Pt", 0, REG_BINARY, reinterpret_cast<const BYTE*>(twelve), 12);
    RegCloseKey(k);
    CRegRect shortRect("Software\\Zyvora\\Frame\\Short", CRect(0, 0, 1, 1));
    EXPECT_EQ(static_cast<CRect>(shortRect), CRect(0, 0, 1, 1));
    EXPECT_FALSE(shortRect.IsRead());
    CRegPoint pointFromRect("Software\\Zyvora\\Frame\\Short");
    EXPECT_EQ(static_cast<CPoint>(pointFromRect), CPoint(7, 9));
    CRegPoint longer("Software\\Zyvora\\Frame\\Pt");
    // The point takes the first 8 of the 12 bytes and ignores the rest.
    EXPECT_EQ(static_cast<CPoint>(longer), CPoint(1, 2));
    longer += CPoint(1, 1);
    EXPECT_EQ(static_cast<CPoint>(CRegPoint("Software\\Zyvora\\Frame\\Pt")), CPoint(2, 3));
}

}  // namespace
#endif
