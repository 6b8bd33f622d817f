// Result delivery: the handler interface, the queued delivery record and the
// notifier window that drains a session's queue on the thread that created it.
#pragma once

#include <win/types.h>
#include <zyvcommon/Dequeue.h>
#include <zyvcommon/Lock.h>
#include <zyvcommon/MemoryChecker.h>
#include <zyvisdk/ZyviTypes.h>

// Base of every object that receives results. The three calls do nothing here.
class CZyviMessageHandler : public CMemoryChecker {
public:
    CZyviMessageHandler() = default;
    CZyviMessageHandler(const CZyviMessageHandler&) = default;
    CZyviMessageHandler& operator=(const CZyviMessageHandler&) = default;
    ~CZyviMessageHandler() override = default;

    // Replies: kind ZYVI_MSG_REPLY (result 1) and ZYVI_MSG_ERROR.
    virtual void OnZyviMessage(int session, int code, int result, void* data) {}
    // Notifications (ZYVI_MSG_NOTIFY).
    virtual void OnZyviNotify(int session, int code, void* data) {}
    // Stream data (ZYVI_MSG_STREAM).
    virtual void OnZyviStream(int session, int code, void* data) {}
};

// A result's own copy of a record or array, owned by a queued delivery, so
// that a later reply cannot change what a handler reads.
class CZyviResultCopy {
public:
    virtual ~CZyviResultCopy() = default;
    virtual void* Data() = 0;
};

template <class T>
class CZyviResultCopyOf : public CZyviResultCopy {
public:
    T value{};
    void* Data() override { return &value; }
};

struct ZYVI_DELIVERY_RECORD {
    DWORD dwKind = 0;
    long nSession = 0;
    DWORD dwCode = 0;
    int nResult = 0;
    int nLength = 0;  // > 0: pData is the record's own copy of that many bytes
    void* pData = nullptr;
    CZyviResultCopy* pCopy = nullptr;  // owned; pData points into it
};

struct ZYVI_DATA_BLOCK {
    int nLength;
    void* pData;
};

// The handlers of one SDK object (its own list, guarded by a reader/writer
// lock; the list never deletes a handler).
class CZyviHandlerList {
public:
    CZyviHandlerList() { m_list.SetAutoDelete(FALSE); }
    ~CZyviHandlerList() { m_list.RemoveAll(FALSE); }

    void Add(CZyviMessageHandler* h);
    void Remove(CZyviMessageHandler* h);
    int GetCount();
    // Calls every live handler for the record, in list order. The list is read
    // under the lock and each handler called outside it, while it is still
    // listed: a handler may add and remove handlers (itself too) and call the
    // library from its call.
    void Dispatch(const ZYVI_DELIVERY_RECORD& record);

private:
    BOOL IsListed(CZyviMessageHandler* h);
    static void DispatchOne(CZyviMessageHandler* h, const ZYVI_DELIVERY_RECORD& r);

    CDequeue<CZyviMessageHandler> m_list;
    CSharedLock m_lock;
};

// Whether a result goes to the handlers at once on the producing thread
// (stream data, and the three bulk replies whose data is only valid during
// the call) rather than through the queue.
BOOL ZyviIsDirectDelivery(DWORD kind, DWORD code);

// The hidden window of a session (or of the file player): a locked queue of
// delivery records, one record handed to the handlers per WM_ZYVI_DELIVER.
class CZyviNotifier {
public:
    explicit CZyviNotifier(CZyviHandlerList* handlers);
    ~CZyviNotifier();
    CZyviNotifier(const CZyviNotifier&) = delete;
    CZyviNotifier& operator=(const CZyviNotifier&) = delete;

    // Creates the window as a visible child (empty rectangle) of parent, on the
    // calling thread, which is then the thread that runs the handlers.
    BOOL Create(HWND parent);
    // Frees every queued record without calling a handler, then the window.
    void Destroy();
    HWND GetSafeHwnd() const { return m_hWnd; }

    // Producer entry (any thread). length > 0 makes a copy of the data; copy,
    // when given, is taken over and its data delivered.
    void Notify(DWORD kind, long session, DWORD code, int result, void* data, int length,
                CZyviResultCopy* copy = nullptr);
    // One step of the consumer (the window's message handler).
    void DeliverOne();
    int GetQueuedCount();

private:
    static LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    static void FreeRecord(ZYVI_DELIVERY_RECORD* r);

    HWND m_hWnd{};
    CZyviHandlerList* m_pHandlers;
    CDequeue<ZYVI_DELIVERY_RECORD> m_queue;
    CLock m_lock;
};
