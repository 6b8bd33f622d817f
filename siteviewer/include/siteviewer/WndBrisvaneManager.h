// CWndBrisvaneManager: the map area of the view. It holds the 64 map cells,
// arranges them as the current layer's grid (or one cell maximised), loads
// the layer's pictures, follows the cells' clicks and carries out the
// navigation and action commands.
#pragma once

#include <siteviewer/WndMap.h>

#include <mfc/wnd.h>

class CBrisvaneView;
class CDialogBrisvaneControl;

namespace brisvane {

class CSiteMaps;

class CWndBrisvaneManager : public CWnd {
public:
    static constexpr int kCells = 64;
    static constexpr int kGap = 2;
    static constexpr COLORREF kFrameColour = RGB(160, 160, 160);
    static constexpr COLORREF kHighlightColour = RGB(255, 0, 0);

    CWndBrisvaneManager();
    ~CWndBrisvaneManager() override;

    BOOL CreateGrid(CWnd* parent, const RECT& rect, UINT id);
    void SetView(CBrisvaneView* view, CSiteMaps* maps) {
        m_pView = view;
        m_pMaps = maps;
    }
    void SetVisibleCount(int n);
    void ShowLayer(tagMapGroupLayerInfo* layer);
    void ArrangeCells();
    // Shows a map maximised in its layer (a map chosen in the tree, a link's
    // target, a parent map).
    void ShowMap(tagMapImageInfo* image);
    void FollowLink(tagMapImageInfo* image, int linkId);
    void FollowLinkByIndex(tagMapImageInfo* image, int index);
    void GoToParentMap(tagMapImageInfo* image);
    // Posts the ring refresh to every visible cell.
    void StartBlink();
    // The rings are refreshed a tenth of a second after the first alarm
    // change, once for every change until then: a burst of events costs one
    // repaint, not one per event.
    void ScheduleBlink();
    void UpdateCounters();
    // Carries out a command code (0-20) of the toolbar, the popup menu and
    // the navigation.
    void RunCommand(int code);

    CWndMap* Cell(int i) const { return i >= 0 && i < kCells ? m_pCells[i] : nullptr; }
    CWndMap* SelectedCell() const { return Cell(m_nSelected); }
    tagMapGroupLayerInfo* CurrentLayer() const { return m_pLayer; }

    int m_nVisible = 1;
    bool m_bMaximized = false;
    int m_nMaximized = -1;
    int m_nSelected = -1;
    int m_counts[5] = {};  // linking spots, cameras, sensor inputs, relay outputs, in alarm
    bool m_bBlinkScheduled = false;

protected:
    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnDestroy();
    afx_msg void OnPaint();
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg LRESULT OnCellClick(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnCellDblClk(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnCellRelease(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnMapViewCommand(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnStartBlink(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    void ShowTarget(tagMapImageInfo* image);
    // The view's control panel once it exists.
    CDialogBrisvaneControl* Panel() const;
    void Neighbour(int code);
    tagMapGroupLayerInfo* NeighbourLayer(int delta) const;

    CWndMap* m_pCells[kCells] = {};
    CBrisvaneView* m_pView = nullptr;
    CSiteMaps* m_pMaps = nullptr;
    tagMapGroupLayerInfo* m_pLayer = nullptr;
};

}  // namespace brisvane
