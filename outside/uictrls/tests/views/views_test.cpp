// The virtual list, the tree-list, the stacked dialog and the tree property
// sheet driven as the client's dialogs drive them, offscreen: the requests and
// notices they send their parents, and one picture of the four.
#include <zyvtest/TempRoot.h>
#include <zyvtest/ScratchFolder.h>
#include <memory>
#include <gtest/gtest.h>
#include <QtGui/QImage>
#include <QtCore/QBuffer>
#include <QtGui/QHelpEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QTableView>
#include <QtWidgets/QToolTip>

#include <uictrls/ezoptions.h>
#include <uictrls/quicklist.h>
#include <uictrls/stackeddlg.h>
#include <uictrls/treelistctrl.h>

#include <mfc/afxcmn.h>
#include <mfc/afxwin.h>
#include <win/roots.h>

#include <cstdlib>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace zyv::res;

// These numbers are used twice, in the templates of Resources() and in the code that looks up
// dialogs and controls, and the two have to agree.
constexpr UINT kListDlg = 700, kList = 1600, kTreeList = 1258;
constexpr UINT kStation = 705, kHost = 1005, kPageA = 706, kPageB = 707;
constexpr UINT kSheet = 232, kTree = 1208, kPage1 = 233, kPage2 = 234, kEdit = 1100;

constexpr UINT kGreen = 900, kYellow = 901;

// A 16 x 16 picture of one colour, as PNG bytes.
const QByteArray& Png(QRgb colour) {
    // Pictures already made are kept here by colour. The reference returned is good only until
    // another colour is added, as the growing vector may move its elements, so a caller has to
    // copy the bytes as Resources() does.
    static std::vector<std::pair<QRgb, QByteArray>> made;
    for (auto& [c, bytes] : made)
        if (c == colour) return bytes;
    QImage img(16, 16, QImage::Format_RGB32);
    img.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // The buffer must be open for writing before the image can be saved into it.
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "PNG");
    made.emplace_back(colour, bytes);
    return made.back().second;
}

const Source& Resources() {
    // The image entries at the end of the table are given raw pointers into these two arrays.
    // Being static and declared before the table, the arrays live as long as it does.
    static const QByteArray green = Png(qRgb(0, 200, 0)), yellow = Png(qRgb(255, 255, 0));
    // Strings come first, then dialog templates, then three empty tables, and images last. Strings
    // 101 to 103 are the button texts that COptionsSheet asks for.
    static const Source s{
        {{101, "Принять"}, {102, "Отмена"}, {103, "Применить"}},
        {
            {kListDlg,
             "Список",
             WS_POPUP | WS_CAPTION | WS_VISIBLE,
             0,
             0,
             300,
             200,
             "MS Sans Serif",
             8,
             {Control("", kList, "SysListView32",
                      LVS_REPORT | LVS_OWNERDATA | LVS_SINGLESEL | LVS_SHOWSELALWAYS | WS_BORDER | WS_TABSTOP, 7, 7,
                      140, 180),
              Control("", kTreeList, "Pastrell.TreeListCtrl", WS_BORDER | WS_TABSTOP, 153, 7, 140, 180)}},
            {kStation,
             "Alarm Control Station",
             WS_CHILD | WS_VISIBLE,
             0,
             0,
             200,
             120,
             "MS Sans Serif",
             8,
             {PushButton("Video verification", 1387, 7, 7, 80, 14), PushButton("Action", 1386, 90, 7, 60, 14),
              Control("", kHost, "Static", SS_BLACKFRAME, 7, 26, 186, 88)}},
            {kPageA, "", WS_CHILD, 0, 0, 186, 88, "MS Sans Serif", 8, {LText("Видео", 1, 4, 4, 100, 10)}},
            {kPageB, "", WS_CHILD, 0, 0, 186, 88, "MS Sans Serif", 8, {LText("Действие", 2, 4, 4, 100, 10)}},
            {kSheet,
             "Опции",
             WS_POPUP | WS_CAPTION | WS_VISIBLE,
             0,
             0,
             295,
             231,
             "MS Sans Serif",
             9,
             {Control("", kTree, "SysTreeView32",
                      TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS | WS_BORDER, 7, 7, 103,
                      217)}},
            {kPage1,
             "",
             WS_CHILD,
             0,
             0,
             170,
             190,
             "MS Sans Serif",
             8,
             {LText("Устройство", 3, 4, 4, 100, 10), EditText(kEdit, 4, 18, 100, 12)}},
            {kPage2, "", WS_CHILD, 0, 0, 170, 190, "MS Sans Serif", 8, {LText("Событие", 4, 4, 4, 100, 10)}},
        },
        {},
        {},
        {},
        {{kGreen, green.constData(), static_cast<size_t>(green.size())},
         {kYellow, yellow.constData(), static_cast<size_t>(yellow.size())}}};
    return s;
}

std::string ScratchDir() {
    static std::string dir = zyvtest::NewScratchFolder("zyv-uiviews");
    return dir;
}

class ViewsTest : public ::testing::Test {
protected:
    std::unique_ptr<zyvtest::TempRoot> root_;  // the test's isolated root
    void SetUp() override {
        root_ = std::make_unique<zyvtest::TempRoot>();
        ASSERT_TRUE(AfxWinInit());
        ASSERT_TRUE(ZyvRegisterTreeListClass());
        // SetUp runs for each test, but the initialiser of a static runs once in the program, so
        // the table is registered only by the first test. The table is itself static, so the
        // pointer handed over stays good for the later ones.
        static bool registered = [] {
            zyv::res::Register(&Resources());
            return true;
        }();
        (void)registered;
    }
    void TearDown() override { zyv::PumpUiEvents(); }
};

// ---- the virtual list ---------------------------------------------------------------

// The list's parent as the client's managers are: it keeps the rows' count and
// answers each cell it is asked for.
class CListOwner : public CDialog {
public:
    CListOwner() : CDialog(kListDlg) {}
    CQuickList list;
    CTreeListCtrl tree;
    // A set is ordered, so its first and last elements are the lowest and highest rows asked for.
    // Repeated requests leave no trace here, only in asked.
    std::set<int> askedRows;
    int asked = 0;
    std::vector<std::pair<UINT, int>> told;  // (message, row)
    std::vector<std::pair<UINT, LPARAM>> treeTold;
    std::vector<UINT> notified;
    std::vector<UINT> notifiedFlags;
    std::vector<CTreeListItem*> notifiedItems;
    // When set, the parent answers a check notice with a refusal.
    bool refuseCheck = false;
    CImageList* images = nullptr;  // row 2, column 0: image 0 of these
    CImageList* selectedImages = nullptr;
    std::vector<std::pair<std::string, bool>> texts;  // when given: each row's text in every column, bold

protected:
    BOOL OnInitDialog() override {
        // The base call comes first; the two members then attach to the controls that the template
        // created. The objects cannot be used for the controls before this.
        CDialog::OnInitDialog();
        list.SubclassDlgItem(kList, this);
        tree.SubclassDlgItem(kTreeList, this);
        return TRUE;
    }
    // The list passes a pointer to a cell record, and the answer is whatever this handler writes
    // into it. By default the text is "row/column", so cell (2, 1) reads "2/1", which the tooltip
    // test looks for.
    LRESULT OnGetItem(WPARAM, LPARAM lp) {
        auto* cell = reinterpret_cast<CQuickList::CListItemData*>(lp);
        ++asked;
        askedRows.insert(cell->GetItem());
        cell->m_text.Format("%d/%d", cell->GetItem(), cell->GetSubItem());
        // Rows beyond the given texts keep the default text, so texts may be empty or shorter than
        // the list.
        if (cell->GetItem() < static_cast<int>(texts.size())) {
            cell->m_text = texts[static_cast<size_t>(cell->GetItem())].first.c_str();
            cell->m_bold = texts[static_cast<size_t>(cell->GetItem())].second;
        }
        cell->m_tooltip = cell->m_text;
        // Only row 0 is red, and the selected colour is one for all rows. The drawing tests
        // compare pixels with just these values.
        cell->m_colors.m_backColor = cell->GetItem() == 0 ? RGB(255, 0, 0) : RGB(255, 255, 255);
        cell->m_colors.m_selectedBackColor = RGB(0, 0, 255);
        // Just one cell gets an image. With images left null no cell does, so the other tests see
        // text alone.
        if (images && cell->GetItem() == 2 && cell->GetSubItem() == 0) {
            cell->m_image.m_imageID = 0;
            cell->m_image.m_imageList = images;
            cell->m_image.m_selectedImageList = selectedImages;
        }
        return 0;
    }
    LRESULT OnClick(WPARAM, LPARAM lp) {
        // The parameter points to the row number and is not the number itself, so it is read at
        // once, while the message is being handled.
        told.emplace_back(WM_QUICKLIST_CLICK, *reinterpret_cast<const int*>(lp));
        return 0;
    }
    LRESULT OnActivate(WPARAM, LPARAM lp) {
        told.emplace_back(WM_QUICKLIST_DBLCLK, *reinterpret_cast<const int*>(lp));
        return 0;
    }
    LRESULT OnSelMouse(WPARAM, LPARAM lp) { return TreeTold(WM_TREELIST_SELCHANGE_MOUSE, lp); }
    LRESULT OnSelKey(WPARAM, LPARAM lp) { return TreeTold(WM_TREELIST_SELCHANGE_KEY, lp); }
    LRESULT OnSelCode(WPARAM, LPARAM lp) { return TreeTold(WM_TREELIST_SELCHANGE_CODE, lp); }
    // The three selection messages share this recorder. The message number tells what caused the
    // change, and the parameter is the item's pointer.
    LRESULT TreeTold(UINT m, LPARAM lp) {
        treeTold.emplace_back(m, lp);
        return 0;
    }
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override {
        // Until the sender's id is checked, only the header may be read: other controls send
        // structures without the fields of NMTREELIST.
        auto* nm = reinterpret_cast<NMTREELIST*>(lParam);
        if (nm->hdr.idFrom == kTreeList) {
            // The three vectors grow together, so their last elements belong to the same notice. A
            // test that clears only notified can still compare the last element of each.
            notified.push_back(nm->hdr.code);
            notifiedFlags.push_back(nm->uFlags);
            notifiedItems.push_back(nm->pItem);
            *pResult = (nm->hdr.code == TLN_ITEMCHECK && refuseCheck) ? -1 : 0;
            // TRUE means that the notice was handled and that the answer stands in pResult: -1
            // refuses a check, 0 lets it pass.
            return TRUE;
        }
        return CDialog::OnNotify(wParam, lParam, pResult);
    }
    DECLARE_MESSAGE_MAP()
};
// The map joins the list's messages to the handlers. Without the first entry the list would get no
// texts or colours from this parent.
BEGIN_MESSAGE_MAP(CListOwner, CDialog)
ON_MESSAGE(WM_QUICKLIST_GETLISTITEMDATA, OnGetItem)
ON_MESSAGE(WM_QUICKLIST_CLICK, OnClick)
ON_MESSAGE(WM_QUICKLIST_DBLCLK, OnActivate)
ON_MESSAGE(WM_TREELIST_SELCHANGE_MOUSE, OnSelMouse)
ON_MESSAGE(WM_TREELIST_SELCHANGE_KEY, OnSelKey)
ON_MESSAGE(WM_TREELIST_SELCHANGE_CODE, OnSelCode)
END_MESSAGE_MAP()

// The y of the middle of a list row (rows are of one height).
int RowY(CQuickList& list, int row) {
    // The rectangle is in the list's client coordinates, as the clicks sent to the list are.
    CRect r;
    EXPECT_TRUE(list.GetItemRect(row, &r, LVIR_BOUNDS));
    return r.CenterPoint().y;
}

TEST_F(ViewsTest, QuickListAsksOnlyForTheCellsItDraws) {
    CListOwner dlg;
    ASSERT_TRUE(dlg.Create(kListDlg));
    CQuickList& list = dlg.list;
    list.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES | LVS_EX_SUBITEMIMAGES);
    list.InsertColumn(0, "Имя", LVCFMT_LEFT, 60);
    list.InsertColumn(1, "Описание", LVCFMT_LEFT, 60);
    list.EnableToolTips(TRUE);
    // Only the number of rows is set. No row is stored, so each text has to be asked for when it
    // is drawn.
    list.SetItemCount(100000);
    zyv::PumpUiEvents();
    ASSERT_GT(dlg.asked, 0);
    int perPage = list.GetCountPerPage();
    ASSERT_GT(perPage, 0);
    // Two columns of the rows on screen (and a partly shown one), nothing more.
    EXPECT_LE(*dlg.askedRows.rbegin(), perPage + 1);
    // Two columns, the rows of a page with two to spare, and two paints: with 10 rows a page that
    // is 48 requests at most, against 200000 cells in the list.
    EXPECT_LE(dlg.asked, 2 * (perPage + 2) * 2);  // a repaint at most once more

    // Scrolled to the end: only the last rows are asked for.
    dlg.askedRows.clear();
    ASSERT_TRUE(list.EnsureVisible(99999, FALSE));
    zyv::PumpUiEvents();
    ASSERT_FALSE(dlg.askedRows.empty());
    // With 10 rows a page the lowest row allowed here is 99988. The set was cleared before
    // scrolling, so requests from the first page cannot hide a wrong one.
    EXPECT_GE(*dlg.askedRows.begin(), 99999 - perPage - 1);
    EXPECT_EQ(list.GetItemCount(), 100000);
    dlg.DestroyWindow();
}

TEST_F(ViewsTest, QuickListMadeByTheProgramAsksTooAndReportsItsId) {
    CListOwner dlg;
    ASSERT_TRUE(dlg.Create(kListDlg));
    CQuickList made;
    // This list does not come from the template: it is created directly, with an id of its own,
    // and has to find the parent's handler all the same.
    ASSERT_TRUE(made.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_OWNERDATA | LVS_SINGLESEL, CRect(0, 0, 200, 120),
                            &dlg, 1601));
    made.InsertColumn(0, "Имя", LVCFMT_LEFT, 100);
    made.SetItemCount(3);
    zyv::PumpUiEvents();
    // The exact set is safe to expect because the template's own list has no items in this test
    // and asks for nothing.
    EXPECT_EQ(dlg.askedRows, (std::set<int>{0, 1, 2}));
    made.DestroyWindow();
    dlg.DestroyWindow();
}

TEST_F(ViewsTest, QuickListDrawsTheColoursItsParentGives) {
    CListOwner dlg;
    ASSERT_TRUE(dlg.Create(kListDlg));
    // Columns of 100 and texts as short as "0/0" leave the pixel 90 from the left free of ink, so
    // it shows the background alone.
    dlg.list.InsertColumn(0, "Имя", LVCFMT_LEFT, 100);
    dlg.list.InsertColumn(1, "Время", LVCFMT_CENTER, 100);
    dlg.list.SetItemCount(5);
    zyv::PumpUiEvents();
    std::string path = ScratchDir() + "/quicklist.png";
    ASSERT_TRUE(zyv::GrabWindowToPng(dlg.list.GetSafeHwnd(), path.c_str()));
    QImage img(QString::fromStdString(path));
    ASSERT_FALSE(img.isNull());
    CRect r0, r1;
    ASSERT_TRUE(dlg.list.GetItemRect(0, &r0, LVIR_BOUNDS));
    ASSERT_TRUE(dlg.list.GetItemRect(1, &r1, LVIR_BOUNDS));
    // Row 0 on red, row 1 on white, near the right end of the cell (past the text).
    EXPECT_EQ(img.pixelColor(r0.left + 90, r0.CenterPoint().y), QColor(255, 0, 0));
    EXPECT_EQ(img.pixelColor(r1.left + 90, r1.CenterPoint().y), QColor(255, 255, 255));
    // The centred column's text lies in the middle of its cell.
    auto inked = [&](int from, int to) {
        // Any pixel that is not white counts as ink. The two pixels at the top and bottom of the
        // row are left out of the search.
        for (int x = from; x < to; ++x)
            for (int y = r1.top + 2; y < r1.bottom - 2; ++y)
                if (img.pixelColor(x, y) != QColor(255, 255, 255)) return true;
        return false;
    };
    // The second column runs from 100 to 200 with its middle at 150. The left part up to 125 must
    // be empty, and ink is expected between 135 and 165.
    EXPECT_FALSE(inked(r1.left + 102, r1.left + 125));
    EXPECT_TRUE(inked(r1.left + 135, r1.left + 165));
    // A selected row takes its selected colour.
    dlg.list.SetItemState(1, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    // The new state has to be painted before the window is grabbed again.
    zyv::PumpUiEvents();
    ASSERT_TRUE(zyv::GrabWindowToPng(dlg.list.GetSafeHwnd(), path.c_str()));
    img.load(QString::fromStdString(path));
    EXPECT_EQ(img.pixelColor(r1.left + 90, r1.CenterPoint().y), QColor(0, 0, 255));
    EXPECT_EQ(dlg.list.GetItemInFocus(), 1);
    dlg.DestroyWindow();
}

// Each cell's text is drawn as the painter draws a text at a point: placed
// by the column's alignment on the row's middle, elided where it does not
// fit, in the list's font or its bold form.
TEST_F(ViewsTest, QuickListDrawsEachTextAsThePainterDrawsIt) {
    CListOwner dlg;
    // The texts cover a name that fits, one too long for its column, trailing spaces that count in
    // the alignment, a bold row and a line mixing scripts that run in both directions.
    dlg.texts = {{"Регистратор 12", false},
                 {"Регистратор с очень длинным именем", false},
                 {"16  ", false},
                 {"[Sony] SNC-CH140", true},
                 {"Камера عربى 3", false}};
    ASSERT_TRUE(dlg.Create(kListDlg));
    CQuickList& list = dlg.list;
    // Each column has another alignment, so every text is checked in all three.
    const int fmts[] = {LVCFMT_LEFT, LVCFMT_RIGHT, LVCFMT_CENTER};
    for (int c = 0; c < 3; ++c) list.InsertColumn(c, "Имя", fmts[c], 90);
    list.SetItemCount(static_cast<int>(dlg.texts.size()));
    zyv::PumpUiEvents();
    QTableView* view = nullptr;
    // The list's own view is found among all widgets of the program. This relies on no other table
    // being visible; with several, the last one found would be used.
    for (QWidget* w : QApplication::allWidgets())
        if (auto* t = qobject_cast<QTableView*>(w); t && t->isVisible()) view = t;
    ASSERT_NE(view, nullptr);
    // The viewport is grabbed and not the whole window, because visualRect gives cell positions in
    // the viewport's coordinates.
    const QImage img = view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    for (int r = 0; r < static_cast<int>(dlg.texts.size()); ++r) {
        // Weight is set for each row from the text's flag, and the metrics are taken from that
        // font, since bold text has other widths.
        QFont font = view->font();
        font.setBold(dlg.texts[static_cast<size_t>(r)].second);
        const QFontMetrics metrics(font);
        for (int c = 0; c < 3; ++c) {
            SCOPED_TRACE(testing::Message() << "row " << r << ", column " << c);
            const QRect rc = view->visualRect(view->model()->index(r, c));
            // The painter's own text in the cell's text rectangle.
            QImage want(rc.size(), QImage::Format_RGB32);
            want.fill(r == 0 ? Qt::red : Qt::white);  // the owner's colours
            QPainter p(&want);
            p.setFont(font);
            // A COLORREF keeps red in its lowest byte, unlike Qt's packed colours, so the parts
            // are passed one by one.
            const COLORREF ink = GetSysColor(COLOR_WINDOWTEXT);
            p.setPen(QColor(GetRValue(ink), GetGValue(ink), GetBValue(ink)));
            // The text keeps 2 pixels free at either side, so a cell 90 wide leaves 86 for it.
            const QRect tr(2, 0, rc.width() - 4, rc.height());
            QString text = QString::fromStdString(dlg.texts[static_cast<size_t>(r)].first);
            if (metrics.horizontalAdvance(text) > tr.width())
                text = metrics.elidedText(text, Qt::ElideRight, tr.width());
            // Measured after shortening, so an elided text is aligned by the width that is really
            // drawn.
            const int advance = metrics.horizontalAdvance(text);
            // QRect's right() is the last pixel inside, hence the + 1. With tr 86 wide from 2 and
            // a text of 30, right alignment starts at 58, centred at 30 and left at 2.
            const int left = fmts[c] == LVCFMT_RIGHT    ? tr.right() + 1 - advance
                             : fmts[c] == LVCFMT_CENTER ? tr.left() + (tr.width() - advance) / 2
                                                        : tr.left();
            p.setClipRect(tr);
            // Drawing at a point takes the baseline, not the top. A height of 20 with a font 14
            // high and an ascent of 11 gives 3 + 11 = 14.
            p.drawText(QPoint(left, (tr.height() - metrics.height()) / 2 + metrics.ascent()), text);
            p.end();
            const QImage got = img.copy(rc);
            int differ = 0;
            // A column may reach past the edge of the grabbed image, where there is nothing to
            // compare, so the last pixel compared is the nearer of the text's end and the image's.
            const int right = std::min(tr.right(), img.width() - 1 - rc.left());  // on screen
            for (int y = 0; y < rc.height(); ++y)
                for (int x = tr.left(); x <= right; ++x) differ += got.pixel(x, y) != want.pixel(x, y);
            // Not one pixel may differ. Text that is placed, shortened or weighted otherwise than
            // by the steps above shows up here.
            EXPECT_EQ(differ, 0);
        }
    }
    dlg.DestroyWindow();
}

TEST_F(ViewsTest, QuickListDrawsTheImageOfTheRowsState) {
    CListOwner dlg;
    CImageList normal, selected;
    // The last colour is the mask. It occurs in neither picture, so both are drawn whole.
    ASSERT_TRUE(normal.Create(kGreen, 16, 1, RGB(255, 0, 255)));
    ASSERT_TRUE(selected.Create(kYellow, 16, 1, RGB(255, 0, 255)));
    // The dialog keeps plain pointers to the two lists. Its window is therefore destroyed at the
    // end of the test, while both lists are still alive.
    dlg.images = &normal;
    dlg.selectedImages = &selected;
    ASSERT_TRUE(dlg.Create(kListDlg));
    dlg.list.InsertColumn(0, "Имя", LVCFMT_LEFT, 100);
    dlg.list.SetItemCount(4);
    zyv::PumpUiEvents();
    std::string path = ScratchDir() + "/quicklist-images.png";
    CRect r;
    ASSERT_TRUE(dlg.list.GetItemRect(2, &r, LVIR_BOUNDS));
    // Each call grabs the window afresh, so the result is the state at that moment. An offset of 8
    // falls in the middle of the 16-pixel image.
    auto at = [&](int dx) {
        EXPECT_TRUE(zyv::GrabWindowToPng(dlg.list.GetSafeHwnd(), path.c_str()));
        QImage img(QString::fromStdString(path));
        return img.pixelColor(r.left + dx, r.CenterPoint().y);
    };
    EXPECT_EQ(at(8), QColor(0, 200, 0));
    dlg.list.SetItemState(2, LVIS_SELECTED, LVIS_SELECTED);
    zyv::PumpUiEvents();
    EXPECT_EQ(at(8), QColor(255, 255, 0));
    dlg.DestroyWindow();
}

TEST_F(ViewsTest, QuickListReportsClicksMovesAndActivations) {
    CListOwner dlg;
    ASSERT_TRUE(dlg.Create(kListDlg));
    CQuickList& list = dlg.list;
    list.InsertColumn(0, "Имя", LVCFMT_LEFT, 100);
    list.SetItemCount(10);
    zyv::PumpUiEvents();

    ASSERT_TRUE(zyv::ClickWindow(list.GetSafeHwnd(), 20, RowY(list, 2)));
    ASSERT_FALSE(dlg.told.empty());
    EXPECT_EQ(dlg.told.back(), std::make_pair(UINT(WM_QUICKLIST_CLICK), 2));
    EXPECT_EQ(list.GetItemInFocus(), 2);

    ASSERT_TRUE(zyv::PressKey(list.GetSafeHwnd(), VK_DOWN));
    zyv::PumpUiEvents();
    // Moving with the keyboard is reported by the same message as a click, so the parent need not
    // tell them apart.
    EXPECT_EQ(dlg.told.back(), std::make_pair(UINT(WM_QUICKLIST_CLICK), 3));
    EXPECT_EQ(list.GetItemInFocus(), 3);

    ASSERT_TRUE(zyv::DoubleClickWindow(list.GetSafeHwnd(), 20, RowY(list, 4)));
    EXPECT_EQ(dlg.told.back(), std::make_pair(UINT(WM_QUICKLIST_DBLCLK), 4));

    // Below the last row: a click on no row.
    CRect client;
    // Ten rows have to leave the bottom of the list empty for this click. The parent still gets a
    // message, with -1 as the row.
    list.GetClientRect(&client);
    ASSERT_TRUE(zyv::ClickWindow(list.GetSafeHwnd(), 20, client.bottom - 4));
    EXPECT_EQ(dlg.told.back(), std::make_pair(UINT(WM_QUICKLIST_CLICK), -1));
    dlg.DestroyWindow();
}

TEST_F(ViewsTest, QuickListShowsTheCellsTooltipOnlyWhenEnabled) {
    CListOwner dlg;
    ASSERT_TRUE(dlg.Create(kListDlg));
    CQuickList& list = dlg.list;
    list.InsertColumn(0, "Имя", LVCFMT_LEFT, 60);
    list.InsertColumn(1, "Описание", LVCFMT_LEFT, 60);
    list.SetItemCount(10);
    zyv::PumpUiEvents();
    QTableView* view = nullptr;
    for (QWidget* w : QApplication::allWidgets())
        if (auto* t = qobject_cast<QTableView*>(w); t && t->isVisible()) view = t;
    ASSERT_NE(view, nullptr);
    // The middle of row 2, column 1, in viewport coordinates. The event below needs the same point
    // in screen coordinates as well.
    QPoint at = view->visualRect(view->model()->index(2, 1)).center();
    auto hover = [&] {
        QHelpEvent e(QEvent::ToolTip, at, view->viewport()->mapToGlobal(at));
        // sendEvent returns only after the event has been handled, so the tooltip can be read at
        // once without waiting for a hover delay.
        QApplication::sendEvent(view->viewport(), &e);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    EXPECT_EQ(hover(), QString());
    list.EnableToolTips(TRUE);
    EXPECT_EQ(hover(), QString("2/1"));
    // The tooltip belongs to the whole application and would otherwise still be there in the next
    // test.
    QToolTip::hideText();
    dlg.DestroyWindow();
}

// ---- the tree-list -----------------------------------------------------------------

// The y of a tree-list row found by hit-testing down the first column.
int TreeRowY(CTreeListCtrl& tree, CTreeListItem* item) {
    CRect client;
    tree.GetClientRect(&client);
    // The first hit going down is the row's top pixel, and 4 more leads safely inside the row. If
    // the item is never hit, because it is hidden under a collapsed parent or scrolled away, the
    // result is -1, and tests use that as proof that it is not shown.
    for (int y = 0; y < client.bottom; ++y) {
        UINT flags = 0;
        if (tree.HitTest(CPoint(60, y), &flags) == item) return y + 4;
    }
    return -1;
}

TEST_F(ViewsTest, TreeListHoldsRowsColumnsAndWalks) {
    CListOwner dlg;
    ASSERT_TRUE(dlg.Create(kListDlg));
    CTreeListCtrl& tree = dlg.tree;
    tree.SetStyle(0x7F7FC1);
    EXPECT_EQ(tree.InsertColumn("Действие", 0x104144, 110), 0);
    EXPECT_EQ(tree.InsertColumn("Устройство", 0x104144, 80), 1);
    EXPECT_TRUE(tree.SetColumnModify(0));
    EXPECT_TRUE(tree.SetColumnWidth(1, 95));
    EXPECT_EQ(tree.GetColumnWidth(0), 110);
    EXPECT_EQ(tree.GetColumnWidth(1), 95);
    // Only columns 0 and 1 exist, so a width for column 5 is refused.
    EXPECT_FALSE(tree.SetColumnWidth(5, 10));

    CTreeListItem* mail = tree.InsertItem("Отправка e-mail");
    CTreeListItem* ftp = tree.InsertItem("Отправка изображения на FTP-сервер", TLI_ROOT);
    ASSERT_TRUE(mail && ftp);
    // The second argument gives the bits to set and the third the bits to clear. Here both 0x30
    // bits are cleared, as the next line confirms.
    EXPECT_TRUE(tree.SetItemState(mail, 0, 0x30));
    EXPECT_EQ(tree.GetItemState(mail, 0x30), 0u);
    CTreeListItem* a = tree.InsertItem("Письмо 1", mail);
    CTreeListItem* b = tree.InsertItem("Письмо 2", mail, TLI_LAST);
    EXPECT_TRUE(tree.SetItemText(a, "Камера 1", 1));
    EXPECT_TRUE(tree.SetItemData(b, 0x1234));
    EXPECT_TRUE(tree.SetItemImage(mail, 16, 16, 16, 16));
    EXPECT_TRUE(tree.Expand(mail, TLE_EXPAND));
    EXPECT_TRUE(tree.GetItemState(mail, TLIS_EXPANDED));

    // The walk the client does: roots, their children, texts by column.
    EXPECT_EQ(tree.GetRootItem(), mail);
    EXPECT_EQ(tree.GetNextItem(mail, TLGN_NEXT), ftp);
    EXPECT_EQ(tree.GetNextItem(ftp, TLGN_NEXT), nullptr);
    EXPECT_EQ(tree.GetChildItem(mail), a);
    EXPECT_EQ(tree.GetNextSiblingItem(a), b);
    EXPECT_EQ(tree.GetParentItem(b), mail);
    EXPECT_EQ(tree.GetParentItem(mail), nullptr);
    EXPECT_EQ(tree.GetItemText(a), CString("Письмо 1"));
    EXPECT_EQ(tree.GetItemText(a, 1), CString("Камера 1"));
    // A column that was never given a text reads as empty.
    EXPECT_EQ(tree.GetItemText(b, 1), CString(""));
    EXPECT_EQ(tree.GetItemData(b), DWORD_PTR(0x1234));
    // The count covers all levels, two roots and two children, while GetChildCount looks at one
    // parent only.
    EXPECT_EQ(tree.GetCount(), 4);
    EXPECT_EQ(tree.GetChildCount(mail), 2);
    // A first-placed row goes before its siblings.
    CTreeListItem* first = tree.InsertItem("Первое", TLI_ROOT, TLI_FIRST);
    EXPECT_EQ(tree.GetRootItem(), first);
    EXPECT_EQ(tree.GetNextItem(first, TLGN_NEXT), mail);

    // Emptied: the old rows are refused, not followed.
    EXPECT_TRUE(tree.DeleteAllItems());
    EXPECT_EQ(tree.GetCount(), 0);
    EXPECT_EQ(tree.GetRootItem(), nullptr);
    // The pointers a and mail now stand for rows that no longer exist. A setter answers FALSE, a
    // getter an empty text, and inserting below such a row gives null.
    EXPECT_FALSE(tree.SetItemText(a, "x"));
    EXPECT_EQ(tree.GetItemText(a), CString(""));
    EXPECT_EQ(tree.InsertItem("под удалённым", mail), nullptr);
    dlg.DestroyWindow();
}

TEST_F(ViewsTest, TreeListTellsSelectionsByMouseKeyAndCode) {
    CListOwner dlg;
    ASSERT_TRUE(dlg.Create(kListDlg));
    CTreeListCtrl& tree = dlg.tree;
    tree.SetStyle(0x677FF1);
    tree.InsertColumn("Имя", 0x104144, 110);
    tree.InsertColumn("сокращение", 0x104144, 84);
    CTreeListItem* cams = tree.InsertItem("Камера");
    CTreeListItem* c1 = tree.InsertItem("NVR. Камера 1", cams);
    CTreeListItem* c2 = tree.InsertItem("NVR. Камера 2", cams);
    tree.SetItemText(c1, "CA-1", 1);
    tree.Expand(cams, TLE_EXPAND);
    // The expanded rows are laid out before the test looks for them by hit-testing.
    zyv::PumpUiEvents();

    // A selection made by the program is told as well, under its own message, so a parent can tell
    // it from one made by the user.
    ASSERT_TRUE(tree.SelectItem(c1));
    ASSERT_FALSE(dlg.treeTold.empty());
    EXPECT_EQ(dlg.treeTold.back().first, UINT(WM_TREELIST_SELCHANGE_CODE));
    EXPECT_EQ(dlg.treeTold.back().second, reinterpret_cast<LPARAM>(c1));
    EXPECT_EQ(tree.GetSelectedItem(), c1);

    int y = TreeRowY(tree, c2);
    ASSERT_GT(y, 0);
    // Cleared so that the click alone fills it, and an earlier notice cannot pass for the click's.
    dlg.notified.clear();
    ASSERT_TRUE(zyv::ClickWindow(tree.GetSafeHwnd(), 60, y));
    EXPECT_EQ(dlg.treeTold.back().first, UINT(WM_TREELIST_SELCHANGE_MOUSE));
    EXPECT_EQ(dlg.treeTold.back().second, reinterpret_cast<LPARAM>(c2));
    ASSERT_FALSE(dlg.notified.empty());
    EXPECT_EQ(dlg.notified.back(), UINT(NM_CLICK));
    EXPECT_EQ(dlg.notifiedItems.back(), c2);
    // The click at x = 60 may fall on the icon or on the text, depending on the indent; either
    // flag will do.
    EXPECT_TRUE(dlg.notifiedFlags.back() & (TVHT_ONITEMLABEL | TVHT_ONITEMICON));

    // The click left c2 selected, so one step up selects c1 and is told as a keyboard change.
    ASSERT_TRUE(zyv::PressKey(tree.GetSafeHwnd(), VK_UP));
    EXPECT_EQ(dlg.treeTold.back().first, UINT(WM_TREELIST_SELCHANGE_KEY));
    EXPECT_EQ(dlg.treeTold.back().second, reinterpret_cast<LPARAM>(c1));
    EXPECT_EQ(tree.GetSelectedItem(), c1);

    // Collapsing tells the parent; the hidden rows can no longer be hit.
    dlg.notified.clear();
    EXPECT_TRUE(tree.Expand(cams, TLE_COLLAPSE));
    ASSERT_FALSE(dlg.notified.empty());
    EXPECT_EQ(dlg.notified.back(), UINT(TLN_ITEMEXPANDED));
    // TreeRowY finds a row only where it is on screen, so -1 shows that the child went away with
    // its parent's branch.
    EXPECT_EQ(TreeRowY(tree, c2), -1);
    dlg.DestroyWindow();
}

TEST_F(ViewsTest, TreeListCheckBoxesOnTheRowsThatShowThemAndTheParentMayRefuse) {
    CListOwner dlg;
    ASSERT_TRUE(dlg.Create(kListDlg));
    CTreeListCtrl& tree = dlg.tree;
    tree.SetStyle(0x2F0041);  // check boxes, no column titles
    tree.InsertColumn("Name", 0x104144, 120);
    CTreeListItem* dev = tree.InsertItem("NVR");
    // 48 is the 0x30 of the test above. With these bits cleared a row has no check box; with them
    // set, as for the camera below, it has one.
    tree.SetItemState(dev, 0, 48);
    CTreeListItem* cam = tree.InsertItem("Камера 1", dev);
    tree.SetItemState(cam, 48, 0);
    tree.Expand(dev, TLE_EXPAND);
    zyv::PumpUiEvents();

    int y = TreeRowY(tree, cam);
    ASSERT_GT(y, 0);
    // Where the check box is: the left of the row's cell.
    int boxX = -1;
    // The search stops at the first x that hits the box, and 6 more leads inside it. If no box is
    // found, boxX stays -1 and the test ends at the assertion.
    for (int x = 0; x < 120 && boxX < 0; ++x) {
        UINT flags = 0;
        if (tree.HitTest(CPoint(x, y), &flags) == cam && (flags & TVHT_ONITEMSTATEICON)) boxX = x + 6;
    }
    ASSERT_GT(boxX, 0);
    UINT devFlags = 0;
    int devY = TreeRowY(tree, dev);
    for (int x = 0; x < 120; ++x) {
        UINT flags = 0;
        // The flags of the whole row are gathered, so a box anywhere in its first 120 pixels would
        // show in the check that follows.
        if (tree.HitTest(CPoint(x, devY), &flags) == dev) devFlags |= flags;
    }
    EXPECT_FALSE(devFlags & TVHT_ONITEMSTATEICON);  // the device row shows no box

    dlg.refuseCheck = true;
    ASSERT_TRUE(zyv::ClickWindow(tree.GetSafeHwnd(), boxX, y));
    EXPECT_FALSE(tree.GetCheck(cam));
    ASSERT_FALSE(dlg.notified.empty());
    // The notice is searched for and not expected last, since the same click may send others after
    // it. It has to be sent even though the answer is a refusal.
    EXPECT_NE(std::find(dlg.notified.begin(), dlg.notified.end(), UINT(TLN_ITEMCHECK)), dlg.notified.end());

    dlg.refuseCheck = false;
    ASSERT_TRUE(zyv::ClickWindow(tree.GetSafeHwnd(), boxX, y));
    EXPECT_TRUE(tree.GetCheck(cam));
    // The program can change the check itself, and the new state is read back at once.
    EXPECT_TRUE(tree.SetCheck(cam, FALSE));
    EXPECT_FALSE(tree.GetCheck(cam));
    dlg.DestroyWindow();
}

TEST_F(ViewsTest, TreeListWithAHundredThousandRows) {
    CListOwner dlg;
    ASSERT_TRUE(dlg.Create(kListDlg));
    CTreeListCtrl& tree = dlg.tree;
    tree.SetStyle(0x677FC1);
    tree.InsertColumn("Имя", 0x104144, 120);
    tree.InsertColumn("сокращение", 0x104144, 60);
    CTreeListItem* roots[4];
    CTreeListItem* last = nullptr;
    for (int r = 0; r < 4; ++r) {
        roots[r] = tree.InsertItem("Камера");
        // Four roots with 25000 children each make 100004 rows, enough for a slow insert or walk
        // to be felt in the test's time.
        for (int i = 0; i < 25000; ++i) {
            last = tree.InsertItem("NVR. Камера", roots[r]);
            tree.SetItemText(last, "CA", 1);
        }
        tree.Expand(roots[r], TLE_EXPAND);
    }
    EXPECT_EQ(tree.GetCount(), 100004);
    EXPECT_EQ(tree.GetChildCount(roots[3]), 25000);
    ASSERT_TRUE(tree.SelectItem(last));
    zyv::PumpUiEvents();
    EXPECT_EQ(tree.GetSelectedItem(), last);
    // Selecting the last row by code must also scroll to it, or hit-testing would not find it. The
    // first child of the first root has then left the screen.
    EXPECT_GT(TreeRowY(tree, last), 0);  // scrolled to the very end
    EXPECT_EQ(TreeRowY(tree, tree.GetChildItem(roots[0])), -1);
    dlg.DestroyWindow();
}

TEST_F(ViewsTest, TreeListWithSeveralSelectableRowsGivesThemInOrder) {
    CListOwner dlg;
    ASSERT_TRUE(dlg.Create(kListDlg));
    CTreeListCtrl& tree = dlg.tree;
    tree.SetStyle(0x677FD1);
    tree.InsertColumn("Имя", 0x104144, 120);
    CTreeListItem* root = tree.InsertItem("Камера");
    std::vector<CTreeListItem*> rows;
    for (int i = 0; i < 4; ++i) rows.push_back(tree.InsertItem("c", root));
    tree.Expand(root, TLE_EXPAND);
    // Without a third argument nothing is cleared. Row 2 is selected before row 0 on purpose, to
    // show that the walk below follows the order in the tree and not the order of selecting.
    EXPECT_TRUE(tree.SetItemState(rows[2], TLIS_SELECTED));
    EXPECT_TRUE(tree.SetItemState(rows[0], TLIS_SELECTED));
    EXPECT_EQ(tree.GetSelectedCount(), 2);
    // Starting from null gives the first selected row, and null comes back after the last one.
    EXPECT_EQ(tree.GetNextItem(nullptr, TLGN_NEXTSELECT), rows[0]);
    EXPECT_EQ(tree.GetNextItem(rows[0], TLGN_NEXTSELECT), rows[2]);
    EXPECT_EQ(tree.GetNextItem(rows[2], TLGN_NEXTSELECT), nullptr);
    dlg.DestroyWindow();
}

// ---- the stacked dialog -------------------------------------------------------------

class CStackPage : public TStackedPage {
public:
    // The log belongs to the station, which creates the page and passes the pointer on, so it must
    // exist whenever a page writes to it.
    CStackPage(UINT id, CWnd* parent, std::vector<std::string>* log) : TStackedPage(id, parent), m_log(log) {}
    void OnCreatePage() override { m_log->push_back("create " + std::to_string(m_nIDTemplate)); }
    void OnDestroyPage() override { m_log->push_back("destroy " + std::to_string(m_nIDTemplate)); }
    std::vector<std::string>* m_log;
};

class CStation : public TStackedDialog {
public:
    // The base takes the placeholder control's id before the dialog template's id; the pages are
    // laid over that control.
    explicit CStation(CWnd* parent) : TStackedDialog(kHost, kStation, parent) {}
    std::vector<std::pair<UINT, BOOL>> changes;
    std::vector<std::string> log;

protected:
    TStackedPage* CreatePage(UINT id) override {
        // The base calls this for each page added. The new object is handed over to it and is not
        // deleted here. Null for an unknown id makes AddPage fail, as 999 shows below.
        if (id == kPageA || id == kPageB) return new CStackPage(id, this, &log);
        return nullptr;
    }
    void OnPageChanged(UINT id, BOOL activated) override { changes.emplace_back(id, activated); }
};

TEST_F(ViewsTest, StackedDialogShowsOnePageAtATimeInThePlaceholder) {
    CWnd frame;
    ASSERT_TRUE(
        frame.CreateEx(0, "ZyvWnd", "frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 500, 300, HWND(), HMENU()));
    {
        // The block ends the station, and with it the pages, before the frame's window is
        // destroyed.
        CStation station(&frame);
        ASSERT_TRUE(station.Create(kStation, &frame));
        TStackedPageHelper* a = station.AddPage(kPageA, 0, 0, 0);
        TStackedPageHelper* b = station.AddPage(kPageB, 0, 0, 0);
        ASSERT_TRUE(a && b);
        EXPECT_EQ(station.AddPage(999, 0, 0, 0), nullptr);     // no page object for it
        EXPECT_EQ(station.AddPage(kPageA, 0, 0, 0), nullptr);  // already there
        // AddPage makes the page's window at once, but the page is not shown until SetPage.
        ASSERT_TRUE(::IsWindow(a->GetPage()->GetSafeHwnd()));
        EXPECT_EQ(station.GetPage(kPageB), b);
        EXPECT_EQ(station.GetPage(999), nullptr);
        EXPECT_FALSE(station.GetDlgItem(kHost)->IsWindowVisible());

        ASSERT_TRUE(station.SetPage(kPageA));
        EXPECT_TRUE(a->GetPage()->IsWindowVisible());
        EXPECT_FALSE(b->GetPage()->IsWindowVisible());
        ASSERT_TRUE(station.SetPage(kPageB));
        EXPECT_FALSE(a->GetPage()->IsWindowVisible());
        EXPECT_TRUE(b->GetPage()->IsWindowVisible());
        EXPECT_FALSE(station.SetPage(999));
        // The first page shown gives one notice. A change gives two, the old page leaving before
        // the new one arrives, and the refused 999 gives none.
        std::vector<std::pair<UINT, BOOL>> expected{{kPageA, TRUE}, {kPageA, FALSE}, {kPageB, TRUE}};
        EXPECT_EQ(station.changes, expected);

        // The page lies where the placeholder was.
        CRect place, page;
        // The placeholder is hidden but keeps its place. Both rectangles are in screen coordinates
        // and can be compared directly.
        station.GetDlgItem(kHost)->GetWindowRect(&place);
        b->GetPage()->GetWindowRect(&page);
        EXPECT_EQ(page, place);

        // The handle is copied first, since it cannot be asked from the page after the station is
        // destroyed.
        HWND pageWnd = b->GetPage()->GetSafeHwnd();
        station.DestroyWindow();
        EXPECT_FALSE(::IsWindow(pageWnd));
        // Pages are destroyed in the order they were added. 706 and 707 are kPageA and kPageB.
        std::vector<std::string> lived{"create 706", "create 707", "destroy 706", "destroy 707"};
        EXPECT_EQ(station.log, lived);
    }
    frame.DestroyWindow();
}

// ---- the tree property sheet --------------------------------------------------------

struct SheetLog {
    std::vector<std::string> lines;
};

class COptionPage : public CEZPropertyPage {
public:
    COptionPage(UINT id, const char* name, SheetLog* log) : CEZPropertyPage(id), m_name(name), m_log(log) {}
    // Stands for an edit by the user, so tests can mark a page as changed without touching its
    // controls.
    void Change() { SetModified(TRUE); }
    // A page writes its rows only when it was changed; the base clears the flag.
    BOOL OnApply() override {
        // The flag is read before the base call, which clears it; the other way round nothing
        // would ever be logged as saved. The query in between makes the other pages write their
        // own lines.
        if (IsModified()) m_log->lines.push_back(m_name + " saved");
        QuerySiblings(1, 0);
        return CEZPropertyPage::OnApply();
    }
    void OnOK() override {
        // Unlike OnApply this sends no query, so in the log an OK can be told from an Apply.
        if (IsModified()) m_log->lines.push_back(m_name + " saved");
        CEZPropertyPage::OnOK();
    }

protected:
    LRESULT OnQuerySiblings(WPARAM, LPARAM) {
        m_log->lines.push_back(m_name + " queried");
        // With PSM_QUERYSIBLINGS, 0 lets the query go on to further pages.
        return 0;
    }
    DECLARE_MESSAGE_MAP()
    std::string m_name;
    SheetLog* m_log;
};
BEGIN_MESSAGE_MAP(COptionPage, CEZPropertyPage)
ON_MESSAGE(PSM_QUERYSIBLINGS, OnQuerySiblings)
END_MESSAGE_MAP()

class COptionsSheet : public CEZOptionsDlg {
public:
    explicit COptionsSheet(SheetLog* log)
        : CEZOptionsDlg(kSheet, nullptr, "", 1), device(kPage1, "device", log), event(kPage2, "event", log) {
        // The texts for OK, Cancel and Apply, in this order, are set before the window is made.
        SetButtonResourceID(101, 102, 103);
    }
    COptionPage device, event;
    HTREEITEM root = nullptr;

    BOOL OnInitDialog() override {
        CEZOptionsDlg::OnInitDialog();
        // The tree has to be attached before anything is inserted. The root item must exist before
        // AddPage, which names the parent by its text, "Опции"; the tests then find the pages as
        // its children.
        SetTreeCtrl(kTree, "Страницы");
        root = m_TreeCtrl.InsertItem("Опции");
        AddPage(&device, "Устройство", "Опции", 2, 2);
        AddPage(&event, "Событие", "Опции", 3, 3);
        m_TreeCtrl.Expand(root, TVE_EXPAND);
        return TRUE;
    }
};

TEST_F(ViewsTest, OptionsSheetShowsThePageOfTheChosenItemAndAppliesEveryChangedPage) {
    SheetLog log;
    COptionsSheet sheet(&log);
    ASSERT_TRUE(sheet.Create(kSheet));
    CTreeCtrl& tree = sheet.m_TreeCtrl;
    HTREEITEM deviceItem = tree.GetChildItem(sheet.root);
    ASSERT_TRUE(deviceItem);
    EXPECT_EQ(tree.GetItemText(deviceItem), CString("Устройство"));
    HTREEITEM eventItem = tree.GetNextSiblingItem(deviceItem);
    EXPECT_EQ(tree.GetItemText(eventItem), CString("Событие"));
    CString text;
    sheet.GetDlgItem(IDOK)->GetWindowText(text);
    EXPECT_EQ(text, CString("Принять"));
    sheet.GetDlgItem(ID_APPLY_NOW)->GetWindowText(text);
    EXPECT_EQ(text, CString("Применить"));
    CWnd* apply = sheet.GetDlgItem(ID_APPLY_NOW);
    // Apply stays disabled as long as no page has reported a change.
    EXPECT_FALSE(apply->IsWindowEnabled());

    // Choosing an item shows its page, made now, right of the tree.
    EXPECT_EQ(sheet.device.GetSafeHwnd(), HWND());
    tree.SelectItem(deviceItem);
    ASSERT_EQ(sheet.GetActivePage(), &sheet.device);
    ASSERT_TRUE(::IsWindow(sheet.device.GetSafeHwnd()));
    EXPECT_TRUE(sheet.device.IsWindowVisible());
    CRect treeRect, pageRect;
    tree.GetWindowRect(&treeRect);
    sheet.device.GetWindowRect(&pageRect);
    EXPECT_GE(pageRect.left, treeRect.right);
    tree.SelectItem(eventItem);
    EXPECT_EQ(sheet.GetActivePage(), &sheet.event);
    EXPECT_FALSE(sheet.device.IsWindowVisible());
    // The root has no page: none is shown.
    tree.SelectItem(sheet.root);
    EXPECT_EQ(sheet.GetActivePage(), nullptr);
    EXPECT_FALSE(sheet.event.IsWindowVisible());

    // A change enables Apply; Apply reaches every page made, the one shown
    // or not, and each changed page is saved once.
    sheet.device.Change();
    sheet.event.Change();
    EXPECT_TRUE(apply->IsWindowEnabled());
    // The command is sent as a press of the button would send it: the id and the click code in the
    // first parameter, the button's window in the second.
    sheet.SendMessage(WM_COMMAND, MAKEWPARAM(ID_APPLY_NOW, BN_CLICKED), (LPARAM)HwndToValue(apply->GetSafeHwnd()));
    EXPECT_FALSE(apply->IsWindowEnabled());
    // Each page in turn saves and then queries the other: device saves and event hears of it, then
    // event saves and device hears of it.
    std::vector<std::string> applied{"device saved", "event queried", "event saved", "device queried"};
    EXPECT_EQ(log.lines, applied);
    log.lines.clear();
    sheet.SendMessage(WM_COMMAND, MAKEWPARAM(ID_APPLY_NOW, BN_CLICKED), (LPARAM)HwndToValue(apply->GetSafeHwnd()));
    // The flags are now clear, so no page saves, but both still send their queries.
    std::vector<std::string> again{"event queried", "device queried"};
    EXPECT_EQ(log.lines, again);  // nothing saved a second time

    // OK while another page is shown still saves the changed one, once.
    log.lines.clear();
    sheet.device.Change();
    tree.SelectItem(eventItem);
    sheet.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    // The changed page is not the one shown, and it is saved all the same. No "queried" line
    // appears because OK does not pass through OnApply.
    std::vector<std::string> kept{"device saved"};
    EXPECT_EQ(log.lines, kept);
    EXPECT_FALSE(sheet.device.IsModified());
    // OK may already have ended the window, so it is destroyed only if it still exists.
    if (::IsWindow(sheet.GetSafeHwnd())) sheet.DestroyWindow();
}

TEST_F(ViewsTest, EnterInAPagePressesTheSheetsOk) {
    SheetLog log;
    COptionsSheet sheet(&log);
    ASSERT_TRUE(sheet.Create(kSheet));
    HTREEITEM deviceItem = sheet.m_TreeCtrl.GetChildItem(sheet.root);
    // Only the device page is chosen, so it is the only one that has a window in this test.
    sheet.m_TreeCtrl.SelectItem(deviceItem);
    ASSERT_EQ(sheet.GetActivePage(), &sheet.device);
    sheet.device.Change();
    CWnd* edit = sheet.device.GetDlgItem(kEdit);
    ASSERT_NE(edit, nullptr);
    edit->SetFocus();
    // The key goes to the edit box, a child of the page, and has to find its way up to the sheet
    // that holds the page.
    ASSERT_TRUE(zyv::PressKey(edit->GetSafeHwnd(), VK_RETURN));
    zyv::PumpUiEvents();
    // Pumped a second time, so that work posted during the first round is done before the checks.
    zyv::PumpUiEvents();
    // The page's change was kept through the sheet's OK (the other page was
    // never made, so no query reaches it), and the sheet ended.
    std::vector<std::string> kept{"device saved"};
    EXPECT_EQ(log.lines, kept);
    EXPECT_FALSE(sheet.IsWindowVisible());
    if (::IsWindow(sheet.GetSafeHwnd())) sheet.DestroyWindow();
}

// ---- one picture of the four --------------------------------------------------------

TEST_F(ViewsTest, PictureOfTheFourControls) {
    CListOwner dlg;
    ASSERT_TRUE(dlg.Create(kListDlg));
    dlg.list.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    dlg.list.InsertColumn(0, "Имя", LVCFMT_LEFT, 70);
    dlg.list.InsertColumn(1, "Описание", LVCFMT_LEFT, 70);
    // The full 100000 rows cost nothing here, as only the visible cells are asked for.
    dlg.list.SetItemCount(100000);
    dlg.tree.SetStyle(0x7F7FC1);
    dlg.tree.InsertColumn("Действие", 0x104144, 120);
    dlg.tree.InsertColumn("Устройство", 0x104144, 80);
    CTreeListItem* kind = dlg.tree.InsertItem("Отправка e-mail");
    dlg.tree.SetItemState(kind, 0, 0x30);
    CTreeListItem* row = dlg.tree.InsertItem("Письмо дежурному", kind);
    dlg.tree.SetItemState(row, 0, 0x30);
    dlg.tree.SetItemText(row, "NVR-1", 1);
    dlg.tree.Expand(kind, TLE_EXPAND);
    zyv::PumpUiEvents();
    std::string lists = ScratchDir() + "/views-lists.png";
    // The list and the tree-list stand in one dialog, so three grabs are enough for the four
    // controls.
    ASSERT_TRUE(zyv::GrabWindowToPng(dlg.GetSafeHwnd(), lists.c_str()));

    CWnd frame;
    ASSERT_TRUE(
        frame.CreateEx(0, "ZyvWnd", "frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 420, 260, HWND(), HMENU()));
    CStation station(&frame);
    ASSERT_TRUE(station.Create(kStation, &frame));
    station.AddPage(kPageA);
    station.SetPage(kPageA);
    SheetLog log;
    COptionsSheet sheet(&log);
    ASSERT_TRUE(sheet.Create(kSheet));
    sheet.m_TreeCtrl.SelectItem(sheet.m_TreeCtrl.GetChildItem(sheet.root));
    zyv::PumpUiEvents();
    std::string stacked = ScratchDir() + "/views-stacked.png", options = ScratchDir() + "/views-sheet.png";
    ASSERT_TRUE(zyv::GrabWindowToPng(frame.GetSafeHwnd(), stacked.c_str()));
    ASSERT_TRUE(zyv::GrabWindowToPng(sheet.GetSafeHwnd(), options.c_str()));

    // The four side by side in one picture.
    QImage parts[3] = {QImage(QString::fromStdString(lists)), QImage(QString::fromStdString(stacked)),
                       QImage(QString::fromStdString(options))};
    // The total is as wide as all parts together and as high as the tallest: 300 x 200 beside 400
    // x 300 needs 700 x 300. Shorter parts leave grey below them.
    int w = 0, h = 0;
    for (const QImage& p : parts) {
        ASSERT_FALSE(p.isNull());
        w += p.width();
        h = std::max(h, p.height());
    }
    QImage all(w, h, QImage::Format_RGB32);
    all.fill(Qt::gray);
    {
        // The block ends the painter, so that drawing is finished before the image is saved.
        QPainter p(&all);
        int x = 0;
        for (const QImage& part : parts) {
            p.drawImage(x, 0, part);
            x += part.width();
        }
    }
    std::string out = ScratchDir() + "/views.png";
    ASSERT_TRUE(all.save(QString::fromStdString(out), "PNG"));
    // The scratch folder's name is not known beforehand, so the path is printed for whoever wants
    // to look at the picture.
    printf("picture: %s\n", out.c_str());
    sheet.DestroyWindow();
    // The station is a child of the frame and is destroyed before it.
    station.DestroyWindow();
    frame.DestroyWindow();
    dlg.DestroyWindow();
}

}  // namespace
