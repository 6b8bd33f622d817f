// Profile (INI) files.
//
// A file name without a folder names a file in the user root (win/roots.h),
// the place of the per-user "win.ini" that GetProfileString and
// WriteProfileString use; any other name is a path as in win/files.h.
//
// Reading: sections and keys compare without regard to case; the first of
// two equal sections or keys wins. Values lose their surrounding blanks and
// one pair of enclosing quotes. Lines starting with ';' or '#' are comments.
// A UTF-8 byte-order mark is skipped.
//
// Writing changes only the lines it must: comments, blank lines, unknown
// lines and the line ends of the file (CRLF or LF) stay as they are; a new
// key goes after the last key of its section, a new section at the end. The
// change is made under a lock on "<file>.lock" and written atomically
// (temporary file, flush, rename), so two processes lose no update and a
// crash leaves the old or the new file.
//
// Lines that are neither a section, a key=value pair, a comment nor blank are
// kept as they are and reported once on stderr. A file that is not text at
// all (NUL bytes, a UTF-16 file) is never rewritten: reads give the default
// with ERROR_INVALID_DATA, writes fail with ERROR_INVALID_DATA.
#pragma once

#include "win/error.h"
#include "win/types.h"

DWORD GetPrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault, LPSTR lpReturnedString,
                               DWORD nSize, LPCSTR lpFileName);
UINT GetPrivateProfileIntA(LPCSTR lpAppName, LPCSTR lpKeyName, INT nDefault, LPCSTR lpFileName);
BOOL WritePrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString, LPCSTR lpFileName);
// "key=value\0key=value\0\0" of one section.
DWORD GetPrivateProfileSectionA(LPCSTR lpAppName, LPSTR lpReturnedString, DWORD nSize, LPCSTR lpFileName);
BOOL WritePrivateProfileSectionA(LPCSTR lpAppName, LPCSTR lpString, LPCSTR lpFileName);
DWORD GetPrivateProfileSectionNamesA(LPSTR lpszReturnBuffer, DWORD nSize, LPCSTR lpFileName);

DWORD GetProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault, LPSTR lpReturnedString, DWORD nSize);
UINT GetProfileIntA(LPCSTR lpAppName, LPCSTR lpKeyName, INT nDefault);
BOOL WriteProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString);

inline DWORD GetPrivateProfileString(LPCSTR a, LPCSTR k, LPCSTR d, LPSTR r, DWORD n, LPCSTR f) {
    return GetPrivateProfileStringA(a, k, d, r, n, f);
}
inline UINT GetPrivateProfileInt(LPCSTR a, LPCSTR k, INT d, LPCSTR f) { return GetPrivateProfileIntA(a, k, d, f); }
inline BOOL WritePrivateProfileString(LPCSTR a, LPCSTR k, LPCSTR s, LPCSTR f) {
    return WritePrivateProfileStringA(a, k, s, f);
}
inline DWORD GetPrivateProfileSection(LPCSTR a, LPSTR r, DWORD n, LPCSTR f) {
    return GetPrivateProfileSectionA(a, r, n, f);
}
inline BOOL WritePrivateProfileSection(LPCSTR a, LPCSTR s, LPCSTR f) { return WritePrivateProfileSectionA(a, s, f); }
inline DWORD GetPrivateProfileSectionNames(LPSTR r, DWORD n, LPCSTR f) {
    return GetPrivateProfileSectionNamesA(r, n, f);
}
inline DWORD GetProfileString(LPCSTR a, LPCSTR k, LPCSTR d, LPSTR r, DWORD n) {
    return GetProfileStringA(a, k, d, r, n);
}
inline UINT GetProfileInt(LPCSTR a, LPCSTR k, INT d) { return GetProfileIntA(a, k, d); }
inline BOOL WriteProfileString(LPCSTR a, LPCSTR k, LPCSTR s) { return WriteProfileStringA(a, k, s); }
