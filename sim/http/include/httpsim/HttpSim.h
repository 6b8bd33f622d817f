// A loopback HTTP server for tests. Paths (query arguments in brackets):
//   /ok[?len=N]             200, N bytes of a counting pattern (default "hello")
//   /empty                  200 with an empty body
//   /chunked[?len=N&piece=M] 200, chunked transfer coding
//   /status?code=C          answers with status C and a short body
//   /slow?len=N&pieces=P&gap=MS  the body in P pieces, MS apart
//   /stall                  reads the request and answers nothing until Release() or Stop()
//   /stallbody?len=N        a head promising N+100 bytes, N of them, then nothing
//   /close                  closes the connection without an answer
//   /basic, /digest         200 "welcome" with the right credentials, else 401 with a challenge
//   /push?count=N&size=S[&boundary=B][&quote=1][&noboundary=1]
//                           multipart/x-mixed-replace of N JPEG parts of S bytes (N=0: until
//                           the client leaves or Stop()), then closes
//   /echo                   200 with the request body (any method)
//   /poststatus?code=C      status C for any method, body ignored
//   /type?ct=T&len=N        200 with Content-Type T (URL-decoded) and N pattern bytes
//   any path given to SetPage  200 with that page's text (a camera's CGI answer)
// Every request is recorded (method, target, headers, body).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httpsim {

struct Request {
    std::string method, target, path, version;
    std::map<std::string, std::string> query;
    std::vector<std::pair<std::string, std::string>> headers;  // names lower-cased
    std::string body;
    std::string Header(const std::string& lowerName) const;
};

class HttpSim {
public:
    HttpSim();
    ~HttpSim();
    HttpSim(const HttpSim&) = delete;
    HttpSim& operator=(const HttpSim&) = delete;

    bool Start();  // 127.0.0.1 on a port the system picks
    void Stop();
    uint16_t Port() const { return port_; }
    std::string Url(const std::string& target) const;

    void SetCredentials(const std::string& user, const std::string& password);
    // Answers every request for the path (without its query) with 200 and the text.
    void SetPage(const std::string& path, const std::string& text);
    // Lets stalled answers end (their connections close).
    void Release();

    int RequestCount();
    std::vector<Request> Requests();
    // Waits until at least n requests have arrived; false after ms.
    bool WaitRequests(int n, int ms);
    // Waits until n requests are stalled at once.
    bool WaitStalled(int n, int ms);

    // Bytes of the JPEG-like payload of part i of a push stream of part size s.
    static std::string PushPayload(int i, int s);

private:
    void AcceptLoop();
    void Serve(int fd);
    bool Handle(int fd, const Request& r, bool keepAlive);
    bool WaitReleased();

    int listen_ = -1;
    int wake_[2] = {-1, -1};
    uint16_t port_ = 0;
    std::thread acceptor_;
    std::mutex m_;
    std::condition_variable cv_;
    bool stopping_ = false;
    bool released_ = false;
    int stalled_ = 0;
    std::vector<std::thread> workers_;
    std::vector<int> fds_;
    std::vector<Request> requests_;
    std::string user_ = "admin", password_ = "secret";
    std::map<std::string, std::string> pages_;
    unsigned nonce_ = 0;
};

// The bare libcurl reading of a server-push stream: every part between two
// boundaries is counted and its bytes summed; returns the parts seen before
// the stream ended or maxParts were counted.
struct CurlPushResult {
    long long parts = 0;
    long long bytes = 0;
    bool ok = false;
};
CurlPushResult CurlReadPush(const std::string& url, const std::string& boundary, long long maxParts);

}  // namespace httpsim
