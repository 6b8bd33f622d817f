// The bytes of the library's RTSP client: requests, replies, session
// descriptions, authentication, RTP and RTCP packets, and the depacketising
// of MP4V-ES, JPEG and PCMU. Pure functions over the bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace rtsp {

struct Reply {
    int status = 0;
    int cseq = -1;
    std::string session;       // without its ";timeout=" part
    std::string authenticate;  // the WWW-Authenticate value
    std::string contentBase;
    std::string transport;
    std::string body;
};

constexpr std::size_t kMaxReplyHead = 8192;
constexpr std::size_t kMaxReplyBody = 65536;

// One reply at the start of the bytes: the bytes it takes, 0 when it is not
// complete yet, -1 when the bytes are no RTSP reply (or one over the limits).
long ParseReply(const char* data, std::size_t n, Reply* out);

// An interleaved frame ('$', channel, 16-bit length): the bytes it takes,
// 0 when not complete, -1 when the bytes do not begin one.
long ParseInterleaved(const unsigned char* data, std::size_t n, int* channel, const unsigned char** payload,
                      std::size_t* length);

struct SdpMedia {
    std::string medium;  // "video", "audio", ...
    int payloadType = -1;
    std::string codec;  // from a=rtpmap, e.g. "MP4V-ES", "JPEG", "PCMU"
    int clockRate = 0;
    std::string control;
    std::string config;  // fmtp config=..., hex
};
struct Sdp {
    std::string control;
    std::vector<SdpMedia> media;
};
// False when the text holds no media description.
bool ParseSdp(const std::string& text, Sdp* out);
// A control attribute against the base URL ("*" or empty: the base itself).
std::string ResolveControl(const std::string& base, const std::string& control);

struct RtpPacket {
    bool marker = false;
    int payloadType = 0;
    std::uint16_t sequence = 0;
    std::uint32_t timestamp = 0;
    std::uint32_t ssrc = 0;
    const unsigned char* payload = nullptr;
    std::size_t length = 0;
};
// False for bytes that are no RTP version 2 packet.
bool ParseRtp(const unsigned char* data, std::size_t n, RtpPacket* out);
// True when a compound RTCP packet holds a BYE.
bool RtcpHasBye(const unsigned char* data, std::size_t n);

std::string Base64(const std::string& in);
std::string Md5Hex(const std::string& text);
// The Authorization header line (ending in CR LF) answering a challenge
// ("Basic realm=..." or "Digest realm=..., nonce=...") for method and uri;
// empty without a challenge or credentials.
std::string AuthorizationLine(const std::string& challenge, const std::string& user, const std::string& password,
                              const std::string& method, const std::string& uri);

// Splits "rtsp://user:password@host:port/path" into the URL without the
// credentials and the credentials.
void SplitCredentials(const std::string& url, std::string* bare, std::string* user, std::string* password);

// Packets of one stream back in sequence order over UDP: a packet is held
// until its predecessors came or it has waited the window.
class Reorder {
public:
    explicit Reorder(std::int64_t windowUs = 1000000) : m_windowUs(windowUs) {}
    // Takes a packet's bytes; the packets now due go to out, in order.
    void Push(std::vector<unsigned char> packet, std::uint16_t sequence, std::int64_t nowUs,
              std::vector<std::vector<unsigned char>>* out);
    void Flush(std::int64_t nowUs, std::vector<std::vector<unsigned char>>* out);

private:
    struct Held {
        std::vector<unsigned char> bytes;
        std::int64_t since;
    };
    std::int64_t m_windowUs;
    bool m_started = false;
    std::uint16_t m_next = 0;
    std::map<std::uint16_t, Held> m_held;  // keyed by distance from m_next
};

// MP4V-ES: payloads up to the marker bit make one frame.
class Mp4vAssembler {
public:
    // True with the frame when the packet ends one.
    bool Add(const RtpPacket& p, std::string* frame);

private:
    std::string m_frame;
    std::uint32_t m_timestamp = 0;
};

// JPEG over RTP: the picture with its headers rebuilt from the payload
// header's type, quality, size and tables.
class JpegAssembler {
public:
    bool Add(const RtpPacket& p, std::string* frame);

private:
    std::string m_scan;
    std::string m_header;
    std::uint32_t m_timestamp = 0;
    bool m_started = false;
};
// The headers of a JPEG picture: SOI, tables, frame and scan headers.
std::string MakeJpegHeaders(int type, int width, int height, const unsigned char* luma, const unsigned char* chroma,
                            int restartInterval);
// The quantisation tables of quality 1..99 (RFC 2435's scaling).
void MakeQuantTables(int quality, unsigned char luma[64], unsigned char chroma[64]);

}  // namespace rtsp
