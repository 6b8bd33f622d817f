/*
 * Maps WinInet status codes to the lines shown for an FTP session. The two functions have to
 * agree: the codes for which FtpStatusHasText is true are the ones whose text FtpStatusText builds
 * from the information.
 */
#include <smtp/FtpStatus.h>

#include <win/wininet.h>

// A code added here also needs a "%s" case in FtpStatusText, and the reverse.
bool FtpStatusHasText(DWORD status) {
    return status == INTERNET_STATUS_RESOLVING_NAME || status == INTERNET_STATUS_NAME_RESOLVED ||
           status == INTERNET_STATUS_CONNECTING_TO_SERVER;
}

CString FtpStatusText(DWORD status, const char* information) {
    // Gives "%s" a valid string when the report came without information.
    const char* info = information ? information : "";
    CString text;
    switch (status) {
    case INTERNET_STATUS_RESOLVING_NAME: text.Format("10:Name=%s", info); break;
    case INTERNET_STATUS_NAME_RESOLVED: text.Format("11:IP=%s", info); break;
    case INTERNET_STATUS_CONNECTING_TO_SERVER: text.Format("20:IP=%s", info); break;
    case INTERNET_STATUS_CONNECTED_TO_SERVER: text = "Connected."; break;
    case INTERNET_STATUS_SENDING_REQUEST: text = "Sending the information request to the server."; break;
    case INTERNET_STATUS_REQUEST_SENT: text = "31:Successfully sent the information request to the server."; break;
    case INTERNET_STATUS_RECEIVING_RESPONSE: text = "40:...Waiting for the server to respond to a request."; break;
    case INTERNET_STATUS_RESPONSE_RECEIVED: text = "41:Successfully received a response from the server."; break;
    case INTERNET_STATUS_CLOSING_CONNECTION: text = "50:Closing the connection to the server."; break;
    case INTERNET_STATUS_CONNECTION_CLOSED: text = "51:Successfully closed the connection to the server."; break;
    case INTERNET_STATUS_HANDLE_CREATED: text = "60:It has created the new handle."; break;
    case INTERNET_STATUS_HANDLE_CLOSING: text = "70:Successfully terminated this handle value."; break;
    case INTERNET_STATUS_REQUEST_COMPLETE: text = "100:Successfully completed the asynchronous operation."; break;
    // An unlisted code leaves text as constructed, which is the empty string.
    default: break;
    }
    return text;
}
