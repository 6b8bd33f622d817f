// CString: a text of UTF-8 bytes, with the interface the system's code uses.
//
// GetLength and every index or count is in bytes. Case mapping (MakeUpper,
// MakeLower, CompareNoCase) and the character-set arguments (Trim, FindOneOf,
// SpanIncluding, SpanExcluding, Tokenize) work on whole UTF-8 characters, so
// Cyrillic text folds and is never cut inside a character by them.
//
// The only data member is the pointer to the characters (a header with length
// and capacity sits in front of them). A CString object cannot travel through
// a C "..." argument list on this platform, however: the ABI passes objects
// that are not trivially copyable by hidden reference. Format, FormatV's
// callers and every printf-style function of the system therefore go through
// a template that hands a CString over as its character pointer (zyv::VarArg
// below); passing a CString to a plain "..." is a compile-time error for the
// targets that link this library.
#pragma once

#include <win/types.h>
#include <win/utf8text.h>

#include <compare>
#include <cstdarg>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

class CString {
public:
    CString() noexcept;
    CString(const CString& src);
    CString(CString&& src) noexcept;
    CString(const char* psz);  // null gives an empty text
    CString(const unsigned char* psz);
    CString(const char* pch, int nLength);  // nLength bytes (null pch: empty)
    explicit CString(char ch, int nRepeat = 1);
    CString(const char16_t* wsz);  // UTF-16, converted
    CString(const char16_t* wsz, int nLength);
    explicit CString(std::string_view sv);
    explicit CString(const std::string& s) : CString(std::string_view(s)) {}
    ~CString();

    CString& operator=(const CString& src);
    CString& operator=(CString&& src) noexcept;
    CString& operator=(const char* psz);
    CString& operator=(const unsigned char* psz);
    CString& operator=(char ch);
    CString& operator=(const char16_t* wsz);
    CString& operator=(std::string_view sv);

    CString& operator+=(const CString& str);
    CString& operator+=(const char* psz);
    CString& operator+=(char ch);
    CString& operator+=(std::string_view sv);

    // ---- attributes and access ----
    int GetLength() const noexcept;
    BOOL IsEmpty() const noexcept { return GetLength() == 0; }
    void Empty();
    // Index 0 .. GetLength() (the terminator) may be read; outside that range
    // GetAt and operator[] throw CInvalidArgException*. SetAt takes 0 .. length-1.
    char GetAt(int iChar) const;
    void SetAt(int iChar, char ch);
    template <class I>
    requires std::is_integral_v<I>
    char operator[](I iChar) const { return GetAt(static_cast<int>(iChar)); }
    operator const char*() const noexcept { return m_pszData; }
    const char* GetString() const noexcept { return m_pszData; }
    std::string_view View() const noexcept { return std::string_view(m_pszData, static_cast<size_t>(GetLength())); }
    std::string Str() const { return std::string(View()); }
    std::u16string ToUtf16() const;

    // ---- buffer access ----
    // GetBuffer gives a writable buffer of at least nMinBufLength characters
    // plus the terminator; ReleaseBuffer(-1) takes the length up to the first
    // NUL, ReleaseBuffer(n) takes n bytes.
    char* GetBuffer();
    char* GetBuffer(int nMinBufLength);
    char* GetBufferSetLength(int nNewLength);
    void ReleaseBuffer(int nNewLength = -1);
    void ReleaseBufferSetLength(int nNewLength) { ReleaseBuffer(nNewLength); }
    char* LockBuffer();
    void UnlockBuffer() {}
    void FreeExtra();
    void Preallocate(int nLength);
    void Truncate(int nNewLength);
    int GetAllocLength() const noexcept;

    // ---- formatting (printf rules) ----
    template <class... Args>
    void Format(const char* pszFormat, Args&&... args);
    template <class... Args>
    void Format(UINT nFormatID, Args&&... args);
    template <class... Args>
    void AppendFormat(const char* pszFormat, Args&&... args);
    template <class... Args>
    void AppendFormat(UINT nFormatID, Args&&... args);
    void FormatV(const char* pszFormat, va_list args);
    void AppendFormatV(const char* pszFormat, va_list args);
    // The raw C forms behind the templates; arguments must be plain C values.
    void FormatRaw(const char* pszFormat, ...) __attribute__((format(printf, 2, 3)));
    void AppendFormatRaw(const char* pszFormat, ...) __attribute__((format(printf, 2, 3)));

    void Append(const char* psz);
    void Append(const char* pch, int nLength);
    void Append(const CString& str);
    void AppendChar(char ch);

    // ---- extraction ----
    CString Left(int nCount) const;
    CString Right(int nCount) const;
    CString Mid(int iFirst) const;
    CString Mid(int iFirst, int nCount) const;
    CString SpanIncluding(const char* pszCharSet) const;
    CString SpanExcluding(const char* pszCharSet) const;
    // The next token after iStart, skipping leading delimiters; iStart is set
    // past the token, or to -1 (with an empty result) when no token is left.
    CString Tokenize(const char* pszTokens, int& iStart) const;

    // ---- searching (byte offsets; -1 when not found) ----
    int Find(char ch, int iStart = 0) const;
    int Find(const char* pszSub, int iStart = 0) const;
    int ReverseFind(char ch) const;
    int FindOneOf(const char* pszCharSet) const;

    // ---- changing ----
    int Replace(char chOld, char chNew);
    int Replace(const char* pszOld, const char* pszNew);
    int Remove(char ch);
    int Insert(int iIndex, char ch);
    int Insert(int iIndex, const char* psz);
    int Delete(int iIndex, int nCount = 1);
    CString& Trim();
    CString& Trim(char chTarget);
    CString& Trim(const char* pszTargets);
    CString& TrimLeft();
    CString& TrimLeft(char chTarget);
    CString& TrimLeft(const char* pszTargets);
    CString& TrimRight();
    CString& TrimRight(char chTarget);
    CString& TrimRight(const char* pszTargets);
    CString& MakeUpper();
    CString& MakeLower();
    CString& MakeReverse();  // reverses characters, not bytes

    // ---- comparison ----
    int Compare(const char* psz) const;        // bytewise (code-point order)
    int CompareNoCase(const char* psz) const;  // Unicode case-insensitive
    int Collate(const char* psz) const;        // the locale's collation
    int CollateNoCase(const char* psz) const;

    // ---- string table ----
    // Loads the text with this id from the program's string table; FALSE
    // (text unchanged) when there is none.
    BOOL LoadString(UINT nID);

    friend bool operator==(const CString& a, const CString& b) noexcept;
    friend bool operator==(const CString& a, const char* b) noexcept;
    friend std::strong_ordering operator<=>(const CString& a, const CString& b) noexcept;
    friend std::strong_ordering operator<=>(const CString& a, const char* b) noexcept;

private:
    struct Header;
    Header* header() const noexcept;
    void Reserve(int nLength, bool keep);
    void SetLength(int nLength);
    void Assign(const char* pch, int nLength);

    char* m_pszData;
};

static_assert(sizeof(CString) == sizeof(char*), "CString holds only its character pointer");

typedef CString CStringA;

CString operator+(const CString& a, const CString& b);
CString operator+(const CString& a, const char* b);
CString operator+(const char* a, const CString& b);
CString operator+(const CString& a, char b);
CString operator+(char a, const CString& b);
CString operator+(CString&& a, const CString& b);
CString operator+(CString&& a, const char* b);
CString operator+(CString&& a, char b);

namespace zyv {

// How a printf-style template hands one argument to the C "..." list: a
// CString, or any class that converts to const char* (a path object, say),
// goes as its character pointer; everything else unchanged.
template <class T>
decltype(auto) VarArg(T&& value) {
    using U = std::remove_cvref_t<T>;
    if constexpr (std::is_same_v<U, CString>) return static_cast<const char*>(value.GetString());
    else if constexpr (std::is_class_v<U> && std::is_convertible_v<const U&, const char*>)
        return static_cast<const char*>(value);
    else return std::forward<T>(value);
}

// ---- UTF-8 helpers ----
// Utf8CutLength and Utf8CopyToField: <win/utf8text.h>.
std::u16string Utf8ToUtf16(std::string_view text);  // invalid bytes become U+FFFD
std::string Utf16ToUtf8(std::u16string_view text);  // unpaired surrogates become U+FFFD
// The text in the client's Windows code page (1251, Cyrillic), for the peers
// that read 8-bit text (CSV exports, mail bodies, other firms' devices): the
// one place where the system's UTF-8 becomes that code page. A character the
// code page lacks becomes '?'.
std::string Utf8ToWindowsCodePage(std::string_view text);

// ---- the program's string table ----
// A process-wide table id -> UTF-8 text, registered by each program at start.
struct StringTableEntry {
    UINT id;
    const char* text;
};
// Adds the entries (a later entry with the same id replaces the earlier one).
void RegisterStringTable(const StringTableEntry* entries, size_t count);
template <size_t N>
void RegisterStringTable(const StringTableEntry (&entries)[N]) {
    RegisterStringTable(entries, N);
}
void ClearStringTable();
// The text with this id; false when the table has none.
bool LookupString(UINT id, std::string& text);

}  // namespace zyv

// Copies string nID into the buffer (cut at a character boundary, terminated);
// returns the bytes copied, 0 when there is no such string.
int AfxLoadString(UINT nID, LPSTR lpszBuf, UINT nMaxBuf = 256);

// ---- template definitions ----
template <class... Args>
void CString::Format(const char* pszFormat, Args&&... args) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
    FormatRaw(pszFormat, zyv::VarArg(std::forward<Args>(args))...);
#pragma GCC diagnostic pop
}

template <class... Args>
void CString::Format(UINT nFormatID, Args&&... args) {
    CString format;
    format.LoadString(nFormatID);
    Format(format.GetString(), std::forward<Args>(args)...);
}

template <class... Args>
void CString::AppendFormat(const char* pszFormat, Args&&... args) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
    AppendFormatRaw(pszFormat, zyv::VarArg(std::forward<Args>(args))...);
#pragma GCC diagnostic pop
}

template <class... Args>
void CString::AppendFormat(UINT nFormatID, Args&&... args) {
    CString format;
    format.LoadString(nFormatID);
    AppendFormat(format.GetString(), std::forward<Args>(args)...);
}
