/*
 * The organisation and application names are set before the instance check, so they hold even on
 * the early return. The window is shown before the start path is opened, and the caller owns what
 * is returned.
 */
#include "ui/application.h"

#include <QCoreApplication>

#include "ui/look.h"
#include "ui/shell.h"

namespace pw::ui {

std::unique_ptr<CMainFrame> StartUp(bool anotherInstanceRuns, Shell& shell, const QString& path,
                                    FrameOptions options) {
    QCoreApplication::setOrganizationName(kSettingsOrganisation);
    QCoreApplication::setApplicationName(kSettingsApplication);
    if (anotherInstanceRuns) {
        shell.ShowMessage(nullptr, MessageBox::Notice(kAnotherInstance));
        return nullptr;
    }
    auto frame = std::make_unique<CMainFrame>(shell, std::move(options));
    frame->showMaximized();
    if (!path.isEmpty()) frame->OpenAtStart(path);
    return frame;
}

}  // namespace pw::ui
