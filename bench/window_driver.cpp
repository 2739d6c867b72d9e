/*
 * Lets a program drive the main window without a user: a shell that answers every box, the window
 * shown at 1280 x 800, a wait that keeps the event loop turning until the worker stops, a table
 * lookup in the object tree, and a reader of /proc/self/status. OpenAndLoad chains them in order:
 * open the file, wait, find the table under the first child of the tree's first top-level item,
 * select it, load it, and wait again.
 */
#include "bench/window_driver.h"

#include <QCoreApplication>
#include <QDir>
#include <QThread>
#include <QTreeWidgetItem>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "ui/file_view.h"

namespace pw::bench {

MessageAnswer QuietShell::ShowMessage(QWidget*, const MessageBox& box) {
    std::fprintf(stderr, "box: %s: %s\n", box.caption.c_str(), box.text.c_str());
    // A Yes/No question gets Yes so the program goes ahead, and any other box gets OK.
    return box.buttons == MessageButtons::YesNo ? MessageAnswer::Yes : MessageAnswer::Ok;
}

void UseOffscreenUnlessTold() {
    if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

std::unique_ptr<ui::CMainFrame> ShowWindow(ui::Shell& shell) {
    ui::FrameOptions options;
    options.logFolder = QDir::tempPath();
    auto frame = std::make_unique<ui::CMainFrame>(shell, options);
    frame->resize(1280, 800);
    frame->show();
    QCoreApplication::processEvents();
    return frame;
}

WindowSession::WindowSession(int& argc, char** argv)
    : application_(argc, argv), frame_(ShowWindow(shell_)) {}

void WaitForWorker(const ui::CMainFrame& frame) {
    while (frame.WorkerRunning()) {
        // Events are handled while waiting, for at most 5 ms a round, so that what the worker
        // sends back to the window is delivered; the short sleep keeps the loop from spinning.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(200);
    }
    // One last pass delivers whatever the worker posted as it finished.
    QCoreApplication::processEvents();
}

QTreeWidgetItem* FindTable(const ui::CMainFrame& frame, const QString& name) {
    QTreeWidgetItem* root = frame.objectTree()->topLevelItem(0);
    QTreeWidgetItem* tables = root ? root->child(0) : nullptr;
    for (int i = 0; tables && i < tables->childCount(); ++i)
        if (tables->child(i)->text(0).trimmed() == name) return tables->child(i);
    return nullptr;
}

bool OpenAndLoad(ui::CMainFrame& frame, const char* file, const char* table) {
    frame.OpenAtStart(QString::fromLocal8Bit(file));
    WaitForWorker(frame);
    QTreeWidgetItem* item = FindTable(frame, QString::fromLocal8Bit(table));
    if (!item) {
        std::fprintf(stderr, "no table %s\n", table);
        return false;
    }
    frame.objectTree()->SelectItem(item);
    frame.OnLoadTreeItem(item);
    WaitForWorker(frame);
    return true;
}

long StatusKb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const size_t length = std::strlen(field);
    while (std::getline(status, line))
        if (line.compare(0, length, field) == 0)
            return std::strtol(line.c_str() + length, nullptr, 10);
    return -1;
}

}  // namespace pw::bench
