#include <playeradapters/DebugTrace.h>
#include <playeradapters/RecorderAdapters.h>

namespace {
CDebugTrace s_trace;
CRifaControl* s_pRifa = nullptr;
}  // namespace

int CRifaControl::Connect(const char* address, int port, const char*, const char*, int) {
    CDebugTrace::Trace(s_trace, "Rifatron library is not available. Addr=%s, Port=%d", address ? address : "", port);
    return -1;
}

CRifaControl* CreateRifaControl() {
    if (!s_pRifa) s_pRifa = new CRifaControl;
    return s_pRifa;
}
CRifaControl* GetRifaControl() { return s_pRifa; }
void DestroyRifaControl() {
    delete s_pRifa;
    s_pRifa = nullptr;
}

int dvrSocketStartUp() { return 0; }
void dvrSocketCleanUp() {}
