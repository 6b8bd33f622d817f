// Reading values of an INI file (the product information file).
#pragma once

#include <mfc/cstring.h>
#include <win/types.h>

class CIniReader {
public:
    void SetFileName(const CString& fileName) { m_strFileName = fileName; }
    // The value of key in section; "" when the file, the section or the key is
    // missing. A value longer than 254 bytes is cut to 254 (at a character
    // boundary).
    CString GetString(const CString& key, const CString& section);
    // Length of the last value read.
    DWORD GetLastLength() const { return m_lRetValue; }

private:
    CString m_strFileName;
    DWORD m_lRetValue = 0;
};
