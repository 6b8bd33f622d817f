// CBrisvaneView: the map viewer's view. It loads the maps (with the rights of
// the user's group), shows the map tree and the map grid, applies the
// client's event records to the components' alarm states, and carries out the
// instant requests on a camera.
#pragma once

#include <siteviewer/Recordsets.h>
#include <siteviewer/SiteMaps.h>
#include <siteviewer/WndBrisvaneManager.h>

#include <shell/FrameRecords.h>
#include <instantviewer/InstantViewer.h>

#include <uictrls/treelistctrl.h>

#include <mfc/frame.h>

#include <vector>

class CBrisvaneView : public CView {
    DECLARE_DYNCREATE(CBrisvaneView)
public:
    CBrisvaneView();
    ~CBrisvaneView() override;
    static CBrisvaneView* Get();

    void OnInitialUpdate() override;
    void OnDraw(CDC*) override {}

    // Frees and loads everything again, fills the tree and shows the first
    // layer.
    void Reload();
    // Shows a layer or (maximised in its layer) one map.
    void ShowLayer(brisvane::tagMapGroupLayerInfo* layer);
    void ShowMap(brisvane::tagMapImageInfo* image);

    // The instant requests on a camera component.
    LRESULT SendInstantPlayRequest(const brisvane::tagSubMapComponentsDeviceInfo* camera);
    void OpenInstantViewer(const brisvane::tagSubMapComponentsDeviceInfo* camera);
    bool LoadDeviceInfo(int deviceId);
    bool LoadCameraRow(int deviceId, int cameraNumber);
    void LoadSnapshotOptions();
    // The top-level windows titled as instant viewers.
    static int CountInstantViewers();

    void SetSelectionKind(int kind) { m_nSelectionKind = kind; }
    void ShowComponentDetails(brisvane::CWndMap* cell);
    void ToggleFullScreen();
    bool IsFullScreen() const { return m_bFullScreen; }
    void ShowSidePanels(int show);
    void ApplyDisplayColours();

    brisvane::CSiteMaps& Maps() { return m_maps; }
    brisvane::CWndBrisvaneManager& Grid() { return m_grid; }
    CTreeListCtrl& Tree() { return m_tree; }

    // The request blocks, reused for every request.
    tagInstantPlayerRequest m_playRequest{};
    tagSmallCameraInfo m_camera{};
    tagSnapshotOptInfo m_snapshot{};
    tagPlugInDeviceInfo m_plugInDevice{};
    int m_nSelectionKind = 0;

protected:
    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg LRESULT OnMapEvent(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnTreeSelect(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    void FillTree();
    void Layout();

    brisvane::CSiteMaps m_maps;
    brisvane::CWndBrisvaneManager m_grid;
    CTreeListCtrl m_tree;
    bool m_bFullScreen = false;
    bool m_bSidePanels = true;
};
