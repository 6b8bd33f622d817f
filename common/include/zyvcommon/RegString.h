// Registry value wrappers: each object is bound to one registry value, reads
// it when made, caches it, and writes it back when a new value is assigned.
// CRegEnum lists the subkeys and values of one key.
//
// Key text: "path\to\key\ValueName". The CString family drops leading
// backslashes and trims the name; the standard-string family splits at the
// last backslash without trimming (a text without one is both path and name).
#pragma once

#include "mfc/afx.h"
#include "win/registry.h"

#include <string>

class CRegBase {
public:
    CRegBase();
    virtual ~CRegBase() = default;
    // Deletes the named value in the key path; the registry's result code.
    LONG removeValue();
    // Deletes the key path with all its subkeys; the registry's result code.
    DWORD removeKey();

protected:
    void SplitKey(const CString& key);

    HKEY m_base;
    HKEY m_hKey;
    CString m_key;   // value name
    CString m_path;  // key path
};

class CRegStdBase {
public:
    CRegStdBase();
    virtual ~CRegStdBase() = default;
    LONG removeValue();
    DWORD removeKey();

protected:
    void SplitKey(const std::string& key);

    HKEY m_base;
    HKEY m_hKey;
    std::string m_key;
    std::string m_path;
};

class CRegDWORD : public CRegBase {
public:
    CRegDWORD();
    CRegDWORD(const CString& key, DWORD def = 0, BOOL force = FALSE, HKEY base = HKEY_CURRENT_USER);
    DWORD read();
    void write();
    operator DWORD();
    CRegDWORD& operator=(DWORD d);
    CRegDWORD& operator+=(DWORD d) { return *this = *this + d; }
    CRegDWORD& operator-=(DWORD d) { return *this = *this - d; }
    CRegDWORD& operator*=(DWORD d) { return *this = *this * d; }
    CRegDWORD& operator/=(DWORD d) { return *this = *this / d; }
    CRegDWORD& operator%=(DWORD d) { return *this = *this % d; }
    CRegDWORD& operator<<=(DWORD d) { return *this = *this << d; }
    CRegDWORD& operator>>=(DWORD d) { return *this = *this >> d; }
    CRegDWORD& operator&=(DWORD d) { return *this = *this & d; }
    CRegDWORD& operator|=(DWORD d) { return *this = *this | d; }
    CRegDWORD& operator^=(DWORD d) { return *this = *this ^ d; }
    BOOL IsRead() const { return m_read; }

protected:
    DWORD m_value;
    DWORD m_defaultvalue;
    BOOL m_read;
    BOOL m_force;
};

class CRegString : public CRegBase {
public:
    CRegString();
    CRegString(const CString& key, const CString& def = CString(), BOOL force = FALSE, HKEY base = HKEY_CURRENT_USER);
    CString read();
    void write();
    operator CString();
    CRegString& operator=(const CString& s);
    CRegString& operator+=(const CString& s) { return *this = (CString) * this + s; }
    BOOL IsRead() const { return m_read; }

protected:
    CString m_value;
    CString m_defaultvalue;
    BOOL m_read;
    BOOL m_force;
};

// The key's unnamed (default) value: the whole key text names the key.
class CRegDefString : public CRegString {
public:
    CRegDefString() = default;
    CRegDefString(const CString& key, const CString& def = CString(), BOOL force = FALSE,
                  HKEY base = HKEY_CURRENT_USER);
    CRegDefString& operator=(const CString& s) {
        CRegString::operator=(s);
        return *this;
    }
};

class CRegStdString : public CRegStdBase {
public:
    CRegStdString();
    CRegStdString(const std::string& key, const std::string& def = std::string(), BOOL force = FALSE,
                  HKEY base = HKEY_CURRENT_USER);
    std::string read();
    void write();
    operator std::string();
    // Valid until the next operation on the wrapper.
    operator const char*();
    CRegStdString& operator=(const std::string& s);
    CRegStdString& operator+=(const std::string& s) { return *this = (std::string) * this + s; }
    BOOL IsRead() const { return m_read; }

protected:
    std::string m_value;
    std::string m_defaultvalue;
    BOOL m_read;
    BOOL m_force;
    std::string m_text;  // behind operator const char*
};

class CRegDefStdString : public CRegStdString {
public:
    CRegDefStdString() = default;
    CRegDefStdString(const std::string& key, const std::string& def = std::string(), BOOL force = FALSE,
                     HKEY base = HKEY_CURRENT_USER);
    CRegDefStdString& operator=(const std::string& s) {
        CRegStdString::operator=(s);
        return *this;
    }
};

class CRegStdWORD : public CRegStdBase {
public:
    CRegStdWORD();
    CRegStdWORD(const std::string& key, DWORD def = 0, BOOL force = FALSE, HKEY base = HKEY_CURRENT_USER);
    DWORD read();
    void write();
    operator DWORD();
    CRegStdWORD& operator=(DWORD d);
    CRegStdWORD& operator+=(DWORD d) { return *this = *this + d; }
    CRegStdWORD& operator-=(DWORD d) { return *this = *this - d; }
    CRegStdWORD& operator*=(DWORD d) { return *this = *this * d; }
    CRegStdWORD& operator/=(DWORD d) { return *this = *this / d; }
    CRegStdWORD& operator%=(DWORD d) { return *this = *this % d; }
    CRegStdWORD& operator<<=(DWORD d) { return *this = *this << d; }
    CRegStdWORD& operator>>=(DWORD d) { return *this = *this >> d; }
    CRegStdWORD& operator&=(DWORD d) { return *this = *this & d; }
    CRegStdWORD& operator|=(DWORD d) { return *this = *this | d; }
    CRegStdWORD& operator^=(DWORD d) { return *this = *this ^ d; }
    BOOL IsRead() const { return m_read; }

protected:
    DWORD m_value;
    DWORD m_defaultvalue;
    BOOL m_read;
    BOOL m_force;
};

class CRegEnum : public CRegBase {
public:
    CRegEnum(const CString& key, HKEY base = HKEY_CURRENT_USER);
    virtual ~CRegEnum();
    CRegEnum(const CRegEnum&) = delete;
    CRegEnum& operator=(const CRegEnum&) = delete;
    DWORD GetCountKey();
    DWORD GetCountValue();
    CString GetKeyName(DWORD index);
    CString GetValueName(DWORD index, DWORD* type);

protected:
    DWORD m_dwKeys;
    DWORD m_dwMaxKeyLen;
    DWORD m_dwValues;
    DWORD m_dwMaxValueLen;
};
