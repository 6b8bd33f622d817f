// The drawn side of the common controls: image lists as the toolkit's
// pixmaps, the class procedures of the list, tree and tab windows, and the
// helpers they share. User-interface thread only.
#pragma once

#include <QtGui/QImage>
#include <QtGui/QPalette>
#include <QtGui/QPixmap>
#include <QtWidgets/QStyledItemDelegate>

#include <functional>

#include <memory>
#include <string>

#include "mfc/commctrl.h"
#include "ui/ui.h"

class QAbstractScrollArea;
class QStyle;

namespace zyv::ui::cc {

// The image of an image list (a null pixmap for a bad handle or index).
QPixmap ImageOf(HIMAGELIST himl, int index);
bool IsImageList(HIMAGELIST himl);
bool AddPixmap(HIMAGELIST himl, const QPixmap& pixmap);

// Sends a WM_NOTIFY record (its header filled here) to the control's parent;
// returns the parent's answer.
LRESULT Notify(HWND h, UINT code, NMHDR* hdr);

// Copies UTF-8 text into a caller's buffer of max bytes, cut at a character
// boundary; returns the bytes copied.
int CopyOut(const std::string& text, char* out, int max);

// Operator input as window messages: the message goes through the window's
// procedures (a subclass first) before the toolkit acts on it. Offer is true
// when the message reached the control's own procedure, false when a
// subclass or message map kept it (the toolkit must then not act).
// Reached is called by the control procedures for every message.
bool Offer(HWND h, UINT msg, WPARAM wParam, LPARAM lParam);
void Reached(HWND h, UINT msg);
// Mouse and key input of a control's inner widget, offered as above; the
// point is in the inner widget's coordinates. True when the toolkit may act.
bool OfferMouse(HWND h, QWidget* inner, QEvent* e);
bool OfferKey(HWND h, QEvent* e);

// A memory context for custom drawing: a surface of the rectangle's size
// (the control's client coordinates) filled with a colour, mapped so that
// what is drawn at the rectangle's coordinates lands on it. Take ends the
// context and gives the picture; a surface not taken is dropped unread (its
// pixels are written only if something drew on it).
class DrawSurface {
public:
    DrawSurface(const QRect& rect, const QColor& fill);
    ~DrawSurface();
    DrawSurface(const DrawSurface&) = delete;
    DrawSurface& operator=(const DrawSurface&) = delete;
    HDC hdc() const;
    QImage Take();

private:
    std::unique_ptr<class CDC> m_dc;
    HBITMAP m_bmp = nullptr;
};

// An item delegate whose painting the control does (custom drawing); Plain
// is the toolkit's drawing, in the text colour given (invalid: the item's).
class DrawDelegate : public QStyledItemDelegate {
public:
    using Painter =
        std::function<void(const DrawDelegate*, QPainter*, const QStyleOptionViewItem&, const QModelIndex&)>;
    DrawDelegate(Painter f, QObject* parent) : QStyledItemDelegate(parent), m_f(std::move(f)) {}
    void paint(QPainter* p, const QStyleOptionViewItem& opt, const QModelIndex& i) const override {
        m_f(this, p, opt, i);
    }
    // Every row this many pixels high; 0: the toolkit's own height.
    void SetRowHeight(int height) { m_rowHeight = height; }
    int RowHeight() const { return m_rowHeight; }
    QSize sizeHint(const QStyleOptionViewItem& opt, const QModelIndex& i) const override {
        QSize s = QStyledItemDelegate::sizeHint(opt, i);
        if (m_rowHeight > 0) s.setHeight(m_rowHeight);
        return s;
    }
    void Plain(QPainter* p, const QStyleOptionViewItem& opt, const QModelIndex& i, const QColor& text = {}) const {
        m_text = text;
        QStyledItemDelegate::paint(p, opt, i);
        m_text = QColor();
    }

protected:
    void initStyleOption(QStyleOptionViewItem* o, const QModelIndex& i) const override {
        QStyledItemDelegate::initStyleOption(o, i);
        if (m_text.isValid()) o->palette.setColor(QPalette::Text, m_text);
    }

private:
    Painter m_f;
    mutable QColor m_text;
    int m_rowHeight = 0;
};

// The style of the scroll bars the controls show: the application's style,
// each bar drawn clipped to its own rectangle. The pixels are the same; the
// toolkit hands fewer of a clipped bar's long lines and fills to its drawing
// threads (each handed piece costs a wake-up and a wait).
QStyle* ScrollBarStyle();
// Gives a scroll area's two bars that style.
void UseScrollBarStyle(QAbstractScrollArea* area);
// Palettes alike in every colour share one (its copy, with the current
// colour group asked for). The style keeps what it drew (header sections,
// scroll bars' parts) under the palette's key, and each control given a
// colour of its own has a palette of its own, alike as the controls'
// palettes are: drawn with the shared one, what was drawn for one control
// serves the next.
QPalette SharedPalette(const QPalette& p);

inline QColor ColorOf(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }
inline COLORREF RefOf(const QColor& c) { return RGB(c.red(), c.green(), c.blue()); }

// The in-place editor of an item's label (list and tree views): an edit
// control over the rectangle (the control's client coordinates) holding the
// text, all of it selected, with the focus. Enter or a loss of focus ends it
// with the text, Escape with none (null); end is called once, then the
// editor goes. The control's editor window, or null.
HWND BeginLabelEdit(HWND control, const QRect& rc, const std::string& text, std::function<void(const char* text)> end);
HWND LabelEditOf(HWND control);
// Ends the control's editor now (cancel: as Escape does).
void EndLabelEdit(HWND control, bool cancel);

LRESULT CALLBACK ListViewProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK TreeViewProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK TabProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK DateTimeProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK MonthCalProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK ToolTipProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK ScrollBarProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam);

}  // namespace zyv::ui::cc
