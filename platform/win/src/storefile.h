// Helpers shared by the file-backed stores (registry hives, profile files):
// an exclusive lock on a sibling lock file, atomic replacement of a file,
// whole-file reads, file identity, and the case folding of names.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zyv::store {

// Holds an exclusive flock on "<path>.lock" (created when missing) while it
// lives. ok() is false when the lock file cannot be opened.
class FileLock {
public:
    explicit FileLock(const std::string& path);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool ok() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// Identity of a file on disk; equal identities mean an unchanged file.
struct FileId {
    bool exists = false;
    uint64_t dev = 0, ino = 0, size = 0;
    int64_t mtimeSec = 0, mtimeNsec = 0;
    bool operator==(const FileId&) const = default;
};
FileId Identify(const std::string& path);

// Reads a whole file. Returns false (errno kept) when it cannot be read.
bool ReadWhole(const std::string& path, std::string& out, FileId* id = nullptr);

// Writes `data` to a temporary sibling, flushes it, renames it over `path`
// and flushes the folder. Returns 0 or an errno value. `mode` is used for a
// new file; an existing file keeps its permission bits.
int ReplaceAtomically(const std::string& path, std::string_view data, unsigned mode = 0644);

// Removes the temporary siblings that ReplaceAtomically left behind when its
// process died mid-write (their process no longer exists). Call it with the
// file's lock held.
void RemoveStaleTemporaries(const std::string& path);

// Tests only: when set, called after half of a replacement's data has been
// written to its temporary file (a test kills the writer there).
extern void (*g_midWriteHook)();

// Creates the folder and its parents (mode for the ones it creates).
bool MakeDirs(const std::string& path, unsigned mode);

// Folds a UTF-8 name for case-insensitive comparison: ASCII, Latin-1 and
// Cyrillic capitals become small letters; other bytes stay.
std::string Fold(std::string_view s);
bool EqualNoCase(std::string_view a, std::string_view b);

// Drops the registry's parsed hives, so the next call reads the files again
// (tests use it to see what another process would read).
void ForgetRegistryCache();

}  // namespace zyv::store
