/*
 * Splits a camera URL into fixed-size fields, turns its host into at most four IPv4 address
 * strings, and tests whether a TCP port accepts a connection. ParseUrl fills the record and calls
 * ResolveHost; Probe then uses the first address and the port, so it has to come after them. Where
 * a startWinsock argument is 0, the caller must already have Winsock running.
 */
#include "CameraUrl.h"

#include <win/winsock.h>

#include <mfc/cstring.h>

#include <cstdlib>
#include <cstring>
#include <strings.h>

CCameraUrl::CCameraUrl() {
    // Clearing the whole object works only while the class holds nothing but plain arrays and
    // integers. A virtual method or a member with its own constructor would be overwritten.
    std::memset(this, 0, sizeof *this);
    m_nPort = -1;
}

int CCameraUrl::ParseUrl(const char* url, int startWinsock) {
    if (!url) return URL_E_NO_TEXT;
    char work[128];
    // Parsing writes terminators into this copy, so the caller's text stays unchanged.
    zyv::Utf8CopyToField(work, url);
    if (std::strlen(work) < 8) return URL_E_SHORT;
    *this = CCameraUrl();
    zyv::Utf8CopyToField(m_szUrl, work);
    char* sep = std::strstr(work, "://");
    if (!sep) {
        *this = CCameraUrl();
        return URL_E_NO_SCHEME;
    }
    *sep = '\0';
    zyv::Utf8CopyToField(m_szScheme, work);
    char* rest = sep + 3;
    // The path keeps its leading slash. Cutting it off first keeps an "@" or ":" in the path out
    // of the searches below.
    if (char* slash = std::strchr(rest, '/')) {
        zyv::Utf8CopyToField(m_szPath, slash);
        *slash = '\0';
    }
    char* host = rest;
    // The last "@" ends the credentials, so a password may contain one: "joe:a@b@cam:8080" gives
    // user "joe", password "a@b", host "cam" and port 8080.
    if (char* at = std::strrchr(rest, '@')) {
        *at = '\0';
        char* colon = std::strchr(rest, ':');
        if (std::strlen(rest) >= 3 && colon) {
            *colon = '\0';
            zyv::Utf8CopyToField(m_szUser, rest);
            zyv::Utf8CopyToField(m_szPassword, colon + 1);
        }
        host = at + 1;
    }
    if (char* colon = std::strchr(host, ':')) {
        *colon = '\0';
        // Text that is not a number gives port 0, which Probe rejects.
        m_nPort = std::atoi(colon + 1);
    } else if (strcasecmp(m_szScheme, "http") == 0) {
        m_nPort = 80;
    } else if (strcasecmp(m_szScheme, "rtsp") == 0) {
        m_nPort = 554;
    } else {
        m_nPort = -1;
    }
    zyv::Utf8CopyToField(m_szHost, host);
    ResolveHost(startWinsock);
    return URL_OK;
}

int CCameraUrl::ResolveHost(int startWinsock) {
    m_nAddressCount = 0;
    m_bResolvedByName = 0;
    // The first dot-separated component, looked for within seven characters.
    char first[8] = {};
    int n = 0;
    while (n < 7 && m_szHost[n] && m_szHost[n] != '.') {
        first[n] = m_szHost[n];
        ++n;
    }
    if (n == 0) return RESOLVE_E_NO_HOST;
    // A first component of one to three digits with a value of 1 to 255 marks a dotted address,
    // which is stored without a look-up. The rest is not checked here; inet_pton in ProbeTcpPort
    // refuses a malformed one. "cam1" goes to the look-up.
    bool digits = n <= 3;
    for (int i = 0; i < n && digits; ++i) digits = first[i] >= '0' && first[i] <= '9';
    const int value = digits ? std::atoi(first) : 0;
    if (digits && value >= 1 && value <= 255) {
        zyv::Utf8CopyToField(m_szAddress[0], m_szHost);
        m_nAddressCount = 1;
        return 0;
    }
    WSADATA wsa;
    if (startWinsock && WSAStartup(MAKEWORD(2, 2), &wsa) != 0) return RESOLVE_E_WINSOCK;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    const int rc = getaddrinfo(m_szHost, nullptr, &hints, &list);
    if (startWinsock) WSACleanup();
    if (rc != 0) return RESOLVE_E_LOOKUP;
    // The AF_INET hint is what makes the cast to sockaddr_in valid, and the limit of four matches
    // the rows of m_szAddress.
    for (addrinfo* a = list; a && m_nAddressCount < 4; a = a->ai_next) {
        const auto* sin = reinterpret_cast<const sockaddr_in*>(a->ai_addr);
        inet_ntop(AF_INET, &sin->sin_addr, m_szAddress[m_nAddressCount], sizeof m_szAddress[0]);
        ++m_nAddressCount;
    }
    freeaddrinfo(list);
    m_bResolvedByName = 1;
    return m_nAddressCount ? 0 : RESOLVE_E_NO_ADDRESS;
}

int CCameraUrl::Probe(int timeoutSeconds) const {
    if (m_nAddressCount < 1 || m_nPort <= 0) return PROBE_E_NO_ADDRESS;
    return ProbeTcpPort(m_szAddress[0], m_nPort, timeoutSeconds, 0);
}

int ProbeTcpPort(const char* address, int port, int timeoutSeconds, int startWinsock) {
    WSADATA wsa;
    if (startWinsock && WSAStartup(MAKEWORD(2, 2), &wsa) != 0) return PROBE_E_WINSOCK;
    int result = 0;
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) {
        result = PROBE_E_SOCKET;
    } else {
        // In non-blocking mode connect returns at once, so that WSAPoll below can limit the wait.
        u_long on = 1;
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(static_cast<u_short>(port));
        if (!address || inet_pton(AF_INET, address, &sa.sin_addr) != 1 || port < 1 || port > 65535) {
            result = PROBE_E_REFUSED;
        } else if (ioctlsocket(s, FIONBIO, &on) != 0) {
            result = PROBE_E_NONBLOCK;
        } else if (connect(s, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 &&
                   WSAGetLastError() != WSAEWOULDBLOCK && WSAGetLastError() != WSAEINPROGRESS) {
            result = PROBE_E_REFUSED;
        } else {
            WSAPOLLFD p{};
            p.fd = s;
            p.events = POLLWRNORM;
            const int n = WSAPoll(&p, 1, timeoutSeconds * 1000);
            if (n < 0) {
                result = PROBE_E_WAIT;
            } else if (n == 0) {
                result = PROBE_E_TIMEOUT;
            } else {
                // The poll also wakes up when the connect has failed, so SO_ERROR has to tell
                // success (0) from failure.
                int err = 0;
                int len = sizeof err;
                getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&err), &len);
                if (err != 0) result = PROBE_E_WAIT;
            }
            u_long off = 0;
            ioctlsocket(s, FIONBIO, &off);
        }
        closesocket(s);
    }
    if (startWinsock) WSACleanup();
    return result;
}
