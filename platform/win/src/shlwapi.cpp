/*
 * Implements the Windows path-string helpers on plain char strings, taking both slash and
 * backslash as separators. RootLen measures the root of a path and Canon resolves the dot parts
 * behind it; the combining, trimming and comparing calls build on these two. Calls that lengthen a
 * path in place expect a buffer of MAX_PATH characters, while the finders return pointers into the
 * caller's own string. The last group also consults file attributes, the registry or the PATH
 * variable.
 */
#include "win/shlwapi.h"

#include "storefile.h"
#include "win/files.h"
#include "win/registry.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

bool IsSep(char c) { return c == '\\' || c == '/'; }

// Picks the slash only for paths that hold slashes and no backslash: "a/b" gives '/', while
// "a/b\c" and "abc" give '\'.
char SepFor(const std::string& p) {
    return p.find('/') != std::string::npos && p.find('\\') == std::string::npos ? '/' : '\\';
}

bool IsDrive(const char* p) { return p && std::isalpha((unsigned char)p[0]) && p[1] == ':'; }

// The length of the root at the start of a path (see the header).
size_t RootLen(const std::string& p) {
    if (p.size() >= 4 && p.compare(0, 4, "\\\\?\\") == 0) {
        std::string inner = p.substr(4);
        // The recursion sees two backslashes that are not in p, hence the - 2. For
        // "\\?\UNC\srv\share\x" the inner call measures "\\srv\share\" as 12, and 4 + 4 + 12 - 2 =
        // 18 ends just before "x".
        if (inner.size() >= 4 && (inner.compare(0, 4, "UNC\\") == 0 || inner.compare(0, 4, "unc\\") == 0))
            return 4 + 4 + RootLen("\\\\" + inner.substr(4)) - 2;
        return 4 + RootLen(inner);
    }
    // The separator belongs to the root when present: "C:\x" gives 3, but the drive-relative "C:x"
    // gives 2.
    if (IsDrive(p.c_str())) return p.size() >= 3 && IsSep(p[2]) ? 3 : 2;
    if (p.size() >= 2 && IsSep(p[0]) && IsSep(p[1])) {
        size_t i = 2;
        while (i < p.size() && !IsSep(p[i])) ++i;  // server
        // With the share missing, the whole string counts as root.
        if (i >= p.size()) return p.size();
        ++i;
        if (i >= p.size()) return p.size();
        while (i < p.size() && !IsSep(p[i])) ++i;  // share
        return i < p.size() ? i + 1 : p.size();
    }
    if (!p.empty() && IsSep(p[0])) return 1;
    return 0;
}

// Splits what follows the root into parts and joins them again with one separator, so "." and
// doubled separators vanish. A ".." removes the part before it. Once no part is left, it is
// dropped behind a root but kept in a rootless path: "C:\a\..\..\b" becomes "C:\b", while "..\a"
// stays as it is.
std::string Canon(const std::string& in) {
    size_t rl = RootLen(in);
    std::string root = in.substr(0, rl);
    char sep = SepFor(in);
    std::vector<std::string> parts;
    size_t i = rl;
    while (i <= in.size()) {
        size_t j = i;
        while (j < in.size() && !IsSep(in[j])) ++j;
        std::string part = in.substr(i, j - i);
        if (part == "..") {
            if (!parts.empty() && parts.back() != "..") parts.pop_back();
            else if (rl == 0) parts.push_back(part);
        } else if (part != "." && !part.empty()) {
            parts.push_back(part);
        }
        i = j + 1;
    }
    std::string out = root;
    for (size_t k = 0; k < parts.size(); ++k) {
        if (k) out.push_back(sep);
        out += parts[k];
    }
    // A trailing separator survives, but only behind a part; a bare root already carries its own.
    if (!in.empty() && IsSep(in.back()) && !parts.empty()) out.push_back(sep);
    if (out.empty() && !in.empty() && IsSep(in[0])) out.push_back(in[0]);
    return out;
}

// room counts the terminator. When the text does not fit, dst is left untouched.
bool Put(LPSTR dst, const std::string& s, size_t room = MAX_PATH) {
    if (s.size() + 1 > room) return false;
    std::memcpy(dst, s.c_str(), s.size() + 1);
    return true;
}

std::string Lower(const std::string& s) { return zyv::store::Fold(s); }

// Keeps a single retry point: star is the latest '*' in the pattern and mark the place in the name
// where its match ends. On a mismatch that star swallows one more character and matching resumes
// behind it. With "*ab" on "aab", 'b' fails against the second 'a', mark moves to 1, and "ab" then
// matches.
bool WildMatch(const char* p, const char* n) {
    const char* star = nullptr;
    const char* mark = nullptr;
    while (*n) {
        if (*p == '?' || (*p && *p == *n)) {
            ++p;
            ++n;
        } else if (*p == '*') {
            star = p++;
            mark = n;
        } else if (star) {
            p = star + 1;
            n = ++mark;
        } else {
            return false;
        }
    }
    while (*p == '*') ++p;
    // The name is used up here, so the pattern must be too, apart from trailing stars.
    return *p == '\0';
}

}  // namespace

LPSTR PathFindFileNameA(LPCSTR p) {
    if (!p) return nullptr;
    const char* name = p;
    // A separator at the very end does not start a new name, so "C:\dir\" yields "dir\". The colon
    // makes "C:x" yield "x".
    for (const char* c = p; *c; ++c)
        if ((IsSep(*c) || *c == ':') && c[1] && !IsSep(c[1])) name = c + 1;
    return const_cast<LPSTR>(name);
}

LPSTR PathFindExtensionA(LPCSTR p) {
    if (!p) return nullptr;
    const char* dot = nullptr;
    const char* c = p;
    for (; *c; ++c) {
        // Separators and blanks discard an earlier dot, so "a.b\c" has no extension. The result is
        // then the terminator and not null, which lets callers test or overwrite *result directly.
        if (IsSep(*c) || *c == ' ') dot = nullptr;
        else if (*c == '.') dot = c;
    }
    return const_cast<LPSTR>(dot ? dot : c);
}

LPSTR PathSkipRootA(LPCSTR p) {
    if (!p || !*p) return nullptr;
    std::string s(p);
    size_t rl = RootLen(s);
    // A drive without a separator, as in "C:x", is not treated as a root to skip.
    if (rl == 0 || (rl == 2 && IsDrive(p))) return nullptr;
    return const_cast<LPSTR>(p + rl);
}

// Blanks inside quotes do not end the program name. Without arguments the result points at the
// terminator.
LPSTR PathGetArgsA(LPCSTR p) {
    if (!p) return nullptr;
    bool quoted = false;
    for (const char* c = p; *c; ++c) {
        if (*c == '"') quoted = !quoted;
        else if (*c == ' ' && !quoted) return const_cast<LPSTR>(c + 1);
    }
    return const_cast<LPSTR>(p + std::strlen(p));
}

LPSTR PathFindNextComponentA(LPCSTR p) {
    if (!p || !*p) return nullptr;
    const char* c = p;
    while (*c && !IsSep(*c)) ++c;
    return const_cast<LPSTR>(*c ? c + 1 : c);
}

LPSTR PathAddBackslashA(LPSTR p) {
    if (!p) return nullptr;
    size_t n = std::strlen(p);
    if (n && !IsSep(p[n - 1])) {
        // Needs room for the new separator and the terminator.
        if (n + 2 > MAX_PATH) return nullptr;
        p[n] = SepFor(p);
        p[++n] = '\0';
    }
    return p + n;
}

LPSTR PathRemoveBackslashA(LPSTR p) {
    if (!p) return nullptr;
    size_t n = std::strlen(p);
    // Roots such as "C:\" keep their separator. The result points at the new terminator after a
    // removal, otherwise at the last character, so callers can tell the cases apart by *result.
    if (n && IsSep(p[n - 1]) && !PathIsRootA(p)) {
        p[--n] = '\0';
        return p + n;
    }
    return p + (n ? n - 1 : 0);
}

LPSTR PathCombineA(LPSTR dest, LPCSTR dir, LPCSTR file) {
    if (!dest || (!dir && !file)) return nullptr;
    // The inputs are copied before dest is written, so dest may be the same buffer as dir or file.
    std::string d = dir ? dir : "", f = file ? file : "", r;
    // An empty file leaves dir; a file with its own drive or two leading separators replaces dir
    // entirely.
    if (f.empty()) r = d;
    else if (d.empty() || IsDrive(f.c_str()) || (f.size() >= 2 && IsSep(f[0]) && IsSep(f[1]))) r = f;
    else if (IsSep(f[0])) {
        size_t rl = RootLen(d);
        // For a drive, just "C:" is taken from dir, because f brings its own separator: "C:\a"
        // with "\b" gives "C:\b".
        r = (rl ? d.substr(0, IsDrive(d.c_str()) ? 2 : rl) : std::string()) + f;
        if (!IsDrive(d.c_str()) && rl) r = d.substr(0, rl) + f.substr(1);
    } else {
        r = d;
        if (!IsSep(r.back())) r.push_back(SepFor(d));
        r += f;
    }
    r = Canon(r);
    // Parts can cancel out completely, as with "a" and "..", and the result is then a single
    // separator.
    if (r.empty()) r = SepFor(d) == '/' ? "/" : "\\";
    if (!Put(dest, r)) {
        dest[0] = '\0';
        return nullptr;
    }
    return dest;
}

BOOL PathAppendA(LPSTR p, LPCSTR more) {
    if (!p || !more) return FALSE;
    std::string m = more;
    bool unc = m.size() >= 2 && IsSep(m[0]) && IsSep(m[1]);
    // Leading separators are stripped so that PathCombineA does not read them as "start at the
    // root": "C:\a" with "\b" gives "C:\a\b". Drive and double-separator paths stay whole and
    // replace p.
    if (!unc && !IsDrive(more)) {
        size_t i = 0;
        while (i < m.size() && IsSep(m[i])) ++i;
        m = m.substr(i);
    }
    // PathCombineA empties its target on failure; the separate buffer keeps p intact.
    char buf[MAX_PATH];
    if (!PathCombineA(buf, p, m.c_str())) return FALSE;
    std::strcpy(p, buf);
    return TRUE;
}

BOOL PathCanonicalizeA(LPSTR buf, LPCSTR p) {
    if (!buf || !p) return FALSE;
    std::string r = Canon(p);
    // A path that cancels out, such as "a\..", becomes a lone backslash.
    if (r.empty()) r = "\\";
    return Put(buf, r) ? TRUE : FALSE;
}

// Cuts at the last separator behind the root but keeps the root: "C:\a\b" becomes "C:\a", then
// "C:\". A plain "a" becomes empty. FALSE means there was nothing to remove.
BOOL PathRemoveFileSpecA(LPSTR p) {
    if (!p || !*p) return FALSE;
    std::string s(p);
    size_t rl = RootLen(s);
    if (rl >= s.size()) return FALSE;
    size_t last = std::string::npos;
    for (size_t i = rl; i < s.size(); ++i)
        if (IsSep(s[i])) last = i;
    std::string r;
    if (last == std::string::npos) r = s.substr(0, rl);
    else r = s.substr(0, std::max(last, rl));
    if (r == s) return FALSE;
    std::strcpy(p, r.c_str());
    return TRUE;
}

void PathRemoveExtensionA(LPSTR p) {
    if (!p) return;
    *PathFindExtensionA(p) = '\0';
}

BOOL PathRenameExtensionA(LPSTR p, LPCSTR ext) {
    if (!p || !ext) return FALSE;
    char* e = PathFindExtensionA(p);
    // e - p is the length kept in front of the old extension. ext must bring its own dot, and is
    // appended when the path had none.
    if (static_cast<size_t>(e - p) + std::strlen(ext) + 1 > MAX_PATH) return FALSE;
    std::strcpy(e, ext);
    return TRUE;
}

BOOL PathAddExtensionA(LPSTR p, LPCSTR ext) {
    if (!p) return FALSE;
    if (*PathFindExtensionA(p)) return FALSE;  // has one already
    // A null ext stands for ".exe".
    if (!ext) ext = ".exe";
    size_t n = std::strlen(p);
    if (n + std::strlen(ext) + 1 > MAX_PATH) return FALSE;
    std::strcpy(p + n, ext);
    return TRUE;
}

void PathRemoveArgsA(LPSTR p) {
    if (!p) return;
    char* a = PathGetArgsA(p);
    if (*a) {
        --a;  // the blank before the arguments
        *a = '\0';
    } else {
        // A lone trailing blank also ends up here, since PathGetArgsA then returns the terminator.
        size_t n = std::strlen(p);
        while (n && p[n - 1] == ' ') p[--n] = '\0';
    }
}

int PathParseIconLocationA(LPSTR p) {
    if (!p) return 0;
    char* comma = std::strrchr(p, ',');
    int index = 0;
    // The index must be cut off before unquoting, which needs the closing quote as the last
    // character. "x.dll,-3" leaves "x.dll" and returns -3; without a comma the index is 0.
    if (comma) {
        index = std::atoi(comma + 1);
        *comma = '\0';
    }
    PathUnquoteSpacesA(p);
    return index;
}

void PathStripPathA(LPSTR p) {
    if (!p) return;
    char* name = PathFindFileNameA(p);
    // Source and target overlap, so memmove is required; the + 1 moves the terminator along.
    if (name != p) std::memmove(p, name, std::strlen(name) + 1);
}

BOOL PathStripToRootA(LPSTR p) {
    if (!p) return FALSE;
    size_t rl = RootLen(p);
    if (!rl) return FALSE;
    // RootLen does not exceed the string's length, so this write stays inside it.
    p[rl] = '\0';
    return TRUE;
}

void PathRemoveBlanksA(LPSTR p) {
    if (!p) return;
    std::string s(p);
    size_t a = s.find_first_not_of(' ');
    if (a == std::string::npos) {
        p[0] = '\0';
        return;
    }
    size_t b = s.find_last_not_of(' ');
    std::string r = s.substr(a, b - a + 1);
    std::strcpy(p, r.c_str());
}

BOOL PathMakePrettyA(LPSTR p) {
    if (!p || !*p) return FALSE;
    // One lowercase letter is enough to leave the path alone: "README.TXT" becomes "readme.txt",
    // "Read.TXT" stays.
    for (const char* c = p; *c; ++c)
        if (std::islower((unsigned char)*c)) return FALSE;
    for (char* c = p; *c; ++c) *c = static_cast<char>(std::tolower((unsigned char)*c));
    return TRUE;
}

BOOL PathQuoteSpacesA(LPSTR p) {
    if (!p || !std::strchr(p, ' ')) return FALSE;
    size_t n = std::strlen(p);
    // Two quotes and the terminator must fit. The memmove does not carry the old terminator, so a
    // new one is written at n + 2.
    if (n + 3 > MAX_PATH) return FALSE;
    std::memmove(p + 1, p, n);
    p[0] = '"';
    p[n + 1] = '"';
    p[n + 2] = '\0';
    return TRUE;
}

BOOL PathUnquoteSpacesA(LPSTR p) {
    if (!p) return FALSE;
    size_t n = std::strlen(p);
    // The length test stops a single quote character from counting as both the opening and the
    // closing one.
    if (n < 2 || p[0] != '"' || p[n - 1] != '"') return FALSE;
    std::memmove(p, p + 1, n - 2);
    p[n - 2] = '\0';
    return TRUE;
}

LPSTR PathBuildRootA(LPSTR r, int drive) {
    if (!r) return nullptr;
    // 0 to 25 map to "A:\" to "Z:\"; other numbers give an empty string. r needs four characters.
    if (drive < 0 || drive > 25) {
        r[0] = '\0';
        return r;
    }
    r[0] = static_cast<char>('A' + drive);
    r[1] = ':';
    r[2] = '\\';
    r[3] = '\0';
    return r;
}

// Returns the length of the shared start, copied from a's spelling, since comparison ignores case.
// out may be null when just the length is wanted, as in PathIsPrefixA.
int PathCommonPrefixA(LPCSTR a, LPCSTR b, LPSTR out) {
    if (out) out[0] = '\0';
    if (!a || !b) return 0;
    std::string x(a), y(b);
    size_t rx = RootLen(x), ry = RootLen(y);
    if (rx != ry || Lower(x.substr(0, rx)) != Lower(y.substr(0, ry))) {
        if (rx || ry) return 0;
    }
    size_t common = rx;  // the root is shared
    size_t i = rx;
    // Compares whole components and ends before a separator, except behind the root. "C:\ab\c" and
    // "C:\ab\d" share "C:\ab" (5), but "C:\abc" and "C:\abd" share just "C:\" (3).
    for (;;) {
        size_t ex = i, ey = i;
        while (ex < x.size() && !IsSep(x[ex])) ++ex;
        while (ey < y.size() && !IsSep(y[ey])) ++ey;
        if (ex == i || ex != ey || Lower(x.substr(i, ex - i)) != Lower(y.substr(i, ey - i))) break;
        common = ex;
        if (ex >= x.size() || ey >= y.size()) break;
        i = ex + 1;
    }
    std::string r = x.substr(0, common);
    if (out) std::strcpy(out, r.c_str());
    return static_cast<int>(r.size());
}

BOOL PathRelativePathToA(LPSTR out, LPCSTR from, DWORD fromAttr, LPCSTR to, DWORD) {
    if (!out || !from || !to) return FALSE;
    out[0] = '\0';
    std::string f(from), t(to);
    // Unless from is marked as a directory, its last component is a file name and the walk starts
    // from the folder holding it.
    if (!(fromAttr & FILE_ATTRIBUTE_DIRECTORY)) {
        char buf[MAX_PATH];
        if (!Put(buf, f)) return FALSE;
        PathRemoveFileSpecA(buf);
        f = buf;
    }
    // No relative path leads from one root to another. Rootless paths fail here as well, with out
    // already empty.
    if (!PathIsSameRootA(f.c_str(), t.c_str())) return FALSE;
    char pre[MAX_PATH];
    int n = PathCommonPrefixA(f.c_str(), t.c_str(), pre);
    char sep = SepFor(t);
    // What is left of from turns into one ".." per component, then the rest of to follows. From
    // the directory "C:\a\b" to "C:\a\c\d" the prefix "C:\a" has length 4, "\b" becomes ".." and
    // the result is "..\c\d". If nothing is left of from, the result starts with ".".
    std::string rest = f.substr(static_cast<size_t>(n));
    std::string r;
    size_t i = 0;
    while (i < rest.size()) {
        while (i < rest.size() && IsSep(rest[i])) ++i;
        if (i >= rest.size()) break;
        while (i < rest.size() && !IsSep(rest[i])) ++i;
        if (!r.empty()) r.push_back(sep);
        r += "..";
    }
    if (r.empty()) r = ".";
    std::string tail = t.substr(static_cast<size_t>(n));
    size_t k = 0;
    while (k < tail.size() && IsSep(tail[k])) ++k;
    tail = tail.substr(k);
    if (!tail.empty()) {
        r.push_back(sep);
        r += tail;
    } else if (r == ".") {
        r = ".";
    }
    return Put(out, r) ? TRUE : FALSE;
}

BOOL PathCompactPathExA(LPSTR out, LPCSTR src, UINT cchMax, DWORD) {
    if (!out || !src || cchMax == 0) return FALSE;
    std::string s(src);
    // cchMax includes the terminator, hence the strict comparison.
    if (s.size() < cchMax) {
        std::memcpy(out, src, s.size() + 1);
        return TRUE;
    }
    size_t room = cchMax - 1;
    std::string name = PathFindFileNameA(src);
    std::string r;
    // With room for three characters or fewer the result is dots alone. A name too long to show in
    // full is itself cut: room 10 turns "longfilename" into "longfil...".
    if (room <= 3) r = std::string(room, '.');
    else if (name.size() + 3 >= room) r = name.substr(0, room - 3) + "...";
    else {
        // With cchMax 18, "C:\folder\sub\file.txt" has room 17 and keep 17 - 4 - 8 = 5, giving
        // "C:\fo...\file.txt". The name is shorter than the path in this branch, so a separator or
        // colon precedes it and the - 1 below cannot underflow.
        size_t keep = room - 4 - name.size();  // room for "...", the separator and the name
        r = s.substr(0, keep) + "..." + s.substr(s.size() - name.size() - 1);
    }
    std::memcpy(out, r.c_str(), r.size() + 1);
    return TRUE;
}

BOOL PathIsRelativeA(LPCSTR p) {
    if (!p || !*p) return TRUE;
    // "C:x" counts as not relative here, although it has no separator behind the drive.
    return !(IsSep(p[0]) || IsDrive(p));
}

BOOL PathIsRootA(LPCSTR p) {
    if (!p || !*p) return FALSE;
    std::string s(p);
    if (s.size() == 1 && IsSep(s[0])) return TRUE;
    // "C:\" is a root, "C:" and "C:\a" are not.
    if (IsDrive(p)) return s.size() == 3 && IsSep(s[2]);
    if (s.size() >= 2 && IsSep(s[0]) && IsSep(s[1])) return RootLen(s) == s.size();
    return FALSE;
}

BOOL PathIsUNCA(LPCSTR p) {
    if (!p) return FALSE;
    if (std::strncmp(p, "\\\\?\\UNC\\", 8) == 0) return TRUE;
    // The '?' test keeps "\\?\C:\" out. The tests stop at the first failure, so short strings are
    // not read past their terminator.
    return IsSep(p[0]) && IsSep(p[1]) && p[2] != '?';
}

BOOL PathIsUNCServerA(LPCSTR p) {
    if (!p || !IsSep(p[0]) || !IsSep(p[1])) return FALSE;
    for (const char* c = p + 2; *c; ++c)
        if (IsSep(*c)) return FALSE;
    return TRUE;
}

BOOL PathIsUNCServerShareA(LPCSTR p) {
    if (!p || !IsSep(p[0]) || !IsSep(p[1])) return FALSE;
    int seps = 0;
    for (const char* c = p + 2; *c; ++c)
        if (IsSep(*c)) {
            // A separator with nothing behind it means the share is missing, so "\\srv\" fails
            // while "\\srv\share" passes.
            if (!c[1]) return FALSE;
            ++seps;
        }
    return seps == 1;
}

BOOL PathIsURLA(LPCSTR p) {
    if (!p || !std::isalpha((unsigned char)p[0])) return FALSE;
    const char* c = p;
    while (std::isalnum((unsigned char)*c) || *c == '+' || *c == '-' || *c == '.') ++c;
    // A scheme needs two characters or more, which keeps "C:\x" from passing as a URL.
    return *c == ':' && c - p >= 2;
}

BOOL PathIsFileSpecA(LPCSTR p) {
    if (!p) return FALSE;
    for (const char* c = p; *c; ++c)
        if (IsSep(*c) || *c == ':') return FALSE;
    return TRUE;
}

BOOL PathIsPrefixA(LPCSTR prefix, LPCSTR path) {
    if (!prefix || !path) return FALSE;
    // The shared part must cover the whole prefix. Since it ends at component borders, "C:\ab" is
    // not a prefix of "C:\abc".
    return PathCommonPrefixA(prefix, path, nullptr) == static_cast<int>(std::strlen(prefix));
}

BOOL PathIsSameRootA(LPCSTR a, LPCSTR b) {
    if (!a || !b) return FALSE;
    std::string x(a), y(b);
    size_t rx = RootLen(x), ry = RootLen(y);
    if (!rx || !ry) return FALSE;
    // Trailing separators are ignored, so "\\srv\share" and "\\srv\share\x" agree although their
    // root lengths are 11 and 12.
    std::string fx = Lower(x.substr(0, rx)), fy = Lower(y.substr(0, ry));
    while (!fx.empty() && IsSep(fx.back())) fx.pop_back();
    while (!fy.empty() && IsSep(fy.back())) fy.pop_back();
    return fx == fy;
}

int PathGetDriveNumberA(LPCSTR p) {
    // IsDrive also turns away null. 'A' and 'a' both give 0.
    if (!IsDrive(p)) return -1;
    return std::toupper((unsigned char)p[0]) - 'A';
}

// Tries the patterns of a list split at ';' and trimmed of blanks, as in "*.txt; *.doc". Empty
// entries are skipped, so an empty spec matches nothing.
BOOL PathMatchSpecA(LPCSTR file, LPCSTR spec) {
    if (!file || !spec) return FALSE;
    std::string name = Lower(file), all = Lower(spec);
    size_t i = 0;
    while (i <= all.size()) {
        size_t j = all.find(';', i);
        if (j == std::string::npos) j = all.size();
        std::string one = all.substr(i, j - i);
        size_t a = one.find_first_not_of(' ');
        one = a == std::string::npos ? std::string() : one.substr(a);
        while (!one.empty() && one.back() == ' ') one.pop_back();
        if (!one.empty()) {
            // "*.*" stands for every name; WildMatch alone would refuse names without a dot.
            if (one == "*.*" || WildMatch(one.c_str(), name.c_str())) return TRUE;
        }
        i = j + 1;
    }
    return FALSE;
}

BOOL PathIsContentTypeA(LPCSTR p, LPCSTR type) {
    if (!p || !type) return FALSE;
    const char* ext = PathFindExtensionA(p);
    if (!*ext) return FALSE;
    char buf[256];
    DWORD size = sizeof(buf);
    // The type is looked up under the extension, dot included. A failed lookup counts as no match.
    if (RegGetValueA(HKEY_CLASSES_ROOT, ext, "Content Type", RRF_RT_REG_SZ, nullptr, buf, &size) != ERROR_SUCCESS)
        return FALSE;
    return Lower(buf) == Lower(type);
}

BOOL PathFileExistsA(LPCSTR p) { return p && GetFileAttributesA(p) != INVALID_FILE_ATTRIBUTES; }

BOOL PathIsDirectoryA(LPCSTR p) {
    DWORD a = p ? GetFileAttributesA(p) : INVALID_FILE_ATTRIBUTES;
    // Success returns the attribute flag itself and not TRUE, so test the result for non-zero.
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) ? FILE_ATTRIBUTE_DIRECTORY : FALSE;
}

BOOL PathIsDirectoryEmptyA(LPCSTR p) {
    if (!PathIsDirectoryA(p)) return FALSE;
    std::string pat = p;
    if (!IsSep(pat.back())) pat.push_back(SepFor(pat));
    pat += "*";
    WIN32_FIND_DATAA d;
    HANDLE h = FindFirstFileA(pat.c_str(), &d);
    // A search that cannot start is reported as an empty directory.
    if (h == INVALID_HANDLE_VALUE) return TRUE;
    BOOL empty = TRUE;
    do {
        // "." and ".." do not count as content; the first other entry ends the loop.
        if (std::strcmp(d.cFileName, ".") && std::strcmp(d.cFileName, "..")) empty = FALSE;
    } while (empty && FindNextFileA(h, &d));
    FindClose(h);
    return empty;
}

BOOL PathIsSystemFolderA(LPCSTR p, DWORD attrs) {
    // With a path given, the caller's attrs are ignored and read afresh.
    if (p && *p) attrs = GetFileAttributesA(p);
    if (attrs == INVALID_FILE_ATTRIBUTES || !(attrs & FILE_ATTRIBUTE_DIRECTORY)) return FALSE;
    return (attrs & (FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY)) ? TRUE : FALSE;
}

BOOL PathMakeSystemFolderA(LPCSTR p) {
    DWORD a = p ? GetFileAttributesA(p) : INVALID_FILE_ATTRIBUTES;
    if (a == INVALID_FILE_ATTRIBUTES || !(a & FILE_ATTRIBUTE_DIRECTORY)) return FALSE;
    return SetFileAttributesA(p, a | FILE_ATTRIBUTE_READONLY);
}

BOOL PathUnmakeSystemFolderA(LPCSTR p) {
    DWORD a = p ? GetFileAttributesA(p) : INVALID_FILE_ATTRIBUTES;
    if (a == INVALID_FILE_ATTRIBUTES || !(a & FILE_ATTRIBUTE_DIRECTORY)) return FALSE;
    // Clears both flags, because PathIsSystemFolderA accepts either one, although
    // PathMakeSystemFolderA sets just the read-only flag.
    return SetFileAttributesA(p, a & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM));
}

BOOL PathFindOnPathA(LPSTR file, LPCSTR* dirs) {
    if (!file || !*file) return FALSE;
    std::vector<std::string> folders;
    // The caller's folders, an array ended by null, are searched before those from PATH.
    for (LPCSTR* d = dirs; d && *d; ++d) folders.emplace_back(*d);
    if (const char* path = std::getenv("PATH")) {
        std::string all = path;
        size_t i = 0;
        while (i <= all.size()) {
            size_t j = all.find(':', i);
            if (j == std::string::npos) j = all.size();
            // Empty PATH entries are skipped.
            if (j > i) folders.push_back(all.substr(i, j - i));
            i = j + 1;
        }
    }
    for (const auto& f : folders) {
        char buf[MAX_PATH];
        if (!PathCombineA(buf, f.c_str(), file)) continue;
        DWORD a = GetFileAttributesA(buf);
        if (a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY)) {
            // file is both the name searched for and the result, so it is overwritten only on a
            // hit; directories do not count as one.
            std::strcpy(file, buf);
            return TRUE;
        }
    }
    return FALSE;
}

BOOL PathSearchAndQualifyA(LPCSTR p, LPSTR buf, UINT n) {
    if (!p || !buf || !n) return FALSE;
    DWORD r = GetFullPathNameA(p, n, buf, nullptr);
    // GetFullPathNameA returns the size it needs when buf is too small, so a result of n or more
    // is a failure, like 0.
    return r && r < n;
}
