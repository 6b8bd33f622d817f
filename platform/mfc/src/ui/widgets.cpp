// The drawn windows: the window classes this library draws, the widget of
// each window, the control messages and the notifications they send.
#include <QtCore/QRegularExpression>
#include <QtGui/QFontMetrics>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <QtGui/QValidator>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialog>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QSlider>
#include <QtWidgets/QStyleOption>
#include <QtWidgets/QStylePainter>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "mfc/app.h"
#include "mfc/dialog.h"
#include "mfc/minmaxinfo.h"
#include "mfc/paint.h"
#include "mfc/pointclick.h"
#include "ui/gdi_p.h"
#include "ui/ui.h"
#include "win/error.h"

namespace zyv::ui {
QPixmap PixmapOf(const void* h);

namespace {

std::mutex g_mu;
std::unordered_map<uint32_t, Wnd*> g_wnds;
std::unordered_map<const QObject*, Wnd*> g_byWidget;  // user-interface thread only
HWND g_focus;
HWND g_capture;
thread_local UINT t_defaultMsg = 0;
thread_local HWND t_defaultHwnd;
thread_local bool t_defaultSeen = false;

struct ClassName {
    const char* name;
    Kind kind;
};
const ClassName kClasses[] = {
    {"ZyvWnd", Kind::Window},
    {"AfxWnd", Kind::Window},
    {"#32770", Kind::Dialog},
    {"Button", Kind::Button},
    {"Static", Kind::Static},
    {"Edit", Kind::Edit},
    {"ComboBox", Kind::Combo},
    {"ListBox", Kind::List},
    {"msctls_trackbar32", Kind::Slider},
    {"msctls_updown32", Kind::Spin},
    {"msctls_progress32", Kind::Progress},
    {"SysIPAddress32", Kind::Ip},
};

Kind KindOfClass(const char* cls) {
    for (const auto& c : kClasses)
        if (strcasecmp(c.name, cls) == 0) return c.kind;
    return Kind::Window;
}

DWORD StyleOf(HWND h) { return static_cast<DWORD>(GetWindowLong(h, GWL_STYLE)); }

// ---- text helpers ----
int BytesBefore(const QString& s, int index) { return static_cast<int>(s.left(index).toUtf8().size()); }
int IndexAtByte(const QString& s, int bytes) {
    if (bytes < 0) return static_cast<int>(s.size());
    int b = 0;
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (b >= bytes) return static_cast<int>(i);
        uint cp = s[i].unicode();
        if (s[i].isHighSurrogate() && i + 1 < s.size()) {
            b += 4;
            ++i;
            continue;
        }
        b += cp < 0x80 ? 1 : cp < 0x800 ? 2 : 3;
    }
    return static_cast<int>(s.size());
}
QString FromWindowsLines(const char* t) {
    QString s = Q(t);
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return s;
}
std::string ToWindowsLines(const QString& s) {
    QString t = s;
    t.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return S(t);
}
LRESULT CopyText(const std::string& t, WPARAM max, LPARAM buf) {
    char* out = reinterpret_cast<char*>(buf);
    if (!out || max == 0) return 0;
    size_t n = zyv::Utf8CutLength(t.data(), t.size(), static_cast<size_t>(max) - 1);
    std::memcpy(out, t.data(), n);
    out[n] = 0;
    return static_cast<LRESULT>(n);
}

// Input limits in bytes, digits only, upper or lower case.
class EditValidator : public QValidator {
public:
    EditValidator(Wnd* c, QObject* parent) : QValidator(parent), m_h(c->h) {}
    State validate(QString& input, int&) const override {
        Wnd* c = Find(m_h);
        if (!c) return Acceptable;
        DWORD st = StyleOf(m_h);
        if (st & ES_UPPERCASE) input = input.toUpper();
        if (st & ES_LOWERCASE) input = input.toLower();
        if ((st & ES_NUMBER) && c->kind == Kind::Edit)
            for (QChar ch : input)
                if (!ch.isDigit()) return Invalid;
        if (static_cast<UINT>(input.toUtf8().size()) > c->limit) {
            NotifyParent(c, EN_MAXTEXT);
            return Invalid;
        }
        return Acceptable;
    }

private:
    HWND m_h;
};

// ---- widgets with behaviour of their own ----
class ZDialog : public QDialog {
public:
    ZDialog(QWidget* parent, HWND h) : QDialog(parent), m_h(h) {}
    void reject() override { ::SendMessage(m_h, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0); }
    void accept() override { ::SendMessage(m_h, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0); }
    void closeEvent(QCloseEvent* e) override {
        e->ignore();
        ::SendMessage(m_h, WM_CLOSE, 0, 0);
    }
    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
            if (auto* b = qobject_cast<QPushButton*>(focusWidget())) {
                b->click();
                return;
            }
            Wnd* c = Find(m_h);
            UINT id = c ? c->defId : IDOK;
            HWND def = GetDlgItem(m_h, static_cast<int>(id));
            if (def && !IsWindowEnabled(def)) return;
            ::SendMessage(m_h, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), static_cast<LPARAM>(HwndToValue(def)));
            return;
        }
        if (e->key() == Qt::Key_Escape) {
            ::SendMessage(m_h, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
            return;
        }
        QDialog::keyPressEvent(e);
    }

private:
    HWND m_h;
};

class ZTop : public QWidget {
public:
    ZTop(QWidget* parent, HWND h) : QWidget(parent, Qt::Window), m_h(h) {}
    void closeEvent(QCloseEvent* e) override {
        e->ignore();
        ::SendMessage(m_h, WM_CLOSE, 0, 0);
    }

private:
    HWND m_h;
};

class ZCombo : public QComboBox {
public:
    ZCombo(QWidget* parent, HWND h) : QComboBox(parent), m_h(h) {}
    void showPopup() override {
        if (Wnd* c = Find(m_h)) NotifyParent(c, CBN_DROPDOWN);
        QComboBox::showPopup();
    }
    void hidePopup() override {
        QComboBox::hidePopup();
        if (Wnd* c = Find(m_h)) NotifyParent(c, CBN_CLOSEUP);
    }

private:
    HWND m_h;
};

// A push button. The programs' buttons were drawn with pictures that do not
// exist here, so their captions stand in for them: a caption too wide for its
// button is broken into lines at blanks, and where even that does not fit the
// font is made smaller (down to 6 points). A caption that fits is drawn as
// usual.
class ZPushButton : public QPushButton {
public:
    ZPushButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {}

protected:
    void paintEvent(QPaintEvent* e) override {
        QStyleOptionButton option;
        initStyleOption(&option);
        const QRect area = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this).adjusted(1, 0, -1, 0);
        const QString caption = option.text;
        if (!icon().isNull() || caption.isEmpty() ||
            fontMetrics().horizontalAdvance(QString(caption).remove(QLatin1Char('&'))) <= area.width()) {
            QPushButton::paintEvent(e);
            return;
        }
        QStylePainter p(this);
        option.text.clear();
        p.drawControl(QStyle::CE_PushButton, option);
        constexpr int flags = Qt::AlignCenter | Qt::TextWordWrap | Qt::TextShowMnemonic;
        QFont font = p.font();
        qreal size = font.pointSizeF() > 0 ? font.pointSizeF() : 9.0;
        while (size > 6.0) {
            const QRect need = QFontMetrics(font).boundingRect(area, flags, caption);
            if (need.width() <= area.width() && need.height() <= area.height()) break;
            size -= 0.5;
            font.setPointSizeF(size);
        }
        p.setFont(font);
        p.setPen(option.palette.color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
        p.drawText(area, flags, caption);
    }
};

// The IP address control: four fields of 0..255.
class ZIp : public QFrame {
public:
    explicit ZIp(QWidget* parent) : QFrame(parent) {
        setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
        setAutoFillBackground(true);
        setBackgroundRole(QPalette::Base);
        auto* lay = new QHBoxLayout(this);
        lay->setContentsMargins(2, 0, 2, 0);
        lay->setSpacing(0);
        for (int i = 0; i < 4; ++i) {
            auto* f = new QLineEdit(this);
            f->setFrame(false);
            f->setAlignment(Qt::AlignCenter);
            f->setMaxLength(3);
            f->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,3}")), f));
            fields[i] = f;
            lay->addWidget(f, 1);
            if (i < 3) {
                auto* dot = new QLabel(QStringLiteral("."), this);
                dot->setBackgroundRole(QPalette::Base);
                lay->addWidget(dot, 0);
            }
        }
        setFocusProxy(fields[0]);
    }
    QLineEdit* fields[4];
};

class ZSpin : public QWidget {
public:
    ZSpin(QWidget* parent, bool horz) : QWidget(parent) {
        QBoxLayout* lay = horz ? static_cast<QBoxLayout*>(new QHBoxLayout(this)) : new QVBoxLayout(this);
        lay->setContentsMargins(0, 0, 0, 0);
        lay->setSpacing(0);
        up = new QToolButton(this);
        down = new QToolButton(this);
        up->setArrowType(horz ? Qt::RightArrow : Qt::UpArrow);
        down->setArrowType(horz ? Qt::LeftArrow : Qt::DownArrow);
        for (QToolButton* b : {up, down}) {
            b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
            b->setAutoRepeat(true);
            b->setFocusPolicy(Qt::NoFocus);
        }
        if (horz) {
            lay->addWidget(down);
            lay->addWidget(up);
        } else {
            lay->addWidget(up);
            lay->addWidget(down);
        }
    }
    QToolButton* up;
    QToolButton* down;
};

[[maybe_unused]] QLineEdit* LineOf(Wnd* c) {
    if (c->kind == Kind::Edit) return qobject_cast<QLineEdit*>(c->w);
    if (c->kind == Kind::Combo) return static_cast<QComboBox*>(c->w)->lineEdit();
    return nullptr;
}

void Register(Wnd* c, QObject* o);

class Filter : public QObject {
public:
    bool eventFilter(QObject* o, QEvent* e) override;
};
Filter* g_filter = nullptr;

void Register(Wnd* c, QObject* o) {
    g_byWidget[o] = c;
    c->parts.push_back(o);
    o->installEventFilter(g_filter);
    // Every window hears the mouse move over it, a button held or not.
    if (auto* w = qobject_cast<QWidget*>(o)) w->setMouseTracking(true);
}

// Sends a message that the window's own procedure finishes: true when the
// message reached it (nothing in a subclass or map swallowed it).
bool Deliver(HWND h, UINT msg, WPARAM w, LPARAM l) {
    UINT prevMsg = t_defaultMsg;
    HWND prevH = t_defaultHwnd;
    bool prevSeen = t_defaultSeen;
    t_defaultMsg = msg;
    t_defaultHwnd = h;
    t_defaultSeen = false;
    ::SendMessage(h, msg, w, l);
    bool seen = t_defaultSeen;
    t_defaultMsg = prevMsg;
    t_defaultHwnd = prevH;
    t_defaultSeen = prevSeen;
    return seen;
}

}  // namespace

UINT VirtualKey(int key) {
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return static_cast<UINT>('A' + (key - Qt::Key_A));
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return static_cast<UINT>('0' + (key - Qt::Key_0));
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return static_cast<UINT>(VK_F1 + (key - Qt::Key_F1));
    switch (key) {
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Alt: return VK_MENU;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Delete: return VK_DELETE;
    default: return 0;
    }
}
WPARAM MouseKeys(Qt::MouseButtons b, Qt::KeyboardModifiers m) {
    WPARAM k = 0;
    if (b & Qt::LeftButton) k |= MK_LBUTTON;
    if (b & Qt::RightButton) k |= MK_RBUTTON;
    if (b & Qt::MiddleButton) k |= MK_MBUTTON;
    if (m & Qt::ShiftModifier) k |= MK_SHIFT;
    if (m & Qt::ControlModifier) k |= MK_CONTROL;
    return k;
}

namespace {

int QtKey(UINT vk) {
    if (vk >= 'A' && vk <= 'Z') return Qt::Key_A + static_cast<int>(vk - 'A');
    if (vk >= '0' && vk <= '9') return Qt::Key_0 + static_cast<int>(vk - '0');
    if (vk >= VK_F1 && vk < VK_F1 + 24) return Qt::Key_F1 + static_cast<int>(vk - VK_F1);
    for (int k : {Qt::Key_Backspace, Qt::Key_Tab, Qt::Key_Return, Qt::Key_Shift, Qt::Key_Control, Qt::Key_Alt,
                  Qt::Key_Escape, Qt::Key_Space, Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_End, Qt::Key_Home,
                  Qt::Key_Left, Qt::Key_Up, Qt::Key_Right, Qt::Key_Down, Qt::Key_Insert, Qt::Key_Delete})
        if (VirtualKey(k) == vk) return k;
    return 0;
}

// A top-level window whose place, size or state changed hears it as
// WM_WINDOWPOSCHANGED with its new rectangle, whoever changed it.
void PosChanged(HWND h) {
    Wnd* c = Find(h);
    if (!c || !c->w || !c->w->isWindow()) return;
    const QRect g = c->w->frameGeometry();
    WINDOWPOS pos{h, HWND(), g.x(), g.y(), g.width(), g.height(), SWP_NOZORDER | SWP_NOACTIVATE};
    ::SendMessage(h, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
}

// A top-level window is asked for its tracking sizes before it is shown or
// sized; they become the toolkit's bounds of its size, so neither the program
// nor the operator can make it smaller or larger. A window that leaves the
// defaults keeps the toolkit's own bounds.
std::unordered_set<uint32_t> g_tracked;  // windows their own tracking sizes bound

void ApplyTrackSizes(HWND h) {
    Wnd* c = Find(h);
    if (!c || !c->w || !c->w->isWindow()) return;
    const QScreen* screen = c->w->screen() ? c->w->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    MINMAXINFO mmi{};
    mmi.ptMaxSize = POINT{area.width(), area.height()};
    mmi.ptMaxPosition = POINT{area.x(), area.y()};
    mmi.ptMaxTrackSize = POINT{QWIDGETSIZE_MAX, QWIDGETSIZE_MAX};
    ::SendMessage(h, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
    if (!(c = Find(h)) || !c->w) return;
    auto bound = [](LONG v) { return static_cast<int>(std::clamp<LONG>(v, 0, QWIDGETSIZE_MAX)); };
    const QSize lo(bound(mmi.ptMinTrackSize.x), bound(mmi.ptMinTrackSize.y));
    const QSize hi = QSize(bound(mmi.ptMaxTrackSize.x), bound(mmi.ptMaxTrackSize.y)).expandedTo(lo);
    const bool bounded = !lo.isNull() || hi != QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    if (!bounded && !g_tracked.erase(HwndToValue(h))) return;
    if (bounded) g_tracked.insert(HwndToValue(h));
    QWidget* w = c->w;
    if (w->minimumSize() != lo) w->setMinimumSize(lo);
    if ((c = Find(h)) && c->w == w && w->maximumSize() != hi) w->setMaximumSize(hi);
}

void FocusMoved(Wnd* now) {
    HWND old = g_focus;
    if (now && old == now->h) return;
    g_focus = now ? now->h : HWND();
    if (Wnd* o = Find(old)) {
        ::SendMessage(o->h, WM_KILLFOCUS, now ? HwndToValue(now->h) : 0, 0);
        if (Wnd* o2 = Find(old)) {
            switch (o2->kind) {
            case Kind::Edit:
            case Kind::Ip: NotifyParent(o2, EN_KILLFOCUS); break;
            case Kind::Combo: NotifyParent(o2, CBN_KILLFOCUS); break;
            case Kind::List:
                if (StyleOf(o2->h) & LBS_NOTIFY) NotifyParent(o2, LBN_KILLFOCUS);
                break;
            default: break;
            }
        }
    }
    if (!now) return;
    HWND h = now->h;
    ::SendMessage(h, WM_SETFOCUS, HwndToValue(old), 0);
    if (Wnd* n = Find(h)) {
        switch (n->kind) {
        case Kind::Edit:
        case Kind::Ip: NotifyParent(n, EN_SETFOCUS); break;
        case Kind::Combo: NotifyParent(n, CBN_SETFOCUS); break;
        case Kind::List:
            if (StyleOf(n->h) & LBS_NOTIFY) NotifyParent(n, LBN_SETFOCUS);
            break;
        default: break;
        }
    }
}

bool Filter::eventFilter(QObject* o, QEvent* e) {
    auto it = g_byWidget.find(o);
    if (it == g_byWidget.end()) return false;
    Wnd* c = it->second;
    HWND h = c->h;
    switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove: {
        auto* me = static_cast<QMouseEvent*>(e);
        QPoint p = c->w->mapFromGlobal(me->globalPosition().toPoint());
        NoteMessagePos(me->globalPosition().toPoint());
        UINT msg = WM_MOUSEMOVE;
        bool l = me->button() == Qt::LeftButton, r = me->button() == Qt::RightButton;
        if (e->type() == QEvent::MouseButtonPress) msg = l ? WM_LBUTTONDOWN : r ? WM_RBUTTONDOWN : WM_MBUTTONDOWN;
        else if (e->type() == QEvent::MouseButtonRelease) msg = l ? WM_LBUTTONUP : r ? WM_RBUTTONUP : WM_MBUTTONUP;
        else if (e->type() == QEvent::MouseButtonDblClick)
            msg = l ? WM_LBUTTONDBLCLK : r ? WM_RBUTTONDBLCLK : WM_MBUTTONDBLCLK;
        FilterToolTipMessage(h, msg, MAKELONG((short)p.x(), (short)p.y()));
        if (!Find(h)) return true;
        const WPARAM keys = MouseKeys(me->buttons(), me->modifiers());
        // The mouse, like the keys, passes the windows' message filters first,
        // as input taken from the queue does: a dialog relays it to its tool
        // tips or acts on a press over one of its controls; a filter that
        // keeps the message keeps it from the window.
        MSG m{h, msg, keys, MAKELONG((short)p.x(), (short)p.y()), 0, {0, 0}};
        if (CWnd::WalkPreTranslateTree(HWND(), &m)) return true;
        if (!Find(h)) return true;
        bool pass = Deliver(h, msg, keys, MAKELONG((short)p.x(), (short)p.y()));
        Wnd* still = Find(h);
        if (!still) return true;
        if (pass && still->kind == Kind::Static && (StyleOf(h) & SS_NOTIFY)) {
            if (msg == WM_LBUTTONUP) NotifyParent(still, STN_CLICKED);
            if (msg == WM_LBUTTONDBLCLK) NotifyParent(still, STN_DBLCLK);
        }
        if (pass && still->kind == Kind::Slider && msg == WM_LBUTTONUP && still->parent) {
            // A track bar tells its parent that the mouse let it go.
            NMHDR nm{h, static_cast<UINT_PTR>(still->id), NM_RELEASEDCAPTURE};
            ::SendMessage(still->parent, WM_NOTIFY, still->id, reinterpret_cast<LPARAM>(&nm));
            if (!Find(h)) return true;
        }
        return !pass;
    }
    case QEvent::Wheel: {
        auto* we = static_cast<QWheelEvent*>(e);
        QPoint g = we->globalPosition().toPoint();
        WPARAM w = MAKEWPARAM(MouseKeys(we->buttons(), we->modifiers()), (short)we->angleDelta().y());
        bool pass = Deliver(h, WM_MOUSEWHEEL, w, MAKELONG((short)g.x(), (short)g.y()));
        return !pass || !Find(h);
    }
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        auto* ke = static_cast<QKeyEvent*>(e);
        if (TakeKeyOfferedInside(h, ke)) return false;
        UINT vk = VirtualKey(ke->key());
        bool press = e->type() == QEvent::KeyPress;
        if (vk) {
            MSG m{h, press ? (UINT)WM_KEYDOWN : (UINT)WM_KEYUP, vk, 1, 0, {0, 0}};
            if (press && CWnd::WalkPreTranslateTree(HWND(), &m)) return true;
            if (!Find(h)) return true;
            if (!Deliver(h, m.message, vk, 1) || !Find(h)) return true;
        }
        if (press && !ke->text().isEmpty() && ke->text()[0].isPrint()) {
            uint ch = ke->text().toUcs4().value(0);
            MSG m{h, WM_CHAR, ch, 1, 0, {0, 0}};
            if (!vk && CWnd::WalkPreTranslateTree(HWND(), &m)) return true;
            if (!Find(h)) return true;
            if (!Deliver(h, WM_CHAR, ch, 1) || !Find(h)) return true;
        }
        c = Find(h);
        if (press && c && c->kind == Kind::Edit && (ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter) &&
            !(StyleOf(h) & ES_WANTRETURN) && qobject_cast<QPlainTextEdit*>(c->w)) {
            // Enter in a multi-line edit without ES_WANTRETURN goes to the dialog.
            QWidget* top = c->w->window();
            if (top != c->w) QCoreApplication::sendEvent(top, e);
            return true;
        }
        if (press && c && c->kind == Kind::Ip &&
            (ke->text() == QStringLiteral(".") || ke->text() == QStringLiteral(" "))) {
            auto* ip = static_cast<ZIp*>(c->w);
            for (int i = 0; i < 3; ++i)
                // Only a field the operator typed into moves on (not one just
                // entered by the automatic advance, whose text is selected).
                if (ip->fields[i] == o && !ip->fields[i]->text().isEmpty() &&
                    ip->fields[i]->selectedText() != ip->fields[i]->text()) {
                    ip->fields[i + 1]->setFocus();
                    ip->fields[i + 1]->selectAll();
                }
            return true;
        }
        return false;
    }
    case QEvent::FocusIn: FocusMoved(c); return false;
    case QEvent::Paint: return o == c->w && PaintEvent(c, static_cast<QPaintEvent*>(e));
    case QEvent::Close:
        if (o == c->w && c->kind != Kind::Dialog && c->w->isWindow()) {
            e->ignore();
            ::SendMessage(h, WM_CLOSE, 0, 0);
            return true;
        }
        return false;
    case QEvent::Resize:
        if (o == c->w && (c->w->width() != c->lastW || c->w->height() != c->lastH)) {
            c->lastW = c->w->width();
            c->lastH = c->w->height();
            PosChanged(h);
            if (Find(h)) ::SendMessage(h, WM_SIZE, 0, MAKELONG(c->lastW, c->lastH));
        }
        return false;
    case QEvent::Move:
        if (o == c->w && (c->w->x() != c->lastX || c->w->y() != c->lastY)) {
            c->lastX = c->w->x();
            c->lastY = c->w->y();
            PosChanged(h);
            if (Find(h)) ::SendMessage(h, WM_MOVE, 0, MAKELONG((short)c->lastX, (short)c->lastY));
        }
        return false;
    case QEvent::WindowStateChange:
        if (o == c->w) PosChanged(h);
        return false;
    default: return false;
    }
}

void ShellHook(HWND h, int cmd, void*) {
    if (cmd != SW_HIDE && cmd != -1) ApplyTrackSizes(h);
    Wnd* c = Find(h);
    if (!c || !c->w) return;
    QWidget* w = c->w;
    switch (cmd) {
    case -1:
        w->raise();
        w->activateWindow();
        break;
    case SW_HIDE: w->hide(); break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
        if (w->isWindow()) w->showMinimized();
        else w->show();
        break;
    case SW_SHOWMAXIMIZED:
        if (w->isWindow()) w->showMaximized();
        else w->show();
        break;
    case SW_RESTORE:
    case SW_SHOWNORMAL:
    case SW_SHOWDEFAULT:
        if (w->isWindow()) w->showNormal();
        else w->show();
        break;
    default: w->show(); break;
    }
}

// The radio buttons of one group: from the group's first button (WS_GROUP)
// to the next control that starts a group.
std::vector<HWND> RadioGroup(Wnd* c) {
    std::vector<HWND> out;
    Wnd* p = Find(c->parent);
    if (!p) return out;
    auto& k = p->kids;
    size_t i = 0;
    for (; i < k.size(); ++i)
        if (k[i] == c->h) break;
    if (i == k.size()) return out;
    size_t first = i;
    while (first > 0 && !(StyleOf(k[first]) & WS_GROUP)) --first;
    for (size_t j = first; j < k.size(); ++j) {
        if (j > first && (StyleOf(k[j]) & WS_GROUP)) break;
        Wnd* r = Find(k[j]);
        if (r && r->kind == Kind::Button) {
            UINT t = StyleOf(k[j]) & BS_TYPEMASK;
            if (t == BS_RADIOBUTTON || t == BS_AUTORADIOBUTTON) out.push_back(k[j]);
        }
    }
    return out;
}

void SetChecked(Wnd* c, int state) {
    if (auto* cb = qobject_cast<QCheckBox*>(c->w)) {
        cb->setCheckState(state == BST_CHECKED         ? Qt::Checked
                          : state == BST_INDETERMINATE ? Qt::PartiallyChecked
                                                       : Qt::Unchecked);
    } else if (auto* ab = qobject_cast<QAbstractButton*>(c->w)) {
        ab->setChecked(state == BST_CHECKED);
    }
}
int GetChecked(Wnd* c) {
    if (auto* cb = qobject_cast<QCheckBox*>(c->w))
        return cb->checkState() == Qt::Checked            ? BST_CHECKED
               : cb->checkState() == Qt::PartiallyChecked ? BST_INDETERMINATE
                                                          : BST_UNCHECKED;
    if (auto* ab = qobject_cast<QAbstractButton*>(c->w))
        return ab->isCheckable() && ab->isChecked() ? BST_CHECKED : BST_UNCHECKED;
    return BST_UNCHECKED;
}

void SetStaticImage(Wnd* c) {
    auto* l = qobject_cast<QLabel*>(c->w);
    if (!l) return;
    QPixmap p = PixmapOf(c->icon ? static_cast<const void*>(c->icon) : static_cast<const void*>(c->bitmap));
    l->setPixmap(p);
    if (!p.isNull() && !(StyleOf(c->h) & SS_CENTERIMAGE) && (l->width() < p.width() || l->height() < p.height()))
        l->resize(std::max(l->width(), p.width()), std::max(l->height(), p.height()));
}

void SpinApply(Wnd* c) {
    if (!c->buddy || !(StyleOf(c->h) & UDS_SETBUDDYINT)) return;
    QString t = c->base == 16 ? QStringLiteral("0x%1").arg(c->pos, 4, 16, QLatin1Char('0')) : QString::number(c->pos);
    ::SetWindowText(c->buddy, S(t).c_str());
}
// The position, read back from the buddy's text when the spin shows it there.
bool SpinRead(Wnd* c) {
    if (!c->buddy || !(StyleOf(c->h) & UDS_SETBUDDYINT)) return true;
    char buf[64];
    ::GetWindowText(c->buddy, buf, sizeof buf);
    QString t = QString::fromUtf8(buf).trimmed().remove(QLatin1Char(','));
    bool ok = false;
    int v = c->base == 16 ? t.toInt(&ok, 16) : t.toInt(&ok, 10);
    int mn = std::min(c->lo, c->hi), mx = std::max(c->lo, c->hi);
    if (!ok || v < mn || v > mx) return false;
    c->pos = v;
    return true;
}
void SpinStep(HWND h, bool up) {
    Wnd* c = Find(h);
    if (!c) return;
    SpinRead(c);
    int dir = c->hi >= c->lo ? 1 : -1;
    int delta = up ? dir : -dir;
    NMUPDOWN nm{{h, static_cast<UINT_PTR>(c->id), UDN_DELTAPOS}, c->pos, delta};
    if (c->parent && ::SendMessage(c->parent, WM_NOTIFY, c->id, reinterpret_cast<LPARAM>(&nm))) return;
    if (!(c = Find(h))) return;
    int mn = std::min(c->lo, c->hi), mx = std::max(c->lo, c->hi);
    int np = c->pos + nm.iDelta;
    if (np > mx) np = (StyleOf(h) & UDS_WRAP) ? mn : mx;
    if (np < mn) np = (StyleOf(h) & UDS_WRAP) ? mx : mn;
    c->pos = np;
    SpinApply(c);
    UINT msg = (StyleOf(h) & UDS_HORZ) ? WM_HSCROLL : WM_VSCROLL;
    if (c->parent) ::SendMessage(c->parent, msg, MAKEWPARAM(SB_THUMBPOSITION, np), HwndToValue(h));
}

void SpinAttachBuddy(Wnd* c, HWND buddy) {
    c->buddy = buddy;
    QWidget* bw = WidgetOf(buddy);
    DWORD st = StyleOf(c->h);
    if (!bw || !(st & (UDS_ALIGNRIGHT | UDS_ALIGNLEFT))) return;
    QRect g = bw->geometry();
    int sw = std::max(c->w->width(), 12);
    if (st & UDS_ALIGNRIGHT) {
        bw->resize(g.width() - sw + 2, g.height());
        c->w->setGeometry(g.right() - sw + 1, g.top(), sw, g.height());
    } else {
        bw->setGeometry(g.left() + sw - 2, g.top(), g.width() - sw + 2, g.height());
        c->w->setGeometry(g.left(), g.top(), sw, g.height());
    }
}

// ---- creation ----
QWidget* MakeWidget(Wnd* c, const CREATESTRUCT* cs, const char* cls) {
    DWORD st = static_cast<DWORD>(cs->style);
    QWidget* parentW = WidgetOf(cs->hwndParent);
    bool child = (st & WS_CHILD) != 0;
    QString text = Q(cs->lpszName);
    QObject* ctx = c->ctx;
    HWND h = c->h;
    switch (c->kind) {
    case Kind::Dialog: {
        auto* d = new ZDialog(parentW ? (child ? parentW : parentW->window()) : nullptr, h);
        if (child) d->setWindowFlags(Qt::Widget);
        else
            d->setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                              ((st & WS_THICKFRAME) ? Qt::WindowMaximizeButtonHint : Qt::WindowFlags()));
        d->setWindowTitle(text);
        d->setSizeGripEnabled(false);
        return d;
    }
    case Kind::Window: {
        if (child) return new QWidget(parentW);
        auto* t = new ZTop(parentW ? parentW->window() : nullptr, h);
        t->setWindowTitle(text);
        return t;
    }
    case Kind::Button: {
        UINT type = st & BS_TYPEMASK;
        if (type == BS_GROUPBOX) return new QGroupBox(text, parentW);
        QAbstractButton* b;
        if (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE) {
            auto* cb = new QCheckBox(text, parentW);
            cb->setTristate(type == BS_3STATE || type == BS_AUTO3STATE);
            b = cb;
        } else if (type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON) {
            auto* rb = new QRadioButton(text, parentW);
            rb->setAutoExclusive(false);
            b = rb;
        } else {
            auto* pb = new ZPushButton(text, parentW);
            pb->setAutoDefault(false);
            pb->setDefault(type == BS_DEFPUSHBUTTON);
            b = pb;
        }
        QObject::connect(b, &QAbstractButton::clicked, ctx, [h, type](bool) {
            Wnd* w = Find(h);
            if (!w) return;
            if (type == BS_AUTORADIOBUTTON) {
                for (HWND r : RadioGroup(w))
                    if (Wnd* rw = Find(r)) SetChecked(rw, r == h ? BST_CHECKED : BST_UNCHECKED);
            } else if (type == BS_RADIOBUTTON || type == BS_CHECKBOX || type == BS_3STATE) {
                // Not automatic: the state changes only when the program sets it.
                auto* ab = static_cast<QAbstractButton*>(w->w);
                QSignalBlocker block(ab);
                if (auto* cb = qobject_cast<QCheckBox*>(ab))
                    cb->setCheckState(cb->checkState() == Qt::Checked ? Qt::Unchecked
                                      : cb->checkState() == Qt::Unchecked
                                          ? (cb->isTristate() ? Qt::PartiallyChecked : Qt::Checked)
                                          : Qt::Checked);
                else ab->setChecked(!ab->isChecked());
            }
            NotifyParent(w, BN_CLICKED);
        });
        return b;
    }
    case Kind::Static: {
        auto* l = new QLabel(parentW);
        UINT type = st & SS_TYPEMASK;
        Qt::Alignment va = (st & SS_CENTERIMAGE) ? Qt::AlignVCenter : Qt::AlignTop;
        switch (type) {
        case SS_CENTER:
            l->setAlignment(Qt::AlignHCenter | va);
            l->setWordWrap(true);
            break;
        case SS_RIGHT:
            l->setAlignment(Qt::AlignRight | va);
            l->setWordWrap(true);
            break;
        case SS_LEFTNOWORDWRAP: l->setAlignment(Qt::AlignLeft | va); break;
        case SS_ICON:
        case SS_BITMAP: l->setAlignment(Qt::AlignLeft | Qt::AlignTop); break;
        case SS_ETCHEDHORZ: l->setFrameStyle(QFrame::HLine | QFrame::Sunken); break;
        case SS_BLACKFRAME:
        case SS_ETCHEDFRAME: l->setFrameStyle(QFrame::Box | QFrame::Sunken); break;
        case SS_BLACKRECT:
        case SS_GRAYRECT:
        case SS_WHITERECT: {
            l->setAutoFillBackground(true);
            QPalette p = l->palette();
            p.setColor(QPalette::Window, type == SS_BLACKRECT ? Qt::black : type == SS_GRAYRECT ? Qt::gray : Qt::white);
            l->setPalette(p);
            break;
        }
        default:
            l->setAlignment(Qt::AlignLeft | va);
            l->setWordWrap(true);
            break;
        }
        if ((st & SS_SUNKEN) || (cs->dwExStyle & (WS_EX_CLIENTEDGE | WS_EX_STATICEDGE)))
            l->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
        if (type == SS_ICON || type == SS_BITMAP) {
            if (text.startsWith(QLatin1Char('#'))) {
                UINT id = text.mid(1).toUInt();
                if (type == SS_ICON)
                    c->icon = LoadIcon(AfxGetApp() ? AfxGetApp()->m_hInstance : reinterpret_cast<HINSTANCE>(1),
                                       MAKEINTRESOURCE(id));
                else c->bitmap = LoadBitmap(nullptr, MAKEINTRESOURCE(id));
            }
        } else {
            l->setText((st & 0x80 /*SS_NOPREFIX*/) ? text : StripMnemonic(text));
        }
        return l;
    }
    case Kind::Edit: {
        if (st & ES_MULTILINE) {
            auto* e = new QPlainTextEdit(parentW);
            e->setPlainText(FromWindowsLines(cs->lpszName));
            e->setReadOnly(st & ES_READONLY);
            e->setLineWrapMode((st & (WS_HSCROLL | ES_AUTOHSCROLL)) ? QPlainTextEdit::NoWrap
                                                                    : QPlainTextEdit::WidgetWidth);
            e->setVerticalScrollBarPolicy((st & WS_VSCROLL) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
            e->setHorizontalScrollBarPolicy((st & WS_HSCROLL) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
            QObject::connect(e, &QPlainTextEdit::textChanged, ctx, [h] {
                if (Wnd* w = Find(h)) {
                    if (!w->programmatic) w->modified = true;
                    NotifyParent(w, EN_UPDATE);
                    if (Find(h)) NotifyParent(w, EN_CHANGE);
                }
            });
            return e;
        }
        auto* e = new QLineEdit(parentW);
        if (!text.isEmpty()) e->setText(text);
        e->setReadOnly(st & ES_READONLY);
        if (st & ES_PASSWORD) {
            e->setEchoMode(QLineEdit::Password);
            c->passwordChar = '*';
        }
        if (!(cs->dwExStyle & WS_EX_CLIENTEDGE) && !(st & WS_BORDER)) e->setFrame(false);
        e->setAlignment((st & ES_CENTER) ? Qt::AlignHCenter : (st & ES_RIGHT) ? Qt::AlignRight : Qt::AlignLeft);
        e->setValidator(new EditValidator(c, e));
        QObject::connect(e, &QLineEdit::textEdited, ctx, [h](const QString&) {
            if (Wnd* w = Find(h)) w->modified = true;
        });
        QObject::connect(e, &QLineEdit::textChanged, ctx, [h](const QString&) {
            if (Wnd* w = Find(h)) {
                NotifyParent(w, EN_UPDATE);
                if (Find(h)) NotifyParent(w, EN_CHANGE);
            }
        });
        return e;
    }
    case Kind::Combo: {
        auto* cb = new ZCombo(parentW, h);
        UINT type = st & 3;
        cb->setEditable(type == CBS_DROPDOWN || type == CBS_SIMPLE);
        cb->setMaxVisibleItems(12);
        if (cb->isEditable()) {
            cb->setInsertPolicy(QComboBox::NoInsert);
            cb->setCompleter(nullptr);
            cb->lineEdit()->setValidator(new EditValidator(c, cb->lineEdit()));
            QObject::connect(cb->lineEdit(), &QLineEdit::textEdited, ctx, [h](const QString&) {
                if (Wnd* w = Find(h)) NotifyParent(w, CBN_EDITCHANGE);
            });
        }
        QObject::connect(cb, qOverload<int>(&QComboBox::activated), ctx, [h](int) {
            if (Wnd* w = Find(h)) {
                NotifyParent(w, CBN_SELCHANGE);
                if (Find(h)) NotifyParent(w, CBN_SELENDOK);
            }
        });
        return cb;
    }
    case Kind::List: {
        auto* l = new QListWidget(parentW);
        l->setSelectionMode((st & LBS_EXTENDEDSEL)   ? QAbstractItemView::ExtendedSelection
                            : (st & LBS_MULTIPLESEL) ? QAbstractItemView::MultiSelection
                                                     : QAbstractItemView::SingleSelection);
        l->setUniformItemSizes(true);
        QObject::connect(l, &QListWidget::itemSelectionChanged, ctx, [h] {
            Wnd* w = Find(h);
            if (w && !w->programmatic && (StyleOf(h) & LBS_NOTIFY)) NotifyParent(w, LBN_SELCHANGE);
        });
        QObject::connect(l, &QListWidget::itemDoubleClicked, ctx, [h](QListWidgetItem*) {
            Wnd* w = Find(h);
            if (w && (StyleOf(h) & LBS_NOTIFY)) NotifyParent(w, LBN_DBLCLK);
        });
        return l;
    }
    case Kind::Slider: {
        bool vert = st & TBS_VERT;
        auto* s = new QSlider(vert ? Qt::Vertical : Qt::Horizontal, parentW);
        s->setRange(0, 100);
        s->setPageStep(20);
        c->page = 20;
        if (st & TBS_NOTICKS) s->setTickPosition(QSlider::NoTicks);
        else if (st & TBS_BOTH) s->setTickPosition(QSlider::TicksBothSides);
        else s->setTickPosition(QSlider::TicksBelow);
        s->setTickInterval((st & TBS_AUTOTICKS) ? 1 : 100);
        QObject::connect(s, &QAbstractSlider::actionTriggered, ctx, [h, vert](int action) {
            Wnd* w = Find(h);
            if (!w || !w->parent) return;
            UINT code;
            switch (action) {
            case QAbstractSlider::SliderSingleStepAdd: code = TB_LINEDOWN; break;
            case QAbstractSlider::SliderSingleStepSub: code = TB_LINEUP; break;
            case QAbstractSlider::SliderPageStepAdd: code = TB_PAGEDOWN; break;
            case QAbstractSlider::SliderPageStepSub: code = TB_PAGEUP; break;
            case QAbstractSlider::SliderToMinimum: code = TB_TOP; break;
            case QAbstractSlider::SliderToMaximum: code = TB_BOTTOM; break;
            case QAbstractSlider::SliderMove: code = TB_THUMBTRACK; break;
            default: return;
            }
            auto* sl = static_cast<QSlider*>(w->w);
            HWND p = w->parent;
            UINT msg = vert ? WM_VSCROLL : WM_HSCROLL;
            ::SendMessage(p, msg, MAKEWPARAM(code, code == TB_THUMBTRACK ? sl->sliderPosition() : 0), HwndToValue(h));
            if (code != TB_THUMBTRACK && Find(h)) ::SendMessage(p, msg, MAKEWPARAM(TB_ENDTRACK, 0), HwndToValue(h));
        });
        QObject::connect(s, &QAbstractSlider::sliderReleased, ctx, [h, vert] {
            Wnd* w = Find(h);
            if (!w || !w->parent) return;
            HWND p = w->parent;
            UINT msg = vert ? WM_VSCROLL : WM_HSCROLL;
            ::SendMessage(p, msg, MAKEWPARAM(TB_THUMBPOSITION, static_cast<QSlider*>(w->w)->value()), HwndToValue(h));
            if (Find(h)) ::SendMessage(p, msg, MAKEWPARAM(TB_ENDTRACK, 0), HwndToValue(h));
        });
        return s;
    }
    case Kind::Spin: {
        auto* s = new ZSpin(parentW, st & UDS_HORZ);
        QObject::connect(s->up, &QToolButton::clicked, ctx, [h] { SpinStep(h, true); });
        QObject::connect(s->down, &QToolButton::clicked, ctx, [h] { SpinStep(h, false); });
        return s;
    }
    case Kind::Progress: {
        auto* p = new QProgressBar(parentW);
        p->setRange(0, 100);
        p->setValue(0);
        p->setTextVisible(false);
        if (st & PBS_VERTICAL) p->setOrientation(Qt::Vertical);
        return p;
    }
    case Kind::Ip: {
        auto* ip = new ZIp(parentW);
        for (int i = 0; i < 4; ++i) {
            QLineEdit* f = ip->fields[i];
            QObject::connect(f, &QLineEdit::textEdited, ctx, [h, ip, i](const QString& t) {
                if (t.toInt() > 255) {
                    ip->fields[i]->setText(QStringLiteral("255"));
                    QApplication::beep();
                }
                if (ip->fields[i]->text().size() == 3 && i < 3) {
                    ip->fields[i + 1]->setFocus();
                    ip->fields[i + 1]->selectAll();
                }
            });
            QObject::connect(f, &QLineEdit::textChanged, ctx, [h](const QString&) {
                if (Wnd* w = Find(h)) NotifyParent(w, EN_CHANGE);
            });
        }
        return ip;
    }
    }
    (void)cls;
    return new QWidget(parentW);
}

void CreateRecord(HWND h, const CREATESTRUCT* cs) {
    auto* c = new Wnd;
    c->h = h;
    char cls[64] = {};
    GetClassName(h, cls, sizeof cls);
    c->kind = KindOfClass(cls);
    c->parent = cs->hwndParent;
    c->id = static_cast<int>(reinterpret_cast<INT_PTR>(cs->hMenu));
    if (!(cs->style & WS_CHILD)) c->id = 0;
    c->ctx = new QObject;
    {
        std::lock_guard<std::mutex> lock(g_mu);
        g_wnds[HwndToValue(h)] = c;
    }
    if (c->kind == Kind::Dialog && t_template) {
        QFont f = DialogFont(t_template->face, t_template->pointSize);
        BaseUnits(f, &c->baseX, &c->baseY);
    } else if (Wnd* p = Find(cs->hwndParent)) {
        c->baseX = p->baseX;
        c->baseY = p->baseY;
    }
    QWidget* w = MakeWidget(c, cs, cls);
    c->w = w;
    if (c->kind == Kind::Dialog && t_template) w->setFont(DialogFont(t_template->face, t_template->pointSize));
    Register(c, w);
    if (c->kind == Kind::Combo && static_cast<QComboBox*>(w)->lineEdit())
        Register(c, static_cast<QComboBox*>(w)->lineEdit());
    if (c->kind == Kind::Ip)
        for (QLineEdit* f : static_cast<ZIp*>(w)->fields) Register(c, f);
    if (c->kind == Kind::Edit && (cs->style & ES_MULTILINE)) Register(c, static_cast<QPlainTextEdit*>(w)->viewport());
    if (c->kind == Kind::List) Register(c, static_cast<QListWidget*>(w)->viewport());

    DWORD st = static_cast<DWORD>(cs->style);
    bool child = st & WS_CHILD;
    if (child) {
        int cy = cs->cy;
        // A drop-down combo's height includes its list: the box itself keeps its own height.
        if (c->kind == Kind::Combo && (cs->style & 3) != CBS_SIMPLE) {
            // By font and kind: the hint is costly, and so is a font's key.
            struct Height {
                QFont font;
                bool editable;
                int cy;
            };
            static std::vector<Height> heights;
            bool editable = static_cast<QComboBox*>(w)->isEditable();
            const QFont& f = w->font();
            auto hit = std::find_if(heights.begin(), heights.end(),
                                    [&](const Height& e) { return e.editable == editable && e.font == f; });
            if (hit == heights.end()) {
                if (heights.size() >= 16) heights.erase(heights.begin());
                heights.push_back({f, editable, w->sizeHint().height()});
                hit = heights.end() - 1;
            }
            cy = std::min(cy, hit->cy);
        }
        if (cs->cx > 0 && cy > 0 && cs->x != CW_USEDEFAULT) w->setGeometry(cs->x, cs->y, cs->cx, cy);
        if (!(st & WS_TABSTOP) && w->focusPolicy() != Qt::NoFocus) w->setFocusPolicy(Qt::ClickFocus);
        if (c->kind == Kind::Static || (c->kind == Kind::Button && (st & BS_TYPEMASK) == BS_GROUPBOX))
            w->setFocusPolicy(Qt::NoFocus);
    } else {
        if (cs->x != CW_USEDEFAULT) w->move(cs->x, cs->y);
        if (cs->cx > 0 && cs->cy > 0 && cs->cx != CW_USEDEFAULT) w->resize(cs->cx, cs->cy);
    }
    c->lastW = w->width();
    c->lastH = w->height();
    c->lastX = w->x();
    c->lastY = w->y();
    if (st & WS_DISABLED) w->setEnabled(false);
    if (c->kind == Kind::Static && (c->icon || c->bitmap)) SetStaticImage(c);
    if (Wnd* p = Find(cs->hwndParent)) {
        if (child) {
            if (c->kind == Kind::Spin && (st & UDS_AUTOBUDDY) && !p->kids.empty()) SpinAttachBuddy(c, p->kids.back());
            p->kids.push_back(h);
        }
    }
    if (child) {
        // A child of a window not shown yet appears with it; showing each
        // child by itself first costs as much again as the parent's show.
        if (!(st & WS_VISIBLE)) w->hide();
        else if (w->parentWidget() && w->parentWidget()->isVisible()) w->show();
    } else if (st & WS_VISIBLE) {
        w->show();
    }
    zyv::SetWindowShellHook(h, &ShellHook, nullptr);
}

void DestroyRecord(Wnd* c) {
    {
        std::lock_guard<std::mutex> lock(g_mu);
        g_wnds.erase(HwndToValue(c->h));
    }
    for (QObject* o : c->parts) {
        g_byWidget.erase(o);
        o->removeEventFilter(g_filter);
    }
    delete c->ctx;
    g_tracked.erase(HwndToValue(c->h));
    if (g_focus == c->h) g_focus = HWND();
    if (g_capture == c->h) g_capture = HWND();
    Wnd* p = Find(c->parent);
    if (p) {
        auto& k = p->kids;
        k.erase(std::remove(k.begin(), k.end(), c->h), k.end());
    }
    if (c->w) {
        if (!(p && p->dying && !c->w->isWindow())) {
            // The widget may be inside one of its own signals: it goes when
            // the event loop next runs.
            c->w->hide();
            c->w->deleteLater();
        }
    }
    if (c->icon && c->kind == Kind::Static) DestroyIcon(c->icon);
    if (c->bitmap && c->kind == Kind::Static) DeleteObject(reinterpret_cast<HGDIOBJ>(c->bitmap));
    ForgetTemporary(c->h);
    ForgetPaint(c->h);
    delete c;
}

// ---- control messages ----
// A BS_BITMAP or BS_ICON button that has its picture.
bool PictureOnly(Wnd* c) {
    const DWORD st = StyleOf(c->h);
    if (st & BS_BITMAP) return c->bitmap != nullptr;
    if (st & BS_ICON) return c->icon != nullptr;
    return false;
}
LRESULT ButtonProc(Wnd* c, UINT msg, WPARAM wp, LPARAM lp, bool* done) {
    *done = true;
    switch (msg) {
    case BM_GETCHECK: return GetChecked(c);
    case BM_SETCHECK: SetChecked(c, static_cast<int>(wp)); return 0;
    case BM_GETSTATE: {
        auto* b = qobject_cast<QAbstractButton*>(c->w);
        return GetChecked(c) | ((b && b->isDown()) ? 0x0004 : 0) | (c->w->hasFocus() ? 0x0008 : 0);
    }
    case BM_SETSTATE:
        if (auto* b = qobject_cast<QAbstractButton*>(c->w)) b->setDown(wp != 0);
        return 0;
    case BM_CLICK:
        if (auto* b = qobject_cast<QAbstractButton*>(c->w)) {
            if (b->isEnabled()) b->click();
        }
        return 0;
    case BM_SETSTYLE: {
        DWORD st = (StyleOf(c->h) & ~0xFFFFu) | (static_cast<DWORD>(wp) & 0xFFFF);
        SetWindowLong(c->h, GWL_STYLE, static_cast<LONG>(st));
        if (auto* pb = qobject_cast<QPushButton*>(c->w)) pb->setDefault((wp & BS_TYPEMASK) == BS_DEFPUSHBUTTON);
        return 0;
    }
    case BM_SETIMAGE: {
        auto* b = qobject_cast<QAbstractButton*>(c->w);
        LRESULT old =
            reinterpret_cast<LRESULT>(wp == IMAGE_ICON ? static_cast<void*>(c->icon) : static_cast<void*>(c->bitmap));
        if (wp == IMAGE_ICON) c->icon = reinterpret_cast<HICON>(lp);
        else c->bitmap = reinterpret_cast<HBITMAP>(lp);
        if (b) {
            QPixmap p = PixmapOf(reinterpret_cast<void*>(lp));
            // A bitmap drawn by the program (a memory context's) rather than loaded.
            if (p.isNull() && wp == IMAGE_BITMAP && lp)
                p = QPixmap::fromImage(zyv::gdi::BitmapImage(reinterpret_cast<HBITMAP>(lp)));
            b->setIcon(QIcon(p));
            b->setIconSize(p.size());
            // A picture button (BS_BITMAP, BS_ICON) shows its picture alone;
            // its text stays the window's.
            if (PictureOnly(c)) b->setText(QString());
            else if (!lp && (StyleOf(c->h) & (BS_BITMAP | BS_ICON))) {
                char text[512] = {};
                ::GetWindowText(c->h, text, sizeof text);
                b->setText(Q(text));
            }
        }
        return old;
    }
    case BM_GETIMAGE:
        return reinterpret_cast<LRESULT>(wp == IMAGE_ICON ? static_cast<void*>(c->icon)
                                                          : static_cast<void*>(c->bitmap));
    case WM_SETTEXT:
        if (auto* g = qobject_cast<QGroupBox*>(c->w)) g->setTitle(Q(reinterpret_cast<const char*>(lp)));
        else if (auto* b = qobject_cast<QAbstractButton*>(c->w))
            b->setText(PictureOnly(c) ? QString() : Q(reinterpret_cast<const char*>(lp)));
        *done = false;
        return 0;
    }
    *done = false;
    return 0;
}

LRESULT StaticProc(Wnd* c, UINT msg, WPARAM wp, LPARAM lp, bool* done) {
    *done = true;
    auto* l = static_cast<QLabel*>(c->w);
    switch (msg) {
    case STM_SETICON: {
        HICON old = c->icon;
        c->icon = reinterpret_cast<HICON>(wp);
        c->bitmap = nullptr;
        SetStaticImage(c);
        return reinterpret_cast<LRESULT>(old);
    }
    case STM_GETICON: return reinterpret_cast<LRESULT>(c->icon);
    case STM_SETIMAGE: {
        LRESULT old;
        if (wp == IMAGE_ICON) {
            old = reinterpret_cast<LRESULT>(c->icon);
            c->icon = reinterpret_cast<HICON>(lp);
        } else {
            old = reinterpret_cast<LRESULT>(c->bitmap);
            c->bitmap = reinterpret_cast<HBITMAP>(lp);
            c->icon = nullptr;
        }
        SetStaticImage(c);
        return old;
    }
    case STM_GETIMAGE:
        return reinterpret_cast<LRESULT>(wp == IMAGE_ICON ? static_cast<void*>(c->icon)
                                                          : static_cast<void*>(c->bitmap));
    case WM_SETTEXT: {
        UINT type = StyleOf(c->h) & SS_TYPEMASK;
        if (type != SS_ICON && type != SS_BITMAP) {
            QString t = Q(reinterpret_cast<const char*>(lp));
            l->setText((StyleOf(c->h) & 0x80) ? t : StripMnemonic(t));
        }
        *done = false;
        return 0;
    }
    }
    *done = false;
    return 0;
}

LRESULT EditProc(Wnd* c, UINT msg, WPARAM wp, LPARAM lp, bool* done) {
    *done = true;
    auto* le = qobject_cast<QLineEdit*>(c->w);
    auto* pe = qobject_cast<QPlainTextEdit*>(c->w);
    auto text = [&] { return le ? le->text() : pe->toPlainText(); };
    switch (msg) {
    case WM_SETTEXT: {
        c->programmatic = true;
        if (le) le->setText(Q(reinterpret_cast<const char*>(lp)));
        else pe->setPlainText(FromWindowsLines(reinterpret_cast<const char*>(lp)));
        if (Wnd* still = Find(c->h)) {
            still->programmatic = false;
            still->modified = false;
        }
        *done = false;  // the stored title too
        return TRUE;
    }
    case WM_GETTEXT: return CopyText(le ? S(le->text()) : ToWindowsLines(pe->toPlainText()), wp, lp);
    case WM_GETTEXTLENGTH:
        return static_cast<LRESULT>(le ? S(le->text()).size() : ToWindowsLines(pe->toPlainText()).size());
    case EM_LIMITTEXT: c->limit = wp ? static_cast<UINT>(wp) : 0x7FFFFFFEu; return 0;
    case EM_GETLIMITTEXT: return static_cast<LRESULT>(c->limit);
    case EM_SETSEL: {
        QString t = text();
        int s = static_cast<int>(static_cast<INT_PTR>(wp)), e = static_cast<int>(lp);
        if (s == -1) {
            if (le) le->deselect();
            else {
                QTextCursor cur = pe->textCursor();
                cur.clearSelection();
                pe->setTextCursor(cur);
            }
            return 0;
        }
        int si = IndexAtByte(t, s), ei = IndexAtByte(t, e);
        if (le) le->setSelection(si, ei - si);
        else {
            QTextCursor cur = pe->textCursor();
            cur.setPosition(si);
            cur.setPosition(ei, QTextCursor::KeepAnchor);
            pe->setTextCursor(cur);
        }
        return 0;
    }
    case EM_GETSEL: {
        QString t = text();
        int si, ei;
        if (le) {
            si = le->hasSelectedText() ? le->selectionStart() : le->cursorPosition();
            ei = le->hasSelectedText() ? le->selectionEnd() : si;
        } else {
            QTextCursor cur = pe->textCursor();
            si = cur.selectionStart();
            ei = cur.selectionEnd();
        }
        DWORD bs = static_cast<DWORD>(BytesBefore(t, si)), be = static_cast<DWORD>(BytesBefore(t, ei));
        if (wp) *reinterpret_cast<DWORD*>(wp) = bs;
        if (lp) *reinterpret_cast<DWORD*>(lp) = be;
        return (bs > 0xFFFF || be > 0xFFFF) ? -1 : MAKELONG(bs, be);
    }
    case EM_REPLACESEL:
        if (le) le->insert(Q(reinterpret_cast<const char*>(lp)));
        else pe->insertPlainText(FromWindowsLines(reinterpret_cast<const char*>(lp)));
        return 0;
    case EM_SETREADONLY: {
        if (le) le->setReadOnly(wp != 0);
        else pe->setReadOnly(wp != 0);
        DWORD st = StyleOf(c->h);
        SetWindowLong(c->h, GWL_STYLE, static_cast<LONG>(wp ? (st | ES_READONLY) : (st & ~ES_READONLY)));
        return TRUE;
    }
    case EM_GETLINECOUNT: return le ? 1 : std::max(1, pe->blockCount());
    case EM_SCROLLCARET:
        if (pe) pe->ensureCursorVisible();
        return TRUE;
    case EM_GETFIRSTVISIBLELINE: return pe ? pe->cursorForPosition(QPoint(0, 0)).blockNumber() : 0;
    case EM_GETMODIFY: return c->modified ? TRUE : FALSE;
    case EM_SETMODIFY: c->modified = wp != 0; return 0;
    case EM_SETPASSWORDCHAR:
        if (le) le->setEchoMode(wp ? QLineEdit::Password : QLineEdit::Normal);
        c->passwordChar = static_cast<char>(wp);
        return 0;
    case EM_GETPASSWORDCHAR: return static_cast<unsigned char>(c->passwordChar);
    }
    *done = false;
    return 0;
}

// Where a sorted list puts a new item: after every item that does not sort
// above it, found by halving the list (as the system's sorted lists do), so
// filling a long sorted list stays quick.
template <class TextAt>
int SortedPos(int n, const TextAt& textAt, const QString& s) {
    int lo = 0, hi = n;
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (QString::compare(textAt(mid), s, Qt::CaseInsensitive) > 0)
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

int FindItem(const QStringList& items, int after, const QString& s, bool exact) {
    int n = static_cast<int>(items.size());
    if (n == 0) return -1;
    int start = (after < -1 || after >= n) ? 0 : after + 1;
    for (int k = 0; k < n; ++k) {
        int i = (start + k) % n;
        if (exact ? QString::compare(items[i], s, Qt::CaseInsensitive) == 0
                  : items[i].startsWith(s, Qt::CaseInsensitive))
            return i;
    }
    return -1;
}

QStringList ComboItems(QComboBox* cb) {
    QStringList l;
    for (int i = 0; i < cb->count(); ++i) l << cb->itemText(i);
    return l;
}
QStringList ListItems(QListWidget* lw) {
    QStringList l;
    for (int i = 0; i < lw->count(); ++i) l << lw->item(i)->text();
    return l;
}

LRESULT ComboProc(Wnd* c, UINT msg, WPARAM wp, LPARAM lp, bool* done) {
    *done = true;
    auto* cb = static_cast<QComboBox*>(c->w);
    int n = cb->count();
    int i = static_cast<int>(static_cast<INT_PTR>(wp));
    switch (msg) {
    case CB_ADDSTRING: {
        QString s = Q(reinterpret_cast<const char*>(lp));
        int at = (StyleOf(c->h) & CBS_SORT) ? SortedPos(n, [cb](int k) { return cb->itemText(k); }, s) : n;
        QSignalBlocker b(cb);
        QString keep = cb->isEditable() ? cb->currentText() : QString();
        cb->insertItem(at, s);
        if (n == 0 && cb->currentIndex() == 0) cb->setCurrentIndex(-1);
        if (cb->isEditable()) cb->setEditText(keep);
        return at;
    }
    case CB_INSERTSTRING: {
        if (i < -1 || i > n) return CB_ERR;
        QSignalBlocker b(cb);
        QString keep = cb->isEditable() ? cb->currentText() : QString();
        int cur = cb->currentIndex();
        cb->insertItem(i == -1 ? n : i, Q(reinterpret_cast<const char*>(lp)));
        if (cur < 0) cb->setCurrentIndex(-1);
        if (cb->isEditable()) cb->setEditText(keep);
        return i == -1 ? n : i;
    }
    case CB_DELETESTRING:
        if (i < 0 || i >= n) return CB_ERR;
        {
            QSignalBlocker b(cb);
            int cur = cb->currentIndex();
            cb->removeItem(i);
            if (cur == i) cb->setCurrentIndex(-1);
        }
        return n - 1;
    case CB_RESETCONTENT: {
        QSignalBlocker b(cb);
        cb->clear();
        if (cb->isEditable()) cb->setEditText(QString());
        return 0;
    }
    case CB_GETCOUNT: return n;
    case CB_GETCURSEL: return cb->currentIndex();
    case CB_SETCURSEL: {
        QSignalBlocker b(cb);
        if (i < 0 || i >= n) {
            cb->setCurrentIndex(-1);
            if (cb->isEditable()) cb->setEditText(QString());
            return CB_ERR;
        }
        cb->setCurrentIndex(i);
        return i;
    }
    case CB_GETLBTEXT: {
        if (i < 0 || i >= n || !lp) return CB_ERR;
        std::string t = S(cb->itemText(i));
        std::memcpy(reinterpret_cast<char*>(lp), t.c_str(), t.size() + 1);
        return static_cast<LRESULT>(t.size());
    }
    case CB_GETLBTEXTLEN:
        if (i < 0 || i >= n) return CB_ERR;
        return static_cast<LRESULT>(S(cb->itemText(i)).size());
    case CB_FINDSTRING:
    case CB_FINDSTRINGEXACT:
    case CB_SELECTSTRING: {
        int at = FindItem(ComboItems(cb), i, Q(reinterpret_cast<const char*>(lp)), msg == CB_FINDSTRINGEXACT);
        if (msg == CB_SELECTSTRING && at >= 0) {
            QSignalBlocker b(cb);
            cb->setCurrentIndex(at);
        }
        return at < 0 ? CB_ERR : at;
    }
    case CB_GETITEMDATA:
        if (i < 0 || i >= n) return CB_ERR;
        return static_cast<LRESULT>(cb->itemData(i).toULongLong());
    case CB_SETITEMDATA:
        if (i < 0 || i >= n) return CB_ERR;
        cb->setItemData(i, QVariant::fromValue<qulonglong>(static_cast<qulonglong>(lp)));
        return 0;
    case CB_LIMITTEXT: c->limit = wp ? static_cast<UINT>(wp) : 0x7FFFFFFEu; return TRUE;
    case CB_SHOWDROPDOWN:
        if (wp) cb->showPopup();
        else cb->hidePopup();
        return TRUE;
    case CB_GETDROPPEDSTATE: return cb->view() && cb->view()->isVisible() ? TRUE : FALSE;
    case WM_SETTEXT:
        if (cb->isEditable()) {
            cb->setEditText(Q(reinterpret_cast<const char*>(lp)));
        } else {
            int at = FindItem(ComboItems(cb), -1, Q(reinterpret_cast<const char*>(lp)), true);
            if (at < 0) return CB_ERR;
            QSignalBlocker b(cb);
            cb->setCurrentIndex(at);
        }
        *done = false;
        return TRUE;
    case WM_GETTEXT: return CopyText(S(cb->currentText()), wp, lp);
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(S(cb->currentText()).size());
    }
    *done = false;
    return 0;
}

LRESULT ListProc(Wnd* c, UINT msg, WPARAM wp, LPARAM lp, bool* done) {
    *done = true;
    auto* lw = static_cast<QListWidget*>(c->w);
    int n = lw->count();
    int i = static_cast<int>(static_cast<INT_PTR>(wp));
    bool multi = lw->selectionMode() != QAbstractItemView::SingleSelection;
    struct Quiet {
        Wnd* c;
        explicit Quiet(Wnd* w) : c(w) { c->programmatic = true; }
        ~Quiet() { c->programmatic = false; }
    } quiet(c);
    switch (msg) {
    case LB_ADDSTRING: {
        QString s = Q(reinterpret_cast<const char*>(lp));
        int at = (StyleOf(c->h) & LBS_SORT) ? SortedPos(n, [lw](int k) { return lw->item(k)->text(); }, s) : n;
        lw->insertItem(at, s);
        return at;
    }
    case LB_INSERTSTRING:
        if (i < -1 || i > n) return LB_ERR;
        lw->insertItem(i == -1 ? n : i, Q(reinterpret_cast<const char*>(lp)));
        return i == -1 ? n : i;
    case LB_DELETESTRING:
        if (i < 0 || i >= n) return LB_ERR;
        delete lw->takeItem(i);
        return n - 1;
    case LB_RESETCONTENT: lw->clear(); return 0;
    case LB_GETCOUNT: return n;
    case LB_GETCURSEL:
        if (multi) return lw->currentRow();
        return (lw->currentItem() && lw->currentItem()->isSelected()) ? lw->currentRow() : LB_ERR;
    case LB_SETCURSEL:
        if (multi) return LB_ERR;
        if (i < 0 || i >= n) {
            lw->clearSelection();
            lw->setCurrentRow(-1);
            return LB_ERR;
        }
        lw->setCurrentRow(i);
        lw->item(i)->setSelected(true);
        lw->scrollToItem(lw->item(i));
        return i;
    case LB_GETSEL: {
        int k = static_cast<int>(i);
        if (k < 0 || k >= n) return LB_ERR;
        return lw->item(k)->isSelected() ? 1 : 0;
    }
    case LB_SETSEL: {
        if (!multi) return LB_ERR;
        int k = static_cast<int>(lp);
        if (k == -1) {
            for (int j = 0; j < n; ++j) lw->item(j)->setSelected(wp != 0);
            return 0;
        }
        if (k < 0 || k >= n) return LB_ERR;
        lw->item(k)->setSelected(wp != 0);
        return 0;
    }
    case LB_GETSELCOUNT:
        if (!multi) return LB_ERR;
        return static_cast<LRESULT>(lw->selectedItems().size());
    case LB_GETSELITEMS: {
        if (!multi) return LB_ERR;
        int* out = reinterpret_cast<int*>(lp);
        int got = 0;
        for (int j = 0; j < n && got < i; ++j)
            if (lw->item(j)->isSelected()) out[got++] = j;
        return got;
    }
    case LB_GETTEXT: {
        if (i < 0 || i >= n || !lp) return LB_ERR;
        std::string t = S(lw->item(i)->text());
        std::memcpy(reinterpret_cast<char*>(lp), t.c_str(), t.size() + 1);
        return static_cast<LRESULT>(t.size());
    }
    case LB_GETTEXTLEN:
        if (i < 0 || i >= n) return LB_ERR;
        return static_cast<LRESULT>(S(lw->item(i)->text()).size());
    case LB_FINDSTRING:
    case LB_FINDSTRINGEXACT:
    case LB_SELECTSTRING: {
        int at = FindItem(ListItems(lw), i, Q(reinterpret_cast<const char*>(lp)), msg == LB_FINDSTRINGEXACT);
        if (msg == LB_SELECTSTRING && at >= 0) {
            lw->setCurrentRow(at);
            lw->item(at)->setSelected(true);
        }
        return at < 0 ? LB_ERR : at;
    }
    case LB_GETITEMDATA:
        if (i < 0 || i >= n) return LB_ERR;
        return static_cast<LRESULT>(lw->item(i)->data(Qt::UserRole).toULongLong());
    case LB_SETITEMDATA:
        if (i < 0 || i >= n) return LB_ERR;
        lw->item(i)->setData(Qt::UserRole, QVariant::fromValue<qulonglong>(static_cast<qulonglong>(lp)));
        return 0;
    case LB_GETTOPINDEX: {
        QListWidgetItem* it = lw->itemAt(2, 2);
        return it ? lw->row(it) : 0;
    }
    case LB_SETTOPINDEX:
        if (i < 0 || i >= n) return LB_ERR;
        lw->scrollToItem(lw->item(i), QAbstractItemView::PositionAtTop);
        return 0;
    }
    *done = false;
    return 0;
}

LRESULT SliderProc(Wnd* c, UINT msg, WPARAM wp, LPARAM lp, bool* done) {
    *done = true;
    auto* s = static_cast<QSlider*>(c->w);
    QSignalBlocker b(s);
    switch (msg) {
    case TBM_GETPOS: return s->sliderPosition();
    case TBM_SETPOS:
        s->setValue(static_cast<int>(lp));
        s->setSliderPosition(s->value());
        return 0;
    case TBM_GETRANGEMIN: return s->minimum();
    case TBM_GETRANGEMAX: return s->maximum();
    case TBM_SETRANGE: s->setRange((SHORT)LOWORD(lp), (SHORT)HIWORD(lp)); return 0;
    case TBM_SETRANGEMIN: s->setMinimum(static_cast<int>(lp)); return 0;
    case TBM_SETRANGEMAX: s->setMaximum(static_cast<int>(lp)); return 0;
    case TBM_SETTICFREQ: s->setTickInterval(std::max(1, static_cast<int>(wp))); return 0;
    case TBM_SETTIC: return TRUE;
    case TBM_SETPAGESIZE: {
        int old = s->pageStep();
        s->setPageStep(static_cast<int>(lp));
        return old;
    }
    case TBM_GETPAGESIZE: return s->pageStep();
    case TBM_SETLINESIZE: {
        int old = s->singleStep();
        s->setSingleStep(static_cast<int>(lp));
        return old;
    }
    case TBM_GETLINESIZE: return s->singleStep();
    }
    *done = false;
    return 0;
}

LRESULT SpinProc(Wnd* c, UINT msg, WPARAM wp, LPARAM lp, bool* done) {
    *done = true;
    int mn = std::min(c->lo, c->hi), mx = std::max(c->lo, c->hi);
    auto clamp = [&](int v) { return std::max(mn, std::min(mx, v)); };
    switch (msg) {
    case UDM_SETRANGE:
        c->hi = (SHORT)LOWORD(lp);
        c->lo = (SHORT)HIWORD(lp);
        return 0;
    case UDM_GETRANGE: return MAKELONG(c->hi, c->lo);
    case UDM_SETRANGE32:
        c->lo = static_cast<int>(wp);
        c->hi = static_cast<int>(lp);
        return 0;
    case UDM_GETRANGE32:
        if (wp) *reinterpret_cast<int*>(wp) = c->lo;
        if (lp) *reinterpret_cast<int*>(lp) = c->hi;
        return 0;
    case UDM_SETPOS:
    case UDM_SETPOS32: {
        int old = c->pos;
        c->pos = clamp(msg == UDM_SETPOS ? (SHORT)LOWORD(lp) : static_cast<int>(lp));
        SpinApply(c);
        return old;
    }
    case UDM_GETPOS: {
        bool ok = SpinRead(c);
        return MAKELONG(c->pos, ok ? 0 : 1);
    }
    case UDM_GETPOS32: {
        bool ok = SpinRead(c);
        if (lp) *reinterpret_cast<BOOL*>(lp) = ok ? FALSE : TRUE;
        return c->pos;
    }
    case UDM_SETBUDDY: {
        HWND old = c->buddy;
        SpinAttachBuddy(c, HwndFromValue(static_cast<uint32_t>(wp)));
        SpinApply(c);
        return static_cast<LRESULT>(HwndToValue(old));
    }
    case UDM_GETBUDDY: return static_cast<LRESULT>(HwndToValue(c->buddy));
    case UDM_SETBASE: {
        if (wp != 10 && wp != 16) return 0;
        int old = c->base;
        c->base = static_cast<int>(wp);
        SpinApply(c);
        return old;
    }
    case UDM_GETBASE: return c->base;
    }
    *done = false;
    return 0;
}

LRESULT ProgressProc(Wnd* c, UINT msg, WPARAM wp, LPARAM lp, bool* done) {
    *done = true;
    auto* p = static_cast<QProgressBar*>(c->w);
    switch (msg) {
    case PBM_SETRANGE: {
        LRESULT old = MAKELONG(p->minimum(), p->maximum());
        p->setRange(LOWORD(lp), HIWORD(lp));
        return old;
    }
    case PBM_SETRANGE32: {
        LRESULT old = MAKELONG(p->minimum(), p->maximum());
        p->setRange(static_cast<int>(wp), static_cast<int>(lp));
        return old;
    }
    case PBM_GETRANGE: return wp ? p->minimum() : p->maximum();
    case PBM_GETPOS: return std::max(p->value(), p->minimum());
    case PBM_SETPOS: {
        int old = std::max(p->value(), p->minimum());
        p->setValue(std::max(p->minimum(), std::min(p->maximum(), static_cast<int>(wp))));
        return old;
    }
    case PBM_DELTAPOS: {
        int old = std::max(p->value(), p->minimum());
        p->setValue(std::max(p->minimum(), std::min(p->maximum(), old + static_cast<int>(wp))));
        return old;
    }
    case PBM_SETSTEP: {
        int old = c->step;
        c->step = static_cast<int>(wp);
        return old;
    }
    case PBM_STEPIT: {
        int old = std::max(p->value(), p->minimum());
        int np = old + c->step;
        if (np > p->maximum()) np = p->minimum() + (np - p->maximum()) % std::max(1, p->maximum() - p->minimum());
        if (np < p->minimum()) np = p->minimum();
        p->setValue(np);
        return old;
    }
    }
    *done = false;
    return 0;
}

LRESULT IpProc(Wnd* c, UINT msg, WPARAM wp, LPARAM lp, bool* done) {
    *done = true;
    auto* ip = static_cast<ZIp*>(c->w);
    auto blank = [&](int i) { return ip->fields[i]->text().isEmpty(); };
    switch (msg) {
    case IPM_CLEARADDRESS:
        for (QLineEdit* f : ip->fields) f->clear();
        return 0;
    case IPM_SETADDRESS: {
        DWORD a = static_cast<DWORD>(lp);
        for (int i = 0; i < 4; ++i) ip->fields[i]->setText(QString::number((a >> (24 - 8 * i)) & 0xFF));
        return 1;
    }
    case IPM_GETADDRESS: {
        DWORD a = 0;
        int count = 0;
        for (int i = 0; i < 4; ++i) {
            if (!blank(i)) ++count;
            a |= static_cast<DWORD>(std::min(255, ip->fields[i]->text().toInt()) & 0xFF) << (24 - 8 * i);
        }
        if (lp) *reinterpret_cast<DWORD*>(lp) = a;
        return count;
    }
    case IPM_ISBLANK: return blank(0) && blank(1) && blank(2) && blank(3) ? TRUE : FALSE;
    case IPM_SETFOCUS:
        if (wp < 4) ip->fields[wp]->setFocus();
        return 0;
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH: {
        std::string t;
        if (!(blank(0) && blank(1) && blank(2) && blank(3)))
            for (int i = 0; i < 4; ++i) {
                if (i) t += '.';
                t += std::to_string(std::min(255, ip->fields[i]->text().toInt()));
            }
        return msg == WM_GETTEXT ? CopyText(t, wp, lp) : static_cast<LRESULT>(t.size());
    }
    case WM_SETTEXT: {
        QStringList parts = Q(reinterpret_cast<const char*>(lp)).split(QLatin1Char('.'));
        for (int i = 0; i < 4; ++i) ip->fields[i]->setText(i < parts.size() ? parts[i].trimmed() : QString());
        *done = false;
        return TRUE;
    }
    }
    *done = false;
    return 0;
}

QWidget* FocusTarget(Wnd* c) {
    // The window's own focus widget: right even while the window is not the active one.
    QWidget* f = c->w->window()->focusWidget();
    if (f && FindWidget(f) == c) return f;
    if (c->kind == Kind::Combo && static_cast<QComboBox*>(c->w)->lineEdit())
        return static_cast<QComboBox*>(c->w)->lineEdit();
    if (c->kind == Kind::Ip) return static_cast<ZIp*>(c->w)->fields[0];
    return c->w;
}

void ActivateFor(QWidget* w) {
    QWidget* top = w->window();
    if (!top->isVisible()) return;
    top->activateWindow();
    QApplication::setActiveWindow(top);
}

LRESULT CommonProc(HWND h, Wnd* c, UINT msg, WPARAM wp, LPARAM lp) {
    QWidget* w = c->w;
    switch (msg) {
    case WM_SETTEXT:
        if (w->isWindow()) w->setWindowTitle(Q(reinterpret_cast<const char*>(lp)));
        return ::DefWindowProc(h, msg, wp, lp);
    case WM_DESTROY: c->dying = true; return 0;
    case WM_CLOSE:
        if (c->kind == Kind::Dialog) {
            ::SendMessage(h, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
            return 0;
        }
        return ::DefWindowProc(h, msg, wp, lp);
    case WM_COMMAND:
        if (c->kind == Kind::Dialog && lp == 0 && (LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL) &&
            !CWnd::FromHandlePermanent(h)) {
            ::EndDialog(h, LOWORD(wp));
            return 0;
        }
        return 0;
    case WM_SETFONT: {
        // Every window keeps the handle for WM_GETFONT; labels, buttons,
        // edits and combo boxes also show their text in it.
        c->font = reinterpret_cast<HFONT>(wp);
        QFont font;
        const bool simple =
            c->kind == Kind::Static || c->kind == Kind::Button || c->kind == Kind::Edit || c->kind == Kind::Combo;
        if (simple && zyv::gdi::FontOfHandle(reinterpret_cast<HFONT>(wp), &font)) w->setFont(font);
        return 0;
    }
    case WM_GETFONT: return reinterpret_cast<LRESULT>(c->font);
    case WM_SETICON: {
        LRESULT old = reinterpret_cast<LRESULT>(c->icon);
        if (c->kind != Kind::Static) {
            c->icon = reinterpret_cast<HICON>(lp);
            w->setWindowIcon(QIcon(PixmapOf(c->icon)));
        }
        return old;
    }
    case 0x007F:  // WM_GETICON
        return reinterpret_cast<LRESULT>(c->icon);
    case DM_GETDEFID: return MAKELONG(c->defId, 0x534B /*DC_HASDEFID*/);
    case DM_SETDEFID: {
        UINT old = c->defId;
        c->defId = static_cast<UINT>(wp);
        for (HWND k : c->kids) {
            Wnd* kw = Find(k);
            if (!kw || kw->kind != Kind::Button) continue;
            if (auto* pb = qobject_cast<QPushButton*>(kw->w)) {
                bool def = kw->id == static_cast<int>(wp);
                pb->setDefault(def);
                DWORD st = StyleOf(k);
                UINT type = st & BS_TYPEMASK;
                if (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON)
                    SetWindowLong(k, GWL_STYLE,
                                  static_cast<LONG>((st & ~BS_TYPEMASK) | (def ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON)));
            }
        }
        (void)old;
        return TRUE;
    }
    case ZM_SETPOS: {
        const RECT* r = reinterpret_cast<const RECT*>(lp);
        UINT f = static_cast<UINT>(wp);
        if (w->isWindow() && !(f & SWP_NOSIZE)) {
            ApplyTrackSizes(h);
            if (!(c = Find(h)) || !(w = c->w)) return FALSE;
        }
        QRect g = w->geometry();
        int x = (f & SWP_NOMOVE) ? g.x() : r->left, y = (f & SWP_NOMOVE) ? g.y() : r->top;
        int cx = (f & SWP_NOSIZE) ? g.width() : std::max<LONG>(0, r->right);
        int cy = (f & SWP_NOSIZE) ? g.height() : std::max<LONG>(0, r->bottom);
        if (w->isWindow()) {
            if (!(f & SWP_NOMOVE)) w->move(x, y);
            if (!(f & SWP_NOSIZE)) w->resize(cx, cy);
        } else {
            w->setGeometry(x, y, cx, cy);
        }
        const bool moved =
            w->width() != c->lastW || w->height() != c->lastH || w->x() != c->lastX || w->y() != c->lastY;
        if (moved && w->isWindow()) {
            PosChanged(h);
            if (!(c = Find(h))) return TRUE;
        }
        if (c->w->width() != c->lastW || c->w->height() != c->lastH) {
            c->lastW = c->w->width();
            c->lastH = c->w->height();
            ::SendMessage(h, WM_SIZE, 0, MAKELONG(c->lastW, c->lastH));
        }
        if ((c = Find(h)) && (c->w->x() != c->lastX || c->w->y() != c->lastY)) {
            c->lastX = c->w->x();
            c->lastY = c->w->y();
            ::SendMessage(h, WM_MOVE, 0, MAKELONG((short)c->lastX, (short)c->lastY));
        }
        if (f & SWP_SHOWWINDOW) ::ShowWindow(h, SW_SHOWNA);
        if (f & SWP_HIDEWINDOW) ::ShowWindow(h, SW_HIDE);
        return TRUE;
    }
    case ZM_GETRECT: {
        RECT* r = reinterpret_cast<RECT*>(lp);
        if (wp == 2) {
            // As ZM_SETPOS takes it: the frame's corner and the client size.
            QRect g = QRect(w->frameGeometry().topLeft(), w->size());
            if (w->isWindow() && (w->isMaximized() || w->isMinimized() || w->isFullScreen()) &&
                w->normalGeometry().isValid())
                g = w->normalGeometry();
            if (!w->isWindow()) g = QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
            *r = RECT{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
        } else if (wp) {
            *r = RECT{0, 0, w->width(), w->height()};
        } else {
            QRect g = w->isWindow() ? w->frameGeometry() : QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
            *r = RECT{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
        }
        return TRUE;
    }
    case ZM_SCREEN: {
        POINT* p = reinterpret_cast<POINT*>(lp);
        QPoint q = wp ? w->mapToGlobal(QPoint(p->x, p->y)) : w->mapFromGlobal(QPoint(p->x, p->y));
        p->x = q.x();
        p->y = q.y();
        return TRUE;
    }
    case ZM_ENABLE: {
        DWORD st = StyleOf(h);
        bool wasDisabled = st & WS_DISABLED;
        SetWindowLong(h, GWL_STYLE, static_cast<LONG>(wp ? (st & ~WS_DISABLED) : (st | WS_DISABLED)));
        w->setEnabled(wp != 0);
        if (wasDisabled == (wp != 0)) ::SendMessage(h, WM_ENABLE, wp, 0);
        return wasDisabled ? TRUE : FALSE;
    }
    case ZM_ISENABLED: return (StyleOf(h) & WS_DISABLED) ? FALSE : TRUE;
    case ZM_SETFOCUS: {
        HWND old = g_focus;
        ActivateFor(w);
        QWidget* t = FocusTarget(c);
        t->setFocus(Qt::OtherFocusReason);
        if (auto* le = qobject_cast<QLineEdit*>(t); le && c->kind == Kind::Ip) le->selectAll();
        if (Wnd* cc = Find(h)) {
            // A window not shown yet gets the focus when it is shown.
            if (g_focus != h && t->isVisible() && t->hasFocus()) FocusMoved(cc);
        }
        return static_cast<LRESULT>(HwndToValue(old));
    }
    case ZM_CAPTURE: {
        HWND old = g_capture;
        if (wp) {
            g_capture = h;
            if (w->isVisible()) w->grabMouse();
        } else if (g_capture == h) {
            g_capture = HWND();
            w->releaseMouse();
        }
        if (old && old != g_capture) ::SendMessage(old, WM_CAPTURECHANGED, 0, HwndToValue(g_capture));
        return static_cast<LRESULT>(HwndToValue(old));
    }
    case ZM_INVALIDATE: return Invalidated(c, wp, reinterpret_cast<const RECT*>(lp));
    case ZM_GRAB: {
        RefreshColors(h);
        if (!(c = Find(h))) return FALSE;
        QWidget* top = w;
        if (!top->isVisible() && top->isWindow()) {
            top->setAttribute(Qt::WA_DontShowOnScreen, false);
        }
        QPixmap p = top->grab();
        return p.save(Q(reinterpret_cast<const char*>(lp)), "PNG") ? TRUE : FALSE;
    }
    case ZM_TYPE: {
        QWidget* t = FocusTarget(c);
        if (t->window()->focusWidget() != t) {
            ActivateFor(t);
            t->setFocus(Qt::OtherFocusReason);
            if (auto* le = qobject_cast<QLineEdit*>(t); le && c->kind == Kind::Ip) le->selectAll();
            if (Wnd* cc = Find(h)) FocusMoved(cc);
        }
        QString text = Q(reinterpret_cast<const char*>(lp));
        for (QChar ch : text) {
            if (!Find(h)) return FALSE;
            t = FocusTarget(Find(h));
            int key = ch == QLatin1Char('\n') ? Qt::Key_Return
                      : ch.isDigit()          ? Qt::Key_0 + ch.digitValue()
                                              : Qt::Key_unknown;
            QString s = ch == QLatin1Char('\n') ? QString() : QString(ch);
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, s);
            QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, s);
            QApplication::sendEvent(t, &press);
            if (Find(h)) QApplication::sendEvent(FocusTarget(Find(h)), &release);
        }
        return TRUE;
    }
    case ZM_KEY: {
        int key = QtKey(static_cast<UINT>(wp));
        if (!key) return FALSE;
        QWidget* t = FocusTarget(c);
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
        QApplication::sendEvent(t, &press);
        if (Wnd* cc = Find(h)) QApplication::sendEvent(FocusTarget(cc), &release);
        return TRUE;
    }
    case ZM_CLICK: {
        const POINT* p = reinterpret_cast<const POINT*>(lp);
        QPoint at = (p->x < 0 || p->y < 0) ? w->rect().center() : QPoint(p->x, p->y);
        QWidget* t = w->childAt(at);
        if (wp == 1) {
            if (!t) t = w;  // the point's topmost part, of whichever window
        } else {
            if (!t || FindWidget(t) != c) t = w;
            if (t != w && c->kind == Kind::Spin) t = w->childAt(at);
        }
        QPoint local = t->mapFrom(w, at);
        QPoint global = w->mapToGlobal(at);
        ActivateFor(w);
        QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(t, &press);
        if (!Find(h)) return TRUE;
        QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(t, &release);
        return TRUE;
    }
    case ZM_DRAG: {
        // Press, a move in steps to the release point and the release, all
        // to the part pressed (the toolkit keeps the mouse there while a
        // button is down).
        const POINT* p = reinterpret_cast<const POINT*>(lp);
        const QPoint from(p[0].x, p[0].y), to(p[1].x, p[1].y);
        QWidget* t = w->childAt(from);
        if (!t || FindWidget(t) != c) t = w;
        ActivateFor(w);
        auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
            QMouseEvent e(type, t->mapFrom(w, at), w->mapToGlobal(at), button, buttons, Qt::NoModifier);
            QApplication::sendEvent(t, &e);
            return Find(h) != nullptr;
        };
        if (!send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton)) return TRUE;
        constexpr int kSteps = 8;
        for (int i = 1; i <= kSteps; ++i)
            if (!send(QEvent::MouseMove, from + (to - from) * i / kSteps, Qt::NoButton, Qt::LeftButton)) return TRUE;
        send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
        return TRUE;
    }
    case ZM_FINDITEM: return static_cast<LRESULT>(HwndToValue(GetDlgItem(h, static_cast<int>(wp))));
    case ZM_MAPRECT: {
        RECT* r = reinterpret_cast<RECT*>(lp);
        auto md = [](LONG v, int mul, int div) {
            return static_cast<LONG>((static_cast<long long>(v) * mul + (v >= 0 ? div / 2 : -div / 2)) / div);
        };
        r->left = md(r->left, c->baseX, 4);
        r->right = md(r->right, c->baseX, 4);
        r->top = md(r->top, c->baseY, 8);
        r->bottom = md(r->bottom, c->baseY, 8);
        return TRUE;
    }
    case WM_NCDESTROY: DestroyRecord(c); return ::DefWindowProc(h, msg, wp, lp);
    case WM_PAINT: return DefaultPaint(c);
    case WM_ERASEBKGND: return DefaultErase(c, reinterpret_cast<HDC>(wp));
    case WM_PRINT: return DefaultPrint(c, reinterpret_cast<HDC>(wp), lp);
    case WM_PRINTCLIENT: return DefaultPrintClient(c, reinterpret_cast<HDC>(wp), lp);
    default:
        if (msg >= WM_CTLCOLORMSGBOX && msg <= WM_CTLCOLORSTATIC) return DefaultCtlColor(msg);
        return ::DefWindowProc(h, msg, wp, lp);
    }
}

}  // namespace

Wnd* Find(HWND h) {
    if (!h) return nullptr;
    std::lock_guard<std::mutex> lock(g_mu);
    auto it = g_wnds.find(HwndToValue(h));
    return it == g_wnds.end() ? nullptr : it->second;
}

Wnd* FindWidget(const QObject* o) {
    for (const QObject* p = o; p; p = p->parent()) {
        auto it = g_byWidget.find(p);
        if (it != g_byWidget.end()) return it->second;
    }
    return nullptr;
}

QWidget* WidgetOf(HWND h) {
    Wnd* c = Find(h);
    return c ? c->w : nullptr;
}

std::vector<HWND> ChildWindows(HWND h) {
    Wnd* c = Find(h);
    return c ? c->kids : std::vector<HWND>();
}

RECT ScreenArea() {
    QScreen* s = QGuiApplication::primaryScreen();
    QRect g = s ? s->availableGeometry() : QRect(0, 0, 1024, 768);
    return RECT{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
}

namespace {
// Written and read on the user-interface thread only.
QPoint g_messagePos;
bool g_messagePosSet = false;
}  // namespace

void NoteMessagePos(QPoint global) {
    g_messagePos = global;
    g_messagePosSet = true;
}

DWORD MessagePos() {
    if (!g_messagePosSet) return 0;
    return static_cast<DWORD>(MAKELONG(static_cast<short>(g_messagePos.x()), static_cast<short>(g_messagePos.y())));
}

void NotifyParent(Wnd* c, UINT code) {
    if (!c->parent || !(StyleOf(c->h) & WS_CHILD)) return;
    ::SendMessage(c->parent, WM_COMMAND, MAKEWPARAM(c->id, code), static_cast<LPARAM>(HwndToValue(c->h)));
}

void RegisterClasses() {
    if (!g_filter) g_filter = new Filter;
    for (const auto& k : kClasses) {
        WNDCLASS wc{};
        wc.lpfnWndProc = &ClassProc;
        wc.lpszClassName = k.name;
        RegisterClass(&wc);
    }
}

LRESULT CALLBACK ClassProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == t_defaultMsg && h == t_defaultHwnd) t_defaultSeen = true;
    Wnd* c = Find(h);
    if (!c) {
        if (msg == WM_NCCREATE) {
            if (!OnUiThread()) return FALSE;  // drawn windows live on the user-interface thread
            CreateRecord(h, reinterpret_cast<const CREATESTRUCT*>(lp));
            if (t_creating) {
                AttachCreating(h);
                return CWnd::AfxWndProc(h, msg, wp, lp);
            }
            return TRUE;
        }
        return ::DefWindowProc(h, msg, wp, lp);
    }
    bool done = false;
    LRESULT r = 0;
    switch (c->kind) {
    case Kind::Button: r = ButtonProc(c, msg, wp, lp, &done); break;
    case Kind::Static: r = StaticProc(c, msg, wp, lp, &done); break;
    case Kind::Edit: r = EditProc(c, msg, wp, lp, &done); break;
    case Kind::Combo: r = ComboProc(c, msg, wp, lp, &done); break;
    case Kind::List: r = ListProc(c, msg, wp, lp, &done); break;
    case Kind::Slider: r = SliderProc(c, msg, wp, lp, &done); break;
    case Kind::Spin: r = SpinProc(c, msg, wp, lp, &done); break;
    case Kind::Progress: r = ProgressProc(c, msg, wp, lp, &done); break;
    case Kind::Ip: r = IpProc(c, msg, wp, lp, &done); break;
    default: break;
    }
    if (done) return r;
    if (!(c = Find(h))) return r;
    LRESULT cr = CommonProc(h, c, msg, wp, lp);
    return (msg == WM_SETTEXT && r == CB_ERR) ? r : cr;
}

}  // namespace zyv::ui

using namespace zyv::ui;

// ---- the calls on drawn windows ------------------------------------------------------

HWND GetWindow(HWND hWnd, UINT cmd) {
    if (cmd == GW_CHILD) {
        const std::vector<HWND> kids = ChildWindows(hWnd);
        return kids.empty() ? HWND() : kids.front();
    }
    if (cmd != GW_HWNDNEXT) return HWND();
    const std::vector<HWND> siblings = ChildWindows(::GetParent(hWnd));
    for (size_t i = 0; i + 1 < siblings.size(); ++i)
        if (siblings[i] == hWnd) return siblings[i + 1];
    return HWND();
}

HWND GetDlgItem(HWND hDlg, int id) {
    if (!OnUiThread()) {
        // The child list belongs to the window's thread: ask it there.
        if (!IsWindow(hDlg)) return HWND();
        return HwndFromValue(static_cast<uint32_t>(SendMessage(hDlg, ZM_FINDITEM, static_cast<WPARAM>(id), 0)));
    }
    Wnd* c = Find(hDlg);
    if (!c) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return HWND();
    }
    for (HWND k : c->kids)
        if (Wnd* kw = Find(k))
            if (kw->id == id) return k;
    SetLastError(1421);  // ERROR_CONTROL_ID_NOT_FOUND
    return HWND();
}

int GetDlgCtrlID(HWND hwnd) { return static_cast<int>(GetWindowLongPtr(hwnd, GWLP_ID)); }

LRESULT SendDlgItemMessage(HWND hDlg, int id, UINT msg, WPARAM wParam, LPARAM lParam) {
    HWND h = GetDlgItem(hDlg, id);
    return h ? SendMessage(h, msg, wParam, lParam) : 0;
}
BOOL SetDlgItemText(HWND hDlg, int id, LPCSTR text) {
    HWND h = GetDlgItem(hDlg, id);
    return h ? SetWindowText(h, text) : FALSE;
}
UINT GetDlgItemText(HWND hDlg, int id, LPSTR buffer, int maxCount) {
    if (buffer && maxCount > 0) buffer[0] = 0;
    HWND h = GetDlgItem(hDlg, id);
    return h ? static_cast<UINT>(
                   SendMessage(h, WM_GETTEXT, static_cast<WPARAM>(maxCount), reinterpret_cast<LPARAM>(buffer)))
             : 0;
}
BOOL SetDlgItemInt(HWND hDlg, int id, UINT value, BOOL bSigned) {
    char buf[16];
    if (bSigned) std::snprintf(buf, sizeof buf, "%d", static_cast<int>(value));
    else std::snprintf(buf, sizeof buf, "%u", value);
    return SetDlgItemText(hDlg, id, buf);
}
UINT GetDlgItemInt(HWND hDlg, int id, BOOL* translated, BOOL bSigned) {
    if (translated) *translated = FALSE;
    char buf[64];
    GetDlgItemText(hDlg, id, buf, sizeof buf);
    const char* p = buf;
    while (*p == ' ' || *p == '\t') ++p;
    bool neg = false;
    if (bSigned && *p == '-') {
        neg = true;
        ++p;
    }
    if (*p < '0' || *p > '9') return 0;
    unsigned long long v = 0;
    while (*p >= '0' && *p <= '9') {
        v = v * 10 + static_cast<unsigned>(*p - '0');
        if (v > 0xFFFFFFFFull) return 0;
        ++p;
    }
    while (*p == ' ' || *p == '\t') ++p;
    if (*p) return 0;
    if (bSigned && v > (neg ? 0x80000000ull : 0x7FFFFFFFull)) return 0;
    if (translated) *translated = TRUE;
    return neg ? static_cast<UINT>(-static_cast<long long>(v)) : static_cast<UINT>(v);
}
BOOL CheckDlgButton(HWND hDlg, int id, UINT check) {
    HWND h = GetDlgItem(hDlg, id);
    if (!h) return FALSE;
    SendMessage(h, BM_SETCHECK, check, 0);
    return TRUE;
}
UINT IsDlgButtonChecked(HWND hDlg, int id) {
    HWND h = GetDlgItem(hDlg, id);
    return h ? static_cast<UINT>(SendMessage(h, BM_GETCHECK, 0, 0)) : 0;
}
BOOL CheckRadioButton(HWND hDlg, int firstId, int lastId, int checkId) {
    for (int id = firstId; id <= lastId; ++id) {
        HWND h = GetDlgItem(hDlg, id);
        if (h) SendMessage(h, BM_SETCHECK, id == checkId ? BST_CHECKED : BST_UNCHECKED, 0);
    }
    return TRUE;
}

namespace {
// A drawn window's operation, done on its own thread.
LRESULT Op(HWND h, UINT zm, WPARAM w, LPARAM l, LRESULT fail = 0) {
    if (!Find(h) && !IsWindow(h)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return fail;
    }
    return SendMessage(h, zm, w, l);
}
}  // namespace

BOOL EnableWindow(HWND hwnd, BOOL enable) { return static_cast<BOOL>(Op(hwnd, ZM_ENABLE, enable ? 1 : 0, 0)); }
BOOL IsWindowEnabled(HWND hwnd) {
    if (!IsWindow(hwnd)) return FALSE;
    return (GetWindowLong(hwnd, GWL_STYLE) & WS_DISABLED) ? FALSE : TRUE;
}
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL) {
    RECT r{x, y, width, height};
    return static_cast<BOOL>(Op(hwnd, ZM_SETPOS, SWP_NOZORDER, reinterpret_cast<LPARAM>(&r)));
}
BOOL SetWindowPos(HWND hwnd, HWND, int x, int y, int cx, int cy, UINT flags) {
    RECT r{x, y, cx, cy};
    return static_cast<BOOL>(Op(hwnd, ZM_SETPOS, flags, reinterpret_cast<LPARAM>(&r)));
}
struct DeferredWindowPos {
    struct Place {
        HWND h, after;
        int x, y, cx, cy;
        UINT flags;
    };
    std::vector<Place> places;
};
HDWP BeginDeferWindowPos(int n) {
    if (n < 0) return nullptr;
    auto* batch = new DeferredWindowPos;
    batch->places.reserve(static_cast<size_t>(n));
    return batch;
}
HDWP DeferWindowPos(HDWP batch, HWND hwnd, HWND after, int x, int y, int cx, int cy, UINT flags) {
    if (!batch) return nullptr;
    if (!IsWindow(hwnd)) {
        delete batch;
        return nullptr;
    }
    batch->places.push_back({hwnd, after, x, y, cx, cy, flags});
    return batch;
}
BOOL EndDeferWindowPos(HDWP batch) {
    if (!batch) return FALSE;
    std::unique_ptr<DeferredWindowPos> owned(batch);
    BOOL ok = TRUE;
    for (const auto& p : owned->places)
        if (!SetWindowPos(p.h, p.after, p.x, p.y, p.cx, p.cy, p.flags)) ok = FALSE;
    return ok;
}
BOOL GetWindowRect(HWND hwnd, LPRECT rect) {
    *rect = RECT{0, 0, 0, 0};
    return static_cast<BOOL>(Op(hwnd, ZM_GETRECT, 0, reinterpret_cast<LPARAM>(rect)));
}
BOOL GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* wp) {
    if (!wp) return FALSE;
    RECT normal{0, 0, 0, 0};
    if (!Op(hwnd, ZM_GETRECT, 2, reinterpret_cast<LPARAM>(&normal))) return FALSE;
    *wp = WINDOWPLACEMENT{};
    wp->length = sizeof(WINDOWPLACEMENT);
    wp->showCmd = IsIconic(hwnd) ? SW_SHOWMINIMIZED : IsZoomed(hwnd) ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
    wp->ptMinPosition = POINT{-1, -1};
    wp->ptMaxPosition = POINT{-1, -1};
    wp->rcNormalPosition = normal;
    return TRUE;
}
BOOL SetWindowPlacement(HWND hwnd, const WINDOWPLACEMENT* wp) {
    if (!wp || !IsWindow(hwnd)) return FALSE;
    const RECT& r = wp->rcNormalPosition;
    if (IsIconic(hwnd) || IsZoomed(hwnd)) ::ShowWindow(hwnd, SW_RESTORE);
    if (!MoveWindow(hwnd, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE)) return FALSE;
    const UINT cmd = wp->showCmd;
    if (cmd == SW_SHOWMINIMIZED || cmd == SW_SHOWMAXIMIZED || cmd == SW_MINIMIZE || cmd == SW_HIDE)
        ::ShowWindow(hwnd, static_cast<int>(cmd));
    else if (::IsWindowVisible(hwnd)) ::ShowWindow(hwnd, SW_SHOWNORMAL);
    return TRUE;
}
BOOL GetClientRect(HWND hwnd, LPRECT rect) {
    *rect = RECT{0, 0, 0, 0};
    return static_cast<BOOL>(Op(hwnd, ZM_GETRECT, 1, reinterpret_cast<LPARAM>(rect)));
}
BOOL ScreenToClient(HWND hwnd, LPPOINT p) {
    return static_cast<BOOL>(Op(hwnd, ZM_SCREEN, 0, reinterpret_cast<LPARAM>(p)));
}
BOOL ClientToScreen(HWND hwnd, LPPOINT p) {
    return static_cast<BOOL>(Op(hwnd, ZM_SCREEN, 1, reinterpret_cast<LPARAM>(p)));
}
HWND SetFocus(HWND hwnd) {
    if (!hwnd) {
        HWND old = g_focus;
        if (OnUiThread() && QApplication::focusWidget()) QApplication::focusWidget()->clearFocus();
        g_focus = HWND();
        return old;
    }
    return HwndFromValue(static_cast<uint32_t>(Op(hwnd, ZM_SETFOCUS, 0, 0)));
}
HWND GetFocus() {
    if (!OnUiThread()) return HWND();
    if (QWidget* f = QApplication::focusWidget())
        if (Wnd* c = FindWidget(f)) return c->h;
    return g_focus;
}
HWND SetCapture(HWND hwnd) { return HwndFromValue(static_cast<uint32_t>(Op(hwnd, ZM_CAPTURE, 1, 0))); }
BOOL ReleaseCapture() {
    if (!g_capture) return TRUE;
    Op(g_capture, ZM_CAPTURE, 0, 0);
    return TRUE;
}
HWND GetCapture() { return OnUiThread() ? g_capture : HWND(); }
DWORD GetMessagePos() { return OnUiThread() ? zyv::ui::MessagePos() : 0; }
BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
    return static_cast<BOOL>(Op(hwnd, ZM_INVALIDATE, erase ? 2 : 0, reinterpret_cast<LPARAM>(rect)));
}
BOOL UpdateWindow(HWND hwnd) { return static_cast<BOOL>(Op(hwnd, ZM_INVALIDATE, 1, 0)); }
BOOL IsChild(HWND parent, HWND hwnd) {
    for (HWND h = GetParent(hwnd); h; h = GetParent(h)) {
        if (h == parent) return TRUE;
        if (!(GetWindowLong(h, GWL_STYLE) & WS_CHILD)) break;
    }
    return FALSE;
}
BOOL EndDialog(HWND hDlg, INT_PTR result) {
    Wnd* c = Find(hDlg);
    if (!c || c->kind != Kind::Dialog) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    c->ended = true;
    c->result = result;
    ShowWindow(hDlg, SW_HIDE);
    PostMessage(hDlg, WM_NULL, 0, 0);  // wakes the modal loop
    return TRUE;
}
BOOL MapDialogRect(HWND hDlg, LPRECT rect) {
    return static_cast<BOOL>(Op(hDlg, ZM_MAPRECT, 0, reinterpret_cast<LPARAM>(rect)));
}
BOOL MessageBeep(UINT) {
    if (OnUiThread()) QApplication::beep();
    return TRUE;
}

namespace zyv {
bool GrabWindowToPng(HWND hwnd, const char* path) { return Op(hwnd, ZM_GRAB, 0, reinterpret_cast<LPARAM>(path)) != 0; }
bool TypeText(HWND hwnd, const char* utf8) { return Op(hwnd, ZM_TYPE, 0, reinterpret_cast<LPARAM>(utf8)) != 0; }
bool PressKey(HWND hwnd, UINT vk) { return Op(hwnd, ZM_KEY, vk, 0) != 0; }
bool ClickWindow(HWND hwnd, int x, int y) {
    POINT p{x, y};
    return Op(hwnd, ZM_CLICK, 0, reinterpret_cast<LPARAM>(&p)) != 0;
}
bool ClickAtPoint(HWND hwnd, int x, int y) {
    POINT p{x, y};
    return Op(hwnd, ZM_CLICK, 1, reinterpret_cast<LPARAM>(&p)) != 0;
}
bool DragInWindow(HWND hwnd, int x0, int y0, int x1, int y1) {
    POINT p[2] = {{x0, y0}, {x1, y1}};
    return Op(hwnd, ZM_DRAG, 0, reinterpret_cast<LPARAM>(p)) != 0;
}
}  // namespace zyv
