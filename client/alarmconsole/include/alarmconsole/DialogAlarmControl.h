// The alarm control station (dialog 705): the operator's work place for one
// alarm, normal event or live tile, on three stacked pages (video
// verification 706, action 707, confirmation 708) with the detail panel
// (712) docked to its right edge. The main frame owns one, created hidden
// with it; panes hand it what to show through the frame. UI thread only.
#pragma once

#include <alarms/AlarmRecords.h>
#include <shell/BitmapButtons.h>
#include <uictrls/stackeddlg.h>
#include <uictrls/uictrls.h>
#include <videowall/MonitorRecords.h>

#include <mfc/afxwin.h>

#include <cstddef>
#include <memory>

// What the station is loaded with (9276 bytes, the parts without gaps). A
// sender zero-fills it, sets the kind and copies exactly one part.
struct tagAlarmControlRequest {
    int nKind;               // AlarmControlKind
    BYTE Block[7284];        // the first 7284 bytes of the tile's tagMonitorConnectionInfo (kind 1)
    BYTE EventRecord[812];   // a tagDeviceEventInfo (kind 2)
    BYTE AlarmRecord[1176];  // a tagAlarmInfo (kind 3)
};
static_assert(sizeof(tagAlarmControlRequest) == 9276, "tagAlarmControlRequest size");
static_assert(offsetof(tagAlarmControlRequest, Block) == 4 && offsetof(tagAlarmControlRequest, EventRecord) == 7288 &&
                  offsetof(tagAlarmControlRequest, AlarmRecord) == 8100,
              "tagAlarmControlRequest layout");
// The fields the pages and the panel read, from the start of the request.
static_assert(4 + offsetof(tagMonitorConnectionInfo, nDeviceID) == 540 &&
                  4 + offsetof(tagMonitorConnectionInfo, DeviceInfo) + offsetof(tagDeviceInfo, Name) == 548 &&
                  4 + offsetof(tagMonitorConnectionInfo, nCameraNumber) == 6228 &&
                  4 + offsetof(tagMonitorConnectionInfo, szCameraName) == 6232,
              "the tile block's fields");
static_assert(7288 + offsetof(tagDeviceEventInfo, nDeviceTime) == 7308 &&
                  7288 + offsetof(tagDeviceEventInfo, nDeviceZone) == 7312 &&
                  7288 + offsetof(tagDeviceEventInfo, nDeviceDst) == 7316 &&
                  7288 + offsetof(tagDeviceEventInfo, nEventCode) == 7320 &&
                  7288 + offsetof(tagDeviceEventInfo, szEventText) == 7324 &&
                  7288 + offsetof(tagDeviceEventInfo, nDeviceID) == 7580 &&
                  7288 + offsetof(tagDeviceEventInfo, szDeviceName) == 7584 &&
                  7288 + offsetof(tagDeviceEventInfo, nChannel) == 7840 &&
                  7288 + offsetof(tagDeviceEventInfo, szChannelText) == 7844,
              "the event record's fields");
static_assert(8100 + offsetof(tagAlarmInfo, UserID) == 8104 && 8100 + offsetof(tagAlarmInfo, AckState) == 8116 &&
                  8100 + offsetof(tagAlarmInfo, AutoAck) == 8120 && 8100 + offsetof(tagAlarmInfo, AckTime) == 8124 &&
                  8100 + offsetof(tagAlarmInfo, AckTimezone) == 8128 && 8100 + offsetof(tagAlarmInfo, AckDST) == 8132 &&
                  8100 + offsetof(tagAlarmInfo, PCTime) == 8148 && 8100 + offsetof(tagAlarmInfo, DeviceTime) == 8160 &&
                  8100 + offsetof(tagAlarmInfo, DeviceTimezone) == 8164 &&
                  8100 + offsetof(tagAlarmInfo, DeviceDST) == 8168 &&
                  8100 + offsetof(tagAlarmInfo, EventItemID) == 8172 &&
                  8100 + offsetof(tagAlarmInfo, EventItemName) == 8176 &&
                  8100 + offsetof(tagAlarmInfo, DeviceID) == 8432 &&
                  8100 + offsetof(tagAlarmInfo, DeviceName) == 8436 &&
                  8100 + offsetof(tagAlarmInfo, EventChannelNumber) == 8692 &&
                  8100 + offsetof(tagAlarmInfo, EventChannelName) == 8696 &&
                  8100 + offsetof(tagAlarmInfo, Comment) == 8952 && 8100 + 1164 + 8 <= 9276,
              "the alarm record's fields");

// The kinds of a request.
enum AlarmControlKind { kRequestEmpty = 0, kRequestTile = 1, kRequestEvent = 2, kRequestAlarm = 3 };

// The parts of a request, copied out (an absent part reads as zeros).
tagMonitorConnectionInfo RequestTile(const tagAlarmControlRequest& r);
tagDeviceEventInfo RequestEvent(const tagAlarmControlRequest& r);
tagAlarmInfo RequestAlarm(const tagAlarmControlRequest& r);

// The event fields of a kind-2 request's event record or a kind-3 request's
// alarm; false for the other kinds.
struct tagRequestEventFields {
    int EventItemID = 0;
    CString EventText;
    int DeviceTime = 0, DeviceTimezone = 0, DeviceDST = 0;
    int DeviceID = 0;
    CString DeviceName;
    int Channel = 0;
    CString ChannelText;
};
bool RequestEventFields(const tagAlarmControlRequest& r, tagRequestEventFields& f);

// The device and camera a request points at, and its event code (-1 for a
// tile): the tile's; an event's device with its channel for the channel
// items of video (17-24, 29-31, 57, 59, 60), else camera 1; false for other kinds.
bool RequestDeviceAndCamera(const tagAlarmControlRequest& r, int& device, int& camera, int& eventCode);

// Messages of the station to its pages, and of the page trees to their pages.
#define WM_AC_SETREQUEST 0x4EA     // wParam = the station's request copy
#define WM_AC_UPDATEREQUEST 0x4EC  // wParam = the station's request copy
#define WM_AC_ACTIONPAGE 0x4EE     // wParam 1: the action page became current, 0: another did
#define WM_AC_FONTOPTIONS 0x501
#define WM_AC_VIDEOITEM 0x4E4    // wParam the video page's item 1-2
#define WM_AC_ACTIONITEM 0x4E5   // wParam the action page's item 1-8
#define WM_AC_CONFIRMITEM 0x4E6  // wParam the confirmation page's item 1-2

// Set while the station is fed by the journal window, whose acknowledgements
// go back to the journal instead of the alarm pane.
extern BYTE _bAlarmControlFromHistory;

class CDialogDockWindow2;

// What the station asks of the main frame. The frame's own answer is the
// default; tests give their own host.
class CAlarmStationHost {
public:
    virtual ~CAlarmStationHost() = default;
    // The alarm pane that acknowledges and comments alarms (null: none).
    virtual CDialogDockWindow2* GetAlarmPane() = 0;
    // The sender threads jobs are posted to (0: none running).
    virtual DWORD GetFtpSenderThreadId() = 0;
    virtual DWORD GetEMailSenderThreadId() = 0;
    // The user's snapshot folder and format (0 bitmap, 1 JPEG).
    virtual CString GetSnapshotFolder() = 0;
    virtual int GetSnapshotFormat() = 0;
};
void SetAlarmStationHost(CAlarmStationHost* host);
// The host set by a test, else the main frame's (null without a frame).
CAlarmStationHost* GetAlarmStationHost();
CAlarmStationHost* FrameAlarmStationHost();

// The caption lines of the station, its pages and panels: the user's font
// options (background, text colour, shadow), no border, left aligned, no
// timer; texts shown with Display2(text, "", 90, false, 14, 700).
void SetUpCaptionLine(CStaticFader& line);
void RecolourCaptionLine(CStaticFader& line);
void ShowCaptionText(CStaticFader& line, const CString& text);

// The Name of the event item's EventItem row, the UserName of the user's
// User row; empty when there is none (string 285 when the setup database
// cannot be opened).
CString LoadEventItemName(int nEventItemID);
CString LoadUserName(int nUserID);
// The acknowledging user and the acknowledgement time of an alarm as the
// panel and the details dialog show them: empty unless acknowledged;
// "Automatic acknowledgment" for the timer's; the time's wall-clock fields.
void FormatAlarmAcknowledgement(const tagAlarmInfo& alarm, CString& user, CString& time);
// Draws a JPEG file into the rectangle of a context; false when it cannot be loaded.
bool DrawJpegInto(CDC& dc, const CString& path, const RECT& rect);

// The twelve fact lines (labels 1225, 1227, ... 1235 and their values 1226,
// ... 1236) and the snapshot area (1238) of the detail panel and of the
// alarm pane's details dialog: the snapshot drawn into a memory bitmap of
// the area's size, grey RGB(125, 125, 125) around it.
class CAlarmFactsView {
public:
    enum : UINT { IDC_FIRST_LINE = 1225, IDC_FRAME = 1237, IDC_PICTURE = 1238 };
    // Value lines, by their place.
    enum Field { kType = 0, kTime, kSource, kComment, kUser, kAckTime };
    // Binds the lines and the picture area of the owner, shows the labels.
    // noImageText: the text of the area while it shows no snapshot ("" none).
    void Init(CWnd* owner, const char* noImageText);
    void Clear();
    void SetField(Field f, const CString& text);
    CString GetField(Field f) const { return m_lines[2 * f + 1].GetMainText(); }
    // The alarm's acknowledgement lines and, when its still exists, the still.
    void ShowAlarmAcknowledgementAndStill(const tagAlarmInfo& alarm);
    // Draws the area: the snapshot of the JPEG file when draw, else empty.
    void DrawSnapshot(bool draw, const CString& jpegPath);
    void Paint(CDC& dc);
    void Release();
    void Recolour();
    CRect GetPictureRect() const { return m_rcPicture; }
    RECT GetSnapshotRect() const { return m_rcSnapshot; }
    BOOL IsNoImageShown() const;
    CBitmap* GetPictureBitmap() { return m_bmp.GetSafeHandle() ? &m_bmp : nullptr; }

private:
    CWnd* m_pOwner = nullptr;
    CStaticFader m_lines[12];
    CStaticFader m_picture;
    CRect m_rcPicture;
    RECT m_rcSnapshot{};
    CDC m_memDC;
    CBitmap m_bmp;
};

// The detail panel (712): the facts and the still of the station's request.
class CDialogSubAlarmControl : public CDialog {
public:
    enum { IDD = 712 };
    explicit CDialogSubAlarmControl(class CDialogAlarmControl* pStation = nullptr) : m_pStation(pStation) {}
    ~CDialogSubAlarmControl() override;
    BOOL OnInitDialog() override;

    void SetRequest(const tagAlarmControlRequest* pRequest);
    void ShowRequest();
    // Docks beside the station (hidden while the station's panel is collapsed).
    void PlaceBesideStation();
    void ApplyColourOptions();
    CAlarmFactsView& Facts() { return m_facts; }

    tagAlarmControlRequest m_Request{};

protected:
    afx_msg void OnPaint();
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    CDialogAlarmControl* m_pStation;
    CAlarmFactsView m_facts;
    int m_nWidth = 0, m_nHeight = 0, m_nMenuHeight = 0;
};

class CDialogACVideoVerification;
class CDialogACAction;
class CDialogACConfirmation;

class CDialogAlarmControl : public TStackedDialog {
public:
    enum { IDD = 705 };
    enum : UINT {
        IDC_VIDEO_VERIFICATION = 1387,
        IDC_ACTION = 1386,
        IDC_CONFIRMATION = 1388,
        IDC_FRAME = 1400,
        IDC_PROMPT1 = 1391,
        IDC_PROMPT2 = 1392,
        IDC_EXPAND = 1448,
        IDC_COLLAPSE = 1449,
        IDC_PAGES = 1005,
    };
    enum : UINT { kPageVideo = 706, kPageAction = 707, kPageConfirmation = 708 };
    explicit CDialogAlarmControl(CWnd* pParent = nullptr);
    ~CDialogAlarmControl() override;
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;

    // Copies the request, hands it to the pages and the panel, enables
    // Confirmation for an alarm only and shows the video verification page.
    void SetAlarm(const tagAlarmControlRequest* pRequest);
    // Only an alarm (kind 3) replaces the station's copy; page, buttons and
    // visibility stay.
    void UpdateAlarm(const tagAlarmControlRequest* pRequest);
    void ExpandDetailPanel();
    void CollapseDetailPanel();
    void ApplyFontOptions();
    void ApplyWindowOptions();

    CDialogACVideoVerification* GetVideoPage();
    CDialogACAction* GetActionPage();
    CDialogACConfirmation* GetConfirmationPage();
    CDialogSubAlarmControl& GetPanel() { return m_Panel; }
    CStaticFader& GetPromptLine(int n) { return m_lines[n == 2 ? 1 : 0]; }
    // The current page's id (0 before the first).
    UINT GetCurrentPageId() const { return m_nCurrentPage; }
    CRect GetStoredRect() const { return m_rcWindow; }

    tagAlarmControlRequest m_Request{};
    // 1 while the detail panel is collapsed (after construction too).
    BYTE m_bPanelCollapsed = 1;

protected:
    TStackedPage* CreatePage(UINT nId) override;
    void OnPageChanged(UINT nId, BOOL bActivated) override;
    afx_msg void OnVideoVerification();
    afx_msg void OnAction();
    afx_msg void OnConfirmation();
    afx_msg void OnExpand();
    afx_msg void OnCollapse();
    afx_msg void OnMove(int x, int y);
    afx_msg void OnClose();
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    void SelectPage(UINT nPage, UINT nPrompt, WPARAM actionPage);
    void SendToPages(UINT message, WPARAM wParam);
    CWnd* PageWindow(UINT nId);
    CDialogSubAlarmControl m_Panel{this};
    CStaticFader m_lines[2];
    CBitmapButtonSubs m_btnExpand, m_btnCollapse;
    HICON m_hIcon{};
    int m_nMenuHeight = 0;
    CRect m_rcWindow;
    UINT m_nCurrentPage = 0;
};
