// Basic Windows data types, handles, structures and macros, on Linux.
//
// The 32-bit types (DWORD, LONG, ...) are 32 bits wide here too, never `long`.
// Wide characters in records are char16_t. Text is UTF-8 everywhere, so the
// "T" types are narrow.
#pragma once

#include <cstddef>
#include <cstdint>

// ---- integers -------------------------------------------------------------
typedef int BOOL;
typedef unsigned char BYTE;
typedef uint8_t UCHAR;
typedef char CHAR;
typedef uint16_t WORD;
typedef int16_t SHORT;
typedef uint16_t USHORT;
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef int INT;
typedef unsigned int UINT;
typedef int64_t LONGLONG;
typedef uint64_t ULONGLONG;
typedef uint64_t DWORD64;
typedef uint64_t QWORD;
typedef intptr_t INT_PTR;
typedef uintptr_t UINT_PTR;
typedef intptr_t LONG_PTR;
typedef uintptr_t ULONG_PTR;
typedef uintptr_t DWORD_PTR;
typedef size_t SIZE_T;
typedef ptrdiff_t SSIZE_T;
typedef float FLOAT;
typedef double DOUBLE;
typedef BYTE BOOLEAN;

static_assert(sizeof(DWORD) == 4 && sizeof(LONG) == 4 && sizeof(WORD) == 2, "Windows integer sizes");

typedef UINT_PTR WPARAM;
typedef LONG_PTR LPARAM;
typedef LONG_PTR LRESULT;
typedef DWORD COLORREF;
typedef WORD ATOM;
typedef LONG HRESULT;

// ---- characters and strings ----------------------------------------------
typedef char16_t WCHAR;
typedef char TCHAR;
typedef char* LPSTR;
typedef const char* LPCSTR;
typedef char* LPTSTR;
typedef const char* LPCTSTR;
typedef WCHAR* LPWSTR;
typedef const WCHAR* LPCWSTR;
typedef char* PSTR;
typedef const char* PCSTR;

// ---- pointers -------------------------------------------------------------
typedef void* LPVOID;
typedef void* PVOID;
typedef const void* LPCVOID;
typedef BYTE* LPBYTE;
typedef BYTE* PBYTE;
typedef WORD* LPWORD;
typedef DWORD* LPDWORD;
typedef DWORD* PDWORD;
typedef LONG* LPLONG;
typedef LONG* PLONG;
typedef BOOL* LPBOOL;
typedef INT* LPINT;
typedef UINT* LPUINT;
typedef UINT* PUINT;

// ---- values ---------------------------------------------------------------
#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif
#ifndef NULL
#define NULL nullptr
#endif

#define MAX_PATH 260
#define INFINITE 0xFFFFFFFFu

#define WINAPI
#define CALLBACK
#define APIENTRY
#define PASCAL
#define __stdcall
#define __cdecl
#define IN
#define OUT
#define OPTIONAL

#define _T(x) x
#define TEXT(x) x

// ---- kernel object handles ------------------------------------------------
// A HANDLE designates a kernel object of platform/win (event, thread, mutex,
// semaphore, socket event, file, ...). It is an opaque pointer as on Windows.
typedef void* HANDLE;
typedef HANDLE* LPHANDLE;
#define INVALID_HANDLE_VALUE ((HANDLE)(LONG_PTR)-1)

// Opaque handles of the user-interface and system layers: distinct pointer
// types, so that one kind is never passed where another is expected.
#define ZYV_DECLARE_HANDLE(name) \
    struct name##__ {            \
        int unused;              \
    };                           \
    typedef struct name##__* name

ZYV_DECLARE_HANDLE(HINSTANCE);
typedef HINSTANCE HMODULE;
ZYV_DECLARE_HANDLE(HKEY);
typedef HKEY* PHKEY;
ZYV_DECLARE_HANDLE(HDC);
ZYV_DECLARE_HANDLE(HGDIOBJ__);
typedef HGDIOBJ__ HGDIOBJ;
ZYV_DECLARE_HANDLE(HBITMAP);
ZYV_DECLARE_HANDLE(HBRUSH);
ZYV_DECLARE_HANDLE(HPEN);
ZYV_DECLARE_HANDLE(HFONT);
ZYV_DECLARE_HANDLE(HRGN);
ZYV_DECLARE_HANDLE(HPALETTE);
ZYV_DECLARE_HANDLE(HICON);
typedef HICON HCURSOR;
ZYV_DECLARE_HANDLE(HMENU);
ZYV_DECLARE_HANDLE(HACCEL);
ZYV_DECLARE_HANDLE(HMONITOR);
ZYV_DECLARE_HANDLE(HIMAGELIST);
ZYV_DECLARE_HANDLE(HTREEITEM);
ZYV_DECLARE_HANDLE(HGLOBAL__);
typedef HGLOBAL__ HGLOBAL;
typedef HGLOBAL HLOCAL;
typedef HANDLE HHOOK;

// ---- window handles -------------------------------------------------------
// A window handle is a distinct 32-bit value (top bit clear): the owning
// process's slot and a per-process counter, never reused, so that a stale
// handle is recognised. It is printed with %u and converted to and from its
// number only through HwndToValue / HwndFromValue.
struct HWND {
    uint32_t v = 0;
    constexpr HWND() = default;
    constexpr HWND(std::nullptr_t) {}
    constexpr explicit operator bool() const { return v != 0; }
    constexpr bool operator!() const { return v == 0; }
    friend constexpr bool operator==(HWND a, HWND b) { return a.v == b.v; }
    friend constexpr bool operator==(HWND a, std::nullptr_t) { return a.v == 0; }
    friend constexpr bool operator<(HWND a, HWND b) { return a.v < b.v; }
};
static_assert(sizeof(HWND) == 4, "HWND is 32 bits");
constexpr uint32_t HwndToValue(HWND h) { return h.v; }
constexpr HWND HwndFromValue(uint32_t value) {
    HWND h;
    h.v = value & 0x7FFFFFFFu;
    return h;
}
#define HWND_DESKTOP HWND()

// ---- sockets --------------------------------------------------------------
typedef int SOCKET;
#define INVALID_SOCKET (-1)
#define SOCKET_ERROR (-1)

// ---- structures -----------------------------------------------------------
struct POINT {
    LONG x;
    LONG y;
};
typedef POINT* LPPOINT;
struct SIZE {
    LONG cx;
    LONG cy;
};
typedef SIZE* LPSIZE;
struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};
typedef RECT* LPRECT;
typedef const RECT* LPCRECT;

// A window's placement as GetWindowPlacement gives it (44 bytes).
struct WINDOWPLACEMENT {
    UINT length;
    UINT flags;
    UINT showCmd;
    POINT ptMinPosition;
    POINT ptMaxPosition;
    RECT rcNormalPosition;
};
typedef WINDOWPLACEMENT* LPWINDOWPLACEMENT;
struct POINTS {
    SHORT x;
    SHORT y;
};

struct SYSTEMTIME {
    WORD wYear;
    WORD wMonth;
    WORD wDayOfWeek;
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
};
typedef SYSTEMTIME* LPSYSTEMTIME;
static_assert(sizeof(SYSTEMTIME) == 16, "SYSTEMTIME layout");

// 100-nanosecond intervals since 1601-01-01 UTC.
struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};
typedef FILETIME* LPFILETIME;

union LARGE_INTEGER {
    struct {
        DWORD LowPart;
        LONG HighPart;
    } u;
    LONGLONG QuadPart;
};
union ULARGE_INTEGER {
    struct {
        DWORD LowPart;
        DWORD HighPart;
    } u;
    ULONGLONG QuadPart;
};

struct SECURITY_ATTRIBUTES {
    DWORD nLength;
    LPVOID lpSecurityDescriptor;
    BOOL bInheritHandle;
};
typedef SECURITY_ATTRIBUTES* LPSECURITY_ATTRIBUTES;

struct GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};
static_assert(sizeof(GUID) == 16, "GUID layout");
typedef GUID CLSID;
typedef GUID IID;

// Device-independent bitmap headers (file and info), in their stored layout.
#pragma pack(push, 2)
struct BITMAPFILEHEADER {
    WORD bfType;
    DWORD bfSize;
    WORD bfReserved1;
    WORD bfReserved2;
    DWORD bfOffBits;
};
#pragma pack(pop)
static_assert(sizeof(BITMAPFILEHEADER) == 14, "BITMAPFILEHEADER layout");
struct BITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    LONG biHeight;
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40, "BITMAPINFOHEADER layout");
typedef BITMAPINFOHEADER* LPBITMAPINFOHEADER;
#ifndef BI_RGB
#define BI_RGB 0L
#endif

// ---- macros ---------------------------------------------------------------
#define MAKEWORD(a, b) ((WORD)(((BYTE)((DWORD_PTR)(a)&0xff)) | ((WORD)((BYTE)((DWORD_PTR)(b)&0xff))) << 8))
#define MAKELONG(a, b) ((LONG)(((WORD)((DWORD_PTR)(a)&0xffff)) | ((DWORD)((WORD)((DWORD_PTR)(b)&0xffff))) << 16))
#define LOWORD(l) ((WORD)((DWORD_PTR)(l)&0xffff))
#define HIWORD(l) ((WORD)((DWORD_PTR)(l) >> 16 & 0xffff))
#define LOBYTE(w) ((BYTE)((DWORD_PTR)(w)&0xff))
#define HIBYTE(w) ((BYTE)((DWORD_PTR)(w) >> 8 & 0xff))
#define MAKEWPARAM(l, h) ((WPARAM)(DWORD)MAKELONG(l, h))
#define MAKELPARAM(l, h) ((LPARAM)(DWORD)MAKELONG(l, h))
#define MAKELRESULT(l, h) ((LRESULT)(DWORD)MAKELONG(l, h))
#define GET_X_LPARAM(lp) ((int)(short)LOWORD(lp))
#define GET_Y_LPARAM(lp) ((int)(short)HIWORD(lp))

#define RGB(r, g, b) ((COLORREF)(((BYTE)(r) | ((WORD)((BYTE)(g)) << 8)) | (((DWORD)(BYTE)(b)) << 16)))
#define GetRValue(rgb) (LOBYTE(rgb))
#define GetGValue(rgb) (LOBYTE(((WORD)(rgb)) >> 8))
#define GetBValue(rgb) (LOBYTE((rgb) >> 16))

#define S_OK ((HRESULT)0)
#define S_FALSE ((HRESULT)1)
#define E_FAIL ((HRESULT)0x80004005L)
#define E_NOTIMPL ((HRESULT)0x80004001L)
#define E_OUTOFMEMORY ((HRESULT)0x8007000EL)
#define E_INVALIDARG ((HRESULT)0x80070057L)
#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
#define FAILED(hr) (((HRESULT)(hr)) < 0)

// min and max are not macros here: use std::min and std::max.
#define UNREFERENCED_PARAMETER(p) ((void)(p))
