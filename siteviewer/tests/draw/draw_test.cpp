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
#include <zyvtest/ViewerCloser.h>

#include <QImage>

#include <mfc/minmaxinfo.h>
#include <mfc/monitor.h>
#include <mfc/msgbox.h>
#include <mfc/paint.h>
#include <win/message.h>
#include <win/window.h>

#include <cstdlib>
#include <ctime>
#include <cstring>
#include <filesystem>
#include <set>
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

class SiteWindows : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        root_ = new zyvtest::TempRoot;
        ASSERT_TRUE(AfxWinInit());
        zyv::SetMessageBoxHook(RecordBox, nullptr);
        // The suite runs on SQLite, and once more on PostgreSQL when it is
        // named (SITEVIEWER_ENGINE) and a server is at hand.
        const char* engine = std::getenv("SITEVIEWER_ENGINE");
        const bool postgres = engine && std::string(engine) == "PostgreSQL";
        if (postgres && !zyvtest::HavePostgres()) GTEST_SKIP() << "no PostgreSQL server";
        scratch_ = new zyvtest::ScratchDatabase(postgres ? zyvtest::TestEngine::PostgreSQL
                                                         : zyvtest::TestEngine::SQLite);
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
        if (app_.m_dbSetup.IsOpen()) app_.m_dbSetup.Close();
        delete client_;
        delete scratch_;
        zyv::SetMessageBoxHook(nullptr, nullptr);
        delete root_;
    }
    void SetUp() override {
        if (!scratch_) GTEST_SKIP() << "no database for the suite";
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
        for (auto* l : cell->ImageRecord()->Components->Links)
            if (std::string(l->Abbreviation) == abbreviation)
                return mappicture::SymbolCorner(l->PositionX, l->PositionY, cell->m_nClientWidth,
                                                cell->m_nClientHeight);
        return {-100, -100};
    }
    // A press and release on a component's icon (null: on an empty place).
    static void Click(CWndMap* cell, const char* abbreviation) {
        POINT p{cell->m_nClientWidth - 3, cell->m_nClientHeight - 3};
        if (abbreviation) {
            p = Corner(cell, abbreviation);
            p.x += 3;
            p.y += 3;
        }
        cell->SendMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(p.x, p.y));
        cell->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
    }
    // The map tree's row of that text.
    CTreeListItem* TreeRow(const char* text) {
        CTreeListCtrl& t = View().Tree();
        for (CTreeListItem* r = t.GetRootItem(); r; r = t.GetNextSiblingItem(r))
            for (CTreeListItem* l = t.GetChildItem(r); l; l = t.GetNextSiblingItem(l)) {
                if (t.GetItemText(l) == text) return l;
                for (CTreeListItem* m = t.GetChildItem(l); m; m = t.GetNextSiblingItem(m))
                    if (t.GetItemText(m) == text) return m;
            }
        return nullptr;
    }
    std::string SelectedTreeText() {
        CTreeListItem* i = View().Tree().GetSelectedItem();
        return i ? View().Tree().GetItemText(i).GetString() : "";
    }
    // The map shown maximised (or in the only cell).
    std::string ShownMap() {
        CWndMap* c = Grid().m_bMaximized ? Grid().Cell(Grid().m_nMaximized) : Grid().Cell(0);
        return c && c->ImageRecord() ? c->ImageRecord()->Name : "";
    }
    // The cell of the shown map, sized at least to its window.
    CWndMap* ShownCell() {
        CWndMap* c = Grid().m_bMaximized ? Grid().Cell(Grid().m_nMaximized) : Grid().Cell(0);
        zyvtest::PumpMessagesUntil([&] { return c->m_nClientWidth > 100; }, 2400);
        return c;
    }
    std::set<UINT> EnabledTools() {
        std::set<UINT> on;
        for (UINT id = ID_MAPTB_FULLSCREEN; id <= ID_MAPTB_PARENTMAP; ++id)
            if (View().IsToolbarButtonEnabled(id)) on.insert(id);
        return on;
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
        if (phase) {
            EXPECT_FALSE(Near(d.At(cam.x + 12, cam.y - 1), CWndMap::kRingColour, 10));
        }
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
    {
        zyvtest::ViewerCloser closer;
        Grid().SendMessage(WM_MAPVIEW_COMMAND, 14, 0);
    }
    EXPECT_EQ(zyvtest::ViewerCloser::ClosedTitle(), "Мгновенный просмотр");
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

// What a click on the map picks decides the toolbar's buttons; the buttons
// carry out their commands, and their tips are their strings.
TEST_F(SiteWindows, TheToolbarFollowsWhatIsPicked) {
    View().ShowMap(View().Maps().FindMapImage(site_.imageC));
    CWndMap* cell = ShownCell();
    struct Case {
        const char* pick;
        std::set<UINT> enabled;
    } cases[] = {
        // Camera 7/2 on a recorder without playback rights: live view only.
        {"K7-2", {ID_MAPTB_FULLSCREEN, ID_MAPTB_INSTANTVIEW, ID_MAPTB_PARENTMAP}},
        {"R7-1", {ID_MAPTB_FULLSCREEN, ID_MAPTB_RELAYON, ID_MAPTB_RELAYOFF, ID_MAPTB_PARENTMAP}},
        {"D7-2", {ID_MAPTB_FULLSCREEN, ID_MAPTB_PARENTMAP}},
        {nullptr, {ID_MAPTB_FULLSCREEN, ID_MAPTB_PARENTMAP}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pick ? c.pick : "empty place");
        Click(cell, c.pick);
        EXPECT_EQ(EnabledTools(), c.enabled);
    }
    // With the group's right to the recorder's disks it may play back too.
    {
        CRSHardDriveAccess rs(&app_.m_dbSetup);
        ASSERT_TRUE(rs.Open());
        rs.AddNew();
        rs.m_UserGroupID = site_.groupTwo;
        rs.m_DeviceID = site_.d7;
        rs.m_HardDrive = TRUE;
        ASSERT_TRUE(rs.Update());
        rs.Close();
    }
    Click(cell, "K7-2");
    EXPECT_EQ(EnabledTools(), (std::set<UINT>{ID_MAPTB_FULLSCREEN, ID_MAPTB_INSTANTVIEW, ID_MAPTB_INSTANTPLAY,
                                              ID_MAPTB_PARENTMAP}));
    app_.m_dbSetup.ExecuteSQL("DELETE FROM [HardDriveAccess]");
    // On map A (no parent map) its linking spot enables the linked map only.
    View().ShowMap(View().Maps().FindMapImage(site_.imageA));
    Click(ShownCell(), "→B");
    EXPECT_EQ(EnabledTools(), (std::set<UINT>{ID_MAPTB_FULLSCREEN, ID_MAPTB_LINKEDMAP}));

    // The relay buttons, pressed, reach the client; a disabled one does not.
    View().ShowMap(View().Maps().FindMapImage(site_.imageC));
    cell = ShownCell();
    Click(cell, "R7-1");
    seen_ = ClientSeen{};
    auto press = [&](UINT id) {
        CWnd* button = View().Toolbar().GetDlgItem(static_cast<int>(id));
        ASSERT_NE(button, nullptr);
        zyv::ClickWindow(button->m_hWnd);
    };
    auto relays = [&] {
        std::vector<UINT> r;
        for (auto& m : seen_.messages)
            if (m.first == 0x505 || m.first == 0x506) r.push_back(m.first);
        return r;
    };
    press(ID_MAPTB_RELAYON);
    ASSERT_TRUE(zyvtest::PumpMessagesUntil([&] { return relays().size() == 1; }, 2400));
    press(ID_MAPTB_INSTANTPLAY);  // disabled for a relay output
    press(ID_MAPTB_RELAYOFF);
    ASSERT_TRUE(zyvtest::PumpMessagesUntil([&] { return relays().size() == 2; }, 2400));
    EXPECT_EQ(relays(), (std::vector<UINT>{0x505, 0x506}));
    EXPECT_TRUE(seen_.requests.empty());

    CDialogMapToolbar& bar = View().Toolbar();
    EXPECT_EQ(bar.GetTipText(bar.CommandToIndex(ID_MAPTB_RELAYON)), CString("Вкл. выход реле"));
    EXPECT_EQ(bar.GetTipText(bar.CommandToIndex(ID_MAPTB_PARENTMAP)),
              CString("Просмотр карты восходящего канала"));
}

// The component list shows the shown map's components under their kinds,
// and a pick on either side selects the same component on the other.
TEST_F(SiteWindows, TheComponentListAndTheMapPickTogether) {
    View().ShowMap(View().Maps().FindMapImage(site_.imageC));
    CWndMap* cell = ShownCell();
    CTreeListCtrl& list = View().ComponentList();
    CString label;
    View().MapNameLabel().GetWindowText(label);
    EXPECT_EQ(label, CString("Имя карты : План C"));
    std::vector<std::string> rows;
    for (CTreeListItem* r = list.GetRootItem(); r; r = list.GetNextSiblingItem(r)) {
        rows.push_back(list.GetItemText(r).GetString());
        for (CTreeListItem* c = list.GetChildItem(r); c; c = list.GetNextSiblingItem(c))
            rows.push_back(std::string("  ") + list.GetItemText(c).GetString() + " | " +
                           list.GetItemText(c, 1).GetString());
    }
    // Only what the group may see; the kind-0 component is not listed.
    EXPECT_EQ(rows, (std::vector<std::string>{"Значок гиперссылки", "Камера", "  NVR. K7-2 | K7-2",
                                              "  NVR. K8-1 | K8-1", "Вход датчика", "  NVR. D7-2 | D7-2",
                                              "Выход реле", "  NVR. R7-1 | R7-1"}));

    Click(cell, "K8-1");
    CTreeListItem* picked = list.GetSelectedItem();
    ASSERT_NE(picked, nullptr);
    EXPECT_EQ(list.GetItemText(picked), CString("NVR. K8-1"));

    // The relay output picked in the list is the cell's selection, at its
    // place in the cell.
    CTreeListItem* relayRoot = View().FindComponentRoot(3);
    ASSERT_NE(relayRoot, nullptr);
    list.SelectItem(list.GetChildItem(relayRoot));
    ASSERT_NE(cell->m_pSelectedDevice, nullptr);
    EXPECT_STREQ(cell->m_pSelectedDevice->Abbreviation, "R7-1");
    EXPECT_EQ(cell->m_ptSelected.x, 50 * cell->m_nClientWidth / 100);
    EXPECT_EQ(cell->m_ptSelected.y, 50 * cell->m_nClientHeight / 100);
    // A root picks nothing.
    list.SelectItem(relayRoot);
    EXPECT_STREQ(cell->m_pSelectedDevice->Abbreviation, "R7-1");
    EXPECT_EQ(View().FindComponentRoot(4), nullptr);

    // Map B's linking spot is listed and found by name.
    View().ShowMap(View().Maps().FindMapImage(site_.imageB));
    CWndMap* b = ShownCell();
    Click(b, "→C");
    picked = list.GetSelectedItem();
    ASSERT_NE(picked, nullptr);
    EXPECT_EQ(list.GetParentItem(picked), View().FindComponentRoot(0));
    EXPECT_EQ(list.GetItemText(picked, 1), CString("→C"));
    CString names[64];
    EXPECT_EQ(View().FillLinkSpotNames(names), 1);
    EXPECT_EQ(names[0], CString("→C"));
}

// The tree marks the last layer, opens on the first map, and follows the
// grid's moves along linking spots and back to the parent map.
TEST_F(SiteWindows, TheTreeFollowsLinksAndParentMaps) {
    ASSERT_NE(TreeRow("Этаж 2(*)"), nullptr);
    ASSERT_NE(TreeRow("Этаж 1"), nullptr);

    View().Reload();
    EXPECT_EQ(SelectedTreeText(), "План A");
    EXPECT_EQ(ShownMap(), "План A");
    EXPECT_TRUE(Grid().m_bMaximized);
    EXPECT_EQ(Grid().m_nVisible, 4);

    Click(ShownCell(), "→B");
    Grid().SendMessage(WM_MAPVIEW_COMMAND, 18, 0);  // view the linked map
    EXPECT_EQ(ShownMap(), "План B");
    EXPECT_EQ(SelectedTreeText(), "План B");
    EXPECT_TRUE(View().IsToolbarButtonEnabled(ID_MAPTB_PARENTMAP));
    // A double click on B's spot goes on to C, on the other layer.
    CWndMap* b = ShownCell();
    const POINT spot = Corner(b, "→C");
    b->SendMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(spot.x + 3, spot.y + 3));
    b->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(spot.x + 3, spot.y + 3));
    b->SendMessage(WM_LBUTTONDBLCLK, 0, MAKELPARAM(spot.x + 3, spot.y + 3));
    EXPECT_EQ(ShownMap(), "План C");
    EXPECT_EQ(SelectedTreeText(), "План C");
    EXPECT_EQ(Grid().m_nVisible, 1);
    // The double click's cell went out of sight with its layer: the shown
    // map's cell is the selected one, and the list is C's.
    EXPECT_EQ(Grid().m_nSelected, 0);
    EXPECT_EQ(Grid().SelectedCell()->ImageRecord()->MapImageID, site_.imageC);
    EXPECT_NE(View().FindComponentRoot(3), nullptr);
    Grid().SendMessage(WM_MAPVIEW_COMMAND, 11, 0);  // the parent map
    EXPECT_EQ(ShownMap(), "План B");
    EXPECT_EQ(SelectedTreeText(), "План B");
    Grid().SendMessage(WM_MAPVIEW_COMMAND, 11, 0);
    EXPECT_EQ(ShownMap(), "План A");
    Grid().SendMessage(WM_MAPVIEW_COMMAND, 11, 0);  // A has none
    EXPECT_EQ(ShownMap(), "План A");

    // Picking the layer shows its grid; the map again maximises it.
    View().Tree().SelectItem(TreeRow("Этаж 1"));
    EXPECT_FALSE(Grid().m_bMaximized);
    EXPECT_FALSE(View().IsToolbarButtonEnabled(ID_MAPTB_PARENTMAP));
    View().Tree().SelectItem(TreeRow("План B"));
    EXPECT_TRUE(Grid().m_bMaximized);
    EXPECT_EQ(Grid().m_nMaximized, 1);
}

// The navigation commands on the 2 x 2 layer: neighbours inside the grid
// only, layers up and down within the group, back to the layer view.
TEST_F(SiteWindows, NavigationCommandsStopAtTheirEdges) {
    struct Case {
        int code;
        const char* map;  // shown afterwards ("" the grid, or a cell without a map)
        int visible;
        int emptyCell = -1;  // the maximised cell without a map
    } cases[] = {
        {0, "План A", 4},   // upper left of cell 0: outside
        {3, "План A", 4},   // left: outside
        {5, "План B", 4},   // right
        {2, "План B", 4},   // upper right of cell 1: outside
        {6, "", 4, 2},      // lower left of cell 1: cell 2, without a map
        {1, "План A", 4},   // up from cell 2
        {8, "", 4, 3},      // lower right of cell 0: cell 3, without a map
        {7, "", 4, 3},      // down from cell 3: outside
        {0, "План A", 4},   // upper left of cell 3
        {9, "План A", 4},   // no layer above layer 1
        {21, "План A", 4},  // no such command
        {4, "", 4},         // the layer view
        {10, "План C", 1},  // the layer below
        {10, "План C", 1},  // the last layer has none below
        {9, "", 4},         // back up: the layer's grid
    };
    View().ShowMap(View().Maps().FindMapImage(site_.imageA));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        Grid().SendMessage(WM_MAPVIEW_COMMAND, static_cast<WPARAM>(c.code), 0);
        EXPECT_EQ(Grid().m_nVisible, c.visible);
        if (*c.map) {
            EXPECT_TRUE(Grid().m_bMaximized || Grid().m_nVisible == 1);
            EXPECT_EQ(ShownMap(), c.map);
        } else if (c.emptyCell >= 0) {
            EXPECT_TRUE(Grid().m_bMaximized);
            EXPECT_EQ(Grid().m_nMaximized, c.emptyCell);
        } else {
            EXPECT_FALSE(Grid().m_bMaximized);
        }
    }
}

// Full screen gives the map area the whole width below the toolbar and
// drops the frame's caption; the command again, or Esc, brings both back.
TEST_F(SiteWindows, FullScreenGivesTheMapsTheWholeWidth) {
    brisvane::CMainFrame* frame = brisvane::CMainFrame::Get();
    frame->MoveWindow(0, 0, 1024, 768);
    View().ShowLayer(Layer(0));
    Grid().SendMessage(WM_MAPVIEW_COMMAND, 19, 0);
    ASSERT_TRUE(View().IsFullScreen());
    auto gridRect = [&] {
        CRect r;
        Grid().GetWindowRect(&r);
        View().ScreenToClient(&r);
        return r;
    };
    ASSERT_TRUE(zyvtest::PumpMessagesUntil([&] { return gridRect().left == 0; }, 2400));
    CRect view;
    View().GetClientRect(&view);
    EXPECT_EQ(gridRect(), CRect(0, 32, view.Width(), view.Height()));
    EXPECT_FALSE(View().Tree().IsWindowVisible());
    EXPECT_FALSE(View().ComponentList().IsWindowVisible());
    EXPECT_TRUE(View().Toolbar().IsWindowVisible());
    EXPECT_FALSE(frame->GetStyle() & WS_CAPTION);
    // The frame covers its monitor.
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    ASSERT_TRUE(GetMonitorInfo(MonitorFromWindow(frame->m_hWnd, MONITOR_DEFAULTTONEAREST), &monitor));
    ASSERT_TRUE(zyvtest::PumpMessagesUntil(
        [&] {
            CRect r;
            frame->GetWindowRect(&r);
            return r == CRect(monitor.rcMonitor);
        },
        2400));
    if (const char* hold = std::getenv("SITEVIEWER_HOLD_MS"))
        zyvtest::PumpMessagesUntil([] { return false; }, std::atoi(hold) / 25);
    MSG esc{};
    esc.hwnd = View().m_hWnd;
    esc.message = WM_KEYDOWN;
    esc.wParam = VK_ESCAPE;
    EXPECT_TRUE(frame->PreTranslateMessage(&esc));
    EXPECT_FALSE(View().IsFullScreen());
    EXPECT_TRUE(frame->GetStyle() & WS_CAPTION);
    ASSERT_TRUE(zyvtest::PumpMessagesUntil([&] { return gridRect().left == 255; }, 2400));
    EXPECT_TRUE(View().Tree().IsWindowVisible());
    // Through the toolbar's own button, and back.
    zyv::ClickWindow(View().Toolbar().GetDlgItem(ID_MAPTB_FULLSCREEN)->m_hWnd);
    ASSERT_TRUE(zyvtest::PumpMessagesUntil([&] { return View().IsFullScreen(); }, 2400));
    Grid().SendMessage(WM_MAPVIEW_COMMAND, 19, 0);
    EXPECT_FALSE(View().IsFullScreen());
    frame->MoveWindow(0, 0, 1024, 768);
}

// The control panel (kept out of sight) follows what the grid shows, counts
// its components and alarms, and its buttons are the grid's commands.
TEST_F(SiteWindows, TheControlPanelFollowsTheGridAndDrivesIt) {
    CDialogBrisvaneControl* panel = View().ControlPanel();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(::IsWindow(panel->m_hWnd));
    EXPECT_FALSE(panel->IsWindowVisible());
    EXPECT_EQ(panel->StatusText(IDC_BC_MODELABEL), CString("Режим :"));
    auto field = [&](UINT id) {
        CString t;
        panel->GetDlgItemText(static_cast<int>(id), t);
        return t;
    };
    auto press = [&](UINT id) {
        CWnd* b = panel->GetDlgItem(static_cast<int>(id));
        ASSERT_NE(b, nullptr);
        panel->SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), static_cast<LPARAM>(HwndToValue(b->m_hWnd)));
    };

    View().ShowMap(View().Maps().FindMapImage(site_.imageC));
    EXPECT_EQ(field(IDC_BC_LAYERNAME), CString("Этаж 2"));
    EXPECT_EQ(field(IDC_BC_MAPNAME), CString("План C"));
    EXPECT_EQ(panel->StatusText(IDC_BC_MODE), CString("Map"));
    EXPECT_EQ(panel->StatusText(IDC_BC_MAPCOUNT), CString("1"));
    Grid().UpdateCounters();
    EXPECT_EQ(panel->StatusText(IDC_BC_LINKCOUNT), CString("LS:0"));
    EXPECT_EQ(panel->StatusText(IDC_BC_CAMERACOUNT), CString("CA:2"));
    EXPECT_EQ(panel->StatusText(IDC_BC_SENSORCOUNT), CString("SI:1"));
    EXPECT_EQ(panel->StatusText(IDC_BC_RELAYCOUNT), CString("RO:1"));
    EXPECT_EQ(panel->StatusText(IDC_BC_ALARMCOUNT), CString("0"));
    tagDeviceEventInfo raise = Event(19, site_.d7, 2), end = Event(20, site_.d7, 2);
    View().SendMessage(WM_MAPEVENT, reinterpret_cast<WPARAM>(&raise), 0);
    Grid().UpdateCounters();
    EXPECT_EQ(panel->StatusText(IDC_BC_ALARMCOUNT), CString("1"));
    View().SendMessage(WM_MAPEVENT, reinterpret_cast<WPARAM>(&end), 0);
    Grid().UpdateCounters();
    EXPECT_EQ(panel->StatusText(IDC_BC_ALARMCOUNT), CString("0"));

    // The direction buttons move through the layer's grid.
    View().ShowMap(View().Maps().FindMapImage(site_.imageA));
    EXPECT_TRUE(panel->GetDlgItem(IDC_BC_RIGHT)->IsWindowEnabled());
    EXPECT_FALSE(panel->GetDlgItem(IDC_BC_UPPERLAYER)->IsWindowEnabled());
    press(IDC_BC_RIGHT);
    EXPECT_EQ(ShownMap(), "План B");
    EXPECT_EQ(field(IDC_BC_MAPNAME), CString("План B"));
    // One linked map is gone to at once.
    press(IDC_BC_LINKEDMAP);
    EXPECT_EQ(ShownMap(), "План C");
    EXPECT_FALSE(panel->m_linkList.IsWindowVisible());

    // With two, the list offers them under a line that goes nowhere.
    View().ShowMap(View().Maps().FindMapImage(site_.imageB));
    auto& links = View().Maps().FindMapImage(site_.imageB)->Components->Links;
    links.push_back(links.front());
    press(IDC_BC_LINKEDMAP);
    EXPECT_EQ(panel->m_linkList.GetCount(), 3);
    CString first;
    panel->m_linkList.GetLBText(0, first);
    EXPECT_EQ(first, CString("Hyperlink Icon"));
    auto choose = [&](int line) {
        panel->m_linkList.SetCurSel(line);
        panel->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_BC_LINKLIST, CBN_SELENDOK),
                           static_cast<LPARAM>(HwndToValue(panel->m_linkList.m_hWnd)));
    };
    choose(0);
    EXPECT_EQ(ShownMap(), "План B");
    EXPECT_FALSE(panel->m_linkList.IsWindowVisible());
    press(IDC_BC_LINKEDMAP);
    choose(2);
    EXPECT_EQ(ShownMap(), "План C");
    links.pop_back();

    // The layer view button, and Escape, which never closes the panel.
    View().ShowMap(View().Maps().FindMapImage(site_.imageA));
    press(IDC_BC_LAYERVIEW);
    EXPECT_FALSE(Grid().m_bMaximized);
    EXPECT_FALSE(panel->GetDlgItem(IDC_BC_RIGHT)->IsWindowEnabled());
    panel->SendMessage(WM_COMMAND, IDCANCEL, 0);
    panel->SendMessage(WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(::IsWindow(panel->m_hWnd));
    ASSERT_NE(View().EventPanel(), nullptr);
    EXPECT_TRUE(::IsWindow(View().EventPanel()->m_hWnd));

    // Its tool states go to the toolbar.
    View().SetSelectionKind(0);
    panel->ShowRelayTools();
    EXPECT_EQ(EnabledTools(), (std::set<UINT>{ID_MAPTB_FULLSCREEN, ID_MAPTB_RELAYON, ID_MAPTB_RELAYOFF}));
    View().SetSelectionKind(0);
    panel->ShowCameraPlaybackTools();
    EXPECT_EQ(EnabledTools(), (std::set<UINT>{ID_MAPTB_FULLSCREEN, ID_MAPTB_INSTANTVIEW, ID_MAPTB_INSTANTPLAY}));
    panel->ShowLinkTools();
    EXPECT_EQ(EnabledTools(), (std::set<UINT>{ID_MAPTB_FULLSCREEN, ID_MAPTB_LINKEDMAP}));
    // The status lines take the user's display colours when they change.
    const tagFontOptionsInfo saved = app_.m_fontOptions;
    app_.m_fontOptions.TextColor = RGB(10, 20, 30);
    app_.m_fontOptions.BackColor = RGB(200, 100, 50);
    app_.m_fontOptions.Shadow = true;
    View().ApplyDisplayColours();
    EXPECT_EQ(panel->m_status[0].GetBackgroundColour(), RGB(200, 100, 50));
    EXPECT_EQ(panel->m_status[5].GetMainTextColour(), RGB(10, 20, 30));
    EXPECT_TRUE(panel->m_status[5].IsShadowDrawn());
    app_.m_fontOptions = saved;
    View().ApplyDisplayColours();
}

// The frame is never made smaller than 1024 x 748, by the program or the
// operator; the view answers the same.
TEST_F(SiteWindows, TheFrameKeepsItsMinimumSize) {
    brisvane::CMainFrame* frame = brisvane::CMainFrame::Get();
    const struct {
        int cx, cy;
        CSize got;
    } cases[] = {{800, 600, {1024, 748}}, {1100, 700, {1100, 748}}, {1100, 800, {1100, 800}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.cx) + "x" + std::to_string(c.cy));
        frame->MoveWindow(0, 0, c.cx, c.cy);
        CRect rc;
        frame->GetClientRect(&rc);
        EXPECT_EQ(rc.Size(), c.got);
    }
    MINMAXINFO mmi{};
    View().SendMessage(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
    EXPECT_EQ(mmi.ptMinTrackSize.x, 1024);
    EXPECT_EQ(mmi.ptMinTrackSize.y, 748);
    frame->MoveWindow(0, 0, 1024, 768);
}

// The event panel (kept out of sight) describes the last event that put a
// component in alarm; an end, or an event for no component, leaves it.
TEST_F(SiteWindows, TheEventPanelDescribesTheLastRaise) {
    CDialogBrisvaneEvent* panel = View().EventPanel();
    ASSERT_NE(panel, nullptr);
    auto values = [&] {
        std::vector<std::string> out;
        for (int id : {1193, 1192, 1227, 1229, 1231}) {
            CString t;
            panel->GetDlgItemText(id, t);
            out.emplace_back(t.GetString());
        }
        return out;
    };
    const std::time_t when = 1765000000;
    char expectTime[32];
    std::strftime(expectTime, sizeof expectTime, "%Y-%m-%d %H:%M:%S", std::localtime(&when));
    tagDeviceEventInfo raise = Event(19, site_.d7, 2);
    raise.nPcTime = static_cast<int>(when);
    // The client's text fills its whole field: the panel stops at its end.
    std::memset(raise.szEventText, 'M', sizeof raise.szEventText);
    View().SendMessage(WM_MAPEVENT, reinterpret_cast<WPARAM>(&raise), 0);
    const std::vector<std::string> shown{"План C", "Здание / Этаж 2", std::string(256, 'M'), expectTime, "NVR - K7-2"};
    EXPECT_EQ(values(), shown);
    tagDeviceEventInfo end = Event(20, site_.d7, 2), stranger = Event(19, site_.d7, 99);
    View().SendMessage(WM_MAPEVENT, reinterpret_cast<WPARAM>(&end), 0);
    View().SendMessage(WM_MAPEVENT, reinterpret_cast<WPARAM>(&stranger), 0);
    EXPECT_EQ(values(), shown);
    // Without a text of its own the event shows its code.
    tagDeviceEventInfo sensor = Event(25, site_.d7, 2);
    View().SendMessage(WM_MAPEVENT, reinterpret_cast<WPARAM>(&sensor), 0);
    EXPECT_EQ(values()[2], "25");
    EXPECT_EQ(values()[4], "NVR - D7-2");
    tagDeviceEventInfo sensorEnd = Event(26, site_.d7, 2);
    View().SendMessage(WM_MAPEVENT, reinterpret_cast<WPARAM>(&sensorEnd), 0);
}

// The whole frame (toolbar, tree, component list and a 2 x 2 layer) as the
// operator sees it, grabbed to PNG; SITEVIEWER_HOLD_MS keeps it up for a
// screen grab from outside.
TEST_F(SiteWindows, TheFrameShowsTheTreeAndTheLayer) {
    brisvane::CMainFrame* frame = brisvane::CMainFrame::Get();
    frame->MoveWindow(0, 0, 1024, 768);
    View().ShowLayer(Layer(0));
    Grid().SendMessage(WM_MAPWND_CLICK, 1, 0);
    View().SendMessage(WM_SIZE, 0, 0);
    const std::string png = std::string(ZYV_TEST_OUT) + "/siteviewer-frame.png";
    std::filesystem::remove(png);
    zyvtest::PumpMessagesUntil([] { return false; }, 10);
    EXPECT_EQ(Grid().m_nVisible, 4);
    EXPECT_TRUE(Grid().Cell(0)->IsWindowVisible());
    EXPECT_FALSE(Grid().Cell(4)->IsWindowVisible());
    EXPECT_EQ(View().Tree().GetCount(), 6);  // the group, two layers, three maps
    EXPECT_TRUE(View().Tree().IsWindowVisible());
    // The tree over the map's name and component list, the toolbar on top.
    CRect client, treeRect, listRect, barRect;
    View().GetClientRect(&client);
    const int half = (client.Height() - 32) / 2;
    View().Tree().GetWindowRect(&treeRect);
    View().ComponentList().GetWindowRect(&listRect);
    View().Toolbar().GetWindowRect(&barRect);
    for (CRect* r : {&treeRect, &listRect, &barRect}) View().ScreenToClient(r);
    EXPECT_EQ(treeRect, CRect(0, 32, 250, 32 + half));
    EXPECT_EQ(listRect, CRect(0, half + 52, 250, client.Height()));
    EXPECT_EQ(barRect, CRect(0, 0, client.Width(), 32));
    EXPECT_GT(View().ComponentList().GetCount(), 4);  // map B's roots, its spot and camera
    // The tree draws its rows: an empty control compresses to far less.
    const std::string treePng = std::string(ZYV_TEST_OUT) + "/siteviewer-tree.png";
    ASSERT_TRUE(zyv::GrabWindowToPng(View().Tree().m_hWnd, treePng.c_str()));
    EXPECT_GT(std::filesystem::file_size(treePng), 3000u);
    // Its rows show their pictures: the building of the group, the sheets
    // of the layers, the plans of the maps.
    {
        const QImage tree(QString::fromStdString(treePng));
        std::set<QRgb> seen;
        for (int y = 0; y < tree.height(); ++y)
            for (int x = 0; x < 120 && x < tree.width(); ++x) seen.insert(tree.pixel(x, y) & 0xFFFFFF);
        for (QRgb c : {0x8B5A2Bu, 0x3CB371u, 0x4682B4u}) EXPECT_TRUE(seen.count(c)) << std::hex << c;
    }
    ASSERT_TRUE(zyv::GrabWindowToPng(frame->m_hWnd, png.c_str()));
    EXPECT_GT(std::filesystem::file_size(png), 1000u);
    if (const char* hold = std::getenv("SITEVIEWER_HOLD_MS"))
        zyvtest::PumpMessagesUntil([] { return false; }, std::atoi(hold) / 25);
}

}  // namespace
