// Hosting controls by class id.
//
// The system creates some outside controls by their class id
// (CWnd::CreateControl) and calls their dispatch methods (InvokeHelper).
// No outside control exists here: a class id names one of our own stand-in
// objects registered below. An id nobody registered makes CreateControl fail
// with no window made, which is the system's path for a control that is not
// installed. A control's events reach the parent window as the registered
// message HostedEventMessage() (wParam: the control id, lParam: a
// const HostedEvent*), valid during the send only.
#pragma once

#include <mfc/cstring.h>
#include <mfc/winuser.h>
#include <win/oleauto.h>

#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

class CCmdTarget;

typedef LONG DISPID;
typedef unsigned short VARTYPE;
typedef const CLSID& REFCLSID;

#define DISPATCH_METHOD 0x1
#define DISPATCH_PROPERTYGET 0x2
#define DISPATCH_PROPERTYPUT 0x4

#define VT_BSTR 8  // a result of this type is written into a CString
#define VT_BOOL 11
// Parameter lists of InvokeHelper: one byte per argument.
#define VTS_NONE ""
#define VTS_I2 "\x02"  // passed as short (int after promotion)
#define VTS_I4 "\x03"
#define VTS_BSTR "\x08"  // passed as const char* (UTF-8)
#define VTS_BOOL "\x0B"
#define VTS_VARIANT "\x0C"   // an event value of any kind
#define VTS_PVARIANT "\x4C"  // passed as VARIANT*: a byte array reaches the control as bytes

namespace zyv {

struct HostedValue {
    VARTYPE vt = VT_EMPTY;
    LONG l = 0;               // VT_I2, VT_I4 and VT_BOOL
    std::string s;            // VT_BSTR
    std::vector<BYTE> bytes;  // VT_ARRAY | VT_UI1
    bool byRef = false;       // passed through a pointer to a variant
};

struct HostedEvent {
    DISPID dispid;
    std::vector<HostedValue> args;
};

// One hosted control object; its window is made by the host.
class HostedControl {
public:
    virtual ~HostedControl() = default;
    // Carries out a dispatch call; false for an id the control does not have.
    virtual bool Invoke(DISPID dispid, WORD flags, const std::vector<HostedValue>& args, HostedValue* result) = 0;
    // The control's window, once made.
    HWND Window() const { return m_hWnd; }
    // Sends an event to the parent window (on the window's thread).
    void Fire(DISPID dispid, std::vector<HostedValue> args);

private:
    friend struct HostedAccess;
    HWND m_hWnd{};
};

typedef std::unique_ptr<HostedControl> (*HostedControlFactory)(REFCLSID clsid);
// Registers (or with null removes) the stand-in object for a class id.
void RegisterHostedControl(REFCLSID clsid, HostedControlFactory factory);
// The hosted object behind a window made by CreateControl, or null.
HostedControl* HostedControlOf(HWND hWnd);
UINT HostedEventMessage();

}  // namespace zyv

// ---- event sink maps ------------------------------------------------------------------
// A window handles its hosted controls' events by a sink map:
//
//   BEGIN_EVENTSINK_MAP(CMyDlg, CDialog)
//       ON_EVENT(CMyDlg, IDC_FINDER, 1, OnFindServerEnd, VTS_BSTR VTS_I4)
//   END_EVENTSINK_MAP()
//
// with DECLARE_EVENTSINK_MAP() in the class. The handler takes one argument
// per event value (LPCTSTR for VTS_BSTR, an integer type or BOOL for VTS_I4
// and VTS_BOOL) and returns void, or BOOL (FALSE: not handled, the message
// map is tried next). An event whose values do not match the entry's list is
// not given to the handler. The sink map is looked at before the message map.
namespace zyv::es {
template <class A>
A Value(const HostedValue& v) {
    if constexpr (std::is_same_v<A, const char*> || std::is_same_v<A, char*>) return const_cast<A>(v.s.c_str());
    else if constexpr (std::is_same_v<A, std::vector<BYTE>>) return v.bytes;
    else if constexpr (std::is_same_v<A, bool>) return v.l != 0;
    else {
        static_assert(std::is_integral_v<A>, "event handler arguments are texts or integers");
        return static_cast<A>(v.l);
    }
}
template <class C, class R, class... A, size_t... I>
bool Call(R (C::*f)(A...), CCmdTarget* t, const HostedEvent& e, std::index_sequence<I...>) {
    C* self = static_cast<C*>(t);
    if constexpr (std::is_void_v<R>) {
        (self->*f)(Value<std::decay_t<A>>(e.args[I])...);
        return true;
    } else {
        return (self->*f)(Value<std::decay_t<A>>(e.args[I])...) != 0;
    }
}
template <class C, class R, class... A>
bool Dispatch(R (C::*f)(A...), CCmdTarget* t, const HostedEvent& e) {
    if (e.args.size() != sizeof...(A)) return false;
    return Call(f, t, e, std::index_sequence_for<A...>{});
}
template <auto F>
bool Thunk(CCmdTarget* t, const HostedEvent& e) {
    return Dispatch(F, t, e);
}
// Whether the values have the types of the entry's list.
bool Matches(const char* params, const HostedEvent& e);
// Offers the event of control id to the object's sink maps; true when handled.
bool Dispatch(CCmdTarget* target, UINT id, const HostedEvent& e);
}  // namespace zyv::es

struct AFX_EVENTSINKMAP_ENTRY {
    UINT id;
    DISPID dispid;
    const char* params;
    bool (*thunk)(CCmdTarget*, const zyv::HostedEvent&);
};
struct AFX_EVENTSINKMAP {
    const AFX_EVENTSINKMAP* (*pfnGetBaseMap)();
    const AFX_EVENTSINKMAP_ENTRY* lpEntries;
};

#define DECLARE_EVENTSINK_MAP()                           \
protected:                                                \
    static const AFX_EVENTSINKMAP* GetThisEventSinkMap(); \
    const AFX_EVENTSINKMAP* GetEventSinkMap() const override;

#define BEGIN_EVENTSINK_MAP(theClass, baseClass)                                                \
    const AFX_EVENTSINKMAP* theClass::GetEventSinkMap() const { return GetThisEventSinkMap(); } \
    const AFX_EVENTSINKMAP* theClass::GetThisEventSinkMap() {                                   \
        typedef baseClass TheSinkBase;                                                          \
        static const AFX_EVENTSINKMAP_ENTRY _sinkEntries[] = {
#define ON_EVENT(theClass, id, dispid, pfnHandler, vtsParams) \
    {(UINT)(id), (DISPID)(dispid), vtsParams, &zyv::es::Thunk<&theClass::pfnHandler>},
#define END_EVENTSINK_MAP()                                                                        \
    { 0, 0, nullptr, nullptr }                                                                     \
    }                                                                                              \
    ;                                                                                              \
    static const AFX_EVENTSINKMAP sinkMap = {&TheSinkBase::GetThisEventSinkMap, &_sinkEntries[0]}; \
    return &sinkMap;                                                                               \
    }
