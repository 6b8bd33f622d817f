// The device dialogs of the camera assignment page: the add dialog (a
// device typed in by hand), the edit dialog (the same form with vendor and
// model fixed) and the quick add dialog (a device found on the LAN).
//
// OK checks the entries (each check has its string and puts the focus on its
// field) and then saves in one transaction: with an owning page the device
// and the channel's assignment together, without one the device rows alone.
// A refused save keeps the dialog open with the server's text; Cancel
// writes nothing.
#pragma once

#include <quorlan/DeviceRows.h>
#include <quorlan/PortBox.h>

#include <mfc/afxwin.h>
#include <mfc/controls.h>
#include <mfc/dialog.h>
#include <mfc/gdi.h>

#include <vector>

class CDeviceAssignDlg;

#define IDD_ADD_DEVICE 133
#define IDD_QUICK_ADD_DEVICE 437

// The device form's controls.
#define IDC_DEV_NAME 1079
#define IDC_DEV_NAME_LABEL 1142
#define IDC_DEV_DESCRIPTION 1096  // the quick add dialog's camera list
#define IDC_DEV_DESCRIPTION_LABEL 1088
#define IDC_DEV_VENDOR 1093
#define IDC_DEV_VENDOR_LABEL 1083
#define IDC_DEV_MODEL 1077
#define IDC_DEV_MODEL_LABEL 1092
#define IDC_DEV_FIRMWARE 1081
#define IDC_DEV_FIRMWARE_LABEL 1094
#define IDC_DEV_CAMERAS 1090
#define IDC_DEV_CAMERAS_LABEL 1098  // the quick add dialog's camera label
#define IDC_DEV_MAC 1099
#define IDC_DEV_MAC_LABEL 1097
#define IDC_DEV_CONN_TYPE 1101
#define IDC_DEV_CONN_TYPE_LABEL 1100
#define IDC_DEV_ADDRESS 1045
#define IDC_DEV_CONN_TEXT 1147
#define IDC_DEV_CONN_LABEL 1109
#define IDC_DEV_PORT 1049
#define IDC_DEV_PORT_LABEL 1112
#define IDC_DEV_VIDEO 1107
#define IDC_DEV_VIDEO_LABEL 1105
#define IDC_DEV_CAMERA 1111
#define IDC_DEV_CAMERA_LABEL 1110
#define IDC_DEV_SENSOR 1115
#define IDC_DEV_SENSOR_LABEL 1113
#define IDC_DEV_RELAY 1141
#define IDC_DEV_RELAY_LABEL 1140
#define IDC_DEV_USER 1085
#define IDC_DEV_USER_LABEL 1114
#define IDC_DEV_PASSWORD 1087
#define IDC_DEV_PASSWORD_LABEL 1136
#define IDC_DEV_CONFIRM 1132
#define IDC_DEV_CONFIRM_LABEL 1131
#define IDC_QUICK_VIDEO 1209
#define IDC_QUICK_VIDEO_LABEL 1156

void RegisterDeviceDialogResources();

// The add dialog; the edit dialog is the same form.
class CAddDeviceDlg : public CDialog, public CTwoPortOwner {
public:
    explicit CAddDeviceDlg(CWnd* parent);
    ~CAddDeviceDlg() override;
    void SetOwnerPage(CDeviceAssignDlg* page) { m_pPage = page; }

    // CTwoPortOwner
    void PortsFromControls() override;
    void PortsToControls() override;
    CRect PortFieldScreenRect() override;

    // The model list and the selected model's values.
    std::vector<DEVICE_MODEL_ENTRY> m_arrModels;
    std::vector<CString> m_arrVendors;
    LONG m_nModelId = -1;
    CString m_strCatalogName;
    LONG m_nCameras = 0, m_nSensors = 0, m_nRelays = 0;
    bool m_bTwoPort = false;

    // The values the form holds.
    CString m_strName, m_strDescription, m_strMac, m_strConnText, m_strUser, m_strPassword, m_strConfirm;

    // What a save wrote: the device's key and the chosen entries.
    LONG m_nDeviceId = -1;
    CString m_strCameraEntry, m_strSensorEntry, m_strRelayEntry;
    CString m_strLastError;  // the refused save's text

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void DoDataExchange(CDataExchange* pDX) override;
    afx_msg void OnVendorChange();
    afx_msg void OnModelChange();
    afx_msg void OnConnectionTypeChange();
    afx_msg void OnPortFocus();
    afx_msg virtual void OnCameraChange() {}
    afx_msg virtual void OnSensorChange() {}
    afx_msg virtual void OnRelayChange() {}
    DECLARE_MESSAGE_MAP()

    // ---- the form's steps ----
    void SetFonts();
    void LoadModelList();
    void FillModelsOfVendor(const CString& vendor);
    // The selected model's list entry; null when it is not in the list.
    const DEVICE_MODEL_ENTRY* SelectedModel() const;
    int SelectedVendorCode() const;
    virtual void ModelChangeSequence();
    void FillVideoFormats(LONG selectValue = -1);
    void ApplyDefaultPorts();
    void FillFirmwareAndCounts();
    void FillChannelLists(LONG camera = 1, LONG sensor = 1, LONG relay = 1);
    void FillConnectionTypes();
    void SelectConnectionType(int index);
    CString ComboText(UINT id) const;
    // The check's message with the dialog as owner; the field is emptied
    // when asked, and takes the focus.
    void Refuse(UINT stringId, UINT fieldId, bool empty);
    // Steps 1 to 6 of OK: false after a refused check. connection gets the
    // connection text.
    bool CheckEntries(bool editForm, CString& connection);
    int SelectedVideoValue(LONG fallback) const;
    void ShowSaveError();
    // Saves the checked form; false keeps the dialog open.
    virtual bool Save(const CString& connection);

    CDeviceAssignDlg* m_pPage = nullptr;
    bool m_bEditForm = false;  // the edit dialog's form
    CFont m_font, m_bold;
    HICON m_hIcon = nullptr;
    CIPAddressCtrl m_address;
};

class CEditDeviceDlg : public CAddDeviceDlg {
public:
    explicit CEditDeviceDlg(CWnd* parent);
    // The device row and the channel's camera, sensor-input and relay-output
    // numbers (0 for none).
    void SetDevice(CDeviceAssignDlg* page, const DEVICE_ROW_INFO& row, LONG camera, LONG sensor, LONG relay);

    DEVICE_ROW_INFO m_row{};     // as received
    DEVICE_ROW_INFO m_edited{};  // as saved
    LONG m_nChannelCamera = 0, m_nChannelSensor = 0, m_nChannelRelay = 0;
    LONG m_nChannel = 0;  // the channel edited (for the mapping checks)
    bool m_bNotified = false;  // the save told the NVR of the device
    bool m_bCameraChanged = false, m_bSensorChanged = false, m_bRelayChanged = false;

protected:
    BOOL OnInitDialog() override;
    void OnCameraChange() override;
    void OnSensorChange() override;
    void OnRelayChange() override;
    void ModelChangeSequence() override;
    bool Save(const CString& connection) override;
};

class CNewAddDeviceDlg : public CDialog, public CTwoPortOwner {
public:
    explicit CNewAddDeviceDlg(CWnd* parent);
    ~CNewAddDeviceDlg() override;
    void SetDiscoveredDevice(CDeviceAssignDlg* page, const DISCOVERED_DEVICE_INFO& device, LONG channel);

    void PortsFromControls() override;
    void PortsToControls() override;
    CRect PortFieldScreenRect() override;

    DISCOVERED_DEVICE_INFO m_device{};
    LONG m_nModelId = -1;
    int m_nVendorCode = -1;
    LONG m_nCameras = 0, m_nSensors = 0, m_nRelays = 0;
    bool m_bTwoPort = false;
    LONG m_nDeviceId = -1;
    CString m_strCameraEntry, m_strSensorEntry, m_strRelayEntry;
    CString m_strLastError;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnPortFocus();
    DECLARE_MESSAGE_MAP()

private:
    void Refuse(UINT stringId, UINT fieldId, bool empty);
    CString ComboText(UINT id) const;
    CDeviceAssignDlg* m_pPage = nullptr;
    CFont m_font, m_bold;
    HICON m_hIcon = nullptr;
    std::vector<std::pair<CString, LONG>> m_formats;
};
