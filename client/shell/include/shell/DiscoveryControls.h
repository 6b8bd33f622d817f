// Hidden hosted controls that find other makers' devices on the LAN: each
// wrapper creates its control by class id and calls its dispatch methods.
// A control that is not installed leaves its wrapper without a window, and
// every call guarded by the window then does nothing.
#pragma once

#include <mfc/afxwin.h>
#include <mfc/ctlsite.h>
#include <zyvcommon/KtncControl.h>  // the KT&C control (never created by the client)

// FlexWATCH discovery control (control id 1637).
extern const CLSID CLSID_SfiDiscoveryNeCtrl;
// STW network finder (control id 3000).
extern const CLSID CLSID_STWNetFinder;

#define IDC_FLEXWATCH_DISCOVERY 1637
#define IDC_STW_NETFINDER 3000

class CSfi_discovery_nectrl1 : public CWnd {
    DECLARE_DYNCREATE(CSfi_discovery_nectrl1)
public:
    using CWnd::Create;
    BOOL Create(LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    // Dispatch 4: starts the discovery engine; -1 when another application runs it.
    LONG Init(LONG a_serverPort, LONG a_clientPort, LONG a_provider);
    LONG FindServer();        // dispatch 1
    LONG CancelFindServer();  // dispatch 2
};

class CSTWNetFinder : public CWnd {
    DECLARE_DYNCREATE(CSTWNetFinder)
public:
    using CWnd::Create;
    BOOL Create(LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    void StartSearch();  // dispatch 1
};

// The message by which hosted controls' events reach the frame.
extern const UINT WM_HOSTEDCONTROLEVENT;
