// The HTTP session of CGI plug-ins: a server-push stream becomes frames of
// its channel in the session's net queue.
#include <httpsim/HttpSim.h>
#include <zyvdpm/ZyvHttp.h>

#include "dpm/dpm_fixture.h"

using namespace dpmtest;

TEST_F(DpmTest, HttpSessionCutsAServerPushStreamIntoFrames) {
    httpsim::HttpSim sim;
    ASSERT_TRUE(sim.Start());
    LogNotification live, frames;
    ASSERT_EQ(Show(live, 1), ZYV_OK);
    ASSERT_TRUE(PumpUntil([&] { return live.Has("connect 0"); }));
    CZyvSession* s = live.GetSession();
    // Channel 2 is watched for its encoded frames only.
    frames.SetChannel(2);
    frames.SetFilter(ZYV_FILTER_ENCDATA);
    ASSERT_EQ(frames.Registeration(s), ZYV_OK);

    {
        CZyvHttpSession hs(s);
        hs.SetServer("127.0.0.1");
        hs.SetPort(sim.Port());
        EXPECT_EQ(hs.GetZyvHttp(4, 1), nullptr);
        EXPECT_EQ(hs.GetZyvHttp(1, 65), nullptr);
        EXPECT_EQ(hs.GetZyvHttp(2, 2), hs.GetZyvHttp(2, 2));
        hs.StartLiveVideo(2, ZYV_CODEC_MJPEG);
        CZyvHttp* video = hs.GetZyvHttp(CZyvHttp::KIND_VIDEO, 2);
        ASSERT_NE(video, nullptr);
        const int kParts = 12, kSize = 3000;
        ASSERT_EQ(video->Open(CString(sim.Url("/push?count=12&size=3000").c_str()), 1, 0), 0);
        ASSERT_TRUE(PumpUntil([&] { return frames.frames.size() >= static_cast<size_t>(kParts); }));
        EXPECT_EQ(video->GetFrameCount(), static_cast<DWORD>(kParts));
        EXPECT_EQ(s->GetZyvNetQueue(2)->GetPostedCount(), static_cast<DWORD>(kParts));
        for (int i = 0; i < kParts; ++i) {
            EXPECT_EQ(frames.frames[i], httpsim::HttpSim::PushPayload(i, kSize)) << "part " << i;
            EXPECT_EQ(frames.codecs[i], ZYV_CODEC_MJPEG);
        }
        EXPECT_EQ(hs.GetEncVData(2)->wChannel, 2);
    }  // the engines stop with the session
    sim.Stop();
}
