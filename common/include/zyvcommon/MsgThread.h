// CMsgThread: a thread with a message queue of its own. Any thread posts or
// sends it (message, wParam, lParam) triples; the thread hands each to the
// virtual OnMessage, one at a time, sent messages first.
//
// Every message thread of the process registers its thread id in one
// running-thread list; its loop runs exactly as long as the id is listed.
#pragma once

#include <win/types.h>
#include <zyvcommon/Dequeue.h>
#include <zyvcommon/Lock.h>
#include <zyvcommon/MemoryChecker.h>

class CWinThread;

#define MSGTHREAD_STOP 1027     // 0x403: leave the list, OnDestroyThread, end the loop
#define MSGTHREAD_DESTROY 1028  // 0x404: the whole destroy sequence on the thread itself

class CMsgThread : public CMemoryChecker {
public:
    struct MESSAGE {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        HANDLE hDone;  // null for a posted message
        MESSAGE* pNext = nullptr;  // the queue's link
    };

    CMsgThread();
    ~CMsgThread() override;

    BOOL CreateThread();
    BOOL ReCreateThread();
    void DestroyThread();
    BOOL IsRunning() const { return m_pThread != nullptr; }
    void SetAutoDelete(BOOL bAutoDelete) { m_bAutoDelete = bAutoDelete; }
    DWORD GetThreadID() const { return m_dwThreadID; }
    // The number of messages waiting in the queue.
    int GetQueueCount();

    void PostMessageA(UINT message, WPARAM wParam, LPARAM lParam);
    void SendMessageA(UINT message, WPARAM wParam, LPARAM lParam);

    // TRUE while the thread id is in the process's running-thread list.
    static BOOL IsRegisteredThread(DWORD threadId);
    // The number of message threads whose loop runs.
    static int GetRunningThreadCount();

protected:
    virtual void OnCreateThread() {}
    virtual void OnDestroyThread() {}
    virtual void OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {}
    virtual void ProcessThread();

    MESSAGE* PeekMessageA(BOOL bRemove);
    MESSAGE* GetMessageA(BOOL bRemove);

    static UINT ThreadProc(void* object);

private:
    // Returns FALSE when the object no longer exists afterwards.
    void DispatchMessageA(MESSAGE* msg);
    void ImplDestroyThread();
    BOOL StartThread();
    // Under the queue lock.
    MESSAGE* NewRecord(UINT message, WPARAM wParam, LPARAM lParam, HANDLE hDone);
    void Recycle(MESSAGE* r);
    MESSAGE* Unlink();
    void FreeAll();
    // Gives the handled record back and takes the head, under one queue lock.
    MESSAGE* TakeNext(MESSAGE* handled);

    CWinThread* volatile m_pThread = nullptr;
    DWORD m_dwThreadID = 0;
    HANDLE m_hWake = nullptr;
    BOOL m_bWaiting = FALSE;  // the worker waits for the wake event (under the queue lock)
    BOOL m_bAutoDelete = FALSE;
    CLock m_stateLock;
    CLock m_queueLock;
    // The queue (under the queue lock), linked through pNext: sent messages
    // go in at the head, posted ones at the tail.
    MESSAGE* m_pHead = nullptr;
    MESSAGE* m_pTail = nullptr;
    int m_nCount = 0;
    // Handled records kept for the next messages (under the queue lock), so
    // that a steady stream costs no allocation.
    MESSAGE* m_pSpare = nullptr;
    int m_nSpare = 0;
};
