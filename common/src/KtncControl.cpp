// The KT&C bridge discovery control's wrapper.
#include <zyvcommon/KtncControl.h>

// Create passes this identifier to find the control, so it must equal the class ID under which the
// control is registered.
const CLSID CLSID_KtncNcbridgeaCtrl = {0xF353595A, 0xE545, 0x44F6, {0xBF, 0x08, 0xA3, 0x6F, 0x90, 0x42, 0x30, 0xB2}};

IMPLEMENT_DYNCREATE(CKtncNcbridgeaCtrl, CWnd)

BOOL CKtncNcbridgeaCtrl::Create(LPCTSTR name, DWORD style, const RECT& rect, CWnd* parent, UINT nID) {
    return CreateControl(CLSID_KtncNcbridgeaCtrl, name, style, rect, parent, nID);
}

LONG CKtncNcbridgeaCtrl::StartDiscovery() {
    LONG result = 0;
    // The null parameter list means the method takes no arguments; VT_I4 makes the helper store a
    // 32-bit return value in result.
    InvokeHelper(KTNC_START_DISCOVERY, DISPATCH_METHOD, VT_I4, &result, nullptr);
    return result;
}

LONG CKtncNcbridgeaCtrl::StopDiscovery() {
    LONG result = 0;
    InvokeHelper(KTNC_STOP_DISCOVERY, DISPATCH_METHOD, VT_I4, &result, nullptr);
    return result;
}
