// The camera actions against the test device plug-in: the still of the
// channel written as JPEG (compared with ffmpeg's decode of the clip), the
// result record the alarm pane reads, a session the wall already holds used
// as it is, a full disk and a camera that is gone, a still left unmade when
// the manager goes; a PTZ command the device refuses is a failure.
#include "actions_fixture.h"

#include <zyvtest/TestDevice.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>

namespace {

using namespace acttest;

int TestDPControl(const std::string& address, int command, int value = 0, int extra = 0) {
    return zyvtest::TestDeviceControl(address, command, value, extra);
}

class CameraActions : public ActionsTest {
protected:
    CameraActions() : ActionsTest({"ZyvActCamera"}) {}
};

TEST_F(CameraActions, SnapshotWritesTheChannelsPictureAsJpegAndReportsOnTheUiThread) {
    ACTION_PARAM p = Camera(3, ClipFile());
    p.StillPath = Path("PopupVideo17.JPG").c_str();
    p.PopupVideo = 1;
    p.ActionKey = 1001;
    p.EMail = 1;
    p.Password = "camera-secret";
    ASSERT_EQ(mng->DoAction(p), 0);
    ASSERT_TRUE(WaitResults(1));
    const Result& r = rec.results[0];
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.thread, uiThread);
    ASSERT_TRUE(r.hasInfo);
    EXPECT_EQ(r.info.status, 0);
    EXPECT_EQ(r.info.snapshot1, kW);
    EXPECT_EQ(r.info.snapshot2, kH);
    EXPECT_EQ(r.param.ActionKey, 1001);
    EXPECT_EQ(r.param.EMail, 1);
    EXPECT_STREQ(r.param.StillPath.GetString(), p.StillPath.GetString());
    // A JPEG file of the camera's picture.
    std::ifstream in(p.StillPath.GetString(), std::ios::binary);
    unsigned char soi[2] = {};
    in.read(reinterpret_cast<char*>(soi), 2);
    EXPECT_TRUE(soi[0] == 0xFF && soi[1] == 0xD8);
    const std::vector<uint8_t> still = DecodeRgb(p.StillPath.GetString());
    const std::vector<uint8_t> clip = DecodeRgb(ClipFile());
    ASSERT_FALSE(clip.empty());
    // JPEG at quality 85 over the H.264 picture: a mean error of a few levels.
    EXPECT_LT(MeanAbsDiff(still, clip), 3.0);
    // The job's session is gone again.
    EXPECT_TRUE(PumpUntil([&] { return m_dpm->GetSessionCount() == 0; }));
}

TEST_F(CameraActions, SnapshotUsesTheSessionTheWallHoldsForTheCamera) {
    MakeHost(kW, kH);
    zyvtest::LoggingNotification wall;
    wall.SetChannel(1);
    wall.SetFilter(0x3233);
    ASSERT_EQ(wall.Registeration(kModel, ClipFile().c_str(), 25, 1), 0);
    ASSERT_TRUE(wall.EnableVideoRender(RECT{0, 0, kW, kH}, host));
    ASSERT_TRUE(PumpUntil([&] { return TestDPControl(ClipFile(), 4) >= 1; }));
    ACTION_PARAM p = Camera(3, ClipFile());
    p.StillPath = Path("wall.JPG").c_str();
    ASSERT_EQ(mng->DoAction(p), 0);
    ASSERT_TRUE(WaitResults(1));
    EXPECT_EQ(rec.results[0].code, 0);
    EXPECT_EQ(m_dpm->GetSessionCount(), 1);
    EXPECT_EQ(TestDPControl(ClipFile(), 4), 1) << "the device was connected a second time";
    EXPECT_TRUE(std::filesystem::file_size(p.StillPath.GetString()) > 1000);
    wall.UnRegisteration();
}

TEST_F(CameraActions, FailuresReportAFailedResult) {
    struct Case {
        const char* name;
        std::string address, still;
        int status;
    };
    const Case cases[] = {
        {"full disk", ClipFile(), "/dev/full", ACTION_STATUS_STORAGE_FULL},
        {"camera gone", TempDir() + "/no-such-clip.h264", Path("gone.JPG"), 0},
        {"no folder", ClipFile(), Path("missing/folder.JPG"), 0},
    };
    for (const Case& c : cases) {
        rec.results.clear();
        ACTION_PARAM p = Camera(3, c.address);
        p.StillPath = c.still.c_str();
        ASSERT_EQ(mng->DoAction(p), 0) << c.name;
        ASSERT_TRUE(WaitResults(1)) << c.name;
        EXPECT_NE(rec.results[0].code, 0) << c.name;
        ASSERT_TRUE(rec.results[0].hasInfo) << c.name;
        EXPECT_EQ(rec.results[0].info.status, c.status) << c.name;
        if (c.still != "/dev/full") {
            EXPECT_FALSE(std::filesystem::exists(c.still)) << c.name;
        }
    }
    // A model no device plug-in serves is refused at once.
    ACTION_PARAM p = Camera(3, ClipFile());
    p.ModelID = 0x1234;
    p.StillPath = Path("x.JPG").c_str();
    EXPECT_NE(mng->DoAction(p), 0);
}

// The still is made on a worker once a picture came and the job ends when its
// report is back. The manager going or reloading before a worker took the
// still, or going with the report still queued, ends the job: no report, the
// session left, and the next snapshot works.
TEST_F(CameraActions, AStillUnfinishedWhenTheManagerGoesEndsItsJob) {
    enum End { kReloaded, kReleased, kReleasedWithTheReportQueued };
    for (const End end : {kReloaded, kReleased, kReleasedWithTheReportQueued}) {
        SCOPED_TRACE(end);
        rec.results.clear();
        // Every worker busy until let go or the manager stops its work.
        std::atomic<bool> hold{true};
        for (int i = 0; i < CActionMng::kWorkers; ++i)
            mng->Work([m = mng, &hold] {
                while (hold && !m->IsStopping()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            });
        ASSERT_TRUE(PumpUntil([&] { return mng->PendingWork() == 0; }));
        ACTION_PARAM p = Camera(3, ClipFile());
        p.StillPath = Path("late.JPG").c_str();
        ASSERT_EQ(mng->DoAction(p), 0);
        ASSERT_TRUE(PumpUntil([&] { return mng->PendingWork() == 1; }));
        if (end == kReleasedWithTheReportQueued) {
            // The still is written while nothing is pumped: the report and the job's end wait.
            hold = false;
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (mng->PendingUi() < 2 && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            ASSERT_EQ(mng->PendingUi(), 2u);
        }
        if (end != kReloaded) {
            CSingleTone<CActionMng>::Destroy();
            mng = CSingleTone<CActionMng>::Create();
            mng->SetHandler(&rec);
        }
        ASSERT_EQ(mng->LoadAllAction(), 1);
        EXPECT_TRUE(PumpUntil([&] { return m_dpm->GetSessionCount() == 0; }));
        EXPECT_TRUE(rec.results.empty());
        p.StillPath = Path("next.JPG").c_str();
        ASSERT_EQ(mng->DoAction(p), 0);
        ASSERT_TRUE(WaitResults(1));
        EXPECT_EQ(rec.results[0].code, 0);
        EXPECT_TRUE(std::filesystem::exists(p.StillPath.GetString()));
        EXPECT_TRUE(PumpUntil([&] { return m_dpm->GetSessionCount() == 0; }));
        std::filesystem::remove(p.StillPath.GetString());
    }
}

TEST_F(CameraActions, SnapshotWithoutStillPathSucceedsAtOnceSoTheMailFollows) {
    ACTION_PARAM p = Camera(3, ClipFile());
    p.EMail = 1;
    ASSERT_EQ(mng->DoAction(p), 0);
    ASSERT_EQ(rec.results.size(), 1u);
    EXPECT_EQ(rec.results[0].code, 0);
    EXPECT_EQ(m_dpm->GetSessionCount(), 0);
}

TEST_F(CameraActions, PresetCommandTheDeviceRefusesIsAFailure) {
    ACTION_PARAM p = Camera(6, ClipFile());
    p.PtzCommand = 19;
    p.PtzArg2 = 4;
    ASSERT_EQ(mng->DoAction(p), 0);
    ASSERT_TRUE(WaitResults(1));
    EXPECT_NE(rec.results[0].code, 0);
    EXPECT_FALSE(rec.results[0].hasInfo);
    EXPECT_EQ(rec.results[0].thread, uiThread);
}

}  // namespace
