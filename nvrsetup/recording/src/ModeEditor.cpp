// The add and edit dialogs of a recording mode (template 730).
#include <recording/RecordingModes.h>

#include <quorlan/CameraAssign.h>
#include <quorlan/MainFrame.h>
#include <quorlan/Quorlan.h>
#include <quorlan/SetupData.h>
#include <quorlan/UserPages.h>
#include <quorlan/resource.h>

#include <mfc/msgbox.h>
#include <mfc/paint.h>
#include <win/utf8text.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

CString RecText(UINT id) {
    CString s;
    s.LoadString(id);
    return s;
}

// LoadMode searches the duration lists for text made here, so the entries and the searched text
// must keep the same format.
CString Number(LONG v) {
    CString s;
    s.Format("%d", static_cast<int>(v));
    return s;
}

// Byte limit of the name and description edits: 30 characters of two bytes
// (Cyrillic) fit, and so does the record's field.
constexpr UINT kModeTextLimit = 60;

// BuildMode parses the chosen text and LoadMode finds a stored duration by its text, so nothing
// depends on the position of a value in this table.
constexpr LONG kPostAlarmSeconds[] = {10, 20, 30, 40, 50, 60};

}  // namespace

// ---- choices ---------------------------------------------------------------------------

FrameRateChoices ListFrameRates(int vendorCode, LONG start, LONG end, LONG selectAt) {
    // Picks the first listed rate at or above selectAt. If the vendor lists 1, 5 and 10 and
    // selectAt is 7, reaching 7 sets the flag although 7 is not listed, and 10 is then selected as
    // index 2. A selectAt outside start to end selects nothing.
    FrameRateChoices c;
    bool reached = false;
    for (LONG r = start; r <= end; ++r) {
        // Zero is skipped before the comparison below, so a selectAt of 0 selects nothing even
        // when the range starts there.
        if (r == 0) continue;
        if (r == selectAt) reached = true;
        if (!VendorListsFrameRate(vendorCode, r)) continue;
        if (reached && c.selected < 0) c.selected = static_cast<int>(c.rates.size());
        c.rates.push_back(r);
    }
    return c;
}

// The choices depend on the same format test as PreAlarmDefault. Change both together: a default
// missing from its list would leave FillPreAlarm without a selection.
std::vector<LONG> PreAlarmChoices(LONG videoFormat) {
    if (videoFormat == kVideoFormatMpeg4 || videoFormat == kVideoFormatH264) return {10, 20, 30, 40, 50, 60};
    return {1, 2, 3, 5, 10};
}

LONG PreAlarmDefault(LONG videoFormat) {
    return videoFormat == kVideoFormatMpeg4 || videoFormat == kVideoFormatH264 ? 10 : 3;
}

// Offers the multiples of ten inside the range: 15 to 45 gives 20, 30, 40. A narrow range such as
// 11 to 19 gives an empty list.
std::vector<LONG> CompressionChoices(LONG start, LONG end) {
    std::vector<LONG> out;
    for (LONG v = 0; v <= 100; v += 10)
        if (v >= start && v <= end) out.push_back(v);
    return out;
}

// Finds the first entry at or above the value, which needs choices in rising order. With {20, 30,
// 40}, 25 gives index 1 and 45 gives -1.
int CompressionEntryFor(const std::vector<LONG>& choices, LONG value) {
    for (size_t i = 0; i < choices.size(); ++i)
        if (choices[i] >= value) return static_cast<int>(i);
    return -1;
}

// Returns the string id of the first problem, or 0 when the input is complete. The order of the
// tests decides which message appears when several problems exist, and CheckAndBuild switches on
// these ids to place the focus.
UINT CheckModeInput(const ModeInputCheck& in) {
    if (in.nameEmpty) return IDS_REC_ENTER_NAME;
    if (in.nameUsed) return IDS_REC_NAME_IN_USE;
    if (in.alarm && !in.anyEventChecked) return IDS_REC_SELECT_EVENTS;
    if (!in.normal && !in.alarm) return IDS_REC_SELECT_RECORDING;
    return 0;
}

// ---- the editor ---------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CRecordingModeEditor, CDialog)
ON_BN_CLICKED(IDC_REC_NORMAL, OnNormalRecording)
ON_BN_CLICKED(IDC_REC_ALARM, OnAlarmRecording)
ON_BN_CLICKED(IDC_REC_PRE_ALARM, OnPreAlarm)
ON_BN_CLICKED(IDC_REC_POST_ALARM, OnPostAlarm)
ON_BN_CLICKED(IDC_REC_SELECT_ALL_EVENTS, OnSelectAll)
ON_CBN_SELCHANGE(IDC_REC_VIDEO_MODE, OnVideoModeChange)
ON_BN_CLICKED(IDC_REC_NORMAL_ADVANCED, OnNormalAdvanced)
ON_BN_CLICKED(IDC_REC_ALARM_ADVANCED, OnAlarmAdvanced)
ON_WM_QUERYDRAGICON()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CRecordingModeEditor::CRecordingModeEditor(bool edit, CWnd* parent)
    : CDialog(IDD_REC_MODE_EDITOR, parent), m_bEdit(edit) {
    RegisterRecordingResources();
    LOGFONT lf{};
    lf.lfHeight = 13;
    lf.lfWeight = FW_NORMAL;
    std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", "Verdana");
    // The tree is later given just the font's handle through WM_SETFONT, so the font is a member
    // that must outlive the tree window.
    m_treeFont.CreateFontIndirect(&lf);
}

CADODataBase* CRecordingModeEditor::Database() const {
    return GetQuorlanApp() ? GetQuorlanApp()->m_data.Setup() : nullptr;
}

LONG CRecordingModeEditor::ConnectedNvr() const { return _NVRInfo.NVRID; }

void CRecordingModeEditor::Enable(UINT id, bool on) {
    if (CWnd* w = GetDlgItem(id)) w->EnableWindow(on ? TRUE : FALSE);
}

// Yields an empty string when nothing is selected. BuildMode relies on this to leave a duration or
// rate at its initial value.
CString CRecordingModeEditor::SelectedText(UINT id) {
    CComboBox& c = Combo(id);
    CString s;
    const int sel = c.GetCurSel();
    if (sel >= 0) c.GetLBText(sel, s);
    return s;
}

void CRecordingModeEditor::Warn(UINT stringId, UINT focusId) {
    ::MessageBox(GetSafeHwnd(), RecText(stringId), theWindowTitle, MB_OK | MB_ICONEXCLAMATION);
    // A focusId of 0 leaves the focus where it is.
    if (focusId)
        if (CWnd* w = GetDlgItem(focusId)) GotoDlgCtrl(w);
}

void CRecordingModeEditor::ShowDatabaseError(const CString& text) {
    ::MessageBox(GetSafeHwnd(), text, theWindowTitle, MB_OK | MB_ICONERROR);
}

BOOL CRecordingModeEditor::OnInitDialog() {
    CDialog::OnInitDialog();
    SetWindowText(RecText(m_bEdit ? IDS_REC_EDIT_MODE : IDS_REC_ADD_MODE));
    HICON icon = AfxGetApp() ? AfxGetApp()->LoadIcon(IDI_REC_PROGRAM) : nullptr;
    SetIcon(icon, TRUE);
    SetIcon(icon, FALSE);
    static_cast<CEdit*>(GetDlgItem(IDC_REC_NAME))->LimitText(kModeTextLimit);
    static_cast<CEdit*>(GetDlgItem(IDC_REC_DESC))->LimitText(kModeTextLimit);
    m_colourButton.SubclassDlgItem(IDC_REC_COLOR, this);
    m_colourButton.SetColor(m_colour);
    // Subclassing runs CEventTreeCtrl::PreSubclassWindow, which sets up the tooltips. The calls on
    // m_tree below need the window attached here.
    m_tree.SubclassDlgItem(IDC_REC_EVENT_TREE, this);
    // The state images: an empty box (0 and 1), a grey and a black check mark.
    const COLORREF ground = GetSysColor(COLOR_WINDOW);
    // A check state is used directly as an image index, so the four pictures must stay in this
    // order: indexes 0 and 1 stop after the frame, 2 adds the grey mark and 3 the black one.
    MakeDrawnImages(m_stateImages, 16, ground, 4, [](CDC& dc, int index) {
        CPen frame(PS_SOLID, 1, RGB(90, 90, 90));
        CPen* oldPen = dc.SelectObject(&frame);
        dc.MoveTo(2, 2);
        dc.LineTo(13, 2);
        dc.LineTo(13, 13);
        dc.LineTo(2, 13);
        dc.LineTo(2, 2);
        // The old pen goes back in before the local pen is destroyed, since GDI cannot properly
        // delete a pen that is still selected into a device context.
        dc.SelectObject(oldPen);
        if (index < 2) return;
        CPen mark(PS_SOLID, 2, index == 2 ? RGB(150, 150, 150) : RGB(0, 0, 0));
        oldPen = dc.SelectObject(&mark);
        dc.MoveTo(4, 7);
        dc.LineTo(7, 10);
        dc.LineTo(11, 4);
        dc.SelectObject(oldPen);
    });
    // A tree control does not take ownership of its state image list, so the list stays a member
    // of the dialog.
    m_tree.SetImageList(&m_stateImages, TVSIL_STATE);
    m_tree.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(static_cast<HFONT>(m_treeFont)), TRUE);
    m_tree.SetBkColor(ground);
    CComboBox& post = Combo(IDC_REC_POST_DURATION);
    for (LONG s : kPostAlarmSeconds) post.AddString(Number(s));
    // The position of these two entries is stored: BuildMode saves the index plus one and LoadMode
    // subtracts one again. Reordering them would change the meaning of saved modes.
    Combo(IDC_REC_FROM).AddString("Alarm Start");
    Combo(IDC_REC_FROM).AddString("Alarm End");
    return TRUE;
}

HCURSOR CRecordingModeEditor::OnQueryDragIcon() {
    return reinterpret_cast<HCURSOR>(GetIcon(FALSE));
}

void CRecordingModeEditor::OnDestroy() {
    m_arrModelVideo.clear();
    m_arrEventItems.clear();
    m_arrSensorInputs.clear();
    m_arrRelayOutputs.clear();
    // OnOK sets m_mode before it ends the dialog, so this runs afterwards, and a caller reading
    // m_mode once DoModal has returned sees it as FreeLists leaves it.
    m_mode.FreeLists();
    CDialog::OnDestroy();
}

void CRecordingModeEditor::ResetControls() {
    SetDlgItemText(IDC_REC_NAME, "");
    SetDlgItemText(IDC_REC_DESC, "");
    // The flags and the boxes are reset separately because CheckDlgButton sends no click
    // notification, so the handlers that normally copy a box into its flag do not run.
    m_bNormal = m_bAlarm = m_bPreAlarm = m_bPostAlarm = FALSE;
    for (UINT id : {IDC_REC_NORMAL, IDC_REC_ALARM, IDC_REC_PRE_ALARM, IDC_REC_POST_ALARM, IDC_REC_SELECT_ALL_EVENTS})
        CheckDlgButton(id, BST_UNCHECKED);
    Combo(IDC_REC_NORMAL_RATE).ResetContent();
    Combo(IDC_REC_ALARM_RATE).ResetContent();
    Combo(IDC_REC_PRE_DURATION).SetCurSel(0);
    Combo(IDC_REC_POST_DURATION).SetCurSel(0);
    Combo(IDC_REC_FROM).SetCurSel(0);
    // Ids of zero or less count as no camera. Should LookUpCamera find nothing, these values make
    // LoadModelAndCamera return at once.
    m_nDeviceID = m_nDeviceModelID = m_nCameraMappingDeviceID = -1;
}

void CRecordingModeEditor::LookUpCamera(LONG cameraMappingId) {
    // Without a camera the ids keep the -1 that ResetControls gave them, and the video mode
    // controls are left as they are.
    if (cameraMappingId <= 0) return;
    CRecordingData data(Database());
    m_nDeviceID = data.GetMappingDeviceId(cameraMappingId);
    // The lookups form a chain: the camera mapping gives the device, the device gives the model,
    // and the model gives the vendor code. Later steps use the vendor code and video format to
    // choose rates, durations and quality names.
    if (m_nDeviceID > 0) {
        m_nDeviceModelID = data.GetDeviceModelId(m_nDeviceID);
        m_nCameraMappingDeviceID = data.GetCameraMappingDeviceId(ConnectedNvr(), m_nDeviceID);
        m_nVendorCode = CMainFrame::GetModelVendorCode(static_cast<DWORD>(m_nDeviceModelID));
        m_nDeviceVideoFormat = data.GetDeviceVideoFormat(m_nDeviceID);
    }
    // One test after the whole chain covers the queries above. Putting the ids back to -1 also
    // stops the loading step that follows.
    if (data.Failed()) {
        // Nothing read after a refused query is used.
        ShowDatabaseError(data.LastError());
        m_nDeviceID = m_nDeviceModelID = m_nCameraMappingDeviceID = -1;
    }
    // The video mode can be chosen just for these two vendor codes, and then just when the device
    // delivers MJPEG.
    const bool videoMode = (m_nVendorCode == 6 || m_nVendorCode == kFrameRateCodeVendor) &&
                           m_nDeviceVideoFormat == kVideoFormatMjpeg;
    Enable(IDC_REC_VIDEO_MODE_LABEL, videoMode);
    Enable(IDC_REC_VIDEO_MODE, videoMode);
}

void CRecordingModeEditor::LoadModelAndCamera(LONG cameraMappingId) {
    if (m_nDeviceModelID <= 0 || m_nCameraMappingDeviceID <= 0) return;
    CRecordingData data(Database());
    MODEL_VIDEO_INFO video{};
    // Holds one entry after a successful load and none otherwise, so a failed load does not leave
    // the values of an earlier model behind.
    m_arrModelVideo.clear();
    if (data.LoadModelVideo(m_nDeviceModelID, video)) m_arrModelVideo.push_back(video);
    if (data.Failed()) {
        ShowDatabaseError(data.LastError());
        m_arrModelVideo.clear();
        return;
    }
    // Calls the version of the add or edit dialog, which reads the model's video data. It
    // therefore has to follow the load and its error test.
    FillVideoModes();
    m_arrEventItems = data.LoadModelEvents(m_nDeviceModelID);
    const bool found = data.LoadCameraMapping(cameraMappingId, m_camera);
    m_arrSensorInputs = data.LoadSensorInputs(m_nCameraMappingDeviceID);
    m_arrRelayOutputs = data.LoadRelayOutputs(m_nCameraMappingDeviceID);
    // The four loads above share one data object and are tested together. After an error the event
    // kinds are dropped and the tree is not rebuilt from half the data.
    if (data.Failed()) {
        ShowDatabaseError(data.LastError());
        m_arrEventItems.clear();
        return;
    }
    // The tree shows the camera's name and compares its number, so it is built once the record is
    // known to be the requested one. A null from CheckedFrom leaves the boxes empty.
    if (found && m_camera.CameraMappingID == cameraMappingId) FillEventTree(CheckedFrom());
}

void CRecordingModeEditor::FillPreAlarm(bool withDefault) {
    CComboBox& c = Combo(IDC_REC_PRE_DURATION);
    c.ResetContent();
    const LONG preset = PreAlarmDefault(m_nDeviceVideoFormat);
    for (LONG s : PreAlarmChoices(m_nDeviceVideoFormat)) {
        const int at = c.AddString(Number(s));
        // Uses the index AddString returned, which stays right even if the list box sorts its
        // entries. With withDefault false nothing is selected, and LoadMode picks the stored
        // duration itself.
        if (withDefault && s == preset) c.SetCurSel(at);
    }
}

void CRecordingModeEditor::FillFrameRateLists(LONG normalAt, LONG alarmAt, bool fps) {
    // Appends to both lists without clearing them, so callers reset the contents first or the
    // rates would appear twice.
    const MODEL_VIDEO_INFO* v = ModelVideo();
    if (!v) return;
    CComboBox& normal = Combo(IDC_REC_NORMAL_RATE);
    CComboBox& alarm = Combo(IDC_REC_ALARM_RATE);
    const FrameRateChoices n = ListFrameRates(m_nVendorCode, v->FrameRateStart, v->FrameRateEnd, normalAt);
    const FrameRateChoices a = ListFrameRates(m_nVendorCode, v->FrameRateStart, v->FrameRateEnd, alarmAt);
    // Both results come from the same vendor and range and differ just in the selected index, so
    // the rates of one can fill both lists.
    for (LONG r : n.rates) {
        CString t;
        // Both suffixes are four characters long including the space. BuildMode cuts off exactly
        // four characters to get the number back, so another suffix must keep that length or
        // change the cut too.
        t.Format(fps ? "%d fps" : "%d ips", static_cast<int>(r));
        normal.AddString(t);
        alarm.AddString(t);
    }
    // The index counts entries in the order they were added. If no rate matched, it is negative
    // and the list shows no selection.
    normal.SetCurSel(n.selected);
    alarm.SetCurSel(a.selected);
}

void CRecordingModeEditor::FillIFrameChoices(bool normalIFrame, bool alarmIFrame) {
    CComboBox& normal = Combo(IDC_REC_NORMAL_RATE);
    CComboBox& alarm = Combo(IDC_REC_ALARM_RATE);
    // Entry 0 is the I-frame choice and entry 1 the full stream, which the selections below depend
    // on. BuildMode recognises the first by its text instead.
    for (CComboBox* c : {&normal, &alarm}) {
        c->AddString(RecText(IDS_REC_IFRAME));
        c->AddString(RecText(IDS_REC_ALL_FRAMES));
    }
    normal.SetCurSel(normalIFrame ? 0 : 1);
    alarm.SetCurSel(alarmIFrame ? 0 : 1);
}

void CRecordingModeEditor::EnableNormalControls(BOOL on) {
    // The rate list needs both the recording ticked and a model that offers frame rates. The
    // advanced button goes dark when video is recorded as transmitted, because BuildMode then
    // ignores the format, resolution, quality and compression.
    const bool rates = on && m_bFrameRatesInUse;
    Enable(IDC_REC_NORMAL_RATE, rates);
    Enable(IDC_REC_NORMAL_RATE_LABEL, rates);
    Enable(IDC_REC_NORMAL_ADVANCED, on && !m_bVideoModeFlag);
}

void CRecordingModeEditor::EnableAlarmControls(BOOL on) {
    const bool rates = on && m_bFrameRatesInUse;
    Enable(IDC_REC_ALARM_RATE, rates);
    Enable(IDC_REC_ALARM_RATE_LABEL, rates);
    Enable(IDC_REC_PRE_ALARM, on);
    Enable(IDC_REC_POST_ALARM, on);
    // These two read m_bAlarm rather than the argument, so m_bAlarm must be set before this method
    // is called. The duration controls then follow both the alarm box and their own box.
    EnablePreAlarmControls();
    EnablePostAlarmControls();
    for (UINT id : {IDC_REC_EVENTS_LABEL, IDC_REC_EVENT_TREE, IDC_REC_SELECT_ALL_EVENTS}) Enable(id, on);
    Enable(IDC_REC_ALARM_ADVANCED, on && !m_bVideoModeFlag);
}

void CRecordingModeEditor::EnablePreAlarmControls() {
    const bool on = m_bAlarm && m_bPreAlarm;
    for (UINT id : {IDC_REC_PRE_DURATION, IDC_REC_PRE_LABEL, IDC_REC_PRE_SEC}) Enable(id, on);
}

void CRecordingModeEditor::EnablePostAlarmControls() {
    const bool on = m_bAlarm && m_bPostAlarm;
    for (UINT id : {IDC_REC_POST_DURATION, IDC_REC_FROM, IDC_REC_POST_LABEL, IDC_REC_POST_SEC, IDC_REC_FROM_LABEL})
        Enable(id, on);
}

// Works from the member flags, not from the check boxes, so callers that tick boxes in code must
// set the flags first.
void CRecordingModeEditor::ApplyCheckStates() {
    EnableNormalControls(m_bNormal);
    EnableAlarmControls(m_bAlarm);
    EnablePreAlarmControls();
    EnablePostAlarmControls();
}

void CRecordingModeEditor::OnNormalRecording() {
    m_bNormal = IsDlgButtonChecked(IDC_REC_NORMAL) == BST_CHECKED;
    EnableNormalControls(m_bNormal);
}

void CRecordingModeEditor::OnAlarmRecording() {
    // The pre-alarm and post-alarm flags are left alone when the alarm box is cleared. Ticking it
    // again brings their controls back as they were, while BuildMode ignores them in the meantime.
    m_bAlarm = IsDlgButtonChecked(IDC_REC_ALARM) == BST_CHECKED;
    EnableAlarmControls(m_bAlarm);
}

void CRecordingModeEditor::OnPreAlarm() {
    m_bPreAlarm = IsDlgButtonChecked(IDC_REC_PRE_ALARM) == BST_CHECKED;
    EnablePreAlarmControls();
}

void CRecordingModeEditor::OnPostAlarm() {
    m_bPostAlarm = IsDlgButtonChecked(IDC_REC_POST_ALARM) == BST_CHECKED;
    EnablePostAlarmControls();
}

void CRecordingModeEditor::OnSelectAll() {
    const UINT state = IsDlgButtonChecked(IDC_REC_SELECT_ALL_EVENTS) == BST_CHECKED ? kEventChecked : kEventUnchecked;
    // Two levels are enough because FillEventTree builds kinds with direct children. Roots and
    // children get the same state, so no parent has to be recomputed.
    for (HTREEITEM root = m_tree.GetRootItem(); root; root = m_tree.GetNextSiblingItem(root)) {
        m_tree.SetCheckState(root, state);
        for (HTREEITEM c = m_tree.GetChildItem(root); c; c = m_tree.GetNextSiblingItem(c)) m_tree.SetCheckState(c, state);
    }
}

void CRecordingModeEditor::OnVideoModeChange() {
    // With nothing selected the text is empty and does not match the as-transmitted entry, so the
    // flag becomes 0.
    m_bVideoModeFlag = SelectedText(IDC_REC_VIDEO_MODE) == RecText(IDS_REC_AS_TRANSMITTED) ? 1 : 0;
    if (m_bVideoModeFlag) {
        Enable(IDC_REC_NORMAL_ADVANCED, false);
        Enable(IDC_REC_ALARM_ADVANCED, false);
    } else {
        Enable(IDC_REC_NORMAL_ADVANCED, m_bNormal != FALSE);
        Enable(IDC_REC_ALARM_ADVANCED, m_bAlarm != FALSE);
    }
    // Runs last because it reads the flag set above. The edit dialog's version also empties and
    // refills this combo box, so the selection must have been read by then.
    AfterVideoModeChange();
}

void CRecordingModeEditor::FillEventTree(const RECORDING_MODE_INFO* from) {
    m_tree.DeleteAllItems();
    // Both lookups use from without a test, so their callers check it for null first. A negative
    // number matches an event of that kind whatever its number.
    auto hasEvent = [&](LONG id, LONG number) {
        for (const RECORDING_MODE_EVENT& e : from->Events)
            if (e.EventItemID == id && (number < 0 || e.EventItemNumber == number)) return true;
        return false;
    };
    // An input or output matches on kind, number and mapping id together, so two devices using the
    // same number are kept apart.
    auto hasIo = [&](const std::vector<RECORDING_MODE_IO_EVENT>& list, LONG id, const IO_MAPPING_INFO& io) {
        for (const RECORDING_MODE_IO_EVENT& e : list)
            if (e.EventItemID == id && e.EventItemNumber == io.MappingNumber && e.MappingID == io.MappingID) return true;
        return false;
    };
    for (const EVENT_ITEM_INFO& kind : m_arrEventItems) {
        const EventClass cls = ClassOfEvent(kind.EventItemID);
        // A kind that needs inputs or outputs is left out when the device has none, so it cannot
        // be ticked without a source.
        if (cls == EventClass::Sensor && m_arrSensorInputs.empty()) continue;
        if (cls == EventClass::Relay && m_arrRelayOutputs.empty()) continue;
        HTREEITEM root = m_tree.InsertItem(kind.Name);
        // Without a state set here the item would have state 0, which a tree control shows with no
        // box image.
        m_tree.SetCheckState(root, kEventUnchecked);
        std::vector<UINT> states;
        auto child = [&](const char* text, bool checked) {
            HTREEITEM c = m_tree.InsertItem(text, root);
            const UINT s = checked ? kEventChecked : kEventUnchecked;
            m_tree.SetCheckState(c, s);
            states.push_back(s);
        };
        switch (cls) {
        case EventClass::Camera:
            // A camera without a name gets no child item. Its kind then stands alone and is ticked
            // below by the test for childless kinds.
            if (m_camera.Name[0]) child(m_camera.Name, from && hasEvent(kind.EventItemID, m_camera.CameraMappingNumber));
            break;
        case EventClass::Sensor:
            for (const IO_MAPPING_INFO& io : m_arrSensorInputs)
                child(io.Name, from && hasIo(from->SensorEvents, kind.EventItemID, io));
            break;
        case EventClass::Relay:
            for (const IO_MAPPING_INFO& io : m_arrRelayOutputs)
                child(io.Name, from && hasIo(from->RelayEvents, kind.EventItemID, io));
            break;
        case EventClass::Sourceless: break;
        }
        if (from) {
            // A kind with children takes its state from them: with two sensors and one of them
            // stored, it shows partly checked. A childless kind is ticked when the mode holds an
            // event with its id.
            if (!states.empty()) m_tree.SetCheckState(root, CombinedEventState(states.data(), states.size()));
            else if (hasEvent(kind.EventItemID, -1)) m_tree.SetCheckState(root, kEventChecked);
        }
        m_tree.Expand(root, TVE_EXPAND);
    }
    if (HTREEITEM first = m_tree.GetRootItem()) m_tree.SelectItem(first);
}

bool CRecordingModeEditor::AnyEventChecked() const {
    for (HTREEITEM root = m_tree.GetRootItem(); root; root = m_tree.GetNextSiblingItem(root)) {
        // Catches ticked kinds that have no children. A partly checked kind does not count by
        // itself, but its ticked child is found in the inner loop.
        if (m_tree.GetCheckState(root) == kEventChecked) return true;
        for (HTREEITEM c = m_tree.GetChildItem(root); c; c = m_tree.GetNextSiblingItem(c))
            if (m_tree.GetCheckState(c) == kEventChecked) return true;
    }
    return false;
}

void CRecordingModeEditor::CollectCheckedEvents(RECORDING_MODE_INFO& mode, CRecordingData& data) {
    const LONG nvr = ConnectedNvr();
    auto take = [&](HTREEITEM item) {
        // An item with children is skipped because its ticked children stand for it. A partly
        // checked kind thus contributes just the sources that are ticked.
        if (m_tree.GetCheckState(item) != kEventChecked || m_tree.GetChildItem(item)) return;
        HTREEITEM parent = m_tree.GetParentItem(item);
        // The items carry no ids, so kinds and sources are looked up again by their displayed
        // text. Altering the text shown in the tree would break these lookups.
        const CString kindName = m_tree.GetItemText(parent ? parent : item);
        const LONG eventId = data.FindEventItemId(kindName);
        if (!parent) {
            RECORDING_MODE_EVENT e{};
            e.EventItemID = eventId;
            zyv::Utf8CopyToField(e.Name, sizeof e.Name, kindName);
            // Inserting at the front puts the events in the reverse of their order in the tree.
            // The other lists are filled the same way.
            mode.Events.insert(mode.Events.begin(), e);
            return;
        }
        const CString text = m_tree.GetItemText(item);
        LONG number = -1;
        switch (ClassOfEvent(eventId)) {
        case EventClass::Camera:
            // The lookup returns the mapping id and hands the camera's number back through its
            // last argument. An id below 1 means not found, and the event is left out.
            if (data.FindCameraMappingId(nvr, text, number) >= 1) {
                RECORDING_MODE_EVENT e{};
                e.EventItemID = eventId;
                zyv::Utf8CopyToField(e.Name, sizeof e.Name, kindName);
                e.EventItemNumber = number;
                mode.Events.insert(mode.Events.begin(), e);
            }
            break;
        case EventClass::Sensor:
        case EventClass::Relay: {
            const bool sensor = ClassOfEvent(eventId) == EventClass::Sensor;
            const LONG id = sensor ? data.FindSensorInputMappingId(nvr, text, number)
                                   : data.FindRelayOutputMappingId(nvr, text, number);
            if (id >= 1) {
                RECORDING_MODE_IO_EVENT e{};
                e.EventItemID = eventId;
                zyv::Utf8CopyToField(e.Name, sizeof e.Name, kindName);
                e.EventItemNumber = number;
                e.MappingID = id;
                // Sensors and relays share one record type, so the list it lands in is what tells
                // the two apart.
                auto& list = sensor ? mode.SensorEvents : mode.RelayEvents;
                list.insert(list.begin(), e);
            }
            break;
        }
        case EventClass::Sourceless: break;
        }
    };
    // The children are offered before their kind, but just one side adds anything: take ignores a
    // kind that has children. Query errors are not handled here; CheckAndBuild tests the shared
    // data object afterwards.
    for (HTREEITEM root = m_tree.GetRootItem(); root; root = m_tree.GetNextSiblingItem(root)) {
        for (HTREEITEM c = m_tree.GetChildItem(root); c; c = m_tree.GetNextSiblingItem(c)) take(c);
        take(root);
    }
}

LONG CRecordingModeEditor::FindResolutionValue(const CString& name) const {
    const MODEL_VIDEO_INFO* v = ModelVideo();
    // Returns -1 when there is no model data, when the model offers no resolution choice or when
    // the name is unknown. BuildMode then leaves the resolution at its initial value.
    if (!v || !v->Resolution) return -1;
    for (const VIDEO_OPTION_INFO& o : v->Resolutions)
        if (name == o.Name) return o.Value;
    return -1;
}

RECORDING_MODE_INFO CRecordingModeEditor::BuildMode(CRecordingData& data) {
    // Fields that are not filled below keep their initial values, which is how an unticked
    // recording and a missing selection are represented.
    RECORDING_MODE_INFO m{};
    m.NVRID = ConnectedNvr();
    m.DeviceModelID = m_nDeviceModelID;
    m.CameraMappingID = m_pOwner ? m_pOwner->m_nSelectedCameraMappingID : -1;
    CString text;
    GetDlgItemText(IDC_REC_NAME, text);
    zyv::Utf8CopyToField(m.Name, sizeof m.Name, text);
    GetDlgItemText(IDC_REC_DESC, text);
    zyv::Utf8CopyToField(m.Description, sizeof m.Description, text);
    const COLORREF colour = m_colourButton.GetColor();
    m.ColorR = GetRValue(colour);
    m.ColorG = GetGValue(colour);
    m.ColorB = GetBValue(colour);
    m.ServerVideoSetUse = m_bVideoModeFlag;
    const MODEL_VIDEO_INFO* v = ModelVideo();
    // One recording's video values from its set and its frame-rate list.
    auto video = [&](const ADVANCED_VIDEO_SET& set, UINT rateList, LONG& format, LONG& resolution, LONG& quality,
                     LONG& compression, LONG& rate, BYTE& iFrameRec) {
        // In as-transmitted mode the format, size, quality and rate stay untouched, and just the
        // I-frame choice is stored, provided the rate lists are in use.
        if (!m_bVideoModeFlag) {
            format = m_nDeviceVideoFormat;
            // An empty text means nothing was chosen. When adding, the model's default takes its
            // place; when editing, the field keeps its initial value. Quality and compression
            // follow the same pattern.
            if (!set.Resolution.IsEmpty()) {
                const LONG r = FindResolutionValue(set.Resolution);
                if (r >= 0) resolution = r;
            } else if (!m_bEdit && v) {
                resolution = v->ResolutionDefault;
            }
            if (!set.Quality.IsEmpty()) {
                const LONG q = FindQualityIndex(m_nVendorCode, set.Quality);
                if (q >= 0) quality = q;
            } else if (!m_bEdit && v) {
                quality = v->QualityDefault;
            }
            if (!set.Compression.IsEmpty()) compression = LeadingNumber(set.Compression);
            else if (!m_bEdit && v) compression = v->CompressionDefault;
            const CString r = SelectedText(rateList);
            // Turns "15 ips" into 15 by dropping the last four characters, then encodes it for the
            // vendor. The length test skips an empty selection.
            if (r.GetLength() > 4) rate = EncodeFrameRate(m_nVendorCode, LeadingNumber(r.Left(r.GetLength() - 4)));
        } else if (m_bFrameRatesInUse) {
            iFrameRec = SelectedText(rateList) == RecText(IDS_REC_IFRAME) ? 1 : 0;
        }
    };
    if (m_bNormal) {
        m.NormalRecording = 1;
        video(m_normalSet, IDC_REC_NORMAL_RATE, m.NRVideoFormatValue, m.NRResolutionValue, m.NRQualityValue,
              m.NRCompression, m.NRFrameRateValue, m.NRiFrameRec);
        m.NRBitRateUse = m_normalSet.BitRateUse;
        m.NRBitRateValue = m_normalSet.BitRate;
        m.NRiFrameInterval = m_normalSet.IFrameInterval;
    }
    if (m_bAlarm) {
        m.AlarmRecording = 1;
        video(m_alarmSet, IDC_REC_ALARM_RATE, m.ARVideoFormatValue, m.ARResolutionValue, m.ARQualityValue,
              m.ARCompression, m.ARFrameRateValue, m.ARiFrameRec);
        if (!m_bVideoModeFlag) {
            m.ARBitRateUse = m_alarmSet.BitRateUse;
            m.ARBitRateValue = m_alarmSet.BitRate;
            m.ARiFrameInterval = m_alarmSet.IFrameInterval;
        }
        // The pre-alarm and post-alarm flags count just inside a ticked alarm recording, so flags
        // left set while the alarm box is off do not reach the record.
        if (m_bPreAlarm) {
            m.PreAlarm = 1;
            const CString d = SelectedText(IDC_REC_PRE_DURATION);
            if (!d.IsEmpty()) m.PreAlarmDuration = LeadingNumber(d);
        }
        if (m_bPostAlarm) {
            m.PostAlarm = 1;
            const CString d = SelectedText(IDC_REC_POST_DURATION);
            if (!d.IsEmpty()) m.PostAlarmDuration = LeadingNumber(d);
            // Stores 1 for the first entry and 2 for the second. No selection is -1 in the control
            // and becomes 0, which LoadMode turns back into no selection.
            m.PostAlarmMode = Combo(IDC_REC_FROM).GetCurSel() + 1;
        }
        CollectCheckedEvents(m, data);
    }
    return m;
}

bool CRecordingModeEditor::CheckAndBuild(LONG exceptId, RECORDING_MODE_INFO& mode) {
    // One data object serves the name test and the build, so the error tests below cover the
    // queries made by both.
    CRecordingData data(Database());
    CString name;
    GetDlgItemText(IDC_REC_NAME, name);
    ModeInputCheck in;
    in.nameEmpty = name.IsEmpty();
    const LONG camera = m_pOwner ? m_pOwner->m_nSelectedCameraMappingID : -1;
    if (!in.nameEmpty) {
        // exceptId leaves the edited mode itself out of the search, so it can keep its own name.
        // The add dialog passes -1 because it has no stored mode to leave out.
        in.nameUsed = data.IsModeNameUsed(ConnectedNvr(), camera, name, exceptId);
        if (data.Failed()) {
            ShowDatabaseError(data.LastError());
            return false;
        }
    }
    in.alarm = m_bAlarm != FALSE;
    in.anyEventChecked = AnyEventChecked();
    in.normal = m_bNormal != FALSE;
    switch (const UINT problem = CheckModeInput(in)) {
    case 0: break;
    case IDS_REC_ENTER_NAME:
        SetDlgItemText(IDC_REC_NAME, "");
        Warn(problem, IDC_REC_NAME);
        return false;
    case IDS_REC_NAME_IN_USE: Warn(problem, IDC_REC_NAME); return false;
    case IDS_REC_SELECT_EVENTS: Warn(problem, IDC_REC_EVENT_TREE); return false;
    default: Warn(problem); return false;
    }
    // The result is written before the error test, so mode may be incomplete when this returns
    // false. Both callers give it up in that case.
    mode = BuildMode(data);
    if (data.Failed()) {
        ShowDatabaseError(data.LastError());
        return false;
    }
    return true;
}

void CRecordingModeEditor::RunAdvanced(int kind) {
    ADVANCED_VIDEO_SET& set = AdvancedSet(kind);
    CDialogAdvancedSetup1 dlg(nullptr);
    // Passes a pointer to the add or the edit dialog and null for the other. The casts are
    // unchecked, so m_bEdit must agree with the class that was actually created.
    dlg.SetValues(m_bEdit ? nullptr : static_cast<CAddRecordingModeDlg1*>(this),
                  m_bEdit ? static_cast<CEditRecordingModeDlg1*>(this) : nullptr, set.BitRateUse, kind, set.BitRate,
                  set.IFrameInterval, m_nVendorCode, set.VideoFormat, set.Resolution, set.Quality, set.Compression);
    dlg.DoModal();
}

// The kind names both dialog and recording: 1 and 2 are normal and alarm when adding, 3 and 4 the
// same when editing. AdvancedSet is given this number too.
void CRecordingModeEditor::OnNormalAdvanced() { RunAdvanced(m_bEdit ? 3 : 1); }
void CRecordingModeEditor::OnAlarmAdvanced() { RunAdvanced(m_bEdit ? 4 : 2); }

// ---- the add dialog ---------------------------------------------------------------------

BOOL CAddRecordingModeDlg1::OnInitDialog() {
    // The base call comes first, because it attaches the colour button and the tree and fills the
    // post-alarm lists that LoadCamera then works on.
    CRecordingModeEditor::OnInitDialog();
    LoadCamera();
    return TRUE;
}

void CAddRecordingModeDlg1::LoadCamera() {
    // The order matters: the reset clears the ids, the lookup sets them, and the load needs them.
    // The pre-alarm list needs the video format found on the way.
    ResetControls();
    const LONG camera = m_pOwner ? m_pOwner->m_nSelectedCameraMappingID : -1;
    LookUpCamera(camera);
    LoadModelAndCamera(camera);
    FillPreAlarm(true);
    ApplyCheckStates();
    // Selecting an entry in code sends no change notification, so the handler is called directly
    // to fill the rate lists for the initial choice.
    OnVideoModeChange();
}

void CAddRecordingModeDlg1::FillVideoModes() {
    CComboBox& c = Combo(IDC_REC_VIDEO_MODE);
    c.ResetContent();
    // Without model data the list stays empty, and OnVideoModeChange then reads the mode as not
    // transmitted.
    if (!ModelVideo()) return;
    c.AddString(RecText(IDS_REC_AS_TRANSMITTED));
    c.AddString(RecText(IDS_REC_ADJUST_RATE));
    c.SetCurSel(0);
}

void CAddRecordingModeDlg1::AfterVideoModeChange() {
    const MODEL_VIDEO_INFO* v = ModelVideo();
    if (!v || !v->FrameRate) return;
    // Must be set before ApplyCheckStates, which enables the rate lists just when this flag is
    // true.
    m_bFrameRatesInUse = true;
    Combo(IDC_REC_NORMAL_RATE).ResetContent();
    Combo(IDC_REC_ALARM_RATE).ResetContent();
    // As transmitted, normal recording starts on I-frames and alarm recording on the full stream.
    if (m_bVideoModeFlag) FillIFrameChoices(true, false);
    else FillFrameRateLists(v->FrameRateDefault, v->FrameRateDefault);
    ApplyCheckStates();
}

void CAddRecordingModeDlg1::OnOK() {
    RECORDING_MODE_INFO mode{};
    if (!CheckAndBuild(-1, mode)) return;
    CRecordingData data(Database());
    if (!data.StoreNewMode(mode)) {
        // Nothing is stored: the dialog stays open with what was entered.
        ShowDatabaseError(data.LastError());
        return;
    }
    // The owner's list is touched after the database has accepted the mode, so it does not show a
    // mode that failed to store.
    m_mode = mode;
    if (m_pOwner) {
        m_pOwner->m_arrModes.push_back(mode.ColumnsOnly());
        m_pOwner->UpdateItemCount();
    }
    EndDialog(IDOK);
}

// ---- the edit dialog --------------------------------------------------------------------

void CEditRecordingModeDlg1::SetMode(CRecordingModeDlg2* owner, const RECORDING_MODE_INFO& mode) {
    m_pOwner = owner;
    // Has to run before the dialog opens, because LoadMode and FillVideoModes read m_editedMode
    // during initialisation. The events are loaded separately into this copy after the columns.
    m_editedMode = mode.ColumnsOnly();
    CRecordingData data(GetQuorlanApp() ? GetQuorlanApp()->m_data.Setup() : nullptr);
    data.LoadModeEvents(m_editedMode);
}

BOOL CEditRecordingModeDlg1::OnInitDialog() {
    CRecordingModeEditor::OnInitDialog();
    LoadMode();
    return TRUE;
}

void CEditRecordingModeDlg1::LoadMode() {
    const RECORDING_MODE_INFO& e = m_editedMode;
    ResetControls();
    SetDlgItemText(IDC_REC_NAME, e.Name);
    SetDlgItemText(IDC_REC_DESC, e.Description);
    m_colour = RGB(e.ColorR, e.ColorG, e.ColorB);
    m_colourButton.SetColor(m_colour);
    // Bit rate values are taken over just for a recording the mode uses. The set of an unused
    // recording keeps what it held.
    if (e.NormalRecording) {
        m_normalSet.BitRateUse = e.NRBitRateUse;
        m_normalSet.BitRate = e.NRBitRateValue;
        m_normalSet.IFrameInterval = e.NRiFrameInterval;
    }
    if (e.AlarmRecording) {
        m_alarmSet.BitRateUse = e.ARBitRateUse;
        m_alarmSet.BitRate = e.ARBitRateValue;
        m_alarmSet.IFrameInterval = e.ARiFrameInterval;
    }
    const LONG camera = m_pOwner ? m_pOwner->m_nSelectedCameraMappingID : -1;
    LookUpCamera(camera);
    // This also fills the video mode and the rates through FillVideoModes, which runs before
    // m_bNormal and m_bAlarm are set below and therefore reads the edited mode instead.
    LoadModelAndCamera(camera);
    // The list must exist before the stored duration can be selected in it. No default is
    // preselected, so a mode without pre-alarm shows an empty choice.
    FillPreAlarm(false);
    m_bNormal = e.NormalRecording ? TRUE : FALSE;
    m_bAlarm = e.AlarmRecording ? TRUE : FALSE;
    CheckDlgButton(IDC_REC_NORMAL, m_bNormal ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(IDC_REC_ALARM, m_bAlarm ? BST_CHECKED : BST_UNCHECKED);
    if (m_bAlarm) {
        m_bPreAlarm = e.PreAlarm ? TRUE : FALSE;
        m_bPostAlarm = e.PostAlarm ? TRUE : FALSE;
        CheckDlgButton(IDC_REC_PRE_ALARM, m_bPreAlarm ? BST_CHECKED : BST_UNCHECKED);
        CheckDlgButton(IDC_REC_POST_ALARM, m_bPostAlarm ? BST_CHECKED : BST_UNCHECKED);
        // SelectString matches beginnings, so a search for 1 also fits "10"; it finds "1" because
        // that entry comes first.
        if (m_bPreAlarm) Combo(IDC_REC_PRE_DURATION).SelectString(-1, Number(e.PreAlarmDuration));
        if (m_bPostAlarm) {
            Combo(IDC_REC_POST_DURATION).SelectString(-1, Number(e.PostAlarmDuration));
            Combo(IDC_REC_FROM).SetCurSel(e.PostAlarmMode - 1);
        }
    }
    // OnVideoModeChange is not called here, unlike in the add dialog, because it would replace the
    // stored rates and texts with the model's defaults.
    ApplyCheckStates();
}

void CEditRecordingModeDlg1::SetTextsFromMode(bool fromMode) {
    const MODEL_VIDEO_INFO* v = ModelVideo();
    if (!v) return;
    auto texts = [&](ADVANCED_VIDEO_SET& set, bool on, LONG format, LONG resolution, LONG quality, LONG compression) {
        // Stored values are used when the caller asks for them and the mode has this recording.
        // Otherwise the texts show the model's defaults.
        const bool stored = fromMode && on;
        set.VideoFormat.Empty();
        set.Resolution.Empty();
        set.Quality.Empty();
        set.Compression.Empty();
        if (v->VideoFormat) {
            const LONG want = stored ? format : v->VideoFormatDefault;
            for (const VIDEO_OPTION_INFO& o : v->VideoFormats)
                if (o.Value == want) {
                    set.VideoFormat = o.Name;
                    break;
                }
        }
        if (v->Resolution) {
            const LONG want = stored ? resolution : v->ResolutionDefault;
            for (const VIDEO_OPTION_INFO& o : v->Resolutions)
                if (o.Value == want) {
                    set.Resolution = o.Name;
                    break;
                }
        }
        if (v->Quality) {
            const LONG want = stored ? quality : v->QualityDefault;
            const auto& names = QualityNames(m_nVendorCode);
            // The value indexes the vendor's table of names, so it must lie in the model's range
            // and inside the table. Otherwise the text stays empty.
            if (want >= v->QualityStart && want <= v->QualityEnd && want >= 0 &&
                want < static_cast<LONG>(names.size()))
                set.Quality = names[static_cast<size_t>(want)];
        }
        if (v->Compression) {
            const LONG want = stored ? compression : v->CompressionDefault;
            // The listed value at or below the one held, within the range.
            const std::vector<LONG> choices = CompressionChoices(v->CompressionStart, v->CompressionEnd);
            // Searching from the top finds the largest choice not above the value. With a range of
            // 10 to 50, 37 becomes 30, while 55 lies past the end and leaves the text empty.
            for (auto it = choices.rbegin(); it != choices.rend(); ++it)
                if (*it <= want && want <= v->CompressionEnd) {
                    set.Compression = Number(*it);
                    break;
                }
        }
    };
    const RECORDING_MODE_INFO& e = m_editedMode;
    texts(m_normalSet, e.NormalRecording, e.NRVideoFormatValue, e.NRResolutionValue, e.NRQualityValue, e.NRCompression);
    texts(m_alarmSet, e.AlarmRecording, e.ARVideoFormatValue, e.ARResolutionValue, e.ARQualityValue, e.ARCompression);
}

void CEditRecordingModeDlg1::FillVideoModes() {
    CComboBox& c = Combo(IDC_REC_VIDEO_MODE);
    c.ResetContent();
    const MODEL_VIDEO_INFO* v = ModelVideo();
    if (!v) return;
    const RECORDING_MODE_INFO& e = m_editedMode;
    c.AddString(RecText(IDS_REC_AS_TRANSMITTED));
    c.AddString(RecText(IDS_REC_ADJUST_RATE));
    Combo(IDC_REC_NORMAL_RATE).ResetContent();
    Combo(IDC_REC_ALARM_RATE).ResetContent();
    if (e.ServerVideoSetUse) {
        // The flag is set by hand because selecting an entry in code does not run the change
        // handler.
        m_bVideoModeFlag = 1;
        c.SetCurSel(0);
        if (v->FrameRate) {
            m_bFrameRatesInUse = true;
            FillIFrameChoices(e.NRiFrameRec != 0, e.ARiFrameRec != 0);
        }
        return;
    }
    m_bVideoModeFlag = 0;
    c.SetCurSel(1);
    SetTextsFromMode(true);
    if (v->FrameRate) {
        m_bFrameRatesInUse = true;
        // The stored value is in the vendor's encoding, the reverse of what BuildMode does on
        // saving, so it is decoded before it is looked for in the list. A recording the mode does
        // not use starts at the model's default.
        const LONG normalAt = e.NormalRecording ? DecodeFrameRate(m_nVendorCode, e.NRFrameRateValue) : v->FrameRateDefault;
        const LONG alarmAt = e.AlarmRecording ? DecodeFrameRate(m_nVendorCode, e.ARFrameRateValue) : v->FrameRateDefault;
        FillFrameRateLists(normalAt, alarmAt);
    }
}

void CEditRecordingModeDlg1::AfterVideoModeChange() {
    const MODEL_VIDEO_INFO* v = ModelVideo();
    CComboBox& c = Combo(IDC_REC_VIDEO_MODE);
    // The entries are rebuilt and the choice restored from the flag, which OnVideoModeChange has
    // just set. This happens before the test for model data, so the list is filled even without
    // it.
    c.ResetContent();
    c.AddString(RecText(IDS_REC_AS_TRANSMITTED));
    c.AddString(RecText(IDS_REC_ADJUST_RATE));
    c.SetCurSel(m_bVideoModeFlag ? 0 : 1);
    if (!v || !v->FrameRate) return;
    m_bFrameRatesInUse = true;
    Combo(IDC_REC_NORMAL_RATE).ResetContent();
    Combo(IDC_REC_ALARM_RATE).ResetContent();
    if (m_bVideoModeFlag) {
        FillIFrameChoices(true, false);
    } else {
        // After a change by the user the texts go back to the model's defaults. The stored values
        // are shown just when the dialog first loads the mode.
        SetTextsFromMode(false);
        const bool mjpeg = m_nDeviceVideoFormat == kVideoFormatMjpeg;
        if ((m_nVendorCode == 6 || m_nVendorCode == kFrameRateCodeVendor) && mjpeg)
            SetDlgItemText(IDC_REC_NORMAL_RATE_LABEL, "Frame Rate(ips)");
        // For kFrameRateCodeVendor the rates are listed just with MJPEG. With another format the
        // lists stay empty, and BuildMode then leaves the rate at its initial value. Vendor 8 gets
        // the fps suffix.
        if (m_nVendorCode != kFrameRateCodeVendor || mjpeg)
            FillFrameRateLists(v->FrameRateDefault, v->FrameRateDefault, m_nVendorCode == 8);
    }
    ApplyCheckStates();
}

void CEditRecordingModeDlg1::OnOK() {
    RECORDING_MODE_INFO mode{};
    if (!CheckAndBuild(m_editedMode.RecordingModeID, mode)) return;
    // BuildMode does not fill in the id, so it is copied over before ChangeMode receives the mode.
    mode.RecordingModeID = m_editedMode.RecordingModeID;
    CRecordingData data(Database());
    bool existed = false;
    if (!data.ChangeMode(mode, existed)) {
        if (existed || data.Failed()) {
            // Rolled back: the dialog stays open, the owner and the NVR unchanged.
            ShowDatabaseError(data.LastError());
            return;
        }
        EndDialog(IDOK);  // removed meanwhile: nothing written, nobody told
        return;
    }
    m_mode = mode;
    if (m_pOwner) {
        const int row = m_pOwner->m_nSelectedMode;
        // The owner's selected row may be negative or past the end of the list, and then no row is
        // replaced, though the count is still refreshed.
        if (row >= 0 && row < static_cast<int>(m_pOwner->m_arrModes.size()))
            m_pOwner->m_arrModes[static_cast<size_t>(row)] = mode.ColumnsOnly();
        m_pOwner->UpdateItemCount();
    }
    // The notice goes out after the database change has succeeded, so receivers are not told of a
    // schedule that was not saved. Without a main frame it is skipped.
    if (CMainFrame* frame = theMainFrame)
        frame->NotifySetupChanged(kNoticeScheduleChanged,
                                  static_cast<DWORD>(CMainFrame::GetModelVendorCode(static_cast<DWORD>(mode.DeviceModelID))),
                                  static_cast<DWORD>(mode.CameraMappingID));
    EndDialog(IDOK);
}
