/*
 * Searches folders for files by mask, attributes, size, dates or text, and copies, moves, renames
 * and deletes files and folder trees. CFileFinder::Find walks the tree recursively, collects
 * matches in m_aFilesFound and reports progress through Report. In CFileOperation the public calls
 * wrap private Do... steps, which signal failure by throwing a CFExeption pointer; the wrapper
 * stores its text and code in m_sError and m_dwError, deletes it and returns FALSE. CheckPath,
 * which tells files, folders and missing paths apart, steers most of these steps.
 */
#include "zyvcommon/FileOperation.h"

#include "win/error.h"
#include "win/files.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Both separators are accepted, since paths may come in either style.
bool IsSep(char c) { return c == '\\' || c == '/'; }

// The separator a path already uses: "/" for a native path without "\".
char SepOf(const CString& p) { return p.Find('/') >= 0 && p.Find('\\') < 0 ? '/' : '\\'; }

CString WithSep(const CString& p) {
    // An empty path stays empty; adding a separator would turn it into a root.
    if (p.IsEmpty() || IsSep(p[p.GetLength() - 1])) return p;
    CString r = p;
    r += SepOf(p);
    return r;
}

int LastSep(const CString& p) {
    for (int i = p.GetLength() - 1; i >= 0; --i)
        if (IsSep(p[i])) return i;
    // With -1, the callers' Left(last + 1) gives an empty folder and Mid(last + 1) the whole name,
    // so a bare file name needs no special case.
    return -1;
}

int CountSeps(const CString& p) {
    int n = 0;
    for (int i = 0; i < p.GetLength(); ++i)
        if (IsSep(p[i])) ++n;
    return n;
}

// Upper-cases ASCII and Cyrillic letters of UTF-8 text in place; the length
// stays the same.
void FoldUpper(std::string& s) {
    // Cyrillic letters take two bytes and may change their lead byte: D1 80 becomes D0 A0. The
    // extra ++i steps over the second byte, so it is not taken for the start of another letter.
    for (size_t i = 0; i < s.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 'a' && c <= 'z') {
            s[i] = static_cast<char>(c - 32);
        } else if (i + 1 < s.size()) {
            unsigned char d = static_cast<unsigned char>(s[i + 1]);
            if (c == 0xD0 && d >= 0xB0 && d <= 0xBF) {  // а..п
                s[i + 1] = static_cast<char>(d - 0x20);
                ++i;
            } else if (c == 0xD1 && d >= 0x80 && d <= 0x8F) {  // р..я
                s[i] = static_cast<char>(0xD0);
                s[i + 1] = static_cast<char>(d + 0x20);
                ++i;
            } else if (c == 0xD1 && d >= 0x90 && d <= 0x9F) {  // ѐ..џ
                s[i] = static_cast<char>(0xD0);
                s[i + 1] = static_cast<char>(d - 0x10);
                ++i;
            }
        }
    }
}

bool OpenForReading(const char* path, CFile& file) {
    std::string native;
    if (!zyv::NativePath(path, native)) return false;
    // Folders are refused here, so a text search on a folder fails and IsFileExist is false for
    // one.
    DWORD attrs = GetFileAttributesA(path);
    if (attrs == INVALID_FILE_ATTRIBUTES || (attrs & FILE_ATTRIBUTE_DIRECTORY)) return false;
    return file.Open(native.c_str(), CFile::modeRead | CFile::shareDenyNone) != FALSE;
}

CTime TimeOf(const FILETIME& ft) { return CTime(ft); }

}  // namespace

// ---- CFExeption ----------------------------------------------------------------

CFExeption::CFExeption(DWORD code) : m_dwError(code) {
    // The text stays empty when the system has no message for the code.
    char buf[512] = {};
    if (FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                       MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), buf, sizeof(buf), nullptr))
        m_sError = buf;
}

// Errors of this class's own carry code 0, so callers have to look at the text.
CFExeption::CFExeption(CString text) : m_sError(text), m_dwError(0) {}

// ---- CFileFinder ---------------------------------------------------------------

CFileFinder::CFindOpts::CFindOpts()
    : fileMask("*.*"), subfolders(FALSE), options(0), minSize(0), maxSize(0), attributes(0) {
    // Each minimum and maximum starts at the same moment, so a caller who turns on a date test
    // must set its range first.
    CTime now = CTime::GetCurrentTime();
    minCreated = maxCreated = minModified = maxModified = minAccessed = maxAccessed = now;
}

CFileFinder::CFileFinder() : m_bStopSearch(false), m_pFileFinderProc(nullptr), m_pCustomParam(nullptr) {}

CFileFinder::~CFileFinder() = default;

bool CFileFinder::Passes(const CFindOpts& opts, const WIN32_FIND_DATAA& d) const {
    // One shared attribute bit is enough to pass; the file need not have all of them.
    if ((opts.options & FindByAttributes) && !(d.dwFileAttributes & opts.attributes)) return false;
    if (opts.options & FindBySize) {
        // The size comes in two 32-bit halves: high 1 and low 5 make 4294967301. Both limits are
        // inclusive.
        LONGLONG size = (static_cast<LONGLONG>(d.nFileSizeHigh) << 32) | d.nFileSizeLow;
        if (size < opts.minSize || size > opts.maxSize) return false;
    }
    auto inRange = [](const FILETIME& ft, const CTime& lo, const CTime& hi) {
        CTime t = TimeOf(ft);
        return t >= lo && t <= hi;
    };
    if ((opts.options & FindByModified) && !inRange(d.ftLastWriteTime, opts.minModified, opts.maxModified))
        return false;
    if ((opts.options & FindByCreated) && !inRange(d.ftCreationTime, opts.minCreated, opts.maxCreated)) return false;
    if ((opts.options & FindByAccessed) && !inRange(d.ftLastAccessTime, opts.minAccessed, opts.maxAccessed))
        return false;
    return true;
}

// Handles subfolders before the folder itself. The result list is not cleared here, because the
// recursive calls add to the same list, so the returned count is the total collected so far.
int CFileFinder::Find(CFindOpts& opts) {
    m_bStopSearch = false;
    opts.baseFolder = WithSep(opts.baseFolder);
    WIN32_FIND_DATAA d;
    if (opts.subfolders) {
        HANDLE h = FindFirstFileA(opts.baseFolder + "*.*", &d);
        if (h != INVALID_HANDLE_VALUE) {
            do {
                // Following "." or ".." would make the recursion run without end.
                if (!(d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || !std::strcmp(d.cFileName, ".") ||
                    !std::strcmp(d.cFileName, ".."))
                    continue;
                // A copy keeps this level's base folder intact while the subfolder is searched
                // with the same conditions.
                CFindOpts sub = opts;
                sub.baseFolder = opts.baseFolder + d.cFileName;
                Find(sub);
            } while (!m_bStopSearch && FindNextFileA(h, &d));
            FindClose(h);
        }
    }
    // Set after the recursion, because the nested calls store their own folders in it.
    m_sSearchingFolder = opts.baseFolder;
    Report(FindFolderStart);
    HANDLE h = FindFirstFileA(opts.baseFolder + opts.fileMask, &d);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            if (m_bStopSearch) break;
            if (!std::strcmp(d.cFileName, ".") || !std::strcmp(d.cFileName, "..")) continue;
            CString path = opts.baseFolder + d.cFileName;
            if (!Passes(opts, d)) {
                Report(FindFileRejected);
                continue;
            }
            if ((opts.options & FindByText) && !FindTextInFile(path, opts.findText)) {
                Report(FindFileRejected);
                continue;
            }
            // Folders that match the mask are listed as well; the trailing separator tells them
            // from files.
            if (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) path = WithSep(path);
            m_aFilesFound.Add(path);
            Report(FindFileFound);
        } while (FindNextFileA(h, &d));
        FindClose(h);
    }
    return GetFileCount();
}

int CFileFinder::FindFiles(const char* folder, const char* mask, BOOL subfolders) {
    CFindOpts opts;
    opts.baseFolder = folder;
    opts.fileMask = mask;
    opts.subfolders = subfolders;
    return Find(opts);
}

// Searches in pieces, ignoring case for ASCII and Cyrillic letters. An empty text or a file that
// cannot be opened counts as not found.
int CFileFinder::FindTextInFile(const char* file, const char* text) {
    if (!text || !*text) return FALSE;
    CFile f;
    if (!file || !OpenForReading(file, f)) return FALSE;
    std::string wanted = text;
    FoldUpper(wanted);
    const size_t textLen = wanted.size();
    const size_t block = std::max<size_t>(128, textLen * 2);
    // Each read leaves room for the carried-over tail: a 5-byte text gives a block of 128 and
    // reads of 123 bytes.
    const size_t piece = block - textLen;
    std::string buffer(textLen, ' ');  // blanks before the first read
    std::vector<char> chunk(piece);
    bool found = false;
    for (int reads = 1;; ++reads) {
        UINT got = f.Read(chunk.data(), static_cast<UINT>(piece));
        // Puts the last textLen bytes of the previous piece in front of the new one, so a match
        // that spans two reads is found.
        std::string work = buffer.substr(buffer.size() - std::min(buffer.size(), textLen));
        work.append(chunk.data(), got);
        // Dropping zero bytes lets plain ASCII text also match where the file stores it as UTF-16.
        work.erase(std::remove(work.begin(), work.end(), '\0'), work.end());
        // Folding comes after the pieces are joined, so a two-byte letter split between two reads
        // is folded once it is whole.
        FoldUpper(work);
        if (work.find(wanted) != std::string::npos) found = true;
        if (reads % 10 == 0) Report(FindTextProgress);
        buffer = work;
        // A short read means the end of the file.
        if (found || got < piece) break;
    }
    f.Close();
    return found ? TRUE : FALSE;
}

nsPath::CPath CFileFinder::GetFilePath(int index) const {
    // An index out of range gives an empty path.
    if (index < 0 || index >= GetFileCount()) return nsPath::CPath();
    return nsPath::CPath(m_aFilesFound[index]);
}

int CFileFinder::FindPathItem(const char* path) const {
    for (int i = 0; i < GetFileCount(); ++i)
        if (m_aFilesFound[i].CompareNoCase(path) == 0) return i;
    return -1;
}

void CFileFinder::RemoveAt(int index) {
    if (index >= 0 && index < GetFileCount()) m_aFilesFound.RemoveAt(index);
}

// ---- CFileOperation ----------------------------------------------------------------

CFileOperation::CFileOperation() { Initialize(); }

void CFileOperation::Initialize() {
    m_sError = "No error";
    m_dwError = 0;
    m_bAskIfReadOnly = TRUE;
    m_bOverwriteMode = FALSE;
    m_bAborted = FALSE;
    // -1 means no limit on the folders a copy may enter.
    m_iRecursionLimit = -1;
    m_nKept = 0;
}

// Returns 0 for a missing path, 1 for a file, 2 for a folder and -1 when the attributes cannot be
// read for another reason.
int CFileOperation::CheckPath(CString path) {
    DWORD attrs = GetFileAttributesA(path);
    if (attrs == INVALID_FILE_ATTRIBUTES) {
        DWORD e = GetLastError();
        return e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND ? 0 : -1;
    }
    return (attrs & FILE_ATTRIBUTE_DIRECTORY) ? 2 : 1;
}

// Tells whether the folder src already lies directly in dest: for "C:\a\b\" and "C:\a" the parent
// is "C:\a" and the answer is true. Trailing separators and case do not matter.
bool CFileOperation::CheckSelfCopy(CString src, CString dest) {
    if (CheckPath(src) != 2) return false;
    CString parent = src;
    while (!parent.IsEmpty() && IsSep(parent[parent.GetLength() - 1])) parent = parent.Left(parent.GetLength() - 1);
    int last = LastSep(parent);
    if (last < 0) return false;
    parent = parent.Left(last);
    CString d = dest;
    while (d.GetLength() > 1 && IsSep(d[d.GetLength() - 1])) d = d.Left(d.GetLength() - 1);
    return parent.CompareNoCase(d) == 0;
}

// A folder copied into its own subtree could go on entering the folders it creates. The limit is
// the difference in separators: "C:\a" into "C:\a\b\c" gives 3 - 1 = 2.
void CFileOperation::CheckSelfRecursion(CString src, CString dest) {
    if (dest.Find(src) >= 0) {
        int limit = CountSeps(dest) - CountSeps(src);
        if (limit >= 0) m_iRecursionLimit = limit;
    }
}

bool CFileOperation::IsFileExist(CString path) {
    CFile f;
    if (!OpenForReading(path, f)) return false;
    f.Close();
    return true;
}

// Takes the folder name in front of the mask: "C:\a\b\*.*" gives "b". For a drive root the result
// is empty, so its contents land directly in the destination.
CString CFileOperation::ParseFolderName(CString pattern) {
    int last = LastSep(pattern);
    if (last < 0) return CString();
    CString folder = pattern.Left(last);
    int prev = LastSep(folder);
    CString name = folder.Mid(prev + 1);
    if (name.GetLength() == 2 && name[1] == ':') return CString();  // a drive root
    return name;
}

void CFileOperation::PreparePath(CString& path) { path = WithSep(path); }

CString CFileOperation::ChangeFileName(CString path) {
    int last = LastSep(path);
    CString folder = path.Left(last + 1);
    CString file = path.Mid(last + 1);
    int dot = file.ReverseFind('.');
    // A dot in first place belongs to the name, so ".profile" has no extension.
    CString name = dot > 0 ? file.Left(dot) : file;
    CString ext = dot > 0 ? file.Mid(dot) : CString();
    // Only the prefixes this function makes are recognised; any other name
    // (one that merely contains "Copy " somewhere) gets "Copy of " in front.
    CString result;
    if (name.Left(8) == "Copy of ") {
        // Repeated calls count up: "a.txt" becomes "Copy of a.txt", then "Copy (1) of a.txt", then
        // "Copy (2) of a.txt".
        result = "Copy (1) of " + name.Mid(8);
    } else if (name.Left(6) == "Copy (") {
        int close = name.Find(") of ", 6);
        CString digits = close > 6 ? name.Mid(6, close - 6) : CString();
        // At most 8 digits are taken as a number, so atoi and the added 1 stay within int.
        bool number = !digits.IsEmpty() && digits.GetLength() < 9 &&
                      digits.SpanIncluding("0123456789").GetLength() == digits.GetLength();
        if (number) result.Format("Copy (%d) of %s", std::atoi(digits) + 1, (const char*)name.Mid(close + 5));
        else result = "Copy of " + name;
    } else {
        result = "Copy of " + name;
    }
    return folder + result + ext;
}

void CFileOperation::DoFileCopy(CString src, CString dest, bool move) {
    if (!m_bOverwriteMode)
        while (IsFileExist(dest)) dest = ChangeFileName(dest);
    // Without overwrite mode the copy also fails if dest has appeared since the check above.
    if (!CopyFileA(src, dest, !m_bOverwriteMode)) throw new CFExeption(GetLastError());
    // The source is deleted only after the copy has succeeded.
    if (move) DoDelete(src);
}

void CFileOperation::DoFolderCopy(CString pattern, CString destFolder, bool move) {
    int last = LastSep(pattern);
    CString folder = pattern.Left(last + 1);
    WIN32_FIND_DATAA d;
    HANDLE h = FindFirstFileA(pattern, &d);
    if (h == INVALID_HANDLE_VALUE) return;
    // The listing is completed before anything is copied, so entries created or deleted on the way
    // cannot disturb it.
    std::vector<WIN32_FIND_DATAA> entries;
    do entries.push_back(d);
    while (FindNextFileA(h, &d));
    FindClose(h);
    for (const auto& e : entries) {
        if (!std::strcmp(e.cFileName, ".") || !std::strcmp(e.cFileName, "..")) continue;
        CString entry = folder + e.cFileName;
        if (!(e.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
            DoFileCopy(entry, destFolder + e.cFileName, move);
            continue;
        }
        // At limit 0 subfolders are skipped while files are still copied.
        if (m_iRecursionLimit == 0) continue;
        CString target = WithSep(destFolder + e.cFileName);
        // A folder that already exists is reused, and the contents are merged into it.
        if (CheckPath(target) == 0 && !CreateDirectoryA(target, nullptr)) throw new CFExeption(GetLastError());
        if (m_iRecursionLimit > 0) --m_iRecursionLimit;
        CString sep(SepOf(entry), 1);
        DoFolderCopy(entry + sep + "*.*", target, move);
    }
}

void CFileOperation::DoCopy(CString src, CString dest, bool move) {
    CheckSelfRecursion(src, dest);
    int s = CheckPath(src), t = CheckPath(dest);
    if (s == 0) throw new CFExeption(src + " not found");
    if (t == 0) throw new CFExeption(dest + " not found");
    if (s == -1 || t == -1) {
        // Attributes that cannot be read are a failure, not a silent no-op.
        throw new CFExeption(GetLastError() ? GetLastError() : static_cast<DWORD>(ERROR_ACCESS_DENIED));
    }
    if (s == 2 && t == 1) throw new CFExeption(CString("Wrong operation"));
    if (s == 2 && t == 2) {
        // Built before src gets its separator, so the message shows the path as it was given.
        CString notFound = src + " not found";
        src = WithSep(src);
        dest = WithSep(dest);
        CString pattern = src + "*.*";
        WIN32_FIND_DATAA d;
        HANDLE h = FindFirstFileA(pattern, &d);
        if (h == INVALID_HANDLE_VALUE) throw new CFExeption(notFound);
        // An ordinary folder lists "." and ".." even when empty, so fewer than two entries is
        // treated as not found.
        bool more = FindNextFileA(h, &d) != FALSE;
        FindClose(h);
        if (!more) throw new CFExeption(notFound);
        dest += ParseFolderName(pattern);
        // An existing destination folder is no error; the copy goes into it.
        if (!CreateDirectoryA(dest, nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
            throw new CFExeption(GetLastError());
        DoFolderCopy(pattern, WithSep(dest), move);
        return;
    }
    if (s == 1 && t == 1) {
        // Passes false even during a move, because Replace deletes src itself afterwards; a second
        // delete would fail on the missing file.
        DoFileCopy(src, dest, false);
        return;
    }
    // a file into a folder
    int last = LastSep(src);
    DoFileCopy(src, WithSep(dest) + src.Mid(last + 1), false);
}

// Deletes a file, or a folder from the inside out. A missing path takes the folder branch and ends
// in the exception at RemoveDirectoryA.
void CFileOperation::DoDelete(CString path) {
    if (CheckPath(path) == 1) {
        if (CanDelete(path)) {
            if (!DeleteFileA(path)) throw new CFExeption(GetLastError());
        } else {
            // A file that is kept does not stop the run; the count lets Delete report it at the
            // end.
            m_bAborted = TRUE;
            ++m_nKept;
        }
        return;
    }
    CString pattern = WithSep(path) + "*.*";
    WIN32_FIND_DATAA d;
    HANDLE h = FindFirstFileA(pattern, &d);
    if (h != INVALID_HANDLE_VALUE) {
        // Names are collected and the search closed first, so that no open search handle stands in
        // the way of removing the folder.
        std::vector<std::string> names;
        do
            if (std::strcmp(d.cFileName, ".") && std::strcmp(d.cFileName, "..")) names.emplace_back(d.cFileName);
        while (FindNextFileA(h, &d));
        FindClose(h);
        for (const auto& n : names) DoDelete(WithSep(path) + n.c_str());
    }
    // A kept file leaves its folder non-empty, so a failure here is accepted once m_bAborted is
    // set.
    if (!RemoveDirectoryA(path) && !m_bAborted) throw new CFExeption(GetLastError());
}

void CFileOperation::DoRename(CString src, CString dest) {
    if (!MoveFileA(src, dest)) throw new CFExeption(GetLastError());
}

int CFileOperation::CanDelete(CString path) {
    DWORD attrs = GetFileAttributesA(path);
    if (attrs == INVALID_FILE_ATTRIBUTES) return FALSE;
    if (!(attrs & FILE_ATTRIBUTE_READONLY)) return TRUE;
    if (m_bAskIfReadOnly) {
        CString name = path.Mid(LastSep(path) + 1);
        int answer = MessageBox(HWND(), name + " is read olny. Do you want delete it?", "Warning",
                                MB_ICONQUESTION | MB_YESNOCANCEL);
        if (answer == IDCANCEL) {
            m_bAborted = TRUE;
            // Code 0 together with m_bAborted is how Delete recognises a cancel.
            throw new CFExeption(static_cast<DWORD>(0));
        }
        if (answer != IDYES) return FALSE;
    }
    // DeleteFileA refuses read-only files, so the attribute has to be cleared first.
    return SetFileAttributesA(path, FILE_ATTRIBUTE_NORMAL) ? TRUE : FALSE;
}

int CFileOperation::Copy(CString src, CString dest) {
    int result = TRUE;
    if (CheckSelfCopy(src, dest)) {
        // The folder already is in that folder: there is nothing it could be
        // copied onto but itself, so report that nothing was copied.
        m_sError = src + " is already in " + dest;
        m_dwError = 0;
        result = FALSE;
    } else {
        try {
            DoCopy(src, dest, false);
        } catch (CFExeption* e) {
            m_sError = e->GetErrorText();
            m_dwError = e->GetErrorCode();
            delete e;
            result = FALSE;
        }
    }
    // The limit belongs to one operation; left in place it would cut the next copy short.
    m_iRecursionLimit = -1;
    return result;
}

int CFileOperation::Replace(CString src, CString dest) {
    if (CheckSelfCopy(src, dest)) {
        m_iRecursionLimit = -1;
        return TRUE;  // already where it is to be moved
    }
    int result = TRUE;
    BOOL ask = m_bAskIfReadOnly;
    // A move deletes read-only sources without asking; the former setting is put back after
    // success and failure alike.
    m_bAskIfReadOnly = FALSE;
    try {
        DoCopy(src, dest, true);
        // Runs only when the copy threw nothing. For a folder, the files are already gone and this
        // removes the folders left behind.
        DoDelete(src);
    } catch (CFExeption* e) {
        m_sError = e->GetErrorText();
        m_dwError = e->GetErrorCode();
        delete e;
        result = FALSE;
    }
    m_bAskIfReadOnly = ask;
    m_iRecursionLimit = -1;
    return result;
}

int CFileOperation::Rename(CString src, CString dest) {
    try {
        DoRename(src, dest);
    } catch (CFExeption* e) {
        m_sError = e->GetErrorText();
        m_dwError = e->GetErrorCode();
        delete e;
        return FALSE;
    }
    return TRUE;
}

int CFileOperation::Delete(CString path) {
    m_nKept = 0;
    try {
        DoDelete(path);
    } catch (CFExeption* e) {
        if (e->GetErrorCode() == 0 && m_bAborted) {
            // A cancel has no system text, so message and code are supplied here.
            m_sError = "Deleting " + path + " was cancelled";
            m_dwError = ERROR_CANCELLED;
        } else {
            m_sError = e->GetErrorText();
            m_dwError = e->GetErrorCode();
        }
        delete e;
        return FALSE;
    }
    if (m_nKept > 0) {
        // A read-only file the user chose to keep: the path was not deleted.
        m_sError = path + " was not deleted: a read-only file was kept";
        m_dwError = 0;
        return FALSE;
    }
    return TRUE;
}

// Creates the missing parents from the top down: "C:\a\b" makes "C:\a" and then the full path. The
// separator after a drive colon is skipped.
int CFileOperation::CreatePath(CString path) {
    for (int i = 1; i < path.GetLength(); ++i)
        if (IsSep(path[i]) && path[i - 1] != ':') CreateDirectoryA(path.Left(i), nullptr);
    // Failures on parents are ignored, as they may already exist. The result is that of the last
    // call, so it is FALSE when the full path was there before.
    return CreateDirectoryA(path, nullptr);
}

void CFileOperation::ShowError() { MessageBox(HWND(), m_sError, "Error", MB_ICONERROR | MB_OK); }
