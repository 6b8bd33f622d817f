// The program's profile: per-user values of the program in the registry
// (after SetRegistryKey) or in its profile file.
#include <algorithm>
#include <string>

#include "mfc/app.h"
#include "win/profile.h"
#include "win/registry.h"
#include "win/roots.h"

namespace {

// Stores the program's settings as numbers, strings and binary blocks, deciding at each call
// between the registry and an ini file. A non-empty registry key on the application selects
// HKEY_CURRENT_USER; otherwise the private-profile functions work on one file in the user root.
// With key Vendor, profile name App and section View, the registry path is
// Software\Vendor\App\View. The number and string readers return the caller's default when a value
// is missing or of the wrong type. SetRegistryKey belongs before the first read or write, because
// nothing here moves values from the file to the registry.
std::string KeyPath(const CWinApp& app, LPCTSTR section) {
    std::string k = "Software\\";
    k += app.m_pszRegistryKey;
    k += "\\";
    k += app.m_pszProfileName ? app.m_pszProfileName : "";
    if (section && *section) {
        k += "\\";
        k += section;
    }
    return k;
}

// The first name that is set and not empty wins, in the order profile name, application name,
// fixed word, so the file name is not left blank.
std::string IniPath(const CWinApp& app) {
    std::string name = app.m_pszProfileName && *app.m_pszProfileName ? app.m_pszProfileName
                       : app.m_pszAppName && *app.m_pszAppName       ? app.m_pszAppName
                                                                     : "program";
    return zyv::UserRoot() + "/" + name + ".ini";
}

bool UsesRegistry(const CWinApp& app) { return app.m_pszRegistryKey && *app.m_pszRegistryKey; }

}  // namespace

// The text is kept in a member because m_pszRegistryKey is a bare pointer and would dangle once
// the caller's buffer is gone. A null or empty key sends the profile back to the ini file. The
// profile name is filled in only when it is null, so a name set earlier stays.
void CWinApp::SetRegistryKey(LPCTSTR key) {
    m_registryKey = key ? key : "";
    m_pszRegistryKey = m_registryKey.GetString();
    if (!m_pszProfileName) {
        m_profileName = m_pszAppName ? m_pszAppName : (m_pszExeName ? m_pszExeName : "");
        m_pszProfileName = m_profileName.GetString();
    }
}

UINT CWinApp::GetProfileInt(LPCTSTR section, LPCTSTR entry, int def) {
    if (!section || !entry) return static_cast<UINT>(def);
    if (!UsesRegistry(*this)) return GetPrivateProfileIntA(section, entry, def, IniPath(*this).c_str());
    HKEY k = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, KeyPath(*this, section).c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS)
        return static_cast<UINT>(def);
    DWORD value = 0, type = 0, size = sizeof(value);
    LSTATUS st = RegQueryValueExA(k, entry, nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size);
    RegCloseKey(k);
    // Only a four-byte REG_DWORD counts as a number; a longer value already fails in the query
    // because it does not fit. A negative number comes back as its unsigned pattern, so a stored
    // -1 reads as 4294967295 until the caller casts it to int.
    if (st != ERROR_SUCCESS || type != REG_DWORD || size != sizeof(value)) return static_cast<UINT>(def);
    return value;
}

BOOL CWinApp::WriteProfileInt(LPCTSTR section, LPCTSTR entry, int value) {
    if (!section || !entry) return FALSE;
    if (!UsesRegistry(*this))
        return WritePrivateProfileStringA(section, entry, std::to_string(value).c_str(), IniPath(*this).c_str());
    HKEY k = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, KeyPath(*this, section).c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &k,
                        nullptr) != ERROR_SUCCESS)
        return FALSE;
    DWORD v = static_cast<DWORD>(value);
    LSTATUS st = RegSetValueExA(k, entry, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof(v));
    RegCloseKey(k);
    return st == ERROR_SUCCESS ? TRUE : FALSE;
}

CString CWinApp::GetProfileString(LPCTSTR section, LPCTSTR entry, LPCTSTR def) {
    CString fallback(def ? def : "");
    if (!section || !entry) return fallback;
    if (!UsesRegistry(*this)) {
        // One byte is needed for the closing zero, so a string from the file is cut to 4095
        // characters. The registry branch asks for the size first and has no such limit.
        std::string buf(4096, '\0');
        DWORD n = GetPrivateProfileStringA(section, entry, fallback.GetString(), buf.data(),
                                           static_cast<DWORD>(buf.size()), IniPath(*this).c_str());
        buf.resize(n);
        return CString(buf.c_str());
    }
    HKEY k = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, KeyPath(*this, section).c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS)
        return fallback;
    DWORD type = 0, size = 0;
    LSTATUS st = RegQueryValueExA(k, entry, nullptr, &type, nullptr, &size);
    std::string buf;
    if (st == ERROR_SUCCESS && type == REG_SZ) {
        // The extra zero byte keeps the text terminated even if the value was stored without its
        // own closing zero: three stored bytes get a buffer of four.
        buf.assign(size + 1, '\0');
        st = RegQueryValueExA(k, entry, nullptr, &type, reinterpret_cast<LPBYTE>(buf.data()), &size);
    }
    RegCloseKey(k);
    if (st != ERROR_SUCCESS || type != REG_SZ) return fallback;
    return CString(buf.c_str());
}

// A null entry removes the whole section and a null value removes one entry. The private-profile
// call already gives null these meanings; the registry branch has to build them from separate
// delete calls.
BOOL CWinApp::WriteProfileString(LPCTSTR section, LPCTSTR entry, LPCTSTR value) {
    if (!section) return FALSE;
    if (!UsesRegistry(*this)) return WritePrivateProfileStringA(section, entry, value, IniPath(*this).c_str());
    if (!entry) {
        // No entry: the whole section goes.
        LSTATUS st = RegDeleteTreeA(HKEY_CURRENT_USER, KeyPath(*this, section).c_str());
        // A section that was not there is already in the wanted state, so not found counts as
        // success.
        return st == ERROR_SUCCESS || st == ERROR_FILE_NOT_FOUND ? TRUE : FALSE;
    }
    HKEY k = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, KeyPath(*this, section).c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &k,
                        nullptr) != ERROR_SUCCESS)
        return FALSE;
    LSTATUS st;
    if (!value) st = RegDeleteValueA(k, entry);
    else
        st = RegSetValueExA(k, entry, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                            static_cast<DWORD>(strlen(value) + 1));
    RegCloseKey(k);
    // Not found is a success only when deleting; the same code from a write is still a failure.
    return st == ERROR_SUCCESS || (!value && st == ERROR_FILE_NOT_FOUND) ? TRUE : FALSE;
}

// On success the caller owns the array and releases it with delete[]. Both outputs are cleared
// first, so they are null and zero after FALSE, and neither pointer may be null. An empty registry
// value still gets a one-byte array with a count of zero.
BOOL CWinApp::GetProfileBinary(LPCTSTR section, LPCTSTR entry, LPBYTE* ppData, UINT* pBytes) {
    *ppData = nullptr;
    *pBytes = 0;
    if (!section || !entry) return FALSE;
    std::string bytes;
    if (!UsesRegistry(*this)) {
        // The text is limited to 4095 letters, which makes 2047 bytes the largest block read from
        // the file. A longer one is cut to an odd length and refused by the test below.
        char text[4096] = {};
        GetPrivateProfileStringA(section, entry, "", text, sizeof text, IniPath(*this).c_str());
        const std::string hex = text;
        if (hex.empty() || hex.size() % 2) return FALSE;
        for (size_t i = 0; i < hex.size(); i += 2) {
            auto nibble = [](char c) { return c >= 'A' && c <= 'P' ? c - 'A' : -1; };
            // The high half comes first, as WriteProfileBinary puts it: 0x4F is stored as EP, and
            // E gives 4, P gives 15, so 4 << 4 | 15 is 0x4F again. A letter outside A to P rejects
            // the whole value.
            const int hi = nibble(hex[i]), lo = nibble(hex[i + 1]);
            if (hi < 0 || lo < 0) return FALSE;
            bytes += static_cast<char>(hi << 4 | lo);
        }
    } else {
        HKEY k = nullptr;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, KeyPath(*this, section).c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS)
            return FALSE;
        DWORD type = 0, size = 0;
        LSTATUS st = RegQueryValueExA(k, entry, nullptr, &type, nullptr, &size);
        if (st == ERROR_SUCCESS && type == REG_BINARY) {
            bytes.resize(size);
            st = RegQueryValueExA(k, entry, nullptr, &type, reinterpret_cast<LPBYTE>(bytes.data()), &size);
        }
        RegCloseKey(k);
        if (st != ERROR_SUCCESS || type != REG_BINARY) return FALSE;
    }
    *ppData = new BYTE[bytes.size() ? bytes.size() : 1];
    std::copy(bytes.begin(), bytes.end(), *ppData);
    *pBytes = static_cast<UINT>(bytes.size());
    return TRUE;
}

BOOL CWinApp::WriteProfileBinary(LPCTSTR section, LPCTSTR entry, LPBYTE data, UINT bytes) {
    if (!section || !entry) return FALSE;
    if (!UsesRegistry(*this)) {
        // The class library's own hexadecimal form: one letter 'A'..'P' per half byte.
        std::string hex;
        for (UINT i = 0; i < bytes; ++i) {
            hex += static_cast<char>('A' + (data[i] >> 4));
            hex += static_cast<char>('A' + (data[i] & 0xF));
        }
        return WritePrivateProfileStringA(section, entry, hex.c_str(), IniPath(*this).c_str());
    }
    HKEY k = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, KeyPath(*this, section).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k,
                        nullptr) != ERROR_SUCCESS)
        return FALSE;
    LSTATUS st = RegSetValueExA(k, entry, 0, REG_BINARY, data, bytes);
    RegCloseKey(k);
    return st == ERROR_SUCCESS;
}
