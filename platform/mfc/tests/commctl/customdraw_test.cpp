// Custom drawing of list and tree views, as an owner-drawn cell list and a
// coloured device tree do it: the stages asked in order, item and sub-item
// records filled, colours applied to the default drawing, and what the
// parent drew itself shown in place (checked in the grabbed picture).
#include "commctl_fixture.h"

#include <mfc/treectrl.h>

#include <QtGui/QImage>

namespace {

using namespace zyv::res;

constexpr UINT kDrawList = 110;
constexpr UINT kDrawTree = 111;

const DlgTemplate& DrawDialog() {
    static const DlgTemplate t{
        310,
        "Отрисовка",
        WS_POPUP | WS_CAPTION | WS_SYSMENU,
        0,
        0,
        300,
        170,
        "MS Sans Serif",
        8,
        {Control("", kDrawList, WC_LISTVIEW, LVS_REPORT | LVS_SHOWSELALWAYS, 7, 7, 180, 80),
         Control("", kDrawTree, WC_TREEVIEW, TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT, 7, 92, 180, 70),
         DefPushButton("OK", IDOK, 243, 150, 50, 14)}};
    return t;
}

const COLORREF kRed = RGB(220, 0, 0), kBlue = RGB(0, 0, 200), kYellow = RGB(255, 255, 0), kGreen = RGB(0, 160, 0);

struct Stage {
    DWORD stage;
    DWORD_PTR item;
    int sub;
    LPARAM param;
    UINT state;
    RECT rc;
};

// Draws sub-item 1 of every row itself, colours sub-item 2, and gives row 2
// a background at the item stage.
class CDrawnList : public CListCtrl {
public:
    std::vector<Stage> stages;
    bool skipAll = false;
    // With skipAll: only a square in the top left corner is drawn, the
    // surface's colour read first when readFirst is set.
    bool cornerOnly = false, readFirst = false;
    COLORREF read = CLR_INVALID;

protected:
    afx_msg void OnCustomDraw(NMHDR* h, LRESULT* r) {
        auto* cd = reinterpret_cast<NMLVCUSTOMDRAW*>(h);
        stages.push_back({cd->nmcd.dwDrawStage, cd->nmcd.dwItemSpec, cd->iSubItem, cd->nmcd.lItemlParam,
                          cd->nmcd.uItemState, cd->nmcd.rc});
        CDC* dc = CDC::FromHandle(cd->nmcd.hdc);
        switch (cd->nmcd.dwDrawStage) {
        case CDDS_PREPAINT:
            if (skipAll) {
                RECT corner = cd->nmcd.rc;
                corner.right = corner.left + 12;
                corner.bottom = corner.top + 12;
                if (readFirst) read = dc->GetPixel(cd->nmcd.rc.right - 5, cd->nmcd.rc.bottom - 5);
                dc->FillSolidRect(cornerOnly ? &corner : &cd->nmcd.rc, kGreen);
                *r = CDRF_SKIPDEFAULT;
            } else {
                *r = CDRF_NOTIFYITEMDRAW;
            }
            return;
        case CDDS_ITEMPREPAINT:
            if (cd->nmcd.dwItemSpec == 2) {
                cd->clrTextBk = kGreen;
                *r = CDRF_NEWFONT;
            } else {
                *r = CDRF_NOTIFYSUBITEMDRAW;
            }
            return;
        case CDDS_ITEMPREPAINT | CDDS_SUBITEM:
            if (cd->iSubItem == 1) {
                dc->FillSolidRect(&cd->nmcd.rc, kRed);
                *r = CDRF_SKIPDEFAULT;
            } else if (cd->iSubItem == 2) {
                cd->clrText = kBlue;
                cd->clrTextBk = kYellow;
                *r = CDRF_NEWFONT;
            } else {
                *r = CDRF_DODEFAULT;
            }
            return;
        default: *r = CDRF_DODEFAULT;
        }
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CDrawnList, CListCtrl)
ON_NOTIFY_REFLECT(NM_CUSTOMDRAW, OnCustomDraw)
END_MESSAGE_MAP()

class CDrawnTree : public CTreeCtrl {
public:
    std::vector<std::pair<HTREEITEM, int>> items;  // item stage: handle and level
    HTREEITEM painted{};                           // drawn by the parent
    HTREEITEM coloured{};

protected:
    afx_msg void OnCustomDraw(NMHDR* h, LRESULT* r) {
        auto* cd = reinterpret_cast<NMTVCUSTOMDRAW*>(h);
        if (cd->nmcd.dwDrawStage == CDDS_PREPAINT) {
            *r = CDRF_NOTIFYITEMDRAW;
            return;
        }
        auto hi = reinterpret_cast<HTREEITEM>(cd->nmcd.dwItemSpec);
        items.emplace_back(hi, cd->iLevel);
        if (hi == painted) {
            CDC::FromHandle(cd->nmcd.hdc)->FillSolidRect(&cd->nmcd.rc, kBlue);
            *r = CDRF_SKIPDEFAULT;
            return;
        }
        if (hi == coloured) cd->clrTextBk = kYellow;
        *r = CDRF_DODEFAULT;
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CDrawnTree, CTreeCtrl)
ON_NOTIFY_REFLECT(NM_CUSTOMDRAW, OnCustomDraw)
END_MESSAGE_MAP()

class CustomDrawTest : public cctest::CommCtlTest {
protected:
    void SetUp() override {
        CommCtlTest::SetUp();
        ASSERT_TRUE(dlg.CreateIndirect(&DrawDialog()));
        ASSERT_TRUE(list.SubclassDlgItem(kDrawList, &dlg));
        ASSERT_TRUE(tree.SubclassDlgItem(kDrawTree, &dlg));
        list.InsertColumn(0, "Камера", LVCFMT_LEFT, 90);
        list.InsertColumn(1, "Запись", LVCFMT_LEFT, 80);
        list.InsertColumn(2, "Порт", LVCFMT_LEFT, 60);
        for (int i = 0; i < 3; ++i) {
            list.InsertItem(i, i == 0 ? "Вход" : i == 1 ? "Склад" : "Офис");
            list.SetItemText(i, 1, "да");
            list.SetItemText(i, 2, "554");
            list.SetItemData(i, static_cast<DWORD_PTR>(500 + i));
        }
        list.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
        root = tree.InsertItem("Камеры");
        child = tree.InsertItem("Двор", root);
        other = tree.InsertItem("Двери");
        tree.Expand(root, TVE_EXPAND);
        dlg.ShowWindow(SW_SHOW);
    }
    void TearDown() override {
        tree.UnsubclassWindow();
        list.UnsubclassWindow();
        dlg.DestroyWindow();
        CommCtlTest::TearDown();
    }
    QImage Grab(HWND h, const char* name) {
        std::string png = OutputDir() + "/" + name;
        EXPECT_TRUE(zyv::GrabWindowToPng(h, png.c_str()));
        return QImage(QString::fromStdString(png));
    }
    static COLORREF At(const QImage& img, int x, int y) {
        QRgb p = img.pixel(x, y);
        return RGB(qRed(p), qGreen(p), qBlue(p));
    }
    // Whether the colour occurs inside a rectangle of the picture.
    static bool Has(const QImage& img, const RECT& rc, COLORREF c) {
        for (int y = rc.top; y < rc.bottom; ++y)
            for (int x = rc.left; x < rc.right; ++x)
                if (x >= 0 && y >= 0 && x < img.width() && y < img.height() && At(img, x, y) == c) return true;
        return false;
    }

    cctest::CRecordingDlg dlg;
    CDrawnList list;
    CDrawnTree tree;
    HTREEITEM root{}, child{}, other{};
};

TEST_F(CustomDrawTest, ListStagesRecordsAndDrawing) {
    list.stages.clear();
    QImage img = Grab(list.m_hWnd, "customdraw-list.png");
    ASSERT_FALSE(img.isNull());
    ASSERT_FALSE(list.stages.empty());
    EXPECT_EQ(list.stages[0].stage, CDDS_PREPAINT);

    // Every row once at the item stage, with its data and state; rows 0 and 1
    // then every column at the sub-item stage, row 2 none.
    std::map<DWORD_PTR, int> itemStages;
    std::map<DWORD_PTR, std::set<int>> subs;
    std::map<std::pair<DWORD_PTR, int>, RECT> cellRects;
    for (const Stage& s : list.stages) {
        if (s.stage == CDDS_ITEMPREPAINT) {
            ++itemStages[s.item];
            EXPECT_EQ(s.param, static_cast<LPARAM>(500 + s.item));
            EXPECT_EQ((s.state & CDIS_SELECTED) != 0, s.item == 1) << s.item;
            RECT b{};
            b.left = LVIR_BOUNDS;
            ASSERT_TRUE(list.GetItemRect(static_cast<int>(s.item), &b, LVIR_BOUNDS));
            EXPECT_EQ(s.rc.top, b.top);
            EXPECT_EQ(s.rc.bottom, b.bottom);
        }
        if (s.stage == (CDDS_ITEMPREPAINT | CDDS_SUBITEM)) {
            subs[s.item].insert(s.sub);
            cellRects[{s.item, s.sub}] = s.rc;
        }
    }
    EXPECT_EQ(itemStages, (std::map<DWORD_PTR, int>{{0, 1}, {1, 1}, {2, 1}}));
    EXPECT_EQ(subs[0], (std::set<int>{0, 1, 2}));
    EXPECT_EQ(subs[1], (std::set<int>{0, 1, 2}));
    EXPECT_TRUE(subs[2].empty());

    // The cells it drew are red where they stand, its coloured cells yellow,
    // row 2 green; the plain first column of row 0 has none of these.
    RECT red = cellRects[{0, 1}], yellow = cellRects[{0, 2}], plain = cellRects[{0, 0}];
    EXPECT_EQ(red.right - red.left, 80);
    EXPECT_EQ(At(img, (red.left + red.right) / 2, (red.top + red.bottom) / 2), kRed);
    EXPECT_EQ(At(img, (cellRects[{1, 1}].left + cellRects[{1, 1}].right) / 2, cellRects[{1, 1}].top + 2), kRed);
    EXPECT_EQ(At(img, yellow.left + 2, yellow.top + 1), kYellow);
    EXPECT_FALSE(Has(img, plain, kRed));
    EXPECT_FALSE(Has(img, plain, kYellow));
    RECT row2{};
    row2.left = LVIR_BOUNDS;
    ASSERT_TRUE(list.GetItemRect(2, &row2, LVIR_BOUNDS));
    EXPECT_EQ(At(img, row2.right - 3, (row2.top + row2.bottom) / 2), kGreen);
    // Its text in the colour given (smoothed edges: blue-ish pixels).
    bool blueText = false;
    for (int y = yellow.top; y < yellow.bottom && !blueText; ++y)
        for (int x = yellow.left; x < yellow.right; ++x) {
            QRgb p = img.pixel(x, y);
            if (qBlue(p) > 120 && qRed(p) < 90 && qGreen(p) < 90) blueText = true;
        }
    EXPECT_TRUE(blueText);

    // A parent that draws the whole list itself: nothing else is asked.
    list.skipAll = true;
    list.stages.clear();
    list.Invalidate();
    QImage all = Grab(list.m_hWnd, "customdraw-list-skip.png");
    ASSERT_EQ(list.stages.size(), 1u);
    EXPECT_EQ(list.stages[0].stage, CDDS_PREPAINT);
    EXPECT_EQ(At(all, red.left + 2, red.top + 2), kGreen);

    // A parent that draws part of the list: the rest shows the surface as it
    // was handed over, in the list's background colour, whether the parent
    // read it first or only drew on it.
    const COLORREF paper = RGB(250, 240, 200);
    list.SetBkColor(paper);
    list.cornerOnly = true;
    for (bool readFirst : {false, true}) {
        SCOPED_TRACE(readFirst ? "read first" : "drawn only");
        list.readFirst = readFirst;
        list.read = CLR_INVALID;
        list.stages.clear();
        list.Invalidate();
        QImage part = Grab(list.m_hWnd, readFirst ? "customdraw-list-read.png" : "customdraw-list-part.png");
        ASSERT_EQ(list.stages.size(), 1u);
        const RECT& rc = list.stages[0].rc;
        EXPECT_EQ(At(part, rc.left + 4, rc.top + 4), kGreen);
        EXPECT_EQ(At(part, rc.left + 30, rc.top + 30), paper);
        EXPECT_EQ(At(part, rc.right - 5, rc.bottom - 5), paper);
        EXPECT_EQ(list.read, readFirst ? paper : CLR_INVALID);
    }
}

TEST_F(CustomDrawTest, TreeItemsWithLevelsColoursAndOwnDrawing) {
    tree.painted = other;
    tree.coloured = child;
    tree.items.clear();
    QImage img = Grab(tree.m_hWnd, "customdraw-tree.png");
    ASSERT_FALSE(img.isNull());
    std::map<HTREEITEM, int> levels(tree.items.begin(), tree.items.end());
    EXPECT_EQ(levels.size(), 3u);
    EXPECT_EQ(levels[root], 0);
    EXPECT_EQ(levels[child], 1);
    EXPECT_EQ(levels[other], 0);
    RECT rcOther{}, rcChild{};
    ASSERT_TRUE(tree.GetItemRect(other, &rcOther, TRUE));
    ASSERT_TRUE(tree.GetItemRect(child, &rcChild, TRUE));
    EXPECT_EQ(At(img, (rcOther.left + rcOther.right) / 2, (rcOther.top + rcOther.bottom) / 2), kBlue);
    EXPECT_TRUE(Has(img, rcChild, kYellow));
    EXPECT_FALSE(Has(img, rcChild, kBlue));
}

}  // namespace
