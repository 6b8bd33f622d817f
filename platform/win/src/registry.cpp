/*
 * Keeps registry keys in two text files, one for the machine and one for the user, and serves the
 * Reg functions from a cached tree of each. A handle is resolved to a file and a path, Load
 * refreshes the tree when the file's identity has changed, and Walk finds the key by name. Reads
 * go through ReadKey and changes through WriteKey, which saves a changed hive before it returns.
 * Both run their step with g_mutex held, which guards the hives and the handle set; it is not
 * recursive, so a step must not call a Reg function.
 */
#include "win/registry.h"

#include "storefile.h"
#include "win/roots.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

DWORD ExpandEnvironmentStringsA(LPCSTR lpSrc, LPSTR lpDst, DWORD nSize);  // win/files.h

namespace {

using zyv::store::Fold;

constexpr LSTATUS kFileNotFound = 2;
constexpr LSTATUS kAccessDenied = 5;
constexpr LSTATUS kInvalidHandle = 6;
constexpr LSTATUS kInvalidParameter = 87;

struct Value {
    std::string name;
    DWORD type = REG_NONE;
    std::string data;
};

// Lookups compare folded names, while name keeps the spelling first given. Subkeys are therefore
// enumerated in folded order and values in the order they were added. A pointer from FindValue
// points into the vector and may be lost when a value is added or erased.
struct Key {
    std::string name;
    std::map<std::string, std::unique_ptr<Key>> subs;  // folded name -> key
    std::vector<Value> values;

    Value* FindValue(const std::string& name) {
        std::string f = Fold(name);
        for (auto& v : values)
            if (Fold(v.name) == f) return &v;
        return nullptr;
    }
    Key* FindSub(const std::string& name) {
        auto it = subs.find(Fold(name));
        return it == subs.end() ? nullptr : it->second.get();
    }
};

// The root is replaced as a whole on each reload, so a Key pointer must not outlive the g_mutex
// lock under which it was found. The bad flag marks a file that could not be parsed, and WriteKey
// refuses such a hive. The reported flag holds back repeated messages until the file parses again.
struct Hive {
    std::unique_ptr<Key> root = std::make_unique<Key>();
    zyv::store::FileId id;
    bool loaded = false;
    bool bad = false;
    bool reported = false;
};

std::mutex g_mutex;
std::map<std::string, Hive> g_hives;  // hive file -> parsed state

// ---- text encoding of the file -------------------------------------------

std::string Encode(const std::string& s) {
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned char c : s) {
        // Space and newline separate fields and lines, so they must be escaped; the percent sign
        // starts an escape, and a bare @ stands for the default value in Serialise. A name such as
        // a b@ becomes a%20b%40. The backslash is left alone, because it separates the keys of a
        // path.
        if (c <= 0x20 || c >= 0x7F || c == '%' || c == '@') {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    return out;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool Decode(std::string_view s, std::string& out) {
    out.clear();
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%') {
            if (i + 2 >= s.size()) return false;
            int h = HexDigit(s[i + 1]), l = HexDigit(s[i + 2]);
            if (h < 0 || l < 0) return false;
            out.push_back(static_cast<char>(h * 16 + l));
            i += 2;
        } else {
            out.push_back(s[i]);
        }
    }
    return true;
}

std::string ToHex(const std::string& data) {
    if (data.empty()) return "-";
    static const char* hex = "0123456789abcdef";
    std::string out;
    out.reserve(data.size() * 2);
    for (unsigned char c : data) {
        out.push_back(hex[c >> 4]);
        out.push_back(hex[c & 15]);
    }
    return out;
}

bool FromHex(std::string_view s, std::string& out) {
    out.clear();
    if (s == "-") return true;
    if (s.size() % 2) return false;
    out.reserve(s.size() / 2);
    for (size_t i = 0; i < s.size(); i += 2) {
        int h = HexDigit(s[i]), l = HexDigit(s[i + 1]);
        if (h < 0 || l < 0) return false;
        out.push_back(static_cast<char>(h * 16 + l));
    }
    return true;
}

void Serialise(const Key& key, const std::string& path, std::string& out) {
    // A key without values still gets its K line, or it could vanish on the next load; the root
    // exists anyway and is written only when it holds values. The V lines must directly follow the
    // K line of their key, since Parse adds values to the key named last.
    if (!path.empty() || !key.values.empty()) {
        out += "K ";
        out += path.empty() ? std::string("\\") : Encode(path);
        out += '\n';
        for (const auto& v : key.values) {
            out += "V ";
            out += v.name.empty() ? std::string("@") : Encode(v.name);
            out += ' ';
            out += std::to_string(v.type);
            out += ' ';
            out += ToHex(v.data);
            out += '\n';
        }
    }
    for (const auto& [folded, sub] : key.subs) Serialise(*sub, path.empty() ? sub->name : path + "\\" + sub->name, out);
}

std::vector<std::string> SplitPath(const std::string& path) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('\\', start);
        if (end == std::string::npos) end = path.size();
        parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

bool Parse(const std::string& text, Key& root) {
    size_t pos = 0;
    auto nextLine = [&](std::string_view& line) {
        if (pos >= text.size()) return false;
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) return false;  // every line ends with "\n"
        line = std::string_view(text).substr(pos, end - pos);
        pos = end + 1;
        return true;
    };
    std::string_view line;
    if (!nextLine(line) || line != "ZYVREG 1") return false;
    Key* cur = nullptr;
    std::string a, b;
    while (nextLine(line)) {
        if (line.size() < 2 || line[1] != ' ') return false;
        if (line[0] == 'K') {
            std::string_view p = line.substr(2);
            cur = &root;
            if (p == "\\") continue;
            if (!Decode(p, a)) return false;
            for (const auto& name : SplitPath(a)) {
                if (name.empty()) return false;
                Key* sub = cur->FindSub(name);
                if (!sub) {
                    auto k = std::make_unique<Key>();
                    k->name = name;
                    sub = k.get();
                    cur->subs[Fold(name)] = std::move(k);
                }
                cur = sub;
            }
        } else if (line[0] == 'V') {
            if (!cur) return false;
            std::string_view rest = line.substr(2);
            size_t s1 = rest.find(' ');
            if (s1 == std::string_view::npos) return false;
            size_t s2 = rest.find(' ', s1 + 1);
            if (s2 == std::string_view::npos) return false;
            std::string_view n = rest.substr(0, s1), t = rest.substr(s1 + 1, s2 - s1 - 1), d = rest.substr(s2 + 1);
            if (n == "@") a.clear();
            else if (!Decode(n, a)) return false;
            // Ten digits hold the largest DWORD, 4294967295, and cannot overflow the 64-bit sum;
            // ten-digit values above it are caught by the range test below.
            if (t.empty() || t.size() > 10) return false;
            uint64_t type = 0;
            for (char c : t) {
                if (c < '0' || c > '9') return false;
                type = type * 10 + static_cast<unsigned>(c - '0');
            }
            if (type > 0xFFFFFFFFull) return false;
            if (!FromHex(d, b)) return false;
            // Two values whose names fold alike make the file count as damaged, because FindValue
            // would reach only the first of them.
            if (cur->FindValue(a)) return false;
            cur->values.push_back(Value{a, static_cast<DWORD>(type), b});
        } else {
            return false;
        }
    }
    // Text left over means the last line had no newline, as in a file cut short, and the whole
    // file is refused.
    return pos == text.size();
}

// Brings the cached hive up to date with its file. Called with g_mutex held.
Hive& Load(const std::string& file) {
    Hive& h = g_hives[file];
    zyv::store::FileId id = zyv::store::Identify(file);
    if (h.loaded && id == h.id) return h;
    std::string text;
    zyv::store::FileId readId;
    h.root = std::make_unique<Key>();
    h.bad = false;
    if (zyv::store::ReadWhole(file, text, &readId)) {
        if (!Parse(text, *h.root)) {
            // Parse may have filled part of the tree before it failed, so the tree is dropped.
            // With bad set WriteKey refuses the hive, which keeps the file from being replaced by
            // an almost empty one.
            h.root = std::make_unique<Key>();
            h.bad = true;
            if (!h.reported) {
                std::fprintf(stderr, "registry: %s is damaged; it is read as empty and left unchanged\n", file.c_str());
                h.reported = true;
            }
        } else {
            h.reported = false;
        }
        // The id stored is the one that came with the text, not the one taken above, since the
        // file may have been replaced between the two calls.
        h.id = readId;
    } else {
        h.id = zyv::store::FileId{};
    }
    h.loaded = true;
    return h;
}

// ---- handles --------------------------------------------------------------

enum class HiveKind { Machine, User };

std::string HiveFile(HiveKind kind) {
    return kind == HiveKind::Machine ? zyv::InstallRoot() + "/registry/machine.reg"
                                     : zyv::UserRoot() + "/registry/user.reg";
}

// What an opened handle points to. It holds names and no Key pointer, so it survives a reload of
// the hive; the key is looked up again on each use. If the key is deleted the lookup fails with
// ERROR_KEY_DELETED, and it works again once a key with the same path exists. It lives from
// NewHandle until RegCloseKey.
struct OpenKey {
    std::string file;
    std::vector<std::string> path;
};

std::set<OpenKey*> g_handles;  // guarded by g_mutex

struct Target {
    std::string file;
    std::vector<std::string> path;
    bool predefined = false;
};

// Resolves a handle. Called with g_mutex held.
LSTATUS Resolve(HKEY h, Target& t) {
    auto v = static_cast<uint32_t>(reinterpret_cast<ULONG_PTR>(h));
    // Predefined handles are 32-bit values sign-extended to pointer size. With 64-bit pointers
    // 0xFFFFFFFF80000002 passes, while 0x0000000080000002 does not and goes on to the lookup of
    // opened handles. The mask accepts 0x80000000 to 0x8000000F, of which the switch knows four.
    if (reinterpret_cast<ULONG_PTR>(h) == static_cast<ULONG_PTR>(static_cast<LONG_PTR>(static_cast<LONG>(v))) &&
        (v & 0xFFFFFFF0u) == 0x80000000u) {
        t.predefined = true;
        switch (v) {
        case 0x80000000u:
            t.file = HiveFile(HiveKind::Machine);
            t.path = {"SOFTWARE", "Classes"};
            return ERROR_SUCCESS;
        case 0x80000001u: t.file = HiveFile(HiveKind::User); return ERROR_SUCCESS;
        case 0x80000002u: t.file = HiveFile(HiveKind::Machine); return ERROR_SUCCESS;
        case 0x80000005u:
            t.file = HiveFile(HiveKind::Machine);
            t.path = {"SYSTEM", "CurrentControlSet", "Hardware Profiles", "Current"};
            return ERROR_SUCCESS;
        default: return kInvalidHandle;
        }
    }
    auto* k = reinterpret_cast<OpenKey*>(h);
    // The set is searched by address before k is read, so a handle that is not in it is refused
    // without touching the memory it names.
    if (!g_handles.count(k)) return kInvalidHandle;
    t.file = k->file;
    t.path = k->path;
    t.predefined = false;
    return ERROR_SUCCESS;
}

LSTATUS ParseSub(LPCSTR sub, std::vector<std::string>& out) {
    out.clear();
    if (!sub || !*sub) return ERROR_SUCCESS;
    std::string s(sub);
    if (s[0] == '\\') return ERROR_BAD_PATHNAME;
    if (s.back() == '\\') s.pop_back();
    for (auto& name : SplitPath(s)) {
        if (name.empty() || name.size() > 255) return ERROR_BAD_PATHNAME;
        out.push_back(std::move(name));
    }
    return ERROR_SUCCESS;
}

Key* Walk(Key* k, const std::vector<std::string>& path) {
    for (const auto& name : path) {
        if (!k) return nullptr;
        k = k->FindSub(name);
    }
    return k;
}

// The key k must not be null here. The created flag is set to true or left alone, so the caller
// sets it to false first and can use one flag over several walks, as RegSetValues does.
Key* WalkCreate(Key* k, const std::vector<std::string>& path, bool* created) {
    for (const auto& name : path) {
        Key* sub = k->FindSub(name);
        if (!sub) {
            auto nk = std::make_unique<Key>();
            nk->name = name;
            sub = nk.get();
            k->subs[Fold(name)] = std::move(nk);
            if (created) *created = true;
        }
        k = sub;
    }
    return k;
}

// Runs a read-only step on the key a handle names. The step sees nullptr
// only for a predefined root whose base key does not exist yet (read as an
// empty key).
LSTATUS ReadKey(HKEY h, const std::function<LSTATUS(Key*)>& step) {
    std::lock_guard<std::mutex> lock(g_mutex);
    Target t;
    LSTATUS rc = Resolve(h, t);
    if (rc) return rc;
    Hive& hive = Load(t.file);
    Key* k = Walk(hive.root.get(), t.path);
    if (!k && !t.predefined) return ERROR_KEY_DELETED;
    // The step gets a temporary empty key instead of null, so it can read without a test.
    if (!k) {
        Key empty;
        return step(&empty);
    }
    return step(k);
}

// Runs a changing step under the hive's file lock and saves the result when
// the step reports a change.
LSTATUS WriteKey(HKEY h, const std::function<LSTATUS(Key* key, bool& changed)>& step) {
    // The mutex keeps out other threads and the file lock keeps out other processes that take it.
    // Load comes after both, so the step is applied to the latest content and does not undo a
    // change saved by another holder of the lock.
    std::lock_guard<std::mutex> lock(g_mutex);
    Target t;
    LSTATUS rc = Resolve(h, t);
    if (rc) return rc;
    std::string dir = t.file.substr(0, t.file.rfind('/'));
    if (!zyv::store::MakeDirs(dir, 0700)) return ERROR_CANTWRITE;
    zyv::store::FileLock fileLock(t.file);
    if (!fileLock.ok()) return ERROR_CANTWRITE;
    Hive& hive = Load(t.file);
    if (hive.bad) return ERROR_BADDB;
    Key* k = Walk(hive.root.get(), t.path);
    if (!k && !t.predefined) return ERROR_KEY_DELETED;
    bool changed = false;
    if (!k) {
        // The base of a predefined root is made on the first change below it.
        auto probe = std::make_unique<Key>();
        rc = step(probe.get(), changed);
        if (rc || !changed) return rc;
        k = WalkCreate(hive.root.get(), t.path, nullptr);
        k->values = std::move(probe->values);
        k->subs = std::move(probe->subs);
    } else {
        rc = step(k, changed);
        if (rc || !changed) {
            // A step that altered the tree has to set changed even when it then fails; otherwise
            // the half-done edit would stay in the cache and go to disk with the next save.
            if (rc && changed) hive.loaded = false;  // drop a half-done change
            return rc;
        }
    }
    zyv::store::RemoveStaleTemporaries(t.file);
    std::string text = "ZYVREG 1\n";
    Serialise(*hive.root, std::string(), text);
    if (zyv::store::ReplaceAtomically(t.file, text, 0600) != 0) {
        hive.loaded = false;  // re-read what is really on disk
        return ERROR_CANTWRITE;
    }
    // Takes the identity of the file just written, so the next Load can keep the tree instead of
    // parsing the file again.
    hive.id = zyv::store::Identify(t.file);
    return ERROR_SUCCESS;
}

HKEY NewHandle(const Target& t, const std::vector<std::string>& sub) {
    auto* k = new OpenKey;
    k->file = t.file;
    k->path = t.path;
    k->path.insert(k->path.end(), sub.begin(), sub.end());
    g_handles.insert(k);
    return reinterpret_cast<HKEY>(k);
}

// Without a buffer only the size is given, a buffer too small gets ERROR_MORE_DATA with nothing
// copied, and otherwise the bytes are copied. In each case the full size is stored if lpcbData is
// given: 10 bytes into room for 4 leaves *lpcbData at 10.
LSTATUS CopyOut(const std::string& data, LPBYTE lpData, LPDWORD lpcbData) {
    if (lpData && !lpcbData) return kInvalidParameter;
    if (!lpcbData) return ERROR_SUCCESS;
    DWORD room = *lpcbData;
    *lpcbData = static_cast<DWORD>(data.size());
    if (!lpData) return ERROR_SUCCESS;
    if (room < data.size()) return ERROR_MORE_DATA;
    if (!data.empty()) std::memcpy(lpData, data.data(), data.size());
    return ERROR_SUCCESS;
}

// The count includes the final NUL on the way in but not on the way out: Run needs 4 and comes
// back as 3. When the name does not fit, *cch is left as it was, so the caller does not learn the
// needed size.
LSTATUS CopyName(const std::string& name, LPSTR buf, LPDWORD cch) {
    if (!buf || !cch) return kInvalidParameter;
    if (*cch < name.size() + 1) return ERROR_MORE_DATA;
    std::memcpy(buf, name.c_str(), name.size() + 1);
    *cch = static_cast<DWORD>(name.size());
    return ERROR_SUCCESS;
}

// With tree set a key goes together with its subkeys; without it a key that has subkeys is
// refused. An empty path means the key of the handle itself: allowSelf permits that, and then the
// contents are removed while the key stays.
LSTATUS DeleteSub(HKEY hKey, LPCSTR lpSubKey, bool tree, bool allowSelf) {
    std::vector<std::string> sub;
    LSTATUS rc = ParseSub(lpSubKey, sub);
    if (rc) return rc;
    if (sub.empty() && !allowSelf) return kAccessDenied;
    return WriteKey(hKey, [&](Key* k, bool& changed) -> LSTATUS {
        if (sub.empty()) {  // the subkeys and values of the key itself
            changed = !k->subs.empty() || !k->values.empty();
            k->subs.clear();
            k->values.clear();
            return ERROR_SUCCESS;
        }
        std::vector<std::string> parentPath(sub.begin(), sub.end() - 1);
        Key* parent = Walk(k, parentPath);
        if (!parent) return kFileNotFound;
        auto it = parent->subs.find(Fold(sub.back()));
        if (it == parent->subs.end()) return kFileNotFound;
        if (!tree && !it->second->subs.empty()) return kAccessDenied;
        parent->subs.erase(it);
        changed = true;
        return ERROR_SUCCESS;
    });
}

}  // namespace

LSTATUS RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD, REGSAM, PHKEY phkResult) {
    if (!phkResult) return kInvalidParameter;
    *phkResult = nullptr;
    std::vector<std::string> sub;
    LSTATUS rc = ParseSub(lpSubKey, sub);
    if (rc) return rc;
    std::lock_guard<std::mutex> lock(g_mutex);
    Target t;
    rc = Resolve(hKey, t);
    if (rc) return rc;
    Hive& hive = Load(t.file);
    Key* base = Walk(hive.root.get(), t.path);
    if (!base && !t.predefined) return ERROR_KEY_DELETED;
    if (!sub.empty() && !Walk(base, sub)) return kFileNotFound;
    *phkResult = NewHandle(t, sub);
    return ERROR_SUCCESS;
}

LSTATUS RegOpenKeyA(HKEY hKey, LPCSTR lpSubKey, PHKEY phkResult) {
    return RegOpenKeyExA(hKey, lpSubKey, 0, KEY_ALL_ACCESS, phkResult);
}

LSTATUS RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD, LPSTR, DWORD, REGSAM, const SECURITY_ATTRIBUTES*,
                        PHKEY phkResult, LPDWORD lpdwDisposition) {
    if (!phkResult) return kInvalidParameter;
    *phkResult = nullptr;
    std::vector<std::string> sub;
    LSTATUS rc = ParseSub(lpSubKey, sub);
    if (rc) return rc;
    bool created = false;
    rc = WriteKey(hKey, [&](Key* k, bool& changed) -> LSTATUS {
        WalkCreate(k, sub, &created);
        // Opening a key that exists leaves created false, so WriteKey does not rewrite the file.
        changed = created;
        return ERROR_SUCCESS;
    });
    if (rc) return rc;
    // WriteKey has released g_mutex by now, so the handle is resolved again: another thread may
    // have closed it in between.
    std::lock_guard<std::mutex> lock(g_mutex);
    Target t;
    rc = Resolve(hKey, t);
    if (rc) return rc;
    *phkResult = NewHandle(t, sub);
    if (lpdwDisposition) *lpdwDisposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    return ERROR_SUCCESS;
}

LSTATUS RegCreateKeyA(HKEY hKey, LPCSTR lpSubKey, PHKEY phkResult) {
    return RegCreateKeyExA(hKey, lpSubKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, phkResult, nullptr);
}

LSTATUS RegCloseKey(HKEY hKey) {
    std::lock_guard<std::mutex> lock(g_mutex);
    Target t;
    LSTATUS rc = Resolve(hKey, t);
    if (rc) return rc;
    if (t.predefined) return ERROR_SUCCESS;
    auto* k = reinterpret_cast<OpenKey*>(hKey);
    g_handles.erase(k);
    delete k;
    return ERROR_SUCCESS;
}

LSTATUS RegFlushKey(HKEY hKey) {
    // Every change is on disk when its call returns.
    return ReadKey(hKey, [](Key*) { return ERROR_SUCCESS; });
}

LSTATUS RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
    std::string name = lpValueName ? lpValueName : "";
    return ReadKey(hKey, [&](Key* k) -> LSTATUS {
        Value* v = k->FindValue(name);
        if (!v) return kFileNotFound;
        // The type is stored before the size check, so a caller gets it even with ERROR_MORE_DATA.
        if (lpType) *lpType = v->type;
        return CopyOut(v->data, lpData, lpcbData);
    });
}

LSTATUS RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD, DWORD dwType, const BYTE* lpData, DWORD cbData) {
    if (!lpData && cbData) return kInvalidParameter;
    std::string name = lpValueName ? lpValueName : "";
    std::string data(reinterpret_cast<const char*>(lpData), lpData ? cbData : 0);
    return WriteKey(hKey, [&](Key* k, bool& changed) -> LSTATUS {
        Value* v = k->FindValue(name);
        if (v) {
            // Storing the same type and bytes again leaves changed false, and the file is not
            // rewritten.
            if (v->type == dwType && v->data == data) return ERROR_SUCCESS;
            v->type = dwType;
            v->data = data;
        } else {
            k->values.push_back(Value{name, dwType, data});
        }
        changed = true;
        return ERROR_SUCCESS;
    });
}

LSTATUS RegGetValueA(HKEY hkey, LPCSTR lpSubKey, LPCSTR lpValue, DWORD dwFlags, LPDWORD pdwType, PVOID pvData,
                     LPDWORD pcbData) {
    if (pvData && !pcbData) return kInvalidParameter;
    HKEY k = hkey;
    bool opened = false;
    if (lpSubKey && *lpSubKey) {
        LSTATUS rc = RegOpenKeyExA(hkey, lpSubKey, 0, KEY_READ, &k);
        if (rc) return rc;
        opened = true;
    }
    DWORD type = 0, size = 0;
    // Asks for the size, then for the bytes, and the mutex is released in between. If the value
    // shrinks meanwhile, the second resize cuts data to fit; if it grows, the second call returns
    // ERROR_MORE_DATA.
    LSTATUS rc = RegQueryValueExA(k, lpValue, nullptr, &type, nullptr, &size);
    std::string data;
    if (rc == ERROR_SUCCESS) {
        data.resize(size);
        rc = RegQueryValueExA(k, lpValue, nullptr, &type, reinterpret_cast<LPBYTE>(data.data()), &size);
        data.resize(size);
    }
    // Closed before rc is tested, so the temporary handle is freed on failure too.
    if (opened) RegCloseKey(k);
    if (rc) return rc;
    DWORD want = 0;
    switch (type) {
    case REG_NONE: want = RRF_RT_REG_NONE; break;
    case REG_SZ: want = RRF_RT_REG_SZ; break;
    // An expanded string reaches the caller as REG_SZ, so it is matched against the REG_SZ flag
    // unless expansion is turned off.
    case REG_EXPAND_SZ: want = (dwFlags & RRF_NOEXPAND) ? RRF_RT_REG_EXPAND_SZ : RRF_RT_REG_SZ; break;
    case REG_BINARY: want = RRF_RT_REG_BINARY; break;
    case REG_DWORD: want = RRF_RT_REG_DWORD; break;
    case REG_MULTI_SZ: want = RRF_RT_REG_MULTI_SZ; break;
    case REG_QWORD: want = RRF_RT_REG_QWORD; break;
    default: want = 0; break;
    }
    if (!(dwFlags & want & RRF_RT_ANY)) return ERROR_UNSUPPORTED_TYPE;
    if ((type == REG_DWORD && data.size() != 4) || (type == REG_QWORD && data.size() != 8)) return ERROR_BADDB;
    if (type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ) {
        // Stored strings may lack their terminators. The text abc gets one NUL, and a REG_MULTI_SZ
        // must end in two, so even empty data grows to two NULs.
        if (data.empty() || data.back() != '\0') data.push_back('\0');
        if (type == REG_MULTI_SZ && (data.size() < 2 || data[data.size() - 2] != '\0')) data.push_back('\0');
        if (type == REG_EXPAND_SZ && !(dwFlags & RRF_NOEXPAND)) {
            // The first call only asks for the size. The result is then cut at its first NUL, plus
            // one for the NUL itself, so the size returned matches the text.
            DWORD need = ExpandEnvironmentStringsA(data.c_str(), nullptr, 0);
            std::string out(need, '\0');
            ExpandEnvironmentStringsA(data.c_str(), out.data(), need);
            out.resize(std::strlen(out.c_str()) + 1);
            data = out;
            type = REG_SZ;
        }
    }
    if (pdwType) *pdwType = type;
    return CopyOut(data, static_cast<LPBYTE>(pvData), pcbData);
}

LSTATUS RegQueryValueA(HKEY hKey, LPCSTR lpSubKey, LPSTR lpData, PLONG lpcbData) {
    HKEY k = hKey;
    bool opened = false;
    if (lpSubKey && *lpSubKey) {
        LSTATUS rc = RegOpenKeyExA(hKey, lpSubKey, 0, KEY_READ, &k);
        if (rc) return rc;
        opened = true;
    }
    std::string data;
    LSTATUS rc = ReadKey(k, [&](Key* key) -> LSTATUS {
        Value* v = key->FindValue("");
        // A missing default value is not an error here: data stays empty and the caller gets an
        // empty string of one NUL.
        if (v) data = v->data;
        return ERROR_SUCCESS;
    });
    if (opened) RegCloseKey(k);
    if (rc) return rc;
    if (data.empty() || data.back() != '\0') data.push_back('\0');
    if (!lpcbData) return lpData ? kInvalidParameter : ERROR_SUCCESS;
    DWORD cb = static_cast<DWORD>(*lpcbData);
    rc = CopyOut(data, reinterpret_cast<LPBYTE>(lpData), &cb);
    *lpcbData = static_cast<LONG>(cb);
    return rc;
}

LSTATUS RegSetValueA(HKEY hKey, LPCSTR lpSubKey, DWORD dwType, LPCSTR lpData, DWORD) {
    if (dwType != REG_SZ || !lpData) return kInvalidParameter;
    HKEY k = hKey;
    bool opened = false;
    if (lpSubKey && *lpSubKey) {
        LSTATUS rc = RegCreateKeyA(hKey, lpSubKey, &k);
        if (rc) return rc;
        opened = true;
    }
    LSTATUS rc = RegSetValueExA(k, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(lpData),
                                static_cast<DWORD>(std::strlen(lpData) + 1));
    if (opened) RegCloseKey(k);
    return rc;
}

LSTATUS RegDeleteValueA(HKEY hKey, LPCSTR lpValueName) {
    std::string name = Fold(lpValueName ? lpValueName : "");
    return WriteKey(hKey, [&](Key* k, bool& changed) -> LSTATUS {
        auto it =
            std::find_if(k->values.begin(), k->values.end(), [&](const Value& v) { return Fold(v.name) == name; });
        if (it == k->values.end()) return kFileNotFound;
        k->values.erase(it);
        changed = true;
        return ERROR_SUCCESS;
    });
}

LSTATUS RegDeleteKeyA(HKEY hKey, LPCSTR lpSubKey) {
    if (!lpSubKey) return kInvalidParameter;
    return DeleteSub(hKey, lpSubKey, false, false);
}

LSTATUS RegDeleteKeyExA(HKEY hKey, LPCSTR lpSubKey, REGSAM, DWORD) { return RegDeleteKeyA(hKey, lpSubKey); }

// A null or empty subkey clears the key itself, in contrast to SHDeleteKeyA, which refuses both.
LSTATUS RegDeleteTreeA(HKEY hKey, LPCSTR lpSubKey) { return DeleteSub(hKey, lpSubKey, true, true); }

DWORD SHDeleteKeyA(HKEY hkey, LPCSTR pszSubKey) {
    if (!pszSubKey) return kInvalidParameter;
    return static_cast<DWORD>(DeleteSub(hkey, pszSubKey, true, false));
}

LSTATUS RegEnumKeyExA(HKEY hKey, DWORD dwIndex, LPSTR lpName, LPDWORD lpcchName, LPDWORD, LPSTR lpClass,
                      LPDWORD lpcchClass, FILETIME* lpftLastWriteTime) {
    return ReadKey(hKey, [&](Key* k) -> LSTATUS {
        // The index counts subkeys in folded-name order. Deleting one moves the later ones down,
        // so a loop that deletes must stay at index 0 or count from the end.
        if (dwIndex >= k->subs.size()) return ERROR_NO_MORE_ITEMS;
        auto it = k->subs.begin();
        std::advance(it, dwIndex);
        LSTATUS rc = CopyName(it->second->name, lpName, lpcchName);
        if (rc) return rc;
        if (lpClass && lpcchClass && *lpcchClass) {
            lpClass[0] = '\0';
            *lpcchClass = 0;
        }
        if (lpftLastWriteTime) *lpftLastWriteTime = FILETIME{0, 0};
        return ERROR_SUCCESS;
    });
}

LSTATUS RegEnumKeyA(HKEY hKey, DWORD dwIndex, LPSTR lpName, DWORD cchName) {
    DWORD cch = cchName;
    return RegEnumKeyExA(hKey, dwIndex, lpName, &cch, nullptr, nullptr, nullptr, nullptr);
}

LSTATUS RegEnumValueA(HKEY hKey, DWORD dwIndex, LPSTR lpValueName, LPDWORD lpcchValueName, LPDWORD, LPDWORD lpType,
                      LPBYTE lpData, LPDWORD lpcbData) {
    return ReadKey(hKey, [&](Key* k) -> LSTATUS {
        if (dwIndex >= k->values.size()) return ERROR_NO_MORE_ITEMS;
        const Value& v = k->values[dwIndex];
        LSTATUS rc = CopyName(v.name, lpValueName, lpcchValueName);
        if (rc) return rc;
        if (lpType) *lpType = v.type;
        return CopyOut(v.data, lpData, lpcbData);
    });
}

LSTATUS RegQueryInfoKeyA(HKEY hKey, LPSTR lpClass, LPDWORD lpcchClass, LPDWORD, LPDWORD lpcSubKeys,
                         LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen, LPDWORD lpcValues,
                         LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen, LPDWORD lpcbSecurityDescriptor,
                         FILETIME* lpftLastWriteTime) {
    return ReadKey(hKey, [&](Key* k) -> LSTATUS {
        if (lpClass && lpcchClass && *lpcchClass) lpClass[0] = '\0';
        if (lpcchClass) *lpcchClass = 0;
        if (lpcSubKeys) *lpcSubKeys = static_cast<DWORD>(k->subs.size());
        // Name lengths leave out the NUL, so a buffer for RegEnumKeyExA needs the maximum plus
        // one; data lengths are full byte counts.
        DWORD maxSub = 0, maxName = 0, maxData = 0;
        for (const auto& [f, s] : k->subs) maxSub = std::max<DWORD>(maxSub, static_cast<DWORD>(s->name.size()));
        for (const auto& v : k->values) {
            maxName = std::max<DWORD>(maxName, static_cast<DWORD>(v.name.size()));
            maxData = std::max<DWORD>(maxData, static_cast<DWORD>(v.data.size()));
        }
        if (lpcbMaxSubKeyLen) *lpcbMaxSubKeyLen = maxSub;
        if (lpcbMaxClassLen) *lpcbMaxClassLen = 0;
        if (lpcValues) *lpcValues = static_cast<DWORD>(k->values.size());
        if (lpcbMaxValueNameLen) *lpcbMaxValueNameLen = maxName;
        if (lpcbMaxValueLen) *lpcbMaxValueLen = maxData;
        if (lpcbSecurityDescriptor) *lpcbSecurityDescriptor = 0;
        if (lpftLastWriteTime) *lpftLastWriteTime = FILETIME{0, 0};
        return ERROR_SUCCESS;
    });
}

namespace zyv::store {
void ForgetRegistryCache() {
    std::lock_guard<std::mutex> lock(g_mutex);
    // Open handles keep working, as they hold a file and a path, and the next Load reads the file
    // again.
    g_hives.clear();
}
}  // namespace zyv::store

namespace zyv {
LSTATUS RegSetValues(HKEY hKey, const std::vector<RegValueItem>& items) {
    // Paths checked before anything changes, so a bad one changes nothing.
    std::vector<std::vector<std::string>> paths(items.size());
    for (size_t i = 0; i < items.size(); ++i)
        if (!items[i].subKey.empty())
            if (LSTATUS rc = ParseSub(items[i].subKey.c_str(), paths[i])) return rc;
    // The items share one WriteKey call, so the file is replaced at most once and does not show a
    // part of them. If two items name the same value, the later one wins.
    return WriteKey(hKey, [&](Key* k, bool& changed) -> LSTATUS {
        for (size_t i = 0; i < items.size(); ++i) {
            Key* target = WalkCreate(k, paths[i], &changed);
            Value* v = target->FindValue(items[i].name);
            if (v && v->type == items[i].type && v->data == items[i].data) continue;
            if (v) {
                v->type = items[i].type;
                v->data = items[i].data;
            } else {
                target->values.push_back(Value{items[i].name, items[i].type, items[i].data});
            }
            changed = true;
        }
        return ERROR_SUCCESS;
    });
}

std::string RegistryHivePathFor(HKEY root) {
    std::lock_guard<std::mutex> lock(g_mutex);
    Target t;
    if (Resolve(root, t) != ERROR_SUCCESS || !t.predefined) return std::string();
    return t.file;
}
}  // namespace zyv
