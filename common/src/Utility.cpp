/*
 * Gathers helpers for raw bytes, dates and messages, a file wrapper and a tree node. The memory
 * functions store integers in little-endian order and strings behind a four-byte length, and
 * return the bytes used or -1. CBinFile turns file exceptions into return values, and its opening,
 * reading, writing, seeking and closing calls leave the cause in m_nLastError. CTreeItem holds its
 * children in a list whose auto-delete flag decides whether removed children are also deleted.
 */
#include <zyvcommon/Utility.h>
#include <zyvcommon/Console.h>

#include <win/error.h>
#include <win/message.h>
#include <win/thread.h>
#include <win/window.h>

#include <cstring>

namespace {

// Built byte by byte, so neither the alignment of p nor the byte order of the machine matters: 78
// 56 34 12 gives 0x12345678.
uint32_t LoadLe32(const BYTE* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void StoreLe32(BYTE* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<BYTE>(v >> (8 * i));
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool SameBytes(const BYTE* a, const BYTE* b, int length) { return CommonUtil::FastCompare(a, b, length) == 0; }

}  // namespace

namespace CommonUtil {

// Zero means equal, and so does a length of zero or less. The sign is no byte order as with
// memcmp, since words are subtracted as little-endian numbers: 01 00 00 00 against 00 01 00 00
// gives 1 - 256 = -255.
int FastCompare(const void* a, const void* b, int length) {
    const auto* pa = static_cast<const BYTE*>(a);
    const auto* pb = static_cast<const BYTE*>(b);
    int i = 0;
    for (; i + 4 <= length; i += 4) {
        const uint32_t wa = LoadLe32(pa + i), wb = LoadLe32(pb + i);
        if (wa != wb) return static_cast<int>(wa - wb);
    }
    for (; i < length; ++i)
        if (pa[i] != pb[i]) return int(pa[i]) - int(pb[i]);
    return 0;
}

// Returns the offset of the first match or -1. Only offsets start, start + step and so on are
// tried, so with step 4 a match at offset 6 is passed over when start is 0.
int Find(const void* data, int dataLength, const void* pattern, int patternLength, int step, int start) {
    if (!data || !pattern || dataLength <= 0 || patternLength <= 0 || step < 1) return -1;
    if (start < 0) start = 0;
    // Added in 64 bits, because a large start could overflow an int.
    if (int64_t(dataLength) < int64_t(patternLength) + start) return -1;
    const auto* d = static_cast<const BYTE*>(data);
    const auto* p = static_cast<const BYTE*>(pattern);
    const int last = dataLength - patternLength;
    for (int64_t o = start; o <= last; o += step)
        if (SameBytes(d + o, p, patternLength)) return static_cast<int>(o);
    return -1;
}

// Appends to text and does not clear it. Full lines hold 16 pairs and end in a newline; the last
// line puts a space after each pair, so each byte takes three characters, as HexString2Binary
// expects.
void Binary2HexString(const void* data, int length, CString& text) {
    if (!data || length <= 0) return;
    const auto* p = static_cast<const BYTE*>(data);
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(static_cast<size_t>(length) * 3 + static_cast<size_t>(length) / 16 + 1);
    int remaining = length;
    // Strictly more than 16, so the last line is never empty: 16 bytes make one line without a
    // newline, 17 make a full line and one pair.
    while (remaining > 16) {
        for (int i = 0; i < 16; ++i) {
            out += digits[*p >> 4];
            out += digits[*p & 15];
            if (i < 15) out += ' ';
            ++p;
        }
        out += '\n';
        remaining -= 16;
    }
    for (; remaining > 0; --remaining, ++p) {
        out += digits[*p >> 4];
        out += digits[*p & 15];
        out += ' ';
    }
    text += out.c_str();
}

// Returns the number of bytes decoded, stopping at the first bad digit or incomplete group. Byte i
// starts at character 3 * i, and the third character of a group must exist but is not examined, so
// a space and a newline both pass. "0a ff " gives 2 bytes, while "0a ff" gives 1.
int HexString2Binary(const CString& text, void* out, int count) {
    if (!out || count <= 0) return 0;
    const char* s = text;
    const int n = text.GetLength();
    auto* o = static_cast<BYTE*>(out);
    int i = 0;
    for (; i < count; ++i) {
        if (int64_t(n) < int64_t(3) * i + 3) break;
        const int hi = HexDigit(s[3 * i]), lo = HexDigit(s[3 * i + 1]);
        if (hi < 0 || lo < 0) break;
        o[i] = static_cast<BYTE>(hi << 4 | lo);
    }
    return i;
}

// With no buffer or a size of 0 nothing is written and the needed size is returned, so a caller
// can measure first and write afterwards.
int WriteToMem(int value, void* out, int size) {
    if (out && size != 0) {
        if (size < 4) return -1;
        StoreLe32(static_cast<BYTE*>(out), static_cast<uint32_t>(value));
    }
    return 4;
}

// Stores the length and then the characters without a terminator: "abc" takes 7 bytes, 03 00 00 00
// 61 62 63. Measuring works as in the integer version.
int WriteToMem(const CString& text, void* out, int size) {
    const int length = text.GetLength();
    const int needed = length + 4;
    if (out && size != 0) {
        if (size < needed || size < 4) return -1;
        auto* p = static_cast<BYTE*>(out);
        StoreLe32(p, static_cast<uint32_t>(length));
        if (length) std::memcpy(p + 4, static_cast<const char*>(text), static_cast<size_t>(length));
    }
    return needed;
}

int ReadFromMem(const void* in, int size, int& value) {
    if (!in || size < 4) return -1;
    value = static_cast<int>(LoadLe32(static_cast<const BYTE*>(in)));
    return 4;
}

int ReadFromMem(const void* in, int size, CString& text) {
    if (!in || size < 4) return -1;
    const auto* p = static_cast<const BYTE*>(in);
    const auto length = static_cast<int32_t>(LoadLe32(p));
    // A negative or oversized length announces more than the area holds.
    if (length < 0 || int64_t(size) < int64_t(length) + 4) return -1;
    text = CString(reinterpret_cast<const char*>(p + 4), length);
    // The prefix is included, so the caller can advance by the result to the next value.
    return length + 4;
}

CString FormatMessageA(DWORD error, DWORD language) {
    char buf[1024];
    buf[0] = 0;
    const DWORD n = ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
                                     language, buf, sizeof buf, nullptr);
    // A failed lookup returns 0 characters and ends up as an empty string. Line breaks are then
    // dropped so that the message fits on one trace line.
    std::string s(buf, n < sizeof buf ? n : 0);
    std::string out;
    for (char c : s)
        if (c != '\r' && c != '\n') out += c;
    while (!out.empty() && (out.back() == ' ' || out.back() == '\t')) out.pop_back();
    return CString(out.c_str());
}

DWORD PostMessageA(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // Cleared so that an error left by an earlier call is not reported as the reason for this one.
    SetLastError(0);
    if (::PostMessageA(hWnd, message, wParam, lParam)) return 0;
    DWORD error = GetLastError();
    // 0 means success to the caller, so a failure without an error code needs a nonzero
    // substitute.
    if (error == 0) error = ERROR_INVALID_WINDOW_HANDLE;
    const CString reason = FormatMessageA(error, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT));
    CConsole::Trace("******************* Failed Post Message *************************\n");
    CConsole::Trace("\t%-20s : %d\n", "Sender ThreadID", static_cast<int>(GetCurrentThreadId()));
    CConsole::Trace("\t%-20s : %d\n", "Message Type", static_cast<int>(message));
    CConsole::Trace("\t%-20s : %d [ 0x%08x ]\n", "WPALAM", static_cast<int>(wParam), static_cast<unsigned>(wParam));
    CConsole::Trace("\t%-20s : %d [ 0x%08x ]\n", "WPALAM", static_cast<int>(lParam), static_cast<unsigned>(lParam));
    CConsole::Trace("\t%-20s : %d [ %s ]\n", "Reason", static_cast<int>(error), static_cast<const char*>(reason));
    CConsole::Trace("************************************************************************\n");
    return error;
}

int GetMaxYearDays(int year) {
    // 2000 is a leap year through the rule of 400, while 1900 is not, being divisible by 100 but
    // not by 400.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return leap ? 366 : 365;
}

int GetMaxMonthDays(int year, int month) {
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // A month out of range gives 0 days, which also keeps the table index within bounds.
    if (month < 1 || month > 12) return 0;
    if (month == 2 && GetMaxYearDays(year) == 366) return 29;
    return days[month - 1];
}

// Euclid's method, for values that are not negative: 40 and 60 are swapped to (60, 40), then go
// through (40, 20) to (20, 0) and give 20. If one value is 0, the other is returned.
int GetGCM(int a, int b) {
    if (a < b) std::swap(a, b);
    while (b > 0) {
        const int r = a % b;
        a = b;
        b = r;
    }
    return a;
}

// 4 and 6 give 24 / 2 = 12. Two zeros have divisor 0 and return early to avoid dividing by it. The
// product is formed before the division and has to fit in 32 unsigned bits.
int GetLCM(int a, int b) {
    const int g = GetGCM(a, b);
    if (g == 0) return 0;
    return static_cast<int>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b) / static_cast<uint32_t>(g));
}

}  // namespace CommonUtil

// ---- CBinFile ------------------------------------------------------------------------

CBinFile::CBinFile() = default;

// Abort closes without throwing, which suits a destructor. Call Close beforehand where a failed
// flush or close must be noticed in m_nLastError.
CBinFile::~CBinFile() {
    if (IsOpen()) Cancel(FALSE);
}

// An MFC exception caught by pointer has to be released with Delete, so the cause is copied first.
// The FALSE lets a caller return the result directly.
BOOL CBinFile::Catch(CFileException* e) {
    m_nLastError = e->m_cause;
    e->Delete();
    return FALSE;
}

BOOL CBinFile::Open(const CString& path) {
    // Others may read the file while it is open, but not write to it.
    return Open(path, CFile::modeReadWrite | CFile::typeBinary | CFile::shareDenyWrite);
}

BOOL CBinFile::Open(const CString& path, UINT flags) {
    // Open fills this local object instead of throwing, so there is nothing to Delete here.
    CFileException e;
    if (!m_file.Open(path, flags, &e)) {
        m_nLastError = e.m_cause;
        return FALSE;
    }
    m_bWritable = (flags & (CFile::modeWrite | CFile::modeReadWrite)) != 0;
    return TRUE;
}

BOOL CBinFile::Create(const CString& path) {
    CFileException e;
    // modeCreate empties an existing file, and shareExclusive keeps others out until it is closed.
    if (!m_file.Open(path, CFile::modeCreate | CFile::modeReadWrite | CFile::typeBinary | CFile::shareExclusive, &e)) {
        m_nLastError = e.m_cause;
        return FALSE;
    }
    m_bWritable = true;
    return TRUE;
}

void CBinFile::Close() {
    if (!IsOpen()) return;
    try {
        if (m_bWritable) m_file.Flush();
        m_file.Close();
    } catch (CFileException* e) {
        Catch(e);
        // Drops the handle after a failed flush or close, so the object does not stay open.
        m_file.Abort();
    }
}

BOOL CBinFile::Write(const void* data, int size) {
    if (size < 0) return FALSE;
    try {
        m_file.Write(data, static_cast<UINT>(size));
    } catch (CFileException* e) {
        return Catch(e);
    }
    return TRUE;
}

// At the end of the file the count can be smaller than size, or 0; -1 is kept for errors.
int CBinFile::Read(void* out, int size) {
    if (size < 0) return -1;
    try {
        return static_cast<int>(m_file.Read(out, static_cast<UINT>(size)));
    } catch (CFileException* e) {
        Catch(e);
        return -1;
    }
}

LONG CBinFile::Seek(LONG offset, UINT from) {
    try {
        return static_cast<LONG>(m_file.Seek(offset, from));
    } catch (CFileException* e) {
        Catch(e);
        return -1;
    }
}

void CBinFile::Cancel(BOOL remove) {
    // Taken before Abort, since an MFC file forgets its name there and Remove still needs it.
    const CString path = m_file.GetFilePath();
    m_file.Abort();
    if (remove && !path.IsEmpty()) {
        try {
            CFile::Remove(path);
        } catch (CFileException* e) {
            e->Delete();
        }
    }
}

// A closed file and a failed query both give 0, and being const the method records no error cause.
ULONGLONG CBinFile::GetFileSize() const {
    if (!IsOpen()) return 0;
    try {
        return m_file.GetLength();
    } catch (CFileException* e) {
        e->Delete();
        return 0;
    }
}

BOOL CBinFile::IsBOF() const {
    if (!IsOpen()) return FALSE;
    try {
        return m_file.GetPosition() == 0;
    } catch (CFileException* e) {
        e->Delete();
        return FALSE;
    }
}

BOOL CBinFile::IsEOF() const {
    if (!IsOpen()) return FALSE;
    try {
        return m_file.GetPosition() == m_file.GetLength();
    } catch (CFileException* e) {
        e->Delete();
        return FALSE;
    }
}

BOOL CBinFile::IsOpen() const { return m_file.m_hFile != CFile::hFileNull && m_file.m_hFile != INVALID_HANDLE_VALUE; }

CString CBinFile::GetFullFileName() const { return m_file.GetFilePath(); }

// ---- CTreeItem -----------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CTreeItem, CObject)

CTreeItem::CTreeItem() { m_children.SetAutoDelete(TRUE); }

CTreeItem::~CTreeItem() { m_children.RemoveAll(); }

// With auto-delete on, this item owns the child from here. The child must not sit in another
// item's list, because a former parent is not told.
void CTreeItem::AddChildItem(CTreeItem* child) {
    if (!child || child == this) return;
    child->m_pParent = this;
    m_children.AddTail(child);
}

CTreeItem* CTreeItem::GetChildItem(int index) const { return m_children.GetAt(index); }

int CTreeItem::GetCountItem() const { return m_children.GetCount(); }

int CTreeItem::GetCountAllItem() const {
    int n = 0;
    for (int i = 0; i < m_children.GetCount(); ++i) n += m_children.GetAt(i)->GetCountItem();
    return n;
}

BOOL CTreeItem::ItemHasChild() const { return m_children.GetCount() > 0; }

BOOL CTreeItem::ItemIsRoot() const { return m_pParent == nullptr; }

CTreeItem* CTreeItem::GetRootItem() {
    CTreeItem* item = this;
    while (item->m_pParent) item = item->m_pParent;
    return item;
}

void CTreeItem::DeleteChildItem(int index) {
    CTreeItem* child = m_children.GetAt(index);
    if (child) DeleteChildItem(child);
}

// A pointer that is not in this item's list is left untouched. The child is unlinked and loses its
// parent before any deletion; with auto-delete off it stays alive and belongs to the caller.
void CTreeItem::DeleteChildItem(CTreeItem* child) {
    if (!child || !m_children.IsValid(child)) return;
    const BOOL del = m_children.GetAutoDelete();
    m_children.Remove(child, FALSE);
    child->m_pParent = nullptr;
    if (del) delete child;
}

void CTreeItem::DeleteAllItem() {
    const BOOL del = m_children.GetAutoDelete();
    // Each child leaves the list before it is deleted, so the list does not hold a dead pointer
    // while a child's destructor runs.
    while (CTreeItem* child = m_children.TakeHead()) {
        child->m_pParent = nullptr;
        if (del) delete child;
    }
}

// Siblings are found through the parent's list, so a root has none and gets null.
CTreeItem* CTreeItem::GetNextSibilingItem() const {
    if (!m_pParent) return nullptr;
    return m_pParent->m_children.GetNext(const_cast<CTreeItem*>(this));
}

CTreeItem* CTreeItem::GetPrevSibilingItem() const {
    if (!m_pParent) return nullptr;
    return m_pParent->m_children.GetPrev(const_cast<CTreeItem*>(this));
}
