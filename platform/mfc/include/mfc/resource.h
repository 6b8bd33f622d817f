// Resource sources.
//
// Each program has one resource source: its string table, dialog templates,
// menus, accelerators, icons and bitmaps, as data compiled into the program
// and registered once at start (a library with resources of its own registers
// a source too; sources are searched newest first). A dialog template lists
// its controls with ids, kinds, texts, styles and rectangles in dialog units;
// the helpers below give each statement of a resource script with the styles
// the resource compiler adds.
#pragma once

#include <mfc/cstring.h>
#include <mfc/winuser.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace zyv::res {

// One control of a dialog template. kind is the window class ("Button",
// "Edit", "Static", "ComboBox", "ListBox", "msctls_trackbar32",
// "msctls_updown32", "msctls_progress32", "SysIPAddress32"). A zero-sized
// rectangle lets the dialog arrange the control (labels beside their
// fields, buttons at the bottom right).
struct DlgItem {
    const char* kind;
    UINT id;
    const char* text;
    DWORD style;
    short x, y, cx, cy;
    DWORD exStyle = 0;
    UINT imageId = 0;  // ICON / bitmap statics: the image's resource id
};

struct DlgTemplate {
    UINT id;
    const char* caption;
    DWORD style;
    short x, y, cx, cy;  // cx, cy: the client area in dialog units
    const char* face;    // "MS Sans Serif", "MS Shell Dlg", ...
    WORD pointSize;
    std::vector<DlgItem> items;
    DWORD exStyle = 0;
};

// A popup menu's items (nested by popup); text null and id 0 is a separator.
struct MenuItem {
    const char* text;
    UINT id;
    UINT flags;  // MF_GRAYED, MF_CHECKED, ...
    std::vector<MenuItem> popup;
};
struct Menu {
    UINT id;
    std::vector<MenuItem> items;
};

// FVIRTKEY, FCONTROL, FSHIFT, FALT as on Windows.
struct Accel {
    BYTE fVirt;
    WORD key;
    WORD cmd;
};
struct AccelTable {
    UINT id;
    std::vector<Accel> entries;
};

// Image data in a format the toolkit reads (PNG, BMP, ICO, XPM).
struct Image {
    UINT id;
    const void* data;
    size_t size;
};

// A toolbar: its buttons' command ids in order (0 a separator), each
// button's image a cell of width x height pixels, left to right, in the
// bitmap of the same id (separators take no cell).
struct ToolBar {
    UINT id;
    WORD width, height;
    std::vector<UINT> items;
};

struct Source {
    std::vector<StringTableEntry> strings;
    std::vector<DlgTemplate> dialogs;
    std::vector<Menu> menus;
    std::vector<AccelTable> accelerators;
    std::vector<Image> icons;
    std::vector<Image> bitmaps;
    std::vector<ToolBar> toolbars;
};

// The bytes of a 24-bit bitmap file of w x h pixels given as 0xRRGGBB
// values, top row first (pictures a program draws for its resources).
std::vector<unsigned char> BitmapFile24(int w, int h, const std::vector<uint32_t>& pixels);

// Registers a source (kept by pointer: it must live as long as the program,
// a static object normally) and its string table.
void Register(const Source* source);
void Unregister(const Source* source);

const DlgTemplate* FindDialog(UINT id);
const Menu* FindMenu(UINT id);
const AccelTable* FindAccelerators(UINT id);
const Image* FindIcon(UINT id);
const Image* FindBitmap(UINT id);
const ToolBar* FindToolBar(UINT id);

// ---- the statements of a resource script --------------------------------------
inline DlgItem LText(const char* text, UINT id, short x, short y, short cx, short cy, DWORD style = 0) {
    return {"Static", id, text, WS_CHILD | WS_VISIBLE | WS_GROUP | SS_LEFT | style, x, y, cx, cy};
}
inline DlgItem RText(const char* text, UINT id, short x, short y, short cx, short cy, DWORD style = 0) {
    return {"Static", id, text, WS_CHILD | WS_VISIBLE | WS_GROUP | SS_RIGHT | style, x, y, cx, cy};
}
inline DlgItem CText(const char* text, UINT id, short x, short y, short cx, short cy, DWORD style = 0) {
    return {"Static", id, text, WS_CHILD | WS_VISIBLE | WS_GROUP | SS_CENTER | style, x, y, cx, cy};
}
inline DlgItem Icon(UINT iconId, UINT id, short x, short y, short cx = 0, short cy = 0, DWORD style = 0) {
    DlgItem d{"Static", id, "", WS_CHILD | WS_VISIBLE | SS_ICON | style, x, y, cx, cy};
    d.imageId = iconId;
    return d;
}
inline DlgItem Bitmap(UINT bitmapId, UINT id, short x, short y, short cx = 0, short cy = 0, DWORD style = 0) {
    DlgItem d{"Static", id, "", WS_CHILD | WS_VISIBLE | SS_BITMAP | style, x, y, cx, cy};
    d.imageId = bitmapId;
    return d;
}
inline DlgItem EditText(UINT id, short x, short y, short cx, short cy, DWORD style = 0) {
    return {"Edit", id, "", WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_LEFT | style, x, y, cx, cy, WS_EX_CLIENTEDGE};
}
inline DlgItem PushButton(const char* text, UINT id, short x, short y, short cx, short cy, DWORD style = 0) {
    return {"Button", id, text, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON | style, x, y, cx, cy};
}
inline DlgItem DefPushButton(const char* text, UINT id, short x, short y, short cx, short cy, DWORD style = 0) {
    return {"Button", id, text, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON | style, x, y, cx, cy};
}
inline DlgItem CheckBox(const char* text, UINT id, short x, short y, short cx, short cy, DWORD style = 0) {
    return {"Button", id, text, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX | style, x, y, cx, cy};
}
inline DlgItem RadioButton(const char* text, UINT id, short x, short y, short cx, short cy, DWORD style = 0) {
    return {"Button", id, text, WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON | style, x, y, cx, cy};
}
inline DlgItem GroupBox(const char* text, UINT id, short x, short y, short cx, short cy, DWORD style = 0) {
    return {"Button", id, text, WS_CHILD | WS_VISIBLE | BS_GROUPBOX | style, x, y, cx, cy};
}
inline DlgItem ComboBox(UINT id, short x, short y, short cx, short cy, DWORD style = CBS_DROPDOWNLIST) {
    return {"ComboBox", id, "", WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | style, x, y, cx, cy};
}
inline DlgItem ListBox(UINT id, short x, short y, short cx, short cy, DWORD style = LBS_NOTIFY) {
    return {"ListBox", id, "", WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER | WS_VSCROLL | style, x, y, cx, cy};
}
inline DlgItem Control(const char* text, UINT id, const char* kind, DWORD style, short x, short y, short cx, short cy,
                       DWORD exStyle = 0) {
    return {kind, id, text, WS_CHILD | WS_VISIBLE | style, x, y, cx, cy, exStyle};
}

}  // namespace zyv::res

#define MAKEINTRESOURCE(i) ((LPCSTR)(ULONG_PTR)((WORD)(i)))
#define IS_INTRESOURCE(p) ((((ULONG_PTR)(p)) >> 16) == 0)
#define IDC_STATIC (-1)
