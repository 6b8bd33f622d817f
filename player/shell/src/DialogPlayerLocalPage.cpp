// The local page.
#include <playershell/DialogPlayerLocalPage.h>

#include <playershell/DialogPlayerControl.h>
#include <playershell/DialogTreePanel.h>
#include <playershell/SegmentQuery.h>
#include <playershell/PlayerHelpers.h>
#include <playershell/TalPlayerView.h>
#include <playershell/resource.h>

#include <playeradapters/DebugTrace.h>
#include <zyvcommon/Console.h>

#include <mfc/controls.h>
#include <mfc/filedlg.h>
#include <mfc/winuser.h>
#include <zyvisdk/ZyviFilePlayer.h>

#include <cstring>
#include <ctime>

// Runs a dialog page that plays recordings from local disk, either a backup file picked by the
// user or a segment found by querying the catalogue for a chosen device. Buttons lead to handlers
// that read a file's time range and channel masks, hand them to the shared player view, and then
// start the play there. The file path must put range, masks and cameras into the view before play
// starts. UpdateControls is the page's state machine: a handler finishes its step by passing a
// state number, which decides what the user may press next. The selection, camera block and
// catalogue are kept between handlers, so a query and a later play work on the same device.
BEGIN_MESSAGE_MAP(CDialogPlayerLocalPage, CDialog)
ON_BN_CLICKED(IDC_LP_SELECT_FILE, OnSelectFileClicked)
ON_BN_CLICKED(IDC_LP_STOP, OnStopClicked)
ON_BN_CLICKED(IDC_LP_NEW_QUERY, OnNewQueryClicked)
ON_BN_CLICKED(IDC_LP_NEW_QUERY2, OnNewQueryClicked)
ON_CBN_SELCHANGE(IDC_LP_TYPE, OnTypeSelChange)
ON_BN_CLICKED(IDC_LP_CHOOSE, OnChooseClicked)
ON_BN_CLICKED(IDC_LP_QUERY, OnQueryClicked)
ON_BN_CLICKED(IDC_LP_PLAY, OnPlayClicked)
END_MESSAGE_MAP()

namespace {

CDebugTrace s_trace;

// May give null, so callers test the result before use, or rely on a caller that already has.
CTalPlayerView* View() { return CTalPlayerView::Get(); }


CString LoadText(UINT id) {
    CString s;
    s.LoadString(id);
    return s;
}

}  // namespace

// The catalogue's time converter looks the view up on every call instead of capturing it, so the
// page can be built before a view exists. With no view the recorder time passes through
// unconverted.
CDialogPlayerLocalPage::CDialogPlayerLocalPage(CWnd* parent)
    : CDialog(IDD_LOCAL_PAGE, parent), m_catalog([](time_t t, int zone, int dst) {
          CTalPlayerView* v = View();
          return v ? v->RecorderTimeToLocal(t, zone, dst, 0) : t;
      }) {}
CDialogPlayerLocalPage::~CDialogPlayerLocalPage() = default;

// The base call comes first because SubclassDlgItem attaches to control windows that must already
// exist. State 0 is applied last, once the controls are set up.
BOOL CDialogPlayerLocalPage::OnInitDialog() {
    CDialog::OnInitDialog();
    InitLocalFilePageControls(this);
    SetDlgItemText(IDC_LP_CAMERA, "");
    m_fromTime.SubclassDlgItem(IDC_LP_FROM_TIME, this);
    m_toTime.SubclassDlgItem(IDC_LP_TO_TIME, this);
    m_fromTime.SetFormat("HH:mm:ss");
    m_toTime.SetFormat("HH:mm:ss");
    m_tree.SubclassDlgItem(IDC_LP_RESULTS, this);
    UpdateControls(0);
    return TRUE;
}

BOOL CDialogPlayerLocalPage::PreTranslateMessage(MSG* pMsg) {
    // Returning TRUE ends the message here, so a swallowed key never reaches the dialog's own
    // handling, such as Enter or Escape closing it.
    return IsLocalFilePageKeySwallowed(pMsg) ? TRUE : CDialog::PreTranslateMessage(pMsg);
}

void CDialogPlayerLocalPage::EnableItem(UINT id, bool on) {
    if (CWnd* c = GetDlgItem(id)) c->EnableWindow(on);
}

// Gives -1 both when the combo box is missing and when nothing is selected. That matches no type,
// so ApplyTypeCells then disables the time cells.
int CDialogPlayerLocalPage::TypeSelection() const {
    auto* type = static_cast<CComboBox*>(GetDlgItem(IDC_LP_TYPE));
    return type ? type->GetCurSel() : -1;
}

// Type 1 opens only the start date, type 2 the start date, start time and duration, and type 3
// only the duration. Other values open none. The end cells stay disabled for every type.
void CDialogPlayerLocalPage::ApplyTypeCells() {
    const int type = TypeSelection();
    EnableItem(IDC_LP_FROM_DATE, type == 1 || type == 2);
    EnableItem(IDC_LP_FROM_TIME, type == 2);
    EnableItem(IDC_LP_TO_DATE, false);
    EnableItem(IDC_LP_TO_TIME, false);
    EnableItem(IDC_LP_DURATION, type == 2 || type == 3);
}

// The state is stored in m_nState only after a known case has run; an unknown number returns early
// and leaves both the controls and the stored state alone.
void CDialogPlayerLocalPage::UpdateControls(int state) {
    CString camera;
    GetDlgItemText(IDC_LP_CAMERA, camera);
    // The camera field's text doubles as the record of whether a camera is chosen, so code that
    // clears or fills that field must do so before calling here.
    const bool chosen = !camera.IsEmpty();
    const bool cams = m_cameras.ChannelCount > 0;
    auto set = [this](std::initializer_list<UINT> ids, bool on) {
        for (UINT id : ids) EnableItem(id, on);
    };
    const std::initializer_list<UINT> deviceIds = {IDC_LP_DEVICE, IDC_LP_CHOOSE, IDC_LP_CAMERA};
    const std::initializer_list<UINT> timeIds = {IDC_LP_TYPE,    IDC_LP_FROM_DATE, IDC_LP_FROM_TIME,
                                                 IDC_LP_TO_DATE, IDC_LP_TO_TIME,   IDC_LP_DURATION};
    switch (state) {
    case 0:
        set(deviceIds, true);
        set(timeIds, false);
        set({IDC_LP_SELECT_FILE}, true);
        set({IDC_LP_NEW_QUERY, IDC_LP_NEW_QUERY2, IDC_LP_QUERY, IDC_LP_RESULTS, IDC_LP_STOP, IDC_LP_PLAY}, false);
        break;
    // Segment playing: only Stop and the second new-query button respond, so the results cannot be
    // changed or replayed until one of them is used.
    case 3:
        set(deviceIds, false);
        set(timeIds, false);
        set({IDC_LP_SELECT_FILE, IDC_LP_NEW_QUERY, IDC_LP_QUERY, IDC_LP_RESULTS, IDC_LP_PLAY}, false);
        set({IDC_LP_NEW_QUERY2, IDC_LP_STOP}, true);
        break;
    case 4:
    // State 13 follows a fresh selection and opens the type cells unconditionally. State 4 follows
    // a new query and opens them only if a camera is still shown; its Query button depends on the
    // camera block holding channels.
    case 13:
        set(deviceIds, true);
        if (chosen || state == 13) {
            EnableItem(IDC_LP_TYPE, state == 13 || chosen);
            // ApplyTypeCells does not touch the type box itself, which is why that box is enabled
            // separately just before.
            ApplyTypeCells();
        } else {
            set(timeIds, false);
        }
        set({IDC_LP_SELECT_FILE}, true);
        set({IDC_LP_NEW_QUERY, IDC_LP_NEW_QUERY2, IDC_LP_RESULTS, IDC_LP_STOP, IDC_LP_PLAY}, false);
        EnableItem(IDC_LP_QUERY, state == 13 || cams);
        break;
    // Query results ready: the list and Play open up, while the device and time fields lock so
    // that they keep matching the results on show.
    case 5:
        set(deviceIds, false);
        set(timeIds, false);
        set({IDC_LP_SELECT_FILE, IDC_LP_NEW_QUERY, IDC_LP_QUERY, IDC_LP_STOP}, false);
        set({IDC_LP_NEW_QUERY2, IDC_LP_RESULTS, IDC_LP_PLAY}, true);
        break;
    // A backup file is open. Here the first new-query button is the one enabled, where states 3
    // and 5 use the second; both run the same handler.
    case 10:
        set(deviceIds, false);
        set(timeIds, false);
        set({IDC_LP_SELECT_FILE, IDC_LP_NEW_QUERY2, IDC_LP_QUERY, IDC_LP_RESULTS, IDC_LP_STOP, IDC_LP_PLAY}, false);
        EnableItem(IDC_LP_NEW_QUERY, true);
        break;
    // A type change refreshes just the time cells, and only with a camera chosen; the other
    // controls keep what the previous state gave them.
    case 14:
        if (chosen) ApplyTypeCells();
        break;
    default: return;
    }
    m_nState = state;
}

// Shows the lowest channel set in the masks and returns true, or blanks both fields and returns
// false if none is set. The four masks are read as two pairs covering channels 1 to 128. With
// channels 5 and 9 set, the field shows 5, but the whole mask set is stored.
bool CDialogPlayerLocalPage::ShowSelectedCamera(const char* deviceName, const DWORD masks[4]) {
    SetDlgItemText(IDC_LP_CAMERA, "");
    // The static edge marks a filled field, so it is taken off first and put back only when a
    // channel is found.
    if (CWnd* c = GetDlgItem(IDC_LP_CAMERA)) c->ModifyStyleEx(WS_EX_STATICEDGE, 0);
    for (int k = 1; k <= 128; ++k) {
        if (!IsChannelInMask(k, masks, masks + 2)) continue;
        CString n;
        n.Format("%u", (unsigned)k);
        SetDlgItemText(IDC_LP_CAMERA, n);
        if (CWnd* c = GetDlgItem(IDC_LP_CAMERA)) c->ModifyStyleEx(0, WS_EX_STATICEDGE);
        SetDlgItemText(IDC_LP_DEVICE, deviceName ? deviceName : "");
        std::memcpy(m_selectMasks, masks, sizeof m_selectMasks);
        return true;
    }
    SetDlgItemText(IDC_LP_DEVICE, "");
    return false;
}

int CDialogPlayerLocalPage::GetDurationSeconds() const {
    return LocalFilePageDurationSeconds(const_cast<CDialogPlayerLocalPage*>(this));
}

void CDialogPlayerLocalPage::OnTypeChanged() {
    if (TypeSelection() == 1) {
        SYSTEMTIME from{}, to{};
        // A zeroed SYSTEMTIME is not a valid date, so a fixed day is filled in. The controls use
        // the format HH:mm:ss and show only the times, 00:00:00 and 23:59:59.
        from.wYear = to.wYear = 2000;
        from.wMonth = to.wMonth = 1;
        from.wDay = to.wDay = 1;
        to.wHour = 23;
        to.wMinute = 59;
        to.wSecond = 59;
        m_fromTime.SetTime(&from);
        m_toTime.SetTime(&to);
        if (auto* duration = static_cast<CComboBox*>(GetDlgItem(IDC_LP_DURATION))) duration->SetCurSel(6);
    }
    UpdateControls(14);
}

void CDialogPlayerLocalPage::OnSelectFile() {
    CString folder = GetModuleFolder();
    CString initial;
    // No separator is added between the two parts, so the module folder has to end with one.
    initial.Format("%sbackup/", (const char*)folder);
    CFileDialog dlg(TRUE, nullptr, nullptr, OFN_FILEMUSTEXIST | OFN_HIDEREADONLY, "Talvora Files (*.tal)|*.tal;||",
                    this);
    // The dialog structure keeps only the pointer, so the string must live until DoModal returns.
    dlg.m_ofn.lpstrInitialDir = initial;
    if (dlg.DoModal() != IDOK) return;
    OpenBackupFile(dlg.GetPathName());
}

BOOL CDialogPlayerLocalPage::ReadFileInfo(const char* path, unsigned kind) {
    // Clearing first keeps an error from an earlier file from being taken for this one's.
    m_readError.clear();
    if (kind != ZYVI_FILE_FORMAT_BACKUP) {
        m_readError = "not a backup file";
        return FALSE;
    }
    CTalPlayerView* v = View();
    const RecorderToLocal toLocal = [v](time_t t, int zone, int dst) {
        return v ? v->RecorderTimeToLocal(t, zone, dst, 0) : t;
    };
    if (!ReadBackupFileInfo(path, toLocal, &m_info, &m_readError)) {
        CDebugTrace::Trace(s_trace, "%s\n", m_readError.c_str());
        return FALSE;
    }
    return TRUE;
}

// Stops whatever plays, reads the file's header data, then either passes a Rifatron file on or
// sets up the view and plays. FALSE means no view or path, a wrong extension, an unreadable file
// or a refused timeline.
BOOL CDialogPlayerLocalPage::OpenBackupFile(const char* path) {
    CTalPlayerView* v = View();
    if (!v || !path) return FALSE;
    v->StopFilePlay();
    if (v->IsRifaFilePlaying()) v->StopRifaFilePlay();
    m_path = path;
    m_bBackupFile = ZyviHasExtension(path, ".tal") != FALSE;
    if (!m_bBackupFile) return FALSE;
    if (!ReadFileInfo(path, ZYVI_FILE_FORMAT_BACKUP)) return FALSE;
    // The Rifatron branch leaves before the view is given a range, since OpenRifaFile reads its
    // own and uses a different player.
    if (m_info.recorderCode == 1) return OpenRifaFile(path);
    // The length is the span between the two times: a start of 1000 and an end of 4600 give 3600
    // seconds.
    const int length = static_cast<int>(m_info.end - m_info.start);
    if (v->Control()) v->Control()->SetPlayRange(static_cast<int>(m_info.start), length, m_info.masks,
                                                 static_cast<int>(m_info.start));
    v->SetFileInfo(m_info.start, length, m_info.masks, m_info.zone, m_info.dst, m_info.correction);
    m_cameras = tagPlayerCameraBlock{};
    std::snprintf(m_cameras.DeviceName, sizeof m_cameras.DeviceName, "%s", m_info.deviceName.c_str());
    m_cameras.ChannelCount = static_cast<uint32_t>(m_info.channels.size());
    for (size_t i = 0; i < m_info.channels.size() && i < 16; ++i) {
        tagPlayerCameraEntry& e = m_cameras.Cameras[i];
        // Value264 takes the position in the list, while Channel takes the number read from the
        // file; the two can differ.
        e.Value264 = static_cast<int32_t>(i);
        e.Channel = m_info.channels[i].channel;
        std::snprintf(e.Name, sizeof e.Name, "%s", m_info.channels[i].camera.c_str());
    }
    v->SetChannelMasks(m_info.masks[0], m_info.masks[1], m_info.masks[2], m_info.masks[3]);
    v->ApplyCameraInfo(m_cameras);
    v->ApplyTileLayout();
    int family = 0;
    switch (m_info.recorderCode) {
    case ZYVI_TAL_TYPE_NVR: family = RECORDER_NVR; break;
    case 0x50001: family = 6; break;
    case 0x90001: family = 9; break;
    case 0x30001:
    case 0x30002: family = 4; break;
    default: break;
    }
    // A recorder code without a case leaves the family at 0. The page then shows the file as
    // opened and returns TRUE, but no timeline is requested and no play starts.
    if (!family) {
        UpdateControls(10);
        return TRUE;
    }
    v->SetRecorderType(family);
    // Play starts only after the timeline request answers 1; the recorder type is set before it.
    if (v->RequestFileTimeline(path, ZYVI_FILE_FORMAT_BACKUP) != 1) return FALSE;
    UpdateControls(10);
    v->StartFilePlay();
    return TRUE;
}

// A Rifatron-made file: its range and channels read here, its play the
// Rifatron SDK's file player's. A file that cannot be read or that the SDK
// refuses is shown to the user, and nothing plays.
BOOL CDialogPlayerLocalPage::OpenRifaFile(const char* path) {
    // Used without a null test because OpenBackupFile, which calls this, has already returned if
    // there was no view.
    CTalPlayerView* v = View();
    // OnStopPlay reads this type back to decide whether the Rifatron player must be stopped too.
    v->SetRecorderType(RECORDER_RIFATRON);
    if (!ReadRifaFileRange(path, &m_info, &m_readError)) return RifaFileError(path);
    const int length = static_cast<int>(m_info.end - m_info.start);
    v->SetCurrentQuery(0, static_cast<int>(m_info.start), static_cast<int>(m_info.end), length, 0);
    v->SetFileInfo(m_info.start, length, m_info.masks, 0, 0, 0);
    v->SetChannelMasks(m_info.masks[0], m_info.masks[1], m_info.masks[2], m_info.masks[3]);
    v->RefreshControlBarChannels();
    BYTE channels[16] = {};
    m_cameras = tagPlayerCameraBlock{};
    std::snprintf(m_cameras.DeviceName, sizeof m_cameras.DeviceName, "%s", m_info.deviceName.c_str());
    m_cameras.ChannelCount = static_cast<uint32_t>(m_info.channels.size());
    for (size_t i = 0; i < m_info.channels.size() && i < 16; ++i) {
        channels[i] = m_info.channels[i].channel;
        tagPlayerCameraEntry& e = m_cameras.Cameras[i];
        e.Value264 = static_cast<int32_t>(i);
        e.Channel = m_info.channels[i].channel;
        std::snprintf(e.Name, sizeof e.Name, "%s", m_info.channels[i].camera.c_str());
    }
    v->SetRifaFileChannels(channels, static_cast<int>(m_info.channels.size()));
    v->ApplyCameraInfo(m_cameras);
    v->ApplyTileLayout();
    if (!v->StartRifaFilePlay(path)) {
        m_readError = "The Rifatron file player cannot play this file.";
        return RifaFileError(path);
    }
    UpdateControls(10);
    return TRUE;
}

BOOL CDialogPlayerLocalPage::RifaFileError(const char* path) {
    CConsole::Trace("Connot open file: %s (%s)\n", m_readError.c_str(), path);
    // Drops whatever was read, so that the range of a failed file does not linger. The constant
    // FALSE lets OpenRifaFile report and return in one statement.
    m_info = LocalFileInfo{};
    ::MessageBox(m_hWnd, m_readError.c_str(), "", MB_OK | MB_ICONERROR);
    return FALSE;
}

void CDialogPlayerLocalPage::OnStopPlay() {
    if (CTalPlayerView* v = View()) {
        // A Rifatron play is paused and then stopped in its own player first; the ordinary stop
        // and the reset of the play state follow for every recorder type.
        if (v->GetRecorderType() == RECORDER_RIFATRON) {
            v->PausePlayback();
            v->StopRifaFilePlay();
        }
        v->StopFilePlay();
        if (v->Control()) v->Control()->SetPlayState(0);
    }
}

void CDialogPlayerLocalPage::OnSelectDevice() {
    CDialogTreePanel panel(this);
    CRect r;
    if (CWnd* b = GetDlgItem(IDC_LP_CHOOSE)) b->GetWindowRect(&r);
    // The panel hangs below the button with right edges aligned, 225 wide and 400 high. A button
    // ending at 500 across and 300 down gives a panel from 275 to 500 and from 300 to 700.
    panel.SetPopupRect(r.right - 225, r.bottom, r.right, r.bottom + 400);
    panel.SetSelectMode(2);
    // Cancelling leaves the earlier selection untouched, whereas confirming without a channel
    // clears it and shows a message.
    if (panel.DoModal() != IDOK) return;
    if (!SetSelection(panel.GetSelection(), panel.GetChannelMask()))
        ::MessageBox(m_hWnd, LoadText(362), "", MB_OK | MB_ICONINFORMATION);
}

BOOL CDialogPlayerLocalPage::SetSelection(const tagDeviceSelectInfo& selection, const DWORD masks[4]) {
    // Emptied up front so that a selection without channels leaves no device behind for a later
    // query.
    m_selection = tagDeviceSelectInfo{};
    if (!ShowSelectedCamera(selection.Name, masks)) {
        UpdateControls(0);
        return FALSE;
    }
    m_selection = selection;
    m_cameras = MakeCameraBlock(selection);
    if (CTalPlayerView* v = View()) {
        v->ApplyTileLayout();
        v->ApplyCameraInfo(m_cameras);
    }
    m_catalog.Clear();
    // Rows hold pointers that OnPlaySegment reads back as catalogue entries, so the tree is
    // emptied along with the catalogue.
    if (m_tree.m_hWnd) m_tree.DeleteAllItems();
    UpdateControls(13);
    return TRUE;
}

void CDialogPlayerLocalPage::OnQuery() {
    // The result serves two uses: 5 is also the page state for results, and 193 and 194 are also
    // the string ids of the messages shown. Other results change nothing on the page.
    const int r = QueryPageSegments(this, m_catalog, m_tree, m_selection, GetDurationSeconds());
    for (const std::string& t : m_catalog.m_traces) CDebugTrace::Trace(s_trace, "%s\n", t.c_str());
    if (r == 5) {
        UpdateControls(5);
        m_tree.SetFocus();
    } else if (r == 193 || r == 194) {
        ::MessageBox(m_hWnd, LoadText(r), "", MB_OK | MB_ICONINFORMATION);
    }
}

BOOL CDialogPlayerLocalPage::OnPlaySegment() {
    CTalPlayerView* v = View();
    const HTREEITEM item = m_tree.m_hWnd ? m_tree.GetSelectedItem() : nullptr;
    // Null if there is no tree window, no selected row or no data on the row; the next test covers
    // these together with a missing view.
    const auto* entry = item ? reinterpret_cast<const SegmentCatalogEntry*>(m_tree.GetItemData(item)) : nullptr;
    if (!v || !entry) return FALSE;
    std::string trace;
    const std::string path = ChooseSegmentPlayPath(*entry, &trace);
    if (!trace.empty()) CDebugTrace::Trace(s_trace, "%s\n", trace.c_str());
    SegmentFileInfo info;
    const RecorderToLocal toLocal = [v](time_t t, int zone, int dst) { return v->RecorderTimeToLocal(t, zone, dst, 0); };
    if (!ReadSegmentFileInfo(path.c_str(), toLocal, &info, &m_readError)) {
        CDebugTrace::Trace(s_trace, "%s\n", m_readError.c_str());
        return FALSE;
    }
    const int length = static_cast<int>(info.end - info.start);
    if (v->Control()) v->Control()->SetPlayRange(static_cast<int>(info.start), length, info.masks,
                                                 static_cast<int>(info.start));
    // Range, masks, zone and dst come from the segment file and the correction is 0, while the
    // cameras applied below are those of the device selection.
    v->SetFileInfo(info.start, length, info.masks, info.zone, info.dst, 0);
    v->SetChannelMasks(info.masks[0], info.masks[1], info.masks[2], info.masks[3]);
    v->ApplyTileLayout();
    v->ApplyCameraInfo(m_cameras);
    m_path = path;
    UpdateControls(3);
    v->SetRecorderType(RECORDER_NVR);
    if (v->RequestFileTimeline(path.c_str(), ZYVI_FILE_FORMAT_SEGMENT) != 1) return FALSE;
    return v->StartFilePlay() == 1;
}

// Drops the results and stops the play but keeps the device, camera and time choices, so the user
// can adjust them and query again. ResetPage is the one that forgets them.
void CDialogPlayerLocalPage::OnNewQuery() {
    m_catalog.Clear();
    if (m_tree.m_hWnd) m_tree.DeleteAllItems();
    if (CTalPlayerView* v = View()) {
        v->StopFilePlay();
        v->ClearMonitorsAndTimeline();
        if (v->Control()) v->Control()->ResetControls();
    }
    UpdateControls(4);
}

void CDialogPlayerLocalPage::ResetPage() {
    m_info = LocalFileInfo{};
    m_selection = tagDeviceSelectInfo{};
    m_cameras = tagPlayerCameraBlock{};
    std::memset(m_selectMasks, 0, sizeof m_selectMasks);
    m_path.clear();
    SetDlgItemText(IDC_LP_DEVICE, "");
    SetDlgItemText(IDC_LP_CAMERA, "");
    // Undoes the edge that ShowSelectedCamera put on, to match the emptied field.
    if (CWnd* c = GetDlgItem(IDC_LP_CAMERA)) c->ModifyStyleEx(WS_EX_STATICEDGE, 0);
    if (auto* type = static_cast<CComboBox*>(GetDlgItem(IDC_LP_TYPE))) type->SetCurSel(0);
    if (auto* duration = static_cast<CComboBox*>(GetDlgItem(IDC_LP_DURATION))) duration->SetCurSel(0);
    UpdateControls(0);
}
