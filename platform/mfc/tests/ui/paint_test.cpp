// Painting through the window procedure, control colours asked of the parent,
// and templates arranged without rectangles; checked on grabbed pictures.
#include "ui_fixture.h"

#include <QtGui/QColor>
#include <QtGui/QImage>

#include <set>

namespace {

using namespace zyv::res;

// Helpers for judging a grabbed dialog: ItemRect finds a child within the picture, Count and At
// read its colours.
class PaintTest : public uitest::UiTest {
protected:
    // The dialog's grabbed picture.
    QImage Grab(HWND h, const char* name) {
        std::string png = OutputDir() + "/" + name;
        // A failed grab is noted without ending the test. The image may then be null, so some
        // tests check for that before reading pixels.
        EXPECT_TRUE(zyv::GrabWindowToPng(h, png.c_str()));
        return QImage(QString::fromStdString(png)).convertToFormat(QImage::Format_RGB32);
    }
    // A child's rectangle in its dialog's client coordinates.
    static RECT ItemRect(HWND dlg, HWND item) {
        RECT r;
        GetWindowRect(item, &r);
        POINT a{r.left, r.top}, b{r.right, r.bottom};
        // Mapped from screen to client coordinates, which are also the picture's. The right and
        // bottom edges lie just outside the child, as usual for a RECT.
        ScreenToClient(dlg, &a);
        ScreenToClient(dlg, &b);
        return RECT{a.x, a.y, b.x, b.y};
    }
    // How many pixels of the area come close to the colour.
    static int Count(const QImage& img, const RECT& r, COLORREF c, int tol = 40) {
        // The tolerance applies to each channel by itself: 0 asks for the exact colour, larger
        // values also take in the softened edges of text. Parts of the area outside the picture
        // are skipped, so an area wholly outside counts 0.
        int n = 0;
        for (int y = std::max(0, (int)r.top); y < std::min(img.height(), (int)r.bottom); ++y)
            for (int x = std::max(0, (int)r.left); x < std::min(img.width(), (int)r.right); ++x) {
                QColor p = img.pixelColor(x, y);
                if (std::abs(p.red() - GetRValue(c)) <= tol && std::abs(p.green() - GetGValue(c)) <= tol &&
                    std::abs(p.blue() - GetBValue(c)) <= tol)
                    ++n;
            }
        return n;
    }
    static COLORREF At(const QImage& img, int x, int y) {
        // The point is not clipped, unlike in Count; the caller has to keep it inside the picture.
        QColor p = img.pixelColor(x, y);
        return RGB(p.red(), p.green(), p.blue());
    }
};

// The single button sits at the lower right, which leaves the upper left free for the windows the
// tests add.
const DlgTemplate& Host() {
    static const DlgTemplate t{300,
                               "Рисование",
                               WS_POPUP | WS_CAPTION | WS_SYSMENU,
                               0,
                               0,
                               200,
                               100,
                               "MS Sans Serif",
                               8,
                               {DefPushButton("OK", IDOK, 143, 79, 50, 14)}};
    return t;
}

// Paints its left half in one colour and its right half in another, erases in
// a third; counts what it was asked to do.
class CSwatch : public CWnd {
public:
    // Public, so that a test can change a colour and see from the picture whether a repaint really
    // took place.
    COLORREF left = RGB(220, 0, 0), right = RGB(0, 0, 220), erase = RGB(0, 160, 0);
    bool paintRight = true;
    int paints = 0, erases = 0;
    BOOL lastFErase = FALSE;
    RECT lastPaint{};

protected:
    void OnPaint() {
        // The constructor calls BeginPaint, which first sends WM_ERASEBKGND if an erase is
        // pending. The erase therefore comes before the fills below, and fErase tells whether it
        // is still left to do.
        CPaintDC dc(this);
        ++paints;
        lastFErase = dc.m_ps.fErase;
        lastPaint = dc.m_ps.rcPaint;
        CRect r;
        GetClientRect(&r);
        dc.FillSolidRect(0, 0, r.Width() / 2, r.Height(), left);
        // The right half takes the remainder, so no column is lost at an odd width: 101 splits
        // into 50 and 51. When it is switched off, this half shows whatever was there before.
        if (paintRight) dc.FillSolidRect(r.Width() / 2, 0, r.Width() - r.Width() / 2, r.Height(), right);
    }
    BOOL OnEraseBkgnd(CDC* pDC) {
        ++erases;
        CRect r;
        GetClientRect(&r);
        pDC->FillSolidRect(&r, erase);
        // TRUE reports the background as erased, which is why fErase is FALSE in OnPaint.
        return TRUE;
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CSwatch, CWnd)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

// Erases only: the default painting gives it the erase.
class CBackdrop : public CWnd {
public:
    // There is no paint handler here, so the count rises only if the default handling of WM_PAINT
    // asks for the erase.
    int erases = 0;

protected:
    BOOL OnEraseBkgnd(CDC* pDC) {
        ++erases;
        CRect r;
        GetClientRect(&r);
        pDC->FillSolidRect(&r, RGB(250, 200, 0));
        return TRUE;
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CBackdrop, CWnd)
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

// The host dialog shown with a swatch and a backdrop side by side.
void ShowSwatches(CDialog& dlg, CSwatch& sw, CBackdrop& bd) {
    // A fatal assertion returns from this helper only; the tests ask HasFatalFailure after the
    // call and stop themselves.
    ASSERT_TRUE(dlg.CreateIndirect(&Host(), nullptr));
    dlg.ShowWindow(SW_SHOW);
    // These rectangles are in pixels, unlike those of the template: the swatch is 100 x 50, and
    // the tests' offsets rely on that.
    ASSERT_TRUE(sw.Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(10, 10, 110, 60), &dlg, 500));
    ASSERT_TRUE(bd.Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(120, 10, 160, 60), &dlg, 501));
}

TEST_F(PaintTest, SubclassDrawsThroughItsPaintHandler) {
    CDialog dlg;
    CSwatch sw;
    CBackdrop bd;
    ShowSwatches(dlg, sw, bd);
    if (HasFatalFailure()) return;
    zyv::PumpUiEvents();

    QImage img = Grab(dlg, "paint-swatch.png");
    ASSERT_FALSE(img.isNull());
    RECT r = ItemRect(dlg, sw);
    // Fatal, because the sample points below are chosen for this width.
    ASSERT_EQ(r.right - r.left, 100);
    EXPECT_EQ(At(img, r.left + 10, r.top + 10), RGB(220, 0, 0));
    EXPECT_EQ(At(img, r.right - 10, r.bottom - 10), RGB(0, 0, 220));
    RECT b = ItemRect(dlg, bd);
    EXPECT_EQ(At(img, (b.left + b.right) / 2, (b.top + b.bottom) / 2), RGB(250, 200, 0));
    EXPECT_GE(bd.erases, 1);
    EXPECT_GE(sw.paints, 1);
    EXPECT_GE(sw.erases, 1);
    EXPECT_FALSE(sw.lastFErase);  // the handler erased

    // UpdateWindow paints only what was invalidated.
    int paints = sw.paints;
    // Nothing is invalid after the pump, so the call must not reach OnPaint.
    sw.UpdateWindow();
    EXPECT_EQ(sw.paints, paints);
    sw.left = RGB(0, 200, 200);
    // Changing the member alone draws nothing; the new colour appears only through this
    // invalidation and the update after it.
    sw.Invalidate();
    sw.UpdateWindow();
    EXPECT_EQ(sw.paints, paints + 1);
    img = Grab(dlg, "paint-swatch2.png");
    EXPECT_EQ(At(img, r.left + 10, r.top + 10), RGB(0, 200, 200));

    // Without erase the right half keeps what was painted last; with erase
    // it gets the erase colour.
    sw.paintRight = false;
    int erases = sw.erases;
    // FALSE asks for no erase. The right half is neither erased nor painted and so keeps its blue.
    sw.Invalidate(FALSE);
    sw.UpdateWindow();
    EXPECT_EQ(sw.erases, erases);
    img = Grab(dlg, "paint-swatch3.png");
    EXPECT_EQ(At(img, r.right - 10, r.bottom - 10), RGB(0, 0, 220));
    // The default flags invalidate with erase and update at once, so no UpdateWindow is needed.
    // The right half is still not painted and shows the erase colour.
    sw.RedrawWindow();
    EXPECT_EQ(sw.erases, erases + 1);
    img = Grab(dlg, "paint-swatch4.png");
    EXPECT_EQ(At(img, r.right - 10, r.bottom - 10), RGB(0, 160, 0));

    // A client context draws outside WM_PAINT; it shows until the next repaint.
    sw.paintRight = true;
    {
        CClientDC dc(&sw);
        ASSERT_NE(dc.GetSafeHdc(), nullptr);
        // Covers columns 40 to 59 over the full height, across the border between the halves; the
        // test reads it at (50, 25).
        dc.FillSolidRect(40, 0, 20, 50, RGB(255, 255, 0));
    }
    {
        CClientDC dc(&sw);  // a second drawing before the first was shown adds to it
        dc.FillSolidRect(0, 40, 10, 10, RGB(255, 0, 255));
    }
    paints = sw.paints;
    img = Grab(dlg, "paint-client.png");
    EXPECT_EQ(At(img, r.left + 50, r.top + 25), RGB(255, 255, 0));
    EXPECT_EQ(At(img, r.left + 5, r.top + 45), RGB(255, 0, 255));
    // A point that neither drawing touched: the client contexts must add to the painted content,
    // not replace it.
    EXPECT_EQ(At(img, r.left + 10, r.top + 10), RGB(0, 200, 200));
    sw.Invalidate();
    sw.UpdateWindow();
    img = Grab(dlg, "paint-client2.png");
    // Column 50 is the first of the right half, since the left one covers 0 to 49. The repaint has
    // replaced the yellow with blue.
    EXPECT_EQ(At(img, r.left + 50, r.top + 25), RGB(0, 0, 220));
    EXPECT_GT(sw.paints, paints);

    // Outside a paint event BeginPaint has nothing to paint.
    PAINTSTRUCT ps;
    // The update above left nothing invalid. The context is still usable, but the paint rectangle
    // is empty, and EndPaint is needed all the same.
    HDC hdc = BeginPaint(sw, &ps);
    EXPECT_NE(hdc, nullptr);
    EXPECT_TRUE(ps.rcPaint.right <= ps.rcPaint.left || ps.rcPaint.bottom <= ps.rcPaint.top);
    EXPECT_TRUE(EndPaint(sw, &ps));
    // The children go before the dialog, whose destruction would otherwise take their windows
    // along.
    sw.DestroyWindow();
    bd.DestroyWindow();
    dlg.DestroyWindow();
}

// WM_PRINT into a memory context of the client's size, filled with a colour
// no window uses; the picture it leaves.
QImage PrintInto(HWND h, UINT flags, POINT origin = {0, 0}) {
    RECT rc;
    GetClientRect(h, &rc);
    CDC mem;
    CBitmap bmp;
    EXPECT_TRUE(mem.CreateCompatibleDC(nullptr));
    EXPECT_TRUE(bmp.CreateCompatibleBitmap(&mem, rc.right, rc.bottom));
    CBitmap* old = mem.SelectObject(&bmp);
    // Filled before the origin is moved, so the marker colour covers the whole bitmap. After the
    // move the fill would be shifted too and leave a strip at the top and left undefined.
    mem.FillSolidRect(0, 0, rc.right, rc.bottom, RGB(255, 0, 255));
    mem.SetViewportOrg(origin.x, origin.y);
    ::SendMessage(h, WM_PRINT, reinterpret_cast<WPARAM>(mem.GetSafeHdc()), static_cast<LPARAM>(flags));
    // The bitmap is taken out of the context before the context is deleted and before the pixels
    // are read from the bitmap.
    mem.SelectObject(old);
    mem.DeleteDC();
    QImage img(rc.right, rc.bottom, QImage::Format_RGB32);
    for (int y = 0; y < rc.bottom; ++y)
        for (int x = 0; x < rc.right; ++x) {
            const COLORREF c = bmp.GetPixel(x, y);
            img.setPixelColor(x, y, QColor(GetRValue(c), GetGValue(c), GetBValue(c)));
        }
    return img;
}

// The dialog is printed with several sets of flags and compared with its picture on the screen.
// Magenta marks what was not drawn, since no window here uses that colour.
TEST_F(PaintTest, PrintDrawsTheWindowAndItsChildrenIntoAContext) {
    CDialog dlg;
    CSwatch sw;
    CBackdrop bd;
    ShowSwatches(dlg, sw, bd);
    if (HasFatalFailure()) return;
    CSwatch hidden;
    // Black in both halves, so that a single exactly black pixel in its area would give the hidden
    // window away. It is created without WS_VISIBLE.
    hidden.left = hidden.right = RGB(0, 0, 0);
    ASSERT_TRUE(hidden.Create(nullptr, "", WS_CHILD, CRect(10, 65, 60, 95), &dlg, 502));
    zyv::PumpUiEvents();
    const QImage screen = Grab(dlg, "print-screen.png");
    const RECT s = ItemRect(dlg, sw), b = ItemRect(dlg, bd), ok = ItemRect(dlg, ::GetDlgItem(dlg, IDOK));
    const RECT h = ItemRect(dlg, hidden);
    const COLORREF magenta = RGB(255, 0, 255);

    struct Case {
        const char* name;
        UINT flags;
        // Where the dialog's client origin lands in the bitmap; expected positions are shifted by
        // the same amount.
        POINT origin;
        bool children;  // the child windows are in the picture
        bool drawn;     // anything is
    } cases[] = {
        {"all", PRF_NONCLIENT | PRF_CLIENT | PRF_ERASEBKGND | PRF_CHILDREN, {0, 0}, true, true},
        {"moved origin", PRF_CLIENT | PRF_ERASEBKGND | PRF_CHILDREN, {7, 5}, true, true},
        {"client only", PRF_CLIENT | PRF_ERASEBKGND, {0, 0}, false, true},
        {"nothing asked", PRF_NONCLIENT, {0, 0}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage img = PrintInto(dlg, c.flags, c.origin);
        // The file is named after the flags, which differ from case to case, so no picture
        // overwrites another.
        img.save(QString::fromStdString(OutputDir() + "/print-" + std::to_string(c.flags) + ".png"));
        const int dx = c.origin.x, dy = c.origin.y;
        if (!c.drawn) {
            // PRF_NONCLIENT alone asks for neither the client area nor the children, so the whole
            // bitmap keeps its marker.
            EXPECT_EQ(Count(img, RECT{0, 0, img.width(), img.height()}, magenta, 0), img.width() * img.height());
            continue;
        }
        // The dialog's own background, erased, away from every child.
        EXPECT_EQ(At(img, 180 + dx, 20 + dy), At(screen, 180, 20));
        // Without PRF_CHILDREN the place of the swatch shows the plain dialog background, not a
        // gap.
        EXPECT_EQ(At(img, s.left + 10 + dx, s.top + 10 + dy), c.children ? RGB(220, 0, 0) : At(screen, 180, 20));
        EXPECT_EQ(At(img, s.right - 10 + dx, s.bottom - 10 + dy), c.children ? RGB(0, 0, 220) : At(screen, 180, 20));
        EXPECT_EQ(At(img, (b.left + b.right) / 2 + dx, (b.top + b.bottom) / 2 + dy),
                  c.children ? RGB(250, 200, 0) : At(screen, 180, 20));
        // The button is drawn as the screen shows it, and a hidden child not at all.
        const RECT okAt{ok.left + dx, ok.top + dy, ok.right + dx, ok.bottom + dy};
        if (c.children) {
            int same = 0;
            for (int y = ok.top; y < ok.bottom; ++y)
                for (int x = ok.left; x < ok.right; ++x)
                    if (At(img, x + dx, y + dy) == At(screen, x, y)) ++same;
            // More than nine tenths of the button's pixels must be identical, which leaves room
            // for small differences in drawing.
            EXPECT_GT(same, (ok.right - ok.left) * (ok.bottom - ok.top) * 9 / 10);
        } else {
            // Without the children the button's whole area is background, to the last pixel.
            EXPECT_EQ(Count(img, okAt, At(screen, 180, 20), 0), (ok.right - ok.left) * (ok.bottom - ok.top));
        }
        EXPECT_EQ(Count(img, RECT{h.left + dx, h.top + dy, h.right + dx, h.bottom + dy}, RGB(0, 0, 0), 0), 0);
        // With the origin at (7, 5) the first 7 columns and 5 rows stay magenta. At (0, 0) the
        // erased background covers everything and no marker is left.
        EXPECT_EQ(Count(img, RECT{0, 0, img.width(), img.height()}, magenta, 0) > 0, dx > 0 || dy > 0);
    }
    // A hidden window asked to check is left out.
    const QImage none = PrintInto(hidden, PRF_CHECKVISIBLE | PRF_CLIENT | PRF_ERASEBKGND);
    EXPECT_EQ(Count(none, RECT{0, 0, none.width(), none.height()}, magenta, 0), none.width() * none.height());
    sw.DestroyWindow();
    bd.DestroyWindow();
    hidden.DestroyWindow();
    dlg.DestroyWindow();
}

// A static that draws itself instead of its text.
class CMarkStatic : public CStatic {
public:
    int paints = 0;

protected:
    void OnPaint() {
        // The base class is not called, so the control's own text is never drawn; the fill and
        // "99" are its whole appearance.
        CPaintDC dc(this);
        ++paints;
        CRect r;
        GetClientRect(&r);
        dc.FillSolidRect(&r, RGB(200, 0, 200));
        dc.SetTextColor(RGB(255, 255, 255));
        dc.SetBkMode(TRANSPARENT);
        dc.DrawText("99", &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CMarkStatic, CStatic)
ON_WM_PAINT()
END_MESSAGE_MAP()

TEST_F(PaintTest, SubclassedControlReplacesItsOwnDrawing) {
    static const DlgTemplate t{301, "Метка", WS_POPUP | WS_CAPTION, 0, 0,
                               120, 60,      "MS Sans Serif",       8, {LText("ТЕКСТ МЕТКИ", 700, 7, 7, 80, 20)}};
    CDialog dlg;
    ASSERT_TRUE(dlg.CreateIndirect(&t, nullptr));
    dlg.ShowWindow(SW_SHOW);
    CMarkStatic mark;
    // The label exists as an ordinary control first and gets its handler only now, after the
    // dialog is shown.
    ASSERT_TRUE(mark.SubclassDlgItem(700, &dlg));
    zyv::PumpUiEvents();
    // The label may already have drawn itself in the ordinary way, so a repaint through the new
    // handler is forced.
    mark.Invalidate();
    mark.UpdateWindow();
    EXPECT_GE(mark.paints, 1);
    QImage img = Grab(dlg, "paint-static.png");
    RECT r = ItemRect(dlg, mark);
    int area = (r.right - r.left) * (r.bottom - r.top);
    EXPECT_GT(Count(img, r, RGB(200, 0, 200), 10), area * 3 / 4);  // no dark label text left
    // The wide tolerance takes in the softened edges of the thin white digits.
    EXPECT_GT(Count(img, r, RGB(255, 255, 255), 80), 5);
    EXPECT_EQ(Count(img, r, RGB(0, 0, 0), 40), 0);
    // A new text repaints the control through its handler.
    int paints = mark.paints;
    mark.SetWindowText("Новый текст");
    zyv::PumpUiEvents();
    // Grabbed for the file alone; what counts is that the handler ran again.
    Grab(dlg, "paint-static2.png");
    EXPECT_GT(mark.paints, paints);
    dlg.DestroyWindow();
}

// ---- control colours ----

enum : UINT { IDD_COLORS = 310, IDC_WARN = 1101, IDC_FIELD, IDC_PLAIN, IDC_FLAG, IDC_GO };

const DlgTemplate& Colors() {
    static const DlgTemplate t{
        IDD_COLORS,
        "Цвета",
        WS_POPUP | WS_CAPTION | WS_SYSMENU,
        0,
        0,
        200,
        110,
        "MS Sans Serif",
        8,
        {LText("ВНИМАНИЕ: ТРЕВОГА", IDC_WARN, 7, 7, 180, 10), EditText(IDC_FIELD, 7, 22, 120, 14),
         LText("Обычный текст", IDC_PLAIN, 7, 42, 120, 10), CheckBox("Флажок", IDC_FLAG, 7, 56, 120, 10),
         PushButton("Пуск", IDC_GO, 7, 72, 50, 14), DefPushButton("OK", IDOK, 143, 89, 50, 14)}};
    return t;
}

// Notes which kinds of control ask for colours and, unless plain is set, answers with its own. The
// same dialog can thus be grabbed with and without them.
class CColorDlg : public CDialog {
public:
    CColorDlg() { m_lpDialogTemplate = &Colors(); }
    bool plain = false;
    std::set<UINT> kinds;
    std::set<int> ids;
    // Members, because OnCtlColor hands out their handles and the drawing happens after it has
    // returned. A local brush would be deleted by then.
    CBrush m_dlg, m_field;

protected:
    BOOL OnInitDialog() override {
        // Created before the dialog first draws, since the handler may be asked for them with the
        // first paint.
        m_dlg.CreateSolidBrush(RGB(0, 70, 0));
        m_field.CreateSolidBrush(RGB(255, 255, 150));
        // A row of broad letters, to give enough blue pixels to count.
        SetDlgItemText(IDC_FIELD, "ЖЖЖЖЖЖЖЖЖЖЖЖ");
        return CDialog::OnInitDialog();
    }
    HBRUSH OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor) {
        // The base call comes first: it sets up the default colours and yields the brush for
        // controls without an answer of their own. Called last, it could undo the colours set
        // below.
        HBRUSH hbr = CDialog::OnCtlColor(pDC, pWnd, nCtlColor);
        kinds.insert(nCtlColor);
        // For CTLCOLOR_DLG the window is the dialog itself, which has no control id to note.
        if (nCtlColor != CTLCOLOR_DLG) ids.insert(pWnd->GetDlgCtrlID());
        if (plain) return hbr;
        if (nCtlColor == CTLCOLOR_DLG) return m_dlg;
        switch (pWnd->GetDlgCtrlID()) {
        case IDC_WARN:
            pDC->SetTextColor(RGB(255, 40, 40));
            pDC->SetBkMode(TRANSPARENT);
            // An empty brush paints no background. With the transparent text mode the dialog's
            // green shows through around the letters.
            return reinterpret_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
        case IDC_FIELD: pDC->SetTextColor(RGB(0, 0, 255)); return m_field;
        case IDC_PLAIN:
        case IDC_FLAG:
            pDC->SetTextColor(RGB(255, 255, 255));
            pDC->SetBkMode(TRANSPARENT);
            // The same brush as the dialog's, so these controls blend in although they fill their
            // own background.
            return m_dlg;
        default: return hbr;
        }
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CColorDlg, CDialog)
ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

TEST_F(PaintTest, CtlColorAnswersColourTheControlsAndTheDialog) {
    CColorDlg dlg;
    ASSERT_TRUE(dlg.CreateIndirect(&Colors(), nullptr));
    dlg.ShowWindow(SW_SHOW);
    dlg.GetDlgItem(IDC_GO)->SetFocus();  // the field's text unselected
    zyv::PumpUiEvents();
    QImage img = Grab(dlg, "ctlcolor.png");
    ASSERT_FALSE(img.isNull());

    EXPECT_TRUE(dlg.kinds.count(CTLCOLOR_DLG));
    EXPECT_TRUE(dlg.kinds.count(CTLCOLOR_STATIC));
    EXPECT_TRUE(dlg.kinds.count(CTLCOLOR_EDIT));
    EXPECT_TRUE(dlg.kinds.count(CTLCOLOR_BTN));
    for (int id : {(int)IDC_WARN, (int)IDC_FIELD, (int)IDC_PLAIN, (int)IDC_FLAG, (int)IDC_GO})
        EXPECT_TRUE(dlg.ids.count(id)) << id;

    // The dialog's background is its brush, also under the transparent label.
    EXPECT_EQ(At(img, 2, 2), RGB(0, 70, 0));
    RECT warn = ItemRect(dlg, ::GetDlgItem(dlg, IDC_WARN));
    EXPECT_GT(Count(img, warn, RGB(255, 40, 40), 60), 20);
    // At least half of the label's area must still be the dialog's green, which fails if the
    // control fills its own background.
    EXPECT_GT(Count(img, warn, RGB(0, 70, 0), 10), (warn.right - warn.left) * (warn.bottom - warn.top) / 2);
    RECT field = ItemRect(dlg, ::GetDlgItem(dlg, IDC_FIELD));
    EXPECT_GT(Count(img, field, RGB(255, 255, 150), 10), (field.right - field.left) * (field.bottom - field.top) / 3);
    EXPECT_GT(Count(img, field, RGB(0, 0, 255), 80), 10);
    RECT plainR = ItemRect(dlg, ::GetDlgItem(dlg, IDC_PLAIN));
    EXPECT_GT(Count(img, plainR, RGB(255, 255, 255), 30), 10);
    RECT flag = ItemRect(dlg, ::GetDlgItem(dlg, IDC_FLAG));
    EXPECT_GT(Count(img, flag, RGB(255, 255, 255), 30), 10);
    // Close to the right edge and past the end of the short caption, so the point shows the
    // background brush and not the text.
    EXPECT_EQ(At(img, flag.right - 3, (flag.top + flag.bottom) / 2), RGB(0, 70, 0));  // its brush

    // Default answers leave the controls as they are drawn without colours.
    dlg.plain = true;
    dlg.Invalidate();
    // Each control is invalidated by itself as well, so that it asks for its colours again and
    // does not keep the earlier ones.
    for (int id : {(int)IDC_WARN, (int)IDC_FIELD, (int)IDC_PLAIN, (int)IDC_FLAG}) dlg.GetDlgItem(id)->Invalidate();
    dlg.UpdateWindow();
    img = Grab(dlg, "ctlcolor-plain.png");
    EXPECT_NE(At(img, 2, 2), RGB(0, 70, 0));
    // The rectangles measured before still hold, as only the colours have changed.
    EXPECT_EQ(Count(img, field, RGB(255, 255, 150), 10), 0);
    EXPECT_EQ(Count(img, warn, RGB(255, 40, 40), 60), 0);
    dlg.DestroyWindow();
}

// ---- arranged templates ----

enum : UINT {
    IDD_ARRANGED = 320,
    IDC_A_NAME = 1201,
    IDC_A_ADDR,
    IDC_A_PORT,
    IDC_A_SPIN,
    IDC_A_KIND,
    IDC_A_GROUP,
    IDC_A_R1,
    IDC_A_R2,
    IDC_A_R3,
    IDC_A_CHECK,
    IDC_A_NOTE,
    IDC_A_L1,
    IDC_A_L2,
    IDC_A_L3,
    IDC_A_L4,
};

// The dialog and its items have no sizes, so the arrangement can rest only on the kinds, texts and
// order of the items. A label therefore stands before its field, the spin button after its edit,
// and the radio buttons after their group box. WS_GROUP on the check box ends the group.
const DlgTemplate& Arranged() {
    static const DlgTemplate t{
        IDD_ARRANGED,
        "Подключение к регистратору",
        DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU,
        0,
        0,
        0,
        0,
        "MS Sans Serif",
        8,
        {LText("Имя:", IDC_A_L1, 0, 0, 0, 0), EditText(IDC_A_NAME, 0, 0, 0, 0, ES_AUTOHSCROLL),
         LText("IP-адрес регистратора:", IDC_A_L2, 0, 0, 0, 0),
         Control("", IDC_A_ADDR, "SysIPAddress32", WS_TABSTOP, 0, 0, 0, 0), LText("Порт:", IDC_A_L3, 0, 0, 0, 0),
         EditText(IDC_A_PORT, 0, 0, 0, 0, ES_NUMBER),
         Control("", IDC_A_SPIN, "msctls_updown32", UDS_SETBUDDYINT | UDS_ARROWKEYS, 0, 0, 0, 0),
         LText("Тип:", IDC_A_L4, 0, 0, 0, 0), ComboBox(IDC_A_KIND, 0, 0, 0, 0, CBS_DROPDOWNLIST),
         GroupBox("Режим записи", IDC_A_GROUP, 0, 0, 0, 0),
         RadioButton("Постоянно", IDC_A_R1, 0, 0, 0, 0, WS_GROUP | WS_TABSTOP),
         RadioButton("По движению", IDC_A_R2, 0, 0, 0, 0), RadioButton("По расписанию", IDC_A_R3, 0, 0, 0, 0),
         CheckBox("Подключаться при запуске", IDC_A_CHECK, 0, 0, 0, 0, WS_GROUP),
         LText("Настройки сохраняются для каждого оператора.", IDC_A_NOTE, 0, 0, 0, 0),
         DefPushButton("OK", IDOK, 0, 0, 0, 0), PushButton("Отмена", IDCANCEL, 0, 0, 0, 0)}};
    return t;
}

// Shared edges count as inside, so a control may touch the border of its container.
bool Inside(const RECT& in, const RECT& out) {
    return in.left >= out.left && in.right <= out.right && in.top >= out.top && in.bottom <= out.bottom;
}
// Edges that merely touch do not overlap: spans 0 to 10 and 10 to 20 are apart, 0 to 11 and 10 to
// 20 are not.
bool Overlap(const RECT& a, const RECT& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

TEST_F(PaintTest, TemplateWithoutRectanglesReadsLikeADialog) {
    CDialog dlg;
    ASSERT_TRUE(dlg.CreateIndirect(&Arranged(), nullptr));
    dlg.ShowWindow(SW_SHOW);
    zyv::PumpUiEvents();
    HWND d = dlg;
    // Measures the control anew on each call and gives its rectangle in the dialog's client
    // coordinates, so all comparisons below share one origin.
    auto R = [&](UINT id) { return ItemRect(d, ::GetDlgItem(d, (int)id)); };
    RECT client;
    GetClientRect(d, &client);
    // Fatal: in a dialog that was never given a size, the comparisons below would tell nothing.
    ASSERT_GT(client.right, 100);
    ASSERT_GT(client.bottom, 100);

    // Labels beside their fields, fields in one column.
    const std::pair<UINT, UINT> rows[] = {
        {IDC_A_L1, IDC_A_NAME}, {IDC_A_L2, IDC_A_ADDR}, {IDC_A_L3, IDC_A_PORT}, {IDC_A_L4, IDC_A_KIND}};
    // The first field sets the column; the others must start at exactly the same x.
    LONG column = R(IDC_A_NAME).left;
    LONG prevBottom = 0;
    for (auto [l, f] : rows) {
        RECT lr = R(l), fr = R(f);
        // The label may touch its field but not reach into it: its right edge is at most the
        // field's left.
        EXPECT_LT(lr.right, fr.left + 1) << l;
        EXPECT_EQ(fr.left, column) << f;
        // The middles are compared and not the tops, because a label is lower than its field and
        // is centred beside it.
        LONG lc = (lr.top + lr.bottom) / 2, fc = (fr.top + fr.bottom) / 2;
        EXPECT_LE(std::abs(lc - fc), 3) << l;
        EXPECT_GE(fr.top, prevBottom) << f;  // rows go down
        prevBottom = fr.bottom;
    }
    // The label column is wide enough for the longest label.
    CString longLabel;
    dlg.GetDlgItemText(IDC_A_L2, longLabel);
    EXPECT_GT(R(IDC_A_L2).right - R(IDC_A_L2).left, 60);
    // The spin button sits at the right of its edit on the same row.
    RECT spin = R(IDC_A_SPIN), port = R(IDC_A_PORT);
    EXPECT_EQ(spin.top, port.top);
    // The bounds allow a pixel of overlap, but the pairwise check further down does not. Together
    // they leave a gap of 0 to 2 pixels.
    EXPECT_GE(spin.left, port.right - 1);
    EXPECT_LE(spin.left, port.right + 2);

    // The group holds its radio buttons and nothing else.
    RECT group = R(IDC_A_GROUP);
    for (UINT id : {IDC_A_R1, IDC_A_R2, IDC_A_R3}) EXPECT_TRUE(Inside(R(id), group)) << id;
    EXPECT_FALSE(Overlap(R(IDC_A_CHECK), group));
    EXPECT_FALSE(Overlap(R(IDC_A_KIND), group));

    // Buttons at the bottom right, below everything else, OK first.
    RECT ok = R(IDOK), cancel = R(IDCANCEL);
    EXPECT_LT(ok.right, cancel.left);
    EXPECT_EQ(ok.top, cancel.top);
    // The margin to the right edge, and below to the bottom edge, must lie between 4 and 16
    // pixels. A range keeps the check independent of the exact font metrics.
    EXPECT_GE(cancel.right, client.right - 16);
    EXPECT_LE(cancel.right, client.right - 4);
    EXPECT_GE(cancel.bottom, client.bottom - 16);
    EXPECT_LE(cancel.bottom, client.bottom - 4);

    // Nothing overlaps anything but its group, and everything is inside the dialog.
    std::vector<UINT> all = {IDC_A_L1,    IDC_A_NAME, IDC_A_L2,   IDC_A_ADDR, IDC_A_L3, IDC_A_PORT,
                             IDC_A_SPIN,  IDC_A_L4,   IDC_A_KIND, IDC_A_R1,   IDC_A_R2, IDC_A_R3,
                             IDC_A_CHECK, IDC_A_NOTE, IDOK,       IDCANCEL};
    for (size_t i = 0; i < all.size(); ++i) {
        EXPECT_TRUE(Inside(R(all[i]), client)) << all[i];
        // For the two buttons the 1 turns "above" into "not below": they share the top of OK,
        // while the other controls must start strictly higher.
        EXPECT_LT(R(all[i]).top, ok.top + (all[i] == IDOK || all[i] == IDCANCEL ? 1 : 0)) << all[i];
        // Starting at i + 1 compares each pair once and no control with itself: 120 pairs for the
        // 16 controls.
        for (size_t j = i + 1; j < all.size(); ++j)
            EXPECT_FALSE(Overlap(R(all[i]), R(all[j]))) << all[i] << " " << all[j];
    }
    // The note's whole text fits its width.
    RECT note = R(IDC_A_NOTE);
    EXPECT_GT(note.right - note.left, 150);

    QImage img = Grab(d, "arranged-dialog.png");
    EXPECT_FALSE(img.isNull());
    dlg.DestroyWindow();
}

}  // namespace
