// What the three event panes share: the texts of an event's time and
// source, the rule that enables their Instant Viewer and Instant Player
// buttons, the requests those buttons hand to the outside viewer and
// player, and the pane's icon, list and buttons as they start. UI thread only.
#pragma once

#include <mfc/bitmapbutton.h>

#include <mfc/cstring.h>
#include <mfc/tooltipctrl.h>
#include <uictrls/quicklist.h>
#include <win/types.h>

#include <memory>
#include <utility>
#include <vector>

struct tagSmallCameraInfo;
struct tagInstantPlayerRequest;

// A text field as sent: one that fills its 256 bytes without a terminating
// zero is cut to 255 bytes at a character boundary, inside its field.
void TerminateTextField(char (&field)[256]);

// The options sheet opened at the filter page whose last caption is string nLastPage.
void OpenFilterSheet(UINT nLastPage);

// The colours every cell of the panes' lists takes: window text on window,
// highlight text on highlight when selected.
void SetPaneCellColours(CQuickList::CListItemData& cell);

// A pane's icon (resource 858, shared): loaded with the pane, set as its big
// and small icon, the pane's answer to WM_QUERYDRAGICON.
class CPaneIcon {
public:
    CPaneIcon();
    void SetOn(CWnd& pane) const;
    HICON Get() const { return m_hIcon; }

private:
    HICON m_hIcon = nullptr;
};

// An event pane's list as it starts: the two event image lists of the icons
// (journal/EventIcons.h; the first is the list's small image list), the
// pane's 13-pixel "MS Sans Serif" font made and given to it, and the system
// window colour as its background.
void SetUpPaneList(CQuickList& list, CImageList& normal, CImageList& selected, const UINT* icons, int count,
                   CFont& font);

// A pane's tooltips: one tip per button, the text a string of the table;
// the messages the loop hands the pane are relayed to it.
class CPaneTips {
public:
    // Top-most and active; pairs of (control id, string id).
    void Create(CWnd* pPane, std::initializer_list<std::pair<UINT, UINT>> tips);
    void Relay(MSG* pMsg);
    void Destroy();
    CToolTipCtrl* Get() const { return m_tip.get(); }

private:
    CWnd* m_pPane = nullptr;
    std::vector<CWnd*> m_controls;
    std::unique_ptr<CToolTipCtrl> m_tip;
};

// A pane's picture buttons: each dialog item taken as a bitmap button with
// its (normal, pressed, disabled) bitmap resources.
struct tagPaneButtonPictures {
    UINT nID, nNormal, nPressed, nDisabled;
};
// Binds buttons[i] to table[i]'s item of the pane and loads its pictures;
// an item the pane lacks is left alone.
void BindPaneButtons(CWnd* pPane, CBitmapButton* pButtons, const tagPaneButtonPictures* pTable, size_t nCount);

// The fields of one event that the viewer and player requests take.
struct tagPaneEventFields {
    int EventItemID;
    const char* EventText;
    int DeviceTime, DeviceTimezone, DeviceDST;
    int DeviceID;
    const char* DeviceName;
    int Channel;
    const char* ChannelName;
};

// The device's wall-clock time (time + (zone + DST) x 60, read as UTC) as
// "YYYY/MM/DD hh:mm:ss"; empty when it is not positive.
CString FormatDeviceLocalTime(int nTime, int nZone, int nDST);
// "device.channel" for a channel event item, else the device name.
CString FormatEventSource(int nEventItemID, const char* pszDeviceName, const char* pszChannelName);

// Which of Instant Viewer and Instant Player an event allows the logged-in
// user: only video events; administrators every camera, others the cameras
// of their group; the player only for device kinds 1 and 2 and, outside the
// administrators, where the group may reach the device's drive.
void EventButtonRights(int nEventItemID, int nDeviceID, int nChannel, bool& viewer, bool& player);

// The outside instant viewer on the event's camera; false when the device
// is not found (after the look-up's own message) or the frame refuses.
bool OpenInstantViewerForEvent(const tagPaneEventFields& e, tagSmallCameraInfo& context);
// The instant player's request for the event, with its device and camera:
// false when either is not found. Devices of vendor code 10 count their time
// in local wall-clock seconds; their event time is converted here.
bool BuildInstantPlayerRequest(const tagPaneEventFields& e, tagSmallCameraInfo& context,
                               tagInstantPlayerRequest& request);
// Builds the request and hands it to the frame's player.
void SendInstantPlayerForEvent(const tagPaneEventFields& e, tagSmallCameraInfo& context);
