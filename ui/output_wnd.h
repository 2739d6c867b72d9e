#pragma once
// "Output": the docking pane at the bottom with the log list, one line per reported
// step. Every Open puts its lines at the top again, above those of earlier files.

#include <QDockWidget>
#include <QString>

class QListWidget;

namespace pw::ui {

class COutputWnd : public QDockWidget {
    Q_OBJECT
  public:
    explicit COutputWnd(QWidget* parent = nullptr);

    QListWidget* list() const { return list_; }
    // Inserts the line at the insertion index and moves the index past it.
    void InsertLine(const QString& text);
    // The next line goes to the top again.
    void RestartAtTop() { m_nLogLine = 0; }
    QStringList Lines() const;

  private:
    QListWidget* list_;
    int m_nLogLine = 0;
};

}  // namespace pw::ui
