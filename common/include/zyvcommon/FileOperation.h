// File finding (CFileFinder) and file operations (CFileOperation).
//
// Paths are given in Windows syntax or as native paths; a backslash is the
// native separator and "/" is accepted wherever "\" is. Where a step adds a
// separator it adds the kind the path already uses.
#pragma once

#include "mfc/afx.h"
#include "zyvcommon/Path.h"

// The failure that the internal steps of CFileOperation throw (as a heap
// object, which the public operations catch and delete).
class CFExeption {
public:
    explicit CFExeption(DWORD code);    // the system's text for the code
    explicit CFExeption(CString text);  // code 0
    CFExeption(const CFExeption&) = default;
    CFExeption& operator=(const CFExeption&) = default;
    CString GetErrorText() const { return m_sError; }
    DWORD GetErrorCode() const { return m_dwError; }

private:
    CString m_sError;
    DWORD m_dwError;
};

class CFileFinder {
public:
    enum { FindFileFound = 0, FindFileRejected = 1, FindFolderStart = 2, FindTextProgress = 3 };
    enum {
        FindBySize = 0x01,
        FindByModified = 0x02,
        FindByCreated = 0x04,
        FindByAccessed = 0x08,
        FindByAttributes = 0x10,
        FindByText = 0x20,
    };
    typedef void (*FindCallback)(CFileFinder* finder, DWORD code, void* param);

    class CFindOpts {
    public:
        CFindOpts();
        CString baseFolder;
        CString fileMask;
        CString findText;
        BOOL subfolders;
        DWORD options;
        LONGLONG minSize, maxSize;
        CTime minCreated, maxCreated;
        CTime minModified, maxModified;
        CTime minAccessed, maxAccessed;
        DWORD attributes;
    };

    CFileFinder();
    virtual ~CFileFinder();

    int Find(CFindOpts& opts);
    int FindFiles(const char* folder, const char* mask, BOOL subfolders = FALSE);
    int FindTextInFile(const char* file, const char* text);
    void StopSearch() { m_bStopSearch = true; }
    void SetCallback(FindCallback callback, void* param) {
        m_pFileFinderProc = callback;
        m_pCustomParam = param;
    }
    const char* GetSearchingFolder() const { return m_sSearchingFolder; }
    int GetFileCount() const { return static_cast<int>(m_aFilesFound.GetSize()); }
    nsPath::CPath GetFilePath(int index) const;
    int FindPathItem(const char* path) const;
    void RemoveAt(int index);
    void RemoveAll() { m_aFilesFound.RemoveAll(); }

private:
    void Report(DWORD code) {
        if (m_pFileFinderProc) m_pFileFinderProc(this, code, m_pCustomParam);
    }
    bool Passes(const CFindOpts& opts, const WIN32_FIND_DATAA& data) const;

    CStringArray m_aFilesFound;
    volatile bool m_bStopSearch;
    FindCallback m_pFileFinderProc;
    void* m_pCustomParam;
    CString m_sSearchingFolder;
};

class CFileOperation {
public:
    CFileOperation();
    CFileOperation(const CFileOperation&) = default;
    CFileOperation& operator=(const CFileOperation&) = default;

    int Copy(CString src, CString dest);
    int Replace(CString src, CString dest);
    int Rename(CString src, CString dest);
    int Delete(CString path);
    int CreatePath(CString path);
    // 0 missing, -1 attributes unreadable, 2 folder, 1 anything else.
    int CheckPath(CString path);
    int CanDelete(CString path);
    void ShowError();

    void SetAskIfReadOnly(BOOL ask = TRUE) { m_bAskIfReadOnly = ask; }
    BOOL IsAskIfReadOnly() const { return m_bAskIfReadOnly; }
    void SetOverwriteMode(BOOL overwrite = FALSE) { m_bOverwriteMode = overwrite; }
    BOOL IsOverwriteMode() const { return m_bOverwriteMode; }
    BOOL IsAborted() const { return m_bAborted; }
    CString GetErrorString() const { return m_sError; }
    DWORD GetErrorCode() const { return m_dwError; }

protected:
    void DoCopy(CString src, CString dest, bool move);
    void DoFileCopy(CString src, CString dest, bool move);
    void DoFolderCopy(CString pattern, CString destFolder, bool move);
    void DoDelete(CString path);
    void DoRename(CString src, CString dest);
    bool IsFileExist(CString path);
    CString ParseFolderName(CString pattern);
    void PreparePath(CString& path);
    CString ChangeFileName(CString path);
    bool CheckSelfCopy(CString src, CString dest);
    void CheckSelfRecursion(CString src, CString dest);
    void Initialize();

private:
    CString m_sError;
    DWORD m_dwError;
    BOOL m_bAskIfReadOnly;
    BOOL m_bOverwriteMode;
    BOOL m_bAborted;
    int m_iRecursionLimit;
    int m_nKept;  // files kept (a "No" to the read-only prompt) during the current Delete
};
