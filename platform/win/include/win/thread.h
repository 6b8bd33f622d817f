// Threads of the process.
//
// Threads are never killed or suspended from outside. TerminateThread asks
// the thread to stop (see zyv::ThreadStopRequested / zyv::ThreadStopEvent)
// and waits a bounded time for it to end; a thread that does not stop is
// reported on stderr, keeps running, and TerminateThread returns FALSE with
// ERROR_TIMEOUT. SuspendThread only works as the counterpart of
// CREATE_SUSPENDED/ResumeThread (on a thread that has not started yet) or on
// the calling thread itself (it then blocks until another thread resumes it).
#pragma once

#include "win/error.h"
#include "win/sync.h"
#include "win/types.h"

typedef DWORD(WINAPI* LPTHREAD_START_ROUTINE)(LPVOID lpThreadParameter);
typedef LPTHREAD_START_ROUTINE PTHREAD_START_ROUTINE;

#define CREATE_SUSPENDED 0x00000004
#define STACK_SIZE_PARAM_IS_A_RESERVATION 0x00010000
#define STILL_ACTIVE 259L

#define THREAD_ALL_ACCESS 0x1FFFFF
#define THREAD_QUERY_INFORMATION 0x0040
#define THREAD_SET_INFORMATION 0x0020
#define THREAD_SUSPEND_RESUME 0x0002
#define THREAD_TERMINATE 0x0001

// Priorities. Linux lets a process lower its threads' priority but not
// raise it above normal without privilege; SetThreadPriority then fails with
// ERROR_PRIVILEGE_NOT_HELD and GetThreadPriority reports what is in force.
// THREAD_PRIORITY_IDLE runs the thread under SCHED_IDLE.
#define THREAD_PRIORITY_IDLE (-15)
#define THREAD_PRIORITY_LOWEST (-2)
#define THREAD_PRIORITY_BELOW_NORMAL (-1)
#define THREAD_PRIORITY_NORMAL 0
#define THREAD_PRIORITY_ABOVE_NORMAL 1
#define THREAD_PRIORITY_HIGHEST 2
#define THREAD_PRIORITY_TIME_CRITICAL 15
#define THREAD_PRIORITY_ERROR_RETURN (0x7fffffff)

// Returns a handle (close it with CloseHandle); the thread object lives on
// until the thread has ended and its last handle is closed. *lpThreadId
// receives the id before the function returns. dwStackSize 0: default.
HANDLE CreateThread(LPSECURITY_ATTRIBUTES lpThreadAttributes, SIZE_T dwStackSize, LPTHREAD_START_ROUTINE lpStartAddress,
                    LPVOID lpParameter, DWORD dwCreationFlags, LPDWORD lpThreadId);
// The C runtime's form: returns the handle as uintptr_t, 0 on failure.
uintptr_t _beginthreadex(void* security, unsigned stack_size, unsigned(__stdcall* start_address)(void*), void* arglist,
                         unsigned initflag, unsigned* thrdaddr);
void _endthreadex(unsigned retval);

// Previous suspend count; (DWORD)-1 on failure.
DWORD ResumeThread(HANDLE hThread);
DWORD SuspendThread(HANDLE hThread);

// Ends the calling thread with the exit code (the stack is unwound, so
// destructors run).
[[noreturn]] void ExitThread(DWORD dwExitCode);
// The cooperative stop described above. On the calling thread itself it is
// ExitThread(dwExitCode). A thread that stops after the request ends with
// dwExitCode as its exit code.
BOOL TerminateThread(HANDLE hThread, DWORD dwExitCode);
// STILL_ACTIVE while the thread runs.
BOOL GetExitCodeThread(HANDLE hThread, LPDWORD lpExitCode);

BOOL SetThreadPriority(HANDLE hThread, int nPriority);
int GetThreadPriority(HANDLE hThread);

// Ids are the system's thread ids (never 0); process ids the process's.
DWORD GetCurrentThreadId(void);
DWORD GetCurrentProcessId(void);
DWORD GetThreadId(HANDLE Thread);
// A handle to a running thread of this process by its id; NULL with
// ERROR_INVALID_PARAMETER when no such thread is known.
HANDLE OpenThread(DWORD dwDesiredAccess, BOOL bInheritHandle, DWORD dwThreadId);
// Pseudo handles that always mean the calling thread / this process; they
// need not be closed.
HANDLE GetCurrentThread(void);
HANDLE GetCurrentProcess(void);

void Sleep(DWORD dwMilliseconds);
DWORD SleepEx(DWORD dwMilliseconds, BOOL bAlertable);
BOOL SwitchToThread(void);

namespace zyv {

// TRUE once TerminateThread has asked the calling thread to stop. Long loops
// in thread procedures poll it (or wait on ThreadStopEvent) and return.
BOOL ThreadStopRequested();
// A handle to a manual-reset event that is set when the calling thread is
// asked to stop, for use in WaitForMultipleObjects. Close it when done.
HANDLE ThreadStopEvent();
// How long TerminateThread waits for a thread to stop (default 5000 ms).
void SetThreadStopTimeout(DWORD milliseconds);
DWORD ThreadStopTimeout();

}  // namespace zyv
