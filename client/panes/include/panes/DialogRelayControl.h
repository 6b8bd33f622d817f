// The relay control window (dialog 796, "Контроль реле"): switches the relay
// outputs (or, on devices that only have them, the sensor outputs) of the
// device behind a tile by hand, through the main frame. The main frame owns
// one, created hidden with it.
#pragma once

#include <panes/DialogHeaderWnd.h>

#include <mfc/afxwin.h>
#include <uictrls/uictrls.h>

#include <array>
#include <memory>
#include <vector>

class CWndMonitor;
struct tagDeviceAccessInfo;

// The window's two modes.
enum RelayControlMode { RELAY_MODE_SENSOR = 1, RELAY_MODE_RELAY = 2 };
constexpr int kRelayCount = 36;
constexpr UINT IDC_RELAY_DEVICE = 1323;
constexpr UINT IDC_RELAY_ON_FIRST = 1520;        // relay k: 1519 + k
constexpr UINT IDC_RELAY_OFF_FIRST = 1556;       // relay k: 1555 + k
constexpr UINT IDC_RELAY_USABLE_FIRST = 1592;    // relay k: 1591 + k
constexpr UINT IDC_RELAY_UNUSABLE_FIRST = 1628;  // relay k: 1627 + k
// The vendor whose devices may offer sensors in place of relays.
constexpr int kSensorRelayVendor = 15;

// Sensor mode when the vendor is 15, some sensor is usable and no relay is;
// relay mode otherwise. The results are IsSensorEnable and IsRelayEnable of
// 1 to n (0: usable).
int DecideRelayMode(int vendorCode, const std::vector<long>& sensorResults, const std::vector<long>& relayResults);
// Which of relays 1 to 36 the user may switch: the administrators by the
// device's answers (0 usable) for its first 64 numbers, any other group by the
// flags of its relay access row of the device (none without a row).
std::array<bool, kRelayCount> UsableRelays(bool administrator, const std::vector<long>& deviceResults,
                                           const tagDeviceAccessInfo* accessRow);

// Relay k's picture (1 to 36): the one shown when it may be used (bitmaps
// 1007-1038, 1118-1121) or the one shown when not (1049-1057, 1059-1080,
// 453, 1122-1125).
UINT RelayPictureId(int k, bool usable);

class CDialogRelayControl : public CDialog {
public:
    enum { IDD = 796 };
    explicit CDialogRelayControl(CWnd* pParent = nullptr);
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;

    // Opens the window for a tile unless it is shown already (a shown window
    // is not retargeted): keeps the target, decides the mode, fills the
    // device list and shows it. FALSE when it was shown.
    BOOL OpenForMonitor(CWndMonitor* pMonitor, int nDeviceID, int nCameraNumber, int nSelector, int nMonitorIndex);
    // Relay or sensor mode for the tile: caption and banner follow.
    void SetMode();
    // The device list refilled (the cached devices the user may see), the
    // tile's device chosen, and the buttons updated.
    void FillDevices();
    // Each relay's buttons enabled and its picture shown by UsableRelays.
    void UpdateButtons();
    // The window no longer serves a tile.
    void ClearTarget();

    CWndMonitor* m_pMonitor = nullptr;
    int m_nMode = RELAY_MODE_RELAY;
    int m_nDeviceID = -1;
    int m_nCameraNumber = -1;
    int m_nSelector = -1;
    int m_nMonitorIndex = -1;
    CComboBox m_comboDevice;
    CDialogHeaderWnd m_header;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override {}
    void OnCancel() override { ShowWindow(SW_HIDE); }

private:
    // The highest relay number of the tile's model; -1 when it cannot be told.
    int TileMaxRelay() const;
    // The device whose name the list shows, -1 for none.
    int SelectedDeviceID();
    // The on buttons of relays 1 to 36, then their off buttons.
    std::unique_ptr<CToolTipRessourceButton> m_buttons[2 * kRelayCount];
};
