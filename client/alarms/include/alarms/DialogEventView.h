// The floating event view: a grid of eight event tiles in its own window,
// its screen division chosen by commands 32850-32859, its placement kept per
// user and screens configuration (window type 8). Closing only hides it.
#pragma once

#include <clientdb/records.h>

#include <mfc/dialog.h>

class CWndMonitorManagerEventView;

class CDialogEventView : public CDialog {
public:
    enum { IDD = 1112 };
    enum { kWindowType = 8, kTiles = 8, kDefaultX = 140, kDefaultY = 140 };
    explicit CDialogEventView(CWnd* pParent = nullptr);
    ~CDialogEventView() override;

    // Places the window where the user left it on these screens; a first
    // show, or a place on no present screen, puts it at (140, 140).
    void RestorePlacement();
    void SavePlacement();
    // Saves the placement, clears the grid's selection and hides the window.
    afx_msg void OnClose();
    // Empties every connected tile.
    void StopAllVideo();
    BOOL DestroyWindow() override;

    CWndMonitorManagerEventView* GetGrid() const { return m_pGrid; }
    int m_nDivision = 8;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override { OnClose(); }
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnPaint();
    afx_msg void SetDivision(UINT nID);
    afx_msg LRESULT OnReturnZero(WPARAM, LPARAM);
    afx_msg HCURSOR OnQueryDragIcon();
    DECLARE_MESSAGE_MAP()

private:
    void FitGrid();
    CWndMonitorManagerEventView* m_pGrid = nullptr;
    HICON m_hIcon = nullptr;
    tagScreensInfo m_ScreensInfo{};
};
