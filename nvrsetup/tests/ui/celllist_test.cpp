// The cell list on a small test page: the parent describes the cells; the
// list draws them, reports clicks and keys, finds rows by typed text and
// edits a cell in place.
#include <quorlan/CellList.h>

#include <zyvtest/Pump.h>
#include <zyvtest/TempRoot.h>

#include <mfc/dialog.h>
#include <mfc/paint.h>
#include <mfc/resource.h>
#include <mfc/winuser.h>

#include <gtest/gtest.h>

#include "UiFixture.h"

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace zyv::res;

// The control's id ties three places together: the template creates the list under it, SetUp
// subclasses by it, and hand-built notifications carry it so that the page passes them on to the
// list.
constexpr UINT kList = 120;

// The template is a local static, so the reference stays valid for the dialog created from it.
// With LVS_OWNERDATA the list keeps no texts of its own and has to ask for them, which is what
// makes the page the source of the cells' contents.
const DlgTemplate& PageTemplate() {
    static const DlgTemplate t{
        330,
        "Cells",
        WS_POPUP | WS_CAPTION | WS_SYSMENU,
        0,
        0,
        300,
        160,
        "MS Shell Dlg",
        8,
        {Control("", kList, WC_LISTVIEW, LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_OWNERDATA, 7, 7, 280,
                 120),
         DefPushButton("OK", IDOK, 240, 140, 50, 14)}};
    return t;
}

// Row number and array index are the same. OnGetInfo indexes without a check, so the item count
// set in SetUp must not exceed these four.
const char* const kNames[] = {"Alpha", "beta", "Gamma & Co", "Delta"};

// The page: column 0 a check box and a name, column 1 a progress cell,
// column 2 a right-aligned number; row 3's name is editable.
class CCellPage : public CDialog {
public:
    // The control under test. It is a member of the page that owns its window, so TearDown has to
    // detach it before that window is destroyed.
    CCellListCtrl list;
    // Reports are stored as copies, so a test can read them after the message that carried them
    // has ended.
    std::vector<CELLLIST_CLICKINFO> clicks, dblClicks;
    std::vector<CELLLIST_NAVINFO> navs;
    std::vector<std::string> endTexts;  // "<null>" for a cancelled edit
    // Runs last in OnGetInfo, so a test can override whatever the page has filled in, such as the
    // colours.
    std::function<void(CListCellInfo*)> extra;
    // When not empty, it replaces the text offered at the start of an edit.
    std::string beginReplace;
    bool refuseNav = false;
    // Measured against the limit of 10 set in OnGetInfo, so 5 is half a bar.
    int progressPos = 5;

protected:
    // Watches the label-edit notifications, then hands them and everything else to the base class,
    // which reflects them to the list. Without that last call the list would not receive its own
    // notifications.
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override {
        auto* h = reinterpret_cast<NMHDR*>(lParam);
        if (h->code == LVN_BEGINLABELEDIT && !beginReplace.empty()) {
            auto* di = reinterpret_cast<NMLVDISPINFO*>(h);
            // Written into the buffer the notification brings, and cut to its size by snprintf.
            std::snprintf(di->item.pszText, static_cast<size_t>(di->item.cchTextMax), "%s", beginReplace.c_str());
        }
        if (h->code == LVN_ENDLABELEDIT) {
            auto* di = reinterpret_cast<NMLVDISPINFO*>(h);
            // A null text is how a list view reports a cancelled edit; an empty but non-null text
            // would be a real result.
            endTexts.push_back(di->item.pszText ? di->item.pszText : "<null>");
        }
        return CDialog::OnNotify(wParam, lParam, pResult);
    }
    // Answers the list's question about one cell by filling the record behind lParam. The cells
    // differ on purpose: row 0 is ticked, row 1 has no tool tip and row 3 is editable, so one page
    // serves the tests.
    afx_msg LRESULT OnGetInfo(WPARAM, LPARAM l) {
        auto* c = reinterpret_cast<CListCellInfo*>(l);
        const int r = c->GetItem();
        switch (c->GetSubItem()) {
        case 0:
            c->m_strText = kNames[r];
            c->m_strToolTip = r == 1 ? "" : CString("Name of ") + kNames[r];
            c->m_bCheckBox = TRUE;
            c->m_nCheckStyle = DFCS_BUTTONCHECK | (r == 0 ? DFCS_CHECKED : 0);
            c->m_bEditable = r == 3;
            break;
        case 1:
            c->m_strText = "load";
            c->m_nProgressLimit = 10;
            c->m_nProgressPos = progressPos;
            c->m_clrProgressBar = RGB(0, 200, 0);
            break;
        // Row 1 shows "101" and row 3 "103"; the tests search for and compare these numbers.
        default: c->m_strText.Format("%d", 100 + r);
        }
        if (extra) extra(c);
        return 0;
    }
    afx_msg LRESULT OnClick(WPARAM, LPARAM l) {
        clicks.push_back(*reinterpret_cast<CELLLIST_CLICKINFO*>(l));
        return 0;
    }
    afx_msg LRESULT OnDblClick(WPARAM, LPARAM l) {
        dblClicks.push_back(*reinterpret_cast<CELLLIST_CLICKINFO*>(l));
        return 0;
    }
    afx_msg LRESULT OnNavigate(WPARAM, LPARAM l) {
        auto* n = reinterpret_cast<CELLLIST_NAVINFO*>(l);
        // Stored before the refusal is written, so the record holds the question as the list asked
        // it. The answer goes back through bAllow in the list's own structure.
        navs.push_back(*n);
        if (refuseNav) n->bAllow = FALSE;
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CCellPage, CDialog)
ON_MESSAGE(WM_CELLLIST_GETINFO, OnGetInfo)
ON_MESSAGE(WM_CELLLIST_CLICK, OnClick)
ON_MESSAGE(WM_CELLLIST_DBLCLICK, OnDblClick)
ON_MESSAGE(WM_CELLLIST_NAVIGATE, OnNavigate)
END_MESSAGE_MAP()

class CellListTest : public QuorlanUiTest {
protected:
    // The order matters: the dialog creates the list window, the member takes it over, and only
    // then can columns and the item count be set through it.
    void SetUp() override {
        QuorlanUiTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(page.CreateIndirect(&PageTemplate()));
        ASSERT_TRUE(page.list.SubclassDlgItem(kList, &page));
        page.list.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES | LVS_EX_SUBITEMIMAGES);
        page.list.InsertColumn(0, "Name", LVCFMT_LEFT, 140);
        page.list.InsertColumn(1, "Load", LVCFMT_CENTER, 120);
        page.list.InsertColumn(2, "Port", LVCFMT_RIGHT, 80);
        page.list.SetItemCount(4);
        page.ShowWindow(SW_SHOW);
        // The condition is never true, so messages are pumped for the full 50 and the first
        // painting is over before a test begins.
        zyvtest::PumpMessagesUntil([] { return false; }, 50);
    }
    void TearDown() override {
        // Detached first, so the list object no longer handles messages while its window is being
        // destroyed.
        page.list.UnsubclassWindow();
        page.DestroyWindow();
        QuorlanUiTest::TearDown();
    }
    RECT Cell(int r, int c) {
        // EXPECT is used because a function returning a value cannot use ASSERT. On failure the
        // caller gets an empty rectangle.
        RECT rc{};
        EXPECT_TRUE(page.list.GetCellRect(r, c, &rc));
        return rc;
    }
    void Select(int row) {
        // The state and its mask are the same two flags, so both are switched on and the row's
        // other states stay as they are.
        page.list.SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    }
    // Every cell drawn into a picture of the list's client size (and, when
    // ZYV_CELLLIST_PNG names a folder, the list as shown, for a look).
    void Draw(CBitmap& bmp, const char* name) {
        CRect client;
        page.list.GetClientRect(&client);
        CDC dc;
        ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
        ASSERT_TRUE(bmp.CreateCompatibleBitmap(&dc, client.Width(), client.Height()));
        CBitmap* old = dc.SelectObject(&bmp);
        // A near-black ground that no test uses as a cell colour, so a spot left undrawn does not
        // match an expected pixel.
        dc.FillSolidRect(&client, RGB(9, 9, 9));
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 3; ++c) page.list.DrawCell(&dc, r, c);
        // The picture is taken out of the device context before the context is deleted, and is
        // then free for the caller to read.
        dc.SelectObject(old);
        dc.DeleteDC();
        if (const char* keep = std::getenv("ZYV_CELLLIST_PNG"))
            EXPECT_TRUE(zyv::GrabWindowToPng(page.list.m_hWnd, (std::string(keep) + "/" + name).c_str()));
    }
    CCellPage page;
};

// ---- headless: colours and geometry --------------------------------------------------

TEST(CellColours, ResolveAsTheirStateSays) {
    // Each colour has its own number, so a wrong result names the field it was taken from.
    CListCellInfo c;
    c.m_clrText = RGB(1, 1, 1);
    c.m_clrBack = RGB(2, 2, 2);
    c.m_clrHotText = RGB(3, 3, 3);
    c.m_clrSelText = RGB(4, 4, 4);
    c.m_clrSelBack = RGB(5, 5, 5);
    c.m_clrSelBackNoFocus = RGB(6, 6, 6);
    c.m_clrFocusText = RGB(7, 7, 7);
    c.m_clrFocusBack = RGB(8, 8, 8);
    struct Case {
        // The first four flags describe the cell and the list, and withoutSel asks for the colours
        // as if the row were not selected. A focus cell that is selected gives 7 and 8 while the
        // list has the focus, but 4 and 6 once it has lost it. With withoutSel the selected row
        // falls back to 3 and 2, its hot text and plain background.
        bool selected, hot, focusCell, listFocused, withoutSel;
        COLORREF text, back;
    };
    const Case cases[] = {
        {false, false, false, true, false, RGB(1, 1, 1), RGB(2, 2, 2)},  // plain
        {false, true, false, true, false, RGB(3, 3, 3), RGB(2, 2, 2)},   // hot row
        {true, false, false, true, false, RGB(4, 4, 4), RGB(5, 5, 5)},   // selected, focused list
        {true, false, false, false, false, RGB(4, 4, 4), RGB(6, 6, 6)},  // selected, list without focus
        {true, false, true, true, false, RGB(7, 7, 7), RGB(8, 8, 8)},    // the focus cell
        {true, false, true, false, false, RGB(4, 4, 4), RGB(6, 6, 6)},   // focus column, list unfocused
        {true, true, false, true, true, RGB(3, 3, 3), RGB(2, 2, 2)},     // drawn without selection
    };
    for (const Case& k : cases) {
        c.m_bSelected = k.selected;
        c.m_bHot = k.hot;
        CellColourState s;
        s.focusCell = k.focusCell;
        s.listFocused = k.listFocused;
        EXPECT_EQ(ResolveCellTextColour(c, s, k.withoutSel), k.text) << k.selected << k.hot << k.focusCell;
        EXPECT_EQ(ResolveCellBackColour(c, s, k.withoutSel), k.back) << k.selected << k.hot << k.focusCell;
    }
    // Defaults: the system colours; a hot selected row without navigation.
    CListCellInfo d;
    // No colours are set on this record, so the results come from the system colours.
    d.m_bSelected = TRUE;
    CellColourState s;
    s.listFocused = true;
    EXPECT_EQ(ResolveCellBackColour(d, s, false), GetSysColor(COLOR_HIGHLIGHT));
    s.listFocused = false;
    EXPECT_EQ(ResolveCellBackColour(d, s, false), GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(ResolveCellTextColour(d, s, false), GetSysColor(COLOR_WINDOWTEXT));
    // With navigation off, the hot row wins over the selection: the background becomes the
    // hot-light colour although the list still has no focus.
    s.navigation = false;
    d.m_bHot = TRUE;
    EXPECT_EQ(ResolveCellBackColour(d, s, false), GetSysColor(COLOR_HOTLIGHT));
    EXPECT_EQ(ResolveCellTextColour(d, s, true, true), GetSysColor(COLOR_WINDOWTEXT)) << "forced selection";
}

TEST(CellGeometryTest, CheckBoxImageAndTextShareTheCell) {
    CImageList images;
    // No picture is added to the list. The geometry is computed from the sizes passed in, and the
    // last argument says whether the image exists.
    ASSERT_TRUE(images.Create(16, 16, ILC_COLOR32, 1, 1));
    // The cell is 100 wide and 20 high, and the expected numbers follow from that. The check box
    // is a square of the cell's height: 100 to 120, or centred from 100 + (100 - 20) / 2 = 140. A
    // 16-pixel image starts at 20 + (20 - 16) / 2 = 22 vertically; centred, it starts at 100 +
    // (100 - 16) / 2 + 1 = 143. The text takes what remains on the right.
    const RECT cell{100, 20, 200, 40};  // 20 pixels high
    struct Case {
        bool check, checkCentred, image, imageCentred;
        RECT checkBox, imageRect, text;
    };
    const Case cases[] = {
        {false, false, false, false, {}, {}, {100, 20, 200, 40}},
        {true, false, false, false, {100, 20, 120, 40}, {}, {120, 20, 200, 40}},
        {true, true, false, false, {140, 20, 160, 40}, {}, {160, 20, 200, 40}},
        // An image alone is 1 pixel in; after a check box it is not.
        {false, false, true, false, {}, {101, 22, 117, 38}, {117, 20, 200, 40}},
        {true, false, true, false, {100, 20, 120, 40}, {120, 22, 136, 38}, {136, 20, 200, 40}},
        {false, false, true, true, {}, {143, 22, 159, 38}, {159, 20, 200, 40}},
    };
    for (const Case& k : cases) {
        CListCellInfo c;
        c.m_bCheckBox = k.check;
        c.m_bCheckCentered = k.checkCentred;
        c.m_bImageCentered = k.imageCentred;
        if (k.image) {
            c.m_nImage = 0;
            c.m_pImageList = &images;
        }
        const CellGeometry g = ComputeCellGeometry(cell, c, 16, 16, true);
        EXPECT_EQ(g.hasCheck, k.check);
        EXPECT_EQ(g.hasImage, k.image);
        if (k.check) {
            EXPECT_EQ(CRect(g.check), CRect(k.checkBox));
            // The area that counts as the check box begins at the cell's edge even when the box is
            // centred and drawn from 140.
            EXPECT_EQ(g.checkArea.left, cell.left);
        }
        if (k.image) EXPECT_EQ(CRect(g.image), CRect(k.imageRect)) << k.check << k.imageCentred;
        EXPECT_EQ(CRect(g.text), CRect(k.text)) << k.check << k.image << k.imageCentred;
    }
    // No image list, a missing image or no room: no image.
    CListCellInfo c;
    // An image index alone is not enough: the list must be set, the image must exist, and the cell
    // must have some width.
    c.m_nImage = 0;
    EXPECT_FALSE(ComputeCellGeometry(cell, c, 16, 16, true).hasImage);
    c.m_pImageList = &images;
    EXPECT_FALSE(ComputeCellGeometry(cell, c, 16, 16, false).hasImage);
    EXPECT_FALSE(ComputeCellGeometry(RECT{100, 20, 100, 40}, c, 16, 16, true).hasImage);
    // A cell lower than the image: the drawn height is the cell's.
    EXPECT_EQ(CRect(ComputeCellGeometry(RECT{0, 0, 50, 10}, c, 16, 16, true).image), CRect(1, 0, 17, 10));
}

TEST(CellDrawing, ImagesDrawnIntoABitmapJoinAnImageList) {
    // This test has no fixture, so it starts the window layer itself; the static flag keeps a
    // repeated run from starting it again.
    static bool inited = false;
    if (!inited) ASSERT_TRUE(AfxWinInit());
    inited = true;
    CDC dc;
    ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
    CBitmap bmp;
    ASSERT_TRUE(bmp.CreateCompatibleBitmap(&dc, 16, 16));
    CBitmap* old = dc.SelectObject(&bmp);
    dc.FillSolidRect(0, 0, 16, 16, RGB(10, 200, 30));
    // The bitmap must be out of the device context before it is given to the image list, because a
    // bitmap still selected there cannot be used elsewhere.
    dc.SelectObject(old);
    CImageList images;
    ASSERT_TRUE(images.Create(16, 16, ILC_COLOR32, 1, 1));
    // Add answers with the index of the new image, and 0 means the list was empty before.
    EXPECT_EQ(images.Add(static_cast<HBITMAP>(bmp), CLR_NONE), 0);
    ASSERT_EQ(images.GetImageCount(), 1);
    CBitmap target;
    ASSERT_TRUE(target.CreateCompatibleBitmap(&dc, 20, 20));
    old = dc.SelectObject(&target);
    dc.FillSolidRect(0, 0, 20, 20, RGB(0, 0, 0));
    // The image is 16 pixels wide but is drawn at 2, 2 with a size of 10 by 10, so it covers 2 to
    // 11. Pixel 5 lies inside. Pixel 13 would be covered by the whole image, so it shows that the
    // size was kept to.
    EXPECT_TRUE(ImageList_DrawEx(images.GetSafeHandle(), 0, dc.GetSafeHdc(), 2, 2, 10, 10, CLR_NONE, CLR_DEFAULT,
                                 ILD_NORMAL));
    dc.SelectObject(old);
    dc.DeleteDC();
    EXPECT_EQ(target.GetPixel(5, 5), RGB(10, 200, 30));
    EXPECT_EQ(target.GetPixel(13, 13), RGB(0, 0, 0)) << "only the 10 by 10 part";
}

TEST(CellDrawing, ProgressWidthAndAmpersands) {
    struct Case {
        // The width is the share of the limit, rounded down: 1 of 3 in 100 pixels gives 33. A
        // position past the limit fills the cell, a negative one gives 0, and a limit of 0 gives 0
        // as well instead of a division by zero.
        int pos, limit, width, fill;
    } cases[] = {{0, 10, 100, 0}, {5, 10, 100, 50}, {10, 10, 100, 100}, {15, 10, 100, 100}, {1, 3, 100, 33},
                 {-2, 10, 100, 0}, {5, 0, 100, 0}};
    for (const Case& k : cases) EXPECT_EQ(ProgressFillWidth(k.pos, k.limit, k.width), k.fill) << k.pos << "/" << k.limit;
    // Windows text drawing takes a single ampersand as the mark for an underlined letter; a
    // doubled one is drawn as one ampersand.
    EXPECT_STREQ(DoubleAmpersands("Gamma & Co&"), "Gamma && Co&&");
}

// ---- on the test page ------------------------------------------------------------------

TEST_F(CellListTest, CellRecordArrivesFilledAndAligned) {
    // Row 1 is selected first, so the test can compare a selected row with an unselected one.
    Select(1);
    CListCellInfo* c = page.list.GetCellInfo(1, 2);
    EXPECT_EQ(c->GetItem(), 1);
    EXPECT_EQ(c->GetSubItem(), 2);
    EXPECT_STREQ(c->m_strText, "101");
    // The format follows the column's alignment set in SetUp. The three values differ only in the
    // last digit: 4 for the left column, 5 for the centred one and 6 for the right one.
    EXPECT_EQ(c->m_nTextFormat, 0x8026u) << "right-aligned column";
    EXPECT_EQ(page.list.GetCellInfo(0, 1)->m_nTextFormat, 0x8025u);
    EXPECT_EQ(page.list.GetCellInfo(0, 0)->m_nTextFormat, 0x8024u);
    EXPECT_TRUE(page.list.GetCellInfo(1, 2)->m_bSelected) << "shown selection, full row";
    EXPECT_FALSE(page.list.GetCellInfo(0, 2)->m_bSelected);
    // Without full-row select only column 0 of the selected row is selected.
    page.list.SetExtendedStyle(LVS_EX_GRIDLINES);
    EXPECT_TRUE(page.list.IsCellSelected(1, 0));
    EXPECT_FALSE(page.list.IsCellSelected(1, 2));
    // Out of range: no rectangle.
    RECT rc{};
    // There are four rows and three columns counted from 0, so 4 and 3 are the first numbers
    // outside.
    EXPECT_FALSE(page.list.GetCellRect(4, 0, &rc));
    EXPECT_FALSE(page.list.GetCellRect(0, 3, &rc));
    EXPECT_FALSE(page.list.GetCellRect(-1, 0, &rc));
    // Column 0 ends where column 1 starts.
    EXPECT_EQ(Cell(0, 0).right, Cell(0, 1).left);
}

TEST_F(CellListTest, ClicksReportTheCellAndItsParts) {
    // In column 0 the check box is at the left edge, so 3 pixels in hits it and 60 pixels in hits
    // the text. Column 2 has no box, so a click there must not report one.
    struct Case {
        int row, col, dx;  // dx from the cell's left edge
        bool onCheck;
    } cases[] = {{0, 0, 3, true}, {2, 0, 60, false}, {1, 2, 40, false}};
    for (const Case& k : cases) {
        // Emptied for each case, so the count of 1 below belongs to this click alone.
        page.clicks.clear();
        RECT rc = Cell(k.row, k.col);
        ASSERT_TRUE(zyv::ClickWindow(page.list.m_hWnd, rc.left + k.dx, (rc.top + rc.bottom) / 2));
        ASSERT_EQ(page.clicks.size(), 1u) << k.row << "," << k.col;
        EXPECT_EQ(page.clicks[0].nItem, k.row);
        EXPECT_EQ(page.clicks[0].nSubItem, k.col);
        EXPECT_EQ(page.clicks[0].bOnCheckBox != 0, k.onCheck);
        EXPECT_FALSE(page.clicks[0].bOnImage);
        EXPECT_EQ(page.list.GetFocusColumn(), k.col) << "the click moves the focus column";
    }
    // Below the last row: nothing.
    page.clicks.clear();
    CRect client;
    page.list.GetClientRect(&client);
    // The four rows do not reach the bottom of the list, so this point belongs to no cell.
    ASSERT_TRUE(zyv::ClickWindow(page.list.m_hWnd, 20, client.bottom - 3));
    EXPECT_TRUE(page.clicks.empty());
    // Double clicks only while they are reported.
    RECT rc = Cell(2, 1);
    ASSERT_TRUE(zyv::DoubleClickWindow(page.list.m_hWnd, rc.left + 10, rc.top + 5));
    ASSERT_FALSE(page.dblClicks.empty());
    EXPECT_EQ(page.dblClicks.back().nItem, 2);
    page.dblClicks.clear();
    // With the flag off, the same double click at the same place must bring no report.
    page.list.m_bReportDblClick = FALSE;
    ASSERT_TRUE(zyv::DoubleClickWindow(page.list.m_hWnd, rc.left + 10, rc.top + 5));
    EXPECT_TRUE(page.dblClicks.empty());
}

TEST_F(CellListTest, KeysMoveTheFocusColumnAndReportSelection) {
    Select(1);
    page.list.SetFocus();
    page.list.m_bEditOnEnter = FALSE;
    // navsAfter is a running total of the questions put to the parent. It stays at 0 for Left in
    // column 0 and at 2 for Right in the last column, because there is nowhere to go and so
    // nothing to ask.
    struct Step {
        UINT key;
        int focusAfter;
        size_t navsAfter;
    } steps[] = {
        {VK_LEFT, 0, 0},   // column 0: the parent is not asked
        {VK_RIGHT, 1, 1},  // asked, allowed
        {VK_RIGHT, 2, 2},
        {VK_RIGHT, 2, 2},  // last column: not asked
        {VK_LEFT, 1, 3},
    };
    for (const Step& s : steps) {
        ASSERT_TRUE(zyv::PressKey(page.list.m_hWnd, s.key));
        EXPECT_EQ(page.list.GetFocusColumn(), s.focusAfter) << s.key;
        EXPECT_EQ(page.navs.size(), s.navsAfter) << s.key;
    }
    EXPECT_EQ(page.navs.back().nOldColumn, 2);
    EXPECT_EQ(page.navs.back().nNewColumn, 1);
    // The parent may refuse.
    page.refuseNav = true;
    ASSERT_TRUE(zyv::PressKey(page.list.m_hWnd, VK_RIGHT));
    // The question was asked, but the refusal keeps the focus in column 1.
    EXPECT_EQ(page.list.GetFocusColumn(), 1);
    page.refuseNav = false;
    // Down: the new row in column 0, the focus column back at 0.
    page.clicks.clear();
    ASSERT_TRUE(zyv::PressKey(page.list.m_hWnd, VK_DOWN));
    // The report may come after the key press itself has been handled, so messages are pumped
    // until it arrives.
    ASSERT_TRUE(zyvtest::PumpMessagesUntil([&] { return !page.clicks.empty(); }, 1200));
    ASSERT_EQ(page.clicks.size(), 1u);
    EXPECT_EQ(page.clicks[0].nItem, 2);
    EXPECT_EQ(page.clicks[0].nSubItem, 0);
    EXPECT_EQ(page.list.GetFocusColumn(), 0);
}

TEST_F(CellListTest, TypeAheadSearchesTheChosenColumnAndWraps) {
    // findColumn -1 means the focus column, 0 or more names a column, and -2 finds nothing. Letter
    // case is ignored, so "GAM" finds "Gamma & Co". From row 3, "al" does not match "Delta" and
    // the search wraps to row 0. A start of 9 lies past the last row and counts as 0, so "Delta"
    // is found at row 3.
    struct Case {
        int findColumn, focus, start;
        const char* text;
        int row;
    } cases[] = {
        {-1, 0, 0, "GAM", 2}, {-1, 0, 3, "al", 0},  // the focus column, wrapping round
        {-1, 0, 0, "x", -1},  {2, 0, 0, "103", 3},  // a chosen column
        {-1, 2, 0, "102", 2}, {-2, 0, 0, "Alpha", -1},
        {-1, 0, 9, "Delta", 3},  // a start past the end starts at row 0
    };
    for (const Case& k : cases) {
        page.list.m_nFindColumn = k.findColumn;
        page.list.SetFocusColumn(k.focus);
        // The notification is built by hand, with the list as its sender, to ask the same question
        // the control asks when a user types.
        NMLVFINDITEM nm{};
        nm.hdr.hwndFrom = page.list.m_hWnd;
        nm.hdr.code = LVN_ODFINDITEM;
        nm.iStart = k.start;
        nm.lvfi.psz = k.text;
        // As the list view asks: through the parent, reflected to the list.
        EXPECT_EQ(page.SendMessage(WM_NOTIFY, kList, reinterpret_cast<LPARAM>(&nm)), k.row)
            << k.text << " column " << k.findColumn;
    }
}

TEST_F(CellListTest, DisplayInformationAndToolTips) {
    // Eight bytes hold seven characters and the closing zero, so "Gamma & Co" must arrive as
    // "Gamma &". Writing the whole text would run past the buffer.
    char buf[8] = {};
    NMLVDISPINFO di{};
    di.hdr.code = LVN_GETDISPINFO;
    di.hdr.hwndFrom = page.list.m_hWnd;
    di.hdr.idFrom = kList;
    di.item.mask = LVIF_TEXT | LVIF_IMAGE;
    di.item.iItem = 2;
    di.item.iSubItem = 0;
    di.item.pszText = buf;
    di.item.cchTextMax = sizeof buf;
    page.SendMessage(WM_NOTIFY, kList, reinterpret_cast<LPARAM>(&di));
    EXPECT_STREQ(buf, "Gamma &") << "cut to the caller's buffer";
    // The top four of these state bits hold the number of the state image that a list view draws
    // as its check box: 1 for empty, 2 for ticked.
    EXPECT_EQ(di.item.state & 0xF000u, 0x1000u) << "unchecked box";
    di.item.iItem = 0;
    // Cleared, so that the bits from the first answer cannot be mistaken for the second.
    di.item.state = 0;
    page.SendMessage(WM_NOTIFY, kList, reinterpret_cast<LPARAM>(&di));
    EXPECT_EQ(di.item.state & 0xF000u, 0x2000u) << "checked box";

    // The tool of a cell, and its text.
    RECT rc = Cell(2, 0);
    TOOLINFO ti{};
    // A tool's id is row times 1000 plus column plus 1, here 2001. The added 1 keeps the cell in
    // row 0 and column 0 from getting the id 0. A point outside the rows gives -1.
    EXPECT_EQ(page.list.OnToolHitTest(CPoint(rc.left + 40, rc.top + 4), &ti), 2 * 1000 + 0 + 1);
    CRect client;
    page.list.GetClientRect(&client);
    EXPECT_EQ(page.list.OnToolHitTest(CPoint(20, client.bottom - 2), &ti), -1);
}

// With tool tips on, the tool follows the cell under the mouse and its text
// is the cell's tool-tip text, asked where the mouse is; a cell with an empty
// text and the space below the rows give none.
TEST_F(CellListTest, ToolTipsFollowTheCellUnderTheMouse) {
    // The tool-tip control exists only after this call, which is why its pointer is fetched
    // afterwards.
    ASSERT_TRUE(page.list.EnableToolTips());
    CToolTipCtrl* tips = page.list.GetToolTips();
    ASSERT_NE(tips, nullptr);
    auto hover = [&](CPoint p) {
        // The operator's click notes where the mouse is; the move follows.
        EXPECT_TRUE(zyv::ClickWindow(page.list.m_hWnd, p.x, p.y));
        // The move is sent straight to the list, so the tool has been changed by the time the call
        // returns.
        page.list.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(p.x, p.y));
    };
    auto current = [&]() -> UINT_PTR {
        // The control needs the structure's size to accept it. With no current tool the function
        // answers 0, which no cell has as its id.
        TOOLINFO cur{};
        cur.cbSize = sizeof cur;
        return tips->SendMessage(TTM_GETCURRENTTOOL, 0, reinterpret_cast<LPARAM>(&cur)) ? cur.uId : 0;
    };
    // The ids follow row * 1000 + column + 1, so row 2 in column 2 gives 2003. A cell without a
    // tip still has a tool; only its text is empty.
    struct Case {
        int row, column;
        UINT_PTR tool;
        const char* text;
    };
    const Case cases[] = {
        {2, 0, 2001, "Name of Gamma & Co"},
        {3, 0, 3001, "Name of Delta"},
        {1, 0, 1001, ""},  // the cell's tool-tip text is empty
        {2, 2, 2003, ""},  // column 2 gives no tool-tip text
    };
    for (const Case& k : cases) {
        const RECT rc = Cell(k.row, k.column);
        hover(CPoint(rc.left + 20, (rc.top + rc.bottom) / 2));
        EXPECT_EQ(current(), k.tool) << k.row << "," << k.column;
        // Moving to another cell must take away the former tool, or the count would grow with the
        // cases.
        EXPECT_EQ(tips->GetToolCount(), 1) << "one tool, the cell under the mouse";
        CString text;
        tips->GetText(text, &page.list, k.tool);
        EXPECT_STREQ(text, k.text) << k.row << "," << k.column;
        tips->Popup();  // shown (or, without a text, not) at once
    }
    // The wide request gets the same whole text.
    const RECT rc = Cell(2, 0);
    hover(CPoint(rc.left + 20, (rc.top + rc.bottom) / 2));
    // The text is asked for in the wide form with a hand-built request. The id 2001 names the
    // cell, which the mouse has just been moved onto.
    NMTTDISPINFOW w{};
    w.hdr.hwndFrom = tips->m_hWnd;
    w.hdr.idFrom = 2001;
    w.hdr.code = TTN_NEEDTEXTW;
    page.list.SendMessage(WM_NOTIFY, 2001, reinterpret_cast<LPARAM>(&w));
    ASSERT_NE(w.lpszText, nullptr);
    // The text is read as 16-bit units, so the comparison does not depend on the size of wchar_t.
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(w.lpszText)), u"Name of Gamma & Co");
    // Below the last row: no tool.
    CRect client;
    page.list.GetClientRect(&client);
    // Leaving the rows removes the tool altogether, so the count drops to 0.
    page.list.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(20, client.bottom - 2));
    EXPECT_EQ(current(), 0u);
    EXPECT_EQ(tips->GetToolCount(), 0);
    EXPECT_TRUE(page.list.EnableToolTips(FALSE));
    EXPECT_EQ(page.list.GetToolTips(), nullptr);
}

// An empty list shows its text centred 10 pixels below the header, wrapped
// when long, and nothing else; with rows, or without a text, the rows are
// drawn as always.
TEST_F(CellListTest, AnEmptyListShowsItsText) {
    // Taken while the list still has rows; once the count is 0 there is no cell to measure. Its
    // top marks where the rows' area begins, and the bands below are counted from it.
    const RECT first = Cell(0, 0);  // the rows start below the header
    CRect client;
    page.list.GetClientRect(&client);
    // The list's painting of its rows' area into a white picture: the answer,
    // and the columns of the dark pixels in a band of rows.
    auto paint = [&](int top, int bottom, int& left, int& right, int& n) -> LRESULT {
        CDC dc;
        EXPECT_TRUE(dc.CreateCompatibleDC(nullptr));
        CBitmap bmp;
        EXPECT_TRUE(bmp.CreateCompatibleBitmap(&dc, client.Width(), client.Height()));
        CBitmap* old = dc.SelectObject(&bmp);
        dc.FillSolidRect(&client, RGB(255, 255, 255));
        // The notification a list view sends before painting is built by hand with the test's own
        // device context, so what the list draws lands in the picture and its answer can be
        // returned.
        NMLVCUSTOMDRAW cd{};
        cd.nmcd.hdr.hwndFrom = page.list.m_hWnd;
        cd.nmcd.hdr.idFrom = kList;
        cd.nmcd.hdr.code = NM_CUSTOMDRAW;
        cd.nmcd.dwDrawStage = CDDS_PREPAINT;
        cd.nmcd.hdc = dc.GetSafeHdc();
        cd.nmcd.rc = RECT{0, first.top, client.right, client.bottom};
        const LRESULT answer = page.SendMessage(WM_NOTIFY, kList, reinterpret_cast<LPARAM>(&cd));
        dc.SelectObject(old);
        dc.DeleteDC();
        n = 0;
        // The bounds start outside the picture on the wrong sides, so the first dark pixel sets
        // both. With no dark pixel n stays 0 and the bounds mean nothing.
        left = client.Width();
        right = -1;
        for (int y = top; y < bottom; ++y)
            for (int x = 0; x < client.Width(); ++x) {
                const COLORREF c = bmp.GetPixel(x, y);
                // The three channels add up to less than 384, an average below 128, which counts
                // as dark. Light edge pixels of smoothed letters are left out.
                if (GetRValue(c) + GetGValue(c) + GetBValue(c) < 3 * 128) {
                    ++n;
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
            }
        return answer;
    };
    int left = 0, right = 0, n = 0;
    page.list.m_strEmptyText = "No entries";
    // With rows present the list asks for a notification per item and leaves the text out, even
    // though one is set.
    EXPECT_EQ(paint(0, client.Height(), left, right, n), CDRF_NOTIFYITEMDRAW) << "with rows: the rows";
    EXPECT_EQ(n, 0);
    page.list.SetItemCount(0);
    page.list.m_strEmptyText.Empty();
    EXPECT_EQ(paint(0, client.Height(), left, right, n), CDRF_NOTIFYITEMDRAW) << "no text set";
    EXPECT_EQ(n, 0);
    page.list.m_strEmptyText = "No entries";
    // The list tells the control to skip its own painting, since the text is all there is to show.
    // The band down to 10 pixels below the header must stay white.
    EXPECT_EQ(paint(0, first.top + 10, left, right, n), CDRF_SKIPDEFAULT);
    EXPECT_EQ(n, 0) << "10 pixels below the header";
    // A band 16 pixels high starting 10 pixels down, which takes in the first line of the text.
    paint(first.top + 10, first.top + 26, left, right, n);
    EXPECT_GT(n, 20);
    // The middle of the dark pixels is compared with the middle of the list; 6 pixels are allowed
    // because the letters' own shapes shift it.
    EXPECT_NEAR((left + right) / 2, client.Width() / 2, 6) << "centred";
    page.list.m_strEmptyText = "No entries were found for the camera on this recorder, none at all, not a single one, neither today "
                                 "nor on any other day of the week that the recorder has kept";
    // This band starts below the first one, so dark pixels here can come only from further lines.
    paint(first.top + 27, first.top + 50, left, right, n);
    EXPECT_GT(n, 20) << "a long text wraps";
    page.list.m_strEmptyText.Empty();
    page.list.SetItemCount(4);
}

TEST_F(CellListTest, DrawsSelectionProgressAndCheckBoxes) {
    Select(1);
    // The three selection backgrounds get the same colour, so the pixel checks hold whether or not
    // the list has the focus.
    page.extra = [](CListCellInfo* c) {
        c->m_clrSelBack = RGB(200, 0, 200);
        c->m_clrSelBackNoFocus = RGB(200, 0, 200);
        c->m_clrFocusBack = RGB(200, 0, 200);
        c->m_clrBack = RGB(255, 255, 240);
    };
    page.progressPos = 5;
    CBitmap img;
    Draw(img, "cells.png");
    RECT sel = Cell(1, 2), plain = Cell(0, 2), bar = Cell(2, 1);
    // The column is right-aligned, so 5 pixels from its left edge there is background and no
    // digit.
    EXPECT_EQ(img.GetPixel(sel.left + 5, (sel.top + sel.bottom) / 2), RGB(200, 0, 200));
    EXPECT_EQ(img.GetPixel(plain.left + 5, (plain.top + plain.bottom) / 2), RGB(255, 255, 240));
    // Half a bar: green on the left, the background on the right.
    const int y = bar.top + 4;
    // At 5 of 10 the bar ends in the middle of the cell, so a point near the left edge is green
    // and one near the right edge is not. The height of 4 pixels below the top keeps clear of the
    // centred text.
    EXPECT_EQ(img.GetPixel(bar.left + 6, y), RGB(0, 200, 0));
    EXPECT_EQ(img.GetPixel(bar.right - 8, y), RGB(255, 255, 240));
    // Row 0's ticked box differs from row 2's empty one.
    RECT c0 = Cell(0, 0), c2 = Cell(2, 0);
    bool differs = false;
    // Both loops run to the row's height because the box is a square at the cell's left edge; 2
    // pixels are left out on each side. Rows 0 and 2 are both unselected, so their backgrounds
    // match and a difference comes from the tick.
    for (int dy = 2; dy < c0.bottom - c0.top - 2; ++dy)
        for (int dx = 2; dx < c0.bottom - c0.top - 2; ++dx)
            differs |= img.GetPixel(c0.left + dx, c0.top + dy) != img.GetPixel(c2.left + dx, c2.top + dy);
    EXPECT_TRUE(differs);
    // A full bar at the limit.
    page.progressPos = 10;
    CBitmap full;
    Draw(full, "cells-full.png");
    // The same point was background at half a bar, so the change is due to the position alone.
    EXPECT_EQ(full.GetPixel(bar.right - 8, y), RGB(0, 200, 0));
    // The text's pixels lie in the cell: something other than the background.
    bool text = false;
    // One differing pixel is enough, which keeps the check independent of the font.
    for (int x = plain.left; x < plain.right; ++x)
        for (int yy = plain.top; yy < plain.bottom; ++yy) text |= full.GetPixel(x, yy) != RGB(255, 255, 240);
    EXPECT_TRUE(text);
}

TEST_F(CellListTest, EditsOnlyEditableCellsAndReportsTheEnd) {
    page.list.SetFocus();
    EXPECT_EQ(page.list.EditCell(0, 0), nullptr) << "not editable";
    EXPECT_EQ(page.list.EditCell(3, 5), nullptr) << "no such column";

    // Enter commits the typed text.
    CCellEdit* ed = page.list.EditCell(3, 0);
    // The editor belongs to the list and is gone once the edit ends, so ed is not used again after
    // the key press until EditCell gives a new one.
    ASSERT_NE(ed, nullptr);
    EXPECT_EQ(page.list.GetActiveEditor(), ed);
    CString shown;
    ed->GetWindowText(shown);
    EXPECT_STREQ(shown, "Delta");
    ed->SetWindowText("Epsilon");
    ASSERT_TRUE(zyv::PressKey(ed->m_hWnd, VK_RETURN));
    EXPECT_EQ(page.list.GetActiveEditor(), nullptr);
    // The count in endTexts comes from the page's OnNotify and shows that one edit sends one end
    // notification.
    ASSERT_EQ(page.endTexts.size(), 1u);
    EXPECT_EQ(page.endTexts[0], "Epsilon");
    // 13 is the code of the Enter key and 27 that of Escape; the list keeps the key that ended the
    // edit.
    EXPECT_EQ(page.list.m_nLastEditKey, 13u);

    // Escape cancels: a null text.
    page.beginReplace = "offered";
    // The page still calls the cell "Delta", since a committed text is only recorded. The editor
    // shows "offered" because the page writes that into the buffer at the start of the edit.
    ed = page.list.EditCell(3, 0);
    ASSERT_NE(ed, nullptr);
    ed->GetWindowText(shown);
    EXPECT_STREQ(shown, "offered") << "the parent replaced the text";
    ASSERT_TRUE(zyv::PressKey(ed->m_hWnd, VK_ESCAPE));
    ASSERT_EQ(page.endTexts.size(), 2u);
    EXPECT_EQ(page.endTexts[1], "<null>");
    EXPECT_EQ(page.list.m_nLastEditKey, 27u);

    // Scrolling commits with key 0.
    ASSERT_NE(page.list.EditCell(3, 0), nullptr);
    // An open editor would stay in place while its row moved away, so scrolling ends the edit. It
    // counts as a commit: the untouched text "offered" arrives and not a null, and the key is 0
    // because no key was pressed.
    page.list.SendMessage(WM_VSCROLL, SB_LINEDOWN, 0);
    EXPECT_EQ(page.list.GetActiveEditor(), nullptr);
    ASSERT_EQ(page.endTexts.size(), 3u);
    EXPECT_EQ(page.endTexts[2], "offered");
    EXPECT_EQ(page.list.m_nLastEditKey, 0u);
}

}  // namespace
