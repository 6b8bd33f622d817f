// The internet time of the date and time page: one SNTP exchange with a
// time server (UDP), its 48-byte request, the checks its reply must pass and
// the clock offset it gives.
#pragma once

#include <mfc/cstring.h>
#include <win/types.h>

#include <cstddef>
#include <cstdint>

#define IDS_INTERNET_TIME_FAILED 326  // "Internet time sync fail."
#define IDS_INTERNET_TIME_DONE 338    // "Internet time sync success."

// An NTP timestamp: seconds since 1900 and the binary fraction of a second.
struct NtpTimestamp {
    uint32_t seconds = 0;
    uint32_t fraction = 0;
    bool operator==(const NtpTimestamp& o) const { return seconds == o.seconds && fraction == o.fraction; }
};
NtpTimestamp NtpNow();
double NtpSeconds(const NtpTimestamp& t);

inline constexpr size_t kSntpPacketSize = 48;
// The client's request: 0x1B (version 3, client), zeros, and the transmit
// timestamp at bytes 40 to 47, big-endian.
void BuildSntpRequest(uint8_t (&out)[kSntpPacketSize], const NtpTimestamp& transmit);

// The reply's checks: at least 48 bytes, mode 4 (server), stratum 1 to 15,
// the originate timestamp equal to the request's transmit timestamp and a
// transmit timestamp that is not zero. On success the clock offset in
// seconds, ((T2 - T1) + (T3 - T4)) / 2.
bool ParseSntpReply(const uint8_t* data, size_t size, const NtpTimestamp& sent, const NtpTimestamp& arrival,
                    double* offset);

// The time servers offered (settings beside the install folder's value,
// "NtpServer1" and "NtpServer2"; "host" or "host:port").
CString NtpServerSetting(int index);
// Splits "host[:port]" (port 123 when none is given); false for a bad port.
bool SplitServerPort(const CString& text, CString* host, WORD* port);

// One exchange: resolves the server, sends the request, waits at most the
// time-out for a reply that passes the checks. False on any failure.
bool GetServerTime(const CString& server, WORD port, DWORD timeoutMs, double* offset);
