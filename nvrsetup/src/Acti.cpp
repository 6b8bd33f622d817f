/*
 * Asks a network camera over HTTP which streaming method it uses and shows a message box when the
 * answer is a non-zero digit. CheckActiStreamingMethod drives the rest: it builds the request path
 * with the credentials percent-encoded, fetches the reply as text and takes one digit from it.
 * Errors end as an empty text, which reads as method 0, so a camera that cannot be reached
 * produces no message.
 */
#include <quorlan/Acti.h>

#include <quorlan/Quorlan.h>
#include <quorlan/resource.h>

#include <mfc/afxinet.h>
#include <mfc/msgbox.h>

#include <cctype>
#include <cstdio>
#include <string>

// Works on unsigned bytes, because isalnum is undefined for negative values and %02X would print a
// sign-extended number. A password "a&b" becomes "a%26b" and so cannot start a new query
// parameter.
CString EncodeQueryValue(const CString& text) {
    std::string out;
    for (unsigned char c : text.View()) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        }
    }
    return CString(out.c_str());
}

CString ActiStreamingRequestPath(const CString& user, const CString& password) {
    CString path;
    path.Format("/cgi-bin/system?USER=%s&PWD=%s&V2_STREAMING_METHOD", EncodeQueryValue(user).GetString(),
                EncodeQueryValue(password).GetString());
    return path;
}

// The character right after '=' is skipped as an opening quote, so METHOD='3' gives 3. Without any
// '=' the second character is taken. A reply that is too short, or a non-digit there, gives 0.
int ActiStreamingMethodOf(const CString& reply) {
    const std::string r = reply.GetString();
    if (r.empty()) return 0;
    const size_t eq = r.find('=');
    const size_t at = eq == std::string::npos ? 1 : eq + 2;
    if (at >= r.size()) return 0;
    const char c = r[at];
    return c >= '0' && c <= '9' ? c - '0' : 0;
}

CString GetWebText(const CString& address, WORD port, const CString& user, const CString& password,
                   const CString& path) {
    CString text;
    // Declared outside the try block so that the cleanup below also runs after an exception, from
    // the file back to the session that everything was opened from.
    CInternetSession* session = nullptr;
    CHttpConnection* connection = nullptr;
    CHttpFile* file = nullptr;
    try {
        session = new CInternetSession("Zyvora Http");
        session->SetOption(INTERNET_OPTION_CONNECT_TIMEOUT, 2000);
        session->SetOption(INTERNET_OPTION_RECEIVE_TIMEOUT, 2000);
        connection = session->GetHttpConnection(address, port, user, password);
        file = connection ? connection->OpenRequest(CHttpConnection::HTTP_VERB_GET, path) : nullptr;
        DWORD status = 0;
        if (file && file->SendRequest() && file->QueryInfoStatusCode(status) && status == 200) {
            char buffer[1024] = {};
            // At most 1023 bytes are kept, which leaves room for the terminating zero. A longer
            // reply is cut there.
            UINT total = 0, n = 0;
            while (total < 1023 && (n = file->Read(buffer + total, 1023 - total)) > 0) total += n;
            buffer[total] = 0;
            text = buffer;
        }
    } catch (CInternetException* e) {
        e->Delete();
        text.Empty();
    }
    if (file) {
        file->Close();
        delete file;
    }
    if (connection) {
        connection->Close();
        delete connection;
    }
    if (session) {
        session->Close();
        delete session;
    }
    return text;
}

void CheckActiStreamingMethod(const CString& address, WORD port, const CString& user, const CString& password) {
    const CString reply = GetWebText(address, port, user, password, ActiStreamingRequestPath(user, password));
    if (ActiStreamingMethodOf(reply) == 0) return;
    CString text;
    text.LoadString(IDS_ACTI_TCP_ONLY);
    ::MessageBox(HWND(), text, theWindowTitle, MB_OK);
}
