// CZyvNVRDP: per-device records, connecting through the NVR client library,
// the assignment table and the translation of NVR notifications.
#include "Ulvastre.h"

#include <win/windows.h>
#include <zyvcommon/Console.h>
#include <zyvisdk/ZyviPayload.h>

#include <chrono>
#include <cstring>
#include <future>
#include <vector>

namespace {

// The instance is created on the SDK thread by InitDP and destroyed there by DeinitDP, so callers
// test the pointer before each use.
CZyviSDK* Sdk() { return CSingleTone<CZyviSDK>::GetInstance(); }

// The steady clock does not jump when the system time is changed, so the connect deadlines
// measured with it stay correct.
int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

// ---- the device record ----

void CNvrDeviceRecord::Store(int kind, const ZYVI_CHANNEL_INFO& block) {
    const int n = static_cast<int>(block.dwChannel);
    // Channels count from 1, and anything outside 1 to 64 or an unknown kind is dropped without a
    // trace.
    if (n < 1 || n > 64 || kind < 0 || kind >= kBlocks) return;
    auto it = entries.find(n);
    if (it == entries.end()) {
        Entry e;
        // A new entry starts zeroed, so a kind that has not been stored yet reads as an empty
        // block, not as garbage.
        std::memset(e.data(), 0, sizeof(Entry));
        it = entries.emplace(n, e).first;
    }
    it->second[kind] = block;
    assigned |= ZyvChannelBit(n);
}

// Null means that nothing was stored for the channel. The pointer leads into the record itself, so
// it must not be used once the record is cleared or destroyed.
const ZYVI_CHANNEL_INFO* CNvrDeviceRecord::Find(int channel, int kind) const {
    auto it = entries.find(channel);
    return it == entries.end() ? nullptr : &it->second[kind];
}

// ---- plug-in ----

CZyvNVRDP::CZyvNVRDP() { m_nDPType = 1; }

// The thread's loop uses this object, so it has to be joined before the members go. Without a
// running thread DeinitDP returns at once.
CZyvNVRDP::~CZyvNVRDP() { DeinitDP(); }

BOOL CZyvNVRDP::InitDP() {
    if (m_sdkThread.joinable()) return TRUE;
    // An auto-reset event: one wait consumes it, and several SetEvent calls may collapse into one
    // wake-up.
    m_hWake = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    if (!m_hWake) return FALSE;
    m_bStop = false;
    std::promise<void> started;
    auto ready = started.get_future();
    // The library object and the notifier are created on the thread that later pumps messages and
    // runs the tasks. The promise is captured by reference, which holds because InitDP waits for
    // it before returning.
    m_sdkThread = std::thread([this, &started] {
        m_sdkThreadId = std::this_thread::get_id();
        CSingleTone<CZyviSDK>::Create();
        CreateNotifier();
        started.set_value();
        SdkThread();
    });
    ready.wait();
    return m_pNotifier != nullptr;
}

void CZyvNVRDP::DeinitDP() {
    if (!m_sdkThread.joinable()) return;
    // The notifier goes first, since removing its handler still needs the library instance.
    RunOnSdkThread([this] {
        DestoryNotifier();
        CSingleTone<CZyviSDK>::Destroy();
    });
    // The flag is set only after the task above has finished. Set earlier, it could end the loop
    // with the task still queued, and RunOnSdkThread would wait forever.
    m_bStop = true;
    ::SetEvent(m_hWake);
    m_sdkThread.join();
    CloseHandle(m_hWake);
    m_hWake = nullptr;
}

void CZyvNVRDP::SdkThread() {
    while (!m_bStop) {
        // The 50 ms limit lets CheckDeadlines run even when neither a task nor a message arrives.
        MsgWaitForMultipleObjects(1, &m_hWake, FALSE, 50, QS_ALLINPUT);
        for (;;) {
            std::function<void()> task;
            {
                std::lock_guard<std::mutex> g(m_taskLock);
                // The queue is drained until empty because one wake-up can stand for several
                // queued tasks.
                if (m_tasks.empty()) break;
                task = std::move(m_tasks.front());
                m_tasks.pop_front();
            }
            // The task runs with m_taskLock released, so other threads can queue more work
            // meanwhile.
            task();
        }
        MSG m;
        while (PeekMessage(&m, HWND(), 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessage(&m);
        }
        CheckDeadlines();
    }
}

// Runs fn on the SDK thread and returns when it is done, so fn may capture the caller's locals by
// reference. Do not call it from another thread while holding m_recLock or a record's lock:
// CheckDeadlines takes both on the SDK thread, and the two would wait for each other.
void CZyvNVRDP::RunOnSdkThread(const std::function<void()>& fn) {
    // On the SDK thread itself fn runs directly, since queueing it and waiting would block the one
    // thread that could run it.
    if (IsSdkThread() || !m_sdkThread.joinable()) {
        fn();
        return;
    }
    std::promise<void> done;
    auto f = done.get_future();
    {
        std::lock_guard<std::mutex> g(m_taskLock);
        m_tasks.push_back([&] {
            fn();
            done.set_value();
        });
    }
    ::SetEvent(m_hWake);
    f.wait();
}

CZyvNotifier* CZyvNVRDP::CreateNotifier() {
    DestoryNotifier();
    auto* n = new CUlvastreNotifier(this);
    if (CZyviSDK* sdk = Sdk()) {
        sdk->AddHandler(n);
        sdk->InitSDKOption(1, 1);
        sdk->GetMainWindow();
    }
    m_pNotifier = n;
    return n;
}

void CZyvNVRDP::DestoryNotifier() {
    if (!m_pNotifier) return;
    auto* n = static_cast<CZyvNVRNotifier*>(m_pNotifier);
    // The handler is unregistered before the delete, so that the library does not keep a pointer
    // to a dead notifier.
    if (CZyviSDK* sdk = Sdk()) sdk->RemoveHandler(n);
    delete n;
    m_pNotifier = nullptr;
}

CZyvNVRNotifier* CZyvNVRDP::Handler(CZyvDP* dp) { return static_cast<CZyvNVRNotifier*>(dp->GetNotifier()); }

BOOL CZyvNVRDP::CreateDeviceSession(CZyvSession* s) {
    std::lock_guard<std::mutex> g(m_recLock);
    DWORD handle = m_nNextRecord++;
    // Handle 0 is kept for "no record", which is what DestroyDeviceSession leaves in the session,
    // so the counter skips it when it wraps.
    if (handle == 0) handle = m_nNextRecord++;
    m_records[handle] = std::make_unique<CNvrDeviceRecord>();
    s->SetUserData(handle);
    return TRUE;
}

void CZyvNVRDP::DestroyDeviceSession(CZyvSession* s) {
    // Deliveries are handled on the SDK thread: the record goes there, between two of them.
    std::unique_ptr<CNvrDeviceRecord> r;
    RunOnSdkThread([&] {
        std::lock_guard<std::mutex> g(m_recLock);
        auto it = m_records.find(s->GetUserData());
        if (it != m_records.end()) {
            // The record is moved out, not deleted here, so it outlives the map entry until the
            // wait on its lock below is over.
            r = std::move(it->second);
            m_records.erase(it);
        }
        s->SetUserData(0);
    });
    // A stream thread that still holds the record's lock finishes first.
    if (r) {
        r->lock.Lock(1);
        r->lock.Unlock();
    }
}

// m_recLock covers the lookup only. The record stays owned by m_records, and its fields need the
// record's own lock.
CNvrDeviceRecord* CZyvNVRDP::Record(CZyvSession* s) const {
    std::lock_guard<std::mutex> g(m_recLock);
    auto it = m_records.find(s->GetUserData());
    return it == m_records.end() ? nullptr : it->second.get();
}

// ZYV_OK means only that the library accepted the request. The outcome comes later through
// FireOnConnect, or from CheckDeadlines when no answer arrives in time.
ZYV_RESULT CZyvNVRDP::Connect(CZyvSession* s) {
    if (s->GetConnectionFlag() == ZYV_CONN_CONNECTED) return ZYV_OK;
    CNvrDeviceRecord* rec = Record(s);
    if (!rec) return ZYV_ERR_NO_SESSION;
    long id = 0;
    RunOnSdkThread([&] {
        CZyviSDK* sdk = Sdk();
        if (!sdk) return;
        id = sdk->Connect(s->GetDeviceAddr(), s->GetDevicePort(0), s->GetDeviceUserID(), s->GetDeviceUserPW());
        if (id >= 1) {
            s->SetDeviceSession(static_cast<DWORD>(id));
            {
                std::lock_guard<std::mutex> g(m_stateLock);
                auto& st = m_states[id];
                // The recorded-data state exists before the task ends, so results for this id that
                // arrive afterwards can find it.
                if (!st) st = std::make_shared<CNvrRecordedState>();
            }
            rec->lock.Lock(1);
            rec->connectStartMs = NowMs();
            rec->connectId = id;
            rec->lock.Unlock();
        }
    });
    return id >= 1 ? ZYV_OK : ZYV_ERR_FAIL;
}

ZYV_RESULT CZyvNVRDP::Disconnect(CZyvSession* s) {
    CConsole::Trace("CZyvNVRDP::Disconnect() [ Session : 0x%08x ]\n", static_cast<unsigned>(s->GetDeviceSession()));
    if (CNvrDeviceRecord* rec = Record(s)) {
        rec->lock.Lock(1);
        rec->Clear();
        // Zero means that no connect is pending, which takes the record out of CheckDeadlines.
        rec->connectStartMs = 0;
        rec->lock.Unlock();
    }
    const long id = static_cast<long>(s->GetDeviceSession());
    s->SetDeviceSession(0);
    if (id)
        RunOnSdkThread([id] {
            if (CZyviSDK* sdk = Sdk()) sdk->Disconnect(id);
        });
    // The library never gives the id again: its recorded-data state goes with it.
    if (id) {
        std::lock_guard<std::mutex> g(m_stateLock);
        m_states.erase(id);
    }
    return ZYV_OK;
}

// Returns shared ownership, so a thread still working on the state keeps it alive after Disconnect
// has erased the entry.
std::shared_ptr<CNvrRecordedState> CZyvNVRDP::RecordedState(long id) const {
    std::lock_guard<std::mutex> g(m_stateLock);
    auto it = m_states.find(id);
    return it == m_states.end() ? nullptr : it->second;
}

void CZyvNVRDP::FireOnConnect(CZyvSession* s, long result) {
    if (CNvrDeviceRecord* rec = Record(s)) {
        rec->lock.Lock(1);
        rec->connectStartMs = 0;
        rec->lock.Unlock();
    }
    // A failed connect also gives its library id back, and the session's id is cleared before the
    // base class reports the result.
    if (result != ZYV_OK) {
        const long id = static_cast<long>(s->GetDeviceSession());
        s->SetDeviceSession(0);
        if (id)
            RunOnSdkThread([id] {
                if (CZyviSDK* sdk = Sdk()) sdk->Disconnect(id);
            });
    }
    CZyvDP::FireOnConnect(s, result);
}

// A connect that the NVR never answers fails after the timeout instead of
// leaving the session connecting for good.
void CZyvNVRDP::CheckDeadlines() {
    const int64_t now = NowMs();
    const int timeout = m_nConnectTimeoutMs.load();
    std::vector<long> due;
    {
        std::lock_guard<std::mutex> g(m_recLock);
        for (auto& [handle, rec] : m_records) {
            rec->lock.Lock(1);
            // With a start of 10000 and a timeout of 5000 the connect falls due at 15000. Clearing
            // the start makes it fall due once.
            if (rec->connectStartMs && now - rec->connectStartMs >= timeout) {
                rec->connectStartMs = 0;
                due.push_back(rec->connectId);
            }
            rec->lock.Unlock();
        }
    }
    // The callbacks run after the locks are released, because FireOnConnect looks the record up
    // again and would block on m_recLock.
    for (long id : due) {
        CZyvSession* s = CZyvSession::GetSession(static_cast<DWORD>(id), this);
        // The session may have been answered or disconnected since its id was collected, so only
        // one that is still connecting is failed.
        if (!s || s->GetConnectionFlag() != ZYV_CONN_CONNECTING) continue;
        CConsole::Trace("CZyvNVRDP: connect to %s timed out\n", static_cast<const char*>(s->GetDeviceAddr()));
        FireOnConnect(s, ZYV_ERR_FAIL);
    }
}
