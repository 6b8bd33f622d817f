// The instant viewer action opens the suite's viewer for the camera, live,
// and reports once its window is up, at most four at a time; the instant
// playback action goes to the application's instant player, and fails
// without one. The manager may go, or
// reload its plug-ins, from inside an open viewer's loop.
#include "actions_fixture.h"

#include <instantviewer/InstantViewer.h>

#include <utility>

namespace {

using namespace acttest;

class ViewerActions : public ActionsTest {
protected:
    ViewerActions() : ActionsTest({"ZyvActViewer"}) {}
    void ManagerGoesWhileAViewerIsOpen(bool reload);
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

// The manager released (or its plug-ins reloaded) while the viewer's own loop
// runs: the viewer closes, lets the camera go and reports nothing more, and
// the drain it ran from comes back to a manager that is gone (the sanitizer
// build sees any use of it), then frees the modules.
void ViewerActions::ManagerGoesWhileAViewerIsOpen(bool reload) {
    HWND open = HWND();
    bool went = false;
    rec.onResult = [&] {
        if (std::exchange(went, true)) return;
        if (::IsWindowVisible(CRunInstantViewer::LastWindow())) open = CRunInstantViewer::LastWindow();
        if (reload)
            EXPECT_EQ(mng->LoadAllAction(), 1);
        else
            CSingleTone<CActionMng>::Destroy();
    };
    ACTION_PARAM p = Camera(1, ClipFile());
    ASSERT_EQ(mng->DoAction(p), 0);
    ASSERT_TRUE(zyvtest::PumpMessagesUntil([&] { return rec.results.size() == 1 && open && !::IsWindow(open); }, 1200))
        << "the viewer open when the manager went is closed";
    EXPECT_EQ(rec.results[0].code, 0);
    EXPECT_TRUE(zyvtest::PumpMessagesUntil([&] { return m_dpm->GetSessionCount() == 0; }, 1200));
    zyvtest::PumpMessagesUntil([] { return false; }, 8);
    EXPECT_EQ(rec.results.size(), 1u) << "the closed viewer reported again";
    EXPECT_EQ(CActionMng::Running() != nullptr, reload);
    if (!reload) return;
    // The reloaded plug-in opens the next viewer.
    HWND next = HWND();
    rec.onResult = [&] {
        next = CRunInstantViewer::LastWindow();
        ::PostMessage(next, WM_CLOSE, 0, 0);
    };
    ACTION_PARAM again = Camera(1, ClipFile());
    ASSERT_EQ(mng->DoAction(again), 0);
    ASSERT_TRUE(zyvtest::PumpMessagesUntil([&] { return rec.results.size() == 2 && next && !::IsWindow(next); }, 1200));
    EXPECT_EQ(rec.results[1].code, 0);
}

TEST_F(ViewerActions, TheManagerIsReleasedWhileAViewerIsOpen) { ManagerGoesWhileAViewerIsOpen(false); }

TEST_F(ViewerActions, ThePluginsAreReloadedWhileAViewerIsOpen) { ManagerGoesWhileAViewerIsOpen(true); }

TEST_F(ViewerActions, PlaybackGoesToTheApplicationsInstantPlayerWhoseAnswerIsTheResult) {
    // Without a way to an instant player: a failed result.
    ACTION_PARAM p = Camera(2, ClipFile());
    ASSERT_EQ(mng->DoAction(p), 0);
    ASSERT_TRUE(WaitResults(1));
    EXPECT_NE(rec.results[0].code, 0);
    EXPECT_EQ(rec.results[0].thread, uiThread);
    // The player gets the record inside DoAction, on the user-interface
    // thread; its answer is the result, reported after DoAction returned.
    std::vector<ACTION_PARAM> asked;
    std::vector<std::thread::id> threads;
    int answer = 0;
    mng->SetInstantPlayer([&](const ACTION_PARAM& a) {
        asked.push_back(a);
        threads.push_back(std::this_thread::get_id());
        return answer;
    });
    p.EventTime = ACTION_DATETIME{2026, 3, 20, 11, 58, 30, 0};
    ASSERT_EQ(mng->DoAction(p), 0);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(rec.results.size(), 1u);
    ASSERT_TRUE(WaitResults(2));
    EXPECT_EQ(threads[0], uiThread);
    EXPECT_EQ(asked[0].ChannelNumber, p.ChannelNumber);
    EXPECT_EQ(asked[0].EventTime.minute, 58);
    EXPECT_EQ(rec.results[1].code, 0);
    answer = 5;  // the player was not reached
    ASSERT_EQ(mng->DoAction(p), 0);
    ASSERT_TRUE(WaitResults(3));
    EXPECT_NE(rec.results[2].code, 0);
    mng->SetInstantPlayer(nullptr);
}

}  // namespace
