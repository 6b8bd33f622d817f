// The instant viewer action opens the suite's viewer for the camera, live,
// and reports once its window is up, at most four at a time; the instant
// playback action has no player to go to and fails.
#include "actions_fixture.h"

#include <instantviewer/InstantViewer.h>

namespace {

using namespace acttest;

class ViewerActions : public ActionsTest {
protected:
    ViewerActions() : ActionsTest({"ZyvActViewer"}) {}
};

int ViewerCount() {
    int n = 0;
    EnumWindows(
        [](HWND h, LPARAM l) -> BOOL {
            char text[512] = {};
            GetWindowText(h, text, sizeof text);
            if (std::string(text) == kInstantViewerTitle) ++*reinterpret_cast<int*>(l);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&n));
    return n;
}

TEST_F(ViewerActions, TheViewerShowsTheCameraLiveUntilItIsClosed) {
    ACTION_PARAM p = Camera(1, ClipFile(), 2);
    int viewers = -1, sessions = -1;
    // The result comes while the viewer's own loop runs: what is open then, and the window closed.
    rec.onResult = [&] {
        viewers = ViewerCount();
        sessions = m_dpm->GetSessionCount();
        ::PostMessage(CRunInstantViewer::LastWindow(), WM_CLOSE, 0, 0);
    };
    ASSERT_EQ(mng->DoAction(p), 0);
    EXPECT_TRUE(rec.results.empty()) << "reported before the window showed";
    ASSERT_TRUE(PumpUntil([&] { return rec.results.size() == 1 && ViewerCount() == 0; }));
    EXPECT_EQ(rec.results[0].code, 0);
    EXPECT_EQ(rec.results[0].param.ActionType, 1);
    EXPECT_EQ(viewers, 1);
    EXPECT_EQ(sessions, 1) << "the viewer plays the camera through the plug-in manager";
    EXPECT_TRUE(PumpUntil([&] { return m_dpm->GetSessionCount() == 0; }));
    EXPECT_EQ(rec.results.size(), 1u) << "one result per action";
}

TEST_F(ViewerActions, ResultsQueuedBehindAnOpeningViewerArriveWhileItIsOpen) {
    std::vector<int> viewersAtResult;
    rec.onResult = [&] {
        viewersAtResult.push_back(::IsWindowVisible(CRunInstantViewer::LastWindow()) ? 1 : 0);
        if (rec.results.back().param.ActionType != 1) return;
        // The viewer is up: the playback's result, queued behind it, comes while it stays (bounded wait).
        const HWND viewer = CRunInstantViewer::LastWindow();
        PumpUntil([&] { return rec.results.size() == 2; }, 400);
        ::PostMessage(viewer, WM_CLOSE, 0, 0);
    };
    ACTION_PARAM view = Camera(1, ClipFile());
    ACTION_PARAM play = Camera(2, ClipFile());
    ASSERT_EQ(mng->DoAction(view), 0);
    ASSERT_EQ(mng->DoAction(play), 0);
    ASSERT_TRUE(PumpUntil([&] { return rec.results.size() == 2 && ViewerCount() == 0; }));
    EXPECT_EQ(viewersAtResult, (std::vector<int>{1, 1})) << "a result waited for the viewer to close";
    // The playback's result was queued first and comes first.
    EXPECT_EQ(rec.results[0].param.ActionType, 2);
    EXPECT_NE(rec.results[0].code, 0);
    EXPECT_EQ(rec.results[1].param.ActionType, 1);
    EXPECT_EQ(rec.results[1].code, 0);
}

TEST_F(ViewerActions, PlaybackHasNoPlayerAndFails) {
    ACTION_PARAM p = Camera(2, ClipFile());
    ASSERT_EQ(mng->DoAction(p), 0);
    ASSERT_TRUE(WaitResults(1));
    EXPECT_NE(rec.results[0].code, 0);
    EXPECT_EQ(rec.results[0].thread, uiThread);
}

}  // namespace
