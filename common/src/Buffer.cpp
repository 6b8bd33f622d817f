/*
 * Keeps raw bytes in heap blocks, queues such blocks and packs bits into them. CBuffer owns one
 * malloc block and tracks m_nSize bytes in use out of m_nCapacity. CGrowBuffer appends each write
 * as a separate CBuffer, then reads or removes bytes from the front across block borders. CBitset
 * stores its bits in a CBuffer, m_bytes, beside the bit count m_nBits, and can save and load both
 * as one byte record.
 */
#include <zyvcommon/Buffer.h>
#include <zyvcommon/Utility.h>

#include <mfc/afx.h>

#include <cstdlib>
#include <cstring>
#include <new>

// ---- CBuffer ---------------------------------------------------------------

void* CBuffer::AllocBlock(int size) {
    // Size 0 is answered with nullptr and a failed malloc with std::bad_alloc, so a null result
    // means "no block" and not an error.
    if (size <= 0) return nullptr;
    void* p = std::malloc(static_cast<size_t>(size));
    if (!p) throw std::bad_alloc();
    return p;
}

// Pairs with the malloc in AllocBlock. free accepts null, so an empty buffer needs no test before
// it is released.
void CBuffer::FreeBlock(void* block) { std::free(block); }

CBuffer::CBuffer() = default;
// SetBuffer frees what m_pData holds, so the pointer must already be null when a constructor body
// runs.
CBuffer::CBuffer(int size) { SetBuffer(size); }
CBuffer::CBuffer(const void* data, int size) { SetBuffer(data, size); }
CBuffer::CBuffer(CBuffer& other) { SetBuffer(&other); }
CBuffer::~CBuffer() { Release(); }

void CBuffer::Release() {
    FreeBlock(m_pData);
    m_pData = nullptr;
    m_nSize = m_nCapacity = 0;
}

void CBuffer::SetBuffer(int size) {
    // The old block goes first, so the two are not held at once here; if AllocBlock then throws,
    // the buffer is left empty.
    Release();
    if (size <= 0) return;
    m_pData = static_cast<BYTE*>(AllocBlock(size));
    m_nSize = m_nCapacity = size;
}

void CBuffer::SetBuffer(const void* data, int size) {
    if (size <= 0 || !data) {
        // Without data there is nothing to copy: an empty buffer, or a block
        // of undefined contents as SetBuffer(int) gives.
        if (!data) SetBuffer(size);
        else Release();
        return;
    }
    // Allocating and copying before Release means that a bad_alloc leaves the old contents in
    // place.
    BYTE* block = static_cast<BYTE*>(AllocBlock(size));
    std::memcpy(block, data, static_cast<size_t>(size));  // data may lie in the old block
    Release();
    m_pData = block;
    m_nSize = m_nCapacity = size;
}

void CBuffer::SetBuffer(CBuffer* other) {
    if (other == this) return;
    if (!other || other->IsEmpty()) {
        Release();
        return;
    }
    // Takes over the bytes in use, not the spare room: a source of size 10 and capacity 100 gives
    // a copy whose size and capacity are both 10.
    SetBuffer(other->m_pData, other->m_nSize);
}

CBuffer& CBuffer::operator=(CBuffer& other) {
    SetBuffer(&other);
    return *this;
}

CBuffer& CBuffer::operator=(const CBuffer& other) {
    // The cast is harmless because SetBuffer(CBuffer*) only reads from its argument.
    SetBuffer(const_cast<CBuffer*>(&other));
    return *this;
}

// Reserves room but leaves m_nSize at 0, so IsEmpty stays TRUE and AddBuffer can fill the block
// without allocating until the capacity is used up.
void CBuffer::InitBuffer(int capacity) {
    Release();
    if (capacity > 0) {
        m_pData = static_cast<BYTE*>(AllocBlock(capacity));
        m_nCapacity = capacity;
    }
}

void CBuffer::UnsetBuffer() { Release(); }

// Null data with a positive size still grows the buffer; the added bytes are left unset for the
// caller to fill.
void CBuffer::AddBuffer(const void* data, int size) {
    if (size <= 0) return;
    const int newSize = m_nSize + size;
    // With size 6 and capacity 10, adding 4 bytes fits in place. Adding 5 needs 11, so a block of
    // exactly 11 replaces the old one; no slack is added for later calls.
    if (m_nCapacity >= newSize) {
        if (data) std::memmove(m_pData + m_nSize, data, static_cast<size_t>(size));
    } else {
        BYTE* block = static_cast<BYTE*>(AllocBlock(newSize));
        if (m_nSize) std::memcpy(block, m_pData, static_cast<size_t>(m_nSize));
        if (data) std::memcpy(block + m_nSize, data, static_cast<size_t>(size));
        // The old block may be freed only after both copies, since data can point into it.
        FreeBlock(m_pData);
        m_pData = block;
        m_nCapacity = newSize;
    }
    m_nSize = newSize;
}

void CBuffer::AddBuffer(CBuffer* other) {
    if (!other || other->IsEmpty()) return;
    if (other == this) {
        // Works from a copy, so that the source stays fixed while this buffer grows.
        CBuffer copy(*this);
        AddBuffer(copy.m_pData, copy.m_nSize);
        return;
    }
    AddBuffer(other->m_pData, other->m_nSize);
}

void CBuffer::AddBuffer(int size) { AddBuffer(nullptr, size); }

void CBuffer::InsertBuffer(const void* data, int size, int position) {
    if (size <= 0) return;
    // Positions outside the buffer are clamped: a negative one inserts at the front, one past the
    // end appends.
    if (position < 0) position = 0;
    if (position > m_nSize) position = m_nSize;
    // Data that lies inside this buffer moves with the bytes below: copy it first.
    CBuffer own;
    const BYTE* src = static_cast<const BYTE*>(data);
    if (src && m_pData && src >= m_pData && src < m_pData + m_nCapacity) {
        own.SetBuffer(src, size);
        src = own.m_pData;
    }
    // The tail is what has to move up. With 10 bytes, position 4 and size 3, the 6 bytes at offset
    // 4 go to offset 7 and the size becomes 13.
    const int tail = m_nSize - position;
    if (m_nCapacity < m_nSize + size) {
        BYTE* block = static_cast<BYTE*>(AllocBlock(m_nSize + size));
        if (position) std::memcpy(block, m_pData, static_cast<size_t>(position));
        if (tail) std::memcpy(block + position + size, m_pData + position, static_cast<size_t>(tail));
        FreeBlock(m_pData);
        m_pData = block;
        m_nCapacity = m_nSize + size;
    } else if (tail) {
        // Source and target overlap when the tail is longer than the gap, hence memmove.
        std::memmove(m_pData + position + size, m_pData + position, static_cast<size_t>(tail));
    }
    m_nSize += size;
    // Without a source the gap is left for the caller to fill.
    if (src) std::memcpy(m_pData + position, src, static_cast<size_t>(size));
}

void CBuffer::InsertBuffer(CBuffer* other, int position) {
    if (!other || other->IsEmpty()) return;
    InsertBuffer(other->m_pData, other->m_nSize, position);
}

void CBuffer::InsertBuffer(int size, int position) { InsertBuffer(nullptr, size, position); }

void CBuffer::RemoveBuffer(int count, int position) {
    // Unlike InsertBuffer, a position outside the buffer makes the call do nothing.
    if (IsEmpty() || position < 0 || position > m_nSize || count <= 0) return;
    // Cuts the count at the end of the data: with 10 bytes, position 7 and count 5, only 3 are
    // removed and the size becomes 7. The capacity stays as it was.
    if (count > m_nSize - position) count = m_nSize - position;
    const int tail = m_nSize - position - count;
    if (tail) std::memmove(m_pData + position, m_pData + position + count, static_cast<size_t>(tail));
    m_nSize -= count;
}

void CBuffer::ResizeBuffer(int size) {
    if (size < 0) size = 0;
    // Within the capacity only m_nSize changes and the bytes stay. A larger size goes through
    // SetBuffer, which starts a new block and does not carry the old bytes over.
    if (m_nCapacity >= size) {
        m_nSize = size;
        return;
    }
    SetBuffer(size);
}

// Takes ownership of the block, which must come from malloc because Release passes it to free.
// With a size of 0 or less the pointer is still kept and later freed, though the buffer counts as
// empty.
void CBuffer::Attach(void* data, int size) {
    Release();
    if (!data) return;
    m_pData = static_cast<BYTE*>(data);
    m_nSize = m_nCapacity = size > 0 ? size : 0;
}

// Hands the block to the caller, who must free it with std::free; the buffer is empty afterwards.
void* CBuffer::Detach() {
    void* p = m_pData;
    m_pData = nullptr;
    m_nSize = m_nCapacity = 0;
    return p;
}

void CBuffer::MemSet(BYTE value) {
    // Fills the whole capacity, not just the bytes in use, so reserved room is set as well.
    if (m_pData) std::memset(m_pData, value, static_cast<size_t>(m_nCapacity));
}

// A block that was only reserved with InitBuffer also counts as empty, because its size is 0.
BOOL CBuffer::IsEmpty() const { return !m_pData || m_nSize == 0 || m_nCapacity == 0; }

int CBuffer::Find(const void* pattern, int patternLength, int start, int step) const {
    // CommonUtil::Find takes step before start, the reverse of the order used here.
    return CommonUtil::Find(m_pData, m_nSize, pattern, patternLength, step, start);
}

int CBuffer::Find(CBuffer* pattern, int start, int step) const {
    if (!pattern) return -1;
    return Find(pattern->m_pData, pattern->m_nSize, start, step);
}

int CBuffer::Find(const CString& text, int start, int step) const {
    return Find(static_cast<const char*>(text), text.GetLength(), start, step);
}

int CBuffer::Find(const WCHAR* text, int start, int step) const {
    if (!text) return -1;
    int n = 0;
    while (text[n]) ++n;
    // The length is passed in bytes without the terminator, so two characters of 2 bytes each give
    // 4.
    return Find(text, n * static_cast<int>(sizeof(WCHAR)), start, step);
}

// ---- CGrowBuffer -------------------------------------------------------------

void CGrowBuffer::Write(const void* data, int size) {
    if (size <= 0) return;
    // The new block holds its own copy, so the caller may reuse data at once.
    AddTail(new CBuffer(data, size));
}

void CGrowBuffer::Write(CBuffer* buffer) {
    if (!buffer) return;
    Write(buffer->GetBuffer(), buffer->GetSize());
}

int CGrowBuffer::GetWrittenSize() const {
    int total = 0;
    for (int i = 0; i < GetCount(); ++i) {
        CBuffer* b = GetAt(i);
        if (b) total += b->GetSize();
    }
    return total;
}

// Copies from as many blocks as it takes. With blocks of 4 and 6 bytes and size 7, it copies 4 and
// then 3; with bRemove the 3 unread bytes of the second block remain.
int CGrowBuffer::Read(void* out, int size, BOOL bRemove) {
    if (!out || size <= 0) return 0;
    int copied = 0;
    for (int i = 0; i < GetCount() && copied < size; ++i) {
        CBuffer* b = GetAt(i);
        if (!b || b->GetSize() <= 0) continue;
        int n = b->GetSize();
        if (n > size - copied) n = size - copied;
        std::memcpy(static_cast<BYTE*>(out) + copied, b->GetBuffer(), static_cast<size_t>(n));
        copied += n;
    }
    // Skipped blocks add no bytes, so the copied count is also the count to drop from the front.
    if (bRemove) Remove(copied);
    return copied;
}

int CGrowBuffer::Read(CBuffer* out, BOOL bRemove) {
    if (!out) return 0;
    // The size of out sets how many bytes are wanted. It is not adjusted when fewer arrive, so
    // callers need the returned count.
    return Read(out->GetBuffer(), out->GetSize(), bRemove);
}

int CGrowBuffer::Remove(int count) {
    if (count <= 0) return 0;
    int removed = 0;
    while (GetCount() > 0 && removed < count) {
        CBuffer* b = GetHead();
        const int n = b ? b->GetSize() : 0;
        if (removed + n <= count) {
            RemoveHead();
            removed += n;
        } else {
            // Only part of this block goes. With 4 bytes removed, 6 in the block and 7 requested,
            // keep is 4 + 6 - 7 = 3, and the rest starts at offset 3.
            const int keep = removed + n - count;
            CBuffer rest(static_cast<BYTE*>(b->GetBuffer()) + (n - keep), keep);
            b->SetBuffer(&rest);
            removed = count;
        }
    }
    return removed;
}

int CGrowBuffer::Remove(CBuffer* buffer) { return buffer ? Remove(buffer->GetSize()) : 0; }

// ---- CBitset -----------------------------------------------------------------

CBitset::CBitset() = default;
CBitset::CBitset(int count, int initial) { Init(count, initial); }
CBitset::CBitset(CBuffer& bytes, int count) { Init(bytes, count); }
CBitset::CBitset(const CBitset& other) { Init(other); }

void CBitset::Init(int count, int initial) {
    if (count < 0) count = 0;
    m_nBits = count;
    // Rounds up to whole bytes: 10 bits take 2. SetBuffer leaves the contents undefined, so the
    // clearing that follows is required.
    m_bytes.SetBuffer((count + 7) / 8);
    m_bytes.MemSet(0);
    if (initial) {
        const auto v = static_cast<uint32_t>(initial);
        // The low byte comes first: 0x0305 in a 10-bit set gives the bytes 05 and 03, so bits 0,
        // 2, 8 and 9 are set. A set shorter than 4 bytes takes only the low part.
        for (int i = 0; i < 4 && i < ByteCount(); ++i) Bytes()[i] = static_cast<BYTE>(v >> (8 * i));
    }
}

void CBitset::Init(CBuffer& bytes, int count) {
    Init(count, 0);
    // Source bytes beyond the set are ignored, and a short source leaves the remaining bits 0.
    int n = bytes.GetSize() < ByteCount() ? bytes.GetSize() : ByteCount();
    if (n > 0) std::memcpy(Bytes(), bytes.GetBuffer(), static_cast<size_t>(n));
}

void CBitset::Init(const CBitset& other) {
    if (&other == this) return;
    m_bytes.SetBuffer(const_cast<CBuffer*>(&other.m_bytes));
    m_nBits = other.m_nBits;
}

CBitset& CBitset::operator=(const CBitset& other) {
    Init(other);
    return *this;
}

BOOL CBitset::Test(int i) const {
    if (i < 0 || i >= m_nBits) return FALSE;
    // Bit i lies in byte i / 8 at place i % 8, counted from the lowest: bit 10 is byte 1, mask 4.
    return (Bytes()[i / 8] >> (i % 8)) & 1;
}

CBitset& CBitset::Set(int i) {
    // Index -1 means the whole set, here and in Reset and Flip. Other indexes outside 0 to m_nBits
    // - 1 are ignored.
    if (i == -1) m_bytes.MemSet(0xFF);
    else if (i >= 0 && i < m_nBits) Bytes()[i / 8] |= static_cast<BYTE>(1u << (i % 8));
    return *this;
}

CBitset& CBitset::Reset(int i) {
    if (i == -1) m_bytes.MemSet(0);
    else if (i >= 0 && i < m_nBits) Bytes()[i / 8] &= static_cast<BYTE>(~(1u << (i % 8)));
    return *this;
}

CBitset& CBitset::Flip(int i) {
    if (i == -1) {
        for (int b = 0; b < ByteCount(); ++b) Bytes()[b] = static_cast<BYTE>(~Bytes()[b]);
    } else if (i >= 0 && i < m_nBits) {
        Bytes()[i / 8] ^= static_cast<BYTE>(1u << (i % 8));
    }
    return *this;
}

BOOL CBitset::Any() const {
    for (int b = 0; b < ByteCount(); ++b)
        if (Bytes()[b]) return TRUE;
    return FALSE;
}

int CBitset::GetCount() const {
    int n = 0;
    // Goes bit by bit through Test, so the unused top bits of the last byte, which Set(-1) also
    // fills, are not counted: a full 10-bit set gives 10, not 16.
    for (int i = 0; i < m_nBits; ++i) n += Test(i) ? 1 : 0;
    return n;
}

// Bytes the other set lacks count as 0.
BOOL CBitset::operator==(const CBitset& other) const {
    for (int b = 0; b < ByteCount(); ++b) {
        const BYTE o = b < other.ByteCount() ? other.Bytes()[b] : 0;
        if (Bytes()[b] != o) return FALSE;
    }
    return TRUE;
}

// The size of this set does not change. Bytes the other set lacks count as 0, so &= clears them
// here while |= and ^= leave them alone.
template <class Op>
CBitset& CBitset::Combine(const CBitset& other, Op op) {
    for (int b = 0; b < ByteCount(); ++b) {
        const BYTE o = b < other.ByteCount() ? other.Bytes()[b] : 0;
        Bytes()[b] = static_cast<BYTE>(op(Bytes()[b], o));
    }
    return *this;
}

CBitset& CBitset::operator&=(const CBitset& o) {
    return Combine(o, [](BYTE a, BYTE b) { return a & b; });
}
CBitset& CBitset::operator|=(const CBitset& o) {
    return Combine(o, [](BYTE a, BYTE b) { return a | b; });
}
CBitset& CBitset::operator^=(const CBitset& o) {
    return Combine(o, [](BYTE a, BYTE b) { return a ^ b; });
}
// The compound operator returns a reference to the temporary, and returning by value copies it
// before the temporary is destroyed.
CBitset CBitset::operator&(const CBitset& o) const { return CBitset(*this) &= o; }
CBitset CBitset::operator|(const CBitset& o) const { return CBitset(*this) |= o; }
CBitset CBitset::operator^(const CBitset& o) const { return CBitset(*this) ^= o; }

CBitset CBitset::operator~() const {
    CBitset r(*this);
    r.Flip(-1);
    return r;
}

CBitset& CBitset::operator<<=(int) {
    BYTE carry = 0;
    for (int b = 0; b < ByteCount(); ++b) {
        const BYTE v = Bytes()[b];
        Bytes()[b] = static_cast<BYTE>((v << 1) | carry);
        carry = static_cast<BYTE>(v >> 7);
    }
    return *this;
}

CBitset& CBitset::operator>>=(int) {
    BYTE carry = 0;
    for (int b = ByteCount() - 1; b >= 0; --b) {
        const BYTE v = Bytes()[b];
        Bytes()[b] = static_cast<BYTE>((v >> 1) | (carry << 7));
        carry = v & 1;
    }
    return *this;
}

CBitset CBitset::operator<<(int n) const { return CBitset(*this) <<= n; }
CBitset CBitset::operator>>(int n) const { return CBitset(*this) >>= n; }

// The record is the bit count in 4 bytes, low byte first, followed by the bit bytes. A null out
// only asks for the size, 6 for a 10-bit set; too small a target gives -1 and writes nothing.
int CBitset::Write(void* out, int size) const {
    const int needed = ByteCount() + 4;
    if (!out) return needed;
    if (size < needed) return -1;
    auto* p = static_cast<BYTE*>(out);
    const auto n = static_cast<uint32_t>(m_nBits);
    for (int i = 0; i < 4; ++i) p[i] = static_cast<BYTE>(n >> (8 * i));
    if (ByteCount()) std::memcpy(p + 4, Bytes(), static_cast<size_t>(ByteCount()));
    return needed;
}

// Reads what Write produced and returns the number of bytes used, so a caller can step on to what
// follows. The checks come before Init, so a result of -1 leaves the set unchanged.
int CBitset::Load(const void* in, int size) {
    if (!in || size < 4) return -1;
    const auto* p = static_cast<const BYTE*>(in);
    const uint32_t raw = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    const auto count = static_cast<int32_t>(raw);
    if (count < 0) return -1;
    // 64-bit arithmetic keeps count + 7 from overflowing for a count near the int limit.
    const int64_t needed = (int64_t(count) + 7) / 8 + 4;
    if (size < needed) return -1;
    Init(count, 0);
    if (ByteCount()) std::memcpy(Bytes(), p + 4, static_cast<size_t>(ByteCount()));
    return static_cast<int>(needed);
}
