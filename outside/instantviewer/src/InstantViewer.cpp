/*
 * Runs one modal dialog that shows a single camera live with a status line under the picture.
 * OpenDialogInstantViewer copies the device record into the dialog, and OnInitDialog sets the
 * channel, filter and picture area before it registers with the plug-in manager. The callbacks
 * then supply the account and replace the status text. g_last carries the window from OnInitDialog
 * to OnCancel, and LastWindow reads it.
 */
#include <instantviewer/InstantViewer.h>

#include <zyvcommon/SingleTone.h>
#include <zyvdpm/ZyvDPM.h>

#include <mfc/resource.h>

#include <atomic>

const char kInstantViewerTitle[] = "Мгновенный просмотр";

namespace {

// The window handle as a number, atomic so that another thread can read it; 0 while no viewer is
// open.
std::atomic<uint32_t> g_last{0};

// The window: the camera's picture filling it, its name and the connection's
// state in a line below.
class CViewerDialog : public CDialog, public CZyvNotification {
public:
    CViewerDialog(const tagPlugInDeviceInfo& device, CWnd* parent) : m_device(device) { m_pParentWnd = parent; }

    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        g_last = HwndToValue(GetSafeHwnd());
        SetWindowText(kInstantViewerTitle);
        MoveWindow(100, 100, 660, 540);
        CRect r;
        GetClientRect(&r);
        m_status.Create("", WS_CHILD | WS_VISIBLE | SS_LEFT, CRect(4, r.bottom - 20, r.right - 4, r.bottom - 2), this,
                        1001);
        CString text;
        text.Format("%s - %d", m_device.DeviceName, m_device.CameraNumber);
        SetDlgItemText(1001, text + "  ...");
        // The camera, live, through the plug-in that serves its model.
        SetChannel(m_device.CameraNumber > 0 ? m_device.CameraNumber : 1);
        SetFilter(0x32);
        // The bottom 24 pixels stay free for the status line, which lies between 20 and 2 pixels
        // above the edge.
        EnableVideoRender(CRect(0, 0, r.right, r.bottom - 24), this);
        // With no manager instance nothing is registered and the result is -1; the dialog stays
        // open either way and only its status text tells of the failure.
        const ZYV_RESULT res =
            CSingleTone<CZyvDPM>::GetInstance()
                ? Registeration(m_device.ModelID, m_device.Address, static_cast<unsigned short>(m_device.Port), 1)
                : ZYV_RESULT(-1);
        if (res != 0) SetDlgItemText(1001, text + "  (нет подключения)");
        return TRUE;
    }
    void OnConnect(ZYV_RESULT result) override {
        CString text;
        text.Format("%s - %d%s", m_device.DeviceName, m_device.CameraNumber, result == 0 ? "" : "  (нет подключения)");
        SetDlgItemText(1001, text);
    }
    // The device's account, as the client handed it over.
    void OnRequireAuthentication(CString& user, CString& password) override {
        user = m_device.UserName;
        password = m_device.Password;
    }
    // Unregisters and stops the rendering while the window still exists, and only then lets the
    // base end the modal loop.
    void OnCancel() override {
        UnRegisteration();
        DisableVideoRender();
        g_last = 0;
        CDialog::OnCancel();
    }

private:
    tagPlugInDeviceInfo m_device;
    CStatic m_status;
};

const zyv::res::DlgTemplate kTemplate{
    0, kInstantViewerTitle, WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME, 0, 0, 440, 330, "MS Sans Serif", 8, {}};

}  // namespace

HWND CRunInstantViewer::LastWindow() { return HwndFromValue(g_last.load()); }

INT_PTR CRunInstantViewer::OpenDialogInstantViewer(int, CWnd* pParent, const tagPlugInDeviceInfo* pDevice,
                                                   const tagSmallCameraInfo*, const tagSnapshotOptInfo*) {
    // Only the device record and the parent are used; the mode, camera and options are ignored.
    if (!pDevice) return -1;
    CViewerDialog dlg(*pDevice, pParent);
    if (!dlg.InitModalIndirect(&kTemplate, pParent)) return -1;
    return dlg.DoModal();
}
