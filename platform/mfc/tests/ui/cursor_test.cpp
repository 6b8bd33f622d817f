// The system's cursor shapes and the program's cursors: loaded by id, set
// and read back.
#include <gtest/gtest.h>
#include <mfc/afxwin.h>
#include <mfc/cursor.h>

#include <QtGui/QCursor>
#include <QtGui/QGuiApplication>
#include <QtGui/QPixmap>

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

// A program's cursor shows its icon's picture with the hot spot given; an id
// without a registration, or whose icon is missing, is no cursor.
TEST(Cursors, ProgramCursorsShowTheirPictureWithTheirHotSpot) {
    ASSERT_TRUE(AfxWinInit());
    static const std::vector<unsigned char> picture = zyv::res::BitmapFile24(4, 6, std::vector<uint32_t>(24, 0x00A000));
    static const zyv::res::Source source{{}, {}, {}, {}, {{29401, picture.data(), picture.size()}}, {}, {}};
    zyv::res::Register(&source);
    zyv::res::RegisterCursor(29402, 29401, POINT{1, 2});
    zyv::res::RegisterCursor(29403, 29499, POINT{0, 0});  // no such icon
    const auto program = reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(0x400000));
    const HCURSOR own = ::LoadCursor(program, MAKEINTRESOURCE(29402));
    ASSERT_NE(nullptr, own);
    EXPECT_EQ(own, ::LoadCursor(nullptr, MAKEINTRESOURCE(29402)));
    EXPECT_EQ(nullptr, ::LoadCursor(nullptr, MAKEINTRESOURCE(29403)));
    EXPECT_EQ(nullptr, ::LoadCursor(program, IDC_ARROW)) << "the program has no cursor of that id";
    const HCURSOR arrow = ::LoadCursor(nullptr, IDC_ARROW);
    ::SetCursor(own);
    EXPECT_EQ(own, ::GetCursor());
    ASSERT_NE(nullptr, QGuiApplication::overrideCursor());
    EXPECT_EQ(QSize(4, 6), QGuiApplication::overrideCursor()->pixmap().size());
    EXPECT_EQ(QPoint(1, 2), QGuiApplication::overrideCursor()->hotSpot());
    EXPECT_EQ(own, ::SetCursor(arrow));
    EXPECT_EQ(nullptr, QGuiApplication::overrideCursor());
    zyv::res::Unregister(&source);
}

}  // namespace
