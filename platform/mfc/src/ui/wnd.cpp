// CCmdTarget, message-map dispatch, CWnd and the calls on drawn windows.
#include <cstdlib>
#include <vector>
#include <mutex>
#include <unordered_map>

#include "mfc/app.h"
#include "mfc/controls.h"
#include "mfc/ctlsite.h"
#include <strings.h>
#include "mfc/dialog.h"
#include "mfc/msgbox.h"
#include "mfc/gdi.h"
#include "ui/ui.h"
#include "win/error.h"

using namespace zyv::ui;

// ---- CCmdTarget ---------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CCmdTarget, CObject)

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap() {
    // The only entry is the terminator: FindMessageEntry stops at a null pfn. With no base map
    // getter either, this map ends every chain that reaches it.
    static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, nullptr, nullptr}};
    static const AFX_MSGMAP map = {nullptr, &entries[0]};
    return &map;
}
const AFX_MSGMAP* CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

// Walks the maps from the most derived class to the base, so a derived class's entry hides a base
// one for the same message. Within one map the first match wins. Returns null when the chain runs
// out.
const AFX_MSGMAP_ENTRY* CCmdTarget::FindMessageEntry(UINT message, UINT code, UINT id) const {
    for (const AFX_MSGMAP* map = GetMessageMap(); map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
        for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e->pfn; ++e) {
            // A registered message has no constant number, so it is read through the pointer at
            // each lookup. A variable that still holds 0 matches nothing, not even WM_NULL.
            if (e->pnRegMessage) {
                if (*e->pnRegMessage == message && message != 0) return e;
                continue;
            }
            if (e->nMessage != message) continue;
            if (message == WM_COMMAND || message == WM_NOTIFY) {
                // The id range is inclusive at both ends: an entry with nID 100 and nLastID 110
                // takes id 105 and id 110 but not 111.
                if (e->nCode == code && id >= e->nID && id <= e->nLastID) return e;
                continue;
            }
            if (message == WM_REFLECT_BASE + WM_COMMAND || message == WM_REFLECT_BASE + WM_NOTIFY) {
                // A reflected message is looked up in the control's own map, so the code alone
                // decides and the id is ignored.
                if (e->nCode == code) return e;
                continue;
            }
            return e;
        }
    }
    return nullptr;
}

// pExtra selects the kind of lookup: non-null means a notification, null a command. The return
// value says whether an entry was found, not what its handler returned. A command's result is
// reported as 0.
BOOL CCmdTarget::OnCmdMsg(UINT nID, int nCode, void* pExtra, LRESULT* pResult) {
    if (pExtra) {  // WM_NOTIFY
        const AFX_MSGMAP_ENTRY* e = FindMessageEntry(WM_NOTIFY, static_cast<UINT>(nCode), nID);
        if (!e) return FALSE;
        LRESULT r = e->pfn(this, WM_NOTIFY, nID, reinterpret_cast<LPARAM>(pExtra));
        if (pResult) *pResult = r;
        return TRUE;
    }
    // A command code travels in the high word of wParam, so only 16 bits are compared.
    // Notification codes above keep all 32 bits, because many of them are negative numbers.
    const AFX_MSGMAP_ENTRY* e = FindMessageEntry(WM_COMMAND, static_cast<UINT>(nCode) & 0xFFFF, nID);
    if (!e) return FALSE;
    e->pfn(this, WM_COMMAND, MAKEWPARAM(nID, nCode), 0);
    if (pResult) *pResult = 0;
    return TRUE;
}

// ---- the handle maps ----------------------------------------------------------------

namespace {
// Guards both handle maps. It is not recursive, so a function holding it must not call
// FromHandlePermanent, MapAdd or MapRemove.
std::mutex g_mapMu;
// Handle value to the object attached to that window. AfxWndProc looks here only, so a window's
// messages reach an object only while it has an entry. The map is never freed, so it can still be
// used while static objects are destroyed at exit.
std::unordered_map<uint32_t, CWnd*>& Permanent() {
    static auto* m = new std::unordered_map<uint32_t, CWnd*>;
    return *m;
}
// Handle value to a wrapper made by FromHandle. The map owns these objects, and ForgetTemporary
// deletes them.
std::unordered_map<uint32_t, CWnd*>& Temporary() {
    static auto* m = new std::unordered_map<uint32_t, CWnd*>;
    return *m;
}
void MapAdd(HWND h, CWnd* w) {
    std::lock_guard<std::mutex> lock(g_mapMu);
    Permanent()[HwndToValue(h)] = w;
}
void MapRemove(HWND h) {
    std::lock_guard<std::mutex> lock(g_mapMu);
    Permanent().erase(HwndToValue(h));
}
}  // namespace

namespace zyv::ui {
// The object whose CreateEx is running on this thread and still waits for its handle. Being per
// thread, it keeps creations on two threads from taking each other's window.
thread_local CWnd* t_creating = nullptr;
thread_local const zyv::res::DlgTemplate* t_template = nullptr;

// Binds a new window to the object waiting in t_creating, or does nothing if none waits. The slot
// is cleared first, so that a further window created on this thread is not bound to the same
// object.
void AttachCreating(HWND h) {
    CWnd* w = t_creating;
    if (!w) return;
    t_creating = nullptr;
    w->m_hWnd = h;
    MapAdd(h, w);
    // The map entry must already exist here: once AfxWndProc is installed it finds the object by
    // handle. The previous procedure that comes back is kept for DefWindowProc to call.
    w->m_pfnSuper =
        reinterpret_cast<WNDPROC>(SetWindowLongPtr(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CWnd::AfxWndProc)));
}

// Drops the temporary object of a window that is gone.
void ForgetTemporary(HWND h) {
    CWnd* t = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_mapMu);
        auto it = Temporary().find(HwndToValue(h));
        if (it == Temporary().end()) return;
        t = it->second;
        Temporary().erase(it);
    }
    // With a null handle ~CWnd skips its teardown. That matters when SubclassWindow calls this,
    // since the window is then alive and belongs to another object.
    t->m_hWnd = HWND();
    delete t;
}
}  // namespace zyv::ui

CWnd* zyv::mm::WndFromHandle(HWND h) { return h ? CWnd::FromHandle(h) : nullptr; }
// A window handle travels in LPARAM as a 32-bit value, so the upper bits are dropped before it is
// turned back into an HWND.
CWnd* zyv::mm::WndFromLParam(LPARAM l) { return WndFromHandle(HwndFromValue(static_cast<uint32_t>(l))); }
CDC* zyv::mm::DcFromHandle(WPARAM w) { return CDC::FromHandle(reinterpret_cast<HDC>(w)); }

// ---- CWnd ---------------------------------------------------------------------------

IMPLEMENT_DYNCREATE(CWnd, CCmdTarget)

BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
END_MESSAGE_MAP()

CWnd::CWnd() : m_hWnd() {}

// Destroys the window only if this object is its permanent one. A temporary wrapper or a detached
// object goes away without touching the window.
CWnd::~CWnd() {
    if (m_hWnd && ::IsWindow(m_hWnd) && FromHandlePermanent(m_hWnd) == this) {
        // Destroyed with its object: the window must not call back into it.
        HWND h = m_hWnd;
        // If no earlier procedure was saved, AfxWndProc stays installed. It then finds no map
        // entry after the next step and hands the remaining messages to ::DefWindowProc.
        if (m_pfnSuper) SetWindowLongPtr(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
        MapRemove(h);
        m_hWnd = HWND();
        ::DestroyWindow(h);
    }
}

// Looks up without creating anything, and returns null for a handle that is not attached. The lock
// covers the lookup only, not later use of the object.
CWnd* CWnd::FromHandlePermanent(HWND hWnd) {
    std::lock_guard<std::mutex> lock(g_mapMu);
    auto it = Permanent().find(HwndToValue(hWnd));
    return it == Permanent().end() ? nullptr : it->second;
}

// Tries the permanent object, then a cached wrapper, and only then makes a new wrapper. Null comes
// back for a null handle or one that is no longer a window. A wrapper belongs to the map: callers
// must not delete it, and should not keep it beyond the life of the window.
CWnd* CWnd::FromHandle(HWND hWnd) {
    if (!hWnd) return nullptr;
    if (CWnd* p = FromHandlePermanent(hWnd)) return p;
    {
        // A window wrapped before keeps its wrapper without being asked
        // again: a window of another process answers only by a round trip
        // (a window of this one drops its wrapper when it is destroyed).
        std::lock_guard<std::mutex> lock(g_mapMu);
        auto it = Temporary().find(HwndToValue(hWnd));
        if (it != Temporary().end()) return it->second;
    }
    if (!::IsWindow(hWnd)) return nullptr;
    // The lock was released for the IsWindow call, so another thread may have added a wrapper
    // meanwhile. Looking again keeps one wrapper per handle.
    std::lock_guard<std::mutex> lock(g_mapMu);
    auto& t = Temporary();
    auto it = t.find(HwndToValue(hWnd));
    if (it != t.end()) return it->second;
    // The temporary object has the class of the control, so the system's
    // (CEdit*)GetDlgItem(id) casts name an object of that type.
    char cls[32] = {};
    ::GetClassName(hWnd, cls, sizeof cls);
    CWnd* w;
    // Window class names are case-insensitive, so "BUTTON" and "Button" must both give a CButton.
    // An unlisted class gets a plain CWnd.
    if (!strcasecmp(cls, "Button")) w = new CButton;
    else if (!strcasecmp(cls, "Edit")) w = new CEdit;
    else if (!strcasecmp(cls, "Static")) w = new CStatic;
    else if (!strcasecmp(cls, "ComboBox")) w = new CComboBox;
    else if (!strcasecmp(cls, "ListBox")) w = new CListBox;
    else if (!strcasecmp(cls, "msctls_trackbar32")) w = new CSliderCtrl;
    else if (!strcasecmp(cls, "msctls_updown32")) w = new CSpinButtonCtrl;
    else if (!strcasecmp(cls, "msctls_progress32")) w = new CProgressCtrl;
    else if (!strcasecmp(cls, "SysIPAddress32")) w = new CIPAddressCtrl;
    else if (!strcasecmp(cls, "ScrollBar")) w = new CScrollBar;
    else w = new CWnd;
    // The wrapper goes into the temporary map alone and the window's procedure is not replaced, so
    // its message map gets none of the window's messages.
    w->m_hWnd = hWnd;
    t[HwndToValue(hWnd)] = w;
    return w;
}

// Keeps handles and objects one to one: it refuses a null handle, an object that already has a
// window, and a window that already has an object. The window procedure is left as it is;
// SubclassWindow is what routes messages here.
BOOL CWnd::Attach(HWND hWndNew) {
    if (!hWndNew || m_hWnd || FromHandlePermanent(hWndNew)) return FALSE;
    m_hWnd = hWndNew;
    MapAdd(hWndNew, this);
    return TRUE;
}

// Undoes Attach and returns the handle, or null if there was none. The window lives on and its
// procedure is not restored; UnsubclassWindow does that first.
HWND CWnd::Detach() {
    HWND h = m_hWnd;
    if (h) MapRemove(h);
    m_hWnd = HWND();
    return h;
}

// CreateEx reads the structure back after this call, so an override can change class, style or
// position. Returning FALSE cancels the creation.
BOOL CWnd::PreCreateWindow(CREATESTRUCT&) { return TRUE; }
// The last call AfxWndProc makes on the object, after the handle is cleared. An override may
// delete the object here, because nothing touches it afterwards.
void CWnd::PostNcDestroy() {}
// Called by SubclassWindow when the handle is already attached but the window still runs its old
// procedure.
void CWnd::PreSubclassWindow() {}

BOOL CWnd::Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd,
                  UINT nID, void*) {
    // WS_CHILD is added whatever the caller passes, so a top-level window has to be made through
    // CreateEx.
    return CreateEx(0, lpszClassName, lpszWindowName, dwStyle | WS_CHILD, rect, pParentWnd, nID);
}

BOOL CWnd::CreateEx(DWORD dwExStyle, LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                    CWnd* pParentWnd, UINT nID, LPVOID lpParam) {
    // The rectangle's edges become a position and a size: (10, 20, 110, 70) gives x 10, y 20,
    // width 100, height 50. The id goes in the menu argument, which is where Windows expects a
    // child window's id.
    return CreateEx(dwExStyle, lpszClassName, lpszWindowName, dwStyle, rect.left, rect.top, rect.right - rect.left,
                    rect.bottom - rect.top, pParentWnd ? pParentWnd->m_hWnd : HWND(),
                    reinterpret_cast<HMENU>(static_cast<UINT_PTR>(nID)), lpParam);
}

BOOL CWnd::CreateEx(DWORD dwExStyle, LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, int x, int y,
                    int nWidth, int nHeight, HWND hWndParent, HMENU nIDorHMenu, LPVOID lpParam) {
    // An object holds one window at a time, so a second creation fails until the first window is
    // destroyed or detached.
    if (m_hWnd) return FALSE;
    EnsureApp();
    // The initialisers follow the field order of the Windows structure, in which height comes
    // before width and y before x. Swapping them would compile and give a wrongly shaped window.
    CREATESTRUCT cs{lpParam,
                    nullptr,
                    nIDorHMenu,
                    hWndParent,
                    nHeight,
                    nWidth,
                    y,
                    x,
                    static_cast<LONG>(dwStyle),
                    lpszWindowName,
                    lpszClassName ? lpszClassName : "ZyvWnd",
                    dwExStyle};
    if (!PreCreateWindow(cs)) return FALSE;
    // Set only after PreCreateWindow has agreed. A cancelled creation would otherwise leave this
    // object waiting and bind it to the next window made on the thread.
    t_creating = this;
    HWND h = ::CreateWindowEx(cs.dwExStyle, cs.lpszClass, cs.lpszName, static_cast<DWORD>(cs.style), cs.x, cs.y, cs.cx,
                              cs.cy, cs.hwndParent, cs.hMenu, cs.hInstance, cs.lpCreateParams);
    // AttachCreating clears the slot when it binds the window. A slot that still holds this object
    // means that binding did not happen, or that the creation failed; either way it must be
    // emptied before returning.
    if (t_creating == this) {
        // A class whose procedure is not ours: take the window over now.
        t_creating = nullptr;
        if (h) SubclassWindow(h);
    }
    return h ? TRUE : FALSE;
}

// The handle is not cleared here: AfxWndProc does that when WM_NCDESTROY arrives. If PostNcDestroy
// deletes the object, it no longer exists when this returns.
BOOL CWnd::DestroyWindow() {
    if (!m_hWnd) return FALSE;
    return ::DestroyWindow(m_hWnd);
}

// Attaches before replacing the procedure, so that the first message through AfxWndProc already
// finds the object. If the replacement fails, the attachment is undone and the object is empty
// again.
BOOL CWnd::SubclassWindow(HWND hWnd) {
    if (!Attach(hWnd)) return FALSE;
    PreSubclassWindow();
    m_pfnSuper =
        reinterpret_cast<WNDPROC>(SetWindowLongPtr(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&AfxWndProc)));
    if (!m_pfnSuper) {
        Detach();
        return FALSE;
    }
    // Keeping AfxWndProc as its own predecessor would make DefWindowProc call back into WindowProc
    // without end. Null sends unhandled messages to ::DefWindowProc instead.
    if (m_pfnSuper == &AfxWndProc) m_pfnSuper = nullptr;
    ForgetTemporary(hWnd);  // its temporary object is no longer needed
    return TRUE;
}

// Takes over an existing control of a dialog by its id. Fails when there is no parent, no such
// control, or when the control already has a permanent object.
BOOL CWnd::SubclassDlgItem(UINT nID, CWnd* pParent) {
    if (!pParent) return FALSE;
    HWND h = ::GetDlgItem(pParent->m_hWnd, static_cast<int>(nID));
    return h ? SubclassWindow(h) : FALSE;
}

// Gives the window back its old procedure and returns the live handle. Detach comes last because
// the steps before it still need m_hWnd.
HWND CWnd::UnsubclassWindow() {
    if (!m_hWnd) return HWND();
    if (m_pfnSuper) SetWindowLongPtr(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
    m_pfnSuper = nullptr;
    zyv::ui::FilterToolTipMessage(m_hWnd, WM_NULL, 0);  // its tool tips end with the object
    return Detach();
}

// The procedure shared by all attached windows: it finds the object by handle and passes the
// message to its virtual WindowProc. m_pCurrentMsg is set for the duration of the call, which is
// what Default() relies on.
LRESULT CALLBACK CWnd::AfxWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    CWnd* w = FromHandlePermanent(hWnd);
    if (!w) return ::DefWindowProc(hWnd, message, wParam, lParam);
    // Messages nest. If a WM_COMMAND handler resizes the window, WM_SIZE runs inside it with its
    // own record, and the WM_COMMAND record must be back in place afterwards. The record lives on
    // this stack frame, so a pointer to it must not outlive the call.
    const MSG* prev = w->m_pCurrentMsg;
    MSG cur{hWnd, message, wParam, lParam, 0, {0, 0}};
    w->m_pCurrentMsg = &cur;
    LRESULT r = w->WindowProc(message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        zyv::ui::FilterToolTipMessage(hWnd, WM_NCDESTROY, 0);
        // The window is gone: the object lets go of it.
        if (FromHandlePermanent(hWnd) == w) {
            // Everything is cleared before PostNcDestroy, since that call may delete the object.
            // The check above covers a handler that detached or deleted it already.
            MapRemove(hWnd);
            w->m_hWnd = HWND();
            w->m_pfnSuper = nullptr;
            w->m_pCurrentMsg = nullptr;
            w->PostNcDestroy();
        }
        return r;
    }
    // A handler may have destroyed the window, and its object with it (a
    // frame closing itself): touch the object only while it is still mapped.
    if (FromHandlePermanent(hWnd) == w) w->m_pCurrentMsg = prev;
    return r;
}

// The message map gets the message first, and what it does not handle goes to the window's former
// procedure. A handler that also wants the built-in behaviour has to call Default().
LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT r = 0;
    if (!OnWndMsg(message, wParam, lParam, &r)) r = DefWindowProc(message, wParam, lParam);
    return r;
}

// Sorts a message to its handler, and returns TRUE once *pResult holds the answer. Commands and
// notifications return from their own branches even when unhandled, because the lookup at the end
// passes no code or id.
BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    if (message == WM_COMMAND) {
        if (OnCommand(wParam, lParam)) {
            *pResult = 0;
            return TRUE;
        }
        return FALSE;
    }
    if (message == WM_NOTIFY) {
        LRESULT r = 0;
        if (OnNotify(wParam, lParam, &r)) {
            *pResult = r;
            return TRUE;
        }
        return FALSE;
    }
    // lParam is read as a pointer to a HostedEvent, so null is ruled out first. An event that
    // Dispatch does not take continues to the ordinary lookup.
    if (message == zyv::HostedEventMessage() && lParam &&
        zyv::es::Dispatch(this, static_cast<UINT>(wParam), *reinterpret_cast<const zyv::HostedEvent*>(lParam))) {
        *pResult = 0;
        return TRUE;
    }
    // An entry in this window's own map takes precedence. Without one, the request goes to the
    // control to be drawn, and counts as handled whether or not the control draws.
    if (message == WM_DRAWITEM && !FindMessageEntry(WM_DRAWITEM, 0, 0)) {
        OnDrawItem(static_cast<int>(wParam), reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
        *pResult = TRUE;
        return TRUE;
    }
    UINT key = message;
    // The seven WM_CTLCOLOR messages share one map entry. WM_CTLCOLOREDIT, for example, is looked
    // up as WM_CTLCOLOR, but the handler is still given WM_CTLCOLOREDIT and can tell the kind of
    // control.
    if (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC) key = WM_CTLCOLOR;
    const AFX_MSGMAP_ENTRY* e = FindMessageEntry(key, 0, 0);
    if (!e) return FALSE;
    *pResult = e->pfn(this, message, wParam, lParam);
    return TRUE;
}

// The low word of wParam is the id and the high word the notification code: 0x030003E9 is code
// 0x0300 from control 1001. TRUE means that the control or this window handled it.
BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
    // A control's command goes to the control first (ON_CONTROL_REFLECT).
    if (lParam) {
        // Only a permanent object can have reflection entries worth asking. If its handler returns
        // zero, the command goes on to the parent as well.
        if (CWnd* ctl = FromHandlePermanent(HwndFromValue(static_cast<uint32_t>(lParam))))
            if (const AFX_MSGMAP_ENTRY* e = ctl->FindMessageEntry(WM_REFLECT_BASE + WM_COMMAND, HIWORD(wParam), 0))
                if (e->pfn(ctl, WM_REFLECT_BASE + WM_COMMAND, wParam, lParam)) return TRUE;
    }
    // Without a control (lParam 0) it is a menu command or an accelerator
    // (code 1): both reach the ON_COMMAND entries.
    UINT code = lParam ? HIWORD(wParam) : 0;
    // Both a menu command (code 0) and an accelerator (code 1) arrive here with code 0, so one
    // ON_COMMAND entry serves them. A control's code is passed on unchanged.
    return OnCmdMsg(LOWORD(wParam), static_cast<int>(code), nullptr, nullptr);
}

BOOL CWnd::OnNotify(WPARAM, LPARAM lParam, LRESULT* pResult) {
    auto* nm = reinterpret_cast<NMHDR*>(lParam);
    if (!nm) return FALSE;
    // A notification goes to the control that sent it first (ON_NOTIFY_REFLECT).
    if (CWnd* ctl = FromHandlePermanent(nm->hwndFrom); ctl && ctl != this)
        if (const AFX_MSGMAP_ENTRY* e = ctl->FindMessageEntry(WM_REFLECT_BASE + WM_NOTIFY, nm->code, 0)) {
            // The reflected handler gets the address of r in wParam and writes its result there.
            // Its return value only says whether to stop; zero lets the parent see the
            // notification too.
            LRESULT r = 0;
            if (e->pfn(ctl, WM_REFLECT_BASE + WM_NOTIFY, reinterpret_cast<WPARAM>(&r), lParam)) {
                *pResult = r;
                return TRUE;
            }
        }
    // Passing nm as pExtra is what makes OnCmdMsg search the notification entries. The code is
    // cast to int and back without losing bits.
    return OnCmdMsg(static_cast<UINT>(nm->idFrom), static_cast<int>(nm->code), nm, pResult);
}

// Passes an owner-draw request from the parent to the control's OnChildNotify. Menu items are
// skipped because hwndItem then holds a menu, not a window. A control without a permanent object
// is not drawn here.
void CWnd::OnDrawItem(int, LPDRAWITEMSTRUCT lpDrawItemStruct) {
    if (!lpDrawItemStruct || lpDrawItemStruct->CtlType == ODT_MENU) return;
    CWnd* ctl = FromHandlePermanent(lpDrawItemStruct->hwndItem);
    if (!ctl || ctl == this) return;
    LRESULT r = 0;
    ctl->OnChildNotify(WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(lpDrawItemStruct), &r);
}

BOOL CWnd::OnChildNotify(UINT, WPARAM, LPARAM, LRESULT*) { return FALSE; }

// A subclassed control keeps its built-in behaviour through the saved procedure. Without one, the
// system default applies.
LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (m_pfnSuper) return ::CallWindowProc(m_pfnSuper, m_hWnd, message, wParam, lParam);
    return ::DefWindowProc(m_hWnd, message, wParam, lParam);
}

// Resends the message as it arrived, so changes a handler made to its own parameters have no
// effect. Outside a message there is nothing to resend and the result is 0.
LRESULT CWnd::Default() {
    if (!m_pCurrentMsg) return 0;
    MSG m = *m_pCurrentMsg;
    return DefWindowProc(m.message, m.wParam, m.lParam);
}

BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }

// Offers the message to the target window, then to each parent in turn, until one returns TRUE.
// hWndStop gets its turn before the walk ends. Windows without a permanent object are passed over.
BOOL CWnd::WalkPreTranslateTree(HWND hWndStop, MSG* pMsg) {
    for (HWND h = pMsg->hwnd; h; h = ::GetParent(h)) {
        if (CWnd* w = FromHandlePermanent(h))
            if (w->PreTranslateMessage(pMsg)) return TRUE;
        if (h == hWndStop) break;
    }
    return FALSE;
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) const {
    return ::SendMessage(m_hWnd, message, wParam, lParam);
}
BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) const {
    return ::PostMessage(m_hWnd, message, wParam, lParam);
}

void CWnd::SendMessageToDescendants(UINT message, WPARAM wParam, LPARAM lParam, BOOL bDeep) {
    // A child gets the message before its own descendants do. Without bDeep only this first level
    // is reached.
    for (HWND c : zyv::ui::ChildWindows(m_hWnd)) {
        ::SendMessage(c, message, wParam, lParam);
        if (bDeep) FromHandle(c)->SendMessageToDescendants(message, wParam, lParam, TRUE);
    }
}

BOOL CWnd::ShowWindow(int nCmdShow) { return ::ShowWindow(m_hWnd, nCmdShow); }
BOOL CWnd::IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
BOOL CWnd::IsIconic() const { return ::IsIconic(m_hWnd); }
BOOL CWnd::IsZoomed() const { return ::IsZoomed(m_hWnd); }
BOOL CWnd::EnableWindow(BOOL bEnable) { return ::EnableWindow(m_hWnd, bEnable); }
BOOL CWnd::IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
DWORD CWnd::GetStyle() const { return static_cast<DWORD>(::GetWindowLong(m_hWnd, GWL_STYLE)); }
DWORD CWnd::GetExStyle() const { return static_cast<DWORD>(::GetWindowLong(m_hWnd, GWL_EXSTYLE)); }

// Returns FALSE when the style would not change, which is not an error.
BOOL CWnd::ModifyStyle(DWORD dwRemove, DWORD dwAdd, UINT) {
    DWORD old = GetStyle();
    DWORD now = (old & ~dwRemove) | dwAdd;
    if (now == old) return FALSE;
    ::SetWindowLong(
        m_hWnd, GWL_STYLE,
        static_cast<LONG>(now & ~(WS_VISIBLE | WS_DISABLED)) | static_cast<LONG>(old & (WS_VISIBLE | WS_DISABLED)));
    // The visible and disabled bits were written back with their old values above, so that these
    // calls make the change and the window really hides, shows or switches state. Removing
    // WS_VISIBLE, for instance, ends in SW_HIDE.
    if ((old ^ now) & WS_DISABLED) ::EnableWindow(m_hWnd, (now & WS_DISABLED) ? FALSE : TRUE);
    if ((old ^ now) & WS_VISIBLE) ::ShowWindow(m_hWnd, (now & WS_VISIBLE) ? SW_SHOWNA : SW_HIDE);
    // The low style bits mean different things in different classes, so this bit counts as
    // read-only for an edit control alone, which is told by message.
    if ((old ^ now) & ES_READONLY && Find(m_hWnd) && Find(m_hWnd)->kind == Kind::Edit)
        ::SendMessage(m_hWnd, EM_SETREADONLY, (now & ES_READONLY) ? TRUE : FALSE, 0);
    return TRUE;
}

BOOL CWnd::ModifyStyleEx(DWORD dwRemove, DWORD dwAdd, UINT) {
    DWORD old = GetExStyle();
    DWORD now = (old & ~dwRemove) | dwAdd;
    if (now == old) return FALSE;
    ::SetWindowLong(m_hWnd, GWL_EXSTYLE, static_cast<LONG>(now));
    return TRUE;
}

int CWnd::GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }
// Returns the previous id.
int CWnd::SetDlgCtrlID(int nID) {
    return static_cast<int>(::SetWindowLongPtr(m_hWnd, GWLP_ID, static_cast<LONG_PTR>(nID)));
}
CWnd* CWnd::GetParent() const { return FromHandle(::GetParent(m_hWnd)); }
CWnd* CWnd::GetOwner() const { return GetParent(); }
// Climbs only while the window is a child. A popup stops at itself, although ::GetParent would
// return its owner.
CWnd* CWnd::GetTopLevelParent() const {
    HWND h = m_hWnd;
    while (h && (::GetWindowLong(h, GWL_STYLE) & WS_CHILD)) h = ::GetParent(h);
    return FromHandle(h);
}
BOOL CWnd::IsChild(const CWnd* pWnd) const { return pWnd ? ::IsChild(m_hWnd, pWnd->m_hWnd) : FALSE; }
void CWnd::SetRedraw(BOOL bRedraw) { SendMessage(WM_SETREDRAW, bRedraw); }
void CWnd::BringWindowToTop() { ::BringWindowToTop(m_hWnd); }
BOOL CWnd::SetForegroundWindow() { return ::SetForegroundWindow(m_hWnd); }
// Returns the icon that was set before, as WM_SETICON does.
HICON CWnd::SetIcon(HICON hIcon, BOOL bBigIcon) {
    return reinterpret_cast<HICON>(SendMessage(WM_SETICON, bBigIcon, reinterpret_cast<LPARAM>(hIcon)));
}
HICON CWnd::GetIcon(BOOL bBigIcon) const {
    return reinterpret_cast<HICON>(SendMessage(0x007F /*WM_GETICON*/, bBigIcon, 0));
}

void CWnd::SetWindowText(LPCTSTR lpszString) { ::SetWindowText(m_hWnd, lpszString); }
// nMaxCount includes the terminating null, while the returned length does not.
int CWnd::GetWindowText(LPTSTR lpszStringBuf, int nMaxCount) const {
    return static_cast<int>(
        SendMessage(WM_GETTEXT, static_cast<WPARAM>(nMaxCount), reinterpret_cast<LPARAM>(lpszStringBuf)));
}
void CWnd::GetWindowText(CString& rString) const {
    int n = GetWindowTextLength();
    // Room for the terminator is added: a text of 5 characters needs a buffer of 6. The string
    // then takes the length actually copied.
    char* buf = rString.GetBuffer(n + 1);
    int got = GetWindowText(buf, n + 1);
    rString.ReleaseBuffer(got);
}
int CWnd::GetWindowTextLength() const { return static_cast<int>(SendMessage(WM_GETTEXTLENGTH)); }

void CWnd::MoveWindow(int x, int y, int nWidth, int nHeight, BOOL bRepaint) {
    ::MoveWindow(m_hWnd, x, y, nWidth, nHeight, bRepaint);
}
void CWnd::MoveWindow(LPCRECT r, BOOL bRepaint) {
    ::MoveWindow(m_hWnd, r->left, r->top, r->right - r->left, r->bottom - r->top, bRepaint);
}
BOOL CWnd::SetWindowPos(const CWnd* pWndInsertAfter, int x, int y, int cx, int cy, UINT nFlags) {
    // A null window becomes a null handle, which Windows reads as the top of the Z order unless
    // SWP_NOZORDER is set.
    return ::SetWindowPos(m_hWnd, pWndInsertAfter ? pWndInsertAfter->m_hWnd : HWND(), x, y, cx, cy, nFlags);
}
void CWnd::GetWindowRect(LPRECT lpRect) const { ::GetWindowRect(m_hWnd, lpRect); }
void CWnd::GetClientRect(LPRECT lpRect) const { ::GetClientRect(m_hWnd, lpRect); }
BOOL CWnd::GetWindowPlacement(WINDOWPLACEMENT* p) const { return ::GetWindowPlacement(m_hWnd, p); }
BOOL CWnd::SetWindowPlacement(const WINDOWPLACEMENT* p) { return ::SetWindowPlacement(m_hWnd, p); }
void CWnd::ScreenToClient(LPPOINT p) const { ::ScreenToClient(m_hWnd, p); }
void CWnd::ClientToScreen(LPPOINT p) const { ::ClientToScreen(m_hWnd, p); }
// Relies on RECT's layout, where left and top, then right and bottom, lie in memory like two
// POINTs. Each corner is converted on its own.
void CWnd::ScreenToClient(LPRECT r) const {
    ::ScreenToClient(m_hWnd, reinterpret_cast<LPPOINT>(&r->left));
    ::ScreenToClient(m_hWnd, reinterpret_cast<LPPOINT>(&r->right));
}
void CWnd::ClientToScreen(LPRECT r) const {
    ::ClientToScreen(m_hWnd, reinterpret_cast<LPPOINT>(&r->left));
    ::ClientToScreen(m_hWnd, reinterpret_cast<LPPOINT>(&r->right));
}
// Centres over the given window, or the parent if none is given. When that window is missing or
// hidden, the screen area is used.
void CWnd::CenterWindow(CWnd* pAlternateOwner) {
    CRect me, area;
    GetWindowRect(&me);
    HWND owner = pAlternateOwner ? pAlternateOwner->m_hWnd : ::GetParent(m_hWnd);
    if (owner && ::IsWindowVisible(owner)) {
        ::GetWindowRect(owner, &area);
    } else {
        area = zyv::ui::ScreenArea();
    }
    // With an area starting at 100 and 800 wide, a window 300 wide lands at 100 + 250 = 350. A
    // window larger than the area starts before its edge.
    int x = area.left + (area.Width() - me.Width()) / 2;
    int y = area.top + (area.Height() - me.Height()) / 2;
    // The rectangles above are in screen coordinates, but a child is positioned relative to its
    // parent's client area.
    if (GetStyle() & WS_CHILD) {
        POINT p{x, y};
        ::ScreenToClient(::GetParent(m_hWnd), &p);
        x = p.x;
        y = p.y;
    }
    SetWindowPos(nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}
void CWnd::Invalidate(BOOL bErase) { ::InvalidateRect(m_hWnd, nullptr, bErase); }
void CWnd::InvalidateRect(LPCRECT lpRect, BOOL bErase) { ::InvalidateRect(m_hWnd, lpRect, bErase); }
void CWnd::UpdateWindow() { ::UpdateWindow(m_hWnd); }
void CWnd::MapDialogRect(LPRECT lpRect) const { ::MapDialogRect(m_hWnd, lpRect); }

// Returns the window that had the focus before, possibly as a temporary wrapper, or null.
CWnd* CWnd::SetFocus() { return FromHandle(::SetFocus(m_hWnd)); }
CWnd* CWnd::GetFocus() { return FromHandle(::GetFocus()); }
CWnd* CWnd::SetCapture() { return FromHandle(::SetCapture(m_hWnd)); }
CWnd* CWnd::GetCapture() { return FromHandle(::GetCapture()); }
UINT_PTR CWnd::SetTimer(UINT_PTR nIDEvent, UINT nElapse, TIMERPROC lpfnTimer) {
    return ::SetTimer(m_hWnd, nIDEvent, nElapse, lpfnTimer);
}
BOOL CWnd::KillTimer(UINT_PTR nIDEvent) { return ::KillTimer(m_hWnd, nIDEvent); }

CWnd* CWnd::GetDlgItem(int nID) const { return FromHandle(::GetDlgItem(m_hWnd, nID)); }
void CWnd::GetDlgItem(int nID, HWND* phWnd) const { *phWnd = ::GetDlgItem(m_hWnd, nID); }
LRESULT CWnd::SendDlgItemMessage(int nID, UINT message, WPARAM wParam, LPARAM lParam) const {
    return ::SendDlgItemMessage(m_hWnd, nID, message, wParam, lParam);
}
void CWnd::SetDlgItemText(int nID, LPCTSTR s) { ::SetDlgItemText(m_hWnd, nID, s); }
int CWnd::GetDlgItemText(int nID, LPTSTR s, int n) const {
    return static_cast<int>(::GetDlgItemText(m_hWnd, nID, s, n));
}
int CWnd::GetDlgItemText(int nID, CString& rString) const {
    // Emptied first, so a missing control leaves an empty string and not the caller's old text.
    rString.Empty();
    HWND h = ::GetDlgItem(m_hWnd, nID);
    if (!h) return 0;
    FromHandle(h)->GetWindowText(rString);
    return rString.GetLength();
}
void CWnd::SetDlgItemInt(int nID, UINT nValue, BOOL bSigned) { ::SetDlgItemInt(m_hWnd, nID, nValue, bSigned); }
UINT CWnd::GetDlgItemInt(int nID, BOOL* lpTrans, BOOL bSigned) const {
    return ::GetDlgItemInt(m_hWnd, nID, lpTrans, bSigned);
}
void CWnd::CheckDlgButton(int nIDButton, UINT nCheck) { ::CheckDlgButton(m_hWnd, nIDButton, nCheck); }
UINT CWnd::IsDlgButtonChecked(int nIDButton) const { return ::IsDlgButtonChecked(m_hWnd, nIDButton); }
void CWnd::CheckRadioButton(int a, int b, int c) { ::CheckRadioButton(m_hWnd, a, b, c); }
// Tests the ids from a to b inclusive and returns the first that is checked, or 0 if none is.
int CWnd::GetCheckedRadioButton(int a, int b) {
    for (int id = a; id <= b; ++id)
        if (::IsDlgButtonChecked(m_hWnd, id) == BST_CHECKED) return id;
    return 0;
}
// Keeps only children that are visible, enabled and marked as tab stops, in the order ChildWindows
// gives them, and wraps around at both ends. Returns null if none qualifies.
CWnd* CWnd::GetNextDlgTabItem(CWnd* pWndCtl, BOOL bPrevious) const {
    std::vector<HWND> kids = zyv::ui::ChildWindows(m_hWnd);
    std::vector<HWND> tabs;
    for (HWND k : kids) {
        DWORD st = static_cast<DWORD>(::GetWindowLong(k, GWL_STYLE));
        if ((st & WS_TABSTOP) && (st & WS_VISIBLE) && !(st & WS_DISABLED)) tabs.push_back(k);
    }
    if (tabs.empty()) return nullptr;
    size_t i = 0;
    HWND cur = pWndCtl ? pWndCtl->m_hWnd : HWND();
    for (; i < tabs.size(); ++i)
        if (tabs[i] == cur) break;
    // A null control, or one that is not a tab stop, starts the cycle at the first item, or at the
    // last when going backwards.
    if (i == tabs.size()) return FromHandle(bPrevious ? tabs.back() : tabs.front());
    // The size is added before subtracting because size_t cannot go below zero. With three tabs,
    // going back from 0 gives (0 + 3 - 1) % 3 = 2, and going on from 2 gives 0.
    size_t n = bPrevious ? (i + tabs.size() - 1) % tabs.size() : (i + 1) % tabs.size();
    return FromHandle(tabs[n]);
}

void CWnd::DoDataExchange(CDataExchange*) {}

// A CUserException thrown in DoDataExchange ends the transfer and turns into FALSE; other
// exceptions pass through. Values moved before the failure are not rolled back.
BOOL CWnd::UpdateData(BOOL bSaveAndValidate) {
    CDataExchange dx(this, bSaveAndValidate);
    try {
        DoDataExchange(&dx);
    } catch (CUserException* e) {
        e->Delete();
        return FALSE;
    }
    return TRUE;
}

int CWnd::MessageBox(LPCTSTR lpszText, LPCTSTR lpszCaption, UINT nType) {
    return ::MessageBox(m_hWnd, lpszText, lpszCaption ? lpszCaption : zyv::MessageBoxCaption().c_str(), nType);
}

// The handlers of the base: each lets the window's own procedure do its work.
int CWnd::OnCreate(LPCREATESTRUCT) { return static_cast<int>(Default()); }
// The handlers ignore their parameters because Default() works from the stored message. An
// override that calls its base therefore runs the native behaviour with the original values.
void CWnd::OnDestroy() { Default(); }
void CWnd::OnNcDestroy() { Default(); }
void CWnd::OnClose() { Default(); }
void CWnd::OnPaint() { Default(); }
void CWnd::OnTimer(UINT_PTR) { Default(); }
void CWnd::OnSize(UINT, int, int) { Default(); }
void CWnd::OnMove(int, int) { Default(); }
void CWnd::OnShowWindow(BOOL, UINT) { Default(); }
void CWnd::OnSetFocus(CWnd*) { Default(); }
void CWnd::OnKillFocus(CWnd*) { Default(); }
void CWnd::OnMouseMove(UINT, CPoint) { Default(); }
void CWnd::OnLButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnLButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnLButtonDblClk(UINT, CPoint) { Default(); }
void CWnd::OnRButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnRButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnRButtonDblClk(UINT, CPoint) { Default(); }
void CWnd::OnMButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnMButtonUp(UINT, CPoint) { Default(); }
BOOL CWnd::OnMouseWheel(UINT, short, CPoint) { return static_cast<BOOL>(Default()); }
void CWnd::OnKeyDown(UINT, UINT, UINT) { Default(); }
void CWnd::OnKeyUp(UINT, UINT, UINT) { Default(); }
void CWnd::OnChar(UINT, UINT, UINT) { Default(); }
void CWnd::OnSysKeyDown(UINT, UINT, UINT) { Default(); }
void CWnd::OnHScroll(UINT, UINT, CScrollBar*) { Default(); }
void CWnd::OnVScroll(UINT, UINT, CScrollBar*) { Default(); }
// The procedure's result is the brush handle itself, so an override can set colours and return
// what the base gave it.
HBRUSH CWnd::OnCtlColor(CDC*, CWnd*, UINT) { return reinterpret_cast<HBRUSH>(Default()); }
HCURSOR CWnd::OnQueryDragIcon() { return reinterpret_cast<HCURSOR>(Default()); }
BOOL CWnd::OnEraseBkgnd(CDC*) { return static_cast<BOOL>(Default()); }
void CWnd::OnSysCommand(UINT, LPARAM) { Default(); }
BOOL CWnd::OnCopyData(CWnd*, COPYDATASTRUCT*) { return static_cast<BOOL>(Default()); }
