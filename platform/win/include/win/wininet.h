// Internet client calls (HTTP, with FTP upload) over libcurl.
//
// Handles form a tree: InternetOpen gives a session, InternetConnect a
// connection to one server under it, HttpOpenRequest a request under that.
// Closing a handle closes everything under it; a call blocked on another
// thread under a closed handle returns FALSE with
// ERROR_INTERNET_OPERATION_CANCELLED. Handle values are never reused.
//
// A request goes out when HttpSendRequest is called (or, for a body written
// with HttpSendRequestEx/InternetWriteFile, at HttpEndRequest: the written
// bytes are sent in one piece, Content-Length being their count). The call
// returns once the final answer's head is in (its first body byte or its
// end); 401/407 challenges are answered with the connection's user name and
// password (Basic or Digest) before that. InternetQueryDataAvailable and
// InternetReadFile block until data, the end of the answer, the receive
// time-out (ERROR_INTERNET_TIMEOUT) or a close. At the end of the answer
// both succeed with 0 bytes and leave the last error at 0.
//
// Text is narrow (UTF-8); the ...A names are the real ones.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "win/types.h"

typedef void* HINTERNET;
typedef HINTERNET* LPHINTERNET;
typedef WORD INTERNET_PORT;
typedef INTERNET_PORT* LPINTERNET_PORT;

#define INTERNET_INVALID_PORT_NUMBER 0
#define INTERNET_DEFAULT_FTP_PORT 21
#define INTERNET_DEFAULT_HTTP_PORT 80
#define INTERNET_DEFAULT_HTTPS_PORT 443

#define INTERNET_OPEN_TYPE_PRECONFIG 0
#define INTERNET_OPEN_TYPE_DIRECT 1
#define INTERNET_OPEN_TYPE_PROXY 3

#define INTERNET_SERVICE_FTP 1
#define INTERNET_SERVICE_HTTP 3

// Request flags (the caching ones are accepted and have no effect: nothing is cached).
#define INTERNET_FLAG_RELOAD 0x80000000
#define INTERNET_FLAG_RAW_DATA 0x40000000
#define INTERNET_FLAG_EXISTING_CONNECT 0x20000000
#define INTERNET_FLAG_ASYNC 0x10000000
#define INTERNET_FLAG_PASSIVE 0x08000000
#define INTERNET_FLAG_NO_CACHE_WRITE 0x04000000
#define INTERNET_FLAG_DONT_CACHE INTERNET_FLAG_NO_CACHE_WRITE
#define INTERNET_FLAG_MAKE_PERSISTENT 0x02000000
#define INTERNET_FLAG_FROM_CACHE 0x01000000
#define INTERNET_FLAG_SECURE 0x00800000
#define INTERNET_FLAG_KEEP_CONNECTION 0x00400000
#define INTERNET_FLAG_NO_AUTO_REDIRECT 0x00200000
#define INTERNET_FLAG_READ_PREFETCH 0x00100000
#define INTERNET_FLAG_NO_COOKIES 0x00080000
#define INTERNET_FLAG_NO_AUTH 0x00040000
#define INTERNET_FLAG_IGNORE_CERT_DATE_INVALID 0x00002000
#define INTERNET_FLAG_IGNORE_CERT_CN_INVALID 0x00001000
#define INTERNET_FLAG_PRAGMA_NOCACHE 0x00000100
#define INTERNET_FLAG_NO_UI 0x00000200
#define INTERNET_FLAG_TRANSFER_ASCII 0x00000001
#define INTERNET_FLAG_TRANSFER_BINARY 0x00000002
#define FTP_TRANSFER_TYPE_ASCII INTERNET_FLAG_TRANSFER_ASCII
#define FTP_TRANSFER_TYPE_BINARY INTERNET_FLAG_TRANSFER_BINARY

// Options.
#define INTERNET_OPTION_CONNECT_TIMEOUT 2
#define INTERNET_OPTION_CONNECT_RETRIES 3
#define INTERNET_OPTION_SEND_TIMEOUT 5
#define INTERNET_OPTION_RECEIVE_TIMEOUT 6
#define INTERNET_OPTION_CONTEXT_VALUE 45
#define INTERNET_OPTION_HANDLE_TYPE 9
#define INTERNET_OPTION_SECURITY_FLAGS 31
#define INTERNET_OPTION_USERNAME 28
#define INTERNET_OPTION_PASSWORD 29
#define INTERNET_OPTION_MAX_CONNS_PER_SERVER 73
#define INTERNET_OPTION_MAX_CONNS_PER_1_0_SERVER 74

#define SECURITY_FLAG_IGNORE_REVOCATION 0x00000080
#define SECURITY_FLAG_IGNORE_UNKNOWN_CA 0x00000100
#define SECURITY_FLAG_IGNORE_WRONG_USAGE 0x00000200
#define SECURITY_FLAG_IGNORE_CERT_CN_INVALID 0x00001000
#define SECURITY_FLAG_IGNORE_CERT_DATE_INVALID 0x00002000

// HttpAddRequestHeaders modifiers.
#define HTTP_ADDREQ_INDEX_MASK 0x0000FFFF
#define HTTP_ADDREQ_FLAGS_MASK 0xFFFF0000
#define HTTP_ADDREQ_FLAG_ADD_IF_NEW 0x10000000
#define HTTP_ADDREQ_FLAG_ADD 0x20000000
#define HTTP_ADDREQ_FLAG_COALESCE_WITH_COMMA 0x40000000
#define HTTP_ADDREQ_FLAG_COALESCE_WITH_SEMICOLON 0x01000000
#define HTTP_ADDREQ_FLAG_COALESCE HTTP_ADDREQ_FLAG_COALESCE_WITH_COMMA
#define HTTP_ADDREQ_FLAG_REPLACE 0x80000000

// HttpSendRequestEx / HttpEndRequest.
#define HSR_ASYNC 0x00000001
#define HSR_SYNC 0x00000004
#define HSR_USE_CONTEXT 0x00000008
#define HSR_INITIATE 0x00000008
#define HSR_DOWNLOAD 0x00000010
#define HSR_CHUNKED 0x00000020

struct INTERNET_BUFFERSA {
    DWORD dwStructSize;
    INTERNET_BUFFERSA* Next;
    LPCSTR lpcszHeader;
    DWORD dwHeadersLength;
    DWORD dwHeadersTotal;
    LPVOID lpvBuffer;
    DWORD dwBufferLength;
    DWORD dwBufferTotal;
    DWORD dwOffsetLow;
    DWORD dwOffsetHigh;
};
typedef INTERNET_BUFFERSA* LPINTERNET_BUFFERSA;
typedef INTERNET_BUFFERSA INTERNET_BUFFERS;
typedef LPINTERNET_BUFFERSA LPINTERNET_BUFFERS;

// HttpQueryInfo levels and modifiers.
#define HTTP_QUERY_MIME_VERSION 0
#define HTTP_QUERY_CONTENT_TYPE 1
#define HTTP_QUERY_CONTENT_TRANSFER_ENCODING 2
#define HTTP_QUERY_CONTENT_ID 3
#define HTTP_QUERY_CONTENT_DESCRIPTION 4
#define HTTP_QUERY_CONTENT_LENGTH 5
#define HTTP_QUERY_CONTENT_LANGUAGE 6
#define HTTP_QUERY_ALLOW 7
#define HTTP_QUERY_PUBLIC 8
#define HTTP_QUERY_DATE 9
#define HTTP_QUERY_EXPIRES 10
#define HTTP_QUERY_LAST_MODIFIED 11
#define HTTP_QUERY_VERSION 18
#define HTTP_QUERY_STATUS_CODE 19
#define HTTP_QUERY_STATUS_TEXT 20
#define HTTP_QUERY_RAW_HEADERS 21
#define HTTP_QUERY_RAW_HEADERS_CRLF 22
#define HTTP_QUERY_CONNECTION 23
#define HTTP_QUERY_LOCATION 33
#define HTTP_QUERY_SERVER 37
#define HTTP_QUERY_WWW_AUTHENTICATE 40
#define HTTP_QUERY_CONTENT_ENCODING 29
#define HTTP_QUERY_TRANSFER_ENCODING 63
#define HTTP_QUERY_CUSTOM 65535
#define HTTP_QUERY_MODIFIER_FLAGS_MASK 0xF0000000
#define HTTP_QUERY_HEADER_MASK (~HTTP_QUERY_MODIFIER_FLAGS_MASK)
#define HTTP_QUERY_FLAG_REQUEST_HEADERS 0x80000000
#define HTTP_QUERY_FLAG_SYSTEMTIME 0x40000000
#define HTTP_QUERY_FLAG_NUMBER 0x20000000
#define HTTP_QUERY_FLAG_COALESCE 0x10000000

#define HTTP_STATUS_OK 200
#define HTTP_STATUS_DENIED 401
#define HTTP_STATUS_NOT_FOUND 404
#define HTTP_STATUS_SERVER_ERROR 500

// Errors (GetLastError after a failed call).
#define INTERNET_ERROR_BASE 12000
#define ERROR_INTERNET_OUT_OF_HANDLES 12001
#define ERROR_INTERNET_TIMEOUT 12002
#define ERROR_INTERNET_EXTENDED_ERROR 12003
#define ERROR_INTERNET_INTERNAL_ERROR 12004
#define ERROR_INTERNET_INVALID_URL 12005
#define ERROR_INTERNET_UNRECOGNIZED_SCHEME 12006
#define ERROR_INTERNET_NAME_NOT_RESOLVED 12007
#define ERROR_INTERNET_PROTOCOL_NOT_FOUND 12008
#define ERROR_INTERNET_INVALID_OPTION 12009
#define ERROR_INTERNET_BAD_OPTION_LENGTH 12010
#define ERROR_INTERNET_OPTION_NOT_SETTABLE 12011
#define ERROR_INTERNET_SHUTDOWN 12012
#define ERROR_INTERNET_INCORRECT_USER_NAME 12013
#define ERROR_INTERNET_INCORRECT_PASSWORD 12014
#define ERROR_INTERNET_LOGIN_FAILURE 12015
#define ERROR_INTERNET_INVALID_OPERATION 12016
#define ERROR_INTERNET_OPERATION_CANCELLED 12017
#define ERROR_INTERNET_INCORRECT_HANDLE_TYPE 12018
#define ERROR_INTERNET_INCORRECT_HANDLE_STATE 12019
#define ERROR_INTERNET_CANNOT_CONNECT 12029
#define ERROR_INTERNET_CONNECTION_ABORTED 12030
#define ERROR_INTERNET_CONNECTION_RESET 12031
#define ERROR_INTERNET_SEC_CERT_DATE_INVALID 12037
#define ERROR_INTERNET_SEC_CERT_CN_INVALID 12038
#define ERROR_INTERNET_INVALID_CA 12045
#define ERROR_INTERNET_SECURITY_CHANNEL_ERROR 12157
#define ERROR_FTP_TRANSFER_IN_PROGRESS 12110
#define ERROR_FTP_DROPPED 12111
#define ERROR_HTTP_HEADER_NOT_FOUND 12150
#define ERROR_HTTP_DOWNLEVEL_SERVER 12151
#define ERROR_HTTP_INVALID_SERVER_RESPONSE 12152
#define ERROR_HTTP_INVALID_HEADER 12153
#define ERROR_HTTP_INVALID_QUERY_REQUEST 12154
#define ERROR_HTTP_HEADER_ALREADY_EXISTS 12155

HINTERNET InternetOpenA(LPCSTR lpszAgent, DWORD dwAccessType, LPCSTR lpszProxy, LPCSTR lpszProxyBypass, DWORD dwFlags);
// No network traffic: the server is reached when a request is sent. The
// user name and password answer the server's authentication challenges (an
// FTP connection logs in with them).
HINTERNET InternetConnectA(HINTERNET hInternet, LPCSTR lpszServerName, INTERNET_PORT nServerPort, LPCSTR lpszUserName,
                           LPCSTR lpszPassword, DWORD dwService, DWORD dwFlags, DWORD_PTR dwContext);
BOOL InternetCloseHandle(HINTERNET hInternet);

// DWORD options (time-outs in ms, retries, security flags, max connections)
// and the text options USERNAME/PASSWORD on a connection. A null handle sets
// a process-wide option (only the connection limits are process-wide).
BOOL InternetSetOptionA(HINTERNET hInternet, DWORD dwOption, LPVOID lpBuffer, DWORD dwBufferLength);
BOOL InternetQueryOptionA(HINTERNET hInternet, DWORD dwOption, LPVOID lpBuffer, LPDWORD lpdwBufferLength);

HINTERNET HttpOpenRequestA(HINTERNET hConnect, LPCSTR lpszVerb, LPCSTR lpszObjectName, LPCSTR lpszVersion,
                           LPCSTR lpszReferrer, LPCSTR* lplpszAcceptTypes, DWORD dwFlags, DWORD_PTR dwContext);
// dwHeadersLength (DWORD)-1: the text is zero-terminated. Several lines are
// separated by "\r\n".
BOOL HttpAddRequestHeadersA(HINTERNET hRequest, LPCSTR lpszHeaders, DWORD dwHeadersLength, DWORD dwModifiers);
BOOL HttpSendRequestA(HINTERNET hRequest, LPCSTR lpszHeaders, DWORD dwHeadersLength, LPVOID lpOptional,
                      DWORD dwOptionalLength);
BOOL HttpSendRequestExA(HINTERNET hRequest, LPINTERNET_BUFFERSA lpBuffersIn, LPINTERNET_BUFFERSA lpBuffersOut,
                        DWORD dwFlags, DWORD_PTR dwContext);
BOOL HttpEndRequestA(HINTERNET hRequest, LPINTERNET_BUFFERSA lpBuffersOut, DWORD dwFlags, DWORD_PTR dwContext);
BOOL InternetWriteFile(HINTERNET hFile, LPCVOID lpBuffer, DWORD dwNumberOfBytesToWrite,
                       LPDWORD lpdwNumberOfBytesWritten);
// Too small a buffer: ERROR_INSUFFICIENT_BUFFER and *lpdwBufferLength the
// bytes needed with the terminator. Success: *lpdwBufferLength the text's
// length without it (or 4 for HTTP_QUERY_FLAG_NUMBER). *lpdwIndex picks the
// n-th header of that name and is advanced.
BOOL HttpQueryInfoA(HINTERNET hRequest, DWORD dwInfoLevel, LPVOID lpBuffer, LPDWORD lpdwBufferLength,
                    LPDWORD lpdwIndex);
BOOL InternetQueryDataAvailable(HINTERNET hFile, LPDWORD lpdwNumberOfBytesAvailable, DWORD dwFlags,
                                DWORD_PTR dwContext);
BOOL InternetReadFile(HINTERNET hFile, LPVOID lpBuffer, DWORD dwNumberOfBytesToRead, LPDWORD lpdwNumberOfBytesRead);

// The process's cookie store: a cookie set for a URL travels with every
// later HTTP request to that URL's host (names compared without case) whose
// object starts with the URL's path. lpszCookieData is "value" or
// "value; attributes" (the attributes are kept out of the sent cookie).
// Setting a name again replaces its value. FALSE with
// ERROR_INTERNET_INVALID_URL for a URL that is no http(s) URL, or
// ERROR_INVALID_PARAMETER without a name or data.
BOOL InternetSetCookieA(LPCSTR lpszUrl, LPCSTR lpszCookieName, LPCSTR lpszCookieData);

// Status notifications: the session's callback is called on the thread
// whose call causes them, with the reporting handle, its context value and
// the status; the information is the host name (RESOLVING_NAME), the
// address text (NAME_RESOLVED, CONNECTING_TO_SERVER), a byte count
// (REQUEST_SENT, RESPONSE_RECEIVED) or the handle (HANDLE_CREATED,
// HANDLE_CLOSING). FTP connections report them from their control connection.
#define INTERNET_STATUS_RESOLVING_NAME 10
#define INTERNET_STATUS_NAME_RESOLVED 11
#define INTERNET_STATUS_CONNECTING_TO_SERVER 20
#define INTERNET_STATUS_CONNECTED_TO_SERVER 21
#define INTERNET_STATUS_SENDING_REQUEST 30
#define INTERNET_STATUS_REQUEST_SENT 31
#define INTERNET_STATUS_RECEIVING_RESPONSE 40
#define INTERNET_STATUS_RESPONSE_RECEIVED 41
#define INTERNET_STATUS_CLOSING_CONNECTION 50
#define INTERNET_STATUS_CONNECTION_CLOSED 51
#define INTERNET_STATUS_HANDLE_CREATED 60
#define INTERNET_STATUS_HANDLE_CLOSING 70
#define INTERNET_STATUS_REQUEST_COMPLETE 100
typedef void (*INTERNET_STATUS_CALLBACK)(HINTERNET hInternet, DWORD_PTR dwContext, DWORD dwInternetStatus,
                                         LPVOID lpvStatusInformation, DWORD dwStatusInformationLength);
#define INTERNET_INVALID_STATUS_CALLBACK (reinterpret_cast<INTERNET_STATUS_CALLBACK>(-1L))
// Sets the session's callback (null: none); returns the one before.
INTERNET_STATUS_CALLBACK InternetSetStatusCallbackA(HINTERNET hInternet, INTERNET_STATUS_CALLBACK lpfnInternetCallback);

// An FTP connection logs in when it is made (InternetConnect fails with the
// login's error). The current directory is the folder the server put the
// login in; too small a buffer gives ERROR_INSUFFICIENT_BUFFER and the size
// needed with the terminator.
BOOL FtpGetCurrentDirectoryA(HINTERNET hConnect, LPSTR lpszCurrentDirectory, LPDWORD lpdwCurrentDirectory);

// Uploads a local file to the FTP connection's server (binary). The
// connection's time-outs apply: CONNECT_TIMEOUT to connections (in active
// mode also to the server's data connection), RECEIVE_TIMEOUT to replies and
// to a transfer that makes no progress.
BOOL FtpPutFileA(HINTERNET hConnect, LPCSTR lpszLocalFile, LPCSTR lpszNewRemoteFile, DWORD dwFlags,
                 DWORD_PTR dwContext);

// URL parts.
typedef int INTERNET_SCHEME;
#define INTERNET_SCHEME_UNKNOWN (-1)
#define INTERNET_SCHEME_DEFAULT 0
#define INTERNET_SCHEME_FTP 1
#define INTERNET_SCHEME_HTTP 3
#define INTERNET_SCHEME_HTTPS 4
#define INTERNET_MAX_URL_LENGTH 2084

// Splits an absolute URL ("scheme://[user[:password]@]host[:port][/path][?query]");
// every part as its own text. FALSE with ERROR_INTERNET_INVALID_URL or
// ERROR_INTERNET_UNRECOGNIZED_SCHEME.
namespace zyv::inet {

struct UrlParts {
    INTERNET_SCHEME scheme = INTERNET_SCHEME_UNKNOWN;
    std::string schemeName, host, user, password, path, query;
    INTERNET_PORT port = 0;  // the scheme's default when the URL gives none
};
bool CrackUrl(const char* url, UrlParts& out, DWORD* error);

// While a status callback runs: the handle of the session it is called for.
HINTERNET NotifyingSession();

// The head of an HTTP answer, line by line, as a request collects it: a
// status line starts a new head (an interim 1xx or a challenge answered is
// replaced by the next), header lines follow, an empty line ends it.
class ResponseHead {
public:
    // One line, with or without its "\r\n". TRUE when the line ends the head.
    bool Feed(const char* line, size_t length);
    void Clear();

    bool Complete() const { return complete_; }
    // 0 when the status line could not be read.
    DWORD StatusCode() const { return status_; }
    const std::string& Version() const { return version_; }
    const std::string& StatusText() const { return reason_; }
    // The n-th value of a header (names compared without case).
    std::optional<std::string> Header(const std::string& name, size_t index) const;
    // Every line of the head, status line first, each ended by "\r\n", then an empty line.
    std::string RawCrlf() const;

    // The text HttpQueryInfo gives for a level (modifiers stripped), the
    // n-th one for repeated headers; nullopt: ERROR_HTTP_HEADER_NOT_FOUND.
    // HTTP_QUERY_CUSTOM takes the header name from custom.
    std::optional<std::string> Query(DWORD level, size_t index, const std::string& custom = {}) const;

private:
    bool complete_ = false;
    bool started_ = false;
    DWORD status_ = 0;
    std::string version_, reason_, statusLine_;
    std::vector<std::pair<std::string, std::string>> headers_;
};

}  // namespace zyv::inet

#define InternetOpen InternetOpenA
#define InternetConnect InternetConnectA
#define InternetSetOption InternetSetOptionA
#define InternetQueryOption InternetQueryOptionA
#define HttpOpenRequest HttpOpenRequestA
#define HttpAddRequestHeaders HttpAddRequestHeadersA
#define HttpSendRequest HttpSendRequestA
#define HttpSendRequestEx HttpSendRequestExA
#define HttpEndRequest HttpEndRequestA
#define HttpQueryInfo HttpQueryInfoA
#define FtpPutFile FtpPutFileA
#define FtpGetCurrentDirectory FtpGetCurrentDirectoryA
#define InternetSetStatusCallback InternetSetStatusCallbackA
#define InternetSetCookie InternetSetCookieA
