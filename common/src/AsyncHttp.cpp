/*
 * Runs HTTP requests one at a time on a worker thread and reports through callbacks. Open queues a
 * request and starts a worker if none is active; the worker takes the head of the queue, opens the
 * connection, sends, and delivers the answer whole, in multipart parts or as raw chunks. m_lock
 * guards the queue, the settings and the set of handles, and is released while a request is sent
 * and read. Close cancels the running request; CloseAll also empties the queue and waits for the
 * worker. Cancelling works through state flags that the worker checks between its steps.
 */
#include <zyvcommon/AsyncHttp.h>
#include <zyvcommon/Console.h>
#include <zyvcommon/InternetEx.h>

#include <win/error.h>
#include <win/sync.h>
#include <win/thread.h>
#include <win/time.h>

#include <algorithm>
#include <cstring>
#include <string_view>

namespace {

const char kAgent[] = "Zyvora Tech HTTP Module";
constexpr DWORD kRequestFlags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_PRAGMA_NOCACHE;
static_assert(kRequestFlags == 0x84000100, "reload, no cache write, no-cache pragma");
// How long Open waits for a worker that has decided to end to finish leaving.
constexpr DWORD kWorkerExitWait = 5000;
// CloseAll waits in rounds of this length. After the first round that ends more than kStopAfter
// past the start, it asks the thread to stop.
constexpr DWORD kCloseRound = 500;
constexpr DWORD kStopAfter = 3000;

bool ValidInternetHandle(HINTERNET h) { return h != nullptr && h != reinterpret_cast<HINTERNET>(-1); }

}  // namespace

// ---- multipart helpers --------------------------------------------------------------

namespace zyv::http {

// Takes all that follows the '=' after "boundary", without quotes and outer blanks:
// multipart/mixed; boundary="abc" gives abc. On FALSE the boundary is empty, but it can also be
// empty on TRUE, when nothing follows the '=', so callers test for that as well.
BOOL BoundaryFromContentType(const CString& contentType, CString& boundary) {
    boundary.Empty();
    CString text = contentType;
    text.Remove('"');
    const int word = text.Find("boundary");
    if (word < 0) return FALSE;
    const int eq = text.Find('=', word);
    if (eq < 0) return FALSE;
    text.Delete(0, eq + 1);
    text.Trim();
    boundary = text;
    return TRUE;
}

// Expects the new chunk to be at the end of the backlog already. For the backlog ab--Xcd--X and
// the boundary --X, all of it new, the parts are ab and cd, all 10 bytes are removed and 2 is
// returned. Bytes after the last boundary stay in the backlog until a later chunk completes them.
int SplitParts(CBuffer& backlog, int chunkLength, const char* boundary, int boundaryLength,
               const std::function<bool(CBuffer*)>& onPart) {
    if (!boundary || boundaryLength <= 0) return 0;
    const std::string_view pattern(boundary, static_cast<size_t>(boundaryLength));
    // Older bytes were searched by earlier calls, but a boundary may begin in them and end in the
    // new chunk. With 100 bytes, 20 of them new, and a boundary of 5, the search starts at 75.
    size_t from = static_cast<size_t>(std::max(0, backlog.GetSize() - chunkLength - boundaryLength));
    // The parts found in this call are taken off the front once, at the end:
    // removing each one as it goes would move the rest of the backlog for
    // every part.
    size_t consumed = 0;
    int parts = 0;
    for (;;) {
        const std::string_view bytes(static_cast<const char*>(backlog.GetBuffer()),
                                     static_cast<size_t>(backlog.GetSize()));
        if (from > bytes.size()) break;
        const size_t at = bytes.find(pattern, from);
        if (at == std::string_view::npos) break;
        // The part is handed over in place: the buffer refers to the
        // backlog's bytes during the call only.
        CBuffer part;
        bool goOn;
        // Happens when the data begins with a boundary or when two boundaries touch; the callback
        // still gets a buffer, not null.
        if (at == consumed) {
            // An empty part.
            CBuffer empty;
            goOn = onPart(&empty);
        } else {
            part.Attach(static_cast<BYTE*>(backlog.GetBuffer()) + consumed, static_cast<int>(at - consumed));
            goOn = onPart(&part);
            // Must come before part goes out of scope: the bytes belong to the backlog, and part
            // must not release them.
            part.Detach();
        }
        ++parts;
        // Advanced before goOn is tested, so the part on which the callback stopped is counted and
        // removed too, and is not delivered twice.
        consumed = at + static_cast<size_t>(boundaryLength);
        if (!goOn) break;
        from = consumed;
    }
    if (consumed) backlog.RemoveBuffer(static_cast<int>(consumed), 0);
    return parts;
}

}  // namespace zyv::http

// ---- CAsyncHttp -------------------------------------------------------------------------

CAsyncHttp::CAsyncHttp() : m_strVersion("HTTP/1.0") { m_hWake = CreateEventA(nullptr, FALSE, FALSE, nullptr); }

// The worker waits on m_hWake, so it has to be gone before the event is closed; CloseAll(TRUE)
// sees to that.
CAsyncHttp::~CAsyncHttp() {
    CloseAll(TRUE);
    if (m_hWake) CloseHandle(m_hWake);
    m_hWake = nullptr;
}

void CAsyncHttp::SetRepeatTime(DWORD ms) {
    m_lock.Lock(1);
    m_dwRepeatTime = ms;
    m_lock.Unlock();
}

DWORD CAsyncHttp::GetRepeatTime() {
    m_lock.Lock(1);
    const DWORD v = m_dwRepeatTime;
    m_lock.Unlock();
    return v;
}

void CAsyncHttp::SetUser(CString user) {
    m_lock.Lock(1);
    m_strUser = user;
    m_lock.Unlock();
}

void CAsyncHttp::SetPassword(CString password) {
    m_lock.Lock(1);
    m_strPassword = password;
    m_lock.Unlock();
}

void CAsyncHttp::SetServer(CString server) {
    m_lock.Lock(1);
    m_strServer = server;
    m_lock.Unlock();
}

void CAsyncHttp::SetVersion(CString version) {
    m_lock.Lock(1);
    m_strVersion = version;
    m_lock.Unlock();
}

void CAsyncHttp::SetPort(WORD port) {
    m_lock.Lock(1);
    m_wPort = port;
    m_lock.Unlock();
}

// The text takes the place of the answer's Content-Type, so it is not a bare boundary.
// "multipart/mixed; boundary=abc" splits the answer at abc, while "abc" alone lacks the word
// multipart and makes ReadAnswer collect the answer whole.
void CAsyncHttp::SetUserBoundary(CString boundary) {
    m_lock.Lock(1);
    m_strUserBoundary = boundary;
    m_lock.Unlock();
}

CString CAsyncHttp::GetUserBoundary() {
    m_lock.Lock(1);
    CString v = m_strUserBoundary;
    m_lock.Unlock();
    return v;
}

// Asked before callbacks and between reads, so that a cancelled request stops reporting. It turns
// false for any of the cancel or destroy states and for a stop request to the thread.
BOOL CAsyncHttp::MayGoOn() const { return IsNoneState() && !IsStopRequested(); }

// Error 0 stays 0, which means success to the callers; where a call has failed without an error
// code, they have to put in a failure of their own, as SendRequest does.
LONGLONG CAsyncHttp::LastError2HttpResult(DWORD error) {
    return error == 0 ? 0 : MakeHttpResult(ASYNCHTTP_E_PLATFORM, error);
}

LONGLONG CAsyncHttp::INetException2HttpResult(CInternetException* e) {
    return e ? LastError2HttpResult(e->m_dwError) : MakeHttpResult(ASYNCHTTP_E_FAIL);
}

// ---- queueing ------------------------------------------------------------------------------

LONGLONG CAsyncHttp::Open(CString url, UINT wParam, LONG lParam, int) {
    return Open(url, nullptr, 0, wParam, lParam, 6);
}

LONGLONG CAsyncHttp::Open(CString url, CBuffer* body, UINT wParam, LONG lParam, int) {
    return Open(url, body ? body->GetBuffer() : nullptr, body ? body->GetSize() : 0, wParam, lParam, 6);
}

LONGLONG CAsyncHttp::Open(CString url, void* body, int bodyLen, UINT wParam, LONG lParam, int flags) {
    m_lock.Lock(1);
    LONGLONG result = 0;
    // Requests left from before a cancel must not run along with the new one.
    if ((IsCancelAllState() || IsDestroyState()) && m_queue.GetCount() > 0) m_queue.RemoveAll();
    if (IsDestroyState()) {
        result = MakeHttpResult(ASYNCHTTP_E_FAIL);
    } else if (m_bWorkerActive && IsCancelAllState()) {
        result = MakeHttpResult(ASYNCHTTP_E_CANCELLING);
    } else {
        const bool hasBody = body != nullptr && bodyLen > 0;
        // Only requests without a body are compared: the same URL, wParam and lParam already
        // waiting makes the new one a duplicate. Requests with a body are queued even if they look
        // alike.
        if (!hasBody) {
            for (int i = 0; i < m_queue.GetCount(); ++i) {
                OPERATOR* op = m_queue.GetAt(i);
                if (op->strURL == url && op->wParam == wParam && op->lParam == lParam) {
                    result = MakeHttpResult(ASYNCHTTP_E_DUPLICATE);
                    break;
                }
            }
        }
        if (result == 0) {
            // In repeat mode the worker leaves the head in the queue and sends it again each
            // period, so a new request replaces the old one instead of waiting behind it.
            if (IsRepeatMode()) m_queue.RemoveAll();
            auto* op = new OPERATOR;
            op->strURL = url;
            op->nFlags = flags;
            op->wParam = wParam;
            op->lParam = lParam;
            if (hasBody) op->body.SetBuffer(body, bodyLen);
            m_queue.AddTail(op);
        }
    }
    if (!m_bWorkerActive && m_queue.GetCount() > 0) {
        // A worker that decided to end under this lock is only leaving; let it go first.
        if (CThreadEx::IsRunning()) WaitOnDestroyThread(kWorkerExitWait);
        // A wake-up left over from an earlier CloseAll would end the new worker at its first
        // repeat wait.
        ResetEvent(m_hWake);
        m_bWorkerActive = TRUE;
        if (!CreateThread()) {
            // Taken back so that the next Open tries again to start a worker.
            m_bWorkerActive = FALSE;
            result = MakeHttpResult(ASYNCHTTP_E_FAIL);
        }
    }
    if (result == 0) ResetDestroyState();
    m_lock.Unlock();
    return result;
}

// ---- cancelling -------------------------------------------------------------------------------

void CAsyncHttp::Close() {
    m_lock.Lock(1);
    // This state covers the running request only: the worker clears it at the start of its next
    // round and goes on with the queue.
    SetCancelState();
    // Closing a WinINet handle from another thread makes a blocked call on it return. The objects
    // are only closed, not deleted, as the worker may still be using the pointers; DeInitINet
    // deletes them. Each step has its own try block, so a failure in one does not keep the next
    // handle open.
    try {
        if (m_pFile && ValidInternetHandle(static_cast<HINTERNET>(*m_pFile))) m_pFile->Close();
    } catch (...) {
        CConsole::Trace("CAsyncHttp::Close() [ close http-file ] cause exception errror!\n");
    }
    try {
        if (m_pConnection && ValidInternetHandle(static_cast<HINTERNET>(*m_pConnection))) m_pConnection->Close();
    } catch (...) {
        CConsole::Trace("CAsyncHttp::Close() [ close http-connection ] cause exception errror!\n");
    }
    try {
        if (m_pSession && ValidInternetHandle(static_cast<HINTERNET>(*m_pSession))) m_pSession->Close();
    } catch (...) {
        CConsole::Trace("CAsyncHttp::Close() [ close INet-session ] cause exception errror!\n");
    }
    m_lock.Unlock();
}

void CAsyncHttp::CloseAll() { CloseAll(FALSE); }

void CAsyncHttp::CloseAll(BOOL destroy) {
    m_lock.Lock(1);
    if (destroy) SetDestroyState();
    else ResetDestroyState();
    SetCancelAllState();
    m_queue.RemoveAll();
    // Close takes m_lock a second time on this thread, so the lock has to allow re-entry.
    Close();
    // The worker cannot wait for its own end, so a call from a callback only marks the state and
    // returns. The handle objects are kept as well, since ReadAnswer still uses m_pFile after the
    // callback.
    const bool onWorker = m_bWorkerActive && GetCurrentThreadId() == GetThreadID();
    if (onWorker) {
        // Called from a callback: the worker ends at its next check and
        // clears the state itself as it leaves.
        m_bAbandoned = TRUE;
        m_lock.Unlock();
        SetEvent(m_hWake);
        return;
    }
    m_lock.Unlock();
    SetEvent(m_hWake);

    const DWORD start = GetTickCount();
    bool stopAsked = false;
    while (!WaitOnDestroyThread(kCloseRound)) {
        CConsole::Trace("CAsyncHttp Thread was not responding...\nPlease Check CAsyncHttp Callback function.\n");
        // The unsigned difference stays right when the tick count wraps: from 0xFFFFFF00 to 0x100
        // it gives 0x200, or 512 ms.
        if (!stopAsked && GetTickCount() - start > kStopAfter) {
            // The worker is asked to stop and given a bounded time; it is
            // never killed, since it may hold locks.
            CConsole::Trace("CAsyncHttp Thread will be terminated...\n");
            stopAsked = true;
            ForceDestroyThread();
            // With destroy set the loop goes on until the thread has ended, because the objects it
            // uses are deleted afterwards. Otherwise the caller gets control back and the worker
            // finishes the clean-up.
            if (!destroy && CThreadEx::IsRunning()) {
                m_lock.Lock(1);
                // Read under the lock: a worker that has already cleared the flag would not see
                // m_bAbandoned any more, and the cancel state would stay set. In that case the
                // loop just waits for the thread to end.
                const bool still = m_bWorkerActive;
                if (still) m_bAbandoned = TRUE;
                m_lock.Unlock();
                if (still) {
                    CConsole::Trace("CAsyncHttp Thread did not stop; it ends after its callback returns.\n");
                    return;
                }
            }
        }
    }
    m_lock.Lock(1);
    // After a destroy the state stays set, so Open refuses further requests. After a plain
    // CloseAll it returns to none and Open works again.
    if (destroy) DeInitINet();
    else SetNoneState();
    m_lock.Unlock();
}

// Called with m_lock held, so Close cannot meet a half-deleted set. The order is request,
// connection, session, from child to parent. The pointers become null even after an exception, so
// nothing is deleted twice.
void CAsyncHttp::DeInitINet() {
    try {
        if (m_pFile) {
            if (ValidInternetHandle(static_cast<HINTERNET>(*m_pFile))) m_pFile->Close();
            delete m_pFile;
        }
    } catch (...) {
        CConsole::Trace("CAsyncHttp::DeInitINet() [ delete http-file ] cause exception errror!\n");
    }
    m_pFile = nullptr;
    try {
        if (m_pConnection) {
            if (ValidInternetHandle(static_cast<HINTERNET>(*m_pConnection))) m_pConnection->Close();
            delete m_pConnection;
        }
    } catch (...) {
        CConsole::Trace("CAsyncHttp::DeInitINet() [ delete http-connection ] cause exception errror!\n");
    }
    m_pConnection = nullptr;
    try {
        if (m_pSession) {
            if (ValidInternetHandle(static_cast<HINTERNET>(*m_pSession))) m_pSession->Close();
            delete m_pSession;
        }
    } catch (...) {
        CConsole::Trace("CAsyncHttp::DeInitINet() [ delete INet-session ] cause exception errror!\n");
    }
    m_pSession = nullptr;
}

// Runs with m_lock held, so a Close from another thread waits until the three objects are complete
// or gone. Settings changed by the setters take effect here, with the next request that opens a
// connection.
LONGLONG CAsyncHttp::InitINet(const CString& path) {
    DeInitINet();
    LONGLONG result = 0;
    try {
        m_pSession = new CInternetSessionEx(kAgent, 1, PRE_CONFIG_INTERNET_ACCESS, nullptr, nullptr, 0);
        m_pSession->SetOption(INTERNET_OPTION_CONNECT_TIMEOUT, static_cast<DWORD>(m_nConnectTimeout));
        m_pSession->SetOption(INTERNET_OPTION_CONNECT_RETRIES, static_cast<DWORD>(m_nConnectRetries));
        m_pSession->SetOption(INTERNET_OPTION_RECEIVE_TIMEOUT, static_cast<DWORD>(m_nRequestTimeout));
        DWORD unlimited = 0xFFFFFFFF;
        // With a null handle the option applies to the whole process, not just to this session.
        InternetSetOptionA(nullptr, INTERNET_OPTION_MAX_CONNS_PER_SERVER, &unlimited, sizeof unlimited);
        m_pConnection = m_pSession->GetHttpConnectionEx(m_strServer.GetString(), m_wPort, m_strUser.GetString(),
                                                        m_strPassword.GetString());
        if (m_pConnection)
            m_pFile = m_pConnection->OpenRequestEx(GetVerb(), path.GetString(), nullptr, 1, nullptr,
                                                   m_strVersion.GetString(), kRequestFlags);
        // ADD_IF_NEW leaves a Connection header that is already there as it is.
        if (m_pFile && (m_current.nFlags & FLAG_KEEP_ALIVE))
            m_pFile->AddRequestHeaders("Connection: Keep-Alive\r\n", HTTP_ADDREQ_FLAG_ADD_IF_NEW);
    } catch (CInternetException* e) {
        result = INetException2HttpResult(e);
        e->Delete();
    }
    // An object can also be missing without an exception; that counts as a failure too, and the
    // line below then removes what was opened, so no partial set is left.
    if (result == 0 && (!m_pSession || !m_pConnection || !m_pFile)) result = MakeHttpResult(ASYNCHTTP_E_FAIL);
    if (result != 0) DeInitINet();
    return result;
}

// ---- the worker ------------------------------------------------------------------------------

void CAsyncHttp::OnProcessThread() {
    HANDLE stop = zyv::ThreadStopEvent();
    DWORD roundStart = 0;
    bool roundStarted = false;
    bool decidedToEnd = false;
    while (!IsDestroyState()) {
        if (IsCancelAllState() || IsStopRequested()) break;
        if (IsRepeatMode()) {
            const DWORD period = GetRepeatTime();
            // The period runs from start to start: at 1000 ms, a request that took 300 ms is
            // followed by a wait of 700, and one that took 1200 ms by none. The first round has no
            // start yet, so it waits the full period.
            const DWORD elapsed = roundStarted ? GetTickCount() - roundStart : 0;
            if (period > elapsed) {
                HANDLE waits[2] = {m_hWake, stop};
                const DWORD w = WaitForMultipleObjects(stop ? 2 : 1, waits, FALSE, period - elapsed);
                // Anything but the timeout means a wake-up from CloseAll or a stop request, and
                // ends the worker.
                if (w != WAIT_TIMEOUT) break;
            }
            roundStart = GetTickCount();
            roundStarted = true;
        }
        ResetCancelState();
        m_lock.Lock(1);
        // Tested again because CloseAll may have come in since the test at the top of the loop; it
        // sets its state under this lock.
        if (IsCancelAllState() || IsDestroyState()) {
            m_lock.Unlock();
            break;
        }
        if (!IsRepeatMode() && m_queue.GetCount() == 0) {
            // Decided under the lock: an Open from now on starts a new worker.
            // The worker takes the lock no more after this.
            m_bWorkerActive = FALSE;
            decidedToEnd = true;
            if (m_bAbandoned) {
                m_bAbandoned = FALSE;
                // The CloseAll that abandoned this worker returned without resetting the cancel
                // state. The worker does it here, or Open could not run requests again; a destroy
                // state is left in place.
                if (!IsDestroyState()) SetNoneState();
            }
            m_lock.Unlock();
            break;
        }
        LONGLONG result = 0;
        OPERATOR* head = m_queue.GetHead();
        CString object;
        // Only repeat mode gets here with an empty queue; otherwise the worker has ended above.
        if (!head) {
            result = MakeHttpResult(ASYNCHTTP_E_URL);
        } else {
            // Copied because the lock is released during the request, when Open or CloseAll may
            // remove the queue entry.
            m_current.strURL = head->strURL;
            m_current.wParam = head->wParam;
            m_current.lParam = head->lParam;
            m_current.nFlags = head->nFlags;
            m_current.body.UnsetBuffer();
            if (IsRepeatMode()) {
                // Every repeat carries the body, not only the first one.
                if (!head->body.IsEmpty()) m_current.body.SetBuffer(head->body.GetBuffer(), head->body.GetSize());
            } else {
                const int size = head->body.GetSize();
                // The bytes are moved out of the entry before RemoveHead drops it, which saves
                // copying a large body.
                if (size > 0) m_current.body.Attach(head->body.Detach(), size);
                m_queue.RemoveHead();
            }
            DWORD service = 0;
            CString server;
            INTERNET_PORT port = 0;
            if (!AfxParseURL(m_current.strURL.GetString(), service, server, object, port)) {
                result = MakeHttpResult(ASYNCHTTP_E_URL);
            } else {
                // Kept only from a request that had the bit as well.
                const bool keep = (m_current.nFlags & FLAG_KEEP_ALIVE) && m_bKeptAlive && m_pFile &&
                                  ValidInternetHandle(static_cast<HINTERNET>(*m_pFile));
                // A kept request is used again without InitINet, so it keeps the server, port and
                // path it was opened with.
                if (!keep) result = InitINet(object);
                m_bKeptAlive = (m_current.nFlags & FLAG_KEEP_ALIVE) != 0;
            }
        }
        // Released before callbacks and network calls, so other threads can queue or cancel while
        // a request is running.
        m_lock.Unlock();
        if (result != 0) {
            if (MayGoOn()) OnRequestFail(result);
            // A failed request does not end the worker; the next one in the queue gets its turn.
            continue;
        }
        if (MayGoOn() && SendRequest()) OnResponse();
    }
    if (stop) CloseHandle(stop);
    // m_lock must not be taken here: an Open may be holding it while it waits for this thread to
    // leave.
    if (decidedToEnd) return;
    m_lock.Lock(1);
    // Reached by the exits that did not decide under the lock, such as a cancel or a stop request;
    // without this, later Opens would wait for a worker that is gone.
    m_bWorkerActive = FALSE;
    if (m_bAbandoned) {
        m_bAbandoned = FALSE;
        if (!IsDestroyState()) SetNoneState();
    }
    m_lock.Unlock();
}

BOOL CAsyncHttp::SendRequest() {
    int flags = m_current.nFlags;
    OnPreSendRequest(m_pFile, flags);
    LONGLONG result = 0;
    try {
        const int size = m_current.body.GetSize();
        DWORD status = 0;
        // A body is sent in steps chosen by the flags: FLAG_INITIATE announces its size, the write
        // follows in any case, and FLAG_END finishes the request and fetches the status. Without
        // FLAG_END no status is read, and a write without an exception counts as success.
        if (size >= 1) {
            if (flags & FLAG_INITIATE) m_pFile->SendRequestEx(static_cast<DWORD>(size), HSR_INITIATE, 1);
            m_pFile->Write(m_current.body.GetBuffer(), static_cast<UINT>(size));
            if (flags & FLAG_END) {
                m_pFile->EndRequest(0, nullptr, 1);
                // The answer's status decides, as for a request without body;
                // any 2xx answer to a body is a success.
                if (!m_pFile->QueryInfoStatusCode(status)) result = MakeHttpResult(ASYNCHTTP_E_FAIL);
                else if (status < 200 || status > 299) result = MakeHttpResult(ASYNCHTTP_E_STATUS, status);
            }
        } else {
            if (!m_pFile->SendRequest()) {
                result = LastError2HttpResult(GetLastError());
                // A failed send without an error code must not pass as 0, which would mean
                // success.
                if (result == 0) result = MakeHttpResult(ASYNCHTTP_E_FAIL);
            } else if (!m_pFile->QueryInfoStatusCode(status)) {
                result = MakeHttpResult(ASYNCHTTP_E_FAIL);
            } else if (status != HTTP_STATUS_OK) {
                result = MakeHttpResult(ASYNCHTTP_E_STATUS, status);
            }
        }
    } catch (CInternetException* e) {
        result = INetException2HttpResult(e);
        e->Delete();
    }
    if (result != 0) {
        if (MayGoOn()) OnRequestFail(result);
        return FALSE;
    }
    return TRUE;
}

void CAsyncHttp::OnResponse() {
    // After a body the answer's content is not read; the callback gets null in place of a buffer.
    if (m_current.body.GetSize() >= 1) {
        if (MayGoOn()) OnRequestComplete(nullptr);
        return;
    }
    try {
        ReadAnswer();
    } catch (CInternetException* e) {
        const LONGLONG result = INetException2HttpResult(e);
        e->Delete();
        if (MayGoOn()) OnRequestFail(result);
    }
    // Also reached after a failure, so the next request does not start with remains of this
    // answer.
    m_answer.UnsetBuffer();
}

void CAsyncHttp::AppendAnswer(const void* data, int length) {
    const int size = m_answer.GetSize();
    if (m_answer.GetCapacity() < size + length) {
        // Grows by doubling: a long stream does not copy its backlog at every chunk.
        const int capacity = std::max(size + length, std::min(std::max(2 * m_answer.GetCapacity(), 16384), kMaxAnswer));
        void* block = CBuffer::AllocBlock(capacity);
        // Copied before Attach, which replaces the block being read.
        if (size) std::memcpy(block, m_answer.GetBuffer(), static_cast<size_t>(size));
        m_answer.Attach(block, capacity);
        // Attach took the whole capacity as the length; this sets the length back to the bytes in
        // use, so AddBuffer appends right behind them.
        m_answer.ResizeBuffer(size);
    }
    m_answer.AddBuffer(data, length);
}

void CAsyncHttp::ReadAnswer() {
    // There are three ways to deliver. TCP mode passes each chunk to OnRequestRecv and stores
    // nothing, multipart calls OnRequestComplete once per part, and a plain answer is collected
    // and passed on once at its end.
    const bool tcp = m_bGeneralTCPMode != FALSE;
    bool multipart = false;
    bool first = true;
    CString boundary;
    CBuffer chunk;
    chunk.InitBuffer(kReadSize);
    auto fail = [this](LONGLONG result) {
        if (MayGoOn()) OnRequestFail(result);
    };
    while (MayGoOn()) {
        // A length of 0 means either the end or an error, and only the last error tells them
        // apart, so an old code must not remain.
        SetLastError(0);
        const ULONGLONG available = m_pFile->GetLength();
        if (available == 0) {
            const DWORD error = GetLastError();
            if (error != 0) return fail(MakeHttpResult(ASYNCHTTP_E_PLATFORM, error));
            if (multipart || tcp) {
                // The platform waits for data, so nothing available without an
                // error is the end of the stream: the peer has closed it.
                return fail(MakeHttpResult(ASYNCHTTP_E_PLATFORM, ERROR_INTERNET_CONNECTION_ABORTED));
            }
            OnRequestComplete(&m_answer);
            return;
        }
        const int want = static_cast<int>(std::min<ULONGLONG>(available, kReadSize));
        // The previous round cut the buffer down to what it had read; the full size is needed
        // again before reading.
        chunk.ResizeBuffer(kReadSize);
        const UINT got = m_pFile->Read(chunk.GetBuffer(), static_cast<UINT>(want));
        // The bytes were reported as available, so fewer of them means a broken transfer, not the
        // end.
        if (got < static_cast<UINT>(want)) return fail(MakeHttpResult(ASYNCHTTP_E_SHORT_READ));
        chunk.ResizeBuffer(static_cast<int>(got));
        if (tcp) {
            if (MayGoOn()) OnRequestRecv(&chunk);
            continue;
        }
        if (first) {
            first = false;
            CString type = GetUserBoundary();
            if (type.IsEmpty()) m_pFile->QueryInfo(HTTP_QUERY_CONTENT_TYPE, type);
            if (type.Find("multipart") >= 0) {
                multipart = true;
                // An empty boundary would match everywhere: it counts as none.
                if (!zyv::http::BoundaryFromContentType(type, boundary) || boundary.IsEmpty())
                    return fail(MakeHttpResult(ASYNCHTTP_E_BOUNDARY));
                const std::string_view bytes(static_cast<const char*>(chunk.GetBuffer()), got);
                // The boundary has to occur in the first chunk already; otherwise the request
                // fails at once instead of collecting data that does not get split.
                if (bytes.find(boundary.View()) == std::string_view::npos)
                    return fail(MakeHttpResult(ASYNCHTTP_E_BOUNDARY));
            }
        }
        // Summed as long long, so the check cannot overflow an int. For multipart the limit
        // applies to the bytes not yet cut off as parts, so the stream as a whole may be longer.
        if (static_cast<long long>(m_answer.GetSize()) + got > kMaxAnswer)
            return fail(MakeHttpResult(ASYNCHTTP_E_PLATFORM, ERROR_INTERNET_TIMEOUT));
        AppendAnswer(chunk.GetBuffer(), static_cast<int>(got));
        if (multipart) {
            zyv::http::SplitParts(m_answer, static_cast<int>(got), boundary.GetString(), boundary.GetLength(),
                                  [this](CBuffer* part) {
                                      if (!MayGoOn()) return false;
                                      OnRequestComplete(part);
                                      // Asked again after the callback, which may have cancelled;
                                      // further parts in the backlog are then not delivered.
                                      return MayGoOn() != FALSE;
                                  });
        }
    }
}

// Passes the result on whatever the state is, whereas the OnPre pair drops it once a cancel or
// destroy state is set.
void CAsyncHttp::OnProcessRequestComplete(CBuffer* data) { OnRequestComplete(data); }

void CAsyncHttp::OnPreRequestComplete(CBuffer* data) {
    if (IsNoneState()) OnRequestComplete(data);
}

void CAsyncHttp::OnPreRequestFail(LONGLONG result) {
    if (IsNoneState()) OnRequestFail(result);
}

void CAsyncHttp::OnProcessRequestFail(LONGLONG result) { OnRequestFail(result); }
