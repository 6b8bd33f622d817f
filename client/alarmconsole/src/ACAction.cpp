// The action page of the alarm control station: its controls, pickers,
// target and message lists, and the actions on the alarm's still (e-mail,
// FTP, print, save).
#include <alarmconsole/AlarmControlPages.h>

#include <alarms/AlarmPaneHost.h>
#include <alarms/EventRequests.h>
#include <clientdb/credentials.h>
#include <clientdb/recordsets.h>
#include <clientdb/snapshotfile.h>
#include <db/dbstring.h>
#include <instantviewer/InstantViewer.h>
#include <mfc/filedlg.h>
#include <mfc/msgbox.h>
#include <mfc/printdlg.h>
#include <shell/Helpers.h>
#include <shell/Talvora.h>
#include <shell/UserCache.h>
#include <videowall/WallHost.h>
#include <videowall/WndMonitor.h>
#include <win/utf8text.h>

#include "FirstRow.h"
#include "StationLists.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <ctime>
#include <filesystem>

using namespace alarmstation;

namespace {

// What the page says when a picture is not written.
const char kNotSavedVendor[] = "Изображение этого устройства не сохраняется.";
const char kNotSavedFolder[] = "Невозможно создать папку [ %s ]";
const char kNotSavedFile[] = "Невозможно записать файл [ %s ]";

// Event items whose messages the default message list offers.
bool IsMessageEventItem(int id) { return (id >= 19 && id <= 26) || id == 29 || id == 30 || id == 59 || id == 60; }

// Expands a strftime format for a time in the local zone of this computer. The expanded text with
// its terminator must fit the 64-byte buffer; the formats used in this file give at most 19
// characters.
CString FormatLocal(const char* format, int64_t t) {
    std::time_t v = static_cast<std::time_t>(t);
    std::tm tm{};
    localtime_r(&v, &tm);
    char buf[64];
    std::strftime(buf, sizeof buf, format, &tm);
    return CString(buf);
}

// The part of a list text before the first " - ", or false when it has none.
bool NamePart(const CString& text, CString& name) {
    // The lists build their items as "name - rest", and this takes the name back out: "Office - a
    // - b" gives "Office". An item that begins with " - " gives true with an empty name, so
    // callers that need a name test for that themselves. On false the name is left as it was.
    const std::string s(text.GetString());
    const size_t at = s.find(" - ");
    if (at == std::string::npos) return false;
    name = s.substr(0, at).c_str();
    return true;
}

// Hands the job over to another thread. After a successful post the receiver owns it; otherwise it
// is deleted here, also for thread 0, which is what callers pass without a station host. Either
// way the caller must not touch the job after this call.
template <class Job>
bool PostJobTo(DWORD thread, UINT message, Job* job) {
    if (thread && PostThreadMessage(thread, message, 1, reinterpret_cast<LPARAM>(job))) return true;
    delete job;  // never posted: the poster frees it
    return false;
}

// The position in this table is also the index into m_lines, so the order of both must stay the
// same. The ids run from 1402 to 1434 without 1411, which makes 32.
const UINT kCaptionIds[32] = {1402, 1403, 1404, 1405, 1406, 1407, 1408, 1409, 1410, 1412, 1413,
                              1414, 1415, 1416, 1417, 1418, 1419, 1420, 1421, 1422, 1423, 1424,
                              1425, 1426, 1427, 1428, 1429, 1430, 1431, 1432, 1433, 1434};
// The string a caption starts with; 0 means it starts empty. Strings 470 and 472 are notes shown
// when there is no target, and ShowActionControls clears or sets them again each time it shows the
// e-mail or FTP controls.
UINT CaptionText(UINT id) {
    switch (id) {
    case 1406: return 469;
    case 1407: return 470;
    case 1410: return 471;
    case 1412: return 472;
    case 1419: return 473;
    case 1431: return 474;
    default: return 0;
    }
}
bool IsRedCaption(UINT id) { return id == 1407 || id == 1412; }

// The index n is shared by both tables, m_devices, m_cameras, FillCameraList and
// SelectStillSource: 0 is e-mail, 1 FTP, 2 and 3 the two video pickers.
const UINT kDeviceIds[4] = {CDialogACAction::IDC_MAIL_DEVICE, CDialogACAction::IDC_FTP_DEVICE,
                            CDialogACAction::IDC_VIDEO_DEVICE, CDialogACAction::IDC_VIDEO2_DEVICE};
const UINT kCameraIds[4] = {CDialogACAction::IDC_MAIL_CAMERA, CDialogACAction::IDC_FTP_CAMERA,
                            CDialogACAction::IDC_VIDEO_CAMERA, CDialogACAction::IDC_VIDEO2_CAMERA};

// Both ends are included. An id without a control on the page is skipped, so a range may span gaps
// such as 1411.
void ShowRange(CDialogACAction* page, UINT from, UINT to, bool show) {
    for (UINT id = from; id <= to; ++id)
        if (CWnd* w = page->GetDlgItem(id)) w->ShowWindow(show ? SW_SHOW : SW_HIDE);
}

}  // namespace

BEGIN_MESSAGE_MAP(CDialogACAction, CAlarmControlPage)
ON_MESSAGE(WM_AC_SETREQUEST, OnSetRequest)
ON_MESSAGE(WM_AC_UPDATEREQUEST, OnUpdateRequest)
ON_MESSAGE(WM_AC_ACTIONPAGE, OnActionPage)
ON_MESSAGE(WM_AC_FONTOPTIONS, OnFontOptions)
ON_MESSAGE(WM_AC_ACTIONITEM, OnActionItem)
ON_BN_CLICKED(IDC_BTN_EMAIL, OnEMail)
ON_BN_CLICKED(IDC_BTN_FTP, OnFtp)
ON_BN_CLICKED(IDC_BTN_PRINT, OnPrint)
ON_BN_CLICKED(IDC_BTN_SAVE, OnSaveAs)
ON_BN_CLICKED(IDC_ATTACH, OnAttachImage)
ON_BN_CLICKED(IDC_DEFAULT_MESSAGE, OnDefaultMessage)
ON_BN_CLICKED(IDC_CUSTOM_MESSAGE, OnCustomMessage)
ON_CBN_SELCHANGE(IDC_MAIL_DEVICE, OnMailDeviceChanged)
ON_CBN_SELCHANGE(IDC_FTP_DEVICE, OnFtpDeviceChanged)
ON_CBN_SELCHANGE(IDC_VIDEO_DEVICE, OnVideoDeviceChanged)
ON_CBN_SELCHANGE(IDC_VIDEO2_DEVICE, OnVideo2DeviceChanged)
ON_WM_DESTROY()
END_MESSAGE_MAP()

BOOL CDialogACAction::OnInitDialog() {
    CAlarmControlPage::OnInitDialog();
    // The tree, the captions, the lists and the buttons are all attached to their controls before
    // Refresh runs, because Refresh fills and switches them through these members.
    SetUpTree(m_tree, IDC_TREE);
    for (int i = 0; i < 32; ++i) {
        SetUpLine(m_lines[i], kCaptionIds[i]);
        if (IsRedCaption(kCaptionIds[i])) m_lines[i].SetMainTextColour(RGB(255, 0, 0));
        ShowCaptionText(m_lines[i], CaptionText(kCaptionIds[i]) ? Str(CaptionText(kCaptionIds[i])) : CString());
    }
    for (int i = 0; i < 4; ++i) {
        m_devices[i].SubclassDlgItem(kDeviceIds[i], this);
        m_cameras[i].SubclassDlgItem(kCameraIds[i], this);
    }
    m_mailTargets.SubclassDlgItem(IDC_MAIL_TARGETS, this);
    m_ftpTargets.SubclassDlgItem(IDC_FTP_TARGETS, this);
    m_defaultMessages.SubclassDlgItem(IDC_DEFAULT_MESSAGES, this);
    m_customMessages.SubclassDlgItem(IDC_CUSTOM_MESSAGES, this);
    static const tagPaneButtonPictures kPictures[8] = {
        {IDC_BTN_BACKGROUND, 315, 297, 316}, {IDC_BTN_EMAIL, 574, 565, 564}, {IDC_BTN_FTP, 631, 633, 632},
        {IDC_BTN_PHONE, 312, 314, 313},      {IDC_BTN_PRINT, 619, 621, 620}, {IDC_BTN_RECORD, 625, 627, 626},
        {IDC_BTN_RELAY, 569, 571, 570},      {IDC_BTN_SAVE, 397, 399, 398}};
    BindPaneButtons(this, m_buttons, kPictures, 8);
    Refresh();
    return TRUE;
}

void CDialogACAction::OnDestroy() {
    CAlarmControlPage::OnDestroy();
    m_eventItems.clear();
    m_userDefineNames.clear();
}

// ---- lists ----------------------------------------------------------------------------------

void CDialogACAction::FillDeviceLists() {
    // All four device lists get the same entries. The administrators group sees every cached
    // device; other users see only devices of their camera access rows that have at least one
    // camera flag set and a name that can be found.
    for (CComboBox& c : m_devices) c.ResetContent();
    const bool all = _UserInfo.UserGroupID == kAdministratorsGroupID;
    if (all) {
        for (auto it = _DeviceCache.rbegin(); it != _DeviceCache.rend(); ++it)
            for (CComboBox& c : m_devices) c.AddString(it->Name);
    } else {
        // The cache is walked from its last entry to its first, as in the administrators' branch,
        // so both kinds of user get their devices added in the same direction.
        for (auto it = _CameraAccess.rbegin(); it != _CameraAccess.rend(); ++it) {
            const CString name = DeviceNameOf(it->DeviceID);
            if (name.IsEmpty() || !AnyCameraFlag(*it)) continue;
            for (CComboBox& c : m_devices) c.AddString(name);
        }
    }
    for (CComboBox& c : m_devices) SelectFirst(c);
}

void CDialogACAction::FillCameraList(int n) { FillCamerasFor(SelectedText(m_devices[n]), m_cameras[n]); }

void CDialogACAction::OnMailDeviceChanged() { FillCameraList(0); }
void CDialogACAction::OnFtpDeviceChanged() { FillCameraList(1); }
void CDialogACAction::OnVideoDeviceChanged() { FillCameraList(2); }
void CDialogACAction::OnVideo2DeviceChanged() { FillCameraList(3); }

// Points all four picker pairs at one camera. A device without a name changes nothing, and a list
// that lacks the device or camera keeps the selection it has.
void CDialogACAction::SelectDeviceAndCamera(int device, int camera) {
    const CString name = DeviceNameOf(device);
    if (name.IsEmpty()) return;
    for (CComboBox& c : m_devices) {
        const int i = c.FindStringExact(-1, name);
        if (i != CB_ERR) c.SetCurSel(i);
    }
    // SetCurSel sends no CBN_SELCHANGE, so the handlers that refill the camera lists do not run by
    // themselves. The lists must hold the new device's cameras before the camera is searched for
    // below.
    for (int n = 0; n < 4; ++n) FillCameraList(n);
    const CString cam = CameraNameOf(device, camera);
    if (cam.IsEmpty()) return;
    for (CComboBox& c : m_cameras) {
        const int i = c.FindStringExact(-1, cam);
        if (i != CB_ERR) c.SetCurSel(i);
    }
}

// Selects the still's device and camera in picker pair n. Unlike FindStringExact, the comparison
// respects case and the last match wins: with "Gate", "Hall", "Gate" in the list, "Gate" selects
// entry 2. Without a device match the pair is left alone.
void CDialogACAction::SelectStillSource(int n, const tagUsableStill& still) {
    int last = CB_ERR;
    for (int i = 0; i < m_devices[n].GetCount(); ++i) {
        CString t;
        m_devices[n].GetLBText(i, t);
        if (t == still.DeviceName) last = i;
    }
    if (last == CB_ERR) return;
    m_devices[n].SetCurSel(last);
    // The camera list still holds the cameras of the device selected before, so it is refilled
    // before the camera's name is looked for.
    FillCameraList(n);
    last = CB_ERR;
    for (int i = 0; i < m_cameras[n].GetCount(); ++i) {
        CString t;
        m_cameras[n].GetLBText(i, t);
        if (t == still.CameraName) last = i;
    }
    if (last != CB_ERR) m_cameras[n].SetCurSel(last);
}

// Fills the list with the user's FTP targets and returns the position of the default one, or -1
// when no row is flagged; with several flagged rows the last one counts. The position is a row
// count, so it fits the list only as long as the list keeps the order in which items are added.
int CDialogACAction::LoadFtpTargets(int nUserID) {
    m_ftpTargets.ResetContent();
    int def = -1, index = 0;
    CString f;
    f.Format("[UserID] = %d", nUserID);
    shell::UseRecordset<CRSFtp>(shell::SetupDb(), f, nullptr, [&](CRSFtp& rs) {
        for (; !rs.IsEOF(); rs.MoveNext(), ++index) {
            CString item;
            item.Format("%s - %s", rs.m_Name.GetString(), rs.m_NetworkAddress.GetString());
            m_ftpTargets.AddString(item);
            if (rs.m_Default) def = index;
        }
    });
    return def;
}

// Works as LoadFtpTargets does, on the user's e-mail rows: the result is the position of the last
// row flagged as default, or -1, and depends on the list keeping the order of insertion.
int CDialogACAction::LoadEMailTargets(int nUserID) {
    m_mailTargets.ResetContent();
    int def = -1, index = 0;
    CString f;
    f.Format("[UserID] = %d", nUserID);
    shell::UseRecordset<CRSEMail>(shell::SetupDb(), f, nullptr, [&](CRSEMail& rs) {
        for (; !rs.IsEOF(); rs.MoveNext(), ++index) {
            CString item;
            item.Format("%s - %s", rs.m_Name.GetString(), rs.m_ToAddress.GetString());
            m_mailTargets.AddString(item);
            if (rs.m_Default) def = index;
        }
    });
    return def;
}

// Lists the user's stored messages for the event items that pass IsMessageEventItem. The subject
// goes in front because ResolveEMailMessage later cuts it off again and looks it up as an event
// item name.
void CDialogACAction::LoadEMailMessages(int nUserID) {
    m_defaultMessages.ResetContent();
    CString f;
    f.Format("[UserID] = %d", nUserID);
    shell::UseRecordset<CRSEMailMessage>(shell::SetupDb(), f, nullptr, [&](CRSEMailMessage& rs) {
        for (; !rs.IsEOF(); rs.MoveNext()) {
            if (!IsMessageEventItem(static_cast<int>(rs.m_EventItemID))) continue;
            CString item;
            item.Format("%s - %s", rs.m_Subject.GetString(), rs.m_Message.GetString());
            m_defaultMessages.AddString(item);
        }
    });
}

// Takes every row of the user, without the event item filter of the default messages. The subject
// in front is the key by which ResolveEMailMessage loads the message again.
void CDialogACAction::LoadUserDefineMessages(int nUserID) {
    m_customMessages.ResetContent();
    CString f;
    f.Format("[UserID] = %d", nUserID);
    shell::UseRecordset<CRSEMailUserDefineMessage>(shell::SetupDb(), f, nullptr, [&](CRSEMailUserDefineMessage& rs) {
        for (; !rs.IsEOF(); rs.MoveNext()) {
            CString item;
            item.Format("%s - %s", rs.m_Subject.GetString(), rs.m_Message.GetString());
            m_customMessages.AddString(item);
        }
    });
}

// ---- the page's state ------------------------------------------------------------------------

void CDialogACAction::Refresh() {
    // Rebuilds the whole page from the caches and the setup database and ends with the e-mail
    // controls shown. It reads m_bStillExists but does not set it, so a caller with a new request
    // has to set that flag first.
    FillTree(m_tree, {139, 140, 131, 478});
    FillDeviceLists();
    for (int n = 0; n < 4; ++n) FillCameraList(n);
    // CheckDlgButton sends no click notification, so the handler is called by hand to bring the
    // two mail pickers in line with the box.
    CheckDlgButton(IDC_ATTACH, BST_CHECKED);
    OnAttachImage();
    // The target lists are loaded before SetEnableStates and ShowActionControls, which both decide
    // by m_bFtpTargets and m_bEMailTargets. Without a flagged default the first target is
    // selected.
    m_nDefaultFtp = LoadFtpTargets(_UserInfo.UserID);
    m_bFtpTargets = m_ftpTargets.GetCount() > 0 ? 1 : 0;
    if (m_bFtpTargets) m_ftpTargets.SetCurSel(m_nDefaultFtp >= 0 ? m_nDefaultFtp : 0);
    m_nDefaultEMail = LoadEMailTargets(_UserInfo.UserID);
    m_bEMailTargets = m_mailTargets.GetCount() > 0 ? 1 : 0;
    if (m_bEMailTargets) m_mailTargets.SetCurSel(m_nDefaultEMail >= 0 ? m_nDefaultEMail : 0);
    LoadEMailMessages(_UserInfo.UserID);
    // Without stored messages the list offers the bare event item names. The trailing " - " is
    // needed: NamePart refuses a text without it, and with it "Motion - " still yields "Motion".
    if (m_defaultMessages.GetCount() == 0) {
        LoadAllEventItems(m_eventItems);
        for (const tagEventItemRecord& e : m_eventItems)
            if (IsMessageEventItem(e.EventItemID)) {
                CString item;
                item.Format("%s - ", e.Name);
                m_defaultMessages.AddString(item);
            }
    }
    SelectFirst(m_defaultMessages);
    LoadUserDefineMessages(_UserInfo.UserID);
    // Without stored custom messages the list falls back to lines made from the generated names,
    // just as the default list falls back to event item names.
    if (m_customMessages.GetCount() == 0) {
        MakeUserDefineNames(m_userDefineNames);
        UserDefineNameList lines;
        FillUserDefineMessageNames(m_userDefineNames, lines);
        for (const std::string& l : lines) m_customMessages.AddString(l.c_str());
    }
    SelectFirst(m_customMessages);
    CheckDlgButton(IDC_DEFAULT_MESSAGE, BST_CHECKED);
    CheckDlgButton(IDC_CUSTOM_MESSAGE, BST_UNCHECKED);
    SetEnableStates();
    // The mode is set before ShowMessageList, which picks the visible list by it. That call still
    // sees the action shown before; ShowActionControls then sets the e-mail action and calls it
    // once more.
    m_nMessageMode = 1;
    ShowMessageList();
    ShowActionControls(kEMail);
}

// Print, save and FTP need a still, and FTP also needs a target. The four pickers for mail and FTP
// are disabled whatever the flags say, which overrides what OnAttachImage did just before in
// Refresh and OnSetRequest. The attach box is ticked exactly when a still exists.
void CDialogACAction::SetEnableStates() {
    const bool still = m_bStillExists != 0;
    for (UINT id : {(UINT)IDC_BTN_SAVE, (UINT)IDC_BTN_PRINT, (UINT)IDC_FTP_TO_LABEL, (UINT)IDC_FTP_IMAGE_LABEL})
        EnableControl(id, still);
    EnableControl(IDC_BTN_FTP, still && m_bFtpTargets);
    EnableControl(IDC_FTP_TARGETS, still && m_bFtpTargets);
    for (UINT id : {(UINT)IDC_FTP_DEVICE, (UINT)IDC_FTP_CAMERA, (UINT)IDC_MAIL_DEVICE, (UINT)IDC_MAIL_CAMERA})
        EnableControl(id, false);
    EnableControl(IDC_ATTACH, still && m_bEMailTargets);
    CheckDlgButton(IDC_ATTACH, still ? BST_CHECKED : BST_UNCHECKED);
}

// Shows a new request. The still flag is cleared before Refresh so that nothing is left from the
// request before; the still is then located, the pickers and the message are set for the event,
// and the enable states are worked out a second time with the final flag.
LRESULT CDialogACAction::OnSetRequest(WPARAM wParam, LPARAM) {
    CopyRequest(wParam);
    m_bStillExists = 0;
    Refresh();
    int device = -1, camera = 0, code = -1;
    RequestDeviceAndCamera(m_Request, device, camera, code);
    tagUsableStill still;
    bool usable = false;
    if (m_Request.nKind == kRequestAlarm) {
        tagAlarmStillInfo info;
        // The flag says only that a still was located, while usable says that it could also be
        // read and named. A located but unreadable still therefore enables the buttons, and their
        // handlers, which load it again, return without doing anything.
        m_bStillExists = LocateAlarmStill(_strDataFolder, RequestAlarm(m_Request), info) ? 1 : 0;
        if (m_bStillExists) usable = LoadUsableStill(still);
    }
    if (device >= 0 && camera >= 0) SelectDeviceAndCamera(device, camera);
    CheckDlgButton(IDC_DEFAULT_MESSAGE, BST_CHECKED);
    CheckDlgButton(IDC_CUSTOM_MESSAGE, BST_UNCHECKED);
    m_nMessageMode = 1;
    ShowMessageList();
    // Selects the default message that belongs to the event's code. The first item that contains
    // "name - " anywhere in its text is taken; when the name is empty or no item contains it, the
    // first message selected by Refresh stays.
    if (code < 0) {
        SelectFirst(m_defaultMessages);
    } else {
        CAlarmPaneHost* host = GetAlarmPaneHost();
        const CString name = host ? host->GetEventItemName(code) : CString();
        if (!name.IsEmpty()) {
            const std::string key = std::string(name.GetString()) + " - ";
            for (int i = 0; i < m_defaultMessages.GetCount(); ++i) {
                CString t;
                m_defaultMessages.GetLBText(i, t);
                if (std::string(t.GetString()).find(key) != std::string::npos) {
                    m_defaultMessages.SetCurSel(i);
                    break;
                }
            }
        }
    }
    SelectFirst(m_customMessages);
    CheckDlgButton(IDC_ATTACH, BST_CHECKED);
    OnAttachImage();
    if (m_nDefaultFtp >= 0) m_ftpTargets.SetCurSel(m_nDefaultFtp);
    if (m_nDefaultEMail >= 0) m_mailTargets.SetCurSel(m_nDefaultEMail);
    // Refresh already ran this, but with the still flag at 0. It is repeated now that the flag has
    // its real value.
    SetEnableStates();
    // This comes after SelectDeviceAndCamera so that the still's own camera wins in the mail and
    // FTP pickers, while the two video pickers keep the camera of the request.
    if (usable) {
        SelectStillSource(1, still);
        SelectStillSource(0, still);
    }
    ShowActionControls(kEMail);
    return 0;
}

LRESULT CDialogACAction::OnActionPage(WPARAM wParam, LPARAM) {
    m_bActionPage = wParam ? 1 : 0;
    return 0;
}

LRESULT CDialogACAction::OnFontOptions(WPARAM, LPARAM) {
    ApplyColourOptions();
    return 0;
}

// Runs after a change of the font and colour options. Red is set after the general recolouring so
// that it remains the colour of the two note lines. Captions that have no window are skipped.
void CDialogACAction::ApplyColourOptions() {
    for (int i = 0; i < 32; ++i) {
        if (!m_lines[i].GetSafeHwnd()) continue;
        RecolourCaptionLine(m_lines[i]);
        if (IsRedCaption(kCaptionIds[i])) m_lines[i].SetMainTextColour(RGB(255, 0, 0));
    }
    Invalidate();
    UpdateWindow();
}

LRESULT CDialogACAction::OnActionItem(WPARAM wParam, LPARAM) {
    ShowActionControls(static_cast<int>(wParam));
    return 0;
}

// Hides every control that belongs to an action and then shows those of the chosen one, so nothing
// of the previous action can remain. An action without a case here leaves the page empty. The
// action is stored first because ShowMessageList depends on it.
void CDialogACAction::ShowActionControls(int nAction) {
    m_nAction = nAction;
    ShowRange(this, 1402, 1434, false);
    ShowControls(
        {IDC_FRAME,           IDC_BTN_BACKGROUND,  IDC_BTN_EMAIL,       IDC_BTN_FTP,        IDC_BTN_PHONE,
         IDC_BTN_PRINT,       IDC_BTN_RECORD,      IDC_BTN_RELAY,       IDC_BTN_SAVE,       IDC_MAIL_TO_LABEL,
         IDC_MAIL_TARGETS,    IDC_MESSAGE_LABEL,   IDC_DEFAULT_MESSAGE, IDC_CUSTOM_MESSAGE, IDC_DEFAULT_MESSAGES,
         IDC_CUSTOM_MESSAGES, IDC_ATTACH,          IDC_MAIL_DEVICE,     IDC_MAIL_CAMERA,    IDC_FTP_TO_LABEL,
         IDC_FTP_TARGETS,     IDC_FTP_IMAGE_LABEL, IDC_FTP_DEVICE,      IDC_FTP_CAMERA,     IDC_VIDEO_LABEL,
         IDC_VIDEO_DEVICE,    IDC_VIDEO_CAMERA,    IDC_VIDEO2_LABEL,    IDC_VIDEO2_DEVICE,  IDC_VIDEO2_CAMERA},
        false);
    // Finds a caption's line object through the position of its id in kCaptionIds; null for an id
    // that is not in the table.
    const auto line = [&](UINT id) -> CStaticFader* {
        for (int i = 0; i < 32; ++i)
            if (kCaptionIds[i] == id) return &m_lines[i];
        return nullptr;
    };
    switch (nAction) {
    case kEMail: {
        ShowControls({IDC_FRAME, IDC_BTN_EMAIL, IDC_MAIL_TO_LABEL, IDC_MAIL_TARGETS, IDC_MESSAGE_LABEL,
                      IDC_DEFAULT_MESSAGE, IDC_CUSTOM_MESSAGE, IDC_ATTACH, IDC_MAIL_DEVICE, IDC_MAIL_CAMERA},
                     true);
        ShowRange(this, 1406, 1409, true);
        // Both message lists were hidden above, and this brings back the one for the current mode.
        // It shows neither when the user has no e-mail targets.
        ShowMessageList();
        const bool targets = m_bEMailTargets != 0;
        for (UINT id :
             {(UINT)IDC_BTN_EMAIL, (UINT)IDC_MAIL_TARGETS, (UINT)IDC_DEFAULT_MESSAGE, (UINT)IDC_CUSTOM_MESSAGE})
            EnableControl(id, targets);
        // Mail can go out without a picture, so only the attach box depends on the still; the
        // button and the lists above need no more than a target.
        EnableControl(IDC_ATTACH, targets && m_bStillExists);
        if (CStaticFader* l = line(IDC_MAIL_NOTE)) ShowCaptionText(*l, targets ? CString() : Str(470));
        break;
    }
    case kFtp: {
        // Caption 1410 is named singly because the range shown next starts at 1412.
        ShowControls({IDC_FRAME, IDC_BTN_FTP, IDC_FTP_TO_LABEL, IDC_FTP_TARGETS, IDC_FTP_IMAGE_LABEL, IDC_FTP_DEVICE,
                      IDC_FTP_CAMERA, 1410},
                     true);
        ShowRange(this, 1412, 1414, true);
        const bool targets = m_bFtpTargets != 0;
        // An FTP job consists of the picture, so unlike mail it needs both a target and a still.
        EnableControl(IDC_BTN_FTP, targets && m_bStillExists);
        EnableControl(IDC_FTP_TARGETS, targets && m_bStillExists);
        if (CStaticFader* l = line(IDC_FTP_NOTE)) ShowCaptionText(*l, targets ? CString() : Str(472));
        break;
    }
    // Print and save only change what is visible here; whether their buttons are enabled was
    // settled by SetEnableStates.
    case kPrint:
        ShowControls({IDC_FRAME, IDC_BTN_PRINT}, true);
        ShowRange(this, 1419, 1422, true);
        break;
    case kSave:
        ShowControls({IDC_FRAME, IDC_BTN_SAVE}, true);
        ShowRange(this, 1431, 1434, true);
        break;
    default: break;  // no controls
    }
}

// At most one of the two lists is visible: mode 1 shows the default messages, mode 2 the custom
// ones. With another action shown or without e-mail targets both stay hidden.
void CDialogACAction::ShowMessageList() {
    const bool on = m_bEMailTargets && m_nAction == kEMail;
    ShowControls({IDC_DEFAULT_MESSAGES}, on && m_nMessageMode == 1);
    ShowControls({IDC_CUSTOM_MESSAGES}, on && m_nMessageMode == 2);
}

// The two boxes work as a pair in which exactly one is ticked. Both are set explicitly, so
// clicking the box that is already ticked cannot leave both empty.
void CDialogACAction::OnDefaultMessage() {
    CheckDlgButton(IDC_DEFAULT_MESSAGE, BST_CHECKED);
    CheckDlgButton(IDC_CUSTOM_MESSAGE, BST_UNCHECKED);
    m_nMessageMode = 1;
    ShowMessageList();
}

void CDialogACAction::OnCustomMessage() {
    CheckDlgButton(IDC_DEFAULT_MESSAGE, BST_UNCHECKED);
    CheckDlgButton(IDC_CUSTOM_MESSAGE, BST_CHECKED);
    m_nMessageMode = 2;
    ShowMessageList();
}

// The pickers are enabled only when the box is ticked and no still exists; with a still, the
// picture's source is already fixed.
void CDialogACAction::OnAttachImage() {
    const bool on = !m_bStillExists && IsDlgButtonChecked(IDC_ATTACH) == BST_CHECKED;
    EnableControl(IDC_MAIL_DEVICE, on);
    EnableControl(IDC_MAIL_CAMERA, on);
}

// ---- the still ---------------------------------------------------------------------------

bool CDialogACAction::LoadUsableStill(tagUsableStill& still) {
    // Finds, reads and names the still of an alarm request; other kinds of request give false.
    // True means that the picture was read and that both names are filled in. On false the
    // structure may be partly filled and must not be used.
    still = tagUsableStill{};
    if (m_Request.nKind != kRequestAlarm) return false;
    if (!LocateAlarmStill(_strDataFolder, RequestAlarm(m_Request), still.Info)) return false;
    // The bitmap is preferred, and the JPEG file is read only when no bitmap path was found. A
    // bitmap that fails to read does not fall back to the JPEG.
    const bool read = !still.Info.BmpPath.IsEmpty() ? ReadStillBitmapFile(still.Info.BmpPath, still.Picture)
                                                    : ReadStillJpegFile(still.Info.JpegPath, still.Picture);
    if (!read) return false;
    tagSmallCameraInfo context;
    if (!FindDeviceInfoById(still.Info.DeviceID, context)) return false;
    tagDeviceInfo device;
    // The device block is copied out as raw bytes, so it must hold at least a whole tagDeviceInfo.
    // The name is taken now because the same context is passed on for the camera look-up below.
    std::memcpy(&device, context.DeviceInfo, sizeof device);
    still.DeviceName = device.Name;
    if (!LoadCameraByNumber(still.Info.DeviceID, still.Info.Channel, context)) return false;
    still.CameraName = context.CameraName;
    return !still.DeviceName.IsEmpty() && !still.CameraName.IsEmpty();
}

// Writes a picture with its caption drawn in; format 0 is a bitmap, 1 a JPEG. Only devices with
// vendor code 0 or 3 are accepted, judged by the device of the current request. A missing folder
// is created. A refused vendor, a folder that cannot be made and a failed bitmap each show a
// message, while a failed JPEG only returns false.
bool CDialogACAction::SavePicture(const tagStillPicture& picture, int nFormat, const CString& path,
                                  const CString& caption) {
    if (picture.IsEmpty() || (nFormat != 0 && nFormat != 1)) return false;
    const int vendor = GetModelVendorCode(LoadDeviceModelId(RequestAlarm(m_Request).DeviceID));
    if (vendor != 0 && vendor != 3) {
        AfxMessageBox(kNotSavedVendor, MB_OK | MB_ICONWARNING);
        return false;
    }
    const std::filesystem::path file(std::string(path.GetString()));
    std::error_code ec;
    // A bare file name has no parent path and skips this step.
    if (file.has_parent_path() && !std::filesystem::is_directory(file.parent_path(), ec)) {
        std::filesystem::create_directories(file.parent_path(), ec);
        // Success is judged by whether the folder exists now, since create_directories also
        // returns false when there was nothing left to create.
        if (!std::filesystem::is_directory(file.parent_path(), ec)) {
            CString text;
            text.Format(kNotSavedFolder, file.parent_path().string().c_str());
            AfxMessageBox(text, MB_OK | MB_ICONWARNING);
            return false;
        }
    }
    // The caption is drawn into a copy, so the caller's picture keeps its original pixels.
    std::vector<BYTE> copy = picture.Bits;
    clientdb::StampSnapshotText(picture.Header, copy.data(), copy.size(), caption, true);
    if (nFormat == 1) return clientdb::SaveSnapshotJpeg(picture.Header, copy.data(), path) != FALSE;
    if (clientdb::WriteSnapshotBmp(picture.Header, copy.data(), copy.size(), path)) return true;
    CString text;
    text.Format(kNotSavedFile, path.GetString());
    AfxMessageBox(text, MB_OK | MB_ICONWARNING);
    return false;
}

// Saves the still for a sender thread and describes the file in the job's block. The block is
// filled in even when saving fails, and bSaved tells the two cases apart. "Gate" and "Yard" give a
// name like Gate_Yard_, then eight date digits, an underscore and six time digits. The block's
// file name has no extension; the format stands in nFormat.
bool CDialogACAction::SaveJobPicture(const tagUsableStill& still, int nFormat, tagSnapshotFileInfo& block) {
    std::memset(&block, 0, sizeof block);
    // Nothing is put between the two parts, so the install path must end with a separator.
    const CString folder = GetInstallPath() + "Temp";
    CString base;
    base.Format("%s_%s", SanitizeFileNamePart(still.DeviceName).c_str(),
                SanitizeFileNamePart(still.CameraName).c_str());
    base += FormatLocal("_%Y%m%d_%H%M%S", still.Info.Time);
    const CString caption = FormatLocal("%Y/%m/%d %H:%M:%S", still.Info.Time);
    const CString path = folder + "/" + base + (nFormat == 0 ? ".BMP" : ".JPG");
    const bool saved = SavePicture(still.Picture, nFormat, path, caption);
    block.bSaved = saved ? 1 : 0;
    block.nFormat = nFormat;
    zyv::Utf8CopyToField(block.szFolder, folder);
    zyv::Utf8CopyToField(block.szFileName, base);
    zyv::Utf8CopyToField(block.szTime, caption);
    return saved;
}

// ---- the request's texts ----------------------------------------------------------------------

CString CDialogACAction::GetRequestTimeText() const {
    // A tile request has no event, so its time is the present moment in this computer's zone. For
    // the others the event's time is given in the device's own zone and daylight saving. An empty
    // result makes OnEMail give up.
    if (m_Request.nKind == kRequestTile) return FormatLocal("%Y/%m/%d %H:%M:%S", std::time(nullptr));
    tagRequestEventFields f;
    if (!RequestEventFields(m_Request, f)) return CString();
    return FormatDeviceLocalTime(f.DeviceTime, f.DeviceTimezone, f.DeviceDST);
}

CString CDialogACAction::GetRequestSourceText() const {
    CString s;
    if (m_Request.nKind == kRequestTile) {
        const tagMonitorConnectionInfo t = RequestTile(m_Request);
        const CString d = DeviceNameOf(t.nDeviceID), c = CameraNameOf(t.nDeviceID, t.nCameraNumber);
        if (!d.IsEmpty() && !c.IsEmpty()) s.Format("%s.%s", d.GetString(), c.GetString());
        return s;
    }
    tagRequestEventFields f;
    if (!RequestEventFields(m_Request, f)) return s;
    const CString device = DeviceNameOf(f.DeviceID);
    // The event code decides what follows the device name: a camera name, a label with the channel
    // number, or nothing. Code 27 on channel 2 of "Gate" gives "Gate." followed by string 552 and
    // " 2"; code 40 gives just "Gate".
    const int c = f.EventItemID;
    CString second;
    bool twoParts = true;
    if ((c >= 17 && c <= 24) || c == 31 || c == 52 || c == 53 || (c >= 55 && c <= 60))
        second = CameraNameOf(f.DeviceID, f.Channel);
    else if (c == 25 || c == 26) second.Format("%s %d", Str(506).GetString(), f.Channel);
    else if (c == 27 || c == 28) second.Format("%s %d", Str(552).GetString(), f.Channel);
    else if (c == 29 || c == 30) second.Format("%s %d", Str(507).GetString(), f.Channel);
    else twoParts = false;
    if (!twoParts) return device;
    // When either part is missing the text stays empty instead of showing half a source, and
    // OnEMail then does not send.
    if (!device.IsEmpty() && !second.IsEmpty()) s.Format("%s.%s", device.GetString(), second.GetString());
    return s;
}

// ---- e-mail -------------------------------------------------------------------------------------

bool CDialogACAction::ResolveEMailTarget() {
    // Turns the selected list text back into a full e-mail record. The record is zeroed first, so
    // its name stays empty if the load at the end fills nothing in, and OnEMail tests for that.
    std::memset(&m_EMail, 0, sizeof m_EMail);
    const CString text = SelectedText(m_mailTargets);
    CString name;
    if (text.IsEmpty() || !NamePart(text, name) || name.IsEmpty()) return false;
    CString f;
    // The quotes are escaped so that an apostrophe in the name does not end the SQL text early.
    f.Format("[UserID] = %d AND [Name] = '%s'", _UserInfo.UserID, EscapeSqlQuotes(name).GetString());
    int id = -1;
    alarmconsole::ReadFirstRow<CRSEMail>(f, [&](CRSEMail& rs) { id = static_cast<int>(rs.m_EMailID); });
    // The id is still -1 when no row was read, for instance because the target was deleted after
    // the list was filled.
    if (id < 0) {
        shell::ShowStringBox(312);
        return false;
    }
    LoadEMailByName(_UserInfo.UserID, id, name, m_EMail);
    return true;
}

bool CDialogACAction::ResolveEMailMessage(CString& subject, CString& message) {
    CString name;
    // Fetches subject and message for the selected item, by event item in mode 1 and by name in
    // mode 2. When nothing is stored, the record is zeroed to drop what an earlier call left, and
    // the name becomes the subject with an empty message: "Motion - " sends the subject "Motion".
    if (!NamePart(SelectedText(m_nMessageMode == 1 ? m_defaultMessages : m_customMessages), name)) return false;
    if (m_nMessageMode == 1) {
        const int id = FindEventItemIdByName(name);
        if (id < 0) return false;
        if (!LoadDefaultMailMessage(_UserInfo.UserID, id, m_Message)) {
            std::memset(&m_Message, 0, sizeof m_Message);
            m_Message.UserID = _UserInfo.UserID;
            m_Message.EventItemID = id;
            zyv::Utf8CopyToField(m_Message.Subject, name);
        }
        subject = m_Message.Subject;
        message = m_Message.Message;
    } else {
        if (!LoadUserDefineMailMessage(_UserInfo.UserID, name, m_UserMessage)) {
            std::memset(&m_UserMessage, 0, sizeof m_UserMessage);
            m_UserMessage.UserID = _UserInfo.UserID;
            zyv::Utf8CopyToField(m_UserMessage.UserDefineName, name);
            zyv::Utf8CopyToField(m_UserMessage.Subject, name);
        }
        subject = m_UserMessage.Subject;
        message = m_UserMessage.Message;
    }
    return true;
}

void CDialogACAction::OnEMail() {
    // Everything that can fail without a job is checked first: the still if it is to be attached,
    // the target, the message, and the time and source texts. Each failure ends the action before
    // anything is allocated or written.
    const bool attach = IsDlgButtonChecked(IDC_ATTACH) == BST_CHECKED;
    tagUsableStill still;
    if (attach && !LoadUsableStill(still)) return;
    if (!ResolveEMailTarget()) return;
    CString subject, message;
    if (!ResolveEMailMessage(subject, message)) return;
    const CString time = GetRequestTimeText(), source = GetRequestSourceText();
    if (time.IsEmpty() || source.IsEmpty() || !m_EMail.Name[0]) return;
    auto* job = new tagEMailJob();
    job->nKind = kEMailFromActionPage;
    zyv::Utf8CopyToField(job->szSubject, subject);
    zyv::Utf8CopyToField(job->szTime, time);
    zyv::Utf8CopyToField(job->szSource, source);
    job->bIncludeMessage = 1;
    zyv::Utf8CopyToField(job->szMessage, message);
    job->bAttach = attach ? 1 : 0;
    job->EMail = m_EMail;
    job->bUseActionMessage = 0;
    if (attach) {
        // The cached camera name, as the tile's mail names its picture.
        tagUsableStill named = still;
        const CString cached = CameraNameOf(still.Info.DeviceID, still.Info.Channel);
        named.CameraName = cached;
        // Without a station host the picture is saved as format 1, JPEG.
        if (!SaveJobPicture(named, GetAlarmStationHost() ? GetAlarmStationHost()->GetSnapshotFormat() : 1,
                            job->Snapshot)) {
            // The job has not been posted yet, so it still belongs to this method. A mail whose
            // picture could not be saved is not sent at all.
            delete job;
            return;
        }
    }
    CAlarmStationHost* host = GetAlarmStationHost();
    PostJobTo(host ? host->GetEMailSenderThreadId() : 0, WM_EMAILJOB, job);
}

// ---- FTP -----------------------------------------------------------------------------------------

void CDialogACAction::OnFtp() {
    tagUsableStill still;
    if (!LoadUsableStill(still)) return;
    // The record is zeroed first, so an empty name further down shows that no target row was
    // copied, whatever the reason.
    std::memset(&m_Ftp, 0, sizeof m_Ftp);
    CString name;
    if (!NamePart(SelectedText(m_ftpTargets), name)) return;
    if (!name.IsEmpty()) {
        CString f;
        f.Format("[UserID] = %d AND [Name] = '%s'", _UserInfo.UserID, EscapeSqlQuotes(name).GetString());
        int id = -1;
        alarmconsole::ReadFirstRow<CRSFtp>(f, [&](CRSFtp& rs) { id = static_cast<int>(rs.m_FtpID); });
        if (id < 0) {
            shell::ShowStringBox(311);
        } else {
            // The row is read again by its id as well as by user and name, and this time copied in
            // full.
            f.Format("[FtpID] = %d AND [UserID] = %d AND [Name] = '%s'", id, _UserInfo.UserID,
                     EscapeSqlQuotes(name).GetString());
            alarmconsole::ReadFirstRow<CRSFtp>(f, [&](CRSFtp& rs) {
                CopyFtpRow(rs, m_Ftp);
                // The sender opens the stored password; one too long for the
                // job's field goes opened (an unsealed value is taken as it is).
                const std::string stored(rs.m_Password.GetString());
                // The comparison is strict to leave room for the terminating zero: a field of n
                // bytes takes at most n - 1 characters.
                if (stored.size() < sizeof m_Ftp.Password) zyv::Utf8CopyToField(m_Ftp.Password, stored.c_str());
                else zyv::Utf8CopyToField(m_Ftp.Password, clientdb::OpenCredential(stored).c_str());
            });
        }
    }
    if (!m_Ftp.Name[0]) return;
    CAlarmStationHost* host = GetAlarmStationHost();
    auto* job = new tagFtpJob();
    job->Ftp = m_Ftp;
    // The job now has its own copy, so the password is wiped from the page's member. If the
    // picture cannot be saved, the job's copy is wiped as well before the job is deleted.
    std::memset(m_Ftp.Password, 0, sizeof m_Ftp.Password);
    if (!SaveJobPicture(still, host ? host->GetSnapshotFormat() : 1, job->Snapshot)) {
        std::memset(job->Ftp.Password, 0, sizeof job->Ftp.Password);
        delete job;
        return;
    }
    PostJobTo(host ? host->GetFtpSenderThreadId() : 0, WM_FTPJOB, job);
}

// ---- print ---------------------------------------------------------------------------------------

void CDialogACAction::OnPrint() {
    tagUsableStill still;
    if (!LoadUsableStill(still)) return;
    CString title;
    title.Format("%s.%s", still.DeviceName.GetString(), still.CameraName.GetString());
    const CString time = FormatLocal("%Y/%m/%d %H:%M:%S", still.Info.Time);
    PRINTDLG defaults{};
    // Without a default printer string 284 is shown and the print dialog does not open.
    if (!AfxGetPrinterDeviceDefaults(&defaults)) {
        AfxMessageBox(Str(284), MB_OK);
        return;
    }
    CPrintDialog dlg(FALSE, PD_ALLPAGES | PD_USEDEVMODECOPIES | PD_NOPAGENUMS | PD_HIDEPRINTTOFILE | PD_NOSELECTION,
                     this);
    if (dlg.DoModal() != IDOK) return;
    CDC dc;
    // Attach fails on a null context, so a dialog that gives no printer context ends the action
    // here.
    if (!dc.Attach(dlg.GetPrinterDC())) return;
    std::vector<BYTE> copy = still.Picture.Bits;
    const int vendor = GetModelVendorCode(LoadDeviceModelId(RequestAlarm(m_Request).DeviceID));
    // Only vendor code 3 gets the time drawn into the picture, and that on the copy. For all
    // vendors the time is also passed to the page form below.
    if (vendor == 3) clientdb::StampSnapshotText(still.Picture.Header, copy.data(), copy.size(), time, true);
    // The labels are kept in named strings so that they outlive the form built from them until the
    // page has been printed.
    const CString heading = Str(543), timeLabel = Str(544), cameraLabel = Str(454);
    const clientdb::SnapshotPrintForm form{heading, timeLabel, cameraLabel, 972};
    clientdb::PrintSnapshotPage(dc, still.Picture.Header, copy.data(), form, time, title, "Talvora Print");
    dc.Detach();  // the context is the dialog's
}

// ---- save as ------------------------------------------------------------------------------------

void CDialogACAction::OnSaveAs() {
    tagUsableStill still;
    if (!LoadUsableStill(still)) return;
    const CString caption = FormatLocal("%Y/%m/%d %H:%M:%S", still.Info.Time);
    CString proposed;
    proposed.Format("%s_%s", SanitizeFileNamePart(still.DeviceName).c_str(),
                    SanitizeFileNamePart(still.CameraName).c_str());
    proposed += FormatLocal("_%Y%m%d_%H%M%S", still.Info.Time);
    CFileDialog dlg(FALSE, "bmp", proposed, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, "bmp|*.bmp|jpg|*.jpg||", this);
    CAlarmStationHost* host = GetAlarmStationHost();
    const CString folder = host ? host->GetSnapshotFolder() : CString();
    // The dialog structure stores only the pointer, so the folder string must stay alive and
    // unchanged until DoModal returns.
    dlg.m_ofn.lpstrInitialDir = folder.GetString();
    if (dlg.DoModal() != IDOK) return;
    std::string ext(dlg.GetFileExt().GetString());
    // The cast to unsigned char is required because tolower is undefined for negative values,
    // which bytes above 127 can be where char is signed.
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The extension decides the format, not the chosen filter: "JPG" becomes "jpg" and gives 1,
    // while "jpeg" gives -1 and nothing is written.
    const int format = ext == "bmp" ? 0 : ext == "jpg" ? 1 : -1;
    if (format < 0) return;
    // The file the operator confirmed, as named.
    SavePicture(still.Picture, format, dlg.GetPathName(), caption);
}
