// The hosted discovery controls' wrappers.
#include <shell/DiscoveryControls.h>

// CreateControl finds the controls by these class ids, so they must equal the ids under which the
// controls are registered on the machine.
const CLSID CLSID_SfiDiscoveryNeCtrl = {0x41E0DC38, 0x0992, 0x406E, {0x86, 0x62, 0x49, 0xF3, 0x1F, 0xD5, 0x53, 0xCC}};
const CLSID CLSID_STWNetFinder = {0x8C9E3F86, 0x9B2E, 0x4D07, {0x81, 0x7C, 0xA2, 0x90, 0xD8, 0x47, 0x13, 0x47}};

IMPLEMENT_DYNCREATE(CSfi_discovery_nectrl1, CWnd)
IMPLEMENT_DYNCREATE(CSTWNetFinder, CWnd)

BOOL CSfi_discovery_nectrl1::Create(LPCTSTR name, DWORD style, const RECT& rect, CWnd* parent, UINT nID) {
    return CreateControl(CLSID_SfiDiscoveryNeCtrl, name, style, rect, parent, nID);
}

LONG CSfi_discovery_nectrl1::Init(LONG serverPort, LONG clientPort, LONG provider) {
    LONG result = 0;
    static const BYTE params[] = VTS_I4 VTS_I4 VTS_I4;
    // The first argument is the method's dispatch id. InvokeHelper reads the arguments after the
    // list as that list describes them, so its three VTS_I4 entries must match the three LONG
    // values in number and type.
    InvokeHelper(4, DISPATCH_METHOD, VT_I4, &result, params, serverPort, clientPort, provider);
    return result;
}

LONG CSfi_discovery_nectrl1::FindServer() {
    LONG result = 0;
    InvokeHelper(1, DISPATCH_METHOD, VT_I4, &result, nullptr);
    return result;
}

LONG CSfi_discovery_nectrl1::CancelFindServer() {
    LONG result = 0;
    InvokeHelper(2, DISPATCH_METHOD, VT_I4, &result, nullptr);
    return result;
}

BOOL CSTWNetFinder::Create(LPCTSTR name, DWORD style, const RECT& rect, CWnd* parent, UINT nID) {
    return CreateControl(CLSID_STWNetFinder, name, style, rect, parent, nID);
}

void CSTWNetFinder::StartSearch() { InvokeHelper(1, DISPATCH_METHOD, VT_EMPTY, nullptr, nullptr); }

// The number is fetched while the program's static objects are set up, so it cannot serve as a
// case label.
const UINT WM_HOSTEDCONTROLEVENT = zyv::HostedEventMessage();
