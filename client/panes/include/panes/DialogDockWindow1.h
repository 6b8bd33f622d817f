// The sites pane: the tree of the user's sites, devices and screen layouts.
#pragma once

#include <mfc/afxwin.h>
#include <panes/TreeCtrlSite.h>

class CDialogDockWindow1 : public CDialog {
public:
    enum { IDD = 130 };
    CDialogDockWindow1() = default;
    // The pane as a child of its docking bar.
    BOOL CreatePane(CWnd* pBar) { return Create(IDD, pBar); }
    // Sets up the tree, loads the tree status list and builds the tree.
    BOOL OnInitDialog() override;
    // Empties and rebuilds the tree (every camera for group 1, else the accessible ones).
    void RefreshSiteTree();
    // Under each of the user's sites: the devices folder with the devices
    // and their cameras as the device cache names them, and the "Custom
    // Salvo" folder with the site's screen layouts; expanded or collapsed as
    // the tree status list says. The items carry no data: their captions
    // are their identity. Device, camera and layout items start with state
    // image 1 (not on screen).
    void BuildSiteTree(BOOL bAllCameras);
    // The user's layout row into m_ScreenLayout; message 313 when there is none.
    BOOL LoadScreenLayout(int nUserID, int nScreenLayoutID);
    struct tagScreenLayoutInfo {
        int ScreenLayoutID;
        int UserID;
        char Name[256];
        char Description[256];
        short ScreenType;
    };
    tagScreenLayoutInfo m_ScreenLayout{};
    // Gives a device's item under each site that shows one of its cameras
    // the online (5) or offline (6) image; nValue is not used.
    void SetDeviceIcon(BOOL bConnected, int nDeviceID, int nValue);
    // A recorder named one of its cameras: the camera's items under every
    // site that lists it take the new name, the site list's entries the
    // device cache's name (the caller has updated the cache).
    void RenameCameraItem(int nDeviceID, int nCameraNumber, const char* szName);
    // The tree status list from the user's Site rows (kinds 1, 2, 4) and,
    // per site, one kind 3 entry for each run of the site's SubSiteDevice
    // rows of one device among the cameras the user sees.
    void LoadTreeStatus(BOOL bAllCameras, int nUserID);
    // The status of the first entry of that kind and site (and device for
    // kind 3); 1 (expanded) when none.
    int GetTreeStatus(int nKind, int nSiteID, int nDeviceID) const;
    // Writes the list's statuses into the sites' Site rows and their
    // devices' SubSiteDevice rows.
    void SaveTreeStatus(BOOL bAllCameras);
    // Set by the frame before a rebuild.
    BYTE m_bRebuilding = 0;
    // The tree's state images 0-5 (1 not on screen, 3 on screen, 4 beyond
    // the division, 5 on screen with an error) and normal images 0-10.
    CImageList m_imlState;
    CImageList m_imlNormal;
    CTreeCtrlSite m_tree;

protected:
    // The branches as left reach the database when the pane goes.
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()
};
