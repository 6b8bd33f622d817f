// Files, folders, file search, drives and a few environment calls.
//
// Paths. Files on disk have native POSIX paths. Every path given to these
// calls is first made native (zyv::NativePath): a backslash is the native
// separator, a leading "\\?\" is dropped, and a drive letter ("C:\...")
// stands for the folder that the drive map gives that drive. Names are
// case-sensitive on disk as the file system is; wildcard patterns of
// FindFirstFile match without regard to case.
//
// Drive map. <install root>/drives.map lists the drives, one a line, fields
// separated by tabs ('#' starts a comment line):
//   <letter>:  <type>  <folder>  [<label>  [<serial, hex>  [<file system>]]]
// <type> is one of fixed, removable, remote, cdrom, ramdisk. Without the
// file the map lists the mounted file systems: "/" is C: (fixed), and real
// devices mounted under /media, /run/media or /mnt follow as D:, E:, ...
// (removable under /media and /run/media, fixed under /mnt; remote for
// network file systems; cdrom for iso9660 and udf). Tests write their own
// map. A drive whose folder does not exist is listed but not ready.
//
// Attributes. A folder is FILE_ATTRIBUTE_DIRECTORY; a file or folder that
// its owner may not write is FILE_ATTRIBUTE_READONLY (SetFileAttributes with
// or without it takes away or gives back the write permissions); a name that
// begins with "." is FILE_ATTRIBUTE_HIDDEN; a plain file is
// FILE_ATTRIBUTE_ARCHIVE. As on Windows, DeleteFile refuses a read-only file
// (ERROR_ACCESS_DENIED). The creation time is the file system's birth time
// where it keeps one, else the last-write time.
#pragma once

#include "win/error.h"
#include "win/types.h"

#include <string>

#define INVALID_FILE_ATTRIBUTES ((DWORD)-1)
#define FILE_ATTRIBUTE_READONLY 0x00000001
#define FILE_ATTRIBUTE_HIDDEN 0x00000002
#define FILE_ATTRIBUTE_SYSTEM 0x00000004
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020
#define FILE_ATTRIBUTE_DEVICE 0x00000040
#define FILE_ATTRIBUTE_NORMAL 0x00000080
#define FILE_ATTRIBUTE_TEMPORARY 0x00000100

#ifndef ERROR_ALREADY_EXISTS
#define ERROR_ALREADY_EXISTS 183L
#endif
#ifndef ERROR_FILE_EXISTS
#define ERROR_FILE_EXISTS 80L
#endif

struct WIN32_FIND_DATAA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    CHAR cFileName[MAX_PATH];
    CHAR cAlternateFileName[14];
};
typedef WIN32_FIND_DATAA WIN32_FIND_DATA;
typedef WIN32_FIND_DATAA* LPWIN32_FIND_DATAA;
typedef WIN32_FIND_DATAA* LPWIN32_FIND_DATA;

struct WIN32_FILE_ATTRIBUTE_DATA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
};
typedef WIN32_FILE_ATTRIBUTE_DATA* LPWIN32_FILE_ATTRIBUTE_DATA;
enum GET_FILEEX_INFO_LEVELS { GetFileExInfoStandard, GetFileExMaxInfoLevel };

// ---- attributes -------------------------------------------------------------
DWORD GetFileAttributesA(LPCSTR lpFileName);
BOOL GetFileAttributesExA(LPCSTR lpFileName, GET_FILEEX_INFO_LEVELS fInfoLevelId, LPVOID lpFileInformation);
BOOL SetFileAttributesA(LPCSTR lpFileName, DWORD dwFileAttributes);

// ---- files and folders ------------------------------------------------------
BOOL CreateDirectoryA(LPCSTR lpPathName, LPSECURITY_ATTRIBUTES lpSecurityAttributes);
BOOL RemoveDirectoryA(LPCSTR lpPathName);
BOOL DeleteFileA(LPCSTR lpFileName);
// Copies the contents, the permission bits and the last-write time.
BOOL CopyFileA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, BOOL bFailIfExists);
BOOL MoveFileA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName);
#define MOVEFILE_REPLACE_EXISTING 0x00000001
#define MOVEFILE_COPY_ALLOWED 0x00000002
#define MOVEFILE_WRITE_THROUGH 0x00000008
BOOL MoveFileExA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, DWORD dwFlags);

// ---- search -----------------------------------------------------------------
// Entries come sorted by name (without regard to case), "." and ".." first
// where the folder has them. "*.*" matches every name, dots or not.
HANDLE FindFirstFileA(LPCSTR lpFileName, LPWIN32_FIND_DATAA lpFindFileData);
BOOL FindNextFileA(HANDLE hFindFile, LPWIN32_FIND_DATAA lpFindFileData);
BOOL FindClose(HANDLE hFindFile);

// ---- folders and names ------------------------------------------------------
// <runtime root>/tmp/, created on first use.
DWORD GetTempPathA(DWORD nBufferLength, LPSTR lpBuffer);
UINT GetTempFileNameA(LPCSTR lpPathName, LPCSTR lpPrefixString, UINT uUnique, LPSTR lpTempFileName);
DWORD GetCurrentDirectoryA(DWORD nBufferLength, LPSTR lpBuffer);
BOOL SetCurrentDirectoryA(LPCSTR lpPathName);
// A drive path ("C:\a\..\b") stays in drive syntax and is made canonical; any
// other path is made absolute against the current folder, in native syntax.
DWORD GetFullPathNameA(LPCSTR lpFileName, DWORD nBufferLength, LPSTR lpBuffer, LPSTR* lpFilePart);
// hModule null: the running program. Otherwise an HMODULE is the loader's
// handle of a loaded shared library (what LoadLibrary returns) or a module
// handle from zyv::ModuleOfAddress.
DWORD GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize);

// %NAME% is replaced by the environment variable NAME; an unknown name stays
// as written. Returns the size needed, terminating NUL included.
DWORD ExpandEnvironmentStringsA(LPCSTR lpSrc, LPSTR lpDst, DWORD nSize);

// ---- drives -----------------------------------------------------------------
#define DRIVE_UNKNOWN 0
#define DRIVE_NO_ROOT_DIR 1
#define DRIVE_REMOVABLE 2
#define DRIVE_FIXED 3
#define DRIVE_REMOTE 4
#define DRIVE_CDROM 5
#define DRIVE_RAMDISK 6

#define FILE_CASE_SENSITIVE_SEARCH 0x00000001
#define FILE_CASE_PRESERVED_NAMES 0x00000002
#define FILE_UNICODE_ON_DISK 0x00000004

DWORD GetLogicalDrives(void);
DWORD GetLogicalDriveStringsA(DWORD nBufferLength, LPSTR lpBuffer);
// A drive root ("C:\" or "C:"); null for the drive of the current folder.
UINT GetDriveTypeA(LPCSTR lpRootPathName);
BOOL GetDiskFreeSpaceExA(LPCSTR lpDirectoryName, ULARGE_INTEGER* lpFreeBytesAvailableToCaller,
                         ULARGE_INTEGER* lpTotalNumberOfBytes, ULARGE_INTEGER* lpTotalNumberOfFreeBytes);
BOOL GetDiskFreeSpaceA(LPCSTR lpRootPathName, LPDWORD lpSectorsPerCluster, LPDWORD lpBytesPerSector,
                       LPDWORD lpNumberOfFreeClusters, LPDWORD lpTotalNumberOfClusters);
BOOL GetVolumeInformationA(LPCSTR lpRootPathName, LPSTR lpVolumeNameBuffer, DWORD nVolumeNameSize,
                           LPDWORD lpVolumeSerialNumber, LPDWORD lpMaximumComponentLength, LPDWORD lpFileSystemFlags,
                           LPSTR lpFileSystemNameBuffer, DWORD nFileSystemNameSize);

// ---- the plain names --------------------------------------------------------
inline DWORD GetFileAttributes(LPCSTR p) { return GetFileAttributesA(p); }
inline BOOL GetFileAttributesEx(LPCSTR p, GET_FILEEX_INFO_LEVELS l, LPVOID i) { return GetFileAttributesExA(p, l, i); }
inline BOOL SetFileAttributes(LPCSTR p, DWORD a) { return SetFileAttributesA(p, a); }
inline BOOL CreateDirectory(LPCSTR p, LPSECURITY_ATTRIBUTES s) { return CreateDirectoryA(p, s); }
inline BOOL RemoveDirectory(LPCSTR p) { return RemoveDirectoryA(p); }
inline BOOL DeleteFile(LPCSTR p) { return DeleteFileA(p); }
inline BOOL CopyFile(LPCSTR a, LPCSTR b, BOOL f) { return CopyFileA(a, b, f); }
inline BOOL MoveFile(LPCSTR a, LPCSTR b) { return MoveFileA(a, b); }
inline BOOL MoveFileEx(LPCSTR a, LPCSTR b, DWORD f) { return MoveFileExA(a, b, f); }
inline HANDLE FindFirstFile(LPCSTR p, LPWIN32_FIND_DATAA d) { return FindFirstFileA(p, d); }
inline BOOL FindNextFile(HANDLE h, LPWIN32_FIND_DATAA d) { return FindNextFileA(h, d); }
inline DWORD GetTempPath(DWORD n, LPSTR b) { return GetTempPathA(n, b); }
inline UINT GetTempFileName(LPCSTR p, LPCSTR x, UINT u, LPSTR b) { return GetTempFileNameA(p, x, u, b); }
inline DWORD GetCurrentDirectory(DWORD n, LPSTR b) { return GetCurrentDirectoryA(n, b); }
inline BOOL SetCurrentDirectory(LPCSTR p) { return SetCurrentDirectoryA(p); }
inline DWORD GetFullPathName(LPCSTR p, DWORD n, LPSTR b, LPSTR* f) { return GetFullPathNameA(p, n, b, f); }
inline DWORD GetModuleFileName(HMODULE m, LPSTR b, DWORD n) { return GetModuleFileNameA(m, b, n); }
inline DWORD ExpandEnvironmentStrings(LPCSTR s, LPSTR d, DWORD n) { return ExpandEnvironmentStringsA(s, d, n); }
inline DWORD GetLogicalDriveStrings(DWORD n, LPSTR b) { return GetLogicalDriveStringsA(n, b); }
inline UINT GetDriveType(LPCSTR r) { return GetDriveTypeA(r); }
inline BOOL GetDiskFreeSpaceEx(LPCSTR d, ULARGE_INTEGER* a, ULARGE_INTEGER* t, ULARGE_INTEGER* f) {
    return GetDiskFreeSpaceExA(d, a, t, f);
}
inline BOOL GetDiskFreeSpace(LPCSTR r, LPDWORD s, LPDWORD b, LPDWORD f, LPDWORD t) {
    return GetDiskFreeSpaceA(r, s, b, f, t);
}
inline BOOL GetVolumeInformation(LPCSTR r, LPSTR v, DWORD vn, LPDWORD s, LPDWORD m, LPDWORD f, LPSTR fs, DWORD fsn) {
    return GetVolumeInformationA(r, v, vn, s, m, f, fs, fsn);
}

namespace zyv {
// The native form of a path as described above. False (and an empty result)
// for a drive letter that the drive map does not list.
bool NativePath(const char* path, std::string& native);
// The drive map's file: <install root>/drives.map.
std::string DriveMapPath();
// The module (shared library or program) that holds an address, as an HMODULE
// for GetModuleFileName; null when none does.
HMODULE ModuleOfAddress(const void* address);
}  // namespace zyv
