// The stream statistics window.
#include <videowall/DialogZyvStatic.h>

#include <mfc/resource.h>

namespace {
using namespace zyv::res;
const Source& Resources() {
    static const Source source = {
        {},
        {{1132,
          "ZyvStatic",
          DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU,
          0,
          0,
          250,
          150,
          "MS Sans Serif",
          8,
          {GroupBox("Select Channel", IDC_STATIC, 7, 7, 236, 60),
           LText("Accumulated", IDC_STATIC, 60, 17, 70, 8),
           LText("Lastest 1 sec.", IDC_STATIC, 150, 17, 70, 8),
           LText("Rend", IDC_STATIC, 14, 28, 40, 8),
           LText("", 1640, 60, 28, 80, 8),
           LText("", 1644, 150, 28, 80, 8),
           LText("Decode", IDC_STATIC, 14, 40, 40, 8),
           LText("", 1641, 60, 40, 80, 8),
           LText("", 1646, 150, 40, 80, 8),
           LText("Recv", IDC_STATIC, 14, 52, 40, 8),
           LText("", 1642, 60, 52, 80, 8),
           LText("", 1647, 150, 52, 80, 8),
           GroupBox("All Channel", IDC_STATIC, 7, 72, 236, 52),
           LText("Rend", IDC_STATIC, 14, 84, 40, 8),
           LText("", 1643, 60, 84, 80, 8),
           LText("", 1645, 150, 84, 80, 8),
           LText("Decode", IDC_STATIC, 14, 96, 40, 8),
           LText("", 1648, 60, 96, 80, 8),
           LText("", 1650, 150, 96, 80, 8),
           LText("Recv", IDC_STATIC, 14, 108, 40, 8),
           LText("", 1649, 60, 108, 80, 8),
           LText("", 1651, 150, 108, 80, 8),
           DefPushButton("OK", IDOK, 193, 129, 50, 14)}}},
    };
    return source;
}
}  // namespace

void RegisterZyvStaticResources() {
    static bool done = false;
    if (done) return;
    done = true;
    zyv::res::Register(&Resources());
}

CDialogZyvStatic::CDialogZyvStatic(CWnd* parent) : CDialog(IDD, parent) { RegisterZyvStaticResources(); }

void CDialogZyvStatic::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    for (int i = 0; i < 12; ++i) DDX_Text(pDX, 1640 + i, m_values[i]);
}

BOOL CDialogZyvStatic::OnInitDialog() {
    CDialog::OnInitDialog();
    if (!m_nTimer) m_nTimer = SetTimer(1, 1000);
    return TRUE;
}

LRESULT CDialogZyvStatic::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_TIMER && wParam == 1) {
        UpdateData(FALSE);
        ++m_nRefreshes;
        return CDialog::WindowProc(message, wParam, lParam);
    }
    if (message == WM_DESTROY) {
        LRESULT r = CDialog::WindowProc(message, wParam, lParam);
        if (m_nTimer) KillTimer(m_nTimer);
        m_nTimer = 0;
        return r;
    }
    return CDialog::WindowProc(message, wParam, lParam);
}
