// The map viewer's windows in this process on the fixture site: a map with
// its picture, icons, labels and alarm rings drawn into a bitmap (and saved
// as PNG), hits at 24 and 25 pixels, the 3 x 3 grid's cell edges, and the
// relay, instant playback and instant view requests of selected components.
#include <siteviewer/Brisvane.h>
#include <siteviewer/BrisvaneView.h>
#include <siteviewer/MainFrame.h>
#include <siteviewer/resource.h>

#include <mappicture/MapGeometry.h>
#include <mappicture/DialogComponentDetail.h>
#include <zyvtest/MessageWindow.h>
#include <zyvtest/ModalScript.h>
#include <zyvtest/Pump.h>
#include <zyvtest/ScratchFolder.h>
#include <zyvtest/TempRoot.h>

#include <mfc/msgbox.h>
#include <mfc/paint.h>
#include <win/message.h>
#include <win/window.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "SiteFixture.h"
#include "odbc/engines.h"

namespace {

using namespace brisvane;

struct ClientSeen {
    std::vector<std::pair<UINT, std::pair<WPARAM, LPARAM>>> messages;
    std::vector<tagInstantPlayerRequest> requests;
};

std::vector<std::string> g_boxes;
int RecordBox(void*, const ZYV_MESSAGEBOX& box) {
    g_boxes.push_back(box.text ? box.text : "");
    return IDOK;
}

std::string g_viewerTitle;
void CALLBACK CloseViewer(HWND, UINT, UINT_PTR, DWORD) {
    HWND h = CRunInstantViewer::LastWindow();
    if (!IsWindow(h)) return;
    char text[256] = {};
    GetWindowText(h, text, sizeof text);
    g_viewerTitle = text;
    PostMessage(h, WM_CLOSE, 0, 0);
}

class SiteWindows : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        root_ = new zyvtest::TempRoot;
        ASSERT_TRUE(AfxWinInit());
        zyv::SetMessageBoxHook(RecordBox, nullptr);
        scratch_ = new zyvtest::ScratchDatabase(zyvtest::TestEngine::SQLite);
        CDatabase db;
        db.OpenEx(scratch_->Connect().c_str());
        site_ = sitefixture::Build(db);
        db.ExecuteSQL(("UPDATE [Device] SET [Password] = 'секрет' WHERE [DeviceID] = " + std::to_string(site_.d7))
                          .c_str());
        db.Close();
        client_ = new zyvtest::MessageWindow([](UINT msg, WPARAM w, LPARAM l, LRESULT* r) {
            if (msg == WM_COPYDATA) {
                auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(l);
                if (cds->dwData == CD_INSTANTPLAYREQUEST && cds->cbData == sizeof(tagInstantPlayerRequest)) {
                    tagInstantPlayerRequest req;
                    std::memcpy(&req, cds->lpData, sizeof req);
                    seen_.requests.push_back(req);
                }
                *r = 1;
                return true;
            }
            if (msg >= 0x400) seen_.messages.push_back({msg, {w, l}});
            *r = 0;
            return true;
        });
        app_.m_nUserID = site_.user;
        app_.m_nUserGroupID = site_.groupTwo;
        app_.m_hClientWnd = client_->hwnd();
        app_.m_strSetupConnect = scratch_->Connect().c_str();
        app_.m_strInstallFolder = (zyv::InstallRoot() + "/").c_str();
        app_.m_crWindow = RGB(255, 255, 255);
        ASSERT_TRUE(app_.OpenSetupDatabase());
        using brisvane::CMainFrame;
        app_.AddDocTemplate(new CSingleDocTemplate(IDR_BRISVANE, RUNTIME_CLASS(CBrisvaneDoc), RUNTIME_CLASS(CMainFrame),
                                                   RUNTIME_CLASS(CBrisvaneView)));
        app_.OnFileNew();
        ASSERT_TRUE(CMainFrame::Get() && CBrisvaneView::Get());
        CMainFrame::Get()->MoveWindow(0, 0, 1024, 768);
        CMainFrame::Get()->ShowWindow(SW_SHOW);
    }
    static void TearDownTestSuite() {
        if (brisvane::CMainFrame* f = brisvane::CMainFrame::Get()) f->DestroyWindow();
        app_.m_dbSetup.Close();
        delete client_;
        delete scratch_;
        zyv::SetMessageBoxHook(nullptr, nullptr);
        delete root_;
    }
    CBrisvaneView& View() { return *CBrisvaneView::Get(); }
    CWndBrisvaneManager& Grid() { return View().Grid(); }
    tagMapGroupLayerInfo* Layer(int i) { return View().Maps().TreeGroups().front()->Layers[i]; }
    // Shows map C (the 1 x 1 layer) in a cell of the given size.
    CWndMap* ShowC(int w, int h) {
        View().ShowLayer(Layer(1));
        Grid().MoveWindow(0, 0, w + 4, h + 4);
        CWndMap* cell = Grid().Cell(0);
        zyvtest::PumpMessagesUntil([&] { return cell->m_nClientWidth == w; }, 2400);
        return cell;
    }
    static POINT Corner(CWndMap* cell, const char* abbreviation) {
        for (auto* c : cell->ImageRecord()->Components->Devices)
            if (std::string(c->Abbreviation) == abbreviation)
                return mappicture::SymbolCorner(c->PositionX, c->PositionY, cell->m_nClientWidth,
                                                cell->m_nClientHeight);
        return {-100, -100};
    }
    static tagDeviceEventInfo Event(int code, int device, int channel) {
        tagDeviceEventInfo e{};
        e.nEventCode = code;
        e.nDeviceID = device;
        e.nChannel = channel;
        return e;
    }
    // The cell drawn into a bitmap of its size.
    struct Drawing {
        CDC dc;
        CBitmap bitmap;
        CBitmap* old = nullptr;
        COLORREF At(int x, int y) const { return bitmap.GetPixel(x, y); }
        ~Drawing() {
            dc.DeleteDC();
            bitmap.DeleteObject();
        }
    };
    static void Draw(CWndMap* cell, Drawing& d, const char* png) {
        d.dc.CreateCompatibleDC(nullptr);
        d.bitmap.CreateBitmap(cell->m_nClientWidth, cell->m_nClientHeight, 1, 32, nullptr);
        d.old = d.dc.SelectObject(&d.bitmap);
        cell->Draw(&d.dc);
        d.dc.SelectObject(d.old);
        d.bitmap.SavePng((std::string(ZYV_TEST_OUT) + "/" + png).c_str());
    }

    static zyvtest::TempRoot* root_;
    static zyvtest::ScratchDatabase* scratch_;
    static sitefixture::Site site_;
    static zyvtest::MessageWindow* client_;
    static ClientSeen seen_;
    static CBrisvaneApp app_;
};
zyvtest::TempRoot* SiteWindows::root_ = nullptr;
zyvtest::ScratchDatabase* SiteWindows::scratch_ = nullptr;
sitefixture::Site SiteWindows::site_;
zyvtest::MessageWindow* SiteWindows::client_ = nullptr;
ClientSeen SiteWindows::seen_;
CBrisvaneApp SiteWindows::app_;

bool Near(COLORREF a, COLORREF b, int tolerance = 40) {
    return std::abs(GetRValue(a) - GetRValue(b)) <= tolerance && std::abs(GetGValue(a) - GetGValue(b)) <= tolerance &&
           std::abs(GetBValue(a) - GetBValue(b)) <= tolerance;
}

TEST_F(SiteWindows, AMapShowsItsPictureIconsLabelsAndAlarmRings) {
    CWndMap* cell = ShowC(400, 300);
    ASSERT_EQ(cell->ImageRecord()->MapImageID, site_.imageC);
    const POINT cam = Corner(cell, "K7-2");
    EXPECT_EQ(cam.x, 40);
    EXPECT_EQ(cam.y, 30);
    {
        Drawing d;
        Draw(cell, d, "siteviewer-map.png");
        // The picture stretched over the cell: red left, blue right.
        EXPECT_TRUE(Near(d.At(100, 250), RGB(255, 0, 0)));
        EXPECT_TRUE(Near(d.At(300, 250), RGB(0, 0, 255)));
        // The camera's icon, its label below it in black.
        EXPECT_TRUE(Near(d.At(cam.x + 12, cam.y + 12), RGB(30, 90, 200)));
        bool black = false;
        for (int y = cam.y + 24; y < cam.y + 40; ++y)
            for (int x = cam.x; x < cam.x + 30; ++x) black = black || Near(d.At(x, y), RGB(0, 0, 0), 60);
        EXPECT_TRUE(black);
        // No ring yet.
        EXPECT_FALSE(Near(d.At(cam.x + 12, cam.y - 2), CWndMap::kRingColour, 10));
    }
    tagDeviceEventInfo raise = Event(19, site_.d7, 2), end = Event(20, site_.d7, 2);
    View().SendMessage(WM_MAPEVENT, reinterpret_cast<WPARAM>(&raise), 0);
    ASSERT_TRUE(zyvtest::PumpMessagesUntil([&] { return cell->m_bBlinking != 0; }, 2400));
    EXPECT_EQ(cell->m_nAlarmSpotCount, 1);
    EXPECT_EQ(cell->m_alarmSpots[0].x, cam.x);
    for (int phase : {0, 4}) {
        SCOPED_TRACE(phase);
        cell->m_nBlinkPhase = phase;
        Drawing d;
        Draw(cell, d, phase ? "siteviewer-ring4.png" : "siteviewer-ring0.png");
        const int g = 4 * phase;
        EXPECT_TRUE(Near(d.At(cam.x + 12, cam.y - g), CWndMap::kRingColour, 10));
        EXPECT_TRUE(Near(d.At(cam.x - g, cam.y + 12), CWndMap::kRingColour, 10));
        if (phase) EXPECT_FALSE(Near(d.At(cam.x + 12, cam.y - 1), CWndMap::kRingColour, 10));
    }
    View().SendMessage(WM_MAPEVENT, reinterpret_cast<WPARAM>(&end), 0);
    ASSERT_TRUE(zyvtest::PumpMessagesUntil([&] { return cell->m_bBlinking == 0; }, 2400));
}

TEST_F(SiteWindows, HitsReachTwentyFourPixelsAndNoFurther) {
    CWndMap* cell = ShowC(400, 300);
    const POINT relay = Corner(cell, "R7-1");
    EXPECT_TRUE(cell->HitTest({relay.x + 24, relay.y + 24}));
    EXPECT_EQ(std::string(cell->m_pSelectedDevice->Abbreviation), "R7-1");
    EXPECT_EQ(cell->m_ptSelected.x, relay.x);
    EXPECT_TRUE(cell->HitTest({relay.x, relay.y}));
    EXPECT_FALSE(cell->HitTest({relay.x + 25, relay.y + 25}));
    EXPECT_FALSE(cell->HitTest({relay.x - 1, relay.y}));
    EXPECT_EQ(cell->m_pSelectedDevice, nullptr);
}

TEST_F(SiteWindows, DetailsShowTheSelectedComponentsDeviceAndName) {
    CWndMap* cell = ShowC(400, 300);
    const POINT camera = Corner(cell, "K7-2");
    {
        zyv::MessageBoxScript boxes;
        boxes.Expect("Выберите компонент.", IDOK);
        cell->SendMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(390, 290));
        cell->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(390, 290));
        Grid().SendMessage(WM_MAPVIEW_COMMAND, 20, 0);
        EXPECT_TRUE(boxes.Done());
    }
    cell->SendMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(camera.x + 3, camera.y + 3));
    cell->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(camera.x + 3, camera.y + 3));
    ASSERT_NE(nullptr, cell->m_pSelectedDevice);
    zyvtest::ModalScript script;
    script.On(CDialogComponentDetail::IDD, [](CDialog& dlg) {
        CString caption, label1, value1, label2, value2;
        dlg.GetWindowText(caption);
        dlg.GetDlgItemText(IDC_DETAIL_LABEL1, label1);
        dlg.GetDlgItemText(IDC_DETAIL_VALUE1, value1);
        dlg.GetDlgItemText(IDC_DETAIL_LABEL2, label2);
        dlg.GetDlgItemText(IDC_DETAIL_VALUE2, value2);
        EXPECT_EQ(CString("Описания компонентов"), caption);
        EXPECT_EQ(CString("Имя устройства :"), label1);
        EXPECT_EQ(CString("NVR"), value1);
        EXPECT_EQ(CString("Имя компонента :"), label2);
        EXPECT_EQ(CString("K7-2"), value2);
        dlg.SendMessage(WM_COMMAND, IDC_DETAIL_OK, 0);
    });
    Grid().SendMessage(WM_MAPVIEW_COMMAND, 20, 0);
}

TEST_F(SiteWindows, ThreeByThreeCellsEndWhereTheirEdgesFall) {
    View().ShowLayer(Layer(0));
    Grid().SetVisibleCount(9);
    Grid().MoveWindow(0, 0, 100, 100);
    Grid().ArrangeCells();
    const int lefts[3] = {2, 34, 66}, rights[3] = {32, 64, 98};
    for (int i = 0; i < 9; ++i) {
        CRect r;
        Grid().Cell(i)->GetWindowRect(&r);
        Grid().ScreenToClient(&r);
        EXPECT_EQ(r.left, lefts[i % 3]) << i;
        EXPECT_EQ(r.right, rights[i % 3]) << i;
        EXPECT_EQ(r.top, lefts[i / 3]) << i;
        EXPECT_EQ(r.bottom, rights[i / 3]) << i;
    }
    EXPECT_FALSE(Grid().Cell(9)->IsWindowVisible());
}

TEST_F(SiteWindows, RelaysAndInstantRequestsReachTheClient) {
    CWndMap* cell = ShowC(400, 300);
    auto click = [&](const char* abbreviation) {
        const POINT p = Corner(cell, abbreviation);
        cell->SendMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(p.x + 3, p.y + 3));
        cell->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(p.x + 3, p.y + 3));
    };
    seen_ = ClientSeen{};
    // A relay command on a camera does nothing; on the relay output it asks
    // the client to switch it on (0x505) and off (0x506).
    click("K7-2");
    Grid().SendMessage(WM_MAPVIEW_COMMAND, 16, 0);
    click("R7-1");
    Grid().SendMessage(WM_MAPVIEW_COMMAND, 16, 0);
    Grid().SendMessage(WM_MAPVIEW_COMMAND, 17, 0);
    std::vector<std::pair<UINT, std::pair<WPARAM, LPARAM>>> relays;
    for (auto& m : seen_.messages)
        if (m.first == 0x505 || m.first == 0x506) relays.push_back(m);
    ASSERT_EQ(relays.size(), 2u);
    EXPECT_EQ(relays[0].first, 0x505u);
    EXPECT_EQ(relays[1].first, 0x506u);
    EXPECT_EQ(relays[0].second.first, static_cast<WPARAM>(site_.d7));
    EXPECT_EQ(relays[0].second.second, 1);

    // Instant playback of camera 7/2: the 8080-byte request without the
    // device's password.
    click("K7-2");
    Grid().SendMessage(WM_MAPVIEW_COMMAND, 15, 0);
    ASSERT_EQ(seen_.requests.size(), 1u);
    const tagInstantPlayerRequest& r = seen_.requests.front();
    EXPECT_EQ(r.Source, 1);
    EXPECT_EQ(r.DeviceID, site_.d7);
    EXPECT_EQ(r.DeviceID2, site_.d7);
    EXPECT_EQ(r.CameraNumber, 2);
    EXPECT_EQ(r.CameraNumber2, 2);
    EXPECT_EQ(r.UserID, site_.user);
    EXPECT_STREQ(r.CameraName, "Камера 2");
    EXPECT_STREQ(r.DeviceInfo.Name, "NVR 7");
    EXPECT_STREQ(r.DeviceInfo.ModelName, "NVR-4");
    EXPECT_EQ(r.DeviceInfo.NumberOfChannels, 4);
    EXPECT_STREQ(r.DeviceInfo.Password, "");
    EXPECT_GT(r.CameraID, 0);
    EXPECT_EQ(r.EventTime, 0);
    // Camera 8/1 has no Camera row: nothing is sent.
    click("K8-1");
    Grid().SendMessage(WM_MAPVIEW_COMMAND, 15, 0);
    EXPECT_EQ(seen_.requests.size(), 1u);

    // Instant view opens its window; with four open, the fifth is refused.
    click("K7-2");
    const UINT_PTR timer = SetTimer(HWND{}, 0, 20, CloseViewer);
    g_viewerTitle.clear();
    Grid().SendMessage(WM_MAPVIEW_COMMAND, 14, 0);
    KillTimer(HWND{}, timer);
    EXPECT_EQ(g_viewerTitle, "Мгновенный просмотр");
    std::vector<HWND> open;
    for (int i = 0; i < 4; ++i)
        open.push_back(CreateWindow("ZyvWnd", "Мгновенный просмотр", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, HWND{},
                                    nullptr, nullptr, nullptr));
    g_boxes.clear();
    Grid().SendMessage(WM_MAPVIEW_COMMAND, 14, 0);
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_NE(g_boxes[0].find("up to 4 instances"), std::string::npos) << g_boxes[0];
    for (HWND h : open) DestroyWindow(h);
}

// The font options: the defaults without a Font row, the row's colours packed
// with red in the low byte once there is one.
TEST_F(SiteWindows, FontOptionsComeFromTheUsersRow) {
    app_.ReloadFontOptions();
    EXPECT_EQ(app_.m_fontOptions.FontID, -1);
    EXPECT_EQ(app_.m_fontOptions.UserID, site_.user);
    EXPECT_EQ(app_.m_fontOptions.TextColor, RGB(0, 0, 60));
    EXPECT_EQ(app_.m_fontOptions.BackColor, RGB(210, 210, 210));
    EXPECT_FALSE(app_.m_fontOptions.Shadow);
    {
        CRSFont rs(&app_.m_dbSetup);
        ASSERT_TRUE(rs.Open());
        rs.AddNew();
        rs.m_UserID = site_.user;
        rs.m_TextColorR = 10;
        rs.m_TextColorG = 20;
        rs.m_TextColorB = 30;
        rs.m_BackColorR = 200;
        rs.m_BackColorG = 100;
        rs.m_BackColorB = 50;
        rs.m_Shadow = TRUE;
        ASSERT_TRUE(rs.Update());
        rs.Close();
    }
    app_.ReloadFontOptions();
    EXPECT_GT(app_.m_fontOptions.FontID, 0);
    EXPECT_EQ(app_.m_fontOptions.TextColor, RGB(10, 20, 30));
    EXPECT_EQ(app_.m_fontOptions.TextColor & 0xFF, 10u);
    EXPECT_EQ(app_.m_fontOptions.BackColor, RGB(200, 100, 50));
    EXPECT_TRUE(app_.m_fontOptions.Shadow);
    app_.m_dbSetup.ExecuteSQL("DELETE FROM [Font]");
}

// A setup database that cannot be opened: string 154 for the reads that need
// it, and nothing loaded; the next reload with the database back loads again.
TEST_F(SiteWindows, AnUnopenableDatabaseShowsTheMessageAndAnEmptyTree) {
    app_.m_dbSetup.Close();
    const CString good = app_.m_strSetupConnect;
    const std::string missing = (std::filesystem::path(zyv::InstallRoot()) / "absent" / "QBSetup_rsa.mdb").string();
    app_.m_strSetupConnect = ("DRIVER=Microsoft Access Driver (*.mdb);DBQ=" + missing + ";UID=;PWD=;").c_str();
    g_boxes.clear();
    View().Reload();
    ASSERT_FALSE(g_boxes.empty());
    for (const std::string& text : g_boxes) EXPECT_EQ(text, "Не установлен ODBC-драйвер для доступа.");
    EXPECT_EQ(View().Tree().GetCount(), 0);
    EXPECT_TRUE(View().Maps().TreeGroups().empty());
    EXPECT_TRUE(View().Maps().Devices().empty());
    app_.m_strSetupConnect = good;
    ASSERT_TRUE(app_.OpenSetupDatabase());
    View().Reload();
    EXPECT_EQ(View().Tree().GetCount(), 6);
}

// The whole frame (tree and a 2 x 2 layer) as the operator sees it, grabbed
// to PNG; SITEVIEWER_HOLD_MS keeps it up for a screen grab from outside.
TEST_F(SiteWindows, TheFrameShowsTheTreeAndTheLayer) {
    View().ShowLayer(Layer(0));
    View().SendMessage(WM_SIZE, 0, 0);
    brisvane::CMainFrame* frame = brisvane::CMainFrame::Get();
    frame->MoveWindow(0, 0, 1024, 768);
    const std::string png = std::string(ZYV_TEST_OUT) + "/siteviewer-frame.png";
    std::filesystem::remove(png);
    zyvtest::PumpMessagesUntil([] { return false; }, 10);
    EXPECT_EQ(Grid().m_nVisible, 4);
    EXPECT_TRUE(Grid().Cell(0)->IsWindowVisible());
    EXPECT_FALSE(Grid().Cell(4)->IsWindowVisible());
    EXPECT_EQ(View().Tree().GetCount(), 6);  // the group, two layers, three maps
    EXPECT_TRUE(View().Tree().IsWindowVisible());
    CRect treeRect;
    View().Tree().GetWindowRect(&treeRect);
    EXPECT_EQ(treeRect.Width(), 250);
    EXPECT_GT(treeRect.Height(), 600);
    // The tree draws its rows: an empty control compresses to far less.
    const std::string treePng = std::string(ZYV_TEST_OUT) + "/siteviewer-tree.png";
    ASSERT_TRUE(zyv::GrabWindowToPng(View().Tree().m_hWnd, treePng.c_str()));
    EXPECT_GT(std::filesystem::file_size(treePng), 3000u);
    ASSERT_TRUE(zyv::GrabWindowToPng(frame->m_hWnd, png.c_str()));
    EXPECT_GT(std::filesystem::file_size(png), 1000u);
    if (const char* hold = std::getenv("SITEVIEWER_HOLD_MS"))
        zyvtest::PumpMessagesUntil([] { return false; }, std::atoi(hold) / 25);
}

}  // namespace
