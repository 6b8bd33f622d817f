// The remote-setup launcher: every registered device, and the setup program
// of the selected one started with its values: Quorlan for the maker's
// recorders (the password through the inherited pipe), the other firms'
// tools where they exist. Closing it closes the setup programs' windows.
// Run modally by the main frame.
#pragma once

#include <devices/DeviceTableDialog.h>

enum : UINT {
    IDD_DVR_SETUP = 956,
    IDC_DS_FRAME = 1022,
    IDC_DS_SETUP = 1559,
    IDS_DS_NO_TULVERIN = 638,  // "Tulverin Program не найдена."
};
// Sent to itself after a click: enable "Настройка".
#define WM_DS_UPDATEBUTTON 0x467

class CDialogDVRSetup : public CDialogDeviceTable {
public:
    enum { IDD = IDD_DVR_SETUP };
    explicit CDialogDVRSetup(CWnd* pParent = nullptr) : CDialogDeviceTable(IDD_DVR_SETUP, pParent) {}

protected:
    BOOL OnInitDialog() override;
    void OnSelectionChanged() override;
    afx_msg void OnSetup();
    afx_msg LRESULT OnUpdateSetupButton(WPARAM, LPARAM);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    void RunNvrSetup(const tagDeviceInfo& device);
    void RunNetDvrSetup(const tagDeviceInfo& device);
    void RunRuvoroSetup(const tagDeviceInfo& device);
};
