#include <win/ole.h>

#include <mutex>
#include <set>

namespace {

struct ThreadCom {
    int count = 0;
    DWORD model = 0;
};
thread_local ThreadCom t_com;

std::mutex g_gdiLock;
std::set<ULONG_PTR> g_gdiTokens;
ULONG_PTR g_gdiNext = 0;

Gdiplus::Status WINAPI HookStub(ULONG_PTR* token) {
    if (!token) return Gdiplus::InvalidParameter;
    *token = 0;
    return Gdiplus::Ok;
}
void WINAPI UnhookStub(ULONG_PTR) {}

}  // namespace

HRESULT CoInitializeEx(LPVOID, DWORD coInit) {
    // Only the apartment bit decides the model.
    const DWORD model = coInit & COINIT_APARTMENTTHREADED;
    if (t_com.count == 0) {
        t_com.count = 1;
        t_com.model = model;
        return S_OK;
    }
    if (t_com.model != model) return RPC_E_CHANGED_MODE;
    ++t_com.count;
    return S_FALSE;
}

HRESULT CoInitialize(LPVOID reserved) { return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED); }

void CoUninitialize() {
    if (t_com.count > 0 && --t_com.count == 0) t_com.model = 0;
}

HRESULT OleInitialize(LPVOID reserved) { return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED); }

void OleUninitialize() { CoUninitialize(); }

int ZyvComInitCount() { return t_com.count; }

DWORD ZyvComInitModel() { return t_com.model; }

Gdiplus::Status GdiplusStartup(ULONG_PTR* token, const Gdiplus::GdiplusStartupInput* input,
                               Gdiplus::GdiplusStartupOutput* output) {
    if (!token || !input) return Gdiplus::InvalidParameter;
    if (input->GdiplusVersion != 1) return Gdiplus::UnsupportedGdiplusVersion;
    if (input->SuppressBackgroundThread) {
        if (!output) return Gdiplus::InvalidParameter;
        output->NotificationHook = HookStub;
        output->NotificationUnhook = UnhookStub;
    }
    std::lock_guard<std::mutex> g(g_gdiLock);
    *token = ++g_gdiNext;
    g_gdiTokens.insert(*token);
    return Gdiplus::Ok;
}

void GdiplusShutdown(ULONG_PTR token) {
    std::lock_guard<std::mutex> g(g_gdiLock);
    g_gdiTokens.erase(token);
}

int ZyvGdiplusTokenCount() {
    std::lock_guard<std::mutex> g(g_gdiLock);
    return static_cast<int>(g_gdiTokens.size());
}
