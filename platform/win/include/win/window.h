// Window handles, window classes and the table of top-level windows.
//
// A window here is a handle with a window procedure, owned by the thread that
// created it: message-only windows (parent HWND_MESSAGE), plain windows and
// the top-level windows that a higher layer (the Qt-based frame classes)
// draws. The handle is a 32-bit value: the owning process's slot in the
// isolation root and a per-slot counter that is never reused.
//
// Top-level windows (no parent, not message-only) are listed in a table that
// every process of the same isolation root can read: title, class, owner
// process and thread, visibility. FindWindow and EnumWindows read it; IsWindow,
// ShowWindow, SetForegroundWindow and WM_CLOSE on a window of another process
// are carried out by the process that owns the window.
#pragma once

#include "win/message.h"

// ---- window styles ------------------------------------------------------------
#define WS_OVERLAPPED 0x00000000u
#define WS_POPUP 0x80000000u
#define WS_CHILD 0x40000000u
#define WS_MINIMIZE 0x20000000u
#define WS_VISIBLE 0x10000000u
#define WS_DISABLED 0x08000000u
#define WS_CLIPSIBLINGS 0x04000000u
#define WS_CLIPCHILDREN 0x02000000u
#define WS_MAXIMIZE 0x01000000u
#define WS_CAPTION 0x00C00000u
#define WS_BORDER 0x00800000u
#define WS_DLGFRAME 0x00400000u
#define WS_VSCROLL 0x00200000u
#define WS_HSCROLL 0x00100000u
#define WS_SYSMENU 0x00080000u
#define WS_THICKFRAME 0x00040000u
#define WS_GROUP 0x00020000u
#define WS_TABSTOP 0x00010000u
#define WS_MINIMIZEBOX 0x00020000u
#define WS_MAXIMIZEBOX 0x00010000u
#define WS_OVERLAPPEDWINDOW (WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)
#define WS_POPUPWINDOW (WS_POPUP | WS_BORDER | WS_SYSMENU)
#define WS_EX_TOPMOST 0x00000008u
#define WS_EX_TOOLWINDOW 0x00000080u
#define WS_EX_APPWINDOW 0x00040000u

#define CW_USEDEFAULT ((int)0x80000000)

// ShowWindow
#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_NORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_SHOWMAXIMIZED 3
#define SW_MAXIMIZE 3
#define SW_SHOWNOACTIVATE 4
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_SHOWMINNOACTIVE 7
#define SW_SHOWNA 8
#define SW_RESTORE 9
#define SW_SHOWDEFAULT 10

// Get/SetWindowLongPtr
#define GWLP_WNDPROC (-4)
#define GWLP_HINSTANCE (-6)
#define GWLP_HWNDPARENT (-8)
#define GWLP_ID (-12)
#define GWL_STYLE (-16)
#define GWL_EXSTYLE (-20)
#define GWLP_USERDATA (-21)

// The parent of message-only windows (not a real window).
constexpr HWND HWND_MESSAGE_VALUE() { return HwndFromValue(0x7FFFFFFDu); }
#define HWND_MESSAGE (HWND_MESSAGE_VALUE())

// ---- structures -----------------------------------------------------------------
struct WNDCLASS {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
};
typedef WNDCLASS WNDCLASSA;
struct WNDCLASSEX {
    UINT cbSize;
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
    HICON hIconSm;
};
typedef WNDCLASSEX WNDCLASSEXA;

// lParam of WM_NCCREATE and WM_CREATE.
struct CREATESTRUCT {
    LPVOID lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    int cy;
    int cx;
    int y;
    int x;
    LONG style;
    LPCSTR lpszName;
    LPCSTR lpszClass;
    DWORD dwExStyle;
};
typedef CREATESTRUCT CREATESTRUCTA;
typedef CREATESTRUCT* LPCREATESTRUCT;

typedef BOOL(CALLBACK* WNDENUMPROC)(HWND, LPARAM);

// ---- functions --------------------------------------------------------------------
ATOM RegisterClass(const WNDCLASS* wc);
ATOM RegisterClassEx(const WNDCLASSEX* wc);
BOOL UnregisterClass(LPCSTR className, HINSTANCE instance);
BOOL GetClassInfo(HINSTANCE instance, LPCSTR className, WNDCLASS* wc);

HWND CreateWindowEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                    int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
inline HWND CreateWindow(LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width, int height,
                         HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
    return CreateWindowEx(0, className, windowName, style, x, y, width, height, parent, menu, instance, param);
}
// Only the owning thread destroys a window (sends WM_DESTROY, WM_NCDESTROY).
BOOL DestroyWindow(HWND hwnd);
LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

BOOL IsWindow(HWND hwnd);
BOOL IsWindowVisible(HWND hwnd);
BOOL IsIconic(HWND hwnd);
BOOL IsZoomed(HWND hwnd);
BOOL ShowWindow(HWND hwnd, int cmdShow);
BOOL SetForegroundWindow(HWND hwnd);
BOOL BringWindowToTop(HWND hwnd);
HWND GetForegroundWindow();

HWND FindWindow(LPCSTR className, LPCSTR windowName);
BOOL EnumWindows(WNDENUMPROC proc, LPARAM lParam);
DWORD GetWindowThreadProcessId(HWND hwnd, LPDWORD processId);
HWND GetParent(HWND hwnd);

int GetWindowText(HWND hwnd, LPSTR buffer, int maxCount);
int GetWindowTextLength(HWND hwnd);
BOOL SetWindowText(HWND hwnd, LPCSTR text);
int GetClassName(HWND hwnd, LPSTR buffer, int maxCount);

LONG_PTR GetWindowLongPtr(HWND hwnd, int index);
LONG_PTR SetWindowLongPtr(HWND hwnd, int index, LONG_PTR value);
inline LONG GetWindowLong(HWND hwnd, int index) { return (LONG)GetWindowLongPtr(hwnd, index); }
inline LONG SetWindowLong(HWND hwnd, int index, LONG value) { return (LONG)SetWindowLongPtr(hwnd, index, value); }

// The narrow names.
inline ATOM RegisterClassA(const WNDCLASS* wc) { return RegisterClass(wc); }
inline ATOM RegisterClassExA(const WNDCLASSEX* wc) { return RegisterClassEx(wc); }
inline BOOL UnregisterClassA(LPCSTR c, HINSTANCE i) { return UnregisterClass(c, i); }
inline HWND CreateWindowExA(DWORD e, LPCSTR c, LPCSTR n, DWORD s, int x, int y, int w, int h, HWND p, HMENU m,
                            HINSTANCE i, LPVOID a) {
    return CreateWindowEx(e, c, n, s, x, y, w, h, p, m, i, a);
}
inline LRESULT DefWindowProcA(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProc(h, m, w, l); }
inline LRESULT CallWindowProcA(WNDPROC p, HWND h, UINT m, WPARAM w, LPARAM l) { return CallWindowProc(p, h, m, w, l); }
inline HWND FindWindowA(LPCSTR c, LPCSTR n) { return FindWindow(c, n); }
inline int GetWindowTextA(HWND h, LPSTR b, int n) { return GetWindowText(h, b, n); }
inline int GetWindowTextLengthA(HWND h) { return GetWindowTextLength(h); }
inline BOOL SetWindowTextA(HWND h, LPCSTR t) { return SetWindowText(h, t); }
inline int GetClassNameA(HWND h, LPSTR b, int n) { return GetClassName(h, b, n); }
inline LONG_PTR GetWindowLongPtrA(HWND h, int i) { return GetWindowLongPtr(h, i); }
inline LONG_PTR SetWindowLongPtrA(HWND h, int i, LONG_PTR v) { return SetWindowLongPtr(h, i, v); }

namespace zyv {

// What the layer that draws a top-level window does when the window is shown,
// hidden, minimised, restored or brought to the front, whichever process
// asked. Called on the window's own thread after the table has been updated.
// cmdShow is the ShowWindow command, or -1 for "bring to the front".
typedef void (*WindowShellHook)(HWND hwnd, int cmdShow, void* ctx);
void SetWindowShellHook(HWND hwnd, WindowShellHook hook, void* ctx);

// The isolation-root slot of this process (part of every HWND it makes).
uint32_t ProcessSlot();
// The process that owns a window (0 when the handle names no live window's
// process): the same as GetWindowThreadProcessId's process id.
DWORD WindowProcessId(HWND hwnd);
// Whether a window is a live window of the process that started this one,
// run by the same user: how a partner program started with its client's
// window on the command line makes sure its messages reach only that client.
// *owner (when given) receives that process's id, 0 otherwise.
bool IsParentProcessWindow(HWND hwnd, DWORD* owner);

}  // namespace zyv
