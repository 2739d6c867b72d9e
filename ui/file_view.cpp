/*
 * Builds the object tree control and the dock pane that holds it. InsertItem gives every item a
 * check box, keeps its pointer in items_ and stores its handle in the item itself, so Item and
 * Handle convert both ways without searching. Mouse presses and tooltips go through HitTest, which
 * asks the style where PartRect's check box, icon and label are drawn. A label click or Enter
 * emits labelClicked at once, while a caret moved by the keyboard starts rest_, so keyboardRested
 * fires only after the caret has stayed put for kKeyboardRestMilliseconds.
 */
#include "ui/file_view.h"

#include <QApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

namespace pw::ui {

// How long the selection must stay on an item the keyboard moved to before it loads.
constexpr int kKeyboardRestMilliseconds = 300;
namespace {

// Both roles live on column 0: the caller's item data under kDataRole, and the handle under
// kHandleRole so that Handle reads it straight from the item.
constexpr int kDataRole = Qt::UserRole;
constexpr int kHandleRole = Qt::UserRole + 1;
// A tooltip shows at most this much of a long item text.
constexpr int kTooltipCharacters = 78;

}  // namespace

ObjectTreeWidget::ObjectTreeWidget(QWidget* parent) : QTreeWidget(parent) {
    setObjectName("objectTree");
    setColumnCount(1);
    header()->hide();
    setRootIsDecorated(true);
    setItemsExpandable(true);
    setExpandsOnDoubleClick(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setAllColumnsShowFocus(true);
    setIconSize(QSize(16, 16));
    // Single shot and restarted on every move: three arrow presses 100 ms apart fire it once, 300
    // ms after the last press; the timeout emits nothing when no item is current.
    rest_ = new QTimer(this);
    rest_->setSingleShot(true);
    rest_->setInterval(kKeyboardRestMilliseconds);
    connect(rest_, &QTimer::timeout, this, [this] {
        if (currentItem()) emit keyboardRested(currentItem());
    });
}

TreeItem ObjectTreeWidget::InsertItem(TreeItem parent, std::string_view text, int64_t itemData,
                                      TreeInsert where) {
    // Once inserted, the tree owns the item; items_ only points at it.
    auto* item = new QTreeWidgetItem;
    item->setText(0, QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    item->setData(0, kDataRole, QVariant::fromValue<qlonglong>(itemData));
    item->setIcon(0, style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(0, Qt::Unchecked);

    // A parent handle of 0, or one past the items inserted, gives no item, so the new item goes to
    // the top level.
    QTreeWidgetItem* parentItem = Item(parent);
    if (parentItem) {
        // The parent's box now follows its children.
        parentItem->setFlags(parentItem->flags() | Qt::ItemIsAutoTristate);
        if (where == TreeInsert::First)
            parentItem->insertChild(0, item);
        else
            parentItem->addChild(item);
    } else if (where == TreeInsert::First) {
        insertTopLevelItem(0, item);
    } else {
        addTopLevelItem(item);
    }
    items_.push_back(item);
    // The handle is the count after the push: the first item inserted gets 1, the third gets 3.
    const TreeItem handle = items_.size();
    item->setData(0, kHandleRole, QVariant::fromValue<qulonglong>(handle));
    return handle;
}

void ObjectTreeWidget::DeleteAllItems() {
    // items_ must be emptied with the tree, or stale pointers would answer old handles; numbering
    // then starts again at 1.
    clear();
    items_.clear();
}

void ObjectTreeWidget::Expand(TreeItem handle) {
    if (QTreeWidgetItem* item = Item(handle)) item->setExpanded(true);
}

QTreeWidgetItem* ObjectTreeWidget::Item(TreeItem handle) const {
    // Handle n maps to items_[n - 1]; 0 and numbers past the end give null.
    return handle >= 1 && handle <= items_.size() ? items_[handle - 1] : nullptr;
}

TreeItem ObjectTreeWidget::Handle(const QTreeWidgetItem* item) const {
    // A null item gives 0, the handle that Item never resolves.
    return item ? item->data(0, kHandleRole).toULongLong() : 0;
}

int64_t ObjectTreeWidget::ItemData(const QTreeWidgetItem* item) {
    return item ? item->data(0, kDataRole).toLongLong() : 0;
}

void ObjectTreeWidget::SelectItem(QTreeWidgetItem* item) {
    if (!item) return;
    setCurrentItem(item);
    item->setSelected(true);
}

CheckState ObjectTreeWidget::State(const QTreeWidgetItem* item) const {
    // The item must not be null; it is dereferenced.
    switch (item->checkState(0)) {
        case Qt::Checked:
            return CheckState::Checked;
        case Qt::PartiallyChecked:
            return CheckState::Mixed;
        default:
            return CheckState::Unchecked;
    }
}

std::vector<int64_t> ObjectTreeWidget::CheckedChildData(TreeItem parent) const {
    std::vector<int64_t> checked;
    const QTreeWidgetItem* group = Item(parent);
    if (!group) return checked;
    for (int i = 0; i < group->childCount(); ++i) {
        const QTreeWidgetItem* child = group->child(i);
        // Only direct children that are fully checked count; partly checked ones are left out.
        if (child->checkState(0) == Qt::Checked) checked.push_back(ItemData(child));
    }
    return checked;
}

QRect ObjectTreeWidget::PartRect(QTreeWidgetItem* item, Part part) const {
    const QModelIndex index = indexFromItem(item);
    if (!index.isValid()) return {};
    // What the delegate draws, each part in its own rectangle: check box, icon, text.
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = visualRect(index);
    option.index = index;
    // Every item has a check box and text, so these features are set for the style's layout
    // whatever the item holds.
    option.features |= QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
    option.text = item->text(0);
    option.icon = item->icon(0);
    if (!option.icon.isNull()) option.features |= QStyleOptionViewItem::HasDecoration;
    QStyle* s = style();
    switch (part) {
        case Part::CheckBox:
            return s->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, this);
        case Part::Icon:
            return s->subElementRect(QStyle::SE_ItemViewItemDecoration, &option, this);
        case Part::Label: {
            // The text element runs to the row's end; the label is only as wide as its text.
            QRect text = s->subElementRect(QStyle::SE_ItemViewItemText, &option, this);
            // With a focus-frame margin of 2 this is 3, so a 50-pixel text gives a 56-pixel label.
            const int margin = s->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
            text.setWidth(option.fontMetrics.horizontalAdvance(option.text) + 2 * margin);
            return text;
        }
        default:
            return {};
    }
}

ObjectTreeWidget::Part ObjectTreeWidget::HitTest(const QPoint& point, QTreeWidgetItem** hit) const {
    *hit = itemAt(point);
    if (!*hit) return Part::None;
    if (PartRect(*hit, Part::CheckBox).contains(point)) return Part::CheckBox;
    if (PartRect(*hit, Part::Icon).contains(point)) return Part::Icon;
    const QRect label = PartRect(*hit, Part::Label);
    if (label.contains(point)) return Part::Label;
    // Anything on the row that is neither box, icon nor label is either right of the label or the
    // indent with the branch marks.
    return point.x() > label.right() ? Part::RightOfLabel : Part::Indent;
}

void ObjectTreeWidget::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentItem()) {
        // Stopping the timer keeps the item Enter just loaded from being loaded again by a rest.
        rest_->stop();
        emit labelClicked(currentItem());
        return;
    }
    QTreeWidgetItem* before = currentItem();
    QTreeWidget::keyPressEvent(event);
    // Only a key that actually moved the caret to an item starts the wait.
    if (currentItem() != before && currentItem()) rest_->start();
}

void ObjectTreeWidget::mousePressEvent(QMouseEvent* event) {
    // A click cancels a pending keyboard load.
    rest_->stop();
    QTreeWidgetItem* hit = nullptr;
    // The point is classified before the base handler runs, which may toggle the box or expand or
    // collapse the item.
    const Part part = HitTest(event->position().toPoint(), &hit);
    QTreeWidget::mousePressEvent(event);
    if (event->button() != Qt::LeftButton && event->button() != Qt::RightButton) return;
    // A click anywhere on an item's row selects it; a left click on its label loads it.
    if (hit && part != Part::Indent) SelectItem(hit);
    if (hit && event->button() == Qt::LeftButton && part == Part::Label) emit labelClicked(hit);
}

bool ObjectTreeWidget::viewportEvent(QEvent* event) {
    if (event->type() != QEvent::ToolTip) return QTreeWidget::viewportEvent(event);
    auto* help = static_cast<QHelpEvent*>(event);
    QTreeWidgetItem* hit = nullptr;
    const Part part = HitTest(help->pos(), &hit);
    const bool onItem = part == Part::CheckBox || part == Part::Icon || part == Part::Label;
    if (hit && onItem) {
        QRect row = visualItemRect(hit);
        // For example, a row starting at 40 with a 300-pixel text ends at 388, past a 350-pixel
        // viewport, so a tooltip shows the first 78 characters.
        const int textEnd = row.left() + fontMetrics().horizontalAdvance(hit->text(0)) + 48;
        if (textEnd > viewport()->width()) {
            QToolTip::showText(help->globalPos(), hit->text(0).left(kTooltipCharacters), this);
            return true;
        }
    }
    QToolTip::hideText();
    // Returning true with the event ignored keeps the base class from showing a tooltip of its
    // own.
    event->ignore();
    return true;
}

CFileView::CFileView(QWidget* parent) : QDockWidget("SQLite Database Objects", parent) {
    setObjectName("CFileView");
    // The pane can be neither closed, moved nor floated.
    setFeatures(QDockWidget::NoDockWidgetFeatures);
    auto* frame = new QWidget(this);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(1, 1, 1, 1);
    tree_ = new ObjectTreeWidget(frame);
    layout->addWidget(tree_);
    setWidget(frame);
    // Giving the pane focus gives it to the tree.
    setFocusProxy(tree_);
}

}  // namespace pw::ui
