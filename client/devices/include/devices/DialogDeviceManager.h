// The device manager's discovery side: the list of devices the finders of the
// main frame report while the dialog is open, and its busy indicator.
#pragma once

#include <mfc/afxwin.h>

#include <shell/DiscoveryRecords.h>

#include <string>
#include <vector>

struct tagLanRecorderInfo;

// Posted by the frame when the LAN recorder search has completed.
#define WM_LANSEARCHCOMPLETE_NOTICE 0x541

class CDialogDeviceManager : public CDialog {
public:
    CDialogDeviceManager();
    ~CDialogDeviceManager() override;

    // One device of the discovery list.
    struct Found {
        std::string source;    // "NVR", "ACTi", "Sony", "UPnP", "FlexWATCH", "KTnC"
        std::string address;
        std::string mac;
        std::string model;
        int port = 0;
        int cameras = 0;
    };

    // The window of the dialog (hidden until shown).
    BOOL CreateManager(CWnd* pParent);

    void OnRecorderFound(const tagLanRecorderInfo* pInfo);
    void OnSonyDeviceFound(const tagDiscoveredCameraInfo& info);
    void OnUPnPDeviceFound(const tagUPnPDeviceInfo& info);
    void OnUfmpDeviceFound(const tagSfiDeviceInfo* pInfo, LONG lValue);
    void OnKtncDeviceFound(short nValue, void* pDispatch);
    void ProgressStartBusy();
    void ProgressEndBusy();

    const std::vector<Found>& DiscoveryList() const { return m_found; }
    BOOL IsBusy() const { return m_bBusy; }
    int LanSearchCompletions() const { return m_nLanComplete; }

protected:
    afx_msg LRESULT OnActiSearchDone(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnLanSearchComplete(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    std::vector<Found> m_found;
    BOOL m_bBusy = FALSE;
    int m_nLanComplete = 0;
};
