/*
 * Shared work for panes that list events: setting up lists, buttons and tool tips, formatting cell
 * texts, deciding which video buttons a user gets, and building the requests that show an event's
 * video. An event comes in as tagPaneEventFields, its device and camera are looked up into the
 * caller's tagSmallCameraInfo, and the finished request goes to the alarm pane host. Both kinds of
 * request are given up when the device is not found.
 */
#include <alarms/EventRequests.h>

#include <admin/DialogPropertySheetFilter.h>
#include <admin/RightsRecords.h>
#include <alarmconsole/AlarmRuleRows.h>
#include <alarms/AlarmPaneHost.h>
#include <instantviewer/InstantViewer.h>
#include <journal/EventIcons.h>
#include <journal/JournalQuery.h>
#include <shell/Helpers.h>
#include <shell/ProgramRecords.h>
#include <shell/UserCache.h>
#include <win/utf8text.h>

#include "AdminUi.h"

#include <cstddef>
#include <cstring>
#include <ctime>
#include <string>

void TerminateTextField(char (&field)[256]) {
    // A full field of 256 bytes may hold no zero, so strnlen bounds the read. The copy has to be
    // taken before the memset wipes its source.
    std::string text(field, strnlen(field, sizeof field));
    std::memset(field, 0, sizeof field);
    zyv::Utf8CopyToField(field, text.c_str());
}

// The parameter is a string id like the three fixed ones; an id without a string gives an empty
// text.
void OpenFilterSheet(UINT nLastPage) {
    auto str = [](UINT id) {
        CString s;
        s.LoadString(id);
        return s;
    };
    auto* sheet = new CDialogPropertySheetFilter();
    sheet->SetStartPage(str(489), str(491), str(496), str(nLastPage));
    sheet->DoModal();
    delete sheet;
}

CPaneIcon::CPaneIcon() : m_hIcon(::LoadIcon(nullptr, MAKEINTRESOURCE(858))) {}
void CPaneIcon::SetOn(CWnd& pane) const {
    if (!m_hIcon) return;
    pane.SetIcon(m_hIcon, TRUE);
    pane.SetIcon(m_hIcon, FALSE);
}

void SetUpPaneList(CQuickList& list, CImageList& normal, CImageList& selected, const UINT* icons, int count,
                   CFont& font) {
    MakeEventImageLists(normal, selected, icons, count);
    list.SetImageList(&normal, LVSIL_SMALL);
    // The font is made on the first call and reused after that. The control does not own it, so it
    // must live as long as the list.
    if (!font.GetSafeHandle()) admin::MakeDialogFont(font, FW_NORMAL);
    list.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(static_cast<HFONT>(font)), TRUE);
    list.SetBkColor(GetSysColor(COLOR_WINDOW));
}

void BindPaneButtons(CWnd* pPane, CBitmapButton* pButtons, const tagPaneButtonPictures* pTable, size_t nCount) {
    for (size_t i = 0; i < nCount; ++i) {
        // A control the pane lacks leaves its button unattached, so the indexes of pButtons keep
        // matching those of pTable.
        if (!pPane->GetDlgItem(pTable[i].nID)) continue;
        pButtons[i].SubclassDlgItem(pTable[i].nID, pPane);
        pButtons[i].LoadBitmaps(pTable[i].nNormal, pTable[i].nPressed, 0, pTable[i].nDisabled);
    }
}

void CPaneTips::Create(CWnd* pPane, std::initializer_list<std::pair<UINT, UINT>> tips) {
    // Makes a second call start afresh instead of adding to the old tips.
    Destroy();
    m_pPane = pPane;
    m_tip = std::make_unique<CToolTipCtrl>();
    if (!m_tip->Create(pPane, TTS_ALWAYSTIP)) {
        // A null m_tip stands for no tips, which both Relay and Destroy check for.
        m_tip.reset();
        return;
    }
    ::SetWindowPos(m_tip->GetSafeHwnd(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    for (const auto& [control, text] : tips)
        if (CWnd* w = pPane->GetDlgItem(control)) {
            CString s;
            s.LoadString(text);
            m_tip->AddTool(w, s);
            m_controls.push_back(w);
        }
    m_tip->Activate(TRUE);
}

void CPaneTips::Relay(MSG* pMsg) {
    if (m_tip)
        RelayToolTip(pMsg, m_pPane, m_controls.data(), static_cast<int>(m_controls.size()), m_tip.get());
}

void CPaneTips::Destroy() {
    if (m_tip && m_tip->GetSafeHwnd()) m_tip->DestroyWindow();
    m_tip.reset();
    m_controls.clear();
}

void SetPaneCellColours(CQuickList::CListItemData& d) {
    d.m_colors.m_textColor = GetSysColor(COLOR_WINDOWTEXT);
    d.m_colors.m_backColor = GetSysColor(COLOR_WINDOW);
    d.m_colors.m_selectedTextColor = GetSysColor(COLOR_HIGHLIGHTTEXT);
    d.m_colors.m_selectedBackColor = GetSysColor(COLOR_HIGHLIGHT);
}

// Zone and DST are offsets in minutes. A time of 86400 with zone 120 and DST 60 becomes 86400 +
// 180 * 60 = 97200, shown as 1970/01/02 03:00:00. The offset is already in the sum, so gmtime_r is
// right where localtime would add the machine's own zone. A sum of zero or less gives an empty
// string.
CString FormatDeviceLocalTime(int nTime, int nZone, int nDST) {
    CString s;
    std::time_t t = static_cast<std::time_t>(nTime) + (static_cast<std::time_t>(nZone) + nDST) * 60;
    if (t <= 0) return s;
    std::tm tm{};
    gmtime_r(&t, &tm);
    s.Format("%04d/%02d/%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
             tm.tm_sec);
    return s;
}

CString FormatEventSource(int nEventItemID, const char* pszDeviceName, const char* pszChannelName) {
    CString s;
    if (IsChannelEventItem(nEventItemID)) s.Format("%s.%s", pszDeviceName, pszChannelName);
    else s.Format("%s", pszDeviceName);
    return s;
}

// Both flags start false. The viewer needs a video event and, except for administrators, access to
// the camera. The player also needs a device of kind 1 or 2, even for administrators, and other
// users need a hard drive right on that device as well.
void EventButtonRights(int nEventItemID, int nDeviceID, int nChannel, bool& viewer, bool& player) {
    viewer = player = false;
    if (!IsVideoEvent(nEventItemID)) return;
    const bool admin = _UserInfo.UserGroupID == kAdministratorsGroupID;
    if (!admin && !HasCameraAccess(nDeviceID, nChannel)) return;
    const int kind = GetModelKind(LoadDeviceModelId(nDeviceID));
    viewer = true;
    player = kind == 1 || kind == 2;
    if (admin || !player) return;
    bool drive = false;
    for (const tagHardDriveAccessInfo& r : _HardDriveAccess)
        if (r.DeviceID == nDeviceID && r.HardDrive) drive = true;
    player = drive;
}

bool OpenInstantViewerForEvent(const tagPaneEventFields& e, tagSmallCameraInfo& context) {
    if (!FindDeviceInfoById(e.DeviceID, context)) return false;
    tagDeviceInfo device;
    std::memcpy(&device, context.DeviceInfo, sizeof device);
    tagPlugInDeviceInfo request;
    FillInstantViewerRequest(e.DeviceID, device, e.Channel, request);
    // The request carries the device name as the event has it, in place of whatever the fill above
    // put there.
    std::memset(request.DeviceName, 0, sizeof request.DeviceName);
    zyv::Utf8CopyToField(request.DeviceName, e.DeviceName);
    // The result is not checked, so a camera that is not found does not stop the viewer, unlike in
    // BuildInstantPlayerRequest.
    LoadCameraByNumber(e.DeviceID, e.Channel, context);
    context.UserID = _UserInfo.UserID;
    CAlarmPaneHost* host = GetAlarmPaneHost();
    return host && host->OpenEventViewer(request, context);
}

// The request is cleared and partly filled even when the result is false, so it may be used only
// after true.
bool BuildInstantPlayerRequest(const tagPaneEventFields& e, tagSmallCameraInfo& context,
                               tagInstantPlayerRequest& r) {
    std::memset(&r, 0, sizeof r);
    r.EventItemID = e.EventItemID;
    zyv::Utf8CopyToField(r.EventText, e.EventText);
    r.EventTime = e.DeviceTime;
    r.EventTimeZone = e.DeviceTimezone;
    r.EventDST = e.DeviceDST;
    r.DeviceID = e.DeviceID;
    zyv::Utf8CopyToField(r.DeviceName, e.DeviceName);
    r.CameraNumber = e.Channel;
    zyv::Utf8CopyToField(r.CameraName, e.ChannelName);
    r.UserID = _UserInfo.UserID;
    r.DeviceID2 = e.DeviceID;
    if (!FindDeviceInfoById(e.DeviceID, context)) return false;
    tagDeviceInfo device;
    std::memcpy(&device, context.DeviceInfo, sizeof device);
    if (GetModelVendorCode(device.ModelID) == 10) {
        // The time whose local calendar breakdown is the device time's UTC one.
        std::time_t t = r.EventTime;
        std::tm tm{};
        gmtime_r(&t, &tm);
        // gmtime_r leaves this at 0, which would force standard time; -1 lets mktime decide. On a
        // machine two hours ahead of UTC, 43200 reads as 12:00 and comes back as 36000.
        tm.tm_isdst = -1;
        r.EventTime = static_cast<int32_t>(std::mktime(&tm));
    }
    // The block's own DeviceID stays 0.
    const size_t from = offsetof(tagDeviceInfo, Name);
    // The copy runs from Name to the end of the structure, so a field placed ahead of Name would
    // stay zero from the memset above.
    std::memcpy(reinterpret_cast<BYTE*>(&r.DeviceInfo) + from, reinterpret_cast<const BYTE*>(&device) + from,
                sizeof device - from);
    if (!LoadCameraByNumber(e.DeviceID, e.Channel, context)) return false;
    r.CameraID = context.CameraID;
    r.CameraNumber2 = e.Channel;
    zyv::Utf8CopyToField(r.CameraName2, context.CameraName);
    return true;
}

// Nothing is sent when the device or camera is not found or there is no host, and the caller is
// not told.
void SendInstantPlayerForEvent(const tagPaneEventFields& e, tagSmallCameraInfo& context) {
    tagInstantPlayerRequest r;
    if (!BuildInstantPlayerRequest(e, context, r)) return;
    if (CAlarmPaneHost* host = GetAlarmPaneHost()) host->SendInstantPlayerRequest(r);
}
