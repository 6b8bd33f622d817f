// Windows Sockets on POSIX sockets.
//
// The BSD calls are the system's own (socket, bind, listen, shutdown,
// getaddrinfo, ...). Where Winsock's form differs, an overload with the
// Winsock parameter types is declared here and is chosen by overload
// resolution: int* address lengths (accept, getsockname, getpeername,
// recvfrom, getsockopt), DWORD millisecond SO_RCVTIMEO/SO_SNDTIMEO, and the
// re-enabling of event selection by recv/send/accept/connect. send never
// raises SIGPIPE (Winsock reports WSAECONNRESET/WSAESHUTDOWN instead).
//
// Errors: after a failed BSD call WSAGetLastError() gives the WSAE* code for
// errno (a non-blocking connect in progress is WSAEWOULDBLOCK, as on
// Windows). WSASetLastError sets both that and GetLastError().
//
// select() is the POSIX call: give nfds as the highest socket + 1 (Linux
// fd_set is a bitmap of FD_SETSIZE sockets); WSAPoll has no such limit.
// in_addr has s_addr only (no S_un union).
#pragma once

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>  // gethostname

#include <concepts>
#include <cstddef>
#include <type_traits>

#include "win/error.h"
#include "win/sync.h"
#include "win/types.h"

// ---- start-up -----------------------------------------------------------------
#define WSADESCRIPTION_LEN 256
#define WSASYS_STATUS_LEN 128
struct WSADATA {
    WORD wVersion;
    WORD wHighVersion;
    unsigned short iMaxSockets;
    unsigned short iMaxUdpDg;
    char* lpVendorInfo;
    char szDescription[WSADESCRIPTION_LEN + 1];
    char szSystemStatus[WSASYS_STATUS_LEN + 1];
};
typedef WSADATA* LPWSADATA;

// 0 on success (a version above 2.2 is answered with 2.2); WSAVERNOTSUPPORTED
// for 0.x.
// Also sets SIGPIPE to be ignored when it has its default action.
int WSAStartup(WORD wVersionRequested, LPWSADATA lpWSAData);
int WSACleanup(void);

// ---- types ----------------------------------------------------------------------
typedef struct sockaddr SOCKADDR;
typedef struct sockaddr* PSOCKADDR;
typedef struct sockaddr* LPSOCKADDR;
typedef struct sockaddr_in SOCKADDR_IN;
typedef struct sockaddr_in* PSOCKADDR_IN;
typedef struct sockaddr_in* LPSOCKADDR_IN;
typedef struct sockaddr_in6 SOCKADDR_IN6;
typedef struct sockaddr_storage SOCKADDR_STORAGE;
typedef struct in_addr IN_ADDR;
typedef struct in_addr* PIN_ADDR;
typedef struct in_addr* LPIN_ADDR;
typedef struct hostent HOSTENT;
typedef struct hostent* PHOSTENT;
typedef struct hostent* LPHOSTENT;
typedef struct linger LINGER;
typedef struct timeval TIMEVAL;
typedef struct addrinfo ADDRINFOA;
typedef struct addrinfo* PADDRINFOA;
typedef struct pollfd WSAPOLLFD;
typedef struct pollfd* LPWSAPOLLFD;
typedef HANDLE WSAEVENT;
typedef HANDLE* LPWSAEVENT;
struct WSAPROTOCOL_INFOA;
typedef WSAPROTOCOL_INFOA* LPWSAPROTOCOL_INFOA;

#define SD_RECEIVE 0x00
#define SD_SEND 0x01
#define SD_BOTH 0x02
#ifndef INADDR_NONE
#define INADDR_NONE 0xffffffff
#endif

// ---- error codes ------------------------------------------------------------------
#define WSABASEERR 10000
#define WSAEINTR 10004L
#define WSAEBADF 10009L
#define WSAEACCES 10013L
#define WSAEFAULT 10014L
#define WSAEINVAL 10022L
#define WSAEMFILE 10024L
#define WSAEWOULDBLOCK 10035L
#define WSAEINPROGRESS 10036L
#define WSAEALREADY 10037L
#define WSAENOTSOCK 10038L
#define WSAEDESTADDRREQ 10039L
#define WSAEMSGSIZE 10040L
#define WSAEPROTOTYPE 10041L
#define WSAENOPROTOOPT 10042L
#define WSAEPROTONOSUPPORT 10043L
#define WSAESOCKTNOSUPPORT 10044L
#define WSAEOPNOTSUPP 10045L
#define WSAEPFNOSUPPORT 10046L
#define WSAEAFNOSUPPORT 10047L
#define WSAEADDRINUSE 10048L
#define WSAEADDRNOTAVAIL 10049L
#define WSAENETDOWN 10050L
#define WSAENETUNREACH 10051L
#define WSAENETRESET 10052L
#define WSAECONNABORTED 10053L
#define WSAECONNRESET 10054L
#define WSAENOBUFS 10055L
#define WSAEISCONN 10056L
#define WSAENOTCONN 10057L
#define WSAESHUTDOWN 10058L
#define WSAETOOMANYREFS 10059L
#define WSAETIMEDOUT 10060L
#define WSAECONNREFUSED 10061L
#define WSAELOOP 10062L
#define WSAENAMETOOLONG 10063L
#define WSAEHOSTDOWN 10064L
#define WSAEHOSTUNREACH 10065L
#define WSAENOTEMPTY 10066L
#define WSAEPROCLIM 10067L
#define WSAEUSERS 10068L
#define WSAEDQUOT 10069L
#define WSAESTALE 10070L
#define WSAEREMOTE 10071L
#define WSASYSNOTREADY 10091L
#define WSAVERNOTSUPPORTED 10092L
#define WSANOTINITIALISED 10093L
#define WSAEDISCON 10101L
#define WSAHOST_NOT_FOUND 11001L
#define WSATRY_AGAIN 11002L
#define WSANO_RECOVERY 11003L
#define WSANO_DATA 11004L
#define WSA_INVALID_HANDLE 6L
#define WSA_INVALID_PARAMETER 87L
#define WSA_NOT_ENOUGH_MEMORY 8L
#define WSA_OPERATION_ABORTED 995L
#define WSA_IO_INCOMPLETE 996L
#define WSA_IO_PENDING 997L

int WSAGetLastError(void);
void WSASetLastError(int iError);

// ---- socket calls in their Winsock form ---------------------------------------------
int closesocket(SOCKET s);
// FIONBIO (non-zero: non-blocking; making an event-selected socket blocking
// fails with WSAEINVAL) and FIONREAD (bytes readable).
int ioctlsocket(SOCKET s, long cmd, u_long* argp);

namespace zyv::wsa {
int Recv(SOCKET s, char* buf, int len, int flags);
int RecvFrom(SOCKET s, char* buf, int len, int flags, struct sockaddr* from, int* fromlen);
int Send(SOCKET s, const char* buf, int len, int flags);
int SendTo(SOCKET s, const char* buf, int len, int flags, const struct sockaddr* to, int tolen);
SOCKET Accept(SOCKET s, struct sockaddr* addr, int* addrlen);
int Connect(SOCKET s, const struct sockaddr* name, int namelen);
// The second half of Connect: tells the event selection what the POSIX
// connect() on s gave (its result and errno). Connect calls it at once; the
// caller's thread may be held up between the two while the selection finds
// the connection on its own.
void NoteConnectResult(SOCKET s, int result, int error);
int GetSockOpt(SOCKET s, int level, int optname, char* optval, int* optlen);
int SetSockOpt(SOCKET s, int level, int optname, const char* optval, int optlen);
int GetSockName(SOCKET s, struct sockaddr* name, int* namelen);
int GetPeerName(SOCKET s, struct sockaddr* name, int* namelen);

template <class P>
concept IntLenPtr = std::same_as<P, int*> || std::same_as<P, std::nullptr_t> || std::integral<P>;
template <class P>
int* AsIntLen(P p) {
    if constexpr (std::same_as<P, int*>) return p;
    else return nullptr;  // a null pointer constant
}
}  // namespace zyv::wsa

// Chosen over the POSIX declarations for Winsock-style arguments (char
// buffers, int lengths); the POSIX forms remain for void*/size_t callers.
template <std::integral N>
inline int recv(SOCKET s, char* buf, N len, int flags) {
    return zyv::wsa::Recv(s, buf, (int)len, flags);
}
template <std::integral N, zyv::wsa::IntLenPtr L>
inline int recvfrom(SOCKET s, char* buf, N len, int flags, struct sockaddr* from, L fromlen) {
    return zyv::wsa::RecvFrom(s, buf, (int)len, flags, from, zyv::wsa::AsIntLen(fromlen));
}
template <std::integral N>
inline int send(SOCKET s, const char* buf, N len, int flags) {
    return zyv::wsa::Send(s, buf, (int)len, flags);
}
template <std::integral N, std::integral T>
inline int sendto(SOCKET s, const char* buf, N len, int flags, const struct sockaddr* to, T tolen) {
    return zyv::wsa::SendTo(s, buf, (int)len, flags, to, (int)tolen);
}
template <zyv::wsa::IntLenPtr L>
inline SOCKET accept(SOCKET s, struct sockaddr* addr, L addrlen) {
    return zyv::wsa::Accept(s, addr, zyv::wsa::AsIntLen(addrlen));
}
template <std::integral N>
inline int connect(SOCKET s, const struct sockaddr* name, N namelen) {
    return zyv::wsa::Connect(s, name, (int)namelen);
}
inline int getsockopt(SOCKET s, int level, int optname, char* optval, int* optlen) {
    return zyv::wsa::GetSockOpt(s, level, optname, optval, optlen);
}
template <std::integral N>
inline int setsockopt(SOCKET s, int level, int optname, const char* optval, N optlen) {
    return zyv::wsa::SetSockOpt(s, level, optname, optval, (int)optlen);
}
inline int getsockname(SOCKET s, struct sockaddr* name, int* namelen) {
    return zyv::wsa::GetSockName(s, name, namelen);
}
inline int getpeername(SOCKET s, struct sockaddr* name, int* namelen) {
    return zyv::wsa::GetPeerName(s, name, namelen);
}

int WSAPoll(LPWSAPOLLFD fdArray, ULONG fds, INT timeout);

// "a.b.c.d" or "a.b.c.d:port" for AF_INET; IPv6 literals ("[addr]:port")
// for AF_INET6. *lpAddressLength too small: WSAEFAULT and the size needed.
INT WSAStringToAddressA(LPSTR AddressString, INT AddressFamily, LPWSAPROTOCOL_INFOA lpProtocolInfo,
                        LPSOCKADDR lpAddress, LPINT lpAddressLength);
#define WSAStringToAddress WSAStringToAddressA
INT WSAAddressToStringA(LPSOCKADDR lpsaAddress, DWORD dwAddressLength, LPWSAPROTOCOL_INFOA lpProtocolInfo,
                        LPSTR lpszAddressString, LPDWORD lpdwAddressStringLength);
#define WSAAddressToString WSAAddressToStringA

// ---- event selection ----------------------------------------------------------------
#define FD_READ_BIT 0
#define FD_READ (1 << FD_READ_BIT)
#define FD_WRITE_BIT 1
#define FD_WRITE (1 << FD_WRITE_BIT)
#define FD_OOB_BIT 2
#define FD_OOB (1 << FD_OOB_BIT)
#define FD_ACCEPT_BIT 3
#define FD_ACCEPT (1 << FD_ACCEPT_BIT)
#define FD_CONNECT_BIT 4
#define FD_CONNECT (1 << FD_CONNECT_BIT)
#define FD_CLOSE_BIT 5
#define FD_CLOSE (1 << FD_CLOSE_BIT)
#define FD_MAX_EVENTS 10
#define FD_ALL_EVENTS ((1 << FD_MAX_EVENTS) - 1)

struct WSANETWORKEVENTS {
    LONG lNetworkEvents;
    int iErrorCode[FD_MAX_EVENTS];
};
typedef WSANETWORKEVENTS* LPWSANETWORKEVENTS;

#define WSA_INVALID_EVENT ((WSAEVENT) nullptr)
#define WSA_MAXIMUM_WAIT_EVENTS MAXIMUM_WAIT_OBJECTS
#define WSA_WAIT_FAILED WAIT_FAILED
#define WSA_WAIT_EVENT_0 WAIT_OBJECT_0
#define WSA_WAIT_IO_COMPLETION WAIT_IO_COMPLETION
#define WSA_WAIT_TIMEOUT WAIT_TIMEOUT
#define WSA_INFINITE INFINITE

// A WSA event is an ordinary manual-reset event (any event handle works).
WSAEVENT WSACreateEvent(void);
BOOL WSACloseEvent(WSAEVENT hEvent);
BOOL WSASetEvent(WSAEVENT hEvent);
BOOL WSAResetEvent(WSAEVENT hEvent);
DWORD WSAWaitForMultipleEvents(DWORD cEvents, const WSAEVENT* lphEvents, BOOL fWaitAll, DWORD dwTimeout,
                               BOOL fAlertable);

// Makes the socket non-blocking and records the selected network events for
// it, setting hEventObject when one is recorded. As in Winsock an event is
// recorded once and is re-enabled by the call that consumes it: FD_READ by
// recv/recvfrom (recorded again while data remains), FD_WRITE by a send
// that would block, FD_ACCEPT by accept; FD_CONNECT and FD_CLOSE are
// recorded once. lNetworkEvents 0 cancels the selection. An accepted socket
// inherits its listening socket's selection.
int WSAEventSelect(SOCKET s, WSAEVENT hEventObject, LONG lNetworkEvents);
// Reads and clears the recorded events (and their error codes, WSAE*
// values); resets hEventObject when given.
int WSAEnumNetworkEvents(SOCKET s, WSAEVENT hEventObject, LPWSANETWORKEVENTS lpNetworkEvents);
