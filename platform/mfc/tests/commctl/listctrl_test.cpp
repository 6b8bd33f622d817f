// List controls: report view items and columns, operator clicks and the
// notifications they send, check boxes, sorting, owner data with 100,000
// rows asked for only when drawn, image lists.
#include "commctl_fixture.h"

#include <QtGui/QImage>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QProxyStyle>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStyledItemDelegate>
#include <QtWidgets/QTableView>

#include "ui/ui.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <set>
#include <thread>

namespace {

using namespace zyv::res;
using cctest::CRecordingDlg;

constexpr UINT kListCtl = 100;
constexpr UINT kData = 101;

const DlgTemplate& ListDialog() {
    static const DlgTemplate t{
        300,
        "Список",
        WS_POPUP | WS_CAPTION | WS_SYSMENU,
        0,
        0,
        260,
        170,
        "MS Sans Serif",
        8,
        {Control("", kListCtl, WC_LISTVIEW, LVS_REPORT | LVS_SHOWSELALWAYS | WS_BORDER | WS_TABSTOP, 7, 7, 246, 70),
         Control("", kData, WC_LISTVIEW, LVS_REPORT | LVS_OWNERDATA | WS_BORDER, 7, 82, 246, 70),
         DefPushButton("OK", IDOK, 203, 154, 50, 14)}};
    return t;
}

// The handlers the system's dialogs declare in their maps.
class CListDlg : public CRecordingDlg {
public:
    std::vector<std::pair<UINT, int>> mapped;  // (code, item) through ON_NOTIFY

protected:
    void OnClickList(NMHDR* p, LRESULT* r) { Mapped(p, r); }
    void OnDblClkList(NMHDR* p, LRESULT* r) { Mapped(p, r); }
    void OnRClickList(NMHDR* p, LRESULT* r) { Mapped(p, r); }
    void Mapped(NMHDR* p, LRESULT* r) {
        mapped.emplace_back(p->code, reinterpret_cast<NMITEMACTIVATE*>(p)->iItem);
        *r = 0;
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CListDlg, CRecordingDlg)
ON_NOTIFY(NM_CLICK, kListCtl, OnClickList)
ON_NOTIFY(NM_DBLCLK, kListCtl, OnDblClkList)
ON_NOTIFY(NM_RCLICK, kListCtl, OnRClickList)
END_MESSAGE_MAP()

// A list whose subclass sees the mouse and keys first and may keep them.
class CWatchedList : public CListCtrl {
public:
    bool keep = false;
    std::vector<std::pair<UINT, CPoint>> seen;
    std::vector<UINT> keys;

protected:
    void OnLButtonDown(UINT nFlags, CPoint point) {
        seen.emplace_back(WM_LBUTTONDOWN, point);
        if (!keep) CListCtrl::OnLButtonDown(nFlags, point);
    }
    void OnRButtonDown(UINT nFlags, CPoint point) {
        seen.emplace_back(WM_RBUTTONDOWN, point);
        CListCtrl::OnRButtonDown(nFlags, point);
    }
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) {
        keys.push_back(nChar);
        if (!keep) CListCtrl::OnKeyDown(nChar, nRepCnt, nFlags);
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CWatchedList, CListCtrl)
ON_WM_LBUTTONDOWN()
ON_WM_RBUTTONDOWN()
ON_WM_KEYDOWN()
END_MESSAGE_MAP()

class ListCtrlTest : public cctest::CommCtlTest {
protected:
    void SetUp() override {
        CommCtlTest::SetUp();
        ASSERT_TRUE(dlg.CreateIndirect(&ListDialog()));
        ASSERT_TRUE(list.SubclassDlgItem(kListCtl, &dlg));
        ASSERT_TRUE(data.SubclassDlgItem(kData, &dlg));
        list.InsertColumn(0, "Камера", LVCFMT_LEFT, 120);
        list.InsertColumn(1, "Адрес", LVCFMT_LEFT, 90);
        list.InsertColumn(2, "Порт", LVCFMT_RIGHT, 40);
        const char* rows[][3] = {
            {"Вход", "10.0.0.1", "80"}, {"Склад", "10.0.0.2", "8080"}, {"Офис", "10.0.0.3", "554"}};
        for (int i = 0; i < 3; ++i) {
            ASSERT_EQ(list.InsertItem(i, rows[i][0]), i);
            list.SetItemText(i, 1, rows[i][1]);
            list.SetItemText(i, 2, rows[i][2]);
            list.SetItemData(i, static_cast<DWORD_PTR>(1000 + i));
        }
        dlg.ShowWindow(SW_SHOW);
        zyv::PumpUiEvents();
        dlg.notes.clear();
    }
    void TearDown() override {
        data.UnsubclassWindow();
        list.UnsubclassWindow();
        dlg.DestroyWindow();
        CommCtlTest::TearDown();
    }
    CListDlg dlg;
    CWatchedList list;
    CListCtrl data;
};

TEST_F(ListCtrlTest, ReportItemsColumnsAndData) {
    EXPECT_EQ(list.GetItemCount(), 3);
    EXPECT_STREQ(list.GetItemText(1, 0), "Склад");
    EXPECT_STREQ(list.GetItemText(2, 1), "10.0.0.3");
    EXPECT_STREQ(list.GetItemText(7, 0), "");  // no such row
    EXPECT_EQ(list.GetItemData(2), 1002u);
    EXPECT_EQ(list.GetColumnWidth(0), 120);
    EXPECT_EQ(list.GetColumnWidth(2), 40);
    EXPECT_TRUE(list.SetColumnWidth(1, 77));
    EXPECT_EQ(list.GetColumnWidth(1), 77);
    EXPECT_FALSE(list.SetColumnWidth(5, 10));
    // Sized to the contents: wide enough for the widest text shown.
    EXPECT_TRUE(list.SetColumnWidth(1, 4));
    EXPECT_TRUE(list.SetColumnWidth(1, LVSCW_AUTOSIZE));
    EXPECT_GT(list.GetColumnWidth(1), 30);

    // A text cut to the caller's buffer ends on a whole character.
    char small[6];
    EXPECT_EQ(list.GetItemText(0, 0, small, sizeof small), 4);  // "Вх" is 4 bytes, "Вхо" would need 6 + 1
    EXPECT_STREQ(small, "Вх");

    LVCOLUMN col{};
    char head[32];
    col.mask = LVCF_TEXT | LVCF_FMT | LVCF_WIDTH;
    col.pszText = head;
    col.cchTextMax = sizeof head;
    ASSERT_TRUE(list.GetColumn(2, &col));
    EXPECT_STREQ(head, "Порт");
    EXPECT_EQ(col.fmt, LVCFMT_RIGHT);

    // Inserting at a position past the end appends; the insertion is announced.
    EXPECT_EQ(list.InsertItem(50, "Двор"), 3);
    EXPECT_EQ(dlg.Count(LVN_INSERTITEM), 1);
    LVFINDINFO fi{};
    fi.flags = LVFI_STRING;
    fi.psz = "склад";
    EXPECT_EQ(list.FindItem(&fi), 1);
    fi.flags = LVFI_PARAM;
    fi.lParam = 1002;
    EXPECT_EQ(list.FindItem(&fi), 2);
    fi.flags = LVFI_PARTIAL | LVFI_STRING;
    fi.psz = "Дв";
    EXPECT_EQ(list.FindItem(&fi), 3);

    EXPECT_TRUE(list.DeleteItem(0));
    EXPECT_EQ(dlg.Last(LVN_DELETEITEM)->item, 0);
    EXPECT_STREQ(list.GetItemText(0, 0), "Склад");
    EXPECT_FALSE(list.DeleteItem(9));
    dlg.notes.clear();
    EXPECT_TRUE(list.DeleteAllItems());
    EXPECT_EQ(dlg.Count(LVN_DELETEALLITEMS), 1);
    EXPECT_EQ(dlg.Count(LVN_DELETEITEM), 3);
    EXPECT_EQ(list.GetItemCount(), 0);
}

TEST_F(ListCtrlTest, SelectionStatesAndTheirNotifications) {
    EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), -1);
    EXPECT_TRUE(list.SetItemState(2, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED));
    const cctest::Note* n = dlg.Last(LVN_ITEMCHANGED);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->item, 2);
    EXPECT_EQ(n->newState & LVIS_SELECTED, LVIS_SELECTED);
    EXPECT_EQ(list.GetItemState(2, LVIS_SELECTED | LVIS_FOCUSED), LVIS_SELECTED | LVIS_FOCUSED);
    list.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
    EXPECT_EQ(list.GetSelectedCount(), 2u);
    std::vector<int> sel;
    for (POSITION pos = list.GetFirstSelectedItemPosition(); pos;) sel.push_back(list.GetNextSelectedItem(pos));
    EXPECT_EQ(sel, (std::vector<int>{0, 2}));
    EXPECT_EQ(list.GetNextItem(-1, LVNI_FOCUSED), 2);
    dlg.notes.clear();
    // Every row at once (-1): the unselected rows are each announced.
    list.SetItemState(-1, 0, LVIS_SELECTED);
    EXPECT_EQ(list.GetSelectedCount(), 0u);
    EXPECT_EQ(dlg.Count(LVN_ITEMCHANGED), 2);

    // Sorting by item data keeps the selection on the same item.
    list.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
    ASSERT_TRUE(list.SortItems([](LPARAM a, LPARAM b, LPARAM) { return a > b ? -1 : a < b ? 1 : 0; }, 0));
    EXPECT_STREQ(list.GetItemText(0, 0), "Офис");
    EXPECT_STREQ(list.GetItemText(2, 0), "Вход");
    EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 2);
    EXPECT_EQ(list.GetItemData(2), 1000u);
}

TEST_F(ListCtrlTest, OperatorClicksReachTheParentsMap) {
    POINT p = ItemCentre(list, 1);
    ASSERT_TRUE(zyv::ClickWindow(list.m_hWnd, p.x, p.y));
    ASSERT_FALSE(dlg.mapped.empty());
    EXPECT_EQ(dlg.mapped.back(), std::make_pair(NM_CLICK, 1));
    EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 1);
    EXPECT_EQ(list.GetSelectionMark(), 1);
    const cctest::Note* ch = dlg.Last(LVN_ITEMCHANGED);
    ASSERT_NE(ch, nullptr);
    EXPECT_EQ(ch->item, 1);

    dlg.mapped.clear();
    dlg.notes.clear();
    p = ItemCentre(list, 2);
    ASSERT_TRUE(zyv::DoubleClickWindow(list.m_hWnd, p.x, p.y));
    // One click, then the double click and the activation; no click after it.
    EXPECT_EQ(dlg.mapped, (std::vector<std::pair<UINT, int>>{{NM_CLICK, 2}, {NM_DBLCLK, 2}}));
    ASSERT_NE(dlg.Last(LVN_ITEMACTIVATE), nullptr);
    EXPECT_EQ(dlg.Last(LVN_ITEMACTIVATE)->item, 2);

    dlg.mapped.clear();
    p = ItemCentre(list, 0);
    ASSERT_TRUE(zyv::RightClickWindow(list.m_hWnd, p.x, p.y));
    EXPECT_EQ(dlg.mapped, (std::vector<std::pair<UINT, int>>{{NM_RCLICK, 0}}));

    // Below the last row: a click on no item.
    dlg.mapped.clear();
    RECT rc;
    list.GetClientRect(&rc);
    ASSERT_TRUE(zyv::ClickWindow(list.m_hWnd, 20, rc.bottom - 4));
    EXPECT_EQ(dlg.mapped, (std::vector<std::pair<UINT, int>>{{NM_CLICK, -1}}));

    // The column headers.
    RECT first{};
    list.GetItemRect(0, &first, LVIR_BOUNDS);
    ASSERT_GT(first.top, 4);
    ASSERT_TRUE(zyv::ClickWindow(list.m_hWnd, 120 + 30, first.top / 2));
    ASSERT_NE(dlg.Last(LVN_COLUMNCLICK), nullptr);
    EXPECT_EQ(dlg.Last(LVN_COLUMNCLICK)->sub, 1);

    // Hit tests agree with the rows drawn.
    p = ItemCentre(list, 2);
    UINT flags = 0;
    EXPECT_EQ(list.HitTest(CPoint(p.x, p.y), &flags), 2);
    EXPECT_EQ(flags & LVHT_ONITEM, LVHT_ONITEMLABEL);
    LVHITTESTINFO ht{};
    ht.pt = POINT{120 + 10, p.y};
    EXPECT_EQ(list.SubItemHitTest(&ht), 2);
    EXPECT_EQ(ht.iSubItem, 1);
}

TEST_F(ListCtrlTest, ASubclassSeesTheInputFirstAndMayKeepIt) {
    POINT p = ItemCentre(list, 1);
    ASSERT_TRUE(zyv::ClickWindow(list.m_hWnd, p.x, p.y));
    ASSERT_EQ(list.seen.size(), 1u);
    EXPECT_EQ(list.seen[0].first, static_cast<UINT>(WM_LBUTTONDOWN));
    // In the list's client coordinates (the header above the rows included).
    EXPECT_EQ(list.seen[0].second, CPoint(p.x, p.y));
    EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 1);
    EXPECT_EQ(dlg.mapped.size(), 1u);

    // Kept by the subclass: the list neither selects nor reports a click.
    list.keep = true;
    dlg.mapped.clear();
    p = ItemCentre(list, 2);
    ASSERT_TRUE(zyv::ClickWindow(list.m_hWnd, p.x, p.y));
    EXPECT_EQ(list.seen.size(), 2u);
    EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 1);
    EXPECT_TRUE(dlg.mapped.empty());
    ASSERT_TRUE(zyv::PressKey(list.m_hWnd, VK_DOWN));
    EXPECT_EQ(list.keys, (std::vector<UINT>{VK_DOWN}));
    EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 1);
    EXPECT_EQ(dlg.Count(LVN_KEYDOWN), 0);

    list.keep = false;
    ASSERT_TRUE(zyv::PressKey(list.m_hWnd, VK_DOWN));
    EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 2);
    EXPECT_EQ(dlg.Count(LVN_KEYDOWN), 1);
}

// Which keys the list tells its parent with LVN_KEYDOWN: neither Shift,
// Control nor Alt, though its subclass hears each of them. The subclass hears
// each key once, also one the list leaves alone (a subclass moving a column
// on a key would otherwise move two).
TEST_F(ListCtrlTest, TheParentIsToldOfEveryKeyButTheModifiers) {
    struct Case {
        UINT vk;
        bool reported;
    };
    const Case cases[] = {{'A', true},       {'7', true},       {VK_F1 + 4, true},   {VK_HOME, true}, {VK_DELETE, true},
                          {VK_RETURN, true}, {VK_SHIFT, false}, {VK_CONTROL, false}, {VK_MENU, false}};
    std::vector<UINT> told;
    dlg.answer = [&](NMHDR* h) -> LRESULT {
        if (h->code == LVN_KEYDOWN) told.push_back(reinterpret_cast<NMLVKEYDOWN*>(h)->wVKey);
        return 0;
    };
    for (const Case& c : cases) {
        list.keys.clear();
        told.clear();
        ASSERT_TRUE(zyv::PressKey(list.m_hWnd, c.vk)) << c.vk;
        EXPECT_EQ(list.keys, std::vector<UINT>{c.vk}) << c.vk;
        EXPECT_EQ(told, c.reported ? std::vector<UINT>{c.vk} : std::vector<UINT>{}) << c.vk;
    }
    dlg.answer = nullptr;
}

TEST_F(ListCtrlTest, CheckBoxesChangeAndCanBeRefused) {
    list.SetExtendedStyle(list.GetExtendedStyle() | LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
    EXPECT_TRUE(list.GetExtendedStyle() & LVS_EX_CHECKBOXES);
    // Every row starts unchecked (state image 1).
    EXPECT_EQ(list.GetItemState(0, LVIS_STATEIMAGEMASK), INDEXTOSTATEIMAGEMASK(1));
    EXPECT_FALSE(list.GetCheck(0));
    dlg.notes.clear();
    EXPECT_TRUE(list.SetCheck(1, TRUE));
    EXPECT_TRUE(list.GetCheck(1));
    ASSERT_EQ(dlg.Count(LVN_ITEMCHANGING), 1);
    const cctest::Note* n = dlg.Last(LVN_ITEMCHANGED);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->item, 1);
    EXPECT_EQ(n->oldState, INDEXTOSTATEIMAGEMASK(1));
    EXPECT_EQ(n->newState, INDEXTOSTATEIMAGEMASK(2));

    // The parent refuses the change: nothing changes, nothing is announced as done.
    dlg.answer = [](NMHDR* h) -> LRESULT { return h->code == LVN_ITEMCHANGING ? TRUE : 0; };
    dlg.notes.clear();
    EXPECT_FALSE(list.SetCheck(1, FALSE));
    EXPECT_TRUE(list.GetCheck(1));
    EXPECT_EQ(dlg.Count(LVN_ITEMCHANGED), 0);
    dlg.answer = nullptr;

    // The space bar toggles the focused row's box.
    POINT p = ItemCentre(list, 2);
    ASSERT_TRUE(zyv::ClickWindow(list.m_hWnd, p.x + 30, p.y));
    bool before = list.GetCheck(2);
    ASSERT_TRUE(zyv::PressKey(list.m_hWnd, VK_SPACE));
    EXPECT_NE(list.GetCheck(2), before);
    EXPECT_NE(dlg.Last(LVN_KEYDOWN), nullptr);
}

TEST_F(ListCtrlTest, OwnerDataAsksOnlyForTheRowsDrawn) {
    data.InsertColumn(0, "Время", LVCFMT_LEFT, 120);
    data.InsertColumn(1, "Событие", LVCFMT_LEFT, 110);
    dlg.dispInfo = [](NMLVDISPINFO* di) {
        if (di->item.mask & LVIF_TEXT)
            std::snprintf(di->item.pszText, static_cast<size_t>(di->item.cchTextMax), "%s %d",
                          di->item.iSubItem == 0 ? "строка" : "событие", di->item.iItem);
    };
    constexpr int kRows = 100000;
    ASSERT_TRUE(data.SetItemCount(kRows));
    EXPECT_EQ(data.GetItemCount(), kRows);
    dlg.dispRows.clear();
    std::string png = OutputDir() + "/commctl-ownerdata.png";
    ASSERT_TRUE(zyv::GrabWindowToPng(dlg.m_hWnd, png.c_str()));
    int perPage = data.GetCountPerPage();
    ASSERT_GT(perPage, 0);
    ASSERT_LT(perPage, 40);
    ASSERT_FALSE(dlg.dispRows.empty());
    std::set<int> asked(dlg.dispRows.begin(), dlg.dispRows.end());
    // The rows on screen (and the one cut by the bottom edge), each cell a
    // few times at most: never the list's length.
    EXPECT_LE(*asked.rbegin(), perPage + 1);
    EXPECT_LE(dlg.dispRows.size(), static_cast<size_t>((perPage + 2) * 2 * 4));
    EXPECT_STREQ(data.GetItemText(41234, 1), "событие 41234");
    // The parent was told the range first.
    const cctest::Note* hint = dlg.Last(LVN_ODCACHEHINT);
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(hint->item, 0);
    EXPECT_GE(hint->sub, *asked.rbegin());

    // Scrolled to the end, only the last page is asked for.
    ASSERT_TRUE(data.EnsureVisible(kRows - 1, FALSE));
    dlg.dispRows.clear();
    ASSERT_TRUE(zyv::GrabWindowToPng(dlg.m_hWnd, png.c_str()));
    ASSERT_FALSE(dlg.dispRows.empty());
    asked = std::set<int>(dlg.dispRows.begin(), dlg.dispRows.end());
    EXPECT_GE(*asked.begin(), kRows - perPage - 2);
    EXPECT_LE(dlg.dispRows.size(), static_cast<size_t>((perPage + 2) * 2 * 4));
    EXPECT_GE(data.GetTopIndex(), kRows - perPage - 1);
    hint = dlg.Last(LVN_ODCACHEHINT);
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(hint->sub, kRows - 1);
    EXPECT_LE(hint->item, *asked.begin());

    // Selecting everything is one range notification, not 100,000.
    dlg.notes.clear();
    data.SetItemState(-1, LVIS_SELECTED, LVIS_SELECTED);
    EXPECT_EQ(data.GetSelectedCount(), static_cast<UINT>(kRows));
    EXPECT_EQ(dlg.Count(LVN_ODSTATECHANGED), 1);
    EXPECT_EQ(dlg.Count(LVN_ITEMCHANGED), 0);
    EXPECT_EQ(data.GetNextItem(kRows - 2, LVNI_SELECTED), kRows - 1);
    EXPECT_EQ(data.GetNextItem(kRows - 1, LVNI_SELECTED), -1);

    // Shrinking the count keeps the rows that remain selected.
    ASSERT_TRUE(data.SetItemCount(10));
    EXPECT_EQ(data.GetItemCount(), 10);
    EXPECT_EQ(data.GetSelectedCount(), 10u);
    // Finding an item in owner data is the parent's answer.
    dlg.answer = [](NMHDR* h) -> LRESULT { return h->code == LVN_ODFINDITEM ? 7 : 0; };
    LVFINDINFO fi{LVFI_STRING, "строка 7", 0, {0, 0}, 0};
    EXPECT_EQ(data.FindItem(&fi), 7);
    dlg.answer = nullptr;
}

TEST_F(ListCtrlTest, ImageListsGiveTheRowsTheirIcons) {
    CImageList images;
    ASSERT_TRUE(images.Create(16, 16, ILC_COLOR32 | ILC_MASK, 2, 2));
    HICON a = LoadIcon(nullptr, IDI_INFORMATION);
    HICON b = LoadIcon(nullptr, IDI_WARNING);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(images.Add(a), 0);
    EXPECT_EQ(images.Add(b), 1);
    EXPECT_EQ(images.GetImageCount(), 2);
    EXPECT_EQ(images.Replace(1, a), 1);
    EXPECT_EQ(images.Replace(5, a), -1);
    EXPECT_EQ(images.Add(static_cast<HICON>(nullptr)), -1);
    EXPECT_TRUE(images.Remove(0));
    EXPECT_EQ(images.GetImageCount(), 1);
    images.Add(b);

    // A handle that is not (or no longer) an image list is refused.
    EXPECT_EQ(ImageList_GetImageCount(reinterpret_cast<HIMAGELIST>(&images)), 0);
    EXPECT_EQ(ImageList_AddIcon(reinterpret_cast<HIMAGELIST>(&images), a), -1);
    HIMAGELIST gone = ImageList_Create(8, 8, ILC_COLOR32, 1, 1);
    ASSERT_TRUE(ImageList_Destroy(gone));
    EXPECT_FALSE(ImageList_Destroy(gone));

    EXPECT_EQ(list.SetImageList(&images, LVSIL_SMALL), nullptr);
    EXPECT_EQ(list.GetImageList(LVSIL_SMALL), &images);
    EXPECT_EQ(reinterpret_cast<HIMAGELIST>(list.SendMessage(LVM_GETIMAGELIST, LVSIL_SMALL)), images.m_hImageList);
    LVITEM it{};
    it.mask = LVIF_IMAGE;
    it.iItem = 1;
    it.iImage = 1;
    ASSERT_TRUE(list.SetItem(&it));
    it.iImage = -5;
    ASSERT_TRUE(list.GetItem(&it));
    EXPECT_EQ(it.iImage, 1);
    std::string png = OutputDir() + "/commctl-list.png";
    ASSERT_TRUE(zyv::GrabWindowToPng(dlg.m_hWnd, png.c_str()));
    list.SetImageList(nullptr, LVSIL_SMALL);
    DestroyIcon(a);
    DestroyIcon(b);
}

// The small image list and the font set the row height both ways: the
// text's height without images, the images' height (with a pixel above and
// below) when they are taller, and the text's again after a smaller list; a
// larger font makes taller rows, and no font the window's own again.
TEST_F(ListCtrlTest, TheSmallImagesAndTheFontSetTheRowHeight) {
    auto rowHeight = [&] {
        RECT rc{};
        EXPECT_TRUE(list.GetItemRect(0, &rc, LVIR_BOUNDS));
        return rc.bottom - rc.top;
    };
    const int plain = rowHeight();
    CImageList small, large;
    ASSERT_TRUE(small.Create(8, 8, ILC_COLOR32, 1, 1));
    ASSERT_TRUE(large.Create(32, 32, ILC_COLOR32, 1, 1));
    list.SetImageList(&large, LVSIL_SMALL);
    EXPECT_EQ(rowHeight(), 34);
    list.SetImageList(&small, LVSIL_SMALL);
    EXPECT_EQ(rowHeight(), plain) << "a smaller list makes the rows lower again";
    list.SetImageList(&large, LVSIL_SMALL);
    list.SetImageList(nullptr, LVSIL_SMALL);
    EXPECT_EQ(rowHeight(), plain);

    CFont big;
    LOGFONT lf{};
    lf.lfHeight = 40;
    std::strcpy(lf.lfFaceName, "MS Sans Serif");
    ASSERT_TRUE(big.CreateFontIndirect(&lf));
    list.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(static_cast<HFONT>(big)), TRUE);
    EXPECT_GE(rowHeight(), 40);
    list.SendMessage(WM_SETFONT, 0, TRUE);
    EXPECT_EQ(rowHeight(), plain);
}

// The list draws its grid lines itself; they land on the pixels the
// toolkit's own table draws with its pen, scrolled or not, with or without
// its header, with fewer rows than the list has room for or more.
TEST_F(ListCtrlTest, GridLinesLandWhereTheToolkitsTableDrawsThem) {
    QTableView* view = zyv::ui::WidgetOf(list.m_hWnd)->findChild<QTableView*>();
    ASSERT_NE(view, nullptr);
    struct Case {
        const char* what;
        int rows;         // the list's rows
        int firstWidth;   // of column 0
        int down, right;  // scrolled by rows, by pixels
        bool header, grid;
    } cases[] = {
        {"three rows", 3, 120, 0, 0, true, true},
        {"more rows than fit, scrolled down", 40, 120, 9, 0, true, true},
        {"wide, scrolled right", 40, 400, 3, 37, true, true},
        {"no header", 40, 120, 2, 0, false, true},
        {"no grid", 40, 120, 0, 0, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        list.DeleteAllItems();
        for (int i = 0; i < c.rows; ++i) {
            list.InsertItem(i, ("Камера " + std::to_string(i)).c_str());
            list.SetItemText(i, 1, "10.0.0.1");
            list.SetItemText(i, 2, "80");
        }
        list.SetExtendedStyle(c.grid ? LVS_EX_GRIDLINES : 0);
        list.SetColumnWidth(0, c.firstWidth);
        view->horizontalHeader()->setVisible(c.header);
        zyv::PumpUiEvents();
        view->verticalScrollBar()->setValue(c.down);
        view->horizontalScrollBar()->setValue(c.right);
        zyv::PumpUiEvents();

        // The toolkit's table on the same rows, drawn with its pen.
        QTableView ref;
        ref.setModel(view->model());
        ref.setItemDelegate(new QStyledItemDelegate(&ref));
        ref.setFont(view->font());
        ref.setFrameShape(view->frameShape());
        ref.setWordWrap(false);
        ref.setIconSize(view->iconSize());
        ref.setShowGrid(c.grid);
        ref.setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
        ref.verticalHeader()->hide();
        ref.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        ref.verticalHeader()->setDefaultSectionSize(view->verticalHeader()->defaultSectionSize());
        ref.horizontalHeader()->setVisible(c.header);
        ref.horizontalHeader()->setStretchLastSection(false);
        for (int i = 0; i < view->horizontalHeader()->count(); ++i)
            ref.horizontalHeader()->resizeSection(i, view->horizontalHeader()->sectionSize(i));
        ref.setFocusPolicy(Qt::NoFocus);  // no current row drawn
        ref.setAttribute(Qt::WA_ShowWithoutActivating);
        ref.resize(view->size());
        ref.show();
        zyv::PumpUiEvents();
        ref.verticalScrollBar()->setValue(view->verticalScrollBar()->value());
        ref.horizontalScrollBar()->setValue(view->horizontalScrollBar()->value());
        ref.selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
        zyv::PumpUiEvents();
        ASSERT_EQ(ref.viewport()->size(), view->viewport()->size());
        ASSERT_EQ(ref.rowAt(0), view->rowAt(0));

        const QImage mine = view->viewport()->grab().toImage();
        const QImage theirs = ref.viewport()->grab().toImage();
        ASSERT_EQ(mine.size(), theirs.size());
        int differ = 0;
        for (int y = 0; y < mine.height(); ++y)
            for (int x = 0; x < mine.width(); ++x) differ += mine.pixel(x, y) != theirs.pixel(x, y);
        EXPECT_EQ(differ, 0);
        ref.setModel(nullptr);
    }
    view->horizontalHeader()->show();
}

TEST_F(ListCtrlTest, CallsFromAWorkerAreCarriedOutOnTheWindowsThread) {
    std::atomic<int> count{-1};
    std::atomic<bool> done{false};
    CString text;
    std::thread worker([&] {
        list.InsertItem(3, "Ворота");
        count = list.GetItemCount();
        text = list.GetItemText(3, 0);
        done = true;
    });
    EXPECT_TRUE(PumpUntil([&] { return done.load(); }));
    worker.join();
    EXPECT_EQ(count.load(), 4);
    EXPECT_STREQ(text, "Ворота");
}

// A column title wider than its column is shortened (with an ellipsis) to
// fit inside the column, whatever the column's alignment: it never runs up
// to or past the column's edges.
TEST_F(ListCtrlTest, TitlesWiderThanTheirColumnsStayInsideThem) {
    CListCtrl narrow;
    ASSERT_TRUE(narrow.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | LVS_REPORT, CRect(10, 10, 250, 90), &dlg, 260));
    constexpr int kWidth = 60;
    const int formats[] = {LVCFMT_LEFT, LVCFMT_CENTER, LVCFMT_RIGHT};
    for (int c = 0; c < 3; ++c) narrow.InsertColumn(c, "Дата последней модификации", formats[c], kWidth);
    narrow.InsertItem(0, "");
    zyv::PumpUiEvents();
    RECT row{};
    ASSERT_TRUE(narrow.GetItemRect(0, &row, LVIR_BOUNDS));
    ASSERT_GT(row.top, 8) << "the titles stand above the first row";
    // A file of this process's own: copies of the test may run side by side.
    const std::string png = uitest::ScratchDir() + "/commctl-list-titles.png";
    ASSERT_TRUE(zyv::GrabWindowToPng(narrow.m_hWnd, png.c_str()));
    const QImage img(QString::fromStdString(png));
    ASSERT_FALSE(img.isNull());
    // The grab is of the window: client coordinates move by the border.
    CRect frame;
    narrow.GetWindowRect(&frame);
    CPoint origin(0, 0);
    narrow.ClientToScreen(&origin);
    const int dx = origin.x - frame.left, dy = origin.y - frame.top;
    for (int c = 0; c < 3; ++c) {
        SCOPED_TRACE(formats[c]);
        const int left = dx + c * kWidth, right = left + kWidth - 1;
        int first = -1, last = -1;
        for (int x = left; x <= right; ++x)
            for (int y = dy + 1; y < dy + row.top - 1; ++y)
                if (qGray(img.pixel(x, y)) < 110) {
                    if (first < 0) first = x;
                    last = x;
                    break;
                }
        ASSERT_GE(first, 0) << "the title is drawn";
        // The header's margin stays clear on both sides.
        EXPECT_GE(first, left + 3);
        EXPECT_LE(last, right - 3);
    }
    narrow.DestroyWindow();
}

// A list takes its columns, titles, sort arrow and font one message at a
// time, shown or not. Whatever the order, the header is as high and as wide
// as the toolkit's own header measures it afresh; once the list's events
// are handled, scrolled as far right as its columns reach, the rows end at
// the right edge of the list's inside; and a list hidden while it took them
// all, once shown, stands as the one shown all along.
TEST_F(ListCtrlTest, TheHeaderAndTheRowsStandWhereAFreshLayoutPutsThem) {
    CListCtrl shown, hidden;
    ASSERT_TRUE(shown.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | LVS_REPORT, CRect(10, 10, 400, 200), &dlg, 261));
    ASSERT_TRUE(hidden.Create(WS_CHILD | WS_BORDER | LVS_REPORT, CRect(10, 10, 400, 200), &dlg, 262));
    zyv::PumpUiEvents();
    CFont big;
    LOGFONT lf{};
    lf.lfHeight = 30;
    std::strcpy(lf.lfFaceName, "MS Sans Serif");
    ASSERT_TRUE(big.CreateFontIndirect(&lf));
    const HFONT font = big;
    auto title = [](CListCtrl& l, int c, const char* text, int fmt) {
        LVCOLUMN col{};
        col.mask = LVCF_TEXT | LVCF_FMT;
        col.pszText = const_cast<char*>(text);
        col.fmt = fmt;
        l.SetColumn(c, &col);
    };
    struct Step {
        const char* what;
        std::function<void(CListCtrl&)> apply;
    } steps[] = {
        {"columns",
         [&](CListCtrl& l) {
             const char* names[] = {"Имя", "Адрес", "Порт", "Модель", "Прошивка", "Каналы"};
             for (int c = 0; c < 6; ++c) l.InsertColumn(c, names[c], LVCFMT_LEFT, 120);
             l.InsertItem(0, "Вход");
             l.InsertItem(1, "Склад");
         }},
        {"a longer title", [&](CListCtrl& l) { title(l, 3, "Модель регистратора и её версия", 0); }},
        {"the longest title shortened", [&](CListCtrl& l) { title(l, 3, "М", 0); }},
        {"a sort arrow", [&](CListCtrl& l) { title(l, 1, "Адрес", HDF_SORTUP); }},
        {"the arrow moved",
         [&](CListCtrl& l) {
             title(l, 1, "Адрес", 0);
             title(l, 5, "Каналы камер регистратора", HDF_SORTDOWN);
         }},
        {"a column in front",
         [&](CListCtrl& l) { l.InsertColumn(0, "Очень длинный заголовок столбца", LVCFMT_LEFT, 300); }},
        {"the widest column deleted", [](CListCtrl& l) { l.DeleteColumn(0); }},
        {"a column narrowed", [](CListCtrl& l) { l.SetColumnWidth(2, 8); }},
        {"a bigger font", [&](CListCtrl& l) { l.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE); }},
        {"columns after the font",
         [&](CListCtrl& l) {
             l.InsertColumn(6, "Ещё", LVCFMT_RIGHT, 200);
             l.InsertColumn(2, "Дата последней модификации", LVCFMT_LEFT, 260);
         }},
        {"the font back", [](CListCtrl& l) { l.SendMessage(WM_SETFONT, 0, TRUE); }},
    };
    auto view = [](CListCtrl& l) { return zyv::ui::WidgetOf(l.m_hWnd)->findChild<QTableView*>(); };
    // Scrolled as far right as the columns reach (wider than the list): the
    // right end of row 1, and the right edge of the rows' room.
    auto rightEnds = [&](CListCtrl& l) {
        l.Scroll(CSize(5000, 0));
        RECT rc{};
        EXPECT_TRUE(l.GetItemRect(1, &rc, LVIR_BOUNDS));
        const QWidget* room = view(l)->viewport();
        return std::pair(rc.right, room->mapTo(zyv::ui::WidgetOf(l.m_hWnd), QPoint(room->width(), 0)).x());
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        for (CListCtrl* l : {&shown, &hidden}) step.apply(*l);
        zyv::PumpUiEvents();
        for (CListCtrl* l : {&shown, &hidden}) {
            SCOPED_TRACE(l == &shown ? "shown" : "hidden");
            QHeaderView* hh = view(*l)->horizontalHeader();
            QHeaderView fresh(Qt::Horizontal);
            fresh.setFont(hh->font());
            fresh.setModel(hh->model());
            fresh.setSortIndicatorShown(hh->isSortIndicatorShown());
            fresh.setSortIndicator(hh->sortIndicatorSection(), hh->sortIndicatorOrder());
            EXPECT_EQ(hh->sizeHint(), fresh.sizeHint());
        }
        const auto [row, room] = rightEnds(shown);
        EXPECT_EQ(row, room);
    }
    hidden.ShowWindow(SW_SHOW);
    zyv::PumpUiEvents();
    EXPECT_EQ(rightEnds(hidden), rightEnds(shown));
    hidden.DestroyWindow();
    shown.DestroyWindow();
}

// Lists given the same background colour draw their headers with palettes
// of one key, alike in every colour to the header's own: the style's
// drawings of the sections kept for one list serve the next.
TEST_F(ListCtrlTest, ListsOfOneBackgroundDrawTheirHeadersWithOnePalette) {
    struct Recorder : QProxyStyle {
        std::vector<QPalette> seen;
        void drawControl(ControlElement e, const QStyleOption* o, QPainter* p, const QWidget* w) const override {
            if (e == CE_HeaderSection) const_cast<Recorder*>(this)->seen.push_back(o->palette);
            QProxyStyle::drawControl(e, o, p, w);
        }
    };
    Recorder style;  // outlives the lists' headers
    const COLORREF colours[] = {RGB(250, 250, 240), RGB(250, 250, 240), RGB(20, 40, 60)};
    std::vector<std::vector<QPalette>> drawn;
    for (COLORREF bk : colours) {
        SCOPED_TRACE(bk);
        CListCtrl l;
        ASSERT_TRUE(l.Create(WS_CHILD | WS_BORDER | LVS_REPORT, CRect(10, 10, 300, 120), &dlg, 263));
        l.SetBkColor(bk);
        l.InsertColumn(0, "Камера", LVCFMT_LEFT, 100);
        l.InsertColumn(1, "Адрес", LVCFMT_LEFT, 100);
        QHeaderView* hh = zyv::ui::WidgetOf(l.m_hWnd)->findChild<QTableView*>()->horizontalHeader();
        hh->setStyle(&style);
        l.ShowWindow(SW_SHOW);
        style.seen.clear();
        hh->grab();
        ASSERT_FALSE(style.seen.empty());
        for (const QPalette& p : style.seen) EXPECT_TRUE(p == hh->palette()) << "the header's own colours";
        drawn.push_back(style.seen);
        l.DestroyWindow();
    }
    auto key = [](const std::vector<QPalette>& ps) { return ps.front().cacheKey(); };
    for (const QPalette& p : drawn[0]) EXPECT_EQ(p.cacheKey(), key(drawn[0]));
    EXPECT_EQ(key(drawn[1]), key(drawn[0])) << "one colour, one palette";
    EXPECT_NE(key(drawn[2]), key(drawn[0]));
    EXPECT_FALSE(drawn[2].front() == drawn[0].front());
}

}  // namespace
