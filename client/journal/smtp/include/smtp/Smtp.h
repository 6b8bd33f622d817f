// The SMTP classes of the senders: a message (sender, reply-to, recipients,
// subject, a plain-text body and file attachments; texts go out in the
// Windows code page and declare it: the body quoted-printable, non-ASCII
// header words and attachment names as RFC 2047 encoded words, the
// attachments Base64), and a connection that speaks the SMTP dialogue on a
// socket. No CR or LF of a text reaches a header line.
#pragma once

#include <mfc/cstring.h>

#include <mutex>
#include <string>
#include <vector>

class CSMTPAddress {
public:
    CSMTPAddress() = default;
    explicit CSMTPAddress(const CString& address) : m_sEmailAddress(address) {}
    CString m_sFriendlyName;
    CString m_sEmailAddress;
};

// An address that may stand in a header and a command: not empty, no CR,
// LF, NUL or angle bracket.
bool IsSafeMailAddress(const std::string& address);

class CSMTPMessage {
public:
    CSMTPAddress m_From;
    CSMTPAddress m_ReplyTo;
    CString m_sSubject;
    CString m_sBody;  // UTF-8; sent in the Windows code page
    void AddRecipient(const CSMTPAddress& to) { m_To.push_back(to); }
    // A file to attach (its whole content is read when the message is
    // sent), under its own name or the one given.
    void AddAttachment(const CString& path) { m_Attachments.push_back({path, CString()}); }
    void AddAttachment(const CString& path, const CString& name) { m_Attachments.push_back({path, name}); }
    const std::vector<CSMTPAddress>& Recipients() const { return m_To; }
    // The message as it travels (headers, MIME parts, CRLF line ends, the
    // dots of lines starting with one doubled); false when an attachment
    // cannot be read or an address is not safe.
    bool Encode(std::string* out) const;

    static constexpr const char* kBoundary = "#BOUNDARY#";
    static constexpr const char* kMailer = "CSMTPConnection v1.3";

private:
    std::vector<CSMTPAddress> m_To;
    struct Attachment {
        CString path, name;
    };
    std::vector<Attachment> m_Attachments;
};

class CSMTPConnection {
public:
    CSMTPConnection() = default;
    ~CSMTPConnection();  // QUIT when still connected, then the socket is closed
    CSMTPConnection(const CSMTPConnection&) = delete;
    CSMTPConnection& operator=(const CSMTPConnection&) = delete;

    // How long each reply is awaited, in ms; 0 (the default) gives every
    // step the standard SMTP wait (RFC 5321 4.5.3.2: 5 minutes for the
    // greeting, HELO, MAIL and RCPT, 2 for DATA, 3 per block of data, 10 for
    // the end of the data).
    void SetReplyWait(unsigned ms) { m_nReplyWaitMs = ms; }

    // Ends a session still open (QUIT), connects to host (a name or an
    // address) on port, takes the 220 greeting and says "HELO" with this
    // machine's name; FALSE when a step fails, with the reply in GetLastReply.
    BOOL Connect(const char* host, int port);
    BOOL IsConnected() const { return m_nSocket >= 0; }
    // MAIL FROM, RCPT TO for every recipient, DATA; TRUE when the server took it.
    BOOL SendMessage(const CSMTPMessage& message);
    // QUIT and close.
    BOOL Disconnect();
    // From any thread: ends the socket's traffic, so that a wait for a reply
    // on the connection's own thread ends at once and fails.
    void Abort();
    const std::string& GetLastReply() const { return m_sLastReply; }

private:
    bool Command(const std::string& line, int expected, unsigned standardMs);
    bool ReadReply(int* code, unsigned standardMs);
    void CloseSocket();
    int m_nSocket = -1;
    std::mutex m_socketLock;  // the socket's opening and closing against Abort
    bool m_bAborted = false;
    unsigned m_nReplyWaitMs = 0;
    std::string m_sLastReply;
    std::string m_sPending;
};

// One MX record of a domain.
struct MailExchanger {
    int preference;
    std::string host;
};

// Looks up a domain's mail exchangers. The system's resolver (res_nquery)
// by default; tests give their own.
class CMailResolver {
public:
    virtual ~CMailResolver() = default;
    // The domain's MX records in the order of the answer; false when the
    // query failed (no such domain, no answer).
    virtual bool QueryMx(const std::string& domain, std::vector<MailExchanger>* records);
};

// The host names to try for a domain, most preferred (lowest preference)
// first, records of equal preference in answer order; empty when the
// domain has none. resolver null: the system's.
std::vector<std::string> MailExchangersOf(const std::string& domain, CMailResolver* resolver = nullptr);

// Connects to the mail exchangers of the domain in preference order, each in
// turn on port until one connection succeeds; TRUE then, FALSE when the
// domain has no exchanger or none accepted. An address literal such as
// "[127.0.0.1]" is connected as it stands.
BOOL ConnectViaMailExchanger(CSMTPConnection& connection, const char* domain, int port,
                             CMailResolver* resolver = nullptr);

// The texts of the message, exposed for their tests: quoted-printable of
// bytes (CRLF line breaks kept), a header text (CR and LF become blanks;
// non-ASCII as an encoded word of the code page).
std::string QuotedPrintable(const std::string& bytes);
std::string MailHeaderText(const std::string& utf8);
