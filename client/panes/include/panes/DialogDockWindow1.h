// The sites pane: the tree of the user's sites, devices and screen layouts.
#pragma once

#include <mfc/afxwin.h>
#include <mfc/treectrl.h>

class CDialogDockWindow1 : public CDialog {
public:
    enum { IDD = 130 };
    CDialogDockWindow1() = default;
    // The pane as a child of its docking bar.
    BOOL CreatePane(CWnd* pBar) { return Create(IDD, pBar); }
    // Empties and rebuilds the tree (every camera for group 1, else the accessible ones).
    void RefreshSiteTree();
    // Gives a device's items the online (5) or offline (6) icon.
    void SetDeviceIcon(BOOL bConnected, int nDeviceID, int nValue);
    // Set by the frame before a rebuild.
    BYTE m_bRebuilding = 0;
    CTreeCtrl m_tree;
};
