// Window messages and per-thread message queues.
//
// Every thread gets one message queue the first time it calls a message
// function or creates a window. SendMessage to a window of the calling thread
// is a direct call of its window procedure; to a window of another thread or
// of another process it hands the message over and waits for the reply,
// handling only incoming sent messages meanwhile, so two threads (or two
// programs) sending to each other do not deadlock. A send to a process that
// has died fails at once; a send to a live process that does not answer times
// out (SendTimeoutMs) and its late reply is dropped.
//
// Between processes of one isolation root messages travel over Unix-domain
// sockets in a private folder under the runtime root. Only WM_COPYDATA carries
// data across; every other message carries its wParam and lParam as numbers.
// Posted-message queues are bounded (PostedQueueLimit); a post to a full queue
// fails.
#pragma once

#include "win/types.h"

// ---- messages ---------------------------------------------------------------
#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_MOVE 0x0003
#define WM_SIZE 0x0005
#define WM_ACTIVATE 0x0006
#define WM_SETFOCUS 0x0007
#define WM_KILLFOCUS 0x0008
#define WM_ENABLE 0x000A
#define WM_SETREDRAW 0x000B
#define WM_SETTEXT 0x000C
#define WM_GETTEXT 0x000D
#define WM_GETTEXTLENGTH 0x000E
#define WM_PAINT 0x000F
#define WM_CLOSE 0x0010
#define WM_QUERYENDSESSION 0x0011
#define WM_QUIT 0x0012
#define WM_ERASEBKGND 0x0014
#define WM_ENDSESSION 0x0016
#define WM_SHOWWINDOW 0x0018
#define WM_SETTINGCHANGE 0x001A
#define WM_ACTIVATEAPP 0x001C
#define WM_SETCURSOR 0x0020
#define WM_MOUSEACTIVATE 0x0021
#define WM_GETMINMAXINFO 0x0024
#define WM_WINDOWPOSCHANGING 0x0046
#define WM_WINDOWPOSCHANGED 0x0047
#define WM_COPYDATA 0x004A
#define WM_NOTIFY 0x004E
#define WM_CONTEXTMENU 0x007B
#define WM_NCCREATE 0x0081
#define WM_NCDESTROY 0x0082
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
#define WM_CHAR 0x0102
#define WM_SYSKEYDOWN 0x0104
#define WM_SYSKEYUP 0x0105
#define WM_INITDIALOG 0x0110
#define WM_COMMAND 0x0111
#define WM_SYSCOMMAND 0x0112
#define WM_TIMER 0x0113
#define WM_HSCROLL 0x0114
#define WM_VSCROLL 0x0115
#define WM_INITMENUPOPUP 0x0117
#define WM_MOUSEMOVE 0x0200
#define WM_LBUTTONDOWN 0x0201
#define WM_LBUTTONUP 0x0202
#define WM_LBUTTONDBLCLK 0x0203
#define WM_RBUTTONDOWN 0x0204
#define WM_RBUTTONUP 0x0205
#define WM_RBUTTONDBLCLK 0x0206
#define WM_MBUTTONDOWN 0x0207
#define WM_MBUTTONUP 0x0208
#define WM_MOUSEWHEEL 0x020A
#define WM_DEVICECHANGE 0x0219
#define WM_HOTKEY 0x0312
#define WM_USER 0x0400
#define WM_APP 0x8000

// System commands (wParam of WM_SYSCOMMAND).
#define SC_SIZE 0xF000
#define SC_MOVE 0xF010
#define SC_MINIMIZE 0xF020
#define SC_MAXIMIZE 0xF030
#define SC_CLOSE 0xF060
#define SC_RESTORE 0xF120

// PeekMessage
#define PM_NOREMOVE 0x0000
#define PM_REMOVE 0x0001
#define PM_NOYIELD 0x0002

// SendMessageTimeout
#define SMTO_NORMAL 0x0000
#define SMTO_BLOCK 0x0001
#define SMTO_ABORTIFHUNG 0x0002
#define SMTO_NOTIMEOUTIFNOTHUNG 0x0008
#define SMTO_ERRORONEXIT 0x0020

// InSendMessageEx
#define ISMEX_NOSEND 0x00000000
#define ISMEX_SEND 0x00000001
#define ISMEX_REPLIED 0x00000008

// MsgWaitForMultipleObjects wake masks
#define QS_KEY 0x0001
#define QS_MOUSEMOVE 0x0002
#define QS_MOUSEBUTTON 0x0004
#define QS_POSTMESSAGE 0x0008
#define QS_TIMER 0x0010
#define QS_PAINT 0x0020
#define QS_SENDMESSAGE 0x0040
#define QS_HOTKEY 0x0080
#define QS_ALLPOSTMESSAGE 0x0100
#define QS_MOUSE (QS_MOUSEMOVE | QS_MOUSEBUTTON)
#define QS_INPUT (QS_MOUSE | QS_KEY)
#define QS_ALLEVENTS (QS_INPUT | QS_POSTMESSAGE | QS_TIMER | QS_PAINT | QS_HOTKEY)
#define QS_ALLINPUT (QS_INPUT | QS_POSTMESSAGE | QS_TIMER | QS_PAINT | QS_HOTKEY | QS_SENDMESSAGE)
#define MWMO_WAITALL 0x0001
#define MWMO_ALERTABLE 0x0002
#define MWMO_INPUTAVAILABLE 0x0004

// ---- structures ---------------------------------------------------------------
struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
    DWORD senderPid;  // what this system adds: the process that posted it from elsewhere, else 0
};
typedef MSG* LPMSG;
typedef MSG* PMSG;

// lParam of WM_COPYDATA; wParam is the sending window.
struct COPYDATASTRUCT {
    ULONG_PTR dwData;
    DWORD cbData;
    PVOID lpData;
};
typedef COPYDATASTRUCT* PCOPYDATASTRUCT;

typedef LRESULT(CALLBACK* WNDPROC)(HWND, UINT, WPARAM, LPARAM);
typedef void(CALLBACK* TIMERPROC)(HWND, UINT, UINT_PTR, DWORD);

// ---- message queue functions ----------------------------------------------------
typedef DWORD_PTR* PDWORD_PTR;

BOOL GetMessage(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax);
BOOL PeekMessage(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeMsg);
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessage(const MSG* msg);
BOOL WaitMessage();
void PostQuitMessage(int exitCode);

BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
BOOL PostThreadMessage(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Returns 0 and sets the last error (ERROR_TIMEOUT, ERROR_INVALID_WINDOW_HANDLE)
// when the message was not answered in time.
LRESULT SendMessageTimeout(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT flags, UINT timeoutMs,
                           PDWORD_PTR result);
BOOL SendNotifyMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
BOOL InSendMessage();
DWORD InSendMessageEx(LPVOID reserved);
BOOL ReplyMessage(LRESULT result);
DWORD GetQueueStatus(UINT flags);
DWORD GetMessageTime();

// Registered messages (0xC000..0xFFFF): the same name gives the same number in
// every process of one isolation root; names compare without regard to case.
UINT RegisterWindowMessage(LPCSTR name);

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc);
BOOL KillTimer(HWND hwnd, UINT_PTR id);

// Waits for handles or for input in the calling thread's queue; returns
// WAIT_OBJECT_0 + count when input of the mask arrived.
DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD timeoutMs, DWORD wakeMask);
DWORD MsgWaitForMultipleObjectsEx(DWORD count, const HANDLE* handles, DWORD timeoutMs, DWORD wakeMask, DWORD flags);

// The narrow names.
inline BOOL GetMessageA(LPMSG m, HWND h, UINT a, UINT b) { return GetMessage(m, h, a, b); }
inline BOOL PeekMessageA(LPMSG m, HWND h, UINT a, UINT b, UINT r) { return PeekMessage(m, h, a, b, r); }
inline LRESULT DispatchMessageA(const MSG* m) { return DispatchMessage(m); }
inline BOOL PostMessageA(HWND h, UINT m, WPARAM w, LPARAM l) { return PostMessage(h, m, w, l); }
inline BOOL PostThreadMessageA(DWORD t, UINT m, WPARAM w, LPARAM l) { return PostThreadMessage(t, m, w, l); }
inline LRESULT SendMessageA(HWND h, UINT m, WPARAM w, LPARAM l) { return SendMessage(h, m, w, l); }
inline LRESULT SendMessageTimeoutA(HWND h, UINT m, WPARAM w, LPARAM l, UINT f, UINT t, PDWORD_PTR r) {
    return SendMessageTimeout(h, m, w, l, f, t, r);
}
inline BOOL SendNotifyMessageA(HWND h, UINT m, WPARAM w, LPARAM l) { return SendNotifyMessage(h, m, w, l); }
inline UINT RegisterWindowMessageA(LPCSTR n) { return RegisterWindowMessage(n); }

namespace zyv {

// ---- what this system adds ------------------------------------------------------

// Most messages a thread's posted queue holds; a post beyond fails with
// ERROR_NOT_ENOUGH_QUOTA.
constexpr size_t PostedQueueLimit = 10000;

// How long a send to another process waits for the answer before it counts
// the receiver as hung (default 5000 ms). SendMessageTimeout gives its own.
void SetSendTimeoutMs(DWORD ms);
DWORD SendTimeoutMs();

// During the handling of a message sent from another process, or of one
// posted from another process while DispatchMessage runs it: that process's
// id as the socket reported it (SO_PEERCRED). 0 when the message being
// handled did not come from another process.
DWORD CurrentSenderProcessId();

// During a WM_COPYDATA from another process: whether the window the sender
// names in wParam belongs to the process that actually sent it. Handlers that
// act on the sender's window check this first. Messages from this process
// count as genuine when the window is one of this process.
bool SenderOwnsWindow(HWND claimed);

// Sizes of WM_COPYDATA records: once a size is registered for a dwData code,
// a record of that code with any other size is refused before it reaches the
// window procedure (the sender gets 0 and ERROR_INVALID_PARAMETER when it is
// in this process; for another process the send fails). hwnd null registers
// the size for every window of this process; a window's own registration
// comes first.
void SetCopyDataSize(HWND hwnd, ULONG_PTR dwData, DWORD size);

// Pump hooks of one thread, for an event loop of a higher layer (the
// user-interface thread's Qt loop) that drains this thread's queue:
//  - wake(ctx) is called from any thread whenever a message, a sent message
//    or a timer change arrives for the thread; it must only wake the loop;
//  - wait(ctx, ms), when set, replaces the plain blocking wait of GetMessage,
//    WaitMessage and MsgWaitForMultipleObjects (it may run the loop's own
//    events and returns when woken or after ms); the wait for a SendMessage
//    reply never calls it, since that wait handles sent messages only;
//  - peek(ctx), when set, is called by PeekMessage so the loop can handle its
//    pending events.
struct PumpHooks {
    void (*wake)(void* ctx) = nullptr;
    void (*wait)(void* ctx, DWORD timeoutMs) = nullptr;
    void (*peek)(void* ctx) = nullptr;
    void* ctx = nullptr;
};
void SetThreadPumpHooks(const PumpHooks& hooks);  // for the calling thread
// Milliseconds until the calling thread's next timer is due (0 when one is
// due, INFINITE when it has none).
DWORD NextTimerDelayMs();
// Whether the calling thread's queue holds anything GetMessage would return.
bool HasPendingMessages();

}  // namespace zyv
