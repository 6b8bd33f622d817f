// CTimer: periodic callbacks without a window. A subclass overrides OnTimer
// and starts timers with SetTimer(id, period). All CTimer objects of the
// process share one timer thread (CTimerBase), created with the first CTimer
// and destroyed with the last; it sleeps for the greatest common divisor of
// all periods and calls OnTimer, with the timer lock held, for each timer
// whose period is complete.
//
// CTickCount is a millisecond stopwatch on the system tick count; CTimeEx a
// calendar time with milliseconds.
#pragma once

#include <win/types.h>
#include <mfc/ctime.h>
#include <zyvcommon/Dequeue.h>
#include <zyvcommon/Lock.h>
#include <zyvcommon/SingleTone.h>
#include <zyvcommon/Thread.h>

class CTimer;

class CTimerBase : public CThreadEx {
public:
    struct TIMERENTRY {
        CTimer* owner;
        int id;
        int period;    // milliseconds
        int elapsed;   // milliseconds since the timer last fired or was set
        DWORD serial;  // tells a live entry from a new one at the same address
    };

    CTimerBase();
    ~CTimerBase() override;

    void SetTimer(CTimer* owner, int id, int period);
    void KillTimer(CTimer* owner, int id);
    void KillAllTimers(CTimer* owner);
    BOOL IsValidTimer(CTimer* owner, int id);

    // The current wait in milliseconds; -1 while no timer is set.
    int GetWaitPeriod() const { return m_nWaitPeriod; }
    // The number of waits that ran to their end (the loop's wake-ups for
    // work), for diagnosis.
    DWORD GetTickRounds() const { return m_nRounds; }

protected:
    void OnProcessThread() override;

private:
    TIMERENTRY* FindEntry(CTimer* owner, int id);
    void Recompute();  // under the timer lock

    CDequeue<TIMERENTRY> m_timers;
    CLock m_lock;
    HANDLE m_hWake = nullptr;
    volatile BOOL m_bStop = FALSE;
    volatile int m_nWaitPeriod = -1;
    volatile DWORD m_nRounds = 0;
    DWORD m_nSerial = 0;
};

class CSTimer : public CSingleTone<CTimerBase> {};

class CTimer {
public:
    CTimer();
    virtual ~CTimer();

    void SetTimer(int id, int period);
    void KillTimer(int id);
    BOOL IsValidTimer(int id);

    // Runs on the timer thread when the timer's period is complete.
    virtual void OnTimer(int id);
};

class CTickCount {
public:
    CTickCount(DWORD start = 0, DWORD stop = 0) : m_dwStart(start), m_dwStop(stop) {}

    void Start();
    void Restart();
    void Stop();
    void Reset() { m_dwStart = m_dwStop = 0; }
    BOOL IsStart() const { return m_dwStart != 0 && m_dwStop == 0; }
    BOOL IsStop() const { return !IsStart(); }
    DWORD GetElapsedTick() const;
    DWORD GetStartTick() const { return m_dwStart; }
    DWORD GetStopTick() const { return m_dwStop; }

private:
    DWORD m_dwStart;
    DWORD m_dwStop;
};

class CTimeEx {
public:
    CTimeEx() = default;
    CTimeEx(__time64_t time, WORD milliseconds);
    // Local date and time fields; invalid fields throw CInvalidArgException*.
    CTimeEx(int year, int month, int day, int hour, int minute, int second, WORD milliseconds, int dst = -1);
    CTimeEx(WORD dosDate, WORD dosTime, WORD milliseconds, int dst = -1);
    // Local date and time fields of the structure (its milliseconds are not
    // used); a year before 1900 gives time 0.
    CTimeEx(const SYSTEMTIME& st, WORD milliseconds, int dst = -1);
    // The file time in local time; a failed conversion sets time 0 and throws
    // CInvalidArgException*.
    CTimeEx(const FILETIME& ft, WORD milliseconds, int dst = -1);

    static CTimeEx GetTickCount();

    operator CTime() const { return m_time; }
    CTime GetTime() const { return m_time; }
    WORD GetMilliSecond() const { return m_wMilliseconds; }

private:
    CTime m_time;
    WORD m_wMilliseconds = 0;
};
