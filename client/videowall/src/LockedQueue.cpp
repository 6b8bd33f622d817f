#include <videowall/LockedQueue.h>

#include <cstring>

CLockedQueue::CLockedQueue() = default;

CLockedQueue::~CLockedQueue() {
    m_lock.Lock(1);
    m_items.clear();
    m_lock.Unlock();
}

bool CLockedQueue::Push(const void* record) {
    if (!record) return false;
    m_lock.Lock(1);
    bool ok = false;
    if (static_cast<int>(m_items.size()) < m_nCapacity) {
        std::unique_ptr<BYTE[]> copy(new BYTE[kRecordSize]);
        std::memcpy(copy.get(), record, kRecordSize);
        m_items.push_back(std::move(copy));
        ok = true;
    }
    m_lock.Unlock();
    return ok;
}

int CLockedQueue::Pop(void* destination) {
    if (!destination) return 0;
    m_lock.Lock(1);
    if (m_items.empty()) {
        m_lock.Unlock();
        return 0;
    }
    std::unique_ptr<BYTE[]> item = std::move(m_items.front());
    m_items.pop_front();
    if (m_items.empty()) m_items.shrink_to_fit();
    m_lock.Unlock();
    std::memcpy(destination, item.get(), kRecordSize);
    return 1;
}

int CLockedQueue::GetCount() {
    m_lock.Lock(1);
    const int n = static_cast<int>(m_items.size());
    m_lock.Unlock();
    return n;
}
