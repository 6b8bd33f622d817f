// Creating, showing and destroying a 40-control dialog from its template,
// against the same widgets made by hand with the toolkit.
#include <benchmark/benchmark.h>
#include <mfc/afxwin.h>

#include "bench_ui.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

#include <cstdlib>

namespace {

using namespace zyv::res;

// Ten rows of label, edit, combo and check box.
const DlgTemplate& Forty() {
    // The first call builds the template and later calls reuse it. The static object also keeps
    // the address passed to CreateIndirect valid.
    static const DlgTemplate t = [] {
        DlgTemplate d{300, "Сорок", WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, 330, 190, "MS Sans Serif", 8, {}};
        for (int r = 0; r < 10; ++r) {
            // Rows are 18 units apart: row 0 starts at 7 and row 9 at 169, so its 14-unit edit
            // ends at 183, inside the height of 190.
            short y = static_cast<short>(7 + r * 18);
            // Four ids per row keep them unique: row 0 takes 1000 to 1003, row 9 takes 1036 to
            // 1039.
            UINT id = static_cast<UINT>(1000 + r * 4);
            d.items.push_back(LText("Поле:", id, 7, static_cast<short>(y + 2), 40, 8));
            d.items.push_back(EditText(id + 1, 50, y, 100, 14, ES_AUTOHSCROLL));
            d.items.push_back(ComboBox(id + 2, 155, y, 90, 60, CBS_DROPDOWNLIST));
            d.items.push_back(CheckBox("Вкл.", id + 3, 250, y, 70, 12));
        }
        return d;
    }();
    return t;
}

using benchui::Init;

void BM_TemplateDialog(benchmark::State& state) {
    Init();
    for (auto _ : state) {
        CDialog dlg;
        dlg.CreateIndirect(&Forty());
        dlg.ShowWindow(SW_SHOW);
        dlg.DestroyWindow();
        // Pumping inside the loop charges events left by showing and destroying to the iteration
        // that caused them, instead of letting them pile up.
        zyv::PumpUiEvents();
    }
}
BENCHMARK(BM_TemplateDialog)->Unit(benchmark::kMicrosecond);

void BM_HandMadeWidgets(benchmark::State& state) {
    Init();
    const QFont f = benchui::DialogFont();
    for (auto _ : state) {
        // The template's 330 x 190 units at 1.5 pixels across and 1.625 down: 495 x 308.75,
        // rounded to 309. The controls below use the same scale, so a change to Forty needs
        // matching numbers here.
        QDialog* d = benchui::NewHandMadeDialog(f, 495, 309);
        for (int r = 0; r < 10; ++r) {
            int y = 11 + r * 29;
            // Each control has the dialog as its parent and is deleted with it, so only d needs
            // dropping.
            auto* l = new QLabel(QStringLiteral("Поле:"), d);
            l->setGeometry(11, y + 3, 60, 13);
            auto* e = new QLineEdit(d);
            e->setGeometry(75, y, 150, 23);
            auto* c = new QComboBox(d);
            c->setGeometry(233, y, 135, 23);
            auto* k = new QCheckBox(QStringLiteral("Вкл."), d);
            k->setGeometry(375, y, 105, 20);
        }
        d->show();
        benchui::DropHandMadeDialog(d);
    }
}
BENCHMARK(BM_HandMadeWidgets)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
