// CWinThread and AfxBeginThread (worker threads), on platform/win's threads.
//
// A worker started by AfxBeginThread runs pfnThreadProc(pParam); its return
// value is the thread's exit code. With m_bAutoDelete (the default) the
// CWinThread object deletes itself, and closes m_hThread, when the thread
// ends, so the creator must not touch the pointer after that unless it
// cleared m_bAutoDelete first (start CREATE_SUSPENDED, clear it, resume).
// SuspendThread works only as the counterpart of CREATE_SUSPENDED on a thread
// that has not started, or on the calling thread itself.
#pragma once

#include <mfc/cobject.h>
#include <win/thread.h>
#include <win/types.h>

typedef UINT (*AFX_THREADPROC)(LPVOID);

class CWnd;

class CWinThread : public CObject {
    DECLARE_DYNAMIC(CWinThread)
public:
    CWinThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam);
    ~CWinThread() override;  // closes m_hThread

    // Starts the thread (dwCreateFlags may hold CREATE_SUSPENDED); FALSE when
    // it cannot be started.
    BOOL CreateThread(DWORD dwCreateFlags = 0, UINT nStackSize = 0, LPSECURITY_ATTRIBUTES lpSecurityAttrs = nullptr);

    operator HANDLE() const noexcept { return m_hThread; }
    int GetThreadPriority();
    BOOL SetThreadPriority(int nPriority);
    DWORD SuspendThread();
    DWORD ResumeThread();

    // Called on the thread when it ends with m_bAutoDelete set: deletes this.
    virtual void Delete();

    HANDLE m_hThread = nullptr;
    DWORD m_nThreadID = 0;
    BOOL m_bAutoDelete = TRUE;
    CWnd* m_pMainWnd = nullptr;
    CWnd* m_pActiveWnd = nullptr;

    AFX_THREADPROC m_pfnThreadProc;
    LPVOID m_pThreadParams;

protected:
    CWinThread();

private:
    static DWORD WINAPI Entry(LPVOID self);
};

// Starts a worker thread. nPriority is applied before the thread runs its
// procedure; returns null when the thread cannot be started.
CWinThread* AfxBeginThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam, int nPriority = THREAD_PRIORITY_NORMAL,
                           UINT nStackSize = 0, DWORD dwCreateFlags = 0,
                           LPSECURITY_ATTRIBUTES lpSecurityAttrs = nullptr);
// Ends the calling thread, which must have been started by AfxBeginThread:
// the stack is unwound, the exit code set, and with bDelete the thread object
// deleted as if the procedure had returned.
[[noreturn]] void AfxEndThread(UINT nExitCode, BOOL bDelete = TRUE);
// The CWinThread of the calling thread; null on a thread not started by
// AfxBeginThread.
CWinThread* AfxGetThread();
