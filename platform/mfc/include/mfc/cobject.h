// CObject with its run-time class information, and the exception classes.
//
// Exceptions are thrown as heap objects (`throw new CFileException(...)`) and
// caught by pointer; the catcher calls Delete(), as in the system's code.
#pragma once

#include <win/types.h>

class CObject;

// ---- run-time class -------------------------------------------------------
struct CRuntimeClass {
    LPCSTR m_lpszClassName;
    int m_nObjectSize;
    UINT m_wSchema;                     // 0xFFFF: not serialisable
    CObject* (*m_pfnCreateObject)();    // null: not creatable by class
    const CRuntimeClass* m_pBaseClass;  // null for CObject

    // A new object of the class, or null when the class is not creatable.
    CObject* CreateObject() const;
    BOOL IsDerivedFrom(const CRuntimeClass* pBaseClass) const;
    // The creatable or dynamic class of that name, registered by
    // IMPLEMENT_DYNAMIC / IMPLEMENT_DYNCREATE; null when unknown.
    static const CRuntimeClass* FromName(LPCSTR lpszClassName);
};

// Registers a class for CRuntimeClass::FromName (the IMPLEMENT_ macros do it).
struct AFX_CLASSINIT {
    explicit AFX_CLASSINIT(const CRuntimeClass* pNewClass);
};

#define RUNTIME_CLASS(class_name) (const_cast<CRuntimeClass*>(&class_name::class##class_name))

#define DECLARE_DYNAMIC(class_name)               \
public:                                           \
    static const CRuntimeClass class##class_name; \
    CRuntimeClass* GetRuntimeClass() const override;

#define DECLARE_DYNCREATE(class_name) \
    DECLARE_DYNAMIC(class_name)       \
    static CObject* CreateObject();

#define ZYV_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, wSchema, pfnNew)                           \
    const CRuntimeClass class_name::class##class_name = {#class_name, sizeof(class_name), wSchema, pfnNew, \
                                                         RUNTIME_CLASS(base_class_name)};                  \
    static const AFX_CLASSINIT _init_##class_name(&class_name::class##class_name);                         \
    CRuntimeClass* class_name::GetRuntimeClass() const { return RUNTIME_CLASS(class_name); }

#define IMPLEMENT_DYNAMIC(class_name, base_class_name) \
    ZYV_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, 0xFFFF, nullptr)

#define IMPLEMENT_DYNCREATE(class_name, base_class_name)           \
    CObject* class_name::CreateObject() { return new class_name; } \
    ZYV_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, 0xFFFF, class_name::CreateObject)

#define STATIC_DOWNCAST(class_name, pobject) (static_cast<class_name*>(pobject))
#define DYNAMIC_DOWNCAST(class_name, pobject)                                                                     \
    (((pobject) != nullptr && (pobject)->IsKindOf(RUNTIME_CLASS(class_name))) ? static_cast<class_name*>(pobject) \
                                                                              : nullptr)

// ---- CObject --------------------------------------------------------------
class CObject {
public:
    static const CRuntimeClass classCObject;
    virtual CRuntimeClass* GetRuntimeClass() const;
    virtual ~CObject() = default;

    BOOL IsKindOf(const CRuntimeClass* pClass) const;
    BOOL IsSerializable() const;
    virtual void AssertValid() const {}

protected:
    CObject() = default;

public:
    // Objects are not copied through CObject (copy what the derived class allows).
    CObject(const CObject&) = delete;
    CObject& operator=(const CObject&) = delete;
};

// ---- diagnostics ----------------------------------------------------------
// ASSERT reports a failed condition on stderr and goes on, as a release build
// of the system would; VERIFY always evaluates its argument.
void AfxAssertFailedLine(LPCSTR lpszFileName, int nLine, LPCSTR lpszExpr);
#ifndef ASSERT
#ifdef NDEBUG
#define ASSERT(f) ((void)0)
#else
#define ASSERT(f) ((f) ? (void)0 : AfxAssertFailedLine(__FILE__, __LINE__, #f))
#endif
#endif
#ifndef VERIFY
#ifdef NDEBUG
#define VERIFY(f) ((void)(f))
#else
#define VERIFY(f) ASSERT(f)
#endif
#endif
#ifndef ASSERT_VALID
#define ASSERT_VALID(pOb) ((void)0)
#endif
#ifndef ASSERT_KINDOF
#define ASSERT_KINDOF(class_name, object) ASSERT((object)->IsKindOf(RUNTIME_CLASS(class_name)))
#endif

// ---- exceptions -----------------------------------------------------------
class CException : public CObject {
    DECLARE_DYNAMIC(CException)
public:
    // bAutoDelete: the object was made with new and Delete() frees it.
    explicit CException(BOOL bAutoDelete = TRUE) : m_bAutoDelete(bAutoDelete) {}
    ~CException() override = default;

    // Frees a heap-made exception; does nothing for one on the stack.
    void Delete();
    // Copies the exception's text (UTF-8, cut at a character boundary, always
    // terminated) into the buffer; FALSE when the exception has no text.
    virtual BOOL GetErrorMessage(LPTSTR lpszError, UINT nMaxError, PUINT pnHelpContext = nullptr) const;
    // Shows the text in a message box (through the message-box hook).
    virtual int ReportError(UINT nType = 0x00000030L /*MB_ICONEXCLAMATION*/, UINT nMessageID = 0) const;

    BOOL m_bAutoDelete;
};

class CSimpleException : public CException {
    DECLARE_DYNAMIC(CSimpleException)
public:
    explicit CSimpleException(BOOL bAutoDelete = TRUE) : CException(bAutoDelete) {}
};

class CMemoryException : public CSimpleException {
    DECLARE_DYNAMIC(CMemoryException)
public:
    explicit CMemoryException(BOOL bAutoDelete = TRUE) : CSimpleException(bAutoDelete) {}
    BOOL GetErrorMessage(LPTSTR lpszError, UINT nMaxError, PUINT pnHelpContext = nullptr) const override;
};

class CNotSupportedException : public CSimpleException {
    DECLARE_DYNAMIC(CNotSupportedException)
public:
    explicit CNotSupportedException(BOOL bAutoDelete = TRUE) : CSimpleException(bAutoDelete) {}
    BOOL GetErrorMessage(LPTSTR lpszError, UINT nMaxError, PUINT pnHelpContext = nullptr) const override;
};

// Thrown for an index or argument out of range (CString::GetAt, CArray::GetAt, ...).
class CInvalidArgException : public CSimpleException {
    DECLARE_DYNAMIC(CInvalidArgException)
public:
    explicit CInvalidArgException(BOOL bAutoDelete = TRUE) : CSimpleException(bAutoDelete) {}
    BOOL GetErrorMessage(LPTSTR lpszError, UINT nMaxError, PUINT pnHelpContext = nullptr) const override;
};

[[noreturn]] void AfxThrowMemoryException();
[[noreturn]] void AfxThrowNotSupportedException();
[[noreturn]] void AfxThrowInvalidArgException();

typedef struct __POSITION {
    int unused;
} * POSITION;
#define BEFORE_START_POSITION ((POSITION)-1L)
