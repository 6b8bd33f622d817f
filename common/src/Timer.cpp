/*
 * Serves the timers of many owners from one worker thread, and supplies the tick and calendar
 * helpers around it. A CTimer forwards its calls to the shared CTimerBase, which keeps one entry
 * for each pair of owner and id under m_lock. A change to the list recomputes the wait and wakes
 * the worker; a wait that times out credits the measured time to the entries and calls OnTimer on
 * those that are due. The callbacks run on the worker with m_lock held, so a slow one delays the
 * other timers and blocks threads that set or kill timers.
 */
#include <zyvcommon/Timer.h>
#include <zyvcommon/Console.h>
#include <zyvcommon/Utility.h>

#include <mfc/cobject.h>
#include <win/sync.h>
#include <win/time.h>

#include <chrono>
#include <cstdio>

// ---- CTimerBase --------------------------------------------------------------------

CTimerBase::CTimerBase() {
    m_timers.SetAutoDelete(TRUE);
    // Auto-reset: a signal given while the worker is busy is kept and ends its next wait, so no
    // list change is missed. It must exist before the thread starts, because the loop waits on it.
    m_hWake = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    CThreadEx::CreateThread();
}

// The flag is set before the wake-up so that the worker sees it on its next loop test. The event
// and the list go only after the wait, because the worker uses both until it ends.
CTimerBase::~CTimerBase() {
    m_bStop = TRUE;
    SetEvent(m_hWake);
    WaitOnDestroyThread(INFINITE);
    CloseHandle(m_hWake);
    m_lock.Lock(1);
    m_timers.RemoveAll(TRUE);
    m_lock.Unlock();
}

// Call with m_lock held; the pointer is good only until the lock is released, as another thread
// may then remove the entry.
CTimerBase::TIMERENTRY* CTimerBase::FindEntry(CTimer* owner, int id) {
    for (int i = 0; i < m_timers.GetCount(); ++i) {
        TIMERENTRY* e = m_timers.GetAt(i);
        if (e->owner == owner && e->id == id) return e;
    }
    return nullptr;
}

// The wait is the greatest common divisor of the periods, so each period is a whole number of
// waits: 40, 60 and 100 give 20. An empty list gives -1, which the worker turns into an endless
// wait. Call with m_lock held.
void CTimerBase::Recompute() {
    int g = 0;
    for (int i = 0; i < m_timers.GetCount(); ++i) {
        const int period = m_timers.GetAt(i)->period;
        g = g == 0 ? period : CommonUtil::GetGCM(g, period);
    }
    m_nWaitPeriod = g > 0 ? g : -1;
    SetEvent(m_hWake);
}

void CTimerBase::SetTimer(CTimer* owner, int id, int period) {
    if (period <= 0) return;  // a zero period leaves the divisor undefined
    m_lock.Lock(1);
    if (TIMERENTRY* e = FindEntry(owner, id)) {
        // The time counted so far is kept: an entry at 300 of 1000 ms that is changed to 200 fires
        // at the next timed-out round.
        e->period = period;
    } else {
        m_timers.AddTail(new TIMERENTRY{owner, id, period, 0, ++m_nSerial});
    }
    Recompute();
    m_lock.Unlock();
}

void CTimerBase::KillTimer(CTimer* owner, int id) {
    m_lock.Lock(1);
    if (TIMERENTRY* e = FindEntry(owner, id)) m_timers.Remove(e, TRUE);
    Recompute();
    m_lock.Unlock();
}

void CTimerBase::KillAllTimers(CTimer* owner) {
    m_lock.Lock(1);
    // Backwards, so that a removal does not shift the entries still to be visited.
    for (int i = m_timers.GetCount() - 1; i >= 0; --i)
        if (m_timers.GetAt(i)->owner == owner) m_timers.RemoveAt(i, TRUE);
    Recompute();
    m_lock.Unlock();
}

BOOL CTimerBase::IsValidTimer(CTimer* owner, int id) {
    m_lock.Lock(1);
    const BOOL found = FindEntry(owner, id) != nullptr;
    m_lock.Unlock();
    return found;
}

void CTimerBase::OnProcessThread() {
    CTickCount watch;
    while (!m_bStop) {
        watch.Restart();
        const int wait = m_nWaitPeriod;
        const DWORD r = WaitForSingleObject(m_hWake, wait < 0 ? INFINITE : static_cast<DWORD>(wait));
        if (r != WAIT_TIMEOUT) continue;  // the list changed, or a stop: nothing is credited
        m_lock.Lock(1);
        m_nRounds = m_nRounds + 1;
        // The measured time is credited, not the nominal wait, so a late wake-up still counts in
        // full.
        const int elapsed = static_cast<int>(watch.GetElapsedTick());
        // OnTimer may set and kill timers: walk a snapshot, and touch an entry
        // only while it is still the one that was listed.
        const int n = m_timers.GetCount();
        struct Ref {
            TIMERENTRY* entry;
            DWORD serial;
        };
        Ref small[16];
        // Up to 16 entries fit on the stack; only longer lists cost an allocation.
        Ref* refs = n <= 16 ? small : new Ref[static_cast<size_t>(n)];
        for (int i = 0; i < n; ++i) refs[i] = {m_timers.GetAt(i), m_timers.GetAt(i)->serial};
        for (int i = 0; i < n; ++i) {
            TIMERENTRY* e = refs[i].entry;
            // IsValid comes first because the entry may have been deleted by an earlier callback.
            // The serial then catches a new entry that was allocated at the same address.
            if (!m_timers.IsValid(e) || e->serial != refs[i].serial) continue;
            e->elapsed += elapsed;
            if (e->elapsed >= e->period) {
                e->elapsed = 0;  // the excess is not carried over
                e->owner->OnTimer(e->id);
            }
        }
        if (refs != small) delete[] refs;
        m_lock.Unlock();
    }
}

// ---- CTimer ------------------------------------------------------------------------

CTimer::CTimer() { CSTimer::Create(); }

// The entries must go before the object does, or the worker would call OnTimer on a dead owner.
// From another thread, taking the lock also waits for a round in progress to finish.
CTimer::~CTimer() {
    if (CTimerBase* base = CSTimer::GetInstance()) base->KillAllTimers(this);
    CSTimer::Destroy();
}

void CTimer::SetTimer(int id, int period) {
    if (CTimerBase* base = CSTimer::GetInstance()) base->SetTimer(this, id, period);
}

void CTimer::KillTimer(int id) {
    if (CTimerBase* base = CSTimer::GetInstance()) base->KillTimer(this, id);
}

BOOL CTimer::IsValidTimer(int id) {
    CTimerBase* base = CSTimer::GetInstance();
    return base ? base->IsValidTimer(this, id) : FALSE;
}

void CTimer::OnTimer(int id) {
    SYSTEMTIME t;
    GetLocalTime(&t);
    char now[32];
    std::snprintf(now, sizeof now, "%04u/%02u/%02u %02u:%02u:%02u", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                  t.wSecond);
    CConsole::Trace("OnTimer ID : %d, Time : %s\n", id, now);
}

// ---- CTickCount --------------------------------------------------------------------

void CTickCount::Start() {
    if (IsStart()) return;
    m_dwStart = ::GetTickCount();
    m_dwStop = 0;
}

void CTickCount::Restart() {
    m_dwStart = ::GetTickCount();
    m_dwStop = 0;
}

void CTickCount::Stop() {
    if (IsStart()) m_dwStop = ::GetTickCount();
}

DWORD CTickCount::GetElapsedTick() const {
    // A start value of 0 stands for a watch that was not started.
    if (m_dwStart == 0) return 0;
    const DWORD end = m_dwStop ? m_dwStop : ::GetTickCount();
    if (end >= m_dwStart) return end - m_dwStart;
    return end - m_dwStart - 1;  // the tick count wrapped
}

// ---- CTimeEx -----------------------------------------------------------------------

CTimeEx::CTimeEx(__time64_t time, WORD milliseconds) : m_time(time), m_wMilliseconds(milliseconds) {}

CTimeEx::CTimeEx(int year, int month, int day, int hour, int minute, int second, WORD milliseconds, int dst)
    : m_wMilliseconds(milliseconds) {
    if (year < 1900 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 || minute < 0 ||
        minute > 59 || second < 0 || second > 59)
        AfxThrowInvalidArgException();
    m_time = CTime(year, month, day, hour, minute, second, dst);
}

// Unpacks the DOS bit fields: seven bits of years since 1980, four of month, five of day, then
// five of hour, six of minute and five of seconds in steps of two. For example 0x5A21 and 0x63D0
// give 2025-01-01 12:30:32.
CTimeEx::CTimeEx(WORD dosDate, WORD dosTime, WORD milliseconds, int dst)
    : CTimeEx(1980 + (dosDate >> 9), (dosDate >> 5) & 0x0F, dosDate & 0x1F, dosTime >> 11, (dosTime >> 5) & 0x3F,
              2 * (dosTime & 0x1F), milliseconds, dst) {}

CTimeEx::CTimeEx(const SYSTEMTIME& st, WORD milliseconds, int dst) : m_wMilliseconds(milliseconds) {
    if (st.wYear < 1900) return;  // time 0
    *this = CTimeEx(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond, milliseconds, dst);
}

// The file time is UTC and is converted to local time first, because CTime takes its calendar
// fields as local time.
CTimeEx::CTimeEx(const FILETIME& ft, WORD milliseconds, int dst) : m_wMilliseconds(milliseconds) {
    FILETIME local;
    SYSTEMTIME st;
    if (!FileTimeToLocalFileTime(&ft, &local) || !FileTimeToSystemTime(&local, &st)) {
        m_time = CTime(__time64_t(0));
        AfxThrowInvalidArgException();
    }
    *this = CTimeEx(st, milliseconds, dst);
}

// Despite the name this is the wall clock, split into seconds and the remainder: 1700000000123 ms
// become 1700000000 and 123.
CTimeEx CTimeEx::GetTickCount() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
    return CTimeEx(static_cast<__time64_t>(ms / 1000), static_cast<WORD>(ms % 1000));
}
