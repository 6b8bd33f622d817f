// The version record of a module or file (see win/version.h for how a module
// carries one) and packed version numbers.
#pragma once

#include "mfc/afx.h"

class CModVersion {
public:
    CModVersion();
    CModVersion(char* fileName, const char* block, const char* valueName);
    CModVersion(HINSTANCE module, const char* block, const char* valueName);
    CModVersion(const CModVersion&) = default;
    CModVersion& operator=(const CModVersion&) = default;

    void GetVersionInfo(char* fileName, const char* block, const char* valueName);
    void GetVersionInfo(HINSTANCE module, const char* block, const char* valueName);
    CString GetVersion() const { return m_strValue; }
    CString GetFileVersion() const { return m_strFileVersion; }
    CString GetProductVersion() const { return m_strProductVersion; }
    void SetReleaseModule() { m_bRelease = TRUE; }
    int IsReleaseModule() const { return m_bRelease; }
    // "a,b,c,d" packed as a<<24 | b<<16 | c<<8 | d (low eight bits of each),
    // ANDed with mask.
    static DWORD ConvVersion(CString version, DWORD mask);

protected:
    CString m_strValue;
    CString m_strFileVersion;
    CString m_strProductVersion;
    BOOL m_bRelease;
};
