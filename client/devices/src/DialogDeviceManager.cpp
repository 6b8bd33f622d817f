// The device manager's discovery list: what the frame's finders report.
#include <devices/DialogDeviceManager.h>

#include <mfc/resource.h>
#include <shell/ActiSearch.h>
#include <shell/MainFrame.h>
#include <wendabri/Wendabri.h>

#include <cstring>
#include <memory>

namespace {

std::string Field(const char* p, size_t width) { return std::string(p, strnlen(p, width)); }

}  // namespace

BEGIN_MESSAGE_MAP(CDialogDeviceManager, CDialog)
    ON_MESSAGE(WM_ACTISEARCHDONE, OnActiSearchDone)
    ON_MESSAGE(WM_LANSEARCHCOMPLETE_NOTICE, OnLanSearchComplete)
END_MESSAGE_MAP()

CDialogDeviceManager::CDialogDeviceManager() = default;

CDialogDeviceManager::~CDialogDeviceManager() {
    if (m_hWnd) DestroyWindow();
}

BOOL CDialogDeviceManager::CreateManager(CWnd* pParent) {
    static const zyv::res::DlgTemplate tmpl{0, "Менеджер устройств", WS_POPUP | WS_CAPTION, 0, 0, 320, 200,
                                            "MS Shell Dlg", 8, {}};
    return CreateIndirect(&tmpl, pParent);
}

void CDialogDeviceManager::OnRecorderFound(const tagLanRecorderInfo* p) {
    if (!p) return;
    m_found.push_back({"NVR", Field(p->IP, sizeof(p->IP)), Field(p->MAC, sizeof(p->MAC)),
                       std::to_string(p->Model), (int)p->Port, (int)p->CameraCnt});
}

void CDialogDeviceManager::OnSonyDeviceFound(const tagDiscoveredCameraInfo& i) {
    m_found.push_back({"Sony", Field(i.IPAddress, 256), Field(i.MACAddress, 256), "[Sony] " + Field(i.Model, 256), 0, 0});
}

void CDialogDeviceManager::OnUPnPDeviceFound(const tagUPnPDeviceInfo& i) {
    m_found.push_back({"UPnP", Field(i.PresentationURL, 256), Field(i.SerialNumber, 256), Field(i.ModelName, 256), 0, 0});
}

void CDialogDeviceManager::OnUfmpDeviceFound(const tagSfiDeviceInfo* p, LONG lValue) {
    if (!p) return;
    m_found.push_back({"FlexWATCH", Field(p->IPAddress, 256), Field(p->MACAddress, 256), Field(p->ModelName, 256),
                       (int)lValue, 0});
}

void CDialogDeviceManager::OnKtncDeviceFound(short nValue, void*) {
    m_found.push_back({"KTnC", "", "", "", nValue, 0});
}

void CDialogDeviceManager::ProgressStartBusy() { m_bBusy = TRUE; }

void CDialogDeviceManager::ProgressEndBusy() { m_bBusy = FALSE; }

LRESULT CDialogDeviceManager::OnActiSearchDone(WPARAM wParam, LPARAM) {
    CMainFrame* frame = _pMainFrame;
    if (!frame) return 0;
    int count = 0;
    std::unique_ptr<tagActiDeviceInfo[]> records(frame->TakeActiSearchResults(&count));
    // The count of the message and the array taken agree; the smaller wins.
    if ((int)wParam < count) count = (int)wParam;
    for (int i = 0; records && i < count; ++i) {
        const tagActiDeviceInfo& r = records[i];
        std::string code = Field(r.ModelCode, sizeof(r.ModelCode));
        if (code.size() > 3) code.insert(3, "-");
        m_found.push_back({"ACTi", Field(r.IPAddress, sizeof(r.IPAddress)), Field(r.MACAddress, sizeof(r.MACAddress)),
                           "[ACTi] " + code, (int)r.Port, 0});
    }
    frame->CloseActiDiscoveryThread();
    return 0;
}

LRESULT CDialogDeviceManager::OnLanSearchComplete(WPARAM, LPARAM) {
    ++m_nLanComplete;
    ProgressEndBusy();
    return 0;
}
