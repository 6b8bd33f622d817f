/*
 * Reads the version resource of a file or loaded module into strings, and packs a comma-separated
 * version into one DWORD. The module overload only finds the file name and hands over to the file
 * overload. A failed lookup leaves the matching string as it was.
 */
#include "zyvcommon/ModVersion.h"

#include "zyvcommon/Token.h"
#include "win/files.h"
#include "win/version.h"

#include <cstdlib>
#include <vector>

CModVersion::CModVersion() : m_bRelease(FALSE) {}

CModVersion::CModVersion(char* fileName, const char* block, const char* valueName) : m_bRelease(FALSE) {
    GetVersionInfo(fileName, block, valueName);
}

CModVersion::CModVersion(HINSTANCE module, const char* block, const char* valueName) : m_bRelease(FALSE) {
    GetVersionInfo(module, block, valueName);
}

void CModVersion::GetVersionInfo(char* fileName, const char* block, const char* valueName) {
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeA(fileName, &handle);
    if (size == 0) return;
    std::vector<char> data(size);
    if (!GetFileVersionInfoA(fileName, handle, size, data.data())) return;
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT len = 0;
    if (VerQueryValueA(data.data(), "\\", reinterpret_cast<LPVOID*>(&fixed), &len) && fixed) {
        // Each DWORD holds two 16-bit parts, high word first: MS 0x00010002 and LS 0x00030004 give
        // "1,2,3,4". The commas are the separator ConvVersion splits at.
        m_strProductVersion.Format("%u,%u,%u,%u", HIWORD(fixed->dwProductVersionMS), LOWORD(fixed->dwProductVersionMS),
                                   HIWORD(fixed->dwProductVersionLS), LOWORD(fixed->dwProductVersionLS));
        m_strFileVersion.Format("%u,%u,%u,%u", HIWORD(fixed->dwFileVersionMS), LOWORD(fixed->dwFileVersionMS),
                                HIWORD(fixed->dwFileVersionLS), LOWORD(fixed->dwFileVersionLS));
    }
    if (block && valueName) {
        CString path = CString("\\StringFileInfo\\") + block + "\\" + valueName;
        char* text = nullptr;
        if (VerQueryValueA(data.data(), path, reinterpret_cast<LPVOID*>(&text), &len) && text) m_strValue = text;
    }
}

void CModVersion::GetVersionInfo(HINSTANCE module, const char* block, const char* valueName) {
    if (!module) return;
    char name[MAX_PATH + 1] = {};
    if (GetModuleFileNameA(module, name, MAX_PATH) == 0) return;
    GetVersionInfo(name, block, valueName);
}

// Packs up to four parts, the first into the top byte: "1,2,3,4" gives 0x01020304, and mask
// 0xFFFF0000 leaves 0x01020000. Only the low 8 bits of a part survive, so 256 counts as 0. The
// first empty token ends the loop and the remaining bytes stay 0.
DWORD CModVersion::ConvVersion(CString version, DWORD mask) {
    CTokenStringA tokens(version, ",");
    DWORD packed = 0;
    for (int part = 0; part < 4; ++part) {
        CString token = tokens.GetNext();
        if (token.IsEmpty()) break;
        DWORD v = static_cast<DWORD>(std::strtoul(token, nullptr, 10)) & 0xFFu;
        packed |= v << (24 - 8 * part);
    }
    return packed & mask;
}
