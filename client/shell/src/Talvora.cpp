// The application object's construction and the process-wide values.
#include <shell/Talvora.h>
#include <win/process.h>

CString _strAppTitle;
CString _strDBPassword[4];
CString _strDataFolder;
CString _strSetupDBConnect;
CString _strEventLogDBConnect;

namespace {
CTalvoraApp* s_pApp = nullptr;
}

CTalvoraApp* TalvoraApp() { return s_pApp; }

CTalvoraApp::CTalvoraApp() {
    s_pApp = this;
    // Each recorder's session and each tile's decoding run on threads of
    // their own: four arenas keep the heap from growing with their number.
    zyv::LimitHeapArenas(4);
    // A recorder's session makes its megabyte buffers again at every
    // reconnect; mapped apart they go back to the system when it ends.
    zyv::MapLargeBlocksApart(128 * 1024);
}

CTalvoraApp::~CTalvoraApp() {
    if (s_pApp == this) s_pApp = nullptr;
}
