// The pacer's restart: which frames count as the new position's, whatever the
// order in which the recorder's answer (control connection) and the frames
// (playback connection) are read. The pacer runs without a session here, so
// nothing is played out and the queue shows what was taken.
#include <gtest/gtest.h>

#include <zyvisdk/ZyviFileFormat.h>
#include <zyvisdk/ZyviPacer.h>

#include <vector>

namespace {

constexpr DWORD kPacerT0 = 1700000000;

std::vector<BYTE> PacedFrame(DWORD seconds, WORD ms, BYTE type, WORD channel = 1) {
    std::vector<BYTE> f(40 + 16, 0x5A);
    ZYVI_FRAME_HEADER h{};
    h.dwLength = 16;
    h.dwTime = seconds;
    h.wMillisecond = ms;
    h.byType = type;
    h.wChannel = channel;
    h.dwCodec = 28;
    ZyviPutFrameHeader(f.data(), h);
    return f;
}

struct Pacer {
    CPBControl p{nullptr};
    Pacer() {
        const DWORD words[4] = {1, 0, 0, 0};
        p.Start(words, kPacerT0, kPacerT0 + 600, kPacerT0);
        Play();
        for (WORD i = 0; i < 25; ++i) Take(kPacerT0, i * 40, i ? 1 : 0);  // one second played in
    }
    ~Pacer() { p.Stop(); }
    void Take(DWORD s, WORD ms, BYTE type) {
        auto f = PacedFrame(s, ms, type);
        p.TakeVideoFrame(f.data(), (DWORD)f.size());
    }
    // The caller's play after a start, answered: a pause first, then forward
    // from the position.
    void Play() {
        DWORD g = 0;
        BYTE key = 1;
        BOOL pause = FALSE;
        ASSERT_EQ(p.Control(1, 1, 0, &g, &key, &pause), 1u);
        ASSERT_TRUE(pause);
        EXPECT_EQ(key, 0);
        p.NoteRequests(2);
        Answer();
    }
    // A go-to as PlaybackVideoControl makes it: a pause first, then the go-to.
    void GoTo(DWORD t) {
        DWORD g = t;
        BYTE key = 0;
        BOOL pause = FALSE;
        ASSERT_EQ(p.Control(0x10000, 1, 0, &g, &key, &pause), 1u);
        ASSERT_TRUE(pause);
        p.NoteRequests(2);
    }
    void Answer(BOOL ok = TRUE) {
        p.Accept(ok);
        p.Accept(ok);
    }
    int Queued() { return p.GetQueuedVideoFrames(); }
};

}  // namespace

// The new position's key frame read before the answer starts the new position;
// the old stream still arriving is left out, before and after the answer.
TEST(PacerSeek, NewPositionBeforeTheAnswerAndTheOldStreamLeftOut) {
    Pacer t;
    ASSERT_EQ(t.Queued(), 25);
    t.GoTo(kPacerT0 + 300);
    EXPECT_EQ(t.Queued(), 0) << "a restart empties the queue";
    t.Take(kPacerT0 + 1, 0, 0);    // the old stream, on from where it had got to
    t.Take(kPacerT0 + 300, 0, 1);  // not a key frame: no start
    EXPECT_EQ(t.Queued(), 0);
    t.Take(kPacerT0 + 300, 0, 0);  // the new position's key frame, before the answer
    t.Take(kPacerT0 + 300, 40, 1);
    EXPECT_EQ(t.Queued(), 2);
    t.Answer();
    t.Take(kPacerT0 + 300, 80, 1);
    EXPECT_EQ(t.Queued(), 3);
}

// Going back to a time before the old stream: the old stream's frames lie
// after its last queued frame and never start the new position, even once the
// recorder has answered; the new position's key frame does.
TEST(PacerSeek, GoingBackTheOldStreamNeverAnchors) {
    Pacer t;
    for (WORD i = 0; i < 25; ++i) t.Take(kPacerT0 + 1, i * 40, i ? 1 : 0);
    t.GoTo(kPacerT0 + 1);
    t.Take(kPacerT0 + 2, 0, 0);  // old, within the grace after the go-to time
    EXPECT_EQ(t.Queued(), 0);
    t.Answer();
    t.Take(kPacerT0 + 2, 40, 1);
    t.Take(kPacerT0 + 3, 0, 0);  // old, after the answer
    EXPECT_EQ(t.Queued(), 0);
    t.Take(kPacerT0 + 1, 0, 0);  // the new position
    t.Take(kPacerT0 + 1, 40, 1);
    EXPECT_EQ(t.Queued(), 2);
}

// A go-to into a gap of the recording: the recorder sends from the next
// recorded key frame, far from the go-to time; it starts the new position once
// the recorder has answered. A refused go-to takes frames as before.
TEST(PacerSeek, GapAfterTheAnswerAndRefusedGoTo) {
    {
        Pacer t;
        t.GoTo(kPacerT0 + 300);
        t.Take(kPacerT0 + 360, 0, 0);
        EXPECT_EQ(t.Queued(), 0) << "far from the go-to time, before the answer";
        t.Answer();
        t.Take(kPacerT0 + 360, 0, 0);
        t.Take(kPacerT0 + 360, 40, 1);
        EXPECT_EQ(t.Queued(), 2);
    }
    {
        Pacer t;
        t.GoTo(kPacerT0 + 300);
        t.Answer(FALSE);
        t.Take(kPacerT0 + 1, 0, 1);
        EXPECT_EQ(t.Queued(), 1) << "the recorder stayed where it was";
    }
}

// A new play after a stop (another period of the recording): frames of the
// stream before it that are still on their way never start it, whether it
// lies before or after the old stream, nor do those of the stream the start
// began; the key frame of the play's position sent after them does.
TEST(PacerSeek, ANewPlayAfterAStopLeavesTheOldStreamOut) {
    for (const DWORD position : {kPacerT0 - 1800, kPacerT0 + 1800}) {
        SCOPED_TRACE(position);
        Pacer t;
        const DWORD words[4] = {1, 0, 0, 0};
        t.p.Stop();
        t.p.Start(words, position, position + 1800, position);
        t.Take(kPacerT0 + 1, 0, 0);  // the old stream, on from where it had got to
        t.Take(position, 0, 0);      // the stream the start began
        t.Take(position, 40, 1);
        EXPECT_EQ(t.Queued(), 0) << "nothing before the play";
        t.Play();
        t.Take(kPacerT0 + 2, 0, 0);  // both still coming after the play's answer
        t.Take(position, 80, 1);
        t.Take(position + 1, 0, 0);
        EXPECT_EQ(t.Queued(), 0);
        t.Take(position, 0, 0);  // the position, sent again for the play
        t.Take(position, 40, 1);
        EXPECT_EQ(t.Queued(), 2);
    }
}

// The end of the stream a start began, read after the play restarted the
// recorder at the position, is not the playback's end.
TEST(PacerSeek, TheEndOfTheStartsStreamIsNotTheEnd) {
    CPBControl p{nullptr};
    const DWORD words[4] = {1, 0, 0, 0};
    p.Start(words, kPacerT0, kPacerT0 + 2, kPacerT0);
    auto take = [&](WORD ms, BYTE type) {
        auto f = PacedFrame(kPacerT0, ms, type);
        p.TakeVideoFrame(f.data(), (DWORD)f.size());
    };
    take(0, 0);
    DWORD g = 0;
    BYTE key = 0;
    BOOL pause = FALSE;
    ASSERT_EQ(p.Control(1, 1, 0, &g, &key, &pause), 1u);
    EXPECT_EQ(g, kPacerT0) << "from the position";
    p.NoteRequests(2);
    take(40, 1);
    p.EndReached(2);  // the old stream's end
    p.Accept(TRUE);
    p.Accept(TRUE);
    take(0, 0);
    take(40, 1);
    EXPECT_EQ(p.GetQueuedVideoFrames(), 2);
    EXPECT_EQ(p.GetEndReached(), 0);
    p.Stop();
}

namespace {

// When each paced frame is due: the channels' frames of one moment together,
// each wait counted from when the frame before was due (so sixteen channels
// and the time a delivery takes do not slow the play), the speed factor
// applied, and a stream late beyond the slack (a pause) starting again at the
// present instead of rushing.
TEST(PacerPace, FramesAreDueAtTheRecordedPaceWhateverTheChannels) {
    constexpr long long kDue = 10000000;  // when the frame before was due
    struct Case {
        const char* what;
        long long nowUs, diffMs;
        double factor;
        long long dueUs;
    } cases[] = {
        {"another channel's frame of the same moment", kDue + 900, 0, 1.0, kDue},
        {"a frame of an earlier moment (backward)", kDue + 900, -40, 1.0, kDue},
        {"the next moment at speed 1", kDue + 900, 40, 1.0, kDue + 40000},
        {"the next moment at half speed", kDue, 40, 2.0, kDue + 80000},
        {"a second at speed 16", kDue, 1000, 0.0625, kDue + 62500},
        {"a capped gap", kDue, 3000, 1.0, kDue + 3000000},
        {"no factor", kDue, 40, 0.0, kDue},
        {"late within the slack: due as the stream asks", kDue + kZyviPaceSlackUs, 40, 1.0, kDue + 40000},
        {"late beyond the slack: due now", kDue + kZyviPaceSlackUs + 50000, 40, 1.0,
         kDue + kZyviPaceSlackUs + 50000},
    };
    for (const Case& c : cases) EXPECT_EQ(ZyviPaceDueUs(kDue, c.nowUs, c.diffMs, c.factor), c.dueUs) << c.what;

    // Sixteen channels, a second of 25 moments: the last frame is due one
    // second after the first however many frames each moment holds.
    long long due = 0;
    for (int moment = 0; moment < 25; ++moment)
        for (int ch = 0; ch < 16; ++ch) due = ZyviPaceDueUs(due, due, ch == 0 && moment ? 40 : 0, 1.0);
    EXPECT_EQ(due, 960000);
}

}  // namespace
