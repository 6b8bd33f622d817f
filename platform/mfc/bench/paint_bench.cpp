// Drawing a 40-control dialog made from a template without rectangles
// (arranged, every control asking its parent for colours, every window
// painting through its procedure) against the same widgets made and drawn by
// hand with the toolkit. Each round creates, draws into a picture and destroys.
#include <benchmark/benchmark.h>
#include <mfc/afxwin.h>

#include "bench_ui.h"

#include <QtGui/QPixmap>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

#include <cstdlib>
#include <string>

namespace {

using namespace zyv::res;

// Ten rows of label and edit, ten of label and combo box, ten check boxes,
// two buttons; no rectangles.
const DlgTemplate& Forty() {
    static const DlgTemplate t = [] {
        DlgTemplate d{400, "Сорок", WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, 0, 0, "MS Sans Serif", 8, {}};
        for (int r = 0; r < 10; ++r) {
            UINT id = static_cast<UINT>(1000 + r * 5);
            d.items.push_back(LText("Поле:", id, 0, 0, 0, 0));
            d.items.push_back(EditText(id + 1, 0, 0, 0, 0, ES_AUTOHSCROLL));
            d.items.push_back(LText("Выбор:", id + 2, 0, 0, 0, 0));
            d.items.push_back(ComboBox(id + 3, 0, 0, 0, 0, CBS_DROPDOWNLIST));
        }
        for (int r = 0; r < 8; ++r) d.items.push_back(CheckBox("Вкл.", static_cast<UINT>(1100 + r), 0, 0, 0, 0));
        d.items.push_back(DefPushButton("OK", IDOK, 0, 0, 0, 0));
        d.items.push_back(PushButton("Отмена", IDCANCEL, 0, 0, 0, 0));
        return d;
    }();
    return t;
}

class CColoredDlg : public CDialog {
protected:
    HBRUSH OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor) {
        HBRUSH hbr = CDialog::OnCtlColor(pDC, pWnd, nCtlColor);
        if (nCtlColor == CTLCOLOR_STATIC) pDC->SetTextColor(RGB(0, 0, 128));
        return hbr;
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CColoredDlg, CDialog)
ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

using benchui::Init;

void BM_ArrangedTemplateDrawn(benchmark::State& state) {
    Init();
    for (auto _ : state) {
        CColoredDlg dlg;
        dlg.CreateIndirect(&Forty());
        dlg.ShowWindow(SW_SHOW);
        // Drawn through the procedures into a picture, as a grab does.
        benchmark::DoNotOptimize(zyv::GrabWindowToPng(dlg, "/dev/null"));
        dlg.DestroyWindow();
        zyv::PumpUiEvents();
    }
}
BENCHMARK(BM_ArrangedTemplateDrawn)->Unit(benchmark::kMicrosecond);

void BM_HandMadeWidgetsDrawn(benchmark::State& state) {
    Init();
    const QFont f = benchui::DialogFont();
    for (auto _ : state) {
        QDialog* d = benchui::NewHandMadeDialog(f, 330, 560);
        int y = 11;
        for (int r = 0; r < 10; ++r) {
            auto* l = new QLabel(QStringLiteral("Поле:"), d);
            l->setGeometry(11, y + 4, 60, 13);
            auto* e = new QLineEdit(d);
            e->setGeometry(75, y, 240, 23);
            y += 29;
            auto* l2 = new QLabel(QStringLiteral("Выбор:"), d);
            l2->setGeometry(11, y + 4, 60, 13);
            auto* c = new QComboBox(d);
            c->setGeometry(75, y, 240, 23);
            y += 29;
        }
        for (int r = 0; r < 8; ++r) {
            auto* k = new QCheckBox(QStringLiteral("Вкл."), d);
            k->setGeometry(11, y, 300, 16);
            y += 19;
        }
        auto* ok = new QPushButton(QStringLiteral("OK"), d);
        ok->setGeometry(150, y + 5, 75, 23);
        auto* cancel = new QPushButton(QStringLiteral("Отмена"), d);
        cancel->setGeometry(235, y + 5, 75, 23);
        for (QLabel* l : d->findChildren<QLabel*>()) {
            QPalette p = l->palette();
            p.setColor(QPalette::WindowText, QColor(0, 0, 128));
            l->setPalette(p);
        }
        d->show();
        QPixmap p = d->grab();
        p.save(QStringLiteral("/dev/null"), "PNG");
        benchui::DropHandMadeDialog(d);
    }
}
BENCHMARK(BM_HandMadeWidgetsDrawn)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
