/*
 * Turns the bytes of an RTSP session into replies, stream descriptions and complete video frames,
 * and builds the text for authentication; it does no network input or output itself. ParseReply
 * and ParseInterleaved share one convention for a growing receive buffer: a positive result is the
 * number of bytes to consume, 0 means wait for more, and -1 means the buffer does not start with
 * that kind of item. ParseRtp yields packets whose payload points into the caller's buffer, and
 * the two assemblers copy those payloads until the marker bit ends a frame. Reorder and the
 * assemblers keep state between calls, so each RTP stream needs its own objects.
 */
#include "RtspWire.h"

#include <zyvisdk/ZyviDigest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace rtsp {
namespace {

// Compares without regard to case, as header names require. The lengths are compared first, so the
// loop can index both texts with the same i.
bool IEquals(const std::string& a, const char* b) {
    const std::size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (std::size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Strips blanks and tabs from both ends, and carriage returns from the right end. Text made up of
// blanks gives an empty string, because b never passes below a.
std::string Trim(const std::string& s) {
    std::size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\r')) --b;
    return s.substr(a, b - a);
}

// The value of key="value" or key=value in a challenge.
std::string Param(const std::string& challenge, const char* key) {
    const std::string k = std::string(key) + "=";
    std::size_t at = 0;
    while ((at = challenge.find(k, at)) != std::string::npos) {
        // The key has to stand at the start or after a blank or comma; otherwise a search for
        // "nonce=" would stop inside "cnonce=". At position 0 the first test succeeds, so the
        // character before the text is not read.
        if (at == 0 || challenge[at - 1] == ' ' || challenge[at - 1] == ',') break;
        ++at;
    }
    if (at == std::string::npos) return {};
    at += k.size();
    if (at < challenge.size() && challenge[at] == '"') {
        const std::size_t end = challenge.find('"', at + 1);
        // A value whose closing quote is missing counts as absent and gives an empty string.
        return end == std::string::npos ? std::string() : challenge.substr(at + 1, end - at - 1);
    }
    std::size_t end = challenge.find(',', at);
    return Trim(challenge.substr(at, end == std::string::npos ? std::string::npos : end - at));
}

}  // namespace

// Parses one reply at the start of the buffer. Nothing is kept between calls: while the reply is
// incomplete the result is 0, out is untouched, and the next call scans from the first byte again.
// out may be null when just the length is wanted.
long ParseReply(const char* data, std::size_t n, Reply* out) {
    // With fewer than five bytes, a matching beginning such as "RTS" may still grow into a reply,
    // so it gives 0; a mismatch can be refused at once.
    if (n < 5) return std::memcmp(data, "RTSP/", n) == 0 ? 0 : -1;
    if (std::memcmp(data, "RTSP/", 5) != 0) return -1;
    const char* end = nullptr;
    // Looks for the empty line that ends the head. The search is bounded by kMaxReplyHead, so a
    // peer that never sends the empty line ends in -1 instead of an ever longer wait.
    for (std::size_t i = 0; i + 3 < n && i < kMaxReplyHead; ++i)
        if (data[i] == '\r' && data[i + 1] == '\n' && data[i + 2] == '\r' && data[i + 3] == '\n') {
            end = data + i;
            break;
        }
    if (!end) return n >= kMaxReplyHead ? -1 : 0;
    Reply r;
    const std::string head(data, static_cast<std::size_t>(end - data));
    std::size_t lineEnd = head.find("\r\n");
    const std::string status = head.substr(0, lineEnd);
    const std::size_t sp = status.find(' ');
    if (sp == std::string::npos) return -1;
    // For "RTSP/1.0 200 OK" the first blank is at 8 and the number read is 200. Text that is no
    // number reads as 0 and fails the range check below.
    r.status = std::atoi(status.c_str() + sp + 1);
    if (r.status < 100 || r.status > 999) return -1;
    long contentLength = 0;
    std::size_t at = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
    while (at < head.size()) {
        std::size_t e = head.find("\r\n", at);
        if (e == std::string::npos) e = head.size();
        const std::string line = head.substr(at, e - at);
        // After the last line this lies beyond the end of head, which ends the loop.
        at = e + 2;
        const std::size_t colon = line.find(':');
        // A line without a colon is skipped and does not spoil the reply.
        if (colon == std::string::npos) continue;
        const std::string name = Trim(line.substr(0, colon));
        const std::string value = Trim(line.substr(colon + 1));
        if (IEquals(name, "CSeq")) r.cseq = std::atoi(value.c_str());
        else if (IEquals(name, "Session")) r.session = value.substr(0, value.find(';'));
        else if (IEquals(name, "WWW-Authenticate")) {
            // Digest is preferred over Basic when both are offered.
            if (r.authenticate.empty() || value.compare(0, 6, "Digest") == 0) r.authenticate = value;
        } else if (IEquals(name, "Content-Base")) r.contentBase = value;
        else if (IEquals(name, "Transport")) r.transport = value;
        else if (IEquals(name, "Content-Length")) contentLength = std::atol(value.c_str());
    }
    // The range is checked before the conversion to size_t, where a negative length would become a
    // huge one.
    if (contentLength < 0 || contentLength > static_cast<long>(kMaxReplyBody)) return -1;
    // The 4 is the CR LF CR LF after the head: a head of 60 bytes with a Content-Length of 10
    // takes 74 bytes, and the next item in the buffer starts there.
    const std::size_t total = static_cast<std::size_t>(end - data) + 4 + static_cast<std::size_t>(contentLength);
    if (n < total) return 0;
    r.body.assign(end + 4, static_cast<std::size_t>(contentLength));
    if (out) *out = std::move(r);
    return static_cast<long>(total);
}

// Reads one packet carried inside the RTSP connection: '$', a channel byte, a 16-bit big-endian
// length, then the payload. The payload is not copied, so it must be used before the buffer is
// moved or consumed. The outputs are set when the result is positive.
long ParseInterleaved(const unsigned char* data, std::size_t n, int* channel, const unsigned char** payload,
                      std::size_t* length) {
    if (n < 1) return 0;
    if (data[0] != '$') return -1;
    if (n < 4) return 0;
    // Bytes 0x05 0xDC give 1500, so the whole item takes 1504 bytes.
    const std::size_t len = (static_cast<std::size_t>(data[2]) << 8) | data[3];
    if (n < 4 + len) return 0;
    *channel = data[1];
    *payload = data + 4;
    *length = len;
    return static_cast<long>(4 + len);
}

// Walks the description line by line, with media pointing at the section being filled. It is null
// until the first "m=" line, so a control attribute before that goes to the session and later ones
// go to their medium. False when no medium is described; out is then left alone.
bool ParseSdp(const std::string& text, Sdp* out) {
    Sdp sdp;
    SdpMedia* media = nullptr;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t e = text.find('\n', at);
        if (e == std::string::npos) e = text.size();
        std::string line = text.substr(at, e - at);
        at = e + 1;
        // Accepts lines ended by LF alone as well as by CR LF.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() < 2 || line[1] != '=') continue;
        const std::string value = line.substr(2);
        if (line[0] == 'm') {
            SdpMedia m;
            const std::size_t sp = value.find(' ');
            m.medium = value.substr(0, sp);
            // "video 0 RTP/AVP 96": the first payload type.
            const std::size_t last = value.rfind(' ');
            if (last != std::string::npos) m.payloadType = std::atoi(value.c_str() + last + 1);
            sdp.media.push_back(m);
            // Adding to the vector may move its elements, so the pointer is taken anew after each
            // push_back.
            media = &sdp.media.back();
        } else if (line[0] == 'a') {
            if (value.compare(0, 8, "control:") == 0) {
                (media ? media->control : sdp.control) = value.substr(8);
            } else if (media && value.compare(0, 7, "rtpmap:") == 0) {
                const std::size_t sp = value.find(' ');
                if (sp == std::string::npos) continue;
                const std::string enc = value.substr(sp + 1);
                const std::size_t slash = enc.find('/');
                // "MP4V-ES/90000" gives the codec "MP4V-ES" and the clock rate 90000; without a
                // slash the whole text is the codec and the clock rate stays as it was.
                media->codec = enc.substr(0, slash);
                if (slash != std::string::npos) media->clockRate = std::atoi(enc.c_str() + slash + 1);
            } else if (media && value.compare(0, 5, "fmtp:") == 0) {
                // "fmtp:96 a=1;config=...;b=2"
                const std::string params = ";" + value.substr(value.find(' ') + 1);
                // The ";" put in front lets one search find config as the first parameter too,
                // without matching a longer name that ends in "config". This at is local to the
                // branch and leaves the line position of the outer loop alone.
                const std::size_t at = params.find(";config=");
                if (at != std::string::npos) {
                    const std::size_t from = at + 8;
                    media->config = Trim(params.substr(from, params.find(';', from) - from));
                }
            }
        }
    }
    // Runs after all lines are read, since an rtpmap comes after its "m=" line and takes
    // precedence over these defaults.
    for (auto& m : sdp.media) {
        if (!m.codec.empty()) continue;
        if (m.payloadType == 0) {  // static payload types
            m.codec = "PCMU";
            m.clockRate = 8000;
        } else if (m.payloadType == 26) {
            m.codec = "JPEG";
            m.clockRate = 90000;
        }
    }
    if (sdp.media.empty()) return false;
    if (out) *out = std::move(sdp);
    return true;
}

std::string ResolveControl(const std::string& base, const std::string& control) {
    if (control.empty() || control == "*") return base;
    if (control.compare(0, 7, "rtsp://") == 0) return control;
    if (!base.empty() && base.back() == '/') return base + control;
    return base + "/" + control;
}

// Checks the RTP header and finds the payload between the variable header parts and the padding.
// out is written after the last check, so a refused packet leaves it unchanged.
bool ParseRtp(const unsigned char* d, std::size_t n, RtpPacket* out) {
    if (n < 12 || (d[0] >> 6) != 2) return false;
    // The low four bits count the contributing sources, four bytes each. A first byte of 0x92 has
    // two of them and an extension: 12 + 8 = 20, and an extension of three words moves the payload
    // to 20 + 4 + 12 = 36.
    std::size_t head = 12 + 4u * (d[0] & 0x0F);
    if (n < head) return false;
    if (d[0] & 0x10) {  // a header extension
        if (n < head + 4) return false;
        head += 4 + 4u * ((static_cast<std::size_t>(d[head + 2]) << 8) | d[head + 3]);
        if (n < head) return false;
    }
    std::size_t length = n - head;
    if (d[0] & 0x20) {  // padding
        const std::size_t pad = d[n - 1];
        // The last byte counts the padding including itself, so 0 is invalid, and a count above
        // the remaining length would reach back into the header.
        if (pad == 0 || pad > length) return false;
        length -= pad;
    }
    out->marker = (d[1] & 0x80) != 0;
    out->payloadType = d[1] & 0x7F;
    out->sequence = static_cast<std::uint16_t>((d[2] << 8) | d[3]);
    out->timestamp = (static_cast<std::uint32_t>(d[4]) << 24) | (static_cast<std::uint32_t>(d[5]) << 16) |
                     (static_cast<std::uint32_t>(d[6]) << 8) | d[7];
    out->ssrc = (static_cast<std::uint32_t>(d[8]) << 24) | (static_cast<std::uint32_t>(d[9]) << 16) |
                (static_cast<std::uint32_t>(d[10]) << 8) | d[11];
    out->payload = d + head;
    out->length = length;
    return true;
}

// Steps through the packets of a compound RTCP datagram looking for type 203, BYE, which may
// follow reports in the same datagram.
bool RtcpHasBye(const unsigned char* d, std::size_t n) {
    std::size_t at = 0;
    while (at + 4 <= n) {
        if ((d[at] >> 6) != 2) return false;
        if (d[at + 1] == 203) return true;
        // The length field counts 32-bit words after the first one: 6 means 28 bytes. Each step is
        // at least 4 bytes, so the loop ends even on zero lengths.
        at += 4 + 4u * ((static_cast<std::size_t>(d[at + 2]) << 8) | d[at + 3]);
    }
    return false;
}

// Encodes three bytes as four characters and pads the remainder: "M" becomes "TQ==" and "Ma"
// becomes "TWE=". The casts to unsigned char keep bytes of 0x80 and above from being sign-extended
// into the neighbouring bits and out of the table's range.
std::string Base64(const std::string& in) {
    static const char t[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    for (; i + 2 < in.size(); i += 3) {
        const unsigned v = (static_cast<unsigned char>(in[i]) << 16) | (static_cast<unsigned char>(in[i + 1]) << 8) |
                           static_cast<unsigned char>(in[i + 2]);
        out += {t[v >> 18], t[(v >> 12) & 63], t[(v >> 6) & 63], t[v & 63]};
    }
    if (i + 1 == in.size()) {
        const unsigned v = static_cast<unsigned char>(in[i]) << 16;
        out += {t[v >> 18], t[(v >> 12) & 63], '=', '='};
    } else if (i + 2 == in.size()) {
        const unsigned v = (static_cast<unsigned char>(in[i]) << 16) | (static_cast<unsigned char>(in[i + 1]) << 8);
        out += {t[v >> 18], t[(v >> 12) & 63], t[(v >> 6) & 63], '='};
    }
    return out;
}

// Returns 32 lowercase hex digits. The case matters, because AuthorizationLine hashes this text
// again.
std::string Md5Hex(const std::string& text) {
    // The standard initial state of MD5, which the digest function takes as an argument.
    static const std::uint32_t kSeed[4] = {0x67452301u, 0xefcdab89u, 0x98badcfeu, 0x10325476u};
    BYTE digest[16];
    ZyviDigestBytes(text.data(), text.size(), kSeed, digest);
    char hex[33];
    // Each call writes two digits and a terminator that the next call overwrites; the last
    // terminator lands in hex[32], hence 33 characters.
    for (int i = 0; i < 16; ++i) std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
    return std::string(hex, 32);
}

// Returns a complete header line with its CR LF, or an empty string when there is no challenge, no
// user or an unknown scheme, so the result can be appended to a request as it is. The Digest
// response covers method and uri, so a line made for one request does not fit another, and uri has
// to match the request's own.
std::string AuthorizationLine(const std::string& challenge, const std::string& user, const std::string& password,
                              const std::string& method, const std::string& uri) {
    if (challenge.empty() || user.empty()) return {};
    if (challenge.compare(0, 6, "Digest") == 0) {
        const std::string realm = Param(challenge, "realm");
        const std::string nonce = Param(challenge, "nonce");
        const std::string ha1 = Md5Hex(user + ":" + realm + ":" + password);
        const std::string ha2 = Md5Hex(method + ":" + uri);
        // The form of the response without qop: the two hashes joined by the nonce alone, with no
        // client nonce or counter.
        const std::string response = Md5Hex(ha1 + ":" + nonce + ":" + ha2);
        return "Authorization: Digest username=\"" + user + "\", realm=\"" + realm + "\", nonce=\"" + nonce +
               "\", uri=\"" + uri + "\", response=\"" + response + "\"\r\n";
    }
    if (challenge.compare(0, 5, "Basic") == 0) return "Authorization: Basic " + Base64(user + ":" + password) + "\r\n";
    return {};
}

void SplitCredentials(const std::string& url, std::string* bare, std::string* user, std::string* password) {
    const std::size_t scheme = url.find("://");
    const std::size_t start = scheme == std::string::npos ? 0 : scheme + 3;
    const std::size_t slash = url.find('/', start);
    const std::size_t at = url.rfind('@', slash == std::string::npos ? std::string::npos : slash);
    // An '@' further on in the path is outside the search and leaves the URL without credentials.
    if (at == std::string::npos || at < start) {
        *bare = url;
        user->clear();
        password->clear();
        return;
    }
    const std::string info = url.substr(start, at - start);
    const std::size_t colon = info.find(':');
    *user = info.substr(0, colon);
    *password = colon == std::string::npos ? std::string() : info.substr(colon + 1);
    *bare = url.substr(0, start) + url.substr(at + 1);
}

// Takes in one packet and appends to out whatever can now be released in sequence order. The first
// packet sets the starting point and passes straight through.
void Reorder::Push(std::vector<unsigned char> packet, std::uint16_t sequence, std::int64_t nowUs,
                   std::vector<std::vector<unsigned char>>* out) {
    if (!m_started) {
        m_started = true;
        m_next = sequence;
    }
    // The 16-bit difference survives the wrap of the sequence number: with 65534 expected, packet
    // 2 has distance 4, while packet 65533 has distance 65535 and counts as late.
    const std::uint16_t distance = static_cast<std::uint16_t>(sequence - m_next);
    if (distance >= 0x8000) return;  // late: its place has passed
    // Held packets are keyed by their distance from m_next, so the map is in playing order across
    // a wrap too. emplace keeps the packet already there, which drops a duplicate.
    m_held.emplace(distance, Held{std::move(packet), nowUs});
    Flush(nowUs, out);
}

// Releases packets from the front while the next expected one is there or the front one has waited
// for the window. In the second case the gap before it is given up, and a missing packet that
// still arrives is then late.
void Reorder::Flush(std::int64_t nowUs, std::vector<std::vector<unsigned char>>* out) {
    while (!m_held.empty()) {
        auto first = m_held.begin();
        const bool due = first->first == 0 || nowUs - first->second.since >= m_windowUs;
        if (!due) return;
        const std::uint16_t skipped = first->first;
        out->push_back(std::move(first->second.bytes));
        m_held.erase(first);
        // With 10 expected and 12 and 13 held at distances 2 and 3, the time-out of 12 makes 13
        // the next number. Packet 13 is re-keyed to 3 - 2 - 1 = 0 and follows in the same call.
        // Moving m_next without re-keying would break the order.
        m_next = static_cast<std::uint16_t>(m_next + skipped + 1);
        std::map<std::uint16_t, Held> rest;
        for (auto& [d, h] : m_held) rest.emplace(static_cast<std::uint16_t>(d - skipped - 1), std::move(h));
        m_held.swap(rest);
    }
}

// Joins the payloads of one timestamp and returns true with the frame in *frame when the marker
// bit arrives; until then *frame is untouched.
bool Mp4vAssembler::Add(const RtpPacket& p, std::string* frame) {
    if (!m_frame.empty() && p.timestamp != m_timestamp) m_frame.clear();  // the last frame lost its end
    m_timestamp = p.timestamp;
    // 0x30000 is 196,608 bytes, the same limit as kPartBufferSize for the HTTP stream.
    if (m_frame.size() + p.length > 0x30000) {
        m_frame.clear();
        return false;
    }
    m_frame.append(reinterpret_cast<const char*>(p.payload), p.length);
    if (!p.marker) return false;
    // The swap hands the frame over without copying; what the caller's string held before comes
    // back and is cleared.
    frame->swap(m_frame);
    m_frame.clear();
    return true;
}

namespace {

// RFC 2435 Appendix A: the standard tables in zigzag order.
const unsigned char kLumaQ[64] = {16, 11, 12,  14,  12,  10, 16, 14,  13,  14,  18,  17,  16, 19,  24,  40,
                                  26, 24, 22,  22,  24,  49, 35, 37,  29,  40,  58,  51,  61, 60,  57,  51,
                                  56, 55, 64,  72,  92,  78, 64, 68,  87,  69,  55,  56,  80, 109, 81,  87,
                                  95, 98, 103, 104, 103, 62, 77, 113, 121, 112, 100, 120, 92, 101, 103, 99};
const unsigned char kChromaQ[64] = {17, 18, 18, 24, 21, 24, 47, 26, 26, 47, 99, 66, 56, 66, 99, 99,
                                    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
                                    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
                                    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};

// Each Huffman table is a pair: the sixteen Codelens entries count the codes of 1 to 16 bits, and
// Symbols lists the values in order of code length. The counts must add up to the number of
// symbols, here 1 + 5 + 6 = 12, or a decoder misreads the segment.
const unsigned char kLumDcCodelens[] = {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
const unsigned char kLumDcSymbols[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
const unsigned char kLumAcCodelens[] = {0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d};
const unsigned char kLumAcSymbols[] = {
    0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61, 0x07, 0x22, 0x71,
    0x14, 0x32, 0x81, 0x91, 0xa1, 0x08, 0x23, 0x42, 0xb1, 0xc1, 0x15, 0x52, 0xd1, 0xf0, 0x24, 0x33, 0x62, 0x72,
    0x82, 0x09, 0x0a, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x34, 0x35, 0x36, 0x37,
    0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59,
    0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a, 0x83,
    0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9a, 0xa2, 0xa3,
    0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3,
    0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe1, 0xe2,
    0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf1, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa};
const unsigned char kChmDcCodelens[] = {0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0};
const unsigned char kChmDcSymbols[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
const unsigned char kChmAcCodelens[] = {0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77};
const unsigned char kChmAcSymbols[] = {
    0x00, 0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51, 0x07, 0x61, 0x71, 0x13, 0x22,
    0x32, 0x81, 0x08, 0x14, 0x42, 0x91, 0xa1, 0xb1, 0xc1, 0x09, 0x23, 0x33, 0x52, 0xf0, 0x15, 0x62, 0x72, 0xd1,
    0x0a, 0x16, 0x24, 0x34, 0xe1, 0x25, 0xf1, 0x17, 0x18, 0x19, 0x1a, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x35, 0x36,
    0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58,
    0x59, 0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a,
    0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9a,
    0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba,
    0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda,
    0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa};

// Appends one DHT segment. Its length field counts itself, the class and number byte, and both
// arrays, but not the marker: 3 + 16 + 12 = 31 for a DC table.
void Huffman(std::string& o, const unsigned char* codelens, std::size_t ncodes, const unsigned char* symbols,
             std::size_t nsymbols, int tableNo, int tableClass) {
    const std::size_t len = 3 + ncodes + nsymbols;
    o += {'\xFF', '\xC4', static_cast<char>(len >> 8), static_cast<char>(len & 0xFF),
          static_cast<char>((tableClass << 4) | tableNo)};
    o.append(reinterpret_cast<const char*>(codelens), ncodes);
    o.append(reinterpret_cast<const char*>(symbols), nsymbols);
}

}  // namespace

// Scales the standard tables for an RTP quality value, clamped to 1..99. A q of 25 gives the
// factor 200 and turns 16 into 32; 50 leaves the tables as they are; 75 gives 50 and turns 16 into
// 8. Entries are held to 1..255, since they must fit a byte and a quantiser of 0 is invalid.
void MakeQuantTables(int q, unsigned char luma[64], unsigned char chroma[64]) {
    q = std::max(1, std::min(99, q));
    const int factor = q < 50 ? 5000 / q : 200 - q * 2;
    for (int i = 0; i < 64; ++i) {
        luma[i] = static_cast<unsigned char>(std::max(1, std::min(255, (kLumaQ[i] * factor + 50) / 100)));
        chroma[i] = static_cast<unsigned char>(std::max(1, std::min(255, (kChromaQ[i] * factor + 50) / 100)));
    }
}

// Rebuilds the JPEG headers that RTP leaves out, up to the point where the scan data follows
// directly. Both quantisation tables must be 64 bytes in zigzag order. The bytes are appended as
// character lists because many are zero, and a C string would end there.
std::string MakeJpegHeaders(int type, int width, int height, const unsigned char* luma, const unsigned char* chroma,
                            int restartInterval) {
    std::string o = "\xFF\xD8";
    for (int t = 0; t < 2; ++t) {
        // The length 67 is 2 for itself, 1 for precision and table number, and 64 entries.
        o += {'\xFF', '\xDB', 0, 67, static_cast<char>(t)};
        o.append(reinterpret_cast<const char*>(t == 0 ? luma : chroma), 64);
    }
    // An interval of 0 means the scan has no restart markers, so the segment is left out.
    if (restartInterval > 0)
        o += {'\xFF', '\xDD', 0, 4, static_cast<char>(restartInterval >> 8), static_cast<char>(restartInterval & 0xFF)};
    // The baseline frame header: length 17, 8 bits a sample, height before width, three
    // components.
    o += {'\xFF',
          '\xC0',
          0,
          17,
          8,
          static_cast<char>(height >> 8),
          static_cast<char>(height & 0xFF),
          static_cast<char>(width >> 8),
          static_cast<char>(width & 0xFF),
          3};
    // Luma sampling follows the RTP type: 0x21 halves the chroma horizontally (4:2:2), 0x22 in
    // both directions (4:2:0). The restart types 64 and 65 reduce to the same two through the
    // mask.
    o += {1, static_cast<char>((type & 0x3F) == 0 ? 0x21 : 0x22), 0};
    o += {2, 0x11, 1, 3, 0x11, 1};
    Huffman(o, kLumDcCodelens, sizeof kLumDcCodelens, kLumDcSymbols, sizeof kLumDcSymbols, 0, 0);
    Huffman(o, kLumAcCodelens, sizeof kLumAcCodelens, kLumAcSymbols, sizeof kLumAcSymbols, 0, 1);
    Huffman(o, kChmDcCodelens, sizeof kChmDcCodelens, kChmDcSymbols, sizeof kChmDcSymbols, 1, 0);
    Huffman(o, kChmAcCodelens, sizeof kChmAcCodelens, kChmAcSymbols, sizeof kChmAcSymbols, 1, 1);
    // The scan header: component 1 uses Huffman tables 0, components 2 and 3 use tables 1, and
    // coefficients 0 to 63 come in one pass.
    o += {'\xFF', '\xDA', 0, 12, 3, 1, 0, 2, 0x11, 3, 0x11, 0, 63, 0};
    return o;
}

// Collects the fragments of one picture and returns true with a complete JPEG when the marker bit
// arrives. The fragment at offset 0 brings the tables and creates the headers; the others add scan
// data alone.
bool JpegAssembler::Add(const RtpPacket& p, std::string* frame) {
    const unsigned char* d = p.payload;
    std::size_t n = p.length;
    if (n < 8) return false;
    const std::uint32_t offset = (static_cast<std::uint32_t>(d[1]) << 16) | (d[2] << 8) | d[3];
    const int type = d[4];
    const int q = d[5];
    // Sizes travel in units of 8 pixels: bytes 80 and 60 mean 640 x 480, and 255 gives the maximum
    // of 2040.
    const int width = d[6] * 8;
    const int height = d[7] * 8;
    std::size_t at = 8;
    int restart = 0;
    // These types carry a restart header of four bytes, of which the interval in the first two is
    // used.
    if (type >= 64 && type <= 127) {
        if (n < at + 4) return false;
        restart = (d[at] << 8) | d[at + 1];
        at += 4;
    }
    if (offset == 0) {
        // Cleared before the checks below, so a faulty first fragment leaves no picture open and
        // its later fragments are refused.
        m_started = false;
        unsigned char luma[64], chroma[64];
        // From 128 on, the tables themselves follow in the packet, after a 4-byte header whose
        // last two bytes are their length. Two tables of 64 bytes are needed; a longer block is
        // skipped whole.
        if (q >= 128) {
            if (n < at + 4) return false;
            const std::size_t qlen = (static_cast<std::size_t>(d[at + 2]) << 8) | d[at + 3];
            at += 4;
            if (qlen < 128 || n < at + qlen) return false;
            std::memcpy(luma, d + at, 64);
            std::memcpy(chroma, d + at + 64, 64);
            at += qlen;
        } else {
            MakeQuantTables(q, luma, chroma);
        }
        if ((type & 0x3F) > 1 || width == 0 || height == 0) return false;
        m_header = MakeJpegHeaders(type, width, height, luma, chroma, restart);
        m_scan.clear();
        m_timestamp = p.timestamp;
        m_started = true;
    }
    // The offset must equal the scan bytes gathered so far: after a first fragment with 1000 bytes
    // the next has to say 1000. This catches lost, repeated and misplaced fragments alike.
    if (!m_started || p.timestamp != m_timestamp || offset != m_scan.size()) {
        m_started = false;  // a fragment was lost: wait for the next picture
        return false;
    }
    // The 2 reserves room for the end-of-image marker appended with the last fragment.
    if (m_header.size() + m_scan.size() + (n - at) + 2 > 0x30000) {
        m_started = false;
        return false;
    }
    m_scan.append(reinterpret_cast<const char*>(d + at), n - at);
    if (!p.marker) return false;
    *frame = m_header + m_scan + "\xFF\xD9";
    m_started = false;
    return true;
}

}  // namespace rtsp
