#include <zyvcommon/SingleTone.h>

// ---- CCoInit -------------------------------------------------------------------

CCoInit::CCoInit() = default;

CCoInit::~CCoInit() {
    if (m_nCount != 0) {
        m_nCount = 0;
        ::CoUninitialize();
    }
}

BOOL CCoInit::CoInitialize(DWORD model, BOOL reinitialize) {
    const int remembered = m_nCount;
    if (reinitialize && m_nCount > 0) {
        m_nCount = 0;
        ::CoUninitialize();
    }
    if (m_nCount == 0 || model != m_dwModel) {
        const HRESULT hr = ::CoInitializeEx(nullptr, model);
        if (hr == S_FALSE) {
            // COM was already initialised on this thread by someone else. The
            // call still counted on the thread: give it back so the thread's
            // initialisation stays balanced.
            ::CoUninitialize();
            return FALSE;
        }
        m_dwModel = model;
    }
    if (reinitialize) m_nCount = remembered;
    ++m_nCount;
    return TRUE;
}

void CCoInit::CoUninitialize(BOOL all) {
    if (m_nCount == 0) return;
    if (all) {
        m_nCount = 0;
        ::CoUninitialize();
        return;
    }
    if (--m_nCount == 0) ::CoUninitialize();
}

// ---- CGdiPlusStartUp -------------------------------------------------------------

CGdiPlusStartUp::CGdiPlusStartUp() { GdiplusStartup(&m_token, &m_input, nullptr); }

CGdiPlusStartUp::~CGdiPlusStartUp() { GdiplusShutdown(m_token); }
