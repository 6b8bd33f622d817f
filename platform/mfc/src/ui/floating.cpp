// Floating control bars: the bar's widget shown as a tool window of its own,
// owned by its frame's widget so that it stays above the frame and goes with it.
#include <QtCore/QEvent>
#include <QtGui/QCloseEvent>

#include <algorithm>

#include "mfc/frame.h"
#include "ui/ui.h"

namespace zyv::ui {
namespace {

// Turns the tool window's close box into hiding the bar.
class CloseToHide : public QObject {
public:
    CloseToHide(HWND bar, HWND frame, QObject* parent) : QObject(parent), m_bar(bar), m_frame(frame) {}
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() != QEvent::Close) return false;
        e->ignore();
        ::ShowWindow(m_bar, SW_HIDE);
        if (auto* f = dynamic_cast<CFrameWnd*>(CWnd::FromHandlePermanent(m_frame))) f->RecalcLayout();
        return true;
    }

private:
    HWND m_bar, m_frame;
};

}  // namespace

bool SetFloating(HWND bar, HWND frame, bool on, POINT at, SIZE sz) {
    Wnd* c = Find(bar);
    Wnd* f = Find(frame);
    if (!c || !c->w || !f || !f->w) return false;
    QWidget* w = c->w;
    bool visible = ::IsWindowVisible(bar) || w->isVisible();
    for (QObject* o : w->children())
        if (auto* filter = dynamic_cast<CloseToHide*>(o)) {
            w->removeEventFilter(filter);
            delete filter;
        }
    if (on) {
        w->setParent(f->w, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
        char title[256] = {};
        ::GetWindowText(bar, title, sizeof title);
        w->setWindowTitle(QString::fromUtf8(title));
        w->installEventFilter(new CloseToHide(bar, frame, w));
        w->move(at.x, at.y);
        w->resize(std::max<LONG>(1, sz.cx), std::max<LONG>(1, sz.cy));
    } else {
        w->setParent(f->w, Qt::Widget);
    }
    if (visible) w->show();
    c->lastW = w->width();
    c->lastH = w->height();
    ::SendMessage(bar, WM_SIZE, 0, MAKELONG(c->lastW, c->lastH));
    return true;
}

}  // namespace zyv::ui
