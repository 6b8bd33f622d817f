// Tree controls: items and walking, stale handles, selection and expanding
// announced (and refused by the parent), operator clicks, check boxes, drag
// start and drop highlight, images and state images, item heights, the
// tree's own tool tips and those of a window that turned tool tips on.
#include "commctl_fixture.h"

#include <mfc/tooltipctrl.h>
#include <mfc/treectrl.h>

#include <QtGui/QImage>

#include <cstdlib>
#include <cstring>

namespace {

using namespace zyv::res;
using cctest::CRecordingDlg;

constexpr UINT kTreeCtl = 200;

const DlgTemplate& TreeDialog() {
    static const DlgTemplate t{
        301,
        "Дерево",
        WS_POPUP | WS_CAPTION | WS_SYSMENU,
        0,
        0,
        260,
        150,
        "MS Sans Serif",
        8,
        {Control("", kTreeCtl, WC_TREEVIEW,
                 TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS | WS_BORDER | WS_TABSTOP, 7, 7,
                 120, 136),
         Control("", 201, WC_LISTVIEW, LVS_REPORT | WS_BORDER, 133, 7, 120, 118),
         DefPushButton("OK", IDOK, 203, 130, 50, 14)}};
    return t;
}

struct TreeNote {
    UINT code;
    UINT action;
    HTREEITEM oldItem;
    HTREEITEM newItem;
    LPARAM newParam;
};

// A tree whose subclass sees a press first and may keep it.
class CWatchedTree : public CTreeCtrl {
public:
    bool keep = false;
    std::vector<CPoint> presses;

protected:
    void OnLButtonDown(UINT nFlags, CPoint point) {
        presses.push_back(point);
        if (!keep) CTreeCtrl::OnLButtonDown(nFlags, point);
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CWatchedTree, CTreeCtrl)
ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

class TreeCtrlTest : public cctest::CommCtlTest {
protected:
    void SetUp() override {
        CommCtlTest::SetUp();
        ASSERT_TRUE(dlg.CreateIndirect(&TreeDialog()));
        ASSERT_TRUE(tree.SubclassDlgItem(kTreeCtl, &dlg));
        dlg.answer = [this](NMHDR* h) -> LRESULT {
            if (h->hwndFrom != tree.m_hWnd) return 0;
            TreeNote n{h->code, 0, nullptr, nullptr, 0};
            switch (h->code) {
            case TVN_SELCHANGING:
            case TVN_SELCHANGED:
            case TVN_ITEMEXPANDING:
            case TVN_ITEMEXPANDED:
            case TVN_BEGINDRAG:
            case TVN_DELETEITEM: {
                auto* nm = reinterpret_cast<NMTREEVIEW*>(h);
                n.action = nm->action;
                n.oldItem = nm->itemOld.hItem;
                n.newItem = nm->itemNew.hItem;
                n.newParam = nm->itemNew.lParam;
                break;
            }
            default: break;
            }
            notes.push_back(n);
            return refuse == h->code ? TRUE : 0;
        };
        cams = tree.InsertItem("Камеры");
        cam1 = tree.InsertItem("Вход", cams);
        cam2 = tree.InsertItem("Двор", cams);
        doors = tree.InsertItem("Двери");
        tree.SetItemData(cam2, 42);
        dlg.ShowWindow(SW_SHOW);
        zyv::PumpUiEvents();
        notes.clear();
    }
    void TearDown() override {
        dlg.answer = nullptr;
        tree.UnsubclassWindow();
        dlg.DestroyWindow();
        CommCtlTest::TearDown();
    }
    int Count(UINT code) const {
        int n = 0;
        for (const TreeNote& x : notes) n += x.code == code;
        return n;
    }
    const TreeNote* Last(UINT code) const {
        for (auto it = notes.rbegin(); it != notes.rend(); ++it)
            if (it->code == code) return &*it;
        return nullptr;
    }
    POINT Centre(HTREEITEM h) {
        RECT r{};
        EXPECT_TRUE(tree.GetItemRect(h, &r, TRUE));
        return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }

    CRecordingDlg dlg;
    CWatchedTree tree;
    HTREEITEM cams{}, cam1{}, cam2{}, doors{};
    std::vector<TreeNote> notes;
    UINT refuse = 0;
};

TEST_F(TreeCtrlTest, ItemsWalkAndDeletedHandlesAreRefused) {
    EXPECT_EQ(tree.GetCount(), 4u);
    EXPECT_EQ(tree.GetRootItem(), cams);
    EXPECT_EQ(tree.GetChildItem(cams), cam1);
    EXPECT_EQ(tree.GetNextSiblingItem(cam1), cam2);
    EXPECT_EQ(tree.GetNextSiblingItem(cam2), nullptr);
    EXPECT_EQ(tree.GetPrevSiblingItem(cam2), cam1);
    EXPECT_EQ(tree.GetParentItem(cam2), cams);
    EXPECT_EQ(tree.GetParentItem(cams), nullptr);
    EXPECT_EQ(tree.GetNextSiblingItem(cams), doors);
    EXPECT_TRUE(tree.ItemHasChildren(cams));
    EXPECT_FALSE(tree.ItemHasChildren(cam1));
    EXPECT_STREQ(tree.GetItemText(cam2), "Двор");
    EXPECT_EQ(tree.GetItemData(cam2), 42u);
    EXPECT_TRUE(tree.SetItemText(cam1, "Главный вход"));
    EXPECT_STREQ(tree.GetItemText(cam1), "Главный вход");

    // Sorted and first insertions.
    HTREEITEM mid = tree.InsertItem("Гараж", cams, TVI_SORT);
    EXPECT_EQ(tree.GetChildItem(cams), mid);  // "Гараж" sorts before "Главный вход"
    EXPECT_EQ(tree.GetNextSiblingItem(mid), cam1);
    HTREEITEM first = tree.InsertItem("Ангар", cams, TVI_FIRST);
    EXPECT_EQ(tree.GetChildItem(cams), first);
    HTREEITEM after = tree.InsertItem("После входа", cams, cam1);
    EXPECT_EQ(tree.GetNextSiblingItem(cam1), after);

    // Deleting a parent announces every item that goes with it.
    notes.clear();
    ASSERT_TRUE(tree.DeleteItem(cams));
    EXPECT_EQ(Count(TVN_DELETEITEM), 6);
    EXPECT_EQ(Last(TVN_DELETEITEM)->oldItem, cams);  // children first, the parent last
    EXPECT_EQ(tree.GetCount(), 1u);
    // The handles are gone: refused, not used.
    EXPECT_FALSE(tree.DeleteItem(cam1));
    EXPECT_FALSE(tree.SetItemText(cam2, "x"));
    EXPECT_STREQ(tree.GetItemText(cam2), "");
    EXPECT_EQ(tree.GetChildItem(cams), nullptr);
    EXPECT_EQ(tree.InsertItem("Сирота", cams), nullptr);
    EXPECT_FALSE(tree.SelectItem(cam1));
    ASSERT_TRUE(tree.DeleteAllItems());
    EXPECT_EQ(tree.GetCount(), 0u);
    EXPECT_EQ(tree.GetRootItem(), nullptr);
}

TEST_F(TreeCtrlTest, SelectionAndExpandingAreAnnouncedAndCanBeRefused) {
    ASSERT_TRUE(tree.SelectItem(cam2));  // opens its parent to show it
    EXPECT_EQ(tree.GetSelectedItem(), cam2);
    const TreeNote* n = Last(TVN_SELCHANGED);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->newItem, cam2);
    EXPECT_EQ(n->newParam, 42);
    EXPECT_EQ(n->action, TVC_UNKNOWN);
    EXPECT_TRUE(tree.GetItemState(cam2, TVIS_SELECTED) & TVIS_SELECTED);
    EXPECT_TRUE(tree.GetItemState(cams, TVIS_EXPANDED) & TVIS_EXPANDED);

    refuse = TVN_SELCHANGING;
    notes.clear();
    EXPECT_FALSE(tree.SelectItem(doors));
    EXPECT_EQ(tree.GetSelectedItem(), cam2);
    EXPECT_EQ(Count(TVN_SELCHANGED), 0);
    // The operator's click is refused the same way.
    ASSERT_TRUE(zyv::ClickWindow(tree.m_hWnd, Centre(doors).x, Centre(doors).y));
    EXPECT_EQ(tree.GetSelectedItem(), cam2);
    EXPECT_EQ(Count(NM_CLICK), 1);
    refuse = 0;

    notes.clear();
    POINT p = Centre(doors);
    ASSERT_TRUE(zyv::ClickWindow(tree.m_hWnd, p.x, p.y));
    EXPECT_EQ(tree.GetSelectedItem(), doors);
    n = Last(TVN_SELCHANGED);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->action, TVC_BYMOUSE);
    EXPECT_EQ(n->oldItem, cam2);
    EXPECT_EQ(n->newItem, doors);
    EXPECT_EQ(Count(NM_CLICK), 1);
    ASSERT_FALSE(tree.presses.empty());
    EXPECT_EQ(tree.presses.back(), CPoint(p.x, p.y));
    UINT flags = 0;
    EXPECT_EQ(tree.HitTest(CPoint(p.x, p.y), &flags), doors);
    EXPECT_TRUE(flags & TVHT_ONITEM);

    // A press the subclass keeps selects nothing and is no click.
    tree.keep = true;
    notes.clear();
    POINT q = Centre(cams);
    ASSERT_TRUE(zyv::ClickWindow(tree.m_hWnd, q.x, q.y));
    EXPECT_EQ(tree.GetSelectedItem(), doors);
    EXPECT_EQ(Count(NM_CLICK), 0);
    tree.keep = false;

    // A right click tells the parent and leaves the selection alone.
    notes.clear();
    p = Centre(cam1);
    ASSERT_TRUE(zyv::RightClickWindow(tree.m_hWnd, p.x, p.y));
    EXPECT_EQ(Count(NM_RCLICK), 1);
    EXPECT_EQ(tree.GetSelectedItem(), doors);

    notes.clear();
    ASSERT_TRUE(tree.Expand(cams, TVE_COLLAPSE));
    EXPECT_EQ(Count(TVN_ITEMEXPANDING), 1);
    EXPECT_EQ(Count(TVN_ITEMEXPANDED), 1);
    EXPECT_EQ(Last(TVN_ITEMEXPANDED)->action, TVE_COLLAPSE);
    EXPECT_FALSE(tree.GetItemState(cams, TVIS_EXPANDED) & TVIS_EXPANDED);
    refuse = TVN_ITEMEXPANDING;
    EXPECT_FALSE(tree.Expand(cams, TVE_EXPAND));
    EXPECT_FALSE(tree.GetItemState(cams, TVIS_EXPANDED) & TVIS_EXPANDED);
    refuse = 0;
    EXPECT_TRUE(tree.Expand(cams, TVE_TOGGLE));
    EXPECT_TRUE(tree.GetItemState(cams, TVIS_EXPANDED | TVIS_EXPANDEDONCE) == (TVIS_EXPANDED | TVIS_EXPANDEDONCE));
}

TEST_F(TreeCtrlTest, DragStartsFromTheItemAndDropTargetIsShown) {
    tree.Expand(cams, TVE_EXPAND);
    notes.clear();
    POINT from = Centre(cam2), to = Centre(doors);
    ASSERT_TRUE(zyv::DragWindow(tree.m_hWnd, from.x, from.y, to.x, to.y));
    const TreeNote* n = Last(TVN_BEGINDRAG);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->newItem, cam2);
    EXPECT_EQ(n->newParam, 42);
    EXPECT_EQ(Count(NM_CLICK), 0);  // a drag is no click

    // What the parent does while dragging: an image of the item, the target
    // found under the cursor and highlighted.
    CImageList* image = tree.CreateDragImage(cam2);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetImageCount(), 1);
    delete image;
    HTREEITEM target = tree.HitTest(CPoint(to.x, to.y));
    EXPECT_EQ(target, doors);
    ASSERT_TRUE(tree.SelectDropTarget(target));
    EXPECT_EQ(tree.GetDropHilightItem(), doors);
    EXPECT_TRUE(tree.GetItemState(doors, TVIS_DROPHILITED) & TVIS_DROPHILITED);
    ASSERT_TRUE(tree.SelectDropTarget(nullptr));
    EXPECT_EQ(tree.GetDropHilightItem(), nullptr);

    // A tree that does not drag sends nothing.
    tree.ModifyStyle(0, TVS_DISABLEDRAGDROP);
    notes.clear();
    ASSERT_TRUE(zyv::DragWindow(tree.m_hWnd, from.x, from.y, to.x, to.y));
    EXPECT_EQ(Count(TVN_BEGINDRAG), 0);
}

TEST_F(TreeCtrlTest, ImagesAndCheckBoxes) {
    CImageList images;
    ASSERT_TRUE(images.Create(16, 16, ILC_COLOR32 | ILC_MASK, 2, 2));
    HICON a = LoadIcon(nullptr, IDI_INFORMATION);
    HICON b = LoadIcon(nullptr, IDI_WARNING);
    images.Add(a);
    images.Add(b);
    tree.SetImageList(&images, TVSIL_NORMAL);
    EXPECT_EQ(tree.GetImageList(TVSIL_NORMAL), &images);
    ASSERT_TRUE(tree.SetItemImage(cam1, 0, 1));
    int img = -1, sel = -1;
    ASSERT_TRUE(tree.GetItemImage(cam1, img, sel));
    EXPECT_EQ(img, 0);
    EXPECT_EQ(sel, 1);
    tree.SetItemState(cams, TVIS_BOLD, TVIS_BOLD);
    EXPECT_EQ(tree.GetItemState(cams, TVIS_BOLD), TVIS_BOLD);

    // A tree with check boxes: state image 1 unchecked, 2 checked.
    CTreeCtrl checks;
    ASSERT_TRUE(checks.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | TVS_CHECKBOXES | TVS_HASBUTTONS, CRect(0, 0, 100, 80),
                              &dlg, 250));
    HTREEITEM x = checks.InsertItem("Тревога");
    HTREEITEM y = checks.InsertItem("Запись");
    EXPECT_FALSE(checks.GetCheck(x));
    ASSERT_TRUE(checks.SetCheck(y, TRUE));
    EXPECT_TRUE(checks.GetCheck(y));
    EXPECT_EQ(checks.GetItemState(y, TVIS_STATEIMAGEMASK), INDEXTOSTATEIMAGEMASK(2));
    ASSERT_TRUE(checks.SetCheck(y, FALSE));
    EXPECT_FALSE(checks.GetCheck(y));
    checks.SetCheck(x, TRUE);

    tree.SelectItem(cam1);
    CListCtrl list;
    ASSERT_TRUE(list.SubclassDlgItem(201, &dlg));
    list.SetExtendedStyle(LVS_EX_CHECKBOXES | LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
    list.InsertColumn(0, "Событие", LVCFMT_LEFT, 70);
    list.InsertColumn(1, "Канал", LVCFMT_RIGHT, 46);
    list.InsertItem(0, "Движение");
    list.SetItemText(0, 1, "3");
    list.InsertItem(1, "Потеря видео");
    list.SetItemText(1, 1, "12");
    list.SetCheck(1);
    list.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
    std::string png = OutputDir() + "/commctl-tree.png";
    ASSERT_TRUE(zyv::GrabWindowToPng(dlg.m_hWnd, png.c_str()));
    list.UnsubclassWindow();
    checks.DestroyWindow();
    tree.SetImageList(nullptr, TVSIL_NORMAL);
    DestroyIcon(a);
    DestroyIcon(b);
}

// A BMP strip of 16 x 16 cells, one colour (0xRRGGBB) each.
std::vector<unsigned char> Strip(const std::vector<uint32_t>& colours) {
    const int w = 16 * static_cast<int>(colours.size()), h = 16, stride = (w * 3 + 3) & ~3;
    const uint32_t size = 54 + static_cast<uint32_t>(stride * h);
    std::vector<unsigned char> b(size, 0);
    auto put = [&](size_t at, uint32_t v, int n) {
        for (int i = 0; i < n; ++i) b[at + i] = static_cast<unsigned char>(v >> (8 * i));
    };
    b[0] = 'B';
    b[1] = 'M';
    put(2, size, 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, static_cast<uint32_t>(w), 4);
    put(22, static_cast<uint32_t>(h), 4);
    put(26, 1, 2);
    put(28, 24, 2);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t c = colours[static_cast<size_t>(x / 16)];
            const size_t at = 54 + static_cast<size_t>(y * stride + x * 3);
            b[at] = c & 0xFF;              // blue
            b[at + 1] = (c >> 8) & 0xFF;   // green
            b[at + 2] = (c >> 16) & 0xFF;  // red
        }
    return b;
}

// The first and last column of the row band [top, bottom) where the colour occurs; -1 when it does not.
std::pair<int, int> Columns(const QImage& img, int top, int bottom, uint32_t rgb) {
    int first = -1, last = -1;
    for (int y = std::max(top, 0); y < bottom && y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if ((img.pixel(x, y) & 0xFFFFFFu) == rgb) {
                if (first < 0 || x < first) first = x;
                last = std::max(last, x);
            }
    return {first, last};
}

// An item's state image (bits 12-15 of its state) is drawn from the state
// image list before its normal image; index 0 draws none. A hit on it is
// TVHT_ONITEMSTATEICON, a hit on the normal image TVHT_ONITEMICON.
TEST_F(TreeCtrlTest, StateImagesAreDrawnBeforeTheNormalImage) {
    constexpr uint32_t kRed = 0xE00000, kGreen = 0x00C000, kBlue = 0x0000E0;
    // Both lists from one strip: grey, red, green, blue.
    static const std::vector<unsigned char> strip = Strip({0x808080, kRed, kGreen, kBlue});
    static const zyv::res::Source source{{}, {}, {}, {}, {}, {{29301, strip.data(), strip.size()}}, {}};
    zyv::res::Register(&source);
    CImageList states, normal;
    ASSERT_TRUE(states.Create(29301, 16, 1, CLR_NONE));
    ASSERT_TRUE(normal.Create(29301, 16, 1, CLR_NONE));
    ASSERT_EQ(states.GetImageCount(), 4);
    tree.SetImageList(&normal, TVSIL_NORMAL);
    tree.SetImageList(&states, TVSIL_STATE);
    EXPECT_EQ(tree.GetImageList(TVSIL_STATE), &states);
    ASSERT_TRUE(tree.SetItemImage(doors, 3, 3));
    tree.SelectItem(cams);  // the item looked at is not the selected one
    RECT row{};
    ASSERT_TRUE(tree.GetItemRect(doors, &row, FALSE));
    // The grab is of the window: the band is widened by the border.
    const int top = row.top, bottom = row.bottom + 2;
    struct Case {
        int state;
        uint32_t colour;  // 0: no state image
    } cases[] = {{1, kRed}, {2, kGreen}, {0, 0}, {9, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        ASSERT_TRUE(tree.SetItemState(doors, INDEXTOSTATEIMAGEMASK(c.state), TVIS_STATEIMAGEMASK));
        EXPECT_EQ(tree.GetItemState(doors, TVIS_STATEIMAGEMASK), INDEXTOSTATEIMAGEMASK(c.state));
        zyv::PumpUiEvents();
        // A file of this process's own: copies of the test may run side by side.
        const std::string png = uitest::ScratchDir() + "/commctl-tree-state.png";
        ASSERT_TRUE(zyv::GrabWindowToPng(tree.m_hWnd, png.c_str()));
        const QImage img(QString::fromStdString(png));
        ASSERT_FALSE(img.isNull());
        const auto blue = Columns(img, top, bottom, kBlue);
        ASSERT_GE(blue.first, 0);
        EXPECT_EQ(blue.second - blue.first, 15);
        for (uint32_t other : {kRed, kGreen})
            if (other != c.colour) {
                EXPECT_EQ(Columns(img, top, bottom, other).first, -1) << std::hex << other;
            }
        if (!c.colour) continue;
        const auto st = Columns(img, top, bottom, c.colour);
        ASSERT_GE(st.first, 0);
        EXPECT_EQ(st.second - st.first, 15);
        EXPECT_EQ(st.second + 1, blue.first) << "the state image stands just before the normal one";
        // Hits, in client coordinates (the border is at most a pixel or two).
        const int y = (row.top + row.bottom) / 2;
        UINT flags = 0;
        EXPECT_EQ(tree.HitTest(CPoint(st.first + 8, y), &flags), doors);
        EXPECT_EQ(flags, TVHT_ONITEMSTATEICON);
        EXPECT_EQ(tree.HitTest(CPoint(blue.first + 8, y), &flags), doors);
        EXPECT_EQ(flags, TVHT_ONITEMICON);
    }
    tree.SetImageList(nullptr, TVSIL_STATE);
    tree.SetImageList(nullptr, TVSIL_NORMAL);
    zyv::res::Unregister(&source);
}

}  // namespace

namespace {

// Rows are as high as the program says: rounded down to even unless the
// tree allows odd heights, kept through a font change, back to the font's
// own with -1.
TEST_F(TreeCtrlTest, ItemHeightIsTheProgramsAndStaysThroughFontChanges) {
    tree.Expand(cams, TVE_EXPAND);
    zyv::PumpUiEvents();
    auto rows = [&](SHORT expect) {
        RECT a{}, b{};
        ASSERT_TRUE(tree.GetItemRect(cams, &a, FALSE));
        ASSERT_TRUE(tree.GetItemRect(cam1, &b, FALSE));
        EXPECT_EQ(a.bottom - a.top, expect);
        EXPECT_EQ(b.top, a.bottom) << "the next row starts below";
    };
    const SHORT natural = tree.GetItemHeight();
    ASSERT_GT(natural, 0);
    rows(natural);
    EXPECT_EQ(tree.SetItemHeight(18), natural);
    EXPECT_EQ(tree.GetItemHeight(), 18);
    rows(18);
    EXPECT_EQ(tree.SetItemHeight(25), 18);
    EXPECT_EQ(tree.GetItemHeight(), 24);
    tree.ModifyStyle(0, TVS_NONEVENHEIGHT);
    tree.SetItemHeight(25);
    EXPECT_EQ(tree.GetItemHeight(), 25);
    rows(25);
    CFont big;
    ASSERT_TRUE(big.CreatePointFont(240, "MS Sans Serif"));
    tree.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(static_cast<HFONT>(big)), TRUE);
    zyv::PumpUiEvents();
    EXPECT_EQ(tree.GetItemHeight(), 25);
    rows(25);
    EXPECT_EQ(tree.SetItemHeight(-1), 25);
    const SHORT own = tree.GetItemHeight();
    EXPECT_GT(own, natural) << "the bigger font's own height";
    rows(own);
    tree.SendMessage(WM_SETFONT, 0, TRUE);
}

// The mouse resting on an item the window cuts off shows its whole label;
// a label in full shows none, and TVS_NOTOOLTIPS none at all. With
// TVS_INFOTIP the parent is asked first.
TEST_F(TreeCtrlTest, OwnToolTipsShowCutLabelsAndTheParentsInfoTips) {
    const char* kLong = "Камера наблюдения у главного входа в административное здание номер один";
    HTREEITEM wide = tree.InsertItem(kLong);
    zyv::PumpUiEvents();
    auto hover = [&](HTREEITEM item) {
        RECT r{};
        ASSERT_TRUE(tree.GetItemRect(item, &r, TRUE));
        ASSERT_TRUE(zyv::HoverWindow(tree.m_hWnd, r.left + 8, (r.top + r.bottom) / 2));
    };
    auto tipGone = [] { return uitest::UiTest::PumpUntil([] { return zyv::ShownToolTipText().IsEmpty(); }); };
    hover(wide);
    EXPECT_STREQ(zyv::ShownToolTipText(), kLong);
    hover(doors);
    EXPECT_TRUE(tipGone());

    tree.ModifyStyle(0, TVS_NOTOOLTIPS);
    hover(wide);
    EXPECT_TRUE(zyv::ShownToolTipText().IsEmpty());

    tree.ModifyStyle(TVS_NOTOOLTIPS, TVS_INFOTIP);
    std::vector<std::pair<HTREEITEM, LPARAM>> asked;
    auto record = dlg.answer;
    dlg.answer = [&](NMHDR* h) -> LRESULT {
        if (h->code != TVN_GETINFOTIP) return record(h);
        auto* nm = reinterpret_cast<NMTVGETINFOTIP*>(h);
        asked.emplace_back(nm->hItem, nm->lParam);
        EXPECT_EQ(nm->cchTextMax, INFOTIPSIZE);
        EXPECT_STREQ(nm->pszText, "");
        if (nm->hItem == cam2) std::snprintf(nm->pszText, nm->cchTextMax, "Двор: камера %d", int(nm->lParam));
        return 0;
    };
    tree.Expand(cams, TVE_EXPAND);
    zyv::PumpUiEvents();
    hover(cam2);
    EXPECT_STREQ(zyv::ShownToolTipText(), "Двор: камера 42");
    hover(wide);  // the parent gives none: the cut label
    EXPECT_STREQ(zyv::ShownToolTipText(), kLong);
    hover(doors);
    EXPECT_TRUE(tipGone());
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[0], std::make_pair(cam2, LPARAM(42)));
    EXPECT_EQ(asked[2].first, doors);
    dlg.answer = record;
}

// A tree whose own tools are its items, as the Parts' trees are: the hit
// test names the item under the mouse, its text is asked for on demand
// (TTN_NEEDTEXT to the tree, the item's handle as the id), except for the
// last root, whose hit test hands over a copy of its own.
class CTipTree : public CTreeCtrl {
public:
    std::vector<UINT_PTR> asked;
    int hits = 0;

    INT_PTR OnToolHitTest(CPoint point, TOOLINFO* pTI) const override {
        ++const_cast<CTipTree*>(this)->hits;
        UINT flags = 0;
        HTREEITEM item = HitTest(point, &flags);
        if (!item || !(flags & TVHT_ONITEM)) return -1;
        pTI->hwnd = m_hWnd;
        pTI->uId = reinterpret_cast<UINT_PTR>(item);
        GetItemRect(item, &pTI->rect, TRUE);
        pTI->lpszText = LPSTR_TEXTCALLBACK;
        if (!GetNextSiblingItem(item) && !GetParentItem(item)) {
            const CString own = GetItemText(item) + " (все)";
            pTI->lpszText = static_cast<LPSTR>(std::malloc(static_cast<size_t>(own.GetLength()) + 1));
            std::memcpy(pTI->lpszText, own.GetString(), static_cast<size_t>(own.GetLength()) + 1);
        }
        return reinterpret_cast<INT_PTR>(item);
    }

protected:
    void PreSubclassWindow() override {
        CTreeCtrl::PreSubclassWindow();
        EnableToolTips(TRUE);
    }
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override {
        auto* h = reinterpret_cast<NMHDR*>(lParam);
        if (h->code != TTN_NEEDTEXT) return CTreeCtrl::OnNotify(wParam, lParam, pResult);
        asked.push_back(h->idFrom);
        m_text = GetItemText(reinterpret_cast<HTREEITEM>(h->idFrom));
        reinterpret_cast<NMTTDISPINFO*>(h)->lpszText = const_cast<LPSTR>(m_text.GetString());
        *pResult = 0;
        return TRUE;
    }

private:
    CString m_text;
};

class WindowToolTipTest : public cctest::CommCtlTest {
protected:
    void SetUp() override {
        CommCtlTest::SetUp();
        ASSERT_TRUE(dlg.CreateIndirect(&TreeDialog()));
        ASSERT_TRUE(tree.SubclassDlgItem(kTreeCtl, &dlg));
        tree.ModifyStyle(0, TVS_NOTOOLTIPS);
        cams = tree.InsertItem("Камеры");
        cam1 = tree.InsertItem("Вход", cams);
        doors = tree.InsertItem("Двери");
        tree.Expand(cams, TVE_EXPAND);
        dlg.ShowWindow(SW_SHOW);
        zyv::PumpUiEvents();
    }
    void TearDown() override {
        tree.UnsubclassWindow();
        dlg.DestroyWindow();
        CommCtlTest::TearDown();
    }
    POINT On(HTREEITEM item) {
        RECT r{};
        EXPECT_TRUE(tree.GetItemRect(item, &r, TRUE));
        return POINT{r.left + 6, (r.top + r.bottom) / 2};
    }
    static bool Shows(const char* text) {
        return PumpUntil([&] { return zyv::ShownToolTipText() == text; });
    }
    CRecordingDlg dlg;
    CTipTree tree;
    HTREEITEM cams{}, cam1{}, doors{};
};

TEST_F(WindowToolTipTest, TheHitTestsToolShowsItsTextUntilTheMouseLeavesOrPresses) {
    POINT p = On(cam1);
    ASSERT_TRUE(zyv::HoverWindow(tree.m_hWnd, p.x, p.y));
    EXPECT_GT(tree.hits, 0);
    ASSERT_TRUE(Shows("Вход"));
    ASSERT_FALSE(tree.asked.empty());
    EXPECT_EQ(tree.asked.back(), reinterpret_cast<UINT_PTR>(cam1));

    // Another item is another tool; the last root's text is its hit test's copy.
    p = On(doors);
    ASSERT_TRUE(zyv::HoverWindow(tree.m_hWnd, p.x, p.y));
    ASSERT_TRUE(Shows("Двери (все)"));
    EXPECT_EQ(tree.asked.back(), reinterpret_cast<UINT_PTR>(cam1)) << "a text of its own is not asked for";

    // Below the last item: no tool, no tip.
    RECT client{};
    tree.GetClientRect(&client);
    ASSERT_TRUE(zyv::HoverWindow(tree.m_hWnd, 20, client.bottom - 4));
    ASSERT_TRUE(Shows(""));

    // A press hides the tip of the item under the mouse.
    p = On(cams);
    ASSERT_TRUE(zyv::HoverWindow(tree.m_hWnd, p.x, p.y));
    ASSERT_TRUE(Shows("Камеры"));
    ASSERT_TRUE(zyv::ClickWindow(tree.m_hWnd, p.x, p.y));
    EXPECT_TRUE(Shows(""));

    // Turned off: the hit test is not asked any more.
    tree.EnableToolTips(FALSE);
    const int before = tree.hits;
    p = On(cam1);
    ASSERT_TRUE(zyv::HoverWindow(tree.m_hWnd, p.x, p.y));
    EXPECT_EQ(tree.hits, before);
    EXPECT_TRUE(zyv::ShownToolTipText().IsEmpty());
}

// A window's own hit test names the visible child under the point as a
// whole-window tool whose text is asked for.
TEST_F(WindowToolTipTest, AWindowsHitTestNamesTheChildUnderThePoint) {
    RECT r{};
    tree.GetWindowRect(&r);
    POINT p{r.left + 5, r.top + 5};
    dlg.ScreenToClient(&p);
    TOOLINFO ti{};
    EXPECT_EQ(dlg.CWnd::OnToolHitTest(CPoint(p.x, p.y), &ti), static_cast<INT_PTR>(kTreeCtl));
    EXPECT_EQ(ti.hwnd, dlg.m_hWnd);
    EXPECT_EQ(ti.uId, static_cast<UINT_PTR>(HwndToValue(tree.m_hWnd)));
    EXPECT_TRUE(ti.uFlags & TTF_IDISHWND);
    EXPECT_EQ(ti.lpszText, LPSTR_TEXTCALLBACK);
    EXPECT_EQ(dlg.CWnd::OnToolHitTest(CPoint(-50, -50), &ti), -1);
}

}  // namespace
