/*
 * Shows the stills of alarm events as a strip of thumbnails, with the source, type and time of the
 * chosen one below. Each WM_POPUPVIDEOQUEUED message takes one record from the alarm pane's queue
 * and adds it to the strip. Choosing a thumbnail stores its window handle in m_hCurrent, fills the
 * captions and sets the two buttons by the user's rights; a double click sends the alarm to the
 * alarm pane to be opened. Thumbnails can disappear between messages, so handlers check a pointer
 * from a message with IsThumbNailGone before following it.
 */
#include <alarms/DialogDockWindow5.h>

#include <alarms/DialogDockWindow2.h>
#include <alarms/EventRequests.h>
#include <shell/MainFrame.h>
#include <shell/UserCache.h>
#include <zyvcommon/Console.h>

#include <cstring>
#include <memory>

BEGIN_MESSAGE_MAP(CDialogDockWindow5, CDialog)
ON_MESSAGE(WM_POPUPVIDEOQUEUED, OnPopupVideoQueued)
ON_MESSAGE(WM_DELETETHUMBNAILPOPUPVIDEO, OnDeleteThumbNailPopupVideo)
ON_MESSAGE(WM_THUMBNAIL_SELECTED, OnThumbNailSelected)
ON_MESSAGE(WM_THUMBNAIL_GONE, IsThumbNailGone)
ON_MESSAGE(WM_THUMBNAIL_DBLCLICKED, OnThumbNailClicked)
ON_WM_SIZE()
ON_WM_DESTROY()
ON_WM_QUERYDRAGICON()
ON_BN_CLICKED(IDC_INSTANT_VIEWER, OnInstantViewer)
ON_BN_CLICKED(IDC_INSTANT_PLAYER, OnInstantPlayer)
END_MESSAGE_MAP()

namespace {
// Filled by position like its counterpart for device events, so a change to the order of
// tagPaneEventFields must be made in both.
tagPaneEventFields BlockFields(const tagThumbNailAlarmEventInfo& b) {
    return {b.EventItemID, b.EventItemName,  b.DeviceTime,         b.DeviceTimezone, b.DeviceDST,
            b.DeviceID,    b.DeviceName,     b.EventChannelNumber, b.EventChannelName};
}
}  // namespace

CDialogDockWindow5::CDialogDockWindow5() : CDialog(IDD, nullptr) {}

BOOL CDialogDockWindow5::OnInitDialog() {
    CDialog::OnInitDialog();
    m_icon.SetOn(*this);
    m_bInitialised = TRUE;
    static const tagPaneButtonPictures kPictures[2] = {{IDC_INSTANT_VIEWER, 315, 297, 316},
                                                       {IDC_INSTANT_PLAYER, 312, 314, 313}};
    BindPaneButtons(this, m_buttons, kPictures, 2);
    m_tips.Create(this, {{IDC_INSTANT_VIEWER, 145}, {IDC_INSTANT_PLAYER, 133}});
    m_thumbnails.SubclassDlgItem(IDC_THUMBNAILS, this);
    m_thumbnails.InitializeVariables(148, 100);
    // Captions and values alternate: a string ID marks a fixed caption, and 0 a value that starts
    // empty and is filled on selection. The loop counts up from IDC_TYPE_LABEL, so the six control
    // IDs must stay consecutive in this order.
    const UINT texts[6] = {457, 0, 458, 0, 459, 0};
    for (int i = 0; i < 6; ++i) {
        m_labels[i].SubclassDlgItem(IDC_TYPE_LABEL + static_cast<UINT>(i), this);
        m_labels[i].SetDrawBorder(false);
        m_labels[i].SetAlignLeft();
        m_labels[i].SetStaticTimer(false);
        CString s;
        if (texts[i]) s.LoadString(texts[i]);
        m_labels[i].Display2(s, "", 90, false, 14, 700);
    }
    // Has an effect only because m_bInitialised was set above, and comes after the loop because
    // the labels must be subclassed by then.
    ApplyFontOptions();
    SetButtons(false, false);
    m_thumbnails.SetMaxThumbNailImageCnt(kMaxThumbnails);
    return TRUE;
}

BOOL CDialogDockWindow5::PreTranslateMessage(MSG* pMsg) {
    m_tips.Relay(pMsg);
    return CDialog::PreTranslateMessage(pMsg);
}

void CDialogDockWindow5::OnDestroy() {
    m_tips.Destroy();
    CDialog::OnDestroy();
}

// Can be called again whenever _FontOptInfo changes; before the dialog is initialised it does
// nothing. UpdateWindow paints the new colours at once instead of waiting for the next paint
// message.
void CDialogDockWindow5::ApplyFontOptions() {
    if (!m_bInitialised) return;
    for (CStaticFader& l : m_labels) {
        l.SetBackgroundColour(_FontOptInfo.BackColor);
        l.SetMainTextColour(_FontOptInfo.TextColor);
        l.SetDrawShadow(_FontOptInfo.Shadow != 0);
    }
    Invalidate(TRUE);
    UpdateWindow();
}

// A pane set in m_pAlarmPane takes precedence; otherwise the main frame is asked on each call. The
// result can be null, for instance when the main window is not a CMainFrame, so callers test it.
CDialogDockWindow2* CDialogDockWindow5::AlarmPane() const {
    if (m_pAlarmPane) return m_pAlarmPane;
    CMainFrame* f = dynamic_cast<CMainFrame*>(AfxGetMainWnd());
    return f ? f->GetAlarmPane() : nullptr;
}

// Only a handle is kept between messages and it is looked up on each use, so the pane holds no
// pointer that could outlive its thumbnail.
CThumbnailButton* CDialogDockWindow5::Current() const {
    return m_hCurrent ? m_thumbnails.FindButton(m_hCurrent) : nullptr;
}

void CDialogDockWindow5::SetButtons(bool viewer, bool player) {
    if (CWnd* w = GetDlgItem(IDC_INSTANT_VIEWER)) w->EnableWindow(viewer ? TRUE : FALSE);
    if (CWnd* w = GetDlgItem(IDC_INSTANT_PLAYER)) w->EnableWindow(player ? TRUE : FALSE);
}

void CDialogDockWindow5::ShowCaption(UINT id, const CString& text) { Label(id).Display2(text, "", 90, false, 14, 700); }

// ---- thumbnails ----------------------------------------------------------------------

LRESULT CDialogDockWindow5::OnPopupVideoQueued(WPARAM, LPARAM) {
    CDialogDockWindow2* alarms = AlarmPane();
    if (!alarms || alarms->PopPopupVideoRecord(&m_Record) != 1) return 0;
    tagThumbNailAlarmEventInfo block;
    std::memcpy(&block, m_Record.Alarm, kAlarmBlockBytes);
    block.StillResult1 = m_Record.SnapshotResult1;
    block.StillResult2 = m_Record.SnapshotResult2;
    // The path field is copied whole, with or without a closing zero. The buffer starts as 257
    // zero bytes, so a field of up to 256 bytes is still terminated.
    char path[257] = {};
    std::memcpy(path, m_Record.StillPath, sizeof m_Record.StillPath);
    // A still that cannot be read adds nothing; the next record is the next message's.
    if (!m_thumbnails.Add(block, path)) CConsole::Trace("[ CDialogDockWindow5 ] still not readable: %s\n", path);
    return 0;
}

LRESULT CDialogDockWindow5::OnDeleteThumbNailPopupVideo(WPARAM wParam, LPARAM) {
    const int id = static_cast<int>(wParam);
    // The current thumbnail is compared and forgotten before the strip removes it, because its
    // alarm ID can be read only while it exists.
    if (CThumbnailButton* b = Current(); b && b->GetAlarmEventInfo().AlarmEventID == id) {
        m_hCurrent = HWND{};
        SetButtons(false, false);
    }
    CConsole::Trace("CDialogDockWindow5::OnDeleteThumbNailPopupVideo ID %d\n", id);
    m_thumbnails.RemoveVideoImage(id);
    return 0;
}

// Answers 1 for gone and 0 for present, both as a message and as a direct call from the handlers
// below. Null counts as gone, and so does a listed thumbnail whose window no longer exists.
LRESULT CDialogDockWindow5::IsThumbNailGone(WPARAM wParam, LPARAM) {
    // Only the strip's own thumbnails are looked at: a pointer to one it
    // deleted is never followed.
    const auto* b = reinterpret_cast<const CThumbnailButton*>(wParam);
    for (int i = 0; b && i < m_thumbnails.GetCount(); ++i)
        if (m_thumbnails.GetButton(i) == b) return ::IsWindow(b->GetSafeHwnd()) ? 0 : 1;
    return 1;
}

LRESULT CDialogDockWindow5::OnThumbNailSelected(WPARAM wParam, LPARAM) {
    SetFocus();
    // Tested after SetFocus, which sends messages before it returns; their handlers could
    // otherwise run between the test and the use of the pointer.
    if (IsThumbNailGone(wParam, 0)) return 1;
    auto* b = reinterpret_cast<CThumbnailButton*>(wParam);
    m_hCurrent = b->GetSafeHwnd();
    const tagThumbNailAlarmEventInfo& info = b->GetAlarmEventInfo();
    // The rule of the other event panes: video events only, the camera's and
    // the drive's rights of the group.
    bool viewer = false, player = false;
    EventButtonRights(info.EventItemID, info.DeviceID, info.EventChannelNumber, viewer, player);
    SetButtons(viewer, player);
    tagAlarmInfo alarm{};
    // Relies on both structures starting with the same kAlarmBlockBytes bytes; the rest of alarm
    // stays zero.
    std::memcpy(&alarm, &info, kAlarmBlockBytes);
    CString type;
    if (CAlarmPaneHost* host = GetAlarmPaneHost()) type = host->GetEventItemName(info.EventItemID);
    ShowCaption(IDC_SOURCE, FormatEventSource(info.EventItemID, alarm.DeviceName, alarm.EventChannelName));
    ShowCaption(IDC_TYPE, type);
    ShowCaption(IDC_TIME, FormatDeviceLocalTime(info.DeviceTime, info.DeviceTimezone, info.DeviceDST));
    return 0;
}

LRESULT CDialogDockWindow5::OnThumbNailClicked(WPARAM wParam, LPARAM) {
    if (IsThumbNailGone(wParam, 0)) return 1;
    auto* b = reinterpret_cast<CThumbnailButton*>(wParam);
    m_hCurrent = b->GetSafeHwnd();
    CDialogDockWindow2* alarms = AlarmPane();
    if (!alarms || !alarms->GetSafeHwnd()) return 0;
    // The alarm pane gets a copy, so the thumbnail may disappear while the alarm opens.
    // SendMessage returns only when the handler is done, and the copy is freed after that, so a
    // receiver must not keep the pointer.
    auto copy = std::make_unique<tagThumbNailAlarmEventInfo>(b->GetAlarmEventInfo());
    alarms->SendMessage(WM_OPENALARM, reinterpret_cast<WPARAM>(copy.get()), 0);
    return 0;
}

void CDialogDockWindow5::OnInstantViewer() {
    CThumbnailButton* b = Current();
    if (!b) return;
    const tagThumbNailAlarmEventInfo info = b->GetAlarmEventInfo();
    // The rights are asked for again at the click, since they may have changed after the thumbnail
    // was selected and the button enabled.
    bool viewer = false, player = false;
    EventButtonRights(info.EventItemID, info.DeviceID, info.EventChannelNumber, viewer, player);
    if (viewer) OpenInstantViewerForEvent(BlockFields(info), m_DeviceContext);
}

void CDialogDockWindow5::OnInstantPlayer() {
    CThumbnailButton* b = Current();
    if (!b) return;
    const tagThumbNailAlarmEventInfo info = b->GetAlarmEventInfo();
    bool viewer = false, player = false;
    EventButtonRights(info.EventItemID, info.DeviceID, info.EventChannelNumber, viewer, player);
    if (player) SendInstantPlayerForEvent(BlockFields(info), m_DeviceContext);
}

// Everything but the strip is placed from the bottom edge, and the strip takes the height that is
// left. In a client area of 400 by 300 the strip is 190 high, the rows start at 195, 218 and 241,
// the frame spans 194 to 265 and the buttons 269 to 299.
void CDialogDockWindow5::OnSize(UINT nType, int cx, int cy) {
    CDialog::OnSize(nType, cx, cy);
    if (!m_bInitialised) return;
    CRect rc;
    GetClientRect(&rc);
    const int w = rc.right - rc.left;
    const struct {
        UINT label, value;
        int y;
    } rows[] = {{IDC_SOURCE_LABEL, IDC_SOURCE, rc.bottom - 105},
                {IDC_TYPE_LABEL, IDC_TYPE, rc.bottom - 82},
                {IDC_TIME_LABEL, IDC_TIME, rc.bottom - 59}};
    for (const auto& r : rows) {
        if (CWnd* l = GetDlgItem(r.label)) l->MoveWindow(rc.left + 1, r.y, 80, 23);
        if (CWnd* v = GetDlgItem(r.value)) v->MoveWindow(rc.left + 81, r.y, w - 82, 23);
    }
    if (CWnd* f = GetDlgItem(IDC_FRAME)) f->MoveWindow(rc.left, rc.bottom - 106, w, 71);
    if (CWnd* v = GetDlgItem(IDC_INSTANT_VIEWER)) v->MoveWindow(rc.left, rc.bottom - 31, 31, 30);
    if (CWnd* p = GetDlgItem(IDC_INSTANT_PLAYER)) p->MoveWindow(rc.left + 32, rc.bottom - 31, 31, 30);
    if (m_thumbnails.GetSafeHwnd()) {
        m_thumbnails.MoveWindow(rc.left, rc.top, w, (rc.bottom - 105) - rc.top - 5);
        // The thumbnail positions and scroll bars depend on the strip's size, so they are worked
        // out after the move.
        m_thumbnails.RecalButtonPos();
        m_thumbnails.RecalScrollBars();
    }
    Invalidate();
}
