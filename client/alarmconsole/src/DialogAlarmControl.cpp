/*
 * Runs the alarm station: a dialog with three stacked pages and a detail panel that docks at its
 * right edge. A request comes in through SetAlarm or UpdateAlarm, is copied into m_Request and is
 * passed by pointer to the pages and the panel. The helpers at the top unpack the raw record of a
 * request, which is a tile, an event or an alarm, into typed values. The panel shows the facts as
 * label and value lines next to a snapshot, which is drawn once into a memory bitmap and copied to
 * the screen on each paint.
 */
#include <alarmconsole/DialogAlarmControl.h>

#include <alarmconsole/AlarmControlPages.h>
#include <alarmconsole/AlarmRuleRows.h>
#include <alarms/EventRequests.h>
#include <clientdb/recordsets.h>
#include <shell/Helpers.h>
#include <shell/Talvora.h>
#include <shell/UserCache.h>
#include <zyvcommon/Console.h>

#include <cstring>
#include <ctime>

#include "FirstRow.h"

#ifndef SWP_NOOWNERZORDER
#define SWP_NOOWNERZORDER 0x0200u
#endif

BYTE _bAlarmControlFromHistory = 0;

// ---- the request -------------------------------------------------------------------------

tagMonitorConnectionInfo RequestTile(const tagAlarmControlRequest& r) {
    // The block is raw bytes, and copying it avoids reading it through a cast pointer. Its size
    // sets the length copied, so it must not exceed the struct; anything beyond it in t stays
    // zero.
    tagMonitorConnectionInfo t;
    std::memset(&t, 0, sizeof t);
    std::memcpy(&t, r.Block, sizeof r.Block);
    return t;
}

// Only meaningful when nKind is kRequestEvent; the function itself doesn't check. RequestAlarm has
// the same rule for kRequestAlarm.
tagDeviceEventInfo RequestEvent(const tagAlarmControlRequest& r) {
    tagDeviceEventInfo e;
    std::memcpy(&e, r.EventRecord, sizeof e);
    return e;
}

tagAlarmInfo RequestAlarm(const tagAlarmControlRequest& r) {
    tagAlarmInfo a;
    std::memcpy(&a, r.AlarmRecord, sizeof a);
    return a;
}

namespace {
// A text of a fixed field, ended inside it.
CString FixedText(const char* field, size_t size) { return CString(std::string(field, strnlen(field, size)).c_str()); }
}  // namespace

// Brings the event and alarm layouts to one set of fields so that callers need not know which
// record they hold. A tile or an unknown kind returns false with f reset. The texts are cut at the
// field size, since a full field may have no terminating zero.
bool RequestEventFields(const tagAlarmControlRequest& r, tagRequestEventFields& f) {
    f = tagRequestEventFields{};
    if (r.nKind == kRequestEvent) {
        const tagDeviceEventInfo e = RequestEvent(r);
        f.EventItemID = e.nEventCode;
        f.EventText = FixedText(e.szEventText, sizeof e.szEventText);
        f.DeviceTime = e.nDeviceTime;
        f.DeviceTimezone = e.nDeviceZone;
        f.DeviceDST = e.nDeviceDst;
        f.DeviceID = e.nDeviceID;
        f.DeviceName = FixedText(e.szDeviceName, sizeof e.szDeviceName);
        f.Channel = e.nChannel;
        f.ChannelText = FixedText(e.szChannelText, sizeof e.szChannelText);
        return true;
    }
    if (r.nKind == kRequestAlarm) {
        const tagAlarmInfo a = RequestAlarm(r);
        f.EventItemID = a.EventItemID;
        f.EventText = FixedText(a.EventItemName, sizeof a.EventItemName);
        f.DeviceTime = a.DeviceTime;
        f.DeviceTimezone = a.DeviceTimezone;
        f.DeviceDST = a.DeviceDST;
        f.DeviceID = a.DeviceID;
        f.DeviceName = FixedText(a.DeviceName, sizeof a.DeviceName);
        f.Channel = a.EventChannelNumber;
        f.ChannelText = FixedText(a.EventChannelName, sizeof a.EventChannelName);
        return true;
    }
    return false;
}

// A tile names its camera directly and has no event code, so that stays -1. For events and alarms
// the code decides whether the channel is a camera number.
bool RequestDeviceAndCamera(const tagAlarmControlRequest& r, int& device, int& camera, int& eventCode) {
    device = -1;
    camera = 0;
    eventCode = -1;
    if (r.nKind == kRequestTile) {
        const tagMonitorConnectionInfo t = RequestTile(r);
        device = t.nDeviceID;
        camera = t.nCameraNumber;
        return true;
    }
    tagRequestEventFields f;
    if (!RequestEventFields(r, f)) return false;
    eventCode = f.EventItemID;
    device = f.DeviceID;
    const int c = f.EventItemID;
    const bool videoChannel = (c >= 17 && c <= 24) || (c >= 29 && c <= 31) || c == 57 || c == 59 || c == 60;
    // Code 18 on channel 3 gives camera 3. Code 25 on channel 3 gives camera 1, because its
    // channel is not a video channel.
    camera = videoChannel ? f.Channel : 1;
    return true;
}

// ---- the host ------------------------------------------------------------------------------

namespace {
CAlarmStationHost* g_stationHost = nullptr;
}
// Stores the pointer without owning it, so the host must outlive its use or be reset with null.
void SetAlarmStationHost(CAlarmStationHost* host) { g_stationHost = host; }
// Without a host of its own the station falls back to the one of the frame, so passing null to the
// setter restores the default.
CAlarmStationHost* GetAlarmStationHost() { return g_stationHost ? g_stationHost : FrameAlarmStationHost(); }

// ---- caption lines ---------------------------------------------------------------------

void SetUpCaptionLine(CStaticFader& line) {
    // Full set-up, done once after a line is subclassed. Later option changes use
    // RecolourCaptionLine, which leaves border, alignment and timer alone.
    line.SetBackgroundColour(_FontOptInfo.BackColor);
    line.SetMainTextColour(_FontOptInfo.TextColor);
    line.SetDrawBorder(false);
    line.SetAlignLeft();
    line.SetDrawShadow(_FontOptInfo.Shadow != 0);
    line.SetStaticTimer(false);
}

void RecolourCaptionLine(CStaticFader& line) {
    line.SetBackgroundColour(_FontOptInfo.BackColor);
    line.SetMainTextColour(_FontOptInfo.TextColor);
    line.SetDrawShadow(_FontOptInfo.Shadow != 0);
}

void ShowCaptionText(CStaticFader& line, const CString& text) { line.Display2(text, "", 90, false, 14, 700); }

// Returns an empty text when the item has no row, so the caption just stays blank.
CString LoadEventItemName(int nEventItemID) {
    CString name, f;
    f.Format("[EventItemID] = %d", nEventItemID);
    alarmconsole::ReadFirstRow<CRSEventItem>(f, [&](CRSEventItem& rs) { name = rs.m_Name; });
    return name;
}

CString LoadUserName(int nUserID) {
    CString name, f;
    f.Format("[UserID] = %d", nUserID);
    alarmconsole::ReadFirstRow<CRSUser>(f, [&](CRSUser& rs) { name = rs.m_UserName; });
    return name;
}

// Both texts stay empty unless the alarm is acknowledged. An automatic acknowledgement gets a
// fixed text and no user look-up.
void FormatAlarmAcknowledgement(const tagAlarmInfo& a, CString& user, CString& time) {
    user.Empty();
    time.Empty();
    if (a.AckState != kAlarmAcknowledged) return;
    user = a.AutoAck ? CString("Automatic acknowledgment") : LoadUserName(a.UserID);
    // The zone and DST offsets are in minutes. Adding them first and then using gmtime_r prints
    // the local time of the acknowledgement without applying this PC's zone. AckTime 3600 with
    // zone 60 and DST 0 gives 7200, printed as 1970/01/01 02:00:00.
    std::time_t t = static_cast<std::time_t>(a.AckTime) + (static_cast<std::time_t>(a.AckTimezone) + a.AckDST) * 60;
    // The user stays filled in even when there is no usable time.
    if (t <= 0) return;
    // The wall-clock fields of the acknowledgement, printed as they are.
    std::tm tm{};
    gmtime_r(&t, &tm);
    time.Format("%04d/%02d/%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                tm.tm_sec);
}

namespace {
CString Str(UINT id) {
    CString s;
    s.LoadString(id);
    return s;
}
}  // namespace

// ---- the station -----------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CDialogAlarmControl, TStackedDialog)
ON_BN_CLICKED(IDC_VIDEO_VERIFICATION, OnVideoVerification)
ON_BN_CLICKED(IDC_ACTION, OnAction)
ON_BN_CLICKED(IDC_CONFIRMATION, OnConfirmation)
ON_BN_CLICKED(IDC_EXPAND, OnExpand)
ON_BN_CLICKED(IDC_COLLAPSE, OnCollapse)
ON_WM_MOVE()
ON_WM_CLOSE()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CDialogAlarmControl::CDialogAlarmControl(CWnd* pParent) : TStackedDialog(IDC_PAGES, IDD, pParent) {
    // Without an application object the icon stays null, and OnInitDialog then skips setting it.
    m_hIcon = AfxGetApp() ? AfxGetApp()->LoadIcon(858) : nullptr;
    m_nMenuHeight = GetSystemMetrics(SM_CYMENU);
}

CDialogAlarmControl::~CDialogAlarmControl() = default;

// A further page needs a case here, an AddPage call in OnInitDialog and an entry in the arrays of
// SendToPages and OnPageChanged. An unknown id gives null.
TStackedPage* CDialogAlarmControl::CreatePage(UINT nId) {
    switch (nId) {
    case kPageVideo: return new CDialogACVideoVerification(this);
    case kPageAction: return new CDialogACAction(this);
    case kPageConfirmation: return new CDialogACConfirmation(this);
    default: return nullptr;
    }
}

BOOL CDialogAlarmControl::OnInitDialog() {
    TStackedDialog::OnInitDialog();
    if (m_hIcon) {
        SetIcon(m_hIcon, TRUE);
        SetIcon(m_hIcon, FALSE);
    }
    m_btnExpand.SubclassDlgItem(IDC_EXPAND, this);
    m_btnCollapse.SubclassDlgItem(IDC_COLLAPSE, this);
    LoadButtonBitmaps(&m_btnExpand, 703, 704, 0, 0);
    LoadButtonBitmaps(&m_btnCollapse, 701, 702, 0, 0);
    m_btnExpand.SizeToContent();
    m_btnCollapse.SizeToContent();
    // The panel is a window of its own, created once here and later only shown, hidden or moved.
    m_Panel.Create(CDialogSubAlarmControl::IDD, this);
    AddPage(kPageVideo, 0, 0, 0);
    AddPage(kPageAction, 0, 0, 0);
    AddPage(kPageConfirmation, 0, 0, 0);
    // Called directly rather than through SelectPage, which would write to caption lines that are
    // subclassed only further down.
    SetPage(kPageVideo);
    for (int i = 0; i < 2; ++i) {
        m_lines[i].SubclassDlgItem(i == 0 ? IDC_PROMPT1 : IDC_PROMPT2, this);
        SetUpCaptionLine(m_lines[i]);
    }
    ShowCaptionText(m_lines[0], Str(463));
    ShowCaptionText(m_lines[1], "");
    for (UINT id : {(UINT)IDC_FRAME, (UINT)IDC_PROMPT1, (UINT)IDC_PROMPT2})
        if (CWnd* w = GetDlgItem(id)) w->ShowWindow(SW_SHOW);
    // The station starts with the panel collapsed, so only the button that expands it is visible.
    m_btnCollapse.ShowWindow(SW_HIDE);
    m_btnExpand.ShowWindow(SW_SHOW);
    GetWindowRect(&m_rcWindow);
    return TRUE;
}

// Gives null while the page has no window, so callers must test the result before sending to it.
CWnd* CDialogAlarmControl::PageWindow(UINT nId) {
    TStackedPageHelper* h = GetPage(nId);
    TStackedPage* page = h ? h->GetPage() : nullptr;
    return page && page->GetSafeHwnd() ? page : nullptr;
}

CDialogACVideoVerification* CDialogAlarmControl::GetVideoPage() {
    // The cast relies on CreatePage making exactly this class for this id.
    return static_cast<CDialogACVideoVerification*>(PageWindow(kPageVideo));
}
CDialogACAction* CDialogAlarmControl::GetActionPage() { return static_cast<CDialogACAction*>(PageWindow(kPageAction)); }
CDialogACConfirmation* CDialogAlarmControl::GetConfirmationPage() {
    return static_cast<CDialogACConfirmation*>(PageWindow(kPageConfirmation));
}

// SendMessage returns only after a page has handled the message, so the pages have seen one change
// before the caller takes its next step.
void CDialogAlarmControl::SendToPages(UINT message, WPARAM wParam) {
    for (UINT id : {kPageVideo, kPageAction, kPageConfirmation})
        if (CWnd* page = PageWindow(id)) page->SendMessage(message, wParam, 0);
}

// Loads a new request and returns to the video page. pRequest must not point to m_Request itself,
// because that is cleared before the copy.
void CDialogAlarmControl::SetAlarm(const tagAlarmControlRequest* pRequest) {
    if (!pRequest) return;
    std::memset(&m_Request, 0, sizeof m_Request);
    std::memcpy(&m_Request, pRequest, sizeof m_Request);
    // Before the window exists the request is only stored, and nothing displays it at that point.
    if (!GetSafeHwnd()) return;
    // The pages receive the address of the member, not of the caller's request, which may be gone
    // after this call.
    SendToPages(WM_AC_SETREQUEST, reinterpret_cast<WPARAM>(&m_Request));
    m_Panel.SetRequest(&m_Request);
    // Only an alarm can be confirmed, so tiles and events disable the button.
    if (CWnd* w = GetDlgItem(IDC_CONFIRMATION)) w->EnableWindow(m_Request.nKind == kRequestAlarm);
    OnVideoVerification();
}

// Refreshes an alarm in place, for example after it was acknowledged. Unlike SetAlarm it keeps the
// current page, uses a different message and ignores requests that are not alarms.
void CDialogAlarmControl::UpdateAlarm(const tagAlarmControlRequest* pRequest) {
    if (!pRequest || pRequest->nKind != kRequestAlarm) return;
    std::memset(&m_Request, 0, sizeof m_Request);
    std::memcpy(&m_Request, pRequest, sizeof m_Request);
    if (!GetSafeHwnd()) return;
    SendToPages(WM_AC_UPDATEREQUEST, reinterpret_cast<WPARAM>(&m_Request));
    m_Panel.SetRequest(&m_Request);
}

void CDialogAlarmControl::SelectPage(UINT nPage, UINT nPrompt, WPARAM actionPage) {
    SetPage(nPage);
    ShowCaptionText(m_lines[0], Str(nPrompt));
    ShowCaptionText(m_lines[1], "");
    // Sent on every switch, not just to the action page, so that the page also learns when it is
    // no longer in front: 1 from OnAction, 0 from the other two.
    if (CWnd* page = PageWindow(kPageAction)) page->SendMessage(WM_AC_ACTIONPAGE, actionPage, 0);
}

void CDialogAlarmControl::OnVideoVerification() { SelectPage(kPageVideo, 463, 0); }
void CDialogAlarmControl::OnAction() { SelectPage(kPageAction, 468, 1); }
void CDialogAlarmControl::OnConfirmation() { SelectPage(kPageConfirmation, 475, 0); }

// Activation presses the button of nId and leaves the others alone, while deactivation releases
// all three. The deactivation must therefore come before the activation, or the new button would
// lose its pressed look.
void CDialogAlarmControl::OnPageChanged(UINT nId, BOOL bActivated) {
    if (bActivated) m_nCurrentPage = nId;
    const UINT buttons[] = {IDC_VIDEO_VERIFICATION, IDC_ACTION, IDC_CONFIRMATION};
    const UINT pages[] = {kPageVideo, kPageAction, kPageConfirmation};
    for (int i = 0; i < 3; ++i) {
        if (bActivated && pages[i] != nId) continue;
        auto* b = static_cast<CButton*>(GetDlgItem(buttons[i]));
        if (!b) continue;
        const int check = bActivated ? 1 : 0;
        // A push button keeps the pressed look while its page is current.
        b->ShowWindow(SW_HIDE);
        // A push button ignores SetCheck, so it becomes a check box for that call and then changes
        // back. It is hidden meanwhile so the change of style doesn't show.
        b->SetButtonStyle(BS_CHECKBOX, TRUE);
        b->SetCheck(check);
        b->SetButtonStyle(BS_PUSHBUTTON, TRUE);
        b->SetState(check);
        b->ShowWindow(SW_SHOW);
    }
}

void CDialogAlarmControl::ExpandDetailPanel() {
    // Set before the call below, because PlaceBesideStation reads this flag to decide between
    // showing and hiding.
    m_bPanelCollapsed = 0;
    if (m_Panel.GetSafeHwnd()) m_Panel.PlaceBesideStation();
    if (m_btnExpand.GetSafeHwnd()) m_btnExpand.ShowWindow(SW_HIDE);
    if (m_btnCollapse.GetSafeHwnd()) m_btnCollapse.ShowWindow(SW_SHOW);
}

void CDialogAlarmControl::CollapseDetailPanel() {
    // With the flag set, PlaceBesideStation hides the panel instead of moving it.
    m_bPanelCollapsed = 1;
    if (m_Panel.GetSafeHwnd()) m_Panel.PlaceBesideStation();
    if (m_btnCollapse.GetSafeHwnd()) m_btnCollapse.ShowWindow(SW_HIDE);
    if (m_btnExpand.GetSafeHwnd()) m_btnExpand.ShowWindow(SW_SHOW);
}

void CDialogAlarmControl::OnExpand() { ExpandDetailPanel(); }
void CDialogAlarmControl::OnCollapse() { CollapseDetailPanel(); }

// Keeps the panel docked while the station is dragged. The handle test covers moves that arrive
// before the panel is created.
void CDialogAlarmControl::OnMove(int x, int y) {
    TStackedDialog::OnMove(x, y);
    GetWindowRect(&m_rcWindow);
    if (!m_bPanelCollapsed && m_Panel.GetSafeHwnd()) m_Panel.PlaceBesideStation();
}

// Closing only hides the station; the base handler is not called, so the window and its request
// live on for the next use.
void CDialogAlarmControl::OnClose() {
    CollapseDetailPanel();
    ShowWindow(SW_HIDE);
}

void CDialogAlarmControl::OnDestroy() {
    // The panel goes first, while the station it is placed against still has its window.
    if (m_Panel.GetSafeHwnd()) m_Panel.DestroyWindow();
    TStackedDialog::OnDestroy();
}

BOOL CDialogAlarmControl::PreTranslateMessage(MSG* pMsg) {
    // Swallows key presses for the station and its children, so Enter and Escape can't close the
    // dialog. MFC asks the windows below it first, so a page can still handle a key in its own
    // PreTranslateMessage.
    if (pMsg->message == WM_KEYDOWN && (pMsg->hwnd == m_hWnd || ::IsChild(m_hWnd, pMsg->hwnd))) return TRUE;
    if (pMsg->message == WM_CLOSE) CConsole::Trace("CLOSE\n");
    return TStackedDialog::PreTranslateMessage(pMsg);
}

// Covers the station's own lines, then the panel, then the pages, which recolour themselves on the
// message.
void CDialogAlarmControl::ApplyFontOptions() {
    for (CStaticFader& line : m_lines)
        if (line.GetSafeHwnd()) RecolourCaptionLine(line);
    if (GetSafeHwnd()) {
        Invalidate();
        UpdateWindow();
    }
    if (m_Panel.GetSafeHwnd()) m_Panel.ApplyColourOptions();
    SendToPages(WM_AC_FONTOPTIONS, 0);
}

void CDialogAlarmControl::ApplyWindowOptions() {
    // The kind is zero until a request is set, and then there is nothing to lay out again.
    if (m_Panel.GetSafeHwnd() && m_Panel.m_Request.nKind > 0) m_Panel.ShowRequest();
}

// ---- the facts of an alarm -------------------------------------------------------------------

namespace {
const UINT kFactLabels[] = {457, 458, 459, 460, 461, 462};
}

// Needs twelve controls with consecutive ids from IDC_FIRST_LINE on: even lines carry labels, odd
// lines the values.
void CAlarmFactsView::Init(CWnd* owner, const char* noImageText) {
    m_pOwner = owner;
    for (int i = 0; i < 12; ++i) {
        m_lines[i].SubclassDlgItem(IDC_FIRST_LINE + static_cast<UINT>(i), owner);
        SetUpCaptionLine(m_lines[i]);
        ShowCaptionText(m_lines[i], i % 2 == 0 ? Str(kFactLabels[i / 2]) : CString());
    }
    m_picture.SubclassDlgItem(IDC_PICTURE, owner);
    m_picture.SetAlignCentre();
    m_picture.SetMainTextColour(RGB(255, 0, 0));
    m_picture.Display2(noImageText, "", 90, false, 40, 700);
    m_picture.GetWindowRect(&m_rcPicture);
    // Paint and InvalidateRect work in the owner's client coordinates, so the screen rectangle is
    // converted once here.
    owner->ScreenToClient(&m_rcPicture);
    // Must follow the rectangle, since DrawSnapshot returns at once while its size is zero.
    DrawSnapshot(false, CString());
}

void CAlarmFactsView::SetField(Field f, const CString& text) { ShowCaptionText(m_lines[2 * f + 1], text); }

void CAlarmFactsView::Clear() {
    // Relies on kType being the first and kAckTime the last field; a new one must go between them
    // to be cleared.
    for (int f = kType; f <= kAckTime; ++f) SetField(static_cast<Field>(f), CString());
    DrawSnapshot(false, CString());
}

// Draws only when a JPEG is found and otherwise leaves the picture untouched, so Clear has to run
// first to remove the previous alarm's still.
void CAlarmFactsView::ShowAlarmAcknowledgementAndStill(const tagAlarmInfo& a) {
    CString user, time;
    FormatAlarmAcknowledgement(a, user, time);
    SetField(kUser, user);
    SetField(kAckTime, time);
    tagAlarmStillInfo still;
    if (LocateAlarmStill(_strDataFolder, a, still) && !still.JpegPath.IsEmpty()) DrawSnapshot(true, still.JpegPath);
}

BOOL CAlarmFactsView::IsNoImageShown() const {
    // Tests the control's own style bit, so the answer holds even while the parent window is
    // hidden.
    return m_picture.GetSafeHwnd() && (m_picture.GetStyle() & WS_VISIBLE) != 0;
}

// Rebuilds the memory bitmap with or without a still. Nothing reaches the screen here; the
// invalidated area is copied later by Paint.
void CAlarmFactsView::DrawSnapshot(bool draw, const CString& jpegPath) {
    const int width = m_rcPicture.Width(), height = m_rcPicture.Height();
    if (!m_pOwner || width <= 0 || height <= 0) return;
    // The DC and bitmap objects are reused, and each must be free of its old handle before it is
    // created again.
    Release();
    CDC* dc = m_pOwner->GetDC();
    m_memDC.CreateCompatibleDC(dc);
    m_bmp.CreateCompatibleBitmap(dc, width, height);
    m_memDC.SelectObject(&m_bmp);
    m_memDC.SetBkMode(TRANSPARENT);
    m_rcSnapshot = ComputeSnapshotRect(width, height, _WindowOptInfo.WindowMode);
    m_memDC.FillSolidRect(0, 0, width, height, RGB(125, 125, 125));
    if (draw) {
        // The "No Image" control lies over the picture area and would cover the still.
        m_picture.ShowWindow(SW_HIDE);
        // If the file can't be decoded, the grey background stays.
        DrawJpegInto(m_memDC, jpegPath, m_rcSnapshot);
    } else {
        m_picture.ShowWindow(SW_SHOW);
    }
    m_pOwner->ReleaseDC(dc);
    // No erase is needed, because Paint covers the whole rectangle, and erasing would only
    // flicker.
    m_pOwner->InvalidateRect(&m_rcPicture, FALSE);
}

// Copies nothing before the first DrawSnapshot or after Release.
void CAlarmFactsView::Paint(CDC& dc) {
    if (m_memDC.GetSafeHdc())
        dc.BitBlt(m_rcPicture.left, m_rcPicture.top, m_rcPicture.Width(), m_rcPicture.Height(), &m_memDC, 0, 0,
                  SRCCOPY);
}

void CAlarmFactsView::Release() {
    // The DC goes first: a bitmap can't be deleted while it is selected into one. Calling this
    // twice does no harm, as both handles are tested.
    if (m_memDC.GetSafeHdc()) m_memDC.DeleteDC();
    if (m_bmp.GetSafeHandle()) m_bmp.DeleteObject();
}

void CAlarmFactsView::Recolour() {
    for (CStaticFader& line : m_lines)
        if (line.GetSafeHwnd()) RecolourCaptionLine(line);
}

// ---- the detail panel ------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CDialogSubAlarmControl, CDialog)
ON_WM_PAINT()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CDialogSubAlarmControl::~CDialogSubAlarmControl() = default;

BOOL CDialogSubAlarmControl::OnInitDialog() {
    CDialog::OnInitDialog();
    CRect w;
    GetWindowRect(&w);
    // The size from the dialog template is kept, and PlaceBesideStation applies it on every
    // placement.
    m_nWidth = w.Width();
    m_nHeight = w.Height() - 2;
    m_nMenuHeight = GetSystemMetrics(SM_CYMENU);
    m_facts.Init(this, "No Image.");
    return TRUE;
}

// Keeps its own copy and shows it at once. The source must not be m_Request itself, which is
// cleared first.
void CDialogSubAlarmControl::SetRequest(const tagAlarmControlRequest* pRequest) {
    if (!pRequest) return;
    std::memset(&m_Request, 0, sizeof m_Request);
    std::memcpy(&m_Request, pRequest, sizeof m_Request);
    ShowRequest();
}

// Fills the lines in steps by kind: a tile has only a source, an event adds type and time, and an
// alarm adds comment, acknowledgement and still. It reads m_Request alone, so it can be called
// again to refresh.
void CDialogSubAlarmControl::ShowRequest() {
    if (!GetSafeHwnd()) return;
    // Comes first because the steps below leave out lines that the kind doesn't have, and those
    // would keep the old text.
    m_facts.Clear();
    CString source;
    tagRequestEventFields f;
    if (m_Request.nKind == kRequestTile) {
        const tagMonitorConnectionInfo t = RequestTile(m_Request);
        source.Format("%s.%s", t.DeviceInfo.Name, t.szCameraName);
    } else if (RequestEventFields(m_Request, f)) {
        source = FormatEventSource(f.EventItemID, f.DeviceName, f.ChannelText);
    }
    m_facts.SetField(CAlarmFactsView::kSource, source);
    // Past this point f is filled, since RequestEventFields succeeds for exactly these two kinds.
    if (m_Request.nKind != kRequestEvent && m_Request.nKind != kRequestAlarm) return;
    m_facts.SetField(CAlarmFactsView::kType, LoadEventItemName(f.EventItemID));
    m_facts.SetField(CAlarmFactsView::kTime, FormatDeviceLocalTime(f.DeviceTime, f.DeviceTimezone, f.DeviceDST));
    if (m_Request.nKind != kRequestAlarm) return;
    const tagAlarmInfo a = RequestAlarm(m_Request);
    m_facts.SetField(CAlarmFactsView::kComment, FixedText(a.Comment, sizeof a.Comment));
    m_facts.ShowAlarmAcknowledgementAndStill(a);
}

void CDialogSubAlarmControl::OnPaint() {
    CPaintDC dc(this);
    m_facts.Paint(dc);
}

void CDialogSubAlarmControl::OnDestroy() {
    // Frees the memory DC and bitmap while the window is still there.
    m_facts.Release();
    CDialog::OnDestroy();
}

// Does nothing without a window or a station, and hides the panel when the station's flag says
// collapsed.
void CDialogSubAlarmControl::PlaceBesideStation() {
    if (!GetSafeHwnd() || !m_pStation) return;
    if (m_pStation->m_bPanelCollapsed) {
        ShowWindow(SW_HIDE);
        return;
    }
    // The station's rectangle as it is now (its frame may have changed since it last moved).
    CRect r;
    m_pStation->GetWindowRect(&r);
    // The left edge touches the station's right edge and the top lies one menu height lower: a
    // station with right 800 and top 100 and a menu height of 20 puts it at (800, 120).
    // SWP_NOACTIVATE leaves the focus where it is.
    SetWindowPos(m_pStation, r.right, r.top + m_nMenuHeight, m_nWidth, m_nHeight,
                 SWP_NOOWNERZORDER | SWP_SHOWWINDOW | SWP_NOACTIVATE);
}

void CDialogSubAlarmControl::ApplyColourOptions() {
    m_facts.Recolour();
    if (GetSafeHwnd()) {
        // The lines are recoloured even without a repaint; UpdateWindow then paints at once
        // instead of waiting for the message queue.
        Invalidate();
        UpdateWindow();
    }
}
