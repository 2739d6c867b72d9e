// examine_bench FILE TABLE COLUMN TEXT: opens FILE in the real window (offscreen), loads
// TABLE into the grid, then sorts it by COLUMN (a position, from 0) and filters it for
// TEXT in any column, as the header click and the filter line do. Prints each step's
// time and the resident memory it added, and the peak (VmHWM).

#include <QElapsedTimer>
#include <cstdio>
#include <cstdlib>

#include "bench/window_driver.h"
#include "ui/record_model.h"

using pw::bench::StatusKb;

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: examine_bench FILE TABLE COLUMN TEXT\n");
        return 2;
    }
    pw::bench::WindowSession session(argc, argv);
    pw::ui::CMainFrame& frame = session.frame();
    if (!pw::bench::OpenAndLoad(frame, argv[1], argv[2])) return 1;
    const pw::ui::RecordModel& model = *frame.recordModel();

    QElapsedTimer clock;
    long before = StatusKb("VmRSS:");
    clock.start();
    frame.OnSortColumn(std::atoi(argv[3]), pw::ui::SortState::Ascending);
    pw::bench::WaitForWorker(frame);
    const qint64 sortMs = clock.restart();
    const long sortKb = StatusKb("VmHWM:") - before;

    // The filter runs on every row, in the sorted order.
    before = StatusKb("VmRSS:");
    pw::ui::RowFilter filter;
    filter.text = argv[4];
    clock.restart();
    frame.OnFilter(filter);
    pw::bench::WaitForWorker(frame);
    const qint64 filterMs = clock.elapsed();
    std::printf(
        "rows %llu, sort %lld ms (peak +%ld kB), filter %lld ms (%llu rows match); "
        "peak RSS %ld kB\n",
        static_cast<unsigned long long>(model.RowTotal()), static_cast<long long>(sortMs), sortKb,
        static_cast<long long>(filterMs), static_cast<unsigned long long>(model.ShownRows()),
        StatusKb("VmHWM:"));
    return 0;
}
