// A plug-in's own object for each session of the manager, under one lock:
// added with the session's next device-session number, found by the
// session, taken out (the session's number cleared) when the session goes.
#pragma once

#include <zyvdpm/ZyvDPM.h>

#include <map>
#include <memory>
#include <mutex>

template <class T>
class CZyvSessionTable {
public:
    ~CZyvSessionTable() { Clear(); }

    void Add(CZyvSession* s, std::unique_ptr<T> object) {
        std::lock_guard<std::mutex> g(m_lock);
        m_map[s] = std::move(object);
        s->SetDeviceSession(++m_nNextId);
    }
    // Null when the session has none.
    T* Find(CZyvSession* s) {
        std::lock_guard<std::mutex> g(m_lock);
        auto it = m_map.find(s);
        return it == m_map.end() ? nullptr : it->second.get();
    }
    // The session's object, out of the table (null when it had none); the
    // caller destroys it outside the lock.
    std::unique_ptr<T> Take(CZyvSession* s) {
        std::unique_ptr<T> object;
        {
            std::lock_guard<std::mutex> g(m_lock);
            auto it = m_map.find(s);
            if (it == m_map.end()) return nullptr;
            object = std::move(it->second);
            m_map.erase(it);
        }
        s->SetDeviceSession(0);
        return object;
    }
    void Clear() {
        std::lock_guard<std::mutex> g(m_lock);
        m_map.clear();
    }

private:
    std::mutex m_lock;
    std::map<CZyvSession*, std::unique_ptr<T>> m_map;
    DWORD m_nNextId = 0;
};
