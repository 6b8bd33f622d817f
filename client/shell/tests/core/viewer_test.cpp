// The instant viewer of a camera event: the frame opens it, titled
// "Мгновенный просмотр", for the event's device and camera, and refuses a
// fifth while four are open.
#include "core_fixture.h"

#include <instantviewer/InstantViewer.h>
#include <zyvtest/ViewerCloser.h>

#include <win/window.h>

#include <vector>

namespace {

class Viewer : public coretest::CoreTest {};

TEST_F(Viewer, OpensForTheCameraAndRefusesAFifth) {
    CMainFrame frame;
    tagPlugInDeviceInfo device{};
    device.DeviceID = 7;
    std::strcpy(device.DeviceName, "NVR-1");
    device.CameraNumber = 2;
    tagSmallCameraInfo camera{};
    {
        zyvtest::ViewerCloser closer;
        EXPECT_TRUE(frame.OpenEventViewer(&device, &camera));
    }
    EXPECT_EQ(zyvtest::ViewerCloser::ClosedTitle(), "Мгновенный просмотр");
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
