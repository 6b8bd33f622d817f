// The "Recording Mode Manager" dialog (template 734).
#include <recording/RecordingModes.h>

#include <quorlan/CameraAssign.h>
#include <quorlan/MainFrame.h>
#include <quorlan/Quorlan.h>
#include <quorlan/UserPages.h>

#include <mfc/msgbox.h>
#include <mfc/paint.h>

#include <cstdio>

namespace {

CString ModesText(UINT id) {
    CString s;
    s.LoadString(id);
    return s;
}

// Looked up afresh on each call, so the dialog keeps no database pointer of its own. Without an
// application object it is null: FillCameraCombo then leaves the combo empty, and
// OnCameraSelChange finds no name and returns before it queries.
CADODataBase* ModesDatabase() { return GetQuorlanApp() ? GetQuorlanApp()->m_data.Setup() : nullptr; }

}  // namespace

// The list is fed on request: WM_CELLLIST_GETINFO asks for one cell and OnGetCellInfo answers from
// m_arrModes. The dialog sends WM_REC_UPDATE_BUTTONS to itself where the selected row may have
// changed or run out of range.
BEGIN_MESSAGE_MAP(CRecordingModeDlg2, CDialog)
ON_CBN_SELCHANGE(IDC_MODES_CAMERA, OnCameraSelChange)
ON_BN_CLICKED(IDC_MODES_ADD, OnAdd)
ON_BN_CLICKED(IDC_MODES_EDIT, OnEdit)
ON_BN_CLICKED(IDC_MODES_REMOVE, OnRemove)
ON_MESSAGE(WM_CELLLIST_GETINFO, OnGetCellInfo)
ON_MESSAGE(WM_CELLLIST_CLICK, OnCellClicked)
ON_MESSAGE(WM_REC_UPDATE_BUTTONS, OnUpdateButtons)
ON_WM_DESTROY()
END_MESSAGE_MAP()

CRecordingModeDlg2::CRecordingModeDlg2(CWnd* parent) : CDialog(IDD_REC_MODES, parent) {
    RegisterRecordingResources();
}

CRecordingModeDlg2::~CRecordingModeDlg2() {
    // Cleared only while it names this dialog, so the end of an older dialog does not unhook one
    // registered after it.
    if (theMainFrame && theMainFrame->m_pRecordingModeDlg == this) theMainFrame->m_pRecordingModeDlg = nullptr;
}

// Call this before the window is made, since OnInitDialog fills the page from these values through
// RefreshPage. cameraRow counts from 0 and CameraMappingNumber from 1, so row 2 means mapping
// number 3. With selectByMapping set, the mapping ID is applied after the row and wins.
void CRecordingModeDlg2::SetOpenInfo(BOOL selectByMapping, LONG cameraMappingId, int cameraRow) {
    m_bSelectByMapping = selectByMapping;
    m_nOpenCameraMappingID = cameraMappingId;
    m_nCameraRow = cameraRow;
}

void CRecordingModeDlg2::ShowDatabaseError(const CString& text) {
    ::MessageBox(GetSafeHwnd(), text, theWindowTitle, MB_OK | MB_ICONERROR);
}

BOOL CRecordingModeDlg2::OnInitDialog() {
    CDialog::OnInitDialog();
    HICON icon = AfxGetApp() ? AfxGetApp()->LoadIcon(IDI_REC_PROGRAM) : nullptr;
    SetIcon(icon, TRUE);
    SetIcon(icon, FALSE);
    LOGFONT lf{};
    lf.lfHeight = 13;
    lf.lfWeight = FW_NORMAL;
    std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", "Verdana");
    // A member, because WM_SETFONT passes only the handle and the list goes on using it; a local
    // font would be gone once this method returns.
    m_font.CreateFontIndirect(&lf);
    // The recorder image sets the 17-pixel row height.
    MakeDrawnImage(m_images, theListBackColour[0], [](CDC& dc) {
        CBrush body(RGB(70, 70, 80));
        CBrush* old = dc.SelectObject(&body);
        dc.Rectangle(1, 5, 16, 12);
        // The old brush goes back before body is destroyed, as a GDI object must not be deleted
        // while a DC has it selected.
        dc.SelectObject(old);
        dc.SetPixel(13, 8, RGB(0, 200, 0));
    });
    // The calls below work through the window handle that this attaches to m_list, so it has to
    // come first.
    m_list.SubclassDlgItem(IDC_MODES_LIST, this);
    m_list.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES | LVS_EX_SUBITEMIMAGES);
    m_list.EnableToolTips(TRUE);
    m_list.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(static_cast<HFONT>(m_font)), TRUE);
    m_list.SetBkColor(theListBackColour[0]);
    m_list.SetImageList(&m_images, LVSIL_SMALL);
    m_list.InsertColumn(0, ModesText(IDS_REC_COLOR), LVCFMT_CENTER, 90);
    m_list.InsertColumn(1, ModesText(IDS_REC_NAME), LVCFMT_LEFT, 210);
    m_list.InsertColumn(2, ModesText(IDS_REC_DESCRIPTION), LVCFMT_LEFT, 208);
    // m_arrModes is still empty here, so the range test in OnUpdateButtons disables Edit and
    // Remove whatever m_nSelectedMode holds.
    SendMessage(WM_REC_UPDATE_BUTTONS);
    RefreshPage();
    if (theMainFrame) {
        // Registered only once the combo and list are filled, so what the main frame does through
        // this pointer meets a finished page.
        theMainFrame->m_pRecordingModeDlg = this;
        theMainFrame->CheckCameraAssignment();
    }
    return TRUE;
}

// The main frame's pointer goes first, before the rows are dropped, so the frame no longer reaches
// a page that is being taken down.
void CRecordingModeDlg2::OnDestroy() {
    if (theMainFrame && theMainFrame->m_pRecordingModeDlg == this) theMainFrame->m_pRecordingModeDlg = nullptr;
    m_arrModes.clear();
    m_arrCameras.clear();
    CDialog::OnDestroy();
}

void CRecordingModeDlg2::FillCameraCombo() {
    auto* combo = static_cast<CComboBox*>(GetDlgItem(IDC_MODES_CAMERA));
    combo->ResetContent();
    m_arrCameras.clear();
    if (!ModesDatabase()) return;
    CRecordingData data(ModesDatabase());
    m_arrCameras = data.LoadCameraMappings(_NVRInfo.NVRID);
    // Rows read before a failure are dropped as well. The combo stays empty, and RefreshPage then
    // disables Add.
    if (data.Failed()) {
        ShowDatabaseError(data.LastError());
        m_arrCameras.clear();
    }
    for (const CAMERA_MAPPING_INFO& m : m_arrCameras) {
        // A mapping without a name gets no entry, because OnCameraSelChange finds the camera again
        // by its name.
        if (!m.Name[0]) continue;
        const int at = combo->AddString(m.Name);
        if (m.CameraMappingNumber == m_nCameraRow + 1) combo->SetCurSel(at);
    }
}

// Refills the combo and reloads the modes of the camera it ends on. OnCameraSelChange is called by
// hand because SetCurSel and SelectString do not send CBN_SELCHANGE.
void CRecordingModeDlg2::RefreshPage() {
    FillCameraCombo();
    auto* combo = static_cast<CComboBox*>(GetDlgItem(IDC_MODES_CAMERA));
    if (m_bSelectByMapping) {
        for (const CAMERA_MAPPING_INFO& m : m_arrCameras)
            if (m.CameraMappingID == m_nOpenCameraMappingID && m.Name[0]) {
                combo->SelectString(-1, m.Name);
                break;
            }
    }
    OnCameraSelChange();
    GetDlgItem(IDC_MODES_ADD)->EnableWindow(combo->GetCount() > 0);
}

void CRecordingModeDlg2::OnCameraSelChange() {
    auto* combo = static_cast<CComboBox*>(GetDlgItem(IDC_MODES_CAMERA));
    CString name;
    if (combo->GetCurSel() >= 0) combo->GetLBText(combo->GetCurSel(), name);
    // Reset before the checks, so each early return below leaves no camera chosen instead of the
    // previous one.
    m_nSelectedCameraMappingID = -1;
    if (name.IsEmpty()) return;
    CRecordingData data(ModesDatabase());
    LONG number = 0;
    const LONG id = data.FindCameraMappingId(_NVRInfo.NVRID, name, number);
    if (data.Failed()) {
        ShowDatabaseError(data.LastError());
        return;
    }
    // Only a positive ID counts as a mapping found; otherwise the chosen camera stays -1 and no
    // modes are read.
    if (id <= 0) return;
    m_nSelectedCameraMappingID = id;
    LoadModes();
}

void CRecordingModeDlg2::LoadModes() {
    CRecordingData data(ModesDatabase());
    std::vector<RECORDING_MODE_INFO> modes = data.LoadModes(_NVRInfo.NVRID, m_nSelectedCameraMappingID);
    if (data.Failed()) {
        // The list keeps what it showed; nothing read is used.
        ShowDatabaseError(data.LastError());
        return;
    }
    m_arrModes = std::move(modes);
    UpdateItemCount();
    // The selection is a row index, not a mode ID. With row 4 selected and three modes read, 4 >=
    // 3 resets it to -1 and the buttons are disabled; an index still in range is kept.
    if (m_nSelectedMode >= static_cast<int>(m_arrModes.size())) {
        m_nSelectedMode = -1;
        SendMessage(WM_REC_UPDATE_BUTTONS);
    }
}

// Call it after m_arrModes is replaced or shortened, so the list does not go on asking for rows
// that are gone.
void CRecordingModeDlg2::UpdateItemCount() { m_list.SetItemCount(static_cast<int>(m_arrModes.size())); }

LRESULT CRecordingModeDlg2::OnGetCellInfo(WPARAM, LPARAM lParam) {
    auto* c = reinterpret_cast<CListCellInfo*>(lParam);
    const int row = c->GetItem();
    // A request for a row past the end is left unanswered, as the array may have shrunk since the
    // list was given its count.
    if (row < 0 || row >= static_cast<int>(m_arrModes.size())) return 0;
    const RECORDING_MODE_INFO& m = m_arrModes[static_cast<size_t>(row)];
    switch (c->GetSubItem()) {
    case 0: {
        c->m_strText.Format("%d %d %d", static_cast<int>(m.ColorR), static_cast<int>(m.ColorG),
                            static_cast<int>(m.ColorB));
        const COLORREF colour = RGB(m.ColorR, m.ColorG, m.ColorB);
        // Position equals limit, so the bar fills the cell, and its text has the bar's own colour:
        // the cell shows a plain swatch. A mode of 200, 10, 30 still has the text "200 10 30".
        c->m_nProgressLimit = 10;
        c->m_nProgressPos = 10;
        c->m_clrProgressBar = colour;
        c->m_clrProgressText = colour;
        c->m_nProgressEdge = 15;
        break;
    }
    case 1: c->m_strText.Format("%s", m.Name); break;
    case 2: c->m_strText.Format("%s", m.Description); break;
    default: break;
    }
    c->m_clrText = GetSysColor(COLOR_WINDOWTEXT);
    c->m_clrBack = theListBackColour[0];
    c->m_clrSelText = c->m_clrFocusText = GetSysColor(COLOR_HIGHLIGHTTEXT);
    c->m_clrSelBack = c->m_clrSelBackNoFocus = c->m_clrFocusBack = GetSysColor(COLOR_HIGHLIGHT);
    return 0;
}

LRESULT CRecordingModeDlg2::OnCellClicked(WPARAM, LPARAM lParam) {
    const auto* click = reinterpret_cast<const CELLLIST_CLICKINFO*>(lParam);
    // Stored unchecked, since OnUpdateButtons, OnEdit and OnRemove each test the range themselves.
    // A null click record clears the selection.
    m_nSelectedMode = click ? click->nItem : -1;
    SendMessage(WM_REC_UPDATE_BUTTONS);
    return 0;
}

LRESULT CRecordingModeDlg2::OnUpdateButtons(WPARAM, LPARAM) {
    const bool selected = m_nSelectedMode >= 0 && m_nSelectedMode < static_cast<int>(m_arrModes.size());
    GetDlgItem(IDC_MODES_EDIT)->EnableWindow(selected);
    GetDlgItem(IDC_MODES_REMOVE)->EnableWindow(selected);
    return 0;
}

void CRecordingModeDlg2::OnAdd() {
    CAddRecordingModeDlg1 dlg(nullptr);
    dlg.SetOwner(this);
    dlg.DoModal();
}

void CRecordingModeDlg2::OnEdit() {
    if (m_nSelectedMode < 0 || m_nSelectedMode >= static_cast<int>(m_arrModes.size())) return;
    CRecordingData data(ModesDatabase());
    // A copy, not a reference: DoModal runs a message loop, and a reload of m_arrModes during it
    // would leave a reference dangling.
    const RECORDING_MODE_INFO mode = m_arrModes[static_cast<size_t>(m_nSelectedMode)];
    // The list is a snapshot, so the mode is looked up in the database before the dialog opens on
    // it.
    const bool exists = data.RecordingModeExists(mode.RecordingModeID);
    if (data.Failed()) {
        ShowDatabaseError(data.LastError());
        return;
    }
    if (!exists) return;
    CEditRecordingModeDlg1 dlg(nullptr);
    dlg.SetMode(this, mode);
    dlg.DoModal();
}

void CRecordingModeDlg2::OnRemove() {
    if (m_nSelectedMode < 0 || m_nSelectedMode >= static_cast<int>(m_arrModes.size())) return;
    // The copy is still needed after the row is erased, for the model and camera IDs in the notice
    // at the end.
    const RECORDING_MODE_INFO mode = m_arrModes[static_cast<size_t>(m_nSelectedMode)];
    CRecordingData data(ModesDatabase());
    const bool exists = data.RecordingModeExists(mode.RecordingModeID);
    if (data.Failed()) {
        ShowDatabaseError(data.LastError());
        return;
    }
    if (!exists) return;
    CString question;
    question.Format("%s %s?", ModesText(IDS_REC_REMOVE_MODE).GetString(), mode.Name);
    if (::MessageBox(GetSafeHwnd(), question, theWindowTitle, MB_OKCANCEL | MB_ICONQUESTION) != IDOK) return;
    if (!data.DeleteRecordingMode(mode.RecordingModeID)) {
        ShowDatabaseError(data.LastError());
        return;
    }
    // Erased only after the database has deleted the mode, so a refused delete leaves the row on
    // show.
    m_arrModes.erase(m_arrModes.begin() + m_nSelectedMode);
    UpdateItemCount();
    // The next mode moves up into the erased index and becomes the selected one. Removing index 2
    // of three modes leaves two, and 2 >= 2 clears the selection.
    if (m_nSelectedMode >= static_cast<int>(m_arrModes.size())) {
        m_nSelectedMode = -1;
        SendMessage(WM_REC_UPDATE_BUTTONS);
    }
    // Deleting a mode can take schedule slots with it, so the change is announced as one of the
    // schedule and the schedule page is refreshed.
    if (theMainFrame) {
        theMainFrame->NotifySetupChanged(
            kNoticeScheduleChanged, static_cast<DWORD>(CMainFrame::GetModelVendorCode(static_cast<DWORD>(mode.DeviceModelID))),
            static_cast<DWORD>(mode.CameraMappingID));
        theMainFrame->RefreshSchedulePage();
    }
}
