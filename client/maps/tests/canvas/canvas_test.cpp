// One map screen and the grid of a layer's screens, offscreen: where symbols
// and labels are drawn, what a click hits, what a drag moves and tells, the
// layout of the divisions, maximising and swapping screens in image mode.
#include "MapsFixture.h"

#include <maps/WndMap.h>
#include <maps/WndMapManager.h>

#include <mappicture/Symbols.h>
#include <mfc/cursor.h>

#include <cstdlib>

namespace {

using namespace mapstest;

// A grid that counts what its canvases tell it.
class CountingGrid : public CWndMapManager {
public:
    int moved = 0, drops = 0, selects = 0;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_MAP_COMPONENTMOVED) ++moved;
        if (message == WM_MAP_DROP) ++drops;
        if (message == WM_MAP_SELECT) ++selects;
        return CWndMapManager::WindowProc(message, wParam, lParam);
    }
};

bool Near(COLORREF a, COLORREF b, int tolerance = 40) {
    return std::abs(GetRValue(a) - GetRValue(b)) <= tolerance && std::abs(GetGValue(a) - GetGValue(b)) <= tolerance &&
           std::abs(GetBValue(a) - GetBValue(b)) <= tolerance;
}

// A canvas drawn into a bitmap of its client size.
struct Drawing {
    CDC dc;
    CBitmap bitmap;
    CBitmap* old = nullptr;
    explicit Drawing(CWndMap& map) {
        dc.CreateCompatibleDC(nullptr);
        bitmap.CreateBitmap(map.m_nClientWidth, map.m_nClientHeight, 1, 32, nullptr);
        old = dc.SelectObject(&bitmap);
        map.Draw(&dc);
        dc.SelectObject(old);
    }
    ~Drawing() {
        dc.DeleteDC();
        bitmap.DeleteObject();
    }
    COLORREF At(int x, int y) const { return bitmap.GetPixel(x, y); }
};

class MapCanvas : public MapsTest {
protected:
    void SetUp() override {
        MapsTest::SetUp();
        if (HasFatalFailure()) return;
        grid_.SetComponentsDialog(nullptr);
        ASSERT_TRUE(grid_.CreateEx(0, nullptr, "Maps", WS_POPUP | WS_VISIBLE, CRect(0, 0, 402, 302), nullptr, 0));
        grid_.CreateMaps(kMapScreens);
        grid_.SetDivision(1);
        map_ = grid_.Map(0);
        ASSERT_NE(nullptr, map_);
        ASSERT_EQ(398, map_->m_nClientWidth);
        // The canvas the cases speak of: 400 x 300.
        map_->MoveWindow(0, 0, 400, 300);
        ASSERT_EQ(400, map_->m_nClientWidth);
        ASSERT_EQ(300, map_->m_nClientHeight);
    }
    void TearDown() override {
        ::SetCursor(nullptr);
        if (grid_.m_hWnd) grid_.DestroyWindow();
        MapsTest::TearDown();
    }
    tagMapDeviceComponentInfo Device(int type, int x, int y, const char* abbreviation, int rotate = 0) {
        tagMapDeviceComponentInfo c;
        c.SubMapComponentsDeviceID = ++ids_;
        c.ComponentsType = type;
        c.PositionX = x;
        c.PositionY = y;
        c.Rotate = rotate;
        std::strcpy(c.Abbreviation, abbreviation);
        return c;
    }
    CountingGrid grid_;
    CWndMap* map_ = nullptr;
    int ids_ = 0;
};

TEST_F(MapCanvas, SymbolsAndLabelsSitAtTheirPercentOverTheStretchedPicture) {
    int w = 0, h = 0;
    ASSERT_TRUE(map_->LoadPicture(MakePicture("plan.jpg", 160, 120).c_str(), w, h));
    EXPECT_EQ(160, w);  // 96 pixels per inch: the picture's own size
    EXPECT_EQ(120, h);
    tagMapDeviceComponentInfo camera = Device(1, 25, 50, "CA-1");
    tagMapDeviceComponentInfo relay = Device(3, 75, 10, "RO-1");
    tagMapLinkComponentInfo spot;
    spot.PositionX = 50;
    spot.PositionY = 80;
    std::strcpy(spot.Abbreviation, "LS-1");
    map_->AddDeviceComponent(&camera);
    map_->AddDeviceComponent(&relay);
    map_->AddLinkComponent(&spot);

    map_->SetMode(kMapImageMode);
    {
        Drawing d(*map_);
        // Image mode shows the picture only, stretched: red left, blue right.
        EXPECT_TRUE(Near(d.At(112, 162), RGB(255, 0, 0)));
        EXPECT_TRUE(Near(d.At(300, 150), RGB(0, 0, 255)));
    }
    map_->SetMode(kMapComponentMode);
    Drawing d(*map_);
    d.bitmap.SavePng((OutDir() + "/maps-canvas-400x300.png").c_str());
    EXPECT_TRUE(Near(d.At(112, 162), mappicture::SymbolColour(1), 10));  // the camera's body at (100, 150)
    EXPECT_TRUE(Near(d.At(300 + 12, 30 + 12), mappicture::SymbolColour(3), 10));
    EXPECT_TRUE(Near(d.At(200 + 12, 240 + 12), mappicture::SymbolColour(0), 10));
    // The mask keeps the picture in the symbol's corners.
    EXPECT_TRUE(Near(d.At(100, 150), RGB(255, 0, 0)));
    // Direction 0 points right: the pointer's tip lies right of the body, not above it.
    EXPECT_TRUE(Near(d.At(100 + 22, 150 + 12), mappicture::SymbolColour(1), 10));
    EXPECT_TRUE(Near(d.At(100 + 12, 150 + 1), RGB(255, 0, 0)));
    // The label's black text starts at (100, 174), below the symbol.
    int black = 0, blackAbove = 0;
    for (int y = 174; y < 192; ++y)
        for (int x = 100; x < 140; ++x) black += Near(d.At(x, y), RGB(0, 0, 0), 60);
    for (int y = 140; y < 150; ++y)
        for (int x = 100; x < 140; ++x) blackAbove += Near(d.At(x, y), RGB(0, 0, 0), 60);
    EXPECT_GT(black, 5);
    EXPECT_EQ(0, blackAbove);
}

TEST_F(MapCanvas, DrawingMatchesItsGoldenImage) {
    // A fixed scene against a picture kept with the tests: the bare canvas
    // colour, two cameras turned right and down, a sensor input, a relay, a
    // spot and the selection marker. At most 1 % of the pixels (the labels'
    // glyphs) may differ by more than 48 levels in a channel.
    map_->SetMode(kMapComponentMode);
    tagMapDeviceComponentInfo a = Device(1, 10, 10, "CA-1", 0), b = Device(1, 40, 10, "CA-2", 2),
                              c = Device(2, 70, 10, "SI-1", 5), r = Device(3, 10, 60, "RO-1");
    tagMapLinkComponentInfo spot;
    spot.PositionX = 50;
    spot.PositionY = 60;
    std::strcpy(spot.Abbreviation, "LS-1");
    for (auto* x : {&a, &b, &c, &r}) map_->AddDeviceComponent(x);
    map_->AddLinkComponent(&spot);
    map_->m_nSelectMode = kSelectModeOn;
    map_->SendMessage(WM_MAP_SETSELECTED, 1, 0);
    ASSERT_TRUE(map_->HitTest(50, 40));  // a: corner (40, 30)
    Drawing d(*map_);
    const std::string out = OutDir() + "/maps-canvas-golden-now.png";
    ASSERT_TRUE(d.bitmap.SavePng(out.c_str()));
    zyvtest::Picture golden(SourceDir() + "/client/maps/tests/canvas/golden-canvas.png");
    zyvtest::Picture now(out);
    ASSERT_FALSE(golden.IsNull());
    ASSERT_EQ(golden.Width(), now.Width());
    ASSERT_EQ(golden.Height(), now.Height());
    int off = 0;
    for (int y = 0; y < now.Height(); ++y)
        for (int x = 0; x < now.Width(); ++x) {
            const DWORD p = now.Pixel(x, y), q = golden.Pixel(x, y);
            for (int shift : {0, 8, 16})
                if (std::abs(static_cast<int>((p >> shift) & 0xFF) - static_cast<int>((q >> shift) & 0xFF)) > 48) {
                    ++off;
                    break;
                }
        }
    EXPECT_LE(off, now.Width() * now.Height() / 100) << "pixels off; now: " << out;
    // The frame and handles of the selection marker around (40, 30).
    EXPECT_TRUE(Near(d.At(40 + 12, 30), RGB(0, 0, 0), 10));
    EXPECT_TRUE(Near(d.At(40, 30 - 1), RGB(255, 255, 255), 10));
}

TEST_F(MapCanvas, ADirectionOutsideZeroToSevenIsDrawnAsDirectionZero) {
    map_->SetMode(kMapComponentMode);
    tagMapDeviceComponentInfo right = Device(1, 10, 10, "A", 0), odd = Device(1, 50, 10, "B", 12),
                              negative = Device(2, 10, 60, "C", -3), sensor = Device(2, 50, 60, "D", 0);
    for (auto* c : {&right, &odd, &negative, &sensor}) map_->AddDeviceComponent(c);
    Drawing d(*map_);
    auto same = [&](POINT a, POINT b) {
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 24; ++x)
                if (d.At(a.x + x, a.y + y) != d.At(b.x + x, b.y + y)) return false;
        return true;
    };
    EXPECT_TRUE(same({40, 30}, {200, 30}));
    EXPECT_TRUE(same({40, 180}, {200, 180}));
}

TEST_F(MapCanvas, ClicksHitTwentyFiveSquarePixelsAndPreferLinks) {
    map_->SetMode(kMapComponentMode);
    tagMapDeviceComponentInfo camera = Device(1, 25, 50, "CA-1"), later = Device(1, 25, 50, "CA-2");
    tagMapLinkComponentInfo spot;
    spot.SubMapComponentsLinkID = 9;
    spot.PositionX = 27;  // corner (108, 150), over the cameras
    spot.PositionY = 50;
    std::strcpy(spot.Abbreviation, "LS-1");
    map_->AddDeviceComponent(&camera);
    map_->AddDeviceComponent(&later);
    struct {
        int x, y;
        bool hit;
    } cases[] = {{100, 150, true}, {124, 174, true}, {125, 160, false}, {110, 175, false}, {99, 150, false}};
    for (const auto& k : cases) {
        EXPECT_EQ(k.hit, map_->HitTest(k.x, k.y)) << k.x << "," << k.y;
        EXPECT_EQ(k.hit ? &camera : nullptr, map_->m_pSelectedDevice) << "the earlier of two wins";
        EXPECT_EQ(k.hit ? 100 : -1, map_->m_ptSelected.x);
    }
    map_->AddLinkComponent(&spot);
    EXPECT_TRUE(map_->HitTest(110, 160));
    EXPECT_EQ(&spot, map_->m_pSelectedLink);
    EXPECT_EQ(nullptr, map_->m_pSelectedDevice);
    EXPECT_EQ(108, map_->m_ptSelected.x);
    // After the lists are read again the selection is found by its row id.
    map_->ForgetComponents();
    EXPECT_EQ(nullptr, map_->m_pSelectedLink);
    tagMapLinkComponentInfo reread = spot;
    map_->AddLinkComponent(&reread);
    map_->ReselectById();
    EXPECT_EQ(&reread, map_->m_pSelectedLink);
}

TEST_F(MapCanvas, ADragMovesTheSymbolUnderThePointerAndTellsTheGridOnce) {
    map_->SetMode(kMapComponentMode);
    map_->m_nSelectMode = kSelectModeOff;
    tagMapDeviceComponentInfo camera = Device(1, 25, 50, "CA-1");
    camera.Changed = 0;
    map_->AddDeviceComponent(&camera);
    map_->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(110, 160));
    EXPECT_EQ(1, grid_.selects);
    map_->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(200, 150));
    EXPECT_EQ(47, camera.PositionX);  // 50 % less half a symbol (3 %)
    EXPECT_EQ(46, camera.PositionY);  // 50 % less 4 %
    EXPECT_EQ(1, camera.Changed);
    EXPECT_EQ(::LoadCursor(nullptr, IDC_SIZEALL), ::GetCursor());
    // Too near the edge: this move is ignored.
    map_->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(5, 150));
    EXPECT_EQ(47, camera.PositionX);
    map_->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(200, 150));
    EXPECT_EQ(1, grid_.moved);
    EXPECT_EQ(0, grid_.drops);
    EXPECT_EQ(::LoadCursor(nullptr, IDC_ARROW), ::GetCursor());

    // With the select mode on the symbol is selected but stays.
    map_->m_nSelectMode = kSelectModeOn;
    map_->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(200, 150));
    EXPECT_EQ(&camera, map_->m_pSelectedDevice);
    map_->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(300, 200));
    map_->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(300, 200));
    EXPECT_EQ(47, camera.PositionX);
    EXPECT_EQ(1, grid_.moved);
}

TEST_F(MapCanvas, AFileThatIsNoPictureLeavesTheCanvasBare) {
    int w = -5, h = -5;
    EXPECT_FALSE(map_->LoadPicture(WriteFile("plan.jpg", "not a picture at all").c_str(), w, h));
    EXPECT_EQ(-5, w);
    EXPECT_FALSE(map_->HasPicture());
    EXPECT_FALSE(map_->LoadPicture((root_->path() + "/missing.bmp").c_str(), w, h));
    EXPECT_FALSE(map_->HasPictureBytes());
    Drawing d(*map_);
    EXPECT_TRUE(Near(d.At(10, 10), CWndMap::kBackground, 0));
}

TEST_F(MapCanvas, TheGridLaysOutItsDivisionsAndMaximisesAndRestores) {
    grid_.SetDivision(4);
    auto rect = [&](int i) {
        CRect r;
        grid_.Map(i)->GetWindowRect(&r);
        grid_.ScreenToClient(&r);
        return r;
    };
    EXPECT_EQ(CRect(2, 2, 200, 150), rect(0));
    EXPECT_EQ(CRect(202, 152, 400, 300), rect(3));
    EXPECT_FALSE(grid_.Map(4)->IsWindowVisible());
    // Six is no square: nothing moves, six are shown.
    grid_.SetDivision(6);
    EXPECT_EQ(CRect(202, 152, 400, 300), rect(3));
    EXPECT_TRUE(grid_.Map(5)->IsWindowVisible());
    EXPECT_FALSE(grid_.Map(6)->IsWindowVisible());
    grid_.SetDivision(16);
    grid_.Map(10)->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    grid_.Map(10)->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    EXPECT_EQ(10, grid_.GetCurrentScreen());
    grid_.SetDivision(4);
    EXPECT_EQ(3, grid_.GetCurrentScreen());
    grid_.Map(2)->SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(5, 5));
    EXPECT_EQ(2, grid_.GetMaximizedScreen());
    EXPECT_EQ(CRect(2, 2, 400, 300), rect(2));
    EXPECT_FALSE(grid_.Map(0)->IsWindowVisible());
    grid_.Map(2)->SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(5, 5));
    EXPECT_EQ(-1, grid_.GetMaximizedScreen());
    EXPECT_EQ(CRect(2, 152, 200, 300), rect(2));
    grid_.SetDivision(1);
    grid_.Map(0)->SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(5, 5));
    EXPECT_EQ(-1, grid_.GetMaximizedScreen());
}

}  // namespace
