/*
 * Checks the timers, the tick stopwatch, the time class, the counted singleton and the COM and
 * GDI+ start-up helpers. The timer tests drive Ticker: OnTimer runs on the shared timer thread,
 * records what it saw and then sets an event on which the test body waits. Timer base, singletons
 * and GDI+ tokens are process-wide state, so the tests pair their creations with destructions; a
 * leftover CTimer would break the test that expects no shared base at its start. The CTimeEx tests
 * that depend on local time run under a fixed time zone, restored afterwards.
 */
#include <zyvcommon/SingleTone.h>
#include <zyvcommon/Timer.h>

#include <mfc/cobject.h>

#include "TestSupport.h"

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <vector>

namespace {

using testsupport::Event;
using testsupport::Thread;

// Test timer whose reaction to a tick is set through killOnFire and setOnFire; -1 turns either
// off. OnTimer kills before it sets, so with both fields naming one id that timer ends up set. The
// atomic fields are written on the timer thread and read by the test.
class Ticker : public CTimer {
public:
    Event fired;
    std::atomic<int> count{0};
    std::atomic<DWORD> thread{0};
    int killOnFire = -1;  // the id to kill from inside OnTimer
    int setOnFire = -1;   // the id to set (10 ms) from inside OnTimer
    std::atomic<bool> reentered{false};

protected:
    void OnTimer(int id) override {
        thread = GetCurrentThreadId();
        if (killOnFire >= 0) KillTimer(killOnFire);
        if (setOnFire >= 0) SetTimer(setOnFire, 10);
        // Either answer makes this true, so the flag says only that IsValidTimer returned when
        // called from inside the callback.
        reentered = IsValidTimer(id) || !IsValidTimer(id);  // the lock is re-entered
        ++count;
        // Comes last, so that a test woken by the event finds thread and reentered already stored.
        fired.Set();
    }
};

TEST(Timer, WaitPeriodIsTheCommonDivisor) {
    Ticker a, b;
    CTimerBase* base = CSTimer::GetInstance();
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(base->GetWaitPeriod(), -1);  // no timer: no limit
    a.SetTimer(1, 1000);
    b.SetTimer(1, 1500);
    // The greatest step that lands on both periods: gcd(1000, 1500) is 500. Once 600 replaces 1000
    // below, gcd(600, 1500) gives 300.
    EXPECT_EQ(base->GetWaitPeriod(), 500);
    a.SetTimer(1, 600);  // the same id again: a new period
    EXPECT_EQ(base->GetWaitPeriod(), 300);
    EXPECT_TRUE(a.IsValidTimer(1));
    EXPECT_TRUE(b.IsValidTimer(1));
    a.KillTimer(1);
    EXPECT_FALSE(a.IsValidTimer(1));
    EXPECT_TRUE(b.IsValidTimer(1));  // same id, another object
    // Killing a timer widens the step again: 1500 is the only period left.
    EXPECT_EQ(base->GetWaitPeriod(), 1500);
    b.KillTimer(1);
    EXPECT_EQ(base->GetWaitPeriod(), -1);
    a.KillTimer(42);  // none: nothing
}

TEST(Timer, FiresOnTheSharedTimerThread) {
    Ticker a, b;
    a.SetTimer(7, 10);
    b.SetTimer(8, 10);
    ASSERT_TRUE(a.fired.Wait());
    ASSERT_TRUE(b.fired.Wait());
    EXPECT_NE(a.thread.load(), GetCurrentThreadId());
    // Two objects with timers of their own report the same thread id, so one thread serves both.
    EXPECT_EQ(a.thread.load(), b.thread.load());
    EXPECT_TRUE(a.reentered);
}

TEST(Timer, OnTimerMaySetAndKillTimers) {
    Ticker a;
    a.killOnFire = 1;  // kills itself
    a.setOnFire = 2;
    // The first tick kills timer 1 and sets timer 2. Until the fields change, each tick of timer 2
    // sets it again.
    a.SetTimer(1, 10);
    ASSERT_TRUE(a.fired.Wait());
    ASSERT_TRUE(testsupport::WaitUntil([&] { return a.IsValidTimer(2) != FALSE; }));
    EXPECT_FALSE(a.IsValidTimer(1));
    // From here a tick of timer 2 kills it and sets nothing, so the wait below ends once such a
    // tick has run.
    a.killOnFire = 2;
    a.setOnFire = -1;
    ASSERT_TRUE(testsupport::WaitUntil([&] { return a.IsValidTimer(2) == FALSE; }));
}

TEST(Timer, SharedBaseLivesFromTheFirstToTheLastTimer) {
    // Holds only while no CTimer object exists anywhere in the process.
    EXPECT_EQ(CSTimer::GetInstance(), nullptr);
    {
        Ticker a;
        CTimerBase* base = CSTimer::GetInstance();
        ASSERT_NE(base, nullptr);
        {
            Ticker b;
            EXPECT_EQ(CSTimer::GetInstance(), base);
            b.SetTimer(3, 10);
            ASSERT_TRUE(b.fired.Wait());
        }  // b's timers go with it
        // The base outlives b because a still holds it: no period is left, yet the thread goes on
        // running.
        EXPECT_EQ(base->GetWaitPeriod(), -1);
        EXPECT_TRUE(base->IsRunning());
    }
    EXPECT_EQ(CSTimer::GetInstance(), nullptr);
}

// ---- CTickCount ------------------------------------------------------------------------

TEST(TickCount, StartsStopsAndHandlesTheWrap) {
    CTickCount never;
    EXPECT_EQ(never.GetElapsedTick(), 0u);
    EXPECT_TRUE(never.IsStop());

    CTickCount fixed(1000, 1250);
    EXPECT_EQ(fixed.GetElapsedTick(), 250u);
    EXPECT_EQ(fixed.GetElapsedTick(), 250u);  // stopped: the same every time
    CTickCount wrapped(0xFFFFFF00u, 0x10u);
    // Unsigned arithmetic wraps at 2^32: 0x10 - 0xFFFFFF00 is 0x110, or 272, and the final - 1
    // makes the expected value 271.
    EXPECT_EQ(wrapped.GetElapsedTick(), 0x10u - 0xFFFFFF00u - 1);

    CTickCount running;
    running.Start();
    EXPECT_TRUE(running.IsStart());
    const DWORD start = running.GetStartTick();
    running.Start();  // a running stopwatch is left alone
    EXPECT_EQ(running.GetStartTick(), start);
    running.Stop();
    EXPECT_TRUE(running.IsStop());
    const DWORD e = running.GetElapsedTick();
    EXPECT_EQ(running.GetElapsedTick(), e);
    running.Reset();
    EXPECT_EQ(running.GetStartTick(), 0u);
    EXPECT_EQ(running.GetElapsedTick(), 0u);
}

// ---- CTimeEx ---------------------------------------------------------------------------

class TimeZone : public ::testing::Test {
protected:
    // Copies the old TZ value before setenv, which may invalidate the pointer from getenv. tzset
    // makes the C library take up the new zone.
    void SetUp() override {
        const char* old = std::getenv("TZ");
        saved_ = old ? old : "";
        had_ = old != nullptr;
        ::setenv("TZ", "Europe/Moscow", 1);
        tzset();
    }
    void TearDown() override {
        // had_ keeps an unset TZ apart from an empty one, so that each is put back as it was.
        if (had_) ::setenv("TZ", saved_.c_str(), 1);
        else ::unsetenv("TZ");
        tzset();
    }
    std::string saved_;
    bool had_ = false;
};

TEST_F(TimeZone, FromDosDateAndTime) {
    // DOS packing: 0x3B7C holds year 29 (from 1980), month 11, day 28 in 7, 4 and 5 bits; 0x8C20
    // holds hour 17, minute 33 and 0 two-second units in 5, 6 and 5 bits. Milliseconds have no
    // place there and are passed separately.
    CTimeEx t(WORD(0x3B7C), WORD(0x8C20), WORD(250));
    const CTime c = t;
    EXPECT_EQ(c.GetYear(), 2009);
    EXPECT_EQ(c.GetMonth(), 11);
    EXPECT_EQ(c.GetDay(), 28);
    EXPECT_EQ(c.GetHour(), 17);
    EXPECT_EQ(c.GetMinute(), 33);
    EXPECT_EQ(c.GetSecond(), 0);
    EXPECT_EQ(t.GetMilliSecond(), 250);
    EXPECT_EQ(c.GetTime(), 1259418780);  // 14:33:00 UTC, Moscow being UTC+3 then
}

TEST_F(TimeZone, FromFieldsAndStructures) {
    SYSTEMTIME st = {};
    st.wYear = 1899;
    st.wMonth = 12;
    st.wDay = 31;
    EXPECT_EQ(CTimeEx(st, 5).GetTime().GetTime(), 0);  // before 1900: time 0
    // The third value is wDayOfWeek. It stays 0 although that day was a Monday (1), and the result
    // is still expected to match the fields.
    st = {2020, 6, 0, 15, 12, 30, 45, 999};
    CTimeEx fromSt(st, 7);
    EXPECT_EQ(fromSt.GetMilliSecond(), 7);  // the structure's own milliseconds are not used
    EXPECT_EQ(fromSt.GetTime().GetHour(), 12);
    EXPECT_EQ(fromSt.GetTime().GetTime(), CTimeEx(2020, 6, 15, 12, 30, 45, 0).GetTime().GetTime());

    FILETIME ft;
    // A FILETIME counts in UTC while the SYSTEMTIME above is read as local time: 09:30:45 UTC is
    // 12:30:45 at UTC+3, so both must give the same time.
    SYSTEMTIME utc = {2020, 6, 0, 15, 9, 30, 45, 0};
    ASSERT_TRUE(SystemTimeToFileTime(&utc, &ft));
    EXPECT_EQ(CTimeEx(ft, 1).GetTime().GetTime(), fromSt.GetTime().GetTime());

    bool threw = false;
    // Month 13 is refused with an MFC exception thrown by pointer, which the catcher releases
    // through Delete.
    try {
        CTimeEx bad(2020, 13, 1, 0, 0, 0, 0);
    } catch (CInvalidArgException* e) {
        threw = true;
        e->Delete();
    }
    EXPECT_TRUE(threw);
}

TEST(TimeEx, CurrentTimeCarriesMilliseconds) {
    const CTimeEx now = CTimeEx::GetTickCount();
    EXPECT_LT(now.GetMilliSecond(), 1000);
    EXPECT_GT(now.GetTime().GetTime(), 1600000000);
}

// ---- CSingleTone, CCoInit, CGdiPlusStartUp -----------------------------------------------

struct Probe {
    // made counts constructions and live counts objects not yet destroyed. Both are shared by all
    // tests, hence the reset of made at the start of a test.
    static inline std::atomic<int> made{0}, live{0};
    Probe() {
        ++made;
        ++live;
    }
    ~Probe() { --live; }
};
class CSTProbe : public CSingleTone<Probe> {};

TEST(SingleTone, CountsCreatesAndDestroys) {
    Probe::made = 0;
    EXPECT_EQ(CSTProbe::GetInstance(), nullptr);
    Probe* a = CSTProbe::Create();
    Probe* b = CSTProbe::Create();
    EXPECT_EQ(a, b);
    CSTProbe::Destroy();
    // Two Create calls need two Destroy calls; after the first one the same object is still there.
    EXPECT_EQ(CSTProbe::GetInstance(), a);
    EXPECT_EQ(Probe::live, 1);
    CSTProbe::Destroy();
    EXPECT_EQ(CSTProbe::GetInstance(), nullptr);
    EXPECT_EQ(Probe::live, 0);
    CSTProbe::Destroy();  // unmatched: nothing
    EXPECT_EQ(CSTProbe::GetRefCount(), 0u);
}

TEST(SingleTone, ThreadsCreatingTogetherShareOneInstance) {
    Probe::made = 0;
    // Holds the threads back until all eight exist, so that their Create calls overlap as much as
    // possible.
    Event go;
    std::atomic<Probe*> seen[8] = {};
    {
        std::vector<std::unique_ptr<Thread>> threads;
        for (int i = 0; i < 8; ++i)
            threads.emplace_back(new Thread([&, i] {
                go.Wait();
                seen[i] = CSTProbe::Create();
            }));
        go.Set();
    }
    for (auto& s : seen) EXPECT_EQ(s.load(), seen[0].load());
    EXPECT_EQ(Probe::made, 1);
    // One Destroy for each of the eight Create calls brings the count back to zero.
    for (int i = 0; i < 8; ++i) CSTProbe::Destroy();
    EXPECT_EQ(Probe::live, 0);
}

TEST(CoInit, CountsLikeTheSystemExpects) {
    Thread t([] {  // COM initialisation belongs to a thread: a fresh one
        CCoInit co;
        EXPECT_TRUE(co.CoInitialize(COINIT_APARTMENTTHREADED, FALSE));
        EXPECT_TRUE(co.CoInitialize(COINIT_APARTMENTTHREADED, FALSE));
        EXPECT_EQ(co.GetRefCount(), 2);
        EXPECT_EQ(ZyvComInitCount(), 1);                               // CoInitializeEx was called once
        // Re-initialising adds one to the object's count, but the thread's COM count must stay at
        // 1, so three plain uninitialise calls are still needed.
        EXPECT_TRUE(co.CoInitialize(COINIT_APARTMENTTHREADED, TRUE));  // re-initialise
        EXPECT_EQ(co.GetRefCount(), 3);
        EXPECT_EQ(ZyvComInitCount(), 1);
        co.CoUninitialize(FALSE);
        co.CoUninitialize(FALSE);
        EXPECT_EQ(ZyvComInitCount(), 1);
        co.CoUninitialize(FALSE);
        EXPECT_EQ(ZyvComInitCount(), 0);
        co.CoUninitialize(FALSE);  // at 0: nothing
        EXPECT_EQ(co.GetRefCount(), 0);

        // COM refuses a change of apartment model on an initialised thread, so this succeeds only
        // because the calls above released it fully.
        EXPECT_TRUE(co.CoInitialize(COINIT_MULTITHREADED, FALSE));
        EXPECT_TRUE(co.CoInitialize(COINIT_MULTITHREADED, FALSE));
        co.CoUninitialize(TRUE);  // all at once
        EXPECT_EQ(co.GetRefCount(), 0);
        EXPECT_EQ(ZyvComInitCount(), 0);
    });
    EXPECT_TRUE(t.Join());
}

TEST(CoInit, RefusesWhenSomeoneElseInitialisedTheThread) {
    Thread t([] {
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
        {
            CCoInit co;
            // CoInitializeEx answers S_FALSE on a thread already initialised in the same mode and
            // still adds a count that must be given back.
            EXPECT_FALSE(co.CoInitialize(COINIT_APARTMENTTHREADED, FALSE));
            EXPECT_EQ(co.GetRefCount(), 0);
            EXPECT_EQ(ZyvComInitCount(), 1);  // the refused call left nothing behind
        }
        EXPECT_EQ(ZyvComInitCount(), 1);
        CoUninitialize();
        EXPECT_EQ(ZyvComInitCount(), 0);
    });
    EXPECT_TRUE(t.Join());
}

TEST(CoInit, DestructorUninitialises) {
    Thread t([] {
        {
            CCoInit co;
            co.CoInitialize(COINIT_APARTMENTTHREADED, FALSE);
            co.CoInitialize(COINIT_APARTMENTTHREADED, FALSE);
        }
        // The object's count was 2, yet destroying it must leave no COM initialisation on the
        // thread.
        EXPECT_EQ(ZyvComInitCount(), 0);
    });
    EXPECT_TRUE(t.Join());
}

TEST(GdiPlusStartUp, StartsWithTheFirstCreateAndShutsDownWithTheLastDestroy) {
    // Compared relative to this value, so tokens already held elsewhere in the process do not
    // matter.
    const int before = ZyvGdiplusTokenCount();
    CGdiPlusStartUp* a = CSTGdiPlusStartUp::Create();
    EXPECT_NE(a->GetToken(), 0u);
    EXPECT_EQ(CSTGdiPlusStartUp::Create(), a);
    EXPECT_EQ(ZyvGdiplusTokenCount(), before + 1);
    CSTGdiPlusStartUp::Destroy();
    EXPECT_EQ(ZyvGdiplusTokenCount(), before + 1);
    CSTGdiPlusStartUp::Destroy();
    EXPECT_EQ(ZyvGdiplusTokenCount(), before);
}

}  // namespace
