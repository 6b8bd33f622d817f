/*
 * Runs the PTZ controls of a dialog: direction, zoom, focus and iris buttons, the speed slider,
 * and the preset and tour lists. Bind must come first, because it attaches the members to the
 * dialog's controls and most other methods do nothing until then. DisableAll and EnableOffered
 * then switch the controls to suit a camera model, and the Fill methods load the lists together
 * with tables that turn a list position into a number. Free functions supply the lookups by button
 * ID and find the model spec of a tile.
 */
#include <panes/PtzButtons.h>

#include <shell/Helpers.h>
#include <videowall/WndMonitor.h>
#include <zyvdpm/ZyvDPM.h>
#include <zyvdpm/ZyvModelSpec.h>

#include <algorithm>

namespace {
const PtzButtonBitmaps kBitmaps[15] = {
    {1214, 385, 387, 386}, {1215, 415, 417, 416}, {1216, 388, 390, 389}, {1217, 373, 375, 374}, {1218, 352, 354, 353},
    {1219, 376, 378, 377}, {1220, 379, 381, 380}, {1221, 412, 414, 413}, {1222, 382, 384, 383}, {1233, 418, 420, 419},
    {1234, 421, 334, 422}, {1231, 343, 345, 344}, {1232, 346, 348, 347}, {1229, 358, 360, 359}, {1230, 355, 357, 356},
};

struct PtzCodes {
    UINT nID;
    int press, release;
};
// Paired lens buttons share a release code: 1233 and 1234 press with 5 and 6, and both release
// with 9. Button 1218 has -1 for release, the same value the lookups return for an unknown ID.
const PtzCodes kCodes[15] = {
    {1214, 11, 0}, {1215, 1, 0},  {1216, 12, 0}, {1217, 3, 0},   {1218, 15, -1},
    {1219, 4, 0},  {1220, 13, 0}, {1221, 2, 0},  {1222, 14, 0},  {1233, 5, 9},
    {1234, 6, 9},  {1231, 7, 10}, {1232, 8, 10}, {1229, 16, 18}, {1230, 17, 18},
};
const PtzCodes* FindCodes(UINT nID) {
    for (const PtzCodes& c : kCodes)
        if (c.nID == nID) return &c;
    return nullptr;
}
}  // namespace

// Sets the slider to the position it already reports, and returns TRUE for a listed slider even
// when no CBitmapSlider object is attached. Other messages and IDs return FALSE, so the caller can
// go on handling them.
BOOL KeepSliderPosition(CWnd* pDialog, UINT message, WPARAM wParam, std::initializer_list<UINT> sliderIDs) {
    if (message != WM_BITMAPSLIDER_MOVING && message != WM_BITMAPSLIDER_MOVED) return FALSE;
    const UINT id = static_cast<UINT>(wParam);
    if (!pDialog || std::find(sliderIDs.begin(), sliderIDs.end(), id) == sliderIDs.end()) return FALSE;
    CWnd* w = pDialog->GetDlgItem(id);
    // FromHandlePermanent finds only objects really attached to the window, which is what the
    // dynamic_cast needs; a temporary CWnd would never be a CBitmapSlider.
    if (auto* slider = w ? dynamic_cast<CBitmapSlider*>(CWnd::FromHandlePermanent(w->GetSafeHwnd())) : nullptr)
        slider->SetPos(slider->GetPos());
    return TRUE;
}

// Picking an entry in the preset list counts the same as clicking the go button. All other
// controls react to a click alone.
PtzRowCommand ClassifyPtzRowCommand(UINT nID, UINT nCode) {
    if ((nID == IDC_PTZ_GO_PRESET && nCode == BN_CLICKED) || (nID == IDC_PTZ_PRESET && nCode == CBN_SELCHANGE))
        return PTZ_ROW_GO_PRESET;
    if (nCode != BN_CLICKED) return PTZ_ROW_NONE;
    switch (nID) {
    case IDC_PTZ_TOUR_START: return PTZ_ROW_TOUR;
    case IDC_PTZ_PRESET_SETUP: return PTZ_ROW_PRESET_SETUP;
    case IDC_PTZ_TOUR_SETUP: return PTZ_ROW_TOUR_SETUP;
    default: return PTZ_ROW_NONE;
    }
}

int PtzPressCode(UINT nID) {
    const PtzCodes* c = FindCodes(nID);
    return c ? c->press : -1;
}
int PtzReleaseCode(UINT nID) {
    const PtzCodes* c = FindCodes(nID);
    return c ? c->release : -1;
}

// Turns the model's abilities into one flag per button. Zoom, focus and iris each cover two
// buttons, so their query appears twice. The slider is offered as soon as one button is, and
// without permission the default PtzOffer is returned.
PtzOffer OfferedPtzControls(const CZyvModelPTZSpec& spec, bool allowed) {
    PtzOffer o;
    if (!allowed) return o;
    // In the order of kPtzButtonIDs: NW N NE W H E SW S SE, zoom, focus, iris.
    const BOOL offered[15] = {spec.EnableTopLeft(),    spec.EnableTop(),    spec.EnableTopRight(),
                              spec.EnableLeft(),       spec.EnableHome(),   spec.EnableRight(),
                              spec.EnableBottomLeft(), spec.EnableBottom(), spec.EnableBottomRight(),
                              spec.EnableZoom(),       spec.EnableZoom(),   spec.EnableFocus(),
                              spec.EnableFocus(),      spec.EnableIRIS(),   spec.EnableIRIS()};
    for (int i = 0; i < 15; ++i) {
        o.button[i] = offered[i] != FALSE;
        o.slider = o.slider || o.button[i];
    }
    return o;
}

const PtzButtonBitmaps* FindPtzButtonBitmaps(UINT nID) {
    for (const PtzButtonBitmaps& b : kBitmaps)
        if (b.nID == nID) return &b;
    return nullptr;
}

// Attaches the members to the dialog's controls once; later calls return at the first test, since
// a second subclassing of the same objects is not allowed.
void CPtzButtons::Bind(CWnd* pDialog) {
    if (m_bBound || !pDialog) return;
    for (int i = 0; i < 15; ++i) {
        m_btnPtz[i].SubclassDlgItem(kPtzButtonIDs[i], pDialog);
        // The result is used without a null test, so every ID in kPtzButtonIDs needs a row in
        // kBitmaps.
        const PtzButtonBitmaps* b = FindPtzButtonBitmaps(kPtzButtonIDs[i]);
        m_btnPtz[i].LoadBitmaps(b->nNormal, b->nPressed, 0, b->nDisabled);
    }
    for (size_t i = 0; i < std::size(kPtzCaptions); ++i)
        if (pDialog->GetDlgItem(kPtzCaptions[i].nID)) {
            m_captions[i].SubclassDlgItem(kPtzCaptions[i].nID, pDialog);
            const UINT b = kPtzCaptions[i].nBitmap;
            // One bitmap serves the normal, pressed and disabled states, so a caption looks the
            // same in each; 0 means no focus image.
            m_captions[i].LoadBitmaps(b, b, 0, b);
        }
    // The channel drawn opaque, the thumb without its corner colour; the
    // thumb's centre runs 7 pixels from the left to 16 from the right.
    m_sliderSpeed.SubclassDlgItem(IDC_PTZ_SPEED, pDialog);
    m_sliderSpeed.SetBitmapChannel(592, 594);
    m_sliderSpeed.SetBitmapThumb(427, 426, TRUE);
    m_sliderSpeed.SetMargin(7, 5, 16, 5);
    // The range comes before the position, so that 6, the top speed step, is valid when it is set.
    m_sliderSpeed.SetRange(0, 6);
    m_sliderSpeed.SetPos(6);
    m_comboPreset.SubclassDlgItem(IDC_PTZ_PRESET, pDialog);
    m_comboPreset.SetCurSel(0);
    m_comboTour.SubclassDlgItem(IDC_PTZ_TOUR, pDialog);
    // The preset and tour row starts hidden, apart from the preset list itself.
    for (UINT id : {IDC_PTZ_PRESET_SETUP, IDC_PTZ_TOUR_LABEL, IDC_PTZ_TOUR, IDC_PTZ_TOUR_SETUP, IDC_PTZ_GO_PRESET,
                    IDC_PTZ_TOUR_START})
        if (CWnd* w = pDialog->GetDlgItem(id)) w->ShowWindow(SW_HIDE);
    m_pDialog = pDialog;
    m_bBound = TRUE;
    // The tips: the fifteen buttons, the two labels and the row.
    static const std::pair<UINT, UINT> kTips[] = {
        {1214, 108}, {1215, 109}, {1216, 110}, {1217, 111}, {1218, 112}, {1219, 113}, {1220, 114}, {1221, 115},
        {1222, 116}, {1229, 117}, {1230, 118}, {1231, 119}, {1232, 120}, {1233, 121}, {1234, 122}, {1337, 562},
        {1196, 561}, {1504, 766}, {1339, 765}, {1334, 767}, {1505, 768}, {1506, 769},
    };
    if (m_tip.Create(pDialog)) {
        for (auto [id, text] : kTips)
            if (CWnd* w = pDialog->GetDlgItem(id)) {
                m_tip.AddTool(w, text);
                m_tipped.push_back(w);
            }
        m_tip.Activate(TRUE);
    }
}

// Places the controls from two column positions and a top edge. With y0 = 22, dy is 0 and the
// direction rows start at 70, 101 and 132; with y0 = 17, dy is -5 and they start at 65, 96 and
// 127. Controls the dialog lacks are skipped.
void CPtzButtons::Layout(int x0, int x1, int y0) {
    if (!m_bBound) return;
    CRect client;
    m_pDialog->GetClientRect(&client);
    auto place = [&](UINT id, int x, int y, int cx, int cy) {
        if (CWnd* w = m_pDialog->GetDlgItem(id)) w->MoveWindow(x, y, cx, cy, FALSE);
    };
    const int dy = y0 - 22;  // the window's rows; the pane's sit 5 pixels higher
    place(1587, x0 + 4, y0, 16, 16);
    // The clamp stops a narrow client area from giving a negative width: with x0 = 10, a width of
    // 200 gives 159 and a width of 30 gives 0.
    place(1586, x0 + 26, y0, std::max(0, client.Width() - (x0 + 26) - 5), 27);
    place(1585, x0 - 1, 50 + dy, std::max(0, client.Width() - 2 * (x0 - 1)), 1);
    static const UINT kDirections[3][3] = {{1214, 1215, 1216}, {1217, 1218, 1219}, {1220, 1221, 1222}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) place(kDirections[r][c], x1 + 32 * c, 70 + dy + 31 * r, 31, 30);
    place(1337, x0, 163 + dy, 82, 21);
    place(IDC_PTZ_SPEED, x1, 163 + dy, 95, 21);
    static const UINT kLens[2][3] = {{1233, 1231, 1229}, {1234, 1232, 1230}};
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c) place(kLens[r][c], x1 + 32 * c, 199 + dy + 31 * r, 31, 30);
    place(1196, x0, 275 + dy, 82, 21);
    // The lists take their closed height; their drop-downs open on their own.
    place(IDC_PTZ_PRESET, x1, 275 + dy, 95, 21);
    place(IDC_PTZ_PRESET_SETUP, x0, 297 + dy, 82, 21);
    place(IDC_PTZ_GO_PRESET, x1, 297 + dy, 95, 21);
    place(IDC_PTZ_TOUR_LABEL, x0, 337 + dy, 82, 21);
    place(IDC_PTZ_TOUR, x1, 337 + dy, 95, 21);
    place(IDC_PTZ_TOUR_SETUP, x0, 359 + dy, 82, 21);
    place(IDC_PTZ_TOUR_START, x1, 359 + dy, 95, 21);
    // The moves above do not repaint, so the whole dialog is redrawn once here.
    m_pDialog->Invalidate(FALSE);
}

void CPtzButtons::RelayTips(MSG* pMsg) {
    if (m_bBound && !m_tipped.empty()) RelayToolTip(pMsg, m_pDialog, m_tipped.data(), int(m_tipped.size()), &m_tip);
}

// Also puts both lists back on their first entry, so no choice from the previous camera stays
// visible.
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

// The entry from string 525 takes position 0, so texts[i] sits at position i + 1. The number
// tables count on this shift, and therefore on a list that does not sort its entries.
void CPtzButtons::FillList(CComboBox& list, const std::vector<CString>& texts) {
    if (!list.GetSafeHwnd()) return;
    list.ResetContent();
    CString none;
    none.LoadString(525);
    list.AddString(none);
    for (const CString& t : texts) list.AddString(t);
    list.SetCurSel(0);
}

// Returns 0 when the window is none of the fifteen buttons, or before Bind.
UINT CPtzButtons::ButtonOf(HWND hWnd) const {
    if (!m_bBound || !hWnd) return 0;
    for (int i = 0; i < 15; ++i)
        if (m_btnPtz[i].GetSafeHwnd() == hWnd) return kPtzButtonIDs[i];
    return 0;
}

// Only enables and never disables, so a change of camera needs DisableAll first. Returns TRUE if
// at least one button was enabled.
BOOL CPtzButtons::EnableOffered(const CZyvModelPTZSpec& spec, BOOL bAllowed) {
    if (!m_bBound) return FALSE;
    const PtzOffer o = OfferedPtzControls(spec, bAllowed != FALSE);
    BOOL any = FALSE;
    for (int i = 0; i < 15; ++i)
        if (o.button[i]) {
            m_btnPtz[i].EnableWindow(TRUE);
            any = TRUE;
        }
    if (o.slider) m_sliderSpeed.EnableWindow(TRUE);
    return any;
}

// NumberTexts(3) gives "1", "2" and "3"; zero or a negative count gives an empty vector, which
// leaves FillList with its first entry alone.
std::vector<CString> CPtzButtons::NumberTexts(int n) {
    std::vector<CString> texts;
    for (int i = 1; i <= n; ++i) {
        CString s;
        s.Format("%d", i);
        texts.push_back(s);
    }
    return texts;
}

// For cameras whose presets have no names: position and number are equal. Numbers are kept up to
// 128, and index 128 itself is written, so the table needs at least 129 entries.
void CPtzButtons::FillPresetNumbers(int nMaxPreset) {
    std::fill(std::begin(m_nPresetNumbers), std::end(m_nPresetNumbers), 0);
    for (int i = 1; i <= nMaxPreset && i <= 128; ++i) m_nPresetNumbers[i] = i;
    FillList(m_comboPreset, NumberTexts(nMaxPreset));
}

// Finds the model spec behind a tile, or null if the session is invalid or the device, model or
// channel is not known. For a recorder of this vendor all three come from the assigned camera, so
// the result describes the camera that is shown, not the recorder.
CZyvModelSpec* FindTileModelSpec(CWndMonitor* m) {
    if (!m || !CZyvSession::IsValidSession(m->GetSession())) return nullptr;
    const bool nvr = m->IsNVR() && m->IsZyvVendor();
    CZyvDP* dp = nvr ? m->NVRAssignDP() : m->GetDP();
    const int model = nvr ? m->NVRAssignModelID() : m->GetModelID();
    const int channel = nvr ? m->NVRAssignChannel() : m->GetChannel();
    if (!dp || model == kNoModelID || channel == 0) return nullptr;
    return dp->GetDPModelSpec().Get(model);
}

// Names and numbers must run in parallel. With numbers {4, 9}, position 1 gives 4 and position 2
// gives 9. Clearing the table first removes numbers left by a camera with more presets.
void CPtzButtons::FillPresets(const std::vector<CString>& names, const std::vector<int>& numbers) {
    FillList(m_comboPreset, names);
    std::fill(std::begin(m_nPresetNumbers), std::end(m_nPresetNumbers), 0);
    for (size_t i = 0; i < numbers.size() && i < 128; ++i) m_nPresetNumbers[i + 1] = numbers[i];
}

// Position 0 is the entry that stands for no choice, so it gives 0, as do positions beyond the
// table or without a number. Callers can treat 0 as nothing to go to.
int CPtzButtons::PresetNumberAt(int nPosition) const {
    if (nPosition < 1 || nPosition > 128) return 0;
    return m_nPresetNumbers[nPosition];
}

void CPtzButtons::FillTourNumbers(int nMaxTour) {
    std::fill(std::begin(m_nTourNumbers), std::end(m_nTourNumbers), 0);
    for (int i = 1; i <= nMaxTour && i <= 128; ++i) m_nTourNumbers[i] = i;
    FillList(m_comboTour, NumberTexts(nMaxTour));
}

// Works like FillPresets, with a table of its own, so tour and preset positions never mix.
void CPtzButtons::FillTours(const std::vector<CString>& names, const std::vector<int>& numbers) {
    FillList(m_comboTour, names);
    std::fill(std::begin(m_nTourNumbers), std::end(m_nTourNumbers), 0);
    for (size_t i = 0; i < numbers.size() && i < 128; ++i) m_nTourNumbers[i + 1] = numbers[i];
}

int CPtzButtons::TourNumberAt(int nPosition) const {
    if (nPosition < 1 || nPosition > 128) return 0;
    return m_nTourNumbers[nPosition];
}

// The button remains a member of this object, so the pointer must not be deleted or outlive it.
// Null means an unknown ID or that Bind has not run.
CBitmapButton* CPtzButtons::GetButton(UINT nID) {
    if (!m_bBound) return nullptr;
    for (int i = 0; i < 15; ++i)
        if (kPtzButtonIDs[i] == nID) return &m_btnPtz[i];
    return nullptr;
}
