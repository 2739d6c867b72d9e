#pragma once
// "Output": the docking pane at the bottom with the log list, one line per reported
// step. Lines read top to bottom in the order they were told, each file's after the
// previous file's, and the list follows the newest line unless the user has scrolled
// up to read an earlier one.

#include <QDockWidget>
#include <QString>

class QListWidget;

namespace pw::ui {

class COutputWnd : public QDockWidget {
    Q_OBJECT
  public:
    explicit COutputWnd(QWidget* parent = nullptr);

    QListWidget* list() const { return list_; }
    // Appends the line at the bottom.
    void InsertLine(const QString& text);
    QStringList Lines() const;

  private:
    QListWidget* list_;
};

}  // namespace pw::ui
