/*
 * Serves canned HTTP answers on loopback, with the request path choosing how the server behaves.
 * AcceptLoop runs on one thread and gives each connection a thread of its own, where Serve reads
 * requests, records them and has Handle answer until one side ends the connection. Recorded
 * requests, pages, credentials, open sockets and the stop and release flags are shared under m_,
 * and cv_ wakes those who wait for them. Stop ends the threads by shutting down the sockets and
 * writing to a pipe, then joins them.
 */
#include "httpsim/HttpSim.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/evp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>

namespace httpsim {

namespace {

// Goes into the challenge and into the digest check, which must agree on it.
const char kRealm[] = "zyv-sim";

std::string Lower(std::string s) {
    // The cast matters because tolower is undefined for negative char values.
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string Md5Hex(const std::string& text) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(text.data(), text.size(), out, &n, EVP_md5(), nullptr);
    static const char hex[] = "0123456789abcdef";
    std::string s;
    for (unsigned i = 0; i < n; ++i) {
        s.push_back(hex[out[i] >> 4]);
        s.push_back(hex[out[i] & 15]);
    }
    return s;
}

// Collects 6 bits a character and gives out a byte once 8 are there; bits is the number held
// beyond a full byte, so it starts at -8. For "TW" it goes to -2 and then 4, and 1238 >> 4 gives
// 77, the letter M.
std::string Base64Decode(const std::string& in) {
    std::string out;
    int val = 0, bits = -8;
    for (unsigned char c : in) {
        const char* table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        const char* p = std::strchr(table, c);
        // Stops at the padding or any other foreign character. strchr also finds the terminating
        // null, so a zero byte needs its own test.
        if (!p || !c) break;
        val = (val << 6) | static_cast<int>(p - table);
        bits += 6;
        if (bits >= 0) {
            out.push_back(static_cast<char>((val >> bits) & 0xFF));
            bits -= 8;
        }
    }
    return out;
}

std::string UrlDecode(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // An escape needs two characters after the percent sign; a cut-off one at the end, such as
        // "%4", is copied as it stands.
        if (s[i] == '%' && i + 2 < s.size()) {
            out.push_back(static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16)));
            i += 2;
        } else if (s[i] == '+') {
            out.push_back(' ');
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

// send may take only part of the data, so this goes on until all is gone. MSG_NOSIGNAL turns a
// connection closed by the client into a false result instead of a signal that would end the
// process.
bool SendAll(int fd, const char* p, size_t n) {
    while (n) {
        const ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL);
        if (w <= 0) return false;
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}
bool SendAll(int fd, const std::string& s) { return SendAll(fd, s.data(), s.size()); }

std::string Pattern(int len) {
    std::string s(static_cast<size_t>(std::max(0, len)), '\0');
    for (int i = 0; i < len; ++i) s[static_cast<size_t>(i)] = static_cast<char>('a' + i % 26);
    return s;
}

// A missing, unreadable or overflowing number gives def; stoi ignores what follows the digits, so
// "12ab" gives 12.
int QueryInt(const Request& r, const char* key, int def) {
    auto it = r.query.find(key);
    if (it == r.query.end()) return def;
    try {
        return std::stoi(it->second);
    } catch (...) {
        return def;
    }
}

std::string Reason(int code) {
    switch (code) {
    case 200: return "OK";
    case 204: return "No Content";
    case 401: return "Unauthorized";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

// A negative length leaves Content-Length out, for bodies whose end is marked by chunked coding or
// by closing the connection. extra must consist of whole lines ending in CR LF, as the blank line
// follows it directly.
std::string Head(int code, const std::string& extra, long long length, bool keepAlive) {
    std::string h = "HTTP/1.1 " + std::to_string(code) + " " + Reason(code) + "\r\nServer: zyv-sim\r\n";
    if (length >= 0) h += "Content-Length: " + std::to_string(length) + "\r\n";
    h += keepAlive ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
    return h + extra + "\r\n";
}

// Digest fields: name=value or name="value", comma separated.
std::map<std::string, std::string> DigestFields(const std::string& text) {
    std::map<std::string, std::string> f;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == ',')) ++i;
        const size_t eq = text.find('=', i);
        if (eq == std::string::npos) break;
        std::string name = Lower(text.substr(i, eq - i));
        i = eq + 1;
        std::string value;
        // A quoted value runs to the next quote, so commas inside it, as in a uri, do not split
        // it. Without a closing quote the rest of the text is the value.
        if (i < text.size() && text[i] == '"') {
            const size_t close = text.find('"', i + 1);
            value = text.substr(i + 1, close == std::string::npos ? std::string::npos : close - i - 1);
            i = close == std::string::npos ? text.size() : close + 1;
        } else {
            const size_t comma = text.find(',', i);
            value = text.substr(i, comma == std::string::npos ? std::string::npos : comma - i);
            i = comma == std::string::npos ? text.size() : comma;
        }
        f[name] = value;
    }
    return f;
}

}  // namespace

// The name must be given in lower case. The first of repeated headers wins, and a missing header
// looks the same as an empty one.
std::string Request::Header(const std::string& lowerName) const {
    for (auto& h : headers)
        if (h.first == lowerName) return h.second;
    return {};
}

HttpSim::HttpSim() = default;
HttpSim::~HttpSim() { Stop(); }

std::string HttpSim::Url(const std::string& target) const {
    return "http://127.0.0.1:" + std::to_string(port_) + target;
}

void HttpSim::SetCredentials(const std::string& user, const std::string& password) {
    std::lock_guard<std::mutex> g(m_);
    user_ = user;
    password_ = password;
}

// Makes at least 4 bytes, with the JPEG start and end markers around a pattern that depends on i.
// The mask keeps the middle below 0x80, so no 0xFF and thus no marker turns up there. Each middle
// byte is one more than the last, modulo 128, so "myboundary" can't occur by chance either.
std::string HttpSim::PushPayload(int i, int s) {
    std::string p(static_cast<size_t>(std::max(s, 4)), '\0');
    p[0] = '\xFF';
    p[1] = '\xD8';
    for (size_t k = 2; k + 2 < p.size(); ++k) p[k] = static_cast<char>((i * 7 + k) & 0x7F);
    p[p.size() - 2] = '\xFF';
    p[p.size() - 1] = '\xD9';
    return p;
}

// Nothing sets stopping_ back to false, so an object is good for one Start and one Stop.
bool HttpSim::Start() {
    listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listen_ < 0) return false;
    int one = 1;
    ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    // The port in a is still 0, which lets the system pick one, and getsockname writes the choice
    // back into a. The pipe is opened last, so on failure only the socket needs closing.
    if (::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listen_, 512) != 0 ||
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len) != 0 || ::pipe(wake_) != 0) {
        ::close(listen_);
        listen_ = -1;
        return false;
    }
    port_ = ntohs(a.sin_port);
    acceptor_ = std::thread([this] { AcceptLoop(); });
    return true;
}

// Follows a fixed order: set the flag and shut down open sockets so that blocked reads and writes
// return, wake stalled answers, then wake and join the acceptor. Only then can no new worker
// appear, and the workers can be joined. A call without a running server does nothing.
void HttpSim::Stop() {
    if (listen_ < 0) return;
    {
        std::lock_guard<std::mutex> g(m_);
        stopping_ = true;
        for (int fd : fds_) ::shutdown(fd, SHUT_RDWR);
    }
    cv_.notify_all();
    char c = 0;
    (void)!::write(wake_[1], &c, 1);
    if (acceptor_.joinable()) acceptor_.join();
    std::vector<std::thread> workers;
    {
        std::lock_guard<std::mutex> g(m_);
        // The threads are taken out under the lock but joined without it, since each worker needs
        // m_ to remove its socket.
        workers.swap(workers_);
    }
    for (auto& t : workers) t.join();
    ::close(listen_);
    ::close(wake_[0]);
    ::close(wake_[1]);
    listen_ = -1;
}

void HttpSim::Release() {
    {
        std::lock_guard<std::mutex> g(m_);
        // Stays set, so stall requests that come after a Release end at once.
        released_ = true;
    }
    cv_.notify_all();
}

int HttpSim::RequestCount() {
    std::lock_guard<std::mutex> g(m_);
    return static_cast<int>(requests_.size());
}

std::vector<Request> HttpSim::Requests() {
    std::lock_guard<std::mutex> g(m_);
    return requests_;
}

bool HttpSim::WaitRequests(int n, int ms) {
    std::unique_lock<std::mutex> g(m_);
    return cv_.wait_for(g, std::chrono::milliseconds(ms), [&] { return static_cast<int>(requests_.size()) >= n; });
}

bool HttpSim::WaitStalled(int n, int ms) {
    std::unique_lock<std::mutex> g(m_);
    return cv_.wait_for(g, std::chrono::milliseconds(ms), [&] { return stalled_ >= n; });
}

// Counts itself as stalled and notifies, so WaitStalled sees it, then sleeps with m_ released
// until Release or Stop.
bool HttpSim::WaitReleased() {
    std::unique_lock<std::mutex> g(m_);
    ++stalled_;
    cv_.notify_all();
    cv_.wait(g, [&] { return stopping_ || released_; });
    --stalled_;
    return !stopping_;
}

void HttpSim::AcceptLoop() {
    for (;;) {
        pollfd p[2] = {{listen_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (::poll(p, 2, -1) < 0) continue;
        // The pipe is looked at before the listening socket, so Stop wins over clients that are
        // still waiting.
        if (p[1].revents) return;
        if (!(p[0].revents & POLLIN)) continue;
        const int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        std::lock_guard<std::mutex> g(m_);
        // Checked under the same lock that adds the socket. A connection accepted after Stop went
        // through fds_ would otherwise never be shut down, and joining its worker could hang.
        if (stopping_) {
            ::close(fd);
            return;
        }
        fds_.push_back(fd);
        workers_.emplace_back([this, fd] {
            Serve(fd);
            std::lock_guard<std::mutex> g2(m_);
            // The socket is removed and closed under one lock, so Stop can't shut down a number
            // that has already been given to another file. The finished thread itself stays in
            // workers_ until Stop joins it.
            fds_.erase(std::remove(fds_.begin(), fds_.end(), fd), fds_.end());
            ::close(fd);
        });
    }
}

// Bytes read beyond one request stay in the buffer for the next, so several requests may arrive in
// one block. Returning closes the connection.
void HttpSim::Serve(int fd) {
    std::string in;
    char buf[16384];
    for (;;) {
        size_t headEnd;
        while ((headEnd = in.find("\r\n\r\n")) == std::string::npos) {
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) return;
            in.append(buf, static_cast<size_t>(n));
            // A client that sends over 1 MiB without finishing its header is dropped.
            if (in.size() > (1u << 20)) return;
        }
        Request r;
        const std::string head = in.substr(0, headEnd);
        in.erase(0, headEnd + 4);
        size_t lineEnd = head.find("\r\n");
        const std::string first = head.substr(0, lineEnd);
        // The target lies between the first and the last space: in "GET /ok HTTP/1.1" these are at
        // 3 and 7. With a single space both are the same and the connection ends.
        const size_t s1 = first.find(' '), s2 = first.rfind(' ');
        if (s1 == std::string::npos || s2 == s1) return;
        r.method = first.substr(0, s1);
        r.target = first.substr(s1 + 1, s2 - s1 - 1);
        r.version = first.substr(s2 + 1);
        size_t at = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
        while (at < head.size()) {
            size_t e = head.find("\r\n", at);
            const std::string line = head.substr(at, e == std::string::npos ? std::string::npos : e - at);
            at = e == std::string::npos ? head.size() : e + 2;
            const size_t c = line.find(':');
            if (c == std::string::npos) continue;
            std::string v = line.substr(c + 1);
            v.erase(0, v.find_first_not_of(" \t"));
            r.headers.emplace_back(Lower(line.substr(0, c)), v);
        }
        const size_t q = r.target.find('?');
        r.path = r.target.substr(0, q);
        if (q != std::string::npos) {
            std::string qs = r.target.substr(q + 1);
            size_t i = 0;
            // Names are kept as sent and values are decoded. "/push?count=2&quote" gives count "2"
            // and quote an empty value, which is enough for the tests that only ask whether a name
            // is there. A repeated name keeps its last value.
            while (i <= qs.size()) {
                size_t amp = qs.find('&', i);
                std::string kv = qs.substr(i, amp == std::string::npos ? std::string::npos : amp - i);
                const size_t eq = kv.find('=');
                if (!kv.empty())
                    r.query[kv.substr(0, eq)] = eq == std::string::npos ? "" : UrlDecode(kv.substr(eq + 1));
                if (amp == std::string::npos) break;
                i = amp + 1;
            }
        }
        const std::string cl = r.Header("content-length");
        // A body is read only by its Content-Length; without that header it is taken as empty.
        const size_t bodyLen = cl.empty() ? 0 : static_cast<size_t>(std::stoull(cl));
        while (in.size() < bodyLen) {
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) return;
            in.append(buf, static_cast<size_t>(n));
        }
        r.body = in.substr(0, bodyLen);
        in.erase(0, bodyLen);
        {
            std::lock_guard<std::mutex> g(m_);
            // Recorded once the body is complete and before the answer goes out, so a client that
            // has its answer can find the request in Requests().
            requests_.push_back(r);
        }
        cv_.notify_all();
        const std::string conn = Lower(r.Header("connection"));
        // HTTP/1.1 keeps the connection unless told to close; any other version closes it unless
        // told to keep it.
        const bool keepAlive = r.version == "HTTP/1.1" ? conn != "close" : conn == "keep-alive";
        if (!Handle(fd, r, keepAlive) || !keepAlive) return;
    }
}

void HttpSim::SetPage(const std::string& path, const std::string& text) {
    std::lock_guard<std::mutex> g(m_);
    pages_[path] = text;
}

// Returns true when the connection may carry another request and false when Serve must close it.
// Pages given to SetPage are looked up first, so they also replace the built-in paths.
bool HttpSim::Handle(int fd, const Request& r, bool keepAlive) {
    const std::string& p = r.path;
    std::string page;
    bool fixed = false;
    {
        std::lock_guard<std::mutex> g(m_);
        auto it = pages_.find(p);
        // Copied so that the lock is not held while sending.
        if (it != pages_.end()) fixed = true, page = it->second;
    }
    if (fixed)
        return SendAll(
            fd, Head(200, "Content-Type: text/plain\r\n", static_cast<long long>(page.size()), keepAlive) + page);
    if (p == "/ok") {
        const std::string body = r.query.count("len") ? Pattern(QueryInt(r, "len", 0)) : "hello";
        return SendAll(
            fd, Head(200, "Content-Type: text/plain\r\n", static_cast<long long>(body.size()), keepAlive) + body);
    }
    if (p == "/empty") return SendAll(fd, Head(200, "", 0, keepAlive));
    if (p == "/type") {
        const std::string body = Pattern(QueryInt(r, "len", 10));
        auto it = r.query.find("ct");
        const std::string ct = it == r.query.end() ? "text/plain" : it->second;
        return SendAll(
            fd, Head(200, "Content-Type: " + ct + "\r\n", static_cast<long long>(body.size()), keepAlive) + body);
    }
    if (p == "/chunked") {
        const std::string body = Pattern(QueryInt(r, "len", 1000));
        // At least 1, or the loop below would not move on.
        const size_t piece = static_cast<size_t>(std::max(1, QueryInt(r, "piece", 100)));
        std::string out = Head(200, "Transfer-Encoding: chunked\r\n", -1, keepAlive);
        for (size_t i = 0; i < body.size(); i += piece) {
            const std::string part = body.substr(i, piece);
            char len[32];
            // Chunk sizes are hexadecimal: 250 bytes in pieces of 100 go out as 64, 64 and 32.
            std::snprintf(len, sizeof len, "%zx\r\n", part.size());
            out += len + part + "\r\n";
        }
        out += "0\r\n\r\n";
        return SendAll(fd, out);
    }
    if (p == "/status" || p == "/poststatus") {
        const int code = QueryInt(r, "code", 500);
        const std::string body = "status " + std::to_string(code);
        return SendAll(fd, Head(code, "", static_cast<long long>(body.size()), keepAlive) + body);
    }
    if (p == "/echo") return SendAll(fd, Head(200, "", static_cast<long long>(r.body.size()), keepAlive) + r.body);
    if (p == "/slow") {
        const std::string body = Pattern(QueryInt(r, "len", 1000));
        const int pieces = std::max(1, QueryInt(r, "pieces", 5));
        const int gap = QueryInt(r, "gap", 20);
        if (!SendAll(fd, Head(200, "", static_cast<long long>(body.size()), keepAlive))) return false;
        // Rounded up so that no more than the asked number of pieces is needed: 1000 bytes in 3
        // pieces give 334, 334 and 332. An empty body gives a step of 0, but then the loop doesn't
        // run.
        const size_t step = (body.size() + static_cast<size_t>(pieces) - 1) / static_cast<size_t>(pieces);
        for (size_t i = 0; i < body.size(); i += step) {
            std::this_thread::sleep_for(std::chrono::milliseconds(gap));
            if (!SendAll(fd, body.substr(i, step))) return false;
        }
        return true;
    }
    if (p == "/stall") {
        WaitReleased();
        return false;
    }
    if (p == "/stallbody") {
        const int len = QueryInt(r, "len", 100);
        // The head promises 100 bytes more than are sent, so a client that trusts it keeps waiting
        // until the connection closes.
        if (!SendAll(fd, Head(200, "", len + 100, false) + Pattern(len))) return false;
        WaitReleased();
        return false;
    }
    if (p == "/close") return false;
    if (p == "/basic" || p == "/digest") {
        std::string user, password;
        unsigned nonce;
        {
            std::lock_guard<std::mutex> g(m_);
            user = user_;
            password = password_;
            // Goes up with each request to these paths, so each challenge carries a new nonce.
            nonce = ++nonce_;
        }
        const std::string auth = r.Header("authorization");
        bool ok = false;
        if (p == "/basic" && auth.rfind("Basic ", 0) == 0) {
            ok = Base64Decode(auth.substr(6)) == user + ":" + password;
        } else if (p == "/digest" && auth.rfind("Digest ", 0) == 0) {
            auto f = DigestFields(auth.substr(7));
            // The digest is MD5 over the hash of user, realm and password, the nonce fields, and
            // the hash of method and uri. With qop the count, client nonce and qop are mixed in;
            // without it the older short form applies. The uri must equal the whole target, query
            // included.
            const std::string ha1 = Md5Hex(user + ":" + kRealm + ":" + password);
            const std::string ha2 = Md5Hex(r.method + ":" + f["uri"]);
            const std::string expect =
                f.count("qop")
                    ? Md5Hex(ha1 + ":" + f["nonce"] + ":" + f["nc"] + ":" + f["cnonce"] + ":" + f["qop"] + ":" + ha2)
                    : Md5Hex(ha1 + ":" + f["nonce"] + ":" + ha2);
            ok = f["username"] == user && f["realm"] == kRealm && f["uri"] == r.target && f["response"] == expect;
        }
        // Here and in the two refusals below the length is written by hand and must match the text
        // beside it.
        if (ok) return SendAll(fd, Head(200, "", 7, keepAlive) + "welcome");
        const std::string challenge =
            p == "/basic" ? std::string("WWW-Authenticate: Basic realm=\"") + kRealm + "\"\r\n"
                          : std::string("WWW-Authenticate: Digest realm=\"") + kRealm + "\", qop=\"auth\", nonce=\"n" +
                                std::to_string(nonce) + "\", opaque=\"o1\"\r\n";
        return SendAll(fd, Head(401, challenge, 6, keepAlive) + "denied");
    }
    if (p == "/push") {
        const int count = QueryInt(r, "count", 3);
        const int size = QueryInt(r, "size", 1000);
        const std::string boundary = r.query.count("boundary") ? r.query.at("boundary") : "myboundary";
        std::string ct = "Content-Type: multipart/x-mixed-replace";
        // With noboundary the header names none, though the parts are still divided by it.
        if (!r.query.count("noboundary"))
            ct += r.query.count("quote") ? "; boundary=\"" + boundary + "\"" : ";boundary=" + boundary;
        // No length is given, so the body ends when the connection closes; every way out of this
        // branch returns false for that reason.
        if (!SendAll(fd, Head(200, ct + "\r\n", -1, false))) return false;
        auto part = [&](int i) {
            const std::string payload = PushPayload(i, size);
            return "--" + boundary +
                   "\r\nContent-Type: image/jpeg\r\nContent-Length: " + std::to_string(payload.size()) + "\r\n\r\n" +
                   payload + "\r\n";
        };
        if (count > 0) {
            std::string all;
            for (int i = 0; i < count; ++i) all += part(i);
            all += "--" + boundary + "--\r\n";
            SendAll(fd, all);
            return false;
        }
        // Without end: a block of parts again and again until the client leaves.
        std::string block;
        // The 16 parts are built once, so payloads repeat after every 16.
        for (int i = 0; i < 16; ++i) block += part(i);
        for (;;) {
            {
                std::lock_guard<std::mutex> g(m_);
                // Looked at between blocks; a send blocked by a slow client is freed when Stop
                // shuts the socket down.
                if (stopping_) return false;
            }
            if (!SendAll(fd, block)) return false;
        }
    }
    return SendAll(fd, Head(404, "", 9, keepAlive) + "not found");
}

}  // namespace httpsim
