// window_screenshot FILE TABLE OUT.png [STEP...]: the window (offscreen, 1280 x 800)
// with FILE opened and TABLE loaded into the grid, saved as a picture after the steps:
//
//   deleted          the table's deleted rows instead (the Deleted rows command)
//   row=N            row N chosen in the grid, so the detail pane shows it
//   unix-seconds=C   column C shown as Unix seconds (the heading's "Show as")
//
// README's pictures are made with it (scripts/screenshot).

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QTableView>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/window_driver.h"
#include "ui/data_pane.h"
#include "ui/record_model.h"

namespace {

// Runs one step; false when it is not one.
bool RunStep(pw::ui::CMainFrame& frame, const std::string& step) {
    const auto number = [&](size_t from) { return std::atoi(step.c_str() + from); };
    if (step == "deleted") {
        frame.OnShowDeletedRows();
        pw::bench::WaitForWorker(frame);
        return true;
    }
    if (step.starts_with("row=")) {
        QTableView* grid = frame.dataPane()->grid();
        grid->setCurrentIndex(frame.recordModel()->index(number(4), 0));
        grid->selectRow(number(4));
        return true;
    }
    if (step.starts_with("unix-seconds=")) {
        frame.dataPane()->ShowColumnAs(number(13), pw::TimeScale::UnixSeconds);
        return true;
    }
    std::fprintf(stderr, "unknown step %s\n", step.c_str());
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr,
                     "usage: window_screenshot FILE TABLE OUT.png [deleted] [row=N] "
                     "[unix-seconds=COLUMN]\n");
        return 2;
    }
    pw::bench::UseOffscreenUnlessTold();
    QApplication application(argc, argv);
    QApplication::setStyle("Fusion");
    pw::bench::QuietShell shell;
    std::unique_ptr<pw::ui::CMainFrame> window = pw::bench::ShowWindow(shell);
    pw::ui::CMainFrame& frame = *window;

    if (!pw::bench::OpenAndLoad(frame, argv[1], argv[2])) return 1;
    for (int i = 4; i < argc; ++i)
        if (!RunStep(frame, argv[i])) return 2;
    QApplication::processEvents();
    return frame.grab().save(QString::fromLocal8Bit(argv[3])) ? 0 : 1;
}
