// Fenwaly: installs the device-model definitions it carries, with a progress
// dialog, in the current folder's setup databases (or the NVR's database).
#include <fenwaly/ModelPatchDlg.h>

#include <mfc/app.h>
#include <mfc/leaks.h>

class CModelPatchApp : public CWinApp {
public:
    CModelPatchApp() : CWinApp("Model Patch Program") {}
    BOOL InitInstance() override {
        CModelPatchDlg dlg;
        m_pMainWnd = &dlg;
        dlg.DoModal();
        m_pMainWnd = nullptr;
        return FALSE;
    }
};

CModelPatchApp theApp;

int main(int argc, char** argv) { return AfxWinMain(argc, argv); }
