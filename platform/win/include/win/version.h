// Module version information.
//
// A module (program or shared library) carries its version record in an ELF
// section named "zyv_version", put there by ZYV_VERSION_RESOURCE in one of
// its source files:
//
//   ZYV_VERSION_RESOURCE(2, 1, 0, 35,   // file version
//                        2, 1, 0, 35,   // product version
//                        "041904b0",    // string block: language and code page
//                        "CompanyName\0Zyvora Technologies\0"
//                        "FileDescription\0Talvora\0"
//                        "ProductName\0Talvora CMS\0");
//
// The strings are name/value pairs, each ending with a NUL (at most 2 KiB).
// GetFileVersionInfo reads that section from the file on disk, so the version
// of any module file can be read without loading it. VerQueryValue answers
// "\" (VS_FIXEDFILEINFO), "\VarFileInfo\Translation" (one DWORD: language in
// the low word, code page in the high word, from the block name) and
// "\StringFileInfo\<block>\<name>" (the text; the length counts its NUL).
// A file without the section has no version resource
// (ERROR_RESOURCE_TYPE_NOT_FOUND).
#pragma once

#include "win/error.h"
#include "win/types.h"

#ifndef ERROR_RESOURCE_DATA_NOT_FOUND
#define ERROR_RESOURCE_DATA_NOT_FOUND 1812L
#endif
#ifndef ERROR_RESOURCE_TYPE_NOT_FOUND
#define ERROR_RESOURCE_TYPE_NOT_FOUND 1813L
#endif

#define VS_FFI_SIGNATURE 0xFEEF04BDu
#define VS_FFI_STRUCVERSION 0x00010000u
#define VS_FFI_FILEFLAGSMASK 0x0000003Fu
#define VS_FF_DEBUG 0x00000001u
#define VOS__WINDOWS32 0x00000004u
#define VFT_APP 0x00000001u
#define VFT_DLL 0x00000002u

struct VS_FIXEDFILEINFO {
    DWORD dwSignature;
    DWORD dwStrucVersion;
    DWORD dwFileVersionMS;
    DWORD dwFileVersionLS;
    DWORD dwProductVersionMS;
    DWORD dwProductVersionLS;
    DWORD dwFileFlagsMask;
    DWORD dwFileFlags;
    DWORD dwFileOS;
    DWORD dwFileType;
    DWORD dwFileSubtype;
    DWORD dwFileDateMS;
    DWORD dwFileDateLS;
};
static_assert(sizeof(VS_FIXEDFILEINFO) == 52, "VS_FIXEDFILEINFO layout");

// The record in the "zyv_version" section.
struct ZyvVersionResource {
    char magic[16];  // "ZYV-VERSION-1"
    VS_FIXEDFILEINFO fixed;
    char block[16];
    char strings[2048];
};

#define ZYV_VERSION_MAGIC "ZYV-VERSION-1"

#define ZYV_VERSION_RESOURCE(fa, fb, fc, fd, pa, pb, pc, pd, blockName, stringTable)                                  \
    __attribute__((used, section("zyv_version"))) static const ZyvVersionResource zyv_version_resource_ = {           \
        ZYV_VERSION_MAGIC,                                                                                            \
        {VS_FFI_SIGNATURE, VS_FFI_STRUCVERSION, ((DWORD)(fa) << 16) | (DWORD)(fb), ((DWORD)(fc) << 16) | (DWORD)(fd), \
         ((DWORD)(pa) << 16) | (DWORD)(pb), ((DWORD)(pc) << 16) | (DWORD)(pd), VS_FFI_FILEFLAGSMASK, 0,               \
         VOS__WINDOWS32, 0, 0, 0, 0},                                                                                 \
        blockName,                                                                                                    \
        stringTable}

DWORD GetFileVersionInfoSizeA(LPCSTR lptstrFilename, LPDWORD lpdwHandle);
BOOL GetFileVersionInfoA(LPCSTR lptstrFilename, DWORD dwHandle, DWORD dwLen, LPVOID lpData);
BOOL VerQueryValueA(LPCVOID pBlock, LPCSTR lpSubBlock, LPVOID* lplpBuffer, PUINT puLen);

inline DWORD GetFileVersionInfoSize(LPCSTR f, LPDWORD h) { return GetFileVersionInfoSizeA(f, h); }
inline BOOL GetFileVersionInfo(LPCSTR f, DWORD h, DWORD n, LPVOID d) { return GetFileVersionInfoA(f, h, n, d); }
inline BOOL VerQueryValue(LPCVOID b, LPCSTR s, LPVOID* p, PUINT n) { return VerQueryValueA(b, s, p, n); }
