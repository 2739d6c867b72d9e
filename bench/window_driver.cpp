#include "bench/window_driver.h"

#include <QCoreApplication>
#include <QThread>
#include <QTreeWidgetItem>
#include <cstdio>

#include "ui/file_view.h"

namespace pw::bench {

MessageAnswer QuietShell::ShowMessage(QWidget*, const MessageBox& box) {
    std::fprintf(stderr, "box: %s: %s\n", box.caption.c_str(), box.text.c_str());
    return box.buttons == MessageButtons::YesNo ? MessageAnswer::Yes : MessageAnswer::Ok;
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
