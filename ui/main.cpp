// pagewright [FILE]: the desktop program. With FILE it opens that file at start, as if
// it had been chosen in the "Select Database file" dialog and OK pressed.

#include <QApplication>
#include <QStringList>

#include "platform/instance_lock.h"
#include "ui/application.h"
#include "ui/shell.h"

int main(int argc, char** argv) {
    // Taken before anything else, held until the process ends.
    pw::InstanceLock instance(pw::ui::kInstanceName);
    QApplication application(argc, argv);
    pw::ui::DesktopShell shell;
    const QStringList arguments = QApplication::arguments();
    auto frame = pw::ui::StartUp(!instance.Acquired(), shell,
                                 arguments.size() > 1 ? arguments.at(1) : QString());
    if (!frame) return 1;
    return application.exec();
}
