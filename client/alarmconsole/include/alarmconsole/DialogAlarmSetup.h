// The alarm setup dialog (1103): the rule of one event signal in one window.
// It hosts the action editor pages, one check box each, and the "Action
// Source" lists (1278 devices, 1279 cameras of the chosen device) whose
// selected texts the pages save. OK writes the rule row, then calls the
// SaveAction of every checked page in the fixed order; an unchecked page
// whose action the rule had loses its row. All of it is one transaction on
// the setup connection: a page that fails rolls back the rule row and every
// action written before it, the manager's record and caches are put back as
// they were, and the dialog stays open.
#pragma once

#include <alarms/ActionEditors.h>

#include <mfc/afxwin.h>

#include <array>
#include <memory>

class CDialogAlarmManager;

class CDialogAlarmSetup : public CDialog {
public:
    enum { IDD = 1103 };
    enum : UINT {
        IDC_USE = 1196,
        IDC_SCHEDULE = 1186,
        IDC_SCHEDULE_PROPERTY = 1078,
        IDC_SCHEDULE_MANAGER = 1079,
        IDC_PRIORITY = 1188,
        IDC_DEVICE_TEXT = 1313,
        IDC_CAMERA_TEXT = 1636,
        IDC_CHECK_POPUP = 1197,
        IDC_CHECK_VIEWER = 1202,
        IDC_CHECK_PLAYBACK = 1203,
        IDC_CHECK_PRESET = 1204,
        IDC_CHECK_SOUND = 1205,
        IDC_CHECK_EMAIL = 1206,
        IDC_CHECK_FTP = 1207,
        IDC_CHECK_RELAY = 1208
    };
    // The result of a dialog ended because a page found the user no longer
    // in the group and asked the main window to close: its owner ends too.
    static constexpr int kEndedForClose = IDABORT;

    explicit CDialogAlarmSetup(CWnd* pParent = nullptr);
    ~CDialogAlarmSetup() override;

    void SetOwnerWnd(CDialogAlarmManager* pManager) { m_pManager = pManager; }
    BOOL OnInitDialog() override;
    void OnOK() override;

    // One action kind: its box, its page (null for a kind without a page
    // here, whose box stays disabled and whose row OK leaves alone) and
    // whether the rule had it when the dialog opened.
    struct Slot {
        UINT check;
        int item;
        std::unique_ptr<CDialogEditActionBase> page;
        bool shown;
        bool had = false;
    };
    // In the order OK saves them.
    std::array<Slot, 8>& Slots() { return m_slots; }
    CDialogEditActionBase* Page(int nActionItem);
    bool m_bPlaybackOffered = false;

protected:
    afx_msg void OnDestroy();
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg HCURSOR OnQueryDragIcon();
    afx_msg void OnActionCheck(UINT nID);
    afx_msg void OnSourceDeviceChanged();
    // Runs the schedule manager, then lists the schedules again.
    afx_msg void OnScheduleManager();
    // The read-only view of the selected schedule (150 for another user's).
    afx_msg void OnScheduleProperty();
    DECLARE_MESSAGE_MAP()

    void FillSchedules();
    void FillPriorities();
    void CreateActionEditors();
    void FillSourceDevices();
    void FillSourceCameras(const CString& device);
    void SelectSource(const char* pszDevice, int nDeviceID, int nChannel);
    bool CanOfferPlayback() const;
    // The rule row written (updated, or inserted and its key taken); false
    // when the write failed.
    bool SaveAlarm();
    // The rule row, then every page in order; false at the first failure.
    bool SaveRuleAndActions();
    // Deletes the rule's cached row of an unchecked kind.
    void DeleteAction(const Slot& slot);
    void LayoutActionEditors();

    CDialogAlarmManager* m_pManager = nullptr;
    std::array<Slot, 8> m_slots;
    HICON m_hIcon{};
    bool m_bInitialised = false;  // set once the editors exist and are laid out
};
