#include <upnpsim/UpnpSim.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace upnpsim {

namespace {

bool SendAll(int fd, const std::string& s) {
    size_t off = 0;
    while (off < s.size()) {
        const ssize_t n = ::send(fd, s.data() + off, s.size() - off, MSG_NOSIGNAL);
        if (n <= 0) return false;
        off += (size_t)n;
    }
    return true;
}

std::string Tag(bool mixed, const char* lower, const char* mixedName) { return mixed ? mixedName : lower; }

}  // namespace

UpnpSim::~UpnpSim() { Stop(); }

size_t UpnpSim::AddDevice(Device d) {
    devices_.push_back(std::move(d));
    return devices_.size() - 1;
}

std::string UpnpSim::DescriptionUrl(size_t index) const {
    return "http://" + address_ + ":" + std::to_string(port_) + "/d" + std::to_string(index) + "/desc.xml";
}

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
    const std::string base = "http://" + address_ + ":" + std::to_string(port_) + "/";
    std::string x =
        "<?xml version=\"1.0\"?>\r\n<root xmlns=\"urn:schemas-upnp-org:device-1-0\">\r\n"
        "<specVersion><major>1</major><minor>0</minor></specVersion>\r\n";
    if (d.fault != Fault::NoUrlBase) {
        const std::string t = Tag(mixed, "URLBase", "URLBase");
        x += "<" + t + ">" + base + "</" + t + ">\r\n";
    }
    x += "<device>\r\n<deviceType>urn:schemas-upnp-org:device:BinaryLight:1</deviceType>\r\n";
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

bool UpnpSim::Start(const std::string& address, uint16_t port) {
    address_ = address;
    listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listen_ < 0) return false;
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
    port_ = ntohs(sa.sin_port);
    if (::pipe2(wake_, O_CLOEXEC) != 0) return false;
    server_ = std::thread([this] { Serve(); });
    return true;
}

void UpnpSim::Serve() {
    for (;;) {
        pollfd p[2] = {{listen_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (::poll(p, 2, -1) < 0) continue;
        if (p[1].revents || stop_) return;
        const int c = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0) continue;
        std::lock_guard<std::mutex> g(lock_);
        conns_.emplace_back([this, c] { Handle(c); });
    }
}

void UpnpSim::Handle(int fd) {
    std::string in;
    char buf[2048];
    while (in.find("\r\n\r\n") == std::string::npos && in.size() < 65536) {
        pollfd p[2] = {{fd, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (::poll(p, 2, 10000) <= 0 || p[1].revents) break;
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        in.append(buf, (size_t)n);
    }
    ++requests_;
    std::string path;
    if (in.compare(0, 4, "GET ") == 0) path = in.substr(4, in.find(' ', 4) - 4);
    size_t index = 0;
    std::string what;
    if (path.size() > 2 && path[0] == '/' && path[1] == 'd') {
        const size_t slash = path.find('/', 2);
        if (slash != std::string::npos) {
            index = std::strtoul(path.substr(2, slash - 2).c_str(), nullptr, 10);
            what = path.substr(slash + 1);
        }
    }
    const Device* d = index < devices_.size() && !what.empty() ? &devices_[index] : nullptr;
    auto answer = [&](const std::string& body, bool length) {
        std::string head = "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nConnection: close\r\n";
        if (length) head += "Content-Length: " + std::to_string(body.size()) + "\r\n";
        SendAll(fd, head + "\r\n" + body);
    };
    if (!d) {
        SendAll(fd, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    } else if (d->fault == Fault::SilentAccept) {
        pollfd p{wake_[0], POLLIN, 0};
        ::poll(&p, 1, -1);  // until Stop
    } else if (what == "desc.xml" && d->fault == Fault::No200) {
        SendAll(fd, "HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\nConnection: close\r\n\r\nnot found");
    } else if (what == "desc.xml" && d->fault == Fault::ShortBody) {
        SendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 500\r\n\r\n" + DescriptionText(index).substr(0, 400));
    } else if (what == "desc.xml" && d->fault == Fault::EndlessBody) {
        SendAll(fd, "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\n\r\n<root>");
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
    int on = 1;
    ::setsockopt(ssdp_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    ::setsockopt(ssdp_, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(1900);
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
        if (!root && !all) continue;
        ++searches_;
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
    if (stop_.exchange(true)) return;
    if (wake_[1] >= 0) {
        const char c = 1;
        (void)!::write(wake_[1], &c, 1);
    }
    if (server_.joinable()) server_.join();
    if (ssdpThread_.joinable()) ssdpThread_.join();
    std::vector<std::thread> conns;
    {
        std::lock_guard<std::mutex> g(lock_);
        conns.swap(conns_);
    }
    for (auto& t : conns) t.join();
    for (int* fd : {&listen_, &ssdp_, &wake_[0], &wake_[1]})
        if (*fd >= 0) {
            ::close(*fd);
            *fd = -1;
        }
}

}  // namespace upnpsim
