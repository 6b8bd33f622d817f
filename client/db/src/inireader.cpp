/*
 * Looks up one value of an INI file and cuts it back to a whole UTF-8 character.
 */
#include <clientdb/inireader.h>

#include <win/profile.h>

CString CIniReader::GetString(const CString& key, const CString& section) {
    char buf[255] = {};
    DWORD n =
        GetPrivateProfileStringA(section.GetString(), key.GetString(), "", buf, sizeof buf, m_strFileName.GetString());
    // A value cut by the buffer may end inside a character: drop its first bytes.
    if (n == sizeof buf - 1) {
        // Steps back over continuation bytes to the lead byte. A value ending in E2 82 has two of
        // three bytes, so both go.
        DWORD start = n;
        while (start > 0 && (static_cast<unsigned char>(buf[start - 1]) & 0xC0) == 0x80) --start;
        if (start > 0 && static_cast<unsigned char>(buf[start - 1]) >= 0xC0) {
            unsigned char lead = static_cast<unsigned char>(buf[start - 1]);
            DWORD need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
            if (n - (start - 1) < need) n = start - 1;
        }
        buf[n] = 0;
    }
    m_lRetValue = n;
    return CString(buf);
}
