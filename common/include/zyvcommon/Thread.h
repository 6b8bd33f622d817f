// CThreadBase and CThreadEx: an object that runs one virtual procedure on a
// thread of its own. The thread calls OnCreateThread, OnProcessThread and
// OnDestroyThread in this order, and runs the object only while
// CMemoryChecker::IsValidMemory confirms it still exists.
//
// Threads are never killed. ForceDestroyThread asks the thread to stop and
// waits a bounded time (zyv::ThreadStopTimeout); a thread that does not stop
// is reported and keeps running. Long-running OnProcessThread loops poll
// IsStopRequested (or wait on their own stop event, as the usual stop
// protocol has it: set the stop event, WaitOnDestroyThread(limit), and only
// when that fails ForceDestroyThread).
#pragma once

#include <win/types.h>
#include <zyvcommon/MemoryChecker.h>

class CThreadBase : public CMemoryChecker {
public:
    CThreadBase();
    ~CThreadBase() override;

    BOOL CreateThread();
    BOOL IsRunning() const;
    HANDLE GetThreadHandle() const { return m_hThread; }
    DWORD GetThreadID() const { return m_dwThreadID; }

    // From another thread: asks the running thread to stop and waits a
    // bounded time for it; a thread that does not stop is traced and keeps
    // running (IsRunning stays TRUE). Nothing when not running or when called
    // by the thread itself.
    virtual void ForceDestroyThread();

protected:
    virtual void OnCreateThread() {}
    virtual void OnProcessThread() {}
    virtual void OnDestroyThread();
    virtual void ProcessThread();

    // TRUE on the object's own thread once ForceDestroyThread has asked it
    // to stop.
    static BOOL IsStopRequested();

    static DWORD WINAPI ThreadProc(void* object);

    HANDLE m_hThread = nullptr;
    DWORD m_dwThreadID = 0;

private:
    // Kept apart from m_hThread, which the thread itself closes when it ends.
    HANDLE m_hJoin = nullptr;
    friend class CThreadEx;
};

class CThreadEx : public CThreadBase {
public:
    CThreadEx();
    ~CThreadEx() override;

    BOOL CreateThread();
    // FALSE only when the wait timed out; TRUE in every other case, also when
    // called by the thread itself.
    BOOL WaitOnDestroyThread(UINT milliseconds);

protected:
    void OnDestroyThread() override;

    HANDLE m_hEnded = nullptr;  // manual reset; signalled while no thread works
};
