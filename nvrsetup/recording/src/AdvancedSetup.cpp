// The advanced video settings of one recording of a mode (template 731).
#include <recording/RecordingModes.h>

#include <quorlan/Quorlan.h>
#include <quorlan/Texts.h>

#include <mfc/msgbox.h>

namespace {

CString AdvText(UINT id) {
    CString s;
    s.LoadString(id);
    return s;
}

// The bit-rate and I-frame edits take at most 30 characters.
constexpr UINT kAdvancedTextLimit = 30;
constexpr LONG kBitRateMin = 32, kBitRateMax = 4000;

}  // namespace

// Digits are summed in 64 bits and the result stops at 0x7FFFFFFF, so a long run of digits (the
// edits take up to 30) fails the callers' upper limits instead of wrapping into a small or
// negative number. "12a" gives 12; "" and "-5" give 0.
LONG LeadingNumber(const CString& text) {
    long long v = 0;
    for (const char* p = text.GetString(); *p >= '0' && *p <= '9'; ++p) {
        v = v * 10 + (*p - '0');
        // Tested after each digit, so v stays below about 21.5 billion and cannot overflow before
        // the return.
        if (v > 0x7FFFFFFF) return 0x7FFFFFFF;
    }
    return static_cast<LONG>(v);
}

// The first fault found is the one reported, the bit rate before the I-frame interval. An empty
// bit rate is refused even with bit-rate control off. An I-frame text without leading digits
// counts as 0.
UINT CheckAdvancedInput(bool bitRateControl, const CString& bitRate, const CString& iFrame) {
    if (bitRate.IsEmpty()) return IDS_REC_ENTER_BITRATE;
    if (bitRateControl) {
        const LONG v = LeadingNumber(bitRate);
        // The digit test is needed besides the range: LeadingNumber alone reads "64k" as 64, which
        // lies within 32..4000. Both limits are themselves accepted.
        if (!IsDigitString(bitRate) || v < kBitRateMin || v > kBitRateMax) return IDS_REC_BITRATE_RANGE;
    } else if (LeadingNumber(bitRate) > kMaxShortColumn) {
        // Stored in a 16-bit column even while bit-rate control is off.
        return IDS_REC_BITRATE_RANGE;
    }
    // The interval is read back as 16 bits.
    if (LeadingNumber(iFrame) > kMaxShortColumn) return IDS_REC_IFRAME_RANGE;
    return 0;
}

BEGIN_MESSAGE_MAP(CDialogAdvancedSetup1, CDialog)
ON_BN_CLICKED(IDC_ADV_BITRATE_CONTROL, OnBitrateControl)
END_MESSAGE_MAP()

CDialogAdvancedSetup1::CDialogAdvancedSetup1(CWnd* parent) : CDialog(IDD_REC_ADVANCED, parent) {
    // The template must be registered before the dialog window is created from it.
    RegisterRecordingResources();
}

// Must be called before the dialog is shown: the values wait in members until OnInitDialog puts
// them into the controls. The kind decides which of the two editor pointers is used, and the
// unnamed text is ignored.
void CDialogAdvancedSetup1::SetValues(CAddRecordingModeDlg1* addEditor, CEditRecordingModeDlg1* editEditor,
                                      BOOL bitRateControl, int kind, LONG bitRate, LONG iFrameInterval,
                                      int vendorCode, const CString&, const CString& resolution,
                                      const CString& quality, const CString& compression) {
    m_pAdd = addEditor;
    m_pEdit = editEditor;
    m_bBitRateControl = bitRateControl;
    m_nKind = kind;
    m_nBitRate = bitRate;
    m_nIFrame = iFrameInterval;
    m_nVendorCode = vendorCode;
    m_strResolution = resolution;
    m_strQuality = quality;
    m_strCompression = compression;
}

// Null for a kind outside 1..4, or when the matching pointer was not set. FillLists then leaves
// the lists empty, and OnOK closes without storing anything.
CRecordingModeEditor* CDialogAdvancedSetup1::Editor() const {
    if (m_nKind == 1 || m_nKind == 2) return m_pAdd;
    if (m_nKind == 3 || m_nKind == 4) return m_pEdit;
    return nullptr;
}

void CDialogAdvancedSetup1::Enable(UINT id, bool on) {
    if (CWnd* w = GetDlgItem(id)) w->EnableWindow(on ? TRUE : FALSE);
}

BOOL CDialogAdvancedSetup1::OnInitDialog() {
    CDialog::OnInitDialog();
    HICON icon = AfxGetApp() ? AfxGetApp()->LoadIcon(IDI_REC_PROGRAM) : nullptr;
    SetIcon(icon, TRUE);
    SetIcon(icon, FALSE);
    static_cast<CEdit*>(GetDlgItem(IDC_ADV_BITRATE))->LimitText(kAdvancedTextLimit);
    static_cast<CEdit*>(GetDlgItem(IDC_ADV_IFRAME))->LimitText(kAdvancedTextLimit);
    CheckDlgButton(IDC_ADV_BITRATE_CONTROL, m_bBitRateControl ? BST_CHECKED : BST_UNCHECKED);
    // Setting the check by program sends no click, so the handler is called by hand. It must run
    // before EnableByVendor: for vendor code 6 with the control off it enables the quality list,
    // which the vendor step then has to disable again.
    OnBitrateControl();
    CString s;
    s.Format("%d", static_cast<int>(m_nBitRate));
    SetDlgItemText(IDC_ADV_BITRATE, s);
    s.Format("%d", static_cast<int>(m_nIFrame));
    SetDlgItemText(IDC_ADV_IFRAME, s);
    EnableByVendor();
    FillLists();
    return TRUE;
}

// Only disables, so what OnBitrateControl turned off stays off. The three listed vendor codes also
// lose the check box itself, so no later click can enable their quality list again.
void CDialogAdvancedSetup1::EnableByVendor() {
    auto off = [&](std::initializer_list<UINT> ids) {
        for (UINT id : ids) Enable(id, false);
    };
    const std::initializer_list<UINT> bitRate = {IDC_ADV_BITRATE_CONTROL, IDC_ADV_BITRATE, IDC_ADV_IFRAME, IDC_ADV_BITRATE_LABEL,
                          IDC_ADV_IFRAME_LABEL};
    switch (m_nVendorCode) {
    case 2:
        off(bitRate);
        off({IDC_ADV_COMPRESSION_LABEL, IDC_ADV_COMPRESSION});
        break;
    case 6:
        off(bitRate);
        off({IDC_ADV_QUALITY, IDC_ADV_QUALITY_LABEL});
        break;
    case 15:
        off(bitRate);
        off({IDC_ADV_QUALITY, IDC_ADV_QUALITY_LABEL, IDC_ADV_COMPRESSION_LABEL, IDC_ADV_COMPRESSION});
        break;
    default: break;
    }
}

void CDialogAdvancedSetup1::FillLists() {
    CRecordingModeEditor* editor = Editor();
    const MODEL_VIDEO_INFO* v = editor ? editor->ModelVideo() : nullptr;
    // Without an editor or a capability entry the lists stay empty, and the texts read from them
    // in OnOK are empty too.
    if (!v) return;
    auto* resolution = static_cast<CComboBox*>(GetDlgItem(IDC_ADV_RESOLUTION));
    if (v->Resolution && !v->Resolutions.empty()) {
        for (const VIDEO_OPTION_INFO& o : v->Resolutions) {
            const int at = resolution->AddString(o.Name);
            // A text kept from before wins; the model's default is used only when that text is
            // empty. If neither matches an entry, nothing is selected here.
            if (m_strResolution.IsEmpty() ? o.Value == v->ResolutionDefault : m_strResolution == o.Name)
                resolution->SetCurSel(at);
        }
    }
    auto* quality = static_cast<CComboBox*>(GetDlgItem(IDC_ADV_QUALITY));
    if (v->Quality && v->QualityStart <= v->QualityEnd) {
        const auto& names = QualityNames(m_nVendorCode);
        for (LONG q = v->QualityStart; q <= v->QualityEnd; ++q) {
            // A quality value without a name becomes an empty entry instead of an index past the
            // table, for example value 5 when the vendor has five names (0..4).
            const CString text = q >= 0 && q < static_cast<LONG>(names.size()) ? names[static_cast<size_t>(q)] : "";
            const int at = quality->AddString(text);
            if (m_strQuality.IsEmpty() ? q == v->QualityDefault : m_strQuality == text) quality->SetCurSel(at);
        }
    }
    auto* compression = static_cast<CComboBox*>(GetDlgItem(IDC_ADV_COMPRESSION));
    if (v->Compression && v->CompressionStart <= v->CompressionEnd) {
        const std::vector<LONG> choices = CompressionChoices(v->CompressionStart, v->CompressionEnd);
        for (LONG c : choices) {
            CString t;
            t.Format("%d", static_cast<int>(c));
            compression->AddString(t);
        }
        // The default need not be one of the listed steps, so it goes through CompressionEntryFor,
        // while a kept text must match an entry exactly. A result of -1 from either search leaves
        // the list without a selection.
        if (m_strCompression.IsEmpty()) compression->SetCurSel(CompressionEntryFor(choices, v->CompressionDefault));
        else compression->SetCurSel(compression->FindStringExact(-1, m_strCompression));
    }
}

// Bit rate and quality exclude each other: checking the box enables the first and disables the
// second. The disabled edit keeps its text, which OnOK still reads and checks.
void CDialogAdvancedSetup1::OnBitrateControl() {
    const bool on = IsDlgButtonChecked(IDC_ADV_BITRATE_CONTROL) == BST_CHECKED;
    Enable(IDC_ADV_BITRATE, on);
    Enable(IDC_ADV_BITRATE_LABEL, on);
    Enable(IDC_ADV_QUALITY, !on);
    Enable(IDC_ADV_QUALITY_LABEL, !on);
}

// Checks the two texts first and copies into the editor's set only when both pass, so a refusal
// leaves that set untouched and the dialog open. Nothing is written to the database here; the
// values go no further than the editor.
void CDialogAdvancedSetup1::OnOK() {
    CString bitRate, iFrame;
    GetDlgItemText(IDC_ADV_BITRATE, bitRate);
    GetDlgItemText(IDC_ADV_IFRAME, iFrame);
    const bool control = IsDlgButtonChecked(IDC_ADV_BITRATE_CONTROL) == BST_CHECKED;
    if (const UINT problem = CheckAdvancedInput(control, bitRate, iFrame)) {
        ::MessageBox(GetSafeHwnd(), AdvText(problem), theWindowTitle, MB_OK | MB_ICONEXCLAMATION);
        // Both bit-rate messages lead back to the bit-rate edit; only the interval message moves
        // the focus to the I-frame edit.
        const UINT focus = problem == IDS_REC_IFRAME_RANGE ? IDC_ADV_IFRAME : IDC_ADV_BITRATE;
        SetDlgItemText(IDC_ADV_BITRATE, bitRate);
        SetDlgItemText(IDC_ADV_IFRAME, iFrame);
        GotoDlgCtrl(GetDlgItem(focus));
        return;
    }
    auto selected = [&](UINT id) {
        auto* c = static_cast<CComboBox*>(GetDlgItem(id));
        CString s;
        // The current selection is -1 when nothing is chosen or the list is empty; the text then
        // stays empty.
        if (c->GetCurSel() >= 0) c->GetLBText(c->GetCurSel(), s);
        return s;
    };
    if (CRecordingModeEditor* editor = Editor()) {
        // A reference into the editor, so the assignments below change its normal set (kinds 1 and
        // 3) or alarm set (2 and 4) directly.
        ADVANCED_VIDEO_SET& set = editor->AdvancedSet(m_nKind);
        set.BitRateUse = control ? 1 : 0;
        // Kept even while bit-rate control is off; BitRateUse records whether the control was
        // checked.
        set.BitRate = LeadingNumber(bitRate);
        set.IFrameInterval = LeadingNumber(iFrame);
        set.Resolution = selected(IDC_ADV_RESOLUTION);
        set.Quality = selected(IDC_ADV_QUALITY);
        set.Compression = selected(IDC_ADV_COMPRESSION);
        // This dialog has no control for the video format, so the set's text for it is cleared.
        set.VideoFormat.Empty();
    }
    EndDialog(IDOK);
}
