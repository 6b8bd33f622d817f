// Owner-drawn buttons: the parent's WM_DRAWITEM on each paint, reflected to
// the button's own drawing; the bitmap button's four pictures by state; the
// plain button showing a bitmap (BS_BITMAP, BM_SETIMAGE). Checked on grabbed
// pictures.
#include "ui_fixture.h"

#include <mfc/bitmapbutton.h>
#include <mfc/dialog.h>

#include <QtGui/QColor>
#include <QtGui/QImage>

#include <vector>

namespace bitmapbutton_test {

using namespace zyv::res;

// The numbers run on from 9101, so IDB_WIDE is 9105. IDB_MISSING has no entry in Pictures(), and a
// load of it is expected to fail.
enum : UINT { IDB_UP = 9101, IDB_DOWN, IDB_FOCUS, IDB_OFF, IDB_WIDE, IDB_MISSING = 9199 };
enum : UINT { IDC_PICTURE = 810, IDC_OTHER = 811, IDC_PLAIN = 812 };
// Any two of these colours differ by well over 24 in at least one channel, so with the tolerance
// of 12 in Share no pixel can count for two of them.
constexpr COLORREF kUp = RGB(220, 30, 30), kDown = RGB(30, 180, 40), kFocus = RGB(30, 60, 220),
                   kOff = RGB(230, 200, 20), kWide = RGB(200, 0, 200);

// A picture of w x h in one colour.
std::vector<unsigned char> Solid(int w, int h, COLORREF c) {
    // COLORREF keeps red in its low byte, while the pixels here keep it in the third: kUp,
    // RGB(220, 30, 30), becomes 0xDC1E1E. Passing the COLORREF through unchanged would swap red
    // and blue.
    const uint32_t rgb = (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) | GetBValue(c);
    std::vector<uint32_t> px(size_t(w) * h, rgb);
    return BitmapFile24(w, h, px);
}

// The byte vectors are static and stand before the source because the source is built from their
// addresses. Returning the same object on every call also lets TearDown unregister exactly what
// SetUp registered.
const Source& Pictures() {
    static const std::vector<unsigned char> up = Solid(24, 20, kUp), down = Solid(24, 20, kDown),
                                            focus = Solid(24, 20, kFocus), off = Solid(24, 20, kOff),
                                            wide = Solid(40, 12, kWide);
    static const Source s{{},
                          {},
                          {},
                          {},
                          {},
                          {{IDB_UP, up.data(), up.size()},
                           {IDB_DOWN, down.data(), down.size()},
                           {IDB_FOCUS, focus.data(), focus.size()},
                           {IDB_OFF, off.data(), off.size()},
                           {IDB_WIDE, wide.data(), wide.size()}},
                          {}};
    return s;
}

// Sizes are in dialog units, not pixels: the plain button's 40 x 20 comes out as 60 x 33 pixels.
// The second button is there to take the focus away from the first.
const DlgTemplate& Host() {
    static const DlgTemplate t{
        390,
        "Кнопки",
        WS_POPUP | WS_CAPTION | WS_SYSMENU,
        0,
        0,
        160,
        60,
        "MS Sans Serif",
        8,
        {PushButton("N", IDC_PICTURE, 7, 7, 24, 20, BS_OWNERDRAW), PushButton("Другая", IDC_OTHER, 60, 7, 50, 14),
         PushButton("P", IDC_PLAIN, 7, 34, 40, 20, BS_BITMAP)}};
    return t;
}

// A parent that draws its owner-drawn buttons itself, noting what it was told.
class CDrawingParent : public CDialog {
public:
    // Copies of the structures, kept after their messages are over. The hDC in a copy is good only
    // while its message is handled, so the tests read just the other fields.
    std::vector<DRAWITEMSTRUCT> asked;
    bool passOn = false;  // hand the drawing on to the button as the default does

protected:
    afx_msg void OnDrawItem(int nIDCtl, LPDRAWITEMSTRUCT lpDIS) {
        asked.push_back(*lpDIS);
        EXPECT_EQ(static_cast<UINT>(nIDCtl), lpDIS->CtlID);
        // The base handler reflects the message to the button, which then draws its own picture.
        // Otherwise the fill below uses a colour that none of the pictures has, so a grab tells
        // who did the drawing.
        if (passOn) CWnd::OnDrawItem(nIDCtl, lpDIS);
        else CDC::FromHandle(lpDIS->hDC)->FillSolidRect(&lpDIS->rcItem, RGB(0, 200, 200));
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CDrawingParent, CDialog)
ON_WM_DRAWITEM()
END_MESSAGE_MAP()

class BitmapButtonTest : public uitest::UiTest {
protected:
    void SetUp() override {
        uitest::UiTest::SetUp();
        Register(&Pictures());
    }
    void TearDown() override {
        // Undone in the reverse order of SetUp: the pictures go first, then the base fixture.
        Unregister(&Pictures());
        uitest::UiTest::TearDown();
    }
    QImage Grab(HWND h, const char* name) {
        std::string png = OutputDir() + "/" + name;
        // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that
        // returns a value. If the file cannot be read the image is null, and Share then gives 0.
        EXPECT_TRUE(zyv::GrabWindowToPng(h, png.c_str()));
        return QImage(QString::fromStdString(png)).convertToFormat(QImage::Format_RGB32);
    }
    // The host dialog shown, its owner-drawn item bound to button.
    static void Open(CDialog& dlg, CBitmapButton& button) {
        // A fatal assertion here leaves only this helper, so the tests wrap the call in
        // ASSERT_NO_FATAL_FAILURE to stop as well.
        ASSERT_TRUE(dlg.CreateIndirect(&Host(), nullptr));
        dlg.ShowWindow(SW_SHOW);
        // The button window exists only once the dialog has been created, so the binding has to
        // come after CreateIndirect.
        ASSERT_TRUE(button.SubclassDlgItem(IDC_PICTURE, &dlg));
    }
    // The share (0..100) of the control's pixels close to the colour.
    static int Share(const QImage& img, HWND dlg, HWND item, COLORREF c) {
        RECT r;
        // The window rectangle is in screen coordinates while the picture starts at the dialog's
        // client origin, so both corners are mapped before pixels are read.
        GetWindowRect(item, &r);
        POINT a{r.left, r.top}, b{r.right, r.bottom};
        ScreenToClient(dlg, &a);
        ScreenToClient(dlg, &b);
        int n = 0, all = 0;
        // Clipped to the picture: a control partly outside is judged by its visible part, one
        // wholly outside has no pixels at all.
        for (int y = std::max(0, int(a.y)); y < std::min(img.height(), int(b.y)); ++y)
            for (int x = std::max(0, int(a.x)); x < std::min(img.width(), int(b.x)); ++x) {
                QColor p = img.pixelColor(x, y);
                ++all;
                if (std::abs(p.red() - GetRValue(c)) <= 12 && std::abs(p.green() - GetGValue(c)) <= 12 &&
                    std::abs(p.blue() - GetBValue(c)) <= 12)
                    ++n;
            }
        // The division drops the fraction. On a 24 x 20 control, 436 matching pixels of 480 give
        // 90 and fail a check for more than 90; 437 give 91 and pass. With no pixels the answer is
        // 0.
        return all ? n * 100 / all : 0;
    }
};

// One button goes through its states in turn; for each the dialog is grabbed and the control's
// area must be almost wholly in the colour of the expected picture.
TEST_F(BitmapButtonTest, EachStateShowsItsPicture) {
    CDialog dlg;
    CBitmapButton button;
    ASSERT_NO_FATAL_FAILURE(Open(dlg, button));
    ASSERT_TRUE(button.LoadBitmaps(IDB_UP, IDB_DOWN, IDB_FOCUS, IDB_OFF));
    // The control must shrink to the picture's 24 x 20 pixels, or the area around the picture
    // would pull the share below 90.
    button.SizeToContent();
    CRect r;
    button.GetWindowRect(&r);
    EXPECT_EQ(r.Width(), 24);
    EXPECT_EQ(r.Height(), 20);
    zyv::PumpUiEvents();

    struct Case {
        const char* name;
        // Set before the grab: the button held down, the window enabled, the focus on it or on the
        // other button.
        BOOL pressed, enabled, focused;
        COLORREF shown;
    };
    const Case cases[] = {
        {"up", FALSE, TRUE, FALSE, kUp},
        {"pressed", TRUE, TRUE, FALSE, kDown},
        {"focused", FALSE, TRUE, TRUE, kFocus},
        {"pressed-focused", TRUE, TRUE, TRUE, kDown},  // selected wins over focus
        {"disabled", FALSE, FALSE, FALSE, kOff},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Enabling comes before the focus, because a disabled window cannot take the keyboard
        // focus.
        button.EnableWindow(c.enabled);
        if (c.focused) button.SetFocus();
        else dlg.GetDlgItem(IDC_OTHER)->SetFocus();
        // The pressed state is set from code and involves no mouse. The pump that follows lets the
        // pending repaint happen before the grab.
        button.SetState(c.pressed);
        zyv::PumpUiEvents();
        QImage img = Grab(dlg, (std::string("bitmapbutton-") + c.name + ".png").c_str());
        EXPECT_GT(Share(img, dlg, button, c.shown), 90);
        // Released again so that the next case starts from an unpressed button.
        button.SetState(FALSE);
    }

    // Without a disabled or a focus picture the normal one stands in.
    ASSERT_TRUE(button.LoadBitmaps(IDB_UP, IDB_DOWN));
    // The two-picture load above leaves the focus and disabled pictures out, so the disabled
    // button must come out in kUp and not in the kOff of the last case.
    button.EnableWindow(FALSE);
    zyv::PumpUiEvents();
    EXPECT_GT(Share(Grab(dlg, "bitmapbutton-nodisabled.png"), dlg, button, kUp), 90);
    dlg.DestroyWindow();
}

TEST_F(BitmapButtonTest, MissingPicturesAreRefused) {
    CDialog dlg;
    CBitmapButton button;
    ASSERT_NO_FATAL_FAILURE(Open(dlg, button));
    // A missing pressed picture: refused, the normal one still drawn.
    EXPECT_FALSE(button.LoadBitmaps(IDB_UP, IDB_MISSING, 0, IDB_OFF));
    // The size comes from the normal picture, which was kept although the load as a whole reported
    // failure.
    button.SizeToContent();
    EXPECT_NE(button.m_bitmap.m_hObject, nullptr);
    EXPECT_EQ(button.m_bitmapSel.m_hObject, nullptr);
    // Pressed on purpose: the state whose picture is missing must fall back to the normal one.
    button.SetState(TRUE);
    zyv::PumpUiEvents();
    EXPECT_GT(Share(Grab(dlg, "bitmapbutton-nosel.png"), dlg, button, kUp), 80);
    button.SetState(FALSE);
    // No normal picture: nothing is kept.
    EXPECT_FALSE(button.LoadBitmaps(IDB_MISSING, IDB_DOWN));
    // An id of 0 for the normal picture is refused just like an unknown one; 0 is acceptable only
    // for the optional pictures.
    EXPECT_FALSE(button.LoadBitmaps(0, IDB_DOWN));
    EXPECT_EQ(button.m_bitmap.m_hObject, nullptr);
    EXPECT_EQ(button.m_bitmapSel.m_hObject, nullptr);
    // The ids asked for are remembered even when no picture is kept: index 1 still gives the
    // pressed picture's id.
    EXPECT_EQ(button.GetBitmapID(1), IDB_DOWN);
    // Another picture replaces the first at once.
    ASSERT_TRUE(button.LoadBitmaps(IDB_WIDE));
    zyv::PumpUiEvents();
    // The button keeps its 24 x 20, so the wide picture is cut to 24 x 12: 288 of 480 pixels, a
    // share of 60.
    EXPECT_GT(Share(Grab(dlg, "bitmapbutton-replaced.png"), dlg, button, kWide), 50);  // 40 x 12 on 24 x 20
    dlg.DestroyWindow();
}

TEST_F(BitmapButtonTest, ParentDrawsOrHandsTheDrawingOn) {
    CDrawingParent dlg;
    CBitmapButton button;
    ASSERT_NO_FATAL_FAILURE(Open(dlg, button));
    ASSERT_TRUE(button.LoadBitmaps(IDB_UP, IDB_DOWN));
    button.SizeToContent();
    zyv::PumpUiEvents();
    // Drops the notes of the first paints, so that the last entry belongs to the pressed state set
    // next.
    dlg.asked.clear();
    button.SetState(TRUE);
    zyv::PumpUiEvents();
    QImage img = Grab(dlg, "bitmapbutton-parent.png");
    EXPECT_GT(Share(img, dlg, button, RGB(0, 200, 200)), 90);
    ASSERT_FALSE(dlg.asked.empty());
    // A reference into the vector, valid only until the next paint adds an entry. After the
    // repaint further down the test calls back() again instead of using it.
    const DRAWITEMSTRUCT& d = dlg.asked.back();
    EXPECT_EQ(d.CtlType, UINT(ODT_BUTTON));
    EXPECT_EQ(d.CtlID, UINT(IDC_PICTURE));
    EXPECT_EQ(d.itemAction, UINT(ODA_DRAWENTIRE));
    EXPECT_TRUE(d.itemState & ODS_SELECTED);
    EXPECT_FALSE(d.itemState & ODS_DISABLED);
    EXPECT_EQ(d.hwndItem, button.GetSafeHwnd());
    CRect client;
    button.GetClientRect(&client);
    EXPECT_EQ(CRect(d.rcItem), client);
    // Only the owner-drawn button asks.
    for (const DRAWITEMSTRUCT& a : dlg.asked) EXPECT_EQ(a.CtlID, UINT(IDC_PICTURE));

    // The framework's default hands it back to the button.
    dlg.passOn = true;
    button.EnableWindow(FALSE);
    button.SetState(FALSE);
    zyv::PumpUiEvents();
    img = Grab(dlg, "bitmapbutton-passed.png");
    EXPECT_TRUE(dlg.asked.back().itemState & ODS_DISABLED);
    // Only two pictures were loaded, so the disabled button shows the normal one.
    EXPECT_GT(Share(img, dlg, button, kUp), 90);
    dlg.DestroyWindow();
}

TEST_F(BitmapButtonTest, PlainButtonShowsItsBitmap) {
    CDialog dlg;
    ASSERT_TRUE(dlg.CreateIndirect(&Host(), nullptr));
    dlg.ShowWindow(SW_SHOW);
    HBITMAP picture = ::LoadBitmap(nullptr, MAKEINTRESOURCE(IDB_WIDE));
    ASSERT_NE(picture, nullptr);
    CButton* plain = static_cast<CButton*>(dlg.GetDlgItem(IDC_PLAIN));
    // SetBitmap returns the bitmap shown before, and there was none yet.
    EXPECT_EQ(plain->SetBitmap(picture), nullptr);
    EXPECT_EQ(reinterpret_cast<HBITMAP>(plain->SendMessage(BM_GETIMAGE, IMAGE_BITMAP)), picture);
    zyv::PumpUiEvents();
    QImage img = Grab(dlg, "bitmapbutton-plain.png");
    // The picture covers 480 of 1980 pixels, a share of 24; the bound of 15 leaves room for the
    // button's frame.
    EXPECT_GT(Share(img, dlg, *plain, kWide), 15);  // 40 x 12 of the button's 60 x 33
    // The picture alone: no text beside it, the window's text kept.
    CString text;
    plain->GetWindowText(text);
    EXPECT_EQ(std::string(text), "P");
    RECT r;
    plain->GetWindowRect(&r);
    POINT a{r.left, r.top};
    ScreenToClient(dlg, &a);
    int ink = 0;
    // Three pixels are left out on each side so that a dark frame is not taken for text. The
    // picture itself has a grey value of 100, above the limit of 60, so only dark text could
    // count.
    for (int y = a.y + 3; y < a.y + (r.bottom - r.top) - 3; ++y)
        for (int x = a.x + 3; x < a.x + (r.right - r.left) - 3; ++x)
            if (qGray(img.pixel(x, y)) < 60) ++ink;
    EXPECT_EQ(ink, 0);
    // Without its picture the button shows its text again.
    plain->SetBitmap(nullptr);
    zyv::PumpUiEvents();
    img = Grab(dlg, "bitmapbutton-plain-text.png");
    EXPECT_EQ(Share(img, dlg, *plain, kWide), 0);
    // The bitmap still belongs to the test. The button has let go of it and its window is gone
    // before the handle is deleted.
    dlg.DestroyWindow();
    ::DeleteObject(reinterpret_cast<HGDIOBJ>(picture));
}

}  // namespace bitmapbutton_test
