// The UPnP search's own reader of device and service descriptions: a minimal
// HTTP client on sockets and the documents read with CXmlDocument (element
// names in any case).
#pragma once

#include <win/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace ostrabel {

// One root device's description while it is read.
struct CDeviceDescription {
    std::string strServerAddress;  // dotted IPv4
    uint16_t nServerPort = 0;      // 0 when the URL gave none
    std::string strPath;
    std::string strDocumentUrl;  // as the device reports it
    std::string strUrlBase;
    std::string strDocument;
};

struct CDeviceIcon {
    std::string url, mimetype;
    int width = 0, height = 0, depth = 0;
};

// A fetched body: chunks of at most 4096 bytes in arrival order.
struct HttpBody {
    std::vector<std::string> chunks;
    size_t total = 0;
    std::string Joined() const;
};

// Bounds of one fetch: a device that stays silent, or sends without end, is
// given up instead of holding the search.
struct FetchLimits {
    DWORD connectMs = 5000;
    DWORD receiveMs = 10000;       // each receive, and the whole answer
    size_t maxBody = 1024 * 1024;  // a longer body fails the fetch
};

// The response side of the fetch, fed with what the socket gives: each
// buffer handled as the receive loop hands it over, then Finish at the close.
class CHttpResponseReader {
public:
    static constexpr size_t kBufferSize = 4096;
    static constexpr size_t kRefillBelow = 1024;  // free bytes that make the loop hand a buffer over

    explicit CHttpResponseReader(size_t maxBody = 1024 * 1024) : m_maxBody(maxBody) {}
    // Handles one receive buffer; false once the answer has failed.
    bool Handle(const char* data, size_t len);
    // The server closed: true for a complete answer with a body.
    bool Finish();
    bool Failed() const { return m_failed; }
    HttpBody& Body() { return m_body; }

private:
    HttpBody m_body;
    size_t m_maxBody;
    bool m_headerDone = false;
    bool m_failed = false;
    long long m_contentLength = -1;
};

// The request text for a path and host text, grown to whatever length the
// path needs.
std::string BuildRequest(const std::string& path, const std::string& host);
// "address:port", or the address alone for port 0 or 65535.
std::string HostText(const std::string& address, uint16_t port);

bool SplitUrl(const std::string& url, std::string* address, uint16_t* port, std::string* path);
bool GetUrlBaseFromUrl(const std::string& url, std::string* base);
// A GET over a blocking socket (port 80 when 0); true on a complete "200 OK"
// answer with a non-empty body. The body's total is 0 on failure.
bool HttpGet(const std::string& address, uint16_t port, const std::string& path, HttpBody* body,
             const FetchLimits& limits = {});

std::string GetUrlBase(const std::string& document);
std::string FindScpdUrl(const std::string& document, const std::string& serviceId);
// base + "/" + scpd, the '/' only when neither side has one.
std::string JoinUrl(const std::string& base, const std::string& scpd);
// The action names of a service description, appended; true when one was found.
bool ReadActionNames(const std::string& scpd, std::vector<std::u16string>* names);
// The icons of a root device's document (those with a url).
std::vector<CDeviceIcon> ReadIconList(const std::string& document);

// Fills server, path, document and URL base from the document URL; true
// when the device is to be reported.
bool ReadDeviceDescription(CDeviceDescription& desc, const FetchLimits& limits = {});

}  // namespace ostrabel
