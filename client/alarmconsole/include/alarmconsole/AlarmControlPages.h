// The three pages of the alarm control station and their trees: video
// verification (706: instant view and instant playback), action (707: e-mail,
// FTP, print and save of the alarm's still) and confirmation (708:
// acknowledgement and comment, carried out by the alarm pane). Each page
// keeps its own copy of the station's request. UI thread only.
#pragma once

#include <alarmconsole/AlarmRuleRows.h>
#include <alarmconsole/AlarmStill.h>
#include <alarmconsole/DialogAlarmControl.h>
#include <journal/SenderJobs.h>

#include <mfc/afxwin.h>
#include <mfc/treectrl.h>

struct tagInstantPlayerRequest;

#include <string>
#include <vector>

// ---- the page trees --------------------------------------------------------------

// A page's tree: its root items are the page's functions; a click on an
// item's icon or label sends the page the item's number.
class CTreeCtrlACPage : public CTreeCtrl {
public:
    struct Item {
        UINT nString;  // the item's text
        int nNumber;
    };
    CTreeCtrlACPage(UINT nMessage, std::vector<Item> items) : m_nMessage(nMessage), m_items(std::move(items)) {}
    // Forgets the item of the last press (the page does it before it rebuilds).
    void ClearHit() { m_hHit = nullptr; }
    HTREEITEM GetHitItem() const { return m_hHit; }
    // The number of an item's text; 0 when it is none of the tree's.
    int NumberOfText(const CString& text) const;

protected:
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnClick(NMHDR* pNMHDR, LRESULT* pResult);
    DECLARE_MESSAGE_MAP()

private:
    UINT m_nMessage;
    std::vector<Item> m_items;
    HTREEITEM m_hHit = nullptr;
};

class CTreeCtrlACVideoVerification : public CTreeCtrlACPage {
public:
    CTreeCtrlACVideoVerification();
};
class CTreeCtrlACAction : public CTreeCtrlACPage {
public:
    CTreeCtrlACAction();
};
class CTreeCtrlACConfirmation : public CTreeCtrlACPage {
public:
    CTreeCtrlACConfirmation();
};

// ---- the pages' common part ---------------------------------------------------------

class CAlarmControlPage : public TStackedPage {
public:
    CAlarmControlPage(UINT nIDTemplate, CWnd* pParent) : TStackedPage(nIDTemplate, pParent) {}
    tagAlarmControlRequest m_Request{};

protected:
    // The tree's look: item height 18, the page's font, the window colour.
    void SetUpTree(CTreeCtrlACPage& tree, UINT nID);
    // Binds and sets up a caption line with a text.
    void SetUpLine(CStaticFader& line, UINT nID, UINT nString = 0);
    void ShowControls(std::initializer_list<UINT> ids, bool show);
    void EnableControl(UINT nID, bool enable);
    void CopyRequest(WPARAM wParam);
    // Rebuilds the tree with the root items (strings), selects the first.
    void FillTree(CTreeCtrlACPage& tree, std::initializer_list<UINT> strings);
    afx_msg LRESULT OnUpdateRequest(WPARAM wParam, LPARAM);
    CFont m_font;
};

// ---- video verification (706) ---------------------------------------------------

class CDialogACVideoVerification : public CAlarmControlPage {
public:
    enum { IDD = 706 };
    enum : UINT {
        IDC_TREE = 1390,
        IDC_FRAME = 1213,
        IDC_VIEW_BUTTON = 1205,
        IDC_VIEW_LABEL = 1392,
        IDC_VIEW_DEVICE = 1278,
        IDC_VIEW_CAMERA = 1279,
        IDC_PLAY_BUTTON = 1206,
        IDC_PLAY_LABEL = 1394,
        IDC_PLAY_DEVICE = 1280,
        IDC_PLAY_CAMERA = 1281,
    };
    explicit CDialogACVideoVerification(CWnd* pParent = nullptr) : CAlarmControlPage(IDD, pParent) {}
    BOOL OnInitDialog() override;

    void ResetPage();
    // 1 the instant view group, 2 the instant playback group.
    void ShowGroup(int nGroup);
    void SelectDeviceAndCamera(int nDeviceID, int nCamera);
    afx_msg void OnInstantView();
    afx_msg void OnInstantPlayback();
    // Builds the instant player's request for the chosen device and camera;
    // false (nothing to send) when they are not found or the kind is not 1-3.
    bool BuildPlaybackRequest(tagInstantPlayerRequest& request);

    CTreeCtrlACVideoVerification m_tree;
    CBitmapButton m_buttons[2];  // instant view, instant playback
    CComboBox m_viewDevice, m_viewCamera, m_playDevice, m_playCamera;
    int m_nGroup = 0;

protected:
    afx_msg LRESULT OnSetRequest(WPARAM wParam, LPARAM);
    afx_msg LRESULT OnFontOptions(WPARAM, LPARAM);
    afx_msg LRESULT OnItemSelected(WPARAM wParam, LPARAM);
    afx_msg void OnViewDeviceChanged();
    afx_msg void OnPlaybackDeviceChanged();
    DECLARE_MESSAGE_MAP()

private:
    void FillDeviceLists();
    void FillCameraList(CComboBox& devices, CComboBox& cameras);
    bool ChosenCamera(CComboBox& devices, CComboBox& cameras, int& device, int& camera, CString& deviceText,
                      CString& cameraText);
    CStaticFader m_lines[8];
};

// ---- confirmation (708) ------------------------------------------------------------

class CDialogACConfirmation : public CAlarmControlPage {
public:
    enum { IDD = 708 };
    enum : UINT { IDC_TREE = 1403, IDC_FRAME = 1213, IDC_ACK = 1203, IDC_COMMENT = 1208 };
    explicit CDialogACConfirmation(CWnd* pParent = nullptr) : CAlarmControlPage(IDD, pParent) {}
    BOOL OnInitDialog() override;
    void ResetPage();
    void ShowGroup(int nGroup);
    afx_msg void OnAcknowledge();
    afx_msg void OnComment();

    CTreeCtrlACConfirmation m_tree;
    CBitmapButton m_buttons[2];  // acknowledge, comment
    int m_nGroup = 0;

protected:
    afx_msg LRESULT OnSetRequest(WPARAM wParam, LPARAM);
    afx_msg LRESULT OnFontOptions(WPARAM, LPARAM);
    afx_msg LRESULT OnItemSelected(WPARAM wParam, LPARAM);
    DECLARE_MESSAGE_MAP()

private:
    CStaticFader m_lines[8];
};

// ---- action (707) -------------------------------------------------------------------

// A still ready for an action: the picture, its source and the names the
// setup database gives them.
struct tagUsableStill {
    tagStillPicture Picture;
    tagAlarmStillInfo Info;
    CString DeviceName, CameraName;
};

class CDialogACAction : public CAlarmControlPage {
public:
    enum { IDD = 707 };
    enum : UINT {
        IDC_TREE = 1395,
        IDC_FRAME = 1213,
        IDC_BTN_BACKGROUND = 1206,
        IDC_BTN_EMAIL = 1207,
        IDC_BTN_FTP = 1208,
        IDC_BTN_PHONE = 1209,
        IDC_BTN_PRINT = 1210,
        IDC_BTN_RECORD = 1211,
        IDC_BTN_RELAY = 1212,
        IDC_BTN_SAVE = 1237,
        IDC_MAIL_TO_LABEL = 1397,
        IDC_MAIL_TARGETS = 1446,
        IDC_MESSAGE_LABEL = 1396,
        IDC_DEFAULT_MESSAGE = 1449,
        IDC_CUSTOM_MESSAGE = 1450,
        IDC_DEFAULT_MESSAGES = 1451,
        IDC_CUSTOM_MESSAGES = 1454,
        IDC_ATTACH = 1447,
        IDC_MAIL_DEVICE = 1398,
        IDC_MAIL_CAMERA = 1399,
        IDC_FTP_TO_LABEL = 1444,
        IDC_FTP_TARGETS = 1445,
        IDC_FTP_IMAGE_LABEL = 1435,
        IDC_FTP_DEVICE = 1436,
        IDC_FTP_CAMERA = 1437,
        IDC_VIDEO_LABEL = 1438,
        IDC_VIDEO_DEVICE = 1439,
        IDC_VIDEO_CAMERA = 1440,
        IDC_VIDEO2_LABEL = 1441,
        IDC_VIDEO2_DEVICE = 1442,
        IDC_VIDEO2_CAMERA = 1443,
        IDC_MAIL_NOTE = 1407,  // "no e-mail target" line
        IDC_FTP_NOTE = 1412,   // "no FTP server" line
    };
    // The page's actions (tree items and their controls).
    enum Action { kBackground = 1, kEMail, kFtp, kPhone, kPrint, kRecord, kRelay, kSave };

    explicit CDialogACAction(CWnd* pParent = nullptr) : CAlarmControlPage(IDD, pParent) {}
    BOOL OnInitDialog() override;

    void Refresh();
    void ShowActionControls(int nAction);
    void ShowMessageList();
    void SelectDeviceAndCamera(int nDeviceID, int nCamera);

    // The alarm's still with its source and names; false (and the reason
    // shown where the lookups show one) when the request is no alarm or the
    // still cannot be found, read or named.
    bool LoadUsableStill(tagUsableStill& still);
    // Writes the picture (format 0 bitmap, 1 JPEG) with the caption burnt in
    // at path; a device of a vendor whose pictures are not written, a folder
    // that cannot be made or a failed write shows a message and gives false.
    bool SavePicture(const tagStillPicture& picture, int nFormat, const CString& path, const CString& caption);
    // The picture block of a job: the still saved into the install folder's
    // Temp; false when it was not written.
    bool SaveJobPicture(const tagUsableStill& still, int nFormat, tagSnapshotFileInfo& block);

    afx_msg void OnEMail();
    afx_msg void OnFtp();
    afx_msg void OnPrint();
    afx_msg void OnSaveAs();

    CString GetRequestTimeText() const;
    CString GetRequestSourceText() const;

    CTreeCtrlACAction m_tree;
    CBitmapButton m_buttons[8];  // the action buttons of actions 1 to 8
    CComboBox m_devices[4], m_cameras[4];
    CTTComboBox m_mailTargets, m_ftpTargets, m_defaultMessages, m_customMessages;
    int m_nAction = 0;
    int m_nMessageMode = 1;
    int m_nDefaultFtp = -1, m_nDefaultEMail = -1;
    BYTE m_bActionPage = 0, m_bEMailTargets = 0, m_bFtpTargets = 0, m_bStillExists = 0;
    // The chosen targets and messages of the last action.
    tagEMailInfo m_EMail{};
    tagFtpInfo m_Ftp{};
    tagEMailMessageRecord m_Message{};
    tagEMailUserDefineMessageRecord m_UserMessage{};
    EventItemList m_eventItems;
    UserDefineNameList m_userDefineNames;

protected:
    afx_msg LRESULT OnSetRequest(WPARAM wParam, LPARAM);
    afx_msg LRESULT OnActionPage(WPARAM wParam, LPARAM);
    afx_msg LRESULT OnFontOptions(WPARAM, LPARAM);
    afx_msg LRESULT OnActionItem(WPARAM wParam, LPARAM);
    afx_msg void OnAttachImage();
    afx_msg void OnDefaultMessage();
    afx_msg void OnCustomMessage();
    afx_msg void OnMailDeviceChanged();
    afx_msg void OnFtpDeviceChanged();
    afx_msg void OnVideoDeviceChanged();
    afx_msg void OnVideo2DeviceChanged();
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    void ApplyColourOptions();
    void SetEnableStates();
    void FillDeviceLists();
    void FillCameraList(int nPicker);
    void SelectStillSource(int nPicker, const tagUsableStill& still);
    int LoadFtpTargets(int nUserID);
    int LoadEMailTargets(int nUserID);
    void LoadEMailMessages(int nUserID);
    void LoadUserDefineMessages(int nUserID);
    bool ResolveEMailTarget();
    bool ResolveEMailMessage(CString& subject, CString& message);
    bool PostJob(UINT message, void* job);
    CStaticFader m_lines[32];
};
