/*
 * Implements a string of UTF-8 bytes whose length and capacity sit in a header directly in front
 * of the characters. Strings that own no memory point at one shared static block, marked by
 * capacity 0, which is neither freed nor written to. Assign and Append build a larger block first
 * and swap it in afterwards, and SetLength keeps the stored length and the terminator in step.
 * Indexes and lengths count bytes, while searches by character set, case changes and reversal move
 * by decoded characters. A locked, process-wide table of texts by ID and conversions to UTF-16 and
 * Windows-1251 complete it.
 */
#include "mfc/cstring.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

#include "mfc/cobject.h"
#include "utf8.h"

using zyv::mfcimpl::DecodeUtf8;
using zyv::mfcimpl::InSet;
using zyv::mfcimpl::PrevChar;

// The block in front of the characters.
struct CString::Header {
    // Bytes in use, without the terminator. Zero bytes inside the text are allowed, since the
    // length is stored and not searched for.
    int nDataLength;
    int nAllocLength;  // characters that fit, without the terminator; 0: the shared empty block
};

namespace {
// Must begin with the same two ints as Header, with data right behind them: header() steps back
// sizeof(Header) from the characters and has to land on nDataLength here too.
struct EmptyBlock {
    int nDataLength = 0;
    int nAllocLength = 0;
    char data[8] = {};
};
EmptyBlock g_empty;

char* EmptyData() { return g_empty.data; }

int CheckedLength(size_t n) {
    // Capping lengths at half of INT_MAX leaves room for the int arithmetic on them. The check is
    // made on size_t, before the narrowing cast could change the value.
    if (n > static_cast<size_t>(INT_MAX / 2)) AfxThrowMemoryException();
    return static_cast<int>(n);
}
}  // namespace

CString::Header* CString::header() const noexcept { return reinterpret_cast<Header*>(m_pszData - sizeof(Header)); }

CString::CString() noexcept : m_pszData(EmptyData()) {}

// Copies are deep: the new string gets its own block, so writing into one string never shows in
// another.
CString::CString(const CString& src) : m_pszData(EmptyData()) { Assign(src.m_pszData, src.GetLength()); }

// Takes over the block and leaves src on the shared empty one, so src stays a usable empty string
// and its destructor frees nothing.
CString::CString(CString&& src) noexcept : m_pszData(src.m_pszData) { src.m_pszData = EmptyData(); }

CString::CString(const char* psz) : m_pszData(EmptyData()) {
    if (psz) Assign(psz, CheckedLength(std::strlen(psz)));
}

CString::CString(const unsigned char* psz) : CString(reinterpret_cast<const char*>(psz)) {}

CString::CString(const char* pch, int nLength) : m_pszData(EmptyData()) {
    if (nLength < 0) AfxThrowInvalidArgException();
    if (pch && nLength > 0) Assign(pch, nLength);
}

CString::CString(char ch, int nRepeat) : m_pszData(EmptyData()) {
    if (nRepeat > 0) {
        Reserve(nRepeat, false);
        std::memset(m_pszData, ch, static_cast<size_t>(nRepeat));
        SetLength(nRepeat);
    }
}

CString::CString(const char16_t* wsz) : m_pszData(EmptyData()) {
    if (wsz) *this = CString(std::string_view(zyv::Utf16ToUtf8(std::u16string_view(wsz))));
}

CString::CString(const char16_t* wsz, int nLength) : m_pszData(EmptyData()) {
    if (wsz && nLength > 0)
        *this = CString(std::string_view(zyv::Utf16ToUtf8(std::u16string_view(wsz, static_cast<size_t>(nLength)))));
}

CString::CString(std::string_view sv) : m_pszData(EmptyData()) { Assign(sv.data(), CheckedLength(sv.size())); }

CString::~CString() {
    // Capacity 0 identifies the shared block, which did not come from malloc and must not reach
    // free.
    if (header()->nAllocLength != 0) std::free(header());
}

// ---- storage ----------------------------------------------------------------
void CString::Reserve(int nLength, bool keep) {
    // Makes sure that this string owns a block for nLength characters. With the shared block it
    // allocates even for 0, which is how GetBuffer() gets writable memory for an empty string.
    // When the present block is large enough it returns at once, and then the old text and length
    // stay, even if keep is false.
    Header* h = header();
    if (nLength < 0) AfxThrowInvalidArgException();
    if (h->nAllocLength != 0 && nLength <= h->nAllocLength) return;
    int alloc = nLength;
    // Growing an owned block by at least half makes repeated appends cheap: with capacity 100, a
    // request for 101 allocates 150. A first allocation gets just what was asked for, but not less
    // than 15. The limit keeps the sum within int.
    if (h->nAllocLength != 0 && alloc < INT_MAX / 4) alloc = std::max(alloc, h->nAllocLength + h->nAllocLength / 2);
    alloc = std::max(alloc, 15);
    auto* nh = static_cast<Header*>(std::malloc(sizeof(Header) + static_cast<size_t>(alloc) + 1));
    if (!nh) AfxThrowMemoryException();
    nh->nAllocLength = alloc;
    nh->nDataLength = keep ? h->nDataLength : 0;
    char* data = reinterpret_cast<char*>(nh + 1);
    if (keep) std::memcpy(data, m_pszData, static_cast<size_t>(h->nDataLength));
    data[nh->nDataLength] = '\0';
    // The old block is released only after its text has been copied, and a failed malloc throws
    // before anything has changed.
    if (h->nAllocLength != 0) std::free(h);
    m_pszData = data;
}

void CString::SetLength(int nLength) {
    // The shared block already has length 0 and a terminator, so setting 0 is a no-op, and other
    // lengths are refused because writing here would alter all empty strings at once. For an owned
    // block the caller must ensure that nLength does not exceed the capacity.
    if (header()->nAllocLength == 0) {
        if (nLength != 0) AfxThrowInvalidArgException();
        return;
    }
    header()->nDataLength = nLength;
    m_pszData[nLength] = '\0';
}

void CString::Assign(const char* pch, int nLength) {
    if (nLength == 0) {
        // Keeps an owned block for later use, unlike Empty(), which gives the memory back.
        SetLength(0);
        return;
    }
    Header* h = header();
    if (h->nAllocLength != 0 && nLength <= h->nAllocLength) {
        std::memmove(m_pszData, pch, static_cast<size_t>(nLength));  // pch may lie in this buffer
        SetLength(nLength);
        return;
    }
    // The old block stays alive until fresh, which holds it after the swap, goes out of scope. So
    // pch may point into the old text, and if allocation throws, this string is unchanged.
    CString fresh;
    fresh.Reserve(nLength, false);
    std::memcpy(fresh.m_pszData, pch, static_cast<size_t>(nLength));
    fresh.SetLength(nLength);
    std::swap(m_pszData, fresh.m_pszData);
}

int CString::GetLength() const noexcept { return header()->nDataLength; }
int CString::GetAllocLength() const noexcept { return header()->nAllocLength; }

void CString::Empty() {
    if (header()->nAllocLength != 0) std::free(header());
    m_pszData = EmptyData();
}

// ---- assignment -------------------------------------------------------------
CString& CString::operator=(const CString& src) {
    if (this != &src) Assign(src.m_pszData, src.GetLength());
    return *this;
}

CString& CString::operator=(CString&& src) noexcept {
    // Without this test a self-move would end in src.Empty() and lose the text.
    if (this != &src) {
        std::swap(m_pszData, src.m_pszData);
        src.Empty();
    }
    return *this;
}

CString& CString::operator=(const char* psz) {
    if (psz) Assign(psz, CheckedLength(std::strlen(psz)));
    else SetLength(0);
    return *this;
}

CString& CString::operator=(const unsigned char* psz) { return *this = reinterpret_cast<const char*>(psz); }

CString& CString::operator=(char ch) {
    Assign(&ch, 1);
    return *this;
}

CString& CString::operator=(const char16_t* wsz) { return *this = CString(wsz); }

CString& CString::operator=(std::string_view sv) {
    Assign(sv.data(), CheckedLength(sv.size()));
    return *this;
}

void CString::Append(const char* pch, int nLength) {
    if (nLength < 0) AfxThrowInvalidArgException();
    if (pch == nullptr || nLength == 0) return;
    int old = GetLength();
    int total = CheckedLength(static_cast<size_t>(old) + static_cast<size_t>(nLength));
    if (header()->nAllocLength != 0 && total <= header()->nAllocLength) {
        // Appending a string to itself works here: the source lies below old and is moved behind
        // it. The old terminator is overwritten, and SetLength writes a new one.
        std::memmove(m_pszData + old, pch, static_cast<size_t>(nLength));
        SetLength(total);
        return;
    }
    CString fresh;
    fresh.Reserve(total, false);
    std::memcpy(fresh.m_pszData, m_pszData, static_cast<size_t>(old));
    std::memcpy(fresh.m_pszData + old, pch, static_cast<size_t>(nLength));  // pch may be ours: copy before freeing
    fresh.SetLength(total);
    std::swap(m_pszData, fresh.m_pszData);
}

void CString::Append(const char* psz) {
    if (psz) Append(psz, CheckedLength(std::strlen(psz)));
}
void CString::Append(const CString& str) { Append(str.m_pszData, str.GetLength()); }
void CString::AppendChar(char ch) { Append(&ch, 1); }

CString& CString::operator+=(const CString& str) {
    Append(str);
    return *this;
}
CString& CString::operator+=(const char* psz) {
    Append(psz);
    return *this;
}
CString& CString::operator+=(char ch) {
    AppendChar(ch);
    return *this;
}
CString& CString::operator+=(std::string_view sv) {
    Append(sv.data(), CheckedLength(sv.size()));
    return *this;
}

CString operator+(const CString& a, const CString& b) {
    CString r;
    // Reserves for both parts at once, so the two appends below need no second allocation.
    r.Preallocate(a.GetLength() + b.GetLength());
    r += a;
    r += b;
    return r;
}
CString operator+(const CString& a, const char* b) {
    CString r(a);
    r += b;
    return r;
}
CString operator+(const char* a, const CString& b) {
    CString r(a);
    r += b;
    return r;
}
CString operator+(const CString& a, char b) {
    CString r(a);
    r += b;
    return r;
}
CString operator+(char a, const CString& b) {
    CString r(a);
    r += b;
    return r;
}
CString operator+(CString&& a, const CString& b) {
    // Reuses the block of the temporary on the left, so a chain such as a + b + c keeps extending
    // one buffer instead of copying the text at each step.
    CString r(std::move(a));
    r += b;
    return r;
}
CString operator+(CString&& a, const char* b) {
    CString r(std::move(a));
    r += b;
    return r;
}
CString operator+(CString&& a, char b) {
    CString r(std::move(a));
    r += b;
    return r;
}

// ---- access -----------------------------------------------------------------
char CString::GetAt(int iChar) const {
    // The index equal to the length is allowed and reads the terminator. SetAt refuses it, which
    // protects the terminator and, as an empty string then has no valid index, the shared block.
    if (iChar < 0 || iChar > GetLength()) AfxThrowInvalidArgException();
    return m_pszData[iChar];
}

void CString::SetAt(int iChar, char ch) {
    if (iChar < 0 || iChar >= GetLength()) AfxThrowInvalidArgException();
    m_pszData[iChar] = ch;
}

std::u16string CString::ToUtf16() const { return zyv::Utf8ToUtf16(View()); }

char* CString::GetBuffer() { return GetBuffer(0); }

char* CString::GetBuffer(int nMinBufLength) {
    if (nMinBufLength < 0) AfxThrowInvalidArgException();
    // Asking for at least the current length with keep set preserves the text. The caller may then
    // write up to the capacity, but the stored length does not follow, so ReleaseBuffer has to be
    // called before other methods rely on it. The pointer is good until the block is replaced or
    // freed.
    Reserve(std::max(nMinBufLength, GetLength()), true);
    return m_pszData;
}

char* CString::GetBufferSetLength(int nNewLength) {
    // This call guarantees an owned block even for length 0. When the string grows, the bytes past
    // the old text are not initialized and are the caller's to fill.
    GetBuffer(nNewLength);
    SetLength(nNewLength);
    return m_pszData;
}

void CString::ReleaseBuffer(int nNewLength) {
    int alloc = header()->nAllocLength;
    if (alloc == 0) {
        if (nNewLength > 0) AfxThrowInvalidArgException();
        return;
    }
    // A negative length means measuring up to the first zero byte. The search is bounded by the
    // capacity, so a buffer filled completely without a terminator yields the full capacity, and
    // SetLength then adds the terminator in the extra byte.
    if (nNewLength < 0) nNewLength = static_cast<int>(strnlen(m_pszData, static_cast<size_t>(alloc)));
    if (nNewLength > alloc) AfxThrowInvalidArgException();
    SetLength(nNewLength);
}

char* CString::LockBuffer() { return GetBuffer(); }

void CString::FreeExtra() {
    if (header()->nAllocLength == 0) return;
    if (GetLength() == 0) {
        Empty();
        return;
    }
    if (header()->nAllocLength > GetLength()) {
        // A new string starts on the shared block, so Reserve does not apply the growth by half
        // and allocates the length itself, or 15 if that is larger. The oversized block leaves
        // with fresh.
        CString fresh(m_pszData, GetLength());
        std::swap(m_pszData, fresh.m_pszData);
    }
}

void CString::Preallocate(int nLength) { Reserve(std::max(nLength, GetLength()), true); }

void CString::Truncate(int nNewLength) {
    if (nNewLength < 0 || nNewLength > GetLength()) AfxThrowInvalidArgException();
    SetLength(nNewLength);
}

// ---- formatting -------------------------------------------------------------
namespace {
std::string FormatToString(const char* pszFormat, va_list args) {
    if (pszFormat == nullptr) AfxThrowInvalidArgException();
    va_list copy;
    // vsnprintf uses up the argument list it is given, so each pass works on its own copy and args
    // stays intact for the second one.
    va_copy(copy, args);
    char small[256];
    int n = std::vsnprintf(small, sizeof small, pszFormat, copy);
    va_end(copy);
    if (n < 0) AfxThrowInvalidArgException();
    // The result n excludes the terminator, so 255 characters still fit in the 256-byte buffer,
    // while 256 need the second pass with a string of the exact size.
    if (static_cast<size_t>(n) < sizeof small) return std::string(small, static_cast<size_t>(n));
    std::string out(static_cast<size_t>(n), '\0');
    va_copy(copy, args);
    std::vsnprintf(out.data(), out.size() + 1, pszFormat, copy);
    va_end(copy);
    return out;
}
}  // namespace

// The text is complete in a separate string before it is assigned, so an argument may point at
// this string's own characters. The same holds for AppendFormatV.
void CString::FormatV(const char* pszFormat, va_list args) {
    *this = std::string_view(FormatToString(pszFormat, args));
}

void CString::AppendFormatV(const char* pszFormat, va_list args) {
    *this += std::string_view(FormatToString(pszFormat, args));
}

void CString::FormatRaw(const char* pszFormat, ...) {
    va_list args;
    va_start(args, pszFormat);
    try {
        FormatV(pszFormat, args);
    } catch (...) {
        // Formatting can throw, and va_end has to run on that path as well before the exception
        // goes on.
        va_end(args);
        throw;
    }
    va_end(args);
}

void CString::AppendFormatRaw(const char* pszFormat, ...) {
    va_list args;
    va_start(args, pszFormat);
    try {
        AppendFormatV(pszFormat, args);
    } catch (...) {
        va_end(args);
        throw;
    }
    va_end(args);
}

// ---- extraction -------------------------------------------------------------
CString CString::Left(int nCount) const {
    nCount = std::clamp(nCount, 0, GetLength());
    return CString(m_pszData, nCount);
}

CString CString::Right(int nCount) const {
    nCount = std::clamp(nCount, 0, GetLength());
    return CString(m_pszData + GetLength() - nCount, nCount);
}

CString CString::Mid(int iFirst) const { return Mid(iFirst, GetLength()); }

CString CString::Mid(int iFirst, int nCount) const {
    int len = GetLength();
    iFirst = std::clamp(iFirst, 0, len);
    // The start is clamped first, so that len - iFirst cannot be negative. With length 5, Mid(3,
    // 10) becomes start 3 and count 2, and Mid(9, 1) gives an empty string. Mid(iFirst) relies on
    // this by passing the whole length as the count.
    nCount = std::clamp(nCount, 0, len - iFirst);
    return CString(m_pszData + iFirst, nCount);
}

namespace {
// Bytes at the start of [p, end) whose characters are (or are not) in set.
int SpanChars(const char* p, const char* end, const char* set, bool including) {
    const char* start = p;
    while (p < end) {
        char32_t cp;
        size_t n = DecodeUtf8(p, end, cp);
        if (InSet(cp, set) != including) break;
        p += n;
    }
    return static_cast<int>(p - start);
}
}  // namespace

CString CString::SpanIncluding(const char* pszCharSet) const {
    return Left(SpanChars(m_pszData, m_pszData + GetLength(), pszCharSet, true));
}

CString CString::SpanExcluding(const char* pszCharSet) const {
    return Left(SpanChars(m_pszData, m_pszData + GetLength(), pszCharSet, false));
}

// Returns the next token and moves iStart past it; -1 in iStart, not an empty result, marks the
// end. Leading delimiters are skipped, so no empty tokens come out. For "a,b" with ",", the calls
// give "a" with iStart 2, "b" with iStart 4, then an empty string with iStart -1.
CString CString::Tokenize(const char* pszTokens, int& iStart) const {
    int len = GetLength();
    if (iStart < 0) AfxThrowInvalidArgException();
    if (pszTokens == nullptr || *pszTokens == '\0') {
        if (iStart < len) {
            CString rest = Mid(iStart);
            iStart = len;  // the next call ends the loop
            return rest;
        }
    } else if (iStart < len) {
        const char* end = m_pszData + len;
        int skip = SpanChars(m_pszData + iStart, end, pszTokens, true);
        if (iStart + skip < len) {
            int from = iStart + skip;
            int count = SpanChars(m_pszData + from, end, pszTokens, false);
            int next = from + count;
            if (next < len) {
                char32_t cp;
                next += static_cast<int>(DecodeUtf8(m_pszData + next, end, cp));  // past the whole delimiter
            } else {
                next = len + 1;
            }
            iStart = next;
            return Mid(from, count);
        }
    }
    iStart = -1;
    return CString();
}

// ---- searching --------------------------------------------------------------
int CString::Find(char ch, int iStart) const {
    int len = GetLength();
    if (iStart < 0) iStart = 0;
    if (iStart >= len) return -1;
    const void* p = std::memchr(m_pszData + iStart, static_cast<unsigned char>(ch), static_cast<size_t>(len - iStart));
    return p ? static_cast<int>(static_cast<const char*>(p) - m_pszData) : -1;
}

int CString::Find(const char* pszSub, int iStart) const {
    int len = GetLength();
    if (pszSub == nullptr) return -1;
    if (iStart < 0) iStart = 0;
    // A start equal to the length is accepted, unlike in the search for a single char, so an empty
    // pszSub is found there. It matches at iStart in general.
    if (iStart > len) return -1;
    size_t n = std::strlen(pszSub);
    std::string_view hay(m_pszData + iStart, static_cast<size_t>(len - iStart));
    size_t pos = hay.find(std::string_view(pszSub, n));
    return pos == std::string_view::npos ? -1 : iStart + static_cast<int>(pos);
}

int CString::ReverseFind(char ch) const {
    for (int i = GetLength() - 1; i >= 0; --i)
        if (m_pszData[i] == ch) return i;
    return -1;
}

int CString::FindOneOf(const char* pszCharSet) const {
    // The span of characters outside the set ends at the first one inside it; a span over the
    // whole text means there was none.
    int n = SpanChars(m_pszData, m_pszData + GetLength(), pszCharSet, false);
    return n < GetLength() ? n : -1;
}

// ---- changing ---------------------------------------------------------------
int CString::Replace(char chOld, char chNew) {
    int count = 0;
    if (chOld == chNew) return 0;
    for (int i = 0; i < GetLength(); ++i)
        if (m_pszData[i] == chOld) {
            m_pszData[i] = chNew;
            ++count;
        }
    return count;
}

int CString::Replace(const char* pszOld, const char* pszNew) {
    if (pszOld == nullptr || *pszOld == '\0') return 0;
    std::string_view from(pszOld);
    std::string_view to(pszNew ? pszNew : "");
    std::string_view text = View();
    // Matches are taken from left to right without overlap, and inserted text is not searched
    // again: replacing "aa" by "b" in "aaa" gives "ba" and returns 1. The result is built apart
    // because text views this string's own buffer.
    std::string out;
    int count = 0;
    size_t pos = 0;
    for (;;) {
        size_t hit = text.find(from, pos);
        if (hit == std::string_view::npos) break;
        out.append(text.substr(pos, hit - pos));
        out.append(to);
        pos = hit + from.size();
        ++count;
    }
    if (count) {
        out.append(text.substr(pos));
        *this = std::string_view(out);
    }
    return count;
}

int CString::Remove(char ch) {
    int len = GetLength();
    int w = 0;
    for (int r = 0; r < len; ++r)
        if (m_pszData[r] != ch) m_pszData[w++] = m_pszData[r];
    if (w != len) SetLength(w);
    return len - w;
}

int CString::Insert(int iIndex, char ch) { return Insert(iIndex, std::string(1, ch).c_str()); }

int CString::Insert(int iIndex, const char* psz) {
    int len = GetLength();
    iIndex = std::clamp(iIndex, 0, len);
    if (psz && *psz) {
        // Working on a copy allows psz to point into this string. A null or empty psz leaves the
        // text as it was.
        std::string s(View());
        s.insert(static_cast<size_t>(iIndex), psz);
        *this = std::string_view(s);
    }
    return GetLength();
}

int CString::Delete(int iIndex, int nCount) {
    int len = GetLength();
    if (iIndex < 0) iIndex = 0;
    if (nCount < 0) nCount = 0;
    if (iIndex >= len) return len;
    // Compares with len - iIndex, since iIndex + nCount could overflow for a huge nCount. With
    // length 10, Delete(7, 5) removes 3 bytes and leaves 7.
    if (nCount > len - iIndex) nCount = len - iIndex;
    if (nCount > 0) {
        std::memmove(m_pszData + iIndex, m_pszData + iIndex + nCount, static_cast<size_t>(len - iIndex - nCount));
        SetLength(len - nCount);
    }
    return GetLength();
}

namespace {
// These are all ASCII, so the plain trims can go byte by byte without cutting a multi-byte
// character. Their cast to unsigned char keeps bytes from 0x80 up from turning into huge values by
// sign extension.
bool IsBlank(char32_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
}  // namespace

CString& CString::TrimLeft() {
    int n = 0;
    while (n < GetLength() && IsBlank(static_cast<unsigned char>(m_pszData[n]))) ++n;
    Delete(0, n);
    return *this;
}

CString& CString::TrimRight() {
    int n = GetLength();
    while (n > 0 && IsBlank(static_cast<unsigned char>(m_pszData[n - 1]))) --n;
    SetLength(n);
    return *this;
}

CString& CString::TrimLeft(char chTarget) {
    int n = 0;
    while (n < GetLength() && m_pszData[n] == chTarget) ++n;
    Delete(0, n);
    return *this;
}

CString& CString::TrimRight(char chTarget) {
    int n = GetLength();
    while (n > 0 && m_pszData[n - 1] == chTarget) --n;
    SetLength(n);
    return *this;
}

CString& CString::TrimLeft(const char* pszTargets) {
    if (pszTargets && *pszTargets) Delete(0, SpanChars(m_pszData, m_pszData + GetLength(), pszTargets, true));
    return *this;
}

CString& CString::TrimRight(const char* pszTargets) {
    if (pszTargets == nullptr || *pszTargets == '\0') return *this;
    const char* begin = m_pszData;
    const char* end = m_pszData + GetLength();
    while (end > begin) {
        // Steps back a whole character at a time, because a target may take several bytes and
        // comparing single bytes could cut one in half.
        const char* p = PrevChar(begin, end);
        char32_t cp;
        DecodeUtf8(p, end, cp);
        if (!InSet(cp, pszTargets)) break;
        end = p;
    }
    SetLength(static_cast<int>(end - begin));
    return *this;
}

// Trimming the right end first leaves fewer bytes for TrimLeft to move.
CString& CString::Trim() { return TrimRight().TrimLeft(); }
CString& CString::Trim(char chTarget) { return TrimRight(chTarget).TrimLeft(chTarget); }
CString& CString::Trim(const char* pszTargets) { return TrimRight(pszTargets).TrimLeft(pszTargets); }

CString& CString::MakeUpper() {
    *this =
        std::string_view(zyv::mfcimpl::MapChars(m_pszData, static_cast<size_t>(GetLength()), zyv::mfcimpl::ToUpper));
    return *this;
}

CString& CString::MakeLower() {
    *this =
        std::string_view(zyv::mfcimpl::MapChars(m_pszData, static_cast<size_t>(GetLength()), zyv::mfcimpl::ToLower));
    return *this;
}

CString& CString::MakeReverse() {
    std::string out;
    out.reserve(static_cast<size_t>(GetLength()));
    const char* begin = m_pszData;
    const char* end = m_pszData + GetLength();
    while (end > begin) {
        const char* p = PrevChar(begin, end);
        // The bytes within a character keep their order; only the characters change places. The
        // bytes 61 C3 A9 become C3 A9 61.
        out.append(p, static_cast<size_t>(end - p));
        end = p;
    }
    *this = std::string_view(out);
    return *this;
}

// ---- comparison -------------------------------------------------------------
namespace {
int Sign(int v) { return (v > 0) - (v < 0); }

int CompareBytes(std::string_view a, std::string_view b) {
    size_t n = std::min(a.size(), b.size());
    // memcmp compares unsigned bytes, which for valid UTF-8 is also the order of the code points.
    // If the common part is equal, the shorter text comes first, so "ab" is less than "abc".
    int c = n ? std::memcmp(a.data(), b.data(), n) : 0;
    if (c) return Sign(c);
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

int CompareFolded(std::string_view a, std::string_view b) {
    const char* pa = a.data();
    const char* ea = pa + a.size();
    const char* pb = b.data();
    const char* eb = pb + b.size();
    while (pa < ea && pb < eb) {
        char32_t ca, cb;
        pa += DecodeUtf8(pa, ea, ca);
        pb += DecodeUtf8(pb, eb, cb);
        // Both sides are folded character by character, without building lowered copies, and the
        // first difference decides. If one text ends first, it is the smaller.
        ca = zyv::mfcimpl::ToLower(ca);
        cb = zyv::mfcimpl::ToLower(cb);
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    return (pa < ea) ? 1 : (pb < eb ? -1 : 0);
}

locale_t CollateLocale() {
    // Created once, on the first call, and kept for the life of the process. The user's locale is
    // tried before C.UTF-8; if both fail the value is 0, and CollateStrings falls back to byte
    // order.
    static locale_t loc = [] {
        locale_t l = newlocale(LC_COLLATE_MASK, "", static_cast<locale_t>(0));
        if (!l) l = newlocale(LC_COLLATE_MASK, "C.UTF-8", static_cast<locale_t>(0));
        return l;
    }();
    return loc;
}

int CollateStrings(const char* a, const char* b) {
    // strcoll_l reads up to the first zero byte, so unlike Compare, collation ignores what follows
    // a zero inside the text.
    if (locale_t l = CollateLocale()) return Sign(strcoll_l(a, b, l));
    return Sign(std::strcmp(a, b));
}
}  // namespace

int CString::Compare(const char* psz) const { return CompareBytes(View(), psz ? psz : ""); }

int CString::CompareNoCase(const char* psz) const { return CompareFolded(View(), psz ? psz : ""); }

int CString::Collate(const char* psz) const { return CollateStrings(m_pszData, psz ? psz : ""); }

int CString::CollateNoCase(const char* psz) const {
    CString a(*this), b(psz);
    a.MakeLower();
    b.MakeLower();
    return CollateStrings(a, b);
}

bool operator==(const CString& a, const CString& b) noexcept { return a.View() == b.View(); }
bool operator==(const CString& a, const char* b) noexcept { return a.View() == std::string_view(b ? b : ""); }
std::strong_ordering operator<=>(const CString& a, const CString& b) noexcept {
    return CompareBytes(a.View(), b.View()) <=> 0;
}
std::strong_ordering operator<=>(const CString& a, const char* b) noexcept {
    return CompareBytes(a.View(), b ? b : "") <=> 0;
}

// ---- string table -----------------------------------------------------------
namespace {
struct StringTable {
    // Lookups share the lock, while registering and clearing take it exclusively.
    std::shared_mutex lock;
    std::unordered_map<UINT, std::string> texts;
};
StringTable& Table() {
    static StringTable* table = new StringTable;  // lives until exit, for late callers
    return *table;
}
}  // namespace

BOOL CString::LoadString(UINT nID) {
    std::string text;
    // On an unknown ID the string keeps its previous text.
    if (!zyv::LookupString(nID, text)) return FALSE;
    *this = std::string_view(text);
    return TRUE;
}

int AfxLoadString(UINT nID, LPSTR lpszBuf, UINT nMaxBuf) {
    if (lpszBuf == nullptr || nMaxBuf == 0) return 0;
    std::string text;
    if (!zyv::LookupString(nID, text)) {
        lpszBuf[0] = '\0';
        return 0;
    }
    // nMaxBuf includes the terminator, hence the 1 taken off. The return value is the number of
    // bytes copied, so 0 can mean an unknown ID or an empty text.
    size_t n = zyv::Utf8CutLength(text.data(), text.size(), nMaxBuf - 1);
    std::memcpy(lpszBuf, text.data(), n);
    lpszBuf[n] = '\0';
    return static_cast<int>(n);
}

namespace zyv {

void RegisterStringTable(const StringTableEntry* entries, size_t count) {
    auto& t = Table();
    std::unique_lock guard(t.lock);
    // Texts are copied into the table, and a repeated ID replaces the earlier text. A null text is
    // stored as an empty one, so looking it up still succeeds.
    for (size_t i = 0; i < count; ++i) t.texts[entries[i].id] = entries[i].text ? entries[i].text : "";
}

void ClearStringTable() {
    auto& t = Table();
    std::unique_lock guard(t.lock);
    t.texts.clear();
}

bool LookupString(UINT id, std::string& text) {
    auto& t = Table();
    std::shared_lock guard(t.lock);
    auto it = t.texts.find(id);
    if (it == t.texts.end()) return false;
    // Copied while the lock is held, so the caller's text stays valid if the table is cleared or
    // changed afterwards.
    text = it->second;
    return true;
}

// ---- UTF-8 helpers ----------------------------------------------------------
std::u16string Utf8ToUtf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        char32_t cp;
        p += DecodeUtf8(p, end, cp);
        if (cp >= mfcimpl::kInvalid) cp = 0xFFFD;
        if (cp >= 0x10000) {
            // Characters above 0xFFFF need a surrogate pair. U+1F600 leaves 0xF600 here; its upper
            // bits 0x3D give 0xD83D, and its lower ten bits 0x200 give 0xDE00.
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

namespace {
// Windows-1251 bytes 0x80 to 0xBF; 0 where the code page has no character.
const char16_t kCp1251High[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A,
    0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0,      0x2122,
    0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6,
    0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456,
    0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457};
}  // namespace

std::string Utf8ToWindowsCodePage(std::string_view text) {
    // A byte or fewer for each byte of the text, in one pass: runs of ASCII
    // are copied as they are, each other character decoded and mapped.
    std::string out(text.size(), '\0');
    char* to = out.data();
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        const char* run = p;
        while (p < end && static_cast<unsigned char>(*p) < 0x80) ++p;
        if (p != run) {
            std::memcpy(to, run, static_cast<size_t>(p - run));
            to += p - run;
            if (p == end) break;
        }
        char32_t c;
        p += DecodeUtf8(p, end, c);
        char b = '?';  // not in the code page, beyond the plane, or not UTF-8
        if (c >= 0x0410 && c <= 0x044F) {
            // The letters U+0410 to U+044F lie in one run in both encodings, so an offset is
            // enough: U+0416 becomes 0xC6. Others are searched in the table, where U+0401 at index
            // 40 becomes 0xA8.
            b = static_cast<char>(0xC0 + (c - 0x0410));
        } else if (c < 0x10000) {
            for (int i = 0; i < 64; ++i)
                if (kCp1251High[i] == c) b = static_cast<char>(0x80 + i);
        }
        *to++ = b;
    }
    // The buffer was sized for one byte per input byte; multi-byte characters shrink to one, so
    // the unused tail is cut off.
    out.resize(static_cast<size_t>(to - out.data()));
    return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size() * 2);
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        // Only a high surrogate directly followed by a low one forms a pair, and the length is
        // checked before the next unit is read. 0xD83D with 0xDE00 gives 0x10000 + 0xF400 + 0x200,
        // which is U+1F600. A surrogate left alone becomes U+FFFD.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        mfcimpl::AppendUtf8(out, c);
    }
    return out;
}

}  // namespace zyv
