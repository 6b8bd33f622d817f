// The drawn side of the windows: one record per window this library draws,
// the toolkit's widget behind it, and the user-interface thread's pump.
// Everything here runs on the user-interface thread unless said otherwise.
#pragma once

#include <QtWidgets/QWidget>

#include <string>
#include <vector>

#include "mfc/wnd.h"
#include "mfc/resource.h"

class QDialog;
class QKeyEvent;
class QPaintEvent;

namespace zyv::ui {

enum class Kind { Window, Dialog, Button, Static, Edit, Combo, List, Slider, Spin, Progress, Ip };

struct Wnd {
    HWND h;
    Kind kind = Kind::Window;
    QWidget* w = nullptr;
    HWND parent;
    int id = 0;
    CWnd* temp = nullptr;  // the temporary CWnd of FromHandle
    bool dying = false;
    // edits
    UINT limit = 30000;
    bool modified = false;
    char passwordChar = 0;
    // spin buttons
    HWND buddy;
    int lo = 100, hi = 0, pos = 0, base = 10;
    // progress bars
    int step = 10;
    // sliders
    int page = 0, line = 1;
    // the font WM_SETFONT gave, which WM_GETFONT answers (null: the system's)
    HFONT font = nullptr;
    // statics and buttons
    HICON icon = nullptr;
    HBITMAP bitmap = nullptr;
    // dialogs
    UINT defId = IDOK;
    int baseX = 6, baseY = 13;  // dialog base units of the dialog's font
    bool ended = false;
    INT_PTR result = 0;
    // bookkeeping
    std::vector<HWND> kids;       // children in creation order
    std::vector<QObject*> parts;  // the widget and its inner parts, as the filter knows them
    QObject* ctx = nullptr;       // owns the signal connections
    int lastW = -1, lastH = -1, lastX = INT32_MIN, lastY = INT32_MIN;
    bool programmatic = false;  // a change made by a message, not by the operator
};

// Makes the toolkit's application on the calling thread if there is none and
// installs the pump. False on a thread that is not the user-interface thread.
bool EnsureApp();
bool OnUiThread();

Wnd* Find(HWND h);
Wnd* FindWidget(const QObject* o);  // the record a widget (or a part of it) belongs to
QWidget* WidgetOf(HWND h);
// The children of a drawn window in the order they were made (tab order).
std::vector<HWND> ChildWindows(HWND h);
RECT ScreenArea();
void ForgetTemporary(HWND h);

// Sends a control notification (WM_COMMAND) to the control's parent.
void NotifyParent(Wnd* c, UINT code);
// The screen point of the mouse input being handed to a window (what
// GetMessagePos answers while it and the notifications it causes run).
void NoteMessagePos(QPoint global);
DWORD MessagePos();
// The mouse message (client coordinates in lParam) about to reach a window,
// run past the tool tips of the nearest of it and its parents that turned
// them on (CWnd::EnableToolTips); WM_NULL: that window turned them off (or
// its object let go of it), WM_NCDESTROY: it is going.
void FilterToolTipMessage(HWND h, UINT msg, LPARAM lParam);

// The procedure of every window class this library draws.
LRESULT CALLBACK ClassProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam);
void RegisterClasses();
BOOL DeleteImageObject(HGDIOBJ h);

// Creating a CWnd: the object that the next window made on this thread
// attaches to at its first message.
extern thread_local CWnd* t_creating;
// A dialog being made from a template (for its font).
extern thread_local const zyv::res::DlgTemplate* t_template;
void AttachCreating(HWND h);

// Pump modes: a wait of the system's message functions ('S') or a toolkit
// loop that should drain the queue ('D').
struct DrainScope {
    DrainScope();
    ~DrainScope();
};

// Operator input in the messages' terms: the virtual-key code of a toolkit
// key (0 where the key has none) and the MK_* bits of a mouse event's buttons
// and modifiers. A control that reports fewer keys filters this one table.
UINT VirtualKey(int key);
WPARAM MouseKeys(Qt::MouseButtons b, Qt::KeyboardModifiers m);
// A key event a control's inner widget has already offered to the control's
// window as a message: the toolkit hands an event the inner widget left
// alone on to its parent, the control's own widget, which must not offer it
// a second time. True once for that event.
bool TakeKeyOfferedInside(HWND h, const QKeyEvent* e);

QString Q(const char* s);
std::string S(const QString& s);
// '&' mnemonics of a Windows text shown by a toolkit label ("&&" is an '&').
QString StripMnemonic(const QString& s);
QFont DialogFont(const char* face, int pointSize);
void BaseUnits(const QFont& f, int* bx, int* by);

// Painting (paint.cpp). PaintEvent turns the widget's paint event into
// WM_PAINT: true when the window's procedure drew it (the toolkit's drawing
// is skipped). The Default... functions answer the messages for the class.
bool PaintEvent(Wnd* c, QPaintEvent* e);
LRESULT DefaultPaint(Wnd* c);
LRESULT DefaultErase(Wnd* c, HDC hdc);
LRESULT DefaultCtlColor(UINT msg);
// WM_PRINT and WM_PRINTCLIENT of a drawn window: lParam holds the PRF_ flags.
LRESULT DefaultPrint(Wnd* c, HDC hdc, LPARAM flags);
LRESULT DefaultPrintClient(Wnd* c, HDC hdc, LPARAM flags);
// ZM_INVALIDATE: how bit 0 paints what is pending now, bit 1 erases.
LRESULT Invalidated(Wnd* c, WPARAM how, const RECT* rect);
// Asks the window and its children for their colours again.
void RefreshColors(HWND h);
void ForgetPaint(HWND h);

// Template controls without a rectangle (all four values 0) are arranged
// (arrange.cpp): items get their rectangles, *cx/*cy the client area, all in
// dialog units; a template that gives its size keeps it.
bool NeedsArrangement(const zyv::res::DlgItem& it);
void ArrangeItems(const zyv::res::DlgTemplate& t, const QFont& font, int bx, std::vector<zyv::res::DlgItem>* items,
                  short* cx, short* cy);

// Floating control bars (floating.cpp): the bar's widget becomes a small
// tool window of its own at screen point at, client size sz, titled with the
// bar's text (on), or goes back into its frame (off). The window's close box
// hides the bar and lays the frame out again.
bool SetFloating(HWND bar, HWND frame, bool on, POINT at, SIZE sz);

// Internal messages of the drawn windows (carry pointers; this process only).
enum : UINT {
    ZM_FIRST = 0x0380,
    ZM_SETPOS = ZM_FIRST,  // lParam: const RECT* (x, y, cx, cy), wParam: SWP_ flags
    ZM_GETRECT,            // wParam 0: window (screen), 1: client; lParam: RECT*
    ZM_ENABLE,             // wParam: enable; returns whether it was disabled
    ZM_ISENABLED,
    ZM_SETFOCUS,  // returns the window that had the focus (value)
    ZM_CAPTURE,   // wParam 1: set, 0: release
    ZM_INVALIDATE,
    ZM_GRAB,      // lParam: const char* path
    ZM_TYPE,      // lParam: const char* text
    ZM_KEY,       // wParam: virtual key
    ZM_CLICK,     // lParam: const POINT* (client coordinates; -1,-1 the centre)
    ZM_DRAG,      // lParam: const POINT[2] (client coordinates: press, release)
    ZM_MAPRECT,   // lParam: RECT* in dialog units -> pixels
    ZM_SCREEN,    // wParam 1: client to screen, 0: back; lParam: POINT*
    ZM_FINDITEM,  // wParam: control id; returns the child (value)
    ZM_LAST
};

}  // namespace zyv::ui
