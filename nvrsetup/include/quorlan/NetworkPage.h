// The "Network" page: what identifies the NVR PC and the five TCP ports of
// the NVR's server programs in its own NVR row, the SQL Server's port, the
// network settings, the DDNS updater, and the web-server control program
// restarted when the HTTP port changes.
#pragma once

#include <quorlan/SetupData.h>

#include <mfc/afxwin.h>
#include <mfc/propsheet.h>

#define IDD_NVR_INFO 178

#define IDC_NET_MODEL 1091
#define IDC_NET_VERSION 1143
#define IDC_NET_ADDRESS 1145
#define IDC_NET_CONTROL_PORT 1147
#define IDC_NET_PLAYER_PORT 1149
#define IDC_NET_CONFIG_PORT 1151
#define IDC_NET_VIDEO_PORT 1155
#define IDC_NET_AUDIO_PORT 1157
#define IDC_NET_HTTP_PORT 1153
#define IDC_NET_IP_SETTING 1165
#define IDC_NET_DDNS_SETTING 1238

#define NVR_CHANGE_NETWORK 32932

#define IDS_ENTER_PORT 210
#define IDS_PORT_RANGE 211
#define IDS_ENTER_PLAYER_PORT 212
#define IDS_PLAYER_PORT_RANGE 213
#define IDS_PORT_IN_USE 214

void RegisterNetworkPageResources();

// Settings beside the install folder's value: the DDNS updater's folder and
// the desktop tool that stands for each control-panel item.
extern const char kDdnsFolderValue[];  // "DdnsFolder", default the updater's folder
extern const char kDesktopToolsKey[];  // subkey of the product key: value name = item, data = command line
// Starts the desktop tool of a control-panel item ("ncpa.cpl",
// "diskmgmt.msc", "iscsicpl.cpl", the network-drive dialog); false when the
// table has no entry for it or the tool cannot start (nothing opens then).
bool OpenControlPanelItem(const char* item);
// The same start, giving the tool's process (the caller closes it); null
// when nothing opened.
HANDLE StartControlPanelItem(const char* item);

// The SQL Server's TCP port text from the registry, or "".
CString ReadSqlServerPort();
// The parsed port of a field's text: 0 when it is good, else the string to
// show (empty text: the first, not digits or above 32767: the second).
UINT CheckPortText(const CString& text, bool playerPort, LONG* value);

// Ends a running Cressomir.exe and starts it again from the install folder
// with the HTTP port as its one argument, hidden.
bool RestartWebControl(const CString& httpPort);

class CNVRInforDlg : public CPropertyPage {
public:
    CNVRInforDlg();
    bool LoadNvrRow(LONG id);
    bool SaveNvrRow(LONG id);
    // The timer's step: the PC's address read again.
    void CheckAddress();
    // Apply's work; false when a check stopped it or nothing was saved.
    bool Apply();

    tagNVRInfo m_info{};
    bool m_bLoaded = false;
    bool m_bAddressChanged = false;
    bool m_bEdited[5] = {};  // control, player, video, audio, HTTP

protected:
    BOOL OnInitDialog() override;
    afx_msg void OnDestroy();
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnPortChanged(UINT id);
    afx_msg void OnIpSetting();
    afx_msg void OnDdnsSetting();
    afx_msg void OnApplyButton();
    DECLARE_MESSAGE_MAP()

private:
    UINT_PTR m_nTimer = 0;
};
