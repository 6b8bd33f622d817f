// A small SNTP replier on a loopback port for the internet-time tests.
#pragma once

#include <quorlan/InternetTime.h>
#include <zyvtest/UdpReplier.h>

#include <cstdint>
#include <vector>

namespace sntptest {

// A reply to a request sent at `sent`: the server times t2 and t3 (whole seconds).
inline std::vector<uint8_t> Reply(NtpTimestamp sent, uint32_t t2, uint32_t t3, uint8_t mode = 4, uint8_t stratum = 2) {
    std::vector<uint8_t> r(kSntpPacketSize, 0);
    r[0] = static_cast<uint8_t>(0x18 | mode);
    r[1] = stratum;
    auto put = [&](size_t at, uint32_t s, uint32_t f) {
        for (int i = 0; i < 4; ++i) r[at + i] = static_cast<uint8_t>(s >> (24 - 8 * i));
        for (int i = 0; i < 4; ++i) r[at + 4 + i] = static_cast<uint8_t>(f >> (24 - 8 * i));
    };
    put(24, sent.seconds, sent.fraction);
    put(32, t2, 0);
    put(40, t3, 0);
    return r;
}

// The server: answers each request with what its function makes of it.
using Replier = zyvtest::UdpReplier;

inline NtpTimestamp TransmitOf(const uint8_t* request) {
    auto get = [&](size_t at) {
        return (uint32_t(request[at]) << 24) | (uint32_t(request[at + 1]) << 16) | (uint32_t(request[at + 2]) << 8) |
               uint32_t(request[at + 3]);
    };
    return {get(40), get(44)};
}

}  // namespace sntptest
