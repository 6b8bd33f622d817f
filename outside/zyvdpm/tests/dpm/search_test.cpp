// Search results, calendar times, session kinds and per-channel preset video.
#include "dpm_fixture.h"

#include <ctime>

using namespace dpmtest;

namespace {

class ScopedTZ {
public:
    explicit ScopedTZ(const char* tz) {
        const char* old = getenv("TZ");
        m_had = old != nullptr;
        if (old) m_old = old;
        setenv("TZ", tz, 1);
        tzset();
    }
    ~ScopedTZ() {
        if (m_had) setenv("TZ", m_old.c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }

private:
    bool m_had = false;
    std::string m_old;
};

}  // namespace

// A result marks slots of its step inside its section only; ranges are
// clipped to it; a section too long or turned round keeps nothing.
TEST(SearchResult, SlotsStayInsideTheSection) {
    CZyvSR sr;
    ASSERT_TRUE(sr.InitSR(1, 5, 1000, 1009, 1));
    EXPECT_EQ(sr.GetCount(), 10);
    EXPECT_TRUE(sr.Set(1000, 1));
    EXPECT_TRUE(sr.Set(1009, 1));
    EXPECT_FALSE(sr.Set(999, 1));
    EXPECT_FALSE(sr.Set(1010, 1));
    EXPECT_EQ(sr.GetMarkedCount(), 2);
    sr.SetRange(990, 1003, 1);   // 1000..1002
    sr.SetRange(1007, 2000, 1);  // 1007..1009
    EXPECT_EQ(sr.GetMarkedCount(), 6);
    EXPECT_EQ(sr.Get(1002), 1);
    EXPECT_EQ(sr.Get(1003), 0);
    EXPECT_EQ(sr.Get(5000), 0);

    // Days of a month: one slot a day.
    CZyvSR days;
    ASSERT_TRUE(days.InitSR(0, 2, 0, 31 * 86400 - 1, 86400));
    EXPECT_EQ(days.GetCount(), 31);
    EXPECT_TRUE(days.Set(2 * 86400 + 3600, 1));
    EXPECT_EQ(days.GetAt(2), 1);

    CZyvSR bad;
    EXPECT_FALSE(bad.InitSR(0, 5, 10, 9, 1));
    EXPECT_FALSE(bad.InitSR(0, 5, 0, 100, 0));
    EXPECT_FALSE(bad.InitSR(0, 5, 0, CZyvSR::kMaxSlots, 1));
    EXPECT_EQ(bad.GetCount(), 0);
    EXPECT_FALSE(bad.Set(5, 1));
    bad.SetRange(0, 100, 1);
    EXPECT_EQ(bad.GetMarkedCount(), 0);

    CZyvSRMap map;
    map.Add(32)->InitSR(32, 5, 0, 9, 1);
    map.Lookup(32)->Set(3, 1);
    CZyvSRMap copy(map);
    map.RemoveAll();
    ASSERT_NE(copy.Lookup(32), nullptr);
    EXPECT_EQ(copy.Lookup(32)->Get(3), 1);
    EXPECT_EQ(copy.GetKinds(), std::vector<int>{32});
}

// A calendar time turns into a time value and back unchanged, summer dates
// included (read as summer time, not an hour off).
TEST(SearchResult, CalendarTimesRoundTrip) {
    ScopedTZ tz("Europe/Berlin");
    const ZYV_DATETIME cases[] = {
        {2026, 1, 15, 10, 0, 0, 0},
        {2026, 7, 15, 10, 30, 5, 0},
        {2024, 2, 29, 23, 59, 59, 0},
    };
    for (const ZYV_DATETIME& dt : cases) {
        SCOPED_TRACE(dt.byMonth);
        const int t = ZyvDateTimeToTime(dt);
        ASSERT_GT(t, 0);
        const ZYV_DATETIME back = ZyvTimeToDateTime(t);
        EXPECT_EQ(std::memcmp(&back, &dt, sizeof dt), 0);
    }
    // 2026-07-15 10:30:05 in Berlin is 08:30:05 UTC.
    EXPECT_EQ(ZyvDateTimeToTime(cases[1]), 1784104205);
}

namespace {

class PlayNotification : public LogNotification {
public:
    void OnPlayVideoStart(ZYV_RESULT r) override { Add("play " + Hex(r)); }
};

class PresetNotification : public LogNotification {
public:
    BOOL enable = FALSE;
    int codec = 0;
    // What the window could ask of the manager while it answered.
    CZyvSession* session = nullptr;
    int model = 0;
    void OnRequirePresetVideoInfo(CZyvModelPresetVideoSpec* spec) override {
        session = GetSession();
        model = GetModelID();
        spec->m_bEnable = enable;
        if (codec) {
            spec->SetCodecID(codec);
            spec->SetResolutionID(3);
            spec->SetFramerateID(15);
            spec->SetQualityID(2);
        }
    }
};

}  // namespace

// Each channel of a session keeps the preset video settings its window asked
// for; the window is already joined when it is asked (it can read its
// session and model), and the settings are stored before the channel starts.
TEST_F(DpmTest, PresetVideoIsKeptPerChannel) {
    PresetNotification one, two;
    two.enable = TRUE;
    two.codec = 28;
    ASSERT_EQ(Show(one, 1), 0);
    ASSERT_EQ(Show(two, 2), 0);
    ASSERT_EQ(one.GetSession(), two.GetSession());
    CZyvSession* s = one.GetSession();
    EXPECT_EQ(one.session, s);
    EXPECT_EQ(two.session, s);
    EXPECT_EQ(two.model, kModel);
    ASSERT_TRUE(PumpUntil([&] { return one.Has("video 0") && two.Has("video 0"); }));
    ASSERT_NE(s->GetZyvPresetVideoInfo(1), nullptr);
    const CZyvModelPresetVideoSpec* p1 = s->GetZyvPresetVideoInfo(1);
    const CZyvModelPresetVideoSpec* p2 = s->GetZyvPresetVideoInfo(2);
    EXPECT_FALSE(p1->EnablePresetVideo());
    EXPECT_FALSE(p1->EnablePresetVideoCodec());
    EXPECT_EQ(p1->GetCodecID(), 0);
    EXPECT_TRUE(p2->EnablePresetVideo());
    EXPECT_TRUE(p2->EnablePresetVideoCodec());
    EXPECT_EQ(p2->GetCodecID(), 28);
    EXPECT_EQ(p2->GetResolutionID(), 3);
    EXPECT_EQ(p2->GetFramerateID(), 15);
    EXPECT_EQ(p2->GetQualityID(), 2);
    EXPECT_NE(p1, p2);
    EXPECT_EQ(s->GetZyvPresetVideoInfo(0), nullptr);
    one.UnRegisteration();
    two.UnRegisteration();
}

// A recorded-data session is never shared with the live session of the same
// device; the test plug-in plays nothing recorded and says so.
TEST_F(DpmTest, RecordedSessionsAreTheirOwn) {
    LogNotification live;
    PlayNotification played;
    ASSERT_EQ(Show(live, 1), 0);
    played.SetSessionKind(ZYV_SESSION_PLAYBACK);
    played.SetChannel(1);
    played.SetFilter(0x13);
    ASSERT_EQ(played.Registeration(kModel, BarsFile().c_str(), 50, 1), 0);
    ASSERT_NE(live.GetSession(), played.GetSession());
    EXPECT_EQ(played.GetSession()->GetSessionKind(), ZYV_SESSION_PLAYBACK);
    EXPECT_EQ(live.GetSession()->GetSessionKind(), ZYV_SESSION_LIVE);
    EXPECT_EQ(live.ControlPlayback(0), ZYV_ERR_NOT_SUPPORTED);
    ASSERT_TRUE(PumpUntil([&] { return played.Has("play 80000005"); })) << ::testing::PrintToString(played.log);
    EXPECT_TRUE(played.Has("connect 0"));
    EXPECT_EQ(m_dpm->GetSessionCount(), 2);
    live.UnRegisteration();
    played.UnRegisteration();
}
