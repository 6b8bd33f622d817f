#include <shell/ControlBars.h>

#include <mfc/gdi.h>

IMPLEMENT_DYNAMIC(CPaneBar, CControlBar)

BEGIN_MESSAGE_MAP(CPaneBar, CControlBar)
    ON_WM_CREATE()
    ON_WM_SIZE()
    ON_WM_PAINT()
END_MESSAGE_MAP()

BOOL CPaneBar::Create(LPCTSTR lpszTitle, CWnd* pParent, UINT nID, DWORD dwStyle, CSize szHorz, CSize szVert,
                      CSize szFloat) {
    m_strTitle = lpszTitle ? lpszTitle : "";
    m_szHorz = szHorz;
    m_szVert = szVert;
    m_szFloat = szFloat;
    m_nBarSize = szVert.cx;
    if (!CreateBar(pParent, dwStyle, nID)) return FALSE;
    SetWindowText(m_strTitle);
    return TRUE;
}

CSize CPaneBar::CalcFixedLayout(BOOL bStretch, BOOL bHorz) {
    m_nBarSize = bHorz ? m_szHorz.cy : m_szVert.cx;
    return CControlBar::CalcFixedLayout(bStretch, bHorz);
}

int CPaneBar::OnCreate(LPCREATESTRUCT lpCreateStruct) {
    if (CControlBar::OnCreate(lpCreateStruct) == -1) return -1;
    if (!CreatePane()) return -1;
    return 0;
}

void CPaneBar::OnSize(UINT nType, int cx, int cy) {
    CControlBar::OnSize(nType, cx, cy);
    if (CDialog* pane = Pane(); pane && pane->m_hWnd) {
        CRect rc;
        GetClientRect(&rc);
        rc.top += TitleHeight();
        pane->MoveWindow(&rc, TRUE);
    }
}

void CPaneBar::OnPaint() {
    CPaintDC dc(this);
    if (m_strTitle.IsEmpty()) return;
    CRect rc;
    GetClientRect(&rc);
    rc.bottom = rc.top + TitleHeight();
    dc.FillSolidRect(&rc, RGB(212, 208, 200));
    dc.SetBkMode(TRANSPARENT);
    rc.left += 4;
    dc.DrawText(m_strTitle, &rc, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
}
