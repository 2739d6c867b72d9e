#pragma once
// The command bar at the top of the window: one category, "SQLite Database Recovery",
// with four groups of buttons: Open and Stop; Repair and Export CSV; Show deleted rows;
// Help and About.

#include <QWidget>

class QAction;
class QTabBar;
class QToolBar;

namespace pw::ui {

class CommandBar : public QWidget {
    Q_OBJECT
  public:
    explicit CommandBar(QWidget* parent = nullptr);

    QAction* open() const { return open_; }
    QAction* stop() const { return stop_; }
    QAction* repair() const { return repair_; }
    QAction* exportCsv() const { return exportCsv_; }
    QAction* deletedRows() const { return deletedRows_; }
    QAction* earlierVersions() const { return earlierVersions_; }
    QAction* help() const { return help_; }
    QAction* about() const { return about_; }
    QTabBar* category() const { return category_; }
    QToolBar* buttons() const { return buttons_; }

  private:
    QAction* AddButton(const QString& text, const QString& tooltip, int standardIcon);

    QTabBar* category_;
    QToolBar* buttons_;
    QAction* open_;
    QAction* stop_;
    QAction* repair_;
    QAction* exportCsv_;
    QAction* deletedRows_;
    QAction* earlierVersions_;
    QAction* help_;
    QAction* about_;
};

}  // namespace pw::ui
