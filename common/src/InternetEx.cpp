/*
 * Extends the MFC WinInet classes along their usual chain: a session creates a connection, the
 * connection opens a request, and the request is sent before its status, headers and body are
 * read. Each step returns a raw pointer or a BOOL, so callers check for null or FALSE. The main
 * addition is in sending, which can repeat a request with relaxed certificate checks when
 * m_bRelaxedCertificate is set.
 */
#include <zyvcommon/InternetEx.h>
#include <zyvcommon/Console.h>

#include <win/error.h>

#include <cstdlib>
#include <new>

// ---- CInternetSessionEx ----------------------------------------------------------

CInternetSessionEx::CInternetSessionEx(LPCTSTR agent, DWORD_PTR context, DWORD accessType, LPCTSTR proxy,
                                       LPCTSTR proxyBypass, DWORD flags)
    : CInternetSession(agent, context, accessType, proxy, proxyBypass, flags) {}

CInternetSessionEx::~CInternetSessionEx() = default;

CHttpConnectionEx* CInternetSessionEx::GetHttpConnectionEx(LPCTSTR server, INTERNET_PORT port, LPCTSTR user,
                                                           LPCTSTR password) {
    // The nothrow form returns null when memory runs out, so the caller must test the result. The
    // connection inherits the session's context value.
    return new (std::nothrow) CHttpConnectionEx(this, server, port, user, password, GetContext());
}

CHttpConnectionEx* CInternetSessionEx::GetHttpConnectionEx(LPCTSTR server, DWORD, INTERNET_PORT port, LPCTSTR user,
                                                           LPCTSTR password) {
    return GetHttpConnectionEx(server, port, user, password);
}

// ---- CHttpConnectionEx -----------------------------------------------------------

CHttpConnectionEx::CHttpConnectionEx(CInternetSession* session, LPCTSTR server, INTERNET_PORT port, LPCTSTR user,
                                     LPCTSTR password, DWORD_PTR context)
    : CHttpConnection(session, server, port, user, password, context) {}

// The table order follows MFC's HTTP_VERB_ constants, so 1 gives "GET". Anything outside 0 to 6
// gives an empty string.
LPCTSTR CHttpConnectionEx::VerbName(int verb) {
    static const LPCTSTR kVerbs[] = {"POST", "GET", "HEAD", "PUT", "LINK", "DELETE", "UNLINK"};
    return (verb >= 0 && verb < 7) ? kVerbs[verb] : "";
}

CHttpFileEx* CHttpConnectionEx::OpenRequestEx(LPCTSTR verb, LPCTSTR objectName, LPCTSTR referer, DWORD_PTR context,
                                              LPCTSTR* acceptTypes, LPCTSTR version, DWORD flags) {
    // As in MFC, 1 stands for "use the connection's context", so a request cannot have 1 as a
    // context of its own.
    if (context == 1) context = m_dwContext;
    if (!version) version = "HTTP/1.0";
    HINTERNET h =
        HttpOpenRequestA(m_hConnection.load(), verb, objectName, version, referer, acceptTypes, flags, context);
    if (!h) return nullptr;
    auto* file = new (std::nothrow) CHttpFileEx(h, verb, objectName, this);
    if (!file) {
        // No file object took over the handle, so it is closed here. The error code is set
        // afterwards because closing may overwrite it.
        InternetCloseHandle(h);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    file->SetContext(context);
    return file;
}

CHttpFileEx* CHttpConnectionEx::OpenRequestEx(int verb, LPCTSTR objectName, LPCTSTR referer, DWORD_PTR context,
                                              LPCTSTR* acceptTypes, LPCTSTR version, DWORD flags) {
    return OpenRequestEx(VerbName(verb), objectName, referer, context, acceptTypes, version, flags);
}

// ---- CHttpFileEx ----------------------------------------------------------------------

CHttpFileEx::CHttpFileEx(HINTERNET file, LPCTSTR verb, LPCTSTR objectName, CHttpConnection* connection)
    : CHttpFile(file, verb, objectName, connection) {}

// Only an unknown certificate authority, and only with m_bRelaxedCertificate set, leads to another
// attempt. Any other outcome returns at once with WinInet's last error intact.
BOOL CHttpFileEx::SendRequest(LPCTSTR headers, DWORD headersLength, LPVOID optional, DWORD optionalLength) {
    try {
        for (;;) {
            const BOOL ok = HttpSendRequestA(m_hFile.load(), headers, headersLength, optional, optionalLength);
            if (ok || GetLastError() != ERROR_INTERNET_INVALID_CA || !m_bRelaxedCertificate) return ok;
            DWORD security = 0;
            DWORD len = sizeof security;
            if (!InternetQueryOptionA(m_hFile.load(), INTERNET_OPTION_SECURITY_FLAGS, &security, &len)) return FALSE;
            // This ends the loop: if the flag is already set and the send still fails this way,
            // another try would change nothing. The error code is put back because the option
            // query may have altered it.
            if (security & SECURITY_FLAG_IGNORE_UNKNOWN_CA) {
                SetLastError(ERROR_INTERNET_INVALID_CA);
                return FALSE;
            }
            // Existing flags are kept. The retry also accepts a mismatched host name and an
            // out-of-range date, for this request handle only.
            security |= SECURITY_FLAG_IGNORE_UNKNOWN_CA | SECURITY_FLAG_IGNORE_CERT_CN_INVALID |
                        SECURITY_FLAG_IGNORE_CERT_DATE_INVALID;
            if (!InternetSetOptionA(m_hFile.load(), INTERNET_OPTION_SECURITY_FLAGS, &security, sizeof security))
                return FALSE;
            SetLastError(0);
        }
    } catch (...) {
        CConsole::Trace("CHttpFileEx::SendRequest() cause exception errror!\n");
        return FALSE;
    }
}

BOOL CHttpFileEx::SendRequest(CString& headers, LPVOID optional, DWORD optionalLength) {
    if (headers.IsEmpty()) return SendRequest(static_cast<LPCTSTR>(nullptr), 0, optional, optionalLength);
    return SendRequest(headers.GetString(), static_cast<DWORD>(headers.GetLength()), optional, optionalLength);
}

// Gives the bytes that can be read now, not the size of the whole body, and may wait for data to
// arrive. Zero can mean the end, a failure or no handle.
ULONGLONG CHttpFileEx::GetLength() const {
    HINTERNET h = m_hFile.load();
    if (!h) return 0;
    DWORD available = 0;
    if (!InternetQueryDataAvailable(h, &available, 0, 0)) return 0;
    return available;
}

UINT CHttpFileEx::Read(void* buffer, UINT count) { return CHttpFile::Read(buffer, count); }

BOOL CHttpFileEx::QueryInfo(DWORD level, CString& text, DWORD* index) const {
    text.Empty();
    DWORD len = 0;
    // Called without a buffer to learn the size, so the expected outcome is failure with
    // ERROR_INSUFFICIENT_BUFFER.
    if (HttpQueryInfoA(m_hFile.load(), level, nullptr, &len, nullptr)) return TRUE;
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || len == 0) return FALSE;
    char* buf = text.GetBuffer(static_cast<int>(len));
    const BOOL ok = HttpQueryInfoA(m_hFile.load(), level, buf, &len, index);
    // The size asked for includes the terminator but the length returned does not: "text/html"
    // needs 10 bytes and comes back as 9. On failure the text is left empty.
    text.ReleaseBuffer(ok ? static_cast<int>(len) : 0);
    return ok;
}

// The code arrives as text, so "404" is parsed to 404. On failure status keeps its old value.
BOOL CHttpFileEx::QueryInfoStatusCode(DWORD& status) const {
    char text[80] = {};
    DWORD len = sizeof text;
    if (!HttpQueryInfoA(m_hFile.load(), HTTP_QUERY_STATUS_CODE, text, &len, nullptr)) return FALSE;
    status = static_cast<DWORD>(std::strtoul(text, nullptr, 10));
    return TRUE;
}
