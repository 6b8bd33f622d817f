// The sorting list as the device manager's discovery list uses it: columns
// from one heading text, rows added with their texts, sorted by clicked
// headings with the arrow shown, item data and selection following the rows,
// and the column layout kept in the program's profile.
#include <zyvtest/TempRoot.h>
#include <zyvtest/ScratchFolder.h>
#include <memory>
#include <gtest/gtest.h>

#include <uictrls/sortlist.h>

#include <mfc/afxwin.h>
#include <win/roots.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Global, so that the application object exists before any test runs. The layout test writes a
// profile entry through it.
CWinApp g_listsApp("UiListsTest");

std::string ScratchDir() {
    static std::string dir = zyvtest::NewScratchFolder("zyv-uilists");
    return dir;
}

// Each column is a title and a width parted by a comma, and columns are parted by semicolons.
const char* kHeadings = "Производитель, 80;Модель, 110;IP-адрес, 89;MAC-адрес, 99";

class CParent : public CWnd {
public:
    std::vector<std::pair<UINT, int>> told;
    int columnClicks = 0;
    LRESULT WindowProc(UINT m, WPARAM w, LPARAM l) override {
        if (m == WM_SORTLIST_SELCHANGED || m == WM_SORTLIST_ACTIVATE) {
            // The row is kept as an int so that "no row" compares as -1.
            told.emplace_back(m, static_cast<int>(w));
            return 0;
        }
        // The heading click is only counted here and still goes to the base class, unlike the two
        // notices above.
        if (m == WM_NOTIFY && reinterpret_cast<NMHDR*>(l)->code == LVN_COLUMNCLICK) ++columnClicks;
        return CWnd::WindowProc(m, w, l);
    }
};

class SortListTest : public ::testing::Test {
protected:
    std::unique_ptr<zyvtest::TempRoot> root_;  // the test's isolated root
    void SetUp() override {
        root_ = std::make_unique<zyvtest::TempRoot>();
        ASSERT_TRUE(AfxWinInit());
        ASSERT_TRUE(
            parent.CreateEx(0, "ZyvWnd", "lists", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 500, 300, HWND(), HMENU()));
        ASSERT_TRUE(Make(list));
        ASSERT_TRUE(list.SetHeadings(CString(kHeadings)));
        struct R {
            const char* maker;
            const char* model;
            const char* ip;
            const char* mac;
            DWORD_PTR data;
        };
        // The rows are picked to tell sorting rules apart: addresses that order differently as
        // text and as numbers, a lower-case name among capitals, a Cyrillic name and an empty MAC.
        // Each data value is unique, so a row can be recognised after it moves.
        const R rows[] = {
            {"Ulvastre", "NVR-16", "10.0.0.10", "00:11:22:33:44:0A", 110},
            {"acti", "ACD-2100", "10.0.0.9", "00:11:22:33:44:09", 109},
            {"Zavio", "F3100", "10.0.0.100", "", 200},
            {"Ёлка", "Б-1", "192.168.1.2", "00:11:22:33:44:02", 12},
        };
        for (const R& r : rows) {
            int n = list.AddItem(r.maker, r.model, r.ip, r.mac);
            ASSERT_GE(n, 0);
            ASSERT_TRUE(list.SetItemData(n, r.data));
        }
        zyv::PumpUiEvents();
        // Notices caused by filling the list are dropped, so a test sees only its own.
        parent.told.clear();
    }
    void TearDown() override {
        if (parent.m_hWnd) parent.DestroyWindow();
        zyv::PumpUiEvents();
    }
    bool Make(CSortListCtrl& l, UINT id = 1532) {
        return l.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS,
                        CRect(5, 5, 480, 250), &parent, id);
    }
    std::vector<std::string> Column(int c) {
        std::vector<std::string> v;
        for (int i = 0; i < list.GetItemCount(); ++i) v.emplace_back(list.GetItemText(i, c).GetString());
        return v;
    }
    // Keeps just the two arrow bits of the column's format, so a heading without an arrow gives 0.
    int Fmt(int c) {
        LVCOLUMN col{};
        col.mask = LVCF_FMT;
        EXPECT_TRUE(list.GetColumn(c, &col));
        return col.fmt & (HDF_SORTUP | HDF_SORTDOWN);
    }
    // A click on a column's heading, where the operator clicks.
    void ClickHeading(int c) {
        // The widths of the columns before c lead to its left edge, and half its own width to its
        // middle: for column 2 that is 80 + 110 + 44 = 234. This holds while the list is not
        // scrolled sideways.
        int x = 0;
        for (int i = 0; i < c; ++i) x += list.GetColumnWidth(i);
        ASSERT_TRUE(zyv::ClickWindow(list.m_hWnd, x + list.GetColumnWidth(c) / 2, 8));
        zyv::PumpUiEvents();
    }

    CParent parent;
    CSortListCtrl list;
};

TEST_F(SortListTest, ColumnsComeFromTheHeadingText) {
    // All columns are read through this one buffer, so its text is valid only until the next
    // GetColumn.
    char buf[64];
    LVCOLUMN col{};
    col.mask = LVCF_TEXT | LVCF_WIDTH;
    col.pszText = buf;
    col.cchTextMax = sizeof buf;
    const char* titles[] = {"Производитель", "Модель", "IP-адрес", "MAC-адрес"};
    const int widths[] = {80, 110, 89, 99};
    for (int c = 0; c < 4; ++c) {
        ASSERT_TRUE(list.GetColumn(c, &col));
        EXPECT_STREQ(buf, titles[c]);
        EXPECT_EQ(col.cx, widths[c]);
    }
    EXPECT_FALSE(list.GetColumn(4, &col));
    EXPECT_EQ(Column(3), (std::vector<std::string>{"00:11:22:33:44:0A", "00:11:22:33:44:09", "", "00:11:22:33:44:02"}));
    // In turn: nothing at all, no width, a width that is no number, and a good column followed by
    // a negative width. One bad column is enough to refuse the whole text.
    for (const char* bad : {"", "Модель", "Модель, x", "Модель, 80;Адрес, -5"}) {
        CSortListCtrl other;
        ASSERT_TRUE(Make(other, 1600));
        EXPECT_FALSE(other.SetHeadings(CString(bad))) << bad;
        // The window is destroyed in each round because the next one uses the same id, 1600.
        other.DestroyWindow();
    }
}

TEST_F(SortListTest, ClickedHeadingsSortWithArrowsAndTheDataFollows) {
    ClickHeading(2);
    EXPECT_EQ(parent.columnClicks, 1);  // the parent hears of the click as well
    EXPECT_EQ(list.GetSortColumn(), 2);
    EXPECT_EQ(Column(2), (std::vector<std::string>{"10.0.0.9", "10.0.0.10", "10.0.0.100", "192.168.1.2"}));
    EXPECT_EQ(list.GetItemData(0), 109u);
    EXPECT_EQ(list.GetItemData(3), 12u);
    EXPECT_EQ(Fmt(2), HDF_SORTUP);
    EXPECT_EQ(Fmt(0), 0);
    ClickHeading(2);  // again: the other way
    EXPECT_EQ(Column(2), (std::vector<std::string>{"192.168.1.2", "10.0.0.100", "10.0.0.10", "10.0.0.9"}));
    EXPECT_EQ(Fmt(2), HDF_SORTDOWN);
    EXPECT_EQ(list.GetItemData(0), 12u);
    // Another column: ascending, text without regard to case, Cyrillic after Latin.
    ClickHeading(0);
    // By character codes "acti" would follow the capitals; it comes first because case is ignored.
    EXPECT_EQ(Column(0), (std::vector<std::string>{"acti", "Ulvastre", "Zavio", "Ёлка"}));
    EXPECT_EQ(Fmt(0), HDF_SORTUP);
    EXPECT_EQ(Fmt(2), 0);
    // The expected data is looked up by the name in each row, so this checks that name and data
    // moved together.
    for (int i = 0; i < 4; ++i) {
        const DWORD_PTR want = Column(0)[static_cast<size_t>(i)] == "acti"       ? 109
                               : Column(0)[static_cast<size_t>(i)] == "Ulvastre" ? 110
                               : Column(0)[static_cast<size_t>(i)] == "Zavio"    ? 200
                                                                                 : 12;
        EXPECT_EQ(list.GetItemData(i), want) << i;
    }
    // A row added while sorted goes to its place.
    int n = list.AddItem("Betta", "X", "10.0.0.1", "");
    // "Betta" belongs between "acti" and "Ulvastre", and AddItem returns that final row, not the
    // end of the list.
    EXPECT_EQ(n, 1);
    EXPECT_EQ(list.GetItemText(1, 0), CString("Betta"));
    // There are only columns 0 to 3, so sorting by 7 is refused.
    EXPECT_FALSE(list.Sort(7, TRUE));
}

TEST_F(SortListTest, SelectionAndActivationReachTheParentAsRows) {
    list.SetItemState(1, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);  // "acti"
    ASSERT_FALSE(parent.told.empty());
    EXPECT_EQ(parent.told.back(), std::make_pair(UINT(WM_SORTLIST_SELCHANGED), 1));
    // Sorting moves the selected row: the parent learns its new place.
    parent.told.clear();
    list.Sort(0, TRUE);
    EXPECT_EQ(list.GetItemText(0, 0), CString("acti"));
    // The whole vector is compared: one sort sends exactly one notice, with the row's new place.
    EXPECT_EQ(parent.told, (std::vector<std::pair<UINT, int>>{{WM_SORTLIST_SELCHANGED, 0}}));
    parent.told.clear();
    list.SetItemState(0, 0, LVIS_SELECTED);
    // Clearing the selection is told too, with -1 for the row.
    EXPECT_EQ(parent.told, (std::vector<std::pair<UINT, int>>{{WM_SORTLIST_SELCHANGED, -1}}));

    parent.told.clear();
    RECT r{};
    // The Win32 message for an item's rectangle takes the wanted part in the left field, the same
    // value that the call passes as its argument.
    r.left = LVIR_BOUNDS;
    ASSERT_TRUE(list.GetItemRect(2, &r, LVIR_BOUNDS));
    ASSERT_TRUE(zyv::DoubleClickWindow(list.m_hWnd, r.left + 20, (r.top + r.bottom) / 2));
    ASSERT_FALSE(parent.told.empty());
    // Row 2 is counted in the sorted order, where it is "Zavio"; only the last notice of the
    // double click is checked.
    EXPECT_EQ(parent.told.back(), std::make_pair(UINT(WM_SORTLIST_ACTIVATE), 2));
    EXPECT_EQ(list.GetItemText(2, 0), CString("Zavio"));
}

TEST_F(SortListTest, ColumnLayoutIsKeptUnderTheListsName) {
    list.SetUniqueName("Discovery");
    list.SetColumnWidth(1, 150);
    // Column 1 is widened and the order made descending, so the values differ from what the
    // headings alone give.
    list.Sort(2, FALSE);
    ASSERT_TRUE(list.SaveColumnInfo());

    CSortListCtrl again;
    ASSERT_TRUE(Make(again, 1533));
    again.SetUniqueName("Discovery");
    ASSERT_TRUE(again.SetHeadings(CString(kHeadings)));
    // The rows are added before the layout is loaded, so loading has to sort them: 30 comes above
    // 2 in descending order.
    again.AddItem("a", "b", "10.0.0.2", "");
    again.AddItem("c", "d", "10.0.0.30", "");
    ASSERT_TRUE(again.LoadColumnInfo());
    EXPECT_EQ(again.GetColumnWidth(1), 150);
    EXPECT_EQ(again.GetColumnWidth(0), 80);
    EXPECT_EQ(again.GetSortColumn(), 2);
    EXPECT_FALSE(again.IsSortAscending());
    EXPECT_EQ(again.GetItemText(0, 2), CString("10.0.0.30"));

    // Another name has nothing saved; a layout for another column count or a
    // damaged entry changes nothing.
    CSortListCtrl fresh;
    ASSERT_TRUE(Make(fresh, 1534));
    fresh.SetUniqueName("Other");
    // Two columns here, against the four of the layout saved as "Discovery", so that layout does
    // not fit.
    ASSERT_TRUE(fresh.SetHeadings(CString("A, 40;B, 50")));
    EXPECT_FALSE(fresh.LoadColumnInfo());
    fresh.SetUniqueName("Discovery");
    EXPECT_FALSE(fresh.LoadColumnInfo());
    EXPECT_EQ(fresh.GetColumnWidth(1), 50);
    // The entry has an x where a number belongs. It is refused as a whole, and the widths from the
    // headings stay.
    ASSERT_TRUE(g_listsApp.WriteProfileString("SortListCtrl\\Broken", "Columns", "40,x;1;1"));
    fresh.SetUniqueName("Broken");
    EXPECT_FALSE(fresh.LoadColumnInfo());
    EXPECT_EQ(fresh.GetColumnWidth(0), 40);
}

}  // namespace
