/*
 * Finds out at run time what class an object belongs to, looks classes up by name, and supplies
 * the base behaviour of the exception types. Each class record points to its base, so kinship is a
 * walk along that chain, while a mutex-guarded map filled by AFX_CLASSINIT objects serves the
 * search by name. The throw helpers raise exceptions as heap pointers, so a handler catches a
 * pointer and ends with Delete().
 */
#include "mfc/cobject.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>

#include "mfc/cstring.h"
#include "mfc/msgbox.h"

// ---- run-time classes ---------------------------------------------------------
const CRuntimeClass CObject::classCObject = {"CObject", sizeof(CObject), 0xFFFF, nullptr, nullptr};

CRuntimeClass* CObject::GetRuntimeClass() const { return RUNTIME_CLASS(CObject); }

BOOL CObject::IsKindOf(const CRuntimeClass* pClass) const { return GetRuntimeClass()->IsDerivedFrom(pClass); }

// Schema 0xFFFF marks a class that cannot be serialized; CObject itself carries it.
BOOL CObject::IsSerializable() const { return GetRuntimeClass()->m_wSchema != 0xFFFF; }

CObject* CRuntimeClass::CreateObject() const { return m_pfnCreateObject ? m_pfnCreateObject() : nullptr; }

// Compares record addresses, not names, starting with this class itself, so a class counts as
// derived from itself. A null pBaseClass gives FALSE, because the loop stops before comparing
// null.
BOOL CRuntimeClass::IsDerivedFrom(const CRuntimeClass* pBaseClass) const {
    for (const CRuntimeClass* c = this; c; c = c->m_pBaseClass)
        if (c == pBaseClass) return TRUE;
    return FALSE;
}

namespace {
struct ClassRegistry {
    std::mutex lock;
    std::unordered_map<std::string, const CRuntimeClass*> byName;
};
ClassRegistry& Registry() {
    // Built on first use, so registering objects in other files can run during static
    // initialization in whatever order. It is not destroyed, so lookups during exit still work.
    static ClassRegistry* r = new ClassRegistry;
    return *r;
}
}  // namespace

AFX_CLASSINIT::AFX_CLASSINIT(const CRuntimeClass* pNewClass) {
    auto& r = Registry();
    std::lock_guard guard(r.lock);
    // A second class with the same name replaces the first. Only the pointer is kept, so the
    // record must outlive the registry's use of it.
    r.byName[pNewClass->m_lpszClassName] = pNewClass;
}

const CRuntimeClass* CRuntimeClass::FromName(LPCSTR lpszClassName) {
    if (lpszClassName == nullptr) return nullptr;
    if (std::strcmp(lpszClassName, "CObject") == 0) return &CObject::classCObject;
    auto& r = Registry();
    std::lock_guard guard(r.lock);
    auto it = r.byName.find(lpszClassName);
    return it == r.byName.end() ? nullptr : it->second;
}

void AfxAssertFailedLine(LPCSTR lpszFileName, int nLine, LPCSTR lpszExpr) {
    std::fprintf(stderr, "Assertion failed: %s, file %s, line %d\n", lpszExpr ? lpszExpr : "?",
                 lpszFileName ? lpszFileName : "?", nLine);
}

// ---- exceptions -----------------------------------------------------------------
IMPLEMENT_DYNAMIC(CException, CObject)
IMPLEMENT_DYNAMIC(CSimpleException, CException)
IMPLEMENT_DYNAMIC(CMemoryException, CSimpleException)
IMPLEMENT_DYNAMIC(CNotSupportedException, CSimpleException)
IMPLEMENT_DYNAMIC(CInvalidArgException, CSimpleException)

namespace zyv::mfcimpl {
BOOL CopyMessage(const char* text, LPTSTR lpszError, UINT nMaxError, PUINT pnHelpContext) {
    // The help context is cleared before the buffer is checked, so it is set even when FALSE is
    // returned.
    if (pnHelpContext) *pnHelpContext = 0;
    if (lpszError == nullptr || nMaxError == 0) return FALSE;
    zyv::Utf8CopyToField(lpszError, nMaxError, text);
    return TRUE;
}
}  // namespace zyv::mfcimpl

void CException::Delete() {
    if (m_bAutoDelete > 0) delete this;
}

BOOL CException::GetErrorMessage(LPTSTR lpszError, UINT nMaxError, PUINT pnHelpContext) const {
    if (pnHelpContext) *pnHelpContext = 0;
    if (lpszError && nMaxError) lpszError[0] = '\0';
    return FALSE;
}

int CException::ReportError(UINT nType, UINT nMessageID) const {
    char text[512];
    // The exception's own text wins, then the caller's message ID, and the fixed sentence is the
    // last resort.
    if (GetErrorMessage(text, sizeof text)) return AfxMessageBox(text, nType);
    if (nMessageID != 0) return AfxMessageBox(nMessageID, nType);
    return AfxMessageBox("An unsupported operation was attempted.", nType);
}

BOOL CMemoryException::GetErrorMessage(LPTSTR lpszError, UINT nMaxError, PUINT pnHelpContext) const {
    return zyv::mfcimpl::CopyMessage("Out of memory.", lpszError, nMaxError, pnHelpContext);
}

BOOL CNotSupportedException::GetErrorMessage(LPTSTR lpszError, UINT nMaxError, PUINT pnHelpContext) const {
    return zyv::mfcimpl::CopyMessage("An unsupported operation was attempted.", lpszError, nMaxError, pnHelpContext);
}

BOOL CInvalidArgException::GetErrorMessage(LPTSTR lpszError, UINT nMaxError, PUINT pnHelpContext) const {
    return zyv::mfcimpl::CopyMessage("Invalid argument.", lpszError, nMaxError, pnHelpContext);
}

void AfxThrowMemoryException() { throw new CMemoryException; }
void AfxThrowNotSupportedException() { throw new CNotSupportedException; }
void AfxThrowInvalidArgException() { throw new CInvalidArgException; }
