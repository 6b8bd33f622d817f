/*
 * Does the bookkeeping for COM initialisation, GDI+ startup and byte SAFEARRAYs, so that callers
 * can pair their start and end calls. COM state is a count and a model per thread and needs no
 * lock, while GDI+ tokens belong to the whole process and are guarded by g_gdiLock. A SAFEARRAY is
 * built from two heap blocks, and its lock count has to be back at zero before SafeArrayDestroy
 * frees it.
 */
#include <win/ole.h>
#include <win/oleauto.h>

#include <cstdlib>
#include <cstring>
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
    // A mismatch leaves the count alone, so a caller that gets this error must not call
    // CoUninitialize for it.
    if (t_com.model != model) return RPC_E_CHANGED_MODE;
    ++t_com.count;
    return S_FALSE;
}

HRESULT CoInitialize(LPVOID reserved) { return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED); }

void CoUninitialize() {
    // The test for zero comes first, so a surplus call cannot drive the count negative. Once the
    // count is back at zero, the next call may choose another model.
    if (t_com.count > 0 && --t_com.count == 0) t_com.model = 0;
}

HRESULT OleInitialize(LPVOID reserved) { return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED); }

void OleUninitialize() { CoUninitialize(); }

int ZyvComInitCount() { return t_com.count; }

DWORD ZyvComInitModel() { return t_com.model; }

Gdiplus::Status Gdiplus::GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput* input,
                                        GdiplusStartupOutput* output) {
    if (!token || !input) return Gdiplus::InvalidParameter;
    if (input->GdiplusVersion != 1) return Gdiplus::UnsupportedGdiplusVersion;
    // With the background thread suppressed the hooks are handed to the caller, so output turns
    // mandatory and is checked before a token is issued.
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

void Gdiplus::GdiplusShutdown(ULONG_PTR token) {
    std::lock_guard<std::mutex> g(g_gdiLock);
    g_gdiTokens.erase(token);
}

int ZyvGdiplusTokenCount() {
    std::lock_guard<std::mutex> g(g_gdiLock);
    return static_cast<int>(g_gdiTokens.size());
}

#define DISP_E_ARRAYISLOCKED ((HRESULT)0x8002000DL)

SAFEARRAY* SafeArrayCreate(unsigned short vt, UINT cDims, SAFEARRAYBOUND* bounds) {
    if (vt != VT_UI1 || cDims != 1 || !bounds) return nullptr;
    auto* sa = static_cast<SAFEARRAY*>(std::calloc(1, sizeof(SAFEARRAY)));
    if (!sa) return nullptr;
    sa->cDims = 1;
    sa->cbElements = 1;
    sa->rgsabound[0] = bounds[0];
    // An empty array still gets one byte, because calloc may return null for a size of zero and
    // that would look like lack of memory.
    sa->pvData = std::calloc(bounds[0].cElements ? bounds[0].cElements : 1, 1);
    if (!sa->pvData) {
        std::free(sa);
        return nullptr;
    }
    return sa;
}

HRESULT SafeArrayDestroy(SAFEARRAY* sa) {
    if (!sa) return E_INVALIDARG;
    if (sa->cLocks) return DISP_E_ARRAYISLOCKED;
    std::free(sa->pvData);
    std::free(sa);
    return S_OK;
}

HRESULT SafeArrayAccessData(SAFEARRAY* sa, void** data) {
    if (!sa || !data) return E_INVALIDARG;
    ++sa->cLocks;
    *data = sa->pvData;
    return S_OK;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* sa) {
    if (!sa || !sa->cLocks) return E_INVALIDARG;
    --sa->cLocks;
    return S_OK;
}

void VariantInit(VARIANT* v) {
    if (v) std::memset(v, 0, sizeof *v);
}
