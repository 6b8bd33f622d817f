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
    m_bBound = TRUE;
}

CBitmapButton* CPtzButtons::GetButton(UINT nID) {
    if (!m_bBound) return nullptr;
    for (int i = 0; i < 15; ++i)
        if (kPtzButtonIDs[i] == nID) return &m_btnPtz[i];
    return nullptr;
}
