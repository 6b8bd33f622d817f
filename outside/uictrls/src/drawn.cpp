// The drawing surface over a control's window and the window classes of the
// library.
#include "drawn_p.h"

#include <QtCore/QEvent>

#include "ui/ui.h"

namespace {

class SurfaceWidget : public QWidget {
public:
    SurfaceWidget(QWidget* host, CZyvDrawnPart* owner, HWND h) : QWidget(host), m_owner(owner), m_h(h) {
        // Mouse input passes through to the control beneath, since the surface covers it
        // completely.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setGeometry(0, 0, host->width(), host->height());
        // Lets the surface follow the host's size and turn a Qt leave event into WM_MOUSELEAVE.
        // The filter returns false, so the host still handles its own events.
        host->installEventFilter(this);
        show();
        raise();
    }
    // Set to null when the drawn part is destroyed first; paintEvent then draws nothing.
    CZyvDrawnPart* m_owner;
    HWND m_h;

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (o == parent() && e->type() == QEvent::Resize) {
            auto* host = static_cast<QWidget*>(parent());
            setGeometry(0, 0, host->width(), host->height());
        } else if (o == parent() && e->type() == QEvent::Leave) {
            ::SendMessage(m_h, WM_MOUSELEAVE, 0, 0);
        }
        return false;
    }
    void paintEvent(QPaintEvent*) override {
        if (!m_owner) return;
        QPainter p(this);
        p.setRenderHint(QPainter::TextAntialiasing);
        m_owner->DrawPart(&p, width(), height());
    }
};

LRESULT CALLBACK DrawnClassProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) { return zyv::ui::ClassProc(h, msg, wp, lp); }

const char* const kClasses[] = {"CThumbNailControl", "CThumbnailButton", "CBitmapSlider", "CStaticFader",
                                "CKCBusyProgressCtrl"};

// Templates may name the classes as soon as the library is loaded.
const bool g_registered = [] { return ZyvRegisterUiCtrlClasses() != FALSE; }();

}  // namespace

BOOL ZyvRegisterUiCtrlClasses() {
    (void)g_registered;
    BOOL all = TRUE;
    for (const char* name : kClasses) {
        WNDCLASS existing{};
        // Names already registered are skipped, so repeated calls do no harm. A failure for one
        // name does not stop the others but makes the result FALSE.
        if (GetClassInfo(nullptr, name, &existing)) continue;
        WNDCLASS wc{};
        wc.lpfnWndProc = &DrawnClassProc;
        wc.lpszClassName = name;
        if (!RegisterClass(&wc)) all = FALSE;
    }
    return all;
}

namespace zyv::uictrls {
QString Q(const CString& s) { return QString::fromUtf8(static_cast<const char*>(s)); }
}  // namespace zyv::uictrls

CZyvDrawnPart::~CZyvDrawnPart() {
    if (m_pSurface) {
        // The pointer is already null if the host deleted its child widget. Otherwise the owner is
        // cleared at once and the widget is left to the event loop, in case one of its events is
        // still being handled.
        if (auto* w = static_cast<SurfaceWidget*>(m_pSurface->widget.data())) {
            w->m_owner = nullptr;
            w->deleteLater();
        }
        delete m_pSurface;
    }
}

// Does nothing while a surface exists. If the earlier widget died with its host, the same Surface
// record receives a new one.
void CZyvDrawnPart::AttachSurface(HWND hWnd) {
    if (m_pSurface && m_pSurface->widget) return;
    QWidget* host = zyv::ui::WidgetOf(hWnd);
    if (!host) return;
    if (!m_pSurface) m_pSurface = new Surface;
    m_pSurface->widget = new SurfaceWidget(host, this, hWnd);
}

void CZyvDrawnPart::Redraw() {
    // Before a surface is attached there is nothing to repaint, so setters may call this early.
    if (m_pSurface && m_pSurface->widget) m_pSurface->widget->update();
}
