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
    UnsupportedGdiplusVersion = 17,
    GdiplusNotInitialized = 18,
};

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
    NotificationHookProc NotificationHook;
    NotificationUnhookProc NotificationUnhook;
};

}  // namespace Gdiplus

// Version 1 only; a null token or input is InvalidParameter; with
// SuppressBackgroundThread an output record is required.
Gdiplus::Status GdiplusStartup(ULONG_PTR* token, const Gdiplus::GdiplusStartupInput* input,
                               Gdiplus::GdiplusStartupOutput* output);
// An unknown token is ignored.
void GdiplusShutdown(ULONG_PTR token);
// The number of tokens handed out and not yet shut down.
int ZyvGdiplusTokenCount();
