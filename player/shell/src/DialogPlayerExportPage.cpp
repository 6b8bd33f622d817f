// The export page.
#include <playershell/DialogPlayerExportPage.h>

#include <playershell/DialogPlayerControl.h>
#include <playershell/DialogTreePanel.h>
#include <playershell/SegmentQuery.h>
#include <playershell/PlayerHelpers.h>
#include <playershell/TalPlayer.h>
#include <playershell/TalPlayerView.h>
#include <playershell/WndPlayerMonitor.h>
#include <playershell/WndPlayerMonitorManager.h>
#include <playershell/resource.h>

#include <playeradapters/DebugTrace.h>

#include <mfc/controls.h>
#include <mfc/filedlg.h>
#include <mfc/msgbox.h>
#include <mfc/winuser.h>
#include <zyvisdk/ZyviFilePlayer.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

// Converts a recording to an AVI file, taking it either from a .tal backup file or from a segment
// found by a query. Opening a file or selecting a result fills the hidden source box and file
// name, which the start of a conversion reads back. StartConversion gives the view the range and
// camera; StartAviConversion then opens the output, starts the frame stage and last the file
// player. Finishing, cancelling and refusal all end the frame stage before the output.
// UpdateControls enables the controls for each step and keeps the state in m_nState.
BEGIN_MESSAGE_MAP(CDialogPlayerExportPage, CDialog)
ON_BN_CLICKED(IDC_LP_SELECT_FILE, OnSelectFileClicked)
ON_BN_CLICKED(IDC_EP_START, OnStartClicked)
ON_BN_CLICKED(IDC_EP_CANCEL, OnCancelClicked)
ON_BN_CLICKED(IDC_LP_NEW_QUERY, OnNewQueryClicked)
ON_BN_CLICKED(IDC_LP_NEW_QUERY2, OnNewQueryClicked)
ON_BN_CLICKED(IDC_EP_PREVIEW, OnPreviewClicked)
ON_MESSAGE(WM_EXPORT_PROGRESS, OnProgress)
ON_BN_CLICKED(IDC_LP_CHOOSE, OnChooseClicked)
ON_BN_CLICKED(IDC_LP_QUERY, OnQueryClicked)
ON_NOTIFY(TVN_SELCHANGED, IDC_EP_RESULTS, OnResultChanged)
END_MESSAGE_MAP()

namespace {

CDebugTrace s_trace;

// Null when there is no view, so each caller tests the result.
CTalPlayerView* View() { return CTalPlayerView::Get(); }

CString LoadText(UINT id) {
    CString s;
    s.LoadString(id);
    return s;
}

// The pictures still on their way to the file when the source ends are
// written first; a tile decodes them in far less than this.
constexpr DWORD kDrainWaitMs = 60000;

// Several recorder codes can share a family: 0x30001 and 0x30002 both give 4. An unknown code
// gives 0, and OpenBackupFile then leaves the view's recorder type alone.
int FamilyOfRecorderCode(DWORD code) {
    switch (code) {
    case 1: return RECORDER_RIFATRON;
    case 0x30001:
    case 0x30002: return 4;
    case 0x50001: return 6;
    case 0x90001: return 9;
    case ZYVI_TAL_TYPE_NVR: return RECORDER_NVR;
    default: return 0;
    }
}

}  // namespace

CDialogPlayerExportPage::CDialogPlayerExportPage(CWnd* parent)
    : CDialog(IDD_EXPORT_PAGE, parent), m_catalog([](time_t t, int zone, int dst) {
          // The view is looked up at each conversion and not when the page is built, so the page
          // can exist before it. Without a view the time passes unchanged.
          CTalPlayerView* v = View();
          return v ? v->RecorderTimeToLocal(t, zone, dst, 0) : t;
      }) {}

CDialogPlayerExportPage::~CDialogPlayerExportPage() {
    // The frame stage was given a pointer to the writer inside m_export, so it has to end before
    // the export is cancelled.
    m_frames.End();
    m_export.Cancel(0);
}

BOOL CDialogPlayerExportPage::OnInitDialog() {
    CDialog::OnInitDialog();
    InitLocalFilePageControls(this);
    // Among the hidden radio buttons' ids, 1488 is this page's preview box.
    if (CWnd* preview = GetDlgItem(IDC_EP_PREVIEW)) preview->ShowWindow(SW_SHOW);
    // Hidden but in use: the source box carries the channel as item data, and the file name text
    // becomes the name handed to the export.
    for (UINT id : {IDC_EP_SOURCE_GROUP, IDC_EP_SOURCE, IDC_EP_FILE_NAME})
        if (CWnd* c = GetDlgItem(id)) c->ShowWindow(SW_HIDE);
    SetDlgItemText(IDC_EP_CAMERA, "");
    m_tree.SubclassDlgItem(IDC_EP_RESULTS, this);
    if (auto* sizes = static_cast<CComboBox*>(GetDlgItem(IDC_EP_SIZE))) {
        // The order of the items has to stay that of kAviPictureSizes, because GetChosenSize uses
        // the selected index as the table index.
        for (const AviPictureSize& s : kAviPictureSizes) sizes->AddString(s.text);
        sizes->SetCurSel(0);
    }
    if (auto* bar = static_cast<CProgressCtrl*>(GetDlgItem(IDC_EP_PROGRESS))) bar->SetRange(0, 100);
    SetAviProgress(0);
    UpdateControls(0);
    return TRUE;
}

BOOL CDialogPlayerExportPage::PreTranslateMessage(MSG* pMsg) {
    return IsLocalFilePageKeySwallowed(pMsg) ? TRUE : CDialog::PreTranslateMessage(pMsg);
}

void CDialogPlayerExportPage::EnableItem(UINT id, bool on) {
    if (CWnd* c = GetDlgItem(id)) c->EnableWindow(on);
}

// Decides whether the preview box can be used in states 10 and 12. Without a view the family is 0
// and the answer is no.
bool CDialogPlayerExportPage::RecorderFamilyHasPreview() const {
    const CTalPlayerView* v = View();
    const int f = v ? v->GetRecorderType() : 0;
    return f == 1 || f == 3 || f == 4 || f == 6 || f == 9;
}

// Enables the controls for a state from what the page holds at that moment: the selected type, the
// camera text and m_cameras. These have to be set before the call. An unknown state changes
// nothing and is not stored.
void CDialogPlayerExportPage::UpdateControls(int state) {
    auto* typeBox = static_cast<CComboBox*>(GetDlgItem(IDC_LP_TYPE));
    const int type = typeBox ? typeBox->GetCurSel() : -1;
    CString camera;
    GetDlgItemText(IDC_EP_CAMERA, camera);
    const bool chosen = !camera.IsEmpty();
    const bool cams = m_cameras.ChannelCount > 0;
    const bool fam = RecorderFamilyHasPreview();
    auto set = [this](std::initializer_list<UINT> ids, bool on) {
        for (UINT id : ids) EnableItem(id, on);
    };
    // Type 1 opens the start date, type 2 the start date, start time and duration, type 3 only the
    // duration. The end cells stay off for each type, and without a selection (-1) everything here
    // is off.
    auto typeCells = [&] {
        EnableItem(IDC_LP_FROM_DATE, type == 1 || type == 2);
        EnableItem(IDC_LP_FROM_TIME, type == 2);
        set({IDC_LP_TO_DATE, IDC_LP_TO_TIME}, false);
        EnableItem(IDC_LP_DURATION, type == 2 || type == 3);
    };
    const std::initializer_list<UINT> device = {IDC_LP_DEVICE, IDC_LP_CHOOSE, IDC_EP_CAMERA};
    const std::initializer_list<UINT> dates = {IDC_LP_TYPE,    IDC_LP_FROM_DATE, IDC_LP_FROM_TIME,
                                               IDC_LP_TO_DATE, IDC_LP_TO_TIME,   IDC_LP_DURATION};
    const std::initializer_list<UINT> conversion = {IDC_EP_CANCEL, IDC_EP_PROGRESS_TEXT, IDC_EP_PROGRESS};
    switch (state) {
    // No camera chosen yet: only the choice of a device or a file is open.
    case 0:
        set(device, true);
        set(dates, false);
        set({IDC_LP_SELECT_FILE}, true);
        set({IDC_LP_NEW_QUERY, IDC_LP_NEW_QUERY2, IDC_LP_QUERY, IDC_EP_RESULTS, IDC_EP_PREVIEW, IDC_EP_START,
             IDC_EP_SIZE_LABEL, IDC_EP_SIZE},
            false);
        set(conversion, false);
        break;
    // Both states open the query cells. State 13 follows a fresh camera choice and opens the type
    // box and the query button at once; state 4 does so only if a camera text and a camera count
    // are still there.
    case 4:
    case 13:
        set(device, true);
        EnableItem(IDC_LP_TYPE, state == 13 || chosen);
        typeCells();
        set({IDC_LP_SELECT_FILE}, true);
        set({IDC_LP_NEW_QUERY, IDC_LP_NEW_QUERY2, IDC_EP_RESULTS, IDC_EP_PREVIEW, IDC_EP_START, IDC_EP_SIZE_LABEL,
             IDC_EP_SIZE},
            false);
        EnableItem(IDC_LP_QUERY, state == 13 || cams);
        set(conversion, false);
        break;
    // A query gave results. The preview box and the start button are not set here:
    // OnResultSelected, called right after, sets them by whether an entry is selected.
    case 5:
        set(device, false);
        set(dates, false);
        set({IDC_LP_SELECT_FILE, IDC_LP_NEW_QUERY, IDC_LP_QUERY, IDC_EP_CANCEL, IDC_EP_PROGRESS_TEXT, IDC_EP_PROGRESS},
            false);
        set({IDC_LP_NEW_QUERY2, IDC_EP_RESULTS, IDC_EP_SIZE_LABEL, IDC_EP_SIZE}, true);
        break;
    // Ready to convert: 10 after a backup file was opened, 12 after a conversion. They differ in
    // which of the two new-query buttons works, and the result tree is open only in state 12 with
    // source kind 3.
    case 10:
    case 12:
        set(device, false);
        set(dates, false);
        set({IDC_LP_SELECT_FILE, IDC_LP_QUERY}, false);
        EnableItem(IDC_LP_NEW_QUERY, state == 10);
        EnableItem(IDC_LP_NEW_QUERY2, state == 12);
        EnableItem(IDC_EP_RESULTS, state == 12 && m_nKind == 3);
        EnableItem(IDC_EP_PREVIEW, fam);
        set(conversion, false);
        set({IDC_EP_START, IDC_EP_SIZE_LABEL, IDC_EP_SIZE}, true);
        break;
    // While a conversion runs, only the cancel button and the progress controls are left on, so
    // the source and the size cannot be changed under it.
    case 11:
        set(device, false);
        set(dates, false);
        set({IDC_LP_SELECT_FILE, IDC_LP_NEW_QUERY, IDC_LP_NEW_QUERY2, IDC_LP_QUERY, IDC_EP_RESULTS, IDC_EP_PREVIEW,
             IDC_EP_START, IDC_EP_SIZE_LABEL, IDC_EP_SIZE},
            false);
        set(conversion, true);
        break;
    // Refreshes only the cells that depend on the selected type and leaves the other controls as
    // they were.
    case 14:
        typeCells();
        break;
    default: return;
    }
    m_nState = state;
}

void CDialogPlayerExportPage::OnPreviewClicked() {
    // Read at the start of a conversion; a click while one runs changes nothing.
}

// Where m_box is set it answers in place of a message box. Callers compare the result with button
// ids such as IDOK, so it has to return those.
int CDialogPlayerExportPage::Ask(UINT stringId, UINT type) {
    if (m_box) return m_box(stringId, type);
    return ::MessageBox(m_hWnd, LoadText(stringId), "", type);
}

void CDialogPlayerExportPage::GetChosenSize(int* width, int* height) const {
    *width = *height = 0;
    // An index inside the table gives a fixed size. The index just past the table is the item that
    // ProbeFrameOf adds, with the source's own size. With no selection both values stay 0.
    auto* sizes = static_cast<CComboBox*>(GetDlgItem(IDC_EP_SIZE));
    const int item = sizes ? sizes->GetCurSel() : -1;
    if (item >= 0 && item < kAviPictureSizeCount) {
        *width = kAviPictureSizes[item].width;
        *height = kAviPictureSizes[item].height;
    } else if (item == kAviPictureSizeCount) {
        *width = m_nProbedWidth;
        *height = m_nProbedHeight;
    }
}

void CDialogPlayerExportPage::OnSelectFile() {
    // The folder comes from the saved backup folder, or an empty text without the application
    // object, and the program's own folder. An empty result ends the method before a dialog is
    // shown.
    const std::string folder = CNvrBackupRun::ResolveFolder(
        PlayerApp() ? std::string(PlayerApp()->m_caches.m_backup.FolderName.GetString()) : std::string(),
        std::string(GetModuleFolder().GetString()));
    if (folder.empty()) return;
    CFileDialog dlg(TRUE, nullptr, nullptr, OFN_FILEMUSTEXIST | OFN_HIDEREADONLY, "Talvora Files (*.tal)|*.tal;||",
                    this);
    // The dialog structure keeps only this pointer, so the folder string has to live until DoModal
    // returns.
    dlg.m_ofn.lpstrInitialDir = folder.c_str();
    if (dlg.DoModal() != IDOK) return;
    OpenBackupFile(dlg.GetPathName());
}

// Opens a .tal file as the source: reads its range and channels, fills the source box, finds the
// picture size and goes to state 10. Any failure returns FALSE before that state is set.
BOOL CDialogPlayerExportPage::OpenBackupFile(const char* path) {
    CTalPlayerView* v = View();
    if (!v || !path) return FALSE;
    // The player of the former source is stopped before m_path is replaced.
    StopSourcePlay();
    m_path = path;
    m_readError.clear();
    SetDlgItemText(IDC_EP_FILE_NAME, std::filesystem::path(path).filename().string().c_str());
    // Any other extension leaves the kind at none, and StartConversion then refuses to run.
    m_nKind = ZyviHasExtension(path, ".tal") ? kAviSourceBackup : kAviSourceNone;
    if (m_nKind == kAviSourceNone) return FALSE;
    auto* source = static_cast<CComboBox*>(GetDlgItem(IDC_EP_SOURCE));
    if (source) source->ResetContent();
    const RecorderToLocal toLocal = [v](time_t t, int zone, int dst) { return v->RecorderTimeToLocal(t, zone, dst, 0); };
    if (!ReadBackupFileInfo(path, toLocal, &m_info, &m_readError)) {
        CDebugTrace::Trace(s_trace, "%s\n", m_readError.c_str());
        return FALSE;
    }
    // A Rifatron-made file: its range and channels read here, its pictures
    // the Rifatron SDK's file player's; one that cannot be read is shown.
    if (m_info.recorderCode == 1 && !ReadRifaFileRange(path, &m_info, &m_readError)) {
        CDebugTrace::Trace(s_trace, "Connot open file: %s (%s)\n", m_readError.c_str(), path);
        // Clears what was read so far, so that the recorder code and channels of the unreadable
        // file are not used later.
        m_info = LocalFileInfo{};
        ::MessageBox(m_hWnd, m_readError.c_str(), "", MB_OK | MB_ICONERROR);
        return FALSE;
    }
    if (source) {
        for (const LocalFileChannel& c : m_info.channels) {
            const int item = source->AddString(c.camera.c_str());
            // The channel travels as item data. StartConversion and StartAviConversion read it
            // back, and StartConversion also uses the item's index as the index into
            // m_info.channels.
            source->SetItemData(item, c.channel);
        }
        source->SetCurSel(0);
    }
    if (m_info.recorderCode == 1) {
        // The Rifatron SDK decodes its own files: nothing to probe.
        BYTE channels[16] = {};
        for (size_t i = 0; i < m_info.channels.size() && i < 16; ++i) channels[i] = m_info.channels[i].channel;
        v->SetRifaFileChannels(channels, static_cast<int>(m_info.channels.size()));
    } else {
        ProbeSourceSize();
    }
    // Comes after the file was read, since the code is in its header data; a family of 0 skips the
    // call.
    if (const int family = FamilyOfRecorderCode(m_info.recorderCode)) v->SetRecorderType(family);
    UpdateControls(10);
    return TRUE;
}

// The picture size of the first channel's first frame, as item 21.
void CDialogPlayerExportPage::ProbeSourceSize() {
    CZyviFileSource file;
    // Cleared before the file is opened, so a failed open does not leave the size of the file
    // before it.
    m_nProbedWidth = m_nProbedHeight = 0;
    if (file.Open(m_path.c_str())) ProbeFrameOf(file, m_info.firstVideo);
}

// Reads one frame and lets the view find its picture size, then offers that size in the box.
// Without a view, a readable frame or a positive width and height, the stored size stays 0 by 0.
void CDialogPlayerExportPage::ProbeFrameOf(IZyviByteSource& file, const ZYVI_FRAME_HEADER& entry) {
    m_nProbedWidth = m_nProbedHeight = 0;
    std::vector<BYTE> frame;
    CTalPlayerView* v = View();
    if (!v || !ReadProbeFrame(file, entry, &frame)) return;
    int w = 0, h = 0;
    if (!v->ProbeFrameSize(static_cast<int>(entry.dwCodec), frame.data(), static_cast<int>(frame.size()), &w, &h) ||
        w <= 0 || h <= 0)
        return;
    m_nProbedWidth = w;
    m_nProbedHeight = h;
    // The probed size is one extra item behind the fixed ones. Items left from an earlier source
    // are deleted first, so the new one lands at index kAviPictureSizeCount, where GetChosenSize
    // expects it.
    auto* sizes = static_cast<CComboBox*>(GetDlgItem(IDC_EP_SIZE));
    if (!sizes) return;
    while (sizes->GetCount() > kAviPictureSizeCount) sizes->DeleteString(kAviPictureSizeCount);
    sizes->AddString(FormatProbedSizeItem(LoadText(184), w, h).c_str());
    sizes->SetCurSel(kAviPictureSizeCount);
}

// ---- segments ----------------------------------------------------------------------------

void CDialogPlayerExportPage::OnSelectDevice() {
    CDialogTreePanel panel(this);
    CRect r;
    if (CWnd* b = GetDlgItem(IDC_LP_CHOOSE)) b->GetWindowRect(&r);
    // The panel hangs below the button, right edges level, 225 wide and 400 high. For a button
    // ending at 600 across and 120 down it covers 375 to 600 and 120 to 520.
    panel.SetPopupRect(r.right - 225, r.bottom, r.right, r.bottom + 400);
    panel.SetSelectMode(4);
    if (panel.DoModal() != IDOK) return;
    // SetSelection returns FALSE when the masks hold no channel, and the user is told.
    if (!SetSelection(panel.GetSelection(), panel.GetChannelMask())) Ask(362, MB_OK | MB_ICONINFORMATION);
}

// Takes over a device choice for the next query. Only the lowest channel in the masks is used,
// since a conversion has one camera: with channels 3 and 7 set, 3 is shown. Without a channel the
// page returns to state 0.
BOOL CDialogPlayerExportPage::SetSelection(const tagDeviceSelectInfo& selection, const DWORD masks[4]) {
    m_selection = tagDeviceSelectInfo{};
    SetDlgItemText(IDC_EP_CAMERA, "");
    if (CWnd* c = GetDlgItem(IDC_EP_CAMERA)) c->ModifyStyleEx(WS_EX_STATICEDGE, 0);
    int channel = 0;
    for (int k = 1; k <= 128 && !channel; ++k)
        if (IsChannelInMask(k, masks, masks + 2)) channel = k;
    if (!channel) {
        SetDlgItemText(IDC_LP_DEVICE, "");
        UpdateControls(0);
        return FALSE;
    }
    CString text;
    text.Format("%u", static_cast<unsigned>(channel));
    SetDlgItemText(IDC_EP_CAMERA, text);
    if (CWnd* c = GetDlgItem(IDC_EP_CAMERA)) c->ModifyStyleEx(0, WS_EX_STATICEDGE);
    SetDlgItemText(IDC_LP_DEVICE, selection.Name);
    m_selection = selection;
    // Has to be filled before the state is set below: later updates read its channel count to
    // decide whether a query is possible.
    m_cameras = MakeCameraBlock(selection);
    if (CTalPlayerView* v = View()) {
        v->ApplyTileLayout();
        v->ApplyCameraInfo(m_cameras);
    }
    // Results of the former camera no longer apply, so the catalog and the tree are emptied
    // together.
    m_catalog.Clear();
    if (m_tree.m_hWnd) m_tree.DeleteAllItems();
    UpdateControls(13);
    return TRUE;
}

// Runs the query for the chosen camera and writes its traces to the log. Result 5 means that there
// are segments to choose from.
void CDialogPlayerExportPage::OnQuery() {
    const int r = QueryPageSegments(this, m_catalog, m_tree, m_selection, LocalFilePageDurationSeconds(this));
    for (const std::string& t : m_catalog.m_traces) CDebugTrace::Trace(s_trace, "%s\n", t.c_str());
    if (r == 5) {
        m_nKind = kAviSourceSegment;
        UpdateControls(5);
        // Called after the state is set, because it then switches the start and preview controls
        // by the selected item.
        OnResultSelected();
    } else if (r == 193 || r == 194) {
        // For 193 and 194 the result is also the id of the text shown. Other results pass without
        // a message.
        Ask(static_cast<UINT>(r), MB_OK | MB_ICONINFORMATION);
    }
}

// Makes the selected tree item the source: file name, channel and picture size. With no usable
// item the conversion controls go off and FALSE is returned.
BOOL CDialogPlayerExportPage::OnResultSelected() {
    const HTREEITEM item = m_tree.m_hWnd ? m_tree.GetSelectedItem() : nullptr;
    // The item data is a pointer to a catalog entry and is good only as long as that entry exists.
    // SetSelection and OnNewQuery therefore empty the tree whenever they clear the catalog.
    const auto* entry = item ? reinterpret_cast<const SegmentCatalogEntry*>(m_tree.GetItemData(item)) : nullptr;
    auto* source = static_cast<CComboBox*>(GetDlgItem(IDC_EP_SOURCE));
    if (source) source->ResetContent();
    const std::initializer_list<UINT> controls = {IDC_EP_PREVIEW, IDC_EP_START, IDC_EP_SIZE_LABEL, IDC_EP_SIZE};
    if (!entry) {
        SetDlgItemText(IDC_EP_FILE_NAME, "");
        for (UINT id : controls) EnableItem(id, false);
        return FALSE;
    }
    // Only the part after the last backslash is shown; a path without one is taken whole.
    const char* slash = std::strrchr(entry->szPath, '\\');
    SetDlgItemText(IDC_EP_FILE_NAME, slash ? slash + 1 : entry->szPath);
    int channel = 0;
    // The entry names its camera by id while the conversion needs the channel number, so the id is
    // looked up among the first 16 cameras of the selection. Without a match the channel stays 0.
    for (uint32_t i = 0; i < m_selection.CameraCount && i < 16; ++i)
        if (static_cast<DWORD>(m_selection.Cameras[i].CameraID) == entry->dwCameraId) {
            channel = m_selection.Cameras[i].CameraNumber;
            break;
        }
    if (source) {
        source->SetItemData(source->AddString(entry->szCameraName), static_cast<DWORD_PTR>(channel));
        source->SetCurSel(0);
    }
    // The size from the segment's first frame: its index in the .VTP when
    // that opens, else in the .NFV; the frame in the .NFV.
    std::string trace;
    const std::string path = ChooseSegmentPlayPath(*entry, &trace);
    if (!trace.empty()) CDebugTrace::Trace(s_trace, "%s\n", trace.c_str());
    CTalPlayerView* v = View();
    SegmentFileInfo info;
    // Here the view may be null, as the method has not returned for that, so the converter tests
    // it and hands the time back unchanged.
    const RecorderToLocal toLocal = [v](time_t t, int zone, int dst) { return v ? v->RecorderTimeToLocal(t, zone, dst, 0) : t; };
    CZyviFileSource data;
    if (ReadSegmentFileInfo(path.c_str(), toLocal, &info, &trace) && data.Open(entry->szPath))
        ProbeFrameOf(data, info.first);
    else if (!trace.empty())
        CDebugTrace::Trace(s_trace, "%s\n", trace.c_str());
    for (UINT id : controls) EnableItem(id, true);
    return TRUE;
}

// The selected segment as the view's local file.
BOOL CDialogPlayerExportPage::PrepareSegment() {
    CTalPlayerView* v = View();
    const HTREEITEM item = m_tree.m_hWnd ? m_tree.GetSelectedItem() : nullptr;
    const auto* entry = item ? reinterpret_cast<const SegmentCatalogEntry*>(m_tree.GetItemData(item)) : nullptr;
    if (!v || !entry) return FALSE;
    std::string trace;
    // StartAviConversion later opens this m_path, so it has to be set before the player is
    // started.
    m_path = ChooseSegmentPlayPath(*entry, &trace);
    const RecorderToLocal toLocal = [v](time_t t, int zone, int dst) { return v->RecorderTimeToLocal(t, zone, dst, 0); };
    if (!ReadSegmentFileInfo(m_path.c_str(), toLocal, &m_segment, &m_readError)) {
        CDebugTrace::Trace(s_trace, "%s\n", m_readError.c_str());
        return FALSE;
    }
    // The length in seconds; the control bar and the view get the same start and length, with the
    // cursor at the start.
    const int length = static_cast<int>(m_segment.end - m_segment.start);
    if (v->Control())
        v->Control()->SetPlayRange(static_cast<int>(m_segment.start), length, m_segment.masks,
                                   static_cast<int>(m_segment.start));
    v->SetFileInfo(m_segment.start, length, m_segment.masks, m_segment.zone, m_segment.dst, 0);
    v->SetChannelMasks(m_segment.masks[0], m_segment.masks[1], m_segment.masks[2], m_segment.masks[3]);
    v->ApplyTileLayout();
    v->ApplyCameraInfo(m_cameras);
    // Segments are always played as RECORDER_NVR, whatever type the view had from an earlier file.
    v->SetRecorderType(RECORDER_NVR);
    return TRUE;
}

// Prepares the view for the chosen source and starts the conversion. The page goes to state 11
// only after the start has succeeded; a refusal returns FALSE with the page still in its former
// state.
BOOL CDialogPlayerExportPage::StartConversion() {
    CTalPlayerView* v = View();
    // One conversion at a time: a second start would reuse m_export and m_frames while they are at
    // work.
    if (!v || IsConverting()) return FALSE;
    v->ClearMonitors(true);
    GetChosenSize(&m_nWidth, &m_nHeight);
    if (m_nKind == kAviSourceSegment) {
        m_bPreview = IsDlgButtonChecked(IDC_EP_PREVIEW) == BST_CHECKED;
        CString name;
        GetDlgItemText(IDC_EP_FILE_NAME, name);
        // The order counts: PrepareSegment fills m_segment and m_path, which StartAviConversion
        // reads for the time range and the player.
        if (!PrepareSegment() || name.IsEmpty() || !StartAviConversion()) return FALSE;
        SetAviProgress(0);
        UpdateControls(11);
        return TRUE;
    }
    // Another kind has nothing to convert: the page stays as it is (it
    // would show a conversion that never runs).
    if (m_nKind != kAviSourceBackup) return FALSE;
    auto* source = static_cast<CComboBox*>(GetDlgItem(IDC_EP_SOURCE));
    const int item = source ? source->GetCurSel() : -1;
    if (item < 0) return FALSE;
    const int channel = static_cast<int>(source->GetItemData(item));
    DWORD masks[4] = {};
    // The mask holds just the chosen channel, so the view's range and channel masks cover that one
    // camera only.
    AddChannelToFileMask(masks, channel);
    const int length = static_cast<int>(m_info.end - m_info.start);
    if (v->Control())
        v->Control()->SetPlayRange(static_cast<int>(m_info.start), length, masks, static_cast<int>(m_info.start));
    v->SetFileInfo(m_info.start, length, masks, m_info.zone, m_info.dst, 0);
    m_cameras = tagPlayerCameraBlock{};
    std::snprintf(m_cameras.DeviceName, sizeof m_cameras.DeviceName, "%s", m_info.deviceName.c_str());
    // One camera in slot 0, under the channel number that the mask carries.
    m_cameras.ChannelCount = 1;
    m_cameras.Cameras[0].Channel = channel;
    std::snprintf(m_cameras.Cameras[0].Name, sizeof m_cameras.Cameras[0].Name, "%s",
                  item < static_cast<int>(m_info.channels.size()) ? m_info.channels[item].camera.c_str() : "");
    v->SetChannelMasks(masks[0], masks[1], masks[2], masks[3]);
    v->ApplyTileLayout();
    v->ApplyCameraInfo(m_cameras);
    // The box is read once per conversion; EndConversion clears the flag again.
    m_bPreview = IsDlgButtonChecked(IDC_EP_PREVIEW) == BST_CHECKED;
    CString name;
    GetDlgItemText(IDC_EP_FILE_NAME, name);
    if (name.IsEmpty() || !StartAviConversion()) return FALSE;
    SetAviProgress(0);
    UpdateControls(11);
    return TRUE;
}

// Opens the output, then starts the frame stage, then the player, so that everything is ready when
// the first picture comes. Each step that fails undoes the ones before it and returns FALSE.
BOOL CDialogPlayerExportPage::StartAviConversion() {
    CTalPlayerView* v = View();
    auto* source = static_cast<CComboBox*>(GetDlgItem(IDC_EP_SOURCE));
    const int item = source ? source->GetCurSel() : -1;
    if (!v || item < 0) return FALSE;
    CString name;
    GetDlgItemText(IDC_EP_FILE_NAME, name);
    // A folder set on the page goes first, then the saved backup folder. With neither, the export
    // gets an empty text together with the program's folder.
    const std::string userFolder = !m_folder.empty() ? m_folder
                                   : PlayerApp() ? std::string(PlayerApp()->m_caches.m_backup.FolderName.GetString())
                                                 : std::string();
    const int channel = static_cast<int>(source->GetItemData(item));
    if (!m_export.Start(
            userFolder, std::string(GetModuleFolder().GetString()), std::string(name.GetString()), m_nKind, channel,
            m_nWidth, m_nHeight, [this] { return Ask(188, MB_OKCANCEL | MB_ICONQUESTION) == IDOK; },
            [this] { Ask(187, MB_OK | MB_ICONINFORMATION); }))
        return FALSE;
    const bool segment = m_nKind == kAviSourceSegment;
    // The times come from the structure that belongs to the source kind; the other one may still
    // hold values of an earlier source.
    const time_t start = segment ? m_segment.start : m_info.start, end = segment ? m_segment.end : m_info.end;
    // The frame stage gets the writer, the size and the length in seconds, besides this window,
    // whose WM_EXPORT_PROGRESS handler shows the percentage. The export is already open here, so a
    // refusal has to be passed to it.
    if (!m_frames.Begin(&m_export.Writer(), m_nWidth, m_nHeight, start, static_cast<int>(end - start), m_hWnd)) {
        m_export.Refused();
        return FALSE;
    }
    m_nSourceIndex = item;
    // A refusal after the file was opened leaves nothing open: the writer
    // stops and the file goes.
    if (m_info.recorderCode == 1 && m_nKind == kAviSourceBackup) {
        if (!v->StartRifaFilePlay(m_path.c_str())) {
            // The frame stage ends first because it was given the export's writer, which Refused
            // takes away.
            EndConversion();
            m_export.Refused();
            return FALSE;
        }
        return TRUE;
    }
    // Set before the player starts and turned off again on each way out: the refusal below,
    // FinishAviExport and CancelAviExport. Left on, it would also apply to later file playback.
    v->SetFilePlayUnpaced(true);
    if (v->RequestFileTimeline(m_path.c_str(), segment ? ZYVI_FILE_FORMAT_SEGMENT : ZYVI_FILE_FORMAT_BACKUP) != 1 ||
        v->StartFilePlay() != 1) {
        v->SetFilePlayUnpaced(false);
        EndConversion();
        m_export.Refused();
        return FALSE;
    }
    return TRUE;
}

// Ends only the frame stage and the preview. The output is left to the caller, which finishes,
// refuses or cancels it afterwards.
void CDialogPlayerExportPage::EndConversion() {
    m_frames.End();
    m_bPreview = false;
}

// Normal end of a conversion: wait for the tiles, stop the player, end the frame stage, close the
// file and report. Without a running conversion nothing happens, so a repeated call is harmless.
void CDialogPlayerExportPage::FinishAviExport() {
    CTalPlayerView* v = View();
    if (!IsConverting()) return;
    // Every picture the file player gave is written before the file closes.
    if (v && v->Monitors())
        for (int i = 0; i < 16; ++i)
            if (CWndPlayerMonitor* tile = v->Monitors()->GetMonitor(i))
                if (!tile->WaitExportDone(kDrainWaitMs))
                    CDebugTrace::Trace(s_trace, "Export frames of tile %d not written in time\n", i);
    if (v) {
        StopSourcePlay();
        v->SetFilePlayUnpaced(false);
    }
    EndConversion();
    // Comes after the tiles were waited for and the frame stage has ended. The result picks the
    // message, while the progress shows 100 in both cases.
    const BOOL written = m_export.Finish();
    SetAviProgress(100);
    Ask(written ? 198 : IDS_AVI_WRITE_FAILED, written ? MB_OK : MB_OK | MB_ICONERROR);
    // This recorder code goes back to the state of an opened file and clears the monitors; the
    // others go to state 12.
    if (m_info.recorderCode == 0x10003) {
        UpdateControls(10);
        if (v) v->ClearMonitors(true);
    } else {
        UpdateControls(12);
    }
}

// Gives the output up without waiting for the tiles. When nothing is being converted, only the
// control bar is put into state 0.
void CDialogPlayerExportPage::CancelAviExport() {
    CTalPlayerView* v = View();
    if (IsConverting()) {
        EndConversion();
        if (v) v->SetFilePlayUnpaced(false);
        m_export.Cancel(m_nCancelWait);  // the writer has closed the file before it goes
        UpdateControls(m_info.recorderCode == 0x10003 ? 10 : 12);
    }
    if (v && v->Control()) v->Control()->SetPlayState(0);
}

// Stops the player before cancelling, so it feeds no further pictures while the file is given up.
// State 12 is set after CancelAviExport, which may have chosen 10.
void CDialogPlayerExportPage::AbortExport() {
    CTalPlayerView* v = View();
    StopSourcePlay();
    CancelAviExport();
    if (v) v->PausePlayback();
    UpdateControls(12);
    if (v) v->ClearMonitors(true);
    SetAviProgress(0);
}

void CDialogPlayerExportPage::StopExportPlayback() {
    SetAviProgress(0);
    CTalPlayerView* v = View();
    // Puts the control bar back to state 0 and speed x1 before the player itself is stopped.
    if (v && v->Control()) v->Control()->ResetControls();
    StopSourcePlay();
    m_frames.End();
}

// The file player of the source: the Rifatron SDK's for a Rifatron-made file
// (paused first), else the NVR SDK's.
void CDialogPlayerExportPage::StopSourcePlay() {
    CTalPlayerView* v = View();
    if (!v) return;
    if (v->IsRifaFilePlaying()) {
        v->PausePlayback();
        v->StopRifaFilePlay();
    }
    // There is no return above, so this call also follows when the Rifatron player has just been
    // stopped.
    v->StopFilePlay();
}

// Drops the results but keeps the chosen camera. The camera text and m_cameras stay filled, so
// state 4 opens the type box and the query button for another search.
void CDialogPlayerExportPage::OnNewQuery() {
    StopExportPlayback();
    m_catalog.Clear();
    if (m_tree.m_hWnd) m_tree.DeleteAllItems();
    if (CTalPlayerView* v = View()) v->ClearMonitorsAndTimeline();
    SetDlgItemText(IDC_EP_FILE_NAME, "");
    if (auto* source = static_cast<CComboBox*>(GetDlgItem(IDC_EP_SOURCE))) source->ResetContent();
    CheckDlgButton(IDC_EP_PREVIEW, BST_UNCHECKED);
    UpdateControls(4);
}

// Forgets the camera and the file as well. With m_cameras empty, state 4 keeps the query button
// off until a camera is chosen.
void CDialogPlayerExportPage::ResetPage() {
    m_info = LocalFileInfo{};
    m_selection = tagDeviceSelectInfo{};
    m_cameras = tagPlayerCameraBlock{};
    m_path.clear();
    m_nKind = kAviSourceNone;
    SetDlgItemText(IDC_LP_DEVICE, "");
    if (auto* type = static_cast<CComboBox*>(GetDlgItem(IDC_LP_TYPE))) type->SetCurSel(0);
    if (auto* duration = static_cast<CComboBox*>(GetDlgItem(IDC_LP_DURATION))) duration->SetCurSel(0);
    SetDlgItemText(IDC_EP_FILE_NAME, "");
    if (auto* source = static_cast<CComboBox*>(GetDlgItem(IDC_EP_SOURCE))) source->ResetContent();
    CheckDlgButton(IDC_EP_PREVIEW, BST_UNCHECKED);
    SetAviProgress(0);
    UpdateControls(4);
    SetDlgItemText(IDC_EP_CAMERA, "");
    if (CWnd* c = GetDlgItem(IDC_EP_CAMERA)) c->ModifyStyleEx(WS_EX_STATICEDGE, 0);
    // Sets state 4 once more. This time the camera text is already empty, so the type box is
    // disabled too, which the call above could not do.
    OnNewQuery();
}

// A value outside 0 to 100 is ignored, not clamped, and the last one stays. The doubled percent
// sign prints a single one, so 45 ends in ": 45 %".
void CDialogPlayerExportPage::SetAviProgress(int percent) {
    if (percent < 0 || percent > 100) return;
    m_nProgress = percent;
    CString text;
    text.Format("%s : %d %%", (const char*)LoadText(213), percent);
    SetDlgItemText(IDC_EP_PROGRESS_TEXT, text);
    if (auto* bar = static_cast<CProgressCtrl*>(GetDlgItem(IDC_EP_PROGRESS))) bar->SetPos(percent);
}

LRESULT CDialogPlayerExportPage::OnProgress(WPARAM wParam, LPARAM) {
    // A message that comes after the end is dropped; otherwise it could move the bar away from the
    // 100 or 0 set there.
    if (IsConverting()) SetAviProgress(static_cast<int>(wParam));
    return 0;
}
