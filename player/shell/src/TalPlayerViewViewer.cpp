// The view's instant viewer command (the selected tile's camera live in the
// outside viewer, four viewers at a time) and its frame statistics window.
#include <playershell/DialogStatistics.h>
#include <playershell/PlayerHelpers.h>
#include <playershell/TalPlayer.h>
#include <playershell/TalPlayerView.h>
#include <playershell/WndPlayerMonitor.h>
#include <playershell/WndPlayerMonitorManager.h>

#include <clientdb/records.h>
#include <instantviewer/InstantViewer.h>
#include <zyvcommon/SingleTone.h>
#include <zyvdpm/ZyvDPM.h>

#include <mfc/msgbox.h>
#include <mfc/winuser.h>
#include <win/utf8text.h>
#include <win/window.h>

#include <algorithm>
#include <cstring>
#include <memory>

// Finds viewers by window title, since no handles to them are kept. EnumWindows walks the
// top-level windows of the whole desktop, so a viewer started by another process counts too. The
// title must match string 436 exactly.
int CTalPlayerView::CountInstantViewers() {
    CString title;
    title.LoadString(436);
    struct Ctx {
        const CString* title;
        int count;
    } ctx{&title, 0};
    EnumWindows(
        [](HWND h, LPARAM l) -> BOOL {
            auto* c = reinterpret_cast<Ctx*>(l);
            char text[512] = {};
            ::GetWindowText(h, text, sizeof text);
            if (*c->title == text) ++c->count;
            // TRUE keeps the enumeration going; FALSE would end the count at the first window.
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&ctx));
    return ctx.count;
}

LRESULT CTalPlayerView::OnTileInstantView(WPARAM, LPARAM) {
    OpenInstantViewer();
    return 0;
}

// Opens the selected tile's camera in a viewer and returns TRUE when the viewer call gives zero or
// more. Only the limit of four shows a message; a missing tile, another tab, no device or a failed
// device lookup returns FALSE silently.
BOOL CTalPlayerView::OpenInstantViewer() {
    HoldInstantViewButton();
    // Four viewers at a time, as the message says: a fifth is refused.
    if (CountInstantViewers() >= 4) {
        ShowMessage(435);
        return FALSE;
    }
    CWndPlayerMonitor* tile = m_pMonitors ? m_pMonitors->GetMonitor(m_pMonitors->GetSelected()) : nullptr;
    if (!tile || m_nPageTab != 0 || m_select.DeviceID <= 0) return FALSE;
    CTalPlayerApp* app = PlayerApp();
    if (!app) return FALSE;
    auto device = std::make_unique<tagDeviceInfo>();
    std::memset(device.get(), 0, sizeof *device);
    if (!app->m_caches.LoadDeviceInfo(m_select.DeviceID, device.get())) return FALSE;
    const tagPlayerCameraEntry& camera = tile->GetCameraEntry();
    auto plugIn = std::make_unique<tagPlugInDeviceInfo>();
    // The record is zeroed first, so fields that are not assigned below reach the viewer as zero.
    std::memset(plugIn.get(), 0, sizeof *plugIn);
    plugIn->DeviceID = m_select.DeviceID;
    zyv::Utf8CopyToField(plugIn->DeviceName, m_select.Name);
    plugIn->ModelID = device->ModelID;
    plugIn->Reserved2 = -1;
    zyv::Utf8CopyToField(plugIn->Address, device->Connection);
    plugIn->Port = device->Port;
    plugIn->Port2 = device->Port2;
    zyv::Utf8CopyToField(plugIn->UserName, device->UserName);
    // Copied as a block of bytes, not as text, so the content goes over unchanged even if it holds
    // a zero byte. The source field must be at least as long as the target.
    std::memcpy(plugIn->Password, device->Password, sizeof plugIn->Password);
    plugIn->CameraNumber = camera.Channel;
    plugIn->CameraID = camera.Value0;
    auto small = std::make_unique<tagSmallCameraInfo>();
    std::memset(small.get(), 0, sizeof *small);
    small->UserID = app->m_caches.m_user.UserID;
    *reinterpret_cast<int32_t*>(small->Reserved1 + 260) = m_select.DeviceID;
    // Takes the first bytes of the device record, as many as the field holds. Its password may be
    // among them, which is why the wipe clears the whole field.
    std::memcpy(small->DeviceInfo, device.get(), sizeof small->DeviceInfo);
    small->CameraID = camera.Value0;
    *reinterpret_cast<int32_t*>(small->Reserved2) = camera.Channel;
    zyv::Utf8CopyToField(small->CameraName, camera.Name);
    // The secrets leave the records on every way out.
    auto wipe = [&] {
        std::memset(device->Password, 0, sizeof device->Password);
        std::memset(plugIn->Password, 0, sizeof plugIn->Password);
        std::memset(small->DeviceInfo, 0, sizeof small->DeviceInfo);
    };
    if (CZyvDPM* dpm = CSingleTone<CZyvDPM>::GetInstance()) dpm->LoadDP(camera.ModelID);
    CRunInstantViewer viewer;
    zyv::Utf8CopyToField(viewer.m_szInstallPath, app->m_strInstallFolder);
    zyv::Utf8CopyToField(viewer.m_szConnectString, app->m_strSetupConnect);
    // The records stay owned here and are wiped and freed soon after this call, so the viewer must
    // have finished with these pointers when it returns.
    const INT_PTR result = viewer.OpenDialogInstantViewer(4, AfxGetMainWnd(), plugIn.get(), small.get(), nullptr);
    std::memset(viewer.m_szConnectString, 0, sizeof viewer.m_szConnectString);
    wipe();
    return result >= 0;
}

namespace {
constexpr UINT_PTR kStatisticsPostTimer = 304;
}  // namespace

// Closes an earlier statistics window before making a new one. The closing callback stops the
// shared timer, so the timer is started as the last step, once the old window is gone.
void CTalPlayerView::ShowStatistics() {
    if (m_pStatistics && m_pStatistics->m_hWnd) m_pStatistics->DestroyWindow();
    m_pStatistics = nullptr;
    auto* dialog = new CDialogStatistics([this] {
        m_pStatistics = nullptr;
        if (m_hWnd) KillTimer(kStatisticsPostTimer);
    });
    if (!dialog->CreateModeless()) {
        // Without a window the dialog is still owned here and must be deleted. Once created, it is
        // no longer deleted by this method, and m_pStatistics only points at it.
        delete dialog;
        return;
    }
    m_pStatistics = dialog;
    // The counts from now on.
    for (int i = 0; i < 16; ++i) {
        CWndPlayerMonitor* tile = m_pMonitors ? m_pMonitors->GetMonitor(i) : nullptr;
        // The present totals become the baseline, so frames from before the window opened are left
        // out. A missing tile gets zero, so if it appears later its whole count arrives as the
        // first difference.
        m_statisticsSent[i][0] = tile ? tile->GetReceivedCount() : 0;
        m_statisticsSent[i][1] = tile ? tile->GetDecodedCount() : 0;
        m_statisticsSent[i][2] = tile ? tile->GetShownCount() : 0;
    }
    dialog->CenterWindow();
    ::SetWindowPos(dialog->m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    dialog->ShowWindow(SW_SHOW);
    ::SetForegroundWindow(dialog->m_hWnd);
    SetTimer(kStatisticsPostTimer, 500, nullptr);
}

// Sends the growth of each total since the last call: with 120 sent before and 135 now, 15 is
// posted. The unsigned subtraction stays right when a counter wraps, so going from 4294967290 to 4
// gives 10.
void CTalPlayerView::PostFrameStatistics() {
    if (!m_pStatistics || !m_pStatistics->m_hWnd || !m_pMonitors) return;
    for (int i = 0; i < 16; ++i) {
        CWndPlayerMonitor* tile = m_pMonitors->GetMonitor(i);
        if (!tile) continue;
        const DWORD now[3] = {tile->GetReceivedCount(), tile->GetDecodedCount(), tile->GetShownCount()};
        for (int k = 0; k < 3; ++k) {
            const DWORD added = now[k] - m_statisticsSent[i][k];
            m_statisticsSent[i][k] = now[k];
            // The low word of wParam is the tile, and the high word is 2 for received, 3 for
            // decoded and 4 for shown. Unchanged counts post nothing, which keeps idle tiles from
            // filling the queue.
            if (added)
                ::PostMessage(m_pStatistics->m_hWnd, WM_FRAME_STATISTICS, MAKEWPARAM(i, k + 2),
                              static_cast<LPARAM>(added));
        }
    }
}
