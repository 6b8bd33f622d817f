/*
 * Three byte buffers: a fixed ring, a block that is filled and then read as a whole, and a growing
 * store for received bytes. The first two lock themselves and hand data out by copy. The third has
 * no lock and gives out a pointer into its own block, so its caller must keep other threads out
 * and drop the pointer before the next Append or Free. A ring transfer moves all the requested
 * bytes or none.
 */
#include <zyvisdk/ZyviBuffer.h>

#include <cstring>
#include <new>

// ---- ring of bytes ---------------------------------------------------------------------

CZyviRingBuffer::~CZyviRingBuffer() { delete[] m_pData; }

BOOL CZyviRingBuffer::Create(DWORD capacity) {
    m_lock.Lock();
    delete[] m_pData;
    m_pData = capacity ? new (std::nothrow) BYTE[capacity]() : nullptr;
    m_nCapacity = m_pData ? capacity : 0;
    m_nRead = m_nWrite = 0;
    m_lock.Unlock();
    return m_pData != nullptr;
}

// Runs with the lock held. Taking one capacity off both counters keeps their difference and their
// positions modulo the capacity, while stopping them from growing until they wrap. With capacity
// 8, read 9 and write 12 become 1 and 4: still 3 unread bytes from position 1.
void CZyviRingBuffer::Rebase() {
    if (m_nRead > m_nCapacity && m_nWrite > m_nCapacity) {
        m_nRead -= m_nCapacity;
        m_nWrite -= m_nCapacity;
    }
}

DWORD CZyviRingBuffer::Write(const void* source, DWORD n) {
    if (!source || n == 0) return 0;
    m_lock.Lock();
    if (!m_pData || m_nCapacity + m_nRead - m_nWrite < n) {
        m_lock.Unlock();
        return 0;
    }
    DWORD pos = m_nWrite % m_nCapacity;
    // A span that crosses the end of the block is copied in two parts. With capacity 10, write
    // counter 8 and n 5, two bytes go to position 8 and three to position 0.
    DWORD first = m_nCapacity - pos < n ? m_nCapacity - pos : n;
    memcpy(m_pData + pos, source, first);
    if (first < n) memcpy(m_pData, static_cast<const BYTE*>(source) + first, n - first);
    m_nWrite += n;
    Rebase();
    m_lock.Unlock();
    return n;
}

DWORD CZyviRingBuffer::Read(void* destination, DWORD n) {
    if (!destination || n == 0) return 0;
    m_lock.Lock();
    if (!m_pData || m_nWrite - m_nRead < n) {
        m_lock.Unlock();
        return 0;
    }
    DWORD pos = m_nRead % m_nCapacity;
    DWORD first = m_nCapacity - pos < n ? m_nCapacity - pos : n;
    memcpy(destination, m_pData + pos, first);
    if (first < n) memcpy(static_cast<BYTE*>(destination) + first, m_pData, n - first);
    m_nRead += n;
    Rebase();
    m_lock.Unlock();
    return n;
}

DWORD CZyviRingBuffer::GetFreeRoom() {
    m_lock.Lock();
    DWORD r = m_nCapacity + m_nRead - m_nWrite;
    m_lock.Unlock();
    return r;
}

DWORD CZyviRingBuffer::GetUnread() {
    m_lock.Lock();
    DWORD r = m_nWrite - m_nRead;
    m_lock.Unlock();
    return r;
}

void CZyviRingBuffer::Clear() {
    m_lock.Lock();
    m_nRead = m_nWrite = 0;
    if (m_pData) memset(m_pData, 0, m_nCapacity);
    m_lock.Unlock();
}

void CZyviRingBuffer::TakeBack(DWORD n) {
    if (n == 0) return;
    m_lock.Lock();
    // Asking for more than is unread empties the ring; moving write behind read would turn the
    // unsigned difference into a huge count.
    m_nWrite = (m_nWrite - m_nRead < n) ? m_nRead : m_nWrite - n;
    m_lock.Unlock();
}

// ---- locked buffer ----------------------------------------------------------------------

CZyviLockedBuffer::~CZyviLockedBuffer() { delete[] m_pData; }

BOOL CZyviLockedBuffer::Create(DWORD capacity) {
    m_lock.Lock();
    delete[] m_pData;
    m_pData = capacity ? new (std::nothrow) BYTE[capacity]() : nullptr;
    m_nCapacity = m_pData ? capacity : 0;
    m_nLength = 0;
    m_bOverflow = FALSE;
    m_lock.Unlock();
    return m_pData != nullptr;
}

BOOL CZyviLockedBuffer::Append(const void* source, DWORD n, BOOL growthAllowed) {
    m_lock.Lock();
    // The mark stays until Clear or Create, so a block that lost some bytes is not read as a
    // complete one.
    if (m_bOverflow) {
        m_lock.Unlock();
        return FALSE;
    }
    if (n == 0) {
        m_lock.Unlock();
        return TRUE;
    }
    if (!source) {
        m_lock.Unlock();
        return FALSE;
    }
    // The capacity doubles at most once per call: from 1000 with 900 used, appending 1200 needs
    // 2100 and still overflows at 2000. The upper limit keeps the doubled value within 32 bits.
    if ((unsigned long long)m_nLength + n > m_nCapacity && growthAllowed && m_nCapacity > 0 &&
        m_nCapacity <= 0x7FFFFFFFu) {
        BYTE* grown = new (std::nothrow) BYTE[(size_t)m_nCapacity * 2]();
        if (grown) {
            memcpy(grown, m_pData, m_nLength);
            delete[] m_pData;
            m_pData = grown;
            m_nCapacity *= 2;
        }
    }
    if ((unsigned long long)m_nLength + n > m_nCapacity) {
        m_bOverflow = TRUE;
        m_lock.Unlock();
        return FALSE;
    }
    memcpy(m_pData + m_nLength, source, n);
    m_nLength += n;
    m_lock.Unlock();
    return TRUE;
}

DWORD CZyviLockedBuffer::ReadAll(void* destination, DWORD destinationSize, BOOL clearAfterwards) {
    m_lock.Lock();
    DWORD result = 0;
    // The destination must hold the full capacity, not just the current length, and growth in
    // Append raises that demand. A result of 0 can mean empty, too small or overflowed.
    if (destination && destinationSize >= m_nCapacity && !m_bOverflow) {
        if (m_nLength) memcpy(destination, m_pData, m_nLength);
        result = m_nLength;
    }
    // Clear takes the same lock again, so m_lock has to be re-entrant. The content goes even when
    // nothing was copied.
    if (clearAfterwards) Clear();
    m_lock.Unlock();
    return result;
}

void CZyviLockedBuffer::Clear() {
    m_lock.Lock();
    // Only the bytes up to the length were ever written (the block is made
    // and grown zeroed): zeroing them leaves the whole block zero, without
    // touching megabytes for every frame.
    if (m_pData) memset(m_pData, 0, m_nLength);
    m_nLength = 0;
    m_bOverflow = FALSE;
    m_lock.Unlock();
}

// ---- receive accumulator -------------------------------------------------------------------

BOOL CZyviRecvAccumulator::Append(const void* source, DWORD n) {
    if (!source || n == 0) return FALSE;
    if (!m_pData) {
        m_pData = new (std::nothrow) BYTE[n];
        if (!m_pData) return FALSE;
        m_nCapacity = n;
        m_nRead = m_nWrite = 0;
    } else if (m_nCapacity - m_nWrite < n) {
        // Too little room behind the write position. With capacity 100, read 60, write 90 and n
        // 20, the 30 unread bytes move to the front and the new ones follow at 30; a larger block
        // is made when even that would not fit.
        DWORD unread = m_nWrite - m_nRead;
        if ((unsigned long long)unread + n > 0xFFFFFFFFull) return FALSE;
        if (m_nCapacity < unread + n) {
            BYTE* block = new (std::nothrow) BYTE[unread + n];
            if (!block) return FALSE;
            if (unread) memcpy(block, m_pData + m_nRead, unread);
            delete[] m_pData;
            m_pData = block;
            m_nCapacity = unread + n;
        } else if (unread) {
            memmove(m_pData, m_pData + m_nRead, unread);
        }
        m_nRead = 0;
        m_nWrite = unread;
    }
    memcpy(m_pData + m_nWrite, source, n);
    m_nWrite += n;
    return TRUE;
}

BYTE* CZyviRecvAccumulator::Peek(DWORD* unread) const {
    if (unread) *unread = m_nWrite - m_nRead;
    return m_pData ? m_pData + m_nRead : nullptr;
}

void CZyviRecvAccumulator::Consume(DWORD n) {
    if (!m_pData || n > m_nWrite - m_nRead) return;
    // Zero means drop everything, unread bytes included, and release the block.
    if (n == 0) {
        Free();
        return;
    }
    m_nRead += n;
}

void CZyviRecvAccumulator::Free() {
    delete[] m_pData;
    m_pData = nullptr;
    m_nRead = m_nWrite = m_nCapacity = 0;
}
