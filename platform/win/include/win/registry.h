// The registry: a file-backed store of keys and typed values.
//
// Hives. HKEY_LOCAL_MACHINE lives in <install root>/registry/machine.reg,
// HKEY_CURRENT_USER in <user root>/registry/user.reg (both roots move with
// ZYV_ROOT, see win/roots.h). HKEY_CLASSES_ROOT is HKEY_LOCAL_MACHINE
// "SOFTWARE\Classes"; HKEY_CURRENT_CONFIG is HKEY_LOCAL_MACHINE
// "SYSTEM\CurrentControlSet\Hardware Profiles\Current". HKEY_USERS and the
// performance keys are not kept (ERROR_INVALID_HANDLE).
//
// Keys. A key path is a chain of names joined by "\". Names compare without
// regard to case (ASCII, Latin-1 and Cyrillic letters fold), keep the case in
// which they were created, and are enumerated in that folded order. A path
// that begins with "\" or holds an empty name is ERROR_BAD_PATHNAME; one
// trailing "\" is accepted. The empty path is the key itself.
//
// Values. Every value keeps its type (REG_SZ, REG_DWORD, REG_BINARY, ...) and
// exactly the bytes it was given: a string stored without its terminating NUL
// reads back as its bytes, nothing is added or checked. Values are enumerated
// in the order they were first set. The empty (or null) name is the key's
// unnamed (default) value.
//
// Between processes. Every change is a read-modify-write of the hive file
// under an exclusive lock on its sibling "<hive>.lock" (flock), so two
// processes changing the same key lose no update. The new hive is written to
// a temporary file, flushed (fsync) and renamed over the old one, so a crash
// leaves the old or the new state, never a torn file. Readers take no lock:
// they see one whole state or the other. Each process caches the parsed hive
// and re-reads it when the file's identity (inode, size, time) changes.
//
// File format (text, UTF-8, one item per line, "\n" line ends):
//   ZYVREG 1                         first line
//   K <path>                         a key, full path from the hive root
//   V <name> <type> <hex bytes>      a value of the key above it
// <path> and <name> are percent-encoded: bytes below 0x21, 0x7F and above,
// '%' and the space as %XX; the unnamed value's name is "@" ('@' itself is
// written %40). <type> is decimal, the data lower-case hex ("-" for no
// bytes). A file that does not parse is never overwritten: changes fail with
// ERROR_BADDB and reads see it as empty, with a one-line report on stderr.
//
// Handles. An HKEY from RegOpenKeyEx/RegCreateKeyEx names a key path, not a
// place in memory; a key deleted meanwhile gives ERROR_KEY_DELETED. Closing a
// handle twice or passing a made-up handle gives ERROR_INVALID_HANDLE.
// Security descriptors, classes and volatile keys are accepted and ignored.
#pragma once

#include "win/error.h"
#include "win/types.h"

#include <string>

#define HKEY_CLASSES_ROOT ((HKEY)(ULONG_PTR)((LONG)0x80000000))
#define HKEY_CURRENT_USER ((HKEY)(ULONG_PTR)((LONG)0x80000001))
#define HKEY_LOCAL_MACHINE ((HKEY)(ULONG_PTR)((LONG)0x80000002))
#define HKEY_USERS ((HKEY)(ULONG_PTR)((LONG)0x80000003))
#define HKEY_PERFORMANCE_DATA ((HKEY)(ULONG_PTR)((LONG)0x80000004))
#define HKEY_CURRENT_CONFIG ((HKEY)(ULONG_PTR)((LONG)0x80000005))

typedef LONG LSTATUS;
typedef DWORD REGSAM;
typedef DWORD ACCESS_MASK;

// Value types.
#define REG_NONE 0
#define REG_SZ 1
#define REG_EXPAND_SZ 2
#define REG_BINARY 3
#define REG_DWORD 4
#define REG_DWORD_LITTLE_ENDIAN 4
#define REG_DWORD_BIG_ENDIAN 5
#define REG_LINK 6
#define REG_MULTI_SZ 7
#define REG_QWORD 11
#define REG_QWORD_LITTLE_ENDIAN 11

// Access rights (kept for the callers' sake; the store does not check them).
#define KEY_QUERY_VALUE 0x0001
#define KEY_SET_VALUE 0x0002
#define KEY_CREATE_SUB_KEY 0x0004
#define KEY_ENUMERATE_SUB_KEYS 0x0008
#define KEY_NOTIFY 0x0010
#define KEY_CREATE_LINK 0x0020
#define KEY_WOW64_64KEY 0x0100
#define KEY_WOW64_32KEY 0x0200
#define KEY_READ 0x20019
#define KEY_WRITE 0x20006
#define KEY_EXECUTE 0x20019
#define KEY_ALL_ACCESS 0xF003F

// RegCreateKeyEx options and dispositions.
#define REG_OPTION_RESERVED 0x00000000
#define REG_OPTION_NON_VOLATILE 0x00000000
#define REG_OPTION_VOLATILE 0x00000001
#define REG_OPTION_CREATE_LINK 0x00000002
#define REG_OPTION_BACKUP_RESTORE 0x00000004
#define REG_CREATED_NEW_KEY 0x00000001
#define REG_OPENED_EXISTING_KEY 0x00000002

// RegGetValue flags.
#define RRF_RT_REG_NONE 0x00000001
#define RRF_RT_REG_SZ 0x00000002
#define RRF_RT_REG_EXPAND_SZ 0x00000004
#define RRF_RT_REG_BINARY 0x00000008
#define RRF_RT_REG_DWORD 0x00000010
#define RRF_RT_REG_MULTI_SZ 0x00000020
#define RRF_RT_REG_QWORD 0x00000040
#define RRF_RT_ANY 0x0000FFFF
#define RRF_NOEXPAND 0x10000000

// Status codes the registry returns (the same numbers as win/error.h).
#ifndef ERROR_SUCCESS
#define ERROR_SUCCESS 0L
#endif
#ifndef ERROR_KEY_DELETED
#define ERROR_KEY_DELETED 1018L
#endif
#ifndef ERROR_BADDB
#define ERROR_BADDB 1009L
#endif
#ifndef ERROR_BADKEY
#define ERROR_BADKEY 1010L
#endif
#ifndef ERROR_CANTOPEN
#define ERROR_CANTOPEN 1011L
#endif
#ifndef ERROR_CANTWRITE
#define ERROR_CANTWRITE 1013L
#endif
#ifndef ERROR_NO_MORE_ITEMS
#define ERROR_NO_MORE_ITEMS 259L
#endif
#ifndef ERROR_MORE_DATA
#define ERROR_MORE_DATA 234L
#endif
#ifndef ERROR_BAD_PATHNAME
#define ERROR_BAD_PATHNAME 161L
#endif
#ifndef ERROR_DIR_NOT_EMPTY
#define ERROR_DIR_NOT_EMPTY 145L
#endif
#ifndef ERROR_UNSUPPORTED_TYPE
#define ERROR_UNSUPPORTED_TYPE 1630L
#endif

LSTATUS RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD ulOptions, REGSAM samDesired, PHKEY phkResult);
LSTATUS RegOpenKeyA(HKEY hKey, LPCSTR lpSubKey, PHKEY phkResult);
LSTATUS RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD Reserved, LPSTR lpClass, DWORD dwOptions, REGSAM samDesired,
                        const SECURITY_ATTRIBUTES* lpSecurityAttributes, PHKEY phkResult, LPDWORD lpdwDisposition);
LSTATUS RegCreateKeyA(HKEY hKey, LPCSTR lpSubKey, PHKEY phkResult);
LSTATUS RegCloseKey(HKEY hKey);
LSTATUS RegFlushKey(HKEY hKey);

LSTATUS RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData,
                         LPDWORD lpcbData);
LSTATUS RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD Reserved, DWORD dwType, const BYTE* lpData, DWORD cbData);
// RegGetValue: RRF_RT_* type filter; a string read this way always ends with
// a NUL (added when the stored bytes lack it, counted in *pcbData).
LSTATUS RegGetValueA(HKEY hkey, LPCSTR lpSubKey, LPCSTR lpValue, DWORD dwFlags, LPDWORD pdwType, PVOID pvData,
                     LPDWORD pcbData);
// The old forms: the unnamed value of a subkey, as REG_SZ.
LSTATUS RegQueryValueA(HKEY hKey, LPCSTR lpSubKey, LPSTR lpData, PLONG lpcbData);
LSTATUS RegSetValueA(HKEY hKey, LPCSTR lpSubKey, DWORD dwType, LPCSTR lpData, DWORD cbData);

LSTATUS RegDeleteValueA(HKEY hKey, LPCSTR lpValueName);
// Deletes a key that has no subkeys (ERROR_ACCESS_DENIED when it has some,
// as on Windows).
LSTATUS RegDeleteKeyA(HKEY hKey, LPCSTR lpSubKey);
LSTATUS RegDeleteKeyExA(HKEY hKey, LPCSTR lpSubKey, REGSAM samDesired, DWORD Reserved);
// Deletes the subkey with all its subkeys and values; with a null subkey,
// the subkeys and values of hKey itself.
LSTATUS RegDeleteTreeA(HKEY hKey, LPCSTR lpSubKey);
// The shell's form: deletes the subkey and everything below it.
DWORD SHDeleteKeyA(HKEY hkey, LPCSTR pszSubKey);

LSTATUS RegEnumKeyExA(HKEY hKey, DWORD dwIndex, LPSTR lpName, LPDWORD lpcchName, LPDWORD lpReserved, LPSTR lpClass,
                      LPDWORD lpcchClass, FILETIME* lpftLastWriteTime);
LSTATUS RegEnumKeyA(HKEY hKey, DWORD dwIndex, LPSTR lpName, DWORD cchName);
LSTATUS RegEnumValueA(HKEY hKey, DWORD dwIndex, LPSTR lpValueName, LPDWORD lpcchValueName, LPDWORD lpReserved,
                      LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData);
// Name lengths are in bytes of UTF-8, without the terminating NUL.
LSTATUS RegQueryInfoKeyA(HKEY hKey, LPSTR lpClass, LPDWORD lpcchClass, LPDWORD lpReserved, LPDWORD lpcSubKeys,
                         LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen, LPDWORD lpcValues,
                         LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen, LPDWORD lpcbSecurityDescriptor,
                         FILETIME* lpftLastWriteTime);

// Text is narrow (UTF-8) everywhere, so the plain names are the A forms.
inline LSTATUS RegOpenKeyEx(HKEY k, LPCSTR s, DWORD o, REGSAM m, PHKEY r) { return RegOpenKeyExA(k, s, o, m, r); }
inline LSTATUS RegOpenKey(HKEY k, LPCSTR s, PHKEY r) { return RegOpenKeyA(k, s, r); }
inline LSTATUS RegCreateKeyEx(HKEY k, LPCSTR s, DWORD res, LPSTR c, DWORD o, REGSAM m, const SECURITY_ATTRIBUTES* sa,
                              PHKEY r, LPDWORD d) {
    return RegCreateKeyExA(k, s, res, c, o, m, sa, r, d);
}
inline LSTATUS RegCreateKey(HKEY k, LPCSTR s, PHKEY r) { return RegCreateKeyA(k, s, r); }
inline LSTATUS RegQueryValueEx(HKEY k, LPCSTR n, LPDWORD res, LPDWORD t, LPBYTE d, LPDWORD cb) {
    return RegQueryValueExA(k, n, res, t, d, cb);
}
inline LSTATUS RegSetValueEx(HKEY k, LPCSTR n, DWORD res, DWORD t, const BYTE* d, DWORD cb) {
    return RegSetValueExA(k, n, res, t, d, cb);
}
inline LSTATUS RegGetValue(HKEY k, LPCSTR s, LPCSTR v, DWORD f, LPDWORD t, PVOID d, LPDWORD cb) {
    return RegGetValueA(k, s, v, f, t, d, cb);
}
inline LSTATUS RegQueryValue(HKEY k, LPCSTR s, LPSTR d, PLONG cb) { return RegQueryValueA(k, s, d, cb); }
inline LSTATUS RegSetValue(HKEY k, LPCSTR s, DWORD t, LPCSTR d, DWORD cb) { return RegSetValueA(k, s, t, d, cb); }
inline LSTATUS RegDeleteValue(HKEY k, LPCSTR n) { return RegDeleteValueA(k, n); }
inline LSTATUS RegDeleteKey(HKEY k, LPCSTR s) { return RegDeleteKeyA(k, s); }
inline LSTATUS RegDeleteKeyEx(HKEY k, LPCSTR s, REGSAM m, DWORD r) { return RegDeleteKeyExA(k, s, m, r); }
inline LSTATUS RegDeleteTree(HKEY k, LPCSTR s) { return RegDeleteTreeA(k, s); }
inline DWORD SHDeleteKey(HKEY k, LPCSTR s) { return SHDeleteKeyA(k, s); }
inline LSTATUS RegEnumKeyEx(HKEY k, DWORD i, LPSTR n, LPDWORD cn, LPDWORD r, LPSTR c, LPDWORD cc, FILETIME* t) {
    return RegEnumKeyExA(k, i, n, cn, r, c, cc, t);
}
inline LSTATUS RegEnumKey(HKEY k, DWORD i, LPSTR n, DWORD cn) { return RegEnumKeyA(k, i, n, cn); }
inline LSTATUS RegEnumValue(HKEY k, DWORD i, LPSTR n, LPDWORD cn, LPDWORD r, LPDWORD t, LPBYTE d, LPDWORD cb) {
    return RegEnumValueA(k, i, n, cn, r, t, d, cb);
}
inline LSTATUS RegQueryInfoKey(HKEY k, LPSTR c, LPDWORD cc, LPDWORD r, LPDWORD sk, LPDWORD msk, LPDWORD mc, LPDWORD v,
                               LPDWORD mvn, LPDWORD mv, LPDWORD sd, FILETIME* t) {
    return RegQueryInfoKeyA(k, c, cc, r, sk, msk, mc, v, mvn, mv, sd, t);
}

#include <vector>

namespace zyv {
// The hive file that holds a predefined root key (for tests and tools);
// empty for a root that is not kept.
std::string RegistryHivePathFor(HKEY root);

// Many values set at once, below a key, in one change of the hive (stock
// settings): sub-keys are made as needed; the hive gets all or none.
struct RegValueItem {
    std::string subKey;  // "" for the key itself
    std::string name;
    DWORD type = REG_NONE;
    std::string data;
};
LSTATUS RegSetValues(HKEY hKey, const std::vector<RegValueItem>& items);
}  // namespace zyv
