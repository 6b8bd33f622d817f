// The add and edit device dialogs (one dialog resource, behaving alike
// except where the add dialog chooses a site, a manufacturer and a model and
// the edit dialog keeps the stored model), and the port popups that their
// port field opens for models of two or more ports.
#pragma once

#include <mfc/afxwin.h>
#include <uictrls/uictrls.h>

#include <devices/Discovery.h>
#include <devices/ModelCatalogue.h>
#include <devices/SiteRecords.h>
#include <videowall/MonitorRecords.h>

#include <string>
#include <vector>

class CDialogDeviceManager;
class CDialogAddDevice;
class CDialogEditDevice;

enum : UINT {
    IDD_ADD_DEVICE = 135,
    IDC_AD_SITE = 1486,
    IDC_AD_SITE_LABEL = 1082,
    IDC_AD_NAME = 1079,
    IDC_AD_DESCRIPTION = 1096,
    IDC_AD_MANUFACTURER = 1092,
    IDC_AD_MANUFACTURER_LABEL = 1083,
    IDC_AD_MODEL = 1077,
    IDC_AD_MODEL_LABEL = 1076,
    IDC_AD_PROTOCOL = 1094,
    IDC_AD_FIRMWARE = 1091,
    IDC_AD_CAMERAS = 1090,
    IDC_AD_MAC = 1098,
    IDC_AD_MAC_LABEL = 1097,
    IDC_AD_CONNECTION_TYPE = 1100,
    IDC_AD_IP = 1045,
    IDC_AD_ADDRESS = 1102,
    IDC_AD_ADDRESS_LABEL = 1101,
    IDC_AD_PORT = 1049,
    IDC_AD_PORT_LABEL = 1088,
    IDC_AD_USER = 1085,
    IDC_AD_PASSWORD = 1087,
    IDC_AD_CONFIRM = 1132,
    IDC_AD_SECTION = 1005,
    IDC_AD_SECTION_END = 1006,
    IDC_AD_ADMIN = 1104,
    IDC_AD_PHONE = 1106,
    IDC_AD_NOTE_LABEL_1 = 1123,  // 1123, 1125, 1127, 1129
    IDC_AD_NOTES_1 = 1124,       // 1124, 1126, 1128, 1130

    IDS_AD_ADD_CAPTION = 371,   // "Добавить устройство"
    IDS_AD_EDIT_CAPTION = 372,  // "Изменить устройство"
    IDS_AD_ENTER_NAME = 157,
    IDS_AD_NAME_USED = 158,
    IDS_AD_ENTER_IP = 159,
    IDS_AD_ENTER_DOMAIN = 160,
    IDS_AD_ENTER_PHONE = 161,
    IDS_AD_PORT_RANGE = 162,  // "Введите номер порта(0 ~ 65535)."
    IDS_AD_ENTER_PORT = 170,
    IDS_AD_ENTER_USER = 294,
    IDS_AD_ENTER_PASSWORD = 299,
    IDS_AD_PASSWORD_MISMATCH = 302,
    IDS_AD_ENTER_SERVER = 663,
    IDS_AD_ENTER_USER_ID = 664,
    IDS_AD_ADMINISTRATOR = 548,   // "Администратор"
    IDS_AD_ENTER_ADDRESS = 1551,  // the address of a dynamic type
};

// What the two dialogs share: the controls, the model and connection-type
// handling, the port values the port popups write, the checks of OK.
class CDialogDeviceBase : public CDialog {
public:
    // Port values (typed, or set by a port popup) and the port text of 1049.
    int m_nPort = 0, m_nPort2 = 0, m_nPort3 = 0, m_nPort4 = 0, m_nPort5 = 0;
    CString m_strPort;

    int PortCount() const { return m_nPortCount; }
    int CameraCount() const { return m_nCameras; }
    const std::vector<devices::tagModelListEntry>& ModelList() const { return m_models; }
    // The ModelID of the current choice; -1 when the model text names no
    // model or nothing can be composed.
    int CurrentModelId();

protected:
    explicit CDialogDeviceBase(bool edit);
    ~CDialogDeviceBase() override;
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    afx_msg void OnManufacturerChange();
    afx_msg void OnModelChange();
    afx_msg void OnConnectionTypeChange();
    afx_msg void OnSetFocusPort();
    afx_msg void OnSectionClicked();
    afx_msg HCURSOR OnQueryDragIcon();
    DECLARE_MESSAGE_MAP()

    // Manufacturer list from the plug-ins; the first selected.
    void FillManufacturerList();
    void FillModelList(const CString& manufacturer);
    void FillConnectionTypes(int vendorCode);
    void UpdateModelDetails();
    void ShowFurtherFields(bool show);
    void SetPortDialogFlag();
    CString ComboText(UINT id);
    CString SelectedType() { return ComboText(IDC_AD_CONNECTION_TYPE); }
    // The vendor code the rules of a step use.
    virtual int RuleVendorCode() = 0;
    virtual int ProtocolVariant() = 0;
    // A warning with the application title; the field emptied when asked,
    // focused; the dialog stays.
    void Warn(UINT nText, UINT nField, bool empty);
    // The checks of OK from the address on; false after a warning. Sets
    // the connection text and the port values.
    bool CheckAddressPortAndLogin(int vendorCode);
    // The device record of the controls (DeviceID and names as given).
    tagDeviceInfo BuildRecord(int modelID, int firmwareID);

    bool m_bEdit;
    std::vector<devices::tagModelListEntry> m_models;
    int m_nModelID = -1, m_nFirmwareID = -1;
    int m_nCameras = 0, m_nPortCount = 0;
    bool m_bPortDialog = false;
    bool m_bFurtherShown = false;
    CString m_strConnection;  // built at OK
    CString m_strName, m_strDescription, m_strFirmware, m_strMac, m_strAddress, m_strUser, m_strPassword, m_strConfirm,
        m_strAdmin, m_strPhone, m_strLocation[5], m_strNotes[4];
    CDialogDeviceManager* m_pOwner = nullptr;
    CFont m_fontBold, m_fontNormal;
    CSectionSeparator m_section;
    CSeparator m_sectionEnd;
};

class CDialogAddDevice : public CDialogDeviceBase {
public:
    CDialogAddDevice();
    // The device manager and whether the dialog starts from a discovery row.
    void SetOwner(CDialogDeviceManager* pOwner, BOOL bFromDiscovery);
    void SetDiscoveredDevice(const tagDiscoveredDevice& device);
    const std::vector<tagSiteInfo>& Sites() const { return m_sites; }

protected:
    BOOL OnInitDialog() override;
    // The checks in their order, then the device with its cameras and site
    // entries in one transaction; a warning or a failed write keeps the
    // dialog open with what was typed.
    void OnOK() override;
    int RuleVendorCode() override;
    int ProtocolVariant() override;

private:
    friend class CDialogDeviceBase;
    void InitControls();
    void FillProtocolList(const std::string& label);
    void PrefillFromDiscovery();
    BOOL m_bFromDiscovery = FALSE;
    tagDiscoveredDevice m_discovered{};
    std::vector<tagSiteInfo> m_sites;
};

class CDialogEditDevice : public CDialogDeviceBase {
public:
    CDialogEditDevice();
    void SetDevice(CDialogDeviceManager* pOwner, const tagDeviceInfo& device);

protected:
    BOOL OnInitDialog() override;
    // The checks, then the Device row rewritten; a failed write keeps the
    // dialog open, a device deleted meanwhile closes it after string 296.
    void OnOK() override;
    int RuleVendorCode() override;
    int ProtocolVariant() override { return m_nStoredVariant < 0 ? devices::kNoVariant : m_nStoredVariant; }

private:
    void LoadFromDevice();
    void FillProtocolEntry(int modelID);
    tagDeviceInfo m_device{};
    int m_nStoredVariant = -1;
};

// ---- the port popups ------------------------------------------------------------------

enum : UINT {
    IDD_ADD_PORT2 = 1000,
    IDD_ADD_PORT3 = 1136,
    IDC_PORT_HTTP_LABEL = 1598,
    IDC_PORT_RTSP_LABEL = 1599,
    IDC_PORT_EVENT_LABEL = 1652,
    IDC_PORT_HTTP = 1282,
    IDC_PORT_RTSP = 1283,
    IDC_PORT_EVENT = 1284,
    IDS_PORT_ENTER_HTTP = 691,
    IDS_PORT_ENTER_RTSP = 693,
    IDS_PORT_ENTER_EVENT = 1552,
    IDS_PORT_WEB = 807,  // "Web:"
};

// One popup of two or three ports over the owner's Port, Port2 (and Port3).
class CDialogAddPortBase : public CDialog {
public:
    void SetOwnerAddDevice(CDialogAddDevice* pOwner, int nVendorCode);
    void SetOwnerEditDevice(CDialogEditDevice* pOwner, int nVendorCode);
    const CString& PortText(int i) const { return m_strPorts[i]; }

protected:
    CDialogAddPortBase(UINT nIDTemplate, int nPorts, CWnd* pParent);
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    afx_msg void OnOkButton();
    DECLARE_MESSAGE_MAP()
    virtual void OnRelabel() {}
    CDialogDeviceBase* Owner() const;
    void Bind(int nVendorCode);

    CDialogAddDevice* m_pAddOwner = nullptr;
    CDialogEditDevice* m_pEditOwner = nullptr;
    int m_nPorts;
    int m_nVendorCode = -1;
    CString m_strPorts[3];
};

class CDialogAddPort2 : public CDialogAddPortBase {
public:
    explicit CDialogAddPort2(CWnd* pParent = nullptr);

protected:
    void OnRelabel() override;
};

class CDialogAddPort3 : public CDialogAddPortBase {
public:
    explicit CDialogAddPort3(CWnd* pParent = nullptr);
};
