#include "bench/window_driver.h"

#include <QCoreApplication>
#include <QDir>
#include <QThread>
#include <QTreeWidgetItem>
#include <cstdio>
#include <cstdlib>

#include "ui/file_view.h"

namespace pw::bench {

MessageAnswer QuietShell::ShowMessage(QWidget*, const MessageBox& box) {
    std::fprintf(stderr, "box: %s: %s\n", box.caption.c_str(), box.text.c_str());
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

void WaitForWorker(const ui::CMainFrame& frame) {
    while (frame.WorkerRunning()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(200);
    }
    QCoreApplication::processEvents();
}

QTreeWidgetItem* FindTable(const ui::CMainFrame& frame, const QString& name) {
    QTreeWidgetItem* root = frame.objectTree()->topLevelItem(0);
    QTreeWidgetItem* tables = root ? root->child(0) : nullptr;
    for (int i = 0; tables && i < tables->childCount(); ++i)
        if (tables->child(i)->text(0).trimmed() == name) return tables->child(i);
    return nullptr;
}

}  // namespace pw::bench
