/*
 * Turns reports of the NVR session into window messages, and the numbers in those messages into
 * the next login step or the text to show. RouteSessionReport packs a kind and a value into a
 * post; NextLoginStep and LoginFailureText take such a pair and choose what follows. Nothing is
 * stored between calls, so each result depends on the arguments alone.
 */
#include <quorlan/Session.h>

#include <quorlan/resource.h>

SessionPost RouteSessionReport(UINT reportMessage, DWORD kind, DWORD value, ULONG_PTR dataValue, DWORD firstValue) {
    (void)value;
    SessionPost post;
    switch (reportMessage) {
    case WM_NVR_REPLY:
        if (kind == NVR_KIND_CONNECT) {
            post.message = WM_LOGINSTEP;
            post.wParam = NVR_KIND_CONNECT;
        } else if (kind == NVR_KIND_LOGIN_INFO) {
            post.message = WM_LOGINSTEP;
            post.wParam = NVR_KIND_LOGIN_INFO;
            post.lParam = static_cast<LPARAM>(firstValue);
        } else if (kind == NVR_KIND_DB_CONNECTION) {
            post.setDbPort = true;
            // Keeps the low 16 bits as the port: 66969 (0x10599) gives 1433 (0x0599).
            post.dbPort = static_cast<WORD>(dataValue & 0xFFFF);
            post.message = WM_LOGINSTEP;
            post.wParam = NVR_KIND_DB_CONNECTION;
        }
        break;
    case WM_NVR_FAILURE:
        post.message = WM_LOGINFAILED;
        post.wParam = kind;
        post.lParam = static_cast<LPARAM>(value);
        break;
    case WM_NVR_STREAM:
        post.message = WM_STREAMDATA;
        post.wParam = kind;
        break;
    case WM_NVR_NOTICE:
        if (kind == NVR_KIND_LOCAL_SETUP) {
            post.message = WM_SERVERNOTICE;
            post.wParam = NVR_KIND_LOCAL_SETUP;
        }
        break;
    default: break;
    }
    return post;
}

LoginStep NextLoginStep(WPARAM kind, LPARAM value) {
    // Undoes the widening done in RouteSessionReport, so a DWORD comes back unchanged whether
    // LPARAM has 32 or 64 bits.
    const DWORD v = static_cast<DWORD>(value);
    switch (static_cast<DWORD>(kind)) {
    case NVR_KIND_CONNECT: return LoginStep::AdvancedLogin;
    case NVR_KIND_LOGIN_INFO:
        if (v == 1) return LoginStep::LoginInformation;
        if (v == NVR_LOGIN_INFO_KIND) return LoginStep::AskDbConnection;
        return LoginStep::None;
    case NVR_KIND_DB_CONNECTION: return LoginStep::LoadAndRunSheet;
    default: return LoginStep::None;
    }
}

FailureText LoginFailureText(DWORD kind, DWORD value) {
    switch (kind) {
    case NVR_KIND_CONNECT:
    case NVR_KIND_DISCONNECT:
    case NVR_KIND_DB_CONNECTION: return {IDS_CONNECT_FAILED, false};
    case NVR_KIND_LOGIN_INFO: return {IDS_LOGIN_FAILED, false};
    case NVR_KIND_LOCAL_SETUP: return {IDS_LOCAL_SETUP_RUNNING, false};
    case NVR_KIND_SYSTEM:
        if (value == NVR_SERVER_CLOSED) return {IDS_SERVER_CLOSED, true};
        return {0, false};
    default: return {0, false};
    }
}

DWORD ChangeTypeOfChangeId(UINT changeId) {
    // The first range maps one to one, 32918 to 1 and 32924 to 7. The next five ids share 12, and
    // an id outside the ranges is returned as it came.
    if (changeId >= 32918 && changeId <= 32924) return changeId - 32917;
    if (changeId >= 32925 && changeId <= 32929) return 12;
    if (changeId == 32930) return 13;
    return changeId;
}

UINT DeviceResultText(WPARAM code) {
    switch (code) {
    // Zero means there is no text to show. Codes without a case, such as 2 or 5, get the general
    // connect text.
    case 0: return 0;
    case 1: return IDS_OPERATION_FAILED;
    case 3: return IDS_DEVICE_LOGIN_WRONG;
    case 4: return IDS_DEVICE_CONNECT_FAILED;
    case 7: return IDS_USER_CANCELED;
    default: return IDS_DEVICE_CONNECT_FAIL;
    }
}
