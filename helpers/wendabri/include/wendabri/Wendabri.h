// Wendabri: the search for the recorders on the local network.
//
// A search broadcasts one discovery request (UDP, to port 12345, answered to
// port 12346) and reports every recorder that answers to the parent window
// with synchronous messages; a fixed time after the start or after the last
// recorder found it reports that the search is complete and closes its socket.
//
// The parent window receives (sent, the data valid only during the call):
//   WM_LANSEARCHRESULT  wParam -> DWORD LANSEARCH_REPLY,    lParam -> tagLanRecorderInfo
//   WM_LANSEARCHRESULT  wParam -> DWORD LANSEARCH_COMPLETE, lParam 0
//   WM_LANSEARCHSTATUS  wParam -> DWORD[2] {LANSEARCH_REPLY, status}, lParam 0
#pragma once

#include <cstddef>

#include <win/types.h>

#ifndef WM_LANSEARCHRESULT
#define WM_LANSEARCHRESULT 7024
#endif
#ifndef WM_LANSEARCHSTATUS
#define WM_LANSEARCHSTATUS 7025
#endif
#ifndef LANSEARCH_REPLY
#define LANSEARCH_REPLY 0x10001
#endif
#ifndef LANSEARCH_COMPLETE
#define LANSEARCH_COMPLETE 0x10002
#endif

// One recorder as it answered, in host order; every text is zero-terminated
// within its field.
struct tagLanRecorderInfo {
    char IP[18];
    WORD Port;
    char MAC[20];
    DWORD Model;
    char Text[32];
    DWORD CameraCnt;
};
static_assert(sizeof(tagLanRecorderInfo) == 80);
static_assert(offsetof(tagLanRecorderInfo, Port) == 18);
static_assert(offsetof(tagLanRecorderInfo, MAC) == 20);
static_assert(offsetof(tagLanRecorderInfo, Model) == 40);
static_assert(offsetof(tagLanRecorderInfo, Text) == 44);
static_assert(offsetof(tagLanRecorderInfo, CameraCnt) == 76);

class CRecorderSearch;

class CWendabri {
public:
    CWendabri();
    virtual ~CWendabri();
    CWendabri(const CWendabri&) = delete;
    CWendabri& operator=(const CWendabri&) = delete;

    // Creates the search for that parent window. A second call gives the
    // existing search the new parent window.
    void SetParentWnd(HWND hParent);

    // 0 without a search object; otherwise opens the socket: 1 when ready.
    int InitSocket();
    // 0 without a search object or when the socket can't be opened; otherwise
    // starts a search and returns 1 (whether or not the request left).
    int Send();
    // 0 without a search object; otherwise stops delivering, then 1.
    int Stop();
    // One operation under two names: closes the socket; 0 without a search object.
    int CloseSocket();
    int Cleanup();

    // Where the request goes and which local port the answers come to. By
    // default 255.255.255.255 port 12345, answers to port 12346; a local port
    // 0 takes any free one. 0 without a search object or for an address
    // that is not a dotted IPv4 address. Takes effect at the next open.
    int SetDestination(LPCSTR lpszAddress, WORD nPort, WORD nLocalPort);
    // Milliseconds without a new recorder after which the search is complete
    // (30,000 by default). 0 without a search object.
    int SetCompletionDelay(DWORD dwMilliseconds);

private:
    CRecorderSearch* m_pSearch;
};
