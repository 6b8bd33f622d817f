/*
 * Wraps single registry values as objects: numbers and strings that read on conversion, cache the
 * result and write through on assignment, in one family built on CString and one on std::string. A
 * constructor with a key splits it into path and value name, then reads; read() returns the
 * default when the value cannot be had, and write() marks the cache as valid once the store
 * succeeds. The helpers open and close the key within each call. CRegEnum differs: it holds its
 * key open for its whole life to list subkey and value names.
 */
#include "zyvcommon/RegString.h"

#include <vector>

namespace {

// Reads a value's stored bytes (any type). False when the key or the value
// cannot be read.
bool ReadBytes(HKEY base, const char* path, const char* name, HKEY& work, std::string& out) {
    if (RegOpenKeyExA(base, path, 0, KEY_READ, &work) != ERROR_SUCCESS) {
        work = nullptr;
        return false;
    }
    DWORD size = 0, type = 0;
    // This first query passes no buffer and only learns the size. The second fills the buffer and
    // reports the size actually read, to which the text is then cut.
    bool ok = RegQueryValueExA(work, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS;
    if (ok) {
        out.assign(size, '\0');
        ok = RegQueryValueExA(work, name, nullptr, &type, reinterpret_cast<LPBYTE>(out.data()), &size) == ERROR_SUCCESS;
        out.resize(size);
    }
    RegCloseKey(work);
    work = nullptr;
    return ok;
}

// Reads a number into the first bytes of `value` (a stored value of more
// than four bytes fails, the type is not checked).
bool ReadNumber(HKEY base, const char* path, const char* name, HKEY& work, DWORD& value) {
    if (RegOpenKeyExA(base, path, 0, KEY_READ, &work) != ERROR_SUCCESS) {
        work = nullptr;
        return false;
    }
    // v starts as the current value because a stored value shorter than four bytes replaces only
    // the bytes it has: 0x11223344 with the single stored byte 05 becomes 0x11223305 on a
    // little-endian machine. A failed read leaves `value` alone.
    DWORD size = sizeof(DWORD), type = 0, v = value;
    bool ok = RegQueryValueExA(work, name, nullptr, &type, reinterpret_cast<LPBYTE>(&v), &size) == ERROR_SUCCESS;
    RegCloseKey(work);
    work = nullptr;
    if (ok) value = v;
    return ok;
}

// RegCreateKeyExA opens the key or creates it with its missing parents, so a write works on a path
// that does not exist yet.
bool WriteBytes(HKEY base, const char* path, const char* name, HKEY& work, DWORD type, const void* data, DWORD size) {
    DWORD disposition = 0;
    if (RegCreateKeyExA(base, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &work, &disposition) !=
        ERROR_SUCCESS) {
        work = nullptr;
        return false;
    }
    bool ok = RegSetValueExA(work, name, 0, type, static_cast<const BYTE*>(data), size) == ERROR_SUCCESS;
    RegCloseKey(work);
    work = nullptr;
    return ok;
}

// Stored strings usually carry their terminator, and other data may go on after one. The text ends
// at the first NUL: the bytes a, b, NUL, c give "ab".
std::string TextOf(const std::string& bytes) {
    size_t nul = bytes.find('\0');
    return nul == std::string::npos ? bytes : bytes.substr(0, nul);
}

LONG RemoveValue(HKEY base, const char* path, const char* name, HKEY& work) {
    LONG rc = RegOpenKeyExA(base, path, 0, KEY_WRITE, &work);
    if (rc != ERROR_SUCCESS) {
        work = nullptr;
        return rc;
    }
    rc = RegDeleteValueA(work, name);
    RegCloseKey(work);
    work = nullptr;
    return rc;
}

}  // namespace

// ---- bases --------------------------------------------------------------------

CRegBase::CRegBase() : m_base(HKEY_CURRENT_USER), m_hKey(nullptr) {}

// Leading backslashes are dropped: "\Software\App\Width" gives path "Software\App" and name
// "Width". Text without a separator names a value directly under the base, and text ending in a
// backslash leaves the name empty, which means the key's unnamed value.
void CRegBase::SplitKey(const CString& key) {
    CString text = key;
    text.TrimLeft('\\');
    int last = text.ReverseFind('\\');
    if (last < 0) {
        m_path.Empty();
        m_key = text;
        return;
    }
    m_path = text.Left(last);
    m_path.TrimRight('\\');
    m_key = text.Mid(last + 1);
    m_key.Trim('\\');
}

// Deletes just the stored value. What a derived object has cached stays, so its conversion can go
// on returning the old value.
LONG CRegBase::removeValue() { return RemoveValue(m_base, m_path, m_key, m_hKey); }

// Deletes the key at m_path with its values and subkeys, including values that other objects use
// on the same path.
DWORD CRegBase::removeKey() { return SHDeleteKeyA(m_base, m_path); }

CRegStdBase::CRegStdBase() : m_base(HKEY_CURRENT_USER), m_hKey(nullptr) {}

// Unlike CRegBase::SplitKey this trims nothing, and text without a backslash becomes both path and
// name: "Width" means the value "Width" in the key "Width".
void CRegStdBase::SplitKey(const std::string& key) {
    size_t last = key.rfind('\\');
    if (last == std::string::npos) {
        m_path = key;
        m_key = key;
        return;
    }
    m_path = key.substr(0, last);
    m_key = key.substr(last + 1);
}

LONG CRegStdBase::removeValue() { return RemoveValue(m_base, m_path.c_str(), m_key.c_str(), m_hKey); }

DWORD CRegStdBase::removeKey() { return SHDeleteKeyA(m_base, m_path.c_str()); }

// ---- CRegDWORD ------------------------------------------------------------------

CRegDWORD::CRegDWORD() : m_value(0), m_defaultvalue(0), m_read(FALSE), m_force(FALSE) {}

CRegDWORD::CRegDWORD(const CString& key, DWORD def, BOOL force, HKEY base)
    : m_value(0), m_defaultvalue(def), m_read(FALSE), m_force(force) {
    m_base = base;
    SplitKey(key);
    // Comes last because it relies on the base, path and name. Its result is dropped; the call is
    // made to fill the cache when the value exists.
    read();
}

DWORD CRegDWORD::read() {
    if (!ReadNumber(m_base, m_path, m_key, m_hKey, m_value)) return m_defaultvalue;
    m_read = TRUE;
    return m_value;
}

void CRegDWORD::write() {
    if (WriteBytes(m_base, m_path, m_key, m_hKey, REG_DWORD, &m_value, sizeof(m_value))) m_read = TRUE;
}

// With m_force set each conversion goes back to the registry and sees changes made by other
// programs; without it they go unnoticed after the first successful read.
CRegDWORD::operator DWORD() { return m_read && !m_force ? m_value : read(); }

CRegDWORD& CRegDWORD::operator=(DWORD d) {
    if (d != m_value || m_force) {
        m_value = d;
        write();
    }
    return *this;
}

// ---- CRegString -----------------------------------------------------------------

CRegString::CRegString() : m_read(FALSE), m_force(FALSE) {}

CRegString::CRegString(const CString& key, const CString& def, BOOL force, HKEY base)
    : m_defaultvalue(def), m_read(FALSE), m_force(force) {
    m_base = base;
    SplitKey(key);
    read();
}

CString CRegString::read() {
    std::string bytes;
    if (!ReadBytes(m_base, m_path, m_key, m_hKey, bytes)) return m_defaultvalue;
    m_value = CString(TextOf(bytes));
    m_read = TRUE;
    return m_value;
}

void CRegString::write() {
    // The + 1 on the length stores the terminating NUL that belongs to REG_SZ data: "abc" is
    // written as four bytes.
    if (WriteBytes(m_base, m_path, m_key, m_hKey, REG_SZ, m_value.GetString(),
                   static_cast<DWORD>(m_value.GetLength() + 1)))
        m_read = TRUE;
}

CRegString::operator CString() { return m_read && !m_force ? m_value : read(); }

CRegString& CRegString::operator=(const CString& s) {
    if (s != m_value || m_force) {
        m_value = s;
        write();
    }
    return *this;
}

CRegDefString::CRegDefString(const CString& key, const CString& def, BOOL force, HKEY base) {
    m_defaultvalue = def;
    m_force = force;
    m_base = base;
    SplitKey(key);
    // The whole text names the key; its unnamed value is meant.
    m_path = m_path.IsEmpty() ? m_key : m_path + "\\" + m_key;
    // An empty name addresses the key's unnamed value. The join above has undone the split:
    // "Software" and "App" are "Software\App" again.
    m_key.Empty();
    read();
}

// ---- CRegStdString ----------------------------------------------------------------

CRegStdString::CRegStdString() : m_read(FALSE), m_force(FALSE) {}

CRegStdString::CRegStdString(const std::string& key, const std::string& def, BOOL force, HKEY base)
    : m_defaultvalue(def), m_read(FALSE), m_force(force) {
    m_base = base;
    SplitKey(key);
    read();
}

std::string CRegStdString::read() {
    std::string bytes;
    if (!ReadBytes(m_base, m_path.c_str(), m_key.c_str(), m_hKey, bytes)) return m_defaultvalue;
    m_value = TextOf(bytes);
    m_read = TRUE;
    return m_value;
}

void CRegStdString::write() {
    if (WriteBytes(m_base, m_path.c_str(), m_key.c_str(), m_hKey, REG_SZ, m_value.c_str(),
                   static_cast<DWORD>(m_value.size() + 1)))
        m_read = TRUE;
}

CRegStdString::operator std::string() { return m_read && !m_force ? m_value : read(); }

// The pointer belongs to m_text and holds only until the next such conversion or the end of the
// object.
CRegStdString::operator const char*() {
    m_text = static_cast<std::string>(*this);
    return m_text.c_str();
}

CRegStdString& CRegStdString::operator=(const std::string& s) {
    if (s != m_value || m_force) {
        m_value = s;
        write();
    }
    return *this;
}

CRegDefStdString::CRegDefStdString(const std::string& key, const std::string& def, BOOL force, HKEY base) {
    m_defaultvalue = def;
    m_force = force;
    m_base = base;
    SplitKey(key);
    // Without a backslash SplitKey has put the whole text in both members, and joining them would
    // give "App\App".
    if (key.find('\\') == std::string::npos) m_path = key;
    else m_path = m_path + "\\" + m_key;
    m_key.clear();
    read();
}

// ---- CRegStdWORD ------------------------------------------------------------------

CRegStdWORD::CRegStdWORD() : m_value(0), m_defaultvalue(0), m_read(FALSE), m_force(FALSE) {}

CRegStdWORD::CRegStdWORD(const std::string& key, DWORD def, BOOL force, HKEY base)
    : m_value(0), m_defaultvalue(def), m_read(FALSE), m_force(force) {
    m_base = base;
    SplitKey(key);
    read();
}

DWORD CRegStdWORD::read() {
    if (!ReadNumber(m_base, m_path.c_str(), m_key.c_str(), m_hKey, m_value)) return m_defaultvalue;
    m_read = TRUE;
    return m_value;
}

void CRegStdWORD::write() {
    if (WriteBytes(m_base, m_path.c_str(), m_key.c_str(), m_hKey, REG_DWORD, &m_value, sizeof(m_value))) m_read = TRUE;
}

CRegStdWORD::operator DWORD() { return m_read && !m_force ? m_value : read(); }

CRegStdWORD& CRegStdWORD::operator=(DWORD d) {
    if (d != m_value || m_force) {
        m_value = d;
        write();
    }
    return *this;
}

// ---- CRegEnum ---------------------------------------------------------------------

CRegEnum::CRegEnum(const CString& key, HKEY base) : m_dwKeys(0), m_dwMaxKeyLen(0), m_dwValues(0), m_dwMaxValueLen(0) {
    m_base = base;
    SplitKey(key);
    // The whole text names the key to list, so m_path, which lacks the last part, is not used to
    // open it.
    CString whole = key;
    whole.TrimLeft('\\');
    if (RegOpenKeyExA(m_base, whole, 0, KEY_READ, &m_hKey) != ERROR_SUCCESS) {
        m_hKey = nullptr;
        return;
    }
    // Counts and longest name lengths are taken once, here; entries added later are not counted.
    // After a failed open they stay zero and the name getters return empty strings.
    RegQueryInfoKeyA(m_hKey, nullptr, nullptr, nullptr, &m_dwKeys, &m_dwMaxKeyLen, nullptr, &m_dwValues,
                     &m_dwMaxValueLen, nullptr, nullptr, nullptr);
}

CRegEnum::~CRegEnum() {
    if (m_hKey) RegCloseKey(m_hKey);
}

DWORD CRegEnum::GetCountKey() { return m_dwKeys; }
DWORD CRegEnum::GetCountValue() { return m_dwValues; }

CString CRegEnum::GetKeyName(DWORD index) {
    if (!m_hKey || index >= m_dwKeys) return CString();
    // The reported maximum excludes the terminator, so a longest name of 7 needs 8 bytes. A longer
    // name added since then does not fit and gives an empty string.
    std::vector<char> buf(m_dwMaxKeyLen + 1);
    DWORD len = static_cast<DWORD>(buf.size());
    if (RegEnumKeyExA(m_hKey, index, buf.data(), &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
        return CString();
    return CString(buf.data(), static_cast<int>(len));
}

CString CRegEnum::GetValueName(DWORD index, DWORD* type) {
    // `type` is left untouched on this early return.
    if (!m_hKey || index >= m_dwValues) return CString();
    std::vector<char> buf(m_dwMaxValueLen + 1);
    DWORD len = static_cast<DWORD>(buf.size());
    if (RegEnumValueA(m_hKey, index, buf.data(), &len, nullptr, type, nullptr, nullptr) != ERROR_SUCCESS)
        return CString();
    return CString(buf.data(), static_cast<int>(len));
}
