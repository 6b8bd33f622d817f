// Scrolling a virtual list of 100,000 rows from top to bottom, a page at a
// time, each page drawn: the virtual list asking its parent for every cell,
// against a bare toolkit table over a model giving the same texts.
#include <benchmark/benchmark.h>
#include <QtCore/QAbstractTableModel>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QTableView>

#include <uictrls/quicklist.h>

#include <mfc/afxwin.h>
#include <win/roots.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include "zyvtest/ScratchFolder.h"

namespace {

constexpr int kRows = 100000;
// Both benchmarks divide their cell counts by this to get rows, so it must match the columns they
// set up.
constexpr int kCols = 2;

class CListParent : public CWnd {
public:
    long long cells = 0;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        // Each request fills one cell, so the counter grows by one per cell asked for, repeated
        // draws included.
        if (message == WM_QUICKLIST_GETLISTITEMDATA) {
            auto* cell = reinterpret_cast<CQuickList::CListItemData*>(lParam);
            ++cells;
            cell->m_text.Format("%d/%d", cell->GetItem(), cell->GetSubItem());
            return 0;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

class Model : public QAbstractTableModel {
public:
    mutable long long cells = 0;
    // A valid parent index means a child of a cell; a flat table has none, hence 0.
    int rowCount(const QModelIndex& p) const override { return p.isValid() ? 0 : kRows; }
    int columnCount(const QModelIndex& p) const override { return p.isValid() ? 0 : kCols; }
    QVariant data(const QModelIndex& i, int role) const override {
        // Requests for fonts, colours and other roles return empty before the counter, so only
        // texts are counted.
        if (role != Qt::DisplayRole) return {};
        ++cells;
        char buf[32];
        std::snprintf(buf, sizeof buf, "%d/%d", i.row(), i.column());
        return QString::fromUtf8(buf);
    }
};

void Setup() {
    // The static initialiser runs once per process, however often the benchmarks call Setup. The
    // environment is set before AfxWinInit starts the toolkit. A platform already chosen by the
    // user is kept (last argument 0), while ZYV_ROOT is replaced.
    static bool done = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        static const std::string root = zyvtest::NewScratchFolderRemovedAtExit("zyv-uibench");
        if (!root.empty()) setenv("ZYV_ROOT", root.c_str(), 1);
        zyv::ResetRoots();
        return AfxWinInit() != FALSE;
    }();
    (void)done;
}

void BM_QuickListScroll(benchmark::State& state) {
    Setup();
    CListParent parent;
    parent.CreateEx(0, "ZyvWnd", "bench", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 420, 620, HWND(), HMENU());
    CQuickList list;
    list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_OWNERDATA | LVS_SINGLESEL, CRect(0, 0, 400, 600), &parent,
                1600);
    list.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    list.InsertColumn(0, "Имя", LVCFMT_LEFT, 180);
    list.InsertColumn(1, "Описание", LVCFMT_LEFT, 180);
    list.SetItemCount(kRows);
    // Handles the pending creation and first paint here, outside the timed loop.
    zyv::PumpUiEvents();
    int perPage = list.GetCountPerPage();
    long long rows = 0;
    for (auto _ : state) {
        parent.cells = 0;
        // Steps by whole pages: with 30 rows a page, bottom runs 29, 59 and so on to 99989, and
        // the last 10 rows, less than a page, are not scrolled to.
        for (int bottom = perPage - 1; bottom < kRows; bottom += perPage) {
            list.EnsureVisible(bottom, FALSE);
            // Pumping after each step gets that page painted; otherwise several scrolls could
            // merge into one repaint.
            zyv::PumpUiEvents();
        }
        // The jump back to the top is timed and counted too, and lets the next iteration start
        // from the same place.
        list.EnsureVisible(0, FALSE);
        zyv::PumpUiEvents();
        rows += parent.cells / kCols;
    }
    // kIsRate divides the total by the elapsed time, so the figure reads as rows per second.
    state.counters["rows_drawn"] = benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsRate);
    list.DestroyWindow();
    parent.DestroyWindow();
}

void BM_BareTableViewScroll(benchmark::State& state) {
    Setup();
    Model model;
    QTableView view;
    view.setModel(&model);
    view.resize(400, 600);
    view.verticalHeader()->hide();
    // Fixed height keeps rows from being resized, so the page size computed below holds for the
    // whole run.
    view.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view.verticalHeader()->setDefaultSectionSize(view.fontMetrics().height() + 4);
    view.setColumnWidth(0, 180);
    view.setColumnWidth(1, 180);
    view.show();
    zyv::PumpUiEvents();
    // Integer division drops a partly visible row: a 590-pixel viewport with 20-pixel rows gives
    // 29.
    int perPage = view.viewport()->height() / view.verticalHeader()->defaultSectionSize();
    long long rows = 0;
    for (auto _ : state) {
        model.cells = 0;
        for (int bottom = perPage - 1; bottom < kRows; bottom += perPage) {
            view.scrollTo(model.index(bottom, 0), QAbstractItemView::EnsureVisible);
            zyv::PumpUiEvents();
        }
        view.scrollTo(model.index(0, 0));
        zyv::PumpUiEvents();
        rows += model.cells / kCols;
    }
    state.counters["rows_drawn"] = benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsRate);
}

}  // namespace

// The iteration count is fixed at 2, so the library does not search for one by repeating these
// long scrolls.
BENCHMARK(BM_QuickListScroll)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_BareTableViewScroll)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_MAIN();
