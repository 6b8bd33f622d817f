// The "System" page: the NVR's option row (display, watchdog, periodic
// restart, recovery of camera connections) and the firmware upgrade of the
// NVR PC from a USB memory stick.
#pragma once

#include <db/ado.h>
#include <mfc/afxwin.h>
#include <mfc/controls.h>
#include <mfc/propsheet.h>

#define IDD_NVR_OPTION_SYSTEM 736

#define IDC_SYS_DISPLAY 1240
#define IDC_SYS_WATCHDOG 1222
#define IDC_SYS_WATCHDOG_LABEL 1223
#define IDC_SYS_WATCHDOG_INTERVAL 1224
#define IDC_SYS_RESTART 1225
#define IDC_SYS_RESTART_DAY 1226
#define IDC_SYS_RESTART_TIME 1227
#define IDC_SYS_RESTART_LABEL 1229
#define IDC_SYS_RECOVERY 1228
#define IDC_SYS_RECOVERY_LABEL 1230
#define IDC_SYS_RECOVERY_INTERVAL 1231
#define IDC_SYS_RECOVERY_NOTE 1236
#define IDC_SYS_TIMEOUT_LABEL 1237
#define IDC_SYS_RECOVERY_TIMEOUT 1238
#define IDC_SYS_VERSION 1217
#define IDC_SYS_FILE 1181
#define IDC_SYS_BROWSE 1233
#define IDC_SYS_UPGRADE 1234

#define WM_SYS_UPGRADE_NOW 0x80A7
#define NVR_CHANGE_SYSTEM_OPTIONS 32933
#define NVR_CHANGE_UPGRADE 32934

#define IDS_EVERY_DAY 333
#define IDS_UPGRADE_NOT_FOUND 331
#define IDS_INSERT_USB 332
#define IDS_UPGRADE_NOW 337
#define IDS_LIVE_VIDEO 341
#define IDS_STATUS_TEXT 342
// This program's own texts.
#define IDS_OPTIONS_NOT_SAVED 5311
#define IDS_NO_OPTION_ROW 5312
#define IDS_UPGRADE_REFUSED 5313

struct tagNVROptionInfo {
    LONG StreamType;
    BOOL WatchdogUse;
    LONG WatchdogInterval;
    BOOL PeriodicRestartUse;
    LONG PeriodicRestartInterval;
    LONG RestartTime;
    LONG Language;
    LONG AudioVolume;
    BOOL ReconnectUse;
    LONG ReconnectInterval;
    LONG ReconnectLimit;
    LONG Display;
};

void RegisterSystemPageResources();

// The root ("E:") of the last removable drive from C: to Z: whose volume
// can be read; empty when there is none.
CString FindUpgradeDrive();
// Whether a file chosen on the drive may be started as the upgrade: a
// regular file whose real place (links resolved) lies on the drive.
bool IsUpgradeFileOnDrive(const CString& path, const CString& driveRoot);

// How long the upgrade pauses after ending each NVR program (tests shorten it).
void SetUpgradePause(DWORD ms);

class CNVROptionSystemDlg : public CPropertyPage {
public:
    CNVROptionSystemDlg();

    bool LoadOptions();
    void FillControls();
    bool SaveOptions();
    void UpdateEnabling();
    // Apply's work: false when nothing was saved (the NVR is then not told).
    bool Apply();
    // The file chosen in the open dialog: remembered when its name starts
    // with "KelvaneUpgrade" (string 331 otherwise).
    bool ChooseUpgradeFile(const CString& fullPath);
    // The upgrade confirmed: the progress program, the NVR told, the timer.
    void StartUpgrade();
    // The timer's step: the NVR's programs ended and the upgrade started;
    // true when it was started.
    bool CarryOutUpgrade();

    tagNVROptionInfo m_option{};
    bool m_bLoaded = false;
    CString m_strDrive;
    CString m_strFileName;
    CString m_strFilePath;
    UINT_PTR m_nTimer = 0;
    bool m_bUpgradePending = false;

protected:
    BOOL OnInitDialog() override;
    afx_msg void OnDestroy();
    afx_msg void OnCheck();
    afx_msg void OnBrowse();
    afx_msg void OnUpgrade();
    afx_msg void OnApplyButton();
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg LRESULT OnUpgradeNow(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()
};
