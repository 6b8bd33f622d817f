/*
 * Holds a path as text and cleans, queries, splits and edits it, mostly through the shell path
 * functions. Text coming in through a constructor, a text assignment or Assign passes through
 * Clean, whose flags choose the steps. Functions that edit in place run on an enlarged copy made
 * by WithBuffer, and the result goes back into m_path. Roots are parsed here by the free function
 * GetRootType, on which GetRoot and SplitRoot build. Several editing methods return the path
 * itself, so a failed step shows as unchanged text or through the last error.
 */
#include "zyvcommon/Path.h"

#include "win/shlwapi.h"
#include "mfc/gdi.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <string>
#include <vector>

namespace nsPath {
namespace {

// Characters that may not stand in a file name, in their given order.
const char kInvalid[] =
    "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C\x0D\x0E\x0F   "
    "\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1A\x1B\x1C\x1D\x1E\x1F   "
    "\\/:*?\"<>|";
// Characters that end a server, share or scheme name.
const char kNameEnd[] = "\\/:*/\"<>|";

// The order matters, as EnvUnexpandDefaultRoots stops at the first match. APPDATA normally lies
// below USERPROFILE, and SystemRoot below SystemDrive, so the longer root has to be tried before
// the shorter one.
const char* const kDefaultRoots[] = {"APPDATA",    "USERPROFILE", "ALLUSERSPROFILE", "ProgramFiles",
                                     "SystemRoot", "WinDir",      "SystemDrive"};

// strchr also finds the terminator of the list, so '\0' has to be ruled out first or it would
// count as a member.
bool IsInvalid(char c) { return c != '\0' && std::strchr(kInvalid, c) != nullptr; }
bool IsNameEnd(char c) { return c != '\0' && std::strchr(kNameEnd, c) != nullptr; }
bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Runs an in-place shell function on a copy of the text with room to grow.
template <class F>
CString WithBuffer(const CString& text, size_t extra, F f) {
    // The shell functions get no buffer size and may write up to MAX_PATH characters, hence that
    // much room on top of the text and extra. The zero fill supplies the terminator that memcpy
    // leaves out.
    std::vector<char> buf(static_cast<size_t>(text.GetLength()) + extra + MAX_PATH + 1, '\0');
    std::memcpy(buf.data(), text.GetString(), static_cast<size_t>(text.GetLength()));
    f(buf.data());
    return CString(buf.data());
}

// Encodes each wide character as one code point in UTF-8. The lead byte carries the top bits and
// every following byte six more: U+00E9 becomes C3 A9, U+20AC becomes E2 82 AC. A null pointer
// gives an empty string.
CString FromWide(const wchar_t* w) {
    std::string out;
    for (; w && *w; ++w) {
        uint32_t c = static_cast<uint32_t>(*w);
        if (c < 0x80) out.push_back(static_cast<char>(c));
        else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return CString(out);
}

bool EndsWithSep(const CString& s) {
    int n = s.GetLength();
    return n > 0 && (s[n - 1] == '\\' || s[n - 1] == '/');
}

}  // namespace

// ---- construction --------------------------------------------------------------

CPath::CPath(const char* text) : m_path(text) { Clean(CleanDefault); }
CPath::CPath(const wchar_t* text) : m_path(FromWide(text)) { Clean(CleanDefault); }
CPath::CPath(const CString& text) : m_path(text) { Clean(CleanDefault); }
CPath::CPath(const CString& text, DWORD flags) : m_path(text) { Clean(flags); }

// Takes the other path's text as it stands, without another Clean, so text kept with special flags
// is not altered by copying.
CPath& CPath::operator=(const CPath& other) {
    if (this != &other) m_path = other.m_path;
    return *this;
}

CPath& CPath::operator=(const char* text) {
    // The same pointer means the same text, so nothing is copied. Cleaning is skipped too:
    // assigning a path's own text to it does not clean it again.
    if (text == m_path.GetString()) return *this;
    m_path = text;
    return Clean(CleanDefault);
}

CPath& CPath::operator=(const wchar_t* text) {
    m_path = FromWide(text);
    return Clean(CleanDefault);
}

CPath& CPath::operator=(const CString& text) {
    if (text.GetString() == m_path.GetString()) return *this;
    m_path = text;
    return Clean(CleanDefault);
}

CPath& CPath::Assign(const CString& text, DWORD flags) {
    m_path = text;
    return Clean(flags);
}

// ---- cleaning ------------------------------------------------------------------

CPath& CPath::Clean(DWORD flags) {
    // Arguments go first, while quotes still show where a path with spaces ends: "C:\a b\x.exe" /s
    // must lose /s before it loses the quotes. Leading blanks are dropped before that, because the
    // first unquoted space is taken as the start of the arguments.
    if (flags & CleanRemoveArgs) {
        if (flags & CleanTrim) m_path.TrimLeft();
        m_path = WithBuffer(m_path, 0, [](char* b) { PathRemoveArgsA(b); });
    }
    if (flags & CleanIconLocation) m_path = WithBuffer(m_path, 0, [](char* b) { PathParseIconLocationA(b); });
    // Must come before Unquote, which looks only at the very first and last characters; a trailing
    // blank would hide the closing quote. CleanTrimUnquoted then deals with blanks that stood
    // inside the quotes, and has no effect without CleanUnquote.
    if (flags & CleanTrim) nsPath::Trim(m_path);
    if (flags & CleanUnquote) {
        Unquote();
        if (flags & CleanTrimUnquoted) nsPath::Trim(m_path);
    }
    // Expansion comes before the next steps so that they also see what a variable brings in, such
    // as ".." parts or a long-path prefix.
    if (flags & CleanExpandEnv) ExpandEnvStrings();
    if (flags & CleanCanonicalize) Canonicalize();
    if (flags & CleanShrinkLongPath) ShrinkXXLPath();
    // CleanBackslashes: "/" is a separator here; nothing to turn.
    if (flags & CleanMakePretty) MakePretty();
    return *this;
}

CPath& CPath::Trim() {
    nsPath::Trim(m_path);
    return *this;
}

CPath& CPath::Unquote() {
    int n = m_path.GetLength();
    // A lone quote is both first and last character; Mid would get the length -1, so that case is
    // set to empty directly. With "a b" in quotes n is 5 and Mid(1, 3) leaves a b.
    if (n > 0 && m_path[0] == '"' && m_path[n - 1] == '"') m_path = n == 1 ? CString() : m_path.Mid(1, n - 2);
    return *this;
}

CPath& CPath::Canonicalize() {
    // Without a dot right after a separator the shell function is not called at all. A path such
    // as .\a therefore keeps its leading dot, as no separator stands before it.
    if (m_path.Find("\\.") < 0 && m_path.Find("/.") < 0) return *this;
    std::vector<char> buf(static_cast<size_t>(m_path.GetLength()) + 2 + MAX_PATH, '\0');
    if (PathCanonicalizeA(buf.data(), m_path)) m_path = buf.data();
    return *this;
}

CPath& CPath::ShrinkXXLPath() {
    int n = m_path.GetLength();
    // The length test guarantees that index 5 exists. \\?\C:\x becomes C:\x, and \\?\UNC\srv\x
    // becomes \\srv\x, where Mid(8) drops the prefix together with UNC\. Any other name behind the
    // prefix, such as a volume name, keeps it, since it would mean nothing alone.
    if (n > 5 && m_path.Left(4) == "\\\\?\\") {
        if (std::isalpha(static_cast<unsigned char>(m_path[4])) && m_path[5] == ':') {
            m_path = m_path.Mid(4);
        } else if (n > 7 && m_path.Mid(4, 4).CompareNoCase("UNC\\") == 0) {
            m_path = "\\\\" + m_path.Mid(8);
        }
    }
    return *this;
}

CPath& CPath::MakePretty() {
    m_path = WithBuffer(m_path, 0, [](char* b) { PathMakePrettyA(b); });
    return *this;
}

CPath& CPath::ExpandEnvStrings() {
    // The first try has room only for text that does not grow. If more is needed, the call returns
    // the required size including the terminator, and the second call uses exactly that. A result
    // of 0 means failure and leaves the path as it was.
    DWORD size = static_cast<DWORD>(m_path.GetLength() + 1);
    std::vector<char> buf(size);
    DWORD need = ExpandEnvironmentStringsA(m_path, buf.data(), size);
    if (need > size) {
        buf.assign(need, '\0');
        need = ExpandEnvironmentStringsA(m_path, buf.data(), need);
    }
    if (need) m_path = buf.data();
    return *this;
}

bool CPath::EnvUnexpandRoot(const char* name) {
    if (!name) return false;
    const char* value = std::getenv(name);
    // An empty value would be a prefix of every path, so it is treated like an unset variable.
    if (!value || !*value) return false;
    size_t len = std::strlen(value);
    if (static_cast<size_t>(m_path.GetLength()) < len || strncasecmp(m_path, value, len) != 0) return false;
    // With SystemRoot set to C:\Windows, len is 10 and c:\windows\x becomes %SystemRoot%\x. The
    // prefix is compared without regard to case, and the rest keeps its own spelling.
    m_path = CString("%") + name + "%" + m_path.Mid(static_cast<int>(len));
    return true;
}

bool CPath::EnvUnexpandDefaultRoots() {
    for (const char* root : kDefaultRoots)
        if (EnvUnexpandRoot(root)) return true;
    return false;
}

// ---- queries -------------------------------------------------------------------

bool CPath::IsContentType(const char* type) const { return PathIsContentTypeA(m_path, type); }
bool CPath::IsFileSpec() const { return PathIsFileSpecA(m_path); }
bool CPath::IsPrefix(const char* prefix) const { return PathIsPrefixA(prefix, m_path); }
bool CPath::IsRelative() const { return PathIsRelativeA(m_path); }
bool CPath::IsRoot() const { return PathIsRootA(m_path); }
bool CPath::IsSameRoot(const char* other) const { return PathIsSameRootA(m_path, other); }
bool CPath::IsUNC() const { return PathIsUNCA(m_path); }
bool CPath::IsUNCServer() const { return PathIsUNCServerA(m_path); }
bool CPath::IsUNCServerShare() const { return PathIsUNCServerShareA(m_path); }
bool CPath::IsURL() const { return PathIsURLA(m_path); }
bool CPath::MatchSpec(const char* spec) const { return PathMatchSpecA(m_path, spec); }
bool CPath::Exists() const { return PathFileExistsA(m_path); }
bool CPath::IsDirectory() const { return PathIsDirectoryA(m_path); }
bool CPath::IsSystemFolder(DWORD attributes) const { return PathIsSystemFolderA(m_path, attributes); }
DWORD CPath::GetAttributes() const { return GetFileAttributesA(m_path); }

bool CPath::GetAttributes(WIN32_FILE_ATTRIBUTE_DATA& data) const {
    // Cleared first, so that a caller who ignores a false result reads zeros and not leftovers.
    std::memset(&data, 0, sizeof(data));
    return GetFileAttributesExA(m_path, GetFileExInfoStandard, &data) != FALSE;
}

int CPath::GetDriveNumber() const { return PathGetDriveNumberA(m_path); }

char CPath::GetDriveLetter() const {
    int n = GetDriveNumber();
    return n < 0 ? 0 : static_cast<char>('A' + n);
}

// Judges a single name, not a whole path: separators and ':' are in kInvalid, so C:\a is not valid
// here. An empty text is not valid either.
bool CPath::IsValid() const {
    int n = m_path.GetLength();
    if (n == 0) return false;
    for (int i = 0; i < n; ++i)
        if (IsInvalid(m_path[i])) return false;
    // A final dot is accepted only for "." and "..". For "a." the length is 2 but the first
    // character is no dot, so it is refused.
    if (m_path[n - 1] == '.') return n <= 2 && m_path[0] == '.';
    return true;
}

// ---- parts ---------------------------------------------------------------------

CString CPath::GetName() const {
    // PathFindFileNameA would hand back the last folder with its separator for text such as
    // C:\dir\; here a path that ends in a separator has no name.
    if (EndsWithSep(m_path)) return CString();
    return CString(PathFindFileNameA(m_path));
}

CString CPath::GetTitle() const {
    CString name = GetName();
    // Without an extension the function returns a pointer to the terminator, so the subtraction
    // yields the full length and the whole name is the title. Only the last dot counts: a.tar.gz
    // has the title a.tar and the extension gz.
    const char* ext = PathFindExtensionA(name);
    return name.Left(static_cast<int>(ext - name.GetString()));
}

CString CPath::GetExtension() const {
    CString name = GetName();
    const char* ext = PathFindExtensionA(name);
    return *ext == '.' ? CString(ext + 1) : CString();
}

CPath CPath::GetPath(bool withRoot) const {
    const char* text = m_path;
    const char* end = PathFindFileNameA(text);
    if (!end) end = text + m_path.GetLength();
    const char* start = text;
    if (!withRoot) {
        const char* root = PathSkipRootA(text);
        // For a bare root the name search can stop at the start of the text, which puts the end of
        // the root behind end. Without this test the length below would be negative.
        if (root && root <= end) start = root;
    }
    return CPath(CString(start, static_cast<int>(end - start)));
}

CString CPath::ShellGetRoot() const {
    const char* rest = PathSkipRootA(m_path);
    if (!rest) return CString();
    return m_path.Left(static_cast<int>(rest - m_path.GetString()));
}

ERootType CPath::GetRootType(int* length, bool greedy) const { return nsPath::GetRootType(m_path, length, greedy); }

CString CPath::GetRoot(ERootType* type, bool greedy) const {
    int len = 0;
    ERootType t = GetRootType(&len, greedy);
    if (type) *type = t;
    return m_path.Left(len);
}

// Takes the first part off the path and returns it, so repeated calls walk through the path until
// it is empty. \\srv\share\x yields \\srv, then share, then x. An already empty path returns at
// once and leaves *type untouched.
CString CPath::SplitRoot(ERootType* type) {
    if (m_path.IsEmpty()) return CString();
    int len = 0;
    ERootType t = GetRootType(&len, false);
    if (type) *type = t;
    if (t != RootNone) {
        CString root = m_path.Left(len);
        int skip = len;
        // RootDrive includes its backslash in len, but RootServerOfShare ends before it. Dropping
        // one here keeps the next call from starting with a separator.
        if (skip < m_path.GetLength() && m_path[skip] == '\\') ++skip;
        m_path = m_path.Mid(skip);
        return root;
    }
    // Without a root, one leading backslash is skipped: \dir\a gives dir and leaves a. If no
    // further backslash follows, the rest is the last part and the path becomes empty.
    int start = m_path[0] == '\\' ? 1 : 0;
    int next = m_path.Find('\\', start);
    if (next < 0) {
        CString first = m_path.Mid(start);
        m_path.Empty();
        return first;
    }
    CString first = m_path.Mid(start, next - start);
    m_path = m_path.Mid(next + 1);
    return first;
}

CString CPath::GetStr(DWORD textFlags) const {
    CString s = m_path;
    if (textFlags & StrForwardSlashes) s.Replace('\\', '/');
    if ((textFlags & StrQuoteSpaces) && s.Find(' ') >= 0) s = QuoteSpaces(s);
    return s;
}

CString CPath::GetCompactStr(unsigned maxChars, DWORD compactFlags, DWORD textFlags) const {
    CString s = GetStr(textFlags);
    std::vector<char> buf(static_cast<size_t>(s.GetLength()) + maxChars + 2, '\0');
    // The function's limit counts the terminator, hence maxChars + 1. If it fails, the full text
    // is returned, which may be longer than maxChars.
    if (!PathCompactPathExA(buf.data(), s, maxChars + 1, compactFlags)) return s;
    return CString(buf.data());
}

_bstr_t CPath::GetBStr(DWORD textFlags) const { return _bstr_t(GetStr(textFlags).GetString()); }

CString CPath::GetCompactStr(HDC dc, unsigned width, DWORD textFlags) const {
    CString s = GetStr(textFlags);
    std::vector<char> buf(static_cast<size_t>(s.GetLength()) + 1, '\0');
    std::memcpy(buf.data(), s.GetString(), buf.size());
    if (!PathCompactPathA(dc, buf.data(), width)) return s;
    return CString(buf.data());
}

bool CPath::SetDlgItem(HWND dialog, unsigned id, DWORD textFlags) const {
    return PathSetDlgItemPathA(dialog, static_cast<int>(id), GetStr(textFlags)) != FALSE;
}

CPath CPath::GetCommonPrefix(const char* other) const {
    std::vector<char> buf(static_cast<size_t>(m_path.GetLength()) + MAX_PATH + 1, '\0');
    PathCommonPrefixA(m_path, other, buf.data());
    return CPath(CString(buf.data()));
}

CPath CPath::RelativePathTo(const char* to, bool fromIsFolder) const {
    if (!to) return CPath();
    size_t size = std::strlen(to) + static_cast<size_t>(m_path.GetLength()) * 3 / 2 + 1 + MAX_PATH;
    std::vector<char> buf(size, '\0');
    if (!PathRelativePathToA(buf.data(), m_path, fromIsFolder ? FILE_ATTRIBUTE_DIRECTORY : 0, to, 0)) return CPath();
    // Flags 0 switch off cleaning, so the relative text is kept just as the shell function wrote
    // it.
    return CPath(CString(buf.data()), 0);
}

// ---- changes -------------------------------------------------------------------

CPath& CPath::AddBackslash() {
    if (!EndsWithSep(m_path)) m_path = WithBuffer(m_path, 1, [](char* b) { PathAddBackslashA(b); });
    return *this;
}

CPath& CPath::RemoveBackslash() {
    if (EndsWithSep(m_path)) m_path = WithBuffer(m_path, 0, [](char* b) { PathRemoveBackslashA(b); });
    return *this;
}

CPath& CPath::Append(const char* more) {
    // Null or empty text adds no part, but still makes sure that the path ends in a separator.
    if (!more || !*more) return AddBackslash();
    m_path = WithBuffer(m_path, std::strlen(more) + 1, [more](char* b) { PathAppendA(b, more); });
    return *this;
}

CPath& CPath::AddExtension(const char* ext, int length) {
    if (!ext) return AddExtension("", 0);
    // A missing dot is put in front and the call repeated with the new length, so the length
    // argument matters only for text that already starts with a dot. Null is turned into an empty
    // extension and so ends up as a lone dot. A negative length means up to the terminator.
    if (ext[0] != '.') {
        CString dotted = CString(".") + ext;
        return AddExtension(dotted, dotted.GetLength());
    }
    if (length < 0) return AddExtension(ext, static_cast<int>(std::strlen(ext)));
    CString e(ext, length);
    m_path = WithBuffer(m_path, static_cast<size_t>(length), [&e](char* b) { PathAddExtensionA(b, e); });
    return *this;
}

CPath& CPath::RenameExtension(const char* ext) {
    if (ext && ext[0] == '.') {
        m_path = WithBuffer(m_path, std::strlen(ext), [ext](char* b) { PathRenameExtensionA(b, ext); });
        return *this;
    }
    // The old extension has to go first, because PathAddExtensionA leaves a path alone that
    // already has one. Text with a leading dot can use the shell's own rename above.
    RemoveExtension();
    return AddExtension(ext, -1);
}

CPath& CPath::RemoveExtension() {
    m_path = WithBuffer(m_path, 0, [](char* b) { PathRemoveExtensionA(b); });
    return *this;
}

CPath& CPath::RemoveFileSpec() {
    m_path = WithBuffer(m_path, 0, [](char* b) { PathRemoveFileSpecA(b); });
    return *this;
}

CPath& CPath::MakeFullPath() {
    if (!IsRelative()) return *this;
    // With no buffer the call returns the size needed, terminator included; 0 means failure and
    // the path stays relative.
    DWORD need = GetFullPathNameA(m_path, 0, nullptr, nullptr);
    if (!need) return *this;
    std::vector<char> buf(need + 1);
    if (GetFullPathNameA(m_path, need + 1, buf.data(), nullptr)) m_path = buf.data();
    return *this;
}

CPath& CPath::SearchAndQualify() {
    if (m_path.IsEmpty()) return *this;
    // PathSearchAndQualifyA does not tell how much room it needs, so the buffer doubles after each
    // failure: a 10-character path tries 11, 22, 44 bytes and so on, below 1 MiB. If
    // GetFullPathNameA cannot resolve the path either, more room would not help and the loop ends
    // early.
    for (size_t size = static_cast<size_t>(m_path.GetLength()) + 1; size < (1u << 20); size *= 2) {
        std::vector<char> buf(size, '\0');
        if (PathSearchAndQualifyA(m_path, buf.data(), static_cast<UINT>(size))) {
            m_path = buf.data();
            return *this;
        }
        if (GetFullPathNameA(m_path, 0, nullptr, nullptr) == 0) return *this;  // failed for another reason
    }
    return *this;
}

CPath& CPath::FindOnPath(const char** otherFolders) {
    std::vector<char> buf(static_cast<size_t>(m_path.GetLength()) + 261 + MAX_PATH, '\0');
    std::memcpy(buf.data(), m_path.GetString(), static_cast<size_t>(m_path.GetLength()));
    // The buffer is input and output: the bare name goes in and the full path found replaces it.
    // When nothing is found m_path is unchanged and the last error is not reset, which is how a
    // caller can tell.
    if (PathFindOnPathA(buf.data(), otherFolders)) {
        m_path = buf.data();
        SetLastError(0);
    }
    return *this;
}

CPath& CPath::MakeSystemFolder(bool make) {
    // The method returns the path and not a result, so success is reported by setting the last
    // error to 0.
    if (make ? PathMakeSystemFolderA(m_path) : PathUnmakeSystemFolderA(m_path)) SetLastError(0);
    return *this;
}

bool CPath::MakeRelative(const CPath& base) {
    // The added backslash makes the match end at a folder boundary: base C:\ab fits C:\ab\c and
    // leaves c, but does not fit C:\abc\x.
    CString b = AddBackSlash(base.m_path);
    // A path equal to the base is refused as well, so a successful call does not leave an empty
    // path.
    if (b.GetLength() >= m_path.GetLength()) return false;
    if (m_path.Left(b.GetLength()).CompareNoCase(b) != 0) return false;
    m_path = m_path.Mid(b.GetLength());
    return true;
}

bool CPath::MakeAbsolute(const CPath& base) {
    if (!IsRelative()) return false;
    CString rel = m_path;
    m_path =
        WithBuffer(base.m_path, static_cast<size_t>(rel.GetLength()) + 1, [&rel](char* b) { PathAppendA(b, rel); });
    return true;
}

LONG CPath::ToRegistry(HKEY root, const char* subKey, const char* valueName, bool unexpandRoots) const {
    HKEY key = nullptr;
    LONG rc = RegCreateKeyExA(root, subKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &key, nullptr);
    if (rc != ERROR_SUCCESS) return rc;
    CString text;
    DWORD type = REG_SZ;
    if (unexpandRoots) {
        // The roots are replaced in a copy, since the method is const and this object must keep
        // its expanded text. REG_EXPAND_SZ is stored even if no root matched.
        CPath copy(*this);
        copy.EnvUnexpandDefaultRoots();
        text = copy.GetStr(0x02);
        type = REG_EXPAND_SZ;
    } else {
        text = GetStr(0x02);
    }
    // The size of a registry string has to include its terminator, hence the + 1.
    rc = RegSetValueExA(key, valueName, 0, type, reinterpret_cast<const BYTE*>(text.GetString()),
                        static_cast<DWORD>(text.GetLength() + 1));
    RegCloseKey(key);
    return rc;
}

CString CPath::AddBackSlash(const char* text, int forwardSlash) {
    CString s(text);
    // Empty text stays empty; a lone separator would turn "no path" into the root of the current
    // drive.
    if (s.IsEmpty() || EndsWithSep(s)) return s;
    s += forwardSlash ? '/' : '\\';
    return s;
}

CString CPath::RemoveBackSlash(const char* text) {
    CString s(text);
    if (EndsWithSep(s)) s = s.Left(s.GetLength() - 1);
    return s;
}

// ---- free functions --------------------------------------------------------------

char GetFirstChar(const CString& text) { return text.IsEmpty() ? 0 : text[0]; }

char GetLastChar(const CString& text) {
    // The last byte; a UTF-8 continuation byte is never taken for "\" or "/".
    return text.IsEmpty() ? 0 : text[text.GetLength() - 1];
}

CString& Trim(CString& text) {
    if (!text.IsEmpty() && IsSpace(text[0])) text.TrimLeft();
    // TrimLeft may have emptied an all-blank text, so emptiness is tested again before the last
    // character is read.
    if (!text.IsEmpty() && IsSpace(text[text.GetLength() - 1])) text.TrimRight();
    return text;
}

char GetDriveLetter(char ch) {
    if (ch >= 'a' && ch <= 'z') return static_cast<char>(ch - 'a' + 'A');
    if (ch >= 'A' && ch <= 'Z') return ch;
    return 0;
}

char GetDriveLetter(const char* text) {
    if (!text || !text[0] || text[1] != ':') return 0;
    return GetDriveLetter(text[0]);
}

CString QuoteSpaces(const CString& text) {
    if (text.Find(' ') < 0) return text;
    return CString("\"") + text + "\"";
}

ERootType GetRootType(const char* path, int* length, bool greedy) {
    auto done = [length](ERootType t, size_t len) {
        if (length) *length = static_cast<int>(len);
        return t;
    };
    if (!path || !*path) return done(RootNone, 0);
    size_t n = std::strlen(path);
    // Must come before the scan for a scheme name, which would take "C:" for a one-letter pseudo
    // protocol.
    if (std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':')
        return path[2] == '\\' ? done(RootDrive, 3) : done(RootDriveRelative, 2);
    if (path[0] == '\\' && path[1] == '\\') {
        if (path[2] == '?' && path[3] == '\\') {
            int inner = 0;
            // The root behind the prefix is measured by a nested call and added: \\?\C:\x gives 4
            // + 3 = 7. Its type is dropped, as the caller gets RootLongPath either way.
            GetRootType(path + 4, &inner, true);
            return done(RootLongPath, 4 + static_cast<size_t>(inner));
        }
        size_t i = 2;
        while (i < n && !IsNameEnd(path[i])) ++i;
        if (i == n) return done(RootServer, n);
        if (path[i] == '\\') {
            if (i + 1 == n) return done(RootServer, n);
            // For \\srv\share\x the plain form stops before the backslash with length 5. The
            // greedy form goes on through the share and its separator, which gives RootServerShare
            // and 12.
            if (!greedy) return done(RootServerOfShare, i);
            size_t j = i + 1;
            while (j < n && !IsNameEnd(path[j])) ++j;
            if (j == n) return done(RootServerShare, n);
            if (path[j] == '\\') return done(RootServerShare, j + 1);
        }
    }
    // Text that starts with a backslash and was not settled above stops here at k = 0 and ends as
    // RootNone. A colon counts only with at least one character before it.
    size_t k = 0;
    while (k < n && !IsNameEnd(path[k])) ++k;
    if (k > 0 && k < n && path[k] == ':') {
        if (path[k + 1] == '/' && path[k + 2] == '/') return done(RootProtocol, k + 3);
        return done(RootPseudoProtocol, k + 1);
    }
    return done(RootNone, 0);
}

CPath SplitIconLocation(const CString& text, int* index, DWORD flags) {
    int i = 0;
    CString rest = WithBuffer(text, 0, [&i](char* b) { i = PathParseIconLocationA(b); });
    if (index) *index = i;
    // The index is already cut off, so the flag is cleared; a second pass could take another comma
    // and number from the name itself.
    return CPath(rest, flags & ~static_cast<DWORD>(CleanIconLocation));
}

CPath BuildRoot(int drive) {
    // Zeroed, so the path comes out empty if the function writes nothing. Drive 0 is A, so 2 gives
    // C:\.
    char root[8] = {};
    PathBuildRootA(root, drive);
    return CPath(root);
}

CPath SplitArgs(const CString& text, CString* args, DWORD flags) {
    CString copy = text;
    if (flags & CleanTrim) copy.TrimLeft();
    // Only the end is cut off, so the path is a prefix of copy and its length marks where the
    // arguments begin. With "a b.exe" /s in copy, the quoted part has 9 characters and /s remains
    // after trimming. The quotes must still be there at this point; CPath removes them later if
    // the flags ask for it.
    CString path = WithBuffer(copy, 0, [](char* b) { PathRemoveArgsA(b); });
    if (args) {
        *args = copy.Mid(path.GetLength());
        args->TrimLeft();
    }
    return CPath(path, flags & ~static_cast<DWORD>(CleanRemoveArgs));
}

CPath GetModuleFileNameA(HINSTANCE module) {
    // One byte more than the size passed on, and zeroed, so the text stays terminated even if the
    // name is cut at MAX_PATH.
    char buf[MAX_PATH + 1] = {};
    if (::GetModuleFileNameA(module, buf, MAX_PATH) == 0) return CPath();
    return CPath(buf);
}

CPath GetCurrentDirectoryA() {
    char buf[MAX_PATH + 1] = {};
    if (::GetCurrentDirectoryA(MAX_PATH, buf) == 0) return CPath();
    return CPath(buf);
}

// The outcome is reported through the last error, because an empty path alone does not tell a
// failure from an empty value. It is 0 after success. The registry calls return their error code,
// so it is copied over by hand.
CPath FromRegistry(HKEY root, const char* subKey, const char* valueName) {
    SetLastError(0);
    HKEY key = nullptr;
    LONG rc = RegOpenKeyExA(root, subKey, 0, KEY_READ, &key);
    if (rc != ERROR_SUCCESS) {
        SetLastError(static_cast<DWORD>(rc));
        return CPath();
    }
    std::vector<char> buf(257, '\0');
    DWORD size = 257, type = 0;
    rc = RegQueryValueExA(key, valueName, nullptr, &type, reinterpret_cast<LPBYTE>(buf.data()), &size);
    if (rc == ERROR_MORE_DATA) {
        // After ERROR_MORE_DATA size holds the bytes needed; the extra zero byte terminates a
        // value that was stored without a terminator.
        buf.assign(size + 1, '\0');
        rc = RegQueryValueExA(key, valueName, nullptr, &type, reinterpret_cast<LPBYTE>(buf.data()), &size);
    }
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS) {
        SetLastError(static_cast<DWORD>(rc));
        return CPath();
    }
    // A registry string need not end in '\0', so the search for the end is limited to the bytes
    // received.
    CString text(buf.data(), static_cast<int>(strnlen(buf.data(), size)));
    if (type == REG_SZ) return CPath(text, 0x1F);
    if (type == REG_EXPAND_SZ) return CPath(text, CleanDefault);
    // Other value types hold no path text; the read itself succeeded, so an error has to be set
    // here.
    SetLastError(ERROR_INVALID_DATA);
    return CPath();
}

CString ReplaceInvalid(const CString& name, char replacement) {
    // These two names end in a dot but are valid, so they must not reach the final-dot rule below.
    if (name.IsEmpty() || name == "." || name == "..") return name;
    CString out = name;
    for (int i = 0; i < out.GetLength(); ++i)
        if (IsInvalid(out[i])) out.SetAt(i, replacement);
    // Applies the same final-dot rule as IsValid: with '_' as replacement, a:b. becomes a_b_.
    // Characters are swapped one for one, so the length does not change.
    if (out[out.GetLength() - 1] == '.') out.SetAt(out.GetLength() - 1, replacement);
    return out;
}

}  // namespace nsPath
