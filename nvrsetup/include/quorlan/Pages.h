// The pages of the setup sheet. The camera assignment page lists the NVR's
// channels with the devices and cameras assigned to them, frees a channel
// and assigns one (the device dialogs hand it their result), and takes the
// discovery relay's records while it is registered with the frame. The
// recording schedule page and the recording modes dialog are in
// recording/; the password and remote user pages are in UserPages.h.
#pragma once

#include <quorlan/CameraAssign.h>
#include <quorlan/CellList.h>
#include <quorlan/DeviceRows.h>
#include <quorlan/Discovery.h>
#include <quorlan/ProgressBars.h>
#include <quorlan/UserPages.h>

#include <recording/NewRecordDlg.h>
#include <recording/RecordingModes.h>

#include <mfc/propsheet.h>

#include <vector>

#define IDD_DEVICE_ASSIGN 486

// The camera assignment page's controls.
#define IDC_ASSIGN_CAMERA_LIST 1119
#define IDC_ASSIGN_CAMERA_GROUP 1139
#define IDC_ASSIGN_DEVICE_GROUP 1140
#define IDC_ASSIGN_DEVICE_LIST 1148
#define IDC_ASSIGN_MANUAL_ADD 1039
#define IDC_ASSIGN_EDIT 1043
#define IDC_ASSIGN_WEBPAGE 1165
#define IDC_ASSIGN_DELETE 1221
#define IDC_ASSIGN_ASSIGN 1224
#define IDC_ASSIGN_VENDOR 1226
#define IDC_ASSIGN_REFRESH 1227
#define IDC_ASSIGN_DEVICE_VIEW 1228
#define IDC_ASSIGN_CAMERA_VIEW 1230
#define IDC_ASSIGN_DEVICE_COUNT 4006
#define IDC_ASSIGN_BUSY 4004

#define WM_ASSIGN_CAMERASELECTED 0x46A
#define WM_ASSIGN_DEVICESELECTED 0x48A

void RegisterPageResources();

class CEditDeviceDlg;

class CDeviceAssignDlg : public CPropertyPage {
public:
    CDeviceAssignDlg();
    ~CDeviceAssignDlg() override;

    void AddAxisDevice(tagSearchResultInfo info);
    void AddSonyDevice(tagDiscoveredCameraInfo info);
    void AddUPnPDevice(tagUPnPDeviceInfo info);
    void AddKtncDevice(tagKtncDeviceInfo info);
    void EndDiscovery();

    // Reads the NVR's channels into the channel list.
    void LoadCameraItems();
    // Selects a channel row (-1 for none) and updates the buttons.
    void SelectChannel(int row);
    // Assigns the device dialogs' result to the selected free channel: the
    // rows in one transaction, the channel row, the NVR's notices and the
    // recording pages refreshed. On failure an error box and nothing written.
    bool AssignSelectedChannel(CameraAssignRequest request);
    // The device dialogs' saves, each in one transaction with the selected
    // channel's assignment: a new device (deviceId gets its key), or the
    // edited device with the channel's changed camera, sensor input or relay
    // output. False with the server's text in error, and nothing written.
    bool AssignNewDevice(const DEVICE_ROW_INFO& device, LONG cameraCount, const CString& name, const CString& camera,
                         const CString& sensor, const CString& relay, LONG& deviceId, CString& error);
    bool SaveEditedDevice(const CEditDeviceDlg& dialog, CString& error);
    // "Manual Add", "Edit" and "Assign": the device dialogs for the selected
    // channel (and the selected found device).
    afx_msg void OnManualAdd();
    afx_msg void OnEdit();
    afx_msg void OnAssign();
    afx_msg void OnDelete();
    // Opens the selected device's web page through the desktop's opener.
    afx_msg void OnWebpage();
    CString m_strLastWebAddress;  // the address last handed to the opener

    // The LAN search: the vendor filter's searches started through the
    // frame (nothing while an adder runs), the list emptied, the busy bar
    // for the filters that show it. "Refresh" and every filter change.
    afx_msg void OnRefresh();
    // The view-mode boxes: 32 by 32 images for "Large Icon", else 17 by 17.
    afx_msg void ApplyCameraViewMode();
    afx_msg void ApplyDeviceViewMode();
    int VendorFilter() const;
    bool IsDiscoveryBusy() const { return m_bBusyShown; }
    // The busy bar's position (500 to 600) while it sweeps.
    int BusyBarPosition() const { return m_nBarPos + 500; }

    // The last records the relay handed the page, each kind cleared by the
    // next search.
    std::vector<tagSearchResultInfo> m_axis;
    std::vector<tagDiscoveredCameraInfo> m_sony;
    std::vector<tagUPnPDeviceInfo> m_upnp;
    int m_nDiscoveryEnds = 0;
    // The found-device list's rows in arrival order.
    std::vector<DISCOVERED_DEVICE_INFO> m_arrFound;
    // The device row the edit dialog was handed.
    DEVICE_ROW_INFO m_deviceRow{};

    // One row per channel in channel order.
    std::vector<CAMERA_MAPPING_INFO> m_arrCameras;
    int m_nSelectedCamera = -1;
    int m_nSelectedDevice = -1;
    CCellListCtrl m_listCameras;
    CCellListCtrl m_listDevices;

protected:
    BOOL OnInitDialog() override;
    afx_msg void OnDestroy();
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg LRESULT OnActiDiscovered(WPARAM count, LPARAM);
    afx_msg LRESULT OnCellInfo(WPARAM, LPARAM);
    afx_msg LRESULT OnCellClick(WPARAM, LPARAM);
    afx_msg LRESULT UpdateCameraButtons(WPARAM = 0, LPARAM = 0);
    afx_msg LRESULT UpdateAssignButton(WPARAM = 0, LPARAM = 0);
    DECLARE_MESSAGE_MAP()

private:
    void Enable(UINT id, bool on);
    void ShowError(const CString& text);
    void AfterChange(const std::vector<SetupChangeNotice>& notices);
    void FillViewBoxes();
    void ApplyViewMode(UINT box, CCellListCtrl& list);
    void InitBusyBar();
    void StartDiscoveryBusy();
    void EndBusyState();
    void UpdateCountLabel(bool keepEmpty);
    // The duplicate and catalog tests, then the row appended.
    bool AddFoundEntry(const DISCOVERED_DEVICE_INFO& entry, CatalogCheck check);
    CFont m_font;
    // 17 by 17 and 32 by 32, on the list colour and on the highlight.
    CImageList m_images, m_selImages, m_imagesLarge, m_selImagesLarge;
    CGradientProgressCtrl m_busyBar;
    bool m_bBusyShown = false;
    int m_nBarPos = 0;
    bool m_bBarUp = true;
    // Set while the KT&C, ACTi and camera discovery adders run.
    bool m_bKtncBusy = false, m_bActiBusy = false, m_bCameraBusy = false;
};
