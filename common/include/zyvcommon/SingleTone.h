// CSingleTone<T>: the library's reference-counted singleton, and the two
// process services kept in one: counted COM initialisation (CCoInit) and the
// GDI+ start-up token (CGdiPlusStartUp).
//
// Create and Destroy of one instantiation are serialised by one lock, so two
// threads creating the first user at once share one instance.
#pragma once

#include <win/types.h>
#include <win/ole.h>

#include <mutex>

template <class T>
class CSingleTone {
public:
    virtual ~CSingleTone() = default;

    static T* Create() {
        std::lock_guard<std::mutex> g(m_lock);
        ++m_nRef;
        if (!m_pInstance) m_pInstance = new T();
        return m_pInstance;
    }
    static T* GetInstance() { return m_pInstance; }
    static void Destroy() {
        T* gone = nullptr;
        {
            std::lock_guard<std::mutex> g(m_lock);
            if (m_nRef == 0) return;  // unmatched Destroy: nothing to release
            if (--m_nRef == 0) {
                gone = m_pInstance;
                m_pInstance = nullptr;
            }
        }
        // Deleted outside the lock: an instance whose destructor waits for a
        // thread must not block other instantiations' users of this lock.
        delete gone;
    }
    static unsigned int GetRefCount() { return m_nRef; }

protected:
    CSingleTone() = default;

private:
    static inline T* volatile m_pInstance = nullptr;
    static inline unsigned int m_nRef = 0;
    static inline std::mutex m_lock;
};

class CCoInit {
public:
    CCoInit();
    ~CCoInit();

    BOOL CoInitialize(DWORD model, BOOL reinitialize);
    void CoUninitialize(BOOL all);
    int GetRefCount() const { return m_nCount; }
    DWORD GetModel() const { return m_dwModel; }

private:
    DWORD m_dwModel = 0;
    int m_nCount = 0;
};

class CGdiPlusStartUp {
public:
    CGdiPlusStartUp();
    ~CGdiPlusStartUp();
    ULONG_PTR GetToken() const { return m_token; }

private:
    ULONG_PTR m_token = 0;
    Gdiplus::GdiplusStartupInput m_input;
};

class CSTCoInit : public CSingleTone<CCoInit> {};
class CSTGdiPlusStartUp : public CSingleTone<CGdiPlusStartUp> {};
