// The shell's verbs on a document or an address (ShellExecute).
//
// "open" (or no verb) hands the file or address to the desktop's opener,
// xdg-open, or to the program that the environment variable ZYV_SHELL_OPENER
// names (an absolute path; tests give their own), started with the target as
// its one argument and not waited for. Parameters and the folder are passed
// on as the opener's further argument and its current folder. Other verbs are
// not known here. The answer is, as on Windows, a value above 32 when the
// opener was started, else an error value.
#pragma once

#include "win/types.h"

#define SE_ERR_FNF 2
#define SE_ERR_NOASSOC 31
#define SE_ERR_ACCESSDENIED 5

HINSTANCE ShellExecute(HWND hwnd, LPCSTR lpOperation, LPCSTR lpFile, LPCSTR lpParameters, LPCSTR lpDirectory,
                       int nShowCmd);
inline HINSTANCE ShellExecuteA(HWND h, LPCSTR op, LPCSTR file, LPCSTR params, LPCSTR dir, int show) {
    return ShellExecute(h, op, file, params, dir, show);
}
// Whether the answer of ShellExecute says it was done.
inline bool ShellExecuteSucceeded(HINSTANCE h) { return reinterpret_cast<INT_PTR>(h) > 32; }
