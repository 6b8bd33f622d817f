// Registry wrappers of a rectangle (REG_BINARY, 16 bytes: left, top, right,
// bottom, each 32-bit signed) and of a point (8 bytes: x, y). A stored value
// shorter than the record reads as missing (the default); a longer one gives
// its first 16 or 8 bytes.
#pragma once

#if __has_include("mfc/atltypes.h")
#include "mfc/atltypes.h"
#include "zyvcommon/RegString.h"

#define ZYV_HAVE_REG_RECT 1

class CRegRect : public CRegBase {
public:
    CRegRect();
    CRegRect(const CString& key, const CRect& def = CRect(), BOOL force = FALSE, HKEY base = HKEY_CURRENT_USER);
    CRect read();
    void write();
    operator CRect();
    // Valid until the next operation on the wrapper.
    operator LPRECT();
    operator LPCRECT();
    CRegRect& operator=(const CRect& r);
    CRegRect& operator+=(POINT p);    // offset
    CRegRect& operator+=(SIZE s);     // offset
    CRegRect& operator+=(LPCRECT r);  // inflate
    CRegRect& operator-=(POINT p);
    CRegRect& operator-=(SIZE s);
    CRegRect& operator-=(LPCRECT r);       // deflate
    CRegRect& operator&=(const CRect& r);  // intersection
    CRegRect& operator|=(const CRect& r);  // union
    BOOL IsRead() const { return m_read; }

protected:
    CRect m_value;
    CRect m_defaultvalue;
    BOOL m_read;
    BOOL m_force;
    CRect m_view;
};

class CRegPoint : public CRegBase {
public:
    CRegPoint();
    CRegPoint(const CString& key, const CPoint& def = CPoint(), BOOL force = FALSE, HKEY base = HKEY_CURRENT_USER);
    CPoint read();
    void write();
    operator CPoint();
    CRegPoint& operator=(const CPoint& p);
    CRegPoint& operator+=(const CPoint& p);
    CRegPoint& operator-=(const CPoint& p);
    BOOL IsRead() const { return m_read; }

protected:
    CPoint m_value;
    CPoint m_defaultvalue;
    BOOL m_read;
    BOOL m_force;
};
#endif
