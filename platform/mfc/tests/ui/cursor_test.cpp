// The system's cursor shapes: loaded by id, set and read back.
#include <gtest/gtest.h>
#include <mfc/afxwin.h>
#include <mfc/cursor.h>

namespace {

TEST(Cursors, SystemShapesAreSetAndReadBack) {
    ASSERT_TRUE(AfxWinInit());
    const HCURSOR arrow = ::LoadCursor(nullptr, IDC_ARROW);
    const HCURSOR move = ::LoadCursor(nullptr, IDC_SIZEALL);
    ASSERT_NE(nullptr, arrow);
    ASSERT_NE(nullptr, move);
    EXPECT_NE(arrow, move);
    EXPECT_EQ(move, ::LoadCursor(nullptr, IDC_SIZEALL));
    EXPECT_EQ(nullptr, ::LoadCursor(nullptr, MAKEINTRESOURCE(186)));  // no cursor resources
    ::SetCursor(arrow);
    EXPECT_EQ(arrow, ::SetCursor(move));
    EXPECT_EQ(move, ::GetCursor());
    EXPECT_EQ(move, ::SetCursor(move));  // set twice, still one override
    EXPECT_EQ(move, ::SetCursor(nullptr));
    EXPECT_EQ(arrow, ::GetCursor()) << "a null cursor gives the default back";
}

}  // namespace
