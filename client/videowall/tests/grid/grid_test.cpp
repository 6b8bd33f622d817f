// The tile grid: division layouts, selection, single-tile mode, drag and
// swap, and the connection block's key counter; the record queue and the
// disk-space rule.
#include <videowall/DialogDiskSpaceWarning.h>
#include <videowall/LockedQueue.h>
#include <videowall/MonitorRecords.h>
#include <videowall/WndMonitor.h>
#include <videowall/WndMonitorManager.h>

#include <gtest/gtest.h>
#include <mfc/afxwin.h>
#include <zyvtest/TempRoot.h>

#include <cstring>
#include <set>
#include <thread>
#include <utility>
#include <vector>

namespace {

bool Overlap(const RECT& a, const RECT& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

TEST(DivisionLayout, WorkedExamples) {
    RECT r[64];
    // 1000 x 600, division 4: w(2) = 497, columns 2-499 and 501-998, rows 2-299 and 301-598.
    ASSERT_EQ(LayoutDivision(1000, 600, 2, 2, 4, r), 4);
    EXPECT_EQ(r[0].left, 2);
    EXPECT_EQ(r[0].right, 499);
    EXPECT_EQ(r[1].left, 501);
    EXPECT_EQ(r[1].right, 998);
    EXPECT_EQ(r[0].top, 2);
    EXPECT_EQ(r[0].bottom, 299);
    EXPECT_EQ(r[2].top, 301);
    EXPECT_EQ(r[3].bottom, 598);
    // 900 x 900, division 6: tile 0 spans the top-left 2 x 2 cells with the gap between them.
    RECT cells[64];
    ASSERT_EQ(LayoutDivision(900, 900, 2, 2, 9, cells), 9);
    ASSERT_EQ(LayoutDivision(900, 900, 2, 2, 6, r), 6);
    EXPECT_EQ(r[0].left, cells[0].left);
    EXPECT_EQ(r[0].top, cells[0].top);
    EXPECT_EQ(r[0].right, cells[4].right);
    EXPECT_EQ(r[0].bottom, cells[4].bottom);
    const int cellOf6[6] = {-1, 2, 5, 6, 7, 8};
    for (int i = 1; i < 6; ++i) EXPECT_EQ(std::memcmp(&r[i], &cells[cellOf6[i]], sizeof(RECT)), 0) << i;
    // Division 8 over the 4 x 4 cells: a 3 x 3 block, the right column, the bottom row.
    ASSERT_EQ(LayoutDivision(900, 900, 2, 2, 16, cells), 16);
    ASSERT_EQ(LayoutDivision(900, 900, 2, 2, 8, r), 8);
    EXPECT_EQ(r[0].right, cells[10].right);
    EXPECT_EQ(r[0].bottom, cells[10].bottom);
    const int cellOf8[8] = {-1, 3, 7, 11, 12, 13, 14, 15};
    for (int i = 1; i < 8; ++i) EXPECT_EQ(std::memcmp(&r[i], &cells[cellOf8[i]], sizeof(RECT)), 0) << i;
    // Values without a layout.
    EXPECT_EQ(LayoutDivision(900, 900, 2, 2, 5, r), 0);
    EXPECT_EQ(LayoutDivision(900, 900, 2, 2, 12, r), 0);
}

// Every division, in a few client sizes: the tile count, tiles inside the
// client area with at least the gap to its edges, no two tiles overlapping,
// and the outer edges at exactly the gap.
TEST(DivisionLayout, EveryDivisionTilesTheClientArea) {
    const int sizes[][2] = {{1000, 600}, {1280, 983}, {703, 481}, {64, 64}};
    const struct {
        int division, tiles;
    } cases[] = {{1, 1}, {4, 4}, {6, 6}, {8, 8}, {9, 9}, {16, 16}, {25, 25}, {36, 36}, {49, 49}, {64, 64}};
    for (const auto& s : sizes) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << s[0] << "x" << s[1] << " division " << c.division);
            RECT r[64];
            ASSERT_EQ(LayoutDivision(s[0], s[1], 2, 2, c.division, r), c.tiles);
            int minLeft = s[0], minTop = s[1], maxRight = 0, maxBottom = 0;
            for (int i = 0; i < c.tiles; ++i) {
                EXPECT_GE(r[i].left, 2);
                EXPECT_GE(r[i].top, 2);
                EXPECT_LE(r[i].right, s[0] - 2);
                EXPECT_LE(r[i].bottom, s[1] - 2);
                EXPECT_LT(r[i].left, r[i].right);
                EXPECT_LT(r[i].top, r[i].bottom);
                minLeft = std::min<int>(minLeft, r[i].left);
                minTop = std::min<int>(minTop, r[i].top);
                maxRight = std::max<int>(maxRight, r[i].right);
                maxBottom = std::max<int>(maxBottom, r[i].bottom);
                for (int j = 0; j < i; ++j) EXPECT_FALSE(Overlap(r[i], r[j])) << i << " and " << j;
            }
            EXPECT_EQ(minLeft, 2);
            EXPECT_EQ(minTop, 2);
            EXPECT_EQ(maxRight, s[0] - 2);
            EXPECT_EQ(maxBottom, s[1] - 2);
        }
    }
}

TEST(DivisionLayout, PanoramaRowFillsTheWidth) {
    RECT r[64];
    ASSERT_EQ(LayoutPanorama(1000, 300, 2, 4, r), 4);
    // p(4) = (1000 - 6) / 4 = 248.5; tile u ends at trunc(p) + trunc(u (p + 1) + 1):
    // edges at 0, 249, 498, 748 and the width.
    const int edges[5] = {0, 249, 498, 748, 1000};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(r[i].left, edges[i]);
        EXPECT_EQ(r[i].right, edges[i + 1]);
        EXPECT_EQ(r[i].top, 0);
        EXPECT_EQ(r[i].bottom, 300);
    }
}

// The owner window of a grid, recording what reaches it.
class Owner : public CWnd {
public:
    std::vector<std::pair<UINT, std::pair<WPARAM, LPARAM>>> got;
    POINT lastDrop{0, 0};
    int Count(UINT m) const {
        int n = 0;
        for (auto& g : got) n += g.first == m;
        return n;
    }
    const std::pair<WPARAM, LPARAM>* Last(UINT m) const {
        for (auto it = got.rbegin(); it != got.rend(); ++it)
            if (it->first == m) return &it->second;
        return nullptr;
    }

protected:
    LRESULT WindowProc(UINT m, WPARAM w, LPARAM l) override {
        if (m >= 0x400) {
            got.push_back({m, {w, l}});
            if (m == WM_DROPPOINT) lastDrop = *reinterpret_cast<POINT*>(l);
            return 0;
        }
        return CWnd::WindowProc(m, w, l);
    }
};

class GridTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(AfxWinInit());
        ASSERT_TRUE(owner.CreateEx(0, nullptr, "owner", WS_POPUP | WS_VISIBLE, 0, 0, 1000, 600, HWND(), nullptr));
        ASSERT_TRUE(grid.Create(nullptr, "Monitors", WS_CHILD | WS_VISIBLE, CRect(0, 0, 1000, 600), &owner, 1));
    }
    void TearDown() override {
        grid.DestroyWindow();
        owner.DestroyWindow();
        zyv::PumpUiEvents();
    }
    RECT TileRect(int i) {
        RECT r;
        grid.m_pMonitors[i]->GetWindowRect(&r);
        grid.ScreenToClient(&r);
        return r;
    }
    zyvtest::TempRoot root;
    Owner owner;
    CWndMonitorManager grid;
};

TEST_F(GridTest, DivisionFollowsTheCreatedTilesAndClampsTheSelection) {
    grid.CreateMonitors(4);
    grid.SetDivision(16);  // more than created: nothing
    EXPECT_EQ(grid.m_nDivision, 1);
    grid.CreateMonitors(64);
    grid.SetDivision(16);
    EXPECT_EQ(grid.m_nDivision, 16);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(bool(grid.m_pMonitors[i]->IsWindowVisible()), i < 16) << i;
    // Tiles sit where the layout puts them.
    RECT want[64];
    ASSERT_EQ(LayoutDivision(1000, 600, 2, 2, 16, want), 16);
    for (int i = 0; i < 16; ++i) {
        const RECT got = TileRect(i);
        EXPECT_EQ(std::memcmp(&want[i], &got, sizeof(RECT)), 0) << i;
    }
    // Tile 12 selected, then division 4: tile 3 is selected and the owner told.
    grid.m_pMonitors[12]->SendMessage(WM_LBUTTONDOWN, 0, 0);
    grid.m_pMonitors[12]->SendMessage(WM_LBUTTONUP, 0, 0);
    EXPECT_EQ(grid.m_nSelected, 12);
    ASSERT_NE(owner.Last(WM_MONITORCLICKED), nullptr);
    EXPECT_EQ(owner.Last(WM_MONITORCLICKED)->first, 12u);
    owner.got.clear();
    grid.SetDivision(4);
    EXPECT_EQ(grid.m_nSelected, 3);
    ASSERT_NE(owner.Last(WM_MONITORSELCHANGED), nullptr);
    EXPECT_EQ(owner.Last(WM_MONITORSELCHANGED)->first, 3u);
    // A plain click on a tile is no drop.
    EXPECT_EQ(owner.Count(WM_MONITORDROP), 0);
}

TEST_F(GridTest, DoubleClickMaximisesExceptInDivisionOne) {
    grid.CreateMonitors(64);
    grid.SetDivision(1);
    grid.m_pMonitors[0]->SendMessage(WM_LBUTTONDBLCLK, 0, 0);
    EXPECT_FALSE(grid.m_bSingleMode);
    grid.SetDivision(9);
    grid.m_pMonitors[5]->SendMessage(WM_LBUTTONDBLCLK, 0, 0);
    EXPECT_TRUE(grid.m_bSingleMode);
    EXPECT_EQ(grid.m_nMaximized, 5);
    const RECT r = TileRect(5);
    EXPECT_EQ(r.left, 2);
    EXPECT_EQ(r.right, 998);
    EXPECT_EQ(r.bottom, 598);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(bool(grid.m_pMonitors[i]->IsWindowVisible()), i == 5) << i;
    grid.m_pMonitors[5]->SendMessage(WM_LBUTTONDBLCLK, 0, 0);
    EXPECT_FALSE(grid.m_bSingleMode);
    for (int i = 0; i < 9; ++i) EXPECT_TRUE(grid.m_pMonitors[i]->IsWindowVisible()) << i;
    // In panorama mode a double-click does nothing either.
    grid.SetPanoramaDivision(4);
    grid.m_pMonitors[1]->SendMessage(WM_LBUTTONDBLCLK, 0, 0);
    EXPECT_FALSE(grid.m_bSingleMode);
}

// Drag tile 2 onto tile 5: the drag ends with the drop point to the owner;
// the frame's release on tile 5 exchanges the two tiles, their places and
// the tile numbers in their blocks.
TEST_F(GridTest, DragAndSwap) {
    grid.CreateMonitors(64);
    grid.SetDivision(9);
    CWndMonitor* a = grid.m_pMonitors[2];
    CWndMonitor* b = grid.m_pMonitors[5];
    a->m_info.lMonitorKey = 7;
    a->m_info.nMonitorNumber = 2;
    b->m_info.lMonitorKey = 8;
    b->m_info.nMonitorNumber = 5;
    const RECT ra = TileRect(2), rb = TileRect(5);
    a->SendMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(10, 10));
    a->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(20, 20));
    a->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(30, 40));
    ASSERT_EQ(owner.Count(WM_DROPPOINT), 1);
    RECT aw;
    a->GetWindowRect(&aw);
    EXPECT_EQ(owner.lastDrop.x, aw.left + 30);
    EXPECT_EQ(owner.lastDrop.y, aw.top + 40);
    // The frame hit-tests the point and releases the button on the tile under it.
    POINT over{0, 0};
    grid.m_pMonitors[5]->ClientToScreen(&over);
    EXPECT_EQ(grid.HitTestScreen(over), 5);
    b->SendMessage(WM_LBUTTONUP, 0, 0);
    EXPECT_EQ(grid.m_pMonitors[5], a);
    EXPECT_EQ(grid.m_pMonitors[2], b);
    EXPECT_EQ(a->m_nMonitorNumber, 5);
    EXPECT_EQ(a->m_info.nMonitorNumber, 5);
    EXPECT_EQ(b->m_info.nMonitorNumber, 2);
    const RECT now5 = TileRect(5), now2 = TileRect(2);
    EXPECT_EQ(std::memcmp(&now5, &rb, sizeof(RECT)), 0);
    EXPECT_EQ(std::memcmp(&now2, &ra, sizeof(RECT)), 0);
    ASSERT_NE(owner.Last(WM_MONITORSSWAPPED), nullptr);
    EXPECT_EQ(owner.Last(WM_MONITORSSWAPPED)->first, 2u);
    EXPECT_EQ(owner.Last(WM_MONITORSSWAPPED)->second, 5);
    EXPECT_EQ(grid.m_nSelected, 5);
    EXPECT_EQ(owner.Count(WM_MONITORDROP), 0);
    EXPECT_EQ(a->m_bPressed, 0);

    // Not editable: the drag ends and nothing is exchanged.
    owner.got.clear();
    grid.SetMonitorsEditable(false);
    CWndMonitor* c = grid.m_pMonitors[2];
    c->SendMessage(WM_LBUTTONDOWN, 0, 0);
    c->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, 0);
    c->SendMessage(WM_LBUTTONUP, 0, 0);
    grid.m_pMonitors[5]->SendMessage(WM_LBUTTONUP, 0, 0);
    EXPECT_EQ(grid.m_pMonitors[2], c);
    EXPECT_EQ(owner.Count(WM_MONITORSSWAPPED), 0);
    EXPECT_EQ(c->m_bPressed, 0);

    // A release delivered while no tile is dragged is a drop from a tree.
    grid.m_pMonitors[4]->SendMessage(WM_LBUTTONUP, 0, 0);
    ASSERT_NE(owner.Last(WM_MONITORDROP), nullptr);
    EXPECT_EQ(owner.Last(WM_MONITORDROP)->first, 4u);
}

TEST(ConnectionKey, WrapsAfter999AndPassesOverKeysStillHeld) {
    g_nConnectionKey = 1;
    std::vector<int> keys;
    for (int i = 0; i < 999; ++i) keys.push_back(TakeConnectionKey());
    EXPECT_EQ(keys.front(), 1);
    EXPECT_EQ(keys.back(), 999);
    // Every key is held now but 5 and 6.
    ReleaseConnectionKey(5);
    ReleaseConnectionKey(6);
    // After the wrap the counter would give 1 again, which a connection still
    // holds; the next free keys come instead.
    EXPECT_EQ(TakeConnectionKey(), 5);
    EXPECT_EQ(TakeConnectionKey(), 6);
    for (int k = 1; k <= 999; ++k) ReleaseConnectionKey(k);
    EXPECT_EQ(g_nConnectionKey, 7);
    EXPECT_EQ(TakeConnectionKey(), 7);
    ReleaseConnectionKey(7);
    // Key 0 is never handed out.
    g_nConnectionKey = 0;
    EXPECT_EQ(TakeConnectionKey(), 1);
    ReleaseConnectionKey(1);
}

TEST(MonitorRecords, CommandRecordCarriesTheBlockWithoutLinks) {
    tagMonitorConnectionInfo info;
    ClearMonitorConnectionInfo(info);
    EXPECT_EQ(info.lMonitorKey, -1);
    info.lMonitorKey = 12;
    info.nMonitorNumber = 3;
    info.nScreenLayoutID = -1;
    info.nCameraNumber = 4;
    info.pNext = 0xAAAAAAAA;
    info.pPrev = 0xBBBBBBBB;
    tagMonitorCommandInfo cmd{};
    cmd.SetBlock(info);
    EXPECT_EQ(cmd.Key(), 12);
    const tagMonitorConnectionInfo back = cmd.Block();
    EXPECT_EQ(back.nCameraNumber, 4);
    EXPECT_EQ(back.pNext, 0u);
    EXPECT_EQ(back.pPrev, 0u);
    int key;
    std::memcpy(&key, reinterpret_cast<const BYTE*>(&cmd) + 12, 4);
    EXPECT_EQ(key, 12);
}

TEST(LockedQueue, FirstInFirstOutUpToFifty) {
    CLockedQueue q;
    std::vector<BYTE> rec(CLockedQueue::kRecordSize), out(CLockedQueue::kRecordSize, 0xEE);
    EXPECT_EQ(q.Pop(out.data()), 0);
    EXPECT_EQ(out[0], 0xEE);  // untouched
    EXPECT_EQ(q.Pop(nullptr), 0);
    for (int i = 0; i < 50; ++i) {
        rec[0] = BYTE(i);
        rec[7067] = BYTE(255 - i);
        ASSERT_TRUE(q.Push(rec.data())) << i;
    }
    EXPECT_FALSE(q.Push(rec.data()));
    EXPECT_EQ(q.GetCount(), 50);
    for (int i = 0; i < 50; ++i) {
        ASSERT_EQ(q.Pop(out.data()), 1);
        EXPECT_EQ(out[0], BYTE(i));
        EXPECT_EQ(out[7067], BYTE(255 - i));
    }
    EXPECT_EQ(q.Pop(out.data()), 0);
}

TEST(LockedQueue, ThreadsPushAndPopEveryRecordOnce) {
    CLockedQueue q;
    constexpr int kPerThread = 200;
    std::vector<std::thread> producers;
    for (int t = 0; t < 2; ++t)
        producers.emplace_back([&q, t] {
            std::vector<BYTE> rec(CLockedQueue::kRecordSize);
            for (int i = 0; i < kPerThread;) {
                std::memcpy(rec.data(), &t, 4);
                std::memcpy(rec.data() + 4, &i, 4);
                if (q.Push(rec.data())) ++i;
                else std::this_thread::yield();
            }
        });
    std::set<std::pair<int, int>> seen;
    std::vector<BYTE> out(CLockedQueue::kRecordSize);
    while (seen.size() < 2 * kPerThread) {
        if (q.Pop(out.data())) {
            int t, i;
            std::memcpy(&t, out.data(), 4);
            std::memcpy(&i, out.data() + 4, 4);
            EXPECT_TRUE(seen.insert({t, i}).second);
        } else {
            std::this_thread::yield();
        }
    }
    for (auto& p : producers) p.join();
    EXPECT_EQ(q.GetCount(), 0);
}

TEST(DiskSpaceWarning, NinetyPercentOrUnmeasurable) {
    const uint64_t gb = 1ull << 30;
    EXPECT_FALSE(IsDiskSpaceLow(100 * gb, 89 * gb, true));
    EXPECT_TRUE(IsDiskSpaceLow(100 * gb, 90 * gb, true));
    // A drive that cannot be measured, or reports no size, is not divided by.
    EXPECT_TRUE(IsDiskSpaceLow(0, 0, true));
    EXPECT_TRUE(IsDiskSpaceLow(100 * gb, 0, false));
    uint64_t total = 1, used = 1;
    EXPECT_FALSE(GetDiskUsage("", &total, &used));
    EXPECT_EQ(total, 0u);
    CDialogDiskSpaceWarning* dlg = new CDialogDiskSpaceWarning(nullptr, "C:\\Talvora\\PopupVideo");
    EXPECT_EQ(std::string(dlg->GetWarningText()),
              "Disk Space is not enough. Delete image under C:\\Talvora\\PopupVideo");
    delete dlg;
}

}  // namespace
