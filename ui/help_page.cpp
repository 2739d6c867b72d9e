/*
 * Joins the executable's directory with kHelpFileName without checking that the file exists.
 */
#include "ui/help_page.h"

#include <QCoreApplication>
#include <QDir>

#include "ui/addresses.h"

namespace pw::ui {

QString DefaultHelpPagePath() {
    return QDir(QCoreApplication::applicationDirPath()).filePath(kHelpFileName);
}

}  // namespace pw::ui
