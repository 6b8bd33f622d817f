// Control bars: the base that docking bars build on, the status bar and the
// toolbar.
//
// A control bar is a child of its frame placed along one edge (its CBRS_ALIGN
// style) by the frame's RecalcLayout, with the size CalcFixedLayout gives,
// or floating in a small window of its own (FloatControlBar; its close box
// hides the bar) until DockControlBar puts it back along an edge. The
// frame's SaveBarState / LoadBarState keep which bars show, where they are
// docked or float, in the program's profile.
// Bars whose commands have interface updates get them through
// OnUpdateCmdUI, called by CFrameWnd::UpdateControlBars (the program's idle
// time, or after a change of state).
#pragma once

#include <mfc/frame.h>

#include <string>
#include <vector>

#define CBRS_ALIGN_LEFT 0x1000L
#define CBRS_ALIGN_TOP 0x2000L
#define CBRS_ALIGN_RIGHT 0x4000L
#define CBRS_ALIGN_BOTTOM 0x8000L
#define CBRS_ALIGN_ANY 0xF000L
#define CBRS_BORDER_LEFT 0x0100L
#define CBRS_BORDER_TOP 0x0200L
#define CBRS_BORDER_RIGHT 0x0400L
#define CBRS_BORDER_BOTTOM 0x0800L
#define CBRS_BORDER_ANY 0x0F00L
#define CBRS_TOOLTIPS 0x0010L
#define CBRS_FLYBY 0x0020L
#define CBRS_FLOAT_MULTI 0x0040L
#define CBRS_SIZE_DYNAMIC 0x0080L
#define CBRS_SIZE_FIXED 0x0002L
#define CBRS_GRIPPER 0x00400000L
#define CBRS_HIDE_INPLACE 0x0008L
#define CBRS_LEFT (CBRS_ALIGN_LEFT | CBRS_BORDER_RIGHT)
#define CBRS_TOP (CBRS_ALIGN_TOP | CBRS_BORDER_BOTTOM)
#define CBRS_RIGHT (CBRS_ALIGN_RIGHT | CBRS_BORDER_LEFT)
#define CBRS_BOTTOM (CBRS_ALIGN_BOTTOM | CBRS_BORDER_TOP)
#define CBRS_NOALIGN 0x00000000L

#define AFX_IDW_DOCKBAR_LEFT 0xE81C
#define AFX_IDW_DOCKBAR_RIGHT 0xE81D
#define AFX_IDW_DOCKBAR_BOTTOM 0xE81E

#define ID_SEPARATOR 0
#define SBPS_NORMAL 0x0000
#define SBPS_NOBORDERS 0x0100
#define SBPS_POPOUT 0x0200
#define SBPS_DISABLED 0x0400
#define SBPS_STRETCH 0x0800
#define TBBS_BUTTON 0x0000
#define TBBS_SEPARATOR 0x0001
#define TBBS_CHECKBOX 0x0002
#define TBBS_CHECKED 0x0100
#define TBBS_DISABLED 0x0400
#define TBSTYLE_FLAT 0x0800

class CControlBar : public CWnd {
    DECLARE_DYNAMIC(CControlBar)
public:
    CControlBar();
    // The size along its edge: the full length of the frame when bStretch.
    virtual CSize CalcFixedLayout(BOOL bStretch, BOOL bHorz);
    virtual CSize CalcDynamicLayout(int nLength, DWORD nMode);
    virtual void OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler);
    DWORD GetBarStyle() const { return m_dwStyle; }
    void SetBarStyle(DWORD dwStyle) { m_dwStyle = dwStyle; }
    void EnableDocking(DWORD dwDockStyle) { m_dwDockStyle = dwDockStyle; }
    // In a window of its own (CFrameWnd::FloatControlBar) rather than along an edge.
    BOOL IsFloating() const { return m_bFloating; }
    BOOL IsVisible() const { return IsWindowVisible(); }
    BOOL IsHorzDocked() const { return (m_dwStyle & (CBRS_ALIGN_TOP | CBRS_ALIGN_BOTTOM)) != 0; }
    CFrameWnd* GetDockingFrame() const { return m_pDockSite; }

    DWORD m_dwStyle = 0;
    DWORD m_dwDockStyle = 0;
    CFrameWnd* m_pDockSite = nullptr;
    int m_nBarSize = 24;  // thickness across its edge
    BOOL m_bFloating = FALSE;
    CPoint m_ptFloat;  // where its floating window stands (screen)

protected:
    BOOL CreateBar(CWnd* pParent, DWORD dwStyle, UINT nID);
    afx_msg void OnSize(UINT nType, int cx, int cy);
    virtual void LayoutItems() {}
    DECLARE_MESSAGE_MAP()
};

// The bars docked along one edge of a frame.
class CDockBar : public CControlBar {
    DECLARE_DYNAMIC(CDockBar)
};

class CStatusBar : public CControlBar {
    DECLARE_DYNAMIC(CStatusBar)
public:
    BOOL Create(CWnd* pParentWnd, DWORD dwStyle = WS_CHILD | WS_VISIBLE | CBRS_BOTTOM, UINT nID = AFX_IDW_STATUS_BAR);
    BOOL CreateEx(CWnd* pParentWnd, DWORD dwCtrlStyle = 0, DWORD dwStyle = WS_CHILD | WS_VISIBLE | CBRS_BOTTOM,
                  UINT nID = AFX_IDW_STATUS_BAR);
    // One pane per id; a pane's first text is its id's string (none for ID_SEPARATOR).
    BOOL SetIndicators(const UINT* lpIDArray, int nIDCount);
    int CommandToIndex(UINT nIDFind) const;
    UINT GetItemID(int nIndex) const;
    BOOL SetPaneText(int nIndex, LPCTSTR lpszNewText, BOOL bUpdate = TRUE);
    CString GetPaneText(int nIndex) const;
    void SetPaneInfo(int nIndex, UINT nID, UINT nStyle, int cxWidth);
    void GetPaneInfo(int nIndex, UINT& nID, UINT& nStyle, int& cxWidth) const;
    void GetItemRect(int nIndex, LPRECT lpRect) const;
    int GetCount() const { return static_cast<int>(m_panes.size()); }

protected:
    void LayoutItems() override;

private:
    struct Pane {
        UINT id;
        UINT style;
        int width;
        HWND h;
    };
    std::vector<Pane> m_panes;
};

class CToolBar : public CControlBar {
    DECLARE_DYNAMIC(CToolBar)
public:
    CToolBar();
    ~CToolBar() override;
    BOOL Create(CWnd* pParentWnd, DWORD dwStyle = WS_CHILD | WS_VISIBLE | CBRS_TOP, UINT nID = AFX_IDW_TOOLBAR);
    BOOL CreateEx(CWnd* pParentWnd, DWORD dwCtrlStyle = TBSTYLE_FLAT,
                  DWORD dwStyle = WS_CHILD | WS_VISIBLE | CBRS_ALIGN_TOP, CRect rcBorders = CRect(0, 0, 0, 0),
                  UINT nID = AFX_IDW_TOOLBAR);
    // One button per id, ID_SEPARATOR a gap; a button shows its id's string
    // up to the first '\n' until SetButtonText gives another.
    BOOL SetButtons(const UINT* lpIDArray, int nIDCount);
    // Buttons and images from the toolbar resource of the id and the bitmap
    // of the same id (its cells left to right, one per button; the button
    // face grey of the bitmap, RGB(192, 192, 192), shows as the bar's face).
    // The buttons show their images; a button's tip is its id's string after
    // the '\n'. FALSE when the resource or its bitmap is missing.
    BOOL LoadToolBar(UINT nIDResource);
    BOOL LoadToolBar(LPCTSTR lpszResourceName);
    // The image strip alone (cells of the image size SetSizes gave).
    BOOL LoadBitmap(UINT nIDResource);
    BOOL SetBitmap(HBITMAP hbmImageWell);
    // Button and image sizes (default 23 x 22 and 16 x 15).
    void SetSizes(SIZE sizeButton, SIZE sizeImage);
    void SetButtonInfo(int nIndex, UINT nID, UINT nStyle, int iImage);
    void GetButtonInfo(int nIndex, UINT& nID, UINT& nStyle, int& iImage) const;
    // The tip text of the button (empty when none).
    CString GetButtonTip(int nIndex) const;
    CSize CalcFixedLayout(BOOL bStretch, BOOL bHorz) override;
    BOOL SetButtonText(int nIndex, LPCTSTR lpszText);
    CString GetButtonText(int nIndex) const;
    int CommandToIndex(UINT nIDFind) const;
    UINT GetItemID(int nIndex) const;
    UINT GetButtonStyle(int nIndex) const;
    void SetButtonStyle(int nIndex, UINT nStyle);
    void GetItemRect(int nIndex, LPRECT lpRect) const;
    int GetCount() const { return static_cast<int>(m_buttons.size()); }
    void OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler) override;
    // A click on the button: its command goes to the bar's frame.
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

protected:
    void LayoutItems() override;

private:
    struct Button {
        UINT id;
        UINT style;
        CString text;
        HWND h;
        int image = -1;             // cell of the strip, -1 none
        HBITMAP picture = nullptr;  // the cell as shown (owned)
    };
    void ShowImages();
    // The height a text line adds under the pictures (0 without texts).
    int TextLineHeight() const;
    std::vector<Button> m_buttons;
    HBITMAP m_strip = nullptr;  // owned
    CSize m_sizeButton{23, 22};
    CSize m_sizeImage{16, 15};
};
