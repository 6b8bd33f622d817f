// Go to preset through the NVR plug-in: the record's command reaches the
// simulated NVR as its protocol's camera command. The alert sound: a short
// WAV repeated on the null audio device until the record's end second; a
// file that is missing or no sound is a failed result.
#include "actions_fixture.h"

#include <nvrsim/NvrSim.h>
#include <win/nullaudio.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <memory>

namespace {

using namespace acttest;

class PresetAction : public ActionsTest {
protected:
    PresetAction() : ActionsTest({"ZyvActCamera"}, zyvtest::BuiltFile("plugins/Ulvastre.so")) {}
    void StopPeers() override {
        if (sim) sim->Stop();
    }
    nvrsim::NvrSimConfig cfg;
    std::unique_ptr<nvrsim::NvrSim> sim;
};

TEST_F(PresetAction, ThePresetCommandReachesTheRecorder) {
    cfg.password = "4321";
    cfg.channelCount = 4;
    sim = std::make_unique<nvrsim::NvrSim>(cfg);
    std::string err;
    ASSERT_TRUE(sim->Start(&err)) << err;
    ACTION_PARAM p;
    p.ActionType = 6;
    p.ModelID = 0x00010016;
    p.Connection = "127.0.0.1";
    p.Port = sim->ControlPort();
    p.UserName = "admin";
    p.Password = "4321";
    p.ChannelNumber = 3;
    p.DeviceName = "NVR 1";
    p.PtzCommand = 19;
    p.PtzArg1 = 0;
    p.PtzArg2 = 7;
    ASSERT_EQ(mng->DoAction(p), 0);
    ASSERT_TRUE(WaitResults(1));
    EXPECT_EQ(rec.results[0].code, 0);
    const auto controls = sim->Stats().controls;
    ASSERT_EQ(controls.size(), 1u);
    EXPECT_EQ(controls[0].channel, 3u);
    EXPECT_EQ(controls[0].command, 19u);
    EXPECT_EQ(controls[0].value, 7u);
    // A login the recorder refuses (once the job's session is gone): no command, a failed result.
    ASSERT_TRUE(PumpUntil([&] { return m_dpm->GetSessionCount() == 0; }));
    rec.results.clear();
    p.Password = "wrong";
    ASSERT_EQ(mng->DoAction(p), 0);
    ASSERT_TRUE(WaitResults(1));
    EXPECT_NE(rec.results[0].code, 0);
    EXPECT_EQ(sim->Stats().controls.size(), 1u);
}

// 8000 Hz, 16-bit mono: 0.25 s of a ramp that never repeats inside the file.
std::string ShortWave(const std::string& path) {
    std::string pcm;
    for (int i = 0; i < 2000; ++i) {
        const int16_t v = static_cast<int16_t>(i * 13 - 13000);
        pcm += static_cast<char>(v & 0xFF);
        pcm += static_cast<char>((v >> 8) & 0xFF);
    }
    auto le32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    auto le16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
    std::string f = "RIFF" + le32(36 + static_cast<uint32_t>(pcm.size())) + "WAVE";
    f += "fmt " + le32(16) + le16(1) + le16(1) + le32(8000) + le32(16000) + le16(2) + le16(16);
    f += "LIST" + le32(4) + "INFO";  // a chunk players skip
    f += "data" + le32(static_cast<uint32_t>(pcm.size())) + pcm;
    std::ofstream(path, std::ios::binary) << f;
    return pcm;
}

class SoundAction : public ActionsTest {
protected:
    SoundAction() : ActionsTest({"ZyvActSound"}) {}
    void SetUp() override {
        setenv("ZYV_AUDIO", "null", 1);
        zyv::nullaudio::Reset();
        ActionsTest::SetUp();
    }
    void TearDown() override {
        ActionsTest::TearDown();
        zyv::nullaudio::Reset();
    }
    ACTION_PARAM Sound(const std::string& path, int dwell) {
        ACTION_PARAM p;
        p.ActionType = 7;
        p.SoundPath = path.c_str();
        p.DwellTime = dwell;
        p.SoundEnd = static_cast<int64_t>(time(nullptr)) + dwell;
        return p;
    }
};

TEST_F(SoundAction, TheWaveRepeatsUntilTheEndSecond) {
    const std::string pcm = ShortWave(Path("alert.wav"));
    ACTION_PARAM p = Sound(Path("alert.wav"), 2);
    ASSERT_EQ(mng->DoAction(p), 0);
    ASSERT_TRUE(WaitResults(1, 2400));
    EXPECT_EQ(rec.results[0].code, 0);
    EXPECT_EQ(rec.results[0].thread, uiThread);
    const std::vector<uint8_t> played = zyv::nullaudio::Played();
    // More than one second of the two (the end second is whole), in rounds of the file.
    ASSERT_GT(played.size(), 16000u);
    EXPECT_LE(played.size(), 3u * 16000u);
    for (size_t i = 0; i < played.size(); ++i)
        if (played[i] != static_cast<uint8_t>(pcm[i % pcm.size()])) {
            ADD_FAILURE() << "byte " << i << " is not the file's";
            break;
        }
    const auto dev = zyv::nullaudio::LastDevice();
    EXPECT_EQ(dev.samplesPerSec, 8000u);
    EXPECT_EQ(dev.bitsPerSample, 16);
    EXPECT_EQ(zyv::nullaudio::OpenDevices(), 0);
}

TEST_F(SoundAction, AnEndThatHasComePlaysTheFileOnce) {
    const std::string pcm = ShortWave(Path("alert.wav"));
    ACTION_PARAM p = Sound(Path("alert.wav"), 0);
    ASSERT_EQ(mng->DoAction(p), 0);
    ASSERT_TRUE(WaitResults(1));
    EXPECT_EQ(rec.results[0].code, 0);
    EXPECT_EQ(zyv::nullaudio::Played().size(), pcm.size());
}

TEST_F(SoundAction, ANewerSoundEndsTheOnePlaying) {
    const std::string pcm = ShortWave(Path("alert.wav"));
    ACTION_PARAM first = Sound(Path("alert.wav"), 30);
    ACTION_PARAM second = Sound(Path("alert.wav"), 0);
    ASSERT_EQ(mng->DoAction(first), 0);
    ASSERT_EQ(mng->DoAction(second), 0);
    ASSERT_TRUE(WaitResults(2));
    EXPECT_EQ(rec.results[0].code, 0);
    EXPECT_EQ(rec.results[1].code, 0);
    // Far less than the first one's 30 s, and the second one whole.
    EXPECT_LT(zyv::nullaudio::Played().size(), 10u * 16000u);
    EXPECT_GE(zyv::nullaudio::Played().size(), pcm.size());
}

TEST_F(SoundAction, AMissingOrBrokenFileIsAFailure) {
    std::ofstream(Path("text.wav")) << "RIFF....WAVEnot a sound";
    std::ofstream(Path("empty.wav"));
    for (const char* name : {"none.wav", "text.wav", "empty.wav"}) {
        rec.results.clear();
        ACTION_PARAM p = Sound(Path(name), 1);
        ASSERT_EQ(mng->DoAction(p), 0) << name;
        ASSERT_TRUE(WaitResults(1)) << name;
        EXPECT_NE(rec.results[0].code, 0) << name;
    }
    EXPECT_TRUE(zyv::nullaudio::Played().empty());
}

// The plug-ins reloaded while a sound plays on a worker: the sound ends early,
// its result is in before the reload returns, nothing of the old module runs
// on, and the reloaded plug-in plays the next sound.
TEST_F(SoundAction, AReloadEndsTheSoundPlayingFirst) {
    const std::string pcm = ShortWave(Path("alert.wav"));
    ACTION_PARAM p = Sound(Path("alert.wav"), 60);
    ASSERT_EQ(mng->DoAction(p), 0);
    ASSERT_TRUE(PumpUntil([] { return zyv::nullaudio::Played().size() >= 2000u; }));
    ASSERT_EQ(mng->LoadAllAction(), 1);
    ASSERT_EQ(rec.results.size(), 1u) << "the playing sound's result came before the reload returned";
    EXPECT_EQ(rec.results[0].thread, uiThread);
    EXPECT_EQ(zyv::nullaudio::OpenDevices(), 0);
    const size_t played = zyv::nullaudio::Played().size();
    EXPECT_LT(played, 10u * 16000u);
    EXPECT_FALSE(mng->IsStopping());
    ACTION_PARAM next = Sound(Path("alert.wav"), 0);
    ASSERT_EQ(mng->DoAction(next), 0);
    ASSERT_TRUE(WaitResults(2));
    EXPECT_EQ(rec.results[1].code, 0);
    EXPECT_EQ(zyv::nullaudio::Played().size(), played + pcm.size());
}

}  // namespace
