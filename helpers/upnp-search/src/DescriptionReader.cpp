/*
 * Fetches UPnP device and service descriptions over HTTP and picks out the values the search
 * needs: the URL base, a service's scpdurl, action names and icons. ReadDeviceDescription takes
 * the first step: SplitUrl takes the document URL apart, HttpGet gathers the body through a
 * CHttpResponseReader, and the joined text stays in the description, where FindScpdUrl and
 * ReadIconList can be run on it later. Those readers parse the text anew into a CXmlDocument of
 * their own, so they share no state. Failure shows as false or an empty result.
 */
#include <ostrabel/DescriptionReader.h>
#include <ostrabel/XmlDocument.h>

#include <mfc/cstring.h>
#include <win/winsock.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace ostrabel {

std::string HttpBody::Joined() const {
    std::string out;
    out.reserve(total);
    for (const auto& c : chunks) out += c;
    return out;
}

// Needs the whole header in the first successful call: status line and blank line are looked for
// in this one buffer, and nothing is carried over. Later calls add their bytes to the body as they
// are. Once a call has failed, the reader refuses further data.
bool CHttpResponseReader::Handle(const char* data, size_t len) {
    if (m_failed) return false;
    size_t bodyStart = 0;
    if (!m_headerDone) {
        const std::string buf(data, len);
        const size_t lineEnd = buf.find_first_of("\r\n");
        const std::string status = buf.substr(0, lineEnd);
        const size_t headEnd = buf.find("\r\n\r\n");
        if (status.find("200 OK") == std::string::npos || headEnd == std::string::npos) {
            m_failed = true;
            return false;
        }
        // The four bytes of the blank line stay in, so the last header line still has a line end
        // for the search below. Lowering goes byte by byte, which keeps the offsets the same.
        std::string head = buf.substr(0, headEnd + 4);
        for (char& c : head) c = (char)std::tolower((unsigned char)c);
        const size_t cl = head.find("content-length:");
        if (cl != std::string::npos) {
            // 15 is the length of "content-length:".
            size_t i = cl + 15;
            while (i < head.size() && head[i] == ' ') ++i;
            const size_t e = head.find_first_of(" \r\n", i);
            const std::string token = head.substr(i, e == std::string::npos ? std::string::npos : e - i);
            // The decimal number at the token's start, as a C conversion reads it.
            long long v = 0;
            // Digits are taken only while the value is below 2^40, so a very long number cannot
            // overflow v. A token without a leading digit gives 0, and Finish then refuses the
            // answer because a body must not be empty.
            size_t k = 0;
            while (k < token.size() && std::isdigit((unsigned char)token[k]) && v < (1LL << 40))
                v = v * 10 + (token[k++] - '0');
            m_contentLength = v;
        }
        m_headerDone = true;
        bodyStart = headEnd + 4;
    }
    if (len > bodyStart) {
        m_body.chunks.emplace_back(data + bodyStart, len - bodyStart);
        m_body.total += len - bodyStart;
    }
    // Checked after each piece, so an answer that is too long is dropped early and not only at its
    // end. A negative m_contentLength means no length was given, and then only m_maxBody bounds
    // the body.
    if (m_body.total > m_maxBody || (m_contentLength >= 0 && (long long)m_body.total > m_contentLength)) {
        m_failed = true;
        return false;
    }
    return true;
}

// To be called once the peer has closed the connection. An answer without a stated length passes
// with a body of one byte or more; one with a length must match it exactly, so a connection cut
// short is a failure. Clearing total makes a failed body count as empty.
bool CHttpResponseReader::Finish() {
    if (!m_failed && m_headerDone && m_body.total > 0 &&
        (m_contentLength < 0 || m_contentLength == (long long)m_body.total))
        return true;
    m_failed = true;
    m_body.total = 0;
    return false;
}

std::string HostText(const std::string& address, uint16_t port) {
    // Ports 0 and 65535 both leave the address bare; 8080 gives the address followed by ":8080".
    if (port == 0 || port == 65535) return address;
    return address + ":" + std::to_string(port);
}

std::string BuildRequest(const std::string& path, const std::string& host) {
    return "GET " + path + " HTTP/1.1\r\nHost: " + host + "\r\n\r\n";
}

// The path keeps its leading slash and is empty when the URL has no slash after the host. With a
// numeric host, ":8080" and "/desc.xml", the port becomes 8080 and the path "/desc.xml"; without a
// port in the text it becomes 0, which HttpGet takes as 80.
bool SplitUrl(const std::string& url, std::string* address, uint16_t* port, std::string* path) {
    if (url.empty()) return false;
    std::string host = url;
    path->clear();
    if (url.find('/') != std::string::npos) {
        if (host.find("http://") != std::string::npos) host = host.substr(7);
        const size_t slash = host.find('/');
        if (slash != std::string::npos && slash > 0) {
            *path = host.substr(slash);
            host = host.substr(0, slash);
        }
    }
    sockaddr_in sa{};
    INT len = sizeof sa;
    std::string text = host;
    // This call reads numeric addresses only and looks up no names, so a URL with a host name is
    // refused here.
    if (WSAStringToAddressA(text.data(), AF_INET, nullptr, reinterpret_cast<LPSOCKADDR>(&sa), &len) != 0) return false;
    char dotted[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &sa.sin_addr, dotted, sizeof dotted);
    *address = dotted;
    *port = ntohs(sa.sin_port);
    return true;
}

bool GetUrlBaseFromUrl(const std::string& url, std::string* base) {
    const size_t from = url.find("http://") != std::string::npos ? 7 : 0;
    const size_t slash = url.find('/', from);
    if (slash == from) return false;
    *base = slash == std::string::npos ? url : url.substr(0, slash);
    return !base->empty();
}

namespace {

using Clock = std::chrono::steady_clock;

// Connects within the bound; the socket is blocking again afterwards.
bool ConnectWithin(SOCKET s, const sockaddr_in& sa, DWORD ms) {
    // The socket is made non-blocking first because a blocking connect would wait for the system's
    // own time-out instead of ms.
    u_long on = 1, off = 0;
    ioctlsocket(s, FIONBIO, &on);
    int rc = connect(s, reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
    if (rc != 0) {
        WSAPOLLFD p{s, POLLOUT, 0};
        if (WSAPoll(&p, 1, (INT)ms) != 1) return false;
        // A refused connection also ends the wait, so being woken does not prove success; SO_ERROR
        // holds the real outcome.
        int err = 0;
        int elen = sizeof err;
        if (getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&err), &elen) != 0 || err != 0) return false;
    }
    ioctlsocket(s, FIONBIO, &off);
    return true;
}

// Waits for bytes until the whole answer's deadline; -1 on time-out.
int RecvBefore(SOCKET s, char* buf, int len, Clock::time_point deadline) {
    // The time left is worked out anew on each call, so a peer that sends a few bytes at a time
    // cannot stretch the whole answer past its deadline.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return -1;
    WSAPOLLFD p{s, POLLIN, 0};
    if (WSAPoll(&p, 1, (INT)left) != 1) return -1;
    return recv(s, buf, len, 0);
}

}  // namespace

// Bytes collect in buf until little room is left, then go to the reader and buf is filled from the
// start again. A short answer therefore reaches the reader in one piece when the peer closes. The
// body is handed over only on full success; otherwise the caller gets an empty one.
bool HttpGet(const std::string& address, uint16_t port, const std::string& path, HttpBody* body,
             const FetchLimits& limits) {
    *body = HttpBody{};
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port ? port : 80);
    if (inet_pton(AF_INET, address.c_str(), &sa.sin_addr) != 1) return false;
    SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
    if (s == INVALID_SOCKET) return false;
    const std::string request = BuildRequest(path, HostText(address, port));
    // A failed connect or send shows in the receive that follows.
    if (ConnectWithin(s, sa, limits.connectMs)) send(s, request.data(), (int)request.size(), 0);
    CHttpResponseReader reader(limits.maxBody);
    const auto deadline = Clock::now() + std::chrono::milliseconds(limits.receiveMs);
    char buf[CHttpResponseReader::kBufferSize];
    size_t used = 0;
    bool ok = false;
    for (;;) {
        const int n = RecvBefore(s, buf + used, (int)(sizeof buf - used), deadline);
        if (n < 0) break;  // error or time-out
        // Only an orderly close leads to Finish. A time-out or receive error leaves the loop with
        // ok still false, even if bytes had arrived.
        if (n == 0) {
            if (used) reader.Handle(buf, used);
            ok = reader.Finish();
            break;
        }
        used += (size_t)n;
        if (sizeof buf - used < CHttpResponseReader::kRefillBelow) {
            if (!reader.Handle(buf, used)) break;
            used = 0;
        }
    }
    if (ok) *body = std::move(reader.Body());
    // Shut the sending side, drain what still comes (within a short bound), close.
    shutdown(s, SD_SEND);
    const auto drainUntil = std::min(deadline, Clock::now() + std::chrono::milliseconds(1000));
    while (ok && RecvBefore(s, buf, sizeof buf, drainUntil) > 0) {}
    closesocket(s);
    return ok;
}

namespace {

// The result of Load is ignored on purpose of use: a description with errors is still searched as
// far as it was read. The flag is set after parsing, so end tags are matched by exact case while
// the finds that follow ignore case.
void LoadCaseBlind(CXmlDocument& doc, const std::string& text) {
    doc.Load(text);
    doc.SetDocFlags(doc.GetDocFlags() | CXmlDocument::IgnoreCase);
}

bool EqualNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower((unsigned char)a[i]) != std::tolower((unsigned char)b[i])) return false;
    return true;
}

// Searches the device at the main position and the devices of its
// devicelist, depth first; the position inside each device is saved around
// its servicelist.
bool ScpdInDevice(CXmlDocument& doc, const std::string& serviceId, std::string* url, int depth) {
    // The limit bounds the recursion for a description that nests devices very deeply.
    if (depth > 64) return false;
    if (!doc.EnterElement()) return false;
    // The depth is part of the saved name because an inner call would otherwise overwrite the
    // position its caller still needs.
    const std::string mark = "dev" + std::to_string(depth);
    doc.SavePosition(mark.c_str());
    if (doc.FindElement("servicelist") && doc.EnterElement()) {
        while (doc.FindElement("service")) {
            doc.ResetChildPosition();
            if (!doc.FindChildElement("serviceid") || !EqualNoCase(doc.GetChildText(), serviceId)) continue;
            // The child search only moves forward, and scpdurl may stand before serviceid, so it
            // starts again from the first child.
            doc.ResetChildPosition();
            if (doc.FindChildElement("scpdurl")) {
                *url = doc.GetChildText();
                return true;
            }
        }
    }
    // Back at the device's level, from its first child.
    doc.RestorePosition(mark.c_str());
    while (doc.FindElement("devicelist")) {
        if (!doc.EnterElement()) break;
        while (doc.FindElement("device")) {
            const std::string inner = "in" + std::to_string(depth);
            // The inner call moves all three positions. Restoring the device as main position lets
            // the next FindElement go on with the device after it.
            doc.SavePosition(inner.c_str());
            if (ScpdInDevice(doc, serviceId, url, depth + 1)) return true;
            doc.RestorePosition(inner.c_str());
        }
        doc.LeaveElement();
    }
    doc.LeaveElement();
    return false;
}

}  // namespace

std::string GetUrlBase(const std::string& document) {
    CXmlDocument doc;
    LoadCaseBlind(doc, document);
    if (!doc.FindElement() || !doc.EnterElement() || !doc.FindElement("urlbase")) return {};
    return doc.GetElementText();
}

// Tries the devices directly below the top element in document order and returns the first scpdurl
// of a service whose id matches without regard to case. Empty when none is found.
std::string FindScpdUrl(const std::string& document, const std::string& serviceId) {
    CXmlDocument doc;
    LoadCaseBlind(doc, document);
    if (!doc.FindElement() || !doc.EnterElement()) return {};
    std::string url;
    while (doc.FindElement("device")) {
        doc.SavePosition("top");
        if (ScpdInDevice(doc, serviceId, &url, 0)) return url;
        doc.RestorePosition("top");
    }
    return {};
}

std::string JoinUrl(const std::string& base, const std::string& scpd) {
    const bool slash = (!base.empty() && base.back() == '/') || (!scpd.empty() && scpd.front() == '/');
    return base + (slash ? "" : "/") + scpd;
}

// Appends to names without clearing it, in document order. Actions without a name child are passed
// over, and false means that no name was added.
bool ReadActionNames(const std::string& scpd, std::vector<std::u16string>* names) {
    CXmlDocument doc;
    LoadCaseBlind(doc, scpd);
    if (!doc.FindElement() || !doc.EnterElement() || !doc.FindElement("actionlist") || !doc.EnterElement())
        return false;
    bool found = false;
    while (doc.FindElement("action")) {
        doc.ResetChildPosition();
        if (!doc.FindChildElement("name")) continue;
        const std::string name = doc.GetChildText();
        names->push_back(zyv::Utf8ToUtf16(name));
        found = true;
    }
    return found;
}

std::vector<CDeviceIcon> ReadIconList(const std::string& document) {
    std::vector<CDeviceIcon> icons;
    CXmlDocument doc;
    LoadCaseBlind(doc, document);
    if (!doc.FindElement() || !doc.EnterElement() || !doc.FindElement("device") || !doc.EnterElement() ||
        !doc.FindElement("iconlist") || !doc.EnterElement())
        return icons;
    // Resetting the child position before each lookup makes the order of an icon's children
    // irrelevant.
    auto child = [&](const char* name) {
        doc.ResetChildPosition();
        return doc.FindChildElement(name) ? doc.GetChildText() : std::string();
    };
    while (doc.FindElement("icon")) {
        CDeviceIcon icon;
        icon.mimetype = child("mimetype");
        // A missing child gives an empty text, which atoi turns into 0.
        icon.width = std::atoi(child("width").c_str());
        icon.height = std::atoi(child("height").c_str());
        icon.depth = std::atoi(child("depth").c_str());
        icon.url = child("url");
        if (!icon.url.empty()) icons.push_back(icon);
    }
    return icons;
}

// Fills desc step by step, so after false some of its fields may already be set. A urlbase in the
// document wins; otherwise the base is cut from the document's own URL.
bool ReadDeviceDescription(CDeviceDescription& desc, const FetchLimits& limits) {
    if (desc.strDocumentUrl.empty()) return false;
    if (!SplitUrl(desc.strDocumentUrl, &desc.strServerAddress, &desc.nServerPort, &desc.strPath)) return false;
    HttpBody body;
    if (!HttpGet(desc.strServerAddress, desc.nServerPort, desc.strPath, &body, limits) || body.total == 0) return false;
    desc.strDocument = body.Joined();
    if (desc.strDocument.empty()) return false;
    desc.strUrlBase = GetUrlBase(desc.strDocument);
    if (desc.strUrlBase.empty() && !GetUrlBaseFromUrl(desc.strDocumentUrl, &desc.strUrlBase)) return false;
    return !desc.strUrlBase.empty();
}

}  // namespace ostrabel
