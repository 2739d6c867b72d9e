// grid_load_bench FILE TABLE: opens FILE in the real window (offscreen), loads TABLE
// into the grid as a click on its label does, then scrolls the grid from top to
// bottom, painting every screen it stops at. Prints the times, the rows, what the
// grid keeps of them and the peak resident memory (VmHWM).

#include <QDir>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTableView>
#include <QTreeWidgetItem>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "bench/window_driver.h"
#include "ui/data_pane.h"
#include "ui/record_model.h"

using pw::bench::StatusKb;

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: grid_load_bench FILE TABLE\n");
        return 2;
    }
    pw::bench::WindowSession session(argc, argv);
    pw::ui::CMainFrame& frame = session.frame();
    const long windowKb = StatusKb("VmRSS:");

    QElapsedTimer clock;
    clock.start();
    frame.OpenAtStart(QString::fromLocal8Bit(argv[1]));
    pw::bench::WaitForWorker(frame);
    const qint64 openMs = clock.restart();
    const long openedKb = StatusKb("VmRSS:");

    QTreeWidgetItem* table = pw::bench::FindTable(frame, QString::fromLocal8Bit(argv[2]));
    if (!table) {
        std::fprintf(stderr, "no table %s\n", argv[2]);
        return 1;
    }
    if (std::getenv("PW_BENCH_DETACH")) frame.dataPane()->grid()->setModel(nullptr);
    frame.OnLoadTreeItem(table);
    pw::bench::WaitForWorker(frame);
    const qint64 loadMs = clock.restart();
    const pw::ui::RecordModel& model = *frame.recordModel();
    const long loadedKb = StatusKb("VmRSS:");
    if (std::getenv("PW_BENCH_DETAIL"))
        std::printf("after load: RssAnon %ld kB, RssFile %ld kB, RssShmem %ld kB\n",
                    StatusKb("RssAnon:"), StatusKb("RssFile:"), StatusKb("RssShmem:"));

    // Top to bottom, each screen painted (and so decoded) before the next: every screen
    // of up to 40,000, else 40,000 screens evenly spread over the table.
    QTableView& grid = *frame.dataPane()->grid();
    QScrollBar& bar = *grid.verticalScrollBar();
    const int step = std::max(bar.pageStep(), bar.maximum() / 40'000 + 1);
    uint64_t pages = 0;
    const bool scroll = !std::getenv("PW_BENCH_NO_SCROLL");
    for (int value = 0; scroll;
         value = value > bar.maximum() - step ? bar.maximum() : value + step) {
        bar.setValue(value);
        grid.viewport()->repaint();
        ++pages;
        if (value >= bar.maximum()) break;
    }
    const qint64 scrollMs = clock.elapsed();

    std::printf(
        "rows %llu, open %lld ms, load %lld ms, scroll %llu screens %lld ms, "
        "rows decoded %llu, row store %zu bytes; RSS: window %ld kB, opened %ld kB, "
        "loaded %ld kB; peak RSS %ld kB\n",
        static_cast<unsigned long long>(model.RowTotal()), static_cast<long long>(openMs),
        static_cast<long long>(loadMs), static_cast<unsigned long long>(pages),
        static_cast<long long>(scrollMs), static_cast<unsigned long long>(model.decodes()),
        model.rows().MemoryBytes(), windowKb, openedKb, loadedKb, StatusKb("VmHWM:"));
    return 0;
}
