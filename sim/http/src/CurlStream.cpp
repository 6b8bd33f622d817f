/*
 * Reads a multipart push stream with plain libcurl and counts what arrives. CurlReadPush runs the
 * transfer, while OnData searches each block for the boundary and keeps the totals in State.
 */
#include "httpsim/HttpSim.h"

#include <curl/curl.h>

#include <string_view>

namespace httpsim {

namespace {

struct State {
    std::string backlog;
    std::string boundary;
    long long parts = 0;
    long long bytes = 0;
    long long maxParts = 0;
};

size_t OnData(char* data, size_t size, size_t n, void* user) {
    auto* s = static_cast<State*>(user);
    const size_t len = size * n;
    // Backs up by one boundary length so that a boundary split between two blocks is found: with
    // 1000 bytes held and a boundary of 10, the search begins at 990. The boundary must not be
    // empty, as an empty match would not move the search on.
    const size_t searchFrom = s->backlog.size() > s->boundary.size() ? s->backlog.size() - s->boundary.size() : 0;
    s->backlog.append(data, len);
    size_t from = searchFrom;
    size_t consumed = 0;
    for (;;) {
        const size_t at = std::string_view(s->backlog).find(s->boundary, from);
        if (at == std::string_view::npos) break;
        ++s->parts;
        s->bytes += static_cast<long long>(at - consumed);
        consumed = at + s->boundary.size();
        from = consumed;
        if (s->maxParts && s->parts >= s->maxParts) return 0;  // enough: end the transfer
    }
    if (consumed) s->backlog.erase(0, consumed);
    return len;
}

}  // namespace

CurlPushResult CurlReadPush(const std::string& url, const std::string& boundary, long long maxParts) {
    CurlPushResult result;
    CURL* e = curl_easy_init();
    if (!e) return result;
    State s;
    s.boundary = boundary;
    s.maxParts = maxParts;
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &OnData);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &s);
    curl_easy_setopt(e, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_0);
    const CURLcode rc = curl_easy_perform(e);
    curl_easy_cleanup(e);
    result.parts = s.parts;
    result.bytes = s.bytes;
    // Stopping at maxParts makes libcurl report a write error, so that error counts as success
    // once enough parts were seen.
    result.ok = rc == CURLE_OK || (rc == CURLE_WRITE_ERROR && maxParts && s.parts >= maxParts);
    return result;
}

}  // namespace httpsim
