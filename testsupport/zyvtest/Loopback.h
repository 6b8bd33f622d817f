// A socket bound to a free port of the loopback address, for the peers the
// tests put up.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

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

}  // namespace zyvtest
