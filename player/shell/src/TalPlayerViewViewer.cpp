// The view's instant viewer command: the selected tile's camera live in the
// outside viewer, four viewers at a time.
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
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&ctx));
    return ctx.count;
}

LRESULT CTalPlayerView::OnTileInstantView(WPARAM, LPARAM) {
    OpenInstantViewer();
    return 0;
}

BOOL CTalPlayerView::OpenInstantViewer() {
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
    std::memset(plugIn.get(), 0, sizeof *plugIn);
    plugIn->DeviceID = m_select.DeviceID;
    zyv::Utf8CopyToField(plugIn->DeviceName, m_select.Name);
    plugIn->ModelID = device->ModelID;
    plugIn->Reserved2 = -1;
    zyv::Utf8CopyToField(plugIn->Address, device->Connection);
    plugIn->Port = device->Port;
    plugIn->Port2 = device->Port2;
    zyv::Utf8CopyToField(plugIn->UserName, device->UserName);
    std::memcpy(plugIn->Password, device->Password, sizeof plugIn->Password);
    plugIn->CameraNumber = camera.Channel;
    plugIn->CameraID = camera.Value0;
    auto small = std::make_unique<tagSmallCameraInfo>();
    std::memset(small.get(), 0, sizeof *small);
    small->UserID = app->m_caches.m_user.UserID;
    *reinterpret_cast<int32_t*>(small->Reserved1 + 260) = m_select.DeviceID;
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
    const INT_PTR result = viewer.OpenDialogInstantViewer(4, AfxGetMainWnd(), plugIn.get(), small.get(), nullptr);
    std::memset(viewer.m_szConnectString, 0, sizeof viewer.m_szConnectString);
    wipe();
    return result >= 0;
}
