// window_screenshot FILE TABLE OUT.png: the window (offscreen, 1280 x 800) with FILE
// opened and TABLE loaded into the grid, saved as a picture. README's screenshot is
// made with it (scripts/screenshot).

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QTreeWidgetItem>
#include <cstdio>
#include <cstdlib>

#include "bench/window_driver.h"
#include "ui/file_view.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: window_screenshot FILE TABLE OUT.png\n");
        return 2;
    }
    pw::bench::UseOffscreenUnlessTold();
    QApplication application(argc, argv);
    QApplication::setStyle("Fusion");
    pw::bench::QuietShell shell;
    std::unique_ptr<pw::ui::CMainFrame> window = pw::bench::ShowWindow(shell);
    pw::ui::CMainFrame& frame = *window;

    if (!pw::bench::OpenAndLoad(frame, argv[1], argv[2])) return 1;
    QApplication::processEvents();
    return frame.grab().save(QString::fromLocal8Bit(argv[3])) ? 0 : 1;
}
