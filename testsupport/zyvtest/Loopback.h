// A socket bound to a free port of the loopback address, for the peers the
// tests put up; a free port for a peer that binds it itself.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <random>

namespace zyvtest {

// A socket of the type (SOCK_STREAM or SOCK_DGRAM, flags allowed) bound to
// 127.0.0.1 on a port the kernel picks; *port is that port and *address, if
// given, the whole address. -1 (and port 0) when the socket cannot be made.
// A stream socket still has to be put to listen.
inline int BindLoopback(int type, std::uint16_t* port, sockaddr_in* address = nullptr) {
    *port = 0;
    const int fd = ::socket(AF_INET, type, 0);
    if (fd < 0) return -1;
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof sa;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0) {
        ::close(fd);
        return -1;
    }
    *port = ntohs(sa.sin_port);
    if (address) *address = sa;
    return fd;
}

// A loopback port of the type, free now, for a peer that must be told its
// port before it binds it (another program, a configuration file): taken
// below the range the kernel hands out to passing sockets, so that no
// outgoing connection or datagram socket takes it before the peer binds it.
// 0 when none was found.
inline std::uint16_t FreePortBelowPassingRange(int type) {
    unsigned low = 32768;
    std::ifstream("/proc/sys/net/ipv4/ip_local_port_range") >> low;
    const unsigned first = low > 11000 ? 10000 : 1024, last = low > 11000 ? low - 1 : 65535;
    std::random_device rd;
    for (int attempt = 0; attempt < 200; ++attempt) {
        const int fd = ::socket(AF_INET, type, 0);
        if (fd < 0) return 0;
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const auto port = static_cast<std::uint16_t>(first + rd() % (last - first + 1));
        sa.sin_port = htons(port);
        const bool free = ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
        ::close(fd);
        if (free) return port;
    }
    return 0;
}

}  // namespace zyvtest
