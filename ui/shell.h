#pragma once
// What the window asks of the desktop around it: message boxes, the system's file
// dialog, running a modal dialog, opening a web page, ending the process. The program
// uses DesktopShell; the tests put in their own to answer and record each of them.

#include <QString>
#include <QUrl>

#include "core/messages.h"

class QDialog;
class QWidget;

namespace pw::ui {

// The open-file dialog's filter: the usual names of database files, or any file (a
// database may lie inside a file of any name).
extern const char* const kDatabaseFileFilter;

class Shell {
  public:
    virtual ~Shell() = default;

    // Shows the box modally over owner (none: a box without owner) and returns the answer.
    virtual MessageAnswer ShowMessage(QWidget* owner, const MessageBox& box) = 0;
    // The system's open-file dialog, offering database files first and then all files.
    // Empty on cancel.
    virtual QString ChooseFile(QWidget* owner) = 0;
    // The system's save-file dialog, starting at suggested. Empty on cancel.
    virtual QString ChooseSaveFile(QWidget* owner, const QString& suggested) = 0;
    // Runs a dialog modally; returns its result (QDialog::Accepted or Rejected).
    virtual int RunDialog(QDialog& dialog) = 0;
    virtual void OpenUrl(const QUrl& url) = 0;
    // Ends the process with the exit code, at once.
    virtual void EndProcess(int exitCode) = 0;
};

class DesktopShell final : public Shell {
  public:
    MessageAnswer ShowMessage(QWidget* owner, const MessageBox& box) override;
    QString ChooseFile(QWidget* owner) override;
    QString ChooseSaveFile(QWidget* owner, const QString& suggested) override;
    int RunDialog(QDialog& dialog) override;
    void OpenUrl(const QUrl& url) override;
    void EndProcess(int exitCode) override;
};

}  // namespace pw::ui
