// The KT&C bridge discovery control, hosted hidden by the frames that look
// for that maker's devices on the LAN. Its wrapper creates the control by
// class id and calls its dispatch methods; a control that is not installed
// leaves the wrapper without a window, and every call guarded by the window
// then does nothing. Event 9 hands one found device's record (its bytes).
#pragma once

#include <mfc/afxwin.h>
#include <mfc/ctlsite.h>

extern const CLSID CLSID_KtncNcbridgeaCtrl;
constexpr DISPID KTNC_START_DISCOVERY = 14;
constexpr DISPID KTNC_STOP_DISCOVERY = 15;
constexpr DISPID KTNC_DEVICE_FOUND = 9;

class CKtncNcbridgeaCtrl : public CWnd {
    DECLARE_DYNCREATE(CKtncNcbridgeaCtrl)
public:
    using CWnd::Create;
    BOOL Create(LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    LONG StartDiscovery();  // dispatch 14
    LONG StopDiscovery();   // dispatch 15
};
