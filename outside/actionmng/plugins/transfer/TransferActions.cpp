// ZyvActTransfer: the e-mail (type 4) and FTP upload (type 5) of an alarm's
// still, over libcurl on the manager's worker threads.
//
// E-mail: the message goes straight to the mail exchangers of each
// recipient's domain (an address literal such as "[127.0.0.1]" is the host
// itself) on port 25: From with the sender name, the Subject, a plain-text
// body (MessageText, EventTimeText, SourceText) and, when StillPath is set, the
// still as a JPEG attachment; the texts go out in the Windows code page and
// declare it. FTP: the still is stored as its own file name in FtpUploadPath on
// FtpAddress:FtpPort (21 when 0), the folders made where missing.
//
// Every transfer has bounded waits (connect, each server answer, a stalled
// transfer, the whole transfer) and ends at once when the manager goes; a
// refusal, a time-out or an absent server is a failed result and one trace
// line naming the host and the reason, never the login.
#include <actionmng/ActionMng.h>

#include <win/codepage.h>
#include <zyvcommon/Console.h>

#include <curl/curl.h>

#include <arpa/nameser.h>
#include <netinet/in.h>
#include <resolv.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr long kConnectTimeoutS = 10;
constexpr long kAnswerTimeoutS = 10;
constexpr long kStallTimeS = 15;
constexpr long kWholeTimeoutS = 120;
constexpr int kSmtpPort = 25;
const char kCharset[] = "windows-1251";

std::string Base64(const std::string& in) {
    static const char t[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    for (; i + 2 < in.size(); i += 3) {
        const unsigned v = (unsigned char)in[i] << 16 | (unsigned char)in[i + 1] << 8 | (unsigned char)in[i + 2];
        out += {t[v >> 18], t[(v >> 12) & 63], t[(v >> 6) & 63], t[v & 63]};
    }
    if (i + 1 == in.size()) {
        const unsigned v = (unsigned char)in[i] << 16;
        out += {t[v >> 18], t[(v >> 12) & 63], '=', '='};
    } else if (i + 2 == in.size()) {
        const unsigned v = (unsigned char)in[i] << 16 | (unsigned char)in[i + 1] << 8;
        out += {t[v >> 18], t[(v >> 12) & 63], t[(v >> 6) & 63], '='};
    }
    return out;
}

// A header text: as it stands when plain ASCII, else an encoded word in the code page.
std::string HeaderText(const std::string& utf8) {
    bool plain = true;
    for (unsigned char c : utf8) plain = plain && c >= 0x20 && c < 0x7F;
    if (plain) return utf8;
    return std::string("=?") + kCharset + "?B?" + Base64(zyv::Utf8ToAnsi(utf8)) + "?=";
}

// Removes line breaks, so that no text of the record starts a header of its own.
std::string OneLine(std::string s) {
    std::replace(s.begin(), s.end(), '\r', ' ');
    std::replace(s.begin(), s.end(), '\n', ' ');
    return s;
}

std::string Trim(const std::string& s) {
    const size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

// The addresses of a list separated by ';' or ','.
std::vector<std::string> Addresses(const std::string& list) {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t i = 0; i <= list.size(); ++i)
        if (i == list.size() || list[i] == ';' || list[i] == ',') {
            std::string a = Trim(list.substr(start, i - start));
            if (a.size() > 2 && a.front() == '<' && a.back() == '>') a = a.substr(1, a.size() - 2);
            if (!a.empty()) out.push_back(a);
            start = i + 1;
        }
    return out;
}

// The hosts that take a domain's mail, most preferred first (the domain
// itself when it names no exchanger; an address literal as it stands).
std::vector<std::string> MailHosts(const std::string& domain) {
    if (domain.size() > 2 && domain.front() == '[' && domain.back() == ']')
        return {domain.substr(1, domain.size() - 2)};
    std::vector<std::pair<int, std::string>> found;
    unsigned char answer[4096];
    struct __res_state rs {};
    if (res_ninit(&rs) == 0) {
        const int n = res_nquery(&rs, domain.c_str(), ns_c_in, ns_t_mx, answer, sizeof answer);
        ns_msg msg;
        if (n > 0 && ns_initparse(answer, n, &msg) == 0)
            for (int i = 0; i < ns_msg_count(msg, ns_s_an); ++i) {
                ns_rr rr;
                if (ns_parserr(&msg, ns_s_an, i, &rr) != 0 || ns_rr_type(rr) != ns_t_mx || ns_rr_rdlen(rr) < 3)
                    continue;
                char name[NS_MAXDNAME];
                if (dn_expand(ns_msg_base(msg), ns_msg_end(msg), ns_rr_rdata(rr) + 2, name, sizeof name) < 0) continue;
                found.emplace_back(ns_get16(ns_rr_rdata(rr)), name);
            }
        res_nclose(&rs);
    }
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> hosts;
    for (auto& f : found) hosts.push_back(f.second);
    if (hosts.empty()) hosts.push_back(domain);
    return hosts;
}

// A mail address as it may go into the dialogue: a local part and a domain,
// no blank, control character or angle bracket (nothing that could end the
// command it stands in).
bool IsMailAddress(const std::string& a) {
    const size_t at = a.rfind('@');
    if (at == 0 || at == std::string::npos || at + 1 >= a.size()) return false;
    for (unsigned char c : a)
        if (c <= 0x20 || c == 0x7F || c == '<' || c == '>') return false;
    return true;
}

// A server name or address as it may go into a URL: letters, digits, '.',
// '-', '_', or an IPv6 address (with or without its brackets).
bool IsHostName(const std::string& h) {
    if (h.empty()) return false;
    std::string bare = h.size() > 2 && h.front() == '[' && h.back() == ']' ? h.substr(1, h.size() - 2) : h;
    for (unsigned char c : bare)
        if (!(std::isalnum(c) || c == '.' || c == '-' || c == '_' || c == ':')) return false;
    return !bare.empty();
}

std::string UrlHost(const std::string& host) {
    return host.find(':') != std::string::npos && host.front() != '[' ? "[" + host + "]" : host;
}

// Ends a transfer at once when the manager goes (its workers are being stopped).
int StopWhenManagerGoes(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    CActionMng* mng = CActionMng::Running();
    return mng && mng->IsStopping() ? 1 : 0;
}

// The waits every transfer has.
void Bound(CURL* c, char* error) {
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &StopWhenManagerGoes);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutS);
    curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, kAnswerTimeoutS);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, kStallTimeS);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, kWholeTimeoutS);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(c, CURLOPT_VERBOSE, 0L);
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
}

std::string Reason(CURLcode rc, const char* error) { return *error ? error : curl_easy_strerror(rc); }

std::string MailDate() {
    char b[64];
    const time_t now = time(nullptr);
    struct tm t {};
    localtime_r(&now, &t);
    strftime(b, sizeof b, "%a, %d %b %Y %H:%M:%S %z", &t);
    return b;
}

// One message to the recipients of one domain; true when the server took it.
bool SendToDomain(const ACTION_PARAM& p, const std::string& domain, const std::vector<std::string>& to,
                  const std::vector<std::string>& all) {
    const std::string from = Trim(p.FromAddress.GetString());
    for (const std::string& host : MailHosts(domain)) {
        CURL* c = curl_easy_init();
        if (!c) return false;
        char error[CURL_ERROR_SIZE] = {};
        Bound(c, error);
        const std::string url = "smtp://" + UrlHost(host) + ":" + std::to_string(kSmtpPort) + "/localhost";
        curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "smtp");
        curl_easy_setopt(c, CURLOPT_URL, url.c_str());
        const std::string mailFrom = "<" + from + ">";
        curl_easy_setopt(c, CURLOPT_MAIL_FROM, mailFrom.c_str());
        curl_slist* rcpt = nullptr;
        for (const std::string& a : to) rcpt = curl_slist_append(rcpt, ("<" + a + ">").c_str());
        curl_easy_setopt(c, CURLOPT_MAIL_RCPT, rcpt);

        std::string toLine;
        for (const std::string& a : all) toLine += (toLine.empty() ? "" : ", ") + OneLine(a);
        const std::string sender = Trim(OneLine(p.SenderName.GetString()));
        curl_slist* headers = nullptr;
        headers = curl_slist_append(headers, ("Date: " + MailDate()).c_str());
        headers = curl_slist_append(
            headers, ("From: " + (sender.empty() ? "" : HeaderText(sender) + " ") + "<" + OneLine(from) + ">").c_str());
        headers = curl_slist_append(headers, ("To: " + toLine).c_str());
        headers = curl_slist_append(headers, ("Subject: " + HeaderText(OneLine(p.Subject.GetString()))).c_str());
        curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);

        std::string body;
        for (const CString* line : {&p.MessageText, &p.EventTimeText, &p.SourceText})
            if (!line->IsEmpty()) body += std::string(line->GetString()) + "\r\n";
        const std::string ansi = zyv::Utf8ToAnsi(body);
        curl_mime* mime = curl_mime_init(c);
        curl_mimepart* text = curl_mime_addpart(mime);
        curl_mime_data(text, ansi.data(), ansi.size());
        curl_mime_type(text, (std::string("text/plain; charset=") + kCharset).c_str());
        curl_mime_encoder(text, "base64");
        bool attached = true;
        if (!p.StillPath.IsEmpty()) {
            curl_mimepart* still = curl_mime_addpart(mime);
            attached = curl_mime_filedata(still, p.StillPath.GetString()) == CURLE_OK;
            curl_mime_filename(still, std::filesystem::path(p.StillPath.GetString()).filename().c_str());
            curl_mime_type(still, "image/jpeg");
            curl_mime_encoder(still, "base64");
        }
        curl_easy_setopt(c, CURLOPT_MIMEPOST, mime);
        const CURLcode rc = attached ? curl_easy_perform(c) : CURLE_READ_ERROR;
        curl_mime_free(mime);
        curl_slist_free_all(headers);
        curl_slist_free_all(rcpt);
        curl_easy_cleanup(c);
        if (rc == CURLE_OK) return true;
        CConsole::Trace("Action e-mail: %s (%s) did not take the mail: %s\n", host.c_str(), domain.c_str(),
                        Reason(rc, error).c_str());
        if (!attached) return false;  // the still is unreadable: no other host helps
    }
    return false;
}

int SendMail(const ACTION_PARAM& p) {
    const std::vector<std::string> all = Addresses(p.ToAddress.GetString());
    if (all.empty() || Trim(p.FromAddress.GetString()).empty()) {
        CConsole::Trace("Action e-mail: no sender or no recipient\n");
        return ACTION_RESULT_FAILED;
    }
    if (!IsMailAddress(Trim(p.FromAddress.GetString()))) {
        CConsole::Trace("Action e-mail: the sender is no mail address\n");
        return ACTION_RESULT_FAILED;
    }
    if (!p.StillPath.IsEmpty() && !std::filesystem::is_regular_file(p.StillPath.GetString())) {
        CConsole::Trace("Action e-mail: the still %s cannot be read\n", p.StillPath.GetString());
        return ACTION_RESULT_FAILED;
    }
    std::map<std::string, std::vector<std::string>> byDomain;
    for (const std::string& a : all) {
        if (!IsMailAddress(a)) {
            CConsole::Trace("Action e-mail: a recipient is no mail address\n");
            return ACTION_RESULT_FAILED;
        }
        const std::string domain = a.substr(a.rfind('@') + 1);
        if (!IsHostName(domain)) {
            CConsole::Trace("Action e-mail: a recipient's domain is no host name\n");
            return ACTION_RESULT_FAILED;
        }
        byDomain[domain].push_back(a);
    }
    bool ok = true;
    for (const auto& [domain, to] : byDomain) ok = SendToDomain(p, domain, to, all) && ok;
    return ok ? 0 : ACTION_RESULT_FAILED;
}

int Upload(const ACTION_PARAM& p) {
    const std::string host = Trim(p.FtpAddress.GetString());
    if (host.empty() || p.StillPath.IsEmpty()) {
        CConsole::Trace("Action FTP: no server or no still\n");
        return ACTION_RESULT_FAILED;
    }
    if (!IsHostName(host)) {
        CConsole::Trace("Action FTP: the server's address is no host name\n");
        return ACTION_RESULT_FAILED;
    }
    FILE* f = std::fopen(p.StillPath.GetString(), "rb");
    if (!f) {
        CConsole::Trace("Action FTP: the still %s cannot be read\n", p.StillPath.GetString());
        return ACTION_RESULT_FAILED;
    }
    CURL* c = curl_easy_init();
    if (!c) {
        std::fclose(f);
        return ACTION_RESULT_FAILED;
    }
    // The folder's parts and the file name are escaped one by one: none of them changes the URL's shape.
    std::string path;
    std::string folder = p.FtpUploadPath.GetString();
    std::replace(folder.begin(), folder.end(), '\\', '/');
    size_t start = 0;
    for (size_t i = 0; i <= folder.size(); ++i)
        if (i == folder.size() || folder[i] == '/') {
            const std::string part = folder.substr(start, i - start);
            if (!part.empty() && part != "." && part != "..") {
                char* e = curl_easy_escape(c, part.c_str(), static_cast<int>(part.size()));
                path += std::string("/") + (e ? e : "");
                curl_free(e);
            }
            start = i + 1;
        }
    const std::string name = std::filesystem::path(p.StillPath.GetString()).filename().string();
    char* e = curl_easy_escape(c, name.c_str(), static_cast<int>(name.size()));
    path += std::string("/") + (e ? e : "");
    curl_free(e);
    const int port = p.FtpPort ? p.FtpPort : 21;
    const std::string url = "ftp://" + UrlHost(host) + ":" + std::to_string(port) + path;
    char error[CURL_ERROR_SIZE] = {};
    Bound(c, error);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "ftp");
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    // The login goes in options of its own, never into the URL that traces show.
    curl_easy_setopt(c, CURLOPT_USERNAME, p.FtpUserName.GetString());
    curl_easy_setopt(c, CURLOPT_PASSWORD, p.FtpPassword.GetString());
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(c, CURLOPT_READDATA, f);
    curl_easy_setopt(c, CURLOPT_FTP_CREATE_MISSING_DIRS, (long)CURLFTP_CREATE_DIR_RETRY);
    const CURLcode rc = curl_easy_perform(c);
    curl_easy_cleanup(c);
    std::fclose(f);
    if (rc == CURLE_OK) return 0;
    CConsole::Trace("Action FTP: upload to %s:%d%s failed: %s\n", host.c_str(), port, path.c_str(),
                    Reason(rc, error).c_str());
    return ACTION_RESULT_FAILED;
}

class CTransferActions : public IZyvActionPlugin {
public:
    CTransferActions() { curl_global_init(CURL_GLOBAL_DEFAULT); }
    ~CTransferActions() override { curl_global_cleanup(); }
    const char* GetName() const override { return "transfer"; }
    bool Serves(int type) const override { return type == 4 || type == 5; }
    int Run(ACTION_PARAM& p, ReportFn report, void* ctx) override {
        CActionMng* mng = CActionMng::Running();
        if (!mng) return ACTION_RESULT_FAILED;
        mng->Work([p, report, ctx]() mutable {
            const int result = p.ActionType == 4 ? SendMail(p) : Upload(p);
            report(ctx, result, p, nullptr);
        });
        return 0;
    }
};

CTransferActions g_plugin;

}  // namespace

extern "C" IZyvActionPlugin* GetZyvActionInterface() { return &g_plugin; }
