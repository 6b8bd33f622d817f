// The main view's routing: which camera goes on which tile, the command
// records it hands the frame, and the panel's rights.
#include <videowall/TalvoraView.h>
#include <videowall/WallHost.h>
#include <videowall/WndMonitor.h>
#include <videowall/WndMonitorManager.h>

#include <gtest/gtest.h>
#include <mfc/afxwin.h>
#include <zyvtest/TempRoot.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Runs a real CTalvoraView in a plain frame window and checks both what the tiles hold and what
// the view reports outward. The fixture installs Host through SetWallHost, so the view's messages
// and questions arrive there: messages are flattened into Sent records, and answers come from
// fields the test sets beforehand. Click loads one camera into the host and calls the view's click
// handler. Tests clear the record before a step whose messages they want to count alone.
struct Sent {
    UINT message;
    int type, key, tile, camera, count;
};

class Host : public CWallHost {
public:
    // In order of arrival. A list message adds one entry per node, so Count gives cameras, not
    // messages, for the open and close lists.
    std::vector<Sent> sent;
    tagSiteCameraInfo clicked{};
    int group = 2;
    BOOL rights = FALSE;
    std::vector<std::pair<int, int>> moved;   // key, new tile
    LRESULT SendFrameMessage(UINT message, WPARAM w, LPARAM l) override {
        if (message == WM_OPENMONITORS || message == WM_CLOSEMONITORS) {
            // For the two list messages l carries the head node and w the number of nodes; the
            // walk along pOlder checks that they agree.
            auto* node = reinterpret_cast<tagMonitorCommandNode*>(l);
            int n = 0;
            for (auto* p = node; p; p = p->pOlder) {
                const tagMonitorConnectionInfo b = p->info.Block();
                sent.push_back({message, p->info.nType, b.lMonitorKey, b.nMonitorNumber, b.nCameraNumber, int(w)});
                ++n;
            }
            EXPECT_EQ(n, int(w));
            // A close list is freed here once recorded, while the nodes of an open list are left
            // alone. pOlder has to be read before the delete.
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
        // Other messages keep only their w, stored in the tile field whatever it means for that
        // message.
        sent.push_back({message, 0, 0, int(w), 0, 0});
        return 0;
    }
    BOOL GetTreeCamera(int tree, int which, tagSiteCameraInfo* camera) override {
        // Device 0 means no camera was clicked. A new host starts that way, so it returns FALSE
        // and leaves *camera untouched until Click fills the record.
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
        // The host is in place before the view exists, so whatever the view sends or asks while
        // being created already reaches it.
        SetWallHost(&host);
        // The key counter is a global that outlives a test. Restarting it lets tests expect
        // literal keys: the first camera opened gets 1, the second 2.
        g_nConnectionKey = 1;
        ASSERT_TRUE(frame.CreateEx(0, nullptr, "frame", WS_POPUP | WS_VISIBLE, 0, 0, 800, 640, HWND(), nullptr));
        view = new CTalvoraView();
        ASSERT_TRUE(view->Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 800, 640), &frame, 1));
        view->OnInitialUpdate();
        grid = view->GetGrid();
        ASSERT_NE(grid, nullptr);
    }
    void TearDown() override {
        // The view goes before its parent, because destroying the frame would destroy the child
        // too and leave this pointer dangling. The host is detached last, while the member it
        // points to is still alive.
        view->DestroyWindow();   // a view deletes itself with its window
        frame.DestroyWindow();
        SetWallHost(nullptr);
        zyv::PumpUiEvents();
    }
    void Click(int device, int camera, const char* name) {
        // Starts from an empty record so nothing from an earlier click remains. Camera 1 gets ID
        // 101, which keeps ID and number distinguishable.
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
    // The tiles exist beyond the current division, so tests may index m_pMonitors up to 63 even
    // when the grid is divided into 4.
    EXPECT_EQ(grid->m_nCreated, 64);
    EXPECT_EQ(grid->m_nDivision, 4);
    RECT r;
    grid->GetWindowRect(&r);
    EXPECT_EQ(r.bottom - r.top, 600);   // the bottom 40 pixels are the control panel's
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
    // A camera opened by itself carries layout ID -1 and division 0; one opened from a layout
    // carries the layout's own values.
    EXPECT_EQ(t0->m_info.nScreenLayoutID, -1);
    EXPECT_EQ(t0->m_info.nDivision, 0);
    EXPECT_STREQ(t0->m_info.szCameraName, "Вход");
    EXPECT_EQ(t0->m_nStatus, 2);
    EXPECT_EQ(std::string(t0->m_strCaption), "Выполняется подключение");
    EXPECT_TRUE(view->HasConnectedMonitor());
    ASSERT_NE(view->FindConnection(1), nullptr);
    EXPECT_EQ(view->FindConnection(1)->nMonitorNumber, 0);
    EXPECT_EQ(grid->m_nSelected, 1);   // the next click goes to tile 1
    Click(12, 2, "Склад");
    EXPECT_EQ(grid->m_pMonitors[1]->m_info.lMonitorKey, 2);
    // Camera 1 again: its old connection closes, it opens on the selected tile.
    host.sent.clear();
    // Keys 1 and 2 are in use and tile 2 is selected. The camera leaves tile 0, whose key becomes
    // -1, and reopens on tile 2 under the new key 3, so the connection count stays at 2.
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
    // Tiles -1 and 70 lie outside the grid's 0 to 63, so only cameras A and C can open. The
    // arguments 2, 9, 5 and the name come back below as view mode, division, layout ID and layout
    // name.
    view->OpenCameraSet(2, 9, site, 5, "Холл", entries);
    EXPECT_EQ(grid->m_nDivision, 9);
    EXPECT_EQ(view->m_nViewMode, 2);
    EXPECT_FALSE(grid->m_bEditable);
    ASSERT_EQ(host.Count(WM_OPENMONITORS), 2);
    int connecting = 0;
    // Looks at all 64 tiles, not just the 9 of the division, so a camera placed beyond the
    // division would be counted too.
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
    // The click moved the selection on to tile 1, and the panel follows the selected tile, so it
    // is set back to the camera's tile.
    grid->m_nSelected = 0;
    CWndMonitor* t0 = grid->m_pMonitors[0];
    // No stream runs here, so the playing state is written into the tile by hand.
    t0->m_nStatus = 17;
    t0->m_bLive = 1;
    host.group = 2;
    host.rights = FALSE;
    view->UpdateControlsForSelectedMonitor();
    // Each permission adds 0 or 1, so a sum of 0 means none is granted and 5 means all are.
    EXPECT_EQ(view->m_bPermPtz + view->m_bPermAudioIn + view->m_bPermAudioOut + view->m_bPermRelay +
                  view->m_bPermInstant, 0);
    EXPECT_FALSE(view->m_panel.ptz);
    host.rights = TRUE;
    view->UpdateControlsForSelectedMonitor();
    EXPECT_EQ(view->m_bPermPtz + view->m_bPermAudioIn + view->m_bPermAudioOut + view->m_bPermRelay +
                  view->m_bPermInstant, 5);
    // Rights are switched off again so that only the group can explain the permissions granted
    // next.
    host.rights = FALSE;
    host.group = 1;   // administrators hold every right
    view->UpdateControlsForSelectedMonitor();
    EXPECT_EQ(view->m_bPermPtz + view->m_bPermRelay, 2);
    EXPECT_EQ(std::string(view->m_strTitle), "NVR.A");
    // Not playing: nothing is allowed.
    t0->m_nStatus = 3;
    // The group is still 1, so this shows that the tile's state outweighs even an administrator's
    // rights.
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
    // Each pair is key, then new tile: key 1 now belongs to tile 1 and key 2 to tile 0. Both
    // connections need an update because a swap moves both.
    EXPECT_EQ(host.moved[0], std::make_pair(1, 1));
    EXPECT_EQ(host.moved[1], std::make_pair(2, 0));
    // Disconnect from the tile's menu closes that connection only.
    host.sent.clear();
    // After the swap tile 1 holds key 1, so that connection closes and key 2 on tile 0 stays open.
    view->OnMonitorDisconnect(1);
    ASSERT_EQ(host.Count(WM_DISCONNECTMONITOR), 1);
    EXPECT_EQ(host.sent[0].key, 1);
    EXPECT_EQ(view->GetConnectionCount(), 1);
    // Keys of closed connections are free again; held ones are not.
    EXPECT_FALSE(IsConnectionKeyTaken(1));
    EXPECT_TRUE(IsConnectionKeyTaken(2));
}

}  // namespace
