/*
 * Keeps a process-wide set of the addresses of live CMemoryChecker objects, so a pointer can be
 * tested without being dereferenced. Both constructors enter the object through Register, the
 * destructor takes it out, and IsValidMemory looks the address up under the same lock.
 */
#include <zyvcommon/MemoryChecker.h>
#include <zyvcommon/Console.h>

#include <atomic>
#include <cinttypes>
#include <mutex>
#include <unordered_set>

namespace {

struct LiveSet {
    std::mutex lock;
    std::unordered_set<const CMemoryChecker*> objects;
};

// Never destroyed: objects with static storage may outlive the set otherwise.
LiveSet& Live() {
    static LiveSet* set = new LiveSet;
    return *set;
}

std::atomic<DWORD> g_nextId{0};

}  // namespace

CMemoryChecker::CMemoryChecker() { Register(); }

// A copy lives at its own address, so it registers itself and draws a new id instead of taking
// over the source's.
CMemoryChecker::CMemoryChecker(const CMemoryChecker&) { Register(); }

void CMemoryChecker::Register() {
    DWORD id;
    // The counter wraps to 0 after 0xFFFFFFFF; that value is skipped, so no object gets id 0.
    do {
        id = ++g_nextId;
    } while (id == 0);
    m_nId = id;
    m_pSelf = this;
    LiveSet& s = Live();
    std::lock_guard<std::mutex> g(s.lock);
    s.objects.insert(this);
}

CMemoryChecker::~CMemoryChecker() {
    {
        LiveSet& s = Live();
        std::lock_guard<std::mutex> g(s.lock);
        s.objects.erase(this);
    }
    m_pSelf = nullptr;
}

BOOL CMemoryChecker::IsValidMemory(const CMemoryChecker* object, int* fault, BOOL trace) {
    if (fault) *fault = 0;
    if (!object) return FALSE;
    BOOL valid;
    {
        LiveSet& s = Live();
        std::lock_guard<std::mutex> g(s.lock);
        valid = s.objects.count(object) ? TRUE : FALSE;
    }
    if (!valid) {
        if (fault) *fault = 1;
        if (trace)
            CConsole::Trace("CMemoryChecker::IsValidMemory( 0x%08" PRIxPTR " ) was Failed.\n",
                            reinterpret_cast<uintptr_t>(object));
    }
    return valid;
}
