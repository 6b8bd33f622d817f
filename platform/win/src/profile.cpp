/*
 * Reads and edits INI files line by line, so that lines a change does not touch keep their text
 * and line ends. Parse turns the file into an Ini of classified lines, FindSection and FindKey
 * locate a target in it, and CopyText or CopyList fills the caller's buffer. Writers pass a step
 * to Change, which parses, edits and replaces the file while holding its lock. File content is not
 * cached between calls; the map of reported problems is the shared state, under g_reportMutex.
 */
#include "win/profile.h"

#include "storefile.h"
#include "win/files.h"
#include "win/roots.h"
#include "win/utf8text.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

using zyv::store::Fold;

enum class Kind { Blank, Comment, Section, Key, Unknown };

// When the file is written only text and eol count; kind, name and value are derived from text by
// Classify. An edit must therefore replace text, as MakeLine does, since a new value alone would
// not reach the disk.
struct Line {
    std::string text;  // without its line end
    std::string eol;   // "\r\n", "\n" or "" for a last line without one
    Kind kind = Kind::Blank;
    std::string name, value;  // section name, or key and value
};

struct Ini {
    bool exists = false;
    bool text = true;  // false: not a text file, never rewritten
    std::string bom;
    std::vector<Line> lines;
    std::string eol = "\r\n";  // for new lines
};

std::string Trim(const std::string& s) {
    size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos) return std::string();
    size_t b = s.find_last_not_of(" \t");
    return s.substr(a, b - a + 1);
}

// Works on the trimmed text and splits at the first equals sign, so key = a=b gives the name key
// and the value a=b. A header ends at the first closing bracket, and whatever follows it is
// ignored. An opening bracket without its partner, a line without an equals sign and one with
// nothing before it are Unknown.
void Classify(Line& l) {
    std::string t = Trim(l.text);
    if (t.empty()) l.kind = Kind::Blank;
    else if (t[0] == ';' || t[0] == '#') l.kind = Kind::Comment;
    else if (t[0] == '[') {
        size_t close = t.find(']');
        if (close == std::string::npos) {
            l.kind = Kind::Unknown;
        } else {
            l.kind = Kind::Section;
            l.name = Trim(t.substr(1, close - 1));
        }
    } else {
        size_t eq = t.find('=');
        if (eq == std::string::npos || eq == 0) {
            l.kind = Kind::Unknown;
        } else {
            l.kind = Kind::Key;
            l.name = Trim(t.substr(0, eq));
            l.value = Trim(t.substr(eq + 1));
        }
    }
}

std::string Unquote(const std::string& v) {
    if (v.size() >= 2 && (v[0] == '"' || v[0] == '\'') && v.back() == v[0]) return v.substr(1, v.size() - 2);
    return v;
}

std::mutex g_reportMutex;
std::map<std::string, zyv::store::FileId> g_reported;

// Remembers the last file identity reported for each path, so repeated reads of an unchanged file
// print one message, while a changed file can be reported again.
void Report(const std::string& file, const zyv::store::FileId& id, const std::string& what) {
    std::lock_guard<std::mutex> lock(g_reportMutex);
    auto it = g_reported.find(file);
    if (it != g_reported.end() && it->second == id) return;
    g_reported[file] = id;
    std::fprintf(stderr, "profile: %s: %s\n", file.c_str(), what.c_str());
}

bool Parse(const std::string& native, Ini& ini) {
    std::string data;
    zyv::store::FileId id;
    ini = Ini{};
    if (!zyv::store::ReadWhole(native, data, &id)) {
        ini.exists = false;
        // A missing file counts as success with exists false, so that Change can create it. For
        // other failures errno is left for Change to turn into the last error.
        return errno == ENOENT || errno == ENOTDIR;
    }
    ini.exists = true;
    // The marks FF FE and FE FF, or a NUL byte anywhere, mean the content cannot be handled as
    // single-byte text. With text false the lines stay empty, and Change refuses to write, so the
    // file is not replaced by an empty one.
    if (data.size() >= 2 && ((unsigned char)data[0] == 0xFF && (unsigned char)data[1] == 0xFE)) ini.text = false;
    if (data.size() >= 2 && ((unsigned char)data[0] == 0xFE && (unsigned char)data[1] == 0xFF)) ini.text = false;
    if (data.find('\0') != std::string::npos) ini.text = false;
    if (!ini.text) {
        Report(native, id, "not a text file; it is not read and never rewritten");
        return true;
    }
    if (data.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        ini.bom = data.substr(0, 3);
        data.erase(0, 3);
    }
    size_t pos = 0;
    bool firstEol = true;
    std::string unknown;
    while (pos < data.size()) {
        size_t end = data.find('\n', pos);
        Line l;
        if (end == std::string::npos) {
            l.text = data.substr(pos);
            pos = data.size();
        } else {
            l.text = data.substr(pos, end - pos);
            l.eol = "\n";
            pos = end + 1;
            if (!l.text.empty() && l.text.back() == '\r') {
                l.text.pop_back();
                l.eol = "\r\n";
            }
            if (firstEol) {
                ini.eol = l.eol;
                firstEol = false;
            }
        }
        Classify(l);
        if (l.kind == Kind::Unknown && unknown.empty())
            unknown = "line " + std::to_string(ini.lines.size() + 1) + " is not understood; it is kept as it is";
        ini.lines.push_back(std::move(l));
    }
    if (!unknown.empty()) Report(native, id, unknown);
    return true;
}

std::string Serialise(const Ini& ini) {
    std::string out = ini.bom;
    for (const auto& l : ini.lines) out += l.text + l.eol;
    return out;
}

bool Resolve(LPCSTR file, std::string& native) {
    if (!file || !*file) return false;
    std::string f = file;
    // A bare name such as win.ini goes below the user root; a name with a slash, backslash or
    // colon is a path and goes through NativePath.
    if (f.find_first_of("\\/:") == std::string::npos) {
        native = zyv::UserRoot() + "/" + f;
        return true;
    }
    return zyv::NativePath(file, native);
}

// Index range [begin, end) of the lines of the first section called `name`;
// begin is the header's index. False when there is none.
bool FindSection(const Ini& ini, const std::string& name, size_t& begin, size_t& end) {
    std::string f = Fold(name);
    for (size_t i = 0; i < ini.lines.size(); ++i) {
        if (ini.lines[i].kind == Kind::Section && Fold(ini.lines[i].name) == f) {
            begin = i;
            end = i + 1;
            while (end < ini.lines.size() && ini.lines[end].kind != Kind::Section) ++end;
            return true;
        }
    }
    return false;
}

// If a key occurs twice in the section, the first one wins for reads and writes alike. The header
// at begin is skipped.
long FindKey(const Ini& ini, size_t begin, size_t end, const std::string& key) {
    std::string f = Fold(key);
    for (size_t i = begin + 1; i < end; ++i)
        if (ini.lines[i].kind == Kind::Key && Fold(ini.lines[i].name) == f) return static_cast<long>(i);
    return -1;
}

// Copies a list of texts as "a\0b\0\0" into a buffer of n characters; returns
// the characters copied without the final NUL (n - 2 when it was cut).
DWORD CopyList(const std::vector<std::string>& items, LPSTR buf, DWORD n) {
    if (!buf || n == 0) return 0;
    if (n == 1) {
        buf[0] = '\0';
        return 0;
    }
    std::string all;
    for (const auto& s : items) {
        all += s;
        all.push_back('\0');
    }
    // The items ab and cd become six characters plus the final NUL, so n must be 7 to take them
    // whole, and the result is 6. With n at 5 the copy is cut to 3 characters, two NULs follow and
    // 3 is returned.
    if (all.size() + 1 <= n) {
        std::memcpy(buf, all.data(), all.size());
        buf[all.size()] = '\0';
        if (all.empty()) buf[1 < n ? 1 : 0] = '\0';
        return static_cast<DWORD>(all.size());
    }
    std::memcpy(buf, all.data(), n - 2);
    buf[n - 2] = '\0';
    buf[n - 1] = '\0';
    return n - 2;
}

DWORD CopyText(const std::string& s, LPSTR buf, DWORD n) {
    if (!buf || n == 0) return 0;
    // A value cut to the buffer ends at a character boundary, never inside a letter.
    const size_t len = zyv::Utf8CutLength(s.data(), s.size(), n - 1);
    std::memcpy(buf, s.data(), len);
    buf[len] = '\0';
    return static_cast<DWORD>(len);
}

// Runs a change of a file under its lock and writes the result atomically
// when the step made one.
BOOL Change(LPCSTR file, const std::function<bool(Ini&)>& step) {
    std::string native;
    if (!Resolve(file, native)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    // The lock is taken before Parse, so that the step works on the latest content and a change by
    // another holder of the lock is not lost between reading and writing.
    zyv::store::FileLock lock(native);
    if (!lock.ok()) {
        SetLastError(zyv::ErrorFromErrno(errno));
        return FALSE;
    }
    Ini ini;
    if (!Parse(native, ini)) {
        SetLastError(zyv::ErrorFromErrno(errno));
        return FALSE;
    }
    if (!ini.text) {
        SetLastError(ERROR_INVALID_DATA);
        return FALSE;
    }
    if (!step(ini)) return TRUE;  // nothing to change
    zyv::store::RemoveStaleTemporaries(native);
    int err = zyv::store::ReplaceAtomically(native, Serialise(ini), 0644);
    if (err) {
        SetLastError(zyv::ErrorFromErrno(err));
        return FALSE;
    }
    return TRUE;
}

// Must run before a line is put after the last one. A file ending in a=1 with no line end would
// otherwise turn into a=1b=2 on the next write.
void EndLastLine(Ini& ini) {
    if (!ini.lines.empty() && ini.lines.back().eol.empty()) ini.lines.back().eol = ini.eol;
}

Line MakeLine(const std::string& text, const std::string& eol) {
    Line l;
    l.text = text;
    l.eol = eol;
    Classify(l);
    return l;
}

// Index after which a new key of the section [begin, end) goes.
size_t InsertPoint(const Ini& ini, size_t begin, size_t end) {
    // Starts at the header, so a section without keys gets its new key right below it. With the
    // header at 4, keys at 5 and 6 and a blank line at 7, the result is 7: the new key goes before
    // the blank line that separates the next section.
    size_t at = begin;
    for (size_t i = begin + 1; i < end; ++i)
        if (ini.lines[i].kind == Kind::Key || ini.lines[i].kind == Kind::Unknown) at = i;
    return at + 1;
}

}  // namespace

DWORD GetPrivateProfileStringA(LPCSTR app, LPCSTR key, LPCSTR def, LPSTR buf, DWORD n, LPCSTR file) {
    std::string d = def ? def : "";
    while (!d.empty() && d.back() == ' ') d.pop_back();
    std::string native;
    Ini ini;
    if (!Resolve(file, native) || !Parse(native, ini) || !ini.exists || !ini.text) {
        // Parse leaves exists false when reading failed, so such a case is reported as file not
        // found; only a file that was read and is not text gives ERROR_INVALID_DATA.
        SetLastError(ini.exists && !ini.text ? ERROR_INVALID_DATA : ERROR_FILE_NOT_FOUND);
        if (!app || !key) return CopyList({}, buf, n);
        return CopyText(d, buf, n);
    }
    // Cleared so that a caller can tell a stored value from a default: a missing key sets
    // ERROR_FILE_NOT_FOUND below.
    SetLastError(ERROR_SUCCESS);
    if (!app) {
        std::vector<std::string> names;
        for (const auto& l : ini.lines)
            if (l.kind == Kind::Section) names.push_back(l.name);
        return CopyList(names, buf, n);
    }
    size_t b = 0, e = 0;
    bool found = FindSection(ini, app, b, e);
    if (!key) {
        std::vector<std::string> keys;
        if (found)
            for (size_t i = b + 1; i < e; ++i)
                if (ini.lines[i].kind == Kind::Key) keys.push_back(ini.lines[i].name);
        return CopyList(keys, buf, n);
    }
    long k = found ? FindKey(ini, b, e, key) : -1;
    if (k < 0) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return CopyText(d, buf, n);
    }
    return CopyText(Unquote(ini.lines[static_cast<size_t>(k)].value), buf, n);
}

UINT GetPrivateProfileIntA(LPCSTR app, LPCSTR key, INT def, LPCSTR file) {
    char buf[64];
    if (!app || !key) return static_cast<UINT>(def);
    GetPrivateProfileStringA(app, key, "", buf, sizeof(buf), file);
    // A missing key and an empty value look the same here, and both give def. A value that does
    // not start with a number, such as abc, gives 0 instead, and 12abc gives 12.
    if (!buf[0]) return static_cast<UINT>(def);
    const char* p = buf;
    bool neg = false;
    if (*p == '-' || *p == '+') neg = *p++ == '-';
    if (*p < '0' || *p > '9') return 0;
    // The loop stops once v reaches 2^32, which keeps long digit strings from overflowing long
    // long. The cast wraps modulo 2^32, so -5 returns 4294967291.
    long long v = 0;
    while (*p >= '0' && *p <= '9' && v < 0x100000000ll) v = v * 10 + (*p++ - '0');
    return static_cast<UINT>(neg ? -v : v);
}

BOOL WritePrivateProfileStringA(LPCSTR app, LPCSTR key, LPCSTR value, LPCSTR file) {
    if (!app && !key && !value) return TRUE;  // "flush": every write is on disk already
    if (!app || !file) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string a = app;
    return Change(file, [&](Ini& ini) {
        size_t b = 0, e = 0;
        bool found = FindSection(ini, a, b, e);
        if (!key) {  // delete the section
            if (!found) return false;
            ini.lines.erase(ini.lines.begin() + static_cast<long>(b), ini.lines.begin() + static_cast<long>(e));
            return true;
        }
        long k = found ? FindKey(ini, b, e, key) : -1;
        if (!value) {  // delete the key
            if (k < 0) return false;
            ini.lines.erase(ini.lines.begin() + k);
            return true;
        }
        if (k >= 0) {
            Line& l = ini.lines[static_cast<size_t>(k)];
            std::string text = l.name + "=" + value;
            // The whole line is compared, not the value: a = 1 is rewritten as a=1 even if the
            // value is the same, while an identical line leaves the file untouched.
            if (l.text == text) return false;
            l = MakeLine(text, l.eol.empty() ? std::string() : l.eol);
            return true;
        }
        EndLastLine(ini);
        if (!found) {
            ini.lines.push_back(MakeLine("[" + a + "]", ini.eol));
            ini.lines.push_back(MakeLine(std::string(key) + "=" + value, ini.eol));
            return true;
        }
        size_t at = InsertPoint(ini, b, e);
        ini.lines.insert(ini.lines.begin() + static_cast<long>(at), MakeLine(std::string(key) + "=" + value, ini.eol));
        return true;
    });
}

DWORD GetPrivateProfileSectionA(LPCSTR app, LPSTR buf, DWORD n, LPCSTR file) {
    std::string native;
    Ini ini;
    std::vector<std::string> items;
    // A missing file passes Parse with no lines, and so ends as an empty list like a missing
    // section. Values keep their quotes here, unlike in GetPrivateProfileStringA.
    if (app && Resolve(file, native) && Parse(native, ini) && ini.text) {
        size_t b = 0, e = 0;
        if (FindSection(ini, app, b, e))
            for (size_t i = b + 1; i < e; ++i)
                if (ini.lines[i].kind == Kind::Key) items.push_back(ini.lines[i].name + "=" + ini.lines[i].value);
    }
    return CopyList(items, buf, n);
}

BOOL WritePrivateProfileSectionA(LPCSTR app, LPCSTR text, LPCSTR file) {
    if (!app || !file) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::vector<std::string> entries;
    // The text holds NUL-ended entries closed by an empty one. An empty text yields no entries and
    // so removes the keys but keeps the section, while a null text deletes the section.
    for (const char* p = text; p && *p; p += std::strlen(p) + 1) entries.emplace_back(p);
    std::string a = app;
    return Change(file, [&](Ini& ini) {
        size_t b = 0, e = 0;
        bool found = FindSection(ini, a, b, e);
        if (!text) {
            if (!found) return false;
            ini.lines.erase(ini.lines.begin() + static_cast<long>(b), ini.lines.begin() + static_cast<long>(e));
            return true;
        }
        std::vector<Line> body;
        for (const auto& s : entries) body.push_back(MakeLine(s, ini.eol));
        if (found) {
            // Keys and unknown lines are replaced; comments and blanks stay.
            std::vector<Line> kept;
            for (size_t i = b + 1; i < e; ++i)
                if (ini.lines[i].kind == Kind::Comment || ini.lines[i].kind == Kind::Blank)
                    kept.push_back(ini.lines[i]);
            ini.lines.erase(ini.lines.begin() + static_cast<long>(b + 1), ini.lines.begin() + static_cast<long>(e));
            // New entries go first and the kept lines after them, so comments that stood between
            // keys end up below the new ones.
            body.insert(body.end(), kept.begin(), kept.end());
            ini.lines.insert(ini.lines.begin() + static_cast<long>(b + 1), body.begin(), body.end());
        } else {
            EndLastLine(ini);
            ini.lines.push_back(MakeLine("[" + a + "]", ini.eol));
            ini.lines.insert(ini.lines.end(), body.begin(), body.end());
        }
        return true;
    });
}

DWORD GetPrivateProfileSectionNamesA(LPSTR buf, DWORD n, LPCSTR file) {
    return GetPrivateProfileStringA(nullptr, nullptr, nullptr, buf, n, file);
}

DWORD GetProfileStringA(LPCSTR app, LPCSTR key, LPCSTR def, LPSTR buf, DWORD n) {
    return GetPrivateProfileStringA(app, key, def, buf, n, "win.ini");
}

UINT GetProfileIntA(LPCSTR app, LPCSTR key, INT def) { return GetPrivateProfileIntA(app, key, def, "win.ini"); }

BOOL WriteProfileStringA(LPCSTR app, LPCSTR key, LPCSTR value) {
    return WritePrivateProfileStringA(app, key, value, "win.ini");
}
