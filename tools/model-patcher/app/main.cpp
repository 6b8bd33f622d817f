// Fenwaly: installs the device-model definitions it carries, with a progress
// dialog, in the current folder's setup databases (or the NVR's database).
#include <fenwaly/ModelPatchDlg.h>

#include <mfc/app.h>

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

// The toolkit's font and platform plug-ins keep their caches until the
// process ends; the leak checker is told about their allocations only.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\nleak:libQt6Gui.so\nleak:libQt6Core.so\nleak:libglib-2.0.so\nleak:libdbus-1.so\n";
}

int main(int argc, char** argv) { return AfxWinMain(argc, argv); }
