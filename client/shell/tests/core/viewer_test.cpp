// The instant viewer of a camera event: the frame opens it, titled
// "Мгновенный просмотр", for the event's device and camera, and refuses a
// fifth while four are open.
#include "core_fixture.h"

#include <instantviewer/InstantViewer.h>

#include <win/window.h>

#include <vector>

namespace {

class Viewer : public coretest::CoreTest {};

// Closes the viewer as soon as it is up and keeps its title.
std::string g_title;
void CALLBACK CloseViewer(HWND, UINT, UINT_PTR id, DWORD) {
    HWND h = CRunInstantViewer::LastWindow();
    if (!IsWindow(h)) return;
    char text[256] = {};
    GetWindowText(h, text, sizeof text);
    g_title = text;
    PostMessage(h, WM_CLOSE, 0, 0);
}

TEST_F(Viewer, OpensForTheCameraAndRefusesAFifth) {
    CMainFrame frame;
    tagPlugInDeviceInfo device{};
    device.DeviceID = 7;
    std::strcpy(device.DeviceName, "NVR-1");
    device.CameraNumber = 2;
    tagSmallCameraInfo camera{};
    const UINT_PTR timer = SetTimer(HWND{}, 0, 20, CloseViewer);
    g_title.clear();
    EXPECT_TRUE(frame.OpenEventViewer(&device, &camera));
    KillTimer(HWND{}, timer);
    EXPECT_EQ(g_title, "Мгновенный просмотр");
    EXPECT_FALSE(IsWindow(CRunInstantViewer::LastWindow()));

    std::vector<HWND> open;
    for (int i = 0; i < 4; ++i)
        open.push_back(CreateWindow("ZyvWnd", kInstantViewerTitle, WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, HWND{}, nullptr,
                                    nullptr, nullptr));
    boxes_->Expect("4 событий", IDOK);
    EXPECT_FALSE(frame.OpenEventViewer(&device, &camera));
    EXPECT_EQ(boxes_->Pending(), 0u);
    for (HWND h : open) DestroyWindow(h);
}

}  // namespace
