/*
 * Carries out file operations with Windows-style open flags, share modes and error codes on top of
 * POSIX descriptors. A failing system call leaves an errno, which is turned into a Windows error
 * number and then into a coarser cause; both travel in a heap-allocated exception, or in the
 * caller's object when Open fails. An open file is a non-negative m_fd, and m_hFile is kept in
 * step with it. The stdio variant adds a read-ahead buffer, so the descriptor can stand further on
 * than the caller has read, and its read, write, seek and position methods make up for that
 * distance.
 */
#include "mfc/cfile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "mfc/msgbox.h"

// Windows error codes used here (the windows layer's error.h has the full set).
namespace {
enum : LONG {
    kFileNotFound = 2,
    kPathNotFound = 3,
    kTooManyOpenFiles = 4,
    kAccessDenied = 5,
    kInvalidHandle = 6,
    kNotEnoughMemory = 8,
    kCurrentDirectory = 16,
    kNotSameDevice = 17,
    kWriteProtect = 19,
    kSeek = 25,
    kGenFailure = 31,
    kSharingViolation = 32,
    kLockViolation = 33,
    kHandleEof = 38,
    kHandleDiskFull = 39,
    kFileExists = 80,
    kInvalidParameter = 87,
    kDiskFull = 112,
    kInvalidName = 123,
    kNegativeSeek = 131,
    kDirNotEmpty = 145,
    kBadPathname = 161,
    kBusy = 170,
    kAlreadyExists = 183,
    kFilenameExcedRange = 206,
    kDirectory = 267,
    kIoDevice = 1117,
};

// A backslash in a path means the native separator.
std::string NativePath(LPCTSTR path) {
    // A null path becomes an empty string; Open, GetStatus and Remove test for that and fail
    // before any system call is made.
    std::string p = path ? path : "";
    for (char& c : p)
        if (c == '\\') c = '/';
    return p;
}

// The absolute form of a path, with "." and ".." resolved lexically.
std::string FullPath(const std::string& path) {
    // Works on the text alone, so symbolic links are not followed and the path need not exist.
    // "/a/./b/../c" gives the parts a and c, hence "/a/c"; a ".." at the root is dropped, and so
    // are doubled and trailing slashes.
    std::string abs = path;
    if (abs.empty() || abs[0] != '/') {
        char cwd[4096];
        if (getcwd(cwd, sizeof cwd)) abs = std::string(cwd) + "/" + abs;
    }
    std::vector<std::string> parts;
    size_t i = 0;
    // The bound includes abs.size() so that the last part, which has no slash after it, ends the
    // loop normally: j becomes abs.size() and i then passes it.
    while (i <= abs.size()) {
        size_t j = abs.find('/', i);
        if (j == std::string::npos) j = abs.size();
        std::string part = abs.substr(i, j - i);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        i = j + 1;
    }
    std::string out;
    for (auto& p : parts) out += "/" + p;
    return out.empty() ? "/" : out;
}

// ENOENT means a missing file, or a missing folder on the way to it.
LONG NotFoundError(const std::string& path) {
    // For "a/b.txt" the folder "a" is examined: if it is missing or not a folder the answer is 3,
    // otherwise 2. A bare name or a file directly under the root has no other folder to blame, so
    // it is always 2.
    size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0) return kFileNotFound;
    struct stat st;
    std::string dir = path.substr(0, slash);
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return kPathNotFound;
    return kFileNotFound;
}

// Use this instead of ErrnoToOsError when a path is at hand, because ENOENT alone cannot tell a
// missing file from a missing folder. The errno must be passed in, since the lookup makes a system
// call of its own that may change it.
LONG ErrorForPath(int err, const std::string& path) {
    if (err == ENOENT) return NotFoundError(path);
    return CFileException::ErrnoToOsError(err);
}
}  // namespace

// ---- CFileException ---------------------------------------------------------
IMPLEMENT_DYNAMIC(CFileException, CException)

CFileException::CFileException(int cause, LONG lOsError, LPCTSTR lpszArchiveName)
    : m_cause(cause), m_lOsError(lOsError), m_strFileName(lpszArchiveName) {}

// Several errno values share one result, so the mapping cannot be reversed. Values without a case
// become the general failure code, so a non-zero errno never turns into 0, which would read as
// success.
LONG CFileException::ErrnoToOsError(int err) {
    switch (err) {
    case 0: return 0;
    case ENOENT: return kFileNotFound;
    case ENOTDIR: return kPathNotFound;
    case ELOOP: return kPathNotFound;
    case EMFILE:
    case ENFILE: return kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR: return kAccessDenied;
    case EBADF: return kInvalidHandle;
    case ENOMEM: return kNotEnoughMemory;
    case EXDEV: return kNotSameDevice;
    case EROFS: return kWriteProtect;
    case EWOULDBLOCK:
    case ETXTBSY: return kSharingViolation;
    case EDEADLK:
    case ENOLCK: return kLockViolation;
    case EEXIST: return kFileExists;
    case EINVAL: return kInvalidParameter;
    case ENOSPC:
    case EDQUOT: return kDiskFull;
    case ENAMETOOLONG: return kFilenameExcedRange;
    case ENOTEMPTY: return kDirNotEmpty;
    case EBUSY: return kBusy;
    case EIO: return kIoDevice;
    case ESPIPE: return kSeek;
    default: return kGenFailure;
    }
}

// Second stage of the translation: many system codes fold into one cause. The exact number is kept
// in m_lOsError, so code that must tell a read-only file system from a refused permission should
// look there, as both arrive here as accessDenied.
int CFileException::OsErrorToException(LONG lOsError) {
    switch (lOsError) {
    case 0: return none;
    case kFileNotFound: return fileNotFound;
    case kPathNotFound:
    case 15:  // invalid drive
    case kNotSameDevice:
    case kInvalidName:
    case kBadPathname:
    case kFilenameExcedRange:
    case kDirectory:
    case 53:  // bad network path
    case 67: return badPath;
    case 18: return fileNotFound;
    case kTooManyOpenFiles:
    case 36:
    case 113: return tooManyOpenFiles;
    case kAccessDenied:
    case 12:
    case kWriteProtect:
    case 29:
    case 65:
    case kFileExists:
    case 82:
    case kBusy:
    case kAlreadyExists: return accessDenied;
    case kInvalidHandle:
    case 11:
    case 114:
    case 193: return invalidFile;
    case kCurrentDirectory:
    case kDirNotEmpty: return removeCurrentDir;
    case kSeek:
    case 24:
    case 27:
    case 30:
    case kNegativeSeek:
    case 132: return badSeek;
    case 20:
    case 21:
    case 22:
    case 23:
    case 57:
    case 59:
    case 88:
    case 995:
    case 996:
    case 997:
    case kIoDevice: return hardIO;
    case kSharingViolation: return sharingViolation;
    case kLockViolation:
    case 108:
    case 167: return lockViolation;
    case kHandleDiskFull:
    case kDiskFull: return diskFull;
    case kHandleEof: return endOfFile;
    default: return genericException;
    }
}

// The exception is thrown as a pointer to a heap object, so whoever catches it has to call Delete
// on it unless it is thrown on.
void CFileException::ThrowOsError(LONG lOsError, LPCTSTR lpszFileName) {
    throw new CFileException(OsErrorToException(lOsError), lOsError, lpszFileName);
}

void CFileException::ThrowErrno(int nErrno, LPCTSTR lpszFileName) {
    ThrowOsError(ErrnoToOsError(nErrno), lpszFileName);
}

void AfxThrowFileException(int cause, LONG lOsError, LPCTSTR lpszFileName) {
    throw new CFileException(cause, lOsError, lpszFileName);
}

BOOL CFileException::GetErrorMessage(LPTSTR lpszError, UINT nMaxError, PUINT pnHelpContext) const {
    // Indexed directly by m_cause, so the order of the texts must follow the numeric values of the
    // cause codes. A cause outside the table falls back to the generic text.
    static const char* const kTexts[] = {
        "no error",
        "unspecified error",
        "file not found",
        "invalid path",
        "too many open files",
        "access denied",
        "invalid file handle",
        "cannot remove the current folder",
        "folder full",
        "seek failed",
        "hardware input/output error",
        "sharing violation",
        "locking violation",
        "disk full",
        "attempt to access past the end of the file",
    };
    const char* what = (m_cause >= 0 && m_cause < static_cast<int>(sizeof kTexts / sizeof kTexts[0]))
                           ? kTexts[m_cause]
                           : kTexts[genericException];
    // Cleared before the buffer check, so the help context is set even when the method returns
    // FALSE.
    if (pnHelpContext) *pnHelpContext = 0;
    if (lpszError == nullptr || nMaxError == 0) return FALSE;
    CString text;
    if (m_strFileName.IsEmpty()) text.Format("%s", what);
    else text.Format("%s: %s", m_strFileName, what);
    zyv::Utf8CopyToField(lpszError, nMaxError, text);
    return TRUE;
}

// ---- CFile ------------------------------------------------------------------
IMPLEMENT_DYNAMIC(CFile, CObject)
IMPLEMENT_DYNAMIC(CStdioFile, CFile)

const HANDLE CFile::hFileNull = INVALID_HANDLE_VALUE;

namespace {
// Adding one keeps descriptor 0 from becoming a null handle: 0 gives 1, 5 gives 6. To get back to
// the descriptor, subtract one.
HANDLE HandleOf(int fd) { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(fd) + 1); }
}  // namespace

CFile::CFile() : m_hFile(hFileNull) {}

CFile::CFile(LPCTSTR lpszFileName, UINT nOpenFlags) : m_hFile(hFileNull) {
    // The exception object is made up front so that Open can fill it in. On failure it is thrown
    // and the catcher owns it; on success it is deleted here. The destructor does not run when a
    // constructor throws, so this relies on Open closing its descriptor on each failing path.
    CFileException* e = new CFileException;
    if (!Open(lpszFileName, nOpenFlags, e)) throw e;
    e->Delete();
}

CFile::~CFile() {
    // Errors from close are ignored because a destructor must not throw. Call Close explicitly
    // where a late write error matters.
    if (m_fd >= 0) ::close(m_fd);
}

BOOL CFile::Open(LPCTSTR lpszFileName, UINT nOpenFlags, CFileException* pError) {
    // A file that is already open is given up first, even if the new open then fails.
    if (m_fd >= 0) Abort();
    std::string path = NativePath(lpszFileName);
    // Each failure goes through here. It fills in the caller's exception object, if there is one,
    // with the name as the caller wrote it, and returns FALSE without throwing.
    auto fail = [&](LONG os) {
        if (pError) {
            pError->m_lOsError = os;
            pError->m_cause = CFileException::OsErrorToException(os);
            pError->m_strFileName = lpszFileName;
        }
        return FALSE;
    };
    if (path.empty()) return fail(kFileNotFound);

    // Close-on-exec keeps a started program from inheriting the descriptor, which would also keep
    // the flock taken below alive after this object has closed the file.
    int flags = O_CLOEXEC;
    switch (nOpenFlags & 3) {
    case modeRead: flags |= O_RDONLY; break;
    case modeWrite: flags |= O_WRONLY; break;
    case modeReadWrite: flags |= O_RDWR; break;
    default: return fail(kInvalidParameter);
    }
    if (nOpenFlags & modeCreate) flags |= O_CREAT;  // truncation waits until the share check has passed
    int fd;
    do {
        fd = ::open(path.c_str(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return fail(ErrorForPath(errno, path));

    struct stat st;
    // Opening a folder for reading succeeds on POSIX, so it has to be refused here. Opening one
    // for writing already fails with EISDIR, which maps to the same access denied code.
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return fail(kAccessDenied);
    }
    UINT share = nOpenFlags & 0x70;
    if (share == shareExclusive || share == shareDenyWrite || share == shareDenyRead) {
        // Share modes are modelled with flock, which is advisory: it only affects openers that
        // take such a lock too. Exclusive conflicts with any other lock, while two shared locks
        // coexist. The lock belongs to this open, so a second open in the same process conflicts
        // as well, and closing the descriptor releases it. LOCK_NB makes a conflict fail at once
        // instead of waiting.
        int op = (share == shareExclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
        if (flock(fd, op) != 0) {
            // Saved before close, which may overwrite errno.
            int err = errno;
            ::close(fd);
            return fail(err == EWOULDBLOCK ? kSharingViolation : CFileException::ErrnoToOsError(err));
        }
    }
    // Emptying the file with O_TRUNC would destroy its contents even when the lock is then
    // refused. Read mode is left out because ftruncate needs a descriptor open for writing.
    if ((nOpenFlags & modeCreate) && !(nOpenFlags & modeNoTruncate) && (nOpenFlags & 3) != modeRead) {
        if (ftruncate(fd, 0) != 0) {
            int err = errno;
            ::close(fd);
            return fail(CFileException::ErrnoToOsError(err));
        }
    }
    // Members are set only after every check has passed, so a failed Open leaves the object
    // closed.
    m_fd = fd;
    m_hFile = HandleOf(fd);
    m_nOpenFlags = nOpenFlags;
    // Stored in absolute form so that the name stays right if the current folder changes later.
    m_strFileName = FullPath(path).c_str();
    return TRUE;
}

UINT CFile::Read(void* lpBuf, UINT nCount) {
    if (m_fd < 0) CFileException::ThrowOsError(kInvalidHandle, m_strFileName);
    if (nCount == 0) return 0;
    if (lpBuf == nullptr) AfxThrowInvalidArgException();
    auto* p = static_cast<char*>(lpBuf);
    UINT done = 0;
    // One read may return less than was asked for, for instance from a pipe, so the loop goes on
    // until the count is met or the end is reached. A result below nCount therefore means end of
    // file, not an error.
    while (done < nCount) {
        ssize_t n = ::read(m_fd, p + done, nCount - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            // A file not opened for this direction: Windows says access denied.
            CFileException::ThrowOsError(errno == EBADF ? kAccessDenied : CFileException::ErrnoToOsError(errno),
                                         m_strFileName);
        }
        if (n == 0) break;
        done += static_cast<UINT>(n);
    }
    return done;
}

void CFile::Write(const void* lpBuf, UINT nCount) {
    if (m_fd < 0) CFileException::ThrowOsError(kInvalidHandle, m_strFileName);
    if (nCount == 0) return;
    if (lpBuf == nullptr) AfxThrowInvalidArgException();
    const auto* p = static_cast<const char*>(lpBuf);
    UINT done = 0;
    // A partial write is continued from where it stopped. If a later round fails, the bytes
    // already written stay in the file and the exception does not say how many there were.
    while (done < nCount) {
        ssize_t n = ::write(m_fd, p + done, nCount - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            // A file not opened for this direction: Windows says access denied.
            CFileException::ThrowOsError(errno == EBADF ? kAccessDenied : CFileException::ErrnoToOsError(errno),
                                         m_strFileName);
        }
        // Without this, a write that makes no progress would loop forever.
        if (n == 0) CFileException::ThrowOsError(kDiskFull, m_strFileName);
        done += static_cast<UINT>(n);
    }
}

ULONGLONG CFile::Seek(LONGLONG lOff, UINT nFrom) {
    if (m_fd < 0) CFileException::ThrowOsError(kInvalidHandle, m_strFileName);
    int whence = nFrom == begin ? SEEK_SET : nFrom == current ? SEEK_CUR : nFrom == end ? SEEK_END : -1;
    if (whence < 0) AfxThrowInvalidArgException();
    off_t r = ::lseek(m_fd, static_cast<off_t>(lOff), whence);
    // The origin has been checked above, so EINVAL here points to the resulting offset and is
    // reported as a negative seek. Going past the end is not an error.
    if (r < 0)
        CFileException::ThrowOsError(errno == EINVAL ? kNegativeSeek : CFileException::ErrnoToOsError(errno),
                                     m_strFileName);
    return static_cast<ULONGLONG>(r);
}

ULONGLONG CFile::GetLength() const {
    struct stat st;
    if (m_fd < 0) CFileException::ThrowOsError(kInvalidHandle, m_strFileName);
    if (fstat(m_fd, &st) != 0) CFileException::ThrowErrno(errno, m_strFileName);
    return static_cast<ULONGLONG>(st.st_size);
}

void CFile::SetLength(ULONGLONG dwNewLen) {
    if (m_fd < 0) CFileException::ThrowOsError(kInvalidHandle, m_strFileName);
    // Growing the file fills the new part with zeros. The file position does not move, so after
    // shrinking it may lie beyond the end.
    if (ftruncate(m_fd, static_cast<off_t>(dwNewLen)) != 0) CFileException::ThrowErrno(errno, m_strFileName);
}

ULONGLONG CFile::GetPosition() const {
    if (m_fd < 0) CFileException::ThrowOsError(kInvalidHandle, m_strFileName);
    // Moving by zero from the current place only reports it. On a pipe this fails with ESPIPE,
    // which ends up as badSeek.
    off_t r = ::lseek(m_fd, 0, SEEK_CUR);
    if (r < 0) CFileException::ThrowErrno(errno, m_strFileName);
    return static_cast<ULONGLONG>(r);
}

void CFile::Flush() {
    if (m_fd < 0) return;
    // EINVAL and EROFS come from descriptors that do not support syncing, such as pipes, where
    // there is nothing to force out.
    if (fdatasync(m_fd) != 0 && errno != EINVAL && errno != EROFS) CFileException::ThrowErrno(errno, m_strFileName);
}

void CFile::Close() {
    if (m_fd < 0) {
        m_hFile = hFileNull;
        return;
    }
    // The members are reset before close is called, so the object counts as closed even if an
    // error is thrown, and the destructor cannot close a reused descriptor number. EINTR is
    // ignored because Linux has already released the descriptor by then.
    int fd = m_fd;
    m_fd = -1;
    m_hFile = hFileNull;
    if (::close(fd) != 0 && errno != EINTR) CFileException::ThrowErrno(errno, m_strFileName);
}

// Like Close, but never throws: errors from close are dropped.
void CFile::Abort() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    m_hFile = hFileNull;
}

namespace {
void RangeLock(int fd, UINT openFlags, ULONGLONG pos, ULONGLONG count, bool lock, const CString& name) {
    if (fd < 0) CFileException::ThrowOsError(kInvalidHandle, name);
    // Zero-filled because the F_OFD commands require l_pid to be 0. Such locks belong to the open
    // file rather than the process, so two objects on the same file in one process do conflict.
    struct flock fl {};
    // A write lock needs a descriptor open for writing, so a file opened for reading gets a shared
    // lock, which other readers can hold at the same time.
    fl.l_type = static_cast<short>(!lock ? F_UNLCK : ((openFlags & 3) == CFile::modeRead ? F_RDLCK : F_WRLCK));
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(pos);
    // To fcntl, a length of 0 means everything from the start position to the end of the file,
    // however far it grows.
    fl.l_len = static_cast<off_t>(count);
    if (fcntl(fd, F_OFD_SETLK, &fl) != 0)
        CFileException::ThrowOsError(lock ? kLockViolation : 158 /* not locked */, name);
}
}  // namespace

void CFile::LockRange(ULONGLONG dwPos, ULONGLONG dwCount) {
    RangeLock(m_fd, m_nOpenFlags, dwPos, dwCount, true, m_strFileName);
}
void CFile::UnlockRange(ULONGLONG dwPos, ULONGLONG dwCount) {
    RangeLock(m_fd, m_nOpenFlags, dwPos, dwCount, false, m_strFileName);
}

CString CFile::GetFileName() const {
    // ReverseFind gives -1 when nothing is found, so a name without separators starts at 0 and is
    // returned whole.
    int slash = std::max(m_strFileName.ReverseFind('/'), m_strFileName.ReverseFind('\\'));
    return m_strFileName.Mid(slash + 1);
}

CString CFile::GetFileTitle() const {
    CString name = GetFileName();
    int dot = name.ReverseFind('.');
    // Only the last extension goes: "a.tar.gz" gives "a.tar". Testing for more than 0 keeps a name
    // such as ".profile" whole instead of making it empty.
    return dot > 0 ? name.Left(dot) : name;
}

namespace {
BOOL FillStatus(const struct stat& st, const std::string& fullPath, CFileStatus& rStatus) {
    rStatus.m_ctime = CTime(static_cast<__time64_t>(st.st_ctime));
    rStatus.m_mtime = CTime(static_cast<__time64_t>(st.st_mtime));
    rStatus.m_atime = CTime(static_cast<__time64_t>(st.st_atime));
    rStatus.m_size = S_ISDIR(st.st_mode) ? 0 : static_cast<ULONGLONG>(st.st_size);
    BYTE attr = 0;
    if (S_ISDIR(st.st_mode)) attr |= CFile::directory;
    // Looks at the owner's write bit alone, not at whether the current user could really write.
    if (!(st.st_mode & S_IWUSR)) attr |= CFile::readOnly;
    size_t slash = fullPath.rfind('/');
    // Hidden follows the Unix custom of a leading dot in the last part of the path, which is why
    // the full path is needed here.
    if (slash != std::string::npos && slash + 1 < fullPath.size() && fullPath[slash + 1] == '.') attr |= CFile::hidden;
    // The normal attribute is used only when no other one applies.
    if (attr == 0) attr = CFile::normal;
    rStatus.m_attribute = attr;
    rStatus._m_padding = 0;
    zyv::Utf8CopyToField(rStatus.m_szFullName, fullPath.c_str());
    return TRUE;
}
}  // namespace

BOOL CFile::GetStatus(CFileStatus& rStatus) const {
    struct stat st;
    if (m_fd < 0 || fstat(m_fd, &st) != 0) return FALSE;
    return FillStatus(st, m_strFileName.Str(), rStatus);
}

BOOL CFile::GetStatus(LPCTSTR lpszFileName, CFileStatus& rStatus) {
    std::string path = NativePath(lpszFileName);
    struct stat st;
    // stat follows symbolic links, so the status is that of the target, and a dangling link counts
    // as missing. Failure is reported by FALSE, not by an exception.
    if (path.empty() || stat(path.c_str(), &st) != 0) return FALSE;
    return FillStatus(st, FullPath(path), rStatus);
}

void CFile::Rename(LPCTSTR lpszOldName, LPCTSTR lpszNewName) {
    std::string from = NativePath(lpszOldName);
    std::string to = NativePath(lpszNewName);
    // As on Windows, an existing target is not replaced.
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return;
    int err = errno;
    if (err == EINVAL || err == ENOSYS) {  // the file system cannot do it atomically
        struct stat st;
        // lstat rather than stat, so that a dangling link at the target also counts as existing;
        // the plain rename below would replace it.
        if (lstat(to.c_str(), &st) == 0) CFileException::ThrowOsError(kAlreadyExists, lpszOldName);
        if (::rename(from.c_str(), to.c_str()) == 0) return;
        err = errno;
    }
    if (err == EEXIST) CFileException::ThrowOsError(kAlreadyExists, lpszOldName);
    CFileException::ThrowOsError(ErrorForPath(err, from), lpszOldName);
}

void CFile::Remove(LPCTSTR lpszFileName) {
    std::string path = NativePath(lpszFileName);
    if (path.empty()) CFileException::ThrowOsError(kFileNotFound, lpszFileName);
    if (::unlink(path.c_str()) != 0) CFileException::ThrowOsError(ErrorForPath(errno, path), lpszFileName);
}

// ---- CStdioFile -------------------------------------------------------------
bool CStdioFile::FillBuffer() {
    // Drops what the caller has consumed and moves the rest to the front, so any index into the
    // buffer taken before this call is out of date. This happens at end of file too.
    if (m_readPos > 0) {
        m_readBuf.erase(0, m_readPos);
        m_readPos = 0;
    }
    char chunk[4096];
    // Calls the base Read on purpose: the class's own Read would serve bytes from the buffer that
    // is being filled.
    UINT n = CFile::Read(chunk, sizeof chunk);
    if (n == 0) return false;
    m_readBuf.append(chunk, n);
    return true;
}

BOOL CStdioFile::ReadString(CString& rString) {
    for (;;) {
        // Searched again from m_readPos after each refill, so a line may span any number of
        // chunks, and a CR and LF split between two chunks still come together. "ab\r\ncd" yields
        // "ab", then "cd", then FALSE.
        size_t nl = m_readBuf.find('\n', m_readPos);
        if (nl != std::string::npos) {
            size_t end = nl;
            if (end > m_readPos && m_readBuf[end - 1] == '\r') --end;
            rString = std::string_view(m_readBuf).substr(m_readPos, end - m_readPos);
            m_readPos = nl + 1;
            return TRUE;
        }
        if (!FillBuffer()) {
            if (m_readPos >= m_readBuf.size()) {
                rString.Empty();
                return FALSE;
            }
            // The last line has no newline but still counts as a line. There is at least one
            // unread character here, so end - 1 is a valid index.
            size_t end = m_readBuf.size();
            if (m_readBuf[end - 1] == '\r') --end;
            rString = std::string_view(m_readBuf).substr(m_readPos, end - m_readPos);
            m_readBuf.clear();
            m_readPos = 0;
            return TRUE;
        }
    }
}

LPTSTR CStdioFile::ReadString(LPTSTR lpsz, UINT nMax) {
    if (lpsz == nullptr || nMax == 0) AfxThrowInvalidArgException();
    UINT n = 0;
    // Works like fgets: one place is kept for the terminator, and the newline, with any CR before
    // it, stays in the text. With nMax 5, "abcdef\n" comes out as "abcd" and then "ef\n".
    while (n + 1 < nMax) {
        if (m_readPos >= m_readBuf.size() && !FillBuffer()) break;
        char c = m_readBuf[m_readPos++];
        lpsz[n++] = c;
        if (c == '\n') break;
    }
    lpsz[n] = '\0';
    return n ? lpsz : nullptr;
}

void CStdioFile::WriteString(LPCTSTR lpsz) {
    if (lpsz == nullptr) AfxThrowInvalidArgException();
    Write(lpsz, static_cast<UINT>(std::strlen(lpsz)));
}

UINT CStdioFile::Read(void* lpBuf, UINT nCount) {
    // Buffered bytes come first in the file, so they must be handed out before the descriptor is
    // read. With 10 buffered and 25 wanted, 10 are copied and 15 are read directly past the
    // buffer.
    UINT fromBuf = static_cast<UINT>(std::min<size_t>(nCount, m_readBuf.size() - m_readPos));
    if (fromBuf) {
        std::memcpy(lpBuf, m_readBuf.data() + m_readPos, fromBuf);
        m_readPos += fromBuf;
    }
    if (fromBuf == nCount) return fromBuf;
    return fromBuf + CFile::Read(static_cast<char*>(lpBuf) + fromBuf, nCount - fromBuf);
}

void CStdioFile::Write(const void* lpBuf, UINT nCount) {
    size_t ahead = m_readBuf.size() - m_readPos;
    if (ahead) {
        // The file position is ahead of what the caller has read: go back first.
        CFile::Seek(-static_cast<LONGLONG>(ahead), current);
    }
    m_readBuf.clear();
    m_readPos = 0;
    CFile::Write(lpBuf, nCount);
}

ULONGLONG CStdioFile::Seek(LONGLONG lOff, UINT nFrom) {
    size_t ahead = m_readBuf.size() - m_readPos;
    // A relative move counts from the caller's position, not the descriptor's. With the descriptor
    // at 4096 and 3996 bytes unread the caller is at 100, so a move of 5 becomes -3991 and lands
    // at 105.
    if (nFrom == current) lOff -= static_cast<LONGLONG>(ahead);
    m_readBuf.clear();
    m_readPos = 0;
    return CFile::Seek(lOff, nFrom);
}

// The descriptor's position less the unread bytes, which is where the caller's next read begins.
ULONGLONG CStdioFile::GetPosition() const { return CFile::GetPosition() - (m_readBuf.size() - m_readPos); }

void CStdioFile::Close() {
    // Emptied so that old bytes are not served if the object is opened on another file.
    m_readBuf.clear();
    m_readPos = 0;
    CFile::Close();
}

void CStdioFile::Abort() {
    m_readBuf.clear();
    m_readPos = 0;
    CFile::Abort();
}
