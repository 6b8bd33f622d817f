// Repainting a 40 x 4 report list: the list's own drawing (the parent
// answers the paint round's first question with the default) against a
// parent that colours every cell through the item and sub-item stages, and
// one that draws every cell itself, as an owner-drawn cell list does. Items
// per second are repaints of the whole list.
#include <benchmark/benchmark.h>
#include <mfc/afxcmn.h>

#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <cstdlib>
#include <string>

namespace {

// Plain ends the dialogue at the first stage. The other two are asked about cells and differ only
// in their answer there.
enum class Mode { Plain, Coloured, OwnDrawn };

class CHost : public CWnd {
public:
    Mode mode = Mode::Plain;
    // Counts the sub-item stage calls since Repaint last reset it; it stays 0 in Plain mode.
    long cells = 0;

protected:
    // TRUE means that *r holds the answer, FALSE leaves any other notification unanswered. The
    // casts work because NMLVCUSTOMDRAW starts with an NMCUSTOMDRAW, which itself starts with the
    // NMHDR.
    BOOL OnNotify(WPARAM, LPARAM l, LRESULT* r) override {
        auto* h = reinterpret_cast<NMHDR*>(l);
        if (h->code != NM_CUSTOMDRAW) return FALSE;
        auto* cd = reinterpret_cast<NMLVCUSTOMDRAW*>(h);
        switch (cd->nmcd.dwDrawStage) {
        // Each reply decides whether the next stage is asked at all: without CDRF_NOTIFYITEMDRAW
        // here there is no item stage, and without CDRF_NOTIFYSUBITEMDRAW there no cell stage.
        case CDDS_PREPAINT: *r = mode == Mode::Plain ? CDRF_DODEFAULT : CDRF_NOTIFYITEMDRAW; break;
        case CDDS_ITEMPREPAINT: *r = CDRF_NOTIFYSUBITEMDRAW; break;
        case CDDS_ITEMPREPAINT | CDDS_SUBITEM: {
            ++cells;
            if (mode == Mode::Coloured) {
                cd->clrText = RGB(0, 0, 120);
                // dwItemSpec is the row index, so odd rows are tinted and even rows white: row 0
                // is white, row 1 pale blue. The list still draws the text itself, with these
                // colours.
                cd->clrTextBk = (cd->nmcd.dwItemSpec & 1) ? RGB(235, 235, 255) : RGB(255, 255, 255);
                *r = CDRF_NEWFONT;
            } else {
                CDC* dc = CDC::FromHandle(cd->nmcd.hdc);
                CRect rc(cd->nmcd.rc);
                // The fill must come before the text, which is drawn with a transparent
                // background. CDRF_SKIPDEFAULT then keeps the list from drawing its own text over
                // the result.
                dc->FillSolidRect(&rc, (cd->nmcd.dwItemSpec & 1) ? RGB(235, 235, 255) : RGB(255, 255, 255));
                dc->SetBkMode(TRANSPARENT);
                dc->DrawText("Камера 12", &rc, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
                *r = CDRF_SKIPDEFAULT;
            }
            break;
        }
        default: *r = CDRF_DODEFAULT;
        }
        return TRUE;
    }
};

struct Fixture {
    CHost host;
    CListCtrl list;
    QWidget* top = nullptr;
    Fixture() {
        // Has to precede AfxWinInit, as the toolkit reads the variable when its application object
        // is created.
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        AfxWinInit();
        host.CreateEx(0, "ZyvWnd", "bench-customdraw", WS_POPUP | WS_VISIBLE, 0, 0, 420, 900, HWND(), HMENU());
        list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT, CRect(0, 0, 420, 900), &host, 1);
        for (int c = 0; c < 4; ++c) list.InsertColumn(c, "Колонка", LVCFMT_LEFT, 100);
        for (int r = 0; r < 40; ++r) {
            list.InsertItem(r, "Камера 12");
            for (int c = 1; c < 4; ++c) list.SetItemText(r, c, "10.0.0.12");
        }
        zyv::PumpUiEvents();
        // Finds the toolkit widget behind host by the title given to CreateEx. If none matches,
        // top stays null and Repaint skips the run.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->windowTitle() == QStringLiteral("bench-customdraw")) top = w;
    }
};

// Built on first use and shared by the three benchmarks, so each run must set its own mode. It is
// never deleted, so no window is torn down during static destruction.
Fixture& F() {
    static Fixture* f = new Fixture;
    return *f;
}

void Repaint(benchmark::State& state, Mode mode) {
    Fixture& f = F();
    if (!f.top) {
        state.SkipWithError("no window");
        return;
    }
    f.host.mode = mode;
    // The library may call a benchmark several times with different iteration counts. Resetting
    // here keeps cells in step with this run's iterations and drops what earlier painting counted.
    f.host.cells = 0;
    for (auto _ : state) {
        // grab renders the widget and its children before it returns, so the whole custom-draw
        // exchange falls inside the timed loop.
        QPixmap p = f.top->grab();
        benchmark::DoNotOptimize(p);
    }
    state.SetItemsProcessed(state.iterations());
    // With all 40 rows of 4 cells drawn, two iterations count 320 cells and give 160. The max
    // guards against dividing by zero.
    state.counters["cells_asked_per_repaint"] =
        static_cast<double>(f.host.cells) / static_cast<double>(std::max<int64_t>(1, state.iterations()));
}

void BM_ListPlain(benchmark::State& s) { Repaint(s, Mode::Plain); }
void BM_ListColouredCells(benchmark::State& s) { Repaint(s, Mode::Coloured); }
void BM_ListOwnDrawnCells(benchmark::State& s) { Repaint(s, Mode::OwnDrawn); }
BENCHMARK(BM_ListPlain)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ListColouredCells)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ListOwnDrawnCells)->Unit(benchmark::kMicrosecond);

}  // namespace
BENCHMARK_MAIN();
