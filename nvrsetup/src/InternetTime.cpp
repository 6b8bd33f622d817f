/*
 * Asks a time server over UDP how far the local clock is off, using SNTP packets. GetServerTime
 * notes the sending time, sends the packet from BuildSntpRequest, waits for one datagram and gives
 * it to ParseSntpReply with the arrival time. The sending time must be the very value put in the
 * packet, since the server's echo of it ties the reply to the request. The local clock is only
 * read, never set.
 */
#include <quorlan/InternetTime.h>

#include <quorlan/Quorlan.h>

#include <win/registry.h>
#include <win/winsock.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

namespace {

// Seconds from 1900, where NTP counting starts, to 1970: 70 years with 17 leap days are 25567 days
// of 86400 seconds.
constexpr uint64_t kUnixToNtp = 2208988800ull;

uint32_t Get32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}
void Put32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}
NtpTimestamp GetStamp(const uint8_t* p) { return {Get32(p), Get32(p + 4)}; }

}  // namespace

NtpTimestamp NtpNow() {
    using namespace std::chrono;
    const auto since = system_clock::now().time_since_epoch();
    const auto secs = duration_cast<seconds>(since);
    const auto micros = duration_cast<microseconds>(since - secs).count();
    NtpTimestamp t;
    // The cast keeps the low 32 bits, so the count starts again at zero in 2036, as NTP's own
    // seconds do.
    t.seconds = static_cast<uint32_t>(static_cast<uint64_t>(secs.count()) + kUnixToNtp);
    // Scales microseconds to units of 1/2^32 second: 500000 becomes 2147483648. The shifted value
    // stays below 2^52, so 64 bits hold it.
    t.fraction = static_cast<uint32_t>((static_cast<uint64_t>(micros) << 32) / 1000000u);
    return t;
}

double NtpSeconds(const NtpTimestamp& t) { return double(t.seconds) + double(t.fraction) / 4294967296.0; }

void BuildSntpRequest(uint8_t (&out)[kSntpPacketSize], const NtpTimestamp& transmit) {
    std::memset(out, 0, sizeof out);
    out[0] = 0x1B;  // leap indicator 0, version 3, mode 3 (client)
    // The transmit stamp sits at byte 40; a server returns it at byte 24, where ParseSntpReply
    // looks for it.
    Put32(out + 40, transmit.seconds);
    Put32(out + 44, transmit.fraction);
}

// Writes the offset only on success, and offset may be null if the caller wants just the checks.
bool ParseSntpReply(const uint8_t* data, size_t size, const NtpTimestamp& sent, const NtpTimestamp& arrival,
                    double* offset) {
    if (!data || size < kSntpPacketSize) return false;
    if ((data[0] & 0x07) != 4) return false;        // not a server's answer
    if (data[1] < 1 || data[1] > 15) return false;  // unsynchronised or a kiss-of-death
    const NtpTimestamp t1 = GetStamp(data + 24), t2 = GetStamp(data + 32), t3 = GetStamp(data + 40);
    if (!(t1 == sent)) return false;  // an answer to another request, or forged
    if (t3.seconds == 0 && t3.fraction == 0) return false;
    // A positive offset means the server is ahead. With sent 100, received 105, answered 106 and
    // arrival 103, it is (5 + 3) / 2 = 4 seconds; the travel time cancels out if both ways take
    // equally long.
    if (offset)
        *offset = ((NtpSeconds(t2) - NtpSeconds(t1)) + (NtpSeconds(t3) - NtpSeconds(arrival))) / 2.0;
    return true;
}

CString NtpServerSetting(int index) {
    static const char* const defaults[] = {"time.windows.com", "time.nist.gov"};
    if (index < 0 || index > 1) return CString();
    char name[16];
    std::snprintf(name, sizeof name, "NtpServer%d", index + 1);
    return ReadProductSetting(name, defaults[index]);
}

// Splits "host:port" at the last colon; without a colon the port is 123, the NTP port. Both
// pointers must be valid, and both targets are written even when the result is false.
bool SplitServerPort(const CString& text, CString* host, WORD* port) {
    const int colon = text.ReverseFind(':');
    *port = 123;
    if (colon < 0) {
        *host = text;
        return !text.IsEmpty();
    }
    *host = text.Left(colon);
    const CString digits = text.Mid(colon + 1);
    // At most five digits keep the value within 99999, so atol cannot overflow before the range
    // check.
    if (host->IsEmpty() || digits.IsEmpty() || digits.GetLength() > 5) return false;
    for (int i = 0; i < digits.GetLength(); ++i)
        if (digits[i] < '0' || digits[i] > '9') return false;
    const long value = std::atol(digits);
    if (value < 1 || value > 65535) return false;
    *port = static_cast<WORD>(value);
    return true;
}

bool GetServerTime(const CString& server, WORD port, DWORD timeoutMs, double* offset) {
    if (server.IsEmpty()) return false;
    addrinfo hints{}, *res = nullptr;
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    char service[8];
    std::snprintf(service, sizeof service, "%u", port);
    if (getaddrinfo(server, service, &hints, &res) != 0 || !res) return false;
    const SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    bool ok = false;
    // Connecting a UDP socket sends nothing, but it fixes the peer, so send needs no address and
    // recv takes datagrams from that peer only.
    if (s != INVALID_SOCKET && connect(s, res->ai_addr, res->ai_addrlen) == 0) {
        uint8_t request[kSntpPacketSize];
        const NtpTimestamp sent = NtpNow();
        BuildSntpRequest(request, sent);
        if (send(s, reinterpret_cast<const char*>(request), sizeof request, 0) == static_cast<int>(sizeof request)) {
            // The first reply decides: one that fails the checks is a failure.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
            for (;;) {
                // The remaining time is worked out afresh on each round, so a poll that ends early
                // does not lengthen the wait. The steady clock keeps a change of the system time
                // from moving the deadline.
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                      deadline - std::chrono::steady_clock::now())
                                      .count();
                if (left <= 0) {
                    // No socket call has failed here, so the reason is set by hand.
                    WSASetLastError(WSAETIMEDOUT);
                    break;
                }
                pollfd p{static_cast<int>(s), POLLIN, 0};
                if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
                uint8_t reply[68] = {};
                const int got = recv(s, reinterpret_cast<char*>(reply), sizeof reply, 0);
                // The arrival time is taken right after recv, because any delay would go into the
                // offset.
                const NtpTimestamp arrival = NtpNow();
                ok = got >= 0 && ParseSntpReply(reply, static_cast<size_t>(got), sent, arrival, offset);
                break;
            }
        }
    }
    if (s != INVALID_SOCKET) closesocket(s);
    freeaddrinfo(res);
    return ok;
}
