/*
 * Carries out the window's desktop calls through Qt. It maps a MessageBox description onto a
 * QMessageBox and returns the answer, opens and save-as file dialogs, runs a modal dialog, hands a
 * URL to the desktop, and ends the event loop with an exit code. Each dialog runs modally through
 * exec, so these calls return only after the user has answered.
 */
#include "ui/shell.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>

namespace pw::ui {

// Entries are separated by ";;" as QFileDialog expects. The last entry offers every file.
const char* const kDatabaseFileFilter =
    "SQLite databases (*.db *.sqlite *.sqlite3 *.db3 *.s3db *.sl3 *.db2 *.sdb *.sqlitedb);;"
    "All files (*)";

MessageAnswer DesktopShell::ShowMessage(QWidget* owner, const MessageBox& box) {
    QMessageBox dialog(owner);
    dialog.setWindowTitle(QString::fromStdString(box.caption));
    dialog.setText(QString::fromStdString(box.text));
    switch (box.icon) {
        case MessageIcon::None:
            dialog.setIcon(QMessageBox::NoIcon);
            break;
        case MessageIcon::Information:
            dialog.setIcon(QMessageBox::Information);
            break;
        case MessageIcon::Question:
            dialog.setIcon(QMessageBox::Question);
            break;
        case MessageIcon::Warning:
            dialog.setIcon(QMessageBox::Warning);
            break;
    }
    // Only the Yes button answers Yes. Any other way of closing the box answers No.
    if (box.buttons == MessageButtons::YesNo) {
        dialog.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        return dialog.exec() == QMessageBox::Yes ? MessageAnswer::Yes : MessageAnswer::No;
    }
    // Any other button setting shows a single OK button and always answers Ok.
    dialog.setStandardButtons(QMessageBox::Ok);
    dialog.exec();
    return MessageAnswer::Ok;
}

QString DesktopShell::ChooseFile(QWidget* owner) {
    // The dialog opens with the ReadOnly option. A cancelled dialog returns an empty QString.
    return QFileDialog::getOpenFileName(owner, QString(), QString(), kDatabaseFileFilter, nullptr,
                                        QFileDialog::ReadOnly);
}

QString DesktopShell::ChooseSaveFile(QWidget* owner, const QString& suggested) {
    // suggested is the starting path. A cancelled dialog returns an empty QString.
    return QFileDialog::getSaveFileName(owner, QString(), suggested, "CSV files (*.csv)");
}

int DesktopShell::RunDialog(QDialog& dialog) {
    // The result is exec's code, such as QDialog::Accepted or QDialog::Rejected.
    return dialog.exec();
}

void DesktopShell::OpenUrl(const QUrl& url) {
    QDesktopServices::openUrl(url);
}

// The window has already released the file and closed the log; leaving the event loop
// with the code ends the process as main returns it.
void DesktopShell::EndProcess(int exitCode) {
    QCoreApplication::exit(exitCode);
}

}  // namespace pw::ui
