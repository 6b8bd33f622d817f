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
        HANDLE hDone;              // null for a posted message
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
    void DispatchMessageA(MESSAGE* msg);
    void ImplDestroyThread();
    BOOL StartThread();
    // Under the queue lock.
    MESSAGE* NewRecord(UINT message, WPARAM wParam, LPARAM lParam, HANDLE hDone);
    void Recycle(MESSAGE* chain);
    MESSAGE* TakeHead();
    void FreeQueued();
    // The worker's next record: from its batch without the lock while no sent
    // message waits, otherwise under the queue lock, where it also gives its
    // handled records back. Null when nothing is queued.
    MESSAGE* NextRecord(MESSAGE*& handled);

    CWinThread* volatile m_pThread = nullptr;
    DWORD m_dwThreadID = 0;
    HANDLE m_hWake = nullptr;
    BOOL m_bAutoDelete = FALSE;
    CLock m_stateLock;
    // The queue, in the order it is handled: sent messages (the latest
    // first), then the worker's batch, then the posted messages. Records are
    // linked through pNext. What the posting threads change, what only the
    // worker changes and what is seldom changed lie on cache lines of their
    // own, so that neither side's writes move the other's lines.
    alignas(64) CLock m_queueLock;
    MESSAGE* m_pPosted = nullptr;  // under the queue lock
    MESSAGE* m_pPostedTail = nullptr;
    int m_nPosted = 0;
    BOOL m_bWaiting = FALSE;  // the worker waits for the wake event (under the queue lock)
    // Handled records kept for the next messages (under the queue lock), so
    // that a steady stream costs no allocation.
    MESSAGE* m_pSpare = nullptr;
    int m_nSpare = 0;
    alignas(64) MESSAGE* m_pBatch = nullptr;  // posted records the worker took off in one go; its own
    volatile LONG m_nBatch = 0;               // changed by the worker, read by GetQueueCount
    alignas(64) MESSAGE* m_pSent = nullptr;   // under the queue lock
    volatile LONG m_nSent = 0;                // changed under the queue lock, read by the worker without it
};
