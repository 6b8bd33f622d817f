// COM, OLE and GDI+ start-up on Linux.
//
// There is no component runtime here; what the system relies on is the
// bookkeeping: COM initialisation belongs to a thread and is counted per
// thread (the first CoInitializeEx of a thread answers S_OK, later ones with
// the same model S_FALSE, one with another model RPC_E_CHANGED_MODE and no
// count), every successful call is matched by one CoUninitialize.
// GdiplusStartup hands out a token that GdiplusShutdown takes back; GDI+
// counts as started while any token is out.
#pragma once

#include <win/types.h>

#define COINIT_MULTITHREADED 0x0
#define COINIT_APARTMENTTHREADED 0x2
#define COINIT_DISABLE_OLE1DDE 0x4
#define COINIT_SPEED_OVER_MEMORY 0x8

#define RPC_E_CHANGED_MODE ((HRESULT)0x80010106L)
#define CO_E_NOTINITIALIZED ((HRESULT)0x800401F0L)

HRESULT CoInitializeEx(LPVOID reserved, DWORD coInit);
HRESULT CoInitialize(LPVOID reserved);
void CoUninitialize();
HRESULT OleInitialize(LPVOID reserved);
void OleUninitialize();

// The calling thread's COM initialisation count (0 when COM is not
// initialised on it) and the model of its first initialisation.
int ZyvComInitCount();
DWORD ZyvComInitModel();

namespace Gdiplus {

enum Status {
    Ok = 0,
    GenericError = 1,
    InvalidParameter = 2,
    OutOfMemory = 3,
    ObjectBusy = 4,
    InsufficientBuffer = 5,
    NotImplemented = 6,
    Win32Error = 7,  // the reason is in GetLastError
    WrongState = 8,
    Aborted = 9,
    FileNotFound = 10,
    ValueOverflow = 11,
    AccessDenied = 12,
    UnknownImageFormat = 13,
    FontFamilyNotFound = 14,
    FontStyleNotFound = 15,
    NotTrueTypeFont = 16,
    UnsupportedGdiplusVersion = 17,
    GdiplusNotInitialized = 18,
};
typedef Status GpStatus;

typedef void(WINAPI* DebugEventProc)(int level, char* message);

struct GdiplusStartupInput {
    uint32_t GdiplusVersion = 1;
    DebugEventProc DebugEventCallback = nullptr;
    BOOL SuppressBackgroundThread = FALSE;
    BOOL SuppressExternalCodecs = FALSE;
};

typedef Status(WINAPI* NotificationHookProc)(ULONG_PTR* token);
typedef void(WINAPI* NotificationUnhookProc)(ULONG_PTR token);

struct GdiplusStartupOutput {
    NotificationHookProc NotificationHook = nullptr;
    NotificationUnhookProc NotificationUnhook = nullptr;
};

// Version 1 only; a null token or input is InvalidParameter; with
// SuppressBackgroundThread an output record is required. The picture calls
// (mfc/gdiplus.h) work while any token is out.
Status GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput* input, GdiplusStartupOutput* output);
// An unknown token is ignored.
void GdiplusShutdown(ULONG_PTR token);

}  // namespace Gdiplus

using Gdiplus::GdiplusShutdown;
using Gdiplus::GdiplusStartup;

// The number of tokens handed out and not yet shut down.
int ZyvGdiplusTokenCount();
