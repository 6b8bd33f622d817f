// CWndMap: one screen of a map layer in the map dialogs. It shows its
// picture stretched over the client area and, in component mode, the
// components placed on it as 24 x 24 symbols with their abbreviations; a
// click selects a component, a drag moves it. It tells the grid (its parent)
// of presses, double clicks, drops from another screen and finished drags.
#pragma once

#include <mappicture/MapPicture.h>
#include <mappicture/Picture.h>
#include <maps/MapComponentStore.h>

#include <mfc/afxwin.h>

#include <vector>

// Canvas to grid, wParam the screen index.
#define WM_MAP_SELECT 0x4AE
#define WM_MAP_TOGGLEMAXIMIZE 0x4B0
#define WM_MAP_DROP 0x4B1
#define WM_MAP_COMPONENTMOVED 0x50D
// Grid to canvas: wParam non-zero when the canvas is the selected screen.
#define WM_MAP_SETSELECTED 0x4B3

inline constexpr int kMapImageMode = 1;
inline constexpr int kMapComponentMode = 2;
// The select mode the component dialog sets on every canvas.
inline constexpr int kSelectModeOn = 1;
inline constexpr int kSelectModeOff = 2;

class CWndMap : public CWnd {
public:
    static constexpr COLORREF kBackground = RGB(125, 125, 125);

    explicit CWndMap(int screen);
    ~CWndMap() override;

    void SetMode(int mode) { m_nMode = mode; }
    int Mode() const { return m_nMode; }

    // Releases the decoded picture; with an empty path decodes the bytes the
    // canvas holds, otherwise reads the file into a new block of bytes (held
    // by the canvas until an image entry takes it) and decodes that. True,
    // with the picture's size in screen pixels, when a picture is now held;
    // width and height are left alone otherwise.
    bool LoadPicture(const char* path, int& width, int& height);
    // Forgets the bytes (the block lives on in whoever else holds it) and
    // releases the decoded picture.
    void ReleasePicture();
    bool HasPictureBytes() const { return m_bytes && m_bytes->Size() > 0; }
    bool HasPicture() const { return m_picture.GetPicture() != nullptr; }

    void ClearDeviceComponents() { m_devices.clear(); }
    void AddDeviceComponent(tagMapDeviceComponentInfo* c) { m_devices.push_back(c); }
    void ClearLinkComponents() { m_links.clear(); }
    void AddLinkComponent(tagMapLinkComponentInfo* l) { m_links.push_back(l); }
    // Drops every pointer into the component lists (selection, drag source,
    // both arrays); the selected component is remembered by its row id so
    // that ReselectById can find it again after the lists were read again.
    void ForgetComponents();
    void ReselectById();
    void ClearSelection();

    // Selects the component under (x, y): links before devices, the first
    // of a kind in array order; true when one was hit.
    bool HitTest(int x, int y);
    // The selection marker moved to the selected component's place at the
    // present client size.
    void RelocateSelection();

    // Paints the canvas into a device context of its client size.
    void Draw(CDC* dc);

    int m_nScreen;
    int m_nClientWidth = 0, m_nClientHeight = 0;
    mappicture::PictureBytes m_bytes;
    // Whether the screen has an image entry (the grid finds it by layer and
    // screen) and its MapComponents entry (by id).
    bool m_bHasImageEntry = false;
    bool m_bHasComponents = false;
    LONG m_nMapComponentsID = 0;
    std::vector<tagMapDeviceComponentInfo*> m_devices;
    std::vector<tagMapLinkComponentInfo*> m_links;
    tagMapDeviceComponentInfo* m_pSelectedDevice = nullptr;
    tagMapLinkComponentInfo* m_pSelectedLink = nullptr;
    POINT m_ptSelected{-1, -1};
    tagMapDeviceComponentInfo* m_pDragDevice = nullptr;
    tagMapLinkComponentInfo* m_pDragLink = nullptr;
    bool m_bPressed = false;
    bool m_bDragArmed = false;
    bool m_bSelected = false;
    bool m_bMoving = false;
    int m_nSelectMode = 0;

protected:
    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnDestroy();
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg void OnPaint();
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnLButtonDblClk(UINT nFlags, CPoint point);
    afx_msg LRESULT OnSetSelected(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    void Tell(UINT message);
    int m_nMode = 0;
    CPicture m_picture;
    HCURSOR m_hArrow = nullptr;
    HCURSOR m_hMove = nullptr;
    LONG m_nSelectedDeviceId = 0;
    LONG m_nSelectedLinkId = 0;
};
