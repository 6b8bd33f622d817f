// The application object's construction and the process-wide values.
#include <shell/Talvora.h>

CString _strAppTitle;
CString _strDBPassword[4];
CString _strDataFolder;
CString _strSetupDBConnect;
CString _strEventLogDBConnect;

namespace {
CTalvoraApp* s_pApp = nullptr;
}

CTalvoraApp* TalvoraApp() { return s_pApp; }

CTalvoraApp::CTalvoraApp() { s_pApp = this; }

CTalvoraApp::~CTalvoraApp() {
    if (s_pApp == this) s_pApp = nullptr;
}
