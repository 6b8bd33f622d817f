// CBrisvaneView: the map viewer's view. It loads the maps (with the rights of
// the user's group), shows the map toolbar, the map tree, the shown map's
// name and component list and the map grid, keeps the list and the map's
// selection in step, applies the client's event records to the components'
// alarm states, and carries out the instant requests on a camera.
#pragma once

#include <siteviewer/DialogBrisvaneControl.h>
#include <siteviewer/DialogMapToolbar.h>
#include <siteviewer/Recordsets.h>
#include <siteviewer/SiteMaps.h>
#include <siteviewer/WndBrisvaneManager.h>

#include <shell/FrameRecords.h>
#include <instantviewer/InstantViewer.h>

#include <uictrls/treelistctrl.h>

#include <mfc/controls.h>
#include <mfc/frame.h>
#include <mfc/listctrl.h>

#include <vector>

struct MINMAXINFO;

class CBrisvaneView : public CView {
    DECLARE_DYNCREATE(CBrisvaneView)
public:
    CBrisvaneView();
    ~CBrisvaneView() override;
    static CBrisvaneView* Get();

    void OnInitialUpdate() override;
    void OnDraw(CDC*) override {}

    // Frees and loads everything again, fills the tree and shows the first
    // map of the first group's first layer.
    void Reload();
    // Shows a layer or (maximised in its layer) one map.
    void ShowLayer(brisvane::tagMapGroupLayerInfo* layer);
    void ShowMap(brisvane::tagMapImageInfo* image);
    // Selects the map's item in the tree (which shows it); nothing when the
    // tree has none.
    void SelectMapInTree(const brisvane::tagMapImageInfo* image);

    // The component list: the map's linking spots, cameras, sensor inputs
    // and relay outputs under their four roots (null: only the label).
    void FillComponentList(const brisvane::tagMapImageInfo* image);
    // The root of a kind (0 linking spot, 1 camera, 2 sensor input, 3 relay
    // output), null for another kind.
    CTreeListItem* FindComponentRoot(int kind) const;
    void SelectComponentInList(int kind, const char* deviceName, const char* componentName);
    // The list's selected row becomes the selection of the grid's selected
    // cell.
    void SelectComponentOnMap();
    // The abbreviations of the linking spots of the selected cell's map, at
    // most 64; their number.
    int FillLinkSpotNames(CString names[64]) const;

    // The toolbar's buttons 32773-32779.
    void EnableToolbarButton(UINT id, BOOL enable);
    BOOL IsToolbarButtonEnabled(UINT id) const;

    // The instant requests on a camera component.
    LRESULT SendInstantPlayRequest(const brisvane::tagSubMapComponentsDeviceInfo* camera);
    void OpenInstantViewer(const brisvane::tagSubMapComponentsDeviceInfo* camera);
    bool LoadDeviceInfo(int deviceId);
    bool LoadCameraRow(int deviceId, int cameraNumber);
    void LoadSnapshotOptions();
    // The top-level windows titled as instant viewers.
    static int CountInstantViewers();

    // The selection-dependent buttons for the kind of a cell's click.
    void SetSelectionKind(int kind);
    void ShowComponentDetails(brisvane::CWndMap* cell);
    void ToggleFullScreen();
    bool IsFullScreen() const { return m_bFullScreen; }
    void ShowSidePanels(int show);
    void ApplyDisplayColours();

    brisvane::CSiteMaps& Maps() { return m_maps; }
    brisvane::CWndBrisvaneManager& Grid() { return m_grid; }
    CTreeListCtrl& Tree() { return m_tree; }
    CTreeListCtrl& ComponentList() { return m_components; }
    CStatic& MapNameLabel() { return m_mapName; }
    CDialogMapToolbar& Toolbar() { return m_toolbar; }
    // The control panel (hidden; null before the initial update).
    CDialogBrisvaneControl* ControlPanel() const { return m_pControl; }
    CDialogBrisvaneEvent* EventPanel() const { return m_pEvent; }

    // The request blocks, reused for every request.
    tagInstantPlayerRequest m_playRequest{};
    tagSmallCameraInfo m_camera{};
    tagSnapshotOptInfo m_snapshot{};
    tagPlugInDeviceInfo m_plugInDevice{};
    int m_nSelectionKind = 0;

protected:
    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnGetMinMaxInfo(MINMAXINFO* mmi);
    afx_msg void OnDestroy();
    afx_msg LRESULT OnMapEvent(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnTreeSelect(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnMapViewCommand(WPARAM wParam, LPARAM lParam);
    afx_msg void OnTreeClick(NMHDR* nm, LRESULT* result);
    afx_msg void OnToolbarCommand(UINT id);
    afx_msg void OnToolTipText(NMHDR* nm, LRESULT* result);
    DECLARE_MESSAGE_MAP()

private:
    void FillTree();
    void ShowTreeItem(CTreeListItem* item);
    void Layout();

    brisvane::CSiteMaps m_maps;
    brisvane::CWndBrisvaneManager m_grid;
    CDialogMapToolbar m_toolbar;
    CTreeListCtrl m_tree;
    CImageList m_treeImages;
    CTreeListCtrl m_components;
    CStatic m_mapName;
    CTreeListItem* m_pLastClicked = nullptr;
    CDialogBrisvaneControl* m_pControl = nullptr;
    CDialogBrisvaneEvent* m_pEvent = nullptr;
    bool m_bFullScreen = false;
    bool m_bSidePanels = true;
};
