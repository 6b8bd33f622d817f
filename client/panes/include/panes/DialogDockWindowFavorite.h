// The favourites pane: the cameras of the favourites list, grouped by
// device, under one "Favorite" root.
#pragma once

#include <mfc/afxwin.h>
#include <panes/TreeCtrlSite.h>

class CDialogDockWindowFavorite : public CDialog {
public:
    enum { IDD = 130, IDC_FAVORITE_TREE = 1001, IDS_FAVORITE_ROOT = 805 };
    CDialogDockWindowFavorite() = default;
    // The pane as a child of its docking bar.
    BOOL CreatePane(CWnd* pBar) { return Create(IDD, pBar); }
    BOOL OnInitDialog() override;

    // Empties and refills the tree (every favourite for group 1, else those
    // the user may view).
    void ReloadTree();
    // The root, then per run of one device's favourites (the list walked
    // from its end) a device item with its cameras; favourites the user may
    // not view, or whose device or camera has no name, are left out.
    void BuildTree(BOOL bAllCameras);

    static CString GetDeviceName(int nDeviceID);
    static CString GetCameraName(int nDeviceID, int nCameraNumber);
    static int GetDeviceModelId(int nDeviceID);

    CImageList m_imlState;
    CImageList m_imlNormal;
    CTreeCtrlSiteFavorite m_tree;
    CFont m_font, m_fontBold;
    BOOL m_bInitialized = FALSE;
    BOOL m_bLoaded = FALSE;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};
