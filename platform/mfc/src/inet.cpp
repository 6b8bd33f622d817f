/*
 * Wraps the WinINet style C functions in session, connection and file objects, each of which owns
 * one handle and closes it at most once. A session creates connections, an HTTP connection creates
 * files, and requests and data then go through the file. Opening, sending, reading and writing
 * report failure by throwing CInternetException, while option, header and information calls return
 * FALSE. A context value of 1 stands for the context of the parent object in the connection
 * constructors and most request calls. Status notifications find their C++ session through a set
 * guarded by a mutex.
 */
#include <mfc/afxinet.h>

#include <mutex>
#include <set>

#include <win/error.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

IMPLEMENT_DYNAMIC(CInternetException, CException)

CInternetException::CInternetException(DWORD dwError) : CException(TRUE), m_dwError(dwError) {}

BOOL CInternetException::GetErrorMessage(LPTSTR lpszError, UINT nMaxError, PUINT pnHelpContext) const {
    if (pnHelpContext) *pnHelpContext = 0;
    // Without room for text nothing is written except the help context, which is cleared before
    // this test.
    if (!lpszError || nMaxError == 0) return FALSE;
    const char* text = nullptr;
    switch (m_dwError) {
    case ERROR_INTERNET_TIMEOUT: text = "The operation timed out"; break;
    case ERROR_INTERNET_INVALID_URL: text = "The URL is invalid"; break;
    case ERROR_INTERNET_UNRECOGNIZED_SCHEME: text = "The URL scheme could not be recognized or is not supported"; break;
    case ERROR_INTERNET_NAME_NOT_RESOLVED: text = "The server name or address could not be resolved"; break;
    case ERROR_INTERNET_OPERATION_CANCELLED: text = "The operation was canceled"; break;
    case ERROR_INTERNET_INCORRECT_HANDLE_STATE: text = "The operation is not allowed in the handle's state"; break;
    case ERROR_INTERNET_LOGIN_FAILURE: text = "The request to connect and log on to an FTP server failed"; break;
    case ERROR_INTERNET_CANNOT_CONNECT: text = "A connection with the server could not be established"; break;
    case ERROR_INTERNET_CONNECTION_ABORTED: text = "The connection with the server was terminated abnormally"; break;
    case ERROR_INTERNET_CONNECTION_RESET: text = "The connection with the server was reset"; break;
    case ERROR_INTERNET_INVALID_CA: text = "The certificate authority is invalid or incorrect"; break;
    case ERROR_HTTP_HEADER_NOT_FOUND: text = "The requested header could not be located"; break;
    case ERROR_HTTP_INVALID_SERVER_RESPONSE: text = "The server response could not be parsed"; break;
    case ERROR_INVALID_HANDLE: text = "The handle is invalid"; break;
    default: break;
    }
    // snprintf cuts a long message to the buffer and still terminates it. Codes without a text of
    // their own are shown as a number.
    if (text) std::snprintf(lpszError, nMaxError, "%s", text);
    else std::snprintf(lpszError, nMaxError, "Internet error %u", static_cast<unsigned>(m_dwError));
    return TRUE;
}

void AfxThrowInternetException(DWORD_PTR dwContext, DWORD dwError) {
    // Zero means the last error of the calling thread, so this must run directly after the failed
    // call, before another call can replace the code.
    if (dwError == 0) dwError = GetLastError();
    auto* e = new CInternetException(dwError);
    e->m_dwContext = dwContext;
    // The exception is thrown as a pointer to a heap object, in the MFC manner, so handlers catch
    // a pointer and release it with Delete.
    throw e;
}

BOOL AfxParseURLEx(LPCTSTR pstrURL, DWORD& dwServiceType, CString& strServer, CString& strObject, INTERNET_PORT& nPort,
                   CString& strUsername, CString& strPassword, DWORD) {
    // Set before parsing, so the caller sees the unknown type on failure. The other outputs are
    // not touched unless the URL is accepted.
    dwServiceType = AFX_INET_SERVICE_UNK;
    zyv::inet::UrlParts parts;
    DWORD error = 0;
    if (!pstrURL || !zyv::inet::CrackUrl(pstrURL, parts, &error)) return FALSE;
    switch (parts.scheme) {
    case INTERNET_SCHEME_HTTP: dwServiceType = AFX_INET_SERVICE_HTTP; break;
    case INTERNET_SCHEME_HTTPS: dwServiceType = AFX_INET_SERVICE_HTTPS; break;
    case INTERNET_SCHEME_FTP: dwServiceType = AFX_INET_SERVICE_FTP; break;
    // A URL that parses but has another scheme is still refused.
    default: return FALSE;
    }
    strServer = parts.host.c_str();
    // Path and query are joined, which makes the object name ready for use in OpenRequest.
    strObject = (parts.path + parts.query).c_str();
    nPort = parts.port;
    strUsername = parts.user.c_str();
    strPassword = parts.password.c_str();
    return TRUE;
}

BOOL AfxParseURL(LPCTSTR pstrURL, DWORD& dwServiceType, CString& strServer, CString& strObject, INTERNET_PORT& nPort) {
    CString user, password;
    // The user name and password are parsed as well but dropped here.
    return AfxParseURLEx(pstrURL, dwServiceType, strServer, strObject, nPort, user, password);
}

// ---- CInternetSession ----------------------------------------------------------

namespace {
// The sessions whose status callback is on.
std::mutex& SessionsLock() {
    // A local static is built at first use, so the lock also works for a session created during
    // static initialisation.
    static std::mutex m;
    return m;
}
std::set<CInternetSession*>& Sessions() {
    // The pointers are not owned. Access needs SessionsLock, and the destructor takes its own
    // entry out.
    static std::set<CInternetSession*> s;
    return s;
}
}  // namespace

CInternetSession::CInternetSession(LPCTSTR pstrAgent, DWORD_PTR dwContext, DWORD dwAccessType, LPCTSTR pstrProxyName,
                                   LPCTSTR pstrProxyBypass, DWORD dwFlags)
    : m_dwContext(dwContext) {
    HINTERNET h = InternetOpenA(pstrAgent, dwAccessType, pstrProxyName, pstrProxyBypass, dwFlags);
    // When the constructor throws, no session object exists and its destructor does not run. There
    // is no handle to release in this case.
    if (!h) AfxThrowInternetException(dwContext);
    m_hSession = h;
}

CInternetSession::~CInternetSession() {
    // The qualified name states that this class's own Close runs, which is what a virtual call in
    // a destructor would reach anyway.
    CInternetSession::Close();
    std::lock_guard<std::mutex> g(SessionsLock());
    // Without this the set would keep a dangling pointer that SessionStatus would read on a later
    // notification.
    Sessions().erase(this);
}

namespace {
void SessionStatus(HINTERNET, DWORD_PTR dwContext, DWORD status, LPVOID info, DWORD length) {
    // The callback is a plain function without an object pointer, so the session is found by
    // comparing this handle with that of each registered session.
    const HINTERNET h = zyv::inet::NotifyingSession();
    CInternetSession* session = nullptr;
    {
        std::lock_guard<std::mutex> g(SessionsLock());
        for (CInternetSession* s : Sessions())
            if (static_cast<HINTERNET>(*s) == h) session = s;
    }
    // Called after the lock is released. The mutex is not recursive, so a handler that calls
    // EnableStatusCallback would otherwise deadlock.
    if (session) session->OnStatusCallback(dwContext, status, info, length);
}
}  // namespace

BOOL CInternetSession::EnableStatusCallback(BOOL bEnable) {
    {
        // When switching on, the session is registered before the callback is installed, so the
        // first notification already finds it. When switching off, it is removed first, and a
        // notification arriving in between is dropped.
        std::lock_guard<std::mutex> g(SessionsLock());
        if (bEnable) Sessions().insert(this);
        else Sessions().erase(this);
    }
    return InternetSetStatusCallbackA(m_hSession.load(), bEnable ? &SessionStatus : nullptr) !=
           INTERNET_INVALID_STATUS_CALLBACK;
}

void CInternetSession::Close() {
    // The exchange hands the handle to one caller only, so repeated or simultaneous calls close it
    // once. The destructor relies on this after an explicit Close.
    HINTERNET h = m_hSession.exchange(nullptr);
    if (h) InternetCloseHandle(h);
}

BOOL CInternetSession::SetOption(DWORD dwOption, DWORD dwValue, DWORD) {
    return InternetSetOptionA(m_hSession.load(), dwOption, &dwValue, sizeof dwValue);
}

BOOL CInternetSession::QueryOption(DWORD dwOption, DWORD& dwValue) const {
    // The length goes in as the size of the buffer and may be changed by the call; the caller does
    // not get it.
    DWORD len = sizeof dwValue;
    return InternetQueryOptionA(m_hSession.load(), dwOption, &dwValue, &len);
}

CHttpConnection* CInternetSession::GetHttpConnection(LPCTSTR pstrServer, INTERNET_PORT nPort, LPCTSTR pstrUserName,
                                                     LPCTSTR pstrPassword) {
    // The connection comes from new and belongs to the caller. A failed connect throws out of the
    // constructor, so null is not returned.
    return new CHttpConnection(this, pstrServer, nPort, pstrUserName, pstrPassword, m_dwContext);
}

CFtpConnection* CInternetSession::GetFtpConnection(LPCTSTR pstrServer, LPCTSTR pstrUserName, LPCTSTR pstrPassword,
                                                   INTERNET_PORT nPort, BOOL bPassive) {
    return new CFtpConnection(this, pstrServer, pstrUserName, pstrPassword, m_dwContext, nPort, bPassive);
}

// ---- connections -------------------------------------------------------------------

CInternetConnection::CInternetConnection(CInternetSession* pSession, LPCTSTR pstrServer, INTERNET_PORT nPort,
                                         DWORD_PTR dwContext)
    : m_dwContext(dwContext == 1 && pSession ? pSession->GetContext() : dwContext),
      m_pSession(pSession),
      m_strServerName(pstrServer ? pstrServer : ""),
      m_nPort(nPort) {}

CInternetConnection::~CInternetConnection() { CInternetConnection::Close(); }

void CInternetConnection::Close() {
    // Same exchange as in the session: the second call finds null and does nothing.
    HINTERNET h = m_hConnection.exchange(nullptr);
    if (h) InternetCloseHandle(h);
}

// OpenRequest uses its verb number as an index here, so the order must match the HTTP_VERB
// constants: index 0 is POST and index 1 is GET.
const LPCTSTR CHttpConnection::szHtmlVerbs[] = {"POST", "GET", "HEAD", "PUT", "LINK", "DELETE", "UNLINK"};

CHttpConnection::CHttpConnection(CInternetSession* pSession, LPCTSTR pstrServer, INTERNET_PORT nPort,
                                 LPCTSTR pstrUserName, LPCTSTR pstrPassword, DWORD_PTR dwContext)
    : CHttpConnection(pSession, pstrServer, 0, nPort, pstrUserName, pstrPassword, dwContext) {}

CHttpConnection::CHttpConnection(CInternetSession* pSession, LPCTSTR pstrServer, DWORD dwFlags, INTERNET_PORT nPort,
                                 LPCTSTR pstrUserName, LPCTSTR pstrPassword, DWORD_PTR dwContext)
    : CInternetConnection(pSession, pstrServer, nPort, dwContext) {
    // m_dwContext is passed rather than the parameter, because the base class has already replaced
    // a 1 by the session's context.
    HINTERNET h = InternetConnectA(pSession ? static_cast<HINTERNET>(*pSession) : nullptr, pstrServer, nPort,
                                   pstrUserName, pstrPassword, INTERNET_SERVICE_HTTP, dwFlags, m_dwContext);
    if (!h) AfxThrowInternetException(m_dwContext);
    m_hConnection = h;
}

CHttpFile* CHttpConnection::OpenRequest(LPCTSTR pstrVerb, LPCTSTR pstrObjectName, LPCTSTR pstrReferer,
                                        DWORD_PTR dwContext, LPCTSTR* ppstrAcceptTypes, LPCTSTR pstrVersion,
                                        DWORD dwFlags) {
    // Resolved first, so that both the request and a possible exception carry the connection's
    // context.
    if (dwContext == 1) dwContext = m_dwContext;
    HINTERNET h = HttpOpenRequestA(m_hConnection.load(), pstrVerb, pstrObjectName, pstrVersion, pstrReferer,
                                   ppstrAcceptTypes, dwFlags, dwContext);
    if (!h) AfxThrowInternetException(dwContext);
    // The file object takes over the request handle and closes it. The caller owns the file
    // object.
    return new CHttpFile(h, pstrVerb, pstrObjectName, this);
}

CHttpFile* CHttpConnection::OpenRequest(int nVerb, LPCTSTR pstrObjectName, LPCTSTR pstrReferer, DWORD_PTR dwContext,
                                        LPCTSTR* ppstrAcceptTypes, LPCTSTR pstrVersion, DWORD dwFlags) {
    // This check protects the table lookup below. The error code is given explicitly because no
    // API call has failed that could have set one.
    if (nVerb < HTTP_VERB_MIN || nVerb > HTTP_VERB_MAX) AfxThrowInternetException(dwContext, ERROR_INVALID_PARAMETER);
    return OpenRequest(szHtmlVerbs[nVerb], pstrObjectName, pstrReferer, dwContext, ppstrAcceptTypes, pstrVersion,
                       dwFlags);
}

CFtpConnection::CFtpConnection(CInternetSession* pSession, LPCTSTR pstrServer, LPCTSTR pstrUserName,
                               LPCTSTR pstrPassword, DWORD_PTR dwContext, INTERNET_PORT nPort, BOOL bPassive)
    : CInternetConnection(pSession, pstrServer, nPort, dwContext) {
    HINTERNET h =
        InternetConnectA(pSession ? static_cast<HINTERNET>(*pSession) : nullptr, pstrServer, nPort, pstrUserName,
                         pstrPassword, INTERNET_SERVICE_FTP, bPassive ? INTERNET_FLAG_PASSIVE : 0, m_dwContext);
    if (!h) AfxThrowInternetException(m_dwContext);
    m_hConnection = h;
}

BOOL CFtpConnection::GetCurrentDirectory(CString& strDirName) const {
    // A directory name that does not fit into this buffer makes the call fail, and strDirName then
    // keeps its old value.
    char buffer[1024];
    DWORD length = sizeof buffer;
    if (!FtpGetCurrentDirectoryA(m_hConnection.load(), buffer, &length)) return FALSE;
    strDirName = buffer;
    return TRUE;
}

BOOL CFtpConnection::PutFile(LPCTSTR pstrLocalFile, LPCTSTR pstrRemoteFile, DWORD dwFlags, DWORD_PTR dwContext) {
    // Failure is returned and not thrown, and a context of 1 is passed on unchanged.
    return FtpPutFileA(m_hConnection.load(), pstrLocalFile, pstrRemoteFile, dwFlags, dwContext);
}

// ---- files -------------------------------------------------------------------------

CInternetFile::CInternetFile(HINTERNET hFile, LPCTSTR pstrFileName, CInternetConnection* pConnection, BOOL bReadMode)
    : m_bReadMode(bReadMode),
      m_dwContext(pConnection ? pConnection->GetContext() : 1),
      m_pConnection(pConnection),
      m_strFileName(pstrFileName ? pstrFileName : "") {
    // From here on the object owns the handle and closes it in Close or the destructor.
    m_hFile = hFile;
}

CInternetFile::~CInternetFile() { CInternetFile::Close(); }

void CInternetFile::Close() {
    HINTERNET h = m_hFile.exchange(nullptr);
    if (h) InternetCloseHandle(h);
}

UINT CInternetFile::Read(void* lpBuf, UINT nCount) {
    HINTERNET h = m_hFile.load();
    // A closed file has no API error to report, so the code is given explicitly.
    if (!h || !m_bReadMode) AfxThrowInternetException(m_dwContext, ERROR_INVALID_HANDLE);
    DWORD got = 0;
    if (!InternetReadFile(h, lpBuf, nCount, &got)) AfxThrowInternetException(m_dwContext);
    // May be less than nCount. Zero after a successful read means the end of the data, so callers
    // loop until they get 0.
    return got;
}

void CInternetFile::Write(const void* lpBuf, UINT nCount) {
    HINTERNET h = m_hFile.load();
    // The read mode is not tested: an HTTP file is created in read mode, yet it must accept a
    // request body between SendRequestEx and EndRequest.
    if (!h) AfxThrowInternetException(m_dwContext, ERROR_INVALID_HANDLE);
    DWORD written = 0;
    if (!InternetWriteFile(h, lpBuf, nCount, &written)) AfxThrowInternetException(m_dwContext);
    // A short write counts as a broken connection, so a normal return means that the whole buffer
    // was taken.
    if (written != nCount) AfxThrowInternetException(m_dwContext, ERROR_INTERNET_CONNECTION_ABORTED);
}

ULONGLONG CInternetFile::GetLength() const {
    HINTERNET h = m_hFile.load();
    DWORD n = 0;
    // This is the number of bytes that can be read now, not the total size of the resource. A
    // closed handle or a failed query gives 0 as well, so 0 does not prove the end of the data.
    if (!h || !InternetQueryDataAvailable(h, &n, 0, 0)) return 0;
    return n;
}

CHttpFile::CHttpFile(HINTERNET hFile, LPCTSTR pstrVerb, LPCTSTR pstrObject, CHttpConnection* pConnection)
    : CInternetFile(hFile, pstrObject, pConnection, TRUE),
      m_strVerb(pstrVerb ? pstrVerb : ""),
      m_strObject(pstrObject ? pstrObject : "") {}

BOOL CHttpFile::AddRequestHeaders(LPCTSTR pstrHeaders, DWORD dwFlags, int dwHeadersLen) {
    // A length of -1 turns into the largest DWORD, which WinINet takes as a request to measure the
    // terminated string itself.
    return HttpAddRequestHeadersA(m_hFile.load(), pstrHeaders, static_cast<DWORD>(dwHeadersLen), dwFlags);
}

BOOL CHttpFile::AddRequestHeaders(CString& str, DWORD dwFlags) {
    return AddRequestHeaders(str.GetString(), dwFlags, str.GetLength());
}

BOOL CHttpFile::SendRequest(LPCTSTR pstrHeaders, DWORD dwHeadersLen, LPVOID lpOptional, DWORD dwOptionalLen) {
    // Callers may pass a header string with length 0, and its length is then measured here.
    // Without this the headers would count as empty.
    if (pstrHeaders && dwHeadersLen == 0) dwHeadersLen = static_cast<DWORD>(std::strlen(pstrHeaders));
    if (!HttpSendRequestA(m_hFile.load(), pstrHeaders, dwHeadersLen, lpOptional, dwOptionalLen))
        AfxThrowInternetException(m_dwContext);
    // Failure leaves by exception, so the return value is TRUE whenever there is one.
    return TRUE;
}

BOOL CHttpFile::SendRequest(CString& strHeaders, LPVOID lpOptional, DWORD dwOptionalLen) {
    // An empty string is passed as null, meaning no additional headers.
    return SendRequest(strHeaders.IsEmpty() ? nullptr : strHeaders.GetString(), strHeaders.GetLength(), lpOptional,
                       dwOptionalLen);
}

BOOL CHttpFile::SendRequestEx(DWORD dwTotalLen, DWORD dwFlags, DWORD_PTR dwContext) {
    INTERNET_BUFFERSA in{};
    in.dwStructSize = sizeof in;
    // Only the total body size is announced. The body itself follows through Write, and EndRequest
    // must then complete the request before the answer can be queried.
    in.dwBufferTotal = dwTotalLen;
    return SendRequestEx(&in, nullptr, dwFlags, dwContext);
}

BOOL CHttpFile::SendRequestEx(LPINTERNET_BUFFERS lpBuffIn, LPINTERNET_BUFFERS lpBuffOut, DWORD dwFlags,
                              DWORD_PTR dwContext) {
    if (dwContext == 1) dwContext = m_dwContext;
    // The exception carries the context given for this call, or the file's own if that was 1.
    if (!HttpSendRequestExA(m_hFile.load(), lpBuffIn, lpBuffOut, dwFlags, dwContext))
        AfxThrowInternetException(dwContext);
    return TRUE;
}

BOOL CHttpFile::EndRequest(DWORD dwFlags, LPINTERNET_BUFFERS lpBuffIn, DWORD_PTR dwContext) {
    if (dwContext == 1) dwContext = m_dwContext;
    if (!HttpEndRequestA(m_hFile.load(), lpBuffIn, dwFlags, dwContext)) AfxThrowInternetException(dwContext);
    return TRUE;
}

BOOL CHttpFile::QueryInfo(DWORD dwInfoLevel, LPVOID lpvBuffer, LPDWORD lpdwBufferLength, LPDWORD lpdwIndex) const {
    return HttpQueryInfoA(m_hFile.load(), dwInfoLevel, lpvBuffer, lpdwBufferLength, lpdwIndex);
}

BOOL CHttpFile::QueryInfo(DWORD dwInfoLevel, CString& str, LPDWORD dwIndex) const {
    str.Empty();
    DWORD len = 0;
    // The first call has no buffer and only asks for the size. If it succeeds there is nothing to
    // copy, and str stays empty.
    if (HttpQueryInfoA(m_hFile.load(), dwInfoLevel, nullptr, &len, nullptr)) return TRUE;
    // Too small a buffer is the expected answer, with the needed size in len. Any other error,
    // such as a missing header, is final. GetLastError must be read before another call is made.
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || len == 0) return FALSE;
    char* buf = str.GetBuffer(static_cast<int>(len));
    const BOOL ok = HttpQueryInfoA(m_hFile.load(), dwInfoLevel, buf, &len, dwIndex);
    // On success len is the text length without the terminator. On failure the string is set to
    // length 0, so no partly filled buffer remains.
    str.ReleaseBuffer(ok ? static_cast<int>(len) : 0);
    return ok;
}

BOOL CHttpFile::QueryInfoStatusCode(DWORD& dwStatusCode) const {
    char text[80];
    DWORD len = sizeof text;
    if (!HttpQueryInfoA(m_hFile.load(), HTTP_QUERY_STATUS_CODE, text, &len, nullptr)) return FALSE;
    // The status is queried as text and converted here, so "404" gives 404 and a text without
    // leading digits gives 0. When the query fails, dwStatusCode is left as it was.
    dwStatusCode = static_cast<DWORD>(std::strtoul(text, nullptr, 10));
    return TRUE;
}
