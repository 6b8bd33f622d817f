// Screen metrics over the desktop's screens, and the notification-area
// (tray) icon.
//
// Monitors are the toolkit's screens in their order (the first is the
// primary one), each with its area and its work area (without panels).
// The tray icon is shown only where the desktop has a tray: Shell_NotifyIcon
// fails with NIM_ADD where there is none, so nothing hides itself into a tray
// that does not exist (TrayAvailable tells before trying).
#pragma once

#include <mfc/winuser.h>

#define SM_CXSCREEN 0
#define SM_CYSCREEN 1
#define SM_CXVSCROLL 2
#define SM_CYHSCROLL 3
#define SM_CYCAPTION 4
#define SM_CXBORDER 5
#define SM_CYBORDER 6
#define SM_CXDLGFRAME 7
#define SM_CYDLGFRAME 8
#define SM_CXICON 11
#define SM_CYICON 12
#define SM_CXCURSOR 13
#define SM_CYCURSOR 14
#define SM_CYMENU 15
#define SM_CXFULLSCREEN 16
#define SM_CYFULLSCREEN 17
#define SM_CXFRAME 32
#define SM_CYFRAME 33
#define SM_CXSMICON 49
#define SM_CYSMICON 50
#define SM_CXMAXIMIZED 61
#define SM_CYMAXIMIZED 62
#define SM_XVIRTUALSCREEN 76
#define SM_YVIRTUALSCREEN 77
#define SM_CXVIRTUALSCREEN 78
#define SM_CYVIRTUALSCREEN 79
#define SM_CMONITORS 80
#define SM_SAMEDISPLAYFORMAT 81

#define MONITOR_DEFAULTTONULL 0x00000000
#define MONITOR_DEFAULTTOPRIMARY 0x00000001
#define MONITOR_DEFAULTTONEAREST 0x00000002
#define MONITORINFOF_PRIMARY 0x00000001
#define CCHDEVICENAME 32

#define SPI_GETWORKAREA 0x0030

typedef struct tagMONITORINFO {
    DWORD cbSize;
    RECT rcMonitor;
    RECT rcWork;
    DWORD dwFlags;
} MONITORINFO, *LPMONITORINFO;

typedef struct tagMONITORINFOEX : tagMONITORINFO {
    CHAR szDevice[CCHDEVICENAME];
} MONITORINFOEX, *LPMONITORINFOEX;
typedef MONITORINFOEX MONITORINFOEXA;

typedef BOOL(CALLBACK* MONITORENUMPROC)(HMONITOR, HDC, LPRECT, LPARAM);

int GetSystemMetrics(int nIndex);
// The monitors meeting lprcClip (all when null), in order, until the
// procedure returns FALSE. hdc is not used (the screens are not clipped by a
// context here) and must be null.
BOOL EnumDisplayMonitors(HDC hdc, LPCRECT lprcClip, MONITORENUMPROC lpfnEnum, LPARAM dwData);
HMONITOR MonitorFromWindow(HWND hwnd, DWORD dwFlags);
HMONITOR MonitorFromPoint(POINT pt, DWORD dwFlags);
HMONITOR MonitorFromRect(LPCRECT lprc, DWORD dwFlags);
// cbSize tells MONITORINFO from MONITORINFOEX; FALSE for another size or a
// monitor that is gone.
BOOL GetMonitorInfo(HMONITOR hMonitor, LPMONITORINFO lpmi);
#define GetMonitorInfoA GetMonitorInfo
// SPI_GETWORKAREA (the primary monitor's work area) only; FALSE for others.
BOOL SystemParametersInfo(UINT uiAction, UINT uiParam, void* pvParam, UINT fWinIni);
#define SystemParametersInfoA SystemParametersInfo

// ---- the tray icon ---------------------------------------------------------------
#define NIM_ADD 0x00000000
#define NIM_MODIFY 0x00000001
#define NIM_DELETE 0x00000002
#define NIF_MESSAGE 0x00000001
#define NIF_ICON 0x00000002
#define NIF_TIP 0x00000004
#define NIF_INFO 0x00000010

typedef struct _NOTIFYICONDATA {
    DWORD cbSize;
    HWND hWnd;
    UINT uID;
    UINT uFlags;
    UINT uCallbackMessage;  // posted to hWnd: wParam uID, lParam the mouse message
    HICON hIcon;
    CHAR szTip[128];
    DWORD dwState;
    DWORD dwStateMask;
    CHAR szInfo[256];
    UINT uTimeout;
    CHAR szInfoTitle[64];
    DWORD dwInfoFlags;
} NOTIFYICONDATA, *PNOTIFYICONDATA;
typedef NOTIFYICONDATA NOTIFYICONDATAA;

BOOL Shell_NotifyIcon(DWORD dwMessage, PNOTIFYICONDATA lpData);
#define Shell_NotifyIconA Shell_NotifyIcon

namespace zyv {
// Whether the desktop has a tray to put an icon in.
bool TrayAvailable();
}  // namespace zyv
