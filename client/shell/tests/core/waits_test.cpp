// The frame's waits: the busy wait of a mic start and the connect wait end
// the waiting flag that blocks the operator's input; a camera click's wait
// shows no box and also ends when the tile's connection succeeds.
#include "core_fixture.h"
#include "frame_fakes.h"

#include <videowall/WallHost.h>

namespace {

using coretest::App;
using coretest::GridFrame;

class Waits : public coretest::CoreTest {};

TEST_F(Waits, TimersEndTheWaitingFlag) {
    GridFrame frame;
    struct Case {
        UINT_PTR timer;
        BYTE cameraClick;
        BYTE waitingAfter;
    } cases[] = {
        {1502, 0, 0},  // the busy wait of a mic start
        {1500, 0, 0},  // the connect wait of a recorder or layout click
        {1500, 1, 0},  // the connect wait of a camera click
        {1501, 0, 1},  // another timer leaves it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.timer);
        App().m_bWaitingDlgShow = 1;
        frame.m_bCameraClickWait = c.cameraClick;
        frame.m_bConnectWaiting = TRUE;
        frame.OnWaitTimer(c.timer);
        EXPECT_EQ(App().m_bWaitingDlgShow, c.waitingAfter);
    }
    App().m_bWaitingDlgShow = 0;
}

TEST_F(Waits, ATilesConnectionEndsOnlyACameraClicksWait) {
    GridFrame frame;
    frame.PublishWallHost(TRUE);
    ASSERT_NE(GetWallHost(), nullptr);
    App().m_bWaitingDlgShow = 1;
    frame.m_bCameraClickWait = 0;
    GetWallHost()->ConnectSuccess(0);
    EXPECT_EQ(App().m_bWaitingDlgShow, 1) << "a recorder click's wait runs to its timer";
    frame.m_bCameraClickWait = 1;
    GetWallHost()->ConnectSuccess(0);
    EXPECT_EQ(App().m_bWaitingDlgShow, 0);
    frame.PublishWallHost(FALSE);
}

}  // namespace
