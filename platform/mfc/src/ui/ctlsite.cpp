// The control site: stand-in objects created by class id in a window of
// their own, their dispatch calls and events.
#include <cstdarg>
#include <cstring>
#include <map>
#include <mutex>

#include "mfc/ctlsite.h"
#include "win/oleauto.h"
#include "mfc/wnd.h"

namespace zyv {
struct HostedAccess {
    // A factory builds its object before the window exists, so CreateControl sets the handle
    // through here afterwards.
    static void Bind(HostedControl* c, HWND h) { c->m_hWnd = h; }
};
}  // namespace zyv

namespace {
struct ClsidLess {
    // Orders ids by their raw bytes. The map needs a consistent order, not a meaningful one.
    bool operator()(const CLSID& a, const CLSID& b) const { return std::memcmp(&a, &b, sizeof a) < 0; }
};
// Guards both maps below. It is not recursive, so code that holds it must not call HostedControlOf
// or RegisterHostedControl.
std::mutex g_mu;
std::map<CLSID, zyv::HostedControlFactory, ClsidLess>& Factories() {
    static std::map<CLSID, zyv::HostedControlFactory, ClsidLess> m;
    return m;
}
// The objects of live windows; those of windows that are gone are dropped at
// the next look-up.
std::map<uint32_t, std::unique_ptr<zyv::HostedControl>>& Objects() {
    static std::map<uint32_t, std::unique_ptr<zyv::HostedControl>> m;
    return m;
}
// The caller holds g_mu. Erasing destroys the control under that lock, so a control's destructor
// must not call back into the look-ups here.
void Purge() {
    auto& m = Objects();
    for (auto it = m.begin(); it != m.end();) it = ::IsWindow(HwndFromValue(it->first)) ? std::next(it) : m.erase(it);
}
}  // namespace

void zyv::RegisterHostedControl(REFCLSID clsid, HostedControlFactory factory) {
    std::lock_guard<std::mutex> lock(g_mu);
    // A second factory for the same id replaces the first; a null one removes the entry. Objects
    // already created are not touched.
    if (factory) Factories()[clsid] = factory;
    else Factories().erase(clsid);
}

// The map keeps ownership. The pointer is used after the lock is released and dies once a purge
// finds its window gone, so callers should not store it.
zyv::HostedControl* zyv::HostedControlOf(HWND h) {
    std::lock_guard<std::mutex> lock(g_mu);
    Purge();
    auto it = Objects().find(HwndToValue(h));
    return it == Objects().end() ? nullptr : it->second.get();
}

UINT zyv::HostedEventMessage() {
    // Registered once; the same string yields the same message number to whoever registers it.
    static UINT msg = ::RegisterWindowMessage("ZyvHostedControlEvent");
    return msg;
}

// params holds one type code per argument, and null means no arguments. The codes VT_I2, VT_I4 and
// VT_BOOL stand in for each other and VT_VARIANT takes any type, so a handler declared with VT_I4
// accepts a VT_I2 argument, but not a VT_BSTR one.
bool zyv::es::Matches(const char* params, const HostedEvent& e) {
    size_t n = params ? std::strlen(params) : 0;
    if (n != e.args.size()) return false;
    for (size_t i = 0; i < n; ++i) {
        VARTYPE want = static_cast<unsigned char>(params[i]);
        VARTYPE got = e.args[i].vt;
        auto isInteger = [](VARTYPE t) { return t == VT_I2 || t == VT_I4 || t == VT_BOOL; };
        bool integer = isInteger(want) && isInteger(got);
        if (want != got && !integer && want != VT_VARIANT) return false;
    }
    return true;
}

bool zyv::es::Dispatch(CCmdTarget* target, UINT id, const HostedEvent& e) {
    if (!target) return false;
    // Walks from the target's own class towards its bases, so a derived handler gets the event
    // first. A thunk that returns false lets the search go on; an entry without a thunk ends its
    // list.
    for (const AFX_EVENTSINKMAP* m = target->GetEventSinkMap(); m; m = m->pfnGetBaseMap ? m->pfnGetBaseMap() : nullptr)
        for (const AFX_EVENTSINKMAP_ENTRY* x = m->lpEntries; x && x->thunk; ++x)
            if (x->id == id && x->dispid == e.dispid && Matches(x->params, e) && x->thunk(target, e)) return true;
    return false;
}

void zyv::HostedControl::Fire(DISPID dispid, std::vector<HostedValue> args) {
    HWND parent = ::GetParent(m_hWnd);
    if (!parent) return;
    // May live on the stack because SendMessage returns only after the parent has handled the
    // event. A handler must copy what it wants to keep.
    HostedEvent e{dispid, std::move(args)};
    ::SendMessage(parent, HostedEventMessage(), static_cast<WPARAM>(::GetDlgCtrlID(m_hWnd)),
                  reinterpret_cast<LPARAM>(&e));
}

BOOL CWnd::CreateControl(const CLSID& clsid, LPCTSTR name, DWORD style, const RECT& rect, CWnd* parent, UINT nID, void*,
                         BOOL, void*) {
    zyv::HostedControlFactory factory = nullptr;
    {
        // Held just for the look-up: the factory and the window creation below run foreign code
        // that may need the same lock.
        std::lock_guard<std::mutex> lock(g_mu);
        auto it = Factories().find(clsid);
        if (it != Factories().end()) factory = it->second;
    }
    if (!factory || m_hWnd) return FALSE;  // not installed: no window
    // Made before the window, so a factory that yields nothing leaves no empty window behind. If
    // the window fails instead, the unique_ptr frees the object.
    std::unique_ptr<zyv::HostedControl> obj = factory(clsid);
    if (!obj) return FALSE;
    if (!CreateEx(0, "ZyvWnd", name, style, rect, parent, nID)) return FALSE;
    zyv::HostedAccess::Bind(obj.get(), m_hWnd);
    std::lock_guard<std::mutex> lock(g_mu);
    Purge();
    Objects()[HwndToValue(m_hWnd)] = std::move(obj);
    return TRUE;
}

// params decides how each variable argument is read, so its codes must match what the caller
// passes, in order. Likewise vtRet must match the type behind pvRet; for VT_BSTR that is a
// CString.
void CWnd::InvokeHelper(LONG dispid, WORD flags, unsigned short vtRet, void* pvRet, const BYTE* params, ...) {
    std::vector<zyv::HostedValue> args;
    va_list ap;
    va_start(ap, params);
    for (const BYTE* p = params; p && *p; ++p) {
        zyv::HostedValue v;
        v.vt = *p;
        switch (*p) {
        // A short is widened to int when passed through an ellipsis, so it has to be read as int.
        case VT_I2: v.l = (SHORT)va_arg(ap, int); break;
        case VT_I4: v.l = va_arg(ap, LONG); break;
        case VT_BOOL: v.l = va_arg(ap, BOOL); break;
        case 0x4C: {  // a pointer to a variant
            const VARIANT* var = va_arg(ap, const VARIANT*);
            v.byRef = true;
            v.vt = var ? var->vt : (VARTYPE)VT_EMPTY;
            // Byte arrays are copied, with the length of their first dimension. Of the other
            // variants, VT_I2 and VT_I4 bring their number and the rest just their type.
            if (var && var->vt == (VT_ARRAY | VT_UI1) && var->parray && var->parray->pvData)
                v.bytes.assign(static_cast<const BYTE*>(var->parray->pvData),
                               static_cast<const BYTE*>(var->parray->pvData) + var->parray->rgsabound[0].cElements);
            else if (var && (var->vt == VT_I2 || var->vt == VT_I4)) v.l = var->vt == VT_I2 ? var->iVal : var->lVal;
            break;
        }
        case VT_BSTR: {
            const char* s = va_arg(ap, const char*);
            v.s = s ? s : "";
            break;
        }
        // The size of an unknown kind is unknown, so the later arguments cannot be found. The call
        // ends without reaching the control or writing to pvRet.
        default: va_end(ap); return;  // a kind this site does not pass
        }
        args.push_back(std::move(v));
    }
    va_end(ap);
    zyv::HostedValue result;
    zyv::HostedControl* c = m_hWnd ? zyv::HostedControlOf(m_hWnd) : nullptr;
    bool done = c && c->Invoke(dispid, flags, args, &result);
    if (!pvRet) return;
    // No control or no such method: the result is left empty (zero).
    switch (vtRet) {
    case VT_I2: *static_cast<SHORT*>(pvRet) = done ? (SHORT)result.l : 0; break;
    case VT_I4: *static_cast<LONG*>(pvRet) = done ? result.l : 0; break;
    case VT_BOOL: *static_cast<BOOL*>(pvRet) = done ? result.l : 0; break;
    case VT_BSTR: *static_cast<CString*>(pvRet) = done ? result.s.c_str() : ""; break;
    default: break;
    }
}
