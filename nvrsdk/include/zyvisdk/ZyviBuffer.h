// The three byte buffers of the NVR client library: a ring of bytes in which
// live frames are put together, a locked buffer that gathers the fragments of
// recorded frames, and the accumulator in which a connection's receive thread
// collects bytes until whole packets are there.
#pragma once

#include <win/types.h>
#include <zyvcommon/Lock.h>

// Ring of bytes. The read and write counts only grow (both are brought back
// by the capacity once both exceed it); the position of a count is the count
// modulo the capacity. Every operation holds the ring's lock.
class CZyviRingBuffer {
public:
    CZyviRingBuffer() = default;
    ~CZyviRingBuffer();
    CZyviRingBuffer(const CZyviRingBuffer&) = delete;
    CZyviRingBuffer& operator=(const CZyviRingBuffer&) = delete;

    BOOL Create(DWORD capacity);
    // n when all n bytes were written; 0 (nothing written) without source, for
    // n 0 or when fewer than n bytes are free.
    DWORD Write(const void* source, DWORD n);
    // n when n bytes were read; 0 without destination, for n 0 or when fewer
    // than n bytes are unread.
    DWORD Read(void* destination, DWORD n);
    DWORD GetFreeRoom();
    DWORD GetUnread();
    void Clear();
    // Moves the write count back by n, never behind the read count.
    void TakeBack(DWORD n);

    DWORD GetCapacity() const { return m_nCapacity; }
    DWORD GetReadCount() const { return m_nRead; }
    DWORD GetWriteCount() const { return m_nWrite; }

private:
    void Rebase();

    DWORD m_nCapacity = 0;
    DWORD m_nRead = 0;
    DWORD m_nWrite = 0;
    BYTE* m_pData = nullptr;
    CLock m_lock;
};

// Locked buffer with an overflow flag: once an append did not fit, every
// append is refused until the buffer is cleared.
class CZyviLockedBuffer {
public:
    CZyviLockedBuffer() = default;
    virtual ~CZyviLockedBuffer();
    CZyviLockedBuffer(const CZyviLockedBuffer&) = delete;
    CZyviLockedBuffer& operator=(const CZyviLockedBuffer&) = delete;

    BOOL Create(DWORD capacity);
    // 1 when appended; 0 when the overflow flag is set or the bytes do not fit
    // (with growth allowed the capacity is doubled once first).
    BOOL Append(const void* source, DWORD n, BOOL growthAllowed);
    // The content's length, copied to destination; 0 when the destination is
    // missing or smaller than the capacity, or after an overflow. With
    // clearAfterwards the buffer is cleared in every case.
    DWORD ReadAll(void* destination, DWORD destinationSize, BOOL clearAfterwards);
    virtual void Clear();

    DWORD GetCapacity() const { return m_nCapacity; }
    DWORD GetLength() const { return m_nLength; }
    BOOL IsOverflow() const { return m_bOverflow; }

private:
    DWORD m_nCapacity = 0;
    DWORD m_nLength = 0;
    BOOL m_bOverflow = FALSE;
    BYTE* m_pData = nullptr;
    CLock m_lock;
};

// Receive accumulator: owned by one receive thread, no lock.
class CZyviRecvAccumulator {
public:
    CZyviRecvAccumulator() = default;
    ~CZyviRecvAccumulator() { Free(); }
    CZyviRecvAccumulator(const CZyviRecvAccumulator&) = delete;
    CZyviRecvAccumulator& operator=(const CZyviRecvAccumulator&) = delete;

    // 1 when the bytes were appended; 0 without source, for n 0 or when a
    // larger block could not be had (the old block is kept).
    BOOL Append(const void* source, DWORD n);
    // The first unread byte (null when there is no block) and the unread count.
    BYTE* Peek(DWORD* unread) const;
    DWORD GetUnread() const { return m_nWrite - m_nRead; }
    // Drops n unread bytes; n 0 frees the block. More than the unread count: nothing.
    void Consume(DWORD n);
    void Free();

    DWORD GetCapacity() const { return m_nCapacity; }
    DWORD GetReadOffset() const { return m_nRead; }

private:
    BYTE* m_pData = nullptr;
    DWORD m_nRead = 0;
    DWORD m_nWrite = 0;
    DWORD m_nCapacity = 0;
};
