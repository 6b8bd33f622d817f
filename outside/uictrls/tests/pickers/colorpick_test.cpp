// The colour button as the display pages use it: a click drops down the
// grid, a click on a colour picks it and tells the notify window (colour,
// then id; the second message only when the colour changed), Escape and a
// second click close it without a pick, the exchange routine moves the
// colour; and the colour combo's named entries with their swatches.
#include <zyvtest/TempRoot.h>
#include <zyvtest/ScratchFolder.h>
#include <memory>
#include <gtest/gtest.h>
#include <QtGui/QImage>

#include <uictrls/uictrls.h>

#include <mfc/afxwin.h>
#include <win/roots.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

std::string ScratchDir() {
    static std::string dir = zyvtest::NewScratchFolder("zyv-uipick");
    return dir;
}

// Pictures go beside the other tests' grabs.
std::string OutputDir() {
    const char* bin = std::getenv("ZYV_BIN_DIR");
    std::string d = bin ? std::string(bin) + "/../ui-grabs" : ScratchDir();
    std::filesystem::create_directories(d);
    return d;
}

struct Told {
    HWND to;
    UINT msg;
    WPARAM w;
    LPARAM l;
};
std::vector<Told>* g_told = nullptr;

class CListener : public CWnd {
public:
    LRESULT WindowProc(UINT m, WPARAM w, LPARAM l) override {
        if (m == WM_FO_SELECTCOLOROK || m == WM_FO_SELECTCOLORCLOSE) {
            g_told->push_back({m_hWnd, m, w, l});
            return 0;
        }
        return CWnd::WindowProc(m, w, l);
    }
};

// A page whose members go in and out of its controls.
class CPage : public CListener {
public:
    COLORREF text = RGB(0, 0, 60);
    void DoDataExchange(CDataExchange* pDX) override { DDX_FOColor(pDX, 1286, text); }
};

class ColorPickTest : public ::testing::Test {
protected:
    std::unique_ptr<zyvtest::TempRoot> root_;  // the test's isolated root
    void SetUp() override {
        root_ = std::make_unique<zyvtest::TempRoot>();
        ASSERT_TRUE(AfxWinInit());
        ASSERT_TRUE(ZyvRegisterUiCtrlClasses());
        g_told = &told;
        ASSERT_TRUE(
            page.CreateEx(0, "ZyvWnd", "Текст", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 300, HWND(), HMENU()));
        ASSERT_TRUE(
            button.Create("Text Color", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(10, 10, 90, 32), &page, 1286));
    }
    void TearDown() override {
        if (page.m_hWnd) page.DestroyWindow();
        if (other.m_hWnd) other.DestroyWindow();
        g_told = nullptr;
        zyv::PumpUiEvents();
    }
    void ClickCell(COLORREF c) {
        CWnd* drop = button.GetDropWindow();
        ASSERT_NE(drop, nullptr);
        CRect cell = button.GetCellRect(c);
        ASSERT_FALSE(cell.IsRectEmpty());
        ASSERT_TRUE(zyv::ClickWindow(drop->m_hWnd, cell.CenterPoint().x, cell.CenterPoint().y));
        zyv::PumpUiEvents();
    }

    std::vector<Told> told;
    CPage page;
    CListener other;
    CFODropColorButton button;
};

TEST_F(ColorPickTest, ClickDropsTheGridAndAPickTellsTheNotifyWindow) {
    ASSERT_TRUE(zyv::ClickWindow(button.m_hWnd));
    zyv::PumpUiEvents();
    ASSERT_TRUE(button.IsDroppedDown());
    // The grid stands under the button.
    CRect b, d;
    button.GetWindowRect(&b);
    button.GetDropWindow()->GetWindowRect(&d);
    EXPECT_GE(d.top, b.bottom - 1);
    std::string png = OutputDir() + "/colour-drop.png";
    ASSERT_TRUE(zyv::GrabWindowToPng(button.GetDropWindow()->m_hWnd, png.c_str()));
    QImage img(QString::fromStdString(png));
    CRect red = button.GetCellRect(RGB(255, 0, 0));
    QRgb px = img.pixel(red.CenterPoint().x, red.CenterPoint().y);
    EXPECT_EQ(RGB(qRed(px), qGreen(px), qBlue(px)), RGB(255, 0, 0));

    ClickCell(RGB(255, 0, 0));
    EXPECT_FALSE(button.IsDroppedDown());
    EXPECT_EQ(button.GetColor(), RGB(255, 0, 0));
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[0].msg, WM_FO_SELECTCOLOROK);
    EXPECT_EQ(told[1].msg, WM_FO_SELECTCOLORCLOSE);
    EXPECT_EQ(static_cast<COLORREF>(told[0].w), RGB(255, 0, 0));
    EXPECT_EQ(told[0].l, 1286);
    EXPECT_EQ(told[0].to, page.m_hWnd);

    // The same colour again: only the first message. Another notify window
    // gets them from then on.
    told.clear();
    ASSERT_TRUE(other.CreateEx(0, "ZyvWnd", "Другое", WS_POPUP, 0, 0, 10, 10, HWND(), HMENU()));
    button.SetNotifyWindow(&other);
    ASSERT_TRUE(button.DropDown());
    ClickCell(RGB(255, 0, 0));
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].msg, WM_FO_SELECTCOLOROK);
    EXPECT_EQ(told[0].to, other.m_hWnd);
}

TEST_F(ColorPickTest, EscapeSecondClickAndKeysWithoutAndWithAPick) {
    button.SetColor(RGB(0, 0, 125));
    ASSERT_TRUE(button.DropDown());
    EXPECT_FALSE(button.DropDown());  // already down
    ASSERT_TRUE(zyv::PressKey(button.GetDropWindow()->m_hWnd, VK_ESCAPE));
    zyv::PumpUiEvents();
    EXPECT_FALSE(button.IsDroppedDown());
    ASSERT_TRUE(zyv::ClickWindow(button.m_hWnd));
    zyv::PumpUiEvents();
    ASSERT_TRUE(button.IsDroppedDown());
    ASSERT_TRUE(zyv::ClickWindow(button.m_hWnd));  // the second click closes it
    zyv::PumpUiEvents();
    EXPECT_FALSE(button.IsDroppedDown());
    EXPECT_TRUE(told.empty());
    EXPECT_EQ(button.GetColor(), RGB(0, 0, 125));

    // The keys start from the colour held: right, then Enter picks the next one.
    const auto& pal = CFODropColorButton::Palette();
    size_t at = std::find(pal.begin(), pal.end(), RGB(0, 0, 125)) - pal.begin();
    ASSERT_LT(at + 1, pal.size());
    ASSERT_TRUE(button.DropDown());
    HWND drop = button.GetDropWindow()->m_hWnd;
    ASSERT_TRUE(zyv::PressKey(drop, VK_RIGHT));
    ASSERT_TRUE(zyv::PressKey(drop, VK_RETURN));
    zyv::PumpUiEvents();
    EXPECT_FALSE(button.IsDroppedDown());
    EXPECT_EQ(button.GetColor(), pal[at + 1]);
    EXPECT_EQ(told.size(), 2u);

    // A disabled button drops nothing.
    button.EnableWindow(FALSE);
    EXPECT_FALSE(button.DropDown());
}

TEST_F(ColorPickTest, ExchangeMovesTheColourBothWays) {
    page.text = RGB(210, 210, 210);
    ASSERT_TRUE(page.UpdateData(FALSE));
    EXPECT_EQ(button.GetColor(), RGB(210, 210, 210));
    button.PickColor(RGB(0, 128, 0));
    ASSERT_TRUE(page.UpdateData(TRUE));
    EXPECT_EQ(page.text, RGB(0, 128, 0));
}

TEST_F(ColorPickTest, ColourComboEntriesCarryTheirColours) {
    CColorComboBox combo;
    ASSERT_TRUE(combo.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, CRect(10, 50, 200, 200), &page, 1216));
    EXPECT_EQ(combo.GetSelectedColorName(), CString("Black"));
    EXPECT_EQ(combo.GetSelectedColor(), RGB(0, 0, 0));
    EXPECT_EQ(combo.AddColor("None", RGB(255, 255, 255)), 0);
    EXPECT_EQ(combo.AddColor("Постоянная", RGB(0, 0, 125)), 1);
    EXPECT_EQ(combo.AddColor("Тревога", RGB(200, 0, 0)), 2);
    EXPECT_EQ(combo.GetColor(2), RGB(200, 0, 0));
    EXPECT_EQ(combo.SelectColor(RGB(0, 0, 125)), 1);
    EXPECT_EQ(combo.GetSelectedColorName(), CString("Постоянная"));
    EXPECT_EQ(combo.GetSelectedColor(), RGB(0, 0, 125));
    EXPECT_EQ(combo.SelectColor(RGB(1, 2, 3)), CB_ERR);
    combo.SetCurSel(-1);
    EXPECT_EQ(combo.GetSelectedColorName(), CString("Black"));
    // The selected entry shows its colour's swatch.
    combo.SetCurSel(2);
    std::string png = OutputDir() + "/colour-combo.png";
    ASSERT_TRUE(zyv::GrabWindowToPng(combo.m_hWnd, png.c_str()));
    QImage img(QString::fromStdString(png));
    ASSERT_FALSE(img.isNull());
    int red = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) red += (img.pixel(x, y) & 0xFFFFFF) == 0xC80000;
    EXPECT_GE(red, 40);  // about 12 x 8 swatch pixels
}

}  // namespace
