/*
 * Opens, reads and tears down one HTTP GET through the MFC internet classes. Open stores each
 * object in its member as soon as it exists, so after a failure at any step Close releases just
 * what was made. Abort and Close are separate because a reader on another thread may still be
 * using the file object.
 */
#include "LongGet.h"

#include <mfc/afxinet.h>

#include <cstdio>

bool CLongGet::Open(const char* agent, const char* host, int port, const char* user, const char* password,
                    const char* path, const char* cookieName, const char* cookieValue) {
    Close();
    try {
        m_pSession = new CInternetSession(agent, 1, PRE_CONFIG_INTERNET_ACCESS);
        m_pConnection = m_pSession->GetHttpConnection(host, static_cast<INTERNET_PORT>(port), user, password);
        m_pFile = m_pConnection->OpenRequest(CHttpConnection::HTTP_VERB_GET, path, nullptr, 1, nullptr, nullptr,
                                             INTERNET_FLAG_EXISTING_CONNECT);
        // Stored before SendRequest, so that the request already carries it.
        if (cookieName) {
            char url[256];
            std::snprintf(url, sizeof url, "http://%s:%d%s", host, port, path);
            InternetSetCookie(url, cookieName, cookieValue);
        }
        m_pFile->SendRequest();
        DWORD status = 0;
        m_pFile->QueryInfoStatusCode(status);
        if (status == 200) return true;
    } catch (CInternetException* e) {
        e->Delete();
    }
    Close();
    return false;
}

// Closes from the request up to the session and keeps the pointers, as a Read being ended still
// works on its object.
void CLongGet::Abort() {
    if (m_pFile) m_pFile->Close();
    if (m_pConnection) m_pConnection->Close();
    if (m_pSession) m_pSession->Close();
}

// Deletes the object that Read works on, so the reading thread should have left Read first.
void CLongGet::Close() {
    Abort();
    delete m_pFile;
    m_pFile = nullptr;
    delete m_pConnection;
    m_pConnection = nullptr;
    delete m_pSession;
    m_pSession = nullptr;
}

int CLongGet::Read(void* buffer, int count) {
    CHttpFile* file = m_pFile;
    if (!file) return 0;
    try {
        return static_cast<int>(file->Read(buffer, static_cast<UINT>(count)));
    } catch (CInternetException* e) {
        e->Delete();
        return -1;
    }
}
