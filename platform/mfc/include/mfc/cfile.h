// CFile (binary file), CStdioFile (text lines) and CFileException.
//
// Failures throw a heap-made CFileException* (catch by pointer, then Delete()),
// except Open, which reports failure through its result and the optional
// exception object it fills. Share modes are kept among the system's own
// processes with advisory whole-file locks (shareExclusive excludes every
// other locking opener, shareDenyWrite / shareDenyRead allow other deny-mode
// openers); shareDenyNone takes no lock. Text mode does no line-end
// translation on this platform.
#pragma once

#include <mfc/cobject.h>
#include <mfc/cstring.h>
#include <mfc/ctime.h>
#include <win/types.h>

class CFileException : public CException {
    DECLARE_DYNAMIC(CFileException)
public:
    enum {
        none,
        genericException,
        fileNotFound,
        badPath,
        tooManyOpenFiles,
        accessDenied,
        invalidFile,
        removeCurrentDir,
        directoryFull,
        badSeek,
        hardIO,
        sharingViolation,
        lockViolation,
        diskFull,
        endOfFile
    };

    explicit CFileException(int cause = none, LONG lOsError = -1, LPCTSTR lpszArchiveName = nullptr);
    ~CFileException() override = default;

    // "<file>: <what went wrong>".
    BOOL GetErrorMessage(LPTSTR lpszError, UINT nMaxError, PUINT pnHelpContext = nullptr) const override;

    // Windows error code (ERROR_...) -> cause.
    static int OsErrorToException(LONG lOsError);
    // errno -> Windows error code (ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED, ...).
    static LONG ErrnoToOsError(int err);
    [[noreturn]] static void ThrowOsError(LONG lOsError, LPCTSTR lpszFileName = nullptr);
    [[noreturn]] static void ThrowErrno(int nErrno, LPCTSTR lpszFileName = nullptr);

    int m_cause;
    LONG m_lOsError;
    CString m_strFileName;
};

[[noreturn]] void AfxThrowFileException(int cause, LONG lOsError = -1, LPCTSTR lpszFileName = nullptr);

struct CFileStatus {
    CTime m_ctime;  // creation (status change) time
    CTime m_mtime;  // last write
    CTime m_atime;  // last access
    ULONGLONG m_size;
    BYTE m_attribute;  // CFile::Attribute bits
    BYTE _m_padding;
    TCHAR m_szFullName[MAX_PATH];  // absolute path, UTF-8
};

class CFile : public CObject {
    DECLARE_DYNAMIC(CFile)
public:
    enum OpenFlags {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        shareCompat = 0x0000,
        shareExclusive = 0x0010,
        shareDenyWrite = 0x0020,
        shareDenyRead = 0x0030,
        shareDenyNone = 0x0040,
        modeNoInherit = 0x0080,
        modeCreate = 0x1000,
        modeNoTruncate = 0x2000,
        typeText = 0x4000,
        typeBinary = 0x8000,
        osNoBuffer = 0x10000,
        osWriteThrough = 0x20000,
        osRandomAccess = 0x40000,
        osSequentialScan = 0x80000,
    };
    enum Attribute {
        normal = 0x00,
        readOnly = 0x01,
        hidden = 0x02,
        system = 0x04,
        volume = 0x08,
        directory = 0x10,
        archive = 0x20
    };
    enum SeekPosition { begin = 0x0, current = 0x1, end = 0x2 };

    // m_hFile of a closed file.
    static const HANDLE hFileNull;

    CFile();
    // Opens or throws CFileException*.
    CFile(LPCTSTR lpszFileName, UINT nOpenFlags);
    ~CFile() override;  // closes without throwing

    virtual BOOL Open(LPCTSTR lpszFileName, UINT nOpenFlags, CFileException* pError = nullptr);
    virtual UINT Read(void* lpBuf, UINT nCount);         // bytes read, 0 at the end
    virtual void Write(const void* lpBuf, UINT nCount);  // all of them, or throws
    virtual ULONGLONG Seek(LONGLONG lOff, UINT nFrom);
    void SeekToBegin() { Seek(0, begin); }
    ULONGLONG SeekToEnd() { return Seek(0, end); }
    virtual ULONGLONG GetLength() const;
    virtual void SetLength(ULONGLONG dwNewLen);
    virtual ULONGLONG GetPosition() const;
    virtual void Flush();
    virtual void Close();  // throws when closing reports an error
    virtual void Abort();  // closes, never throws
    virtual void LockRange(ULONGLONG dwPos, ULONGLONG dwCount);
    virtual void UnlockRange(ULONGLONG dwPos, ULONGLONG dwCount);

    virtual CString GetFilePath() const { return m_strFileName; }
    virtual CString GetFileName() const;   // the last path component
    virtual CString GetFileTitle() const;  // the file name without its extension
    virtual void SetFilePath(LPCTSTR lpszNewName) { m_strFileName = lpszNewName; }
    BOOL GetStatus(CFileStatus& rStatus) const;

    static BOOL GetStatus(LPCTSTR lpszFileName, CFileStatus& rStatus);
    static void Rename(LPCTSTR lpszOldName, LPCTSTR lpszNewName);  // throws
    static void Remove(LPCTSTR lpszFileName);                      // throws

    BOOL IsOpen() const noexcept { return m_fd >= 0; }
    operator HANDLE() const noexcept { return m_hFile; }

    // Not a kernel-object handle of the windows layer: hFileNull when closed,
    // another value while open. Test it, do not pass it on.
    HANDLE m_hFile;

protected:
    int m_fd = -1;
    UINT m_nOpenFlags = 0;
    CString m_strFileName;
};

class CStdioFile : public CFile {
    DECLARE_DYNAMIC(CStdioFile)
public:
    CStdioFile() = default;
    CStdioFile(LPCTSTR lpszFileName, UINT nOpenFlags) : CFile(lpszFileName, nOpenFlags) {}

    // Writes the text as it is (no line end added).
    virtual void WriteString(LPCTSTR lpsz);
    // The next line without its line end ("\n" or "\r\n"); FALSE at the end
    // of the file with nothing read.
    virtual BOOL ReadString(CString& rString);
    // Up to nMax - 1 bytes of the next line, with its "\n" kept (as fgets);
    // null at the end of the file.
    virtual LPTSTR ReadString(LPTSTR lpsz, UINT nMax);

    UINT Read(void* lpBuf, UINT nCount) override;
    void Write(const void* lpBuf, UINT nCount) override;
    ULONGLONG Seek(LONGLONG lOff, UINT nFrom) override;
    ULONGLONG GetPosition() const override;
    void Close() override;
    void Abort() override;

private:
    bool FillBuffer();
    std::string m_readBuf;  // bytes read ahead of the file position
    size_t m_readPos = 0;
};
