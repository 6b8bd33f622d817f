// The sites pane's tree rebuild against a plain tree control.
//
// Pane: RefreshSiteTree of the sites pane for 20 sites that list 2,000
// devices of 16 cameras between them (100 devices a site, 32,000 cameras),
// read from the in-memory caches as after a login (the device cache, the
// site list, the tree status list with an entry for every site folder and
// device): the rights look-ups, the device-cache look-ups, the marked
// inserts and the branches opened as left.
// Baseline: the same items, captions, images and state images inserted into
// a plain tree control of the same size with the same image lists, and the
// same branches opened, with nothing looked up.
// Figures: milliseconds per rebuild (the benchmark's time) and the items in
// the tree; the ratio of the two times is the figure asked for.
#include <benchmark/benchmark.h>
#include <mfc/afxwin.h>
#include <mfc/treectrl.h>
#include <panes/DialogDockWindow1.h>
#include <panes/TreeCtrlSite.h>
#include <shell/UserCache.h>
#include <win/roots.h>
#include <zyvtest/Pump.h>
#include <zyvtest/ScratchFolder.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

constexpr int kSites = 20, kDevicesPerSite = 100, kCameras = 16;

bool Setup(benchmark::State& state) {
    static bool ok = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        const std::string dir = zyvtest::NewScratchFolderRemovedAtExit("zyv-sitetree-bench");
        setenv("ZYV_ROOT", ((dir.empty() ? std::string("/tmp") : dir) + "/root").c_str(), 1);
        zyv::ResetRoots();
        return AfxWinInit() != FALSE;
    }();
    if (!ok) state.SkipWithError("no user-interface thread");
    return ok;
}

// The caches as a login of the administrator leaves them.
void FillCaches() {
    static bool done = false;
    if (done) return;
    done = true;
    _UserInfo.UserID = 1;
    _UserInfo.UserGroupID = 1;
    _DeviceCache.clear();
    _DeviceCache.reserve(kSites * kDevicesPerSite);
    _Sites.clear();
    std::vector<tagTreeStatusEntry>& status = TreeStatusList();
    status.clear();
    int device = 0, camera = 0;
    for (int s = 0; s < kSites; ++s) {
        tagSiteNode site{};
        site.SiteID = s + 1;
        site.UserID = 1;
        std::snprintf(site.Name, sizeof site.Name, "Объект %d", s + 1);
        for (int k : {1, 2, 4}) status.push_back({k, site.SiteID, 0, 0, 1});
        for (int d = 0; d < kDevicesPerSite; ++d) {
            ++device;
            tagDeviceCameraInfo info{};
            info.DeviceID = device;
            std::snprintf(info.Name, sizeof info.Name, "NVR %d", device);
            info.ModelID = 0x00010016;
            info.NumberOfChannels = kCameras;
            for (int c = 0; c < kCameras; ++c) {
                info.CameraID[c] = ++camera;
                std::snprintf(info.CameraName[c], sizeof info.CameraName[c], "Камера %d", c + 1);
                tagSiteDevice e{};
                e.SiteID = site.SiteID;
                e.DeviceID = device;
                std::strcpy(e.DeviceName, info.Name);
                e.CameraID = camera;
                e.CameraNumber = c + 1;
                std::strcpy(e.CameraName, info.CameraName[c]);
                site.Devices.push_back(e);
            }
            _DeviceCache.push_back(info);
            // Every tenth device left open, the others closed.
            status.push_back({3, site.SiteID, device, 0, d % 10 == 0 ? 1 : 2});
        }
        _Sites.push_back(std::move(site));
    }
}

struct Owner {
    std::unique_ptr<CWnd> wnd;
    Owner() {
        wnd = std::make_unique<CWnd>();
        wnd->CreateEx(0, nullptr, "sites", WS_POPUP | WS_VISIBLE, 0, 0, 260, 900, HWND(), nullptr);
    }
    ~Owner() { wnd->DestroyWindow(); }
};

void BM_SitesPaneRefresh(benchmark::State& state) {
    if (!Setup(state)) return;
    FillCaches();
    Owner owner;
    auto pane = std::make_unique<CDialogDockWindow1>();
    if (!pane->CreatePane(owner.wnd.get())) {
        state.SkipWithError("no pane");
        return;
    }
    pane->MoveWindow(0, 0, 260, 900);
    pane->ShowWindow(SW_SHOW);
    for (auto _ : state) {
        pane->RefreshSiteTree();
        zyvtest::PumpMessagesOnce(0);
    }
    state.counters["items"] = pane->m_tree.GetCount();
    // The pane keeps no rows here (no database): its statuses go nowhere.
    pane->DestroyWindow();
}

void BM_PlainTreeInsert(benchmark::State& state) {
    if (!Setup(state)) return;
    FillCaches();
    Owner owner;
    CImageList imlState, imlNormal;
    CTreeCtrl tree;
    tree.Create(WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT, CRect(0, 0, 260, 900),
                owner.wnd.get(), 1);
    tree.SetItemHeight(18);
    AttachSiteTreeImages(tree, imlState, imlNormal);
    for (auto _ : state) {
        tree.DeleteAllItems();
        const std::vector<tagTreeStatusEntry>& status = TreeStatusList();
        size_t base = 0;  // the site's first entry: its three, then its devices'
        for (const tagSiteNode& site : _Sites) {
            HTREEITEM s = tree.InsertItem(site.Name, 10, 10, TVI_ROOT, TVI_LAST);
            HTREEITEM folder = tree.InsertItem("Устройства", 1, 1, s, TVI_LAST);
            HTREEITEM device = nullptr;
            int last = 0;
            size_t d = 0;
            auto open = [&] {
                if (device && status[base + 3 + d - 1].nStatus == 1) tree.Expand(device, TVE_EXPAND);
            };
            for (const tagSiteDevice& cam : site.Devices) {
                if (cam.DeviceID != last) {
                    open();
                    device = tree.InsertItem(TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_STATE, cam.DeviceName,
                                             4, 4, INDEXTOSTATEIMAGEMASK(1), TVIS_STATEIMAGEMASK, 0, folder, TVI_LAST);
                    last = cam.DeviceID;
                    ++d;
                }
                tree.InsertItem(TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_STATE, cam.CameraName, 7, 7,
                                INDEXTOSTATEIMAGEMASK(1), TVIS_STATEIMAGEMASK, 0, device, TVI_LAST);
            }
            open();
            tree.Expand(folder, TVE_EXPAND);
            tree.Expand(s, TVE_EXPAND);
            base += 3 + d;
        }
        if (HTREEITEM first = tree.GetRootItem()) tree.SelectItem(first);
        zyvtest::PumpMessagesOnce(0);
    }
    state.counters["items"] = tree.GetCount();
    tree.DestroyWindow();
}

}  // namespace

BENCHMARK(BM_SitesPaneRefresh)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainTreeInsert)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
