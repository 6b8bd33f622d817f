// The action editor pages: borderless child dialogs that the alarm setup
// dialog hosts, one per action item. Each edits the one row of its action
// table that belongs to the rule being set up and that item. The host gives
// a page its context, creates it, enables it with its check box and, on OK,
// calls SaveAction; a page writes its row into the setup database and then
// mirrors it into the rule manager's cache.
//
// The device and camera of a row come from the host's "Action Source" lists
// (1278, 1279). A page with lists of its own (1198, 1199) fills them as the
// family does: all cached devices for group 1, else the devices and cameras
// the group may see.
#pragma once

#include <alarmconsole/AlarmRuleRows.h>

#include <mfc/afxwin.h>

#include <vector>

class CDialogAlarmManager;

// One schedule of the user (a WorkingHours row); 520 bytes.
struct WorkingHoursRecord {
    int WorkingHoursID;
    int UserID;
    char Name[256];
    char Description[256];
};
static_assert(sizeof(WorkingHoursRecord) == 520, "WorkingHoursRecord size");

// The chosen e-mail or FTP target of a page.
struct TargetRecord {
    BYTE Default;
    int ID;
    char Name[256];
};

// Action items of the pages.
enum : int {
    kActionPopupVideo = 1,
    kActionInstantViewer = 2,
    kActionPlayback = 3,
    kActionGoToPreset = 7,
    kActionAlertSound = 12,
    kActionEMail = 13,
    kActionFtp = 14,
    kActionRelay = 16
};

// Controls the family shares.
enum : UINT {
    IDC_ACTION_DEVICE_LABEL = 1040,
    IDC_ACTION_DEVICE = 1198,
    IDC_ACTION_CAMERA_LABEL = 1195,
    IDC_ACTION_CAMERA = 1199,
    IDC_SOURCE_DEVICE = 1278,  // the host's "Action Source" lists
    IDC_SOURCE_CAMERA = 1279
};

// The event items whose page preselects the event's own device and camera.
bool PreselectsEventCamera(int nEventItemID);

class CDialogEditActionBase : public CDialog {
public:
    // Stores the five values (no other effect).
    void SetContext(CDialogAlarmManager* pManager, CWnd* pHost, int nEventItemID, int nDeviceID, int nChannel);
    // Enables or disables the page's own controls.
    virtual void EnableControls(BOOL bEnable);
    // Validates, builds the row, writes it and mirrors it into the cache.
    // FALSE keeps the host open: a check refused (its message shown), or a
    // database step failed (its message shown; the cache left as it was).
    virtual BOOL SaveAction() = 0;
    // The manager's current cached row shown in the page.
    virtual void ShowCachedAction() {}

    int ActionItem() const { return m_nActionItem; }
    const std::vector<WorkingHoursRecord>& Schedules() const { return m_vSchedules; }

protected:
    CDialogEditActionBase(UINT nIDD, int nActionItem, UINT nCaptionID, std::vector<UINT> controls, CWnd* pParent);
    BOOL OnInitDialog() override;
    afx_msg void OnDestroy();
    // The page's own lists for the device chosen in list 1198.
    afx_msg virtual void OnSelChangeDevice();
    DECLARE_MESSAGE_MAP()

    // Whether a user outside group 1 finds the first permitted device chosen.
    virtual bool SelectsFirstDevice() const { return true; }

    // Page-specific list filling, run after the schedules were read.
    virtual void FillPageLists() {}
    // True when the manager's cache holds the page's row (it becomes current).
    virtual BOOL FindCachedRow() = 0;
    bool HasDeviceLists() const { return GetDlgItem(IDC_ACTION_DEVICE) != nullptr; }

    // The user's schedules in ascending WorkingHoursID.
    void LoadSchedules(int nUserID);
    void FillDeviceComboAll();
    void FillDeviceComboByRights(bool bSelectFirst = true);
    void FillCameraComboAll(const CString& device);
    void FillCameraComboByRights(const CString& device);
    void PreselectEventCamera();
    // The page's device and camera lists set from a cached row.
    void SelectDeviceAndCamera(const char* pszDeviceName, int nDeviceID, int nChannel);

    // The first Device row of the name; false after string 296 (or 285).
    bool FindDeviceByName(const CString& name, int& nDeviceID, int& nModelID);
    // Steps every save starts with: rights still valid, ActionName made, a
    // schedule there. FALSE: stop (WM_CLOSE posted or no schedule).
    BOOL CheckCommon();
    // The host's device (and camera) into the row's columns; FALSE after the
    // lookup's message, the list focused.
    template <class Row>
    BOOL TakeSource(Row& row, bool bCamera);
    // The columns every row carries: key from the cache, alarm, item, action,
    // name and schedule.
    template <class Row>
    void FillCommonColumns(Row& row, int nCachedKey);

    CDialogAlarmManager* m_pManager = nullptr;
    CWnd* m_pHost = nullptr;
    int m_nEventItemID = 0, m_nDeviceID = 0, m_nChannel = 0;
    int m_nActionItem;
    UINT m_nCaptionID;
    std::vector<UINT> m_vControls;
    CString m_strActionName;
    std::vector<WorkingHoursRecord> m_vSchedules;
    TimeRangeList m_listTimeRanges;
};

// Pop-up video (230), instant viewer (451) and instant playback (231): the
// row holds only the family's columns.
class CDialogEditActionSimple : public CDialogEditActionBase {
public:
    BOOL SaveAction() override;
    void ShowCachedAction() override;

protected:
    using CDialogEditActionBase::CDialogEditActionBase;
    BOOL FindCachedRow() override;
    tagSubAlarmActionRow m_Row{};
};

class CDialogEditActionPopupVideo : public CDialogEditActionSimple {
public:
    enum { IDD = 230 };
    explicit CDialogEditActionPopupVideo(CWnd* pParent = nullptr);

protected:
    bool SelectsFirstDevice() const override { return false; }
};
class CDialogEditActionInstantViewer : public CDialogEditActionSimple {
public:
    enum { IDD = 451 };
    explicit CDialogEditActionInstantViewer(CWnd* pParent = nullptr);

protected:
    bool SelectsFirstDevice() const override { return false; }
};
class CDialogEditActionPlayback : public CDialogEditActionSimple {
public:
    enum { IDD = 231 };
    explicit CDialogEditActionPlayback(CWnd* pParent = nullptr);
};

// The number of preset items a device model offers: 64 for vendor code 0,
// 3 for vendor code 3, 0 (the list left as it is) for any other.
int PresetCountForModel(int nModelID);

// Go to preset (449): the preset number, its range following the maker of
// the page's (hidden) device. A saved number the range lacks is kept: it is
// listed and selected.
class CDialogEditActionGoToPreset : public CDialogEditActionSimple {
public:
    enum { IDD = 449, IDC_PRESET = 1224 };
    explicit CDialogEditActionGoToPreset(CWnd* pParent = nullptr);
    BOOL SaveAction() override;
    void ShowCachedAction() override;
    void RefreshPresetList();

protected:
    void FillPageLists() override;
    void OnSelChangeDevice() override;
    bool SelectsFirstDevice() const override { return false; }
};

// Relay output (1104): one relay of the page's device switched on or off.
class CDialogEditActionRelay : public CDialogEditActionSimple {
public:
    enum { IDD = 1104, IDC_RELAY = 1614, IDC_ON = 1615, IDC_OFF = 1616 };
    explicit CDialogEditActionRelay(CWnd* pParent = nullptr);
    BOOL SaveAction() override;
    void ShowCachedAction() override;
    void FillRelayOutputs(const CString& device);
    void FillPermittedRelayOutputs(const CString& device);

protected:
    void FillPageLists() override;
    void OnSelChangeDevice() override;
    bool SelectsFirstDevice() const override { return false; }
    afx_msg void OnRelayOn();
    afx_msg void OnRelayOff();
    DECLARE_MESSAGE_MAP()
};

// Alert sound (450): a WAV file played for a dwell time of 1 to 10000 s.
class CDialogEditActionAlertSound : public CDialogEditActionSimple {
public:
    enum { IDD = 450, IDC_SOUND = 1097, IDC_BROWSE = 1084, IDC_DWELL = 1196, IDC_SPIN = 1193 };
    explicit CDialogEditActionAlertSound(CWnd* pParent = nullptr);
    BOOL SaveAction() override;
    void ShowCachedAction() override;
    CString m_strSoundPath, m_strSoundName;
    int m_nDwellTime = 10;

protected:
    void FillPageLists() override;
    afx_msg void OnBrowseSound();
    DECLARE_MESSAGE_MAP()
};

// The FTP page (699): the server the alarm's still is uploaded to.
class CDialogEditActionFtp : public CDialogEditActionBase {
public:
    enum { IDD = 699, IDC_SERVER = 1187, IDC_SERVER_BUTTON = 1207 };
    explicit CDialogEditActionFtp(CWnd* pParent = nullptr);
    BOOL SaveAction() override;
    void ShowCachedAction() override;
    // Refills list 1187 with the user's named servers and selects the
    // remembered one, else the default, else the first.
    void FillFtpList(int nUserID);
    int m_nRememberedServer = 0;

protected:
    void FillPageLists() override;
    BOOL FindCachedRow() override;
    // Runs the FTP server manager; the list then selects the server chosen before.
    afx_msg void OnFtpServerButton();
    DECLARE_MESSAGE_MAP()
    TargetRecord m_Target{};
    tagSubAlarmFtpActionRow m_Row{};
};

// The e-mail page (702): the target, the message and the attachment.
class CDialogEditActionEMail : public CDialogEditActionBase {
public:
    enum {
        IDD = 702,
        IDC_ADDRESS = 1378,
        IDC_EMAIL_BUTTON = 1206,
        IDC_MODE_DEFAULT = 1379,
        IDC_MODE_USER = 1380,
        IDC_DEFAULT_MESSAGES = 1451,
        IDC_USER_MESSAGES = 1454,
        IDC_ATTACH = 1447,
        IDM_EMAIL_MENU = 698,
        ID_EMAIL_ACCOUNT = 32971,
        ID_EMAIL_MESSAGE = 32972
    };
    explicit CDialogEditActionEMail(CWnd* pParent = nullptr);
    BOOL SaveAction() override;
    void ShowCachedAction() override;
    void FillEMailList(int nUserID);
    // The two message lists, creating the user's missing default and
    // user-defined messages first.
    void LoadMessageLists();
    void SelectEventDefaultMessage(int nEventItemID);
    int m_nMode = 1;
    int m_nRememberedTarget = 0;

protected:
    void FillPageLists() override;
    BOOL FindCachedRow() override;
    afx_msg void OnMessageDefault();
    afx_msg void OnMessageUserDefine();
    afx_msg void OnAttachImage();
    // The "E-Mail" button's menu (698): the target manager (32971) and the
    // message texts (32972); either refills its lists afterwards.
    afx_msg void OnEMailButton();
    afx_msg void OnEMailAccount();
    afx_msg void OnEMailMessage();
    DECLARE_MESSAGE_MAP()
    // The message chosen in the current mode: its row id; false when none.
    bool ResolveMessage(int& nMessageID);
    TargetRecord m_Target{};
    tagSubAlarmEMailActionRow m_Row{};
};

// The default e-mail text of an event item: login line, time line and the
// source line its kind calls for (strings 441, 442, then 528, 443, 529 or 530).
CString MakeDefaultMessageText(int nEventItemID);
// Strings of the e-mail page's texts.
enum : UINT { IDS_MSG_LOGIN = 441, IDS_MSG_TIME = 442, IDS_MSG_USER_DEFINE = 533 };
