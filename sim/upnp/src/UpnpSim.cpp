/*
 * Simulates UPnP devices on one IPv4 address. One thread accepts HTTP connections and gives each
 * its own handler thread, which picks a device from the request path and answers with its
 * description, service text or event replies, bent by the device's fault. An optional second
 * thread answers multicast searches with URLs that lead back to the HTTP side. Handlers read the
 * device list without the lock, so devices are added before Start, and StartSsdp follows Start
 * because it uses the address and the wake pipe. Stop writes one byte to that pipe, which wakes
 * the polls that watch it, and then joins the threads.
 */
#include <upnpsim/UpnpSim.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <sys/time.h>

namespace upnpsim {

namespace {

// Loops because send may take only part of the data. MSG_NOSIGNAL turns a write to a closed peer
// into an error return; without it SIGPIPE would end the whole process.
bool SendAll(int fd, const std::string& s) {
    size_t off = 0;
    while (off < s.size()) {
        const ssize_t n = ::send(fd, s.data() + off, s.size() - off, MSG_NOSIGNAL);
        if (n <= 0) return false;
        off += (size_t)n;
    }
    return true;
}

// A header's value (names compared without case), empty when absent.
std::string Header(const std::string& head, const std::string& name) {
    // The search starts at the first line break, so the request line itself is never taken for a
    // header.
    size_t at = 0;
    while ((at = head.find("\r\n", at)) != std::string::npos) {
        at += 2;
        // Keeps the name comparison and the colon test inside the text. Later lines leave even
        // less room, so the search ends here.
        if (head.size() - at < name.size() + 1) break;
        bool same = true;
        for (size_t i = 0; i < name.size() && same; ++i)
            same = std::tolower((unsigned char)head[at + i]) == std::tolower((unsigned char)name[i]);
        // The colon must follow the name directly, so "HOSTNAME:" does not match "HOST".
        if (!same || head[at + name.size()] != ':') continue;
        size_t from = at + name.size() + 1;
        while (from < head.size() && head[from] == ' ') ++from;
        const size_t end = head.find("\r\n", from);
        // A value with no line break after it runs to the end of the text.
        return head.substr(from, end == std::string::npos ? std::string::npos : end - from);
    }
    return {};
}

// Sends one event message to a subscriber's callback URL ("<http://a.b.c.d:port/path>");
// true when it answers 200.
bool Notify(const std::string& callback, const std::string& sid, const std::string& body) {
    const size_t open = callback.find("<http://");
    if (open == std::string::npos) return false;
    const size_t close = callback.find('>', open);
    const std::string url =
        callback.substr(open + 8, close == std::string::npos ? std::string::npos : close - open - 8);
    const size_t slash = url.find('/');
    const std::string host = url.substr(0, slash);
    const std::string path = slash == std::string::npos ? "/" : url.substr(slash);
    const size_t colon = host.find(':');
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port =
        htons(colon == std::string::npos ? 80 : (uint16_t)std::strtoul(host.c_str() + colon + 1, nullptr, 10));
    // Only a dotted IPv4 address passes; a host name ends here, before a socket exists that would
    // need closing.
    if (inet_pton(AF_INET, host.substr(0, colon).c_str(), &sa.sin_addr) != 1) return false;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    // Ten seconds for each send and receive, so a silent subscriber cannot hold this handler, and
    // with it the join in Stop, for good.
    timeval tv{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    bool ok = false;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0 &&
        SendAll(fd,
                "NOTIFY " + path + " HTTP/1.1\r\nHOST: " + host +
                    "\r\nCONTENT-TYPE: text/xml; charset=\"utf-8\"\r\nNT: upnp:event\r\nNTS: upnp:propchange\r\nSID: " +
                    sid + "\r\nSEQ: 0\r\nCONTENT-LENGTH: " + std::to_string(body.size()) + "\r\n\r\n" + body)) {
        char buf[512];
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        // "HTTP/1.1 200" alone is 12 characters, so a shorter reply cannot hold a full status
        // line. Only the first chunk received is examined.
        ok = n > 12 && std::string(buf, (size_t)n).find(" 200 ") != std::string::npos;
    }
    ::close(fd);
    return ok;
}

std::string Tag(bool mixed, const char* lower, const char* mixedName) { return mixed ? mixedName : lower; }

}  // namespace

// An earlier explicit Stop does no harm, since a second call returns at once. The threads have to
// be joined before their members go, or std::thread would terminate the process.
UpnpSim::~UpnpSim() { Stop(); }

// The returned index is the number in the device's "/d<index>/" paths. Growing the vector can move
// its elements while a handler holds a pointer to one, so this belongs before Start.
size_t UpnpSim::AddDevice(Device d) {
    devices_.push_back(std::move(d));
    return devices_.size() - 1;
}

namespace {

// The port fault reaches both the LOCATION of search answers and URLBase, since both are built
// from this.
std::string Root(const std::string& address, uint16_t port, const Device& d) {
    if (d.fault == Fault::UrlWithoutPort) return "http://" + address;
    return "http://" + address + ":" + std::to_string(port);
}

}  // namespace

std::string UpnpSim::DescriptionUrl(size_t index) const {
    return Root(address_, port_, devices_[index]) + "/d" + std::to_string(index) + "/desc.xml";
}

std::string UpnpSim::LastDescriptionHost() const {
    // Handler threads write lastHost_ under the same lock; the caller gets a copy.
    std::lock_guard<std::mutex> g(lock_);
    return lastHost_;
}

// The text is the same for every device. Its evented variable, Status, is the element that the
// initial event message in Handle carries.
std::string UpnpSim::ScpdText() {
    return "<?xml version=\"1.0\"?>\r\n<scpd xmlns=\"urn:schemas-upnp-org:service-1-0\">"
           "<specVersion><major>1</major><minor>0</minor></specVersion><actionList>"
           "<action><name>GetStatus</name></action><action><name>SetTarget</name>"
           "<argumentList><argument><name>newTargetValue</name></argument></argumentList></action>"
           "</actionList><serviceStateTable><stateVariable sendEvents=\"yes\"><name>Status</name>"
           "<dataType>boolean</dataType></stateVariable></serviceStateTable></scpd>";
}

std::string UpnpSim::DescriptionText(size_t index) const {
    const Device& d = devices_[index];
    const bool mixed = d.fault == Fault::MixedCase;
    const std::string base = Root(address_, port_, d) + "/";
    std::string x =
        "<?xml version=\"1.0\"?>\r\n<root xmlns=\"urn:schemas-upnp-org:device-1-0\">\r\n"
        "<specVersion><major>1</major><minor>0</minor></specVersion>\r\n";
    if (d.fault != Fault::NoUrlBase) {
        const std::string t = Tag(mixed, "URLBase", "URLBase");
        x += "<" + t + ">" + base + "</" + t + ">\r\n";
    }
    x += "<device>\r\n<deviceType>urn:schemas-upnp-org:device:BinaryLight:1</deviceType>\r\n";
    // The device's strings go in as they are, without escaping, so they must already be valid XML
    // text.
    x += "<friendlyName>" + d.friendlyName + "</friendlyName>\r\n";
    x += "<manufacturer>" + d.manufacturer + "</manufacturer>\r\n";
    x += "<modelDescription>" + d.description + "</modelDescription>\r\n";
    x += "<modelName>" + d.modelName + "</modelName>\r\n";
    x += "<modelNumber>" + d.modelNumber + "</modelNumber>\r\n";
    x += "<serialNumber>" + d.serialNumber + "</serialNumber>\r\n";
    x += "<UDN>" + d.udn + "</UDN>\r\n";
    if (!d.presentationUrl.empty()) x += "<presentationURL>" + d.presentationUrl + "</presentationURL>\r\n";
    x += "<iconList><icon><mimetype>image/png</mimetype><width>48</width><height>48</height><depth>24</depth>"
         "<url>/icon.png</url></icon></iconList>\r\n";
    // The mixed-case fault alters just these two names. Opening and closing tags take the same
    // string, so the XML stays well formed.
    const std::string sl = Tag(mixed, "serviceList", "ServiceList");
    const std::string su = Tag(mixed, "SCPDURL", "ScpdUrl");
    x += "<" + sl +
         "><service><serviceType>urn:schemas-upnp-org:service:SwitchPower:1</serviceType>"
         "<serviceId>urn:upnp-org:serviceId:SwitchPower</serviceId>"
         "<" +
         su + ">d" + std::to_string(index) + "/scpd.xml</" + su +
         ">"
         "<controlURL>/d" +
         std::to_string(index) +
         "/control</controlURL>"
         "<eventSubURL>/d" +
         std::to_string(index) + "/event</eventSubURL></service></" + sl + ">\r\n";
    x += "</device>\r\n</root>\r\n";
    return x;
}

// The address must be dotted IPv4. After a failure the descriptors opened so far stay in their
// members, where Stop closes them.
bool UpnpSim::Start(const std::string& address, uint16_t port) {
    address_ = address;
    listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listen_ < 0) return false;
    // Lets a new run bind the port while connections of an earlier one are still in TIME_WAIT.
    int on = 1;
    ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    if (inet_pton(AF_INET, address.c_str(), &sa.sin_addr) != 1) return false;
    socklen_t len = sizeof sa;
    if (::bind(listen_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || ::listen(listen_, 128) != 0 ||
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&sa), &len) != 0)
        return false;
    // With port 0 the system picks a free port; getsockname has read it back, and the device URLs
    // need the real number.
    port_ = ntohs(sa.sin_port);
    // The pipe has to exist before the thread, because Serve polls its read end from the first
    // turn.
    if (::pipe2(wake_, O_CLOEXEC) != 0) return false;
    server_ = std::thread([this] { Serve(); });
    return true;
}

void UpnpSim::Serve() {
    for (;;) {
        pollfd p[2] = {{listen_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (::poll(p, 2, -1) < 0) continue;
        // Tested before accept, so no new handler starts once Stop has woken the loop.
        if (p[1].revents || stop_) return;
        const int c = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0) continue;
        // Guards conns_ against the swap in Stop. Finished threads stay in the list until they are
        // joined there.
        std::lock_guard<std::mutex> g(lock_);
        conns_.emplace_back([this, c] { Handle(c); });
    }
}

void UpnpSim::Handle(int fd) {
    std::string in;
    char buf[2048];
    // Reads only as far as the blank line after the headers. Ten idle seconds, a closed peer or
    // Stop end the loop too, and whatever has arrived is then parsed.
    while (in.find("\r\n\r\n") == std::string::npos && in.size() < 65536) {
        pollfd p[2] = {{fd, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (::poll(p, 2, 10000) <= 0 || p[1].revents) break;
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        in.append(buf, (size_t)n);
    }
    ++requests_;
    std::string path;
    const size_t blank = in.find(' ');
    // "GET /d3/desc.xml HTTP/1.1" gives the method "GET" and the path "/d3/desc.xml", and further
    // down the index 3 and what "desc.xml".
    const std::string method = blank == std::string::npos ? std::string() : in.substr(0, blank);
    if (blank != std::string::npos) path = in.substr(blank + 1, in.find(' ', blank + 1) - blank - 1);
    size_t index = 0;
    std::string what;
    if (path.size() > 2 && path[0] == '/' && path[1] == 'd') {
        const size_t slash = path.find('/', 2);
        if (slash != std::string::npos) {
            index = std::strtoul(path.substr(2, slash - 2).c_str(), nullptr, 10);
            what = path.substr(slash + 1);
        }
    }
    // An empty what marks a path that did not parse. Without that test the initial index 0 would
    // send such a request to the first device.
    const Device* d = index < devices_.size() && !what.empty() ? &devices_[index] : nullptr;
    if (d && what == "desc.xml") {
        std::lock_guard<std::mutex> g(lock_);
        lastHost_ = Header(in, "HOST");
    }
    // Without a length the client can tell the end of the body only by the connection closing.
    auto answer = [&](const std::string& body, bool length) {
        std::string head = "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nConnection: close\r\n";
        if (length) head += "Content-Length: " + std::to_string(body.size()) + "\r\n";
        SendAll(fd, head + "\r\n" + body);
    };
    if (!d) {
        SendAll(fd, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    } else if (d->fault == Fault::SilentAccept) {
        // This branch comes before the tests on the path, so every request to such a device goes
        // unanswered. The connection stays open until the wake pipe ends the wait.
        pollfd p{wake_[0], POLLIN, 0};
        ::poll(&p, 1, -1);  // until Stop
    } else if (what == "event" && method == "SUBSCRIBE") {
        const std::string callback = Header(in, "CALLBACK");
        const int n = ++subscriptions_;
        // A subscription id of one length, shaped as a device's UUID: the
        // control point's library compares ids over the length of the one
        // it holds, so ids of other lengths made it read past the shorter.
        char sid[48];
        // The third subscription, made on device 1, gives
        // "uuid:00000001-0000-4000-8000-000000000003": 41 characters, which fit in the buffer with
        // their terminator.
        std::snprintf(sid, sizeof sid, "uuid:%08x-0000-4000-8000-%012x", static_cast<unsigned>(index),
                      static_cast<unsigned>(n));
        SendAll(fd, "HTTP/1.1 200 OK\r\nSERVER: Linux/6 UPnP/1.0 sim/1.0\r\nSID: " + std::string(sid) +
                        "\r\nTIMEOUT: Second-1800\r\nContent-Length: 0\r\n\r\n");
        ::shutdown(fd, SHUT_WR);
        ::close(fd);
        // The initial event message, after the answer, as a device sends it.
        const std::string body =
            "<?xml version=\"1.0\"?>\r\n<e:propertyset xmlns:e=\"urn:schemas-upnp-org:event-1-0\"><e:property><Status>" +
            d->status + "</Status></e:property></e:propertyset>";
        if (Notify(callback, sid, body)) ++notifications_;
        // The descriptor is already closed. Falling through to the common close could hit a
        // descriptor another thread has just been given under the same number.
        return;
    } else if (what == "event" && method == "UNSUBSCRIBE") {
        ++unsubscriptions_;
        SendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
    } else if (what == "desc.xml" && d->fault == Fault::No200) {
        SendAll(fd, "HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\nConnection: close\r\n\r\nnot found");
    } else if (what == "desc.xml" && d->fault == Fault::ShortBody) {
        // Promises 500 bytes and sends at most 400, so the client sees the connection end in the
        // middle of the body.
        SendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 500\r\n\r\n" + DescriptionText(index).substr(0, 400));
    } else if (what == "desc.xml" && d->fault == Fault::EndlessBody) {
        SendAll(fd, "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\n\r\n<root>");
        // Blanks after an open root element, with no length given, leave the client no point at
        // which the document is complete. The loop ends when a send fails or Stop has set the
        // flag.
        const std::string filler(4096, ' ');
        while (!stop_ && SendAll(fd, filler)) {}
    } else if (what == "desc.xml") {
        answer(DescriptionText(index), d->fault != Fault::NoContentLength);
    } else if (what == "scpd.xml") {
        answer(ScpdText(), true);
    } else {
        SendAll(fd, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    }
    ::shutdown(fd, SHUT_WR);
    ::close(fd);
}

bool UpnpSim::StartSsdp() {
    ssdp_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (ssdp_ < 0) return false;
    // The two reuse options allow the port to be shared with another UPnP program on this machine
    // that sets them as well.
    int on = 1;
    ::setsockopt(ssdp_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    ::setsockopt(ssdp_, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(1900);
    // Searches are addressed to the multicast group, so a socket bound to address_ alone would not
    // receive them. address_ selects the interface for the membership instead.
    sa.sin_addr.s_addr = htonl(INADDR_ANY);
    if (::bind(ssdp_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) return false;
    ip_mreq m{};
    inet_pton(AF_INET, "239.255.255.250", &m.imr_multiaddr);
    inet_pton(AF_INET, address_.c_str(), &m.imr_interface);
    if (::setsockopt(ssdp_, IPPROTO_IP, IP_ADD_MEMBERSHIP, &m, sizeof m) != 0) return false;
    ssdpThread_ = std::thread([this] { AnswerSearches(); });
    return true;
}

void UpnpSim::AnswerSearches() {
    char buf[2048];
    for (;;) {
        pollfd p[2] = {{ssdp_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (::poll(p, 2, -1) < 0) continue;
        if (p[1].revents || stop_) return;
        sockaddr_in from{};
        socklen_t flen = sizeof from;
        const ssize_t n = ::recvfrom(ssdp_, buf, sizeof buf - 1, 0, reinterpret_cast<sockaddr*>(&from), &flen);
        if (n <= 0) continue;
        const std::string req(buf, (size_t)n);
        if (req.compare(0, 8, "M-SEARCH") != 0) continue;
        const bool root = req.find("upnp:rootdevice") != std::string::npos;
        const bool all = req.find("ssdp:all") != std::string::npos;
        // Searches for other targets, such as a single service type, get no answer and are not
        // counted.
        if (!root && !all) continue;
        ++searches_;
        // Each device answers with its own datagram, sent straight to the searcher's address and
        // port.
        for (size_t i = 0; i < devices_.size(); ++i) {
            const std::string st = root ? "upnp:rootdevice" : "upnp:rootdevice";
            const std::string ans =
                "HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=1800\r\nEXT:\r\nLOCATION: " + DescriptionUrl(i) +
                "\r\nSERVER: Linux/6 UPnP/1.0 sim/1.0\r\nST: " + st + "\r\nUSN: " + devices_[i].udn +
                "::upnp:rootdevice\r\n\r\n";
            ::sendto(ssdp_, ans.data(), ans.size(), 0, reinterpret_cast<sockaddr*>(&from), flen);
        }
    }
}

void UpnpSim::Stop() {
    // The exchange lets only the first caller do the work. Nothing here clears stop_, and Serve
    // leaves its loop when it is set, so an object serves for one run.
    if (stop_.exchange(true)) return;
    if (wake_[1] >= 0) {
        // One byte is enough for all threads: none of them reads it, so the pipe stays readable
        // for every poll.
        const char c = 1;
        (void)!::write(wake_[1], &c, 1);
    }
    // The accepting thread goes first; after that no handler can be added to conns_ behind the
    // swap.
    if (server_.joinable()) server_.join();
    if (ssdpThread_.joinable()) ssdpThread_.join();
    std::vector<std::thread> conns;
    {
        // The lock covers the swap but not the joins. A handler may still need it to store
        // lastHost_, and joining while holding it would deadlock.
        std::lock_guard<std::mutex> g(lock_);
        conns.swap(conns_);
    }
    for (auto& t : conns) t.join();
    // Closed only after the threads that poll these descriptors have ended, so none can wait on a
    // reused number.
    for (int* fd : {&listen_, &ssdp_, &wake_[0], &wake_[1]})
        if (*fd >= 0) {
            ::close(*fd);
            *fd = -1;
        }
}

}  // namespace upnpsim
