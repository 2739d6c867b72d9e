/*
 * Builds the command bar as a single tab above a fixed tool bar whose buttons show their text
 * under 32-pixel style icons. Separators split Open and Stop, Repair and Export CSV, the two row
 * views, and Help and About. No action is connected here; the accessors hand them out.
 */
#include "ui/command_bar.h"

#include <QAction>
#include <QStyle>
#include <QTabBar>
#include <QToolBar>
#include <QVBoxLayout>

namespace pw::ui {

CommandBar::CommandBar(QWidget* parent) : QWidget(parent) {
    setObjectName("CommandBar");
    category_ = new QTabBar(this);
    category_->addTab("SQLite Database Recovery");
    category_->setDrawBase(true);
    // The tab keeps the width of its text instead of stretching across the bar.
    category_->setExpanding(false);

    buttons_ = new QToolBar(this);
    buttons_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    buttons_->setIconSize(QSize(32, 32));
    buttons_->setMovable(false);
    buttons_->setFloatable(false);
    open_ = AddButton("Open", "Open database file", QStyle::SP_DialogOpenButton);
    stop_ = AddButton("Stop", "Stop running process", QStyle::SP_BrowserStop);
    buttons_->addSeparator();
    repair_ = AddButton("Repair", "Build the repaired database of the checked objects",
                        QStyle::SP_DialogSaveButton);
    exportCsv_ = AddButton("Export CSV", "Export the rows of the table in the grid as CSV",
                           QStyle::SP_FileDialogDetailedView);
    buttons_->addSeparator();
    deletedRows_ =
        AddButton("Show deleted rows",
                  "Show the rows deleted from the table in the grid that the file still holds",
                  QStyle::SP_TrashIcon);
    earlierVersions_ =
        AddButton("Show earlier versions",
                  "Show the rows that earlier versions of the table in the grid held, from the "
                  "write-ahead log or journal read with the file",
                  QStyle::SP_BrowserReload);
    buttons_->addSeparator();
    help_ = AddButton("Help", "Help for Pagewright", QStyle::SP_DialogHelpButton);
    about_ = AddButton("About", "About Pagewright", QStyle::SP_MessageBoxInformation);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(category_);
    layout->addWidget(buttons_);
}

QAction* CommandBar::AddButton(const QString& text, const QString& tooltip, int standardIcon) {
    QAction* action = buttons_->addAction(
        style()->standardIcon(static_cast<QStyle::StandardPixmap>(standardIcon)), text);
    action->setToolTip(tooltip);
    // The object name is the button text, so an action can be found by it, for example with
    // findChild.
    action->setObjectName(text);
    return action;
}

}  // namespace pw::ui
