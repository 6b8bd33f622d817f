// The device manager: the devices registered in the setup database (a
// 22-column virtual list whose headings and widths come from DeviceList, the
// last four titled by the custom captions) with the commands on them, and the
// discovery pane that lists the devices the frame's LAN searches report.
#pragma once

#include <mfc/afxwin.h>
#include <uictrls/quicklist.h>
#include <uictrls/sortlist.h>
#include <uictrls/uictrls.h>

#include <devices/Discovery.h>
#include <shell/DiscoveryRecords.h>
#include <videowall/MonitorRecords.h>

#include <string>
#include <unordered_map>
#include <vector>

struct tagLanRecorderInfo;

// Posted by the frame when the LAN recorder search has completed.
#define WM_NVRSEARCHDONE 0x541
// Posted by the frame with a heap tagKtncDeviceInfo (freed by the receiver).
#define WM_KTNCDEVICEFOUND 0x53D
// Sent to the dialog itself: the selected device changed / edit it.
#define WM_DEVICESELCHANGED 0x467
#define WM_EDITDEVICE 0x535

// Dialog and control ids of the device manager.
enum : UINT {
    IDD_DEVICE_MANAGER = 134,
    IDC_DM_DEVICES = 1074,
    IDC_DM_FRAME = 1022,
    IDC_DM_ADD = 1075,
    IDC_DM_DELETE = 1077,
    IDC_DM_EDIT = 1076,
    IDC_DM_PROPERTIES = 1078,
    IDC_DM_CAMERAS = 1080,
    IDC_DM_CAPTIONS = 1079,
    IDC_DM_IMPORT = 1081,
    IDC_DM_EXPORT = 1082,
    IDC_DM_MANUFACTURER = 4002,
    IDC_DM_REFRESH = 4007,
    IDC_DM_ICONSIZE = 4003,
    IDC_DM_FOUND = 1532,
    IDC_DM_COUNT = 4006,
    IDC_DM_BUSY = 4004,
    IDC_DM_APPLY = 1083,
};

// Strings of the device manager.
enum : UINT {
    IDS_DM_NO_DEVICE_LIST = 326,  // "База данных не содержит списка устройств."
    IDS_DM_CONFIRM_DELETE = 217,  // "Вы уверены, что хотите удалить устройство под именем %s? "
    IDS_DM_SMALL_ICON = 756,
    IDS_DM_LARGE_ICON = 757,
    IDS_DM_NO_DEVICE_FOUND = 799,
    IDS_DM_FLEXWATCH_BUSY = 803,
    IDS_DM_MANUFACTURER = 755,
    IDS_DM_MODEL = 697,
    IDS_DM_ADDRESS = 549,
    IDS_DM_MAC = 550,
    IDS_DM_CAMERA = 454,  // "Камера"
};

namespace devices {

// Columns of the device list; DeviceList holds one row per column.
constexpr int kDeviceColumns = 22;
// Columns 18 to 21 show Notes1 to Notes4 and take the custom captions as titles.
constexpr int kFirstCaptionColumn = 18;

// One column of the device list, mirrored from one DeviceList row.
struct tagDeviceColumn {
    char Title[256];
    int Width;
    char Note[256];
};

// The text of one cell of the device list (the password as one "*" per
// character).
std::string DeviceCellText(const tagDeviceInfo& device, int column);
// The device-kind image of a model: 0 (icon 162) for kind 1, 1 (855) for 3,
// 2 (857) for 0 and 4, 3 (861) for 2, -1 otherwise.
int DeviceKindImage(int modelID);

// The buttons that act on the selected device.
struct DeviceButtons {
    bool edit, remove, properties, cameras;
};
DeviceButtons DeviceButtonsFor(int selected, bool pluginVendorModel);

}  // namespace devices

class CDialogDeviceManager : public CDialog {
public:
    CDialogDeviceManager();
    ~CDialogDeviceManager() override;

    // The dialog made modeless and hidden (for a caller that does not run it
    // modally).
    BOOL CreateManager(CWnd* pParent);

    // Sets the device list's item count to the number of cached devices.
    void UpdateDeviceListCount();
    // The registered devices, as the list shows them, and the selected one.
    // A device read from the database has an empty password here: its stored
    // (sealed) form is kept apart and opened only where it is needed.
    std::vector<tagDeviceInfo>& Devices() { return m_devices; }
    // The password of a device of the list, opened from its stored form.
    std::string DevicePassword(size_t index);
    int SelectedDevice() const { return m_nSelectedDevice; }

    // Discovery (the frame relays each search's results).
    void OnRecorderFound(const tagLanRecorderInfo* pInfo);
    void OnSonyDeviceFound(const tagDiscoveredCameraInfo& info);
    void OnUPnPDeviceFound(const tagUPnPDeviceInfo& info);
    void OnUfmpDeviceFound(const tagSfiDeviceInfo* pInfo, LONG lPort);
    void OnHarvelleDeviceFound(short nValue, CHarvelleDeviceObject* pDevice);
    void ProgressStartBusy();
    void ProgressEndBusy();
    // Runs the searches of the selected manufacturer (after stopping all).
    void StartDiscovery();
    // Selects the manufacturer text (as the combo does) and starts its searches.
    void SelectManufacturer(const CString& text);
    // Only sets the selection the result handlers accept by (no search is
    // started or stopped).
    void SetManufacturer(const CString& text) { m_strManufacturer = text; }

    const std::vector<tagDiscoveredDevice>& DiscoveryList() const { return m_found; }
    const CString& Manufacturer() const { return m_strManufacturer; }
    BOOL IsBusy() const { return m_bBusy; }
    const devices::tagDeviceColumn* Columns() const { return m_columns; }
    int SelectedFound() const { return m_nSelectedFound; }

    // Swallows every key press aimed at the dialog or its controls.
    BOOL PreTranslateMessage(MSG* pMsg) override;

protected:
    BOOL OnInitDialog() override;
    afx_msg void OnAddDevice();
    afx_msg void OnEditDevice();
    afx_msg void OnDeviceProperties();
    // "Применить": the add dialog from the selected discovery row.
    afx_msg void OnRegisterDiscovered();
    afx_msg LRESULT OnEditDeviceMessage(WPARAM, LPARAM);
    afx_msg LRESULT OnDiscoveryActivate(WPARAM wParam, LPARAM);
    afx_msg void OnDeleteDevice();
    afx_msg void OnEditCustomCaption();
    afx_msg void OnCameraSettings();
    afx_msg void OnImport();
    afx_msg void OnExport();
    afx_msg void OnCloseButton();
    afx_msg void OnRefresh();
    afx_msg void OnManufacturerChanged();
    afx_msg void OnIconSizeChanged();
    afx_msg LRESULT OnGetDeviceItemData(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnDeviceListClick(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnDeviceListDblClick(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnDeviceSelChanged(WPARAM, LPARAM);
    afx_msg LRESULT OnDiscoverySelChanged(WPARAM wParam, LPARAM);
    afx_msg LRESULT OnKtncMessage(WPARAM wParam, LPARAM);
    afx_msg LRESULT OnActiSearchDone(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnNvrSearchDone(WPARAM wParam, LPARAM lParam);
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg void OnClose();
    afx_msg void OnDestroy();
    afx_msg HCURSOR OnQueryDragIcon();
    DECLARE_MESSAGE_MAP()

private:
    void LoadColumnLayout();
    bool WriteColumnLayout();
    void LoadDevices();
    void UpdateButtons();
    void ResetDiscovery();
    void UpdateFoundCount(bool keepEmpty);
    void AddDiscovered(const tagDiscoveredDevice& row, bool updateCount);
    devices::DiscoveryContext Context();
    // The four checks of edit and properties in their order, each with its
    // message; true with a copy of the selected device when all pass.
    bool SelectedDevicePasses(tagDeviceInfo& d);
    // Gives the block its password when it holds none and one is stored.
    void OpenPassword(tagDeviceInfo& d);
    // The password cell's stars (one per character).
    std::string PasswordStars(const tagDeviceInfo& d);
    bool ModelRowExists(const tagDeviceInfo& d);
    // True when the filter (with its one text parameter, when not empty)
    // finds a row; otherwise the string nMissing is shown.
    template <class RS>
    bool RowFound(const CString& filter, const std::string& param, UINT nMissing);
    bool FirmwareRowExists(const tagDeviceInfo& d);
    const tagDiscoveredDevice* SelectedDiscovered();
    bool DeviceRowExists(const tagDeviceInfo& d);
    bool DeviceHasCameras(int nDeviceID);

    CQuickList m_listDevices;
    CSortListCtrl m_listFound;
    CProgressCtrlX m_progress;
    CImageList m_imagesNormal, m_imagesSelected, m_imagesSmall, m_imagesLarge;
    HICON m_hIcon = nullptr;  // icon 858, shared
    CFont m_listFont;         // both lists
    devices::tagDeviceColumn m_columns[devices::kDeviceColumns];
    std::vector<tagDeviceInfo> m_devices;
    // The stored passwords of the devices read: their texts one after another
    // in m_sealedText, and per DeviceID (ascending) where its text is, with
    // the number of characters once the list has shown them (-1 before).
    struct StoredPassword {
        int deviceID = 0;
        size_t begin = 0, end = 0;
        int stars = -1;
    };
    std::string m_sealedText;
    std::vector<StoredPassword> m_passwords;
    // The device's stored password; nullptr when none is kept.
    StoredPassword* FindPassword(int nDeviceID);
    // Takes the entries of a load (in read order); an entry replaces one of
    // the same DeviceID.
    void KeepPasswords(std::vector<StoredPassword> added);
    int m_nSelectedDevice = -1;
    std::vector<tagDiscoveredDevice> m_found;
    std::unordered_map<std::string, int> m_modelIds;  // label -> ModelID, for one search
    int m_nSelectedFound = -1;
    CString m_strManufacturer = "None";
    int m_nIconMode = 0;
    BOOL m_bBusy = FALSE;
    int m_nBarPos = 0;
    bool m_bBarUp = true;
    UINT_PTR m_nTimeoutTimer = 0;
};
