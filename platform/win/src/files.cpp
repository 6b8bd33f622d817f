/*
 * Carries out Win32 calls for files, folders, searches and drives with POSIX calls. A path first
 * passes through Native and zyv::NativePath, which replace a drive letter by that drive's folder
 * and turn backslashes into slashes; the POSIX call follows, and its errno becomes the thread's
 * last error through MissingError or zyv::ErrorFromErrno. The drive list comes from the drive map
 * file, or from the mount table without one, and is cached under g_driveMutex. A search is a
 * snapshot taken by FindFirstFileA; its handle stays registered under g_findMutex until FindClose.
 */
#include "win/files.h"

#include "storefile.h"
#include "win/roots.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <memory>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <map>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/time.h>
#include <unistd.h>
#include <vector>

namespace {

// ---- drive map ----------------------------------------------------------------

struct Drive {
    // Upper case once filled in; GetLogicalDrives relies on that when it computes letter - 'A' as
    // a bit number.
    char letter = 0;
    UINT type = DRIVE_FIXED;
    // `folder` is a native path, not empty and without a trailing slash unless it is "/"; the
    // comparisons in DriveOfRoot depend on this. An empty `fs` makes GetVolumeInformationA look
    // the file system up with FsOf.
    std::string folder, label, fs;
    // Tells a serial of 0 written in the map from no serial at all.
    bool hasSerial = false;
    DWORD serial = 0;
};

struct Mount {
    std::string source, dir, fs;
};

std::string Unescape(const std::string& s) {  // /proc/self/mounts writes blanks as \040
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 3 < s.size() && std::isdigit((unsigned char)s[i + 1]) &&
            std::isdigit((unsigned char)s[i + 2]) && std::isdigit((unsigned char)s[i + 3])) {
            // Three octal digits form one byte: \040 is 0*64 + 4*8 + 0 = 32, a blank. A backslash
            // without three digits behind it is copied unchanged.
            out.push_back(static_cast<char>((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0')));
            i += 3;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

// Gives an empty list when the table cannot be read, which leaves DefaultDrives with C alone.
std::vector<Mount> Mounts() {
    std::vector<Mount> out;
    std::string text;
    if (!zyv::store::ReadWhole("/proc/self/mounts", text)) return out;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        char src[4096], dir[4096], fs[256];
        // The widths are one less than the buffers to leave room for the terminator. Unescaping
        // has to come after this split, because a decoded blank would otherwise end the field
        // early.
        if (std::sscanf(line.c_str(), "%4095s %4095s %255s", src, dir, fs) == 3)
            out.push_back(Mount{Unescape(src), Unescape(dir), fs});
    }
    return out;
}

// Finds the mount with the longest directory that holds the folder. For "/media/usb/x" the mount
// "/media/usb" (10 characters) beats "/" (1). The check for '/' behind the prefix keeps
// "/media/usb2" from counting as part of "/media/usb".
std::string FsOf(const std::string& folder) {
    std::string best, fs;
    for (const auto& m : Mounts()) {
        bool under = folder == m.dir || m.dir == "/" ||
                     (folder.size() > m.dir.size() && folder.compare(0, m.dir.size(), m.dir) == 0 &&
                      folder[m.dir.size()] == '/');
        // >= lets a later mount on the same directory win, since it covers the earlier one.
        if (under && m.dir.size() >= best.size()) {
            best = m.dir;
            fs = m.fs;
        }
    }
    return fs;
}

bool StartsWith(const std::string& s, const char* p) { return s.compare(0, std::strlen(p), p) == 0; }

// C is the root folder; further mounts get D to Z in the order of the mount table, so at most 23
// are added and a letter can change when the mounts do.
std::vector<Drive> DefaultDrives() {
    std::vector<Drive> out;
    Drive c;
    c.letter = 'C';
    c.folder = "/";
    out.push_back(c);
    char next = 'D';
    std::set<std::string> seen;
    for (const auto& m : Mounts()) {
        if (next > 'Z') break;
        bool place = StartsWith(m.dir, "/media/") || StartsWith(m.dir, "/run/media/") || StartsWith(m.dir, "/mnt/");
        if (!place || seen.count(m.dir)) continue;
        bool network = m.fs == "nfs" || m.fs == "nfs4" || m.fs == "cifs" || m.fs == "smb3" || m.fs == "fuse.sshfs";
        // A local mount must come from a device node, which leaves out tmpfs and other mounts
        // without a disk. Network mounts have no such node and pass by their type.
        if (!network && !StartsWith(m.source, "/dev/")) continue;
        seen.insert(m.dir);
        Drive d;
        d.letter = next++;
        d.folder = m.dir;
        d.fs = m.fs;
        // The last part of the mount directory serves as label: "/run/media/u/BACKUP" gives
        // "BACKUP".
        d.label = m.dir.substr(m.dir.rfind('/') + 1);
        // The order matters: a network share or a disc below /mnt/ keeps its own type, and only
        // what remains there counts as fixed.
        if (network) d.type = DRIVE_REMOTE;
        else if (m.fs == "iso9660" || m.fs == "udf") d.type = DRIVE_CDROM;
        else if (StartsWith(m.dir, "/mnt/")) d.type = DRIVE_FIXED;
        else d.type = DRIVE_REMOVABLE;
        out.push_back(d);
    }
    return out;
}

// Keeps empty fields, since ParseMap finds its columns by position: "a\t\tb" gives "a", "" and
// "b".
std::vector<std::string> SplitTabs(const std::string& line) {
    std::vector<std::string> f;
    size_t start = 0;
    for (;;) {
        size_t t = line.find('\t', start);
        f.push_back(line.substr(start, t == std::string::npos ? std::string::npos : t - start));
        if (t == std::string::npos) break;
        start = t + 1;
    }
    return f;
}

// Columns are letter with colon, type, folder, then optional label, hexadecimal serial and file
// system. A bad line is reported and skipped while the others still count. No drive is added by
// default, so a map without a C: line has no drive C.
std::vector<Drive> ParseMap(const std::string& text, const std::string& file) {
    std::vector<Drive> out;
    size_t pos = 0;
    int lineNo = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        // Counted before blank lines and '#' lines are skipped, so the number in the message is
        // the real line in the file.
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        auto f = SplitTabs(line);
        Drive d;
        bool ok = f.size() >= 3 && f[0].size() == 2 && f[0][1] == ':' && std::isalpha((unsigned char)f[0][0]) &&
                  !f[2].empty();
        if (ok) {
            d.letter = static_cast<char>(std::toupper((unsigned char)f[0][0]));
            static const std::map<std::string, UINT> types = {{"fixed", DRIVE_FIXED},
                                                              {"removable", DRIVE_REMOVABLE},
                                                              {"remote", DRIVE_REMOTE},
                                                              {"cdrom", DRIVE_CDROM},
                                                              {"ramdisk", DRIVE_RAMDISK}};
            auto it = types.find(f[1]);
            ok = it != types.end();
            if (ok) d.type = it->second;
            d.folder = f[2];
            while (d.folder.size() > 1 && d.folder.back() == '/') d.folder.pop_back();
            if (f.size() > 3) d.label = f[3];
            // An empty field means no serial, which lets a line name a file system without giving
            // one.
            if (f.size() > 4 && !f[4].empty()) {
                char* e = nullptr;
                unsigned long v = std::strtoul(f[4].c_str(), &e, 16);
                // The whole field must be hexadecimal: "1A2B" gives 6699, while "12G4" stops at
                // the G and makes the line invalid.
                ok = ok && e && *e == '\0';
                d.serial = static_cast<DWORD>(v);
                d.hasSerial = true;
            }
            if (f.size() > 5) d.fs = f[5];
            // The first line for a letter wins; a later one with the same letter is reported and
            // skipped.
            for (const auto& o : out) ok = ok && o.letter != d.letter;
        }
        if (!ok) {
            std::fprintf(stderr, "drive map %s: line %d is not understood and is skipped\n", file.c_str(), lineNo);
            continue;
        }
        out.push_back(d);
    }
    // Letter order, which is also the order in which GetLogicalDriveStringsA lists the drives.
    std::sort(out.begin(), out.end(), [](const Drive& a, const Drive& b) { return a.letter < b.letter; });
    return out;
}

// Guards the four variables below, which together form the cache used by Drives.
std::mutex g_driveMutex;
std::string g_driveFile;
zyv::store::FileId g_driveId;
std::vector<Drive> g_drives;
bool g_drivesLoaded = false;

// Returns a copy, so callers can walk the list without holding the lock. The list is rebuilt when
// the path or the identity of the map file differs from the last call; a change in the mounts
// alone does not trigger this.
std::vector<Drive> Drives() {
    std::lock_guard<std::mutex> lock(g_driveMutex);
    std::string file = zyv::DriveMapPath();
    // Taken before the file is read. If the file changes in between, the older identity is stored
    // and the next call reads it again.
    zyv::store::FileId id = zyv::store::Identify(file);
    if (!g_drivesLoaded || file != g_driveFile || !(id == g_driveId)) {
        std::string text;
        // A map that can be read replaces the defaults completely, even if none of its lines is
        // valid.
        if (id.exists && zyv::store::ReadWhole(file, text)) g_drives = ParseMap(text, file);
        else g_drives = DefaultDrives();
        g_driveFile = file;
        g_driveId = id;
        g_drivesLoaded = true;
    }
    return g_drives;
}

// Accepts either case of the letter and leaves `out` untouched when no drive has it.
bool FindDrive(char letter, Drive& out) {
    letter = static_cast<char>(std::toupper((unsigned char)letter));
    for (const auto& d : Drives())
        if (d.letter == letter) {
            out = d;
            return true;
        }
    return false;
}

// ---- helpers --------------------------------------------------------------------

bool Native(LPCSTR path, std::string& out) {
    // Sets the last error on each failing path, so callers just return their own failure value.
    // Null is a bad parameter, while an unknown drive letter and an empty path both count as path
    // not found.
    if (!path) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    if (!zyv::NativePath(path, out)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    if (out.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    return true;
}

// The error of a path that could not be reached: FILE_NOT_FOUND when its
// folder exists, else PATH_NOT_FOUND, as Windows tells them apart.
DWORD MissingError(const std::string& native, int err) {
    // ENOTDIR means that a part before the last one exists but is not a folder. Callers pass errno
    // by value, which matters because the stat below can overwrite it.
    if (err == ENOTDIR) return ERROR_PATH_NOT_FOUND;
    if (err != ENOENT) return zyv::ErrorFromErrno(err);
    size_t slash = native.find_last_of('/');
    // A name without a slash lies in the current folder, so only the file itself can be missing.
    if (slash == std::string::npos) return ERROR_FILE_NOT_FOUND;
    // For "/srv/a/b.txt" this tests "/srv/a"; for "/b.txt" the parent is "/" and not an empty
    // string.
    std::string parent = slash == 0 ? std::string("/") : native.substr(0, slash);
    struct stat st;
    if (::stat(parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return ERROR_FILE_NOT_FOUND;
    return ERROR_PATH_NOT_FOUND;
}

// FILETIME counts steps of 100 ns from 1601, and 11644473600 is the number of seconds from there
// to 1970. So 250 ns after the Unix epoch gives 116444736000000002. The sum is split into a low
// and a high half of 32 bits.
FILETIME ToFileTime(const struct timespec& ts) {
    uint64_t v = (static_cast<uint64_t>(ts.tv_sec) + 11644473600ull) * 10000000ull + ts.tv_nsec / 100;
    return FILETIME{static_cast<DWORD>(v), static_cast<DWORD>(v >> 32)};
}

std::string BaseName(const std::string& native) {
    size_t slash = native.find_last_of('/');
    return slash == std::string::npos ? native : native.substr(slash + 1);
}

// Read-only reflects the owner's write bit, not what the current user may do. A name with a
// leading dot counts as hidden except for "." and "..". A file ".profile" with mode 0444 is thus
// archive, read-only and hidden.
DWORD AttributesOf(const struct stat& st, const std::string& name) {
    DWORD a = 0;
    if (S_ISDIR(st.st_mode)) a |= FILE_ATTRIBUTE_DIRECTORY;
    else a |= FILE_ATTRIBUTE_ARCHIVE;
    if (!(st.st_mode & S_IWUSR)) a |= FILE_ATTRIBUTE_READONLY;
    if (!name.empty() && name[0] == '.' && name != "." && name != "..") a |= FILE_ATTRIBUTE_HIDDEN;
    return a;
}

struct FileInfo {
    DWORD attributes = 0;
    FILETIME created{}, accessed{}, written{};
    uint64_t size = 0;
};

// Follows links, so a link without a target is reported as missing. `err` is written only on
// failure.
bool Stat(const std::string& native, FileInfo& info, int& err) {
    struct stat st;
    if (::stat(native.c_str(), &st) != 0) {
        err = errno;
        return false;
    }
    info.attributes = AttributesOf(st, BaseName(native));
    info.written = ToFileTime(st.st_mtim);
    info.accessed = ToFileTime(st.st_atim);
    // Stands in as creation time unless statx supplies a real one below.
    info.created = info.written;
#ifdef STATX_BTIME
    struct statx sx;
    // The call can succeed on a file system that records no birth time, so the returned mask has
    // to be checked as well.
    if (::statx(AT_FDCWD, native.c_str(), 0, STATX_BTIME, &sx) == 0 && (sx.stx_mask & STATX_BTIME)) {
        struct timespec ts {
            static_cast<time_t>(sx.stx_btime.tv_sec), static_cast<long>(sx.stx_btime.tv_nsec)
        };
        info.created = ToFileTime(ts);
    }
#endif
    info.size = S_ISDIR(st.st_mode) ? 0 : static_cast<uint64_t>(st.st_size);
    return true;
}

// Lets a BOOL function store its error and return in one statement.
BOOL Fail(DWORD code) {
    SetLastError(code);
    return FALSE;
}

// On success returns the length without the terminator, otherwise the size needed including it,
// with the buffer untouched. For "/tmp/" a size of 6 returns 5, and a size of 5 returns 6. A
// result smaller than n therefore means the text was copied.
DWORD CopyOutText(const std::string& s, DWORD n, LPSTR buf) {
    if (!buf || n < s.size() + 1) return static_cast<DWORD>(s.size() + 1);
    std::memcpy(buf, s.c_str(), s.size() + 1);
    return static_cast<DWORD>(s.size());
}

// ---- find handles ----------------------------------------------------------------

struct FindState {
    // Filled once by FindFirstFileA, so files created or removed later do not change a running
    // search.
    std::vector<WIN32_FIND_DATAA> entries;
    size_t next = 0;
};
// Guards g_finds and the position inside each registered FindState.
std::mutex g_findMutex;
// Holds the open searches and owns them. A handle is looked up here before it is dereferenced.
std::set<FindState*> g_finds;

bool WildMatch(const std::string& pat, const std::string& name) {
    // Classic '*' and '?' matching with back-tracking over the last '*'.
    size_t p = 0, n = 0, star = std::string::npos, mark = 0;
    // For "a*c" and "abcc" the star first stands for nothing, then grows to "b" and to "bc" as the
    // match fails, until the last c fits. Only the latest star needs to be remembered, since an
    // earlier one cannot gain from growing further.
    while (n < name.size()) {
        if (p < pat.size() && (pat[p] == '?' || pat[p] == name[n])) {
            ++p;
            ++n;
        } else if (p < pat.size() && pat[p] == '*') {
            star = p++;
            mark = n;
        } else if (star != std::string::npos) {
            p = star + 1;
            n = ++mark;
        } else {
            return false;
        }
    }
    while (p < pat.size() && pat[p] == '*') ++p;
    // The name is used up here, so the pattern matches only if nothing but stars was left of it.
    return p == pat.size();
}

// Both sides go through the same Fold before they are compared. "*.*" matches names without a dot
// too, as Windows programs expect.
bool MatchName(const std::string& pattern, const std::string& name) {
    std::string p = zyv::store::Fold(pattern), n = zyv::store::Fold(name);
    if (p == "*.*" || p == "*") return true;
    if (p.size() > 2 && p.compare(p.size() - 2, 2, ".*") == 0 && n.find('.') == std::string::npos)
        return WildMatch(p.substr(0, p.size() - 2), n);  // "abc.*" also matches "abc"
    return WildMatch(p, n);
}

// Returns false for an entry that has vanished, a link without a target or a name that does not
// fit cFileName with its terminator. It sets no last error; that is left to the caller.
bool FillFind(const std::string& folder, const std::string& name, WIN32_FIND_DATAA& d) {
    std::memset(&d, 0, sizeof(d));
    FileInfo info;
    int err = 0;
    std::string full = folder == "/" ? "/" + name : folder + "/" + name;
    if (!Stat(full, info, err)) return false;
    if (name.size() >= sizeof(d.cFileName)) return false;
    d.dwFileAttributes = info.attributes;
    d.ftCreationTime = info.created;
    d.ftLastAccessTime = info.accessed;
    d.ftLastWriteTime = info.written;
    // The size is split in two halves: 5 GiB is 0x140000000, which gives 1 here and 0x40000000
    // below.
    d.nFileSizeHigh = static_cast<DWORD>(info.size >> 32);
    d.nFileSizeLow = static_cast<DWORD>(info.size);
    std::memcpy(d.cFileName, name.c_str(), name.size() + 1);
    return true;
}

// Works on the text alone, so nothing has to exist and links are not followed. "C:\a\..\b\" with a
// root of 3 characters becomes "C:\b\".
std::string Canonical(const std::string& path, char sep, size_t rootLen) {
    // Resolves "." and ".." below a root of rootLen characters.
    std::string root = path.substr(0, rootLen);
    std::vector<std::string> parts;
    size_t start = rootLen;
    while (start <= path.size()) {
        size_t end = path.find(sep, start);
        if (end == std::string::npos) end = path.size();
        std::string part = path.substr(start, end - start);
        if (part == "..") {
            // A ".." with nothing left to remove is ignored, so the result cannot climb above the
            // root.
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string out = root;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) out.push_back(sep);
        out += parts[i];
    }
    // Keeps a trailing separator, but not when only the root is left, as the root already ends in
    // one.
    if (!path.empty() && path.back() == sep && !parts.empty()) out.push_back(sep);
    return out;
}

}  // namespace

namespace zyv {

std::string DriveMapPath() { return InstallRoot() + "/drives.map"; }

// With D on "/media/usb", "D:\a\b.txt" becomes "/media/usb/a/b.txt". A path without a drive letter
// keeps its form apart from the slashes. It fails only for null or a letter without a drive, and
// it does not check that the file exists.
bool NativePath(const char* path, std::string& native) {
    native.clear();
    if (!path) return false;
    std::string p(path);
    if (p.compare(0, 4, "\\\\?\\") == 0 || p.compare(0, 4, "//?/") == 0) {
        p = p.substr(4);
        // "\\?\UNC\srv\share" becomes "\\srv\share" and, after the replacement below,
        // "//srv/share".
        if (p.compare(0, 4, "UNC\\") == 0) p = "\\\\" + p.substr(4);
    }
    if (p.size() >= 2 && p[1] == ':' && std::isalpha((unsigned char)p[0])) {
        Drive d;
        if (!FindDrive(p[0], d)) return false;
        std::string rest = p.substr(2);
        while (!rest.empty() && (rest[0] == '\\' || rest[0] == '/')) rest.erase(0, 1);
        // Leading separators were removed from the rest, so "D:a" and "D:\a" name the same file
        // below the drive's folder. The folder is not empty, which the call to back() needs.
        native = d.folder;
        if (!rest.empty()) {
            if (native.back() != '/') native.push_back('/');
            native += rest;
        }
    } else {
        native = p;
    }
    std::replace(native.begin(), native.end(), '\\', '/');
    return true;
}

// Finds the loaded object that contains the address and returns its loader handle. The handle is
// borrowed: the caller gets no reference of its own and must not close it.
HMODULE ModuleOfAddress(const void* address) {
    Dl_info info;
    if (!address || !::dladdr(address, &info) || !info.dli_fname) return nullptr;
    void* self = ::dlopen(nullptr, RTLD_LAZY | RTLD_NOLOAD);
    // RTLD_NOLOAD loads nothing; it gives a handle only for an object that is already present, and
    // adds a reference that is dropped again at once.
    void* h = ::dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
    if (h) ::dlclose(h);  // stays loaded: it holds the address
    // When the name does not lead to a loaded object, as can happen for the main program, the
    // handle of the main program is returned.
    if (!h || !info.dli_fname[0]) return static_cast<HMODULE>(self);
    if (self) ::dlclose(self);
    return static_cast<HMODULE>(h);
}

}  // namespace zyv

// ---- attributes -------------------------------------------------------------------

DWORD GetFileAttributesA(LPCSTR lpFileName) {
    std::string n;
    if (!Native(lpFileName, n)) return INVALID_FILE_ATTRIBUTES;
    FileInfo info;
    int err = 0;
    if (!Stat(n, info, err)) {
        // Only the failure of Stat needs an error here, as Native has already stored its own.
        SetLastError(MissingError(n, err));
        return INVALID_FILE_ATTRIBUTES;
    }
    return info.attributes;
}

BOOL GetFileAttributesExA(LPCSTR lpFileName, GET_FILEEX_INFO_LEVELS level, LPVOID out) {
    if (level != GetFileExInfoStandard || !out) return Fail(ERROR_INVALID_PARAMETER);
    std::string n;
    if (!Native(lpFileName, n)) return FALSE;
    FileInfo info;
    int err = 0;
    if (!Stat(n, info, err)) return Fail(MissingError(n, err));
    auto* d = static_cast<WIN32_FILE_ATTRIBUTE_DATA*>(out);
    d->dwFileAttributes = info.attributes;
    d->ftCreationTime = info.created;
    d->ftLastAccessTime = info.accessed;
    d->ftLastWriteTime = info.written;
    d->nFileSizeHigh = static_cast<DWORD>(info.size >> 32);
    d->nFileSizeLow = static_cast<DWORD>(info.size);
    return TRUE;
}

// Only the read-only flag has an effect; the other attributes are accepted and ignored.
BOOL SetFileAttributesA(LPCSTR lpFileName, DWORD attrs) {
    std::string n;
    if (!Native(lpFileName, n)) return FALSE;
    struct stat st;
    if (::stat(n.c_str(), &st) != 0) return Fail(MissingError(n, errno));
    mode_t mode = st.st_mode & 07777;
    // Sets read-only by removing all three write bits. When the flag is absent, a file the owner
    // can already write keeps its mode.
    if (attrs & FILE_ATTRIBUTE_READONLY) mode &= ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
    else if (!(mode & S_IWUSR)) {
        // The umask can be read only by setting it, so the next line must restore it at once. With
        // mode 0444 and umask 022 the result is 0644: group and others get back only what the
        // umask allows.
        mode_t mask = ::umask(0);
        ::umask(mask);
        mode |= static_cast<mode_t>((S_IWUSR | S_IWGRP | S_IWOTH) & ~mask) | S_IWUSR;
    }
    if (::chmod(n.c_str(), mode) != 0) return Fail(zyv::ErrorFromErrno(errno));
    return TRUE;
}

// ---- files and folders ---------------------------------------------------------------

BOOL CreateDirectoryA(LPCSTR lpPathName, LPSECURITY_ATTRIBUTES) {
    std::string n;
    if (!Native(lpPathName, n)) return FALSE;
    while (n.size() > 1 && n.back() == '/') n.pop_back();
    // The umask reduces 0777 to the usual rights. Parent folders are not created; a missing one
    // gives ERROR_PATH_NOT_FOUND.
    if (::mkdir(n.c_str(), 0777) != 0) {
        if (errno == EEXIST) return Fail(ERROR_ALREADY_EXISTS);
        if (errno == ENOENT || errno == ENOTDIR) return Fail(ERROR_PATH_NOT_FOUND);
        return Fail(zyv::ErrorFromErrno(errno));
    }
    return TRUE;
}

BOOL RemoveDirectoryA(LPCSTR lpPathName) {
    std::string n;
    if (!Native(lpPathName, n)) return FALSE;
    while (n.size() > 1 && n.back() == '/') n.pop_back();
    if (::rmdir(n.c_str()) != 0) {
        // POSIX allows either code for a folder that is not empty.
        if (errno == ENOTEMPTY || errno == EEXIST) return Fail(ERROR_DIR_NOT_EMPTY);
        if (errno == ENOTDIR) return Fail(ERROR_DIRECTORY);
        if (errno == ENOENT) return Fail(MissingError(n, errno));
        return Fail(zyv::ErrorFromErrno(errno));
    }
    return TRUE;
}

BOOL DeleteFileA(LPCSTR lpFileName) {
    std::string n;
    if (!Native(lpFileName, n)) return FALSE;
    struct stat st;
    // lstat looks at the link itself, so deleting a link leaves its target alone, even if that is
    // a folder.
    if (::lstat(n.c_str(), &st) != 0) return Fail(MissingError(n, errno));
    if (S_ISDIR(st.st_mode)) return Fail(ERROR_ACCESS_DENIED);
    // unlink needs write access to the folder only, so a read-only file has to be refused here.
    // The mode of a link says nothing about this, hence the exception.
    if (!S_ISLNK(st.st_mode) && !(st.st_mode & S_IWUSR)) return Fail(ERROR_ACCESS_DENIED);  // read-only
    if (::unlink(n.c_str()) != 0) return Fail(zyv::ErrorFromErrno(errno));
    return TRUE;
}

namespace {

BOOL CopyNative(const std::string& src, const std::string& dst, bool failIfExists) {
    int in = ::open(src.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return Fail(MissingError(src, errno));
    struct stat st;
    // Opening a folder for reading succeeds on POSIX, so it is caught here and not by open.
    if (::fstat(in, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(in);
        return Fail(ERROR_ACCESS_DENIED);
    }
    struct stat dst_st;
    if (::stat(dst.c_str(), &dst_st) == 0) {
        // Must come before the open below, which would empty the source through O_TRUNC. Comparing
        // device and inode also finds hard links and links to the same file.
        if (dst_st.st_dev == st.st_dev && dst_st.st_ino == st.st_ino) {
            ::close(in);
            return Fail(ERROR_SHARING_VIOLATION);  // a file cannot be copied onto itself
        }
        if (!failIfExists && (S_ISDIR(dst_st.st_mode) || !(dst_st.st_mode & S_IWUSR))) {
            ::close(in);
            return Fail(ERROR_ACCESS_DENIED);
        }
    }
    // O_EXCL lets the kernel test and create in one step, so a target that appears after the stat
    // above is still not overwritten.
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (failIfExists ? O_EXCL : O_TRUNC);
    int out = ::open(dst.c_str(), flags, st.st_mode & 07777);
    if (out < 0) {
        int e = errno;
        ::close(in);
        if (e == EEXIST) return Fail(ERROR_FILE_EXISTS);
        if (e == EISDIR) return Fail(ERROR_ACCESS_DENIED);
        return Fail(MissingError(dst, e));
    }
    char buf[65536];
    DWORD err = 0;
    for (;;) {
        ssize_t r = ::read(in, buf, sizeof(buf));
        if (r < 0) {
            if (errno == EINTR) continue;
            err = zyv::ErrorFromErrno(errno);
            break;
        }
        if (r == 0) break;
        ssize_t done = 0;
        // write may take fewer bytes than offered. If 4096 of 65536 are written, the loop offers
        // the remaining 61440 again.
        while (done < r) {
            ssize_t w = ::write(out, buf + done, static_cast<size_t>(r - done));
            if (w < 0) {
                if (errno == EINTR) continue;
                err = errno == ENOSPC ? ERROR_DISK_FULL : zyv::ErrorFromErrno(errno);
                break;
            }
            done += w;
        }
        // The break in the inner loop leaves only that loop; this one ends the copy.
        if (err) break;
    }
    ::fchmod(out, st.st_mode & 07777);
    // Set after the last write, since a write would change the modification time again. A failure
    // to set mode or times does not fail the copy.
    struct timespec times[2] = {st.st_atim, st.st_mtim};
    ::futimens(out, times);
    // Some file systems report a failed write only on close. An earlier error is kept, as it came
    // first.
    if (::close(out) != 0 && !err) err = zyv::ErrorFromErrno(errno);
    ::close(in);
    // Removes the incomplete target. If an existing file was being replaced, its old content is
    // already gone by then.
    if (err) {
        ::unlink(dst.c_str());
        return Fail(err);
    }
    return TRUE;
}

}  // namespace

BOOL CopyFileA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, BOOL bFailIfExists) {
    std::string s, d;
    if (!Native(lpExistingFileName, s) || !Native(lpNewFileName, d)) return FALSE;
    return CopyNative(s, d, bFailIfExists != FALSE);
}

BOOL MoveFileExA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, DWORD dwFlags) {
    std::string s, d;
    if (!Native(lpExistingFileName, s) || !Native(lpNewFileName, d)) return FALSE;
    struct stat sst, dst;
    // lstat again, so a link is moved as a link.
    if (::lstat(s.c_str(), &sst) != 0) return Fail(MissingError(s, errno));
    if (::lstat(d.c_str(), &dst) == 0) {
        // Renaming a file onto itself is let through, even without the replace flag.
        bool same = sst.st_dev == dst.st_dev && sst.st_ino == dst.st_ino;
        if (!same) {
            // rename would replace an existing target without asking, so the flag has to be
            // checked beforehand.
            if (!(dwFlags & MOVEFILE_REPLACE_EXISTING)) return Fail(ERROR_ALREADY_EXISTS);
            if (S_ISDIR(dst.st_mode) || S_ISDIR(sst.st_mode)) return Fail(ERROR_ACCESS_DENIED);
        }
    }
    if (::rename(s.c_str(), d.c_str()) == 0) return TRUE;
    // rename cannot cross file systems. A file is then copied and the source removed only after
    // the copy is complete; a folder fails with ERROR_NOT_SAME_DEVICE.
    if (errno == EXDEV && (dwFlags & MOVEFILE_COPY_ALLOWED) && !S_ISDIR(sst.st_mode)) {
        if (!CopyNative(s, d, !(dwFlags & MOVEFILE_REPLACE_EXISTING))) return FALSE;
        if (::unlink(s.c_str()) != 0) return Fail(zyv::ErrorFromErrno(errno));
        return TRUE;
    }
    if (errno == EXDEV) return Fail(ERROR_NOT_SAME_DEVICE);
    // The source was found above, so a missing path is blamed on the target.
    return Fail(MissingError(d, errno));
}

// Without the replace flag, an existing target gives ERROR_ALREADY_EXISTS.
BOOL MoveFileA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName) {
    return MoveFileExA(lpExistingFileName, lpNewFileName, MOVEFILE_COPY_ALLOWED);
}

// ---- search --------------------------------------------------------------------------

HANDLE FindFirstFileA(LPCSTR lpFileName, LPWIN32_FIND_DATAA data) {
    std::string n;
    if (!data) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    if (!Native(lpFileName, n)) return INVALID_HANDLE_VALUE;
    size_t slash = n.find_last_of('/');
    // Only the part behind the last slash is a pattern; wildcards in the folder part are not
    // expanded.
    std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : n.substr(0, slash));
    std::string pattern = slash == std::string::npos ? n : n.substr(slash + 1);
    if (pattern.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    auto state = std::make_unique<FindState>();
    bool wild = pattern.find_first_of("*?") != std::string::npos;
    // A plain name is looked up directly, without reading the folder, and is reported with the
    // spelling the caller used.
    if (!wild) {
        WIN32_FIND_DATAA d;
        if (!FillFind(folder, pattern, d)) {
            struct stat st;
            // The stat is repeated to get a fresh errno. It can succeed although FillFind failed,
            // for instance when the name is too long for the result.
            SetLastError(::stat(n.c_str(), &st) == 0 ? ERROR_FILE_NOT_FOUND : MissingError(n, errno));
            return INVALID_HANDLE_VALUE;
        }
        state->entries.push_back(d);
    } else {
        DIR* dir = ::opendir(folder.c_str());
        if (!dir) {
            SetLastError(errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : zyv::ErrorFromErrno(errno));
            return INVALID_HANDLE_VALUE;
        }
        std::vector<std::string> names;
        while (struct dirent* e = ::readdir(dir)) names.emplace_back(e->d_name);
        ::closedir(dir);
        // readdir promises no order, so the names are sorted with "." and ".." first. Names that
        // fold alike are ordered by their raw bytes, which makes the result repeatable.
        std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
            auto rank = [](const std::string& s) { return s == "." ? 0 : s == ".." ? 1 : 2; };
            if (rank(a) != rank(b)) return rank(a) < rank(b);
            std::string fa = zyv::store::Fold(a), fb = zyv::store::Fold(b);
            return fa != fb ? fa < fb : a < b;
        });
        for (const auto& name : names) {
            if (!MatchName(pattern, name)) continue;
            WIN32_FIND_DATAA d;
            // Entries that cannot be read any more are left out instead of ending the search.
            if (FillFind(folder, name, d)) state->entries.push_back(d);
        }
    }
    if (state->entries.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    *data = state->entries[0];
    // Entry 0 has just been handed out, so FindNextFileA continues with entry 1.
    state->next = 1;
    std::lock_guard<std::mutex> lock(g_findMutex);
    // Ownership passes to g_finds; from here on FindClose deletes the state.
    FindState* raw = state.release();
    g_finds.insert(raw);
    return static_cast<HANDLE>(raw);
}

BOOL FindNextFileA(HANDLE h, LPWIN32_FIND_DATAA data) {
    // Held for the whole call, so another thread cannot close the search while an entry is being
    // copied.
    std::lock_guard<std::mutex> lock(g_findMutex);
    auto* s = static_cast<FindState*>(h);
    if (!g_finds.count(s)) return Fail(ERROR_INVALID_HANDLE);
    if (!data) return Fail(ERROR_INVALID_PARAMETER);
    // The handle stays open at the end, and further calls give the same error until FindClose.
    if (s->next >= s->entries.size()) return Fail(ERROR_NO_MORE_FILES);
    *data = s->entries[s->next++];
    return TRUE;
}

BOOL FindClose(HANDLE h) {
    std::lock_guard<std::mutex> lock(g_findMutex);
    auto* s = static_cast<FindState*>(h);
    // A handle that is not registered, such as one already closed, is refused before anything is
    // deleted.
    if (!g_finds.erase(s)) return Fail(ERROR_INVALID_HANDLE);
    delete s;
    return TRUE;
}

// ---- folders and names ------------------------------------------------------------------

DWORD GetTempPathA(DWORD n, LPSTR buf) {
    std::string dir = zyv::RuntimeRoot() + "/tmp";
    // Creates the folder if needed, open to the owner only. The result is a native path with a
    // trailing slash, so a file name can be appended directly.
    if (!zyv::store::MakeDirs(dir, 0700)) {
        SetLastError(zyv::ErrorFromErrno(errno));
        return 0;
    }
    return CopyOutText(dir + "/", n, buf);
}

// Builds folder, up to three characters of prefix, a hexadecimal number and ".TMP". A given
// uUnique only produces the name; with 0 a free number is searched for and the file is created
// empty. Returns the number used, or 0 on failure.
UINT GetTempFileNameA(LPCSTR lpPathName, LPCSTR lpPrefixString, UINT uUnique, LPSTR out) {
    if (!lpPathName || !out) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string dir = lpPathName;
    if (!dir.empty() && dir.back() != '\\' && dir.back() != '/') dir.push_back('/');
    std::string prefix = lpPrefixString ? std::string(lpPrefixString).substr(0, 3) : std::string();
    auto name = [&](UINT u) {
        char hex[16];
        // Only the low 16 bits are used, without leading zeros: 0x1A2B with prefix "abc" gives
        // "abc1A2B.TMP".
        std::snprintf(hex, sizeof(hex), "%X", u & 0xFFFFu);
        return dir + prefix + hex + ".TMP";
    };
    if (uUnique) {
        std::string f = name(uUnique);
        if (f.size() >= MAX_PATH) {
            SetLastError(ERROR_BUFFER_OVERFLOW);
            return 0;
        }
        std::memcpy(out, f.c_str(), f.size() + 1);
        return uUnique & 0xFFFFu;
    }
    // Shared by all threads, so each try takes a different number. The process id makes processes
    // start at different points: id 100 starts at 791900 & 0xFFFF, which is 155C.
    static std::atomic<unsigned> seed{static_cast<unsigned>(::getpid()) * 7919u};
    for (int tries = 0; tries < 0x10000; ++tries) {
        UINT u = (seed++ & 0xFFFFu);
        // 0 is the failure result, so it cannot be used as a number.
        if (!u) continue;
        std::string f = name(u), native;
        if (f.size() >= MAX_PATH) {
            SetLastError(ERROR_BUFFER_OVERFLOW);
            return 0;
        }
        if (!Native(f.c_str(), native)) return 0;
        // O_EXCL claims the name in one step, so two processes cannot receive the same file. The
        // path is translated for this call only; the caller gets the untranslated name.
        int fd = ::open(native.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            std::memcpy(out, f.c_str(), f.size() + 1);
            return u;
        }
        // Only a name that is taken is worth another try; any other error would repeat.
        if (errno != EEXIST) {
            SetLastError(MissingError(native, errno));
            return 0;
        }
    }
    SetLastError(ERROR_FILE_EXISTS);
    return 0;
}

DWORD GetCurrentDirectoryA(DWORD n, LPSTR buf) {
    char tmp[4096];
    if (!::getcwd(tmp, sizeof(tmp))) {
        SetLastError(zyv::ErrorFromErrno(errno));
        return 0;
    }
    return CopyOutText(tmp, n, buf);
}

BOOL SetCurrentDirectoryA(LPCSTR lpPathName) {
    std::string n;
    if (!Native(lpPathName, n)) return FALSE;
    if (::chdir(n.c_str()) != 0) return Fail(errno == ENOTDIR ? ERROR_DIRECTORY : MissingError(n, errno));
    return TRUE;
}

// Makes a path absolute without touching the file. A path with a drive letter keeps it and uses
// backslashes; any other becomes a native path with slashes, based on the current folder.
DWORD GetFullPathNameA(LPCSTR lpFileName, DWORD n, LPSTR buf, LPSTR* filePart) {
    if (!lpFileName || !*lpFileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string in = lpFileName, full;
    if (in.size() >= 2 && in[1] == ':' && std::isalpha((unsigned char)in[0])) {
        std::replace(in.begin(), in.end(), '/', '\\');
        std::string root = in.substr(0, 2) + "\\";
        // "D:\a" drops 3 characters and "D:a" drops 2, so both become "D:\a". No current folder
        // per drive is kept.
        full = Canonical(root + in.substr(in.size() > 2 && in[2] == '\\' ? 3 : 2), '\\', 3);
    } else {
        std::replace(in.begin(), in.end(), '\\', '/');
        if (in[0] != '/') {
            char cwd[4096];
            if (!::getcwd(cwd, sizeof(cwd))) {
                SetLastError(zyv::ErrorFromErrno(errno));
                return 0;
            }
            in = std::string(cwd) + "/" + in;
        }
        full = Canonical(in, '/', 1);
    }
    DWORD r = CopyOutText(full, n, buf);
    // True only if the text was copied. `full` and `buf` then hold the same characters, so a
    // position in one is valid in the other. A path ending in a separator has no file part.
    if (filePart && buf && r < n) {
        size_t sep = full.find_last_of("\\/");
        *filePart = (sep == std::string::npos || sep + 1 == full.size()) ? nullptr : buf + sep + 1;
    }
    return r;
}

DWORD GetModuleFileNameA(HMODULE hModule, LPSTR out, DWORD nSize) {
    std::string name;
    void* self = ::dlopen(nullptr, RTLD_LAZY | RTLD_NOLOAD);
    // Only the value of the handle is needed for the comparison below, so the reference is dropped
    // right away.
    if (self) ::dlclose(self);
    if (!hModule || static_cast<void*>(hModule) == self) {
        char tmp[4096];
        ssize_t r = ::readlink("/proc/self/exe", tmp, sizeof(tmp) - 1);
        if (r <= 0) {
            SetLastError(zyv::ErrorFromErrno(errno));
            return 0;
        }
        // readlink writes no terminator, so the length has to come from its result.
        name.assign(tmp, static_cast<size_t>(r));
    } else {
        struct link_map* lm = nullptr;
        if (::dlinfo(static_cast<void*>(hModule), RTLD_DI_LINKMAP, &lm) != 0 || !lm || !lm->l_name) {
            SetLastError(ERROR_MOD_NOT_FOUND);
            return 0;
        }
        name = lm->l_name;
    }
    if (!out || nSize == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // A name that does not fit is cut: 10 characters with nSize 8 give 7 characters and a
    // terminator, and the result is nSize.
    if (name.size() + 1 > nSize) {
        std::memcpy(out, name.c_str(), nSize - 1);
        out[nSize - 1] = '\0';
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return nSize;
    }
    std::memcpy(out, name.c_str(), name.size() + 1);
    // Clears an older error, so that the last error tells a full name from a cut one.
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(name.size());
}

DWORD ExpandEnvironmentStringsA(LPCSTR lpSrc, LPSTR lpDst, DWORD nSize) {
    if (!lpSrc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string src = lpSrc, out;
    for (size_t i = 0; i < src.size();) {
        if (src[i] == '%') {
            size_t end = src.find('%', i + 1);
            // Requires at least one character between the signs; in "%%" the first sign is copied
            // as plain text.
            if (end != std::string::npos && end > i + 1) {
                std::string name = src.substr(i + 1, end - i - 1);
                if (const char* v = std::getenv(name.c_str())) {
                    out += v;
                    i = end + 1;
                    continue;
                }
                // With "no" unset and HOME set to "/root", "%no%HOME%" first yields "%no", then
                // the second sign opens %HOME%, and the result is "%no/root".
                out += src.substr(i, end - i);  // unknown: keep it, the closing % may open the next
                i = end;
                continue;
            }
        }
        out.push_back(src[i++]);
    }
    // Counts the terminator and is returned in both cases, so the caller compares it with nSize to
    // learn whether the text was written.
    DWORD need = static_cast<DWORD>(out.size() + 1);
    if (lpDst && nSize >= need) std::memcpy(lpDst, out.c_str(), need);
    return need;
}

// ---- drives -----------------------------------------------------------------------------

DWORD GetLogicalDrives(void) {
    DWORD mask = 0;
    // Bit 0 is A, so drives C and E give 4 + 16 = 20.
    for (const auto& d : Drives()) mask |= 1u << (d.letter - 'A');
    return mask;
}

DWORD GetLogicalDriveStringsA(DWORD n, LPSTR buf) {
    std::string all;
    for (const auto& d : Drives()) {
        all.push_back(d.letter);
        all += ":\\";
        all.push_back('\0');
    }
    // The list ends in a second zero byte. C and D take 8 bytes, so the buffer needs 9; the result
    // is 8 on success and 9 if it is too small.
    if (!buf || n < all.size() + 1) return static_cast<DWORD>(all.size() + 1);
    std::memcpy(buf, all.data(), all.size());
    buf[all.size()] = '\0';
    return static_cast<DWORD>(all.size());
}

namespace {

// Accepts "D:", "D:\", "D:/" or the drive's own folder as a native path; "D:\docs" is not a root
// and finds nothing. Null stands for the drive of the current folder.
bool DriveOfRoot(LPCSTR root, Drive& d) {
    if (!root) {
        char cwd[4096];
        if (!::getcwd(cwd, sizeof(cwd))) return false;
        std::string c = cwd;
        size_t best = 0;
        bool found = false;
        for (const auto& x : Drives()) {
            const std::string& f = x.folder;
            bool under =
                f == "/" || c == f || (c.size() > f.size() && c.compare(0, f.size(), f) == 0 && c[f.size()] == '/');
            // The deepest folder wins: in "/media/usb/x" a drive on "/media/usb" is chosen over C
            // on "/".
            if (under && f.size() >= best) {
                best = f.size();
                d = x;
                found = true;
            }
        }
        return found;
    }
    std::string r = root;
    if (r.size() >= 2 && r[1] == ':' && std::isalpha((unsigned char)r[0]) &&
        (r.size() == 2 || (r.size() == 3 && (r[2] == '\\' || r[2] == '/'))))
        return FindDrive(r[0], d);
    while (r.size() > 1 && (r.back() == '/' || r.back() == '\\')) r.pop_back();
    for (const auto& x : Drives())
        if (x.folder == r) {
            d = x;
            return true;
        }
    return false;
}

}  // namespace

// Answers from the drive list alone, so the folder does not have to exist.
UINT GetDriveTypeA(LPCSTR root) {
    Drive d;
    if (!DriveOfRoot(root, d)) return DRIVE_NO_ROOT_DIR;
    return d.type;
}

BOOL GetDiskFreeSpaceExA(LPCSTR dir, ULARGE_INTEGER* avail, ULARGE_INTEGER* total, ULARGE_INTEGER* totalFree) {
    std::string n;
    if (!dir) n = ".";
    else if (!Native(dir, n)) return FALSE;
    struct statvfs sv;
    if (::statvfs(n.c_str(), &sv) != 0)
        return Fail(errno == ENOENT ? MissingError(n, errno) : zyv::ErrorFromErrno(errno));
    // f_bavail leaves out blocks reserved for the superuser, while f_bfree below includes them.
    // The counts are in units of f_frsize, so 1000 blocks of 4096 are 4096000 bytes.
    if (avail) avail->QuadPart = static_cast<ULONGLONG>(sv.f_bavail) * sv.f_frsize;
    if (total) total->QuadPart = static_cast<ULONGLONG>(sv.f_blocks) * sv.f_frsize;
    if (totalFree) totalFree->QuadPart = static_cast<ULONGLONG>(sv.f_bfree) * sv.f_frsize;
    return TRUE;
}

BOOL GetDiskFreeSpaceA(LPCSTR root, LPDWORD sectorsPerCluster, LPDWORD bytesPerSector, LPDWORD freeClusters,
                       LPDWORD totalClusters) {
    std::string n;
    if (!root) n = ".";
    else if (!Native(root, n)) return FALSE;
    struct statvfs sv;
    if (::statvfs(n.c_str(), &sv) != 0) return Fail(zyv::ErrorFromErrno(errno));
    // Sectors are always reported as 512 bytes, so blocks of 4096 give 8 sectors per cluster.
    DWORD sector = 512, perCluster = static_cast<DWORD>(std::max<unsigned long>(sv.f_frsize / 512, 1));
    if (sectorsPerCluster) *sectorsPerCluster = perCluster;
    if (bytesPerSector) *bytesPerSector = sector;
    // The results have 32 bits, so a larger count is held at 0xFFFFFFFF instead of wrapping to a
    // small number.
    auto clip = [](unsigned long long v) { return static_cast<DWORD>(std::min<unsigned long long>(v, 0xFFFFFFFFull)); };
    unsigned long long scale = sv.f_frsize / (static_cast<unsigned long long>(perCluster) * sector);
    if (!scale) scale = 1;
    if (freeClusters) *freeClusters = clip(static_cast<unsigned long long>(sv.f_bavail) * scale);
    if (totalClusters) *totalClusters = clip(static_cast<unsigned long long>(sv.f_blocks) * scale);
    return TRUE;
}

BOOL GetVolumeInformationA(LPCSTR root, LPSTR volName, DWORD volNameSize, LPDWORD serial, LPDWORD maxComponent,
                           LPDWORD fsFlags, LPSTR fsName, DWORD fsNameSize) {
    Drive d;
    if (!DriveOfRoot(root, d)) return Fail(root ? ERROR_INVALID_NAME : ERROR_PATH_NOT_FOUND);
    struct statvfs sv;
    struct stat st;
    // A drive whose folder is gone, such as a medium that was removed, is reported as not ready.
    if (::stat(d.folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || ::statvfs(d.folder.c_str(), &sv) != 0)
        return Fail(ERROR_NOT_READY);
    // A file system named in the drive map wins over the one from the mount table.
    std::string fs = d.fs.empty() ? FsOf(d.folder) : d.fs;
    if (volName) {
        if (volNameSize < d.label.size() + 1) return Fail(ERROR_INSUFFICIENT_BUFFER);
        std::memcpy(volName, d.label.c_str(), d.label.size() + 1);
    }
    if (fsName) {
        // The label has already been written when this check fails.
        if (fsNameSize < fs.size() + 1) return Fail(ERROR_INSUFFICIENT_BUFFER);
        std::memcpy(fsName, fs.c_str(), fs.size() + 1);
    }
    // Without a serial in the map, the two halves of the file system id are combined:
    // 0x0000000100000002 gives 3.
    if (serial) *serial = d.hasSerial ? d.serial : static_cast<DWORD>(sv.f_fsid ^ (sv.f_fsid >> 32));
    if (maxComponent) *maxComponent = static_cast<DWORD>(sv.f_namemax ? sv.f_namemax : 255);
    if (fsFlags) *fsFlags = FILE_CASE_SENSITIVE_SEARCH | FILE_CASE_PRESERVED_NAMES | FILE_UNICODE_ON_DISK;
    return TRUE;
}
