// The read-only properties of one registered device: general facts, contact
// and location data, and its cameras, on three tabs.
#pragma once

#include <mfc/afxwin.h>
#include <mfc/tabctrl.h>
#include <uictrls/quicklist.h>

#include <devices/DeviceListFile.h>
#include <devices/DeviceStore.h>
#include <devices/DialogDeviceManager.h>
#include <videowall/MonitorRecords.h>

#include <string>
#include <vector>

enum : UINT {
    IDD_DVR_PROPERTY = 145,
    IDC_DP_TAB = 1027,
    IDC_DP_ICON = 1040,
    IDC_DP_NAME = 1078,
    IDC_DP_LINE = 1042,
    IDC_DP_CAMERAS = 1028,
    IDC_DP_FRAME = 1029,
    IDC_DP_DESCRIPTION = 1095,
    IDC_DP_MANUFACTURER = 1077,
    IDC_DP_MODEL = 1076,
    IDC_DP_PROTOCOL = 1093,
    IDC_DP_FIRMWARE = 1080,
    IDC_DP_CHANNELS = 1089,
    IDC_DP_MAC_LABEL = 1039,
    IDC_DP_MAC = 1098,
    IDC_DP_TYPE = 1041,
    IDC_DP_CONNECTION_LABEL = 1038,
    IDC_DP_CONNECTION = 1101,
    IDC_DP_PORT_LABEL = 1035,
    IDC_DP_PORT = 1088,
    IDC_DP_USER = 1084,
    IDC_DP_PASSWORD = 1086,
    IDS_DP_CAPTION = 373,  // "Свойства устройства"
    IDS_DP_NO_CAMERA_LIST = 330,
};

namespace devices {

// The texts of the general tab that depend on the connection type and the
// vendor code (string ids, 0 for an empty label).
struct PropertyTexts {
    std::string manufacturer, model;  // split from the model label ("KT&C" shown as "KT&&C")
    unsigned connectionLabel = 0, macLabel = 0, portLabel = 0;
    std::string mac, port, password;
};
PropertyTexts PropertyTextsFor(const tagDeviceInfo& device, int vendorCode);
// The protocol text of a vendor-code-0 model id: string 794 to 797, 0 when none.
unsigned PropertyProtocolText(int modelID);

}  // namespace devices

class CDialogDVRProperty : public CDialog {
public:
    explicit CDialogDVRProperty(CWnd* pParent = nullptr);
    void SetDevice(const tagDeviceInfo& device);
    void SetOwnerAndDevice(CWnd* pOwner, const tagDeviceInfo& device);

    int CurrentTab() const { return m_nTab; }
    const std::vector<devices::tagCameraNameInfo>& Cameras() const { return m_cameras; }
    // Shows tab 1 to 3 (as a click on the tab control does).
    void ShowTab(int tab);

protected:
    BOOL OnInitDialog() override;
    afx_msg void OnDestroy();
    afx_msg HCURSOR OnQueryDragIcon();
    afx_msg void OnTabChange(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg LRESULT OnGetListItemData(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnListClick(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

    // The camera rows of the device: its Camera rows (message 301 when it has none).
    virtual void LoadCameras();

private:
    void LoadColumnLayout();
    void SaveColumnLayout();
    void FillFields();

protected:
    CWnd* m_pOwner = nullptr;
    CFont m_font;
    int m_nTab = 1;
    int m_nClicked = -1;
    tagDeviceInfo m_device{};
    CTabCtrl m_tab;
    CQuickList m_list;
    CImageList m_imagesNormal, m_imagesSelected;
    std::vector<devices::tagCameraNameInfo> m_cameras;
    devices::tagDeviceColumn m_columns[2]{};
};

// The same properties of one device of the export or import list, taken
// from the entry itself: no Device or Camera row is read.
class CDialogDVRProperty2 : public CDialogDVRProperty {
public:
    explicit CDialogDVRProperty2(CWnd* pParent = nullptr) : CDialogDVRProperty(pParent) {}
    void SetEntry(const devices::tagDeviceListEntry& entry);

protected:
    // The entry's first camera rows, as many as the device's channels (at most 64).
    void LoadCameras() override;

private:
    devices::tagDeviceListEntry m_entry{};
};
