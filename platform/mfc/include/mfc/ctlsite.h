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

#include <memory>
#include <vector>

typedef LONG DISPID;
typedef unsigned short VARTYPE;
typedef const CLSID& REFCLSID;

#define DISPATCH_METHOD 0x1
#define DISPATCH_PROPERTYGET 0x2
#define DISPATCH_PROPERTYPUT 0x4

#define VT_EMPTY 0
#define VT_I4 3
#define VT_BSTR 8   // a result of this type is written into a CString
#define VT_BOOL 11
// Parameter lists of InvokeHelper: one byte per argument.
#define VTS_NONE ""
#define VTS_I4 "\x03"
#define VTS_BSTR "\x08"   // passed as const char* (UTF-8)
#define VTS_BOOL "\x0B"

namespace zyv {

struct HostedValue {
    VARTYPE vt = VT_EMPTY;
    LONG l = 0;           // VT_I4 and VT_BOOL
    std::string s;        // VT_BSTR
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
