// CWndMap: one cell of the map grid. It shows a map picture stretched over
// its client area with the map's components as 24 x 24 icons and their
// abbreviations, hit-tests clicks, tells the grid what was clicked, offers
// the popup menu and draws growing red rings around components in alarm.
#pragma once

#include <siteviewer/SiteRecords.h>

#include <mappicture/Picture.h>
#include <mappicture/Symbols.h>

#include <mfc/gdi.h>
#include <mfc/menu.h>
#include <mfc/wnd.h>

namespace brisvane {

class CWndMap : public CWnd {
public:
    static constexpr int kAlarmSpots = 50;
    static constexpr COLORREF kRingColour = RGB(255, 51, 50);
    static constexpr COLORREF kBackground = RGB(128, 128, 128);

    explicit CWndMap(int index);
    ~CWndMap() override;

    // Loads the picture from the image record's bytes (none: background).
    void LoadMapImage();
    void ClearMapImage();
    void SetImageRecord(tagMapImageInfo* image) { m_pImage = image; }
    tagMapImageInfo* ImageRecord() const { return m_pImage; }
    void ClearSelection();
    void EnableInstantItems(BOOL enable);

    // Selects the component under a client point (links win over devices);
    // true when one was hit.
    bool HitTest(POINT point);
    void RefreshAlarmSpots();
    // One step of the rings' animation (what timer 1 does).
    void BlinkStep();
    // The camera rule: whether the user may also play back the camera.
    bool CameraHasPlayback(const tagSubMapComponentsDeviceInfo* camera) const;

    // Draws the cell into a device context of its client size.
    void Draw(CDC* dc);

    int m_nIndex;
    int m_nClientWidth = 0, m_nClientHeight = 0;
    bool m_bPressed = false;
    bool m_bSelected = false;
    POINT m_ptSelected{-1, -1};
    tagSubMapComponentsDeviceInfo* m_pSelectedDevice = nullptr;
    tagSubMapComponentsLinkInfo* m_pSelectedLink = nullptr;
    int m_nBlinkPhase = 0;
    int m_bBlinking = 0;
    int m_nAlarmSpotCount = 0, m_nPrevAlarmSpotCount = 0;
    POINT m_alarmSpots[kAlarmSpots];

protected:
    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnDestroy();
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnLButtonDblClk(UINT nFlags, CPoint point);
    afx_msg void OnRButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg LRESULT OnSelect(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnStartBlink(WPARAM wParam, LPARAM lParam);
    afx_msg void OnInstantView();
    afx_msg void OnInstantPlay();
    afx_msg void OnLinkedMap();
    afx_msg void OnDetails();
    DECLARE_MESSAGE_MAP()

private:
    void AddAlarmSpot(int positionX, int positionY);
    void NotifyParent(UINT message, LPARAM kind);

    CPicture m_picture;
    CMenu m_menu;
    UINT m_itemStates[4] = {MF_GRAYED, MF_GRAYED, MF_GRAYED, MF_GRAYED};
    tagMapImageInfo* m_pImage = nullptr;
};

using mappicture::FrameBox;

}  // namespace brisvane
