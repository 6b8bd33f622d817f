#include <shell/ControlBars.h>

IMPLEMENT_DYNAMIC(CPaneBar, CSizingControlBarCF)

BEGIN_MESSAGE_MAP(CPaneBar, CSizingControlBarCF)
ON_WM_CREATE()
ON_WM_SIZE()
END_MESSAGE_MAP()

BOOL CPaneBar::Create(LPCTSTR lpszTitle, CWnd* pParent, UINT nID, DWORD dwStyle, BOOL bHasGripper, CSize szHorz,
                      CSize szVert, CSize szFloat) {
    if (!CSizingControlBarCF::Create(lpszTitle ? lpszTitle : "", pParent, szHorz, bHasGripper, nID, dwStyle))
        return FALSE;
    m_szHorz = szHorz;
    m_szVert = szVert;
    m_szFloat = szFloat;
    return TRUE;
}

int CPaneBar::OnCreate(LPCREATESTRUCT lpCreateStruct) {
    if (CSizingControlBarCF::OnCreate(lpCreateStruct) == -1) return -1;
    if (!CreatePane()) return -1;
    return 0;
}

void CPaneBar::OnSize(UINT nType, int cx, int cy) {
    CSizingControlBarCF::OnSize(nType, cx, cy);
    if (CDialog* pane = Pane(); pane && pane->m_hWnd) {
        // Below the title band and inside the sizing edge, so that the body
        // sized from the pane below fits the bar too.
        CRect rc = GetInsideRect();
        pane->MoveWindow(&rc, TRUE);
        // The pane's list or tree fills it.
        if (CWnd* body = pane->GetDlgItem(1001)) {
            CRect inner;
            pane->GetClientRect(&inner);
            if (pane->GetDlgItem(1001)->GetStyle() & (WS_BORDER | WS_VSCROLL)) body->MoveWindow(&inner, TRUE);
        }
    }
}
