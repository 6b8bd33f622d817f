/*
 * Serves HTTP with one acceptor thread and one thread for each connection. The acceptor polls the
 * listening socket and a wake pipe, starts Serve for a new connection, and later joins it and
 * closes its socket. Serve cuts requests out of the byte stream and passes them to Answer, which
 * applies the fault, checks credentials, calls the handler and sends a plain or streamed answer.
 * m_ guards the log, counters, fault and connection list, and cv_ announces their changes. Stop
 * and Drop bump epoch_, which ends waits and streams begun under an earlier value.
 */
#include "camkit/HttpServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace camkit {

// The extern declaration in the header gives this const array external linkage; without it the
// name would be local to this file.
const char kGarbageAnswer[] = "\x01\x02\xFF garbage from the device \xFE\r\n\r\n";

namespace {

constexpr std::size_t kMaxHead = 16 * 1024;
constexpr std::size_t kMaxBody = 64 * 1024;

// send may take only part of the bytes, so it is repeated from where it left off. MSG_NOSIGNAL
// turns a vanished client into a false return instead of a SIGPIPE that could end the program.
bool SendAll(int fd, const char* p, std::size_t n) {
    while (n > 0) {
        const ssize_t w = send(fd, p, n, MSG_NOSIGNAL);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

std::string Lower(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string Trim(const std::string& s) {
    std::size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t')) --b;
    return s.substr(a, b - a);
}

// Parses the head (without the blank line). False when it is no valid request.
bool ParseHead(const std::string& head, HttpRequest* req) {
    // For "GET /a?x=1 HTTP/1.1" the spaces are at 3 and 10, giving target "/a?x=1", path "/a" and
    // query "x=1". With no header lines eol is npos and the header loop below is skipped.
    std::size_t eol = head.find("\r\n");
    const std::string line = head.substr(0, eol);
    const std::size_t s1 = line.find(' ');
    if (s1 == std::string::npos || s1 == 0) return false;
    const std::size_t s2 = line.find(' ', s1 + 1);
    if (s2 == std::string::npos || s2 == s1 + 1) return false;
    req->method = line.substr(0, s1);
    req->target = line.substr(s1 + 1, s2 - s1 - 1);
    // The version is all that follows the second space, so a further space in the line makes the
    // comparison below fail.
    req->version = line.substr(s2 + 1);
    if (req->version != "HTTP/1.1" && req->version != "HTTP/1.0") return false;
    for (unsigned char c : req->target)
        if (c <= 0x20 || c >= 0x7F) return false;  // a target is plain printable ASCII
    if (req->target.empty() || req->target[0] != '/') {
        // An absolute target names this host; keep only its path.
        const std::size_t scheme = req->target.find("://");
        if (scheme == std::string::npos) return false;
        const std::size_t path = req->target.find('/', scheme + 3);
        req->target = path == std::string::npos ? "/" : req->target.substr(path);
    }
    const std::size_t q = req->target.find('?');
    req->path = req->target.substr(0, q);
    req->query = q == std::string::npos ? "" : req->target.substr(q + 1);
    // eol is the line end before the next header. The last header has no CRLF of its own, because
    // the caller cut the head at the blank line, so it runs to the end of the string.
    while (eol != std::string::npos) {
        const std::size_t start = eol + 2;
        eol = head.find("\r\n", start);
        const std::string h = head.substr(start, eol == std::string::npos ? std::string::npos : eol - start);
        if (h.empty()) continue;
        const std::size_t colon = h.find(':');
        if (colon == std::string::npos || colon == 0) return false;
        // Repeated names are kept in the order received. Lower-casing here is what lets Header
        // compare names exactly.
        req->headers.emplace_back(Lower(h.substr(0, colon)), Trim(h.substr(colon + 1)));
    }
    return true;
}

}  // namespace

// Returns the first header of that name. A missing header and one with an empty value both give an
// empty string.
std::string HttpRequest::Header(const std::string& lowerName) const {
    for (const auto& [k, v] : headers)
        if (k == lowerName) return v;
    return {};
}

// "%2F" gives "/" and "a%2" fails. On failure out keeps what was decoded before the broken escape.
bool PercentDecode(const std::string& in, std::string* out) {
    out->clear();
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '%') {
            out->push_back(in[i]);
            continue;
        }
        // Both digits are checked first because std::stoi would throw on text such as "zz" and
        // would accept "4z" as 4.
        if (i + 2 >= in.size() || !std::isxdigit(static_cast<unsigned char>(in[i + 1])) ||
            !std::isxdigit(static_cast<unsigned char>(in[i + 2])))
            return false;
        out->push_back(static_cast<char>(std::stoi(in.substr(i + 1, 2), nullptr, 16)));
        i += 2;
    }
    return true;
}

// "a=1&b&&c=d=e" gives (a, 1), (b, empty) and (c, d=e): empty items are skipped, and only the
// first equals sign splits.
std::vector<std::pair<std::string, std::string>> SplitQuery(const std::string& query, const char* separators) {
    std::vector<std::pair<std::string, std::string>> out;
    std::size_t pos = 0;
    // The last item sets pos to size + 1, which ends the loop; an empty query makes one pass and
    // yields nothing.
    while (pos <= query.size()) {
        std::size_t end = query.find_first_of(separators, pos);
        if (end == std::string::npos) end = query.size();
        const std::string item = query.substr(pos, end - pos);
        if (!item.empty()) {
            const std::size_t eq = item.find('=');
            if (eq == std::string::npos) out.emplace_back(item, "");
            else out.emplace_back(item.substr(0, eq), item.substr(eq + 1));
        }
        pos = end + 1;
    }
    return out;
}

static const char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string Base64Encode(const std::string& in) {
    std::string out;
    std::size_t i = 0;
    // Written as i + 2 < size because size - 2 would wrap around for inputs shorter than two
    // bytes.
    for (; i + 2 < in.size(); i += 3) {
        const unsigned v = (static_cast<unsigned char>(in[i]) << 16) | (static_cast<unsigned char>(in[i + 1]) << 8) |
                           static_cast<unsigned char>(in[i + 2]);
        out += kB64[(v >> 18) & 63];
        out += kB64[(v >> 12) & 63];
        out += kB64[(v >> 6) & 63];
        out += kB64[v & 63];
    }
    // One or two bytes are left over. "a" (0x61) gives the six-bit values 24 and 16, so "YQ==";
    // "ab" gives 24, 22 and 8, so "YWI=".
    if (i < in.size()) {
        unsigned v = static_cast<unsigned char>(in[i]) << 16;
        if (i + 1 < in.size()) v |= static_cast<unsigned char>(in[i + 1]) << 8;
        out += kB64[(v >> 18) & 63];
        out += kB64[(v >> 12) & 63];
        out += i + 1 < in.size() ? kB64[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// Accepts only whole groups of four characters, without line breaks or spaces. An empty input
// succeeds with an empty result; after a failure out may hold a decoded beginning.
bool Base64Decode(const std::string& in, std::string* out) {
    out->clear();
    if (in.size() % 4 != 0) return false;
    unsigned v = 0;
    int bits = 0;
    std::size_t pad = 0;
    for (std::size_t i = 0; i < in.size(); ++i) {
        const char c = in[i];
        if (c == '=') {
            // Padding may stand only in the last two places, and the check on pad below refuses a
            // letter after it, as in "YW=I".
            if (i + 2 < in.size()) return false;
            ++pad;
            continue;
        }
        if (pad) return false;
        const char* p = std::strchr(kB64, c);
        // strchr also finds the terminating zero of the table, so a zero byte in the input has to
        // be refused separately.
        if (!p || c == '\0') return false;
        // For "YQ==" v becomes 24 * 64 + 16 = 1552 with 12 bits, and 1552 >> 4 is 97, the letter
        // a. Older bits shifted out at the top do no harm, since only the lowest bits are still
        // read.
        v = (v << 6) | static_cast<unsigned>(p - kB64);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out->push_back(static_cast<char>((v >> bits) & 0xFF));
        }
    }
    return true;
}

const char* ReasonPhrase(int status) {
    switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 413: return "Payload Too Large";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Unknown";
    }
}

// A 204 goes out without type, length or body. For other statuses Content-Length tells the client
// where the body ends, which a kept-alive connection needs.
std::string FormatAnswer(const HttpAnswer& a, bool keepAlive) {
    std::string out = "HTTP/1.1 " + std::to_string(a.status) + " " + ReasonPhrase(a.status) + "\r\n";
    if (a.status != 204 && !a.contentType.empty()) out += "Content-Type: " + a.contentType + "\r\n";
    for (const auto& [k, v] : a.headers) out += k + ": " + v + "\r\n";
    if (a.status != 204) out += "Content-Length: " + std::to_string(a.body.size()) + "\r\n";
    out += keepAlive ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
    out += "\r\n";
    if (a.status != 204) out += a.body;
    return out;
}

// Ties a streamed answer to the epoch its connection began in, so a stream from before a drop
// stays dead after ComeBack. The descriptor remains open while the stream runs, because it is
// closed only after the connection's thread has been joined.
class HttpServer::Stream : public HttpStream {
public:
    Stream(HttpServer* s, int fd, std::uint64_t epoch) : s_(s), fd_(fd), epoch_(epoch) {}
    bool Write(const std::string& bytes) override {
        if (!s_->Alive(epoch_)) return false;
        return SendAll(fd_, bytes.data(), bytes.size());
    }
    bool Pause(int ms) override { return s_->WaitInterruptible(ms, epoch_, false); }

private:
    HttpServer* s_;
    int fd_;
    std::uint64_t epoch_;
};

HttpServer::HttpServer(HttpServerConfig config, HttpHandler handler)
    : config_(std::move(config)), handler_(std::move(handler)) {}

HttpServer::~HttpServer() { Stop(); }

// Opens the listening socket; the callers hold m_. error may be null.
bool HttpServer::Listen(std::string* error) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        if (error) *error = std::string("socket: ") + std::strerror(errno);
        return false;
    }
    int one = 1;
    // Lets ComeBack bind the same port while old connections on it still linger in TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    // port_ is zero until the first success; from then on it wins over the configured port, so
    // listening again returns to the port clients already know.
    sa.sin_port = htons(port_ ? port_ : config_.port);
    if (inet_pton(AF_INET, config_.address.c_str(), &sa.sin_addr) != 1) {
        close(fd);
        if (error) *error = "bad address " + config_.address;
        return false;
    }
    if (bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || listen(fd, 64) != 0) {
        // The message is built before close, which may overwrite errno.
        if (error) *error = std::string("bind/listen: ") + std::strerror(errno);
        close(fd);
        return false;
    }
    socklen_t len = sizeof sa;
    // With a requested port of 0 the system picks one, and this reads back which.
    getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
    port_ = ntohs(sa.sin_port);
    listen_ = fd;
    return true;
}

bool HttpServer::Start(std::string* error) {
    std::lock_guard<std::mutex> lock(m_);
    if (started_) return true;
    // Nonblocking, so that draining the pipe in AcceptLoop ends when it is empty and a wake-up
    // written under m_ cannot hang.
    if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
        if (error) *error = "pipe";
        return false;
    }
    if (!Listen(error)) {
        close(wake_[0]);
        close(wake_[1]);
        wake_[0] = wake_[1] = -1;
        return false;
    }
    started_ = true;
    stopping_ = false;
    // The new thread first takes m_, so it waits until Start has returned and released the lock.
    acceptor_ = std::thread([this] { AcceptLoop(); });
    return true;
}

// Ends the threads in order: the acceptor first, so that no connection is added any more, then the
// connections. Must not be called from the handler or a stream function, as it would join its own
// thread. A call when not started does nothing.
void HttpServer::Stop() {
    std::list<std::unique_ptr<Conn>> conns;
    {
        std::lock_guard<std::mutex> lock(m_);
        if (!started_) return;
        stopping_ = true;
        ++epoch_;
        // Wakes threads blocked in recv or send; those waiting on cv_ are woken by the notify
        // below.
        for (auto& c : conns_) shutdown(c->fd, SHUT_RDWR);
        cv_.notify_all();
        const char b = 1;
        [[maybe_unused]] ssize_t w = write(wake_[1], &b, 1);
    }
    // Joined without holding m_, because the threads being waited for need that lock to finish.
    if (acceptor_.joinable()) acceptor_.join();
    {
        std::lock_guard<std::mutex> lock(m_);
        conns.swap(conns_);
    }
    for (auto& c : conns) {
        if (c->thread.joinable()) c->thread.join();
        close(c->fd);
    }
    std::lock_guard<std::mutex> lock(m_);
    if (listen_ >= 0) close(listen_);
    listen_ = -1;
    close(wake_[0]);
    close(wake_[1]);
    wake_[0] = wake_[1] = -1;
    started_ = false;
}

// Applies to requests that reach Answer from now on. A Slow delay already running is not cut
// short, since it does not watch releases_.
void HttpServer::SetFault(const HttpFault& fault) {
    std::lock_guard<std::mutex> lock(m_);
    fault_ = fault;
    ++releases_;  // a stall that is no longer wanted ends
    cv_.notify_all();
}

void HttpServer::ReleaseStalled() {
    std::lock_guard<std::mutex> lock(m_);
    ++releases_;
    cv_.notify_all();
}

void HttpServer::Drop() {
    std::lock_guard<std::mutex> lock(m_);
    if (!started_ || dropped_) return;
    dropped_ = true;
    // Unlike dropped_, this is not undone by ComeBack, so waits and streams from before the drop
    // end even if the server is back before they look.
    ++epoch_;
    // The acceptor may be polling the socket, which keeps it listening past
    // close: shut it down first so the port refuses at once.
    if (listen_ >= 0) {
        shutdown(listen_, SHUT_RDWR);
        close(listen_);
    }
    // With -1 the acceptor polls the wake pipe alone until ComeBack sets a new socket.
    listen_ = -1;
    for (auto& c : conns_) shutdown(c->fd, SHUT_RDWR);
    cv_.notify_all();
    const char b = 1;
    [[maybe_unused]] ssize_t w = write(wake_[1], &b, 1);
}

// If listening fails the server stays dropped and the call can be repeated. Returns true at once
// when it was not dropped.
bool HttpServer::ComeBack(std::string* error) {
    std::lock_guard<std::mutex> lock(m_);
    if (!started_) return false;
    if (!dropped_) return true;
    if (!Listen(error)) return false;
    dropped_ = false;
    const char b = 1;
    // Without this the acceptor could sit in its old poll for up to a second before watching the
    // new socket.
    [[maybe_unused]] ssize_t w = write(wake_[1], &b, 1);
    return true;
}

bool HttpServer::Dropped() const {
    std::lock_guard<std::mutex> lock(m_);
    return dropped_;
}

bool HttpServer::Alive(std::uint64_t epoch) const {
    std::lock_guard<std::mutex> lock(m_);
    return !stopping_ && epoch == epoch_;
}

std::vector<HttpLogEntry> HttpServer::Log() const {
    std::lock_guard<std::mutex> lock(m_);
    return log_;
}

std::size_t HttpServer::RequestCount() const {
    std::lock_guard<std::mutex> lock(m_);
    return log_.size();
}

int HttpServer::Stalled() const {
    std::lock_guard<std::mutex> lock(m_);
    return stalled_;
}

int HttpServer::OpenStreams() const {
    std::lock_guard<std::mutex> lock(m_);
    return streams_;
}

// pred runs with m_ held, so it must not call back into this server: Log or RequestCount would
// lock the same mutex again.
bool HttpServer::WaitFor(const std::function<bool(const std::vector<HttpLogEntry>&)>& pred, int ms) const {
    std::unique_lock<std::mutex> lock(m_);
    return cv_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return pred(log_); });
}

bool HttpServer::WaitStalled(int n, int ms) const {
    std::unique_lock<std::mutex> lock(m_);
    // At least n, while WaitStreams wants exactly n, so that WaitStreams(0, ms) can wait for the
    // streams to end.
    return cv_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return stalled_ >= n; });
}

bool HttpServer::WaitStreams(int n, int ms) const {
    std::unique_lock<std::mutex> lock(m_);
    return cv_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return streams_ == n; });
}

// Waits ms (or, untilRelease, until stalled requests are let go); false when
// the server stops or drops meanwhile.
bool HttpServer::WaitInterruptible(int ms, std::uint64_t epoch, bool untilRelease) {
    std::unique_lock<std::mutex> lock(m_);
    // Remembered under the lock, so only a release that comes after this point ends the stall; an
    // earlier one does not count.
    const std::uint64_t releases = releases_;
    auto gone = [&] { return stopping_ || epoch != epoch_; };
    if (untilRelease) {
        ++stalled_;
        // Tells WaitStalled about the new count. cv_ serves waiters with different conditions,
        // which is why notify_all is used and not notify_one.
        cv_.notify_all();
        cv_.wait(lock, [&] { return gone() || releases_ != releases; });
        --stalled_;
        cv_.notify_all();
        // False after a release too, as a stalled connection closes either way; ms is not used in
        // this mode.
        return false;
    }
    // Woken by other changes as well, but gone is checked again and the wait goes on for the rest
    // of the time.
    cv_.wait_for(lock, std::chrono::milliseconds(ms), gone);
    return !gone();
}

void HttpServer::Record(const HttpRequest& req, int status) {
    std::lock_guard<std::mutex> lock(m_);
    // Bounds the memory of a long run: from 100000 entries on, requests are still answered but not
    // logged, and RequestCount stays there.
    if (log_.size() < 100000)
        log_.push_back(
            {req.method, req.target, req.user, status, std::chrono::steady_clock::now(), req.version, req.headers});
    cv_.notify_all();
}

void HttpServer::AcceptLoop() {
    for (;;) {
        int lfd;
        {
            std::lock_guard<std::mutex> lock(m_);
            if (stopping_) return;
            lfd = listen_;
            // Reap the connections that have ended.
            for (auto it = conns_.begin(); it != conns_.end();) {
                // Joining under m_ does not deadlock, because Serve sets done as its last step and
                // takes no lock after it.
                if ((*it)->done) {
                    (*it)->thread.join();
                    close((*it)->fd);
                    it = conns_.erase(it);
                } else {
                    ++it;
                }
            }
        }
        // The wake pipe comes first, so the listening socket can be left out by passing a count of
        // 1. The timeout of 1000 ms also lets ended connections be reaped when nothing arrives.
        pollfd p[2] = {{wake_[0], POLLIN, 0}, {lfd, POLLIN, 0}};
        const int r = poll(p, lfd >= 0 ? 2 : 1, 1000);
        if (r < 0 && errno != EINTR) return;
        if (p[0].revents & POLLIN) {
            char b[64];
            while (read(wake_[0], b, sizeof b) > 0) {}
            continue;  // look at the state again: stop, drop or come back
        }
        if (lfd < 0 || !(p[1].revents & POLLIN)) continue;
        const int fd = accept4(lfd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        int one = 1;
        // Small pieces of a streamed answer go out at once instead of being held back to be joined
        // with later ones.
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        std::lock_guard<std::mutex> lock(m_);
        // Checked again because the lock was not held during poll and accept4. A connection beyond
        // the limit is closed without an answer.
        if (stopping_ || dropped_ || static_cast<int>(conns_.size()) >= config_.maxConnections) {
            close(fd);
            continue;
        }
        auto conn = std::make_unique<Conn>();
        conn->fd = fd;
        Conn* raw = conn.get();
        conns_.push_back(std::move(conn));
        // Started while m_ is held, so the thread member is set before Stop or the reaping can
        // look at it.
        raw->thread = std::thread([this, raw] { Serve(raw); });
    }
}

// Runs on the connection's own thread and takes its requests one after another. buf carries bytes
// beyond the current request over to the next, so a client may send several without waiting.
void HttpServer::Serve(Conn* conn) {
    const int fd = conn->fd;
    std::uint64_t epoch;
    {
        std::lock_guard<std::mutex> lock(m_);
        epoch = epoch_;
    }
    std::string buf;
    char chunk[4096];
    bool open = true;
    while (open) {
        std::size_t end;
        while ((end = buf.find("\r\n\r\n")) == std::string::npos) {
            if (buf.size() > kMaxHead) {
                const std::string a =
                    FormatAnswer({431, "text/plain", "431 Request Header Fields Too Large\r\n"}, false);
                SendAll(fd, a.data(), a.size());
                open = false;
                break;
            }
            const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                open = false;
                break;
            }
            buf.append(chunk, static_cast<std::size_t>(n));
        }
        // The loop above checks the size only while the blank line is missing; this catches a head
        // whose end came in the same read that took it over the limit.
        if (open && end > kMaxHead) {
            const std::string a = FormatAnswer({431, "text/plain", "431 Request Header Fields Too Large\r\n"}, false);
            SendAll(fd, a.data(), a.size());
            open = false;
        }
        if (!open) break;
        HttpRequest req;
        const bool valid = ParseHead(buf.substr(0, end), &req);
        // The 4 is the length of the blank-line mark; what remains is the body or the next
        // request.
        buf.erase(0, end + 4);
        if (!valid) {
            // A refused head may be only half parsed, so the log gets fixed marks in place of its
            // method and target.
            req.method = "?";
            req.target = "?";
            Record(req, 400);
            const std::string a = FormatAnswer({400, "text/plain", "400 Bad Request\r\n"}, false);
            SendAll(fd, a.data(), a.size());
            break;
        }
        const std::string lenText = req.Header("content-length");
        if (!lenText.empty()) {
            char* e = nullptr;
            const unsigned long long len = std::strtoull(lenText.c_str(), &e, 10);
            // Text after the digits is refused together with lengths above 64 KiB, before any
            // memory is spent on the body.
            if (*e != '\0' || len > kMaxBody) {
                Record(req, 413);
                const std::string a = FormatAnswer({413, "text/plain", "413 Payload Too Large\r\n"}, false);
                SendAll(fd, a.data(), a.size());
                break;
            }
            // Part or all of the body may already have come with the head, so only the rest is
            // received.
            while (buf.size() < len) {
                const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
                if (n <= 0) {
                    open = false;
                    break;
                }
                buf.append(chunk, static_cast<std::size_t>(n));
            }
            if (!open) break;
            req.body = buf.substr(0, len);
            buf.erase(0, len);
        }
        const std::string connection = Lower(req.Header("connection"));
        // HTTP/1.1 keeps the connection unless told "close"; HTTP/1.0 closes it unless told
        // "keep-alive".
        const bool keepAlive = req.version == "HTTP/1.1" ? connection != "close" : connection == "keep-alive";
        open = Answer(fd, req, keepAlive, epoch) && keepAlive;
    }
    // The client sees the end now, but the descriptor is closed only after the join. Closing it
    // here could let its number be reused while Stop or Drop still calls shutdown on it.
    shutdown(fd, SHUT_RDWR);
    // Has to stay last: once it is set, the acceptor may join this thread and free conn.
    conn->done = true;
}

// Answers one request; false when the connection must close.
bool HttpServer::Answer(int fd, const HttpRequest& reqIn, bool keepAlive, std::uint64_t epoch) {
    // Copied because the user is filled in below, for the handler and the log.
    HttpRequest req = reqIn;
    HttpFault fault;
    {
        std::lock_guard<std::mutex> lock(m_);
        // An empty match is found at position 0 of any target, so it selects all requests. The
        // copy lets the fault be acted on without holding m_.
        if (req.target.find(fault_.match) != std::string::npos) fault = fault_;
    }
    // Faults come before authentication, so they also strike requests without valid credentials.
    // Slow alone goes on to a normal answer.
    switch (fault.kind) {
    case HttpFaultKind::Garbage:
        Record(req, 0);
        // The size less one leaves out the terminating zero of the array.
        SendAll(fd, kGarbageAnswer, sizeof kGarbageAnswer - 1);
        return false;
    case HttpFaultKind::Stall:
        Record(req, 0);
        WaitInterruptible(0, epoch, true);
        return false;
    case HttpFaultKind::Reset: {
        Record(req, 0);
        linger lg{1, 0};  // an RST, not an orderly close
        setsockopt(fd, SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
        return false;
    }
    case HttpFaultKind::Slow:
        if (!WaitInterruptible(fault.delayMs, epoch, false)) return false;
        break;
    case HttpFaultKind::None: break;
    }
    if (!config_.user.empty()) {
        const std::string auth = req.Header("authorization");
        std::string decoded;
        bool ok = false;
        // The scheme is compared without regard to case. Credentials are split at the first colon,
        // so "cam:a:b" means user "cam" with password "a:b".
        if (auth.size() > 6 && Lower(auth.substr(0, 6)) == "basic " && Base64Decode(Trim(auth.substr(6)), &decoded)) {
            const std::size_t colon = decoded.find(':');
            ok = colon != std::string::npos && decoded.substr(0, colon) == config_.user &&
                 decoded.substr(colon + 1) == config_.password;
            if (ok) req.user = config_.user;
        }
        if (!ok) {
            Record(req, 401);
            HttpAnswer a{401, "text/plain", "401 Unauthorized\r\n"};
            a.headers.emplace_back("WWW-Authenticate", "Basic realm=\"" + config_.realm + "\"");
            const std::string out = FormatAnswer(a, keepAlive);
            // The connection may stay open after a 401, so the client can repeat the request with
            // credentials on it.
            return SendAll(fd, out.data(), out.size());
        }
    }
    // Called without m_ held and from several connection threads, possibly at the same time, so
    // the handler must guard its own state.
    HttpAnswer a = handler_(req);
    // Logged before sending, so whoever has received the answer already finds the entry in the
    // log.
    Record(req, a.status);
    if (!a.stream) {
        const std::string out = FormatAnswer(a, keepAlive);
        return SendAll(fd, out.data(), out.size());
    }
    std::string head = "HTTP/1.1 " + std::to_string(a.status) + " " + ReasonPhrase(a.status) + "\r\n";
    head += "Content-Type: " + a.contentType + "\r\n";
    for (const auto& [k, v] : a.headers) head += k + ": " + v + "\r\n";
    // No length is sent, so the close marks the end of the body; that is why this path returns
    // false even when keepAlive is set.
    head += "Connection: close\r\n\r\n";
    if (!SendAll(fd, head.data(), head.size())) return false;
    {
        std::lock_guard<std::mutex> lock(m_);
        // Counted only once the head is out, so WaitStreams does not report a stream whose client
        // was already gone by then.
        ++streams_;
        cv_.notify_all();
    }
    Stream s(this, fd, epoch);
    a.stream(s);
    {
        std::lock_guard<std::mutex> lock(m_);
        --streams_;
        cv_.notify_all();
    }
    return false;
}

}  // namespace camkit
