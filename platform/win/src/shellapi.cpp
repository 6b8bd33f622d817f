/*
 * Starts the desktop's opener program as a child process on the given file and reports the outcome
 * as a HINSTANCE-style code. ShellExecute validates the request, asks Opener for a program, then
 * fills a ProcessStart.
 */
#include "win/shellapi.h"

#include "win/error.h"
#include "win/process.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

namespace {

HINSTANCE Answer(INT_PTR v) { return reinterpret_cast<HINSTANCE>(v); }

std::string Opener() {
    if (const char* own = std::getenv("ZYV_SHELL_OPENER"); own && *own) return own;
    for (const char* path : {"/usr/bin/xdg-open", "/bin/xdg-open", "/usr/local/bin/xdg-open"})
        if (::access(path, X_OK) == 0) return path;
    return std::string();
}

}  // namespace

HINSTANCE ShellExecute(HWND, LPCSTR lpOperation, LPCSTR lpFile, LPCSTR lpParameters, LPCSTR lpDirectory, int nShowCmd) {
    if (!lpFile || !*lpFile) return Answer(SE_ERR_FNF);
    if (lpOperation && *lpOperation && std::strcmp(lpOperation, "open") != 0) return Answer(SE_ERR_NOASSOC);
    std::string opener = Opener();
    // An override from ZYV_SHELL_OPENER reaches this point unchecked; a relative one is refused
    // here.
    if (opener.empty() || opener[0] != '/') return Answer(SE_ERR_NOASSOC);
    zyv::ProcessStart start;
    start.path = opener;
    start.args.push_back(lpFile);
    // The whole parameter string becomes one argument; it is not split at blanks.
    if (lpParameters && *lpParameters) start.args.push_back(lpParameters);
    if (lpDirectory && *lpDirectory) start.currentDir = lpDirectory;
    start.showWindow = nShowCmd;
    HANDLE h = zyv::StartProcess(start);
    if (!h) return Answer(SE_ERR_ACCESSDENIED);
    // The opener runs on its own; its end is not waited for.
    CloseHandle(h);
    // Callers of ShellExecute take values above 32 as success.
    return Answer(33);
}
