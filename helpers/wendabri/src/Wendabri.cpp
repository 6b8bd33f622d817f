/*
 * Passes the client's calls on to one CRecorderSearch, which SetParentWnd creates; until then the
 * calls that return int give 0 and do nothing. Loading the library first checks that Windows
 * Sockets 2.2 can be started.
 */
#include "wendabri/Wendabri.h"

#include <cstdlib>
#include <new>

#include <win/winsock.h>
#include <zyvcommon/Console.h>

#include "DeviceBroadCast.h"

namespace {
// Socket support is checked when the library is loaded; without it the
// program that links the library does not start.
struct SocketSupport {
    SocketSupport() {
        WSADATA wsa;
        if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) {
            CConsole::Trace("Wendabri: Windows Sockets could not be initialised\n");
            std::abort();
        }
        // WSAStartup calls are counted, so the check gives back the one it took.
        WSACleanup();
    }
};
const SocketSupport g_socketSupport;
}  // namespace

CWendabri::CWendabri() : m_pSearch(nullptr) {}

CWendabri::~CWendabri() {
    delete m_pSearch;
    m_pSearch = nullptr;
}

void CWendabri::SetParentWnd(HWND hParent) {
    if (m_pSearch) {
        m_pSearch->SetParent(hParent);
        return;
    }
    // When memory runs out m_pSearch stays null, and a later SetParentWnd tries again.
    m_pSearch = new (std::nothrow) CRecorderSearch(hParent);
}

int CWendabri::InitSocket() {
    if (!m_pSearch) return 0;
    return m_pSearch->Open() ? 1 : 0;
}

int CWendabri::Send() {
    if (!m_pSearch) return 0;
    // Open replaces a socket that is already open, so a search can follow Stop or Cleanup without
    // InitSocket.
    if (!m_pSearch->Open()) return 0;
    m_pSearch->StartSearch();
    return 1;
}

int CWendabri::Stop() {
    if (!m_pSearch) return 0;
    m_pSearch->StopSearch();
    return 1;
}

int CWendabri::CloseSocket() {
    if (!m_pSearch) return 0;
    m_pSearch->Close();
    return 1;
}

int CWendabri::Cleanup() { return CloseSocket(); }

int CWendabri::SetDestination(LPCSTR lpszAddress, WORD nPort, WORD nLocalPort) {
    if (!m_pSearch) return 0;
    return m_pSearch->SetDestination(lpszAddress, nPort, nLocalPort) ? 1 : 0;
}

int CWendabri::SetCompletionDelay(DWORD dwMilliseconds) {
    if (!m_pSearch) return 0;
    m_pSearch->SetCompletionDelay(dwMilliseconds);
    return 1;
}
