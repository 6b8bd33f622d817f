// The event view window's grid and tile: a reduced copy of the main grid (at
// most 8 tiles, the same division geometry, a selected tile, no single-tile
// or panorama mode, no exchange by drag, no selection frame) and a tile that
// keeps the video tile's look. No operation registers an event-view tile with
// the plug-in manager, so the tiles show no video.
#pragma once

#include <videowall/MonitorRecords.h>

#include <mfc/afxwin.h>
#include <zyvdpm/ZyvDPM.h>

class CWndMonitorEventView : public CWnd, public CZyvNotification {
public:
    explicit CWndMonitorEventView(int nMonitorNumber);
    ~CWndMonitorEventView() override;

    void StopVideo();
    void CloseMonitor();
    BOOL IsNormalStatus() const { return m_nStatus >= 0 && m_nStatus <= 32; }
    void SetCaption(const char* text);

    tagMonitorConnectionInfo m_info;
    int m_nMonitorNumber;
    int m_nStatus = 0;
    BYTE m_bPressed = 0, m_bMouseDown = 0;
    CString m_strCaption, m_strTitle;
    COLORREF m_clrBack = 0x7D7D7D, m_clrText = 0xFFFFFF, m_clrBlink = 0x100772;
    BYTE m_bRenderShown = 0, m_bRegistered = 0, m_bCaptionShown = 0, m_bBlinkOn = 0;
    int m_nBlinkCounter = 0;
    CDC* GetBackBuffer() { return m_pMemDC; }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void RebuildBackBuffer(int width, int height);
    void ReleaseBackBuffer();
    void DrawInformation();
    CDC* m_pMemDC = nullptr;
    CBitmap* m_pBitmap = nullptr;
    CBitmap* m_pOldBitmap = nullptr;
    int m_nBufW = 0, m_nBufH = 0;
    int m_x = 0, m_y = 0, m_w = 0, m_h = 0;
};

class CWndMonitorManagerEventView : public CWnd {
public:
    CWndMonitorManagerEventView() = default;
    ~CWndMonitorManagerEventView() override;

    void CreateMonitors(int count);
    void SetDivision(int count);
    void DrawMonitorFrames(CDC* dc);
    void RecalcLayout();

    CWndMonitorEventView* m_pMonitors[8] = {};
    int m_nGapX = 2, m_nGapY = 2;
    int m_nCreated = 1;
    int m_nDivision = 1;
    int m_nSelected = 0;
    COLORREF m_clrFrame = 0xFFFFFF;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};
