#pragma once
// "SQLite Database Objects": the docking pane on the left with the object tree. The
// tree has a check box on every item with smart checking (a group's box checks all
// its items; a group with some checked items shows partly checked). A click on an
// item's label asks the main window to load that item; a click on its check box or
// icon only moves the selection. Enter loads the current item; the arrow keys move
// the selection, and the item they rest on for a moment is loaded too.

#include <QDockWidget>
#include <QTreeWidget>

class QTimer;
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/host.h"
#include "core/object_tree.h"

namespace pw::ui {

// The tree control. Item handles are the numbers the engines keep (TreeItem): the
// n-th item inserted since the tree was last emptied has handle n.
class ObjectTreeWidget : public QTreeWidget {
    Q_OBJECT
  public:
    explicit ObjectTreeWidget(QWidget* parent = nullptr);

    TreeItem InsertItem(TreeItem parent, std::string_view text, int64_t itemData, TreeInsert where);
    void DeleteAllItems();
    void Expand(TreeItem item);

    QTreeWidgetItem* Item(TreeItem handle) const;
    TreeItem Handle(const QTreeWidgetItem* item) const;
    static int64_t ItemData(const QTreeWidgetItem* item);

    // Makes item the selected (caret) item.
    void SelectItem(QTreeWidgetItem* item);
    CheckState State(const QTreeWidgetItem* item) const;
    // Item data of the checked children of an item, in tree order.
    std::vector<int64_t> CheckedChildData(TreeItem parent) const;

    // Which part of an item a point of the viewport falls on.
    enum class Part { None, Indent, CheckBox, Icon, Label, RightOfLabel };
    Part HitTest(const QPoint& point, QTreeWidgetItem** item) const;
    // Where a part of an item is drawn, in viewport coordinates (CheckBox, Icon, Label).
    QRect PartRect(QTreeWidgetItem* item, Part part) const;

  signals:
    // A left click on an item's label, or Enter (the load request).
    void labelClicked(QTreeWidgetItem* item);
    // The keyboard has moved the selection to item and left it there a moment.
    void keyboardRested(QTreeWidgetItem* item);

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool viewportEvent(QEvent* event) override;

  private:
    std::vector<QTreeWidgetItem*> items_;
    // Started by each key that moves the selection, so that holding an arrow key
    // loads only the item it stops on.
    QTimer* rest_;
};

class CFileView : public QDockWidget {
    Q_OBJECT
  public:
    explicit CFileView(QWidget* parent = nullptr);
    ObjectTreeWidget* tree() const { return tree_; }

  private:
    ObjectTreeWidget* tree_;
};

}  // namespace pw::ui
