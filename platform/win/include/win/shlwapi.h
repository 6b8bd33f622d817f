// The shell's lightweight path functions.
//
// These are string functions defined on Windows path syntax and keep that
// behaviour: "C:\a\b.txt", "\\server\share\x", "abc://x" are handled as on
// Windows. So that they also work on the native paths of this system, "/" is
// taken as a separator wherever "\" is, and a leading "/" is a root like a
// leading "\". A function that inserts a separator inserts "/" into a path
// that already uses "/" and no "\" (a native path), else "\".
// Buffers are MAX_PATH characters unless said otherwise, as on Windows.
// The functions that need the file system (PathFileExists, PathIsDirectory,
// PathIsSystemFolder, PathMakeSystemFolder, PathFindOnPath,
// PathSearchAndQualify) go through win/files.h; PathIsContentType reads the
// classes root of the registry.
#pragma once

#include "win/types.h"

LPSTR PathFindFileNameA(LPCSTR pszPath);
LPSTR PathFindExtensionA(LPCSTR pszPath);
LPSTR PathSkipRootA(LPCSTR pszPath);
LPSTR PathGetArgsA(LPCSTR pszPath);
LPSTR PathFindNextComponentA(LPCSTR pszPath);

LPSTR PathAddBackslashA(LPSTR pszPath);
LPSTR PathRemoveBackslashA(LPSTR pszPath);
BOOL PathAppendA(LPSTR pszPath, LPCSTR pszMore);
LPSTR PathCombineA(LPSTR pszDest, LPCSTR pszDir, LPCSTR pszFile);
BOOL PathCanonicalizeA(LPSTR pszBuf, LPCSTR pszPath);
BOOL PathRemoveFileSpecA(LPSTR pszPath);
void PathRemoveExtensionA(LPSTR pszPath);
BOOL PathRenameExtensionA(LPSTR pszPath, LPCSTR pszExt);
BOOL PathAddExtensionA(LPSTR pszPath, LPCSTR pszExt);
void PathRemoveArgsA(LPSTR pszPath);
int PathParseIconLocationA(LPSTR pszIconFile);
void PathStripPathA(LPSTR pszPath);
BOOL PathStripToRootA(LPSTR pszPath);
void PathRemoveBlanksA(LPSTR pszPath);
BOOL PathMakePrettyA(LPSTR pszPath);
BOOL PathQuoteSpacesA(LPSTR lpsz);
BOOL PathUnquoteSpacesA(LPSTR lpsz);
LPSTR PathBuildRootA(LPSTR pszRoot, int iDrive);
int PathCommonPrefixA(LPCSTR pszFile1, LPCSTR pszFile2, LPSTR achPath);
// from/to attributes: FILE_ATTRIBUTE_DIRECTORY when the path is a folder.
BOOL PathRelativePathToA(LPSTR pszPath, LPCSTR pszFrom, DWORD dwAttrFrom, LPCSTR pszTo, DWORD dwAttrTo);
// Shortens to cchMax characters (terminator included) with "..." in place of
// the middle, keeping the file name as long as it fits.
BOOL PathCompactPathExA(LPSTR pszOut, LPCSTR pszSrc, UINT cchMax, DWORD dwFlags);

BOOL PathIsRelativeA(LPCSTR pszPath);
BOOL PathIsRootA(LPCSTR pszPath);
BOOL PathIsUNCA(LPCSTR pszPath);
BOOL PathIsUNCServerA(LPCSTR pszPath);
BOOL PathIsUNCServerShareA(LPCSTR pszPath);
BOOL PathIsURLA(LPCSTR pszPath);
BOOL PathIsFileSpecA(LPCSTR pszPath);
BOOL PathIsPrefixA(LPCSTR pszPrefix, LPCSTR pszPath);
BOOL PathIsSameRootA(LPCSTR pszPath1, LPCSTR pszPath2);
int PathGetDriveNumberA(LPCSTR pszPath);
// Several patterns may be given, separated by ";".
BOOL PathMatchSpecA(LPCSTR pszFile, LPCSTR pszSpec);
BOOL PathIsContentTypeA(LPCSTR pszPath, LPCSTR pszContentType);

BOOL PathFileExistsA(LPCSTR pszPath);
BOOL PathIsDirectoryA(LPCSTR pszPath);
BOOL PathIsDirectoryEmptyA(LPCSTR pszPath);
// A system folder is a folder marked read-only (or system).
BOOL PathIsSystemFolderA(LPCSTR pszPath, DWORD dwAttrb);
BOOL PathMakeSystemFolderA(LPCSTR pszPath);
BOOL PathUnmakeSystemFolderA(LPCSTR pszPath);
// Looks in the given folders (a null-terminated array, may be null), then in
// the folders of PATH; on success pszFile receives the full path.
BOOL PathFindOnPathA(LPSTR pszFile, LPCSTR* ppszOtherDirs);
BOOL PathSearchAndQualifyA(LPCSTR pszPath, LPSTR pszBuf, UINT cchBuf);

// The plain names.
inline LPSTR PathFindFileName(LPCSTR p) { return PathFindFileNameA(p); }
inline LPSTR PathFindExtension(LPCSTR p) { return PathFindExtensionA(p); }
inline LPSTR PathSkipRoot(LPCSTR p) { return PathSkipRootA(p); }
inline LPSTR PathGetArgs(LPCSTR p) { return PathGetArgsA(p); }
inline LPSTR PathAddBackslash(LPSTR p) { return PathAddBackslashA(p); }
inline LPSTR PathRemoveBackslash(LPSTR p) { return PathRemoveBackslashA(p); }
inline BOOL PathAppend(LPSTR p, LPCSTR m) { return PathAppendA(p, m); }
inline LPSTR PathCombine(LPSTR d, LPCSTR a, LPCSTR b) { return PathCombineA(d, a, b); }
inline BOOL PathCanonicalize(LPSTR d, LPCSTR s) { return PathCanonicalizeA(d, s); }
inline BOOL PathRemoveFileSpec(LPSTR p) { return PathRemoveFileSpecA(p); }
inline void PathRemoveExtension(LPSTR p) { PathRemoveExtensionA(p); }
inline BOOL PathRenameExtension(LPSTR p, LPCSTR e) { return PathRenameExtensionA(p, e); }
inline BOOL PathAddExtension(LPSTR p, LPCSTR e) { return PathAddExtensionA(p, e); }
inline void PathRemoveArgs(LPSTR p) { PathRemoveArgsA(p); }
inline int PathParseIconLocation(LPSTR p) { return PathParseIconLocationA(p); }
inline void PathStripPath(LPSTR p) { PathStripPathA(p); }
inline BOOL PathStripToRoot(LPSTR p) { return PathStripToRootA(p); }
inline void PathRemoveBlanks(LPSTR p) { PathRemoveBlanksA(p); }
inline BOOL PathMakePretty(LPSTR p) { return PathMakePrettyA(p); }
inline BOOL PathQuoteSpaces(LPSTR p) { return PathQuoteSpacesA(p); }
inline BOOL PathUnquoteSpaces(LPSTR p) { return PathUnquoteSpacesA(p); }
inline LPSTR PathBuildRoot(LPSTR r, int d) { return PathBuildRootA(r, d); }
inline int PathCommonPrefix(LPCSTR a, LPCSTR b, LPSTR o) { return PathCommonPrefixA(a, b, o); }
inline BOOL PathRelativePathTo(LPSTR o, LPCSTR f, DWORD fa, LPCSTR t, DWORD ta) {
    return PathRelativePathToA(o, f, fa, t, ta);
}
inline BOOL PathCompactPathEx(LPSTR o, LPCSTR s, UINT n, DWORD f) { return PathCompactPathExA(o, s, n, f); }
inline BOOL PathIsRelative(LPCSTR p) { return PathIsRelativeA(p); }
inline BOOL PathIsRoot(LPCSTR p) { return PathIsRootA(p); }
inline BOOL PathIsUNC(LPCSTR p) { return PathIsUNCA(p); }
inline BOOL PathIsUNCServer(LPCSTR p) { return PathIsUNCServerA(p); }
inline BOOL PathIsUNCServerShare(LPCSTR p) { return PathIsUNCServerShareA(p); }
inline BOOL PathIsURL(LPCSTR p) { return PathIsURLA(p); }
inline BOOL PathIsFileSpec(LPCSTR p) { return PathIsFileSpecA(p); }
inline BOOL PathIsPrefix(LPCSTR a, LPCSTR b) { return PathIsPrefixA(a, b); }
inline BOOL PathIsSameRoot(LPCSTR a, LPCSTR b) { return PathIsSameRootA(a, b); }
inline int PathGetDriveNumber(LPCSTR p) { return PathGetDriveNumberA(p); }
inline BOOL PathMatchSpec(LPCSTR f, LPCSTR s) { return PathMatchSpecA(f, s); }
inline BOOL PathIsContentType(LPCSTR p, LPCSTR t) { return PathIsContentTypeA(p, t); }
inline BOOL PathFileExists(LPCSTR p) { return PathFileExistsA(p); }
inline BOOL PathIsDirectory(LPCSTR p) { return PathIsDirectoryA(p); }
inline BOOL PathIsDirectoryEmpty(LPCSTR p) { return PathIsDirectoryEmptyA(p); }
inline BOOL PathIsSystemFolder(LPCSTR p, DWORD a) { return PathIsSystemFolderA(p, a); }
inline BOOL PathMakeSystemFolder(LPCSTR p) { return PathMakeSystemFolderA(p); }
inline BOOL PathUnmakeSystemFolder(LPCSTR p) { return PathUnmakeSystemFolderA(p); }
inline BOOL PathFindOnPath(LPSTR f, LPCSTR* d) { return PathFindOnPathA(f, d); }
inline BOOL PathSearchAndQualify(LPCSTR p, LPSTR b, UINT n) { return PathSearchAndQualifyA(p, b, n); }
