// Byte buffers, byte FIFOs and bit sets.
//
// CBuffer owns one byte block with an explicit size and capacity; CGrowBuffer
// is a FIFO of bytes made of a chain of CBuffer chunks; CBufferMT and
// CGrowBufferMT carry a CLock that their users hold around each use; CBitset
// keeps its bits in a CBuffer and has a compact serialised form.
// None of these classes locks by itself.
#pragma once

#include <win/types.h>
#include <zyvcommon/Dequeue.h>
#include <zyvcommon/Lock.h>

class CString;

class CBuffer {
public:
    CBuffer();
    explicit CBuffer(int size);
    CBuffer(const void* data, int size);
    CBuffer(CBuffer& other);
    virtual ~CBuffer();

    // The library's one byte-block allocator: blocks taken over by Attach and
    // handed out by Detach come from and go back to these two.
    static void* AllocBlock(int size);
    static void FreeBlock(void* block);

    void SetBuffer(int size);
    void SetBuffer(const void* data, int size);
    void SetBuffer(CBuffer* other);
    CBuffer& operator=(CBuffer& other);
    CBuffer& operator=(const CBuffer& other);
    void InitBuffer(int capacity);
    void UnsetBuffer();

    void AddBuffer(const void* data, int size);
    void AddBuffer(CBuffer* other);
    void AddBuffer(int size);
    void InsertBuffer(const void* data, int size, int position);
    void InsertBuffer(CBuffer* other, int position);
    void InsertBuffer(int size, int position);
    void RemoveBuffer(int count, int position);
    void ResizeBuffer(int size);

    void Attach(void* data, int size);
    void* Detach();
    void MemSet(BYTE value);

    BOOL IsEmpty() const;
    void* GetBuffer() const { return m_pData; }
    operator char*() const { return reinterpret_cast<char*>(m_pData); }
    operator BYTE*() const { return m_pData; }
    int GetSize() const { return m_nSize; }
    int GetCapacity() const { return m_nCapacity; }

    int Find(const void* pattern, int patternLength, int start = 0, int step = 1) const;
    int Find(CBuffer* pattern, int start = 0, int step = 1) const;
    int Find(const CString& text, int start = 0, int step = 1) const;
    // A wide text as its bytes, two per character, without the terminating zero.
    int Find(const WCHAR* text, int start = 0, int step = 1) const;

private:
    void Release();

    BYTE* m_pData = nullptr;
    int m_nSize = 0;
    int m_nCapacity = 0;
};

class CBufferMT : public CBuffer {
public:
    CBufferMT() = default;
    ~CBufferMT() override = default;
    CLock m_lock;
};

class CGrowBuffer : public CDequeue<CBuffer> {
public:
    CGrowBuffer() = default;
    ~CGrowBuffer() override = default;

    void Write(const void* data, int size);
    void Write(CBuffer* buffer);
    int GetWrittenSize() const;
    int Read(void* out, int size, BOOL bRemove);
    int Read(CBuffer* out, BOOL bRemove);
    int Remove(int count);
    int Remove(CBuffer* buffer);
    using CDequeue<CBuffer>::Remove;
};

class CGrowBufferMT : public CGrowBuffer {
public:
    CGrowBufferMT() = default;
    ~CGrowBufferMT() override = default;
    CLock m_lock;
};

class CBitset {
public:
    CBitset();
    CBitset(int count, int initial);
    CBitset(CBuffer& bytes, int count);
    CBitset(const CBitset& other);
    virtual ~CBitset() = default;

    void Init(int count, int initial);
    void Init(CBuffer& bytes, int count);
    void Init(const CBitset& other);
    CBitset& operator=(const CBitset& other);

    BOOL Test(int i) const;
    BOOL operator[](int i) const { return Test(i); }
    CBitset& Set(int i);
    CBitset& Reset(int i);
    CBitset& Flip(int i);
    BOOL Any() const;
    BOOL None() const { return !Any(); }
    int GetCount() const;
    int GetSize() const { return m_nBits; }
    CBuffer& GetBuffer() { return m_bytes; }

    BOOL operator==(const CBitset& other) const;
    BOOL operator!=(const CBitset& other) const { return !(*this == other); }
    CBitset operator&(const CBitset& other) const;
    CBitset operator|(const CBitset& other) const;
    CBitset operator^(const CBitset& other) const;
    CBitset& operator&=(const CBitset& other);
    CBitset& operator|=(const CBitset& other);
    CBitset& operator^=(const CBitset& other);
    CBitset operator~() const;
    // Moves every bit one position up (<<) or down (>>); the argument does not
    // change the distance.
    CBitset operator<<(int) const;
    CBitset operator>>(int) const;
    CBitset& operator<<=(int);
    CBitset& operator>>=(int);

    int Write(void* out, int size) const;
    int Load(const void* in, int size);

private:
    int ByteCount() const { return m_bytes.GetSize(); }
    BYTE* Bytes() const { return static_cast<BYTE*>(m_bytes.GetBuffer()); }
    template <class Op>
    CBitset& Combine(const CBitset& other, Op op);

    CBuffer m_bytes;
    int m_nBits = 0;
};
