// A small HTTP/1.1 server on loopback for the simulated cameras and the NVR's
// CGI mode: keep-alive, Basic authentication, streamed answers (server push),
// and the faults a device or network shows: garbage, no answer, slow answers,
// a reset, and a device that drops off the network and comes back.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace camkit {

struct HttpRequest {
    std::string method, target, path, query, version;
    std::vector<std::pair<std::string, std::string>> headers;  // names lower-cased
    std::string body;
    std::string user;  // from a valid Basic authorization header
    std::string Header(const std::string& lowerName) const;
};

// Percent-decoding of a query value ('+' stays '+'); false on a broken escape.
bool PercentDecode(const std::string& in, std::string* out);
// name=value pairs of a query, split at any of the separators, not decoded.
std::vector<std::pair<std::string, std::string>> SplitQuery(const std::string& query, const char* separators = "&");
std::string Base64Encode(const std::string& in);
bool Base64Decode(const std::string& in, std::string* out);

// What a streamed answer writes through. Write and Pause return false once the
// client has gone, the server stops or the device drops.
class HttpStream {
public:
    virtual ~HttpStream() = default;
    virtual bool Write(const std::string& bytes) = 0;
    virtual bool Pause(int ms) = 0;
};

struct HttpAnswer {
    int status = 200;
    std::string contentType = "text/plain";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;  // further header lines
    // When set, the head goes out without a length, then this writes the body
    // and the connection closes when it returns.
    std::function<void(HttpStream&)> stream;
};

// The standard reason phrase of a status.
const char* ReasonPhrase(int status);
// The head and body of a plain (not streamed) answer exactly as sent.
std::string FormatAnswer(const HttpAnswer& answer, bool keepAlive);

enum class HttpFaultKind {
    None,
    Garbage,  // bytes that are no HTTP answer, then close
    Stall,    // read the request, answer nothing until released or cleared
    Slow,     // answer after delayMs
    Reset,    // close the connection instead of answering
};

struct HttpFault {
    HttpFaultKind kind = HttpFaultKind::None;
    std::string match;  // only requests whose target contains this; empty = all
    int delayMs = 500;
};

// The garbage a Garbage fault answers with.
extern const char kGarbageAnswer[];

struct HttpServerConfig {
    std::string address = "127.0.0.1";
    std::uint16_t port = 0;  // 0 = a free port
    std::string user;        // empty = no authentication
    std::string password;
    std::string realm = "camera";
    int maxConnections = 64;
};

struct HttpLogEntry {
    std::string method, target, user;
    int status = 0;                              // 0 when a fault answered
    std::chrono::steady_clock::time_point time;  // when it was taken up, before any streamed body
    std::string version;
    std::vector<std::pair<std::string, std::string>> headers;  // as received, names lower-cased
};

using HttpHandler = std::function<HttpAnswer(const HttpRequest&)>;

class HttpServer {
public:
    HttpServer(HttpServerConfig config, HttpHandler handler);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    bool Start(std::string* error);
    void Stop();
    std::uint16_t Port() const { return port_; }

    void SetFault(const HttpFault& fault);
    void ReleaseStalled();  // stalled requests end (their connections close)
    // The device goes off the network: the listening socket and every
    // connection close; ComeBack listens again on the same port.
    void Drop();
    bool ComeBack(std::string* error);
    bool Dropped() const;

    std::vector<HttpLogEntry> Log() const;
    std::size_t RequestCount() const;
    int Stalled() const;
    int OpenStreams() const;
    // Waits until pred holds for the log (checked after every request); false after ms.
    bool WaitFor(const std::function<bool(const std::vector<HttpLogEntry>&)>& pred, int ms) const;
    bool WaitStalled(int n, int ms) const;
    bool WaitStreams(int n, int ms) const;

private:
    struct Conn {
        int fd = -1;
        std::thread thread;
        std::atomic<bool> done{false};
    };
    class Stream;
    bool Listen(std::string* error);
    void AcceptLoop();
    void Serve(Conn* conn);
    bool Answer(int fd, const HttpRequest& req, bool keepAlive, std::uint64_t epoch);
    bool WaitInterruptible(int ms, std::uint64_t epoch, bool untilRelease);
    void Record(const HttpRequest& req, int status);
    bool Alive(std::uint64_t epoch) const;

    HttpServerConfig config_;
    HttpHandler handler_;
    std::uint16_t port_ = 0;
    int listen_ = -1;
    int wake_[2] = {-1, -1};
    std::thread acceptor_;
    mutable std::mutex m_;
    mutable std::condition_variable cv_;
    bool stopping_ = false;
    bool dropped_ = false;
    bool started_ = false;
    std::uint64_t epoch_ = 0;     // bumped by every drop
    std::uint64_t releases_ = 0;  // bumped by every release of stalled requests
    int stalled_ = 0;
    int streams_ = 0;
    HttpFault fault_;
    std::list<std::unique_ptr<Conn>> conns_;
    std::vector<HttpLogEntry> log_;
};

}  // namespace camkit
