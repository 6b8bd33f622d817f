/*
 * Keeps a rectangle or a point in a registry value and lets code use it like a plain CRect or
 * CPoint. Converting an object gives the cached value, or reads the registry if nothing has been
 * read or written yet or m_force is set; assigning a changed value stores it at once. The
 * arithmetic operators go through both: they convert, compute and assign. Coordinates are stored
 * as raw LONGs in a binary value, and both classes share the two helpers that open, use and close
 * the key.
 */
#include "zyvcommon/RegRect.h"

#if ZYV_HAVE_REG_RECT
#include <algorithm>
#include <cstring>
#include <string>

namespace {

// Asks for the size first, then reads into a buffer of that size, so a longer stored value is
// accepted and just its first `need` bytes are used. A shorter one fails, and `out` is written
// only on full success.
bool ReadAtLeast(HKEY base, const CString& path, const CString& name, HKEY& work, void* out, size_t need) {
    if (RegOpenKeyExA(base, path, 0, KEY_READ, &work) != ERROR_SUCCESS) {
        work = nullptr;
        return false;
    }
    DWORD size = 0, type = 0;
    bool ok = RegQueryValueExA(work, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS && size >= need;
    if (ok) {
        std::string data(size, '\0');
        ok = RegQueryValueExA(work, name, nullptr, &type, reinterpret_cast<LPBYTE>(data.data()), &size) ==
                 ERROR_SUCCESS &&
             size >= need;
        if (ok) std::memcpy(out, data.data(), need);
    }
    RegCloseKey(work);
    work = nullptr;
    return ok;
}

bool WriteBinary(HKEY base, const CString& path, const CString& name, HKEY& work, const void* data, DWORD size) {
    if (RegCreateKeyExA(base, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &work, nullptr) !=
        ERROR_SUCCESS) {
        work = nullptr;
        return false;
    }
    bool ok = RegSetValueExA(work, name, 0, REG_BINARY, static_cast<const BYTE*>(data), size) == ERROR_SUCCESS;
    RegCloseKey(work);
    work = nullptr;
    return ok;
}

// Inverted rectangles count as empty too: left 10 with right 5 gives true.
bool Empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

}  // namespace

CRegRect::CRegRect() : m_read(FALSE), m_force(FALSE) {}

CRegRect::CRegRect(const CString& key, const CRect& def, BOOL force, HKEY base)
    : m_defaultvalue(def), m_read(FALSE), m_force(force) {
    m_base = base;
    SplitKey(key);
    read();
}

// On failure the default is returned but not cached: m_read stays as it was, so an object that has
// never read successfully tries the registry again at the next conversion.
CRect CRegRect::read() {
    LONG v[4];
    static_assert(sizeof(v) == 16, "stored rectangle");
    if (!ReadAtLeast(m_base, m_path, m_key, m_hKey, v, sizeof(v))) return m_defaultvalue;
    m_value = CRect(v[0], v[1], v[2], v[3]);
    m_read = TRUE;
    return m_value;
}

void CRegRect::write() {
    LONG v[4] = {m_value.left, m_value.top, m_value.right, m_value.bottom};
    if (WriteBinary(m_base, m_path, m_key, m_hKey, v, sizeof(v))) m_read = TRUE;
}

CRegRect::operator CRect() { return m_read && !m_force ? m_value : read(); }

// The pointer refers to m_view, a copy: the next pointer conversion overwrites it, and changes
// made through it do not reach the registry.
CRegRect::operator LPRECT() {
    m_view = static_cast<CRect>(*this);
    return &m_view;
}

CRegRect::operator LPCRECT() {
    m_view = static_cast<CRect>(*this);
    return &m_view;
}

CRegRect& CRegRect::operator=(const CRect& r) {
    if (r != m_value || m_force) {
        m_value = r;
        write();
    }
    return *this;
}

CRegRect& CRegRect::operator+=(POINT p) {
    CRect r = *this;
    return *this = CRect(r.left + p.x, r.top + p.y, r.right + p.x, r.bottom + p.y);
}
CRegRect& CRegRect::operator+=(SIZE s) { return *this += POINT{s.cx, s.cy}; }
CRegRect& CRegRect::operator-=(POINT p) { return *this += POINT{-p.x, -p.y}; }
CRegRect& CRegRect::operator-=(SIZE s) { return *this += POINT{-s.cx, -s.cy}; }

// Moves every side outward by its own margin: (10,10,20,20) with margins (1,2,3,4) gives
// (9,8,23,24).
CRegRect& CRegRect::operator+=(LPCRECT d) {
    CRect r = *this;
    return *this = CRect(r.left - d->left, r.top - d->top, r.right + d->right, r.bottom + d->bottom);
}

CRegRect& CRegRect::operator-=(LPCRECT d) {
    CRect r = *this;
    return *this = CRect(r.left + d->left, r.top + d->top, r.right - d->right, r.bottom - d->bottom);
}

CRegRect& CRegRect::operator&=(const CRect& o) {
    CRect r = *this;
    // (0,0,10,10) and (5,5,20,20) give (5,5,10,10). Without an overlap the edges meet or cross,
    // which Empty catches, and a zero rectangle is stored.
    CRect x(std::max(r.left, o.left), std::max(r.top, o.top), std::min(r.right, o.right), std::min(r.bottom, o.bottom));
    if (Empty(x)) x = CRect();
    return *this = x;
}

CRegRect& CRegRect::operator|=(const CRect& o) {
    CRect r = *this;
    CRect u;
    // An empty side is left out; otherwise a zero rectangle would stretch the union to the origin.
    if (Empty(r) && Empty(o)) u = CRect();
    else if (Empty(r)) u = o;
    else if (Empty(o)) u = r;
    else
        u = CRect(std::min(r.left, o.left), std::min(r.top, o.top), std::max(r.right, o.right),
                  std::max(r.bottom, o.bottom));
    return *this = u;
}

CRegPoint::CRegPoint() : m_read(FALSE), m_force(FALSE) {}

CRegPoint::CRegPoint(const CString& key, const CPoint& def, BOOL force, HKEY base)
    : m_defaultvalue(def), m_read(FALSE), m_force(force) {
    m_base = base;
    SplitKey(key);
    read();
}

CPoint CRegPoint::read() {
    LONG v[2];
    // Needs eight bytes, x before y, the order write() stores them in.
    if (!ReadAtLeast(m_base, m_path, m_key, m_hKey, v, sizeof(v))) return m_defaultvalue;
    m_value = CPoint(v[0], v[1]);
    m_read = TRUE;
    return m_value;
}

void CRegPoint::write() {
    LONG v[2] = {m_value.x, m_value.y};
    if (WriteBinary(m_base, m_path, m_key, m_hKey, v, sizeof(v))) m_read = TRUE;
}

CRegPoint::operator CPoint() { return m_read && !m_force ? m_value : read(); }

CRegPoint& CRegPoint::operator=(const CPoint& p) {
    if (p != m_value || m_force) {
        m_value = p;
        write();
    }
    return *this;
}

CRegPoint& CRegPoint::operator+=(const CPoint& p) {
    CPoint c = *this;
    return *this = CPoint(c.x + p.x, c.y + p.y);
}

CRegPoint& CRegPoint::operator-=(const CPoint& p) {
    CPoint c = *this;
    return *this = CPoint(c.x - p.x, c.y - p.y);
}
#endif
