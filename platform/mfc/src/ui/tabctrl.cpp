// Tab controls (the toolkit's tab bar above a framed page area on which the
// dialog's own controls lie) and date and time pickers. The operator's tab
// change is asked first (TCN_SELCHANGING, which the parent may refuse) and
// told after (TCN_SELCHANGE); a picker tells every change the operator makes
// (DTN_DATETIMECHANGE).
#include <QtGui/QMouseEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCalendarWidget>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QDateTimeEdit>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QTabBar>

#include <unordered_map>
#include <vector>

#include "mfc/tabctrl.h"
#include "ui/commctl_p.h"

namespace zyv::ui::cc {
namespace {

DWORD StyleOf(HWND h) { return static_cast<DWORD>(GetWindowLong(h, GWL_STYLE)); }

// ---- tabs ----
class Tabs : public QObject {
public:
    Tabs(HWND h, QWidget* box) : m_h(h), box(box) {
        page = new QFrame(box);
        page->setFrameShape(QFrame::StyledPanel);
        bar = new QTabBar(box);
        bar->setDrawBase(false);
        bar->setExpanding(false);
        bar->setUsesScrollButtons(!(StyleOf(h) & TCS_MULTILINE));
        if (StyleOf(h) & TCS_FOCUSNEVER) bar->setFocusPolicy(Qt::NoFocus);
        box->setFocusProxy(bar);
        bar->installEventFilter(this);
        box->installEventFilter(this);
        // Outside its tabs the control lets the mouse through to the windows
        // beneath it: the pages a window made before its tab control (in its
        // WM_CREATE, before the template's controls) lie over the display
        // area and take the operator's clicks. The control goes beneath the
        // siblings made before it; those made after it lie above it anyway.
        if (HWND first = ::GetWindow(::GetParent(h), GW_CHILD); first && first != h)
            if (QWidget* earlier = WidgetOf(first); earlier && earlier->parentWidget() == box->parentWidget())
                box->stackUnder(earlier);
        connect(bar, &QTabBar::currentChanged, this, [this](int) {
            if (programmatic || dead) return;
            noneChosen = false;
            NMHDR nm{};
            Notify(m_h, TCN_SELCHANGE, &nm);
        });
        Layout();
    }
    HWND m_h;
    QWidget* box;
    QTabBar* bar;
    QFrame* page;
    std::vector<LPARAM> params;
    HIMAGELIST images = nullptr;
    int programmatic = 0;
    bool dead = false;
    bool noneChosen = false;

    int BarHeight() const { return bar->count() ? bar->sizeHint().height() : bar->fontMetrics().height() + 10; }
    void Layout() {
        int bh = BarHeight();
        bool bottom = StyleOf(m_h) & TCS_BOTTOM;
        bar->setShape(bottom ? QTabBar::RoundedSouth : QTabBar::RoundedNorth);
        bar->setGeometry(2, bottom ? box->height() - bh : 0, std::max(0, box->width() - 4), bh);
        page->setGeometry(0, bottom ? 0 : bh - 1, box->width(), std::max(0, box->height() - bh + 1));
        bar->raise();
    }
    // The operator's choice: asked first, and refused when the parent says so.
    bool Ask() {
        NMHDR nm{};
        return Notify(m_h, TCN_SELCHANGING, &nm) == 0;
    }
    bool eventFilter(QObject* o, QEvent* e) override {
        if (dead) return false;
        if (o == box && e->type() == QEvent::Resize) Layout();
        if (o != bar) return false;
        if (e->type() == QEvent::MouseButtonPress) {
            auto* me = static_cast<QMouseEvent*>(e);
            int at = bar->tabAt(me->position().toPoint());
            if (me->button() == Qt::LeftButton && at >= 0 && at == bar->currentIndex() && noneChosen) {
                // The tab the bar shows, chosen again after the chosen one went.
                if (Ask()) {
                    noneChosen = false;
                    NMHDR nm{};
                    Notify(m_h, TCN_SELCHANGE, &nm);
                }
                return true;
            }
            if (me->button() == Qt::LeftButton && at >= 0 && at != bar->currentIndex()) return !Ask();
            if (me->button() == Qt::RightButton) {
                NMHDR nm{};
                Notify(m_h, NM_RCLICK, &nm);
                return true;
            }
        }
        if (e->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
            NMHDR nm{};
            Notify(m_h, NM_CLICK, &nm);
        }
        if (e->type() == QEvent::KeyPress) {
            int k = static_cast<QKeyEvent*>(e)->key();
            if (k == Qt::Key_Left || k == Qt::Key_Right || k == Qt::Key_Home || k == Qt::Key_End) return !Ask();
        }
        if (e->type() == QEvent::Wheel) return true;  // Windows' tabs do not turn on the wheel
        return false;
    }
    RECT ToClient(QRect r) const {
        QPoint tl = bar->mapTo(box, r.topLeft());
        return RECT{tl.x(), tl.y(), tl.x() + r.width(), tl.y() + r.height()};
    }

    LRESULT Proc(UINT msg, WPARAM wp, LPARAM lp, bool* done) {
        *done = true;
        int n = bar->count();
        switch (msg) {
        case TCM_GETITEMCOUNT: return n;
        case TCM_INSERTITEM: {
            auto* it = reinterpret_cast<const TCITEM*>(lp);
            if (!it || static_cast<int>(wp) < 0) return -1;
            int at = std::min(static_cast<int>(wp), n);
            ++programmatic;
            QString text = (it->mask & TCIF_TEXT) && it->pszText ? QString::fromUtf8(it->pszText) : QString();
            at = bar->insertTab(at, StripMnemonic(text));
            if ((it->mask & TCIF_IMAGE) && images) bar->setTabIcon(at, QIcon(ImageOf(images, it->iImage)));
            params.insert(params.begin() + at, (it->mask & TCIF_PARAM) ? it->lParam : 0);
            // Windows' first tab is selected; later insertions keep the selection.
            if (n == 0) {
                bar->setCurrentIndex(0);
                noneChosen = false;
            }
            --programmatic;
            Layout();
            return at;
        }
        case TCM_GETITEM: {
            auto* it = reinterpret_cast<TCITEM*>(lp);
            int i = static_cast<int>(wp);
            if (!it || i < 0 || i >= n) return FALSE;
            if (it->mask & TCIF_TEXT) CopyOut(S(bar->tabText(i)), it->pszText, it->cchTextMax);
            if (it->mask & TCIF_PARAM) it->lParam = params[static_cast<size_t>(i)];
            if (it->mask & TCIF_STATE) it->dwState = i == bar->currentIndex() ? 1u : 0u;  // TCIS_BUTTONPRESSED
            return TRUE;
        }
        case TCM_SETITEM: {
            auto* it = reinterpret_cast<const TCITEM*>(lp);
            int i = static_cast<int>(wp);
            if (!it || i < 0 || i >= n) return FALSE;
            if ((it->mask & TCIF_TEXT) && it->pszText)
                bar->setTabText(i, StripMnemonic(QString::fromUtf8(it->pszText)));
            if ((it->mask & TCIF_IMAGE) && images) bar->setTabIcon(i, QIcon(ImageOf(images, it->iImage)));
            if (it->mask & TCIF_PARAM) params[static_cast<size_t>(i)] = it->lParam;
            return TRUE;
        }
        case TCM_DELETEITEM: {
            int i = static_cast<int>(wp);
            if (i < 0 || i >= n) return FALSE;
            ++programmatic;
            bool wasCurrent = bar->currentIndex() == i;
            bar->removeTab(i);
            // The deleted tab leaves no selection behind, as on Windows (the
            // bar itself always shows one).
            if (wasCurrent) noneChosen = true;
            --programmatic;
            params.erase(params.begin() + i);
            return TRUE;
        }
        case TCM_DELETEALLITEMS:
            ++programmatic;
            while (bar->count()) bar->removeTab(bar->count() - 1);
            --programmatic;
            noneChosen = false;
            params.clear();
            return TRUE;
        case TCM_GETCURSEL:
        case TCM_GETCURFOCUS: return noneChosen ? -1 : bar->currentIndex();
        case TCM_SETCURSEL: {
            int i = static_cast<int>(wp);
            if (i < 0 || i >= n) return -1;
            int old = noneChosen ? -1 : bar->currentIndex();
            noneChosen = false;
            ++programmatic;
            bar->setCurrentIndex(i);
            --programmatic;
            return old;
        }
        case TCM_SETCURFOCUS: {
            int i = static_cast<int>(wp);
            if (i < 0 || i >= n || (i == bar->currentIndex() && !noneChosen)) return 0;
            if (!Ask()) return 0;
            HWND h = m_h;
            noneChosen = false;
            ++programmatic;
            bar->setCurrentIndex(i);
            --programmatic;
            NMHDR nm{};
            if (IsWindow(h)) Notify(h, TCN_SELCHANGE, &nm);
            return 0;
        }
        case TCM_GETITEMRECT: {
            auto* rc = reinterpret_cast<RECT*>(lp);
            int i = static_cast<int>(wp);
            if (!rc || i < 0 || i >= n) return FALSE;
            *rc = ToClient(bar->tabRect(i));
            return TRUE;
        }
        case TCM_HITTEST: {
            auto* ht = reinterpret_cast<TCHITTESTINFO*>(lp);
            if (!ht) return -1;
            int i = bar->tabAt(bar->mapFrom(box, QPoint(ht->pt.x, ht->pt.y)));
            ht->flags = i < 0 ? TCHT_NOWHERE : TCHT_ONITEMLABEL;
            return i;
        }
        case TCM_ADJUSTRECT: {
            auto* rc = reinterpret_cast<RECT*>(lp);
            if (!rc) return 0;
            int bh = BarHeight();
            bool bottom = StyleOf(m_h) & TCS_BOTTOM;
            const int edge = 4;  // the page frame and its margin
            if (wp) {
                rc->left -= edge;
                rc->right += edge;
                (bottom ? rc->bottom : rc->top) += bottom ? bh + edge : -(bh + edge);
                (bottom ? rc->top : rc->bottom) += bottom ? -edge : edge;
            } else {
                rc->left += edge;
                rc->right -= edge;
                (bottom ? rc->bottom : rc->top) += bottom ? -(bh + edge) : bh + edge;
                (bottom ? rc->top : rc->bottom) += bottom ? edge : -edge;
                if (rc->right < rc->left) rc->right = rc->left;
                if (rc->bottom < rc->top) rc->bottom = rc->top;
            }
            return 0;
        }
        case TCM_SETIMAGELIST: {
            HIMAGELIST old = images;
            images = reinterpret_cast<HIMAGELIST>(lp);
            return reinterpret_cast<LRESULT>(old);
        }
        case TCM_GETIMAGELIST: return reinterpret_cast<LRESULT>(images);
        default: *done = false; return 0;
        }
    }
};

std::unordered_map<uint32_t, Tabs*> g_tabs;

// ---- date and time pickers ----
QString PickerFormat(DWORD st) {
    if ((st & DTS_TIMEFORMAT) == DTS_TIMEFORMAT) return QStringLiteral("HH:mm:ss");
    if (st & DTS_LONGDATEFORMAT) return QStringLiteral("d MMMM yyyy");
    return QStringLiteral("dd.MM.yyyy");
}
// A Windows picker format as the toolkit's ('t' marks become AM/PM).
QString ToQtFormat(const char* f) {
    QString in = QString::fromUtf8(f), out;
    bool quoted = false;
    for (int i = 0; i < in.size(); ++i) {
        QChar c = in[i];
        if (c == QLatin1Char('\'')) quoted = !quoted;
        if (!quoted && c == QLatin1Char('t')) {
            if (i + 1 < in.size() && in[i + 1] == QLatin1Char('t')) ++i;
            out += QStringLiteral("AP");
            continue;
        }
        out += c;
    }
    return out;
}
QDateTime FromSystem(const SYSTEMTIME& t) {
    return QDateTime(QDate(t.wYear, t.wMonth, t.wDay), QTime(t.wHour, t.wMinute, t.wSecond, t.wMilliseconds));
}
SYSTEMTIME ToSystem(const QDateTime& d) {
    SYSTEMTIME t{};
    t.wYear = static_cast<WORD>(d.date().year());
    t.wMonth = static_cast<WORD>(d.date().month());
    t.wDay = static_cast<WORD>(d.date().day());
    t.wDayOfWeek = static_cast<WORD>(d.date().dayOfWeek() % 7);
    t.wHour = static_cast<WORD>(d.time().hour());
    t.wMinute = static_cast<WORD>(d.time().minute());
    t.wSecond = static_cast<WORD>(d.time().second());
    t.wMilliseconds = static_cast<WORD>(d.time().msec());
    return t;
}

class Picker : public QObject {
public:
    Picker(HWND h, QWidget* box) : m_h(h) {
        DWORD st = StyleOf(h);
        auto* lay = new QHBoxLayout(box);
        lay->setContentsMargins(0, 0, 0, 0);
        lay->setSpacing(2);
        if (st & DTS_SHOWNONE) {
            none = new QCheckBox(box);
            none->setChecked(true);
            lay->addWidget(none);
            connect(none, &QCheckBox::toggled, this, [this](bool on) {
                edit->setEnabled(on);
                if (!programmatic) Changed();
            });
        }
        edit = new QDateTimeEdit(box);
        edit->setDisplayFormat(PickerFormat(st));
        edit->setCalendarPopup((st & DTS_TIMEFORMAT) != DTS_TIMEFORMAT && !(st & DTS_UPDOWN));
        edit->setDateTime(QDateTime::currentDateTime());
        edit->setAlignment((st & DTS_RIGHTALIGN) ? Qt::AlignRight : Qt::AlignLeft);
        lay->addWidget(edit, 1);
        box->setFocusProxy(edit);
        connect(edit, &QDateTimeEdit::dateTimeChanged, this, [this](const QDateTime&) {
            if (!programmatic) Changed();
        });
    }
    HWND m_h;
    QDateTimeEdit* edit;
    QCheckBox* none = nullptr;
    int programmatic = 0;
    bool dead = false;
    DWORD ranges = 0;

    bool Valid() const { return !none || none->isChecked(); }
    void Changed() {
        if (dead) return;
        NMDATETIMECHANGE nm{};
        nm.dwFlags = Valid() ? GDT_VALID : GDT_NONE;
        if (Valid()) nm.st = ToSystem(edit->dateTime());
        Notify(m_h, DTN_DATETIMECHANGE, &nm.nmhdr);
    }
    LRESULT Proc(UINT msg, WPARAM wp, LPARAM lp, bool* done) {
        *done = true;
        switch (msg) {
        case DTM_GETSYSTEMTIME: {
            auto* t = reinterpret_cast<SYSTEMTIME*>(lp);
            if (!t) return GDT_ERROR;
            if (!Valid()) return GDT_NONE;
            *t = ToSystem(edit->dateTime());
            return GDT_VALID;
        }
        case DTM_SETSYSTEMTIME: {
            if (static_cast<int>(wp) == GDT_NONE) {
                if (!none) return FALSE;
                ++programmatic;
                none->setChecked(false);
                --programmatic;
                return TRUE;
            }
            auto* t = reinterpret_cast<const SYSTEMTIME*>(lp);
            if (!t) return FALSE;
            QDateTime d = FromSystem(*t);
            // A date that does not exist is refused, as Windows does.
            if (!d.isValid()) return FALSE;
            ++programmatic;
            if (none) none->setChecked(true);
            edit->setDateTime(d);
            --programmatic;
            return TRUE;
        }
        case DTM_SETFORMAT: {
            const char* f = reinterpret_cast<const char*>(lp);
            edit->setDisplayFormat(f ? ToQtFormat(f) : PickerFormat(StyleOf(m_h)));
            return TRUE;
        }
        case DTM_SETRANGE: {
            auto* t = reinterpret_cast<const SYSTEMTIME*>(lp);
            if (!t) return FALSE;
            ++programmatic;
            if (wp & GDTR_MIN) edit->setMinimumDateTime(FromSystem(t[0]));
            else edit->clearMinimumDateTime();
            if (wp & GDTR_MAX) edit->setMaximumDateTime(FromSystem(t[1]));
            else edit->clearMaximumDateTime();
            --programmatic;
            ranges = static_cast<DWORD>(wp) & (GDTR_MIN | GDTR_MAX);
            return TRUE;
        }
        case DTM_GETRANGE: {
            auto* t = reinterpret_cast<SYSTEMTIME*>(lp);
            if (!t) return 0;
            t[0] = (ranges & GDTR_MIN) ? ToSystem(edit->minimumDateTime()) : SYSTEMTIME{};
            t[1] = (ranges & GDTR_MAX) ? ToSystem(edit->maximumDateTime()) : SYSTEMTIME{};
            return ranges;
        }
        default: *done = false; return 0;
        }
    }
};

std::unordered_map<uint32_t, Picker*> g_pickers;

// ---- month calendars ----
SYSTEMTIME DayOf(const QDate& d) { return ToSystem(QDateTime(d, QTime(0, 0))); }

class Calendar : public QObject {
public:
    Calendar(HWND h, QWidget* box) : m_h(h) {
        auto* lay = new QHBoxLayout(box);
        lay->setContentsMargins(0, 0, 0, 0);
        cal = new QCalendarWidget(box);
        cal->setGridVisible(false);
        cal->setFirstDayOfWeek(Qt::Monday);
        cal->setVerticalHeaderFormat((StyleOf(h) & MCS_WEEKNUMBERS) ? QCalendarWidget::ISOWeekNumbers
                                                                    : QCalendarWidget::NoVerticalHeader);
        lay->addWidget(cal);
        box->setFocusProxy(cal);
        connect(cal, &QCalendarWidget::selectionChanged, this, [this] {
            if (!programmatic && !dead) Tell(MCN_SELCHANGE);
        });
        connect(cal, &QCalendarWidget::clicked, this, [this](QDate) {
            if (!programmatic && !dead) Tell(MCN_SELECT);
        });
        connect(cal, &QCalendarWidget::activated, this, [this](QDate) {
            if (!programmatic && !dead) Tell(MCN_SELECT);
        });
    }
    HWND m_h;
    QCalendarWidget* cal;
    int programmatic = 0;
    bool dead = false;
    DWORD ranges = 0;

    void Tell(UINT code) {
        NMSELCHANGE nm{};
        nm.stSelStart = nm.stSelEnd = DayOf(cal->selectedDate());
        Notify(m_h, code, &nm.nmhdr);
    }
    LRESULT Proc(UINT msg, WPARAM wp, LPARAM lp, bool* done) {
        *done = true;
        switch (msg) {
        case MCM_GETCURSEL: {
            auto* t = reinterpret_cast<SYSTEMTIME*>(lp);
            if (!t) return FALSE;
            *t = DayOf(cal->selectedDate());
            return TRUE;
        }
        case MCM_SETCURSEL: {
            auto* t = reinterpret_cast<const SYSTEMTIME*>(lp);
            if (!t) return FALSE;
            QDate d(t->wYear, t->wMonth, t->wDay);
            if (!d.isValid() || d < cal->minimumDate() || d > cal->maximumDate()) return FALSE;
            ++programmatic;
            cal->setSelectedDate(d);
            --programmatic;
            return TRUE;
        }
        case MCM_SETRANGE: {
            auto* t = reinterpret_cast<const SYSTEMTIME*>(lp);
            if (!t) return FALSE;
            ++programmatic;
            cal->setMinimumDate((wp & GDTR_MIN) ? QDate(t[0].wYear, t[0].wMonth, t[0].wDay) : QDate(100, 1, 1));
            cal->setMaximumDate((wp & GDTR_MAX) ? QDate(t[1].wYear, t[1].wMonth, t[1].wDay) : QDate(9999, 12, 31));
            --programmatic;
            ranges = static_cast<DWORD>(wp) & (GDTR_MIN | GDTR_MAX);
            return TRUE;
        }
        case MCM_GETRANGE: {
            auto* t = reinterpret_cast<SYSTEMTIME*>(lp);
            if (!t) return 0;
            t[0] = (ranges & GDTR_MIN) ? DayOf(cal->minimumDate()) : SYSTEMTIME{};
            t[1] = (ranges & GDTR_MAX) ? DayOf(cal->maximumDate()) : SYSTEMTIME{};
            return ranges;
        }
        default: *done = false; return 0;
        }
    }
};

std::unordered_map<uint32_t, Calendar*> g_calendars;

// The common shape of the two procedures: the control's own messages, then
// the drawn window's.
template <class T, UINT First>
LRESULT Run(std::unordered_map<uint32_t, T*>& map, HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    Reached(h, msg);
    auto it = map.find(HwndToValue(h));
    T* t = it == map.end() ? nullptr : it->second;
    if (t && msg >= First && msg < First + 0x100) {
        bool done = false;
        LRESULT r = t->Proc(msg, wp, lp, &done);
        if (done) return r;
    }
    if (msg == WM_NCDESTROY && t) {
        t->dead = true;
        map.erase(HwndToValue(h));
    }
    LRESULT r = ClassProc(h, msg, wp, lp);
    if (msg == WM_NCCREATE && r && !map.count(HwndToValue(h))) {
        if (QWidget* box = WidgetOf(h)) {
            T* made = new T(h, box);
            made->setParent(box);  // goes with the window's widget
            map[HwndToValue(h)] = made;
        }
    }
    return r;
}

}  // namespace

LRESULT CALLBACK TabProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    return Run<Tabs, TCM_FIRST>(g_tabs, h, msg, wp, lp);
}
LRESULT CALLBACK DateTimeProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    return Run<Picker, DTM_FIRST>(g_pickers, h, msg, wp, lp);
}
LRESULT CALLBACK MonthCalProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    return Run<Calendar, MCM_FIRST>(g_calendars, h, msg, wp, lp);
}

}  // namespace zyv::ui::cc

// ---- CTabCtrl ------------------------------------------------------------------------
IMPLEMENT_DYNAMIC(CTabCtrl, CWnd)

BOOL CTabCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    return CWnd::Create(WC_TABCONTROL, "", dwStyle, rect, pParentWnd, nID);
}
LONG CTabCtrl::InsertItem(int nItem, LPCTSTR lpszItem) {
    TCITEM it{};
    it.mask = TCIF_TEXT;
    it.pszText = const_cast<LPSTR>(lpszItem);
    return InsertItem(nItem, &it);
}
LONG CTabCtrl::InsertItem(int nItem, LPCTSTR lpszItem, int nImage) {
    TCITEM it{};
    it.mask = TCIF_TEXT | TCIF_IMAGE;
    it.pszText = const_cast<LPSTR>(lpszItem);
    it.iImage = nImage;
    return InsertItem(nItem, &it);
}
CImageList* CTabCtrl::SetImageList(CImageList* pImageList) {
    SendMessage(TCM_SETIMAGELIST, 0, (LPARAM)(pImageList ? pImageList->m_hImageList : nullptr));
    CImageList* old = m_list;
    m_list = pImageList;
    return old;
}

// ---- CDateTimeCtrl -------------------------------------------------------------------
IMPLEMENT_DYNAMIC(CDateTimeCtrl, CWnd)

BOOL CDateTimeCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    return CWnd::Create(DATETIMEPICK_CLASS, "", dwStyle, rect, pParentWnd, nID);
}
DWORD CDateTimeCtrl::GetTime(CTime& timeDest) const {
    SYSTEMTIME st{};
    DWORD r = GetTime(&st);
    if (r == GDT_VALID) timeDest = CTime(st);
    return r;
}
BOOL CDateTimeCtrl::SetTime(const CTime* pTimeNew) {
    if (!pTimeNew) return SetTime(static_cast<const SYSTEMTIME*>(nullptr));
    SYSTEMTIME st{};
    if (!pTimeNew->GetAsSystemTime(st)) return FALSE;
    return SetTime(&st);
}
BOOL CDateTimeCtrl::SetRange(const CTime* pMinRange, const CTime* pMaxRange) {
    SYSTEMTIME t[2] = {};
    WPARAM flags = 0;
    if (pMinRange && pMinRange->GetAsSystemTime(t[0])) flags |= GDTR_MIN;
    if (pMaxRange && pMaxRange->GetAsSystemTime(t[1])) flags |= GDTR_MAX;
    return (BOOL)SendMessage(DTM_SETRANGE, flags, (LPARAM)t);
}
DWORD CDateTimeCtrl::GetRange(CTime* pMinRange, CTime* pMaxRange) const {
    SYSTEMTIME t[2] = {};
    DWORD r = (DWORD)SendMessage(DTM_GETRANGE, 0, (LPARAM)t);
    if (pMinRange && (r & GDTR_MIN)) *pMinRange = CTime(t[0]);
    if (pMaxRange && (r & GDTR_MAX)) *pMaxRange = CTime(t[1]);
    return r;
}

// ---- CMonthCalCtrl -------------------------------------------------------------------
IMPLEMENT_DYNAMIC(CMonthCalCtrl, CWnd)

BOOL CMonthCalCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    return CWnd::Create(MONTHCAL_CLASS, "", dwStyle, rect, pParentWnd, nID);
}
BOOL CMonthCalCtrl::GetCurSel(CTime& refDateTime) const {
    SYSTEMTIME st{};
    if (!GetCurSel(&st)) return FALSE;
    refDateTime = CTime(st);
    return TRUE;
}
BOOL CMonthCalCtrl::SetCurSel(const CTime& refDateTime) {
    SYSTEMTIME st{};
    return refDateTime.GetAsSystemTime(st) && SetCurSel(&st);
}
BOOL CMonthCalCtrl::SetRange(const CTime* pMinRange, const CTime* pMaxRange) {
    SYSTEMTIME t[2] = {};
    WPARAM flags = 0;
    if (pMinRange && pMinRange->GetAsSystemTime(t[0])) flags |= GDTR_MIN;
    if (pMaxRange && pMaxRange->GetAsSystemTime(t[1])) flags |= GDTR_MAX;
    return (BOOL)SendMessage(MCM_SETRANGE, flags, (LPARAM)t);
}
DWORD CMonthCalCtrl::GetRange(CTime* pMinRange, CTime* pMaxRange) const {
    SYSTEMTIME t[2] = {};
    DWORD r = (DWORD)SendMessage(MCM_GETRANGE, 0, (LPARAM)t);
    if (pMinRange && (r & GDTR_MIN)) *pMinRange = CTime(t[0]);
    if (pMaxRange && (r & GDTR_MAX)) *pMaxRange = CTime(t[1]);
    return r;
}
