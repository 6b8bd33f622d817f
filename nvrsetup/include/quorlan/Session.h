// The NVR session of the setup program as decisions over the SDK's reports:
// which message the frame posts to itself for a report, which login step
// follows a posted step, which text a failure shows, and which change type a
// page's change id is sent as. The frame gathers the inputs and carries the
// results out (MainFrame.cpp).
#pragma once

#include <win/types.h>
#include <zyvcommon/ModelId.h>

// The SDK's reports as window messages of the frame.
constexpr UINT WM_NVR_REPLY = 6024;
constexpr UINT WM_NVR_FAILURE = 6025;
constexpr UINT WM_NVR_STREAM = 6026;
constexpr UINT WM_NVR_NOTICE = 6027;

// Posted by the frame to itself so that every step runs outside the SDK's call.
constexpr UINT WM_LOGINSTEP = 8125;     // wParam the step's kind, lParam its value
constexpr UINT WM_LOGINFAILED = 8126;   // wParam the kind, lParam the value
constexpr UINT WM_STREAMDATA = 8127;    // accepted, no effect
constexpr UINT WM_SERVERNOTICE = 8128;  // wParam 0x2000A

// Report kinds.
constexpr DWORD NVR_KIND_SYSTEM = 0xFFFFFFFFu;     // -1: the SDK's own supervision
constexpr DWORD NVR_KIND_CONNECT = 1;              // connection and login
constexpr DWORD NVR_KIND_DISCONNECT = 2;           // the session was closed
constexpr DWORD NVR_KIND_LOGIN_INFO = 0x10008;     // advanced login information
constexpr DWORD NVR_KIND_DB_CONNECTION = 0x40001;  // the database port
constexpr DWORD NVR_KIND_LOCAL_SETUP = 0x2000A;    // the NVR's own setup program runs
constexpr DWORD NVR_LOGIN_INFO_KIND = 0x10000001;  // the second advanced login
constexpr DWORD NVR_SERVER_CLOSED = 0xF1000001;    // value of kind -1: the server closed

// Other messages the frame handles.
#ifndef WM_TIMECHANGE
#define WM_TIMECHANGE 0x001E  // the system's clock or zone was changed
#endif
constexpr UINT WM_CLOSEWAITING = 0x8084;
constexpr UINT WM_DEVICERESULT = 0x8085;  // wParam a result code
constexpr UINT WM_SETUPSHEETCLOSED = 0x4A0;
constexpr UINT WM_QUORLAN_QUIT1 = 0x48D;
constexpr UINT WM_QUORLAN_QUIT2 = 0x808E;

// What the frame posts to itself for one SDK report (message 0: nothing).
struct SessionPost {
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    bool setDbPort = false;  // the database port arrived (low 16 bits of the data value)
    WORD dbPort = 0;
};
// reportMessage: 6024 to 6027; firstValue: the first 32-bit value behind the
// data of a 0x10008 reply (0 when none).
SessionPost RouteSessionReport(UINT reportMessage, DWORD kind, DWORD value, ULONG_PTR dataValue, DWORD firstValue);

enum class LoginStep {
    None,              // nothing to do (an unknown login information value)
    AdvancedLogin,     // AdvancedLoginInfo kind 1 with one byte 2
    LoginInformation,  // AdvancedLoginInfo kind 0x10000001
    AskDbConnection,   // GetKessimorConnInfo
    LoadAndRunSheet,   // the data load, then the setup sheet
};
LoginStep NextLoginStep(WPARAM kind, LPARAM value);

// The text of a failed step: a string id, or 0 for an empty box; the
// session is disconnected before the box for a closed server.
struct FailureText {
    UINT stringId = 0;
    bool disconnectFirst = false;
};
FailureText LoginFailureText(DWORD kind, DWORD value);

// The change type the NVR is told for a page's change id.
DWORD ChangeTypeOfChangeId(UINT changeId);

// The change type of the closing notice (the session's end is not given a
// type of its own; 0 names no setup area).
constexpr DWORD NVR_CLOSING_CHANGE_TYPE = 0;

// The string shown for the result code of message 0x8085 (0: nothing).
UINT DeviceResultText(WPARAM code);
