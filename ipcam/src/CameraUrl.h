// The camera address of a session: URL parts, resolved addresses, and the
// TCP probe of a port.
#pragma once

#include <cstddef>

// Result codes of the URL record and the probe.
enum CameraUrlResult : int {
    URL_OK = 0,
    URL_E_NO_TEXT = -1,
    URL_E_SHORT = -2,          // fewer than 8 characters
    URL_E_NO_SCHEME = -3,      // no "://"
    RESOLVE_E_NO_HOST = -126,  // no first host component
    RESOLVE_E_WINSOCK = -127,
    RESOLVE_E_LOOKUP = -128,  // the name look-up failed
    RESOLVE_E_NO_ADDRESS = -129,
    PROBE_E_WINSOCK = -101,
    PROBE_E_SOCKET = -102,
    PROBE_E_NONBLOCK = -103,
    PROBE_E_REFUSED = -104,     // the connect failed at once
    PROBE_E_WAIT = -105,        // the wait failed (or the connect failed while waiting)
    PROBE_E_TIMEOUT = -106,     // not connected within the time-out
    PROBE_E_NO_ADDRESS = -107,  // the URL record has no address or no port
};

class CCameraUrl {
public:
    CCameraUrl();
    // Splits the URL (at most 127 characters are kept) and resolves its host;
    // the resolution's result is not returned (an unresolved host shows as
    // -107 when it is probed).
    int ParseUrl(const char* url, int startWinsock);
    int ResolveHost(int startWinsock);
    // Probes the first address at the port.
    int Probe(int timeoutSeconds) const;

    char m_szUrl[128];
    char m_szScheme[8];
    char m_szHost[64];
    char m_szPath[64];
    char m_szUser[32];
    char m_szPassword[32];
    int m_nPort;
    char m_szAddress[4][16];
    int m_nAddressCount;
    int m_bResolvedByName;
};

// 0 when a TCP connection to the dotted address and port was accepted within
// the time-out in seconds, else -101..-106.
int ProbeTcpPort(const char* address, int port, int timeoutSeconds, int startWinsock);
