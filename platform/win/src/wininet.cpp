// Internet client calls over libcurl.
//
// Every handle is an object in one table, held by shared pointers: a call
// keeps its object alive for its whole length, so a close from another
// thread only marks the object (and everything under it) closed and wakes
// the blocked call through curl_multi_wakeup; the call then fails with
// ERROR_INTERNET_OPERATION_CANCELLED and the object is freed by whoever
// lets go of it last.
//
// A request owns one easy handle inside a multi handle of its own, driven by
// the thread that calls it. Answer bytes land in a pending block that the
// reads drain; the transfer is driven again only when the block is empty, so
// it holds at most what one round of curl delivers.
#include "win/wininet.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "win/error.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

enum class Kind { Session, Connection, Request };

// Common base of what a handle can stand for. A child holds its parent strongly and the parent
// holds its children weakly, so ancestors outlive their children and no cycle keeps a tree alive.
struct Object {
    explicit Object(Kind k) : kind(k) {}
    virtual ~Object() = default;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    Kind kind;
    std::shared_ptr<Object> parent;
    // Goes from false to true once and is not reset; calls already under way read it through
    // IsClosed.
    std::atomic<bool> closed{false};
    DWORD_PTR context = 0;

    std::mutex childLock;
    // Guarded by childLock. Entries can outlive their objects; Register sweeps out the expired
    // ones when it adds a child.
    std::vector<std::weak_ptr<Object>> children;

    // Options set on this level; 0xFFFFFFFF: take the parent's.
    DWORD connectTimeout = 0xFFFFFFFF;
    DWORD retries = 0xFFFFFFFF;
    DWORD receiveTimeout = 0xFFFFFFFF;
    DWORD sendTimeout = 0xFFFFFFFF;

    // Interrupts a wait in progress on this object. The base has none; Request overrides it.
    virtual void Wake() {}

    // Walks up to the session, so a request counts as closed as soon as any ancestor is. The walk
    // needs no lock because parent is set before the object is registered and stays the same
    // afterwards.
    bool IsClosed() const {
        for (const Object* o = this; o; o = o->parent.get())
            if (o->closed.load(std::memory_order_acquire)) return true;
        return false;
    }
    // The nearest level that has a value wins. With nothing set on a request, 5000 on its
    // connection and 30000 on the session, the request gets 5000; with none set anywhere it gets
    // the fallback.
    DWORD Option(DWORD Object::*member, DWORD fallback) const {
        for (const Object* o = this; o; o = o->parent.get())
            if (o->*member != 0xFFFFFFFF) return o->*member;
        return fallback;
    }
    // The flag is stored before Wake so that a thread coming out of its wait already sees it. In
    // the other order it could check too early and go back to waiting.
    void CloseTree() {
        closed.store(true, std::memory_order_release);
        Wake();
        std::vector<std::shared_ptr<Object>> alive;
        {
            // The lock covers just the copying of strong references. The recursion below runs
            // without it, and the references keep the children alive meanwhile.
            std::lock_guard<std::mutex> g(childLock);
            for (auto& w : children)
                if (auto c = w.lock()) alive.push_back(std::move(c));
        }
        for (auto& c : alive) c->CloseTree();
    }
};

struct Session : Object {
    Session() : Object(Kind::Session) {}
    std::string agent;
    // Set by InternetOpenA after registration; NotifyingSession returns it while a callback runs.
    HINTERNET selfHandle = nullptr;
    // Atomic because one thread may swap it while another is reporting a status.
    std::atomic<INTERNET_STATUS_CALLBACK> callback{nullptr};
};

struct Connection : Object {
    Connection() : Object(Kind::Connection) {}
    ~Connection() override;
    std::string server, user, password;
    INTERNET_PORT port = 0;
    DWORD service = INTERNET_SERVICE_HTTP;
    DWORD flags = 0;
    // Filled in for FTP connections, whose status reports carry it.
    HINTERNET handle = nullptr;
    // FTP: the logged-in control connection (used by one call at a time)
    // and the folder the server put the login in.
    std::mutex ftpLock;
    // A CURL easy handle. FtpLogin creates it; CloseFtp cleans it up and leaves null, which later
    // calls test for.
    void* ftp = nullptr;
    // Read from curl after the login; FtpGetCurrentDirectoryA answers from it.
    std::string entryPath;
};

// libcurl's global set-up has to come before its other calls. The once flag lets any number of
// sessions and requests ask for it from several threads.
void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// One HTTP exchange at a time, which can be sent again. The constructor cannot report failure, so
// HttpOpenRequestA checks both curl handles before using the object.
struct Request : Object {
    Request() : Object(Kind::Request) {
        GlobalInit();
        multi = curl_multi_init();
        easy = curl_easy_init();
    }
    ~Request() override {
        // The easy handle must leave the multi handle before either is cleaned up. The header list
        // goes last, since curl refers to it without copying it.
        if (attached) curl_multi_remove_handle(multi, easy);
        if (easy) curl_easy_cleanup(easy);
        if (multi) curl_multi_cleanup(multi);
        if (headerList) curl_slist_free_all(headerList);
    }
    // curl_multi_wakeup is the multi call that may come from another thread while the owner sits
    // in curl_multi_poll.
    void Wake() override {
        if (multi) curl_multi_wakeup(multi);
    }

    // The cast holds because HttpOpenRequestA sets the parent to a Connection before the request
    // gets a handle.
    Connection* Conn() const { return static_cast<Connection*>(parent.get()); }

    std::string verb, object, version;
    DWORD flags = 0;
    DWORD security = 0;
    std::vector<std::string> headers;  // "Name: value", as they go out

    CURL* easy = nullptr;
    CURLM* multi = nullptr;
    // curl keeps a pointer to this list, so it must last as long as the transfer that uses it.
    curl_slist* headerList = nullptr;
    bool attached = false;

    zyv::inet::ResponseHead head;
    bool sent = false;       // a transfer has been started
    bool finalHead = false;  // the answer's head is the final one
    bool done = false;       // the transfer has ended
    CURLcode result = CURLE_OK;
    // Moved on by each header or body delivery, and by Drive once the connection stands; the
    // receive time-out is measured from here.
    Clock::time_point lastProgress;

    std::string url;
    // curl reads these bytes in place. Changing or growing the vector under a running transfer
    // would leave curl with a dangling pointer.
    std::vector<char> body;  // what goes out
    bool initiated = false;  // between HttpSendRequestEx and HttpEndRequest

    std::string pending;  // answer bytes not read yet
    // Bytes before this offset have been handed out. When it equals pending.size() the block is
    // empty and OnBody starts it afresh.
    size_t pendingOff = 0;

    size_t Available() const { return pending.size() - pendingOff; }
};

// ---- handle table ----------------------------------------------------------

std::mutex gTableLock;
std::unordered_map<uintptr_t, std::shared_ptr<Object>> gTable;
// Guarded by gTableLock. It is raised by 4 before use, so the first handle is 0x10004, and a
// closed handle's value does not come back for a newer object.
uintptr_t gNextHandle = 0x10000;
std::atomic<DWORD> gMaxConnsPerServer{0xFFFFFFFF};
std::atomic<DWORD> gMaxConnsPer10Server{0xFFFFFFFF};

// The parent must already be set, because this is where the object joins its parent's children and
// so comes within reach of CloseTree. The two locks are taken one after the other, not nested,
// which leaves no lock order to respect.
HINTERNET Register(std::shared_ptr<Object> o) {
    if (o->parent) {
        std::lock_guard<std::mutex> g(o->parent->childLock);
        auto& ch = o->parent->children;
        // Without this sweep a long-lived connection would collect one dead entry for each request
        // ever opened on it.
        ch.erase(std::remove_if(ch.begin(), ch.end(), [](auto& w) { return w.expired(); }), ch.end());
        ch.push_back(o);
    }
    std::lock_guard<std::mutex> g(gTableLock);
    gNextHandle += 4;
    gTable[gNextHandle] = std::move(o);
    return reinterpret_cast<HINTERNET>(gNextHandle);
}

// Returns a shared copy taken under the lock, so the object survives a close that removes it from
// the table a moment later.
std::shared_ptr<Object> Find(HINTERNET h) {
    std::lock_guard<std::mutex> g(gTableLock);
    auto it = gTable.find(reinterpret_cast<uintptr_t>(h));
    return it == gTable.end() ? nullptr : it->second;
}

template <class T>
std::shared_ptr<T> Lookup(HINTERNET h, Kind kind) {
    auto o = Find(h);
    if (!o) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // The kind test is what makes the static cast below valid; the cast checks nothing itself.
    if (o->kind != kind) {
        SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
        return nullptr;
    }
    return std::static_pointer_cast<T>(o);
}

// Lets a caller set the error and return in one statement. FALSE converts to false, so the bool
// functions use it too.
BOOL Fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

// ---- transfer ----------------------------------------------------------------

DWORD MapCurlError(CURLcode c) {
    // Several curl codes share one answer, so the original cause cannot be told from the result.
    // Codes without a case end up as ERROR_INTERNET_INTERNAL_ERROR.
    switch (c) {
    case CURLE_OK: return 0;
    case CURLE_UNSUPPORTED_PROTOCOL: return ERROR_INTERNET_UNRECOGNIZED_SCHEME;
    case CURLE_URL_MALFORMAT: return ERROR_INTERNET_INVALID_URL;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return ERROR_INTERNET_NAME_NOT_RESOLVED;
    case CURLE_COULDNT_CONNECT: return ERROR_INTERNET_CANNOT_CONNECT;
    case CURLE_OPERATION_TIMEDOUT: return ERROR_INTERNET_TIMEOUT;
    case CURLE_LOGIN_DENIED: return ERROR_INTERNET_LOGIN_FAILURE;
    case CURLE_PEER_FAILED_VERIFICATION: return ERROR_INTERNET_INVALID_CA;
    case CURLE_SSL_CONNECT_ERROR: return ERROR_INTERNET_SECURITY_CHANNEL_ERROR;
    case CURLE_GOT_NOTHING:
    case CURLE_WEIRD_SERVER_REPLY: return ERROR_HTTP_INVALID_SERVER_RESPONSE;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR: return ERROR_INTERNET_CONNECTION_RESET;
    case CURLE_PARTIAL_FILE: return ERROR_INTERNET_CONNECTION_ABORTED;
    case CURLE_ABORTED_BY_CALLBACK: return ERROR_INTERNET_OPERATION_CANCELLED;
    case CURLE_OUT_OF_MEMORY: return ERROR_NOT_ENOUGH_MEMORY;
    // For these three the server itself turned the operation down.
    case CURLE_REMOTE_FILE_NOT_FOUND:
    case CURLE_UPLOAD_FAILED:
    case CURLE_REMOTE_ACCESS_DENIED: return ERROR_INTERNET_EXTENDED_ERROR;
    default: return ERROR_INTERNET_INTERNAL_ERROR;
    }
}

// curl calls this once per header line, for interim and redirect answers as well as the last one.
// A return value other than the full length would make curl abort the transfer.
size_t OnHeader(char* data, size_t size, size_t n, void* user) {
    auto* r = static_cast<Request*>(user);
    const size_t len = size * n;
    r->lastProgress = Clock::now();
    r->head.Feed(data, len);
    return len;
}

size_t OnBody(char* data, size_t size, size_t n, void* user) {
    auto* r = static_cast<Request*>(user);
    const size_t len = size * n;
    r->lastProgress = Clock::now();
    // curl does not pass on the body of a redirect it follows, so the first body byte shows that
    // the head belongs to the final answer. An answer without a body leaves this false, and
    // Transfer then stops on done instead.
    r->finalHead = true;
    // Space is reclaimed when everything has been read; otherwise new bytes are appended behind
    // the unread ones.
    if (r->pendingOff == r->pending.size()) {
        r->pending.clear();
        r->pendingOff = 0;
    }
    r->pending.append(data, len);
    return len;
}

// curl reports a connect time of 0 until the connection is made.
bool Connected(Request& r) {
    curl_off_t t = 0;
    return curl_easy_getinfo(r.easy, CURLINFO_CONNECT_TIME_T, &t) == CURLE_OK && t > 0;
}

// Drives the transfer until pred() holds or it ends. FALSE with the last
// error on a close or when the receive time-out passes without progress.
template <class Pred>
bool Drive(Request& r, Pred pred) {
    const DWORD receive = r.Option(&Object::receiveTimeout, 60000);
    // Local to each call. A read on an established connection therefore restarts the idle clock
    // below, and the time the caller spent between two reads does not count as silence from the
    // server.
    bool wasConnected = false;
    for (;;) {
        // Tested before pred(), so a closed request fails even when unread bytes are waiting.
        if (r.IsClosed()) return Fail(ERROR_INTERNET_OPERATION_CANCELLED);
        if (pred() || r.done) return true;
        int running = 0;
        curl_multi_perform(r.multi, &running);
        int left = 0;
        // The multi interface reports the end of a transfer through this queue and not through
        // curl_multi_perform, so the queue is emptied after each round and the result kept.
        while (CURLMsg* m = curl_multi_info_read(r.multi, &left)) {
            if (m->msg == CURLMSG_DONE && m->easy_handle == r.easy) {
                r.done = true;
                r.result = m->data.result;
            }
        }
        // Back to the top without waiting: nothing more may arrive, and a poll would only delay
        // the caller.
        if (pred() || r.done) continue;
        const auto now = Clock::now();
        // The receive time-out starts with the connection. Until then curl's own connect time-out
        // is in charge.
        if (!wasConnected && Connected(r)) {
            wasConnected = true;
            r.lastProgress = now;
        }
        int waitMs = 1000;
        // Both 0 and 0xFFFFFFFF mean no receive limit; the loop then just wakes once a second.
        if (wasConnected && receive != 0 && receive != 0xFFFFFFFF) {
            const auto idle = std::chrono::duration_cast<std::chrono::milliseconds>(now - r.lastProgress).count();
            if (idle >= static_cast<long long>(receive)) return Fail(ERROR_INTERNET_TIMEOUT);
            // Never sleeps past the deadline. With a limit of 60000 and 59700 ms idle the wait is
            // 300 ms; with 200 ms idle it stays at 1000.
            waitMs = static_cast<int>(std::min<long long>(waitMs, receive - idle));
        }
        int fds = 0;
        // Returns on socket activity, after waitMs or on a wake-up. A wake-up sent just before the
        // poll begins makes it return at once, so a close between the check above and this line is
        // not missed.
        curl_multi_poll(r.multi, nullptr, 0, waitMs, &fds);
    }
}

// Abandons whatever transfer is still running. The easy handle has to be out of the multi handle
// before it is set up and added again.
void Detach(Request& r) {
    if (r.attached) {
        curl_multi_remove_handle(r.multi, r.easy);
        r.attached = false;
    }
}

// These failures happen before any of the request has gone out, so a retry cannot make the server
// act on it twice.
bool IsConnectFailure(CURLcode c) { return c == CURLE_COULDNT_CONNECT || c == CURLE_COULDNT_RESOLVE_HOST; }

// An IPv6 address needs brackets to keep its colons apart from the port: "::1" becomes "[::1]". A
// bracketed one is left alone.
std::string HostForUrl(const std::string& host) {
    if (host.find(':') != std::string::npos && host.front() != '[') return "[" + host + "]";
    return host;
}

// Splits header text into lines without their line ends, dropping empty ones, and appends them to
// out. "A: 1\r\nB: 2\r\n" gives two entries. A length of 0xFFFFFFFF means the text ends at its
// NUL.
void AddHeaderLines(std::vector<std::string>& out, const char* text, DWORD length) {
    if (!text) return;
    std::string all = length == 0xFFFFFFFF ? std::string(text) : std::string(text, length);
    size_t at = 0;
    while (at < all.size()) {
        size_t end = all.find('\n', at);
        std::string line = all.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? all.size() : end + 1;
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
        if (!line.empty()) out.push_back(line);
    }
}

// "Accept : x" gives "Accept". A line without a colon comes back whole, less trailing blanks.
std::string HeaderName(const std::string& line) {
    size_t colon = line.find(':');
    std::string n = line.substr(0, colon);
    while (!n.empty() && (n.back() == ' ' || n.back() == '\t')) n.pop_back();
    return n;
}

bool SameName(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // std::tolower is undefined for negative values, so bytes above 127 must go through
               // unsigned char.
               return std::tolower((unsigned char)x) == std::tolower((unsigned char)y);
           });
}

// Starts the request's transfer with the given body and waits for the final
// answer's head (or the end of the transfer).
// The process's cookie store (InternetSetCookie).
struct StoredCookie {
    // Host, path and name together identify a cookie; setting the same three again replaces the
    // value.
    std::string host, path, name, value;
};
std::mutex g_cookieLock;
// Guarded by g_cookieLock, shared by all sessions and held in memory for the life of the process.
std::vector<StoredCookie> g_cookies;

bool SameHost(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// "name=value; name=value" of the stored cookies for this host and object.
std::string CookiesFor(const std::string& host, const std::string& object) {
    std::lock_guard<std::mutex> lock(g_cookieLock);
    std::string out;
    for (const auto& c : g_cookies) {
        // The object must begin with the cookie's path: a cookie for "/shop/" goes out with
        // "/shop/cart" but not with "/news".
        if (!SameHost(c.host, host) || object.compare(0, c.path.size(), c.path) != 0) continue;
        if (!out.empty()) out += "; ";
        out += c.name + "=" + c.value;
    }
    return out;
}

// Returns as soon as the first body byte is in or the transfer has ended. The rest of the body is
// fetched later, when InternetReadFile or InternetQueryDataAvailable drives the same transfer on.
BOOL Transfer(Request& r, const char* extraHeaders, DWORD extraLength) {
    Connection* c = r.Conn();
    auto* s = static_cast<Session*>(c->parent.get());
    // Kept between 1 and 16: a setting of 0 still gives one attempt, 40 gives 16, and an unset
    // option gives 5.
    const DWORD attempts = std::max<DWORD>(1, std::min<DWORD>(r.Option(&Object::retries, 5), 16));
    // Works on a copy, so headers given for this send do not stay on the request and double up
    // when it is sent again.
    std::vector<std::string> lines = r.headers;
    AddHeaderLines(lines, extraHeaders, extraLength);

    for (DWORD attempt = 1;; ++attempt) {
        // Every attempt starts from nothing. Detach comes first because the reset must not touch a
        // handle that is still in the multi handle, and the answer state is cleared so that
        // nothing of an earlier answer is read as part of this one.
        Detach(r);
        curl_easy_reset(r.easy);
        r.head.Clear();
        r.pending.clear();
        r.pendingOff = 0;
        r.finalHead = r.done = false;
        r.result = CURLE_OK;
        r.sent = true;
        r.lastProgress = Clock::now();

        const bool secure = (r.flags & INTERNET_FLAG_SECURE) != 0;
        std::string object = r.object.empty() ? "/" : r.object;
        // The URL needs a slash after the port, so "index.html" becomes "/index.html".
        if (object.front() != '/') object.insert(object.begin(), '/');
        r.url =
            std::string(secure ? "https://" : "http://") + HostForUrl(c->server) + ":" +
            std::to_string(c->port ? c->port : (secure ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT)) +
            object;
        CURL* e = r.easy;
        curl_easy_setopt(e, CURLOPT_URL, r.url.c_str());
        // Keeps curl from using signals for its time-outs, which would not work with calls on
        // several threads.
        curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &OnHeader);
        curl_easy_setopt(e, CURLOPT_HEADERDATA, &r);
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &OnBody);
        curl_easy_setopt(e, CURLOPT_WRITEDATA, &r);
        // Larger rounds: a stream is read in fewer trips through curl.
        curl_easy_setopt(e, CURLOPT_BUFFERSIZE, 131072L);
        if (!s->agent.empty()) curl_easy_setopt(e, CURLOPT_USERAGENT, s->agent.c_str());
        const DWORD ct = r.Option(&Object::connectTimeout, 60000);
        // 0 and 0xFFFFFFFF set nothing here, which leaves curl's built-in connect limit in force.
        if (ct != 0 && ct != 0xFFFFFFFF) curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(ct));
        const std::string cookies = CookiesFor(c->server, object);
        if (!cookies.empty()) curl_easy_setopt(e, CURLOPT_COOKIE, cookies.c_str());
        // Any version text other than exactly "HTTP/1.1" is sent as HTTP/1.0.
        curl_easy_setopt(e, CURLOPT_HTTP_VERSION,
                         r.version == "HTTP/1.1" ? CURL_HTTP_VERSION_1_1 : CURL_HTTP_VERSION_1_0);
        if (!(r.flags & INTERNET_FLAG_NO_AUTO_REDIRECT)) {
            curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
            curl_easy_setopt(e, CURLOPT_MAXREDIRS, 10L);
        }
        if (!c->user.empty() && !(r.flags & INTERNET_FLAG_NO_AUTH)) {
            curl_easy_setopt(e, CURLOPT_USERNAME, c->user.c_str());
            curl_easy_setopt(e, CURLOPT_PASSWORD, c->password.c_str());
            // With two methods allowed, curl first asks without credentials and then picks one
            // from the server's challenge, so a send can take more than one round.
            curl_easy_setopt(e, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC | CURLAUTH_DIGEST));
        }
        if (secure) {
            const DWORD sec =
                r.security |
                ((r.flags & INTERNET_FLAG_IGNORE_CERT_CN_INVALID) ? SECURITY_FLAG_IGNORE_CERT_CN_INVALID : 0);
            curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, (sec & SECURITY_FLAG_IGNORE_UNKNOWN_CA) ? 0L : 1L);
            curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, (sec & SECURITY_FLAG_IGNORE_CERT_CN_INVALID) ? 0L : 2L);
        }

        const std::string verb = r.verb.empty() ? "GET" : r.verb;
        // A GET that carries a body falls through to the POST branch, which can send one, and gets
        // its verb back there.
        if (verb == "GET" && r.body.empty()) {
            curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
        } else if (verb == "HEAD") {
            curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
        } else {
            curl_easy_setopt(e, CURLOPT_POST, 1L);
            curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body.size()));
            // curl takes the pointer and does not copy the data. An empty body passes "" because a
            // null pointer would make curl ask a read callback for the data.
            curl_easy_setopt(e, CURLOPT_POSTFIELDS, r.body.empty() ? "" : r.body.data());
            // Replaces just the word on the request line; the body is still sent the way a POST
            // sends it.
            if (verb != "POST") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, verb.c_str());
        }

        // The previous list can go now: the reset above has already dropped curl's pointer to it.
        if (r.headerList) curl_slist_free_all(r.headerList);
        r.headerList = nullptr;
        bool hasType = false, hasAccept = false;
        for (auto& l : lines) {
            if (SameName(HeaderName(l), "Content-Type")) hasType = true;
            if (SameName(HeaderName(l), "Accept")) hasAccept = true;
            r.headerList = curl_slist_append(r.headerList, l.c_str());
        }
        // A request opened without accept types names none.
        if (!hasAccept) r.headerList = curl_slist_append(r.headerList, "Accept:");
        // A body goes out as it is: no "100 Continue" round and no form type
        // unless the caller names one.
        r.headerList = curl_slist_append(r.headerList, "Expect:");
        // A name with a bare colon tells curl to leave out a header it would otherwise add, here
        // the form type that comes with CURLOPT_POST.
        if (!hasType && !r.body.empty()) r.headerList = curl_slist_append(r.headerList, "Content-Type:");
        curl_easy_setopt(e, CURLOPT_HTTPHEADER, r.headerList);

        if (curl_multi_add_handle(r.multi, e) != CURLM_OK) return Fail(ERROR_INTERNET_INTERNAL_ERROR);
        r.attached = true;
        // A true result means that the head is final or that the transfer is over; the lines below
        // tell the two apart.
        if (!Drive(r, [&] { return r.finalHead; })) return FALSE;
        // An error after the first body byte is not reported here. The caller can still read what
        // arrived, and the read calls return the error once that is used up.
        if (r.done && r.result != CURLE_OK && !r.finalHead) {
            if (IsConnectFailure(r.result) && attempt < attempts && !r.IsClosed()) continue;
            return Fail(MapCurlError(r.result));
        }
        // The transfer ended without a curl error but brought neither a complete head nor any
        // data.
        if (!r.head.Complete() && r.pending.empty() && r.done) return Fail(ERROR_HTTP_INVALID_SERVER_RESPONSE);
        SetLastError(0);
        return TRUE;
    }
}

}  // namespace

BOOL InternetSetCookieA(LPCSTR lpszUrl, LPCSTR lpszCookieName, LPCSTR lpszCookieData) {
    if (!lpszCookieName || !*lpszCookieName || !lpszCookieData) return Fail(ERROR_INVALID_PARAMETER);
    zyv::inet::UrlParts parts;
    DWORD error = 0;
    if (!lpszUrl || !zyv::inet::CrackUrl(lpszUrl, parts, &error) ||
        (parts.scheme != INTERNET_SCHEME_HTTP && parts.scheme != INTERNET_SCHEME_HTTPS))
        return Fail(ERROR_INTERNET_INVALID_URL);
    std::string value = lpszCookieData;
    // Keeps the value and drops attributes: "abc; path=/x" is stored as "abc". The path comes from
    // the URL instead.
    value = value.substr(0, value.find(';'));
    std::string path = parts.path.empty() ? "/" : parts.path;
    std::lock_guard<std::mutex> lock(g_cookieLock);
    for (auto& c : g_cookies) {
        // Host names compare without regard to case, paths and names exactly.
        if (SameHost(c.host, parts.host) && c.path == path && c.name == lpszCookieName) {
            c.value = value;
            SetLastError(0);
            return TRUE;
        }
    }
    g_cookies.push_back({parts.host, path, lpszCookieName, value});
    SetLastError(0);
    return TRUE;
}

// ---- sessions and connections ----------------------------------------------------

INTERNET_STATUS_CALLBACK InternetSetStatusCallbackA(HINTERNET hInternet, INTERNET_STATUS_CALLBACK lpfnInternetCallback) {
    auto s = Lookup<Session>(hInternet, Kind::Session);
    // A separate failure value is needed because null is a valid answer: it means no callback was
    // set before.
    if (!s) return INTERNET_INVALID_STATUS_CALLBACK;
    return s->callback.exchange(lpfnInternetCallback);
}

bool FtpLogin(Connection& c);

HINTERNET InternetOpenA(LPCSTR lpszAgent, DWORD dwAccessType, LPCSTR, LPCSTR, DWORD) {
    GlobalInit();
    auto s = std::make_shared<Session>();
    if (lpszAgent) s->agent = lpszAgent;
    (void)dwAccessType;  // proxies come from nowhere here: every access is direct
    // The handle's value exists only after registration, yet it has to be stored in the object.
    // The raw pointer outlives the move because the table now holds the object.
    Session* raw = s.get();
    HINTERNET h = Register(std::move(s));
    raw->selfHandle = h;
    return h;
}

HINTERNET InternetConnectA(HINTERNET hInternet, LPCSTR lpszServerName, INTERNET_PORT nServerPort, LPCSTR lpszUserName,
                           LPCSTR lpszPassword, DWORD dwService, DWORD dwFlags, DWORD_PTR dwContext) {
    auto s = Lookup<Session>(hInternet, Kind::Session);
    if (!s) return nullptr;
    if (s->IsClosed()) {
        SetLastError(ERROR_INTERNET_OPERATION_CANCELLED);
        return nullptr;
    }
    if (!lpszServerName || !*lpszServerName) {
        SetLastError(ERROR_INTERNET_NAME_NOT_RESOLVED);
        return nullptr;
    }
    if (dwService != INTERNET_SERVICE_HTTP && dwService != INTERNET_SERVICE_FTP) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto c = std::make_shared<Connection>();
    c->parent = s;
    c->server = lpszServerName;
    c->port = nServerPort;
    if (lpszUserName) c->user = lpszUserName;
    if (lpszPassword) c->password = lpszPassword;
    c->service = dwService;
    c->flags = dwFlags;
    c->context = dwContext;
    // For HTTP nothing touches the network yet; the server is contacted when a request is sent.
    if (dwService != INTERNET_SERVICE_FTP) return Register(std::move(c));
    // An FTP connection is made and logged in here, as WinInet does.
    Connection* raw = c.get();
    // Registered before the login so that the login's status reports can carry the handle and
    // another thread can cancel a slow login by closing it.
    HINTERNET h = Register(std::move(c));
    raw->handle = h;
    if (!FtpLogin(*raw)) {
        // Saved because closing the handle runs more curl code and status callbacks, any of which
        // may change the last error.
        const DWORD error = GetLastError();
        InternetCloseHandle(h);
        SetLastError(error);
        return nullptr;
    }
    SetLastError(0);
    return h;
}

namespace {
void Notify(const Object& o, HINTERNET h, DWORD status, const void* info, DWORD length);
void CloseFtp(Connection& c);
}  // namespace

// Taking the entry out under the lock means that just one of several closes of the same handle
// succeeds; the others get ERROR_INVALID_HANDLE. Handles of children stay in the table until they
// are closed themselves, but calls on them now fail as cancelled.
BOOL InternetCloseHandle(HINTERNET hInternet) {
    std::shared_ptr<Object> o;
    {
        std::lock_guard<std::mutex> g(gTableLock);
        auto it = gTable.find(reinterpret_cast<uintptr_t>(hInternet));
        if (it == gTable.end()) return Fail(ERROR_INVALID_HANDLE);
        o = std::move(it->second);
        gTable.erase(it);
    }
    // Has to come before CloseFtp. A running FTP call holds ftpLock and gives up once it sees the
    // closed flag; without the flag CloseFtp would wait for the whole transfer.
    o->CloseTree();
    if (o->kind == Kind::Connection) {
        auto* c = static_cast<Connection*>(o.get());
        if (c->service == INTERNET_SERVICE_FTP) {
            CloseFtp(*c);
            Notify(*c, hInternet, INTERNET_STATUS_HANDLE_CLOSING, &hInternet, sizeof hInternet);
        }
    }
    return TRUE;
}

BOOL InternetSetOptionA(HINTERNET hInternet, DWORD dwOption, LPVOID lpBuffer, DWORD dwBufferLength) {
    if (!lpBuffer) return Fail(ERROR_INVALID_PARAMETER);
    // User name and password are text of the given length; the other options are read as a DWORD
    // and need at least four bytes.
    const bool textOption = dwOption == INTERNET_OPTION_USERNAME || dwOption == INTERNET_OPTION_PASSWORD;
    if (!textOption && dwBufferLength < sizeof(DWORD)) return Fail(ERROR_INTERNET_BAD_OPTION_LENGTH);
    DWORD v = 0;
    if (!textOption) std::memcpy(&v, lpBuffer, sizeof v);
    // Without a handle just the process-wide connection limits can be set.
    if (!hInternet) {
        switch (dwOption) {
        case INTERNET_OPTION_MAX_CONNS_PER_SERVER: gMaxConnsPerServer = v; return TRUE;
        case INTERNET_OPTION_MAX_CONNS_PER_1_0_SERVER: gMaxConnsPer10Server = v; return TRUE;
        default: return Fail(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
        }
    }
    auto o = Find(hInternet);
    if (!o) return Fail(ERROR_INVALID_HANDLE);
    // Time-outs and retries can be stored at any level and are looked up when a call starts, so a
    // change takes effect with the next call and reaches children that have no value of their own.
    switch (dwOption) {
    case INTERNET_OPTION_CONNECT_TIMEOUT: o->connectTimeout = v; return TRUE;
    case INTERNET_OPTION_CONNECT_RETRIES: o->retries = v; return TRUE;
    case INTERNET_OPTION_RECEIVE_TIMEOUT: o->receiveTimeout = v; return TRUE;
    case INTERNET_OPTION_SEND_TIMEOUT: o->sendTimeout = v; return TRUE;
    case INTERNET_OPTION_CONTEXT_VALUE: o->context = v; return TRUE;
    case INTERNET_OPTION_MAX_CONNS_PER_SERVER: gMaxConnsPerServer = v; return TRUE;
    case INTERNET_OPTION_MAX_CONNS_PER_1_0_SERVER: gMaxConnsPer10Server = v; return TRUE;
    case INTERNET_OPTION_SECURITY_FLAGS:
        if (o->kind != Kind::Request) return Fail(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
        static_cast<Request*>(o.get())->security = v;
        return TRUE;
    case INTERNET_OPTION_USERNAME:
    case INTERNET_OPTION_PASSWORD: {
        if (o->kind != Kind::Connection) return Fail(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
        auto* c = static_cast<Connection*>(o.get());
        // The text ends at its NUL or at the given length, whichever comes first.
        std::string text(static_cast<const char*>(lpBuffer),
                         strnlen(static_cast<const char*>(lpBuffer), dwBufferLength));
        (dwOption == INTERNET_OPTION_USERNAME ? c->user : c->password) = text;
        return TRUE;
    }
    default: return Fail(ERROR_INTERNET_INVALID_OPTION);
    }
}

BOOL InternetQueryOptionA(HINTERNET hInternet, DWORD dwOption, LPVOID lpBuffer, LPDWORD lpdwBufferLength) {
    if (!lpdwBufferLength) return Fail(ERROR_INVALID_PARAMETER);
    DWORD v = 0;
    auto o = hInternet ? Find(hInternet) : nullptr;
    if (hInternet && !o) return Fail(ERROR_INVALID_HANDLE);
    // Time-outs and retries are reported as they apply to this handle: a value set higher up or
    // the default shows when the handle has none itself.
    switch (dwOption) {
    case INTERNET_OPTION_MAX_CONNS_PER_SERVER: v = gMaxConnsPerServer; break;
    case INTERNET_OPTION_MAX_CONNS_PER_1_0_SERVER: v = gMaxConnsPer10Server; break;
    case INTERNET_OPTION_CONNECT_TIMEOUT:
        if (!o) return Fail(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
        v = o->Option(&Object::connectTimeout, 60000);
        break;
    case INTERNET_OPTION_CONNECT_RETRIES:
        if (!o) return Fail(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
        v = o->Option(&Object::retries, 5);
        break;
    case INTERNET_OPTION_RECEIVE_TIMEOUT:
        if (!o) return Fail(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
        v = o->Option(&Object::receiveTimeout, 60000);
        break;
    case INTERNET_OPTION_SEND_TIMEOUT:
        if (!o) return Fail(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
        v = o->Option(&Object::sendTimeout, 60000);
        break;
    case INTERNET_OPTION_CONTEXT_VALUE:
        if (!o) return Fail(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
        v = static_cast<DWORD>(o->context);
        break;
    case INTERNET_OPTION_SECURITY_FLAGS:
        if (!o || o->kind != Kind::Request) return Fail(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
        v = static_cast<Request*>(o.get())->security;
        break;
    default: return Fail(ERROR_INTERNET_INVALID_OPTION);
    }
    // A caller can pass a null buffer to learn the size: the call fails, but the length is set to
    // that of a DWORD.
    if (!lpBuffer || *lpdwBufferLength < sizeof v) {
        *lpdwBufferLength = sizeof v;
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    std::memcpy(lpBuffer, &v, sizeof v);
    *lpdwBufferLength = sizeof v;
    return TRUE;
}

// ---- HTTP requests ----------------------------------------------------------------

HINTERNET HttpOpenRequestA(HINTERNET hConnect, LPCSTR lpszVerb, LPCSTR lpszObjectName, LPCSTR lpszVersion,
                           LPCSTR lpszReferrer, LPCSTR* lplpszAcceptTypes, DWORD dwFlags, DWORD_PTR dwContext) {
    auto c = Lookup<Connection>(hConnect, Kind::Connection);
    if (!c) return nullptr;
    if (c->service != INTERNET_SERVICE_HTTP) {
        SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
        return nullptr;
    }
    if (c->IsClosed()) {
        SetLastError(ERROR_INTERNET_OPERATION_CANCELLED);
        return nullptr;
    }
    auto r = std::make_shared<Request>();
    if (!r->easy || !r->multi) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    r->parent = c;
    r->verb = (lpszVerb && *lpszVerb) ? lpszVerb : "GET";
    r->object = lpszObjectName ? lpszObjectName : "/";
    r->version = (lpszVersion && *lpszVersion) ? lpszVersion : "HTTP/1.1";
    // Flags given to InternetConnectA carry over, so INTERNET_FLAG_SECURE there makes each request
    // on the connection use https.
    r->flags = dwFlags | c->flags;
    r->context = dwContext;
    if (lpszReferrer && *lpszReferrer) r->headers.push_back(std::string("Referer: ") + lpszReferrer);
    if (lplpszAcceptTypes && *lplpszAcceptTypes) {
        std::string accept;
        // The list ends with a null pointer. "text/html" and "image/png" become "Accept:
        // text/html, image/png".
        for (LPCSTR* t = lplpszAcceptTypes; *t; ++t) accept += (accept.empty() ? "" : ", ") + std::string(*t);
        r->headers.push_back("Accept: " + accept);
    }
    if (dwFlags & INTERNET_FLAG_PRAGMA_NOCACHE) r->headers.push_back("Pragma: no-cache");
    return Register(std::move(r));
}

BOOL HttpAddRequestHeadersA(HINTERNET hRequest, LPCSTR lpszHeaders, DWORD dwHeadersLength, DWORD dwModifiers) {
    auto r = Lookup<Request>(hRequest, Kind::Request);
    if (!r) return FALSE;
    if (!lpszHeaders) return Fail(ERROR_INVALID_PARAMETER);
    std::vector<std::string> lines;
    AddHeaderLines(lines, lpszHeaders, dwHeadersLength);
    if (lines.empty()) return Fail(ERROR_INVALID_PARAMETER);
    // Lines are applied in order, and one that fails ends the call with the earlier ones already
    // in place.
    for (auto& line : lines) {
        if (line.find(':') == std::string::npos) return Fail(ERROR_HTTP_INVALID_HEADER);
        const std::string name = HeaderName(line);
        auto it =
            std::find_if(r->headers.begin(), r->headers.end(), [&](auto& h) { return SameName(HeaderName(h), name); });
        if (dwModifiers & HTTP_ADDREQ_FLAG_REPLACE) {
            std::string value = line.substr(line.find(':') + 1);
            const bool remove = value.find_first_not_of(" \t") == std::string::npos;
            if (it != r->headers.end()) {
                if (remove) r->headers.erase(it);
                else *it = line;
            } else if (!remove && (dwModifiers & HTTP_ADDREQ_FLAG_ADD)) {
                // REPLACE alone changes nothing when the header is absent; it takes the ADD flag
                // as well to create it.
                r->headers.push_back(line);
            }
        } else if (dwModifiers & HTTP_ADDREQ_FLAG_ADD_IF_NEW) {
            if (it != r->headers.end()) return Fail(ERROR_HTTP_HEADER_ALREADY_EXISTS);
            r->headers.push_back(line);
        } else if (it != r->headers.end() &&
                   (dwModifiers & (HTTP_ADDREQ_FLAG_COALESCE_WITH_COMMA | HTTP_ADDREQ_FLAG_COALESCE_WITH_SEMICOLON))) {
            // Joins the values into one line: "Accept: a" followed by "Accept: b" becomes "Accept:
            // a, b".
            std::string value = line.substr(line.find(':') + 1);
            value.erase(0, value.find_first_not_of(" \t"));
            *it += ((dwModifiers & HTTP_ADDREQ_FLAG_COALESCE_WITH_SEMICOLON) ? "; " : ", ") + value;
        } else {
            r->headers.push_back(line);
        }
    }
    return TRUE;
}

BOOL HttpSendRequestA(HINTERNET hRequest, LPCSTR lpszHeaders, DWORD dwHeadersLength, LPVOID lpOptional,
                      DWORD dwOptionalLength) {
    auto r = Lookup<Request>(hRequest, Kind::Request);
    if (!r) return FALSE;
    if (r->IsClosed()) return Fail(ERROR_INTERNET_OPERATION_CANCELLED);
    // A direct send calls off a body being gathered since HttpSendRequestExA, and the old body is
    // cleared so that a repeated send carries just what it is given.
    r->initiated = false;
    r->body.clear();
    if (lpOptional && dwOptionalLength)
        r->body.assign(static_cast<const char*>(lpOptional), static_cast<const char*>(lpOptional) + dwOptionalLength);
    return Transfer(*r, lpszHeaders, lpszHeaders ? dwHeadersLength : 0);
}

BOOL HttpSendRequestExA(HINTERNET hRequest, LPINTERNET_BUFFERSA lpBuffersIn, LPINTERNET_BUFFERSA, DWORD, DWORD_PTR) {
    auto r = Lookup<Request>(hRequest, Kind::Request);
    if (!r) return FALSE;
    if (r->IsClosed()) return Fail(ERROR_INTERNET_OPERATION_CANCELLED);
    // An earlier transfer may still point into body, which is about to change.
    Detach(*r);
    // Opens the gathering phase: InternetWriteFile may now add to the body, and reads are refused
    // until HttpEndRequestA. Nothing is sent yet.
    r->initiated = true;
    r->body.clear();
    // Buffers may be chained, and their data is joined in order. Headers go on the request itself,
    // because HttpEndRequestA passes none to Transfer.
    for (auto* b = lpBuffersIn; b; b = b->Next) {
        if (b->lpcszHeader)
            AddHeaderLines(r->headers, b->lpcszHeader, b->dwHeadersLength ? b->dwHeadersLength : 0xFFFFFFFF);
        if (b->lpvBuffer && b->dwBufferLength)
            r->body.insert(r->body.end(), static_cast<const char*>(b->lpvBuffer),
                           static_cast<const char*>(b->lpvBuffer) + b->dwBufferLength);
    }
    SetLastError(0);
    return TRUE;
}

BOOL InternetWriteFile(HINTERNET hFile, LPCVOID lpBuffer, DWORD dwNumberOfBytesToWrite,
                       LPDWORD lpdwNumberOfBytesWritten) {
    if (lpdwNumberOfBytesWritten) *lpdwNumberOfBytesWritten = 0;
    auto r = Lookup<Request>(hFile, Kind::Request);
    if (!r) return FALSE;
    if (r->IsClosed()) return Fail(ERROR_INTERNET_OPERATION_CANCELLED);
    if (!r->initiated) return Fail(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
    if (dwNumberOfBytesToWrite && !lpBuffer) return Fail(ERROR_INVALID_PARAMETER);
    const char* p = static_cast<const char*>(lpBuffer);
    // Appends in memory, so the count returned means accepted and not sent. Network errors show up
    // in HttpEndRequestA.
    if (dwNumberOfBytesToWrite) r->body.insert(r->body.end(), p, p + dwNumberOfBytesToWrite);
    if (lpdwNumberOfBytesWritten) *lpdwNumberOfBytesWritten = dwNumberOfBytesToWrite;
    return TRUE;
}

BOOL HttpEndRequestA(HINTERNET hRequest, LPINTERNET_BUFFERSA, DWORD, DWORD_PTR) {
    auto r = Lookup<Request>(hRequest, Kind::Request);
    if (!r) return FALSE;
    if (r->IsClosed()) return Fail(ERROR_INTERNET_OPERATION_CANCELLED);
    if (!r->initiated) return Fail(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
    r->initiated = false;
    // The body is complete, so it goes out in one piece with its length known.
    return Transfer(*r, nullptr, 0);
}

BOOL HttpQueryInfoA(HINTERNET hRequest, DWORD dwInfoLevel, LPVOID lpBuffer, LPDWORD lpdwBufferLength,
                    LPDWORD lpdwIndex) {
    auto r = Lookup<Request>(hRequest, Kind::Request);
    if (!r) return FALSE;
    if (!lpdwBufferLength) return Fail(ERROR_INVALID_PARAMETER);
    if (dwInfoLevel & HTTP_QUERY_FLAG_REQUEST_HEADERS) return Fail(ERROR_HTTP_INVALID_QUERY_REQUEST);
    if (!r->sent || !r->head.Complete()) return Fail(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
    // Separates the attribute asked for from the modifier flags in the same value.
    const DWORD level = dwInfoLevel & HTTP_QUERY_HEADER_MASK;
    std::string custom;
    if (level == HTTP_QUERY_CUSTOM) {
        if (!lpBuffer) return Fail(ERROR_INVALID_PARAMETER);
        // For a custom query the buffer works both ways: it brings in the header's name and
        // receives the value, so the name is copied before anything is written.
        custom.assign(static_cast<const char*>(lpBuffer),
                      strnlen(static_cast<const char*>(lpBuffer), *lpdwBufferLength));
    }
    const size_t index = lpdwIndex ? *lpdwIndex : 0;
    auto text = r->head.Query(level, index, custom);
    if (!text) return Fail(ERROR_HTTP_HEADER_NOT_FOUND);
    if (dwInfoLevel & HTTP_QUERY_FLAG_NUMBER) {
        if (!lpBuffer || *lpdwBufferLength < sizeof(DWORD)) {
            *lpdwBufferLength = sizeof(DWORD);
            return Fail(ERROR_INSUFFICIENT_BUFFER);
        }
        char* end = nullptr;
        const unsigned long n = std::strtoul(text->c_str(), &end, 10);
        // No digits at all is an error, while trailing text is ignored: "12; x" gives 12.
        if (end == text->c_str()) return Fail(ERROR_HTTP_INVALID_HEADER);
        const DWORD v = static_cast<DWORD>(n);
        std::memcpy(lpBuffer, &v, sizeof v);
        *lpdwBufferLength = sizeof v;
    } else {
        if (!lpBuffer || *lpdwBufferLength < text->size() + 1) {
            *lpdwBufferLength = static_cast<DWORD>(text->size() + 1);
            return Fail(ERROR_INSUFFICIENT_BUFFER);
        }
        std::memcpy(lpBuffer, text->data(), text->size());
        static_cast<char*>(lpBuffer)[text->size()] = '\0';
        *lpdwBufferLength = static_cast<DWORD>(text->size());
    }
    // Moves on after a success, so a loop with the same index variable visits each repeated header
    // until ERROR_HTTP_HEADER_NOT_FOUND.
    if (lpdwIndex) ++*lpdwIndex;
    SetLastError(0);
    return TRUE;
}

BOOL InternetQueryDataAvailable(HINTERNET hFile, LPDWORD lpdwNumberOfBytesAvailable, DWORD, DWORD_PTR) {
    if (lpdwNumberOfBytesAvailable) *lpdwNumberOfBytesAvailable = 0;
    auto r = Lookup<Request>(hFile, Kind::Request);
    if (!r) return FALSE;
    if (!r->sent || r->initiated) return Fail(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
    // Blocks until there is at least one byte or the transfer ends. Success with a count of 0
    // therefore means the end of the answer.
    if (!Drive(*r, [&] { return r->Available() > 0; })) return FALSE;
    if (r->Available() == 0 && r->done && r->result != CURLE_OK) return Fail(MapCurlError(r->result));
    if (lpdwNumberOfBytesAvailable)
        *lpdwNumberOfBytesAvailable = static_cast<DWORD>(std::min<size_t>(r->Available(), 0x7FFFFFFF));
    SetLastError(0);
    return TRUE;
}

BOOL InternetReadFile(HINTERNET hFile, LPVOID lpBuffer, DWORD dwNumberOfBytesToRead, LPDWORD lpdwNumberOfBytesRead) {
    if (!lpdwNumberOfBytesRead) return Fail(ERROR_INVALID_PARAMETER);
    *lpdwNumberOfBytesRead = 0;
    auto r = Lookup<Request>(hFile, Kind::Request);
    if (!r) return FALSE;
    if (!r->sent || r->initiated) return Fail(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
    if (dwNumberOfBytesToRead && !lpBuffer) return Fail(ERROR_INVALID_PARAMETER);
    char* out = static_cast<char*>(lpBuffer);
    DWORD got = 0;
    // Like the platform's call, a read fills the whole buffer unless the
    // answer ends first.
    while (got < dwNumberOfBytesToRead) {
        if (!Drive(*r, [&] { return r->Available() > 0; })) {
            // Bytes already copied have left the pending block, so they are returned as a success;
            // failing here would lose them.
            if (got) break;
            return FALSE;
        }
        const size_t n = std::min<size_t>(r->Available(), dwNumberOfBytesToRead - got);
        // Drive came back with nothing available, so the transfer is over. An error is reported
        // when this call has no bytes to give; otherwise the data goes out first and the next read
        // gets the error.
        if (n == 0) {
            if (r->done && r->result != CURLE_OK && got == 0) return Fail(MapCurlError(r->result));
            break;
        }
        std::memcpy(out + got, r->pending.data() + r->pendingOff, n);
        r->pendingOff += n;
        got += static_cast<DWORD>(n);
    }
    *lpdwNumberOfBytesRead = got;
    SetLastError(0);
    return TRUE;
}

// ---- status callbacks ------------------------------------------------------------

namespace {

// Per thread, because a callback runs on the thread that made the call and several sessions can be
// reporting at once.
thread_local HINTERNET tNotifyingSession = nullptr;

// Reports a status of the object (handle h) to its session's callback, if any.
void Notify(const Object& o, HINTERNET h, DWORD status, const void* info, DWORD length) {
    const Object* top = &o;
    while (top->parent) top = top->parent.get();
    if (top->kind != Kind::Session) return;
    const auto* s = static_cast<const Session*>(top);
    // Loaded once, so the test and the call use the same pointer even if another thread swaps the
    // callback in between.
    INTERNET_STATUS_CALLBACK cb = s->callback.load();
    if (!cb) return;
    // Saved and put back so that a report made from within a callback leaves the outer callback's
    // session in place.
    const HINTERNET before = tNotifyingSession;
    tNotifyingSession = s->selfHandle;
    cb(h, o.context, status, const_cast<void*>(info), length);
    tNotifyingSession = before;
}

}  // namespace

// Meant for use inside a callback; at other times it is null.
HINTERNET zyv::inet::NotifyingSession() { return tNotifyingSession; }

// ---- FTP ------------------------------------------------------------------------

namespace {

struct Upload {
    FILE* file;
    Connection* connection;
};

size_t ReadLocal(char* buffer, size_t size, size_t n, void* user) {
    // With an element size of 1 the result is a byte count, which is what curl expects; 0 ends the
    // upload.
    return std::fread(buffer, 1, size * n, static_cast<Upload*>(user)->file);
}

// A non-zero result makes curl abort. This is how a close reaches an FTP call, which runs on an
// easy handle alone and has no multi handle to wake.
int FtpProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<Connection*>(user)->IsClosed() ? 1 : 0;
}

// The statuses of the control connection, from libcurl's debug and socket
// callbacks: a connection made, each command sent and each reply received.
// The command texts themselves (the password among them) go nowhere.
int FtpDebug(CURL*, curl_infotype type, char* data, size_t size, void* user) {
    auto* c = static_cast<Connection*>(user);
    switch (type) {
    case CURLINFO_TEXT:
        // curl's text has no terminating NUL, so the size is tested before comparing.
        if (size >= 12 && std::strncmp(data, "Connected to", 12) == 0)
            Notify(*c, c->handle, INTERNET_STATUS_CONNECTED_TO_SERVER, nullptr, 0);
        break;
    case CURLINFO_HEADER_OUT:
        Notify(*c, c->handle, INTERNET_STATUS_SENDING_REQUEST, nullptr, 0);
        Notify(*c, c->handle, INTERNET_STATUS_REQUEST_SENT, &size, sizeof(DWORD));
        break;
    case CURLINFO_HEADER_IN:
        Notify(*c, c->handle, INTERNET_STATUS_RECEIVING_RESPONSE, nullptr, 0);
        Notify(*c, c->handle, INTERNET_STATUS_RESPONSE_RECEIVED, &size, sizeof(DWORD));
        break;
    default: break;
    }
    return 0;
}

curl_socket_t FtpOpenSocket(void* user, curlsocktype purpose, curl_sockaddr* address) {
    auto* c = static_cast<Connection*>(user);
    if (purpose == CURLSOCKTYPE_IPCXN) {
        char ip[64] = {};
        if (address->family == AF_INET)
            inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(&address->addr)->sin_addr, ip, sizeof ip);
        else if (address->family == AF_INET6)
            inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(&address->addr)->sin6_addr, ip, sizeof ip);
        // The address is known here and curl connects right after getting the socket, so both
        // reports fit at this point. Their length includes the NUL.
        Notify(*c, c->handle, INTERNET_STATUS_NAME_RESOLVED, ip, static_cast<DWORD>(std::strlen(ip) + 1));
        Notify(*c, c->handle, INTERNET_STATUS_CONNECTING_TO_SERVER, ip, static_cast<DWORD>(std::strlen(ip) + 1));
    }
    // This callback replaces curl's own socket call and must create the socket; curl connects it.
    // SOCK_CLOEXEC keeps it out of programs started by this process.
    return socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

int FtpCloseSocket(void* user, curl_socket_t fd) {
    auto* c = static_cast<Connection*>(user);
    Notify(*c, c->handle, INTERNET_STATUS_CLOSING_CONNECTION, nullptr, 0);
    // curl leaves the closing to this callback, so skipping it would leak the descriptor.
    const int rc = close(fd);
    Notify(*c, c->handle, INTERNET_STATUS_CONNECTION_CLOSED, nullptr, 0);
    return rc;
}

// A path for an ftp:// URL: each part escaped, empty parts left out, a
// leading "/" (an absolute path) as the escaped root.
std::string FtpUrlPath(CURL* e, std::string path) {
    // "/pub/my file.txt" starts as "%2F" and grows to "%2F/pub/my%20file.txt"; "a\\b" becomes
    // "a/b". Escaping part by part leaves the separating slashes intact.
    std::replace(path.begin(), path.end(), '\\', '/');
    std::string out;
    if (!path.empty() && path.front() == '/') out = "%2F";
    size_t at = 0;
    bool first = out.empty();
    while (at <= path.size()) {
        const size_t slash = path.find('/', at);
        const std::string seg = path.substr(at, slash == std::string::npos ? std::string::npos : slash - at);
        if (!seg.empty()) {
            char* esc = curl_easy_escape(e, seg.c_str(), static_cast<int>(seg.size()));
            // The root marker needs a slash after it, although no part has been added yet.
            if (!first || out == "%2F") out += '/';
            out += esc ? esc : "";
            curl_free(esc);
            first = false;
        }
        if (slash == std::string::npos) break;
        at = slash + 1;
    }
    return out;
}

// The control connection's options for one transfer on it.
void FtpSetup(CURL* e, Connection& c, const std::string& urlPath) {
    // The reset drops the options but keeps the live connection, so the next transfer goes over
    // the control connection already logged in.
    curl_easy_reset(e);
    const std::string url = "ftp://" + HostForUrl(c.server) + ":" +
                            std::to_string(c.port ? c.port : INTERNET_DEFAULT_FTP_PORT) + "/" + urlPath;
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "ftp");
    // curl calls the progress function just when progress is switched on; without this a close
    // could not stop the transfer.
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &FtpProgress);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, &c);
    // The debug callback that produces the status reports runs in verbose mode only.
    curl_easy_setopt(e, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(e, CURLOPT_DEBUGFUNCTION, &FtpDebug);
    curl_easy_setopt(e, CURLOPT_DEBUGDATA, &c);
    curl_easy_setopt(e, CURLOPT_OPENSOCKETFUNCTION, &FtpOpenSocket);
    curl_easy_setopt(e, CURLOPT_OPENSOCKETDATA, &c);
    curl_easy_setopt(e, CURLOPT_CLOSESOCKETFUNCTION, &FtpCloseSocket);
    curl_easy_setopt(e, CURLOPT_CLOSESOCKETDATA, &c);
    curl_easy_setopt(e, CURLOPT_FTP_USE_EPSV, 0L);
    curl_easy_setopt(e, CURLOPT_FTP_USE_EPRT, 0L);
    // Without the passive flag the server connects back for the data, and "-" lets curl choose the
    // local address it announces.
    if (!(c.flags & INTERNET_FLAG_PASSIVE)) curl_easy_setopt(e, CURLOPT_FTPPORT, "-");
    curl_easy_setopt(e, CURLOPT_USERNAME, c.user.empty() ? "anonymous" : c.user.c_str());
    curl_easy_setopt(e, CURLOPT_PASSWORD, c.password.c_str());
    const DWORD ct = c.Option(&Object::connectTimeout, 60000);
    if (ct && ct != 0xFFFFFFFF) {
        curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(ct));
        // An active-mode data connection the server never makes counts as a connection time-out.
        curl_easy_setopt(e, CURLOPT_ACCEPTTIMEOUT_MS, static_cast<long>(ct));
    }
    const DWORD rt = c.Option(&Object::receiveTimeout, 60000);
    if (rt && rt != 0xFFFFFFFF) {
        // These options count whole seconds: 60000 gives 60, and 500 would give 0, which does not
        // mean a short limit to curl, so 1 is the least.
        curl_easy_setopt(e, CURLOPT_SERVER_RESPONSE_TIMEOUT, std::max(1L, static_cast<long>(rt / 1000)));
        // No progress for the receive time-out ends a transfer.
        curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, std::max(1L, static_cast<long>(rt / 1000)));
    }
}

}  // namespace

namespace {
// Ends the control connection (QUIT), once the call running on it returned.
void CloseFtp(Connection& c) {
    // Waits for a running call to let go of the handle. The null left behind keeps the destructor
    // from cleaning up twice.
    std::lock_guard<std::mutex> g(c.ftpLock);
    if (c.ftp) curl_easy_cleanup(static_cast<CURL*>(c.ftp));
    c.ftp = nullptr;
}
}  // namespace

// Covers a handle that CloseFtp has not taken. Cleaning up can still call back with this object,
// so it is done here, while its fields and parent exist.
Connection::~Connection() {
    if (ftp) curl_easy_cleanup(static_cast<CURL*>(ftp));
}

bool FtpLogin(Connection& c) {
    CURL* e = curl_easy_init();
    if (!e) return Fail(ERROR_NOT_ENOUGH_MEMORY);
    std::lock_guard<std::mutex> g(c.ftpLock);
    // Stored before connecting, so a failed login leaves the handle for InternetCloseHandle to
    // clean up.
    c.ftp = e;
    Notify(c, c.handle, INTERNET_STATUS_HANDLE_CREATED, &c.handle, sizeof c.handle);
    Notify(c, c.handle, INTERNET_STATUS_RESOLVING_NAME, c.server.c_str(), static_cast<DWORD>(c.server.size() + 1));
    FtpSetup(e, c, "");
    // With an empty path and no body, curl connects and logs in without listing or fetching
    // anything.
    curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
    const CURLcode rc = curl_easy_perform(e);
    // After a close any curl error is reported as a cancellation, whatever form the abort took.
    if (rc != CURLE_OK) return Fail(c.IsClosed() ? ERROR_INTERNET_OPERATION_CANCELLED : MapCurlError(rc));
    char* entry = nullptr;
    // The text belongs to curl, so it is copied.
    if (curl_easy_getinfo(e, CURLINFO_FTP_ENTRY_PATH, &entry) == CURLE_OK && entry) c.entryPath = entry;
    return true;
}

BOOL FtpGetCurrentDirectoryA(HINTERNET hConnect, LPSTR lpszCurrentDirectory, LPDWORD lpdwCurrentDirectory) {
    auto c = Lookup<Connection>(hConnect, Kind::Connection);
    if (!c) return FALSE;
    if (c->service != INTERNET_SERVICE_FTP) return Fail(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
    if (c->IsClosed()) return Fail(ERROR_INTERNET_OPERATION_CANCELLED);
    if (!lpdwCurrentDirectory) return Fail(ERROR_INVALID_PARAMETER);
    // Waits while an upload runs on this connection. The answer is the folder noted at login and
    // needs no exchange with the server.
    std::lock_guard<std::mutex> g(c->ftpLock);
    if (c->entryPath.empty()) return Fail(ERROR_INTERNET_EXTENDED_ERROR);
    // "/home" needs 6 bytes with its NUL, and a success reports 5.
    const DWORD need = static_cast<DWORD>(c->entryPath.size() + 1);
    if (!lpszCurrentDirectory || *lpdwCurrentDirectory < need) {
        *lpdwCurrentDirectory = need;
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    std::memcpy(lpszCurrentDirectory, c->entryPath.c_str(), need);
    *lpdwCurrentDirectory = need - 1;
    SetLastError(0);
    return TRUE;
}

BOOL FtpPutFileA(HINTERNET hConnect, LPCSTR lpszLocalFile, LPCSTR lpszNewRemoteFile, DWORD dwFlags, DWORD_PTR) {
    auto c = Lookup<Connection>(hConnect, Kind::Connection);
    if (!c) return FALSE;
    if (c->service != INTERNET_SERVICE_FTP) return Fail(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
    if (c->IsClosed()) return Fail(ERROR_INTERNET_OPERATION_CANCELLED);
    if (!lpszLocalFile || !lpszNewRemoteFile || !*lpszNewRemoteFile) return Fail(ERROR_INVALID_PARAMETER);
    // Opened before the lock is taken, so a missing file fails at once even while another transfer
    // is running.
    FILE* f = std::fopen(lpszLocalFile, "rb");
    if (!f) return Fail(ERROR_FILE_NOT_FOUND);
    std::lock_guard<std::mutex> g(c->ftpLock);
    CURL* e = static_cast<CURL*>(c->ftp);
    // The connection may have been closed while this call waited for the lock.
    if (!e) {
        std::fclose(f);
        return Fail(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
    }
    Upload up{f, c.get()};
    FtpSetup(e, *c, FtpUrlPath(e, lpszNewRemoteFile));
    curl_easy_setopt(e, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(e, CURLOPT_READFUNCTION, &ReadLocal);
    curl_easy_setopt(e, CURLOPT_READDATA, &up);
    curl_easy_setopt(e, CURLOPT_TRANSFERTEXT, (dwFlags & FTP_TRANSFER_TYPE_ASCII) ? 1L : 0L);
    // Runs the whole upload on the calling thread, so the file and the structure on the stack stay
    // valid for as long as curl reads from them.
    const CURLcode rc = curl_easy_perform(e);
    std::fclose(f);
    if (rc != CURLE_OK) return Fail(c->IsClosed() ? ERROR_INTERNET_OPERATION_CANCELLED : MapCurlError(rc));
    SetLastError(0);
    return TRUE;
}
