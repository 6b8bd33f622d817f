/*
 * Locks, reads, identifies and replaces files on disk for stores that several processes may share,
 * and folds names for comparison. A writer is expected to hold a FileLock while it reads, changes
 * and replaces a file, because the other functions take no lock themselves. Replacement goes
 * through a temporary sibling and a rename, so a reader opening the path finds either the old
 * content or the new. The temporary's name carries the writer's process id, and the stale-file
 * cleanup depends on that format.
 */
#include "storefile.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <dirent.h>

namespace zyv::store {

FileLock::FileLock(const std::string& path) {
    // The lock sits on a separate file because ReplaceAtomically renames a new inode over path,
    // and a flock on path itself would stay with the old one.
    std::string lock = path + ".lock";
    fd_ = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0) return;
    // Waits until the lock is free; a signal only restarts the wait.
    while (::flock(fd_, LOCK_EX) != 0) {
        if (errno != EINTR) {
            ::close(fd_);
            fd_ = -1;
            return;
        }
    }
}

FileLock::~FileLock() {
    if (fd_ >= 0) {
        ::flock(fd_, LOCK_UN);
        ::close(fd_);
    }
}

static FileId FromStat(const struct stat& st) {
    FileId id;
    id.exists = true;
    id.dev = st.st_dev;
    id.ino = st.st_ino;
    id.size = static_cast<uint64_t>(st.st_size);
    id.mtimeSec = st.st_mtim.tv_sec;
    id.mtimeNsec = st.st_mtim.tv_nsec;
    return id;
}

FileId Identify(const std::string& path) {
    struct stat st;
    // Any stat failure gives the default identity, so two failed lookups compare equal.
    if (::stat(path.c_str(), &st) != 0) return FileId{};
    return FromStat(st);
}

bool ReadWhole(const std::string& path, std::string& out, FileId* id) {
    out.clear();
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (id) *id = FileId{};
        return false;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        int e = S_ISDIR(st.st_mode) ? EISDIR : errno;
        ::close(fd);
        errno = e;
        return false;
    }
    // Taken from the open descriptor, so the identity belongs to the file being read even if path
    // is replaced meanwhile.
    if (id) *id = FromStat(st);
    // The size is only a hint for the allocation; the loop reads until end of file.
    out.reserve(static_cast<size_t>(st.st_size));
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof(buf));
        if (n < 0) {
            if (errno == EINTR) continue;
            // close may change errno, so the read's error is saved and put back.
            int e = errno;
            ::close(fd);
            errno = e;
            return false;
        }
        if (n == 0) break;
        out.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return true;
}

static int WriteAll(int fd, std::string_view data) {
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        // write may accept fewer bytes than asked, so the loop goes on from where it stopped.
        done += static_cast<size_t>(n);
    }
    return 0;
}

void (*g_midWriteHook)() = nullptr;

int ReplaceAtomically(const std::string& path, std::string_view data, unsigned mode) {
    static std::atomic<unsigned> counter{0};
    // Process id and counter keep concurrent writers apart: process 42 writing a.ini first uses
    // a.ini.tmp.42.0.
    std::string tmp = path + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(counter++);
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) mode = st.st_mode & 07777;
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) return errno;
    int err = 0;
    if (g_midWriteHook) {
        size_t half = data.size() / 2;
        err = WriteAll(fd, data.substr(0, half));
        ::fsync(fd);
        g_midWriteHook();
        if (err == 0) err = WriteAll(fd, data.substr(half));
    } else {
        err = WriteAll(fd, data);
    }
    // The data must be on disk before the rename; otherwise a crash could leave the final name on
    // an incomplete file.
    if (err == 0 && ::fsync(fd) != 0) err = errno;
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err == 0 && ::rename(tmp.c_str(), path.c_str()) != 0) err = errno;
    // Up to here path has not been touched, so removing the temporary leaves the old file as it
    // was.
    if (err != 0) {
        ::unlink(tmp.c_str());
        return err;
    }
    std::string dir = path.substr(0, path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/'));
    if (dir.empty()) dir = ".";
    // Syncing the folder makes the rename itself durable. Failures are not reported, since the new
    // content is already in place.
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return 0;
}

void RemoveStaleTemporaries(const std::string& path) {
    size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    std::string prefix = (slash == std::string::npos ? path : path.substr(slash + 1)) + ".tmp.";
    DIR* d = ::opendir(dir.c_str());
    if (!d) return;
    // Names are collected first and unlinked after closedir, so the folder does not change while
    // it is being listed.
    std::vector<std::string> stale;
    while (struct dirent* e = ::readdir(d)) {
        std::string name = e->d_name;
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        char* end = nullptr;
        // From a.ini.tmp.42.0 this reads 42 and stops at the dot; names without that shape are
        // left alone.
        long pid = std::strtol(name.c_str() + prefix.size(), &end, 10);
        if (pid <= 0 || !end || *end != '.') continue;
        // Signal 0 only probes for the process. EPERM would mean it exists under another user, so
        // only ESRCH marks the file as stale.
        if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) stale.push_back(dir + "/" + name);
    }
    ::closedir(d);
    for (const auto& f : stale) ::unlink(f.c_str());
}

bool MakeDirs(const std::string& path, unsigned mode) {
    if (path.empty()) return false;
    // Starts at 1 so that a leading slash is not taken as a folder of its own: /a/b creates /a,
    // then /a/b.
    for (size_t i = 1; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/') {
            std::string cur = path.substr(0, i);
            if (::mkdir(cur.c_str(), mode) != 0 && errno != EEXIST) return false;
        }
    }
    // EEXIST is also returned for a plain file, so the final path is checked to be a folder.
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string Fold(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 'A' && c <= 'Z') {
            out.push_back(static_cast<char>(c + 32));
            continue;
        }
        // Lead byte 0xC3 covers U+00C0 to U+00FF and 0xD0 covers U+0400 to U+043F, which hold all
        // the non-ASCII capitals folded here.
        if ((c == 0xC3 || c == 0xD0) && i + 1 < s.size()) {
            unsigned char d = static_cast<unsigned char>(s[i + 1]);
            unsigned cp = ((c & 0x1Fu) << 6) | (d & 0x3Fu);
            if ((d & 0xC0) == 0x80) {
                // U+00D7 is the multiplication sign, which sits among the capitals but has no
                // small form.
                if (cp >= 0xC0 && cp <= 0xDE && cp != 0xD7) cp += 0x20;  // Latin-1
                else if (cp >= 0x410 && cp <= 0x42F) cp += 0x20;         // А..Я
                else if (cp >= 0x400 && cp <= 0x40F) cp += 0x50;         // Ѐ..Џ
                // Both bytes are rebuilt because the lead byte can change: U+0420 (D0 A0) becomes
                // U+0440 (D1 80). The length stays at two bytes.
                out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
                out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
                ++i;
                continue;
            }
        }
        out.push_back(static_cast<char>(c));
    }
    return out;
}

bool EqualNoCase(std::string_view a, std::string_view b) { return Fold(a) == Fold(b); }

}  // namespace zyv::store
