/*
 * Hands out ids from one atomic counter shared by all lists; copying a list generates as many new
 * ids instead of repeating the source's.
 */
#include "zyvcommon/UniqueID.h"

#include <atomic>

namespace {
std::atomic<unsigned> g_next{0};

int NextId() {
    for (;;) {
        // The mask keeps the id non-negative once the counter passes 0x7FFFFFFF, and 0 is skipped.
        int id = static_cast<int>(++g_next & 0x7FFFFFFFu);
        if (id != 0) return id;
    }
}
}  // namespace

CUniqueID::CUniqueID() { m_list.SetAutoDelete(TRUE); }

CUniqueID::CUniqueID(const CUniqueID& other) {
    m_list.SetAutoDelete(TRUE);
    for (int i = 0; i < other.GetCount(); ++i) Generate();
}

CUniqueID& CUniqueID::operator=(const CUniqueID& other) {
    if (this != &other) {
        m_list.RemoveAll(TRUE);
        for (int i = 0; i < other.GetCount(); ++i) Generate();
    }
    return *this;
}

CUniqueID::~CUniqueID() { m_list.RemoveAll(TRUE); }

int CUniqueID::Generate() {
    int* block = new int(NextId());
    m_list.AddTail(block);
    return *block;
}
