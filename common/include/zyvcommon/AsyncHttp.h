// CAsyncHttp: the threaded HTTP client. Open queues a request; one worker
// thread runs the queue a request at a time and reports through the virtual
// callbacks, always on the worker and without the engine lock:
//   OnRequestComplete(data)  a body-less request's whole answer; one call per
//                            part of a multipart answer (the buffer refers to
//                            the engine's bytes, valid during the call only);
//                            a null pointer once a request's body is sent
//   OnRequestRecv(chunk)     general TCP mode: each chunk as it is read
//   OnRequestFail(result)    at most once per request
//   OnPreSendRequest         just before each send
// The synchronous calls only say whether the work was queued.
//
// Result: low 32 bits a code (below), high 32 bits a detail (a platform error
// or an HTTP status).
#pragma once

#include <win/types.h>

#include <mfc/cstring.h>

#include <zyvcommon/Buffer.h>
#include <zyvcommon/Dequeue.h>
#include <zyvcommon/Lock.h>
#include <zyvcommon/Thread.h>

#include <functional>

class CHttpFile;
class CInternetSessionEx;
class CHttpConnectionEx;
class CHttpFileEx;
class CInternetException;

#define ASYNCHTTP_OK 0x00000000u
#define ASYNCHTTP_E_FAIL 0x80000001u        // destroyed, thread or platform object missing, status unreadable
#define ASYNCHTTP_E_PLATFORM 0x80000002u    // platform error in the high half
#define ASYNCHTTP_E_DUPLICATE 0x80000003u   // the same body-less request is queued
#define ASYNCHTTP_E_URL 0x80000005u         // URL unreadable, or no request to run
#define ASYNCHTTP_E_SHORT_READ 0x80000006u  // a read gave fewer bytes than asked
#define ASYNCHTTP_E_BOUNDARY 0x80000007u    // multipart answer without a usable boundary
#define ASYNCHTTP_E_CANCELLING 0x80000008u  // Open during CloseAll
#define ASYNCHTTP_E_STATUS 0x80000009u      // the answer's status (high half) is not a success

inline LONGLONG MakeHttpResult(DWORD code, DWORD detail = 0) {
    return static_cast<LONGLONG>((static_cast<ULONGLONG>(detail) << 32) | code);
}
inline DWORD HttpResultCode(LONGLONG result) {
    return static_cast<DWORD>(static_cast<ULONGLONG>(result) & 0xFFFFFFFFu);
}
inline DWORD HttpResultDetail(LONGLONG result) { return static_cast<DWORD>(static_cast<ULONGLONG>(result) >> 32); }

namespace zyv::http {

// The boundary a multipart content type names: the text after the first
// "=" at or after the first "boundary", double quotes removed, white space
// trimmed. FALSE when there is no such "=".
BOOL BoundaryFromContentType(const CString& contentType, CString& boundary);

// Hands over every complete part in backlog: the bytes before each
// occurrence of boundary, searched from where the last chunk (chunkLength
// bytes at the end of backlog) could have completed one. Each part is given
// in place to onPart and removed with its boundary; onPart returning false
// stops the splitting. Returns the number of parts handed over.
int SplitParts(CBuffer& backlog, int chunkLength, const char* boundary, int boundaryLength,
               const std::function<bool(CBuffer*)>& onPart);

}  // namespace zyv::http

class CAsyncHttp : public CThreadEx {
public:
    struct OPERATOR {
        CString strURL;
        CBuffer body;
        UINT wParam = 0;
        LONG lParam = 0;
        int nFlags = 6;
    };
    enum {
        FLAG_KEEP_ALIVE = 1,  // keep the request object for the next request with this bit
        FLAG_INITIATE = 2,    // open the body's send with its length
        FLAG_END = 4,         // end the body's send
    };
    static constexpr int kMaxAnswer = 0x400000;
    static constexpr int kReadSize = 4096;

    CAsyncHttp();
    ~CAsyncHttp() override;
    CAsyncHttp(const CAsyncHttp&) = delete;
    CAsyncHttp& operator=(const CAsyncHttp&) = delete;

    LONGLONG Open(CString url, void* body, int bodyLen, UINT wParam, LONG lParam, int flags);
    // Body-less, with flags 6 whatever the last argument says.
    LONGLONG Open(CString url, UINT wParam = 0, LONG lParam = 0, int flags = 6);
    // The buffer's bytes as body, with flags 6.
    LONGLONG Open(CString url, CBuffer* body, UINT wParam, LONG lParam, int flags);

    // Cancels the running request.
    void Close();
    // Cancels the running request, drops the queue and waits for the worker.
    void CloseAll();
    BOOL IsRunning() const { return CThreadEx::IsRunning(); }

    void SetRepeatTime(DWORD ms);
    DWORD GetRepeatTime();

    void SetUser(CString user);
    void SetPassword(CString password);
    void SetServer(CString server);
    void SetVersion(CString version);
    void SetPort(WORD port);
    void SetConnectTimeout(int ms) { m_nConnectTimeout = ms; }
    int GetConnectTimeout() const { return m_nConnectTimeout; }
    void SetConnectRetries(int n) { m_nConnectRetries = n; }
    int GetConnectRetries() const { return m_nConnectRetries; }
    void SetRequestTimeout(int ms) { m_nRequestTimeout = ms; }
    int GetRequestTimeout() const { return m_nRequestTimeout; }
    void SetUserBoundary(CString boundary);
    CString GetUserBoundary();
    void EnableGeneralTCPMode(BOOL enable) { m_bGeneralTCPMode = enable; }
    BOOL IsGeneralTCPMode() const { return m_bGeneralTCPMode; }

    // The current request, for the callbacks (worker thread).
    OPERATOR& GetOperator() { return m_current; }
    CString GetURL() const { return m_current.strURL; }
    UINT GetWPARAM() const { return m_current.wParam; }
    UINT GetLPARAM() const { return static_cast<UINT>(m_current.lParam); }
    CBuffer& GetBuffer() { return m_current.body; }
    int GetFlags() const { return m_current.nFlags; }
    // 0 = POST (the current request has a body), 1 = GET.
    int GetVerb() const { return m_current.body.GetSize() >= 1 ? 0 : 1; }

protected:
    enum { STATE_NONE = 0, STATE_CANCEL = 1, STATE_CANCELALL = 2, STATE_DESTROY = 4 };

    void OnCreateThread() override {}
    void OnProcessThread() override;

    virtual void OnPreSendRequest(CHttpFile* file, int& flags) {}
    virtual void OnRequestFail(LONGLONG result) {}
    virtual void OnRequestRecv(CBuffer* chunk) {}
    virtual void OnRequestComplete(CBuffer* data) {}

    BOOL IsNoneState() const { return State() == STATE_NONE; }
    BOOL IsCancelState() const { return (State() & STATE_CANCEL) != 0; }
    BOOL IsCancelAllState() const { return (State() & STATE_CANCELALL) != 0; }
    BOOL IsDestroyState() const { return (State() & STATE_DESTROY) != 0; }
    void SetNoneState() { __atomic_store_n(&m_nState, 0, __ATOMIC_SEQ_CST); }
    void SetCancelState() { __atomic_fetch_or(&m_nState, STATE_CANCEL, __ATOMIC_SEQ_CST); }
    void SetCancelAllState() { __atomic_fetch_or(&m_nState, STATE_CANCELALL, __ATOMIC_SEQ_CST); }
    void SetDestroyState() { __atomic_fetch_or(&m_nState, STATE_DESTROY, __ATOMIC_SEQ_CST); }
    void ResetCancelState() { __atomic_fetch_and(&m_nState, ~STATE_CANCEL, __ATOMIC_SEQ_CST); }
    void ResetCancelAllState() { __atomic_fetch_and(&m_nState, ~STATE_CANCELALL, __ATOMIC_SEQ_CST); }
    void ResetDestroyState() { __atomic_fetch_and(&m_nState, ~STATE_DESTROY, __ATOMIC_SEQ_CST); }

private:
    int State() const { return __atomic_load_n(&m_nState, __ATOMIC_SEQ_CST); }
    // The running request may go on: None state and no stop request for the worker.
    BOOL MayGoOn() const;
    BOOL IsRepeatMode() const { return m_dwRepeatTime != 0; }
    void CloseAll(BOOL destroy);
    LONGLONG InitINet(const CString& path);
    void DeInitINet();
    BOOL SendRequest();
    void OnResponse();
    void ReadAnswer();
    void OnProcessRequestComplete(CBuffer* data);
    void OnPreRequestComplete(CBuffer* data);
    void OnPreRequestFail(LONGLONG result);
    void OnProcessRequestFail(LONGLONG result);
    static LONGLONG LastError2HttpResult(DWORD error);
    static LONGLONG INetException2HttpResult(CInternetException* e);
    void AppendAnswer(const void* data, int length);

    // Settings (item 1).
    CString m_strUser;
    CString m_strPassword;
    CString m_strServer;
    CString m_strVersion;
    WORD m_wPort = 0;
    OPERATOR m_current;
    CString m_strUserBoundary;
    BOOL m_bGeneralTCPMode = FALSE;
    int m_nConnectTimeout = 60000;
    int m_nConnectRetries = 1;
    int m_nRequestTimeout = 60000;
    CDequeue<OPERATOR> m_queue;
    CInternetSessionEx* m_pSession = nullptr;
    CHttpConnectionEx* m_pConnection = nullptr;
    CHttpFileEx* m_pFile = nullptr;
    int m_nState = STATE_NONE;
    CLock m_lock;
    DWORD m_dwRepeatTime = 0;
    HANDLE m_hWake = nullptr;

    // The worker has taken its decision to run or to end under the lock; a
    // record queued after it decided to end starts a new worker.
    BOOL m_bWorkerActive = FALSE;
    // CloseAll gave up waiting for a worker that would not stop: the worker
    // clears the cancel state itself when it finally ends.
    BOOL m_bAbandoned = FALSE;
    // The request object was made for a request with the keep bit.
    BOOL m_bKeptAlive = FALSE;
    CBuffer m_answer;
};
