/*
 * Passes SDK messages to registered handler objects, either at once on the calling thread or later
 * through a window. Stream data and a few reply codes go straight to the handler list. Other
 * messages become heap records in a locked queue, and each queued record is announced by a posted
 * window message, so the thread that owns the window takes one record per message and dispatches
 * it. Handlers run with no lock of this code held, so they may add or remove handlers or raise
 * further notifications. Destroying the notifier drops records still waiting.
 */
#include <zyvisdk/ZyviDelivery.h>

#include <win/window.h>

#include <cstring>
#include <mutex>
#include <new>
#include <vector>

namespace {
const char kNotifierClass[] = "CZyviNotifier";

// Codes whose payload starts with a 40-byte header. DispatchOne splits such a payload into a
// header pointer and a data pointer.
bool IsFrameCode(DWORD code) {
    switch (code) {
    case 0x30004:
    case 0x30007:
    case 0x3000D:
    case 0x30103:
    case 0x30303:
    case 0x30304:
    case 0x50002:
    case 0x50102: return true;
    default: return false;
    }
}
// Codes whose handler also needs the payload length, so DispatchOne wraps length and pointer in a
// ZYVI_DATA_BLOCK.
bool IsBlockCode(DWORD code) { return code == 0x30206 || code == 0x30209 || code == 0x3020D || code == 0x3020E; }
}  // namespace

// ---- handler list ----------------------------------------------------------------------

void CZyviHandlerList::Add(CZyviMessageHandler* h) {
    if (!h) return;
    m_lock.LockWriting();
    m_list.AddTail(h);
    m_lock.Unlock();
}

void CZyviHandlerList::Remove(CZyviMessageHandler* h) {
    m_lock.LockWriting();
    m_list.Remove(h, FALSE);
    m_lock.Unlock();
}

int CZyviHandlerList::GetCount() {
    m_lock.LockReading();
    int n = m_list.GetCount();
    m_lock.Unlock();
    return n;
}

// The pair and block structures passed to OnZyviStream live on this stack frame, so a handler must
// not keep their address after it returns. Replies and errors share one callback, and
// notifications drop the result value.
void CZyviHandlerList::DispatchOne(CZyviMessageHandler* h, const ZYVI_DELIVERY_RECORD& r) {
    if (!CMemoryChecker::IsValidMemory(h, nullptr, FALSE)) return;
    switch (r.dwKind) {
    case ZYVI_MSG_REPLY:
    case ZYVI_MSG_ERROR: h->OnZyviMessage((int)r.nSession, (int)r.dwCode, r.nResult, r.pData); break;
    case ZYVI_MSG_NOTIFY: h->OnZyviNotify((int)r.nSession, (int)r.dwCode, r.pData); break;
    case ZYVI_MSG_STREAM:
        if (IsFrameCode(r.dwCode)) {
            ZYVI_NVR_VIDEO_DATA pair;
            pair.pHeader = r.pData;
            pair.pData = r.pData ? static_cast<BYTE*>(r.pData) + 40 : nullptr;
            h->OnZyviStream((int)r.nSession, (int)r.dwCode, &pair);
        } else if (IsBlockCode(r.dwCode)) {
            ZYVI_DATA_BLOCK block{r.nLength, r.pData};
            h->OnZyviStream((int)r.nSession, (int)r.dwCode, &block);
        } else {
            h->OnZyviStream((int)r.nSession, (int)r.dwCode, r.pData);
        }
        break;
    default: break;
    }
}

BOOL CZyviHandlerList::IsListed(CZyviMessageHandler* h) {
    m_lock.LockReading();
    const BOOL listed = m_list.IsValid(h);
    m_lock.Unlock();
    return listed;
}

// Works on a snapshot, so the list lock is free while handlers run and a callback can call Add or
// Remove. A handler added during the dispatch does not get this record.
void CZyviHandlerList::Dispatch(const ZYVI_DELIVERY_RECORD& record) {
    constexpr int kOnStack = 16;
    CZyviMessageHandler* onStack[kOnStack];
    std::vector<CZyviMessageHandler*> onHeap;
    CZyviMessageHandler** handlers = onStack;
    m_lock.LockReading();
    const int n = m_list.GetCount();
    if (n > kOnStack) {
        try {
            onHeap.resize(n);
            handlers = onHeap.data();
        } catch (const std::bad_alloc&) {
            m_lock.Unlock();
            return;
        }
    }
    for (int i = 0; i < n; ++i) handlers[i] = m_list.GetAt(i);
    m_lock.Unlock();
    // Membership is checked again just before each call, because an earlier callback may have
    // removed a later handler. With A, B and C copied and A removing B, the calls go to A and C.
    for (int i = 0; i < n; ++i)
        if (IsListed(handlers[i])) DispatchOne(handlers[i], record);
}

BOOL ZyviIsDirectDelivery(DWORD kind, DWORD code) {
    if (kind == ZYVI_MSG_STREAM) return TRUE;
    return kind == ZYVI_MSG_REPLY && (code == 0x20003 || code == 0x30301 || code == 0x30302);
}

// ---- notifier ----------------------------------------------------------------------------

CZyviNotifier::CZyviNotifier(CZyviHandlerList* handlers) : m_pHandlers(handlers) { m_queue.SetAutoDelete(FALSE); }

CZyviNotifier::~CZyviNotifier() { Destroy(); }

// A repeated call keeps the existing window and ignores the new parent. The class is registered
// once per process, however many notifiers there are.
BOOL CZyviNotifier::Create(HWND parent) {
    static std::once_flag once;
    std::call_once(once, [] {
        WNDCLASS wc{};
        wc.lpfnWndProc = &CZyviNotifier::WndProc;
        wc.lpszClassName = kNotifierClass;
        RegisterClass(&wc);
    });
    if (m_hWnd) return TRUE;
    HWND h =
        CreateWindowEx(0, kNotifierClass, "", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, parent, HMENU(), HINSTANCE(), nullptr);
    if (!h) return FALSE;
    // Stored before m_hWnd is set, because Notify posts only once m_hWnd is set and WndProc needs
    // this pointer to find the queue.
    SetWindowLongPtr(h, GWLP_USERDATA, (LONG_PTR)this);
    m_hWnd = h;
    return TRUE;
}

void CZyviNotifier::FreeRecord(ZYVI_DELIVERY_RECORD* r) {
    if (!r) return;
    // Notify sets a length on a queued record only when pData is its own byte copy, so a positive
    // length means the record owns the bytes. Otherwise pData belongs to pCopy or to the caller.
    if (r->nLength > 0) delete[] static_cast<BYTE*>(r->pData);
    delete r->pCopy;
    delete r;
}

void CZyviNotifier::Destroy() {
    m_lock.Lock(2);
    while (ZYVI_DELIVERY_RECORD* r = m_queue.TakeHead()) FreeRecord(r);
    m_lock.Unlock();
    if (m_hWnd) {
        HWND h = m_hWnd;
        // Cleared first, so a Notify that starts now sees no window and queues nothing.
        m_hWnd = HWND();
        if (IsWindow(h)) {
            SetWindowLongPtr(h, GWLP_USERDATA, 0);
            DestroyWindow(h);
        }
    }
}

// Takes ownership of copy on every path: it is deleted after direct dispatch or when delivery is
// impossible, and otherwise goes to the queued record. Direct delivery uses the caller's buffer
// without copying it.
void CZyviNotifier::Notify(DWORD kind, long session, DWORD code, int result, void* data, int length,
                           CZyviResultCopy* copy) {
    if (ZyviIsDirectDelivery(kind, code)) {
        ZYVI_DELIVERY_RECORD r;
        r.dwKind = kind;
        r.nSession = session;
        r.dwCode = code;
        r.nResult = result;
        r.nLength = length;
        r.pData = copy ? copy->Data() : data;
        if (m_pHandlers) m_pHandlers->Dispatch(r);
        delete copy;
        return;
    }
    HWND h = m_hWnd;
    if (!h || !IsWindow(h)) {
        delete copy;
        return;
    }
    m_lock.Lock(1);
    auto* r = new (std::nothrow) ZYVI_DELIVERY_RECORD;
    if (!r) {
        m_lock.Unlock();
        delete copy;
        return;
    }
    r->dwKind = kind;
    r->nSession = session;
    r->dwCode = code;
    r->nResult = result;
    r->pCopy = copy;
    if (copy) {
        r->pData = copy->Data();
    } else if (length > 0) {
        // The caller's buffer may be gone by delivery time, so the bytes are duplicated. If that
        // fails, the record still goes out with a null pData.
        BYTE* own = data ? new (std::nothrow) BYTE[length] : nullptr;
        if (own) {
            memcpy(own, data, length);
            r->nLength = length;
        }
        r->pData = own;
    } else {
        // With neither copy nor length the bare pointer is queued, so whatever it points to must
        // outlive the delivery.
        r->pData = data;
    }
    m_queue.AddTail(r);
    m_lock.Unlock();
    if (IsWindow(h)) PostMessage(h, WM_ZYVI_DELIVER, 0, 0);
}

// The record leaves the queue before the handlers run, and it is freed after the last one returns,
// so handlers must copy what they want to keep.
void CZyviNotifier::DeliverOne() {
    m_lock.Lock(2);
    ZYVI_DELIVERY_RECORD* r = m_queue.TakeHead();
    m_lock.Unlock();
    if (!r) return;
    if (m_pHandlers) m_pHandlers->Dispatch(*r);
    FreeRecord(r);
}

int CZyviNotifier::GetQueuedCount() {
    m_lock.Lock(1);
    int n = m_queue.GetCount();
    m_lock.Unlock();
    return n;
}

LRESULT CALLBACK CZyviNotifier::WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_ZYVI_DELIVER) {
        auto* self = reinterpret_cast<CZyviNotifier*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
        if (self) self->DeliverOne();
        return 0;
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
}
