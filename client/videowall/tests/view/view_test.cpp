// The main view's routing: which camera goes on which tile, the command
// records it hands the frame, and the panel's rights.
#include <videowall/TalvoraView.h>
#include <videowall/WallHost.h>
#include <videowall/WndMonitor.h>
#include <videowall/WndMonitorManager.h>

#include <clientdb/printpage.h>
#include <gtest/gtest.h>
#include <mfc/afxwin.h>
#include <mfc/printdlg.h>
#include <zyvtest/TempRoot.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Sent {
    UINT message;
    int type, key, tile, camera, count;
};

class Host : public CWallHost {
public:
    std::vector<Sent> sent;
    tagSiteCameraInfo clicked{};
    int group = 2;
    BOOL rights = FALSE;
    std::vector<std::pair<int, int>> moved;  // key, new tile
    LRESULT SendFrameMessage(UINT message, WPARAM w, LPARAM l) override {
        if (message == WM_OPENMONITORS || message == WM_CLOSEMONITORS) {
            auto* node = reinterpret_cast<tagMonitorCommandNode*>(l);
            int n = 0;
            for (auto* p = node; p; p = p->pOlder) {
                const tagMonitorConnectionInfo b = p->info.Block();
                sent.push_back({message, p->info.nType, b.lMonitorKey, b.nMonitorNumber, b.nCameraNumber, int(w)});
                ++n;
            }
            EXPECT_EQ(n, int(w));
            if (message == WM_CLOSEMONITORS)
                while (node) {
                    auto* older = node->pOlder;
                    delete node;
                    node = older;
                }
            return 0;
        }
        if (message == WM_CONNECTMONITOR || message == WM_DISCONNECTMONITOR || message == WM_AUDIOOFF) {
            auto* cmd = reinterpret_cast<tagMonitorCommandInfo*>(w);
            const tagMonitorConnectionInfo b = cmd->Block();
            sent.push_back({message, cmd->nType, b.lMonitorKey, b.nMonitorNumber, b.nCameraNumber, 1});
            return 0;
        }
        sent.push_back({message, 0, 0, int(w), 0, 0});
        return 0;
    }
    BOOL GetTreeCamera(int tree, int which, tagSiteCameraInfo* camera) override {
        if (clicked.nDeviceID == 0) return FALSE;
        *camera = clicked;
        return TRUE;
    }
    int GetUserGroupID() override { return group; }
    void GetUserChannelRights(int, int, BOOL* ptz, BOOL* ain, BOOL* aout, BOOL* relay, BOOL* hdd) override {
        *ptz = *ain = *aout = *relay = *hdd = rights;
    }
    void UpdateQueuedRequest(const tagMonitorCommandInfo* record, int newTile) override {
        moved.push_back({record->Key(), newTile});
    }
    int Count(UINT m) const {
        int n = 0;
        for (auto& s : sent) n += s.message == m;
        return n;
    }
};

class ViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(AfxWinInit());
        SetWallHost(&host);
        g_nConnectionKey = 1;
        ASSERT_TRUE(frame.CreateEx(0, nullptr, "frame", WS_POPUP | WS_VISIBLE, 0, 0, 800, 640, HWND(), nullptr));
        view = new CTalvoraView();
        ASSERT_TRUE(view->Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 800, 640), &frame, 1));
        view->OnInitialUpdate();
        grid = view->GetGrid();
        ASSERT_NE(grid, nullptr);
    }
    void TearDown() override {
        view->DestroyWindow();  // a view deletes itself with its window
        frame.DestroyWindow();
        SetWallHost(nullptr);
        zyv::PumpUiEvents();
    }
    void Click(int device, int camera, const char* name) {
        host.clicked = tagSiteCameraInfo{};
        host.clicked.nUserID = 1;
        host.clicked.nSiteID = 3;
        host.clicked.nDeviceID = device;
        std::strcpy(host.clicked.DeviceInfo.Name, "NVR");
        host.clicked.nCameraID = 100 + camera;
        host.clicked.nCameraNumber = camera;
        std::strcpy(host.clicked.szCameraName, name);
        view->OnCameraClick(1, 0);
    }
    zyvtest::TempRoot root;
    Host host;
    CWnd frame;
    CTalvoraView* view = nullptr;
    CWndMonitorManager* grid = nullptr;
};

TEST_F(ViewTest, StartsWithFourTilesOverThePanelRow) {
    EXPECT_EQ(grid->m_nCreated, 64);
    EXPECT_EQ(grid->m_nDivision, 4);
    RECT r;
    grid->GetWindowRect(&r);
    EXPECT_EQ(r.bottom - r.top, 600);  // the bottom 40 pixels are the control panel's
    EXPECT_FALSE(view->HasConnectedMonitor());
}

TEST_F(ViewTest, ClickedCamerasGoOnTheNextTilesAndAClickAgainMovesThem) {
    Click(12, 1, "Вход");
    ASSERT_EQ(host.Count(WM_CONNECTMONITOR), 1);
    EXPECT_EQ(host.sent.back().type, 5);
    EXPECT_EQ(host.sent.back().key, 1);
    EXPECT_EQ(host.sent.back().tile, 0);
    CWndMonitor* t0 = grid->m_pMonitors[0];
    EXPECT_EQ(t0->m_info.lMonitorKey, 1);
    EXPECT_EQ(t0->m_info.nScreenLayoutID, -1);
    EXPECT_EQ(t0->m_info.nDivision, 0);
    EXPECT_STREQ(t0->m_info.szCameraName, "Вход");
    EXPECT_EQ(t0->m_nStatus, 2);
    EXPECT_EQ(std::string(t0->m_strCaption), "Выполняется подключение");
    EXPECT_TRUE(view->HasConnectedMonitor());
    ASSERT_NE(view->FindConnection(1), nullptr);
    EXPECT_EQ(view->FindConnection(1)->nMonitorNumber, 0);
    EXPECT_EQ(grid->m_nSelected, 1);  // the next click goes to tile 1
    Click(12, 2, "Склад");
    EXPECT_EQ(grid->m_pMonitors[1]->m_info.lMonitorKey, 2);
    // Camera 1 again: its old connection closes, it opens on the selected tile.
    host.sent.clear();
    Click(12, 1, "Вход");
    ASSERT_EQ(host.Count(WM_DISCONNECTMONITOR), 1);
    EXPECT_EQ(host.sent[0].key, 1);
    EXPECT_EQ(t0->m_info.lMonitorKey, -1);
    EXPECT_EQ(grid->m_pMonitors[2]->m_info.lMonitorKey, 3);
    EXPECT_EQ(view->GetConnectionCount(), 2);
    EXPECT_EQ(view->FindConnection(1), nullptr);
}

// A screen layout whose entries name a tile outside the grid: the other
// cameras still open and the frame gets every tile that shows "connecting".
TEST_F(ViewTest, ALayoutEntryOutsideTheGridDoesNotStrandTheOthers) {
    tagSiteCameraInfo site{};
    site.nUserID = 1;
    site.nSiteID = 3;
    std::vector<WallLayoutEntry> entries = {
        {0, 12, 101, 1, "A"}, {-1, 12, 102, 2, "B"}, {2, 12, 103, 3, "C"}, {70, 12, 104, 4, "D"}};
    view->OpenCameraSet(2, 9, site, 5, "Холл", entries);
    EXPECT_EQ(grid->m_nDivision, 9);
    EXPECT_EQ(view->m_nViewMode, 2);
    EXPECT_FALSE(grid->m_bEditable);
    ASSERT_EQ(host.Count(WM_OPENMONITORS), 2);
    int connecting = 0;
    for (int i = 0; i < 64; ++i) {
        CWndMonitor* m = grid->m_pMonitors[i];
        if (m->m_nStatus != 2) continue;
        ++connecting;
        bool asked = false;
        for (const auto& s : host.sent) asked |= s.message == WM_OPENMONITORS && s.key == m->m_info.lMonitorKey;
        EXPECT_TRUE(asked) << "tile " << i << " shows connecting but was never asked for";
    }
    EXPECT_EQ(connecting, 2);
    EXPECT_EQ(grid->m_pMonitors[2]->m_info.nScreenLayoutID, 5);
    EXPECT_STREQ(grid->m_pMonitors[2]->m_info.szScreenLayoutName, "Холл");
    EXPECT_EQ(grid->m_pMonitors[2]->m_info.nDivision, 9);
    // A single camera afterwards closes the whole layout first.
    host.sent.clear();
    Click(12, 9, "E");
    ASSERT_EQ(host.Count(WM_CLOSEMONITORS), 2);
    EXPECT_EQ(view->m_nViewMode, 1);
    EXPECT_EQ(view->GetConnectionCount(), 1);
}

// The panel's PTZ, speaker, mic, relay and instant-playback permissions
// follow the user's rights for the selected camera.
TEST_F(ViewTest, PanelPermissionsFollowTheUsersRights) {
    Click(12, 1, "A");
    grid->m_nSelected = 0;
    CWndMonitor* t0 = grid->m_pMonitors[0];
    t0->m_nStatus = TILE_STATUS_LIVE;
    t0->m_bLive = 1;
    host.group = 2;
    host.rights = FALSE;
    view->UpdateControlsForSelectedMonitor();
    EXPECT_EQ(
        view->m_bPermPtz + view->m_bPermAudioIn + view->m_bPermAudioOut + view->m_bPermRelay + view->m_bPermInstant, 0);
    EXPECT_FALSE(view->m_panel.ptz);
    host.rights = TRUE;
    view->UpdateControlsForSelectedMonitor();
    EXPECT_EQ(
        view->m_bPermPtz + view->m_bPermAudioIn + view->m_bPermAudioOut + view->m_bPermRelay + view->m_bPermInstant, 5);
    host.rights = FALSE;
    host.group = 1;  // administrators hold every right
    view->UpdateControlsForSelectedMonitor();
    EXPECT_EQ(view->m_bPermPtz + view->m_bPermRelay, 2);
    EXPECT_EQ(std::string(view->m_strTitle), "NVR.A");
    // Not playing: nothing is allowed.
    t0->m_nStatus = TILE_STATUS_CONNECTED;
    view->UpdateControlsForSelectedMonitor();
    EXPECT_EQ(view->m_bPermPtz, 0);
}

TEST_F(ViewTest, SwappedTilesMoveTheirQueuedRequests) {
    Click(12, 1, "A");
    Click(12, 2, "B");
    // Drag tile 0 onto tile 1 through the grid.
    grid->m_pMonitors[0]->SendMessage(WM_LBUTTONDOWN, 0, 0);
    grid->m_pMonitors[0]->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, 0);
    grid->m_pMonitors[0]->SendMessage(WM_LBUTTONUP, 0, 0);
    grid->m_pMonitors[1]->SendMessage(WM_LBUTTONUP, 0, 0);
    EXPECT_EQ(grid->m_pMonitors[1]->m_info.lMonitorKey, 1);
    EXPECT_EQ(view->FindConnection(1)->nMonitorNumber, 1);
    EXPECT_EQ(view->FindConnection(2)->nMonitorNumber, 0);
    ASSERT_EQ(host.moved.size(), 2u);
    EXPECT_EQ(host.moved[0], std::make_pair(1, 1));
    EXPECT_EQ(host.moved[1], std::make_pair(2, 0));
    // Disconnect from the tile's menu closes that connection only.
    host.sent.clear();
    view->OnMonitorDisconnect(1);
    ASSERT_EQ(host.Count(WM_DISCONNECTMONITOR), 1);
    EXPECT_EQ(host.sent[0].key, 1);
    EXPECT_EQ(view->GetConnectionCount(), 1);
    // Keys of closed connections are free again; held ones are not.
    EXPECT_FALSE(IsConnectionKeyTaken(1));
    EXPECT_TRUE(IsConnectionKeyTaken(2));
}

}  // namespace

// ---- screen layouts, whole devices, the frame's windows and printing ----

namespace {

class SetHost : public Host {
public:
    WallCameraSet layout, device;
    int dragKind = 0, cleared = -1;
    std::vector<std::pair<int, int>> zooms, ptz;
    std::vector<int> videoOptions, properties;
    int liveWindowsHidden = 0;
    int pages = 0;
    CWnd* list = nullptr;
    BOOL GetTreeScreenLayout(int, WallCameraSet* l) override {
        if (layout.entries.empty()) return FALSE;
        *l = layout;
        return TRUE;
    }
    BOOL GetTreeDevice(int, int, WallCameraSet* d) override {
        if (device.entries.empty()) return FALSE;
        *d = device;
        return TRUE;
    }
    int GetTreeDragKind(int) override { return dragKind; }
    void ClearTreeDrag(int tree) override { cleared = tree; }
    void ShowDigitalZoom(int g, int t) override { zooms.push_back({g, t}); }
    void HideLiveControlWindows() override { ++liveWindowsHidden; }
    BOOL OpenPtzControl(const tagMonitorCommandInfo& r, int t) override {
        ptz.push_back({r.nSelector, r.Key()});
        EXPECT_EQ(r.Block().nMonitorNumber, t);
        return TRUE;
    }
    BOOL OpenVideoOptions(int, int device, int, int camera, int t, int) override {
        videoOptions.push_back(device * 100 + camera);
        return TRUE;
    }
    BOOL ShowDeviceProperties(const tagDeviceInfo& d) override {
        properties.push_back(int(std::string(d.Name).size()));
        return TRUE;
    }
    int GetEventPrintPageCount() override { return pages; }
    CWnd* GetEventPrintList() override { return list; }
};

WallCameraSet MakeSet(int division, std::vector<WallLayoutEntry> entries) {
    WallCameraSet s;
    s.site.nUserID = 1;
    s.site.nSiteID = 3;
    std::strcpy(s.site.szSiteName, "Офис");
    s.nLayoutID = 5;
    s.strLayoutName = "Холл";
    s.nDivision = division;
    s.entries = std::move(entries);
    return s;
}

class ViewSetTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(AfxWinInit());
        SetWallHost(&host);
        g_nConnectionKey = 1;
        ASSERT_TRUE(frame.CreateEx(0, nullptr, "frame", WS_POPUP | WS_VISIBLE, 0, 0, 800, 640, HWND(), nullptr));
        view = new CTalvoraView();
        ASSERT_TRUE(view->Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 800, 640), &frame, 1));
        view->OnInitialUpdate();
        grid = view->GetGrid();
    }
    void TearDown() override {
        view->DestroyWindow();
        frame.DestroyWindow();
        SetWallHost(nullptr);
        zyv::PumpUiEvents();
    }
    static void Pump() {
        for (int i = 0; i < 5; ++i) zyv::PumpUiEvents();
    }
    void Click() {
        host.clicked = tagSiteCameraInfo{};
        host.clicked.nUserID = 1;
        host.clicked.nSiteID = 3;
        host.clicked.nDeviceID = 12;
        std::strcpy(host.clicked.DeviceInfo.Name, "NVR");
        host.clicked.nCameraID = 101;
        host.clicked.nCameraNumber = 1;
        std::strcpy(host.clicked.szCameraName, "A");
        view->OnCameraClick(1, 0);
    }
    int Nodes(UINT message, int type) const {
        int n = 0;
        for (const auto& s : host.sent) n += s.message == message && s.type == type;
        return n;
    }
    zyvtest::TempRoot root;
    SetHost host;
    CWnd frame;
    CTalvoraView* view = nullptr;
    CWndMonitorManager* grid = nullptr;
};

// A layout clicked open fills its tiles with one open list; clicked closed
// it leaves with one close list; a close while the wall shows something
// else does nothing.
TEST_F(ViewSetTest, AScreenLayoutOpensAndClosesAsOneList) {
    host.layout = MakeSet(9, {{0, 12, 101, 1, "A"}, {4, 12, 102, 2, "B"}, {8, 13, 201, 1, "C"}});
    view->SendMessage(WM_SCREENLAYOUTCLICK, 0, 0);  // nothing open: nothing to close
    EXPECT_TRUE(host.sent.empty());
    view->SendMessage(WM_SCREENLAYOUTCLICK, 1, 0);
    EXPECT_EQ(view->m_nViewMode, 2);
    EXPECT_EQ(grid->m_nDivision, 9);
    EXPECT_EQ(Nodes(WM_OPENMONITORS, 5), 3);
    EXPECT_EQ(view->GetConnectionCount(), 3);
    EXPECT_EQ(grid->m_pMonitors[4]->m_info.nScreenLayoutID, 5);
    EXPECT_STREQ(grid->m_pMonitors[8]->m_info.szSiteName, "Офис");
    host.sent.clear();
    view->SendMessage(WM_SCREENLAYOUTCLICK, 0, 0);
    EXPECT_EQ(Nodes(WM_CLOSEMONITORS, 32), 3);
    EXPECT_EQ(view->GetConnectionCount(), 0);
    EXPECT_EQ(view->m_nViewMode, 1);
    // The layout is no longer on the wall: closing it again sends nothing.
    host.sent.clear();
    view->SendMessage(WM_SCREENLAYOUTCLICK, 0, 0);
    EXPECT_TRUE(host.sent.empty());
}

// A device of either tree opens over the wall and closes again from the same
// tree: the tiles remember which tree their camera came from.
TEST_F(ViewSetTest, AWholeDeviceClosesFromTheTreeItWasOpenedFrom) {
    for (int tree : {0, 1}) {
        host.sent.clear();
        host.device = MakeSet(4, {{0, 12, 101, 1, "A"}, {1, 12, 102, 2, "B"}, {3, 12, 104, 4, "D"}});
        view->SendMessage(WM_DVRCLICK, 1, tree);
        ASSERT_EQ(view->m_nViewMode, 3) << tree;
        EXPECT_EQ(Nodes(WM_OPENMONITORS, 5), 3) << tree;
        EXPECT_EQ(grid->m_pMonitors[3]->m_nTreeKind, tree);
        host.sent.clear();
        view->SendMessage(WM_DVRCLICK, 0, tree);
        EXPECT_EQ(Nodes(WM_CLOSEMONITORS, 32), 3) << tree;
        EXPECT_EQ(view->GetConnectionCount(), 0) << tree;
        EXPECT_EQ(view->m_nViewMode, 1);
        EXPECT_EQ(view->m_nDeviceRequestTree, 0);
    }
    // A tree word other than 0 and 1 is not a request.
    host.sent.clear();
    view->SendMessage(WM_DVRCLICK, 1, 2);
    EXPECT_TRUE(host.sent.empty());
}

// A layout dragged onto a tile refills the wall, clears the drag and has the
// frame select the first tile; nothing dragged cancels the second screen's drag.
TEST_F(ViewSetTest, ADroppedLayoutRefillsTheWall) {
    view->SendMessage(WM_MONITORDROP, 2, 0);
    ASSERT_EQ(host.Count(WM_CANCELSECONDDRAG), 1);
    host.sent.clear();
    host.dragKind = 2;
    host.layout = MakeSet(0, {{1, 12, 101, 1, "A"}, {2, 12, 102, 2, "B"}});
    view->SendMessage(WM_MONITORDROP, 3, 0);
    EXPECT_EQ(view->m_nViewMode, 2);
    EXPECT_EQ(Nodes(WM_OPENMONITORS, 5), 2);
    EXPECT_EQ(host.cleared, 0);
    ASSERT_FALSE(host.sent.empty());
    EXPECT_EQ(host.sent.back().message, UINT(WM_SELECTMAINMONITOR));
    EXPECT_EQ(host.sent.back().tile, 0);
}

// The tile's commands for the frame's windows reach the frame with the tile:
// the zoom (from the command the panel's button sends), PTZ, video options
// and properties; a selection change closes those windows.
TEST_F(ViewSetTest, TheTilesWindowCommandsReachTheFrame) {
    Click();
    CWndMonitor* t0 = grid->m_pMonitors[0];
    t0->SendMessage(WM_COMMAND, 32914, 0);  // digital zoom
    t0->SendMessage(WM_COMMAND, 33159, 0);  // PTZ control
    t0->SendMessage(WM_COMMAND, 33043, 0);  // video options
    t0->SendMessage(WM_COMMAND, 33014, 0);  // properties (second-screen id)
    Pump();
    ASSERT_EQ(host.zooms.size(), 1u);
    EXPECT_EQ(host.zooms[0], std::make_pair(1, 0));
    ASSERT_EQ(host.ptz.size(), 1u);
    EXPECT_EQ(host.ptz[0], std::make_pair(1, t0->m_info.lMonitorKey));
    ASSERT_EQ(host.videoOptions.size(), 1u);
    EXPECT_EQ(host.videoOptions[0], 12 * 100 + 1);
    ASSERT_EQ(host.properties.size(), 1u);
    EXPECT_EQ(host.properties[0], 3);  // "NVR"
    const int hidden = host.liveWindowsHidden;
    ASSERT_NE(grid->m_nSelected, 3);
    grid->m_pMonitors[3]->SendMessage(WM_LBUTTONDOWN, 0, 0);
    grid->m_pMonitors[3]->SendMessage(WM_LBUTTONUP, 0, 0);
    EXPECT_EQ(grid->m_nSelected, 3);
    EXPECT_GT(host.liveWindowsHidden, hidden);
}

// The event list prints itself a page at a time, 31 rows a page, into the
// printer the operator chose; Cancel prints nothing; print direct asks no
// dialog.
class EventList : public CWnd {
public:
    std::vector<int> rows;

protected:
    LRESULT WindowProc(UINT m, WPARAM w, LPARAM l) override {
        if (m == WM_PRINTEVENTPAGE) {
            rows.push_back(int(l));
            auto* page = reinterpret_cast<CPrintPage*>(w);
            EXPECT_NE(page, nullptr);
            return 0;
        }
        return CWnd::WindowProc(m, w, l);
    }
};

struct PrintScript {
    bool ok = true;
    int asked = 0;
};
bool AnswerPrint(void* ctx, const zyv::PrintDialogRequest&, zyv::PrintDialogAnswer& a) {
    auto* s = static_cast<PrintScript*>(ctx);
    ++s->asked;
    a.printer = "PDF";
    return s->ok;
}

TEST_F(ViewSetTest, TheEventListPrintsPageByPage) {
    EventList list;
    ASSERT_TRUE(list.CreateEx(0, nullptr, "events", WS_POPUP, 0, 0, 10, 10, HWND(), nullptr));
    host.list = &list;
    host.pages = 3;
    const std::string pdf = root.path() + "/events.pdf";
    setenv("ZYV_PRINT_TO_PDF", pdf.c_str(), 1);
    PrintScript script;
    zyv::SetPrintDialogHook(&AnswerPrint, &script);
    script.ok = false;
    view->SendMessage(WM_COMMAND, 57607, 0);
    EXPECT_EQ(script.asked, 1);
    EXPECT_TRUE(list.rows.empty());
    script.ok = true;
    view->SendMessage(WM_COMMAND, 57607, 0);
    EXPECT_EQ(script.asked, 2);
    EXPECT_EQ(list.rows, (std::vector<int>{0, 31, 62}));
    EXPECT_EQ(view->m_nPrintRow, -1);
    EXPECT_TRUE(std::filesystem::exists(pdf));
    // Print direct: the default printer, no dialog; the rows start again at 0.
    list.rows.clear();
    view->SendMessage(WM_COMMAND, 57608, 0);
    EXPECT_EQ(script.asked, 2);
    EXPECT_EQ(list.rows, (std::vector<int>{0, 31, 62}));
    zyv::SetPrintDialogHook(nullptr, nullptr);
    unsetenv("ZYV_PRINT_TO_PDF");
    list.DestroyWindow();
}

}  // namespace
