// Thin classes over the MFC internet classes that report failures of
// opening, sending and asking for available data by return value instead
// of by exception, read the HTTP status from its text, and may retry a send
// once after an unknown-authority certificate error.
#pragma once

#include <mfc/afxinet.h>

class CHttpFileEx;

class CInternetSessionEx : public CInternetSession {
public:
    CInternetSessionEx(LPCTSTR agent = nullptr, DWORD_PTR context = 1, DWORD accessType = PRE_CONFIG_INTERNET_ACCESS,
                       LPCTSTR proxy = nullptr, LPCTSTR proxyBypass = nullptr, DWORD flags = 0);
    ~CInternetSessionEx() override;

    // A new connection with the session's context; the caller deletes it.
    // Null only when memory runs out; a platform failure is thrown as
    // CInternetException by the connection's constructor.
    class CHttpConnectionEx* GetHttpConnectionEx(LPCTSTR server, INTERNET_PORT port = INTERNET_INVALID_PORT_NUMBER,
                                                 LPCTSTR user = nullptr, LPCTSTR password = nullptr);
    // The same; the flags have no effect.
    class CHttpConnectionEx* GetHttpConnectionEx(LPCTSTR server, DWORD flags, INTERNET_PORT port, LPCTSTR user,
                                                 LPCTSTR password);
};

class CHttpConnectionEx : public CHttpConnection {
public:
    CHttpConnectionEx(CInternetSession* session, LPCTSTR server, INTERNET_PORT port = INTERNET_INVALID_PORT_NUMBER,
                      LPCTSTR user = nullptr, LPCTSTR password = nullptr, DWORD_PTR context = 1);

    // Null (the error in the thread's last error) when the request cannot
    // be opened. A context of 1 means the connection's own; a null version
    // means "HTTP/1.0". The caller deletes the file.
    CHttpFileEx* OpenRequestEx(LPCTSTR verb, LPCTSTR objectName, LPCTSTR referer = nullptr, DWORD_PTR context = 1,
                               LPCTSTR* acceptTypes = nullptr, LPCTSTR version = nullptr,
                               DWORD flags = INTERNET_FLAG_EXISTING_CONNECT);
    // verb indexes the verb table (0 POST, 1 GET, 2 HEAD, 3 PUT, 4 LINK,
    // 5 DELETE, 6 UNLINK); any other index gives the empty verb.
    CHttpFileEx* OpenRequestEx(int verb, LPCTSTR objectName, LPCTSTR referer = nullptr, DWORD_PTR context = 1,
                               LPCTSTR* acceptTypes = nullptr, LPCTSTR version = nullptr,
                               DWORD flags = INTERNET_FLAG_EXISTING_CONNECT);

    static LPCTSTR VerbName(int verb);
};

class CHttpFileEx : public CHttpFile {
public:
    CHttpFileEx(HINTERNET file, LPCTSTR verb, LPCTSTR objectName, CHttpConnection* connection);

    // Never throws; FALSE leaves the error in the thread's last error.
    BOOL SendRequest(LPCTSTR headers = nullptr, DWORD headersLength = 0, LPVOID optional = nullptr,
                     DWORD optionalLength = 0);
    BOOL SendRequest(CString& headers, LPVOID optional = nullptr, DWORD optionalLength = 0);

    // The bytes that can be read now; 0 without a handle, at the end of the
    // data (last error 0) or on a failure (last error set). Never throws.
    ULONGLONG GetLength() const override;
    UINT Read(void* buffer, UINT count) override;

    BOOL QueryInfo(DWORD level, CString& text, DWORD* index = nullptr) const;
    BOOL QueryInfo(DWORD level, LPVOID buffer, LPDWORD length, LPDWORD index = nullptr) const {
        return CHttpFile::QueryInfo(level, buffer, length, index);
    }
    // FALSE, status unchanged, when the status cannot be read.
    BOOL QueryInfoStatusCode(DWORD& status) const;

    // With the relaxed-certificate option on, a send that fails because the
    // server's certificate comes from an unknown authority is repeated once
    // with the certificate checks relaxed. Off unless set.
    void SetRelaxedCertificate(BOOL relaxed) { m_bRelaxedCertificate = relaxed; }
    BOOL GetRelaxedCertificate() const { return m_bRelaxedCertificate; }

private:
    friend class CHttpConnectionEx;
    void SetContext(DWORD_PTR context) { m_dwContext = context; }

    BOOL m_bRelaxedCertificate = FALSE;
};
