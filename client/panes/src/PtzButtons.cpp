#include <panes/PtzButtons.h>

namespace {
const PtzButtonBitmaps kBitmaps[15] = {
    {1214, 385, 387, 386}, {1215, 415, 417, 416}, {1216, 388, 390, 389}, {1217, 373, 375, 374},
    {1218, 352, 354, 353}, {1219, 376, 378, 377}, {1220, 379, 381, 380}, {1221, 412, 414, 413},
    {1222, 382, 384, 383}, {1233, 418, 420, 419}, {1234, 421, 334, 422}, {1231, 343, 345, 344},
    {1232, 346, 348, 347}, {1229, 358, 360, 359}, {1230, 355, 357, 356},
};
}  // namespace

const PtzButtonBitmaps* FindPtzButtonBitmaps(UINT nID) {
    for (const PtzButtonBitmaps& b : kBitmaps)
        if (b.nID == nID) return &b;
    return nullptr;
}

void CPtzButtons::Bind(CWnd* pDialog) {
    if (m_bBound || !pDialog) return;
    for (int i = 0; i < 15; ++i) {
        m_btnPtz[i].SubclassDlgItem(kPtzButtonIDs[i], pDialog);
        const PtzButtonBitmaps* b = FindPtzButtonBitmaps(kPtzButtonIDs[i]);
        m_btnPtz[i].LoadBitmaps(b->nNormal, b->nPressed, 0, b->nDisabled);
    }
    m_sliderSpeed.SubclassDlgItem(IDC_PTZ_SPEED, pDialog);
    m_sliderSpeed.SetRange(0, 6);
    m_sliderSpeed.SetPos(6);
    m_comboPreset.SubclassDlgItem(IDC_PTZ_PRESET, pDialog);
    m_comboPreset.SetCurSel(0);
    m_comboTour.SubclassDlgItem(IDC_PTZ_TOUR, pDialog);
    for (UINT id : {IDC_PTZ_PRESET_SETUP, IDC_PTZ_TOUR_LABEL, IDC_PTZ_TOUR, IDC_PTZ_TOUR_SETUP, IDC_PTZ_GO_PRESET,
                    IDC_PTZ_TOUR_START})
        if (CWnd* w = pDialog->GetDlgItem(id)) w->ShowWindow(SW_HIDE);
    m_pDialog = pDialog;
    m_bBound = TRUE;
}

void CPtzButtons::DisableAll() {
    if (!m_bBound) return;
    for (CBitmapButton& b : m_btnPtz) b.EnableWindow(FALSE);
    m_sliderSpeed.EnableWindow(FALSE);
    for (CComboBox* list : {&m_comboPreset, &m_comboTour}) {
        list->SetCurSel(0);
        list->EnableWindow(FALSE);
    }
    for (UINT id : {IDC_PTZ_PRESET_SETUP, IDC_PTZ_GO_PRESET, IDC_PTZ_TOUR_SETUP, IDC_PTZ_TOUR_START})
        if (CWnd* w = m_pDialog->GetDlgItem(id)) w->EnableWindow(FALSE);
}

void CPtzButtons::FillList(CComboBox& list, const std::vector<CString>& texts) {
    if (!list.GetSafeHwnd()) return;
    list.ResetContent();
    CString none;
    none.LoadString(525);
    list.AddString(none);
    for (const CString& t : texts) list.AddString(t);
    list.SetCurSel(0);
}

CBitmapButton* CPtzButtons::GetButton(UINT nID) {
    if (!m_bBound) return nullptr;
    for (int i = 0; i < 15; ++i)
        if (kPtzButtonIDs[i] == nID) return &m_btnPtz[i];
    return nullptr;
}
