/*
 * Builds mail messages and delivers them over a plain SMTP dialogue. CSMTPMessage::Encode produces
 * the complete text, dots already doubled, and CSMTPConnection::SendMessage sends it between the
 * DATA command and the closing dot. Each command goes through Command, which sends a line and lets
 * ReadReply collect the answer from m_sPending and the socket. One thread runs the connection;
 * Abort may come from another, and m_socketLock guards the socket number and the abort flag
 * between them. ConnectViaMailExchanger finds the server through a domain's MX records.
 */
#include <smtp/Smtp.h>

#include <win/codepage.h>
#include <win/windns.h>
#include <win/winsock.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>

namespace {

// Names the code page in headers and encoded words, so it must agree with what zyv::Utf8ToAnsi
// produces.
const char kCharset[] = "windows-1251";

// RFC 5321 4.5.3.2's waits, in ms.
constexpr unsigned kGreetingWait = 5 * 60 * 1000;
// Also used for HELO, RCPT and QUIT.
constexpr unsigned kMailWait = 5 * 60 * 1000;
constexpr unsigned kDataInitWait = 2 * 60 * 1000;
constexpr unsigned kDataEndWait = 10 * 60 * 1000;

// Three bytes become four characters; missing bytes count as 0 and show as '=', so "A" gives
// "QQ==". With lines set, a CRLF follows every 76 characters (57 bytes).
std::string Base64(const std::string& in, bool lines) {
    static const char t[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t col = 0;
    for (size_t i = 0; i < in.size(); i += 3) {
        const unsigned a = static_cast<unsigned char>(in[i]);
        const unsigned b = i + 1 < in.size() ? static_cast<unsigned char>(in[i + 1]) : 0;
        const unsigned c = i + 2 < in.size() ? static_cast<unsigned char>(in[i + 2]) : 0;
        const unsigned v = (a << 16) | (b << 8) | c;
        out += t[(v >> 18) & 63];
        out += t[(v >> 12) & 63];
        out += i + 1 < in.size() ? t[(v >> 6) & 63] : '=';
        out += i + 2 < in.size() ? t[v & 63] : '=';
        if (lines && (col += 4) >= 76) {
            out += "\r\n";
            col = 0;
        }
    }
    // Ends a partly filled last line only; a full one already has its CRLF.
    if (lines && col) out += "\r\n";
    return out;
}

bool IsAscii(const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Encoded words of the code page, each at most 75 characters, folded.
std::string EncodedWords(const std::string& utf8) {
    const std::string bytes = zyv::Utf8ToAnsi(utf8);
    std::string out;
    // 42 bytes make 56 Base64 characters, and with 17 before and 2 after the word has exactly 75.
    // As 42 is a multiple of 3, only the last word can carry padding. Empty input still gives one
    // empty word.
    for (size_t i = 0; i < bytes.size() || (i == 0 && out.empty()); i += 42) {
        if (!out.empty()) out += "\r\n ";
        out += std::string("=?") + kCharset + "?B?" + Base64(bytes.substr(i, 42), false) + "?=";
        if (bytes.empty()) break;
    }
    return out;
}

// Adds a CR only where an LF lacks one: "a\nb\r\n" becomes "a\r\nb\r\n".
std::string CrLf(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
        out += text[i];
    }
    return out;
}

std::string BaseName(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// send may take only part of the data, so the rest is offered again until all is out or the socket
// fails.
bool SendAll(int fd, const std::string& data) {
    size_t sent = 0;
    while (sent < data.size()) {
        const int n = send(fd, data.data() + sent, data.size() - sent, 0);
        if (n <= 0) return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

// The day and month names of the Date header (never the locale's).
std::string MailDate(std::time_t now) {
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::tm t{};
    localtime_r(&now, &t);
    const long offset = t.tm_gmtoff / 60;
    char text[64];
    // The offset is in minutes: -210 prints as "-0330". The minutes are taken from the absolute
    // value, or the sign would appear twice.
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d %+.2ld%.2ld", kDays[t.tm_wday], t.tm_mday,
                  kMonths[t.tm_mon], t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec, offset / 60,
                  (offset < 0 ? -offset : offset) % 60);
    return text;
}

}  // namespace

bool IsSafeMailAddress(const std::string& address) {
    // The length 5 keeps the NUL in the set; without it the string would end before it.
    return !address.empty() && address.find_first_of(std::string("\r\n<>\0", 5)) == std::string::npos;
}

std::string MailHeaderText(const std::string& utf8) {
    std::string s = utf8;
    // Runs before any encoding, so the only line breaks in the result are the folds that
    // EncodedWords adds.
    for (char& c : s)
        if (c == '\r' || c == '\n') c = ' ';
    return IsAscii(s) ? s : EncodedWords(s);
}

std::string QuotedPrintable(const std::string& bytes) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    size_t col = 0;
    auto put = [&](const std::string& piece) {
        // A piece is never split: at column 74 an "=3D" would reach 77, so a soft break comes
        // first. With its '=' a line has at most 76 characters.
        if (col + piece.size() > 75) {
            out += "=\r\n";
            col = 0;
        }
        out += piece;
        col += piece.size();
    };
    for (size_t i = 0; i < bytes.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
            out += "\r\n";
            col = 0;
            ++i;
            continue;
        }
        // A blank or tab at the end of a line is written as "=20" or "=09", since mail transport
        // may strip it there.
        const bool lineEnd = i + 1 == bytes.size() || (bytes[i + 1] == '\r' && i + 2 < bytes.size() && bytes[i + 2] == '\n');
        const bool plain = (c >= 33 && c <= 126 && c != '=') || (c == ' ' && !lineEnd) || (c == '\t' && !lineEnd);
        if (plain) put(std::string(1, static_cast<char>(c)));
        else put(std::string{'=', hex[c >> 4], hex[c & 15]});
    }
    return out;
}

bool CSMTPMessage::Encode(std::string* out) const {
    const std::string from = m_From.m_sEmailAddress.GetString();
    const std::string replyTo = m_ReplyTo.m_sEmailAddress.GetString();
    // An empty reply-to is allowed and leaves the header out. All addresses are checked before any
    // text is built, and out is written only on success.
    if (!IsSafeMailAddress(from) || (!replyTo.empty() && !IsSafeMailAddress(replyTo))) return false;
    for (const CSMTPAddress& to : m_To)
        if (!IsSafeMailAddress(to.m_sEmailAddress.GetString())) return false;
    std::string m;
    m += "From: <" + from + ">\r\n";
    // The first recipient goes to "To", each further one to its own "Cc" line.
    for (size_t i = 0; i < m_To.size(); ++i)
        m += std::string(i ? "Cc: <" : "To: <") + m_To[i].m_sEmailAddress.GetString() + ">\r\n";
    m += "Subject: " + MailHeaderText(m_sSubject.GetString()) + "\r\n";
    m += "Date: " + MailDate(std::time(nullptr)) + "\r\n";
    m += std::string("X-Mailer: ") + kMailer + "\r\n";
    if (!replyTo.empty()) m += "Reply-To: <" + replyTo + ">\r\n";
    m += "MIME-Version: 1.0\r\n";
    const std::string textHeads = std::string("Content-type: text/plain; charset=") + kCharset +
                                  "\r\nContent-Transfer-Encoding: quoted-printable\r\n";
    // Line ends are completed first, because QuotedPrintable keeps only CRLF as a break and would
    // turn a lone LF into "=0A".
    const std::string body = QuotedPrintable(zyv::Utf8ToAnsi(CrLf(m_sBody.GetString())));
    if (m_Attachments.empty()) {
        m += textHeads + "\r\n" + body + "\r\n";
    } else {
        m += std::string("Content-type: multipart/mixed; boundary=\"") + kBoundary + "\"\r\n\r\n";
        m += std::string("--") + kBoundary + "\r\n" + textHeads + "\r\n" + body + "\r\n";
        for (const Attachment& a : m_Attachments) {
            std::ifstream in(a.path.GetString(), std::ios::binary);
            if (!in) return false;
            const std::string data{std::istreambuf_iterator<char>(in), {}};
            const std::string name = MailHeaderText(a.name.IsEmpty() ? BaseName(a.path.GetString()) : a.name.GetString());
            m += std::string("--") + kBoundary + "\r\n";
            m += "Content-Type: application/octet-stream; name=\"" + name + "\"\r\n";
            m += "Content-Transfer-Encoding: base64\r\n";
            m += "Content-Disposition: attachment; filename=\"" + name + "\"\r\n\r\n";
            m += Base64(data, true);
        }
        // The two dashes after the boundary mark the end of the last part.
        m += std::string("--") + kBoundary + "--\r\n";
    }
    // Lines that begin with a dot get a second one (the end of DATA is a lone dot).
    std::string stuffed;
    // Covers headers and parts alike: a line ".x" travels as "..x", and the receiver takes the
    // first dot off again.
    size_t start = 0;
    while (start < m.size()) {
        const size_t end = m.find("\r\n", start);
        const size_t next = end == std::string::npos ? m.size() : end + 2;
        if (m[start] == '.') stuffed += '.';
        stuffed.append(m, start, next - start);
        start = next;
    }
    *out = stuffed;
    return true;
}

// May block, as Disconnect waits for the answer to QUIT.
CSMTPConnection::~CSMTPConnection() { Disconnect(); }

// Takes lines from m_sPending and reads the socket only when no complete line is there; bytes past
// the reply stay for the next call. "250-a" then "250 b" gives code 250 and both lines in
// m_sLastReply. A line without a positive number fails.
bool CSMTPConnection::ReadReply(int* code, unsigned standardMs) {
    const int waitMs = static_cast<int>(m_nReplyWaitMs ? m_nReplyWaitMs : standardMs);
    m_sLastReply.clear();
    for (;;) {
        const size_t eol = m_sPending.find("\r\n");
        if (eol != std::string::npos) {
            const std::string line = m_sPending.substr(0, eol);
            m_sPending.erase(0, eol + 2);
            m_sLastReply += line + "\n";
            // "250-" continues, "250 " ends the reply.
            if (line.size() >= 4 && line[3] == '-') continue;
            *code = line.size() >= 3 ? std::atoi(line.substr(0, 3).c_str()) : 0;
            return *code > 0;
        }
        // The wait runs from the last data received.
        WSAPOLLFD p{m_nSocket, POLLIN, 0};
        if (WSAPoll(&p, 1, static_cast<INT>(waitMs)) <= 0) return false;
        char buf[1024];
        const int n = recv(m_nSocket, buf, sizeof buf, 0);
        // 0 means that the stream has ended, by the server or by Abort's shutdown.
        if (n <= 0) return false;
        m_sPending.append(buf, static_cast<size_t>(n));
    }
}

bool CSMTPConnection::Command(const std::string& line, int expected, unsigned standardMs) {
    if (m_nSocket < 0 || !SendAll(m_nSocket, line + "\r\n")) return false;
    int code = 0;
    // Only the first digit is compared, so a 251 passes where 250 is expected and a 550 fails.
    return ReadReply(&code, standardMs) && code / 100 == expected / 100;
}

BOOL CSMTPConnection::Connect(const char* host, int port) {
    Disconnect();
    addrinfo hints{}, *res = nullptr;
    hints.ai_socktype = SOCK_STREAM;
    const std::string service = std::to_string(port);
    if (!host || ::getaddrinfo(host, service.c_str(), &hints, &res) != 0) return FALSE;
    for (addrinfo* a = res; a && m_nSocket < 0; a = a->ai_next) {
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) continue;
        {
            // Checking the flag and storing the socket under one lock leaves Abort no gap: either
            // it finds the socket and shuts it down, or its flag is seen here. The flag is never
            // reset, so after Abort this object makes no further connection.
            std::lock_guard<std::mutex> g(m_socketLock);
            if (m_bAborted) {
                closesocket(fd);
                break;
            }
            m_nSocket = fd;
        }
        // Runs outside the lock so that Abort need not wait for it. On failure CloseSocket sets
        // m_nSocket back to -1, which lets the loop try the next address.
        if (connect(fd, a->ai_addr, a->ai_addrlen) != 0) CloseSocket();
    }
    ::freeaddrinfo(res);
    if (m_nSocket < 0) return FALSE;
    char name[256] = {};
    // The array is zeroed and its last byte is not offered, so even a cut name ends in NUL.
    if (::gethostname(name, sizeof name - 1) != 0 || !name[0]) std::strcpy(name, "localhost");
    int code = 0;
    if (!ReadReply(&code, kGreetingWait) || code != 220 || !Command(std::string("HELO ") + name, 250, kMailWait)) {
        // Closes without QUIT, which would overwrite the failing reply in m_sLastReply.
        CloseSocket();
        return FALSE;
    }
    return TRUE;
}

BOOL CSMTPConnection::SendMessage(const CSMTPMessage& message) {
    std::string data;
    // Encoding comes before the first command, so an unreadable attachment fails without the
    // server having seen anything of the message.
    if (m_nSocket < 0 || !message.Encode(&data) || message.Recipients().empty()) return FALSE;
    if (!Command("MAIL FROM:<" + std::string(message.m_From.m_sEmailAddress.GetString()) + ">", 250, kMailWait))
        return FALSE;
    // One refused recipient stops the message for all of them.
    for (const CSMTPAddress& to : message.Recipients())
        if (!Command("RCPT TO:<" + std::string(to.m_sEmailAddress.GetString()) + ">", 250, kMailWait)) return FALSE;
    if (!Command("DATA", 354, kDataInitWait)) return FALSE;
    if (!SendAll(m_nSocket, data)) return FALSE;
    // Encoded data ends with CRLF, so this dot stands on a line of its own and ends the message.
    return Command(".", 250, kDataEndWait) ? TRUE : FALSE;
}

BOOL CSMTPConnection::Disconnect() {
    if (m_nSocket < 0) return FALSE;
    // The answer is not looked at; the socket is closed either way.
    Command("QUIT", 221, kMailWait);
    CloseSocket();
    return TRUE;
}

void CSMTPConnection::CloseSocket() {
    std::lock_guard<std::mutex> g(m_socketLock);
    if (m_nSocket >= 0) closesocket(m_nSocket);
    m_nSocket = -1;
    // Leftover bytes of this session must not be read as replies in the next one.
    m_sPending.clear();
}

void CSMTPConnection::Abort() {
    std::lock_guard<std::mutex> g(m_socketLock);
    m_bAborted = true;
    // Shuts down rather than closes: the number stays valid for the owning thread, whose wait
    // returns and which closes the socket itself.
    if (m_nSocket >= 0) ::shutdown(m_nSocket, SD_BOTH);
}

bool CMailResolver::QueryMx(const std::string& domain, std::vector<MailExchanger>* records) {
    PDNS_RECORD list = nullptr;
    if (DnsQuery_A(domain.c_str(), DNS_TYPE_MX, DNS_QUERY_STANDARD, nullptr, &list, nullptr) != ERROR_SUCCESS)
        return false;
    for (PDNS_RECORD r = list; r; r = r->pNext)
        if (r->wType == DNS_TYPE_MX && r->Data.MX.pNameExchange)
            records->push_back({r->Data.MX.wPreference, r->Data.MX.pNameExchange});
    // The names were copied into records above, as they belong to the list freed here.
    DnsRecordListFree(list, DnsFreeRecordList);
    return true;
}

std::vector<std::string> MailExchangersOf(const std::string& domain, CMailResolver* resolver) {
    CMailResolver system;
    std::vector<MailExchanger> found;
    if (!(resolver ? resolver : &system)->QueryMx(domain, &found)) found.clear();
    // A stable sort keeps the answer's order among equals: 20 a, 10 b, 10 c becomes b, c, a.
    std::stable_sort(found.begin(), found.end(),
                     [](const MailExchanger& a, const MailExchanger& b) { return a.preference < b.preference; });
    std::vector<std::string> hosts;
    for (auto& f : found) hosts.push_back(f.host);
    return hosts;
}

BOOL ConnectViaMailExchanger(CSMTPConnection& connection, const char* domain, int port, CMailResolver* resolver) {
    if (!domain || !*domain) return FALSE;
    const std::string d(domain);
    // The brackets are removed and no lookup is made; a bare "[]" is too short to count as a
    // literal.
    if (d.size() > 2 && d.front() == '[' && d.back() == ']')
        return connection.Connect(d.substr(1, d.size() - 2).c_str(), port);
    for (const std::string& host : MailExchangersOf(d, resolver))
        if (connection.Connect(host.c_str(), port)) return TRUE;
    return FALSE;
}
