// CCmdTarget, message maps and CWnd.
//
// A CWnd is attached to a window handle of platform/win. Messages reach it
// through its window procedure: the message map of the object's class and its
// bases is searched first, then the window's own procedure (the control's or
// the dialog's drawing side) handles what the map did not. Calls that touch
// the drawn window are carried out on the window's thread; from a worker
// thread they are handed over and wait, as on Windows.
#pragma once

#include <mfc/atltypes.h>
#include <mfc/cobject.h>
#include <mfc/cstring.h>
#include <mfc/msgbox.h>
#include <mfc/winuser.h>

#include <type_traits>

#ifndef afx_msg
#define afx_msg
#endif

class CCmdTarget;
class CWnd;
class CDC;
class CScrollBar;
class CDataExchange;
struct TOOLINFO;

// ---- message maps -------------------------------------------------------------
// The handler call of one entry: cracks wParam/lParam for the handler's
// signature and calls it. Returns the message's result.
typedef LRESULT (*AFX_MSGTHUNK)(CCmdTarget* target, UINT message, WPARAM wParam, LPARAM lParam);

struct AFX_MSGMAP_ENTRY {
    UINT nMessage;             // WM_COMMAND, WM_NOTIFY, WM_TIMER, ...; 0 ends the map
    UINT nCode;                // notification code for WM_COMMAND / WM_NOTIFY
    UINT nID;                  // first control or command id
    UINT nLastID;              // last id of a range
    const UINT* pnRegMessage;  // ON_REGISTERED_MESSAGE: the variable holding the number
    AFX_MSGTHUNK pfn;
};

struct AFX_MSGMAP {
    const AFX_MSGMAP* (*pfnGetBaseMap)();
    const AFX_MSGMAP_ENTRY* lpEntries;
};

// WM_CTLCOLOR (the Windows 3 message) stands for the WM_CTLCOLORxxx family in
// maps; the handler gets the CTLCOLOR_ kind.
#define WM_CTLCOLOR 0x0019

namespace zyv::mm {

template <class>
struct MemberClass;
template <class C, class F>
struct MemberClass<F C::*> {
    using type = C;
};
template <auto F>
using ClassOf = typename MemberClass<decltype(F)>::type;
template <auto F>
ClassOf<F>* Self(CCmdTarget* t) {
    return static_cast<ClassOf<F>*>(t);
}

CWnd* WndFromHandle(HWND h);
CWnd* WndFromLParam(LPARAM l);
CDC* DcFromHandle(WPARAM hdc);

// Commands and control notifications: void OnX().
template <auto F>
LRESULT Cmd(CCmdTarget* t, UINT, WPARAM, LPARAM) {
    (Self<F>(t)->*F)();
    return 0;
}
// Ranges: void OnX(UINT nID).
template <auto F>
LRESULT CmdRange(CCmdTarget* t, UINT, WPARAM w, LPARAM) {
    (Self<F>(t)->*F)(static_cast<UINT>(LOWORD(w)));
    return 0;
}
// WM_NOTIFY: void OnX(NMHDR*, LRESULT*).
template <auto F>
LRESULT Notify(CCmdTarget* t, UINT, WPARAM, LPARAM l) {
    LRESULT r = 0;
    (Self<F>(t)->*F)(reinterpret_cast<NMHDR*>(l), &r);
    return r;
}
// ON_MESSAGE: LRESULT OnX(WPARAM, LPARAM).
template <auto F>
LRESULT Message(CCmdTarget* t, UINT, WPARAM w, LPARAM l) {
    return (Self<F>(t)->*F)(w, l);
}

// Reflected to the control that sent them (wParam: LRESULT* of the result);
// each returns whether the control handled the notification.
template <auto F>
LRESULT NotifyReflect(CCmdTarget* t, UINT, WPARAM w, LPARAM l) {
    (Self<F>(t)->*F)(reinterpret_cast<NMHDR*>(l), reinterpret_cast<LRESULT*>(w));
    return TRUE;
}
template <auto F>
LRESULT NotifyReflectEx(CCmdTarget* t, UINT, WPARAM w, LPARAM l) {
    return (Self<F>(t)->*F)(reinterpret_cast<NMHDR*>(l), reinterpret_cast<LRESULT*>(w)) ? TRUE : FALSE;
}
template <auto F>
LRESULT ControlReflect(CCmdTarget* t, UINT, WPARAM, LPARAM) {
    (Self<F>(t)->*F)();
    return TRUE;
}
template <auto F>
LRESULT ControlReflectEx(CCmdTarget* t, UINT, WPARAM, LPARAM) {
    return (Self<F>(t)->*F)() ? TRUE : FALSE;
}

}  // namespace zyv::mm

#define DECLARE_MESSAGE_MAP()                     \
protected:                                        \
    static const AFX_MSGMAP* GetThisMessageMap(); \
    const AFX_MSGMAP* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                        \
    const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
    const AFX_MSGMAP* theClass::GetThisMessageMap() {                                 \
        typedef theClass ThisClass;                                                   \
        typedef baseClass TheBaseClass;                                               \
        static const AFX_MSGMAP_ENTRY _messageEntries[] = {
#define END_MESSAGE_MAP()                                                                         \
    { 0, 0, 0, 0, nullptr, nullptr }                                                              \
    }                                                                                             \
    ;                                                                                             \
    static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, &_messageEntries[0]}; \
    (void)sizeof(ThisClass);                                                                      \
    return &messageMap;                                                                           \
    }

#define ZYV_MM(msg, code, id, last, thunk) {(UINT)(msg), (UINT)(code), (UINT)(id), (UINT)(last), nullptr, thunk},

// Commands and control notifications.
#define ON_COMMAND(id, fn) ZYV_MM(WM_COMMAND, 0, id, id, &zyv::mm::Cmd<&ThisClass::fn>)
#define ON_COMMAND_RANGE(id, idLast, fn) ZYV_MM(WM_COMMAND, 0, id, idLast, &zyv::mm::CmdRange<&ThisClass::fn>)
#define ON_CONTROL(code, id, fn) ZYV_MM(WM_COMMAND, code, id, id, &zyv::mm::Cmd<&ThisClass::fn>)
#define ON_CONTROL_RANGE(code, id, idLast, fn) ZYV_MM(WM_COMMAND, code, id, idLast, &zyv::mm::CmdRange<&ThisClass::fn>)
#define ON_BN_CLICKED(id, fn) ON_CONTROL(BN_CLICKED, id, fn)
#define ON_BN_DOUBLECLICKED(id, fn) ON_CONTROL(BN_DOUBLECLICKED, id, fn)
#define ON_EN_CHANGE(id, fn) ON_CONTROL(EN_CHANGE, id, fn)
#define ON_EN_UPDATE(id, fn) ON_CONTROL(EN_UPDATE, id, fn)
#define ON_EN_SETFOCUS(id, fn) ON_CONTROL(EN_SETFOCUS, id, fn)
#define ON_EN_KILLFOCUS(id, fn) ON_CONTROL(EN_KILLFOCUS, id, fn)
#define ON_EN_MAXTEXT(id, fn) ON_CONTROL(EN_MAXTEXT, id, fn)
#define ON_CBN_SELCHANGE(id, fn) ON_CONTROL(CBN_SELCHANGE, id, fn)
#define ON_CBN_EDITCHANGE(id, fn) ON_CONTROL(CBN_EDITCHANGE, id, fn)
#define ON_CBN_DROPDOWN(id, fn) ON_CONTROL(CBN_DROPDOWN, id, fn)
#define ON_CBN_CLOSEUP(id, fn) ON_CONTROL(CBN_CLOSEUP, id, fn)
#define ON_CBN_SELENDOK(id, fn) ON_CONTROL(CBN_SELENDOK, id, fn)
#define ON_CBN_SETFOCUS(id, fn) ON_CONTROL(CBN_SETFOCUS, id, fn)
#define ON_CBN_KILLFOCUS(id, fn) ON_CONTROL(CBN_KILLFOCUS, id, fn)
#define ON_LBN_SELCHANGE(id, fn) ON_CONTROL(LBN_SELCHANGE, id, fn)
#define ON_LBN_DBLCLK(id, fn) ON_CONTROL(LBN_DBLCLK, id, fn)
#define ON_STN_CLICKED(id, fn) ON_CONTROL(STN_CLICKED, id, fn)
#define ON_NOTIFY(code, id, fn) ZYV_MM(WM_NOTIFY, code, id, id, &zyv::mm::Notify<&ThisClass::fn>)
#define ON_NOTIFY_RANGE(code, id, idLast, fn) ZYV_MM(WM_NOTIFY, code, id, idLast, &zyv::mm::Notify<&ThisClass::fn>)
#define ON_MESSAGE(msg, fn) ZYV_MM(msg, 0, 0, 0, &zyv::mm::Message<&ThisClass::fn>)
// Notifications and control commands handled by the control that sent them
// before its parent sees them; the _EX forms return FALSE to let the parent
// have them too.
#define WM_REFLECT_BASE 0xBC00
#define ON_NOTIFY_REFLECT(code, fn) \
    ZYV_MM(WM_REFLECT_BASE + WM_NOTIFY, code, 0, 0, &zyv::mm::NotifyReflect<&ThisClass::fn>)
#define ON_NOTIFY_REFLECT_EX(code, fn) \
    ZYV_MM(WM_REFLECT_BASE + WM_NOTIFY, code, 0, 0, &zyv::mm::NotifyReflectEx<&ThisClass::fn>)
#define ON_CONTROL_REFLECT(code, fn) \
    ZYV_MM(WM_REFLECT_BASE + WM_COMMAND, code, 0, 0, &zyv::mm::ControlReflect<&ThisClass::fn>)
#define ON_CONTROL_REFLECT_EX(code, fn) \
    ZYV_MM(WM_REFLECT_BASE + WM_COMMAND, code, 0, 0, &zyv::mm::ControlReflectEx<&ThisClass::fn>)
#define ON_REGISTERED_MESSAGE(var, fn) {0xC000u, 0, 0, 0, &(var), &zyv::mm::Message<&ThisClass::fn>},

// Window messages, cracked for the handler.
#define ON_WM_CREATE()                                                                           \
    ZYV_MM(WM_CREATE, 0, 0, 0, ([](CCmdTarget* t, UINT, WPARAM, LPARAM l) -> LRESULT {           \
               return static_cast<ThisClass*>(t)->OnCreate(reinterpret_cast<LPCREATESTRUCT>(l)); \
           }))
#define ZYV_MM_VOID(msg, fn)                                                   \
    ZYV_MM(msg, 0, 0, 0, ([](CCmdTarget* t, UINT, WPARAM, LPARAM) -> LRESULT { \
               static_cast<ThisClass*>(t)->fn();                               \
               return 0;                                                       \
           }))
#define ON_WM_DESTROY() ZYV_MM_VOID(WM_DESTROY, OnDestroy)
#define ON_WM_CLOSE() ZYV_MM_VOID(WM_CLOSE, OnClose)
#define ON_WM_PAINT() ZYV_MM_VOID(WM_PAINT, OnPaint)
#define ON_WM_NCDESTROY() ZYV_MM_VOID(WM_NCDESTROY, OnNcDestroy)
#define ON_WM_TIMER()                                                                 \
    ZYV_MM(WM_TIMER, 0, 0, 0, ([](CCmdTarget* t, UINT, WPARAM w, LPARAM) -> LRESULT { \
               static_cast<ThisClass*>(t)->OnTimer(static_cast<UINT_PTR>(w));         \
               return 0;                                                              \
           }))
#define ON_WM_SIZE()                                                                                         \
    ZYV_MM(WM_SIZE, 0, 0, 0, ([](CCmdTarget* t, UINT, WPARAM w, LPARAM l) -> LRESULT {                       \
               static_cast<ThisClass*>(t)->OnSize(static_cast<UINT>(w), (SHORT)LOWORD(l), (SHORT)HIWORD(l)); \
               return 0;                                                                                     \
           }))
#define ON_WM_MOVE()                                                                   \
    ZYV_MM(WM_MOVE, 0, 0, 0, ([](CCmdTarget* t, UINT, WPARAM, LPARAM l) -> LRESULT {   \
               static_cast<ThisClass*>(t)->OnMove((SHORT)LOWORD(l), (SHORT)HIWORD(l)); \
               return 0;                                                               \
           }))
#define ON_WM_SHOWWINDOW()                                                                           \
    ZYV_MM(WM_SHOWWINDOW, 0, 0, 0, ([](CCmdTarget* t, UINT, WPARAM w, LPARAM l) -> LRESULT {         \
               static_cast<ThisClass*>(t)->OnShowWindow(static_cast<BOOL>(w), static_cast<UINT>(l)); \
               return 0;                                                                             \
           }))
#define ZYV_MM_FOCUS(msg, fn)                                                                      \
    ZYV_MM(msg, 0, 0, 0, ([](CCmdTarget* t, UINT, WPARAM w, LPARAM) -> LRESULT {                   \
               static_cast<ThisClass*>(t)->fn(zyv::mm::WndFromHandle(HwndFromValue((uint32_t)w))); \
               return 0;                                                                           \
           }))
#define ON_WM_SETFOCUS() ZYV_MM_FOCUS(WM_SETFOCUS, OnSetFocus)
#define ON_WM_KILLFOCUS() ZYV_MM_FOCUS(WM_KILLFOCUS, OnKillFocus)
#define ZYV_MM_MOUSE(msg, fn)                                                      \
    ZYV_MM(msg, 0, 0, 0, ([](CCmdTarget* t, UINT, WPARAM w, LPARAM l) -> LRESULT { \
               static_cast<ThisClass*>(t)->fn(static_cast<UINT>(w), CPoint(l));    \
               return 0;                                                           \
           }))
#define ON_WM_MOUSEMOVE() ZYV_MM_MOUSE(WM_MOUSEMOVE, OnMouseMove)
#define ON_WM_LBUTTONDOWN() ZYV_MM_MOUSE(WM_LBUTTONDOWN, OnLButtonDown)
#define ON_WM_LBUTTONUP() ZYV_MM_MOUSE(WM_LBUTTONUP, OnLButtonUp)
#define ON_WM_LBUTTONDBLCLK() ZYV_MM_MOUSE(WM_LBUTTONDBLCLK, OnLButtonDblClk)
#define ON_WM_RBUTTONDOWN() ZYV_MM_MOUSE(WM_RBUTTONDOWN, OnRButtonDown)
#define ON_WM_RBUTTONUP() ZYV_MM_MOUSE(WM_RBUTTONUP, OnRButtonUp)
#define ON_WM_RBUTTONDBLCLK() ZYV_MM_MOUSE(WM_RBUTTONDBLCLK, OnRButtonDblClk)
#define ON_WM_MBUTTONDOWN() ZYV_MM_MOUSE(WM_MBUTTONDOWN, OnMButtonDown)
#define ON_WM_MBUTTONUP() ZYV_MM_MOUSE(WM_MBUTTONUP, OnMButtonUp)
#define ON_WM_MOUSEWHEEL()                                                                              \
    ZYV_MM(WM_MOUSEWHEEL, 0, 0, 0, ([](CCmdTarget* t, UINT, WPARAM w, LPARAM l) -> LRESULT {            \
               return static_cast<ThisClass*>(t)->OnMouseWheel(LOWORD(w), (SHORT)HIWORD(w), CPoint(l)); \
           }))
#define ZYV_MM_KEY(msg, fn)                                                                \
    ZYV_MM(msg, 0, 0, 0, ([](CCmdTarget* t, UINT, WPARAM w, LPARAM l) -> LRESULT {         \
               static_cast<ThisClass*>(t)->fn(static_cast<UINT>(w), LOWORD(l), HIWORD(l)); \
               return 0;                                                                   \
           }))
#define ON_WM_KEYDOWN() ZYV_MM_KEY(WM_KEYDOWN, OnKeyDown)
#define ON_WM_KEYUP() ZYV_MM_KEY(WM_KEYUP, OnKeyUp)
#define ON_WM_CHAR() ZYV_MM_KEY(WM_CHAR, OnChar)
#define ON_WM_SYSKEYDOWN() ZYV_MM_KEY(WM_SYSKEYDOWN, OnSysKeyDown)
#define ZYV_MM_SCROLL(msg, fn)                                                                           \
    ZYV_MM(msg, 0, 0, 0, ([](CCmdTarget* t, UINT, WPARAM w, LPARAM l) -> LRESULT {                       \
               static_cast<ThisClass*>(t)->fn(LOWORD(w), HIWORD(w),                                      \
                                              reinterpret_cast<CScrollBar*>(zyv::mm::WndFromLParam(l))); \
               return 0;                                                                                 \
           }))
#define ON_WM_HSCROLL() ZYV_MM_SCROLL(WM_HSCROLL, OnHScroll)
#define ON_WM_VSCROLL() ZYV_MM_SCROLL(WM_VSCROLL, OnVScroll)
#define ON_WM_CTLCOLOR()                                                                         \
    ZYV_MM(WM_CTLCOLOR, 0, 0, 0, ([](CCmdTarget* t, UINT m, WPARAM w, LPARAM l) -> LRESULT {     \
               return reinterpret_cast<LRESULT>(static_cast<ThisClass*>(t)->OnCtlColor(          \
                   zyv::mm::DcFromHandle(w), zyv::mm::WndFromLParam(l), m - WM_CTLCOLORMSGBOX)); \
           }))
#define ON_WM_QUERYDRAGICON()                                                                   \
    ZYV_MM(WM_QUERYDRAGICON, 0, 0, 0, ([](CCmdTarget* t, UINT, WPARAM, LPARAM) -> LRESULT {     \
               return reinterpret_cast<LRESULT>(static_cast<ThisClass*>(t)->OnQueryDragIcon()); \
           }))
#define ON_WM_ERASEBKGND()                                                                 \
    ZYV_MM(WM_ERASEBKGND, 0, 0, 0, ([](CCmdTarget* t, UINT, WPARAM w, LPARAM) -> LRESULT { \
               return static_cast<ThisClass*>(t)->OnEraseBkgnd(zyv::mm::DcFromHandle(w));  \
           }))
#define ON_WM_SYSCOMMAND()                                                                   \
    ZYV_MM(WM_SYSCOMMAND, 0, 0, 0, ([](CCmdTarget* t, UINT, WPARAM w, LPARAM l) -> LRESULT { \
               static_cast<ThisClass*>(t)->OnSysCommand(static_cast<UINT>(w), l);            \
               return 0;                                                                     \
           }))
#define ON_WM_COPYDATA()                                                                                         \
    ZYV_MM(WM_COPYDATA, 0, 0, 0, ([](CCmdTarget* t, UINT, WPARAM w, LPARAM l) -> LRESULT {                       \
               return static_cast<ThisClass*>(t)->OnCopyData(zyv::mm::WndFromHandle(HwndFromValue((uint32_t)w)), \
                                                             reinterpret_cast<COPYDATASTRUCT*>(l));              \
           }))

// ---- CCmdTarget -------------------------------------------------------------------
struct AFX_CMDHANDLERINFO;
struct AFX_EVENTSINKMAP;  // events of hosted controls (mfc/ctlsite.h)

class CCmdTarget : public CObject {
    DECLARE_DYNAMIC(CCmdTarget)
public:
    CCmdTarget() = default;
    ~CCmdTarget() override = default;
    // Routes a command (WM_COMMAND with its code) or a notification
    // (WM_NOTIFY, pExtra = the NMHDR) to this object's map; TRUE when an
    // entry handled it. *pResult receives a notification's result.
    virtual BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, LRESULT* pResult);

    static const AFX_MSGMAP* GetThisMessageMap();
    virtual const AFX_MSGMAP* GetMessageMap() const;
    // The map of hosted controls' events this object handles (none here).
    static const AFX_EVENTSINKMAP* GetThisEventSinkMap() { return nullptr; }
    virtual const AFX_EVENTSINKMAP* GetEventSinkMap() const { return nullptr; }

    // The entry of this object's maps (own class first) for the message;
    // null when none.
    const AFX_MSGMAP_ENTRY* FindMessageEntry(UINT message, UINT code, UINT id) const;
};

// ---- CWnd ---------------------------------------------------------------------------
class CWnd : public CCmdTarget {
    DECLARE_DYNCREATE(CWnd)
public:
    CWnd();
    ~CWnd() override;  // destroys the window if it still exists

    HWND m_hWnd;
    operator HWND() const noexcept { return m_hWnd; }
    HWND GetSafeHwnd() const noexcept { return m_hWnd; }
    BOOL operator==(const CWnd& o) const noexcept { return m_hWnd == o.m_hWnd; }

    // The object attached to a window, or a temporary one (kept until the
    // window is destroyed) when none is.
    static CWnd* FromHandle(HWND hWnd);
    static CWnd* FromHandlePermanent(HWND hWnd);
    BOOL Attach(HWND hWndNew);
    HWND Detach();

    // ---- creation ----
    virtual BOOL Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                        CWnd* pParentWnd, UINT nID, void* pContext = nullptr);
    virtual BOOL CreateEx(DWORD dwExStyle, LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, int x, int y,
                          int nWidth, int nHeight, HWND hWndParent, HMENU nIDorHMenu, LPVOID lpParam = nullptr);
    BOOL CreateEx(DWORD dwExStyle, LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                  CWnd* pParentWnd, UINT nID, LPVOID lpParam = nullptr);
    virtual BOOL DestroyWindow();
    virtual BOOL PreCreateWindow(CREATESTRUCT& cs);
    virtual void PostNcDestroy();

    // ---- subclassing ----
    BOOL SubclassWindow(HWND hWnd);
    BOOL SubclassDlgItem(UINT nID, CWnd* pParent);
    HWND UnsubclassWindow();

    // ---- messages ----
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
    void SendMessageToDescendants(UINT message, WPARAM wParam = 0, LPARAM lParam = 0, BOOL bDeep = TRUE);
    virtual BOOL PreTranslateMessage(MSG* pMsg);
    // Offers the message to PreTranslateMessage of pWnd and its parents up to
    // hWndStop; TRUE when one of them took it.
    static BOOL WalkPreTranslateTree(HWND hWndStop, MSG* pMsg);

    // ---- state ----
    BOOL ShowWindow(int nCmdShow);
    BOOL IsWindowVisible() const;
    BOOL IsIconic() const;
    BOOL IsZoomed() const;
    BOOL EnableWindow(BOOL bEnable = TRUE);
    BOOL IsWindowEnabled() const;
    DWORD GetStyle() const;
    DWORD GetExStyle() const;
    BOOL ModifyStyle(DWORD dwRemove, DWORD dwAdd, UINT nFlags = 0);
    BOOL ModifyStyleEx(DWORD dwRemove, DWORD dwAdd, UINT nFlags = 0);
    int GetDlgCtrlID() const;
    int SetDlgCtrlID(int nID);
    CWnd* GetParent() const;
    CWnd* GetOwner() const;
    CWnd* GetTopLevelParent() const;
    BOOL IsChild(const CWnd* pWnd) const;
    void SetRedraw(BOOL bRedraw = TRUE);
    void BringWindowToTop();
    BOOL SetForegroundWindow();
    HICON SetIcon(HICON hIcon, BOOL bBigIcon);
    HICON GetIcon(BOOL bBigIcon) const;

    // ---- text ----
    void SetWindowText(LPCTSTR lpszString);
    int GetWindowText(LPTSTR lpszStringBuf, int nMaxCount) const;
    void GetWindowText(CString& rString) const;
    int GetWindowTextLength() const;

    // ---- placement ----
    void MoveWindow(int x, int y, int nWidth, int nHeight, BOOL bRepaint = TRUE);
    void MoveWindow(LPCRECT lpRect, BOOL bRepaint = TRUE);
    BOOL SetWindowPos(const CWnd* pWndInsertAfter, int x, int y, int cx, int cy, UINT nFlags);
    void GetWindowRect(LPRECT lpRect) const;
    void GetClientRect(LPRECT lpRect) const;
    BOOL GetWindowPlacement(WINDOWPLACEMENT* lpwndpl) const;
    BOOL SetWindowPlacement(const WINDOWPLACEMENT* lpwndpl);
    void ScreenToClient(LPPOINT lpPoint) const;
    void ScreenToClient(LPRECT lpRect) const;
    void ClientToScreen(LPPOINT lpPoint) const;
    void ClientToScreen(LPRECT lpRect) const;
    void CenterWindow(CWnd* pAlternateOwner = nullptr);
    void Invalidate(BOOL bErase = TRUE);
    void InvalidateRect(LPCRECT lpRect, BOOL bErase = TRUE);
    void UpdateWindow();
    // flags: RDW_ (mfc/paint.h); the default invalidates, erases and paints now.
    BOOL RedrawWindow(LPCRECT lpRectUpdate = nullptr, void* prgnUpdate = nullptr, UINT flags = 0x0105);
    void ValidateRect(LPCRECT lpRect);
    // Contexts over the client area (mfc/paint.h); each goes back through ReleaseDC.
    CDC* GetDC();
    CDC* GetWindowDC();
    int ReleaseDC(CDC* pDC);
    // The dialog units of this window's font in pixels (MapDialogRect).
    void MapDialogRect(LPRECT lpRect) const;

    // ---- focus, capture, timers ----
    CWnd* SetFocus();
    static CWnd* GetFocus();
    CWnd* SetCapture();
    static CWnd* GetCapture();
    UINT_PTR SetTimer(UINT_PTR nIDEvent, UINT nElapse, TIMERPROC lpfnTimer = nullptr);
    BOOL KillTimer(UINT_PTR nIDEvent);

    // ---- dialog items ----
    CWnd* GetDlgItem(int nID) const;
    void GetDlgItem(int nID, HWND* phWnd) const;
    LRESULT SendDlgItemMessage(int nID, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
    void SetDlgItemText(int nID, LPCTSTR lpszString);
    int GetDlgItemText(int nID, LPTSTR lpStr, int nMaxCount) const;
    int GetDlgItemText(int nID, CString& rString) const;
    void SetDlgItemInt(int nID, UINT nValue, BOOL bSigned = TRUE);
    UINT GetDlgItemInt(int nID, BOOL* lpTrans = nullptr, BOOL bSigned = TRUE) const;
    void CheckDlgButton(int nIDButton, UINT nCheck);
    UINT IsDlgButtonChecked(int nIDButton) const;
    void CheckRadioButton(int nIDFirstButton, int nIDLastButton, int nIDCheckButton);
    int GetCheckedRadioButton(int nIDFirstButton, int nIDLastButton);
    CWnd* GetNextDlgTabItem(CWnd* pWndCtl, BOOL bPrevious = FALSE) const;

    // ---- data exchange ----
    // bSaveAndValidate TRUE: controls to members (DoDataExchange), FALSE:
    // members to controls. FALSE when a validation failed (the operator was
    // told in a box and the control got the focus).
    BOOL UpdateData(BOOL bSaveAndValidate = TRUE);
    virtual void DoDataExchange(CDataExchange* pDX);

    int MessageBox(LPCTSTR lpszText, LPCTSTR lpszCaption = nullptr, UINT nType = MB_OK);

    // ---- tool tips ----
    // With tool tips on, every mouse message the window (or a child without
    // tool tips of its own) gets is first run past OnToolHitTest: the tool
    // it names becomes the thread's tool tip's current tool, whose text is
    // shown once the mouse rests (a text given as LPSTR_TEXTCALLBACK is asked
    // of the tool's window by TTN_NEEDTEXT then; any other text is copied and
    // freed with free()). A button press hides the tip. Always TRUE.
    BOOL EnableToolTips(BOOL bEnable = TRUE);
    // The tool at a point of the client area: fills *pTI (hwnd, uId, uFlags,
    // rect, lpszText) and returns a value that stands for the tool, -1 for
    // none. Here: the visible child window under the point as a whole-window
    // tool (TTF_IDISHWND, text asked for), its control id returned.
    virtual INT_PTR OnToolHitTest(CPoint point, TOOLINFO* pTI) const;

    // Hosted controls by class id (mfc/ctlsite.h); FALSE, with no window, for an id nobody provides.
    BOOL CreateControl(const CLSID& clsid, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd,
                       UINT nID, void* pPersist = nullptr, BOOL bStorage = FALSE, void* bstrLicKey = nullptr);
    void InvokeHelper(LONG dwDispID, WORD wFlags, unsigned short vtRet, void* pvRet, const BYTE* pbParamInfo, ...);

    // ---- handlers the maps of derived classes chain to ----
    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnDestroy();
    afx_msg void OnNcDestroy();
    afx_msg void OnClose();
    afx_msg void OnPaint();
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnMove(int x, int y);
    afx_msg void OnShowWindow(BOOL bShow, UINT nStatus);
    afx_msg void OnSetFocus(CWnd* pOldWnd);
    afx_msg void OnKillFocus(CWnd* pNewWnd);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnLButtonDblClk(UINT nFlags, CPoint point);
    afx_msg void OnRButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnRButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnRButtonDblClk(UINT nFlags, CPoint point);
    afx_msg void OnMButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnMButtonUp(UINT nFlags, CPoint point);
    afx_msg BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt);
    afx_msg void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
    afx_msg void OnKeyUp(UINT nChar, UINT nRepCnt, UINT nFlags);
    afx_msg void OnChar(UINT nChar, UINT nRepCnt, UINT nFlags);
    afx_msg void OnSysKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
    afx_msg void OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
    afx_msg void OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
    afx_msg HBRUSH OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor);
    afx_msg HCURSOR OnQueryDragIcon();
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg void OnSysCommand(UINT nID, LPARAM lParam);
    afx_msg BOOL OnCopyData(CWnd* pWnd, COPYDATASTRUCT* pCopyDataStruct);
    // The default for owner-drawn controls: the drawing goes back to the
    // control's own object (CButton::DrawItem). Called for WM_DRAWITEM when
    // the parent's map has no entry for it.
    afx_msg void OnDrawItem(int nIDCtl, LPDRAWITEMSTRUCT lpDrawItemStruct);

    // The window procedure of every attached window.
    static LRESULT CALLBACK AfxWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Default();
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    // A message a child control sent its parent, offered back to the child
    // (WM_DRAWITEM of an owner-drawn control); TRUE when the child handled it.
    virtual BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    virtual void PreSubclassWindow();

    WNDPROC m_pfnSuper = nullptr;  // the window's procedure before this object took it

protected:
    DECLARE_MESSAGE_MAP()

private:
    friend struct CWndAccess;
    const MSG* m_pCurrentMsg = nullptr;
    bool m_bToolTips = false;
};

CWnd* AfxGetMainWnd();
