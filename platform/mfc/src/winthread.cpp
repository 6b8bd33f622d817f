#include "mfc/winthread.h"

#include <win/sync.h>
#include <win/thread.h>

IMPLEMENT_DYNAMIC(CWinThread, CObject)

namespace {
thread_local CWinThread* t_current = nullptr;

// Thrown by AfxEndThread and caught at the bottom of the thread, so the
// stack unwinds and the object is cleaned up as on a normal return.
struct ThreadExit {
    UINT code;
    BOOL deleteObject;
};
}  // namespace

CWinThread::CWinThread() : m_pfnThreadProc(nullptr), m_pThreadParams(nullptr) {}

CWinThread::CWinThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam)
    : m_pfnThreadProc(pfnThreadProc), m_pThreadParams(pParam) {}

CWinThread::~CWinThread() {
    if (m_hThread) ::CloseHandle(m_hThread);
}

BOOL CWinThread::CreateThread(DWORD dwCreateFlags, UINT nStackSize, LPSECURITY_ATTRIBUTES lpSecurityAttrs) {
    if (m_hThread != nullptr || m_pfnThreadProc == nullptr) return FALSE;
    // Always start suspended: a thread that ends at once may delete this
    // object, so the handle and id are stored before it runs.
    DWORD id = 0;
    HANDLE h =
        ::CreateThread(lpSecurityAttrs, nStackSize, &CWinThread::Entry, this, dwCreateFlags | CREATE_SUSPENDED, &id);
    if (h == nullptr) return FALSE;
    m_hThread = h;
    m_nThreadID = id;
    if (!(dwCreateFlags & CREATE_SUSPENDED)) ::ResumeThread(h);
    return TRUE;
}

DWORD WINAPI CWinThread::Entry(LPVOID self) {
    auto* thread = static_cast<CWinThread*>(self);
    t_current = thread;
    UINT code;
    BOOL deleteObject = TRUE;
    try {
        code = thread->m_pfnThreadProc(thread->m_pThreadParams);
    } catch (const ThreadExit& exit) {
        code = exit.code;
        deleteObject = exit.deleteObject;
    }
    t_current = nullptr;
    if (deleteObject && thread->m_bAutoDelete) thread->Delete();
    return code;
}

void CWinThread::Delete() {
    if (m_bAutoDelete) delete this;
}

int CWinThread::GetThreadPriority() { return ::GetThreadPriority(m_hThread); }

BOOL CWinThread::SetThreadPriority(int nPriority) { return ::SetThreadPriority(m_hThread, nPriority); }

DWORD CWinThread::SuspendThread() { return ::SuspendThread(m_hThread); }

DWORD CWinThread::ResumeThread() { return ::ResumeThread(m_hThread); }

CWinThread* AfxBeginThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam, int nPriority, UINT nStackSize,
                           DWORD dwCreateFlags, LPSECURITY_ATTRIBUTES lpSecurityAttrs) {
    if (pfnThreadProc == nullptr) return nullptr;
    auto* thread = new CWinThread(pfnThreadProc, pParam);
    if (!thread->CreateThread(dwCreateFlags | CREATE_SUSPENDED, nStackSize, lpSecurityAttrs)) {
        delete thread;
        return nullptr;
    }
    // A priority the process may not take (above normal without privilege)
    // leaves the thread at the priority in force, as the windows layer reports.
    if (nPriority != THREAD_PRIORITY_NORMAL) thread->SetThreadPriority(nPriority);
    if (!(dwCreateFlags & CREATE_SUSPENDED)) thread->ResumeThread();
    return thread;
}

void AfxEndThread(UINT nExitCode, BOOL bDelete) {
    if (t_current == nullptr) ::ExitThread(nExitCode);
    throw ThreadExit{nExitCode, bDelete};
}

CWinThread* AfxGetThread() { return t_current; }
