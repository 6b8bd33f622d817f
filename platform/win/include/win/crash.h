// Unhandled exceptions (fatal signals) and crash dump files.
//
// SetUnhandledExceptionFilter installs a handler for SIGSEGV, SIGBUS, SIGFPE,
// SIGILL and SIGABRT that calls the filter with the fault described as an
// exception (EXCEPTION_ACCESS_VIOLATION, ...). EXCEPTION_EXECUTE_HANDLER ends
// the process with the exception code's low byte; EXCEPTION_CONTINUE_SEARCH
// passes the signal on to the handler that was installed before (the
// sanitizers' reports, or the default action: the process dies of the signal),
// so nothing is swallowed; EXCEPTION_CONTINUE_EXECUTION returns from the
// signal. A null filter removes the handler and puts the earlier ones back.
#pragma once

#include "win/types.h"

#define EXCEPTION_EXECUTE_HANDLER 1
#define EXCEPTION_CONTINUE_SEARCH 0
#define EXCEPTION_CONTINUE_EXECUTION (-1)

#define EXCEPTION_ACCESS_VIOLATION ((DWORD)0xC0000005L)
#define EXCEPTION_DATATYPE_MISALIGNMENT ((DWORD)0x80000002L)
#define EXCEPTION_ILLEGAL_INSTRUCTION ((DWORD)0xC000001DL)
#define EXCEPTION_INT_DIVIDE_BY_ZERO ((DWORD)0xC0000094L)
#define EXCEPTION_FLT_INVALID_OPERATION ((DWORD)0xC0000090L)
#define STATUS_FATAL_APP_EXIT ((DWORD)0x40000015L)

#define EXCEPTION_MAXIMUM_PARAMETERS 15
struct EXCEPTION_RECORD {
    DWORD ExceptionCode;
    DWORD ExceptionFlags;
    EXCEPTION_RECORD* ExceptionRecord;
    PVOID ExceptionAddress;
    DWORD NumberParameters;
    ULONG_PTR ExceptionInformation[EXCEPTION_MAXIMUM_PARAMETERS];
};
typedef EXCEPTION_RECORD* PEXCEPTION_RECORD;

// ContextRecord points at the signal's machine context (ucontext_t).
struct EXCEPTION_POINTERS {
    PEXCEPTION_RECORD ExceptionRecord;
    PVOID ContextRecord;
};
typedef EXCEPTION_POINTERS* PEXCEPTION_POINTERS;
typedef EXCEPTION_POINTERS* LPEXCEPTION_POINTERS;

typedef LONG(WINAPI* PTOP_LEVEL_EXCEPTION_FILTER)(EXCEPTION_POINTERS* ExceptionInfo);
typedef PTOP_LEVEL_EXCEPTION_FILTER LPTOP_LEVEL_EXCEPTION_FILTER;

LPTOP_LEVEL_EXCEPTION_FILTER SetUnhandledExceptionFilter(LPTOP_LEVEL_EXCEPTION_FILTER lpTopLevelExceptionFilter);

namespace zyv {

// What a crash dump holds beyond the exception, the registers and the stack
// trace of the crashing thread.
enum CrashDumpKind {
    CrashDumpNormal = 0,          // exception, registers, stack trace
    CrashDumpWithDataSegs = 1,    // ... and the memory map
    CrashDumpWithFullMemory = 2,  // ... and the memory map and the threads of the process
};

// Writes a text crash dump to `path` (created anew, 0600). Safe inside a
// signal handler: no allocation, only system calls. False when the file
// cannot be created.
bool WriteCrashDump(const char* path, const EXCEPTION_POINTERS* info, CrashDumpKind kind);

}  // namespace zyv
