#pragma once
// Driving the real window without a user, for the benchmark and the screenshot: a
// shell that answers every box, and waiting for the worker with the event loop running.

#include <QApplication>
#include <QString>
#include <memory>

#include "ui/main_frame.h"
#include "ui/shell.h"

class QTreeWidgetItem;

namespace pw::bench {

// Answers every box with OK (or Yes) and prints it to standard error.
class QuietShell final : public ui::Shell {
  public:
    MessageAnswer ShowMessage(QWidget* owner, const MessageBox& box) override;
    QString ChooseFile(QWidget*) override { return {}; }
    QString ChooseSaveFile(QWidget*, const QString&) override { return {}; }
    int RunDialog(QDialog&) override { return 0; }
    void OpenUrl(const QUrl&) override {}
    void EndProcess(int) override {}
};

// The window at 1280 x 800 on the screen (offscreen unless QT_QPA_PLATFORM says
// otherwise, which must be decided before the application exists), its log in the
// temporary folder.
std::unique_ptr<ui::CMainFrame> ShowWindow(ui::Shell& shell);
void UseOffscreenUnlessTold();

// What every program that drives the window starts with, in this order: the offscreen
// platform unless told otherwise, the application, a shell that answers every box, and
// the window shown (ShowWindow). argc must outlive the session, as QApplication asks.
class WindowSession {
  public:
    WindowSession(int& argc, char** argv);
    ui::CMainFrame& frame() { return *frame_; }

  private:
    struct OffscreenUnlessTold {
        OffscreenUnlessTold() { UseOffscreenUnlessTold(); }
    };
    OffscreenUnlessTold platform_;  // before the application exists
    QApplication application_;
    QuietShell shell_;
    std::unique_ptr<ui::CMainFrame> frame_;
};

void WaitForWorker(const ui::CMainFrame& frame);
// The tree item of a table, by its name.
QTreeWidgetItem* FindTable(const ui::CMainFrame& frame, const QString& name);
// Opens file and loads its table into the grid, as the user does; false (and a line
// on standard error) when the file has no such table.
bool OpenAndLoad(ui::CMainFrame& frame, const char* file, const char* table);
// A figure of /proc/self/status in kB: "VmHWM:" the peak, "VmRSS:" the present.
long StatusKb(const char* field);

}  // namespace pw::bench
