// The collection classes: growable arrays, POSITION-based lists and hash maps.
//
// Elements are real C++ objects (constructed, copied and destroyed properly).
// An index out of range, or a head/tail taken from an empty list, throws
// CInvalidArgException*. Iterating a map while adding keys to it is not
// supported (the table may grow); changing the values of existing keys is.
#pragma once

#include <mfc/cobject.h>
#include <mfc/cstring.h>
#include <win/types.h>

#include <cstring>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#ifndef AFXAPI
#define AFXAPI
#endif

// ---- element helpers ------------------------------------------------------
template <class TYPE, class ARG_TYPE>
inline BOOL AFXAPI CompareElements(const TYPE* pElement1, const ARG_TYPE* pElement2) {
    // The two element types may differ. A map with CString keys and LPCTSTR arguments compares a
    // CString with a character pointer here, so the pair of types needs a matching operator==.
    // CMap reaches this only after the hashes agree, so keys that compare equal must also hash
    // equal.
    return *pElement1 == *pElement2;
}

namespace zyv::detail {
// Buckets are picked by hash % table size, and keys such as aligned pointers or small numbers
// differ in few bits. The multiplication carries differences upwards only, so the second shift
// brings the high half down again before the cast keeps the low 32 bits. Zero stays zero.
inline UINT MixHash(uint64_t v) {
    v ^= v >> 33;
    v *= 0xff51afd7ed558ccdULL;
    v ^= v >> 33;
    return static_cast<UINT>(v);
}
inline UINT StringHash(const char* p, size_t n) {
    uint64_t h = 1469598103934665603ULL;  // FNV-1a
    for (size_t i = 0; i < n; ++i) {
        // The cast to unsigned char keeps bytes above 127, as in UTF-8 text, from being
        // sign-extended over the upper bits of h where char is signed.
        h ^= static_cast<unsigned char>(p[i]);
        h *= 1099511628211ULL;
    }
    // Folds the high half into the low half, so that the 32-bit result depends on all 64 bits.
    return static_cast<UINT>(h ^ (h >> 32));
}
// Depends on a template argument so that the static_assert in HashKey fails only when its last
// branch is really instantiated. A plain false there could be rejected even without a use.
template <class>
inline constexpr bool kDependentFalse = false;
}  // namespace zyv::detail

// The hash of a map key. Specialise it for a key type of your own:
//   template <> UINT AFXAPI HashKey<const MyKey&>(const MyKey& key) { ... }
template <class ARG_KEY>
inline UINT AFXAPI HashKey(ARG_KEY key) {
    using K = std::remove_cvref_t<ARG_KEY>;
    if constexpr (std::is_same_v<K, CString>) {
        // Hashes the characters by length. The same text passed as a character pointer gives the
        // same value, provided it holds no embedded zero.
        return zyv::detail::StringHash(key.GetString(), static_cast<size_t>(key.GetLength()));
    } else if constexpr (std::is_same_v<K, std::string> || std::is_same_v<K, std::string_view>) {
        return zyv::detail::StringHash(key.data(), key.size());
    } else if constexpr (std::is_same_v<std::decay_t<K>, const char*> || std::is_same_v<std::decay_t<K>, char*>) {
        // A null pointer hashes to 0 and never reaches strlen. This branch must stay ahead of the
        // general pointer branch, which would hash the address instead of the text.
        return key ? zyv::detail::StringHash(key, std::strlen(key)) : 0u;
    } else if constexpr (std::is_integral_v<K> || std::is_enum_v<K>) {
        // Signed keys are sign-extended by the cast, so -1 becomes a value with all 64 bits set
        // before mixing.
        return zyv::detail::MixHash(static_cast<uint64_t>(key));
    } else if constexpr (std::is_pointer_v<K>) {
        return zyv::detail::MixHash(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(key)));
    } else if constexpr (std::is_same_v<K, HWND>) {
        // Reached only when HWND is neither an integer, an enum nor a pointer, since the earlier
        // branches take those.
        return zyv::detail::MixHash(HwndToValue(key));
    } else {
        static_assert(zyv::detail::kDependentFalse<K>, "specialise HashKey for this key type");
        return 0;
    }
}

// ---- CArray ---------------------------------------------------------------
template <class TYPE, class ARG_TYPE = const TYPE&>
class CArray : public CObject {
    // std::vector<bool> packs its elements as bits, so it could not supply the TYPE& and TYPE*
    // results this class hands out.
    static_assert(!std::is_same_v<TYPE, bool>, "use BOOL or BYTE elements");

public:
    CArray() = default;
    ~CArray() override = default;

    INT_PTR GetSize() const noexcept { return static_cast<INT_PTR>(m_data.size()); }
    INT_PTR GetCount() const noexcept { return GetSize(); }
    BOOL IsEmpty() const noexcept { return m_data.empty(); }
    // -1 for an empty array, so a loop running up to and including this index does nothing.
    INT_PTR GetUpperBound() const noexcept { return GetSize() - 1; }

    // New elements are value-initialised (zero for numbers and pointers).
    void SetSize(INT_PTR nNewSize, INT_PTR nGrowBy = -1) {
        if (nNewSize < 0) AfxThrowInvalidArgException();
        // The extra room is reserved only when the current capacity is too small: SetSize(100, 20)
        // on a new array reserves 120 elements and then makes 100. nGrowBy is not remembered for
        // later calls.
        if (nGrowBy > 0 && static_cast<size_t>(nNewSize) > m_data.capacity())
            m_data.reserve(static_cast<size_t>(nNewSize + nGrowBy));
        // Shrinking destroys the elements past the new end. Growing may move the storage, which
        // invalidates references and pointers taken earlier.
        m_data.resize(static_cast<size_t>(nNewSize));
    }
    void FreeExtra() { m_data.shrink_to_fit(); }
    // Destroys the elements but keeps the allocated room for reuse; FreeExtra afterwards asks for
    // it to be released.
    void RemoveAll() noexcept { m_data.clear(); }

    const TYPE& GetAt(INT_PTR nIndex) const { return m_data[Check(nIndex)]; }
    // The reference points into the array's own storage and lasts only until an operation moves,
    // shifts or removes the element.
    TYPE& GetAt(INT_PTR nIndex) { return m_data[Check(nIndex)]; }
    void SetAt(INT_PTR nIndex, ARG_TYPE newElement) { m_data[Check(nIndex)] = newElement; }
    const TYPE& ElementAt(INT_PTR nIndex) const { return GetAt(nIndex); }
    TYPE& ElementAt(INT_PTR nIndex) { return GetAt(nIndex); }
    const TYPE& operator[](INT_PTR nIndex) const { return GetAt(nIndex); }
    TYPE& operator[](INT_PTR nIndex) { return GetAt(nIndex); }
    // Gives null for an empty array, even if room is still reserved.
    const TYPE* GetData() const noexcept { return m_data.empty() ? nullptr : m_data.data(); }
    TYPE* GetData() noexcept { return m_data.empty() ? nullptr : m_data.data(); }

    // Grows the array as needed to set element nIndex.
    void SetAtGrow(INT_PTR nIndex, ARG_TYPE newElement) {
        if (nIndex < 0) AfxThrowInvalidArgException();
        TYPE value(newElement);  // newElement may be an element of this array
        // Elements between the old end and nIndex are value-initialised. With 2 elements and
        // nIndex 5, the size becomes 6, elements 2 to 4 are fresh and element 5 gets the value.
        if (static_cast<size_t>(nIndex) >= m_data.size()) m_data.resize(static_cast<size_t>(nIndex) + 1);
        m_data[static_cast<size_t>(nIndex)] = std::move(value);
    }
    INT_PTR Add(ARG_TYPE newElement) {
        // The copy is made first because newElement may refer to an element of this array, which
        // push_back could move.
        TYPE value(newElement);
        m_data.push_back(std::move(value));
        return GetSize() - 1;
    }
    // Returns the index of the first appended element.
    INT_PTR Append(const CArray& src) {
        INT_PTR old = GetSize();
        if (&src == this) {
            // A vector may not insert a range of its own elements, so appending an array to itself
            // goes through a copy. An array of 3 ends with 6 elements and 3 is returned.
            std::vector<TYPE> copy(m_data);
            m_data.insert(m_data.end(), copy.begin(), copy.end());
        } else {
            m_data.insert(m_data.end(), src.m_data.begin(), src.m_data.end());
        }
        return old;
    }
    void Copy(const CArray& src) {
        if (&src != this) m_data = src.m_data;
    }

    // Inserts nCount copies at nIndex; an index past the end grows the array.
    void InsertAt(INT_PTR nIndex, ARG_TYPE newElement, INT_PTR nCount = 1) {
        if (nIndex < 0 || nCount < 0) AfxThrowInvalidArgException();
        TYPE value(newElement);
        if (static_cast<size_t>(nIndex) >= m_data.size()) {
            // Fills the gap up to nIndex with value-initialised elements; at nIndex equal to the
            // size this changes nothing. With 3 elements, InsertAt(5, x, 2) first grows to 5 and
            // ends with 7.
            m_data.resize(static_cast<size_t>(nIndex));
        }
        m_data.insert(m_data.begin() + nIndex, static_cast<size_t>(nCount), value);
    }
    void InsertAt(INT_PTR nStartIndex, const CArray* pNewArray) {
        if (pNewArray == nullptr || nStartIndex < 0) AfxThrowInvalidArgException();
        // Copied before this array is resized, so that pNewArray may be this array itself.
        std::vector<TYPE> copy(pNewArray->m_data);
        if (static_cast<size_t>(nStartIndex) > m_data.size()) m_data.resize(static_cast<size_t>(nStartIndex));
        m_data.insert(m_data.begin() + nStartIndex, copy.begin(), copy.end());
    }
    void RemoveAt(INT_PTR nIndex, INT_PTR nCount = 1) {
        // nIndex equal to the size is accepted when nCount is 0, and nothing is then removed.
        if (nIndex < 0 || nCount < 0 || nIndex + nCount > GetSize()) AfxThrowInvalidArgException();
        m_data.erase(m_data.begin() + nIndex, m_data.begin() + nIndex + nCount);
    }

    // Iteration in standard form, for range-for.
    TYPE* begin() noexcept { return m_data.data(); }
    TYPE* end() noexcept { return m_data.data() + m_data.size(); }
    const TYPE* begin() const noexcept { return m_data.data(); }
    const TYPE* end() const noexcept { return m_data.data() + m_data.size(); }

private:
    // The bounds are tested while the index is still signed, because a negative one would turn
    // into a huge size_t. With 3 elements, 0 to 2 pass.
    size_t Check(INT_PTR nIndex) const {
        if (nIndex < 0 || nIndex >= GetSize()) AfxThrowInvalidArgException();
        return static_cast<size_t>(nIndex);
    }
    std::vector<TYPE> m_data;
};

// The pointer arrays hold addresses only. Removing an element or destroying the array does not
// delete the object it points to, so the owner must do that separately.
class CObArray : public CArray<CObject*, CObject*> {};
class CPtrArray : public CArray<void*, void*> {};
class CStringArray : public CArray<CString, const CString&> {};
class CDWordArray : public CArray<DWORD, DWORD> {};
class CUIntArray : public CArray<UINT, UINT> {};
class CWordArray : public CArray<WORD, WORD> {};
class CByteArray : public CArray<BYTE, BYTE> {};

// ---- CList ----------------------------------------------------------------
template <class TYPE, class ARG_TYPE = const TYPE&>
class CList : public CObject {
    // Each element lives in its own heap node, and a POSITION is the address of that node.
    // Positions therefore stay valid while other elements are added or removed, and end when their
    // own node is unlinked.
    struct CNode {
        CNode* pNext;
        CNode* pPrev;
        TYPE data;
    };

public:
    // The block size is accepted for source compatibility and ignored, as nodes are allocated one
    // by one.
    explicit CList(INT_PTR /*nBlockSize*/ = 10) {}
    ~CList() override { RemoveAll(); }

    INT_PTR GetCount() const noexcept { return m_nCount; }
    INT_PTR GetSize() const noexcept { return m_nCount; }
    BOOL IsEmpty() const noexcept { return m_nCount == 0; }

    TYPE& GetHead() { return NonEmpty(m_pNodeHead)->data; }
    const TYPE& GetHead() const { return NonEmpty(m_pNodeHead)->data; }
    TYPE& GetTail() { return NonEmpty(m_pNodeTail)->data; }
    const TYPE& GetTail() const { return NonEmpty(m_pNodeTail)->data; }

    TYPE RemoveHead() {
        CNode* node = NonEmpty(m_pNodeHead);
        // The value is moved out before Unlink deletes the node that holds it.
        TYPE value(std::move(node->data));
        Unlink(node);
        return value;
    }
    TYPE RemoveTail() {
        CNode* node = NonEmpty(m_pNodeTail);
        TYPE value(std::move(node->data));
        Unlink(node);
        return value;
    }

    POSITION AddHead(ARG_TYPE newElement) { return Pos(LinkBefore(m_pNodeHead, newElement)); }
    POSITION AddTail(ARG_TYPE newElement) { return Pos(LinkAfter(m_pNodeTail, newElement)); }
    void AddHead(CList* pNewList) {
        if (pNewList == nullptr) AfxThrowInvalidArgException();
        // Walk backwards so the order is kept; copy first in case it is this list.
        std::vector<TYPE> items;
        for (CNode* n = pNewList->m_pNodeHead; n; n = n->pNext) items.push_back(n->data);
        // Adding {3, 4} to the head of {1, 2} puts in 4 and then 3, which gives {3, 4, 1, 2}.
        for (auto it = items.rbegin(); it != items.rend(); ++it) AddHead(*it);
    }
    void AddTail(CList* pNewList) {
        if (pNewList == nullptr) AfxThrowInvalidArgException();
        // Collected first, because adding to the list being walked would keep extending it when
        // pNewList is this list.
        std::vector<TYPE> items;
        for (CNode* n = pNewList->m_pNodeHead; n; n = n->pNext) items.push_back(n->data);
        for (auto& item : items) AddTail(item);
    }
    void RemoveAll() noexcept {
        CNode* n = m_pNodeHead;
        while (n) {
            // The link is read before the node is deleted, as it is part of that node.
            CNode* next = n->pNext;
            delete n;
            n = next;
        }
        m_pNodeHead = m_pNodeTail = nullptr;
        m_nCount = 0;
    }

    POSITION GetHeadPosition() const noexcept { return Pos(m_pNodeHead); }
    POSITION GetTailPosition() const noexcept { return Pos(m_pNodeTail); }
    // The element at rPosition; rPosition moves on (null after the last).
    TYPE& GetNext(POSITION& rPosition) {
        CNode* n = Node(rPosition);
        // The position moves on before the element is returned. A caller that kept the old
        // position can thus remove that element and continue with rPosition.
        rPosition = Pos(n->pNext);
        return n->data;
    }
    const TYPE& GetNext(POSITION& rPosition) const {
        CNode* n = Node(rPosition);
        rPosition = Pos(n->pNext);
        return n->data;
    }
    TYPE& GetPrev(POSITION& rPosition) {
        CNode* n = Node(rPosition);
        rPosition = Pos(n->pPrev);
        return n->data;
    }
    const TYPE& GetPrev(POSITION& rPosition) const {
        CNode* n = Node(rPosition);
        rPosition = Pos(n->pPrev);
        return n->data;
    }
    TYPE& GetAt(POSITION position) { return Node(position)->data; }
    const TYPE& GetAt(POSITION position) const { return Node(position)->data; }
    void SetAt(POSITION pos, ARG_TYPE newElement) { Node(pos)->data = newElement; }
    // Deletes the node, so the position and references to its element must not be used afterwards.
    void RemoveAt(POSITION position) { Unlink(Node(position)); }

    // A null position inserts at the head (InsertBefore) or tail (InsertAfter).
    POSITION InsertBefore(POSITION position, ARG_TYPE newElement) {
        // At a null position the head is passed on. In an empty list that is null too, and
        // LinkBefore then makes the new node both head and tail.
        return Pos(LinkBefore(position ? Node(position) : m_pNodeHead, newElement));
    }
    POSITION InsertAfter(POSITION position, ARG_TYPE newElement) {
        return Pos(LinkAfter(position ? Node(position) : m_pNodeTail, newElement));
    }

    // The first element equal to searchValue after startAfter (from the head
    // when null); null when none.
    POSITION Find(ARG_TYPE searchValue, POSITION startAfter = nullptr) const {
        // The search begins after startAfter, so passing back the last result finds the next match
        // instead of the same one.
        CNode* n = startAfter ? Node(startAfter)->pNext : m_pNodeHead;
        for (; n; n = n->pNext)
            if (CompareElements(&n->data, &searchValue)) return Pos(n);
        return nullptr;
    }
    // The position of element nIndex (0-based); null when out of range.
    POSITION FindIndex(INT_PTR nIndex) const noexcept {
        // An index past the end is answered with null rather than an exception. Valid ones are
        // reached by walking from the head, so the cost grows with nIndex.
        if (nIndex < 0 || nIndex >= m_nCount) return nullptr;
        CNode* n = m_pNodeHead;
        while (nIndex-- > 0) n = n->pNext;
        return Pos(n);
    }

private:
    static POSITION Pos(CNode* n) noexcept { return reinterpret_cast<POSITION>(n); }
    // Refuses null and the start marker. Other values are taken as they are, so a position must
    // come from this list and its node must still exist.
    static CNode* Node(POSITION p) {
        if (p == nullptr || p == BEFORE_START_POSITION) AfxThrowInvalidArgException();
        return reinterpret_cast<CNode*>(p);
    }
    CNode* NonEmpty(CNode* n) const {
        if (n == nullptr) AfxThrowInvalidArgException();
        return n;
    }
    // Links a new node before `next` (null: at the tail end of an empty list).
    CNode* LinkBefore(CNode* next, ARG_TYPE value) {
        // The element is built before a link is changed, so the list stays as it was if allocation
        // or copying throws.
        CNode* n = new CNode{nullptr, nullptr, TYPE(value)};
        if (next == nullptr) {
            // A null next means append. If there is no tail the list is empty and the new node
            // becomes the head as well.
            n->pPrev = m_pNodeTail;
            if (m_pNodeTail) m_pNodeTail->pNext = n;
            else m_pNodeHead = n;
            m_pNodeTail = n;
        } else {
            n->pNext = next;
            // next->pPrev is read here and on the next line before it is overwritten below;
            // reversing this would lose the preceding node.
            n->pPrev = next->pPrev;
            if (next->pPrev) next->pPrev->pNext = n;
            else m_pNodeHead = n;
            next->pPrev = n;
        }
        ++m_nCount;
        return n;
    }
    CNode* LinkAfter(CNode* prev, ARG_TYPE value) {
        // prev is null only when the list is empty, because callers pass the tail or a checked
        // node. LinkBefore then receives a null head and starts the list.
        if (prev == nullptr) return LinkBefore(m_pNodeHead, value);
        return LinkBefore(prev->pNext, value);
    }
    // A missing neighbour means the node is at that end, so head or tail is moved instead. For the
    // only node both become null, which keeps the rule that they are null together exactly when
    // the list is empty.
    void Unlink(CNode* n) noexcept {
        if (n->pPrev) n->pPrev->pNext = n->pNext;
        else m_pNodeHead = n->pNext;
        if (n->pNext) n->pNext->pPrev = n->pPrev;
        else m_pNodeTail = n->pPrev;
        delete n;
        --m_nCount;
    }

    CNode* m_pNodeHead = nullptr;
    CNode* m_pNodeTail = nullptr;
    INT_PTR m_nCount = 0;
};

class CPtrList : public CList<void*, void*> {
public:
    using CList::CList;
};
class CObList : public CList<CObject*, CObject*> {
public:
    using CList::CList;
};
class CStringList : public CList<CString, const CString&> {
public:
    using CList::CList;
};

// ---- CMap -----------------------------------------------------------------
template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
class CMap : public CObject {
public:
    class CPair {
    public:
        // Constant because the bucket and the stored hash were derived from it; a changed key
        // could no longer be found.
        const KEY key;
        VALUE value;

    protected:
        // value() value-initialises, so a number or pointer added through operator[] starts at
        // zero.
        explicit CPair(ARG_KEY keyval) : key(keyval), value() {}
    };

private:
    class CAssoc : public CPair {
    public:
        CAssoc(ARG_KEY keyval, UINT hash) : CPair(keyval), nHashValue(hash) {}
        CAssoc* pNext = nullptr;
        // The full hash is kept so that Rehash and Next can find the bucket without hashing the
        // key again, and so that most unequal keys are dismissed without comparing them.
        UINT nHashValue;
    };

public:
    explicit CMap(INT_PTR /*nBlockSize*/ = 10) {}
    ~CMap() override { RemoveAll(); }

    INT_PTR GetCount() const noexcept { return m_nCount; }
    INT_PTR GetSize() const noexcept { return m_nCount; }
    BOOL IsEmpty() const noexcept { return m_nCount == 0; }

    BOOL Lookup(ARG_KEY key, VALUE& rValue) const {
        // ARG_KEY is given explicitly. Deduction would drop the reference and choose
        // HashKey<MyKey>, passing over a specialisation written for const MyKey&.
        const CAssoc* a = Find(key, HashKey<ARG_KEY>(key));
        if (a == nullptr) return FALSE;
        // rValue is written only on success, so a caller's default survives a missing key.
        rValue = a->value;
        return TRUE;
    }
    const CPair* PLookup(ARG_KEY key) const { return Find(key, HashKey<ARG_KEY>(key)); }
    CPair* PLookup(ARG_KEY key) { return Find(key, HashKey<ARG_KEY>(key)); }

    // The value of key, added (value-initialised) when missing.
    VALUE& operator[](ARG_KEY key) {
        UINT hash = HashKey<ARG_KEY>(key);
        // The hash is worked out once and serves both the search and the insertion. The reference
        // returned survives later growth, since Rehash relinks pairs without moving them.
        if (CAssoc* a = Find(key, hash)) return a->value;
        return Insert(key, hash)->value;
    }
    // An existing key keeps its pair and only the value is replaced.
    void SetAt(ARG_KEY key, ARG_VALUE newValue) { (*this)[key] = newValue; }

    BOOL RemoveKey(ARG_KEY key) {
        // Without buckets the remainder below would divide by zero.
        if (m_pHashTable.empty()) return FALSE;
        UINT hash = HashKey<ARG_KEY>(key);
        // link is the address of the pointer that leads to the current pair, either the bucket
        // itself or the previous pair's pNext. Writing through it removes the first pair and later
        // ones alike.
        CAssoc** link = &m_pHashTable[hash % m_pHashTable.size()];
        for (CAssoc* a = *link; a; link = &a->pNext, a = a->pNext) {
            if (a->nHashValue == hash && CompareElements(&a->key, &key)) {
                *link = a->pNext;
                delete a;
                --m_nCount;
                return TRUE;
            }
        }
        return FALSE;
    }
    void RemoveAll() noexcept {
        for (CAssoc*& head : m_pHashTable) {
            CAssoc* a = head;
            while (a) {
                CAssoc* next = a->pNext;
                delete a;
                a = next;
            }
            // The buckets stay allocated and are only emptied, so the table keeps its size for
            // refilling.
            head = nullptr;
        }
        m_nCount = 0;
    }

    POSITION GetStartPosition() const noexcept { return m_nCount == 0 ? nullptr : reinterpret_cast<POSITION>(First()); }
    void GetNextAssoc(POSITION& rNextPosition, KEY& rKey, VALUE& rValue) const {
        if (rNextPosition == nullptr) AfxThrowInvalidArgException();
        CAssoc* a = reinterpret_cast<CAssoc*>(rNextPosition);
        rKey = a->key;
        rValue = a->value;
        // Moves on before returning, so the pair just delivered may be removed with RemoveKey
        // without harming the iteration. The position is null after the last pair.
        rNextPosition = reinterpret_cast<POSITION>(Next(a));
    }
    const CPair* PGetFirstAssoc() const { return First(); }
    CPair* PGetFirstAssoc() { return First(); }
    const CPair* PGetNextAssoc(const CPair* p) const { return p ? Next(static_cast<const CAssoc*>(p)) : nullptr; }
    // p must be a pair of this map that still exists, because its link and hash are read. To
    // remove pairs during a walk, fetch the next one first.
    CPair* PGetNextAssoc(const CPair* p) { return p ? Next(static_cast<const CAssoc*>(p)) : nullptr; }

    UINT GetHashTableSize() const noexcept { return static_cast<UINT>(m_pHashTable.size()); }
    // Sets the number of buckets; the table also grows by itself as keys are added.
    void InitHashTable(UINT hashSize, BOOL /*bAllocNow*/ = TRUE) {
        if (hashSize == 0) AfxThrowInvalidArgException();
        // Works on a filled map too, and a smaller size merely lengthens the chains. The size is
        // not fixed: with 1 bucket and 2 pairs, the next new key grows the table to 5.
        Rehash(hashSize);
    }

private:
    CAssoc* Find(ARG_KEY key, UINT hash) const {
        if (m_pHashTable.empty()) return nullptr;
        for (CAssoc* a = m_pHashTable[hash % m_pHashTable.size()]; a; a = a->pNext)
            if (a->nHashValue == hash && CompareElements(&a->key, &key)) return a;
        return nullptr;
    }
    // Adds without searching, so the caller must have made sure that the key is absent; otherwise
    // the map would hold it twice.
    CAssoc* Insert(ARG_KEY key, UINT hash) {
        if (m_pHashTable.empty()) Rehash(17);
        else if (static_cast<size_t>(m_nCount) >= m_pHashTable.size() * 2)
            Rehash(static_cast<UINT>(m_pHashTable.size() * 4 + 1));
        CAssoc* a = new CAssoc(key, hash);
        // Taken only after a possible Rehash, which changes both the bucket storage and the
        // remainder.
        CAssoc*& head = m_pHashTable[hash % m_pHashTable.size()];
        a->pNext = head;
        head = a;
        ++m_nCount;
        return a;
    }
    void Rehash(UINT size) {
        // The new table is allocated before a pair is touched, so a failed allocation leaves the
        // map unchanged. size must not be zero.
        std::vector<CAssoc*> table(size, nullptr);
        for (CAssoc* head : m_pHashTable) {
            while (head) {
                CAssoc* next = head->pNext;
                CAssoc*& slot = table[head->nHashValue % size];
                // Pairs are relinked at the front of their new chain, which can change their
                // order. This is why adding keys during an iteration may skip or repeat pairs.
                head->pNext = slot;
                slot = head;
                head = next;
            }
        }
        m_pHashTable.swap(table);
    }
    CAssoc* First() const {
        for (CAssoc* head : m_pHashTable)
            if (head) return head;
        return nullptr;
    }
    CAssoc* Next(const CAssoc* a) const {
        if (a->pNext) return a->pNext;
        // At the end of a chain the search goes on in the buckets after this pair's own, located
        // through its stored hash.
        for (size_t i = a->nHashValue % m_pHashTable.size() + 1; i < m_pHashTable.size(); ++i)
            if (m_pHashTable[i]) return m_pHashTable[i];
        return nullptr;
    }

    std::vector<CAssoc*> m_pHashTable;
    INT_PTR m_nCount = 0;
};

// Keys are stored as CString but passed as LPCTSTR, so lookups compare text and not addresses. The
// pointers held as values are not deleted with the map.
class CMapStringToPtr : public CMap<CString, LPCTSTR, void*, void*> {
public:
    using CMap::CMap;
};
class CMapStringToString : public CMap<CString, LPCTSTR, CString, LPCTSTR> {
public:
    using CMap::CMap;
};
class CMapStringToOb : public CMap<CString, LPCTSTR, CObject*, CObject*> {
public:
    using CMap::CMap;
};
// Keys match by address, whatever the objects pointed to contain.
class CMapPtrToPtr : public CMap<void*, void*, void*, void*> {
public:
    using CMap::CMap;
};
class CMapPtrToWord : public CMap<void*, void*, WORD, WORD> {
public:
    using CMap::CMap;
};
class CMapWordToPtr : public CMap<WORD, WORD, void*, void*> {
public:
    using CMap::CMap;
};
class CMapWordToOb : public CMap<WORD, WORD, CObject*, CObject*> {
public:
    using CMap::CMap;
};

// ---- typed pointer wrappers ----------------------------------------------
template <class BASE_CLASS, class TYPE>
class CTypedPtrArray : public BASE_CLASS {
public:
    TYPE GetAt(INT_PTR nIndex) const { return static_cast<TYPE>(BASE_CLASS::GetAt(nIndex)); }
    // Views the stored slot itself as a TYPE, so that assigning through the reference changes the
    // array. GetAt instead converts a copy of the pointer.
    TYPE& ElementAt(INT_PTR nIndex) { return reinterpret_cast<TYPE&>(BASE_CLASS::ElementAt(nIndex)); }
    void SetAt(INT_PTR nIndex, TYPE ptr) { BASE_CLASS::SetAt(nIndex, ptr); }
    void SetAtGrow(INT_PTR nIndex, TYPE newElement) { BASE_CLASS::SetAtGrow(nIndex, newElement); }
    INT_PTR Add(TYPE newElement) { return BASE_CLASS::Add(newElement); }
    void InsertAt(INT_PTR nIndex, TYPE newElement, INT_PTR nCount = 1) {
        BASE_CLASS::InsertAt(nIndex, newElement, nCount);
    }
    TYPE operator[](INT_PTR nIndex) const { return GetAt(nIndex); }
    TYPE& operator[](INT_PTR nIndex) { return ElementAt(nIndex); }
};

// Adds types to a pointer list without state of its own. The methods hide those of the base rather
// than override them, so calls through a base reference work with the untyped pointers. The hidden
// names include the AddHead and AddTail overloads that take a whole list.
template <class BASE_CLASS, class TYPE>
class CTypedPtrList : public BASE_CLASS {
public:
    using BASE_CLASS::BASE_CLASS;
    TYPE& GetHead() { return reinterpret_cast<TYPE&>(BASE_CLASS::GetHead()); }
    // A const list yields the pointer by value, so its slot cannot be reassigned from here.
    TYPE GetHead() const { return static_cast<TYPE>(BASE_CLASS::GetHead()); }
    TYPE& GetTail() { return reinterpret_cast<TYPE&>(BASE_CLASS::GetTail()); }
    TYPE GetTail() const { return static_cast<TYPE>(BASE_CLASS::GetTail()); }
    TYPE RemoveHead() { return static_cast<TYPE>(BASE_CLASS::RemoveHead()); }
    TYPE RemoveTail() { return static_cast<TYPE>(BASE_CLASS::RemoveTail()); }
    TYPE& GetNext(POSITION& rPosition) { return reinterpret_cast<TYPE&>(BASE_CLASS::GetNext(rPosition)); }
    TYPE GetNext(POSITION& rPosition) const { return static_cast<TYPE>(BASE_CLASS::GetNext(rPosition)); }
    TYPE& GetPrev(POSITION& rPosition) { return reinterpret_cast<TYPE&>(BASE_CLASS::GetPrev(rPosition)); }
    TYPE GetPrev(POSITION& rPosition) const { return static_cast<TYPE>(BASE_CLASS::GetPrev(rPosition)); }
    TYPE& GetAt(POSITION position) { return reinterpret_cast<TYPE&>(BASE_CLASS::GetAt(position)); }
    TYPE GetAt(POSITION position) const { return static_cast<TYPE>(BASE_CLASS::GetAt(position)); }
    void SetAt(POSITION pos, TYPE newElement) { BASE_CLASS::SetAt(pos, newElement); }
    POSITION AddHead(TYPE newElement) { return BASE_CLASS::AddHead(newElement); }
    POSITION AddTail(TYPE newElement) { return BASE_CLASS::AddTail(newElement); }
    POSITION InsertBefore(POSITION position, TYPE newElement) { return BASE_CLASS::InsertBefore(position, newElement); }
    POSITION InsertAfter(POSITION position, TYPE newElement) { return BASE_CLASS::InsertAfter(position, newElement); }
};
