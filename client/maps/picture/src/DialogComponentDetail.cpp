// The component details dialog and its template.
#include "mappicture/DialogComponentDetail.h"

#include <mfc/resource.h>

#include <cstring>

namespace {
using namespace zyv::res;

// Shows a small modal box with two label and value rows for one component. A static object
// registers the dialog template when the program starts, so that the box can be built from its
// IDD. The caption and the four strings have to be set before the dialog opens, because the base
// OnInitDialog runs DoDataExchange, which copies them into the controls.
const Source& Resources() {
    static const Source s{
        {},
        {{103,
          "Детали компонентов",
          DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU,
          0,
          0,
          220,
          74,
          "MS Sans Serif",
          8,
          {LText("Имя устройства:", IDC_DETAIL_LABEL1, 10, 12, 70, 8),
           LText("", IDC_DETAIL_VALUE1, 84, 12, 128, 8),
           LText("Имя компонента:", IDC_DETAIL_LABEL2, 10, 30, 70, 8),
           LText("", IDC_DETAIL_VALUE2, 84, 30, 128, 8),
           DefPushButton("OK", IDC_DETAIL_OK, 85, 52, 50, 14)}}},
        {},
        {},
        {},
        {}};
    return s;
}
struct Registrar {
    Registrar() { Register(&Resources()); }
} s_registrar;
}  // namespace

BEGIN_MESSAGE_MAP(CDialogComponentDetail, CDialog)
ON_BN_CLICKED(IDC_DETAIL_OK, OnClose1054)
END_MESSAGE_MAP()

CDialogComponentDetail::CDialogComponentDetail(CWnd* pParent) : CDialog(IDD, pParent) {}

BOOL CDialogComponentDetail::OnInitDialog() {
    CDialog::OnInitDialog();
    // An empty caption keeps the title of the template.
    if (!m_strCaption.IsEmpty()) SetWindowText(m_strCaption);
    LOGFONT lf{};
    lf.lfHeight = 13;
    lf.lfWeight = FW_SEMIBOLD;
    std::strcpy(lf.lfFaceName, "MS Sans Serif");
    // The font is kept outside this function because a control given WM_SETFONT uses the handle
    // without owning it; a local font would be destroyed while the values still draw with it.
    m_font.CreateFontIndirect(&lf);
    for (UINT id : {IDC_DETAIL_VALUE1, IDC_DETAIL_VALUE2})
        if (CWnd* w = GetDlgItem(id)) w->SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(static_cast<HFONT>(m_font)), TRUE);
    return TRUE;
}

void CDialogComponentDetail::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_DETAIL_LABEL1, m_strLabel1);
    DDX_Text(pDX, IDC_DETAIL_VALUE1, m_strValue1);
    DDX_Text(pDX, IDC_DETAIL_LABEL2, m_strLabel2);
    DDX_Text(pDX, IDC_DETAIL_VALUE2, m_strValue2);
}

// Ends the box without UpdateData, so the strings are not read back from the controls.
void CDialogComponentDetail::OnClose1054() { EndDialog(IDOK); }
